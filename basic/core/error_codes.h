#pragma once
// The runtime's own result codes and their texts, and the seven detail
// texts that some of them carry.
#include <cstdint>
#include <span>

#include "zeb/krvzebbasic.h"

namespace zeb {

// Which per-process detail text a code's message ends with.
enum class ErrorDetail : int {
  kNone = -1,
  kXml = 0,         // written by the reader of the XML configuration
  kDeviceList,      // by the opening of the device list and the cylinders
  kDeviceConfig,    // by the device configuration at start-up
  kSharedMemory,    // by the first fill of the shared segment
  kRefresh,         // by the refresh of the shared segment
  kSetDevCfg,       // by ZEB_Mem_SetDevCfg
  kEventInit,       // by the start of the event watch
};
inline constexpr int kDetailCount = 7;

struct ZebErrorText {
  ZebErrorCode code;
  const char* text;
  ErrorDetail detail;
};

// Every runtime code that has a text, in ascending order.
std::span<const ZebErrorText> ZebErrorTexts();

// The row of a runtime code, or nullptr.
const ZebErrorText* FindZebErrorText(std::uint32_t code);

}  // namespace zeb
