// Followers keep their limits: each case a motion engineer met on a running
// card, judged cycle by cycle from the status the card publishes (every
// axis 1 pulse per unit; slave rates 1,000,000 pulses/s^2, 1,000 pulses/s
// per cycle, unless a row says otherwise).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "following_limits.h"

namespace followlimits {
namespace {

constexpr Profile kSlave{0, 100000, 1000000, 1000000};
// A velocity moves by whole pulses a cycle where a follower copies pulses:
// 1,000 pulses/s of rounding on top of a rate. A CAM's velocity is its
// pulses of the cycle, taken from the master's whole pulses through the
// table: up to two pulses a cycle of rounding.
constexpr double kPulseStep = 1000.0;
constexpr double kCamPulseStep = 2000.0;

// ---- An axis in an error stop does not move ----

TEST(FollowerErrorStop, AFailedGearSlaveRunsOutAndThenStandsWithItsPositionsAgreeing) {
  WatchedCard card;
  // The slave may run at 30,000 pulses/s; its master goes to 50,000.
  ASSERT_EQ(card.SetParam(FWP_AX_MAX_VEL, 1, 30000), kOk);
  ASSERT_EQ(card.Send(1, GearOf(0, 1.0f, kSlave)), kOk);
  ASSERT_EQ(card.Send(0, VelCmd(1, {0, 50000, 100000, 100000})), kOk);
  ASSERT_TRUE(card.RunUntil([&] { return card.State(1) == AX_STATE_ERROR_STOP; }, 5000));
  EXPECT_EQ(card.LastError(1), MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG);
  ASSERT_TRUE(card.RunUntil([&] { return card.State(0) == AX_STATE_READY; }, 5000));
  card.Run(100);
  EXPECT_EQ(card.ErrorStopMotion(1), "");
  EXPECT_EQ(card.Status(1).command_position, card.Status(1).actual_position);
  // Up to the failure the slave copies its master; from there it runs out
  // at its own deceleration.
  EXPECT_LE(card.SteepestStep(1), 1000.0 + 2.0) << card.StepAt(1, 1002.0);
  // The error reset couples it again where it stands.
  const std::int32_t at = card.Position(1);
  ASSERT_EQ(card.Send(1, AXCMD_RESET_ERROR), kOk);
  EXPECT_EQ(card.State(1), AX_STATE_SYNC);
  card.Run(10);
  EXPECT_EQ(card.Position(1), at);
  EXPECT_EQ(card.Status(1).command_position, card.Status(1).actual_position);
}

// ---- A stop never raises the velocity ----

TEST(SuperimposedStop, AStopDuringASuperimposedMoveStartsFromTheVelocityTheAxisHas) {
  for (const bool s_curve : {false, true}) {
    SCOPED_TRACE(s_curve ? "S-curve" : "trapezoid");
    WatchedCard card;
    const Profile p{0, 50000, 300000, 300000};
    AxisCommandRecord vel = s_curve ? SCurveMoveCmd(0, 1, p) : MoveCmd(0, 1, p);
    vel.type = AXCMD_MOVE_VEL;
    vel.speed.decel_distance = 0;
    ASSERT_EQ(card.Send(0, vel), kOk);
    card.Run(300);
    ASSERT_EQ(card.Send(0, ImposeOf(20000, 40000, 300000, 300000)), kOk);
    card.Run(60);
    const std::size_t stop = card.now();
    const double before = card.trace(0).back().velocity;
    ASSERT_EQ(card.Send(0, AXCMD_STOP_DEC), kOk);
    ASSERT_TRUE(card.RunUntil([&] { return card.State(0) == AX_STATE_READY; }, 5000));
    const auto& t = card.trace(0);
    double highest = 0.0;
    for (std::size_t i = stop; i < t.size(); ++i) highest = std::max(highest, t[i].velocity);
    EXPECT_LE(highest, before) << card.StepAt(0, 300000 / 1000.0 + 2.0, stop);
    // Down at the axis's own rate (an S-curve's peak is twice its mean).
    const double rate = (s_curve ? 2.0 : 1.0) * 300000 / 1000.0 + 2.0;
    EXPECT_LE(card.SteepestStep(0, stop), rate) << card.StepAt(0, rate, stop);
  }
}

// ---- Corrections, shifts and superimposed moves end within their rates ----

TEST(CorrectionEnds, ASuperimposedMoveEndsWithinItsDecelerationAndDeliversItsDistance) {
  struct Row {
    std::int32_t distance, velocity, rate;
    std::uint8_t dir;
  };
  const Row rows[] = {{20000, 40000, 300000, 1}, {777, 40000, 300000, 1}, {3, 40000, 300000, 1},
                      {15000, 9000, 1000000, 0xFF}, {12345, 25000, 90000, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.distance) + " at " + std::to_string(r.velocity));
    WatchedCard card;
    ASSERT_EQ(card.Send(0, VelCmd(1, {0, 50000, 300000, 300000})), kOk);
    card.Run(300);
    const std::size_t from = card.now();
    ASSERT_EQ(card.Send(0, ImposeOf(r.distance, r.velocity, r.rate, r.rate, r.dir)), kOk);
    ASSERT_TRUE(card.RunUntil([&] { return (card.fw().Axis(0).motion_flags & AXF_IMPOSE) == 0; }, 20000));
    card.Run(3);
    EXPECT_EQ(card.fw().Axis(0).impose_total, r.dir == 1 ? r.distance : -r.distance);
    const double rate = r.rate / 1000.0 + 2.0;
    EXPECT_LE(card.SteepestStep(0, from), rate) << card.StepAt(0, rate, from);
    EXPECT_EQ(card.PulsesBeyondVelocity(0, from), "");
  }
}

// A point-to-point move of 20,000 at 50,000 pulses/s and 300,000 pulses/s^2
// cruises from cycle 167 to 400 and ends near cycle 567; a superimposed move
// sent at cycle 250 may outlast it. The added move then runs on alone and
// ends within its own rates, the axis moving until it has; a decelerating
// stop in that tail ramps the added move down at its deceleration.
TEST(CorrectionEnds, ASuperimposedMoveOutlastingItsPointToPointMoveRunsOutWithinItsRates) {
  struct Row {
    const char* name;
    bool s_curve;
    std::int32_t distance, velocity;
    std::uint8_t dir;
    int stop_at;  // cycle of a decelerating stop, -1 none
  };
  const Row rows[] = {
      {"same way", false, 20000, 40000, 1, -1},
      {"same way, S-curve", true, 20000, 40000, 1, -1},
      // Against the move: the axis turns while the move decelerates.
      {"against the move", false, 8000, 30000, 0xFF, -1},
      {"against the move, S-curve", true, 8000, 30000, 0xFF, -1},
      {"stopped in the move's deceleration", false, 20000, 40000, 1, 450},
      {"stopped in the S-curve move's deceleration", true, 20000, 40000, 1, 450},
      {"stopped once the move has ended", false, 20000, 40000, 1, 650},
      {"stopped once the S-curve move has ended", true, 20000, 40000, 1, 650},
  };
  const Profile base{0, 50000, 300000, 300000};
  const std::int32_t rate = 300000;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WatchedCard card;
    ASSERT_EQ(card.Send(0, r.s_curve ? SCurveMoveCmd(20000, 1, base) : MoveCmd(20000, 1, base)), kOk);
    card.Run(249);
    const std::size_t from = card.now();
    ASSERT_EQ(card.Send(0, ImposeOf(r.distance, r.velocity, rate, rate, r.dir)), kOk);
    while (static_cast<int>(card.now()) < std::min(567, r.stop_at < 0 ? 567 : r.stop_at)) {
      card.Run(1);
      ASSERT_NE(card.State(0), AX_STATE_READY) << "the axis stands before its moves have ended";
    }
    if (r.stop_at >= 0) {
      card.Run(r.stop_at - static_cast<int>(card.now()));
      ASSERT_EQ(card.State(0), AX_STATE_PTP);
      ASSERT_EQ(card.Send(0, AXCMD_STOP_DEC), kOk);
    }
    ASSERT_TRUE(card.RunUntil([&] { return card.State(0) == AX_STATE_READY; }, 20000));
    card.Run(3);
    const std::int32_t added = r.dir == 1 ? r.distance : -r.distance;
    if (r.stop_at < 0) {
      EXPECT_EQ(card.fw().Axis(0).impose_total, added);
      EXPECT_EQ(card.Position(0), 20000 + added);
    }
    // The move's ramp (an S-curve's peaks at twice its mean) and the added
    // move's on top of it.
    const double step = (r.s_curve ? 2.0 : 1.0) * base.dec / 1000.0 + rate / 1000.0 + 2.0;
    EXPECT_LE(card.SteepestStep(0, from), step) << card.StepAt(0, step, from);
    EXPECT_EQ(card.PulsesBeyondVelocity(0, from), "");
    EXPECT_EQ(card.trace(0).back().velocity, 0.0);
    EXPECT_EQ(card.Status(0).command_position, card.Status(0).actual_position);
  }
}

