#include "simcard/firmware/velocity_profile.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "platform/core/numeric.h"
#include "simcard/firmware/axis_record.h"
#include "simcard/firmware/correction_profile.h"
#include "simcard/firmware/phase_kinds.h"
#include "simcard/protocol/ramp_grid.h"

namespace simcard::fw {

namespace {

using S = PhaseSection;
using R = PhaseRole;
using P = PhaseStep;
using F = FollowKind;

constexpr PhaseKind kPhaseKinds[] = {
    {PH_IDLE, S::kNone, R::kNone, false, P::kNone},
    {PH_T_ACC, S::kAccelerating, R::kMove, false, P::kTAccel},
    {PH_T_RAISE, S::kAccelerating, R::kRaise, false, P::kTAccel},
    {PH_T_CONST, S::kConstant, R::kMove, false, P::kTConst},
    {PH_T_DEC, S::kDecelerating, R::kMove, false, P::kTDecel},
    {PH_T_LOWER, S::kDecelerating, R::kLower, false, P::kTDecel},
    {PH_T_STOP, S::kDecelerating, R::kStop, false, P::kTDecel},
    {PH_S_JERK_UP, S::kAccelerating, R::kMove, true, P::kSJerkUp},
    {PH_S_ACC, S::kAccelerating, R::kMove, true, P::kSAccel},
    {PH_S_JERK_DOWN, S::kAccelerating, R::kMove, true, P::kSJerkDown},
    {PH_S_CONST, S::kConstant, R::kMove, true, P::kSConst},
    {PH_S_DEC_JERK_UP, S::kDecelerating, R::kMove, true, P::kSDecelJerkUp},
    {PH_S_DEC, S::kDecelerating, R::kMove, true, P::kSDecel},
    {PH_S_DEC_JERK_DOWN, S::kDecelerating, R::kMove, true, P::kSDecelJerkDown},
    {PH_S_RAISE_JERK_UP, S::kAccelerating, R::kRaise, true, P::kSJerkUp},
    {PH_S_RAISE_ACC, S::kAccelerating, R::kRaise, true, P::kSAccel},
    {PH_S_RAISE_JERK_DOWN, S::kAccelerating, R::kRaise, true, P::kSJerkDown},
    {PH_S_LOWER_JERK_UP, S::kDecelerating, R::kLower, true, P::kSDecelJerkUp},
    {PH_S_LOWER_DEC, S::kDecelerating, R::kLower, true, P::kSDecel},
    {PH_S_LOWER_JERK_DOWN, S::kDecelerating, R::kLower, true, P::kSDecelJerkDown},
    {PH_S_STOP_JERK_UP, S::kDecelerating, R::kStop, true, P::kSDecelJerkUp},
    {PH_S_STOP_DEC, S::kDecelerating, R::kStop, true, P::kSDecel},
    {PH_S_STOP_JERK_DOWN, S::kDecelerating, R::kStop, true, P::kSDecelJerkDown},
    {PH_DWELL, S::kNone, R::kDwell, false, P::kDwell},
    {PH_GEAR_ACC, S::kAccelerating, R::kFollow, false, P::kFollow, F::kGear},
    {PH_GEAR_DEC, S::kDecelerating, R::kFollow, false, P::kFollow, F::kGear},
    {PH_GEAR_SYNC, S::kNone, R::kFollow, false, P::kFollow, F::kGear, true},
    {PH_GEAR_OUT, S::kDecelerating, R::kFollow, false, P::kFollow, F::kRunOut},
    {PH_GEAR_CORRECT, S::kNone, R::kFollow, false, P::kFollow, F::kGear},
    {PH_CAM_ENGAGE, S::kNone, R::kFollow, false, P::kFollow, F::kCam},
    {PH_CAM_CATCH_UP, S::kAccelerating, R::kFollow, false, P::kFollow, F::kCam},
    {PH_CAM_CORRECT, S::kNone, R::kFollow, false, P::kFollow, F::kCam},
    {PH_CAM_SYNC, S::kNone, R::kFollow, false, P::kFollow, F::kCam, true},
    {PH_CAM_OUT, S::kDecelerating, R::kFollow, false, P::kFollow, F::kRunOut},
    {PH_TANGENT, S::kNone, R::kFollow, false, P::kFollow, F::kTangent},
    {PH_GANTRY, S::kNone, R::kFollow, false, P::kFollow, F::kGantry},
};

constexpr PhaseKind kUnknownPhase{0xFFFF, S::kNone, R::kNone, false, P::kNone};

}  // namespace

const PhaseKind& FwPhaseKind(std::uint16_t phase) {
  for (const PhaseKind& k : kPhaseKinds) {
    if (k.phase == phase) return k;
  }
  return kUnknownPhase;
}

bool FwEndsTheMotion(std::uint16_t phase) {
  const PhaseKind& k = FwPhaseKind(phase);
  return k.section == PhaseSection::kDecelerating && (k.role == PhaseRole::kMove || k.role == PhaseRole::kStop);
}

bool FwIsMoveEnd(std::uint16_t phase) {
  const PhaseKind& k = FwPhaseKind(phase);
  return k.section == PhaseSection::kDecelerating && k.role == PhaseRole::kMove;
}

namespace {

using platform::ClipDiv;
using platform::SafeSqrt;
using platform::TruncToI32;

constexpr double kI32Max = 2147483647.0;

std::int32_t ClipI32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// |trunc(x)| with x clipped to the i32 range first, so that no magnitude
// overflows.
std::int32_t AbsTrunc(double x) { return TruncToI32(std::min(std::fabs(x), kI32Max)); }

std::int32_t Abs32(std::int32_t v) { return v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v); }

// Any direction byte other than 1 counts as backward, as in the position
// integration; the take-backs use the same sign so that the pulses of a move
// always sum to its distance.
int DirSign(std::uint8_t direction) { return direction == 1 ? 1 : -1; }
int DirSign(const ProfileRecord& r) { return DirSign(r.speed().direction); }

std::int32_t Trunc(float v) { return TruncToI32(static_cast<double>(v)); }

// States whose motion has a target (a point-to-point or group motion, a
// homing move, or a record with no state bit): a cycle past it is taken
// back.
bool HasTarget(const ProfileRecord& r) { return (r.state & ~(AXS_PTP | AXS_GROUP_MOTION | AXS_HOME_MOVE)) == 0; }

// Velocity moves and homing searches never end by distance.
bool RunsUntilStopped(const ProfileRecord& r) { return (r.state & ~(AXS_VELOCITY | AXS_HOME_SEARCH)) == 0; }

double WholeMs(double t) { return static_cast<double>(TruncToI32(t * 1000.0)) / 1000.0; }

struct PlanValues {
  float pct;
  double p;  // pct / 100
  double q;  // pct / (100 - pct)
};

PlanValues PlanValuesOf(const ProfileRecord& r) {
  const float pct = FwJerkPercent(r);
  return {pct, static_cast<double>(pct) / 100.0, ClipDiv(pct, 100.0 - pct)};
}

// The longest ramp the firmware shapes in whole cycles (a day).
constexpr std::int64_t kMaxRampCycles = 86400000;

// The whole cycles of an S-curve ramp over dv at the jerk word `jerk`: the
// exact ramp (jerk phases of sqrt(q x dv / jerk), the whole ramp that over
// p) rounded up, so that its peak deceleration stays within the exact one.
std::int64_t RampCycles(const PlanValues& pv, double dv, double jerk) {
  if (!(dv > 0.0) || !(jerk > 0.0)) return 1;
  const double t = SafeSqrt(pv.q * dv / jerk) / pv.p * 1000.0;
  if (!std::isfinite(t)) return 1;
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(std::min(t, 1e12) - 1e-6)), 1, kMaxRampCycles);
}

bool RampInCycles(const ProfileRecord& r) { return r.ramp_jerk_cycles >= 0; }

void ClearRamp(ProfileRecord& r) {
  r.ramp_jerk_cycles = -1;
  r.ramp_const_cycles = 0;
  r.ramp_delay = 0.0;
  r.ramp_tail = false;
}

// The time into the current phase of a ramp shaped in whole cycles: the
// phase's time, less the delay the ramp runs behind the cycles.
double RampClock(const ProfileRecord& r) { return r.phase_time - r.ramp_delay; }

// The cycles the last phase of such a ramp runs: a ramp that runs behind
// the cycles ends within one more, at its end velocity.
std::int32_t LastPhaseCycles(const ProfileRecord& r, std::int32_t cycles) {
  return r.ramp_tail ? cycles + 1 : cycles;
}

// Enters the next phase of a ramp shaped in whole cycles at the velocity
// mark v. A ramp that runs behind the cycles is still short of the mark at
// the end of this cycle: its velocity stays the one its formula gave.
void EnterRampPhase(ProfileRecord& r, std::uint16_t phase, std::int32_t v) {
  r.phase = phase;
  r.vbeg = v;
  if (!(r.ramp_delay > 0.0)) r.velocity = static_cast<float>(v);
}

void Advance(ProfileRecord& r) {
  ++r.phase_cycles;
  r.phase_time += 0.001;
}

// A new phase formula starts: the cycles of the one that ended are kept in
// the motion's total, its time and pulse carry start again.
void RestartPhase(ProfileRecord& r) {
  r.finished_cycles += r.phase_cycles;
  r.phase_cycles = 0;
  r.phase_time = 0.0;
  r.carry = 0;
}

void TakeBackCycle(ProfileRecord& r) {
  --r.phase_cycles;
  r.phase_time -= 0.001;
}

// The exact end of a move: whatever remains (or went past the target) is
// settled in this cycle's pulses.
bool ExactEnd(ProfileRecord& r, bool clear_cruise) {
  r.phase = PH_IDLE;
  r.cycle_pulses = ClipI32(static_cast<std::int64_t>(r.cycle_pulses) +
                           static_cast<std::int64_t>(DirSign(r)) * r.remaining);
  r.remaining = 0;
  r.position = ClipI32(static_cast<std::int64_t>(r.prev_position) + r.cycle_pulses);
  if (clear_cruise) r.motion_flags &= ~AXF_CRUISE_PLANNED;
  r.vbeg = Trunc(r.velocity);
  ClearRamp(r);
  return true;
}

bool ExactEndDue(const ProfileRecord& r) { return !RunsUntilStopped(r) && r.remaining <= 0; }

// End of a decelerating stop: the last cycle runs at the start velocity
// (called right after the cycle's integration), but never past the target
// of a motion that has one.
bool StopEnd(ProfileRecord& r) {
  const std::int32_t vs = r.speed().start_velocity;
  const std::int64_t left = static_cast<std::int64_t>(r.remaining) + Abs32(r.cycle_pulses);
  std::int32_t last = TruncToI32(static_cast<double>(vs) * 0.001 * DirSign(r));
  if (HasTarget(r) && Abs32(last) > left) last = ClipI32(DirSign(r) * std::max<std::int64_t>(left, 0));
  r.phase = PH_IDLE;
  r.vbeg = vs;
  r.velocity = static_cast<float>(vs);
  r.cycle_pulses = last;
  r.position = ClipI32(static_cast<std::int64_t>(r.prev_position) + r.cycle_pulses);
  r.remaining = 0;
  ClearRamp(r);
  return true;
}

void CapAt(ProfileRecord& r, std::int32_t cap) {
  if (r.velocity > static_cast<float>(cap)) r.velocity = static_cast<float>(cap);
}

void FloorAt(ProfileRecord& r, std::int32_t floor) {
  if (r.velocity < static_cast<float>(floor)) r.velocity = static_cast<float>(floor);
}

void EnterPhase(ProfileRecord& r, std::uint16_t phase, std::int32_t v) {
  r.phase = phase;
  r.vbeg = v;
  r.velocity = static_cast<float>(v);
}

// ---- T-curve ----

// The distance a trapezoid brakes over from v to the start velocity at the
// deceleration in force.
double TBrakeDistance(const ProfileRecord& r, double v) {
  const double vs = r.speed().start_velocity;
  return ClipDiv(v * v - vs * vs, 2.0 * r.rate_dec);
}

// The rate that brakes a trapezoid from v to its start velocity exactly over
// the distance that remains (at least 1).
std::int32_t TRateOntoTarget(const ProfileRecord& r, double v) {
  const double vs = r.speed().start_velocity;
  return std::max(1, AbsTrunc(std::min(ClipDiv(v * v - vs * vs, 2.0 * std::max(r.remaining, 1)), kI32Max)));
}

// The final deceleration of a trapezoid from the velocity the axis has (to
// the nearest pulse/s, so that its first cycle takes off no more than the
// rate and the formula's half pulse/s), at the rate that ends it exactly on
// the target.
void StartTFinalDecel(ProfileRecord& r) {
  const double v = std::nearbyint(static_cast<double>(r.velocity));
  r.speed().deceleration = TRateOntoTarget(r, v);
  r.phase = PH_T_DEC;
  r.motion_flags &= ~(AXF_CRUISE_PLANNED | AXF_NEW_DEC_PENDING);
  r.vbeg = TruncToI32(v);
  // The deceleration point is where this ramp begins.
  r.decel_distance = std::max(r.decel_distance, r.remaining);
  FwMarkDecelPoint(r);
}

bool StepTDecel(ProfileRecord& r);

// Whether a trapezoid's ramp up, at `next` pulses/s after this cycle, would
// run into the distance it brakes over (a raise too near the target to
// reach its new velocity): this cycle and the one after it (a cruise reached
// in this cycle runs one before it can brake), then the brake at the rate in
// force from `next`.
bool TRampRunsIntoBrake(const ProfileRecord& r, double next) {
  if (RunsUntilStopped(r) || r.rate_dec <= 0) return false;
  const double vs = r.speed().start_velocity;
  const double travel = (static_cast<double>(r.velocity) + next) * 0.0005 + next * 0.001 + 1.0;
  return next > vs && static_cast<double>(r.remaining) - travel < TBrakeDistance(r, next) &&
         static_cast<double>(r.velocity) > vs;
}

// Runs this cycle as the first of the final deceleration onto the target,
// from the velocity the axis has, while the rate in force still stops it
// there.
bool BrakeOntoTargetNow(ProfileRecord& r) {
  r.finished_cycles += r.phase_cycles;
  r.phase_cycles = 0;
  r.phase_time = 0.0;
  StartTFinalDecel(r);
  return StepTDecel(r);
}

bool StepTAccel(ProfileRecord& r) {
  SpeedBlock& sb = r.speed();
  const double next = std::min(static_cast<double>(sb.acceleration) * (r.phase_time + 0.001) + r.vbeg + 0.5,
                               static_cast<double>(sb.driving_velocity));
  if (TRampRunsIntoBrake(r, next)) return BrakeOntoTargetNow(r);
  Advance(r);
  r.velocity = static_cast<float>(static_cast<double>(sb.acceleration) * r.phase_time + r.vbeg + 0.5);
  if (Trunc(r.velocity) >= sb.driving_velocity) r.velocity = static_cast<float>(sb.driving_velocity);
  FwIntegrateCycle(r, sb.direction);
  if (ExactEndDue(r)) return ExactEnd(r, true);
  if (Trunc(r.velocity) >= sb.driving_velocity) {
    r.phase = PH_T_CONST;
    r.vbeg = sb.driving_velocity;
    return true;
  }
  return false;
}

// The first half of both constant phases: cruise planning, a pending
// deceleration, the cruise velocity and the exact end. Returns true when the
// phase has ended by the exact end; sets `decelerate` when the remaining
// distance has reached the deceleration distance.
bool StepConstCommon(ProfileRecord& r, bool& decelerate) {
  decelerate = false;
  Advance(r);
  if (!(r.motion_flags & AXF_CRUISE_PLANNED)) {
    FwPlanCruise(r);
    r.motion_flags |= AXF_CRUISE_PLANNED;
  }
  if (r.motion_flags & AXF_NEW_DEC_PENDING) {
    r.speed().deceleration = r.change.deceleration;
    r.motion_flags &= ~AXF_NEW_DEC_PENDING;
  }
  r.velocity = r.cruise_velocity;
  FwIntegrateCycle(r, r.speed().direction);
  if (ExactEndDue(r)) return ExactEnd(r, true);
  if (RunsUntilStopped(r)) return false;
  decelerate = r.remaining <= r.decel_distance;
  return false;
}

