// The SCARA robot the way an application drives it: every call through
// libKRVMOT.so and libKrvTessa.so on a VRN-9641K's KrvSimtrakSvc that the
// service manager runs in a fresh root. Arms of 250 and 250 units with a
// tool 100 units out; J1, J2 and J4 in degrees, J3 in units.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/robot_card_e2e.h"
#include "tests/support/temp_root.h"

namespace {

class RobotE2E : public svctest::RobotCardE2E {
 protected:
  // Follows a move started after ArmSampler until the robot stops; `f`
  // gets each of the card's samples of the tool's world position.
  template <typename F>
  void Follow(F f) {
    ASSERT_TRUE(WaitSamplingStarted());
    ASSERT_TRUE(WaitStopped());
    const std::vector<std::vector<double>> way = SampledWorld();
    for (const std::vector<double>& w : way) f(w.data());
    EXPECT_GE(way.size(), 20u) << "too few samples to judge the path";
  }

  // Brings the tool to `w` by a direct move and waits for it to stand.
  void MoveDirectTo(const double (&w)[4]) {
    double to[4] = {w[0], w[1], w[2], w[3]};
    std::uint32_t n = 4;
    ASSERT_EQ(Mvx_RbMoveDirectAbs(rb_, to, &n), MVX_SUCCESS);
    ASSERT_TRUE(WaitStopped());
    ASSERT_EQ(Mvx_GetLastError(rb_), MVX_SUCCESS);
  }

  // A move the joints cannot follow: refused in its reply, the robot ready
  // and standing where it stood.
  template <typename Move>
  void ExpectRefusedWhereItStands(Move move) {
    double before[4];
    World(before);
    EXPECT_EQ(move(), MVX_ERR_RB_SPEED_TOO_HIGH);
    EXPECT_EQ(State(), kReady);
    double w[4];
    World(w);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i], before[i], 1e-9) << i;
  }

  // A move slow enough to follow: it runs to its end at (x, y), no error.
  template <typename Move>
  void ExpectRunsTo(Move move, double x, double y) {
    ASSERT_EQ(move(), MVX_SUCCESS);
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(State(), kReady);
    EXPECT_EQ(Mvx_GetLastError(rb_), MVX_SUCCESS);
    double w[4];
    World(w);
    EXPECT_NEAR(w[0], x, 0.01);
    EXPECT_NEAR(w[1], y, 0.01);
  }
};

TEST_F(RobotE2E, JointLineAndArcMovesReachTheirTargets) {
  double joints[4] = {20, 70, 5, -10};
  std::uint32_t n = 4;
  ASSERT_EQ(Mvx_RbMoveAbs(rb_, joints, &n), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped());
  double w[4];
  World(w);
  double expect[4];
  const double j[4] = {20, 70, 5, -10};
  ASSERT_EQ(Mvx_RbGetWorldPosFromJoint(rb_, j, expect), MVX_SUCCESS);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i], expect[i], 1e-3) << i;

  // 10 units a second: a sample every 4 cycles covers the line and the arc.
  ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_VEL_HIGH, 10.0), MVX_SUCCESS);
  // A line of 20 along -X and 10 along +Y: straight all the way.
  const double a[2] = {w[0], w[1]};
  double line[4] = {w[0] - 20, w[1] + 10, w[2], w[3]};
  ArmSampler(4);
  ASSERT_EQ(Mvx_RbMoveLinearAbs(rb_, line, &n), MVX_SUCCESS);
  double worst = 0;
  Follow([&](const double* p) {
    const double dx = -20, dy = 10;
    worst = std::max(worst, std::fabs((p[0] - a[0]) * dy - (p[1] - a[1]) * dx) / std::hypot(dx, dy));
  });
  EXPECT_LT(worst, 0.2);
  World(w);
  EXPECT_NEAR(w[0], a[0] - 20, 0.01);
  EXPECT_NEAR(w[1], a[1] + 10, 0.01);
  EXPECT_EQ(Mvx_GetLastError(rb_), MVX_SUCCESS);

  // Half a circle of radius 10 about a centre 10 along +X, direction 0:
  // clockwise, so from the circle's leftmost point it passes over the top.
  const double s[2] = {w[0], w[1]};
  const double centre[3] = {10, 0, 0};
  const double end[4] = {20, 0, 0, 0};
  ArmSampler(4);
  ASSERT_EQ(Mvx_RbMoveArcRel(rb_, centre, end, &n, 0), MVX_SUCCESS);
  double off = 0;
  double top = s[1];
  Follow([&](const double* p) {
    off = std::max(off, std::fabs(std::hypot(p[0] - (s[0] + 10), p[1] - s[1]) - 10));
    top = std::max(top, p[1]);
  });
  EXPECT_LT(off, 0.2);
  EXPECT_NEAR(top, s[1] + 10, 0.2);
  World(w);
  EXPECT_NEAR(w[0], s[0] + 20, 0.01);
  EXPECT_NEAR(w[1], s[1], 0.01);
  EXPECT_EQ(Mvx_GetLastError(rb_), MVX_SUCCESS);
}

