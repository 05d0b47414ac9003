/*
 * Reads and writes axis properties by numeric id, driven by a table that gives each id its width,
 * where its value lives, how it is converted and which values are refused. A get finds the row,
 * fetches one 32-bit word from the feature entry, the axis record, the service or the firmware
 * mailbox, and turns it into a word or a double. A set checks the caller's value by the row's
 * rule, forms the word, sends it, and only after success updates the copies in the axis record.
 * Both work against the abstract AxPropPort, which AxRecordPort implements over a real axis
 * record. Scaled values depend on the unit factor, itself built from two properties of this table,
 * so those two must stay plain words.
 */
#include "simcard/driver/axis_props.h"

#include <algorithm>
#include <cstring>

#include "platform/core/numeric.h"
#include "simcard/driver/axis_handles.h"
#include "simcard/driver/dev_open.h"
#include "simcard/driver/pipe_client.h"
#include "simcard/driver/prop_shapes.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/requests.h"

namespace tessa {
namespace {

using P = AxPropPath;
using G = AxPropGet;
using S = AxPropSet;

// id, width, path, feature offset or firmware id, sub-index, get, set rule,
// limit, refusal code, soft-limit copy.
constexpr AxPropRow kRows[] = {
    {MVX_PROP_AX_FEATURE_FLAGS, 4, P::kFeature, 0, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_MAX_VEL, 8, P::kFeature, 4, 0, G::kUnsignedRaw, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_MAX_ACC, 8, P::kFeature, 8, 0, G::kUnsignedRaw, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_MAX_DEC, 8, P::kFeature, 12, 0, G::kUnsignedRaw, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_305, 8, P::kFeature, 16, 0, G::kUnsignedRaw, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_306, 4, P::kFeature, 20, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_307, 4, P::kFeature, 24, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_308, 4, P::kFeature, 28, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_309, 4, P::kFeature, 32, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_310, 4, P::kFeature, 36, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_311, 4, P::kFeature, 40, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_312, 4, P::kFeature, 44, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_313, 4, P::kFeature, 48, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_316, 4, P::kFeature, 52, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_317, 4, P::kFeature, 56, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_318, 4, P::kFeature, 60, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_319, 4, P::kFeature, 64, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_320, 4, P::kFeature, 68, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_321, 4, P::kFeature, 72, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_322, 4, P::kFeature, 76, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_324, 4, P::kFeature, 80, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_325, 4, P::kFeature, 84, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_326, 4, P::kFeature, 88, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_327, 4, P::kFeature, 92, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_328, 4, P::kFeature, 96, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_329, 4, P::kFeature, 100, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_330, 4, P::kFeature, 104, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_331, 4, P::kFeature, 108, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_332, 4, P::kFeature, 112, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_333, 4, P::kFeature, 116, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_334, 4, P::kFeature, 120, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_336, 4, P::kFeature, 128, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_337, 4, P::kFeature, 132, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_338, 4, P::kFeature, 136, 0, G::kWordAnyLength, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_FEATURE_339, 4, P::kFeature, 140, 0, G::kWordAnyLength, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_VEL_LOW, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kScaledAtLeast0, 0, MVX_ERR_INVALID_AXIS_STARTING_VEL, false},
    {MVX_PROP_AX_VEL_HIGH, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kScaledAbove0, 0, MVX_ERR_INVALID_AXIS_DRIVING_VEL, false},
    {MVX_PROP_AX_ACC, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kScaledAbove0, 0, MVX_ERR_INVALID_AXIS_ACC_SETTING, false},
    {MVX_PROP_AX_DEC, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kScaledAbove0, 0, MVX_ERR_INVALID_AXIS_DEC_SETTING, false},
    {MVX_PROP_AX_JERK, 8, P::kService, 0, 0, G::kUnsignedRaw, S::kZeroOrOne, 0, MVX_ERR_INVALID_AXIS_JERK_VALUE, false},
    {MVX_PROP_AX_HOME_MODE_EX, 4, P::kMailbox, 1286, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_HOME_EX_SWITCH_MODE, 4, P::kMailbox, 1287, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_HOME_CROSS_DIS, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kCrossDistance, 0, MVX_ERR_INVALID_AXIS_DISTANCE, false},
    {MVX_PROP_AX_HOME_VEL_LOW, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kScaledAbove0, 0, MVX_ERR_INVALID_AXIS_HOME_LOW_VEL_PARAM, false},
    {MVX_PROP_AX_HOME_VEL_HIGH, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kScaledAbove0, 0, MVX_ERR_INVALID_AXIS_HOME_HIGH_VEL_PARAM, false},
    {MVX_PROP_AX_HOME_ACC, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kScaledAbove0, 0, MVX_ERR_INVALID_AXIS_HOME_ACC_PARAM, false},
    {MVX_PROP_AX_HOME_DEC, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kScaledAbove0, 0, MVX_ERR_INVALID_AXIS_HOME_DEC_PARAM, false},
    {MVX_PROP_AX_HOME_JERK, 8, P::kService, 0, 0, G::kUnsignedRaw, S::kZeroOrOne, 0, MVX_ERR_INVALID_AXIS_HOME_JERK_PARAM, false},
    {MVX_PROP_AX_JERK_PERCENT, 8, P::kService, 0, 0, G::kUnsignedRaw, S::kPercent, 0, MVX_ERR_INVALID_AXIS_JERK_VALUE, false},
    {MVX_PROP_AX_HOME_JERK_PERCENT, 8, P::kService, 0, 0, G::kUnsignedRaw, S::kPercent, 0, MVX_ERR_INVALID_AXIS_HOME_JERK_PARAM, false},
    {MVX_PROP_AX_PLS_PER_UNIT, 4, P::kService, 0, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_AXIS_INDEX, 4, P::kAxisIndex, 0, 0, G::kWord, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_MAX_VEL, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kBound, 4, MVX_ERR_INVALID_AXIS_MAX_VEL_CONFIG, false},
    {MVX_PROP_AX_MAX_ACC, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kBound, 8, MVX_ERR_INVALID_AXIS_MAX_ACC_CONFIG, false},
    {MVX_PROP_AX_MAX_DEC, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kBound, 12, MVX_ERR_INVALID_AXIS_MAX_ACC_CONFIG, false},
    {MVX_PROP_AX_MAX_JERK, 8, P::kService, 0, 0, G::kUnsignedRaw, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_PLS_IN_MDE, 4, P::kMailbox, 1593, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_PLS_IN_LOGIC, 4, P::kMailbox, 1594, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_PLS_OUT_MDE, 4, P::kMailbox, 1596, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_ALM_ENABLE, 4, P::kMailbox, 1597, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_ALM_LOGIC, 4, P::kMailbox, 1598, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_ALM_REACT, 4, P::kMailbox, 1599, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_INP_ENABLE, 4, P::kMailbox, 1600, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_INP_LOGIC, 4, P::kMailbox, 1601, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_ERC_LOGIC, 4, P::kMailbox, 1602, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_ERC_EN_MDE, 4, P::kMailbox, 1605, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_EL_ENABLE, 4, P::kMailbox, 1610, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_EL_LOGIC, 4, P::kMailbox, 1611, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_EL_REACT, 4, P::kMailbox, 1612, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_SW_MEL_ENABLE, 4, P::kMailbox, 1613, 0, G::kWord, S::kWord, 0, 0, true},
    {MVX_PROP_AX_SW_PEL_ENABLE, 4, P::kMailbox, 1614, 0, G::kWord, S::kWord, 0, 0, true},
    {MVX_PROP_AX_SW_MEL_REACT, 4, P::kMailbox, 1615, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_SW_PEL_REACT, 4, P::kMailbox, 1616, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_SW_MEL_VALUE, 4, P::kMailbox, 1617, 0, G::kWord, S::kWord, 0, 0, true},
    {MVX_PROP_AX_SW_PEL_VALUE, 4, P::kMailbox, 1618, 0, G::kWord, S::kWord, 0, 0, true},
    {MVX_PROP_AX_ORG_LOGIC, 4, P::kMailbox, 1625, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_EZ_LOGIC, 4, P::kMailbox, 1627, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_BACKLASH_ENABLE, 4, P::kMailbox, 1629, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_BACKLASH_PULSES, 4, P::kMailbox, 1630, 0, G::kWord, S::kWordAtMost, 4095, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_LATCH_LOGIC, 4, P::kMailbox, 1637, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_HOME_RESET_ENABLE, 4, P::kMailbox, 1638, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_CMP_SRC, 4, P::kMailbox, 1639, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_CMP_METHOD, 4, P::kMailbox, 1640, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_CMP_PULSE_MODE, 4, P::kMailbox, 1641, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_CMP_PULSE_LOGIC, 4, P::kMailbox, 1642, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_CMP_PULSE_WIDTH, 4, P::kMailbox, 1643, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_CMP_ENABLE, 4, P::kMailbox, 1644, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_GEN_DO_ENABLE, 4, P::kMailbox, 1646, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_EXT_MASTER_SRC, 4, P::kMailbox, 1647, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_EXT_PULSE_NUM, 4, P::kMailbox, 1649, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_EXT_PULSE_IN_MODE, 4, P::kMailbox, 1653, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_EXT_PRESET_NUM, 4, P::kMailbox, 1654, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_CAM_DO_ENABLE, 4, P::kMailbox, 1659, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_CAM_DO_LO_LIMIT, 4, P::kMailbox, 1661, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_CAM_DO_HI_LIMIT, 4, P::kMailbox, 1662, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_CAM_DO_CMP_SRC, 4, P::kMailbox, 1665, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_CAM_DO_LOGIC, 4, P::kMailbox, 1666, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_MODULE_RANGE, 4, P::kMailbox, 1658, 0, G::kWord, S::kModuleRange, 0, MVX_ERR_INVALID_AXIS_MODULE_RANGE, false},
    {MVX_PROP_AX_BACKLASH_VEL, 4, P::kMailbox, 1667, 0, G::kWord, S::kBacklashVel, 0, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_LATCH_EN, 4, P::kMailbox, 1669, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_PLS_IN_MAX_FREQ, 4, P::kMailbox, 1670, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_SIM_START_SOURCE, 4, P::kMailbox, 1671, 0, G::kWord, S::kSimStartSource, 0, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_ORG_REACT, 4, P::kMailbox, 1672, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_IN1_STOP_ENABLE, 4, P::kMailbox, 1673, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_IN1_STOP_REACT, 4, P::kMailbox, 1674, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_IN1_STOP_LOGIC, 4, P::kMailbox, 1675, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_IN2_STOP_ENABLE, 4, P::kMailbox, 1676, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_IN2_STOP_REACT, 4, P::kMailbox, 1677, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_IN2_STOP_LOGIC, 4, P::kMailbox, 1678, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_IN4_STOP_ENABLE, 4, P::kMailbox, 1679, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_IN4_STOP_REACT, 4, P::kMailbox, 1680, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_IN4_STOP_LOGIC, 4, P::kMailbox, 1681, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_IN5_STOP_ENABLE, 4, P::kMailbox, 1682, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_IN5_STOP_REACT, 4, P::kMailbox, 1683, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_IN5_STOP_LOGIC, 4, P::kMailbox, 1684, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_LATCH_BUF_ENABLE, 4, P::kMailbox, 1685, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_LATCH_BUF_MIN_DIST, 4, P::kMailbox, 1686, 0, G::kWord, S::kWordNonNegative, 0, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_LATCH_BUF_EVENT_NUM, 4, P::kMailbox, 1687, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_LATCH_BUF_SOURCE, 4, P::kMailbox, 1688, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_LATCH_BUF_AXIS_ID, 4, P::kMailbox, 1689, 0, G::kWord, S::kLatchAxis, 0, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_LATCH_BUF_EDGE, 4, P::kMailbox, 1690, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_HOME_OFFSET_DISTANCE, 8, P::kMailbox, 1692, 0, G::kSignedScaled, S::kHomeOffset, 0, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_HOME_OFFSET_VEL, 8, P::kMailbox, 1693, 0, G::kSignedScaled, S::kHomeOffsetVel, 0, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_PPU_DENOMINATOR, 4, P::kService, 0, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_PARAM_658, 8, P::kMailbox, 1698, 0, G::kUnsignedScaled, S::kScaledPulseWord, 0, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_PEL_TOLERANCE_ENABLE, 4, P::kMailbox, 1699, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_PEL_TOLERANCE_VALUE, 4, P::kMailbox, 1700, 0, G::kWord, S::kWordNonNegative, 0, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_SW_PEL_TOLERANCE_ENABLE, 4, P::kMailbox, 1701, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_SW_PEL_TOLERANCE_VALUE, 4, P::kMailbox, 1702, 0, G::kWord, S::kWordNonNegative, 0, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_CMP_PULSE_WIDTH_EX, 4, P::kMailbox, 1705, 0, G::kFiftieths, S::kFiftieths, 0, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_MEL_TOLERANCE_ENABLE, 4, P::kMailbox, 1710, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_MEL_TOLERANCE_VALUE, 4, P::kMailbox, 1711, 0, G::kWord, S::kWordNonNegative, 0, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_SW_MEL_TOLERANCE_ENABLE, 4, P::kMailbox, 1712, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_SW_MEL_TOLERANCE_VALUE, 4, P::kMailbox, 1713, 0, G::kWord, S::kWordNonNegative, 0, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_ALM_FILTER_TIME, 4, P::kMailbox, 1714, 1, G::kWord, S::kWordAtMost, 3, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_LMTP_FILTER_TIME, 4, P::kMailbox, 1714, 2, G::kWord, S::kWordAtMost, 3, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_LMTN_FILTER_TIME, 4, P::kMailbox, 1714, 3, G::kWord, S::kWordAtMost, 3, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_IN1_FILTER_TIME, 4, P::kMailbox, 1714, 4, G::kWord, S::kWordAtMost, 3, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_IN2_FILTER_TIME, 4, P::kMailbox, 1714, 5, G::kWord, S::kWordAtMost, 3, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_ORG_FILTER_TIME, 4, P::kMailbox, 1714, 6, G::kWord, S::kWordAtMost, 3, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_IN4_FILTER_TIME, 4, P::kMailbox, 1714, 7, G::kWord, S::kWordAtMost, 3, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_IN5_FILTER_TIME, 4, P::kMailbox, 1714, 8, G::kWord, S::kWordAtMost, 3, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_FEEDBACK_RATIO, 8, P::kMailbox, 1706, 0, G::kUnsignedRaw, S::kFeedbackRatio, 0, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_PARAM_684, 4, P::kMailbox, 1707, 0, G::kWord, S::kWordNonNegative, 0, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_PARAM_685, 4, P::kMailbox, 1708, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_PARAM_686, 4, P::kMailbox, 1709, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_MULTI_CMP_DEVIATION, 4, P::kMailbox, 1715, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_JOG_VL_TIME, 4, P::kMailbox, 1716, 0, G::kWord, S::kWord, 0, 0, false},
    {MVX_PROP_AX_PULSE_OUT_REVERSE, 4, P::kMailbox, 1718, 0, G::kWord, S::kWordAtMost, 1, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_KILL_DEC, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kKillDec, 12, MVX_ERR_INVALID_AXIS_DI_DEC, false},
    {MVX_PROP_AX_JOG_VEL_LOW, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kScaledAbove0, 0, MVX_ERR_INVALID_AXIS_JOG_LOW_VEL_PARAM, false},
    {MVX_PROP_AX_JOG_VEL_HIGH, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kScaledAbove0, 0, MVX_ERR_INVALID_AXIS_JOG_HIGH_VEL_PARAM, false},
    {MVX_PROP_AX_JOG_ACC, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kScaledAbove0, 0, MVX_ERR_INVALID_AXIS_JOG_ACC_PARAM, false},
    {MVX_PROP_AX_JOG_DEC, 8, P::kService, 0, 0, G::kUnsignedScaled, S::kScaledAbove0, 0, MVX_ERR_INVALID_AXIS_JOG_DEC_PARAM, false},
    {MVX_PROP_AX_JOG_JERK, 8, P::kService, 0, 0, G::kUnsignedRaw, S::kZeroOnly, 0, MVX_ERR_INVALID_AXIS_JOG_JERK_PARAM, false},
    {MVX_PROP_AX_MAX_ERROR_CNT, 8, P::kMailbox, 1728, 0, G::kSignedHandle, S::kMaxErrorCount, 0, MVX_ERR_MAX_ERROR_CNT_OUT_OF_RANGE, false},
    {MVX_PROP_AX_PARAM_703, 8, P::kMailbox, 1731, 0, G::kSignedScaled, S::kReadOnly, 0, 0, false},
    {MVX_PROP_AX_PEL_LOGIC, 4, P::kMailbox, 1732, 0, G::kWord, S::kWordAtMost, 1, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_MEL_LOGIC, 4, P::kMailbox, 1733, 0, G::kWord, S::kWordAtMost, 1, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_IN1_STOP_EDGE, 4, P::kMailbox, 1735, 0, G::kWord, S::kWordAtMost, 1, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_IN2_STOP_EDGE, 4, P::kMailbox, 1736, 0, G::kWord, S::kWordAtMost, 1, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_IN4_STOP_EDGE, 4, P::kMailbox, 1737, 0, G::kWord, S::kWordAtMost, 1, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_IN5_STOP_EDGE, 4, P::kMailbox, 1738, 0, G::kWord, S::kWordAtMost, 1, MVX_ERR_INVALID_INPUT_PARAM, false},
    {MVX_PROP_AX_IN1_OFFSET, 8, P::kMailbox, 1739, 0, G::kSignedScaled, S::kInputOffset, 0, MVX_ERR_INVALID_AXIS_DISTANCE, false},
    {MVX_PROP_AX_IN2_OFFSET, 8, P::kMailbox, 1740, 0, G::kSignedScaled, S::kInputOffset, 0, MVX_ERR_INVALID_AXIS_DISTANCE, false},
    {MVX_PROP_AX_IN4_OFFSET, 8, P::kMailbox, 1741, 0, G::kSignedScaled, S::kInputOffset, 0, MVX_ERR_INVALID_AXIS_DISTANCE, false},
    {MVX_PROP_AX_IN5_OFFSET, 8, P::kMailbox, 1742, 0, G::kSignedScaled, S::kInputOffset, 0, MVX_ERR_INVALID_AXIS_DISTANCE, false},
    {MVX_PROP_AX_JOG_JERK_PERCENT, 8, P::kService, 0, 0, G::kUnsignedRaw, S::kPercent, 0, MVX_ERR_INVALID_AXIS_JOG_JERK_PARAM, false},
};
// Adding or removing a row means changing this number too. The meaning of a row's limit depends on
// its set rule: for kWordAtMost it is the largest word accepted, for kBound and kKillDec it is the
// byte offset of the bound in the feature entry, and the other rules ignore it. Service rows are
// addressed by id alone, so their offset and sub-index stay 0.
static_assert(std::size(kRows) == 168);

// FindAxProp does a binary search, so the rows must be sorted by id. The comparison is strict,
// which makes a duplicate id fail the build as well. The parameter numbers need no order: 1658
// stands after 1666 because its property id is higher.
constexpr bool Ascending() {
  for (std::size_t i = 1; i < std::size(kRows); ++i)
    if (kRows[i - 1].id >= kRows[i].id) return false;
  return true;
}
static_assert(Ascending());

// The largest value a 32-bit word carries as unsigned, and as signed.
constexpr double kU32Max = 4294967295.0;
constexpr double kI32Max = 2147483647.0;

constexpr std::uint32_t kBoardTypeRingMaster = 0xB5;

// Reads four bytes at a byte offset, so the offsets in the table are tied to the memory layout of
// AxisFeatureEntry: moving a field there changes what a row returns without any compile error.
std::uint32_t FeatureWord(const AxisFeatureEntry& e, std::size_t offset) {
  std::uint32_t w = 0;
  // The size test keeps an offset past the end of the entry from reading foreign memory; such a
  // row yields 0. The copy through memcpy avoids alignment and aliasing trouble.
  if (offset + sizeof w <= sizeof e) std::memcpy(&w, reinterpret_cast<const unsigned char*>(&e) + offset, sizeof w);
  return w;
}

// A factor that can be divided by and multiplied with: a zero or unusable
// one counts as 1.0.
double Usable(double factor) { return factor > 0.0 && factor == factor && factor < 1e300 ? factor : 1.0; }

// v x factor truncated toward zero, and whether it lies in lo..hi (both
// inclusive); NaN never does.
struct Scaled {
  // The untruncated product is kept for the range checks, so a value slightly outside a limit is
  // not pulled inside by truncation: 4294967295.5 is refused although its whole part would fit the
  // word.
  double exact;
  std::int64_t pulses;
};
// With a factor of 100 pulses per unit, 2.5 gives 250 for both members, while 0.017 gives an exact
// value of about 1.7 and 1 pulse.
Scaled Scale(double v, double factor) {
  double s = v * factor;
  // The conversion runs before any caller has checked the range, so NaN and huge products get
  // here. A plain cast would be undefined for them, hence the helper.
  return {s, platform::TruncToI64(s)};
}
bool Within(double s, double lo, double hi) { return s >= lo && s <= hi; }

// The bound check of the maxima and the kill deceleration: the scaled value
// fits the word and is not above the model's bound, is at least one pulse,
// and the value is not negative (the kill deceleration: above 0).
bool BoundOk(const AxPropRow& row, AxPropPort& axis, double v, const Scaled& p) {
  // This must come first: it guarantees that the narrowing cast in the next test loses nothing.
  if (!Within(p.exact, 0.0, kU32Max)) return false;
  // The bound is compared in pulses, after truncation. With a bound of 500000 and a factor of 100,
  // 5000 units give 500000 and pass, while 5001 units give 500100 and are refused. If the feature
  // word is 0, this test and the one-pulse minimum together refuse every value.
  if (static_cast<std::uint32_t>(p.pulses) > FeatureWord(axis.Features(), row.limit)) return false;
  if (!(p.exact >= 1.0)) return false;
  return row.set == S::kKillDec ? v > 0.0 : v >= 0.0;
}

// Names the set rules whose check reads the product with the unit factor. A new rule that expects
// pulses must be added here, or CheckAndForm will hand it the raw user value without complaint.
// The rules kHomeOffsetVel and kMaxErrorCount are absent because they scale with the factor held
// in the axis record instead.
bool Scales(const AxPropRow& row) {
  switch (row.set) {
    case S::kScaledAtLeast0: case S::kScaledAbove0: case S::kCrossDistance: case S::kBound:
    case S::kKillDec: case S::kHomeOffset: case S::kScaledPulseWord: case S::kInputOffset:
      return true;
    default:
      return false;
  }
}

// Tells the getter whether it needs AxUnitFactor. That function calls the getter again for two
// kWord properties, and since this returns false for them the recursion ends after one level.
// kSignedHandle is left out because it divides by the factor of the axis record.
bool GetScales(const AxPropRow& row) { return row.get == G::kUnsignedScaled || row.get == G::kSignedScaled; }

// Checks a value by the row's rule and gives the word to send; false when
// the rule refuses it.
bool CheckAndForm(const AxPropRow& row, AxPropPort& axis, const void* buffer, std::uint32_t* out) {
  // The width picks the group of rules: 8 bytes are a double, 4 bytes a word. A rule paired with
  // the wrong width in the table ends in a default branch, and every value is refused.
  if (row.width == 8) {
    double v;
    std::memcpy(&v, buffer, sizeof v);
    // The unit factor costs two service requests, so it is fetched only for rules that use it. For
    // the others the product is simply the value itself.
    const Scaled p = Scales(row) ? Scale(v, AxUnitFactor(axis)) : Scaled{v, platform::TruncToI64(v)};
    // Narrowing keeps the low 32 bits, so a negative pulse count is sent in two's complement: -250
    // becomes 0xFFFFFF06, which the signed getters turn back into -250.
    const auto word = [&](std::int64_t x) { return static_cast<std::uint32_t>(x); };
    switch (row.set) {
      case S::kScaledAtLeast0:
        if (!Within(p.exact, 0.0, kU32Max)) return false;
        *out = word(p.pulses);
        return true;
      case S::kScaledAbove0:
        if (!(p.exact > 0.0) || !Within(p.exact, 0.0, kU32Max)) return false;
        *out = word(p.pulses);
        return true;
      case S::kZeroOrOne:
        // The comparison is exact, so 0.5 is refused rather than truncated to 0.
        if (v != 0.0 && v != 1.0) return false;
        *out = word(p.pulses);
        return true;
      case S::kZeroOnly:
        if (v != 0.0) return false;
        *out = 0;
        return true;
      case S::kPercent:
        // The value is a percentage and is not scaled. Its fraction is dropped when sent: 12.7
        // goes out as 12.
        if (!Within(v, 1.0, 50.0)) return false;
        *out = word(p.pulses);
        return true;
      case S::kCrossDistance:
        // The upper limit is the signed maximum, so although the distance is positive it can use
        // only half of the word's range.
        if (!(v > 0.0) || !Within(p.exact, 0.0, kI32Max)) return false;
        *out = word(p.pulses);
        return true;
      case S::kBound:
      case S::kKillDec:
        if (!BoundOk(row, axis, v, p)) return false;
        *out = word(p.pulses);
        return true;
      case S::kHomeOffset:
        // The range is symmetric, so the one signed value without a positive counterpart,
        // -2147483648, is refused.
        if (!Within(p.exact, -kI32Max, kI32Max)) return false;
        *out = word(p.pulses);
        return true;
      case S::kHomeOffsetVel: {
        // The limit and the factor used below come from the axis record, so the record is
        // refreshed before either is read.
        axis.Refresh();
        const Scaled q = Scale(v, Usable(axis.HandleFactor()));
        const auto max_vel = static_cast<std::int64_t>(static_cast<std::int32_t>(axis.HandleMaxVel()));
        // The range test protects the comparisons that follow. These work on the truncated count,
        // so a velocity of 0.9 pulses becomes 0 and is refused, and a velocity equal to the axis
        // maximum is accepted.
        if (!Within(q.exact, -2147483648.0, kI32Max) || q.pulses <= 0 || q.pulses > max_vel) return false;
        *out = word(q.pulses);
        return true;
      }
      case S::kScaledPulseWord:
        if (!Within(p.exact, 0.0, kI32Max)) return false;
        *out = word(p.pulses);
        return true;
      case S::kFeedbackRatio:
        // 268435455 is 0x0FFFFFFF, so the word sent fits in 28 bits. Writing the test as a negated
        // comparison makes NaN fail it.
        if (!(v > 0.0) || !(v <= 268435455.0)) return false;
        *out = word(p.pulses);
        return true;
      case S::kMaxErrorCount: {
        const Scaled q = Scale(v, Usable(axis.HandleFactor()));
        // The range check comes before the narrowing, so the 28-bit comparison cannot be fooled by
        // a value that wrapped around. It looks at the truncated count: 268435455.9 passes as
        // 268435455.
        if (!(v >= 0.0) || !Within(q.exact, 0.0, kU32Max) || word(q.pulses) > 0x0FFFFFFFu) return false;
        *out = word(q.pulses);
        return true;
      }
      case S::kInputOffset:
        if (!(v >= 0.0) || !Within(p.exact, 0.0, kI32Max)) return false;
        *out = word(p.pulses);
        return true;
      default:
        return false;
    }
  }
  std::uint32_t w;
  // The word is stored in the output before it is judged. That is harmless only because the caller
  // ignores the output when this function returns false.
  std::memcpy(&w, buffer, sizeof w);
  *out = w;
  switch (row.set) {
    case S::kWord:
      return true;
    case S::kWordAtMost:
      return w <= row.limit;
    case S::kWordNonNegative:
      // The sign bit is tested on the raw word, so 0x80000000 and above are refused and 0 is
      // accepted.
      return static_cast<std::int32_t>(w) >= 0;
    case S::kModuleRange:
      // Accepts multiples of 4 up to 8000000, and 0 as well: 3600 passes, 3601 and 8000004 do not.
      return w <= 8000000u && w % 4u == 0;
    case S::kBacklashVel:
      // The maximum velocity is read from the axis record, so the refresh has to come first. The
      // word is compared directly with that maximum, with no unit conversion.
      axis.Refresh();
      return w != 0 && w <= axis.HandleMaxVel();
    case S::kSimStartSource:
      // On this one board type every word is accepted. On the others bits 12 to 15 must be clear
      // and 0x80000 is the highest value: 0x10000 passes, 0x1000 and 0x80001 are refused.
      return axis.BoardType() == kBoardTypeRingMaster || (w <= 0x80000u && (w & 0xF000u) == 0);
    case S::kLatchAxis:
      // The axis number counts from 0, so the device's axis count itself is already out of range.
      // A count of 0 refuses every value.
      return w < axis.DeviceAxisCount();
    case S::kFiftieths:
      // Keeps the multiplication by 50 inside 32 bits: 85899345 x 50 is 4294967250, while one more
      // would give 4294967300 and wrap.
      if (w > 85899345u) return false;
      *out = w * 50u;
      return true;
    default:
      return false;
  }
}

// Gets the raw word of a property without any conversion. Feature and axis-index rows are answered
// from the axis's own data and cannot fail; the other two paths send a request and pass on its
// code.
MvxErrorCode Fetch(const AxPropRow& row, AxPropPort& axis, std::uint32_t* word) {
  switch (row.path) {
    case P::kFeature:
      *word = FeatureWord(axis.Features(), row.arg);
      return MVX_SUCCESS;
    case P::kAxisIndex:
      *word = axis.AxisIndex();
      return MVX_SUCCESS;
    case P::kService: {
      std::int32_t v = 0;
      MvxErrorCode r = axis.ServiceGet(row.id, &v);
      if (r == MVX_SUCCESS) *word = static_cast<std::uint32_t>(v);
      return r;
    }
    case P::kMailbox:
      return axis.ReadParam(row.arg, row.sub, word);
  }
  // Reached only if a row carries a path outside the four cases above, so a new path must also get
  // a case here.
  return MVX_ERR_INVALID_INPUT_PARAM;
}

}  // namespace

// The span points at the static table, so it stays valid for the whole run and must not be copied
// for lifetime reasons.
std::span<const AxPropRow> AxPropTable() { return kRows; }

// The search finds the first row whose id is not below the wanted one, so that row must still be
// compared for equality: an id that falls in a gap lands on its upper neighbour. Returns null for
// an unknown id, and callers must check for it.
const AxPropRow* FindAxProp(std::uint32_t id) {
  const AxPropRow* end = std::end(kRows);
  const AxPropRow* it =
      std::lower_bound(std::begin(kRows), end, id, [](const AxPropRow& r, std::uint32_t i) { return r.id < i; });
  return it != end && it->id == id ? it : nullptr;
}

double AxUnitFactor(AxPropPort& axis) {
  std::uint32_t pls = 0;
  std::uint32_t den = 0;
  std::uint32_t len = sizeof pls;
  // A failed read falls back to 1.0 and the error is not reported, so values are then taken as
  // plain pulses.
  if (AxGetProperty(axis, MVX_PROP_AX_PLS_PER_UNIT, &pls, &len) != MVX_SUCCESS) return 1.0;
  len = sizeof den;
  if (AxGetProperty(axis, MVX_PROP_AX_PPU_DENOMINATOR, &den, &len) != MVX_SUCCESS) return 1.0;
  // Rules out a division by zero, and also a factor of 0 that would turn every value into 0 pulses
  // and break the getter's division.
  if (pls == 0 || den == 0) return 1.0;
  return static_cast<double>(pls) / static_cast<double>(den);
}

// On input len is the buffer size, and when the size does not match it returns the size needed.
// The value is fetched before the size is looked at, so even a call made only to learn the size
// performs the request, and a request error takes precedence over a size error.
MvxErrorCode AxGetProperty(AxPropPort& axis, std::uint32_t id, void* buffer, std::uint32_t* len) {
  if (buffer == nullptr || len == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  const AxPropRow* row = FindAxProp(id);
  if (row == nullptr) return MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;

  // The factor is read before the value's own transaction.
  const double factor = GetScales(*row) ? AxUnitFactor(axis) : 1.0;
  std::uint32_t word = 0;
  if (MvxErrorCode r = Fetch(*row, axis, &word); r != MVX_SUCCESS) return r;

  // Large enough for both widths. A word fills the first four bytes and a double all eight, and
  // only the row's width is copied out later.
  unsigned char value[8] = {};
  switch (row->get) {
    case G::kWord:
    case G::kWordAnyLength:
      std::memcpy(value, &word, 4);
      break;
    case G::kFiftieths: {
      // Reverses the multiplication by 50 done when the value is set; a word that is not a
      // multiple of 50 is rounded down, so 120 reads as 2.
      const std::uint32_t w = word / 50u;
      std::memcpy(value, &w, 4);
      break;
    }
    case G::kUnsignedRaw:
    case G::kUnsignedScaled:
    case G::kSignedScaled:
    case G::kSignedHandle: {
      // The same word reads differently by row: 0xFFFFFF06 is -250 for a signed getter and
      // 4294967046 for an unsigned one. The cast must happen before the conversion to double,
      // because afterwards the sign bit is just magnitude.
      double d = row->get == G::kSignedScaled || row->get == G::kSignedHandle
                     ? static_cast<double>(static_cast<std::int32_t>(word))
                     : static_cast<double>(word);
      if (row->get == G::kUnsignedScaled || row->get == G::kSignedScaled) d /= factor;
      // The record's factor goes through Usable, so a factor of 0 divides by 1.0 instead of
      // producing infinity. The set rule for this property multiplies by the same factor, which
      // keeps the two directions matched.
      if (row->get == G::kSignedHandle) d /= Usable(axis.HandleFactor());
      std::memcpy(value, &d, 8);
      break;
    }
  }

  const std::uint32_t given = *len;
  if (row->get == G::kWordAnyLength) {
    // Any buffer that holds the word takes it; a smaller one gets nothing.
    *len = 4;
    // The needed size has already been written at this point, so the caller can retry with it.
    if (given < 4) return MVX_ERR_DATA_SIZE_WRONG;
    std::memcpy(buffer, value, 4);
    return MVX_SUCCESS;
  }
  if (given == row->width) {
    std::memcpy(buffer, value, row->width);
    return MVX_SUCCESS;
  }
  // A buffer that is too large still receives the value, yet the call returns the size error with
  // the correct size in len. A buffer that is too small is left untouched. Callers must therefore
  // not treat this code as proof that nothing was written.
  if (given > row->width) std::memcpy(buffer, value, row->width);
  *len = row->width;
  return MVX_ERR_DATA_SIZE_WRONG;
}

// The checks run from cheap to costly, and nothing is sent until all have passed. An unknown id is
// reported before a read-only one, and that before a wrong size. Unlike the getter, a size that
// differs from the row's width is refused without telling the right one.
MvxErrorCode AxSetProperty(AxPropPort& axis, std::uint32_t id, const void* buffer, std::uint32_t len) {
  if (buffer == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  const AxPropRow* row = FindAxProp(id);
  if (row == nullptr) return MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  if (row->set == S::kReadOnly) return MVX_ERR_PROPERTY_ID_READ_ONLY;
  if (len != row->width) return MVX_ERR_DATA_SIZE_WRONG;

  std::uint32_t word = 0;
  // The refusal code comes from the row. Rows with code 0 are either read-only, and so never get
  // here, or use kWord, which refuses nothing. A row given a rule that can refuse therefore needs
  // a code of its own, or a refused value would come back as 0.
  if (!CheckAndForm(*row, axis, buffer, &word)) return row->code;

  // Service rows are addressed by property id, the rest by parameter number and sub-index. Feature
  // and axis-index rows would wrongly take the mailbox branch, but all of them are read-only and
  // were turned away above.
  MvxErrorCode r = row->path == P::kService ? axis.ServiceSet(row->id, static_cast<std::int32_t>(word))
                                            : axis.WriteParam(row->arg, row->sub, word);
  // Leaving here on failure keeps the record's copies equal to the last values that were accepted.
  if (r != MVX_SUCCESS) return r;
  // A row marked for the soft-limit copy also needs a case in StoreSoftLimit, since an id not
  // listed there is dropped silently.
  if (row->soft_limit) axis.StoreSoftLimit(row->id, word);
  // The record gets the caller's full double, while the word sent holds only the whole part: a
  // ratio of 2.75 sends 2 and stores 2.75.
  if (row->set == S::kFeedbackRatio) {
    double ratio;
    std::memcpy(&ratio, buffer, sizeof ratio);
    axis.StoreFeedbackRatio(ratio);
  }
  return MVX_SUCCESS;
}

namespace {

// An axis record as the getter and setter see it: the service through
// IOCTL_AX_GET/SET_PROPERTY on the axis's pipe, the firmware through the
// mailbox with the axis index.
class AxRecordPort final : public AxPropPort {
 public:
  // The port borrows the axis record, so it must not outlive it; the functions below build one on
  // the stack for each call. The device record is looked up once here and may be null, which the
  // members that use it allow for.
  explicit AxRecordPort(AxHandleBlock& axis) : axis_(axis), dev_(FindDevHandle(axis.device_number)) {}

  const AxisFeatureEntry& Features() override {
    // An axis without a feature entry reads as all zeros. Feature properties then return 0, and
    // the rules bounded by a feature word refuse every value.
    static const AxisFeatureEntry kNone{};
    return axis_.feature != nullptr ? *axis_.feature : kNone;
  }
  std::uint16_t AxisIndex() override { return axis_.axis_index; }
  // Without a device record the type is taken from the top byte of the device number: 0xB5000000
  // gives 0xB5.
  std::uint32_t BoardType() override { return dev_ != nullptr ? dev_->board_type : axis_.device_number >> 24; }
  // With no device record the count is 0, so setting the latch axis is refused instead of being
  // checked against a guess.
  std::uint32_t DeviceAxisCount() override { return dev_ != nullptr ? dev_->axis_count : 0; }
  void Refresh() override { TessaAxRefresh(axis_); }
  double HandleFactor() override { return axis_.unit_factor; }
  std::uint32_t HandleMaxVel() override { return axis_.max_vel; }

  MvxErrorCode ServiceGet(std::uint32_t id, std::int32_t* value) override {
    simcard::AxPropRequest r{};
    r.property = id;
    MvxErrorCode rc = AxRequest(axis_, simcard::IOCTL_AX_GET_PROPERTY, r);
    // The request structure also carries the reply, so its value means something only after
    // success. On failure the caller's variable keeps what it held.
    if (rc == MVX_SUCCESS) *value = r.value;
    return rc;
  }
  MvxErrorCode ServiceSet(std::uint32_t id, std::int32_t value) override {
    simcard::AxPropRequest r{};
    r.property = id;
    r.value = value;
    return AxRequest(axis_, simcard::IOCTL_AX_SET_PROPERTY, r);
  }
  MvxErrorCode ReadParam(std::uint16_t param, std::uint32_t sub_index, std::uint32_t* word) override {
    // Transfers a single word. The outgoing data pointer is null and the result lands in the
    // caller's word; WriteParam is the mirror image, with outgoing data and no result pointer.
    return TessaMailbox(axis_.pipe, simcard::IOCTL_DEV_READ_MAILBOX, Index(), param, sub_index, 1, nullptr, word);
  }
  MvxErrorCode WriteParam(std::uint16_t param, std::uint32_t sub_index, std::uint32_t word) override {
    return TessaMailbox(axis_.pipe, simcard::IOCTL_DEV_WRITE_MAILBOX, Index(), param, sub_index, 1, &word, nullptr);
  }

  // Mirrors an accepted soft-limit setting into the axis record. The enables are kept as sent,
  // while the two positions are reinterpreted as signed so that limits below zero keep their sign.
  void StoreSoftLimit(std::uint32_t id, std::uint32_t word) override {
    switch (id) {
      case MVX_PROP_AX_SW_MEL_ENABLE: axis_.soft_limit_neg_enable = word; break;
      case MVX_PROP_AX_SW_PEL_ENABLE: axis_.soft_limit_pos_enable = word; break;
      case MVX_PROP_AX_SW_MEL_VALUE: axis_.soft_limit_neg = static_cast<std::int32_t>(word); break;
      case MVX_PROP_AX_SW_PEL_VALUE: axis_.soft_limit_pos = static_cast<std::int32_t>(word); break;
      default: break;
    }
  }
  void StoreFeedbackRatio(double ratio) override { axis_.feedback_ratio = ratio; }

 private:
  // The mailbox takes the axis index as one byte, so only the low eight bits are passed on.
  std::uint8_t Index() const { return static_cast<std::uint8_t>(axis_.axis_index & 0xFFu); }

  AxHandleBlock& axis_;
  DevHandleBlock* dev_;
};

}  // namespace

// A null axis gives 1.0, the same fallback as a failed read, so the caller can scale with the
// result without a check. Otherwise each call sends up to two requests.
double TessaUnitFactor(AxHandleBlock* axis) {
  if (axis == nullptr) return 1.0;
  AxRecordPort port(*axis);
  return AxUnitFactor(port);
}

MvxErrorCode TessaAxGetProperty(AxHandleBlock& axis, std::uint32_t id, void* buffer, std::uint32_t* len) {
  AxRecordPort port(axis);
  return AxGetProperty(port, id, buffer, len);
}

MvxErrorCode TessaAxSetProperty(AxHandleBlock& axis, std::uint32_t id, const void* buffer, std::uint32_t len) {
  AxRecordPort port(axis);
  return AxSetProperty(port, id, buffer, len);
}

// Derives a description of each property from the table, so a new row shows up here without
// further work. Every row counts as readable, and a row is writable unless its set rule is
// kReadOnly.
std::vector<PropShape> AxPropShapes() {
  std::vector<PropShape> shapes;
  for (const AxPropRow& r : kRows) {
    // Broader than GetScales: kSignedHandle is included because its values are in user units too,
    // even though their factor comes from the axis record. A new getter that divides by a factor
    // must be added here as well.
    const bool units = r.get == AxPropGet::kUnsignedScaled || r.get == AxPropGet::kSignedScaled ||
                       r.get == AxPropGet::kSignedHandle;
    shapes.push_back({r.id, r.width == 8 ? PropKind::kF64 : PropKind::kWord, true, r.set != AxPropSet::kReadOnly,
                      units});
  }
  return shapes;
}

}  // namespace tessa
