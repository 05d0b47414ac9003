// The servo absolute-encoder reader against drives played over
// pseudo-terminals. Both libraries' readers run these cases; where the
// simulated card's copy differs, the case says so.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "api/servo/servo_frames.h"
#include "mvx/error_codes.h"
#include "tests/api/front/servo_drive.h"
#include "tests/support/temp_root.h"

namespace servotest {
namespace {

constexpr std::uint32_t kSlow = 5000;  // time-out of exchanges the drive answers
constexpr std::uint32_t kFast = 100;   // time-out where the drive stays silent
constexpr std::uint32_t kMedium = 1000;  // where one read runs out but the drive answers the others
constexpr double kUntouched = 123.0;

Bytes WithCrc(Bytes frame) {
  auto crc = mvx::servo::ModbusCrc16(frame.data(), frame.size());
  frame.push_back(crc[0]);
  frame.push_back(crc[1]);
  return frame;
}

// A 15-byte handshake answer: counts in bytes 7 to 9, turns in 10 and 11,
// the error flag in byte 13.
Bytes HandshakeAnswer(std::uint32_t counts, std::uint32_t turns, std::uint8_t flag) {
  Bytes a(15, 0x00);
  a[0] = 0x02;
  a[7] = counts & 0xFF;
  a[8] = (counts >> 8) & 0xFF;
  a[9] = (counts >> 16) & 0xFF;
  a[10] = turns & 0xFF;
  a[11] = (turns >> 8) & 0xFF;
  a[13] = flag;
  return a;
}

Bytes AsciiAnswer(char station, char code, const std::string& digits) {
  std::string a = std::string("\x02") + station + code + digits + "\x03" "47";
  return Bytes(a.begin(), a.end());
}

const Bytes kRequestA3 = {0x83, 0x05};
const Bytes kRequestB3 = {0x00, 0x03, 0xD2, 0x2B};
const Bytes kRequestC = {0x80, 0x04};
const Bytes kAck = {0x06};
const Bytes kNak = {0x15};
const Bytes kAsciiRequest1 = {0x01, '1', '0', '2', 0x02, '9', '1', 0x03, '0', '2'};
const Bytes kAsciiRequest11 = {0x01, 'B', '0', '2', 0x02, '9', '1', 0x03, '1', '3'};
const Bytes kType3Front = {0x01, 0x03, 0x10, 0x06, 0x00, 0x02, 0x20, 0xCA};
const Bytes kType3Tessa = {0x01, 0x03, 0x10, 0x0A, 0x00, 0x02, 0xE0, 0xC9};
const Bytes kType4Select = {0x01, 0x06, 0x00, 0x62, 0x00, 0x02, 0xA9, 0xD5};
const Bytes kType4Read = {0x01, 0x03, 0x00, 0x66, 0x00, 0x04, 0xA4, 0x16};
const Bytes kType5Read = {0x01, 0x03, 0x04, 0x36, 0x00, 0x02, 0x25, 0x35};

class ServoReader : public ::testing::Test {
 protected:
  MvxErrorCode SetCom(int port, std::uint32_t baud, std::uint32_t timeout) {
    return Reader().set_com(port, baud, timeout);
  }
  MvxErrorCode Get(int port, std::uint32_t type, std::uint32_t station, std::uint32_t resolution,
                   std::uint32_t gear, std::int32_t direction, double* out) {
    return Reader().get_abs_position(port, type, station, resolution, gear, direction, out);
  }
  bool Tessa() const { return Reader().tessa; }
  const Bytes& Type3Request() const { return Tessa() ? kType3Tessa : kType3Front; }

  // The driver's copy knows types 0 to 3 only: a drive on the line is never
  // asked, and out stays as it was.
  void ExpectUnknownType(int port, std::uint32_t type) {
    Drive d(port);
    ASSERT_EQ(SetCom(port, 9600, kFast), MVX_SUCCESS);
    d.PlaySilent();
    double out = kUntouched;
    EXPECT_EQ(Get(port, type, 1, 1, 1, 0, &out), MVX_ERR_NOT_SUPPORT_SERVO_TYPE);
    EXPECT_EQ(out, kUntouched);
    d.Join();
    EXPECT_TRUE(d.received().empty());
  }

