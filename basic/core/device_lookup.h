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
// type alone). DAQ cards are found through the DAQ library, which is not
// loaded yet: none is found.
bool FindDeviceNumber(const std::string& model, std::uint32_t board_id, CardKind kind, std::uint32_t* number);

}  // namespace zeb
