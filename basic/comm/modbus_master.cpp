// The Modbus master: the link map, the four statements, and the Modbus
// exchanges of the TCP and serial channels, run on each channel's own
// event loop in the calling thread. A reply is taken only when it is whole
// and answers the request sent: TCP reads exactly the 6 header bytes, then
// exactly the length they announce; RTU checks the CRC. Anything else is
// refused before a byte of it is decoded.
#include "basic/comm/modbus_master.h"

#include <termios.h>

#include <boost/asio/error.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "basic/comm/modbus_frames.h"
#include "basic/comm/stream_support.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

constexpr std::uint32_t kRtuTimeoutMs = 1000;
constexpr std::uint32_t kTcpOpenWaitMs = 1000;

// Whether a reply block answers the request and fits what it can bring.
std::uint32_t JudgeReply(const std::uint8_t* request, std::size_t length, const std::uint8_t* reply,
                         std::size_t reply_length) {
  if (!ModbusReplyMatches(request, reply, reply_length)) return ZEB_ERR_MODBUS_FAILED;
  if (reply_length > ModbusReplyLimit(request, length)) return ZEB_ERR_MODBUS_READ;
  return 0;
}

}  // namespace

ModbusLinkMapType& ModbusLinkMap() {
  static ModbusLinkMapType* map = new ModbusLinkMapType;  // links may be used while statics go
  return *map;
}

std::uint32_t Tcp::ModbusTransaction(const std::uint8_t* request, std::size_t length, std::uint8_t* reply,
                                     std::size_t* reply_length) {
  if (reply == nullptr || reply_length == nullptr) return ZEB_ERR_INVALID_PARAM;
  // A late reply of an exchange that timed out is dropped, not read as
  // this one's.
  error_code ec;
  for (std::size_t waiting = socket_->available(ec); !ec && waiting > 0; waiting = socket_->available(ec)) {
    std::uint8_t scratch[512];
    socket_->read_some(asio::buffer(scratch, std::min(waiting, sizeof scratch)), ec);
  }
  const std::uint16_t id = modbus_transaction_id_++;
  std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF), 0, 0,
                                  static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
  frame.insert(frame.end(), request, request + length);
  modbus_failed_ = false;
  bool done = false;
  auto fail = [this, &done](const error_code& e) {
    modbus_failed_ = true;
    if (e == asio::error::eof || e == asio::error::connection_reset) connected_ = false;  // the slave is gone
    done = true;
    CancelTimer();
  };
  receive_buffer_.assign(6, 0);
  asio::async_write(*socket_, asio::buffer(frame), [this, &done, fail](const error_code& e, std::size_t) {
    if (e) return fail(e);
    asio::async_read(*socket_, asio::buffer(receive_buffer_.data(), 6), [this, &done, fail](const error_code& e2, std::size_t) {
      if (e2) return fail(e2);
      const std::size_t body = (static_cast<std::size_t>(receive_buffer_[4]) << 8) | receive_buffer_[5];
      receive_buffer_.resize(6 + body);  // the whole announced body is read, even one refused later
      asio::async_read(*socket_, asio::buffer(receive_buffer_.data() + 6, body),
                       [this, &done, fail](const error_code& e3, std::size_t) {
                         if (e3) return fail(e3);
                         done = true;
                         CancelTimer();
                       });
    });
  });
  if (timeout_ != 0) ArmTimer(timeout_);
  RunUntil([this, &done] { return done && !timer_pending_; });
  if (timed_out_) return ZEB_ERR_MODBUS_TIMEOUT;
  if (modbus_failed_ || !done || receive_buffer_.size() <= 6) return ZEB_ERR_MODBUS_FAILED;
  const std::uint8_t* h = receive_buffer_.data();
  if (((h[0] << 8) | h[1]) != id || h[2] != 0 || h[3] != 0) return ZEB_ERR_MODBUS_FAILED;
  const std::size_t block = receive_buffer_.size() - 6;
  if (std::uint32_t code = JudgeReply(request, length, h + 6, block); code != 0) return code;
  std::memcpy(reply, h + 6, block);
  *reply_length = block;
  return 0;
}

bool SerialPortBase::ModbusUp() const { return port_ && port_->is_open() && open_; }

