/*
 * Splits INI text once into nested hash maps, from folded section name to folded key to value, and
 * answers look-ups from them. Names are lower-cased copies, while values are views into text_,
 * which therefore has to stay unchanged as long as they are used. Find folds its arguments the
 * same way, and String builds on it to fill a caller's buffer.
 */
#include "platform/core/ini_text.h"

#include <cstring>

namespace platform {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

IniText::IniText(std::string text) : text_(std::move(text)) {
  std::string_view rest(text_);
  Keys* current = nullptr;   // keys of the section being read; null before the first one
  bool first_of_name = false;  // a later section of a name adds nothing
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty()) continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) continue;  // no section line: skipped
      // For "[ Axis ]" close is 7, so the six characters between the brackets are trimmed and
      // folded to "axis".
      auto [it, inserted] = sections_.try_emplace(Folded(Trim(line.substr(1, close - 1))));
      // Map elements keep their address when later sections cause a rehash, so this pointer stays
      // valid.
      current = &it->second;
      first_of_name = inserted;
      continue;
    }
    // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || current == nullptr || !first_of_name) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) continue;
    current->try_emplace(Folded(key), Trim(line.substr(eq + 1)));
  }
}

const std::string_view* IniText::Find(std::string_view section, std::string_view key) const {
  const auto s = sections_.find(Folded(Trim(section)));
  if (s == sections_.end()) return nullptr;
  const auto k = s->second.find(Folded(Trim(key)));
  return k == s->second.end() ? nullptr : &k->second;
}

std::size_t IniText::String(std::string_view section, std::string_view key, std::string_view fallback, char* out,
                            std::size_t size) const {
  if (out == nullptr || size == 0) return 0;
  const std::string_view* found = Find(section, key);
  const std::string_view value = found != nullptr && !found->empty() ? *found : fallback;
  // One byte is kept for the terminator: with size 4, "12345" is cut to "123".
  const std::size_t n = value.size() < size - 1 ? value.size() : size - 1;
  if (n > 0) std::memcpy(out, value.data(), n);
  out[n] = '\0';
  return n;
}

}  // namespace platform
