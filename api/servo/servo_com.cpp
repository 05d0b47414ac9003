#include "api/servo/servo_com.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "mvx/error_codes.h"

namespace mvx::servo {

namespace {

// One open port for the length of one read, working on the port's record.
class CServoCom {
 public:
  enum class ReadResult { kOk, kTimedOut, kFailed };

  CServoCom(ServoComRecord& record, const ServoComSettings& settings) : record_(record), settings_(settings) {}
  ~CServoCom() { Close(); }
  CServoCom(const CServoCom&) = delete;
  CServoCom& operator=(const CServoCom&) = delete;

  // The port COM<n>, with its current settings and time-outs read;
  // 0x8000008E when any of that fails.
  MvxErrorCode Open() {
    if (port_.Open(settings_.port_number) && port_.GetSettings(&line_) && port_.GetTimeouts(&timeouts_)) {
      return MVX_SUCCESS;
    }
    port_.Close();
    return MVX_ERR_OPEN_COM_PORT_FAILED;
  }

  // The record's line settings over those read at open, then all five
  // time-outs set to the record's time-out.
  bool ApplyState() {
    line_ = ServoLineSettings(settings_, record_.servo_type);
    return port_.SetSettings(line_);
  }
  bool ApplyTimeouts() {
    const std::uint32_t t = settings_.timeout_ms;
    timeouts_ = {t, t, t, t, t};
    return port_.SetTimeouts(timeouts_);
  }

  // Drops what was received, then writes every byte. A port that fails
  // outright is opened again for the next step, and the write fails.
  template <std::size_t N>
  bool Write(const std::array<std::uint8_t, N>& bytes) {
    return Write(bytes.data(), N);
  }
  bool Write(const std::uint8_t* bytes, std::size_t count) {
    port_.PurgeInput();
    platform::SerialIoResult r = port_.Write(bytes, count);
    if (r.status == platform::SerialIo::kFailed) Reopen();
    return r.status == platform::SerialIo::kDone;
  }

  // Exactly count bytes within the time-out. On expiry the record's last
  // error becomes 0x80000092; a port that fails outright is opened again.
  // What arrived stays in buf either way.
  ReadResult Read(std::uint8_t* buf, std::size_t count) {
    platform::SerialIoResult r = port_.Read(buf, count, std::chrono::milliseconds(settings_.timeout_ms));
    switch (r.status) {
      case platform::SerialIo::kDone:
        return ReadResult::kOk;
      case platform::SerialIo::kTimedOut:
        record_.last_error = MVX_ERR_READ_COM_PORT_BUFFER_FAILED;
        return ReadResult::kTimedOut;
      case platform::SerialIo::kFailed:
        break;
    }
    Reopen();
    return ReadResult::kFailed;
  }
  bool ReadOk(std::uint8_t* buf, std::size_t count) { return Read(buf, count) == ReadResult::kOk; }

  void Close() { port_.Close(); }

 private:
  void Reopen() {
    port_.Close();
    Open();
  }

