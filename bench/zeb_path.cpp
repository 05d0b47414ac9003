// The runtime's path commands beside the motion API call they come down to,
// in the same run, over the runtime tests' driver library (its Mvx_GpAddPath
// only records the call, so the runtime's own work shows at its largest).
//   BM_PathLines: per iteration 600 two-axis lines through Mvx_GpAddPath on
//     the process's group handle (base), then 600 through AddPathCommand
//     with base axes 0 and 1 (subject). Goal: the subject's rate at least
//     0.9 times the base's (counter rate_ratio).
#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <memory>
#include <string>

#include "basic/core/device_cfg_xml.h"
#include "basic/core/device_list.h"
#include "basic/core/global_mem.h"
#include "basic/core/interp_group.h"
#include "basic/core/process_state.h"
#include "bench/bench_support.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "outside/zebhost/host_objects.h"
#include "tests/basic/core/stub_devices.h"
#include "tests/support/temp_root.h"
#include "zeb/krvzebbasic.h"

namespace {

constexpr int kLines = 600;

struct Bench {
  mvxtest::TempRoot root;
  std::unique_ptr<zebhost::HostObjects> objects;
  MvxHandle group = nullptr;
  bool ok = false;
  Bench() {
    std::string error;
    objects = zebhost::HostObjects::Create(&error);
    if (!objects || zeb::AttachGlobalMem() != 0) return;
    zebcoretest::RegisterStubDevice(0xA7000000);
    TiXmlDocument doc;
    doc.Parse("<Cards CardCount=\"1\" MotionCount=\"1\" DAQCount=\"0\"><M CardType=\"Motion\">"
              "<Card DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"2\" GroupCount=\"0\"><Axis AxisID=\"0\" "
              "PhyID=\"0\"/><Axis AxisID=\"1\" PhyID=\"1\"/></Card></M></Cards>");
    if (!zeb::ReadDeviceCfgXml(doc) || zeb::OpenDeviceList() != 0) return;
    zeb::StatementState& s = zeb::Statements();
    s.base_axes.count = 2;
    s.base_axes.axes[0] = 0;
    s.base_axes.axes[1] = 1;
    for (double& v : s.group_speeds) v = 100.0;
    zeb::CurrentGroupRef g;
    ok = zeb::GetGroupDevice() != nullptr && zeb::GetCurrentGroup(&g);
    group = g.handle;
  }
  ~Bench() {
    zeb::CloseCurrentGroup(0);
    zeb::FreeDeviceList();
    ZEB_Reset();
  }
};

void BM_PathLines(benchmark::State& state) {
  Bench b;
  if (!b.ok) {
    state.SkipWithError("no group over the tests' driver library");
    return;
  }
  double end[zeb::kPathPoints] = {1.0, 2.0}, centre[zeb::kPathPoints] = {};
  const zeb::StatementState& s = zeb::Statements();
  auto [base, subject] = benchsupport::SideBySide(
      state,
      [&] {
        for (int i = 0; i < kLines; ++i) {
          std::uint32_t count = 2;
          Mvx_GpAddPath(b.group, MVX_PATH_LINE_2AX, s.merge_mode, s.group_speeds[zeb::kGroupSpeed],
                        s.group_speeds[zeb::kGroupStartSpeed], end, centre, &count);
        }
      },
      [&] {
        for (int i = 0; i < kLines; ++i) zeb::AddPathCommand(MVX_PATH_LINE_2AX, end, centre);
      });
  state.counters["base_lines_per_s"] = kLines / base;
  state.counters["subject_lines_per_s"] = kLines / subject;
  state.counters["rate_ratio"] = base / subject;
}
BENCHMARK(BM_PathLines)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
