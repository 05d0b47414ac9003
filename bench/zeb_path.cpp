// The runtime's path commands beside the motion API call they come down to,
// in the same run, on a running VRN-9641: this process opens the card as a
// task does and makes the group of its base axes 0 and 1.
//   BM_PathLines: per iteration 600 two-axis lines through Mvx_GpAddPath on
//     the process's group handle (base), then 600 through AddPathCommand
//     (subject); the buffer is reset before each half, untimed, and never
//     started. Goal: the subject's rate at least 0.9 times the base's
//     (counter rate_ratio).
//   BM_ZbasLineInRunningPath: per iteration 600 two-axis lines through
//     Mvx_GpAddPath on the group handle (base), then 600 through the path
//     statement ZBAS_LINE in path mode (subject), each half into a buffer
//     that already runs (a long line started first, untimed). Goal: the
//     subject's time at most 1.25 times the base's (counter time_ratio).
#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <chrono>
#include <memory>
#include <string>

#include "basic/core/device_cfg_xml.h"
#include "basic/core/device_list.h"
#include "basic/core/event_watch.h"
#include "basic/core/global_mem.h"
#include "basic/core/interp_group.h"
#include "basic/core/process_state.h"
#include "basic/core/report.h"
#include "basic/core/shared_layout.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/states.h"
#include "outside/zebhost/host_objects.h"
#include "tests/e2e/service_support.h"
#include "zeb/krvzebbasic.h"

