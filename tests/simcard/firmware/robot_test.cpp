// The SCARA robot in the firmware: kinematics on their own, then robot
// commands tick by tick on a VRN-9641K (arms 250 and 250 units, no tool
// offset, 1000 pulses per degree or unit).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "group_card.h"
#include "simcard/firmware/path_ring.h"
#include "simcard/firmware/robot.h"
#include "simcard/protocol/fw_params.h"

namespace grouptest {
namespace {

constexpr std::uint8_t kAE = 0xAE;  // the robot model
constexpr std::uint8_t kA7 = 0xA7;  // groups, no robot
constexpr std::uint32_t kOk = MVX_SUCCESS;

RobotKinematics Arms(double l1, double l2, double l3, std::uint8_t hand = 0) {
  RobotKinematics k{};
  RbSetArmLength(k, 0, l1);
  RbSetArmLength(k, 1, l2);
  RbSetArmLength(k, 2, l3);
  RbUpdateReachTolerance(k, 1000.0);
  k.hand_mode = hand;
  return k;
}

TEST(RobotKinematics, FullStretchAndTheReachTolerance) {
  const RobotKinematics k = Arms(250000, 250000, 0);
  EXPECT_NEAR(k.reach_tolerance, 8.7266, 1e-4);
  struct Case {
    double x;
    FwResult code;
  };
  // At full stretch J2 is 0; 8 beyond is pulled onto the reach circle, 9
  // is more than one pulse of J1 sweeps.
  for (const Case& c : {Case{500000, kOk}, Case{500008, kOk}, Case{500009, MVX_ERR_RB_AREA_EXCEEDED}}) {
    const double p[4] = {c.x, 0, 0, 0};
    double j[4] = {7, 7, 7, 7};
    EXPECT_EQ(RbInverse(k, p, j, true), c.code) << c.x;
    if (c.code != kOk) continue;
    EXPECT_NEAR(j[kRbJ1], 0.0, 1e-9);
    EXPECT_NEAR(j[kRbJ2], 0.0, 1e-9);
    EXPECT_NEAR(j[kRbR], 0.0, 1e-9);
  }
}

TEST(RobotKinematics, HandsMirrorAndRoundTrip) {
  for (double l3 : {0.0, 100000.0}) {
    const RobotKinematics right = Arms(250000, 250000, l3, 0);
    const RobotKinematics left = Arms(250000, 250000, l3, 1);
    const std::vector<std::vector<double>> poses = {
        {10, 30, 5000, -20}, {-45, 120, 0, 90}, {170, 15, -3000, 0}, {0, 90, 0, 0}, {60, 45, 100, 200}};
    for (const std::vector<double>& pose : poses) {
      double p[4];
      RbForward(right, pose.data(), p);
      double jr[4];
      double jl[4];
      ASSERT_EQ(RbInverse(right, p, jr, true), kOk);
      ASSERT_EQ(RbInverse(left, p, jl, true), kOk);
      EXPECT_NEAR(jr[kRbJ2], -jl[kRbJ2], 1e-9);
      double back_r[4];
      double back_l[4];
      RbForward(right, jr, back_r);
      RbForward(left, jl, back_l);
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(back_r[i], p[i], 1e-6);
        EXPECT_NEAR(back_l[i], p[i], 1e-6);
      }
      // The hand of the pose gives the pose back.
      const double* same = pose[kRbJ2] > 0 ? jr : jl;
      for (int m : {kRbJ1, kRbJ2, kRbZ}) EXPECT_NEAR(same[m], pose[m], 1e-6) << m;
    }
  }
}

TEST(RobotKinematics, CouplingTiesZToTheWrist) {
  RobotKinematics k = Arms(250000, 250000, 0);
  k.rz_coupling = 1;
  k.rz_numerator = 2;
  k.rz_denominator = 1;
  k.rz_factor = 2000.0;
  const double joints[4] = {20, 40, 7000, 30};
  double p[4];
  RbForward(k, joints, p);
  EXPECT_DOUBLE_EQ(p[kRbZ], 7000 + 2000.0 * 30);
  double back[4];
  ASSERT_EQ(RbInverse(k, p, back, true), kOk);
  EXPECT_NEAR(back[kRbZ], 7000, 1e-6);
  ASSERT_EQ(RbInverse(k, p, back, false), kOk);
  EXPECT_NEAR(back[kRbZ], p[kRbZ], 1e-9);
}

TEST(RobotKinematics, SoftLimitsLaterAndPositiveChecksWin) {
  RobotKinematics k = Arms(250000, 250000, 0);
  AxisParamBlock axes[4];
  for (AxisParamBlock& a : axes) a.enable |= axenable::kSwPosLimit | axenable::kSwNegLimit;
  for (int c = 0; c < 4; ++c) {
    k.limit_pos[c] = 100;
    k.limit_neg[c] = -100;
  }
  int index = -1;
  const double inside[4] = {99, -99, 0, 50};
  EXPECT_EQ(RbCheckSoftLimits(inside, k, axes, index), kOk);
  // J1 negative and R (member 3, checked before Z) negative: the later one.
  const double two_negative[4] = {-100, 0, -100, -150};
  EXPECT_EQ(RbCheckSoftLimits(two_negative, k, axes, index), MVX_ERR_AX_NEGATIVE_SOFT_LIMIT_EXCEEDED);
  EXPECT_EQ(index, kRbZ);
  const double mixed[4] = {-200, 100, 0, 0};
  EXPECT_EQ(RbCheckSoftLimits(mixed, k, axes, index), MVX_ERR_AX_POSITIVE_SOFT_LIMIT_EXCEEDED);
  EXPECT_EQ(index, kRbJ2);
  axes[kRbJ2].enable &= ~axenable::kSwPosLimit;
  EXPECT_EQ(RbCheckSoftLimits(mixed, k, axes, index), MVX_ERR_AX_NEGATIVE_SOFT_LIMIT_EXCEEDED);
  EXPECT_EQ(index, kRbJ1);
}

// ---- Tick by tick ----

Profile Fast() { return Profile{1000, 200000, 2000000, 2000000}; }

class RobotCard : public GroupCard {
 public:
  RobotCard() : GroupCard(kAE) {
    for (int a = 0; a < 4; ++a) Open(a);
    EXPECT_EQ(Group(0, GPCMD_RB_OPEN), kOk);
    EXPECT_EQ(SetParam(FWP_GP_LENGTH_ARM3, 0, 0), kOk);
  }

  std::uint32_t Move(std::uint8_t code, std::vector<std::int32_t> words, Profile p = Fast(),
                     std::vector<std::int32_t> centre = {}, std::uint8_t direction = 0) {
    GroupCommandRecord r = GroupCmd(code);
    r.axis_count = 4;
    for (int i = 0; i < 4; ++i) r.end[i] = words[i];
    for (std::size_t i = 0; i < centre.size() && i < 3; ++i) r.centre[i] = centre[i];
    r.arc_direction = direction == 0 ? 1 : 0xFF;
    return Group(0, r, MoveCmd(0, 1, p));
  }
  std::uint32_t MoveAndRun(std::uint8_t code, std::vector<std::int32_t> words, Profile p = Fast()) {
    const std::uint32_t r = Move(code, words, p);
    if (r == kOk) {
      EXPECT_TRUE(RunGroupToRest(0));
    }
    return r;
  }

