#include "simcard/firmware/profile_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace simcard::fw {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

SpeedBlock Block(std::int32_t vs, std::int32_t vd, std::int32_t acc, std::int32_t dec, std::uint8_t type = 0,
                 std::int32_t w = 0) {
  SpeedBlock b{};
  b.start_velocity = vs;
  b.driving_velocity = vd;
  b.acceleration = acc;
  b.deceleration = dec;
  b.decel_distance = w;
  b.direction = 1;
  b.profile_type = type;
  return b;
}

TEST(ProfileMath, RampDistanceAndTime) {
  EXPECT_EQ(FwRampDistance(8000, 2000, 10000), 3000);
  EXPECT_EQ(FwRampDistance(2000, 8000, 10000), 0);
  EXPECT_EQ(FwRampDistance(8000, 8000, 10000), 0);
  EXPECT_EQ(FwRampDistance(8000, 0, 10000), 3200);
  // The arithmetic shift halves the truncated quotient: 3 >> 1 = 1.
  EXPECT_EQ(FwRampDistance(3, 0, 3), 1);
  EXPECT_DOUBLE_EQ(FwRampTime(2000, 8000, 10000), 0.6);
  EXPECT_DOUBLE_EQ(FwRatio(4, 3), 0.75);
  EXPECT_DOUBLE_EQ(FwFractionAbove(10, 6, 2), 0.5);
  EXPECT_DOUBLE_EQ(FwFractionAbove(10, 1, 2), 0.1);  // b < c: c counts as 0
}

TEST(ProfileMath, ZeroDivisorsAreClippedNeverUndefined) {
  // A ramp without acceleration is as long as the clip allows.
  EXPECT_EQ(FwRampDistance(8000, 2000, 0), kMax >> 1);
  EXPECT_EQ(FwRampTime(2000, 8000, 0), 2147483647.0);
  EXPECT_EQ(FwRampTime(2000, 2000, 0), 0.0);
  EXPECT_EQ(FwRatio(0, 5), 2147483647.0);
  EXPECT_EQ(FwRatio(0, 0), 0.0);
  EXPECT_EQ(FwFractionAbove(3, 5, 3), 2147483647.0);
  EXPECT_EQ(FwFractionAbove(3, 3, 3), 0.0);
  // A jerk percentage of 0 or a ramp time of 0 makes the jerk clip.
  EXPECT_EQ(FwJerkFromRamp(10000, 0.8, 0.0f), kMax);
  EXPECT_EQ(FwJerkFromRamp(10000, 0.0, 50.0f), kMax);
  EXPECT_EQ(FwJerkFromRamp(0, 0.0, 50.0f), 0);
  std::int32_t vend = -1;
  // v == vend: the jerk's divisor is 0.
  EXPECT_EQ(FwSCurveAccelOverDistance(50000, 0, 8000, 3000, 0, vend, 50.0f), kMax);
  EXPECT_EQ(vend, 3000);
  EXPECT_EQ(FwSCurveDecelOverDistance(50000, 0, 8000, 0, 100, vend, 0.0f), 0);
  EXPECT_EQ(vend, 0);
  EXPECT_EQ(FwDecelToReach(8000.0f, 2000.0f, 0), 2147483647.0f);
  EXPECT_EQ(FwDecelToReach(2000.0f, 8000.0f, 0), 0.0f);
  EXPECT_EQ(FwDecelToReach(std::numeric_limits<float>::quiet_NaN(), 1.0f, 10), 0.0f);
}

