/*
 * Checks numeric helpers at the inputs where plain C++ would be undefined or produce NaN or
 * infinity. Conversions saturate at the ends of the integer range and turn NaN into 0, while
 * division and square root return a fallback value.
 */
#include "platform/core/numeric.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(Numeric, TruncationIsDefinedForEveryDouble) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { double in; std::int32_t out; } cases[] = {
      {1.9, 1}, {-1.9, -1}, {0.0, 0}, {nan, 0}, {inf, 2147483647}, {-inf, -2147483647 - 1},
      {3e9, 2147483647}, {-3e9, -2147483647 - 1}, {2147483647.0, 2147483647},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::TruncToI32(c.in), c.out) << c.in;
  EXPECT_EQ(platform::TruncToU32(-1.0), 0u);
  EXPECT_EQ(platform::TruncToU32(5e9), 4294967295u);
}

TEST(Numeric, RoundsHalfAwayFromZero) {
  EXPECT_EQ(platform::RoundHalfAwayToI32(2.5), 3);
  EXPECT_EQ(platform::RoundHalfAwayToI32(-2.5), -3);
  EXPECT_EQ(platform::RoundHalfAwayToI32(2.4999), 2);
  EXPECT_EQ(platform::RoundHalfAwayToI32(-0.4), 0);
}

TEST(Numeric, GuardedDivisionAndRoot) {
  EXPECT_EQ(platform::SafeDiv(1.0, 0.0, 7.0), 7.0);
  // The divisor is not zero here, but the quotient overflows a double, so the fallback is returned
  // as well.
  EXPECT_EQ(platform::SafeDiv(1e308, 1e-308, -1.0), -1.0);
  EXPECT_EQ(platform::SafeDiv(6.0, 3.0), 2.0);
  EXPECT_EQ(platform::SafeSqrt(-4.0), 0.0);
  EXPECT_EQ(platform::SafeSqrt(9.0), 3.0);
  // The range is lopsided: 2^31 is one past the largest 32-bit integer, while -2^31 is exactly the
  // smallest.
  EXPECT_FALSE(platform::FitsI32(2147483648.0));
  EXPECT_TRUE(platform::FitsI32(-2147483648.0));
}

}  // namespace