  void Joints(double j[4]) {
    for (int m = 0; m < 4; ++m) {
      const double p = Position(m);
      j[m] = m == kRbZ ? p : p / 1000.0;  // Z in thousandths: pulses / 1000 x 1000
    }
  }
  void World(double w[4]) {
    double j[4];
    Joints(j);
    RbForward(fw().Params().robot, j, w);
  }
};

TEST(RobotCommands, OpenMakesAxesZeroToThreeTheMembersAndCloseRemovesThem) {
  RobotCard card;
  const GroupStatusBlock st = card.GroupStatus(0);
  for (int m = 0; m < 4; ++m) EXPECT_EQ(st.members[m], m);
  EXPECT_EQ(card.GroupState(0), GP_PUB_READY);
  EXPECT_EQ(card.Group(0, GPCMD_RB_OPEN), MVX_ERR_GP_AXIS_CANNOT_BE_ADDED);  // already full
  EXPECT_EQ(card.Group(0, GPCMD_RB_CLOSE), kOk);
  EXPECT_EQ(card.GroupStatus(0).members[0], kNoMember);
  EXPECT_EQ(card.GroupState(0), GP_PUB_DISABLED);
  EXPECT_EQ(card.Move(GPCMD_RB_MOVE_REL, {1000, 0, 0, 0}), MVX_ERR_GP_INVALID_STATE);
}

TEST(RobotCommands, ModelWithoutTheRobotRefusesItsCodes) {
  GroupCard card(kA7);
  EXPECT_EQ(card.Group(0, GPCMD_RB_OPEN), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(card.Group(0, GPCMD_RB_MOVE_LINEAR_ABS), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
}

TEST(RobotCommands, JointMovesReachTheirTargets) {
  RobotCard card;
  EXPECT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_REL, {30000, 90000, 5000, -20000}), kOk);
  EXPECT_EQ(card.Position(0), 30000);
  EXPECT_EQ(card.Position(1), 90000);
  EXPECT_EQ(card.Position(2), 5000);
  EXPECT_EQ(card.Position(3), -20000);
  EXPECT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_ABS, {-10000, 45000, 0, 0}), kOk);
  EXPECT_EQ(card.Position(0), -10000);
  EXPECT_EQ(card.Position(1), 45000);
  EXPECT_EQ(card.Position(2), 0);
  EXPECT_EQ(card.Position(3), 0);
  EXPECT_NE(card.TakeGroupEvents(0) & GP_EVENT_MOTION_DONE, 0u);
}

TEST(RobotCommands, DirectMovesSolveTheirTargetAndRefuseUnreachableOnes) {
  RobotCard card;
  ASSERT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_REL, {0, 90000, 0, 0}), kOk);
  // From (250, 250, 0, 90 degrees).
  EXPECT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_DIRECT_ABS, {300000, 100000, 2000, 45000}), kOk);
  double w[4];
  card.World(w);
  EXPECT_NEAR(w[kRbX], 300000, 10);
  EXPECT_NEAR(w[kRbY], 100000, 10);
  EXPECT_NEAR(w[kRbZ], 2000, 1);
  EXPECT_NEAR(w[kRbC], 45000, 2);
  EXPECT_GT(card.Position(1), 0);  // hand 0: the elbow stays positive
  const std::int32_t before[4] = {card.Position(0), card.Position(1), card.Position(2), card.Position(3)};
  EXPECT_EQ(card.Move(GPCMD_RB_MOVE_DIRECT_ABS, {500009, 0, 0, 0}), MVX_ERR_RB_AREA_EXCEEDED);
  EXPECT_EQ(card.Move(GPCMD_RB_MOVE_LINEAR_REL, {400000, 0, 0, 0}), MVX_ERR_RB_AREA_EXCEEDED);
  card.Tick(5);
  for (int m = 0; m < 4; ++m) EXPECT_EQ(card.Position(m), before[m]);
  // Relative: 50 units back along X.
  EXPECT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_DIRECT_REL, {-50000, 0, 0, 0}), kOk);
  card.World(w);
  EXPECT_NEAR(w[kRbX], 250000, 10);
  EXPECT_NEAR(w[kRbY], 100000, 10);
}

TEST(RobotCommands, CoupledZAloneKeepsTheWristAndZWithXIsRefused) {
  RobotCard card;
  ASSERT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_REL, {0, 90000, 0, 0}), kOk);
  ASSERT_EQ(card.SetParam(FWP_GP_RZ_COUPLING, 0, 1), kOk);  // 1 / 1: one unit of Z per degree
  double w0[4];
  card.World(w0);
  EXPECT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_DIRECT_REL, {0, 0, 5000, 0}), kOk);
  EXPECT_EQ(card.Position(3), 0);
  EXPECT_EQ(card.Position(2), 5000);
  EXPECT_EQ(card.Move(GPCMD_RB_MOVE_DIRECT_REL, {1000, 0, 5000, 0}), MVX_ERR_RB_POINT_INVALID);
  EXPECT_EQ(card.Move(GPCMD_RB_MOVE_REL, {0, 0, 1000, 1000}), MVX_ERR_RB_POINT_INVALID);
  // The wrist turns 10 degrees; Z follows so that the tool keeps its height.
  double w1[4];
  card.World(w1);
  EXPECT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_REL, {0, 0, 0, 10000}), kOk);
  EXPECT_EQ(card.Position(3), 10000);
  EXPECT_EQ(card.Position(2), 5000 - 10000);
  double w2[4];
  card.World(w2);
  EXPECT_NEAR(w2[kRbZ], w1[kRbZ], 1e-6);
  EXPECT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_DIRECT_REL, {0, 0, 0, -10000}), kOk);
  card.World(w2);
  EXPECT_NEAR(w2[kRbZ], w1[kRbZ], 1.0);
  EXPECT_EQ(card.Position(3), 0);
}

TEST(RobotCommands, LinearMovesStayOnTheirLine) {
  RobotCard card;
  ASSERT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_REL, {-30000, 90000, 0, 0}), kOk);
  double a[4];
  card.World(a);
  const double b[4] = {150000, 350000, 3000, 20000};
  ASSERT_EQ(card.Move(GPCMD_RB_MOVE_LINEAR_ABS, {150000, 350000, 3000, 20000}), kOk);
  const double dx = b[0] - a[0];
  const double dy = b[1] - a[1];
  const double len = std::hypot(dx, dy);
  double worst = 0.0;
  int cycles = 0;
  while (card.GroupState(0) != GP_PUB_READY && cycles < 20000) {
    double w[4];
    card.World(w);
    // Distance from the line through a and b.
    worst = std::max(worst, std::fabs((w[0] - a[0]) * dy - (w[1] - a[1]) * dx) / len);
    card.Tick();
    ++cycles;
  }
  ASSERT_LT(cycles, 20000);
  EXPECT_LT(worst, 20.0);  // thousandths: a pulse of J1 at this reach is about 7
  double w[4];
  card.World(w);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i], b[i], 10) << i;
  EXPECT_EQ(card.GroupError(0), kOk);
}

