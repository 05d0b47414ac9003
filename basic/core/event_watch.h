#pragma once
// The named motion events of the runtime and the host's watch threads.
#include <cstdint>

namespace zeb {

// Host: creates the events and starts one watch thread per card; 0 or the
// failure's code (event-init detail set).
std::uint32_t StartEventWatchThreads();
// Host: cancels the waits and ends the threads; a failed cancel's code.
std::uint32_t StopEventWatchThreads();
// Task: opens the events that the host created; 0 or the failure's code.
std::uint32_t OpenDeviceEvents();

}  // namespace zeb
