#pragma once
// The firmware's parameter block of each axis: what the axis parameter ids
// set and the axis kernel reads (speed sets, limits, logic, enables and
// reactions, compare, CAM-DO, latch buffer, homing, jog, external drive).
#include <cstdint>

#include "simcard/firmware/register_model.h"
#include "simcard/firmware/shared_block.h"

namespace simcard::fw {

// Bits of the logic word.
namespace axlogic {
inline constexpr std::uint32_t kIn2Stop = 1u << 0;
inline constexpr std::uint32_t kAlarm = 1u << 1;
inline constexpr std::uint32_t kLimits = 1u << 2;
inline constexpr std::uint32_t kHome = 1u << 3;
inline constexpr std::uint32_t kErc = 1u << 6;
inline constexpr std::uint32_t kIndex = 1u << 7;
inline constexpr std::uint32_t kLatchIn1Stop = 1u << 8;  // latch logic and IN1 stop logic share it
inline constexpr std::uint32_t kInPosition = 1u << 9;
inline constexpr std::uint32_t kCamDo = 1u << 12;
inline constexpr std::uint32_t kCmpPulse = 1u << 13;
inline constexpr std::uint32_t kIn4Stop = 1u << 16;
inline constexpr std::uint32_t kIn5Stop = 1u << 17;
}  // namespace axlogic

// The bits of the enable word are axenable (register_model.h).

// Bits of the reaction word (1 decelerate, 0 stop at once).
namespace axreact {
inline constexpr std::uint32_t kAlarm = 1u << 0;
inline constexpr std::uint32_t kLimits = 1u << 1;
inline constexpr std::uint32_t kSwPosLimit = 1u << 3;
inline constexpr std::uint32_t kSwNegLimit = 1u << 4;
inline constexpr std::uint32_t kHome = 1u << 5;
inline constexpr std::uint32_t kIn1Stop = 1u << 6;
inline constexpr std::uint32_t kIn2Stop = 1u << 7;
inline constexpr std::uint32_t kIn4Stop = 1u << 8;
inline constexpr std::uint32_t kIn5Stop = 1u << 9;
}  // namespace axreact

// Bits of the edge word.
namespace axedge {
inline constexpr std::uint32_t kIn1Stop = 1u << 14;
inline constexpr std::uint32_t kIn2Stop = 1u << 15;
inline constexpr std::uint32_t kIn4Stop = 1u << 16;
inline constexpr std::uint32_t kIn5Stop = 1u << 17;
}  // namespace axedge

// The tolerance enables, in the bits the supervision tests: hardware
// positive, hardware negative, software positive, software negative.
namespace axtolerance {
inline constexpr std::uint32_t kPelEnable = 1u << 11;
inline constexpr std::uint32_t kMelEnable = 1u << 12;
inline constexpr std::uint32_t kSwPelEnable = 1u << 13;
inline constexpr std::uint32_t kSwMelEnable = 1u << 14;
inline constexpr std::uint32_t kAll = kPelEnable | kMelEnable | kSwPelEnable | kSwMelEnable;
}  // namespace axtolerance

struct AxisParamBlock {
  std::uint32_t logic = 0;
  std::uint32_t enable = 0;
  std::uint32_t reaction = 0;
  std::uint32_t edge = 0;

  // Default speed set (FWP_AX_VEL_LOW .. FWP_AX_DEC, FWP_AX_JERK).
  std::int32_t vel_low = 0, vel_high = 0, acc = 0, dec = 0;
  std::uint8_t profile_type = 0;  // 0 trapezoidal, 1 S-curve

  // Homing: the speed set, the home speed block of the last home start,
  // the second home speed block (set whole by FWP_AX_HOME_PARAMS), the home
  // mode, crossing distance and offset.
  std::int32_t home_vel_low = 0, home_vel_high = 0, home_acc = 0, home_dec = 0;
  std::uint8_t home_profile_type = 0;
  SpeedBlock home_speed{};
  SpeedBlock home_params{};
  std::uint8_t home_mode = 0;
  std::uint8_t home_mode_ex = 0;
  std::int32_t home_cross_dis = 0;
  std::int32_t home_offset_distance = 0;
  std::int32_t home_offset_vel = 0;

