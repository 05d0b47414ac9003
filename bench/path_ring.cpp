// The path ring's two speed goals.
//
// Queueing: 600 lines in one IOCTL_GP_ADD_PATH batch beside 600 requests of
// one segment each (what one application call sends), in the same run, on a
// card service device context whose firmware ticks once per millisecond on a
// thread of its own.
// Counters "batched_segments_per_s" (the goal: at least 100,000) and
// "ratio_to_single" (the goal: at least 10).
//
// The whole road: Mvx_GpAddPath through libKRVMOT.so on a running card, a
// two-member group, in the same run: line segments one per call (each call
// is 3 + member-count transactions; the goal: at least 5,000 per second)
// beside dwells 600 to a call. Counters "lines_per_s" and "dwells_per_s".
//
// Cycle: the 8-axis model with four two-axis groups running blended
// look-ahead paths of short segments from full rings, beside the idle card
// in the same run. Counters "fraction_of_1ms" (mean, the goal: below 0.02)
// and "slowest_fraction_of_1ms" (the goal: below 0.05), with the idle
// card's slowest tick beside it and the tick only one in a thousand exceeds
// ("p999_fraction_of_1ms"). A tick's time is its own work: the least over
// five cards set up alike, whose n-th ticks do the same work; the longest
// single time, preemptions included, is "slowest_seen_fraction_of_1ms".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/running_card.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "simcard/firmware/axis_commands.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/path_ring.h"
#include "simcard/firmware/profile_math.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/group_commands.h"
#include "simcard/protocol/requests.h"
#include "tests/simcard/service/context_card.h"

namespace {

using benchsupport::Clock;
using namespace simcard;

constexpr std::uint32_t kDevice = 0xAA000000;

// ---- Queueing through the service ----

struct ServiceCard {
  ServiceCard() : card(kDevice, [](service::DeviceContext& dev) { dev.firmware->ProcessSystemCommand(); }) {
    if (!card.ok()) return;
    // The card's cycle, once per millisecond as on the card: queueing shares
    // the firmware lock with it, not with ticks run back to back.
    ticker = std::thread([this] {
      auto next = Clock::now();
      while (ticking) {
        card.Tick(1);
        next += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(next);
      }
    });
    for (std::uint16_t a : {0, 1}) {
      ctxcard::Message m(32);
      m.Put<std::uint16_t>(4, a);
      card.Send(IOCTL_AX_OPEN, m);
      ctxcard::Message add(32);
      add.Put<std::uint32_t>(0, kDevice).Put<std::uint16_t>(4, a).Put<std::uint64_t>(16, id);
      card.Send(IOCTL_GP_ADD_AXIS, add);
      if (add.Get<std::uint32_t>(12) != MVX_SUCCESS) return;
      id = add.Get<std::uint64_t>(16);
    }
    ok = true;
  }
  std::uint32_t ResetPath() {
    ctxcard::Message m(24);
    m.Put<std::uint64_t>(8, id);
    card.Send(IOCTL_GP_RESET_PATH, m);
    return m.Get<std::uint32_t>(16);
  }
  ~ServiceCard() {
    ticking = false;
    if (ticker.joinable()) ticker.join();
  }
  ctxcard::ContextCard card;
  std::uint64_t id = 0;
  bool ok = false;
  std::atomic<bool> ticking{true};
  std::thread ticker;
};

// A batch of `count` short lines.
ctxcard::Message LineBatch(std::uint64_t id, std::uint32_t count) {
  auto b = std::make_unique<PathBatch>();
  std::memset(b.get(), 0, sizeof(PathBatch));
  b->group_token = id;
  b->count = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    PathSegment& s = b->segments[i];
    s.command = 2;
    s.axis_count = 2;
    s.start_vel = 1000;
    s.drive_vel = 8000;
    s.acc = 100000;
    s.dec = 100000;
    s.end[0] = 30;
    s.end[1] = 40;
    s.length = 50;
    s.ratio[0] = 0.6f;
    s.ratio[1] = 0.8f;
  }
  ctxcard::Message m(sizeof(PathBatch));
  std::memcpy(m.bytes.data(), b.get(), sizeof(PathBatch));
  return m;
}

