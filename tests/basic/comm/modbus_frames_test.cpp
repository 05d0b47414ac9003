// The Modbus master's frames without a channel: the worked requests byte
// for byte, the CRC of the serial line, the clamps and address checks of
// every function code, and replies the decoder must refuse.
#include "basic/comm/modbus_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zeb/krvzebbasic.h"

namespace zeb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gathers the arguments of one transfer for the builder and the decoder. The unit is fixed at 1,
// so each expected frame below starts with 0x01. The single data pointer is the source for writes
// and the destination for reads, which is why it is not const.
ModbusTransferArgs Args(std::uint8_t function, std::uint16_t start, void* data, std::int32_t count,
                        ModbusDataType type = 0) {
  ModbusTransferArgs a;
  a.unit = 1;
  a.function = function;
  a.start = start;
  a.data = data;
  a.count = count;
  a.type = type;
  return a;
}

// Yields the bare block, from the unit id on, with neither a TCP header nor a CRC. The check is an
// EXPECT because a gtest ASSERT cannot be used in a function that returns a value; after a failure
// the copy still runs with whatever length the builder left.
Bytes Build(const ModbusTransferArgs& a) {
  ModbusRequest r;
  EXPECT_EQ(BuildModbusRequest(a, &r), 0u);
  return Bytes(r.bytes.begin(), r.bytes.begin() + static_cast<std::ptrdiff_t>(r.length));
}

// The CRC goes out low byte first, unlike the big-endian fields before it: a CRC of 0x1774 is
// appended as 74 17. The block is taken by value, so the caller's copy stays without a CRC.
Bytes WithCrc(Bytes b) {
  const std::uint16_t crc = ModbusCrc16(b.data(), b.size());
  b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  b.push_back(static_cast<std::uint8_t>(crc >> 8));
  return b;
}

TEST(ModbusFrames, WorkedFramesComeOutByteForByte) {
  // Reads build with a null data pointer, since the request carries no values.
  EXPECT_EQ(WithCrc(Build(Args(3, 0x006B, nullptr, 3))), (Bytes{0x01, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x74, 0x17}));

  // A coil that is on travels as FF 00, not as the number 1.
  std::uint16_t on = 1;
  EXPECT_EQ(WithCrc(Build(Args(5, 0x00AC, &on, 1))), (Bytes{0x01, 0x05, 0x00, 0xAC, 0xFF, 0x00, 0x4C, 0x1B}));

  // Coils are packed lowest bit first: 1 0 1 1 0 0 1 1 sets bits 0, 2, 3, 6 and 7, giving 0xCD,
  // and the remaining 1 0 gives 0x01. Type 99 here reads one byte per coil.
  std::uint8_t coils[10] = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0};
  const Bytes ten = Build(Args(15, 0x0013, coils, 10, 99));
  EXPECT_EQ(ten, (Bytes{0x01, 0x0F, 0x00, 0x13, 0x00, 0x0A, 0x02, 0xCD, 0x01}));
  const Bytes framed = WithCrc(ten);
  EXPECT_EQ(framed[9], 0x72);
  EXPECT_EQ(framed[10], 0xCB);

  // One 32-bit element takes two registers and four data bytes. -2 is 0xFFFFFFFE, so the low word
  // FF FE precedes the high word FF FF.
  std::int32_t minus_two = -2;
  EXPECT_EQ(Build(Args(16, 1, &minus_two, 1, 3)),
            (Bytes{0x01, 0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0xFF, 0xFE, 0xFF, 0xFF}));
}

TEST(ModbusFrames, CoilValuesTakeTheLowByteOfTheInteger) {
  struct Case {
    ModbusDataType type;
    double value;
    std::uint8_t expected;
  };
  // 256 has a zero low byte; 1.9 truncates to 1; -0.5 to 0.
  const Case cases[] = {{5, 256.0, 0x00}, {5, 1.9, 0xFF}, {5, -0.5, 0x00}, {5, -1.0, 0xFF}, {4, 257.0, 0xFF}};
  // Byte 4 is the high byte of the coil value, FF for on and 00 for off. -1.0 is on because the
  // integer -1 has 0xFF as its low byte, and 257 is on because its low byte is 1.
  for (const Case& c : cases) {
    std::uint8_t element[8] = {};
    if (c.type == 5) std::memcpy(element, &c.value, 8);
    const float f = static_cast<float>(c.value);
    if (c.type == 4) std::memcpy(element, &f, 4);
    EXPECT_EQ(Build(Args(5, 0, element, 1, c.type))[4], c.expected) << c.value;
  }
  std::uint16_t words[1] = {0x0100};  // a 16-bit element gives its low byte directly
  EXPECT_EQ(Build(Args(5, 0, words, 1, 0))[4], 0x00);
}

