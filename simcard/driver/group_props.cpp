/*
 * Serves a group's properties by number from one table, so that getter, setter and property
 * listing share the same widths, checks and firmware parameters. A get finds the row, checks the
 * caller's size, then forms the value from the handle or from a mailbox read. A set runs the row's
 * check, writes the resulting word to the mailbox, and copies it into the group handle once the
 * write has succeeded. Profile values travel as integers scaled by the group's unit factor, so the
 * handle holds scaled words and a get divides them back.
 */
#include "simcard/driver/group_props.h"

#include <cmath>
#include <cstring>

#include "mvx/properties.h"
#include "platform/core/numeric.h"
#include "simcard/driver/group_handles.h"
#include "simcard/driver/pipe_client.h"
#include "simcard/driver/prop_shapes.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"

namespace tessa {
namespace {

// How the getter forms a value.
enum class Get : std::uint8_t {
  kNone,          // not served
  kProfile,       // the handle's profile word, unsigned, divided by the group's factor
  kJerk,          // the handle's jerk mode
  kIndex,         // the handle's group index
  kUnitFactor,    // the group's factor truncated
  kWord,          // mailbox word
  kThousandths,   // mailbox word, unsigned, / 1000
};

// The setter's rule, in order of its checks.
enum class Set : std::uint8_t {
  kNone,          // not served
  kVelLow,        // x UF above the first member's MaxVel (taken again)
  kVelHigh,       // x UF above the velocity bound, or 0
  kAcc,           // x UF above the acceleration bound, or 0
  kDec,           // x UF above the deceleration bound, or 0
  kJerk,          // within 1e-15 of 1 sends 1, of 0 sends 0
  kAtMost,        // unsigned above `limit`
  kPercent,       // 1 to 50, sent truncated
  kEvenWord,      // above 0xFFFF or odd
  kAny,           // no check
  kZeroOrOne,
  kArmAbove0,     // not above 0; sent x 1000
  kArmAtLeast0,   // below 0; sent x 1000
};

// The handle's copy a successful set keeps.
enum class Copy : std::uint8_t {
  kNone, kVelLow, kVelHigh, kAcc, kDec, kJerk, kRefPlane, kPercent, kBlendTime, kSpeedForward,
  kArm1, kArm2, kArm3, kHandMode, kRzCoupling, kRzNumerator, kRzDenominator,
};

// Getter, setter and width must agree within a row. kProfile, kJerk and kThousandths produce a
// double and need width 8, while the other getters produce a 32-bit word and need width 4. On the
// set side the scaled, jerk and percent rules read the double, and the rest read the word.
struct Row {
  std::uint32_t id;
  std::uint8_t width;
  // 0 in rows answered from the handle alone; those have no setter either, so the 0 never reaches
  // the mailbox.
  std::uint16_t param;  // firmware parameter of the group
  Get get;
  Set set;
  // Also tells a kProfile getter which profile word to read, so such a row must name one of the
  // two velocities, acc or dec.
  Copy copy;
  std::uint32_t limit;
  MvxErrorCode code;    // the set rule's answer
};

using namespace simcard;
constexpr MvxErrorCode kBad = MVX_ERR_INVALID_INPUT_PARAM;

// Two ids share FWP_GP_SF_ENABLE and the same handle copy, so a set through either one updates
// both. Rows with a setter but Copy::kNone, such as the coordinate system and jog axis, leave
// nothing in the handle; their current value comes from a mailbox read.
constexpr Row kRows[] = {
    {MVX_PROP_GP_VEL_LOW, 8, FWP_GP_VEL_LOW, Get::kProfile, Set::kVelLow, Copy::kVelLow, 0,
     MVX_ERR_INVALID_ROBOT_STARTING_VEL_PARAM},
    {MVX_PROP_GP_VEL_HIGH, 8, FWP_GP_VEL_HIGH, Get::kProfile, Set::kVelHigh, Copy::kVelHigh, 0,
     MVX_ERR_INVALID_ROBOT_DRIVING_VEL_PARAM},
    {MVX_PROP_GP_ACC, 8, FWP_GP_ACC, Get::kProfile, Set::kAcc, Copy::kAcc, 0, MVX_ERR_INVALID_ROBOT_ACC_PARAM},
    {MVX_PROP_GP_DEC, 8, FWP_GP_DEC, Get::kProfile, Set::kDec, Copy::kDec, 0, MVX_ERR_INVALID_ROBOT_DEC_PARAM},
    {MVX_PROP_GP_JERK, 8, FWP_GP_JERK, Get::kJerk, Set::kJerk, Copy::kJerk, 0, MVX_ERR_INVALID_ROBOT_JERK_PARAM},
    {MVX_PROP_GP_INDEX, 4, 0, Get::kIndex, Set::kNone, Copy::kNone, 0, 0},
    {MVX_PROP_GP_REF_PLANE, 4, FWP_GP_REF_PLANE, Get::kWord, Set::kAtMost, Copy::kRefPlane, 2, kBad},
    {MVX_PROP_GP_JERK_PERCENT, 8, FWP_GP_JERK_PERCENT, Get::kNone, Set::kPercent, Copy::kPercent, 0,
     MVX_ERR_INVALID_GROUP_JERK_PARAM},
    {MVX_PROP_GP_PLS_PER_UNIT, 4, 0, Get::kUnitFactor, Set::kNone, Copy::kNone, 0, 0},
    // The service answers 806 itself, with the group's member-axis mask.
    {MVX_PROP_GP_PARAM_806, 4, 806, Get::kWord, Set::kNone, Copy::kNone, 0, 0},
    {MVX_PROP_GP_PARAM_808, 4, FWP_GP_2567, Get::kWord, Set::kEvenWord, Copy::kBlendTime, 0, kBad},
    {MVX_PROP_GP_SPD_FWD, 4, FWP_GP_SF_ENABLE, Get::kWord, Set::kAny, Copy::kSpeedForward, 0, 0},
    {MVX_PROP_RB_LENGTH_ARM_1, 8, FWP_GP_LENGTH_ARM1, Get::kThousandths, Set::kArmAbove0, Copy::kArm1, 0, kBad},
    {MVX_PROP_RB_LENGTH_ARM_2, 8, FWP_GP_LENGTH_ARM2, Get::kThousandths, Set::kArmAbove0, Copy::kArm2, 0, kBad},
    {MVX_PROP_RB_LENGTH_ARM_3, 8, FWP_GP_LENGTH_ARM3, Get::kThousandths, Set::kArmAtLeast0, Copy::kArm3, 0, kBad},
    {MVX_PROP_RB_HAND_MODE, 4, FWP_GP_HAND_MODE, Get::kWord, Set::kAny, Copy::kHandMode, 0, 0},
    {MVX_PROP_RB_SF_ENABLE, 4, FWP_GP_SF_ENABLE, Get::kWord, Set::kAny, Copy::kSpeedForward, 0, 0},
    {MVX_PROP_RB_CSYS, 4, FWP_GP_CSYS, Get::kWord, Set::kAtMost, Copy::kNone, 8, kBad},
    {MVX_PROP_RB_JOG_AXIS, 4, FWP_GP_JOG_AXIS, Get::kWord, Set::kAtMost, Copy::kNone, 8, kBad},
    {MVX_PROP_RB_RZ_COUPLING, 4, FWP_GP_RZ_COUPLING, Get::kWord, Set::kZeroOrOne, Copy::kRzCoupling, 0, kBad},
    {MVX_PROP_RB_RZCF_NUMERATOR, 4, FWP_GP_RZCF_NUMERATOR, Get::kWord, Set::kAny, Copy::kRzNumerator, 0, 0},
    {MVX_PROP_RB_RZCF_DENOMINATOR, 4, FWP_GP_RZCF_DENOMINATOR, Get::kWord, Set::kAny, Copy::kRzDenominator, 0, 0},
};
// The robot names of 701 to 705 and 709: the same rows.
struct Alias {
  std::uint32_t robot_id;
  std::uint32_t group_id;
};
constexpr Alias kRobotAliases[] = {
    {MVX_PROP_RB_VEL_LOW, MVX_PROP_GP_VEL_LOW}, {MVX_PROP_RB_VEL_HIGH, MVX_PROP_GP_VEL_HIGH},
    {MVX_PROP_RB_ACC, MVX_PROP_GP_ACC},         {MVX_PROP_RB_DEC, MVX_PROP_GP_DEC},
    {MVX_PROP_RB_JERK, MVX_PROP_GP_JERK},       {MVX_PROP_RB_REF_PLANE, MVX_PROP_GP_REF_PLANE},
};
// 22 rows plus 6 aliases; adding or removing a property means changing this number too.
static_assert(sizeof kRows / sizeof kRows[0] + sizeof kRobotAliases / sizeof kRobotAliases[0] == 28);

// An alias is first replaced by its group id, so the returned row carries the group id and not the
// one asked for. Null for an unknown id.
const Row* FindRow(std::uint32_t id) {
  for (const Alias& a : kRobotAliases) {
    if (a.robot_id == id) id = a.group_id;
  }
  for (const Row& r : kRows) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

MvxErrorCode ReadParam(GpHandleBlock& g, std::uint16_t param, std::uint32_t* word) {
  return TessaMailbox(g.pipe, IOCTL_DEV_READ_MAILBOX, g.group_index, param, 0, 1, nullptr, word);
}

MvxErrorCode WriteParam(GpHandleBlock& g, std::uint16_t param, std::uint32_t word) {
  return TessaMailbox(g.pipe, IOCTL_DEV_WRITE_MAILBOX, g.group_index, param, 0, 1, &word, nullptr);
}

std::uint32_t ProfileWord(const GpHandleBlock& g, Copy which) {
  switch (which) {
    case Copy::kVelLow: return g.profile.vel_low;
    case Copy::kVelHigh: return g.profile.vel_high;
    case Copy::kAcc: return g.profile.acc;
    // Stands for kDec: the other kProfile rows are matched above.
    default: return g.profile.dec;
  }
}

// A value scaled into the unsigned 32-bit word it travels in, truncated
// toward zero; false when it does not fit (NaN included).
bool ScaledWord(double v, double factor, std::uint32_t* word) {
  const double p = v * factor;
  // The open lower bound of -1 lets -0.5 through as 0, since truncation goes toward zero. Written
  // as a negated range so that NaN, which fails both comparisons, is refused. *word stays
  // untouched on refusal.
  if (!(p > -1.0 && p < 4294967296.0)) return false;
  *word = platform::TruncToU32(p);
  return true;
}

// The row's checks and the word to send: 0 with *word, or the row's code.
MvxErrorCode Checked(GpHandleBlock& g, const Row& row, double v, std::uint32_t u, std::uint32_t* word) {
  switch (row.set) {
    case Set::kVelLow: {
      if (g.member_count > 0 && g.members[0].axis != nullptr) {
        TessaAxRefresh(*g.members[0].axis);
        // The refreshed limit stays in the group, so later kVelHigh checks compare against it as
        // well. With no members or no axis in the first slot, the limit already held is used.
        g.max_vel = g.members[0].axis->max_vel;
      }
      // The comparison is made on the truncated word: with a factor of 100, 12.349 becomes 1234
      // and passes a limit of 1234. A result of 0 is accepted here, unlike for the rules below.
      if (!ScaledWord(v, TessaGpUnitFactor(&g), word) || *word > g.max_vel) return row.code;
      return MVX_SUCCESS;
    }
    case Set::kVelHigh:
    case Set::kAcc:
    case Set::kDec: {
      const std::uint32_t bound = row.set == Set::kVelHigh ? g.max_vel : row.set == Set::kAcc ? g.max_acc : g.max_dec;
      // The scaling must come first, because the later tests read the word it stores. The zero
      // test also sees the truncated word, so 0.004 with a factor of 100 gives 0.4, then 0, and is
      // refused.
      if (!ScaledWord(v, TessaGpUnitFactor(&g), word) || *word > bound || *word == 0) return row.code;
      return MVX_SUCCESS;
    }
    case Set::kJerk:
      if (std::fabs(v - 1.0) <= 1e-15) {
        *word = 1;
      } else if (std::fabs(v) <= 1e-15) {
        *word = 0;
      } else {
        return row.code;
      }
      return MVX_SUCCESS;
    case Set::kAtMost:
      *word = u;
      return u > row.limit ? row.code : MVX_SUCCESS;
    case Set::kPercent:
      // Tested before truncation, so 50.5 is refused although it would truncate to 50. NaN is
      // refused too.
      if (!(v >= 1.0 && v <= 50.0)) return row.code;
      *word = platform::TruncToU32(v);
      return MVX_SUCCESS;
    case Set::kEvenWord:
      *word = u;
      // 0 and 65534 are the ends of the accepted range.
      return u > 0xFFFFu || (u & 1u) != 0 ? row.code : MVX_SUCCESS;
    case Set::kZeroOrOne:
      *word = u;
      return u > 1 ? row.code : MVX_SUCCESS;
    case Set::kArmAbove0:
      // The sign is tested on the caller's value, and the word is in thousandths: 250.5 is sent as
      // 250500.
      if (!(v > 0.0) || !ScaledWord(v, 1000.0, word)) return row.code;
      return MVX_SUCCESS;
    case Set::kArmAtLeast0:
      if (!(v >= 0.0) || !ScaledWord(v, 1000.0, word)) return row.code;
      return MVX_SUCCESS;
    case Set::kAny:
      *word = u;
      return MVX_SUCCESS;
    case Set::kNone:
      break;
  }
  return MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
}

// Called after the card has accepted the word. Most copies hold that word; the percent and the arm
// lengths keep the caller's value instead, so 12.7 percent is sent as 12 but kept as 12.7.
void Keep(GpHandleBlock& g, Copy which, double v, std::uint32_t word) {
  switch (which) {
    case Copy::kVelLow: g.profile.vel_low = word; break;
    case Copy::kVelHigh: g.profile.vel_high = word; break;
    case Copy::kAcc: g.profile.acc = word; break;
    case Copy::kDec: g.profile.dec = word; break;
    // The mode the card was sent (a value within 1e-15 of 1 is 1).
    case Copy::kJerk: g.profile.jerk_mode = word; break;
    case Copy::kRefPlane: g.ref_plane = word; break;
    case Copy::kPercent: g.profile.scurve_percent = static_cast<float>(v); break;
    case Copy::kBlendTime: g.blend_time = word; break;
    case Copy::kSpeedForward: g.speed_forward = word; break;
    case Copy::kArm1: g.arm_length[0] = v; break;
    case Copy::kArm2: g.arm_length[1] = v; break;
    case Copy::kArm3: g.arm_length[2] = v; break;
    case Copy::kHandMode: g.hand_mode = static_cast<std::uint8_t>(word); break;
    case Copy::kRzCoupling: g.rz_coupling = word; break;
    case Copy::kRzNumerator: g.rz_numerator = word; break;
    case Copy::kRzDenominator: g.rz_denominator = word; break;
    case Copy::kNone: break;
  }
}

}  // namespace


MvxErrorCode TessaGpGetProperty(GpHandleBlock& g, std::uint32_t id, void* buffer, std::uint32_t* len) {
  const Row* row = FindRow(id);
  if (row == nullptr || row->get == Get::kNone) return MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  if (len == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  // A wrong size is answered with the right one in *len. This comes before the buffer check, so a
  // caller may ask for the size with a null buffer.
  if (*len != row->width) {
    *len = row->width;
    return MVX_ERR_DATA_SIZE_WRONG;
  }
  if (buffer == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  double d = 0.0;
  std::uint32_t w = 0;
  switch (row->get) {
    case Get::kProfile:
      // Undoes the setter's scaling with the factor in force now: a word of 1234 reads as 12.34
      // with a factor of 100. What truncation dropped does not come back.
      d = platform::SafeDiv(static_cast<double>(ProfileWord(g, row->copy)), TessaGpUnitFactor(&g), 0.0);
      break;
    case Get::kJerk:
      d = static_cast<double>(g.profile.jerk_mode);
      break;
    case Get::kIndex:
      w = g.group_index;
      break;
    case Get::kUnitFactor:
      w = platform::TruncToU32(TessaGpUnitFactor(&g));
      break;
    case Get::kWord:
    case Get::kThousandths: {
      const MvxErrorCode st = ReadParam(g, row->param, &w);
      if (st != MVX_SUCCESS) return st;
      // Used by the kThousandths rows, where 250500 reads as 250.5; a kWord row has width 4 and
      // returns w untouched.
      d = static_cast<double>(w) / 1000.0;
      break;
    }
    case Get::kNone:
      break;
  }
  if (row->width == 8) {
    // Copied bytewise, so the caller's buffer needs no particular alignment.
    std::memcpy(buffer, &d, 8);
  } else {
    std::memcpy(buffer, &w, 4);
  }
  return MVX_SUCCESS;
}

MvxErrorCode TessaGpSetProperty(GpHandleBlock& g, std::uint32_t id, const void* buffer, std::uint32_t len) {
  const Row* row = FindRow(id);
  if (row == nullptr || row->set == Set::kNone) return MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  // Unlike the getter, a set does not report the expected size.
  if (len != row->width) return MVX_ERR_DATA_SIZE_WRONG;
  if (buffer == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  double v = 0.0;
  std::uint32_t u = 0;
  if (row->width == 8) {
    std::memcpy(&v, buffer, 8);
  } else {
    std::memcpy(&u, buffer, 4);
  }
  std::uint32_t word = 0;
  // Check, write, keep, in this order: a refused value never reaches the card, and a failed write
  // leaves the handle's copy of the property as it was.
  if (const MvxErrorCode rc = Checked(g, *row, v, u, &word); rc != MVX_SUCCESS) return rc;
  if (const MvxErrorCode st = WriteParam(g, row->param, word); st != MVX_SUCCESS) return st;
  Keep(g, row->copy, v, word);
  return MVX_SUCCESS;
}

// Lists the properties from the same table that serves them, so a new row or alias appears here
// without further work. Aliases come after the rows, under their own ids.
std::vector<PropShape> GpPropShapes() {
  const auto shape = [](std::uint32_t id, const Row& r) {
    return PropShape{id, r.width == 8 ? PropKind::kF64 : PropKind::kWord, r.get != Get::kNone, r.set != Set::kNone,
                     r.get == Get::kProfile || r.get == Get::kThousandths};
  };
  std::vector<PropShape> shapes;
  for (const Row& r : kRows) shapes.push_back(shape(r.id, r));
  // The dereference relies on each alias naming a group id that has a row in kRows.
  for (const Alias& a : kRobotAliases) shapes.push_back(shape(a.robot_id, *FindRow(a.group_id)));
  return shapes;
}

}  // namespace tessa
