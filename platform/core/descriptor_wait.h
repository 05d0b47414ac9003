#pragma once
// Waiting for one descriptor (a socket, a terminal) to become readable or
// writable, up to a deadline on the steady clock. Callers then move their
// bytes with non-blocking calls, which report what a hang-up or error was.
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>

namespace platform {

// A point on the steady clock, or none for no limit.
using SteadyDeadline = std::optional<std::chrono::steady_clock::time_point>;

// ms milliseconds from now; 0: no limit.
SteadyDeadline DeadlineAfterMs(std::uint32_t ms);

enum class DescriptorWait {
  kReady,     // ready for one of the events asked for
  kTimedOut,  // the deadline passed first
  kHungUp,    // hung up or in error, and not ready: the next call on it fails
  kFailed,    // not an open descriptor, or the wait itself failed (errno)
};

// Waits until fd is ready for events (POLLIN, POLLOUT or both; 0 waits for
// a hang-up alone), hangs up, or the deadline passes; a signal does not end
// the wait. A deadline that has passed asks once without waiting.
DescriptorWait WaitForDescriptor(int fd, short events, const SteadyDeadline& deadline);

// Calls io() (one non-blocking read, recv, write or send of what is left,
// answering as those do) until it moves a byte or fails, waiting for fd to
// be ready for events in between, and first of all with wait_first. The
// bytes moved (> 0); 0 when a read found the end of the stream; -1 with
// errno set: the call's error, ETIME when the deadline passed first, EIO
// when fd hung up and the call still would block.
template <class Io>
ssize_t MoveSome(int fd, short events, const SteadyDeadline& deadline, bool wait_first, Io io) {
  bool hung_up = false;
  for (bool wait = wait_first;; wait = true) {
    if (wait) {
      switch (WaitForDescriptor(fd, events, deadline)) {
        case DescriptorWait::kReady: break;
        case DescriptorWait::kTimedOut: errno = ETIME; return -1;
        case DescriptorWait::kFailed: return -1;
        case DescriptorWait::kHungUp:
          // The call tells what happened; should it still find nothing to
          // do, nothing will come.
          if (hung_up) {
            errno = EIO;
            return -1;
          }
          hung_up = true;
          break;
      }
    }
    const ssize_t n = io();
    if (n >= 0) return n;
    if (errno == EINTR) {
      wait = false;
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
  }
}

}  // namespace platform