TEST(ProfileMath, SCurveJerksAndAccelerations) {
  // A 0.8 s ramp of mean acceleration 10,000 at 50 %: jerk 50,000.
  EXPECT_EQ(FwJerkFromRamp(10000, 0.8, 50.0f), 50000);
  EXPECT_EQ(FwSCurveRampAcc(50000, 0, 8000, 50.0f), 10000);
  std::int32_t vend = 0;
  // m = 10,000; e = sqrt(1000 * 2 * 10000 + 0) = 4472; jerk = 4 * 1e8 / 4472.
  EXPECT_EQ(FwSCurveAccelOverDistance(50000, 0, 8000, 0, 1000, vend, 50.0f), 89445);
  EXPECT_EQ(vend, 4472);
  // Decelerating from 8000 over 1000 pulses: e^2 = 64e6 - 2e7, vend = 6633.
  EXPECT_EQ(FwSCurveDecelOverDistance(50000, 0, 8000, 8000, 1000, vend, 50.0f), 292611);
  EXPECT_EQ(vend, 6633);
  // A distance beyond the stop: the end velocity is 0.
  FwSCurveDecelOverDistance(50000, 0, 8000, 8000, 10000, vend, 50.0f);
  EXPECT_EQ(vend, 0);
  EXPECT_EQ(FwFloatFromBits(0x3F800000), 1.0f);
  EXPECT_FLOAT_EQ(FwDecelToReach(8000.0f, 2000.0f, 3000), 10000.0f);
}

TEST(ProfileMath, RampsOnWholeMilliseconds) {
  std::int32_t vend = 0;
  // From rest over 5000 pulses at 10,000: exactly one second.
  EXPECT_EQ(FwAccelOverDistance(0, 10000, 5000, vend), 10000);
  EXPECT_EQ(vend, 10000);
  // A ramp shorter than one millisecond: the time rounds to 0, the
  // acceleration clips instead of dividing by zero.
  EXPECT_EQ(FwAccelOverDistance(1000, 1000000, 1, vend), kMax);
  EXPECT_EQ(vend, 1000);
  EXPECT_EQ(FwAccelOverDistance(1000, 0, 100, vend), kMax);

  // The fraction of a millisecond is carried into the next call, so two
  // calls with the same inputs land one millisecond apart: the raw ramp
  // time is 0.5995 s; with the carry it rounds to 0.6 s, then, with the
  // carry used up, to 0.599 s (f32 arithmetic throughout).
  float carry = 0.0005f;
  std::int32_t vend1 = 0, vend2 = 0;
  EXPECT_EQ(FwDecelOverDistance(8000, 10000, 2999, carry, vend1), 10000);
  EXPECT_EQ(vend1, 2000);
  EXPECT_LT(carry, 0.00001f);
  EXPECT_EQ(FwDecelOverDistance(8000, 10000, 2999, carry, vend2), 9988);
  EXPECT_EQ(vend2, 2017);
  EXPECT_NEAR(carry, 0.0005f, 0.00001f);

  // The axis would stop before the distance: the deceleration is kept and
  // the end velocity is 0.
  carry = 0.0f;
  EXPECT_EQ(FwDecelOverDistance(1000, 10000, 1000, carry, vend), 10000);
  EXPECT_EQ(vend, 0);
  // The stop that reaches exactly that distance: v^2 / 2d.
  EXPECT_EQ(FwDecelToStopAt(1000, 10000, 1000, carry, vend), 500);
  EXPECT_EQ(vend, 0);
  EXPECT_EQ(FwDecelToStopAt(0, 10000, 1000, carry, vend), 0);
  // A reachable stop answers the adjusted deceleration its end velocity is
  // computed with.
  carry = 0.0f;
  // In f32 the ramp time comes out just below 0.6 s and rounds down to
  // 0.599 s: (8000 * 0.599 - 3001) * 2 / 0.599^2.
  EXPECT_EQ(FwDecelToStopAt(8000, 10000, 3000, carry, vend), 9983);
  EXPECT_EQ(vend, 2020);
  // Zero deceleration: no NaN.
  carry = 0.0f;
  FwDecelToStopAt(8000, 0, 0, carry, vend);
  EXPECT_FALSE(std::isnan(carry));
  FwDecelOverDistance(8000, 0, 10, carry, vend);
  EXPECT_FALSE(std::isnan(carry));
}

