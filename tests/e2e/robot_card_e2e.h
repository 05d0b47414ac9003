#pragma once
// A VRN-9641K's KrvSimtrakSvc that the service manager runs in a fresh
// root, its robot opened through libKRVMOT.so and libKrvTessa.so at 60
// units (degrees of J1) a second and 300 a second squared, bent at the
// elbow, away from the stretched pose. Arms of 250 and 250 units with a
// tool 100 units out: the tool stands at (250, 350, 0, 90). The robot is
// stopped, its path reset and closed, the device closed at the end. The
// tool's way while it moves is taken from the card's sampler, which records
// the four joints in the same cycle (reads of the joints one after another
// would mix points as far apart as the machine is slow).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/robot_card.h"
#include "tests/e2e/sampler_channels.h"
#include "tests/e2e/service_root.h"
#include "tests/e2e/service_support.h"

namespace svctest {

class RobotCardE2E : public ::testing::Test {
 protected:
  static constexpr std::uint16_t kReady = MVX_GP_STATE_READY;
  static constexpr std::uint16_t kErrorStop = MVX_GP_STATE_ERROR_STOP;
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
  static constexpr std::uint16_t kSamples = 2000;
  // Arms the sampler's four channels on the joints' command pulses, one
  // sample every `period` cycles; sampling begins in the cycle the robot
  // starts to move.
  // (A stop still pending would cancel the start: SampledWorld waits for
  // its stop to act.)
  void ArmSampler(std::uint32_t period) {
    std::vector<e2etest::ChannelSpec> joints;
    for (std::uint32_t j = 0; j < 4; ++j) joints.push_back({j, 0, period});
    // Start mode 3: armed on axis 0, whose state changes with the group's.
    ASSERT_EQ(e2etest::ArmSampler(dev_, joints, 3, kSamples, false), "");
  }
  // Until the robot has started and with it the sampler.
  bool WaitSamplingStarted() {
    return svctest::WaitFor([&] {
      std::uint16_t count = 0;
      std::uint8_t state = 0;
      return Mvx_DevMDaqGetStatus(dev_, 0, &count, &state) == MVX_SUCCESS && state != 1;
    }, 10000);
  }
  // The joints' command positions (user units, J1 to J4) the card recorded
  // since the robot started, one row per sample, the robot standing again.
  std::vector<std::vector<double>> SampledJoints() {
    std::vector<std::vector<double>> rows;
    std::vector<std::vector<std::uint32_t>> pulses;
    EXPECT_EQ(e2etest::ReadSampler(dev_, 4, pulses), "");
    pulses.resize(4);
    std::uint16_t count[4] = {};
    double per_unit[4] = {};
    for (std::uint16_t j = 0; j < 4; ++j) {
      count[j] = static_cast<std::uint16_t>(pulses[j].size());
      EXPECT_LT(count[j], kSamples) << "channel " << j << " ran full before the robot stood";
      MvxHandle ax = nullptr;
      EXPECT_EQ(Mvx_AxOpen(dev_, j, &ax), MVX_SUCCESS);
      std::uint32_t pls = 0, den = 0;
      EXPECT_EQ(Mvx_GetU32Property(ax, MVX_PROP_AX_PLS_PER_UNIT, &pls), MVX_SUCCESS);
      EXPECT_EQ(Mvx_GetU32Property(ax, MVX_PROP_AX_PPU_DENOMINATOR, &den), MVX_SUCCESS);
      per_unit[j] = pls != 0 && den != 0 ? static_cast<double>(pls) / den : 1.0;
    }
    // The four channels started and sampled in the same cycles.
    for (std::uint16_t j = 1; j < 4; ++j) EXPECT_EQ(count[j], count[0]) << "channel " << j;
    const std::uint16_t n = *std::min_element(count, count + 4);
    for (std::uint16_t i = 0; i < n; ++i) {
      std::vector<double> joints(4);
      for (int j = 0; j < 4; ++j) joints[j] = static_cast<std::int32_t>(pulses[j][i]) / per_unit[j];
      rows.push_back(joints);
    }
    return rows;
  }
  // The tool's world positions the card recorded since the robot started,
  // the robot standing again.
  std::vector<std::vector<double>> SampledWorld() {
    std::vector<std::vector<double>> world;
    for (const std::vector<double>& joints : SampledJoints()) {
      double w[4];
      EXPECT_EQ(Mvx_RbGetWorldPosFromJoint(rb_, joints.data(), w), MVX_SUCCESS);
      world.emplace_back(w, w + 4);
    }
    return world;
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
