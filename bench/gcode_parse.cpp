// Blocks per second of the G-code block parser plus checker over typical job
// lines, beside a baseline in the same run that only cuts the comment and
// splits each line into letter-and-number words with strtod (no code table,
// no slots, no checks). parse_to_baseline is the ratio of the two rates.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/gcode/gm_block_check.h"
#include "api/gcode/gm_code_block.h"

namespace {

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> v;
    for (int i = 0; i < 64; ++i) {
      const std::string n = "N" + std::to_string(10 * (i + 1));
      const std::string a = std::to_string(i * 1.25), b = std::to_string(-i * 0.5), c = std::to_string(i % 7);
      switch (i % 6) {
        case 0: v.push_back(n + " G0 X" + a + " Y" + b + " Z" + c); break;
        case 1: v.push_back(n + " G1 X" + a + " Y" + b + " Z-" + c + " F300 ; cut"); break;
        case 2: v.push_back(n + " G2 X" + a + " Y" + b + " I5.0 J0.0 F200"); break;
        case 3: v.push_back(n + " G3 X" + b + " Y" + a + " I-2.5 J1.5"); break;
        case 4: v.push_back(n + " G1 X" + c + " Y" + a + " Z" + b + " F1200"); break;
        default: v.push_back("; tool change follows at " + n); break;
      }
    }
    return v;
  }();
  return lines;
}

struct Word {
  char letter;
  double value;
};

// The baseline: comment cut, letters followed by numbers read with strtod.
std::size_t SplitWords(const std::string& line, std::vector<Word>* words) {
  words->clear();
  std::string text = line.substr(0, line.find(';'));
  const char* p = text.c_str();
  while (*p) {
    const char ch = *p;
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) {
      char* end = nullptr;
      const double v = std::strtod(p + 1, &end);
      if (end != p + 1) {
        words->push_back({ch, v});
        p = end;
        continue;
      }
    }
    ++p;
  }
  return words->size();
}

void ParseAndCheck(mvx::gcode::CGMCodeBlock& block, mvx::gcode::GMCheckView& view, const std::string& line) {
  MvxErrorCode rc = block.Parse(line);
  if (rc == MVX_SUCCESS) rc = mvx::gcode::CheckBlock(view, block);
  benchmark::DoNotOptimize(rc);
}

void BM_ParseAndCheck(benchmark::State& state) {
  mvx::gcode::CGMCodeBlock block(6);
  mvx::gcode::GMCheckView view;
  const auto& lines = Corpus();
  std::size_t i = 0;
  for (auto _ : state) {
    ParseAndCheck(block, view, lines[i]);
    if (++i == lines.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ParseAndCheck);

void BM_StrtodSplitBaseline(benchmark::State& state) {
  std::vector<Word> words;
  const auto& lines = Corpus();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SplitWords(lines[i], &words));
    if (++i == lines.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_StrtodSplitBaseline);

// Both over the whole corpus in each iteration, timed apart: the ratio of
// the parser's rate to the baseline's (goal: at least 1/3) and the parser's
// blocks per second (goal: at least 1,000,000).
void BM_ParseAgainstBaseline(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  mvx::gcode::CGMCodeBlock block(6);
  mvx::gcode::GMCheckView view;
  std::vector<Word> words;
  const auto& lines = Corpus();
  clock::duration parse{}, base{};
  for (auto _ : state) {
    auto t0 = clock::now();
    for (const std::string& l : lines) ParseAndCheck(block, view, l);
    auto t1 = clock::now();
    for (const std::string& l : lines) benchmark::DoNotOptimize(SplitWords(l, &words));
    auto t2 = clock::now();
    parse += t1 - t0;
    base += t2 - t1;
  }
  const double blocks = static_cast<double>(state.iterations()) * static_cast<double>(lines.size());
  const double parseSeconds = std::chrono::duration<double>(parse).count();
  const double baseSeconds = std::chrono::duration<double>(base).count();
  if (parseSeconds > 0 && baseSeconds > 0) {
    state.counters["parse_blocks_per_s"] = blocks / parseSeconds;
    state.counters["baseline_blocks_per_s"] = blocks / baseSeconds;
    state.counters["parse_to_baseline"] = baseSeconds / parseSeconds;
  }
}
BENCHMARK(BM_ParseAgainstBaseline);

}  // namespace

BENCHMARK_MAIN();
