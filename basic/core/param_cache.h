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

// Every column of an axis's record, in offset order (the one table of
// axis_params.def).
inline constexpr AxisParamColumn kAxisParamColumns[] = {
#define ZEB_AXIS_PARAM(offset, type, property, setter, getter, writer, reader, special, keyword, keyword2) \
  {offset, property, ColumnType::k##type},
#include "basic/core/axis_params.def"
#undef ZEB_AXIS_PARAM
};
static_assert(sizeof kAxisParamColumns / sizeof kAxisParamColumns[0] == 122);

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
