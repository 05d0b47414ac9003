#pragma once
// The S-curve ramp arithmetic that the driver plans a move with and that the
// card derives its jerk words by, from the rates a move carries: one copy,
// so that both sides come to the same word bit for bit.
//
// The order of every floating-point operation is deliberate: do not
// "simplify" a product or a quotient.
#include <cstdint>
#include <limits>

namespace simcard {

// Truncation toward zero to a signed 32-bit value; a double that does not
// fit (or is not a number) gives -2,147,483,648.
inline std::int32_t RampTrunc(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Ramp time from lo to hi at acc, in seconds, on the firmware's time grid:
// whole milliseconds rounded up, at least 2, made even downwards. A rate of
// 0 or below ends at the 2 ms minimum. The difference wraps as 32-bit
// arithmetic does.
inline double RampTimeOnGrid(std::int32_t hi, std::int32_t lo, std::int32_t acc) {
  std::int32_t n = std::numeric_limits<std::int32_t>::min();
  const auto span = static_cast<std::int32_t>(static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo));
  if (acc > 0) n = RampTrunc(static_cast<double>(span) / static_cast<double>(acc) * 1000.0 * 10.0);
  std::int32_t q = n / 10;
  if (n - q * 10 > 0) q = q + 1;  // part of a millisecond counts as a whole one
  if (q < 2) q = 2;
  if (q % 2 != 0) q = q - 1;
  return static_cast<double>(q) / 1000.0;
}

// Jerk (pulses/s^3) of an S-curve ramp between velocities a and b at the
// rate acc when `percent` of its time (at each end) is spent in jerk; 0 for
// a = b, infinite for a percentage of 0 or 100.
inline double RampJerkOnGrid(std::int32_t a, std::int32_t b, std::int32_t acc, float percent) {
  if (a == b) return 0.0;
  const std::int32_t hi = a > b ? a : b;
  const std::int32_t lo = a > b ? b : a;
  const double t = RampTimeOnGrid(hi, lo, acc);
  const double p = static_cast<double>(percent) / 100.0;
  const double share = (1.0 - p) * p;
  if (share == 0.0) return std::numeric_limits<double>::infinity();
  const auto span = static_cast<std::int32_t>(static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo));
  return (1.0 / share) * static_cast<double>(span) / (t * t);
}

}  // namespace simcard
