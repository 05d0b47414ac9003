#pragma once
// The host's link between values in the shared segment and their devices
// (DevCfgTable), the start-up configuration of the cards and the fill and
// refresh of the segment.
#include <cstdint>
#include <map>
#include <string>

namespace zeb {

class MotionDevice;
class DaqDevice;

// Types of a value in the segment and at the device.
enum CfgType : std::uint32_t { kCfgF64 = 0, kCfgF32 = 1, kCfgI32 = 2, kCfgU32 = 3, kCfgU16 = 4, kCfgU8 = 5 };

// Bytes a value of the type takes (0 for an unknown type).
std::uint32_t CfgTypeSize(std::uint32_t type);

// Copies a value of type from into to's place: floats widen and narrow, a
// 16-bit value widens to u32, and an integer stored for a double (or the
// other way) is converted; any other pair copies the destination's width.
void ConvertCfgValue(std::uint32_t to, std::uint32_t from, void* destination, const void* source);

struct DevCfgEntry {
  std::int32_t kind = 0;
  MotionDevice* device = nullptr;  // kinds of motion cards
  DaqDevice* daq = nullptr;        // kinds 7 and 17
  std::uint16_t index = 0;         // axis number, DAQ port or unused
  std::uint32_t id = 0;            // property, channel or bit
  std::uint64_t value_offset = 0;  // of the value, from the data area's start: the entry's key
  std::uint32_t shared_type = 0;
  std::uint32_t device_type = 0;
};

// Exists only in the host, from ZEB_Initialize to ZEB_Reset.
class DevCfgTable {
 public:
  // The entry that the next read uses.
  DevCfgEntry& working() { return working_; }
  // Reads the working entry's value from its device into the segment and,
  // when asked (kinds 2 and 3 always), keeps it under its key.
  void ReadDevCfgEntry(bool register_entry);
  // True when the value under key reached its device; else the apply-failure
  // text says why.
  bool ApplyDevCfgEntry(std::uint32_t key);
  const std::string& apply_failure() const { return apply_failure_; }
  const std::string& read_failure() const { return read_failure_; }
  bool Has(std::uint32_t key) const { return entries_.count(key) != 0; }

 private:
  DevCfgEntry working_;
  std::map<std::uint32_t, DevCfgEntry> entries_;
  std::string read_failure_;
  std::string apply_failure_;
};

// The process's table, or nullptr outside the host.
DevCfgTable* CurrentDevCfgTable();
void CreateDevCfgTable();
void DeleteDevCfgTable();

// Brings the cards into their configured state: 0 or the first failure's
// code (device-config detail set).
std::uint32_t InitDeviceConfig();
// Fills the segment's totals, images and caches from the devices; 0.
std::uint32_t InitGlobalMem();
// Copies the live values of the devices into the segment; 0.
std::uint32_t RefreshGlobalMem();

}  // namespace zeb
