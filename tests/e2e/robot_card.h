#pragma once
// The SCARA robot of an end-to-end test: waiting until it stands, and
// leaving it stopped, out of error and closed whatever the test did.
#include <cstdint>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/states.h"
#include "tests/e2e/service_support.h"

namespace e2etest {

inline std::uint16_t RobotState(MvxHandle rb) {
  std::uint16_t s = 0xFFFF;
  Mvx_RbGetState(rb, &s);
  return s;
}

// Until the robot stands ready or in error stop, within 30 s.
inline bool WaitRobotStopped(MvxHandle rb) {
  return svctest::WaitFor([&] {
    const std::uint16_t s = RobotState(rb);
    return s == MVX_GP_STATE_READY || s == MVX_GP_STATE_ERROR_STOP;
  }, 30000);
}

// Stops, resets and closes an open robot; nothing for a null handle.
inline void StopAndCloseRobot(MvxHandle* rb) {
  if (*rb == nullptr) return;
  Mvx_RbStopEmg(*rb);
  WaitRobotStopped(*rb);
  Mvx_RbResetError(*rb);
  Mvx_RbClose(rb);
}

}  // namespace e2etest
