#pragma once
// The velocity profile generator: one step per 1 ms cycle of every moving
// axis and of every group path channel. A step advances the current phase of
// a trapezoidal (T-curve) or S-curve profile by one millisecond: the new
// velocity (f32, pulses per second), the signed pulses of the cycle, the
// position, and whether the phase and then the profile ended.
//
// Commands start a profile by filling the speed block of the command image
// and the fields below and setting a start phase; they change a running
// profile only through the one-byte change request, which the next step
// applies before it advances the phase.
//
// Arithmetic: velocity f32, phase time f64 (+0.001 per cycle), positions an
// f64 accumulator with an i32 integer part, conversions truncate toward zero
// (saturating), x >> 1 is an arithmetic shift. No step divides by zero or
// converts NaN to an integer.
#include <cstdint>

#include "simcard/firmware/axis_params.h"
#include "simcard/firmware/phase_kinds.h"
#include "simcard/firmware/shared_block.h"
#include "simcard/motion_plan/motion_plan.h"

namespace simcard::fw {

// Phase codes (PH_*). The low byte tells the kind of section: 0x01
// accelerating, 0x02 constant velocity, 0x04 decelerating.
inline constexpr std::uint16_t PH_IDLE = 0;
inline constexpr std::uint16_t PH_T_ACC = 0x0101;
inline constexpr std::uint16_t PH_T_RAISE = 0x1301;
inline constexpr std::uint16_t PH_T_CONST = 0x0202;
inline constexpr std::uint16_t PH_T_DEC = 0x0304;
inline constexpr std::uint16_t PH_T_LOWER = 0x1104;
inline constexpr std::uint16_t PH_T_STOP = 0x1204;
inline constexpr std::uint16_t PH_S_JERK_UP = 0x2101;
inline constexpr std::uint16_t PH_S_ACC = 0x2601;
inline constexpr std::uint16_t PH_S_JERK_DOWN = 0x2201;
inline constexpr std::uint16_t PH_S_CONST = 0x2302;
inline constexpr std::uint16_t PH_S_DEC_JERK_UP = 0x2404;
inline constexpr std::uint16_t PH_S_DEC = 0x2704;
inline constexpr std::uint16_t PH_S_DEC_JERK_DOWN = 0x2504;
inline constexpr std::uint16_t PH_S_RAISE_JERK_UP = 0x3101;
inline constexpr std::uint16_t PH_S_RAISE_ACC = 0x3701;
inline constexpr std::uint16_t PH_S_RAISE_JERK_DOWN = 0x3201;
inline constexpr std::uint16_t PH_S_LOWER_JERK_UP = 0x3304;
inline constexpr std::uint16_t PH_S_LOWER_DEC = 0x3804;
inline constexpr std::uint16_t PH_S_LOWER_JERK_DOWN = 0x3404;
inline constexpr std::uint16_t PH_S_STOP_JERK_UP = 0x3504;
inline constexpr std::uint16_t PH_S_STOP_DEC = 0x3904;
inline constexpr std::uint16_t PH_S_STOP_JERK_DOWN = 0x3604;
inline constexpr std::uint16_t PH_DWELL = 0x6000;
// Following phases (gear, cam, tangent, gantry).
inline constexpr std::uint16_t PH_GEAR_ACC = 0x4101;
inline constexpr std::uint16_t PH_GEAR_DEC = 0x4204;
inline constexpr std::uint16_t PH_GEAR_SYNC = 0x4300;
inline constexpr std::uint16_t PH_GEAR_OUT = 0x4504;
inline constexpr std::uint16_t PH_GEAR_CORRECT = 0x4600;
inline constexpr std::uint16_t PH_CAM_ENGAGE = 0x5000;
inline constexpr std::uint16_t PH_CAM_CATCH_UP = 0x5101;
inline constexpr std::uint16_t PH_CAM_CORRECT = 0x5200;
inline constexpr std::uint16_t PH_CAM_SYNC = 0x5400;
inline constexpr std::uint16_t PH_CAM_OUT = 0x5604;
inline constexpr std::uint16_t PH_TANGENT = 0x6100;
inline constexpr std::uint16_t PH_GANTRY = 0x6200;

inline constexpr std::uint16_t kPhaseAccelerating = 0x01;
inline constexpr std::uint16_t kPhaseConstant = 0x02;
inline constexpr std::uint16_t kPhaseDecelerating = 0x04;

// Change requests (CHG_*), the first byte of the record.
inline constexpr std::uint8_t CHG_NONE = 0;
inline constexpr std::uint8_t CHG_STOP = 1;        // decelerating stop
inline constexpr std::uint8_t CHG_RAISE = 2;       // higher driving velocity
inline constexpr std::uint8_t CHG_LOWER = 3;       // lower driving velocity
inline constexpr std::uint8_t CHG_RATIO_UP = 4;    // gear
inline constexpr std::uint8_t CHG_RATIO_DOWN = 5;  // gear
inline constexpr std::uint8_t CHG_ABORT = 6;       // end at once
inline constexpr std::uint8_t CHG_PHASE = 7;       // gear or cam position correction
inline constexpr std::uint8_t CHG_STOP_DEC = 9;    // decelerating stop with a new deceleration
inline constexpr std::uint8_t CHG_NEW_ACC = 10;    // new acceleration while accelerating
// The firmware's own: decelerate now, from the velocity the axis has, so as
// to end exactly on the target in force (a nearer target, a stop that would
// otherwise run past it).
inline constexpr std::uint8_t CHG_TO_TARGET = 11;

// Motion words (MW_*), copied into the status block each cycle.
inline constexpr std::uint16_t MW_DONE = 0x0001;
inline constexpr std::uint16_t MW_ACCEL = 0x0100;
inline constexpr std::uint16_t MW_CONST = 0x0200;
inline constexpr std::uint16_t MW_DECEL = 0x0400;
inline constexpr std::uint16_t MW_WAIT_INP = 0x8000;

// Motion flags (AXF_*) that the generator uses; the axis record names the
// others.
inline constexpr std::uint32_t AXF_DECEL_POINT = 0x0080;
inline constexpr std::uint32_t AXF_DECEL_POINT_SET = 0x0100;
inline constexpr std::uint32_t AXF_IMPOSE = 0x2000;
inline constexpr std::uint32_t AXF_CORRECTION = 0x4000;
inline constexpr std::uint32_t AXF_CRUISE_PLANNED = 0x8000;
inline constexpr std::uint32_t AXF_NEW_DEC_PENDING = 0x100000;

// In-position bit of the status block's motion I/O bits.
inline constexpr std::uint32_t kMotionIoInPosition = 0x2000;

// Parameters of a running motion's change request.
struct ChangeParams {
  std::int32_t ratio_bits = 0;        // new gear ratio, the bits of an f32
  std::int32_t driving_velocity = 0;
  std::int32_t decel_distance = 0;
  std::int32_t deceleration = 0;
  std::int32_t acceleration = 0;
  std::int32_t kept_aside = 0;        // distance kept aside while an S-curve slows down
  // An axis's change of velocity: its raise or lowering is planned from the
  // state the axis is in (set by the command, taken by the change).
  bool from_state = false;
};

// The sub-profile of a superimposed move or a phase shift.
struct CorrectionProfile {
  std::int32_t distance = 0;          // remaining distance
  std::int32_t decel_distance = 0;    // switch distance to the deceleration
  std::int8_t direction = 0;          // 1 or -1
  std::uint8_t phase = 0;             // 0 accelerating, 1 constant, 2 decelerating
  std::uint16_t carry = 0;            // own per-mille carry
  float velocity = 0.0f;
  std::int32_t driving_velocity = 0;
  std::int32_t acceleration = 0;
  std::int32_t deceleration = 0;
};
static_assert(sizeof(CorrectionProfile) == 28);

// The fields of a record that the generator runs: an axis record or a group
// path channel.
struct ProfileRecord {
  std::uint8_t change_request = CHG_NONE;
  ChangeParams change;
  // Copy of the command that started or armed the motion; its speed block
  // (bytes 8 to 31) is what the generator runs with and rewrites.
  AxisCommandRecord image{};
  std::int32_t target_distance = 0;   // 0 for a continuous motion

