// The group table, with the robot group's parameters.
#include <cstring>

#include "mvx/error_codes.h"
#include "platform/core/numeric.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/group_record.h"
#include "simcard/firmware/param_tables.h"
#include "simcard/firmware/robot.h"
#include "simcard/protocol/fw_params.h"

namespace simcard::fw {

namespace {

constexpr FwResult kOk = MVX_SUCCESS;
// The answer both for ids that the table does not handle and for ids whose motion feature the
// model lacks.
constexpr FwResult kNotServed = MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;

// Must stay in step with the switches in RobotSet and GroupGet, whose default branches take
// whatever is left over. An id added here without a case of its own there would be stored into,
// and read from, the ratio's denominator.
bool IsRobotId(std::uint16_t id) {
  switch (id) {
    case FWP_GP_HAND_MODE: case FWP_GP_LENGTH_ARM1: case FWP_GP_LENGTH_ARM2: case FWP_GP_LENGTH_ARM3:
    case FWP_GP_CSYS: case FWP_GP_JOG_AXIS: case FWP_GP_RZ_COUPLING: case FWP_GP_RZCF_NUMERATOR:
    case FWP_GP_RZCF_DENOMINATOR:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The internal flag matters only for a set and the answer only for a get. GroupGet writes the
// answer for a single id, so for the others it keeps what the caller put in it.
FwResult ParamTables::Group(int group, SystemCommandBlock& c, bool set, bool internal, std::uint32_t& answer) {
  return set ? GroupSet(group, c, internal) : GroupGet(group, c, answer);
}

// Wraps the value in a one-word command, so firmware writes pass the same range checks and side
// effects as commands do.
FwResult ParamTables::SetGroupInternal(int group, std::uint16_t id, std::uint32_t value) {
  SystemCommandBlock c = OneWordSet(id, group, value);
  return GroupSet(group, c, true);
}

// The robot group is open between its open and close commands: its members
// make it a group of at least two axes, which its published state shows.
bool ParamTables::RobotGroupOpen(int group) const {
  // A group in error stop counts as open too; callers that must exclude it also ask
  // RobotGroupInError.
  return fw_.Shadow().group_status[group].state != GP_PUB_DISABLED;
}

bool ParamTables::RobotGroupInError(int group) const {
  return fw_.Shadow().group_status[group].state == GP_PUB_ERROR_STOP;
}

// The arm configuration of the current pose: 0 with J2 > 0, 1 with J2 < 0,
// 2 (undetermined) with J2 = 0. J2 is axis 1.
int ParamTables::CurrentHand() const { return RobotKernel(fw_).RbHandOfCurrentPose(); }

// The robot ids of the group table (the caller checked IsRobotId).
FwResult ParamTables::RobotSet(int group, SystemCommandBlock& c, bool internal) {
  Firmware& f = fw_;
  GroupParamBlock& g = f.Params().group[group];
  RobotParams& r = f.Params().robot;
  const std::uint32_t v = c.data[0];
  // The same word read as signed, for the fields that are stored signed.
  const auto sv = static_cast<std::int32_t>(v);
  // Comes before the internal flag is considered, so no caller gets past a missing robot feature.
  if ((f.MotionFeatures() & kMotionFeatRobot) == 0) return kNotServed;
  const bool open = internal || RobotGroupOpen(group);
  // Stricter than open. In error stop, open is true and usable is false, so an arm length is still
  // accepted while a new coordinate system or jog axis is refused.
  const bool usable = internal || (RobotGroupOpen(group) && !RobotGroupInError(group));
  switch (c.id) {
    case FWP_GP_HAND_MODE: {
      if (v > 1) return MVX_ERR_RB_HAND_DIR_INVALID;
      if (!internal) {
        // A closed group gets the hand error here, not the state error that the other robot ids
        // answer.
        if (!RobotGroupOpen(group)) return MVX_ERR_RB_HAND_DIR_INVALID;
        const int hand = CurrentHand();
        // An outside caller can only confirm the hand the arm already has. With J2 < 0 the hand is
        // 1, so 1 is accepted and 0 refused; with J2 = 0 the pose does not decide and both pass.
        if (hand != 2 && static_cast<std::uint32_t>(hand) != v) return MVX_ERR_RB_HAND_DIR_INVALID;
      }
      r.hand_mode = static_cast<std::uint8_t>(v);
      return kOk;
    }
    case FWP_GP_LENGTH_ARM1: case FWP_GP_LENGTH_ARM2: {
      // Tested before the state, so a zero length sent to a closed group answers the length error.
      if (v == 0) return MVX_ERR_RB_ARM_LENGTH_INVALID;
      if (!open) return MVX_ERR_RB_STATE_INVALID;
      RbSetArmLength(r, c.id == FWP_GP_LENGTH_ARM1 ? 0 : 1, static_cast<double>(v));
      // The reach beyond L1 + L2 that a target may lie follows the arms.
      RbUpdateReachTolerance(r, f.Params().axis[0].pulse_factor);
      return kOk;
    }
    // Arm 3 is not part of the L1 + L2 reach, so the tolerance is not recomputed, and a length of
    // 0 is accepted.
    case FWP_GP_LENGTH_ARM3:
      if (!open) return MVX_ERR_RB_STATE_INVALID;
      RbSetArmLength(r, 2, static_cast<double>(v));
      return kOk;
    case FWP_GP_CSYS:
      // Range first, then state; the jog axis below does it the other way round. On a closed
      // group, a value of 2 here answers the coordinate system error, while a jog axis of 4
      // answers the state error.
      if (v > 1) return MVX_ERR_RB_COORDINATE_SYSTEM_INVALID;
      if (!usable) return MVX_ERR_RB_STATE_INVALID;
      g.csys = v;
      // Called after the store, so that it runs with the new coordinate system in place.
      RobotKernel(f).ReArmHandWheel(group, true);
      return kOk;
    case FWP_GP_JOG_AXIS:
      if (!usable) return MVX_ERR_RB_STATE_INVALID;
      if (v > 3) return MVX_ERR_RB_AXIS_COORDINATE_SYSTEM_INVALID;
      g.jog_axis = v;
      RobotKernel(f).ReArmHandWheel(group, true);
      return kOk;
    case FWP_GP_RZ_COUPLING:
      if (!open) return MVX_ERR_RB_STATE_INVALID;
      if (v > 1) return MVX_ERR_RB_AXIS_COORDINATE_SYSTEM_INVALID;
      r.rz_coupling = sv;
      return kOk;
    default: {  // FWP_GP_RZCF_NUMERATOR, FWP_GP_RZCF_DENOMINATOR
      if (!open) return MVX_ERR_RB_STATE_INVALID;
      if (v == 0) return MVX_ERR_DEV_INVALID_PARAM;
      (c.id == FWP_GP_RZCF_NUMERATOR ? r.rz_numerator : r.rz_denominator) = sv;
      // The factor is the ratio times 1000, so 3 over 2 gives 1500.0. Converting to double before
      // multiplying avoids integer overflow. The zero test covers a numerator written while the
      // denominator is still zeroed.
      r.rz_factor = r.rz_denominator != 0
                        ? static_cast<double>(r.rz_numerator) * 1000.0 / static_cast<double>(r.rz_denominator)
                        : 0.0;
      return kOk;
    }
  }
}

FwResult ParamTables::GroupSet(int group, SystemCommandBlock& c, bool internal) {
  // Robot ids leave here, so the switch below handles only the ids that every group has.
  if (IsRobotId(c.id)) return RobotSet(group, c, internal);
  Firmware& f = fw_;
  GroupParamBlock& g = f.Params().group[group];
  const ModelProfile* m = f.Model();
  // Without a model each limit is 0, so only the value 0 passes the speed, acceleration and jerk
  // checks. The internal flag does not change that.
  const auto model_word = [&](std::size_t w) -> std::uint32_t { return m ? m->axis_features[w] : 0; };
  const std::uint32_t v = c.data[0];

  switch (c.id) {
    case FWP_GP_VEL_LOW:
      if (v > model_word(kAxFeatMaxVel)) return MVX_ERR_GP_INVALID_START_VEL_PARAM;
      g.vel_low = v;
      return kOk;
    case FWP_GP_VEL_HIGH:
      if (v > model_word(kAxFeatMaxVel)) return MVX_ERR_GP_INVALID_DRIVING_VEL_PARAM;
      g.vel_high = v;
      return kOk;
    case FWP_GP_ACC:
      if (v > model_word(kAxFeatMaxAcc)) return MVX_ERR_GP_INVALID_ACC_PARAM;
      g.acc = v;
      return kOk;
    case FWP_GP_DEC:
      if (v > model_word(kAxFeatMaxDec)) return MVX_ERR_GP_INVALID_DEC_PARAM;
      g.dec = v;
      return kOk;
    case FWP_GP_JERK:
      if (v > model_word(kAxFeat1029)) return MVX_ERR_GP_INVALID_JERK_PARAM;
      g.jerk = static_cast<std::uint8_t>(v);
      return kOk;
    case FWP_GP_REF_PLANE:
      // The plane picks one of three member pairs.
      if (v > 2) return MVX_ERR_DEV_INVALID_PARAM;
      g.ref_plane = v;
      return kOk;
    case FWP_GP_JERK_PERCENT:
      if (v > 50) return MVX_ERR_GP_INVALID_JERK_PARAM;
      // Held as a float; GroupGet turns it back into a word with PercentWord.
      g.jerk_percent = static_cast<float>(v);
      return kOk;
    case FWP_GP_2567:
      if ((f.MotionFeatures() & kMotionFeatPathKind2) == 0) return kNotServed;
      g.blend_time = v;
      return kOk;
    case FWP_GP_SF_ENABLE:
      if ((f.MotionFeatures() & kMotionFeatSfEnable) == 0) return kNotServed;
      // Only the lowest bit counts: 3 enables and 2 disables.
      g.sf_enable = static_cast<std::uint8_t>(v & 1);
      return kOk;
    case FWP_GP_2819:
      // Any write clears the flag; the value sent is not read.
      g.in_stop_flag = 0;
      return kOk;
    default:  // FWP_GP_2310, FWP_GP_2313, FWP_GP_2565, FWP_GP_PATH_INDEX_STATUS and any other
      return kNotServed;
  }
}

// The command block doubles as the reply: the value replaces the first data word, which on a set
// carries the input.
FwResult ParamTables::GroupGet(int group, SystemCommandBlock& c, std::uint32_t& answer) {
  Firmware& f = fw_;
  const GroupParamBlock& g = f.Params().group[group];
  const RobotParams& r = f.Params().robot;
  std::uint32_t& out = c.data[0];

  if (IsRobotId(c.id)) {
    if ((f.MotionFeatures() & kMotionFeatRobot) == 0) return kNotServed;
    switch (c.id) {
      case FWP_GP_HAND_MODE: out = r.hand_mode; break;
      // Arm lengths are kept as doubles, so the reply drops any fraction.
      case FWP_GP_LENGTH_ARM1: out = platform::TruncToU32(r.arm[0]); break;
      case FWP_GP_LENGTH_ARM2: out = platform::TruncToU32(r.arm[1]); break;
      case FWP_GP_LENGTH_ARM3: out = platform::TruncToU32(r.arm[2]); break;
      case FWP_GP_CSYS: out = g.csys; break;
      case FWP_GP_JOG_AXIS: out = g.jog_axis; break;
      case FWP_GP_RZ_COUPLING: out = static_cast<std::uint32_t>(r.rz_coupling); break;
      case FWP_GP_RZCF_NUMERATOR: out = static_cast<std::uint32_t>(r.rz_numerator); break;
      default: out = static_cast<std::uint32_t>(r.rz_denominator); break;
    }
    return kOk;
  }

  switch (c.id) {
    case FWP_GP_VEL_LOW: out = g.vel_low; return kOk;
    case FWP_GP_VEL_HIGH: out = g.vel_high; return kOk;
    case FWP_GP_ACC: out = g.acc; return kOk;
    case FWP_GP_DEC: out = g.dec; return kOk;
    case FWP_GP_JERK: out = g.jerk; return kOk;
    case FWP_GP_2310: out = static_cast<std::uint32_t>(group); return kOk;
    case FWP_GP_REF_PLANE: out = g.ref_plane; return kOk;
    case FWP_GP_JERK_PERCENT: out = PercentWord(g.jerk_percent); return kOk;
    case FWP_GP_2565: {
      std::uint32_t n = 0;
      for (std::uint8_t a : f.Shadow().group_status[group].members) {
        // Empty member slots hold kNoMember, so the result is the number of axes in the group, not
        // the size of the array.
        if (a != kNoMember) ++n;
      }
      out = n;
      return kOk;
    }
    case FWP_GP_SF_ENABLE: out = g.sf_enable; return kOk;
    case FWP_GP_PATH_INDEX_STATUS:
      // The one reply longer than a word. The length is set before the call, so it is in place
      // whatever PathSlotStatus returns, and c.data must have room for that many words.
      answer = kPathSlotStatusWords;
      return f.PathSlotStatus(group, c.sub_index, c.data);
    case FWP_GP_2819: out = g.in_stop_flag; return kOk;
    default:  // FWP_GP_2313, FWP_GP_2567 and any other
      return kNotServed;
  }
}

}  // namespace simcard::fw
