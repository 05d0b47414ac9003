#pragma once
// The device's own digital and analog I/O in the simulated card's driver
// library (the exports Mvx_DaqDiGetByte to Mvx_DaqAiGetVoltData): four
// 8-bit ports of inputs and of outputs, their bits, and two analog inputs.
// Each is one request to the service, after the device handle, the I/O
// feature bit of the model and the range of the port, bit or channel.
#include <cstdint>

namespace tessa {

// Volts of a raw analog reading: bit 11 is the sign of an 11-bit two's
// complement magnitude (a magnitude of 0 there is the full 2047), the range
// is 10 or 5 V over 2047 steps.
float TessaAiVolts(std::uint16_t raw, float range);

}  // namespace tessa