TEST_F(RobotE2E, UnreachableAndOverLimitTargetsAreRefusedUnmoved) {
  double before[4];
  World(before);
  std::uint32_t n = 4;
  double away[4] = {700, 0, 0, 0};
  EXPECT_EQ(Mvx_RbMoveLinearAbs(rb_, away, &n), MVX_ERR_INVALID_ROBOT_POINT);
  MvxHandle j2 = nullptr;
  ASSERT_EQ(Mvx_AxOpen(dev_, 1, &j2), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetI32Property(j2, MVX_PROP_AX_SW_PEL_VALUE, 100000), MVX_SUCCESS);  // 100 degrees
  ASSERT_EQ(Mvx_SetU32Property(j2, MVX_PROP_AX_SW_PEL_ENABLE, 1), MVX_SUCCESS);
  // A world target the elbow reaches only beyond its limit: refused here.
  const double elbow[4] = {0, 120, 0, 0};
  double target[4];
  ASSERT_EQ(Mvx_RbGetWorldPosFromJoint(rb_, elbow, target), MVX_SUCCESS);
  EXPECT_EQ(Mvx_RbMoveDirectAbs(rb_, target, &n), MVX_ERR_ROBOT_ANGLE_EXCEEDED);
  // Joint moves are checked by the card, which refuses them in its reply.
  double bent[4] = {0, 120, 0, 0};
  EXPECT_EQ(Mvx_RbMoveAbs(rb_, bent, &n), MVX_ERR_RB_ANGLE_EXCEEDED);
  ASSERT_TRUE(WaitStopped());
  EXPECT_EQ(Mvx_GetLastError(rb_), MVX_ERR_RB_ANGLE_EXCEEDED);
  double w[4];
  World(w);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i], before[i], 1e-6) << i;
  // The driver keeps the limit with the axis's record beyond this card.
  EXPECT_EQ(Mvx_SetU32Property(j2, MVX_PROP_AX_SW_PEL_ENABLE, 0), MVX_SUCCESS);
}

// A line whose joints could not follow it at the driving velocity is refused
// in its reply before anything moves; slow enough, it runs.
TEST_F(RobotE2E, ALineTheJointsCannotFollowIsRefusedBeforeItMoves) {
  // A fast line on which the wrist (the tool less its 100 along X) passes
  // the base 5 thousandths away.
  MoveDirectTo({100.005, -300, 0, 0});
  ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_VEL_HIGH, 300.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_ACC, 10000.0), MVX_SUCCESS);
  std::uint32_t n = 4;
  double past[4] = {100.005, 300, 0, 0};
  ExpectRefusedWhereItStands([&] { return Mvx_RbMoveLinearAbs(rb_, past, &n); });

  // From (0, 5) to (200, 5) without a tool: J1 would pass 1000 degrees a
  // second at 100 units a second; at 20 it runs to its end.
  ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_LENGTH_ARM_3, 0.0), MVX_SUCCESS);
  MoveDirectTo({0, 5, 0, 0});
  const auto line = [&] {
    double along[4] = {200, 5, 0, 0};
    return Mvx_RbMoveLinearAbs(rb_, along, &n);
  };
  ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_VEL_HIGH, 100.0), MVX_SUCCESS);
  ExpectRefusedWhereItStands(line);
  ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_VEL_HIGH, 20.0), MVX_SUCCESS);
  ExpectRunsTo(line, 200, 5);
  ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_LENGTH_ARM_3, 100.0), MVX_SUCCESS);
}

