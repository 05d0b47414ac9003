// An application of the motion API written in C++ and built against an
// installed copy of the library:
//
//   list_and_move_cpp <device number>      for example 0xa7000000
//
// does what list_and_move.c does, the C++ way: opens the device, lists the
// installed devices, prints the driver's and the service's versions, moves
// axis 0 by 1000 units and waits until it is ready at its target. Exit 0
// when every call answered success and the axis arrived.
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mvx/mvx.h"

namespace {

constexpr std::uint16_t kAxisReady = 1;  // Mvx_AxGetState: ready for a move
constexpr double kDistance = 1000.0;
constexpr auto kBound = std::chrono::seconds(20);

// Throws the call's name and the code's message unless it succeeded.
void Check(const char* call, MvxErrorCode rc) {
  if (rc == MVX_SUCCESS) return;
  char text[256] = {};
  Mvx_GetErrorMessage(rc, text, sizeof text);
  char code[16];
  std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(rc));
  throw std::runtime_error(std::string(call) + ": " + code + " " + text);
}

// A device or an axis, closed when it goes out of scope.
class Device {
 public:
  explicit Device(DeviceNumber number) {
    // The first open of a card waits a moment for its firmware's cycle; a
    // busy machine can miss that moment, so the open is asked again.
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    MvxErrorCode rc;
    while ((rc = Mvx_DevOpen(number, &handle_)) == MVX_ERR_FIRMWARE_DOWN &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Check("Mvx_DevOpen", rc);
  }
  ~Device() { Mvx_DevClose(&handle_); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  MvxHandle handle() const { return handle_; }

 private:
  MvxHandle handle_ = nullptr;
};

class Axis {
 public:
  Axis(const Device& dev, std::uint16_t number) { Check("Mvx_AxOpen", Mvx_AxOpen(dev.handle(), number, &handle_)); }
  ~Axis() { Mvx_AxClose(&handle_); }
  Axis(const Axis&) = delete;
  Axis& operator=(const Axis&) = delete;
  MvxHandle handle() const { return handle_; }

 private:
  MvxHandle handle_ = nullptr;
};

std::string Text(const Device& dev, std::uint32_t property) {
  std::vector<char> text(256);
  Check("Mvx_GetStringProperty", Mvx_GetStringProperty(dev.handle(), property, text.data()));
  return text.data();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <device number>\n", argv[0]);
    return 2;
  }
  try {
    const auto wanted = static_cast<DeviceNumber>(std::stoul(argv[1], nullptr, 0));
    Device dev(wanted);

    std::vector<DeviceListEntry> list(32);
    std::uint32_t count = 0;
    Check("Mvx_GetAvailableDevs", Mvx_GetAvailableDevs(list.data(), static_cast<std::uint32_t>(list.size()), &count));
    for (std::uint32_t i = 0; i < count; ++i) {
      std::printf("device 0x%08x %s\n", static_cast<unsigned>(list[i].device_number), list[i].name);
    }
    std::printf("driver version %s\n", Text(dev, MVX_PROP_DEV_DRIVER_VERSION).c_str());
    std::printf("service version %s\n", Text(dev, MVX_PROP_DEV_SERVICE_VERSION).c_str());

    Axis axis(dev, 0);
    double from = 0.0, at = 0.0;
    std::uint16_t state = 0;
    Check("Mvx_AxGetCmdPosition", Mvx_AxGetCmdPosition(axis.handle(), &from));
    Check("Mvx_AxMoveRel", Mvx_AxMoveRel(axis.handle(), kDistance));
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    for (;;) {
      Check("Mvx_AxGetState", Mvx_AxGetState(axis.handle(), &state));
      Check("Mvx_AxGetCmdPosition", Mvx_AxGetCmdPosition(axis.handle(), &at));
      if (state == kAxisReady && at == from + kDistance) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        throw std::runtime_error("axis 0 not ready at its target: state " + std::to_string(state) + ", at " +
                                 std::to_string(at));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("axis 0 moved from %.1f to %.1f\n", from, at);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
