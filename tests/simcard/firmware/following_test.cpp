// Axes that follow a master, tick by tick: the gear, gantry, CAM and tangent
// handlers on hand-made master values, and the couplings on a running card
// as the card service posts them.
#include "simcard/firmware/following.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "group_card.h"
#include "platform/core/numeric.h"
#include "simcard/firmware/axis_kernel.h"
#include "tests/support/hang_guard.h"

namespace followtest {
namespace {

using namespace grouptest;

constexpr std::uint8_t kA7 = 0xA7;  // 4 axes, 2 groups; gear, CAM, gantry, tangent
constexpr std::uint32_t kOk = MVX_SUCCESS;

AxisCommandRecord Follow(std::uint8_t type, std::uint8_t master, std::uint8_t dir = 1) {
  AxisCommandRecord r = MoveCmd(0, dir);
  r.type = type;
  r.follow.master = master;
  return r;
}

AxisCommandRecord Gear(std::uint8_t master, float ratio, std::uint8_t dir = 1) {
  AxisCommandRecord r = Follow(AXCMD_GEAR_IN, master, dir);
  r.follow.ratio = ratio;
  return r;
}

AxisCommandRecord Cam(std::uint8_t master, std::uint8_t table = 0) {
  AxisCommandRecord r = Follow(AXCMD_CAM_IN, master);
  r.follow.ratio = 1.0f;  // slave scale
  r.follow.cam_period_scale = 1.0f;
  r.follow.cam_master_scale = 1.0f;
  r.follow.cam_table = table;
  return r;
}

AxisCommandRecord PhaseShift(std::int32_t distance, std::uint8_t dir = 1) {
  AxisCommandRecord r = Cmd(AXCMD_PHASE);
  r.value = distance;
  r.speed.driving_velocity = 20000;
  r.speed.acceleration = 400000;
  r.speed.deceleration = 400000;
  r.speed.direction = dir;
  r.follow.master = 0;
  return r;
}

// One CAM segment: the master cubic u^3 + a2 u^2 + a1 u + a0 = x k and the
// slave cubic b3 u^3 + b2 u^2 + b1 u + b0, ending at master coordinate `end`.
CamPoint Segment(double a2, double a1, double a0, double end, double k, double b3, double b2, double b1, double b0) {
  return CamPoint{{a2, a1, a0, end, k, b3, b2, b1, b0}};
}

void LoadTable(Firmware& fw, std::uint32_t t, std::int32_t length, const std::vector<CamPoint>& points, bool periodic) {
  CamStore& cams = fw.Params().cam;
  ASSERT_EQ(cams.Init(t, static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(points.size())), kOk);
  CamConfigData config{};
  config.periodic = periodic ? 1 : 0;
  ASSERT_EQ(cams.SetConfig(t, config), kOk);
  for (std::size_t i = 0; i < points.size(); ++i) {
    std::uint32_t data[18];
    std::memcpy(data, &points[i], sizeof data);
    ASSERT_EQ(cams.SetPoint(t, static_cast<std::uint32_t>(i), data), kOk);
  }
}

// y = x over 0..length in one segment: u^3 = x k, slave u^3 / k.
std::vector<CamPoint> Identity(std::int32_t length) {
  const double k = 1.0 / length;
  return {Segment(0, 0, 0, length, k, 1.0 / k, 0, 0, 0)};
}

// ---- The cubic and the correction profile ----

TEST(FollowMaths, TheCubicWithTheCardsTruncatedConstants) {
  double roots[3] = {};
  // Roots 1, 1, -2: the truncated constants make D slightly negative.
  ASSERT_EQ(FwSolveCubic(0, -3, 2, roots), 1);
  EXPECT_NEAR(roots[0], -2.0, 1e-5);
  // Roots 1, 2, 3: the third trigonometric branch, with the constants' error.
  ASSERT_EQ(FwSolveCubic(-6, 11, -6, roots), 3);
  EXPECT_NEAR(roots[2], 2.0000075, 1e-6);
  // A triple root (Q = R = 0) and a ratio pushed past 1 stay defined.
  ASSERT_EQ(FwSolveCubic(0, 0, 0, roots), 3);
  EXPECT_TRUE(std::isfinite(roots[2]));
  EXPECT_NEAR(roots[2], 0.0, 1e-12);
  // Triple roots t, where D sits at 0 and rounding may push the ratio of
  // the trigonometric form beyond 1: always a finite root near t.
  for (double t = -50.0; t <= 50.0; t += 0.37) {
    const std::int32_t n = FwSolveCubic(-3 * t, 3 * t * t, -t * t * t, roots);
    const double u = n == 1 ? roots[0] : roots[2];
    EXPECT_TRUE(std::isfinite(u)) << t;
    EXPECT_NEAR(u, t, 0.05 + std::fabs(t) * 0.01) << t;
  }
}

TEST(FollowMaths, ACorrectionRunsItsWholeDistanceAndNoMore) {
  // Long enough for full ramps, and so short that the velocity is lowered.
  for (std::int32_t distance : {5000, 37, 1}) {
    AxisRecord a;
    a.image.speed.direction = 1;
    a.correction.distance = distance;
    FwInitCorrection(100000, 100000, 20000, 1, a.correction);
    std::int64_t total = 0;
    int cycles = 0;
    bool done = false;
    while (!done && cycles < 10000) {
      a.cycle_pulses = 0;
      a.velocity = 0.0f;
      done = FwCorrectionStep(a.correction, a, 1) != 0;
      total += a.cycle_pulses;
      ++cycles;
    }
    EXPECT_TRUE(done) << distance;
    EXPECT_EQ(total, distance) << distance;
    EXPECT_EQ(a.position, distance) << distance;
  }
}

TEST(FollowMaths, TheLastPulsesOfAConstantCorrectionDoNotDivideByZero) {
  // Constant phase with exactly one cycle's pulses left.
  AxisRecord a;
  a.image.speed.direction = 1;
  CorrectionProfile& c = a.correction;
  c.phase = 1;
  c.driving_velocity = 5000;
  c.velocity = 5000.0f;
  c.distance = 5;
  c.decel_distance = 100;
  c.deceleration = 1000;
  c.direction = 1;
  // The correction runs out what is left and no more, on its own rate.
  std::int64_t total = 0;
  for (int i = 0; i < 100000 && FwCorrectionStep(c, a, 1) == 0; ++i) {
    total += a.cycle_pulses;
    a.cycle_pulses = 0;
  }
  total += a.cycle_pulses;
  EXPECT_EQ(c.deceleration, 1000);
  EXPECT_EQ(c.distance, 0);
  EXPECT_EQ(total, 5);
  // An offset that did not fit ends the correction in its first cycle.
  AxisRecord b;
  b.motion_flags = AXF_CORRECTION_READY;
  b.correction.distance = INT32_MIN;
  EXPECT_EQ(FwCorrectionStep(b.correction, b, 1), 1);
  EXPECT_EQ(b.cycle_pulses, 0);
  EXPECT_EQ(b.motion_flags & AXF_CORRECTION_READY, 0u);
}

// ---- Handlers on hand-made master values ----

class Handlers : public ::testing::Test {
 protected:
  Handlers() : card(kA7), follow(card.fw()), slave(card.fw().Axis(1)) {
    card.Open(0);
    card.Open(1);
    slave.state = AXS_FOLLOWING;
    slave.image.speed.direction = 1;
    slave.image.speed.acceleration = 100000;
    slave.image.speed.deceleration = 100000;
    slave.image.speed.driving_velocity = 8000;
    slave.image.follow.ratio = 0.5f;
    slave.image.follow.master = kMasterExternalInput;
    slave.motion_flags |= AXF_NO_FOLLOW_CHECK;
    master.direction = 1;
  }

