// A parameter getter of the motion-BASIC runtime that answers from the
// shared cache beside one that asks the card, on one axis of a 4-axis
// simulated card, in the same run. The process is the host (ZEB_Initialize
// opened the card and filled the cache).
//   BM_CachedBesideDeviceGetter: ZBAS_GetSpeed(0) (a property read over the
//     card's pipe) and ZBAS_GetMaxVel(0) (a load from the cache) in each
//     iteration, each timed on its own. Goal: the cached getter under 1 us
//     and at least 10 times faster (counter speedup).
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "bench/zeb_card.h"
#include "zeb/krvzebbasic.h"

namespace {

struct Bench {
  benchsupport::ZebCard card{" PPU=\"1000\"><Speed><MaxVel>500</MaxVel></Speed></Axis>"};
  bool ok = card.ready() && card.StartRuntime() == 0 && ZBAS_GetMaxVel(0) == 500.0;
};

Bench* g_bench = nullptr;

void BM_CachedBesideDeviceGetter(benchmark::State& state) {
  if (g_bench == nullptr) g_bench = new Bench();
  Bench* b = g_bench;
  if (!b->ok) return state.SkipWithError("the card or the runtime did not start");
  double sink = 0;
  const auto [device, cached] = benchsupport::SideBySide(
      state, [&] { sink += ZBAS_GetSpeed(0); }, [&] { sink += ZBAS_GetMaxVel(0); });
  benchmark::DoNotOptimize(sink);
  if (ZBAS_GetSystemError() != 0 || ZBAS_GetErrorAxis() != 0) return state.SkipWithError("a getter failed");
  state.counters["device_us"] = device * 1e6;
  state.counters["cached_us"] = cached * 1e6;
  state.counters["speedup"] = cached > 0 ? device / cached : 0.0;
}
BENCHMARK(BM_CachedBesideDeviceGetter)->MinTime(1.0);

}  // namespace

// The runtime, the card's service and the shared objects are taken down
// when the runs end.
int main(int argc, char** argv) { return benchsupport::RunThenDelete(argc, argv, g_bench); }
