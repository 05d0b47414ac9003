// The driver's SCARA robot: its kinematics against worked values and
// against the firmware's, then the robot exports against the real card
// service and firmware in this process on a VRN-9641K (and one card without
// a robot), over the card's real pipe.
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "simcard/driver/robot.h"
#include "simcard/driver/scara.h"
#include "simcard/firmware/robot.h"
#include "simcard/protocol/fw_params.h"
#include "tests/simcard/driver/opened_card.h"

namespace {

using motiontest::OpenedCardTest;
using motiontest::ServiceCard;
using motiontest::WaitUntil;
using tessa::GpHandleBlock;

void Arms(GpHandleBlock& g, double l1, double l2, double l3, std::uint8_t hand = 0) {
  g.arm_length[0] = l1;
  g.arm_length[1] = l2;
  g.arm_length[2] = l3;
  g.hand_mode = hand;
}

TEST(ScaraKinematics, TheWorkedExample) {
  GpHandleBlock g;
  Arms(g, 200, 150, 0);
  const double joints[4] = {0, 90, 0, 0};
  double w[4];
  tessa::TessaScaraForward(w, joints, g);
  EXPECT_NEAR(w[0], 200, 1e-9);
  EXPECT_NEAR(w[1], 150, 1e-9);
  EXPECT_EQ(w[2], 0);
  EXPECT_EQ(w[3], 90);
  double j[4];
  ASSERT_EQ(tessa::TessaScaraInverse(g, w, j), MVX_SUCCESS);
  EXPECT_NEAR(j[0], 0, 1e-9);
  EXPECT_NEAR(j[1], 90, 1e-9);
  EXPECT_NEAR(j[3], 0, 1e-9);
  g.hand_mode = 1;
  ASSERT_EQ(tessa::TessaScaraInverse(g, w, j), MVX_SUCCESS);
  EXPECT_NEAR(j[0], 73.7398, 5e-5);
  EXPECT_NEAR(j[1], -90, 1e-9);
  EXPECT_NEAR(j[3], 106.2602, 5e-5);
  double arm[3];
  tessa::TessaScaraLinkEnd(arm, joints, g);
  EXPECT_NEAR(arm[0], 200, 1e-9);
  EXPECT_NEAR(arm[1], 150, 1e-9);
  EXPECT_EQ(arm[2], 0);
}

TEST(ScaraKinematics, ReachSnapAndCoupling) {
  GpHandleBlock g;
  Arms(g, 200, 150, 0);
  double j[4];
  const double stretched[4] = {350, 0, 0, 0};
  ASSERT_EQ(tessa::TessaScaraInverse(g, stretched, j), MVX_SUCCESS);
  EXPECT_EQ(j[1], 0.0);
  // Without members the factor is 1: one pulse of J1 sweeps 350 x pi / 180.
  const double near[4] = {350 + 6.0, 0, 0, 0};
  EXPECT_EQ(tessa::TessaScaraInverse(g, near, j), MVX_SUCCESS);
  const double far[4] = {350 + 6.2, 0, 0, 0};
  EXPECT_EQ(tessa::TessaScaraInverse(g, far, j), MVX_ERR_RB_AREA_EXCEEDED);
  // Coupling 3 / 2: Z follows J4; a denominator of 0 adds no term.
  g.rz_coupling = 1;
  g.rz_numerator = 3;
  g.rz_denominator = 2;
  const double joints[4] = {10, 20, 5, 40};
  double w[4];
  tessa::TessaScaraForward(w, joints, g);
  EXPECT_DOUBLE_EQ(w[2], 5 + 3.0 * 40 / 2);
  ASSERT_EQ(tessa::TessaScaraInverse(g, w, j), MVX_SUCCESS);
  EXPECT_NEAR(j[2], 5, 1e-9);
  g.rz_denominator = 0;
  tessa::TessaScaraForward(w, joints, g);
  EXPECT_EQ(w[2], 5);
  ASSERT_EQ(tessa::TessaScaraInverse(g, w, j), MVX_SUCCESS);
  EXPECT_NEAR(j[2], 5, 1e-9);
}

// The driver's world values in units and the firmware's in thousandths
// describe the same poses.
TEST(ScaraKinematics, DriverAndFirmwareAgree) {
  for (std::uint8_t hand : {0, 1}) {
    for (bool coupled : {false, true}) {
      GpHandleBlock g;
  Arms(g, 250, 200, 50, hand);
      simcard::fw::RobotKinematics k{};
      simcard::fw::RbSetArmLength(k, 0, 250000);
      simcard::fw::RbSetArmLength(k, 1, 200000);
      simcard::fw::RbSetArmLength(k, 2, 50000);
      k.hand_mode = hand;
      if (coupled) {
        g.rz_coupling = 1;
        g.rz_numerator = 1;
        g.rz_denominator = 4;
        k.rz_coupling = 1;
        k.rz_numerator = 1;
        k.rz_denominator = 4;
        k.rz_factor = 1 * 1000.0 / 4;
      }
      const std::vector<std::vector<double>> poses = {
          {0, 90, 0, 0}, {30, 60, 12.5, -45}, {-120, -35, -3, 10}, {170, 120, 0, 200}, {45, -90, 7, 0}};
      for (const std::vector<double>& pose : poses) {
        SCOPED_TRACE(testing::Message() << "hand " << int{hand} << " coupled " << coupled << " J1 " << pose[0]);
        double w[4];
        tessa::TessaScaraForward(w, pose.data(), g);
        // The firmware's joints: Z in thousandths.
        const double fj[4] = {pose[0], pose[1], pose[2] * 1000, pose[3]};
        double c[4];
        simcard::fw::RbForward(k, fj, c);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(c[i], w[i] * 1000, 1e-6) << i;
        double dj[4];
        double fk[4];
        ASSERT_EQ(tessa::TessaScaraInverse(g, w, dj), MVX_SUCCESS);
        ASSERT_EQ(simcard::fw::RbInverse(k, c, fk, true), MVX_SUCCESS);
        EXPECT_NEAR(fk[0], dj[0], 1e-6);
        EXPECT_NEAR(fk[1], dj[1], 1e-6);
        EXPECT_NEAR(fk[2], dj[2] * 1000, 1e-3);
        EXPECT_NEAR(fk[3], dj[3], 1e-6);
      }
    }
  }
}

// ---- Against the service ----

constexpr std::uint32_t kCard = 0xAE000000;

// Axis 0 runs 1000 / 3 pulses per degree; every joint may run 100,000
// pulses/s.
std::vector<ServiceCard::Param> Params() {
  std::vector<ServiceCard::Param> p{{simcard::FWP_AX_PLS_PER_UNIT, 0, 1000}, {simcard::FWP_AX_PPU_DENOMINATOR, 0, 3}};
  for (std::uint8_t a = 0; a < 4; ++a) p.push_back({simcard::FWP_AX_MAX_VEL, a, 100000});
  return p;
}

class DriverRobot : public OpenedCardTest {
 protected:
  DriverRobot() : OpenedCardTest(kCard, Params()) {}