// The same for an arc: half a circle of radius 50 about (0, 55), without a
// tool, from (-50, 55) anticlockwise through (0, 5) to (50, 55), by its
// centre and through its middle point. At 100 units a second J1 would turn
// 1,100 degrees a second passing the base: refused in the reply, nothing
// moves; at 25 it runs to its end.
TEST_F(RobotE2E, AnArcTheJointsCannotFollowIsRefusedBeforeItMoves) {
  ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_LENGTH_ARM_3, 0.0), MVX_SUCCESS);
  const double centre[3] = {0, 55, 0};
  const double middle[3] = {0, 5, 0};
  double end[4] = {50, 55, 0, 0};
  for (const bool three_point : {false, true}) {
    SCOPED_TRACE(three_point ? "through its middle point" : "by its centre");
    ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_VEL_HIGH, 60.0), MVX_SUCCESS);
    MoveDirectTo({-50, 55, 0, 0});
    std::uint32_t n = 4;
    const auto arc = [&] {
      return three_point ? Mvx_RbMoveArcAbs_3P(rb_, middle, end, &n, 1) : Mvx_RbMoveArcAbs(rb_, centre, end, &n, 1);
    };
    ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_VEL_HIGH, 100.0), MVX_SUCCESS);
    ExpectRefusedWhereItStands(arc);
    ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_VEL_HIGH, 25.0), MVX_SUCCESS);
    ExpectRunsTo(arc, 50, 55);
  }
  ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_LENGTH_ARM_3, 100.0), MVX_SUCCESS);
}

// The elbow and the hand mode: a line or an arc from an arm in the other
// elbow is refused in its reply; a direct move brings the arm into the hand
// mode's elbow, after which lines run.
TEST_F(RobotE2E, AWorldWayFromTheOtherElbowIsRefusedAndADirectMoveChangesTheElbow) {
  double pose[4] = {30, -90, 0, 0};
  std::uint32_t n = 4;
  ASSERT_EQ(Mvx_RbMoveAbs(rb_, pose, &n), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped());
  ASSERT_EQ(Mvx_SetU32Property(rb_, MVX_PROP_RB_HAND_MODE, 1), MVX_SUCCESS);
  double bend[4] = {0, 90, 0, 0};
  ASSERT_EQ(Mvx_RbMoveAbs(rb_, bend, &n), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped());
  double before[4];
  World(before);
  double line[4] = {0, -50, 0, 0};
  EXPECT_EQ(Mvx_RbMoveLinearRel(rb_, line, &n), MVX_ERR_RB_CURRENT_HAND_DIRECTION_INVALID);
  const double centre[3] = {0, -20, 0};
  const double end[4] = {0, -40, 0, 0};
  EXPECT_EQ(Mvx_RbMoveArcRel(rb_, centre, end, &n, 0), MVX_ERR_RB_CURRENT_HAND_DIRECTION_INVALID);
  EXPECT_EQ(State(), kReady);
  EXPECT_EQ(Mvx_GetLastError(rb_), MVX_SUCCESS);
  double w[4];
  World(w);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i], before[i], 1e-9) << i;
  // The direct move to the same point in hand 1 turns the elbow over.
  ASSERT_EQ(Mvx_RbMoveDirectAbs(rb_, before, &n), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped());
  EXPECT_EQ(Mvx_GetLastError(rb_), MVX_SUCCESS);
  MvxHandle j2 = nullptr;
  ASSERT_EQ(Mvx_AxOpen(dev_, 1, &j2), MVX_SUCCESS);
  double elbow = 0;
  ASSERT_EQ(Mvx_AxGetCmdPosition(j2, &elbow), MVX_SUCCESS);
  EXPECT_LT(elbow, 0.0);
  line[1] = -50;
  ASSERT_EQ(Mvx_RbMoveLinearRel(rb_, line, &n), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped());
  EXPECT_EQ(State(), kReady);
  EXPECT_EQ(Mvx_GetLastError(rb_), MVX_SUCCESS);
  World(w);
  EXPECT_NEAR(w[1], before[1] - 50, 0.01);
  // Back to elbow positive for the tests after this one (a joint move
  // leaves its array in pulses).
  double back[4] = {0, 90, 0, 0};
  ASSERT_EQ(Mvx_RbMoveAbs(rb_, back, &n), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped());
  ASSERT_EQ(Mvx_SetU32Property(rb_, MVX_PROP_RB_HAND_MODE, 0), MVX_SUCCESS);
}

