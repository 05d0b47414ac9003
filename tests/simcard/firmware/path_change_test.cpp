// A velocity change in a running path, tick by tick: after a change by
// value the rest of the path runs at the velocity asked for, never above it
// nor above the maximum velocity; a change by rate runs every segment at its
// own velocity times the rate; a pause and its resume go on at what the
// change asked for. Plain groups and the robot, whose joints also bound it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "path_card.h"
#include "simcard/firmware/robot.h"
#include "simcard/protocol/fw_params.h"

namespace grouptest {
namespace {

constexpr std::uint32_t kOk = MVX_SUCCESS;
// The most the velocity changes in a cycle at 100,000 a second squared:
// 100, with the few per cent a ramp re-timed to whole cycles adds.
constexpr std::int32_t kStepBound = 105;

AxisCommandRecord ChangeBy(std::int32_t value, bool by_rate) {
  AxisCommandRecord v = GroupSpeed();
  v.speed.driving_velocity = value;
  v.speed.profile_type = by_rate ? 1 : 0;  // byte 29: byte 12 is a rate
  return v;
}

// The group's command velocity every cycle until it stands, with the
// segment (path index) each cycle ran in.
struct VelocityRun {
  std::vector<std::int32_t> velocity;
  std::vector<std::uint32_t> segment;
  // The highest velocity in segment `index` (1-based path index).
  std::int32_t TopIn(std::uint32_t index) const {
    std::int32_t top = 0;
    for (std::size_t i = 0; i < velocity.size(); ++i) {
      if (segment[i] == index) top = std::max(top, velocity[i]);
    }
    return top;
  }
  // The velocity segment `index` holds for the most cycles: where it
  // cruises.
  std::int32_t HeldIn(std::uint32_t index) const {
    std::int32_t held = 0;
    int longest = 0;
    int length = 0;
    for (std::size_t i = 0; i < velocity.size(); ++i) {
      length = i > 0 && segment[i] == segment[i - 1] && velocity[i] == velocity[i - 1] ? length + 1 : 1;
      if (segment[i] == index && length > longest) {
        longest = length;
        held = velocity[i];
      }
    }
    return held;
  }
  std::int32_t SteepestStep() const {
    std::int32_t steepest = 0;
    for (std::size_t i = 1; i < velocity.size(); ++i) {
      steepest = std::max(steepest, std::abs(velocity[i] - velocity[i - 1]));
    }
    return steepest;
  }
};

VelocityRun RunToRest(GroupCard& c, int bound = 60000) {
  VelocityRun r;
  for (int i = 0; i < bound; ++i) {
    c.Tick();
    const GroupStatusBlock st = c.GroupStatus(0);
    r.velocity.push_back(st.command_velocity);
    r.segment.push_back(st.path_index_plus1);
    const std::uint16_t s = c.GroupState(0);
    if (s == GP_PUB_READY || s == GP_PUB_ERROR_STOP) break;
  }
  return r;
}

// Runs a path of two segments to rest: it ends without an error, each
// segment cruising at the velocity given (a rate is taken in single
// precision: 60 % of 2,000 is 1,199), the second never above it, and the
// velocity changing from cycle to cycle by no more than `step_bound`.
void ExpectTwoSegmentsRanAt(GroupCard& c, std::int32_t first, std::int32_t second, std::int32_t step_bound) {
  const VelocityRun run = RunToRest(c);
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  EXPECT_EQ(c.GroupError(0), kOk);
  EXPECT_NEAR(run.HeldIn(1), first, first / 1000);
  EXPECT_NEAR(run.HeldIn(2), second, second / 1000);
  EXPECT_LE(run.TopIn(2), second);
  EXPECT_LE(run.SteepestStep(), step_bound);
}

struct ChangeRow {
  const char* name;
  std::int32_t value;  // velocity, or rate in per cent
  bool by_rate;
  std::uint8_t mode;   // how the second line joins the first
  std::int32_t first;  // the velocity each line runs at after the change
  std::int32_t second;
};

TEST(PathChange, TheRestOfAPathRunsAtTheVelocityAskedForOrAtEachSegmentsRate) {
  // A slow line (2,000) and a fast one (10,000); the change comes while the
  // first cruises. The old ratio (new over the first line's) would drive
  // the second line at 30,000 or 3,750.
  const ChangeRow rows[] = {
      {"raise by value, blended", 6000, false, kTransitionBlend, 6000, 6000},
      {"raise by value, stopping", 6000, false, kTransitionStop, 6000, 6000},
      {"lower by value, blended", 1500, false, kTransitionBlend, 1500, 1500},
      {"by rate 60 %, blended", 60, true, kTransitionBlend, 1200, 6000},
      {"by rate 150 %, stopping", 150, true, kTransitionStop, 3000, 15000},
  };
  for (const ChangeRow& row : rows) {
    SCOPED_TRACE(row.name);
    PathCard c;
    c.Form(0, {0, 1});
    const Profile slow{0, 2000, 100000, 100000};
    const Profile fast{0, 10000, 100000, 100000};
    c.Queue(0, Seg({20000, 0}), Speed(0, slow));
    const std::int32_t dd = row.mode == kTransitionStop ? FwRampDistance(slow.vd, 0, slow.dec) : 0;
    c.Queue(0, Seg({0, 40000}, row.mode), Speed(dd, fast));
    c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending(fast));
    ASSERT_EQ(c.Move(0), kOk);
    c.Tick(300);
    ASSERT_EQ(c.GroupStatus(0).command_velocity, 2000);
    ASSERT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), ChangeBy(row.value, row.by_rate)), kOk);
    ExpectTwoSegmentsRanAt(c, row.first, row.second, kStepBound);
    EXPECT_EQ(c.Position(0), 20000);
    EXPECT_EQ(c.Position(1), 40000);
  }
}

