#include "api/front/device_enum.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <type_traits>
#include <vector>

#include "api/front/driver_list.h"
#include "mvx/exports.h"
#include "platform/registry/registry.h"

namespace mvx::front {
namespace {

// Device property that a type-0x25 board reads as 0 when it is to be listed.
constexpr uint32_t kDevParam216 = 216;
// Subkey names are read into a buffer of this many characters, its zero
// included; a longer name ends the walk.
constexpr size_t kSubkeyNameBuffer = 80;
// An OEM string with its zero must fit in this many bytes.
constexpr uint32_t kOemNameBuffer = 20;
constexpr int kRingStatusPolls = 1001;
constexpr uint16_t kRingStatusUp = 1;
constexpr uint16_t kRingStatusFailed = 4;
// Board type 0x60 drivers fill a local list of this many entries.
constexpr uint32_t kDriverListCapacity = 100;

// A device opened through its driver for the time of one look, closed
// whatever happens.
class OpenedDevice {
 public:
  explicit OpenedDevice(DeviceNumber n) { ok_ = Mvx_DevOpen(n, &handle_) == MVX_SUCCESS; }
  ~OpenedDevice() {
    if (ok_) Mvx_DevClose(&handle_);
  }
  OpenedDevice(const OpenedDevice&) = delete;
  OpenedDevice& operator=(const OpenedDevice&) = delete;
  bool ok() const { return ok_; }
  MvxHandle handle() const { return handle_; }

 private:
  MvxHandle handle_ = nullptr;
  bool ok_ = false;
};

// The characters after "Dev#" as a hexadecimal number (the prefix itself is
// not compared). A name that is no device key yields a number that fails to
// open.
DeviceNumber ParseDeviceKeyName(const std::string& name) {
  if (name.size() <= 4) return 0;
  const unsigned long long v = std::strtoull(name.c_str() + 4, nullptr, 16);
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DeviceNumber>(v);
}

bool ReadOemName(const platform::RegistryKey& oem, const char* model, std::string* out) {
  char buf[kOemNameBuffer];
  uint32_t size = sizeof buf;
  if (oem.ReadValue(model, buf, &size) != platform::RegStatus::kOk) return false;
  const char* end = static_cast<const char*>(std::memchr(buf, 0, size));
  if (end == nullptr) {
    if (size >= sizeof buf) return false;  // no room for its zero
    end = buf + size;
  }
  out->assign(buf, static_cast<size_t>(end - buf));
  return true;
}

// The modules of both rings of a master whose ring bits are all set.
void ScanRingModules(DeviceNumber n, DeviceListWriter& list) {
  OpenedDevice master(n);
  if (!master.ok()) return;
  for (uint16_t ring = 0; ring < 2; ++ring) {
    if (Mvx_MasStartRing(master.handle(), ring) != MVX_SUCCESS) continue;
    bool read_ok = false;
    uint16_t status = 0;
    for (int poll = 0; poll < kRingStatusPolls; ++poll) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      status = 0;
      read_ok = Mvx_MasGetComStatus(master.handle(), ring, &status) == MVX_SUCCESS;
      if (!read_ok || status == kRingStatusUp || status == kRingStatusFailed) break;
    }
    if (!read_ok || status != kRingStatusUp) continue;
    uint32_t active[2] = {0, 0};
    uint32_t words = 2;
    if (Mvx_MasGetActiveTable(master.handle(), ring, active, &words) != MVX_SUCCESS) {
      active[0] = active[1] = 0;
    }
    for (uint32_t slave = 0; slave < 64; ++slave) {
      if ((active[slave / 32] & (1u << (slave % 32))) == 0) continue;
      uint32_t module_type = 0;
      if (Mvx_MasGetSlaveInfo(master.handle(), ring, static_cast<uint16_t>(slave), &module_type) != MVX_SUCCESS) {
        module_type = 0xFFFFFFFFu;  // no such module type: empty name
      }
      list.Append((n & 0xFFFFF000u) | (static_cast<uint32_t>(ring) << 8) | slave,
                  RingModuleName(module_type, slave));
    }
  }
}

// Board type 0x60: the driver library lists its own devices; no device of
// it is opened here.
void ListDriverDevices(DeviceNumber n, DeviceListWriter& list) {
  MvxFn_GetAvailableDevs* driver_list = nullptr;
  if (DriverDeviceLister(n, &driver_list) != MVX_SUCCESS || driver_list == nullptr) return;
  static_assert(std::is_trivially_copyable_v<DeviceListEntry>);
  std::vector<DeviceListEntry> local(kDriverListCapacity);  // zero-filled
  uint32_t listed = kDriverListCapacity;
  if (driver_list(local.data(), kDriverListCapacity, &listed) != MVX_SUCCESS) return;
  listed = std::min(listed, kDriverListCapacity);
  for (uint32_t i = 0; i < listed; ++i) {
    const DeviceListEntry& e = local[i];
    // The driver's name is taken up to its zero and never read past its field.
    list.Append(e.device_number, std::string(e.name, strnlen(e.name, sizeof e.name)), e.driver_value, true);
  }
}

void ListDevice(DeviceNumber n, const platform::RegistryKey* oem, DeviceListWriter& list) {
  OpenedDevice device(n);
  if (!device.ok()) return;
  const uint32_t type = MvxBoardTypeOf(n);
  if (type == BOARD_TYPE_02 || type == BOARD_TYPE_22 || type == BOARD_TYPE_24) {
    if (MvxRingNumberOf(n) == 0xFu) ScanRingModules(n, list);
    return;
  }
  if (type == BOARD_TYPE_25) {
    uint32_t value = 0xFFFFFFFFu;
    uint32_t length = sizeof value;
    if (Mvx_GetProperty(device.handle(), kDevParam216, &value, &length) != MVX_SUCCESS || value != 0) return;
  }
  const BoardModel* model = FindBoardModel(type);
  if (model == nullptr) return;
  std::string oem_name;
  const bool use_oem = oem != nullptr && HasOemName(type) && ReadOemName(*oem, model->model, &oem_name);
  list.Append(n, BoardDisplayName(n, use_oem ? oem_name.c_str() : nullptr));
}

}  // namespace