TEST(ModbusFrames, ChecksAndClampsInTheirOrder) {
  struct Case {
    std::uint8_t function;
    std::uint16_t start;
    std::int32_t count;
    ModbusDataType type;
    bool with_data;
    std::uint32_t code;
    unsigned quantity;  // bytes 4-5 of a built request
  };
  // The start plus the quantity must stay below 65536: 0xFFFF + 1 is already refused. For code 3,
  // 0xFF00 + 300 fails although the clamped 125 would fit, as the code 4 row shows. Reads are
  // clamped, while writes with too many elements are refused. Quantities count registers, so 10
  // doubles ask for 40. In the last code 16 row, 16385 doubles make 65540 registers, which would
  // pass as 4 if cut to 16 bits.
  const Case cases[] = {
      {3, 0xFFFF, 1, 0, false, ZEB_ERR_MODBUS_ADDRESS, 0},
      {4, 0xFFFF, 1, 0, false, ZEB_ERR_MODBUS_ADDRESS, 0},
      {3, 0xFF00, 300, 0, false, ZEB_ERR_MODBUS_ADDRESS, 0},  // range tested before the clamp
      {4, 0xFF00, 300, 0, false, 0, 125},                     // clamped, then tested
      {1, 0, 3000, 0, false, 0, 2000},
      {2, 0xF830, 3000, 0, false, ZEB_ERR_MODBUS_ADDRESS, 0},  // 0xF830 + 2000 passes the end
      {1, 0, 0, 0, false, ZEB_ERR_MODBUS_ADDR_COUNT, 0},
      {1, 0, 0x10000, 0, false, ZEB_ERR_MODBUS_ADDR_COUNT, 0},  // only the low 16 bits count
      {3, 0, 0, 0, false, ZEB_ERR_MODBUS_ADDR_COUNT, 0},
      {3, 0, 10, 5, false, 0, 40},
      {3, 0, 200, 2, false, 0, 125},
      {3, 0, 1, 6, false, ZEB_ERR_INVALID_PARAM, 0},  // no register type
      {4, 0, 1, -1, false, ZEB_ERR_INVALID_PARAM, 0},
      {5, 0, 1, 0, false, ZEB_ERR_INVALID_PARAM, 0},  // no source
      {6, 0, 1, 0, false, ZEB_ERR_INVALID_PARAM, 0},
      {6, 0, 1, 2, true, ZEB_ERR_INVALID_PARAM, 0},  // one register holds no 32-bit value
      {6, 0, 1, 7, true, ZEB_ERR_INVALID_PARAM, 0},
      {15, 0, 10, 0, false, ZEB_ERR_INVALID_PARAM, 0},
      {15, 0, 801, 0, true, ZEB_ERR_MODBUS_ADDR_COUNT, 0},  // more coils than one request carries
      {15, 0, 800, 0, true, 0, 800},
      {15, 0, 0, 0, true, ZEB_ERR_MODBUS_ADDR_COUNT, 0},
      {15, 0xFFFE, 2, 0, true, ZEB_ERR_MODBUS_ADDRESS, 0},
      {16, 0, 60, 5, true, ZEB_ERR_MODBUS_ADDR_COUNT, 0},  // 240 registers: refused, nothing sent
      {16, 0, 25, 5, true, 0, 100},
      {16, 0xFF00, 300, 0, true, ZEB_ERR_MODBUS_ADDRESS, 0},
      {16, 0, 0, 0, true, ZEB_ERR_MODBUS_ADDR_COUNT, 0},
      {16, 0, 1, 8, true, ZEB_ERR_INVALID_PARAM, 0},
      {16, 0, 16385, 5, true, ZEB_ERR_MODBUS_ADDRESS, 0},  // the register count does not wrap
      {7, 0, 1, 0, true, ZEB_ERR_MODBUS_FUNCTION, 0},
      {0, 0, 1, 0, true, ZEB_ERR_MODBUS_FUNCTION, 0},
  };
  // Zeros serve as source for each type. The row of 16385 doubles asks for more than this buffer
  // holds, so it relies on the refusal coming before the data is read.
  std::vector<double> buffer(1024, 0.0);
  for (const Case& c : cases) {
    ModbusRequest r;
    const std::uint32_t code =
        BuildModbusRequest(Args(c.function, c.start, c.with_data ? buffer.data() : nullptr, c.count, c.type), &r);
    EXPECT_EQ(code, c.code) << "function " << int(c.function) << " start " << c.start << " count " << c.count;
    if (code == 0) {
      EXPECT_EQ((r.bytes[4] << 8) | r.bytes[5], static_cast<int>(c.quantity)) << int(c.function);
    } else {
      // A refused request must have length 0, so that no partly built frame can be sent.
      EXPECT_EQ(r.length, 0u);
    }
  }
}

