// Many clients on one card: 1, 2, 4 and 8 client processes (this program
// started again with kClientOption), each with its own connection to one
// VRN-9641 that the service manager runs in a fresh root, read positions
// (Mvx_AxGetCmdPosition: the parameter refresh and the read) all at once.
// The memory is measured first, while the service has served no other
// client (the threads of ended connections leave their memory behind).
//   BM_PositionReadsOfManyClients: per client count n, the median and 99th
//     percentile over all reads (p50_us_<n>, p99_us_<n>), the reads per
//     second of all clients together (reads_per_s_<n>), and each median's
//     ratio to the one client's (p50_to_1_<n>; goal at 8: at most 1.5).
//   BM_ServiceMemoryPerConnection: the service's resident memory with no
//     client and with 8 clients that opened the device and an axis and
//     then wait (kb_per_idle_connection; goal: at most 64), and again after
//     each has made its reads (kb_per_connection_after_reads).
// Every client process and the card's service are ended before the program
// ends; it fails when a service process of its root is still alive then.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/running_card.h"
#include "mvx/exports.h"
#include "platform/services/process.h"

namespace {

namespace fs = std::filesystem;
using benchcard::kCard;
using benchsupport::Clock;
using benchsupport::Latencies;

constexpr char kClientOption[] = "--card-client";
constexpr int kReadsPerClient = 3000;

benchcard::Card* g_card = nullptr;

bool WaitForFile(const fs::path& p, std::chrono::seconds bound) {
  const auto deadline = Clock::now() + bound;
  while (!fs::exists(p)) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void Touch(const fs::path& p) { std::ofstream(p) << '\n'; }

// A client process: opens the card and an axis, says so, waits for the go,
// reads, writes its latencies (microseconds, one a line), waits for the end.
int RunClient(const fs::path& dir, int id) {
  MvxHandle dev = nullptr, axis = nullptr;
  if (Mvx_DevOpen(kCard, &dev) != 0 || Mvx_AxOpen(dev, static_cast<std::uint16_t>(id % 4), &axis) != 0) return 2;
  Touch(dir / ("ready." + std::to_string(id)));
  int rc = 0;
  if (WaitForFile(dir / "go", std::chrono::seconds(120))) {
    std::vector<double> us;
    us.reserve(kReadsPerClient);
    for (int i = 0; i < kReadsPerClient && rc == 0; ++i) {
      double p = 0.0;
      const auto t0 = Clock::now();
      if (Mvx_AxGetCmdPosition(axis, &p) != 0) rc = 3;
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    {
      std::ofstream out(dir / ("lat." + std::to_string(id) + ".part"));
      for (double u : us) out << u << '\n';
    }
    fs::rename(dir / ("lat." + std::to_string(id) + ".part"), dir / ("lat." + std::to_string(id)));
    WaitForFile(dir / "end", std::chrono::seconds(120));
  }
  Mvx_AxClose(&axis);
  Mvx_DevClose(&dev);
  return rc;
}

// The service's resident memory, kB (VmRSS of its status file).
long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// n client processes in a round directory of their own; ended (and reaped)
// with the object.
class Clients {
 public:
  Clients(int n, const std::string& round) : dir_(fs::path(std::getenv("MVX_ROOT")) / round) {
    fs::create_directories(dir_);
    procs_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      procs_[static_cast<std::size_t>(i)] = std::make_unique<platform::ChildProcess>();
      procs_[static_cast<std::size_t>(i)]->Start(platform::OwnProgramPath(),
                                                 {"card-client", kClientOption, dir_.string(), std::to_string(i)});
    }
  }
  ~Clients() {
    Touch(dir_ / "go");
    Touch(dir_ / "end");
    for (auto& p : procs_) p->Terminate();
  }
  bool AllReady() {
    for (std::size_t i = 0; i < procs_.size(); ++i)
      if (!WaitForFile(dir_ / ("ready." + std::to_string(i)), std::chrono::seconds(60))) return false;
    return true;
  }
  void Go() { Touch(dir_ / "go"); }
  // Waits for every client's latencies; false when one is missing.
  bool Collect(Latencies& lat) {
    for (std::size_t i = 0; i < procs_.size(); ++i) {
      const fs::path f = dir_ / ("lat." + std::to_string(i));
      if (!WaitForFile(f, std::chrono::seconds(120))) return false;
      std::ifstream in(f);
      double u;
      std::size_t count = 0;
      while (in >> u) {
        lat.Add(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(u)));
        ++count;
      }
      if (count != kReadsPerClient) return false;
    }
    return true;
  }

 private:
  fs::path dir_;
  std::vector<std::unique_ptr<platform::ChildProcess>> procs_;
};

void BM_ServiceMemoryPerConnection(benchmark::State& state) {
  if (!benchsupport::CardsReady(state, g_card)) return;
  const pid_t service = g_card->service.pid();
  constexpr int kClients = 8;
  int round = 0;
  for (auto _ : state) {
    const long before = ResidentKb(service);
    Clients clients(kClients, "memory" + std::to_string(round++));
    if (before < 0 || !clients.AllReady()) {
      state.SkipWithError("no service memory or a client did not open the card");
      return;
    }
    const long idle = ResidentKb(service);
    clients.Go();
    Latencies lat;
    if (!clients.Collect(lat)) {
      state.SkipWithError("a client's reads failed");
      return;
    }
    const long after = ResidentKb(service);
    state.counters["service_kb_without_clients"] = static_cast<double>(before);
    state.counters["kb_per_idle_connection"] = static_cast<double>(idle - before) / kClients;
    state.counters["kb_per_connection_after_reads"] = static_cast<double>(after - before) / kClients;
  }
}
BENCHMARK(BM_ServiceMemoryPerConnection)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PositionReadsOfManyClients(benchmark::State& state) {
  if (!benchsupport::CardsReady(state, g_card)) return;
  int round = 0;
  for (auto _ : state) {
    double one = 0.0;
    for (int n : {1, 2, 4, 8}) {
      Clients clients(n, "reads" + std::to_string(round++));
      if (!clients.AllReady()) {
        state.SkipWithError("a client did not open the card");
        return;
      }
      const auto t0 = Clock::now();
      clients.Go();
      Latencies lat;
      if (!clients.Collect(lat)) {
        state.SkipWithError("a client's reads failed");
        return;
      }
      const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      const double p50 = lat.Quantile(0.5);
      if (n == 1) one = p50;
      const std::string k = std::to_string(n);
      state.counters["p50_us_" + k] = p50;
      state.counters["p99_us_" + k] = lat.Quantile(0.99);
      state.counters["reads_per_s_" + k] = seconds > 0.0 ? n * kReadsPerClient / seconds : 0.0;
      state.counters["p50_to_1_" + k] = one > 0.0 ? p50 / one : 0.0;
    }
  }
}
BENCHMARK(BM_PositionReadsOfManyClients)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == kClientOption) return RunClient(argv[2], std::stoi(argv[3]));
  return benchsupport::RunOnCards(argc, argv, g_card);
}
