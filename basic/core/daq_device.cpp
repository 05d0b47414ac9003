/*
 * Represents one digital I/O card on top of the daq wrapper. The constructor only decodes the
 * configuration record; Open then creates the two controls, binds them to the card and learns the
 * port counts that MapIoChannel divides by. Until Open has read those counts, no channel maps. The
 * port and bit from MapIoChannel are what the bit functions take.
 */
#include "basic/core/daq_device.h"

#include <cstring>

#include "basic/core/shared_layout.h"

namespace zeb {

namespace {

std::uint32_t U32(const std::uint8_t* r, std::size_t off) { return static_cast<std::uint32_t>(layout::LoadI32(r + off)); }

}  // namespace

DaqDevice::DaqDevice(const std::uint8_t* r) {
  // The model field may fill all 20 bytes with no terminator; the 21st byte supplies it.
  char model[21] = {};
  std::memcpy(model, r, 20);
  model_ = model;
  board_id_ = U32(r, 20);
  device_number_ = U32(r, 24);
  inputs_ = {U32(r, 28), U32(r, 32), U32(r, 36)};
  outputs_ = {U32(r, 40), U32(r, 44), U32(r, 48)};
}

// Controls never created are null, and DisposeControl skips those, so this also works after a
// failed Open.
DaqDevice::~DaqDevice() {
  daq::DisposeControl(output_control_);
  daq::DisposeControl(input_control_);
}

std::uint32_t DaqDevice::Open() {
  if (!daq::Loaded()) return daq::kNoLibrary;
  output_control_ = daq::NewControl(daq::kOutputSide);
  input_control_ = daq::NewControl(daq::kInputSide);
  const daq::Selection record = daq::SelectionFor(daq::CardDescription(model_, board_id_));
  // A failed bind returns with the port counts still 0; the controls stay until the destructor.
  std::uint32_t st = daq::Bind(output_control_, record);
  if (st != 0) return st;
  st = daq::Bind(input_control_, record);
  if (st != 0) return st;
  output_ports_ = daq::PortCount(output_control_);
  input_ports_ = daq::PortCount(input_control_);
  if (model_ == "VRNX-5819") {
    // Two ports of each side of this model are not digital channels.
    output_ports_ = output_ports_ >= 2 ? output_ports_ - 2 : 0;
    input_ports_ = input_ports_ >= 2 ? input_ports_ - 2 : 0;
  }
  if (model_ == "VRN-5839") {
    daq::Collection ports = daq::PortItems(input_control_);
    st = 0;
    // Stops at the first port that fails, keeping its code in st so that the collection is
    // disposed before the code is returned.
    for (std::int32_t i = 0; st == 0 && i < daq::Count(ports); ++i) st = daq::ApplyPortByte(daq::ItemAt(ports, i), 255);
    daq::DisposeCollection(ports);
    if (st != 0) return st;
  }
  return 0;
}

bool DaqDevice::MapIoChannel(std::uint16_t channel, std::uint32_t kind, std::uint16_t* bit, std::int16_t* port) const {
  const bool output = kind == 3;
  const ChannelRange& range = output ? outputs_ : inputs_;
  const std::uint32_t ports = output ? output_ports_ : input_ports_;
  if (range.enabled == 0 || !range.Holds(channel) || ports == 0) return false;
  // Channels are split evenly over the ports. With first 100, count 32 and 2 ports, each port has
  // 16 channels, and channel 117 is offset 17, so port 1, bit 1.
  const std::uint32_t per_port = range.count / ports;
  if (per_port == 0) return false;
  const std::uint32_t at = channel - range.first;
  // An uneven count leaves a remainder: 33 channels on 2 ports give 16 each, and offset 32 would
  // be port 2.
  if (at / per_port >= ports) return false;  // past the last whole port
  *port = static_cast<std::int16_t>(at / per_port);
  *bit = static_cast<std::uint16_t>(at % per_port);
  return true;
}

std::uint32_t DaqDevice::ReadInputBit(std::int32_t port, std::int32_t bit, std::uint8_t* out) const {
  return daq::ReadInputBit(input_control_, port, bit, out);
}
std::uint32_t DaqDevice::WriteOutputBit(std::int32_t port, std::int32_t bit, std::uint8_t value) const {
  return daq::WriteOutputBit(output_control_, port, bit, value);
}
std::uint32_t DaqDevice::ReadOutputBit(std::int32_t port, std::int32_t bit, std::uint8_t* out) const {
  return daq::ReadOutputBit(output_control_, port, bit, out);
}

}  // namespace zeb
