/*
 * Runs a card's firmware from a periodic timer: the firmware is started over before the timer
 * exists, so no tick meets old state, and each tick runs the optional hook ahead of the firmware
 * cycle.
 */
#include "simcard/firmware/motion_thread.h"

#include <chrono>
#include <cstdio>

namespace simcard::fw {

bool MotionThread::Start() {
  if (running_) return true;
  ticks_.store(0, std::memory_order_relaxed);
  firmware_.Start();
  period_ms_ = 1;
  if (!timer_.Start(std::chrono::milliseconds(period_ms_), [this] { OnTick(); })) {
    std::fputs("timeSetEvent failed\n", stderr);
    return false;
  }
  running_ = true;
  return true;
}

bool MotionThread::Stop() {
  if (running_) timer_.Stop();
  // Cleared after the timer has stopped; a later Start then begins again from reset state.
  running_ = false;
  return true;
}

void MotionThread::OnTick() {
  ticks_.fetch_add(1, std::memory_order_relaxed);
  if (before_tick_) before_tick_();
  firmware_.Tick();
}

}  // namespace simcard::fw
