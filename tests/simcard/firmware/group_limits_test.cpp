// Groups keep their word and their limits, tick by tick: a new group starts
// from its own settings whatever a closed group left on the card, its
// S-curve percentage shapes its channels, and a pause or a resume acts from
// the velocity the group has, whatever ramp it is in.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "group_card.h"
#include "group_watch.h"
#include "path_card.h"
#include "simcard/protocol/fw_params.h"

namespace grouptest {
namespace {

constexpr std::uint32_t kOk = MVX_SUCCESS;

// An arc of the plane members u and v about the centre (cu, cv), relative
// to the start, swept by `sweep` radians clockwise, as the host sends it.
GroupCommandRecord Arc(double cu, double cv, double sweep, int u, int v, int axis_count) {
  GroupCommandRecord c = GroupCmd(GPCMD_MOVE_ARC);
  const double r = std::hypot(cu, cv);
  c.axis_count = static_cast<std::uint8_t>(axis_count);
  c.arc_direction = 1;
  c.angle_per_unit = 1.0 / r;
  c.path_length = static_cast<std::uint32_t>(r * sweep + 0.5);
  c.centre[u] = static_cast<std::int32_t>(cu);
  c.centre[v] = static_cast<std::int32_t>(cv);
  const double a = -sweep;
  const double x = std::cos(a) * -cu - std::sin(a) * -cv + cu;
  const double y = std::sin(a) * -cu + std::cos(a) * -cv + cv;
  c.end[u] = static_cast<std::int32_t>(std::lround(x));
  c.end[v] = static_cast<std::int32_t>(std::lround(y));
  c.ratio[u] = 1.0f;
  c.ratio[v] = 1.0f;
  return c;
}

AxisCommandRecord VelocityTo(std::int32_t v) {
  AxisCommandRecord r = GroupSpeed();
  r.speed.driving_velocity = v;
  r.speed.profile_type = 0;
  return r;
}

// The axes 0 to n - 1 of a line of n members.
std::vector<int> MembersOf(const std::vector<std::int32_t>& line) {
  std::vector<int> axes;
  for (std::size_t m = 0; m < line.size(); ++m) axes.push_back(static_cast<int>(m));
  return axes;
}

// The steepest rate a move's ramps may reach: an S-curve ramp of mean rate
// a peaks at a / (1 - p).
double PeakRate(const Profile& p, bool s_curve, float pct) {
  const double rate = std::max(p.acc, p.dec);
  return s_curve ? rate / (1.0 - pct / 100.0) : rate;
}

// Forms the group of a line's members on a fresh card, with the S-curve
// percentage `pct`, and starts the line; `w` watches it from its start.
void StartLine(GroupCard& c, GroupWatch& w, float pct, const std::vector<std::int32_t>& line,
               const AxisCommandRecord& speed) {
  c.Form(0, MembersOf(line));
  ASSERT_EQ(c.SetParam(FWP_GP_JERK_PERCENT, 0, static_cast<std::uint32_t>(pct)), kOk);
  ASSERT_EQ(w.Group(LineCmd(line), speed), kOk);
}

// ---- A trapezoid changed on its way ends within its deceleration ----

struct LoweredCase {
  const char* name;
  Profile p;
  std::vector<std::int32_t> line;
  std::vector<std::pair<int, std::int32_t>> changes;  // (cycle, new velocity)
};

class GroupLowered : public ::testing::TestWithParam<LoweredCase> {};

TEST_P(GroupLowered, EndsWithinItsDecelerationOnItsTarget) {
  const LoweredCase& k = GetParam();
  GroupCard c(kAA);
  const std::vector<int> axes = MembersOf(k.line);
  c.Form(0, axes);
  GroupWatch w(c, 0, axes);
  ASSERT_EQ(w.Group(LineCmd(k.line), MoveCmd(0, 1, k.p)), kOk);
  for (const auto& [at, v] : k.changes) {
    w.Tick(at - w.cycles());
    ASSERT_EQ(w.Group(GroupCmd(GPCMD_CHANGE_VEL), VelocityTo(v)), kOk) << at;
  }
  ASSERT_TRUE(w.RunToRest(20000));
  for (std::size_t m = 0; m < k.line.size(); ++m) EXPECT_EQ(c.Position(static_cast<int>(m)), k.line[m]);
  const double rate = std::max(k.p.acc, k.p.dec);
  EXPECT_LE(w.steepest(), rate * 1.02 / 1000.0 + 2.0)
      << "cycle " << w.steepest_at() << " from " << w.steepest_from();
}

// A deceleration of a few cycles, after a change that lowered the
// velocity: a cruise fitted to whole cycles cut its ramp short.
INSTANTIATE_TEST_SUITE_P(
    Changes, GroupLowered,
    ::testing::Values(LoweredCase{"OneLowering", {0, 256792, 9596175, 20299022}, {128089, 9497, 30550},
                                  {{42, 135289}}},
                      LoweredCase{"TwoLowerings", {0, 272176, 5189593, 23885264}, {99043, -56422},
                                  {{198, 125233}, {695, 89045}}}),
    [](const ::testing::TestParamInfo<LoweredCase>& i) { return std::string(i.param.name); });

// ---- A velocity change during a decelerating stop ----

// A change posted while a stop is under way is refused, a pause has nothing
// to pause, and the stop runs on as it would have: the same cycles, onto the
// same positions. An S-curve line at 44 % stopped while it accelerated and
// changed to 33,601 two cycles later rose out of the stop's lead-in and
// stepped 8,020 pulses/s in one cycle (its rate 1,239 a cycle); paused there
// instead, it was paused, and a resume took it on to its target.
struct StopChangeCase {
  const char* name;
  bool s_curve;
  float pct;
  Profile p;
  std::vector<std::int32_t> line;
  int stop_at;                    // cycle of the stop
  std::int32_t to;                // the change's velocity (0: a pause instead)
  std::vector<int> change_after;  // cycles from the stop to the change
};

class GroupStopThenChange : public ::testing::TestWithParam<StopChangeCase> {};

struct StopRun {
  int cycles = 0;
  std::vector<std::int32_t> end;
  double steepest = 0.0;
  int steepest_at = 0;
};

// The line stopped at k.stop_at, changed `after` cycles later (0: never).
StopRun RunStopThenChange(const StopChangeCase& k, int after) {
  StopRun run;
  std::vector<int> axes;
  for (std::size_t m = 0; m < k.line.size(); ++m) axes.push_back(static_cast<int>(m));
  GroupCard c(kAA);
  c.Form(0, axes);
  EXPECT_EQ(c.SetParam(FWP_GP_JERK_PERCENT, 0, static_cast<std::uint32_t>(k.pct)), kOk);
  GroupWatch w(c, 0, axes);
  const AxisCommandRecord speed = k.s_curve ? SCurveMoveCmd(0, 1, k.p, k.pct) : MoveCmd(0, 1, k.p);
  EXPECT_EQ(w.Group(LineCmd(k.line), speed), kOk);
  w.Tick(k.stop_at - w.cycles());
  EXPECT_FALSE(w.AtRest());
  EXPECT_EQ(w.Group(GPCMD_STOP_DEC), kOk);
  if (after > 0) {
    w.Tick(after - 1);
    EXPECT_FALSE(w.AtRest());
    if (k.to > 0) {
      EXPECT_EQ(w.Group(GroupCmd(GPCMD_CHANGE_VEL), VelocityTo(k.to)), MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL);
    } else {
      // Nothing to pause: the stop already brings the group to rest, and
      // leaves nothing to resume.
      EXPECT_EQ(w.Group(GPCMD_PAUSE), kOk);
      EXPECT_EQ(c.Record(0).flags & GPF_PAUSED, 0u);
      EXPECT_EQ(w.Group(GPCMD_RESUME), MVX_ERR_GP_INVALID_STATE);
    }
  }
  EXPECT_TRUE(w.RunToRest());
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  run.cycles = w.cycles();
  for (int a : axes) run.end.push_back(c.Position(a));
  run.steepest = w.steepest();
  run.steepest_at = w.steepest_at();
  return run;
}

TEST_P(GroupStopThenChange, IsRefusedAndTheStopRunsOn) {
  const StopChangeCase& k = GetParam();
  const StopRun plain = RunStopThenChange(k, 0);
  const double rate = std::max(k.p.acc, k.p.dec);
  const double peak = k.s_curve ? rate / (1.0 - k.pct / 100.0) : rate;
  const double jerk = k.s_curve ? rate / (1.0 - k.pct / 100.0) * 1e-3 : 0.0;
  for (const int after : k.change_after) {
    SCOPED_TRACE("change " + std::to_string(after) + " cycles after the stop");
    const StopRun run = RunStopThenChange(k, after);
    EXPECT_EQ(run.cycles, plain.cycles);
    EXPECT_EQ(run.end, plain.end);
    EXPECT_LE(run.steepest, peak * 1.05 / 1000.0 + jerk + 2.0) << "cycle " << run.steepest_at;
    if (::testing::Test::HasFailure()) return;
  }
}

// Stops while accelerating and while cruising, changes up and down, from
// the stop's first cycles (an S-curve's lead-in) into its ramp.
INSTANTIATE_TEST_SUITE_P(
    Stops, GroupStopThenChange,
    ::testing::Values(StopChangeCase{"SCurveAccelerating", true, 44.0f, {0, 21987, 572263, 360044}, {-5505, 3572},
                                     10, 33601, {1, 2, 3, 5, 10}},
                      StopChangeCase{"SCurveAcceleratingLowered", true, 50.0f, {0, 100000, 500000, 500000},
                                     {100000, 30000}, 60, 40000, {1, 2, 4, 8, 30}},
                      StopChangeCase{"SCurveCruising", true, 30.0f, {0, 100000, 500000, 500000}, {100000, 0}, 400,
                                     150000, {1, 2, 5, 20}},
                      StopChangeCase{"TrapezoidAccelerating", false, 0.0f, {0, 100000, 500000, 500000},
                                     {100000, 20000}, 100, 150000, {1, 2, 10}},
                      StopChangeCase{"TrapezoidCruising", false, 0.0f, {5000, 100000, 500000, 800000},
                                     {-60000, 90000, 10000}, 400, 50000, {1, 2, 10, 50}},
                      StopChangeCase{"SCurvePausedAccelerating", true, 44.0f, {0, 21987, 572263, 360044},
                                     {-5505, 3572}, 10, 0, {1, 2, 3, 5, 10}},
                      StopChangeCase{"TrapezoidPausedAccelerating", false, 0.0f, {0, 100000, 500000, 500000},
                                     {100000, 20000}, 100, 0, {1, 2, 10}}),
    [](const ::testing::TestParamInfo<StopChangeCase>& i) { return std::string(i.param.name); });

// ---- A new group starts afresh ----

TEST(GroupFreshStart, ANewGroupDoesNotTakeTheClosedGroupsSettings) {
  GroupCard c(kAA);
  c.Form(0, {0, 1, 2});
  ASSERT_EQ(c.SetParam(FWP_GP_REF_PLANE, 0, 1), kOk);
  ASSERT_EQ(c.SetParam(FWP_GP_2567, 0, 40), kOk);
  ASSERT_EQ(c.SetParam(FWP_GP_SF_ENABLE, 0, 1), kOk);
  ASSERT_EQ(c.SetParam(FWP_GP_JERK_PERCENT, 0, 10), kOk);
  for (int a : {0, 1, 2}) ASSERT_EQ(c.Remove(0, a), kOk);

  // A new group of axes 0 and 1 in the same record: its arcs run in the
  // plane of members 0 and 1, and both move.
  ASSERT_EQ(c.Add(0, 0), kOk);
  ASSERT_EQ(c.Add(0, 1), kOk);
  const GroupParamBlock& p = c.fw().Params().group[0];
  EXPECT_EQ(p.ref_plane, 0u);
  EXPECT_EQ(p.blend_time, 0u);
  EXPECT_EQ(p.sf_enable, 0);
  EXPECT_EQ(p.jerk_percent, c.fw().Params().axis[0].jerk_percent);  // its first member's, as the host's copy
  const GroupCommandRecord arc = Arc(1000, 0, 3.141592653589793, 0, 1, 2);
  ASSERT_EQ(c.Group(0, arc), kOk);
  ASSERT_TRUE(c.RunGroupToRest(0));
  EXPECT_EQ(c.Position(0), arc.end[0]);
  EXPECT_EQ(c.Position(1), arc.end[1]);
  EXPECT_EQ(c.Position(0), 2000);
}

// The moves of a group after an S-curve group with a velocity change and a
// stop run exactly as the same moves of a group on a fresh card.
std::vector<std::int32_t> ArcWithChange(GroupCard& c, int g) {
  Profile p{0, 120910, 885621, 1104647};
  AxisCommandRecord speed = GroupSpeed(false, p);
  EXPECT_EQ(c.Group(g, Arc(60000, 25000, 42.7 * 3.141592653589793 / 180.0, 0, 1, 2), speed), kOk);
  std::vector<std::int32_t> trace;
  for (int i = 0; i < 192; ++i) {
    c.Tick();
    trace.push_back(c.Position(1));
    trace.push_back(c.Position(3));
  }
  EXPECT_EQ(c.Group(g, GroupCmd(GPCMD_CHANGE_VEL), VelocityTo(201994)), kOk);
  for (int i = 0; i < 4000 && c.GroupState(g) != GP_PUB_READY; ++i) {
    c.Tick();
    trace.push_back(c.Position(1));
    trace.push_back(c.Position(3));
  }
  EXPECT_EQ(c.GroupState(g), GP_PUB_READY);
  return trace;
}

TEST(GroupFreshStart, AGroupAfterAnSCurveGroupMovesAsOnAFreshCard) {
  GroupCard fresh(kAA);
  fresh.Form(0, {1, 3});
  const std::vector<std::int32_t> expected = ArcWithChange(fresh, 0);

  GroupCard c(kAA);
  c.Form(0, {0, 1, 3});
  ASSERT_EQ(c.SetParam(FWP_GP_JERK_PERCENT, 0, 10), kOk);
  Profile p{0, 60000, 300000, 300000};
  ASSERT_EQ(c.Group(0, LineCmd({90000, -40000, 20000}), SCurveMoveCmd(0, 1, p, 10.0f)), kOk);
  c.Tick(150);
  ASSERT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), VelocityTo(30000)), kOk);
  c.Tick(60);
  ASSERT_EQ(c.Group(0, GPCMD_STOP_DEC), kOk);
  ASSERT_TRUE(c.RunGroupToRest(0));
  for (int a : {0, 1, 3}) ASSERT_EQ(c.Remove(0, a), kOk);
  // The axes start where the first group left them.
  const std::int32_t at1 = c.Position(1);
  const std::int32_t at3 = c.Position(3);
  ASSERT_EQ(c.Add(0, 1), kOk);
  ASSERT_EQ(c.Add(0, 3), kOk);
  std::vector<std::int32_t> got = ArcWithChange(c, 0);
  for (std::size_t i = 0; i < got.size(); i += 2) {
    got[i] -= at1;
    got[i + 1] -= at3;
  }
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i], expected[i]) << "cycle " << i / 2 << " member " << (i % 2 == 0 ? 1 : 3);
  }
}

