/*
 * Reads and writes a device's digital ports, single bits and analog channels, one service request
 * at a time. Take opens the way for these requests by checking the handle and the model's feature
 * bit, and the port, bit or channel range is checked after it. Digital bytes and analog readings
 * share ByteRequest, while single bits go through BitRequest, which asks the device for its bit
 * count first. Volts are computed here from the raw reading and the device's range property.
 * Nothing is cached, so each call shows the state at the time of its request.
 */
#include "simcard/driver/daq_io.h"

#include "mvx/exports.h"
#include "mvx/properties.h"
#include "simcard/driver/axis_handles.h"
#include "simcard/driver/dev_open.h"
#include "simcard/driver/feature_block.h"
#include "simcard/driver/pipe_client.h"
#include "simcard/protocol/control_codes.h"

namespace tessa {
namespace {

using simcard::DaqBitRequest;
using simcard::DaqByteRequest;

constexpr std::uint16_t kMaxPort = 3;
constexpr std::uint16_t kMaxAnalogChannel = 1;

// The device of a DAQ export, after the handle and the feature bit; null
// with `rc` set when the export stops here.
DevHandleBlock* Take(MvxHandle handle, std::uint32_t feature_bit, MvxErrorCode* rc) {
  // Callers return rc as it stands when they get null, so each refusal must set it before
  // returning.
  if (!IsDevHandle(handle)) {
    *rc = MVX_ERR_INVALID_HANDLE;
    return nullptr;
  }
  auto* dev = static_cast<DevHandleBlock*>(handle);
  // A device without a feature block counts as having no I/O at all, and the test keeps the null
  // pointer from being read.
  if (dev->features == nullptr || (dev->features->io_flags & feature_bit) == 0) {
    *rc = MVX_ERR_FUNCTION_NOT_SUPPORTED;
    return nullptr;
  }
  return dev;
}

// A bit number below the device's count of inputs (property 50) or
// outputs (51).
MvxErrorCode CheckBit(MvxHandle handle, std::uint32_t property, std::uint16_t bit) {
  // The limit comes from the device at each call, through the public property export. With a count
  // of 16, bit 15 passes and bit 16 is refused; a count of 0 refuses every bit.
  std::uint32_t count = 0;
  std::uint32_t len = sizeof count;
  const MvxErrorCode rc = Mvx_GetProperty(handle, property, &count, &len);
  if (rc != MVX_SUCCESS) return rc;
  return bit < count ? MVX_SUCCESS : MVX_ERR_INVALID_INPUT_PARAM;
}

// The value field works both ways: it carries the byte of a write to the service and the reading
// back. Analog reads use the port field for their channel. On failure the reply is left untouched.
MvxErrorCode ByteRequest(DevHandleBlock& dev, std::uint32_t code, std::uint16_t port, std::uint32_t value,
                         std::uint32_t* reply) {
  DaqByteRequest r{};
  r.device_number = dev.device_number;
  r.port = port;
  r.value = value;
  const MvxErrorCode rc = TessaRequest(&dev.pipe, code, &r);
  if (rc == MVX_SUCCESS && reply != nullptr) *reply = r.value;
  return rc;
}

MvxErrorCode GetByte(MvxHandle handle, std::uint32_t code, std::uint32_t feature_bit, std::uint16_t port,
                     std::uint8_t* out) {
  MvxErrorCode rc = MVX_SUCCESS;
  DevHandleBlock* dev = Take(handle, feature_bit, &rc);
  if (dev == nullptr) return rc;
  if (port > kMaxPort || out == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  std::uint32_t word = 0;
  rc = ByteRequest(*dev, code, port, 0, &word);
  // The reply is taken as one 32-bit word with port 0 in the lowest byte, so the wanted port is
  // shifted down: for port 2, 0x00AB0000 gives 0xAB.
  if (rc == MVX_SUCCESS) *out = static_cast<std::uint8_t>(word >> (8u * port));
  return rc;
}

// A bit read (out given) or write of the inputs or outputs.
MvxErrorCode BitRequest(MvxHandle handle, std::uint32_t code, std::uint32_t feature_bit, std::uint32_t property,
                        std::uint16_t bit, std::uint8_t value, std::uint8_t* out) {
  MvxErrorCode rc = MVX_SUCCESS;
  DevHandleBlock* dev = Take(handle, feature_bit, &rc);
  if (dev == nullptr) return rc;
  // The bit is checked before the output pointer, so a call with both wrong reports what CheckBit
  // found.
  rc = CheckBit(handle, property, bit);
  if (rc != MVX_SUCCESS) return rc;
  // The two set codes come without an output pointer by design, so a null is refused for the read
  // codes alone.
  if (code != simcard::IOCTL_DAQ_DO_SET_BIT && code != simcard::IOCTL_DAQ_DI_SET_BIT && out == nullptr)
    return MVX_ERR_INVALID_INPUT_PARAM;
  DaqBitRequest r{};
  r.device_number = dev->device_number;
  // Reading an output puts the bit number in a field of its own; the other three codes use the
  // common one.
  if (code == simcard::IOCTL_DAQ_DO_GET_BIT) {
    r.output_bit = bit;
  } else {
    r.bit = bit;
  }
  r.value = value;
  rc = TessaRequest(&dev->pipe, code, &r);
  // The reply is a word of bits, and the position within it is the bit number modulo 32: for bit 5
  // a reply of 0x20 gives 1. The caller receives 0 or 1, not the masked word.
  if (rc == MVX_SUCCESS && out != nullptr) *out = static_cast<std::uint8_t>((r.value >> (bit % 32u)) & 1u);
  return rc;
}

// An analog read of a channel into *word, after the handle, the feature
// bit, the channel and the caller's output.
MvxErrorCode AnalogRead(MvxHandle handle, std::uint32_t code, std::uint16_t channel, const void* out,
                        std::uint32_t* word) {
  MvxErrorCode rc = MVX_SUCCESS;
  DevHandleBlock* dev = Take(handle, feature::kDaqAi, &rc);
  if (dev == nullptr) return rc;
  // The pointer is tested here although it is not written here, so the exports can store through
  // it after a success without a test of their own.
  if (channel > kMaxAnalogChannel || out == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  return ByteRequest(*dev, code, channel, 0, word);
}

}  // namespace

float TessaAiVolts(std::uint16_t raw, float range) {
  const bool negative = (raw & 0x800u) != 0;
  std::uint32_t magnitude = raw;
  if (negative) {
    // Negating and keeping 11 bits turns the two's complement into a magnitude: 0xFFF gives 1, one
    // step below zero. 0x800 gives 0 after the mask and is set to 2047 next, so it reads as the
    // negative end of the range and not as zero volts.
    magnitude = (~std::uint32_t{raw} + 1u) & 0x7FFu;
    if (magnitude == 0) magnitude = 2047;
  }
  // A positive 0x7FF is 2047 steps and gives the whole range, 10 V when the range is 10. The sign
  // is put back afterwards.
  const float volts = static_cast<float>(magnitude) * range / 2047.0f;
  return negative ? -volts : volts;
}

}  // namespace tessa

using tessa::TessaExport;
using namespace tessa::feature;

MVX_BEGIN_C

MvxErrorCode Mvx_DaqDiGetByte(MvxHandle device, uint16_t port, uint8_t* value) {
  return TessaExport([&] { return tessa::GetByte(device, simcard::IOCTL_DAQ_DI_GET_BYTE, kDaqDi, port, value); });
}

MvxErrorCode Mvx_DaqDoGetByte(MvxHandle device, uint16_t port, uint8_t* value) {
  return TessaExport([&] { return tessa::GetByte(device, simcard::IOCTL_DAQ_DO_GET_BYTE, kDaqDo, port, value); });
}

MvxErrorCode Mvx_DaqDoSetByte(MvxHandle device, uint16_t port, uint8_t value) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    tessa::DevHandleBlock* dev = tessa::Take(device, kDaqDo, &rc);
    if (dev == nullptr) return rc;
    if (port > tessa::kMaxPort) return MVX_ERR_INVALID_INPUT_PARAM;
    // The byte is sent unshifted next to its port number, unlike in GetByte, where the reply has
    // to be shifted.
    return tessa::ByteRequest(*dev, simcard::IOCTL_DAQ_DO_SET_BYTE, port, value, nullptr);
  });
}

