// Cost of one firmware cycle on the 8-axis model, as a fraction of the 1 ms
// period ("fraction_of_1ms" counter).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "simcard/firmware/firmware.h"
#include "simcard/firmware/shared_block.h"

namespace {

using simcard::fw::Firmware;
using simcard::fw::SharedBlock;

struct RunningCard {
  explicit RunningCard(std::uint8_t board_type)
      : shared(std::make_unique<SharedBlock>()),
        fw(std::make_unique<Firmware>(*shared, std::uint32_t{board_type} << 24)) {
    fw->Start();
    for (int i = 0; i < 4; ++i) fw->Tick();
  }
  std::unique_ptr<SharedBlock> shared;
  std::unique_ptr<Firmware> fw;
};

// Runs the ticks and reports their mean cost against the 1 ms period.
void TickAndReport(benchmark::State& state, Firmware& fw) {
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) fw.Tick();
  const std::chrono::duration<double> total = std::chrono::steady_clock::now() - begin;
  const double per_tick = state.iterations() ? total.count() / static_cast<double>(state.iterations()) : 0.0;
  state.counters["fraction_of_1ms"] = per_tick / 1e-3;
}

// All eight axes idle.
void BM_FirmwareTick_8Axes_Idle(benchmark::State& state) {
  RunningCard card(0xAA);
  TickAndReport(state, *card.fw);
}
BENCHMARK(BM_FirmwareTick_8Axes_Idle);

}  // namespace

BENCHMARK_MAIN();
