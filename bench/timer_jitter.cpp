// Lateness of the 1 ms periodic timer over a run of at least 10 s, beside a
// bare clock_nanosleep loop with the same period and the same scheduling
// (FIFO when the system grants it) running over the same seconds:
//   timer_late_*_us / bare_late_*_us: how long after its absolute deadline
//     each tick began (median, 99th percentile, maximum), in microseconds;
//   timer_skipped / bare_skipped: whole periods that passed without a tick;
//   timer_ticks / bare_ticks, and p99_ratio (timer p99 / bare p99).
// A timer that is steadily late, or that skips periods, shows here even when
// its ticks follow each other evenly.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/timer/periodic_timer.h"

namespace {

constexpr std::int64_t kPeriodNs = 1000000;

// Lateness of each tick and the periods skipped, of one clock.
struct Lateness {
  std::vector<double> late_us;
  std::uint64_t skipped = 0;

  void Reserve(std::size_t n) { late_us.reserve(n); }
  void Add(std::int64_t late_ns) {
    if (late_us.size() < late_us.capacity()) late_us.push_back(static_cast<double>(late_ns) / 1e3);
  }
  void Report(benchmark::State& state, const std::string& prefix) {
    std::sort(late_us.begin(), late_us.end());
    auto at = [&](double q) {
      if (late_us.empty()) return 0.0;
      return late_us[std::min(late_us.size() - 1, static_cast<std::size_t>(q * static_cast<double>(late_us.size())))];
    };
    state.counters[prefix + "_ticks"] = static_cast<double>(late_us.size());
    state.counters[prefix + "_late_median_us"] = at(0.5);
    state.counters[prefix + "_late_p99_us"] = at(0.99);
    state.counters[prefix + "_late_max_us"] = late_us.empty() ? 0.0 : late_us.back();
    state.counters[prefix + "_skipped"] = static_cast<double>(skipped);
  }
  double P99() {
    if (late_us.empty()) return 0.0;
    std::sort(late_us.begin(), late_us.end());
    return late_us[std::min(late_us.size() - 1, late_us.size() * 99 / 100)];
  }
};

// The bare loop: absolute deadlines one period apart, a late wake-up moving
// the next deadline past the present by whole periods, as the timer does.
void BareLoop(const std::atomic<bool>& stop, Lateness* out, bool* realtime) {
  sched_param p{};
  p.sched_priority = sched_get_priority_min(SCHED_FIFO);
  *realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
  std::int64_t deadline = platform::MonotonicNanoseconds() + kPeriodNs;
  while (!stop.load(std::memory_order_relaxed)) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(deadline / 1000000000);
    t.tv_nsec = static_cast<long>(deadline % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
    const std::int64_t now = platform::MonotonicNanoseconds();
    out->Add(now - deadline);
    deadline += kPeriodNs;
    if (now > deadline) {
      const std::int64_t missed = (now - deadline) / kPeriodNs + 1;
      deadline += missed * kPeriodNs;
      out->skipped += static_cast<std::uint64_t>(missed);
    }
  }
}

void BM_TimerLateness_1ms(benchmark::State& state) {
  const auto seconds = state.range(0);
  const std::size_t room = static_cast<std::size_t>(seconds) * 1000 + 1000;
  Lateness timer_late, bare_late;
  bool timer_realtime = false, bare_realtime = false;
  for (auto _ : state) {
    timer_late = Lateness{};
    bare_late = Lateness{};
    timer_late.Reserve(room);
    bare_late.Reserve(room);
    platform::PeriodicTimer timer;
    std::atomic<bool> stop_bare{false};
    std::thread bare([&] { BareLoop(stop_bare, &bare_late, &bare_realtime); });
    timer.Start(std::chrono::nanoseconds(kPeriodNs),
                [&] { timer_late.Add(platform::MonotonicNanoseconds() - timer.TickDeadline()); });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    timer.Stop();
    stop_bare.store(true);
    bare.join();
    timer_late.skipped = timer.SkippedPeriods();
    timer_realtime = timer.RealTime();
  }
  const double timer_p99 = timer_late.P99(), bare_p99 = bare_late.P99();
  timer_late.Report(state, "timer");
  bare_late.Report(state, "bare");
  state.counters["p99_ratio"] = bare_p99 > 0.0 ? timer_p99 / bare_p99 : 0.0;
  state.counters["realtime"] = (timer_realtime ? 1 : 0) + (bare_realtime ? 2 : 0);
}
BENCHMARK(BM_TimerLateness_1ms)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
