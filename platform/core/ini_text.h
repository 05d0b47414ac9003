#pragma once
// INI text as the profile readers of the system expect it: "[section]"
// lines and "key=value" lines, read once from text already in memory, so
// that every look-up of one load sees one version of the file.
//
// Rules: section and key names are compared without regard to ASCII case,
// after trimming the blanks (spaces and tabs) around them; the first section
// of a name and, inside it, the first key of a name win; values are trimmed;
// a CR that ends a line is dropped; a line that is neither a section nor a
// key with "=" is skipped, and so is a key before the first section. A
// missing key and an empty value both give the caller's default.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class IniText {
 public:
  IniText() = default;
  explicit IniText(std::string text);

  // The value of key in section, or nullptr when there is none (an empty
  // value counts as present here; String gives the default for both).
  const std::string_view* Find(std::string_view section, std::string_view key) const;

  // Copies the value, or `fallback` when the key is missing or its value is
  // empty, into out[0 .. size-1] cut to size - 1 characters and terminated;
  // answers the number of characters copied. A size of 0 copies nothing.
  std::size_t String(std::string_view section, std::string_view key, std::string_view fallback, char* out,
                     std::size_t size) const;

 private:
  using Keys = std::unordered_map<std::string, std::string_view>;
  std::string text_;
  std::unordered_map<std::string, Keys> sections_;
};

}  // namespace platform
