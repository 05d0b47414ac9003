// What keeps an axis safe and its status true: the checks before a motion
// starts, the per-cycle software-limit check, the rule at the end of every
// motion, the error reset, and the position update with backlash
// compensation after each cycle's pulses.
#include "mvx/error_codes.h"
#include "platform/core/numeric.h"
#include "simcard/firmware/axis_kernel.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/group_kernel.h"
#include "simcard/firmware/register_model.h"

namespace simcard::fw {
namespace {

using platform::TruncToI32;

bool FollowingMode(std::uint8_t mode) {
  return mode == kAxisModeGear || mode == kAxisModeGantry || mode == kAxisModeCam;
}

void EnterErrorStop(AxisRecord& a) {
  a.motion_flags |= AXF_ERROR_STOP;
  a.state = AXS_ERROR_STOP;
}

std::int32_t ClipI32(std::int64_t v) {
  return static_cast<std::int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

// Register bits the error reset sets.
constexpr std::uint16_t kResetChipBit = 0x800;
constexpr std::uint16_t kRegAlarm = 0x4;
constexpr std::uint16_t kRegLimits = 0x18;
constexpr std::uint16_t kRegSwPel = 0x20;
constexpr std::uint16_t kRegSwMel = 0x40;
// Bits of the status register written back by the software-limit check.
constexpr std::uint16_t kStatusKeptBits = 0x0FFF;

}  // namespace

bool AxisKernel::FwCheckAlarmEmg(int a, FwResult& code) {
  const std::uint16_t st = Regs().AxisStatus(a);
  code = MVX_SUCCESS;
  if (st & axst::kEmergency) {
    code = MVX_ERR_AX_EMERGENCY_HAPPENED;
  } else if ((st & axst::kAlarm) && Params(a).Enabled(axenable::kAlarm)) {
    code = MVX_ERR_AX_ALARM_HAPPENED;
  }
  if (code == MVX_SUCCESS) return false;
  EnterErrorStop(Axis(a));
  return true;
}

bool AxisKernel::FwCheckMotionStart(int a, std::uint8_t direction, FwResult& code) {
  if (FwCheckAlarmEmg(a, code)) return true;
  AxisRecord& ax = Axis(a);
  // A master whose slave is in error does not start; the slave's code says
  // why, and the master stays as it is.
  const AxisRecord* f = ax.follower;
  if (f != nullptr && FollowingMode(f->follow_mode) && f->state == AXS_ERROR_STOP && f->index < Count()) {
    code = ResultWord(f->index);
    // The slave's word may have been overwritten by a later command; a
    // refusal never reads as success.
    if (code == MVX_SUCCESS) code = MVX_ERR_AX_INVALID_STATE;
    return true;
  }
  const AxisParamBlock& p = Params(a);
  const std::uint16_t st = Regs().AxisStatus(a);
  const std::int32_t pos = Status(a).command_position;
  const bool limits = p.Enabled(axenable::kLimits);
  if (direction == 1) {
    if ((st & axst::kPosLimit) && limits) code = MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED;
    if (pos >= p.sw_pel_value && p.Enabled(axenable::kSwPosLimit) && (st & axst::kBit5)) {
      code = MVX_ERR_AX_POSITIVE_SOFT_LIMIT_EXCEEDED;
    }
  } else {
    if ((st & axst::kNegLimit) && limits) code = MVX_ERR_AX_NEGATIVE_HARD_LIMIT_EXCEEDED;
    if (pos <= p.sw_mel_value && p.Enabled(axenable::kSwNegLimit) && (st & axst::kBit6)) {
      code = MVX_ERR_AX_NEGATIVE_SOFT_LIMIT_EXCEEDED;
    }
  }
  if (code == MVX_SUCCESS) return false;
  EnterErrorStop(ax);
  return true;
}

std::uint16_t AxisKernel::FwAxisMotionEnd(int a) {
  AxisRecord& ax = Axis(a);
  if (ax.motion_flags & AXF_ERROR_STOP) {
    ax.state = AXS_ERROR_STOP;
    // An error of a master stops its gear, gantry or CAM slave, where it
    // stands: the pulses of its last step do not go out again.
    AxisRecord* f = ax.follower;
    if (f != nullptr && FollowingMode(f->follow_mode)) {
      EnterErrorStop(*f);
      f->cycle_pulses = 0;
      f->velocity = 0.0f;
      if (f->status != nullptr) {
        f->status->cycle_pulses = 0;
        f->status->command_velocity = 0;
      }
    }
  } else if (!Params(a).Enabled(axenable::kInPosition) || (Status(a).motion_io & kMotionIoInPosition)) {
    ax.state = AXS_READY;
  }
  if (ax.state == AXS_READY || ax.state == AXS_ERROR_STOP) {
    if ((ax.mode_flags & kModeHoming) == 0) Raise(a, kAxisEventMotionDone);
    if (ax.state == AXS_ERROR_STOP) Raise(a, kAxisEventErrorStop);
    // Starts that wait for this axis's motion end.
    FwFireSimStart(a, kSimStartOnMotionEnd);
    Regs().MarkAxisStopped(a);
  }
  return ax.state;
}

void AxisKernel::FwCheckSoftLimits(int a) {
  AxisRecord& ax = Axis(a);
  const AxisParamBlock& p = Params(a);
  AsicRegisterMap& r = Regs();
  const std::int32_t pos = Status(a).command_position;
  const auto dir = static_cast<std::int8_t>(ax.speed().direction);
  FwResult code = MVX_SUCCESS;
  bool decelerate = false;
  auto write_status = [&](std::uint16_t bit, bool on) {
    std::uint16_t st = r.AxisStatus(a);
    st = on ? static_cast<std::uint16_t>(st | bit) : static_cast<std::uint16_t>(st & ~bit);
    r.WriteAxis(a, reg::kAxisStatus, static_cast<std::uint16_t>(st & kStatusKeptBits));
  };
  if (p.Enabled(axenable::kSwNegLimit)) {
    const bool over = pos <= p.sw_mel_value && dir == -1;
    if (over) {
      code = MVX_ERR_AX_NEGATIVE_SOFT_LIMIT_EXCEEDED;
      decelerate = (p.reaction & axreact::kSwNegLimit) != 0;
    }
    write_status(axst::kBit6, over);
  }
  if (p.Enabled(axenable::kSwPosLimit)) {
    const bool over = pos >= p.sw_pel_value && dir == 1;
    if (over) {
      code = MVX_ERR_AX_POSITIVE_SOFT_LIMIT_EXCEEDED;
      decelerate = (p.reaction & axreact::kSwPosLimit) != 0;
    }
    write_status(axst::kBit5, over);
  }
  if (code == MVX_SUCCESS) return;
  if (ax.state == AXS_GROUP_MOTION) {
    // A member stops its whole group, which then ends in error stop.
    const int group = GroupOfAxis(a);
    GroupKernel groups(fw_);
    if (group >= 0 && decelerate) groups.FwGroupStopDec(group);
    if (group >= 0 && !decelerate) groups.FwGroupStopEmg(group);
  } else if (ax.state & kAxisMovingStates) {
    int target = a;
    // A slave stops its master; a slave of the external input stops itself.
    if (FollowingMode(ax.follow_mode) && ax.image.follow.master < Count()) target = ax.image.follow.master;
    if (decelerate) {
      FwStopDecFollow(Axis(target), Set());
    } else {
      FwStopImmediateFollow(Axis(target), Set());
    }
  }
  ax.motion_flags |= AXF_ERROR_STOP;
  ResultWord(a) = code;
}

FwResult AxisKernel::ResetError(int a) {
  AxisRecord& ax = Axis(a);
  if (ax.state != AXS_ERROR_STOP) return MVX_SUCCESS;
  if (ax.follow_mode == kAxisModeExtJog && (ax.mode_flags & kModeJogInputs) == 0) {
    // A jog entered by command ends with the error.
    EndCommandJog(a);
  }
  ax.motion_flags &= ~(AXF_ERROR_STOP | AXF_NO_FOLLOW_CHECK);
  ax.state = FollowingMode(ax.follow_mode) ? AXS_FOLLOWING : AXS_READY;
  AsicRegisterMap& r = Regs();
  for (std::uint32_t off : {reg::kEnableA, reg::kReactionBits, reg::kEnableB}) {
    const std::uint32_t addr = AsicRegisterMap::DeviceAddress(off);
    r.Write(addr, static_cast<std::uint16_t>(r.Read(addr) | kResetChipBit));
  }
  if (ax.follow_mode >= kAxisModeExtMpg && ax.follow_mode <= kAxisModeCam) {
    // A slave is coupled again, and its supervision bits come back.
    if (ax.follow_mode == kAxisModeExtMpg || ax.follow_mode == kAxisModeGear) {
      ax.state = AXS_FOLLOWING;
      FwCoupleGear(ax, Set());
    } else if (ax.follow_mode == kAxisModeGantry) {
      FwCoupleGantry(ax, ax.image.follow.master, Set());
    } else {
      FwCoupleCam(ax, Set());
    }
    const AxisParamBlock& p = Params(a);
    std::uint16_t bits = 0;
    if (p.Enabled(axenable::kAlarm)) bits |= kRegAlarm;
    if (p.Enabled(axenable::kLimits)) bits |= kRegLimits;
    if (p.Enabled(axenable::kSwPosLimit)) bits |= kRegSwPel;
    if (p.Enabled(axenable::kSwNegLimit)) bits |= kRegSwMel;
    r.WriteAxis(a, reg::kEnableB, static_cast<std::uint16_t>(r.ReadAxis(a, reg::kEnableB) | bits));
    if (p.Enabled(axenable::k1668)) {
      const std::uint32_t addr = AsicRegisterMap::DeviceAddress(reg::kEnableB);
      r.Write(addr, static_cast<std::uint16_t>(r.Read(addr) | kResetChipBit));
    }
  }
  return MVX_SUCCESS;
}

std::int16_t AxisKernel::FwBacklashStep(int a, std::int32_t pulses) {
  AxisRecord& ax = Axis(a);
  const std::int16_t d = pulses > 0 ? 1 : (pulses < 0 ? -1 : ax.backlash_last_direction);
  if (d != ax.backlash_last_direction) ax.mode_flags |= kModeBacklashPending;
  const bool pending = (ax.mode_flags & kModeBacklashPending) != 0;
  const bool running = (ax.mode_flags & kModeBacklashRunning) != 0;
  if (pending && running) {
    // A reversal while compensating takes back what was already added.
    ax.backlash_carry = 0;
    ax.backlash_remaining = static_cast<std::int16_t>(ax.backlash_pulses - ax.backlash_remaining);
  }
  if (!pending && !running) return 0;
  ax.mode_flags &= ~kModeBacklashPending;
  ax.mode_flags |= kModeBacklashRunning;
  ax.backlash_carry = static_cast<std::uint16_t>(ax.backlash_carry + static_cast<std::uint16_t>(Params(a).backlash_vel));
  std::int32_t k = 0;
  while (static_cast<std::int16_t>(ax.backlash_carry) >= 1000) {
    ax.backlash_carry = static_cast<std::uint16_t>(ax.backlash_carry - 1000);
    ++k;
  }
  std::int32_t remaining = ax.backlash_remaining - k;
  if (remaining < 0) {
    k += remaining;
    ax.mode_flags &= ~kModeBacklashRunning;
    ax.backlash_carry = 0;
    remaining = ax.backlash_pulses;
  }
  ax.backlash_remaining = static_cast<std::int16_t>(remaining);
  ax.backlash_last_direction = d;
  return static_cast<std::int16_t>(k * d);
}

void AxisKernel::FwUpdateAxisPosition(int a) {
  AxisRecord& ax = Axis(a);
  AxisStatusBlock& s = Status(a);
  std::int16_t b = 0;
  if (Params(a).Enabled(axenable::kBacklash)) {
    b = FwBacklashStep(a, ax.cycle_pulses);
  } else {
    ax.backlash_accumulated = 0;
  }
  ax.backlash_accumulated = static_cast<std::int16_t>(ax.backlash_accumulated + b);
  ax.backlash_cycle = b;
  s.backlash = ax.backlash_accumulated;

  ax.position = ClipI32(static_cast<std::int64_t>(ax.position) + b);
  ax.exact_position += b;
  const std::int32_t pos =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(ax.position_base) + static_cast<std::uint32_t>(ax.position));
  s.command_position = pos;
  Regs().SetFeedbackCounter(a, pos);
  s.actual_position = pos;