TEST(CorrectionEnds, AnAbsoluteGearAlignsWithinItsRatesAndThenHoldsTheRelation) {
  WatchedCard card;
  AxisCommandRecord set = Cmd(AXCMD_SET_CMD_POSITION);
  set.value = 5000;
  ASSERT_EQ(card.Send(0, set), kOk);
  ASSERT_EQ(card.Send(1, GearOf(0, 1.0f, kSlave, true)), kOk);
  ASSERT_EQ(card.Send(0, VelCmd(1, {0, 50000, 500000, 500000})), kOk);
  ASSERT_TRUE(card.RunUntil([&] { return card.fw().Axis(1).phase == PH_GEAR_SYNC; }, 20000));
  card.Run(50);
  EXPECT_EQ(card.Position(1), card.Position(0));
  // The master's ramp copied one to one, and the slave's own.
  const double rate = 500.0 + 1000.0 + kPulseStep;
  EXPECT_LE(card.SteepestStep(1), rate) << card.StepAt(1, rate);
  EXPECT_EQ(card.PulsesBeyondVelocity(1), "");
}

TEST(CorrectionEnds, APhaseShiftInCruiseEndsWithinItsRatesAndAddsExactlyItsDistance) {
  for (const std::uint8_t dir : {std::uint8_t{1}, std::uint8_t{0xFF}}) {
    WatchedCard card;
    ASSERT_EQ(card.Send(1, GearOf(0, 1.0f, kSlave)), kOk);
    ASSERT_EQ(card.Send(0, VelCmd(1, {0, 50000, 500000, 500000})), kOk);
    card.Run(300);
    const std::size_t from = card.now();
    ASSERT_EQ(card.Send(1, ShiftOf(5000, 20000, 200000, 200000, dir)), kOk);
    ASSERT_TRUE(card.RunUntil([&] { return (card.fw().Axis(1).motion_flags & AXF_CORRECTION) == 0; }, 20000));
    card.Run(5);
    EXPECT_EQ(card.Position(1) - card.Position(0), dir == 1 ? 5000 : -5000);
    const double rate = 200.0 + kPulseStep;
    EXPECT_LE(card.SteepestStep(1, from), rate) << card.StepAt(1, rate, from);
    EXPECT_EQ(card.PulsesBeyondVelocity(1, from), "");
  }
}