// The pulses the next cycle of cruise would emit.
std::int64_t NextCruisePulses(const ProfileRecord& r) {
  const double step = static_cast<double>(r.cruise_velocity) * 0.001;
  const double next = r.speed().direction == 1 ? r.exact_position + step : r.exact_position - step;
  return std::llabs(static_cast<std::int64_t>(TruncToI32(next)) - r.position);
}

bool StepTConst(ProfileRecord& r) {
  bool decelerate = false;
  if (StepConstCommon(r, decelerate)) return true;
  if (RunsUntilStopped(r)) return false;
  // The ramp starts no later than the last cycle from which the rate in
  // force still reaches the target: the deceleration distance lands on a
  // cycle only as the cruise was planned, and after a change of target or
  // velocity the cycle that crosses it would leave the ramp up to a cycle
  // of travel short, braking harder than the rate.
  const double v = std::nearbyint(static_cast<double>(r.velocity));
  if (!decelerate && r.rate_dec > 0 && v > r.speed().start_velocity) {
    decelerate = static_cast<double>(static_cast<std::int64_t>(r.remaining) - NextCruisePulses(r)) <
                 TBrakeDistance(r, v);
  }
  if (!decelerate) return false;
  StartTFinalDecel(r);
  return true;
}

bool StepTDecel(ProfileRecord& r) {
  Advance(r);
  const SpeedBlock& sb = r.speed();
  const std::int32_t floor = r.phase == PH_T_LOWER ? sb.driving_velocity : sb.start_velocity;
  r.velocity = static_cast<float>(static_cast<double>(r.vbeg) - static_cast<double>(sb.deceleration) * r.phase_time -
                                  0.5);
  if (Trunc(r.velocity) <= floor) r.velocity = static_cast<float>(floor);
  FwIntegrateCycle(r, sb.direction);
  FwMarkDecelPoint(r);
  switch (r.phase) {
    case PH_T_DEC:
      if (r.remaining > 0 && Trunc(r.velocity) > sb.start_velocity) return false;
      return ExactEnd(r, false);
    case PH_T_LOWER:
      if (Trunc(r.velocity) > sb.driving_velocity) return false;
      EnterPhase(r, PH_T_CONST, sb.driving_velocity);
      return true;
    default:  // PH_T_STOP
      if (Trunc(r.velocity) > sb.start_velocity) return false;
      return StopEnd(r);
  }
}

// ---- S-curve ----

bool IsRaiseVariant(std::uint16_t phase) { return FwPhaseKind(phase).role == PhaseRole::kRaise; }

bool Accelerating(std::uint16_t phase) { return FwPhaseKind(phase).section == PhaseSection::kAccelerating; }

// The S-curve phases whose handlers give the acceleration from their formulas.
bool SetsOwnAcceleration(std::uint16_t phase) { return FwPhaseKind(phase).s_curve && Accelerating(phase); }

double RampDistance(const ProfileRecord& r, double a, double b, double rate);

// The rates in force over a ramp from a to b: a trapezoid's as they are,
// an S-curve's acceleration jerk over the span it was planned for, and its
// deceleration jerk the one of a ramp over a to b at the rate in force (the
// ramp it shapes, as a stop's).
double DecRate(const ProfileRecord& r, double a, double b) {
  return r.speed().profile_type == 0 || r.rate_dec <= 0 ? r.rate_dec : FwStopJerk(r, std::fabs(a - b));
}
std::int32_t AccRate(const ProfileRecord& r, double a, double b) {
  return r.speed().profile_type == 0 ? r.rate_acc : FwJerkOverSpan(r.rate_acc, r.acc_span, std::fabs(a - b));
}
double DecRampDistance(const ProfileRecord& r, double a, double b) { return RampDistance(r, a, b, DecRate(r, a, b)); }
double AccRampDistance(const ProfileRecord& r, double a, double b) { return RampDistance(r, a, b, AccRate(r, a, b)); }
void DecelerateToTarget(ProfileRecord& r, bool s_curve);

// A braking lead-in: a stop, a lowering or a deceleration onto the target
// that comes while an S-curve accelerates first takes the acceleration a it
// has down to none, at the larger of the ramp's jerk and the stop's (the
// jerk-down of the ramp, from the state the axis is in); then the change
// runs from the velocity that reaches.
struct LeadIn {
  double a = 0.0;    // the acceleration taken out
  double j = 1.0;    // at this jerk
  double top = 0.0;  // the velocity it ends at
  // The distance it covers.
  double Distance(double v) const {
    const double t = a / j;
    return v * t + a * t * t * 0.5 - j * t * t * t / 6.0;
  }
};

LeadIn LeadInOf(const ProfileRecord& r, std::uint8_t code) {
  LeadIn l;
  const SpeedBlock& sb = r.speed();
  const double v = std::trunc(static_cast<double>(r.velocity));
  l.top = v;
  if (!(r.acceleration > 0.0) || !Accelerating(r.phase) || sb.profile_type == 0) return l;
  // (A lowering is no stop: at the deceleration jerk in force.)
  const double j_stop = code == CHG_LOWER ? r.rate_dec
                        : r.rate_dec > 0  ? FwStopJerk(r, v - sb.start_velocity)
                                          : sb.deceleration;
  l.a = r.acceleration;
  l.j = std::max({static_cast<double>(sb.acceleration), j_stop, 1.0});
  l.top = std::min(v + l.a * l.a / (2.0 * l.j), static_cast<double>(sb.driving_velocity));
  return l;
}

// Starts the lead-in that `code` follows; false when there is no
// acceleration to take out (or less than a pulse/s of it).
bool StartLeadIn(ProfileRecord& r, std::uint8_t code) {
  const LeadIn l = LeadInOf(r, code);
  if (l.top - std::trunc(static_cast<double>(r.velocity)) < 1.0) return false;
  SpeedBlock& sb = r.speed();
  sb.acceleration = AbsTrunc(l.j);
  r.ramp_jerk = l.j;
  sb.driving_velocity = TruncToI32(std::nearbyint(l.top));
  r.s_accel = l.a;
  r.phase = IsRaiseVariant(r.phase) ? PH_S_RAISE_JERK_DOWN : PH_S_JERK_DOWN;
  r.after_lead_in = code;
  return true;
}

std::int64_t DistanceToTarget(const ProfileRecord& r);

// Whether the lead-in and the deceleration in force after it still end
// short of the target of the motion.
bool LeadInFits(const ProfileRecord& r) {
  const LeadIn l = LeadInOf(r, CHG_TO_TARGET);
  const double v = r.velocity;
  return l.Distance(v) + DecRampDistance(r, l.top, r.speed().start_velocity) + l.top * 0.002 <
         static_cast<double>(DistanceToTarget(r));
}

// A group resumed from below its start velocity rises towards it: up to
// there it has no ramp to brake onto its target with, since from any
// velocity up to the start velocity a move ends with its step to rest. (A
// ramp "down" to the start velocity from below it would step up to it.)
bool EndsWithoutRamp(const ProfileRecord& r, double top) { return top <= r.speed().start_velocity; }

// Whether an accelerating point-to-point motion has come to the distance
// its stop needs at the deceleration in force, after the lead-in that takes
// out its acceleration.
bool AccelerationOutOfRoom(const ProfileRecord& r) {
  if (!HasTarget(r) || r.remaining <= 0 || r.after_lead_in != CHG_NONE) return false;
  const double v = r.velocity;
  const LeadIn l = LeadInOf(r, CHG_TO_TARGET);
  if (EndsWithoutRamp(r, l.top)) return false;
  return l.Distance(v) + DecRampDistance(r, l.top, r.speed().start_velocity) + l.top * 0.002 >=
         static_cast<double>(r.remaining);
}

// A raise that has run out of room so (its plan may have fallen short of
// the target): from here it decelerates onto the target.
bool RaiseOutOfRoom(const ProfileRecord& r) { return IsRaiseVariant(r.phase) && AccelerationOutOfRoom(r); }

bool StepSDecelJerkUp(ProfileRecord& r);
bool StepSDecel(ProfileRecord& r);
bool StepSJerkDown(ProfileRecord& r);

bool LandIfOutOfRoom(ProfileRecord& r, bool& ended);

// Runs this cycle as the first of the deceleration onto the target (or of
// the lead-in before it), when a raise has run out of room; the move's own
// acceleration lands by a plan from the state the axis is in.
bool DecelerateIfOutOfRoom(ProfileRecord& r, bool& ended) {
  if (LandIfOutOfRoom(r, ended)) return true;
  if (!RaiseOutOfRoom(r)) return false;
  if (StartLeadIn(r, CHG_TO_TARGET)) {
    r.vbeg = Trunc(r.velocity);
    RestartPhase(r);
    ended = StepSJerkDown(r);
    return true;
  }
  DecelerateToTarget(r, true);
  RestartPhase(r);
  ended = r.phase == PH_S_DEC_JERK_UP ? StepSDecelJerkUp(r) : StepSDecel(r);
  return true;
}

// The velocity and acceleration at the end of a cycle that crosses from
// one S-curve acceleration phase into the next `tau` seconds before its
// end: the cycle runs the rest of its time in the next phase, so that the
// acceleration goes on as the ramp's shape says (cut at the crossing, the
// cycle would gain only what was left of the phase, a dip of the
// acceleration for one cycle).
struct Crossing {
  double v;
  double a;
};

// From the velocity v0 at acceleration a (the end of the jerk-up or of the
// constant acceleration), tau seconds of jerk-down at jerk j.
Crossing IntoJerkDown(double v0, double a, double j, double tau) {
  const double t = std::min(tau, j > 0.0 ? a / j : tau);
  return {v0 + (2.0 * a - j * t) * t * 0.5, std::max(0.0, a - j * t)};
}

// From the jerk-up's end at v0 with acceleration a, tau seconds on: at the
// constant acceleration up to the jerk-down start vjd, the rest of the time
// in the jerk-down.
Crossing FromJerkUpEnd(double v0, double a, double j, double vjd, double tau) {
  const double t_const = a > 0.0 ? std::max(0.0, (vjd - v0) / a) : 0.0;
  if (t_const >= tau) return {v0 + a * tau, a};
  return IntoJerkDown(v0 + a * t_const, a, j, tau - t_const);
}

// Enters the next acceleration phase at the end of a crossing cycle.
bool EnterAfterCrossing(ProfileRecord& r, bool jerk_down, const Crossing& c) {
  const bool raise = IsRaiseVariant(r.phase);
  const std::uint16_t next = jerk_down ? (raise ? PH_S_RAISE_JERK_DOWN : PH_S_JERK_DOWN)
                                       : (raise ? PH_S_RAISE_ACC : PH_S_ACC);
  r.phase = next;
  r.vbeg = Trunc(r.velocity);
  r.s_accel = c.a;
  r.acceleration = c.a;
  return true;
}

bool StepSJerkUp(ProfileRecord& r) {
  if (bool ended = false; DecelerateIfOutOfRoom(r, ended)) return ended;
  Advance(r);
  const SpeedBlock& sb = r.speed();
  const double j = sb.acceleration;
  const double t = r.phase_time;
  // The jerk-up ends where its velocity reaches the mark, at the peak
  // acceleration sqrt(2 j gain); the cycle that crosses it runs its rest
  // in the phases after it.
  const double peak = SafeSqrt(2.0 * j * std::max(0.0, static_cast<double>(r.v_jerk_up_end) - r.vbeg));
  const bool crossed = j > 0.0 && peak > 0.0 && j * t >= peak;
  Crossing c{0.0, j * t};
  if (crossed) {
    const double tau = t - peak / j;
    const double vjd = std::max(r.v_jerk_down_start, r.v_jerk_up_end);
    c = FromJerkUpEnd(static_cast<double>(r.v_jerk_up_end), peak, j, vjd, tau);
    r.velocity = static_cast<float>(c.v);
    CapAt(r, sb.driving_velocity);
  } else {
    const std::int64_t gain = TruncToI32(j * t * t + 0.5) >> 1;
    r.velocity = static_cast<float>(static_cast<double>(gain + r.vbeg));
    CapAt(r, r.v_jerk_up_end);
  }
  r.s_accel = r.s_decel_slope = c.a;
  r.acceleration = c.a;
  FwIntegrateCycle(r, sb.direction);
  if (ExactEndDue(r)) return ExactEnd(r, true);
  if (crossed) return EnterAfterCrossing(r, Trunc(r.velocity) >= r.v_jerk_down_start || c.a < peak, c);
  const bool raise = IsRaiseVariant(r.phase);
  if (Trunc(r.velocity) >= r.v_jerk_down_start) {
    EnterPhase(r, raise ? PH_S_RAISE_JERK_DOWN : PH_S_JERK_DOWN, r.v_jerk_down_start);
    return true;
  }
  if (Trunc(r.velocity) >= r.v_jerk_up_end) {
    EnterPhase(r, raise ? PH_S_RAISE_ACC : PH_S_ACC, r.v_jerk_up_end);
    return true;
  }
  return false;
}

bool StepSAccel(ProfileRecord& r) {
  if (bool ended = false; DecelerateIfOutOfRoom(r, ended)) return ended;
  Advance(r);
  const double a = r.s_accel;
  const double vjd = r.v_jerk_down_start;
  const double t_cross = a > 0.0 ? (vjd - r.vbeg) / a : 0.0;
  const bool crossed = r.phase_time >= t_cross;
  if (crossed) {
    // The constant acceleration ends inside this cycle: its rest is jerk-down.
    const Crossing c = IntoJerkDown(vjd, a, r.speed().acceleration, r.phase_time - std::max(0.0, t_cross));
    r.velocity = static_cast<float>(c.v);
    CapAt(r, r.speed().driving_velocity);
    r.acceleration = c.a;
    FwIntegrateCycle(r, r.speed().direction);
    if (ExactEndDue(r)) return ExactEnd(r, true);
    return EnterAfterCrossing(r, true, c);
  }
  const std::int64_t gain = TruncToI32(r.phase_time * a + 0.5);
  r.velocity = static_cast<float>(static_cast<double>(gain + r.vbeg));
  CapAt(r, r.v_jerk_down_start);
  r.acceleration = a;
  FwIntegrateCycle(r, r.speed().direction);
  if (ExactEndDue(r)) return ExactEnd(r, true);
  return false;
}

bool StepSJerkDown(ProfileRecord& r) {
  if (bool ended = false; DecelerateIfOutOfRoom(r, ended)) return ended;
  Advance(r);
  const SpeedBlock& sb = r.speed();
  const double t = r.phase_time;
  // (A lead-in runs at its own jerk, which may pass the 32-bit word.)
  const double j = r.after_lead_in != CHG_NONE ? r.ramp_jerk : static_cast<double>(sb.acceleration);
  const std::int64_t gain = TruncToI32((2.0 * r.s_accel - j * t) * t + 0.5) >> 1;
  r.velocity = static_cast<float>(static_cast<double>(gain + r.vbeg));
  CapAt(r, sb.driving_velocity);
  // Its acceleration has run out (the quadratic would turn down) a pulse
  // per second short of the driving velocity: the rounding of the marks.
  const bool spent = j > 0 && t * j >= r.s_accel;
  if (spent) r.velocity = static_cast<float>(sb.driving_velocity);
  r.acceleration = std::max(0.0, r.s_accel - j * t);
  FwIntegrateCycle(r, sb.direction);
  if (ExactEndDue(r)) return ExactEnd(r, true);
  if (Trunc(r.velocity) >= sb.driving_velocity) {
    r.phase = PH_S_CONST;
    r.vbeg = sb.driving_velocity;
    r.acceleration = 0.0;
    // A stop posted during the acceleration follows its braking lead-in.
    if (r.after_lead_in != CHG_NONE) {
      r.change_request = r.after_lead_in;
      r.after_lead_in = CHG_NONE;
    }
    return true;
  }
  return false;
}

