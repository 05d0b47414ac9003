#include "basic/comm/serial_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <boost/asio/error.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>
#include <cerrno>
#include <ctime>
#include <iostream>
#include <stdexcept>

#include "platform/core/descriptor_wait.h"
#include "platform/serial/serial_port.h"

namespace zeb {

namespace asio = boost::asio;
using boost::system::error_code;
using Base = asio::serial_port_base;

namespace {

error_code Errno(int e) { return error_code(e, boost::system::system_category()); }

// The port for this opener alone, like a serial port on the system the
// runtime comes from: no second opener of ours (the lock) and no other
// opener while it is held (exclusive mode); not inherited by children.
error_code Hold(int fd) {
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return Errno(errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return Errno(errno == EWOULDBLOCK ? EBUSY : errno);
  if (::ioctl(fd, TIOCEXCL) != 0) return Errno(errno);
  return {};
}

// One setting; a refusal throws the system's text alone.
template <typename Option>
void Set(asio::serial_port& port, const Option& option) {
  error_code ec;
  port.set_option(option, ec);
  if (ec) throw boost::system::system_error(ec);
}

void Apply(asio::serial_port& port, std::uint32_t baud_rate, Base::parity::type parity,
           Base::stop_bits::type stop_bits) {
  Set(port, Base::baud_rate(baud_rate));
  Set(port, Base::flow_control(Base::flow_control::none));
  Set(port, Base::parity(parity));
  Set(port, Base::stop_bits(stop_bits));
}

}  // namespace

std::string GetTimeStamp() {
  char buffer[30] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) != nullptr) std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S ", &local);
  return buffer;
}

SerialPortBase::SerialPortBase(std::uint16_t port_number)
    : port_number_(port_number), port_name_("COM" + std::to_string(port_number)) {}

SerialPortBase::~SerialPortBase() { Close(); }

bool SerialPortBase::Open() {
  Close();
  port_ = std::make_unique<asio::serial_port>(io_);
  error_code ec;
  const std::filesystem::path device = platform::SerialDevicePath(port_number_);
  if (device.empty()) {
    ec = Errno(ENODEV);
  } else {
    port_->open(device.string(), ec);
    if (!ec) ec = Hold(port_->native_handle());
  }
  if (ec) {
    error_code ignored;
    port_->close(ignored);
    std::cerr << GetTimeStamp() << "\tInit com port(" << port_name_ << ") failed with " << ec.message() << std::endl;
    return false;
  }
  open_ = true;
  return true;
}

void SerialPortBase::Close() {
  if (port_) {
    if (port_->is_open()) {
      // Exclusive mode outlives this descriptor while another one keeps
      // the line open: clear it so that the next open is not refused.
      ::ioctl(port_->native_handle(), TIOCNXCL);
      error_code ignored;
      port_->close(ignored);
    }
    port_.reset();
  }
  open_ = false;
}

bool SerialPortBase::SetOptions(std::uint32_t baud_rate, std::uint32_t data_bits, std::uint8_t stop_code,
                                std::uint8_t parity_flag) {
  if (!port_ || stop_code > 2 || parity_flag > 1 || (data_bits != 7 && data_bits != 8)) return false;
  static constexpr Base::stop_bits::type kStops[] = {Base::stop_bits::one, Base::stop_bits::onepointfive,
                                                     Base::stop_bits::two};
  baud_rate_ = baud_rate;
  Apply(*port_, baud_rate, parity_flag == 0 ? Base::parity::none : Base::parity::even, kStops[stop_code]);
  Set(*port_, Base::character_size(data_bits));
  return true;
}

void SerialPortBase::SetLine(std::uint32_t baud_rate, Parity parity, int stop_bits, std::uint32_t data_bits) {
  if (!port_) throw std::runtime_error("the port is not open");
  const Base::parity::type p = parity == Parity::kNone  ? Base::parity::none
                               : parity == Parity::kOdd ? Base::parity::odd
                                                        : Base::parity::even;
  baud_rate_ = baud_rate;
  Apply(*port_, baud_rate, p, stop_bits == 2 ? Base::stop_bits::two : Base::stop_bits::one);
  // Built last: a size outside 5 to 8 throws once the others are applied.
  Set(*port_, Base::character_size(data_bits));
}

void SerialPortBase::StreamWrite(const std::uint8_t* data, std::size_t size) {
  error_code ec = asio::error::bad_descriptor;
  if (port_) asio::write(*port_, asio::buffer(data, size), ec);
  if (ec) throw std::runtime_error("write: " + ec.message());
}

void SerialPortBase::StreamRead(std::uint8_t* destination, std::size_t size) {
  error_code ec = asio::error::bad_descriptor;
  if (port_) asio::read(*port_, asio::buffer(destination, size), ec);
  if (ec) throw std::runtime_error("read: " + ec.message());
}

ssize_t SerialPortBase::ReadSome(std::uint8_t* into, std::size_t size,
                                 const std::chrono::steady_clock::time_point& deadline, bool wait_first) {
  const int fd = port_->native_handle();
  return platform::MoveSome(fd, POLLIN, deadline, wait_first, [&] { return ::read(fd, into, size); });
}

std::chrono::microseconds SerialPortBase::FrameGap() const {
  const std::uint32_t baud = baud_rate_ != 0 ? baud_rate_ : 9600;
  if (baud > 19200) return std::chrono::microseconds(1750);
  return std::chrono::microseconds(38500000 / baud + 1);  // 3.5 × 11 bits, rounded up
}

bool SerialPortBase::AwaitQuietLine(const std::chrono::steady_clock::time_point& deadline, bool* busy) {
  *busy = false;
  const int fd = port_->native_handle();
  for (;;) {
    // A point that has passed asks once without waiting.
    switch (platform::WaitForDescriptor(fd, POLLIN, last_input_ + FrameGap())) {
      case platform::DescriptorWait::kTimedOut: return true;
      case platform::DescriptorWait::kReady: break;
      default: return false;
    }
    // Read and dropped (a hung-up line reads as its end, where a flush
    // would leave it looking busy).
    std::array<std::uint8_t, 512> scratch;
    for (;;) {
      const ssize_t n = ::read(fd, scratch.data(), scratch.size());
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      return false;
    }
    last_input_ = std::chrono::steady_clock::now();
    if (last_input_ >= deadline) {
      *busy = true;
      return false;
    }
  }
}

int SerialPortBase::DiscardInput(std::chrono::milliseconds pass) {
  if (!port_) throw std::runtime_error("the port is not open");
  std::array<std::uint8_t, 512> scratch;
  for (int passes = 1;; ++passes) {
    const auto end = std::chrono::steady_clock::now() + pass;
    std::size_t got = 0;
    while (got < scratch.size()) {
      const ssize_t n = ReadSome(scratch.data() + got, scratch.size() - got, end, false);
      if (n > 0) {
        got += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == ETIME) break;
      const error_code ec = n == 0 ? error_code(asio::error::eof) : Errno(errno);
      throw std::runtime_error("read: " + ec.message());
    }
    if (got < scratch.size()) return passes;
    // A full pass still lasts its time (a hang-up ends it, and the next
    // pass's read reports it).
    platform::WaitForDescriptor(port_->native_handle(), 0, end);
  }
}

}  // namespace zeb
