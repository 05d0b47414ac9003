#pragma once
// The card service's handlers of the device's own digital and analog I/O:
// the four 8-bit ports of general outputs (DoWord as the host sets it,
// DoStateWord as the firmware drives it) and inputs (DiWord, simulated), and
// the two analog inputs, which read a fixed simulated value.
//
// Output and input words are shared with the firmware and with every other
// connection: each change is one atomic operation on the bits it changes
// (a compare-and-swap for a byte), so that two clients changing different
// bits at once never lose either change. A change takes effect in the
// firmware's next cycle.
#include "simcard/service/dispatcher.h"

namespace simcard::service {

// The simulated analog reading of a channel: channel x 296, modulo 65,536.
inline constexpr std::uint32_t kAnalogStep = 296;

void HandleDaqDoGetByte(DeviceContext& dev, IoRequest& req);
void HandleDaqDoGetBit(DeviceContext& dev, IoRequest& req);
void HandleDaqDoSetByte(DeviceContext& dev, IoRequest& req);
void HandleDaqDoSetBit(DeviceContext& dev, IoRequest& req);
void HandleDaqDiGetByte(DeviceContext& dev, IoRequest& req);
void HandleDaqDiGetBit(DeviceContext& dev, IoRequest& req);
void HandleDaqDiSetBit(DeviceContext& dev, IoRequest& req);
void HandleDaqAiGetRawData(DeviceContext& dev, IoRequest& req);
// The current readings (and the alternative data code): not supported.
void HandleDaqAiNotSupported(DeviceContext& dev, IoRequest& req);

}  // namespace simcard::service