TEST(RobotCommands, ArcsRunOnTheirCircleClockwiseForDirectionZero) {
  RobotCard card;
  ASSERT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_REL, {-40000, 80000, 0, 0}), kOk);
  double s[4];
  card.World(s);
  // Half a circle of radius 100 about a centre 100 along -X; clockwise from
  // the start it passes below the centre (y less than the start's).
  const double cx = s[0] - 100000;
  const double cy = s[1];
  ASSERT_EQ(card.Move(GPCMD_RB_MOVE_ARC, {-200000, 0, 0, 0}, Fast(), {-100000, 0, 0}, 0), kOk);
  double worst = 0.0;
  double lowest = s[1];
  int cycles = 0;
  while (card.GroupState(0) != GP_PUB_READY && cycles < 20000) {
    double w[4];
    card.World(w);
    worst = std::max(worst, std::fabs(std::hypot(w[0] - cx, w[1] - cy) - 100000));
    lowest = std::min(lowest, w[1]);
    card.Tick();
    ++cycles;
  }
  ASSERT_LT(cycles, 20000);
  EXPECT_EQ(card.GroupError(0), kOk);
  EXPECT_LT(worst, 20.0);
  EXPECT_NEAR(lowest, cy - 100000, 20.0);
  double e[4];
  card.World(e);
  EXPECT_NEAR(e[0], s[0] - 200000, 10);
  EXPECT_NEAR(e[1], s[1], 10);

  // The absolute form back the other way round, counter-clockwise: below
  // the centre again.
  const std::int32_t ax = static_cast<std::int32_t>(std::lround(s[0]));
  const std::int32_t ay = static_cast<std::int32_t>(std::lround(s[1]));
  const std::int32_t ac = static_cast<std::int32_t>(std::lround(e[3]));
  ASSERT_EQ(card.Move(GPCMD_RB_MOVE_ARC_ABS, {ax, ay, 0, ac}, Fast(),
                      {static_cast<std::int32_t>(std::lround(cx)), ay, 0}, 1),
            kOk);
  lowest = e[1];
  while (card.GroupState(0) != GP_PUB_READY && cycles < 40000) {
    double w[4];
    card.World(w);
    lowest = std::min(lowest, w[1]);
    card.Tick();
    ++cycles;
  }
  EXPECT_NEAR(lowest, cy - 100000, 20.0);
  card.World(e);
  EXPECT_NEAR(e[0], s[0], 10);
  EXPECT_NEAR(e[1], s[1], 10);
}

TEST(RobotCommands, AJointFasterThanOneDegreePerCycleStopsTheRobot) {
  RobotCard card;
  ASSERT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_DIRECT_ABS, {5000, -300000, 0, 0}), kOk);
  // Past the base at 5 thousandths: J1 turns far more than a degree a cycle.
  ASSERT_EQ(card.Move(GPCMD_RB_MOVE_LINEAR_ABS, {5000, 300000, 0, 0}, Profile{1000, 300000, 10000000, 10000000}),
            kOk);
  ASSERT_TRUE(card.RunGroupToRest(0));
  EXPECT_EQ(card.GroupState(0), GP_PUB_ERROR_STOP);
  EXPECT_EQ(card.GroupError(0), MVX_ERR_RB_SPEED_TOO_HIGH);
  bool member = false;
  for (int m = 0; m < 4; ++m) member = member || card.LastError(m) == MVX_ERR_AX_ANGLE_EXCEEDS_MAX_ROTATION_ANGLE;
  EXPECT_TRUE(member);
  // Error stop until the reset.
  EXPECT_EQ(card.Move(GPCMD_RB_MOVE_REL, {1000, 0, 0, 0}), MVX_ERR_GP_INVALID_STATE);
  EXPECT_EQ(card.Group(0, GPCMD_RESET_ERROR), kOk);
  EXPECT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_REL, {1000, 0, 0, 0}), kOk);
}

TEST(RobotCommands, SoftLimitsRefuseTargetsAndStopMoves) {
  struct Case {
    std::int32_t distance;
    std::uint16_t limit_id;
    std::int32_t late_limit;
    FwResult group_code;
    FwResult member_code;
  };
  for (const Case& c : {Case{60000, FWP_AX_SW_PEL_VALUE, 30000, MVX_ERR_RB_SOFTWARE_POSITIVE_LIMIT_EXCEEDED,
                             MVX_ERR_AX_POSITIVE_SOFT_LIMIT_EXCEEDED},
                        Case{-60000, FWP_AX_SW_MEL_VALUE, -30000, MVX_ERR_RB_SOFTWARE_NEGATIVE_LIMIT_EXCEEDED,
                             MVX_ERR_AX_NEGATIVE_SOFT_LIMIT_EXCEEDED}}) {
    RobotCard card;
    // A target beyond the limit is refused before anything moves.
    ASSERT_EQ(card.SetParam(c.limit_id, 0, static_cast<std::uint32_t>(c.late_limit)), kOk);
    EXPECT_EQ(card.Move(GPCMD_RB_MOVE_REL, {c.distance, 0, 0, 0}), MVX_ERR_RB_ANGLE_EXCEEDED);
    card.Tick(3);
    EXPECT_EQ(card.Position(0), 0);
    // A limit that moves in front of a running move stops it there.
    ASSERT_EQ(card.SetParam(c.limit_id, 0, static_cast<std::uint32_t>(2 * c.distance)), kOk);
    ASSERT_EQ(card.Move(GPCMD_RB_MOVE_REL, {c.distance, 0, 0, 0}, Profile{1000, 20000, 100000, 100000}), kOk);
    card.Tick(20);
    ASSERT_EQ(card.SetParam(c.limit_id, 0, static_cast<std::uint32_t>(c.late_limit)), kOk);
    ASSERT_TRUE(card.RunGroupToRest(0));
    EXPECT_EQ(card.GroupState(0), GP_PUB_ERROR_STOP);
    EXPECT_EQ(card.GroupError(0), c.group_code);
    EXPECT_EQ(card.LastError(0), c.member_code);
    EXPECT_EQ(card.State(0), AX_STATE_ERROR_STOP);
    EXPECT_LT(std::abs(card.Position(0)), std::abs(c.late_limit));
    EXPECT_GT(std::abs(card.Position(0)), std::abs(c.late_limit) - 100);
  }
}