// Words go lowest first, but the two bytes within a word go high byte first. For 1.5 that puts
// three zero words ahead of 3F F8.
TEST(ModbusFrames, RegistersTravelLeastSignificantWordFirst) {
  const double d = 1.5;  // 0x3FF8000000000000
  EXPECT_EQ(Build(Args(16, 0, const_cast<double*>(&d), 1, 5)),
            (Bytes{0x01, 0x10, 0x00, 0x00, 0x00, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0xF8}));
  const float f = -2.0f;  // 0xC0000000
  EXPECT_EQ(Build(Args(16, 0, const_cast<float*>(&f), 1, 4)),
            (Bytes{0x01, 0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00, 0xC0, 0x00}));
}

TEST(ModbusFrames, DecodesRegistersOfEveryType) {
  // Two u32 values 0x00020001 and 0xFFFFFFFE as they come off the line.
  const Bytes reply{0x01, 0x03, 0x08, 0x00, 0x01, 0x00, 0x02, 0xFF, 0xFE, 0xFF, 0xFF};
  std::uint32_t u[2] = {};
  // The first two words are 0x0001 and 0x0002; the second is the high half, hence 0x00020001.
  ASSERT_EQ(DecodeModbusReply(reply.data(), reply.size(), Args(3, 0, u, 2, 2)), 0u);
  EXPECT_EQ(u[0], 0x00020001u);
  EXPECT_EQ(u[1], 0xFFFFFFFEu);
  std::int16_t s[4] = {};
  // The same eight bytes read as four signed words give 1, 2, -2 and -1. The reply says code 3
  // while the arguments say 4, and it still decodes: pairing a reply with its request is left to
  // ModbusReplyMatches.
  ASSERT_EQ(DecodeModbusReply(reply.data(), reply.size(), Args(4, 0, s, 4, 1)), 0u);
  EXPECT_EQ(s[2], -2);
}

