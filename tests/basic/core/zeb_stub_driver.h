#pragma once
// What the runtime tests' driver library saw, reached through its export
// ZebStub_Counts.
#include <cstdint>

struct ZebStubCounts {
  std::uint32_t axis_opens;
  std::uint32_t axis_closes;
  std::uint32_t device_closes;
  std::uint32_t cyl_creates;
  std::uint32_t cyl_index;
  std::uint32_t cyl_count;
  std::uint32_t cyl_codes[2];
  // Input configurations of cylinders: forward, then backward.
  std::uint32_t inp_cfgs;
  struct InpCfg {
    std::uint32_t backward, mode, delay, channel, warn, axis;
    double position;
  } inp_cfg[4];
  // Property writes, in order (the stub refuses property 695).
  std::uint32_t writes;
  struct Write {
    std::uint32_t id;
    std::uint32_t length;
    std::uint8_t value[8];
  } write[256];
};
using ZebStubCountsFn = ZebStubCounts*();
