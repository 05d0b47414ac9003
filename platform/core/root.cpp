/*
 * Resolves the base directory from the environment, builds private directories under it and
 * condenses its path into a tag. RootSubdir and RootTag both start from Root().
 */
#include "platform/core/root.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace platform {

std::filesystem::path Root() {
  const char* env = std::getenv("MVX_ROOT");
  if (env != nullptr && env[0] != '\0') return std::filesystem::path(env);
  return std::filesystem::path("/var/lib/mvx");
}

bool MakePrivateDirectories(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  const std::filesystem::path parent = dir.parent_path();
  // Parents are made first. The climb ends at a level that exists, at an empty parent (that of "a"
  // in "a/b") or at "/", which is its own parent.
  if (!parent.empty() && parent != dir && !MakePrivateDirectories(parent)) return false;
  if (::mkdir(dir.c_str(), kPrivateDirMode) == 0) {
    ::chmod(dir.c_str(), kPrivateDirMode);  // the umask may have taken bits off
    return true;
  }
  // Another process may make dir after the check above; that counts as success only if it is a
  // directory.
  return errno == EEXIST && std::filesystem::is_directory(dir, ec);
}

std::filesystem::path RootSubdir(const std::string& name) {
  std::filesystem::path dir = Root() / name;
  MakePrivateDirectories(dir);
  return dir;
}

std::string RootTag() {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(Root(), ec);
  // Normalising is textual: "/a/./b" and "/a/b" share a tag, but symlinks are not resolved.
  std::string text = ec ? Root().string() : abs.lexically_normal().string();
  // FNV-1a, 32 bits: short, stable across runs and builds.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", h);
  return buf;
}

}  // namespace platform
