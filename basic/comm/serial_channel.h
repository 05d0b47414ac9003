#pragma once
// One serial byte channel of a task program, bound to port "COM" and its
// number: the device platform::SerialDevicePath names (the COMn link under
// the platform root, else the system's n-th serial device), opened by
// Asio's serial port. The stream reads and writes block the caller without
// a time-out. The input discard and the Modbus exchange move bytes by
// non-blocking calls on the port's descriptor, waiting for it up to a
// steady-clock deadline in between (the event loop's reactor would stop
// trying a line once a call on it failed, and wait for good). A line whose
// far end hung up fails every operation at once. No locks: one thread uses
// a channel at a time.
#include <sys/types.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zeb {

// The local time as "%Y-%m-%d %H:%M:%S " (with the trailing blank).
std::string GetTimeStamp();

class SerialPortBase {
 public:
  // Builds the port name; the port is not opened.
  explicit SerialPortBase(std::uint16_t port_number);
  ~SerialPortBase();
  SerialPortBase(const SerialPortBase&) = delete;
  SerialPortBase& operator=(const SerialPortBase&) = delete;

  // Closes a port object there is, then opens the port afresh. Opening
  // puts the line in raw mode, 8 bits without parity (the stop bits stay
  // as the line had them), and holds it for this opener alone. A failure
  // writes one line to standard error ("<time stamp>\tInit com port(COMn)
  // failed with <reason>") and answers false; it never throws.
  bool Open();
  void Close();

  // Modbus RTU line settings: data bits 7 or 8, stop-bit code 0 one, 1 one
  // and a half, 2 two, parity flag 0 none, 1 even. False, changing nothing,
  // without a port object or for other values. Applied in the order baud
  // rate, no flow control, parity, stop bits, data bits; a setting the
  // system refuses throws, the earlier ones stay (one and a half stop bits
  // do not exist on this system).
  bool SetOptions(std::uint32_t baud_rate, std::uint32_t data_bits, std::uint8_t stop_code, std::uint8_t parity_flag);

  enum class Parity { kNone, kOdd, kEven };
  // The stream statements' line settings, applied in the order baud rate,
  // no flow control, parity, stop bits (1 or 2), data bits; data bits
  // outside 5 to 8 throw "invalid character_size value" once the others
  // are applied, and a setting the system refuses throws its text.
  void SetLine(std::uint32_t baud_rate, Parity parity, int stop_bits, std::uint32_t data_bits);

  // Blocking transfers of exactly size bytes, without a time-out. A
  // failure throws "write: <reason>" or "read: <reason>".
  void StreamWrite(const std::uint8_t* data, std::size_t size);
  void StreamRead(std::uint8_t* destination, std::size_t size);

  // Drops waiting input in passes: each pass reads up to 512 bytes for the
  // whole pass time; the first pass that gets fewer ends it. The count of
  // passes. A line that hung up throws "read: <reason>" at once.
  int DiscardInput(std::chrono::milliseconds pass = std::chrono::milliseconds(1000));

  // One Modbus RTU exchange of a request block (unit id and PDU) within
  // 1000 ms (modbus_master.cpp): the reply block, its CRC checked and
  // cut off, into reply (room for 255 bytes) and its length; 0 or a
  // ZEB_ERR_MODBUS_ code. A time-out clears the open flag. The request
  // goes out once the line has been quiet for a frame gap (input before
  // it answered an earlier request and is dropped), and a reply counts
  // as a frame only when a gap follows it: a frame that more bytes follow
  // at once came late for an earlier request, and the next one is read.
  std::uint32_t ModbusTransaction(const std::uint8_t* request, std::size_t length, std::uint8_t* reply,
                                  std::size_t* reply_length);
  // Up for the Modbus master: the port is open at the system and no
  // transaction timed out since it was opened.
  bool ModbusUp() const;

  // The silent interval that ends an RTU frame at the line's baud rate:
  // 3.5 characters of 11 bits, and 1.75 ms above 19200 baud.
  std::chrono::microseconds FrameGap() const;

  std::uint16_t port_number() const { return port_number_; }
  const std::string& port_name() const { return port_name_; }
  bool is_open() const { return open_; }
  bool timed_out() const { return timed_out_; }

 private:
  // Up to size bytes (at least one) read by the deadline, waiting for the
  // line first with wait_first; as platform::MoveSome answers.
  ssize_t ReadSome(std::uint8_t* into, std::size_t size, const std::chrono::steady_clock::time_point& deadline,
                   bool wait_first);
  // Drops input until the line has been quiet for a frame gap since the
  // last byte it brought; false when it hung up, or stayed busy past the
  // deadline (*busy then).
  bool AwaitQuietLine(const std::chrono::steady_clock::time_point& deadline, bool* busy);

  std::uint16_t port_number_;
  std::string port_name_;
  // The reply frame of the Modbus RTU link's last transaction.
  // Room for the largest: 3 header bytes, 255 counted ones and the CRC.
  std::array<std::uint8_t, 3 + 255 + 2> modbus_receive_buffer_{};
  bool open_ = false;
  bool timed_out_ = false;
  std::uint32_t timeout_ = 0;
  // The baud rate the channel set last (0: the line's own), and when the
  // line last brought a byte of the Modbus link: the frame gap counts
  // from there.
  std::uint32_t baud_rate_ = 0;
  std::chrono::steady_clock::time_point last_input_{};
  boost::asio::io_context io_;
  std::unique_ptr<boost::asio::serial_port> port_;
};

}  // namespace zeb