// A master that has started but not yet output a pulse has no direction in
// its status: the shift's velocity still counts in the slave's.
TEST(CorrectionEnds, APhaseShiftBeforeTheMastersFirstPulseCountsInTheSlavesVelocity) {
  for (const std::uint8_t dir : {std::uint8_t{1}, std::uint8_t{0xFF}}) {
    SCOPED_TRACE(dir == 1 ? "master forward" : "master backward");
    WatchedCard card;
    ASSERT_EQ(card.Send(1, GearOf(0, 1.0f, kSlave)), kOk);
    // 2 pulses/s more each cycle: the first pulse comes after some 30 cycles.
    ASSERT_EQ(card.Send(0, VelCmd(dir, {0, 50000, 2000, 2000})), kOk);
    card.Run(1);
    const std::size_t from = card.now();
    ASSERT_EQ(card.Send(1, ShiftOf(500, 20000, 200000, 200000)), kOk);
    ASSERT_TRUE(card.RunUntil([&] { return (card.fw().Axis(1).motion_flags & AXF_CORRECTION) == 0; }, 20000));
    card.Run(5);
    EXPECT_EQ(card.Position(1) - card.Position(0), 500);
    const double rate = 200.0 + kPulseStep;
    EXPECT_LE(card.SteepestStep(1, from), rate) << card.StepAt(1, rate, from);
    EXPECT_EQ(card.PulsesBeyondVelocity(1, from), "");
  }
}

