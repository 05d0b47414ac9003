#pragma once
// The handles of the runtime tests' driver library: a record whose tag and
// library name the motion API front routes by.
#include <cstdint>

namespace zebstub {

struct Record {
  std::uint8_t tag;
  std::uint8_t reserved[3];
  char name[28];
  std::uint32_t device_number;
  std::uint16_t phy;
};

}  // namespace zebstub
