#pragma once
// The devices that this process opened for the configured cards, in the
// order of their records in the segment.
#include <cstdint>

namespace zeb {

// Opens every configured card in this process (once per runtime cycle):
// 0, or the code of the first failure with the device-list detail set.
std::uint32_t OpenDeviceList();

// Closes and deletes every device of the process's lists.
void FreeDeviceList();

}  // namespace zeb
