// The configured values pushed into a card: its emergency-stop settings
// and the 104 properties of each axis, in their fixed order.
#include <cstring>

#include "basic/core/motion_device.h"
#include "mvx/exports.h"
#include "mvx/properties.h"

namespace zeb {

namespace {

struct AxisWrite {
  std::uint32_t id;
  std::uint16_t offset;  // in the axis's configuration record
  std::uint16_t length;
};

// The writes of one axis, in the order the card takes them.
constexpr AxisWrite kAxisWrites[] = {
    {610, 260, 4},  // MVX_PROP_AX_GEN_DO_ENABLE
    {551, 8, 4},  // MVX_PROP_AX_PLS_PER_UNIT
    {657, 12, 4},  // MVX_PROP_AX_PPU_DENOMINATOR
    {629, 304, 4},  // MVX_PROP_AX_MODULE_RANGE
    {562, 68, 4},  // MVX_PROP_AX_ALM_LOGIC
    {563, 72, 4},  // MVX_PROP_AX_ALM_REACT
    {561, 64, 4},  // MVX_PROP_AX_ALM_ENABLE
    {557, 48, 4},  // MVX_PROP_AX_PLS_IN_MDE
    {558, 52, 4},  // MVX_PROP_AX_PLS_IN_LOGIC
    {632, 56, 4},  // MVX_PROP_AX_PLS_IN_MAX_FREQ
    {560, 60, 4},  // MVX_PROP_AX_PLS_OUT_MDE
    {565, 80, 4},  // MVX_PROP_AX_INP_LOGIC
    {564, 76, 4},  // MVX_PROP_AX_INP_ENABLE
    {566, 84, 4},  // MVX_PROP_AX_ERC_LOGIC
    {569, 88, 4},  // MVX_PROP_AX_ERC_EN_MDE
    {575, 96, 4},  // MVX_PROP_AX_EL_LOGIC
    {576, 100, 4},  // MVX_PROP_AX_EL_REACT
    {574, 92, 4},  // MVX_PROP_AX_EL_ENABLE
    {579, 128, 4},  // MVX_PROP_AX_SW_MEL_REACT
    {581, 136, 4},  // MVX_PROP_AX_SW_MEL_VALUE
    {577, 120, 4},  // MVX_PROP_AX_SW_MEL_ENABLE
    {580, 132, 4},  // MVX_PROP_AX_SW_PEL_REACT
    {582, 140, 4},  // MVX_PROP_AX_SW_PEL_VALUE
    {578, 124, 4},  // MVX_PROP_AX_SW_PEL_ENABLE
    {589, 160, 4},  // MVX_PROP_AX_ORG_LOGIC
    {591, 168, 4},  // MVX_PROP_AX_EZ_LOGIC
    {602, 184, 4},  // MVX_PROP_AX_HOME_RESET_ENABLE
    {407, 180, 4},  // MVX_PROP_AX_HOME_EX_SWITCH_MODE
    {634, 164, 4},  // MVX_PROP_AX_ORG_REACT
    {594, 220, 4},  // MVX_PROP_AX_BACKLASH_PULSES
    {630, 224, 4},  // MVX_PROP_AX_BACKLASH_VEL
    {593, 216, 4},  // MVX_PROP_AX_BACKLASH_ENABLE
    {604, 232, 4},  // MVX_PROP_AX_CMP_METHOD
    {603, 228, 4},  // MVX_PROP_AX_CMP_SRC
    {605, 248, 4},  // MVX_PROP_AX_CMP_PULSE_MODE
    {606, 236, 4},  // MVX_PROP_AX_CMP_PULSE_LOGIC
    {670, 240, 4},  // MVX_PROP_AX_CMP_PULSE_WIDTH_EX
    {608, 244, 4},  // MVX_PROP_AX_CMP_ENABLE
    {601, 252, 4},  // MVX_PROP_AX_LATCH_LOGIC
    {631, 256, 4},  // MVX_PROP_AX_LATCH_EN
    {611, 264, 4},  // MVX_PROP_AX_EXT_MASTER_SRC
    {613, 272, 4},  // MVX_PROP_AX_EXT_PULSE_NUM
    {617, 276, 4},  // MVX_PROP_AX_EXT_PULSE_IN_MODE
    {618, 280, 4},  // MVX_PROP_AX_EXT_PRESET_NUM
    {637, 344, 4},  // MVX_PROP_AX_IN1_STOP_LOGIC
    {636, 328, 4},  // MVX_PROP_AX_IN1_STOP_REACT
    {635, 312, 4},  // MVX_PROP_AX_IN1_STOP_ENABLE
    {640, 348, 4},  // MVX_PROP_AX_IN2_STOP_LOGIC
    {639, 332, 4},  // MVX_PROP_AX_IN2_STOP_REACT
    {638, 316, 4},  // MVX_PROP_AX_IN2_STOP_ENABLE
    {643, 352, 4},  // MVX_PROP_AX_IN4_STOP_LOGIC
    {642, 336, 4},  // MVX_PROP_AX_IN4_STOP_REACT
    {641, 320, 4},  // MVX_PROP_AX_IN4_STOP_ENABLE
    {646, 356, 4},  // MVX_PROP_AX_IN5_STOP_LOGIC
    {645, 340, 4},  // MVX_PROP_AX_IN5_STOP_REACT
    {644, 324, 4},  // MVX_PROP_AX_IN5_STOP_ENABLE
    {628, 300, 4},  // MVX_PROP_AX_CAM_DO_LOGIC
    {623, 288, 4},  // MVX_PROP_AX_CAM_DO_LO_LIMIT
    {624, 292, 4},  // MVX_PROP_AX_CAM_DO_HI_LIMIT
    {627, 296, 4},  // MVX_PROP_AX_CAM_DO_CMP_SRC
    {622, 284, 4},  // MVX_PROP_AX_CAM_DO_ENABLE
    {633, 308, 4},  // MVX_PROP_AX_SIM_START_SOURCE
    {693, 432, 4},  // MVX_PROP_AX_PULSE_OUT_REVERSE
    {692, 436, 4},  // MVX_PROP_AX_JOG_VL_TIME
    {675, 472, 4},  // MVX_PROP_AX_ALM_FILTER_TIME
    {680, 476, 4},  // MVX_PROP_AX_ORG_FILTER_TIME
    {678, 488, 4},  // MVX_PROP_AX_IN1_FILTER_TIME
    {679, 492, 4},  // MVX_PROP_AX_IN2_FILTER_TIME
    {681, 496, 4},  // MVX_PROP_AX_IN4_FILTER_TIME
    {682, 500, 4},  // MVX_PROP_AX_IN5_FILTER_TIME
    {676, 480, 4},  // MVX_PROP_AX_LMTP_FILTER_TIME
    {677, 484, 4},  // MVX_PROP_AX_LMTN_FILTER_TIME
    {709, 360, 4},  // MVX_PROP_AX_IN1_STOP_EDGE
    {710, 364, 4},  // MVX_PROP_AX_IN2_STOP_EDGE
    {711, 368, 4},  // MVX_PROP_AX_IN4_STOP_EDGE
    {712, 372, 4},  // MVX_PROP_AX_IN5_STOP_EDGE
    {673, 144, 4},  // MVX_PROP_AX_SW_MEL_TOLERANCE_ENABLE
    {674, 152, 4},  // MVX_PROP_AX_SW_MEL_TOLERANCE_VALUE
    {668, 148, 4},  // MVX_PROP_AX_SW_PEL_TOLERANCE_ENABLE
    {669, 156, 4},  // MVX_PROP_AX_SW_PEL_TOLERANCE_VALUE
    {671, 104, 4},  // MVX_PROP_AX_MEL_TOLERANCE_ENABLE
    {672, 108, 4},  // MVX_PROP_AX_MEL_TOLERANCE_VALUE
    {666, 112, 4},  // MVX_PROP_AX_PEL_TOLERANCE_ENABLE
    {667, 116, 4},  // MVX_PROP_AX_PEL_TOLERANCE_VALUE
    {553, 16, 8},  // MVX_PROP_AX_MAX_VEL
    {554, 24, 8},  // MVX_PROP_AX_MAX_ACC
    {555, 32, 8},  // MVX_PROP_AX_MAX_DEC
    {408, 192, 8},  // MVX_PROP_AX_HOME_CROSS_DIS
    {653, 200, 8},  // MVX_PROP_AX_HOME_OFFSET_DISTANCE
    {654, 208, 8},  // MVX_PROP_AX_HOME_OFFSET_VEL
    {695, 440, 8},  // MVX_PROP_AX_JOG_VEL_LOW
    {696, 448, 8},  // MVX_PROP_AX_JOG_VEL_HIGH
    {697, 456, 8},  // MVX_PROP_AX_JOG_ACC
    {698, 464, 8},  // MVX_PROP_AX_JOG_DEC
    {415, 504, 8},  // MVX_PROP_AX_HOME_VEL_LOW
    {416, 512, 8},  // MVX_PROP_AX_HOME_VEL_HIGH
    {417, 520, 8},  // MVX_PROP_AX_HOME_ACC
    {418, 528, 8},  // MVX_PROP_AX_HOME_DEC
    {419, 536, 8},  // MVX_PROP_AX_HOME_JERK
    {713, 376, 8},  // MVX_PROP_AX_IN1_OFFSET
    {714, 384, 8},  // MVX_PROP_AX_IN2_OFFSET
    {715, 392, 8},  // MVX_PROP_AX_IN4_OFFSET
    {716, 400, 8},  // MVX_PROP_AX_IN5_OFFSET
    {694, 544, 8},  // MVX_PROP_AX_KILL_DEC
};
static_assert(std::size(kAxisWrites) == 104);

constexpr std::uint32_t kCmpPulseWidthEx = 670;
constexpr std::uint32_t kPulseWidths[8] = {5, 10, 20, 50, 100, 200, 500, 1000};

// The body copy of an AxisEntry starts at offset 8 of the record.
constexpr std::size_t kBodyStart = 8;

}  // namespace

std::uint32_t MotionDevice::ApplyEmgConfig() {
  std::uint32_t logic = emg_logic_, filter = emg_filter_time_;
  if (Mvx_SetProperty(handle_, MVX_PROP_DEV_EMG_LOGIC, &logic, 4) != 0) failed_property_id = MVX_PROP_DEV_EMG_LOGIC;
  if (Mvx_SetProperty(handle_, MVX_PROP_DEV_EMG_FILTER_TIME, &filter, 4) != 0) {
    failed_property_id = MVX_PROP_DEV_EMG_FILTER_TIME;
  }
  return 0;
}

std::uint32_t MotionDevice::ApplyAxisConfig(std::uint16_t axis, std::uint32_t* first_failed_id,
                                            std::uint32_t* first_failed_code) {
  *first_failed_id = 0;
  *first_failed_code = 0;
  auto it = axes_.find(axis);
  if (it == axes_.end()) return 0;
  const AxisEntry& e = it->second;
  for (const AxisWrite& w : kAxisWrites) {
    std::uint8_t value[8];
    if (w.id == kCmpPulseWidthEx) {
      std::uint32_t code;
      std::memcpy(&code, e.cfg + (w.offset - kBodyStart), 4);
      const std::uint32_t width = code < 8 ? kPulseWidths[code] : 5;
      std::memcpy(value, &width, 4);
    } else {
      std::memcpy(value, e.cfg + (w.offset - kBodyStart), w.length);
    }
    const std::uint32_t st = Mvx_SetProperty(e.handle, w.id, value, w.length);
    if (st != 0) {
      failed_property_id = w.id;
      if (*first_failed_code == 0) {
        *first_failed_id = w.id;
        *first_failed_code = st;
      }
    }
  }
  return 0;
}

}  // namespace zeb
