// Jog, hand wheel, simultaneous start and superimposed moves the way an
// application uses them: every call through libKRVMOT.so, which loads
// libKrvTessa.so, on a KrvSimtrakSvc that the service manager runs in a
// fresh root. Every axis has 1000 pulses per unit and the default jog and
// move sets (2.0 to 8.0 units/s).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/four_axis_card.h"
#include "tests/e2e/service_root.h"
#include "tests/e2e/service_support.h"
#include "tests/support/card_open.h"

namespace {

using e2etest::CmdPosition;
using e2etest::CmdVelocity;
using e2etest::State;

// Each test drives the axes through the handles in ax_, and the helpers poll the axis state,
// velocity or last error until a time limit passes, because a command returns before the motion it
// asks for has happened.
class ExtDriveE2E : public e2etest::FourAxisCard {
 protected:
  // Takes the axis out of jog or hand wheel mode before the emergency stop. The results are
  // dropped, since a test that failed halfway can leave the axis in any state.
  void BeforeClose(MvxHandle a) override {
    Mvx_AxSetExtDrive(a, 0);
    Mvx_AxStopEmg(a);
  }

  // Ready is also the state before a move starts, so waiting for it proves an end only once the
  // axis has been seen to leave it.
  bool WaitState(MvxHandle ax, std::uint16_t state, int ms = 30000) {
    return svctest::WaitFor([&] { return State(ax) == state; }, ms);
  }
  // Compares exactly, so it suits speeds the axis holds, such as 8.0 at full jog or 0.0 at rest. A
  // speed merely crossed on a ramp could fall between two polls.
  bool WaitVelocity(MvxHandle ax, double v) {
    return svctest::WaitFor([&] { return CmdVelocity(ax) == v; }, 10000);
  }
  // Whether the axis leaves ready within a short look (used to show that
  // an armed axis waits).
  bool StartsWithin(MvxHandle ax, int ms) {
    // A false result costs the full ms, a true one returns at once, so the same helper serves as a
    // long wait for a start.
    return svctest::WaitFor([&] { return State(ax) != MVX_AX_STATE_READY; }, ms);
  }
  bool LastErrorBecomes(MvxHandle ax, MvxErrorCode code) {
    return svctest::WaitFor([&] { return Mvx_GetLastError(ax) == code; }, 5000);
  }
};

// The jog is commanded without a mode switch first, and the accepted relative move afterwards
// shows that the stop left jog mode, in which moves are refused.
TEST_F(ExtDriveE2E, JogCreepsThenRunsAndAStopEndsTheMode) {
  MvxHandle ax = ax_[0];
  ASSERT_EQ(Mvx_AxJog(ax, 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(ax, MVX_AX_STATE_EXT_JOG, 5000));
  // At least 2.0, not equal to it: the creep may already be over when the first poll looks.
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdVelocity(ax) >= 2.0; }, 5000));
  ASSERT_TRUE(WaitVelocity(ax, 8.0));
  ASSERT_EQ(Mvx_AxStopDec(ax), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(ax, MVX_AX_STATE_READY));
  // How far the jog ran depends on timing, so the next move is checked relative to this position.
  const double stopped = CmdPosition(ax);
  EXPECT_GT(stopped, 0.0);
  ASSERT_EQ(Mvx_AxMoveRel(ax, 1.0), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdPosition(ax) == stopped + 1.0 && State(ax) == MVX_AX_STATE_READY; }));

  // Direction 1 runs negative.
  ASSERT_EQ(Mvx_AxJog(ax_[1], 1), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdPosition(ax_[1]) < -0.5; }, 10000));
  ASSERT_EQ(Mvx_AxStopDec(ax_[1]), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(ax_[1], MVX_AX_STATE_READY));
}

TEST_F(ExtDriveE2E, JogModeBlocksMovesUntilSwitchedOff) {
  MvxHandle ax = ax_[0];
  ASSERT_EQ(Mvx_AxSetExtDrive(ax, 1), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(ax, MVX_AX_STATE_EXT_JOG, 5000));
  EXPECT_EQ(Mvx_AxMoveRel(ax, 1.0), MVX_ERR_AX_INVALID_STATE);
  EXPECT_TRUE(LastErrorBecomes(ax, MVX_ERR_AX_INVALID_STATE));
  // The refused move must not end the mode.
  EXPECT_EQ(State(ax), MVX_AX_STATE_EXT_JOG);
  ASSERT_EQ(Mvx_AxSetExtDrive(ax, 0), MVX_SUCCESS);
  EXPECT_TRUE(WaitState(ax, MVX_AX_STATE_READY, 5000));
  EXPECT_EQ(Mvx_AxSetExtDrive(ax, 3), MVX_ERR_INVALID_INPUT_PARAM);
}

