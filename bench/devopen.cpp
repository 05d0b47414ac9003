// A simulated device through the whole road: libKRVMOT.so, libKrvTessa.so
// and a KrvSimtrakSvc that the service manager runs in a fresh root.
//   BM_DevOpenClose: one open of the closed device (pipe, device open with
//     the service's firmware check, the configuration read) and its close;
//     median and 99th percentile of the pairs (p50_us, p99_us).
//   BM_DevOpenBesideRoundTrips: one open beside as many bare round trips
//     to an echo process as the open makes transactions (open_to_goal:
//     the open's median against 1.2 times theirs plus 1 ms; goal: at most
//     1).
//   BM_MailboxRead: one firmware parameter read with Mvx_DevReadMailBox,
//     and in the same iterations one message of the mailbox request's size
//     through the bare message pipe to an echo in a process of its own (as
//     the service is) and to an echo thread of this process: the medians
//     (mailbox_p50_us, bare_p50_us, bare_thread_p50_us) and the mailbox's
//     ratio to each (ratio_p50, ratio_thread_p50).
// The card's service is stopped before the program ends, and the program
// fails when any service process of its root is still alive then.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench_support.h"
#include "mvx/exports.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/pipe_frame.h"
#include "tests/e2e/service_support.h"
#include "tests/support/card_open.h"

