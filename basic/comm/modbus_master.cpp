// The Modbus master: the link map, the four statements, and the Modbus
// exchanges of the TCP and serial channels, run in the calling thread on
// each channel's descriptor. A reply is taken only when it is whole and
// answers the request sent: TCP takes the frame of the length its header
// announces and pairs it by transaction id; RTU frames by function code
// and byte count, honours the silent gap around frames and checks the CRC.
// Anything else is refused before a byte of it is decoded.
#include "basic/comm/modbus_master.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/error.hpp>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "basic/comm/modbus_frames.h"
#include "basic/comm/stream_support.h"
#include "platform/core/descriptor_wait.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

constexpr std::uint32_t kRtuTimeoutMs = 1000;
constexpr std::uint32_t kTcpOpenWaitMs = 1000;

// The length of the RTU frame at the start of a buffer of `have` bytes,
// known from its function code (a read's also from its byte count); 0
// while fewer than 3 bytes tell. An exception frame has its code and the
// CRC after the function code.
std::size_t RtuFrameLength(const std::uint8_t* buffer, std::size_t have) {
  if (have < 3) return 0;
  if ((buffer[1] & 0x80) != 0) return 5;
  if (buffer[1] >= 1 && buffer[1] <= 4) return 3 + buffer[2] + 2u;
  return 8;
}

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

void Tcp::DropStaleInput() {
  receive_count_ = 0;
  if (!socket_->is_open()) return;
  const int fd = socket_->native_handle();
  std::uint8_t sink[kModbusReplyBlockMax];
  for (;;) {
    const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    // Nothing more (EAGAIN), or the peer has gone: the send or receive of
    // the exchange reports that.
    return;
  }
}

std::uint32_t Tcp::ModbusTransaction(const std::uint8_t* request, std::size_t length, std::uint8_t* reply,
                                     std::size_t* reply_length) {
  if (reply == nullptr || reply_length == nullptr || length > kModbusRequestMax) return ZEB_ERR_INVALID_PARAM;
  constexpr std::size_t kHeader = ModbusTcpHeader::kSize;
  PollPendingOpen();
  modbus_failed_ = false;
  if (timeout_ != 0) timed_out_ = false;
  const platform::SteadyDeadline deadline = platform::DeadlineAfterMs(timeout_);
  auto failed = [this] {
    modbus_failed_ = true;
    return ZEB_ERR_MODBUS_FAILED;
  };
  auto io_failed = [this, &failed](const error_code& e) {
    if (e != asio::error::timed_out) return failed();
    connected_ = false;  // the link reports down from now on
    timed_out_ = true;
    return ZEB_ERR_MODBUS_TIMEOUT;
  };

  DropStaleInput();
  const std::uint16_t id = modbus_transaction_id_++;
  std::uint8_t frame[kHeader + kModbusRequestMax];
  ModbusTcpHeader{id, 0, static_cast<std::uint16_t>(length)}.Encode(frame);
  std::memcpy(frame + kHeader, request, length);
  if (const error_code e = SendAll(frame, kHeader + length, deadline)) return io_failed(e);

  // Frames are taken from what has arrived; more is waited for only while
  // no whole frame is there, and before the first receive (the reply
  // cannot be there before the request went out).
  for (bool first = true;; first = false) {
    while (receive_count_ >= kHeader) {
      const ModbusTcpHeader h = ModbusTcpHeader::Decode(receive_buffer_.data());
      const std::size_t whole = kHeader + h.length;
      if (receive_count_ < whole) break;
      // The frame leaves the buffer before it is judged: the next
      // transaction starts at the frame after it.
      std::uint8_t block[kModbusReplyBlockMax];
      const std::size_t block_length = std::min<std::size_t>(h.length, sizeof block);
      std::memcpy(block, receive_buffer_.data() + kHeader, block_length);
      receive_buffer_.erase(receive_buffer_.begin(), receive_buffer_.begin() + static_cast<std::ptrdiff_t>(whole));
      receive_count_ -= whole;
      // An id a little behind this one is the late reply of an earlier
      // request that timed out; an id ahead answers nothing sent.
      const auto behind = static_cast<std::uint16_t>(id - h.transaction);
      if (behind != 0 && behind < 0x8000) continue;
      if (behind != 0 || h.protocol != 0 || h.length == 0) return failed();
      if (h.length > block_length) return ZEB_ERR_MODBUS_READ;  // longer than any reply block
      if (std::uint32_t code = JudgeReply(request, length, block, block_length); code != 0) return code;
      std::memcpy(reply, block, block_length);
      *reply_length = block_length;
      return 0;
    }
    // Room for the frame whose header is there, or for the largest reply.
    const std::size_t need = kHeader + (receive_count_ >= kHeader
                                            ? ModbusTcpHeader::Decode(receive_buffer_.data()).length
                                            : kModbusReplyBlockMax);
    if (receive_buffer_.size() < need) receive_buffer_.resize(need);
    error_code e;
    const std::size_t n = ReceiveSome(receive_buffer_.data() + receive_count_, receive_buffer_.size() - receive_count_,
                                      deadline, first && receive_count_ == 0, e);
    if (e) return io_failed(e);
    receive_count_ += n;
  }
}

