#pragma once
// Group and robot properties of the simulated card: the profile of the
// group's path moves (kept in the handle in pulses of the first member),
// the arc plane, the blend time and speed forward, and the SCARA arm's
// geometry and modes (firmware parameters of the group). Ids 1000 to 1005
// are 701 to 705 and 709 under robot names.
//
// A set writes one firmware parameter through the group's mailbox and,
// only once the card took it, keeps the handle's copy. A scaled value that
// does not fit the 32-bit word it travels in is refused with the row's
// code, never wrapped into a small one.
#include <cstdint>

#include "mvx/error_codes.h"

namespace tessa {

struct GpHandleBlock;

// The property exports reach these for a group that is open on the service.
MvxErrorCode TessaGpGetProperty(GpHandleBlock& group, std::uint32_t id, void* buffer, std::uint32_t* len);
MvxErrorCode TessaGpSetProperty(GpHandleBlock& group, std::uint32_t id, const void* buffer, std::uint32_t len);

}  // namespace tessa
