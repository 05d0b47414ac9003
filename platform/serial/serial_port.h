#pragma once
// Serial ports by number. Port COMn is the device that <root>/dev/COMn links
// to; without such a link it is /dev/ttyS<n-1>. A port is opened for
// reading and writing, exclusively, and runs in raw mode with the baud
// rate, byte size, parity and stop bits asked for. Reads wait up to a
// deadline and give back what arrived by then.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace platform {

enum class SerialParity : std::uint8_t { kNone = 0, kOdd = 1, kEven = 2 };
enum class SerialStopBits : std::uint8_t { kOne = 0, kTwo = 2 };

// The line settings of a port. Applying them puts the port in raw mode
// (binary: no line editing, echo, signals or character translation);
// flow control and the other settings stay as the port had them.
struct SerialSettings {
  std::uint32_t baud_rate = 9600;
  std::uint8_t byte_size = 8;  // 5 to 8
  SerialParity parity = SerialParity::kNone;
  SerialStopBits stop_bits = SerialStopBits::kOne;
  bool binary = true;  // raw mode; a port read back reports whether it is raw
};

// Time-outs of a port in milliseconds. A write waits at most
// write_total_multiplier × count + write_total_constant (without limit when
// both are 0). The read fields are kept for the caller; a read takes its
// deadline as an argument.
struct SerialTimeouts {
  std::uint32_t read_interval = 0;
  std::uint32_t read_total_multiplier = 0;
  std::uint32_t read_total_constant = 0;
  std::uint32_t write_total_multiplier = 0;
  std::uint32_t write_total_constant = 0;
};

// The device of port COMn: the link <root>/dev/COMn when it exists, else
// /dev/ttyS<n-1>; empty for a port number below 1 without a link.
std::filesystem::path SerialDevicePath(int port_number);

enum class SerialIo {
  kDone,      // every byte asked for was moved
  kTimedOut,  // the deadline passed first; count tells how many moved
  kFailed,    // the port failed (closed, hung up, I/O error)
};

struct SerialIoResult {
  SerialIo status = SerialIo::kFailed;
  std::size_t count = 0;
};

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens an existing device for reading and writing, not shared with any
  // other opener while it is open. False when it does not exist, is no
  // terminal, or is held by another opener.
  bool Open(int port_number);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  bool GetSettings(SerialSettings* settings) const;
  // False when the port is closed or a setting is not supported (a baud
  // rate the line cannot run at, a byte size outside 5 to 8).
  bool SetSettings(const SerialSettings& settings);

  bool GetTimeouts(SerialTimeouts* timeouts) const;
  bool SetTimeouts(const SerialTimeouts& timeouts);

  // Drops whatever was received and not read yet.
  bool PurgeInput();

  // Writes all n bytes, waiting as the write time-outs allow.
  SerialIoResult Write(const void* data, std::size_t n);

  // Reads up to n bytes into buf, waiting at most `wait` for them all.
  SerialIoResult Read(void* buf, std::size_t n, std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
  SerialTimeouts timeouts_;
};

}  // namespace platform
