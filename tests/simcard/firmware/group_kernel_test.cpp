// The firmware's groups tick by tick: the member list, the dispatcher and
// its gates, lines and direct moves to their exact ends, stops, velocity
// changes, pause and resume, the published states, and a member's software
// limit stopping its group.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "group_card.h"
#include "platform/core/numeric.h"

namespace grouptest {
namespace {

// Group tests post commands to a simulated card, run single ticks and check both the published
// status and the firmware's own records. A group move advances one path channel, channel 0, and
// each member's position is its ratio times the distance run, which is why many checks compare
// positions with exact_position. Group runs exactly one tick and returns the group's error, while
// PostGroup leaves the tick to the caller so that several commands can meet in one cycle. Axes
// must be opened before they are added, and a group needs two members before it can move.
constexpr std::uint8_t kAA = 0xAA;  // 8 axes, 4 groups of up to 8
constexpr std::uint8_t kA9 = 0xA9;  // 4 axes, 2 groups of up to 2
constexpr std::uint32_t kOk = MVX_SUCCESS;

// Collects the published members in slot order and skips empty slots, so a comparison checks the
// order of the list as well as its content.
std::vector<std::uint8_t> Members(GroupCard& c, int g) {
  std::vector<std::uint8_t> out;
  for (std::uint8_t m : c.GroupStatus(g).members) {
    if (m != kNoMember) out.push_back(m);
  }
  return out;
}

// ---- Members ----

TEST(GroupMembers, AddingKeepsTheListOrderedAndChecksEveryGroup) {
  GroupCard c(kAA);
  EXPECT_EQ(c.Add(0, 3), kOk);
  EXPECT_EQ(c.GroupState(0), GP_PUB_DISABLED);  // one member: not usable yet
  EXPECT_EQ(c.Add(0, 1), kOk);
  EXPECT_EQ(Members(c, 0), (std::vector<std::uint8_t>{1, 3}));  // axis 1 is now the master
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  // Channel 0 points at the parameters of the group's first member. When axis 1 goes in before
  // axis 3, the pointer has to follow, or the group would keep using the limits of the old master.
  EXPECT_EQ(c.Record(0).channel[0].params, &c.fw().Params().axis[1]);

  // Membership in the same group and in another group have separate answers, so the caller can
  // tell the two apart.
  EXPECT_EQ(c.Add(0, 3), MVX_ERR_GP_AXIS_ALREADY_IN_GROUP);
  EXPECT_EQ(c.Add(1, 3), MVX_ERR_GP_AXIS_IN_OTHER_GROUP);
  EXPECT_EQ(c.Add(1, 8), MVX_ERR_GP_AXIS_CANNOT_BE_ADDED);    // beyond the axes
  EXPECT_EQ(c.Add(1, 0x100 & 0xFF), kOk);                      // the byte alone names axis 0
  EXPECT_EQ(Members(c, 1), (std::vector<std::uint8_t>{0}));

  GroupCard small(kA9);
  EXPECT_EQ(small.Add(0, 0), kOk);
  EXPECT_EQ(small.Add(0, 2), kOk);
  // Axis 3 exists on this model of four axes, so it is the size of the group that refuses it, not
  // the axis number.
  EXPECT_EQ(small.Add(0, 3), MVX_ERR_GP_AXIS_CANNOT_BE_ADDED);  // the model's maximum of two
}

TEST(GroupMembers, RemovingANonMemberChangesNothingNotEvenItsState) {
  GroupCard c(kAA);
  c.Form(0, {0, 1});
  // Axis 5 is closed, axis 6 moves on its own: neither is a member.
  c.Open(6);
  // Puts axis 6 in a motion of its own, which a wrongly accepted removal could disturb.
  ASSERT_EQ(c.Command(6, MoveCmd(50000)), kOk);
  EXPECT_EQ(c.Remove(0, 5), MVX_ERR_GP_AXIS_NOT_FOUND);
  EXPECT_EQ(c.Remove(0, 6), MVX_ERR_GP_AXIS_NOT_FOUND);
  // Axis 9 does not exist on this model, yet a removal answers that it was not found, unlike an
  // add, which has its own error for such an axis.
  EXPECT_EQ(c.Remove(0, 9), MVX_ERR_GP_AXIS_NOT_FOUND);
  c.Tick();
  EXPECT_EQ(c.State(5), AX_STATE_DISABLED);
  EXPECT_EQ(c.State(6), AX_STATE_PTP);
  EXPECT_EQ(Members(c, 0), (std::vector<std::uint8_t>{0, 1}));

  // Removing the master makes axis 1 the first member. One member is too few, so the group is
  // disabled, but its channel must already point at the parameters of axis 1.
  EXPECT_EQ(c.Remove(0, 0), kOk);
  EXPECT_EQ(Members(c, 0), (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(c.GroupState(0), GP_PUB_DISABLED);
  EXPECT_EQ(c.Record(0).channel[0].params, &c.fw().Params().axis[1]);
}

TEST(GroupMembers, TheLastCloseOfAMemberLeavesItsGroup) {
  GroupCard c(kAA);
  c.Form(2, {4, 5, 6});
  c.Open(5);  // opened twice: the first close keeps it
  // Form opened axis 5 once and the test a second time, so this close leaves one opening and the
  // membership stays.
  EXPECT_EQ(c.Command(5, AXCMD_CLOSE), kOk);
  EXPECT_EQ(Members(c, 2), (std::vector<std::uint8_t>{4, 5, 6}));
  EXPECT_EQ(c.Command(5, AXCMD_CLOSE), kOk);
  EXPECT_EQ(Members(c, 2), (std::vector<std::uint8_t>{4, 6}));
  EXPECT_EQ(c.State(5), AX_STATE_DISABLED);
  // Two members remain, enough for the group to stay ready.
  EXPECT_EQ(c.GroupState(2), GP_PUB_READY);
}

// ---- Dispatcher ----

TEST(GroupDispatcher, CodesOutsideTheTableAndMissingFeaturesAreAnsweredAndCleared) {
  GroupCard c(kAA);
  c.Form(0, {0, 1});
  for (std::uint8_t code : {GPCMD_RESERVED_98, GPCMD_RESERVED_100, GPCMD_RESERVED_107, GPCMD_CMD142,
                            std::uint8_t{1}, std::uint8_t{255}}) {
    EXPECT_EQ(c.Group(0, code), MVX_ERR_GP_INVALID_COMMAND) << int(code);
    // The firmware's own copy of the command must end with code 0 after a refusal as well as after
    // a success.
    EXPECT_EQ(c.fw().Shadow().group_command[0].code, 0);
  }
  // The robot code on a model without the robot: refused, and the other
  // groups' commands of the same cycle still run.
  c.Open(2);
  c.Open(3);
  // PostGroup does not tick, so the three commands wait together and the single tick below takes
  // them in one cycle. Groups 1 and 2 have no members yet, so their speed blocks go to the record
  // of axis 0.
  c.PostGroup(0, GroupCmd(GPCMD_RB_OPEN));
  c.PostGroup(1, GroupCmd(GPCMD_ADD_AXIS, 2));
  c.PostGroup(2, GroupCmd(GPCMD_ADD_AXIS, 3));
  c.Tick();
  EXPECT_EQ(c.GroupError(0), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(c.GroupError(1), kOk);
  EXPECT_EQ(c.GroupError(2), kOk);
  EXPECT_EQ(Members(c, 1), (std::vector<std::uint8_t>{2}));

  // The group external drive has no gate: a jog request outside jog mode
  // is refused, hand-wheel mode is entered and left again.
  EXPECT_EQ(c.Group(0, GPCMD_JOG), MVX_ERR_AX_INVALID_STATE);
  EXPECT_EQ(c.Group(0, GPCMD_RB_SET_EXT_DRIVE), kOk);  // selector 0: off, and already off
  // This code enters the hand-wheel state, and selector 0 in the next command leaves it again.
  EXPECT_EQ(c.Group(0, GPCMD_CMD141), kOk);
  EXPECT_EQ(c.GroupState(0), GP_PUB_EXT_MPG);
  EXPECT_EQ(c.Group(0, GPCMD_RB_SET_EXT_DRIVE), kOk);
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  // A model with lines only refuses arcs at the gate, and a queued arc
  // segment by its kind.
  GroupCard d(0xAD);
  d.Form(0, {0, 1});
  EXPECT_EQ(d.Group(0, GPCMD_MOVE_ARC), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
  GroupCommandRecord seg = GroupCmd(GPCMD_ADD_PATH);
  // The code for adding a segment does not say what the segment is, so the refusal has to come
  // from its kind.
  seg.segment_kind = GPCMD_MOVE_ARC;
  EXPECT_EQ(d.Group(0, seg), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
}

// ---- Lines and direct moves ----

struct LineCase {
  const char* name;
  // Listed in ascending order, because the group sorts its members and the test pairs the part at
  // index i with the axis at index i.
  std::vector<int> axes;
  // May be shorter than the axes; the members left over have a part of 0.
  std::vector<std::int32_t> distance;
  // Takes the longest part as the path length in place of the Euclidean length.
  bool direct;
  bool s_curve;
};

class GroupLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(GroupLines, MembersEndExactlyOnTheirDistances) {
  const LineCase& lc = GetParam();
  GroupCard c(kAA);
  c.Form(1, lc.axes);
  // Start from positions other than 0.
  for (int a : lc.axes) ASSERT_EQ(c.Command(a, [] {
    AxisCommandRecord r = Cmd(AXCMD_SET_CMD_POSITION);
    // A start other than 0 shows that the parts are distances added to the position and not
    // absolute targets.
    r.value = 1234;
    return r;
  }()), kOk);
  // Takes whatever events are pending, so that the motion event checked at the end belongs to this
  // move.
  c.TakeGroupEvents(1);
  ASSERT_EQ(c.Group(1, LineCmd(lc.distance, lc.direct), GroupSpeed(lc.s_curve)), kOk);
  // Group has already run the tick that starts the move, so the new state is published by now.
  EXPECT_EQ(c.GroupState(1), GP_PUB_MOVING);
  // Members beyond the parts of the move stay where they are.
  auto part = [&](std::size_t i) { return i < lc.distance.size() ? lc.distance[i] : 0; };
  std::vector<std::int32_t> last(lc.axes.size(), 1234);
  int ticks = 0;
  ASSERT_TRUE(c.TickUntil([&] {
    if (c.GroupState(1) == GP_PUB_READY) return true;
    ++ticks;
    for (std::size_t i = 0; i < lc.axes.size(); ++i) {
      const int a = lc.axes[i];
      // The firmware's internal axis state and the published one are different values, and both
      // must show that the axis belongs to a running group.
      EXPECT_EQ(c.fw().Axis(a).state, AXS_GROUP_MOTION);
      EXPECT_EQ(c.State(a), AX_STATE_SYNC);
      // No member ever runs against its direction.
      const std::int32_t p = c.Position(a);
      // A part of 0 meets this condition and the next one, so that member may move in neither
      // direction and must keep its position exactly.
      if (part(i) >= 0) {
        EXPECT_GE(p, last[i]);
      }
      if (part(i) <= 0) {
        EXPECT_LE(p, last[i]);
      }
      last[i] = p;
    }
    return false;
  }));
  // Even the shortest move must show at least one cycle in motion, or the checks in the loop would
  // not have run.
  EXPECT_GT(ticks, 0);
  for (std::size_t i = 0; i < lc.axes.size(); ++i) {
    EXPECT_EQ(c.Position(lc.axes[i]), 1234 + part(i)) << "member " << i;
    EXPECT_EQ(c.State(lc.axes[i]), AX_STATE_READY);
  }
  // The group publishes the distance along its path, not the position of a member. The direct move
  // with parts 40000, -9999 and 3 publishes 40000.
  EXPECT_EQ(c.GroupStatus(1).command_position, static_cast<std::int32_t>(LineCmd(lc.distance, lc.direct).path_length));
  EXPECT_EQ(c.TakeGroupEvents(1) & GP_EVENT_MOTION_DONE, GP_EVENT_MOTION_DONE);
  // Idle members keep their positions in the following cycles.
  c.Tick(3);
  for (std::size_t i = 0; i < lc.axes.size(); ++i) EXPECT_EQ(c.Position(lc.axes[i]), 1234 + part(i));
}

// In the direct cases a part of 3 on a path of 40000 moves its member one pulse in about 13333, a
// hard test of an exact end. The zero part and the missing part must both leave their members at
// rest.
INSTANTIATE_TEST_SUITE_P(
    Table, GroupLines,
    ::testing::Values(LineCase{"two", {0, 1}, {30000, 17001}, false, false},
                      LineCase{"two_s_curve", {0, 1}, {30000, 17001}, false, true},
                      LineCase{"three_negative", {2, 4, 7}, {-12345, 6789, -20000}, false, false},
                      LineCase{"three_negative_s_curve", {2, 4, 7}, {-12345, 6789, -20000}, false, true},
                      LineCase{"zero_part", {3, 5}, {0, -25000}, false, false},
                      LineCase{"short", {0, 1}, {7, -3}, false, false},
                      LineCase{"direct", {0, 1, 2}, {40000, -9999, 3}, true, false},
                      LineCase{"direct_s_curve", {0, 1, 2}, {40000, -9999, 3}, true, true},
                      LineCase{"fewer_parts_than_members", {0, 1, 2}, {5000, 2000}, false, false}),
    [](const ::testing::TestParamInfo<LineCase>& i) { return i.param.name; });

TEST(GroupMoves, CommonChecksInOrder) {
  GroupCard c(kAA);
  c.Form(0, {0, 1});
  // Three parts for two members are refused by count, while the group itself is ready.
  EXPECT_EQ(c.Group(0, LineCmd({100, 100, 100})), MVX_ERR_GP_INVALID_AXIS_COUNT);
  ASSERT_EQ(c.Command(1, MoveCmd(100000)), kOk);  // a member busy on its own
  // The group is ready, but one member is running on its own. The error of the member is answered
  // here, not the error of the group used below.
  EXPECT_EQ(c.Group(0, LineCmd({100, 100})), MVX_ERR_AX_INVALID_STATE);
  ASSERT_EQ(c.Command(1, AXCMD_STOP_EMG), kOk);
  // The axis must come to rest first, or the next line would be refused for the same reason.
  ASSERT_TRUE(c.RunToReady(1));
  ASSERT_EQ(c.Group(0, LineCmd({100000, 100})), kOk);
  // A second move is refused while the first runs; it is neither queued nor put in its place.
  EXPECT_EQ(c.Group(0, LineCmd({100, 100})), MVX_ERR_GP_INVALID_STATE);  // already moving
  // A group of one member is not usable.
  c.Open(4);
  ASSERT_EQ(c.Add(2, 4), kOk);
  // One part fits one member, so the answer comes from the state of the group and not from the
  // count.
  EXPECT_EQ(c.Group(2, LineCmd({100})), MVX_ERR_GP_INVALID_STATE);
}

// ---- Stops ----

TEST(GroupStops, StopsLeaveMembersWhereTheProfileLeftThem) {
  for (bool emergency : {false, true}) {
    GroupCard c(kAA);
    c.Form(0, {0, 1});
    // The two stops differ on a group at rest: the decelerating one succeeds without effect, the
    // emergency one is refused.
    EXPECT_EQ(c.Group(0, GPCMD_STOP_DEC), kOk);  // a ready group: nothing to stop
    EXPECT_EQ(c.Group(0, GPCMD_STOP_EMG), MVX_ERR_GP_INVALID_STATE);
    // The path is 75000 pulses long, so the ratios are 0.8 and -0.6.
    const GroupCommandRecord line = LineCmd({60000, -45000});
    ASSERT_EQ(c.Group(0, line), kOk);
    c.Tick(100);
    ASSERT_EQ(c.Group(0, emergency ? GPCMD_STOP_EMG : GPCMD_STOP_DEC), kOk);
    if (!emergency) {
      EXPECT_EQ(c.GroupState(0), GP_PUB_STOPPING);
    }
    ASSERT_TRUE(c.RunGroupToRest(0));
    EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
    const PathChannel& ch = c.Record(0).channel[0];
    // Copied while the group is at rest, since ch refers to the live channel and would change with
    // the later move.
    const std::int32_t travelled = ch.position;
    EXPECT_GT(travelled, 0);
    EXPECT_LT(travelled, static_cast<std::int32_t>(line.path_length));
    for (int i = 0; i < 2; ++i) {
      // With 10000.7 pulses run, the members stand at 8000 and -6000: the products are 8000.56 and
      // -6000.42, and the fraction is cut towards zero. The commanded ends no longer matter after
      // a stop.
      const std::int32_t expect = platform::TruncToI32(static_cast<double>(line.ratio[i]) * ch.exact_position);
      EXPECT_EQ(c.Position(i), expect) << (emergency ? "emergency " : "decelerating ") << i;
      EXPECT_EQ(c.State(i), AX_STATE_READY);
    }
    // The stopped group moves again.
    ASSERT_EQ(c.Group(0, LineCmd({-1000, 1000})), kOk);
    ASSERT_TRUE(c.RunGroupToRest(0));
  }
}

TEST(GroupStops, AMemberStopInputStopsItsMovingGroup) {
  // Both reactions must bring the group to rest; with 1 the deceleration set below also has to
  // take effect.
  for (std::uint32_t react : {1u, 0u}) {
    SCOPED_TRACE(react);
    GroupCard c(kAA);
    c.Form(0, {0, 1});
    // The three settings go to axis 0, a single member, yet the stop must reach the whole group.
    ASSERT_EQ(c.SetParam(FWP_AX_IN2_STOP_ENABLE, 0, 1), kOk);
    ASSERT_EQ(c.SetParam(FWP_AX_IN2_STOP_REACT, 0, react), kOk);
    ASSERT_EQ(c.SetParam(FWP_AX_KILL_DEC, 0, 1000000), kOk);
    const GroupCommandRecord line = LineCmd({600000, -450000});
    ASSERT_EQ(c.Group(0, line), kOk);
    c.Tick(200);
    AxisCommandRecord in = Cmd(AXCMD_DI_SET_BIT);
    in.channel = 1;
    in.sub_argument = 1;
    // Post does not wait for the result here; the ticks that follow take the command and then
    // carry out the stop it causes.
    c.Post(0, in);
    ASSERT_TRUE(c.RunGroupToRest(0));
    // A stop by an input ends in the ready state, unlike a stop by a software limit, which ends in
    // error stop.
    EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
    EXPECT_LT(c.Record(0).channel[0].position, static_cast<std::int32_t>(line.path_length));
    // The group's parameters record that an input caused the stop.
    EXPECT_EQ(c.fw().Params().group[0].in_stop_flag, 1u);
    if (react == 1) {
      // With reaction 1 the channel's deceleration is replaced by the value set for the axis, so
      // the stop no longer uses the move's own.
      EXPECT_EQ(c.Record(0).channel[0].image.speed.deceleration, 1000000);
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(c.State(i), AX_STATE_READY) << i;
  }
}

// ---- Velocity change, pause, resume ----

TEST(GroupVelocity, RefusalsAndTheUnchangedCase) {
  GroupCard c(kAA);
  c.Form(0, {0, 1});
  AxisCommandRecord v = GroupSpeed();
  // The new velocity travels in the speed block of the first member's axis record, not in the
  // group record.
  v.speed.driving_velocity = 12000;
  EXPECT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), v), MVX_ERR_GP_INVALID_STATE);  // not moving, not parked
  // The refused change must not be kept for later, or it would take effect on the next move.
  EXPECT_EQ(c.Record(0).deferred, 0);

  ASSERT_EQ(c.Group(0, LineCmd({200000, 100000})), kOk);
  // At constant velocity the group runs at exactly 8000, which the case of an unchanged value
  // relies on.
  ASSERT_TRUE(c.TickUntil([&] { return c.Record(0).channel[0].phase == PH_T_CONST; }));
  v.speed.driving_velocity = 1000;  // the start velocity
  // The new velocity has to lie above the start velocity; being equal to it is already refused.
  EXPECT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), v), MVX_ERR_AX_NEW_VEL_NOT_ABOVE_LOW_VEL);
  v.speed.driving_velocity = 8000;  // what it runs at
  EXPECT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), v), kOk);
  // The refusal before and the unchanged request must both leave the driving velocity at 8000 and
  // the ratio at 1.
  EXPECT_EQ(c.Record(0).channel[0].speed().driving_velocity, 8000);
  EXPECT_EQ(c.Record(0).speed_ratio, 1.0);
  // The maximum comes from axis 0, the group's first member, and one above it is already too much.
  v.speed.driving_velocity = c.fw().Params().axis[0].max_vel + 1;
  EXPECT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), v), MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG);

  ASSERT_EQ(c.Group(0, GPCMD_PAUSE), kOk);
  v.speed.driving_velocity = 12000;
  // A paused group answers with the error for an invalid command, where a group at rest answered
  // with the one for an invalid state.
  EXPECT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), v), MVX_ERR_GP_INVALID_COMMAND);
}