TEST(RobotCommands, JogModeTakesTheOwnerAndKeepsTheRequest) {
  RobotCard card;
  GroupCommandRecord on = GroupCmd(GPCMD_RB_SET_EXT_DRIVE);
  on.segment_kind = 1;
  EXPECT_EQ(card.Group(0, GPCMD_JOG), MVX_ERR_AX_INVALID_STATE);
  EXPECT_EQ(card.Group(0, on), kOk);
  EXPECT_EQ(card.GroupState(0), GP_PUB_EXT_JOG);
  EXPECT_EQ(card.fw().ExtDrive().mode, 1);
  EXPECT_EQ(card.fw().ExtDrive().users, 1);
  EXPECT_EQ(card.Move(GPCMD_RB_MOVE_REL, {1000, 0, 0, 0}), MVX_ERR_GP_INVALID_STATE);
  AxisCommandRecord negative = GroupSpeed();
  negative.speed.direction = 0xFF;
  EXPECT_EQ(card.Group(0, GroupCmd(GPCMD_JOG), negative), kOk);
  EXPECT_EQ(card.Record(0).channel[0].jog_request, 3);
  card.Tick(10);
  EXPECT_EQ(card.Position(0), 0);  // no step moves a robot on its jog request
  GroupCommandRecord off = GroupCmd(GPCMD_RB_SET_EXT_DRIVE);
  EXPECT_EQ(card.Group(0, off), kOk);
  EXPECT_EQ(card.fw().ExtDrive().mode, 0);
  EXPECT_EQ(card.GroupState(0), GP_PUB_READY);
  // Hand-wheel mode straight from jog mode: the group gives its jog user
  // back and takes the owner for the hand wheel.
  EXPECT_EQ(card.Group(0, on), kOk);
  EXPECT_EQ(card.Group(0, GPCMD_CMD141), kOk);
  EXPECT_EQ(card.GroupState(0), GP_PUB_EXT_MPG);
  EXPECT_EQ(card.fw().ExtDrive().mode, 2);
  EXPECT_EQ(card.fw().ExtDrive().users, 1);
  // Jog mode needs a ready group: a following one is refused.
  EXPECT_EQ(card.Group(0, on), MVX_ERR_GP_INVALID_STATE);
  card.Tick(5);
  EXPECT_EQ(card.GroupState(0), GP_PUB_EXT_MPG);
  EXPECT_EQ(card.SetParam(FWP_GP_JOG_AXIS, 0, 2), kOk);
  EXPECT_EQ(card.Record(0).channel[0].jog_direction, 2);
  EXPECT_EQ(card.Group(0, off), kOk);
  EXPECT_EQ(card.GroupState(0), GP_PUB_READY);
  EXPECT_EQ(card.fw().ExtDrive().users, 0);
  EXPECT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_REL, {1000, 0, 0, 0}), kOk);
}


// ---- The hand wheel ----

// A robot bent at the elbow (J2 90 degrees, the tool at (250, 250)) and put
// on the hand wheel; the wheel turns up to 1000 counts a cycle.
class HandWheelCard : public RobotCard {
 public:
  HandWheelCard(std::uint32_t csys, std::uint32_t jog_axis, std::uint32_t ratio,
                std::vector<std::int32_t> pose = {0, 90000, 0, 0}) {
    EXPECT_EQ(MoveAndRun(GPCMD_RB_MOVE_REL, pose), kOk);
    Tick();  // the idle cycle that ends the move's mode
    EXPECT_EQ(SetParam(FWP_GP_CSYS, 0, csys), kOk);
    EXPECT_EQ(SetParam(FWP_GP_JOG_AXIS, 0, jog_axis), kOk);
    EXPECT_EQ(SetParam(FWP_AX_EXT_PULSE_NUM, 0, ratio), kOk);
    EXPECT_EQ(Group(0, GPCMD_CMD141), kOk);
    EXPECT_EQ(GroupState(0), GP_PUB_EXT_MPG);
  }
  void Turn(std::int64_t counts, std::uint32_t rate = kMaxHandWheelRate) { fw().TurnHandWheel(counts, rate); }
  std::uint32_t Off() { return Group(0, GroupCmd(GPCMD_RB_SET_EXT_DRIVE)); }
  std::vector<std::int32_t> Joints() {
    std::vector<std::int32_t> j;
    for (int m = 0; m < 4; ++m) j.push_back(Position(m));
    return j;
  }
  std::vector<double> Tool() {
    double w[4];
    World(w);
    return {w[0], w[1], w[2], w[3]};
  }
  std::int32_t InputCounter() { return fw().Shadow().device_status.actual_position; }
};

TEST(RobotHandWheel, InJointSpaceEachCycleMovesTheJogJointByItsCountsTimesTheRatio) {
  struct Row {
    std::uint32_t jog_axis;
    std::uint32_t ratio;
    std::int32_t counts;  // turned in three cycles: 1000, 1000 and the rest
  };
  for (const Row row : {Row{0, 1, 2500}, Row{1, 3, -2200}, Row{2, 7, 2001}, Row{3, 2, -2999}}) {
    SCOPED_TRACE(row.jog_axis);
    HandWheelCard card(0, row.jog_axis, row.ratio);
    const std::vector<std::int32_t> start = card.Joints();
    for (int m = 0; m < 4; ++m) EXPECT_EQ(card.State(m), AX_STATE_SYNC) << m;
    card.Turn(row.counts);
    const std::int32_t sign = row.counts < 0 ? -1 : 1;
    for (const std::int32_t after : {1000 * sign, 2000 * sign, row.counts}) {
      card.Tick();
      EXPECT_EQ(card.InputCounter(), after);
      std::vector<std::int32_t> want = start;
      want[row.jog_axis] += after * static_cast<std::int32_t>(row.ratio);
      EXPECT_EQ(card.Joints(), want) << "after " << after << " counts";
    }
    card.Tick(20);
    EXPECT_EQ(card.Joints()[row.jog_axis], start[row.jog_axis] + row.counts * static_cast<std::int32_t>(row.ratio));
    EXPECT_EQ(card.GroupState(0), GP_PUB_EXT_MPG);
    EXPECT_EQ(card.GroupError(0), kOk);
  }
}

TEST(RobotHandWheel, InTheWorldTheToolMovesAlongTheJogAxisByTheCountsTimesTheRatio) {
  // X, Y and Z in thousandths of the arms' unit, C in thousandths of a
  // degree; the tool stays on its line within a pulse of the joints. 400
  // counts a cycle turn the wrist 0.8 degrees a cycle, within the limit.
  for (std::uint32_t axis = 0; axis < 4; ++axis) {
    SCOPED_TRACE(axis);
    HandWheelCard card(1, axis, 2);
    const std::vector<double> start = card.Tool();
    card.Turn(-2600, 400000);
    for (const std::int32_t after : {-400, -800, -1200, -1600, -2000, -2400, -2600}) {
      card.Tick();
      EXPECT_EQ(card.InputCounter(), after);
      const std::vector<double> tool = card.Tool();
      for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(tool[i], start[i] + (i == axis ? 2.0 * after : 0.0), 10.0) << "place " << i;
      }
    }
    EXPECT_EQ(card.GroupState(0), GP_PUB_EXT_MPG);
    EXPECT_EQ(card.GroupError(0), kOk);
  }
}

TEST(RobotHandWheel, ANewJogAxisOrCoordinateSystemFollowsOnFromWhereTheRobotStands) {
  HandWheelCard card(0, 0, 4);
  const std::vector<std::int32_t> start = card.Joints();
  card.Turn(500);
  card.Tick();
  ASSERT_EQ(card.Joints()[0], start[0] + 2000);
  ASSERT_EQ(card.SetParam(FWP_GP_JOG_AXIS, 0, 1), kOk);
  card.Turn(300);
  card.Tick(3);
  std::vector<std::int32_t> want = start;
  want[0] += 2000;
  want[1] += 1200;
  EXPECT_EQ(card.Joints(), want);
  EXPECT_EQ(card.GroupState(0), GP_PUB_EXT_MPG);

  // The world: Y from the pose of the change.
  ASSERT_EQ(card.SetParam(FWP_GP_CSYS, 0, 1), kOk);
  const std::vector<double> tool = card.Tool();
  card.Turn(250);
  card.Tick(3);
  const std::vector<double> now = card.Tool();
  EXPECT_NEAR(now[0], tool[0], 10.0);
  EXPECT_NEAR(now[1], tool[1] + 1000.0, 10.0);
  EXPECT_NEAR(now[3], tool[3], 2.0);
}