  static GpHandleBlock& Rec(MvxHandle g) { return *static_cast<GpHandleBlock*>(g); }
  std::uint32_t HostPosts() { return simcard::fw::AtomicLoad(card_.shared().group_handshake[0].host); }
  bool WaitReady(MvxHandle r) {
    return WaitUntil([&] {
      std::uint16_t s = 0;
      return Mvx_RbGetState(r, &s) == MVX_SUCCESS && (s == MVX_GP_STATE_READY || s == MVX_GP_STATE_ERROR_STOP);
    });
  }
  MvxHandle Open() {
    MvxHandle r = nullptr;
    EXPECT_EQ(Mvx_RbOpen(dev_, &r), MVX_SUCCESS);
    return r;
  }
  // 60 units (degrees of J1) a second, 300 a second squared.
  static void Quick(MvxHandle r) {
    EXPECT_EQ(Mvx_SetF64Property(r, MVX_PROP_RB_VEL_HIGH, 60.0), MVX_SUCCESS);
    EXPECT_EQ(Mvx_SetF64Property(r, MVX_PROP_RB_ACC, 300.0), MVX_SUCCESS);
    EXPECT_EQ(Mvx_SetF64Property(r, MVX_PROP_RB_DEC, 300.0), MVX_SUCCESS);
  }
};

TEST_F(DriverRobot, OpenFillsTheRecordAndTwoOpensNeedTwoCloses) {
  MvxHandle r = Open();
  ASSERT_NE(r, nullptr);
  GpHandleBlock& g = Rec(r);
  EXPECT_NE(g.token, 0u);
  EXPECT_EQ(g.member_count, 4);
  EXPECT_EQ(g.last_move_kind, tessa::kRbJointMove);
  EXPECT_EQ(g.arm_length[0], 250.0);  // the card's defaults, in thousandths on the card
  EXPECT_EQ(g.arm_length[2], 100.0);
  EXPECT_EQ(g.profile.vel_high, 8000u);
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(g.members[m].axis->header.tag, HANDLE_TAG_GROUPED_AXIS);
    EXPECT_EQ(g.members[m].axis->owning_group, &g);
  }
  MvxHandle again = Open();
  EXPECT_EQ(again, r);
  EXPECT_EQ(g.robot_open_count, 2);
  EXPECT_EQ(card_.ctx().groups[0].open_count, 1);  // the second open stays in this process
  EXPECT_EQ(Mvx_RbClose(&again), MVX_SUCCESS);
  EXPECT_NE(g.token, 0u);
  EXPECT_EQ(Mvx_RbClose(&r), MVX_SUCCESS);
  EXPECT_EQ(g.token, 0u);
  EXPECT_EQ(g.member_count, 0);
  EXPECT_EQ(card_.ctx().groups[0].open_count, 0);
  EXPECT_EQ(card_.ctx().groups[0].member_count, 0);
  EXPECT_EQ(r, static_cast<MvxHandle>(&g));  // the caller's handle is kept
  // A closed robot: its moves and reads answer the robot code.
  std::uint16_t state = 0;
  EXPECT_EQ(Mvx_RbGetState(r, &state), MVX_ERR_INVALID_ROBOT_HANDLE);
  EXPECT_EQ(Mvx_GetLastError(r), MVX_ERR_INVALID_ROBOT_HANDLE);
  // Its mode is kept whatever the service says: the token 0 names no group.
  const std::int32_t values[1] = {1};
  EXPECT_EQ(Mvx_RbSetMode(r, 2, values, 0), MVX_ERR_INVALID_GROUP_HANDLE);
  EXPECT_EQ(g.robot_mode, 2);
  EXPECT_EQ(Mvx_RbSetMode(r, 3, values, 0), MVX_ERR_INVALID_PARAM);
  EXPECT_EQ(Mvx_RbSetMode(r, 1, values, 1), MVX_ERR_INVALID_PARAM);  // more values than members
}

