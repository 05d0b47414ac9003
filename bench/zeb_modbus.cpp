// Reading 10 holding registers over loopback TCP with ZBAS_ModbusTransfer,
// beside modbus_read_registers of a libmodbus client, in the same
// iterations against one libmodbus server that serves both connections
// from a process of its own (this program started again with
// --serve-modbus and the port). Counters: client_us and statements_us per
// request, and rate_to_client (the statement's requests per second over
// the libmodbus client's; the goal is at least 1.0).
#include <benchmark/benchmark.h>
#include <modbus/modbus.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "platform/services/process.h"
#include "tests/basic/comm/loopback_peer.h"
#include "tests/basic/comm/modbus_slave.h"
#include "zeb/krvzebbasic.h"

namespace {

constexpr char kServeOption[] = "--serve-modbus";

// The server process: registers 0 to 9 hold 100 to 109; it serves until
// it is told to end.
[[noreturn]] void ServeModbus(std::uint16_t port) {
  auto slave = commtest::ModbusSlave::Tcp(port);
  slave->With([](modbus_mapping_t& m) {
    for (int i = 0; i < 10; ++i) m.tab_registers[i] = static_cast<std::uint16_t>(100 + i);
  });
  for (;;) ::pause();
}

// A libmodbus client connected to the server on port, which starts on its
// own time; null when it does not answer within the bound.
modbus_t* ConnectClient(std::uint16_t port) {
  modbus_t* client = modbus_new_tcp("127.0.0.1", port);
  if (client == nullptr) return nullptr;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (modbus_connect(client) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      modbus_free(client);
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return client;
}

void BM_ModbusTransferBesideLibmodbus(benchmark::State& state) {
  const std::uint16_t port = commtest::FreePort();
  platform::ChildProcess server;
  modbus_t* client = nullptr;
  if (server.Start(platform::OwnProgramPath(), {"modbus-server", kServeOption, std::to_string(port)}) != 0 ||
      (client = ConnectClient(port)) == nullptr || ZBAS_ModBusOpen(1, 1, "127.0.0.1", 1, port, 0, 0, 8) != 0) {
    state.SkipWithError("no Modbus connection");
    if (client != nullptr) modbus_free(client);
    ZBAS_ModbusClose(1);
    return;
  }
  std::uint16_t by_client[10] = {}, by_statement[10] = {};
  bool ok = true;
  const auto [client_s, statements_s] = benchsupport::SideBySide(
      state, [&] { ok &= modbus_read_registers(client, 0, 10, by_client) == 10; },
      [&] { ok &= ZBAS_ModbusTransfer(1, 3, 0, by_statement, 10, 0, -1) == 0; });
  ZBAS_ModbusClose(1);
  modbus_close(client);
  modbus_free(client);
  if (!ok || by_statement[9] != 109 || by_client[9] != 109) state.SkipWithError("a request failed");
  state.counters["client_us"] = client_s * 1e6;
  state.counters["statements_us"] = statements_s * 1e6;
  state.counters["rate_to_client"] = statements_s > 0.0 ? client_s / statements_s : 0.0;
}  // the server process is ended and reaped here

BENCHMARK(BM_ModbusTransferBesideLibmodbus)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == kServeOption) {
    ServeModbus(static_cast<std::uint16_t>(std::strtoul(argv[2], nullptr, 10)));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