TEST(ModbusFrames, RefusedRepliesLeaveTheBufferUnchanged) {
  struct Case {
    const char* what;
    Bytes reply;
    std::int32_t count;
    ModbusDataType type;
    std::uint32_t code;
  };
  // Each row breaks one length or code rule. One 16-bit register needs a byte count of 2, not 3; a
  // double needs 8 bytes, not 6; eight bits need 1 byte, not 2.
  const Case cases[] = {
      {"a byte count one too large", {0x01, 0x03, 0x03, 0x00, 0x01, 0x00}, 1, 0, ZEB_ERR_MODBUS_READ},
      {"a double short by a register", {0x01, 0x03, 0x06, 0, 1, 0, 2, 0, 3}, 1, 5, ZEB_ERR_MODBUS_READ},
      {"fewer values than asked", {0x01, 0x04, 0x02, 0x00, 0x01}, 2, 0, ZEB_ERR_MODBUS_READ},
      {"a frame shorter than its count", {0x01, 0x03, 0x04, 0x00, 0x01}, 2, 0, ZEB_ERR_MODBUS_READ},
      {"bits: a wrong byte count", {0x01, 0x01, 0x02, 0xFF, 0xFF}, 8, 0, ZEB_ERR_MODBUS_READ},
      {"an exception", {0x01, 0x83, 0x02}, 1, 0, ZEB_ERR_MODBUS_FUNCTION},
      {"an unknown function", {0x01, 0x07, 0x00}, 1, 0, ZEB_ERR_MODBUS_FUNCTION},
  };
  for (const Case& c : cases) {
    std::uint8_t buffer[16];
    // The fill pattern makes a partial write visible. Sixteen bytes hold the largest result asked
    // for, eight bits as 16-bit elements.
    std::memset(buffer, 0xA5, sizeof buffer);
    // Masking off the top bit recovers the requested code from an exception reply: 0x83 becomes 3.
    EXPECT_EQ(DecodeModbusReply(c.reply.data(), c.reply.size(), Args(c.reply[1] & 0x7F, 0, buffer, c.count, c.type)),
              c.code)
        << c.what;
    for (std::uint8_t b : buffer) ASSERT_EQ(b, 0xA5) << c.what;
  }
}

// Each bit is widened to a whole element of the caller's type, 2 bytes for type 0 and 8 for type
// 5, with the value 0 or 1.
TEST(ModbusFrames, BitsGoIntoElementsOfTheType) {
  const Bytes reply{0x01, 0x02, 0x02, 0xCD, 0x01};  // 1 0 1 1 0 0 1 1 1 0
  std::uint16_t words[10] = {};
  ASSERT_EQ(DecodeModbusReply(reply.data(), reply.size(), Args(2, 0, words, 10, 0)), 0u);
  const std::uint16_t expected[10] = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0};
  EXPECT_EQ(0, std::memcmp(words, expected, sizeof words));
  double doubles[10] = {};
  ASSERT_EQ(DecodeModbusReply(reply.data(), reply.size(), Args(1, 0, doubles, 10, 5)), 0u);
  // Elements 8 and 9 come from bits 0 and 1 of the second data byte, 0x01, so they prove that
  // decoding moves on past the first byte.
  EXPECT_EQ(doubles[8], 1.0);
  EXPECT_EQ(doubles[9], 0.0);
  // A read without a buffer builds a request without complaint, so the missing destination is
  // caught here, even for a well-formed reply.
  EXPECT_EQ(DecodeModbusReply(reply.data(), reply.size(), Args(1, 0, nullptr, 10, 5)), ZEB_ERR_INVALID_PARAM);
}

// Limits count the block without a CRC. 125 registers need 3 + 250 = 253 bytes, and 2000 bits also
// pack into 250 data bytes. A write is answered with 6 bytes, however long its request was.
TEST(ModbusFrames, ReplyLimitsAndMatches) {
  const Bytes read125{0x01, 0x03, 0x00, 0x00, 0x00, 0x7D};
  EXPECT_EQ(ModbusReplyLimit(read125.data(), read125.size()), 253u);
  const Bytes bits2000{0x01, 0x01, 0x00, 0x00, 0x07, 0xD0};
  EXPECT_EQ(ModbusReplyLimit(bits2000.data(), bits2000.size()), 253u);
  const Bytes write{0x01, 0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00};
  EXPECT_EQ(ModbusReplyLimit(write.data(), write.size()), 6u);
  // An exception repeats the request's code with the top bit set, 3 becoming 0x83. It has to
  // match, so that the decoder can report it as a function error rather than have it passed over
  // as a stray reply.
  const Bytes exception{0x01, 0x83, 0x02}, other_unit{0x02, 0x03, 0x00}, other_code{0x01, 0x04, 0x00};
  EXPECT_TRUE(ModbusReplyMatches(read125.data(), exception.data(), exception.size()));
  EXPECT_FALSE(ModbusReplyMatches(read125.data(), other_unit.data(), other_unit.size()));
  EXPECT_FALSE(ModbusReplyMatches(read125.data(), other_code.data(), other_code.size()));
}

}  // namespace
}  // namespace zeb
