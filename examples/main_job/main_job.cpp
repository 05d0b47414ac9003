// The main job: what an application does with a simulated card. It grows
// as the road from the motion API to the simulated firmware is built.
//
// Now: list the installed devices with their display names, show the message
// of a refused call, then open and close each device key's device through
// the driver library that its key names.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mvx/devices.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "platform/core/root.h"
#include "platform/registry/registry.h"

namespace {

std::string Message(MvxErrorCode code) {
  char text[256] = {};
  if (Mvx_GetErrorMessage(code, text, sizeof text) == 0) return "(no text)";
  return text;
}

// The installed devices as the motion API lists them, with their display
// names, and what a refused call answers.
void PrintDeviceList() {
  std::vector<DeviceListEntry> list(100);
  uint32_t count = 0;
  const MvxErrorCode rc = Mvx_GetAvailableDevs(list.data(), static_cast<uint32_t>(list.size()), &count);
  std::printf("device list: 0x%08x, %u device(s)\n", rc, count);
  for (uint32_t i = 0; i < count; ++i) std::printf("  0x%08x  %s\n", list[i].device_number, list[i].name);
  uint32_t number = 0;
  const MvxErrorCode bad = Mvx_GetDevNum(256, 0, &number);
  std::printf("Mvx_GetDevNum(256, 0): 0x%08x %s\n", bad, Message(bad).c_str());
}

}  // namespace

int main() {
  std::printf("platform root: %s\n", platform::Root().c_str());
  PrintDeviceList();
  platform::RegistryKey devices;
  if (platform::RegistryKey::Open(MVX_MOTION_DEVICE_KEY, &devices) != platform::RegStatus::kOk) {
    std::printf("no motion devices installed\n");
    return 0;
  }
  std::vector<std::string> keys;
  std::string name;
  for (uint32_t i = 0; devices.EnumSubkey(i, &name) == platform::RegStatus::kOk; ++i) keys.push_back(name);
  int opened = 0;
  for (const auto& key : keys) {
    if (key.rfind("Dev#", 0) != 0) continue;
    const uint32_t number = static_cast<uint32_t>(std::strtoul(key.c_str() + 4, nullptr, 16));
    platform::RegistryKey dev;
    std::string driver = "?";
    if (platform::RegistryKey::Open(std::string(MVX_MOTION_DEVICE_KEY) + key, &dev) == platform::RegStatus::kOk) {
      dev.ReadString("DLL_NAME", &driver);
    }
    MvxHandle handle = nullptr;
    const MvxErrorCode rc = Mvx_DevOpen(number, &handle);
    std::printf("device 0x%08x (driver %s): open 0x%08x %s\n", number, driver.c_str(), rc, Message(rc).c_str());
    if (rc == MVX_SUCCESS) {
      ++opened;
      const MvxErrorCode close_rc = Mvx_DevClose(&handle);
      std::printf("device 0x%08x: close 0x%08x %s\n", number, close_rc, Message(close_rc).c_str());
    }
  }
  std::printf("%d of %zu device keys opened\n", opened, keys.size());
  return 0;
}