  mvxtest::TempRoot root_;
};

// ---- checks before the port

TEST_F(ServoReader, PortNeverSetAnswersNotSetWhateverTheRest) {
  struct Args {
    std::uint32_t type, station, resolution, gear;
    std::int32_t direction;
  };
  for (const Args& a : {Args{0, 0, 0, 0, 0}, Args{1, 1, 1, 1, 0}, Args{9, 1, 1, 1, 7}, Args{3, 1, 0, 0, -1}}) {
    double out = kUntouched;
    EXPECT_EQ(Get(77, a.type, a.station, a.resolution, a.gear, a.direction, &out), MVX_ERR_NOT_SET_COM_PORT);
    EXPECT_EQ(out, kUntouched);
  }
}

// COM7 links to nothing, so every read that reaches the port answers
// 0x8000008E: an answer other than that shows a check made before the port.
TEST_F(ServoReader, ArgumentChecksComeBeforeThePortInTheirOrder) {
  std::filesystem::create_directories(root_.path() / "dev");
  std::filesystem::create_symlink(root_.path() / "absent", root_.path() / "dev" / "COM7");
  ASSERT_EQ(SetCom(7, 9600, kFast), MVX_SUCCESS);
  const MvxErrorCode kOpen = MVX_ERR_OPEN_COM_PORT_FAILED, kBad = MVX_ERR_INVALID_INPUT_PARAM,
                     kType = MVX_ERR_NOT_SUPPORT_SERVO_TYPE;
  struct Row {
    std::uint32_t type, station, resolution, gear;
    std::int32_t direction;
    MvxErrorCode front, tessa;
    bool out_written_front, out_written_tessa;  // the protocol ran: out holds 0
  } rows[] = {
      {0, 0, 1, 1, 0, kBad, kBad, true, true},        // handshake needs a station, before the port opens
      {0, 1, 0, 1, 0, kBad, kBad, false, false},      // turns and counts need a resolution
      {2, 1, 1, 0, 0, kBad, kBad, false, false},      // ... and a gear factor
      {1, 1, 0, 0, 0, kOpen, kBad, true, false},      // the copy in the driver wants both for every type
      {3, 1, 0, 0, 0, kOpen, kBad, true, false},
      {0, 1, 1, 1, 2, kBad, kBad, false, false},      // direction 0 or 1 only
      {3, 1, 1, 1, -1, kBad, kBad, false, false},
      {6, 1, 1, 1, 0, kType, kType, false, false},    // unknown type: out stays as it was
      {0xFFFFFFFFu, 1, 1, 1, 0, kType, kType, false, false},
      {6, 1, 1, 1, 2, kBad, kBad, false, false},      // the direction is checked before the type
      {6, 1, 0, 1, 0, kType, kBad, false, false},
      {4, 1, 1, 1, 0, kOpen, kType, true, false},     // the driver's copy knows types 0 to 3
      {5, 1, 1, 1, 0, kOpen, kType, true, false},
      {1, 1, 1, 1, 0, kOpen, kOpen, true, true},
  };
  for (const Row& r : rows) {
    double out = kUntouched;
    SCOPED_TRACE("type " + std::to_string(r.type) + " station " + std::to_string(r.station) + " direction " +
                 std::to_string(r.direction));
    EXPECT_EQ(Get(7, r.type, r.station, r.resolution, r.gear, r.direction, &out), Tessa() ? r.tessa : r.front);
    EXPECT_EQ(out, (Tessa() ? r.out_written_tessa : r.out_written_front) ? 0.0 : kUntouched);
  }
  // A null output is refused before the port is touched.
  EXPECT_EQ(Get(7, 1, 1, 1, 1, 0, nullptr), kBad);
}

TEST_F(ServoReader, LineThatCannotTakeTheSettingsAnswersSetStateFailed) {
  Drive d(8);
  ASSERT_EQ(SetCom(8, 12345, kFast), MVX_SUCCESS);  // no such baud rate
  double out = kUntouched;
  EXPECT_EQ(Get(8, 3, 1, 1, 1, 0, &out), MVX_ERR_SET_COM_PORT_STATE_FAILED);
  EXPECT_EQ(out, 0.0);
  // A second call for the port replaces the settings of its one record.
  ASSERT_EQ(SetCom(8, 19200, kSlow), MVX_SUCCESS);
  d.Play([this](Drive& d) {
    EXPECT_EQ(d.Expect(8), Type3Request());
    termios t = d.pty().LineSettings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    d.Send(WithCrc({0x01, 0x03, 0x04, 0x00, 0x00, 0x00, 0x05}));
  });
  EXPECT_EQ(Get(8, 3, 1, 1, 1, 0, &out), MVX_SUCCESS);
  EXPECT_EQ(out, 5.0);
}

// ---- type 0, handshake

// The whole exchange of station 3: A, B, the drive's ready, C, the answer
// and the acknowledge.
void PlayHandshake(Drive& d, const std::vector<Bytes>& answers) {
  EXPECT_EQ(d.Expect(2), kRequestA3);
  d.Send({0x81, 0x04});
  EXPECT_EQ(d.Expect(4), kRequestB3);
  d.Send({0x06, 0x80, 0x05});
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(d.Expect(2), kRequestC);
    d.Send(answers[i]);
    if (answers[i].size() == 15 && answers[i][13] == 0) {
      EXPECT_EQ(d.Expect(1), kAck);
      return;
    }
    if (i + 1 == answers.size()) return;
    EXPECT_EQ(d.Expect(1), kNak);
    d.Send({0x80, 0x05});
  }
}

TEST_F(ServoReader, HandshakeScalesTurnsAndCountsBySign) {
  for (std::int32_t direction : {0, 1}) {
    Drive d(9);
    ASSERT_EQ(SetCom(9, 9600, kSlow), MVX_SUCCESS);
    d.Play([](Drive& d) { PlayHandshake(d, {HandshakeAnswer(2500, 3, 0)}); });
    double out = 0;
    EXPECT_EQ(Get(9, 0, 3, 10000, 5, direction, &out), MVX_SUCCESS);
    EXPECT_EQ(out, direction == 0 ? 16.25 : -16.25);
    d.Join();
    EXPECT_EQ(d.received(), (Bytes{0x83, 0x05, 0x00, 0x03, 0xD2, 0x2B, 0x80, 0x04, 0x06}));
  }
}

TEST_F(ServoReader, HandshakeFullWidthCountsAndTurns) {
  Drive d(9);
  ASSERT_EQ(SetCom(9, 9600, kSlow), MVX_SUCCESS);
  d.Play([](Drive& d) { PlayHandshake(d, {HandshakeAnswer(0xFFFFFF, 0xFFFF, 0)}); });
  double out = 0;
  EXPECT_EQ(Get(9, 0, 3, 0x1000000, 1, 0, &out), MVX_SUCCESS);
  EXPECT_EQ(out, 65535.0 + 16777215.0 / 16777216.0);
}

TEST_F(ServoReader, HandshakeErrorFlagIsRefusedAndAskedAgain) {
  Drive d(9);
  ASSERT_EQ(SetCom(9, 9600, kSlow), MVX_SUCCESS);
  d.Play([](Drive& d) { PlayHandshake(d, {HandshakeAnswer(1, 1, 1), HandshakeAnswer(2, 2, 0)}); });
  double out = 0;
  EXPECT_EQ(Get(9, 0, 3, 4, 10, 0, &out), MVX_SUCCESS);
  EXPECT_EQ(out, 25.0);
  d.Join();
  EXPECT_EQ(CountFrames(d.received(), kNak), 1);
}

TEST_F(ServoReader, HandshakeErrorFlagThreeTimesFails) {
  Drive d(9);
  ASSERT_EQ(SetCom(9, 9600, kSlow), MVX_SUCCESS);
  Bytes flagged = HandshakeAnswer(1, 1, 1);
  d.Play([&](Drive& d) { PlayHandshake(d, {flagged, flagged, flagged}); });
  double out = kUntouched;
  EXPECT_EQ(Get(9, 0, 3, 10, 10, 0, &out), MVX_ERR_READ_COM_PORT_TIME_OUT);
  EXPECT_EQ(out, 0.0);
  d.Join();
  EXPECT_EQ(CountFrames(d.received(), kRequestC), 3);
  EXPECT_EQ(CountFrames(d.received(), kNak), 2);
  EXPECT_EQ(d.received().back(), 0x04) << "no acknowledge after the last answer";
}

TEST_F(ServoReader, HandshakeWrongReplyStartsAgainFromTheFirstRequest) {
  Drive d(9);
  ASSERT_EQ(SetCom(9, 9600, kSlow), MVX_SUCCESS);
  d.Play([](Drive& d) {
    EXPECT_EQ(d.Expect(2), kRequestA3);
    d.Send({0x81, 0x05});
    PlayHandshake(d, {HandshakeAnswer(5, 1, 0)});
  });
  double out = 0;
  EXPECT_EQ(Get(9, 0, 3, 10, 2, 1, &out), MVX_SUCCESS);
  EXPECT_EQ(out, -3.0);
  d.Join();
  EXPECT_EQ(CountFrames(d.received(), kRequestA3), 2);
}

// A failed read of the answer is refused like a flagged one: it is never
// decoded as a position.
TEST_F(ServoReader, HandshakeShortAnswerIsNoPosition) {
  Drive d(9);
  ASSERT_EQ(SetCom(9, 9600, kMedium), MVX_SUCCESS);
  d.Play([](Drive& d) { PlayHandshake(d, {Bytes(14, 0x00), HandshakeAnswer(1, 4, 0)}); });
  double out = kUntouched;
  EXPECT_EQ(Get(9, 0, 3, 2, 2, 0, &out), MVX_SUCCESS);
  EXPECT_EQ(out, 9.0);
  d.Join();
  EXPECT_EQ(CountFrames(d.received(), kNak), 1);
}

// ---- type 1, ASCII

TEST_F(ServoReader, AsciiReadsEightHexDigitsUnsigned) {
  struct Row {
    std::uint32_t station;
    const Bytes& request;
    char station_char;
    std::int32_t direction;
    double expected;
  } rows[] = {
      {1, kAsciiRequest1, '1', 0, 4294967294.0},
      {11, kAsciiRequest11, 'B', 1, -4294967294.0},
  };
  for (const Row& r : rows) {
    Drive d(10);
    ASSERT_EQ(SetCom(10, 9600, kSlow), MVX_SUCCESS);
    d.Play([&](Drive& d) {
      EXPECT_EQ(d.Expect(10), r.request);
      d.Send(AsciiAnswer(r.station_char, 'A', "FFFFFFFE"));
    });
    double out = 0;
    EXPECT_EQ(Get(10, 1, r.station, 1, 1, r.direction, &out), MVX_SUCCESS);
    EXPECT_EQ(out, r.expected);
  }
}

TEST_F(ServoReader, AsciiWrongAnswersAreAskedAgainUpToThreeTimes) {
  const Bytes wrong_code = AsciiAnswer('1', 'B', "00000010");
  const Bytes wrong_station = AsciiAnswer('2', 'A', "00000010");
  const Bytes not_hex = AsciiAnswer('1', 'A', "0000001G");
  const Bytes good = AsciiAnswer('1', 'A', "0001E240");
  struct Row {
    std::vector<Bytes> answers;
    MvxErrorCode rc;
    double out;
  } rows[] = {
      {{wrong_code, not_hex, good}, MVX_SUCCESS, 123456.0},
      {{wrong_code, wrong_station, not_hex}, MVX_ERR_READ_COM_PORT_TIME_OUT, 0.0},
  };
  for (const Row& r : rows) {
    Drive d(10);
    ASSERT_EQ(SetCom(10, 9600, kSlow), MVX_SUCCESS);
    d.Play([&](Drive& d) {
      for (const Bytes& a : r.answers) {
        EXPECT_EQ(d.Expect(10), kAsciiRequest1);
        d.Send(a);
      }
    });
    double out = kUntouched;
    EXPECT_EQ(Get(10, 1, 1, 1, 1, 0, &out), r.rc);
    EXPECT_EQ(out, r.out);
    d.Join();
    EXPECT_EQ(CountFrames(d.received(), kAsciiRequest1), 3);
  }
}

// ---- type 2, bit stream

Bytes Stream(const std::array<std::uint8_t, 8>& tail) {
  Bytes s(32, 0xE5);
  std::copy(tail.begin(), tail.end(), s.begin() + 24);
  return s;
}

TEST_F(ServoReader, BitstreamDecodesTheGroupsOfTheLastEightBytes) {
  struct Row {
    std::array<std::uint8_t, 8> tail;
    std::uint32_t resolution, gear;
    std::int32_t direction;
    double expected;
  } rows[] = {
      // Groups 0 to 7 with all data bits set: 131,071 counts and 262,143 turns.
      {{0x1F, 0x3F, 0x5F, 0x7F, 0x9F, 0xBF, 0xDF, 0xFF}, 131072, 2, 0, 2.0 * (262143.0 + 131071.0 / 131072.0)},
      // The same bytes in another order; group 7 carries nothing.
      {{0xFF, 0xDF, 0xBF, 0x9F, 0x7F, 0x5F, 0x3F, 0x1F}, 131072, 1, 1, -(262143.0 + 131071.0 / 131072.0)},
      // Group 0 three times and group 1 twice: the byte nearest byte 24 counts;
      // groups nobody carries are 0.
      {{0x01, 0x22, 0x05, 0x07, 0x29, 0x1F, 0x23, 0x1F}, 1000, 1000, 0, 1000.0 * (65.0 / 1000.0)},
      // Group 3 splits: bits 0 and 1 are counts, bits 2 to 4 turns.
      {{0x7F, 0x00, 0x20, 0x40, 0x80, 0xA0, 0xC0, 0xE0}, 4, 1, 0, 7.0 + 3.0 * 32768.0 / 4.0},
  };
  for (const Row& r : rows) {
    Drive d(11);
    ASSERT_EQ(SetCom(11, 9600, kSlow), MVX_SUCCESS);
    d.Send(Stream(r.tail));
    double out = 0;
    EXPECT_EQ(Get(11, 2, 0, r.resolution, r.gear, r.direction, &out), MVX_SUCCESS);
    EXPECT_EQ(out, r.expected);
    EXPECT_TRUE(d.pty().Receive(1, std::chrono::milliseconds(0)).empty()) << "nothing is sent to a streaming drive";
  }
}

TEST_F(ServoReader, BitstreamTimeOutAnswersReadBufferFailed) {
  Drive d(11);
  ASSERT_EQ(SetCom(11, 9600, kFast), MVX_SUCCESS);
  d.Send(Bytes(20, 0x1F));  // short of a whole stream
  double out = kUntouched;
  EXPECT_EQ(Get(11, 2, 0, 10, 10, 0, &out), MVX_ERR_READ_COM_PORT_BUFFER_FAILED);
  EXPECT_EQ(out, 0.0);
}

// A line that hangs up in the middle of the stream gives no position,
// rather than one decoded from the bytes that arrived.
TEST_F(ServoReader, BitstreamCutOffByAHangUpIsNoPosition) {
  Drive d(11);
  ASSERT_EQ(SetCom(11, 57600, kSlow), MVX_SUCCESS);
  d.Play([](Drive& d) {
    // Once the reader has set the line up, part of a stream, then the hang-up.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < end;) {
      termios t = d.pty().LineSettings();
      if (cfgetospeed(&t) == B57600) break;
      std::this_thread::yield();
    }
    d.Send(Bytes(28, 0x1F));
    d.pty().HangUp();
  });
  double out = kUntouched;
  EXPECT_EQ(Get(11, 2, 0, 10, 10, 0, &out), MVX_ERR_READ_COM_PORT_BUFFER_FAILED);
  EXPECT_EQ(out, 0.0);
}

