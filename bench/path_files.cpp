// Mvx_GpLoadPath of a 600-path file of an eight-axis device (601 records of
// 112 bytes) into a two-member group of a running VRN-9681, beside the bare
// open, read and close of the same file in the same run, each load undone by
// Mvx_GpUnloadPath outside the timed spans. Counters "load_ms" (the goal: below
// 1) and "ratio_to_read".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "tests/e2e/service_support.h"
#include "tests/support/path_file.h"
#include "tests/support/temp_root.h"

namespace {

constexpr std::uint32_t kCard = 0xAA000000;

// The buffer's size sets how much is read: a missing or shorter file gives false, while bytes
// beyond that size are not looked for.
bool ReadWhole(const std::string& file, std::vector<unsigned char>& into) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return false;
  const std::size_t n = std::fread(into.data(), 1, into.size(), f);
  std::fclose(f);
  return n == into.size();
}

void BM_GpLoadPath_SixHundredEightAxisPathsBesideARead(benchmark::State& state) {
  // Declared outside the inner block so that the root outlives the service running in it.
  mvxtest::TempRoot root;
  MvxHandle dev = nullptr, ax0 = nullptr, ax1 = nullptr, group = nullptr;
  std::size_t left = 0;
  {
    svctest::RunningCard service{"VRN-9681", 0, kCard, "KrvTessaSvcVRN9681M(0)"};
    // The chain stops at the first failure and leaves the later handles null, which the closing
    // steps below test for. The first Mvx_GpAddAxis starts from a null group, the second adds to
    // the handle it gave.
    const bool formed = service.running() &&
                        svctest::WaitFor([&] { return Mvx_DevOpen(kCard, &dev) == MVX_SUCCESS; }, 10000) &&
                        Mvx_AxOpen(dev, 0, &ax0) == MVX_SUCCESS && Mvx_AxOpen(dev, 1, &ax1) == MVX_SUCCESS &&
                        Mvx_GpAddAxis(&group, ax0) == MVX_SUCCESS && Mvx_GpAddAxis(&group, ax1) == MVX_SUCCESS;
    std::vector<mvxtest::PathFileRecord> records;
    // Only the first two positions change from path to path: i = 5 gives 5, -5, then 1 to 6.
    for (int i = 0; i < 600; ++i)
      records.push_back({MVX_PATH_ABSLINE_2AX, 1000.0, {double(i), double(-i), 1, 2, 3, 4, 5, 6}});
    records.push_back({MVX_PATH_END, 0.0, {}});
    const std::string file = (root.path() / "600x8.path").string();
    const bool written = mvxtest::WritePathFile(file, 8, records);
    // 601 records of 112 bytes are 67,312, and 8 bytes more make 67,320. A larger figure than the
    // file's real size would make every ReadWhole fail.
    std::vector<unsigned char> bytes(8 + 601 * 112);
    bool failed = !formed || !written;
    if (!failed) {
      benchsupport::Clock::duration read_time{}, load_time{};
      for (auto _ : state) {
        const auto t0 = benchsupport::Clock::now();
        failed = !ReadWhole(file, bytes) || failed;
        const auto t1 = benchsupport::Clock::now();
        std::uint64_t h = 0;
        std::uint32_t n = 0;
        // The call stands left of the || so that it runs even after an earlier failure, and
        // failed, once set, stays set. The end record is not counted in n, hence 600 and not 601.
        failed = Mvx_GpLoadPath(group, file.c_str(), &h, &n) != MVX_SUCCESS || n != 600 || failed;
        const auto t2 = benchsupport::Clock::now();
        // Runs after t2, so the counters leave it out, though the benchmark's own time includes
        // it.
        failed = Mvx_GpUnloadPath(group, &h) != MVX_SUCCESS || failed;
        read_time += t1 - t0;
        load_time += t2 - t1;
      }
      const double iterations = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
      const double read = std::chrono::duration<double>(read_time).count() / iterations;
      const double load = std::chrono::duration<double>(load_time).count() / iterations;
      // Seconds to milliseconds: 200 loads taking 0.1 s together give 0.5.
      state.counters["load_ms"] = load * 1e3;
      state.counters["read_ms"] = read * 1e3;
      state.counters["ratio_to_read"] = read > 0.0 ? load / read : 0.0;
    }
    // Handles close in the reverse order of opening, while the service still runs. A failed run
    // comes through here too, since its error is reported only afterwards.
    if (group != nullptr) Mvx_GpClose(&group);
    if (ax1 != nullptr) Mvx_AxClose(&ax1);
    if (ax0 != nullptr) Mvx_AxClose(&ax0);
    if (dev != nullptr) Mvx_DevClose(&dev);
    service.Stop();
    left = svctest::EndLeftServices().size();
    if (failed) state.SkipWithError("the group could not be formed or a load failed");
  }
  if (left != 0) state.SkipWithError("a service process was left running");
}
BENCHMARK(BM_GpLoadPath_SixHundredEightAxisPathsBesideARead)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
