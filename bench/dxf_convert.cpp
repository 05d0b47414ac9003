// DXF to G-code text: a drawing of connected lines and half-circle arcs
// converted through libKrvDXFReader.so (read, chained, walked, formatted),
// beside a bare dxflib read of the same file whose creation interface only
// counts the entities, in the same run. convert_to_bare is the ratio of the
// two times (goal: at most 3); BM_Scaling's large_to_small the ratio of the
// conversion times of 200,000 and 20,000 entities (goal: about 10 at most),
// beside the same ratio of the bare reads.
#include <benchmark/benchmark.h>
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "api/gcode/gm_dxf.h"
#include "tests/support/temp_root.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kAnchor = 0;

// n entities in one chain along x: a line of length 2, then a half circle
// of diameter 2 below the axis, and so on (whole numbers only).
std::string Drawing(int n) {
  static mvxtest::TempRoot root;
  static std::map<int, std::string> made;
  if (auto it = made.find(n); it != made.end()) return it->second;
  const std::string path = (root.path() / ("chain" + std::to_string(n) + ".dxf")).string();
  std::ofstream f(path, std::ios::binary);
  f << "0\nSECTION\n2\nENTITIES\n";
  for (int k = 0; k < n; ++k) {
    const long x = 2L * k;
    if (k % 2 == 0) {
      f << "0\nLINE\n8\n0\n10\n" << x << "\n20\n0\n30\n0\n11\n" << x + 2 << "\n21\n0\n31\n0\n";
    } else {
      f << "0\nARC\n8\n0\n10\n" << x + 1 << "\n20\n0\n30\n0\n40\n1\n50\n180\n51\n0\n";
    }
  }
  f << "0\nENDSEC\n0\nEOF\n";
  f.close();
  made[n] = path;
  return path;
}

struct Counter : DL_CreationAdapter {
  long entities = 0;
  void addLine(const DL_LineData&) override { ++entities; }
  void addArc(const DL_ArcData&) override { ++entities; }
};

long BareRead(const std::string& path) {
  DL_Dxf dxf;
  Counter c;
  dxf.in(path, &c);
  return c.entities;
}

std::uint32_t Convert(mvx::gcode::GMDxfConverter& conv, const std::string& path, std::vector<char>* buf) {
  std::uint32_t len = static_cast<std::uint32_t>(buf->size());
  if (conv.ToText(path.c_str(), 0.0, 1, 100, buf->data(), &len) != MVX_SUCCESS) return 0;
  return len;
}

void BM_ConvertAgainstBareRead(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = Drawing(n);
  mvx::gcode::GMDxfConverter conv(&kAnchor, "KrvDXFReader.dll");
  std::vector<char> buf(static_cast<std::size_t>(n) * 64 + 1024);
  Clock::duration convert{}, bare{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const std::uint32_t len = Convert(conv, path, &buf);
    const auto t1 = Clock::now();
    const long read = BareRead(path);
    const auto t2 = Clock::now();
    if (len == 0 || read != n) {
      state.SkipWithError("the conversion or the bare read failed");
      return;
    }
    convert += t1 - t0;
    bare += t2 - t1;
  }
  const double c = std::chrono::duration<double>(convert).count();
  const double b = std::chrono::duration<double>(bare).count();
  const double iters = static_cast<double>(state.iterations());
  if (c > 0 && b > 0) {
    state.counters["convert_ms"] = 1000.0 * c / iters;
    state.counters["bare_read_ms"] = 1000.0 * b / iters;
    state.counters["convert_to_bare"] = c / b;
  }
}
BENCHMARK(BM_ConvertAgainstBareRead)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same for the bare read of both drawings, as the baseline of the
// scaling (bare_large_to_small).
void BM_Scaling(benchmark::State& state) {
  const std::string small = Drawing(20000), large = Drawing(200000);
  mvx::gcode::GMDxfConverter conv(&kAnchor, "KrvDXFReader.dll");
  std::vector<char> buf(200000u * 64 + 1024);
  Clock::duration ts{}, tl{}, bs{}, bl{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const std::uint32_t a = Convert(conv, small, &buf);
    const auto t1 = Clock::now();
    const std::uint32_t b = Convert(conv, large, &buf);
    const auto t2 = Clock::now();
    const long c = BareRead(small);
    const auto t3 = Clock::now();
    const long d = BareRead(large);
    const auto t4 = Clock::now();
    if (a == 0 || b == 0 || c != 20000 || d != 200000) {
      state.SkipWithError("a conversion or a bare read failed");
      return;
    }
    ts += t1 - t0;
    tl += t2 - t1;
    bs += t3 - t2;
    bl += t4 - t3;
  }
  const double s = std::chrono::duration<double>(ts).count(), l = std::chrono::duration<double>(tl).count();
  const double b1 = std::chrono::duration<double>(bs).count(), b2 = std::chrono::duration<double>(bl).count();
  if (s > 0 && l > 0) state.counters["large_to_small"] = l / s;
  if (b1 > 0 && b2 > 0) state.counters["bare_large_to_small"] = b2 / b1;
}
BENCHMARK(BM_Scaling)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