// ---- Modbus types 3 to 5

TEST_F(ServoReader, ModbusType3ReadsItsRegisterPairBigEndian) {
  for (std::int32_t direction : {0, 1}) {
    Drive d(12);
    ASSERT_EQ(SetCom(12, 9600, kSlow), MVX_SUCCESS);
    d.Play([this](Drive& d) {
      EXPECT_EQ(d.Expect(8), Type3Request());
      d.Send(WithCrc({0x01, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFE}));
    });
    double out = 0;
    EXPECT_EQ(Get(12, 3, 1, 1, 1, direction, &out), MVX_SUCCESS);
    EXPECT_EQ(out, direction == 0 ? -2.0 : 2.0);
  }
  Drive d(12);
  d.Play([](Drive& d) {
    EXPECT_EQ(d.Expect(8), WithCrc({0x11, 0x03, 0x10, static_cast<std::uint8_t>(Reader().tessa ? 0x0A : 0x06), 0x00,
                                    0x02}));
    d.Send(WithCrc({0x11, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78}));
  });
  double out = 0;
  EXPECT_EQ(Get(12, 3, 0x111, 1, 1, 0, &out), MVX_SUCCESS) << "the station travels as its low 8 bits";
  EXPECT_EQ(out, 305419896.0);
}

TEST_F(ServoReader, ModbusType3WrongAnswerFailsAtOnce) {
  Bytes good = WithCrc({0x01, 0x03, 0x04, 0x00, 0x00, 0x00, 0x09});
  Bytes bad_crc = good;
  bad_crc[8] ^= 0x01;
  Bytes bad_data = good;
  bad_data[6] = 0x0A;  // the CRC no longer matches the data
  struct Row {
    const char* what;
    Bytes answer;
    std::uint32_t timeout;
  } rows[] = {
      {"bad CRC", bad_crc, kSlow},
      {"corrupted data", bad_data, kSlow},
      {"other station", WithCrc({0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x09}), kSlow},
      {"other function", WithCrc({0x01, 0x04, 0x04, 0x00, 0x00, 0x00, 0x09}), kSlow},
      {"other byte count", WithCrc({0x01, 0x03, 0x05, 0x00, 0x00, 0x00, 0x09}), kSlow},
      {"exception answer", WithCrc({0x01, 0x83, 0x02}), kFast},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Drive d(12);
    ASSERT_EQ(SetCom(12, 9600, r.timeout), MVX_SUCCESS);
    d.Play([&](Drive& d) {
      EXPECT_EQ(d.Expect(8), Type3Request());
      d.Send(r.answer);
    });
    double out = kUntouched;
    EXPECT_EQ(Get(12, 3, 1, 1, 1, 0, &out), MVX_ERR_READ_COM_PORT_BUFFER_FAILED);
    EXPECT_EQ(out, 0.0);
    d.Join();
    EXPECT_EQ(d.received().size(), 8u) << "one attempt";
  }
}

