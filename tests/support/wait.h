#pragma once
// Waiting for a condition that another thread or process brings about: the
// condition is asked again, with a short pause between asks, until it holds
// or the bound passes. Tests never sleep a fixed time instead.
#include <chrono>
#include <thread>

namespace mvxtest {

// True as soon as pred() holds; false when it still does not once `timeout`
// has passed (it is asked once more at the bound).
template <typename Pred>
bool WaitUntil(Pred&& pred, std::chrono::nanoseconds timeout,
               std::chrono::nanoseconds pause = std::chrono::milliseconds(1)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace mvxtest