TEST(RobotHandWheel, SwitchedOffTheRobotStandsAndMovesAgain) {
  HandWheelCard card(0, 0, 1);
  card.Turn(700);
  card.Tick();
  const std::vector<std::int32_t> left = card.Joints();
  EXPECT_EQ(card.Off(), kOk);
  EXPECT_EQ(card.GroupState(0), GP_PUB_READY);
  for (int m = 0; m < 4; ++m) EXPECT_EQ(card.State(m), AX_STATE_READY) << m;
  EXPECT_EQ(card.fw().ExtDrive().mode, 0);
  EXPECT_EQ(card.fw().ExtDrive().users, 0);
  card.Turn(900);
  card.Tick(5);
  EXPECT_EQ(card.Joints(), left);
  EXPECT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_REL, {1000, 0, 0, 0}), kOk);
  EXPECT_EQ(card.Position(0), left[0] + 1000);
}

TEST(RobotHandWheel, AFailureStopsTheRobotInErrorStopAndTheResetFollowsOn) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> pose;
    std::uint32_t csys;
    std::uint32_t ratio;
    std::int64_t counts;
    std::uint32_t rate;
    FwResult group_code;
    FwResult member_code;
    std::int64_t back;      // turned after the reset, at one count a cycle
    std::int32_t j1_limit;  // J1's positive soft limit, pulses (0: the default)
  };
  const Case cases[] = {
      // J1 against a positive soft limit at 3 degrees.
      {"soft limit", {0, 90000, 0, 0}, 0, 1, 5000, kMaxHandWheelRate, MVX_ERR_RB_SOFTWARE_POSITIVE_LIMIT_EXCEEDED,
       MVX_ERR_AX_POSITIVE_SOFT_LIMIT_EXCEEDED, -300, 3000},
      // Almost stretched (J2 10 degrees), the tool out along X past the reach.
      {"reach", {0, 10000, 0, 0}, 1, 10, 5000, 1000, MVX_ERR_RB_AREA_EXCEEDED, MVX_ERR_AX_AREA_EXCEEDED, -100, 0},
      // 100 units in one cycle turn the elbow far more than a degree.
      {"speed", {0, 90000, 0, 0}, 1, 100, 1000, kMaxHandWheelRate, MVX_ERR_RB_SPEED_TOO_HIGH,
       MVX_ERR_AX_ANGLE_EXCEEDS_MAX_ROTATION_ANGLE, -50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandWheelCard card(c.csys, 0, c.ratio, c.pose);
    if (c.j1_limit != 0) {
      ASSERT_EQ(card.SetParam(FWP_AX_SW_PEL_VALUE, 0, static_cast<std::uint32_t>(c.j1_limit)), kOk);
    }
    const std::vector<std::int32_t> start = card.Joints();
    card.Turn(c.counts, c.rate);
    ASSERT_TRUE(card.TickUntil([&] { return card.GroupState(0) == GP_PUB_ERROR_STOP; }, 10000));
    EXPECT_EQ(card.GroupError(0), c.group_code);
    bool member = false;
    for (int m = 0; m < 4; ++m) member = member || card.LastError(m) == c.member_code;
    EXPECT_TRUE(member);
    if (c.j1_limit != 0) {
      EXPECT_LT(card.Position(0), c.j1_limit);
      EXPECT_GE(card.Position(0), c.j1_limit - 1000);
    }
    if (c.group_code == MVX_ERR_RB_SPEED_TOO_HIGH) {
      EXPECT_EQ(card.Joints(), start) << "the first cycle failed";
    }
    // It stands, still on the wheel's owner, until the reset.
    const std::vector<std::int32_t> stood = card.Joints();
    card.Turn(200);
    card.Tick(30);
    EXPECT_EQ(card.Joints(), stood);
    EXPECT_EQ(card.fw().ExtDrive().mode, 2);
    EXPECT_EQ(card.fw().ExtDrive().users, 1);
    ASSERT_TRUE(card.TickUntil([&] { return card.fw().HandWheelRemaining() == 0; }, 20000));

    ASSERT_EQ(card.Group(0, GPCMD_RESET_ERROR), kOk);
    EXPECT_EQ(card.GroupState(0), GP_PUB_EXT_MPG);
    const std::vector<double> tool = card.Tool();
    card.Turn(c.back, 1000);
    ASSERT_TRUE(card.TickUntil([&] { return card.fw().HandWheelRemaining() == 0; }, 20000));
    card.Tick();
    EXPECT_EQ(card.GroupError(0), kOk);
    EXPECT_EQ(card.GroupState(0), GP_PUB_EXT_MPG);
    const auto moved = static_cast<std::int32_t>(c.back * c.ratio);
    if (c.csys == 0) {
      EXPECT_EQ(card.Position(0), stood[0] + moved);
    } else {
      EXPECT_NEAR(card.Tool()[0], tool[0] + moved, 10.0);
    }
    EXPECT_EQ(card.Off(), kOk);
    EXPECT_EQ(card.fw().ExtDrive().users, 0);
  }
}


// ---- Paths ----

// A robot segment as the service queues it: kind, the four Cartesian
// words, how it joins the segment before, and an arc's centre and direction
// byte.
GroupCommandRecord RbSeg(std::uint8_t kind, const std::vector<std::int32_t>& words,
                         std::uint8_t mode = kTransitionStop, const std::vector<std::int32_t>& centre = {},
                         std::uint8_t direction = 1) {
  GroupCommandRecord r = GroupCmd(GPCMD_ADD_PATH);
  r.segment_kind = kind;
  r.axis_count = 4;
  r.sub_mode = mode;
  for (int i = 0; i < 4; ++i) r.end[i] = words[i];
  for (std::size_t i = 0; i < centre.size() && i < 3; ++i) r.centre[i] = centre[i];
  r.arc_direction = direction;
  return r;
}

class RobotPathCard : public RobotCard {
 public:
  std::uint32_t Queue(const GroupCommandRecord& s) { return Group(0, s, MoveCmd(0, 1, Fast())); }
  std::uint32_t End() { return Queue(RbSeg(GPCMD_SPEED_ENTRY, {0, 0, 0, 0})); }
  std::uint32_t MoveSel(std::int32_t first, std::int32_t last, std::uint8_t repeat) {
    GroupCommandRecord r = GroupCmd(GPCMD_MOVE_SEL_PATH);
    r.end[0] = first;
    r.end[1] = last;
    r.segment_kind = repeat;
    return Group(0, r);
  }
  double DistanceTo(const std::vector<double>& p) {
    double w[4];
    World(w);
    return std::hypot(w[0] - p[0], w[1] - p[1]);
  }
  // Runs the path to its end; the world position whenever another entry
  // starts, and the position at the end.
  std::vector<std::vector<double>> RunRecordingStarts(int bound = 40000) {
    std::vector<std::vector<double>> starts;
    std::uint32_t index = GroupStatus(0).path_index_plus1;
    for (int i = 0; i < bound && GroupState(0) != GP_PUB_READY && GroupState(0) != GP_PUB_ERROR_STOP; ++i) {
      Tick();
      const std::uint32_t now = GroupStatus(0).path_index_plus1;
      if (now != index) {
        double w[4];
        World(w);
        starts.push_back({w[0], w[1], w[2], w[3]});
        index = now;
      }
    }
    EXPECT_EQ(GroupState(0), GP_PUB_READY);
    return starts;
  }
};

