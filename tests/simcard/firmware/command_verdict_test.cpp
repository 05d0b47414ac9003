// The card's verdict on each axis and group command, tick by tick: the
// cycle that takes a command leaves its result word in the pair's
// CommandResultWords word before it completes the handshake, and the word
// holds until the pair's next command, whatever later cycles write into the
// result word.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "group_card.h"

namespace verdicttest {
namespace {

using namespace grouptest;

constexpr std::uint8_t kA7 = 0xA7;  // 4 axes, 2 groups; impose, gantry, CAM
constexpr std::uint8_t kAA = 0xAA;  // 8 axes, no CAM
constexpr std::uint32_t kOk = MVX_SUCCESS;

std::uint32_t AxisVerdict(AxisCard& c, int axis) { return SharedField(c.shared().command_result.axis[axis]); }
std::uint32_t GroupVerdict(AxisCard& c, int group) { return SharedField(c.shared().command_result.group[group]); }

AxisCommandRecord Gear(std::uint8_t master, std::uint8_t options = 0) {
  AxisCommandRecord r = MoveCmd(0);
  r.type = AXCMD_GEAR_IN;
  r.follow.master = master;
  r.follow.options = options;
  r.follow.ratio = 1.0f;
  return r;
}

AxisCommandRecord PhaseShift(std::int32_t distance) {
  AxisCommandRecord r = Cmd(AXCMD_PHASE);
  r.value = distance;
  r.speed.driving_velocity = 20000;
  r.speed.acceleration = 400000;
  r.speed.deceleration = 400000;
  r.speed.direction = 1;
  r.follow.master = 0;
  return r;
}

AxisCommandRecord ChangeVel(std::int32_t velocity) {
  AxisCommandRecord r = Cmd(AXCMD_CHANGE_VEL);
  r.speed.driving_velocity = velocity;
  return r;
}

AxisCommandRecord Impose(std::int32_t distance) {
  AxisCommandRecord r = MoveCmd(distance);
  r.type = AXCMD_MOVE_IMPOSE;
  return r;
}

AxisCommandRecord SetPosition(std::int32_t p) {
  AxisCommandRecord r = Cmd(AXCMD_SET_CMD_POSITION);
  r.value = p;
  return r;
}

// One command on a card of `board` after `setup`, its expected verdict, and
// (when given) what an accepted command changed.
template <typename Card, typename Command>
struct Row {
  std::string name;
  std::uint8_t board;
  std::function<void(Card&)> setup;
  Command command;
  std::uint32_t code;
  std::function<bool(Card&)> acted;
};

// An axis command on axis 1 of a card whose axes 0 to 3 are open.
using AxisRow = Row<AxisCard, AxisCommandRecord>;

std::vector<AxisRow> AxisRows() {
  const auto none = [](AxisCard&) {};
  const auto running = [](AxisCard& c) {
    ASSERT_EQ(c.Command(1, VelCmd()), kOk);
    c.Tick(200);  // at its driving velocity
  };
  const auto geared = [](std::uint8_t options) {
    return [options](AxisCard& c) { ASSERT_EQ(c.Command(1, Gear(0, options)), kOk); };
  };
  return {
      {"TypeOutsideTheTable", kA7, none, Cmd(2), MVX_ERR_AX_INVALID_COMMAND, nullptr},
      {"PhaseOfAnAxisThatFollowsNothing", kA7, none, PhaseShift(500), MVX_ERR_AX_INVALID_STATE, nullptr},
      {"PhaseOfAnAlignedGearsSlave", kA7, geared(2), PhaseShift(500), MVX_ERR_AX_INVALID_EGEAR_MODE, nullptr},
      {"GearOnItself", kA7, none, Gear(1), MVX_ERR_AX_SAME_AS_MASTER_AXIS, nullptr},
      {"CamOnAModelWithoutCam", kAA, none, Cmd(AXCMD_CAM_IN), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED, nullptr},
      {"VelocityChangeAtRest", kA7, none, ChangeVel(5000), MVX_ERR_AX_INVALID_STATE, nullptr},
      {"VelocityChangeToTheStartVelocity", kA7, running, ChangeVel(1000), MVX_ERR_AX_NEW_VEL_NOT_ABOVE_LOW_VEL,
       nullptr},
      {"VelocityChangeAboveTheMaximum", kA7, running, ChangeVel(900000000), MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG,
       nullptr},
      {"SuperimposedMoveWhileAccelerating", kA7, [](AxisCard& c) { ASSERT_EQ(c.Command(1, VelCmd()), kOk); },
       Impose(100), MVX_ERR_AX_COMMAND_ONLY_IN_CONTINUOUS_SECTION, nullptr},
      {"MoveAccepted", kA7, none, MoveCmd(5000), kOk, [](AxisCard& c) { return c.State(1) == AX_STATE_PTP; }},
      {"VelocityChangeAccepted", kA7, running, ChangeVel(4000), kOk,
       [](AxisCard& c) { return c.TickUntil([&] { return c.Status(1).command_velocity == 4000; }); }},
      {"PhaseAccepted", kA7, geared(0), PhaseShift(500), kOk,
       [](AxisCard& c) { return (c.fw().Axis(1).motion_flags & 0x4000u) != 0; }},
  };
}

TEST(CommandVerdict, EachAxisRefusalIsTheVerdictOfTheCycleThatTookIt) {
  for (const AxisRow& row : AxisRows()) {
    SCOPED_TRACE(row.name);
    AxisCard c(row.board);
    for (int a = 0; a < 4; ++a) c.Open(a);
    row.setup(c);
    if (::testing::Test::HasFatalFailure()) return;
    c.Post(1, row.command);
    c.Tick();
    ASSERT_EQ(c.card().AxisState(1), kHandshakeIdle);
    EXPECT_EQ(AxisVerdict(c, 1), row.code);
    EXPECT_EQ(c.LastError(1), row.code);  // the result word reads as it always did
    if (row.acted) {
      EXPECT_TRUE(row.acted(c));
    }
  }
}

TEST(CommandVerdict, APositionSetRunsTwiceAndEachRunHasItsVerdict) {
  AxisCard c(kA7);
  for (int a = 0; a < 2; ++a) c.Open(a);
  ASSERT_EQ(c.Command(1, Gear(0)), kOk);
  for (int run = 0; run < 2; ++run) {
    c.Post(0, SetPosition(100));
    c.Tick();
    EXPECT_EQ(AxisVerdict(c, 0), MVX_ERR_AX_MASTER_POS_CANNOT_RESET) << run;
  }
}

// A gantry slave would take a moving master's velocity in one cycle: the
// card refuses the engage in the dispatching cycle, and that is its verdict.
TEST(CommandVerdict, AGantryOnAMovingMasterIsRefusedInItsVerdict) {
  AxisCard c(kA7);
  for (int a = 0; a < 2; ++a) c.Open(a);
  ASSERT_EQ(c.Command(0, VelCmd(1, Profile{1000, 200000, 10000000, 10000000})), kOk);
  ASSERT_TRUE(c.TickUntil([&] { return c.Status(0).command_velocity >= 199000; }));
  AxisCommandRecord g = MoveCmd(0);
  g.type = AXCMD_GANTRY_IN;
  g.follow.master = 0;
  c.Post(1, g);
  c.Tick();
  const std::uint32_t verdict = AxisVerdict(c, 1);
  EXPECT_EQ(verdict, c.LastError(1));
  EXPECT_EQ(verdict, MVX_ERR_AX_INVALID_STATE);
  c.Tick(5);
  EXPECT_EQ(c.Status(1).command_velocity, 0);
}

TEST(CommandVerdict, TheVerdictHoldsUntilThePairsNextCommand) {
  AxisCard c(kA7);
  for (int a = 0; a < 2; ++a) c.Open(a);
  c.Post(1, PhaseShift(500));
  c.Tick();
  ASSERT_EQ(AxisVerdict(c, 1), MVX_ERR_AX_INVALID_STATE);
  // Another axis's commands and later cycles leave it alone, also when a
  // later cycle writes something else into the axis's result word.
  ASSERT_EQ(c.Command(0, MoveCmd(1000)), kOk);
  c.fw().Shadow().last_error.axis[1] = MVX_ERR_AX_ACC_EXCEEDED_MAX_ACC_CONFIG;
  c.Tick(20);
  EXPECT_EQ(c.LastError(1), MVX_ERR_AX_ACC_EXCEEDED_MAX_ACC_CONFIG);
  EXPECT_EQ(AxisVerdict(c, 1), MVX_ERR_AX_INVALID_STATE);
  EXPECT_EQ(AxisVerdict(c, 0), kOk);
  ASSERT_EQ(c.Command(1, MoveCmd(1000)), kOk);
  EXPECT_EQ(AxisVerdict(c, 1), kOk);
}

// A group command to group 0 of members 0 and 1 (group 1 holds axis 2).
using GroupRow = Row<GroupCard, GroupCommandRecord>;

std::vector<GroupRow> GroupRows() {
  const auto none = [](GroupCard&) {};
  const auto moving = [](GroupCard& c) { ASSERT_EQ(c.Group(0, LineCmd({50000, 50000})), kOk); };
  return {
      {"CodeOutsideTheTable", kA7, none, GroupCmd(98), MVX_ERR_GP_INVALID_COMMAND, nullptr},
      {"MemberAddedTwice", kA7, none, GroupCmd(GPCMD_ADD_AXIS, 1), MVX_ERR_GP_AXIS_ALREADY_IN_GROUP, nullptr},
      {"AxisOfAnotherGroup", kA7, none, GroupCmd(GPCMD_ADD_AXIS, 2), MVX_ERR_GP_AXIS_IN_OTHER_GROUP, nullptr},
      {"AxisBeyondTheCard", kA7, none, GroupCmd(GPCMD_ADD_AXIS, 7), MVX_ERR_GP_AXIS_CANNOT_BE_ADDED, nullptr},
      {"RemovalOfANonMember", kA7, none, GroupCmd(GPCMD_REMOVE_AXIS, 3), MVX_ERR_GP_AXIS_NOT_FOUND, nullptr},
      {"LineOverMoreAxesThanMembers", kA7, none, LineCmd({100, 100, 100}), MVX_ERR_GP_INVALID_AXIS_COUNT, nullptr},
      {"MoveWhileMoving", kA7, moving, LineCmd({100, 100}), MVX_ERR_GP_INVALID_STATE, nullptr},
      {"RobotOpenWithoutTheRobot", kA7, none, GroupCmd(GPCMD_RB_OPEN), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED, nullptr},
      {"LineAccepted", kA7, none, LineCmd({1000, 2000}), kOk,
       [](GroupCard& c) { return c.GroupState(0) == GP_PUB_MOVING; }},
      {"StopAccepted", kA7, moving, GroupCmd(GPCMD_STOP_EMG), kOk,
       [](GroupCard& c) { return c.RunGroupToRest(0) && c.GroupStatus(0).command_position < 50000; }},
  };
}

TEST(CommandVerdict, EachGroupRefusalIsTheVerdictOfTheCycleThatTookIt) {
  for (const GroupRow& row : GroupRows()) {
    SCOPED_TRACE(row.name);
    GroupCard c(row.board);
    c.Form(0, {0, 1});
    c.Form(1, {2});
    c.Open(3);
    row.setup(c);
    if (::testing::Test::HasFatalFailure()) return;
    c.PostGroup(0, row.command);
    c.Tick();
    ASSERT_EQ(c.card().GroupState(0), kHandshakeIdle);
    EXPECT_EQ(GroupVerdict(c, 0), row.code);
    EXPECT_EQ(c.GroupError(0), row.code);
    EXPECT_EQ(GroupVerdict(c, 1), kOk);  // another group's word is its own
    if (row.acted) {
      EXPECT_TRUE(row.acted(c));
    }
  }
}

}  // namespace
}  // namespace verdicttest