MvxErrorCode GetAvailableDevs(DeviceListEntry* list, uint32_t capacity, uint32_t* count) {
  // Nothing to write the number into, or no room behind a capacity: refused
  // rather than written through.
  if (count == nullptr || (list == nullptr && capacity != 0)) return MVX_ERR_INVALID_INPUT_PARAM;
  *count = 0;
  const std::string device_key = MVX_MOTION_DEVICE_KEY;
  platform::RegistryKey oem;
  const bool oem_open = platform::RegistryKey::Open(device_key + "OEM", &oem) == platform::RegStatus::kOk;
  platform::RegistryKey devices;
  if (platform::RegistryKey::Open(device_key, &devices) != platform::RegStatus::kOk) return MVX_SUCCESS;

  DeviceListWriter writer(list, capacity);
  for (uint32_t index = 0;; ++index) {
    std::string name;
    if (devices.EnumSubkey(index, &name) != platform::RegStatus::kOk || name.size() >= kSubkeyNameBuffer) break;
    const DeviceNumber n = ParseDeviceKeyName(name);
    if (MvxBoardTypeOf(n) == BOARD_TYPE_60) {
      ListDriverDevices(n, writer);
    } else {
      ListDevice(n, oem_open ? &oem : nullptr, writer);
    }
    *count = writer.count();
  }
  writer.Finish();
  *count = writer.count();
  return MVX_SUCCESS;
}

}  // namespace mvx::front

MVX_BEGIN_C

MvxErrorCode Mvx_GetAvailableDevs(DeviceListEntry* list, uint32_t capacity, uint32_t* count) {
  try {
    return mvx::front::GetAvailableDevs(list, capacity, count);
  } catch (...) {
    // Enumeration reports nothing but success; what was listed stays.
    return MVX_SUCCESS;
  }
}

MVX_END_C