MvxErrorCode Mvx_DaqDiGetBit(MvxHandle device, uint16_t bit, uint8_t* value) {
  return TessaExport([&] {
    return tessa::BitRequest(device, simcard::IOCTL_DAQ_DI_GET_BIT, kDaqDi, MVX_PROP_DEV_FEATURE_50, bit, 0, value);
  });
}

// Simulated inputs are set under the output feature bit.
MvxErrorCode Mvx_DaqDiSetBit(MvxHandle device, uint16_t bit, uint8_t value) {
  return TessaExport([&] {
    return tessa::BitRequest(device, simcard::IOCTL_DAQ_DI_SET_BIT, kDaqDo, MVX_PROP_DEV_FEATURE_50, bit, value,
                             nullptr);
  });
}

MvxErrorCode Mvx_DaqDoSetBit(MvxHandle device, uint16_t bit, uint8_t value) {
  return TessaExport([&] {
    return tessa::BitRequest(device, simcard::IOCTL_DAQ_DO_SET_BIT, kDaqDo, MVX_PROP_DEV_FEATURE_51, bit, value,
                             nullptr);
  });
}

MvxErrorCode Mvx_DaqDoGetBit(MvxHandle device, uint16_t bit, uint8_t* value) {
  return TessaExport([&] {
    return tessa::BitRequest(device, simcard::IOCTL_DAQ_DO_GET_BIT, kDaqDo, MVX_PROP_DEV_FEATURE_51, bit, 0, value);
  });
}

