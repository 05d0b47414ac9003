// The serial channel on a pseudo-terminal linked as COMn under the test's
// own platform root.
#include "basic/comm/serial_channel.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "tests/platform/serial/pty_pair.h"
#include "tests/support/temp_root.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Compares the four mode words and the output speed. Control characters and the input speed take
// no part, so a change confined to those still counts as the same line.
bool SameLine(const termios& a, const termios& b) {
  return a.c_cflag == b.c_cflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

class SerialChannelTest : public ::testing::Test {
 protected:
  // Members are built in the order declared, so the root stands before the pair is linked into it,
  // and is destroyed after it. The 3 is the number the tests open.
  mvxtest::TempRoot root_;
  mvxtest::PtyPair pty_{3};
};

TEST(SerialChannelNames, ComAndTheNumberInDecimal) {
  EXPECT_EQ(zeb::SerialPortBase(3).port_name(), "COM3");
  EXPECT_EQ(zeb::SerialPortBase(12).port_name(), "COM12");
  EXPECT_FALSE(zeb::SerialPortBase(3).is_open());
  // With no port open the call answers false and does not throw; a stream call in that state does
  // throw.
  EXPECT_FALSE(zeb::SerialPortBase(3).SetOptions(9600, 8, 0, 0)) << "no port object yet";
}

TEST_F(SerialChannelTest, OpenPutsTheLineInRawEightBitsWithoutParity) {
  zeb::SerialPortBase port(3);
  ASSERT_TRUE(port.Open());
  EXPECT_TRUE(port.is_open());
  const termios t = pty_.LineSettings();
  // CSIZE masks a field of several bits, so the masked value has to equal CS8; a test for non-zero
  // would let other sizes through.
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & PARENB, 0u);
  // With these flags off, input is not held until a newline, echoed back or turned into signals.
  // The bytes 0 and 0xFF below have to pass unaltered.
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  port.StreamWrite(Bytes{1, 2, 0, 0xFF}.data(), 4);
  EXPECT_EQ(pty_.Receive(4, std::chrono::seconds(10)), (Bytes{1, 2, 0, 0xFF}));
  pty_.Send({9, 8, 7});
  Bytes got(3);
  port.StreamRead(got.data(), 3);
  EXPECT_EQ(got, (Bytes{9, 8, 7}));
}

TEST_F(SerialChannelTest, SetOptionsRefusesUnsupportedValuesChangingNothing) {
  zeb::SerialPortBase port(3);
  ASSERT_TRUE(port.Open());
  const termios before = pty_.LineSettings();
  struct Case {
    std::uint32_t data_bits;
    // The rows fail in turn on nine data bits, parity flag 2, stop code 3, then five and six data
    // bits. In the last row stop code 2 and parity flag 1 are values accepted with 8 bits further
    // down, so the size alone is refused.
    std::uint8_t stop_code, parity_flag;
  } refused[] = {{9, 0, 0}, {8, 0, 2}, {8, 3, 0}, {5, 0, 0}, {6, 2, 1}};
  for (const Case& c : refused) {
    EXPECT_FALSE(port.SetOptions(19200, c.data_bits, c.stop_code, c.parity_flag)) << c.data_bits;
    EXPECT_TRUE(SameLine(before, pty_.LineSettings())) << c.data_bits;
  }
  // A pseudo-terminal keeps 8 data bits and shows parity only as input
  // checking (INPCK) with the odd flag.
  ASSERT_TRUE(port.SetOptions(19200, 8, 2, 1));
  const termios t = pty_.LineSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
  EXPECT_NE(t.c_cflag & CSTOPB, 0u) << "two stop bits";
  EXPECT_NE(t.c_iflag & INPCK, 0u) << "parity on";
  EXPECT_EQ(t.c_cflag & PARODD, 0u) << "even parity";
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  // Going back from two stop bits with parity to one without shows that the call clears flags as
  // well as setting them.
  ASSERT_TRUE(port.SetOptions(9600, 8, 0, 0));
  const termios none = pty_.LineSettings();
  EXPECT_EQ(none.c_cflag & CSTOPB, 0u) << "one stop bit";
  EXPECT_NE(none.c_iflag & IGNPAR, 0u) << "no parity";
}

