#include "basic/core/event_watch.h"

#include "basic/core/report.h"

namespace zeb {

// The events and threads belong to the devices of the process's lists;
// with no device there is nothing to create, watch or open.
std::uint32_t StartEventWatchThreads() {
  SetDetailText(ErrorDetail::kEventInit, "Success.");
  return 0;
}

std::uint32_t StopEventWatchThreads() { return 0; }

std::uint32_t OpenDeviceEvents() { return 0; }

}  // namespace zeb
