/*
 * Resolves an axis argument to axis numbers, a value count and a device entry, and handles events
 * and failures for the statement loop. The base list is read afresh on every call.
 */
#include "basic/statements/axis_statement.h"

#include "basic/core/process_state.h"
#include "platform/ipc/event.h"

namespace zeb {

std::vector<std::uint16_t> StatementAxes(std::uint16_t axis, BaseRule rule) {
  // Under kOne the argument passes unchanged, bit 0x8000 included.
  if ((axis & kBaseAxesBit) == 0 || rule == BaseRule::kOne) return {axis};
  const BaseAxisList& list = Statements().base_axes;
  // The first entry reads 0 while the list is empty: axis 0.
  if (rule == BaseRule::kFirst) return {static_cast<std::uint16_t>(list.axes[0])};
  // Capped just as in ValueCount, so axes and values pair up one to one.
  const int n = list.count <= kBaseAxisCapacity ? list.count : kBaseAxisCapacity;
  std::vector<std::uint16_t> axes;
  axes.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) axes.push_back(static_cast<std::uint16_t>(list.axes[i]));
  return axes;
}

std::uint32_t ValueCount(std::uint16_t axis) {
  if ((axis & kBaseAxesBit) == 0) return 1;
  const std::uint16_t n = Statements().base_axes.count;
  return n <= kBaseAxisCapacity ? n : kBaseAxisCapacity;
}

bool FindAxis(std::uint16_t axis, AxisRef* out) {
  MotionDevice* dev = GetAxisDevice(axis);
  if (dev == nullptr) return false;
  auto it = dev->axes().find(axis);
  // A device may be found without an entry for the axis; out then stays untouched.
  if (it == dev->axes().end()) return false;
  *out = AxisRef{axis, dev, &it->second};
  return true;
}

void ResetAxisEvents(const AxisRef& ref, std::uint8_t events) {
  for (int k = 0; k < kAxisEventKinds; ++k) {
    // Bit k stands for event kind k; kinds whose event is null are passed over.
    if ((events & (1u << k)) != 0 && ref.entry->events[k]) ref.entry->events[k]->Reset();
  }
}

void ReportAxisFailure(std::uint16_t axis, std::uint32_t code) {
  SetAxisError(axis, code);
  ReportMvxError(code);
}

}  // namespace zeb