TEST_F(RobotE2E, TwoOpensNeedTwoClosesAndTheRateHalvesTheVelocity) {
  MvxHandle again = nullptr;
  ASSERT_EQ(Mvx_RbOpen(dev_, &again), MVX_SUCCESS);
  EXPECT_EQ(again, rb_);
  EXPECT_EQ(Mvx_RbClose(&again), MVX_SUCCESS);
  EXPECT_EQ(State(), kReady);  // still open

  double line[4] = {-150, 0, 0, 0};
  std::uint32_t n = 4;
  ASSERT_EQ(Mvx_RbMoveLinearRel(rb_, line, &n), MVX_SUCCESS);
  double v = 0;
  ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_RbGetCmdVel(rb_, &v) == MVX_SUCCESS && v == 60.0; }, 10000)) << v;
  ASSERT_EQ(Mvx_RbChangeVelByRate(rb_, 50), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor([&] { return Mvx_RbGetCmdVel(rb_, &v) == MVX_SUCCESS && v == 30.0; }, 10000)) << v;
  ASSERT_TRUE(WaitStopped());
  EXPECT_EQ(Mvx_GetLastError(rb_), MVX_SUCCESS);

  EXPECT_EQ(Mvx_RbClose(&rb_), MVX_SUCCESS);
  std::uint16_t state = 0;
  EXPECT_EQ(Mvx_RbGetState(rb_, &state), MVX_ERR_INVALID_ROBOT_HANDLE);
  rb_ = nullptr;
}