TEST(PathChange, APauseAfterAChangeByValueResumesAtTheVelocityAskedFor) {
  PathCard c;
  c.Form(0, {0, 1});
  const Profile slow{0, 2000, 100000, 100000};
  const Profile fast{0, 10000, 100000, 100000};
  c.Queue(0, Seg({20000, 0}), Speed(0, slow));
  c.Queue(0, Seg({0, 60000}), Speed(0, fast));
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending(fast));
  ASSERT_EQ(c.Move(0), kOk);
  c.Tick(300);
  ASSERT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), ChangeBy(5000, false)), kOk);
  // Into the second line, then a pause and a resume there.
  ASSERT_TRUE(c.TickUntil([&] { return c.GroupStatus(0).path_index_plus1 == 2 && c.Position(1) > 10000; }));
  ASSERT_EQ(c.Group(0, GPCMD_PAUSE), kOk);
  ASSERT_TRUE(c.TickUntil([&] { return c.GroupState(0) == GP_PUB_PAUSED; }));
  ASSERT_EQ(c.Group(0, GPCMD_RESUME), kOk);
  const VelocityRun run = RunToRest(c);
  EXPECT_EQ(run.HeldIn(2), 5000);  // not the second line's 10,000
  EXPECT_LE(run.TopIn(2), 5000);
  EXPECT_EQ(c.Position(1), 60000);
}

TEST(PathChange, ARaiseCarriedToLaterSegmentsStaysWithinTheMaximumVelocity) {
  PathCard c;
  c.Form(0, {0, 1});
  ASSERT_EQ(c.SetParam(FWP_AX_MAX_VEL, 0, 9000), kOk);
  const Profile slow{0, 2000, 100000, 100000};
  const Profile fast{0, 8000, 100000, 100000};
  c.Queue(0, Seg({20000, 0}), Speed(0, slow));
  c.Queue(0, Seg({0, 40000}), Speed(0, fast));
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending(fast));
  ASSERT_EQ(c.Move(0), kOk);
  c.Tick(300);
  // 200 % of each segment: 4,000, then 16,000 held to the maximum.
  ASSERT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), ChangeBy(200, true)), kOk);
  const VelocityRun run = RunToRest(c);
  EXPECT_NEAR(run.HeldIn(1), 4000, 4);  // 200 % in single precision
  EXPECT_EQ(run.HeldIn(2), 9000);
  EXPECT_LE(run.TopIn(2), 9000);
  EXPECT_EQ(c.Position(1), 40000);
}

// ---- The robot ----

