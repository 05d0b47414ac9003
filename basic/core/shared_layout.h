#pragma once
// The fixed layout of the shared segment ZEB_GLOBAL_MEM: byte offsets from
// P, the address of the segment manager, which every process computes for
// its own mapping. A cross-process format: the host and every task see the
// records at the same offsets. Words are reached through the accessors at
// the end, which copy packed fields and store aligned words whole.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zeb/krvzebbasic.h"

namespace zeb::layout {

// Card area.
inline constexpr std::size_t kHeader = 0xA0;           // ZebSharedHeader, 16 bytes
inline constexpr std::size_t kHeaderFlag = 0;          // i32 initialised flag
inline constexpr std::size_t kHeaderMotionCount = 8;   // i32
inline constexpr std::size_t kHeaderDaqCount = 12;     // i32
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kMotionCards = 0xB0;      // MotionCardInfo[motion count]
inline constexpr std::size_t kMotionCardSize = 8280;
inline constexpr std::size_t kDaqCardSize = 52;
inline constexpr std::size_t kGlobalData = 0x80A0;     // ZebGlobalData, G
// Inside a MotionCardInfo record: its AxisCfg records, and in each the code
// the refresh last reported for the axis.
inline constexpr std::size_t kCardAxisRecords = 160;
inline constexpr std::size_t kAxisCfgSize = 552;
inline constexpr std::size_t kAxisCfgReportedError = 4;

// The card records must end by G. Only three DeviceParamCache device records
// exist, so three motion cards are the most the segment serves.
inline constexpr std::size_t kCardRoom = kGlobalData - kMotionCards;  // 32,752
inline constexpr int kMaxMotionCards = 3;

// Inside a MotionCardInfo record: its device number, its two cam entries
// (cam table number, table id, master, slave; u16 each; entry k holds the
// table loaded with table id k) and the path link's two ready values (f64).
inline constexpr std::size_t kCardDeviceNumber = 20;
inline constexpr std::size_t kCardCamEntries = 8248;
inline constexpr std::size_t kCamEntrySize = 8;
inline constexpr int kCamEntryCount = 2;
inline constexpr std::size_t kCardReadyValue1 = 8264;
inline constexpr std::size_t kCardReadyValue2 = 8272;
static_assert(kCardReadyValue2 + 8 == kMotionCardSize);

// Offsets inside ZebGlobalData (from G).
inline constexpr std::size_t kVrTable = 0;             // 10,000 f64
inline constexpr std::size_t kVrCount = 10000;
inline constexpr std::size_t kTableCells = 0x13880;    // 500,000 f64
inline constexpr std::size_t kTableCellCount = 500000;
inline constexpr std::size_t kDiImage = 0x3E4180;      // 1,024 bytes
inline constexpr std::size_t kDiImageSize = 1024;
inline constexpr std::size_t kDoImage = 0x3E4580;      // 3,072 bytes
inline constexpr std::size_t kDoImageSize = 3072;
inline constexpr std::size_t kAxisStatus = 0x3E5180;   // AxisStatusRecord[32]
inline constexpr std::size_t kAxisRecordSize = 2000;
inline constexpr int kAxisRecords = 32;
inline constexpr std::size_t kAxisErrorWord = 22;      // i32 inside AxisStatusRecord
inline constexpr std::size_t kDeviceParamCache = 0x3F5200;  // 3 x 400
inline constexpr std::size_t kDeviceParamRecordSize = 400;
inline constexpr std::size_t kAxisParamCache = 0x3F5800;    // 32 x 2,000
inline constexpr std::size_t kEmgCmpCache = 0x405840;       // 4 x 400
inline constexpr int kEmgCmpRecords = 4;
inline constexpr std::size_t kSystemErrorWord = 0x405E80;   // i32
inline constexpr std::size_t kAxisTotal = 0x405E84;         // i32
inline constexpr std::size_t kDoTotal = 0x405E88;           // i32
inline constexpr std::size_t kDiTotal = 0x405E8C;           // i32
inline constexpr std::size_t kSpareWords = 0x405E90;        // two i32
inline constexpr std::size_t kAxisAlarmFlag = 0x405E98;     // i32
inline constexpr std::size_t kReserved = 0x405E9C;          // 1,972 bytes, the host's
inline constexpr std::size_t kReservedSize = 1972;
inline constexpr std::size_t kTaskSlots = 0x406650;         // TaskSlot[32], 66 bytes each
inline constexpr std::size_t kTaskSlotSize = 66;
inline constexpr int kTaskSlotCount = 32;
inline constexpr std::size_t kCylCfgCache = 0x406E90;       // CylCfgCache[1,024], 80 bytes each
inline constexpr std::size_t kCylCfgSize = 80;
inline constexpr int kCylCfgCount = 1024;
inline constexpr std::size_t kGlobalDataEnd = 0x41AE90;

// The last byte the runtime touches, counted from P.
inline constexpr std::size_t kSegmentEnd = kGlobalData + kGlobalDataEnd;

static_assert(kMotionCards == kHeader + kHeaderSize);
static_assert(kCardRoom == 32752);
static_assert(kMaxMotionCards * kMotionCardSize <= kCardRoom);
static_assert((kMaxMotionCards + 1) * kMotionCardSize > kCardRoom);
static_assert(kTableCells == kVrTable + kVrCount * 8);
static_assert(kDiImage == kTableCells + kTableCellCount * 8);
static_assert(kDoImage == kDiImage + kDiImageSize);
static_assert(kAxisStatus == kDoImage + kDoImageSize);
static_assert(kAxisStatus + kAxisRecords * kAxisRecordSize + 1664 == kDeviceParamCache);
static_assert(kDeviceParamCache + 3 * kDeviceParamRecordSize + 336 == kAxisParamCache);
static_assert(kAxisParamCache + kAxisRecords * kAxisRecordSize + 512 + 1088 == kEmgCmpCache);
static_assert(kEmgCmpCache + kEmgCmpRecords * kDeviceParamRecordSize == kSystemErrorWord);
static_assert(kAxisTotal == kSystemErrorWord + 4 && kDoTotal == kAxisTotal + 4 && kDiTotal == kDoTotal + 4);
static_assert(kSpareWords == kDiTotal + 4 && kAxisAlarmFlag == kSpareWords + 8);
static_assert(kReserved == kAxisAlarmFlag + 4 && kReserved + kReservedSize == kTaskSlots);
static_assert(kCylCfgCache == kTaskSlots + kTaskSlotCount * kTaskSlotSize);
static_assert(kGlobalDataEnd == kCylCfgCache + kCylCfgCount * kCylCfgSize);
static_assert(kSegmentEnd == ZEB_GLOBAL_MEM_MIN_SIZE, "the host's minimum size is what the layout needs");
static_assert(ZEB_GLOBAL_MEM_CARD_AREA == kHeader);
static_assert(ZEB_MOTION_CARDS_OFFSET == kMotionCards && ZEB_MOTION_CARD_INFO_SIZE == kMotionCardSize);

// Offsets from P of the records of one card, axis and so on.
constexpr std::size_t MotionCard(int index) { return kMotionCards + kMotionCardSize * static_cast<std::size_t>(index); }
constexpr std::size_t ReportedAxisError(int card, int record) {
  return MotionCard(card) + kCardAxisRecords + kAxisCfgSize * static_cast<std::size_t>(record) + kAxisCfgReportedError;
}
constexpr std::size_t DaqCards(int motion_count) { return MotionCard(motion_count); }
constexpr std::size_t Vr(std::size_t i) { return kGlobalData + kVrTable + 8 * i; }
constexpr std::size_t AxisStatus(int axis) {
  return kGlobalData + kAxisStatus + kAxisRecordSize * static_cast<std::size_t>(axis);
}
constexpr std::size_t AxisErrorWord(int axis) { return AxisStatus(axis) + kAxisErrorWord; }
constexpr std::size_t SystemErrorWord() { return kGlobalData + kSystemErrorWord; }
static_assert(AxisStatus(31) == kGlobalData + 0x3E5180 + 62000);
static_assert(ZEB_AXIS_STATUS_OFFSET == AxisStatus(0) && ZEB_AXIS_STATUS_SIZE == kAxisRecordSize &&
              ZEB_AXIS_STATUS_COUNT == kAxisRecords && ZEB_AXIS_TOTAL_OFFSET == kGlobalData + kAxisTotal);

// Whether card records for these counts fit the card area.
constexpr bool CardRecordsFit(std::int64_t motion, std::int64_t daq) {
  return motion >= 0 && daq >= 0 && motion <= kMaxMotionCards &&
         motion * static_cast<std::int64_t>(kMotionCardSize) + daq * static_cast<std::int64_t>(kDaqCardSize) <=
             static_cast<std::int64_t>(kCardRoom);
}

// Shared words: an aligned i32 is loaded and stored whole (another process
// may write it at the same time); a packed field is copied.
inline std::int32_t LoadI32(const std::uint8_t* p) {
  if (reinterpret_cast<std::uintptr_t>(p) % alignof(std::int32_t) == 0) {
    auto* w = const_cast<std::int32_t*>(reinterpret_cast<const std::int32_t*>(p));
    return std::atomic_ref<std::int32_t>(*w).load(std::memory_order_relaxed);
  }
  std::int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreI32(std::uint8_t* p, std::int32_t v) {
  if (reinterpret_cast<std::uintptr_t>(p) % alignof(std::int32_t) == 0) {
    std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(p)).store(v, std::memory_order_relaxed);
    return;
  }
  std::memcpy(p, &v, sizeof v);
}
inline double LoadF64(const std::uint8_t* p) {
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreF64(std::uint8_t* p, double v) { std::memcpy(p, &v, sizeof v); }

}  // namespace zeb::layout
