// The COM stream statements on a real segment, port COM3 a pseudo-terminal
// linked under the test's root.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "basic/comm/com_streams.h"
#include "basic/comm/vr_region.h"
#include "basic/core/global_mem.h"
#include "basic/core/report.h"
#include "tests/basic/comm/hang_guard.h"
#include "tests/basic/comm/loopback_peer.h"
#include "tests/basic/comm/statement_rows.h"
#include "tests/basic/core/segment_fixture.h"
#include "tests/platform/serial/pty_pair.h"
#include "zeb/krvzebbasic.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace commtest;

constexpr char kNotOpen[] = "The Serial Port is not open.";

// Makes a pseudo-terminal reachable as COM3 before the test body runs, so that the statements
// drive a real descriptor while pty_ plays the device at the far end. A test opens the port
// itself. The port map outlives a single test, so TearDown has to empty it, or the next open of id
// 3 would be refused as already used.
class ComStreamsTest : public zebcoretest::SegmentTest {
 protected:
  void SetUp() override {
    SegmentTest::SetUp();
    pty_ = std::make_unique<mvxtest::PtyPair>(3);
  }
  // The channels go first, while the line they hold and the segment still exist; the base class
  // comes last because it undoes what SetUp did first.
  void TearDown() override {
    zeb::ComPortMap().clear();
    pty_.reset();
    SegmentTest::TearDown();
  }
  std::unique_ptr<mvxtest::PtyPair> pty_;
};

TEST_F(ComStreamsTest, EveryRefusalAnswersItsCodeAndMessage) {
  // With COM3 open, the second open is refused for the used id, and the other rows on port 3 can
  // fail only through their remaining arguments.
  ASSERT_EQ(ZBAS_OpenComPort(3), 0u);
  std::uint8_t buf[4] = {1, 2, 3, 4};
  // A row holds a label, the call, the code and the message expected after it; kUnchanged marks a
  // refusal that leaves the message as it was. The rows past the cells measure the end of the
  // block against 510000 cells: 509000 + 1001 is 510001, one too many, and so is 510000 + 1. Keep
  // both kinds of bad id: 0 fails the range check, while 4 is a valid id that was not opened.
  const Row rows[] = {
      {"open id 0", [] { return ZBAS_OpenComPort(0); }, ZEB_ERR_COM_ID, "the input param of portId is wrong."},
      {"open id -1", [] { return ZBAS_OpenComPort(-1); }, ZEB_ERR_COM_ID, "the input param of portId is wrong."},
      {"open twice", [] { return ZBAS_OpenComPort(3); }, ZEB_ERR_COM_ID, "the serial port id has been used."},
      {"close id 0", [] { return ZBAS_CloseComPort(0); }, ZEB_ERR_COM_ID, "the input param of portId is wrong."},
      {"set id 0", [] { return ZBAS_SetComPort(0, 9600, 0, 1, 8); }, ZEB_ERR_COM_ID,
       "the input param of portId is wrong."},
      {"set not open", [] { return ZBAS_SetComPort(4, 9600, 0, 1, 8); }, ZEB_ERR_COM_OPEN, kNotOpen},
      {"set parity 3", [] { return ZBAS_SetComPort(3, 9600, 3, 1, 8); }, ZEB_ERR_COM_CFG, kUnchanged},
      {"set stop bits 0", [] { return ZBAS_SetComPort(3, 9600, 0, 0, 8); }, ZEB_ERR_COM_CFG, kUnchanged},
      {"set baud -1", [] { return ZBAS_SetComPort(3, -1, 0, 1, 8); }, ZEB_ERR_COM_SET_CFG,
       "Set ComPort error: Invalid argument"},
      {"write id 0", [&] { return ZBAS_WriteComStream(0, buf, 1); }, ZEB_ERR_COM_CFG,
       "The input param of portID or num is wrong."},
      {"write num 0", [&] { return ZBAS_WriteComStream(3, buf, 0); }, ZEB_ERR_COM_CFG,
       "The input param of portID or num is wrong."},
      {"write not open", [&] { return ZBAS_WriteComStream(4, buf, 1); }, ZEB_ERR_COM_OPEN, kNotOpen},
      {"read num -1", [&] { return ZBAS_ReadComStream(3, buf, -1); }, ZEB_ERR_COM_CFG,
       "The input param of portID or num is wrong."},
      {"read not open", [&] { return ZBAS_ReadComStream(4, buf, 1); }, ZEB_ERR_COM_OPEN, kNotOpen},
      {"write VR first -1", [] { return ZBAS_WriteComStreamVR(3, -1, 1); }, ZEB_ERR_COM_CFG,
       "The Input param of portId or Num or vr_start is wrong."},
      {"write VR num 0", [] { return ZBAS_WriteComStreamVR(3, 0, 0); }, ZEB_ERR_COM_CFG,
       "The Input param of portId or Num or vr_start is wrong."},
      {"write VR past the cells", [] { return ZBAS_WriteComStreamVR(3, 509000, 1001); }, ZEB_ERR_COM_CFG,
       "The Input param of portId or Num or vr_start is wrong."},
      {"write VR not open", [] { return ZBAS_WriteComStreamVR(4, 0, 1); }, ZEB_ERR_COM_OPEN, kNotOpen},
      {"read VR id 0", [] { return ZBAS_ReadComStreamVR(0, 0, 1); }, ZEB_ERR_COM_CFG,
       "The Input param of portId or Num is wrong."},
      {"read VR num 0", [] { return ZBAS_ReadComStreamVR(3, 0, 0); }, ZEB_ERR_COM_CFG,
       "The Input param of portId or Num is wrong."},
      {"read VR first -1", [] { return ZBAS_ReadComStreamVR(3, -1, 1); }, ZEB_ERR_COM_CFG,
       "The Input param of portId or Num or vr_start is wrong."},
      {"read VR past the cells", [] { return ZBAS_ReadComStreamVR(3, 510000, 1); }, ZEB_ERR_COM_CFG,
       "The Input param of portId or Num or vr_start is wrong."},
      {"read VR not open", [] { return ZBAS_ReadComStreamVR(4, 0, 1); }, ZEB_ERR_COM_OPEN, kNotOpen},
      {"reset id 0", [] { return ZBAS_ResetComBuffer(0); }, ZEB_ERR_COM_ID, "The PortId is wrong."},
      {"reset not open", [] { return ZBAS_ResetComBuffer(4); }, ZEB_ERR_COM_OPEN, kNotOpen},
  };
  CheckRows(rows);
  EXPECT_TRUE(pty_->Receive(1, std::chrono::milliseconds(50)).empty()) << "no refused statement wrote";
  // The first channel stays open; closing an id that is not open answers 0.
  ClearReport();
  ASSERT_EQ(ZBAS_WriteComStream(3, buf, 2), 0u);
  EXPECT_EQ(pty_->Receive(2, std::chrono::seconds(10)), (Bytes{1, 2}));
  EXPECT_EQ(ZBAS_CloseComPort(8), 0u);
  EXPECT_EQ(ZBAS_CloseComPort(3), 0u);
  EXPECT_EQ(ErrorWord(), 0u);
  EXPECT_EQ(zeb::LastMessage(), kUnchanged);
  EXPECT_EQ(ZBAS_WriteComStream(3, buf, 1), ZEB_ERR_COM_OPEN);
}

