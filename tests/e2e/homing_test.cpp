// Homing and the inputs that stop an axis, the way an application sees
// them: every call through libKRVMOT.so on a KrvSimtrakSvc that the service
// manager runs in a fresh root; the simulated limit, home, alarm and
// emergency inputs are set through the axis's mailbox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "simcard/protocol/fw_params.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/service_support.h"
#include "tests/support/card_open.h"

namespace {

// The card is started with this number and the device is opened by it, so the fixture takes both
// from this one constant.
constexpr std::uint32_t kCard = 0xA7000000;
const char kService[] = "KrvTessaSvcVRN9641M(0)";

// Published axis states.
constexpr std::uint16_t kContinuous = 6;

// Bits of one axis's event word. SetUp enables them in the mask, and Events hands them back in the
// same positions.
constexpr std::uint32_t kMotionDone = 0x01;
constexpr std::uint32_t kErrorStopEvent = 0x08;

// The simulated inputs of an axis: ids 1748 + n.
constexpr std::uint16_t kPositiveLimit = simcard::FWP_AX_SPECIAL_DI_0;
constexpr std::uint16_t kHomeInput = simcard::FWP_AX_SPECIAL_DI_2;
constexpr std::uint16_t kAlarm = simcard::FWP_AX_SPECIAL_DI_3;
constexpr std::uint16_t kEmergency = simcard::FWP_AX_1752;

using e2etest::ActualPosition;
using e2etest::CmdPosition;
using e2etest::State;

// Every test gets its own root, card and open axis 0. An input left on or a position reached in
// one test does not carry over to the next.
class HomingE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(card_.running());
    ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &dev_), MVX_SUCCESS);
    ASSERT_EQ(Mvx_AxOpen(dev_, 0, &ax_), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetU32Property(ax_, MVX_PROP_AX_PLS_PER_UNIT, 1000), MVX_SUCCESS);
    // One mask per axis: entry 0 is 0x01 | 0x08 = 0x09, and the other seven are zero. The null
    // pointer goes with a group count of 0.
    std::uint32_t masks[8] = {kMotionDone | kErrorStopEvent};
    ASSERT_EQ(Mvx_EnableMotionEvent(dev_, masks, nullptr, 8, 0), MVX_SUCCESS);
  }
  // Runs even when an ASSERT ended SetUp early, hence the null checks. The axis is closed before
  // its device.
  void TearDown() override {
    if (ax_ != nullptr) Mvx_AxClose(&ax_);
    if (dev_ != nullptr) Mvx_DevClose(&dev_);
  }

  // A failed ASSERT in here returns from this helper only; the calling test is marked failed but
  // runs on.
  void Input(std::uint16_t id, bool on) {
    const std::uint32_t v = on ? 1 : 0;
    ASSERT_EQ(Mvx_DevWriteMailBox(ax_, id, 0, 1, &v), MVX_SUCCESS) << id;
  }
  std::uint32_t Param(std::uint16_t id) {
    // Prefilled so that a read that stores nothing cannot pass for the 0 or 1 the tests compare
    // with.
    std::uint32_t w = 0xDEADBEEF;
    EXPECT_EQ(Mvx_DevReadMailBox(ax_, id, 0, 1, &w), MVX_SUCCESS) << id;
    return w;
  }
  // The axis-0 event bits raised within the bound (0 when none).
  std::uint32_t Events(std::uint32_t timeout_ms) {
    std::uint32_t ev[8] = {};
    // A failed call gives all bits set. That ends WaitEvents at once, and the tests' exact
    // comparison then fails, where a test of single bits would pass.
    if (Mvx_CheckMotionEvent(dev_, ev, nullptr, 8, 0, timeout_ms) != MVX_SUCCESS) return 0xFFFFFFFF;
    return ev[0];
  }
  // Events until all of `want` came or the bound passed; what came.
  std::uint32_t WaitEvents(std::uint32_t want) {
    std::uint32_t got = 0;
    svctest::WaitFor([&] {
      // Bits are gathered over calls, since motion-done and error-stop may arrive in different
      // ones. Bits nobody asked for are kept too, so comparing the result with kMotionDone alone
      // also shows that no error stop was seen up to then.
      got |= Events(100);
      return (got & want) == want;
    }, 30000);
    return got;
  }
  bool WaitState(std::uint16_t s) {
    return svctest::WaitFor([&] { return State(ax_) == s; }, 30000);
  }
  // The sign of the bound picks the direction: 0.2 waits for a position above 0.2, -0.2 for one
  // below -0.2. Units are the user's, so 0.2 is 200 pulses here.
  bool WaitPast(double position) {
    return svctest::WaitFor([&] {
      const double p = CmdPosition(ax_);
      return position >= 0 ? p > position : p < position;
    }, 30000);
  }

  // Declared before the card, so it is built first and destroyed after it.
  mvxtest::TempRoot root_;
  svctest::RunningCard card_{"VRN-9641", 0, kCard, kService};
  MvxHandle dev_ = nullptr;
  MvxHandle ax_ = nullptr;
};

