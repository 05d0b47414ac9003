// (a) Blocks per second that the G-code job thread feeds into a group's
// path buffer: a 2,000-line G64 job of 0.1-unit G1 moves run with "XQ" on
// the scripted device (every call answers at once, sleeps only advance a
// fake clock), beside the parse-and-check rate of the same lines in the
// same run. us_per_block is the thread's own work per block (goal: under
// 20 us); run_to_parse is the ratio of the two rates.
//
// (b) The same job on a running card (a VRN-9641 run by the service
// manager, axes of 1000 pulses per unit): blocks per second that reach
// Mvx_GpAddPath from "XQ" on (the goal: at least 2,000, so that 0.1-unit
// moves at 6,000 units per minute never starve the path buffer), beside a
// bare loop of Mvx_GpAddPath calls over the same points in the same run.
// Counters job_blocks_per_s, bare_adds_per_s and job_to_bare. The job
// thread reads every axis state, the group state and the path status on
// each of the five turns a block takes and sets the group's profile before
// each add, so its rate is bound by the round trips of those calls. Where
// the job's time goes, up to its last add: calls_per_block (motion API calls
// of the job thread, each one pipe round trip or more), us_per_call,
// in_calls_share and in_sleeps_share (of the feeding time), and
// calls_bound_blocks_per_s, the rate its own calls allow (calls_per_block x
// us_per_call, both measured in this run: the rate of a thread that spent
// no time at all outside its calls); job_to_calls_bound is the job's rate
// beside it (goal: at least 0.8). Beside them us_per_bare_state_read (a
// loop of Mvx_AxGetState, the cheapest call) and reads_bound_blocks_per_s,
// the rate if every call of the job cost no more than that read.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/gcode/gm_block_check.h"
#include "api/gcode/gm_code_block.h"
#include "api/gcode/gm_motion_api.h"
#include "api/gcode/gm_system.h"
#include "bench/running_card.h"
#include "mvx/exports.h"
#include "mvx/gcode.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "tests/api/gcode/trace_device.h"

