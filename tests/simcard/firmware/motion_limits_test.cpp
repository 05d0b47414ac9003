// Motions changed under way hold the limits a user set, cycle by cycle: the
// S-curve shaped with the user's percentage, stops that stop from any phase
// at their rate, changes of target that end on the new target or are
// refused, and nothing that crawls. Each row is a case a user met.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "motion_limits.h"
#include "mvx/error_codes.h"

namespace limitstest {
namespace {

// Moves `distance`, raises the velocity to `v` after `at` cycles and runs
// `after` cycles more.
void MoveRaisedAndRun(Machine& m, std::int32_t distance, int at, std::int32_t v, int after) {
  ASSERT_EQ(m.MoveRel(distance), MVX_SUCCESS);
  m.RunCycles(at);
  m.ChangeVel(v);
  m.RunCycles(after);
}

TEST(MotionLimits, SCurveAtFivePercentAcceleratesAtItsPeakRate) {
  UserProfile u{0, 100000, 500000, 500000, true, 5.0f};
  Machine m(u);
  ASSERT_EQ(m.MoveRel(100000), MVX_SUCCESS);
  ASSERT_TRUE(m.RunToEnd(5000));
  EXPECT_EQ(m.Position(), 100000);
}

TEST(MotionLimits, TargetChangedInAFivePercentSCurveDecelerationDoesNotCrawl) {
  UserProfile u{0, 50000, 200000, 200000, true, 5.0f};
  Machine m(u);
  ASSERT_EQ(m.MoveRel(40000), MVX_SUCCESS);
  m.RunUntil([&] { return (m.axis().phase & kPhaseDecelerating) != 0; });
  m.RunCycles(125);
  ASSERT_FALSE(m.Ready());
  const int at = m.cycles();
  const std::int32_t from = m.Position();
  ASSERT_EQ(m.ChangePos(140000), MVX_SUCCESS);
  const double shortest = ShortestCycles(m.axis().velocity, 140000 - from, u.vd, u.acc, u.dec);
  ASSERT_TRUE(m.RunToEnd(static_cast<int>(3 * shortest) + 100)) << "shortest " << shortest;
  EXPECT_EQ(m.Position(), 140000);
  EXPECT_LE(m.cycles() - at, 3 * shortest + 100);
}

// A decelerating stop of a velocity move at every phase of its S-curve, at
// 1 % to 50 %: it stops, at its rate, within the time that rate allows.
TEST(MotionLimits, SCurveVelocityMoveStopsFromEveryPhase) {
  for (float pct : {1.0f, 5.0f, 20.0f, 50.0f}) {
    for (int at : {1, 3, 20, 60, 120, 200, 249, 250, 251, 400}) {
      SCOPED_TRACE("percent " + std::to_string(pct) + " stop at " + std::to_string(at));
      UserProfile u{0, 50000, 200000, 200000, true, pct};
      Machine m(u);
      ASSERT_EQ(m.MoveVel(), MVX_SUCCESS);
      m.RunCycles(at);
      const float v = m.axis().velocity;
      ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
      const double bound = 3 * (v / u.dec * 1000.0) + 60;
      ASSERT_TRUE(m.RunToEnd(static_cast<int>(bound))) << "from " << v;
    }
  }
}

TEST(MotionLimits, TargetBehindTheAxisIsRefusedAndTheMoveGoesOn) {
  UserProfile u{0, 50000, 200000, 200000};
  Machine m(u);
  ASSERT_EQ(m.MoveRel(100000), MVX_SUCCESS);
  m.RunCycles(600);
  ASSERT_FALSE(m.Ready());
  EXPECT_EQ(m.ChangePos(20000), MVX_ERR_AX_INVALID_DISTANCE);
  ASSERT_TRUE(m.RunToEnd(5000));
  EXPECT_EQ(m.Position(), 100000);
}

// A target that the axis can no longer reach at its deceleration is
// refused; one it can reach ends exactly there, without accelerating again
// when it is nearer than the target in force.
TEST(MotionLimits, NearerTargetInTheDecelerationEndsOnItOrIsRefused) {
  for (bool s : {false, true}) {
    for (int into : {1, 20, 60, 120}) {
      for (std::int32_t n : {39000, 39500, 39900, 40500, 45000}) {
        SCOPED_TRACE(std::string(s ? "S" : "T") + " " + std::to_string(into) + " ms into the deceleration, target " +
                     std::to_string(n));
        UserProfile u{0, 50000, 200000, 200000, s, 20.0f};
        Machine m(u);
        ASSERT_EQ(m.MoveRel(40000), MVX_SUCCESS);
        m.RunUntil([&] { return (m.axis().phase & kPhaseDecelerating) != 0; });
        m.RunCycles(into);
        if (m.Ready()) continue;
        const float v = m.axis().velocity;
        const std::uint32_t rc = m.ChangePos(n);
        if (rc == MVX_SUCCESS) {
          ASSERT_TRUE(m.RunToEnd(5000));
          EXPECT_EQ(m.Position(), n);
          if (n < 40000) {
            EXPECT_LE(m.peak_velocity(), u.vd + 1.0f);
          }
        } else {
          EXPECT_EQ(rc, MVX_ERR_AX_INVALID_DISTANCE) << "from " << v;
          ASSERT_TRUE(m.RunToEnd(5000));
          EXPECT_EQ(m.Position(), 40000);
        }
      }
    }
  }
}

// A stop with its own deceleration during a deceleration starts from the
// velocity the axis has and stops at that rate, or at the target if that
// comes first.
TEST(MotionLimits, StopDecExInsideADecelerationStartsFromTheVelocity) {
  for (bool s : {false, true}) {
    for (std::int32_t dec : {50000, 200000, 800000}) {
      for (int into : {5, 40, 100}) {
        SCOPED_TRACE(std::string(s ? "S" : "T") + " dec " + std::to_string(dec) + " " + std::to_string(into) +
                     " ms into the deceleration");
        UserProfile u{0, 100000, 400000, 400000, s, 20.0f};
        Machine m(u);
        ASSERT_EQ(m.MoveRel(60000), MVX_SUCCESS);
        m.RunUntil([&] { return (m.axis().phase & kPhaseDecelerating) != 0; });
        m.RunCycles(into);
        if (m.Ready()) continue;
        const float v = m.axis().velocity;
        ASSERT_EQ(m.StopDecEx(dec), MVX_SUCCESS);
        const double bound = 3 * (v / std::min(dec, u.dec) * 1000.0) + 60;
        ASSERT_TRUE(m.RunToEnd(static_cast<int>(bound))) << "from " << v;
        EXPECT_LE(m.Position(), 60000);
      }
    }
  }
}

TEST(MotionLimits, StopDuringAVelocityLoweringStops) {
  for (bool s : {false, true}) {
    for (bool ptp : {false, true}) {
      SCOPED_TRACE(std::string(s ? "S" : "T") + (ptp ? " point to point" : " velocity move"));
      UserProfile u{0, 50000, 200000, 200000, s, 20.0f};
      Machine m(u);
      ASSERT_EQ(ptp ? m.MoveRel(1000000) : m.MoveVel(), MVX_SUCCESS);
      m.RunCycles(500);
      ASSERT_EQ(m.ChangeVel(20000), MVX_SUCCESS);
      m.RunCycles(20);
      const float v = m.axis().velocity;
      ASSERT_GT(v, 20000.0f);
      ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
      const double bound = 3 * (v / u.dec * 1000.0) + 60;
      ASSERT_TRUE(m.RunToEnd(static_cast<int>(bound))) << "from " << v;
      EXPECT_LT(m.Position(), 1000000);
    }
  }
}

// S-curve motions a user met, each with the commands that broke a limit:
// every cycle holds the machine's checks, the steepest cycle, the drop to
// rest at the end included, stays within the peak rate of the ramps in
// force (rate / (1 - p), to 5 %: the whole cycles a ramp is shaped in),
// every motion ends within a few times the shortest time its limits allow,
// a stop within twice the time its rate takes, and a move that was not
// stopped ends on its last target.
struct Event {
  enum Kind { kNone, kChangePos, kChangeVel, kStopDec, kStopDecEx } kind = kNone;
  int at = 0;          // cycles after the move's command
  double value = 0.0;  // the new target, velocity or deceleration
};

struct SRow {
  const char* what;
  UserProfile u;
  std::int32_t distance;  // 0: a velocity move
  Event first;
  Event second;
  Event third = {};
};

using E = Event;
const SRow kSRows[] = {
    {"jerk phase of 1.5 ms at 3 %: the ramp peaked a cycle of jerk above its rate",
     {0, 100000, 2000000, 2000000, true, 3.0f}, 50000, {}, {}},
    {"1 % with a short ramp: cut from 16,667 pulses/s to 0 at the target",
     {0, 100000, 5000000, 5000000, true, 1.0f}, 50000, {}, {}},
    {"47 %: the final deceleration peaked 13 % above its rate",
     {0, 71874, 197882, 990584, true, 47.0f}, 26092, {}, {}},
    {"a start velocity: steps down and a plateau above it before the end",
     {36795, 148366, 392214, 1266549, true, 19.0f}, 18761, {}, {}},
    {"a lowering at 4 % ended with a step onto its new velocity",
     {3084, 19361, 44150, 43425, true, 4.0f}, 14692, {E::kChangeVel, 417, 11522}, {}},
    {"a lowering at 5 % ended with a step onto its new velocity",
     {0, 97658, 588223, 346104, true, 5.0f}, 84681, {E::kChangeVel, 312, 37295}, {}},
    {"a stop at 1 % in a short move's deceleration: cut at the target from 17,745 pulses/s",
     {0, 112902, 4206102, 2344291, true, 1.0f}, 10066, {E::kStopDec, 112}, {}},
    {"a stop with its own rate at 1 %: ran at half of it and was cut at the target",
     {0, 71224, 2102993, 189486, true, 1.0f}, 77004, {E::kStopDecEx, 1022, 253184}, {}},
    {"a raise of a short move: no room left to stop, cut from 9,910 pulses/s",
     {0, 5253, 55358, 238293, true, 39.0f}, 924, {E::kChangeVel, 90, 9910}, {}},
    {"a lowering with no room for its stop before the target decelerates onto it",
     {0, 116192, 976658, 1177984, true, 39.0f}, 17982, {E::kChangeVel, 155, 40637}, {}},
    {"a farther target in the last cycles of the deceleration crawled onto it",
     {0, 87030, 542908, 570271, true, 23.0f}, 44505, {E::kChangePos, 661, 56116}, {}},
    {"a farther target as the move ends: answered 0, the axis stayed on the old one",
     {0, 20636, 386340, 654119, true, 43.0f}, 3056, {E::kChangePos, 188, 6853}, {}},
    {"a short move with a start velocity: a cruise of a few cycles keeps its velocity",
     {530, 2822, 22616, 19323, true, 41.0f}, 413, {}, {}},
    {"a softer stop in a lowering: held, then stretched onto the old target",
     {0, 29353, 1294889, 75717, true, 44.0f}, 27764, {E::kChangeVel, 237, 18249}, {E::kStopDecEx, 352, 38942}},
    {"a stop with its own rate at 1 %: its jerk overflowed the word, ran at 55 % of the rate",
     {0, 139237, 684663, 764668, true, 1.0f}, 74601, {E::kStopDecEx, 658, 1939357}, {}},
    {"a stop in a lowering at 4 %: the move's jerk over the smaller span ran 23 % below the rate",
     {0, 143405, 463328, 392103, true, 4.0f}, 1000000, {E::kChangeVel, 406, 35816}, {E::kStopDec, 593}},
    {"a stop during the acceleration at 8 %: the move's jerk over the smaller span ran 44 % below the rate",
     {0, 30189, 584728, 77413, true, 8.0f}, 11775, {E::kChangeVel, 17, 11708}, {E::kStopDec, 18}},
    {"a steep stop at 14 %: its jerk phases, lengthened in its few cycles, peaked 10 % above the rate",
     {0, 53010, 195813, 2573031, true, 14.0f}, 40530, {E::kStopDecEx, 840, 5680846}, {}},
    {"two lowerings at 1 %: the second took the first one's shaped jerk for the rate in force",
     {0, 31885, 300628, 125299, true, 1.0f}, 0, {E::kChangeVel, 219, 21418}, {E::kChangeVel, 283, 17055},
     {E::kStopDec, 794}},
    {"two raises above the driving velocity at 22 %: the second took the first one's lowered jerk",
     {0, 219485, 679098, 553016, true, 22.0f}, 5000000, {E::kChangeVel, 130, 428376}, {E::kChangeVel, 191, 420524},
     {E::kStopDec, 1061}},
};

// (A case of its own per row: a broken limit stops the row it breaks.)
class SCurveCase : public ::testing::TestWithParam<SRow> {};

TEST_P(SCurveCase, HoldsItsRatesAndEndsOnTarget) {
  const SRow& row = GetParam();
  SCOPED_TRACE(row.what);
  const UserProfile& u = row.u;
  Machine m(u);
  ASSERT_EQ(row.distance != 0 ? m.MoveRel(row.distance) : m.MoveVel(), MVX_SUCCESS);
  double farthest = row.distance;
  double slowest = u.vd;
  double softest = u.dec;
  double hardest = m.planned().dec;  // the steepest deceleration in force
  int stop_at = -1;
  double stop_cycles = 0.0;  // the time the stop's rate takes
  for (const Event& e : {row.first, row.second, row.third}) {
    if (e.kind == Event::kNone) continue;
    m.RunCycles(e.at - m.cycles());
    ASSERT_FALSE(HasFatalFailure());
    if (m.Ready()) continue;
    const auto n = static_cast<std::int32_t>(e.value);
    switch (e.kind) {
      case Event::kChangePos: {
        const std::uint32_t rc = m.ChangePos(n);
        // Taken, or refused as a target the axis cannot reach.
        ASSERT_TRUE(rc == MVX_SUCCESS || rc == MVX_ERR_AX_INVALID_DISTANCE) << std::hex << rc;
        farthest = std::max<double>(farthest, n);
        break;
      }
      case Event::kChangeVel:
        m.ChangeVel(n);
        slowest = std::min<double>(slowest, n);
        break;
      case Event::kStopDec:
        stop_at = m.cycles();
        stop_cycles = (m.axis().velocity - u.vs) / u.dec * 1000.0;
        ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
        break;
      default:
        stop_at = m.cycles();
        stop_cycles = (m.axis().velocity - u.vs) / n * 1000.0;
        ASSERT_EQ(m.StopDecEx(n), MVX_SUCCESS);
        softest = std::min<double>(softest, n);
        hardest = std::max<double>(hardest, n);
        break;
    }
  }
  const double bound = 4.0 * ShortestCycles(0, farthest, slowest, u.acc, softest) + 400.0;
  ASSERT_TRUE(m.RunToEnd(static_cast<int>(bound))) << "no end within " << bound << " cycles";
  EXPECT_LE(m.steepest_step(), m.rate_in_force() * 1.05 / 1000.0 + 2.0);
  EXPECT_LE(m.end_step(), m.rate_in_force() * 1.05 / 1000.0 + 2.0);
  EXPECT_LE(m.braking(), hardest / (1.0 - u.pct / 100.0) * 1.05 / 1000.0 + 2.0) << "braking beyond the rate";
  if (stop_at >= 0) {
    EXPECT_LE(m.cycles() - stop_at, 2.0 * stop_cycles + 20.0) << "a stop slower than its rate";
    EXPECT_LE(m.stop_overrun(), 0.0) << "a stop farther than its rate";
  }
  if (!m.stopped()) {
    EXPECT_EQ(m.Position(), m.target());
  }
}

INSTANTIATE_TEST_SUITE_P(MotionLimits, SCurveCase, ::testing::ValuesIn(kSRows));

// S-curve moves whose ramps take 3 or 4 cycles: the cruise ran a cycle
// before it weighed its room, and the final deceleration after it was
// squeezed into one or two cycles. Every cycle now holds the machine's
// checks (the acceleration turns by no more than twice a cycle of the
// jerk), the move ends on its target and, where its acceleration left the
// room for it, brakes within its rate. (The first row's acceleration, at a
// jerk its word clips, reaches the driving velocity with 18 pulses left
// where its ramp needs 20: no landing fits from any cycle of it.)
TEST(MotionLimits, SCurveRampsOfAFewCyclesTurnWithinTheJerk) {
  struct Row {
    const char* what;
    UserProfile u;
    std::int32_t distance;
    bool room;  // the acceleration leaves the final deceleration its room
  } rows[] = {
      {"4 cycles at 35 %: dropped 7,000 pulses/s in a cycle after a cruise, 5,499 its jerk's turn",
       {0, 10000, 4000000, 2500000, true, 35.0f}, 45, false},
      {"4 and 5 cycles with a start velocity: turned by 5,250 against 4,299",
       {2000, 10000, 2666666, 2000000, true, 50.0f}, 49, true},
      {"3 and 6 cycles at 35 %: a cruise cycle raised to 7,000 pulses/s, then 3,500 off in one",
       {0, 10000, 3333333, 1666666, true, 35.0f}, 27, true},
      {"3 and 6 cycles at 50 %: the same, 4,500 off in one", {0, 10000, 3333333, 1666666, true, 50.0f}, 27, true},
      {"3.5 and 6 cycles at 50 %: 3,500 off in a cycle after a cruise",
       {0, 10000, 2857142, 1666666, true, 50.0f}, 28, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Machine m(row.u);
    ASSERT_EQ(m.MoveRel(row.distance), MVX_SUCCESS);
    ASSERT_TRUE(m.RunToEnd(1000));
    EXPECT_EQ(m.Position(), row.distance);
    if (row.room) {
      EXPECT_LE(m.braking(), m.planned().dec / (1.0 - row.u.pct / 100.0) * 1.05 / 1000.0 + 2.0);
    }
  }
}

// A ramp's first cycle also drops the fraction of the velocity it starts
// from and the half pulse/s of the ramp formula.
constexpr double kRounding = 2.0;

// A farther target given in a trapezoid's final deceleration, too near to
// run its ramps to the driving velocity again: the axis runs up to what the
// distance allows (or holds its velocity) and brakes at its deceleration,
// instead of braking onto the target over the whole distance (which took
// 720 cycles of 22 pulses/s a cycle from 15,641 pulses/s).
TEST(MotionLimits, FartherTargetInATrapezoidsDecelerationDoesNotCrawl) {
  struct Row {
    UserProfile u;
    std::int32_t distance;
    float at_velocity;  // the change comes once the deceleration is below this
    std::int32_t target;
  } rows[] = {
      {{0, 265681, 1485493, 2578895}, 28582, 15700.0f, 34168},
      {{0, 265681, 1485493, 2578895}, 28582, 60000.0f, 30000},
      {{0, 50000, 200000, 200000}, 40000, 20000.0f, 41000},
      {{0, 50000, 200000, 200000}, 40000, 5000.0f, 45000},
      {{3000, 20000, 100000, 400000}, 10000, 8000.0f, 10400},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("vd " + std::to_string(row.u.vd) + " from " + std::to_string(row.at_velocity) + " to " +
                 std::to_string(row.target));
    Machine m(row.u);
    ASSERT_EQ(m.MoveRel(row.distance), MVX_SUCCESS);
    m.RunUntil([&] { return m.axis().phase == PH_T_DEC && m.axis().velocity < row.at_velocity; });
    ASSERT_FALSE(m.Ready());
    const int at = m.cycles();
    const double shortest = ShortestCycles(m.axis().velocity, row.target - m.Position(), row.u.vd,
                                           m.planned().acc, m.planned().dec);
    m.ResetBraking();
    ASSERT_EQ(m.ChangePos(row.target), MVX_SUCCESS);
    ASSERT_TRUE(m.RunToEnd(static_cast<int>(3 * shortest) + 20)) << "shortest " << shortest;
    EXPECT_EQ(m.Position(), row.target);
    EXPECT_LE(m.cycles() - at, 3 * shortest + 20);
    EXPECT_LE(m.braking(), m.planned().dec / 1000.0 + kRounding);
  }
}

// After a change of velocity and a farther target the final deceleration
// starts at the cycle from which the deceleration in force still reaches
// the target, and never brakes harder (it ran 6 % above it, its start
// overshot by a cycle of travel); short ramps whose cruise is cut to whole
// cycles likewise.
TEST(MotionLimits, TrapezoidDecelerationNeverBrakesAboveItsRate) {
  struct Row {
    UserProfile u;
    std::int32_t distance;
    int vel_at;  // 0: no change of velocity
    std::int32_t velocity;
    int pos_at;  // 0: no change of target
    std::int32_t target;
  } rows[] = {
      {{0, 12290, 38541, 73694}, 2325, 300, 2528, 331, 2984},
      {{0, 12290, 38541, 73694}, 2325, 300, 2528, 391, 2984},
      {{0, 12290, 38541, 73694}, 2325, 300, 2528, 451, 2984},
      {{0, 12290, 38541, 73694}, 2325, 319, 2528, 360, 2984},
      {{0, 50000, 200000, 200000}, 40000, 0, 0, 300, 52345},
      {{0, 50000, 200000, 200000}, 40000, 0, 0, 500, 47777},
      // Ramps of a few tens of cycles and a cruise of a few.
      {{0, 3834, 44417, 103652}, 362, 127, 8359, 0, 0},
      {{0, 3834, 44417, 103652}, 362, 0, 0, 0, 0},
      {{0, 25442, 169289, 390666}, 3327, 0, 0, 115, 2771},
      // A raise too near the target to reach its new velocity.
      {{0, 102973, 1827237, 5117128}, 7043, 39, 137244, 0, 0},
      {{0, 35339, 164779, 825147}, 11203, 291, 48364, 0, 0},
      // A nearer target in the cruise from which the axis must brake at once.
      {{0, 345582, 909639, 15651449}, 176990, 0, 0, 583, 139740},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("vd " + std::to_string(row.u.vd) + " distance " + std::to_string(row.distance) + " velocity at " +
                 std::to_string(row.vel_at) + " target at " + std::to_string(row.pos_at));
    Machine m(row.u);
    ASSERT_EQ(m.MoveRel(row.distance), MVX_SUCCESS);
    std::int32_t target = row.distance;
    if (row.vel_at != 0) {
      m.RunCycles(row.vel_at - m.cycles());
      ASSERT_FALSE(m.Ready());
      m.ChangeVel(row.velocity);
    }
    if (row.pos_at != 0) {
      m.RunCycles(row.pos_at - m.cycles());
      ASSERT_FALSE(m.Ready());
      if (m.ChangePos(row.target) == MVX_SUCCESS) target = row.target;
    }
    m.ResetBraking();
    ASSERT_TRUE(m.RunToEnd(20000));
    EXPECT_EQ(m.Position(), target);
    EXPECT_LE(m.braking(), m.planned().dec / 1000.0 + kRounding);
  }
}

// A slow velocity move (under a pulse a cycle) stopped at any cycle of its
// cruise: its ramp never emits a pulse backward (the cruise rounded its
// position up, the ramp truncated it again).
TEST(MotionLimits, SlowVelocityMoveStoppedAtAnyCycleNeverStepsBack) {
  for (int stop_at = 304; stop_at < 700; ++stop_at) {
    SCOPED_TRACE("stop at " + std::to_string(stop_at));
    UserProfile u{0, 2147, 22353, 87486};
    Machine m(u);
    ASSERT_EQ(m.MoveVel(), MVX_SUCCESS);
    m.RunCycles(303 - m.cycles());
    ASSERT_EQ(m.ChangeVel(431), MVX_SUCCESS);
    m.RunCycles(stop_at - m.cycles());
    ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
    ASSERT_TRUE(m.RunToEnd(200));
  }
}

// A change of target in the cycles after the profile has ended (the axis
// still waits out the end of its move) is refused: nothing is left to run
// to it, and the axis stays on the target it reached.
TEST(MotionLimits, TargetChangedAfterTheProfileEndedIsRefused) {
  UserProfile u{2844, 20839, 206945, 498405};
  Machine m(u);
  ASSERT_EQ(m.MoveRel(2227), MVX_SUCCESS);
  m.RunUntil([&] { return m.axis().phase == PH_IDLE; });
  ASSERT_FALSE(m.Ready());
  EXPECT_EQ(m.ChangePos(2699), MVX_ERR_AX_INVALID_DISTANCE);
  ASSERT_TRUE(m.RunToEnd(100));
  EXPECT_EQ(m.Position(), 2227);
}

// A decelerating stop posted while an S-curve accelerates (start 0, driving
// 100,000 pulses/s, acceleration and deceleration 200,000, 50 %): the stop
// first takes the acceleration out at its jerk, then stops; its
// acceleration never jumped from +159,000 to -10,000 pulses/s^2 in a cycle.
TEST(MotionLimits, SCurveStopDuringTheAccelerationTakesTheAccelerationOutFirst) {
  for (int at = 5; at <= 150; at += 5) {
    SCOPED_TRACE("stop at cycle " + std::to_string(at));
    UserProfile u{0, 100000, 200000, 200000, true, 50.0f};
    Machine m(u);
    ASSERT_EQ(m.MoveRel(2000000), MVX_SUCCESS);
    m.RunCycles(at - 1 - m.cycles());
    const float before = m.axis().velocity;
    m.RunCycles(1);
    ASSERT_GT(m.axis().velocity, before);  // accelerating
    const int from = m.cycles();
    const double v = m.axis().velocity;
    ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
    // (The stop's time at its rate, and the jerk phases that take the
    // acceleration out and bring the deceleration in.)
    const double jerk_time = 0.5 * u.vd / u.acc;
    ASSERT_TRUE(m.RunToEnd(static_cast<int>(2.0 * (v / u.dec + 2.0 * jerk_time) * 1000.0) + 20));
    EXPECT_LE(m.sharpest_turn(), 2.0 * m.jerk_in_force() * 1e-6 + 4.0);
    EXPECT_LE(m.stop_overrun(), 0.0);
    EXPECT_LT(m.Position(), 2000000);
    EXPECT_GT(m.cycles(), from);
  }
}

// The same move stopped at every cycle of its acceleration, at its own
// deceleration and at a stop rate of its own: the stop is planned from the
// velocity and acceleration the axis has, so the acceleration turns within
// the jerk in force (no slack beyond the rounding of a cycle's velocity),
// and the stop ends within its rate's distance.
TEST(MotionLimits, SCurveStopAtAnyCycleOfTheAccelerationTurnsWithinTheJerk) {
  for (const bool own_rate : {false, true}) {
    for (int at = 5; at <= 150; ++at) {
      SCOPED_TRACE(std::string(own_rate ? "a stop at 300,000" : "a stop") + " at cycle " + std::to_string(at));
      UserProfile u{0, 100000, 200000, 200000, true, 50.0f};
      Machine m(u);
      ASSERT_EQ(m.MoveRel(2000000), MVX_SUCCESS);
      m.RunCycles(at - m.cycles());
      ASSERT_EQ(own_rate ? m.StopDecEx(300000) : m.StopDec(), MVX_SUCCESS);
      ASSERT_TRUE(m.RunToEnd(4000));
      EXPECT_LE(m.sharpest_turn(), m.jerk_in_force() * 1e-6 + 1.0);
      EXPECT_LE(m.stop_overrun(), 0.0);
      EXPECT_LT(m.Position(), 2000000);
    }
  }
}

// A stop with its own rate whose ramp would carry the axis past its target
// ends on the target on the move's own deceleration, no later than the
// whole stop at its rate would end: a trapezoid (VelLow 395, VelHigh
// 31,720, Acc 130,624, Dec 129,434) moving 16,632 pulses, stopped at 83,269
// near the end of its cruise, ended on the target after 0.379 s where that
// stop takes 0.344 s (it braked at the softer rate that fits the distance).
TEST(MotionLimits, StopDecExPastTheTargetEndsOnItNoLaterThanItsOwnStop) {
  const UserProfile u{395, 31720, 130624, 129434};
  int tried = 0;
  for (int at = 418; at <= 540; at += 3) {
    SCOPED_TRACE("stop at cycle " + std::to_string(at));
    Machine m(u);
    ASSERT_EQ(m.MoveRel(16632), MVX_SUCCESS);
    m.RunCycles(at - m.cycles());
    if (m.Ready()) break;
    const double v = m.axis().velocity;
    const double own_stop = (v * v - u.vs * static_cast<double>(u.vs)) / (2.0 * 83269.0);
    // (Only where the target lies within what that stop runs over.)
    if (16632 - m.Position() >= own_stop) continue;
    ++tried;
    const int from = m.cycles();
    ASSERT_EQ(m.StopDecEx(83269), MVX_SUCCESS);
    ASSERT_TRUE(m.RunToEnd(2000));
    EXPECT_EQ(m.Position(), 16632);
    // The whole stop's cycles at its rate, and the cycle that ends it.
    EXPECT_LE(m.cycles() - from, std::ceil((v - u.vs) / 83269.0 * 1000.0) + 1.0) << "from " << v;
  }
  EXPECT_GT(tried, 10);
}

// A decelerating stop during a raise of an S-curve takes the acceleration
// out at least at the jerk of the move's own ramp up, so it gains no more
// than that ramp's jerk-down would (p / (2 (1 - p)) of its span), and the
// cycle that takes it one cycle of the ramp's peak: at 29 % (VelLow 17,123,
// VelHigh 62,154, Acc 373,580, Dec 173,006), raised to 104,176 at 35 ms and
// stopped about 40 ms later at 48,090 pulses/s, the stop sped the axis up
// to 63,586 (the raise's softer jerk over its wider span). A stop with its
// own rate that lands on the target does so too (at 7 %, raised to 367,120
// and stopped at 455,083 near 290,000 pulses/s, whole cycles softened the
// landing's lead-in to 19,900 pulses/s above).
TEST(MotionLimits, StopDuringAnSCurveRaiseGainsNoMoreThanTheMovesOwnRamp) {
  struct Case {
    UserProfile u;
    std::int32_t distance;
    int raise_at;
    std::int32_t raise_to;
    std::int32_t stop_rate;  // 0: the deceleration in force
    std::vector<int> stops_at;
  };
  const Case cases[] = {
      {{17123, 62154, 373580, 173006, true, 29.0f}, 34472, 35, 104176, 0, {55, 65, 75, 85}},
      {{0, 204654, 1940847, 1299623, true, 7.0f}, 199966, 540, 367120, 455083, {560, 575, 590}},
  };
  for (const Case& c : cases) {
    const double p = c.u.pct / 100.0;
    const double gain = p / (2.0 * (1.0 - p)) * (c.u.vd - c.u.vs) + c.u.acc / (1.0 - p) / 1000.0;
    for (int at : c.stops_at) {
      SCOPED_TRACE(std::to_string(c.u.pct) + " %, stop at cycle " + std::to_string(at));
      Machine m(c.u);
      ASSERT_EQ(m.MoveRel(c.distance), MVX_SUCCESS);
      m.RunCycles(c.raise_at - m.cycles());
      m.ChangeVel(c.raise_to);
      m.RunCycles(at - m.cycles());
      ASSERT_NE(m.axis().phase & kPhaseAccelerating, 0);
      const double v = m.axis().velocity;
      ASSERT_EQ(c.stop_rate > 0 ? m.StopDecEx(c.stop_rate) : m.StopDec(), MVX_SUCCESS);
      ASSERT_TRUE(m.RunToEnd(4000));
      EXPECT_LE(m.peak_velocity(), v + gain + 2.0);
      EXPECT_LE(m.stop_overrun(), 0.0);
    }
  }
}

// A decelerating stop during an S-curve's final deceleration that a change
// of velocity fitted to the distance left (so softer than the rate in force)
// stops at its rate where that ends short of the target: 1 % (VelLow 1,082,
// VelHigh 59,648, Acc 2,150,321, Dec 2,605,160) moving 7,967 pulses, raised
// to 68,790 at 118 ms and stopped 37 ms later at 32,339 pulses/s with 437
// pulses to go, it ran on to the target where its rate stops it in about
// 200.
TEST(MotionLimits, StopInASofterFinalDecelerationStopsAtItsRate) {
  UserProfile u{1082, 59648, 2150321, 2605160, true, 1.0f};
  Machine m(u);
  MoveRaisedAndRun(m, 7967, 118, 68790, 37);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(m.axis().phase, PH_S_DEC);
  ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
  ASSERT_TRUE(m.RunToEnd(2000));
  EXPECT_LE(m.stop_overrun(), 0.0);
  EXPECT_LT(m.Position(), 7967);
}

// An S-curve lowered to just above its start velocity cruises within a
// pulse/s of it; a stop with its own deceleration there ends at once, as
// its rate allows, at any rate (it ran 14 cycles at a jerk read from the
// rate itself, 2.4 pulses beyond its room).
TEST(MotionLimits, StopDecExWithinAPulsePerSecondOfTheStartVelocityStopsAtItsRate) {
  for (double factor : {0.5, 1.0, 2.180554, 10.0}) {
    SCOPED_TRACE("stop at x" + std::to_string(factor));
    UserProfile u{678, 2513, 38925, 41102, true, 4.0f};
    Machine m(u);
    ASSERT_EQ(m.MoveRel(520), MVX_SUCCESS);
    m.RunCycles(90);
    ASSERT_EQ(m.ChangeVel(679), MVX_SUCCESS);
    m.RunCycles(127);
    ASSERT_EQ(static_cast<std::int32_t>(m.axis().velocity), u.vs);
    ASSERT_GT(m.axis().velocity, static_cast<float>(u.vs));
    const int from = m.cycles();
    ASSERT_EQ(m.StopDecEx(static_cast<std::int32_t>(u.dec * factor)), MVX_SUCCESS);
    ASSERT_TRUE(m.RunToEnd(2000));
    // (The stop's cycle, and the cycles the end of a profile is held back.)
    EXPECT_LE(m.cycles() - from, 10);
    EXPECT_LE(m.stop_overrun(), 0.0);
    EXPECT_LT(m.Position(), 520);
  }
}

// A short 1 % S-curve whose acceleration comes out within a whole cycle of
// its driving velocity runs its own ramps: it once landed from the middle
// of its acceleration by a plan that crept in at 2,120 pulses/s for 80
// cycles (VelLow 1,990, VelHigh 14,066, Acc 377,136, Dec 174,727, 994
// pulses, raised by 11 % at 42 ms), so that a stop 109 ms later, in that
// crawl, ran on 44 pulses beyond its rate.
TEST(MotionLimits, ShortOnePercentSCurveRunsItsOwnRampsAndStopsAtItsRate) {
  UserProfile u{1990, 14066, 377136, 174727, true, 1.0f};
  Machine m(u);
  MoveRaisedAndRun(m, 994, 42, 15656, 109);
  ASSERT_FALSE(HasFatalFailure());
  if (!m.Ready()) {
    ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
  }
  ASSERT_TRUE(m.RunToEnd(2000));
  const double shortest = ShortestCycles(0, 994, u.vd, u.acc, u.dec);
  EXPECT_LE(m.cycles(), shortest + 20) << "shortest " << shortest;
  if (m.stopped()) {
    EXPECT_LE(m.stop_overrun(), 0.0) << "a stop farther than its rate";
  } else {
    EXPECT_EQ(m.Position(), 994);
  }
}

// A farther target taken low in the final deceleration of a raised S-curve
// rises over a wider span than the move's acceleration jerk was planned
// for, and at that jerk lowered in proportion peaks at the move's rate: 30 %
// (VelHigh 9,978, Acc 257,965, Dec 127,046) moving 3,021 pulses, its
// velocity raised to 23,743 at 33 ms and its target doubled to 6,053 at 866
// pulses/s 217 ms later, rose at the unlowered jerk to 477 pulses/s in a
// cycle against the 466 its rate allows.
TEST(MotionLimits, FartherTargetLowInARaisedSCurvesDecelerationRisesAtItsRate) {
  UserProfile u{0, 9978, 257965, 127046, true, 30.0f};
  Machine m(u);
  MoveRaisedAndRun(m, 3021, 33, 23743, 217);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(m.Ready());
  ASSERT_EQ(m.ChangePos(6053), MVX_SUCCESS);
  ASSERT_TRUE(m.RunToEnd(4000));
  EXPECT_EQ(m.Position(), 6053);
}

// The acceleration of an S-curve with a constant part goes on into the
// jerk-down without a dip: the cycle that crosses from one phase into the
// next runs the rest of its time in the next (the velocity's increment went
// 571 -> 3 -> 566 pulses/s at 30 %, 833 -> 1 -> 828 at 40 %).
TEST(MotionLimits, SCurveAccelerationHasNoDipAtTheEndOfItsConstantPart) {
  for (float pct : {10.0f, 30.0f, 40.0f}) {
    SCOPED_TRACE("percent " + std::to_string(pct));
    UserProfile u{0, 80000, 400000, 400000, true, pct};
    Machine m(u);
    ASSERT_EQ(m.MoveVel(), MVX_SUCCESS);
    float prev = m.axis().velocity;
    double prev_step = -1.0;
    for (int i = 0; i < 400 && (m.axis().phase & kPhaseAccelerating) != 0; ++i) {
      m.RunCycles(1);
      const double step = static_cast<double>(m.axis().velocity) - prev;
      // (The acceleration's change of a cycle: a cycle of its jerk, and the
      // rounding of the ramp formulas.)
      if (prev_step >= 0.0) {
        EXPECT_LE(std::fabs(step - prev_step), m.jerk_in_force() * 1e-6 * 1.5 + 3.0) << "cycle " << m.cycles();
      }
      prev_step = step;
      prev = m.axis().velocity;
    }
    EXPECT_EQ(m.axis().phase, PH_S_CONST);
    ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
    ASSERT_TRUE(m.RunToEnd(2000));
  }
}


// An S-curve stop brakes at the deceleration the user set also where the
// jerk of that rate over the move's ramps does not fit the card's 32-bit
// word: at 1 % (VelHigh 170,743, Acc 1,108,411, Dec 2,187,161) a stop in the
// cruise of a move of 12,658 pulses, at about 103,600 pulses/s, ran on to
// the target (3,606 pulses) where its rate stops it in about 2,456: the
// deceleration was lowered to the one whose jerk fits.
TEST(MotionLimits, SCurveStopAtARateWhoseJerkOverflowsTheWordBrakesAtThatRate) {
  struct Case {
    UserProfile u;
    std::int32_t distance;  // 0: a velocity move
    int stop_at;            // cycle
  };
  const Case cases[] = {
      {{0, 170743, 1108411, 2187161, true, 1.0f}, 12658, 120},
      {{0, 170743, 1108411, 2187161, true, 1.0f}, 0, 300},
      {{0, 400000, 3000000, 6000000, true, 2.0f}, 500000, 400},
      {{1000, 400000, 3000000, 6000000, true, 2.0f}, 0, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("distance " + std::to_string(c.distance) + " stop at " + std::to_string(c.stop_at));
    Machine m(c.u);
    ASSERT_EQ(c.distance > 0 ? m.MoveRel(c.distance) : m.MoveVel(), MVX_SUCCESS);
    // (The jerk of the deceleration over the move's ramps overflows.)
    ASSERT_EQ(m.planned().dec_jerk, INT32_MAX);
    m.RunCycles(c.stop_at - m.cycles());
    ASSERT_EQ(m.axis().phase, PH_S_CONST);
    const double v = m.axis().velocity;
    ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
    ASSERT_TRUE(m.RunToEnd(static_cast<int>(3.0 * v / c.u.dec * 1000.0) + 40));
    EXPECT_LE(m.stop_overrun(), 0.0) << "from " << v;
    if (c.distance > 0) {
      EXPECT_LT(m.Position(), c.distance);
    }
  }
}

// A second change of velocity while the first one's ramp runs is planned
// from the velocity and acceleration the axis has: a raise during a raise
// (S 50 %, a velocity move raised to 287,209 during its acceleration, then
// to 817,136) ran its acceleration out 124,000 pulses/s short and jumped the
// rest in one cycle; a raise during a lowering still under its lead-in (S
// 26 %, a move lowered to 7,536 while it accelerated, raised to 10,765 a
// cycle later) jumped 10,163 -> 10,765. Each second change comes at several
// cycles of the first one's ramp (a move's, while it still speeds up);
// every cycle holds the rate in force, and the acceleration of a raise
// turns by no more than a cycle of its jerk.
TEST(MotionLimits, SecondChangeOfVelocityDuringARampPlansFromTheStateOfTheAxis) {
  struct Case {
    UserProfile u;
    std::int32_t distance;  // 0: a velocity move
    int first_at;           // cycle of the first change
    std::int32_t first;
    std::int32_t second;
  };
  const Case cases[] = {
      {{0, 382946, 1783116, 1993337, true, 50.0f}, 0, 119, 287209, 817136},
      {{1241, 11977, 139776, 377902, true, 26.0f}, 9939, 46, 7536, 10765},
  };
  for (const Case& c : cases) {
    int taken = 0;
    for (int after : {1, 2, 3, 5, 8, 13, 21, 34}) {
      SCOPED_TRACE("vd " + std::to_string(c.u.vd) + " second change " + std::to_string(after) + " cycles later");
      Machine m(c.u);
      ASSERT_EQ(c.distance > 0 ? m.MoveRel(c.distance) : m.MoveVel(), MVX_SUCCESS);
      m.RunCycles(c.first_at - m.cycles());
      ASSERT_EQ(m.ChangeVel(c.first), MVX_SUCCESS);
      m.RunCycles(after - 1);
      ASSERT_FALSE(m.Ready());
      // (A move's velocity is not changed while it slows down.)
      const bool slows = (m.axis().phase & kPhaseDecelerating) != 0;
      const std::uint32_t rc = m.ChangeVel(c.second);
      if (c.distance > 0 && slows && rc == MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL) continue;
      ASSERT_EQ(rc, MVX_SUCCESS);
      ++taken;
      // The raise's acceleration, cycle by cycle, up to its cruise.
      const double jerk = m.jerk_in_force() * 1e-6;
      double prev_v = m.axis().velocity;
      double prev_step = -1.0;
      // (The cycle that reaches the cruise is one of the raise's.)
      for (int i = 0; i < 4000 && !m.Ready() && m.axis().phase != PH_S_CONST; ++i) {
        m.RunCycles(1);
        ASSERT_FALSE(HasFatalFailure());
        const double step = static_cast<double>(m.axis().velocity) - prev_v;
        if (prev_step >= 0.0 && step >= 0.0) {
          EXPECT_LE(std::fabs(step - prev_step), jerk + 2.0) << "cycle " << m.cycles() << " at " << prev_v;
        }
        prev_step = step;
        prev_v = m.axis().velocity;
      }
      if (c.distance == 0) {
        EXPECT_EQ(m.axis().phase, PH_S_CONST);
        EXPECT_NEAR(m.axis().velocity, c.second, 1.0);
        ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
      }
      ASSERT_TRUE(m.RunToEnd(20000 + m.cycles()));
      if (c.distance > 0) {
        EXPECT_EQ(m.Position(), c.distance);
      }
    }
    EXPECT_GE(taken, 2) << "vd " << c.u.vd;
  }
}

// A stop with its own rate during a raise that a change of velocity made
// while the move accelerated (S 48 %, VelHigh 15,852, Acc 47,909, Dec
// 109,750; raised to 23,530 at 150 or 156 ms, stopped at 39,366 10 to 120
// cycles later) takes the raise's acceleration out from the state the raise
// is in, and gains no more than that does at the raise's jerk: the raise
// over its wider span runs at the jerk that keeps the ramp's peak rate, so
// taking out that peak gains p / 2 (1 - p) of the raise's span, more than
// of the move's (12,081 -> 19,912 pulses/s).
TEST(MotionLimits, StopDuringARaiseFromAnAccelerationTakesItsAccelerationOut) {
  const UserProfile u{0, 15852, 47909, 109750, true, 48.0f};
  for (const auto& [change_at, stop_after] : {std::pair{150, 60}, {150, 10}, {150, 120}, {156, 40}, {156, 75}}) {
    SCOPED_TRACE("raise at " + std::to_string(change_at) + ", stop " + std::to_string(stop_after) + " cycles later");
    Machine m(u);
    ASSERT_EQ(m.MoveVel(), MVX_SUCCESS);
    m.RunCycles(change_at - m.cycles());
    ASSERT_NE(m.axis().phase & kPhaseAccelerating, 0);
    ASSERT_EQ(m.ChangeVel(23530), MVX_SUCCESS);
    m.RunCycles(stop_after - 1);
    ASSERT_NE(m.axis().phase & kPhaseAccelerating, 0);
    const double v = m.axis().velocity;
    ASSERT_EQ(m.StopDecEx(39366), MVX_SUCCESS);
    // (What taking out the ramp's peak acceleration at its jerk gains, and
    // a cycle at that peak.)
    const double p = u.pct / 100.0;
    const double gain = p / (2.0 * (1.0 - p)) * (23530 - u.vs) + u.acc / (1.0 - p) / 1000.0;
    float highest = m.axis().velocity;
    while (!m.Ready() && m.cycles() < 20000) {
      m.RunCycles(1);
      ASSERT_FALSE(HasFatalFailure());
      highest = std::max(highest, m.axis().velocity);
    }
    ASSERT_TRUE(m.Ready());
    EXPECT_LE(highest, v + gain + 2.0) << "from " << v;
    EXPECT_LE(m.stop_overrun(), 0.0);
  }
}

// A raise to a velocity that the acceleration the axis has carries it past
// (S 35 %, VelHigh 21,686, Acc 222,553, Dec 71,156; raised to 15,087 at
// about 11,500 pulses/s while the move accelerates) takes that acceleration
// out and comes back down at the deceleration, not at the acceleration's
// rate (it fell 145 pulses/s a cycle where the deceleration allows 110).
TEST(MotionLimits, RaisePassedByTheAccelerationComesBackAtTheDeceleration) {
  const UserProfile u{0, 21686, 222553, 71156, true, 35.0f};
  const double p = u.pct / 100.0;
  const double fall = u.dec / (1.0 - p) / 1000.0 * 1.05 + 2.0;
  for (int at : {48, 50, 52, 56}) {
    SCOPED_TRACE("raise at cycle " + std::to_string(at));
    Machine m(u);
    ASSERT_EQ(m.MoveVel(), MVX_SUCCESS);
    m.RunCycles(at - m.cycles());
    ASSERT_EQ(m.ChangeVel(15087), MVX_SUCCESS);
    float highest = m.axis().velocity;
    float prev = m.axis().velocity;
    for (int i = 0; i < 2000 && !(m.axis().phase == PH_S_CONST && m.axis().velocity <= 15088.0f); ++i) {
      m.RunCycles(1);
      ASSERT_FALSE(HasFatalFailure());
      EXPECT_LE(prev - m.axis().velocity, fall) << "cycle " << m.cycles() << " at " << prev;
      highest = std::max(highest, m.axis().velocity);
      prev = m.axis().velocity;
    }
    EXPECT_GT(highest, 15087.0f);  // (the acceleration carried it past)
    EXPECT_NEAR(m.axis().velocity, 15087.0f, 1.0f);
    ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
    ASSERT_TRUE(m.RunToEnd(20000));
  }
}

// A stop posted while a change of velocity planned from the axis's state
// runs (a raise from the cruise, a lowering from it) is planned from the
// velocity and acceleration that change left: at its own deceleration or a
// rate of its own, at any cycle of the change, the acceleration turns within
// the jerk in force and the stop ends within its rate's distance.
TEST(MotionLimits, StopDuringAPlannedChangeOfVelocityPlansFromTheStateItLeft) {
  const UserProfile u{0, 40000, 200000, 200000, true, 50.0f};
  int stopped = 0;
  for (const std::int32_t vn : {80000, 15000}) {
    for (const bool own_rate : {false, true}) {
      for (int after = 1; after <= 400; after += 7) {
        SCOPED_TRACE("change to " + std::to_string(vn) + (own_rate ? ", a stop at 300,000 " : ", a stop ") +
                     std::to_string(after) + " cycles later");
        Machine m(u);
        ASSERT_EQ(m.MoveVel(), MVX_SUCCESS);
        m.RunCycles(400 - m.cycles());
        ASSERT_EQ(m.axis().phase, PH_S_CONST);
        ASSERT_EQ(m.ChangeVel(vn), MVX_SUCCESS);
        m.RunCycles(after);
        if (m.axis().phase == PH_S_CONST) break;  // the change is over
        ASSERT_NE(m.axis().change_plan_phase, PH_IDLE);
        ASSERT_EQ(m.axis().phase, m.axis().change_plan_phase);
        const double v = m.axis().velocity;
        ASSERT_EQ(own_rate ? m.StopDecEx(300000) : m.StopDec(), MVX_SUCCESS);
        ASSERT_TRUE(m.RunToEnd(20000 + m.cycles()));
        EXPECT_LE(m.sharpest_turn(), m.jerk_in_force() * 1e-6 + 1.0);
        EXPECT_LE(m.stop_overrun(), 0.0);
        EXPECT_GT(m.cycles(), 400 + after) << "from " << v;
        ++stopped;
      }
    }
  }
  EXPECT_GE(stopped, 40);
}

// A trapezoid's change of velocity, planned from the velocity the axis has,
// posted during the acceleration, the cruise and the deceleration (a
// velocity move's lowering; a move's own final deceleration refuses it):
// from the cycle it is taken to its cruise on the new velocity, each cycle
// raises the velocity by no more than the acceleration and lowers it by no
// more than the deceleration in force (a thousandth of the rate a cycle,
// and the velocity's float rounding), never beyond the velocity it left or
// the new one; the pulses it emits are the velocities' travel to a pulse;
// and the move ends exactly on its target.
TEST(MotionLimits, TrapezoidChangeOfVelocityRampsAtItsRateFromEveryPhase) {
  const UserProfile u{1000, 40000, 150000, 90000};
  struct Row {
    const char* name;
    std::int32_t distance;  // 0: a velocity move
    int first_at;           // a first change (0: none) to `first`
    std::int32_t first;
    int at;                 // the change judged, to `velocity`
    std::int32_t velocity;
  } rows[] = {
      {"move raised during the acceleration", 200000, 0, 0, 100, 65000},
      {"move lowered during the acceleration", 200000, 0, 0, 150, 12000},
      {"move lowered below the velocity it has during the acceleration", 200000, 0, 0, 150, 20000},
      {"move raised in its cruise", 200000, 0, 0, 900, 70000},
      {"move lowered in its cruise", 200000, 0, 0, 900, 8000},
      {"move raised again during a raise", 200000, 100, 50000, 130, 75000},
      {"move lowered during a raise", 200000, 100, 65000, 200, 30000},
      {"velocity move raised during the acceleration", 0, 0, 0, 120, 90000},
      {"velocity move lowered during the acceleration", 0, 0, 0, 200, 9000},
      {"velocity move raised in its cruise", 0, 0, 0, 700, 123457},
      {"velocity move lowered in its cruise", 0, 0, 0, 700, 3001},
      {"velocity move raised during a lowering", 0, 700, 5000, 900, 60000},
      {"velocity move lowered again during a lowering", 0, 700, 20000, 750, 2500},
      {"velocity move raised short of where a lowering began", 0, 700, 5000, 710, 30000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m(u);
    ASSERT_EQ(row.distance > 0 ? m.MoveRel(row.distance) : m.MoveVel(), MVX_SUCCESS);
    if (row.first_at != 0) {
      m.RunCycles(row.first_at - m.cycles());
      ASSERT_EQ(m.ChangeVel(row.first), MVX_SUCCESS);
    }
    m.RunCycles(row.at - m.cycles() - 1);
    ASSERT_FALSE(m.Ready());
    const double acc = m.planned().acc / 1000.0 + 0.02;
    const double dec = m.planned().dec / 1000.0 + 0.02;
    double prev_v = m.axis().velocity;
    const double from = prev_v;
    const std::int32_t start = m.Position();
    ASSERT_EQ(m.ChangeVel(row.velocity), MVX_SUCCESS);
    // (Planned from the state the axis is in.)
    ASSERT_NE(m.axis().change_plan_phase, PH_IDLE);
    ASSERT_EQ(m.axis().phase, m.axis().change_plan_phase);
    // (A move's new velocity is the highest its distance allows.)
    const double to = m.axis().speed().driving_velocity;
    double travel = 0.0;
    for (int i = 0;; ++i) {
      const double v = m.axis().velocity;
      const std::string at = "cycle " + std::to_string(m.cycles()) + " v " + std::to_string(v) + " previous " +
                             std::to_string(prev_v);
      ASSERT_LE(v - prev_v, acc) << at;
      ASSERT_LE(prev_v - v, dec) << at;
      ASSERT_GE(v, std::min(from, to) - 0.5) << at;
      ASSERT_LE(v, std::max(from, to) + 0.5) << at;
      travel += (v + prev_v) / 2000.0;
      ASSERT_NEAR(m.Position() - start, travel, 1.0) << at;
      if (m.axis().phase == PH_T_CONST) break;
      ASSERT_LT(i, 2000) << at << ": no cruise on " << to;
      ASSERT_FALSE(m.Ready()) << at;
      prev_v = v;
      m.RunCycles(1);
    }
    EXPECT_NEAR(m.axis().velocity, to, 0.5);
    if (row.distance == 0) {
      ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
    }
    ASSERT_TRUE(m.RunToEnd(20000 + m.cycles()));
    if (row.distance > 0) {
      EXPECT_EQ(m.Position(), row.distance);
    }
  }
  // A move's own final deceleration takes no change of velocity: it goes on
  // to its target.
  Machine m(u);
  ASSERT_EQ(m.MoveRel(30000), MVX_SUCCESS);
  m.RunUntil([&] { return m.axis().phase == PH_T_DEC; });
  ASSERT_FALSE(m.Ready());
  EXPECT_EQ(m.ChangeVel(20000), MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL);
  ASSERT_TRUE(m.RunToEnd(20000 + m.cycles()));
  EXPECT_EQ(m.Position(), 30000);
}

// Posts a change of target to `target` and runs the move to its end: the
// change is planned from the state of the axis, and from it on each cycle
// changes the velocity by no more than the rate in force and never passes
// the driving velocity; an S-curve's acceleration turns by no more than a
// cycle of its jerk; the move ends exactly on the new target, and within
// three times the trapezoid's shortest time. Returns the cycles it ran at
// the driving velocity.
int RunPlannedOntoTarget(Machine& m, std::int32_t target) {
  const std::int32_t vd = m.axis().speed().driving_velocity;
  double v0 = m.axis().velocity;
  const int from = m.cycles();
  const double shortest = ShortestCycles(v0, target - m.Position(), vd, m.planned().acc, m.planned().dec);
  EXPECT_EQ(m.ChangePos(target), MVX_SUCCESS);
  EXPECT_TRUE(m.axis().stop_plan_ends_move);
  EXPECT_EQ(m.axis().phase, m.axis().stop_plan_phase);
  if (::testing::Test::HasFailure()) return 0;
  const double rate = m.rate_in_force() / 1000.0 + 0.02;
  const double jerk = m.jerk_in_force() * 1e-6 + 1.0;
  const bool s_curve = m.axis().speed().profile_type != 0;
  double step0 = NAN;
  int at_vd = 0;
  for (int i = 0; !m.Ready(); ++i) {
    const double v = m.axis().velocity;
    const std::string at = "cycle " + std::to_string(m.cycles()) + " v " + std::to_string(v) + " previous " +
                           std::to_string(v0);
    // (But for the drop from the start velocity to rest at the end.)
    if (v > 0.0) {
      EXPECT_LE(std::fabs(v - v0), rate) << at;
    }
    EXPECT_LE(v, vd + 0.5) << at;
    if (s_curve && v > 0.0 && !std::isnan(step0)) {
      EXPECT_LE(std::fabs((v - v0) - step0), jerk) << at;
    }
    if (::testing::Test::HasFailure()) return at_vd;
    if (v == vd) ++at_vd;
    step0 = v > 0.0 ? v - v0 : NAN;
    v0 = v;
    if (i > 3 * shortest + 20) break;
    m.RunCycles(1);
  }
  EXPECT_TRUE(m.Ready()) << "no end within " << 3 * shortest + 20 << " cycles";
  EXPECT_EQ(m.Position(), target);
  EXPECT_LE(m.cycles() - from, 3 * shortest + 20) << "shortest " << shortest;
  return at_vd;
}

// A change of target that leaves a move no room for its whole ramps to the
// driving velocity and back, posted during its acceleration, during a raise
// and in its final deceleration (a farther target there), trapezoid and
// S-curve: the move plans its way onto the new target from the velocity
// and acceleration it has. From the change on, each cycle changes the
// velocity by no more than the rate in force and never passes the driving
// velocity; an S-curve's acceleration turns by no more than a cycle of its
// jerk; it ends exactly on the new target, and without a crawl (an
// S-curve that must first take out the acceleration or deceleration it has
// at its jerk takes longer than the trapezoid of the same rates).
TEST(MotionLimits, TargetWithoutRoomForTheWholeRampsIsPlannedFromTheStateOfTheAxis) {
  const UserProfile t{1000, 40000, 150000, 90000};
  const UserProfile s{0, 40000, 150000, 90000, true, 40.0f};
  struct Row {
    const char* name;
    UserProfile u;
    int raise_at;          // a raise to 60,000 first (0: none)
    int at;                // the change of target, or at the first cycle below
    float below;           // this velocity in the final deceleration (0: at `at`)
    std::int32_t target;   // the new target, from the start of the move
  } rows[] = {
      {"trapezoid, early in the acceleration", t, 0, 20, 0.0f, 4000},
      {"trapezoid, late in the acceleration", t, 0, 200, 0.0f, 13000},
      {"trapezoid, during a raise", t, 100, 150, 0.0f, 11500},
      {"trapezoid, farther in the final deceleration", t, 0, 0, 20000.0f, 23000},
      {"trapezoid, farther low in the final deceleration", t, 0, 0, 5000.0f, 20400},
      {"S-curve, early in the acceleration", s, 0, 30, 0.0f, 5000},
      {"S-curve, late in the acceleration", s, 0, 190, 0.0f, 15000},
      {"S-curve, during a raise", s, 100, 180, 0.0f, 13300},
      {"S-curve, farther in the final deceleration", s, 0, 0, 20000.0f, 23000},
      {"S-curve, farther low in the final deceleration", s, 0, 0, 14000.0f, 21000},
      // (A landing that decelerates at the acceleration ramp's jerk: its
      // own jerk cannot take that deceleration out before rest, and the
      // rules it fell to turned its acceleration by 4 to 17 pulses/s a
      // cycle per cycle against 3.36.)
      {"S-curve, farther in the constant deceleration of a landing", s, 0, 0, 12000.0f, 21000},
      {"S-curve, a little farther in the constant deceleration of a landing", s, 0, 0, 6000.0f, 20300},
      {"S-curve, a little farther in the jerk-down of a landing", s, 0, 0, 3000.0f, 20050},
      {"S-curve, a little farther late in the jerk-down of a landing", s, 0, 0, 1000.0f, 20050},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m(row.u);
    ASSERT_EQ(m.MoveRel(20000), MVX_SUCCESS);
    if (row.raise_at != 0) {
      m.RunCycles(row.raise_at - m.cycles());
      ASSERT_EQ(m.ChangeVel(60000), MVX_SUCCESS);
    }
    if (row.below > 0.0f) {
      m.RunUntil([&] { return (m.axis().phase & kPhaseDecelerating) != 0 && m.axis().velocity < row.below; });
    } else {
      m.RunCycles(row.at - m.cycles() - 1);
    }
    ASSERT_FALSE(m.Ready());
    RunPlannedOntoTarget(m, row.target);
  }
}

// A farther target with room for the whole ramps, given in the final
// deceleration, trapezoid and S-curve: the move plans its way onto it from
// the velocity and acceleration it has, up to its driving velocity again,
// where it cruises on the driving velocity itself (a plateau solved for the
// distance ran a few pulses/s below it, 7,992 of 8,000), then down onto the
// new target.
TEST(MotionLimits, FartherTargetWithRoomInTheFinalDecelerationCruisesOnTheDrivingVelocity) {
  struct Row {
    const char* name;
    UserProfile u;
    std::int32_t distance;
    float below;  // the change at the first cycle below this velocity in the final deceleration
    std::int32_t target;
  } rows[] = {
      {"trapezoid, early in the deceleration", {1000, 8000, 100000, 100000}, 3000, 7000.0f, 9000},
      {"trapezoid, low in the deceleration", {0, 40000, 150000, 90000}, 20000, 5000.0f, 50000},
      {"S-curve, early in the deceleration", {0, 40000, 150000, 90000, true, 40.0f}, 20000, 35000.0f, 45000},
      {"S-curve, low in the deceleration", {0, 40000, 150000, 90000, true, 40.0f}, 20000, 8000.0f, 60000},
      {"S-curve at 5 %", {500, 30000, 300000, 200000, true, 5.0f}, 8000, 15000.0f, 30000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m(row.u);
    ASSERT_EQ(m.MoveRel(row.distance), MVX_SUCCESS);
    m.RunUntil([&] { return (m.axis().phase & kPhaseDecelerating) != 0 && m.axis().velocity < row.below; });
    ASSERT_FALSE(m.Ready());
    EXPECT_GE(RunPlannedOntoTarget(m, row.target), 10) << "no cruise on the driving velocity";
  }
  // A stop while such a plan still takes out the deceleration it came in
  // (a sweep case at 48 %, the change in the last cycles of the jerk-down)
  // stops: taken for a final deceleration that already ends on the target,
  // it was left to run on up to the driving velocity and to the new target,
  // 3,112 pulses past where its rate stops it.
  Machine m({59, 2839, 10253, 14955, true, 48.0f});
  ASSERT_EQ(m.MoveRel(3639), MVX_SUCCESS);
  m.RunCycles(1442);
  ASSERT_FALSE(m.Ready());
  ASSERT_EQ(m.ChangePos(6765), MVX_SUCCESS);
  m.RunCycles(60);
  ASSERT_FALSE(m.Ready());
  ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
  ASSERT_TRUE(m.RunToEnd(20000 + m.cycles()));
  EXPECT_LE(m.stop_overrun(), 0.0) << "a stop farther than its rate";
}

// S-curve moves whose acceleration reaches its peak rate as their landing
// from the state of the axis is planned (seeded sweep cases): the landing
// keeps a cycle of the ramp's jerk above that peak for the whole cycles it
// is solved on, and so runs on up to the driving velocity and brakes from
// there. Without that room it braked at once to just above the start
// velocity and crawled there (13,205 pulses at 43,013 pulses/s, start
// velocity 42,737): alone the move takes no longer than its ramps allow,
// and a stop there (at its own rate, after a lowering) stops within its
// rate's distance instead of running on to the target.
TEST(MotionLimits, SCurveLandingFromThePeakRateRunsOnToTheDrivingVelocity) {
  struct Row {
    UserProfile u;
    std::int32_t distance;
    int at;                  // the lowering (or the stop) after this many cycles
    std::int32_t lower;      // 0: no lowering
  } rows[] = {
      {{42737, 152638, 286858, 350889, true, 18.0f}, 87114, 839, 42738},
      {{3965, 15526, 38708, 37538, true, 15.0f}, 7315, 774, 0},
      {{1593, 8175, 20844, 34651, true, 10.0f}, 2798, 605, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("vd " + std::to_string(row.u.vd) + " distance " + std::to_string(row.distance));
    {
      Machine m(row.u);
      ASSERT_EQ(m.MoveRel(row.distance), MVX_SUCCESS);
      const double shortest = ShortestCycles(0, row.distance, row.u.vd, m.planned().acc, m.planned().dec);
      ASSERT_TRUE(m.RunToEnd(20000));
      EXPECT_EQ(m.Position(), row.distance);
      // (No longer than the trapezoid of the rates the driver sent; the
      // crawl took a tenth longer than that.)
      EXPECT_LE(m.cycles(), shortest) << "shortest " << shortest;
    }
    Machine m(row.u);
    ASSERT_EQ(m.MoveRel(row.distance), MVX_SUCCESS);
    m.RunCycles(row.at);
    if (row.lower != 0) {
      m.ChangeVel(row.lower);
      m.RunCycles(1);
    }
    if (m.Ready()) continue;
    ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
    ASSERT_TRUE(m.RunToEnd(20000 + m.cycles()));
    EXPECT_LE(m.stop_overrun(), 0.0);
  }
}

}  // namespace
}  // namespace limitstest