TEST(RobotPaths, QueuedSegmentsKeepTheirCartesianTargetsAndTheRobotLandsOnThem) {
  RobotPathCard card;
  ASSERT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_REL, {0, 90000, 0, 0}), kOk);  // (250, 250), C 90 degrees
  // A line, an arc through three points (its centre solved by the host),
  // a relative line from the arc's end.
  ASSERT_EQ(card.Queue(RbSeg(GPCMD_RB_MOVE_LINEAR_ABS, {300000, 100000, 0, 90000})), kOk);
  ASSERT_EQ(card.Queue(RbSeg(GPCMD_CMD142, {200000, 100000, 0, 90000}, kTransitionStop, {250000, 100000, 0})), kOk);
  ASSERT_EQ(card.Queue(RbSeg(GPCMD_RB_MOVE_LINEAR_REL, {0, 150000, 1000, 0})), kOk);
  // An unreachable target is refused and queues nothing.
  EXPECT_EQ(card.Queue(RbSeg(GPCMD_RB_MOVE_LINEAR_ABS, {500009, 0, 0, 0})), MVX_ERR_RB_AREA_EXCEEDED);
  ASSERT_EQ(card.End(), kOk);
  EXPECT_EQ(card.GroupStatus(0).queued_segments, 3);
  const GroupRecord& G = card.Record(0);
  // The relative line became an absolute one with the queue's end added.
  EXPECT_EQ(G.slots[2].command.segment_kind, GPCMD_RB_MOVE_LINEAR_ABS);
  const std::int32_t third[4] = {200000, 250000, 1000, 90000};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(G.slots[2].command.end[i], third[i]) << i;

  ASSERT_EQ(card.Group(0, GPCMD_MOVE_PATH), kOk);
  const std::vector<std::vector<double>> starts = card.RunRecordingStarts();
  EXPECT_EQ(card.GroupError(0), kOk);
  ASSERT_GE(starts.size(), 2u);
  EXPECT_LT(std::hypot(starts[0][0] - 300000, starts[0][1] - 100000), 20.0);
  EXPECT_LT(std::hypot(starts[1][0] - 200000, starts[1][1] - 100000), 20.0);
  double w[4];
  card.World(w);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i], third[i], 10) << i;
}

TEST(RobotPaths, TheArcOfAPathStaysOnItsCircle) {
  RobotPathCard card;
  ASSERT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_DIRECT_ABS, {300000, 100000, 0, 90000}), kOk);
  ASSERT_EQ(card.Queue(RbSeg(GPCMD_RB_MOVE_ARC_ABS, {200000, 100000, 0, 90000}, kTransitionStop, {250000, 100000, 0},
                             0xFF)),
            kOk);
  ASSERT_EQ(card.End(), kOk);
  ASSERT_EQ(card.Group(0, GPCMD_MOVE_PATH), kOk);
  double worst = 0.0;
  double highest = 100000;
  for (int i = 0; i < 40000 && card.GroupState(0) != GP_PUB_READY; ++i) {
    card.Tick();
    double p[4];
    card.World(p);
    worst = std::max(worst, std::fabs(std::hypot(p[0] - 250000, p[1] - 100000) - 50000));
    highest = std::max(highest, p[1]);
  }
  EXPECT_EQ(card.GroupError(0), kOk);
  EXPECT_LT(worst, 20.0);
  // Direction byte 0xFF turns counter-clockwise: over the top of the circle.
  EXPECT_NEAR(highest, 150000, 20.0);
  EXPECT_LT(card.DistanceTo({200000, 100000}), 10.0);
}

TEST(RobotPaths, ARestartedRangeRunsItsFirstSlotFromWhereTheRobotStands) {
  RobotPathCard card;
  ASSERT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_REL, {0, 90000, 0, 0}), kOk);
  const std::vector<double> a = {300000, 150000};
  const std::vector<double> b = {200000, 150000};
  const std::vector<double> c = {200000, 300000};
  for (const std::vector<double>& p : {a, b, c}) {
    ASSERT_EQ(card.Queue(RbSeg(GPCMD_RB_MOVE_LINEAR_ABS, {static_cast<std::int32_t>(p[0]),
                                                          static_cast<std::int32_t>(p[1]), 0, 90000})),
              kOk);
  }
  ASSERT_EQ(card.End(), kOk);
  // Entries 1 and 2 twice: from the start to b, to c, back to b (its slot
  // planned again from c), to c.
  ASSERT_EQ(card.MoveSel(1, 2, 1), kOk);
  const std::vector<std::vector<double>> starts = card.RunRecordingStarts();
  EXPECT_EQ(card.GroupError(0), kOk);
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_LT(std::hypot(starts[0][0] - b[0], starts[0][1] - b[1]), 20.0);
  EXPECT_LT(std::hypot(starts[1][0] - c[0], starts[1][1] - c[1]), 20.0);
  EXPECT_LT(std::hypot(starts[2][0] - b[0], starts[2][1] - b[1]), 20.0);
  EXPECT_LT(card.DistanceTo(c), 10.0);
  // The range ran without entry 0: the robot never went to a.
}

TEST(RobotPaths, ASegmentTheRobotCannotReachWhenLoadedEndsTheRun) {
  RobotPathCard card;
  ASSERT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_REL, {0, 90000, 0, 0}), kOk);
  ASSERT_EQ(card.Queue(RbSeg(GPCMD_RB_MOVE_LINEAR_ABS, {300000, 100000, 0, 90000})), kOk);
  ASSERT_EQ(card.End(), kOk);
  // J1 may not pass 10 degrees: the line's end is out of bounds by the time
  // the run starts.
  ASSERT_EQ(card.SetParam(FWP_AX_SW_MEL_VALUE, 0, static_cast<std::uint32_t>(-10000)), kOk);
  EXPECT_EQ(card.Group(0, GPCMD_MOVE_PATH), MVX_ERR_GP_PATH_BUFFER_OVERFLOW);
  card.Tick(5);
  EXPECT_EQ(card.GroupState(0), GP_PUB_READY);
  EXPECT_EQ(card.Position(1), 90000);
}

}  // namespace
}  // namespace grouptest

