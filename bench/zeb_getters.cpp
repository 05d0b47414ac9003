// A parameter getter of the motion-BASIC runtime that answers from the
// shared cache beside one that asks the card, on one axis of a 4-axis
// simulated card, in the same run. The process is the host (ZEB_Initialize
// opened the card and filled the cache).
//   BM_CachedBesideDeviceGetter: ZBAS_GetSpeed(0) (a property read over the
//     card's pipe) and ZBAS_GetMaxVel(0) (a load from the cache) in each
//     iteration, each timed on its own. Goal: the cached getter under 1 us
//     and at least 10 times faster (counter speedup).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "outside/zebhost/host_objects.h"
#include "tests/e2e/service_support.h"
#include "zeb/krvzebbasic.h"

namespace {

constexpr std::uint32_t kCard = 0xA7000000;

struct Bench {
  mvxtest::TempRoot root;
  svctest::RunningCard service{"VRN-9641", 0, kCard, "KrvTessaSvcVRN9641M(0)"};
  std::unique_ptr<zebhost::HostObjects> objects;
  bool ok = false;
  Bench() {
    std::string error;
    objects = zebhost::HostObjects::Create(&error);
    const std::string config = (root.path() / "card.xml").string();
    std::string a;
    for (int k = 0; k < 4; ++k) {
      a += "<Axis AxisID=\"" + std::to_string(k) + "\" PhyID=\"" + std::to_string(k) +
           "\" PPU=\"1000\"><Speed><MaxVel>500</MaxVel></Speed></Axis>";
    }
    std::ofstream(config) << "<Cards CardCount=\"1\" MotionCount=\"1\" DAQCount=\"0\"><M CardType=\"Motion\">"
                             "<Card DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"4\" GroupCount=\"0\">"
                          << a << "</Card></M></Cards>";
    if (!service.running() || !objects) return;
    std::uint32_t st = ZEB_Initialize(config.c_str());
    for (int i = 0; i < 20 && st == ZEB_ERR_DEVICE_LIST; ++i) {  // a firmware tick missed on a loaded machine
      ZEB_Reset();
      st = ZEB_Initialize(config.c_str());
    }
    ok = st == 0 && ZBAS_GetMaxVel(0) == 500.0;
  }
  ~Bench() {
    ZEB_Reset();
    objects.reset();
    service.Stop();
    svctest::EndLeftServices();
  }
};

Bench* g_bench = nullptr;

void BM_CachedBesideDeviceGetter(benchmark::State& state) {
  if (g_bench == nullptr) g_bench = new Bench();
  Bench* b = g_bench;
  if (!b->ok) return state.SkipWithError("the card or the runtime did not start");
  double sink = 0;
  const auto [device, cached] = benchsupport::SideBySide(
      state, [&] { sink += ZBAS_GetSpeed(0); }, [&] { sink += ZBAS_GetMaxVel(0); });
  benchmark::DoNotOptimize(sink);
  if (ZBAS_GetSystemError() != 0 || ZBAS_GetErrorAxis() != 0) return state.SkipWithError("a getter failed");
  state.counters["device_us"] = device * 1e6;
  state.counters["cached_us"] = cached * 1e6;
  state.counters["speedup"] = cached > 0 ? device / cached : 0.0;
}
BENCHMARK(BM_CachedBesideDeviceGetter)->MinTime(1.0);

}  // namespace

// The runtime, the card's service and the shared objects are taken down
// when the runs end.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete g_bench;
  return 0;
}
