#pragma once
// Pieces the benchmarks share: two ticks timed side by side in one run,
// per-call latencies reported as quantiles, and
// message-pipe echoes, served by a thread of the benchmark's own process or
// by a process of their own: the bare round trips that the card's requests
// are compared with; for the benchmarks on running cards, the waits for
// rest, the counters of calls timed beside a baseline, and their main.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mvx/exports.h"
#include "mvx/states.h"
#include "platform/ipc/message_pipe.h"
#include "platform/services/process.h"

namespace benchsupport {

using Clock = std::chrono::steady_clock;

// Runs the baseline's tick and the subject's tick in each iteration, each
// timed on its own; their mean seconds per tick.
template <typename Base, typename Subject>
std::pair<double, double> SideBySide(benchmark::State& state, Base base, Subject subject) {
  Clock::duration base_time{}, subject_time{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    base();
    auto t1 = Clock::now();
    subject();
    auto t2 = Clock::now();
    base_time += t1 - t0;
    subject_time += t2 - t1;
  }
  const double n = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
  return {std::chrono::duration<double>(base_time).count() / n, std::chrono::duration<double>(subject_time).count() / n};
}

// Per-call latencies of one run, in microseconds.
class Latencies {
 public:
  void Add(Clock::duration d) { us_.push_back(std::chrono::duration<double, std::micro>(d).count()); }
  bool empty() const { return us_.empty(); }
  // The q-quantile (0 to 1); 0 when nothing was added.
  double Quantile(double q) {
    if (us_.empty()) return 0.0;
    std::sort(us_.begin(), us_.end());
    const auto i = static_cast<std::size_t>(q * static_cast<double>(us_.size()));
    return us_[std::min(us_.size() - 1, i)];
  }
  // Counters <prefix>p50_us and <prefix>p99_us.
  void Report(benchmark::State& state, const std::string& prefix = "") {
    if (us_.empty()) return;
    state.counters[prefix + "p50_us"] = Quantile(0.5);
    state.counters[prefix + "p99_us"] = Quantile(0.99);
  }

 private:
  std::vector<double> us_;
};

// Runs the benchmarks the arguments select, then deletes the set-up that
// they made on first use (`*bench`, may be null), so that the processes it
// started end whatever the runs did.
template <typename Bench>
int RunThenDelete(int argc, char** argv, Bench*& bench) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete bench;
  bench = nullptr;
  return 0;
}

// Echoes every message of the listener's next connection until it ends.
inline void ServeOneEcho(platform::PipeListener& listener) {
  std::unique_ptr<platform::PipeConnection> conn = listener.Accept();
  if (!conn) return;
  std::vector<char> buf(platform::kPipeMaxMessage);
  std::size_t n = 0;
  while (conn->Receive(buf.data(), buf.size(), &n) == platform::IpcStatus::kOk &&
         conn->Send(buf.data(), n) == platform::IpcStatus::kOk) {
  }
}

// A listener on `pipe_name` (under the current platform root) whose one
// connection echoes every message, and the connected client.
class PipeEcho {
 public:
  explicit PipeEcho(const std::string& pipe_name) {
    listener_ = platform::PipeListener::Create(pipe_name);
    if (!listener_) return;
    server_ = std::thread([this] { ServeOneEcho(*listener_); });
    pipe_ = platform::MessagePipe::Connect(pipe_name);
  }
  ~PipeEcho() {
    pipe_.reset();
    if (listener_) listener_->Shutdown();
    if (server_.joinable()) server_.join();
  }
  PipeEcho(const PipeEcho&) = delete;
  PipeEcho& operator=(const PipeEcho&) = delete;

  bool ok() const { return pipe_ != nullptr; }
  platform::MessagePipe& pipe() { return *pipe_; }

 private:
  std::unique_ptr<platform::PipeListener> listener_;
  std::unique_ptr<platform::MessagePipe> pipe_;
  std::thread server_;
};

// The same echo served by a process of its own (this program started again
// with kEchoOption and the pipe name), so that a round trip crosses
// processes as a request to a card's service does. The program's main
// hands its arguments to RunEchoProcess first.
inline constexpr char kEchoOption[] = "--serve-pipe-echo";

// True when the arguments ask this program to be the echo process; it then
// serves one connection and *exit_code is the program's result.
inline bool RunEchoProcess(int argc, char** argv, int* exit_code) {
  if (argc != 3 || std::string(argv[1]) != kEchoOption) return false;
  std::unique_ptr<platform::PipeListener> listener = platform::PipeListener::Create(argv[2]);
  *exit_code = listener ? 0 : 1;
  if (listener) ServeOneEcho(*listener);
  return true;
}

// The threads of a process, by id (the main thread's id is the pid).
inline std::vector<pid_t> ThreadsOf(pid_t pid) {
  std::vector<pid_t> tids;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    tids.push_back(static_cast<pid_t>(std::stol(e.path().filename().string())));
  return tids;
}