namespace {

constexpr int kLines = 600;
using Clock = std::chrono::steady_clock;

struct Bench {
  mvxtest::TempRoot root;
  svctest::RunningCard service{"VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)"};
  std::unique_ptr<zebhost::HostObjects> objects;
  MvxHandle group = nullptr;
  bool ok = false;
  Bench() {
    std::string error;
    objects = zebhost::HostObjects::Create(&error);
    if (!service.running() || !objects || zeb::AttachGlobalMem() != 0) return;
    TiXmlDocument doc;
    doc.Parse("<Cards CardCount=\"1\" MotionCount=\"1\" DAQCount=\"0\"><M CardType=\"Motion\">"
              "<Card DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"2\" GroupCount=\"0\"><Axis AxisID=\"0\" "
              "PhyID=\"0\"/><Axis AxisID=\"1\" PhyID=\"1\"/></Card></M></Cards>");
    if (!zeb::ReadDeviceCfgXml(doc)) return;
    // The card's first open may meet a firmware whose ticking thread was held off.
    if (!svctest::WaitFor([] { return zeb::OpenDeviceList() == 0; }, 10000)) return;
    zeb::StatementState& s = zeb::Statements();
    s.base_axes.count = 2;
    s.base_axes.axes[0] = 0;
    s.base_axes.axes[1] = 1;
    for (double& v : s.group_speeds) v = zeb::kGroupSpeedUnset;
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
    state.SkipWithError("no group on the running card");
    return;
  }
  double end[zeb::kPathPoints] = {1.0, 2.0}, centre[zeb::kPathPoints] = {};
  const zeb::StatementState& s = zeb::Statements();
  Clock::duration base{}, subject{};
  for (auto _ : state) {
    Mvx_GpResetPath(&b.group);
    auto t0 = Clock::now();
    for (int i = 0; i < kLines; ++i) {
      std::uint32_t count = 2;
      Mvx_GpAddPath(b.group, MVX_PATH_LINE_2AX, s.merge_mode, s.group_speeds[zeb::kGroupSpeed],
                    s.group_speeds[zeb::kGroupStartSpeed], end, centre, &count);
    }
    auto t1 = Clock::now();
    Mvx_GpResetPath(&b.group);
    auto t2 = Clock::now();
    for (int i = 0; i < kLines; ++i) zeb::AddPathCommand(MVX_PATH_LINE_2AX, end, centre);
    auto t3 = Clock::now();
    base += t1 - t0;
    subject += t3 - t2;
  }
  const double n = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
  const double base_s = std::chrono::duration<double>(base).count() / n;
  const double subject_s = std::chrono::duration<double>(subject).count() / n;
  state.counters["base_lines_per_s"] = kLines / base_s;
  state.counters["subject_lines_per_s"] = kLines / subject_s;
  state.counters["rate_ratio"] = base_s / subject_s;
  // A refused line would make the subject look fast: the error words stay clear.
  if (zeb::LoadWord(zeb::layout::AxisErrorWord(0)) != 0) state.SkipWithError("a path command was refused");
}
BENCHMARK(BM_PathLines)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Empties the group's buffer and starts it on a line that outlasts the
// timed half; false when the card refused.
bool StartRunningBuffer(MvxHandle group) {
  Mvx_GpStopEmg(group);
  if (!svctest::WaitFor([&] {
        std::uint16_t st = 0;
        return Mvx_GpGetState(group, &st) == 0 && st != MVX_GP_STATE_STOPPING && st != MVX_GP_STATE_MOTION && st != MVX_GP_STATE_PATH && st != MVX_GP_STATE_PAUSED;
      }, 10000)) {
    return false;
  }
  double far[zeb::kPathPoints] = {1.0e7, 0.0};
  std::uint32_t count = 2;
  if (Mvx_GpResetPath(&group) != 0 || Mvx_GpAddPath(group, MVX_PATH_LINE_2AX, 0, 1000.0, 0.0, far, far, &count) != 0 ||
      Mvx_GpMovePath(group, 0) != 0) {
    return false;
  }
  return svctest::WaitFor([&] {
    std::uint16_t st = 0;
    return Mvx_GpGetState(group, &st) == 0 && st == MVX_GP_STATE_PATH;
  }, 10000);
}

void BM_ZbasLineInRunningPath(benchmark::State& state) {
  Bench b;
  if (!b.ok) {
    state.SkipWithError("no group on the running card");
    return;
  }
  // The events a task's moves reset, as the host made them.
  for (const auto& dev : zeb::MotionDevices()) zeb::CreateDeviceEvents(dev.get(), 0);
  zeb::StatementState& s = zeb::Statements();
  ZBAS_SetGroupStartSpeed(0x8000, 0.0);
  ZBAS_SetGroupSpeed(0x8000, 1000.0);
  double end[zeb::kPathPoints] = {1.0, 2.0};
  Clock::duration base{}, subject{};
  std::uint32_t refused = 0;
  for (auto _ : state) {
    if (!StartRunningBuffer(b.group)) {
      state.SkipWithError("the buffer did not start");
      break;
    }
    auto t0 = Clock::now();
    for (int i = 0; i < kLines; ++i) {
      std::uint32_t count = 2;
      if (Mvx_GpAddPath(b.group, MVX_PATH_LINE_2AX, s.merge_mode, s.group_speeds[zeb::kGroupSpeed],
                        s.group_speeds[zeb::kGroupStartSpeed], end, end, &count) != 0) {
        ++refused;
      }
    }
    auto t1 = Clock::now();
    if (!StartRunningBuffer(b.group)) {
      state.SkipWithError("the buffer did not start");
      break;
    }
    // As after ZBAS_PATHBEGIN once the buffer started.
    s.path_mode = 1;
    s.path_threshold = 0;
    auto t2 = Clock::now();
    for (int i = 0; i < kLines; ++i) ZBAS_LINE(1.0, 2.0);
    auto t3 = Clock::now();
    s.path_mode = 0;
    base += t1 - t0;
    subject += t3 - t2;
  }
  Mvx_GpStopEmg(b.group);
  const double n = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
  const double base_s = std::chrono::duration<double>(base).count() / n;
  const double subject_s = std::chrono::duration<double>(subject).count() / n;
  state.counters["base_lines_per_s"] = base_s > 0 ? kLines / base_s : 0.0;
  state.counters["subject_lines_per_s"] = subject_s > 0 ? kLines / subject_s : 0.0;
  state.counters["time_ratio"] = base_s > 0 ? subject_s / base_s : 0.0;
  if (refused != 0 || zeb::LoadWord(zeb::layout::AxisErrorWord(0)) != 0) {
    state.SkipWithError(("a path command was refused: " + zeb::LastMessage()).c_str());
  }
}
BENCHMARK(BM_ZbasLineInRunningPath)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
