// G-code codes beyond plain moves on a running card: homing, the
// simultaneous start, gear and tangent following, macros, the one-shot
// canned cycle, axis inputs and outputs, and cutter compensation and
// reference returns along the group's path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/gcode.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "simcard/protocol/fw_params.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/gcode_card.h"
#include "tests/e2e/service_support.h"

namespace {

using e2etest::CmdPosition;
using e2etest::State;

class GcodeCodesE2E : public e2etest::GcodeCardE2E {
 protected:
  void Start() {
    ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
    ASSERT_TRUE(svctest::WaitFor([&] { return GmState() != MVX_GMS_READY; }, 10000));
  }
  void WaitEnd() {
    ASSERT_TRUE(WaitGm(MVX_GMS_READY)) << "state " << GmState() << " error " << std::hex << Error();
    EXPECT_EQ(Error(), 0u);
  }
  std::uint8_t AxisDo(int axis, std::uint16_t channel) {
    std::uint8_t v = 0xFF;
    return Mvx_AxDoGetBit(ax_[axis], channel, &v) == MVX_SUCCESS ? v : 0xFF;
  }
};

TEST_F(GcodeCodesE2E, G27HomesTheNamedAxisByItsMode) {
  Load("G27 X0\n");
  Start();
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax_[0]) == MVX_AX_STATE_HOMING && CmdPosition(ax_[0]) > 0.2; }, 30000));
  // The home input ends the search: the axis rests at 0.
  const std::uint32_t on = 1, off = 0;
  ASSERT_EQ(Mvx_DevWriteMailBox(ax_[0], simcard::FWP_AX_SPECIAL_DI_2, 0, 1, &on), MVX_SUCCESS);
  WaitEnd();
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[0]), 0.0);
  ASSERT_EQ(Mvx_DevWriteMailBox(ax_[0], simcard::FWP_AX_SPECIAL_DI_2, 0, 1, &off), MVX_SUCCESS);
}

TEST_F(GcodeCodesE2E, ArmedAxesStartTogetherAndAGearFollowsItsMaster) {
  Load("G90 HF600\nSSPND X5 Y6\nSSTA X0 Y0\n");
  Start();
  WaitEnd();
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[0]), 5.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), 6.0);
  // Z follows X at 2/1 while X moves by 3.
  Load("G90 G0 Z0 HF600\nEGSTA Z2 X1 P0\nG0 X8\nEGSTP Z0\n");
  Start();
  WaitEnd();
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[0]), 8.0);
  EXPECT_NEAR(CmdPosition(ax_[2]), 6.0, 1e-3);
}

TEST_F(GcodeCodesE2E, MacrosRunTheirLinesAndG73MovesOnceUntilG80) {
  ASSERT_EQ(Mvx_GmSetMacro(gm_, 200, "G0 Z1\nG0 Z2"), MVX_SUCCESS);
  Load("G90 HF600 F600\nG200\nG73 X4\nG73 X8\nG80\nG1 Y1\n");
  Start();
  WaitEnd();
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[2]), 2.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[0]), 4.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), 1.0);
}

TEST_F(GcodeCodesE2E, AxisOutputsAreSetAndAxisInputsWaitedFor) {
  ASSERT_EQ(Mvx_SetU32Property(ax_[1], MVX_PROP_AX_GEN_DO_ENABLE, 1), MVX_SUCCESS);
  for (std::uint16_t ch : {2, 3}) ASSERT_EQ(Mvx_AxDiSetBit(ax_[ch - 2], ch, 0), MVX_SUCCESS);
  Load("DOYIO5=1\nWDIXIO2=1 YIO3=1\nG90 G0 X1 HF600\n");
  Start();
  ASSERT_TRUE(svctest::WaitFor([&] { return AxisDo(1, 5) == 1; }, 10000));
  // The wait holds until both inputs read 1 at one poll.
  ASSERT_EQ(Mvx_AxDiSetBit(ax_[0], 2, 1), MVX_SUCCESS);
  EXPECT_EQ(GmState(), MVX_GMS_RUNNING);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[0]), 0.0);
  ASSERT_EQ(Mvx_AxDiSetBit(ax_[1], 3, 1), MVX_SUCCESS);
  WaitEnd();
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[0]), 1.0);
}

TEST_F(GcodeCodesE2E, AxisFollowsTheTangentOfTheGroupsLine) {
  // A turns to the path's direction at once, which its maximum
  // acceleration must allow.
  ASSERT_EQ(Mvx_SetF64Property(ax_[3], MVX_PROP_AX_MAX_ACC, 490000.0), MVX_SUCCESS);
  Load("G90 G1 X0 Y0 F600\nTSV X1\nTIN A0\nG1 X10 Y10\nTSTP A0\n");
  Start();
  WaitEnd();
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[0]), 10.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), 10.0);
  // An eighth of a turn of the module range 3600 from the X direction.
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[3]), -0.45);
}

TEST_F(GcodeCodesE2E, ACompensatedSquareRunsAsOnePath) {
  SKIP_WITHOUT("Mvx_GpAddPath", "Mvx_GpMovePath", "Mvx_GpResetPath", "Mvx_GpGetPathStatus");
  ASSERT_EQ(Mvx_GmSetCompensationRadius(gm_, 1, 1.0), MVX_SUCCESS);
  // Clockwise with the tool on the left: outside the square, its corners
  // went round on the offset lines' meeting points.
  Load("G90 G0 X0 Y0 HF600\nG64 F600\nG41 D1 G1 Y10\nG1 X10\nG1 Y0\nG1 X0\nG40 G1 X0 Y-5\n");
  Start();
  // The sides run 1 outside the programmed ones.
  double lowX = 0, highX = 0, highY = 0;
  ASSERT_TRUE(svctest::WaitFor([&] {
    lowX = std::min(lowX, CmdPosition(ax_[0]));
    highX = std::max(highX, CmdPosition(ax_[0]));
    highY = std::max(highY, CmdPosition(ax_[1]));
    return GmState() == MVX_GMS_READY;
  }, 60000));
  EXPECT_EQ(Error(), 0u);
  EXPECT_NEAR(lowX, -1.0, 1e-6);
  EXPECT_NEAR(highX, 11.0, 1e-6);
  EXPECT_NEAR(highY, 11.0, 1e-6);
  EXPECT_NEAR(CmdPosition(ax_[0]), 0.0, 1e-9);
  EXPECT_NEAR(CmdPosition(ax_[1]), -5.0, 1e-9);
}

TEST_F(GcodeCodesE2E, G28AndG29ReturnThroughThePointAsAPath) {
  SKIP_WITHOUT("Mvx_GpAddPath", "Mvx_GpMovePath", "Mvx_GpResetPath", "Mvx_GpGetPathStatus");
  // Through (10, 7) to zero, then back through (10, 7) to (3, 4); Z, which
  // the blocks do not name, stays where it is.
  Load("G90 G0 X5 Y5 Z2 HF600\nG28 X10 Y7 F600\nG29 X3 Y4\n");
  Start();
  WaitEnd();
  EXPECT_NEAR(CmdPosition(ax_[0]), 3.0, 1e-9);
  EXPECT_NEAR(CmdPosition(ax_[1]), 4.0, 1e-9);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[2]), 2.0);
}

}  // namespace
