// mvxreg: shows and edits registry keys and values under the platform root,
// so that people and tests can see what an installer wrote.
//
//   mvxreg show [-r] <key>                 values and subkeys (-r: the tree)
//   mvxreg query <key> <value>             one value
//   mvxreg add <key>                       create a key (and its parents)
//   mvxreg set <key> <value> sz <text> [<size>]
//                                          REG_SZ: the text and its zero,
//                                          zero-padded to <size> bytes
//   mvxreg set <key> <value> dword <number>
//   mvxreg set <key> <value> binary <hex bytes>
//   mvxreg delete <key> [-r]               delete a key (-r: with its tree)
//   mvxreg delete-value <key> <value>
//
// Keys are paths below HKLM, "HKLM\" optional. Exit code 0 on success, 1 when
// the key or value does not exist, 2 for bad usage or a registry failure.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace {

using platform::RegistryKey;
using platform::RegStatus;
using platform::RegType;
using platform::RegValueInfo;

// Returns the exit code for bad usage, so that a caller can end with "return Usage()".
int Usage() {
  std::fprintf(stderr,
               "usage: mvxreg show [-r] <key>\n"
               "       mvxreg query <key> <value>\n"
               "       mvxreg add <key>\n"
               "       mvxreg set <key> <value> sz <text> [<size>]\n"
               "       mvxreg set <key> <value> dword <number>\n"
               "       mvxreg set <key> <value> binary <hex bytes>\n"
               "       mvxreg delete <key> [-r]\n"
               "       mvxreg delete-value <key> <value>\n");
  return 2;
}

// Turns a registry status into the exit code that the commands pass up unchanged: 1 for a missing
// key or value, 2 for other failures. Call it only with a failed status, since kOk would also give
// 2.
int Fail(RegStatus s, const std::string& what) {
  std::fprintf(stderr, "mvxreg: %s: %s\n", what.c_str(), platform::RegStatusText(s));
  return s == RegStatus::kNotFound ? 1 : 2;
}

// Picks the text form by type. A dword whose data is not exactly four bytes falls through to the
// plain hex listing, so odd data is still shown.
std::string FormatData(const RegValueInfo& v) {
  // Holds one piece at a time. The longest is a byte count of 20 digits, which takes 30 bytes with
  // its words and the final zero.
  char buf[32];
  if (v.type == RegType::kDword && v.data.size() == 4) {
    // The lowest byte comes first: data 10 27 00 00 prints as 0x00002710 (10000).
    std::uint32_t n = static_cast<std::uint32_t>(v.data[0]) | static_cast<std::uint32_t>(v.data[1]) << 8 |
                      static_cast<std::uint32_t>(v.data[2]) << 16 | static_cast<std::uint32_t>(v.data[3]) << 24;
    std::snprintf(buf, sizeof buf, "0x%08x (%u)", n, n);
    return buf;
  }
  if (v.type == RegType::kString || v.type == RegType::kExpandString) {
    std::string text;
    std::size_t i = 0;
    // The text ends at the first zero, while the count printed after it covers all the data, so
    // "ab" padded to 8 bytes shows as "ab" (8 bytes). Backslash and quote are escaped too, which
    // keeps a literal backslash apart from an escape: it prints as \x5c.
    for (; i < v.data.size() && v.data[i] != 0; ++i) {
      unsigned char c = v.data[i];
      if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
        text += static_cast<char>(c);
      } else {
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        text += buf;
      }
    }
    std::snprintf(buf, sizeof buf, " (%zu bytes)", v.data.size());
    return "\"" + text + "\"" + buf;
  }
  std::string hex;
  for (auto b : v.data) {
    std::snprintf(buf, sizeof buf, "%s%02x", hex.empty() ? "" : " ", b);
    hex += buf;
  }
  return hex;
}

// Prints the key and its values, then its subkeys, two spaces deeper per level. With recursive set
// it calls itself for each subkey, and the first one that fails ends the whole walk with its exit
// code.
int Show(const std::string& path, bool recursive, int depth) {
  RegistryKey key;
  RegStatus s = RegistryKey::Open(path, &key);
  if (s != RegStatus::kOk) return Fail(s, path);
  std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  std::printf("%s[%s]\n", indent.c_str(), key.path().c_str());
  RegValueInfo v;
  for (std::uint32_t i = 0; key.EnumValue(i, &v) == RegStatus::kOk; ++i) {
    std::printf("%s  %s  %s  %s\n", indent.c_str(), v.name.empty() ? "(default)" : v.name.c_str(),
                platform::RegTypeName(v.type), FormatData(v).c_str());
  }
  std::string name;
  // The names are gathered first, so the enumeration of this key is over before any child is
  // opened.
  std::vector<std::string> subkeys;
  for (std::uint32_t i = 0; key.EnumSubkey(i, &name) == RegStatus::kOk; ++i) subkeys.push_back(name);
  for (const auto& sub : subkeys) {
    if (recursive) {
      // The child's path is built from the opened key's own path(), not from the text the user
      // typed.
      int rc = Show(key.path() + "\\" + sub, true, depth + 1);
      if (rc != 0) return rc;
    } else {
      std::printf("%s  %s\\\n", indent.c_str(), sub.c_str());
    }
  }
  return 0;
}

