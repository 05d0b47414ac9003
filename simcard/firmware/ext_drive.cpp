// External drive of an axis: mode 1 (jog, by the two jog inputs or by
// AXCMD_JOG) with its state machine, mode 2 (hand wheel: a gear coupling on
// the card's external pulse input), and the card-wide owner that both share
// with the groups.
#include "mvx/error_codes.h"
#include "simcard/firmware/axis_kernel.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/profile_math.h"
#include "simcard/firmware/register_model.h"

namespace simcard::fw {
namespace {

constexpr FwResult kOk = MVX_SUCCESS;
constexpr FwResult kInvalidState = MVX_ERR_AX_INVALID_STATE;
constexpr FwResult kOwnerRefused = MVX_ERR_AX_INVALID_OPERATION_OF_EXTERNAL_DRIVER;
constexpr std::uint32_t kExtDriveModeFlags = kModeExtDriveActive | kModeExtDrive1 | kModeJogInputs;

// Jog requests.
constexpr std::int32_t kJogNone = 0;
constexpr std::int32_t kJogStop = 1;
constexpr std::int32_t kJogPositive = 2;
constexpr std::int32_t kJogNegative = 3;

// Jog phases.
constexpr std::uint8_t kJogStopRequested = 0;
constexpr std::uint8_t kJogStopping = 1;
constexpr std::uint8_t kJogLow = 2;
constexpr std::uint8_t kJogRunning = 3;
constexpr std::uint8_t kJogIdle = 4;

// The two jog inputs among the axis's input bits.
constexpr std::uint8_t kJogInPositive = 0x04;
constexpr std::uint8_t kJogInNegative = 0x08;

std::uint8_t DirectionByte(std::int8_t d) { return d == 1 ? 1 : 0xFF; }
bool Moving(const AxisRecord& a) { return (a.state & kAxisMovingStates) != 0; }

// A request that turns the jog around, or stops it.
bool EndsRun(std::int32_t request, std::int8_t direction) {
  return request == kJogStop || (request == kJogPositive && direction == -1) ||
         (request == kJogNegative && direction == 1);
}

// The request that presses the running direction again.
bool SameDirection(std::int32_t request, std::int8_t direction) {
  return (request == kJogPositive && direction == 1) || (request == kJogNegative && direction == -1);
}

}  // namespace

// ---- The owner ----

bool AxisKernel::HoldsExtDriveOwner(int a) const {
  const AxisRecord& ax = Axis(a);
  return ax.follow_mode == kAxisModeExtMpg || (ax.follow_mode == kAxisModeExtJog && a == 0);
}

void AxisKernel::SetExtDriveOwner(std::uint8_t mode) {
  fw_.ext_drive_.mode = mode;
  Regs().SetExtPulseSelect(mode);
}

void AxisKernel::FwReleaseExtDrive() {
  ExtDriveOwner& o = fw_.ext_drive_;
  o.users = static_cast<std::int8_t>(o.users - 1);
  if (o.users <= 0) {
    o.users = 0;
    SetExtDriveOwner(0);
  }
}

bool AxisKernel::FwTakeExtDrive(std::uint8_t mode) {
  ExtDriveOwner& o = fw_.ext_drive_;
  if (o.mode != 0 && o.mode != mode) return false;
  o.users = static_cast<std::int8_t>(o.users + 1);
  SetExtDriveOwner(mode);
  return true;
}

// The owner that axis 0 took on entering is given back with the mode, so
// that a jog by command does not keep the card's input in jog mode.
void AxisKernel::EndCommandJog(int a) {
  AxisRecord& ax = Axis(a);
  if (HoldsExtDriveOwner(a)) FwReleaseExtDrive();
  ax.ext_drive_kind = 0;
  ax.follow_mode = kAxisModeNormal;
  ax.mode_flags &= ~kExtDriveModeFlags;
}

// ---- Commands ----

FwResult AxisKernel::ExtDriveMode(int a, const AxisCommandRecord& c, std::uint8_t mode) {
  if (mode == kAxisModeExtJog) return EnterJogMode(a, Axis(a).speed().direction, true);
  return EnterHandWheel(a, c);
}

SpeedBlock AxisKernel::JogSpeed(int a) {
  const AxisParamBlock& p = Params(a);
  SpeedBlock s{};
  s.start_velocity = p.jog_vel_low;
  s.driving_velocity = p.jog_vel_high;
  s.acceleration = p.jog_acc;
  s.deceleration = p.jog_dec;
  s.profile_type = p.jog_profile_type;
  if (s.profile_type != 0) {
    // An S-curve runs on jerks: those of ramps at the jog rates, for the
    // jog percentage.
    const auto jerk = [&](std::int32_t rate) {
      return FwJerkWordFromRamp(rate, FwRampTime(s.start_velocity, s.driving_velocity, rate), p.third_percent);
    };
    s.acceleration = jerk(p.jog_acc);
    s.deceleration = jerk(p.jog_dec);
  }
  return s;
}

FwResult AxisKernel::EnterJogMode(int a, std::uint8_t direction, bool inputs) {
  AxisRecord& ax = Axis(a);
  if (ax.follow_mode == kAxisModeExtJog) return kOk;
  if (ax.state != AXS_READY) return kInvalidState;
  if (ax.follow_mode != kAxisModeNormal) return kOwnerRefused;
  FwResult code = kOk;
  if (StartRefused(a, direction, code, false)) return code;
  // Only axis 0 takes part in the owner in jog mode.
  ExtDriveOwner& o = fw_.ext_drive_;
  if (a == 0 && o.mode != 0 && o.mode != kAxisModeExtJog) return kOwnerRefused;
  const std::uint8_t kept_direction = ax.speed().direction;
  ax.speed() = JogSpeed(a);
  ax.speed().direction = kept_direction;
  if (a == 0) {
    o.users = static_cast<std::int8_t>(o.users + 1);
    SetExtDriveOwner(kAxisModeExtJog);
  }
  ax.motion_flags &= ~AXF_NO_FOLLOW_CHECK;
  ax.mode_flags |= kModeExtDriveActive | kModeExtDrive1 | (inputs ? kModeJogInputs : 0u);
  ax.ext_drive_kind = kAxisModeExtJog;
  ax.follow_mode = kAxisModeExtJog;
  ax.jog_phase = kJogIdle;
  ax.jog_direction = 1;
  ax.jog_timer = 0;
  return kOk;
}

FwResult AxisKernel::EnterHandWheel(int a, const AxisCommandRecord& c) {
  AxisRecord& ax = Axis(a);
  if (ax.follow_mode == kAxisModeExtMpg) return kOk;
  if (ax.state != AXS_READY) return kInvalidState;
  if (ax.follow_mode != kAxisModeNormal) return kOwnerRefused;
  FwResult code = kOk;
  if (StartRefused(a, ax.speed().direction, code, false)) return code;
  ExtDriveOwner& o = fw_.ext_drive_;
  if (o.mode != 0 && o.mode != kAxisModeExtMpg) return kOwnerRefused;
  ax.image.speed = c.speed;
  ax.image.speed.profile_type = 0;
  ax.image.follow.master = kMasterExternalInput;
  ax.image.follow.options = static_cast<std::uint8_t>((ax.image.follow.options | 0x1) & ~0x2);
  ax.image.follow.ratio = static_cast<float>(Params(a).ext_pulse_num);
  o.users = static_cast<std::int8_t>(o.users + 1);
  SetExtDriveOwner(kAxisModeExtMpg);
  ax.mode_flags |= kModeExtDriveActive;
  ax.ext_drive_kind = kAxisModeExtMpg;
  ax.follow_mode = kAxisModeExtMpg;
  FwCoupleGear(ax, Set());
  return kOk;
}

FwResult AxisKernel::ExtDriveOff(int a) {
  AxisRecord& ax = Axis(a);
  if (ax.follow_mode == kAxisModeNormal) return kOk;
  if (HoldsExtDriveOwner(a)) FwReleaseExtDrive();
  ax.mode_flags &= ~kExtDriveModeFlags;
  ax.ext_drive_kind = 0;
  ax.follow_mode = kAxisModeNormal;
  if (Moving(ax)) FwStopDec(ax);
  return kOk;
}

FwResult AxisKernel::Jog(int a, const AxisCommandRecord& c) {
  AxisRecord& ax = Axis(a);
  // A refused entry is not the answer: the request below is still posted,
  // and the machine acts on it only in mode 1.
  if (ax.follow_mode != kAxisModeExtJog) FwEnterJogMode(a, c.speed.direction);
  if (ax.state == AXS_ERROR_STOP) return kInvalidState;
  FwResult code = kOk;
  if (StartRefused(a, c.speed.direction, code, false)) return code;
  ax.jog_request = c.speed.direction == 1 ? kJogPositive : kJogNegative;
  return kOk;
}

// ---- The jog state machine ----

FwResult AxisKernel::FwStartJogMove(int a) {
  AxisRecord& ax = Axis(a);
  FwResult code = kOk;
  if (StartRefused(a, ax.speed().direction, code, false)) return code;
  const AxisParamBlock& p = Params(a);
  ax.jerk_percent = p.third_percent;  // the jog percentage
  FwPrepareVelocityProfile(ax);
  // The jerk words are those of ramps between the two jog velocities,
  // though the jog starts at the low one: over that span a stop from any
  // velocity (and the raise to the high one) runs at the jog's rates.
  ax.acc_span = ax.dec_span = FwSpan(p.jog_vel_high, p.jog_vel_low);
  ax.state = AXS_VELOCITY;
  return kOk;
}

FwResult AxisKernel::JogToHigh(int a) {
  AxisRecord& ax = Axis(a);
  SpeedBlock block = ax.speed();
  block.decel_distance = 0;
  return FwChangeVelocity(a, block, Params(a).jog_vel_high, false);
}

FwResult AxisKernel::FwJogStep(int a) {
  AxisRecord& ax = Axis(a);
  if (ax.mode_flags & kModeJogInputs) {
    const std::uint8_t now = Status(a).input_bits & (kJogInPositive | kJogInNegative);
    const std::uint8_t before = ax.prev_input_bits & (kJogInPositive | kJogInNegative);
    if (now != before) {
      ax.jog_request = now == kJogInPositive ? kJogPositive : (now == kJogInNegative ? kJogNegative : kJogStop);
    }
  }
  FwResult result = kOk;
  switch (ax.jog_phase) {
    case kJogIdle: {
      if (ax.jog_request == kJogStop) {
        ax.jog_request = kJogNone;
      } else if (ax.jog_request == kJogPositive || ax.jog_request == kJogNegative) {
        ax.jog_phase = kJogLow;
        ax.jog_direction = ax.jog_request == kJogPositive ? 1 : -1;
        ax.jog_timer = 0;
        ax.jog_request = kJogNone;
        AxisParamBlock& p = Params(a);
        if (p.jog_vel_low > p.jog_vel_high) p.jog_vel_low = p.jog_vel_high;
        ax.speed() = JogSpeed(a);
        ax.speed().direction = DirectionByte(ax.jog_direction);
        ax.speed().driving_velocity = ax.speed().start_velocity;
        result = FwStartJogMove(a);
      }
      break;
    }
    case kJogLow:
      if (ax.jog_timer > Params(a).jog_vl_time) {
        result = JogToHigh(a);
        ax.jog_phase = kJogRunning;
      } else {
        ++ax.jog_timer;
      }
      [[fallthrough]];
    case kJogRunning:
      if (EndsRun(ax.jog_request, ax.jog_direction)) {
        ax.jog_phase = kJogStopRequested;
      } else {
        ax.jog_request = kJogNone;
      }
      break;
    case kJogStopRequested:
      if (Moving(ax)) result = FwStopDec(ax);
      ax.jog_phase = kJogStopping;
      break;
    case kJogStopping:
      if (ax.state == AXS_READY) {
        ax.jog_phase = kJogIdle;
        // Entered by AXCMD_JOG: the jog was the whole of the mode.
        if ((ax.mode_flags & kModeJogInputs) == 0) EndCommandJog(a);
      } else if (Moving(ax) && SameDirection(ax.jog_request, ax.jog_direction)) {
        result = JogToHigh(a);
        ax.jog_phase = kJogRunning;
      }
      break;
    default:
      ax.jog_phase = kJogIdle;
      break;
  }
  return result;
}

}  // namespace simcard::fw
