// A whole configuration of an eight-axis card loaded from INI text, beside
// the same property sets made one by one, measured in the same run on a
// VRN-9681 that the service manager runs in a fresh root (the driver in
// this process). Counters: "ratio_to_one_by_one" (to stay within 1.1) and
// "parse_percent", the share of the INI parse in one load (under 1).
//   BM_LoadIni8Axes: Mvx_DevLoadConfig of the INI file, each iteration beside
//   the sets one by one (the time shown is both together).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mvx/exports.h"
#include "bench/bench_support.h"
#include "platform/core/ini_text.h"
#include "simcard/driver/config_load.h"
#include "tests/e2e/service_support.h"
#include "tests/simcard/driver/config_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kCard = 0xAA000000;
constexpr std::uint32_t kAxes = 8;

struct Card {
  Card() {
    ok = service.running() && svctest::WaitFor([&] { return Mvx_DevOpen(kCard, &dev) == 0; }, 10000);
    for (std::uint16_t a = 0; ok && a < kAxes; ++a) ok = Mvx_AxOpen(dev, a, &axes[a]) == 0;
    path = (root.path() / "card.ini").string();
    text = configtest::FullIni(kAxes);
    std::ofstream(path, std::ios::binary) << text;
  }
  ~Card() {
    for (MvxHandle& a : axes)
      if (a != nullptr) Mvx_AxClose(&a);
    if (dev != nullptr) Mvx_DevClose(&dev);
    service.Stop();
    svctest::EndLeftServices();
  }
  mvxtest::TempRoot root;
  svctest::RunningCard service{"VRN-9681", 0, kCard, "KrvTessaSvcVRN9681M(0)"};
  MvxHandle dev = nullptr;
  MvxHandle axes[kAxes] = {};
  bool ok = false;
  std::string path;
  std::string text;
};

// One property set of the load: the handle, the id and the value's bytes.
struct Set {
  MvxHandle handle;
  std::uint32_t id;
  unsigned char bytes[8];
  std::uint32_t length;
};

// The sets the load makes, made from the same image: the device settings,
// then every axis's applied fields.
std::vector<Set> SetsOf(const Card& card) {
  tessa::ConfigImage image;
  tessa::TessaParseIniConfig(platform::IniText(card.text), image, kAxes);
  std::vector<Set> sets;
  const auto add = [&](MvxHandle h, const tessa::ConfigField& f, const unsigned char* record) {
    Set s{h, f.property, {}, f.kind == tessa::FieldKind::kF64 ? 8u : 4u};
    std::memcpy(s.bytes, record + f.offset, f.kind == tessa::FieldKind::kU8 ? 1 : s.length);
    sets.push_back(s);
  };
  for (const tessa::ConfigField& f : tessa::kConfigHeaderFields)
    if (f.property >= 220 && f.property <= 269) add(card.dev, f, reinterpret_cast<const unsigned char*>(&image.header));
  for (std::uint32_t a = 0; a < kAxes; ++a)
    for (const tessa::ConfigField& f : tessa::kConfigAxisFields)
      if (f.property != 0) add(card.axes[a], f, reinterpret_cast<const unsigned char*>(&image.axes[a]));
  return sets;
}

template <typename Body>
double Seconds(int times, Body body) {
  const auto begin = Clock::now();
  for (int i = 0; i < times; ++i) body();
  return std::chrono::duration<double>(Clock::now() - begin).count() / times;
}

void BM_LoadIni8Axes(benchmark::State& state) {
  static Card card;
  if (!card.ok) {
    state.SkipWithError("the card's service does not run");
    return;
  }
  const std::vector<Set> sets = SetsOf(card);
  const double parse = Seconds(50, [&] {
    tessa::ConfigImage image;
    tessa::TessaParseIniConfig(platform::IniText(card.text), image, kAxes);
    benchmark::DoNotOptimize(image);
  });
  bool failed = false;
  // Each iteration makes the sets one by one, then loads the file: both
  // meet the same load of the machine.
  const auto [one_by_one, load] = benchsupport::SideBySide(
      state,
      [&] {
        for (const Set& s : sets) Mvx_SetProperty(s.handle, s.id, s.bytes, s.length);
      },
      [&] { failed = failed || Mvx_DevLoadConfig(card.dev, card.path.c_str()) != 0; });
  if (failed) {
    state.SkipWithError("the load failed");
    return;
  }
  state.counters["ratio_to_one_by_one"] = load / one_by_one;
  state.counters["parse_percent"] = 100.0 * parse / load;
  state.counters["sets"] = static_cast<double>(sets.size());
}
BENCHMARK(BM_LoadIni8Axes)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