// The hand wheel that mvxwheel turns moves the robot in hand-wheel mode by
// the counts times axis 0's ratio along its jog axis: a joint in degrees
// (1000 pulses a degree), or the tool along a world axis in units.
TEST_F(RobotE2E, TheHandWheelMovesTheRobotAlongItsJogAxisByTheTurnTimesTheRatio) {
  MvxHandle ax[4] = {};
  for (std::uint16_t j = 0; j < 4; ++j) ASSERT_EQ(Mvx_AxOpen(dev_, j, &ax[j]), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetU32Property(ax[0], MVX_PROP_AX_EXT_PULSE_NUM, 3), MVX_SUCCESS);
  const auto wheel = [](const std::string& counts) {
    return svctest::Run((mvxtest::BinDir() / "mvxwheel").string(), {"0xAE000000", counts, "--rate", "4000"});
  };
  const auto joints = [&] {
    std::vector<double> j;
    for (MvxHandle a : ax) j.push_back(e2etest::CmdPosition(a));
    return j;
  };
  const auto world = [&] {
    double w[4] = {};
    EXPECT_EQ(Mvx_RbGetCmdPosition(rb_, w, 4), MVX_SUCCESS);
    return std::vector<double>(w, w + 4);
  };
  // Whatever happens below, the robot leaves the wheel before it closes.
  struct OffTheWheel {
    MvxHandle rb;
    ~OffTheWheel() { Mvx_RbSetExtDrive(rb, 0); }
  } off{rb_};

  // Joint space, J2: 2000 counts are 6 degrees.
  ASSERT_EQ(Mvx_SetU32Property(rb_, MVX_PROP_RB_CSYS, 0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetU32Property(rb_, MVX_PROP_RB_JOG_AXIS, 1), MVX_SUCCESS);
  const std::vector<double> j0 = joints();
  // The move that bent the robot keeps its mode until the idle cycle after
  // the robot reads ready; the card refuses the wheel until then (the
  // reply and the group's last error say so), and the request goes again.
  MvxErrorCode answer = Mvx_RbSetExtDrive(rb_, 2);
  ASSERT_TRUE(answer == MVX_SUCCESS || answer == MVX_ERR_GP_INVALID_STATE) << answer;
  ASSERT_TRUE(svctest::WaitFor([&] {
    if (State() != kReady) return true;
    if (answer == MVX_ERR_GP_INVALID_STATE) {
      EXPECT_EQ(Mvx_GetLastError(rb_), MVX_ERR_GP_INVALID_STATE);
      answer = Mvx_RbSetExtDrive(rb_, 2);
      EXPECT_TRUE(answer == MVX_SUCCESS || answer == MVX_ERR_GP_INVALID_STATE) << answer;
    }
    return false;
  }, 10000)) << Mvx_GetLastError(rb_);
  svctest::RunResult r = wheel("+2000");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(svctest::WaitFor([&] { return joints()[1] == j0[1] + 6.0; }, 5000)) << joints()[1];
  std::vector<double> want = j0;
  want[1] += 6.0;
  EXPECT_EQ(joints(), want);

  // The world, Y: the setting re-arms the following where the robot stands;
  // -1500 counts take the tool 4.5 units back along Y.
  ASSERT_EQ(Mvx_SetU32Property(rb_, MVX_PROP_RB_CSYS, 1), MVX_SUCCESS);
  const std::vector<double> w0 = world();
  r = wheel("-1500");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(svctest::WaitFor([&] { return std::fabs(world()[1] - (w0[1] - 4.5)) < 0.02; }, 5000)) << world()[1];
  const std::vector<double> w1 = world();
  EXPECT_NEAR(w1[0], w0[0], 0.02);
  EXPECT_NEAR(w1[2], w0[2], 0.001);
  EXPECT_NEAR(w1[3], w0[3], 0.002);
  EXPECT_EQ(Mvx_GetLastError(rb_), MVX_SUCCESS);

  // Off the wheel, the robot stands while it turns and moves on its own again.
  ASSERT_EQ(Mvx_RbSetExtDrive(rb_, 0), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return State() == kReady; }, 5000)) << State();
  r = wheel("+1000");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(world(), w1);
  double back[4] = {0, 0, 0, 0};
  std::uint32_t n = 4;
  back[1] = 4.5;
  ASSERT_EQ(Mvx_RbMoveLinearRel(rb_, back, &n), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped());
  EXPECT_NEAR(world()[1], w0[1], 0.02);
}

