// The velocity profile generator, tick by tick, on one axis record.
#include "simcard/firmware/velocity_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "simcard/firmware/axis_record.h"
#include "simcard/firmware/profile_math.h"
#include "profile_axis.h"
#include "simcard/firmware/phase_kinds.h"

namespace simcard::fw {
namespace {

using fwtest::Axis;
using fwtest::ChangeTarget;
using fwtest::Move;
using fwtest::Trace;

const std::set<std::uint16_t> kTPhases = {PH_T_ACC, PH_T_CONST, PH_T_DEC, PH_IDLE};
const std::set<std::uint16_t> kSPhases = {PH_S_JERK_UP,     PH_S_ACC, PH_S_JERK_DOWN,     PH_S_CONST,
                                          PH_S_DEC_JERK_UP, PH_S_DEC, PH_S_DEC_JERK_DOWN, PH_IDLE};

// Velocity bound: never above the driving velocity, except that a constant
// phase of n cycles cruises at the velocity that fits a whole number of
// cycles, at most (1000 + vd / 2) / n above it (one pulse more over the
// phase, or the rounding of n); an S-curve deceleration starts from that
// cruise velocity.
void ExpectVelocityBounded(const Trace& t, std::int32_t vd, const std::string& name) {
  int n_const = 0;
  for (std::uint16_t p : t.phases) n_const += (p & 0xFF) == kPhaseConstant;
  const double cruise_slack = n_const ? (1000.0 + vd / 2.0) / n_const + 1.0 : 0.0;
  bool cruised = false;
  for (std::size_t i = 0; i < t.velocity.size(); ++i) {
    const float v = t.velocity[i];
    ASSERT_TRUE(std::isfinite(v)) << name << " cycle " << i;
    ASSERT_GE(v, 0.0f) << name << " cycle " << i;
    cruised = cruised || (t.ran_phases[i] & 0xFF) == kPhaseConstant || (t.phases[i] & 0xFF) == kPhaseConstant;
    ASSERT_LE(v, vd + (cruised ? cruise_slack : 0.0)) << name << " cycle " << i << " phase " << t.phases[i];
  }
}

TEST(VelocityProfile, PulsesFromVelocityCarryPerMille) {
  struct Case {
    std::int32_t v;
    std::vector<std::int32_t> pulses;
    std::vector<std::uint16_t> carry;
  } cases[] = {
      {1500, {1, 2, 1, 2}, {500, 0, 500, 0}},
      {999, {0, 1, 1, 1}, {999, 998, 997, 996}},
      {1000, {1, 1}, {0, 0}},
      {2000001, {2000, 2000}, {1, 2}},
  };
  for (const auto& c : cases) {
    std::uint16_t carry = 0;
    for (std::size_t i = 0; i < c.pulses.size(); ++i) {
      EXPECT_EQ(FwPulsesFromVelocity(carry, c.v), c.pulses[i]) << c.v << " cycle " << i;
      EXPECT_EQ(carry, c.carry[i]) << c.v << " cycle " << i;
    }
  }
  std::uint16_t carry = 123;
  EXPECT_EQ(FwPulsesFromVelocity(carry, 0), 0);
  EXPECT_EQ(FwPulsesFromVelocity(carry, -5000), 0);
  EXPECT_EQ(carry, 123);
}

TEST(VelocityProfile, TrapezoidWorkedExample) {
  // 10,000 pulses, start 2,000, driving 8,000, acceleration and
  // deceleration 10,000: a deceleration distance of 3,000.
  Axis ax;
  ax.Arm({10000, 2000, 8000, 10000, 10000});
  ASSERT_EQ(ax.a.decel_distance, 3000);
  const Trace t = ax.Run(100000);
  ASSERT_TRUE(t.ended);
  const int dec_index = t.IndexOfFirst(PH_T_DEC);
  ASSERT_GT(dec_index, 0);
  EXPECT_EQ(t.phases[0], PH_T_ACC);
  EXPECT_EQ(t.phases[dec_index - 1], PH_T_CONST);
  // Run the same move again up to the switch and read its values there.
  Axis again;
  again.Arm({10000, 2000, 8000, 10000, 10000});
  for (int c = 0; c <= dec_index; ++c) FwProfileStep(again.a, nullptr);
  ASSERT_EQ(again.a.phase, PH_T_DEC);
  const std::int32_t rem = again.a.remaining;
  EXPECT_LE(rem, again.a.decel_distance);
  EXPECT_EQ(again.a.image.speed.deceleration,
            static_cast<std::int32_t>((8000.0 * 8000.0 - 2000.0 * 2000.0) / (2.0 * rem)));
  EXPECT_EQ(again.a.motion_flags & AXF_DECEL_POINT, AXF_DECEL_POINT);

  EXPECT_EQ(t.sum, 10000);
  EXPECT_EQ(ax.a.position, 10000);
  EXPECT_EQ(ax.a.remaining, 0);
  EXPECT_EQ(ax.a.phase, PH_IDLE);
  EXPECT_EQ(ax.a.motion_word, MW_DONE);
  ExpectVelocityBounded(t, 8000, "worked example");
  // Accelerates at 10 pulses/s per cycle from 2,000: 2,010.5 in the first.
  EXPECT_FLOAT_EQ(t.velocity[0], 2010.5f);
}

TEST(VelocityProfile, MovesOfEveryShapeEndExactlyOnTarget) {
  struct Row {
    const char* name;
    Move m;
  } rows[] = {
      {"T long", {10000, 2000, 8000, 10000, 10000}},
      {"T from rest", {100000, 0, 50000, 200000, 100000}},
      {"T short, lower peak", {1000, 0, 8000, 10000, 10000}},
      {"T short, full velocity", {300, 0, 8000, 10000, 10000, false, 50, 1, false}},
      {"T one pulse", {1, 0, 8000, 10000, 10000}},
      {"T one pulse at start velocity", {1, 1000, 1000, 10000, 10000}},
      {"T two pulses backward", {2, 100, 150000, 10000, 10000, false, 50, -1}},
      {"T backward", {54321, 1000, 20000, 30000, 60000, false, 50, -1}},
      {"T flat", {5000, 3000, 3000, 10000, 10000}},
      {"T fast", {1000000, 0, 5000000, 50000000, 50000000}},
      {"T slow", {50, 0, 100, 1000, 1000}},
      {"S 50 %", {10000, 2000, 8000, 10000, 10000, true, 50}},
      {"S 20 %", {10000, 2000, 8000, 10000, 10000, true, 20}},
      {"S 1 %", {200000, 0, 80000, 100000, 100000, true, 1}},
      {"S short", {1000, 0, 8000, 10000, 10000, true, 50}},
      {"S short, full velocity", {300, 0, 8000, 10000, 10000, true, 50, 1, false}},
      {"S one pulse", {1, 0, 8000, 10000, 10000, true, 50}},
      {"S backward", {77777, 500, 30000, 40000, 20000, true, 30, -1}},
      {"S flat", {5000, 3000, 3000, 10000, 10000, true, 50}},
      {"S fast", {1000000, 0, 5000000, 50000000, 50000000, true, 50}},
      {"S jerks clipped (0 %)", {20000, 0, 8000, 10000, 10000, true, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Axis ax;
    ax.Arm(row.m);
    const std::int32_t vd = ax.a.image.speed.driving_velocity;
    const Trace t = ax.Run(2000000);
    ASSERT_TRUE(t.ended);
    EXPECT_EQ(t.sum, static_cast<long long>(row.m.dir) * row.m.distance);
    EXPECT_EQ(ax.a.position, row.m.dir * row.m.distance);
    EXPECT_EQ(ax.a.remaining, 0);
    EXPECT_EQ(ax.a.phase, PH_IDLE);
    EXPECT_EQ(ax.a.motion_word, MW_DONE);
    // The end is reported two cycles after the profile became idle.
    EXPECT_EQ(t.IndexOfFirst(PH_IDLE), static_cast<int>(t.phases.size()) - 3);
    const auto& allowed = row.m.s_curve ? kSPhases : kTPhases;
    for (std::uint16_t p : t.phases) ASSERT_TRUE(allowed.count(p)) << "phase " << std::hex << p;
    for (std::int32_t p : t.pulses) ASSERT_GE(p * row.m.dir, 0) << "a pulse against the direction";
    if (row.m.plan) ExpectVelocityBounded(t, vd, row.name);
  }
}

// The sharpest change of the acceleration from one cycle to the next
// (pulses/s per cycle: the velocity's second difference) while the axis
// moves, up to the cycle before the one that ends the profile.
double SharpestTurn(const Trace& t) {
  double sharpest = 0.0;
  for (std::size_t i = 2; i + 1 < t.velocity.size(); ++i) {
    if (t.velocity[i] == 0.0f || t.velocity[i - 1] == 0.0f || t.velocity[i - 2] == 0.0f) continue;
    const double turn = (static_cast<double>(t.velocity[i]) - t.velocity[i - 1]) -
                        (static_cast<double>(t.velocity[i - 1]) - t.velocity[i - 2]);
    sharpest = std::max(sharpest, std::fabs(turn));
  }
  return sharpest;
}

// Runs a short S-curve move alone: it ends exactly on its target, in S-curve
// phases, never against its direction, its acceleration turning within a
// cycle of the jerk of the ramps asked for. The trace is returned.
Trace RunShortSCurveWithinItsJerk(const Move& m) {
  SCOPED_TRACE("distance " + std::to_string(m.distance) + " vd " + std::to_string(m.vd));
  Axis ax;
  ax.Arm(m);
  const SpeedBlock& sb = ax.a.image.speed;
  // The jerk of a ramp at `rate` over the move's span, as the words are
  // derived from it.
  const double p = m.pct / 100.0;
  const auto ramp_jerk = [&](double rate) { return rate * rate / ((1.0 - p) * p * (sb.driving_velocity - m.vs)); };
  const double jerk = std::max({static_cast<double>(sb.acceleration), static_cast<double>(sb.deceleration),
                                ramp_jerk(m.acc), ramp_jerk(m.dec)});
  const Trace t = ax.Run(10000);
  EXPECT_TRUE(t.ended);
  EXPECT_EQ(t.sum, static_cast<long long>(m.dir) * m.distance);
  for (std::uint16_t ph : t.phases) EXPECT_TRUE(kSPhases.count(ph)) << "phase " << std::hex << ph;
  for (std::int32_t n : t.pulses) EXPECT_GE(n * m.dir, 0) << "a pulse against the direction";
  EXPECT_LE(SharpestTurn(t), jerk * 1e-6 + 1.0) << "jerk " << jerk;
  return t;
}

// S-curve moves a little too short for the whole-cycle ramps of their
// driving velocity: the acceleration ran on to the driving velocity and
// left the final deceleration fewer cycles than its jerk needs, which then
// dropped the acceleration at once (by 1,432, 2,161 and 394 pulses/s in a
// cycle). They land on the target by a plan from the state the axis is in,
// the acceleration turning within the jerk of the ramps asked for.
TEST(VelocityProfile, SCurveMoveTooShortForItsWholeRampsLandsWithinItsJerk) {
  const Move rows[] = {
      {18, 0, 2864, 466254, 537224, true, 49, -1},
      {65, 2285, 6606, 431460, 921717, true, 50, 1},
      {9, 338, 732, 27539, 90990, true, 23, 1},
  };
  for (const Move& m : rows) RunShortSCurveWithinItsJerk(m);
}

// Short S-curve moves armed to reach their driving velocity with a little
// too little room for their whole final deceleration: no landing at the
// deceleration's jerk fitted from their acceleration, so they ran on to the
// driving velocity, cruised a cycle and fitted the final deceleration into
// what was left (vs 154, vd 1,828 over 21 pulses at 36 %: 8 cycles where
// its rate needs 11, turning by 139 pulses/s a cycle squared against the
// move's 66). They land from the state they are in, taking the acceleration
// out at the acceleration ramp's jerk, and turn within the jerk of the
// ramps asked for.
TEST(VelocityProfile, ShortSCurveWithoutRoomForItsWholeFinalRampLandsWithinItsJerk) {
  const Move rows[] = {
      {21, 154, 1828, 160079, 150925, true, 36, 1},
      {19, 600, 1828, 160079, 150925, true, 38, 1},
      {29, 0, 2600, 227683, 214663, true, 38, 1},
      {45, 600, 4000, 350282, 330251, true, 38, -1},
  };
  for (const Move& m : rows) {
    {
      // (Armed to reach the driving velocity.)
      Axis ax;
      ax.Arm(m);
      ASSERT_EQ(ax.a.image.speed.driving_velocity, m.vd);
    }
    const Trace t = RunShortSCurveWithinItsJerk(m);
    // (And no crawl: within the time its phases took.)
    EXPECT_LE(t.cycles, 2 * FwRampTime(m.vs, m.vd, std::min(m.acc, m.dec)) * 1000.0 + 12.0) << "distance " << m.distance;
  }
}

// S-curve moves whose final deceleration, in the whole cycles that fit its
// distance at the ramp's mean velocity, leaves part of a cycle's travel (a
// sweep's moves, left alone, at 2 % to 48 %, from 531 to 259,656 pulses).
// That rest was covered by one cycle held on the way down, in which the
// deceleration dropped to nearly 0 and came back (505 -> 8.5 -> 497
// pulses/s a cycle, at a jerk of 72 a cycle squared). The ramp now runs
// that much behind the cycles: its deceleration rises and falls within its
// jerk, never steeper than the whole cycles' own, and the move still ends
// exactly on its target, one cycle later at most.
TEST(VelocityProfile, SCurveFinalDecelerationCoversWhatItsWholeCyclesLeaveWithinItsJerk) {
  const Move rows[] = {
      {531, 0, 46719, 627024, 422683, true, 23, 1},
      {3215, 0, 8426, 426504, 480661, true, 31, -1},
      {22017, 0, 45585, 77172, 95938, true, 25, 1},
      {1355, 0, 6745, 75911, 159253, true, 11, 1},
      {12904, 8952, 59264, 138852, 554763, true, 45, 1},
      {62799, 75602, 319744, 507698, 737032, true, 2, 1},
      {259656, 6818, 177616, 189235, 9201925, true, 48, -1},
  };
  for (const Move& m : rows) {
    SCOPED_TRACE(::testing::Message() << "distance " << m.distance << " S " << m.pct << " %");
    Axis ax;
    ax.Arm(m);
    // The ramp as it was shaped, taken in its first cycle.
    int start = -1;
    double jerk = 0.0;
    double peak = 0.0;  // its deceleration's whole-cycle peak, pulses/s a cycle
    std::int64_t cycles = 0;
    bool rest = false;
    const Trace t = ax.Run(100000, [&](int c) {
      if (start >= 0 || ax.a.phase != PH_S_DEC_JERK_UP) return;
      start = c;
      jerk = ax.a.ramp_jerk;
      const std::int64_t n1 = ax.a.ramp_jerk_cycles;
      cycles = 2 * n1 + ax.a.ramp_const_cycles;
      peak = (ax.a.velocity - m.vs) / static_cast<double>(cycles - n1);
      rest = ax.a.ramp_tail;
    });
    ASSERT_TRUE(t.ended);
    ASSERT_GE(start, 0);
    EXPECT_TRUE(rest) << "a row whose whole cycles leave no rest";
    EXPECT_EQ(t.sum, static_cast<long long>(m.dir) * m.distance);
    for (std::uint16_t ph : t.phases) ASSERT_TRUE(kSPhases.count(ph)) << "phase " << std::hex << ph;
    for (std::int32_t n : t.pulses) ASSERT_GE(n * m.dir, 0) << "a pulse against the direction";
    const int end = t.IndexOfFirst(PH_IDLE);
    EXPECT_LE(end - start + 1, cycles + 1) << "the ramp's cycles and its rest";
    // From the turn out of the cruise to the cycle before the end.
    double turn = 0.0;
    double steepest = 0.0;
    for (int i = start + 1; i < end; ++i) {
      const double v0 = t.velocity[i - 2], v1 = t.velocity[i - 1], v2 = t.velocity[i];
      turn = std::max(turn, std::fabs((v2 - v1) - (v1 - v0)));
      steepest = std::max(steepest, v1 - v2);
    }
    // (And the rounding of three velocities to whole pulses/s.)
    EXPECT_LE(turn, jerk * 1e-6 + 2.0) << "at a jerk of " << jerk;
    EXPECT_LE(steepest, peak + 1.0);
  }
}

// A new target while such a landing runs: one it can reach is taken and the
// move ends exactly on it, never stepping back and never moving more in a
// cycle than its velocity carries it (the landing planned for the old
// target would end short of a farther one and settle the rest at once);
// one it cannot reach is refused and the move ends on the old target.
TEST(VelocityProfile, TargetChangedDuringALandingFromTheStateEndsOnTheTargetInForce) {
  // (The first row's landing still rises at its start.)
  const Move rows[] = {
      {18, 0, 2864, 466254, 537224, true, 49, 1},
      {65, 2285, 6606, 431460, 921717, true, 50, 1},
  };
  for (const Move& m : rows) {
    for (int offset = 0; offset < 8; ++offset) {
      for (std::int32_t target : {2 * m.distance, 3 * m.distance, 5000, m.distance + 1}) {
        SCOPED_TRACE("distance " + std::to_string(m.distance) + " offset " + std::to_string(offset) + " target " +
                     std::to_string(target));
        Axis ax;
        ax.Arm(m);
        int landing = -1;
        bool taken = false;
        const Trace t = ax.Run(10000, [&](int c) {
          const bool lands = ax.a.stop_plan_ends_move && ax.a.stop_plan_phase != PH_IDLE &&
                             ax.a.phase == ax.a.stop_plan_phase;
          if (landing < 0 && lands) landing = c;
          if (landing >= 0 && c == landing + offset && lands) taken = ChangeTarget(ax.a, target);
        });
        ASSERT_GE(landing, 0) << "no landing planned";
        ASSERT_TRUE(t.ended);
        EXPECT_EQ(t.sum, taken ? target : m.distance);
        float top = 0.0f;
        for (std::size_t i = 0; i < t.pulses.size(); ++i) {
          top = std::max(top, t.velocity[i]);
          ASSERT_GE(t.pulses[i], 0) << "cycle " << i;
          ASSERT_LE(t.pulses[i], top / 1000.0f + 2.0f) << "cycle " << i;
        }
      }
    }
  }
}

TEST(VelocityProfile, LastCycleThatWouldPassTheTargetIsCut) {
  // From rest to 100,000 pulses/s in one cycle: the first cycle's 50
  // pulses are cut to the 10 that remain.
  Axis ax;
  ax.Arm({10, 0, 100000, 1000000000, 1000000000, false, 50, 1, false});
  const Trace t = ax.Run(100);
  ASSERT_TRUE(t.ended);
  EXPECT_EQ(t.pulses[0], 10);
  EXPECT_EQ(t.phases[0], PH_IDLE);
  EXPECT_EQ(t.sum, 10);
}

TEST(VelocityProfile, EndDelayAndDwell) {
  Axis ax;
  ax.Arm({1, 1000, 1000, 10000, 10000});
  // Cycle 1 ends the move exactly; cycles 2 and 3 hold the end back.
  EXPECT_EQ(FwProfileStep(ax.a, nullptr), 0);
  EXPECT_EQ(ax.a.phase, PH_IDLE);
  EXPECT_EQ(FwProfileStep(ax.a, nullptr), 0);
  EXPECT_EQ(FwProfileStep(ax.a, nullptr), 1);
  EXPECT_EQ(FwProfileStep(ax.a, nullptr), 1);  // stays ended

  // A dwell of n cycles reports its end in cycle n.
  for (std::uint32_t n : {1u, 5u}) {
    FwResetProfile(ax.a);
    ax.a.phase = PH_DWELL;
    ax.a.dwell_cycles = n;
    ax.a.end_delay = 0;
    for (std::uint32_t c = 1; c < n; ++c) {
      EXPECT_EQ(FwProfileStep(ax.a, nullptr), 0) << c;
      EXPECT_EQ(ax.a.motion_word, MW_DONE);
      EXPECT_EQ(ax.a.cycle_pulses, 0);
    }
    EXPECT_EQ(FwProfileStep(ax.a, nullptr), 1) << n;
    EXPECT_EQ(ax.a.phase, PH_IDLE);
  }
}

TEST(VelocityProfile, InPositionIsAwaitedWhenEnabled) {
  Axis ax;
  ax.params.enable |= axenable::kInPosition;
  ax.Arm({100, 1000, 1000, 10000, 10000});
  const Trace t = ax.Run(1000);
  ASSERT_TRUE(t.ended);
  EXPECT_EQ(ax.a.motion_word, MW_WAIT_INP);
  ax.status.motion_io |= kMotionIoInPosition;
  EXPECT_EQ(FwProfileStep(ax.a, nullptr), 1);
  EXPECT_EQ(ax.a.motion_word, MW_DONE);
}

TEST(VelocityProfile, UnknownPhaseStopsAtOnce) {
  Axis ax;
  ax.Arm({10000, 2000, 8000, 10000, 10000});
  FwProfileStep(ax.a, nullptr);
  ax.a.phase = 0x7777;
  FwProfileStep(ax.a, nullptr);
  EXPECT_EQ(ax.a.phase, PH_IDLE);
  EXPECT_EQ(ax.a.velocity, 0.0f);
  EXPECT_EQ(ax.a.cycle_pulses, 0);
  EXPECT_EQ(ax.a.remaining, 0);
}

// One table says which kind each phase is: its section agrees with the low
// byte of the published code, a stop and the end of a move end the motion
// (a lowering does not), and a code outside the table has no kind.
TEST(VelocityProfile, ThePhaseTableAgreesWithThePublishedCodes) {
  const std::uint16_t codes[] = {
      PH_T_ACC, PH_T_RAISE, PH_T_CONST, PH_T_DEC, PH_T_LOWER, PH_T_STOP, PH_S_JERK_UP, PH_S_ACC, PH_S_JERK_DOWN,
      PH_S_CONST, PH_S_DEC_JERK_UP, PH_S_DEC, PH_S_DEC_JERK_DOWN, PH_S_RAISE_JERK_UP, PH_S_RAISE_ACC,
      PH_S_RAISE_JERK_DOWN, PH_S_LOWER_JERK_UP, PH_S_LOWER_DEC, PH_S_LOWER_JERK_DOWN, PH_S_STOP_JERK_UP,
      PH_S_STOP_DEC, PH_S_STOP_JERK_DOWN, PH_DWELL, PH_GEAR_ACC, PH_GEAR_DEC, PH_GEAR_SYNC, PH_GEAR_OUT,
      PH_GEAR_CORRECT, PH_CAM_ENGAGE, PH_CAM_CATCH_UP, PH_CAM_CORRECT, PH_CAM_SYNC, PH_CAM_OUT, PH_TANGENT,
      PH_GANTRY};
  for (std::uint16_t code : codes) {
    SCOPED_TRACE(::testing::Message() << "phase 0x" << std::hex << code);
    const PhaseKind& k = FwPhaseKind(code);
    EXPECT_EQ(k.phase, code);
    const unsigned bits = code & 0xFF;
    const PhaseSection from_code = (bits & kPhaseAccelerating)   ? PhaseSection::kAccelerating
                                   : (bits & kPhaseConstant)     ? PhaseSection::kConstant
                                   : (bits & kPhaseDecelerating) ? PhaseSection::kDecelerating
                                                                 : PhaseSection::kNone;
    EXPECT_EQ(k.section, from_code);
    EXPECT_EQ(k.role == PhaseRole::kFollow, FollowPhases::Owns(code));
    EXPECT_EQ(k.s_curve, (code & 0xF000) == 0x2000 || (code & 0xF000) == 0x3000);
  }
  // The end of a move in all its parts (an input stop's offset and a new
  // target accelerate again from any of them), and the stops.
  for (std::uint16_t code : {PH_T_DEC, PH_S_DEC_JERK_UP, PH_S_DEC, PH_S_DEC_JERK_DOWN}) {
    EXPECT_TRUE(FwIsMoveEnd(code));
    EXPECT_TRUE(FwEndsTheMotion(code));
  }
  for (std::uint16_t code : {PH_T_STOP, PH_S_STOP_JERK_UP, PH_S_STOP_DEC, PH_S_STOP_JERK_DOWN}) {
    EXPECT_FALSE(FwIsMoveEnd(code));
    EXPECT_TRUE(FwEndsTheMotion(code));
  }
  for (std::uint16_t code : {PH_T_LOWER, PH_S_LOWER_JERK_UP, PH_S_LOWER_DEC, PH_S_LOWER_JERK_DOWN, PH_S_CONST}) {
    EXPECT_FALSE(FwEndsTheMotion(code));
  }
  EXPECT_EQ(FwPhaseKind(0x7777).step, PhaseStep::kNone);
  EXPECT_EQ(FwPhaseKind(0x7777).section, PhaseSection::kNone);
}

// The table says what each following phase follows: the cam phases that
// read the cam table are the cam codes but the run-out, which a stopped
// gear shares; no phase of another role follows anything. The phases in
// step with their master (where a phase shift may start) are a gear's and
// a cam's synchronised ones.
TEST(VelocityProfile, ThePhaseTableSaysWhatEachFollowingPhaseFollows) {
  struct Row {
    std::uint16_t code;
    FollowKind follow;
  };
  const Row rows[] = {{PH_GEAR_ACC, FollowKind::kGear},     {PH_GEAR_DEC, FollowKind::kGear},
                      {PH_GEAR_SYNC, FollowKind::kGear},    {PH_GEAR_CORRECT, FollowKind::kGear},
                      {PH_GEAR_OUT, FollowKind::kRunOut},   {PH_CAM_ENGAGE, FollowKind::kCam},
                      {PH_CAM_CATCH_UP, FollowKind::kCam},  {PH_CAM_CORRECT, FollowKind::kCam},
                      {PH_CAM_SYNC, FollowKind::kCam},      {PH_CAM_OUT, FollowKind::kRunOut},
                      {PH_TANGENT, FollowKind::kTangent},   {PH_GANTRY, FollowKind::kGantry}};
  for (const Row& r : rows) {
    EXPECT_EQ(FwPhaseKind(r.code).follow, r.follow) << std::hex << r.code;
    EXPECT_EQ(FwPhaseKind(r.code).synchronised, r.code == PH_GEAR_SYNC || r.code == PH_CAM_SYNC) << std::hex << r.code;
  }
  for (std::uint16_t code : {PH_IDLE, PH_T_ACC, PH_T_STOP, PH_S_CONST, PH_S_STOP_DEC, PH_DWELL}) {
    EXPECT_EQ(FwPhaseKind(code).follow, FollowKind::kNone) << std::hex << code;
    EXPECT_FALSE(FwPhaseKind(code).synchronised) << std::hex << code;
  }
  EXPECT_EQ(FwPhaseKind(0x7777).follow, FollowKind::kNone);
}

TEST(VelocityProfile, DecelStopDuringAccelerationEndsAtStartVelocity) {
  for (bool s : {false, true}) {
    SCOPED_TRACE(s ? "S-curve" : "T-curve");
    Axis ax;
    ax.Arm({100000, 2000, 8000, 10000, 10000, s, 50});
    float v_at_stop = 0.0f;
    const Trace t = ax.Run(100000, [&](int c) {
      if (c == 100) {
        v_at_stop = ax.a.velocity;
        FwStopDec(ax.a);
        EXPECT_EQ(ax.a.change_request, CHG_STOP);
      }
    });
    ASSERT_TRUE(t.ended);
    // An S-curve first takes out the acceleration it has (its jerk-down),
    // then stops.
    std::size_t from = 100;
    if (s) {
      EXPECT_EQ(t.phases[100], PH_S_JERK_DOWN);
      while (from < t.phases.size() && t.phases[from] == PH_S_JERK_DOWN) ++from;
      ASSERT_LT(from, t.phases.size());
      EXPECT_EQ(t.phases[from + 1], PH_S_STOP_JERK_UP);
    } else {
      EXPECT_EQ(t.phases[100], PH_T_STOP);
    }
    // From the stop on the velocity only falls, to the start velocity.
    for (std::size_t i = from + 1; i < t.velocity.size(); ++i) ASSERT_LE(t.velocity[i], t.velocity[i - 1]) << i;
    if (!s) {
      EXPECT_LE(t.velocity[100], v_at_stop);
    }
    const std::size_t last = t.IndexOfFirst(PH_IDLE);
    EXPECT_EQ(t.velocity[last], 2000.0f);
    EXPECT_EQ(t.pulses[last], 2);  // trunc(start velocity * 0.001)
    EXPECT_LT(t.sum, 100000);
    EXPECT_EQ(ax.a.remaining, 0);
  }
}

// A trapezoid's decelerating stop short of its target, from its
// acceleration, its cruise and its deceleration (planned from the velocity
// it has, as every stop): it runs in its stop phase at no more than its
// rate a cycle, to rest on the start velocity, over the distance that rate
// gives from the velocity it had (to within a cycle's travel).
TEST(VelocityProfile, TrapezoidStopRunsAtItsRateOverItsDistance) {
  const Move m{400000, 1000, 50000, 200000, 100000};
  for (int at : {20, 150, 400, 7600}) {
    SCOPED_TRACE("stop at " + std::to_string(at));
    Axis ax;
    ax.Arm(m);
    double v0 = 0.0;
    long long before = 0;
    const Trace t = ax.Run(100000, [&](int c) {
      if (c != at) return;
      v0 = ax.a.velocity;
      before = ax.a.position;
      FwStopDec(ax.a);
    });
    ASSERT_TRUE(t.ended);
    ASSERT_GT(v0, 2.0 * m.vs);
    const std::size_t last = t.IndexOfFirst(PH_IDLE);
    for (std::size_t i = at; i < last; ++i) {
      ASSERT_EQ(t.phases[i], PH_T_STOP) << "cycle " << i;
      ASSERT_LE(t.velocity[i - 1] - t.velocity[i], m.dec / 1000.0 + 0.5) << "cycle " << i;
      ASSERT_GE(t.velocity[i - 1] - t.velocity[i], 0.0f) << "cycle " << i;
    }
    EXPECT_EQ(t.velocity[last], static_cast<float>(m.vs));
    const double exact = (v0 * v0 - static_cast<double>(m.vs) * m.vs) / (2.0 * m.dec);
    const double ran = static_cast<double>(ax.a.position - before);
    EXPECT_GE(ran, exact - 1.0);
    EXPECT_LE(ran, exact + v0 * 0.001 + 1.0);
    EXPECT_LT(ax.a.position, m.distance);
  }
}

TEST(VelocityProfile, ImmediateStopEndsInTheNextStep) {
  Axis ax;
  ax.Arm({100000, 2000, 8000, 10000, 10000, true});
  ax.Run(200);
  FwStopImmediate(ax.a);
  EXPECT_EQ(ax.a.change_request, CHG_ABORT);
  FwProfileStep(ax.a, nullptr);
  EXPECT_EQ(ax.a.phase, PH_IDLE);
  EXPECT_EQ(ax.a.cycle_pulses, 0);
  EXPECT_EQ(ax.a.velocity, 0.0f);
  EXPECT_EQ(ax.a.change_request, CHG_NONE);
}

TEST(VelocityProfile, StopsNeverPassTheTarget) {
  // A stop requested at any point of a move ends at or before its target.
  const Move moves[] = {
      {1000000, 0, 875000, 1000000, 1000000, true, 50},
      {1000000, 0, 5000000, 50000000, 50000000, true, 20},
      {7, 999, 1001, 1000, 1000, true, 50},
      {7, 2000, 8000, 50000000, 50000000, true, 50},
      {10000, 2000, 8000, 10000, 10000, false, 50},
      {3, 5000, 5000, 10000, 10000, false, 50, -1},
  };
  for (const Move& m : moves) {
    for (int stop_at : {0, 1, 3, 20, 200, 2000}) {
      SCOPED_TRACE(::testing::Message() << "distance " << m.distance << " vd " << m.vd << " stop at " << stop_at);
      Axis ax;
      ax.Arm(m);
      const Trace t = ax.Run(3000000, [&](int c) {
        if (c == stop_at) FwStopDec(ax.a);
      });
      ASSERT_TRUE(t.ended);
      EXPECT_LE(std::llabs(t.sum), m.distance);
      EXPECT_GE(t.sum * m.dir, 0);
    }
  }
}

TEST(VelocityProfile, VelocityMotionRunsUntilStoppedAndStops) {
  const Move moves[] = {
      {0, 0, 8000, 10000, 10000, false},
      {0, 2000, 8000, 10000, 10000, true, 50},
      // Ramps shorter than a millisecond: the stop's jerk phases round down
      // to nothing, and the stop must still end.
      {0, 0, 8000, 50000000, 50000000, true, 20},
      {0, 2000, 8000, 1000000, 1000000, true, 50},
      {0, 0, 1000, 1000000, 1000000, true, 20},
  };
  for (const Move& m : moves) {
    for (int stop_at : {1, 5, 3000}) {
      SCOPED_TRACE(::testing::Message() << "vd " << m.vd << " acc " << m.acc << " s " << m.s_curve << " stop at "
                                        << stop_at);
      Axis ax;
      ax.Arm(m, true);
      std::uint8_t code = CHG_NONE;
      const Trace t = ax.Run(2000000, [&](int c) {
        if (c == stop_at) {
          FwStopDec(ax.a);
          code = ax.a.change_request;
        }
      });
      ASSERT_TRUE(t.ended);
      EXPECT_LT(t.cycles, stop_at + 200000);
      ExpectVelocityBounded(t, m.vd, "velocity motion");
      if (stop_at == 3000) {
        // Cruising at exactly the driving velocity before the stop.
        EXPECT_EQ(t.velocity[2999], static_cast<float>(m.vd));
      }
      // A decelerating stop ends at the start velocity; an axis not above it
      // yet is stopped at once.
      EXPECT_EQ(t.velocity[t.IndexOfFirst(PH_IDLE)], code == CHG_STOP ? static_cast<float>(m.vs) : 0.0f);
    }
  }
}

TEST(VelocityProfile, VelocityChangesMidMoveLandOnTarget) {
  struct Row {
    Move m;
    int at;
    double factor;
  } rows[] = {
      {{200000, 2000, 20000, 40000, 40000}, 100, 0.5},     // T, lower during acceleration
      {{200000, 2000, 20000, 40000, 40000}, 2000, 0.5},    // T, lower while cruising
      {{200000, 2000, 20000, 40000, 40000}, 2000, 1.5},    // T, raise while cruising
      {{200000, 2000, 20000, 40000, 40000}, 100, 1.5},     // T, raise during acceleration
      {{200000, 2000, 20000, 40000, 40000, true}, 100, 0.5},
      {{200000, 2000, 20000, 40000, 40000, true}, 2000, 0.5},
      {{200000, 2000, 20000, 40000, 40000, true}, 2000, 1.5},
      {{200000, 2000, 20000, 40000, 40000, true, 20}, 300, 1.5},
      {{200000, 2000, 20000, 40000, 40000, true, 20, -1}, 2000, 0.4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "s " << row.m.s_curve << " at " << row.at << " x" << row.factor);
    Axis ax;
    ax.Arm(row.m);
    const std::int32_t nv = static_cast<std::int32_t>(row.m.vd * row.factor);
    const Trace t = ax.Run(2000000, [&](int c) {
      if (c == row.at) ax.RequestVelocity(nv, row.m.acc);
    });
    ASSERT_TRUE(t.ended);
    EXPECT_EQ(t.sum, static_cast<long long>(row.m.dir) * row.m.distance);
    EXPECT_EQ(ax.a.image.speed.driving_velocity, nv);
    // After the change the axis comes to cruise at about the new velocity,
    // and from then on never runs faster.
    bool cruised = false;
    for (std::size_t i = row.at + 1; i < t.velocity.size(); ++i) {
      if ((t.phases[i] & 0xFF) == kPhaseConstant && std::fabs(t.velocity[i] - nv) <= 2.0f) cruised = true;
      if (cruised) {
        ASSERT_LE(t.velocity[i], nv + 2.0f) << i;
      }
    }
    EXPECT_TRUE(cruised);
    if (row.factor > 1.0) {
      // (An S-curve raised while it accelerates goes on from the
      // acceleration it has: its raise may start past the jerk-up.)
      const bool raised = std::any_of(t.phases.begin(), t.phases.end(), [&](std::uint16_t ph) {
        return row.m.s_curve ? ph == PH_S_RAISE_JERK_UP || ph == PH_S_RAISE_ACC || ph == PH_S_RAISE_JERK_DOWN
                             : ph == PH_T_RAISE;
      });
      EXPECT_TRUE(raised);
    }
  }
}

// A short S-curve move whose whole-cycle ramps do not fit its distance at
// the driving velocity the driver planned (its peak was planned for the
// trapezoid of the same rates) keeps its jerk all the same: its
// acceleration turns by no more than a cycle of its jerk, also into the
// deceleration, the deceleration falls no faster than the peak of its ramp,
// and the move ends on its target.
void ExpectShortSCurveKeepsItsJerk(const Move& m) {
  Axis ax;
  ax.Arm(m);
  const SpeedBlock& sb = ax.a.image.speed;
  const std::int32_t peak = sb.driving_velocity;
  const double p = m.pct / 100.0;
  const double jerk = std::max<double>(sb.acceleration, FwStopJerk(ax.a, peak - m.vs));
  const double fall = m.dec / (1.0 - p);
  const Trace t = ax.Run(100000);
  ASSERT_TRUE(t.ended);
  EXPECT_EQ(t.sum, static_cast<long long>(m.dir) * m.distance);
  const std::vector<float>& v = t.velocity;
  for (std::size_t i = 3; i < v.size() && v[i] != 0.0f; ++i) {
    const double dv = static_cast<double>(v[i]) - v[i - 1];
    if (v[i - 1] >= v[i - 2] && v[i - 2] >= v[i - 3]) {
      const double turn = std::fabs(dv - (static_cast<double>(v[i - 1]) - v[i - 2]));
      ASSERT_LE(turn, jerk * 1e-6 + 4.0) << "cycle " << i << " v " << v[i] << " after " << v[i - 1];
    }
    ASSERT_LE(-dv, fall / 1000.0 + jerk * 1e-6 + 1.0) << "cycle " << i << " v " << v[i];
  }
}

TEST(VelocityProfile, ShortSCurveMoveKeepsItsJerkAndEndsOnTarget) {
  const Move rows[] = {
      {73, 228, 2483, 51022, 223555, true, 33.0f, -1},
      {73, 228, 2483, 51022, 223555, true, 33.0f, 1},
      {5050, 0, 100000, 2000000, 2000000, true, 50.0f, 1},
      {18, 0, 2864, 466254, 537224, true, 49.0f, -1},
      {65, 2285, 6606, 431460, 921717, true, 50.0f, 1},
      {9, 338, 732, 27539, 90990, true, 23.0f, 1},
      {2000, 228, 2483, 51022, 223555, true, 33.0f, -1},  // its ramps fit
  };
  for (const Move& m : rows) {
    SCOPED_TRACE(::testing::Message() << "distance " << m.distance << " dir " << m.dir);
    ExpectShortSCurveKeepsItsJerk(m);
  }
}

TEST(VelocityProfile, LateSCurveLoweringNeverPassesTheTarget) {
  // A lower velocity asked for shortly before the final deceleration: the
  // lowering ramp may need more distance than remains. The axis must still
  // stop on its target, never beyond it and back.
  for (int dir : {1, -1}) {
    const Move m{579700, 2463, 230337, 500497, 681693, true, 33, dir};
    Axis probe;
    probe.Arm(m);
    const int decel_at = probe.Run(100000).IndexOfFirst(PH_S_DEC_JERK_UP);
    ASSERT_GT(decel_at, 100);
    for (int at = decel_at - 60; at < decel_at; at += 3) {
      SCOPED_TRACE(::testing::Message() << "dir " << dir << " lower at " << at << " of " << decel_at);
      Axis ax;
      ax.Arm(m);
      const Trace t = ax.Run(100000, [&](int c) {
        if (c == at) ax.RequestVelocity(82869, m.dec);
      });
      ASSERT_TRUE(t.ended);
      long long travelled = 0;
      for (std::int32_t p : t.pulses) {
        ASSERT_GE(p * dir, 0) << "a pulse against the direction";
        travelled += p * dir;
        ASSERT_LE(travelled, m.distance) << "past the target";
      }
      EXPECT_EQ(t.sum, static_cast<long long>(dir) * m.distance);
    }
  }
}

TEST(VelocityProfile, SCurveLoweringWithAClippedJerkGoesOnToTheTarget) {
  // A deceleration of 26,000,000 pulses/s^2 gives a jerk clipped at its
  // bound; the lowering ramp then runs out of its own distance before the
  // new velocity is reached. The move still covers its whole distance.
  for (int dir : {1, -1}) {
    SCOPED_TRACE(dir);
    const Move m{798481, 0, 1120594, 93616, 26049200, true, 49, dir};
    Axis ax;
    ax.Arm(m);
    const Trace t = ax.Run(200000, [&](int c) {
      if (c == 1224) ax.RequestVelocity(11119, m.dec);
    });
    ASSERT_TRUE(t.ended);
    EXPECT_EQ(t.sum, static_cast<long long>(dir) * m.distance);
    // The rest of the move runs at the new velocity (the last ramp starts
    // from the cruise fitted to whole cycles, within a pulse/s of it) and
    // comes down to rest at its rate instead of ending from it: at this
    // rate in two cycles.
    EXPECT_NEAR(ax.a.image.speed.driving_velocity, 11119, 1);
    EXPECT_GT(t.cycles, 60000);
    float drop = 0.0f;  // from the new velocity on
    for (std::size_t i = 1; i < t.velocity.size(); ++i) {
      if (t.velocity[i - 1] <= 11119.5f) drop = std::max(drop, t.velocity[i - 1] - t.velocity[i]);
    }
    EXPECT_LT(drop, 11119.0f / 2.0f + 1.0f);
    for (std::int32_t p : t.pulses) ASSERT_GE(p * dir, 0);
  }
}

TEST(VelocityProfile, TargetChangesMidMove) {
  for (bool s : {false, true}) {
    for (int dir : {1, -1}) {
      const Move m{50000, 2000, 20000, 40000, 40000, s, 50, dir};
      // While cruising, and in the final deceleration.
      for (bool in_decel : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "s " << s << " dir " << dir << " in decel " << in_decel);
        Axis ax;
        ax.Arm(m);
        bool changed = false;
        const Trace t = ax.Run(1000000, [&](int) {
          if (changed) return;
          const bool decelerating = (ax.a.phase & 0xFF) == kPhaseDecelerating;
          if ((in_decel && decelerating && ax.a.remaining < 2000) ||
              (!in_decel && (ax.a.phase & 0xFF) == kPhaseConstant && ax.a.remaining < 20000)) {
            ChangeTarget(ax.a, 80000);
            changed = true;
          }
        });
        ASSERT_TRUE(changed);
        ASSERT_TRUE(t.ended);
        EXPECT_EQ(t.sum, 80000LL * dir);
        EXPECT_EQ(ax.a.remaining, 0);
      }
      // A target not beyond the distance travelled is refused: the motion
      // goes on to the target it had (stopping it dead would end it
      // somewhere else).
      Axis ax;
      ax.Arm(m);
      ax.Run(500);
      EXPECT_FALSE(ChangeTarget(ax.a, 10));
      const Trace rest = ax.Run(1000000);
      ASSERT_TRUE(rest.ended);
      EXPECT_EQ(ax.a.position, 50000 * dir);
    }
  }
}

TEST(VelocityProfile, TargetChangeDuringAStopKeepsTheStop) {
  // A decelerating stop, then a new target while it runs. A target beyond
  // where the stop ends leaves the stop as it was, cycle for cycle; a target
  // before it (0: halfway there), which the stop cannot end on without
  // passing it, is refused and the stop goes on as it was.
  struct Row {
    Move m;
    int stop_at;
    int change_at;  // cycles after the stop
    std::int32_t target;
  } rows[] = {
      {{1000000, 0, 875000, 1000000, 1000000, true, 50}, 300, 20, 2000000},
      {{1000000, 0, 875000, 1000000, 1000000, true, 50}, 300, 300, 2000000},
      {{1000000, 2000, 875000, 1000000, 1000000, true, 20, -1}, 500, 200, 1000001},
      {{1000000, 0, 875000, 1000000, 1000000, false, 50}, 300, 20, 2000000},
      {{1000000, 0, 875000, 1000000, 1000000, true, 50}, 300, 20, 0},
      {{1000000, 0, 875000, 1000000, 1000000, true, 50}, 300, 300, 0},
      {{1000000, 0, 875000, 1000000, 1000000, false, 50}, 300, 20, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "s " << row.m.s_curve << " stop at " << row.stop_at << " change "
                                      << row.change_at << " later to " << row.target);
    Axis alone;
    alone.Arm(row.m);
    const Trace stop = alone.Run(200000, [&](int c) {
      if (c == row.stop_at) FwStopDec(alone.a);
    });
    ASSERT_TRUE(stop.ended);
    Axis ax;
    ax.Arm(row.m);
    std::int32_t target = 0;
    const Trace t = ax.Run(200000, [&](int c) {
      if (c == row.stop_at) FwStopDec(ax.a);
      if (c != row.stop_at + row.change_at) return;
      const std::set<std::uint16_t> stopping = {PH_T_STOP, PH_S_STOP_JERK_UP, PH_S_STOP_DEC, PH_S_STOP_JERK_DOWN};
      // (Or taking out the acceleration the S-curve had when the stop came.)
      ASSERT_TRUE(stopping.count(ax.a.phase) || ax.a.after_lead_in == CHG_STOP) << "not stopping: " << ax.a.phase;
      const std::int32_t travelled = std::abs(ax.a.position);
      target = row.target != 0 ? row.target : static_cast<std::int32_t>((travelled + std::llabs(stop.sum)) / 2);
      EXPECT_EQ(ChangeTarget(ax.a, target), row.target != 0);
    });
    ASSERT_TRUE(t.ended);
    EXPECT_EQ(t.cycles, stop.cycles);
    EXPECT_EQ(t.pulses, stop.pulses);
    for (std::int32_t p : t.pulses) ASSERT_GE(p * row.m.dir, 0);
  }
}

TEST(VelocityProfile, BackwardMoveRoundsTowardItsTarget) {
  // A two-pulse backward move slowed down near its end: the constant
  // phase's rounding must not emit a pulse forward.
  Axis ax;
  ax.Arm({2, 100, 150000, 10000, 10000, false, 50, -1});
  ASSERT_EQ(ax.a.image.speed.driving_velocity, 152);
  const Trace t = ax.Run(1000, [&](int c) {
    if (c == 10) ax.RequestVelocity(101, 10000);
  });
  ASSERT_TRUE(t.ended);
  for (std::int32_t p : t.pulses) ASSERT_LE(p, 0);
  EXPECT_EQ(t.sum, -2);
}

TEST(VelocityProfile, DecelStopWithNewDecelerationAndNewAcceleration) {
  // CHG_STOP_DEC: the new deceleration is the one the stop runs with.
  Axis ax;
  ax.Arm({100000, 2000, 8000, 10000, 10000});
  ax.Run(2000);
  ASSERT_EQ(ax.a.phase, PH_T_CONST);
  ax.a.change.deceleration = 60000;
  ax.a.change.decel_distance = 0;
  ax.a.change_request = CHG_STOP_DEC;
  Trace t = ax.Run(10000);
  ASSERT_TRUE(t.ended);
  EXPECT_EQ(t.phases[0], PH_T_STOP);
  EXPECT_EQ(ax.a.image.speed.deceleration, 60000);
  EXPECT_NEAR(t.velocity[0], 8000.0f - 60.0f, 1.0f);
  // 6,000 pulses/s at 60 per cycle, then the last cycle.
  EXPECT_NEAR(t.cycles, 100 + 2, 2);

  // CHG_NEW_ACC while accelerating: the ramp goes on with the new slope.
  Axis b;
  b.Arm({100000, 2000, 8000, 10000, 10000});
  b.Run(10);
  const float v = b.a.velocity;
  b.a.change.acceleration = 100000;
  b.a.change.decel_distance = 3000;
  b.a.change_request = CHG_NEW_ACC;
  FwProfileStep(b.a, nullptr);
  EXPECT_EQ(b.a.phase, PH_T_ACC);
  EXPECT_NEAR(b.a.velocity - v, 100.0f, 1.0f);
  // Ignored outside the acceleration.
  b.Run(5000, [&](int c) {
    if (c == 1000) {
      ASSERT_EQ(b.a.phase, PH_T_CONST);
      b.a.change_request = CHG_NEW_ACC;
    }
  });
  EXPECT_EQ(b.a.image.speed.acceleration, 100000);
}

TEST(VelocityProfile, ExtremeParametersStayDefined) {
  // A huge velocity stopped over a short distance: the S-curve deceleration
  // jerk clips, the start velocity is lowered, and the square root of a
  // negative number is never taken.
  Axis ax;
  ax.Arm({20000, 0, 5000000, 50000000, 50000000, true, 50, 1, false});
  ax.a.phase = PH_S_CONST;
  ax.a.vbeg = ax.a.image.speed.driving_velocity;
  ax.a.prev_velocity = static_cast<float>(ax.a.vbeg);
  ax.a.decel_distance = 10000;
  const Trace t = ax.Run(100000);
  ASSERT_TRUE(t.ended);
  EXPECT_EQ(t.sum, 20000);
  EXPECT_EQ(ax.a.image.speed.start_velocity, 0);
  for (float v : t.velocity) ASSERT_TRUE(std::isfinite(v));

  // A decelerating stop with no deceleration ends at once.
  Axis z;
  z.Arm({0, 1000, 8000, 10000, 0}, true);
  z.Run(1000);
  FwStopDec(z.a);
  ASSERT_EQ(z.a.change_request, CHG_STOP);
  FwProfileStep(z.a, nullptr);
  EXPECT_EQ(z.a.phase, PH_IDLE);
  // So does one that brings its own deceleration of 0 or less.
  for (std::int32_t dec : {0, -5}) {
    Axis y;
    y.Arm({0, 1000, 8000, 10000, 10000}, true);
    y.Run(1000);
    y.a.change_request = CHG_STOP_DEC;
    y.a.change.deceleration = dec;
    FwProfileStep(y.a, nullptr);
    EXPECT_EQ(y.a.phase, PH_IDLE) << dec;
  }

  // Jerk percentage 0 in every S-curve plan: stop, raise and lower.
  for (std::uint8_t code : {CHG_STOP, CHG_RAISE, CHG_LOWER}) {
    Axis p;
    p.Arm({0, 0, 8000, 10000, 10000, true, 0.0f}, true);
    p.Run(3000);
    if (code == CHG_STOP) {
      FwStopDec(p.a);
    } else {
      p.RequestVelocity(code == CHG_RAISE ? 12000 : 4000, 10000);
    }
    const Trace pt = p.Run(200000, [&](int c) {
      if (c == 5000 && code != CHG_STOP) FwStopDec(p.a);
    });
    EXPECT_TRUE(pt.ended) << int(code);
    for (float v : pt.velocity) ASSERT_TRUE(std::isfinite(v));
  }
}

TEST(VelocityProfile, SuperimposedMoveAddsItsDistance) {
  Axis ax;
  ax.status.direction = 1;
  ax.Arm({100000, 2000, 8000, 10000, 10000});
  ax.Run(1500);
  ASSERT_EQ(ax.a.phase, PH_T_CONST);
  CorrectionProfile& c = ax.a.correction;
  c = CorrectionProfile{};
  c.distance = 500;
  c.decel_distance = 50;
  c.direction = 1;
  c.driving_velocity = 5000;
  c.acceleration = 100000;
  c.deceleration = 100000;
  ax.a.motion_flags |= AXF_IMPOSE;
  const std::int32_t before = ax.a.position;
  const Trace t = ax.Run(100000);
  ASSERT_TRUE(t.ended);
  EXPECT_EQ(ax.a.motion_flags & AXF_IMPOSE, 0u);
  EXPECT_EQ(ax.a.impose_total, 500);
  EXPECT_EQ(c.distance, 0);
  EXPECT_EQ(t.sum + before, 100000 + 500);
}

}  // namespace
}  // namespace simcard::fw