TEST(GroupVelocity, ByValueAndByRateRunToTheExactEnd) {
  for (bool by_rate : {false, true}) {
    GroupCard c(kAA);
    c.Form(0, {0, 1});
    ASSERT_EQ(c.Group(0, LineCmd({150000, -80000})), kOk);
    ASSERT_TRUE(c.TickUntil([&] { return c.Record(0).channel[0].phase == PH_T_CONST; }));
    AxisCommandRecord v = GroupSpeed();
    // As a rate, 150 gives 8000 * 150 / 100 = 12000, so both forms ask for the same velocity and
    // share the checks below.
    v.speed.driving_velocity = by_rate ? 150 : 12000;  // 150 % of 8,000
    v.speed.profile_type = by_rate ? 1 : 0;            // byte 29: byte 12 is a rate
    ASSERT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), v), kOk);
    EXPECT_EQ(c.Record(0).speed_ratio, 1.5);
    // The ratio is kept a second time for a resume, and both copies must follow the change.
    EXPECT_EQ(c.Record(0).resume_ratio, 1.5);
    // Leaving the moving state also ends the wait, so a velocity that is never reached fails in
    // the next check and not by running out of ticks.
    ASSERT_TRUE(c.TickUntil([&] { return c.GroupStatus(0).command_velocity == 12000 || c.GroupState(0) != GP_PUB_MOVING; }));
    EXPECT_EQ(c.GroupStatus(0).command_velocity, 12000);
    ASSERT_TRUE(c.RunGroupToRest(0));
    // A change of velocity alters the time the move takes but not its distances.
    EXPECT_EQ(c.Position(0), 150000);
    EXPECT_EQ(c.Position(1), -80000);
  }
}

