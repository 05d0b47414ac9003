// Reading 10 holding registers over loopback TCP with ZBAS_ModbusTransfer,
// beside modbus_read_registers of a libmodbus client, in the same
// iterations against one libmodbus server that serves both connections.
// Counters: client_us and statements_us per request, and rate_to_client
// (the statement's requests per second over the libmodbus client's; the
// goal is at least 0.5).
#include <benchmark/benchmark.h>
#include <modbus/modbus.h>

#include <cstdint>
#include <string>

#include "bench/bench_support.h"
#include "tests/basic/comm/modbus_slave.h"
#include "zeb/krvzebbasic.h"

namespace {

void BM_ModbusTransferBesideLibmodbus(benchmark::State& state) {
  auto slave = commtest::ModbusSlave::Tcp();
  slave->With([](modbus_mapping_t& m) {
    for (int i = 0; i < 10; ++i) m.tab_registers[i] = static_cast<std::uint16_t>(100 + i);
  });
  modbus_t* client = modbus_new_tcp("127.0.0.1", slave->port());
  if (client == nullptr || modbus_connect(client) != 0 ||
      ZBAS_ModBusOpen(1, 1, "127.0.0.1", 1, slave->port(), 0, 0, 8) != 0) {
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
}

BENCHMARK(BM_ModbusTransferBesideLibmodbus)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