std::uint32_t SerialPortBase::ModbusTransaction(const std::uint8_t* request, std::size_t length,
                                                std::uint8_t* reply, std::size_t* reply_length) {
  if (reply == nullptr || reply_length == nullptr) return ZEB_ERR_INVALID_PARAM;
  if (!port_ || !port_->is_open()) return ZEB_ERR_MODBUS_FAILED;
  // Bytes left from an exchange that timed out go before this request.
  ::tcflush(port_->native_handle(), TCIFLUSH);
  std::vector<std::uint8_t> frame(request, request + length);
  const std::uint16_t crc = ModbusCrc16(request, length);
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));

  bool failed = false, done = false, timer_pending = true;
  std::size_t total = 0;
  std::uint8_t* buffer = modbus_receive_buffer_.data();
  auto finish = [this, &done, &failed](const error_code& e) {
    if (e) failed = true;
    done = true;
    timer_.cancel();
  };
  asio::async_write(*port_, asio::buffer(frame), [this, buffer, &total, finish](const error_code& e, std::size_t) {
    if (e) return finish(e);
    asio::async_read(*port_, asio::buffer(buffer, 3), [this, buffer, &total, finish](const error_code& e2, std::size_t) {
      if (e2) return finish(e2);
      total = 3;
      // An exception reply has its code in byte 2 and then the CRC.
      const std::size_t rest = (buffer[1] & 0x80) != 0 ? 2 : buffer[1] >= 1 && buffer[1] <= 4 ? buffer[2] + 2u : 5u;
      asio::async_read(*port_, asio::buffer(buffer + 3, rest), [&total, finish](const error_code& e3, std::size_t n) {
        if (!e3) total += n;
        finish(e3);
      });
    });
  });
  timeout_ = kRtuTimeoutMs;
  timed_out_ = false;
  timer_.expires_after(std::chrono::milliseconds(timeout_));
  timer_.async_wait([this, &timer_pending](const error_code& e) {
    timer_pending = false;
    if (e) {  // cancelled
      timed_out_ = false;
      return;
    }
    open_ = false;
    timed_out_ = true;
    io_.stop();
    error_code ignored;
    port_->cancel(ignored);  // the pending read completes as aborted
  });
  io_.restart();
  while ((!done || timer_pending) && io_.run_one() != 0) {
  }
  if (io_.stopped()) {  // the completions a time-out cancelled run before the locals go
    io_.restart();
    io_.poll();
  }
  if (timed_out_) return ZEB_ERR_MODBUS_TIMEOUT;
  if (failed || total < 5) return ZEB_ERR_MODBUS_FAILED;
  const std::size_t block = total - 2;
  const std::uint16_t got = static_cast<std::uint16_t>(buffer[block] | (buffer[block + 1] << 8));
  if (got != ModbusCrc16(buffer, block)) return ZEB_ERR_MODBUS_FAILED;
  if (std::uint32_t code = JudgeReply(request, length, buffer, block); code != 0) return code;
  std::memcpy(reply, buffer, block);
  *reply_length = block;
  return 0;
}

}  // namespace zeb

using namespace zeb;

