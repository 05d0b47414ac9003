#pragma once
// Stand-ins for two inputs that a real card takes from its machine and the
// simulated card has from nowhere else: the encoder index of each axis and
// the hand wheel on the card's external pulse input. Both are plain state
// that the firmware cycle advances; the card service fills them in (the
// index spacing when the card starts, the hand wheel's turns before each
// tick), so the cycle itself stays free of clocks and I/O.
#include <cstdint>

namespace simcard::fw {

// The fastest a hand wheel turns, in counts per second: 1000 counts a cycle.
inline constexpr std::uint32_t kMaxHandWheelRate = 1000000;
// The largest turn taken at once; more is cut to it.
inline constexpr std::int64_t kMaxHandWheelTurn = 0x7FFFFFFF;

// An encoder with an index mark every `spacing` counts: mark 0 at counter
// 0 when the card starts, then wherever the shaft's travel takes it (a
// counter preset moves no mark, as on a real encoder).
class EncoderIndex {
 public:
  // Counts from one mark to the next; 0 or less: no index on this axis.
  void SetSpacing(std::int32_t counts) { spacing_ = counts > 0 ? counts : 0; phase_ = 0; }
  std::int32_t Spacing() const { return spacing_; }
  // The shaft back at mark 0 (the firmware start, with its counters at 0).
  void Reset() { phase_ = 0; }
  // The shaft turns `travel` counts in this cycle (signed); true when it
  // reached or passed a mark, i.e. when the index line is high this cycle.
  bool Turn(std::int32_t travel);

 private:
  std::int32_t spacing_ = 0;
  std::int32_t phase_ = 0;  // counts past the last mark, 0 to spacing - 1
};

// A hand wheel turned by a number of counts at a rate: each cycle it gives
// rate / 1000 counts on average (a per-mille carry), never more than it has
// still to turn, with the sign of the turn.
class HandWheel {
 public:
  // Adds a turn (its counts cut to kMaxHandWheelTurn either way); from now
  // on the wheel turns at `rate` counts per second (1 to kMaxHandWheelRate).
  void Turn(std::int64_t counts, std::uint32_t rate);
  // The counts of this cycle.
  std::int32_t Step();
  std::int64_t Remaining() const { return remaining_; }

 private:
  std::int64_t remaining_ = 0;
  std::uint32_t rate_ = 1;
  std::uint32_t carry_ = 0;
};

}  // namespace simcard::fw