TEST_F(DriverRobot, OpensFromTwoThreadsMakeOneRecord) {
  MvxHandle a = nullptr;
  MvxHandle b = nullptr;
  MvxErrorCode ra = 1;
  MvxErrorCode rb = 1;
  std::thread t1([&] { ra = Mvx_RbOpen(dev_, &a); });
  std::thread t2([&] { rb = Mvx_RbOpen(dev_, &b); });
  t1.join();
  t2.join();
  ASSERT_EQ(ra, MVX_SUCCESS);
  ASSERT_EQ(rb, MVX_SUCCESS);
  EXPECT_EQ(a, b);
  EXPECT_EQ(Rec(a).robot_open_count, 2);
  EXPECT_EQ(card_.ctx().groups[0].open_count, 1);
  EXPECT_EQ(Mvx_RbClose(&a), MVX_SUCCESS);
  EXPECT_EQ(Mvx_RbClose(&b), MVX_SUCCESS);
  EXPECT_EQ(card_.ctx().groups[0].open_count, 0);
}

TEST_F(DriverRobot, JointMovesScaleByTheFactorAsItIs) {
  MvxHandle r = Open();
  // Nothing moves: answered at once, nothing sent, the values in pulses.
  const std::uint32_t posts = HostPosts();
  double zero[4] = {0, 0, 0, 0};
  std::uint32_t n = 4;
  EXPECT_EQ(Mvx_RbMoveRel(r, zero, &n), MVX_SUCCESS);
  EXPECT_EQ(HostPosts(), posts);
  // 3 degrees of J1 at 1000 / 3 pulses per degree: 1000 pulses, not 999.
  double v[4] = {3, 2, 1, 0};
  EXPECT_EQ(Mvx_RbMoveRel(r, v, &n), MVX_SUCCESS);
  EXPECT_DOUBLE_EQ(v[0], 1000.0);
  EXPECT_DOUBLE_EQ(v[1], 2000.0);
  ASSERT_TRUE(WaitReady(r));
  EXPECT_EQ(card_.CommandPosition(0), 1000);
  EXPECT_EQ(card_.CommandPosition(1), 2000);
  EXPECT_EQ(card_.CommandPosition(2), 1000);
  // Absolute targets in pulses.
  double t[4] = {6, -1, 0, 0.5};
  EXPECT_EQ(Mvx_RbMoveAbs(r, t, &n), MVX_SUCCESS);
  ASSERT_TRUE(WaitReady(r));
  EXPECT_EQ(card_.CommandPosition(0), 2000);
  EXPECT_EQ(card_.CommandPosition(1), -1000);
  EXPECT_EQ(card_.CommandPosition(2), 0);
  EXPECT_EQ(card_.CommandPosition(3), 500);
  // Count and range rules.
  n = 3;
  EXPECT_EQ(Mvx_RbMoveRel(r, v, &n), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(Mvx_RbMoveRel(r, nullptr, &n), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_RbMoveRel(r, v, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  double huge[4] = {1e10, 0, 0, 0};
  EXPECT_EQ(Mvx_RbMoveAbs(r, huge, &n), MVX_ERR_INVALID_INPUT_PARAM);
  Mvx_RbClose(&r);
}

TEST_F(DriverRobot, WorldMovesCheckTheirTargetAndKeepOrScaleTheValues) {
  MvxHandle r = Open();
  Quick(r);
  std::uint32_t n = 4;
  double bend[4] = {0, 90, 0, 0};  // J2 to 90 degrees
  ASSERT_EQ(Mvx_RbMoveRel(r, bend, &n), MVX_SUCCESS);
  ASSERT_TRUE(WaitReady(r));
  double p[4];
  ASSERT_EQ(Mvx_RbGetCmdPosition(r, p, 4), MVX_SUCCESS);
  const std::uint32_t posts = HostPosts();
  // Beyond the reach, or beyond a joint's limit: refused, nothing sent.
  double away[4] = {1000, 0, 0, 0};
  EXPECT_EQ(Mvx_RbMoveDirectRel(r, away, &n), MVX_ERR_INVALID_ROBOT_POINT);
  EXPECT_EQ(Mvx_RbMoveLinearRel(r, away, &n), MVX_ERR_INVALID_ROBOT_POINT);
  // J4's positive limit at 10 degrees (pulses).
  ASSERT_EQ(Mvx_SetI32Property(Rec(r).members[3].axis, MVX_PROP_AX_SW_PEL_VALUE, 10000), MVX_SUCCESS);
  std::uint32_t on = 1;
  ASSERT_EQ(Mvx_SetU32Property(Rec(r).members[3].axis, MVX_PROP_AX_SW_PEL_ENABLE, on), MVX_SUCCESS);
  double turn[4] = {0, 0, 0, 20};  // RZ + 20: J4 to 20 degrees
  EXPECT_EQ(Mvx_RbMoveDirectRel(r, turn, &n), MVX_ERR_ROBOT_ANGLE_EXCEEDED);
  EXPECT_EQ(HostPosts(), posts);
  // Point to point keeps the caller's values; the line leaves them x 1000.
  double d[4] = {-10, 5, 0, 0};
  EXPECT_EQ(Mvx_RbMoveDirectRel(r, d, &n), MVX_SUCCESS);
  EXPECT_EQ(d[0], -10);
  ASSERT_TRUE(WaitReady(r));
  EXPECT_EQ(Rec(r).last_move_kind, tessa::kRbWorldMove);
  double l[4] = {10, -5, 0, 0};
  EXPECT_EQ(Mvx_RbMoveLinearRel(r, l, &n), MVX_SUCCESS);
  EXPECT_EQ(l[0], 10000);
  EXPECT_EQ(l[1], -5000);
  ASSERT_TRUE(WaitReady(r));
  double q[4];
  ASSERT_EQ(Mvx_RbGetCmdPosition(r, q, 4), MVX_SUCCESS);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], p[i], 0.02) << i;
  // A count of 260 is not 4 for a straight move.
  n = 260;
  EXPECT_EQ(Mvx_RbMoveLinearAbs(r, q, &n), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(Mvx_GetLastError(r), MVX_SUCCESS);
  Mvx_RbClose(&r);
}

TEST_F(DriverRobot, ArcsAndTheirCountAndCentreRules) {
  MvxHandle r = Open();
  Quick(r);
  std::uint32_t n = 4;
  double bend[4] = {-30, 90, 0, 0};
  ASSERT_EQ(Mvx_RbMoveRel(r, bend, &n), MVX_SUCCESS);
  ASSERT_TRUE(WaitReady(r));
  double p[4];
  ASSERT_EQ(Mvx_RbGetCmdPosition(r, p, 4), MVX_SUCCESS);
  const std::uint32_t posts = HostPosts();
  // Centre on the start: no circle.
  const double none[3] = {0, 0, 0};
  const double end[4] = {-40, 0, 0, 0};
  EXPECT_EQ(Mvx_RbMoveArcRel(r, none, end, &n, 0), MVX_ERR_INVALID_RADIUS_IN_ROBOT);
  EXPECT_EQ(Mvx_RbMoveArcRel(r, none, end, &n, 2), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(HostPosts(), posts);
  // A count of 260 is 4 in its low byte: the arcs take it.
  n = 260;
  const double centre[3] = {-20, 0, 0};
  EXPECT_EQ(Mvx_RbMoveArcRel(r, centre, end, &n, 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitReady(r));
  double q[4];
  ASSERT_EQ(Mvx_RbGetCmdPosition(r, q, 4), MVX_SUCCESS);
  EXPECT_NEAR(q[0], p[0] - 40, 0.02);
  EXPECT_NEAR(q[1], p[1], 0.02);
  // Back through a middle point, absolute.
  const double middle[3] = {p[0] - 20, p[1] + 20, p[2]};
  EXPECT_EQ(Mvx_RbMoveArcAbs_3P(r, middle, p, &n, 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitReady(r));
  ASSERT_EQ(Mvx_RbGetCmdPosition(r, q, 4), MVX_SUCCESS);
  EXPECT_NEAR(q[0], p[0], 0.02);
  EXPECT_NEAR(q[1], p[1], 0.02);
  EXPECT_EQ(Mvx_GetLastError(r), MVX_SUCCESS);
  Mvx_RbClose(&r);
}

TEST_F(DriverRobot, VelocityScalesByTheLastMoveKind) {
  MvxHandle r = Open();
  GpHandleBlock& g = Rec(r);
  const double F = 1000.0 / 3;  // the robot's factor is J1's
  Quick(r);
  std::uint32_t n = 4;
  double bend[4] = {0, 90, 0, 0};
  ASSERT_EQ(Mvx_RbMoveRel(r, bend, &n), MVX_SUCCESS);
  ASSERT_TRUE(WaitReady(r));
  // A long joint move, changed while it runs: pulses per second, 10 x F.
  double back[4] = {0, -60, 0, 0};
  ASSERT_EQ(Mvx_RbMoveRel(r, back, &n), MVX_SUCCESS);
  EXPECT_EQ(Mvx_RbClose(&r), MVX_ERR_INVALID_ROBOT_STATES);
  EXPECT_NE(g.token, 0u);
  ASSERT_EQ(Mvx_RbChangeVel(r, 10.0), MVX_SUCCESS);
  EXPECT_EQ(card_.ctx().groups[0].speed.drive_vel, static_cast<std::int32_t>(10 * F));
  EXPECT_EQ(g.profile.vel_high, static_cast<std::uint32_t>(10 * F));
  double v = 0;
  ASSERT_TRUE(WaitUntil([&] { return Mvx_RbGetCmdVel(r, &v) == MVX_SUCCESS && std::fabs(v - 10.0) < 0.01; }));
  EXPECT_EQ(Mvx_RbStopDec(r), MVX_SUCCESS);
  ASSERT_TRUE(WaitReady(r));
  EXPECT_EQ(Mvx_RbChangeVel(r, 10.0), MVX_ERR_INVALID_ROBOT_STATES);
  // A world move: thousandths per second. VelHigh 30 units/s (in pulses,
  // 30 x F) runs at VelHigh / F; half of it by rate (still above the start
  // velocity), then 8 units/s.
  ASSERT_EQ(Mvx_SetF64Property(r, MVX_PROP_RB_VEL_HIGH, 30.0), MVX_SUCCESS);
  const double programmed = std::trunc(g.profile.vel_high / F * 1000) / 1000;
  double line[4] = {-100, 0, 0, 0};
  ASSERT_EQ(Mvx_RbMoveLinearRel(r, line, &n), MVX_SUCCESS);
  const bool at_speed =
      WaitUntil([&] { return Mvx_RbGetCmdVel(r, &v) == MVX_SUCCESS && std::fabs(v - programmed) < 0.01; });
  ASSERT_TRUE(at_speed) << v << " " << programmed << " " << Mvx_GetLastError(r);
  EXPECT_EQ(Mvx_RbChangeVelByRate(r, 50), MVX_SUCCESS);
  ASSERT_TRUE(
      WaitUntil([&] { return Mvx_RbGetCmdVel(r, &v) == MVX_SUCCESS && std::fabs(v - programmed / 2) < 0.01; }));
  ASSERT_EQ(Mvx_RbChangeVel(r, 8.0), MVX_SUCCESS);
  EXPECT_EQ(card_.ctx().groups[0].speed.drive_vel, 8000);
  EXPECT_EQ(g.profile.vel_high, static_cast<std::uint32_t>(8 * F));  // kept in pulses
  EXPECT_EQ(Mvx_RbChangeVel(r, -1.0), MVX_ERR_INVALID_ROBOT_DRIVING_VEL_PARAM);
  ASSERT_TRUE(WaitUntil([&] { return Mvx_RbGetCmdVel(r, &v) == MVX_SUCCESS && std::fabs(v - 8.0) < 0.01; }));
  EXPECT_EQ(Mvx_RbStopEmg(r), MVX_SUCCESS);
  ASSERT_TRUE(WaitReady(r));
  Mvx_RbResetError(r);
  Mvx_RbClose(&r);
}

// The card shapes a robot move's S-curve from the rates of its ramps: every
// kind of move hands it the fitted acceleration and deceleration in the
// S-curve words (a jerk there would be taken for a rate and ramp many times
// faster than asked).
TEST_F(DriverRobot, SCurveMovesCarryTheirFittedRatesInTheSCurveWords) {
  MvxHandle r = Open();
  Quick(r);
  std::uint32_t n = 4;
  double bend[4] = {0, 90, 0, 0};
  ASSERT_EQ(Mvx_RbMoveAbs(r, bend, &n), MVX_SUCCESS);
  ASSERT_TRUE(WaitReady(r));
  ASSERT_EQ(Mvx_SetF64Property(r, MVX_PROP_RB_JERK, 1.0), MVX_SUCCESS);
  const double centre[3] = {0, -20, 0};
  const double middle[3] = {20, -20, 0};
  const double arc_end[4] = {0, -40, 0, 0};
  struct Row {
    const char* what;
    std::function<MvxErrorCode()> move;
  };
  double joint[4] = {20, 0, 0, 0};
  double world[4] = {0, -30, 0, 0};
  const Row rows[] = {
      {"joint", [&] { return Mvx_RbMoveRel(r, joint, &n); }},
      {"direct", [&] { return Mvx_RbMoveDirectRel(r, world, &n); }},
      {"line", [&] { return Mvx_RbMoveLinearRel(r, world, &n); }},
      {"arc", [&] { return Mvx_RbMoveArcRel(r, centre, arc_end, &n, 0); }},
      {"arc through three points", [&] { return Mvx_RbMoveArcRel_3P(r, middle, arc_end, &n, 0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    joint[0] = 20;
    world[0] = 0;
    world[1] = -30;
    ASSERT_EQ(row.move(), MVX_SUCCESS);
    const simcard::service::GroupSpeedParams s = card_.ctx().groups[0].speed;
    EXPECT_GT(s.trap_acc, 0);
    EXPECT_EQ(s.s_acc, s.trap_acc);
    EXPECT_EQ(s.s_dec, s.trap_dec);
    ASSERT_TRUE(WaitReady(r));
    EXPECT_EQ(Mvx_GetLastError(r), MVX_SUCCESS);
  }
  Mvx_RbClose(&r);
}

// The card has no jog motion for a robot: a jog says so and nothing moves.
TEST_F(DriverRobot, AJogAnswersNotSupportedAndTheRobotStands) {
  MvxHandle r = Open();
  double before[4];
  ASSERT_EQ(Mvx_RbGetCmdPosition(r, before, 4), MVX_SUCCESS);
  ASSERT_EQ(Mvx_RbSetExtDrive(r, 1), MVX_SUCCESS);
  EXPECT_EQ(Mvx_RbJog(r, 0), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_RbJog(r, 1), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_RbJog(r, 2), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_RbJog(nullptr, 0), MVX_ERR_INVALID_HANDLE);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  double after[4];
  ASSERT_EQ(Mvx_RbGetCmdPosition(r, after, 4), MVX_SUCCESS);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], before[i]) << i;
  EXPECT_EQ(Mvx_RbSetExtDrive(r, 0), MVX_SUCCESS);
  Mvx_RbClose(&r);
}

TEST_F(DriverRobot, PositionReadsAndTheirCountAndTypeRules) {
  MvxHandle r = Open();
  double w[4] = {7, 7, 7, 7};
  EXPECT_EQ(Mvx_RbGetCmdPosition(r, w, 3), MVX_ERR_INVALID_PARAM);
  EXPECT_EQ(w[0], 7);
  EXPECT_EQ(Mvx_RbGetActualPosition(r, w, 4), MVX_SUCCESS);
  EXPECT_NEAR(w[0], 600, 1e-9);  // 250 + 250 + 100 at full stretch
  double pt[3] = {7, 7, 7};
  EXPECT_EQ(Mvx_RbGetArmCmdPosition(r, 4, pt), MVX_ERR_INVALID_PARAM);
  EXPECT_EQ(Mvx_RbGetArmCmdPosition(r, 1, pt), MVX_SUCCESS);
  EXPECT_NEAR(pt[0], 250, 1e-9);
  EXPECT_EQ(Mvx_RbGetArmActualPosition(r, 2, pt), MVX_SUCCESS);
  EXPECT_NEAR(pt[0], 500, 1e-9);
  EXPECT_EQ(Mvx_RbGetArmActualPosition(r, 3, pt), MVX_SUCCESS);
  EXPECT_NEAR(pt[0], 600, 1e-9);
  const double joints[4] = {0, 90, 0, 0};
  EXPECT_EQ(Mvx_RbGetWorldPosFromJoint(r, joints, w), MVX_SUCCESS);
  EXPECT_NEAR(w[0], 250, 1e-9);
  EXPECT_NEAR(w[1], 350, 1e-9);
  EXPECT_EQ(Mvx_RbGetWorldPosFromJoint(r, nullptr, w), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_RbGetCmdPosition(nullptr, w, 4), MVX_ERR_INVALID_HANDLE);
  Mvx_RbClose(&r);
}

// The joints are set as one: a value that becomes no count leaves every
// joint where it was, the ones before it too.
TEST_F(DriverRobot, ASetOfTheActualJointsRefusesWhatIsNoCountAndSetsNone) {
  MvxHandle r = Open();
  const double start[4] = {3.0, 6.0, 9.0, 12.0};
  ASSERT_EQ(Mvx_RbSetActPosition(r, start, 4), MVX_SUCCESS);
  std::int32_t before[4];
  ASSERT_TRUE(WaitUntil([&] {
    for (unsigned a = 0; a < 4; ++a) before[a] = card_.ActualPosition(a);
    return before[0] == 1000 && before[3] != 0;
  }));
  const double inf = std::numeric_limits<double>::infinity();
  for (const double bad : {std::nan(""), inf, -inf, 1e306}) {
    for (int at = 0; at < 4; ++at) {
      double joints[4] = {30.0, 60.0, 90.0, 120.0};
      joints[at] = bad;
      EXPECT_EQ(Mvx_RbSetActPosition(r, joints, 4), MVX_ERR_INVALID_INPUT_PARAM) << bad << " at " << at;
    }
  }
  for (unsigned a = 0; a < 4; ++a) EXPECT_EQ(card_.ActualPosition(a), before[a]) << a;
  Mvx_RbClose(&r);
}

TEST_F(DriverRobot, TheDevicesLastCloseClosesTheRobot) {
  MvxHandle r = Open();
  ASSERT_EQ(Mvx_DevClose(&dev_), MVX_SUCCESS);
  EXPECT_EQ(Rec(r).token, 0u);
  EXPECT_EQ(Rec(r).robot_open_count, 0);
  ASSERT_TRUE(WaitUntil([&] { return card_.ctx().groups[0].open_count == 0; }));
  ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &dev_), MVX_SUCCESS);
  MvxHandle again = Open();
  ASSERT_EQ(again, r);
  EXPECT_EQ(Rec(r).robot_open_count, 1);
  EXPECT_EQ(card_.ctx().groups[0].member_count, 4);
  std::uint32_t n = 4;
  double v[4] = {0, 3, 0, 0};
  EXPECT_EQ(Mvx_RbMoveRel(r, v, &n), MVX_SUCCESS);
  ASSERT_TRUE(WaitReady(r));
  EXPECT_EQ(card_.CommandPosition(1), 3000);
  Mvx_RbClose(&r);
}

// A card without the robot takes the open and refuses it: nothing is
// recorded on either side.
class DriverNoRobot : public OpenedCardTest {
 protected:
  DriverNoRobot() : OpenedCardTest(0xA7000000, {}) {}
};

TEST_F(DriverNoRobot, OpenIsRefusedByTheCard) {
  MvxHandle r = nullptr;
  EXPECT_EQ(Mvx_RbOpen(dev_, &r), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(card_.ctx().groups[0].open_count, 0);
  EXPECT_EQ(card_.ctx().groups[0].member_count, 0);
}

}  // namespace
