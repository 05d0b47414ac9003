#pragma once
// The frames of the Modbus master, free of any channel: the request block
// a transfer sends (unit id, function code, data), the CRC-16 of the
// serial line, the checks a reply must pass on either link, and the
// decoding of a reply into the caller's buffer and the VR registers.
// Values wider than 16 bits travel as consecutive registers, least
// significant word first, each register high byte first.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zeb {

// The element type of a transfer: 0 u16, 1 i16, 2 u32, 3 i32, 4 float,
// 5 double; other codes are one byte per coil or input (bit codes only).
using ModbusDataType = std::int32_t;

// Registers one element of a register type occupies (0 for other types).
unsigned ModbusRegistersPerElement(ModbusDataType type);

// The CRC-16 of the serial line (0xA001 reflected, from 0xFFFF): the
// value whose low byte goes first on the line.
std::uint16_t ModbusCrc16(const std::uint8_t* data, std::size_t size);

// What one ZBAS_ModbusTransfer asks for.
struct ModbusTransferArgs {
  std::uint8_t unit = 0;
  std::uint8_t function = 0;
  std::uint16_t start = 0;
  void* data = nullptr;  // the caller's elements, or null
  std::int32_t count = 0;
  ModbusDataType type = 0;
  std::int32_t first_vr = -1;  // negative: no VR
};

// The largest blocks (unit id and PDU) either link may carry: a request
// the master builds fills at most 207 bytes; a reply block at most 255.
inline constexpr std::size_t kModbusRequestMax = 256;
inline constexpr std::size_t kModbusReplyBlockMax = 255;

// The header before a block on a Modbus TCP link, its fields high byte
// first on the wire: the transaction id that pairs a reply with its
// request, the protocol id (0 for Modbus) and the length of the block.
struct ModbusTcpHeader {
  static constexpr std::size_t kSize = 6;
  std::uint16_t transaction = 0;
  std::uint16_t protocol = 0;
  std::uint16_t length = 0;

  void Encode(std::uint8_t* out) const;
  static ModbusTcpHeader Decode(const std::uint8_t* in);
};

struct ModbusRequest {
  std::array<std::uint8_t, kModbusRequestMax> bytes{};
  std::size_t length = 0;
};

// Builds the request block of a transfer, checking in the order of each
// function code (a code 0 answer: the block is ready; else the failure
// code, nothing to send). Reads of more than 2000 bits or 125 registers
// ask for the limit; writes of more than 800 coils or 100 registers are
// refused, as are register types outside 0 to 5 (and 2 to 5 for code 6)
// and a VR run past the register cells.
std::uint32_t BuildModbusRequest(const ModbusTransferArgs& args, ModbusRequest* request);

// The longest reply block (unit id, function code, data) the request can
// be answered with; 0 for no request.
std::size_t ModbusReplyLimit(const std::uint8_t* request, std::size_t length);

// Whether a reply block answers the request: the unit id is the
// request's and the function code is the request's or its exception form.
bool ModbusReplyMatches(const std::uint8_t* request, const std::uint8_t* reply, std::size_t reply_length);

// Decodes a reply block into the caller's buffer and the VRs. A read
// whose size disagrees with the count answers ZEB_ERR_MODBUS_READ with
// nothing stored; an exception or unknown reply ZEB_ERR_MODBUS_FUNCTION.
std::uint32_t DecodeModbusReply(const std::uint8_t* reply, std::size_t length, const ModbusTransferArgs& args);

}  // namespace zeb
