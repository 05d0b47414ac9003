/*
 * Runs a callback on a dedicated thread at absolute deadlines of the monotonic clock. Start()
 * resets the shared atomics and launches Run(), which sleeps, checks the stop flag, calls the
 * callback and moves the deadline on. Stop() sets that flag and joins, except on the timer's own
 * thread, where tls_current_timer shows that a join would wait for itself.
 */
#include "platform/timer/periodic_timer.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cerrno>
#include <system_error>

namespace platform {
namespace {

constexpr std::int64_t kNsPerSec = 1000000000;

std::int64_t ToNs(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * kNsPerSec + t.tv_nsec; }

timespec FromNs(std::int64_t ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / kNsPerSec);
  t.tv_nsec = static_cast<long>(ns % kNsPerSec);
  return t;
}

// The deadline is absolute, so a sleep cut short by a signal resumes with the same argument and
// does not drift. clock_nanosleep returns its error number and does not set errno.
void SleepUntil(std::int64_t deadline_ns) {
  const timespec t = FromNs(deadline_ns);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

// The timer whose callback runs on this thread, if any.
thread_local const PeriodicTimer* tls_current_timer = nullptr;

bool AskRealTime() {
  sched_param p{};
  p.sched_priority = sched_get_priority_min(SCHED_FIFO);
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
}

}  // namespace

std::int64_t MonotonicNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return ToNs(t);
}

// The cast keeps the low 32 bits, so the value wraps after about 49.7 days; take intervals by
// unsigned subtraction.
std::uint32_t TickCountMs() { return static_cast<std::uint32_t>(MonotonicNanoseconds() / 1000000); }

PeriodicTimer::~PeriodicTimer() { Stop(); }

bool PeriodicTimer::Start(std::chrono::nanoseconds period, Callback callback) {
  if (period.count() <= 0 || !callback) return false;
  if (tls_current_timer == this) return false;  // from its own callback
  if (thread_.joinable()) {
    // A thread told to stop from inside its own callback: wait for it here.
    if (running_.load(std::memory_order_acquire) && !stop_.load()) return false;
    thread_.join();
  }
  callback_ = std::move(callback);
  // Reset before the thread exists: a stop request left from the last run would end the new one at
  // its first wake-up.
  stop_.store(false);
  ticks_.store(0);
  overruns_.store(0);
  skipped_.store(0);
  realtime_.store(false);
  try {
    thread_ = std::thread([this, period] { Run(period); });
  } catch (const std::system_error&) {
    callback_ = nullptr;
    return false;
  }
  running_.store(true, std::memory_order_release);
  return true;
}

void PeriodicTimer::Stop() {
  stop_.store(true, std::memory_order_release);
  // From its own callback: the thread ends after the callback returns, and
  // the thread object is not touched here (its owner may still be storing it).
  if (tls_current_timer == this) return;
  // Never started or already joined: a repeated Stop(), or the destructor after one, ends here.
  if (!thread_.joinable()) {
    running_.store(false, std::memory_order_release);
    return;
  }
  thread_.join();
  running_.store(false, std::memory_order_release);
}

void PeriodicTimer::Run(std::chrono::nanoseconds period_ns) {
  tls_current_timer = this;
  realtime_.store(AskRealTime(), std::memory_order_relaxed);
  const std::int64_t period = period_ns.count();
  std::int64_t deadline = MonotonicNanoseconds() + period;
  for (;;) {
    SleepUntil(deadline);
    // The flag is read only after the sleep, so Stop() may block for the rest of the period.
    if (stop_.load(std::memory_order_acquire)) break;
    tick_deadline_.store(deadline, std::memory_order_relaxed);
    callback_();
    ticks_.fetch_add(1, std::memory_order_relaxed);
    deadline += period;
    const std::int64_t now = MonotonicNanoseconds();
    if (now > deadline) {
      // With a period of 10, a next deadline of 100 and the clock at 125, missed is 25 / 10 + 1 =
      // 3 and the deadline becomes 130. The + 1 keeps it past the present even when the lateness
      // is a whole number of periods.
      const std::int64_t missed = (now - deadline) / period + 1;
      deadline += missed * period;
      overruns_.fetch_add(1, std::memory_order_relaxed);
      skipped_.fetch_add(static_cast<std::uint64_t>(missed), std::memory_order_relaxed);
    }
  }
}

}  // namespace platform
