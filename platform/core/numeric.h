#pragma once
// Defined conversions of doubles to integers. A plain cast of NaN or of a
// value outside the target range is undefined behaviour; every such
// conversion in the system goes through these helpers instead.
#include <cmath>
#include <cstdint>
#include <limits>

namespace platform {

// Truncation toward zero, saturating at the type's bounds; NaN gives 0.
template <typename Int>
constexpr Int TruncToInt(double v) {
  static_assert(std::numeric_limits<Int>::is_integer);
  if (v != v) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
  if (v <= lo) return std::numeric_limits<Int>::min();
  if (v >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

inline std::int32_t TruncToI32(double v) { return TruncToInt<std::int32_t>(v); }
inline std::uint32_t TruncToU32(double v) { return TruncToInt<std::uint32_t>(v); }
inline std::int64_t TruncToI64(double v) { return TruncToInt<std::int64_t>(v); }

// Rounding half away from zero, then truncation, saturating; NaN gives 0.
template <typename Int>
Int RoundHalfAwayToInt(double v) {
  if (v != v) return 0;
  return TruncToInt<Int>(v < 0.0 ? v - 0.5 : v + 0.5);
}

inline std::int32_t RoundHalfAwayToI32(double v) { return RoundHalfAwayToInt<std::int32_t>(v); }

// Whether v, before any rounding, lies inside the signed 32-bit range.
inline bool FitsI32(double v) {
  return v == v && v >= -2147483648.0 && v <= 2147483647.0;
}

// Guarded quotient: the fallback when the divisor is zero or the result is
// not a finite number.
inline double SafeDiv(double num, double den, double fallback = 0.0) {
  if (den == 0.0) return fallback;
  double q = num / den;
  return std::isfinite(q) ? q : fallback;
}

// Guarded square root: 0 for negative or NaN arguments.
inline double SafeSqrt(double v) { return (v > 0.0) ? std::sqrt(v) : 0.0; }

// Quotient that never divides by zero, for planning arithmetic whose
// results are clipped to the 32-bit range: x / 0 gives +-2,147,483,647 by
// the sign of x, 0 / 0 and NaN operands give 0.
inline double ClipDiv(double num, double den) {
  if (num != num || den != den) return 0.0;
  if (den == 0.0) return num > 0.0 ? 2147483647.0 : (num < 0.0 ? -2147483647.0 : 0.0);
  return num / den;
}

// The same in single precision (x / 0 gives the float nearest the bound).
inline float ClipDivF(float num, float den) {
  if (num != num || den != den) return 0.0f;
  if (den == 0.0f) return num > 0.0f ? 2147483647.0f : (num < 0.0f ? -2147483647.0f : 0.0f);
  return num / den;
}

}  // namespace platform
