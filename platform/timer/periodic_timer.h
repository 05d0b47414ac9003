#pragma once
// A periodic timer: one thread that sleeps to absolute deadlines of the
// monotonic clock and calls the callback once per period.
//
// - Ticks never overlap: the callback runs on the timer's own thread only.
// - A tick that ends after the next deadline is an overrun: the next
//   deadline then moves past the present by whole periods (no burst of late
//   ticks), and the skipped periods are counted.
// - The thread asks for real-time (FIFO) scheduling and goes on without it
//   when the system refuses.
// - Stop() returns only after the thread has ended, so no callback runs
//   after it returns. Stop() from inside the callback only asks the thread
//   to end; the next Stop() or the destructor waits for it.
// - Start() and Stop() are called from one controlling thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace platform {

class PeriodicTimer {
 public:
  using Callback = std::function<void()>;

  PeriodicTimer() = default;
  ~PeriodicTimer();
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  // Starts the thread; the first tick comes one period after the start.
  // False when already running, for a non-positive period or an empty
  // callback, or when the thread cannot be created.
  bool Start(std::chrono::nanoseconds period, Callback callback);
  void Stop();

  bool Running() const { return running_.load(std::memory_order_acquire); }
  // Ticks run since the last start.
  std::uint64_t Ticks() const { return ticks_.load(std::memory_order_relaxed); }
  // Overruns since the last start, and the periods they skipped.
  std::uint64_t Overruns() const { return overruns_.load(std::memory_order_relaxed); }
  std::uint64_t SkippedPeriods() const { return skipped_.load(std::memory_order_relaxed); }
  // Whether the thread got real-time scheduling (valid after the first tick).
  bool RealTime() const { return realtime_.load(std::memory_order_relaxed); }
  // The absolute deadline (MonotonicNanoseconds) of the tick whose callback
  // runs now; read it from the callback, to see how late the tick came.
  std::int64_t TickDeadline() const { return tick_deadline_.load(std::memory_order_relaxed); }

 private:
  void Run(std::chrono::nanoseconds period);

  Callback callback_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> ticks_{0};
  std::atomic<std::uint64_t> overruns_{0};
  std::atomic<std::uint64_t> skipped_{0};
  std::atomic<bool> realtime_{false};
  std::atomic<std::int64_t> tick_deadline_{0};
};

// The monotonic clock in nanoseconds (the performance counter).
std::int64_t MonotonicNanoseconds();
// Milliseconds of the same clock as an unsigned 32-bit value that wraps.
std::uint32_t TickCountMs();

}  // namespace platform