TEST(GroupVelocity, AChangeBeforeTheGroupWasAdvancedRunsOneCycleLater) {
  GroupCard c(kAA);
  c.Form(0, {0, 1});
  ASSERT_EQ(c.Group(0, LineCmd({60000, 30000})), kOk);
  ASSERT_TRUE(c.TickUntil([&] { return c.Record(0).channel[0].phase == PH_T_CONST; }));
  // As right after a new segment was loaded.
  c.Record(0).flags &= ~GPF_CYCLE_DONE;
  AxisCommandRecord v = GroupSpeed();
  v.speed.driving_velocity = 4000;
  ASSERT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), v), kOk);
  // The command is answered as a success although it has not run yet: its code is held and the
  // channel still has the old velocity. One tick later the code is cleared and 4000 is in force.
  EXPECT_EQ(c.Record(0).deferred, GPCMD_CHANGE_VEL);
  EXPECT_EQ(c.Record(0).channel[0].speed().driving_velocity, 8000);
  c.Tick();
  EXPECT_EQ(c.Record(0).deferred, 0);
  EXPECT_EQ(c.Record(0).channel[0].speed().driving_velocity, 4000);
  // The rest of the path runs at half the velocity, so the bound is twice the default of 20000
  // ticks.
  ASSERT_TRUE(c.RunGroupToRest(0, 40000));
  EXPECT_EQ(c.Position(0), 60000);
  EXPECT_EQ(c.Position(1), 30000);
}