// Reads an unsigned 32-bit number; *out is written only on success. Base 0 lets the prefix choose:
// "16", "0x10" and "020" all give 16.
bool ParseNumber(const char* text, std::uint32_t* out) {
  char* end = nullptr;
  // strtoull leaves errno alone on success, so an old value would look like an overflow.
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 0);
  // Refuses overflow, text without digits, trailing characters and values above 32 bits. The minus
  // test is needed because strtoull negates: "-18446744073709551615" would otherwise come out as
  // 1.
  if (errno != 0 || end == text || *end != '\0' || v > 0xFFFFFFFFull || text[0] == '-') return false;
  *out = static_cast<std::uint32_t>(v);
  return true;
}

// Joins the words before pairing digits, so "0a ff", "0aff" and "0 aff" all give the bytes 0a and
// ff. An odd number of digits is refused. On a bad pair *out may already hold earlier bytes, so
// the caller must drop it on false.
bool ParseHex(const std::vector<std::string>& words, std::vector<std::uint8_t>* out) {
  std::string digits;
  for (const auto& w : words) digits += w;
  if (digits.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    char pair[3] = {digits[i], digits[i + 1], 0};
    char* end = nullptr;
    unsigned long b = std::strtoul(pair, &end, 16);
    if (*end != '\0') return false;
    out->push_back(static_cast<std::uint8_t>(b));
  }
  return true;
}

// Creates the key if needed, then converts the data by its type word and writes the value. Text
// must be a single argument, with an optional size after it, while binary data may span several.
int Set(const std::vector<std::string>& a) {
  // a: key value type data...
  if (a.size() < 4) return Usage();
  RegistryKey key;
  RegStatus s = RegistryKey::Create(a[0], &key);
  if (s != RegStatus::kOk) return Fail(s, a[0]);
  const std::string& type = a[2];
  if (type == "sz") {
    if (a.size() > 5) return Usage();
    std::vector<char> bytes(a[3].begin(), a[3].end());
    // The zero is part of the stored data and counts towards the size: "abc" needs at least 4.
    bytes.push_back('\0');
    if (a.size() == 5) {
      std::uint32_t size = 0;
      if (!ParseNumber(a[4].c_str(), &size) || size < bytes.size()) {
        std::fprintf(stderr, "mvxreg: size must hold the text and its zero\n");
        return 2;
      }
      // Only ever grows or keeps the length, since a smaller size was refused above: "abc" with
      // size 8 becomes the text and five zeros.
      bytes.resize(size, '\0');
    }
    s = key.WriteStringBytes(a[1], bytes.data(), bytes.size());
  } else if (type == "dword") {
    std::uint32_t n = 0;
    if (a.size() != 4 || !ParseNumber(a[3].c_str(), &n)) return Usage();
    s = key.WriteDword(a[1], n);
  } else if (type == "binary") {
    std::vector<std::uint8_t> bytes;
    // Everything from the fourth argument on is hex data.
    if (!ParseHex(std::vector<std::string>(a.begin() + 3, a.end()), &bytes)) return Usage();
    s = key.WriteValue(a[1], RegType::kBinary, bytes.data(), bytes.size());
  } else {
    return Usage();
  }
  return s == RegStatus::kOk ? 0 : Fail(s, a[0] + " " + a[1]);
}

// Picks the command by its first word and returns the process exit code. An unknown command falls
// through to the usage text at the end.
int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  const std::string& cmd = args[0];
  std::vector<std::string> a(args.begin() + 1, args.end());
  if (cmd == "show") {
    // Here -r comes before the key, whereas delete takes it after the key.
    bool recursive = !a.empty() && a[0] == "-r";
    if (recursive) a.erase(a.begin());
    if (a.size() != 1) return Usage();
    return Show(a[0], recursive, 0);
  }
  if (cmd == "query") {
    if (a.size() != 2) return Usage();
    RegistryKey key;
    RegStatus s = RegistryKey::Open(a[0], &key);
    if (s != RegStatus::kOk) return Fail(s, a[0]);
    RegValueInfo v;
    s = key.ReadValue(a[1], &v);
    if (s != RegStatus::kOk) return Fail(s, a[0] + " " + a[1]);
    std::printf("%s  %s  %s\n", v.name.c_str(), platform::RegTypeName(v.type), FormatData(v).c_str());
    return 0;
  }
  if (cmd == "add") {
    if (a.size() != 1) return Usage();
    // Only the creation matters here, so no key object is passed to receive the result.
    RegStatus s = RegistryKey::Create(a[0], nullptr);
    return s == RegStatus::kOk ? 0 : Fail(s, a[0]);
  }
  if (cmd == "set") return Set(a);
  if (cmd == "delete") {
    // A second argument other than -r leaves tree false and is refused below, before anything is
    // deleted.
    bool tree = a.size() == 2 && a[1] == "-r";
    if (a.size() != 1 && !tree) return Usage();
    RegStatus s = RegistryKey::Delete(a[0], tree);
    return s == RegStatus::kOk ? 0 : Fail(s, a[0]);
  }
  if (cmd == "delete-value") {
    if (a.size() != 2) return Usage();
    RegistryKey key;
    RegStatus s = RegistryKey::Open(a[0], &key);
    // The delete runs only if the open succeeded; either failure ends up in s and is reported by
    // the one return below.
    if (s == RegStatus::kOk) s = key.DeleteValue(a[1]);
    return s == RegStatus::kOk ? 0 : Fail(s, a[0] + " " + a[1]);
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  // An exception, such as a failed allocation, becomes a message and exit code 2 instead of ending
  // the process through std::terminate.
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mvxreg: %s\n", e.what());
    return 2;
  }
}
