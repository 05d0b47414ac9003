#pragma once
// Pneumatic cylinders in the simulated card's driver library (the exports
// Mvx_CYLCreate to Mvx_CYLCheckEvent): one record per channel and device,
// the checks of output and input points, and the firmware's cylinder
// commands as mailbox writes on the device with the channel as sub-index.
// Configuration and state live in the firmware; the enable values and
// pending event words in the service, per connection.
//
// A record is made by the first create of its channel on its device and
// reused by later ones. After the device's connection broke (its service
// restarted) a record answers MVX_ERR_INVALID_HANDLE until the channel is
// created again: the card it was made on is gone.
#include <atomic>
#include <cstdint>

#include "mvx/types.h"
#include "simcard/driver/handles.h"

namespace tessa {

inline constexpr std::uint32_t kCylinderChannels = 32;

struct CylHandleBlock {
  HandleHeader header;             // tag 0xF7, "KrvTessa.DLL"
  std::uint16_t channel = 0;       // 0 to 31
  std::uint32_t device_number = 0;
  std::atomic<bool> live{false};   // false once the device's connection broke
  HandleLink link;
};

// The record of a channel on a device, or null. Walks without the lock.
CylHandleBlock* FindCylHandle(std::uint16_t channel, std::uint32_t device_number);

// Whether an I/O point word names a point the device has: an axis point
// (top byte 0) of an axis below `axis_count` with its channel in
// first..last, or a point of a ring I/O module (top byte not 0) of the
// master-ring models (module at most 1 on 0xB4, 3 on 0xB5).
bool IsValidIoPoint(std::uint32_t word, std::uint32_t board_type, std::uint32_t axis_count, std::uint32_t first,
                    std::uint32_t last);

}  // namespace tessa