namespace {

using benchsupport::Clock;
using benchsupport::Latencies;

constexpr std::uint32_t kCard = 0xA7000000;

struct Card {
  svctest::RunningCard service{"VRN-9641", 0, kCard, "KrvTessaSvcVRN9641M(0)"};
  bool ok = false;
  Card() {
    // The service may report running a moment before its pipe listens.
    MvxHandle h = nullptr;
    ok = service.running() &&
         svctest::WaitFor([&] { return mvxtest::OpenRunningCard(kCard, &h) == MVX_SUCCESS; }, 10000) &&
         Mvx_DevClose(&h) == MVX_SUCCESS;
  }
};
Card* g_card = nullptr;

void BM_DevOpenClose(benchmark::State& state) {
  if (!benchsupport::CardsReady(state, g_card)) return;
  Latencies lat;
  for (auto _ : state) {
    MvxHandle h = nullptr;
    const auto t0 = Clock::now();
    const MvxErrorCode opened = Mvx_DevOpen(kCard, &h);
    const MvxErrorCode closed = opened == MVX_SUCCESS ? Mvx_DevClose(&h) : opened;
    lat.Add(Clock::now() - t0);
    if (opened != MVX_SUCCESS || closed != MVX_SUCCESS) {
      char text[64];
      std::snprintf(text, sizeof text, "open 0x%08x, close 0x%08x", opened, closed);
      state.SkipWithError(text);
      return;
    }
  }
  lat.Report(state);
}
BENCHMARK(BM_DevOpenClose)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The driver's mailbox read of one word, frame and request as it sends them.
struct MailboxFrame {
  simcard::PipeRequestFrame head{sizeof(simcard::MailboxMessage), simcard::IOCTL_DEV_READ_MAILBOX};
  simcard::MailboxMessage body{};
  MailboxFrame() {
    body.id = simcard::FWP_DEV_FW_VERSION;
    body.word_count = 1;
  }
};

// One round trip of the mailbox read's frame to an echo, timed into *lat
// when given.
bool MailboxEcho(platform::MessagePipe& pipe, Latencies* lat) {
  static const MailboxFrame message;
  MailboxFrame reply;
  std::size_t got = 0;
  const auto t0 = Clock::now();
  const platform::IpcStatus st = pipe.Transact(&message, sizeof message, &reply, sizeof reply, &got);
  if (lat != nullptr) lat->Add(Clock::now() - t0);
  return st == platform::IpcStatus::kOk && got == sizeof message;
}

// The transactions of one open of the closed four-axis card: the device
// open, the configuration read (17 device and 35 axis-feature parameters,
// 28 per axis, 14 of group 0) and the firmware version read.
constexpr int kOpenTransactions = 1 + 17 + 35 + 28 * 4 + 14 + 1;

// One open of the closed device beside as many bare round trips of the
// mailbox read's frame to an echo process, timed in the same iterations
// (the close is not timed): open_p50_us, trips_p50_us, open_to_trips_p50,
// and open_to_goal = open_p50 / (1.2 x trips_p50 + 1 ms) (goal: at most 1).
void BM_DevOpenBesideRoundTrips(benchmark::State& state) {
  if (!benchsupport::CardsReady(state, g_card)) return;
  benchsupport::PipeEchoProcess echo("\\\\.\\pipe\\Bench\\open_echo");
  if (!echo.ok()) {
    state.SkipWithError("no echo pipe");
    return;
  }
  Latencies open, trips;
  for (auto _ : state) {
    MvxHandle h = nullptr;
    auto t0 = Clock::now();
    const MvxErrorCode opened = Mvx_DevOpen(kCard, &h);
    open.Add(Clock::now() - t0);
    const MvxErrorCode closed = opened == MVX_SUCCESS ? Mvx_DevClose(&h) : opened;
    t0 = Clock::now();
    bool echoed = true;
    for (int i = 0; i < kOpenTransactions && echoed; ++i) echoed = MailboxEcho(echo.pipe(), nullptr);
    trips.Add(Clock::now() - t0);
    if (opened != MVX_SUCCESS || closed != MVX_SUCCESS || !echoed) {
      char text[80];
      std::snprintf(text, sizeof text, "open 0x%08x, close 0x%08x, echo %s", opened, closed, echoed ? "ok" : "failed");
      state.SkipWithError(text);
      return;
    }
  }
  const double o = open.Quantile(0.5), t = trips.Quantile(0.5);
  benchsupport::ReportBeside(state, trips, open, "trips_", "open_");
  state.counters["open_to_goal"] = o / (1.2 * t + 1000.0);
}
BENCHMARK(BM_DevOpenBesideRoundTrips)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MailboxRead(benchmark::State& state) {
  if (!benchsupport::CardsReady(state, g_card)) return;
  MvxHandle h = nullptr;
  if (mvxtest::OpenRunningCard(kCard, &h) != MVX_SUCCESS) {
    state.SkipWithError("open failed");
    return;
  }
  benchsupport::PipeEchoProcess echo("\\\\.\\pipe\\Bench\\mailbox_echo");
  benchsupport::PipeEcho thread_echo("\\\\.\\pipe\\Bench\\mailbox_thread_echo");
  if (!echo.ok() || !thread_echo.ok()) {
    state.SkipWithError("no echo pipe");
    Mvx_DevClose(&h);
    return;
  }
  Latencies mailbox, bare, bare_thread;
  for (auto _ : state) {
    std::uint32_t word = 0;
    const auto t0 = Clock::now();
    const MvxErrorCode rc = Mvx_DevReadMailBox(h, simcard::FWP_DEV_FW_VERSION, 0, 1, &word);
    mailbox.Add(Clock::now() - t0);
    const bool echoed = MailboxEcho(echo.pipe(), &bare) && MailboxEcho(thread_echo.pipe(), &bare_thread);
    if (rc != MVX_SUCCESS || !echoed) {
      state.SkipWithError("mailbox read or echo failed");
      break;
    }
  }
  Mvx_DevClose(&h);
  if (mailbox.empty()) return;
  const double m = mailbox.Quantile(0.5), b = bare.Quantile(0.5), t = bare_thread.Quantile(0.5);
  state.counters["mailbox_p50_us"] = m;
  state.counters["bare_p50_us"] = b;
  state.counters["bare_thread_p50_us"] = t;
  state.counters["ratio_p50"] = b > 0.0 ? m / b : 0.0;
  state.counters["ratio_thread_p50"] = t > 0.0 ? m / t : 0.0;
}
BENCHMARK(BM_MailboxRead)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (int rc = 0; benchsupport::RunEchoProcess(argc, argv, &rc)) return rc;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::size_t left = 0;
  {
    mvxtest::TempRoot root;
    {
      Card card;
      g_card = &card;
      benchmark::RunSpecifiedBenchmarks();
      g_card = nullptr;
    }  // the card's service is stopped and reaped here
    left = svctest::EndLeftServices().size();
  }
  benchmark::Shutdown();
  if (left != 0) {
    std::fprintf(stderr, "%zu service process(es) of the benchmark's root were still alive at its end\n", left);
    return 1;
  }
  return 0;
}
