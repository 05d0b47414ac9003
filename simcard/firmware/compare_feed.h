#pragma once
// The compare feeder of the simulated firmware: axes 0 and 1 each have a
// table of compare values and an automatic run (start, interval, end), which
// the feeder streams into the axis's compare-value register as the card's
// compare FIFO would be fed, up to 127 values per cycle.
//
// The system commands fill a feed (FWP_AX_CMP_TABLE loads a chunk of a
// table, FWP_AX_CMP_AUTO stores a run, FWP_AX_CMP_INDEX re-arms compare at
// entry 0); the feed runs while the axis's mode flag kModeCompareTable is
// set. Nothing compares positions with the fed values: the compare output
// and the compare event are never produced by the cycle.
#include <cstdint>
#include <memory>

namespace simcard::fw {

inline constexpr int kCompareFeedAxes = 2;           // axes 0 and 1
inline constexpr std::uint32_t kCompareTableSize = 100000;
inline constexpr std::uint32_t kCompareChunkMax = 32;  // values per FWP_AX_CMP_TABLE
inline constexpr int kCompareFifoDepth = 127;

struct CompareFeed {
  std::unique_ptr<std::int32_t[]> table;  // kCompareTableSize values
  std::uint32_t read_index = 0;  // next table entry to feed
  std::uint32_t count = 0;       // valid table entries
  std::uint8_t automatic = 0;    // 1: the run below is fed, else the table
  std::uint8_t done = 0;         // 1: the run has nowhere to go (start = end)
  std::int32_t start = 0;
  std::int32_t interval = 0;     // may be negative
  std::int32_t end = 0;
  std::int32_t next = 0;         // next value of the run

  CompareFeed();
};

// The firmware's compare state: one feed per compare axis, allocated once.
struct CompareArea {
  CompareFeed feed[kCompareFeedAxes];

  // Work-area clear: empty tables, no run, read indexes 0.
  void Clear();
};

}  // namespace simcard::fw