TEST_F(ServoReader, ModbusType4SelectsThenReadsTheThirdAndFourthRegisters) {
  if (Tessa()) return ExpectUnknownType(13, 4);
  Drive d(13);
  ASSERT_EQ(SetCom(13, 9600, kSlow), MVX_SUCCESS);
  Bytes answer = WithCrc({0x01, 0x03, 0x08, 0x01, 0x02, 0x03, 0x04, 0x56, 0x78, 0x12, 0x34});
  Bytes bad_answer = answer;
  bad_answer[12] ^= 0xFF;
  d.Play([&](Drive& d) {
    EXPECT_EQ(d.Expect(8), kType4Select);
    d.Send(WithCrc({0x01, 0x06, 0x00, 0x62, 0x00, 0x03}));  // not the echo: selected again
    EXPECT_EQ(d.Expect(8), kType4Select);
    d.Send(kType4Select);
    EXPECT_EQ(d.Expect(8), kType4Read);
    d.Send(bad_answer);  // CRC wrong: read again
    EXPECT_EQ(d.Expect(8), kType4Read);
    d.Send(answer);
  });
  double out = 0;
  EXPECT_EQ(Get(13, 4, 1, 0, 0, 1, &out), MVX_SUCCESS);
  EXPECT_EQ(out, -305419896.0);
  d.Join();
  EXPECT_EQ(d.received().size(), 32u);
}

