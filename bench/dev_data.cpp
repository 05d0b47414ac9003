// Sample reads and CAM downloads through the whole road (libKRVMOT.so,
// libKrvTessa.so, a KrvSimtrakSvc that the service manager runs in a fresh
// root), per request, beside one Mvx_DevReadMailBox measured in the same
// run. Counters: "per_request_us" and "ratio_to_mailbox_read" (to stay
// within 1.5).
//   BM_MailboxRead: one mailbox read of one word, the baseline.
//   BM_SampleRead2000: a full channel of 2,000 samples, 63 requests.
//   BM_CamDownload128: a table of 128 points, 382 requests.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "mvx/exports.h"
#include "simcard/protocol/fw_params.h"
#include "tests/e2e/service_support.h"

namespace {

constexpr std::uint32_t kCard = 0xA7000000;

struct Card {
  Card() {
    if (service.running())
      svctest::WaitFor([&] { return Mvx_DevOpen(kCard, &dev) == 0; }, 10000);
  }
  ~Card() {
    if (dev != nullptr) Mvx_DevClose(&dev);
  }
  mvxtest::TempRoot root;
  svctest::RunningCard service{"VRN-9641", 0, kCard, "KrvTessaSvcVRN9641M(0)"};
  MvxHandle dev = nullptr;
};

Card& TheCard() {
  // Destroyed at exit: the device is closed, the service stopped and its
  // root removed.
  static Card card;
  return card;
}

bool MailboxRead(MvxHandle dev) {
  std::uint32_t word = 0;
  return Mvx_DevReadMailBox(dev, simcard::FWP_DEV_AXIS_COUNT, 0, 1, &word) == 0;
}

// Seconds of one mailbox read, measured now.
double MailboxSeconds(MvxHandle dev) {
  constexpr int kReads = 500;
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < kReads; ++i) MailboxRead(dev);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() / kReads;
}

template <typename Body>
void PerRequest(benchmark::State& state, int requests, Body body) {
  Card& card = TheCard();
  if (card.dev == nullptr) {
    state.SkipWithError("the card's service does not run");
    return;
  }
  const double baseline = MailboxSeconds(card.dev);
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!body(card.dev)) {
      state.SkipWithError("the request failed");
      return;
    }
  }
  const std::chrono::duration<double> total = std::chrono::steady_clock::now() - begin;
  const double per_request = total.count() / static_cast<double>(state.iterations()) / requests;
  state.counters["per_request_us"] = per_request * 1e6;
  state.counters["ratio_to_mailbox_read"] = per_request / baseline;
}

void BM_MailboxRead(benchmark::State& state) { PerRequest(state, 1, MailboxRead); }
BENCHMARK(BM_MailboxRead)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_SampleRead2000(benchmark::State& state) {
  std::vector<std::uint32_t> samples(2000);
  PerRequest(state, 63, [&](MvxHandle dev) { return Mvx_DevMDaqGetData(dev, 0, 0, 2000, samples.data()) == 0; });
}
BENCHMARK(BM_SampleRead2000)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_CamDownload128(benchmark::State& state) {
  std::vector<double> master(128), slave(128), width(128, 1.0), slope(128, 0.0);
  for (int i = 0; i < 128; ++i) {
    master[i] = 10.0 * i;
    slave[i] = (i % 7) * 3.0;
  }
  PerRequest(state, 382, [&](MvxHandle dev) {
    return Mvx_DevDownloadCAMTable(dev, 0, master.data(), slave.data(), width.data(), slope.data(), 128) == 0;
  });
}
BENCHMARK(BM_CamDownload128)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
