#include "simcard/firmware/axis_record.h"

#include <algorithm>

#include "platform/core/numeric.h"

namespace simcard::fw {
namespace {

using platform::TruncToI32;

// What every arming operation resets first.
void ResetForArming(AxisRecord& a) {
  FwResetProfile(a);
  // A deceleration still pending from a motion that ended before its
  // constant phase (an emergency stop in a lowering) is not this one's.
  a.motion_flags &= ~(kArmClearedFlags | AXF_NEW_DEC_PENDING);
  a.end_delay = 2;
  a.position_base = a.status ? a.status->command_position : 0;
  a.position = 0;
  a.prev_position = 0;
  a.exact_position = 0.0;
}

bool IsSCurve(const AxisRecord& a) { return a.speed().profile_type != 0; }

void SetStartPhase(AxisRecord& a) {
  const SpeedBlock& sb = a.speed();
  const bool flat = sb.start_velocity == sb.driving_velocity;
  if (IsSCurve(a)) {
    a.phase = flat ? PH_S_CONST : PH_S_JERK_UP;
  } else {
    a.phase = flat ? PH_T_CONST : PH_T_ACC;
  }
}

// The S-curve velocity marks of a ramp from the start to the driving
// velocity, the same for the acceleration and the deceleration sections.
void SetSCurveMarks(AxisRecord& a) {
  const SpeedBlock& sb = a.speed();
  const double pct = FwJerkPercent(a);
  const double vs = sb.start_velocity;
  const double dv = static_cast<double>(sb.driving_velocity) - vs;
  const std::int32_t low = TruncToI32(vs + platform::ClipDiv(dv * 0.5 * pct, 100.0 - pct));
  const std::int32_t high = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(static_cast<std::int64_t>(sb.driving_velocity) + sb.start_velocity - low, INT32_MIN,
                               INT32_MAX));
  a.v_jerk_up_end = low;
  a.v_jerk_down_start = high;
  a.v_final_jerk_down = low;
  a.v_decel_jerk_up_end = high;
}

void ClearSCurveMarks(AxisRecord& a) {
  a.v_jerk_up_end = a.v_jerk_down_start = a.v_final_jerk_down = a.v_decel_jerk_up_end = 0;
}

void StartFromStartVelocity(AxisRecord& a) {
  a.vbeg = a.speed().start_velocity;
  a.prev_velocity = static_cast<float>(a.speed().start_velocity);
}

// A follower that is already engaged keeps up with its master's start.
void PrimeFollower(AxisRecord& a) {
  AxisRecord* f = a.follower;
  if (!f) return;
  const float vs = static_cast<float>(a.speed().start_velocity);
  if (f->phase == PH_GEAR_SYNC) {
    f->prev_velocity = vs * f->image.follow.ratio;
  } else if (f->phase == PH_GANTRY) {
    f->prev_velocity = vs;
  }
}


// Ends a group or tangent following: the master's followers are unlinked.
void UnlinkFollowing(AxisRecord& a, const AxisSet& set, bool clear_group_flag) {
  if (a.state != AXS_FOLLOWING) return;
  const std::uint8_t master = a.image.follow.master;
  if (a.motion_flags & AXF_MASTER_IS_GROUP) {
    if (clear_group_flag) a.motion_flags &= ~AXF_MASTER_IS_GROUP;
    if (!set.groups || master >= set.group_count) return;
    for (std::uint8_t m : set.groups[master].members) {
      if (m < set.count) set.axes[m].follower = nullptr;
    }
    return;
  }
  if (a.follow_mode == kAxisModeGear || a.follow_mode == kAxisModeGantry || a.follow_mode == kAxisModeCam) return;
  if (master < set.count) set.axes[master].follower = nullptr;
}

}  // namespace

void FwResetAxisRecord(AxisRecord& a, std::uint8_t index, AxisStatusBlock* status, const AxisParamBlock* params) {
  a = AxisRecord{};
  a.index = index;
  a.status = status;
  a.params = params;
  a.state = AXS_CLOSED;
  a.mode_flags = kModePelIsError | kModeMelIsError;
}

namespace {

// What every arming does: the generator reset, the start phase (ramped, or
// constant at the start velocity), the distance, the S-curve marks, the
// start velocity, and an engaged follower's start.
void Arm(AxisRecord& a, bool ramped, std::int32_t distance) {
  ResetForArming(a);
  if (ramped) {
    SetStartPhase(a);
    SetSCurveMarks(a);
  } else {
    a.phase = PH_T_CONST;
    ClearSCurveMarks(a);
  }
  a.remaining = distance;
  a.target_distance = distance;
  FwTakeMotionRates(a);
  StartFromStartVelocity(a);
  PrimeFollower(a);
}

}  // namespace

std::uint32_t FwPreparePtpProfile(AxisRecord& a) {
  Arm(a, true, a.image.value);
  a.decel_distance = FwAdjustDecelDistance(a.speed().decel_distance, a.speed().profile_type,
                                           a.speed().driving_velocity);
  return 0;
}

