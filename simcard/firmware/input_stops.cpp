// Inputs that stop a moving axis: the reaction to the simulated limit,
// home, index, alarm and emergency inputs when one becomes active (run by
// the parameter tables right after the input was set, in the caller's
// thread under the firmware lock), and the four stop inputs of the axis's
// input bits, checked in every cycle's per-axis step.
#include <cstdint>

#include "mvx/error_codes.h"
#include "simcard/firmware/axis_kernel.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/homing.h"
#include "simcard/firmware/phase_kinds.h"
#include "simcard/firmware/profile_math.h"
#include "simcard/firmware/register_model.h"

namespace simcard::fw {
namespace {

bool FollowingMode(std::uint8_t mode) {
  return mode == kAxisModeGear || mode == kAxisModeGantry || mode == kAxisModeCam;
}

// The four stop inputs IN1, IN2, IN4 and IN5 (input bits 0 to 3): their
// bits in the logic, enable and reaction words.
struct StopInputBits {
  std::uint32_t logic, enable, reaction;
};
constexpr StopInputBits kStopInputs[4] = {
    {axlogic::kLatchIn1Stop, axenable::kIn1Stop, axreact::kIn1Stop},
    {axlogic::kIn2Stop, axenable::kIn2Stop, axreact::kIn2Stop},
    {axlogic::kIn4Stop, axenable::kIn4Stop, axreact::kIn4Stop},
    {axlogic::kIn5Stop, axenable::kIn5Stop, axreact::kIn5Stop},
};

std::uint32_t Mask(std::uint32_t word, std::uint32_t StopInputBits::*field) {
  std::uint32_t m = 0;
  for (int j = 0; j < 4; ++j) {
    if (word & kStopInputs[j].*field) m |= 1u << j;
  }
  return m;
}

std::int32_t Magnitude(std::int32_t v) { return v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v); }

}  // namespace

// ---- Reaction to the simulated inputs ----

// Limits stop an axis moving toward them when their stop bit is set (the
// limit enable, or a homing search that uses the limit), with the limit
// reaction; the limit is an error unless homing uses it as its reference.
// The home and index inputs stop a homing section whose stop bit is set,
// with the home reaction. An enabled alarm and the emergency input stop the
// axis in error. The stop causes are what homing reads afterwards. The
// stops are the generator's own (the stop command would end a homing run).
void Firmware::CheckAxisInputs(int a) {
  if (a < 0 || a >= AxisCount()) return;
  AxisRecord& ax = axes_[a];
  const std::uint16_t st = regs_.AxisStatus(a);
  const auto rose = static_cast<std::uint16_t>(st & ~ax.reacted_inputs);
  ax.reacted_inputs = st;
  if ((ax.state & kAxisSteppedStates) == 0 || rose == 0) return;

  const AxisParamBlock& p = params_.axis[a];
  const std::uint16_t stop_bits = regs_.ReadAxis(a, reg::kEnableA);
  const bool positive = ax.speed().direction == 1;
  bool stop = false;
  bool immediate = false;
  FwResult error = MVX_SUCCESS;
  const auto stop_by = [&](std::uint32_t reaction_bit) {
    stop = true;
    if ((p.reaction & reaction_bit) == 0) immediate = true;
  };

  if ((rose & axst::kPosLimit) && (stop_bits & kStopBitPosLimit) && positive) {
    ax.home_stop_cause |= kHomeCausePosLimit;
    stop_by(axreact::kLimits);
    if (ax.mode_flags & kModePelIsError) error = MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED;
  }
  if ((rose & axst::kNegLimit) && (stop_bits & kStopBitNegLimit) && !positive) {
    ax.home_stop_cause |= kHomeCauseNegLimit;
    stop_by(axreact::kLimits);
    if (ax.mode_flags & kModeMelIsError) error = MVX_ERR_AX_NEGATIVE_HARD_LIMIT_EXCEEDED;
  }
  if (((rose & axst::kHome) && (stop_bits & kStopBitHome)) || ((rose & axst::kIndex) && (stop_bits & kStopBitIndex))) {
    ax.home_stop_cause |= kHomeCauseHome;
    stop_by(axreact::kHome);
  }
  if ((rose & axst::kAlarm) && p.Enabled(axenable::kAlarm)) {
    stop_by(axreact::kAlarm);
    error = MVX_ERR_AX_ALARM_HAPPENED;
  }
  if (rose & axst::kEmergency) {
    stop = true;
    immediate = true;
    error = MVX_ERR_AX_EMERGENCY_HAPPENED;
  }
  if (!stop) return;
  if (error != MVX_SUCCESS) {
    ax.motion_flags |= AXF_ERROR_STOP;
    shadow_.last_error.axis[a] = error;
  }
  if (immediate) {
    FwStopImmediate(ax);
  } else {
    FwStopDec(ax);
  }
}