  s.cycle_pulses = static_cast<std::int16_t>(static_cast<std::uint16_t>(ax.cycle_pulses) + static_cast<std::uint16_t>(b));
  const std::int32_t v = TruncToI32(ax.velocity);
  s.command_velocity = v;
  if (b != 0) {
    s.command_velocity = ClipI32(static_cast<std::int64_t>(b < 0 ? -b : b) * 1000 + v);
    ax.prev_position = ax.position;
  }
  if (s.cycle_pulses > 0) {
    s.direction = 1;
  } else if (s.cycle_pulses < 0) {
    s.direction = -1;
  }
  s.command_position_mod = ModuloPosition(pos, Params(a).module_range);

  const bool now_const = (ax.motion_word & MW_CONST) != 0;
  const bool was_const = (ax.prev_motion_word & MW_CONST) != 0;
  if (now_const && !was_const) Raise(a, kAxisEventConstEntered);
  if (was_const && !now_const) Raise(a, kAxisEventConstLeft);
  ax.prev_motion_word = ax.motion_word;
}

// ---- Positions ----

void AxisKernel::FwSetCommandPosition(int a, std::int32_t p) {
  AsicRegisterMap& r = Regs();
  auto set_one = [&](int axis) {
    r.LoadOutputCounter(axis, p);
    AxisStatusBlock& s = Status(axis);
    s.command_position = p;
    s.command_position_mod = ModuloPosition(p, Params(axis).module_range);
    // The counter as this cycle reads it back, so that the idle axis keeps
    // the new position when the motion update takes it from the counter.
    s.output_counter = r.OutputCounter(axis);
  };
  set_one(a);
  AxisRecord& ax = Axis(a);
  // A gantry slave moves with its master and is coupled to it again.
  if (ax.follower != nullptr && ax.follower->index < Count()) {
    set_one(ax.follower->index);
    if (ax.motion_flags & AXF_GANTRY_MASTER) FwCoupleGantry(*ax.follower, static_cast<std::uint8_t>(a), Set());
  }
  if (Params(a).Enabled(axenable::kBacklash)) {
    ax.backlash_last_direction = 1;
    ax.backlash_accumulated = 0;
    Status(a).backlash = 0;
  }
}

void AxisKernel::FwSetActualPosition(int a, std::int32_t p) {
  AsicRegisterMap& r = Regs();
  auto set_one = [&](int axis) {
    r.LoadFeedbackCounter(axis, p);
    AxisStatusBlock& s = Status(axis);
    s.actual_position = p;
    s.actual_position_mod = ModuloPosition(p, Params(axis).module_range);
  };
  set_one(a);
  const AxisRecord& ax = Axis(a);
  if (ax.follower != nullptr && ax.follower->index < Count()) {
    set_one(ax.follower->index);
    if (ax.motion_flags & AXF_GANTRY_MASTER) FwCoupleGantry(*ax.follower, static_cast<std::uint8_t>(a), Set());
  }
}

}  // namespace simcard::fw
