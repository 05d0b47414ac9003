// Period jitter of the 1 ms periodic timer over a run of at least 10 s:
// |period - 1 ms| as median, 99th percentile and maximum, in microseconds,
// with the overruns and skipped periods of the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/timer/periodic_timer.h"

namespace {

void BM_TimerJitter_1ms(benchmark::State& state) {
  const auto seconds = state.range(0);
  const std::size_t expected = static_cast<std::size_t>(seconds) * 1000;
  std::vector<std::int64_t> stamps;
  stamps.reserve(expected + 1000);
  platform::PeriodicTimer timer;
  for (auto _ : state) {
    stamps.clear();
    timer.Start(std::chrono::milliseconds(1), [&] {
      if (stamps.size() < stamps.capacity()) stamps.push_back(platform::MonotonicNanoseconds());
    });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    timer.Stop();
  }
  std::vector<double> jitter_us;
  for (std::size_t i = 1; i < stamps.size(); ++i)
    jitter_us.push_back(std::abs(static_cast<double>(stamps[i] - stamps[i - 1]) - 1e6) / 1e3);
  std::sort(jitter_us.begin(), jitter_us.end());
  auto at = [&](double q) {
    if (jitter_us.empty()) return 0.0;
    return jitter_us[std::min(jitter_us.size() - 1, static_cast<std::size_t>(q * static_cast<double>(jitter_us.size())))];
  };
  state.counters["ticks"] = static_cast<double>(stamps.size());
  state.counters["jitter_median_us"] = at(0.5);
  state.counters["jitter_p99_us"] = at(0.99);
  state.counters["jitter_max_us"] = jitter_us.empty() ? 0.0 : jitter_us.back();
  state.counters["overruns"] = static_cast<double>(timer.Overruns());
  state.counters["skipped_periods"] = static_cast<double>(timer.SkippedPeriods());
  state.counters["realtime"] = timer.RealTime() ? 1 : 0;
}
BENCHMARK(BM_TimerJitter_1ms)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