  ServoComRecord& record_;
  const ServoComSettings settings_;
  platform::SerialPort port_;
  platform::SerialSettings line_;
  platform::SerialTimeouts timeouts_;
};

// What a protocol read: turns and counts (types 0 and 2) or one value.
struct Reading {
  TurnsAndCounts position;
  double value = 0.0;
};

// Attempts of the exchanges that repeat on a wrong answer.
constexpr int kAttempts = 3;

MvxErrorCode RunHandshake(CServoCom& com, std::uint32_t station, Reading* reading) {
  const auto request_a = HandshakeRequestA(station);
  const auto request_b = HandshakeRequestB(station);
  const std::array<std::uint8_t, 1> ack = {kHandshakeAck}, nak = {kHandshakeNak};
  // One retry counter serves the whole exchange.
  int retries = 0;
  for (;;) {
    std::array<std::uint8_t, 2> reply_a{};
    std::array<std::uint8_t, 1> reply_b{};
    com.Write(request_a);
    bool ok = com.ReadOk(reply_a.data(), reply_a.size()) && reply_a == kHandshakeReplyA;
    if (ok) {
      com.Write(request_b);
      ok = com.ReadOk(reply_b.data(), reply_b.size()) && reply_b[0] == kHandshakeAck;
    }
    while (ok) {
      std::array<std::uint8_t, 2> ready{};
      ok = com.ReadOk(ready.data(), ready.size()) && ready == kHandshakeReady;
      if (!ok) break;
      std::array<std::uint8_t, kHandshakeAnswerSize> answer{};
      com.Write(kHandshakeRequestC);
      // An answer that did not arrive whole is refused like one that
      // carries the error flag, never decoded.
      if (com.ReadOk(answer.data(), answer.size()) && !HandshakeAnswerFlagged(answer.data())) {
        reading->position = DecodeHandshakeAnswer(answer.data());
        com.Write(ack);
        return MVX_SUCCESS;
      }
      if (retries >= kAttempts - 1) return MVX_ERR_READ_COM_PORT_TIME_OUT;
      com.Write(nak);
      ++retries;
    }
    if (retries >= kAttempts - 1) return MVX_ERR_READ_COM_PORT_TIME_OUT;
    ++retries;
  }
}

MvxErrorCode RunAscii(CServoCom& com, std::uint32_t station, Reading* reading) {
  const auto request = AsciiRequest(station);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::array<std::uint8_t, kAsciiAnswerSize> answer{};
    com.Write(request);
    if (!com.ReadOk(answer.data(), answer.size())) continue;
    if (std::optional<std::uint32_t> v = ParseAsciiAnswer(answer.data(), station)) {
      reading->value = static_cast<double>(*v);
      return MVX_SUCCESS;
    }
  }
  return MVX_ERR_READ_COM_PORT_TIME_OUT;
}

MvxErrorCode RunBitstream(CServoCom& com, ServoComRecord& record, Reading* reading) {
  std::array<std::uint8_t, kBitstreamSize> stream{};
  switch (com.Read(stream.data(), stream.size())) {
    case CServoCom::ReadResult::kOk:
      reading->position = DecodeBitstream(stream.data());
      return MVX_SUCCESS;
    case CServoCom::ReadResult::kTimedOut:
      return record.last_error;
    case CServoCom::ReadResult::kFailed:
      break;
  }
  // A stream cut off by a failing port is no position.
  return MVX_ERR_READ_COM_PORT_BUFFER_FAILED;
}

MvxErrorCode RunModbusTwoRegisters(CServoCom& com, std::uint32_t station, std::uint16_t reg, WordOrder order,
                                   Reading* reading) {
  std::array<std::uint8_t, kModbusTwoRegisterAnswerSize> answer{};
  if (!com.Write(ModbusRequest(station, kModbusReadHolding, reg, 2))) return MVX_ERR_READ_COM_PORT_BUFFER_FAILED;
  if (!com.ReadOk(answer.data(), answer.size())) return MVX_ERR_READ_COM_PORT_BUFFER_FAILED;
  std::optional<std::int32_t> v = ParseTwoRegisterAnswer(answer.data(), station, order);
  if (!v) return MVX_ERR_READ_COM_PORT_BUFFER_FAILED;
  reading->value = static_cast<double>(*v);
  return MVX_SUCCESS;
}

void PauseAfterStep() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

MvxErrorCode RunModbus0066(CServoCom& com, std::uint32_t station, Reading* reading) {
  const auto select = ModbusRequest(station, kModbusWriteSingle, 0x0062, 0x0002);
  const auto read = ModbusRequest(station, kModbusReadHolding, 0x0066, 4);
  int retries = 0;
  // Select the position registers; the drive echoes the request.
  for (;;) {
    com.Write(select);
    PauseAfterStep();
    std::array<std::uint8_t, 8> echo{};
    bool ok = com.ReadOk(echo.data(), echo.size()) && echo == select;
    PauseAfterStep();
    if (ok) break;
    if (retries >= kAttempts - 1) return MVX_ERR_READ_COM_PORT_TIME_OUT;
    ++retries;
  }
  retries = 0;
  // Read the selected registers.
  for (;;) {
    com.Write(read);
    PauseAfterStep();
    std::array<std::uint8_t, kModbusFourRegisterAnswerSize> answer{};
    std::optional<std::int32_t> v;
    if (com.ReadOk(answer.data(), answer.size())) v = ParseFourRegisterAnswer(answer.data(), station);
    PauseAfterStep();
    if (v) {
      reading->value = static_cast<double>(*v);
      return MVX_SUCCESS;
    }
    if (retries >= kAttempts - 1) return MVX_ERR_READ_COM_PORT_TIME_OUT;
    ++retries;
  }
}

// Opens the port, sets it up, runs the exchange of the type and closes the
// port on every path.
MvxErrorCode RunProtocol(const ServoReaderVariant& variant, ServoComRecord& record,
                         const ServoComSettings& settings, const ServoReadRequest& request, Reading* reading) {
  if (request.servo_type == SERVO_TYPE_HANDSHAKE && request.station < 1) return MVX_ERR_INVALID_INPUT_PARAM;
  CServoCom com(record, settings);
  MvxErrorCode rc = com.Open();
  if (rc != MVX_SUCCESS) return rc;
  if (!com.ApplyState() || !com.ApplyTimeouts()) return MVX_ERR_SET_COM_PORT_STATE_FAILED;
  switch (request.servo_type) {
    case SERVO_TYPE_HANDSHAKE:
      return RunHandshake(com, request.station, reading);
    case SERVO_TYPE_ASCII:
      return RunAscii(com, request.station, reading);
    case SERVO_TYPE_BITSTREAM:
      return RunBitstream(com, record, reading);
    case SERVO_TYPE_MODBUS_1006:
      return RunModbusTwoRegisters(com, request.station, variant.type3_register, WordOrder::kHighFirst, reading);
    case SERVO_TYPE_MODBUS_0066:
      return RunModbus0066(com, request.station, reading);
    case SERVO_TYPE_MODBUS_0436:
      return RunModbusTwoRegisters(com, request.station, 0x0436, WordOrder::kLowFirst, reading);
    default:
      return MVX_ERR_NOT_SUPPORT_SERVO_TYPE;
  }
}

}  // namespace