  std::uint16_t Step() { return FwProfileStep(slave, &master, &follow); }

  AxisCard card;
  FollowKernel follow;
  AxisRecord& slave;
  AxisStatusBlock master{};
};

TEST_F(Handlers, AGearOfOneHalfOnThreePulsesACycleMovesOneTwoOneTwo) {
  slave.phase = PH_GEAR_SYNC;
  std::vector<std::int32_t> pulses;
  for (int i = 0; i < 6; ++i) {
    master.command_position += 3;
    master.cycle_pulses = 3;
    master.command_velocity = 3000;
    Step();
    pulses.push_back(slave.cycle_pulses);
  }
  EXPECT_EQ(pulses, (std::vector<std::int32_t>{1, 2, 1, 2, 1, 2}));
  EXPECT_EQ(slave.position, 9);
  EXPECT_EQ(slave.velocity, 1500.0f);
}

TEST_F(Handlers, AGearSynchronisingOnAStandingMasterWaits) {
  slave.phase = PH_GEAR_ACC;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Step(), 0);
  EXPECT_EQ(slave.phase, PH_GEAR_ACC);
  EXPECT_EQ(slave.position, 0);
  EXPECT_EQ(slave.velocity, 0.0f);
  // Once the master moves the slave ramps up to ratio x master velocity and
  // then follows the master's travel from there.
  master.cycle_pulses = 4;
  master.command_velocity = 4000;
  int cycles = 0;
  while (slave.phase == PH_GEAR_ACC && cycles < 1000) {
    master.command_position += 4;
    Step();
    ++cycles;
  }
  EXPECT_EQ(slave.phase, PH_GEAR_SYNC);
  EXPECT_EQ(slave.gear_reference, master.command_position);
  EXPECT_EQ(slave.velocity, 2000.0f);
}

TEST_F(Handlers, AGearCorrectionProgressesOnlyWhileTheMasterMoves) {
  slave.phase = PH_GEAR_CORRECT;
  slave.image.follow.ratio = 1.0f;
  slave.correction.distance = 100;
  slave.correction.direction = 1;
  master.command_velocity = 0;
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(slave.correction.distance, 100);
  EXPECT_EQ(slave.position, 0);
  EXPECT_NE(slave.motion_flags & AXF_CORRECTION_READY, 0u);
  master.cycle_pulses = 2;
  master.command_velocity = 2000;
  int cycles = 0;
  while (slave.phase == PH_GEAR_CORRECT && cycles < 1000) {
    master.command_position += 2;
    Step();
    ++cycles;
  }
  EXPECT_EQ(slave.phase, PH_GEAR_SYNC);
  // The master's travel one to one, and the 100 pulses of the correction.
  EXPECT_EQ(slave.position, master.command_position + 100);
}

TEST_F(Handlers, AnAligningCorrectionOfARatioOfZeroTakesTheMastersPosition) {
  // The reference would be the slave's position over the ratio.
  slave.phase = PH_GEAR_CORRECT;
  slave.image.follow.ratio = 0.0f;
  slave.image.follow.options = 0x2;
  slave.correction.distance = 1;
  slave.correction.direction = 1;
  master.cycle_pulses = 3;
  master.command_velocity = 3000;
  int cycles = 0;
  while (slave.phase == PH_GEAR_CORRECT && cycles < 100) {
    master.command_position += 3;
    // A ratio of 0 gives no gear pulses: the master's travel shows in the
    // correction alone.
    slave.last_gear_output = -1;
    Step();
    ++cycles;
  }
  EXPECT_EQ(slave.phase, PH_GEAR_SYNC);
  EXPECT_EQ(slave.gear_reference, master.command_position);
}

TEST_F(Handlers, ASingleCamTakesTheScaledCoordinateInsideItsBounds) {
  LoadTable(card.fw(), 0, 1000, Identity(1000), false);
  slave.cam_table = &card.fw().Params().cam.table(0);
  slave.image.follow.cam_master_scale = 0.5f;  // two raw pulses per table unit
  slave.image.follow.cam_period_scale = 2.0f;
  slave.cam_accumulator = 600;
  EXPECT_EQ(follow.FwCamClampSingle(slave, 1000, 1), 300);
  slave.cam_accumulator = 5000;  // beyond the end: clamped to it
  EXPECT_EQ(follow.FwCamClampSingle(slave, 1000, 1), 1000);
}

TEST_F(Handlers, AGantryDoesNotFollowTheMastersBacklash) {
  slave.image.follow.master = 0;
  slave.phase = PH_GANTRY;
  card.fw().Axis(0).backlash_cycle = 1;
  master.cycle_pulses = 5;
  master.command_velocity = 5000;
  Step();
  EXPECT_EQ(slave.cycle_pulses, 4);
  EXPECT_EQ(slave.velocity, 4000.0f);
  card.fw().Axis(0).backlash_cycle = 0;
}

TEST_F(Handlers, APeriodicCamWrapsItsAccumulatorAndStartsAtSegmentZero) {
  LoadTable(card.fw(), 0, 3600, {Segment(0, 0, 0, 1800, 1, 0, 0, 0, 0), Segment(0, 0, 0, 3600, 1, 0, 0, 0, 0)}, true);
  slave.image.follow.cam_master_scale = 1.0f;
  slave.image.follow.cam_period_scale = 1.0f;
  slave.cam_table = &card.fw().Params().cam.table(0);
  slave.cam_accumulator = 3601;
  slave.cam_segment = 1;
  EXPECT_EQ(follow.FwCamWrapPeriodic(slave, 3600, 2), 1);
  EXPECT_EQ(slave.cam_accumulator, 1);
  EXPECT_EQ(slave.cam_segment, 0);
  slave.cam_accumulator = -1;
  EXPECT_EQ(follow.FwCamWrapPeriodic(slave, 3600, 2), 3599);
  EXPECT_EQ(slave.cam_segment, 1);
  // The segment search never leaves the table.
  const CamTable& t = card.fw().Params().cam.table(0);
  EXPECT_EQ(FwCamFindSegment(1, 5000, t, 0), 1);
  EXPECT_EQ(FwCamFindSegment(-1, -5, t, 1), 0);
  EXPECT_EQ(FwCamFindSegment(-1, 1900, t, 1), 1);
}

// A master far beyond a short period wraps in one step, onto the first
// coordinate inside the table; a scale or length under which no number of
// periods reaches the table leaves the coordinate as it is, at once.
TEST_F(Handlers, APeriodicCamWrapsAFarMasterAtOnceAndNeverWithoutAnEnd) {
  LoadTable(card.fw(), 0, 10, {Segment(0, 0, 0, 10, 1, 0, 0, 0, 0)}, true);
  slave.cam_table = &card.fw().Params().cam.table(0);
  slave.image.follow.cam_period_scale = 1.0f;
  slave.image.follow.cam_master_scale = 1.0f;
  const auto coordinate = [&](std::int64_t acc) {
    return static_cast<std::int32_t>(static_cast<float>(acc) * slave.image.follow.cam_master_scale);
  };
  for (const std::int32_t from : {2147483647, 2147483000, -2147483647 - 1, -2147480000, 1000001, -999999}) {
    slave.cam_accumulator = from;
    const std::int32_t m = mvxtest::WithinBound(std::chrono::seconds(60), "the wrap",
                                                [&] { return follow.FwCamWrapPeriodic(slave, 10, 1); });
    EXPECT_GE(m, 0) << from;
    EXPECT_LE(m, 10) << from;
    EXPECT_EQ(m, coordinate(slave.cam_accumulator)) << from;
    // Whole periods only, and no fewer than it takes.
    EXPECT_EQ((static_cast<std::int64_t>(from) - slave.cam_accumulator) % 10, 0) << from;
    if (from > 10) {
      EXPECT_GT(coordinate(static_cast<std::int64_t>(slave.cam_accumulator) + 10), 10) << from;
    }
    if (from < 0) {
      EXPECT_LT(coordinate(static_cast<std::int64_t>(slave.cam_accumulator) - 10), 0) << from;
    }
  }
  struct Bad {
    float scale;
    std::int32_t length;
  };
  for (const Bad b : {Bad{-1.0f, 10}, Bad{0.0f, -5}, Bad{1.0f, -5}, Bad{std::nanf(""), 10}}) {
    slave.image.follow.cam_master_scale = b.scale;
    slave.cam_accumulator = 100;
    const std::int32_t m = mvxtest::WithinBound(std::chrono::seconds(60), "the wrap of a bad scale",
                                                [&] { return follow.FwCamWrapPeriodic(slave, b.length, 1); });
    EXPECT_EQ(slave.cam_accumulator, 100) << b.scale << " " << b.length;
    EXPECT_EQ(m, platform::TruncToI32(100.0 * static_cast<double>(b.scale))) << b.scale << " " << b.length;
  }
}

TEST_F(Handlers, ACamEngagedInPositionOnAStandingMasterIsSynchronisedAtOnce) {
  LoadTable(card.fw(), 0, 10000, Identity(10000), false);
  slave.image.follow.cam_master_scale = 1.0f;
  slave.image.follow.cam_period_scale = 1.0f;
  slave.image.follow.ratio = 1.0f;
  slave.cam_table = &card.fw().Params().cam.table(0);
  slave.phase = PH_CAM_ENGAGE;
  EXPECT_EQ(Step(), 0);  // the phase ended; the profile goes on
  EXPECT_EQ(slave.phase, PH_CAM_SYNC);
  // A slave away from the cam position catches up first.
  slave.image.follow.cam_slave_offset = 50;
  slave.phase = PH_CAM_ENGAGE;
  Step();
  EXPECT_EQ(slave.phase, PH_CAM_CATCH_UP);
}

// ---- Couplings on a running card ----

class Following : public ::testing::Test {
 protected:
  Following() : card(kA7) {
    for (int a = 0; a < 4; ++a) card.Open(a);
  }

