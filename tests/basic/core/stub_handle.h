#pragma once
// The handle record of the runtime tests' driver libraries: the tag and,
// at +4, the driver library's name, as the motion API reads every handle;
// then what a stub keeps of its device or axis.
//
// A stub owns the records it hands out until it takes them back: an axis
// or group record on its close, a device record on its close together
// with the axis and cylinder records still given out under it (an axis
// whose close failed, the cylinders, which the motion API closes with
// their card), as a card's driver frees what belongs to a card it closes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

namespace zebcoretest {

struct StubRecord {
  std::uint8_t tag;
  std::uint8_t reserved[3];
  char name[28];
  std::uint32_t device_number;
  std::uint16_t phy;
  const StubRecord* device;  // the device record it belongs to; null for a device
};

struct StubRecords {
  std::mutex lock;
  std::vector<StubRecord*> live;
};
inline StubRecords& LiveStubRecords() {
  static auto* s = new StubRecords;  // never destroyed: records may be closed from exit handlers
  return *s;
}

inline StubRecord* NewStubRecord(std::uint8_t tag, const char* library, std::uint32_t device_number,
                                 std::uint16_t phy, const void* device = nullptr) {
  auto* r = new StubRecord{};
  r->tag = tag;
  std::snprintf(r->name, sizeof r->name, "%s", library);
  r->device_number = device_number;
  r->phy = phy;
  r->device = static_cast<const StubRecord*>(device);
  StubRecords& s = LiveStubRecords();
  std::lock_guard<std::mutex> g(s.lock);
  s.live.push_back(r);
  return r;
}

// Takes back one record (an axis or a group that closed).
inline void FreeStubRecord(const void* record) {
  StubRecords& s = LiveStubRecords();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = std::find(s.live.begin(), s.live.end(), record);
  if (it == s.live.end()) return;
  delete *it;
  s.live.erase(it);
}

// Takes back a device record and every record still given out under it.
inline void FreeStubDevice(const void* device) {
  StubRecords& s = LiveStubRecords();
  std::lock_guard<std::mutex> g(s.lock);
  std::erase_if(s.live, [&](StubRecord* r) {
    if (r != device && r->device != device) return false;
    delete r;
    return true;
  });
}

}  // namespace zebcoretest