TEST_F(ComStreamsTest, AFailedOpenLeavesNoEntryAndTheIdCanBeOpenedLater) {
  const auto link = platform::RootSubdir("dev") / "COM9";
  // The link exists but its target does not, so the open reaches the system and fails there with
  // the missing-file error instead of being refused for its id.
  std::filesystem::create_symlink(root_.path() / "missing", link);
  ClearReport();
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZBAS_OpenComPort(9), ZEB_ERR_COM_OPEN);
  const std::string diagnostic = testing::internal::GetCapturedStderr();
  EXPECT_NE(diagnostic.find("\tInit com port(COM9) failed with No such file or directory\n"), std::string::npos)
      << diagnostic;
  EXPECT_EQ(zeb::LastMessage(), kUnchanged);
  // A leftover entry would make the later open answer that the id is used.
  EXPECT_EQ(zeb::ComPortMap().count(9), 0u);
  // The dangling link has to go first, because the new pair needs the name COM9 for its own link.
  std::filesystem::remove(link);
  mvxtest::PtyPair com9(9);
  EXPECT_EQ(ZBAS_OpenComPort(9), 0u);
}

TEST_F(ComStreamsTest, SetComPortAppliesInOrderAndRefusesBadValuesBeforeTouchingTheLine) {
  ASSERT_EQ(ZBAS_OpenComPort(3), 0u);
  const termios before = pty_->LineSettings();
  // Speed, stop bits and size are fine here and parity alone is bad; a check made step by step
  // would already have changed the speed to 19200.
  EXPECT_EQ(ZBAS_SetComPort(3, 19200, 3, 2, 7), ZEB_ERR_COM_CFG);
  const termios unchanged = pty_->LineSettings();
  EXPECT_EQ(unchanged.c_cflag, before.c_cflag) << "parity 3 changes nothing";
  EXPECT_EQ(cfgetospeed(&unchanged), cfgetospeed(&before));

  ClearReport();
  // Size 9 is found out while the settings are being applied, which is why the code differs from
  // the parity refusal and the earlier settings stay in force.
  EXPECT_EQ(ZBAS_SetComPort(3, 19200, 2, 2, 9), ZEB_ERR_COM_SET_CFG);
  EXPECT_EQ(zeb::LastMessage(), "Set ComPort error: invalid character_size value");
  // Baud rate, flow control, parity and stop bits came first. (A
  // pseudo-terminal shows parity as input checking with the odd flag, and
  // keeps 8 data bits whatever is asked.)
  const termios t = pty_->LineSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  EXPECT_NE(t.c_iflag & INPCK, 0u);
  EXPECT_EQ(t.c_cflag & PARODD, 0u) << "parity 2 is even";
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);

  // This call turns the earlier values around: 19200 becomes 4800, even becomes odd, two stop bits
  // become one. It shows that flags are cleared as well as set.
  EXPECT_EQ(ZBAS_SetComPort(3, 4800, 1, 1, 8), 0u);
  const termios odd = pty_->LineSettings();
  EXPECT_EQ(cfgetospeed(&odd), static_cast<speed_t>(B4800));
  EXPECT_NE(odd.c_cflag & PARODD, 0u) << "parity 1 is odd";
  EXPECT_EQ(odd.c_cflag & CSTOPB, 0u);
}