void BM_PathQueue_BatchesBesideSingles(benchmark::State& state) {
  ServiceCard s;
  if (!s.ok) {
    state.SkipWithError("the group could not be formed");
    return;
  }
  const ctxcard::Message batch = LineBatch(s.id, kPathBatchSegments);
  const ctxcard::Message single = LineBatch(s.id, 1);
  Clock::duration batched{}, singles{};
  for (auto _ : state) {
    state.PauseTiming();
    if (s.ResetPath() != MVX_SUCCESS) {
      state.SkipWithError("the path did not reset");
      return;
    }
    ctxcard::Message m = batch;
    state.ResumeTiming();
    const auto t0 = Clock::now();
    s.card.Send(IOCTL_GP_ADD_PATH, m);
    const auto t1 = Clock::now();
    std::uint32_t refused = m.Get<std::uint32_t>(81624);
    for (std::uint32_t i = 0; i < kPathBatchSegments; ++i) {
      ctxcard::Message one = single;
      s.card.Send(IOCTL_GP_ADD_PATH, one);
      refused |= one.Get<std::uint32_t>(81624);
    }
    const auto t2 = Clock::now();
    if (refused != 0) {
      state.SkipWithError("a segment was refused");
      return;
    }
    batched += t1 - t0;
    singles += t2 - t1;
  }
  const double b = std::chrono::duration<double>(batched).count();
  const double one = std::chrono::duration<double>(singles).count();
  const double n = static_cast<double>(state.iterations()) * kPathBatchSegments;
  state.counters["batched_segments_per_s"] = b > 0.0 ? n / b : 0.0;
  state.counters["single_segments_per_s"] = one > 0.0 ? n / one : 0.0;
  state.counters["ratio_to_single"] = b > 0.0 ? one / b : 0.0;
}
BENCHMARK(BM_PathQueue_BatchesBesideSingles)->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- The whole road ----

void BM_GpAddPath_LinesOnePerCallBesideDwellBatches(benchmark::State& state) {
  benchcard::Card card;
  MvxHandle ax1 = nullptr;
  MvxHandle group = nullptr;
  if (!card.ok || Mvx_AxOpen(card.dev, 1, &ax1) != MVX_SUCCESS || Mvx_GpAddAxis(&group, card.axis) != MVX_SUCCESS ||
      Mvx_GpAddAxis(&group, ax1) != MVX_SUCCESS) {
    state.SkipWithError("the group could not be formed");
    return;
  }
  const double end[2] = {3.0, 4.0};
  Clock::duration lines{}, dwells{};
  bool refused = false;
  for (auto _ : state) {
    refused = refused || Mvx_GpResetPath(&group) != MVX_SUCCESS;
    const auto t0 = Clock::now();
    for (std::uint32_t i = 0; i < kPathBatchSegments; ++i) {
      std::uint32_t n = 2;
      refused = refused || Mvx_GpAddPath(group, MVX_PATH_LINE_2AX, 0, 1000.0, 0.0, end, nullptr, &n) != MVX_SUCCESS;
    }
    const auto t1 = Clock::now();
    refused = refused || Mvx_GpResetPath(&group) != MVX_SUCCESS;
    const auto t2 = Clock::now();
    std::uint32_t n = 2 * kPathBatchSegments;
    refused = refused || Mvx_GpAddPath(group, MVX_PATH_DELAY, 0, 10.0, 0.0, nullptr, nullptr, &n) != MVX_SUCCESS;
    const auto t3 = Clock::now();
    lines += t1 - t0;
    dwells += t3 - t2;
  }
  Mvx_GpResetPath(&group);
  Mvx_GpClose(&group);
  Mvx_AxClose(&ax1);
  if (refused) {
    state.SkipWithError("a segment was refused");
    return;
  }
  const double n = static_cast<double>(state.iterations()) * kPathBatchSegments;
  const double l = std::chrono::duration<double>(lines).count();
  const double d = std::chrono::duration<double>(dwells).count();
  state.counters["lines_per_s"] = l > 0.0 ? n / l : 0.0;
  state.counters["dwells_per_s"] = d > 0.0 ? n / d : 0.0;
  state.counters["dwells_to_lines"] = d > 0.0 && l > 0.0 ? l / d : 0.0;
}
BENCHMARK(BM_GpAddPath_LinesOnePerCallBesideDwellBatches)->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- The cycle with four look-ahead paths ----