TEST(CorrectionEnds, ACamEngagedOnAMovingMasterEndsItsCorrectionWithinItsRates) {
  WatchedCard card;
  LoadCam(card.fw(), 0, 1000000, Line(1000000, 1.0), false);
  ASSERT_EQ(card.Send(0, VelCmd(1, {0, 50000, 500000, 500000})), kOk);
  card.Run(300);
  ASSERT_EQ(card.Send(1, CamOf(0, kSlave)), kOk);
  ASSERT_TRUE(card.RunUntil([&] { return card.fw().Axis(1).phase == PH_CAM_SYNC; }, 20000));
  card.Run(20);
  const AxisRecord& s = card.fw().Axis(1);
  EXPECT_EQ(s.position + s.position_base, s.cam_output);
  const double rate = 1000.0 + kCamPulseStep;
  EXPECT_LE(card.SteepestStep(1), rate) << card.StepAt(1, rate);
  EXPECT_EQ(card.PulsesBeyondVelocity(1), "");
}

// A master carrying a superimposed move rounds its motion and the added
// move each with a carry of its own: in a cycle where both carry over it
// moves nearly two pulses beyond its velocity (62 at 60,028 pulses/s here,
// cycle 767). A gear slave copies the master's pulses through its ratio
// (183 at 176,803 pulses/s): beyond its velocity by what the master moved
// beyond its own, through the ratio, and no more.
TEST(CorrectionEnds, AGearOnAMasterWithASuperimposedMoveCopiesItsPulsesThroughTheRatio) {
  WatchedCard card;
  ASSERT_EQ(card.SetParam(FWP_AX_JERK_PERCENT, 0, 50), kOk);
  const Profile master{0, 45021, 1138062, 580256};
  const float ratio = 2.945355f;
  AxisCommandRecord gear = GearOf(0, ratio, {0, 7987, 4189614, 4189614});
  gear.speed.direction = 0xFF;
  ASSERT_EQ(card.Send(0, VelCmd(1, master)), kOk);
  for (int t = 0; t < 900; ++t) {
    if (t == 262) {
      ASSERT_EQ(card.Send(0, ImposeOf(18412, master.vd / 3, master.acc, master.dec)), kOk);
    }
    if (t == 479) {
      ASSERT_EQ(card.Send(1, gear), kOk);
    }
    card.Run(1);
  }
  const auto& m = card.trace(0);
  const auto& s = card.trace(1);
  double master_beyond = 0.0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1].phase != PH_GEAR_SYNC || s[i].phase != PH_GEAR_SYNC) continue;
    const double dm = m[i].position - m[i - 1].position;
    const double ds = s[i].position - s[i - 1].position;
    ASSERT_LT(std::fabs(ds + ratio * dm), 1.0) << "cycle " << i << ": master " << dm << ", slave " << ds;
    master_beyond = std::max(master_beyond, std::fabs(dm) - std::fabs(m[i].velocity) / 1000.0);
  }
  EXPECT_GT(master_beyond, 1.5) << "no cycle where both of the master's carries came over";
  EXPECT_EQ(followsteps::SlavePulsesBeyondVelocity(m, s, ratio), "");
  EXPECT_EQ(card.PulsesBeyondVelocity(0), "");
}

