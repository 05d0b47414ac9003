#pragma once
// The motion planner of the card: a change of a running motion (a stop, a new
// velocity, a new target) is planned once, from the state the axis or path
// channel is in (its velocity and acceleration, and the distance left to a
// target if it has one), under the limits in force, into one short list of
// segments of constant jerk, each a whole number of 1 ms cycles long. The
// cycle's step then only samples that list.
//
// Every plan ends at rest in acceleration on its goal velocity (and, for a
// target, exactly on the target). Within the plan the velocity changes per
// cycle by no more than the rate of the ramp in force allows and, for an
// S-curve (a ramp with a jerk), the acceleration changes per cycle by no
// more than its jerk. A state outside the new limits (an acceleration beyond
// the new rate, or one that points away from the goal) is first brought back
// at the ramp's jerk: the braking lead-in is the plan's first segment.
//
// Whole cycles: the exact ramp times are rounded up to whole cycles and the
// segments' accelerations solved again on that grid, so that the plan keeps
// within its limits and still ends exactly where it should.
//
// Units: distances in pulses, velocities pulses/s, accelerations pulses/s^2,
// jerks pulses/s^3, all along the motion's direction (a velocity is never
// negative). Plain values in and out; nothing here keeps state.
#include <array>
#include <cstdint>

namespace simcard::plan {

// Length of one cycle, in seconds.
inline constexpr double kCycleSeconds = 0.001;

// The state a plan starts from.
struct PlanState {
  double velocity = 0.0;      // pulses/s, >= 0
  double acceleration = 0.0;  // pulses/s^2, negative while slowing down
};

// One ramp's limits: its rate (pulses/s^2, > 0) and, for an S-curve, its
// jerk (pulses/s^3); a jerk of 0 or below makes it a trapezoid, whose
// acceleration may change at once.
struct RampLimit {
  double rate = 0.0;
  double jerk = 0.0;
};

// The limits in force: the driving velocity (the highest a target plan
// cruises at) and the ramps that raise and lower the velocity.
struct PlanLimits {
  double velocity = 0.0;
  RampLimit accel;
  RampLimit decel;
};

// One segment of constant jerk and the state at its start, relative to the
// start of the plan.
struct PlanSegment {
  std::int32_t cycles = 0;
  double jerk = 0.0;
  double acceleration = 0.0;
  double velocity = 0.0;
  double distance = 0.0;
};

// Distance from the start of the plan, velocity and acceleration at the end
// of a cycle.
struct PlanPoint {
  double distance = 0.0;
  double velocity = 0.0;
  double acceleration = 0.0;
};

// A plan: ok false when the goal cannot be reached within the limits on
// whole cycles (a target nearer than the motion can stop in, a velocity so
// near 0 that one cycle of its deceleration would turn it back); its
// segments then say nothing.
struct MotionPlan {
  static constexpr int kMaxSegments = 8;
  bool ok = false;
  int count = 0;
  std::array<PlanSegment, kMaxSegments> segments{};
  PlanState start;
  PlanPoint end;             // after the last segment
  std::int64_t cycles = 0;   // the whole plan's length
};

// To a new velocity (a raise or a lowering, or a stop at `velocity` = the
// end velocity), with the acceleration ramp when the goal lies above the
// present velocity and the deceleration ramp otherwise. After its end the
// motion keeps the goal velocity.
MotionPlan PlanVelocity(const PlanState& state, const PlanLimits& limits, double velocity);

// A stop at the ramp given (the deceleration in force, or a stop's own) down
// to `end_velocity`. With `vmax` > 0 a stop that comes while the motion
// speeds up never passes vmax (or the velocity it starts from, if higher)
// as it takes that acceleration out: its jerk is then raised to the one
// that keeps it there.
MotionPlan PlanStop(const PlanState& state, const RampLimit& decel, double end_velocity, double vmax = 0.0);

// A stop down to `end_velocity` that rests at or before `room` pulses: the
// stop at its ramp when it fits, else one that lands exactly on `room` at
// the least harder ramp (the rate and jerk scaled up together) that fits,
// its deceleration moved a little earlier or later (within a quarter more
// than that ramp). ok false only when no ramp can (room below what one
// cycle travels).
MotionPlan PlanStopWithin(const PlanState& state, const RampLimit& decel, double room, double end_velocity);

// To a target `distance` pulses ahead, arriving there with `end_velocity`:
// up to (or down to) the highest velocity the distance allows, at most the
// limits' driving velocity, a cruise, and the ramp to the end velocity. It
// lands on the target to within a hundredth of a pulse. At an end velocity
// above 0, where whole cycles leave no such landing (ramps that change the
// velocity little in a cycle against what it travels in one), it instead
// ramps to the end velocity and cruises, and ends less than one cycle's
// travel at the end velocity short of the target: the motion passes the
// target in the cycle after the plan's end, at the end velocity. ok false
// when the motion can no longer reach the end velocity before the target,
// and for an end velocity of 0 also if the whole cycles ever left no exact
// landing at rest: the caller then refuses the target as one it cannot
// reach.
MotionPlan PlanTarget(const PlanState& state, const PlanLimits& limits, double distance, double end_velocity);

// `tail`, a plan that starts where `head` ends, appended to `head`; false
// (head as it was) when either is not ok or their segments do not fit one
// plan.
bool PlanAppend(MotionPlan& head, const MotionPlan& tail);

// The plan's point at the end of cycle `cycle` (0: its start). Past its
// end the motion goes on at the end velocity.
PlanPoint PlanSample(const MotionPlan& plan, std::int64_t cycle);

}  // namespace simcard::plan
