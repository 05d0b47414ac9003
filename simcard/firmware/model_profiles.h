#pragma once
// The eleven models of the simulated card, told apart by the board type in
// the top byte of the device number. Everything the firmware does is sized
// and gated by the profile of its model; the card service sizes its own
// tables from the same profiles.
#include <cstddef>
#include <cstdint>
#include <span>

namespace simcard::fw {

inline constexpr std::size_t kDeviceInfoWords = 8;
inline constexpr std::size_t kAxisFeatureWords = 33;  // 132 bytes

// Device information words, in order.
enum DeviceInfoWord : std::size_t {
  kDevInfoAxisCount = 0,       // FWP_DEV_AXIS_COUNT
  kDevInfoIoFeatures = 1,      // FWP_DEV_IO_FEATURE_FLAGS
  kDevInfoEmgFeatures = 2,     // FWP_DEV_EMG_FEATURE_FLAGS
  kDevInfoMotionFeatures = 3,  // FWP_DEV_MOTION_FEATURE_FLAGS
  kDevInfo4 = 4,               // FWP_DEV_4
  kDevInfo5 = 5,               // FWP_DEV_5
  kDevInfo6 = 6,               // FWP_DEV_6
  kDevInfoLatchBufCapacity = 7 // FWP_DEV_9
};

// Axis feature block, word index (= byte offset / 4) and the id reporting it.
enum AxisFeatureWord : std::size_t {
  kAxFeatFlags = 0,     // FWP_AX_FEATURE_FLAGS
  kAxFeatMinVel = 1,    // not reported
  kAxFeatMaxVel = 2,    // FWP_AX_FEATURE_MAX_VEL
  kAxFeatMinAcc = 3,    // not reported
  kAxFeatMaxAcc = 4,    // FWP_AX_FEATURE_MAX_ACC
  kAxFeatMinDec = 5,    // not reported
  kAxFeatMaxDec = 6,    // FWP_AX_FEATURE_MAX_DEC
  kAxFeatZero = 7,      // not reported
  kAxFeat1029 = 8,      // FWP_AX_1029 .. FWP_AX_1036 at words 8 to 15
  kAxFeat1036 = 15,
  kAxFeat1040 = 16,     // FWP_AX_1040 .. FWP_AX_1045 at words 16 to 21
  kAxFeat1045 = 21,
  kAxFeat1047 = 22,     // FWP_AX_1047 .. FWP_AX_1055 at words 22 to 30
  kAxFeat1055 = 30,
  kAxFeat1060 = 31,     // FWP_AX_1060
  kAxFeat1061 = 32,     // FWP_AX_1061
};

// Word index in the axis feature block of an axis feature id, or -1 when the
// id reports no word of the block.
int AxisFeatureWordOf(std::uint32_t fwp_id);

// Device motion feature bits (device information word 3).
inline constexpr std::uint32_t kMotionFeatLine = 0x1;
inline constexpr std::uint32_t kMotionFeatArc = 0x100;
inline constexpr std::uint32_t kMotionFeatHelix = 0x400;
inline constexpr std::uint32_t kMotionFeatPathKind2 = 0x800;
inline constexpr std::uint32_t kMotionFeatSfEnable = 0x1000;
inline constexpr std::uint32_t kMotionFeatCmd34Phase = 0x10000;
inline constexpr std::uint32_t kMotionFeatCam = 0x20000;
inline constexpr std::uint32_t kMotionFeatGantry = 0x40000;
inline constexpr std::uint32_t kMotionFeatAxisParam = 0x80000;
inline constexpr std::uint32_t kMotionFeatSelPath = 0x1000000;
inline constexpr std::uint32_t kMotionFeatRobot = 0x2000000;
inline constexpr std::uint32_t kMotionFeatRobotKinematics = 0x2000000 | 0x4000000;

// Axis feature bits (axis feature word 0).
inline constexpr std::uint32_t kAxisFeatParams100 = 0x100;
inline constexpr std::uint32_t kAxisFeatImpose = 0x800;
inline constexpr std::uint32_t kAxisFeatCompare = 0x1000;
inline constexpr std::uint32_t kAxisFeatLatchBuffer = 0x2000;
inline constexpr std::uint32_t kAxisFeatParams4000 = 0x4000;
inline constexpr std::uint32_t kAxisFeatExtDriveJog = 0x8000;
inline constexpr std::uint32_t kAxisFeatSimStart = 0x10000;

// I/O feature bit of the motion-data sampler (device information word 1).
inline constexpr std::uint32_t kIoFeatSampler = 0x1000;

struct ModelProfile {
  std::uint8_t board_type;
  const char* model;
  std::uint32_t axis_count;
  std::uint32_t group_count;
  std::uint32_t max_axes_per_group;
  std::uint16_t chip_id;
  std::uint8_t variant;            // 0 to 3
  std::uint32_t extra;             // FWP_DEV_50 and FWP_DEV_51
  std::uint32_t device_info[kDeviceInfoWords];
  std::uint32_t axis_features[kAxisFeatureWords];

  std::uint32_t motion_features() const { return device_info[kDevInfoMotionFeatures]; }
  std::uint32_t io_features() const { return device_info[kDevInfoIoFeatures]; }
  std::uint32_t axis_feature_flags() const { return axis_features[kAxFeatFlags]; }
};

// All eleven profiles, in the order 0xA7 to 0xAF, 0xB4, 0xB5.
std::span<const ModelProfile> ModelProfiles();

// The profile of a board type, or nullptr for a type outside the table.
const ModelProfile* FindModelProfile(std::uint8_t board_type);

inline std::uint8_t BoardTypeOf(std::uint32_t device_number) {
  return static_cast<std::uint8_t>(device_number >> 24);
}

}  // namespace simcard::fw
