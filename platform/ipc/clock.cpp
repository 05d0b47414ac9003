#include "platform/ipc/clock.h"

#include <time.h>

namespace platform {

std::uint64_t PerformanceCounter() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * kPerformanceFrequency +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint32_t TickCount() {
  // Truncation to 32 bits is the wrap the tick count is defined to have.
  return static_cast<std::uint32_t>(PerformanceCounter() / 1000000ull);
}

}  // namespace platform