// ---- A pending shift ramps down and up with its master ----

TEST(PendingShift, AShiftPendingWhenTheMasterStopsRampsDownAndResumesWithinItsRates) {
  struct Row {
    const char* name;
    bool cam;
  };
  for (const Row& row : {Row{"gear", false}, Row{"cam", true}}) {
    SCOPED_TRACE(row.name);
    WatchedCard card;
    if (row.cam) {
      LoadCam(card.fw(), 0, 1000000, Line(1000000, 1.0), false);
      ASSERT_EQ(card.Send(1, CamOf(0, kSlave)), kOk);
    } else {
      ASSERT_EQ(card.Send(1, GearOf(0, 1.0f, kSlave)), kOk);
    }
    const Profile master{0, 50000, 500000, 500000};
    ASSERT_EQ(card.Send(0, VelCmd(1, master)), kOk);
    card.Run(300);
    ASSERT_EQ(card.Send(1, ShiftOf(5000, 20000, 200000, 200000)), kOk);
    card.Run(120);
    ASSERT_EQ(card.Send(0, AXCMD_STOP_DEC), kOk);
    ASSERT_TRUE(card.RunUntil([&] { return card.State(0) == AX_STATE_READY; }, 5000));
    card.Run(300);
    // Pending while the master stands, and at rest.
    EXPECT_NE(card.fw().Axis(1).motion_flags & AXF_CORRECTION, 0u);
    EXPECT_EQ(card.Status(1).command_velocity, 0);
    const std::int32_t standing = card.Position(1);
    card.Run(50);
    EXPECT_EQ(card.Position(1), standing);
    ASSERT_EQ(card.Send(0, VelCmd(1, master)), kOk);
    ASSERT_TRUE(card.RunUntil([&] { return (card.fw().Axis(1).motion_flags & AXF_CORRECTION) == 0; }, 20000));
    card.Run(5);
    EXPECT_NEAR(card.Position(1) - card.Position(0), 5000, row.cam ? 1 : 0);
    // The master's ramps copied, the shift's own rates on top.
    const double rate = 500.0 + 200.0 + (row.cam ? kCamPulseStep : kPulseStep);
    EXPECT_LE(card.SteepestStep(1), rate) << card.StepAt(1, rate);
    EXPECT_EQ(card.PulsesBeyondVelocity(1), "");
  }
}

// ---- A catch-up moves towards its CAM ----

TEST(CamCatchUp, AFallingCamEngagedOnAMovingMasterNeverRunsTheWrongWay) {
  for (const std::int32_t top : {50000, 80000}) {
    SCOPED_TRACE(top);
    WatchedCard card;
    LoadCam(card.fw(), 0, 1000000, Line(1000000, -1.0), false);
    ASSERT_EQ(card.Send(0, VelCmd(1, {0, top, 500000, 500000})), kOk);
    card.Run(300);
    const std::size_t from = card.now();
    ASSERT_EQ(card.Send(1, CamOf(0, kSlave)), kOk);
    ASSERT_TRUE(card.RunUntil([&] { return card.fw().Axis(1).phase == PH_CAM_SYNC; }, 20000));
    card.Run(20);
    const auto& t = card.trace(1);
    for (std::size_t i = from + 1; i < t.size(); ++i) {
      ASSERT_LE(t[i].position, t[i - 1].position) << "cycle " << i << ": a pulse away from the cam";
    }
    const AxisRecord& s = card.fw().Axis(1);
    EXPECT_EQ(s.position + s.position_base, s.cam_output);
    EXPECT_EQ(card.LastError(1), kOk);
    const double rate = 1000.0 + kCamPulseStep;
    EXPECT_LE(card.SteepestStep(1, from), rate) << card.StepAt(1, rate, from);
    EXPECT_EQ(card.PulsesBeyondVelocity(1, from), "");
  }
}

