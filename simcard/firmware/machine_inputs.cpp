#include "simcard/firmware/machine_inputs.h"

#include <algorithm>

namespace simcard::fw {

bool EncoderIndex::Turn(std::int32_t travel) {
  if (spacing_ == 0 || travel == 0) return false;
  const std::int64_t n = spacing_;
  const std::int64_t q = static_cast<std::int64_t>(phase_) + travel;
  bool mark;
  if (travel > 0) {
    mark = q >= n;  // a mark in (phase, q]
  } else {
    // A mark in [q, phase): mark 0 itself while past it, else the one below.
    mark = phase_ > 0 ? q <= 0 : q <= -n;
  }
  phase_ = static_cast<std::int32_t>(((q % n) + n) % n);
  return mark;
}

void HandWheel::Turn(std::int64_t counts, std::uint32_t rate) {
  counts = std::clamp(counts, -kMaxHandWheelTurn, kMaxHandWheelTurn);
  remaining_ = std::clamp(remaining_ + counts, -kMaxHandWheelTurn, kMaxHandWheelTurn);
  rate_ = std::clamp<std::uint32_t>(rate, 1, kMaxHandWheelRate);
}

std::int32_t HandWheel::Step() {
  if (remaining_ == 0) {
    carry_ = 0;
    return 0;
  }
  const std::uint32_t total = rate_ + carry_;
  carry_ = total % 1000;
  const std::int64_t left = remaining_ < 0 ? -remaining_ : remaining_;
  const std::int64_t n = std::min<std::int64_t>(total / 1000, left);
  const std::int64_t step = remaining_ < 0 ? -n : n;
  remaining_ -= step;
  // A new turn starts its carry afresh.
  if (remaining_ == 0) carry_ = 0;
  return static_cast<std::int32_t>(step);
}

}  // namespace simcard::fw
