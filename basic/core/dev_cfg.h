#pragma once
// The host's link between values in the shared segment and their devices
// (DevCfgTable), the start-up configuration of the cards and the fill and
// refresh of the segment.
#include <cstdint>
#include <map>
#include <string>

namespace zeb {

struct DevCfgEntry {
  std::int32_t kind = 0;
  std::uint32_t device = 0;
  std::uint32_t axis = 0;
  std::uint32_t id = 0;
  std::uint64_t value_offset = 0;  // of the value, from the data area's start
  std::uint32_t shared_type = 0;
  std::int32_t device_type = 0;
};

// Exists only in the host, from ZEB_Initialize to ZEB_Reset.
class DevCfgTable {
 public:
  // True when the value under key reached its device; else the apply-failure
  // text says why.
  bool ApplyDevCfgEntry(std::uint32_t key);
  const std::string& apply_failure() const { return apply_failure_; }
  const std::string& read_failure() const { return read_failure_; }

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