TEST(ProfileMath, AccelSideLowersThePeakOfAShortMove) {
  SpeedBlock b = Block(0, 8000, 10000, 10000);
  std::int32_t peak = 8000, distance = -1, acc = -1;
  // 3,200 + 3,200 > 1,000: the triangle peak sqrt(10,000 * 2,000 * 0.5)
  // = 3,162 gives 3,162 - 395.
  EXPECT_EQ(FwPlanAccelSide(b, 0, 10000, 10000, 8000, peak, 1000, distance, acc, 50.0f), 0);
  EXPECT_EQ(peak, 2767);
  EXPECT_EQ(distance, 382);
  EXPECT_EQ(acc, 10000);

  peak = 8000;
  EXPECT_EQ(FwPlanAccelSide(b, 0, 10000, 10000, 8000, peak, 10000, distance, acc, 50.0f), 1);
  EXPECT_EQ(peak, 8000);
  EXPECT_EQ(distance, 3200);

  // The mirror image with the speed block's own ramps.
  peak = 8000;
  EXPECT_EQ(FwPlanDecelSide(b, 0, 8000, peak, 1000, distance, acc, 50.0f), 0);
  EXPECT_EQ(peak, 2767);
  EXPECT_EQ(distance, 382);
  EXPECT_EQ(acc, 10000);

  // S-curve: the ramps use the peak accelerations of the jerks, and the
  // answer is a jerk.
  SpeedBlock s = Block(0, 8000, 50000, 50000, 1);
  peak = 8000;
  EXPECT_EQ(FwPlanAccelSide(s, 0, 50000, 50000, 8000, peak, 100000, distance, acc, 50.0f), 1);
  EXPECT_EQ(distance, FwRampDistance(8000, 0, 10000));
  EXPECT_EQ(acc, 50000);
  peak = 8000;
  EXPECT_EQ(FwPlanDecelSide(s, 0, 8000, peak, 100, distance, acc, 50.0f), 0);
  EXPECT_LT(peak, 8000);
  EXPECT_GT(acc, 0);

  // A jerk percentage of 0 or a peak at the start velocity: clipped, no NaN.
  peak = 0;
  FwPlanAccelSide(s, 0, 50000, 50000, 8000, peak, 100, distance, acc, 0.0f);
  EXPECT_EQ(acc, 0);
}

TEST(ProfileMath, PeakFixedRamp) {
  // Ramp time factor e = 2 * 3000 / 10000 = 0.6 s.
  SpeedBlock b = Block(2000, 8000, 10000, 10000, 0, 3000);
  std::int32_t peak = 8000, distance = 0, time = 0;
  EXPECT_EQ(FwPlanPeakFixedRamp(b, 2000, peak, 100000, distance, time), 1);
  EXPECT_EQ(peak, 8000);
  EXPECT_EQ(distance, 3000);
  EXPECT_EQ(time, 10000);
  peak = 8000;
  EXPECT_EQ(FwPlanPeakFixedRamp(b, 2000, peak, 1000, distance, time), 0);
  EXPECT_LT(peak, 8000);
  EXPECT_EQ(distance, FwRampDistance(peak, 2000, 10000));
  // Start and driving velocity 0: the factor's divisor is 0.
  SpeedBlock z = Block(0, 0, 10000, 10000, 0, 3000);
  peak = 0;
  FwPlanPeakFixedRamp(z, 0, peak, 100, distance, time);
  EXPECT_EQ(time, 0);
}

