// Example 01 in C++: move one axis.
//
//   example_01_move_axis_cpp [<device number>]      default 0xa7000000
//
// Does what 01_move_axis.c does, the C++ way: the device and the axis are
// objects that close their handles when they go, and a failed call throws
// its code's message. Lists the installed devices, opens the card, prints
// the versions of its driver library and its service, moves axis 0 by 1000
// units and waits until it is ready again. Exit 0 when every call
// succeeded, 1 otherwise, with the failed call and its message on standard
// error.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "example.h"

namespace {

// Throws the call's name, its code and the code's message unless it
// succeeded.
void Require(const char* call, MvxErrorCode rc) {
  if (rc == MVX_SUCCESS) return;
  char text[256] = {};
  Mvx_GetErrorMessage(rc, text, sizeof text);
  char code[16];
  std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(rc));
  throw std::runtime_error(std::string(call) + ": " + code + " " + text);
}

class Device {
 public:
  explicit Device(DeviceNumber number) { Require("Mvx_DevOpen", OpenCard(number, &handle_)); }
  ~Device() { Mvx_DevClose(&handle_); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  MvxHandle handle() const { return handle_; }

  std::string Text(std::uint32_t property) const {
    std::vector<char> text(256);
    Require("Mvx_GetStringProperty", Mvx_GetStringProperty(handle_, property, text.data()));
    return text.data();
  }

 private:
  MvxHandle handle_ = nullptr;
};

class Axis {
 public:
  Axis(const Device& dev, std::uint16_t number) { Require("Mvx_AxOpen", Mvx_AxOpen(dev.handle(), number, &handle_)); }
  ~Axis() { Mvx_AxClose(&handle_); }
  Axis(const Axis&) = delete;
  Axis& operator=(const Axis&) = delete;

  void MoveBy(double distance) const { Require("Mvx_AxMoveRel", Mvx_AxMoveRel(handle_, distance)); }
  void WaitReady() const { Require("waiting for the axis", WaitAxisReady(handle_)); }
  double Position() const {
    double at = 0.0;
    Require("Mvx_AxGetCmdPosition", Mvx_AxGetCmdPosition(handle_, &at));
    return at;
  }

 private:
  MvxHandle handle_ = nullptr;
};

void ListDevices() {
  std::vector<DeviceListEntry> list(32);
  std::uint32_t count = 0;
  Require("Mvx_GetAvailableDevs", Mvx_GetAvailableDevs(list.data(), static_cast<std::uint32_t>(list.size()), &count));
  for (std::uint32_t i = 0; i < count; ++i) {
    std::printf("device 0x%08x %s\n", static_cast<unsigned>(list[i].device_number), list[i].name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const DeviceNumber card = argc > 1 ? static_cast<DeviceNumber>(std::stoul(argv[1], nullptr, 0)) : 0xA7000000u;
    ListDevices();
    const Device dev(card);
    std::printf("driver version %s\n", dev.Text(MVX_PROP_DEV_DRIVER_VERSION).c_str());
    std::printf("service version %s\n", dev.Text(MVX_PROP_DEV_SERVICE_VERSION).c_str());

    const Axis axis(dev, 0);
    axis.MoveBy(1000.0);  // units: 1 pulse each at first
    axis.WaitReady();
    std::printf("axis 0 moved to %.1f\n", axis.Position());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