TEST(CamCatchUp, AFallingCamStoppedInSyncRunsOutTheWayItMoves) {
  WatchedCard card;
  LoadCam(card.fw(), 0, 1000000, Line(1000000, -1.0), false);
  ASSERT_EQ(card.Send(1, CamOf(0, kSlave)), kOk);
  ASSERT_EQ(card.Send(0, VelCmd(1, {0, 50000, 500000, 500000})), kOk);
  card.Run(300);
  const std::size_t from = card.now();
  ASSERT_EQ(card.Send(1, AXCMD_STOP_DEC), kOk);
  ASSERT_TRUE(card.RunUntil([&] { return card.State(1) == AX_STATE_READY; }, 5000));
  const auto& t = card.trace(1);
  for (std::size_t i = from + 1; i < t.size(); ++i) ASSERT_LE(t[i].position, t[i - 1].position) << i;
  EXPECT_LE(card.SteepestStep(1, from), 1000.0 + 2.0) << card.StepAt(1, 1002.0, from);
}


// ---- A single table holds at its end ----

TEST(CamEnd, ASingleTableHoldsItsEndOrRunsOutWithinItsDecelerationNamingTheEnd) {
  struct Row {
    std::int32_t master_velocity;
    bool at_speed;
  };
  // 150,950 pulses/s reach the end at speed; 900 pulses/s end on it within
  // one cycle's deceleration.
  for (const Row& r : {Row{150950, true}, Row{900, false}}) {
    SCOPED_TRACE(r.master_velocity);
    WatchedCard card;
    LoadCam(card.fw(), 0, 28519, Line(28519, -1.0), false);
    ASSERT_EQ(card.Send(1, CamOf(0, kSlave)), kOk);
    ASSERT_EQ(card.Send(0, VelCmd(1, {0, r.master_velocity, 1227562, 1227562})), kOk);
    ASSERT_TRUE(card.RunUntil([&] { return card.Position(0) > 28519 * 3 / 2; }, 100000));
    ASSERT_EQ(card.Send(0, AXCMD_STOP_DEC), kOk);
    ASSERT_TRUE(card.RunUntil([&] { return card.State(0) == AX_STATE_READY; }, 5000));
    card.Run(300);
    const auto& t = card.trace(1);
    for (std::size_t i = 1; i < t.size(); ++i) ASSERT_LE(t[i].position, t[i - 1].position) << i;
    EXPECT_LE(card.SteepestStep(1), 1000.0 + kCamPulseStep) << card.StepAt(1, 1000.0 + kCamPulseStep);
    EXPECT_EQ(card.ErrorStopMotion(1), "");
    EXPECT_EQ(card.PulsesBeyondVelocity(1), "");
    if (r.at_speed) {
      EXPECT_EQ(card.State(1), AX_STATE_ERROR_STOP);
      EXPECT_EQ(card.LastError(1), MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE);
      // Past the end by no more than the run-out from the CAM's velocity.
      const double v = r.master_velocity;
      EXPECT_GE(card.Position(1), -28519 - v * v / (2.0 * kSlave.dec) - v / 1000.0 - 2.0);
      EXPECT_LT(card.Position(1), -28519);
    } else {
      EXPECT_EQ(card.State(1), AX_STATE_SYNC);
      EXPECT_EQ(card.LastError(1), kOk);
      EXPECT_NEAR(card.Position(1), -28519, 1);
    }
  }
}

