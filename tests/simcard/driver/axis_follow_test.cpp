// The driver's following exports against the real card service and
// firmware in this process: what each refuses before it sends anything, and
// what it sends, read back from the command record the service posted.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "simcard/driver/axis_follow.h"
#include "simcard/firmware/axis_commands.h"
#include "simcard/protocol/fw_params.h"
#include "tests/simcard/driver/opened_card.h"
#include "tests/support/card_open.h"

namespace {

using motiontest::OpenedCardTest;
using motiontest::ServiceCard;
using simcard::fw::AxisCommandRecord;

constexpr std::uint32_t kCard = 0xA7000000;
constexpr std::uint32_t kOtherCard = 0xA7001000;

// Axes 0 and 2 with 1000 pulses per unit, axis 1 with 500.
std::vector<ServiceCard::Param> Params() {
  return {{simcard::FWP_AX_PLS_PER_UNIT, 0, 1000},
          {simcard::FWP_AX_PLS_PER_UNIT, 1, 500},
          {simcard::FWP_AX_PLS_PER_UNIT, 2, 1000}};
}

class DriverFollow : public OpenedCardTest {
 protected:
  DriverFollow() : OpenedCardTest(kCard, Params()) {}
  void SetUp() override {
    OpenedCardTest::SetUp();
    for (std::uint16_t a = 0; a < 3; ++a) ax_[a] = OpenAxis(a);
  }
  void TearDown() override {
    for (MvxHandle& a : ax_) Mvx_AxClose(&a);
    OpenedCardTest::TearDown();
  }
  // The export's answer; nothing reaches the slave's command record.
  MvxErrorCode Refused(MvxErrorCode rc) {
    EXPECT_EQ(card_.HostWord(0), host_);
    return rc;
  }