TEST_F(HomingE2E, ModeZeroStopsOnTheHomeInputAndRestsAtZeroWithOneEvent) {
  // The second run relies on the first having reset the position to 0; otherwise WaitPast(0.2)
  // would be met before the axis had moved.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(Mvx_AxHome(ax_, 0, 0), MVX_SUCCESS);
    EXPECT_TRUE(WaitState(MVX_AX_STATE_HOMING));
    ASSERT_TRUE(WaitPast(0.2));
    Input(kHomeInput, true);
    EXPECT_EQ(WaitEvents(kMotionDone), kMotionDone);
    ASSERT_TRUE(WaitState(MVX_AX_STATE_READY));
    EXPECT_DOUBLE_EQ(CmdPosition(ax_), 0.0);
    EXPECT_DOUBLE_EQ(ActualPosition(ax_), 0.0);
    EXPECT_EQ(Mvx_GetLastError(ax_), MVX_SUCCESS);
    // WaitEvents already took the run's event, so a further one within 300 ms would be a
    // duplicate.
    EXPECT_EQ(Events(300), 0u) << "one motion-done event per run";
    Input(kHomeInput, false);
  }
}

TEST_F(HomingE2E, ModeOneEndsOnTheLimitWithoutAnError) {
  ASSERT_EQ(Mvx_AxMoveHome(ax_, 1, 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitPast(0.2));
  Input(kPositiveLimit, true);
  // The exact match matters: an error-stop bit seen by now would make the result 0x09 instead of
  // 0x01.
  EXPECT_EQ(WaitEvents(kMotionDone), kMotionDone);
  ASSERT_TRUE(WaitState(MVX_AX_STATE_READY));
  EXPECT_DOUBLE_EQ(CmdPosition(ax_), 0.0);
  EXPECT_EQ(Mvx_GetLastError(ax_), MVX_SUCCESS);
}

TEST_F(HomingE2E, ExtendedHomingSearchesByItsSelectorAndAStopEndsItWhereItIs) {
  // Selector 1 of the extended homing: the search runs negative.
  ASSERT_EQ(Mvx_AxHomeEx(ax_, 1), MVX_SUCCESS);
  EXPECT_TRUE(WaitState(MVX_AX_STATE_HOMING));
  ASSERT_TRUE(WaitPast(-0.2));
  ASSERT_EQ(Mvx_AxStopDec(ax_), MVX_SUCCESS);
  EXPECT_EQ(WaitEvents(kMotionDone), kMotionDone);
  ASSERT_TRUE(WaitState(MVX_AX_STATE_READY));
  // Stopped, not referenced: the positions were not reset.
  EXPECT_LT(CmdPosition(ax_), -0.2);
  // Selector 3 does not exist: the axis stays ready.
  EXPECT_EQ(Mvx_AxHomeEx(ax_, 3), MVX_ERR_AX_INVALID_HOME_DIR_MODE);
  EXPECT_TRUE(svctest::WaitFor([&] { return Mvx_GetLastError(ax_) == MVX_ERR_AX_INVALID_HOME_DIR_MODE; }));
  EXPECT_EQ(State(ax_), MVX_AX_STATE_READY);
}

TEST_F(HomingE2E, SoftwareLimitsAreOffDuringTheRunOnly) {
  ASSERT_EQ(Mvx_SetU32Property(ax_, MVX_PROP_AX_SW_PEL_ENABLE, 1), MVX_SUCCESS);
  // 100 pulses are 0.1 units, so the wait for 0.3 below is met only well beyond the limit.
  ASSERT_EQ(Mvx_SetI32Property(ax_, MVX_PROP_AX_SW_PEL_VALUE, 100), MVX_SUCCESS);  // pulses
  ASSERT_EQ(Mvx_AxHome(ax_, 0, 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitPast(0.3));  // past the software limit, still homing
  EXPECT_EQ(State(ax_), MVX_AX_STATE_HOMING);
  // Read from the card's own parameter: the enable is 0 during the run and back at 1 once the axis
  // is ready.
  EXPECT_EQ(Param(simcard::FWP_AX_SW_PEL_ENABLE), 0u);
  Input(kHomeInput, true);
  EXPECT_EQ(WaitEvents(kMotionDone), kMotionDone);
  ASSERT_TRUE(WaitState(MVX_AX_STATE_READY));
  EXPECT_EQ(Param(simcard::FWP_AX_SW_PEL_ENABLE), 1u);
}

TEST_F(HomingE2E, AVelocityMoveIntoThePositiveLimitStopsInError) {
  ASSERT_EQ(Mvx_AxMoveVel(ax_, 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitPast(0.1));
  Input(kPositiveLimit, true);
  EXPECT_EQ(WaitEvents(kMotionDone | kErrorStopEvent), kMotionDone | kErrorStopEvent);
  ASSERT_TRUE(WaitState(MVX_AX_STATE_ERROR_STOP));
  EXPECT_EQ(Mvx_GetLastError(ax_), MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED);

  // On the limit: a positive restart is refused, a negative one runs.
  ASSERT_EQ(Mvx_AxResetError(ax_), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(MVX_AX_STATE_READY));
  // The refusal is more than a return code: it puts the axis in error stop again, so a second
  // reset is needed before the negative move. The limit input stays on throughout.
  EXPECT_EQ(Mvx_AxMoveVel(ax_, 0), MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED);
  EXPECT_TRUE(WaitState(MVX_AX_STATE_ERROR_STOP));
  EXPECT_EQ(Mvx_GetLastError(ax_), MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED);
  ASSERT_EQ(Mvx_AxResetError(ax_), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(MVX_AX_STATE_READY));
  ASSERT_EQ(Mvx_AxMoveVel(ax_, 1), MVX_SUCCESS);
  EXPECT_TRUE(WaitState(kContinuous));
  ASSERT_EQ(Mvx_AxStopEmg(ax_), MVX_SUCCESS);
  EXPECT_TRUE(WaitState(MVX_AX_STATE_READY));
}

TEST_F(HomingE2E, AlarmAndEmergencyStopAMovingAxisInError) {
  struct Case {
    std::uint16_t input;
    MvxErrorCode code;
  };
  ASSERT_EQ(Mvx_SetU32Property(ax_, MVX_PROP_AX_ALM_ENABLE, 1), MVX_SUCCESS);
  for (const Case& c : {Case{kAlarm, MVX_ERR_AX_ALARM_HAPPENED}, Case{kEmergency, MVX_ERR_AX_EMERGENCY_HAPPENED}}) {
    SCOPED_TRACE(c.input);
    ASSERT_EQ(Mvx_AxMoveVel(ax_, 0), MVX_SUCCESS);
    // Waits for the state, not a position: nothing sets the position back between the two cases,
    // so a fixed bound could already be passed in the second.
    ASSERT_TRUE(WaitState(kContinuous));
    Input(c.input, true);
    ASSERT_TRUE(WaitState(MVX_AX_STATE_ERROR_STOP));
    EXPECT_EQ(Mvx_GetLastError(ax_), c.code);
    // Here the input is released before the reset, unlike in the limit test, and the next case
    // starts from ready.
    Input(c.input, false);
    ASSERT_EQ(Mvx_AxResetError(ax_), MVX_SUCCESS);
    ASSERT_TRUE(WaitState(MVX_AX_STATE_READY));
  }
}

}  // namespace
