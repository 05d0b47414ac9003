// The runtime's motion events and refresh on one 4-axis simulated card, each
// beside the motion API calls it comes down to, in the same run. The process
// is first the host (ZEB_Initialize, so its watch thread takes the card's
// events of this process) and waits as a task would; the baselines run
// after its ZEB_Reset, on the card as the runtime configured it.
//   BM_CheckMotionEvent / BM_ZbasWait: from the start of a 2 mm move of axis
//     0 until Mvx_CheckMotionEvent on a handle of this process reports its
//     end, and until ZBAS_WAIT(0, 1) returns (the card's event reaches the
//     host's watch thread, which sets the named event). Goal: the median of
//     the second at most 1 ms above the first.
//   BM_BareReads / BM_MemRefresh: the six reads and the last-error check of
//     each of the four axes made directly, and ZEB_Mem_Refresh, which makes
//     them into the segment. Goal: a ratio of at most 1.2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "bench/bench_support.h"
#include "bench/zeb_card.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "platform/ipc/event.h"
#include "tests/e2e/service_support.h"
#include "tests/support/card_open.h"
#include "zeb/krvzebbasic.h"

namespace {

constexpr std::uint32_t kCard = benchsupport::kZebCard;
using Clock = std::chrono::steady_clock;

struct Bench {
  benchsupport::ZebCard card{
      " PPU=\"1000\"><Speed><MaxVel>500</MaxVel><MaxAcc>5000</MaxAcc><MaxDec>5000</MaxDec></Speed></Axis>"};
  MvxHandle dev = nullptr;
  MvxHandle axes[4] = {};
  std::unique_ptr<platform::Event> done;
  bool ok = false;
  bool runtime = false;
  Bench() {
    if (!card.ready() || mvxtest::OpenRunningCard(kCard, &dev) != 0) return;
    for (std::uint16_t k = 0; k < 4; ++k) {
      if (Mvx_AxOpen(dev, k, &axes[k]) != 0) return;
    }
    const std::uint32_t masks[4] = {0x47, 0x47, 0x47, 0x47};
    const std::uint32_t groups[3] = {0, 0, 0};
    ok = Mvx_EnableMotionEvent(dev, masks, groups, 4, 3) == 0 && Speeds();
  }
  // Axis 0's speeds, which the start-up's configuration leaves as they are.
  bool Speeds() {
    return Mvx_SetF64Property(axes[0], MVX_PROP_AX_ACC, 2000.0) == 0 &&
           Mvx_SetF64Property(axes[0], MVX_PROP_AX_DEC, 2000.0) == 0 &&
           Mvx_SetF64Property(axes[0], MVX_PROP_AX_VEL_HIGH, 100.0) == 0;
  }
  // Ends the runtime; this process's handle then enables the events itself.
  void StopRuntime() {
    if (!runtime) return;
    ZEB_Reset();
    runtime = false;
    const std::uint32_t masks[4] = {0x47, 0x47, 0x47, 0x47};
    const std::uint32_t groups[3] = {0, 0, 0};
    ok = ok && Mvx_EnableMotionEvent(dev, masks, groups, 4, 3) == 0;
  }
  // The host's start-up, once; false when it failed.
  bool StartRuntime() {
    if (runtime) return true;
    const std::uint32_t st = card.StartRuntime();
    done = platform::Event::OpenNamed("Global\\MOTIONDONE_AX0");
    runtime = st == 0 && done != nullptr && Speeds();
    return runtime;
  }
  ~Bench() {
    ZEB_Reset();
    for (MvxHandle& a : axes) {
      if (a != nullptr) Mvx_AxClose(&a);
    }
    if (dev != nullptr) Mvx_DevClose(&dev);
    // The card then takes down the shared objects and the service.
  }
  std::uint16_t State() const {
    std::uint16_t s = 0;
    Mvx_AxGetState(axes[0], &s);
    return s;
  }
  // Starts a 2 mm move of axis 0, once the axis is ready and the event of
  // the last move's end reset (as the motion statements do); false when
  // the card refused it.
  bool StartMove(Clock::time_point* start) {
    if (!svctest::WaitFor([&] { return State() == MVX_AX_STATE_READY; }, 10000)) return false;
    if (runtime) {
      done->Reset();
    } else {
      // Events of earlier moves that this handle has not fetched yet.
      std::uint32_t ax[4] = {}, gp = 0;
      while (Mvx_CheckMotionEvent(dev, ax, &gp, 4, 1, 0) == 0 && (ax[0] | ax[1] | ax[2] | ax[3]) != 0) {
      }
    }
    *start = Clock::now();
    return Mvx_AxMoveRel(axes[0], 2.0) == 0;
  }
};

Bench* g_bench = nullptr;
Bench& TheBench() {
  if (g_bench == nullptr) g_bench = new Bench();
  return *g_bench;
}

void BM_ZbasWait(benchmark::State& state) {
  Bench& b = TheBench();
  if (!b.ok || !b.StartRuntime()) return state.SkipWithError("the card or the runtime did not start");
  for (auto _ : state) {
    Clock::time_point start;
    if (!b.StartMove(&start)) return state.SkipWithError("the move was refused");
    // The move's command has been taken: the axis no longer reads ready.
    if (ZBAS_WAIT(0, 1) != 0) return state.SkipWithError("ZBAS_WAIT failed");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (b.State() != MVX_AX_STATE_READY) return state.SkipWithError("ZBAS_WAIT returned before the end");
  }
}
BENCHMARK(BM_ZbasWait)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_MemRefresh(benchmark::State& state) {
  Bench& b = TheBench();
  if (!b.ok || !b.StartRuntime()) return state.SkipWithError("the card or the runtime did not start");
  for (auto _ : state) {
    if (ZEB_Mem_Refresh() != 0) return state.SkipWithError("refresh failed");
  }
}
BENCHMARK(BM_MemRefresh)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_CheckMotionEvent(benchmark::State& state) {
  Bench& b = TheBench();
  b.StopRuntime();
  if (!b.ok) return state.SkipWithError("the card or the runtime did not start");
  for (auto _ : state) {
    Clock::time_point start;
    if (!b.StartMove(&start)) return state.SkipWithError("the move was refused");
    std::uint32_t ax[4] = {}, gp = 0;
    do {
      if (Mvx_CheckMotionEvent(b.dev, ax, &gp, 4, 1, 5000) != 0) return state.SkipWithError("check failed");
    } while ((ax[0] & 0x01) == 0);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_CheckMotionEvent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_BareReads(benchmark::State& state) {
  Bench& b = TheBench();
  b.StopRuntime();
  if (!b.ok) return state.SkipWithError("the card or the runtime did not start");
  for (auto _ : state) {
    for (MvxHandle a : b.axes) {
      double cmd = 0, actual = 0, vel = 0;
      std::uint16_t st = 0;
      std::uint32_t status = 0, io = 0;
      Mvx_AxGetCmdPosition(a, &cmd);
      Mvx_AxGetActualPosition(a, &actual);
      Mvx_AxGetCmdVelocity(a, &vel);
      Mvx_AxGetState(a, &st);
      Mvx_AxGetMotionStatus(a, &status);
      Mvx_AxGetMotionIO(a, &io);
      benchmark::DoNotOptimize(Mvx_GetLastError(a));
    }
  }
}
BENCHMARK(BM_BareReads)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

// The runtime, the card's service and the shared objects are taken down
// when the runs end, whatever they did.
int main(int argc, char** argv) { return benchsupport::RunThenDelete(argc, argv, g_bench); }
