#pragma once
// The installed-device list: display names by board type, OEM names, ring
// modules, and the bounded writer of a caller's list.
#include <cstdint>
#include <string>

#include "mvx/devices.h"
#include "mvx/error_codes.h"

namespace mvx::front {

// The name under which a board of this type is listed, or nullptr for a type
// that is not listed by its own name (ring masters, type 0x60, unknown types).
// Every name but the two master-ring simulators is followed by " (M<id>)".
struct BoardModel {
  uint32_t board_type;
  const char* model;
  bool with_board_id;
};
const BoardModel* FindBoardModel(uint32_t board_type);

// True for the three models whose display name an OEM value may replace.
bool HasOemName(uint32_t board_type);

// The display name of board n: the model's name, or "<oem> (M<id>)" when an
// OEM string is given for a model that allows one. Empty for an unlisted type.
std::string BoardDisplayName(DeviceNumber n, const char* oem_name);

// The display name of a ring module by the module type its master reports:
// "<module> (<slave id>)", empty for a type that has no name.
std::string RingModuleName(uint32_t module_type, uint32_t slave_id);

// Writes entries into the caller's list from its first element, never at or
// beyond the capacity; entries that do not fit are dropped. Finish() adds the
// all-zero end entry when room is left for it.
class DeviceListWriter {
 public:
  DeviceListWriter(DeviceListEntry* list, uint32_t capacity) : list_(list), capacity_(capacity) {}
  void Append(DeviceNumber number, const std::string& name, uint16_t driver_value = 0,
              bool write_driver_value = false);
  void Finish();
  uint32_t count() const { return count_; }

 private:
  DeviceListEntry* list_;
  uint32_t capacity_;
  uint32_t count_ = 0;
};

// Mvx_GetAvailableDevs: walks the installed device keys, opens each device
// through its driver and lists the usable ones (MVX_SUCCESS; a null count,
// or a null list with a capacity, MVX_ERR_INVALID_INPUT_PARAM).
MvxErrorCode GetAvailableDevs(DeviceListEntry* list, uint32_t capacity, uint32_t* count);

// Mvx_GetDevNum without the export wrapper.
MvxErrorCode MakeDeviceNumber(uint32_t board_type, uint32_t board_id, uint32_t* out);

}  // namespace mvx::front