// Shapes an S-curve deceleration from the velocity the axis has down to ve
// in `cycles` whole cycles: a jerk phase at each end, of the share of the
// ramp the percentage gives (rounded down to whole cycles, so that the peak
// deceleration stays within the one of the exact ramp), and a constant
// deceleration between them. Every phase ends on a whole cycle: a jerk phase
// cut at a whole millisecond while its jerk is kept overshoots its peak, or
// leaves the ramp short of its velocity at the end. The ramp runs at the
// jerk it needs (ramp_jerk), also one beyond the 32-bit word. The ramp runs
// `delay` seconds (less than a cycle) behind the cycles, and with `tail`
// one cycle more at ve: what the whole cycles leave of a distance.
void ShapeSDecel(ProfileRecord& r, std::int32_t ve, std::int64_t cycles, std::uint16_t jerk_up_phase,
                 std::uint16_t const_phase, double delay, bool tail) {
  const PlanValues pv = PlanValuesOf(r);
  SpeedBlock& sb = r.speed();
  const std::int32_t v0 = Trunc(r.velocity);
  const double dv = std::max(0.0, static_cast<double>(v0) - ve);
  const std::int64_t n = std::clamp<std::int64_t>(cycles, 1, kMaxRampCycles);
  const double share = std::floor(std::clamp(pv.p, 0.0, 0.5) * static_cast<double>(n) + 1e-9);
  std::int64_t n1 = std::min(static_cast<std::int64_t>(share), n / 2);
  double jerk = 0.0;
  if (n1 > 0) {
    const double peak = dv / (static_cast<double>(n - n1) * 0.001);
    jerk = peak / (static_cast<double>(n1) * 0.001);
  }
  std::int32_t drop = 0;
  r.ramp_jerk = std::max(1.0, jerk);
  if (n1 > 0) {
    // (The ramp runs at its own jerk; the word shows it, clipped.)
    sb.deceleration = std::max(1, AbsTrunc(jerk));
    const double t = static_cast<double>(n1) * 0.001;
    drop = TruncToI32(r.ramp_jerk * t * t + 0.5) >> 1;
  }
  const std::int64_t n2 = n - 2 * n1;
  r.v_decel_jerk_up_end = ClipI32(static_cast<std::int64_t>(v0) - drop);
  r.v_final_jerk_down = std::min(ClipI32(static_cast<std::int64_t>(ve) + drop), r.v_decel_jerk_up_end);
  r.s_decel_slope = n2 > 0 ? (static_cast<double>(r.v_decel_jerk_up_end) - r.v_final_jerk_down) /
                                 (static_cast<double>(n2) * 0.001)
                           : r.ramp_jerk * static_cast<double>(n1) * 0.001;
  r.ramp_jerk_cycles = static_cast<std::int32_t>(n1);
  r.ramp_const_cycles = static_cast<std::int32_t>(n2);
  r.ramp_delay = std::clamp(delay, 0.0, 0.001);
  r.ramp_tail = tail;
  r.phase = n1 > 0 ? jerk_up_phase : const_phase;
  r.vbeg = v0;
}

// Plans the S-curve deceleration at the end of a move: from the current
// velocity down to the start velocity, ending exactly on the target.
void PlanSCurveDecel(ProfileRecord& r) {
  SpeedBlock& sb = r.speed();
  const std::int32_t v0 = Trunc(r.velocity);
  sb.driving_velocity = v0;
  const double vs = sb.start_velocity;
  const double rem = std::max(r.remaining, 0);
  const double mean = (static_cast<double>(v0) + vs) * 0.5;
  // The whole cycles that fit the distance at the ramp's mean velocity.
  std::int64_t n = mean > 0.0 ? static_cast<std::int64_t>(std::floor(std::min(rem / mean * 1000.0, 1e12))) : 1;
  n = std::clamp<std::int64_t>(n, 1, kMaxRampCycles);
  // What they leave (less than a cycle at that velocity) the ramp covers by
  // starting that much later: it runs behind the cycles by the time the
  // velocity it has covers the rest in, less the cycle at the start
  // velocity it then ends within. So its shape, and with it its jerk,
  // stays the whole cycles' own; one cycle held on the way down instead
  // would drop the deceleration for that cycle and bring it back.
  const double rest = rem - mean * static_cast<double>(n) * 0.001;
  const bool tail = rest > 0.5;
  const double delay = tail && v0 > vs ? std::max(0.0, (rest - vs * 0.001) / (v0 - vs)) : 0.0;
  ShapeSDecel(r, sb.start_velocity, n, PH_S_DEC_JERK_UP, PH_S_DEC, delay, tail);
  r.motion_flags &= ~AXF_CRUISE_PLANNED;
}

// Whether the first cycle of an S-curve move's cruise would leave its final
// deceleration less than the ramp needs (an acceleration that came to the
// driving velocity with no landing left to fit).
bool CruiseLeavesTooLittle(const ProfileRecord& r) {
  if (RunsUntilStopped(r) || !HasTarget(r) || r.rate_dec <= 0 || (r.motion_flags & AXF_CRUISE_PLANNED)) return false;
  const double v = std::trunc(static_cast<double>(r.velocity));
  const double vs = r.speed().start_velocity;
  // (A move that starts at its start velocity has no ramp down.)
  if (!(v > vs) || !(r.prev_velocity > 0.0f)) return false;
  return static_cast<double>(r.remaining) - v * 0.001 < DecRampDistance(r, v, vs);
}

bool StepSConst(ProfileRecord& r) {
  if (bool ended = false; LandIfOutOfRoom(r, ended)) return ended;
  if (CruiseLeavesTooLittle(r)) {
    // The deceleration starts in this cycle: after a cycle of cruise it
    // would be squeezed into fewer cycles still.
    PlanSCurveDecel(r);
    RestartPhase(r);
    return r.phase == PH_S_DEC_JERK_UP ? StepSDecelJerkUp(r) : StepSDecel(r);
  }
  bool decelerate = false;
  if (StepConstCommon(r, decelerate)) return true;
  if (!decelerate && !RunsUntilStopped(r)) {
    // The ramp starts no later than the cycle that would cross the
    // deceleration distance (a cruise whose fit to whole cycles was
    // dropped does not land on it) or the distance the deceleration in
    // force needs from this velocity (one planned for a changed velocity
    // may fall short of it): a ramp fitted into less brakes harder than its
    // rate.
    const double need =
        r.rate_dec > 0 ? DecRampDistance(r, std::trunc(static_cast<double>(r.velocity)), r.speed().start_velocity)
                       : 0.0;
    const double left = static_cast<double>(static_cast<std::int64_t>(r.remaining) - NextCruisePulses(r));
    decelerate = left < static_cast<double>(r.decel_distance) || left < need;
  }
  if (!decelerate) return false;
  PlanSCurveDecel(r);
  return true;
}

enum class DecelKind { kEnd, kLower, kStop };

// (Of an S-curve deceleration.)
DecelKind KindOf(std::uint16_t phase) {
  const PhaseKind& k = FwPhaseKind(phase);
  if (!k.s_curve || k.section != PhaseSection::kDecelerating) return DecelKind::kEnd;
  return k.role == PhaseRole::kLower ? DecelKind::kLower : k.role == PhaseRole::kStop ? DecelKind::kStop : DecelKind::kEnd;
}

// Entering the final jerk-down of an S-curve deceleration: the jerk that
// brings the velocity from vA down to the end velocity over the remaining
// distance in a whole number of cycles.
void PlanJerkDown(ProfileRecord& r, DecelKind kind) {
  SpeedBlock& sb = r.speed();
  const std::int32_t c = kind == DecelKind::kLower ? sb.driving_velocity : sb.start_velocity;
  const std::uint16_t phase = kind == DecelKind::kLower  ? PH_S_LOWER_JERK_DOWN
                              : kind == DecelKind::kStop ? PH_S_STOP_JERK_DOWN
                                                         : PH_S_DEC_JERK_DOWN;
  // A ramp shaped in whole cycles mirrors its jerk-up: at the same jerk,
  // from the deceleration reached down to none at the end velocity.
  if (RampInCycles(r)) {
    EnterRampPhase(r, phase, r.v_final_jerk_down);
    r.s_decel_slope = r.ramp_jerk * r.ramp_jerk_cycles * 0.001;
    return;
  }
  EnterPhase(r, phase, r.v_final_jerk_down);
  // A stop's jerk-down mirrors its jerk-up: at the stop's jerk, from the
  // deceleration reached, down to none at the start velocity.
  if (kind == DecelKind::kStop) return;
  const double rem = r.remaining;
  const double cd = c;
  double t = WholeMs(ClipDiv(rem * 3.0, 2.0 * cd + r.v_final_jerk_down));
  if (t < 0.001) t = 0.001;
  const double n = t * 1000.0;
  const double v = r.velocity;
  double jerk = ClipDiv(v * 6.0 * 0.001 * (n - 1.0) / n + cd * 6 * 0.001 * (n + 1.0) / n - rem * 12.0 / (n + 1.0),
                        (n * n - n - 3.0) * 1e-9);
  if (jerk > kI32Max) jerk = kI32Max;
  sb.deceleration = AbsTrunc(jerk);
  r.s_decel_slope = (v - cd) / t + static_cast<double>(sb.deceleration) * t * 0.5;
}

// The end of a ramp shaped in whole cycles, at its end velocity.
bool EndOfRamp(ProfileRecord& r, DecelKind kind) {
  SpeedBlock& sb = r.speed();
  switch (kind) {
    case DecelKind::kLower:
      ClearRamp(r);
      EnterPhase(r, PH_S_CONST, sb.driving_velocity);
      r.remaining = ClipI32(static_cast<std::int64_t>(r.remaining) + r.change.kept_aside);
      r.change.kept_aside = 0;
      return true;
    case DecelKind::kStop:
      return StopEnd(r);
    case DecelKind::kEnd:
      break;
  }
  // On the target to the rounding of the last cycles: the rest in this one.
  if (r.remaining <= 1 || !(r.prev_velocity > 0.0f)) return ExactEnd(r, true);
  // (Not expected: a ramp short of its distance creeps on at the velocity
  // of its previous cycle until the target.)
  r.velocity = std::max(r.prev_velocity, static_cast<float>(sb.start_velocity));
  TakeBackCycle(r);
  return false;
}

// A ramp shaped in whole cycles that has reached the target of its motion
// before its end.
bool RampOnTarget(const ProfileRecord& r, DecelKind kind) {
  return kind != DecelKind::kLower && HasTarget(r) && r.remaining <= 0;
}

// The constant-deceleration phase of a lowering, a stop or the end of a move.
std::uint16_t ConstDecelPhase(DecelKind kind) {
  return kind == DecelKind::kLower ? PH_S_LOWER_DEC : kind == DecelKind::kStop ? PH_S_STOP_DEC : PH_S_DEC;
}

bool StepSDecelJerkUp(ProfileRecord& r) {
  Advance(r);
  const SpeedBlock& sb = r.speed();
  const double t = std::max(0.0, RampClock(r));
  const double jerk = RampInCycles(r) ? r.ramp_jerk : static_cast<double>(sb.deceleration);
  const std::int64_t drop = TruncToI32(jerk * t * t + 0.5) >> 1;
  r.velocity = static_cast<float>(static_cast<double>(r.vbeg - drop));
  FloorAt(r, r.v_decel_jerk_up_end);
  FwIntegrateCycle(r, sb.direction);
  FwMarkDecelPoint(r);
  const DecelKind kind = KindOf(r.phase);
  if (RampInCycles(r)) {
    if (RampOnTarget(r, kind)) return ExactEnd(r, true);
    if (r.phase_cycles < r.ramp_jerk_cycles) return false;
    if (r.ramp_const_cycles > 0) {
      EnterRampPhase(r, ConstDecelPhase(kind), r.v_decel_jerk_up_end);
      return true;
    }
    PlanJerkDown(r, kind);
    return true;
  }
  if (Trunc(r.velocity) > r.v_final_jerk_down) {
    if (Trunc(r.velocity) > r.v_decel_jerk_up_end) return false;
    EnterPhase(r, ConstDecelPhase(kind), r.v_decel_jerk_up_end);
    return true;
  }
  PlanJerkDown(r, kind);
  return true;
}

bool StepSDecel(ProfileRecord& r) {
  Advance(r);
  if (RampInCycles(r)) {
    const std::int32_t drop = std::max(0, TruncToI32(std::max(0.0, RampClock(r)) * r.s_decel_slope + 0.5));
    r.velocity = static_cast<float>(static_cast<double>(static_cast<std::int64_t>(r.vbeg) - drop));
    FloorAt(r, r.v_final_jerk_down);
    FwIntegrateCycle(r, r.speed().direction);
    FwMarkDecelPoint(r);
    const DecelKind kind = KindOf(r.phase);
    if (RampOnTarget(r, kind)) return ExactEnd(r, true);
    if (r.ramp_jerk_cycles == 0) {
      if (r.phase_cycles < LastPhaseCycles(r, r.ramp_const_cycles)) return false;
      return EndOfRamp(r, kind);
    }
    if (r.phase_cycles < r.ramp_const_cycles) return false;
    PlanJerkDown(r, kind);
    return true;
  }
  const std::int32_t drop = std::max(0, TruncToI32(r.phase_time * r.s_decel_slope + 0.5));
  r.velocity = static_cast<float>(static_cast<double>(static_cast<std::int64_t>(r.vbeg) - drop));
  FloorAt(r, r.v_final_jerk_down);
  FwIntegrateCycle(r, r.speed().direction);
  FwMarkDecelPoint(r);
  if (Trunc(r.velocity) > r.v_final_jerk_down) return false;
  PlanJerkDown(r, KindOf(r.phase));
  return true;
}

bool StepSDecelJerkDown(ProfileRecord& r) {
  Advance(r);
  const SpeedBlock& sb = r.speed();
  // (A ramp that runs behind the cycles holds its end velocity for the rest
  // of its last cycle.)
  const double t = RampInCycles(r) ? std::clamp(RampClock(r), 0.0, r.ramp_jerk_cycles * 0.001) : r.phase_time;
  const double jerk = RampInCycles(r) ? r.ramp_jerk : static_cast<double>(sb.deceleration);
  const std::int64_t drop = TruncToI32((2.0 * r.s_decel_slope - jerk * t) * t + 0.5) >> 1;
  r.velocity = static_cast<float>(static_cast<double>(r.vbeg - drop));
  if (r.velocity < 0.0f) r.velocity = 0.0f;
  if (RampInCycles(r)) {
    const DecelKind kind = KindOf(r.phase);
    const std::int32_t c = kind == DecelKind::kLower ? sb.driving_velocity : sb.start_velocity;
    FloorAt(r, c);
    FwIntegrateCycle(r, sb.direction);
    FwMarkDecelPoint(r);
    if (RampOnTarget(r, kind)) return ExactEnd(r, true);
    if (r.phase_cycles < LastPhaseCycles(r, r.ramp_jerk_cycles)) return false;
    return EndOfRamp(r, kind);
  }
  FwIntegrateCycle(r, sb.direction);
  FwMarkDecelPoint(r);
  switch (KindOf(r.phase)) {
    case DecelKind::kEnd:
      if (r.remaining <= 0) return ExactEnd(r, true);
      if (Trunc(r.velocity) > sb.start_velocity) return false;
      // The end velocity came early: creep on at the previous velocity until
      // the target. A creep that would not move the axis ends the move the
      // way the T-curve deceleration does, with the rest in this cycle.
      if (!(r.prev_velocity > 0.0f)) return ExactEnd(r, true);
      r.velocity = r.prev_velocity;
      r.phase_time -= 0.001;
      return false;
    case DecelKind::kLower:
      if (Trunc(r.velocity) > sb.driving_velocity) return false;
      EnterPhase(r, PH_S_CONST, sb.driving_velocity);
      r.remaining = ClipI32(static_cast<std::int64_t>(r.remaining) + r.change.kept_aside);
      return true;
    default: {
      // Its deceleration has run out (the quadratic would turn upward).
      const bool spent = sb.deceleration > 0 && t * sb.deceleration >= r.s_decel_slope;
      if (Trunc(r.velocity) > sb.start_velocity && !spent) return false;
      return StopEnd(r);
    }
  }
}

