// (a) Blocks per second that the G-code job thread feeds into a group's
// path buffer: a 2,000-line G64 job of 0.1-unit G1 moves run with "XQ" on
// the scripted device (every call answers at once, sleeps only advance a
// fake clock), beside the parse-and-check rate of the same lines in the
// same run. us_per_block is the thread's own work per block (goal: under
// 20 us); run_to_parse is the ratio of the two rates.
//
// (b), the same job on a running card beside a bare Mvx_GpAddPath loop of
// the same points, waits for the driver's group paths.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api/gcode/gm_block_check.h"
#include "api/gcode/gm_code_block.h"
#include "api/gcode/gm_system.h"
#include "mvx/gcode.h"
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

}  // namespace

BENCHMARK_MAIN();