  // S-curve values.
  double s_accel = 0.0;               // acceleration at the end of the jerk-up; slope of the constant acceleration
  double s_decel_slope = 0.0;         // slope of the deceleration phases
  std::int32_t v_jerk_up_end = 0;
  std::int32_t v_jerk_down_start = 0;
  std::int32_t v_final_jerk_down = 0;  // vA: the final jerk-down deceleration starts here
  std::int32_t v_decel_jerk_up_end = 0;  // vB: the jerk-up deceleration ends here
  // A deceleration the firmware shaped in whole cycles (a stop, a lowering,
  // the end of a move): its jerk phases last ramp_jerk_cycles each (-1: a
  // ramp marked by its velocities only), its constant deceleration
  // ramp_const_cycles. The end of a move whose whole cycles leave part of a
  // cycle's travel runs its ramp ramp_delay seconds (less than a cycle)
  // behind the cycles, and one cycle more (ramp_tail) at its end velocity.
  std::int32_t ramp_jerk_cycles = -1;
  std::int32_t ramp_const_cycles = 0;
  double ramp_jerk = 0.0;             // its jerk (pulses/s^3)
  double ramp_delay = 0.0;
  bool ramp_tail = false;

  std::int32_t vbeg = 0;              // velocity the current phase's formula starts from
  std::int32_t decel_distance = 0;    // remaining distance at which the deceleration starts
  std::uint32_t dwell_cycles = 0;     // length of PH_DWELL
  std::int32_t decel_point_threshold = 0;  // 0 = none

