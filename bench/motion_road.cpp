// The road of one axis operation, measured call to return: libKRVMOT.so,
// libKrvTessa.so, the card's pipe and a KrvSimtrakSvc that the service
// manager runs in a fresh root, with its firmware on the 1 ms cycle. The
// baseline of every read is the bare round trip of a message of the same
// size through the message pipe layer to an echo in a process of its own
// (as the service is), timed in the same iterations. While a read or add is
// set beside its baseline, the benchmark runs on one processor and the
// service and the echo on another (PinnedApart), so that both cross alike.
//   BM_MoveCommand: Mvx_AxMoveRel of an axis at rest (parameter refresh, the
//     move request, and the service's wait for the firmware to take it),
//     started at a random phase of the 1 ms tick: p50_us, p99_us and the
//     median in ticks (p50_ticks; goal: at most 0.6).
//   BM_StatusReadBesideEcho: Mvx_AxGetState (one transaction):
//     state_to_echo_p50 (goal: at most 1.05).
//   BM_PositionReadBesideEcho: Mvx_AxGetCmdPosition (parameter refresh and
//     the read, two transactions): pos_to_echo_p50 (goal: at most 2.1).
//   BM_ServiceRoundTripBesideEcho: one status read sent straight over the
//     card's pipe (no front, no driver): svc_to_echo_p50.
//   BM_PathAddBesideRoundTrips: Mvx_GpAddPath of one relative line on a
//     group of two (the group's state, its path status, a refresh per
//     member and the batch: five transactions) beside five status reads
//     straight over the card's pipe: add_to_trips_p50 (goal: at most 1.1,
//     the batch's payload adds nothing).
//   BM_PathAddBesideGroupReads: the same add beside five Mvx_GpGetState of
//     its group, one transaction each on the same connection (the driver's,
//     served by the same service thread): add_to_reads_p50, the batch's
//     cost without what the placement of two connections' threads adds.
//   BM_GroupLineBesideAxisMove: Mvx_GpMoveLinearAbs of two members beside
//     Mvx_AxMoveAbs of one axis, interleaved in one run (gp_to_ax_p50).
// Each reports the median and the 99th percentile of its calls (p50_us,
// p99_us, or with a prefix per kind) beside the mean.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#include "bench/bench_support.h"
#include "bench/running_card.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "platform/ipc/message_pipe.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/pipe_frame.h"
#include "simcard/protocol/requests.h"
#include "tests/e2e/service_support.h"