// The distance of a ramp between velocities a and b at the word `rate`: a
// trapezoid's rate, or an S-curve's jerk (each jerk phase lasting
// sqrt(q x dv / jerk), the whole ramp that over p).
double RampDistance(const ProfileRecord& r, double a, double b, double rate) {
  const double hi = std::max(a, b);
  const double lo = std::min(a, b);
  if (!(hi > lo) || rate <= 0) return 0.0;
  if (r.speed().profile_type == 0) return (hi * hi - lo * lo) / (2.0 * rate);
  // The ramp in the whole cycles the firmware shapes it in.
  return static_cast<double>(RampCycles(PlanValuesOf(r), hi - lo, rate)) * 0.001 * (hi + lo) * 0.5;
}

// The distance still to go to the target in force (a lowering keeps the
// rest of the move aside).
std::int64_t DistanceToTarget(const ProfileRecord& r) {
  return KindOf(r.phase) == DecelKind::kLower ? static_cast<std::int64_t>(r.remaining) + r.change.kept_aside
                                               : r.remaining;
}

bool InFinalDeceleration(std::uint16_t phase) { return FwEndsTheMotion(phase); }

// A stop at the deceleration in force that would run past the target of a
// point-to-point motion.
bool StopPassesTarget(const ProfileRecord& r) {
  return HasTarget(r) && r.remaining > 0 && FwStopDistance(r, r.velocity) >= static_cast<double>(DistanceToTarget(r));
}

// Decelerates from the velocity the axis has so as to end exactly on the
// target: a trapezoid at the rate that fits the distance, an S-curve with
// the deceleration the end of a move plans.
void DecelerateToTarget(ProfileRecord& r, bool s_curve) {
  r.remaining = ClipI32(DistanceToTarget(r));
  r.change.kept_aside = 0;
  r.motion_flags &= ~(AXF_CRUISE_PLANNED | AXF_NEW_DEC_PENDING);
  if (s_curve) {
    PlanSCurveDecel(r);
    return;
  }
  r.speed().deceleration = TRateOntoTarget(r, std::trunc(static_cast<double>(r.velocity)));
  r.phase = PH_T_DEC;
}

// ---- Stops planned from the state the motion is in ----

// The ramp of a decelerating stop over dv from the velocity the axis has: a
// trapezoid's rate (`t_rate`, else its deceleration word); an S-curve's jerk
// over the span of the stop from the deceleration in force, with the peak
// that jerk reaches over that span (rate / (1 - p) at the nominal rate).
plan::RampLimit StopRampOf(const ProfileRecord& r, bool s_curve, double dv, std::int32_t t_rate) {
  if (!s_curve) return {static_cast<double>(t_rate > 0 ? t_rate : r.speed().deceleration), 0.0};
  const double jerk = r.rate_dec > 0 ? FwStopJerk(r, dv) : r.speed().deceleration;
  return {SafeSqrt(jerk * dv * PlanValuesOf(r).q), jerk};
}

// The acceleration a stop plans from: an S-curve's accelerating phases give
// theirs from their formulas, a cruise has none, a deceleration the one of
// its last cycle (a trapezoid's ramps change at once: none).
double StopFromAcceleration(const ProfileRecord& r, bool s_curve) {
  if (!s_curve) return 0.0;
  switch (FwPhaseKind(r.phase).section) {
    case PhaseSection::kAccelerating:
      return std::max(0.0, r.acceleration);
    case PhaseSection::kDecelerating:
      return std::min(0.0, r.acceleration);
    default:
      return 0.0;
  }
}

// Whether the plan's velocity keeps within [floor, ceiling] throughout: at
// the ends of its segments and where a segment's acceleration passes 0.
bool KeepsWithin(const plan::MotionPlan& p, double floor, double ceiling) {
  for (int i = 0; i < p.count; ++i) {
    const plan::PlanSegment& g = p.segments[i];
    const double t = g.cycles * 0.001;
    const double end = g.velocity + g.acceleration * t + g.jerk * t * t / 2.0;
    double lowest = std::min(g.velocity, end);
    double highest = std::max(g.velocity, end);
    const double turn = g.jerk != 0.0 ? -g.acceleration / g.jerk : -1.0;
    if (turn > 0.0 && turn < t) {
      lowest = std::min(lowest, g.velocity + g.acceleration * turn / 2.0);
      highest = std::max(highest, g.velocity + g.acceleration * turn / 2.0);
    }
    if (lowest < floor - 0.5 || highest > ceiling + 0.5) return false;
  }
  return true;
}

// The highest velocity a stop from v at acceleration a may reach as it
// takes a out at `jerk` (whole cycles may soften that jerk: up to a cycle
// more at a).
double LeadInTop(double v, double a, double jerk, double vmax) {
  return a > 0.0 && jerk > 0.0 ? std::min(vmax, v + a * a / (2.0 * jerk) + a * 0.001 + 1.0) : v;
}

// The distance to the target from the exact position (what the whole
// pulses of the remaining distance leave out of the last one).
double ExactRoom(const ProfileRecord& r) {
  return static_cast<double>(DistanceToTarget(r)) - DirSign(r) * (r.exact_position - static_cast<double>(r.position));
}

// The phase code the cycle `cycle` of a planned stop runs in: the cycles
// that still speed up (taking out the acceleration the stop came in, and
// the one after them) the accelerating jerk-down of the ramp it came from;
// the others the S-curve stop's jerk-up, constant and jerk-down phases by
// the jerk of the segment they end in; a trapezoid's one stop phase.
// The segment of a plan that cycle `cycle` ends in.
const plan::PlanSegment* SegmentOf(const plan::MotionPlan& p, std::int64_t cycle) {
  if (p.count <= 0) return nullptr;
  std::int64_t left = cycle;
  int i = 0;
  while (i + 1 < p.count && left > p.segments[i].cycles) left -= p.segments[i++].cycles;
  return &p.segments[i];
}

// The phase code a cycle of a planned end of a move runs in: the move's own
// acceleration, cruise and final deceleration phases, by the direction the
// velocity goes in that cycle and the jerk of the segment it ends in (a
// trapezoid's by the direction alone).
std::uint16_t PlannedMoveEndPhase(const plan::MotionPlan& p, std::int64_t cycle, bool s_curve) {
  const plan::PlanSegment* g = SegmentOf(p, cycle);
  const double jerk = g != nullptr ? g->jerk : 0.0;
  const double dv = plan::PlanSample(p, cycle).velocity - plan::PlanSample(p, cycle - 1).velocity;
  const bool cruise = dv == 0.0 && jerk == 0.0 && (g == nullptr || g->acceleration == 0.0);
  if (!s_curve) return dv > 0.0 ? PH_T_ACC : cruise ? PH_T_CONST : PH_T_DEC;
  if (dv > 0.0) return jerk > 0.0 ? PH_S_JERK_UP : jerk < 0.0 ? PH_S_JERK_DOWN : PH_S_ACC;
  if (cruise) return PH_S_CONST;
  return jerk < 0.0 ? PH_S_DEC_JERK_UP : jerk > 0.0 ? PH_S_DEC_JERK_DOWN : PH_S_DEC;
}

std::uint16_t PlannedStopPhase(const ProfileRecord& r, std::int64_t cycle) {
  if (r.stop_plan_ends_move) return PlannedMoveEndPhase(r.stop_plan, cycle, r.speed().profile_type != 0);
  if (r.stop_plan_lead_in == PH_IDLE) return PH_T_STOP;
  const plan::MotionPlan& p = r.stop_plan;
  const double v0 = plan::PlanSample(p, cycle - 2).velocity;
  const double v1 = plan::PlanSample(p, cycle - 1).velocity;
  const double v2 = plan::PlanSample(p, cycle).velocity;
  if (v2 > v1 || (cycle >= 2 && v1 > v0)) return r.stop_plan_lead_in;
  const plan::PlanSegment* g = SegmentOf(p, cycle);
  const double jerk = g != nullptr ? g->jerk : 0.0;
  return jerk < 0.0 ? PH_S_STOP_JERK_UP : jerk > 0.0 ? PH_S_STOP_JERK_DOWN : PH_S_STOP_DEC;
}

// Publishes the phase of the next cycle of a planned stop (any other code
// set since ends the plan); a stop's lead-in counts as the start of the
// stop, the planned end of a move as the move's own.
void PublishPlannedPhase(ProfileRecord& r) {
  r.phase = PlannedStopPhase(r, static_cast<std::int64_t>(r.stop_plan_cycle) + 1);
  r.stop_plan_phase = r.phase;
  r.after_lead_in = r.stop_plan_ends_move || FwPhaseKind(r.phase).role == PhaseRole::kStop ? CHG_NONE : CHG_STOP;
}

// Starts running the plan p of a stop (or of the end of a move, landing on
// the target `room` exact pulses ahead).
void StartPlannedStop(ProfileRecord& r, const plan::MotionPlan& p, bool lands, double room) {
  r.remaining = HasTarget(r) ? ClipI32(DistanceToTarget(r)) : ClipI32(static_cast<std::int64_t>(std::ceil(p.end.distance)));
  r.change.kept_aside = 0;
  r.motion_flags &= ~(AXF_CRUISE_PLANNED | AXF_NEW_DEC_PENDING);
  ClearRamp(r);
  r.stop_plan = p;
  r.stop_plan_cycle = 0;
  r.stop_plan_lands = lands;
  r.stop_plan_room = room;
  // A landing whose whole cycles end short of the target (by less than a
  // cycle at the start velocity) takes one more cycle at it onto the target.
  r.stop_plan_end = ClipI32(p.cycles + (lands && p.end.distance < room - 1e-3 ? 1 : 0));
  PublishPlannedPhase(r);
}

// Plans a decelerating stop from the velocity and acceleration the axis
// has, at `stop` (the ramp in force or the stop's own), never above the
// driving velocity or the velocity it has as it takes an acceleration out.
// A stop that would carry a motion with a target past it lands on the
// target instead, on the motion's own deceleration `own` (the one its target
// was planned reachable with), never below the start velocity, if
// `may_land`. False when no plan fits, or it would land and may not (the
// stop then runs by the phase table).
bool PlanStopFromState(ProfileRecord& r, bool s_curve, plan::RampLimit stop, const plan::RampLimit& own,
                       bool may_land) {
  const SpeedBlock& sb = r.speed();
  const double v = r.velocity;
  const double vs = sb.start_velocity;
  // (A stop that one cycle at its rate takes off ends as the table ends it.)
  if (!r.plans_stops || !(stop.rate > 0.0) || !(v - vs > stop.rate * 0.001)) return false;
  const plan::PlanState from{v, StopFromAcceleration(r, s_curve)};
  // The acceleration comes out no slower than the ramp it interrupts would
  // have taken it out, nor than the move's own ramp up (a raise over a
  // wider span runs at a softer jerk and would carry the stop on further).
  if (from.acceleration > 0.0) {
    stop.jerk = std::max({stop.jerk, static_cast<double>(sb.acceleration), static_cast<double>(r.rate_acc)});
  }
  const double vmax = std::max<double>(v, sb.driving_velocity);
  plan::MotionPlan p = plan::PlanStop(from, stop, vs, vmax);
  const bool target = HasTarget(r);
  const double room = target ? ExactRoom(r) : 0.0;
  if (target && !(room > 0.0)) return false;
  const bool lands = target && (!p.ok || p.end.distance > room);
  if (lands && !may_land) return false;
  double top = LeadInTop(v, from.acceleration, stop.jerk, vmax);
  if (lands) {
    plan::RampLimit lead = own;
    if (from.acceleration > 0.0 && vmax > v) {
      lead.jerk = std::max({stop.jerk, own.jerk, from.acceleration * from.acceleration / (2.0 * (vmax - v))});
    }
    p = plan::PlanTarget(from, {v, {std::max(own.rate, from.acceleration), lead.jerk}, own}, room, vs);
    top = LeadInTop(v, from.acceleration, lead.jerk, vmax);
  }
  // (A plan whose whole cycles softened the lead-in so that it runs on
  // higher than its jerk takes it is no stop to run.)
  if (!p.ok || p.cycles <= 0 || !KeepsWithin(p, vs, top)) return false;
  r.stop_plan_ends_move = false;
  r.stop_plan_lead_in = !s_curve ? PH_IDLE : IsRaiseVariant(r.phase) ? PH_S_RAISE_JERK_DOWN : PH_S_JERK_DOWN;
  StartPlannedStop(r, p, lands, room);
  return true;
}

bool RunsPlannedStop(const ProfileRecord& r) { return r.stop_plan_phase != PH_IDLE && r.phase == r.stop_plan_phase; }

// Starts running the plan p as the end of the move, onto its target: its
// cycles publish the move's own phases.
void StartPlannedMoveEnd(ProfileRecord& r, const plan::MotionPlan& p) {
  r.stop_plan_ends_move = true;
  r.stop_plan_lead_in = PH_S_JERK_DOWN;
  r.change_plan_phase = PH_IDLE;
  StartPlannedStop(r, p, true, ExactRoom(r));
}

// Moves the axis on by `d` pulses of exact travel: the whole pulses it
// passes, never back and never past the target.
void PlannedTravel(ProfileRecord& r, double d) {
  r.exact_position += DirSign(r) * std::max(0.0, d);
  std::int32_t position = TruncToI32(r.exact_position);
  if (r.speed().direction == 1 ? position < r.prev_position : position > r.prev_position) position = r.prev_position;
  std::int64_t pulses = static_cast<std::int64_t>(position) - r.prev_position;
  if (HasTarget(r)) pulses = std::clamp<std::int64_t>(pulses, -std::max(r.remaining, 0), std::max(r.remaining, 0));
  r.cycle_pulses = ClipI32(pulses);
  r.position = ClipI32(static_cast<std::int64_t>(r.prev_position) + r.cycle_pulses);
  r.remaining = ClipI32(static_cast<std::int64_t>(r.remaining) - Abs32(r.cycle_pulses));
}

// One cycle of a planned stop: the velocity, acceleration and travel its
// plan has at the end of the cycle. It ends by the plan's own count of
// cycles: at rest on the start velocity, or, landing, exactly on the
// target.
bool StepPlannedStop(ProfileRecord& r) {
  Advance(r);
  const plan::MotionPlan& p = r.stop_plan;
  const double limit = r.stop_plan_lands ? r.stop_plan_room : INFINITY;
  const double before = std::min(plan::PlanSample(p, r.stop_plan_cycle).distance, limit);
  ++r.stop_plan_cycle;
  const plan::PlanPoint pt = plan::PlanSample(p, r.stop_plan_cycle);
  r.velocity = static_cast<float>(std::max(0.0, pt.velocity));
  r.acceleration = pt.acceleration;
  PlannedTravel(r, std::min(pt.distance, limit) - before);
  if (r.stop_plan_cycle < r.stop_plan_end) {
    PublishPlannedPhase(r);
    return false;
  }
  r.stop_plan_phase = PH_IDLE;
  r.after_lead_in = CHG_NONE;
  if (r.stop_plan_lands) return ExactEnd(r, true);
  const std::int32_t vs = r.speed().start_velocity;
  r.phase = PH_IDLE;
  r.vbeg = vs;
  r.velocity = static_cast<float>(vs);
  r.remaining = 0;
  ClearRamp(r);
  return true;
}

