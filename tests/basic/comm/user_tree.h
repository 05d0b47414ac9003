#pragma once
// A working tree for the file statements: <dir>/run is the current
// directory while the object lives, so "../ZEB/ZEB_User_Files" and
// "../ZEB/ZEB_Work_Project" lie in <dir>/ZEB. Files are written and read
// whole by the helpers below.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zebcommtest {

class UserTree {
 public:
  explicit UserTree(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::create_directories(dir / "run");
    std::filesystem::create_directories(user());
    std::filesystem::create_directories(dir / "ZEB" / "ZEB_Work_Project");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir / "run");
  }
  ~UserTree() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
  }
  UserTree(const UserTree&) = delete;
  UserTree& operator=(const UserTree&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path user() const { return dir_ / "ZEB" / "ZEB_User_Files"; }
  std::filesystem::path project() const { return dir_ / "ZEB" / "ZEB_Work_Project"; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number of entries of a folder (a temporary left behind shows).
inline int EntryCount(const std::filesystem::path& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

}  // namespace zebcommtest