namespace grouptest {
namespace {

// The largest change of the path velocity from one cycle to the next while
// the path index reads `index`, running the robot's path to its end.
double SteepestStepIn(RobotPathCard& card, std::int32_t index) {
  double steepest = 0.0;
  std::int32_t prev = card.GroupStatus(0).command_velocity;
  for (int i = 0; i < 40000 && card.GroupState(0) != GP_PUB_READY && card.GroupState(0) != GP_PUB_ERROR_STOP; ++i) {
    card.Tick();
    const GroupStatusBlock st = card.GroupStatus(0);
    if (st.path_index_plus1 == index) steepest = std::max(steepest, std::fabs(double(st.command_velocity - prev)));
    prev = st.command_velocity;
  }
  return steepest;
}

TEST(RobotPaths, SCurveSegmentsAreShapedWithThePercentageTheirJerksArePlannedWith) {
  // Two S-curve lines in stop mode at 100 / 1,000; the second runs on the
  // path's other channel, in which a plain group's segment may have left a
  // percentage of its own. Either way the robot's ramps take the shape of
  // its first joint's percentage p, with which their jerks are planned: a
  // peak acceleration of the mean rate / (1 - p), twice it at 50 %.
  struct Row {
    float left;  // the percentage left in the channel
    int percent;  // the first joint's
  };
  for (const Row& row : {Row{0, 50}, Row{0, 10}, Row{10, 50}, Row{50, 10}}) {
    SCOPED_TRACE(std::to_string(row.left) + " left, joint's " + std::to_string(row.percent));
    RobotPathCard card;
    ASSERT_EQ(card.SetParam(FWP_AX_JERK_PERCENT, 0, static_cast<std::uint32_t>(row.percent)), kOk);
    ASSERT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_DIRECT_ABS, {250000, 250000, 0, 90000}), kOk);
    card.Record(0).channel[1].jerk_percent = row.left;
    const Profile p{0, 100000, 1000000, 1000000};
    const AxisCommandRecord speed = SCurveMoveCmd(0, 1, p);
    ASSERT_EQ(card.Group(0, RbSeg(GPCMD_RB_MOVE_LINEAR_ABS, {250000, 200000, 0, 90000}), speed), kOk);
    ASSERT_EQ(card.Group(0, RbSeg(GPCMD_RB_MOVE_LINEAR_ABS, {200000, 200000, 0, 90000}), speed), kOk);
    ASSERT_EQ(card.Group(0, RbSeg(GPCMD_SPEED_ENTRY, {0, 0, 0, 0}), speed), kOk);
    ASSERT_EQ(card.Group(0, GPCMD_MOVE_PATH), kOk);
    const double steepest = SteepestStepIn(card, 2);
    EXPECT_EQ(card.GroupState(0), GP_PUB_READY);
    EXPECT_EQ(card.GroupError(0), kOk);
    const double peak = 1000.0 / (1.0 - row.percent / 100.0);  // per cycle
    EXPECT_NEAR(steepest, peak, 0.03 * peak);
    EXPECT_LT(card.DistanceTo({200000, 200000}), 10.0);
  }
}

}  // namespace
}  // namespace grouptest

namespace grouptest {
namespace {

// From joints (0, 90, 0, 0), robot move `code` to `words` with the speed
// block the driver sends (rates in the words; the card shapes an S-curve).
void StartFromBent(RobotCard& card, std::uint8_t code, const std::vector<std::int32_t>& words, const Profile& p,
                   bool s_curve) {
  ASSERT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_ABS, {0, 90000, 0, 0}), kOk);
  GroupCommandRecord r = GroupCmd(code);
  r.axis_count = 4;
  for (int i = 0; i < 4; ++i) r.end[i] = words[i];
  AxisCommandRecord speed = MoveCmd(0, 1, p);
  speed.speed.profile_type = s_curve ? 1 : 0;
  ASSERT_EQ(card.Group(0, r, speed), kOk);
}

// The path velocity of a robot motion cycle by cycle (pulses/s), with the
// steepest step and the steepest change of step (its acceleration's jump).
struct VelocityTrace {
  std::vector<double> v;
  double Steepest() const {
    double most = 0.0;
    for (std::size_t i = 1; i < v.size(); ++i) most = std::max(most, std::fabs(v[i] - v[i - 1]));
    return most;
  }
  // The steps from and to rest aside (a start velocity steps there).
  double SteepestJump() const {
    double most = 0.0;
    for (std::size_t i = 2; i < v.size(); ++i) {
      if (v[i] == 0.0 || v[i - 2] == 0.0) continue;
      most = std::max(most, std::fabs((v[i] - v[i - 1]) - (v[i - 1] - v[i - 2])));
    }
    return most;
  }
  double Top() const { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }
};

// An S-curve robot motion at VelHigh 100 and Acc = Dec 1,000 (per degree or
// unit; the driver's speed block, the card shaping the S-curve), from
// joints (0, 90, 0, 0): stopped while it still accelerates, or raised above
// its driving velocity and stopped there. Every cycle the velocity changes
// within the S-curve's peak rate (twice the mean) and its acceleration by a
// small share of that, never above the velocity in force; the stop stands
// within Dec of its peak and the robot is ready without error.
TEST(RobotSCurveEvents, StopsInTheAccelerationAndAboveTheDrivingVelocityKeepTheRates) {
  struct Row {
    const char* name;
    std::uint8_t code;
    std::vector<std::int32_t> words;
    double stop_at;         // the velocity (share of VelHigh) at which it stops while accelerating; 0: none
    std::int32_t raise_to;  // a change once it cruises, and the stop once it runs at it; 0: none
  };
  const Row rows[] = {
      {"joint move stopped at 20 % of its ramp", GPCMD_RB_MOVE_REL, {120000, 0, 0, 0}, 0.2, 0},
      {"joint move stopped at 60 % of its ramp", GPCMD_RB_MOVE_REL, {120000, -40000, 0, 0}, 0.6, 0},
      {"line stopped at 30 % of its ramp", GPCMD_RB_MOVE_LINEAR_ABS, {250000, 100000, 0, 90000}, 0.3, 0},
      {"line stopped at 80 % of its ramp", GPCMD_RB_MOVE_LINEAR_ABS, {250000, 100000, 0, 90000}, 0.8, 0},
      {"joint move raised to 150, then stopped", GPCMD_RB_MOVE_REL, {200000, 0, 0, 0}, 0, 150000},
      {"line raised to 150, then stopped", GPCMD_RB_MOVE_LINEAR_ABS, {250000, 100000, 0, 90000}, 0, 150000},
  };
  const Profile p{0, 100000, 1000000, 1000000};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RobotCard card;
    StartFromBent(card, row.code, row.words, p, true);
    if (HasFatalFailure()) return;
    VelocityTrace trace;
    enum class Step { kRunning, kRaised, kStopped } step = Step::kRunning;
    double top = p.vd;
    int stopped_at = 0;
    double peak_after_stop = 0.0;
    for (int i = 0; i < 20000 && card.GroupState(0) != GP_PUB_READY && card.GroupState(0) != GP_PUB_ERROR_STOP; ++i) {
      card.Tick();
      const double v = card.Record(0).channel[0].velocity;
      trace.v.push_back(v);
      if (step == Step::kStopped) {
        if (v >= peak_after_stop) {
          peak_after_stop = v;
          stopped_at = i;
        }
        continue;
      }
      const bool stop_now = row.raise_to == 0 ? v >= row.stop_at * p.vd : step == Step::kRaised && v >= row.raise_to - 1;
      if (stop_now) {
        card.PostGroup(0, GroupCmd(GPCMD_STOP_DEC));
        step = Step::kStopped;
        peak_after_stop = v;
        stopped_at = i;
      } else if (row.raise_to != 0 && step == Step::kRunning && v >= p.vd - 1) {
        AxisCommandRecord change = MoveCmd(0, 1, Profile{0, row.raise_to, 1, 1});
        change.speed.profile_type = 0;  // by value
        card.PostGroup(0, GroupCmd(GPCMD_CHANGE_VEL), change);
        top = row.raise_to;
        step = Step::kRaised;
      }
    }
    ASSERT_EQ(step, Step::kStopped) << "the stop came while the robot moved";
    EXPECT_EQ(card.GroupState(0), GP_PUB_READY);
    EXPECT_EQ(card.GroupError(0), kOk);
    const double peak_step = 2.0 * p.acc / 1000.0;  // pulses/s a cycle
    EXPECT_LE(trace.Steepest(), peak_step * 1.1 + 2.0) << "a ramp steeper than the S-curve's peak";
    // The jerk of a ramp over span w at mean rate Dec is 4 Dec^2 / w: the
    // acceleration's over the whole ramp, or the stop's from its peak (a
    // shorter span, a steeper jerk); a half more for the cycles that end a
    // phase on its mark.
    const double jerk = 4.0 * p.dec * p.dec / std::min<double>(p.vd, peak_after_stop) * 1e-6;
    EXPECT_LE(trace.SteepestJump(), jerk * 1.5 + 5.0) << "the acceleration jumps";
    EXPECT_LE(trace.Top(), top + 2.0) << "above the velocity in force";
    // From its peak the stop brakes at Dec, with half of the ramp's jerk.
    const double cycles = static_cast<double>(trace.v.size()) - stopped_at;
    EXPECT_LE(cycles, (peak_after_stop / p.dec + 0.5 * peak_after_stop / p.dec) * 1000.0 * 1.1 + 10.0)
        << "the stop takes too long";
  }
}

}  // namespace
}  // namespace grouptest

