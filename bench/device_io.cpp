// The device's digital input read through the whole road (libKRVMOT.so,
// libKrvTessa.so, a KrvSimtrakSvc that the service manager runs in a fresh
// root) beside an axis's command-position read in the same run: each is
// answered from the card memory without waiting for the firmware. Counter
// "ratio_to_position_read" (the goal: within 1.2) with the medians of both.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_support.h"
#include "bench/running_card.h"
#include "mvx/exports.h"

namespace {

using benchsupport::Clock;
using benchsupport::Latencies;

void BM_DiByteBesidePositionRead(benchmark::State& state) {
  benchcard::Card card;
  if (!card.ok) {
    state.SkipWithError("the card's service does not run");
    return;
  }
  Latencies di, position;
  Clock::duration di_total{}, position_total{};
  for (auto _ : state) {
    std::uint8_t byte = 0;
    double p = 0.0;
    const auto t0 = Clock::now();
    const MvxErrorCode rc_di = Mvx_DaqDiGetByte(card.dev, 0, &byte);
    const auto t1 = Clock::now();
    const MvxErrorCode rc_pos = Mvx_AxGetCmdPosition(card.axis, &p);
    const auto t2 = Clock::now();
    if (rc_di != 0 || rc_pos != 0) {
      state.SkipWithError("a read failed");
      return;
    }
    di.Add(t1 - t0);
    position.Add(t2 - t1);
    di_total += t1 - t0;
    position_total += t2 - t1;
  }
  di.Report(state, "di_");
  position.Report(state, "position_");
  const double pos_s = std::chrono::duration<double>(position_total).count();
  state.counters["ratio_to_position_read"] = pos_s > 0.0 ? std::chrono::duration<double>(di_total).count() / pos_s : 0.0;
  if (card.TakeDown() != 0) state.SkipWithError("a service process was left running");
}
BENCHMARK(BM_DiByteBesidePositionRead)->Unit(benchmark::kMicrosecond)->Iterations(5000);

}  // namespace

BENCHMARK_MAIN();
