#pragma once
// A VRN-9641K's KrvSimtrakSvc that the service manager runs in a fresh
// root, its robot opened through libKRVMOT.so and libKrvTessa.so at 60
// units (degrees of J1) a second and 300 a second squared, bent at the
// elbow, away from the stretched pose. Arms of 250 and 250 units with a
// tool 100 units out: the tool stands at (250, 350, 0, 90). The robot is
// stopped, its path reset and closed, the device closed at the end.
#include <gtest/gtest.h>

#include <cstdint>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "tests/e2e/robot_card.h"
#include "tests/e2e/service_root.h"
#include "tests/e2e/service_support.h"

namespace svctest {

class RobotCardE2E : public ::testing::Test {
 protected:
  static constexpr std::uint16_t kReady = e2etest::kRobotReady;
  static constexpr std::uint16_t kErrorStop = e2etest::kRobotErrorStop;
  static constexpr std::uint32_t kNumber = 0xAE000000;

  RobotCardE2E() : card_("VRN-9641K", 0, kNumber, "KrvTessaSvcVRN9641KM(0)") {}

  void SetUp() override {
    ASSERT_TRUE(card_.running());
    ASSERT_TRUE(WaitFor([&] { return Mvx_DevOpen(kNumber, &dev_) == MVX_SUCCESS; }, 10000));
    ASSERT_EQ(Mvx_RbOpen(dev_, &rb_), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_VEL_HIGH, 60.0), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_ACC, 300.0), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_DEC, 300.0), MVX_SUCCESS);
    Bend();
  }
  void TearDown() override {
    // A path left queued goes before the robot closes.
    if (rb_ != nullptr) {
      Mvx_RbStopEmg(rb_);
      WaitStopped();
      Mvx_RbResetPath(&rb_);
    }
    e2etest::StopAndCloseRobot(&rb_);
    if (dev_ != nullptr) Mvx_DevClose(&dev_);
  }
  void Bend() {
    double bend[4] = {0, 90, 0, 0};
    std::uint32_t n = 4;
    ASSERT_EQ(Mvx_RbMoveAbs(rb_, bend, &n), MVX_SUCCESS);
    ASSERT_TRUE(WaitStopped());
  }
  std::uint16_t State() { return e2etest::RobotState(rb_); }
  bool WaitStopped() { return e2etest::WaitRobotStopped(rb_); }
  void World(double w[4]) { ASSERT_EQ(Mvx_RbGetCmdPosition(rb_, w, 4), MVX_SUCCESS); }

  ServiceRoot root_;
  RunningCard card_;
  MvxHandle dev_ = nullptr;
  MvxHandle rb_ = nullptr;
};

}  // namespace svctest