// Mvx_RbSetMode is the driver library's own: the front does not offer it.
TEST_F(RobotE2E, SettingTheModeIsTheDriverLibrarysOwn) {
  Dl_info front{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&Mvx_DevOpen), &front), 0);
  void* krvmot = dlopen(front.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(krvmot, nullptr);
  EXPECT_EQ(dlsym(krvmot, "Mvx_RbSetMode"), nullptr);
  dlclose(krvmot);
  const std::string name(front.dli_fname);
  void* tessa = dlopen((name.substr(0, name.rfind('/') + 1) + "libKrvTessa.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(tessa, nullptr);
  auto* set_mode = reinterpret_cast<MvxFn_RbSetMode*>(dlsym(tessa, "Mvx_RbSetMode"));
  ASSERT_NE(set_mode, nullptr);
  const std::int32_t values[4] = {0, 0, 0, 0};
  // The card has no robot mode: its own answer reaches the caller.
  EXPECT_EQ(set_mode(rb_, 1, values, 4), MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED);
  dlclose(tessa);
}

}  // namespace

// Calls that cannot do what they say answer the card's code in their reply,
// and the robot goes on (or stands) as it was: a velocity change in a
// move's final deceleration, a selected range of a buffer that a finished
// run consumed; a resume after the paused move was stopped has nothing to
// resume and says so no differently from the card.
TEST_F(RobotE2E, CallsThatCannotActAnswerTheCardsCodeInTheirReply) {
  std::uint32_t n = 4;
  // A line of 100 at 60 whose last 60 units brake at 30 a second squared.
  ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_DEC, 30.0), MVX_SUCCESS);
  double from[4];
  World(from);
  double down[4] = {0, -100, 0, 0};
  ASSERT_EQ(Mvx_RbMoveLinearRel(rb_, down, &n), MVX_SUCCESS);
  double v = 0.0;
  ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_RbGetCmdVel(rb_, &v) == MVX_SUCCESS && v >= 59.9; }, 20000));
  ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_RbGetCmdVel(rb_, &v) == MVX_SUCCESS && v < 50.0; }, 20000));
  ASSERT_GT(v, 10.0) << "well within the final deceleration";
  EXPECT_EQ(Mvx_RbChangeVel(rb_, 30.0), MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL);
  ASSERT_TRUE(WaitStopped());
  double w[4];
  World(w);
  EXPECT_NEAR(w[1], from[1] - 100, 0.01) << "the line ends as it was going to";
  ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_DEC, 300.0), MVX_SUCCESS);

  // A run consumes its buffer: a range of it afterwards has nothing to run.
  ASSERT_EQ(Mvx_RbResetPath(&rb_), MVX_SUCCESS);
  double up[4] = {0, 20, 0, 0};
  ASSERT_EQ(Mvx_RbAddPath(rb_, MVX_RBPATH_LINE, 0, 60.0, 0.0, up, nullptr, &n), MVX_SUCCESS);
  double none[4] = {};
  ASSERT_EQ(Mvx_RbAddPath(rb_, MVX_RBPATH_END, 0, 0.0, 0.0, none, nullptr, &n), MVX_SUCCESS);
  ASSERT_EQ(Mvx_RbMovePath(rb_, 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped());
  double ran[4];
  World(ran);
  EXPECT_EQ(Mvx_RbMoveSelPath(rb_, 0, 0, 1, 0), MVX_ERR_GP_INVALID_PATH_COUNT);
  EXPECT_EQ(State(), kReady);
  World(w);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i], ran[i], 1e-6) << i;

  // Paused, then stopped: nothing is left to resume.
  double back[4] = {0, -20, 0, 0};
  ASSERT_EQ(Mvx_RbMoveLinearRel(rb_, back, &n), MVX_SUCCESS);
  ASSERT_EQ(Mvx_RbPauseMotion(rb_), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return State() == MVX_GP_STATE_PAUSED || State() == kReady; }, 20000));
  ASSERT_EQ(Mvx_RbStopDec(rb_), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped());
  World(ran);
  // The stop ended the pause: a resume of a robot that is not paused is
  // refused, in the reply and by the card, and nothing moves.
  EXPECT_EQ(Mvx_RbResumeMotion(rb_), MVX_ERR_GP_INVALID_STATE);
  EXPECT_EQ(Mvx_GetLastError(rb_), MVX_ERR_GP_INVALID_STATE);
  EXPECT_EQ(State(), kReady);
  World(w);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i], ran[i], 1e-6) << i;
}