// ---- Changes of velocity planned from the state the axis is in ----

// The limits of an S-curve change of velocity from v to vn: each ramp at
// its jerk in force over the span of the change (lowered in proportion over
// a span wider than the one its word was planned for), held to the peak
// acceleration of the ramp that word was planned for, sqrt(j q span).
plan::PlanLimits ChangeLimits(const ProfileRecord& r, double v, double vn) {
  // (A trapezoid's ramps at their rates in force, with no jerk.)
  if (r.speed().profile_type == 0) {
    return {std::max(v, vn), {static_cast<double>(r.rate_acc), 0.0}, {static_cast<double>(r.rate_dec), 0.0}};
  }
  const PlanValues pv = PlanValuesOf(r);
  const double dv = std::max(1.0, std::fabs(vn - v));
  const double ja = AccRate(r, v, vn);
  const double jd = DecRate(r, v, vn);
  const double acc_span = std::max<double>(dv, r.acc_span);
  plan::PlanLimits l;
  l.velocity = std::max(v, vn);
  l.accel = {SafeSqrt(ja * pv.q * acc_span), ja};
  l.decel = {SafeSqrt(jd * pv.q * dv), jd};
  return l;
}

// The plan of a change of velocity from the state s to vn. An acceleration
// that carries the axis past vn even as it is taken out at the jerk of the
// ramp toward vn (a raise to a velocity the axis speeds past, a lowering to
// one it slows past) is taken out first, and the axis comes back to vn at
// the ramp of that direction: the plan of one ramp would come back at the
// rate of the other.
plan::MotionPlan PlanVelocityChange(const plan::PlanState& s, const plan::PlanLimits& l, double vn) {
  const double a = s.acceleration;
  const bool up = vn >= s.velocity;
  const double jerk = up ? l.accel.jerk : l.decel.jerk;
  // (A trapezoid's acceleration changes at once: it passes nothing.)
  if (!(jerk > 0.0)) return plan::PlanVelocity(s, l, vn);
  const double brake = s.velocity + a * std::fabs(a) / (2.0 * jerk);
  const bool passes = up ? a > 0.0 && brake > vn : a < 0.0 && brake < vn;
  if (!passes) return plan::PlanVelocity(s, l, vn);
  plan::MotionPlan p = plan::PlanVelocity(s, l, brake);
  if (!p.ok) return p;
  if (!plan::PlanAppend(p, plan::PlanVelocity({p.end.velocity, 0.0}, l, vn))) return plan::MotionPlan{};
  return p;
}

// The phase code a cycle of a planned change publishes: a raise's or a
// lowering's jerk-up, constant and jerk-down phases by the direction the
// velocity goes in that cycle and the jerk of the segment it runs in (a
// trapezoid's one raise or lowering phase).
std::uint16_t PlannedChangePhase(const plan::MotionPlan& p, std::int64_t cycle, bool s_curve) {
  std::int64_t left = cycle;
  int i = 0;
  while (i + 1 < p.count && left > p.segments[i].cycles) left -= p.segments[i++].cycles;
  const double jerk = p.count > 0 ? p.segments[i].jerk : 0.0;
  const double dv = plan::PlanSample(p, cycle).velocity - plan::PlanSample(p, cycle - 1).velocity;
  const bool rises = dv > 0.0 || (dv == 0.0 && p.end.velocity >= p.start.velocity);
  if (!s_curve) return rises ? PH_T_RAISE : PH_T_LOWER;
  if (rises) return jerk > 0.0 ? PH_S_RAISE_JERK_UP : jerk < 0.0 ? PH_S_RAISE_JERK_DOWN : PH_S_RAISE_ACC;
  return jerk < 0.0 ? PH_S_LOWER_JERK_UP : jerk > 0.0 ? PH_S_LOWER_JERK_DOWN : PH_S_LOWER_DEC;
}

// Whether a point-to-point motion still stops on its target at the
// deceleration in force after `distance` more pulses at the velocity v.
bool RoomAfter(const ProfileRecord& r, double distance, double v) {
  if (!HasTarget(r)) return true;
  const double need = distance + DecRampDistance(r, v, r.speed().start_velocity) + v * 0.002;
  return need < static_cast<double>(DistanceToTarget(r));
}

// Whether the ramps of plan limits `l` can shape a change: an S-curve's
// need their jerks, a trapezoid's (no jerk) their rates.
bool RampsShape(const plan::PlanLimits& l, bool s_curve) {
  return s_curve ? l.accel.jerk > 0.0 && l.decel.jerk > 0.0 : l.accel.rate > 0.0 && l.decel.rate > 0.0;
}

// The marks of an S-curve's final deceleration and of a later raise after a
// change to vn, as the phase table's own raise sets them.
void MarkSCurveAfterChange(ProfileRecord& r, double vn) {
  const SpeedBlock& sb = r.speed();
  const double vs = sb.start_velocity;
  r.v_jerk_up_end = TruncToI32(PlanValuesOf(r).q * (vn - vs) * 0.5 + vs);
  r.v_jerk_down_start = ClipI32(static_cast<std::int64_t>(r.change.driving_velocity) - r.v_jerk_up_end + sb.start_velocity);
  r.v_final_jerk_down = r.v_jerk_up_end;
  r.v_decel_jerk_up_end = r.v_jerk_down_start;
}

// Plans an axis's raise or lowering to the change's driving velocity from
// the velocity and acceleration the axis has (a cruise has none, nor has a
// trapezoid, whose ramps change at once): the plan first brings back an
// acceleration the new ramp does not allow, then ramps to the new velocity
// at the rates in force. False when the change is not an axis's, the phase
// is not one a change of velocity re-plans, or the plan does not fit before
// the target (the phase table then takes the change).
bool PlanChangeFromState(ProfileRecord& r) {
  const PhaseKind& k = FwPhaseKind(r.phase);
  if (!r.change.from_state || (r.state != AXS_PTP && r.state != AXS_VELOCITY)) return false;
  // (A stop of a motion without a target is taken back from the state it
  // has reached: the jog pressed again. A move's own end is not.)
  if (FwEndsTheMotion(r.phase) && !(k.role == PhaseRole::kStop && RunsUntilStopped(r))) return false;
  const double v = r.velocity;
  const double vn = r.change.driving_velocity;
  const double a = k.section == PhaseSection::kConstant || !k.s_curve ? 0.0 : r.acceleration;
  const plan::PlanLimits limits = ChangeLimits(r, v, vn);
  if (!RampsShape(limits, k.s_curve)) return false;
  const plan::MotionPlan p = PlanVelocityChange({v, a}, limits, vn);
  if (!p.ok || p.cycles <= 0 || p.cycles > kMaxRampCycles || !RoomAfter(r, p.end.distance, vn)) return false;
  SpeedBlock& sb = r.speed();
  if (k.s_curve) MarkSCurveAfterChange(r, vn);
  sb.driving_velocity = r.change.driving_velocity;
  r.decel_distance = r.change.decel_distance;
  r.motion_flags |= AXF_NEW_DEC_PENDING;
  // (A braking lead-in of a later stop reads the ramp's jerk here.)
  sb.acceleration = std::max(1, AccRate(r, v, vn));
  // A point-to-point motion keeps the distance to its target; a lowering
  // of a velocity motion, as the phase table's, the distance it runs over
  // (an input stop's offset beyond it runs on after it).
  r.remaining = RunsUntilStopped(r) && vn < v ? ClipI32(static_cast<std::int64_t>(std::ceil(p.end.distance)))
                                              : ClipI32(DistanceToTarget(r));
  r.change.kept_aside = 0;
  r.after_lead_in = CHG_NONE;
  r.resume_time = 0.0;
  ClearRamp(r);
  r.change_plan = p;
  r.change_plan_cycle = 0;
  r.phase = r.change_plan_phase = PlannedChangePhase(p, 1, k.s_curve);
  return true;
}

bool RunsPlannedChange(const ProfileRecord& r) {
  return r.change_plan_phase != PH_IDLE && r.phase == r.change_plan_phase;
}

// Whether a point-to-point raise whose target has come nearer (a change of
// target) has run out of room, and so decelerates onto it from here, as the
// phase table's raise does (`ended` then says whether that ended the
// motion).
bool PlannedRaiseOutOfRoom(ProfileRecord& r, bool& ended) {
  if (r.speed().profile_type != 0) return DecelerateIfOutOfRoom(r, ended);
  if (r.phase != PH_T_RAISE) return false;
  const double next = plan::PlanSample(r.change_plan, static_cast<std::int64_t>(r.change_plan_cycle) + 1).velocity;
  if (!TRampRunsIntoBrake(r, next)) return false;
  ended = BrakeOntoTargetNow(r);
  return true;
}

// One cycle of a planned change: the velocity and acceleration its plan has
// at the end of the cycle; at its end the cruise at the new velocity.
bool StepPlannedChange(ProfileRecord& r) {
  // (A change of target or an input stop during a lowering sets the rest
  // aside: it is the distance to go.)
  r.remaining = ClipI32(DistanceToTarget(r));
  r.change.kept_aside = 0;
  const bool s_curve = r.speed().profile_type != 0;
  if (bool ended = false; PlannedRaiseOutOfRoom(r, ended)) {
    r.change_plan_phase = PH_IDLE;
    if (!SetsOwnAcceleration(r.phase)) r.acceleration = (static_cast<double>(r.velocity) - r.prev_velocity) * 1000.0;
    return ended;
  }
  Advance(r);
  ++r.change_plan_cycle;
  const plan::PlanPoint pt = plan::PlanSample(r.change_plan, r.change_plan_cycle);
  const bool done = r.change_plan_cycle >= r.change_plan.cycles;
  r.velocity = static_cast<float>(std::max(pt.velocity, 0.0));
  r.acceleration = done ? 0.0 : pt.acceleration;
  r.phase = r.change_plan_phase = PlannedChangePhase(r.change_plan, r.change_plan_cycle, s_curve);
  FwIntegrateCycle(r, r.speed().direction);
  if (ExactEndDue(r)) {
    r.change_plan_phase = PH_IDLE;
    return ExactEnd(r, true);
  }
  if (!done) return false;
  r.change_plan_phase = PH_IDLE;
  EnterPhase(r, s_curve ? PH_S_CONST : PH_T_CONST, r.speed().driving_velocity);
  r.motion_flags &= ~AXF_CRUISE_PLANNED;
  return true;
}

// ---- The end of a move planned from the state the axis is in ----

// The plan that lands a point-to-point S-curve move on its target from the
// velocity and acceleration it has: up to the highest velocity the distance
// allows, at most the driving velocity, and down onto the target at the
// deceleration in force, within the velocities of the move (at most
// `ceiling` above the driving velocity). With `hard_lead_in` an
// acceleration the axis has comes out no slower than the acceleration ramp
// would take it out (the deceleration's jerk raised to that ramp's: taken
// out at a softer jerk it would carry the axis on further), and so does a
// deceleration (a final deceleration that landed at that jerk brakes
// harder than its own jerk can take out before rest). ok false when
// the rates in force leave no such landing on whole cycles.
plan::MotionPlan LandingFromState(const ProfileRecord& r, double ceiling = 0.0, bool hard_lead_in = false) {
  const SpeedBlock& sb = r.speed();
  const bool s_curve = sb.profile_type != 0;
  const double v = r.velocity;
  const double vs = sb.start_velocity;
  const double vd = std::max<double>(v, sb.driving_velocity);
  const double room = ExactRoom(r);
  if (!(room > 0.0) || !(v > vs)) return plan::MotionPlan{};
  const plan::PlanState from{v, StopFromAcceleration(r, s_curve)};
  plan::PlanLimits limits = ChangeLimits(r, vs, vd);
  limits.velocity = vd;
  // (An acceleration at the ramp's peak keeps a cycle of its jerk above
  // it: the whole cycles the plan is solved on may hold it a little higher
  // before it comes out, and a plan with no such room would brake first.)
  if (from.acceleration > 0.0) {
    limits.accel.rate = std::max(limits.accel.rate, from.acceleration + limits.accel.jerk * plan::kCycleSeconds);
  }
  // (The move's own final deceleration, from its driving velocity: a
  // trapezoid's at its rate in force, not the one a final deceleration
  // fitted to its distance.)
  limits.decel = StopRampOf(r, s_curve, vd - vs, r.rate_dec);
  if (hard_lead_in && from.acceleration != 0.0) limits.decel.jerk = std::max(limits.decel.jerk, limits.accel.jerk);
  if (!RampsShape(limits, s_curve)) return plan::MotionPlan{};
  plan::MotionPlan p = plan::PlanTarget(from, limits, room, vs);
  if (p.ok && (p.cycles <= 0 || !KeepsWithin(p, vs, vd + ceiling))) p.ok = false;
  return p;
}

// Whether a move's own acceleration has come near the room its stop needs
// (twice what the lead-in and the stop after it take, and four cycles at
// the top): only there is its landing weighed.
bool NearTheRoomItsStopNeeds(const ProfileRecord& r) {
  const LeadIn l = LeadInOf(r, CHG_TO_TARGET);
  const double v = r.velocity;
  const double need = l.Distance(v) + DecRampDistance(r, l.top, r.speed().start_velocity);
  return 2.0 * need + l.top * 0.004 >= static_cast<double>(r.remaining);
}

// Whether the move, run on by its phases for one more cycle, can still land
// on its target at the rates in force (played out on a copy of the record).
// Only the room counts here: a landing from there that would pass the
// driving velocity (the whole cycle its acceleration needs to come out in)
// is no sign that the phases run short, as they themselves stop at it.
bool LandsAfterOneMoreCycle(const ProfileRecord& r) {
  ProfileRecord c = r;
  c.plans_stops = false;
  c.change_request = CHG_NONE;
  c.end_delay = 0;
  c.motion_flags &= ~AXF_IMPOSE;
  FwProfileStep(c, nullptr);
  return c.phase != PH_IDLE && LandingFromState(c, std::numeric_limits<double>::infinity()).ok;
}

// A point-to-point S-curve move of an axis too short for the whole ramps its
// driving velocity asks in whole cycles: run on by its phases, its
// acceleration would reach the target with too few cycles left for its
// final deceleration, which then drops the acceleration at once. Where its
// acceleration comes to the room its stop needs, or to the last cycle from
// which a landing at the rates in force still fits, it lands by the plan
// from the state it is in (LandingFromState) instead; its cycles publish
// the move's own phases. (Where no such plan fits, the phases run on as
// before.) The first cycle of its cruise is weighed too: the cruise checks
// its room only after a cycle, and that cycle may leave its final
// deceleration too few cycles (ramps of a few cycles, where one cycle of
// travel is a large part of the ramp's).
bool LandIfOutOfRoom(ProfileRecord& r, bool& ended) {
  const PhaseKind& k = FwPhaseKind(r.phase);
  const bool cruise_starts = k.section == PhaseSection::kConstant && !(r.motion_flags & AXF_CRUISE_PLANNED);
  if (!r.plans_stops || r.state != AXS_PTP || !k.s_curve || k.role != PhaseRole::kMove ||
      !(k.section == PhaseSection::kAccelerating || cruise_starts) || !HasTarget(r) || r.remaining <= 0 ||
      r.after_lead_in != CHG_NONE || !NearTheRoomItsStopNeeds(r)) {
    return false;
  }
  if (!AccelerationOutOfRoom(r) && LandsAfterOneMoreCycle(r)) return false;
  // (Where no landing at the deceleration's own jerk fits any more, as it
  // takes the acceleration out too slowly, the landing decelerates at the
  // acceleration ramp's jerk where that is the larger, still a jerk of the
  // move: run on, the move would reach its driving velocity and fit its
  // final deceleration into what is left at twice its jerk.)
  plan::MotionPlan p = LandingFromState(r);
  if (!p.ok) p = LandingFromState(r, 0.0, true);
  if (!p.ok) return false;
  StartPlannedMoveEnd(r, p);
  RestartPhase(r);
  ended = StepPlannedStop(r);
  return true;
}

