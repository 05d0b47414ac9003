// The road of a robot move beside an axis move, measured call to return
// through libKRVMOT.so and libKrvTessa.so on two cards that the service
// manager runs in one fresh root: Mvx_RbMoveLinearAbs on a VRN-9641K's
// robot (the target check's inverse kinematics and position reads, the
// request, the firmware taking it) beside Mvx_AxMoveAbs of a VRN-9641's
// axis 0, interleaved in one run, each from rest. Counters rb_ and ax_
// p50/p99 and rb_to_ax_p50 (goal: within 1.5). Then Mvx_RbAddPath of one
// straight-line segment (the path and state reads, the target check, the
// batch, the firmware queueing it) beside Mvx_AxMoveAbs in the same way:
// counters seg_ and ax_ p50/p99 and seg_to_ax_p50 (goal: within 2).
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "tests/e2e/service_support.h"

namespace {

using benchsupport::Clock;
using benchsupport::Latencies;

constexpr std::uint32_t kAxisCard = 0xA7000000;
constexpr std::uint32_t kRobotCard = 0xAE000000;

struct Cards {
  mvxtest::TempRoot root;
  svctest::RunningCard axis_service{"VRN-9641", 0, kAxisCard, "KrvTessaSvcVRN9641M(0)"};
  svctest::RunningCard robot_service{"VRN-9641K", 0, kRobotCard, "KrvTessaSvcVRN9641KM(0)"};
  MvxHandle axis_dev = nullptr, robot_dev = nullptr, axis = nullptr, robot = nullptr;
  bool ok = false;
  Cards() {
    ok = axis_service.running() && robot_service.running() &&
         svctest::WaitFor([&] { return Mvx_DevOpen(kAxisCard, &axis_dev) == 0; }, 10000) &&
         svctest::WaitFor([&] { return Mvx_DevOpen(kRobotCard, &robot_dev) == 0; }, 10000) &&
         Mvx_AxOpen(axis_dev, 0, &axis) == 0 && Mvx_RbOpen(robot_dev, &robot) == 0;
  }
  std::size_t TakeDown() {
    if (robot != nullptr) Mvx_RbClose(&robot);
    if (axis != nullptr) Mvx_AxClose(&axis);
    if (axis_dev != nullptr) Mvx_DevClose(&axis_dev);
    if (robot_dev != nullptr) Mvx_DevClose(&robot_dev);
    robot = axis = axis_dev = robot_dev = nullptr;
    axis_service.Stop();
    robot_service.Stop();
    return svctest::EndLeftServices().size();
  }
  ~Cards() { TakeDown(); }
};
Cards* g_cards = nullptr;

void BM_RbMoveLinearAbsBesideAxMoveAbs(benchmark::State& state) {
  if (!benchsupport::CardsReady(state, g_cards)) return;
  MvxHandle axis = g_cards->axis;
  MvxHandle robot = g_cards->robot;
  Mvx_SetF64Property(robot, MVX_PROP_RB_VEL_HIGH, 200.0);
  Mvx_SetF64Property(robot, MVX_PROP_RB_ACC, 2000.0);
  Mvx_SetF64Property(robot, MVX_PROP_RB_DEC, 2000.0);
  const auto robot_at_rest = [&] { benchsupport::WaitRobotAtRest(robot); };
  const auto axis_at_rest = [&] { benchsupport::WaitAxisAtRest(axis); };
  std::uint32_t n = 4;
  double bend[4] = {0, 90, 0, 0};
  if (Mvx_RbMoveAbs(robot, bend, &n) != 0) {
    state.SkipWithError("no robot move");
    return;
  }
  robot_at_rest();
  double home[4];
  Mvx_RbGetCmdPosition(robot, home, 4);
  Latencies ax, rb;
  bool out = true;
  bool failed = false;
  for (auto _ : state) {
    state.PauseTiming();
    axis_at_rest();
    robot_at_rest();
    state.ResumeTiming();
    auto t0 = Clock::now();
    const MvxErrorCode axis_rc = Mvx_AxMoveAbs(axis, out ? 1.0 : 0.0);
    ax.Add(Clock::now() - t0);
    double target[4] = {home[0] - (out ? 5.0 : 0.0), home[1], home[2], home[3]};
    t0 = Clock::now();
    const MvxErrorCode robot_rc = Mvx_RbMoveLinearAbs(robot, target, &n);
    rb.Add(Clock::now() - t0);
    if (axis_rc != 0 || robot_rc != 0) {
      failed = true;
      break;
    }
    out = !out;
  }
  robot_at_rest();
  axis_at_rest();
  if (failed) {
    state.SkipWithError("move refused");
    return;
  }
  benchsupport::ReportBeside(state, ax, rb, "ax_", "rb_");
}
BENCHMARK(BM_RbMoveLinearAbsBesideAxMoveAbs)->Unit(benchmark::kMicrosecond)->Iterations(300);

// Segments are queued, never run: the robot stands while the path grows
// (a few hundred of the buffer's 10,001 entries).
void BM_RbAddPathBesideAxMoveAbs(benchmark::State& state) {
  if (!benchsupport::CardsReady(state, g_cards)) return;
  MvxHandle axis = g_cards->axis;
  MvxHandle robot = g_cards->robot;
  const auto axis_at_rest = [&] { benchsupport::WaitAxisAtRest(axis); };
  double home[4];
  if (Mvx_RbGetCmdPosition(robot, home, 4) != 0 || Mvx_RbResetPath(&robot) != 0) {
    state.SkipWithError("no robot");
    return;
  }
  Latencies ax, seg;
  bool out = true;
  bool failed = false;
  for (auto _ : state) {
    state.PauseTiming();
    axis_at_rest();
    state.ResumeTiming();
    auto t0 = Clock::now();
    const MvxErrorCode axis_rc = Mvx_AxMoveAbs(axis, out ? 1.0 : 0.0);
    ax.Add(Clock::now() - t0);
    const double target[4] = {home[0] - (out ? 5.0 : 0.0), home[1], home[2], home[3]};
    std::uint32_t n = 4;
    t0 = Clock::now();
    const MvxErrorCode path_rc = Mvx_RbAddPath(robot, MVX_RBPATH_ABSLINE, 0, 50.0, 0.0, target, nullptr, &n);
    seg.Add(Clock::now() - t0);
    if (axis_rc != 0 || path_rc != 0) {
      failed = true;
      break;
    }
    out = !out;
  }
  axis_at_rest();
  Mvx_RbResetPath(&robot);
  if (failed) {
    state.SkipWithError("move or segment refused");
    return;
  }
  benchsupport::ReportBeside(state, ax, seg, "ax_", "seg_");
}
BENCHMARK(BM_RbAddPathBesideAxMoveAbs)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

// The cards live for the whole run and are taken down (services stopped,
// processes reaped) before the program ends.
int main(int argc, char** argv) { return benchsupport::RunOnCards(argc, argv, g_cards); }