TEST_F(SerialChannelTest, OneAndAHalfStopBitsAreRefusedByTheSystemAfterTheEarlierSettings) {
  zeb::SerialPortBase port(3);
  ASSERT_TRUE(port.Open());
  try {
    // Stop code 1 passes the channel's own check of its arguments, so the refusal comes as an
    // exception and not as false.
    port.SetOptions(38400, 8, 1, 1);
    FAIL() << "one and a half stop bits were taken";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Operation not supported");
  }
  const termios t = pty_.LineSettings();
  // The settings made before the refusal stay in force: speed and parity are not rolled back when
  // the stop bits fail.
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
  EXPECT_NE(t.c_iflag & INPCK, 0u) << "parity came before the stop bits";
}

TEST_F(SerialChannelTest, OpeningAgainClosesTheFirstPortAndThePortIsHeldAlone) {
  zeb::SerialPortBase port(3);
  ASSERT_TRUE(port.Open());
  // The port is held exclusively, so the same object can open it twice only by letting go of its
  // first hold; otherwise this would fail as busy, like the other opener below.
  ASSERT_TRUE(port.Open()) << "the first port was closed before the second open";
  zeb::SerialPortBase other(3);
  // Capture has to start before the failing open, and fetching the text ends it.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(other.Open()) << "a second opener while the port is held";
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Init com port(COM3) failed with Device or resource busy"),
            std::string::npos);
  port.Close();
  EXPECT_FALSE(port.is_open());
  EXPECT_TRUE(other.Open()) << "closing gives the port back";
}

TEST_F(SerialChannelTest, AFailedOpenWritesOneDiagnosticLine) {
  // The link itself exists but leads to nothing, so opening it gives the system's text for a
  // missing file.
  std::filesystem::create_symlink(root_.path() / "no-such-device", platform::RootSubdir("dev") / "COM9");
  zeb::SerialPortBase port(9);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(port.Open());
  const std::string line = testing::internal::GetCapturedStderr();
  // regex_match must cover the whole text, so a second line or a stray word on the error stream
  // fails the test.
  EXPECT_TRUE(std::regex_match(
      line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \tInit com port\(COM9\) failed with No such file or directory\n)")))
      << line;
  EXPECT_FALSE(port.is_open());
  EXPECT_THROW(port.StreamWrite(Bytes{1}.data(), 1), std::runtime_error);
}

TEST_F(SerialChannelTest, StreamFailuresThrowTheSystemsText) {
  zeb::SerialPortBase port(3);
  ASSERT_TRUE(port.Open());
  pty_.HangUp();
  Bytes buf(2);
  try {
    port.StreamRead(buf.data(), 2);
    FAIL() << "read on a hung-up line";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "read: End of file");
  }
  try {
    port.StreamWrite(buf.data(), 2);
    FAIL() << "write on a hung-up line";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "write: Input/output error");
  }
  // The discard fails at once too, long before its pass of 5 s ends.
  const auto t0 = std::chrono::steady_clock::now();
  try {
    port.DiscardInput(std::chrono::milliseconds(5000));
    FAIL() << "discard on a hung-up line";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "read: End of file");
  }
  // The bound is half of the 5 s pass, so a discard that sat out its pass could not meet it.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
}

TEST_F(SerialChannelTest, DiscardInputEndsWithTheFirstPassShortOf512Bytes) {
  zeb::SerialPortBase port(3);
  ASSERT_TRUE(port.Open());
  const auto pass = std::chrono::milliseconds(200);
  // The result counts passes, not bytes: a pass that reads nothing is still one, and being short
  // of 512 it is the last.
  EXPECT_EQ(port.DiscardInput(pass), 1) << "a quiet line";
  pty_.Send(Bytes(700, 0x55));
  // The first pass fills up with 512 bytes and so calls for another; the second gets 700 - 512 =
  // 188 and ends the discard.
  EXPECT_EQ(port.DiscardInput(pass), 2) << "512 bytes, then 188";
  pty_.Send({1, 2});
  Bytes got(2);
  port.StreamRead(got.data(), 2);
  EXPECT_EQ(got, (Bytes{1, 2})) << "nothing left over from the discarded input";
}

}  // namespace
