#pragma once
// Drives one card's firmware cycle from the 1 ms periodic timer in the card
// service. Start() starts the firmware over (reset state) and the timer;
// Stop() returns only after the last tick has ended.
#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/timer/periodic_timer.h"
#include "simcard/firmware/firmware.h"

namespace simcard::fw {

class MotionThread {
 public:
  // The firmware must outlive this object.
  explicit MotionThread(Firmware& firmware) : firmware_(firmware) {}
  ~MotionThread() { Stop(); }
  MotionThread(const MotionThread&) = delete;
  MotionThread& operator=(const MotionThread&) = delete;

  // True when already running (nothing is touched then). Otherwise the tick
  // counter starts at 0, the firmware starts over and the timer starts; when
  // the timer cannot be created, "timeSetEvent failed" goes to standard error
  // and the result is false.
  bool Start();
  // Always true; stops the timer when it runs.
  bool Stop();

  // Runs in the timer thread before every tick (set before Start): where
  // the service hands the machine's inputs to the firmware.
  void SetBeforeTick(std::function<void()> fn) { before_tick_ = std::move(fn); }

  bool Running() const { return running_; }
  std::uint32_t period_ms() const { return period_ms_; }
  // Timer ticks since the last start.
  std::uint32_t TickCount() const { return ticks_.load(std::memory_order_relaxed); }
  // Periods the timer skipped because a tick overran, since the last start.
  std::uint64_t SkippedPeriods() const { return timer_.SkippedPeriods(); }

 private:
  void OnTick();

  Firmware& firmware_;
  std::function<void()> before_tick_;
  platform::PeriodicTimer timer_;
  std::atomic<std::uint32_t> ticks_{0};
  bool running_ = false;
  std::uint32_t period_ms_ = 0;
};

}  // namespace simcard::fw
