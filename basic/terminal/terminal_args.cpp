/*
 * Turns the tokens of one terminal line into a target number and typed values, and numbers back
 * into reply text. The four parsers share one template that differs only in how a token is
 * converted, and the formatters write through a stream of their own. Nothing is kept between
 * calls.
 */
#include "basic/terminal/terminal_args.h"

#include <boost/lexical_cast.hpp>
#include <locale>
#include <sstream>

namespace zeb {

namespace {

// Boost Lexical Cast's whole-token rules: for integers a sign and digits
// only, within the type's range; for doubles what the classic input stream
// reads, consuming the whole token.
template <typename T>
bool Convert(const std::string& token, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    out = token;
    return true;
  } else {
    return boost::conversion::try_lexical_convert(token, out);
  }
}

template <typename T>
bool ParseArgs(std::span<const std::string> tokens, std::uint16_t& target, std::span<T> slots) {
  const std::size_t n = tokens.size();
  // A keyword alone is valid and leaves target and slots as the caller preset them.
  if (n < 2) return true;
  std::size_t first = 1;
  if (tokens[1] == "AX" || tokens[1] == "CYL") {
    if (n < 3) return false;
    std::int16_t t = 0;
    // Read as signed, so that "-1" converts and then fails the range check below.
    if (!boost::conversion::try_lexical_convert(tokens[2], t)) return false;
    const int limit = tokens[1] == "AX" ? 32 : 1024;
    if (t < 0 || t >= limit) return false;
    target = static_cast<std::uint16_t>(t);
    first = 3;
  }
  // Here first is at most n, so the unsigned difference cannot wrap. For MOVE AX 3 10, n is 4 and
  // first is 3: one value, into slots[0].
  if (n - first > slots.size()) return false;
  for (std::size_t i = first; i < n; ++i) {
    if (!Convert(tokens[i], slots[i - first])) return false;
  }
  return true;
}

template <typename T>
std::string Classic(T v) {
  std::ostringstream os;
  // A new stream takes the global locale, which could bring digit grouping or a decimal comma.
  os.imbue(std::locale::classic());
  os << v;
  return os.str();
}

}  // namespace

bool ParseShortArgs(std::span<const std::string> tokens, std::uint16_t& target, std::span<std::int16_t> slots) {
  return ParseArgs(tokens, target, slots);
}
bool ParseIntArgs(std::span<const std::string> tokens, std::uint16_t& target, std::span<std::int32_t> slots) {
  return ParseArgs(tokens, target, slots);
}
bool ParseDoubleArgs(std::span<const std::string> tokens, std::uint16_t& target, std::span<double> slots) {
  return ParseArgs(tokens, target, slots);
}
bool ParseStringArgs(std::span<const std::string> tokens, std::uint16_t& target, std::span<std::string> slots) {
  return ParseArgs(tokens, target, slots);
}

std::string FormatDouble(double v) { return Classic(v); }
std::string FormatUShort(std::uint16_t v) { return Classic(v); }
std::string FormatULong(std::uint32_t v) { return Classic(v); }
std::string FormatLong(std::int32_t v) { return Classic(v); }
std::string FormatHex(std::uint32_t v) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << std::hex << v;
  return os.str();
}

std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace zeb
