/*
 * Lists the installed cards, either as one text with an axis total or as DevInfo records. Both
 * ways fetch the motion API's device list and open each card just long enough to read its
 * properties. The record form puts motion cards first and appends the DAQ cards from the library's
 * list, leaving out its demo device. A card that fails to open or close ends the call, and the
 * outputs may then be partly filled.
 */
#include "basic/core/dev_info.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "basic/core/daq_lib.h"
#include "basic/core/global_mem.h"
#include "mvx/devices.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"

namespace zeb {

namespace {

constexpr std::uint32_t kListCapacity = 100;

// The motion API writes up to 256 bytes for a text property; the DevInfo
// fields hold 20.
bool ReadTextProperty(MvxHandle dev, std::uint32_t id, char* field) {
  char buffer[256] = {};
  // Leaves the field untouched, which lets GetDevsInfo try a second property for the same field.
  if (Mvx_GetStringProperty(dev, id, buffer) != 0) return false;
  buffer[sizeof buffer - 1] = '\0';
  CopyField(field, 20, buffer);
  return true;
}

}  // namespace

// Cuts at the last parenthesis and drops the character before it: "M1 (0)" gives "M1". With the
// parenthesis at index 0 or 1 no model would remain, so the whole name is returned.
std::string ModelOfDisplayName(const std::string& display_name) {
  const std::size_t open = display_name.rfind('(');
  if (open == std::string::npos || open < 2) return display_name;
  return display_name.substr(0, open - 1);
}

// Cuts the text to fit and ends it with NUL: a size of 20 keeps 19 characters.
void CopyField(char* field, std::size_t size, const char* text) {
  if (size == 0) return;
  std::size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// No size is passed for text, so the caller must provide room for "1.0.0" plus a "|" and a name
// per card.
std::uint32_t GetBasicInfo(std::uint32_t* device_count, char* text, std::int32_t* axis_total) {
  if (device_count == nullptr || text == nullptr || axis_total == nullptr) return ZEB_ERR_INVALID_PARAM;
  std::string info = "1.0.0";
  std::strcpy(text, info.c_str());
  *axis_total = 0;
  std::vector<DeviceListEntry> list(kListCapacity);
  const std::uint32_t st = Mvx_GetAvailableDevs(list.data(), kListCapacity, device_count);
  if (st != 0) return st;
  // The reported count may exceed the list's capacity; only entries that exist are visited.
  const std::uint32_t n = *device_count < kListCapacity ? *device_count : kListCapacity;
  for (std::uint32_t i = 0; i < n; ++i) {
    // The extra byte ends a name that fills its whole field.
    char name[MVX_DEVICE_NAME_SIZE + 1] = {};
    std::memcpy(name, list[i].name, MVX_DEVICE_NAME_SIZE);
    info += "|";
    info += name;
    // Copied again for each card, so after a failure the text still holds the names up to that
    // card.
    std::strcpy(text, info.c_str());
    MvxHandle dev = nullptr;
    std::uint32_t r = Mvx_DevOpen(list[i].device_number, &dev);
    if (r != 0) return r;
    std::uint32_t axes = 0;
    r = Mvx_GetU32Property(dev, MVX_PROP_DEV_AXIS_COUNT, &axes);
    if (r != 0) {
      Mvx_DevClose(&dev);
      return r;
    }
    *axis_total += static_cast<std::int32_t>(axes);
    r = Mvx_DevClose(&dev);
    if (r != 0) return r;
  }
  return 0;
}

std::uint32_t GetDevsInfo(DevInfo* devs, std::uint32_t capacity, std::uint32_t* motion_count,
                          std::uint32_t* daq_count) {
  if (motion_count == nullptr || daq_count == nullptr) return ZEB_ERR_INVALID_PARAM;
  std::vector<DeviceListEntry> list(kListCapacity);
  std::uint32_t st = Mvx_GetAvailableDevs(list.data(), kListCapacity, motion_count);
  if (st != 0) return st;
  if (*motion_count > kListCapacity) *motion_count = kListCapacity;
  // The DAQ control and its collection are disposed however this ends.
  const daq::InstalledList installed;
  const std::int32_t items = installed.count();
  *daq_count = items > 0 ? static_cast<std::uint32_t>(items) : 0;
  // Added in 64 bits so that the sum cannot wrap. Demo devices still count here, so the capacity
  // needed can exceed the final number of records.
  if (static_cast<std::uint64_t>(*motion_count) + *daq_count > capacity) return ZEB_ERR_LIST_TOO_SMALL;
  if (*motion_count + *daq_count > 0 && devs == nullptr) return ZEB_ERR_INVALID_PARAM;
  for (std::uint32_t i = 0; i < *motion_count; ++i) {
    DevInfo& d = devs[i];
    char name[MVX_DEVICE_NAME_SIZE + 1] = {};
    std::memcpy(name, list[i].name, MVX_DEVICE_NAME_SIZE);
    d.kind = 0;
    CopyField(d.name, sizeof d.name, ModelOfDisplayName(name).c_str());
    MvxHandle dev = nullptr;
    st = Mvx_DevOpen(list[i].device_number, &dev);
    if (st != 0) {
      SetSystemErrorWord(st);  // only where this process has attached the segment
      return st;
    }
    std::uint32_t value = 0;
    // A property that cannot be read leaves the caller's value in place and does not end the
    // listing.
    if (Mvx_GetU32Property(dev, MVX_PROP_DEV_BOARD_ID, &value) == 0) d.board_id = value;
    if (Mvx_GetU32Property(dev, MVX_PROP_DEV_AXIS_COUNT, &value) == 0) d.axis_count = value;
    ReadTextProperty(dev, MVX_PROP_DEV_FIRMWARE_VERSION, d.firmware_version);
    if (!ReadTextProperty(dev, MVX_PROP_DEV_VERSION_218, d.version)) {
      ReadTextProperty(dev, MVX_PROP_DEV_VERSION_219, d.version);
    }
    ReadTextProperty(dev, MVX_PROP_DEV_SERVICE_VERSION, d.service_version);
    ReadTextProperty(dev, MVX_PROP_DEV_DRIVER_VERSION, d.driver_version);
    st = Mvx_DevClose(&dev);
    if (st != 0) return st;
  }
  std::uint32_t next = *motion_count, skipped = 0;
  for (std::int32_t j = 0; j < items; ++j) {
    const std::string text = installed.description(j);
    // In "X,BID#3" the comma is at 1 and the number starts five characters later, at 6. Without a
    // comma the whole text is the name.
    const std::size_t comma = text.find(',');
    const std::string name = text.substr(0, comma);
    if (name == "DemoDevice") {
      ++skipped;
      continue;
    }
    DevInfo& d = devs[next++];
    d.kind = 1;
    CopyField(d.name, sizeof d.name, name.c_str());
    // The board number follows ",BID#"; a description without it has none.
    d.board_id = comma != std::string::npos && comma + 5 <= text.size()
                     ? static_cast<std::uint32_t>(std::strtoul(text.c_str() + comma + 5, nullptr, 10))
                     : 0;
  }
  *daq_count -= skipped;
  return 0;
}

}  // namespace zeb