// ---- Changes of target planned from the state the axis is in ----

// Whether a change of target of an axis's point-to-point move is planned
// from the state the axis is in, in this phase: the move's own
// acceleration, cruise and final deceleration (or an end of the move
// planned so already) and a raise; not a lowering, which sets the rest of
// the move aside, nor a stop or its lead-in.
bool PlansTargetFromState(const ProfileRecord& r) {
  const PhaseRole role = FwPhaseKind(r.phase).role;
  return r.plans_stops && r.state == AXS_PTP && r.after_lead_in == CHG_NONE &&
         (role == PhaseRole::kMove || role == PhaseRole::kRaise);
}

// Plans the move onto a new target `rest` pulses ahead from the velocity and
// acceleration the axis has (LandingFromState: up to at most the driving
// velocity, a cruise, and the final deceleration at the rates in force,
// exactly onto the target). False, with the record as it was, where the
// phase plans no change of target or no plan fits: the phase table then
// takes the change.
bool PlanTargetFromState(ProfileRecord& r, std::int32_t rest) {
  if (!PlansTargetFromState(r)) return false;
  const std::int32_t left = r.remaining;
  r.remaining = rest;
  // (Of the plans with the deceleration's own jerk and with the harder
  // lead-in, the one that ends first; a deceleration the axis has is taken
  // out at the harder jerk only where its own leaves no landing.)
  plan::MotionPlan p = LandingFromState(r);
  const plan::MotionPlan hard = LandingFromState(r, 0.0, true);
  const bool braking = StopFromAcceleration(r, r.speed().profile_type != 0) < 0.0;
  if (hard.ok && (!p.ok || (!braking && hard.cycles < p.cycles))) p = hard;
  if (!p.ok) {
    r.remaining = left;
    return false;
  }
  StartPlannedMoveEnd(r, p);
  RestartPhase(r);
  return true;
}

}  // namespace

// ---- A move planned from rest ----

bool FwPlanMoveFromRest(ProfileRecord& r) {
  const SpeedBlock& sb = r.speed();
  const double vs = sb.start_velocity;
  const double vd = sb.driving_velocity;
  if (!r.plans_stops || sb.profile_type == 0 || !HasTarget(r) || r.remaining <= 0 || !(vd > vs)) return false;
  // The move's ramps at the rates in force, its final deceleration as a
  // stop's from the driving velocity (as the landing of a move plans it).
  plan::PlanLimits limits = ChangeLimits(r, vs, vd);
  limits.decel = StopRampOf(r, true, vd - vs, r.rate_dec);
  if (!RampsShape(limits, true)) return false;
  const plan::MotionPlan p = plan::PlanTarget({vs, 0.0}, limits, ExactRoom(r), vs);
  if (!p.ok || p.cycles <= 0 || !KeepsWithin(p, vs, vd)) return false;
  StartPlannedMoveEnd(r, p);
  return true;
}

namespace {

// ---- Change requests ----

enum class Row { kTAccel, kTConst, kTDecel, kSJerk, kSConst, kSDecelJerk, kSAccel, kSDecel, kIgnored };

Row RowOf(std::uint16_t phase) {
  const PhaseKind& k = FwPhaseKind(phase);
  switch (k.step) {
    case PhaseStep::kTAccel:
      return Row::kTAccel;
    case PhaseStep::kTConst:
      return Row::kTConst;
    case PhaseStep::kTDecel:
      return Row::kTDecel;
    case PhaseStep::kSJerkUp:
    case PhaseStep::kSJerkDown:
      return Row::kSJerk;
    case PhaseStep::kSConst:
      return Row::kSConst;
    case PhaseStep::kSDecelJerkUp:
    case PhaseStep::kSDecelJerkDown:
      return Row::kSDecelJerk;
    case PhaseStep::kSAccel:
      return Row::kSAccel;
    case PhaseStep::kSDecel:
      return Row::kSDecel;
    default:
      // Idle, dwell and the following phases (whose changes belong to the
      // following kernel).
      return Row::kIgnored;
  }
}

void AbortProfile(ProfileRecord& r) {
  r.motion_flags &= ~(AXF_IMPOSE | AXF_CORRECTION);
  r.phase = PH_IDLE;
  r.vbeg = 0;
  r.velocity = 0.0f;
  r.cycle_pulses = 0;
  r.remaining = 0;
  r.correction.distance = 0;
  r.correction.phase = 0;
  r.acceleration = 0.0;
  r.after_lead_in = CHG_NONE;
  r.stop_plan_phase = PH_IDLE;
  ClearRamp(r);
}

bool IsTCurve(Row row) { return row == Row::kTAccel || row == Row::kTConst || row == Row::kTDecel; }

void NewDrivingVelocity(ProfileRecord& r) {
  r.speed().driving_velocity = r.change.driving_velocity;
  r.decel_distance = r.change.decel_distance;
  r.motion_flags |= AXF_NEW_DEC_PENDING;
}

void NewDeceleration(ProfileRecord& r, std::uint16_t phase) {
  r.phase = phase;
  r.speed().deceleration = r.change.deceleration;
  r.decel_distance = r.change.decel_distance;
}

// The deceleration the motion runs in force, as a stop's ramp from the
// velocity the axis has.
plan::RampLimit OwnDecelRamp(const ProfileRecord& r, Row row) {
  return StopRampOf(r, !IsTCurve(row), static_cast<double>(r.velocity) - r.speed().start_velocity, 0);
}

// A decelerating stop planned from the state the axis is in, at the rate in
// force or `t_rate` (a trapezoid's own); one that would land on the target
// only if `may_land`.
bool PlannedStop(ProfileRecord& r, Row row, std::int32_t t_rate, const plan::RampLimit& own, bool may_land) {
  const bool s_curve = !IsTCurve(row);
  const double dv = static_cast<double>(r.velocity) - r.speed().start_velocity;
  return PlanStopFromState(r, s_curve, StopRampOf(r, s_curve, dv, t_rate), own, may_land);
}

// Whether the planned end of a move under way still speeds up after this
// cycle (a farther target planned from a deceleration runs up to the
// driving velocity again): it is no final deceleration that a stop may
// leave to end on the target.
bool PlannedEndSpeedsUp(const ProfileRecord& r) {
  if (!RunsPlannedStop(r) || !r.stop_plan_ends_move) return false;
  const plan::MotionPlan& p = r.stop_plan;
  std::int64_t at = 0;
  for (int i = 0; i < p.count; ++i) {
    at += p.segments[i].cycles;
    if (at > r.stop_plan_cycle && plan::PlanSample(p, at).velocity > static_cast<double>(r.velocity) + 1.0) return true;
  }
  return false;
}

// Applies code to the current phase; false when the table ignores it.
// `end_speeds_up`: the phase is that of a planned end of the move that
// still speeds up (PlannedEndSpeedsUp, taken before the change).
bool ApplyChange(ProfileRecord& r, std::uint8_t code, bool end_speeds_up = false) {
  const Row row = RowOf(r.phase);
  if (row == Row::kIgnored) return false;
  const bool clears_cruise = row == Row::kTConst || row == Row::kSConst;
  switch (code) {
    case CHG_STOP:
      if (r.speed().deceleration <= 0) {
        // Nothing to decelerate with: the stop ends the profile at once.
        AbortProfile(r);
        return true;
      }
      // Planned from the state the axis is in. In the final deceleration of
      // a move only a stop short of the target is: the deceleration under
      // way already ends on it (an S-curve's, fitted to the distance, may
      // brake softer than the stop).
      if (PlannedStop(r, row, 0, OwnDecelRamp(r, row), !InFinalDeceleration(r.phase))) return true;
      if (FwIsMoveEnd(r.phase) && !IsTCurve(row) && !end_speeds_up) return false;
      // Else a stop that its rate would carry past the target of the motion
      // ends on the target instead: at once onto it, or, already in its
      // final deceleration, as that runs.
      if (StopPassesTarget(r) && InFinalDeceleration(r.phase)) return false;
      if (StopPassesTarget(r)) {
        if ((row == Row::kSJerk || row == Row::kSAccel) && LeadInFits(r) && StartLeadIn(r, CHG_TO_TARGET)) {
          return true;
        }
        DecelerateToTarget(r, !IsTCurve(row));
        return true;
      }
      if ((row == Row::kSJerk || row == Row::kSAccel) && StartLeadIn(r, CHG_STOP)) return true;
      if (IsTCurve(row)) {
        r.phase = PH_T_STOP;
        if (row != Row::kTAccel) r.motion_flags &= ~AXF_CRUISE_PLANNED;
      } else {
        FwPlanSCurveStop(r);
        if (row == Row::kSConst || row == Row::kSDecelJerk || row == Row::kSDecel) {
          r.motion_flags &= ~AXF_CRUISE_PLANNED;
        }
      }
      return true;
    case CHG_RAISE:
    case CHG_LOWER:
      if (PlanChangeFromState(r)) {
        if (clears_cruise) r.motion_flags &= ~AXF_CRUISE_PLANNED;
        return true;
      }
      if (IsTCurve(row)) {
        r.phase = code == CHG_RAISE ? PH_T_RAISE : PH_T_LOWER;
        NewDrivingVelocity(r);
      } else if (code == CHG_RAISE) {
        FwPlanSCurveRaise(r);
      } else if (!((row == Row::kSJerk || row == Row::kSAccel) && StartLeadIn(r, CHG_LOWER))) {
        FwPlanSCurveLower(r);
      }
      if (clears_cruise) r.motion_flags &= ~AXF_CRUISE_PLANNED;
      return true;
    case CHG_STOP_DEC:
      if (r.change.deceleration <= 0) {
        AbortProfile(r);
        return true;
      }
      {
        // (A stop that lands on the target does so on the motion's own
        // deceleration, taken before the stop's rate comes into force.)
        const plan::RampLimit own = OwnDecelRamp(r, row);
        if (!IsTCurve(row)) {
          // An S-curve keeps its shape: the new rate is the one in force, and
          // the stop plans from the velocity and acceleration there are.
          FwTakeStopRate(r, r.change.deceleration);
          if (PlannedStop(r, row, 0, own, !InFinalDeceleration(r.phase))) return true;
          return ApplyChange(r, CHG_STOP, end_speeds_up);
        }
        // An axis's trapezoid stop that would pass the target, landing
        // there (on the planner, or else at the rate that fits the distance).
        if (r.plans_stops) {
          FwTakeStopRate(r, r.change.deceleration);
          if (PlannedStop(r, row, r.change.deceleration, own, true)) {
            r.speed().deceleration = r.change.deceleration;
            return true;
          }
          if (StopPassesTarget(r)) {
            DecelerateToTarget(r, false);
            return true;
          }
        }
      }
      NewDeceleration(r, PH_T_STOP);
      if (clears_cruise) r.motion_flags &= ~AXF_CRUISE_PLANNED;
      return true;
    case CHG_TO_TARGET:
      if ((row == Row::kSJerk || row == Row::kSAccel) && LeadInFits(r) && StartLeadIn(r, CHG_TO_TARGET)) {
        return true;
      }
      DecelerateToTarget(r, !IsTCurve(row));
      return true;
    case CHG_NEW_ACC:
      if (row != Row::kTAccel) return false;
      r.phase = PH_T_ACC;
      r.speed().acceleration = r.change.acceleration;
      r.decel_distance = r.change.decel_distance;
      return true;
    default:
      return false;
  }
}


// A farther target of an S-curve without room for its whole ramps to the
// driving velocity: it runs up to the highest velocity from which it can
// still stop on the target at its deceleration jerk (or holds the one it
// has) and stops from there; decelerating at once over the whole distance
// would crawl. False when even a stop from here does not fit.
bool SCurveRaiseToPeak(ProfileRecord& r, std::int32_t rest) {
  const SpeedBlock& sb = r.speed();
  const double v = std::trunc(static_cast<double>(r.velocity));
  const double vs = sb.start_velocity;
  const auto fits = [&](double vp) {
    return AccRampDistance(r, v, vp) + DecRampDistance(r, vp, vs) + vp * 0.002 <=
           static_cast<double>(rest);
  };
  if (!fits(v)) return false;
  double lo = v;
  double hi = std::max<double>(v, sb.driving_velocity);
  for (int i = 0; i < 40 && hi - lo > 1.0; ++i) {
    const double mid = (lo + hi) * 0.5;
    (fits(mid) ? lo : hi) = mid;
  }
  const std::int32_t peak = std::max(TruncToI32(lo), TruncToI32(v) + 1);
  FwSetRemainingDistance(r, rest);
  r.change_request = CHG_RAISE;
  r.change.driving_velocity = peak;
  r.change.deceleration = r.rate_dec;
  r.change.decel_distance = ClipI32(static_cast<std::int64_t>(std::ceil(DecRampDistance(r, peak, vs))));
  return true;
}

// The handler of each step of the table, in the order of PhaseStep (the
// dwell and the following phases have their own).
bool (*const kStepHandlers[])(ProfileRecord&) = {
    nullptr,       StepTAccel,     StepTConst,       StepTDecel,       StepSJerkUp, StepSAccel,
    StepSJerkDown, StepSConst,     StepSDecelJerkUp, StepSDecel,       StepSDecelJerkDown,
};

bool RunPhase(PhaseStep step, ProfileRecord& r) {
  if (RunsPlannedChange(r)) return StepPlannedChange(r);
  r.change_plan_phase = PH_IDLE;
  const auto i = static_cast<std::size_t>(step);
  return i < std::size(kStepHandlers) && kStepHandlers[i] != nullptr && kStepHandlers[i](r);
}

}  // namespace

float FwJerkPercent(const ProfileRecord& r) {
  return r.jerk_percent > 0.0f ? r.jerk_percent : (r.params ? r.params->jerk_percent : 50.0f);
}

std::int64_t FwDistanceToTarget(const ProfileRecord& r) { return DistanceToTarget(r); }

std::int32_t FwJerkOverSpan(std::int32_t jerk, std::int32_t span, double dv) {
  if (jerk <= 0 || span <= 0 || !(dv > static_cast<double>(span))) return jerk;
  return std::max<std::int32_t>(1, TruncToI32(static_cast<double>(jerk) * static_cast<double>(span) / dv));
}

std::int32_t FwSpan(std::int64_t a, std::int64_t b) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(a > b ? a - b : b - a, INT32_MAX));
}

void FwTakeJerkSpans(ProfileRecord& r) {
  const SpeedBlock& sb = r.speed();
  r.acc_span = r.dec_span = FwSpan(sb.driving_velocity, sb.start_velocity);
}

double FwStopDistance(const ProfileRecord& r, double v) {
  const double vs = r.speed().start_velocity;
  if (r.speed().profile_type == 0) return DecRampDistance(r, v, vs);
  return RampDistance(r, v, vs, FwStopJerk(r, std::fabs(v - vs)));
}

double FwStopJerk(const ProfileRecord& r, double dv) {
  if (r.rate_dec <= 0 || r.dec_span <= 0 || !(dv > 0.0)) return r.rate_dec;
  return static_cast<double>(r.rate_dec) * static_cast<double>(r.dec_span) / dv;
}

namespace {

// Makes `jerk` over `span` the deceleration in force: the word itself, or,
// beyond the 32-bit word, the largest word over a span widened in
// proportion (the same rate for FwStopJerk).
void KeepDecJerk(ProfileRecord& r, double jerk, std::int32_t span) {
  r.dec_span = span;
  if (jerk <= kI32Max) {
    r.rate_dec = std::max(1, TruncToI32(jerk));
    return;
  }
  r.rate_dec = INT32_MAX;
  r.dec_span = TruncToI32(std::min(std::ceil(static_cast<double>(span) * (jerk / kI32Max)), kI32Max));
}

// The jerk word of a ramp at `rate` over the motion's span (0 for no rate).
double RampJerkOfRate(const ProfileRecord& r, std::int32_t rate) {
  const SpeedBlock& sb = r.speed();
  return rate > 0 ? RampJerkOnGrid(sb.driving_velocity, sb.start_velocity, rate, FwJerkPercent(r)) : 0.0;
}

std::int32_t JerkWord(double jerk) { return jerk > kI32Max ? INT32_MAX : TruncToI32(jerk); }

}  // namespace

