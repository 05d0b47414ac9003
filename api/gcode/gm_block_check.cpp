/*
 * Checks one G-code block against its system's state and gives the first error found. CheckBlock
 * runs six checks in a fixed order; the codes come from the block's slots, and the limits and
 * tables from the view. CheckAxisCounts alone writes to the view: it stores the code chosen by
 * SelectExecCode as the last motion word, which the G29 and SSTA tests of later blocks read.
 * Blocks must therefore be checked in program order on one view. BlockAxisMask and BlendingCode
 * sit outside that chain and only report what a block uses.
 */
#include "api/gcode/gm_block_check.h"

#include "platform/core/numeric.h"

namespace mvx::gcode {

namespace {

// G5 is held to the same axis and centre word rules as the G2 and G3 family.
bool IsArc(GMCode c) {
  return c == code::G2 || c == code::G2_1 || c == code::G3 || c == code::G3_1 || c == code::G5;
}

}  // namespace

// Each code that claims the block's axis words adds one to users, and more than one claim is an
// error. G28 and G1 in one block with an X word gives 2 and fails. A fault of a single code
// returns at once, so it is reported ahead of the conflict.
MvxErrorCode CheckAxisWords(const GMCheckView& sys, const CGMCodeBlock& b) {
  const std::uint32_t axes = b.AxisWordCount(sys.m_axisCount);
  // The count over the first three axes at most, used by the arc test: an arc needs two words
  // there, whatever further axes it names.
  const std::uint32_t xyz = b.AxisWordCount(sys.m_axisCount < 3 ? sys.m_axisCount : 3);
  const bool robot = sys.m_robotMode != 0;
  int users = 0;

  switch (b.m_slots[kSlotNonModal]) {
    case code::G28:
    case code::G29:
      if (axes == 0) return MVX_ERR_GM_MISSING_AXIS_WORD;
      ++users;
      break;
    case code::G4:
      if (axes > 0) ++users;  // G4 takes its time from X
      break;
    case code::G10:
    case code::G27:
    case code::G92:
      // Robot mode lets these codes stand without axis words, yet they still count as a user.
      if (axes == 0 && !robot) return MVX_ERR_GM_MISSING_AXIS_WORD;
      ++users;
      break;
    default:
      break;
  }

  const GMCode motion = b.m_slots[kSlotMotion];
  if (motion == code::G0) {
    if (axes == 0) return MVX_ERR_GM_MISSING_AXIS_WORD;
    ++users;
  } else if (motion == code::G1) {
    if (axes == 0) return MVX_ERR_GM_MISSING_AXIS_WORD;
    if (axes > 8) return MVX_ERR_GM_INVALID_T_VALUE_2;
    ++users;
  } else if (IsArc(motion)) {
    if (axes == 0 || xyz < 2) return MVX_ERR_GM_MISSING_AXIS_WORD;
    if (axes > 3 && !robot) return MVX_ERR_GM_INVALID_T_VALUE_2;
    // An arc is defined by R or by at least two centre words; with R present the centre words are
    // not counted.
    if (!b.m_R.present && b.CentreWordCount(sys.m_axisCount) < 2) return MVX_ERR_GM_MISSING_I_J_K_WORD;
    ++users;
  }

  if (b.m_slots[kSlotSimStart] != kGMNoCode) {
    if (axes == 0) return MVX_ERR_GM_MISSING_AXIS_WORD;
    ++users;
  }
  if (b.m_slots[kSlotTangent] != kGMNoCode) {
    if (axes == 0) return MVX_ERR_GM_MISSING_AXIS_WORD;
    if (axes > 3) return MVX_ERR_GM_INVALID_T_VALUE_2;
    ++users;
  }
  if (b.m_slots[kSlotGear] != kGMNoCode) {
    if (axes == 0) return MVX_ERR_GM_MISSING_AXIS_WORD;
    ++users;
  }
  if (users > 1) return MVX_ERR_GM_AXIS_WORDS_IN_TWO_GCODES;
  return MVX_SUCCESS;
}

// The port is the part of each item above its low 24 bits: 0x02000001 gives port 2, which passes
// when the system has more than two axes. Two reserved port numbers pass whatever the axis count.
// Wait items and output items differ only in the error returned.
MvxErrorCode CheckIoPorts(const GMCheckView& sys, const CGMCodeBlock& b) {
  if (b.m_slots[kSlotIoList] == kGMNoCode) return MVX_SUCCESS;
  auto portOk = [&](GMIoWord item) {
    const std::uint32_t port = item >> 24;
    return port < sys.m_axisCount || port == kIoPortDevice || port == kIoPortExternal;
  };
  for (GMIoWord item : b.m_waitList) {
    if (!portOk(item)) return MVX_ERR_INVALID_DI_PORT;
  }
  for (GMIoWord item : b.m_outputList) {
    if (!portOk(item)) return MVX_ERR_INVALID_DO_PORT;
  }
  return MVX_SUCCESS;
}

MvxErrorCode CheckWordValues(const GMCheckView& sys, const CGMCodeBlock& b) {
  switch (b.m_slots[kSlotNonModal]) {
    case code::G4:
      // P wins over the axis word: when it is present the first axis word is not looked at.
      if (b.m_P.present) {
        if (b.m_P.value <= 0 || b.m_P.value > 9999.999) return MVX_ERR_GM_INVALID_P_VALUE;
      } else {
        if (sys.m_axisCount == 0 || b.m_axisCount == 0 || !b.m_axisWords[0].present) {
          return MVX_ERR_GM_MISSING_P_WORD;
        }
        const double x = b.m_axisWords[0].value;
        // Written as a negated comparison so that a NaN fails too. The lower bound is exclusive:
        // 0.001 itself is refused.
        if (!(x > 0.001) || x > 9999.999) return MVX_ERR_GM_INVALID_AXIS_VALUE;
      }
      break;
    case code::G10:
      if (!b.m_P.present) return MVX_ERR_GM_MISSING_P_WORD;
      if (b.m_P.value < 54 || b.m_P.value > 59) return MVX_ERR_GM_INVALID_P_VALUE;
      break;
    case code::G27: {
      // Each axis word is a home mode: whole part at most 15, first decimal
      // at most 1 (3, 3.1 and 15.1 pass; 3.2, 16 and negative values fail).
      const std::uint32_t n = sys.m_axisCount < b.m_axisCount ? sys.m_axisCount : b.m_axisCount;
      // The smaller of the two counts keeps the index within both the system's axes and the
      // block's words.
      for (std::uint32_t i = 0; i < n; ++i) {
        if (!b.m_axisWords[i].present) continue;
        const double v = b.m_axisWords[i].value;
        // Only the first decimal is tested: 3.15 becomes 31.5, is cut to 31 and leaves 1, so it
        // passes.
        if (v < 0.0 || platform::TruncToI64(v) > 15 || platform::TruncToI64(v * 10.0) % 10 > 1) {
          return MVX_ERR_GM_INVALID_AXIS_HOME_MODE;
        }
      }
      break;
    }
    case code::G29:
      if (sys.m_lastMotionWord != code::G28) return MVX_ERR_GM_INVALID_G29;
      break;
    default:
      break;
  }
  return MVX_SUCCESS;
}

// Only M96, M97 and M98 need a target. A system with no label table is treated like one that lacks
// the label.
MvxErrorCode CheckJumpLabels(const GMCheckView& sys, const CGMCodeBlock& b) {
  const GMCode m = b.m_slots[kSlotM1];
  if (m != code::M96 && m != code::M97 && m != code::M98) return MVX_SUCCESS;
  if (!b.m_N.present || !sys.m_labels || sys.m_labels->count(b.m_N.value) == 0) {
    return MVX_ERR_GM_NEXT_SYMBOL_NOT_FOUND;
  }
  return MVX_SUCCESS;
}

MvxErrorCode CheckAxisCounts(GMCheckView& sys, const CGMCodeBlock& b) {
  const GMCode c = SelectExecCode(sys, b);
  if (c == code::G29 && sys.m_lastMotionWord != code::G28) return MVX_ERR_GM_INVALID_G29;
  if (c == code::SSTA && sys.m_lastMotionWord != code::SSPND && sys.m_lastMotionWord != code::SSVEL) {
    return MVX_ERR_GM_SIMULTANEOUS_MOTION_NOT_PREPARED;
  }
  if (sys.m_blending == 1) {
    // The code may be the modal motion of a block that holds bare axis words. CheckAxisWords sees
    // an empty motion slot there and applies no limit, so under blending the limits are enforced
    // here.
    const std::uint32_t axes = (c == code::G1 || IsArc(c)) ? b.AxisWordCount(sys.m_axisCount) : 0;
    if (axes > 8) return MVX_ERR_GM_AXIS_COUNT_IN_PATH_WRONG;
    if (IsArc(c) && axes > 3 && sys.m_robotMode == 0) return MVX_ERR_GM_AXIS_COUNT_IN_CONTINUOUS_ARC_WRONG;
  }
  // A block that executes nothing keeps the earlier word, so G28, such a block, then G29 passes.
  // G4 does store itself, so G28, G4, G29 fails.
  if (c != kGMNoCode) sys.m_lastMotionWord = c;
  return MVX_SUCCESS;
}

// Codes outside the macro range pass untested; inside it, a missing macro table counts as not
// found.
MvxErrorCode CheckMacroExists(const GMCheckView& sys, const CGMCodeBlock& b) {
  const GMCode m = b.m_slots[kSlotMacro];
  if (m < code::kFirstMacro || m > code::kLastMacro) return MVX_SUCCESS;
  if (!sys.m_macros || sys.m_macros->count(m) == 0) return MVX_ERR_GM_CANNOT_FIND_MACRO_PROGRAM;
  return MVX_SUCCESS;
}

// With several faults in a block, this order decides which error the caller sees.
MvxErrorCode CheckBlock(GMCheckView& sys, const CGMCodeBlock& b) {
  MvxErrorCode rc = CheckAxisWords(sys, b);
  if (rc == MVX_SUCCESS) rc = CheckIoPorts(sys, b);
  if (rc == MVX_SUCCESS) rc = CheckWordValues(sys, b);
  if (rc == MVX_SUCCESS) rc = CheckJumpLabels(sys, b);
  if (rc == MVX_SUCCESS) rc = CheckAxisCounts(sys, b);
  if (rc == MVX_SUCCESS) rc = CheckMacroExists(sys, b);
  return rc;
}

MvxErrorCode CheckLine(std::string_view) { return MVX_SUCCESS; }

// Picks the one code a block runs, by priority. A code in the motion slot wins outright; after
// that the choice depends on whether the block has axis words. With G1 modal, a block of only X10
// reaches the end and gives G1.
GMCode SelectExecCode(const GMCheckView& sys, const CGMCodeBlock& b) {
  const GMCode motion = b.m_slots[kSlotMotion];
  if (motion != kGMNoCode) return motion;
  const GMCode nonModal = b.m_slots[kSlotNonModal];
  const bool macro = b.m_slots[kSlotMacro] != kGMNoCode;
  if (b.AxisWordCount(sys.m_axisCount) == 0) {
    if (nonModal == code::G4) return code::G4;
    if (b.m_slots[kSlotIoList] == code::WDI) return code::WDI;
    if (macro) return code::kMacroCall;
    // Without axis words G27 runs in robot mode only.
    if (nonModal == code::G27) return sys.m_robotMode ? code::G27 : kGMNoCode;
    return kGMNoCode;
  }
  if (nonModal == code::G27 || nonModal == code::G28 || nonModal == code::G29) return nonModal;
  if (b.m_slots[kSlotSimStart] != kGMNoCode) return b.m_slots[kSlotSimStart];
  const GMCode tangent = b.m_slots[kSlotTangent];
  // TSV does not return here, so a gear code or a macro in the same block can still be chosen.
  if (tangent == code::TIN || tangent == code::TSTP) return tangent;
  if (b.m_slots[kSlotGear] != kGMNoCode) return b.m_slots[kSlotGear];
  if (macro) return code::kMacroCall;
  if (nonModal == code::G4) return code::G4;
  // Axis words of G10, G92, TSV or a block that sets HF do not move.
  if (nonModal != code::G10 && nonModal != code::G92 && !b.m_HF.present && tangent != code::TSV) {
    return sys.m_modalMotion;
  }
  return kGMNoCode;
}

// Bit i stands for axis i. Codes not listed give 0, even if the block has axis words. For arcs a
// centre word marks its axis as well: an axis word at index 0 and a centre word at index 1 give 3.
std::uint32_t BlockAxisMask(const GMCheckView& sys, const CGMCodeBlock& b, GMCode c) {
  bool withCentre = false;
  switch (c) {
    case code::G0: case code::G1: case code::G27: case code::G28: case code::G29:
    case code::SSPND: case code::SSVEL:
      break;
    case code::G2: case code::G2_1: case code::G3: case code::G3_1: case code::G5:
      withCentre = true;
      break;
    default:
      return 0;
  }
  std::uint32_t n = sys.m_axisCount < b.m_axisCount ? sys.m_axisCount : b.m_axisCount;
  // The mask has 32 bits, and shifting by 32 or more would be undefined.
  if (n > 32) n = 32;
  std::uint32_t mask = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (b.m_axisWords[i].present || (withCentre && b.m_centreWords[i].present)) mask |= 1u << i;
  }
  return mask;
}

// Both pointers are required, and on a null one neither output is written. Only G64 in this block
// gives 1; a block with no blending code gives 0, so the result says nothing about the mode
// already in force.
MvxErrorCode BlendingCode(const CGMCodeBlock& b, std::int32_t* blending, std::int32_t* second) {
  if (!blending || !second) return MVX_ERR_INVALID_INPUT_PARAM;
  *blending = b.m_slots[kSlotBlending] == code::G64 ? 1 : 0;
  *second = 0;
  return MVX_SUCCESS;
}

}  // namespace mvx::gcode
