// Cost of one firmware cycle on the 8-axis model, as a fraction of the 1 ms
// period ("fraction_of_1ms" counter): idle, with posted moves, with homing
// axes beside the posted moves ("ratio_to_moves"), with four CAM slaves on
// four moving masters beside the posted moves (the goal: a ratio of at most
// 2, well under 1 % of the period), and with the compare feeds
// of axes 0 and 1 both running (a run that never ends, so every cycle writes
// 126 values for each); the goal for the feeds is under 2 % of the period.
// The same goal holds for 32 cylinder channels in their completion checks
// and 16 input-event channels, timed beside an idle card in the same run
// ("added_fraction_of_1ms"). The posted moves also report their slowest
// cycle, the least of identical replicas, beside the mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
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

// Posts an axis command as the card service posts it.
void Post(RunningCard& card, int a, const AxisCommandRecord& r) {
  SharedStore(&card.shared->axis_command[a], &r, sizeof r);
  HostPost(card.shared->axis_handshake[a], kHandshakePosted);
}

// One SET of a one-word axis parameter through the system handshake.
void SetParam(RunningCard& card, std::uint16_t id, int axis, std::uint32_t value) {
  SystemCommandBlock b{};
  b.id = id;
  b.index = static_cast<std::uint8_t>(axis);
  b.set_flag = 1;
  b.word_count = 1;
  b.data[0] = value;
  SharedStore(&card.shared->system_command, &b, sizeof b);
  HostPost(card.shared->system_handshake, kSystemPosted);
  card.fw->ProcessSystemCommand();
}

void OpenAll(RunningCard& card) {
  AxisCommandRecord open{};
  open.type = AXCMD_OPEN;
  for (int a = 0; a < 8; ++a) Post(card, a, open);
  card.fw->Tick();
}

// Eight axes moving back and forth: a new move is posted to every axis that
// is ready again.
struct MovingAxes {
  RunningCard card{0xAA};
  AxisCommandRecord move{};
  std::uint8_t dir[8] = {1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF};
  long posted = 0;
  MovingAxes() {
    OpenAll(card);
    move.type = AXCMD_MOVE;
    move.value = 20000;
    move.speed = {1000, 40000, 400000, 400000, 1998, 1, 0, {}};
  }
  void Tick() {
    for (int a = 0; a < 8; ++a) {
      if (SharedField(card.shared->axis_status[a].state) != AX_STATE_READY) continue;
      if (HandshakeState(card.shared->axis_handshake[a]) != kHandshakeIdle) continue;
      move.speed.direction = dir[a];
      dir[a] = dir[a] == 1 ? 0xFF : 1;
      Post(card, a, move);
      ++posted;
    }
    card.fw->Tick();
  }
};

// Eight axes homing in mode 0 over and over with their four stop inputs
// enabled: the home input comes on 200 cycles into each run's search (the
// input reaction stops it) and goes off once the run has ended.
struct HomingAxes {
  RunningCard card{0xAA};
  AxisCommandRecord home{};
  int searching[8] = {};
  bool input_on[8] = {};
  long runs = 0;
  HomingAxes() {
    OpenAll(card);
    for (int a = 0; a < 8; ++a) {
      for (std::uint16_t id : {simcard::FWP_AX_IN1_STOP_ENABLE, simcard::FWP_AX_IN2_STOP_ENABLE,
                               simcard::FWP_AX_IN4_STOP_ENABLE, simcard::FWP_AX_IN5_STOP_ENABLE}) {
        SetParam(card, id, a, 1);
      }
    }
    home.type = AXCMD_HOME;
    home.sub_argument = 0;
    home.speed = {1000, 40000, 400000, 400000, 0, 1, 0, {}};
  }
  void Tick() {
    for (int a = 0; a < 8; ++a) {
      const std::uint16_t st = SharedField(card.shared->axis_status[a].state);
      if (HandshakeState(card.shared->axis_handshake[a]) != kHandshakeIdle) continue;
      if (st == AX_STATE_READY) {
        if (input_on[a]) {
          SetParam(card, simcard::FWP_AX_SPECIAL_DI_2, a, 0);
          input_on[a] = false;
        }
        searching[a] = 0;
        Post(card, a, home);
        ++runs;
      } else if (st == AX_STATE_HOMING && !input_on[a] && ++searching[a] == 200) {
        SetParam(card, simcard::FWP_AX_SPECIAL_DI_2, a, 1);
        input_on[a] = true;
      }
    }
    card.fw->Tick();
  }
};