ServoComSettings MakeServoComSettings(std::int32_t port_number, std::uint32_t baud_rate, std::uint32_t timeout_ms) {
  ServoComSettings s;
  s.port_number = port_number;
  s.baud_rate = baud_rate;
  s.timeout_ms = timeout_ms;
  s.byte_size = 8;
  s.parity = 0;
  s.stop_bits = 0;
  return s;
}

platform::SerialSettings ServoLineSettings(const ServoComSettings& settings, std::uint32_t servo_type) {
  platform::SerialSettings s;
  s.baud_rate = settings.baud_rate;
  s.byte_size = settings.byte_size;
  s.parity = static_cast<platform::SerialParity>(settings.parity);
  s.stop_bits = static_cast<platform::SerialStopBits>(settings.stop_bits);
  if (servo_type == SERVO_TYPE_ASCII || servo_type == SERVO_TYPE_MODBUS_0066) s.parity = platform::SerialParity::kEven;
  s.binary = true;
  return s;
}

MvxErrorCode ServoGetAbsPosition(const ServoReaderVariant& variant, ServoComRecord* record,
                                 const ServoComSettings& settings, const ServoReadRequest& request, double* out) {
  if (record == nullptr) return MVX_ERR_NOT_SET_COM_PORT;
  const std::uint32_t type = request.servo_type;
  const bool turns_and_counts = type == SERVO_TYPE_HANDSHAKE || type == SERVO_TYPE_BITSTREAM;
  if ((variant.scale_required_for_every_type || turns_and_counts) &&
      (request.resolution == 0 || request.gear_factor == 0)) {
    return MVX_ERR_INVALID_INPUT_PARAM;
  }
  if (request.direction != 0 && request.direction != 1) return MVX_ERR_INVALID_INPUT_PARAM;
  // Where the position would go must exist before the drive is asked.
  if (out == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  const double sign = request.direction == 0 ? 1.0 : -1.0;

  std::lock_guard<std::mutex> exchange(record->exchange_lock);
  record->servo_type = type;
  record->last_error = MVX_SUCCESS;
  if (type > variant.highest_type) return MVX_ERR_NOT_SUPPORT_SERVO_TYPE;

  Reading reading;
  MvxErrorCode rc = RunProtocol(variant, *record, settings, request, &reading);
  if (turns_and_counts) {
    const double counts = static_cast<double>(reading.position.counts);
    const double turns = static_cast<double>(reading.position.turns);
    *out = static_cast<double>(request.gear_factor) * (turns + counts / static_cast<double>(request.resolution)) * sign;
  } else {
    *out = reading.value * sign;
  }
  return rc;
}

}  // namespace mvx::servo
