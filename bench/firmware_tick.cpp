// Cost of one firmware cycle on the 8-axis model, as a fraction of the 1 ms
// period ("fraction_of_1ms" counter): idle, with posted moves, and with the
// compare feeds of axes 0 and 1 both running (a run that never ends, so
// every cycle writes 126 values for each); the goal for the feeds is under
// 2 % of the period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "simcard/firmware/axis_commands.h"
#include "simcard/firmware/axis_record.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/shared_block.h"
#include "simcard/protocol/fw_params.h"

namespace {

using namespace simcard::fw;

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

// The mean cost of the ticks since `begin` against the 1 ms period.
void Report(benchmark::State& state, std::chrono::steady_clock::time_point begin) {
  const std::chrono::duration<double> total = std::chrono::steady_clock::now() - begin;
  const double per_tick = state.iterations() ? total.count() / static_cast<double>(state.iterations()) : 0.0;
  state.counters["fraction_of_1ms"] = per_tick / 1e-3;
}

// Runs the ticks and reports their mean cost.
void TickAndReport(benchmark::State& state, Firmware& fw) {
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) fw.Tick();
  Report(state, begin);
}

// All eight axes idle.
void BM_FirmwareTick_8Axes_Idle(benchmark::State& state) {
  RunningCard card(0xAA);
  TickAndReport(state, *card.fw);
}
BENCHMARK(BM_FirmwareTick_8Axes_Idle);

// All eight axes moving back and forth, each new move posted as the card
// service posts it once the axis is ready again: the cycle dispatches the
// commands, steps the profiles and publishes the states.
void BM_FirmwareTick_8Axes_PostedMoves(benchmark::State& state) {
  RunningCard card(0xAA);
  auto post = [&](int a, const AxisCommandRecord& r) {
    SharedStore(&card.shared->axis_command[a], &r, sizeof r);
    HostPost(card.shared->axis_handshake[a], kHandshakePosted);
  };
  AxisCommandRecord open{};
  open.type = AXCMD_OPEN;
  for (int a = 0; a < 8; ++a) post(a, open);
  card.fw->Tick();
  AxisCommandRecord move{};
  move.type = AXCMD_MOVE;
  move.value = 20000;
  move.speed = {1000, 40000, 400000, 400000, 1998, 1, 0, {}};
  std::uint8_t dir[8] = {1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF};
  long posted = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int a = 0; a < 8; ++a) {
      if (SharedField(card.shared->axis_status[a].state) != AX_STATE_READY) continue;
      if (HandshakeState(card.shared->axis_handshake[a]) != kHandshakeIdle) continue;
      move.speed.direction = dir[a];
      dir[a] = dir[a] == 1 ? 0xFF : 1;
      post(a, move);
      ++posted;
    }
    card.fw->Tick();
  }
  Report(state, begin);
  state.counters["moves_posted"] = static_cast<double>(posted);
}
BENCHMARK(BM_FirmwareTick_8Axes_PostedMoves);

void BM_FirmwareTick_8Axes_CompareFeeds(benchmark::State& state) {
  RunningCard card(0xAA);
  const auto system = [&](std::uint16_t id, std::uint8_t axis, std::uint32_t words, const std::uint32_t* data) {
    SystemCommandBlock b{};
    b.id = id;
    b.index = axis;
    b.set_flag = 1;
    b.word_count = words;
    for (std::uint32_t i = 0; i < words; ++i) b.data[i] = data[i];
    SharedStore(&card.shared->system_command, &b, sizeof b);
    HostPost(card.shared->system_handshake, kSystemPosted);
    card.fw->ProcessSystemCommand();
    return SharedField(card.shared->system_command.result);
  };
  const std::uint32_t run[3] = {500, 500, 3};  // start = end: fed every cycle
  for (std::uint8_t a = 0; a < 2; ++a) {
    if (system(simcard::FWP_AX_CMP_AUTO, a, 3, run) != 0 || system(simcard::FWP_AX_CMP_INDEX, a, 0, nullptr) != 0) {
      state.SkipWithError("the compare run was refused");
      return;
    }
  }
  TickAndReport(state, *card.fw);
}
BENCHMARK(BM_FirmwareTick_8Axes_CompareFeeds);

}  // namespace

BENCHMARK_MAIN();