// ---- Stop inputs ----

int AxisKernel::FwResolveStopTarget(int a, bool& is_group) {
  is_group = false;
  int candidate = a;
  const AxisRecord& ax = Axis(a);
  if (FollowingMode(ax.follow_mode)) {
    // A slave stops its master; a master index that names no axis of this
    // card (the external input) gives no target.
    const std::uint8_t master = ax.image.follow.master;
    if (master >= Count()) return -1;
    candidate = master;
  }
  const int g = fw_.MovingGroupOf(candidate);
  if (g >= 0) {
    is_group = true;
    return g;
  }
  return candidate;
}

void AxisKernel::FwInputStopCheck(int a) {
  AxisRecord& ax = Axis(a);
  const AxisStatusBlock& s = Status(a);
  const AxisParamBlock& p = Params(a);
  const std::uint32_t in = s.input_bits & 0xFu;
  const std::uint32_t changed = (in ^ ax.prev_input_bits) & 0xFu;
  if (changed == 0) return;
  const std::uint32_t active =
      (Mask(p.logic, &StopInputBits::logic) ^ in) & Mask(p.enable, &StopInputBits::enable) & changed;
  if (active == 0) return;
  std::uint32_t with_offset = 0;
  for (int j = 0; j < 4; ++j) {
    if (p.in_offset[j] != 0) with_offset |= 1u << j;
  }
  const std::uint32_t plain = active & ~with_offset;
  const std::uint32_t offset = active & with_offset;

  if (plain != 0 && ax.input_stop_armed) {
    ax.input_stop_armed = 0;
    const bool decelerate = (plain & Mask(p.reaction, &StopInputBits::reaction)) == plain;
    bool is_group = false;
    const int t = FwResolveStopTarget(a, is_group);
    if (t >= 0 && is_group) {
      fw_.InputStopGroup(t, decelerate, p.kill_dec);
    } else if (t >= 0) {
      AxisRecord& target = Axis(t);
      Params(t).reset_value = 1.0f;  // the input-stop-happened word
      if (decelerate) {
        target.image.speed.profile_type = 0;
        target.image.speed.deceleration = p.kill_dec;
        StopDec(t);
      } else {
        FwStopImmediateFollow(target, Set());
      }
      if (target.mode_flags & kModeHoming) target.motion_flags |= AXF_HOME_ABORT;
    }
  }

  if (offset != 0 && ax.input_stop_armed && (ax.state == AXS_PTP || ax.state == AXS_VELOCITY)) {
    int first = -1;
    for (int j = 0; j < 4; ++j) {
      if ((offset & (1u << j)) == 0) continue;
      ax.input_stop_position[j] = s.command_position;
      if (first < 0) first = j;
    }
    // The motion ends this far past the edge; a negative offset counts as
    // its length, since a motion cannot end behind where it already is.
    const std::int32_t o = Magnitude(p.in_offset[first]);
    SpeedBlock& sb = ax.image.speed;
    if (ax.state == AXS_VELOCITY) {
      ax.target_distance = o;
      // A stop or a lowering of the velocity already under way keeps the
      // distance its ramp is planned over, as in a point-to-point motion.
      FwSetRemainingDistance(ax, o);
      ax.decel_distance = FwRampDistance(sb.driving_velocity, sb.start_velocity, sb.deceleration);
      ax.state = AXS_PTP;
    } else {
      ax.target_distance = o;
      FwSetRemainingDistance(ax, o);
      if (FwIsMoveEnd(ax.phase)) {
        // Already in the final deceleration (its constant part too):
        // accelerate again to cover o.
        ax.change_request = CHG_RAISE;
        ax.change.driving_velocity = sb.driving_velocity;
        ax.change.deceleration = sb.deceleration;
        ax.change.decel_distance = sb.decel_distance;
      }
    }
    ax.input_stop_armed = 0;
  }
}

}  // namespace simcard::fw