TEST_F(ComStreamsTest, BytesAndVrValuesCrossTheLine) {
  ASSERT_EQ(ZBAS_OpenComPort(3), 0u);
  const Bytes out{0x00, 0x41, 0xFF};
  ASSERT_EQ(ZBAS_WriteComStream(3, out.data(), 3), 0u);
  EXPECT_EQ(pty_->Receive(3, std::chrono::seconds(10)), out);
  pty_->Send({0x10, 0x00, 0x20});
  Bytes in(3, 0xEE);
  ASSERT_EQ(ZBAS_ReadComStream(3, in.data(), 3), 0u);
  EXPECT_EQ(in, (Bytes{0x10, 0x00, 0x20}));

  // A value is cut to a whole number and its low byte is sent: 65.9 gives 65, or 0x41; -1 gives
  // 0xFF; 300 is 0x12C and leaves 0x2C.
  zeb::vr::Write(10, 65.9);
  zeb::vr::Write(11, -1.0);
  zeb::vr::Write(12, 300.0);
  ASSERT_EQ(ZBAS_WriteComStreamVR(3, 10, 3), 0u);
  EXPECT_EQ(pty_->Receive(3, std::chrono::seconds(10)), (Bytes{0x41, 0xFF, 0x2C}));
  // Reading takes the byte as signed: 0x7F is 127, and 0x80 is 128 - 256 = -128.
  pty_->Send({0x7F, 0x80});
  ASSERT_EQ(ZBAS_ReadComStreamVR(3, 20, 2), 0u);
  EXPECT_EQ(zeb::vr::Read(20), 127.0);
  EXPECT_EQ(zeb::vr::Read(21), -128.0);
}

TEST_F(ComStreamsTest, LineFailuresAnswerTheirCodesAtOnceEveryTimeAndLeaveTheRegisters) {
  ASSERT_EQ(ZBAS_OpenComPort(3), 0u);
  zeb::vr::Write(30, 5.0);
  pty_->HangUp();
  std::uint8_t buf[2] = {};
  // The discard's pass is 1000 ms: one that fails before it did not wait.
  const auto at_once = std::chrono::milliseconds(500);
  // Repeating the calls shows that a failure leaves the port open and able to answer again: a lost
  // entry would turn the next code into the not-open one.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(Guarded("a VR read", [] { return ZBAS_ReadComStreamVR(3, 30, 1); }).first, ZEB_ERR_COM_READ_VR);
    EXPECT_EQ(zeb::LastMessage(), "ReadComStreamVR error: read: End of file");
    EXPECT_EQ(zeb::vr::Read(30), 5.0);
    EXPECT_EQ(Guarded("a read", [&] { return ZBAS_ReadComStream(3, buf, 2); }).first, ZEB_ERR_COM_READ);
    EXPECT_EQ(zeb::LastMessage(), "Read ComStream error: read: End of file");
    EXPECT_EQ(Guarded("a write", [&] { return ZBAS_WriteComStream(3, buf, 2); }).first, ZEB_ERR_COM_WRITE);
    EXPECT_EQ(zeb::LastMessage(), "WriteComStream error: write: Input/output error");
    EXPECT_EQ(Guarded("a VR write", [] { return ZBAS_WriteComStreamVR(3, 30, 1); }).first, ZEB_ERR_COM_WRITE_VR);
    EXPECT_EQ(zeb::LastMessage(), "WriteComStreamVR error: write: Input/output error");
    // The time counts here because the discard waits by design: a pass on a working line lasts
    // 1000 ms, so under 500 ms means the error ended it.
    const auto [code, took] = Guarded("a discard", [] { return ZBAS_ResetComBuffer(3); });
    EXPECT_EQ(code, ZEB_ERR_COM_RESET);
    EXPECT_LT(took, at_once);
    EXPECT_EQ(zeb::LastMessage(), "Reset Com Port buffer error: read: End of file");
  }
  // The port opens again on a line that works.
  EXPECT_EQ(ZBAS_CloseComPort(3), 0u);
  // The old pair is destroyed before the new one is built, since both use the name COM3.
  pty_.reset();
  pty_ = std::make_unique<mvxtest::PtyPair>(3);
  ASSERT_EQ(ZBAS_OpenComPort(3), 0u);
  pty_->Send({0x21});
  ASSERT_EQ(ZBAS_ReadComStream(3, buf, 1), 0u);
  EXPECT_EQ(buf[0], 0x21);
}