struct FirmwareCard {
  FirmwareCard()
      : shared(std::make_unique<fw::SharedBlock>()), firmware(std::make_unique<fw::Firmware>(*shared, kDevice)) {
    firmware->Start();
    for (int i = 0; i < 4; ++i) firmware->Tick();
  }
  // Posts a record on a handshake and runs the tick that takes it.
  void Axis(int a, std::uint8_t type) {
    fw::AxisCommandRecord r{};
    r.type = type;
    fw::SharedStore(&shared->axis_command[a], &r, sizeof r);
    fw::HostPost(shared->axis_handshake[a], fw::kHandshakePosted);
    firmware->Tick();
  }
  std::uint32_t Group(int g, std::uint8_t code, std::uint8_t axis = 0) {
    fw::GroupCommandRecord r{};
    r.code = code;
    r.axis_index = axis;
    fw::SharedStore(&shared->group_command[g], &r, sizeof r);
    fw::HostPost(shared->group_handshake[g], fw::kHandshakePosted);
    firmware->Tick();
    return fw::SharedField(shared->last_error.group[g]);
  }
  std::uint32_t SetGroupParam(std::uint16_t id, int g, std::uint32_t v) {
    fw::SystemCommandBlock b{};
    b.id = id;
    b.index = static_cast<std::uint8_t>(g);
    b.set_flag = 1;
    b.word_count = 1;
    b.data[0] = v;
    fw::SharedStore(&shared->system_command, &b, sizeof b);
    fw::HostPost(shared->system_handshake, fw::kSystemPosted);
    firmware->ProcessSystemCommand();
    return fw::SharedField(shared->system_command.result);
  }
  std::unique_ptr<fw::SharedBlock> shared;
  std::unique_ptr<fw::Firmware> firmware;
};

// Four two-axis groups running blended look-ahead paths of short lines from
// full rings; what refused a step, 0 when none did.
std::uint32_t StartFourPaths(FirmwareCard& card) {
  std::uint32_t refused = 0;
  fw::SpeedBlock speed{};
  speed.start_velocity = 1000;
  speed.driving_velocity = 8000;
  speed.acceleration = 100000;
  speed.deceleration = 100000;
  speed.direction = 1;
  for (int g = 0; g < 4; ++g) {
    for (int a : {2 * g, 2 * g + 1}) {
      card.Axis(a, fw::AXCMD_OPEN);
      refused |= card.Group(g, GPCMD_ADD_AXIS, static_cast<std::uint8_t>(a));
    }
    refused |= card.SetGroupParam(FWP_GP_SF_ENABLE, g, 1);
    fw::GroupCommandRecord line{};
    line.code = GPCMD_ADD_PATH;
    line.segment_kind = GPCMD_MOVE_LINE;
    line.axis_count = 2;
    line.end[0] = 12 + g;
    line.end[1] = -9;
    fw::FwPathVector v;
    fw::FwLineByLength(v, line.end, 2);
    line.path_length = static_cast<std::uint32_t>(v.length);
    line.ratio[0] = v.ratio[0];
    line.ratio[1] = v.ratio[1];
    for (int i = 0; i < fw::kPathSlots; ++i) refused |= card.firmware->QueuePathSegment(g, line, speed);
    refused |= card.Group(g, GPCMD_MOVE_PATH);
  }
  return refused;
}

