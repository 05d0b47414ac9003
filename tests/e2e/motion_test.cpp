// First motion the way an application moves an axis: every call through
// libKRVMOT.so, which loads libKrvTessa.so, which talks to a KrvSimtrakSvc
// that the service manager runs in a fresh root; the firmware moves the
// axis on its 1 ms cycle.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/service_root.h"
#include "tests/e2e/service_support.h"

namespace {

constexpr std::uint32_t kCard = 0xA7000000;
const char kService[] = "KrvTessaSvcVRN9641M(0)";

// Published axis states.
constexpr std::uint16_t kContinuous = 6;

using e2etest::ActualPosition;
using e2etest::CmdPosition;
using e2etest::CmdVelocity;
using e2etest::State;

bool WaitReady(MvxHandle ax) {
  return svctest::WaitFor([&] { return State(ax) == MVX_AX_STATE_READY; }, 30000);
}

// A running card and the application's device open; axis 0 with 1000
// pulses per unit.
class MotionE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(card_.running());
    // The service may report running a moment before its pipe listens.
    ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_DevOpen(kCard, &dev_) == MVX_SUCCESS; }, 10000));
    ASSERT_EQ(Mvx_AxOpen(dev_, 0, &ax_), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetU32Property(ax_, MVX_PROP_AX_PLS_PER_UNIT, 1000), MVX_SUCCESS);
    ASSERT_TRUE(WaitReady(ax_));
  }
  void TearDown() override {
    if (ax_ != nullptr) Mvx_AxClose(&ax_);
    if (dev_ != nullptr) Mvx_DevClose(&dev_);
  }

  svctest::ServiceRoot root_;  // before the card, which works under it
  svctest::RunningCard card_{"VRN-9641", 0, kCard, kService};
  MvxHandle dev_ = nullptr;
  MvxHandle ax_ = nullptr;
};

TEST_F(MotionE2E, AbsoluteMoveReachesItsTargetInUserUnits) {
  ASSERT_EQ(Mvx_AxMoveAbs(ax_, 5.0), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor([&] { return State(ax_) == MVX_AX_STATE_PTP; }, 5000)) << "the move never started";
  ASSERT_TRUE(WaitReady(ax_));
  EXPECT_DOUBLE_EQ(CmdPosition(ax_), 5.0);
  EXPECT_DOUBLE_EQ(ActualPosition(ax_), 5.0);
  EXPECT_DOUBLE_EQ(CmdVelocity(ax_), 0.0);

  // A factor that is no whole number: 2500 pulses per 3 units.
  MvxHandle ax1 = nullptr;
  ASSERT_EQ(Mvx_AxOpen(dev_, 1, &ax1), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetU32Property(ax1, MVX_PROP_AX_PLS_PER_UNIT, 2500), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetU32Property(ax1, MVX_PROP_AX_PPU_DENOMINATOR, 3), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxMoveAbs(ax1, 6.0), MVX_SUCCESS);  // 5000 pulses
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax1) == MVX_AX_STATE_READY && CmdPosition(ax1) != 0.0; }, 30000));
  EXPECT_DOUBLE_EQ(CmdPosition(ax1), 6.0);
  EXPECT_DOUBLE_EQ(ActualPosition(ax1), 6.0);
  EXPECT_EQ(Mvx_AxClose(&ax1), MVX_SUCCESS);
}

TEST_F(MotionE2E, RelativeMoveGoesByItsDistance) {
  ASSERT_EQ(Mvx_AxSetCmdPosition(ax_, 2.0), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdPosition(ax_) == 2.0; }));
  ASSERT_EQ(Mvx_AxMoveRel(ax_, -3.5), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax_) == MVX_AX_STATE_READY && CmdPosition(ax_) != 2.0; }, 30000));
  EXPECT_DOUBLE_EQ(CmdPosition(ax_), -1.5);
}