TEST(GroupVelocity, PauseReadsSevenAndResumeRunsToTheTarget) {
  for (bool s_curve : {false, true}) {
    GroupCard c(kAA);
    // Group 3 with axes 5 and 6 keeps group, member and axis numbers apart, so an index mixed up
    // between them shows.
    c.Form(3, {5, 6});
    ASSERT_EQ(c.Group(3, LineCmd({120000, 90000}), GroupSpeed(s_curve)), kOk);
    c.Tick(400);
    ASSERT_EQ(c.Group(3, GPCMD_PAUSE), kOk);
    EXPECT_EQ(c.Group(3, GPCMD_PAUSE), kOk);  // paused already
    // The paused state is published when the group has come to a stand, not when the command is
    // taken, so the ramp down has to be waited for.
    ASSERT_TRUE(c.TickUntil([&] { return c.GroupState(3) == GP_PUB_PAUSED; }, 5000)) << s_curve;
    // The position is noted at the stand, and 50 further ticks must not move it.
    const std::int32_t held = c.Position(5);
    c.Tick(50);
    EXPECT_EQ(c.Position(5), held);
    EXPECT_EQ(c.GroupState(3), GP_PUB_PAUSED);
    // A paused member still belongs to the motion and is not published as ready for moves of its
    // own.
    EXPECT_EQ(c.State(5), AX_STATE_SYNC);
    EXPECT_LT(held, 120000);

    ASSERT_EQ(c.Group(3, GPCMD_RESUME), kOk);
    // The first resume has already ended the pause, so a second one finds nothing to resume,
    // whereas a second pause is accepted.
    EXPECT_EQ(c.Group(3, GPCMD_RESUME), MVX_ERR_GP_INVALID_STATE);  // not paused any more
    c.Tick(5);
    EXPECT_EQ(c.GroupState(3), GP_PUB_MOVING);
    ASSERT_TRUE(c.RunGroupToRest(3));
    EXPECT_EQ(c.GroupState(3), GP_PUB_READY);
    // The members end on their original distances, so the pause neither loses nor adds a pulse.
    EXPECT_EQ(c.Position(5), 120000);
    EXPECT_EQ(c.Position(6), 90000);
  }
  // A pause of a group at rest changes nothing and says why.
  GroupCard c(kAA);
  c.Form(0, {0, 1});
  EXPECT_EQ(c.Group(0, GPCMD_PAUSE), MVX_ERR_GP_INVALID_STATE);
  EXPECT_EQ(c.Record(0).flags & GPF_PAUSED, 0u);
}