// Homing axes beside the posted moves in the same run: each iteration ticks
// both cards, each tick timed on its own.
void BM_FirmwareTick_8Axes_HomingBesideMoves(benchmark::State& state) {
  MovingAxes moves;
  HomingAxes homing;
  const auto [moves_s, homing_s] = benchsupport::SideBySide(state, [&] { moves.Tick(); }, [&] { homing.Tick(); });
  state.counters["fraction_of_1ms"] = homing_s / 1e-3;
  state.counters["ratio_to_moves"] = moves_s > 0.0 ? homing_s / moves_s : 0.0;
  state.counters["home_runs"] = static_cast<double>(homing.runs);
}
BENCHMARK(BM_FirmwareTick_8Axes_HomingBesideMoves)->MinTime(2.0);

// Two 4-axis cards with CAM, each with axes 0 and 1 in velocity moves and
// axes 2 and 3 following them on a periodic CAM table (one cubic solved per
// slave and cycle once they are synchronised).
struct CamSlaves {
  RunningCard cards[2] = {RunningCard{0xA7}, RunningCard{0xA7}};
  bool ok = true;
  CamSlaves() {
    for (RunningCard& card : cards) Start(card);
  }
  static void Start(RunningCard& card) {
    AxisCommandRecord r{};
    r.type = AXCMD_OPEN;
    for (int a = 0; a < 4; ++a) Post(card, a, r);
    card.fw->Tick();
    // u^3 + 3u = x k over 4000 pulses and y = 1000 (u - u^3): 0 at both ends.
    CamStore& cams = card.fw->Params().cam;
    CamPoint point{{0, 3, 0, 4000, 4.0 / 4000, -1000, 0, 1000, 0}};
    std::uint32_t words[18];
    std::memcpy(words, &point, sizeof words);
    cams.Init(0, 4000, 1);
    simcard::CamConfigData periodic{};
    periodic.periodic = 1;
    cams.SetConfig(0, periodic);
    cams.SetPoint(0, 0, words);
    r.type = AXCMD_CAM_IN;
    r.speed = {1000, 40000, 400000, 400000, 0, 1, 0, {}};
    r.follow.ratio = 1.0f;
    r.follow.cam_period_scale = 1.0f;
    r.follow.cam_master_scale = 1.0f;
    for (int a = 2; a < 4; ++a) {
      r.follow.master = static_cast<std::uint8_t>(a - 2);
      Post(card, a, r);
    }
    card.fw->Tick();
    r = AxisCommandRecord{};
    r.type = AXCMD_MOVE_VEL;
    r.speed = {1000, 40000, 400000, 400000, 0, 1, 0, {}};
    for (int a = 0; a < 2; ++a) Post(card, a, r);
    card.fw->Tick();
  }
  void Tick() {
    for (RunningCard& card : cards) card.fw->Tick();
  }
  // Whether every slave follows its table.
  bool Synchronised() {
    for (RunningCard& card : cards) {
      for (int a = 2; a < 4; ++a) {
        if (card.fw->Axis(a).phase != PH_CAM_SYNC) return false;
      }
    }
    return true;
  }
};

// The four CAM slaves beside the posted moves in the same run.
void BM_FirmwareTick_CamSlavesBesideMoves(benchmark::State& state) {
  MovingAxes moves;
  CamSlaves cams;
  for (int i = 0; i < 5000 && !cams.Synchronised(); ++i) cams.Tick();
  if (!cams.Synchronised()) {
    state.SkipWithError("the CAM slaves never synchronised");
    return;
  }
  const auto [moves_s, cam_s] = benchsupport::SideBySide(state, [&] { moves.Tick(); }, [&] { cams.Tick(); });
  if (!cams.Synchronised()) state.SkipWithError("a CAM slave left its table");
  state.counters["fraction_of_1ms"] = cam_s / 1e-3;
  state.counters["ratio_to_moves"] = moves_s > 0.0 ? cam_s / moves_s : 0.0;
}
BENCHMARK(BM_FirmwareTick_CamSlavesBesideMoves)->MinTime(2.0);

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
  MovingAxes moves;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) moves.Tick();
  Report(state, begin);
  state.counters["moves_posted"] = static_cast<double>(moves.posted);
}
BENCHMARK(BM_FirmwareTick_8Axes_PostedMoves);