TEST_F(MotionE2E, VelocityMoveRunsUntilADeceleratingStop) {
  ASSERT_EQ(Mvx_AxMoveVel(ax_, 0), MVX_SUCCESS);
  // The move set's driving velocity: 8000 pulses/s, 8 units/s.
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdVelocity(ax_) == 8.0; }, 10000));
  EXPECT_EQ(State(ax_), kContinuous);
  ASSERT_EQ(Mvx_AxStopDec(ax_), MVX_SUCCESS);
  const double asked = CmdPosition(ax_);
  ASSERT_TRUE(WaitReady(ax_));
  EXPECT_EQ(CmdVelocity(ax_), 0.0);
  const double stopped = CmdPosition(ax_);
  EXPECT_GT(stopped, 0.0);
  // It ramps down (8000 to 2000 pulses/s at 10,000 pulses/s2 is 3 units)
  // instead of stopping at once.
  EXPECT_GT(stopped - asked, 0.5) << "asked at " << asked << ", stopped at " << stopped;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(CmdPosition(ax_), stopped);  // it stays where it stopped
}

TEST_F(MotionE2E, ChangeOfVelocityMidMoveTakesEffect) {
  ASSERT_EQ(Mvx_AxMoveVel(ax_, 1), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdVelocity(ax_) == 8.0; }, 10000));
  ASSERT_EQ(Mvx_AxChangeVel(ax_, 4.5), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor([&] { return CmdVelocity(ax_) == 4.5; }, 10000));
  EXPECT_EQ(State(ax_), kContinuous);
  // By rate: per cent of the driving velocity the move was commanded with.
  ASSERT_EQ(Mvx_AxChangeVelByRate(ax_, 50), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor([&] { return CmdVelocity(ax_) == 4.0; }, 10000)) << CmdVelocity(ax_);
  ASSERT_EQ(Mvx_AxStopEmg(ax_), MVX_SUCCESS);
  ASSERT_TRUE(WaitReady(ax_));
  EXPECT_LT(CmdPosition(ax_), 0.0);  // it ran backward
}

TEST_F(MotionE2E, ChangeOfTargetMidMoveTakesEffect) {
  ASSERT_EQ(Mvx_AxMoveRel(ax_, 5.0), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax_) == MVX_AX_STATE_PTP; }, 5000));
  // The move's new length, counted from where it started.
  ASSERT_EQ(Mvx_AxChangePos(ax_, 8.0), MVX_SUCCESS);
  ASSERT_TRUE(WaitReady(ax_));
  EXPECT_DOUBLE_EQ(CmdPosition(ax_), 8.0);
}

TEST_F(MotionE2E, AMoveAskedOfAMovingAxisIsTakenAndRefusedByTheFirmware) {
  ASSERT_EQ(Mvx_AxMoveVel(ax_, 0), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdVelocity(ax_) == 8.0; }, 10000));
  // The card refuses it in its reply (also the axis's last error), and the
  // running motion goes on untouched.
  EXPECT_EQ(Mvx_AxMoveAbs(ax_, 1.0), MVX_ERR_AX_INVALID_STATE);
  EXPECT_EQ(Mvx_GetLastError(ax_), MVX_ERR_AX_INVALID_STATE);
  EXPECT_EQ(State(ax_), kContinuous);
  EXPECT_EQ(CmdVelocity(ax_), 8.0);
  // Homing is served only for a ready axis: nothing starts, status 0.
  EXPECT_EQ(Mvx_AxHome(ax_, 0, 0), MVX_SUCCESS);
  EXPECT_EQ(State(ax_), kContinuous);
  ASSERT_EQ(Mvx_AxStopDec(ax_), MVX_SUCCESS);
  ASSERT_TRUE(WaitReady(ax_));
}

TEST_F(MotionE2E, RefusalsOfTheDriverAnswerBeforeAnythingMoves) {
  EXPECT_EQ(Mvx_AxMoveRel(ax_, 2147484.0), MVX_ERR_INVALID_AXIS_DISTANCE);  // beyond 32-bit pulses
  EXPECT_EQ(Mvx_AxMoveVel(ax_, 2), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxChangeVelByRate(ax_, 0), MVX_ERR_INVALID_INPUT_PARAM);
  MvxHandle none = nullptr;
  EXPECT_EQ(Mvx_AxOpen(dev_, 4, &none), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxMoveRel(dev_, 1.0), MVX_ERR_INVALID_HANDLE);  // the front refuses a device handle
  EXPECT_EQ(State(ax_), MVX_AX_STATE_READY);
  EXPECT_EQ(CmdPosition(ax_), 0.0);
}

}  // namespace
