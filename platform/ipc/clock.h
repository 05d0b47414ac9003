#pragma once
// The layer's clocks, all of CLOCK_MONOTONIC: a performance counter in
// nanoseconds and a millisecond tick count that wraps at 32 bits.
#include <cstdint>

namespace platform {

// Counts per second of PerformanceCounter().
inline constexpr std::uint64_t kPerformanceFrequency = 1000000000ull;

// Nanoseconds of the monotonic clock.
std::uint64_t PerformanceCounter();

// Milliseconds of the same clock as an unsigned 32-bit value; it wraps after
// about 49.7 days, so compare ticks by unsigned difference.
std::uint32_t TickCount();

}  // namespace platform
