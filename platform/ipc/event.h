#pragma once
// Events with the semantics of the system's kernel events: manual reset
// (stays set until reset) or automatic reset (a wait that sees it set takes
// it and clears it), a wait with a time-out in milliseconds or without one,
// and waits for any or for all of up to 64 events.
//
// Named events live in one shared object table per platform root
// (<root>/objects): fixed slots of name, kind, signalled flag and open
// count under one process-shared robust mutex. A waiter re-checks its
// predicate after every wake; a set bumps a sequence word in the table and
// wakes every waiter of every process (a futex on that word), so a waiter
// or lock holder that dies costs no one else a wake-up. Names are kept as
// written, "Global\" and "Local\" prefixes included, and compare exactly.
// Named objects persist while the root exists.
//
// The table gets every block of its file before a process maps it, so a
// full disk fails the first named create or open of the process (kFailed,
// with ENOSPC) and never faults later. Another process shortening the
// table's file is found by every later named create or open, which then
// fails and touches nothing; a process that already maps the table cannot
// be warned in time, and its next set, reset or wait on a named event
// raises SIGBUS (Linux cannot forbid shortening a shared file; only the
// root's owner and group can write it).
//
// Unnamed events are private to the process, with the same interface over
// a private mutex and condition variable.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ipc/ipc_status.h"

namespace platform {

enum class EventReset { kManual, kAuto };

// A time-out that never ends.
inline constexpr std::uint32_t kWaitInfinite = 0xFFFFFFFFu;

// The most events one wait takes.
inline constexpr std::size_t kMaxWaitEvents = 64;

// The longest event name, in bytes.
inline constexpr std::size_t kMaxEventName = 255;

enum class WaitResult {
  kSignaled,  // the event (or, for a multiple wait, the one in *index / all) was set
  kTimeout,
  kFailed,    // bad arguments or a broken table
};

namespace detail {
class EventDomain;
}

class Event {
 public:
  // A new unnamed event of this process.
  static std::unique_ptr<Event> CreateLocal(EventReset reset, bool initially_set);

  // Opens the named event, creating it when it does not exist. *existed
  // (when given) tells whether it did; the kind and initial state given
  // here apply only to a new event, as with the system's create call.
  static std::unique_ptr<Event> CreateNamed(std::string_view name, EventReset reset,
                                            bool initially_set, bool* existed = nullptr,
                                            IpcError* err = nullptr);

  // Opens a named event that exists; kNotFound otherwise.
  static std::unique_ptr<Event> OpenNamed(std::string_view name, IpcError* err = nullptr);

  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  bool Set();
  bool Reset();
  WaitResult Wait(std::uint32_t timeout_ms);

  // Every set counts, whether or not the event was already set: a waiter
  // that shares an event with others and must not take their wake-ups (nor
  // reset them away) waits for the count to move past the one it last saw,
  // whatever the signalled state. *seen (in: the count last seen) gets the
  // count at the wake; kTimeout leaves it as it was.
  std::uint32_t SetCount();
  WaitResult WaitForSetAfter(std::uint32_t* seen, std::uint32_t timeout_ms);

  bool is_named() const { return !name_.empty(); }
  const std::string& name() const { return name_; }
  EventReset reset_kind() const;

 private:
  friend WaitResult WaitForEvents(Event* const* events, std::size_t count, bool wait_all,
                                  std::uint32_t timeout_ms, std::size_t* index);
  Event(detail::EventDomain* domain, std::size_t slot, std::string name)
      : domain_(domain), slot_(slot), name_(std::move(name)) {}

  detail::EventDomain* domain_;
  std::size_t slot_;
  std::string name_;
};

// Waits for one (wait_all false) or all (true) of count events, which must
// be all named (of one root) or all unnamed, 1 to kMaxWaitEvents of them.
// For a wait for any, *index gets the lowest index of a set event; every
// automatic-reset event that the wait is satisfied by is cleared, and a wait
// for all takes all of them at once or none.
WaitResult WaitForEvents(Event* const* events, std::size_t count, bool wait_all,
                         std::uint32_t timeout_ms, std::size_t* index = nullptr);

}  // namespace platform
