#pragma once
// File version markers: every deliverable embeds the build's version (from
// the CMake project version) as the text "MVX_FILE_VERSION=a.b.c.d" in its
// file, and ReadFileVersion finds it again in any file, the way a version
// resource is read on Windows.
//
// A deliverable embeds its marker by writing MVX_FILE_VERSION_MARKER(); once
// at namespace scope in one of its own source files (for a shared library,
// in a file that is linked in whole).
#include <cstdint>
#include <string>

#ifndef MVX_VERSION_STRING
#error "MVX_VERSION_STRING is defined by the build (link mvx_platform_registry)"
#endif

#define MVX_FILE_VERSION_MARKER()                                                         \
  [[gnu::used]] static const char mvx_file_version_marker_[] = "MVX_FILE_VERSION=" MVX_VERSION_STRING; \
  static_assert(sizeof(mvx_file_version_marker_) > 0)

namespace platform {

struct FileVersion {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t build = 0;
  std::uint16_t revision = 0;
  bool operator==(const FileVersion&) const = default;
};

// The version of this build.
FileVersion BuildVersion();

// "a.b.c.d" (missing trailing parts read as 0); false when it does not parse
// or a part exceeds 65535.
bool ParseFileVersion(const std::string& text, FileVersion* out);
std::string FormatFileVersion(const FileVersion& v);

// The version marked in the file; false when the file cannot be read or
// holds no marker.
bool ReadFileVersion(const std::string& path, FileVersion* out);

}  // namespace platform