std::uint32_t FwPrepareVelocityProfile(AxisRecord& a) {
  Arm(a, true, 0);
  return 0;
}

std::uint32_t FwPrepareConstVelocity(AxisRecord& a) {
  Arm(a, false, 0);
  return 0;
}

std::uint32_t FwPrepareConstPtp(AxisRecord& a) {
  a.speed().driving_velocity = a.speed().start_velocity;
  Arm(a, false, a.image.value);
  a.decel_distance = 0;
  return 0;
}

std::uint32_t FwStopDec(AxisRecord& a) {
  a.motion_flags &= ~(AXF_FOLLOW_BIT | AXF_CAM_STARTED | AXF_CORRECTION_READY | AXF_NEW_DEC_PENDING);
  a.correction.phase = 2;  // a phase shift decelerates too
  // A superimposed move ends here: the stop takes over the velocity the
  // axis has, its part included, and runs it down at the axis's own rate
  // (its first cycle's travel taken from that velocity too). Once the
  // motion under it has ended, the added move runs alone and ramps down at
  // its own deceleration instead (the phase set above).
  if ((a.motion_flags & AXF_IMPOSE) && a.phase != PH_IDLE) {
    a.motion_flags &= ~AXF_IMPOSE;
    a.prev_velocity = a.velocity;
  }
  FwReleaseCamTable(a);
  a.motion_flags |= AXF_NO_FOLLOW_CHECK;
  // A motion above its start velocity ramps down, also in a cycle that
  // happened to emit no pulse (below 1,000 pulses/s most cycles emit none):
  // ending it at once would drop the velocity by more than its rate.
  const bool ramp = static_cast<float>(a.speed().start_velocity) < a.velocity;
  a.change_request = ramp ? CHG_STOP : CHG_ABORT;
  return 0;
}

std::uint32_t FwStopImmediate(AxisRecord& a) {
  a.motion_flags &= ~(AXF_FOLLOW_BIT | AXF_CAM_STARTED | AXF_CORRECTION_READY);
  FwReleaseCamTable(a);
  a.motion_flags |= AXF_NO_FOLLOW_CHECK;
  a.change_request = CHG_ABORT;
  return 0;
}

std::uint32_t FwStopDecFollow(AxisRecord& a, const AxisSet& set) {
  FwStopDec(a);
  UnlinkFollowing(a, set, true);
  return 0;
}

std::uint32_t FwStopImmediateFollow(AxisRecord& a, const AxisSet& set) {
  FwStopImmediate(a);
  UnlinkFollowing(a, set, false);
  return 0;
}

std::int32_t FwAdjustDecelDistance(std::int32_t distance, std::uint8_t profile_type, std::int32_t driving_velocity) {
  if (profile_type == 0 || distance == 0) return distance;
  const std::int32_t half = TruncToI32(static_cast<double>(driving_velocity) * 0.001) >> 1;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(static_cast<std::int64_t>(distance) - half, INT32_MIN, INT32_MAX));
}

std::uint16_t FwPublishedAxisState(const AxisRecord& a) {
  std::uint16_t n = AX_STATE_UNKNOWN;
  switch (a.state) {
    case AXS_CLOSED:
      n = AX_STATE_DISABLED;
      break;
    case AXS_READY:
      n = (a.mode_flags & kModeHoming) ? AX_STATE_HOMING : AX_STATE_READY;
      break;
    case AXS_PTP:
      n = AX_STATE_PTP;
      break;
    case AXS_VELOCITY:
      n = AX_STATE_CONTI;
      break;
    case AXS_HOME_SEARCH:
    case AXS_HOME_MOVE:
      n = AX_STATE_HOMING;
      break;
    case AXS_GROUP_MOTION:
    case AXS_FOLLOWING:
    case 0x100:
    case 0x400:
      n = AX_STATE_SYNC;
      break;
    case AXS_ERROR_STOP:
      n = AX_STATE_ERROR_STOP;
      break;
    default:
      break;
  }
  if ((a.motion_flags & AXF_NO_FOLLOW_CHECK) &&
      (a.state == AXS_PTP || a.state == AXS_VELOCITY || a.state == AXS_FOLLOWING || a.state == 0x100)) {
    n = AX_STATE_STOPPING;
  }
  if (a.state != AXS_ERROR_STOP) {
    if (a.follow_mode == kAxisModeExtJog) n = AX_STATE_EXT_JOG;
    if (a.follow_mode == kAxisModeExtMpg) n = AX_STATE_EXT_MPG;
  }
  return n;
}

void FwPublishAxisStates(const AxisSet& set) {
  for (int i = 0; i < set.count; ++i) {
    AxisRecord& a = set.axes[i];
    if (!a.status) continue;
    a.status->motion_status = a.motion_word;
    a.status->state = FwPublishedAxisState(a);
  }
}