TEST_F(ExtDriveE2E, JogInputsDriveTheAxisInModeOne) {
  MvxHandle ax = ax_[0];
  ASSERT_EQ(Mvx_AxSetExtDrive(ax, 1), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(ax, MVX_AX_STATE_EXT_JOG, 5000));
  ASSERT_EQ(Mvx_AxDiSetBit(ax, 2, 1), MVX_SUCCESS);  // positive jog input
  ASSERT_TRUE(WaitVelocity(ax, 8.0));
  ASSERT_EQ(Mvx_AxDiSetBit(ax, 2, 0), MVX_SUCCESS);
  // Waits for zero speed, not for ready: releasing the input stops the axis but leaves the mode
  // on.
  ASSERT_TRUE(WaitVelocity(ax, 0.0));
  EXPECT_EQ(State(ax), MVX_AX_STATE_EXT_JOG);  // still in mode 1, waiting for an input
  const double stopped = CmdPosition(ax);
  EXPECT_GT(stopped, 0.0);
  ASSERT_EQ(Mvx_AxDiSetBit(ax, 3, 1), MVX_SUCCESS);  // negative jog input
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdPosition(ax) < stopped - 0.5; }, 10000));
  ASSERT_EQ(Mvx_AxDiSetBit(ax, 3, 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitVelocity(ax, 0.0));
  ASSERT_EQ(Mvx_AxSetExtDrive(ax, 0), MVX_SUCCESS);
  EXPECT_TRUE(WaitState(ax, MVX_AX_STATE_READY, 5000));
}

// Axes 1 and 3 both hold the hand wheel input, so axis 0 is refused jog mode until both have let
// go, while axis 2 may enter it at any time.
TEST_F(ExtDriveE2E, HandWheelsHoldTheInputUntilTheLastIsOff) {
  ASSERT_EQ(Mvx_AxSetExtDrive(ax_[1], 2), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxSetExtDrive(ax_[3], 2), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(ax_[1], MVX_AX_STATE_EXT_MPG, 5000));
  ASSERT_TRUE(WaitState(ax_[3], MVX_AX_STATE_EXT_MPG, 5000));
  EXPECT_EQ(Mvx_AxSetExtDrive(ax_[0], 1), MVX_ERR_AX_INVALID_OPERATION_OF_EXTERNAL_DRIVER);
  EXPECT_TRUE(LastErrorBecomes(ax_[0], MVX_ERR_AX_INVALID_OPERATION_OF_EXTERNAL_DRIVER));
  EXPECT_EQ(State(ax_[0]), MVX_AX_STATE_READY);
  // Only axis 0 takes part in the owner in jog mode.
  ASSERT_EQ(Mvx_AxSetExtDrive(ax_[2], 1), MVX_SUCCESS);
  EXPECT_TRUE(WaitState(ax_[2], MVX_AX_STATE_EXT_JOG, 5000));

  ASSERT_EQ(Mvx_AxSetExtDrive(ax_[1], 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(ax_[1], MVX_AX_STATE_READY));
  // Clears the error of the first refusal; otherwise the check below would pass on the old code.
  ASSERT_EQ(Mvx_AxResetError(ax_[0]), MVX_SUCCESS);
  EXPECT_EQ(Mvx_AxSetExtDrive(ax_[0], 1), MVX_ERR_AX_INVALID_OPERATION_OF_EXTERNAL_DRIVER);
  EXPECT_TRUE(LastErrorBecomes(ax_[0], MVX_ERR_AX_INVALID_OPERATION_OF_EXTERNAL_DRIVER));
  ASSERT_EQ(Mvx_AxSetExtDrive(ax_[3], 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(ax_[3], MVX_AX_STATE_READY));
  ASSERT_EQ(Mvx_AxSetExtDrive(ax_[0], 1), MVX_SUCCESS);
  EXPECT_TRUE(WaitState(ax_[0], MVX_AX_STATE_EXT_JOG, 5000));
}

TEST_F(ExtDriveE2E, OneSoftwareStartStartsBothArmedAxes) {
  // The start source is set before arming, on each axis that is to wait for the software start.
  for (int a = 0; a < 2; ++a) ASSERT_EQ(Mvx_SetU32Property(ax_[a], MVX_PROP_AX_SIM_START_SOURCE, 1), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxSimStartSuspendRel(ax_[0], 10.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxSimStartSuspendRel(ax_[1], 20.0), MVX_SUCCESS);
  EXPECT_FALSE(StartsWithin(ax_[0], 200));
  EXPECT_EQ(State(ax_[1]), MVX_AX_STATE_READY);
  // Called on axis 0 alone, yet axis 1 must start as well.
  ASSERT_EQ(Mvx_AxSimStart(ax_[0]), MVX_SUCCESS);
  ASSERT_TRUE(StartsWithin(ax_[1], 5000));
  // Position and state are tested together, because ready alone also holds before the start.
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax_[0]) == MVX_AX_STATE_READY && CmdPosition(ax_[0]) == 10.0; }));
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax_[1]) == MVX_AX_STATE_READY && CmdPosition(ax_[1]) == 20.0; }));
}

