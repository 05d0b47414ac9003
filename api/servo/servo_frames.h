#pragma once
// The frames of the serial servo protocols, byte for byte, and the decoding
// of the drives' answers. Pure functions: no port, no state.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace mvx::servo {

// The protocol of a drive.
enum ServoType : std::uint32_t {
  SERVO_TYPE_HANDSHAKE = 0,      // request and acknowledge byte codes with the station number
  SERVO_TYPE_ASCII = 1,          // one ASCII request, eight hexadecimal digits back
  SERVO_TYPE_BITSTREAM = 2,      // no request: 32 bytes of the drive's continuous stream
  SERVO_TYPE_MODBUS_1006 = 3,    // Modbus RTU read of two holding registers
  SERVO_TYPE_MODBUS_0066 = 4,    // Modbus RTU write of 0x0062, then read of four registers from 0x0066
  SERVO_TYPE_MODBUS_0436 = 5,    // Modbus RTU read of two holding registers from 0x0436
};

// An absolute position as turns and encoder counts within the turn.
struct TurnsAndCounts {
  std::uint32_t turns = 0;
  std::uint32_t counts = 0;
};

// ---- Modbus RTU

// The CRC-16 of a Modbus RTU frame (initial 0xFFFF, reflected polynomial
// 0xA001), in the order it is sent: low byte first.
std::array<std::uint8_t, 2> ModbusCrc16(const std::uint8_t* bytes, std::size_t count);

// True when the last two bytes of the frame are the CRC of the others.
bool ModbusCrcMatches(const std::uint8_t* frame, std::size_t size);

inline constexpr std::uint8_t kModbusReadHolding = 0x03;
inline constexpr std::uint8_t kModbusWriteSingle = 0x06;

// Station (low 8 bits), function, register and count or value (high byte
// first), and the CRC of those six bytes.
std::array<std::uint8_t, 8> ModbusRequest(std::uint32_t station, std::uint8_t function, std::uint16_t reg,
                                          std::uint16_t value);

// Register pairs hold a 32-bit value as two 16-bit words; which word comes
// first differs between drives.
enum class WordOrder { kHighFirst, kLowFirst };

// The answer to a read of two registers: station, 0x03, byte count 4, two
// registers, CRC. The value, or none when the header or CRC is wrong.
inline constexpr std::size_t kModbusTwoRegisterAnswerSize = 9;
std::optional<std::int32_t> ParseTwoRegisterAnswer(const std::uint8_t* answer, std::uint32_t station,
                                                   WordOrder order);

// The answer to the read of four registers from 0x0066: station, 0x03, byte
// count 8, four registers, CRC. The value of the third (low word) and fourth
// (high word) registers, or none when the header or CRC is wrong.
inline constexpr std::size_t kModbusFourRegisterAnswerSize = 13;
std::optional<std::int32_t> ParseFourRegisterAnswer(const std::uint8_t* answer, std::uint32_t station);

// ---- Handshake (type 0)

std::array<std::uint8_t, 2> HandshakeRequestA(std::uint32_t station);
std::array<std::uint8_t, 4> HandshakeRequestB(std::uint32_t station);
inline constexpr std::array<std::uint8_t, 2> kHandshakeRequestC = {0x80, 0x04};
inline constexpr std::array<std::uint8_t, 2> kHandshakeReplyA = {0x81, 0x04};
inline constexpr std::uint8_t kHandshakeAck = 0x06;
inline constexpr std::uint8_t kHandshakeNak = 0x15;
inline constexpr std::array<std::uint8_t, 2> kHandshakeReady = {0x80, 0x05};

inline constexpr std::size_t kHandshakeAnswerSize = 15;
// Byte 13 of the answer: non-zero when the drive reports an error.
bool HandshakeAnswerFlagged(const std::uint8_t* answer);
// Counts from bytes 7 to 9 (24 bits), turns from bytes 10 and 11 (16 bits).
TurnsAndCounts DecodeHandshakeAnswer(const std::uint8_t* answer);

// ---- ASCII (type 1)

// The station's character: '0' + s up to 9, 'A' + s - 10 above.
std::uint8_t AsciiStationChar(std::uint32_t station);
// SOH, station, "02", STX, "91", ETX and the sum of the seven bytes from
// the station to ETX as two upper-case hexadecimal digits.
std::array<std::uint8_t, 10> AsciiRequest(std::uint32_t station);
inline constexpr std::size_t kAsciiAnswerSize = 14;
// STX, the station's character, 'A' and eight hexadecimal digits, most
// significant first; the value, or none when the answer is not of that form.
std::optional<std::uint32_t> ParseAsciiAnswer(const std::uint8_t* answer, std::uint32_t station);

// ---- Bit stream (type 2)

inline constexpr std::size_t kBitstreamSize = 32;
// The last eight bytes carry a group number (bits 5 to 7) and five data
// bits each; where two carry one group, the one nearer byte 24 counts.
TurnsAndCounts DecodeBitstream(const std::uint8_t* stream);

}  // namespace mvx::servo
