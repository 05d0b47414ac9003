// The driver's axis reads against the real card service and firmware in
// this process: what a refused read leaves in its output, and the machine
// position with the backlash compensation taken out.
#include <gtest/gtest.h>

#include <cstdint>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "simcard/driver/axis_handles.h"
#include "simcard/protocol/fw_params.h"
#include "tests/simcard/driver/opened_card.h"

namespace {

using motiontest::OpenedCardTest;
using motiontest::WaitUntil;

constexpr std::uint32_t kCard = 0xA7000000;  // four axes

// Axis 0: 1000 pulses per unit.
class DriverAxisReads : public OpenedCardTest {
 protected:
  DriverAxisReads() : OpenedCardTest(kCard, {{simcard::FWP_AX_PLS_PER_UNIT, 0, 1000}}) {}
};

TEST_F(DriverAxisReads, ARefusedStateOrBitReadWritesZeroAndAnswersTheStatus) {
  MvxHandle ax = OpenAxis(0);
  auto* rec = static_cast<tessa::AxHandleBlock*>(ax);
  // An index the card does not have: the service refuses every read.
  rec->axis_index = 9;
  std::uint16_t state = 0xBEEF;
  std::uint32_t io = 0xBEEF;
  std::uint32_t status = 0xBEEF;
  double position = 7.0;
  EXPECT_EQ(Mvx_AxGetState(ax, &state), MVX_ERR_INVALID_PHYSICAL_AXIS);
  EXPECT_EQ(Mvx_AxGetMotionIO(ax, &io), MVX_ERR_INVALID_PHYSICAL_AXIS);
  EXPECT_EQ(Mvx_AxGetMotionStatus(ax, &status), MVX_ERR_INVALID_PHYSICAL_AXIS);
  EXPECT_EQ(Mvx_AxGetCmdPosition(ax, &position), MVX_ERR_INVALID_PHYSICAL_AXIS);
  rec->axis_index = 0;
  EXPECT_EQ(state, MVX_AX_STATE_DISABLED);
  EXPECT_EQ(io, 0u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(position, 7.0);  // a position read leaves its output alone
}

TEST_F(DriverAxisReads, TheMachinePositionTakesTheBacklashCompensationOut) {
  MvxHandle ax = OpenAxis(0);
  ASSERT_NE(static_cast<tessa::AxHandleBlock*>(ax)->feature, nullptr);
  ASSERT_NE(static_cast<tessa::AxHandleBlock*>(ax)->feature->flags & 0x100u, 0u) << "the model compensates backlash";
  ASSERT_EQ(Mvx_SetU32Property(ax, MVX_PROP_AX_BACKLASH_PULSES, 10), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetU32Property(ax, MVX_PROP_AX_BACKLASH_VEL, 2000), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetU32Property(ax, MVX_PROP_AX_BACKLASH_ENABLE, 1), MVX_SUCCESS);
  // Forward, then back by as much: the reversal adds 10 pulses backward,
  // which the command position holds and the machine position does not.
  ASSERT_EQ(Mvx_AxMoveRel(ax, 1.0), MVX_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return card_.State(0) == MVX_AX_STATE_READY && card_.CommandPosition(0) == 1000; }));
  ASSERT_EQ(Mvx_AxMoveRel(ax, -1.0), MVX_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return card_.State(0) == MVX_AX_STATE_READY && card_.CommandPosition(0) == -10; }));
  double cmd = 1.0;
  double mach = 1.0;
  EXPECT_EQ(Mvx_AxGetCmdPosition(ax, &cmd), MVX_SUCCESS);
  EXPECT_EQ(Mvx_AxGetMachPosition(ax, &mach), MVX_SUCCESS);
  EXPECT_DOUBLE_EQ(cmd, -0.01);
  EXPECT_DOUBLE_EQ(mach, 0.0);
  // An absolute move measures its distance from the machine position.
  ASSERT_EQ(Mvx_AxMoveAbs(ax, 0.5), MVX_SUCCESS);
  EXPECT_EQ(card_.Posted(0).value, 500);

  // With the compensation switched off, the two are the same again.
  ASSERT_TRUE(WaitUntil([&] { return card_.State(0) == MVX_AX_STATE_READY; }));
  ASSERT_EQ(Mvx_SetU32Property(ax, MVX_PROP_AX_BACKLASH_ENABLE, 0), MVX_SUCCESS);
  EXPECT_EQ(Mvx_AxGetCmdPosition(ax, &cmd), MVX_SUCCESS);
  EXPECT_EQ(Mvx_AxGetMachPosition(ax, &mach), MVX_SUCCESS);
  EXPECT_EQ(mach, cmd);
}

}  // namespace
