// The driver's external-drive, superimposed-move and simultaneous-start
// exports against the real card service and firmware in this process: what
// each refuses before it sends anything, and what it sends, read back from
// the command record the service posted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "simcard/firmware/axis_commands.h"
#include "simcard/protocol/fw_params.h"
#include "tests/simcard/driver/opened_card.h"
#include "tests/support/card_open.h"

namespace {

using motiontest::OpenedCardTest;
using motiontest::ServiceCard;
using simcard::fw::AxisCommandRecord;

constexpr std::uint32_t kCard = 0xA7000000;
constexpr std::uint32_t kReduced = 0xA9000000;  // no superimposed move, no simultaneous start

// With 1000 pulses per unit, a distance of 1.5 units is read back as 1500 in the command record.
std::vector<ServiceCard::Param> Params() {
  return {{simcard::FWP_AX_PLS_PER_UNIT, 0, 1000}, {simcard::FWP_AX_PLS_PER_UNIT, 1, 1000}};
}

// Opens axis 0 and notes its host word before each test, so that a test can show that a refused
// call left the word as it was.
class DriverSim : public OpenedCardTest {
 protected:
  explicit DriverSim(std::uint32_t card = kCard) : OpenedCardTest(card, Params()) {}
  void SetUp() override {
    OpenedCardTest::SetUp();
    ax_ = OpenAxis(0);
    host_ = card_.HostWord(0);
  }
  void TearDown() override {
    Mvx_AxClose(&ax_);
    OpenedCardTest::TearDown();
  }
  // The export's answer; nothing reached the axis's command record.
  MvxErrorCode Unsent(MvxErrorCode rc) {
    // The export has already run as the argument by the time the word is read here. host_ is taken
    // once in SetUp and not renewed, so this check holds only before the first command a test
    // sends.
    EXPECT_EQ(card_.HostWord(0), host_);
    return rc;
  }

  MvxHandle ax_ = nullptr;
  std::uint32_t host_ = 0;
};

class DriverSimReduced : public DriverSim {
 protected:
  DriverSimReduced() : DriverSim(kReduced) {}
};

TEST_F(DriverSim, ExtDriveRefusesModeThreeAndWaitsAfterASend) {
  EXPECT_EQ(Unsent(Mvx_AxSetExtDrive(ax_, 3)), MVX_ERR_INVALID_INPUT_PARAM);
  const auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(Mvx_AxSetExtDrive(ax_, 1), MVX_SUCCESS);
  // Only a lower bound is checked, so a slow machine can't fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1));
  EXPECT_EQ(card_.Posted(0).type, simcard::fw::AXCMD_EXT_DRIVE_MODE1);
  ASSERT_EQ(Mvx_AxSetExtDrive(ax_, 0), MVX_SUCCESS);
  EXPECT_EQ(card_.Posted(0).type, simcard::fw::AXCMD_EXT_DRIVE_OFF);
  EXPECT_EQ(Mvx_AxSetExtDrive(nullptr, 1), MVX_ERR_INVALID_HANDLE);
}

TEST_F(DriverSim, ImposeSendsPulsesAndRefusesWhatCannotRun) {
  // A distance or a velocity of exactly zero is answered as success with nothing sent, while a
  // negative velocity is an input error.
  EXPECT_EQ(Unsent(Mvx_AxMoveImpose(ax_, 0.0, 5.0)), MVX_SUCCESS);
  EXPECT_EQ(Unsent(Mvx_AxMoveImpose(ax_, 1.0, 0.0)), MVX_SUCCESS);
  EXPECT_EQ(Unsent(Mvx_AxMoveImpose(ax_, 1.0, -1.0)), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Unsent(Mvx_AxMoveImpose(ax_, 300000.0, 5.0)), MVX_ERR_INVALID_INPUT_PARAM);
  // 0.9 unit/s is cut to 0 whole units: a move that would never run.
  EXPECT_EQ(Unsent(Mvx_AxMoveImpose(ax_, 1.0, 0.9)), MVX_ERR_INVALID_AXIS_DRIVING_VEL);
  // Too fast gets the same code as too slow: 60000 units/s would be 60,000,000 pulses/s.
  EXPECT_EQ(Unsent(Mvx_AxMoveImpose(ax_, 1.0, 60000.0)), MVX_ERR_INVALID_AXIS_DRIVING_VEL);

  // Sent on a resting axis: the record shows what went.
  Mvx_AxMoveImpose(ax_, -1.5, 2.7);
  // The sign moves into the direction and the value keeps the magnitude: -1.5 units become 1500
  // pulses with direction -1. The velocity is cut to whole units first, so 2.7 gives 2000 pulses/s
  // and not 2700.
  const AxisCommandRecord r = card_.Posted(0);
  EXPECT_EQ(r.type, simcard::fw::AXCMD_MOVE_IMPOSE);
  EXPECT_EQ(r.value, 1500);
  EXPECT_EQ(static_cast<std::int8_t>(r.speed.direction), -1);
  EXPECT_EQ(r.speed.start_velocity, 0);
  EXPECT_EQ(r.speed.driving_velocity, 2000);
}

TEST_F(DriverSim, SuspendedMovesSendNothingForNoMotion) {
  EXPECT_EQ(Unsent(Mvx_AxSimStartSuspendRel(ax_, 0.0)), MVX_SUCCESS);
  EXPECT_EQ(Unsent(Mvx_AxSimStartSuspendAbs(ax_, 0.0)), MVX_SUCCESS);  // already there
  EXPECT_EQ(Unsent(Mvx_AxSimStartSuspendVel(ax_, 2)), MVX_ERR_INVALID_INPUT_PARAM);
  // 3e6 units are 3,000,000,000 pulses, more than a signed 32-bit value holds.
  EXPECT_EQ(Unsent(Mvx_AxSimStartSuspendRel(ax_, 3e6)), MVX_ERR_INVALID_AXIS_DISTANCE);

  // Nothing has moved the axis so far, so it rests at 0 and the target of -2.5 is 2500 pulses
  // backward.
  ASSERT_EQ(Mvx_AxSimStartSuspendAbs(ax_, -2.5), MVX_SUCCESS);
  AxisCommandRecord r = card_.Posted(0);
  EXPECT_EQ(r.type, simcard::fw::AXCMD_SIM_START_SUSPEND);
  EXPECT_EQ(r.value, 2500);
  EXPECT_EQ(static_cast<std::int8_t>(r.speed.direction), -1);
  ASSERT_EQ(Mvx_AxSimStop(ax_), MVX_SUCCESS);
  EXPECT_EQ(card_.Posted(0).type, simcard::fw::AXCMD_SIM_STOP);
}

// The distances and velocities are not zero, so the quiet success for no motion can't stand in for
// the refusal. No call here sends anything, which lets Unsent wrap each one.
TEST_F(DriverSimReduced, EveryExportWithoutItsFeatureBitAnswersNotSupported) {
  EXPECT_EQ(Unsent(Mvx_AxMoveImpose(ax_, 1.0, 2.0)), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Unsent(Mvx_AxSimStartSuspendRel(ax_, 1.0)), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Unsent(Mvx_AxSimStartSuspendAbs(ax_, 1.0)), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Unsent(Mvx_AxSimStartSuspendVel(ax_, 0)), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Unsent(Mvx_AxSimStart(ax_)), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Unsent(Mvx_AxSimStop(ax_)), MVX_ERR_FUNCTION_NOT_SUPPORTED);
}

}  // namespace