void FwTakeMotionRates(ProfileRecord& r) {
  SpeedBlock& sb = r.speed();
  FwTakeJerkSpans(r);
  if (sb.profile_type != kProfileSCurveRates) {
    r.rate_acc = sb.acceleration;
    r.rate_dec = sb.deceleration;
    return;
  }
  // Each ramp's jerk from the ramp it shapes: the motion's span at the rate.
  const double dec_jerk = RampJerkOfRate(r, sb.deceleration);
  sb.acceleration = JerkWord(RampJerkOfRate(r, sb.acceleration));
  sb.deceleration = JerkWord(dec_jerk);
  sb.profile_type = kProfileSCurve;
  r.rate_acc = sb.acceleration;
  if (dec_jerk > 0.0) {
    KeepDecJerk(r, dec_jerk, r.dec_span);
  } else {
    r.rate_dec = 0;
  }
}

void FwTakeStopRate(ProfileRecord& r, std::int32_t rate) {
  const SpeedBlock& sb = r.speed();
  const std::int32_t v = TruncToI32(static_cast<double>(r.velocity));
  const std::int32_t span = FwSpan(v, sb.start_velocity);
  r.dec_span = span;
  if (sb.profile_type == 0 || rate <= 0) {
    r.rate_dec = rate;
    return;
  }
  // The jerk of a ramp over the span at the rate (the ramp lasting span /
  // rate, its jerk phases the percentage of that). An axis within a pulse/s
  // of its start velocity keeps it over one pulse/s: word x span is the
  // rate's own over any span, so its stop still runs at the rate (a span of
  // 0 would leave the rate itself read as the jerk).
  const PlanValues pv = PlanValuesOf(r);
  const std::int32_t over = std::max(1, span);
  KeepDecJerk(r,
              ClipDiv(static_cast<double>(rate) * static_cast<double>(rate), pv.p * (1.0 - pv.p) * static_cast<double>(over)),
              over);
}

namespace {

// The top velocity of a trapezoid from the velocity the axis has over
// `rest` pulses to the target: up at the acceleration in force and down at
// the deceleration in force, below the driving velocity, keeping the two
// cycles that pass before the new ramp runs. The velocity the axis has
// when only holding it fits; 0 when not even that does.
std::int32_t TPeakVelocity(const ProfileRecord& r, std::int32_t rest) {
  const double a = r.rate_acc;
  const double d = r.rate_dec;
  if (a <= 0 || d <= 0) return 0;
  const SpeedBlock& sb = r.speed();
  const double v = std::trunc(static_cast<double>(r.velocity));
  const double vs = sb.start_velocity;
  const double vd = sb.driving_velocity;
  double peak = std::max(v, vd);
  for (int i = 0; i < 3; ++i) {
    const double room = static_cast<double>(rest) - 2.0 * (peak * 0.001 + 1.0);
    peak = SafeSqrt(std::max(0.0, (2.0 * room * a * d + v * v * d + vs * vs * a) / (a + d)));
  }
  peak = std::min(std::floor(peak), vd);
  if (peak >= v) return TruncToI32(peak);
  // Only holding the velocity: the stop from it and the two cycles.
  const double hold = TBrakeDistance(r, v) + 2.0 * (v * 0.001 + 1.0);
  return static_cast<double>(rest) >= hold && v > vs ? TruncToI32(v) : 0;
}

// The distance the stop under way still runs: its own plan, played out on
// a copy of the record (the jerk-down of an S-curve stop tapers over a tail
// that no formula from the velocity alone gives).
std::int64_t StopTravelLeft(const ProfileRecord& r) {
  ProfileRecord c = r;
  c.change_request = CHG_NONE;
  c.end_delay = 0;
  c.motion_flags &= ~AXF_IMPOSE;
  std::int64_t travelled = 0;
  for (int i = 0; i < 1000000 && c.phase != PH_IDLE; ++i) {
    FwProfileStep(c, nullptr);
    travelled += Abs32(c.cycle_pulses);
  }
  return travelled;
}

}  // namespace

bool FwChangeTarget(ProfileRecord& r, std::int32_t travelled, std::int32_t total) {
  // A profile that has already ended (the axis only waits out the end of
  // its move) has nothing left to change: taken, the axis would stay where
  // it ended.
  if (total <= travelled || r.phase == PH_IDLE) return false;
  const std::int32_t rest = ClipI32(static_cast<std::int64_t>(total) - travelled);
  const double v = r.velocity;
  // Passing the target and coming back is no motion of this generator: a
  // target the axis can no longer stop on is refused.
  if (static_cast<double>(rest) < std::floor(FwStopDistance(r, v))) return false;
  r.target_distance = total;
  const SpeedBlock& sb = r.speed();
  const double vd = sb.driving_velocity;
  const double vs = sb.start_velocity;
  const DecelKind kind = KindOf(r.phase);
  if (kind == DecelKind::kStop || r.after_lead_in != CHG_NONE) {
    // A stop under way (or its lead-in) runs as planned: a target short of
    // where it ends is refused.
    if (rest < StopTravelLeft(r)) return false;
    const std::int32_t left = r.remaining;
    FwSetRemainingDistance(r, rest);
    // A planned stop keeps the distance it plans over (a landing lands on
    // the target it was planned for, short of a farther one).
    if (RunsPlannedStop(r)) r.remaining = std::min(std::max(left, 0), r.remaining);
    return true;
  }
  // (A planned end of a move is the move's final deceleration, even while
  // it still takes out its acceleration.)
  const bool final_decel = FwIsMoveEnd(r.phase) || (RunsPlannedStop(r) && r.stop_plan_ends_move);
  // What the motion needs to go on as planned: up to the driving velocity
  // (from an acceleration, or again from its final deceleration), then down
  // to the start velocity; a lowering needs its own ramp first.
  double need = DecRampDistance(r, std::max(v, vd), vs);
  if (Accelerating(r.phase) || final_decel) need += AccRampDistance(r, v, vd);
  if (kind == DecelKind::kLower) need = r.remaining + DecRampDistance(r, vd, vs);
  const std::int32_t left = ClipI32(DistanceToTarget(r));
  const bool nearer = final_decel && rest <= left;
  const bool t_end = sb.profile_type == 0 && kind == DecelKind::kEnd;
  // A trapezoid that must brake in the cycle that takes the change (one
  // more cycle at its velocity would leave too little to stop at its rate)
  // brakes onto the new target at once.
  const bool brake_now = t_end && static_cast<double>(rest) < FwStopDistance(r, v) + v * 0.001 + 1.0;
  // A move without room for its whole ramps to the driving velocity and
  // back, and any in its final deceleration (a farther target with room
  // runs up to the driving velocity again), plans its way onto the new
  // target from the state the axis is in; where no plan fits, the rules
  // below take the change.
  const bool replans = static_cast<double>(rest) < need || nearer || brake_now || final_decel;
  if (replans && PlanTargetFromState(r, rest)) return true;
  if (sb.profile_type != 0 && kind == DecelKind::kEnd && static_cast<double>(rest) < need && !nearer &&
      (Accelerating(r.phase) || final_decel) && SCurveRaiseToPeak(r, rest)) {
    return true;
  }
  if (t_end && !brake_now && static_cast<double>(rest) < need && !nearer &&
      (Accelerating(r.phase) || final_decel)) {
    // A trapezoid without room for its whole ramps to the driving velocity
    // runs up to the highest velocity it can still brake from onto the new
    // target at its rate (or holds the one it has), then brakes at that
    // rate: decelerating at once over the whole distance would crawl.
    const std::int32_t peak = TPeakVelocity(r, rest);
    if (peak > 0) {
      FwSetRemainingDistance(r, rest);
      r.change_request = CHG_RAISE;
      r.change.driving_velocity = peak;
      r.change.deceleration = r.rate_dec;
      r.change.decel_distance =
          ClipI32(static_cast<std::int64_t>(std::ceil(DecRampDistance(r, peak, vs))));
      return true;
    }
  }
  if (static_cast<double>(rest) < need || nearer || brake_now) {
    // Decelerate now, from the velocity the axis has, onto the new target.
    r.change.kept_aside = 0;
    r.remaining = rest;
    r.change_request = CHG_TO_TARGET;
    return true;
  }
  FwSetRemainingDistance(r, rest);
  if (final_decel) {
    // Far enough to run at the driving velocity again: accelerate.
    r.change_request = CHG_RAISE;
    r.change.driving_velocity = sb.driving_velocity;
    r.change.deceleration = r.rate_dec;
    r.change.decel_distance = sb.decel_distance;
  }
  return true;
}

std::int32_t FwPulsesFromVelocity(std::uint16_t& carry, std::int32_t v) {
  if (v <= 0) return 0;
  const std::int32_t rest = v % 1000;
  carry = static_cast<std::uint16_t>(carry + rest);
  if (carry >= 1000) {
    carry = static_cast<std::uint16_t>(carry - 1000);
    return (v - rest) / 1000 + 1;
  }
  return (v - rest) / 1000;
}

std::int32_t FwIntegrateCycle(ProfileRecord& r, std::uint8_t direction) {
  const PhaseSection section = FwPhaseKind(r.phase).section;
  const float v = r.velocity;
  const float vp = r.prev_velocity;
  double increment = 0.0;
  if (section == PhaseSection::kAccelerating) {
    increment = static_cast<double>(v - vp) * 0.0005 + static_cast<double>(vp) * 0.001;
  } else if (section == PhaseSection::kDecelerating) {
    increment = static_cast<double>(vp - v) * 0.0005 + static_cast<double>(v) * 0.001;
  } else if (section == PhaseSection::kConstant) {
    increment = static_cast<double>(v) * 0.001;
  }
  if (direction == 1) {
    r.exact_position += increment;
  } else {
    r.exact_position -= increment;
  }
  r.position = TruncToI32(r.exact_position);
  // Near the target the constant phase rounds, so that the last pulses land
  // on it. The rounding goes in the direction of motion: rounding a backward
  // position up would emit a pulse the wrong way and count it as progress.
  if (section == PhaseSection::kConstant && static_cast<double>(v) * 1.1 * 0.001 > r.remaining) {
    r.position = TruncToI32(direction == 1 ? r.exact_position + 0.5 : r.exact_position - 0.5);
  }
  // A position rounded up in the cruise and truncated again in the ramp
  // after it (a velocity move, whose remaining distance never bounds the
  // rounding) would step back a pulse: it waits for the exact position.
  if (direction == 1 ? r.position < r.prev_position : r.position > r.prev_position) r.position = r.prev_position;
  r.cycle_pulses = ClipI32(static_cast<std::int64_t>(r.position) - r.prev_position);
  const std::int32_t magnitude = Abs32(r.cycle_pulses);
  r.remaining = ClipI32(static_cast<std::int64_t>(r.remaining) - magnitude);
  return magnitude;
}

void FwPlanCruise(ProfileRecord& r) {
  r.cruise_velocity = static_cast<float>(r.vbeg);
  const std::int32_t vd = r.speed().driving_velocity;
  if ((r.state & (AXS_VELOCITY | AXS_HOME_SEARCH)) || vd == 0) return;
  if (r.speed().profile_type == 0 && r.rate_dec > 0) {
    // A trapezoid cruises at its driving velocity, and its deceleration
    // starts from the last cycle whose rate still reaches the target: a
    // cruise fitted to whole cycles runs off the driving velocity, by more
    // than a ramp's cycle when it is short, and the deceleration distance
    // it moves makes the ramp brake harder than its rate.
    return;
  }
  const float span = static_cast<float>(static_cast<std::int64_t>(r.remaining) - r.decel_distance);
  const std::int32_t n = TruncToI32(static_cast<double>(span / static_cast<float>(vd) * 1000.0f) + 0.5);
  if (n <= 0) return;
  const std::int32_t planned = r.decel_distance;
  if (r.decel_distance != 0) {
    // The constant phase covers a whole number of cycles at about the
    // driving velocity; the deceleration starts after them.
    const float cruise_distance = static_cast<float>(n) * static_cast<float>(vd) / 1000.0f;
    const std::int64_t rest = static_cast<std::int64_t>(r.remaining) - TruncToI32(std::ceil(static_cast<double>(cruise_distance)));
    r.decel_distance = ClipI32(std::max<std::int64_t>(0, rest));
  }
  r.cruise_velocity =
      static_cast<float>(static_cast<std::int64_t>(r.remaining) - r.decel_distance) / static_cast<float>(n) * 1000.0f;
  // An S-curve's cruise fitted so would step by more than the acceleration
  // that led to it, or step its acceleration by more than a cycle of its
  // jerk: it keeps the velocity reached, and its deceleration (fitted to the
  // distance it starts at) takes the rest.
  const double step = std::min(r.s_accel * 0.001, static_cast<double>(r.speed().acceleration) * 1e-6);
  if (r.speed().profile_type != 0 && std::fabs(static_cast<double>(r.cruise_velocity) - r.vbeg) > std::max(1.0, step)) {
    r.cruise_velocity = static_cast<float>(r.vbeg);
    r.decel_distance = planned;
  }
}

void FwMarkDecelPoint(ProfileRecord& r) {
  if (r.motion_flags & AXF_DECEL_POINT_SET) return;
  if (r.remaining <= r.decel_distance &&
      (r.decel_point_threshold == 0 || Trunc(r.velocity) <= r.decel_point_threshold)) {
    r.motion_flags |= AXF_DECEL_POINT | AXF_DECEL_POINT_SET;
  }
}

void FwPlanSCurveStop(ProfileRecord& r) {
  const PlanValues pv = PlanValuesOf(r);
  SpeedBlock& sb = r.speed();
  // The stop runs at the deceleration jerk in force, not at one that the
  // end of a move fitted to its distance.
  const double v = r.velocity;
  const double vs = sb.start_velocity;
  const std::int32_t tv = Trunc(r.velocity);
  const double jerk = r.rate_dec > 0 ? FwStopJerk(r, static_cast<double>(tv) - vs) : sb.deceleration;
  r.v_jerk_up_end = TruncToI32(vs + pv.q * (v - vs) * 0.5);
  r.v_jerk_down_start = ClipI32(static_cast<std::int64_t>(tv) - r.v_jerk_up_end + sb.start_velocity);
  // The stop runs its own velocity schedule (jerk up, constant
  // deceleration, jerk down at the same jerk, in whole cycles) whatever
  // distance that takes. A motion with a target keeps the distance to it,
  // which the stop is short of (a stop that would reach it ends on it
  // instead); fitting the stop into its computed distance would cut it
  // short, or stretch it.
  const std::int64_t to_target = std::max<std::int64_t>(DistanceToTarget(r), 0);
  const std::int64_t n = RampCycles(pv, static_cast<double>(tv) - vs, jerk);
  if (jerk > 0) sb.deceleration = std::max(1, AbsTrunc(jerk));
  ShapeSDecel(r, sb.start_velocity, n, PH_S_STOP_JERK_UP, PH_S_STOP_DEC, 0.0, false);
  const std::int32_t stop_distance = TruncToI32((vs + tv) * 0.5 * static_cast<double>(n) * 0.001);
  r.remaining = HasTarget(r) ? ClipI32(to_target) : stop_distance;
  r.change.kept_aside = 0;
}