MvxErrorCode Mvx_DaqAiGetRawData(MvxHandle device, uint16_t channel, uint16_t* value) {
  return TessaExport([&]() -> MvxErrorCode {
    std::uint32_t word = 0;
    const MvxErrorCode rc = tessa::AnalogRead(device, simcard::IOCTL_DAQ_AI_GET_RAW_DATA, channel, value, &word);
    // Keeps the low 16 bits of the reply word; TessaAiVolts takes them in this form.
    if (rc == MVX_SUCCESS) *value = static_cast<std::uint16_t>(word);
    return rc;
  });
}

MvxErrorCode Mvx_DaqAiGetCurrData(MvxHandle device, uint16_t channel, float* value) {
  return TessaExport([&]() -> MvxErrorCode {
    std::uint32_t word = 0;
    const MvxErrorCode rc = tessa::AnalogRead(device, simcard::IOCTL_DAQ_AI_GET_CURR_DATA, channel, value, &word);
    // The reply's integer value is converted to float as it is, with no range or scale applied.
    if (rc == MVX_SUCCESS) *value = static_cast<float>(word);
    return rc;
  });
}

MvxErrorCode Mvx_DaqAiGetVoltData(MvxHandle device, uint16_t channel, float* value) {
  return TessaExport([&]() -> MvxErrorCode {
    std::uint16_t raw = 0;
    // The raw export does the handle, feature and channel checks, so these answer before a null
    // value pointer does.
    MvxErrorCode rc = Mvx_DaqAiGetRawData(device, channel, &raw);
    if (rc != MVX_SUCCESS) return rc;
    if (value == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    std::uint32_t range = 0;
    std::uint32_t len = sizeof range;
    rc = Mvx_GetProperty(device, MVX_PROP_DEV_PARAM_252, &range, &len);
    if (rc != MVX_SUCCESS) return rc;
    // Range 0 stands for 10 V and 1 for 5 V. Any other setting is refused, since no scale is known
    // for it, and the caller's value stays unwritten.
    if (range > 1) return MVX_ERR_INVALID_AI_RANGE;
    *value = tessa::TessaAiVolts(raw, range == 0 ? 10.0f : 5.0f);
    return MVX_SUCCESS;
  });
}

MVX_END_C