// For the length of a measurement: the calling thread on one processor and
// every thread of the peer processes on another, so that a baseline and
// the road it is set beside cross between processors alike. Left to the
// scheduler, a peer that happens to share the caller's processor answers
// in about half the time of one on another, and a ratio of two peers'
// medians swings with where each landed. Threads a peer starts meanwhile
// inherit the placement. Does nothing where fewer than two processors are
// allowed; every change is undone at the end.
class PinnedApart {
 public:
  explicit PinnedApart(std::initializer_list<pid_t> peers) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return;
    int cpus[2] = {-1, -1};
    for (int c = 0, found = 0; c < CPU_SETSIZE && found < 2; ++c)
      if (CPU_ISSET(c, &allowed)) cpus[found++] = c;
    own_ = allowed;
    pinned_ = Pin(0, cpus[0]);
    for (pid_t peer : peers) {
      cpu_set_t was;
      if (peer <= 0 || sched_getaffinity(peer, sizeof was, &was) != 0) continue;
      peers_.push_back({peer, was});
      for (pid_t tid : ThreadsOf(peer)) Pin(tid, cpus[1]);
    }
  }
  ~PinnedApart() {
    for (const auto& [peer, was] : peers_)
      for (pid_t tid : ThreadsOf(peer)) sched_setaffinity(tid, sizeof was, &was);
    if (pinned_) sched_setaffinity(0, sizeof own_, &own_);
  }
  PinnedApart(const PinnedApart&) = delete;
  PinnedApart& operator=(const PinnedApart&) = delete;

 private:
  static bool Pin(pid_t tid, int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(tid, sizeof one, &one) == 0;
  }
  cpu_set_t own_{};
  bool pinned_ = false;
  std::vector<std::pair<pid_t, cpu_set_t>> peers_;  // and the main thread's placement before
};

class PipeEchoProcess {
 public:
  explicit PipeEchoProcess(const std::string& pipe_name) {
    if (child_.Start(platform::OwnProgramPath(), {"pipe-echo", kEchoOption, pipe_name}) != 0) return;
    // The child makes its pipe on its own time.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!pipe_ && Clock::now() < deadline) {
      pipe_ = platform::MessagePipe::Connect(pipe_name);
      if (!pipe_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~PipeEchoProcess() {
    pipe_.reset();     // the child's connection ends, and so does the child
    child_.Terminate();
  }
  PipeEchoProcess(const PipeEchoProcess&) = delete;
  PipeEchoProcess& operator=(const PipeEchoProcess&) = delete;

  bool ok() const { return pipe_ != nullptr; }
  platform::MessagePipe& pipe() { return *pipe_; }
  pid_t pid() const { return child_.pid(); }

 private:
  platform::ChildProcess child_;
  std::unique_ptr<platform::MessagePipe> pipe_;
};

// ---- Benchmarks that drive running cards through libKRVMOT.so

// Waits until the axis, group or robot reads ready (state 1) again.
inline void WaitAxisAtRest(MvxHandle axis) {
  std::uint16_t s = 0;
  while (Mvx_AxGetState(axis, &s) == 0 && s != MVX_AX_STATE_READY) std::this_thread::yield();
}
inline void WaitGroupAtRest(MvxHandle group) {
  std::uint16_t s = 0;
  while (Mvx_GpGetState(group, &s) == 0 && s != MVX_GP_STATE_READY) std::this_thread::yield();
}
inline void WaitRobotAtRest(MvxHandle robot) {
  std::uint16_t s = 0;
  while (Mvx_RbGetState(robot, &s) == 0 && s != MVX_GP_STATE_READY) std::this_thread::yield();
}

// The counters of calls timed beside a baseline in one run: <base>p50/p99,
// <prefix>p50/p99 and <prefix>to_<base>p50, the ratio of the two medians.
inline void ReportBeside(benchmark::State& state, Latencies& base, Latencies& other, const std::string& base_prefix,
                         const std::string& prefix) {
  const double base50 = base.Quantile(0.5), other50 = other.Quantile(0.5);
  base.Report(state, base_prefix);
  other.Report(state, prefix);
  state.counters[prefix + "to_" + base_prefix + "p50"] = base50 > 0.0 ? other50 / base50 : 0.0;
}

// Skips the benchmark when its cards are not up.
template <typename Cards>
bool CardsReady(benchmark::State& state, const Cards* cards) {
  if (cards != nullptr && cards->ok) return true;
  state.SkipWithError("the card's service does not run");
  return false;
}

// The main of a benchmark on running cards: the program serves as the echo
// process when asked to; otherwise the cards (a default-constructible type
// with ok and TakeDown(), which answers how many service processes of the
// root were still alive) live for the whole run in *global and are taken
// down before the program ends, which fails when any was left.
template <typename Cards>
int RunOnCards(int argc, char** argv, Cards*& global) {
  int echo_exit = 0;
  if (RunEchoProcess(argc, argv, &echo_exit)) return echo_exit;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::size_t left = 0;
  {
    Cards cards;
    global = &cards;
    benchmark::RunSpecifiedBenchmarks();
    global = nullptr;
    left = cards.TakeDown();
  }
  benchmark::Shutdown();
  if (left != 0) {
    std::fprintf(stderr, "%zu service process(es) of the benchmark's root were still alive at its end\n", left);
    return 1;
  }
  return 0;
}

}  // namespace benchsupport