namespace {

std::uint32_t Refuse(std::uint32_t code) { return stream::FailWithoutMessage(code); }

// The RTU port text: a decimal 16-bit signed number, an optional sign.
bool ParsePortNumber(const char* text, std::uint16_t* number) {
  std::string_view s(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return false;
  std::int16_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  *number = static_cast<std::uint16_t>(value);
  return true;
}

std::uint32_t OpenLink(std::uint32_t id, std::uint32_t mode, const char* text, std::int32_t unit,
                       std::uint32_t port_or_baud, std::uint8_t parity, std::uint8_t stop, std::uint16_t data_bits) {
  if (id > kModbusLinkIdMax || mode > 1 || text == nullptr) return Refuse(ZEB_ERR_INVALID_PARAM);
  ModbusLinkMapType& links = ModbusLinkMap();
  if (links.count(id) != 0) return Refuse(ZEB_ERR_MODBUS_INDEX_EXISTS);
  ModbusLink link;
  link.kind = static_cast<std::int32_t>(mode);
  link.unit = unit;
  if (mode == 1) {
    try {
      link.tcp = std::make_unique<Tcp>(1, static_cast<std::uint16_t>(port_or_baud), text);
      link.tcp->Wait(kTcpOpenWaitMs);
    } catch (...) {
      return Refuse(ZEB_ERR_ETH_OPEN_FAILED);
    }
    if (!link.tcp->Status()) return Refuse(ZEB_ERR_ETH_OPEN_FAILED);
  } else {
    std::uint16_t number = 0;
    if (!ParsePortNumber(text, &number)) return Refuse(ZEB_ERR_COM_OPEN);
    try {
      link.serial = std::make_unique<SerialPortBase>(number);
      // A setting the system refuses (one and a half stop bits) throws.
      if (!link.serial->Open() || !link.serial->SetOptions(port_or_baud, data_bits, stop, parity)) {
        return Refuse(ZEB_ERR_COM_OPEN);
      }
    } catch (...) {
      return Refuse(ZEB_ERR_COM_OPEN);
    }
  }
  links.emplace(id, std::move(link));
  return 0;
}

std::uint32_t Transfer(std::uint32_t id, std::uint8_t function, std::uint16_t start, void* data, std::int32_t count,
                       std::int32_t type, std::int32_t first_vr) {
  if (id > kModbusLinkIdMax) return Refuse(ZEB_ERR_INVALID_PARAM);
  ModbusLinkMapType& links = ModbusLinkMap();
  auto it = links.find(id);
  if (it == links.end()) return Refuse(ZEB_ERR_MODBUS_INDEX);
  ModbusLink& link = it->second;
  ModbusTransferArgs args;
  args.unit = static_cast<std::uint8_t>(link.unit & 0xFF);
  args.function = function;
  args.start = start;
  args.data = data;
  args.count = count;
  args.type = type;
  args.first_vr = first_vr;
  ModbusRequest request;
  if (std::uint32_t code = BuildModbusRequest(args, &request); code != 0) return Refuse(code);
  std::uint8_t reply[kModbusReplyBlockMax];
  std::size_t reply_length = 0;
  std::uint32_t code = ZEB_ERR_MODBUS_FAILED;
  try {
    code = link.tcp ? link.tcp->ModbusTransaction(request.bytes.data(), request.length, reply, &reply_length)
                    : link.serial->ModbusTransaction(request.bytes.data(), request.length, reply, &reply_length);
  } catch (...) {
    code = ZEB_ERR_MODBUS_FAILED;  // the loop itself failed
  }
  if (code != 0) return Refuse(code);
  if (code = DecodeModbusReply(reply, reply_length, args); code != 0) return Refuse(code);
  return 0;
}

}  // namespace

extern "C" {

ZEB_EXPORT uint32_t ZBAS_ModBusOpen(uint32_t id, uint32_t mode, const char* text, int32_t unit, uint32_t port_or_baud,
                                    uint8_t parity, uint8_t stop_bits, uint16_t data_bits) {
  try {
    return OpenLink(id, mode, text, unit, port_or_baud, parity, stop_bits, data_bits);
  } catch (...) {
    return Refuse(ZEB_ERR_INVALID_PARAM);
  }
}

ZEB_EXPORT uint32_t ZBAS_ModbusClose(uint32_t id) {
  if (id > kModbusLinkIdMax) return Refuse(ZEB_ERR_INVALID_PARAM);
  auto it = ModbusLinkMap().find(id);
  if (it == ModbusLinkMap().end()) return Refuse(ZEB_ERR_MODBUS_INDEX);
  if (it->second.serial) it->second.serial->Close();
  ModbusLinkMap().erase(it);  // the TCP channel closes its socket as it goes
  return 0;
}

ZEB_EXPORT int32_t ZBAS_ModbusGetStatus(uint32_t id) {
  if (id > kModbusLinkIdMax) {
    Refuse(ZEB_ERR_INVALID_PARAM);
    return 0;
  }
  auto it = ModbusLinkMap().find(id);
  if (it == ModbusLinkMap().end()) {
    Refuse(ZEB_ERR_MODBUS_INDEX);
    return 0;
  }
  const ModbusLink& link = it->second;
  return link.tcp ? (link.tcp->Status() ? 1 : 0) : (link.serial->ModbusUp() ? 1 : 0);
}

ZEB_EXPORT uint32_t ZBAS_ModbusTransfer(uint32_t id, uint8_t function, uint16_t start, void* data, int32_t count,
                                        int32_t type, int32_t first_vr) {
  try {
    return Transfer(id, function, start, data, count, type, first_vr);
  } catch (...) {
    return Refuse(ZEB_ERR_MODBUS_FAILED);
  }
}

}  // extern "C"
