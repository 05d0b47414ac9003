#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "platform/core/descriptor_wait.h"
#include "platform/core/root.h"

namespace platform {

namespace {

struct BaudPair {
  std::uint32_t rate;
  speed_t code;
};

constexpr BaudPair kBaudRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

std::optional<speed_t> SpeedCode(std::uint32_t rate) {
  for (const auto& b : kBaudRates) {
    if (b.rate == rate) return b.code;
  }
  return std::nullopt;
}

std::uint32_t SpeedRate(speed_t code) {
  for (const auto& b : kBaudRates) {
    if (b.code == code) return b.rate;
  }
  return 0;
}

// Moves n bytes with io(bytes done so far), a non-blocking read or write,
// waiting for the port in between. A read that gives 0 bytes is the end of
// the line (it hung up).
template <class Io>
SerialIoResult Transfer(int fd, std::size_t n, short events, const SteadyDeadline& deadline, Io io) {
  SerialIoResult res;
  while (res.count < n) {
    const ssize_t r = MoveSome(fd, events, deadline, false, [&] { return io(res.count); });
    if (r <= 0) {
      res.status = r < 0 && errno == ETIME ? SerialIo::kTimedOut : SerialIo::kFailed;
      return res;
    }
    res.count += static_cast<std::size_t>(r);
  }
  res.status = SerialIo::kDone;
  return res;
}

}  // namespace

std::filesystem::path SerialDevicePath(int port_number) {
  std::filesystem::path link = Root() / "dev" / ("COM" + std::to_string(port_number));
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(link, ec))) return link;
  if (port_number < 1) return {};
  return std::filesystem::path("/dev/ttyS" + std::to_string(port_number - 1));
}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(int port_number) {
  Close();
  std::filesystem::path path = SerialDevicePath(port_number);
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // Not shared: no second opener of ours (the lock), and no other opener
  // at all while it is held (exclusive mode; privileged openers pass it).
  if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  timeouts_ = SerialTimeouts{};
  return true;
}

void SerialPort::Close() {
  if (fd_ < 0) return;
  // Exclusive mode outlives this descriptor while another one keeps the
  // line open; clear it so that the next open of the port is not refused.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
}

bool SerialPort::GetSettings(SerialSettings* settings) const {
  termios t{};
  if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return false;
  SerialSettings s;
  s.baud_rate = SpeedRate(::cfgetospeed(&t));
  switch (t.c_cflag & CSIZE) {
    case CS5: s.byte_size = 5; break;
    case CS6: s.byte_size = 6; break;
    case CS7: s.byte_size = 7; break;
    default: s.byte_size = 8; break;
  }
  s.parity = !(t.c_cflag & PARENB) ? SerialParity::kNone
             : (t.c_cflag & PARODD) ? SerialParity::kOdd
                                    : SerialParity::kEven;
  s.stop_bits = (t.c_cflag & CSTOPB) ? SerialStopBits::kTwo : SerialStopBits::kOne;
  s.binary = !(t.c_lflag & (ICANON | ECHO | ISIG)) && !(t.c_oflag & OPOST);
  *settings = s;
  return true;
}

bool SerialPort::SetSettings(const SerialSettings& s) {
  termios t{};
  if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return false;
  std::optional<speed_t> speed = SpeedCode(s.baud_rate);
  if (!speed) return false;
  tcflag_t size = 0;
  switch (s.byte_size) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
  }
  if (s.binary) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
  }
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
  t.c_cflag |= size | CREAD | CLOCAL;
  if (s.parity == SerialParity::kEven) t.c_cflag |= PARENB;
  if (s.parity == SerialParity::kOdd) t.c_cflag |= PARENB | PARODD;
  if (s.stop_bits == SerialStopBits::kTwo) t.c_cflag |= CSTOPB;
  if (::cfsetispeed(&t, *speed) != 0 || ::cfsetospeed(&t, *speed) != 0) return false;
  if (::tcsetattr(fd_, TCSANOW, &t) != 0) return false;
  // tcsetattr succeeds when any part of the change took, and a line that
  // cannot run at the rate keeps another: read the rate back. (Byte size
  // and parity are not read back: a pseudo-terminal has no bits on its line
  // and always reports 8 bits without parity.)
  termios back{};
  if (::tcgetattr(fd_, &back) != 0) return false;
  return ::cfgetospeed(&back) == *speed;
}

bool SerialPort::GetTimeouts(SerialTimeouts* timeouts) const {
  if (fd_ < 0) return false;
  *timeouts = timeouts_;
  return true;
}

bool SerialPort::SetTimeouts(const SerialTimeouts& timeouts) {
  if (fd_ < 0) return false;
  timeouts_ = timeouts;
  return true;
}

bool SerialPort::PurgeInput() { return fd_ >= 0 && ::tcflush(fd_, TCIFLUSH) == 0; }

SerialIoResult SerialPort::Write(const void* data, std::size_t n) {
  if (fd_ < 0) return {};
  SteadyDeadline deadline;
  if (timeouts_.write_total_multiplier != 0 || timeouts_.write_total_constant != 0) {
    std::uint64_t ms = std::uint64_t{timeouts_.write_total_multiplier} * n + timeouts_.write_total_constant;
    ms = std::min<std::uint64_t>(ms, std::uint64_t{1} << 40);  // about 35 years; keeps the clock from overflowing
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  }
  const auto* p = static_cast<const unsigned char*>(data);
  return Transfer(fd_, n, POLLOUT, deadline, [&](std::size_t done) { return ::write(fd_, p + done, n - done); });
}

SerialIoResult SerialPort::Read(void* buf, std::size_t n, std::chrono::milliseconds wait) {
  if (fd_ < 0) return {};
  const SteadyDeadline deadline = std::chrono::steady_clock::now() + wait;
  auto* p = static_cast<unsigned char*>(buf);
  return Transfer(fd_, n, POLLIN, deadline, [&](std::size_t done) { return ::read(fd_, p + done, n - done); });
}

}  // namespace platform
