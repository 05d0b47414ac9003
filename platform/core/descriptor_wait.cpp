#include "platform/core/descriptor_wait.h"

#include <poll.h>

#include <cerrno>
#include <climits>

namespace platform {

namespace {

// What is left of a deadline, as poll's milliseconds (rounded up, so that a
// wait never ends early); 0 once it has passed, -1 without a deadline.
int PollWait(const SteadyDeadline& deadline) {
  if (!deadline) return -1;
  const auto left = *deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

SteadyDeadline DeadlineAfterMs(std::uint32_t ms) {
  if (ms == 0) return std::nullopt;
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

DescriptorWait WaitForDescriptor(int fd, short events, const SteadyDeadline& deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, PollWait(deadline));
    if (r < 0) {
      if (errno == EINTR) continue;
      return DescriptorWait::kFailed;
    }
    if (r == 0) {
      // poll may wake a little before a deadline it was given in whole ms.
      if (PollWait(deadline) != 0) continue;
      return DescriptorWait::kTimedOut;
    }
    if ((p.revents & events) != 0) return DescriptorWait::kReady;
    if ((p.revents & POLLNVAL) != 0) {
      errno = EBADF;
      return DescriptorWait::kFailed;
    }
    return DescriptorWait::kHungUp;  // POLLHUP or POLLERR without the events
  }
}

}  // namespace platform