class RobotPathCard : public GroupCard {
 public:
  // A VRN-9641K's robot, arms 250 and 250 units, no tool, standing at
  // joints (0, 90, 0, 0): the tool at (250, 250, 0, 90).
  RobotPathCard() : GroupCard(0xAE) {
    for (int a = 0; a < 4; ++a) Open(a);
    EXPECT_EQ(Group(0, GPCMD_RB_OPEN), kOk);
    EXPECT_EQ(SetParam(FWP_GP_LENGTH_ARM3, 0, 0), kOk);
    GroupCommandRecord r = GroupCmd(GPCMD_RB_MOVE_ABS);
    r.axis_count = 4;
    r.end[1] = 90000;
    EXPECT_EQ(Group(0, r, MoveCmd(0, 1, Profile{0, 100000, 1000000, 1000000})), kOk);
    EXPECT_TRUE(RunGroupToRest(0));
  }
  // A line to (x, y) (thousandths) with the tool angle 90, at `vd`.
  void Line(std::int32_t x, std::int32_t y, std::int32_t vd, std::uint8_t mode = kTransitionStop) {
    GroupCommandRecord r = GroupCmd(GPCMD_ADD_PATH);
    r.segment_kind = GPCMD_RB_MOVE_LINEAR_ABS;
    r.axis_count = 4;
    r.sub_mode = mode;
    r.end[0] = x;
    r.end[1] = y;
    r.end[3] = 90000;
    const Profile p{0, vd, 1000000, 1000000};
    ASSERT_EQ(Group(0, r, Speed(FwRampDistance(last_vd_, 0, p.dec), p)), kOk);
    last_vd_ = vd;
  }
  void Close() {
    ASSERT_EQ(Group(0, Kind(GPCMD_SPEED_ENTRY, 4), Ending(Profile{0, last_vd_, 1000000, 1000000})), kOk);
  }
  std::uint32_t Move() { return Group(0, GroupCmd(GPCMD_MOVE_PATH)); }

 private:
  std::int32_t last_vd_ = 0;
};

// An S-curve path in stop mode (each line ends at rest) as the driver plans
// it: each line's own driving velocity, which its length may hold below
// the group's, and its words the jerks of its ramps (the deceleration word
// of each line the jerk of its stop from its own velocity).
struct SLine {
  std::vector<std::int32_t> line;  // empty: the end entry
  std::int32_t vd, acc_jerk, dec_jerk, dd;
};

struct SCurveChangeRow {
  const char* name;
  std::int32_t percent, acc, dec;  // the group's S-curve percentage and rates
  std::int32_t change_to;          // by value, while the first line runs
  std::vector<SLine> plan;
};

void PrintTo(const SCurveChangeRow& r, std::ostream* os) { *os << r.name; }

void QueueSCurvePlan(PathCard& c, const SCurveChangeRow& row) {
  ASSERT_EQ(c.SetParam(FWP_GP_JERK_PERCENT, 0, static_cast<std::uint32_t>(row.percent)), kOk);
  for (const SLine& l : row.plan) {
    AxisCommandRecord r = MoveCmd(0, 1, Profile{0, l.vd, l.acc_jerk, l.dec_jerk});
    r.speed.profile_type = 1;
    r.speed.decel_distance = l.dd;
    if (l.line.empty()) {
      c.Queue(0, Kind(GPCMD_SPEED_ENTRY, 3), r);
    } else {
      c.Queue(0, Seg(l.line, kTransitionStop), r);
    }
  }
}

// The steepest change of the velocity over windows of 10 cycles, per
// second, from one window to the next.
double SteepestWindowed(const std::vector<std::int32_t>& v) {
  double steepest = 0;
  for (std::size_t i = 10; i < v.size(); ++i) steepest = std::max(steepest, std::abs(v[i] - v[i - 10]) / 0.01);
  return steepest;
}

class SCurveStopModeChange : public ::testing::TestWithParam<SCurveChangeRow> {};

// The row's path started on a fresh card.
void StartRow(PathCard& c, const SCurveChangeRow& row) {
  c.Form(0, {0, 1, 2});
  QueueSCurvePlan(c, row);
  ASSERT_EQ(c.Move(0), kOk);
}

// Runs the rest of the row's path to rest: it ends ready on the sum of its
// lines, and every corner's stop peaks within the group's S-curve rate
// (the peak of an S-curve ramp at the group's rate, with the few per cent
// a ramp re-timed to whole cycles adds).
void ExpectCornersWithinTheSCurveRate(PathCard& c, const SCurveChangeRow& row) {
  const std::vector<std::int32_t> target = PathEnd(row.plan);
  const double bound = std::max(row.acc, row.dec) / (1.0 - row.percent / 100.0) * 1.05;
  const VelocityRun run = RunToRest(c);
  ASSERT_EQ(c.GroupState(0), GP_PUB_READY);
  EXPECT_LE(SteepestWindowed(run.velocity), bound);
  for (int m = 0; m < 3; ++m) EXPECT_EQ(c.Position(m), target[m]) << "member " << m;
}

