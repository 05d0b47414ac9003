#pragma once
// Argument lists of the statements that take one value per axis (C
// variadic arguments), the checks made on them, and the stores of the
// process's base lists.
#include <cstdarg>
#include <cstdint>
#include <vector>

namespace zeb {

// count values: the first, then count - 1 taken from the variadic
// arguments (each passed as an int or a double, as C promotes them): a
// 16-bit list keeps the low 16 bits, an integer list the low 32.
std::vector<std::int16_t> MakeShortList(std::int16_t first, va_list args, std::uint32_t count);
std::vector<std::int32_t> MakeIntList(std::int32_t first, va_list args, std::uint32_t count);
std::vector<double> MakeDoubleList(double first, va_list args, std::uint32_t count);

// True when no value occurs twice.
bool IsListDistinct(const std::vector<std::int16_t>& list);
// True when every entry is a configured axis (cylinder) number, none
// negative, none twice; the lookups report an unknown one.
bool CheckAxisList(const std::vector<std::int16_t>& list);
bool CheckCylList(const std::vector<std::int16_t>& list);
// The process's base lists take the entries; the count stored.
std::uint32_t SetBaseAxisList(const std::vector<std::int16_t>& list);
std::uint32_t SetCylBaseList(const std::vector<std::int16_t>& list);
// False (reported as an invalid parameter) at the first value above
// 85,899,000 as an unsigned 32-bit number.
bool CheckParamRange(const std::vector<std::int32_t>& list);

}  // namespace zeb