TEST(GroupVelocity, APauseDuringTheFinalDecelerationIsNoPause) {
  GroupCard c(kAA);
  c.Form(0, {0, 1});
  ASSERT_EQ(c.Group(0, LineCmd({20000, 0})), kOk);
  // Tests a bit of the phase and not a single value, so the wait does not depend on which
  // decelerating phase comes first.
  ASSERT_TRUE(c.TickUntil([&] { return (c.Record(0).channel[0].phase & kPhaseDecelerating) != 0; }));
  // The command succeeds but sets no flag, since the group is already slowing down to its target.
  // With the flag set it would be published as paused at its end.
  EXPECT_EQ(c.Group(0, GPCMD_PAUSE), kOk);
  EXPECT_EQ(c.Record(0).flags & GPF_PAUSED, 0u);
  ASSERT_TRUE(c.RunGroupToRest(0));
  EXPECT_EQ(c.Position(0), 20000);
}

// ---- Published states ----

TEST(GroupStates, PublicationTable) {
  struct Row {
    std::uint16_t state;
    std::uint32_t ch0_flags;
    std::uint8_t path_mode;
    std::uint8_t ext_mode;
    std::uint32_t group_flags;
    float velocity;
    // What the fields above must be published as, taken together.
    std::uint16_t published;
  };
  // The rows fix the order of precedence. Error stop wins over an external drive mode; an early
  // stop counts while the channel is moving or stopping and wins over a pause, but path mode wins
  // over an early stop. A pause is published at velocity 0, so 0.5 still reads as moving.
  const Row rows[] = {
      {GP_STATE_DISABLED, 0, 0, 0, 0, 0, GP_PUB_DISABLED},
      {GP_STATE_READY, 0, 0, 0, 0, 0, GP_PUB_READY},
      {GP_STATE_MOVING, 0, 0, 0, 0, 100, GP_PUB_MOVING},
      {0x400, 0, 0, 0, 0, 100, GP_PUB_MOVING},
      {GP_STATE_STOPPING, 0, 0, 0, 0, 100, GP_PUB_PAUSED},
      {GP_STATE_ERROR_STOP, 0, 0, 0, 0, 0, GP_PUB_ERROR_STOP},
      {0x40, 0, 0, 0, 0, 0, GP_PUB_UNKNOWN},
      {GP_STATE_MOVING, CHF_STOPPED_EARLY, 0, 0, 0, 100, GP_PUB_STOPPING},
      {GP_STATE_STOPPING, CHF_STOPPED_EARLY, 0, 0, 0, 100, GP_PUB_STOPPING},
      {GP_STATE_READY, CHF_STOPPED_EARLY, 0, 0, 0, 0, GP_PUB_READY},
      {GP_STATE_MOVING, CHF_STOPPED_EARLY, 1, 0, 0, 100, GP_PUB_PATH},
      {GP_STATE_READY, 0, 1, 0, 0, 0, GP_PUB_READY},
      {GP_STATE_MOVING, 0, 0, kGpExtJog, 0, 100, GP_PUB_EXT_JOG_MOVING},
      {GP_STATE_READY, 0, 0, kGpExtJog, 0, 0, GP_PUB_EXT_JOG},
      {GP_STATE_ERROR_STOP, 0, 0, kGpExtJog, 0, 0, GP_PUB_ERROR_STOP},
      {GP_STATE_STOPPING, 0, 0, kGpExtMpg, 0, 0, GP_PUB_EXT_MPG},
      {GP_STATE_MOVING, 0, 0, 0, GPF_PAUSED, 0, GP_PUB_PAUSED},
      {GP_STATE_MOVING, 0, 0, 0, GPF_PAUSED, 0.5f, GP_PUB_MOVING},
      {GP_STATE_MOVING, 0, 1, 0, GPF_PAUSED, 0, GP_PUB_PAUSED},
      {GP_STATE_MOVING, CHF_STOPPED_EARLY, 0, 0, GPF_PAUSED, 0, GP_PUB_STOPPING},
  };
  for (const Row& r : rows) {
    // A new record for each row, so nothing set for one row can reach the next. The function is
    // called directly, without a card or ticks.
    GroupRecord g;
    g.channel[0].state = r.state;
    g.channel[0].motion_flags = r.ch0_flags;
    g.channel[0].path_mode = r.path_mode;
    g.channel[0].ext_drive_mode = r.ext_mode;
    g.channel[0].velocity = r.velocity;
    g.flags = r.group_flags;
    EXPECT_EQ(FwPublishedGroupState(g), r.published)
        << std::hex << r.state << " " << r.ch0_flags << " " << int(r.path_mode) << " " << int(r.ext_mode);
  }
  // While two segments overlap, the other channel is the one published.
  GroupRecord g;
  g.channel[0].state = GP_STATE_READY;
  g.channel[1].state = GP_STATE_MOVING;
  // Channel 0 alone would read as ready here, so the result shows that the flag makes channel 1
  // count.
  g.flags = GPF_OVERLAP_ACTIVE;
  EXPECT_EQ(FwPublishedGroupState(g), GP_PUB_MOVING);
}