namespace grouptest {
namespace {

// A robot with a start velocity (VelLow 20, VelHigh 100, Acc = Dec 1,000)
// paused on a joint move or a line, then stopped: standing paused it stays
// where it stands; still braking below its start velocity it ends there,
// never stepping up to the start velocity to brake from it. Ready, no error.
TEST(RobotPauses, AStopOfAPausedRobotNeverMovesItOn) {
  struct Row {
    const char* name;
    std::uint8_t code;
    std::vector<std::int32_t> words;
    bool at_rest;  // stopped standing paused, or while the pause brakes below VelLow
  };
  const Row rows[] = {
      {"joint move, standing paused", GPCMD_RB_MOVE_REL, {90000, 0, 0, 0}, true},
      {"joint move, braking below VelLow", GPCMD_RB_MOVE_REL, {90000, 0, 0, 0}, false},
      {"line, standing paused", GPCMD_RB_MOVE_LINEAR_ABS, {250000, 100000, 0, 90000}, true},
      {"line, braking below VelLow", GPCMD_RB_MOVE_LINEAR_ABS, {250000, 100000, 0, 90000}, false},
  };
  const Profile p{20000, 100000, 1000000, 1000000};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RobotCard card;
    ASSERT_EQ(card.MoveAndRun(GPCMD_RB_MOVE_ABS, {0, 90000, 0, 0}), kOk);
    ASSERT_EQ(card.Move(row.code, row.words, p), kOk);
    for (int i = 0; i < 5000 && card.Record(0).channel[0].velocity < p.vd; ++i) card.Tick();
    card.PostGroup(0, GroupCmd(GPCMD_PAUSE));
    const auto velocity = [&] { return static_cast<double>(card.Record(0).channel[0].velocity); };
    for (int i = 0; i < 5000; ++i) {
      card.Tick();
      if (row.at_rest ? card.GroupState(0) == GP_PUB_PAUSED : velocity() > 0.0 && velocity() < 0.6 * p.vs) break;
    }
    const double before = velocity();
    ASSERT_TRUE(row.at_rest ? before == 0.0 : before > 0.0 && before < 0.6 * p.vs) << before;
    std::vector<std::int32_t> at;
    for (int m = 0; m < 4; ++m) at.push_back(card.Position(m));
    card.PostGroup(0, GroupCmd(GPCMD_STOP_DEC));
    double top = 0.0;
    for (int i = 0; i < 5000 && card.GroupState(0) != GP_PUB_READY && card.GroupState(0) != GP_PUB_ERROR_STOP; ++i) {
      card.Tick();
      top = std::max(top, velocity());
    }
    EXPECT_EQ(card.GroupState(0), GP_PUB_READY);
    EXPECT_EQ(card.GroupError(0), kOk);
    EXPECT_LE(top, before) << "the stop steps up to the start velocity";
    // Still braking, the stop may end the cycle's step the arm was taking.
    const double most = before / 1000.0 + 2.0;
    for (int m = 0; m < 4; ++m) EXPECT_LE(std::abs(card.Position(m) - at[m]), most) << "joint " << m;
  }
}

}  // namespace
}  // namespace grouptest

namespace grouptest {
namespace {

// A later change to the very velocity a lowering ramp has reached in that
// cycle (a resume during a pause's braking may meet it so) holds the robot
// there: it neither runs on down to the first change's velocity nor stands.
// S-curve and trapezoid, a joint move and a line, VelHigh 100, Acc = Dec
// 1,000, a change to 50 and, during its ramp, one to where it is.
TEST(RobotChanges, AChangeToTheVelocityALoweringHasReachedHoldsItThere) {
  struct Row {
    const char* name;
    std::uint8_t code;
    std::vector<std::int32_t> words;
    bool s_curve;
  };
  const Row rows[] = {
      {"joint move, S-curve", GPCMD_RB_MOVE_REL, {200000, 0, 0, 0}, true},
      {"joint move, trapezoid", GPCMD_RB_MOVE_REL, {200000, 0, 0, 0}, false},
      {"line, S-curve", GPCMD_RB_MOVE_LINEAR_ABS, {250000, 50000, 0, 90000}, true},
      {"line, trapezoid", GPCMD_RB_MOVE_LINEAR_ABS, {250000, 50000, 0, 90000}, false},
  };
  const Profile p{0, 100000, 1000000, 1000000};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RobotCard card;
    StartFromBent(card, row.code, row.words, p, row.s_curve);
    if (HasFatalFailure()) return;
    const auto velocity = [&] { return static_cast<double>(card.Record(0).channel[0].velocity); };
    const auto change = [&](std::int32_t v) {
      AxisCommandRecord c = MoveCmd(0, 1, Profile{0, v, 1, 1});
      c.speed.profile_type = 0;  // by value
      return card.Group(0, GroupCmd(GPCMD_CHANGE_VEL), c);
    };
    for (int i = 0; i < 5000 && velocity() < p.vd - 1; ++i) card.Tick();
    ASSERT_EQ(change(50000), kOk);
    for (int i = 0; i < 5000 && velocity() > 75000; ++i) card.Tick();
    // Taken before the cycle steps: at the velocity the ramp has now.
    const auto held = static_cast<std::int32_t>(velocity());
    ASSERT_GT(held, 60000);
    ASSERT_EQ(change(held), kOk);
    double low = velocity();
    for (int i = 0; i < 300; ++i) {
      card.Tick();
      low = std::min(low, velocity());
    }
    EXPECT_GT(low, held - 20000) << "the arm runs on down to the first change's velocity";
    EXPECT_NEAR(velocity(), held, 2000) << "held at the velocity the later change asked for";
    for (int i = 0; i < 20000 && card.GroupState(0) != GP_PUB_READY; ++i) card.Tick();
    EXPECT_EQ(card.GroupState(0), GP_PUB_READY);
    EXPECT_EQ(card.GroupError(0), kOk);
  }
}

}  // namespace
}  // namespace grouptest