TEST_F(ServoReader, ModbusType4GoodEchoStartsTheCountOfReadsAfresh) {
  if (Tessa()) return ExpectUnknownType(13, 4);
  // A good echo resets the count: three reads may follow it.
  Drive d(13);
  ASSERT_EQ(SetCom(13, 9600, kSlow), MVX_SUCCESS);
  d.Play([](Drive& d) {
    EXPECT_EQ(d.Expect(8), kType4Select);
    d.Send(WithCrc({0x01, 0x06, 0x00, 0x62, 0x00, 0x01}));
    EXPECT_EQ(d.Expect(8), kType4Select);
    d.Send(kType4Select);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(d.Expect(8), kType4Read);
      d.Send(WithCrc({0x02, 0x03, 0x08, 0, 0, 0, 0, 0, 1, 0, 0}));  // another station
    }
  });
  double out = kUntouched;
  EXPECT_EQ(Get(13, 4, 1, 0, 0, 0, &out), MVX_ERR_READ_COM_PORT_TIME_OUT);
  EXPECT_EQ(out, 0.0);
}

TEST_F(ServoReader, ModbusType5ReadsLowWordFirst) {
  if (Tessa()) return ExpectUnknownType(14, 5);
  Drive d(14);
  ASSERT_EQ(SetCom(14, 9600, kSlow), MVX_SUCCESS);
  d.Play([](Drive& d) {
    EXPECT_EQ(d.Expect(8), kType5Read);
    d.Send(WithCrc({0x01, 0x03, 0x04, 0x56, 0x78, 0x12, 0x34}));
  });
  double out = 0;
  EXPECT_EQ(Get(14, 5, 1, 0, 0, 0, &out), MVX_SUCCESS);
  EXPECT_EQ(out, 305419896.0);
}

