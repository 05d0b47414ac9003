// Unit conversion and profile arithmetic of the driver library, against the
// worked numbers the card's planning is known by.
#include "simcard/driver/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "mvx/error_codes.h"

namespace tessa {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(UnitsTrunc, OutOfRangeAndNaNGiveTheIndefiniteValue) {
  struct Case { double in; std::int32_t out; };
  const Case cases[] = {
      {1.9, 1}, {-1.9, -1}, {2147483647.9, 2147483647}, {-2147483648.9, kMin},
      {2147483648.0, kMin}, {3e9, kMin}, {-3e9, kMin},
      {std::numeric_limits<double>::infinity(), kMin},
      {-std::numeric_limits<double>::infinity(), kMin},
      {std::numeric_limits<double>::quiet_NaN(), kMin},
  };
  for (const Case& c : cases) EXPECT_EQ(TessaTrunc(c.in), c.out) << c.in;
}

TEST(UnitsConversion, PositionsRoundHalfAwayFromZero) {
  struct Case { double value; double factor; bool fits; std::int32_t pulses; };
  const Case cases[] = {
      {1.2345, 1000.0, true, 1235},
      {-1.2345, 1000.0, true, -1235},
      {0.0005, 1000.0, true, 1},
      {-0.0005, 1000.0, true, -1},
      // The range test is made before rounding, on the bounds themselves.
      {2147483647.0, 1.0, true, 2147483647},
      {2147483647.4, 1.0, false, 0},
      {2147483648.0, 1.0, false, 0},
      {-2147483648.0, 1.0, true, kMin},
      {-2147483648.4, 1.0, false, 0},
  };
  for (const Case& c : cases) {
    const double p = TessaScale(c.value, c.factor);
    EXPECT_EQ(TessaFitsPulseRange(p), c.fits) << c.value;
    if (c.fits) {
      EXPECT_EQ(TessaRoundPulses(p), c.pulses) << c.value;
    }
  }
  // Velocities truncate, they never round.
  EXPECT_EQ(TessaTruncPulses(TessaScale(9.9999, 1000.0)), 9999);
}

TEST(UnitsConversion, BackFromPulsesAndFeedbackCounts) {
  EXPECT_DOUBLE_EQ(TessaPulsesToUnits(1235, 1000.0), 1.235);
  EXPECT_DOUBLE_EQ(TessaVelPulsesToUnits(4000000000u, 1000.0), 4000000.0);
  // Feedback ratio 2.0, factor 1000: 500 counts are 1.0 unit and back.
  EXPECT_DOUBLE_EQ(TessaCountsToUnits(500, 2.0, 1000.0), 1.0);
  EXPECT_EQ(TessaRoundPulses(TessaUnitsToCounts(1.0, 1000.0, 2.0)), 500);
  // Counts that no value stands for stay no number, for the range test to
  // refuse: none of them is taken as 0.
  const double inf = std::numeric_limits<double>::infinity();
  std::int32_t counts = 77;
  for (const double c : {TessaUnitsToCounts(inf, 1000.0, 1.0), TessaUnitsToCounts(-inf, 1000.0, 1.0),
                         TessaUnitsToCounts(std::nan(""), 1000.0, 1.0), TessaUnitsToCounts(1e306, 1000.0, 1.0),
                         TessaUnitsToCounts(0.0, 1000.0, 0.0), TessaUnitsToCounts(1.0, 1000.0, 0.0)}) {
    EXPECT_FALSE(TessaPositionPulses(c, &counts)) << c;
  }
  EXPECT_EQ(counts, 77);
  EXPECT_TRUE(TessaPositionPulses(TessaUnitsToCounts(-1.2345, 1000.0, 1.0), &counts));
  EXPECT_EQ(counts, -1235);
  // A factor of 0 is never divided by.
  EXPECT_EQ(TessaPulsesToUnits(1235, 0.0), 0.0);
  EXPECT_EQ(TessaUnitFactorOf(1000, 0), 0.0);
  EXPECT_DOUBLE_EQ(TessaUnitFactorOf(1000, 3), 1000.0 / 3.0);
  EXPECT_DOUBLE_EQ(TessaUnitFactorOf(4294967295u, 1), 4294967295.0);
}

TEST(UnitsProfile, RampTimeOnTheEvenMillisecondGrid) {
  EXPECT_DOUBLE_EQ(TessaRampTime(8000, 2000, 10000), 0.6);
  EXPECT_DOUBLE_EQ(TessaRampTime(3000, 2000, 3000000), 0.002);
  EXPECT_DOUBLE_EQ(TessaRampTime(13050, 0, 1000000), 0.012);
  EXPECT_DOUBLE_EQ(TessaRampTime(8000, 2000, 0), 0.002);
  EXPECT_DOUBLE_EQ(TessaRampTime(8000, 2000, -5), 0.002);
}

TEST(UnitsProfile, RampDistanceRetimesTheRate) {
  std::int32_t acc = 1000;
  EXPECT_EQ(TessaRampDistance(2002, 0, acc), 2004);
  EXPECT_EQ(acc, 1000);
  acc = 10000;
  EXPECT_EQ(TessaRampDistance(8000, 2000, acc), 3000);
  EXPECT_EQ(acc, 10000);
  acc = 10000;
  EXPECT_EQ(TessaRampDistance(2000, 2000, acc), 0);
  EXPECT_EQ(acc, 10000);
}

TEST(UnitsProfile, RampJerk) {
  EXPECT_NEAR(TessaRampJerk(8000, 2000, 10000, 50.0f), 66666.67, 0.01);
  EXPECT_EQ(TessaTrunc(TessaRampJerk(2000, 8000, 10000, 50.0f)), 66666);
  EXPECT_EQ(TessaRampJerk(5000, 5000, 10000, 50.0f), 0.0);
  EXPECT_TRUE(std::isinf(TessaRampJerk(8000, 2000, 10000, 0.0f)));
}

TEST(UnitsProfile, SmallHelpers) {
  EXPECT_EQ(TessaVelAfterAccel(10000, 20000, 2000, 1000), 3366);
  EXPECT_EQ(TessaVelAfterDecel(10000, 10000, 3000, 500), 2200);
  // A radicand below zero gives no velocity at all.
  EXPECT_EQ(TessaVelAfterDecel(10000, 10000, 1000, 500), 0);
}

struct FitCase {
  const char* name;
  MoveProfile in;
  std::int32_t distance;
  std::uint32_t rc;
  MoveProfile out;
};

TEST(UnitsProfile, FitProfile) {
  const FitCase cases[] = {
      {"long", {2000, 8000, 10000, 10000, 0, 0, 0}, 100000, 0, {2000, 8000, 10000, 10000, 0, 0, 3000}},
      {"short", {2000, 8000, 10000, 10000, 0, 0, 0}, 1000, 0, {2000, 3366, 10000, 10044, 0, 0, 364}},
      {"zero", {2000, 8000, 10000, 10000, 0, 0, 0}, 0, 0, {2000, 2000, 10000, 10000, 0, 0, 0}},
      {"start above driving", {9000, 8000, 10000, 10000, 0, 0, 0}, 100000, 0, {8000, 8000, 10000, 10000, 0, 0, 0}},
      {"jerk words untouched", {2000, 8000, 10000, 10000, 7, 9, 0}, 100000, 0, {2000, 8000, 10000, 10000, 7, 9, 3000}},
  };
  for (const FitCase& c : cases) {
    MoveProfile p = c.in;
    EXPECT_EQ(TessaFitProfile(p, c.distance), c.rc) << c.name;
    EXPECT_EQ(p.start_vel, c.out.start_vel) << c.name;
    EXPECT_EQ(p.drive_vel, c.out.drive_vel) << c.name;
    EXPECT_EQ(p.acc, c.out.acc) << c.name;
    EXPECT_EQ(p.dec, c.out.dec) << c.name;
    EXPECT_EQ(p.acc_jerk, c.out.acc_jerk) << c.name;
    EXPECT_EQ(p.dec_jerk, c.out.dec_jerk) << c.name;
    EXPECT_EQ(p.dec_distance, c.out.dec_distance) << c.name;
  }
}

TEST(UnitsProfile, FitProfileFailures) {
  MoveProfile fast{2000, 60000000, 2000000000, 2000000000, 0, 0, 0};
  EXPECT_EQ(TessaFitProfile(fast, 2000000000), MVX_ERR_INVALID_AXIS_DRIVING_VEL);
  // A negative driving velocity fails the unsigned bound too.
  MoveProfile negative{-10, -5, 10000, 10000, 0, 0, 0};
  EXPECT_EQ(TessaFitProfile(negative, 1000), MVX_ERR_INVALID_AXIS_DRIVING_VEL);
  // A ramp longer than 0x0FFFFFFF pulses.
  MoveProfile slow{0, 50000000, 2500000, 2500000, 0, 0, 0};
  EXPECT_EQ(TessaFitProfile(slow, 2147483647), MVX_ERR_INVALID_AXIS_DISTANCE);
}

TEST(UnitsProfile, SCurveCapsTheJerkByLoweringTheRate) {
  MoveProfile p{0, 5000000, 1000000000, 1000000000, 0, 0, 0};
  EXPECT_EQ(TessaApplySCurve(p, 1.0f), 0u);
  EXPECT_EQ(p.acc_jerk, 2147483647);
  EXPECT_EQ(p.dec_jerk, 2147483647);
  EXPECT_EQ(p.acc, 10310210);
  EXPECT_EQ(p.dec, 10310210);

  MoveProfile flat{3000, 3000, 10000, 10000, 0, 0, 0};
  TessaApplySCurve(flat, 50.0f);
  EXPECT_EQ(flat.acc_jerk, 0);
  EXPECT_EQ(flat.dec_jerk, 0);
  EXPECT_EQ(flat.acc, 10000);

  MoveProfile half{2000, 8000, 10000, 10000, 0, 0, 0};
  TessaApplySCurve(half, 50.0f);
  EXPECT_EQ(half.acc_jerk, 66666);
  EXPECT_EQ(half.dec_jerk, 66666);
}

// The single-axis planning over the usual move set (VelLow 2000, VelHigh
// 8000, both rates 10000), T-curve and S-curve.
TEST(UnitsProfile, PlanProfileOfTheMoveSet) {
  const ProfileSet t_curve{2000, 8000, 10000, 10000, 0, 50.0f};
  struct Case { std::int32_t distance; MoveProfile out; };
  const Case cases[] = {
      {50000, {2000, 8000, 10000, 10000, 0, 0, 3000}},
      {5000, {2000, 6613, 10000, 9984, 0, 0, 1989}},
      {6000, {2000, 7200, 10000, 10000, 0, 0, 2392}},
      {1000, {2000, 3366, 10000, 10044, 0, 0, 364}},
      {0, {2000, 2000, 10000, 10000, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    MoveProfile p;
    ASSERT_EQ(TessaPlanProfile(p, t_curve, c.distance), 0u) << c.distance;
    EXPECT_EQ(p.start_vel, c.out.start_vel) << c.distance;
    EXPECT_EQ(p.drive_vel, c.out.drive_vel) << c.distance;
    EXPECT_EQ(p.acc, c.out.acc) << c.distance;
    EXPECT_EQ(p.dec, c.out.dec) << c.distance;
    EXPECT_EQ(p.acc_jerk, 0) << c.distance;
    EXPECT_EQ(p.dec_jerk, 0) << c.distance;
    EXPECT_EQ(p.dec_distance, c.out.dec_distance) << c.distance;
  }

  ProfileSet s_curve = t_curve;
  s_curve.jerk_mode = 1;
  MoveProfile p;
  ASSERT_EQ(TessaPlanProfile(p, s_curve, 100000), 0u);
  EXPECT_EQ(p.drive_vel, 8000);
  EXPECT_EQ(p.acc_jerk, 66666);
  EXPECT_EQ(p.dec_jerk, 66666);
  EXPECT_EQ(p.dec_distance, 3000);

  // A failing fit is the answer.
  const ProfileSet too_fast{2000, 60000000, 2000000000, 2000000000, 0, 50.0f};
  EXPECT_EQ(TessaPlanProfile(p, too_fast, 2000000000), MVX_ERR_INVALID_AXIS_DRIVING_VEL);
}

TEST(UnitsProfile, SCurveRefitMayLeaveTheDrivingVelocityBelowTheStart) {
  // The capped S-curve rate is tiny, so the second fit lowers the driving
  // velocity under the start velocity and leaves it there unbounded.
  const ProfileSet set{100000, 5000000, 1000000000, 1000000000, 1, 0.001f};
  MoveProfile p;
  ASSERT_EQ(TessaPlanProfile(p, set, 1000), 0u);
  EXPECT_LT(p.drive_vel, p.start_vel);
}

TEST(UnitsProfile, PathSegmentHelpers) {
  EXPECT_EQ(TessaRampDistanceMs(2000, 8000, 600), 3000);
  EXPECT_EQ(TessaRampDistanceMs(0, 1001, 1), 1);  // 0.5005 + 0.9
  EXPECT_EQ(TessaRampDistanceMs(0, 1000, 1), 1);
  EXPECT_EQ(TessaRampDistanceMs(0, 200, 1), 1);   // 0.1 + 0.9 reaches 1
  EXPECT_EQ(TessaRampDistanceMs(0, 100, 1), 0);   // 0.05 + 0.9 does not

  // Long enough, or equal velocities: the driving velocity stays.
  EXPECT_EQ(TessaSegmentPeakVel(8000, 2000, 10000, 10000, 3000, 3000, 6001), 8000);
  EXPECT_EQ(TessaSegmentPeakVel(8000, 8000, 10000, 10000, 3000, 3000, 10), 8000);
  // Too short to accelerate: 90 % of what the length allows.
  EXPECT_EQ(TessaSegmentPeakVel(8000, 2000, 10000, 10000, 3000, 3000, 1000), 3366);
  // Slower than the end velocity with both ramps: 0.
  EXPECT_EQ(TessaSegmentPeakVel(2000, 8000, 10000, 10000, 3000, 3000, 1000), 0);
  // One ramp only: the length counts twice.
  EXPECT_EQ(TessaSegmentPeakVel(8000, 2000, 10000, 10000, 3000, 0, 500), 3366);
}

}  // namespace
}  // namespace tessa
