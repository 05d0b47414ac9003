#pragma once
// What a simulated card model can do, as the firmware reports it at every
// first open of a device: device words and one feature entry per axis. The
// block is read-only after the open; device and axis getters, the axis
// setter's bounds and the feature-bit checks of many exports read it.
#include <cstddef>
#include <cstdint>

namespace tessa {

inline constexpr std::size_t kMaxAxes = 8;
inline constexpr std::size_t kMaxGroups = 4;
inline constexpr std::size_t kMaxAxesPerGroup = 8;

// One axis's capabilities: 36 read-only words.
struct AxisFeatureEntry {
  std::uint32_t flags;    // axis feature flags (axis property 301)
  std::uint32_t max_vel;  // upper bound of the maximum velocity, pulses/s (302)
  std::uint32_t max_acc;  // upper bound of the maximum acceleration, pulses/s^2 (303)
  std::uint32_t max_dec;  // upper bound of the maximum and the kill deceleration (304)
  // Model words at entry offsets 16..140 (word 4 + i). Offset 124 (model[27])
  // is reserved and always 0.
  std::uint32_t model[32];
};
static_assert(sizeof(AxisFeatureEntry) == 144);
static_assert(offsetof(AxisFeatureEntry, model) == 16);

struct FeatureBlock {
  std::uint32_t axis_count;          // +0   FWP 2   device property 1
  std::uint32_t io_flags;            // +4   FWP 3   device property 2
  std::uint32_t motion_flags;        // +8   FWP 1   device property 0
  std::uint32_t info_3;              // +12  FWP 4   device property 3
  std::uint32_t info_6;              // +16  FWP 5   device property 6
  std::uint32_t info_7;              // +20  FWP 6   device property 7
  std::uint32_t info_8;              // +24  FWP 7   device property 8
  std::uint32_t info_9;              // +28  FWP 8   device property 9
  std::uint32_t info_10;             // +32  FWP 9   device property 10
  std::uint32_t version_11;          // +36  FWP 10, low 16 bits; device property 11
  std::uint32_t emg_flags;           // +40  FWP 11  device property 12
  std::uint32_t info_50;             // +44  FWP 50  device property 50
  std::uint32_t info_51;             // +48  FWP 51
  std::uint32_t info_52;             // +52  FWP 52
  std::uint32_t info_54;             // +56  FWP 54
  std::uint32_t info_55;             // +60  FWP 55
  std::uint32_t info_56;             // +64  FWP 56
  AxisFeatureEntry axes[kMaxAxes];   // +68 + 144 n
};
static_assert(sizeof(FeatureBlock) == 1220);
static_assert(offsetof(FeatureBlock, motion_flags) == 8);
static_assert(offsetof(FeatureBlock, version_11) == 36);
static_assert(offsetof(FeatureBlock, emg_flags) == 40);
static_assert(offsetof(FeatureBlock, info_56) == 64);
static_assert(offsetof(FeatureBlock, axes) == 68);

// Feature bits that exports test before they send anything (a clear bit
// answers MVX_ERR_FUNCTION_NOT_SUPPORTED).
namespace feature {
// motion_flags
inline constexpr std::uint32_t kCircular = 0x100;
inline constexpr std::uint32_t kArc3D = 0x200;
inline constexpr std::uint32_t kHelix = 0x400;
inline constexpr std::uint32_t kGear = 0x10000;
inline constexpr std::uint32_t kCam = 0x20000;
inline constexpr std::uint32_t kGantry = 0x40000;
inline constexpr std::uint32_t kTangent = 0x80000;
inline constexpr std::uint32_t kSelPath = 0x1000000;
// io_flags
inline constexpr std::uint32_t kDaqDi = 0x80;
inline constexpr std::uint32_t kDaqDo = 0x100;
inline constexpr std::uint32_t kDaqAi = 0x200;
inline constexpr std::uint32_t kMDaq = 0x1000;
// AxisFeatureEntry::flags
inline constexpr std::uint32_t kAxBacklash = 0x100;
inline constexpr std::uint32_t kAxImpose = 0x800;
inline constexpr std::uint32_t kAxCompare = 0x1000;
inline constexpr std::uint32_t kAxLatch = 0x2000;
inline constexpr std::uint32_t kAxSimStart = 0x10000;
}  // namespace feature

// Byte offset, within an AxisFeatureEntry, of the word that answers axis
// property id (301..339), or -1 for an id with no word (314, 315, 323, 335
// and anything outside the range).
constexpr int AxisFeatureOffsetOfProperty(std::uint32_t id) {
  if (id >= 301 && id <= 313) return static_cast<int>(id - 301) * 4;
  if (id >= 316 && id <= 322) return 52 + static_cast<int>(id - 316) * 4;
  if (id >= 324 && id <= 334) return 80 + static_cast<int>(id - 324) * 4;
  if (id >= 336 && id <= 339) return 128 + static_cast<int>(id - 336) * 4;
  return -1;
}
static_assert(AxisFeatureOffsetOfProperty(301) == 0);
static_assert(AxisFeatureOffsetOfProperty(316) == 52);
static_assert(AxisFeatureOffsetOfProperty(322) == 76);
static_assert(AxisFeatureOffsetOfProperty(324) == 80);
static_assert(AxisFeatureOffsetOfProperty(334) == 120);
static_assert(AxisFeatureOffsetOfProperty(336) == 128);
static_assert(AxisFeatureOffsetOfProperty(323) == -1);

// Byte offset, within an AxisFeatureEntry, of the answer to firmware
// parameter id (1025..1037, 1040..1061), or -1.
constexpr int AxisFeatureOffsetOfParam(std::uint32_t id) {
  if (id >= 1025 && id <= 1037) return static_cast<int>(id - 1025) * 4;
  if (id >= 1040 && id <= 1057) return 52 + static_cast<int>(id - 1040) * 4;
  if (id >= 1058 && id <= 1061) return 128 + static_cast<int>(id - 1058) * 4;
  return -1;
}
static_assert(AxisFeatureOffsetOfParam(1037) == 48);
static_assert(AxisFeatureOffsetOfParam(1047) == 80);
static_assert(AxisFeatureOffsetOfParam(1057) == 120);
static_assert(AxisFeatureOffsetOfParam(1061) == 140);

}  // namespace tessa
