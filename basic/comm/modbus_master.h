#pragma once
// The Modbus master of task programs: the per-process map of links (ids 0
// to 0x10000), each a Modbus RTU link on a serial channel or a Modbus TCP
// link on a TCP channel it owns. The four ZBAS_Modbus statements in
// zeb/krvzebbasic.h work on it; no lock protects it (one thread uses a
// link at a time).
#include <cstdint>
#include <map>
#include <memory>

#include "basic/comm/serial_channel.h"
#include "basic/comm/tcp_channel.h"

namespace zeb {

inline constexpr std::uint32_t kModbusLinkIdMax = 0x10000;

struct ModbusLink {
  std::int32_t kind = 0;  // 0 RTU on serial, 1 TCP
  std::int32_t unit = 0;  // its low 8 bits address every request
  std::unique_ptr<SerialPortBase> serial;
  std::unique_ptr<Tcp> tcp;
};

using ModbusLinkMapType = std::map<std::uint32_t, ModbusLink>;
ModbusLinkMapType& ModbusLinkMap();

}  // namespace zeb
