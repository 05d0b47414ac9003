#include "platform/core/root.h"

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

std::filesystem::path RootSubdir(const std::string& name) {
  std::filesystem::path dir = Root() / name;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

std::string RootTag() {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(Root(), ec);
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