bool SerialPortBase::ModbusUp() const { return port_ && port_->is_open() && open_; }

std::uint32_t SerialPortBase::ModbusTransaction(const std::uint8_t* request, std::size_t length,
                                                std::uint8_t* reply, std::size_t* reply_length) {
  using Clock = std::chrono::steady_clock;
  if (reply == nullptr || reply_length == nullptr || length > kModbusRequestMax) return ZEB_ERR_INVALID_PARAM;
  if (!port_ || !port_->is_open()) return ZEB_ERR_MODBUS_FAILED;
  const int fd = port_->native_handle();
  timeout_ = kRtuTimeoutMs;
  timed_out_ = false;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_);
  auto timed_out = [this] {
    open_ = false;  // the link reports down from now on
    timed_out_ = true;
    return ZEB_ERR_MODBUS_TIMEOUT;
  };
  // A transfer's -1: its deadline passed, or the line failed.
  auto io_failed = [&timed_out] { return errno == ETIME ? timed_out() : ZEB_ERR_MODBUS_FAILED; };

  bool busy = false;
  if (!AwaitQuietLine(deadline, &busy)) return busy ? timed_out() : ZEB_ERR_MODBUS_FAILED;
  std::uint8_t frame[kModbusRequestMax + 2];
  std::memcpy(frame, request, length);
  const std::uint16_t crc = ModbusCrc16(request, length);
  frame[length] = static_cast<std::uint8_t>(crc & 0xFF);
  frame[length + 1] = static_cast<std::uint8_t>(crc >> 8);
  for (std::size_t done = 0; done < length + 2;) {
    const ssize_t n = platform::MoveSome(fd, POLLOUT, deadline, false,
                                         [&] { return ::write(fd, frame + done, length + 2 - done); });
    if (n <= 0) return n < 0 ? io_failed() : ZEB_ERR_MODBUS_FAILED;
    done += static_cast<std::size_t>(n);
  }

  std::uint8_t* buffer = modbus_receive_buffer_.data();
  std::size_t have = 0;
  for (bool first = true;; first = false) {
    const std::size_t whole = RtuFrameLength(buffer, have);
    if (whole != 0 && have == whole) {
      // A whole frame: it is the reply once the line stays quiet for a gap
      // (or hangs up behind it).
      const ssize_t n = ReadSome(buffer + have, modbus_receive_buffer_.size() - have, Clock::now() + FrameGap(), true);
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
      last_input_ = Clock::now();
    }
    if (whole != 0 && have > whole) {
      // More came at once behind it: it answered an earlier request.
      std::memmove(buffer, buffer + whole, have - whole);
      have -= whole;
      continue;
    }
    // The reply cannot be there before the request went out: wait first.
    const ssize_t n = ReadSome(buffer + have, modbus_receive_buffer_.size() - have, deadline, first);
    if (n <= 0) return n < 0 ? io_failed() : ZEB_ERR_MODBUS_FAILED;
    have += static_cast<std::size_t>(n);
    last_input_ = Clock::now();
  }
  const std::size_t block = have - 2;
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
