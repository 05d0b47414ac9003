// The compare feeder and the three compare operations that the system
// commands reach (table chunk, automatic run, re-arm).
#include "simcard/firmware/compare_feed.h"

#include <algorithm>
#include <cstdlib>

#include "mvx/error_codes.h"
#include "simcard/firmware/firmware.h"

namespace simcard::fw {
namespace {

// Compare enable in the two enable registers of an axis.
constexpr std::uint16_t kCompareEnableRegBit = 0x400;

bool IsCompareAxis(int axis) { return axis >= 0 && axis < kCompareFeedAxes; }

}  // namespace

CompareFeed::CompareFeed() : table(std::make_unique<std::int32_t[]>(kCompareTableSize)) {}

void CompareArea::Clear() {
  for (CompareFeed& f : feed) {
    std::fill_n(f.table.get(), kCompareTableSize, 0);
    f.read_index = 0;
    f.count = 0;
    f.automatic = 0;
    f.done = 0;
    f.start = f.interval = f.end = f.next = 0;
  }
}

FwResult Firmware::LoadCompareTable(int axis, std::uint32_t offset, std::uint32_t count,
                                    const std::uint32_t* values) {
  if (!IsCompareAxis(axis)) return MVX_ERR_DEV_INVALID_TABLE_ID;
  // In 64 bits: an offset near 2^32 must not wrap past the test.
  if (count > kCompareChunkMax || std::uint64_t{offset} + count > kCompareTableSize)
    return MVX_ERR_DEV_DATA_INDEX_EXCEEDED_BUFFER_SIZE;
  CompareFeed& f = compare_.feed[axis];
  for (std::uint32_t i = 0; i < count; ++i) f.table[offset + i] = static_cast<std::int32_t>(values[i]);
  f.count = offset + count;
  // A run left stored (refused as too short, or start = end) would
  // otherwise be fed instead of the table just loaded.
  f.automatic = 0;
  return MVX_SUCCESS;
}

FwResult Firmware::SetCompareAuto(int axis, std::int32_t start, std::int32_t end, std::int32_t interval) {
  if (!IsCompareAxis(axis)) return MVX_ERR_DEV_INVALID_TABLE_ID;
  if (interval == 0 || (end < start && interval > 0) || (end > start && interval < 0))
    return MVX_ERR_DEV_INVALID_COMPARE_INTERVAL;
  CompareFeed& f = compare_.feed[axis];
  f.start = start;
  f.next = start;
  f.interval = interval;
  f.end = end;
  f.automatic = 1;
  if (start == end) {
    f.done = 1;
    return MVX_SUCCESS;
  }
  const std::int64_t span = std::llabs(std::int64_t{end} - start);
  if (span < std::llabs(std::int64_t{interval})) return MVX_ERR_DEV_INVALID_COMPARE_RANGE;  // values stay stored
  f.done = 0;
  return MVX_SUCCESS;
}

FwResult Firmware::RearmCompareTable(int axis) {
  regs_.SetEnableBits(axis, kCompareEnableRegBit, false);
  regs_.ResetCompare(axis);
  axes_[axis].mode_flags |= kModeCompareTable;
  if (IsCompareAxis(axis)) compare_.feed[axis].read_index = 0;
  regs_.SetEnableBits(axis, kCompareEnableRegBit, true);
  return MVX_SUCCESS;
}

void Firmware::FeedCompare() {
  const int axes = std::min(AxisCount(), kCompareFeedAxes);
  for (int a = 0; a < axes; ++a) {
    AxisRecord& ax = axes_[a];
    if ((ax.mode_flags & kModeCompareTable) == 0) continue;
    CompareFeed& f = compare_.feed[a];
    std::int64_t room = kCompareFifoDepth - regs_.CompareFifoLevel(a);

    if (f.automatic != 0) {
      // In 64 bits: next + interval x room overflows 32 bits for large
      // intervals, and the run would then never end.
      if (f.start != f.end && f.interval != 0) {
        const std::int64_t reach = f.next + std::int64_t{f.interval} * room;
        const bool passes = f.interval > 0 ? reach > f.end : reach < f.end;
        if (passes) {
          room = (std::int64_t{f.end} - f.next) / f.interval + 1;
          f.automatic = 0;
          ax.mode_flags &= ~kModeCompareTable;
        }
      }
      for (std::int64_t i = 0; i < room; ++i) {
        regs_.SetCompareValue(a, static_cast<std::int32_t>(f.next));
        // Past the end (or round the 32-bit range of a run that never
        // ends) the next value wraps as the card's 32-bit register would.
        f.next = static_cast<std::int32_t>(static_cast<std::uint32_t>(f.next + std::int64_t{f.interval}));
      }
      continue;
    }

    while (room > 0 && f.read_index < f.count) {
      regs_.SetCompareValue(a, f.table[f.read_index]);
      ++f.read_index;
      --room;
    }
    // Also a re-arm with no table loaded: nothing to feed, compare ends.
    if (f.read_index >= f.count) {
      ax.mode_flags &= ~kModeCompareTable;
      f.count = 0;
    }
  }
}

}  // namespace simcard::fw
