#pragma once
// For the benchmarks that go the whole road: a VRN-9641 installed and run by
// the service manager in a fresh root, the device opened through
// libKRVMOT.so and its axis 0 opened; closed again at the end.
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
  ~Card() {
    if (axis != nullptr) Mvx_AxClose(&axis);
    if (dev != nullptr) Mvx_DevClose(&dev);
  }
};

}  // namespace benchcard