// ---- The group's S-curve percentage ----

TEST(GroupSCurve, TheGroupsPercentageShapesItsChannels) {
  for (const float pct : {10.0f, 30.0f, 50.0f}) {
    GroupCard c(kAA);
    c.Form(0, {0, 1});
    // The master axis keeps its own percentage of 50.
    ASSERT_EQ(c.SetParam(FWP_GP_JERK_PERCENT, 0, static_cast<std::uint32_t>(pct)), kOk);
    Profile p{0, 100000, 500000, 500000};
    ASSERT_EQ(c.Group(0, LineCmd({60000, 30000}), SCurveMoveCmd(0, 1, p, pct)), kOk);
    EXPECT_EQ(c.Record(0).channel[0].jerk_percent, pct);
    GroupWatch w(c, 0, {0, 1});
    ASSERT_TRUE(w.RunToRest());
    // An S-curve ramp of mean rate a peaks at a / (1 - p).
    const double peak = 500000.0 / (1.0 - pct / 100.0);
    EXPECT_LE(w.steepest(), peak * 1.05 / 1000.0 + 2.0) << pct;
    EXPECT_GT(w.steepest(), peak * 0.8 / 1000.0) << pct;
    EXPECT_EQ(c.Position(0), 60000);
    EXPECT_EQ(c.Position(1), 30000);
  }
}

// A group S-curve stop runs by the rule of an axis's: from the velocity and
// acceleration the path has, at its deceleration, and onto the target when
// that is nearer. Late in a move (VelHigh 300,000, Acc 6,000,000, Dec
// 1,200,000, 50 %, a line to (60000, 30000)) a stop at 190 to 210 ms passed
// the target by 13 to 180 pulses and dropped from about 198,833 pulses/s to
// 0 in one cycle.
TEST(GroupSCurve, AStopLateInAMoveEndsOnTheTargetWithoutADrop) {
  for (int at : {150, 190, 200, 210}) {
    SCOPED_TRACE("stop at cycle " + std::to_string(at));
    GroupCard c(kAA);
    c.Form(0, {0, 1});
    ASSERT_EQ(c.SetParam(FWP_GP_JERK_PERCENT, 0, 50), kOk);
    const Profile p{0, 300000, 6000000, 1200000};
    GroupWatch w(c, 0, {0, 1});
    ASSERT_EQ(w.Group(LineCmd({60000, 30000}), SCurveMoveCmd(0, 1, p, 50.0f)), kOk);
    w.Tick(at - w.cycles());
    ASSERT_FALSE(w.AtRest());
    const double v = w.Velocity();
    ASSERT_EQ(w.Group(GPCMD_STOP_DEC), kOk);
    ASSERT_TRUE(w.RunToRest());
    EXPECT_LE(c.Position(0), 60000);
    EXPECT_LE(c.Position(1), 30000);
    EXPECT_EQ(w.backward_steps(), 0);
    // (The last cycle of a ramp down takes off a few cycles' worth of its
    // deceleration, not the velocity.)
    EXPECT_LT(w.end_drop(), v * 0.1) << "from " << v;
  }
}