namespace {

constexpr int kLines = 2000;

std::vector<std::string> JobLines() {
  std::vector<std::string> v;
  v.push_back("G90 G64 F6000");
  for (int i = 1; i <= kLines; ++i) {
    char b[64];
    std::snprintf(b, sizeof b, "G1 X%.1f Y%.1f", 0.1 * i, (i % 2) * 0.1);
    v.push_back(b);
  }
  return v;
}

std::string JobText() {
  std::string t;
  for (const std::string& l : JobLines()) t += l + "\n";
  return t;
}

void BM_FeedBlendedJobAgainstParse(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  gcodetest::ScopedTraceDevice device;
  gcodetest::TraceDevice& d = device.dev;
  d.fakeClock = true;
  d.fakeSleepUs = 0;
  d.record = false;
  d.pathCapacity = 4000;
  MvxHandle gm = nullptr;
  if (Mvx_GmOpen(d.Device(), &gm) != MVX_SUCCESS) {
    state.SkipWithError("open failed");
    return;
  }
  auto* s = static_cast<mvx::gcode::CGMSystem*>(gm);
  const std::string text = JobText();
  std::int32_t errRow = 0;
  Mvx_GmLoadJobText(gm, text.c_str(), &errRow);
  const std::vector<std::string> lines = JobLines();
  mvx::gcode::CGMCodeBlock block(4);
  mvx::gcode::GMCheckView view;
  view.m_axisCount = 4;
  clock::duration run{}, parse{};
  bool failed = false;
  for (auto _ : state) {
    const auto t0 = clock::now();
    Mvx_GmCommand(gm, "XQ");
    if (!gcodetest::WaitSettled(s, MVX_GMS_READY, std::chrono::seconds(60))) failed = true;
    const auto t1 = clock::now();
    for (const std::string& l : lines) {
      MvxErrorCode rc = block.Parse(l);
      if (rc == MVX_SUCCESS) rc = mvx::gcode::CheckBlock(view, block);
      benchmark::DoNotOptimize(rc);
    }
    const auto t2 = clock::now();
    run += t1 - t0;
    parse += t2 - t1;
    std::int32_t e = 0, drv = 0;
    Mvx_GmGetError(gm, &e, &drv);
    failed = failed || e != 0 || s->m_state.load() != MVX_GMS_READY;
  }
  Mvx_GmClose(gm);
  if (failed) {
    state.SkipWithError("the job did not run to its end");
    return;
  }
  const double blocks = static_cast<double>(state.iterations()) * static_cast<double>(lines.size());
  const double runSeconds = std::chrono::duration<double>(run).count();
  const double parseSeconds = std::chrono::duration<double>(parse).count();
  if (runSeconds > 0 && parseSeconds > 0) {
    state.counters["run_blocks_per_s"] = blocks / runSeconds;
    state.counters["parse_blocks_per_s"] = blocks / parseSeconds;
    state.counters["us_per_block"] = runSeconds / blocks * 1e6;
    state.counters["run_to_parse"] = parseSeconds / runSeconds;
  }
}
BENCHMARK(BM_FeedBlendedJobAgainstParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- (b) on a running card ----

// Motion segments the job has handed to the driver, and when the last one went.
std::atomic<int> g_job_adds{0};
std::atomic<std::int64_t> g_last_add_ns{0};

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The job thread's motion API calls and sleeps: totals, and the totals as
// they stood at the last add.
struct Spent {
  std::int64_t calls = 0;
  std::int64_t call_ns = 0;
  std::int64_t sleep_ns = 0;
};
Spent g_spent;         // the job thread's calls and sleeps
Spent g_spent_at_add;  // copied at each add
std::mutex g_spent_lock;

template <typename R, typename... A>
struct Timed {
  template <int Tag>
  struct Slot {
    static inline R (*original)(A...) = nullptr;
    static R Call(A... a) {
      const std::int64_t t0 = NowNs();
      const R r = original(a...);
      std::lock_guard<std::mutex> hold(g_spent_lock);
      g_spent.call_ns += NowNs() - t0;
      ++g_spent.calls;
      return r;
    }
  };
};
template <int Tag, typename R, typename... A>
void TimeCalls(R (*&slot)(A...)) {
  using S = typename Timed<R, A...>::template Slot<Tag>;
  S::original = slot;
  slot = &S::Call;
}

void (*g_real_sleep)(std::uint32_t) = nullptr;
void TimedSleep(std::uint32_t ms) {
  const std::int64_t t0 = NowNs();
  g_real_sleep(ms);
  std::lock_guard<std::mutex> hold(g_spent_lock);
  g_spent.sleep_ns += NowNs() - t0;
}

MvxErrorCode CountingAddPath(MvxHandle group, std::uint16_t command, std::uint16_t merge, double fh, double fl,
                             const double* end, const double* centre, std::uint32_t* count) {
  const MvxErrorCode rc = Mvx_GpAddPath(group, command, merge, fh, fl, end, centre, count);
  if (command != MVX_PATH_END && command != MVX_PATH_DELAY) {
    g_last_add_ns = NowNs();
    ++g_job_adds;
    std::lock_guard<std::mutex> hold(g_spent_lock);
    g_spent_at_add = g_spent;
  }
  return rc;
}

// Every call of the job's feeding goes through the clock; the add's own
// time counts through its wrapper like any other call.
void TimeFeedCalls(mvx::gcode::GMMotionApi& api) {
  TimeCalls<1>(api.GetProperty);
  TimeCalls<2>(api.SetProperty);
  TimeCalls<3>(api.GetLastError);
  TimeCalls<4>(api.AxGetState);
  TimeCalls<5>(api.AxGetCmdPosition);
  TimeCalls<6>(api.GpGetState);
  TimeCalls<7>(api.GpGetPathStatus);
  TimeCalls<8>(api.GpAddAxis);
  TimeCalls<9>(api.GpResetPath);
  TimeCalls<10>(api.GpMovePath);
  TimeCalls<11>(api.GpAddPath);
  TimeCalls<12>(api.GpClose);
  TimeCalls<13>(api.AxStopEmg);
  g_real_sleep = api.SleepMs;
  api.SleepMs = TimedSleep;
}

void BM_JobOnARunningCardBesideBareAddPath(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  benchcard::Card card;
  MvxHandle axes[4] = {card.axis, nullptr, nullptr, nullptr};
  bool ok = card.ok;
  for (std::uint16_t i = 1; i < 4 && ok; ++i) ok = Mvx_AxOpen(card.dev, i, &axes[i]) == MVX_SUCCESS;
  for (MvxHandle a : axes) ok = ok && Mvx_SetU32Property(a, MVX_PROP_AX_PLS_PER_UNIT, 1000) == MVX_SUCCESS;
  if (!ok) {
    state.SkipWithError("the card's axes could not be set up");
    return;
  }
  // The bare loop: the job's points as one absolute path of lines on X and Y.
  clock::duration bare{};
  {
    MvxHandle group = nullptr;
    ok = Mvx_GpAddAxis(&group, axes[0]) == MVX_SUCCESS && Mvx_GpAddAxis(&group, axes[1]) == MVX_SUCCESS &&
         Mvx_GpResetPath(&group) == MVX_SUCCESS;
    const auto t0 = clock::now();
    for (int i = 1; i <= kLines && ok; ++i) {
      const double point[2] = {0.1 * i, (i % 2) * 0.1};
      std::uint32_t n = 2;
      ok = Mvx_GpAddPath(group, MVX_PATH_ABSLINE_2AX, 0, 100.0, 0.0, point, nullptr, &n) == MVX_SUCCESS;
    }
    bare = clock::now() - t0;
    Mvx_GpResetPath(&group);
    Mvx_GpClose(&group);
  }
  // The cheapest call through the whole stack, a state read, as a floor
  // for what each of the job's calls costs.
  clock::duration reads{};
  {
    const auto t0 = clock::now();
    for (int i = 0; i < kLines && ok; ++i) {
      std::uint16_t st = 0;
      ok = Mvx_AxGetState(axes[i % 4], &st) == MVX_SUCCESS;
    }
    reads = clock::now() - t0;
  }
  if (!ok) {
    state.SkipWithError("the bare loops were refused");
    return;
  }
  mvx::gcode::GMMotionApi api = mvx::gcode::GMFrontMotionApi();
  api.GpAddPath = CountingAddPath;
  TimeFeedCalls(api);
  mvx::gcode::GMUseMotionApi(&api);
  MvxHandle gm = nullptr;
  if (Mvx_GmOpen(card.dev, &gm) != MVX_SUCCESS) {
    mvx::gcode::GMUseMotionApi(nullptr);
    state.SkipWithError("the G-code system could not be opened");
    return;
  }
  std::int32_t errRow = 0;
  const std::string text = JobText();
  Mvx_GmLoadJobText(gm, text.c_str(), &errRow);
  clock::duration fed{};
  Spent spent{};
  bool failed = false;
  for (auto _ : state) {
    g_job_adds = 0;
    {
      std::lock_guard<std::mutex> hold(g_spent_lock);
      g_spent = g_spent_at_add = Spent{};
    }
    const auto t0 = clock::now();
    Mvx_GmCommand(gm, "XQ");
    const auto deadline = t0 + std::chrono::seconds(60);
    while (g_job_adds.load() < kLines && clock::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const clock::time_point last{std::chrono::duration_cast<clock::duration>(std::chrono::nanoseconds(g_last_add_ns.load()))};
    failed = failed || g_job_adds.load() < kLines;
    fed += last - t0;
    {
      std::lock_guard<std::mutex> hold(g_spent_lock);
      spent.calls += g_spent_at_add.calls;
      spent.call_ns += g_spent_at_add.call_ns;
      spent.sleep_ns += g_spent_at_add.sleep_ns;
    }
    // The run ends with the motion; the next one starts from where it ended.
    std::int32_t st = -1;
    while (clock::now() < deadline + std::chrono::seconds(60)) {
      Mvx_GmGetState(gm, &st);
      if (st == MVX_GMS_READY || st == MVX_GMS_ERROR) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::int32_t e = 0, drv = 0;
    Mvx_GmGetError(gm, &e, &drv);
    failed = failed || e != 0 || st != MVX_GMS_READY;
  }
  Mvx_GmClose(gm);
  mvx::gcode::GMUseMotionApi(nullptr);
  for (int i = 1; i < 4; ++i) Mvx_AxClose(&axes[i]);
  if (failed) {
    state.SkipWithError("the job did not run to its end");
    return;
  }
  const double blocks = static_cast<double>(state.iterations()) * kLines;
  const double fedSeconds = std::chrono::duration<double>(fed).count();
  const double bareSeconds = std::chrono::duration<double>(bare).count();
  if (fedSeconds > 0 && bareSeconds > 0) {
    state.counters["job_blocks_per_s"] = blocks / fedSeconds;
    state.counters["bare_adds_per_s"] = kLines / bareSeconds;
    state.counters["job_to_bare"] = (blocks / fedSeconds) / (kLines / bareSeconds);
  }
  if (fedSeconds > 0 && spent.calls > 0) {
    const double callSeconds = static_cast<double>(spent.call_ns) * 1e-9;
    const double sleepSeconds = static_cast<double>(spent.sleep_ns) * 1e-9;
    state.counters["calls_per_block"] = static_cast<double>(spent.calls) / blocks;
    state.counters["us_per_call"] = callSeconds / static_cast<double>(spent.calls) * 1e6;
    state.counters["in_calls_share"] = callSeconds / fedSeconds;
    state.counters["in_sleeps_share"] = sleepSeconds / fedSeconds;
    const double callsBound = blocks / callSeconds;
    state.counters["calls_bound_blocks_per_s"] = callsBound;
    state.counters["job_to_calls_bound"] = (blocks / fedSeconds) / callsBound;
    const double readUs = std::chrono::duration<double>(reads).count() / kLines * 1e6;
    state.counters["us_per_bare_state_read"] = readUs;
    state.counters["reads_bound_blocks_per_s"] = 1e6 / (readUs * static_cast<double>(spent.calls) / blocks);
  }
}
BENCHMARK(BM_JobOnARunningCardBesideBareAddPath)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