// ---- Supervision ----

TEST(GroupSupervision, AMembersSoftwareLimitPutsItsGroupInErrorStop) {
  GroupCard c(kAA);
  c.Form(0, {2, 3});
  ASSERT_EQ(c.SetParam(FWP_AX_SW_PEL_VALUE, 3, 5000), kOk);
  ASSERT_EQ(c.SetParam(FWP_AX_SW_PEL_ENABLE, 3, 1), kOk);
  // Axis 2 runs through its own far limit backward: a limit of the other
  // side does not stop it.
  ASSERT_EQ(c.SetParam(FWP_AX_SW_PEL_VALUE, 2, 10), kOk);
  ASSERT_EQ(c.SetParam(FWP_AX_SW_PEL_ENABLE, 2, 1), kOk);
  c.TakeGroupEvents(0);
  ASSERT_EQ(c.Group(0, LineCmd({-20000, 20000})), kOk);
  // Each take may remove events from the word, so they are gathered over all the ticks; the two
  // expected ones need not come in the same cycle.
  std::uint32_t seen = 0;
  ASSERT_TRUE(c.TickUntil([&] {
    seen |= c.TakeGroupEvents(0);
    return c.GroupState(0) == GP_PUB_ERROR_STOP;
  }));
  seen |= c.TakeGroupEvents(0);
  EXPECT_EQ(seen & (GP_EVENT_MOTION_DONE | GP_EVENT_ERROR), GP_EVENT_MOTION_DONE | GP_EVENT_ERROR);
  // The member that met its limit is in error stop, while the other one is merely stopped and
  // ready.
  EXPECT_EQ(c.State(3), AX_STATE_ERROR_STOP);
  EXPECT_EQ(c.State(2), AX_STATE_READY);
  EXPECT_EQ(c.LastError(3), MVX_ERR_AX_POSITIVE_SOFT_LIMIT_EXCEEDED);
  // The limit acts once it is passed and the group then needs some distance to stop, so the
  // position lies beyond 5000 but well short of the target.
  EXPECT_GT(c.Position(3), 5000);
  EXPECT_LT(c.Position(3), 20000);
  // The parts are equal and opposite and truncation is towards zero on both sides, so the members
  // mirror each other exactly even after a stop partway.
  EXPECT_EQ(c.Position(2), -c.Position(3));

  // A move on a group in error stop raises its events and is refused.
  c.TakeGroupEvents(0);
  EXPECT_EQ(c.Group(0, LineCmd({-100, -100})), MVX_ERR_GP_INVALID_STATE);
  // A caller that waits for the events of its move is released even though the move was refused.
  EXPECT_EQ(c.TakeGroupEvents(0) & (GP_EVENT_MOTION_DONE | GP_EVENT_ERROR), GP_EVENT_MOTION_DONE | GP_EVENT_ERROR);

  EXPECT_EQ(c.Group(0, GPCMD_RESET_ERROR), kOk);
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  // Resetting the group also clears the error of the member that caused it.
  EXPECT_EQ(c.State(3), AX_STATE_READY);
  // Towards the limit the start check refuses and puts the group back in
  // error stop; away from it the group moves.
  EXPECT_EQ(c.Group(0, LineCmd({-10, 10})), MVX_ERR_AX_POSITIVE_SOFT_LIMIT_EXCEEDED);
  EXPECT_EQ(c.GroupState(0), GP_PUB_ERROR_STOP);
  EXPECT_EQ(c.Group(0, GPCMD_RESET_ERROR), kOk);
  // Member 3 now moves back from its limit. Member 2 moves forward, but from below -5000, so 1000
  // pulses do not bring it near its own limit of 10.
  ASSERT_EQ(c.Group(0, LineCmd({1000, -1000})), kOk);
  ASSERT_TRUE(c.RunGroupToRest(0));
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
}

TEST(GroupSupervision, AnErrorResetOfAMovingGroupLeavesItMoving) {
  GroupCard c(kAA);
  c.Form(0, {0, 1});
  ASSERT_EQ(c.Group(0, LineCmd({30000, 30000})), kOk);
  c.Tick(10);
  // The reset finds no error and is answered as a success; the move must keep its state and its
  // full distance.
  EXPECT_EQ(c.Group(0, GPCMD_RESET_ERROR), kOk);
  EXPECT_EQ(c.GroupState(0), GP_PUB_MOVING);
  ASSERT_TRUE(c.RunGroupToRest(0));
  EXPECT_EQ(c.Position(0), 30000);
  EXPECT_EQ(c.State(1), AX_STATE_READY);
}

}  // namespace
}  // namespace grouptest
