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
};
using ZebStubCountsFn = ZebStubCounts*();