// A group S-curve stop after a change of the path velocity brakes at the
// group's deceleration from the velocity it has: three members at 30 %,
// lowered to 73,663 pulses/s, stopped in 0.156 s and 6,002 pulses where
// 0.076 s and 2,788 would do (the jerk of the move's ramps over the smaller
// span is a softer rate).
TEST(GroupSCurve, AStopAfterAVelocityChangeBrakesAtTheGroupsDeceleration) {
  for (int after : {20, 150}) {
    SCOPED_TRACE("stop " + std::to_string(after) + " cycles after the change");
    GroupCard c(kAA);
    c.Form(0, {0, 1, 2});
    ASSERT_EQ(c.SetParam(FWP_GP_JERK_PERCENT, 0, 30), kOk);
    const Profile p{0, 200000, 970000, 970000};
    GroupWatch w(c, 0, {0, 1, 2});
    ASSERT_EQ(w.Group(LineCmd({400000, 300000, 200000}), SCurveMoveCmd(0, 1, p, 30.0f)), kOk);
    w.Tick(400 - w.cycles());
    ASSERT_EQ(w.Group(GroupCmd(GPCMD_CHANGE_VEL), VelocityTo(73663)), kOk);
    w.Tick(after);
    const double v = w.Velocity();
    const std::int32_t from = c.Position(0);
    const int at = w.cycles();
    ASSERT_EQ(w.Group(GPCMD_STOP_DEC), kOk);
    ASSERT_TRUE(w.RunToRest());
    // Member 0 runs 400 / sqrt(29) of the path. The stop's own time and
    // distance at the rate (an S-curve's mean rate is its rate), to 10 % for
    // its whole cycles and the cycles that take and end it.
    const double share = 400000.0 / std::sqrt(400000.0 * 400000.0 + 300000.0 * 300000.0 + 200000.0 * 200000.0);
    EXPECT_LE(c.Position(0) - from, (v * v / (2.0 * 970000.0) * 1.1 + v * 0.003) * share) << "from " << v;
    EXPECT_LE(w.cycles() - at, v / 970000.0 * 1000.0 * 1.1 + 5.0) << "from " << v;
  }
}

// A group S-curve raised above its driving velocity keeps its jerk as an
// axis's does: the ramp over the wider span peaks at the move's rate, and
// the stop from the new velocity at its deceleration's.
TEST(GroupSCurve, ARaiseAboveTheDrivingVelocityPeaksAtTheGroupsRate) {
  for (const float pct : {10.0f, 30.0f, 50.0f}) {
    for (const std::int32_t to : {180000, 300000}) {
      SCOPED_TRACE("S " + std::to_string(pct) + " %, raised to " + std::to_string(to));
      GroupCard c(kAA);
      c.Form(0, {0, 1});
      ASSERT_EQ(c.SetParam(FWP_GP_JERK_PERCENT, 0, static_cast<std::uint32_t>(pct)), kOk);
      const Profile p{0, 100000, 500000, 800000};
      GroupWatch w(c, 0, {0, 1});
      ASSERT_EQ(w.Group(LineCmd({300000, 100000}), SCurveMoveCmd(0, 1, p, pct)), kOk);
      ASSERT_TRUE(w.TickUntil([&] { return w.Velocity() >= 99999.0; }));
      w.Tick(20);
      w.ResetSteps();
      ASSERT_EQ(w.Group(GroupCmd(GPCMD_CHANGE_VEL), VelocityTo(to)), kOk);
      ASSERT_TRUE(w.TickUntil([&] { return w.Velocity() >= to - 1.0; }, 5000)) << w.Velocity();
      const double peak = p.acc / (1.0 - pct / 100.0);
      EXPECT_LE(w.steepest(), peak * 1.05 / 1000.0 + 2.0)
          << "cycle " << w.steepest_at() << " from " << w.steepest_from();
      w.ResetSteps();
      ASSERT_TRUE(w.RunToRest());
      EXPECT_LE(w.steepest(), p.dec / (1.0 - pct / 100.0) * 1.05 / 1000.0 + 2.0)
          << "the stop, cycle " << w.steepest_at() << " from " << w.steepest_from();
      EXPECT_EQ(c.Position(0), 300000);
      EXPECT_EQ(c.Position(1), 100000);
    }
  }
}

// ---- Pause and resume act from the velocity the group has ----

struct PauseCase {
  const char* name;
  bool s_curve;
  int change_at;   // cycle of a velocity change to 50,000 (0: none)
  int pause_at;    // cycle of the pause
  int resume_after;  // cycles from the pause to the resume
};

class GroupPauseDuringRamps : public ::testing::TestWithParam<PauseCase> {};

TEST_P(GroupPauseDuringRamps, PausesFromItsVelocityAndResumesToTheTarget) {
  const PauseCase& k = GetParam();
  GroupCard c(kAA);
  c.Form(0, {0, 1});
  const Profile p{0, 100000, 500000, 500000};
  const AxisCommandRecord speed = k.s_curve ? SCurveMoveCmd(0, 1, p, 50.0f) : MoveCmd(0, 1, p);
  ASSERT_EQ(c.Group(0, LineCmd({100000, 0}), speed), kOk);
  GroupWatch w(c, 0, {0, 1});
  if (k.change_at > 0) {
    w.Tick(k.change_at - 1);
    ASSERT_EQ(w.Group(GroupCmd(GPCMD_CHANGE_VEL), VelocityTo(50000)), kOk);
  }
  w.Tick(k.pause_at - (k.change_at > 0 ? k.change_at : 1));
  const double v = w.Velocity();
  ASSERT_GT(v, 0.0);
  const std::int32_t from = c.Position(0);
  ASSERT_EQ(w.Group(GPCMD_PAUSE), kOk);
  EXPECT_NE(c.Record(0).flags & GPF_PAUSED, 0u);
  // The pause stops the group within the distance its deceleration allows
  // from the velocity it had (an S-curve's in its whole cycles).
  const double room = v * v / (2.0 * 500000.0) * (k.s_curve ? 1.6 : 1.05) + v / 500.0 + 5.0;
  if (k.resume_after > 0) {
    w.Tick(k.resume_after - 1);
    ASSERT_GT(w.Velocity(), 0.0) << "the resume comes while the pause still decelerates";
  } else {
    ASSERT_TRUE(w.TickUntil([&] { return c.GroupState(0) == GP_PUB_PAUSED; }, 2000));
    EXPECT_LE(c.Position(0) - from, room);
    const std::int32_t held = c.Position(0);
    w.Tick(100);
    EXPECT_EQ(c.Position(0), held);
  }
  ASSERT_EQ(w.Group(GPCMD_RESUME), kOk);
  EXPECT_EQ(c.Record(0).flags & GPF_PAUSED, 0u);
  w.Tick(3);
  EXPECT_EQ(c.GroupError(0), kOk);
  ASSERT_TRUE(w.RunToRest());
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  EXPECT_EQ(c.Position(0), 100000);
  EXPECT_EQ(c.Position(1), 0);
  const double rate = k.s_curve ? 500000.0 / 0.5 : 500000.0;
  EXPECT_LE(w.steepest(), rate * 1.05 / 1000.0 + 2.0)
      << "cycle " << w.steepest_at() << " from " << w.steepest_from();
  // The end drops to rest from what the last cycle of the ramp left.
  EXPECT_LE(w.end_drop(), 2.0 * rate / 1000.0 + std::sqrt(2.0 * rate) + 2.0);
  EXPECT_LE(w.stop_drop(), 2.0 * rate / 1000.0 + std::sqrt(2.0 * rate) + 2000.0);
}

INSTANTIATE_TEST_SUITE_P(
    Ramps, GroupPauseDuringRamps,
    ::testing::Values(PauseCase{"PauseInAChangesDeceleration", false, 400, 430, 0},
                      PauseCase{"PauseInAChangesDecelerationS", true, 400, 430, 0},
                      PauseCase{"ResumeInThePausesDeceleration", false, 0, 400, 100},
                      PauseCase{"ResumeInThePausesDecelerationS", true, 0, 400, 100},
                      PauseCase{"ResumeEarlyInThePausesDeceleration", false, 0, 400, 10},
                      PauseCase{"PauseAndResumeInAChangesDeceleration", false, 400, 420, 40},
                      PauseCase{"PauseAndResumeInAChangesDecelerationS", true, 400, 420, 40}),
    [](const ::testing::TestParamInfo<PauseCase>& i) { return std::string(i.param.name); });

// ---- A resume from below the start velocity ----

