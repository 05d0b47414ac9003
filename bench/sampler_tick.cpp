// Cost of one firmware cycle of the VRN-9641 with all four sampler channels
// recording at interval 1, beside the same card's idle cycle in the same
// run. Counters: "fraction_of_1ms" (the tick against the 1 ms period) and,
// for the sampling tick, "extra_fraction_of_1ms" (what sampling adds, to
// stay under 0.02).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "simcard/firmware/firmware.h"
#include "simcard/firmware/shared_block.h"
#include "simcard/protocol/fw_params.h"

namespace {

using namespace simcard;
using namespace simcard::fw;

struct RunningCard {
  RunningCard() : shared(std::make_unique<SharedBlock>()), fw(std::make_unique<Firmware>(*shared, 0xA7000000u)) {
    fw->Start();
    for (int i = 0; i < 4; ++i) fw->Tick();
  }
  // One SET through the system handshake, as the card service posts it.
  void Set(std::uint16_t id, std::uint8_t index, std::uint32_t w0 = 0, std::uint32_t w1 = 0) {
    SystemCommandBlock b{};
    b.id = id;
    b.index = index;
    b.set_flag = 1;
    b.word_count = 2;
    b.data[0] = w0;
    b.data[1] = w1;
    SharedStore(&shared->system_command, &b, sizeof b);
    HostPost(shared->system_handshake, kSystemPosted);
    fw->ProcessSystemCommand();
  }
  std::unique_ptr<SharedBlock> shared;
  std::unique_ptr<Firmware> fw;
};

double TickSeconds(Firmware& fw, int n) {
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) fw.Tick();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() / n;
}

void BM_Tick_Idle(benchmark::State& state) {
  RunningCard card;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) card.fw->Tick();
  const std::chrono::duration<double> total = std::chrono::steady_clock::now() - begin;
  state.counters["fraction_of_1ms"] = total.count() / static_cast<double>(state.iterations()) / 1e-3;
}
BENCHMARK(BM_Tick_Idle);

void BM_Tick_FourChannelsSampling(benchmark::State& state) {
  RunningCard card;
  const double idle = TickSeconds(*card.fw, 20000);  // the baseline, in this run
  // Channels 0 to 3 on axes 0 to 3, sources 0 to 3, start now, interval 1,
  // 2,000 samples; started again whenever they are full.
  for (std::uint8_t ch = 0; ch < 4; ++ch)
    card.Set(FWP_MDAQ_CONFIG, ch, std::uint32_t{ch} | 1u << 8 | 1u << 16 | std::uint32_t{ch} << 24, 2000);
  card.Set(FWP_MDAQ_START, 0);
  card.fw->Tick();
  long ticks = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    card.fw->Tick();
    if (++ticks % 2000 == 0) card.Set(FWP_MDAQ_START, 0);
  }
  const std::chrono::duration<double> total = std::chrono::steady_clock::now() - begin;
  const double per_tick = total.count() / static_cast<double>(state.iterations());
  state.counters["fraction_of_1ms"] = per_tick / 1e-3;
  state.counters["extra_fraction_of_1ms"] = (per_tick - idle) / 1e-3;
}
BENCHMARK(BM_Tick_FourChannelsSampling);

}  // namespace

BENCHMARK_MAIN();
