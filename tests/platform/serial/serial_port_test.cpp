// Serial ports over pseudo-terminals linked under a fresh root.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/serial/serial_port.h"
#include "tests/platform/serial/pty_pair.h"
#include "tests/support/temp_root.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Port n without a link maps to the numbered device n - 1, so 1 gives ttyS0 and 12 gives ttyS11;
// zero and negative numbers give an empty path. The order matters: the first checks need a root
// with no COM12 link in it, and the pair made afterwards moves port 12 alone, while port 1 still
// falls back.
TEST(SerialDevicePath, LinkUnderTheRootElseTheNumberedDevice) {
  mvxtest::TempRoot root;
  EXPECT_EQ(platform::SerialDevicePath(1), std::filesystem::path("/dev/ttyS0"));
  EXPECT_EQ(platform::SerialDevicePath(12), std::filesystem::path("/dev/ttyS11"));
  EXPECT_TRUE(platform::SerialDevicePath(0).empty());
  EXPECT_TRUE(platform::SerialDevicePath(-3).empty());
  mvxtest::PtyPair pty(12);
  EXPECT_EQ(platform::SerialDevicePath(12), root.path() / "dev" / "COM12");
  EXPECT_EQ(platform::SerialDevicePath(1), std::filesystem::path("/dev/ttyS0"));
}

TEST(SerialPort, MissingOrNonTerminalDeviceDoesNotOpen) {
  mvxtest::TempRoot root;
  platform::SerialPort port;
  EXPECT_FALSE(port.Open(0));
  std::filesystem::create_directories(root.path() / "dev");
  // The link exists but its target does not, so finding the link is not enough for an open.
  std::filesystem::create_symlink(root.path() / "nowhere", root.path() / "dev" / "COM3");
  EXPECT_FALSE(port.Open(3));
  // This target opens without trouble but is no terminal, so the port has to refuse it after the
  // open itself succeeded.
  std::filesystem::create_symlink("/dev/null", root.path() / "dev" / "COM4");
  EXPECT_FALSE(port.Open(4));
  EXPECT_FALSE(port.IsOpen());
  // After three failed opens the same object must still act as closed. The read reports a failure,
  // not a time-out, even with a zero wait.
  platform::SerialSettings s;
  EXPECT_FALSE(port.GetSettings(&s));
  EXPECT_FALSE(port.PurgeInput());
  Bytes b(2);
  EXPECT_EQ(port.Read(b.data(), b.size(), 0ms).status, platform::SerialIo::kFailed);
}

// Exclusive use is a flag of the terminal, not of a descriptor, so the test can read it through
// its own slave. As that slave keeps the terminal alive, the flag would outlast the port's
// descriptor unless Close cleared it.
TEST(SerialPort, OpenIsExclusiveUntilClosed) {
  mvxtest::TempRoot root;
  mvxtest::PtyPair pty(2);
  platform::SerialPort a, b;
  ASSERT_TRUE(a.Open(2));
  int excl = 0;
  ASSERT_EQ(ioctl(pty.slave(), TIOCGEXCL, &excl), 0);
  EXPECT_EQ(excl, 1);
  EXPECT_FALSE(b.Open(2));
  a.Close();
  ASSERT_EQ(ioctl(pty.slave(), TIOCGEXCL, &excl), 0);
  EXPECT_EQ(excl, 0);
  EXPECT_TRUE(b.Open(2));
}

TEST(SerialPort, SettingsReachTheLineAndReadBack) {
  mvxtest::TempRoot root;
  mvxtest::PtyPair pty(5);
  // The line starts cooked, as a terminal does.
  termios cooked = pty.LineSettings();
  // The pair starts raw, so these flags are put back by hand: the port then reads as not binary,
  // and switching to binary is a real change. CRTSCTS marks a setting that SetSettings must leave
  // alone.
  cooked.c_lflag |= ICANON | ECHO;
  cooked.c_cflag |= CRTSCTS;
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &cooked), 0);
  platform::SerialPort port;
  ASSERT_TRUE(port.Open(5));
  platform::SerialSettings s;
  ASSERT_TRUE(port.GetSettings(&s));
  EXPECT_FALSE(s.binary);

  // A pseudo-terminal keeps the rate, stop bits, odd-parity flag and modes;
  // it always reports 8 bits and clears the parity-enable flag itself.
  s.baud_rate = 19200;
  s.byte_size = 8;
  s.parity = platform::SerialParity::kOdd;
  s.stop_bits = platform::SerialStopBits::kTwo;
  s.binary = true;
  ASSERT_TRUE(port.SetSettings(s));
  termios t = pty.LineSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(t.c_cflag & PARODD);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_TRUE(t.c_cflag & CRTSCTS) << "flow control stays as the port had it";
  platform::SerialSettings back;
  // Parity is not compared here, because the pty drops the enable flag and the odd setting cannot
  // come back whole.
  ASSERT_TRUE(port.GetSettings(&back));
  EXPECT_EQ(back.baud_rate, 19200u);
  EXPECT_EQ(back.stop_bits, platform::SerialStopBits::kTwo);
  EXPECT_TRUE(back.binary);

  // Going from odd to even and from two stop bits to one shows that old flags are cleared too, not
  // just new ones added.
  s.baud_rate = 115200;
  s.parity = platform::SerialParity::kEven;
  s.stop_bits = platform::SerialStopBits::kOne;
  ASSERT_TRUE(port.SetSettings(s));
  t = pty.LineSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
  EXPECT_FALSE(t.c_cflag & PARODD);
  EXPECT_FALSE(t.c_cflag & CSTOPB);

  // Termios has no constant for 12345, and its zero rate means hang up, so neither may be accepted
  // as a speed.
  for (std::uint32_t bad_baud : {0u, 12345u}) {
    s.baud_rate = bad_baud;
    EXPECT_FALSE(port.SetSettings(s)) << bad_baud;
  }
  // The rate is valid again, so the refusal can come from the byte size alone; termios knows sizes
  // 5 to 8.
  s.baud_rate = 9600;
  s.byte_size = 9;
  EXPECT_FALSE(port.SetSettings(s));
}