TEST_F(ExtDriveE2E, AnAxisStartsWhenAnotherAxisMoveEnds) {
  ASSERT_EQ(Mvx_SetU32Property(ax_[1], MVX_PROP_AX_SIM_START_SOURCE, 0x10000), MVX_SUCCESS);
  // Armed before axis 0 moves, so that the end of that move cannot come too early to be noticed.
  ASSERT_EQ(Mvx_AxSimStartSuspendRel(ax_[1], 2.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxMoveRel(ax_[0], 3.0), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax_[1]) != MVX_AX_STATE_READY || State(ax_[0]) == MVX_AX_STATE_READY; }));
  // Axis 1 waited for the end of axis 0's move.
  EXPECT_EQ(CmdPosition(ax_[0]), 3.0);
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax_[1]) == MVX_AX_STATE_READY && CmdPosition(ax_[1]) == 2.0; }));
}

TEST_F(ExtDriveE2E, SimultaneousStopStopsTheArmedAndStartedAxesOnly) {
  ASSERT_EQ(Mvx_SetU32Property(ax_[0], MVX_PROP_AX_SIM_START_SOURCE, 1), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxSimStartSuspendVel(ax_[0], 0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxSimStart(ax_[0]), MVX_SUCCESS);
  // An ordinary velocity move that was never armed, as the contrast: the simultaneous stop must
  // leave it running.
  ASSERT_EQ(Mvx_AxMoveVel(ax_[2], 0), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax_[0]) != MVX_AX_STATE_READY && State(ax_[2]) != MVX_AX_STATE_READY; }, 5000));
  // Sent through axis 3, which is neither armed nor moving, so the stop is not tied to the handle
  // it is given.
  ASSERT_EQ(Mvx_AxSimStop(ax_[3]), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(ax_[0], MVX_AX_STATE_READY));
  EXPECT_NE(State(ax_[2]), MVX_AX_STATE_READY);
  EXPECT_GT(CmdVelocity(ax_[2]), 0.0);
}

TEST_F(ExtDriveE2E, ASuperimposedMoveAddsItsDistance) {
  MvxHandle ax = ax_[0];
  ASSERT_EQ(Mvx_AxMoveRel(ax, 20.0), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdVelocity(ax) > 0.0; }, 5000));
  // Only in the constant section.
  EXPECT_EQ(Mvx_AxMoveImpose(ax, 1.0, 2.0), MVX_ERR_AX_COMMAND_ONLY_IN_CONTINUOUS_SECTION);
  EXPECT_TRUE(LastErrorBecomes(ax, MVX_ERR_AX_COMMAND_ONLY_IN_CONTINUOUS_SECTION));
  // At 8.0 the acceleration is over and the constant section has begun, so the same call is now
  // accepted.
  ASSERT_TRUE(WaitVelocity(ax, 8.0));
  ASSERT_EQ(Mvx_AxMoveImpose(ax, 1.0, 2.0), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(ax, MVX_AX_STATE_READY));
  // 20.0 from the move plus 1.0 superimposed. The refused attempt added nothing, or this would be
  // 22.0.
  EXPECT_EQ(CmdPosition(ax), 21.0);
}

}  // namespace
