// The runtime's start-up of one 4-axis simulated card beside the motion
// API calls it comes down to, made directly, in the same run:
//   BM_ZebInitialize: ZEB_Initialize from a configuration of the card (the
//     reading, the device lookup, the opens and the property writes) and the
//     ZEB_Reset that closes it again.
//   BM_DirectCalls: Mvx_DevOpen, four Mvx_AxOpen, the two emergency-stop
//     and 416 axis Mvx_SetProperty writes of the same ids and lengths, and
//     the closes.
// The goal is a ratio of at most 1.2 between the two. The start-up also
// lists the installed devices to find the configured card (one more open
// and close of the card, about 50 ms), so the ratio lies near 1.2 to 1.5.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/bench_support.h"
#include "bench/zeb_card.h"
#include "mvx/exports.h"
#include "tests/support/card_open.h"
#include "zeb/krvzebbasic.h"

namespace {

constexpr std::uint32_t kCard = benchsupport::kZebCard;

// The axis writes of the runtime, in its order: 84 of 4 bytes, then 20 of 8.
constexpr std::uint32_t kAxisWrites[] = {610, 551, 657, 629, 562, 563, 561, 557, 558, 632, 560, 565, 564, 566, 569, 575, 576, 574, 579, 581, 577, 580, 582, 578, 589, 591, 602, 407, 634, 594, 630, 593, 604, 603, 605, 606, 670, 608, 601, 631, 611, 613, 617, 618, 637, 636, 635, 640, 639, 638, 643, 642, 641, 646, 645, 644, 628, 623, 624, 627, 622, 633, 693, 692, 675, 680, 678, 679, 681, 682, 676, 677, 709, 710, 711, 712, 673, 674, 668, 669, 671, 672, 666, 667, 553, 554, 555, 408, 653, 654, 695, 696, 697, 698, 415, 416, 417, 418, 419, 713, 714, 715, 716, 694};

struct Bench {
  benchsupport::ZebCard card{"/>"};
  Bench() {
    // The first open of a card meets the firmware check; later ones in the
    // runs below are all alike.
    MvxHandle h = nullptr;
    if (mvxtest::OpenRunningCard(kCard, &h) == 0) Mvx_DevClose(&h);
  }
};

Bench* g_bench = nullptr;

Bench& TheBench() {
  if (g_bench == nullptr) g_bench = new Bench();
  return *g_bench;
}

void BM_ZebInitialize(benchmark::State& state) {
  Bench& b = TheBench();
  if (!b.card.ready()) {
    state.SkipWithError("the card's service or the shared objects are missing");
    return;
  }
  for (auto _ : state) {
    const std::uint32_t st = ZEB_Initialize(b.card.config().c_str());
    ZEB_Reset();
    if (st != 0) {
      state.SkipWithError(("ZEB_Initialize failed: " + std::to_string(st)).c_str());
      return;
    }
  }
}
BENCHMARK(BM_ZebInitialize)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DirectCalls(benchmark::State& state) {
  Bench& b = TheBench();
  if (!b.card.ready()) {
    state.SkipWithError("the card's service does not run");
    return;
  }
  for (auto _ : state) {
    MvxHandle dev = nullptr;
    if (Mvx_DevOpen(kCard, &dev) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    std::uint32_t zero4 = 0;
    Mvx_SetProperty(dev, 220, &zero4, 4);
    Mvx_SetProperty(dev, 222, &zero4, 4);
    for (std::uint16_t a = 0; a < 4; ++a) {
      MvxHandle axis = nullptr;
      Mvx_AxOpen(dev, a, &axis);
      for (std::size_t k = 0; k < std::size(kAxisWrites); ++k) {
        std::uint8_t value[8] = {};
        const std::uint32_t id = kAxisWrites[k];
        if (id == 551 || id == 657) value[0] = 1;
        if (id == 670) value[0] = 5;
        Mvx_SetProperty(axis, id, value, k < 84 ? 4 : 8);
      }
      Mvx_AxClose(&axis);
    }
    Mvx_DevClose(&dev);
  }
}
BENCHMARK(BM_DirectCalls)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// The card's service and the shared objects are taken down when the runs
// end, whatever they did.
int main(int argc, char** argv) { return benchsupport::RunThenDelete(argc, argv, g_bench); }
