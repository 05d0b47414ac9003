#pragma once
// An axis's own I/O, its compare unit and its latch in the simulated card's
// driver library (the exports Mvx_AxDoSetBit to Mvx_AxReadLatchBuffer):
// output and input bits (servo-on is output channel 6), the special inputs
// of the simulation, the compare value, table, index and automatic run, and
// the latch positions, flag, trigger, reset and buffer.
//
// Positions cross in user units and travel in pulses, with the axis's unit
// factor. Whether the card has a compare unit or a latch is told by the
// axis feature flags (kAxCompare, kAxLatch); an export whose unit is
// missing answers MVX_ERR_FUNCTION_NOT_SUPPORTED and sends nothing. The
// library keeps no state of its own here: the table, the index, the latch
// and its buffer live in the card.
#include <cstdint>

namespace tessa {

// Limits of this interface.
inline constexpr std::int32_t kCmpTableMaxPoints = 100000;
inline constexpr std::uint32_t kCmpChunkPoints = 32;     // points per request
inline constexpr std::uint32_t kLatchBufferSize = 128;   // positions the card's latch buffer holds
inline constexpr std::uint32_t kLatchReadPositions = 32;  // positions per mailbox read
// Firmware version words: from this device-open version the index change
// carries its index; from this FWP_DEV_10 word the card runs automatic
// compare itself (else the library builds the table).
inline constexpr std::uint32_t kFwVersionCmpIndex = 0x1005;
inline constexpr std::uint32_t kFwWordCmpAuto = 0x10030004;

}  // namespace tessa
