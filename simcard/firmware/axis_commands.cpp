// The dispatcher of the posted axis commands and the body of every command
// type. Each body tests in the order of its rule and changes nothing before
// all its tests have passed, except where the rule says otherwise (the error
// stop of a failed start check, the superimposed profile left stored by a
// refused direction test).
//
// External drive and jog have their bodies in ext_drive.cpp.
#include <cstring>

#include "mvx/error_codes.h"
#include "platform/core/numeric.h"
#include "simcard/firmware/axis_kernel.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/following.h"
#include "simcard/firmware/homing.h"
#include "simcard/firmware/group_kernel.h"
#include "simcard/firmware/model_profiles.h"
#include "simcard/firmware/phase_kinds.h"
#include "simcard/firmware/profile_math.h"
#include "simcard/firmware/register_model.h"

namespace simcard::fw {
namespace {

using platform::TruncToI32;

constexpr FwResult kOk = MVX_SUCCESS;
constexpr FwResult kInvalidState = MVX_ERR_AX_INVALID_STATE;
// An index in the command record that names nothing of this card.
constexpr FwResult kBadIndex = MVX_ERR_INVALID_INPUT_PARAM;
// Compare enable in the two enable registers of an axis.
constexpr std::uint16_t kCompareEnableRegBit = 0x400;

bool Blocked(const AxisRecord& a) { return (a.mode_flags & kModeExtDriveActive) != 0; }
bool Homing(const AxisRecord& a) { return (a.mode_flags & kModeHoming) != 0; }
bool FollowingMode(const AxisRecord& a) {
  return a.follow_mode == kAxisModeGear || a.follow_mode == kAxisModeGantry || a.follow_mode == kAxisModeCam;
}
bool Decelerating(const AxisRecord& a) { return FwPhaseKind(a.phase).section == PhaseSection::kDecelerating; }
// A deceleration that ends the motion: the end of a move or a stop (a
// lowering to a new velocity is not one).
bool Stopping(const AxisRecord& a) { return FwEndsTheMotion(a.phase); }
bool IsSCurve(const SpeedBlock& s) { return s.profile_type != 0; }

// The final deceleration of an S-curve move is fitted to the distance it
// starts at and may brake softer than the rate in force: a stop there still
// goes to the profile, which takes it where it stops short of the target.
// (Not under a superimposed move, which the stop would end even where the
// profile keeps its deceleration.)
bool StopsSoonerThanTheMoveEnd(const AxisRecord& a) {
  return FwIsMoveEnd(a.phase) && IsSCurve(a.speed()) && (a.motion_flags & AXF_IMPOSE) == 0;
}

// The stop commands act only on an axis at rest or in one of these states.
bool StopTestPasses(const AxisRecord& a) { return (a.state & 0xFF31) == 0; }

// A slave in error stop keeps its coupling for the error reset, which
// couples it again: no stop can end it there. A stop is refused with the
// error that holds the axis (its result word), which so stays its last
// error; one the master's error stop passed on has none of its own.
bool SlaveInErrorStop(const AxisRecord& a) { return a.state == AXS_ERROR_STOP && FollowingMode(a); }
FwResult ErrorHolding(std::uint32_t result_word) { return result_word != kOk ? result_word : kInvalidState; }

}  // namespace

namespace {

// The command types of the table with the feature bit that gates each.
struct TypeRow {
  std::uint8_t type;
  AxisCommandGateBit gate;
};
constexpr AxisCommandGateBit kUngated{};
constexpr AxisCommandGateBit Motion(std::uint32_t bit) { return {AxisCommandGate::kMotionFeature, bit}; }
constexpr AxisCommandGateBit AxisFeature(std::uint32_t bit) { return {AxisCommandGate::kAxisFeature, bit}; }

constexpr TypeRow kTypes[] = {
    {AXCMD_MOVE, kUngated},
    {AXCMD_MOVE_VEL, kUngated},
    {AXCMD_STOP_DEC, kUngated},
    {AXCMD_STOP_EMG, kUngated},
    {AXCMD_HOME, kUngated},
    {AXCMD_MOVE_IMPOSE, AxisFeature(kAxisFeatImpose)},
    {AXCMD_RESET_ERROR, kUngated},
    {AXCMD_OPEN, kUngated},
    {AXCMD_CLOSE, kUngated},
    {AXCMD_HOME_EX, kUngated},
    {AXCMD_STOP_DEC_EX, kUngated},
    {AXCMD_CHANGE_POS, kUngated},
    {AXCMD_CHANGE_VEL, kUngated},
    {AXCMD_DO_SET_BIT, kUngated},
    {AXCMD_SIM_START_SUSPEND, AxisFeature(kAxisFeatSimStart)},
    {AXCMD_SIM_START_SUSPEND_VEL, AxisFeature(kAxisFeatSimStart)},
    {AXCMD_SIM_START, AxisFeature(kAxisFeatSimStart)},
    {AXCMD_SIM_STOP, AxisFeature(kAxisFeatSimStart)},
    {AXCMD_SET_CMD_POSITION, kUngated},
    {AXCMD_SET_ACTUAL_POSITION, kUngated},
    {AXCMD_CHANGE_VEL_EX, kUngated},
    {AXCMD_DI_SET_BIT, kUngated},
    {AXCMD_GEAR_IN, kUngated},
    {AXCMD_CMD34, Motion(kMotionFeatCmd34Phase)},
    {AXCMD_CAM_IN, Motion(kMotionFeatCam)},
    {AXCMD_PHASE, Motion(kMotionFeatCmd34Phase)},
    {AXCMD_GANTRY_IN, Motion(kMotionFeatGantry)},
    {AXCMD_SET_CMP_DATA, AxisFeature(kAxisFeatCompare)},
    {AXCMD_EXT_DRIVE_MODE1, AxisFeature(kAxisFeatExtDriveJog)},
    {AXCMD_EXT_DRIVE_MODE2, AxisFeature(kAxisFeatExtDriveJog)},
    {AXCMD_EXT_DRIVE_OFF, AxisFeature(kAxisFeatExtDriveJog)},
    {AXCMD_JOG, AxisFeature(kAxisFeatExtDriveJog)},
};

const TypeRow* FindType(std::uint8_t type) {
  for (const TypeRow& row : kTypes) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

}  // namespace

AxisCommandGateBit AxisCommandGateOf(std::uint8_t type) {
  const TypeRow* row = FindType(type);
  return row ? row->gate : kUngated;
}

// ---- Dispatcher ----

void AxisKernel::DispatchCommands() {
  for (int a = 0; a < Count(); ++a) {
    AxisCommandRecord& c = fw_.shadow_.axis_command[a];
    if (c.type == AXCMD_NONE) continue;
    const AxisCommandGateBit gate = AxisCommandGateOf(c.type);
    const std::uint32_t features = gate.word == AxisCommandGate::kMotionFeature ? fw_.MotionFeatures()
                                   : gate.word == AxisCommandGate::kAxisFeature  ? fw_.AxisFeatureFlags()
                                                                                 : 0;
    if (gate.word != AxisCommandGate::kNone && (features & gate.bit) == 0) {
      ResultWord(a) = MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED;
    } else {
      ResultWord(a) = RunCommand(a, c);
    }
    c.type = AXCMD_NONE;
  }
}

FwResult AxisKernel::RunCommand(int a, AxisCommandRecord& c) {
  switch (c.type) {
    case AXCMD_MOVE:
      return Move(a, c);
    case AXCMD_MOVE_VEL:
      return MoveVel(a, c);
    case AXCMD_STOP_DEC:
      return StopDec(a);
    case AXCMD_STOP_EMG:
      return StopEmg(a);
    case AXCMD_HOME:
      return Home(a, c);
    case AXCMD_MOVE_IMPOSE:
      return MoveImpose(a, c);
    case AXCMD_RESET_ERROR:
      return ResetError(a);
    case AXCMD_OPEN:
      return Open(a);
    case AXCMD_CLOSE:
      return Close(a);
    case AXCMD_HOME_EX:
      return HomeEx(a, c);
    case AXCMD_STOP_DEC_EX:
      return StopDecEx(a, c);
    case AXCMD_CHANGE_POS:
      return ChangePos(a, c);
    case AXCMD_CHANGE_VEL:
      return ChangeVel(a, c, false);
    case AXCMD_CHANGE_VEL_EX:
      return ChangeVel(a, c, true);
    case AXCMD_DO_SET_BIT:
      return DoSetBit(a, c);
    case AXCMD_DI_SET_BIT:
      return DiSetBit(a, c);
    case AXCMD_SIM_START_SUSPEND:
      return SimStartArm(a, c, false);
    case AXCMD_SIM_START_SUSPEND_VEL:
      return SimStartArm(a, c, true);
    case AXCMD_SIM_START:
      return SimStartStop(true);
    case AXCMD_SIM_STOP:
      return SimStartStop(false);
    case AXCMD_SET_CMD_POSITION:
      return SetPosition(a, c, false);
    case AXCMD_SET_ACTUAL_POSITION:
      return SetPosition(a, c, true);
    case AXCMD_GEAR_IN:
      return GearIn(a, c);
    case AXCMD_CMD34:
      return GroupFollow(a, c);
    case AXCMD_CAM_IN:
      return CamIn(a, c);
    case AXCMD_PHASE:
      return Phase(a, c);
    case AXCMD_GANTRY_IN:
      return GantryIn(a, c);
    case AXCMD_SET_CMP_DATA:
      return SetCompareData(a, c);
    case AXCMD_EXT_DRIVE_MODE1:
      return ExtDriveMode(a, c, kAxisModeExtJog);
    case AXCMD_EXT_DRIVE_MODE2:
      return ExtDriveMode(a, c, kAxisModeExtMpg);
    case AXCMD_EXT_DRIVE_OFF:
      return ExtDriveOff(a);
    case AXCMD_JOG:
      return Jog(a, c);
    default:
      return MVX_ERR_AX_INVALID_COMMAND;
  }
}

bool AxisKernel::StartRefused(int a, std::uint8_t direction, FwResult& code, bool rerun_end_rule) {
  if (!FwCheckMotionStart(a, direction, code)) return false;
  // The failed check has put the axis into error stop; the end-of-motion
  // rule raises its events.
  if (rerun_end_rule) FwAxisMotionEnd(a);
  return true;
}

bool AxisKernel::StartFromRestRefused(int a, std::uint8_t direction, bool check_start, FwResult& code) {
  AxisRecord& ax = Axis(a);
  if (ax.state == AXS_ERROR_STOP) FwAxisMotionEnd(a);
  if (ax.state != AXS_READY || Blocked(ax)) {
    code = kInvalidState;
    return true;
  }
  return check_start && StartRefused(a, direction, code, true);
}

// ---- Moves ----

FwResult AxisKernel::Move(int a, const AxisCommandRecord& c) {
  FwResult code = kOk;
  // A move of no distance skips the start check.
  if (StartFromRestRefused(a, c.speed.direction, c.value != 0, code)) return code;
  AxisRecord& ax = Axis(a);
  ax.image = c;
  ax.commanded_velocity = c.speed.driving_velocity;
  ax.commanded_decel_distance = c.speed.decel_distance;
  ax.jerk_percent = 0.0f;  // shaped with the move percentage
  FwPreparePtpProfile(ax);
  ax.motion_flags &= ~AXF_NO_FOLLOW_CHECK;
  ax.state = AXS_PTP;
  return kOk;
}

FwResult AxisKernel::MoveVel(int a, const AxisCommandRecord& c) {
  FwResult code = kOk;
  if (StartFromRestRefused(a, c.speed.direction, true, code)) return code;
  AxisRecord& ax = Axis(a);
  ax.image = c;
  ax.commanded_velocity = c.speed.driving_velocity;
  ax.commanded_decel_distance = 0;
  ax.jerk_percent = 0.0f;
  FwPrepareVelocityProfile(ax);
  ax.motion_flags &= ~AXF_NO_FOLLOW_CHECK;
  ax.state = AXS_VELOCITY;
  return kOk;
}

// Superimposed move on a running motion, only in its constant section.
FwResult AxisKernel::MoveImpose(int a, const AxisCommandRecord& c) {
  AxisRecord& ax = Axis(a);
  if (ax.state != AXS_CLOSED && ax.state != AXS_PTP && ax.state != AXS_VELOCITY) return kInvalidState;
  if ((ax.motion_flags & AXF_IMPOSE) != 0 || Blocked(ax)) return kInvalidState;
  if (FwPhaseKind(ax.phase).section != PhaseSection::kConstant) return MVX_ERR_AX_COMMAND_ONLY_IN_CONTINUOUS_SECTION;
  CorrectionProfile& sub = ax.correction;
  sub.distance = c.value;
  sub.decel_distance = c.speed.decel_distance;
  sub.direction = static_cast<std::int8_t>(c.speed.direction);
  sub.driving_velocity = c.speed.driving_velocity;
  sub.acceleration = c.speed.acceleration;
  sub.deceleration = c.speed.deceleration;
  const int product = static_cast<int>(sub.direction) * static_cast<int>(static_cast<std::int8_t>(ax.speed().direction));
  if (product == -1) {
    if (sub.driving_velocity >= TruncToI32(ax.velocity)) return MVX_ERR_AX_INVALID_HIGH_VEL_PARAM;
    if (ax.state == AXS_PTP && ax.remaining < sub.distance) return MVX_ERR_AX_INVALID_DISTANCE;
  }
  sub.phase = 0;
  sub.carry = 0;
  sub.velocity = 0.0f;
  ax.motion_flags |= AXF_IMPOSE;
  return kOk;
}

// A new total distance for a running point-to-point motion.
FwResult AxisKernel::ChangePos(int a, const AxisCommandRecord& c) {
  AxisRecord& ax = Axis(a);
  if (ax.state != AXS_PTP || Blocked(ax)) return kInvalidState;
  FwResult code = kOk;
  if (StartRefused(a, c.speed.direction, code, false)) return code;
  const std::int32_t travelled = ax.position == INT32_MIN ? INT32_MAX : (ax.position < 0 ? -ax.position : ax.position);
  // A target the axis cannot reach without passing it (behind it, in the
  // other direction, nearer than it can stop at its deceleration) is
  // refused, and the motion goes on to the target it has: ending it at
  // once would stop the axis dead somewhere else.
  if (c.speed.direction != ax.speed().direction || !FwChangeTarget(ax, travelled, c.value)) {
    return MVX_ERR_AX_INVALID_DISTANCE;
  }
  return kOk;
}

FwResult AxisKernel::ChangeVel(int a, const AxisCommandRecord& c, bool ex) {
  AxisRecord& ax = Axis(a);
  if ((ax.state != AXS_PTP && ax.state != AXS_VELOCITY && ax.state != AXS_CLOSED) || Blocked(ax)) {
    return kInvalidState;
  }
  FwResult code = kOk;
  if (StartRefused(a, ax.speed().direction, code, false)) return code;
  std::int32_t v = c.speed.driving_velocity;
  if (c.speed.profile_type != 0) {
    // By rate: per cent of the commanded driving velocity.
    const float rate = static_cast<float>(static_cast<double>(c.speed.driving_velocity) * 0.01);
    v = TruncToI32(static_cast<double>(rate * static_cast<float>(ax.commanded_velocity)));
  }
  if (v <= ax.speed().start_velocity) return MVX_ERR_AX_NEW_VEL_NOT_ABOVE_LOW_VEL;
  if (!ex) return FwChangeVelocity(a, ax.speed(), v, false);

  SpeedBlock block = ax.speed();
  block.acceleration = c.speed.acceleration;
  block.deceleration = c.speed.deceleration;
  if (IsSCurve(block)) {
    const float pct = FwJerkPercent(ax);
    const std::int32_t cur = TruncToI32(ax.velocity);
    if (cur < v) {
      block.acceleration = FwJerkWordFromRamp(c.speed.acceleration, FwRampTime(cur, v, c.speed.acceleration), pct);
      block.deceleration =
          FwJerkWordFromRamp(c.speed.deceleration, FwRampTime(block.start_velocity, v, c.speed.deceleration), pct);
    } else if (v < cur) {
      block.deceleration = FwJerkWordFromRamp(c.speed.deceleration, FwRampTime(v, cur, c.speed.deceleration), pct);
    }
  }
  return FwChangeVelocity(a, block, v, true);
}

FwResult AxisKernel::FwChangeVelocity(int a, const SpeedBlock& given, std::int32_t v, bool ex) {
  AxisRecord& ax = Axis(a);
  if (v > Params(a).max_vel) return MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG;
  const std::int32_t cur = TruncToI32(ax.velocity);
  // An S-curve's jerk words and the spans they are planned over: the
  // extended change plans its own for the ramp to the new velocity and the
  // stop from it; the plain one keeps the motion's words as the rates in
  // force, and runs this change's ramps on them lowered where those ramps
  // are wider than the words were planned for.
  SpeedBlock block = given;
  if (!ex) {
    // The rates in force, not the speed block's words: the shaping of an
    // earlier ramp (a lowering, a raise's lowered jerk) rewrites those.
    if (ax.rate_acc > 0) block.acceleration = ax.rate_acc;
    if (ax.rate_dec > 0) block.deceleration = ax.rate_dec;
  }
  const SpeedBlock rates = block;
  std::int32_t acc_span = ax.acc_span;
  std::int32_t dec_span = ax.dec_span;
  if (IsSCurve(block)) {
    const std::int32_t to_new = FwSpan(v, cur);
    const std::int32_t stop = FwSpan(v, block.start_velocity);
    if (ex) {
      if (cur < v) acc_span = to_new;
      dec_span = cur < v ? stop : to_new;
    } else {
      block.acceleration = FwJerkOverSpan(block.acceleration, acc_span, to_new);
      block.deceleration = FwJerkOverSpan(block.deceleration, dec_span, stop);
    }
  }
  std::int32_t d = v;
  std::int32_t g = 0;
  std::int32_t e = block.deceleration;
  if (ax.state == AXS_PTP && v != 0 && cur != 0) {
    // The rest of the move runs from the current velocity up to d and down
    // to the start velocity within the remaining distance. The extended
    // change plans that with the block's own ramps: the accelerating-side
    // planner, with the deceleration as its first ramp and the current
    // velocity as the far end, gives the same two ramps.
    const float pct = FwJerkPercent(ax);
    if (ex) {
      FwPlanAccelSide(block, cur, block.deceleration, block.acceleration, v, d, ax.remaining, g, e, pct);
    } else {
      FwPlanDecelSide(block, cur, v, d, ax.remaining, g, e, pct);
    }
    if (Decelerating(ax)) return MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL;
    if (cur >= d && cur < v) return MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL;
  }
  ax.change_request = cur < d ? CHG_RAISE : (d < cur ? CHG_LOWER : CHG_NONE);
  ax.change.driving_velocity = d;
  ax.change.from_state = ax.change_request != CHG_NONE;
  ax.change.deceleration = e;
  ax.change.decel_distance = FwAdjustDecelDistance(g, block.profile_type, d);
  ax.speed().decel_distance = ax.change.decel_distance;
  ax.speed().acceleration = block.acceleration;
  ax.speed().deceleration = block.deceleration;
  ax.rate_acc = rates.acceleration;
  ax.rate_dec = rates.deceleration;
  ax.acc_span = acc_span;
  ax.dec_span = dec_span;
  return kOk;
}

// ---- Stops ----

void AxisKernel::StopAndUnlink(int a, bool immediate) {
  AxisRecord& ax = Axis(a);
  if (Homing(ax)) ax.motion_flags |= AXF_HOME_ABORT;
  if (immediate) {
    FwStopImmediate(ax);
  } else {
    FwStopDec(ax);
  }
  if (ax.state != AXS_FOLLOWING) return;
  const std::uint8_t master = ax.image.follow.master;
  if (ax.motion_flags & AXF_MASTER_IS_GROUP) {
    if (master < fw_.GroupCount()) {
      for (std::uint8_t m : fw_.shadow_.group_status[master].members) {
        if (m < Count()) Axis(m).follower = nullptr;
      }
    }
  } else if (master < Count()) {
    Axis(master).follower = nullptr;
  }
  if (FollowingMode(ax)) {
    ax.follow_mode = kAxisModeNormal;
    ax.ext_drive_kind = 0;
  }
}

FwResult AxisKernel::StopDec(int a) {
  AxisRecord& ax = Axis(a);
  if (SlaveInErrorStop(ax)) return ErrorHolding(ResultWord(a));
  if (ax.follow_mode == kAxisModeExtJog) {
    ax.jog_request = 1;
    return kOk;
  }
  if (Stopping(ax) && !StopsSoonerThanTheMoveEnd(ax)) {
    // Already stopping: a homing run still ends with this stop.
    if (Homing(ax)) ax.motion_flags |= AXF_HOME_ABORT;
    return kOk;
  }
  if (Blocked(ax)) return kInvalidState;
  StopAndUnlink(a, false);
  return kOk;
}

FwResult AxisKernel::StopEmg(int a) {
  AxisRecord& ax = Axis(a);
  if (SlaveInErrorStop(ax)) return ErrorHolding(ResultWord(a));
  if (!StopTestPasses(ax)) return kOk;
  if (ax.follow_mode == kAxisModeExtJog) {
    ax.jog_request = 1;
    return kOk;
  }
  if (Blocked(ax)) return kInvalidState;
  StopAndUnlink(a, true);
  return kOk;
}

FwResult AxisKernel::StopDecEx(int a, const AxisCommandRecord& c) {
  AxisRecord& ax = Axis(a);
  if (SlaveInErrorStop(ax)) return ErrorHolding(ResultWord(a));
  if (!StopTestPasses(ax)) return kOk;
  const std::int32_t dec = c.speed.deceleration;
  if (ax.follow_mode == kAxisModeExtJog) {
    ax.jog_request = 1;
    return kOk;
  }
  if (Blocked(ax)) return kInvalidState;
  // The new rate takes over from the velocity the axis has, in every phase
  // (a deceleration under way too: written into the running ramp it would
  // make the velocity jump): it is the rate in force from here on.
  const std::int32_t old_rate = ax.rate_dec;
  const std::int32_t old_span = ax.dec_span;
  FwTakeStopRate(ax, dec);
  // (A lowering keeps the rest of the move aside: the target is farther
  // than its own distance.)
  const std::int64_t to_target = FwDistanceToTarget(ax);
  const bool passes = ax.state == AXS_PTP && to_target > 0 && FwStopDistance(ax, ax.velocity) >= to_target;
  if (passes && Stopping(ax)) {
    // A softer stop than the deceleration to the target under way: that
    // one stops sooner.
    ax.rate_dec = old_rate;
    ax.dec_span = old_span;
    if (Homing(ax)) ax.motion_flags |= AXF_HOME_ABORT;
    return kOk;
  }
  StopAndUnlink(a, false);
  if (ax.change_request != CHG_STOP) return kOk;
  if (passes) {
    // It would carry the axis past its target: it ends on the target, on
    // the move's own deceleration (the profile takes the stop's rate after
    // it has planned from the one in force).
    ax.rate_dec = old_rate;
    ax.dec_span = old_span;
    ax.change_request = CHG_STOP_DEC;
    ax.change.deceleration = dec;
    ax.change.decel_distance = 0;
  } else if (!IsSCurve(ax.speed())) {
    ax.change_request = CHG_STOP_DEC;
    ax.change.deceleration = dec;
    ax.change.decel_distance = 0;
  }
  // (An S-curve's stop runs at the jerk in force, now this one.)
  return kOk;
}

// ---- Open and close ----

FwResult AxisKernel::Open(int a) {
  AxisRecord& ax = Axis(a);
  if (ax.state == AXS_CLOSED) {
    ax.motion_flags &= ~(AXF_ERROR_STOP | AXF_NO_FOLLOW_CHECK);
    ax.mode_flags &= ~(kModeExtDriveActive | kModeExtDrive1 | kModeJogInputs | kModeCompareTable);
    ax.state = AXS_READY;
    ax.motion_word = MW_DONE;
    ax.ext_drive_kind = 0;
    ax.follow_mode = kAxisModeNormal;
    ax.step_result = 1;
    ax.prev_step_result = 1;
    ax.sim_start_source = 0;
  }
  ++ax.open_count;
  return kOk;
}

FwResult AxisKernel::Close(int a) {
  AxisRecord& ax = Axis(a);
  // A close of an axis nobody opened closes it (the count does not wrap).
  if (ax.open_count > 0) --ax.open_count;
  if (ax.open_count > 0) return kOk;
  ax.mode_flags &= ~(kModeExtDriveActive | kModeExtDrive1 | kModeJogInputs | kModeCompareTable);
  if (HoldsExtDriveOwner(a)) FwReleaseExtDrive();
  ax.ext_drive_kind = 0;
  ax.follow_mode = kAxisModeNormal;
  ax.sim_start_source = 0;
  // The immediate stop, which also gives back a held CAM table and, for a
  // following axis, unlinks it from its master.
  FwStopImmediateFollow(ax, Set());
  ax.state = AXS_CLOSED;
  // The last close also leaves the axis's group; that is the answer.
  const int group = GroupOfAxis(a);
  if (group >= 0) return GroupKernel(fw_).FwRemoveGroupMember(group, static_cast<std::uint8_t>(a), false);
  return kOk;
}

// ---- Positions ----

FwResult AxisKernel::SetPosition(int a, const AxisCommandRecord& c, bool actual) {
  AxisRecord& ax = Axis(a);
  if (ax.state == AXS_FOLLOWING) return kInvalidState;
  if (ax.follower != nullptr && (ax.motion_flags & AXF_GANTRY_MASTER) == 0) return MVX_ERR_AX_MASTER_POS_CANNOT_RESET;
  if (FollowingMode(ax)) return kInvalidState;
  if (actual) {
    FwSetActualPosition(a, c.value);
  } else {
    FwSetCommandPosition(a, c.value);
  }
  return kOk;
}

// ---- Outputs, inputs and compare ----

FwResult AxisKernel::DoSetBit(int a, const AxisCommandRecord& c) {
  FwSetOutputChannel(a, c.channel, (c.sub_argument & 1) != 0);
  return kOk;
}

void AxisKernel::FwSetOutputChannel(int a, int channel, bool on) {
  AsicRegisterMap& r = Regs();
  switch (channel) {
    case 0:
      r.SetCamDoOutput(a, on);
      break;
    case 1:
      r.SetCompareOutput(a, on);
      break;
    case 2:
      r.SetReg278(a, on);
      break;
    case 3:
      r.SetGeneralOutput(a, on);
      break;
    default:
      break;
  }
}

FwResult AxisKernel::DiSetBit(int a, const AxisCommandRecord& c) {
  if (c.channel > 7) return kBadIndex;
  const bool on = (c.sub_argument & 1) != 0;
  const auto mask = static_cast<std::uint8_t>(1u << c.channel);
  AxisStatusBlock& st = Status(a);
  st.input_bits = on ? static_cast<std::uint8_t>(st.input_bits | mask) : static_cast<std::uint8_t>(st.input_bits & ~mask);
  if (c.channel == 0) {
    AsicRegisterMap& r = Regs();
    if (on) {
      ParamTables(fw_).LatchPulse(a);
      r.SetAxisStatusBits(a, axst::kLatch, true);
    } else {
      // Releasing the latch input drops the latch signal it raised.
      r.WriteAxis(a, reg::kAxisStatus, static_cast<std::uint16_t>(r.AxisStatus(a) & ~axst::kLatch & 0x0FFF));
    }
  }
  return kOk;
}

FwResult AxisKernel::SetCompareData(int a, const AxisCommandRecord& c) {
  AxisRecord& ax = Axis(a);
  AsicRegisterMap& r = Regs();
  ax.mode_flags &= ~kModeCompareTable;
  r.ResetCompare(a);
  r.SetCompareValue(a, c.value);
  r.SetEnableBits(a, kCompareEnableRegBit, true);
  return kOk;
}

// ---- Simultaneous start ----

FwResult AxisKernel::SimStartArm(int a, const AxisCommandRecord& c, bool velocity) {
  FwResult code = kOk;
  if (StartFromRestRefused(a, c.speed.direction, true, code)) return code;
  AxisRecord& ax = Axis(a);
  ax.image = c;
  ax.jerk_percent = 0.0f;
  if (velocity) {
    FwPrepareVelocityProfile(ax);
  } else {
    FwPreparePtpProfile(ax);
  }
  ax.motion_flags &= ~AXF_NO_FOLLOW_CHECK;
  ax.sim_start_source = Params(a).sim_start_source;
  return kOk;
}

FwResult AxisKernel::SimStartStop(bool start) {
  AsicRegisterMap& r = Regs();
  r.SetDeviceSwitch(0, false);
  r.SetDeviceSwitch(1, true);
  r.SetSimStartStop(start ? 2 : 1);
  if (start) {
    FwFireSimStart(0, kSimStartSoftware);
  } else {
    // Every axis armed for a simultaneous start gets the decelerating stop;
    // an axis that refuses it stays as it is.
    for (int a = 0; a < Count(); ++a) {
      if (Axis(a).sim_start_source != 0) StopDec(a);
    }
  }
  r.SetSimStartStop(0);
  r.SetDeviceSwitch(1, false);
  r.SetDeviceSwitch(0, true);
  return kOk;
}

void AxisKernel::FwFireSimStart(int n, std::uint32_t value) {
  if (n < 0 || n >= kMaxAxes) return;
  const std::uint32_t source = value << n;
  for (int a = 0; a < Count(); ++a) {
    AxisRecord& ax = Axis(a);
    if (ax.state != AXS_READY || ax.sim_start_source != source) continue;
    if (ax.image.type == AXCMD_SIM_START_SUSPEND) {
      ax.state = AXS_PTP;
    } else if (ax.image.type == AXCMD_SIM_START_SUSPEND_VEL) {
      ax.state = AXS_VELOCITY;
    }
  }
}

// ---- Homing: the start tests; the homing kernel runs the search ----

FwResult AxisKernel::Home(int a, const AxisCommandRecord& c) {
  const std::uint8_t mode = c.sub_argument;
  FwResult code = kOk;
  if ((mode == 0 || mode == 2 || mode == 3 || mode == 4) && StartRefused(a, c.speed.direction, code, false)) {
    return code;
  }
  return HomeKernel(fw_).FwHomeStart(a, c);
}

FwResult AxisKernel::HomeEx(int a, const AxisCommandRecord& c) {
  const std::uint8_t selector = c.speed.direction;
  FwResult code = kOk;
  if (StartRefused(a, selector == 1 ? 0xFF : 1, code, false)) return code;
  return HomeKernel(fw_).FwHomeExStart(a, c);
}

// ---- Following ----

FwResult AxisKernel::GearIn(int a, const AxisCommandRecord& c) {
  AxisRecord& ax = Axis(a);
  if (ax.follow_mode != kAxisModeNormal || Blocked(ax)) return kInvalidState;
  FwResult code = kOk;
  if (StartRefused(a, c.speed.direction, code, false)) return code;
  const std::uint8_t master = c.follow.master;
  if (master == a) return MVX_ERR_AX_SAME_AS_MASTER_AXIS;
  // The gear may follow another axis or the external pulse input.
  if (master >= Count() && master != kMasterExternalInput) return kBadIndex;
  ax.image = c;
  FwCoupleGear(ax, Set());
  ax.follow_mode = kAxisModeGear;
  return kOk;
}

FwResult AxisKernel::GroupFollow(int a, const AxisCommandRecord& c) {
  AxisRecord& ax = Axis(a);
  if (Blocked(ax)) return kInvalidState;
  FwResult code = kOk;
  if (StartRefused(a, c.speed.direction, code, false)) return code;
  const std::uint8_t group = c.follow.master;
  if (group >= fw_.GroupCount()) return kBadIndex;
  if (GroupKernel(fw_).FwIsGroupMember(a, group)) return MVX_ERR_GP_AXIS_ALREADY_IN_GROUP;
  ax.image = c;
  FwCoupleGroup(ax, PH_GEAR_ACC, Set());
  return kOk;
}

FwResult AxisKernel::CamIn(int a, const AxisCommandRecord& c) {
  AxisRecord& ax = Axis(a);
  if (Blocked(ax)) return kInvalidState;
  FwResult code = kOk;
  if (StartRefused(a, c.speed.direction, code, false)) return code;
  const std::uint8_t master = c.follow.master;
  if (master == a) return MVX_ERR_AX_SAME_AS_MASTER_AXIS;
  if (master >= Count() || c.follow.cam_table >= CamStore::kTables) return kBadIndex;
  // A table without its points has no segment to engage on.
  const CamTableInfo& info = fw_.params_.cam.table(c.follow.cam_table).info;
  if (info.loaded == 0 || info.point_count == 0) return kBadIndex;
  // A periodic table that does not end where it starts would step at its
  // first wrap.
  if (info.periodic != 0 && !FwCamEndsMeet(fw_.params_.cam.table(c.follow.cam_table), c.follow.ratio)) {
    return MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE;
  }
  // A coupling that already holds a table gives it back before it takes
  // the new one.
  FwReleaseCamTable(ax);
  ax.image = c;
  FwCoupleCam(ax, Set());
  ax.cam_steps = 0;
  fw_.params_.cam.AddUse(c.follow.cam_table);
  ax.follow_mode = kAxisModeCam;
  ax.motion_flags &= ~(AXF_NO_FOLLOW_CHECK | AXF_MASTER_IS_GROUP);
  ax.motion_flags |= AXF_CAM_TABLE_HELD;
  ax.state = AXS_FOLLOWING;
  return kOk;
}

FwResult AxisKernel::Phase(int a, const AxisCommandRecord& c) {
  AxisRecord& ax = Axis(a);
  // A shift starts from synchronisation: a follower still catching up (its
  // correction profile in use), or stopping, cannot take one.
  const bool synchronised = FwPhaseKind(ax.phase).synchronised;
  if (ax.state != AXS_FOLLOWING || !synchronised || (ax.motion_flags & (AXF_CORRECTION | AXF_NO_FOLLOW_CHECK)) != 0) {
    return kInvalidState;
  }
  FwResult code = kOk;
  if (StartRefused(a, c.speed.direction, code, false)) return code;
  if (c.follow.master == a) return MVX_ERR_AX_SAME_AS_MASTER_AXIS;
  if (c.speed.driving_velocity <= 0) return MVX_ERR_AX_INVALID_HIGH_VEL_PARAM;
  if ((ax.image.follow.options & 0x2) != 0) return MVX_ERR_AX_INVALID_EGEAR_MODE;
  ax.correction.distance = c.value;
  FwInitCorrection(c.speed.acceleration, c.speed.deceleration, c.speed.driving_velocity,
                   static_cast<std::int8_t>(c.speed.direction), ax.correction);
  ax.motion_flags |= AXF_CORRECTION | AXF_CORRECTION_READY;
  ax.change_request = CHG_PHASE;
  return kOk;
}

FwResult AxisKernel::GantryIn(int a, const AxisCommandRecord& c) {
  AxisRecord& ax = Axis(a);
  if (Blocked(ax)) return kInvalidState;
  FwResult code = kOk;
  if (StartRefused(a, c.speed.direction, code, false)) return code;
  const std::uint8_t master = c.follow.master;
  if (master == a) return MVX_ERR_AX_SAME_AS_MASTER_AXIS;
  if (master >= Count()) return kBadIndex;
  // The slave would take the master's velocity in one cycle: a gantry is
  // engaged on a standing master.
  const AxisStatusBlock& ms = Status(master);
  if (ms.command_velocity != 0 || ms.cycle_pulses != 0) return kInvalidState;
  ax.image = c;
  FwCoupleGantry(ax, master, Set());
  ax.motion_flags &= ~(AXF_NO_FOLLOW_CHECK | AXF_MASTER_IS_GROUP);
  ax.state = AXS_FOLLOWING;
  ax.follow_mode = kAxisModeGantry;
  return kOk;
}

}  // namespace simcard::fw