// A pause late in a lowered line brings the group to rest (or below its
// start velocity) a few pulses short of the end; the resume rises from
// there. It ends on the target without stepping up to the start velocity
// on the way: 5 %, start 6,671, lowered to 10,833 and paused at cycle 329,
// resumed 172 cycles later with 43 pulses to go, went up from 4,052 to
// 6,671 pulses/s in one cycle (2.2 x the S-curve's peak rate). A trapezoid
// at start 16,087 paused to rest 174 pulses short of its end rose to 15,110
// and stepped up to 16,666 in a cycle to fit its last pulses (1.6 x its
// acceleration). An S-curve at 15 %, start 9,297, paused to rest 126
// pulses short of its end rose to 14,815 with too little room to stop and
// fell to its start velocity in one cycle (1.7 x its peak rate). A
// trapezoid at start 7,561 paused to rest 42 pulses short of its end (too
// few to pass its start velocity) rose to 6,440 and fitted its last 5
// pulses into a cycle at 5,000 (1.5 x its deceleration).
struct BelowStartCase {
  const char* name;
  bool s_curve;
  float pct;
  Profile p;
  std::vector<std::int32_t> line;
  std::pair<int, std::int32_t> change;  // (cycle, new velocity; cycle 0: none)
  int first_pause;                      // the pauses: every cycle from here
  int last_pause;
  std::vector<int> resume_after;        // cycles from the pause to the resume
};

class GroupResumeBelowStart : public ::testing::TestWithParam<BelowStartCase> {};

