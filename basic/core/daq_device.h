#pragma once
// The runtime's object for one configured digital I/O (DAQ) card inside one
// process: its two library controls (outputs, inputs), its channel ranges
// and the mapping of a global channel number to a port and bit of the card.
#include <cstdint>
#include <string>

#include "basic/core/daq_lib.h"
#include "basic/core/motion_device.h"

namespace zeb {

class DaqDevice {
 public:
  // From a DaqCardInfo record of the segment.
  explicit DaqDevice(const std::uint8_t* record);
  // Disposes the output-side control, then the input-side control.
  ~DaqDevice();
  DaqDevice(const DaqDevice&) = delete;
  DaqDevice& operator=(const DaqDevice&) = delete;

  // Creates and binds both controls, reads their port counts and applies
  // the models' rules: 0 or the library's code.
  std::uint32_t Open();
  // A global channel (kind 3 output, any other value input) as this card's
  // port and bit. A side without ports maps nothing.
  bool MapIoChannel(std::uint16_t channel, std::uint32_t kind, std::uint16_t* bit, std::int16_t* port) const;

  std::uint32_t ReadInputBit(std::int32_t port, std::int32_t bit, std::uint8_t* out) const;
  std::uint32_t WriteOutputBit(std::int32_t port, std::int32_t bit, std::uint8_t value) const;
  std::uint32_t ReadOutputBit(std::int32_t port, std::int32_t bit, std::uint8_t* out) const;

  std::uint32_t device_number() const { return device_number_; }
  const std::string& name() const { return model_; }
  std::uint32_t board_id() const { return board_id_; }
  const ChannelRange& inputs() const { return inputs_; }
  const ChannelRange& outputs() const { return outputs_; }
  std::uint32_t input_ports() const { return input_ports_; }
  std::uint32_t output_ports() const { return output_ports_; }

 private:
  std::uint32_t device_number_ = 0;
  std::string model_;
  std::uint32_t board_id_ = 0;
  ChannelRange inputs_;
  ChannelRange outputs_;
  daq::Control output_control_ = nullptr;
  daq::Control input_control_ = nullptr;
  std::uint32_t input_ports_ = 0;
  std::uint32_t output_ports_ = 0;
};

}  // namespace zeb
