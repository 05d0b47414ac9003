/*
 * Puts event handles over slots of an EventDomain and runs the same waits over the private table
 * and the shared one. A handle holds a domain, a slot index and a name; the signalled flag and set
 * count live in the domain and are touched under its lock. Set changes them and notes the set
 * before unlocking, then wakes the waiters, which test their condition again.
 */
#include "platform/ipc/event.h"

#include "platform/ipc/clock.h"
#include "platform/ipc/event_domain.h"

namespace platform {

using detail::EventDomain;
using detail::Fail;

std::unique_ptr<Event> Event::CreateLocal(EventReset reset, bool initially_set) {
  std::size_t slot = detail::NewLocalEvent(reset, initially_set);
  return std::unique_ptr<Event>(new Event(&detail::LocalEventDomain(), slot, std::string()));
}

namespace {

bool ValidName(std::string_view name, IpcError* err) {
  // A NUL inside would end the stored name early, so a lookup of the full name would never match
  // it.
  if (name.empty() || name.size() > kMaxEventName || name.find('\0') != std::string_view::npos) {
    Fail(err, IpcStatus::kBadName, 0,
         "an event name must have 1 to " + std::to_string(kMaxEventName) + " bytes and no NUL");
    return false;
  }
  return true;
}

// Finds (or makes) the slot of a named event in the current root's table.
bool OpenNamedSlot(std::string_view name, bool create, EventReset reset, bool initially_set,
                   bool* existed, IpcError* err, EventDomain** domain, std::size_t* slot) {
  if (!ValidName(name, err)) return false;
  EventDomain* table = detail::SharedEventTable(err);
  if (table == nullptr) return false;
  if (detail::OpenSharedEvent(*table, name, create, reset, initially_set, slot, existed, err) !=
      IpcStatus::kOk)
    return false;
  *domain = table;
  return true;
}

}  // namespace

std::unique_ptr<Event> Event::CreateNamed(std::string_view name, EventReset reset,
                                          bool initially_set, bool* existed, IpcError* err) {
  EventDomain* domain = nullptr;
  std::size_t slot = 0;
  if (!OpenNamedSlot(name, true, reset, initially_set, existed, err, &domain, &slot))
    return nullptr;
  return std::unique_ptr<Event>(new Event(domain, slot, std::string(name)));
}

std::unique_ptr<Event> Event::OpenNamed(std::string_view name, IpcError* err) {
  EventDomain* domain = nullptr;
  std::size_t slot = 0;
  // With create false, the kind and initial state passed here go unused.
  if (!OpenNamedSlot(name, false, EventReset::kManual, false, nullptr, err, &domain, &slot))
    return nullptr;
  return std::unique_ptr<Event>(new Event(domain, slot, std::string(name)));
}

// A named slot only loses one from its open count and keeps its state; an unnamed slot becomes
// free for reuse.
Event::~Event() { domain_->Release(slot_); }

bool Event::Set() {
  domain_->Lock();
  domain_->Signalled(slot_) = 1;
  ++domain_->SetCount(slot_);
  // Noted before the unlock, so a shared-table waiter that has released the lock but not yet slept
  // sees the sequence change and does not miss this set.
  domain_->NoteSetLocked();
  domain_->Unlock();
  domain_->WakeWaiters();
  return true;
}

bool Event::Reset() {
  domain_->Lock();
  // The set count stays, so WaitForSetAfter still notices a set that was reset before the waiter
  // ran.
  domain_->Signalled(slot_) = 0;
  domain_->Unlock();
  return true;
}

EventReset Event::reset_kind() const {
  domain_->Lock();
  EventReset kind = domain_->Kind(slot_);
  domain_->Unlock();
  return kind;
}

std::uint32_t Event::SetCount() {
  domain_->Lock();
  std::uint32_t n = domain_->SetCount(slot_);
  domain_->Unlock();
  return n;
}

WaitResult Event::WaitForSetAfter(std::uint32_t* seen, std::uint32_t timeout_ms) {
  if (seen == nullptr) return WaitResult::kFailed;
  const bool infinite = timeout_ms == kWaitInfinite;
  const std::uint64_t deadline =
      infinite ? 0 : PerformanceCounter() + std::uint64_t{timeout_ms} * 1000000ull;
  domain_->Lock();
  for (;;) {
    const std::uint32_t now = domain_->SetCount(slot_);
    // Tested for inequality because the count wraps: after 0xFFFFFFFF comes 0. Several sets merge
    // into one return, so a *seen of 3 may become 7.
    if (now != *seen) {
      domain_->Unlock();
      *seen = now;
      return WaitResult::kSignaled;
    }
    // The count is tested before the time, so a zero time-out polls once and a set found at the
    // deadline still wins.
    if (timeout_ms == 0 || (!infinite && PerformanceCounter() >= deadline)) break;
    domain_->WaitLocked(infinite, deadline);
  }
  domain_->Unlock();
  return WaitResult::kTimeout;
}

WaitResult Event::Wait(std::uint32_t timeout_ms) {
  Event* self = this;
  return WaitForEvents(&self, 1, false, timeout_ms, nullptr);
}

WaitResult WaitForEvents(Event* const* events, std::size_t count, bool wait_all,
                         std::uint32_t timeout_ms, std::size_t* index) {
  if (events == nullptr || count == 0 || count > kMaxWaitEvents || events[0] == nullptr)
    return WaitResult::kFailed;
  EventDomain* domain = events[0]->domain_;
  // One lock and one sleep cover a single domain, so events of two domains cannot be taken
  // together.
  for (std::size_t i = 1; i < count; ++i) {
    if (events[i] == nullptr || events[i]->domain_ != domain) return WaitResult::kFailed;
  }
  const bool infinite = timeout_ms == kWaitInfinite;
  // Widened before multiplying, as 5000 ms is 5000000000 ns, beyond 32 bits.
  const std::uint64_t deadline =
      infinite ? 0 : PerformanceCounter() + std::uint64_t{timeout_ms} * 1000000ull;

  domain->Lock();
  for (;;) {
    // The predicate is checked under the lock after every wake, so a wake
    // meant for others, or one from a set that another waiter has already
    // taken, just goes round again.
    if (wait_all) {
      bool all = true;
      // Nothing is cleared until every event has been seen set, so a failed pass takes none. An
      // automatic event listed twice needs only one set.
      for (std::size_t i = 0; i < count && all; ++i) all = domain->Signalled(events[i]->slot_) != 0;
      if (all) {
        for (std::size_t i = 0; i < count; ++i) {
          if (domain->Kind(events[i]->slot_) == EventReset::kAuto)
            domain->Signalled(events[i]->slot_) = 0;
        }
        domain->Unlock();
        if (index != nullptr) *index = 0;
        return WaitResult::kSignaled;
      }
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        std::size_t slot = events[i]->slot_;
        if (domain->Signalled(slot) != 0) {
          // Only this event is taken: if events 1 and 2 are set, *index becomes 1 and event 2
          // stays set.
          if (domain->Kind(slot) == EventReset::kAuto) domain->Signalled(slot) = 0;
          domain->Unlock();
          if (index != nullptr) *index = i;
          return WaitResult::kSignaled;
        }
      }
    }
    if (timeout_ms == 0 || (!infinite && PerformanceCounter() >= deadline)) break;
    domain->WaitLocked(infinite, deadline);
  }
  domain->Unlock();
  // A time-out clears no event and leaves *index as it was.
  return WaitResult::kTimeout;
}

}  // namespace platform
