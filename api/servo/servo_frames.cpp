/*
 * Builds the request frames of the serial servo protocols and turns the drives' answers into
 * numbers, from nothing but the arguments. Modbus requests and answers share one CRC routine, so
 * what is sent and what is accepted follow the same rule. Those parsers check the header and CRC
 * before they take any register, and the ASCII parser checks each digit as it goes; both return
 * none on a mismatch. The handshake and bit-stream decoders check nothing. Buffers arrive as bare
 * pointers, so the caller must supply the full answer size of the protocol.
 */
#include "api/servo/servo_frames.h"

namespace mvx::servo {

namespace {

std::uint8_t Low8(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFFu); }

std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// Joins the words as unsigned and converts last, so a set top bit gives a negative value: 0xFFFF
// and 0xFFFE make -2.
std::int32_t FromWords(std::uint16_t high, std::uint16_t low) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(high) << 16) | low);
}

// The answer's station, function and byte count, and its CRC.
bool ModbusAnswerHeaderOk(const std::uint8_t* answer, std::size_t size, std::uint32_t station,
                          std::uint8_t byte_count) {
  // Only the low 8 bits of the station are compared, because ModbusRequest sends no more than
  // those.
  return answer[0] == Low8(station) && answer[1] == kModbusReadHolding && answer[2] == byte_count &&
         ModbusCrcMatches(answer, size);
}

int HexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::uint8_t HexDigit(unsigned v) { return static_cast<std::uint8_t>("0123456789ABCDEF"[v & 0xFu]); }

}  // namespace

std::array<std::uint8_t, 2> ModbusCrc16(const std::uint8_t* bytes, std::size_t count) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return {static_cast<std::uint8_t>(crc & 0xFFu), static_cast<std::uint8_t>(crc >> 8)};
}

bool ModbusCrcMatches(const std::uint8_t* frame, std::size_t size) {
  // Keeps size - 2 from wrapping around and leaves at least one byte for the CRC to cover.
  if (size < 3) return false;
  auto crc = ModbusCrc16(frame, size - 2);
  return frame[size - 2] == crc[0] && frame[size - 1] == crc[1];
}

std::array<std::uint8_t, 8> ModbusRequest(std::uint32_t station, std::uint8_t function, std::uint16_t reg,
                                          std::uint16_t value) {
  std::array<std::uint8_t, 8> f = {Low8(station),
                                   function,
                                   static_cast<std::uint8_t>(reg >> 8),
                                   static_cast<std::uint8_t>(reg & 0xFFu),
                                   static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value & 0xFFu),
                                   0,
                                   0};
  auto crc = ModbusCrc16(f.data(), 6);
  f[6] = crc[0];
  f[7] = crc[1];
  return f;
}

std::optional<std::int32_t> ParseTwoRegisterAnswer(const std::uint8_t* answer, std::uint32_t station,
                                                   WordOrder order) {
  if (!ModbusAnswerHeaderOk(answer, kModbusTwoRegisterAnswerSize, station, 4)) return std::nullopt;
  std::uint16_t first = Word(answer + 3), second = Word(answer + 5);
  return order == WordOrder::kHighFirst ? FromWords(first, second) : FromWords(second, first);
}

std::optional<std::int32_t> ParseFourRegisterAnswer(const std::uint8_t* answer, std::uint32_t station) {
  if (!ModbusAnswerHeaderOk(answer, kModbusFourRegisterAnswerSize, station, 8)) return std::nullopt;
  // Bytes 3 to 6, the first two registers, are covered by the CRC but not used.
  return FromWords(Word(answer + 9), Word(answer + 7));
}

std::array<std::uint8_t, 2> HandshakeRequestA(std::uint32_t station) { return {Low8(station + 0x80u), 0x05}; }

std::array<std::uint8_t, 4> HandshakeRequestB(std::uint32_t station) {
  // The last byte brings the sum of the four to zero in its low 8 bits: station 1 gives 00 01 D2
  // 2D, which add up to 0x100.
  return {0x00, Low8(station), 0xD2, Low8(0x2Eu - station)};
}

bool HandshakeAnswerFlagged(const std::uint8_t* answer) { return answer[13] != 0; }

TurnsAndCounts DecodeHandshakeAnswer(const std::uint8_t* a) {
  TurnsAndCounts t;
  t.counts = a[7] | (std::uint32_t{a[8]} << 8) | (std::uint32_t{a[9]} << 16);
  t.turns = a[10] | (std::uint32_t{a[11]} << 8);
  return t;
}

std::uint8_t AsciiStationChar(std::uint32_t station) {
  return station <= 9 ? Low8('0' + station) : Low8('A' + station - 10);
}

std::array<std::uint8_t, 10> AsciiRequest(std::uint32_t station) {
  std::array<std::uint8_t, 10> f = {0x01, AsciiStationChar(station), '0', '2', 0x02, '9', '1', 0x03, 0, 0};
  unsigned sum = 0;
  // The leading 0x01 stays out of the sum. For station 1 the sum is 0x102, of which the low byte
  // is sent as '0', '2'.
  for (int i = 1; i <= 7; ++i) sum += f[i];
  f[8] = HexDigit((sum >> 4) & 0xFu);
  f[9] = HexDigit(sum & 0xFu);
  return f;
}

std::optional<std::uint32_t> ParseAsciiAnswer(const std::uint8_t* a, std::uint32_t station) {
  if (a[0] != 0x02 || a[1] != AsciiStationChar(station) || a[2] != 'A') return std::nullopt;
  std::uint32_t v = 0;
  for (int i = 3; i <= 10; ++i) {
    int d = HexValue(a[i]);
    if (d < 0) return std::nullopt;
    // Eight digits of four bits fill the 32 bits exactly, so none is shifted out: "0001E240" gives
    // 123456.
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  return v;
}

TurnsAndCounts DecodeBitstream(const std::uint8_t* stream) {
  std::uint32_t slot[8] = {};
  // Runs downwards so that the byte with the lower index is stored last and wins. A group that no
  // byte carries stays 0.
  for (int i = 31; i >= 24; --i) slot[stream[i] >> 5] = stream[i] & 0x1Fu;
  TurnsAndCounts t;
  t.counts = slot[0] + (slot[1] << 5) + (slot[2] << 10) + ((slot[3] & 3u) << 15);
  // Group 3 is split: its low two bits top the 17-bit counts, its upper three start the turns. A
  // byte 0x65 is group 3 with data 5, adding 32768 counts and 1 turn. Group 7 enters neither
  // value.
  t.turns = ((slot[3] & 0x1Cu) / 4) + (slot[4] << 3) + (slot[5] << 8) + (slot[6] << 13);
  return t;
}

}  // namespace mvx::servo
