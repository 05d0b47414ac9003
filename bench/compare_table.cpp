// A 100,000-point compare table (3,125 chunks of 32 points) loaded with
// Mvx_AxSetCmpTable, beside 3,125 one-word Mvx_DevWriteMailBox calls in the
// same run, through libKRVMOT.so on a KrvSimtrakSvc that the service
// manager runs in a fresh root. "chunk_per_write" is the cost of one chunk
// in mailbox writes; the goal is at most 2 (a chunk is one request and two
// system commands, a write one request and one).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/running_card.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "simcard/protocol/fw_params.h"

namespace {

constexpr int kPoints = 100000;
constexpr int kChunks = kPoints / 32;

using benchcard::Card;
Card* g_card = nullptr;

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_CompareTableBesideMailboxWrites(benchmark::State& state) {
  if (g_card == nullptr || !g_card->ok) {
    state.SkipWithError("the card's service does not run");
    return;
  }
  if (Mvx_SetU32Property(g_card->axis, MVX_PROP_AX_PLS_PER_UNIT, 1000) != 0) {
    state.SkipWithError("the unit factor was refused");
    return;
  }
  std::vector<double> table(kPoints);
  for (int i = 0; i < kPoints; ++i) table[i] = 0.001 * i;
  double table_ms = 0.0, writes_ms = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (Mvx_AxSetCmpTable(g_card->axis, table.data(), kPoints) != 0) {
      state.SkipWithError("the table was refused");
      return;
    }
    const auto t1 = Clock::now();
    const std::uint32_t width = 0;
    for (int i = 0; i < kChunks; ++i) {
      if (Mvx_DevWriteMailBox(g_card->axis, simcard::FWP_AX_CMP_PULSE_WIDTH, 0, 1, &width) != 0) {
        state.SkipWithError("a mailbox write was refused");
        return;
      }
    }
    const auto t2 = Clock::now();
    table_ms += Ms(t1 - t0);
    writes_ms += Ms(t2 - t1);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["table_ms"] = table_ms / n;
  state.counters["writes_ms"] = writes_ms / n;
  state.counters["chunk_per_write"] = writes_ms > 0.0 ? table_ms / writes_ms : 0.0;
}
BENCHMARK(BM_CompareTableBesideMailboxWrites)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Card card;
  g_card = &card;
  benchmark::RunSpecifiedBenchmarks();
  g_card = nullptr;
  benchmark::Shutdown();
  return 0;
}
