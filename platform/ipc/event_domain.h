#pragma once
// Inside the event layer: where the state of events lives. The shared
// object table of a root and the process's private table both offer the
// same few operations, and one wait algorithm runs over either.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ipc/event.h"
#include "platform/ipc/ipc_status.h"

namespace platform::detail {

class EventDomain {
 public:
  virtual ~EventDomain() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // Called with the lock held; sleeps until some event of the domain may
  // have been set, the deadline (CLOCK_MONOTONIC ns) has passed, or a
  // spurious wake, and returns with the lock held again.
  virtual void WaitLocked(bool infinite, std::uint64_t deadline_ns) = 0;
  // Called with the lock held after an event was set.
  virtual void NoteSetLocked() = 0;
  // Called after the lock is released, following NoteSetLocked.
  virtual void WakeWaiters() = 0;
  // State of one slot; touched only with the lock held.
  virtual std::uint8_t& Signalled(std::size_t slot) = 0;
  // Sets of the slot so far (wraps).
  virtual std::uint32_t& SetCount(std::size_t slot) = 0;
  virtual EventReset Kind(std::size_t slot) = 0;
  // A handle to the slot is closed.
  virtual void Release(std::size_t slot) = 0;
};

// The process's private table of unnamed events.
EventDomain& LocalEventDomain();
// Allocates a slot of the private table.
std::size_t NewLocalEvent(EventReset reset, bool initially_set);

// The shared object table of the current root, mapped on first use and
// kept for the life of the process; null (with *err) when it cannot be had.
EventDomain* SharedEventTable(IpcError* err);
// Finds the named slot, creating it when create is true. Counts one open.
IpcStatus OpenSharedEvent(EventDomain& table, std::string_view name, bool create,
                          EventReset reset, bool initially_set, std::size_t* slot, bool* existed,
                          IpcError* err);

// For tests of a lock holder that dies: takes the lock of the current
// root's table and never gives it back.
void LockSharedEventTableForTest();

}  // namespace platform::detail
