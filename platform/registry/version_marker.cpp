/*
 * Converts versions between text and four 16-bit parts, and finds the version text embedded in a
 * file. ReadFileVersion scans the bytes in chunks and hands each zero-terminated candidate to
 * ParseFileVersion, the parser BuildVersion also uses. The first candidate that parses wins.
 */
#include "platform/registry/version_marker.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace platform {

namespace {

// Built at run time so that this reader's own file holds no false marker.
std::string MarkerPrefix() { return std::string("MVX_FILE_") + "VERSION="; }

}  // namespace

FileVersion BuildVersion() {
  FileVersion v;
  ParseFileVersion(MVX_VERSION_STRING, &v);
  return v;
}

bool ParseFileVersion(const std::string& text, FileVersion* out) {
  std::uint16_t parts[4] = {0, 0, 0, 0};
  std::size_t i = 0, n = 0;
  while (n < 4) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    std::uint32_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      v = v * 10 + static_cast<std::uint32_t>(text[i] - '0');
      // Checking after each digit keeps v at most 655359 here, so the 32-bit sum cannot wrap.
      if (v > 65535) return false;
      ++i;
    }
    parts[n++] = static_cast<std::uint16_t>(v);
    if (i >= text.size() || text[i] != '.') break;
    ++i;
  }
  *out = FileVersion{parts[0], parts[1], parts[2], parts[3]};
  return true;
}

std::string FormatFileVersion(const FileVersion& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build) + "." +
         std::to_string(v.revision);
}

bool ReadFileVersion(const std::string& path, FileVersion* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string prefix = MarkerPrefix();
  constexpr std::size_t kChunk = 1 << 16;
  constexpr std::size_t kTail = 64;  // room for the prefix and the number
  std::vector<char> buf;
  std::size_t scanned = 0;  // bytes of buf already searched for a start
  while (true) {
    std::size_t old = buf.size();
    buf.resize(old + kChunk);
    in.read(buf.data() + old, static_cast<std::streamsize>(kChunk));
    buf.resize(old + static_cast<std::size_t>(in.gcount()));
    bool eof = !in;
    // Before the end, starts in the last 64 bytes wait for the next chunk, so a marker across the
    // boundary is seen whole: 17 prefix bytes, at most 24 of text and the zero make 42.
    std::size_t limit = eof ? buf.size() : (buf.size() > kTail ? buf.size() - kTail : 0);
    for (std::size_t i = scanned; i < limit; ++i) {
      if (buf[i] != prefix[0] || buf.size() - i < prefix.size()) continue;
      if (std::memcmp(buf.data() + i, prefix.data(), prefix.size()) != 0) continue;
      std::size_t j = i + prefix.size();
      std::string text;
      while (j < buf.size() && text.size() < 24 && buf[j] != '\0') text += buf[j++];
      if (j < buf.size() && buf[j] == '\0' && ParseFileVersion(text, out)) return true;
    }
    if (eof) return false;
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(limit));
    scanned = 0;
  }
}

}  // namespace platform