  // Driving velocity and deceleration distance of the command that started
  // the motion (velocity changes by rate).
  std::int32_t commanded_velocity = 0;
  std::int32_t commanded_decel_distance = 0;

  // Timing.
  std::int32_t total_cycles = 0;      // finished-phase cycles + phase cycles
  std::int32_t cycle_pulses = 0;      // signed pulses of this cycle
  double phase_time = 0.0;            // seconds
  std::int32_t phase_cycles = 0;
  std::int32_t finished_cycles = 0;

  std::uint16_t phase = PH_IDLE;
  std::uint16_t prev_phase = PH_IDLE;

  // Positions, relative to position_base (the command position at start).
  std::int32_t prev_position = 0;
  std::int32_t position_base = 0;
  std::int32_t position = 0;
  double exact_position = 0.0;

  float velocity = 0.0f;
  // The acceleration the axis has at the end of the last cycle (pulses/s^2,
  // negative while it slows down): an S-curve's from its phase's formula,
  // otherwise the velocity change of the cycle. A change plans from it.
  double acceleration = 0.0;
  // The change that follows a braking lead-in (an S-curve stop posted while
  // it accelerates first takes its acceleration down at its jerk).
  std::uint8_t after_lead_in = CHG_NONE;
  // A change that continues a ramp already under way (a raise while the
  // axis accelerates) starts its phase this far into its formula, from
  // resume_vbeg, rather than at its start (0: at its start).
  double resume_time = 0.0;
  std::int32_t resume_vbeg = 0;
  // A stop planned from the state the motion was in (velocity and
  // acceleration) into whole-cycle segments that its cycles sample: the
  // plan, the cycles of it run and the cycle it ends with, the phase code
  // it last published (PH_IDLE: none; any other code set since ends it),
  // and whether it lands on the target (a stop that its rate would carry
  // past it) `stop_plan_room` exact pulses ahead. Its cycles that still
  // speed up (taking out the acceleration the stop came in) publish
  // stop_plan_lead_in, the accelerating jerk-down of the ramp it came from
  // (PH_IDLE: a trapezoid's stop). Whether stops are planned so; a path
  // channel's stop runs on through the segments its queue still holds, by
  // its phases.
  bool plans_stops = true;
  plan::MotionPlan stop_plan;
  std::int32_t stop_plan_cycle = 0;
  std::int32_t stop_plan_end = 0;
  std::uint16_t stop_plan_phase = PH_IDLE;
  std::uint16_t stop_plan_lead_in = PH_IDLE;
  bool stop_plan_lands = false;
  // Whether the plan is the end of a move rather than a stop: an S-curve
  // move whose phases would leave its final deceleration fewer cycles than
  // its jerk needs lands on its target by a plan from the state it is in,
  // publishing the move's own phase codes.
  bool stop_plan_ends_move = false;
  double stop_plan_room = 0.0;
  // An S-curve change of an axis's velocity planned from its velocity and
  // acceleration into whole-cycle segments that its cycles sample: the
  // plan, the cycles of it run and the phase code it last published
  // (PH_IDLE: none; any other phase, or any change taken since, ends it).
  plan::MotionPlan change_plan;
  std::int32_t change_plan_cycle = 0;
  std::uint16_t change_plan_phase = PH_IDLE;
  float cruise_velocity = 0.0f;
  float prev_velocity = 0.0f;
  float accel_seen = 0.0f;            // |velocity change| x 1000 of the cycle

