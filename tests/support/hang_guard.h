#pragma once
// A bound on a call that may never return: the call runs on a thread of
// its own while the test waits for it. A call still running at the bound
// is reported and ends the test program, since a thread caught in a loop
// cannot be stopped: the test fails at once instead of holding the suite
// until its time-out. Only for tests that started no other process.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <utility>

namespace mvxtest {

template <typename F>
auto WithinBound(std::chrono::seconds bound, const char* what, F&& fn) -> decltype(fn()) {
  using R = decltype(fn());
  std::packaged_task<R()> task(std::forward<F>(fn));
  std::future<R> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(bound) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not return within %lld s\n", what, static_cast<long long>(bound.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  runner.join();
  return done.get();
}

}  // namespace mvxtest
