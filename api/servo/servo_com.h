#pragma once
// The absolute-encoder reader of servo drives over serial ports, shared by
// the motion API library and the simulated card's driver library. Each
// library keeps its own list of port records under its own lock and its
// own exports; this module gives the record, the checks of a read and the
// exchanges of every protocol, told apart by a ServoReaderVariant.
#include <cstdint>
#include <mutex>

#include "api/servo/servo_frames.h"
#include "mvx/types.h"
#include "platform/serial/serial_port.h"

namespace mvx::servo {

// The settings of one COM port as Mvx_ServoSetCom records them.
struct ServoComSettings {
  std::int32_t port_number = 0;
  std::uint32_t baud_rate = 0;
  std::uint32_t timeout_ms = 0;
  std::uint8_t byte_size = 8;
  std::uint8_t parity = 0;     // none
  std::uint8_t stop_bits = 0;  // one stop bit
};

// The port number, baud rate and time-out as given (no range test; a read
// uses them as they are), 8 data bits, no parity, one stop bit.
ServoComSettings MakeServoComSettings(std::int32_t port_number, std::uint32_t baud_rate, std::uint32_t timeout_ms);

// One port's record. The settings are written and copied under the owning
// list's lock. A read holds exchange_lock from start to end, so two reads of
// one port take turns instead of sharing the open port; the port itself is
// open only inside a read and belongs to that read alone.
struct ServoComRecord {
  ServoComSettings settings;
  std::mutex exchange_lock;
  std::uint32_t servo_type = 0;    // of the read that runs or ran last
  MvxErrorCode last_error = 0;     // cleared at each read; 0x80000092 after a read timed out
};

// What differs between the two libraries' readers.
struct ServoReaderVariant {
  std::uint32_t highest_type;          // types above it answer 0x80000091
  bool scale_required_for_every_type;  // else only for types 0 and 2
  std::uint16_t type3_register;        // first holding register of type 3
};

struct ServoReadRequest {
  std::uint32_t servo_type = 0;
  std::uint32_t station = 0;
  std::uint32_t resolution = 0;   // encoder counts per turn
  std::uint32_t gear_factor = 0;  // user units per turn
  std::int32_t direction = 0;     // 0 keeps the sign, 1 inverts it
};

// The line settings of a read of this type: the record's baud rate, byte
// size, parity and stop bits in binary mode, with even parity for types 1
// and 4.
platform::SerialSettings ServoLineSettings(const ServoComSettings& settings, std::uint32_t servo_type);

// Mvx_ServoGetAbsPosition from its second check on: `record` is the port's
// record as found under the list's lock (null: 0x8000008D) and `settings` a
// copy of its settings taken in the same hold. Runs the protocol on the
// port and writes the position to *out (0 when it was not obtained); a type
// the variant does not know answers 0x80000091 and leaves *out untouched.
MvxErrorCode ServoGetAbsPosition(const ServoReaderVariant& variant, ServoComRecord* record,
                                 const ServoComSettings& settings, const ServoReadRequest& request, double* out);

}  // namespace mvx::servo
