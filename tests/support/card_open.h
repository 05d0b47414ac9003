#pragma once
// Opening the device of a card whose firmware runs, for tests whose subject
// comes after the open. Header only: it calls whichever Mvx_DevOpen the test
// links (the motion API's or the driver's own).
#include <chrono>
#include <cstdint>
#include <thread>

#include "mvx/error_codes.h"
#include "mvx/exports.h"

namespace mvxtest {

// The first open of a device watches the firmware's cycle counter for
// 10 ms and answers MVX_ERR_FIRMWARE_DOWN when no cycle came in that window.
// A loaded machine can hold a running card's timer thread off that long, so
// that answer is asked again, within a generous bound; any other answer is
// the result.
inline MvxErrorCode OpenRunningCard(std::uint32_t device_number, MvxHandle* handle, int timeout_ms = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const MvxErrorCode st = Mvx_DevOpen(device_number, handle);
    if (st != MVX_ERR_FIRMWARE_DOWN || std::chrono::steady_clock::now() >= deadline) return st;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace mvxtest
