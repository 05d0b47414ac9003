#pragma once
// A fresh platform root for one test: a new temporary directory that
// MVX_ROOT points at while the object lives, removed afterwards.
#include <filesystem>
#include <string>

namespace mvxtest {

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string previous_;
  bool had_previous_ = false;
};

// The directory that holds the built libraries and programs (bin/ of the
// build tree): the directory of the running test executable.
std::filesystem::path BinDir();

}  // namespace mvxtest
