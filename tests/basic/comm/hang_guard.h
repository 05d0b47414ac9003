#pragma once
// A hang guard for calls that must come back: the call runs on a thread of
// its own while the test waits for it, up to a generous bound. A call that
// is still inside at the bound cannot be stopped, so the guard reports it
// and ends the process (a failed run, at once, instead of a suite that
// hangs until its time-out). Also the time a call took.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace commtest {

inline constexpr std::chrono::seconds kHangBound{30};

// What f() answered, and how long it took.
template <typename F>
auto Guarded(const char* what, F f, std::chrono::seconds bound = kHangBound) {
  using Result = decltype(f());
  struct State {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Result> result;
  };
  State state;
  const auto t0 = std::chrono::steady_clock::now();
  std::thread call([&state, &f] {
    Result r = f();
    std::lock_guard<std::mutex> lock(state.m);
    state.result = std::move(r);
    state.cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(state.m);
    if (!state.cv.wait_for(lock, bound, [&] { return state.result.has_value(); })) {
      std::fprintf(stderr, "HANG: %s did not return within %lld s\n", what, static_cast<long long>(bound.count()));
      std::fflush(stderr);
      std::abort();
    }
  }
  const auto took = std::chrono::steady_clock::now() - t0;
  call.join();
  return std::make_pair(*state.result, took);
}

}  // namespace commtest
