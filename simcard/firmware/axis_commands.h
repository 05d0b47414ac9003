#pragma once
// Axis command types: the type byte of an AxisCommandRecord that the card
// service posts for an axis and the firmware executes in its next cycle.
// The command's result lands in the axis's LastErrorWords word.
#include <cstdint>

namespace simcard::fw {

inline constexpr std::uint8_t AXCMD_NONE = 0;
inline constexpr std::uint8_t AXCMD_MOVE = 1;
inline constexpr std::uint8_t AXCMD_RESERVED_2 = 2;
inline constexpr std::uint8_t AXCMD_MOVE_VEL = 3;
inline constexpr std::uint8_t AXCMD_STOP_DEC = 4;
inline constexpr std::uint8_t AXCMD_STOP_EMG = 5;
inline constexpr std::uint8_t AXCMD_HOME = 9;
inline constexpr std::uint8_t AXCMD_MOVE_IMPOSE = 10;
inline constexpr std::uint8_t AXCMD_RESET_ERROR = 11;
inline constexpr std::uint8_t AXCMD_OPEN = 12;
inline constexpr std::uint8_t AXCMD_CLOSE = 13;
inline constexpr std::uint8_t AXCMD_HOME_EX = 14;
inline constexpr std::uint8_t AXCMD_STOP_DEC_EX = 15;
inline constexpr std::uint8_t AXCMD_CHANGE_POS = 17;
inline constexpr std::uint8_t AXCMD_CHANGE_VEL = 18;
inline constexpr std::uint8_t AXCMD_DO_SET_BIT = 19;
inline constexpr std::uint8_t AXCMD_SIM_START_SUSPEND = 20;
inline constexpr std::uint8_t AXCMD_RESERVED_21 = 21;
inline constexpr std::uint8_t AXCMD_SIM_START_SUSPEND_VEL = 22;
inline constexpr std::uint8_t AXCMD_SIM_START = 23;
inline constexpr std::uint8_t AXCMD_SIM_STOP = 24;
inline constexpr std::uint8_t AXCMD_SET_CMD_POSITION = 25;
inline constexpr std::uint8_t AXCMD_SET_ACTUAL_POSITION = 26;
inline constexpr std::uint8_t AXCMD_CHANGE_VEL_EX = 27;
inline constexpr std::uint8_t AXCMD_RESERVED_28 = 28;
inline constexpr std::uint8_t AXCMD_DI_SET_BIT = 29;
inline constexpr std::uint8_t AXCMD_GEAR_IN = 33;
inline constexpr std::uint8_t AXCMD_CMD34 = 34;  // follow a group's path
inline constexpr std::uint8_t AXCMD_CAM_IN = 36;
inline constexpr std::uint8_t AXCMD_PHASE = 37;
inline constexpr std::uint8_t AXCMD_GANTRY_IN = 38;
inline constexpr std::uint8_t AXCMD_SET_CMP_DATA = 50;
inline constexpr std::uint8_t AXCMD_EXT_DRIVE_MODE1 = 81;
inline constexpr std::uint8_t AXCMD_EXT_DRIVE_MODE2 = 82;
inline constexpr std::uint8_t AXCMD_EXT_DRIVE_OFF = 84;
inline constexpr std::uint8_t AXCMD_JOG = 85;

// Axis event bits (AxisEventWords).
inline constexpr std::uint32_t kAxisEventMotionDone = 0x01;
inline constexpr std::uint32_t kAxisEventCompare = 0x02;
inline constexpr std::uint32_t kAxisEventLatch = 0x04;
inline constexpr std::uint32_t kAxisEventErrorStop = 0x08;
inline constexpr std::uint32_t kAxisEventConstEntered = 0x10;
inline constexpr std::uint32_t kAxisEventConstLeft = 0x20;
inline constexpr std::uint32_t kAxisEventLatchBuffer = 0x40;

// Simultaneous-start sources: the software start, or the end of motion of
// axis n as kSimStartOnMotionEnd << n.
inline constexpr std::uint32_t kSimStartSoftware = 1;
inline constexpr std::uint32_t kSimStartOnMotionEnd = 0x10000;

// Which model feature word gates a command type.
enum class AxisCommandGate : std::uint8_t {
  kNone,
  kMotionFeature,  // FWP_DEV_MOTION_FEATURE_FLAGS
  kAxisFeature,    // FWP_AX_FEATURE_FLAGS
};

struct AxisCommandGateBit {
  AxisCommandGate word = AxisCommandGate::kNone;
  std::uint32_t bit = 0;
};

// The feature bit a type needs; a type whose bit the model lacks answers
// 0x80005006 without running. A type outside the table answers 0x80005118.
AxisCommandGateBit AxisCommandGateOf(std::uint8_t type);

}  // namespace simcard::fw