namespace {

using benchcard::Card;
using benchcard::kCard;
using benchsupport::Clock;
using benchsupport::Latencies;
Card* g_card = nullptr;

constexpr const char* kEchoPipe = "\\\\.\\pipe\\Bench\\motion_echo";

// A status read as the driver sends it: the frame head and the request.
struct StateFrame {
  simcard::PipeRequestFrame head{sizeof(simcard::AxCmdRequest), simcard::IOCTL_AX_GET_STATE};
  simcard::AxCmdRequest body{kCard, 0, 0, 0};
};

// One round trip of `frame` on `pipe` with a reply of `reply_size` bytes,
// added to `lat`; false when it failed.
template <typename Frame>
bool TimedTrip(platform::MessagePipe& pipe, const Frame& frame, std::size_t reply_size, Latencies* lat) {
  char reply[sizeof(Frame)];
  std::size_t got = 0;
  const auto t0 = Clock::now();
  const platform::IpcStatus st = pipe.Transact(&frame, sizeof frame, reply, sizeof reply, &got);
  if (lat != nullptr) lat->Add(Clock::now() - t0);
  return st == platform::IpcStatus::kOk && got == reply_size;
}

// The echo's reply is the request itself.
bool EchoTrip(benchsupport::PipeEchoProcess& echo, Latencies& lat) {
  const StateFrame frame;
  return TimedTrip(echo.pipe(), frame, sizeof frame, &lat);
}

void BM_MoveCommand(benchmark::State& state) {
  if (!benchsupport::CardsReady(state, g_card)) return;
  Latencies lat;
  double step = 1.0;
  std::mt19937 random(56);
  std::uniform_int_distribution<int> phase_us(0, 999);
  for (auto _ : state) {
    state.PauseTiming();
    benchsupport::WaitAxisAtRest(g_card->axis);  // each move starts from rest...
    // ...which the axis reaches on a tick: a random time after it is a
    // random phase of the cycle.
    const auto start = Clock::now() + std::chrono::microseconds(phase_us(random));
    while (Clock::now() < start) {
    }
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
  state.counters["p50_ticks"] = lat.Quantile(0.5) / 1000.0;
  lat.Report(state);
}
BENCHMARK(BM_MoveCommand)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Calls of `read` (a success answers 0) beside echo round trips, in one run.
template <typename Read>
void ReadBesideEcho(benchmark::State& state, const std::string& prefix, Read read) {
  if (!benchsupport::CardsReady(state, g_card)) return;
  benchsupport::PipeEchoProcess echo(kEchoPipe);
  if (!echo.ok()) {
    state.SkipWithError("no echo process");
    return;
  }
  benchsupport::PinnedApart placed({g_card->service.pid(), echo.pid()});
  Latencies base, lat;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const MvxErrorCode rc = read();
    lat.Add(Clock::now() - t0);
    if (rc != 0 || !EchoTrip(echo, base)) {
      state.SkipWithError("read or echo failed");
      return;
    }
  }
  benchsupport::ReportBeside(state, base, lat, "echo_", prefix);
}

void BM_StatusReadBesideEcho(benchmark::State& state) {
  ReadBesideEcho(state, "state_", [] {
    std::uint16_t s = 0;
    return Mvx_AxGetState(g_card->axis, &s);
  });
}
BENCHMARK(BM_StatusReadBesideEcho)->Unit(benchmark::kMicrosecond);

void BM_PositionReadBesideEcho(benchmark::State& state) {
  ReadBesideEcho(state, "pos_", [] {
    double p = 0.0;
    return Mvx_AxGetCmdPosition(g_card->axis, &p);
  });
}
BENCHMARK(BM_PositionReadBesideEcho)->Unit(benchmark::kMicrosecond);

// A connection of its own to the card, device opened; closed at the end.
struct OwnConnection {
  std::unique_ptr<platform::MessagePipe> pipe = svctest::Connect(kCard);
  bool ok = pipe && svctest::DevOpen(*pipe, kCard).data.size() == 72;
  ~OwnConnection() {
    if (ok) svctest::DevClose(*pipe);
  }
};

// A group of the card's axes 2 and 3; closed with the object.
struct TwoAxisGroup {
  MvxHandle a2 = nullptr, a3 = nullptr, group = nullptr;
  bool ok = Mvx_AxOpen(g_card->dev, 2, &a2) == 0 && Mvx_AxOpen(g_card->dev, 3, &a3) == 0 &&
            Mvx_GpAddAxis(&group, a2) == 0 && Mvx_GpAddAxis(&group, a3) == 0;
  ~TwoAxisGroup() {
    if (group != nullptr) Mvx_GpClose(&group);
    if (a2 != nullptr) Mvx_AxClose(&a2);
    if (a3 != nullptr) Mvx_AxClose(&a3);
  }
};

void BM_ServiceRoundTripBesideEcho(benchmark::State& state) {
  if (!benchsupport::CardsReady(state, g_card)) return;
  OwnConnection own;
  benchsupport::PipeEchoProcess echo(kEchoPipe);
  if (!own.ok || !echo.ok()) {
    state.SkipWithError("no connection of its own or no echo process");
    return;
  }
  benchsupport::PinnedApart placed({g_card->service.pid(), echo.pid()});
  const StateFrame frame;
  Latencies base, lat;
  for (auto _ : state) {
    if (!TimedTrip(*own.pipe, frame, sizeof frame.body, &lat) || !EchoTrip(echo, base)) {
      state.SkipWithError("transaction failed");
      return;
    }
  }
  benchsupport::ReportBeside(state, base, lat, "echo_", "svc_");
}
BENCHMARK(BM_ServiceRoundTripBesideEcho)->Unit(benchmark::kMicrosecond);

// A one-segment add on a group of two: its state, its path status, a
// refresh per member and the batch.
constexpr int kPathAddTransactions = 5;

// One-segment adds on a fresh group of two, each followed by `baseline` (a
// call that makes the add's number of small transactions and answers
// whether all succeeded), the two timed apart; reported as <prefix>p50 and
// add_to_<prefix>p50. The segments are queued, never run; the buffer is
// emptied now and then.
template <typename Baseline>
void PathAddBeside(benchmark::State& state, const std::string& prefix, Baseline baseline) {
  TwoAxisGroup g;
  MvxHandle& group = g.group;
  if (!g.ok || Mvx_GpResetPath(&group) != 0) {
    state.SkipWithError("no group");
    return;
  }
  benchsupport::PinnedApart placed({g_card->service.pid()});
  Latencies base, add;
  bool failed = false;
  long queued = 0;
  for (auto _ : state) {
    if (++queued % 1000 == 0) {
      state.PauseTiming();
      Mvx_GpResetPath(&group);
      state.ResumeTiming();
    }
    const double step[2] = {0.5, -0.5};
    std::uint32_t n = 2;
    auto t0 = Clock::now();
    const MvxErrorCode rc = Mvx_GpAddPath(group, MVX_PATH_LINE_2AX, 0, 10.0, 0.0, step, nullptr, &n);
    add.Add(Clock::now() - t0);
    t0 = Clock::now();
    const bool ok = rc == 0 && baseline(group);
    base.Add(Clock::now() - t0);
    if (!ok) {
      failed = true;
      break;
    }
  }
  Mvx_GpResetPath(&group);
  if (failed) {
    state.SkipWithError("segment refused or a read failed");
    return;
  }
  benchsupport::ReportBeside(state, base, add, prefix, "add_");
}

void BM_PathAddBesideRoundTrips(benchmark::State& state) {
  if (!benchsupport::CardsReady(state, g_card)) return;
  OwnConnection own;
  if (!own.ok) {
    state.SkipWithError("no connection of its own");
    return;
  }
  const StateFrame frame;
  PathAddBeside(state, "trips_", [&](MvxHandle) {
    bool ok = true;
    for (int i = 0; i < kPathAddTransactions && ok; ++i) ok = TimedTrip(*own.pipe, frame, sizeof frame.body, nullptr);
    return ok;
  });
}
BENCHMARK(BM_PathAddBesideRoundTrips)->Unit(benchmark::kMicrosecond)->Iterations(3000);

void BM_PathAddBesideGroupReads(benchmark::State& state) {
  if (!benchsupport::CardsReady(state, g_card)) return;
  PathAddBeside(state, "reads_", [](MvxHandle group) {
    std::uint16_t s = 0;
    bool ok = true;
    for (int i = 0; i < kPathAddTransactions && ok; ++i) ok = Mvx_GpGetState(group, &s) == 0;
    return ok;
  });
}
BENCHMARK(BM_PathAddBesideGroupReads)->Unit(benchmark::kMicrosecond)->Iterations(3000);

// The group's straight line beside the single-axis move, measured in one
// run and interleaved, each from rest: Mvx_AxMoveAbs of axis 0 and
// Mvx_GpMoveLinearAbs of a group of axes 2 and 3 (one refresh per member,
// one read of both positions, the move). Counters ax_ and gp_ p50/p99 and
// gp_to_ax_p50, to stay within 1.5.
void BM_GroupLineBesideAxisMove(benchmark::State& state) {
  if (!benchsupport::CardsReady(state, g_card)) return;
  TwoAxisGroup g;
  MvxHandle& group = g.group;
  if (!g.ok) {
    state.SkipWithError("no group");
    return;
  }
  Latencies ax, gp;
  double target = 1.0;
  bool failed = false;
  for (auto _ : state) {
    state.PauseTiming();
    benchsupport::WaitAxisAtRest(g_card->axis);
    benchsupport::WaitGroupAtRest(group);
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
  benchsupport::WaitGroupAtRest(group);
  if (failed) {
    state.SkipWithError("move refused");
    return;
  }
  benchsupport::ReportBeside(state, ax, gp, "ax_", "gp_");
}
BENCHMARK(BM_GroupLineBesideAxisMove)->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace

// The card lives for the whole run and is taken down (service stopped,
// process reaped) before the program ends; started again with the echo
// option, the program is the echo process.
int main(int argc, char** argv) { return benchsupport::RunOnCards(argc, argv, g_card); }