  MvxHandle ax_[3] = {};
  std::uint32_t host_ = 0;
};

TEST_F(DriverFollow, TheGearSendsItsRatioInPulsesAndItsDirection) {
  ASSERT_EQ(Mvx_AxGearInAx(ax_[0], ax_[1], 3, 2, 0, 0), MVX_SUCCESS);
  AxisCommandRecord r = card_.Posted(0);
  EXPECT_EQ(r.type, simcard::fw::AXCMD_GEAR_IN);
  EXPECT_EQ(r.follow.master, 1);
  EXPECT_EQ(r.follow.ratio, 3.0f);
  EXPECT_EQ(r.speed.direction, 1);
  ASSERT_EQ(Mvx_AxStopEmg(ax_[0]), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxGearInAx(ax_[0], ax_[1], -1, 2, 0, 0), MVX_SUCCESS);
  r = card_.Posted(0);
  EXPECT_EQ(r.follow.ratio, 1.0f);
  EXPECT_EQ(static_cast<std::int8_t>(r.speed.direction), -1);

  MvxHandle same = nullptr;
  ASSERT_EQ(Mvx_AxOpen(dev_, 0, &same), MVX_SUCCESS);
  host_ = card_.HostWord(0);
  EXPECT_EQ(Refused(Mvx_AxGearInAx(ax_[0], same, 1, 2, 0, 0)), MVX_ERR_MASTER_AXIS_SAME_AS_SLAVE_AXIS);
  EXPECT_EQ(Refused(Mvx_AxGearInAx(ax_[0], ax_[1], 1, 2, 2, 0)), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Refused(Mvx_AxGearInAx(ax_[0], ax_[1], 1, 0, 0, 0)), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Refused(Mvx_AxGearInAx(ax_[0], nullptr, 1, 2, 0, 0)), MVX_ERR_INVALID_HANDLE);
  Mvx_AxClose(&same);
}

TEST_F(DriverFollow, TheGantryAndTheCamSendWhatTheyAreGiven) {
  host_ = card_.HostWord(0);
  EXPECT_EQ(Refused(Mvx_AxGantryInAx(ax_[0], ax_[2], 1, 0)), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Refused(Mvx_AxGantryInAx(ax_[0], ax_[2], 0, 2)), MVX_ERR_INVALID_INPUT_PARAM);
  ASSERT_EQ(Mvx_AxGantryInAx(ax_[0], ax_[2], 0, 1), MVX_SUCCESS);
  AxisCommandRecord r = card_.Posted(0);
  EXPECT_EQ(r.type, simcard::fw::AXCMD_GANTRY_IN);
  EXPECT_EQ(r.follow.master, 2);
  EXPECT_EQ(static_cast<std::int8_t>(r.speed.direction), -1);
  ASSERT_EQ(Mvx_AxStopEmg(ax_[0]), MVX_SUCCESS);

  host_ = card_.HostWord(0);
  EXPECT_EQ(Refused(Mvx_AxCamInAx(ax_[0], ax_[1], 0, 0, 1, 1, 3, 0)), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Refused(Mvx_AxCamInAx(ax_[0], ax_[1], 0, 0, 0, 1, 0, 0)), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Refused(Mvx_AxCamInAx(ax_[0], ax_[1], 0, 0, 1, 0, 0, 0)), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Refused(Mvx_AxCamInAx(ax_[0], ax_[1], -3e9, 0, 1, 1, 0, 0)), MVX_ERR_INVALID_INPUT_PARAM);
  // Offsets are rounded as given, whatever the unit factors (the table
  // is not loaded: the card refuses, after the request has been posted).
  EXPECT_EQ(Mvx_AxCamInAx(ax_[0], ax_[1], 1.5, -1.5, 4.0, 2.0, 1, 0), MVX_ERR_INVALID_INPUT_PARAM);
  r = card_.Posted(0);
  EXPECT_EQ(r.type, simcard::fw::AXCMD_CAM_IN);
  EXPECT_EQ(r.follow.cam_master_offset, 2);
  EXPECT_EQ(r.follow.cam_slave_offset, -2);
  EXPECT_EQ(r.follow.ratio, 2.0f);
  EXPECT_EQ(r.follow.cam_period_scale, 4.0f);
  EXPECT_EQ(r.follow.cam_master_scale, 0.25f);
  EXPECT_EQ(r.follow.cam_table, 1);
  EXPECT_EQ(Mvx_GetLastError(ax_[0]), MVX_ERR_INVALID_INPUT_PARAM);
}

TEST_F(DriverFollow, APhaseShiftOfNothingSendsNothing) {
  host_ = card_.HostWord(0);
  EXPECT_EQ(Refused(Mvx_AxPhaseAx(ax_[0], 10.0, 10.0, 5.0, 0.0)), MVX_SUCCESS);
  EXPECT_EQ(Refused(Mvx_AxPhaseAx(ax_[0], 10.0, -1.0, 5.0, 1.0)), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Refused(Mvx_AxPhaseAx(ax_[0], 10.0, 10.0, 5.0, 3e6)), MVX_ERR_INVALID_AXIS_DISTANCE);
  // Posted, and refused by the card: the axis follows nothing.
  EXPECT_EQ(Mvx_AxPhaseAx(ax_[0], 10.0, 20.0, 5.0, -2.0), MVX_ERR_AX_INVALID_STATE);
  const AxisCommandRecord r = card_.Posted(0);
  EXPECT_EQ(r.type, simcard::fw::AXCMD_PHASE);
  EXPECT_EQ(r.value, 2000);
  EXPECT_EQ(r.speed.direction, 255);
  EXPECT_EQ(r.speed.driving_velocity, 5000);
  EXPECT_EQ(r.speed.acceleration, 10000);
  EXPECT_EQ(r.speed.deceleration, 20000);
}

TEST_F(DriverFollow, AMasterOnAnotherDeviceIsRefused) {
  ServiceCard other(kOtherCard);
  ASSERT_TRUE(other.ok());
  MvxHandle dev = nullptr;
  ASSERT_EQ(mvxtest::OpenRunningCard(kOtherCard, &dev), MVX_SUCCESS);
  MvxHandle master = nullptr;
  ASSERT_EQ(Mvx_AxOpen(dev, 1, &master), MVX_SUCCESS);
  host_ = card_.HostWord(0);
  // Axis 1 of the other card is not axis 1 of this one.
  EXPECT_EQ(Refused(Mvx_AxGearInAx(ax_[0], master, 1, 1, 0, 0)), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Refused(Mvx_AxGantryInAx(ax_[0], master, 0, 0)), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Refused(Mvx_AxCamInAx(ax_[0], master, 0, 0, 1, 1, 0, 0)), MVX_ERR_INVALID_INPUT_PARAM);
  Mvx_AxClose(&master);
  Mvx_DevClose(&dev);
}

// A group of another device would be refused the same way; the tangent's
// own checks come before the group's address.
TEST_F(DriverFollow, TheTangentChecksItsHandlesFirst) {
  const std::int16_t v[3] = {0, 0, -1};
  EXPECT_EQ(Mvx_AxTangentInGp(ax_[0], ax_[1], v, 0, 0), MVX_ERR_INVALID_HANDLE);  // an axis is no group
  EXPECT_EQ(Mvx_AxTangentInGp(nullptr, ax_[1], v, 0, 0), MVX_ERR_INVALID_HANDLE);
}

}  // namespace
