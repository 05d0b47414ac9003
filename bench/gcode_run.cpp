// (a) Blocks per second that the G-code job thread feeds into a group's
// path buffer: a 2,000-line G64 job of 0.1-unit G1 moves run with "XQ" on
// the scripted device (every call answers at once, sleeps only advance a
// fake clock), beside the parse-and-check rate of the same lines in the
// same run. us_per_block is the thread's own work per block (goal: under
// 20 us); run_to_parse is the ratio of the two rates.
//
// (b) The same job on a running card (a VRN-9641 run by the service
// manager, axes of 1000 pulses per unit): blocks per second that reach the
// driver (Mvx_GpAddPathRows, or Mvx_GpAddPath) from "XQ" on, beside a bare
// loop of Mvx_GpAddPath calls over the same points in the same run.
// Counters job_blocks_per_s, bare_adds_per_s and job_to_bare (goal: at
// least 0.5). The job thread feeds many blocks a turn and sends their rows
// in one call, with one read of the path's state for the turn. Where
// the job's time goes, up to its last add: calls_per_block (motion API calls
// of the job thread, each one pipe round trip or more), us_per_call,
// in_calls_share and in_sleeps_share (of the feeding time), and
// calls_bound_blocks_per_s, the rate its own calls allow (calls_per_block x
// us_per_call, both measured in this run: the rate of a thread that spent
// no time at all outside its calls); job_to_calls_bound is the job's rate
// beside it (goal: at least 0.8). Beside them us_per_bare_state_read (a
// loop of Mvx_AxGetState, the cheapest call) and reads_bound_blocks_per_s,
// the rate if every call of the job cost no more than that read.
//
// (c) and (d): exact-stop jobs on a running card, each beside a baseline of
// the same run: rows that move nothing (rows_per_s, goal at least 2,000
// under G62), and short moves whose own times the card's sampler gives
// (job_to_goal, goal at most 1). Each says more where it is defined.
//
// (e) a blended raster beside the same segments added directly, and (f)
// the first motion after "XQ" beside an application's direct start of the
// same first row, both on a running card; (g) the driver's rate of path
// rows added several to a transaction beside one a call.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/gcode/gm_access.h"
#include "api/gcode/gm_block_check.h"
#include "api/gcode/gm_code_block.h"
#include "api/gcode/gm_motion_api.h"
#include "api/gcode/gm_system.h"
#include "bench/running_card.h"
#include "mvx/exports.h"
#include "mvx/gcode.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "mvx/states.h"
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
  // The handle names a record of the system, not the system itself.
  mvx::gcode::CGMSystem* s = mvx::gcode::AsSystem(gm);
  const std::string text = JobText();
  std::int32_t errRow = 0;
  Mvx_GmLoadJobText(gm, text.c_str(), &errRow);
  const std::vector<std::string> lines = JobLines();
  mvx::gcode::CGMCodeBlock block(4);
  mvx::gcode::GMCheckView view;
  view.m_axisCount = 4;
  clock::duration run{}, parse{};
  bool failed = false;
  std::string why;
  for (auto _ : state) {
    const auto t0 = clock::now();
    Mvx_GmCommand(gm, "XQ");
    if (!gcodetest::WaitSettled(s, MVX_GMS_READY, std::chrono::seconds(60))) {
      failed = true;
      why = "not ready in 60 s, state " + std::to_string(s->m_state.load()) + " step " + std::to_string(s->m_runStep);
    }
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
    if (e != 0 && why.empty()) why = "error " + std::to_string(static_cast<std::uint32_t>(e));
    failed = failed || e != 0 || s->m_state.load() != MVX_GMS_READY;
  }
  Mvx_GmClose(gm);
  if (failed) {
    state.SkipWithError(("the job did not run to its end: " + why).c_str());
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

// A call's time counts as a call, or (Wait) as time the thread waited.
template <typename R, typename... A>
struct Timed {
  template <int Tag, bool Wait>
  struct Slot {
    static inline R (*original)(A...) = nullptr;
    static R Call(A... a) {
      const std::int64_t t0 = NowNs();
      const R r = original(a...);
      std::lock_guard<std::mutex> hold(g_spent_lock);
      if (Wait) {
        g_spent.sleep_ns += NowNs() - t0;
      } else {
        g_spent.call_ns += NowNs() - t0;
        ++g_spent.calls;
      }
      return r;
    }
  };
};
template <int Tag, typename R, typename... A>
void TimeCalls(R (*&slot)(A...)) {
  using S = typename Timed<R, A...>::template Slot<Tag, false>;
  S::original = slot;
  slot = &S::Call;
}
template <int Tag, typename R, typename... A>
void TimeWaits(R (*&slot)(A...)) {
  using S = typename Timed<R, A...>::template Slot<Tag, true>;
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

// `segments` motion segments went to the driver just now.
void CountAdded(int segments) {
  if (segments == 0) return;
  g_last_add_ns = NowNs();
  g_job_adds += segments;
  std::lock_guard<std::mutex> hold(g_spent_lock);
  g_spent_at_add = g_spent;
}

bool IsMotionSegment(std::uint16_t command) { return command != MVX_PATH_END && command != MVX_PATH_DELAY; }

MvxErrorCode CountingAddPath(MvxHandle group, std::uint16_t command, std::uint16_t merge, double fh, double fl,
                             const double* end, const double* centre, std::uint32_t* count) {
  const MvxErrorCode rc = Mvx_GpAddPath(group, command, merge, fh, fl, end, centre, count);
  CountAdded(IsMotionSegment(command) ? 1 : 0);
  return rc;
}

MvxErrorCode CountingAddPathRows(MvxHandle group, const MvxPathRow* rows, std::uint32_t count, std::uint32_t* added) {
  const MvxErrorCode rc = Mvx_GpAddPathRows(group, rows, count, added);
  int segments = 0;
  for (std::uint32_t k = 0; k < *added; ++k) segments += IsMotionSegment(rows[k].command) ? 1 : 0;
  CountAdded(segments);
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
  TimeCalls<14>(api.AxMoveAbs);
  TimeCalls<15>(api.GpRemAxis);
  TimeCalls<16>(api.GpMoveLinearAbs);
  TimeCalls<17>(api.GpMoveDirectAbs);
  TimeCalls<18>(api.EnableMotionEvent);
  TimeCalls<19>(api.CancelCheckEvent);
  // A check of the card's events and a wait for a wake are waits.
  TimeWaits<20>(api.CheckMotionEvent);
  TimeWaits<21>(api.WaitWake);
  TimeCalls<22>(api.GpAddPathRows);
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
  api.GpAddPathRows = CountingAddPathRows;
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

// ---- (c) and (d): exact-stop jobs on a running card ----

// A card with axes 0 to 3 at 1000 pulses per unit and a G-code system on
// it; the system is closed and the axes released at the end.
// Its job thread's calls and waits are timed (g_spent).
struct GcodeCard {
  benchcard::Card card;
  MvxHandle axes[4] = {nullptr, nullptr, nullptr, nullptr};
  MvxHandle gm = nullptr;
  bool ok = false;
  GcodeCard() {
    axes[0] = card.axis;
    ok = card.ok;
    for (std::uint16_t i = 1; i < 4 && ok; ++i) ok = Mvx_AxOpen(card.dev, i, &axes[i]) == MVX_SUCCESS;
    for (MvxHandle a : axes) ok = ok && Mvx_SetU32Property(a, MVX_PROP_AX_PLS_PER_UNIT, 1000) == MVX_SUCCESS;
    static mvx::gcode::GMMotionApi api = [] {
      mvx::gcode::GMMotionApi t = mvx::gcode::GMFrontMotionApi();
      TimeFeedCalls(t);
      return t;
    }();
    mvx::gcode::GMUseMotionApi(&api);
    ok = ok && Mvx_GmOpen(card.dev, &gm) == MVX_SUCCESS;
    mvx::gcode::GMUseMotionApi(nullptr);
  }
  ~GcodeCard() {
    if (gm) Mvx_GmClose(gm);
    for (int i = 1; i < 4; ++i) {
      if (axes[i]) Mvx_AxClose(&axes[i]);
    }
  }
  static Spent TakeSpent() {
    std::lock_guard<std::mutex> hold(g_spent_lock);
    const Spent s = g_spent;
    g_spent = Spent{};
    return s;
  }
  // Runs the loaded job from "XQ" until the system stands ready again; the
  // time it took, or a negative one when it failed or did not end.
  double RunSeconds() {
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    if (Mvx_GmCommand(gm, "XQ") != MVX_SUCCESS) return -1;
    std::int32_t st = -1;
    // The first turn after "XQ" leaves the ready state.
    while (clock::now() - t0 < std::chrono::seconds(10)) {
      Mvx_GmGetState(gm, &st);
      if (st != MVX_GMS_READY) break;
      std::this_thread::yield();
    }
    while (clock::now() - t0 < std::chrono::seconds(120)) {
      Mvx_GmGetState(gm, &st);
      if (st == MVX_GMS_READY || st == MVX_GMS_ERROR) break;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const double s = std::chrono::duration<double>(clock::now() - t0).count();
    std::int32_t e = 0, drv = 0;
    Mvx_GmGetError(gm, &e, &drv);
    return (st == MVX_GMS_READY && e == 0) ? s : -1;
  }
  // Back at the origin; the mailbox holds one command, so the line is
  // posted only when needed and waited for until it has run.
  bool Home() {
    double x = -1;
    Mvx_AxGetCmdPosition(axes[0], &x);
    if (x == 0.0) return true;
    if (Mvx_GmCommand(gm, "G90 G0 X0 Y0") != MVX_SUCCESS) return false;
    for (int i = 0; i < 60000; ++i) {
      std::int32_t st = -1;
      Mvx_GmGetState(gm, &st);
      Mvx_AxGetCmdPosition(axes[0], &x);
      if (st == MVX_GMS_READY && x == 0.0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The cheapest call of the whole road, a state read: microseconds each.
  double StateReadUs(int n) {
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    for (int i = 0; i < n; ++i) {
      std::uint16_t st = 0;
      if (Mvx_AxGetState(axes[i % 4], &st) != MVX_SUCCESS) return -1;
    }
    return std::chrono::duration<double, std::micro>(clock::now() - t0).count() / n;
  }
};

// Rows a CAM post writes around its moves and that move nothing: comments,
// numbered feeds, modes, spindle and coolant words (custom M codes).
std::string RowsThatMoveNothing(const char* mode, int rows) {
  static const char* const kRows[] = {"; pocket 2, pass 3", "N100 F1200", "G90 G17 G21", "S12000 M3",
                                      "M8",                 "",           "T1 M6",       "N110 G17"};
  std::string t = std::string("G90 ") + mode + " F600\n";
  for (int i = 0; i < rows; ++i) t += std::string(kRows[i % 8]) + "\n";
  return t;
}

// (c) Rows per second of a job whose rows move nothing, under G62 (exact
// stop; the goal: at least 2,000) and under G64, from "XQ" until the system
// stands ready again, beside a loop of the cheapest call of the road (a state
// read) in the same run: rows_per_s, goal_ratio (rows_per_s / 2,000),
// round_trips_per_row (the row's time in state reads) and calls_per_row
// (the job thread's motion API calls).
void BM_RowsThatMoveNothingOnARunningCard(benchmark::State& state) {
  const bool blended = state.range(0) != 0;
  constexpr int kRows = 400;
  GcodeCard c;
  if (!c.ok) {
    state.SkipWithError("the card or the G-code system could not be set up");
    return;
  }
  std::int32_t errRow = 0;
  const std::string text = RowsThatMoveNothing(blended ? "G64" : "G62", kRows);
  Mvx_GmLoadJobText(c.gm, text.c_str(), &errRow);
  double seconds = 0, readUs = 0;
  Spent spent;
  bool failed = false;
  for (auto _ : state) {
    readUs += c.StateReadUs(2000);
    (void)GcodeCard::TakeSpent();
    const double s = c.RunSeconds();
    spent.calls += GcodeCard::TakeSpent().calls;
    failed = failed || s < 0;
    seconds += s;
  }
  if (failed || readUs <= 0) {
    state.SkipWithError("the job did not run to its end");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  const double rowsPerS = n * (kRows + 1) / seconds;
  state.counters["rows_per_s"] = rowsPerS;
  state.counters["goal_ratio"] = rowsPerS / 2000.0;
  state.counters["us_per_bare_state_read"] = readUs / n;
  state.counters["round_trips_per_row"] = (1e6 / rowsPerS) / (readUs / n);
  state.counters["calls_per_row"] = static_cast<double>(spent.calls) / (n * (kRows + 1));
}
BENCHMARK(BM_RowsThatMoveNothingOnARunningCard)
    ->ArgName("g64")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The card's motion data sampler on channel 0: axis 0's command velocity in
// every cycle, from the cycle in which the axis first moves.
bool ArmVelocitySampler(MvxHandle dev) {
  return Mvx_DevMDaqReset(dev, 0) == MVX_SUCCESS && Mvx_DevMDaqConfig(dev, 0, 1, 0, 3, 3, 2000) == MVX_SUCCESS &&
         Mvx_DevMDaqStart(dev) == MVX_SUCCESS;
}

// What the sampler saw: cycles in which axis 0 moved, and the cycles from
// its first moving one to its last; false when it saw nothing or filled up
// before the motion ended.
bool ReadMotionCycles(MvxHandle dev, std::uint32_t* moving, std::uint32_t* span) {
  if (Mvx_DevMDaqStop(dev) != MVX_SUCCESS) return false;
  std::uint16_t count = 0;
  std::uint8_t st = 0;
  for (int i = 0; i < 1000; ++i) {
    if (Mvx_DevMDaqGetStatus(dev, 0, &count, &st) != MVX_SUCCESS) return false;
    if (st == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (st != 0 || count == 0) return false;
  std::vector<std::uint32_t> v(count, 0);
  if (Mvx_DevMDaqGetData(dev, 0, 0, count, v.data()) != MVX_SUCCESS) return false;
  std::uint32_t first = count, last = 0, n = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (v[i] == 0) continue;
    ++n;
    if (first == count) first = i;
    last = i;
  }
  // A channel that ran full may have cut the motion's end off.
  if (n == 0 || (count == 2000 && v[count - 1] != 0)) return false;
  *moving = n;
  *span = last - first + 1;
  return true;
}

constexpr int kShortMoves = 16;

// Short moves of X and Y, X every time (so that axis 0 moves in each).
std::vector<std::array<double, 2>> ShortMoves() {
  std::vector<std::array<double, 2>> m;
  for (int i = 1; i <= kShortMoves; ++i) m.push_back({0.2 * i, (i % 2) * 0.1});
  return m;
}

// (d) A job of short exact-stop moves on a running card: G62 G1 of X and Y,
// 0.2 units of X a block at 1,200 units per minute and 1,000 units per
// second squared. The moves' own times come from the card: the cycles in
// which axis 0 moves, taken by the card's sampler while the job runs
// (moves_ms). The job's time is taken from "XQ" until the system stands
// ready (job_ms); the goal: at most 1.1 x moves_ms plus 1 ms per block,
// job_to_goal at most 1. span_to_goal sets the card's own span from the
// first move's start to the last move's end beside the same goal, and
// gap_ms_per_block is the card's idle time between two moves. Beside them
// in the same run, the same moves by a bare loop of the group's line moves,
// each waited for by reading the group's state without pause (bare_ms,
// job_to_bare). Where the job's time goes: calls_per_block (the job
// thread's motion API calls), us_per_call, in_calls_share and
// in_waits_share (its checks of the card's events and its other waits).
void BM_ShortExactStopMovesOnARunningCard(benchmark::State& state) {
  GcodeCard c;
  if (!c.ok) {
    state.SkipWithError("the card or the G-code system could not be set up");
    return;
  }
  std::string text = "G90 G62 G17 F1200 AC3600000 DC3600000 JERK0\n";
  for (const auto& p : ShortMoves()) {
    char b[64];
    std::snprintf(b, sizeof b, "G1 X%.1f Y%.1f\n", p[0], p[1]);
    text += b;
  }
  std::int32_t errRow = 0;
  Mvx_GmLoadJobText(c.gm, text.c_str(), &errRow);
  double jobSeconds = 0, bareSeconds = 0;
  std::uint64_t moving = 0, span = 0;
  Spent spent;
  bool failed = false;
  for (auto _ : state) {
    // The bare loop: the same moves on a group of X and Y with the same
    // profile, back to the start at the end.
    {
      using clock = std::chrono::steady_clock;
      MvxHandle group = nullptr;
      bool ok = Mvx_GpAddAxis(&group, c.axes[0]) == MVX_SUCCESS && Mvx_GpAddAxis(&group, c.axes[1]) == MVX_SUCCESS;
      ok = ok && Mvx_SetF64Property(group, MVX_PROP_GP_VEL_HIGH, 20.0) == MVX_SUCCESS &&
           Mvx_SetF64Property(group, MVX_PROP_GP_ACC, 1000.0) == MVX_SUCCESS &&
           Mvx_SetF64Property(group, MVX_PROP_GP_DEC, 1000.0) == MVX_SUCCESS &&
           Mvx_SetF64Property(group, MVX_PROP_GP_JERK, 0.0) == MVX_SUCCESS;
      auto waitGroup = [&] {
        std::uint16_t st = 0;
        const auto end = clock::now() + std::chrono::seconds(30);
        do {
          if (Mvx_GpGetState(group, &st) != MVX_SUCCESS) return false;
        } while (st != MVX_GP_STATE_READY && clock::now() < end);
        return st == MVX_GP_STATE_READY;
      };
      const auto t0 = clock::now();
      for (const auto& p : ShortMoves()) {
        double pos[2] = {p[0], p[1]};
        std::uint32_t n = 2;
        ok = ok && Mvx_GpMoveLinearAbs(group, pos, &n) == MVX_SUCCESS && waitGroup();
      }
      bareSeconds += std::chrono::duration<double>(clock::now() - t0).count();
      double home[2] = {0, 0};
      std::uint32_t n = 2;
      ok = ok && Mvx_GpMoveLinearAbs(group, home, &n) == MVX_SUCCESS && waitGroup();
      Mvx_GpClose(&group);
      failed = failed || !ok;
    }
    failed = failed || !ArmVelocitySampler(c.card.dev);
    (void)GcodeCard::TakeSpent();
    const double s = c.RunSeconds();
    const Spent sp1 = GcodeCard::TakeSpent();
    spent.calls += sp1.calls;
    spent.call_ns += sp1.call_ns;
    spent.sleep_ns += sp1.sleep_ns;
    std::uint32_t m = 0, sp = 0;
    failed = failed || s < 0 || !ReadMotionCycles(c.card.dev, &m, &sp);
    jobSeconds += s;
    moving += m;
    span += sp;
    // Back to the start for the next iteration, outside the measurement.
    MvxHandle group = nullptr;
    double home[2] = {0, 0};
    std::uint32_t two = 2;
    failed = failed || Mvx_GpAddAxis(&group, c.axes[0]) != MVX_SUCCESS ||
             Mvx_GpAddAxis(&group, c.axes[1]) != MVX_SUCCESS || Mvx_GpMoveLinearAbs(group, home, &two) != MVX_SUCCESS;
    std::uint16_t st = 0;
    for (int i = 0; i < 30000 && Mvx_GpGetState(group, &st) == MVX_SUCCESS && st != MVX_GP_STATE_READY; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Mvx_GpClose(&group);
  }
  if (failed) {
    state.SkipWithError("the job or the bare loop did not run to its end, or the sampler missed the motion");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  const double blocks = kShortMoves + 1;
  const double jobMs = jobSeconds / n * 1e3, movesMs = static_cast<double>(moving) / n;
  const double spanMs = static_cast<double>(span) / n, bareMs = bareSeconds / n * 1e3;
  const double goalMs = 1.1 * movesMs + blocks;
  state.counters["job_ms"] = jobMs;
  state.counters["moves_ms"] = movesMs;
  state.counters["span_ms"] = spanMs;
  state.counters["job_to_goal"] = jobMs / goalMs;
  state.counters["span_to_goal"] = spanMs / goalMs;
  state.counters["gap_ms_per_block"] = (spanMs - movesMs) / (blocks - 1);
  state.counters["bare_ms"] = bareMs;
  state.counters["job_to_bare"] = jobMs / bareMs;
  state.counters["calls_per_block"] = static_cast<double>(spent.calls) / (n * blocks);
  if (spent.calls > 0) {
    state.counters["us_per_call"] = static_cast<double>(spent.call_ns) * 1e-3 / static_cast<double>(spent.calls);
  }
  state.counters["in_calls_share"] = static_cast<double>(spent.call_ns) * 1e-9 / jobSeconds;
  state.counters["in_waits_share"] = static_cast<double>(spent.sleep_ns) * 1e-9 / jobSeconds;
}
BENCHMARK(BM_ShortExactStopMovesOnARunningCard)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

// ---- (e) a blended raster on a running card ----

// Processor time in seconds: this process's (the job thread, the driver and
// the benchmark's own sparse polling) and a service process's.
double OwnCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}
double ProcessCpuSeconds(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return -1;
  char buf[1024] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // Fields 14 and 15 (user and system ticks) follow the command's ")".
  const char* p = std::strrchr(buf, ')');
  if (!p) return -1;
  unsigned long ut = 0, st = 0;
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ut, &st) != 2) return -1;
  return static_cast<double>(ut + st) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The sampler on channel 0: axis 0's command velocity every 10th cycle
// (20,000 cycles), from its first moving cycle on.
bool ArmCoarseVelocitySampler(MvxHandle dev) {
  return Mvx_DevMDaqReset(dev, 0) == MVX_SUCCESS && Mvx_DevMDaqConfig(dev, 0, 10, 0, 3, 3, 2000) == MVX_SUCCESS &&
         Mvx_DevMDaqStart(dev) == MVX_SUCCESS;
}
// Samples at rest between the first and the last moving one, and the span
// of moving samples; false when nothing was recorded.
bool ReadStandstills(MvxHandle dev, std::uint32_t* still, std::uint32_t* span) {
  if (Mvx_DevMDaqStop(dev) != MVX_SUCCESS) return false;
  std::uint16_t count = 0;
  std::uint8_t st = 1;
  for (int i = 0; i < 1000 && st != 0; ++i) {
    if (Mvx_DevMDaqGetStatus(dev, 0, &count, &st) != MVX_SUCCESS) return false;
    if (st != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (st != 0 || count == 0) return false;
  std::vector<std::uint32_t> v(count, 0);
  if (Mvx_DevMDaqGetData(dev, 0, 0, count, v.data()) != MVX_SUCCESS) return false;
  std::uint32_t first = count, last = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (v[i] == 0) continue;
    if (first == count) first = i;
    last = i;
  }
  if (first == count) return false;
  *still = 0;
  for (std::uint32_t i = first; i <= last; ++i) *still += v[i] == 0 ? 1 : 0;
  *span = last - first + 1;
  return true;
}

// The group of X and Y set as a G64 job at 2,000 mm/s^2 sets its own
// (speed forward, no blend time), its path buffer empty.
bool FormGroupAsTheJobDoes(const GcodeCard& c, MvxHandle* group) {
  return Mvx_GpAddAxis(group, c.axes[0]) == MVX_SUCCESS && Mvx_GpAddAxis(group, c.axes[1]) == MVX_SUCCESS &&
         Mvx_SetF64Property(*group, MVX_PROP_GP_ACC, 2000.0) == MVX_SUCCESS &&
         Mvx_SetF64Property(*group, MVX_PROP_GP_DEC, 2000.0) == MVX_SUCCESS &&
         Mvx_SetU32Property(*group, MVX_PROP_GP_SPD_FWD, 1) == MVX_SUCCESS &&
         Mvx_SetU32Property(*group, MVX_PROP_GP_PARAM_808, 0) == MVX_SUCCESS && Mvx_GpResetPath(group) == MVX_SUCCESS;
}

// (e) A blended raster: rows of `step` units along X (10,000 rows of 0.1
// at F6000, one row per 1 ms cycle; or 2,000 rows of 0.5, one per 5 ms) as
// a G64 job from "XQ" until the system stands ready (job_s), beside the
// same segments added directly with Mvx_GpAddPath on a group of X and Y
// set as the job sets its group (speed forward, no blend time, the same
// rates) and run with Mvx_GpMovePath until the group stands ready, in the same
// run (direct_s); job_to_direct, goal at most 1.2. The card's sampler
// takes X's velocity every 10th cycle: standstill_samples counts those at
// rest between the path's first and last moving sample (goal 0), in both
// runs. first_motion_ms: from "XQ" until X's command position moved (a
// host read every 0.2 ms, goal 20). cpu_share: the processor time of this
// process (the job thread and the driver) and of the card's service
// process over the job's time, and cpu_us_per_row; direct_cpu_share is the
// same for the direct run, whose service runs the same motion, and
// feed_cpu_share the difference of the two shares: what the feeding costs
// beyond the card's own cycle (goal at most 0.05 while the motion is the
// limit). The machine is shared: the figures move with its load.
void BM_BlendedRasterBesideDirectSegments(benchmark::State& state) {
  const double step = static_cast<double>(state.range(0)) / 10.0;
  const int rows = state.range(0) == 1 ? 10000 : 2000;
  GcodeCard c;
  if (!c.ok) {
    state.SkipWithError("the card or the G-code system could not be set up");
    return;
  }
  const pid_t svc = c.card.service.pid();
  // 2,000 mm/s^2 (AC and DC are per minute squared).
  std::string text = "G21 G90 G64 F6000 AC7200000 DC7200000\n";
  for (int i = 1; i <= rows; ++i) {
    char b[48];
    std::snprintf(b, sizeof b, "G1 X%.1f Y0\n", step * i);
    text += b;
  }
  std::int32_t errRow = 0;
  Mvx_GmLoadJobText(c.gm, text.c_str(), &errRow);
  using clock = std::chrono::steady_clock;
  double job = 0, direct = 0, firstMs = 0, cpu = 0, directCpu = 0;
  std::uint32_t jobStill = 0, directStill = 0;
  bool failed = false;
  auto home = [&] { return c.Home(); };
  for (auto _ : state) {
    // The job.
    failed = failed || !home() || !ArmCoarseVelocitySampler(c.card.dev);
    const double cpu0 = OwnCpuSeconds(), svc0 = ProcessCpuSeconds(svc);
    const auto t0 = clock::now();
    if (Mvx_GmCommand(c.gm, "XQ") != MVX_SUCCESS) failed = true;
    double x = 0;
    while (!failed && clock::now() - t0 < std::chrono::seconds(10)) {
      Mvx_AxGetCmdPosition(c.axes[0], &x);
      if (x != 0.0) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    firstMs += std::chrono::duration<double, std::milli>(clock::now() - t0).count();
    std::int32_t st = -1;
    while (!failed && clock::now() - t0 < std::chrono::seconds(300)) {
      Mvx_GmGetState(c.gm, &st);
      if (st == MVX_GMS_READY || st == MVX_GMS_ERROR) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double s = std::chrono::duration<double>(clock::now() - t0).count();
    std::int32_t e = 0, drv = 0;
    Mvx_GmGetError(c.gm, &e, &drv);
    failed = failed || st != MVX_GMS_READY || e != 0;
    job += s;
    cpu += (OwnCpuSeconds() - cpu0) + (ProcessCpuSeconds(svc) - svc0);
    std::uint32_t still = 0, span = 0;
    failed = failed || !ReadStandstills(c.card.dev, &still, &span);
    jobStill += still;
    // The same segments, added directly.
    failed = failed || !home() || !ArmCoarseVelocitySampler(c.card.dev);
    MvxHandle group = nullptr;
    bool ok = FormGroupAsTheJobDoes(c, &group);
    const double dcpu0 = OwnCpuSeconds(), dsvc0 = ProcessCpuSeconds(svc);
    const auto d0 = clock::now();
    for (int i = 1; i <= rows && ok; ++i) {
      const double point[2] = {step * i, 0.0};
      std::uint32_t n = 2;
      ok = Mvx_GpAddPath(group, MVX_PATH_ABSLINE_2AX, 0, 100.0, 0.0, point, nullptr, &n) == MVX_SUCCESS;
    }
    ok = ok && Mvx_GpMovePath(group, 0) == MVX_SUCCESS;
    std::uint16_t gs = 0;
    while (ok && clock::now() - d0 < std::chrono::seconds(300)) {
      ok = Mvx_GpGetState(group, &gs) == MVX_SUCCESS;
      if (gs == MVX_GP_STATE_READY) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    direct += std::chrono::duration<double>(clock::now() - d0).count();
    directCpu += (OwnCpuSeconds() - dcpu0) + (ProcessCpuSeconds(svc) - dsvc0);
    failed = failed || !ok || gs != MVX_GP_STATE_READY || !ReadStandstills(c.card.dev, &still, &span);
    directStill += still;
    Mvx_GpResetPath(&group);
    Mvx_GpClose(&group);
  }
  if (failed || job <= 0 || direct <= 0) {
    std::fprintf(stderr, "raster: job %.2f s, direct %.2f s\n", job, direct);
    state.SkipWithError("a run did not end, or the sampler saw nothing");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["job_s"] = job / n;
  state.counters["direct_s"] = direct / n;
  state.counters["job_to_direct"] = job / direct;
  state.counters["standstill_samples"] = jobStill / n;
  state.counters["direct_standstill_samples"] = directStill / n;
  state.counters["first_motion_ms"] = firstMs / n;
  state.counters["cpu_share"] = cpu / job;
  state.counters["cpu_us_per_row"] = cpu / (n * rows) * 1e6;
  state.counters["direct_cpu_share"] = directCpu / direct;
  // The card's own cycle costs the service the same in both runs: what the
  // job's feeding adds beyond the direct run's (goal at most 0.05).
  state.counters["feed_cpu_share"] = cpu / job - directCpu / direct;
  state.counters["load_1min"] = [] {
    double l[1] = {0};
    return getloadavg(l, 1) == 1 ? l[0] : -1.0;
  }();
}
BENCHMARK(BM_BlendedRasterBesideDirectSegments)
    ->ArgName("step_tenths")
    ->Arg(1)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// ---- (f) the first motion of a blended job ----

// Milliseconds from t0 until axis 0's command position leaves 0 (read by
// the host every 0.2 ms), or a negative value after 10 s.
double MsUntilAxisMoves(MvxHandle axis, std::chrono::steady_clock::time_point t0) {
  using clock = std::chrono::steady_clock;
  double x = 0;
  while (clock::now() - t0 < std::chrono::seconds(10)) {
    Mvx_AxGetCmdPosition(axis, &x);
    if (x != 0.0) return std::chrono::duration<double, std::milli>(clock::now() - t0).count();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// (f) From "XQ" to the first motion of a G64 job of 2,000 rows of 0.25 mm
// at F6000 and 2,000 mm/s^2 (first_motion_ms, goal 20), beside an
// application that starts the same first row directly on the same card in
// the same run: from its first call (forming the group of X and Y, setting
// it as the job sets its group, resetting the path, adding the row with
// Mvx_GpAddPath and starting it with Mvx_GpMovePath) to the first motion
// (direct_first_motion_ms). Both are read the same way; each run is
// stopped once it moved, and the axes go back to the origin. Medians of
// the iterations; first_to_direct is their ratio.
void BM_FirstMotionAfterXqBesideDirectStart(benchmark::State& state) {
  GcodeCard c;
  if (!c.ok) {
    state.SkipWithError("the card or the G-code system could not be set up");
    return;
  }
  std::string text = "G21 G90 G64 F6000 AC7200000 DC7200000\n";
  for (int i = 1; i <= 2000; ++i) {
    char b[48];
    std::snprintf(b, sizeof b, "G1 X%.2f Y0\n", 0.25 * i);
    text += b;
  }
  std::int32_t errRow = 0;
  Mvx_GmLoadJobText(c.gm, text.c_str(), &errRow);
  using clock = std::chrono::steady_clock;
  std::vector<double> job, direct;
  bool failed = false;
  auto settle = [&](std::int32_t want) {
    for (int i = 0; i < 10000; ++i) {
      std::int32_t st = -1;
      Mvx_GmGetState(c.gm, &st);
      if (st == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  for (auto _ : state) {
    failed = failed || !c.Home();
    const auto t0 = clock::now();
    failed = failed || Mvx_GmCommand(c.gm, "XQ") != MVX_SUCCESS;
    const double ms = failed ? -1 : MsUntilAxisMoves(c.axes[0], t0);
    failed = failed || ms < 0 || Mvx_GmCommand(c.gm, "ST") != MVX_SUCCESS || !settle(MVX_GMS_READY);
    job.push_back(ms);
    failed = failed || !c.Home();
    const auto d0 = clock::now();
    MvxHandle group = nullptr;
    const double point[2] = {0.25, 0.0};
    std::uint32_t n = 2;
    bool ok = FormGroupAsTheJobDoes(c, &group) &&
              Mvx_GpAddPath(group, MVX_PATH_ABSLINE_2AX, 0, 100.0, 0.0, point, nullptr, &n) == MVX_SUCCESS &&
              Mvx_GpMovePath(group, 0) == MVX_SUCCESS;
    const double dms = ok ? MsUntilAxisMoves(c.axes[0], d0) : -1;
    std::uint16_t gs = 0;
    for (int i = 0; ok && i < 10000; ++i) {
      ok = Mvx_GpGetState(group, &gs) == MVX_SUCCESS;
      if (gs == MVX_GP_STATE_READY) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    failed = failed || !ok || dms < 0 || gs != MVX_GP_STATE_READY;
    direct.push_back(dms);
    Mvx_GpResetPath(&group);
    Mvx_GpClose(&group);
  }
  if (failed) {
    state.SkipWithError("a run did not move, stop or end");
    return;
  }
  const double j = Median(job), d = Median(direct);
  state.counters["first_motion_ms"] = j;
  state.counters["direct_first_motion_ms"] = d;
  state.counters["first_to_direct"] = d > 0 ? j / d : -1.0;
  state.counters["first_motion_max_ms"] = *std::max_element(job.begin(), job.end());
  state.counters["load_1min"] = [] {
    double l[1] = {0};
    return getloadavg(l, 1) == 1 ? l[0] : -1.0;
  }();
}
BENCHMARK(BM_FirstMotionAfterXqBesideDirectStart)->Unit(benchmark::kMillisecond)->Iterations(15);

// ---- (g) several path rows in one transaction ----

// (g) 2,000 rows of 0.1 mm added to a group of X and Y (set as a G64 job
// sets its group) on a running card: one Mvx_GpAddPath call per row
// (single_rows_per_s) beside Mvx_GpAddPathRows with 50 rows a call
// (batched_rows_per_s), in the same run, the buffer reset in between and
// nothing started; batched_to_single is the ratio of the two rates.
void BM_PathRowsBesideOneRowPerCall(benchmark::State& state) {
  GcodeCard c;
  MvxHandle group = nullptr;
  if (!c.ok || !FormGroupAsTheJobDoes(c, &group)) {
    state.SkipWithError("the card or the group could not be set up");
    return;
  }
  constexpr int kRows = 2000;
  constexpr int kPerCall = 50;
  std::vector<MvxPathRow> rows(kRows);
  for (int i = 0; i < kRows; ++i) {
    rows[i].command = MVX_PATH_ABSLINE_2AX;
    rows[i].high_velocity = 100.0;
    rows[i].end[0] = 0.1 * (i + 1);
  }
  using clock = std::chrono::steady_clock;
  double single = 0, batched = 0;
  bool ok = true;
  for (auto _ : state) {
    ok = ok && Mvx_GpResetPath(&group) == MVX_SUCCESS;
    auto t0 = clock::now();
    for (int i = 0; i < kRows && ok; ++i) {
      std::uint32_t n = 2;
      ok = Mvx_GpAddPath(group, rows[i].command, 0, rows[i].high_velocity, 0.0, rows[i].end, nullptr, &n) ==
           MVX_SUCCESS;
    }
    single += std::chrono::duration<double>(clock::now() - t0).count();
    ok = ok && Mvx_GpResetPath(&group) == MVX_SUCCESS;
    t0 = clock::now();
    for (int i = 0; i < kRows && ok; i += kPerCall) {
      std::uint32_t added = 0;
      ok = Mvx_GpAddPathRows(group, &rows[i], kPerCall, &added) == MVX_SUCCESS && added == kPerCall;
    }
    batched += std::chrono::duration<double>(clock::now() - t0).count();
  }
  Mvx_GpResetPath(&group);
  Mvx_GpClose(&group);
  if (!ok || single <= 0 || batched <= 0) {
    state.SkipWithError("an add failed");
    return;
  }
  const double n = static_cast<double>(state.iterations()) * kRows;
  state.counters["single_rows_per_s"] = n / single;
  state.counters["batched_rows_per_s"] = n / batched;
  state.counters["batched_to_single"] = single / batched;
  state.counters["load_1min"] = [] {
    double l[1] = {0};
    return getloadavg(l, 1) == 1 ? l[0] : -1.0;
  }();
}
BENCHMARK(BM_PathRowsBesideOneRowPerCall)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