// A drive that never answers: the exchanges that repeat ask three times,
// the others once, and the stream reader asks nothing.
TEST_F(ServoReader, SilentDriveFailsAfterTheAttemptsOfItsProtocol) {
  struct Row {
    std::uint32_t type, station;
    MvxErrorCode rc;
    Bytes request;
    int times;
  } rows[] = {
      {0, 3, MVX_ERR_READ_COM_PORT_TIME_OUT, kRequestA3, 3},
      {1, 1, MVX_ERR_READ_COM_PORT_TIME_OUT, kAsciiRequest1, 3},
      {2, 0, MVX_ERR_READ_COM_PORT_BUFFER_FAILED, {}, 0},
      {3, 1, MVX_ERR_READ_COM_PORT_BUFFER_FAILED, Type3Request(), 1},
      {4, 1, MVX_ERR_READ_COM_PORT_TIME_OUT, kType4Select, 3},
      {5, 1, MVX_ERR_READ_COM_PORT_BUFFER_FAILED, kType5Read, 1},
  };
  for (const Row& r : rows) {
    if (Tessa() && r.type > 3) continue;  // see ExpectUnknownType
    SCOPED_TRACE("type " + std::to_string(r.type));
    Drive d(16);
    ASSERT_EQ(SetCom(16, 9600, kFast), MVX_SUCCESS);
    d.PlaySilent();
    double out = kUntouched;
    EXPECT_EQ(Get(16, r.type, r.station, 10, 2, 0, &out), r.rc);
    EXPECT_EQ(out, 0.0);
    d.Join();
    Bytes all;
    for (int i = 0; i < r.times; ++i) all.insert(all.end(), r.request.begin(), r.request.end());
    EXPECT_EQ(d.received(), all);
  }
}

// Two threads reading one port take turns: each gets its own answer.
TEST_F(ServoReader, ReadsOfOnePortTakeTurns) {
  Drive d(15);
  ASSERT_EQ(SetCom(15, 9600, kSlow), MVX_SUCCESS);
  d.Play([this](Drive& d) {
    for (std::uint8_t value : {1, 2}) {
      EXPECT_EQ(d.Expect(8), Type3Request());
      d.Send(WithCrc({0x01, 0x03, 0x04, 0x00, 0x00, 0x00, value}));
    }
  });
  double a = 0, b = 0;
  MvxErrorCode ra = 1, rb = 1;
  std::thread other([&] { rb = Get(15, 3, 1, 1, 1, 0, &b); });
  ra = Get(15, 3, 1, 1, 1, 0, &a);
  other.join();
  EXPECT_EQ(ra, MVX_SUCCESS);
  EXPECT_EQ(rb, MVX_SUCCESS);
  EXPECT_EQ(a + b, 3.0);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace servotest