  std::uint16_t state = 0;            // AXS_* of an axis, or a channel's state
  std::uint16_t carry = 0;            // per-mille carry
  std::int32_t remaining = 0;         // pulses still to go

  std::uint8_t ext_drive_kind = 0;
  std::uint8_t follow_mode = 0;       // the axis mode
  std::uint8_t end_delay = 0;         // cycles the end of a profile is held back
  std::uint16_t motion_word = 0;
  std::uint16_t prev_motion_word = 0;
  std::uint8_t step_result = 0;       // 1 when the last step ended the profile
  std::uint8_t prev_step_result = 0;

  CorrectionProfile correction;
  std::int32_t impose_total = 0;
  std::int32_t impose_pulses = 0;     // superimposed pulses of this cycle

  std::uint32_t motion_flags = 0;

  // The S-curve percentage this motion is shaped with (0: the parameter
  // block's move percentage), and the acceleration and deceleration words
  // the motion runs with as its commands gave them (a trapezoid's rates, an
  // S-curve's jerks): the rates in force, which the deceleration planning
  // rewrites in the speed block but a stop or a change of target keeps to.
  float jerk_percent = 0.0f;
  std::int32_t rate_acc = 0;
  std::int32_t rate_dec = 0;
  // The velocity spans an S-curve's jerk words were planned over: a ramp
  // over a wider span (after a raise above them) runs at a jerk lowered in
  // proportion, so that it peaks at the same rate (FwJerkOverSpan); a stop
  // over any span runs at that rate (FwStopJerk). A stop's rate whose jerk
  // does not fit the word keeps the largest word over a wider span.
  std::int32_t acc_span = 0;
  std::int32_t dec_span = 0;

  // The status block the record publishes into (in-position input, the
  // direction of motion) and the parameter block it reads (jerk percent,
  // in-position enable); either may be null for a record not bound yet.
  AxisStatusBlock* status = nullptr;
  const AxisParamBlock* params = nullptr;

  SpeedBlock& speed() { return image.speed; }
  const SpeedBlock& speed() const { return image.speed; }
};

// Pulses of one millisecond at velocity v through the per-mille carry: on
// average exactly v / 1000 per cycle (1,500 gives 1, 2, 1, 2, ...). v <= 0
// gives 0 and leaves the carry alone.
std::int32_t FwPulsesFromVelocity(std::uint16_t& carry, std::int32_t v);

// Advances the exact and integer position by one cycle of the current
// velocity; returns the magnitude of the pulses of the cycle.
std::int32_t FwIntegrateCycle(ProfileRecord& r, std::uint8_t direction);

// The phases of a following axis (gear, cam, tangent, gantry) belong to the
// following kernel: the profile step hands it those phases, their change
// requests and the following supervision of the record.
class FollowPhases {
 public:
  // Whether the phase code is one of the following phases.
  static bool Owns(std::uint16_t phase) { return FwPhaseKind(phase).role == PhaseRole::kFollow; }
  // Applies a change request other than CHG_ABORT in a following phase;
  // false when the phase ignores it.
  virtual bool ApplyChange(ProfileRecord& r, std::uint8_t code) = 0;
  // Writes the phase's motion word and runs its handler; 1 when the phase
  // ended.
  virtual std::uint16_t Step(ProfileRecord& r, const AxisStatusBlock* master) = 0;
  // The following supervision of a record in the following state whose
  // velocity is not 0.
  virtual void Supervise(ProfileRecord& r) = 0;

