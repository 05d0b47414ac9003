#pragma once
// What the communication tests' driver library saw, reached through its
// export ZebCommStub_Log: emergency stops and output writes, in order.
#include <cstdint>

struct ZebCommStubLog {
  // An emergency stop of the axis on this PhyID fails with stop_result.
  std::uint32_t failing_phy;
  std::uint32_t stop_result;
  std::uint32_t stops;
  std::uint16_t stopped_phy[16];
  // Output writes: axis -1 for the card's own output, else its PhyID.
  std::uint32_t writes;
  struct Write {
    std::int32_t phy;
    std::uint16_t bit;
    std::uint8_t value;
  } write[64];
};
using ZebCommStubLogFn = ZebCommStubLog*();
