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
  // Property writes, in order (the stub refuses property 695).
  std::uint32_t writes;
  struct Write {
    std::uint32_t id;
    std::uint32_t length;
    std::uint8_t value[8];
  } write[256];
};
using ZebStubCountsFn = ZebStubCounts*();
