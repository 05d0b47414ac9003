// The road of one axis operation, measured call to return: libKRVMOT.so,
// libKrvTessa.so, the card's pipe and a KrvSimtrakSvc that the service
// manager runs in a fresh root, with its firmware on the 1 ms cycle.
//   BM_MoveCommand: Mvx_AxMoveRel of an axis at rest (parameter refresh, the
//     move request, and the service's wait for the firmware to take it).
//   BM_PositionRead: Mvx_AxGetCmdPosition (parameter refresh and the read).
//   BM_ServiceRoundTrip: one status read sent straight over the card's pipe
//     (no front, no driver, no firmware wait).
//   BM_BarePipeRoundTrip: one 16-byte message and its echo through the
//     message pipe layer to a thread of this process, no service at all.
//   BM_GroupLineBesideAxisMove: Mvx_GpMoveLinearAbs of two members beside
//     Mvx_AxMoveAbs of one axis, interleaved in one run.
// Each reports the median and the 99th percentile of its calls (p50_us,
// p99_us) beside the mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/running_card.h"
#include "mvx/exports.h"
#include "platform/ipc/message_pipe.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/pipe_frame.h"
#include "simcard/protocol/requests.h"
#include "tests/e2e/service_support.h"

namespace {

using benchcard::Card;
using benchcard::kCard;
Card* g_card = nullptr;

using benchsupport::Clock;
using benchsupport::Latencies;

bool CardReady(benchmark::State& state) {
  if (g_card == nullptr || !g_card->ok) {
    state.SkipWithError("the card's service does not run");
    return false;
  }
  return true;
}

void WaitAtRest(MvxHandle axis) {
  std::uint16_t s = 0;
  while (Mvx_AxGetState(axis, &s) == 0 && s != 1) std::this_thread::yield();
}

void BM_MoveCommand(benchmark::State& state) {
  if (!CardReady(state)) return;
  Latencies lat;
  double step = 1.0;
  for (auto _ : state) {
    state.PauseTiming();
    WaitAtRest(g_card->axis);  // each move starts from rest
    state.ResumeTiming();
    const auto t0 = Clock::now();
    const MvxErrorCode rc = Mvx_AxMoveRel(g_card->axis, step);
    lat.Add(Clock::now() - t0);
    if (rc != 0) {
      state.SkipWithError("move refused");
      return;
    }
    step = -step;
  }
  lat.Report(state);
}
BENCHMARK(BM_MoveCommand)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_PositionRead(benchmark::State& state) {
  if (!CardReady(state)) return;
  Latencies lat;
  for (auto _ : state) {
    double p = 0.0;
    const auto t0 = Clock::now();
    const MvxErrorCode rc = Mvx_AxGetCmdPosition(g_card->axis, &p);
    lat.Add(Clock::now() - t0);
    benchmark::DoNotOptimize(p);
    if (rc != 0) {
      state.SkipWithError("read failed");
      return;
    }
  }
  lat.Report(state);
}
BENCHMARK(BM_PositionRead)->Unit(benchmark::kMicrosecond);

void BM_ServiceRoundTrip(benchmark::State& state) {
  if (!CardReady(state)) return;
  auto pipe = svctest::Connect(kCard);
  if (!pipe || svctest::DevOpen(*pipe, kCard).data.size() != 72) {
    state.SkipWithError("no connection of its own");
    return;
  }
  Latencies lat;
  struct Frame {
    simcard::PipeRequestFrame head;
    simcard::AxCmdRequest body;
  } frame{{sizeof(simcard::AxCmdRequest), simcard::IOCTL_AX_GET_STATE}, {kCard, 0, 0, 0}};
  simcard::AxCmdRequest reply{};
  for (auto _ : state) {
    std::size_t got = 0;
    const auto t0 = Clock::now();
    const platform::IpcStatus st = pipe->Transact(&frame, sizeof frame, &reply, sizeof reply, &got);
    lat.Add(Clock::now() - t0);
    if (st != platform::IpcStatus::kOk || got != sizeof reply) {
      state.SkipWithError("transaction failed");
      return;
    }
  }
  svctest::DevClose(*pipe);
  lat.Report(state);
}
BENCHMARK(BM_ServiceRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_BarePipeRoundTrip(benchmark::State& state) {
  benchsupport::PipeEcho echo("\\\\.\\pipe\\Bench\\motion_echo");
  if (!echo.ok()) {
    state.SkipWithError("no echo pipe");
    return;
  }
  Latencies lat;
  char msg[16] = {1, 2, 3}, reply[16];
  for (auto _ : state) {
    std::size_t got = 0;
    const auto t0 = Clock::now();
    const platform::IpcStatus st = echo.pipe().Transact(msg, sizeof msg, reply, sizeof reply, &got);
    lat.Add(Clock::now() - t0);
    if (st != platform::IpcStatus::kOk) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  lat.Report(state);
}
BENCHMARK(BM_BarePipeRoundTrip)->Unit(benchmark::kMicrosecond);

// The group's straight line beside the single-axis move, measured in one
// run and interleaved, each from rest: Mvx_AxMoveAbs of axis 0 and
// Mvx_GpMoveLinearAbs of a group of axes 2 and 3 (one refresh per member,
// one read of both positions, the move). Counters ax_ and gp_ p50/p99 and
// gp_to_ax_p50, to stay within 1.5.
void BM_GroupLineBesideAxisMove(benchmark::State& state) {
  if (!CardReady(state)) return;
  MvxHandle a2 = nullptr, a3 = nullptr, group = nullptr;
  if (Mvx_AxOpen(g_card->dev, 2, &a2) != 0 || Mvx_AxOpen(g_card->dev, 3, &a3) != 0 ||
      Mvx_GpAddAxis(&group, a2) != 0 || Mvx_GpAddAxis(&group, a3) != 0) {
    state.SkipWithError("no group");
    return;
  }
  const auto group_at_rest = [&] {
    std::uint16_t s = 0;
    while (Mvx_GpGetState(group, &s) == 0 && s != 1) std::this_thread::yield();
  };
  Latencies ax, gp;
  double target = 1.0;
  bool failed = false;
  for (auto _ : state) {
    state.PauseTiming();
    WaitAtRest(g_card->axis);
    group_at_rest();
    state.ResumeTiming();
    auto t0 = Clock::now();
    const MvxErrorCode axis_rc = Mvx_AxMoveAbs(g_card->axis, target);
    ax.Add(Clock::now() - t0);
    const double line[2] = {target, -target};
    std::uint32_t n = 2;
    t0 = Clock::now();
    const MvxErrorCode group_rc = Mvx_GpMoveLinearAbs(group, line, &n);
    gp.Add(Clock::now() - t0);
    if (axis_rc != 0 || group_rc != 0) {
      failed = true;
      break;
    }
    target = target > 0.0 ? 0.0 : 1.0;
  }
  group_at_rest();
  Mvx_GpClose(&group);
  Mvx_AxClose(&a2);
  Mvx_AxClose(&a3);
  if (failed) {
    state.SkipWithError("move refused");
    return;
  }
  const double ax50 = ax.Quantile(0.5), gp50 = gp.Quantile(0.5);
  ax.Report(state, "ax_");
  gp.Report(state, "gp_");
  state.counters["gp_to_ax_p50"] = ax50 > 0.0 ? gp50 / ax50 : 0.0;
}
BENCHMARK(BM_GroupLineBesideAxisMove)->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace

// The card lives for the whole run and is taken down (service stopped,
// process reaped) before the program ends.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::size_t left = 0;
  {
    Card card;
    g_card = &card;
    benchmark::RunSpecifiedBenchmarks();
    g_card = nullptr;
    left = card.TakeDown();
  }
  benchmark::Shutdown();
  if (left != 0) {
    std::fprintf(stderr, "%zu service process(es) of the benchmark's root were still alive at its end\n", left);
    return 1;
  }
  return 0;
}