// A change by value early in the path drives the later lines at the
// velocity asked for, or at the most their lengths allow; each line's
// stop at its corner peaks at the group's S-curve rate, not at the jerk it
// was queued with for a slower stop.
TEST_P(SCurveStopModeChange, EveryCornerAfterAnEarlyChangeStopsWithinTheSCurveRate) {
  const SCurveChangeRow& row = GetParam();
  // The first line's cycles: the change comes while it runs.
  int first_line = 0;
  {
    PathCard c;
    StartRow(c, row);
    while (c.GroupStatus(0).path_index_plus1 <= 1 && first_line < 20000) {
      c.Tick();
      ++first_line;
    }
  }
  for (int at = 2; at < first_line; at += 3) {
    SCOPED_TRACE("change at cycle " + std::to_string(at));
    PathCard c;
    StartRow(c, row);
    c.Tick(at);
    if (c.GroupStatus(0).path_index_plus1 > 1) break;
    ASSERT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), ChangeBy(row.change_to, false)), kOk);
    ExpectCornersWithinTheSCurveRate(c, row);
    if (HasFailure()) break;
  }
}

// The row's path, changed by value to `to` at every second cycle of its
// run, each on a fresh card.
void ChangeAtEveryCycle(const SCurveChangeRow& row, std::int32_t to) {
  int length = 0;
  {
    PathCard c;
    StartRow(c, row);
    length = static_cast<int>(RunToRest(c).velocity.size());
  }
  for (int at = 2; at < length; at += 2) {
    SCOPED_TRACE("change to " + std::to_string(to) + " at cycle " + std::to_string(at));
    PathCard c;
    StartRow(c, row);
    c.Tick(at);
    if (!c.Moving(0)) break;
    // Too near a line's corner to rise the change is refused, and the
    // caller told so; the line stops on its corner as planned.
    const std::uint32_t r = c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), ChangeBy(to, false));
    ASSERT_TRUE(r == kOk || r == MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL) << r;
    ExpectCornersWithinTheSCurveRate(c, row);
    if (::testing::Test::HasFailure()) break;
  }
}

// A change by value at any cycle of the run, also on a line that is
// already running late in the path: the line's stop from the peak the
// change plans has room for the profile's whole ramp, and comes to rest on
// the corner instead of reaching it still moving and stepping to rest.
TEST_P(SCurveStopModeChange, AChangeAtAnyCycleOfTheRunStopsEveryCornerWithinTheSCurveRate) {
  ChangeAtEveryCycle(GetParam(), GetParam().change_to);
}

// A lowering late in a line, with too little of it left to lower that far
// and still stop on the corner, lowers as far as the line allows.
TEST_P(SCurveStopModeChange, ALoweringAtAnyCycleOfTheRunStopsEveryCornerWithinTheSCurveRate) {
  for (const double f : {0.5, 0.6}) {
    ChangeAtEveryCycle(GetParam(), static_cast<std::int32_t>(GetParam().change_to * f));
    if (HasFailure()) return;
  }
}