TEST_P(GroupResumeBelowStart, RisesWithinItsRateAndEndsOnTheTarget) {
  const BelowStartCase& k = GetParam();
  const double peak = PeakRate(k.p, k.s_curve, k.pct);
  const std::vector<int> axes = MembersOf(k.line);
  for (int at = k.first_pause; at <= k.last_pause; ++at) {
    for (const int after : k.resume_after) {
      SCOPED_TRACE("pause at " + std::to_string(at) + ", resume " + std::to_string(after) + " cycles later");
      GroupCard c(kAA);
      GroupWatch w(c, 0, axes);
      StartLine(c, w, k.pct, k.line, k.s_curve ? SCurveMoveCmd(0, 1, k.p, k.pct) : MoveCmd(0, 1, k.p));
      if (HasFatalFailure()) return;
      if (k.change.first > 0) {
        w.Tick(k.change.first - w.cycles());
        ASSERT_EQ(w.Group(GroupCmd(GPCMD_CHANGE_VEL), VelocityTo(k.change.second)), kOk);
      }
      w.Tick(at - w.cycles());
      ASSERT_FALSE(w.AtRest());
      ASSERT_EQ(w.Group(GPCMD_PAUSE), kOk);
      w.Tick(after - 1);
      // A pause the end overtook has ended with the move.
      const bool held = (c.Record(0).flags & GPF_PAUSED) != 0;
      ASSERT_EQ(w.Group(GPCMD_RESUME), held ? kOk : MVX_ERR_GP_INVALID_STATE);
      ASSERT_TRUE(w.RunToRest());
      EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
      for (std::size_t m = 0; m < k.line.size(); ++m) EXPECT_EQ(c.Position(static_cast<int>(m)), k.line[m]);
      // (At these velocities, a few pulses a cycle, an S-curve's last
      // cycles' fit onto the target in whole pulses moves up to a pulse more
      // or less than the ramp would: 1,000 pulses/s.)
      EXPECT_LE(w.steepest(), peak * 1.05 / 1000.0 + (k.s_curve ? 1000.0 : 0.0) + 2.0)
          << "cycle " << w.steepest_at() << " from " << w.steepest_from();
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Pauses over the last cycles of the lowered cruise and into its final
// ramp, resumed while the pause still brakes (below the start velocity or
// above it) and once it has come to rest.
INSTANTIATE_TEST_SUITE_P(
    Resumes, GroupResumeBelowStart,
    ::testing::Values(BelowStartCase{"SCurve5", true, 5.0f, {6671, 35485, 836009, 1134871}, {-4920, 4124},
                                     {121, 10833}, 300, 336, {1, 3, 6, 9, 172}},
                      BelowStartCase{"SCurve30ThreeMembers", true, 30.0f, {8000, 60000, 900000, 1200000},
                                     {9000, -3000, 2500}, {60, 16000}, 380, 420, {2, 5, 8, 12, 150}},
                      BelowStartCase{"TrapezoidShortRest", false, 0.0f, {16087, 99791, 970055, 1230111},
                                     {22797, 21369}, {0, 0}, 290, 330, {1, 3, 6, 9, 166}},
                      BelowStartCase{"SCurve15ShortRest", true, 15.0f, {9297, 53295, 2206803, 2690130},
                                     {-9594, 2254, 3322}, {0, 0}, 180, 200, {1, 3, 6, 9, 300}},
                      BelowStartCase{"TrapezoidRestBelowStart", false, 0.0f, {7561, 42741, 608986, 980814},
                                     {-8260, -426, -583}, {0, 0}, 185, 205, {1, 3, 6, 9, 59, 60, 61}},
                      BelowStartCase{"TrapezoidLoweredRestBelowStart", false, 0.0f, {6671, 35485, 836009, 1134871},
                                     {-4920, 4124}, {121, 10833}, 300, 336, {1, 3, 6, 9, 172}}),
    [](const ::testing::TestParamInfo<BelowStartCase>& i) { return std::string(i.param.name); });

// ---- A stop during a resume's rise ----

// A pause brings a line to rest (or below its start velocity), the resume
// rises from there, and a decelerating stop comes at any cycle of that
// rise: the group comes to rest from the velocity it has, within its rate,
// never past the target. A trapezoid with a start velocity of 11,143,
// paused at cycle 96, resumed at 228 and stopped at 232 at 5,315 pulses/s,
// first stepped up to the start velocity (5,828 pulses/s in one cycle
// against 2,840 allowed).
struct StopInResumeCase {
  const char* name;
  bool s_curve;
  float pct;
  Profile p;
  std::vector<std::int32_t> line;
  int pause_at;
  std::vector<int> resume_after;  // cycles from the pause to the resume
};

class GroupStopInResume : public ::testing::TestWithParam<StopInResumeCase> {};

TEST_P(GroupStopInResume, ComesToRestFromTheVelocityItHasWithinItsRate) {
  const StopInResumeCase& k = GetParam();
  const double peak = PeakRate(k.p, k.s_curve, k.pct);
  // (An S-curve's jerk phase ends on a whole cycle: its peak may be passed
  // by one cycle of jerk.)
  const AxisCommandRecord speed = k.s_curve ? SCurveMoveCmd(0, 1, k.p, k.pct) : MoveCmd(0, 1, k.p);
  const double jerk = k.s_curve ? std::max(speed.speed.acceleration, speed.speed.deceleration) * 1e-6 : 0.0;
  const std::vector<int> axes = MembersOf(k.line);
  int judged = 0;
  for (const int after : k.resume_after) {
    // The stop at every cycle of the rise, until the resumed line cruises
    // (or, resumed near its end, has come there).
    for (int stop_after = 1;; ++stop_after) {
      SCOPED_TRACE("resume " + std::to_string(after) + " cycles after the pause, stop " +
                   std::to_string(stop_after) + " cycles after the resume");
      GroupCard c(kAA);
      GroupWatch w(c, 0, axes);
      StartLine(c, w, k.pct, k.line, speed);
      if (HasFatalFailure()) return;
      w.Tick(k.pause_at - w.cycles());
      ASSERT_EQ(w.Group(GPCMD_PAUSE), kOk);
      w.Tick(after - 1);
      ASSERT_NE(c.Record(0).flags & GPF_PAUSED, 0u);
      ASSERT_EQ(w.Group(GPCMD_RESUME), kOk);
      w.Tick(stop_after - 1);
      if (w.AtRest() || w.Velocity() >= k.p.vd - 1.0) break;
      ASSERT_EQ(w.Group(GPCMD_STOP_DEC), kOk);
      ASSERT_TRUE(w.RunToRest());
      ++judged;
      EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
      EXPECT_LE(w.steepest(), peak * 1.05 / 1000.0 + jerk + 2.0)
          << "cycle " << w.steepest_at() << " from " << w.steepest_from();
      for (std::size_t m = 0; m < k.line.size(); ++m) {
        EXPECT_LE(std::abs(c.Position(static_cast<int>(m))), std::abs(k.line[m]) + 1) << "member " << m;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(judged, 10);
}

// Resumed once the pause has come to rest, and while it still brakes below
// the start velocity (or above it); trapezoids and S-curves, with and
// without a start velocity.
INSTANTIATE_TEST_SUITE_P(
    Stops, GroupStopInResume,
    ::testing::Values(
        StopInResumeCase{"Trapezoid", false, 0.0f, {11143, 59452, 1328765, 2839794}, {-6098, 4148}, 96,
                         {132, 16, 20, 8}},
        StopInResumeCase{"TrapezoidFromRest", false, 0.0f, {0, 59452, 1328765, 2839794}, {-6098, 4148}, 96,
                         {132, 20, 8}},
        StopInResumeCase{"TrapezoidThreeMembers", false, 0.0f, {8000, 60000, 900000, 1200000},
                         {30000, -9000, 7500}, 400, {200, 40, 30}},
        StopInResumeCase{"SCurve50", true, 50.0f, {11143, 59452, 1328765, 2839794}, {-6098, 4148}, 96,
                         {132, 16, 30}},
        StopInResumeCase{"SCurve10FromRest", true, 10.0f, {0, 59452, 1328765, 2839794}, {-6098, 4148}, 96,
                         {132, 20}},
        StopInResumeCase{"SCurve30ThreeMembers", true, 30.0f, {8000, 60000, 900000, 1200000},
                         {30000, -9000, 7500}, 400, {200, 40, 30}}),
    [](const ::testing::TestParamInfo<StopInResumeCase>& i) { return std::string(i.param.name); });

// ---- An S-curve resume from rest rises at its jerk ----

// A group paused to rest in its cruise and resumed rises from no
// acceleration at its S-curve's jerk, as a move starts: the velocity's step
// grows by no more than a cycle of the jerk from one cycle to the next.
struct FromRestCase {
  const char* name;
  float pct;
  Profile p;
  std::vector<std::int32_t> line;
  int pause_at;
};

class GroupResumeFromRest : public ::testing::TestWithParam<FromRestCase> {};

TEST_P(GroupResumeFromRest, RisesFromNoAccelerationAtItsJerk) {
  const FromRestCase& k = GetParam();
  const std::vector<int> axes = MembersOf(k.line);
  GroupCard c(kAA);
  GroupWatch w(c, 0, axes);
  const AxisCommandRecord speed = SCurveMoveCmd(0, 1, k.p, k.pct);
  StartLine(c, w, k.pct, k.line, speed);
  if (HasFatalFailure()) return;
  w.Tick(k.pause_at - w.cycles());
  ASSERT_EQ(w.Group(GPCMD_PAUSE), kOk);
  ASSERT_TRUE(w.TickUntil([&] { return c.GroupState(0) == GP_PUB_PAUSED && w.Velocity() == 0.0; }, 5000));
  w.Tick(20);
  w.WatchRiseFromRest(40);
  ASSERT_EQ(w.Group(GPCMD_RESUME), kOk);
  ASSERT_TRUE(w.RunToRest());
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  for (std::size_t m = 0; m < k.line.size(); ++m) EXPECT_EQ(c.Position(static_cast<int>(m)), k.line[m]);
  const double jerk = speed.speed.acceleration * 1e-6;
  EXPECT_GT(w.rise_jolt(), 0.0) << "the rise was watched";
  EXPECT_LE(w.rise_jolt(), jerk * 1.05 + 3.0);
}

INSTANTIATE_TEST_SUITE_P(
    Resumes, GroupResumeFromRest,
    ::testing::Values(FromRestCase{"SCurve5", 5.0f, {6671, 35485, 836009, 1134871}, {-9840, 8248}, 150},
                      FromRestCase{"SCurve15", 15.0f, {9297, 53295, 2206803, 2690130}, {-19188, 4508, 6644}, 100},
                      FromRestCase{"SCurve50", 50.0f, {0, 100000, 500000, 500000}, {100000, 0}, 300}),
    [](const ::testing::TestParamInfo<FromRestCase>& i) { return std::string(i.param.name); });

// ---- An S-curve line whose jerk does not fit its word ----

// Steep rates over a small span at a low percentage make jerks above the
// 32-bit word; the word carries the largest jerk instead (as the driver
// sends it), so the line ramps slower than its rates. It still brakes in
// time and within its rates, and ends on its target. At 1 %, with acc
// 13,048,892 over 243,065 pulses/s, a line rose at about 2.3 M pulses/s^2
// for its whole length and then dropped 195,400 pulses/s in one cycle.
struct ClippedJerkCase {
  const char* name;
  float pct;
  Profile p;
  std::vector<std::int32_t> line;
};

class GroupClippedJerk : public ::testing::TestWithParam<ClippedJerkCase> {};

TEST_P(GroupClippedJerk, BrakesInTimeWithinItsRatesAndEndsOnTheTarget) {
  const ClippedJerkCase& k = GetParam();
  const AxisCommandRecord speed = SCurveMoveCmd(0, 1, k.p, k.pct);
  ASSERT_EQ(std::max(speed.speed.acceleration, speed.speed.deceleration), INT32_MAX);
  GroupCard c(kAA);
  GroupWatch w(c, 0, MembersOf(k.line));
  StartLine(c, w, k.pct, k.line, speed);
  ASSERT_TRUE(w.RunToRest(200000));
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  for (std::size_t m = 0; m < k.line.size(); ++m) EXPECT_EQ(c.Position(static_cast<int>(m)), k.line[m]);
  // (An S-curve's jerk phase ends on a whole cycle: its peak may be passed
  // by one cycle of jerk.)
  EXPECT_LE(w.steepest(), PeakRate(k.p, true, k.pct) * 1.05 / 1000.0 + INT32_MAX * 1e-6 + 2.0)
      << "cycle " << w.steepest_at() << " from " << w.steepest_from();
}

// Both jerks clipped or only one, from rest and from a start velocity, on
// two and three members; each line is long enough for both ramps at the
// rates themselves. (The rows of 1 % at acc 13,048,892 are the ones that
// ran out of room; the others had room enough and keep it.)
INSTANTIATE_TEST_SUITE_P(
    Lines, GroupClippedJerk,
    ::testing::Values(
        ClippedJerkCase{"OnePercent", 1.0f, {11401, 254466, 13048892, 23070450}, {-12091, -8319}},
        ClippedJerkCase{"OnePercentFromRest", 1.0f, {0, 254466, 13048892, 23070450}, {-13000, -8319}},
        ClippedJerkCase{"TwoPercentDecelOnly", 2.0f, {5000, 120000, 1500000, 20000000}, {9000, 4000}},
        ClippedJerkCase{"ThreePercentThreeMembers", 3.0f, {0, 200000, 25000000, 30000000},
                        {7000, -5000, 3000}},
        ClippedJerkCase{"OnePercentThreeMembers", 1.0f, {11401, 254466, 13048892, 23070450},
                        {-12091, -6000, -5763}},
        ClippedJerkCase{"TwoPercentThreeMembers", 2.0f, {0, 280000, 28000000, 26000000},
                        {15000, 9000, -6000}},
        ClippedJerkCase{"OnePercentSlowerRates", 1.0f, {8000, 150000, 9000000, 12000000},
                        {-6000, 2500, -4000}}),
    [](const ::testing::TestParamInfo<ClippedJerkCase>& i) { return std::string(i.param.name); });

// ---- A path ends at rest within its deceleration ----

struct PathEndCase {
  const char* name;
  bool look_ahead;
  bool end_segment;  // the path is closed by an end segment (speed entry)
  int lines;
  std::int32_t length;  // of each line along member 0
};

class PathEnds : public ::testing::TestWithParam<PathEndCase> {};

TEST_P(PathEnds, AtRestWithinItsDecelerationWhereverItsLastSegmentComesFrom) {
  const PathEndCase& k = GetParam();
  PathCard c;
  c.Form(0, {0, 1});
  if (k.look_ahead) {
    ASSERT_EQ(c.SetParam(FWP_GP_SF_ENABLE, 0, 1), kOk);
  }
  const Profile p{0, 100000, 2000000, 2000000};
  for (int i = 0; i < k.lines; ++i) c.Queue(0, Seg({k.length, 0}), Speed(0, p));
  if (k.end_segment) c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending(p));
  GroupWatch w(c, 0, {0, 1});
  ASSERT_EQ(w.Group(GPCMD_MOVE_PATH), kOk);
  ASSERT_TRUE(w.RunToRest());
  EXPECT_EQ(c.Position(0), k.lines * k.length);
  EXPECT_EQ(c.Position(1), 0);
  EXPECT_EQ(w.backward_steps(), 0);
  // The last cycle before rest moves at most what a ramp at the
  // deceleration leaves (and a cycle's rounding), never the full velocity.
  const double drop = 2.0 * 2000000.0 / 1000.0 + std::sqrt(2.0 * 2000000.0) + 2000.0;
  EXPECT_LE(w.end_drop(), drop);
  EXPECT_LE(w.stop_drop(), drop);
  // A look-ahead queue's final braking falls due while the queue still
  // holds its braking distance after the cycle it is planned in and its
  // first cycle: it ramps down within the deceleration (falling due up to
  // two cycles late, it ran up to 1.5 x the deceleration on short queues).
  const double rate = k.look_ahead ? 2000000.0 / 1000.0 + 1.0 : 2000000.0 * 1.05 / 1000.0 + 2.0;
  EXPECT_LE(w.steepest(), rate) << "cycle " << w.steepest_at() << " from " << w.steepest_from();
}

INSTANTIATE_TEST_SUITE_P(
    Queues, PathEnds,
    ::testing::Values(PathEndCase{"LookAheadWithoutAnEnd", true, false, 20, 500},
                      PathEndCase{"LookAheadWithAnEnd", true, true, 20, 500},
                      PathEndCase{"LookAheadFiveOfTwenty", true, false, 5, 20},
                      PathEndCase{"LookAheadTwentyOfTwenty", true, false, 20, 20},
                      PathEndCase{"LookAheadFortyOfTwenty", true, true, 40, 20},
                      PathEndCase{"LookAheadThirteenOfFifty", true, false, 13, 50},
                      PathEndCase{"LookAheadFiveOf333", true, true, 5, 333},
                      PathEndCase{"LookAheadSixtyOf137", true, false, 60, 137},
                      PathEndCase{"LookAheadFortyOf500", true, true, 40, 500},
                      PathEndCase{"BlendedWithoutAnEnd", false, false, 5, 20000},
                      PathEndCase{"BlendedWithAnEnd", false, true, 5, 20000},
                      PathEndCase{"OneSegmentWithoutAnEnd", false, false, 1, 30000}),
    [](const ::testing::TestParamInfo<PathEndCase>& i) { return std::string(i.param.name); });

// ---- A pause at any moment of a blended path ----

// The speed entries of a blended path's segments (no deceleration of their
// own) and of its end (the path's stop).
std::pair<AxisCommandRecord, AxisCommandRecord> BlendedSpeeds(bool s_curve, const Profile& p, float pct) {
  AxisCommandRecord sp = s_curve ? SCurveMoveCmd(0, 1, p, pct) : MoveCmd(0, 1, p);
  const AxisCommandRecord ending = sp;
  sp.speed.decel_distance = 0;
  return {sp, ending};
}

TEST(PathPause, APauseAtAnyMomentOfABlendedPathResumesToItsEnd) {
  for (const bool s_curve : {false, true}) {
    for (int at = 5; at < 400; at += 9) {
      for (const int after : {3, 40, 372}) {
        SCOPED_TRACE((s_curve ? "S pause at " : "T pause at ") + std::to_string(at) + " resume after " +
                     std::to_string(after));
        PathCard c;
        c.Form(0, {1, 2, 3});
        const Profile p{0, 28526, 107523, 170152};
        const auto [sp, ending] = BlendedSpeeds(s_curve, p, 50.0f);
        c.Queue(0, Seg({1483, 536, -2455}), sp);
        c.Queue(0, Seg({3000, 1000, 0}), sp);
        c.Queue(0, Kind(GPCMD_SPEED_ENTRY), ending);
        GroupWatch w(c, 0, {1, 2, 3});
        ASSERT_EQ(w.Group(GPCMD_MOVE_PATH), kOk);
        w.Tick(at);
        if (w.AtRest()) break;
        ASSERT_EQ(w.Group(GPCMD_PAUSE), kOk);
        w.Tick(after);
        // A pause held long enough has brought the path to rest, paused (or
        // it ran onto its end).
        if (after > 300) {
          EXPECT_TRUE(c.GroupState(0) == GP_PUB_PAUSED || w.AtRest()) << c.GroupState(0);
        }
        // A pause that came in the path's final ramp, or that the path's end
        // overtook, left nothing to resume: the resume is refused.
        const bool paused = (c.Record(0).flags & GPF_PAUSED) != 0;
        ASSERT_EQ(w.Group(GPCMD_RESUME), paused ? kOk : MVX_ERR_GP_INVALID_STATE);
        w.Tick(2);
        if (paused) {
          EXPECT_EQ(c.GroupError(0), kOk);
        }
        ASSERT_TRUE(w.RunToRest(20000));
        EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
        EXPECT_EQ(c.Position(1), 4483);
        EXPECT_EQ(c.Position(2), 1536);
        EXPECT_EQ(c.Position(3), -2455);
        // A trapezoid keeps its rates through the pause, the resume and the
        // path's end. (An S-curve changed in the middle of a jerk phase
        // starts its new ramp from no acceleration: the generator's shaping.)
        if (!s_curve) {
          EXPECT_LE(w.steepest(), p.dec * 1.05 / 1000.0 + 2.0)
              << "cycle " << w.steepest_at() << " from " << w.steepest_from();
        }
      }
    }
  }
}

// A pause whose lowering runs on across a junction into the path's last
// segment comes to rest there and holds, paused; resumed, the path goes on
// to its end. It came to rest short of the end, the segment ended there and
// the members were put on the end in one cycle (600 pulses).
TEST(PathPause, APauseCarriedIntoTheLastSegmentHoldsThereAndResumes) {
  for (const bool s_curve : {false, true}) {
    for (int at = 150; at < 420; at += 3) {
      SCOPED_TRACE((s_curve ? "S pause at " : "T pause at ") + std::to_string(at));
      PathCard c;
      c.Form(0, {0, 1, 2});
      const Profile p{0, 13812, 205597, 131569};
      const auto [sp, ending] = BlendedSpeeds(s_curve, p, 30.0f);
      const std::vector<std::vector<std::int32_t>> lines = {
          {814, 244, 488}, {1134, 340, 680}, {714, 214, 428}, {735, 221, 441}, {738, 221, 443}};
      for (const auto& d : lines) c.Queue(0, Seg(d), sp);
      c.Queue(0, Kind(GPCMD_SPEED_ENTRY), ending);
      GroupWatch w(c, 0, {0, 1, 2});
      ASSERT_EQ(w.Group(GPCMD_MOVE_PATH), kOk);
      w.Tick(at - w.cycles());
      if (w.AtRest()) break;
      ASSERT_EQ(w.Group(GPCMD_PAUSE), kOk);
      w.Tick(300);
      const bool paused = (c.Record(0).flags & GPF_PAUSED) != 0;
      if (paused) {
        EXPECT_EQ(c.GroupState(0), GP_PUB_PAUSED);
      }
      ASSERT_EQ(w.Group(GPCMD_RESUME), paused ? kOk : MVX_ERR_GP_INVALID_STATE);
      ASSERT_TRUE(w.RunToRest(20000));
      EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
      EXPECT_EQ(c.Position(0), 4135);
      EXPECT_EQ(c.Position(1), 1240);
      EXPECT_EQ(c.Position(2), 2480);
      EXPECT_EQ(w.backward_steps(), 0);
      EXPECT_LE(w.member_jolt(), 3);
    }
  }
}

// ---- A velocity change rescales later segments with their deceleration ----

TEST(PathVelocityChange, ARescaledLaterSegmentKeepsItsDeceleration) {
  for (const std::uint8_t mode : {kTransitionStop, kTransitionBlend}) {
    PathCard c;
    c.Form(0, {0, 1});
    const Profile p{0, 100000, 500000, 1000000};
    c.QueueJoined(0, {{5000, 5000}, {-30000, 0}}, mode, p);
    GroupWatch w(c, 0, {0, 1});
    ASSERT_EQ(w.Group(GPCMD_MOVE_PATH), kOk);
    w.Tick(49);
    ASSERT_EQ(w.Group(GroupCmd(GPCMD_CHANGE_VEL), VelocityTo(150000)), kOk);
    ASSERT_TRUE(w.RunToRest());
    EXPECT_EQ(c.Position(0), -25000) << int(mode);
    EXPECT_EQ(c.Position(1), 5000) << int(mode);
    EXPECT_LE(w.steepest(), 1000000.0 * 1.05 / 1000.0 + 2.0)
        << int(mode) << " cycle " << w.steepest_at() << " from " << w.steepest_from();
    EXPECT_LE(w.stop_drop(), 2.0 * 1000000.0 / 1000.0 + std::sqrt(2.0 * 1000000.0) + 2000.0) << int(mode);
  }
}

// ---- A cycle's travel goes on across a junction ----

struct JunctionCase {
  const char* name;
  bool look_ahead;
  std::vector<std::vector<std::int32_t>> lines;
  int repeat;  // the lines queued this many times
  Profile p;
  bool zero_end;  // a zero-length line closes the path
  bool end_checked = true;  // the path's last cycles are judged too
};

class PathJunctions : public ::testing::TestWithParam<JunctionCase> {};

TEST_P(PathJunctions, NoDipNoStepBackAndTheEndOnItsTarget) {
  const JunctionCase& k = GetParam();
  PathCard c;
  c.Form(0, {0, 1});
  if (k.look_ahead) {
    ASSERT_EQ(c.SetParam(FWP_GP_SF_ENABLE, 0, 1), kOk);
  }
  std::int32_t end[2] = {0, 0};
  for (int r = 0; r < k.repeat; ++r) {
    for (const auto& d : k.lines) {
      c.Queue(0, Seg(d), Speed(0, k.p));
      end[0] += d[0];
      end[1] += d[1];
    }
  }
  if (k.zero_end) c.Queue(0, Seg({0, 0}), Speed(0, k.p));
  GroupWatch w(c, 0, {0, 1});
  ASSERT_EQ(w.Group(GPCMD_MOVE_PATH), kOk);
  ASSERT_TRUE(w.RunToRest(200000));
  EXPECT_EQ(c.Position(0), end[0]);
  EXPECT_EQ(c.Position(1), end[1]);
  EXPECT_EQ(w.backward_steps(), 0);
  const double rate = std::max(k.p.acc, k.p.dec);
  // (A look-ahead braking fits its rate to the length left when it falls
  // due, which may lie up to a cycle's travel short of its plan.)
  EXPECT_LE(w.steepest(), rate * (k.look_ahead ? 1.1 : 1.05) / 1000.0 + 2.0)
      << "cycle " << w.steepest_at() << " from " << w.steepest_from();
  if (!k.end_checked) return;
  // A member's pulses change from one cycle to the next by what the rate
  // allows and a pulse of rounding either side.
  EXPECT_LE(w.member_jolt(), rate / 1.0e6 + 3.0);
  EXPECT_LE(w.stop_drop(), 2.0 * rate / 1000.0 + std::sqrt(2.0 * rate) + 2000.0);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathJunctions,
    ::testing::Values(
        JunctionCase{"StraightBlend", false, {{20050, 0}, {20000, 0}}, 1, {0, 100000, 1000000, 300000}, false},
        JunctionCase{"StraightBlendThreeSegments", false, {{7001, 0}, {9003, 0}, {12007, 0}}, 1,
                     {0, 100000, 1000000, 300000}, false},
        JunctionCase{"ShorterThanACycleLookAhead", true, {{20, 0}}, 1500, {0, 100000, 2000000, 2000000}, false},
        JunctionCase{"HalfACycleLookAhead", true, {{50, 0}}, 600, {0, 100000, 2000000, 2000000}, false},
        JunctionCase{"AZeroLengthLastSegment", false, {{50000, 0}}, 1, {0, 200000, 5000000, 5000000}, true},
        JunctionCase{"AZeroLengthLastSegmentLookAhead", true, {{50000, 0}}, 1, {0, 200000, 5000000, 5000000},
                     true}),
    [](const ::testing::TestParamInfo<JunctionCase>& i) { return std::string(i.param.name); });

// ---- A stop or a pause that runs on through the segments that follow ----

struct StopThroughCase {
  const char* name;
  bool look_ahead;
  Profile p;
  std::vector<std::vector<std::int32_t>> lines;
};

class PathStopThrough : public ::testing::TestWithParam<StopThroughCase> {
 protected:
  // Forms the group on a fresh card, queues the case's lines and runs the
  // path to cycle `at`; `w` watches it from its start.
  void StartAndRunTo(PathCard& c, GroupWatch& w, int at) {
    const StopThroughCase& k = GetParam();
    c.Form(0, {0, 1, 2});
    if (k.look_ahead) {
      ASSERT_EQ(c.SetParam(FWP_GP_SF_ENABLE, 0, 1), kOk);
    }
    c.QueueBlended(0, k.lines, k.p);
    ASSERT_EQ(w.Group(GPCMD_MOVE_PATH), kOk);
    w.Tick(at - w.cycles());
  }
};

// A decelerating stop or a pause at every phase of a path of lines shorter
// than its ramp: the ramp crosses junctions, and each cycle's travel goes
// on into the next segment, so no member's pulses dip for a cycle. (The
// stop dropped what was left of the cycle at each junction: 19, 8 and 17
// pulses in three cycles at 468,000 pulses/s^2.) A pause, resumed, ends
// on the path's end.
TEST_P(PathStopThrough, CarriesEachCyclesTravelAcrossTheJunctionsAtItsRate) {
  const StopThroughCase& k = GetParam();
  const std::vector<std::int32_t> end = PathEnd(k.lines);
  const double rate = k.p.dec;
  for (const bool pause : {false, true}) {
    int judged = 0;
    for (int at = 20;; at += 3) {
      SCOPED_TRACE(std::string(pause ? "pause" : "stop") + " at cycle " + std::to_string(at));
      PathCard c;
      GroupWatch w(c, 0, {0, 1, 2});
      StartAndRunTo(c, w, at);
      if (HasFatalFailure()) return;
      if (w.AtRest()) break;
      ASSERT_EQ(w.Group(pause ? GPCMD_PAUSE : GPCMD_STOP_DEC), kOk);
      // Judged from the event to rest: the end of the path, or the pause's
      // standstill.
      ASSERT_TRUE(w.TickUntil([&] { return w.AtRest() || (pause && w.Velocity() == 0.0); }, 20000));
      w.Tick();
      ++judged;
      EXPECT_EQ(w.backward_steps(), 0);
      EXPECT_LE(w.member_jolt(), rate / 1.0e6 + 3.0);
      EXPECT_LE(w.steepest(), rate * 1.05 / 1000.0 + 2.0)
          << "cycle " << w.steepest_at() << " from " << w.steepest_from();
      if (pause) {
        const bool paused = (c.Record(0).flags & GPF_PAUSED) != 0;
        ASSERT_EQ(w.Group(GPCMD_RESUME), paused ? kOk : MVX_ERR_GP_INVALID_STATE);
        ASSERT_TRUE(w.RunToRest(20000));
        for (int m = 0; m < 3; ++m) EXPECT_EQ(c.Position(m), end[m]) << "member " << m;
      }
      EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
    }
    EXPECT_GT(judged, 10);
  }
}

// A pause at every phase of the path, resumed once the path stands: from
// the first cycle to the path's end the path velocity and each member keep
// the path's rates, across the junctions that follow the resume too, and
// the resumed run cruises at the path's velocity, not above it. (A resumed
// look-ahead path began its next segment at 16,000 pulses/s from 28,922 in
// one cycle; a blended one paused in its first segment cruised at 29,571.)
TEST_P(PathStopThrough, APausedAndResumedPathKeepsItsRatesToItsEnd) {
  const StopThroughCase& k = GetParam();
  const std::vector<std::int32_t> end = PathEnd(k.lines);
  const double rate = std::max(k.p.acc, k.p.dec);
  int resumed = 0;
  for (int at = 20;; at += 3) {
    SCOPED_TRACE("pause at cycle " + std::to_string(at));
    PathCard c;
    GroupWatch w(c, 0, {0, 1, 2});
    StartAndRunTo(c, w, at);
    if (HasFatalFailure()) return;
    if (w.AtRest()) break;
    ASSERT_EQ(w.Group(GPCMD_PAUSE), kOk);
    ASSERT_TRUE(w.TickUntil([&] { return w.AtRest() || w.Velocity() == 0.0; }, 20000));
    w.Tick(200);
    const bool paused = (c.Record(0).flags & GPF_PAUSED) != 0;
    ASSERT_EQ(w.Group(GPCMD_RESUME), paused ? kOk : MVX_ERR_GP_INVALID_STATE);
    double fastest = 0.0;
    ASSERT_TRUE(w.TickUntil(
        [&] {
          fastest = std::max(fastest, w.Velocity());
          return w.AtRest();
        },
        20000));
    w.Tick();
    if (paused) ++resumed;
    for (int m = 0; m < 3; ++m) EXPECT_EQ(c.Position(m), end[m]) << "member " << m;
    EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
    EXPECT_EQ(w.backward_steps(), 0);
    EXPECT_LE(w.member_jolt(), rate / 1.0e6 + 3.0);
    EXPECT_LE(w.steepest(), rate * 1.05 / 1000.0 + 2.0)
        << "cycle " << w.steepest_at() << " from " << w.steepest_from();
    EXPECT_LE(fastest, k.p.vd + 1.0);
  }
  EXPECT_GT(resumed, 10);
}

const std::vector<std::vector<std::int32_t>> kSixLines = {{1991, 597, 1195}, {1129, 339, 677},  {1287, 386, 772},
                                                          {1612, 484, 967},  {2033, 610, 1220}, {1351, 405, 811}};
const std::vector<std::vector<std::int32_t>> kShortLines = {{835, 251, 501},  {1001, 300, 601}, {642, 193, 385},
                                                            {1329, 399, 797}, {889, 267, 533},  {1263, 379, 758}};

INSTANTIATE_TEST_SUITE_P(
    Stops, PathStopThrough,
    ::testing::Values(StopThroughCase{"LookAhead", true, {0, 28922, 432530, 468255}, kSixLines},
                      StopThroughCase{"LookAheadShortLines", true, {0, 21314, 482369, 515454}, kShortLines},
                      StopThroughCase{"Blended", false, {0, 28922, 432530, 468255}, kSixLines},
                      StopThroughCase{"BlendedShortLines", false, {0, 21314, 482369, 515454}, kShortLines}),
    [](const ::testing::TestParamInfo<StopThroughCase>& i) { return std::string(i.param.name); });


// ---- A path with a start velocity, paused and resumed ----

// ---- A path with a start velocity, paused and resumed ----

const Profile kStartSix{6000, 28922, 432530, 468255};
const Profile kStartShort{5000, 21314, 482369, 515454};
const std::vector<std::vector<std::int32_t>> kSixLinesPlane = {{1991, 597}, {1129, 339}, {1287, 386},
                                                               {1612, 484}, {2033, 610}, {1351, 405}};

enum class PathKind { kStop, kBlend, kLookAhead };

struct StartVelocityResumeCase {
  const char* name;
  PathKind kind;
  bool s_curve;
  float pct;
  Profile p;
  std::vector<std::vector<std::int32_t>> lines;
};

// A path judged cycle by cycle from its start: its velocity rises within
// the acceleration and falls within the deceleration in force, and steps
// from rest to the start velocity or back at most, as a move starts and
// ends; each member's pulses of one cycle change by no more than its share
// of those rates allows and the pulses' rounding.
class PathJudge {
 public:
  PathJudge(PathCard& c, const StartVelocityResumeCase& k, double rise, double fall)
      : c_(c), vs_(k.p.vs), rise_(rise), fall_(fall) {
    const int members = static_cast<int>(k.lines.front().size());
    share_.assign(members, 0.0);
    for (const auto& d : k.lines) {
      FwPathVector v;
      FwLineByLength(v, d.data(), members);
      for (int m = 0; m < members; ++m) share_[m] = std::max(share_[m], std::fabs(static_cast<double>(v.ratio[m])));
    }
    for (int m = 0; m < members; ++m) last_pos_.push_back(c.Position(m));
    last_step_.assign(members, 0);
  }

  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) Sample();
  }
  // Posts a group command and runs the tick that takes it; answers its
  // result word.
  std::uint32_t Group(std::uint8_t code) {
    c_.PostGroup(0, GroupCmd(code), GroupSpeed());
    Sample();
    return c_.GroupError(0);
  }
  bool RunToRest() {
    for (int i = 0; i < 40000 && c_.Moving(0); ++i) Sample();
    Sample();
    return !c_.Moving(0);
  }

  // The worst cycle, as a share of what it was allowed (above 1: beyond
  // it), and what it did.
  double worst() const { return worst_; }
  const std::string& what() const { return what_; }

 private:
  void Sample() {
    c_.Tick();
    ++cycle_;
    const double v = c_.GroupStatus(0).command_velocity;
    const double dv = v - last_v_;
    const double rate = std::max(rise_, fall_);
    if (v != 0.0 && last_v_ != 0.0) {
      Judge(dv > 0.0 ? dv / rise_ : -dv / fall_, "the path velocity", last_v_, v);
    } else {
      Judge(std::fabs(dv) / (vs_ + rate), "the path velocity from or to rest", last_v_, v);
    }
    for (std::size_t m = 0; m < last_pos_.size(); ++m) {
      const std::int32_t pos = c_.Position(static_cast<int>(m));
      const std::int32_t step = pos - last_pos_[m];
      // A segment that ends at rest covers what is left of it in its last
      // cycle: a step below the start velocity, which the member takes as
      // it steps from and to rest. (A pulse of rounding either side, and
      // one more where a segment lands its members on their ends.)
      const double slow = share_[m] * vs_ * 1e-3 + 1.0;
      const bool from_rest = std::abs(step) < slow || std::abs(last_step_[m]) < slow;
      const double allowed = share_[m] * ((from_rest ? vs_ : 0.0) + rate) * 1e-3 + 3.0;
      Judge(std::abs(step - last_step_[m]) / allowed, "member " + std::to_string(m), last_step_[m] * 1000.0,
            step * 1000.0);
      last_step_[m] = step;
      last_pos_[m] = pos;
    }
    last_v_ = v;
  }

  void Judge(double ratio, const std::string& who, double from, double to) {
    if (ratio <= worst_) return;
    worst_ = ratio;
    what_ = who + " at cycle " + std::to_string(cycle_) + " from " + std::to_string(from) + " to " +
            std::to_string(to);
  }

  PathCard& c_;
  double vs_;
  double rise_;
  double fall_;
  std::vector<double> share_;
  std::vector<std::int32_t> last_pos_;
  std::vector<std::int32_t> last_step_;
  double last_v_ = 0.0;
  int cycle_ = 0;
  double worst_ = 0.0;
  std::string what_;
};

class PathStartVelocityResume : public ::testing::TestWithParam<StartVelocityResumeCase> {
 protected:
  // Forms the group on a fresh card and queues the case's path: each line
  // after the first stops at its start (stop mode, with the ramp onto its
  // end) or blends on from the one before, and an end entry gives the
  // path's last segment its stop.
  void QueuePath(PathCard& c) {
    const StartVelocityResumeCase& k = GetParam();
    const int members = static_cast<int>(k.lines.front().size());
    std::vector<int> axes;
    for (int m = 0; m < members; ++m) axes.push_back(m);
    c.Form(0, axes);
    ASSERT_EQ(c.SetParam(FWP_GP_JERK_PERCENT, 0, static_cast<std::uint32_t>(k.pct)), kOk);
    if (k.kind == PathKind::kLookAhead) {
      ASSERT_EQ(c.SetParam(FWP_GP_SF_ENABLE, 0, 1), kOk);
    }
    AxisCommandRecord sp = speed();
    const std::int32_t ramp = sp.speed.decel_distance;
    for (std::size_t i = 0; i < k.lines.size(); ++i) {
      const bool stops = k.kind == PathKind::kStop && i > 0;
      sp.speed.decel_distance = stops ? ramp : 0;
      c.Queue(0, Seg(k.lines[i], stops ? kTransitionStop : kTransitionBlend), sp);
    }
    sp.speed.decel_distance = ramp;
    c.Queue(0, Kind(GPCMD_SPEED_ENTRY, static_cast<std::uint8_t>(members)), sp);
  }
  AxisCommandRecord speed() const {
    const StartVelocityResumeCase& k = GetParam();
    return k.s_curve ? SCurveMoveCmd(0, 1, k.p, k.pct) : MoveCmd(0, 1, k.p);
  }
  PathJudge Judge(PathCard& c) const {
    const StartVelocityResumeCase& k = GetParam();
    const AxisCommandRecord sp = speed();
    // (An S-curve's jerk phase ends on a whole cycle: its peak may be
    // passed by one cycle of jerk.)
    const double jerk = k.s_curve ? std::max(sp.speed.acceleration, sp.speed.deceleration) * 1e-6 : 0.0;
    const double shape = k.s_curve ? 1.0 / (1.0 - k.pct / 100.0) : 1.0;
    return PathJudge(c, k, k.p.acc * shape * 1.05 / 1000.0 + jerk + 2.0, k.p.dec * shape * 1.05 / 1000.0 + jerk + 2.0);
  }
};

// A pause at every cycle of the path, resumed 5 or 15 cycles later while
// the pause still brakes, or once it stands: the path keeps its rates from
// its start to its end, through the pause, the resume and the junctions
// after it, its members end on their ends and the group ready. (In stop
// mode a segment loaded while the pause held the path was resumed with a
// start velocity of 0 and ended 553 pulses/s short of it, and the next one
// started at 6,433 in one cycle. A look-ahead queue resumed while the pause
// braked past its braking point ran on to its end at 28,922 pulses/s and
// stopped there in one cycle; resumed from rest, it crawled at its start
// velocity and put its members 33 pulses on in its last cycle.)
TEST_P(PathStartVelocityResume, KeepsItsRatesThroughThePauseAndTheResumeToItsEnd) {
  const std::vector<std::int32_t> end = PathEnd(GetParam().lines, GetParam().lines.front().size());
  {
    SCOPED_TRACE("no pause");
    PathCard c;
    QueuePath(c);
    if (HasFatalFailure()) return;
    PathJudge judge = Judge(c);
    ASSERT_EQ(judge.Group(GPCMD_MOVE_PATH), kOk);
    ASSERT_TRUE(judge.RunToRest());
    EXPECT_LE(judge.worst(), 1.0) << judge.what();
  }
  int resumed = 0;
  for (const int after : {5, 15, 200}) {
    for (int at = 2;; ++at) {
      SCOPED_TRACE("pause at cycle " + std::to_string(at) + ", resume " + std::to_string(after) + " cycles later");
      PathCard c;
      QueuePath(c);
      if (HasFatalFailure()) return;
      PathJudge judge = Judge(c);
      ASSERT_EQ(judge.Group(GPCMD_MOVE_PATH), kOk);
      judge.Tick(at - 1);
      if (!c.Moving(0)) break;
      ASSERT_EQ(judge.Group(GPCMD_PAUSE), kOk);
      judge.Tick(after - 1);
      // A pause in the path's final ramp, or one its end overtook, leaves
      // nothing to resume.
      const bool paused = (c.Record(0).flags & GPF_PAUSED) != 0;
      ASSERT_EQ(judge.Group(GPCMD_RESUME), paused ? kOk : MVX_ERR_GP_INVALID_STATE);
      if (paused) ++resumed;
      ASSERT_TRUE(judge.RunToRest());
      EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
      for (std::size_t m = 0; m < end.size(); ++m) EXPECT_EQ(c.Position(static_cast<int>(m)), end[m]) << "member " << m;
      EXPECT_LE(judge.worst(), 1.0) << judge.what();
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(resumed, 100);
}

// Stop mode, blended and look-ahead paths of two and three members, at the
// path's own rates and at those of shorter lines.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathStartVelocityResume,
    ::testing::Values(
        StartVelocityResumeCase{"Stop", PathKind::kStop, false, 0.0f, kStartSix, kSixLines},
        StartVelocityResumeCase{"Blend", PathKind::kBlend, false, 0.0f, kStartSix, kSixLines},
        StartVelocityResumeCase{"LookAhead", PathKind::kLookAhead, false, 0.0f, kStartSix, kSixLines},
        StartVelocityResumeCase{"StopTwoMembers", PathKind::kStop, false, 0.0f, kStartSix, kSixLinesPlane},
        StartVelocityResumeCase{"BlendTwoMembers", PathKind::kBlend, false, 0.0f, kStartSix, kSixLinesPlane},
        StartVelocityResumeCase{"LookAheadTwoMembers", PathKind::kLookAhead, false, 0.0f, kStartSix, kSixLinesPlane},
        StartVelocityResumeCase{"StopShortLines", PathKind::kStop, false, 0.0f, kStartShort, kShortLines},
        StartVelocityResumeCase{"BlendShortLines", PathKind::kBlend, false, 0.0f, kStartShort, kShortLines},
        StartVelocityResumeCase{"LookAheadShortLines", PathKind::kLookAhead, false, 0.0f, kStartShort, kShortLines}),
    [](const ::testing::TestParamInfo<StartVelocityResumeCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace grouptest