// ---- A periodic table must end where it starts ----

std::uint32_t ConfigCam(WatchedCard& card, std::uint8_t table, bool periodic) {
  SharedBlock& sh = card.shared();
  SystemCommandBlock b{};
  b.id = FWP_CAM_CONFIG;
  b.index = table;
  b.set_flag = 1;
  CamConfigData config{};
  config.periodic = periodic ? 1 : 0;
  b.word_count = sizeof config / 4;
  std::memcpy(b.data, &config, sizeof config);
  SharedStore(&sh.system_command, &b, sizeof b);
  HostPost(sh.system_handshake, kSystemPosted);
  card.fw().ProcessSystemCommand();
  return SharedField(sh.system_command.result);
}

TEST(CamPeriodic, APeriodicTableWhoseEndsDifferIsRefusedWhenMadePeriodicAndWhenEngaged) {
  WatchedCard card;
  LoadCam(card.fw(), 0, 10000, Line(10000, 1.0), false);
  EXPECT_EQ(ConfigCam(card, 0, true), MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE);
  EXPECT_EQ(card.fw().Params().cam.table(0).info.periodic, 0);
  EXPECT_EQ(ConfigCam(card, 0, false), kOk);
  // Made periodic before its points came: the engage refuses it.
  CamStore& cams = card.fw().Params().cam;
  CamConfigData config{};
  config.periodic = 1;
  ASSERT_EQ(cams.SetConfig(0, config), kOk);
  EXPECT_EQ(card.Send(1, CamOf(0, kSlave)), MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE);
  EXPECT_EQ(card.State(1), AX_STATE_READY);
  EXPECT_EQ(cams.table(0).info.in_use, 0);
  // A table that ends where it starts repeats.
  const double k = 4.0 / 4000.0;
  LoadCam(card.fw(), 1, 4000, {CamSegment(0, 3, 0, 4000, k, -1000, 0, 1000, 0)}, false);
  EXPECT_EQ(ConfigCam(card, 1, true), kOk);
  EXPECT_EQ(card.Send(1, CamOf(0, kSlave, 1)), kOk);
  EXPECT_EQ(card.State(1), AX_STATE_SYNC);
}

// ---- A gantry is engaged on a standing master ----

TEST(GantryEngage, AGantryOnAMovingMasterIsRefusedAndOnAStandingOneFollowsExactly) {
  WatchedCard card;
  ASSERT_EQ(card.Send(0, VelCmd(1, {0, 45000, 1000000, 1000000})), kOk);
  card.Run(300);
  EXPECT_EQ(card.Send(1, Coupling(AXCMD_GANTRY_IN, 0, kSlave)), MVX_ERR_AX_INVALID_STATE);
  card.Run(50);
  EXPECT_EQ(card.State(1), AX_STATE_READY);
  EXPECT_EQ(card.Position(1), 0);
  EXPECT_EQ(card.fw().Axis(0).follower, nullptr);
  ASSERT_EQ(card.Send(0, AXCMD_STOP_DEC), kOk);
  ASSERT_TRUE(card.RunUntil([&] { return card.State(0) == AX_STATE_READY; }, 5000));
  card.Run(3);
  const std::int32_t offset = card.Position(0);
  ASSERT_EQ(card.Send(1, Coupling(AXCMD_GANTRY_IN, 0, kSlave)), kOk);
  ASSERT_EQ(card.Send(0, MoveCmd(20000, 1, {0, 45000, 1000000, 1000000})), kOk);
  ASSERT_TRUE(card.RunUntil([&] { return card.State(0) == AX_STATE_READY; }, 5000));
  EXPECT_EQ(card.Position(1), card.Position(0) - offset);
  EXPECT_EQ(card.LastError(1), kOk);
}

}  // namespace
}  // namespace followlimits