// The driver's plans of the end-to-end sweep's paths (VelHigh, Acc, Dec
// before each), three members, each line at the velocity its length holds.
INSTANTIATE_TEST_SUITE_P(
    Paths, SCurveStopModeChange,
    ::testing::Values(
        // 21 %, 33,711, 320,004, 728,222: a raise for lines held below it.
        SCurveChangeRow{"ShortLinesRaised",
                        21,
                        320004,
                        728222,
                        23866,
                        {{{2645, -2485, 49}, 33711, 18084792, 732847, 0},
                         {{-1330, -1199, -1395}, 24175, 18084792, 96030587, 775},
                         {{1052, 1288, -916}, 22111, 18084792, 126055634, 410},
                         {{-988, 230, -567}, 17300, 18084792, 148087870, 331},
                         {{3252, -2620, 1392}, 33711, 18084792, 181041122, 207},
                         {{3158, -1545, -88}, 33711, 18084792, 96030587, 775},
                         {{}, 0, 1, 96030587, 775}}},
        // 30 %, 5,942, 49,720, 61,633.
        SCurveChangeRow{"SlowLines",
                        30,
                        49720,
                        61633,
                        4847,
                        {{{-430, 69, -378}, 4806, 1964947, 61895, 0},
                         {{-350, 9, -217}, 4059, 1964947, 3761622, 187},
                         {{468, 271, 41}, 4662, 1964947, 4437229, 133},
                         {{-225, -257, -160}, 3888, 1964947, 3843490, 177},
                         {{-394, 370, 53}, 4666, 1964947, 4816411, 120},
                         {{-203, 209, -202}, 3767, 1964947, 3846788, 177},
                         {{}, 0, 1, 4666518, 116}}},
        // 41 %, 13,662, 142,133, 166,301.
        SCurveChangeRow{"FourLines",
                        41,
                        142133,
                        166301,
                        7820,
                        {{{-405, -360, -231}, 8239, 6128242, 166609, 0},
                         {{-332, 171, 144}, 6789, 6128242, 13623811, 205},
                         {{-993, -956, 555}, 13662, 6128242, 17540822, 135},
                         {{-995, -394, 408}, 11488, 6128242, 8399447, 560},
                         {{}, 0, 1, 10270479, 390}}}),
    [](const ::testing::TestParamInfo<SCurveChangeRow>& i) { return std::string(i.param.name); });

TEST(RobotPathChange, AChangeInARobotPathRunsTheRestAtTheVelocityAskedFor) {
  // Lines at 20 to (250, 200) and at 100 to (250, 50); the change at 0.5 s.
  struct Row {
    const char* name;
    std::int32_t value;
    bool by_rate;
    std::int32_t first;
    std::int32_t second;
  };
  const Row rows[] = {
      {"by value 60", 60000, false, 60000, 60000},
      {"by rate 60 %", 60, true, 12000, 60000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RobotPathCard c;
    c.Line(250000, 200000, 20000);
    c.Line(250000, 50000, 100000);
    c.Close();
    ASSERT_EQ(c.Move(), kOk);
    c.Tick(500);
    ASSERT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), ChangeBy(row.value, row.by_rate)), kOk);
    ExpectTwoSegmentsRanAt(c, row.first, row.second, 10 * kStepBound);  // Acc and Dec 1,000,000
  }
}

TEST(RobotPathChange, ARaiseCarriedToASegmentNearTheBaseStaysWithinTheJointLimits) {
  // The second line passes 5 units from the base: J1 turns fastest there.
  // Queued at 20 (which the joints follow), it is raised to 100 by the
  // change in the first line; at 100 J1 would turn almost a degree a cycle
  // beyond the card's limit and the robot would stop from full speed.
  RobotPathCard c;
  c.Line(200000, 5000, 20000);
  c.Line(-200000, 5000, 20000);
  c.Close();
  ASSERT_EQ(c.Move(), kOk);
  c.Tick(300);
  ASSERT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), ChangeBy(100000, false)), kOk);
  double prev_j1 = 0.0;
  bool first = true;
  double steepest = 0.0;
  std::int32_t top = 0;
  for (int i = 0; i < 60000; ++i) {
    c.Tick();
    if (c.GroupStatus(0).path_index_plus1 == 2) top = std::max(top, c.GroupStatus(0).command_velocity);
    const double j1 = c.Position(0) / 1000.0;
    if (!first) steepest = std::max(steepest, std::fabs(j1 - prev_j1));
    first = false;
    prev_j1 = j1;
    const std::uint16_t s = c.GroupState(0);
    if (s == GP_PUB_READY || s == GP_PUB_ERROR_STOP) break;
  }
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  EXPECT_EQ(c.GroupError(0), kOk);
  EXPECT_LE(steepest, 1.0);  // degrees of J1 a cycle
  // Raised, as far as the joints allow.
  EXPECT_GT(top, 40000);
  EXPECT_LT(top, 100000);
  double j[4];
  for (int m = 0; m < 4; ++m) j[m] = c.Position(m) / 1000.0;
  double w[4];
  RbForward(c.fw().Params().robot, j, w);
  EXPECT_NEAR(w[0], -200000.0, 2.0);
  EXPECT_NEAR(w[1], 5000.0, 2.0);
}

}  // namespace
}  // namespace grouptest
