// The motion update, tick by tick: moving axes publish their state and
// positions every cycle, idle axes rest, motions end through the
// end-of-motion rule with their events, the device event is set while an
// event word is pending, and the supervision acts on software limits, the
// in-position input and backlash.
#include <gtest/gtest.h>

#include <vector>

#include "axis_card.h"

namespace axcmdtest {
namespace {

constexpr std::uint8_t kA7 = 0xA7;
constexpr std::uint32_t kOk = MVX_SUCCESS;

TEST(MotionUpdate, MovingAxesPublishEveryCycle) {
  AxisCard c(kA7);
  c.Open(0);
  c.Open(3);
  ASSERT_EQ(c.Command(0, MoveCmd(4000)), kOk);
  ASSERT_EQ(c.Command(3, VelCmd(0xFF)), kOk);
  std::int32_t last0 = c.Position(0);
  std::int32_t last3 = c.Position(3);
  int ticks = 0;
  while (c.State(0) == AX_STATE_PTP && ticks < 5000) {
    c.Tick();
    ++ticks;
    const AxisStatusBlock s0 = c.Status(0);
    const AxisStatusBlock s3 = c.Status(3);
    ASSERT_GE(s0.command_position, last0);
    ASSERT_LT(s3.command_position, last3);  // never stands while it runs
    ASSERT_EQ(s3.state, AX_STATE_CONTI);
    ASSERT_EQ(s3.direction, -1);
    ASSERT_EQ(s3.command_position, s3.actual_position);
    ASSERT_EQ(s3.command_position - last3, s3.cycle_pulses);
    if (s0.command_position != last0) {
      ASSERT_EQ(s0.state, AX_STATE_PTP);
      ASSERT_GT(s0.command_velocity, 0);
      ASSERT_NE(s0.motion_status, MW_DONE);
    }
    last0 = s0.command_position;
    last3 = s3.command_position;
  }
  ASSERT_EQ(c.State(0), AX_STATE_READY);
  EXPECT_EQ(c.Position(0), 4000);
  EXPECT_EQ(c.Status(0).motion_status, MW_DONE);
  EXPECT_EQ(c.Status(0).command_velocity, 0);
}

TEST(MotionUpdate, IdleAxisRestsAtItsOutputCounter) {
  AxisCard c(kA7);
  c.Open(1);
  ASSERT_EQ(c.Command(1, MoveCmd(700)), kOk);
  ASSERT_TRUE(c.RunToReady(1));
  c.Tick(3);
  const AxisStatusBlock s = c.Status(1);
  EXPECT_EQ(s.command_position, 700);
  EXPECT_EQ(s.output_counter, 700);
  EXPECT_EQ(s.cycle_pulses, 0);
  EXPECT_EQ(s.command_velocity, 0);
  // The idle register write marks the axis stopped.
  EXPECT_EQ(c.fw().Registers().ReadAxis(1, reg::kStopMark), 0xFFFF);
}

TEST(MotionUpdate, MotionEndRaisesItsEventsAndTheConstantPhaseEvents) {
  AxisCard c(kA7);
  c.Open(2);
  c.TakeEvents(2);
  ASSERT_EQ(c.Command(2, MoveCmd(5000)), kOk);
  std::uint32_t seen = 0;
  ASSERT_TRUE(c.TickUntil([&] {
    seen |= c.TakeEvents(2);
    return c.State(2) == AX_STATE_READY;
  }));
  seen |= c.TakeEvents(2);
  EXPECT_EQ(seen, kAxisEventMotionDone | kAxisEventConstEntered | kAxisEventConstLeft);
  // Other axes raised nothing.
  EXPECT_EQ(c.TakeEvents(0) | c.TakeEvents(1) | c.TakeEvents(3), 0u);
}

TEST(MotionUpdate, DeviceEventWhilePendingAndEnabledOnly) {
  AxisCard c(kA7);
  c.Open(0);
  ASSERT_EQ(c.Command(0, MoveCmd(0)), kOk);
  ASSERT_TRUE(c.RunToReady(0, 10));
  ASSERT_NE(c.PeekEvents(0), 0u);
  c.Tick(5);
  EXPECT_EQ(c.DeviceEvents(), 0);  // reporting is off

  // Switching reporting on drops the word raised while it was off: no one
  // listened for it, and it would be taken for the next move's.
  ASSERT_EQ(c.SetParam(FWP_EVENT_ENABLE, 0, 1), kOk);
  EXPECT_EQ(c.PeekEvents(0), 0u);
  c.Tick(5);
  EXPECT_EQ(c.DeviceEvents(), 0);

  ASSERT_EQ(c.Command(0, MoveCmd(0)), kOk);
  ASSERT_TRUE(c.RunToReady(0, 10));
  ASSERT_NE(c.PeekEvents(0), 0u);
  const int raised = c.DeviceEvents();
  c.Tick(5);
  EXPECT_EQ(c.DeviceEvents(), raised + 5);  // once per cycle while the word is pending
  c.TakeEvents(0);
  c.Tick(5);
  EXPECT_EQ(c.DeviceEvents(), raised + 5);  // nothing pending, no event

  ASSERT_EQ(c.Command(0, MoveCmd(300)), kOk);
  const int before = c.DeviceEvents();
  ASSERT_TRUE(c.RunToReady(0));
  c.Tick();
  EXPECT_GT(c.DeviceEvents(), before);
  EXPECT_EQ(c.TakeEvents(0) & kAxisEventMotionDone, kAxisEventMotionDone);
}

TEST(MotionUpdate, SoftLimitDeceleratesIntoErrorStopAndRefusesThatDirection) {
  AxisCard c(kA7);
  c.Open(0);
  ASSERT_EQ(c.SetParam(FWP_AX_SW_PEL_VALUE, 0, 5000), kOk);
  ASSERT_EQ(c.SetParam(FWP_AX_SW_PEL_ENABLE, 0, 1), kOk);
  c.TakeEvents(0);
  ASSERT_EQ(c.Command(0, MoveCmd(20000)), kOk);
  std::uint32_t seen = 0;
  ASSERT_TRUE(c.TickUntil([&] {
    seen |= c.TakeEvents(0);
    return c.State(0) == AX_STATE_ERROR_STOP;
  }));
  seen |= c.TakeEvents(0);
  EXPECT_EQ(c.LastError(0), MVX_ERR_AX_POSITIVE_SOFT_LIMIT_EXCEEDED);
  EXPECT_EQ(seen & (kAxisEventMotionDone | kAxisEventErrorStop), kAxisEventMotionDone | kAxisEventErrorStop);
  // Reaction 1 decelerates: the axis stops past the limit, short of the target.
  EXPECT_GT(c.Position(0), 5000);
  EXPECT_LT(c.Position(0), 5500);

  ASSERT_EQ(c.Command(0, AXCMD_RESET_ERROR), kOk);
  EXPECT_EQ(c.State(0), AX_STATE_READY);
  EXPECT_EQ(c.Command(0, MoveCmd(100)), MVX_ERR_AX_POSITIVE_SOFT_LIMIT_EXCEEDED);
  ASSERT_EQ(c.Command(0, AXCMD_RESET_ERROR), kOk);
  EXPECT_EQ(c.Command(0, MoveCmd(1000, 0xFF)), kOk);  // away from the limit
  ASSERT_TRUE(c.RunToReady(0));
  EXPECT_EQ(c.State(0), AX_STATE_READY);
}

TEST(MotionUpdate, InPositionIsAwaitedBeforeMotionDone) {
  AxisCard c(kA7);
  c.Open(0);
  ASSERT_EQ(c.SetParam(FWP_AX_INP_ENABLE, 0, 1), kOk);
  c.TakeEvents(0);
  ASSERT_EQ(c.Command(0, MoveCmd(800)), kOk);
  ASSERT_TRUE(c.TickUntil([&] { return c.Status(0).motion_status == MW_WAIT_INP; }));
  c.Tick(20);
  EXPECT_EQ(c.State(0), AX_STATE_PTP);
  EXPECT_EQ(c.Position(0), 800);
  EXPECT_EQ(c.TakeEvents(0) & kAxisEventMotionDone, 0u);
  c.fw().Registers().SetAxisStatusBits(0, axst::kInPosition, true);
  c.Tick(2);
  EXPECT_EQ(c.State(0), AX_STATE_READY);
  EXPECT_EQ(c.TakeEvents(0) & kAxisEventMotionDone, kAxisEventMotionDone);
}

TEST(MotionUpdate, BacklashAddsPulsesAfterAReversal) {
  AxisCard c(kA7);
  c.Open(0);
  ASSERT_EQ(c.SetParam(FWP_AX_BACKLASH_PULSES, 0, 10), kOk);
  ASSERT_EQ(c.SetParam(FWP_AX_BACKLASH_VEL, 0, 2000), kOk);
  ASSERT_EQ(c.SetParam(FWP_AX_BACKLASH_ENABLE, 0, 1), kOk);
  ASSERT_EQ(c.Command(0, MoveCmd(1000)), kOk);
  ASSERT_TRUE(c.RunToReady(0));
  EXPECT_EQ(c.Position(0), 1000);  // no reversal, no compensation
  EXPECT_EQ(c.Status(0).backlash, 0);

  ASSERT_EQ(c.Command(0, MoveCmd(1000, 0xFF)), kOk);
  // Two extra pulses a cycle in the new direction, five cycles long.
  std::vector<std::int16_t> acc = {c.Status(0).backlash};
  for (int i = 0; i < 5; ++i) {
    c.Tick();
    acc.push_back(c.Status(0).backlash);
  }
  EXPECT_EQ(acc, (std::vector<std::int16_t>{-2, -4, -6, -8, -10, -10}));
  ASSERT_TRUE(c.RunToReady(0));
  EXPECT_EQ(c.Position(0), -10);  // the compensation is in the command position
  EXPECT_EQ(c.Status(0).backlash, -10);
}

TEST(MotionUpdate, MotionStartEnablesTheCompareOutputOnceTheStepRuns) {
  AxisCard c(kA7);
  c.Open(1);
  ASSERT_EQ(c.SetParam(FWP_AX_CMP_ENABLE, 1, 1), kOk);
  AsicRegisterMap& r = c.fw().Registers();
  r.SetEnableBits(1, 0x400, false);
  ASSERT_EQ(c.Command(1, MoveCmd(2000)), kOk);
  EXPECT_EQ(r.ReadAxis(1, reg::kEnableA) & 0x400, 0);  // the step result falls in this cycle
  c.Tick();
  EXPECT_NE(r.ReadAxis(1, reg::kEnableA) & 0x400, 0);  // seen by the next cycle
  EXPECT_NE(r.ReadAxis(1, reg::kEnableB) & 0x400, 0);
}

}  // namespace
}  // namespace axcmdtest
