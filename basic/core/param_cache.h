#pragma once
// The parameter caches of the shared segment, a cross-process format like
// the rest of its layout: the columns of each axis's AxisParamCache record,
// the device and emergency-stop records of DeviceParamCache and the
// CylCfgCache record of a cylinder. Fields are packed at their offsets.
#include <cstddef>
#include <cstdint>

#include "basic/core/shared_layout.h"

namespace zeb::layout {

enum class ColumnType : std::uint8_t { kF32, kI32, kU16 };

struct AxisParamColumn {
  std::uint16_t offset;    // in the axis's record
  std::uint16_t property;  // the axis property it copies (0: none)
  ColumnType type;
};

// Every column of an axis's record, in offset order.
inline constexpr AxisParamColumn kAxisParamColumns[] = {
    {0x000, 401, ColumnType::kF32},  // MVX_PROP_AX_VEL_LOW
    {0x004, 402, ColumnType::kF32},  // MVX_PROP_AX_VEL_HIGH
    {0x008, 403, ColumnType::kF32},  // MVX_PROP_AX_ACC
    {0x00C, 404, ColumnType::kF32},  // MVX_PROP_AX_DEC
    {0x010, 405, ColumnType::kF32},  // MVX_PROP_AX_JERK
    {0x014, 553, ColumnType::kF32},  // MVX_PROP_AX_MAX_VEL
    {0x018, 554, ColumnType::kF32},  // MVX_PROP_AX_MAX_ACC
    {0x01C, 555, ColumnType::kF32},  // MVX_PROP_AX_MAX_DEC
    {0x020, 556, ColumnType::kF32},  // MVX_PROP_AX_MAX_JERK
    {0x024, 694, ColumnType::kF32},  // MVX_PROP_AX_KILL_DEC
    {0x0C8, 551, ColumnType::kI32},  // MVX_PROP_AX_PLS_PER_UNIT
    {0x0CC, 657, ColumnType::kI32},  // MVX_PROP_AX_PPU_DENOMINATOR
    {0x0D0, 552, ColumnType::kI32},  // MVX_PROP_AX_AXIS_INDEX
    {0x0D4, 700, ColumnType::kI32},  // MVX_PROP_AX_MAX_ERROR_CNT
    {0x0D8, 629, ColumnType::kI32},  // MVX_PROP_AX_MODULE_RANGE
    {0x0DC, 610, ColumnType::kU16},  // MVX_PROP_AX_GEN_DO_ENABLE
    {0x190, 408, ColumnType::kF32},  // MVX_PROP_AX_HOME_CROSS_DIS
    {0x194, 407, ColumnType::kU16},  // MVX_PROP_AX_HOME_EX_SWITCH_MODE
    {0x196, 589, ColumnType::kU16},  // MVX_PROP_AX_ORG_LOGIC
    {0x198, 634, ColumnType::kU16},  // MVX_PROP_AX_ORG_REACT
    {0x19A, 591, ColumnType::kU16},  // MVX_PROP_AX_EZ_LOGIC
    {0x19C, 602, ColumnType::kU16},  // MVX_PROP_AX_HOME_RESET_ENABLE
    {0x19E, 653, ColumnType::kF32},  // MVX_PROP_AX_HOME_OFFSET_DISTANCE
    {0x1A2, 654, ColumnType::kF32},  // MVX_PROP_AX_HOME_OFFSET_VEL
    {0x1A6, 0, ColumnType::kU16},  // home mode (cache only)
    {0x1A8, 415, ColumnType::kF32},  // MVX_PROP_AX_HOME_VEL_LOW
    {0x1AC, 416, ColumnType::kF32},  // MVX_PROP_AX_HOME_VEL_HIGH
    {0x1B0, 417, ColumnType::kF32},  // MVX_PROP_AX_HOME_ACC
    {0x1B4, 418, ColumnType::kF32},  // MVX_PROP_AX_HOME_DEC
    {0x1B8, 419, ColumnType::kF32},  // MVX_PROP_AX_HOME_JERK
    {0x258, 692, ColumnType::kI32},  // MVX_PROP_AX_JOG_VL_TIME
    {0x25C, 695, ColumnType::kF32},  // MVX_PROP_AX_JOG_VEL_LOW
    {0x260, 696, ColumnType::kF32},  // MVX_PROP_AX_JOG_VEL_HIGH
    {0x264, 697, ColumnType::kF32},  // MVX_PROP_AX_JOG_ACC
    {0x268, 698, ColumnType::kF32},  // MVX_PROP_AX_JOG_DEC
    {0x26C, 699, ColumnType::kF32},  // MVX_PROP_AX_JOG_JERK
    {0x320, 574, ColumnType::kU16},  // MVX_PROP_AX_EL_ENABLE
    {0x322, 575, ColumnType::kU16},  // MVX_PROP_AX_EL_LOGIC
    {0x324, 576, ColumnType::kU16},  // MVX_PROP_AX_EL_REACT
    {0x326, 666, ColumnType::kU16},  // MVX_PROP_AX_PEL_TOLERANCE_ENABLE
    {0x328, 667, ColumnType::kI32},  // MVX_PROP_AX_PEL_TOLERANCE_VALUE
    {0x32C, 671, ColumnType::kU16},  // MVX_PROP_AX_MEL_TOLERANCE_ENABLE
    {0x32E, 672, ColumnType::kI32},  // MVX_PROP_AX_MEL_TOLERANCE_VALUE
    {0x370, 578, ColumnType::kU16},  // MVX_PROP_AX_SW_PEL_ENABLE
    {0x372, 577, ColumnType::kU16},  // MVX_PROP_AX_SW_MEL_ENABLE
    {0x374, 580, ColumnType::kU16},  // MVX_PROP_AX_SW_PEL_REACT
    {0x376, 579, ColumnType::kU16},  // MVX_PROP_AX_SW_MEL_REACT
    {0x378, 582, ColumnType::kI32},  // MVX_PROP_AX_SW_PEL_VALUE
    {0x37C, 581, ColumnType::kI32},  // MVX_PROP_AX_SW_MEL_VALUE
    {0x380, 668, ColumnType::kU16},  // MVX_PROP_AX_SW_PEL_TOLERANCE_ENABLE
    {0x382, 669, ColumnType::kI32},  // MVX_PROP_AX_SW_PEL_TOLERANCE_VALUE
    {0x386, 673, ColumnType::kU16},  // MVX_PROP_AX_SW_MEL_TOLERANCE_ENABLE
    {0x388, 674, ColumnType::kI32},  // MVX_PROP_AX_SW_MEL_TOLERANCE_VALUE
    {0x3C0, 608, ColumnType::kU16},  // MVX_PROP_AX_CMP_ENABLE
    {0x3C2, 603, ColumnType::kU16},  // MVX_PROP_AX_CMP_SRC
    {0x3C4, 604, ColumnType::kU16},  // MVX_PROP_AX_CMP_METHOD
    {0x3C6, 605, ColumnType::kU16},  // MVX_PROP_AX_CMP_PULSE_MODE
    {0x3C8, 606, ColumnType::kU16},  // MVX_PROP_AX_CMP_PULSE_LOGIC
    {0x3CC, 670, ColumnType::kI32},  // MVX_PROP_AX_CMP_PULSE_WIDTH_EX
    {0x3D0, 687, ColumnType::kI32},  // MVX_PROP_AX_MULTI_CMP_DEVIATION
    {0x410, 631, ColumnType::kU16},  // MVX_PROP_AX_LATCH_EN
    {0x412, 601, ColumnType::kU16},  // MVX_PROP_AX_LATCH_LOGIC
    {0x414, 647, ColumnType::kU16},  // MVX_PROP_AX_LATCH_BUF_ENABLE
    {0x416, 650, ColumnType::kU16},  // MVX_PROP_AX_LATCH_BUF_SOURCE
    {0x418, 651, ColumnType::kU16},  // MVX_PROP_AX_LATCH_BUF_AXIS_ID
    {0x41A, 652, ColumnType::kU16},  // MVX_PROP_AX_LATCH_BUF_EDGE
    {0x41C, 648, ColumnType::kI32},  // MVX_PROP_AX_LATCH_BUF_MIN_DIST
    {0x420, 649, ColumnType::kI32},  // MVX_PROP_AX_LATCH_BUF_EVENT_NUM
    {0x460, 561, ColumnType::kU16},  // MVX_PROP_AX_ALM_ENABLE
    {0x462, 562, ColumnType::kU16},  // MVX_PROP_AX_ALM_LOGIC
    {0x464, 563, ColumnType::kU16},  // MVX_PROP_AX_ALM_REACT
    {0x488, 557, ColumnType::kU16},  // MVX_PROP_AX_PLS_IN_MDE
    {0x48A, 558, ColumnType::kU16},  // MVX_PROP_AX_PLS_IN_LOGIC
    {0x48C, 632, ColumnType::kU16},  // MVX_PROP_AX_PLS_IN_MAX_FREQ
    {0x4B0, 560, ColumnType::kU16},  // MVX_PROP_AX_PLS_OUT_MDE
    {0x4B2, 693, ColumnType::kU16},  // MVX_PROP_AX_PULSE_OUT_REVERSE
    {0x4D8, 564, ColumnType::kU16},  // MVX_PROP_AX_INP_ENABLE
    {0x4DA, 565, ColumnType::kU16},  // MVX_PROP_AX_INP_LOGIC
    {0x500, 569, ColumnType::kU16},  // MVX_PROP_AX_ERC_EN_MDE
    {0x502, 566, ColumnType::kU16},  // MVX_PROP_AX_ERC_LOGIC
    {0x528, 593, ColumnType::kU16},  // MVX_PROP_AX_BACKLASH_ENABLE
    {0x52A, 594, ColumnType::kI32},  // MVX_PROP_AX_BACKLASH_PULSES
    {0x52E, 630, ColumnType::kI32},  // MVX_PROP_AX_BACKLASH_VEL
    {0x550, 675, ColumnType::kU16},  // MVX_PROP_AX_ALM_FILTER_TIME
    {0x552, 677, ColumnType::kU16},  // MVX_PROP_AX_LMTN_FILTER_TIME
    {0x554, 676, ColumnType::kU16},  // MVX_PROP_AX_LMTP_FILTER_TIME
    {0x556, 680, ColumnType::kU16},  // MVX_PROP_AX_ORG_FILTER_TIME
    {0x558, 678, ColumnType::kU16},  // MVX_PROP_AX_IN1_FILTER_TIME
    {0x55A, 679, ColumnType::kU16},  // MVX_PROP_AX_IN2_FILTER_TIME
    {0x55C, 681, ColumnType::kU16},  // MVX_PROP_AX_IN4_FILTER_TIME
    {0x55E, 682, ColumnType::kU16},  // MVX_PROP_AX_IN5_FILTER_TIME
    {0x578, 611, ColumnType::kU16},  // MVX_PROP_AX_EXT_MASTER_SRC
    {0x57A, 612, ColumnType::kU16},  // MVX_PROP_AX_EXT_SEL_ENABLE
    {0x57C, 617, ColumnType::kU16},  // MVX_PROP_AX_EXT_PULSE_IN_MODE
    {0x57E, 613, ColumnType::kI32},  // MVX_PROP_AX_EXT_PULSE_NUM
    {0x582, 618, ColumnType::kI32},  // MVX_PROP_AX_EXT_PRESET_NUM
    {0x5A0, 622, ColumnType::kU16},  // MVX_PROP_AX_CAM_DO_ENABLE
    {0x5A2, 628, ColumnType::kU16},  // MVX_PROP_AX_CAM_DO_LOGIC
    {0x5A4, 627, ColumnType::kU16},  // MVX_PROP_AX_CAM_DO_CMP_SRC
    {0x5A6, 623, ColumnType::kI32},  // MVX_PROP_AX_CAM_DO_LO_LIMIT
    {0x5AA, 624, ColumnType::kI32},  // MVX_PROP_AX_CAM_DO_HI_LIMIT
    {0x5C8, 633, ColumnType::kU16},  // MVX_PROP_AX_SIM_START_SOURCE
    {0x5F0, 635, ColumnType::kU16},  // MVX_PROP_AX_IN1_STOP_ENABLE
    {0x5F2, 637, ColumnType::kU16},  // MVX_PROP_AX_IN1_STOP_LOGIC
    {0x5F4, 636, ColumnType::kU16},  // MVX_PROP_AX_IN1_STOP_REACT
    {0x5F6, 709, ColumnType::kU16},  // MVX_PROP_AX_IN1_STOP_EDGE
    {0x5F8, 713, ColumnType::kF32},  // MVX_PROP_AX_IN1_OFFSET
    {0x618, 638, ColumnType::kU16},  // MVX_PROP_AX_IN2_STOP_ENABLE
    {0x61A, 640, ColumnType::kU16},  // MVX_PROP_AX_IN2_STOP_LOGIC
    {0x61C, 639, ColumnType::kU16},  // MVX_PROP_AX_IN2_STOP_REACT
    {0x61E, 710, ColumnType::kU16},  // MVX_PROP_AX_IN2_STOP_EDGE
    {0x620, 714, ColumnType::kF32},  // MVX_PROP_AX_IN2_OFFSET
    {0x640, 641, ColumnType::kU16},  // MVX_PROP_AX_IN4_STOP_ENABLE
    {0x642, 643, ColumnType::kU16},  // MVX_PROP_AX_IN4_STOP_LOGIC
    {0x644, 642, ColumnType::kU16},  // MVX_PROP_AX_IN4_STOP_REACT
    {0x646, 711, ColumnType::kU16},  // MVX_PROP_AX_IN4_STOP_EDGE
    {0x648, 715, ColumnType::kF32},  // MVX_PROP_AX_IN4_OFFSET
    {0x668, 644, ColumnType::kU16},  // MVX_PROP_AX_IN5_STOP_ENABLE
    {0x66A, 646, ColumnType::kU16},  // MVX_PROP_AX_IN5_STOP_LOGIC
    {0x66C, 645, ColumnType::kU16},  // MVX_PROP_AX_IN5_STOP_REACT
    {0x66E, 712, ColumnType::kU16},  // MVX_PROP_AX_IN5_STOP_EDGE
    {0x670, 716, ColumnType::kF32},  // MVX_PROP_AX_IN5_OFFSET
};

// The home mode lives only in the cache: no device property holds it.
inline constexpr std::uint16_t kHomeModeColumn = 0x1A6;

constexpr std::size_t AxisParam(int axis) {
  return kGlobalData + kAxisParamCache + kAxisRecordSize * static_cast<std::size_t>(axis);
}

// DeviceParamCache: the device record and the emergency-stop and compare
// record of card index c.
constexpr std::size_t DeviceParams(int card) {
  return kGlobalData + kDeviceParamCache + kDeviceParamRecordSize * static_cast<std::size_t>(card);
}
constexpr std::size_t EmgCmp(int card) {
  return kGlobalData + kEmgCmpCache + kDeviceParamRecordSize * static_cast<std::size_t>(card);
}
inline constexpr std::size_t kEmgLogic = 0;         // u32, device property 220
inline constexpr std::size_t kEmgFilterTime = 4;    // u32, device property 222
inline constexpr std::size_t kEmgParam251 = 200;    // u32
inline constexpr std::size_t kEmgParam252 = 204;    // u32

// CylCfgCache: one record per cylinder number; the forward side's fields,
// then the backward side's in the same order from kCylBackward.
constexpr std::size_t CylCfg(int id) { return kGlobalData + kCylCfgCache + kCylCfgSize * static_cast<std::size_t>(id); }
inline constexpr std::size_t kCylDelay = 0;      // u32 action time
inline constexpr std::size_t kCylInput = 4;      // u32 global DI channel
inline constexpr std::size_t kCylWarn = 8;       // u32 alarm time
inline constexpr std::size_t kCylMode = 12;      // u32 done type
inline constexpr std::size_t kCylAxis = 16;      // u32 global axis
inline constexpr std::size_t kCylPosition = 20;  // f64 encoder value
inline constexpr std::size_t kCylBackward = 28;

// Read-backs of the axis feature properties in AxisStatusRecord.
inline constexpr std::size_t kAxisFeatures = 400;

}  // namespace zeb::layout