// The cost of the n-th tick of cards set up alike, apart from what the
// machine's scheduling adds: the firmware is deterministic (no clock, no
// chance), so such cards do the same work in their n-th ticks. Each card
// is timed on its own; the least of their times is the tick's cost, since
// a preemption or an interrupt that lengthens the tick on one card does not
// fall on the same tick of every card. The longest time of any card is
// kept too: the slowest tick as the loaded machine showed it.
class ReplicaTicks {
 public:
  explicit ReplicaTicks(std::vector<std::unique_ptr<FirmwareCard>>& cards) : cards_(cards) {}
  // Ticks every card once; the least time.
  Clock::duration Tick() {
    Clock::duration least = Clock::duration::max();
    for (auto& c : cards_) {
      const auto t0 = Clock::now();
      c->firmware->Tick();
      const auto d = Clock::now() - t0;
      least = std::min(least, d);
      longest_ = std::max(longest_, d);
    }
    return least;
  }
  Clock::duration longest() const { return longest_; }

 private:
  std::vector<std::unique_ptr<FirmwareCard>>& cards_;
  Clock::duration longest_{};
};

constexpr int kTickReplicas = 5;

void BM_FirmwareTick_FourLookAheadPathsBesideIdle(benchmark::State& state) {
  std::vector<std::unique_ptr<FirmwareCard>> idle_cards, path_cards;
  std::uint32_t refused = 0;
  for (int r = 0; r < kTickReplicas; ++r) {
    idle_cards.push_back(std::make_unique<FirmwareCard>());
    path_cards.push_back(std::make_unique<FirmwareCard>());
    refused |= StartFourPaths(*path_cards.back());
  }
  if (refused != 0) {
    state.SkipWithError("a path could not be started");
    return;
  }
  ReplicaTicks idle(idle_cards), card(path_cards);
  Clock::duration idle_total{}, card_total{}, slowest{}, idle_slowest{};
  std::vector<Clock::duration> ticks;
  ticks.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    const Clock::duration i = idle.Tick();
    const Clock::duration c = card.Tick();
    idle_total += i;
    card_total += c;
    slowest = std::max(slowest, c);
    idle_slowest = std::max(idle_slowest, i);
    if (ticks.size() < ticks.capacity()) ticks.push_back(c);
  }
  for (const auto& c : path_cards) {
    for (int g = 0; g < 4; ++g) {
      if (fw::SharedField(c->shared->group_status[g].state) != fw::GP_PUB_PATH) state.SkipWithError("a path ended early");
    }
  }
  const double n = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
  auto of_1ms = [](Clock::duration d) { return std::chrono::duration<double>(d).count() / 1e-3; };
  state.counters["fraction_of_1ms"] = of_1ms(card_total) / n;
  state.counters["idle_fraction_of_1ms"] = of_1ms(idle_total) / n;
  state.counters["slowest_fraction_of_1ms"] = of_1ms(slowest);
  state.counters["idle_slowest_fraction_of_1ms"] = of_1ms(idle_slowest);
  // What the machine's scheduling added: the longest single time.
  state.counters["slowest_seen_fraction_of_1ms"] = of_1ms(card.longest());
  // The tick that only one in a thousand exceeds.
  if (!ticks.empty()) {
    const auto at = ticks.begin() + static_cast<std::ptrdiff_t>(ticks.size() * 999 / 1000);
    std::nth_element(ticks.begin(), at, ticks.end());
    state.counters["p999_fraction_of_1ms"] = of_1ms(*at);
  }
}
BENCHMARK(BM_FirmwareTick_FourLookAheadPathsBesideIdle)->Iterations(15000);

}  // namespace

BENCHMARK_MAIN();
