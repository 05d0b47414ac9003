// A simulated device through the whole road: libKRVMOT.so, libKrvTessa.so
// and a KrvSimtrakSvc that the service manager runs in a fresh root.
//   BM_DevOpenClose: one first open (pipe, device open with the service's
//     firmware check, the configuration read) and its close.
//   BM_MailboxRead: one device property read that is one mailbox read of
//     the firmware.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "mvx/exports.h"
#include "tests/e2e/service_support.h"

namespace {

constexpr std::uint32_t kCard = 0xA7000000;

struct Card {
  mvxtest::TempRoot root;
  svctest::RunningCard service{"VRN-9641", 0, kCard, "KrvTessaSvcVRN9641M(0)"};
};

Card& TheCard() {
  static auto* card = new Card();  // lives to the end: the service is stopped by its destructor
  return *card;
}

void BM_DevOpenClose(benchmark::State& state) {
  if (!TheCard().service.running()) {
    state.SkipWithError("the card's service does not run");
    return;
  }
  for (auto _ : state) {
    MvxHandle h = nullptr;
    if (Mvx_DevOpen(kCard, &h) != 0 || Mvx_DevClose(&h) != 0) {
      state.SkipWithError("open or close failed");
      return;
    }
  }
}
BENCHMARK(BM_DevOpenClose)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MailboxRead(benchmark::State& state) {
  if (!TheCard().service.running()) {
    state.SkipWithError("the card's service does not run");
    return;
  }
  MvxHandle h = nullptr;
  if (Mvx_DevOpen(kCard, &h) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) {
    std::uint32_t word = 0, len = 4;
    benchmark::DoNotOptimize(Mvx_GetProperty(h, 220, &word, &len));  // EMG logic: one mailbox read
  }
  Mvx_DevClose(&h);
}
BENCHMARK(BM_MailboxRead)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