  // Runs the master's move to its end with the follower coupled.
  void MoveMaster(std::int32_t distance, std::uint8_t dir = 1) {
    ASSERT_EQ(card.Command(0, MoveCmd(distance, dir)), kOk);
    ASSERT_TRUE(card.RunToReady(0));
    card.Tick(3);
  }

  GroupCard card;
};

TEST_F(Following, AGearFollowsAtItsRatioBothWaysAndStopsWhileTheMasterStands) {
  ASSERT_EQ(card.Command(1, Gear(0, 0.5f)), kOk);
  ASSERT_EQ(card.Command(2, Gear(0, 0.5f, 0xFF)), kOk);
  EXPECT_EQ(card.State(1), AX_STATE_SYNC);
  EXPECT_EQ(card.fw().Axis(1).phase, PH_GEAR_SYNC);
  MoveMaster(10000);
  EXPECT_EQ(card.Position(0), 10000);
  EXPECT_EQ(card.Position(1), 5000);
  EXPECT_EQ(card.Position(2), -5000);
  EXPECT_EQ(card.State(1), AX_STATE_SYNC);
  EXPECT_EQ(card.Status(1).command_velocity, 0);
  // A stopped slave goes ready with its master standing.
  ASSERT_EQ(card.Command(1, AXCMD_STOP_DEC), kOk);
  ASSERT_TRUE(card.RunToReady(1, 100));
  EXPECT_EQ(card.State(1), AX_STATE_READY);
  EXPECT_EQ(card.Position(1), 5000);
  EXPECT_EQ(card.State(0), AX_STATE_READY);
}

TEST_F(Following, SlavesStoppedWhileTheirMasterMovesRampDownAndGoReady) {
  // (A single table: a periodic one must end where it starts.)
  LoadTable(card.fw(), 0, 1000000, Identity(1000000), false);
  ASSERT_EQ(card.Command(1, Gear(0, 1.0f)), kOk);
  ASSERT_EQ(card.Command(2, Cam(0)), kOk);
  ASSERT_EQ(card.Command(0, VelCmd()), kOk);
  ASSERT_TRUE(card.TickUntil([&] { return card.fw().Axis(2).phase == PH_CAM_SYNC; }, 5000));
  card.Tick(100);
  for (int a : {1, 2}) ASSERT_EQ(card.Command(a, AXCMD_STOP_DEC), kOk);
  EXPECT_EQ(card.fw().Axis(1).phase, PH_GEAR_OUT);
  EXPECT_EQ(card.fw().Axis(2).phase, PH_CAM_OUT);
  for (int a : {1, 2}) {
    EXPECT_TRUE(card.RunToReady(a, 1000)) << a;
    EXPECT_EQ(card.State(a), AX_STATE_READY) << a;
  }
  EXPECT_EQ(card.State(0), AX_STATE_CONTI);
  EXPECT_EQ(card.fw().Params().cam.table(0).info.in_use, 0);
}

TEST_F(Following, AFollowerOfAReadyMasterIsNotStepped) {
  ASSERT_EQ(card.Command(1, Gear(0, 1.0f)), kOk);
  AxisRecord& s = card.fw().Axis(1);
  const std::int32_t total = s.total_cycles;
  const std::uint16_t phase = s.phase;
  card.Tick(10);
  EXPECT_EQ(s.total_cycles, total);
  EXPECT_EQ(s.phase, phase);
  EXPECT_EQ(card.Position(1), 0);
}

TEST_F(Following, AGantryRepeatsItsMasterAndMovesWithItsPositions) {
  ASSERT_EQ(card.Command(1, Follow(AXCMD_GANTRY_IN, 0)), kOk);
  ASSERT_EQ(card.Command(2, Follow(AXCMD_GANTRY_IN, 3, 0xFF)), kOk);
  MoveMaster(7000);
  EXPECT_EQ(card.Position(1), 7000);
  ASSERT_EQ(card.Command(3, MoveCmd(3000)), kOk);
  ASSERT_TRUE(card.RunToReady(3));
  card.Tick(3);
  EXPECT_EQ(card.Position(2), -3000);
  // Set on the gantry master, the position is set on both and the slave
  // follows on from there.
  AxisCommandRecord set = Cmd(AXCMD_SET_CMD_POSITION);
  set.value = 100;
  ASSERT_EQ(card.Command(0, set), kOk);
  card.Tick();
  EXPECT_EQ(card.Position(0), 100);
  EXPECT_EQ(card.Position(1), 100);
  EXPECT_EQ(card.State(1), AX_STATE_SYNC);
  MoveMaster(1000);
  EXPECT_EQ(card.Position(1), 1100);
}

TEST_F(Following, AGearMastersPositionCannotBeSet) {
  ASSERT_EQ(card.Command(1, Gear(0, 1.0f)), kOk);
  AxisCommandRecord set = Cmd(AXCMD_SET_CMD_POSITION);
  set.value = 100;
  EXPECT_EQ(card.Command(0, set), MVX_ERR_AX_MASTER_POS_CANNOT_RESET);
  EXPECT_EQ(card.Position(0), 0);
}

TEST_F(Following, APhaseShiftAddsItsDistanceToTheGear) {
  ASSERT_EQ(card.Command(1, Gear(0, 1.0f)), kOk);
  ASSERT_EQ(card.Command(1, PhaseShift(500)), kOk);
  // A second shift waits for the first.
  EXPECT_EQ(card.Command(1, PhaseShift(500)), MVX_ERR_AX_INVALID_STATE);
  MoveMaster(10000);
  EXPECT_EQ(card.Position(1), 10500);
  EXPECT_EQ(card.fw().Axis(1).phase, PH_GEAR_SYNC);
  EXPECT_EQ(card.fw().Axis(1).motion_flags & AXF_CORRECTION, 0u);
  ASSERT_EQ(card.Command(1, PhaseShift(300, 0xFF)), kOk);
  MoveMaster(10000);
  EXPECT_EQ(card.Position(1), 20200);
}

TEST_F(Following, ACamFollowsItsTableAndHoldsIt) {
  LoadTable(card.fw(), 0, 20000, Identity(20000), false);
  // On the master's own positions.
  CamConfigData config{};
  config.absolute_master = 1;
  ASSERT_EQ(card.fw().Params().cam.SetConfig(0, config), kOk);
  ASSERT_EQ(card.Command(1, Cam(0)), kOk);
  EXPECT_EQ(card.fw().Params().cam.table(0).info.in_use, 1);
  std::uint32_t data[18] = {};
  EXPECT_EQ(card.fw().Params().cam.SetPoint(0, 0, data), MVX_ERR_DEV_CAM_TABLE_IN_USE);
  // Engaged on the moving master, the slave catches up with the cam, then
  // follows it.
  ASSERT_EQ(card.Command(0, MoveCmd(10000)), kOk);
  ASSERT_TRUE(card.TickUntil([&] { return card.fw().Axis(1).phase == PH_CAM_SYNC; }, 5000));
  while (card.State(0) != AX_STATE_READY) {
    card.Tick();
    EXPECT_NEAR(card.Position(1), card.Position(0), 1);
  }
  card.Tick(3);
  EXPECT_NEAR(card.Position(1), 10000, 1);
  // The stop gives the table back.
  ASSERT_EQ(card.Command(1, AXCMD_STOP_DEC), kOk);
  ASSERT_TRUE(card.RunToReady(1, 100));
  EXPECT_EQ(card.fw().Params().cam.table(0).info.in_use, 0);
}

TEST_F(Following, ACamFollowsAKnownCubicOverAPeriod) {
  // u^3 + 3u = x k with u = 1 at the period's end, and y = 1000 (u - u^3),
  // 0 at both ends: the card's value against the closed form, cycle by
  // cycle, over more than a period.
  const double k = 4.0 / 4000.0;
  LoadTable(card.fw(), 0, 4000, {Segment(0, 3, 0, 4000, k, -1000, 0, 1000, 0)}, true);
  ASSERT_EQ(card.Command(1, Cam(0)), kOk);
  const auto closed = [&](double x) {
    const double q = -x * k;
    const double r = std::sqrt(q * q / 4 + 1);
    const double u = std::cbrt(-q / 2 + r) + std::cbrt(-q / 2 - r);
    return 1000 * (u - u * u * u);
  };
  ASSERT_EQ(card.Command(0, VelCmd()), kOk);
  ASSERT_TRUE(card.TickUntil([&] { return card.fw().Axis(1).phase == PH_CAM_SYNC; }, 5000));
  const AxisRecord& s = card.fw().Axis(1);
  const std::int32_t offset = s.position - s.cam_output;
  bool wrapped = false;
  for (int i = 0; i < 700; ++i) {
    const std::int32_t before = s.cam_accumulator;
    card.Tick();
    wrapped = wrapped || s.cam_accumulator < before;
    EXPECT_NEAR(s.cam_output, std::trunc(closed(s.cam_accumulator)), 1.0) << s.cam_accumulator;
    EXPECT_EQ(s.position - offset, s.cam_output) << s.cam_accumulator;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(card.State(1), AX_STATE_SYNC);
}

TEST_F(Following, AnUnloadedTableIsRefusedAndALoadedOneCannotBeRewrittenWhileHeld) {
  EXPECT_EQ(card.Command(1, Cam(0)), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(card.State(1), AX_STATE_READY);
  LoadTable(card.fw(), 0, 1000, Identity(1000), false);
  ASSERT_EQ(card.Command(1, Cam(0)), kOk);
  // Coupled again, the table is held once.
  ASSERT_EQ(card.Command(1, Cam(0)), kOk);
  EXPECT_EQ(card.fw().Params().cam.table(0).info.in_use, 1);
  EXPECT_EQ(card.Command(1, AXCMD_CLOSE), kOk);
  EXPECT_EQ(card.fw().Params().cam.table(0).info.in_use, 0);
}

TEST_F(Following, AMastersErrorStopTakesItsSlaveAndTheResetsCoupleItAgain) {
  ASSERT_EQ(card.Command(1, Gear(0, 1.0f)), kOk);
  ASSERT_EQ(card.Command(0, VelCmd()), kOk);
  card.Tick(50);
  // The master's positive software limit, reacting at once.
  ASSERT_EQ(card.SetParam(FWP_AX_SW_PEL_VALUE, 0, static_cast<std::uint32_t>(card.Position(0))), kOk);
  ASSERT_EQ(card.SetParam(FWP_AX_SW_PEL_ENABLE, 0, 1), kOk);
  ASSERT_TRUE(card.RunToReady(0));
  card.Tick(3);
  EXPECT_EQ(card.State(0), AX_STATE_ERROR_STOP);
  EXPECT_EQ(card.State(1), AX_STATE_ERROR_STOP);
  const std::int32_t at = card.Position(1);
  EXPECT_EQ(at, card.Position(0));
  ASSERT_EQ(card.SetParam(FWP_AX_SW_PEL_ENABLE, 0, 0), kOk);
  EXPECT_EQ(card.Command(0, AXCMD_RESET_ERROR), kOk);
  EXPECT_EQ(card.Command(1, AXCMD_RESET_ERROR), kOk);
  EXPECT_EQ(card.State(1), AX_STATE_SYNC);
  MoveMaster(1000, 0xFF);
  EXPECT_EQ(card.Position(1), at - 1000);
}

TEST_F(Following, ASlaveBeyondItsMaximumVelocityStopsWithItsMaster) {
  ASSERT_EQ(card.SetParam(FWP_AX_MAX_VEL, 1, 6000), kOk);
  ASSERT_EQ(card.Command(1, Gear(0, 1.0f)), kOk);
  card.TakeEvents(1);
  ASSERT_EQ(card.Command(0, MoveCmd(20000)), kOk);
  ASSERT_TRUE(card.RunToReady(0));
  card.Tick(3);
  EXPECT_EQ(card.LastError(1), MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG);
  EXPECT_EQ(card.State(1), AX_STATE_ERROR_STOP);
  EXPECT_EQ(card.TakeEvents(1) & (kAxisEventMotionDone | kAxisEventErrorStop),
            kAxisEventMotionDone | kAxisEventErrorStop);
  EXPECT_EQ(card.State(0), AX_STATE_READY);
  EXPECT_LT(card.Position(0), 20000);
  // The master does not start again while its slave is in error.
  EXPECT_EQ(card.Command(0, MoveCmd(100)), MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG);
}

TEST_F(Following, AGroupFollowerGearsToThePathAndATangentKeepsItsDirection) {
  card.Form(0, {0, 1});
  // Axis 2 gears one to one to the path, axis 3 keeps the tangent of the
  // path in the plane of members 0 and 1, on a turn of 3,600 pulses.
  AxisCommandRecord g = Gear(0, 1.0f);
  g.type = AXCMD_CMD34;
  ASSERT_EQ(card.Command(2, g), kOk);
  EXPECT_EQ(card.State(2), AX_STATE_SYNC);
  ASSERT_EQ(card.SetParam(FWP_AX_MODULE_RANGE, 3, 3600), kOk);
  FollowKernel follow(card.fw());
  const std::uint32_t zero[6] = {0, 0, 1, 0, 0, 5};  // (0, 0, 5): nothing in the plane
  EXPECT_EQ(follow.FwStartTangentFollow(3, zero), MVX_ERR_INVALID_PLANE_VECTOR);
  const std::uint32_t missing[6] = {0, 1, 1, 1, 0, 0};  // members 1 and 2: the group has two
  EXPECT_EQ(follow.FwStartTangentFollow(3, missing), MVX_ERR_INVALID_INPUT_PARAM);
  const std::uint32_t member[6] = {0, 0, 1, 1, 0, 0};
  EXPECT_EQ(follow.FwStartTangentFollow(0, member), MVX_ERR_AX_MUST_BE_MODULO);
  const std::uint32_t words[6] = {0, 0, 1, 1, 0, 0};  // reference (1, 0)
  ASSERT_EQ(follow.FwStartTangentFollow(3, words), kOk);
  card.Tick();
  EXPECT_EQ(card.State(3), AX_STATE_SYNC);

  // The corners of the path jump the tangent axis; its limits allow them.
  ASSERT_EQ(card.SetParam(FWP_AX_MAX_ACC, 3, 500000000), kOk);
  struct Row {
    std::int32_t dx, dy;
    std::int32_t angle;  // of the tangent axis afterwards
  };
  // Counter-clockwise of the reference counts negative, clockwise positive;
  // past a quarter turn the reference turns by a quarter.
  const Row rows[] = {{3000, 0, 0},      {2000, 2000, -450},    {0, 2000, -900},  {-2000, 2000, -1350},
                      {-2000, 0, -1800}, {-2000, -2000, -2250}, {-2000, 0, -1800}};
  std::int32_t follower_at = 0;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    ASSERT_EQ(card.Group(0, LineCmd({r.dx, r.dy})), kOk);
    ASSERT_TRUE(card.RunGroupToRest(0));
    card.Tick(3);
    EXPECT_EQ(card.Position(3), r.angle) << r.dx << " " << r.dy;
    EXPECT_EQ(card.State(3), AX_STATE_SYNC);
    // Once synchronised, the gear follows the path one to one.
    const std::int32_t travel = static_cast<std::int32_t>(std::lround(std::hypot(r.dx, r.dy)));
    if (i > 0) {
      EXPECT_NEAR(card.Position(2) - follower_at, travel, 2) << r.dx << " " << r.dy;
    }
    follower_at = card.Position(2);
  }
  // A member that leaves the group ends the couplings to the group.
  ASSERT_EQ(card.Remove(0, 1), kOk);
  ASSERT_TRUE(card.RunToReady(3, 100));
  EXPECT_EQ(card.State(3), AX_STATE_READY);
  EXPECT_EQ(card.fw().Axis(0).follower, nullptr);
}

TEST_F(Following, ATangentBeyondItsLimitStopsWithTheGroup) {
  card.Form(0, {0, 1});
  ASSERT_EQ(card.SetParam(FWP_AX_MODULE_RANGE, 3, 3600), kOk);
  ASSERT_EQ(card.SetParam(FWP_AX_MAX_VEL, 3, 100000), kOk);
  const std::uint32_t words[6] = {0, 0, 1, 1, 0, 0};
  ASSERT_EQ(FollowKernel(card.fw()).FwStartTangentFollow(3, words), kOk);
  // Across the path's first direction the tangent turns a quarter in one
  // cycle: 900 pulses, far beyond the axis's acceleration and velocity.
  ASSERT_EQ(card.Group(0, LineCmd({0, 20000})), kOk);
  ASSERT_TRUE(card.RunToReady(3, 1000));
  EXPECT_EQ(card.State(3), AX_STATE_ERROR_STOP);
  EXPECT_EQ(card.LastError(3), MVX_ERR_AX_ACC_EXCEEDED_MAX_ACC_CONFIG);  // the first limit it meets
  ASSERT_TRUE(card.RunGroupToRest(0));
  EXPECT_LT(card.Position(1), 20000);
  EXPECT_EQ(card.fw().Axis(0).follower, nullptr);
}

TEST_F(Following, AGantryWhoseAxesDriftApartStopsBoth) {
  // The slave's feedback of the previous cycle against the master's of this
  // one: at 8 pulses a cycle a limit of 20 holds, one of 5 does not.
  ASSERT_EQ(card.SetParam(FWP_AX_1698, 1, 20), kOk);
  ASSERT_EQ(card.Command(1, Follow(AXCMD_GANTRY_IN, 0)), kOk);
  ASSERT_EQ(card.Command(0, MoveCmd(5000)), kOk);
  ASSERT_TRUE(card.RunToReady(0));
  card.Tick(3);
  EXPECT_EQ(card.State(1), AX_STATE_SYNC);
  EXPECT_EQ(card.Position(1), 5000);
  ASSERT_EQ(card.SetParam(FWP_AX_1698, 1, 5), kOk);
  ASSERT_EQ(card.Command(0, MoveCmd(5000)), kOk);
  ASSERT_TRUE(card.RunToReady(0));
  card.Tick(3);
  EXPECT_EQ(card.State(0), AX_STATE_ERROR_STOP);
  EXPECT_EQ(card.State(1), AX_STATE_ERROR_STOP);
  EXPECT_EQ(card.LastError(0), MVX_ERR_AX_GANTRY_FEEDBACK_DIFFERENCE_TOO_LARGE);
  EXPECT_EQ(card.LastError(1), MVX_ERR_AX_GANTRY_FEEDBACK_DIFFERENCE_TOO_LARGE);
  EXPECT_LT(card.Position(0), 10000);
}

}  // namespace
}  // namespace followtest
