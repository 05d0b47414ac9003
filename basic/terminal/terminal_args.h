#pragma once
// The terminal's argument parsers and reply formats. A line's tokens are the
// keyword, then the non-empty tokens after it; an optional target prefix
// ("AX" n or "CYL" n) follows the keyword, then the values, each converted
// as a whole token. Replies are written in the classic locale.
#include <cstdint>
#include <span>
#include <string>

namespace zeb {

// Each parser reads tokens[1...] into the slots from the first on (a slot no
// token fills keeps its content) and writes the target only for a prefix.
// False: the line must be refused (a failed conversion may leave a partial
// value in its slot). The parsers write at most slots.size() values; more
// values than slots refuse the line.
bool ParseShortArgs(std::span<const std::string> tokens, std::uint16_t& target, std::span<std::int16_t> slots);
bool ParseIntArgs(std::span<const std::string> tokens, std::uint16_t& target, std::span<std::int32_t> slots);
bool ParseDoubleArgs(std::span<const std::string> tokens, std::uint16_t& target, std::span<double> slots);
bool ParseStringArgs(std::span<const std::string> tokens, std::uint16_t& target, std::span<std::string> slots);

// Six significant digits, %g's choice of form, the platform's exponent
// digits ("1e+06").
std::string FormatDouble(double v);
std::string FormatUShort(std::uint16_t v);
std::string FormatULong(std::uint32_t v);
std::string FormatLong(std::int32_t v);
// Lower-case hexadecimal, no prefix, no leading zeros.
std::string FormatHex(std::uint32_t v);

// Upper-cases a to z only, whatever the global locale.
std::string UpperAscii(std::string s);

}  // namespace zeb