// Waits (bounded) until the line holds n unread bytes.
void WaitQueued(int fd, int n) {
  // Bytes sent on the master may reach the slave's queue slightly later. On a time-out this
  // returns silently, and the caller's next check has to show the failure.
  for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
    int queued = 0;
    ioctl(fd, FIONREAD, &queued);
    if (queued >= n) return;
  }
}

// Members are destroyed in reverse order: the port closes first, then the pair removes its link,
// and the root goes last.
class OpenPty : public ::testing::Test {
 protected:
  void SetUp() override {
    pty_ = std::make_unique<mvxtest::PtyPair>(7);
    ASSERT_TRUE(port_.Open(7));
    platform::SerialSettings s;
    ASSERT_TRUE(port_.SetSettings(s));
  }
  mvxtest::TempRoot root_;
  std::unique_ptr<mvxtest::PtyPair> pty_;
  platform::SerialPort port_;
};

// Control characters pass untouched both ways in raw mode.
TEST_F(OpenPty, BytesPassRawBothWays) {
  // In a cooked line these would interrupt, end the input, stop or start the flow, erase, or be
  // translated as line ends.
  Bytes out = {0x01, 0x03, 0x04, 0x0A, 0x0D, 0x11, 0x13, 0x15, 0x7F, 0xFF};
  EXPECT_EQ(port_.Write(out.data(), out.size()).status, platform::SerialIo::kDone);
  EXPECT_EQ(pty_->Receive(out.size(), 5s), out);
  pty_->Send(out);
  Bytes in(out.size());
  auto r = port_.Read(in.data(), in.size(), 5000ms);
  EXPECT_EQ(r.status, platform::SerialIo::kDone);
  EXPECT_EQ(r.count, out.size());
  EXPECT_EQ(in, out);
}

// Eight bytes are asked for and three arrive, so the read waits out its 100 ms, then reports a
// time-out with count 3 and leaves the other five bytes of the buffer alone.
TEST_F(OpenPty, ReadWithADeadlineGivesWhatArrived) {
  pty_->Send({0x11, 0x22, 0x33});
  Bytes in(8, 0);
  auto start = std::chrono::steady_clock::now();
  auto r = port_.Read(in.data(), in.size(), 100ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_EQ(r.status, platform::SerialIo::kTimedOut);
  EXPECT_EQ(r.count, 3u);
  EXPECT_EQ(in, (Bytes{0x11, 0x22, 0x33, 0, 0, 0, 0, 0}));
  // A zero wait takes only what is there already.
  pty_->Send({0x44, 0x55});
  Bytes two(2);
  WaitQueued(pty_->slave(), 2);
  EXPECT_EQ(port_.Read(two.data(), two.size(), 0ms).status, platform::SerialIo::kDone);
  EXPECT_EQ(two, (Bytes{0x44, 0x55}));
}

TEST_F(OpenPty, PurgeDropsWhatWasNotRead) {
  pty_->Send({0x01, 0x02});
  // Without this wait a late 0x01 could arrive after the purge and be read in place of 0x03.
  WaitQueued(pty_->slave(), 2);
  EXPECT_TRUE(port_.PurgeInput());
  pty_->Send({0x03});
  std::uint8_t b = 0;
  EXPECT_EQ(port_.Read(&b, 1, 5000ms).status, platform::SerialIo::kDone);
  EXPECT_EQ(b, 0x03);
}

TEST_F(OpenPty, TimeoutsAreKeptAndBoundAWrite) {
  platform::SerialTimeouts t{1, 2, 3, 4, 5};
  ASSERT_TRUE(port_.SetTimeouts(t));
  platform::SerialTimeouts back;
  ASSERT_TRUE(port_.GetTimeouts(&back));
  EXPECT_EQ(back.read_interval, 1u);
  EXPECT_EQ(back.write_total_constant, 5u);
  // Nobody reads the master: the line's buffer fills and the write ends at
  // its time-out with part of the bytes moved.
  ASSERT_TRUE(port_.SetTimeouts({0, 0, 0, 0, 100}));
  // 1 << 20 is 1,048,576 bytes, far more than a pty buffers, so the write cannot finish within its
  // 100 ms.
  Bytes big(1 << 20, 0x5A);
  auto r = port_.Write(big.data(), big.size());
  EXPECT_EQ(r.status, platform::SerialIo::kTimedOut);
  EXPECT_GT(r.count, 0u);
  EXPECT_LT(r.count, big.size());
}

// A lost line must be told apart from a quiet one, which would give kTimedOut.
TEST_F(OpenPty, HungUpLineFailsTheRead) {
  pty_->HangUp();
  std::uint8_t b = 0;
  EXPECT_EQ(port_.Read(&b, 1, 5000ms).status, platform::SerialIo::kFailed);
}

}  // namespace
