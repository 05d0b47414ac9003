#include "simcard/motion_plan/motion_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "../firmware/sweep.h"

namespace {

using simcard::plan::MotionPlan;
using simcard::plan::PlanLimits;
using simcard::plan::PlanPoint;
using simcard::plan::PlanSample;
using simcard::plan::PlanState;
using simcard::plan::RampLimit;

constexpr double kMs = 0.001;

// What a plan is held to, cycle by cycle.
struct Bounds {
  double accel_rate = 0.0;  // a cycle that raises the velocity
  double decel_rate = 0.0;  // a cycle that lowers it
  double jerk = 0.0;        // 0: a trapezoid, no bound on the acceleration's change
};

Bounds BoundsOf(const RampLimit& ramp) { return {ramp.rate, ramp.rate, ramp.jerk}; }
Bounds BoundsOf(const PlanLimits& l) { return {l.accel.rate, l.decel.rate, std::max(l.accel.jerk, l.decel.jerk)}; }

// Rounding allowance for a value of the size of v in a plan of velocities
// up to `scale`.
double Tol(double v, double scale = 0.0) { return 1e-6 + 1e-8 * std::max({1.0, std::fabs(v), scale}); }

// Samples the plan tick by tick from its start state: every cycle's velocity
// change within the rate in force (or the start's own acceleration, which a
// lead-in brings back), for an S-curve every change of the acceleration
// within the jerk, the velocity never negative nor the position going back;
// at its end the goal velocity at rest, and the target when there is one.
// With `may_fall_short`, a target at an end velocity may also be passed in
// the cycle after the plan's end (whole cycles leave no exact landing).
void CheckPlan(const MotionPlan& p, const PlanState& s0, const Bounds& b, double goal_velocity,
               std::optional<double> target, const std::string& where, bool may_fall_short = false) {
  ASSERT_TRUE(p.ok) << where;
  double scale = std::max(s0.velocity, goal_velocity);
  for (std::int64_t k = 0; k <= p.cycles; ++k) scale = std::max(scale, PlanSample(p, k).velocity);
  PlanPoint prev{0.0, s0.velocity, s0.acceleration};
  double prev_dv = s0.acceleration * kMs;
  const double a0 = std::fabs(s0.acceleration);
  for (std::int64_t k = 1; k <= p.cycles; ++k) {
    const PlanPoint pt = PlanSample(p, k);
    const double dv = pt.velocity - prev.velocity;
    const double rate = std::max(dv >= 0.0 ? b.accel_rate : b.decel_rate, a0);
    ASSERT_LE(std::fabs(dv), rate * kMs * (1.0 + 1e-9) + 1e-6) << where << " cycle " << k;
    if (b.jerk > 0.0) {
      // The first cycle against the start's acceleration: half a cycle of it.
      const double allowed = k == 1 ? b.jerk * kMs * kMs / 2.0 : b.jerk * kMs * kMs;
      ASSERT_LE(std::fabs(dv - prev_dv), allowed * (1.0 + 1e-9) + 1e-6) << where << " cycle " << k;
    }
    ASSERT_GE(pt.velocity, -Tol(0.0, scale)) << where << " cycle " << k;
    ASSERT_GE(pt.distance, prev.distance - 1e-9) << where << " cycle " << k;
    prev = pt;
    prev_dv = dv;
  }
  const PlanPoint end = PlanSample(p, p.cycles);
  EXPECT_NEAR(end.velocity, goal_velocity, Tol(goal_velocity, scale)) << where;
  if (b.jerk > 0.0) { EXPECT_NEAR(end.acceleration, 0.0, 1e-3) << where; }
  // On the target to a hundredth of a pulse: the card counts whole ones.
  const bool short_of_it = may_fall_short && target && goal_velocity > 0.0 && end.distance < *target - 0.01;
  if (target && !short_of_it) { EXPECT_NEAR(end.distance, *target, 0.01) << where; }
  // Short of it, less than one cycle at the end velocity: the next cycle passes it.
  if (short_of_it) { EXPECT_GE(end.distance + goal_velocity * kMs, *target) << where << " short of the target"; }
  const PlanPoint after = PlanSample(p, p.cycles + 10);
  EXPECT_NEAR(after.velocity, goal_velocity, Tol(goal_velocity, scale)) << where;
  EXPECT_NEAR(after.distance - end.distance, goal_velocity * 10 * kMs, Tol(goal_velocity, scale)) << where;
}

// The exact time of a stop from rest in acceleration over dv.
double ExactStopTime(double dv, const RampLimit& r) {
  if (r.jerk <= 0.0) return dv / r.rate;
  if (dv >= r.rate * r.rate / r.jerk) return dv / r.rate + r.rate / r.jerk;
  return 2.0 * std::sqrt(dv / r.jerk);
}

struct StopRow {
  const char* name;
  double v0;
  double v_end;
  RampLimit ramp;
  std::int64_t cycles;  // the exact stop's, when it falls on whole cycles (else 0)
  double distance;      // likewise
};

TEST(MotionPlan, StopsFromCruiseTakeTheRampsOwnTimeAndDistance) {
  const StopRow rows[] = {
      {"trapezoid", 100000, 0, {200000, 0}, 500, 25000},
      {"trapezoid to a start velocity", 8000, 2000, {10000, 0}, 600, 3000},
      {"S-curve with a constant part", 100000, 0, {200000, 2e6}, 600, 30000},
      {"S-curve all jerk", 20000, 0, {200000, 2e6}, 200, 2000},
      {"S-curve, times off the grid", 1000, 0, {200000, 2e6}, 0, 0},
      {"trapezoid, times off the grid", 12345, 395, {129434, 0}, 0, 0},
      {"steep S-curve", 170743, 0, {2187161, 1.7e9}, 0, 0},
  };
  for (const StopRow& r : rows) {
    const PlanState s0{r.v0, 0.0};
    const MotionPlan p = simcard::plan::PlanStop(s0, r.ramp, r.v_end);
    CheckPlan(p, s0, BoundsOf(r.ramp), r.v_end, std::nullopt, r.name);
    const double t = ExactStopTime(r.v0 - r.v_end, r.ramp);
    if (r.cycles > 0) {
      EXPECT_EQ(p.cycles, r.cycles) << r.name;
      EXPECT_NEAR(p.end.distance, r.distance, 1e-6) << r.name;
    }
    // Never later than the exact stop rounded up to whole cycles of each part.
    EXPECT_LE(p.cycles, std::llround(std::ceil(t / kMs)) + 3) << r.name;
    EXPECT_LE(p.end.distance, (r.v0 + r.v_end) / 2.0 * (t + 3 * kMs)) << r.name;
  }
}

// A move that accelerates as an S-curve (start 0, driving 100,000 pulses/s,
// rate 200,000 pulses/s^2 at 50 %) stopped at any cycle of its acceleration:
// the stop takes the acceleration down at the jerk, the velocity never jumps
// between the move's last cycle and the stop's first.
TEST(MotionPlan, AStopDuringAnSCurveAccelerationBringsTheAccelerationDownAtTheJerk) {
  const RampLimit ramp{200000, 1.6e6};
  const PlanLimits limits{100000, ramp, ramp};
  const MotionPlan move = simcard::plan::PlanVelocity({0.0, 0.0}, limits, 100000);
  CheckPlan(move, {0.0, 0.0}, BoundsOf(limits), 100000, std::nullopt, "the move");
  for (std::int64_t at = 5; at <= 150; ++at) {
    const PlanPoint pt = PlanSample(move, at);
    const PlanState s0{pt.velocity, pt.acceleration};
    const MotionPlan stop = simcard::plan::PlanStop(s0, ramp, 0.0);
    const std::string where = "stop at cycle " + std::to_string(at);
    CheckPlan(stop, s0, BoundsOf(ramp), 0.0, std::nullopt, where);
    // Across the joint: the move's last velocity change against the stop's first.
    const double dv_move = pt.velocity - PlanSample(move, at - 1).velocity;
    const double dv_stop = PlanSample(stop, 1).velocity - pt.velocity;
    EXPECT_LE(std::fabs(dv_stop - dv_move), ramp.jerk * kMs * kMs * (1.0 + 1e-9) + 1e-6) << where;
    EXPECT_GT(dv_stop, 0.0) << where << ": the acceleration did not drop at once";
  }
}

// A stop that comes while the motion still speeds up hard, close below the
// velocity it was bound for: at the ramp's jerk, taking the acceleration out
// would carry it past that velocity; with it as vmax the stop runs at the
// jerk that keeps it there (each cycle still within the rate, the
// acceleration's change within that jerk), and ends at rest.
TEST(MotionPlan, AStopThatWouldPassVmaxTakesTheAccelerationOutHarder) {
  struct Row {
    const char* name;
    PlanState s0;
    double vmax;
    RampLimit ramp;
    double v_end;
    bool would_pass;  // at the ramp's own jerk
  };
  const Row rows[] = {
      {"near the top", {95000, 150000}, 100000, {200000, 1.6e6}, 0.0, true},
      {"a hair below the top", {99900, 40000}, 100000, {200000, 1.6e6}, 0.0, true},
      {"far below the top", {20000, 150000}, 100000, {200000, 1.6e6}, 0.0, false},
      {"a steep ramp at a low jerk", {440000, 2e7}, 441000, {2e7, 1e8}, 0.0, true},
      {"to a start velocity", {52000, 90000}, 54000, {100000, 2e6}, 10000.0, true},
  };
  for (const Row& r : rows) {
    const double v_end = r.v_end;
    const MotionPlan p = simcard::plan::PlanStop(r.s0, r.ramp, v_end, r.vmax);
    double jerk = r.ramp.jerk;
    for (int i = 0; i < p.count; ++i) jerk = std::max(jerk, std::fabs(p.segments[i].jerk));
    CheckPlan(p, r.s0, {r.ramp.rate, r.ramp.rate, jerk}, v_end, std::nullopt, r.name);
    double top = 0.0;
    for (std::int64_t k = 0; k <= p.cycles; ++k) top = std::max(top, PlanSample(p, k).velocity);
    EXPECT_LE(top, r.vmax + 0.25) << r.name;
    // Where the ramp's own jerk keeps below vmax it is the plan without one.
    const MotionPlan free = simcard::plan::PlanStop(r.s0, r.ramp, v_end);
    double free_top = 0.0;
    for (std::int64_t k = 0; k <= free.cycles; ++k) free_top = std::max(free_top, PlanSample(free, k).velocity);
    EXPECT_EQ(free_top > r.vmax, r.would_pass) << r.name;
    if (free_top <= r.vmax) {
      EXPECT_EQ(p.cycles, free.cycles) << r.name;
      EXPECT_NEAR(p.end.distance, free.end.distance, 1e-9) << r.name;
    }
  }
}

// A state outside the new limits (an acceleration three times the new rate,
// or a deceleration twice it) is brought back at the jerk first, and once
// within the rate it stays there.
TEST(MotionPlan, AStateOutsideTheNewLimitsGetsABrakingLeadInFirst) {
  struct Row {
    const char* name;
    PlanState s0;
    double goal;
  };
  const RampLimit ramp{50000, 400000};
  const PlanLimits limits{200000, ramp, ramp};
  const Row rows[] = {
      {"accelerating too hard, lower", {80000, 150000}, 40000},
      {"accelerating too hard, raise", {80000, 150000}, 160000},
      {"accelerating too hard, hold", {80000, 150000}, 80000},
      {"decelerating too hard, lower", {150000, -100000}, 60000},
      {"decelerating too hard, raise", {150000, -100000}, 180000},
      {"decelerating too hard, stop", {150000, -100000}, 0},
  };
  for (const Row& r : rows) {
    const MotionPlan p = simcard::plan::PlanVelocity(r.s0, limits, r.goal);
    CheckPlan(p, r.s0, BoundsOf(limits), r.goal, std::nullopt, r.name);
    bool within = false;
    for (std::int64_t k = 0; k <= p.cycles; ++k) {
      const double a = std::fabs(PlanSample(p, k).acceleration);
      if (within) { ASSERT_LE(a, ramp.rate * (1.0 + 1e-9) + 1e-6) << r.name << " cycle " << k; }
      within = within || a <= ramp.rate;
    }
    EXPECT_TRUE(within) << r.name;
  }
}

// A raise posted while a raise still accelerates goes on from the
// acceleration it has: no jump of the velocity change between cycles.
TEST(MotionPlan, ARaiseDuringARaiseGoesOnFromItsAcceleration) {
  const RampLimit ramp{1.2e6, 9e7};
  const PlanLimits limits{900000, ramp, ramp};
  const MotionPlan first = simcard::plan::PlanVelocity({500000, 0.0}, limits, 700000);
  for (std::int64_t at = 1; at < first.cycles; at += 7) {
    const PlanPoint pt = PlanSample(first, at);
    const PlanState s0{pt.velocity, pt.acceleration};
    for (double goal : {690000.0, 720000.0, 817136.0, 900000.0}) {
      const std::string where = "raise at cycle " + std::to_string(at) + " to " + std::to_string(goal);
      CheckPlan(simcard::plan::PlanVelocity(s0, limits, goal), s0, BoundsOf(limits), goal, std::nullopt, where);
    }
  }
}

TEST(MotionPlan, AStopWithRoomRestsBeforeTheTargetOrExactlyOnIt) {
  const RampLimit ramp{200000, 1.6e6};
  const PlanState s0{100000, 80000};
  const MotionPlan free_stop = simcard::plan::PlanStop(s0, ramp, 0.0);
  ASSERT_TRUE(free_stop.ok);
  // Room enough: the stop at its ramp.
  const MotionPlan roomy = simcard::plan::PlanStopWithin(s0, ramp, free_stop.end.distance + 100, 0.0);
  CheckPlan(roomy, s0, BoundsOf(ramp), 0.0, free_stop.end.distance, "room enough");
  EXPECT_EQ(roomy.cycles, free_stop.cycles);
  // Less room: it lands on the room at a harder ramp, and sooner.
  for (double share : {0.95, 0.7, 0.4}) {
    const double room = free_stop.end.distance * share;
    const MotionPlan p = simcard::plan::PlanStopWithin(s0, ramp, room, 0.0);
    ASSERT_TRUE(p.ok) << share;
    CheckPlan(p, s0, Bounds{1e12, 1e12, 0.0}, 0.0, room, "room share " + std::to_string(share));
    EXPECT_LT(p.cycles, free_stop.cycles) << share;
  }
  // Less room than one cycle covers: no stop lands there.
  EXPECT_FALSE(simcard::plan::PlanStopWithin(s0, ramp, 10, 0.0).ok);
}

// A target plan's case: its start, limits, target and end velocity.
struct TargetRow {
  const char* name;
  PlanState s0;
  PlanLimits limits;
  double distance;
  double v_end;
};

TEST(MotionPlan, ATargetIsReachedExactlyWithItsEndVelocity) {
  const RampLimit s{200000, 1.6e6};
  const RampLimit t{130624, 0};
  const TargetRow rows[] = {
      {"S-curve move with a cruise", {0, 0}, {100000, s, s}, 2000000, 0},
      {"S-curve move too short for its velocity", {0, 0}, {100000, s, s}, 20000, 0},
      {"S-curve from a cruise to a nearer target", {100000, 0}, {100000, s, s}, 40000, 0},
      {"S-curve while it accelerates", {60000, 150000}, {100000, s, s}, 300000, 0},
      {"S-curve to an end velocity", {30000, 0}, {100000, s, {150000, 1e6}}, 90000, 20000},
      {"trapezoid move", {395, 0}, {31720, t, {129434, 0}}, 16632, 395},
      {"trapezoid above its new velocity", {50000, 0}, {31720, t, {129434, 0}}, 60000, 0},
  };
  for (const TargetRow& r : rows) {
    const MotionPlan p = simcard::plan::PlanTarget(r.s0, r.limits, r.distance, r.v_end);
    CheckPlan(p, r.s0, BoundsOf(r.limits), r.v_end, r.distance, r.name);
    double top = 0.0;
    for (std::int64_t k = 0; k <= p.cycles; ++k) top = std::max(top, PlanSample(p, k).velocity);
    EXPECT_LE(top, std::max(r.limits.velocity, r.s0.velocity + r.s0.acceleration * r.s0.acceleration / 2e6) + 1e-6)
        << r.name;
  }
  // A target nearer than the motion can stop in is not reached.
  EXPECT_FALSE(simcard::plan::PlanTarget({100000, 0}, {100000, s, s}, 1000, 0).ok);
}

// A target with room for the whole ramps through the driving velocity
// cruises on it exactly, whatever the whole cycles of cruise leave of the
// distance (the ramp down takes that up): a plateau solved for the distance
// instead ran a few pulses/s below it (7,992 of 8,000).
TEST(MotionPlan, ATargetWithRoomForTheWholeRampsCruisesOnTheDrivingVelocity) {
  const RampLimit s{150000, 2.4e6};
  const RampLimit t{100000, 0};
  const TargetRow rows[] = {
      {"trapezoid from its deceleration", {3000, 0}, {8000, t, t}, 6000, 1000},
      {"trapezoid from rest", {1000, 0}, {8000, t, t}, 6001.5, 1000},
      {"S-curve from its deceleration", {5000, -120000}, {8000, s, s}, 6000, 0},
      {"S-curve from its acceleration", {3000, 100000}, {40000, s, {90000, 0.9e6}}, 45017.25, 0},
      {"S-curve from a cruise above", {50000, 0}, {40000, s, s}, 90000.5, 500},
  };
  for (const TargetRow& r : rows) {
    const MotionPlan p = simcard::plan::PlanTarget(r.s0, r.limits, r.distance, r.v_end);
    CheckPlan(p, r.s0, BoundsOf(r.limits), r.v_end, r.distance, r.name);
    int cruising = 0;
    double top = 0.0;
    for (std::int64_t k = 1; k <= p.cycles; ++k) {
      const double v = PlanSample(p, k).velocity;
      top = std::max(top, v);
      if (std::fabs(v - r.limits.velocity) <= Tol(v)) ++cruising;
    }
    EXPECT_GE(cruising, 10) << r.name << ": no cruise on the driving velocity, top " << top;
    if (r.s0.velocity <= r.limits.velocity) {
      EXPECT_LE(top, r.limits.velocity + Tol(top)) << r.name;
    }
  }
}

// At an end velocity, where the ramps change the velocity little in a cycle
// against what the motion travels in one, whole cycles land exactly only
// near each cycle count's travel: a target between is passed, at the end
// velocity, in the cycle after the plan's end rather than refused.
TEST(MotionPlan, ATargetBetweenTheWholeCycleLandingsIsPassedInTheCycleAfter) {
  const TargetRow rows[] = {
      {"S-curve while it accelerates, end velocity just below",
       {357163.76838059776, 19258.233919780825},
       {395849.289363, {113642.261955, 5901590.429052}, {33256.916576, 9469481.083698}},
       6230.8402903605747,
       357148.36530302529},
      {"trapezoid, end velocity just below",
       {139583.89716000337, 0},
       {240605.983774, {30620.833520, 0}, {234408.207356, 0}},
       4919.5245856111815,
       138483.36337375187},
      {"trapezoid, end velocity just above",
       {67754.319315212138, 0},
       {75854.782510, {1413061.549230, 0}, {24025.447363, 0}},
       1270.2673059081671,
       68290.467599496827},
  };
  for (const TargetRow& r : rows) {
    const MotionPlan p = simcard::plan::PlanTarget(r.s0, r.limits, r.distance, r.v_end);
    CheckPlan(p, r.s0, BoundsOf(r.limits), r.v_end, r.distance, r.name, true);
    EXPECT_LE(PlanSample(p, p.cycles).distance, r.distance + 0.01) << r.name;
    EXPECT_GE(PlanSample(p, p.cycles + 1).distance, r.distance) << r.name;
  }
}

int SweepCases(int fallback) {
  const char* c = std::getenv("MVX_SWEEP_CASES");
  return c != nullptr && *c != '\0' ? std::atoi(c) : fallback;
}

RampLimit RandomRamp(fwsweep::Rng& rng, bool s_curve) {
  const double rate = rng.LogUniform(2e4, 5e6);
  if (!s_curve) return {rate, 0.0};
  // The jerk of a ramp of 20 to 500 ms at 1 % to 50 %.
  const double pct = rng.Uniform(0.01, 0.5);
  const double ramp_time = rng.Uniform(0.02, 0.5);
  return {rate, rate / (pct * ramp_time)};
}

// Random states (an acceleration within, and often beyond, the new rate),
// limits and goals: every plan holds its limits tick by tick and ends on
// its goal.
TEST(MotionPlan, SeededSweepHoldsTheLimitsAndEndsOnTheGoal) {
  const std::uint64_t seed = fwsweep::RunSeed();
  const int cases = SweepCases(2000);
  for (int i = 0; i < cases; ++i) {
    fwsweep::Rng rng(seed, static_cast<std::uint64_t>(i));
    const bool s_curve = rng.Chance(0.6);
    const PlanLimits limits{rng.LogUniform(1e3, 1e6), RandomRamp(rng, s_curve), RandomRamp(rng, s_curve)};
    const double v0 = rng.Uniform(0.0, 1.3 * limits.velocity);
    // A deceleration the motion can be in: one its ramp's jerk takes out
    // well before the velocity reaches 0.
    double a0 = s_curve ? rng.Uniform(-1.5, 1.5) * std::max(limits.accel.rate, limits.decel.rate) : 0.0;
    a0 = std::max({a0, -0.9 * std::sqrt(2.0 * std::min(limits.accel.jerk, limits.decel.jerk) * v0), -v0 / kMs / 4.0});
    const PlanState s0{v0, a0};
    char from[64];
    std::snprintf(from, sizeof from, " from %.17g,%.17g", v0, a0);
    const std::string where = fwsweep::Where(seed, i) + from +
                              " limits " + std::to_string(limits.velocity) + " " + std::to_string(limits.accel.rate) +
                              "/" + std::to_string(limits.accel.jerk) + " " + std::to_string(limits.decel.rate) + "/" +
                              std::to_string(limits.decel.jerk);
    switch (rng.Int(0, 3)) {
      case 0: {
        const double goal = rng.Uniform(0.0, limits.velocity);
        CheckPlan(simcard::plan::PlanVelocity(s0, limits, goal), s0, BoundsOf(limits), goal, std::nullopt,
                  where + " velocity " + std::to_string(goal));
        break;
      }
      case 1: {
        const double v_end = rng.Chance(0.5) ? 0.0 : rng.Uniform(0.0, 0.05) * v0;
        CheckPlan(simcard::plan::PlanStop(s0, limits.decel, v_end), s0, BoundsOf(limits.decel), v_end,
                  std::nullopt, where + " stop to " + std::to_string(v_end));
        break;
      }
      case 2: {
        const MotionPlan free_stop = simcard::plan::PlanStop(s0, limits.decel, 0.0);
        ASSERT_TRUE(free_stop.ok) << where;
        const double room = free_stop.end.distance * rng.Uniform(0.3, 1.5) + v0 * 0.002 + 1.0;
        const MotionPlan p = simcard::plan::PlanStopWithin(s0, limits.decel, room, 0.0);
        const bool fits = free_stop.end.distance <= room;
        CheckPlan(p, s0, fits ? BoundsOf(limits.decel) : Bounds{1e15, 1e15, 0.0}, 0.0,
                  fits ? std::optional<double>() : room, where + " stop within");
        if (fits) { EXPECT_EQ(p.cycles, free_stop.cycles) << where; }
        break;
      }
      default: {
        const double v_end = rng.Chance(0.7) ? 0.0 : rng.Uniform(0.0, limits.velocity);
        const double distance = rng.LogUniform(10.0, 5.0 * limits.velocity);
        const MotionPlan p = simcard::plan::PlanTarget(s0, limits, distance, v_end);
        if (!p.ok) {
          // Refused where the motion cannot reach its end velocity in time.
          // The whole cycles may also leave no exact landing at rest on a
          // target a few cycles' travel beyond that, or for a state outside
          // the limits; a change is then refused as a target it cannot reach.
          const MotionPlan direct = simcard::plan::PlanVelocity(s0, limits, v_end);
          ASSERT_TRUE(direct.ok) << where;
          const bool outside = v0 > limits.velocity || std::fabs(a0) > std::min(limits.accel.rate, limits.decel.rate);
          const double spare = v_end > 0.0 ? 0.0 : 8.0 * kMs * std::max({v0, v_end, limits.velocity});
          EXPECT_TRUE(outside || direct.end.distance + spare > distance)
              << where << " target " << distance << " at " << v_end << " refused";
          break;
        }
        CheckPlan(p, s0, BoundsOf(limits), v_end, distance, where + " target", true);
      }
    }
  }
}

}  // namespace