void FwReleaseCamTable(AxisRecord& a) {
  if (!(a.motion_flags & AXF_CAM_TABLE_HELD)) return;
  a.motion_flags &= ~AXF_CAM_TABLE_HELD;
  if (a.cam_table != nullptr && a.cam_table->info.in_use > 0) --a.cam_table->info.in_use;
}

namespace {

// The generator reset of every coupling, and the fields a following
// profile starts from.
void ResetForCoupling(AxisRecord& a, std::int32_t start_velocity) {
  ResetForArming(a);
  a.position = 0;
  a.remaining = 0;
  a.prev_velocity = 0.0f;
  a.vbeg = start_velocity;
}

AxisRecord* MasterAxis(const AxisRecord& a, const AxisSet& set) {
  const std::uint8_t m = a.image.follow.master;
  return m < set.count ? &set.axes[m] : nullptr;
}

void Follow(AxisRecord& master, AxisRecord& a, bool gantry) {
  master.follower = &a;
  if (gantry) {
    master.motion_flags |= AXF_GANTRY_MASTER;
  } else {
    master.motion_flags &= ~AXF_GANTRY_MASTER;
  }
}

}  // namespace

void FwCoupleGear(AxisRecord& a, const AxisSet& set) {
  ResetForCoupling(a, a.speed().start_velocity);
  const std::uint8_t m = a.image.follow.master;
  AxisRecord* master = MasterAxis(a, set);
  a.master_status = master ? master->status : (m == kMasterExternalInput ? set.device_status : nullptr);
  const AxisStatusBlock* ms = a.master_status;
  const bool actual = (a.image.follow.options & 0x1) != 0;
  const bool align = (a.image.follow.options & 0x2) != 0;
  // (A slow master moves without a pulse in most cycles: its velocity says
  // whether it stands.)
  const bool standing = ms == nullptr || (ms->cycle_pulses == 0 && ms->command_velocity == 0);
  const bool aligned = !align || (ms != nullptr && a.status != nullptr &&
                                  ms->command_position_mod == a.status->command_position_mod);
  if (standing && aligned) {
    a.phase = PH_GEAR_SYNC;
    const std::int32_t p = ms == nullptr ? 0 : (actual ? ms->actual_position : ms->command_position);
    const std::int32_t backlash = master ? master->backlash_accumulated : 0;
    a.gear_reference = static_cast<std::int32_t>(static_cast<std::uint32_t>(p) - static_cast<std::uint32_t>(backlash));
  } else {
    a.phase = PH_GEAR_ACC;
  }
  a.last_gear_output = 0;
  // The link registers of master and slave belong to a pulse-generator
  // feature that the register model does not have.
  if (master) Follow(*master, a, false);
  a.motion_flags &= ~(AXF_NO_FOLLOW_CHECK | AXF_MASTER_IS_GROUP);
  a.state = AXS_FOLLOWING;
}

void FwCoupleGantry(AxisRecord& a, std::uint8_t m, const AxisSet& set) {
  ResetForCoupling(a, 0);
  a.phase = PH_GANTRY;
  if (m >= set.count) return;
  AxisRecord& master = set.axes[m];
  a.master_status = master.status;
  if (master.status != nullptr && a.status != nullptr) {
    a.gantry_offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(master.status->actual_position) -
                                                static_cast<std::uint32_t>(a.status->actual_position));
  }
  Follow(master, a, true);
}

void FwCoupleCam(AxisRecord& a, const AxisSet& set) {
  ResetForCoupling(a, a.speed().start_velocity);
  a.motion_flags &= ~AXF_CAM_STARTED;
  a.phase = PH_CAM_ENGAGE;
  AxisRecord* master = MasterAxis(a, set);
  if (master) Follow(*master, a, false);
  a.master_status = master ? master->status : nullptr;
  a.cam_table_index = a.image.follow.cam_table;
  a.cam_table = set.cams != nullptr && a.cam_table_index < CamStore::kTables ? &set.cams->table(a.cam_table_index)
                                                                              : nullptr;
}

void FwCoupleGroup(AxisRecord& a, std::uint16_t phase, const AxisSet& set) {
  ResetForCoupling(a, a.speed().start_velocity);
  a.phase = phase;
  // The group's status block is looked up by the following kernel; its
  // layout is not an axis's.
  a.master_status = nullptr;
  const std::uint8_t g = a.image.follow.master;
  if (set.groups != nullptr && g < set.group_count) {
    for (std::uint8_t m : set.groups[g].members) {
      if (m < set.count) Follow(set.axes[m], a, false);
    }
  }
  a.motion_flags &= ~AXF_NO_FOLLOW_CHECK;
  a.motion_flags |= AXF_MASTER_IS_GROUP;
  a.state = AXS_FOLLOWING;
}

void FwClearFollowAccumulators(ProfileRecord& r) {
  r.position = 0;
  r.prev_position = 0;
  r.exact_position = 0.0;
  r.prev_velocity = 0.0f;
}

}  // namespace simcard::fw