namespace {

// A raise while the axis accelerates goes on from the acceleration it has:
// its jerk-up as if it had started a0 / j earlier (from the velocity that
// far back), or, when the axis already accelerates at more than the
// raise's peak, the jerk-down to the new velocity (at the jerk that reaches
// it where the acceleration runs out). False when the axis does not
// accelerate.
bool RaiseFromAcceleration(ProfileRecord& r, const PlanValues& pv) {
  SpeedBlock& sb = r.speed();
  const double a0 = r.acceleration;
  const double j = sb.acceleration;
  if (!(a0 > 0.0) || !(j > 0.0) || !Accelerating(r.phase)) return false;
  const double v = std::trunc(static_cast<double>(r.velocity));
  const double vn = r.change.driving_velocity;
  const double back = a0 * a0 / (2.0 * j);
  const double v_virt = v - back;
  // The peak the raise is planned for from where the axis is, sqrt(j q
  // dv); its jerk phases each gain peak^2 / 2j (less on a ramp too short to
  // reach the peak).
  const double peak = SafeSqrt(j * pv.q * std::max(0.0, vn - v));
  const double up_gain = std::min(peak * peak / (2.0 * j), (vn - v_virt) * 0.5);
  if (up_gain > back && vn > v) {
    r.v_jerk_up_end = TruncToI32(up_gain + v_virt);
    r.v_jerk_down_start = std::max(r.v_jerk_up_end, TruncToI32(vn - up_gain));
    r.phase = PH_S_RAISE_JERK_UP;
    r.resume_time = a0 / j;
    r.resume_vbeg = TruncToI32(v_virt);
    return true;
  }
  if (!(vn > v) || back >= vn - v) return false;
  // Above the raise's peak, but short of the new velocity even so: at the
  // acceleration it has up to where the jerk-down reaches the velocity.
  r.s_accel = a0;
  r.v_jerk_up_end = TruncToI32(v);
  r.v_jerk_down_start = TruncToI32(vn - back);
  r.phase = PH_S_RAISE_ACC;
  return true;
}

// A raise to a velocity that the acceleration the axis has carries it past
// even as it comes down at the ramp's jerk: the lead-in takes the
// acceleration out, and a lowering brings the axis back to the velocity.
bool RaisePassedByAcceleration(const ProfileRecord& r) {
  const double a0 = r.acceleration;
  const double j = r.speed().acceleration;
  const std::int32_t vn = r.change.driving_velocity;
  // (A motion with a target has no room to spare for the detour.)
  if (!(a0 > 0.0) || !(j > 0.0) || !Accelerating(r.phase) || vn > r.speed().driving_velocity ||
      !RunsUntilStopped(r)) {
    return false;
  }
  return LeadInOf(r, CHG_LOWER).top > static_cast<double>(vn);
}

// A raise over a wider span than the one the move's acceleration jerk was
// planned for (a farther target taken low in the final deceleration) runs
// at that jerk lowered in proportion, so that it peaks at the move's rate;
// a change of velocity has lowered it so already.
void TakeRaiseJerkOverSpan(ProfileRecord& r) {
  SpeedBlock& sb = r.speed();
  if (sb.profile_type == 0 || r.rate_acc <= 0 || r.acc_span <= 0) return;
  sb.acceleration = std::min(sb.acceleration, std::max(1, AccRate(r, r.velocity, r.change.driving_velocity)));
}

}  // namespace

void FwPlanSCurveRaise(ProfileRecord& r) {
  const PlanValues pv = PlanValuesOf(r);
  SpeedBlock& sb = r.speed();
  const double v = r.velocity;
  const double vn = r.change.driving_velocity;
  const double vs = sb.start_velocity;
  if (RaisePassedByAcceleration(r) && StartLeadIn(r, CHG_LOWER)) return;
  TakeRaiseJerkOverSpan(r);
  if (RaiseFromAcceleration(r, pv)) {
    r.v_final_jerk_down = TruncToI32(pv.q * (vn - vs) * 0.5 + vs);
    r.v_decel_jerk_up_end = ClipI32(static_cast<std::int64_t>(sb.start_velocity) - r.v_final_jerk_down +
                                    r.change.driving_velocity);
    NewDrivingVelocity(r);
    r.vbeg = Trunc(r.velocity);
    return;
  }
  r.v_jerk_up_end = TruncToI32(pv.q * (vn - v) * 0.5 + v);
  r.v_jerk_down_start = ClipI32(static_cast<std::int64_t>(Trunc(r.velocity)) - r.v_jerk_up_end +
                                r.change.driving_velocity);
  r.v_final_jerk_down = TruncToI32(pv.q * (vn - vs) * 0.5 + vs);
  r.v_decel_jerk_up_end = ClipI32(static_cast<std::int64_t>(sb.start_velocity) - r.v_final_jerk_down +
                                  r.change.driving_velocity);
  NewDrivingVelocity(r);
  r.phase = PH_S_RAISE_JERK_UP;
  r.vbeg = Trunc(r.velocity);
}

void FwPlanSCurveLower(ProfileRecord& r) {
  const PlanValues pv = PlanValuesOf(r);
  SpeedBlock& sb = r.speed();
  const std::int32_t tv = Trunc(r.velocity);
  const std::int32_t vn = r.change.driving_velocity;
  const double vs = sb.start_velocity;
  // Acceleration marks of a later raise.
  r.v_jerk_up_end = TruncToI32(pv.q * (vn - vs) * 0.5 + vs);
  r.v_jerk_down_start = ClipI32(static_cast<std::int64_t>(vn) - r.v_jerk_up_end + sb.start_velocity);
  // The lowering runs at the deceleration jerk in force, in whole cycles.
  const double jerk = r.rate_dec > 0 ? DecRate(r, tv, vn) : sb.deceleration;
  const std::int64_t n = RampCycles(pv, static_cast<double>(tv) - vn, jerk);
  const std::int32_t d = TruncToI32((static_cast<double>(tv) + vn) * 0.5 * static_cast<double>(n) * 0.001);
  const std::int64_t total = DistanceToTarget(r);
  if (HasTarget(r) && d > 0 && static_cast<double>(d) + RampDistance(r, vn, vs, jerk) >= static_cast<double>(total)) {
    // No room for the lowering and the stop from the new velocity before
    // the target: decelerate onto it.
    DecelerateToTarget(r, true);
    return;
  }
  r.change.kept_aside = ClipI32(total - d);
  r.remaining = d;
  if (d == 0) {
    sb.driving_velocity = vn;
    EnterPhase(r, PH_S_CONST, vn);
    r.remaining = ClipI32(static_cast<std::int64_t>(r.remaining) + r.change.kept_aside);
    return;
  }
  if (jerk > 0) sb.deceleration = std::max(1, AbsTrunc(jerk));
  ShapeSDecel(r, vn, n, PH_S_LOWER_JERK_UP, PH_S_LOWER_DEC, 0.0, false);
  NewDrivingVelocity(r);
}

void FwApplyProfileChange(ProfileRecord& r, FollowPhases* follow) {
  const std::uint8_t code = r.change_request;
  bool applied = false;
  // (A change taken ends a planned one; a change of velocity may plan anew.)
  const std::uint16_t planned_change = r.change_plan_phase;
  r.change_plan_phase = PH_IDLE;
  if (code == CHG_ABORT) {
    AbortProfile(r);
    applied = true;
  } else {
    // A change taken ends a planned stop (unless it plans one again); one
    // the table ignores leaves it running.
    const std::uint16_t planned_stop = r.stop_plan_phase;
    const bool end_speeds_up = PlannedEndSpeedsUp(r);
    r.stop_plan_phase = PH_IDLE;
    if (follow != nullptr && FollowPhases::Owns(r.phase) ? follow->ApplyChange(r, code)
                                                         : ApplyChange(r, code, end_speeds_up)) {
      r.vbeg = Trunc(r.velocity);
      applied = true;
    } else {
      r.stop_plan_phase = planned_stop;
    }
  }
  r.change_request = CHG_NONE;
  r.change.from_state = false;
  if (!applied) r.change_plan_phase = planned_change;
  if (applied) RestartPhase(r);
  if (applied && r.resume_time > 0.0) {
    r.phase_time = r.resume_time;
    r.vbeg = r.resume_vbeg;
  }
  r.resume_time = 0.0;
}

void FwResetProfile(ProfileRecord& r) {
  r.motion_flags &= ~(AXF_IMPOSE | AXF_CORRECTION | AXF_CRUISE_PLANNED);
  r.carry = 0;
  r.phase_time = 0.0;
  r.phase_cycles = 0;
  r.finished_cycles = 0;
  r.change_request = CHG_NONE;
  r.total_cycles = 0;
  r.cycle_pulses = 0;
  r.impose_total = 0;
  r.acceleration = 0.0;
  r.after_lead_in = CHG_NONE;
  r.stop_plan_phase = PH_IDLE;
  r.change_plan_phase = PH_IDLE;
  ClearRamp(r);
}

void FwSetRemainingDistance(ProfileRecord& r, std::int32_t remaining) {
  switch (KindOf(r.phase)) {
    case DecelKind::kLower: {
      const std::int64_t aside = static_cast<std::int64_t>(remaining) - r.remaining;
      if (aside >= 0) {
        r.change.kept_aside = ClipI32(aside);
        return;
      }
      r.change.kept_aside = 0;
      break;
    }
    case DecelKind::kStop:
      // The stop's jerk-down is planned over this distance: a farther target
      // would stretch it into a crawl that never ends. A stop without a
      // target may already have run past the distance it planned; it has
      // none left, rather than a negative rest taken back as pulses.
      r.remaining = std::min(std::max(r.remaining, 0), remaining);
      return;
    case DecelKind::kEnd:
      break;
  }
  r.remaining = remaining;
}

std::uint16_t FwImposeStep(ProfileRecord& r) {
  CorrectionProfile& c = r.correction;
  bool finished = false;
  const std::int32_t pulses = FwCorrectionPulses(c, false, finished);
  const std::int32_t p = ClipI32(static_cast<std::int64_t>(DirSign(static_cast<std::uint8_t>(c.direction))) * pulses);
  r.cycle_pulses = ClipI32(static_cast<std::int64_t>(r.cycle_pulses) + p);
  r.impose_pulses = p;
  r.impose_total = ClipI32(static_cast<std::int64_t>(r.impose_total) + p);
  // Signed against the motion's own direction: the axis may turn while an
  // added move against it outlasts the motion's deceleration.
  const int motion_dir = DirSign(r);
  const double combined = static_cast<double>(DirSign(static_cast<std::uint8_t>(c.direction))) *
                              static_cast<double>(c.velocity) * motion_dir +
                          static_cast<double>(r.velocity);
  r.velocity = static_cast<float>(Abs32(TruncToI32(combined)));
  return finished ? 1 : 0;
}

std::uint16_t FwDwellStep(ProfileRecord& r) {
  Advance(r);
  r.velocity = 0.0f;
  r.cycle_pulses = 0;
  r.position = 0;
  r.remaining = 0;
  if (static_cast<std::uint32_t>(r.phase_cycles) >= r.dwell_cycles) {
    r.phase = PH_IDLE;
    return 1;
  }
  return 0;
}

std::uint16_t FwProfileStep(ProfileRecord& r, const AxisStatusBlock* master, FollowPhases* follow) {
  if (r.change_request != CHG_NONE) {
    // A change of the profile starts from the profile's own velocity, not
    // from the one a superimposed move adds to it.
    if (r.motion_flags & AXF_IMPOSE) r.velocity = r.prev_velocity;
    FwApplyProfileChange(r, follow);
  }

  bool ended = false;
  const std::uint16_t ran = r.phase;
  const PhaseKind& kind = FwPhaseKind(r.phase);
  const bool planned_stop = RunsPlannedStop(r);
  if (!planned_stop) r.stop_plan_phase = PH_IDLE;
  const bool planned_change = RunsPlannedChange(r);
  const bool planned = planned_stop || planned_change;
  if (r.phase == PH_IDLE) {
    r.change_request = CHG_NONE;
    r.cycle_pulses = 0;
    r.velocity = 0.0f;
    r.remaining = 0;
    if (r.end_delay == 0) r.vbeg = 0;
  } else if (kind.step == PhaseStep::kDwell) {
    r.motion_word = MW_DONE;
    ended = FwDwellStep(r) != 0;
  } else if (kind.step == PhaseStep::kFollow && follow != nullptr) {
    ended = follow->Step(r, master) != 0;
  } else if (kind.step == PhaseStep::kNone || kind.step == PhaseStep::kFollow) {
    // A phase outside the table stops the profile at once.
    r.change_request = CHG_NONE;
    r.vbeg = 0;
    r.velocity = 0.0f;
    r.cycle_pulses = 0;
    r.remaining = 0;
    r.phase = PH_IDLE;
    ended = true;
  } else {
    r.motion_word = kind.section == PhaseSection::kAccelerating ? MW_ACCEL
                    : kind.section == PhaseSection::kConstant   ? MW_CONST
                                                                : MW_DECEL;
    ended = planned_stop ? StepPlannedStop(r) : planned_change ? StepPlannedChange(r) : RunPhase(kind.step, r);
  }

  // A lowering runs on its own distance, with the rest of the move kept
  // aside. When its ramp uses that distance up before the new velocity is
  // reached (a jerk clipped at its bound cannot shape so short a ramp), the
  // move is not over: it goes on at the new velocity with the rest.
  if (HasTarget(r) && r.remaining < 0 && KindOf(r.phase) == DecelKind::kLower && r.change.kept_aside > 0) {
    r.remaining = ClipI32(static_cast<std::int64_t>(r.remaining) + r.change.kept_aside);
    r.change.kept_aside = 0;
    if (r.remaining >= 0) {
      EnterPhase(r, PH_S_CONST, r.speed().driving_velocity);
      ended = true;
    }
  }

  // A cycle that went past the target of a point-to-point motion is taken
  // back, so the move ends exactly on the target.
  const std::uint16_t st = r.state;
  if (HasTarget(r) && r.remaining < 0) {
    r.phase = PH_IDLE;
    r.vbeg = 0;
    const std::int64_t back = static_cast<std::int64_t>(DirSign(r)) * r.remaining;
    r.position = ClipI32(r.position + back);
    r.cycle_pulses = ClipI32(r.cycle_pulses + back);
    r.remaining = 0;
    ended = true;
  }

  if (ended) RestartPhase(r);
  r.total_cycles = r.finished_cycles + r.phase_cycles;

  if (st == AXS_FOLLOWING && r.velocity != 0.0f) {
    r.accel_seen = std::fabs(r.velocity - r.prev_velocity) * 1000.0f;
    if (follow != nullptr && (r.motion_flags & AXF_NO_FOLLOW_CHECK) == 0) follow->Supervise(r);
  }

  // (An S-curve's accelerating phases give theirs from their formulas.)
  if (!(SetsOwnAcceleration(ran) || planned) || r.phase == PH_IDLE) {
    r.acceleration = (static_cast<double>(r.velocity) - r.prev_velocity) * 1000.0;
  }
  r.prev_position = r.position;
  r.prev_velocity = r.velocity;
  r.prev_phase = r.phase;

  // A superimposed move that outlasts the motion under it runs on alone to
  // its own end: the axis is not done until it is.
  if (r.motion_flags & AXF_IMPOSE) {
    if (FwImposeStep(r)) r.motion_flags &= ~AXF_IMPOSE;
    r.position = ClipI32(static_cast<std::int64_t>(r.position) + r.impose_pulses);
    r.prev_position = r.position;
    r.exact_position += r.impose_pulses;
    if (r.motion_flags & AXF_IMPOSE) return 0;
  }

  if (r.phase != PH_IDLE) return 0;
  if (r.end_delay != 0) {
    --r.end_delay;
    return 0;
  }
  const bool wait_inp = r.params && r.params->Enabled(axenable::kInPosition) && r.status &&
                        !(r.status->motion_io & kMotionIoInPosition);
  r.motion_word = wait_inp ? MW_WAIT_INP : MW_DONE;
  return 1;
}

}  // namespace simcard::fw
