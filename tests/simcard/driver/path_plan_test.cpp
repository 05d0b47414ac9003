// The path planner against its worked numbers: blend velocity steps, the
// cut blend time, dwells, end segments under an S-curve and the
// speed-forward end segment.
#include "simcard/driver/path_plan.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "mvx/error_codes.h"

namespace tessa {
namespace {

TEST(PathPlanBlendStep, RisesFallsOrHoldsWithinTheTarget) {
  struct Case {
    std::int32_t prev, target, ms, acc;
    std::uint32_t length;
    std::int32_t v, ms_out, acc_out;
  };
  const Case cases[] = {
      {10000, 20000, 50, 100000, 1000000, 15000, 50, 300000},  // 10,000 + 100,000 x 0.05
      {10000, 12000, 50, 100000, 1000000, 12000, 50, 240000},  // capped at the target
      {20000, 10000, 50, 100000, 1000000, 15000, 50, 300000},
      {20000, 18000, 50, 100000, 1000000, 18000, 50, 360000},
      {10000, 10000, 50, 100000, 1000000, 10000, 50, 200000},
      // A short segment cuts the time to 90 % of its run: 1,000 / 10,000 x 0.9.
      {10000, 10000, 200, 100000, 1000, 10000, 90, 111111},
      // At velocity 0 nothing is divided by it.
      {0, 0, 50, 100000, 1000, 0, 50, 0},
  };
  for (const Case& c : cases) {
    std::int32_t ms = c.ms, acc = c.acc;
    EXPECT_EQ(BlendVelocityStep(c.prev, c.target, ms, acc, c.length), c.v) << c.prev << " -> " << c.target;
    EXPECT_EQ(ms, c.ms_out);
    EXPECT_EQ(acc, c.acc_out);
  }
}

TEST(PathPlanAccForTime, ClipsAndNeverDividesByZero) {
  EXPECT_EQ(AccForTime(15000, 0, 50), 300000);
  EXPECT_EQ(AccForTime(10000, 0, 90), 111111);
  EXPECT_EQ(AccForTime(15000, 0, 0), 2147483647);
  EXPECT_EQ(AccForTime(0, 0, 0), 0);
  EXPECT_EQ(AccForTime(2000000000, 0, 1), 2147483647);
}

MoveProfile Words(std::int32_t fl, std::int32_t fh, std::int32_t acc, std::int32_t dec, std::int32_t jerk_mode = 0) {
  MoveProfile p{};
  p.start_vel = fl;
  p.drive_vel = fh;
  p.acc = acc;
  p.dec = dec;
  p.acc_jerk = jerk_mode;
  return p;
}

PathBlendState After(std::int32_t vh, std::int32_t vl, std::int32_t dec, std::uint32_t length) {
  PathBlendState s;
  s.prev_drive_vel = vh;
  s.prev_start_vel = vl;
  s.prev_dec = dec;
  s.prev_length = length;
  return s;
}

TEST(PathPlanSegment, TimedBlendOverAShortPreviousSegmentIsCutTo90Ms) {
  // 200 ms at 10,000 pulses/s would take trunc(0.2 x 10,000 x 0.5 + 0.9) =
  // 1,000 pulses, more than 450 of the previous 1,000: cut to 90 ms.
  const PathBlendState s = After(10000, 0, 100000, 1000);
  MoveProfile p = Words(0, 20000, 100000, 100000);
  ASSERT_EQ(PlanSegmentProfile(p, s, 1000000, s.prev_length, kBlendTimed, 200, false, false, 50.0f), MVX_SUCCESS);
  EXPECT_EQ(p.drive_vel, 20000);
  EXPECT_EQ(p.start_vel, 0);
  EXPECT_EQ(p.acc, 222222);           // 20,000 in 90 ms
  EXPECT_EQ(p.dec, 111111);           // 10,000 to 0 in 90 ms
  EXPECT_EQ(p.dec_distance, 450);     // trunc(0.09 x 10,000 x 0.5 + 0.9)
  EXPECT_EQ(p.acc_jerk, 0);
  EXPECT_EQ(p.dec_jerk, 0);

  // A long previous segment keeps the whole 200 ms.
  const PathBlendState long_before = After(10000, 0, 100000, 100000);
  p = Words(0, 20000, 100000, 100000);
  ASSERT_EQ(PlanSegmentProfile(p, long_before, 1000000, long_before.prev_length, kBlendTimed, 200, false, false,
                               50.0f),
            MVX_SUCCESS);
  EXPECT_EQ(p.dec, 50000);
  EXPECT_EQ(p.dec_distance, 1000);

  // The start velocity is kept only under the call's use-fl mark.
  p = Words(500, 20000, 100000, 100000);
  ASSERT_EQ(PlanSegmentProfile(p, long_before, 1000000, 0, kBlendTimed, 50, false, true, 50.0f), MVX_SUCCESS);
  EXPECT_EQ(p.start_vel, 500);
  EXPECT_EQ(p.drive_vel, 15000);
}

TEST(PathPlanSegment, MergeTakesThePreviousDecelerationExceptOnTheFirstSegment) {
  const PathBlendState s = After(20000, 0, 100000, 5000);
  MoveProfile p = Words(0, 10000, 100000, 50000);
  ASSERT_EQ(PlanSegmentProfile(p, s, 100000, 5000, kBlendMerge, 0, false, false, 50.0f), MVX_SUCCESS);
  EXPECT_EQ(p.drive_vel, 10000);
  EXPECT_EQ(p.dec, 100000);
  EXPECT_EQ(p.dec_distance, 2000);  // 20,000 to 0 in 0.2 s
  p = Words(0, 10000, 100000, 50000);
  ASSERT_EQ(PlanSegmentProfile(p, s, 100000, 5000, kBlendMerge, 0, true, false, 50.0f), MVX_SUCCESS);
  EXPECT_EQ(p.dec, 50000);
  EXPECT_EQ(p.dec_distance, 0);
  EXPECT_EQ(p.dec_jerk, 0);
  // Too short to reach the velocity: 90 % of the peak of the slower ramp.
  p = Words(0, 10000, 100000, 100000);
  ASSERT_EQ(PlanSegmentProfile(p, s, 100, 5000, kBlendNone, 0, false, false, 50.0f), MVX_SUCCESS);
  EXPECT_LT(p.drive_vel, 10000);
  EXPECT_GT(p.drive_vel, 0);
  p = Words(0, 0, 100000, 100000);
  EXPECT_EQ(PlanSegmentProfile(p, s, 100, 5000, kBlendNone, 0, false, false, 50.0f),
            MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM);
}

TEST(PathPlanEnd, UnderJerkModeOneCarriesTheModeAndThePreviousDecelerationJerk) {
  const PathBlendState s = After(20000, 0, 100000, 5000);
  MoveProfile p = Words(0, 0, 100000, 80000, 1);
  ASSERT_EQ(PlanEndSegment(p, s, 50.0f), MVX_SUCCESS);
  EXPECT_EQ(p.acc_jerk, 1);
  EXPECT_EQ(p.dec_jerk, 1999999);  // 1 / 0.25 x 20,000 / 0.2^2 in double precision, truncated
  EXPECT_EQ(p.drive_vel, 0);
  EXPECT_EQ(p.acc, 0);
  EXPECT_EQ(p.dec, 80000);  // the deceleration word stays the group's
  EXPECT_EQ(p.dec_distance, 2000);
  // A T-curve end takes the previous deceleration instead.
  p = Words(0, 0, 100000, 80000, 0);
  ASSERT_EQ(PlanEndSegment(p, s, 50.0f), MVX_SUCCESS);
  EXPECT_EQ(p.dec, 100000);
  EXPECT_EQ(p.dec_jerk, 0);
  // A jerk share of 0 % is an unbounded jerk.
  p = Words(0, 0, 100000, 80000, 1);
  EXPECT_EQ(PlanEndSegment(p, s, 0.0f), MVX_ERR_JERK_VALUE_EXCEEDED_MAX_VALUE);
}

TEST(PathPlanSpeedForward, TheEndOfAShortPathPeaksAtNinetyPerCentOfWhatItCanReach) {
  // 0.9 x trunc(sqrt(50,000 x 1,000 + 1,000^2)) = 0.9 x 7,141, truncated.
  MoveProfile p = Words(1000, 20000, 100000, 50000);
  ASSERT_EQ(PlanSpeedForwardEnd(p, 1000.0), MVX_SUCCESS);
  EXPECT_EQ(p.drive_vel, 6426);
  EXPECT_EQ(p.start_vel, 1000);
  EXPECT_EQ(p.acc, 100000);
  EXPECT_EQ(p.dec, 50240);           // re-timed for the lower ramp
  EXPECT_EQ(p.dec_distance, 401);
  // A long path keeps the setting.
  p = Words(1000, 20000, 100000, 50000);
  ASSERT_EQ(PlanSpeedForwardEnd(p, 1e6), MVX_SUCCESS);
  EXPECT_EQ(p.drive_vel, 20000);
  EXPECT_EQ(p.dec_distance, 3990);
  // Nothing to run: velocity 0 is refused.
  p = Words(0, 20000, 100000, 50000);
  EXPECT_EQ(PlanSpeedForwardEnd(p, 0.0), MVX_ERR_INVALID_AXIS_DRIVING_VEL);
  p = Words(30000, 20000, 100000, 50000);
  ASSERT_EQ(PlanSpeedForwardSegment(p, kBlendNone, false), MVX_SUCCESS);
  EXPECT_EQ(p.start_vel, 20000);
}

PathPlanSettings Settings() {
  PathPlanSettings set;
  set.profile = ProfileSet{0, 20000, 100000, 100000, 0, 50.0f};
  set.max_acc = 1000000;
  set.max_vel = 100000;
  return set;
}

TEST(PathPlanStep, ADwellLeavesNoPreviousDrivingVelocity) {
  const PathPlanSettings set = Settings();
  PathBlendState s;
  bool use_fl = false;
  MoveProfile p{};
  PathSegmentPlan line{1, 20000, 0, 100000, kBlendMerge, true};
  ASSERT_EQ(PlanPathSegment(p, set, line, use_fl, s), MVX_SUCCESS);
  EXPECT_EQ(s.prev_drive_vel, 20000);
  EXPECT_EQ(s.prev_dec, 100000);
  EXPECT_EQ(s.accumulated_length, 100000.0);
  PathSegmentPlan dwell{29, 500, 0, 0, kBlendNone, false};
  ASSERT_EQ(PlanPathSegment(p, set, dwell, use_fl, s), MVX_SUCCESS);
  EXPECT_EQ(p.drive_vel, 500);  // the dwell's value, as given
  EXPECT_EQ(p.start_vel, 0);
  EXPECT_EQ(p.dec_distance, 2000);  // the previous segment's ramp to 0: 20,000 x 0.2 x 0.5
  EXPECT_EQ(s.prev_drive_vel, 0);
  EXPECT_EQ(s.prev_start_vel, 0);
}

TEST(PathPlanStep, LimitsAndSpeedForwardRefuseWithoutTouchingTheState) {
  PathPlanSettings set = Settings();
  PathBlendState s = After(7, 3, 9, 11);
  const PathBlendState before = s;
  bool use_fl = false;
  MoveProfile p{};
  PathSegmentPlan line{1, 200000, 0, 10000000, kBlendMerge, true};
  EXPECT_EQ(PlanPathSegment(p, set, line, use_fl, s), MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM);
  set.max_acc = 50000;
  line.fh = 20000;
  EXPECT_EQ(PlanPathSegment(p, set, line, use_fl, s), MVX_ERR_INVALID_GROUP_ACC_PARAM);
  set = Settings();
  set.speed_forward = true;
  PathSegmentPlan dwell{29, 500, 0, 0, kBlendNone, false};
  EXPECT_EQ(PlanPathSegment(p, set, dwell, use_fl, s), MVX_ERR_INVALID_GROUP_COMMAND);
  EXPECT_EQ(s.prev_drive_vel, before.prev_drive_vel);
  EXPECT_EQ(s.prev_start_vel, before.prev_start_vel);
  EXPECT_EQ(s.prev_dec, before.prev_dec);
  EXPECT_EQ(s.prev_length, before.prev_length);
  EXPECT_EQ(s.accumulated_length, 0.0);
  // Speed-forward segments run at the group's velocity, not the call's.
  line.fh = 5;
  ASSERT_EQ(PlanPathSegment(p, set, line, use_fl, s), MVX_SUCCESS);
  EXPECT_EQ(p.drive_vel, 20000);
  EXPECT_EQ(p.dec_distance, 0);
}

}  // namespace
}  // namespace tessa