  // Jog speed set and the low-velocity time.
  std::int32_t jog_vel_low = 0, jog_vel_high = 0, jog_acc = 0, jog_dec = 0;
  std::uint32_t jog_vl_time = 0;

  // External drive: pulse ratio, input mode, preset, and the two speed sets
  // of the drive (set directly at initialisation).
  std::int32_t ext_pulse_num = 0;
  std::uint8_t ext_pulse_in_mode = 0;
  std::int32_t ext_preset_num = 0;
  std::int32_t ext_drive[2][8]{};

  std::int32_t module_range = 0;
  std::int32_t sw_pel_value = 0, sw_mel_value = 0;
  std::uint16_t backlash_pulses = 0;
  std::int32_t backlash_vel = 0;

  // Pulse factor: pulses per unit over its denominator (0 counts as 1).
  std::int32_t pls_per_unit = 0;
  std::int32_t ppu_denominator = 0;
  double pulse_factor = 0.0;

  std::int32_t max_vel = 0, max_acc = 0, max_dec = 0, max_jerk = 0;
  // S-curve percentages: default, homing, and a third kept at 50.
  float jerk_percent = 0.0f, home_jerk_percent = 0.0f, third_percent = 0.0f;

  std::uint8_t pls_in_mode = 0, pls_in_logic = 0, pls_in_max_freq = 0, pls_out_mode = 0;
  std::uint8_t pulse_out_reverse = 0;
  std::uint8_t cmp_src = 0, cmp_method = 0, cmp_pulse_mode = 0, cmp_pulse_width = 0;
  std::int32_t cam_do_lo_limit = 0, cam_do_hi_limit = 0;
  std::uint8_t cam_do_1663 = 0, cam_do_cmp_src = 0, cam_do_1664 = 0;
  // 1 while the axis outputs serve compare or CAM-DO, 0 while they are
  // general outputs; FWP_AX_ERC_EN_MDE keeps its value here too.
  std::uint8_t special_output = 0;

  std::int32_t latch_buf_min_dist = 0;
  std::uint8_t latch_buf_event_num = 0, latch_buf_source = 0, latch_buf_axis_id = 0, latch_buf_edge = 0;

  std::uint8_t sync_mask = 0;     // FWP_AX_1697
  std::int32_t gantry_value = 0;  // FWP_AX_1698

  // Tolerance enables (axtolerance bits) and values.
  std::uint32_t tolerance_enables = 0;
  std::int32_t pel_tolerance = 0, mel_tolerance = 0, sw_pel_tolerance = 0, sw_mel_tolerance = 0;

  std::int32_t in_offset[4]{};  // IN1, IN2, IN4, IN5
  std::uint32_t sim_start_source = 0;
  std::int32_t kill_dec = 0;
  float reset_value = 0.0f;  // FWP_AX_1717

  // Values the driver library keeps in the firmware and reads back; the
  // cycle does not act on them.
  std::int32_t feedback_ratio = 0;       // FWP_AX_FEEDBACK_RATIO
  std::int32_t param_1707 = 0, param_1708 = 0, param_1709 = 0;
  std::int32_t multi_cmp_deviation = 0;  // FWP_AX_MULTI_CMP_DEVIATION
  std::int32_t max_error_count = 0;      // FWP_AX_1728
  std::int32_t param_1731 = 0;           // FWP_AX_1731, read only
  std::int32_t pel_logic = 0, mel_logic = 0;
  std::uint8_t jog_profile_type = 0;     // FWP_AX_JOG_JERK

  bool Enabled(std::uint32_t bit) const { return (enable & bit) != 0; }

  // What the register read-back needs of this block.
  AxisReadBackSettings ReadBackSettings() const {
    AxisReadBackSettings s;
    s.module_range = module_range;
    s.enable_word = enable;
    s.special_output = special_output;
    return s;
  }
};

}  // namespace simcard::fw
