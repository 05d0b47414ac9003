#pragma once
// Device-level control-code handlers: device open (with the firmware
// liveness check) and close, the last-error request, the mailbox read and
// write, and the EEPROM records. They run after the dispatcher's size check
// with the status word already 0.
#include "simcard/service/dispatcher.h"

namespace simcard::service {

// Most data words a mailbox or EEPROM request may move: the firmware's
// system command carries 32.
inline constexpr std::uint32_t kMailboxMaxWords = 32;
// The EEPROM write carries the two key words before the data.
inline constexpr std::uint32_t kEepromMaxWriteWords = kMailboxMaxWords - 2;

// How long the firmware has to advance its cycle counter at device open.
inline constexpr std::uint32_t kLivenessWaitMicroseconds = 10000;

void HandleDevOpen(DeviceContext& dev, IoRequest& req);
void HandleDevClose(DeviceContext& dev, IoRequest& req);
void HandleGetLastError(DeviceContext& dev, IoRequest& req);
void HandleReadMailbox(DeviceContext& dev, IoRequest& req);
void HandleWriteMailbox(DeviceContext& dev, IoRequest& req);
void HandleReadEeprom(DeviceContext& dev, IoRequest& req);
void HandleWriteEeprom(DeviceContext& dev, IoRequest& req);

}  // namespace simcard::service