// The slowest cycle of the posted moves beside their mean. Identical
// replicas of the card run in step (the same posts on the same ticks, so
// each cycle does the same work on every replica); the least of a cycle's
// replica times is that cycle's cost without the machine's interruptions,
// and the largest of those over the run is the slowest case
// ("slowest_fraction_of_1ms", beside "mean_fraction_of_1ms" of the same
// least times and "fraction_of_1ms" of every tick timed).
void BM_FirmwareTick_8Axes_PostedMovesSlowestCycle(benchmark::State& state) {
  constexpr int kReplicas = 5;
  std::vector<std::unique_ptr<MovingAxes>> replicas;
  for (int r = 0; r < kReplicas; ++r) replicas.push_back(std::make_unique<MovingAxes>());
  std::vector<double> least;
  double all = 0.0;
  for (auto _ : state) {
    double best = 1e9;
    for (auto& m : replicas) {
      const auto t0 = benchsupport::Clock::now();
      m->Tick();
      const double s = std::chrono::duration<double>(benchsupport::Clock::now() - t0).count();
      best = std::min(best, s);
      all += s;
    }
    least.push_back(best);
  }
  if (least.empty()) return;
  double sum = 0.0, slowest = 0.0;
  for (double s : least) {
    sum += s;
    slowest = std::max(slowest, s);
  }
  state.counters["slowest_fraction_of_1ms"] = slowest / 1e-3;
  state.counters["mean_fraction_of_1ms"] = sum / static_cast<double>(least.size()) / 1e-3;
  state.counters["fraction_of_1ms"] = all / static_cast<double>(least.size() * kReplicas) / 1e-3;
  state.counters["replicas_in_step"] = replicas.front()->posted == replicas.back()->posted ? 1 : 0;
}
BENCHMARK(BM_FirmwareTick_8Axes_PostedMovesSlowestCycle)->Iterations(20000);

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

// 32 cylinder channels whose moves wait for inputs that never come (kinds
// 1 to 3 on axis inputs and DiWord bits) or for an axis position that is
// never reached, and 16 input-event channels watching axis status bits,
// beside an idle card: each tick timed on its own.
void BM_FirmwareTick_8Axes_CylindersBesideIdle(benchmark::State& state) {
  RunningCard idle(0xAA);
  RunningCard card(0xAA);
  const auto system = [&](std::uint16_t id, std::uint32_t channel, std::initializer_list<std::uint32_t> words) {
    SystemCommandBlock b{};
    b.id = id;
    b.set_flag = 1;
    b.sub_index = channel;
    b.word_count = static_cast<std::uint32_t>(words.size());
    std::uint32_t i = 0;
    for (std::uint32_t w : words) b.data[i++] = w;
    SharedStore(&card.shared->system_command, &b, sizeof b);
    HostPost(card.shared->system_handshake, kSystemPosted);
    card.fw->ProcessSystemCommand();
    return SharedField(card.shared->system_command.result);
  };
  constexpr std::uint32_t kNever = 0xFFFFFFFFu;  // alarm time
  std::uint32_t refused = 0;
  for (std::uint32_t c = 0; c < 32; ++c) {
    const std::uint32_t axis = c % 8;
    const std::uint32_t kind = c % 4 == 0 ? 4 : c % 4;
    // Inputs 0 to 3 of the axes, or DiWord bits of module c % 4.
    const std::uint32_t input = c % 2 == 0 ? (axis << 8 | 3) : (0x1000000u | (c % 4) << 8 | (c % 8));
    refused |= system(simcard::FWP_CYL_CREATE, c, {2, axis << 8 | 4, axis << 8 | 5, 0x1000000u | c});
    refused |= system(simcard::FWP_CYL_FWD_INP_CFG, c, {kind, 10, 1, input, 3, kNever});
    refused |= system(simcard::FWP_CYL_BWD_INP_CFG, c, {kind, 10, 0, input, 2, kNever});
    refused |= system(simcard::FWP_CYL_FWD_INP_EXTRA, c, {axis, 0, 1000000, 500000});
    refused |= system(simcard::FWP_CYL_MOVE, c, {1});
  }
  for (std::uint32_t i = 0; i < 16; ++i) {
    refused |= system(simcard::FWP_DEV_812, i, {(i % 8) << 8 | (i < 8 ? 1u : 2u)});
    refused |= system(simcard::FWP_DEV_813, i, {1});
  }
  if (refused != 0) {
    state.SkipWithError("a cylinder command was refused");
    return;
  }
  const auto [idle_s, card_s] = benchsupport::SideBySide(state, [&] { idle.fw->Tick(); }, [&] { card.fw->Tick(); });
  state.counters["fraction_of_1ms"] = card_s / 1e-3;
  state.counters["added_fraction_of_1ms"] = (card_s - idle_s) / 1e-3;
  state.counters["ratio_to_idle"] = idle_s > 0.0 ? card_s / idle_s : 0.0;
  for (const CylinderChannel& ch : card.fw->Cylinders().cylinders)
    if (ch.checking == 0) state.SkipWithError("a channel left its check");
}
BENCHMARK(BM_FirmwareTick_8Axes_CylindersBesideIdle);

}  // namespace

BENCHMARK_MAIN();
