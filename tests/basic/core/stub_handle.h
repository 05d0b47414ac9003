#pragma once
// The handle record of the runtime tests' driver libraries: the tag and,
// at +4, the driver library's name, as the motion API reads every handle;
// then what a stub keeps of its device or axis.
#include <cstdint>
#include <cstdio>

namespace zebcoretest {

struct StubRecord {
  std::uint8_t tag;
  std::uint8_t reserved[3];
  char name[28];
  std::uint32_t device_number;
  std::uint16_t phy;
};

inline StubRecord* NewStubRecord(std::uint8_t tag, const char* library, std::uint32_t device_number,
                                 std::uint16_t phy) {
  auto* r = new StubRecord{};
  r->tag = tag;
  std::snprintf(r->name, sizeof r->name, "%s", library);
  r->device_number = device_number;
  r->phy = phy;
  return r;
}

}  // namespace zebcoretest
