#pragma once
// The framing of the card's pipe, the mailbox message, and the names of the
// card's pipe and events.
//
// One request is one pipe message: the PipeRequestFrame head, then the
// payload of its control code (message length - 8 bytes). The reply is one
// message of exactly nOutBufferSize bytes, the code's reply record, which
// the service builds in place over the request and which carries its own
// status word (see control_codes.h). All integers are little-endian.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace simcard {

struct PipeRequestFrame {
  std::uint32_t nOutBufferSize;  // the exact size of the reply
  std::uint32_t IoControlCode;   // one of the IOCTL_* codes
  // the payload follows
};
static_assert(sizeof(PipeRequestFrame) == 8);
static_assert(offsetof(PipeRequestFrame, IoControlCode) == 4);

inline constexpr std::size_t kPipeFrameHeaderSize = sizeof(PipeRequestFrame);

// The service reads each request into a buffer of this many bytes, the
// frame head included; a longer message ends the connection.
inline constexpr std::size_t kServiceRequestBuffer = 1223376;

// The largest reply the service can build over its buffer.
inline constexpr std::size_t kMaxReplySize = kServiceRequestBuffer - kPipeFrameHeaderSize;

// ---- the mailbox message ----

// Data words a message has room for.
inline constexpr std::uint32_t kMailboxDataWords = 128;
// Data words one firmware command takes; the service passes no more.
inline constexpr std::uint32_t kFirmwareCommandWords = 32;

// Request and reply of IOCTL_DEV_WRITE_MAILBOX (a system SET of a firmware
// parameter or system command) and IOCTL_DEV_READ_MAILBOX (a parameter GET).
struct MailboxMessage {
  std::uint32_t reserved;    // 0
  std::uint32_t id;          // firmware parameter or command id, 16 bits used
  std::uint32_t index;       // axis or group number, 0 for the device; 8 bits used
  std::uint32_t sub_index;   // e.g. a cylinder channel, a table point, a filter stage
  std::uint32_t word_count;  // data words that follow and that come back
  std::uint32_t data[kMailboxDataWords];
  std::uint32_t status;      // the firmware's or the service's result
};
static_assert(sizeof(MailboxMessage) == 536);
static_assert(offsetof(MailboxMessage, id) == 0x004);
static_assert(offsetof(MailboxMessage, index) == 0x008);
static_assert(offsetof(MailboxMessage, sub_index) == 0x00C);
static_assert(offsetof(MailboxMessage, word_count) == 0x010);
static_assert(offsetof(MailboxMessage, data) == 0x014);
static_assert(offsetof(MailboxMessage, status) == 0x214);

// ---- names ----

// "\\.\pipe\KrvTessa\" and the device number as "0x%08x".
inline constexpr const char* kCardPipePrefix = "\\\\.\\pipe\\KrvTessa\\";
// Each followed by the device number in lower-case hexadecimal without
// leading zeros.
inline constexpr const char* kMotionEventPrefix = "Global\\MVX_MOTION_DEV_VIRTUAL_CARD_EVENT";
inline constexpr const char* kIoUnitEventPrefix = "Global\\MVX_MOTION_DEV_VIRTUAL_CARD_IOUNIT_EVENT";

inline std::string CardPipeName(std::uint32_t device_number) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", device_number);
  return std::string(kCardPipePrefix) + hex;
}

inline std::string MotionEventName(std::uint32_t device_number) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", device_number);
  return std::string(kMotionEventPrefix) + hex;
}

inline std::string IoUnitEventName(std::uint32_t device_number) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", device_number);
  return std::string(kIoUnitEventPrefix) + hex;
}

}  // namespace simcard