 protected:
  ~FollowPhases() = default;
};

// One cycle of the profile; 1 in the cycle in which the profile ends, else
// 0. master is the status block a following phase follows (or null); follow
// runs the following phases (without it they end the profile at once).
std::uint16_t FwProfileStep(ProfileRecord& r, const AxisStatusBlock* master, FollowPhases* follow = nullptr);

// Applies the change request; run by FwProfileStep when it is not 0.
void FwApplyProfileChange(ProfileRecord& r, FollowPhases* follow = nullptr);

// Helpers of the step.
void FwPlanCruise(ProfileRecord& r);
void FwMarkDecelPoint(ProfileRecord& r);
void FwPlanSCurveStop(ProfileRecord& r);
void FwPlanSCurveRaise(ProfileRecord& r);
void FwPlanSCurveLower(ProfileRecord& r);

// Clears the generator's working state before a command sets a start phase.
void FwResetProfile(ProfileRecord& r);

// Gives a running motion a new distance still to go (a new target). While an
// S-curve lowering runs on a distance of its own, the rest of the move waits
// aside and is what changes; a new distance shorter than the lowering's own
// cuts the lowering there. An S-curve stop likewise keeps the distance it
// stops in (none, once a motion without a target has run past it); only a
// new distance shorter than that cuts it.
void FwSetRemainingDistance(ProfileRecord& r, std::int32_t remaining);

// The distance still to go to the target in force, in pulses (an S-curve
// lowering runs on a distance of its own and keeps the rest aside).
std::int64_t FwDistanceToTarget(const ProfileRecord& r);

// The distance a stop from velocity v at the deceleration in force needs
// (an S-curve's at the jerk FwStopJerk gives it), in pulses.
double FwStopDistance(const ProfileRecord& r, double v);
// The jerk of an S-curve stop over dv pulses/s: the deceleration word
// re-derived from the span it was planned for to the stop's own (word x
// span / dv), so that a stop from any velocity, in any phase, runs at the
// deceleration the word stands for and takes the time that rate does.
double FwStopJerk(const ProfileRecord& r, double dv);
// Makes `rate` (pulses/s^2) the deceleration in force for a stop from the
// velocity the axis has: a trapezoid's rate word, or an S-curve's jerk over
// the span down to the start velocity. A jerk beyond the 32-bit word is
// kept as the largest word over a span widened in proportion (the same
// rate for FwStopJerk).
void FwTakeStopRate(ProfileRecord& r, std::int32_t rate);

// A new total distance for a running point-to-point motion that has
// travelled `travelled` pulses. A target the axis can reach at the rates in
// force is taken (a farther one runs on or accelerates again, a nearer one
// decelerates to it); one it can no longer reach without passing it is
// refused (false) and the motion goes on unchanged.
bool FwChangeTarget(ProfileRecord& r, std::int32_t travelled, std::int32_t total);

// Runs an S-curve move just armed at its start velocity onto its target as
// one plan from that state (the end of a move planned from the state the
// axis is in, from its first cycle): up to the highest velocity the
// distance allows, at most the driving velocity, and down onto the target
// at the rates in force, its cycles publishing the move's own phases. For a
// move whose speed block was not fitted to its distance (a homing
// section's). False, with the record as armed, where no plan fits (or for a
// trapezoid, whose phases brake onto the target in time).
bool FwPlanMoveFromRest(ProfileRecord& r);

// One cycle of the superimposed move; 1 when it has finished.
std::uint16_t FwImposeStep(ProfileRecord& r);
// The PH_DWELL handler; 1 when the dwell has ended.
std::uint16_t FwDwellStep(ProfileRecord& r);

// The jerk percentage the record's S-curve runs with (50 when unbound).
float FwJerkPercent(const ProfileRecord& r);
// The jerk word of an S-curve ramp over dv pulses/s from a word planned
// for a ramp over `span`: the word itself up to that span; beyond it, the
// word times span / dv (the same peak acceleration, a longer ramp). The
// peak of a ramp grows with the square root of its span at one jerk.
std::int32_t FwJerkOverSpan(std::int32_t jerk, std::int32_t span, double dv);
// The width of a ramp between velocities a and b, in pulses/s (at most the
// largest 32-bit word).
std::int32_t FwSpan(std::int64_t a, std::int64_t b);
// Sets both spans of a record's jerk words to the span of its motion, from
// the start velocity to the driving velocity.
void FwTakeJerkSpans(ProfileRecord& r);
// Takes the speed block's acceleration and deceleration words as the rates
// in force of a motion being armed, with their spans. A block posted with
// its rates (kProfileSCurveRates) becomes an S-curve with the jerk words of
// the motion's acceleration and deceleration ramps, derived at the record's
// percentage (each clipped to the 32-bit word), while the deceleration in
// force keeps the rate itself: a jerk beyond the word is kept over a span
// widened in proportion.
void FwTakeMotionRates(ProfileRecord& r);

}  // namespace simcard::fw
