// A 64-byte echo round trip through the Ethernet stream statements
// (ZBAS_WriteEthernetStream, then ZBAS_ReadEthernetStream) beside the same
// round trip on a plain blocking socket, in the same iterations, against
// one loopback echo thread that serves both connections. Counters:
// plain_us and statements_us per round trip, and rate_to_plain (the
// statements' round trips per second over the plain socket's; the goal is
// at least 0.33).
#include <benchmark/benchmark.h>
#include <poll.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "tests/basic/comm/loopback_peer.h"
#include "zeb/krvzebbasic.h"

namespace {

using namespace commtest;
constexpr std::size_t kSize = 64;

// Echoes every byte of its connections until both end.
class EchoPeer {
 public:
  EchoPeer() {
    thread_ = std::thread([this] {
      Fd a = listener_.Accept(), b = listener_.Accept();
      pollfd p[2] = {{a.get(), POLLIN, 0}, {b.get(), POLLIN, 0}};
      std::uint8_t buf[4096];
      int open = 2;
      while (open > 0 && !stop_) {
        if (::poll(p, 2, 100) <= 0) continue;
        for (pollfd& q : p) {
          if (q.fd < 0 || !(q.revents & (POLLIN | POLLHUP | POLLERR))) continue;
          const ssize_t n = ::recv(q.fd, buf, sizeof buf, 0);
          if (n <= 0 || !SendAll(q.fd, Bytes(buf, buf + n))) {
            q.fd = -1;
            --open;
          }
        }
      }
    });
  }
  ~EchoPeer() {
    stop_ = true;
    thread_.join();
  }
  std::uint16_t port() const { return listener_.port(); }

 private:
  Listener listener_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_EchoStatementsBesidePlainSocket(benchmark::State& state) {
  EchoPeer echo;
  Fd plain = Connect(echo.port());
  if (!plain || ZBAS_OpenEthernet(1, 1, echo.port(), "127.0.0.1") != 0 || ZBAS_WaitTcp(1, 5000) != 0 ||
      !ZBAS_TcpStatus(1)) {
    state.SkipWithError("no loopback connection");
    ZBAS_CloseEthernet(1);
    return;
  }
  std::vector<std::uint8_t> request(kSize), reply(kSize);
  for (std::size_t i = 0; i < kSize; ++i) request[i] = static_cast<std::uint8_t>('a' + i % 26);
  bool ok = true;
  const auto [plain_s, statements_s] = benchsupport::SideBySide(
      state,
      [&] {
        ok &= SendAll(plain.get(), request);
        ok &= Receive(plain.get(), kSize).size() == kSize;
      },
      [&] {
        ok &= ZBAS_WriteEthernetStream(1, request.data(), kSize) == 0;
        // No "#" in the request: all 64 bytes are copied.
        ok &= ZBAS_ReadEthernetStream(1, reply.data(), kSize, "#", 5000) == 0;
      });
  ZBAS_CloseEthernet(1);
  plain.Reset();
  if (!ok || reply != request) state.SkipWithError("a round trip failed");
  state.counters["plain_us"] = plain_s * 1e6;
  state.counters["statements_us"] = statements_s * 1e6;
  state.counters["rate_to_plain"] = statements_s > 0.0 ? plain_s / statements_s : 0.0;
}

BENCHMARK(BM_EchoStatementsBesidePlainSocket)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