TEST_F(ComStreamsTest, AReadThatTheFarEndLeavesInTheMiddleAnswersItsCodeAtOnce) {
  ASSERT_EQ(ZBAS_OpenComPort(3), 0u);
  // The far end sends part of what is read, then hangs up (a read that
  // starts late meets a line that hung up, which must answer the same).
  pty_->Send({0x01});
  std::thread hang_up([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty_->HangUp();
  });
  std::uint8_t buf[4] = {};
  const std::uint32_t code = Guarded("a read the far end leaves", [&] { return ZBAS_ReadComStream(3, buf, 4); }).first;
  // The thread uses pty_ and has to end before the fixture does; a std::thread destroyed while
  // joinable ends the program.
  hang_up.join();
  EXPECT_EQ(code, ZEB_ERR_COM_READ);
}

TEST_F(ComStreamsTest, ResetComBufferTakesOnePassOnAQuietLineAndTwoWith700BytesWaiting) {
  ASSERT_EQ(ZBAS_OpenComPort(3), 0u);
  auto t0 = Clock::now();
  // A quiet line costs one full pass, so the time lies from 1000 ms up to, but not including, 2000
  // ms.
  EXPECT_EQ(ZBAS_ResetComBuffer(3), 0u);
  auto took = Clock::now() - t0;
  EXPECT_GE(took, std::chrono::milliseconds(1000));
  EXPECT_LT(took, std::chrono::milliseconds(2000));

  // With 700 bytes waiting the first pass does not finish the job, and the second brings the time
  // to at least 2000 ms.
  pty_->Send(Bytes(700, 0x33));
  t0 = Clock::now();
  EXPECT_EQ(ZBAS_ResetComBuffer(3), 0u);
  took = Clock::now() - t0;
  EXPECT_GE(took, std::chrono::milliseconds(2000));
  EXPECT_LT(took, std::chrono::milliseconds(3000));
  pty_->Send({0x44});
  std::uint8_t b = 0;
  ASSERT_EQ(ZBAS_ReadComStream(3, &b, 1), 0u);
  EXPECT_EQ(b, 0x44) << "the waiting bytes were dropped";
}

}  // namespace
namespace {

TEST_F(ComStreamsTest, APortThatCannotBeMadeAnswersTheOpenFailure) {
  // A port made and closed first: see NoFreeDescriptors.
  ASSERT_EQ(ZBAS_OpenComPort(3), 0u);
  ASSERT_EQ(ZBAS_CloseComPort(3), 0u);
  std::uint32_t rc = 0;
  {
    NoFreeDescriptors limit;
    rc = ZBAS_OpenComPort(3);
  }
  EXPECT_EQ(rc, ZEB_ERR_COM_OPEN);
  EXPECT_EQ(ErrorWord(), ZEB_ERR_COM_OPEN);
  // Searching backwards from position 0 can match just at the start, so this tests the prefix and
  // leaves the system's reason open.
  EXPECT_EQ(zeb::LastMessage().rfind("Open ComPort error: ", 0), 0u) << zeb::LastMessage();
  EXPECT_EQ(zeb::ComPortMap().count(3), 0u);
  EXPECT_EQ(ZBAS_OpenComPort(3), 0u) << "the id is free";
}

}  // namespace
