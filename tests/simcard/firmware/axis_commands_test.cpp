// Axis commands posted as the card service posts them, tick by tick: each
// type starts, changes, stops or refuses with its result in the axis's
// last-error word.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "axis_card.h"

namespace axcmdtest {
namespace {

// The tests post command records to a simulated axis card and check the result code, the published
// state and, for motions, where the axis lands. An axis is opened first, since a disabled axis
// refuses to move. Command returns the result of a command the firmware has already handled, so
// the state can be read straight after it, while Post only leaves the command for the next Tick.
// Where a refusal is tested, the state or position afterwards shows that the refused command did
// not disturb the axis.
constexpr std::uint8_t kA7 = 0xA7;  // 4 axes, 2 groups; impose, compare, simultaneous start, gantry
constexpr std::uint8_t kA9 = 0xA9;  // no impose, no compare, no gantry
constexpr std::uint8_t kAA = 0xAA;  // 8 axes, gantry but no CAM

constexpr std::uint32_t kOk = MVX_SUCCESS;

class AxisCommands : public ::testing::Test {
 protected:
  // Each test gets a freshly built card, so open counts, positions and parameters never carry
  // over. Tests that need another model or several independent runs build their own AxisCard.
  AxisCommands() : card(kA7) {}
  AxisCard card;
};

// ---- Dispatcher ----

TEST_F(AxisCommands, TypesOutsideTheTableAnswerInvalidCommand) {
  card.Open(0);
  // 255 is the largest value the type byte can hold, so the upper end of the lookup is tried as
  // well as the gaps inside it.
  for (std::uint8_t t : {2, 6, 8, 16, 21, 28, 30, 35, 39, 49, 51, 80, 83, 86, 255}) {
    // The cast to int makes a failure print the number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(card.Command(0, t), MVX_ERR_AX_INVALID_COMMAND) << int(t);
  }
  // Fifteen refusals in a row leave the axis as it was opened.
  EXPECT_EQ(card.State(0), AX_STATE_READY);
}

TEST(AxisCommandGates, MissingFeatureAnswersNotSupportedAndOtherAxesStillRun) {
  struct Row {
    std::uint8_t board;
    std::uint8_t type;
  };
  // CAM on a model without CAM; impose and compare on a model without them.
  for (Row row : {Row{kAA, AXCMD_CAM_IN}, Row{kA9, AXCMD_MOVE_IMPOSE}, Row{kA9, AXCMD_SET_CMP_DATA}}) {
    AxisCard c(row.board);
    c.Open(0);
    c.Open(1);
    // Both commands are posted before the single Tick, so they are dispatched in the same cycle.
    // The refusal on axis 0 must not end that pass before axis 1 gets its move.
    c.Post(0, Cmd(row.type));
    c.Post(1, MoveCmd(500));
    c.Tick();
    EXPECT_EQ(c.LastError(0), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED) << int(row.type);
    EXPECT_EQ(c.State(0), AX_STATE_READY);
    EXPECT_EQ(c.LastError(1), kOk);
    EXPECT_EQ(c.State(1), AX_STATE_PTP);
    // The host's copy in shared memory keeps the type as posted; the firmware clears only its
    // shadow copy.
    EXPECT_EQ(c.shared().axis_command[0].type, row.type);
    EXPECT_EQ(c.fw().Shadow().axis_command[0].type, AXCMD_NONE);  // cleared once dispatched
  }
}

// ---- Open and close ----

TEST_F(AxisCommands, OpenCountsAndTheLastCloseDisables) {
  EXPECT_EQ(card.State(0), AX_STATE_DISABLED);
  card.Open(0);
  EXPECT_EQ(card.State(0), AX_STATE_READY);
  card.Open(0);
  // Two opens need two closes: the first takes the count from 2 to 1 and the axis stays ready, the
  // second takes it to 0 and disables it.
  EXPECT_EQ(card.Command(0, AXCMD_CLOSE), kOk);
  EXPECT_EQ(card.State(0), AX_STATE_READY);
  EXPECT_EQ(card.Command(0, AXCMD_CLOSE), kOk);
  EXPECT_EQ(card.State(0), AX_STATE_DISABLED);
  EXPECT_EQ(card.Command(0, MoveCmd(100)), MVX_ERR_AX_INVALID_STATE);
}

TEST_F(AxisCommands, CloseOfANeverOpenedAxisDoesNotWrapTheCount) {
  EXPECT_EQ(card.Command(1, AXCMD_CLOSE), kOk);
  EXPECT_EQ(card.State(1), AX_STATE_DISABLED);
  // One open and one close must again be enough to disable the axis. If the earlier close had
  // taken the count below 0, the count would no longer match the opens.
  card.Open(1);
  EXPECT_EQ(card.Command(1, AXCMD_CLOSE), kOk);
  EXPECT_EQ(card.State(1), AX_STATE_DISABLED);
}

TEST_F(AxisCommands, CloseOfAMovingAxisEndsItsMotion) {
  card.Open(0);
  ASSERT_EQ(card.Command(0, VelCmd()), kOk);
  card.Tick(20);
  EXPECT_EQ(card.Command(0, AXCMD_CLOSE), kOk);
  // The position is read after the close, so the five further cycles must add no pulse at all. A
  // close is therefore not a ramp that runs on in the background.
  const std::int32_t at = card.Position(0);
  card.Tick(5);
  EXPECT_EQ(card.State(0), AX_STATE_DISABLED);
  EXPECT_EQ(card.Position(0), at);
  EXPECT_EQ(card.Status(0).command_velocity, 0);
}

TEST_F(AxisCommands, TheLastCloseReleasesTheCamTableItHolds) {
  auto table = std::make_unique<CamTable>();
  std::uint8_t& uses = table->info.in_use;
  // Starting at 2 tells a release, which takes one use away, from a reset of the count to 0.
  uses = 2;
  card.Open(0);
  card.Open(0);
  // The hold is written straight into the record, so the test needs no loaded table and no running
  // cam coupling.
  AxisRecord& ax = card.fw().Axis(0);
  ax.cam_table = table.get();
  ax.motion_flags |= AXF_CAM_TABLE_HELD;
  EXPECT_EQ(card.Command(0, AXCMD_CLOSE), kOk);
  // One open is still outstanding, so neither the use count nor the held flag may change yet.
  EXPECT_EQ(uses, 2);
  EXPECT_NE(ax.motion_flags & AXF_CAM_TABLE_HELD, 0u);
  EXPECT_EQ(card.Command(0, AXCMD_CLOSE), kOk);
  EXPECT_EQ(uses, 1);
  EXPECT_EQ(ax.motion_flags & AXF_CAM_TABLE_HELD, 0u);
  EXPECT_EQ(card.Command(0, AXCMD_CLOSE), kOk);  // released once only
  EXPECT_EQ(uses, 1);
  // The table is local to this test and is destroyed before the fixture's card, so the record must
  // not keep pointing at it.
  ax.cam_table = nullptr;
}

// ---- Moves ----

TEST_F(AxisCommands, MoveRunsToItsTargetBothWays) {
  card.Open(0);
  ASSERT_EQ(card.Command(0, MoveCmd(10000)), kOk);
  EXPECT_EQ(card.State(0), AX_STATE_PTP);
  ASSERT_TRUE(card.RunToReady(0));
  EXPECT_EQ(card.Position(0), 10000);
  EXPECT_EQ(card.Status(0).actual_position, 10000);
  // The distance stays positive and the direction byte 0xFF makes the move negative: 10000 - 2500
  // = 7500.
  ASSERT_EQ(card.Command(0, MoveCmd(2500, 0xFF)), kOk);
  ASSERT_TRUE(card.RunToReady(0));
  EXPECT_EQ(card.Position(0), 7500);
  // The output counter carries every pulse the axis was given.
  card.Tick();
  // The counter is a signed sum, not a total of travel: 10000 forward and 2500 back give 7500, not
  // 12500.
  EXPECT_EQ(card.Status(0).output_counter, 7500);
}

TEST_F(AxisCommands, MoveOfDistanceZeroEndsAtOnceWithMotionDone) {
  card.Open(0);
  // Taking the events here drops those left from opening, so the motion-done bit found later
  // belongs to the move.
  card.TakeEvents(0);
  ASSERT_EQ(card.Command(0, MoveCmd(0)), kOk);
  EXPECT_EQ(card.State(0), AX_STATE_PTP);
  ASSERT_TRUE(card.RunToReady(0, 10));
  EXPECT_EQ(card.Position(0), 0);
  EXPECT_EQ(card.TakeEvents(0) & kAxisEventMotionDone, kAxisEventMotionDone);
}

TEST_F(AxisCommands, MoveRefusedOnAMovingAxis) {
  card.Open(0);
  ASSERT_EQ(card.Command(0, MoveCmd(10000)), kOk);
  // The refused commands must leave no trace in the running move: it still ends at 10000, not at
  // 10010.
  EXPECT_EQ(card.Command(0, MoveCmd(10)), MVX_ERR_AX_INVALID_STATE);
  EXPECT_EQ(card.Command(0, VelCmd()), MVX_ERR_AX_INVALID_STATE);
  ASSERT_TRUE(card.RunToReady(0));
  EXPECT_EQ(card.Position(0), 10000);
}

// The motion start check: which input refuses which direction.
TEST(AxisStartCheck, InputsRefuseTheMoveAndStopTheAxisInError) {
  struct Row {
    const char* name;
    std::uint16_t status_bit;
    bool alarm_enabled;
    std::uint8_t dir;
    std::uint32_t code;  // 0: accepted
  };
  // A limit input refuses just the move toward it, so that the axis can still be driven off the
  // limit. The alarm input counts only once its parameter is enabled.
  const Row rows[] = {
      {"positive limit, positive move", axst::kPosLimit, false, 1, MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED},
      {"positive limit, negative move", axst::kPosLimit, false, 0xFF, kOk},
      {"negative limit, negative move", axst::kNegLimit, false, 0xFF, MVX_ERR_AX_NEGATIVE_HARD_LIMIT_EXCEEDED},
      {"negative limit, positive move", axst::kNegLimit, false, 1, kOk},
      {"alarm disabled", axst::kAlarm, false, 1, kOk},
      {"alarm enabled", axst::kAlarm, true, 0xFF, MVX_ERR_AX_ALARM_HAPPENED},
      {"emergency", axst::kEmergency, false, 1, MVX_ERR_AX_EMERGENCY_HAPPENED},
  };
  for (const Row& row : rows) {
    // Each row has its own card because a refused row puts the axis into error stop.
    AxisCard c(kA7);
    c.Open(0);
    if (row.alarm_enabled) {
      ASSERT_EQ(c.SetParam(FWP_AX_ALM_ENABLE, 0, 1), kOk);
    }
    c.fw().Registers().SetAxisStatusBits(0, row.status_bit, true);
    // The refused rows compare the whole event word further down, so events from opening must be
    // gone before the command.
    c.TakeEvents(0);
    EXPECT_EQ(c.Command(0, MoveCmd(100, row.dir)), row.code) << row.name;
    if (row.code == kOk) {
      EXPECT_EQ(c.State(0), AX_STATE_PTP) << row.name;
      continue;
    }
    EXPECT_EQ(c.State(0), AX_STATE_ERROR_STOP) << row.name;
    // Motion done is reported together with the error stop although the move never started, so a
    // host waiting for the end of the move is not left hanging. The comparison is exact: no other
    // event may appear.
    EXPECT_EQ(c.TakeEvents(0), kAxisEventMotionDone | kAxisEventErrorStop) << row.name;
    // In error stop the axis refuses to move until its error is reset.
    c.fw().Registers().SetAxisStatusBits(0, row.status_bit, false);
    // The input has already been released, so this refusal comes from the error state alone. That
    // is why the code is the invalid-state one and not the code of the input.
    EXPECT_EQ(c.Command(0, MoveCmd(100, row.dir)), MVX_ERR_AX_INVALID_STATE) << row.name;
    EXPECT_EQ(c.Command(0, AXCMD_RESET_ERROR), kOk) << row.name;
    EXPECT_EQ(c.State(0), AX_STATE_READY) << row.name;
    EXPECT_EQ(c.Command(0, MoveCmd(100, row.dir)), kOk) << row.name;
  }
}

TEST_F(AxisCommands, ResetErrorOfAnAxisNotInErrorChangesNothing) {
  card.Open(0);
  ASSERT_EQ(card.Command(0, MoveCmd(5000)), kOk);
  EXPECT_EQ(card.Command(0, AXCMD_RESET_ERROR), kOk);
  EXPECT_EQ(card.State(0), AX_STATE_PTP);
}

TEST_F(AxisCommands, VelocityMoveRunsUntilStopped) {
  card.Open(1);
  ASSERT_EQ(card.Command(1, VelCmd(0xFF)), kOk);
  EXPECT_EQ(card.State(1), AX_STATE_CONTI);
  card.Tick(300);
  EXPECT_EQ(card.State(1), AX_STATE_CONTI);
  // The published velocity is a magnitude: it reads 8000 although the axis runs in the negative
  // direction and its position falls.
  EXPECT_EQ(card.Status(1).command_velocity, 8000);
  // At 8000 pulses per second and 1 ms a cycle the axis makes 8 pulses per cycle, so 1000 pulses
  // take 125 cycles at full speed. The 300 cycles leave ample room for the ramp.
  EXPECT_LT(card.Position(1), -1000);
}

// ---- Stops ----

TEST_F(AxisCommands, DecelStopRampsDownAndReportsStopping) {
  card.Open(0);
  ASSERT_EQ(card.Command(0, VelCmd()), kOk);
  card.Tick(200);
  ASSERT_EQ(card.Command(0, AXCMD_STOP_DEC), kOk);
  EXPECT_EQ(card.State(0), AX_STATE_STOPPING);
  // The ramp begins in the cycle that takes the stop, not one later.
  EXPECT_LT(card.Status(0).command_velocity, 8000);
  const std::int32_t at = card.Position(0);
  ASSERT_TRUE(card.RunToReady(0));
  // 8000 down to 1000 at 100000/s^2 takes about 315 pulses.
  EXPECT_NEAR(card.Position(0) - at, 315, 10);
  EXPECT_EQ(card.Command(0, AXCMD_STOP_DEC), kOk);  // not moving: still 0
  EXPECT_EQ(card.State(0), AX_STATE_READY);
}

TEST_F(AxisCommands, DecelStopInTheFinalDecelerationChangesNothing) {
  card.Open(0);
  ASSERT_EQ(card.Command(0, MoveCmd(2000)), kOk);
  // The final ramp already ends on the target. A stop taken up here could only move the end point,
  // so the command is accepted without effect and the state does not change to stopping.
  ASSERT_TRUE(card.TickUntil([&] { return card.Status(0).motion_status == MW_DECEL; }));
  ASSERT_EQ(card.Command(0, AXCMD_STOP_DEC), kOk);
  EXPECT_EQ(card.State(0), AX_STATE_PTP);  // no stop requested
  ASSERT_TRUE(card.RunToReady(0));
  EXPECT_EQ(card.Position(0), 2000);
}

TEST_F(AxisCommands, EmergencyStopEndsAtOnceAndIgnoresAReadyAxis) {
  card.Open(0);
  EXPECT_EQ(card.Command(0, AXCMD_STOP_EMG), kOk);
  EXPECT_EQ(card.State(0), AX_STATE_READY);
  ASSERT_EQ(card.Command(0, VelCmd()), kOk);
  card.Tick(100);
  ASSERT_EQ(card.Command(0, AXCMD_STOP_EMG), kOk);
  const std::int32_t at = card.Position(0);
  ASSERT_TRUE(card.RunToReady(0, 5));
  // The stop may let out at most one more cycle of travel, which is 8 pulses at 8000 per second.
  EXPECT_LE(std::abs(card.Position(0) - at), 8);
}

TEST_F(AxisCommands, DecelStopWithItsOwnDecelerationStopsShorter) {
  card.Open(0);
  ASSERT_EQ(card.Command(0, VelCmd()), kOk);
  card.Tick(200);
  AxisCommandRecord stop = Cmd(AXCMD_STOP_DEC_EX);
  stop.speed.deceleration = 1000000;
  ASSERT_EQ(card.Command(0, stop), kOk);
  const std::int32_t at = card.Position(0);
  ASSERT_TRUE(card.RunToReady(0));
  // Ten times the deceleration: about a tenth of the distance.
  EXPECT_NEAR(card.Position(0) - at, 31, 10);
}

TEST_F(AxisCommands, SCurveStopWithItsOwnDecelerationStopsShorter) {
  std::int32_t distance[2] = {};
  for (int run = 0; run < 2; ++run) {
    AxisCard c(kA7);
    c.Open(0);
    AxisCommandRecord vel = SCurveMoveCmd(0);
    // Changing the type turns the move record into a velocity motion that keeps its S-curve
    // profile; the distance of 0 then has no part in it.
    vel.type = AXCMD_MOVE_VEL;
    ASSERT_EQ(c.Command(0, vel), kOk);
    c.Tick(300);
    // Both runs must stop from the same full velocity, or their distances could not be compared.
    ASSERT_EQ(c.Status(0).command_velocity, 8000);
    AxisCommandRecord stop = Cmd(run == 0 ? AXCMD_STOP_DEC : AXCMD_STOP_DEC_EX);
    // The value is set for both stops. The plain stop must ignore it and use the deceleration of
    // the motion, which is why its distance comes out more than twice as long.
    stop.speed.deceleration = 400000;
    ASSERT_EQ(c.Command(0, stop), kOk);
    const std::int32_t at = c.Position(0);
    ASSERT_TRUE(c.RunToReady(0));
    distance[run] = c.Position(0) - at;
  }
  EXPECT_GT(distance[0], 0);
  EXPECT_LT(distance[1], distance[0] / 2);
}

// ---- Changes of a running motion ----

TEST_F(AxisCommands, ChangeVelocityRaisesAndLowersAVelocityMotion) {
  card.Open(0);
  ASSERT_EQ(card.Command(0, VelCmd()), kOk);
  card.Tick(200);
  AxisCommandRecord ch = Cmd(AXCMD_CHANGE_VEL);
  ch.speed.driving_velocity = 12000;
  ASSERT_EQ(card.Command(0, ch), kOk);
  card.Tick(200);
  EXPECT_EQ(card.Status(0).command_velocity, 12000);
  ch.speed.driving_velocity = 3000;
  ASSERT_EQ(card.Command(0, ch), kOk);
  card.Tick(200);
  EXPECT_EQ(card.Status(0).command_velocity, 3000);
  // By rate: 150 per cent of the commanded 8000.
  ch.speed.driving_velocity = 150;
  // Profile type 1 makes the driving velocity a percentage. It applies to the velocity the motion
  // was commanded with, not to the current one: 150 per cent of 8000 is 12000, whereas 150 per
  // cent of the present 3000 would be 4500.
  ch.speed.profile_type = 1;
  ASSERT_EQ(card.Command(0, ch), kOk);
  card.Tick(200);
  EXPECT_EQ(card.Status(0).command_velocity, 12000);
}

TEST_F(AxisCommands, ChangeVelocityRefusals) {
  card.Open(0);
  AxisCommandRecord ch = Cmd(AXCMD_CHANGE_VEL);
  ch.speed.driving_velocity = 5000;
  EXPECT_EQ(card.Command(0, ch), MVX_ERR_AX_INVALID_STATE);  // ready
  ASSERT_EQ(card.Command(0, VelCmd()), kOk);
  card.Tick(50);
  // The new velocity must lie above the start velocity, so the start velocity itself is already
  // refused.
  ch.speed.driving_velocity = 1000;  // the start velocity
  EXPECT_EQ(card.Command(0, ch), MVX_ERR_AX_NEW_VEL_NOT_ABOVE_LOW_VEL);
  ch.speed.driving_velocity = 5000001;
  EXPECT_EQ(card.Command(0, ch), MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG);
  // A lowered maximum takes effect while the axis is moving. 9001 is refused now, though under the
  // default maximum an axis can be changed to 12000.
  ASSERT_EQ(card.SetParam(FWP_AX_MAX_VEL, 0, 9000), kOk);
  ch.speed.driving_velocity = 9001;
  EXPECT_EQ(card.Command(0, ch), MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG);
  EXPECT_EQ(card.State(0), AX_STATE_CONTI);
  card.Tick(100);
  EXPECT_EQ(card.Status(0).command_velocity, 8000);
}

TEST_F(AxisCommands, ChangeVelocityInTheFinalDecelerationIsRefused) {
  card.Open(0);
  ASSERT_EQ(card.Command(0, MoveCmd(3000)), kOk);
  ASSERT_TRUE(card.TickUntil([&] { return card.Status(0).motion_status == MW_DECEL; }));
  // In the final ramp the distance left is just what the axis needs to stop, so no velocity change
  // can be fitted in. A new target is accepted in the same phase, because it can add distance.
  AxisCommandRecord ch = Cmd(AXCMD_CHANGE_VEL);
  ch.speed.driving_velocity = 6000;
  EXPECT_EQ(card.Command(0, ch), MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL);
  ASSERT_TRUE(card.RunToReady(0));
  EXPECT_EQ(card.Position(0), 3000);
}

TEST_F(AxisCommands, ChangeVelocityOfAMoveStillLandsOnTarget) {
  for (std::uint8_t type : {AXCMD_CHANGE_VEL, AXCMD_CHANGE_VEL_EX}) {
    AxisCard c(kA7);
    c.Open(0);
    ASSERT_EQ(c.Command(0, MoveCmd(40000)), kOk);
    c.Tick(300);
    AxisCommandRecord ch = Cmd(type);
    // Twice the velocity needs an earlier braking point. At 100000/s² stopping from 8000 to 1000
    // takes 315 pulses and from 16000 takes 1275, so the move lands on 40000 only if its
    // deceleration distance is worked out again.
    ch.speed.driving_velocity = 16000;
    ch.speed.acceleration = 200000;
    ch.speed.deceleration = 200000;
    ASSERT_EQ(c.Command(0, ch), kOk) << int(type);
    // The velocity is back at 0 when the move ends, so the peak has to be collected cycle by
    // cycle.
    std::int32_t top = 0;
    ASSERT_TRUE(c.TickUntil([&] {
      top = std::max(top, c.Status(0).command_velocity);
      return c.State(0) == AX_STATE_READY;
    }));
    EXPECT_EQ(top, 16000) << int(type);
    EXPECT_EQ(c.Position(0), 40000) << int(type);
  }
}

TEST_F(AxisCommands, ExtendedVelocityChangeOfAnSCurveMotion) {
  card.Open(0);
  AxisCommandRecord vel = SCurveMoveCmd(0);
  vel.type = AXCMD_MOVE_VEL;
  ASSERT_EQ(card.Command(0, vel), kOk);
  card.Tick(300);
  // Both changes act on the same running motion: first up from its driving velocity to 20000, then
  // down to 4000.
  for (std::int32_t v : {20000, 4000}) {
    AxisCommandRecord ch = Cmd(AXCMD_CHANGE_VEL_EX);
    ch.speed.driving_velocity = v;
    ch.speed.acceleration = 200000;
    ch.speed.deceleration = 200000;
    ASSERT_EQ(card.Command(0, ch), kOk) << v;
    card.Tick(400);
    EXPECT_EQ(card.Status(0).command_velocity, v);
    EXPECT_EQ(card.State(0), AX_STATE_CONTI);
  }
}

TEST_F(AxisCommands, SCurveMoveLandsOnTargetAfterAChange) {
  card.Open(0);
  ASSERT_EQ(card.Command(0, SCurveMoveCmd(30000, 0xFF)), kOk);
  card.Tick(400);
  AxisCommandRecord ch = Cmd(AXCMD_CHANGE_VEL);
  // Lowering an S-curve velocity part way shifts the braking point, and the move is negative as
  // well; the end must still be exact.
  ch.speed.driving_velocity = 5000;
  ASSERT_EQ(card.Command(0, ch), kOk);
  ASSERT_TRUE(card.RunToReady(0));
  EXPECT_EQ(card.Position(0), -30000);
}

TEST_F(AxisCommands, ChangePositionExtendsOrEndsTheMove) {
  struct Row {
    const char* name;
    // The new distance counts from the start of the move, which is 0 here, and not from where the
    // axis is when the command arrives.
    std::int32_t new_distance;
    std::uint8_t dir;
    bool extended;
  };
  for (Row row : {Row{"further", 12000, 1, true}, Row{"already passed", 100, 1, false},
                  Row{"other direction", 12000, 0xFF, false}}) {
    AxisCard c(kA7);
    c.Open(0);
    ASSERT_EQ(c.Command(0, MoveCmd(6000)), kOk);
    c.Tick(200);
    AxisCommandRecord ch = Cmd(AXCMD_CHANGE_POS);
    ch.value = row.new_distance;
    ch.speed.direction = row.dir;
    // A target the axis cannot reach without passing it is refused, and
    // the move goes on to the target it had.
    ASSERT_EQ(c.Command(0, ch), row.extended ? kOk : MVX_ERR_AX_INVALID_DISTANCE) << row.name;
    ASSERT_TRUE(c.RunToReady(0)) << row.name;
    EXPECT_EQ(c.Position(0), row.extended ? row.new_distance : 6000) << row.name;
  }
}

TEST_F(AxisCommands, ChangePositionWhileAnSCurveLowersItsVelocityLandsOnTheNewTarget) {
  // The lowering runs on a distance of its own with the rest of the move
  // kept aside; the new target changes what is kept aside. 0 stands for a
  // target 100 pulses ahead, nearer than the axis can stop: refused, and
  // the move goes on to its target.
  for (std::int32_t target : {0, 150000, 250000}) {
    SCOPED_TRACE(target);
    AxisCard c(kA7);
    c.Open(0);
    // The long move leaves a constant section wide enough to lower the velocity well before the
    // final deceleration.
    ASSERT_EQ(c.Command(0, SCurveMoveCmd(200000, 1, Profile{2000, 20000, 40000, 40000})), kOk);
    ASSERT_TRUE(c.TickUntil([&] { return c.Status(0).motion_status == MW_CONST; }));
    c.Tick(500);
    AxisCommandRecord vel = Cmd(AXCMD_CHANGE_VEL);
    vel.speed.driving_velocity = 8000;
    ASSERT_EQ(c.Command(0, vel), kOk);
    c.Tick(5);
    // This deceleration is the lowering from 20000 to 8000, not the end of the move; five cycles
    // are too few to finish it.
    ASSERT_EQ(c.Status(0).motion_status, MW_DECEL);
    // The case has to be remembered first, because the next line overwrites target with a real
    // position.
    const bool near = target == 0;
    if (near) target = c.Position(0) + 100;
    AxisCommandRecord ch = Cmd(AXCMD_CHANGE_POS);
    ch.value = target;
    ch.speed.direction = 1;
    ASSERT_EQ(c.Command(0, ch), near ? MVX_ERR_AX_INVALID_DISTANCE : kOk);
    // At 8000 per second the axis makes 8 pulses per cycle, so 250000 pulses can take about 31000
    // cycles, hence the large limit.
    ASSERT_TRUE(c.RunToReady(0, 100000));
    EXPECT_EQ(c.Position(0), near ? 200000 : target);
  }
}

TEST_F(AxisCommands, ChangePositionInTheFinalDecelerationAcceleratesAgain) {
  card.Open(0);
  ASSERT_EQ(card.Command(0, MoveCmd(3000)), kOk);
  ASSERT_TRUE(card.TickUntil([&] { return card.Status(0).motion_status == MW_DECEL; }));
  AxisCommandRecord ch = Cmd(AXCMD_CHANGE_POS);
  ch.value = 9000;
  ch.speed.direction = 1;
  ASSERT_EQ(card.Command(0, ch), kOk);
  // The ramp down has only just begun, so 50 cycles are enough to get back to 8000; from 1000 it
  // would take 70 cycles at 100000/s².
  card.Tick(50);
  EXPECT_EQ(card.Status(0).command_velocity, 8000);
  ASSERT_TRUE(card.RunToReady(0));
  EXPECT_EQ(card.Position(0), 9000);
  EXPECT_EQ(card.Command(0, ch), MVX_ERR_AX_INVALID_STATE);  // no longer moving
}

TEST_F(AxisCommands, SuperimposedMoveOnlyInTheConstantSection) {
  card.Open(0);
  ASSERT_EQ(card.Command(0, MoveCmd(20000)), kOk);
  AxisCommandRecord imp = MoveCmd(1000);
  imp.type = AXCMD_MOVE_IMPOSE;
  imp.speed.driving_velocity = 4000;
  // The superimposed move ramps from 4000 down to 0, as it rides on the main motion and has no
  // start velocity of its own here: 4000² / (2 × 100000) = 80 pulses.
  imp.speed.decel_distance = FwRampDistance(4000, 0, 100000);
  // The move was posted just before and is still accelerating.
  EXPECT_EQ(card.Command(0, imp), MVX_ERR_AX_COMMAND_ONLY_IN_CONTINUOUS_SECTION);
  ASSERT_TRUE(card.TickUntil([&] { return card.Status(0).motion_status == MW_CONST; }));
  // Against the motion the superimposed velocity must stay below the current one.
  AxisCommandRecord back = imp;
  back.speed.direction = 0xFF;
  // A superimposed velocity equal to the current 8000 would bring the axis to a standstill, and a
  // higher one would reverse it, so equality is refused too.
  back.speed.driving_velocity = 8000;
  EXPECT_EQ(card.Command(0, back), MVX_ERR_AX_INVALID_HIGH_VEL_PARAM);
  back.speed.driving_velocity = 2000;
  // Taking back 30000 from a move of 20000 is refused, even though the velocity is now acceptable.
  back.value = 30000;
  EXPECT_EQ(card.Command(0, back), MVX_ERR_AX_INVALID_DISTANCE);
  ASSERT_EQ(card.Command(0, imp), kOk);
  EXPECT_EQ(card.Command(0, imp), MVX_ERR_AX_INVALID_STATE);  // one at a time
  ASSERT_TRUE(card.RunToReady(0));
  // The two distances add up: 20000 + 1000.
  EXPECT_EQ(card.Position(0), 21000);
}

// ---- Positions ----

TEST_F(AxisCommands, SetPositionsShowInTheSameCycleAndStay) {
  card.Open(2);
  ASSERT_EQ(card.SetParam(FWP_AX_MODULE_RANGE, 2, 36000), kOk);
  AxisCommandRecord set = Cmd(AXCMD_SET_CMD_POSITION);
  set.value = 100000;
  ASSERT_EQ(card.Command(2, set), kOk);
  EXPECT_EQ(card.Position(2), 100000);
  // 100000 lies two full ranges of 36000 and 28000 pulses along, so the modulo position is 28000.
  EXPECT_EQ(card.Status(2).command_position_mod, 100000 % 36000);
  set.type = AXCMD_SET_ACTUAL_POSITION;
  set.value = -500;
  ASSERT_EQ(card.Command(2, set), kOk);
  EXPECT_EQ(card.Status(2).actual_position, -500);
  card.Tick(3);
  EXPECT_EQ(card.Position(2), 100000);
  // The later cycles publish positions again, so the new values last only if they also reached the
  // counters behind the status.
  EXPECT_EQ(card.Status(2).output_counter, 100000);
  EXPECT_EQ(card.Status(2).actual_position, -500);
  // A move starts from the new command position.
  ASSERT_EQ(card.Command(2, MoveCmd(1000, 0xFF)), kOk);
  ASSERT_TRUE(card.RunToReady(2));
  EXPECT_EQ(card.Position(2), 99000);
}

// ---- Outputs, inputs and compare ----

TEST_F(AxisCommands, OutputBitBySelectedChannel) {
  card.Open(1);
  AxisCommandRecord out = Cmd(AXCMD_DO_SET_BIT);
  out.channel = 3;
  out.sub_argument = 1;
  ASSERT_EQ(card.Command(1, out), kOk);
  // The channel number is not the bit number in the register: channel 3 drives bit 0 of the
  // general output but appears as bit 3 (0x8) in the status. Channel 2 goes to another register
  // altogether.
  EXPECT_TRUE(card.fw().Registers().SlotBit(1, reg::kGeneralOutput, 0));
  card.Tick();
  EXPECT_EQ(card.Status(1).output_bits & 0x8, 0x8);
  out.channel = 2;
  ASSERT_EQ(card.Command(1, out), kOk);
  EXPECT_TRUE(card.fw().Registers().SlotBit(1, reg::kReg278, 8));
  out.sub_argument = 0;
  out.channel = 3;
  ASSERT_EQ(card.Command(1, out), kOk);
  EXPECT_FALSE(card.fw().Registers().SlotBit(1, reg::kGeneralOutput, 0));
  out.channel = 9;  // no such channel: nothing changes
  out.sub_argument = 1;
  // An unknown output channel is accepted and ignored, unlike an unknown input channel, which is
  // answered with an error.
  ASSERT_EQ(card.Command(1, out), kOk);
  EXPECT_FALSE(card.fw().Registers().SlotBit(1, reg::kGeneralOutput, 0));
}

TEST_F(AxisCommands, InputBitsAndTheLatchInput) {
  card.Open(0);
  ASSERT_EQ(card.SetParam(FWP_AX_LATCH_EN, 0, 1), kOk);
  AxisCommandRecord in = Cmd(AXCMD_DI_SET_BIT);
  in.channel = 2;
  in.sub_argument = 1;
  ASSERT_EQ(card.Command(0, in), kOk);
  EXPECT_EQ(card.Status(0).input_bits, 0x04);
  in.channel = 8;  // beyond the eight input bits
  EXPECT_EQ(card.Command(0, in), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(card.Status(0).input_bits, 0x04);
  // The value to set is still 1 from above. Channel 0 is also the latch input, so with the latch
  // enabled this one command changes both the input bits and the axis status.
  in.channel = 0;
  card.TakeEvents(0);
  ASSERT_EQ(card.Command(0, in), kOk);
  EXPECT_EQ(card.Status(0).input_bits, 0x05);
  EXPECT_NE(card.fw().Registers().AxisStatus(0) & axst::kLatch, 0);
  in.sub_argument = 0;
  ASSERT_EQ(card.Command(0, in), kOk);
  EXPECT_EQ(card.Status(0).input_bits, 0x04);
  EXPECT_EQ(card.fw().Registers().AxisStatus(0) & axst::kLatch, 0);
}

TEST_F(AxisCommands, CompareValueGoesIntoTheCompareRegisters) {
  card.Open(3);
  AsicRegisterMap& r = card.fw().Registers();
  AxisCommandRecord cmp = Cmd(AXCMD_SET_CMP_DATA);
  // A negative value checks that the sign survives the way into the registers and back.
  cmp.value = -123456;
  ASSERT_EQ(card.Command(3, cmp), kOk);
  EXPECT_EQ(r.CompareValue(3), -123456);
  EXPECT_EQ(r.ReadAxis(3, reg::kCompareReset), 1);
  EXPECT_NE(r.ReadAxis(3, reg::kEnableA) & 0x400, 0);
  EXPECT_NE(r.ReadAxis(3, reg::kEnableB) & 0x400, 0);
}

// ---- Simultaneous start ----

TEST_F(AxisCommands, SimultaneousStartBySoftwareAndByAnotherAxisEnd) {
  for (int a = 0; a < 3; ++a) card.Open(a);
  ASSERT_EQ(card.SetParam(FWP_AX_SIM_START_SOURCE, 1, kSimStartSoftware), kOk);
  // The source bit is shifted by the number of the axis whose motion end gives the start, so a
  // shift of 0 names axis 0.
  ASSERT_EQ(card.SetParam(FWP_AX_SIM_START_SOURCE, 2, kSimStartOnMotionEnd << 0), kOk);
  AxisCommandRecord arm = MoveCmd(3000);
  arm.type = AXCMD_SIM_START_SUSPEND;
  ASSERT_EQ(card.Command(1, arm), kOk);
  // The same record, retyped, arms a velocity motion. That is why axis 2 later shows CONTI where
  // axis 1 shows PTP.
  arm.type = AXCMD_SIM_START_SUSPEND_VEL;
  ASSERT_EQ(card.Command(2, arm), kOk);
  card.Tick(10);
  EXPECT_EQ(card.State(1), AX_STATE_READY);  // armed, waiting
  EXPECT_EQ(card.State(2), AX_STATE_READY);
  EXPECT_EQ(card.Position(1), 0);

  // The software start is sent through axis 0, which is not armed itself; it reaches axis 1
  // through that axis's source setting.
  ASSERT_EQ(card.Command(0, AXCMD_SIM_START), kOk);
  EXPECT_EQ(card.State(1), AX_STATE_PTP);
  EXPECT_EQ(card.State(2), AX_STATE_READY);  // waits for axis 0, which has not moved
  ASSERT_TRUE(card.RunToReady(1));
  EXPECT_EQ(card.Position(1), 3000);

  ASSERT_EQ(card.Command(0, MoveCmd(500)), kOk);
  ASSERT_TRUE(card.TickUntil([&] { return card.State(2) == AX_STATE_CONTI; }));
  EXPECT_EQ(card.State(0), AX_STATE_READY);
  // The simultaneous stop reaches every axis with a source.
  ASSERT_EQ(card.Command(0, AXCMD_SIM_STOP), kOk);
  EXPECT_EQ(card.State(2), AX_STATE_STOPPING);
  ASSERT_TRUE(card.RunToReady(2));
}

// ---- Homing, following and external drive: the tests made before the
// motion (the runs are in homing_test.cpp, following_test.cpp and
// ext_drive_test.cpp) ----

TEST_F(AxisCommands, HomingStartTests) {
  card.Open(0);
  AxisCommandRecord home = MoveCmd(0);
  home.type = AXCMD_HOME;
  home.sub_argument = 16;
  EXPECT_EQ(card.Command(0, home), MVX_ERR_AX_INVALID_HOME_MODE);
  AxisCommandRecord ex = home;
  ex.type = AXCMD_HOME_EX;
  // The copied record still carries the invalid home mode 16, so the answer also shows that the
  // extended command tests the direction before the mode.
  ex.speed.direction = 3;
  EXPECT_EQ(card.Command(0, ex), MVX_ERR_AX_INVALID_HOME_DIR_MODE);
  ASSERT_EQ(card.Command(0, VelCmd()), kOk);
  // With a valid mode the refusal can only come from the axis already moving.
  home.sub_argument = 1;
  EXPECT_EQ(card.Command(0, home), MVX_ERR_AX_INVALID_STATE);
  EXPECT_EQ(card.State(0), AX_STATE_CONTI);
}

TEST_F(AxisCommands, FollowingCommandsCheckEveryIndexBeforeUse) {
  card.Open(1);
  struct Row {
    const char* name;
    std::uint8_t type;
    std::uint8_t master;
    std::uint8_t table;
    std::uint32_t code;
  };
  // This card has axes 0 to 3 and groups 0 and 1, so master 4 and group 2 are the first numbers
  // past the end. For the group type the master byte holds a group number. One axis serves all
  // rows, as each refusal must leave it ready.
  const Row rows[] = {
      {"gear on itself", AXCMD_GEAR_IN, 1, 0, MVX_ERR_AX_SAME_AS_MASTER_AXIS},
      {"gear on a missing axis", AXCMD_GEAR_IN, 4, 0, MVX_ERR_INVALID_INPUT_PARAM},
      {"gantry on a missing axis", AXCMD_GANTRY_IN, 200, 0, MVX_ERR_INVALID_INPUT_PARAM},
      {"gantry on itself", AXCMD_GANTRY_IN, 1, 0, MVX_ERR_AX_SAME_AS_MASTER_AXIS},
      {"cam on a missing table", AXCMD_CAM_IN, 0, 3, MVX_ERR_INVALID_INPUT_PARAM},
      {"cam on a missing axis", AXCMD_CAM_IN, 255, 0, MVX_ERR_INVALID_INPUT_PARAM},
      {"cam on a table not loaded", AXCMD_CAM_IN, 0, 0, MVX_ERR_INVALID_INPUT_PARAM},
      {"group following of a missing group", AXCMD_CMD34, 2, 0, MVX_ERR_INVALID_INPUT_PARAM},
      {"phase shift without following", AXCMD_PHASE, 0, 0, MVX_ERR_AX_INVALID_STATE},
  };
  for (const Row& row : rows) {
    AxisCommandRecord f = MoveCmd(0);
    f.type = row.type;
    f.follow.master = row.master;
    f.follow.cam_table = row.table;
    EXPECT_EQ(card.Command(1, f), row.code) << row.name;
    EXPECT_EQ(card.State(1), AX_STATE_READY) << row.name;
  }
}

TEST_F(AxisCommands, ExternalDriveEntryTests) {
  card.Open(0);
  // Switching off a drive mode that is not on succeeds and changes nothing, so the host may send
  // it without asking for the state first.
  EXPECT_EQ(card.Command(0, AXCMD_EXT_DRIVE_OFF), kOk);  // not in external drive
  ASSERT_EQ(card.Command(0, VelCmd()), kOk);
  EXPECT_EQ(card.Command(0, AXCMD_EXT_DRIVE_MODE1), MVX_ERR_AX_INVALID_STATE);
  EXPECT_EQ(card.Command(0, AXCMD_EXT_DRIVE_MODE2), MVX_ERR_AX_INVALID_STATE);
  EXPECT_EQ(card.State(0), AX_STATE_CONTI);
}

}  // namespace
}  // namespace axcmdtest
