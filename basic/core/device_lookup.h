#pragma once
// Finding a configured card among the installed devices.
#include <cstdint>
#include <string>

namespace zeb {

enum class CardKind : int { kMotion = 0, kDaq = 1 };

// True when a device of the kind with this model and board id is installed;
// for a motion card *number is its device number. A motion card matches an
// entry whose display name contains the model name and whose board id bits
// are the board id (the two master-ring simulators match by name and model
// type alone). A DAQ card matches an installed device of the DAQ library
// described exactly as "<model>,BID#<board id>" (none without the library);
// *number is not written.
bool FindDeviceNumber(const std::string& model, std::uint32_t board_id, CardKind kind, std::uint32_t* number);

}  // namespace zeb
