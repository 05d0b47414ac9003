#pragma once
// For the benchmarks that go the whole road: a VRN-9641 installed and run by
// the service manager in a fresh root, the device opened through
// libKRVMOT.so and its axis 0 opened; closed and stopped again at the end.
#include <cstddef>
#include <cstdint>

#include "mvx/exports.h"
#include "tests/e2e/service_support.h"

namespace benchcard {

inline constexpr std::uint32_t kCard = 0xA7000000;

struct Card {
  mvxtest::TempRoot root;
  svctest::RunningCard service{"VRN-9641", 0, kCard, "KrvTessaSvcVRN9641M(0)"};
  MvxHandle dev = nullptr;
  MvxHandle axis = nullptr;
  bool ok = false;
  Card() {
    // The service may report running a moment before its pipe listens.
    ok = service.running() && svctest::WaitFor([&] { return Mvx_DevOpen(kCard, &dev) == 0; }, 10000) &&
         Mvx_AxOpen(dev, 0, &axis) == 0;
  }
  // Closes the device, stops the service and ends whatever service process
  // of the root would still be alive; how many there were.
  std::size_t TakeDown() {
    if (axis != nullptr) Mvx_AxClose(&axis);
    if (dev != nullptr) Mvx_DevClose(&dev);
    axis = dev = nullptr;
    service.Stop();
    return svctest::EndLeftServices().size();
  }
  ~Card() { TakeDown(); }
};

}  // namespace benchcard