TEST(ProfileMath, LineSetups) {
  FwPathVector v;
  const std::int32_t a[] = {3, -4};
  FwLineByMaxComponent(v, a, 2);
  EXPECT_EQ(v.length, 4);
  EXPECT_FLOAT_EQ(v.ratio[0], 0.75f);
  EXPECT_FLOAT_EQ(v.ratio[1], -1.0f);
  EXPECT_EQ(v.ratio[2], 0.0f);

  const std::int32_t b[] = {3, 4, 0};
  FwLineByLength(v, b, 3);
  EXPECT_EQ(v.length, 5);
  EXPECT_FLOAT_EQ(v.ratio[1], 0.8f);
  const std::int32_t c[] = {3, 4, 0, -7};
  FwLineByLength(v, c, 4);
  EXPECT_EQ(v.length, 7);
  EXPECT_FLOAT_EQ(v.ratio[3], -1.0f);

  // A zero-length line has ratios 0, never NaN.
  const std::int32_t z[] = {0, 0, 0};
  FwLineByMaxComponent(v, z, 3);
  EXPECT_EQ(v.length, 0);
  EXPECT_EQ(v.ratio[0], 0.0f);
  FwLineByLength(v, z, 3);
  EXPECT_EQ(v.length, 0);
  EXPECT_EQ(v.ratio[2], 0.0f);
  // The most negative component still has a length.
  const std::int32_t m[] = {std::numeric_limits<std::int32_t>::min()};
  FwLineByMaxComponent(v, m, 1);
  EXPECT_EQ(v.length, kMax);
}

TEST(ProfileMath, ArcSetup) {
  const std::int32_t comps[] = {1000, 1000};
  // End 5 pulses from the start: a full circle of radius 995.
  FwPathVector v;
  const std::int32_t end_near[] = {5, 0};
  const std::int32_t centre[] = {1000, 0};
  FwArcSetup(v, comps, end_near, centre, 2);
  EXPECT_FLOAT_EQ(v.radius, 995.0f);
  EXPECT_EQ(v.length, static_cast<std::int32_t>(6.283185307179586 * 995.0 + 0.5));
  EXPECT_DOUBLE_EQ(v.inv_radius, 1.0 / 995.0);

  // A quarter circle in one direction, three quarters in the other.
  const std::int32_t end[] = {1000, 1000};
  v.direction = 1;
  FwArcSetup(v, comps, end, centre, 2);
  EXPECT_EQ(v.length, 1571);
  EXPECT_FLOAT_EQ(v.ratio[0], 1000.0f / 1571.0f);
  v.direction = -1;
  FwArcSetup(v, comps, end, centre, 2);
  EXPECT_EQ(v.length, 4712);

  // Centre on the end point: radius 0, no division by it.
  const std::int32_t same[] = {20, 20};
  FwArcSetup(v, comps, same, same, 2);
  EXPECT_EQ(v.radius, 0.0f);
  EXPECT_EQ(v.inv_radius, 0.0);
  EXPECT_EQ(v.length, 0);
  EXPECT_EQ(v.ratio[0], 0.0f);
}

TEST(ProfileMath, MemoryHelpers) {
  std::uint8_t src[12], dst[12];
  for (int i = 0; i < 12; ++i) src[i] = static_cast<std::uint8_t>(i + 1);

  std::memset(dst, 0, sizeof dst);
  FwCopyWords(dst, src, 7);  // one word; the remaining 3 bytes are not copied
  EXPECT_EQ(std::memcmp(dst, src, 4), 0);
  EXPECT_EQ(dst[4], 0);

  std::memset(dst, 0, sizeof dst);
  FwCopyHalfWords(dst, src, 5);
  EXPECT_EQ(std::memcmp(dst, src, 4), 0);
  EXPECT_EQ(dst[4], 0);

  std::memset(dst, 0, sizeof dst);
  FwFillWords(dst, 0x01020304, 9);
  std::int32_t w = 0;
  std::memcpy(&w, dst + 4, 4);
  EXPECT_EQ(w, 0x01020304);
  EXPECT_EQ(dst[8], 0);

  // Overlapping moves in both directions.
  std::uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  FwMoveBytes(buf + 2, buf, 5);
  const std::uint8_t up[8] = {1, 2, 1, 2, 3, 4, 5, 8};
  EXPECT_EQ(std::memcmp(buf, up, 8), 0);
  std::uint8_t buf2[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  FwMoveBytes(buf2, buf2 + 2, 5);
  const std::uint8_t down[8] = {3, 4, 5, 6, 7, 6, 7, 8};
  EXPECT_EQ(std::memcmp(buf2, down, 8), 0);
}

}  // namespace
}  // namespace simcard::fw
