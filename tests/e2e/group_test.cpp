// Groups the way an application drives them: every call through
// libKRVMOT.so and libKrvTessa.so on a KrvSimtrakSvc that the service
// manager runs in a fresh root. Two axes of 1000 and 500 pulses per unit
// move on a line and a direct move, stop, pause, resume and change velocity;
// the group's properties are set and read back; a member's own stop and the
// device's last close act on the group.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/service_root.h"
#include "tests/e2e/service_support.h"

namespace {

using e2etest::CmdPosition;

// Published group states.

std::uint16_t GroupState(MvxHandle g) {
  std::uint16_t s = 0xFFFF;
  Mvx_GpGetState(g, &s);
  return s;
}
double GroupVel(MvxHandle g) {
  double v = std::nan("");
  Mvx_GpGetCmdVel(g, &v);
  return v;
}
bool WaitState(MvxHandle g, std::uint16_t state, int ms = 30000) {
  return svctest::WaitFor([&] { return GroupState(g) == state; }, ms);
}
bool WaitStopped(MvxHandle g) {
  return svctest::WaitFor([&] {
    const std::uint16_t s = GroupState(g);
    return s == MVX_GP_STATE_READY || s == MVX_GP_STATE_ERROR_STOP;
  }, 30000);
}

// A running card of the given model, the device open, axes 0 and 1 with
// 1000 and 500 pulses per unit and a group of both.
class GroupE2E : public ::testing::Test {
 protected:
  GroupE2E(const char* model = "VRN-9641", std::uint32_t number = 0xA7000000,
           const char* service = "KrvTessaSvcVRN9641M(0)")
      : number_(number), card_(model, 0, number, service) {}

  void SetUp() override {
    ASSERT_TRUE(card_.running());
    ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_DevOpen(number_, &dev_) == MVX_SUCCESS; }, 10000));
    ASSERT_EQ(Mvx_AxOpen(dev_, 0, &ax0_), MVX_SUCCESS);
    ASSERT_EQ(Mvx_AxOpen(dev_, 1, &ax1_), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetU32Property(ax0_, MVX_PROP_AX_PLS_PER_UNIT, 1000), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetU32Property(ax1_, MVX_PROP_AX_PLS_PER_UNIT, 500), MVX_SUCCESS);
    ASSERT_EQ(Mvx_GpAddAxis(&gp_, ax0_), MVX_SUCCESS);
    ASSERT_EQ(Mvx_GpAddAxis(&gp_, ax1_), MVX_SUCCESS);
    ASSERT_TRUE(WaitState(gp_, MVX_GP_STATE_READY));
  }
  void TearDown() override {
    if (gp_ != nullptr && GroupState(gp_) != 0xFFFF) {
      Mvx_GpStopEmg(gp_);
      WaitStopped(gp_);
      Mvx_GpClose(&gp_);
    }
    if (ax0_ != nullptr) Mvx_AxClose(&ax0_);
    if (ax1_ != nullptr) Mvx_AxClose(&ax1_);
    if (dev_ != nullptr) Mvx_DevClose(&dev_);
  }
  // A long line, moving at its driving velocity (units/s).
  void StartLongLine(double velocity = 8.0) {
    double far[2] = {100.0, 100.0};
    std::uint32_t n = 2;
    ASSERT_EQ(Mvx_GpMoveLinearRel(gp_, far, &n), MVX_SUCCESS);
    ASSERT_TRUE(svctest::WaitFor([&] { return GroupVel(gp_) == velocity; }, 10000)) << GroupVel(gp_);
    ASSERT_EQ(GroupState(gp_), MVX_GP_STATE_MOTION);
  }

  std::uint32_t number_;
  svctest::ServiceRoot root_;  // before the card, which works under it
  svctest::RunningCard card_;
  MvxHandle dev_ = nullptr;
  MvxHandle ax0_ = nullptr;
  MvxHandle ax1_ = nullptr;
  MvxHandle gp_ = nullptr;
};

TEST_F(GroupE2E, ALineAndADirectMoveEndExactlyOnTheirTargets) {
  double target[2] = {3.0, 2.0};
  std::uint32_t n = 2;
  ASSERT_EQ(Mvx_GpMoveLinearAbs(gp_, target, &n), MVX_SUCCESS);
  EXPECT_TRUE(WaitState(gp_, MVX_GP_STATE_MOTION, 5000)) << "the line never started";
  ASSERT_TRUE(WaitState(gp_, MVX_GP_STATE_READY));
  EXPECT_DOUBLE_EQ(CmdPosition(ax0_), 3.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax1_), 2.0);
  // The card clears a group's velocity in the cycle after the one that
  // ends its move.
  EXPECT_TRUE(svctest::WaitFor([&] { return GroupVel(gp_) == 0.0; }, 5000)) << GroupVel(gp_);

  double by[2] = {-1.0, 1.5};
  ASSERT_EQ(Mvx_GpMoveDirectRel(gp_, by, &n), MVX_SUCCESS);
  EXPECT_EQ(by[0], -1.0);  // the caller's distances stay in user units
  ASSERT_TRUE(svctest::WaitFor([&] { return GroupState(gp_) == MVX_GP_STATE_READY && CmdPosition(ax0_) != 3.0; }, 30000));
  EXPECT_DOUBLE_EQ(CmdPosition(ax0_), 2.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax1_), 3.5);

  // Back to the origin, both members arriving together.
  double origin[2] = {0.0, 0.0};
  ASSERT_EQ(Mvx_GpMoveDirectAbs(gp_, origin, &n), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return GroupState(gp_) == MVX_GP_STATE_READY && CmdPosition(ax0_) != 2.0; }, 30000));
  EXPECT_DOUBLE_EQ(CmdPosition(ax0_), 0.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax1_), 0.0);
}

TEST_F(GroupE2E, VelocityChangesPauseResumeAndStopsAct) {
  StartLongLine();
  ASSERT_EQ(Mvx_GpChangeVel(gp_, 4.0), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor([&] { return GroupVel(gp_) == 4.0; }, 10000)) << GroupVel(gp_);
  // By rate: per cent of the driving velocity the line was commanded with.
  ASSERT_EQ(Mvx_GpChangeVelByRate(gp_, 75), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor([&] { return GroupVel(gp_) == 6.0; }, 10000)) << GroupVel(gp_);
  // Above the first member's maximum, and negative: refused here.
  EXPECT_EQ(Mvx_GpChangeVel(gp_, -1.0), MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM);
  EXPECT_EQ(Mvx_GpChangeVel(gp_, std::numeric_limits<double>::quiet_NaN()), MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM);
  EXPECT_EQ(Mvx_GpChangeVel(gp_, 1e9), MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM);

  ASSERT_EQ(Mvx_GpPauseMotion(gp_), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(gp_, MVX_GP_STATE_PAUSED, 10000)) << GroupState(gp_);
  const double held = CmdPosition(ax0_);
  EXPECT_FALSE(svctest::WaitFor([&] { return CmdPosition(ax0_) != held; }, 200)) << "it moves while paused";
  ASSERT_EQ(Mvx_GpResumeMotion(gp_), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor([&] { return CmdPosition(ax0_) > held; }, 10000));

  ASSERT_EQ(Mvx_GpStopDec(gp_), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped(gp_));
  const double stopped = CmdPosition(ax0_);
  EXPECT_LT(stopped, 100.0);
  EXPECT_TRUE(svctest::WaitFor([&] { return GroupVel(gp_) == 0.0; }, 5000)) << GroupVel(gp_);
  // Not moving: no velocity change.
  EXPECT_EQ(Mvx_GpChangeVel(gp_, 4.0), MVX_ERR_INVALID_GROUP_STATES);
  EXPECT_EQ(Mvx_GpChangeVelByRate(gp_, 50), MVX_ERR_INVALID_GROUP_STATES);

  // The change by value became the group's driving velocity.
  StartLongLine(4.0);
  ASSERT_EQ(Mvx_GpStopEmg(gp_), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped(gp_));
  EXPECT_EQ(Mvx_GpResetError(gp_), MVX_SUCCESS);
  EXPECT_TRUE(WaitState(gp_, MVX_GP_STATE_READY));
}

TEST_F(GroupE2E, AMembersDeceleratingStopStopsItsGroup) {
  StartLongLine();
  ASSERT_EQ(Mvx_AxStopDec(ax1_), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped(gp_));
  const double a = CmdPosition(ax0_);
  const double b = CmdPosition(ax1_);
  EXPECT_LT(a, 100.0);
  EXPECT_LT(b, 100.0);
  // Both stay where they stopped.
  EXPECT_FALSE(svctest::WaitFor([&] { return CmdPosition(ax0_) != a || CmdPosition(ax1_) != b; }, 100));
}

TEST_F(GroupE2E, TheGroupsMotionDoneEventWakesTheWaiter) {
  std::uint16_t index = 0xFFFF;
  std::uint32_t len = 4;
  std::uint32_t word = 0;
  ASSERT_EQ(Mvx_GetProperty(gp_, MVX_PROP_GP_INDEX, &word, &len), MVX_SUCCESS);
  index = static_cast<std::uint16_t>(word);
  const std::uint32_t groups_enabled[1] = {1u << index};
  ASSERT_EQ(Mvx_EnableMotionEvent(dev_, nullptr, groups_enabled, 0, 1), MVX_SUCCESS);
  double by[2] = {0.5, 0.5};
  std::uint32_t n = 2;
  ASSERT_EQ(Mvx_GpMoveLinearRel(gp_, by, &n), MVX_SUCCESS);
  std::uint32_t axes[4] = {};
  std::uint32_t groups[1] = {};
  bool woke = false;
  for (int i = 0; i < 30 && !woke; ++i) {
    ASSERT_EQ(Mvx_CheckMotionEvent(dev_, axes, groups, 4, 1, 1000), MVX_SUCCESS);
    woke = (groups[0] & (1u << index)) != 0;
  }
  EXPECT_TRUE(woke);
  EXPECT_EQ(GroupState(gp_), MVX_GP_STATE_READY);
}

// On a card that has just started, a group's and an axis's moves end
// before anyone asks for motion events. Their ends are not reported for
// the moves that follow the enable: each done event comes only once its
// own mover reads ready again.
TEST_F(GroupE2E, AMoveThatEndedBeforeTheEnableIsNotReportedForTheNextMove) {
  std::uint32_t len = 4, word = 0;
  ASSERT_EQ(Mvx_GetProperty(gp_, MVX_PROP_GP_INDEX, &word, &len), MVX_SUCCESS);
  const std::uint32_t group_bit = 1u << word;
  MvxHandle ax2 = nullptr;
  ASSERT_EQ(Mvx_AxOpen(dev_, 2, &ax2), MVX_SUCCESS);
  auto axis_state = [&] {
    std::uint16_t s = 0xFFFF;
    Mvx_AxGetState(ax2, &s);
    return s;
  };
  double by[2] = {0.5, 0.5};
  std::uint32_t n = 2;
  ASSERT_EQ(Mvx_GpMoveLinearRel(gp_, by, &n), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxMoveRel(ax2, 500.0), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return axis_state() == MVX_AX_STATE_PTP; }, 5000));
  ASSERT_TRUE(WaitState(gp_, MVX_GP_STATE_READY));
  ASSERT_TRUE(svctest::WaitFor([&] { return axis_state() == MVX_AX_STATE_READY; }, 30000));

  std::uint32_t axes_on[4] = {0, 0, MVX_AX_EVENT_MOTION_DONE, 0};
  const std::uint32_t groups_on[1] = {group_bit};
  ASSERT_EQ(Mvx_EnableMotionEvent(dev_, axes_on, groups_on, 4, 1), MVX_SUCCESS);
  std::uint32_t axes[4] = {};
  std::uint32_t groups[1] = {};

  // Waits for the done of the one mover that moves; the other's done must
  // not come at all, and the mover's only once it reads ready.
  auto wait_for = [&](const char* what, bool group_moves) {
    for (int i = 0; i < 60; ++i) {
      ASSERT_EQ(Mvx_CheckMotionEvent(dev_, axes, groups, 4, 1, 1000), MVX_SUCCESS);
      const bool group_done = (groups[0] & group_bit) != 0;
      const bool axis_done = (axes[2] & MVX_AX_EVENT_MOTION_DONE) != 0;
      EXPECT_FALSE(group_moves ? axis_done : group_done) << what << ": a done of a mover that stood still";
      if (group_moves ? group_done : axis_done) {
        if (group_moves) {
          EXPECT_EQ(GroupState(gp_), MVX_GP_STATE_READY) << what << ": the done came while it moves";
        } else {
          EXPECT_EQ(axis_state(), MVX_AX_STATE_READY) << what << ": the done came while it moves";
        }
        return;
      }
    }
    ADD_FAILURE() << what << ": no done event";
  };
  double far[2] = {2.0, 2.0};
  ASSERT_EQ(Mvx_GpMoveLinearRel(gp_, far, &n), MVX_SUCCESS);
  wait_for("the group's line", true);
  ASSERT_EQ(Mvx_AxMoveRel(ax2, 2000.0), MVX_SUCCESS);
  wait_for("axis 2's move", false);
  EXPECT_EQ(Mvx_AxClose(&ax2), MVX_SUCCESS);
}

TEST_F(GroupE2E, TheLastErrorReportsARefusedGroupCommand) {
  StartLongLine();
  // The card refuses a line while one runs, in its reply.
  double by[2] = {1.0, 1.0};
  std::uint32_t n = 2;
  EXPECT_EQ(Mvx_GpMoveLinearRel(gp_, by, &n), MVX_ERR_GP_INVALID_STATE);
  EXPECT_EQ(Mvx_GetLastError(gp_), MVX_ERR_GP_INVALID_STATE);
  EXPECT_EQ(GroupState(gp_), MVX_GP_STATE_MOTION);
}

TEST_F(GroupE2E, AKeptHandleNamesNoGroupAfterTheLastCloseAndAReopen) {
  MvxHandle kept = gp_;
  ASSERT_EQ(Mvx_DevClose(&dev_), MVX_SUCCESS);
  ax0_ = ax1_ = gp_ = nullptr;
  ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_DevOpen(number_, &dev_) == MVX_SUCCESS; }, 10000));
  std::uint16_t state = 0;
  EXPECT_EQ(Mvx_GpGetState(kept, &state), MVX_ERR_INVALID_GROUP_HANDLE);
  EXPECT_EQ(Mvx_GetLastError(kept), MVX_ERR_INVALID_GROUP_HANDLE);
  double v = 0.0;
  EXPECT_EQ(Mvx_GetF64Property(kept, MVX_PROP_GP_VEL_HIGH, &v), MVX_ERR_INVALID_GROUP_HANDLE);
  // Another group now holds index 0 on the card.
  ASSERT_EQ(Mvx_AxOpen(dev_, 2, &ax0_), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxOpen(dev_, 3, &ax1_), MVX_SUCCESS);
  MvxHandle other = nullptr;
  MvxHandle spare = nullptr;
  ASSERT_EQ(Mvx_GpAddAxis(&other, ax0_), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GpAddAxis(&other, ax1_), MVX_SUCCESS);
  (void)spare;
  gp_ = other;
}

// Membership as an application sees it: the member order that position
// arrays follow, a full group, counts, another device's axis and the kept
// handle of a closed group.
TEST_F(GroupE2E, MembershipFollowsAxisOrderAndItsLimits) {
  ASSERT_EQ(Mvx_GpClose(&gp_), MVX_SUCCESS);
  MvxHandle kept = gp_;
  MvxHandle ax[4] = {ax0_, ax1_, nullptr, nullptr};
  ASSERT_EQ(Mvx_AxOpen(dev_, 2, &ax[2]), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxOpen(dev_, 3, &ax[3]), MVX_SUCCESS);
  // A kept handle of a closed group adds nothing; a new group takes the
  // device's free record again.
  EXPECT_EQ(Mvx_GpAddAxis(&kept, ax[2]), MVX_ERR_INVALID_GROUP_HANDLE);
  gp_ = nullptr;
  for (int a : {3, 1, 2}) ASSERT_EQ(Mvx_GpAddAxis(&gp_, ax[a]), MVX_SUCCESS) << a;
  EXPECT_EQ(gp_, kept);
  EXPECT_EQ(Mvx_GpAddAxis(&gp_, ax[2]), MVX_SUCCESS);  // already a member
  // Positions follow the axis order 1, 2, 3, not the order of adding.
  double by[3] = {1.0, 2.0, 3.0};  // axis 1: 500 pulses per unit; 2 and 3: one
  std::uint32_t n = 3;
  ASSERT_EQ(Mvx_GpMoveDirectRel(gp_, by, &n), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return GroupState(gp_) == MVX_GP_STATE_READY && CmdPosition(ax[3]) != 0.0; }, 30000));
  EXPECT_DOUBLE_EQ(CmdPosition(ax[1]), 1.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax[2]), 2.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax[3]), 3.0);

  // Four members: the card's most; no line, but a direct move.
  ASSERT_EQ(Mvx_GpAddAxis(&gp_, ax0_), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GpAddAxis(&gp_, ax[2]), MVX_ERR_AXIS_CANNOT_SET_INTO_GROUP);
  double four[4] = {0.001, 0.002, 1.0, 1.0};
  n = 3;
  EXPECT_EQ(Mvx_GpMoveDirectRel(gp_, four, &n), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(Mvx_GpMoveLinearRel(gp_, four, &n), MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
  EXPECT_EQ(Mvx_GpMoveDirectRel(gp_, four, &n), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return GroupState(gp_) == MVX_GP_STATE_READY && CmdPosition(ax[3]) != 3.0; }, 30000));
  EXPECT_DOUBLE_EQ(CmdPosition(ax[3]), 4.0);

  // An axis of another card.
  svctest::RunningCard other("VRN-9641R", 0, 0xA9000000, "KrvTessaSvcVRN9641RM(0)");
  ASSERT_TRUE(other.running());
  MvxHandle dev2 = nullptr, foreign = nullptr;
  ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_DevOpen(0xA9000000, &dev2) == MVX_SUCCESS; }, 10000));
  ASSERT_EQ(Mvx_AxOpen(dev2, 0, &foreign), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GpRemAxis(gp_, ax0_), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GpAddAxis(&gp_, foreign), MVX_ERR_INVALID_GROUP_HANDLE);
  EXPECT_EQ(Mvx_AxClose(&foreign), MVX_SUCCESS);
  EXPECT_EQ(Mvx_DevClose(&dev2), MVX_SUCCESS);

  EXPECT_EQ(Mvx_GpClose(&gp_), MVX_SUCCESS);
  gp_ = nullptr;
  EXPECT_EQ(Mvx_AxClose(&ax[2]), MVX_SUCCESS);
  EXPECT_EQ(Mvx_AxClose(&ax[3]), MVX_SUCCESS);
}

// Mvx_GpOpen is the driver library's own: the front does not offer it, a
// program that loads libKrvTessa.so reaches it there.
TEST_F(GroupE2E, OpeningAGroupByIndexIsTheDriverLibrarysOwn) {
  Dl_info front{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&Mvx_DevOpen), &front), 0);
  void* krvmot = dlopen(front.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(krvmot, nullptr);
  EXPECT_EQ(dlsym(krvmot, "Mvx_GpOpen"), nullptr);
  dlclose(krvmot);
  const std::string dir = std::string(front.dli_fname).substr(0, std::string(front.dli_fname).rfind('/') + 1);
  // Already loaded by the front for the device.
  void* tessa = dlopen((dir + "libKrvTessa.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(tessa, nullptr);
  auto* open = reinterpret_cast<MvxFn_GpOpen*>(dlsym(tessa, "Mvx_GpOpen"));
  ASSERT_NE(open, nullptr);
  std::uint32_t index = 0;
  ASSERT_EQ(Mvx_GetU32Property(gp_, MVX_PROP_GP_INDEX, &index), MVX_SUCCESS);
  MvxHandle same = nullptr;
  EXPECT_EQ(open(dev_, &same, static_cast<std::uint16_t>(index)), MVX_SUCCESS);
  EXPECT_EQ(same, gp_);  // the group is open in this process already
  EXPECT_EQ(open(dev_, &same, 2), MVX_ERR_INVALID_INPUT_PARAM);  // two groups on this card
  EXPECT_EQ(open(nullptr, &same, 0), MVX_ERR_INVALID_HANDLE);
  dlclose(tessa);
}

// Models that answer groups their own way.
class ScaraGroupE2E : public GroupE2E {
 protected:
  ScaraGroupE2E() : GroupE2E("VRN-9641K", 0xAE000000, "KrvTessaSvcVRN9641KM(0)") {}
};
class ReducedGroupE2E : public GroupE2E {
 protected:
  ReducedGroupE2E() : GroupE2E("VRN-9641R", 0xA9000000, "KrvTessaSvcVRN9641RM(0)") {}
};

TEST_F(ScaraGroupE2E, AClosedGroupAnswersTheRobotCode) {
  MvxHandle kept = gp_;
  ASSERT_EQ(Mvx_GpClose(&gp_), MVX_SUCCESS);
  std::uint16_t state = 0;
  EXPECT_EQ(Mvx_GpGetState(kept, &state), MVX_ERR_INVALID_ROBOT_HANDLE);
  EXPECT_EQ(Mvx_GpStopDec(kept), MVX_ERR_INVALID_ROBOT_HANDLE);
  EXPECT_EQ(Mvx_GpClose(&kept), MVX_ERR_INVALID_ROBOT_HANDLE);
  EXPECT_EQ(Mvx_GpPauseMotion(kept), MVX_ERR_INVALID_GROUP_HANDLE);
  double v = 0.0;
  EXPECT_EQ(Mvx_GetF64Property(kept, MVX_PROP_GP_VEL_LOW, &v), MVX_ERR_INVALID_ROBOT_HANDLE);
  gp_ = nullptr;
}

TEST_F(ReducedGroupE2E, NoVelocityChangeByValueButByRate) {
  StartLongLine();
  EXPECT_EQ(Mvx_GpChangeVel(gp_, 4.0), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  ASSERT_EQ(Mvx_GpChangeVelByRate(gp_, 75), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor([&] { return GroupVel(gp_) == 6.0; }, 10000)) << GroupVel(gp_);
  MvxHandle kept = gp_;
  ASSERT_EQ(Mvx_GpStopEmg(gp_), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped(gp_));
  ASSERT_EQ(Mvx_GpResetError(gp_), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GpClose(&gp_), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GpChangeVelByRate(kept, 50), MVX_ERR_INVALID_GROUP_HANDLE);
  std::uint16_t state = 0;
  EXPECT_EQ(Mvx_GpGetState(kept, &state), MVX_ERR_INVALID_GROUP_HANDLE);
  gp_ = nullptr;
}

// The group and robot properties, on the SCARA model whose firmware serves
// the robot ids. Axis 0 (the first member) may run 10 units/s.
struct PropCase {
  std::uint32_t id;
  bool wide;           // 8 bytes (a double), else a 32-bit word
  double set;          // the value set (a word: its integer)
  MvxErrorCode set_rc;
  MvxErrorCode get_rc; // of the get after it
  double got;          // what the get then reads
};

TEST_F(ScaraGroupE2E, EveryGroupPropertySetsAndReadsBack) {
  const MvxErrorCode kNo = MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  const MvxErrorCode kBad = MVX_ERR_INVALID_INPUT_PARAM;
  ASSERT_EQ(Mvx_SetF64Property(ax0_, MVX_PROP_AX_MAX_VEL, 10.0), MVX_SUCCESS);
  double taken = 0.0;
  ASSERT_EQ(Mvx_GetF64Property(ax0_, MVX_PROP_AX_MAX_VEL, &taken), MVX_SUCCESS);
  ASSERT_EQ(taken, 10.0);
  const PropCase cases[] = {
      {MVX_PROP_GP_VEL_LOW, true, 1.5, MVX_SUCCESS, MVX_SUCCESS, 1.5},
      {MVX_PROP_GP_VEL_LOW, true, 10.5, MVX_ERR_INVALID_ROBOT_STARTING_VEL_PARAM, MVX_SUCCESS, 1.5},
      {MVX_PROP_GP_VEL_HIGH, true, 6.0, MVX_SUCCESS, MVX_SUCCESS, 6.0},
      {MVX_PROP_GP_VEL_HIGH, true, 0.0, MVX_ERR_INVALID_ROBOT_DRIVING_VEL_PARAM, MVX_SUCCESS, 6.0},
      {MVX_PROP_GP_VEL_HIGH, true, 1e300, MVX_ERR_INVALID_ROBOT_DRIVING_VEL_PARAM, MVX_SUCCESS, 6.0},
      {MVX_PROP_GP_ACC, true, 20.0, MVX_SUCCESS, MVX_SUCCESS, 20.0},
      {MVX_PROP_GP_ACC, true, 0.0, MVX_ERR_INVALID_ROBOT_ACC_PARAM, MVX_SUCCESS, 20.0},
      {MVX_PROP_GP_DEC, true, 30.0, MVX_SUCCESS, MVX_SUCCESS, 30.0},
      {MVX_PROP_GP_DEC, true, 4294967.296, MVX_ERR_INVALID_ROBOT_DEC_PARAM, MVX_SUCCESS, 30.0},
      {MVX_PROP_GP_JERK, true, 0.5, MVX_ERR_INVALID_ROBOT_JERK_PARAM, MVX_SUCCESS, 0.0},
      {MVX_PROP_GP_JERK, true, 1.0, MVX_SUCCESS, MVX_SUCCESS, 1.0},
      {MVX_PROP_GP_JERK, true, 0.0, MVX_SUCCESS, MVX_SUCCESS, 0.0},
      {MVX_PROP_GP_INDEX, false, 1, kNo, MVX_SUCCESS, 0},
      {MVX_PROP_GP_REF_PLANE, false, 3, kBad, MVX_SUCCESS, 0},
      {MVX_PROP_GP_REF_PLANE, false, 2, MVX_SUCCESS, MVX_SUCCESS, 2},
      {MVX_PROP_GP_JERK_PERCENT, true, 51.0, MVX_ERR_INVALID_GROUP_JERK_PARAM, kNo, 0},
      {MVX_PROP_GP_JERK_PERCENT, true, 30.0, MVX_SUCCESS, kNo, 0},
      {MVX_PROP_GP_PLS_PER_UNIT, false, 1, kNo, MVX_SUCCESS, 1000},
      {MVX_PROP_GP_PARAM_806, false, 1, kNo, MVX_SUCCESS, 0x3},
      {MVX_PROP_GP_PARAM_808, false, 3, kBad, MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED, 0},
      {MVX_PROP_GP_PARAM_808, false, 0x10000, kBad, MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED, 0},
      {MVX_PROP_GP_PARAM_808, false, 2, MVX_SUCCESS, MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED, 0},
      {MVX_PROP_GP_SPD_FWD, false, 1, MVX_SUCCESS, MVX_SUCCESS, 1},
      {MVX_PROP_RB_VEL_LOW, true, 2.5, MVX_SUCCESS, MVX_SUCCESS, 2.5},
      {MVX_PROP_RB_VEL_HIGH, true, 7.0, MVX_SUCCESS, MVX_SUCCESS, 7.0},
      {MVX_PROP_RB_ACC, true, 25.0, MVX_SUCCESS, MVX_SUCCESS, 25.0},
      {MVX_PROP_RB_DEC, true, 35.0, MVX_SUCCESS, MVX_SUCCESS, 35.0},
      {MVX_PROP_RB_JERK, true, 1.0, MVX_SUCCESS, MVX_SUCCESS, 1.0},
      {MVX_PROP_RB_REF_PLANE, false, 1, MVX_SUCCESS, MVX_SUCCESS, 1},
      // The card's arms are 250, 250 and 100 until set.
      {MVX_PROP_RB_LENGTH_ARM_1, true, 0.0, kBad, MVX_SUCCESS, 250.0},
      {MVX_PROP_RB_LENGTH_ARM_1, true, 1e10, kBad, MVX_SUCCESS, 250.0},
      {MVX_PROP_RB_LENGTH_ARM_1, true, 0.25, MVX_SUCCESS, MVX_SUCCESS, 0.25},
      {MVX_PROP_RB_LENGTH_ARM_2, true, 0.3, MVX_SUCCESS, MVX_SUCCESS, 0.3},
      {MVX_PROP_RB_LENGTH_ARM_3, true, -0.5, kBad, MVX_SUCCESS, 100.0},
      {MVX_PROP_RB_LENGTH_ARM_3, true, 0.0, MVX_SUCCESS, MVX_SUCCESS, 0.0},
      {MVX_PROP_RB_HAND_MODE, false, 1, MVX_SUCCESS, MVX_SUCCESS, 1},
      {MVX_PROP_RB_SF_ENABLE, false, 0, MVX_SUCCESS, MVX_SUCCESS, 0},
      {MVX_PROP_RB_CSYS, false, 9, kBad, MVX_SUCCESS, 1},
      // Within the driver's rule, beyond the firmware's: its own answer.
      {MVX_PROP_RB_CSYS, false, 8, MVX_ERR_RB_COORDINATE_SYSTEM_INVALID, MVX_SUCCESS, 1},
      {MVX_PROP_RB_CSYS, false, 0, MVX_SUCCESS, MVX_SUCCESS, 0},
      {MVX_PROP_RB_CSYS, false, 1, MVX_SUCCESS, MVX_SUCCESS, 1},
      {MVX_PROP_RB_JOG_AXIS, false, 9, kBad, MVX_SUCCESS, 0},
      {MVX_PROP_RB_JOG_AXIS, false, 2, MVX_SUCCESS, MVX_SUCCESS, 2},
      {MVX_PROP_RB_RZ_COUPLING, false, 2, kBad, MVX_SUCCESS, 0},
      {MVX_PROP_RB_RZ_COUPLING, false, 1, MVX_SUCCESS, MVX_SUCCESS, 1},
      {MVX_PROP_RB_RZCF_NUMERATOR, false, 3, MVX_SUCCESS, MVX_SUCCESS, 3},
      {MVX_PROP_RB_RZCF_DENOMINATOR, false, 4, MVX_SUCCESS, MVX_SUCCESS, 4},
  };
  for (const PropCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " set " << c.set);
    if (c.wide) {
      EXPECT_EQ(Mvx_SetF64Property(gp_, c.id, c.set), c.set_rc);
      double v = -1.0;
      EXPECT_EQ(Mvx_GetF64Property(gp_, c.id, &v), c.get_rc);
      if (c.get_rc == MVX_SUCCESS) {
        EXPECT_DOUBLE_EQ(v, c.got);
      }
      double raw = -1.0;
      std::uint32_t len = 8;
      EXPECT_EQ(Mvx_GetProperty(gp_, c.id, &raw, &len), c.get_rc);
      if (c.get_rc == MVX_SUCCESS) {
        EXPECT_EQ(raw, v);
      }
    } else {
      // Words go through the plain setter and the typed one in turn.
      const auto w = static_cast<std::uint32_t>(c.set);
      EXPECT_EQ((&c - cases) % 2 == 0 ? Mvx_SetProperty(gp_, c.id, &w, 4) : Mvx_SetU32Property(gp_, c.id, w),
                c.set_rc);
      std::uint32_t v = 0xFFFFFFFF;
      std::uint32_t len = 4;
      EXPECT_EQ(Mvx_GetProperty(gp_, c.id, &v, &len), c.get_rc);
      if (c.get_rc == MVX_SUCCESS) {
        EXPECT_EQ(v, static_cast<std::uint32_t>(c.got));
      }
      std::int32_t typed = -1;
      EXPECT_EQ(Mvx_GetI32Property(gp_, c.id, &typed), c.get_rc);
      if (c.get_rc == MVX_SUCCESS) {
        EXPECT_EQ(static_cast<std::uint32_t>(typed), v);
      }
    }
  }
  // Lengths: a get of another width tells the width and stores nothing.
  double d = -1.0;
  std::uint32_t len = 4;
  EXPECT_EQ(Mvx_GetProperty(gp_, MVX_PROP_GP_VEL_LOW, &d, &len), MVX_ERR_DATA_SIZE_WRONG);
  EXPECT_EQ(len, 8u);
  EXPECT_EQ(d, -1.0);
  EXPECT_EQ(Mvx_SetU32Property(gp_, MVX_PROP_GP_VEL_LOW, 1), MVX_ERR_DATA_SIZE_WRONG);
  std::uint32_t u = 0;
  EXPECT_EQ(Mvx_GetU32Property(gp_, MVX_PROP_GP_PLS_PER_UNIT, &u), MVX_SUCCESS);
  EXPECT_EQ(u, 1000u);
  EXPECT_EQ(Mvx_GetU32Property(gp_, MVX_PROP_AX_PLS_PER_UNIT, &u), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  // The profile just set drives the group's moves: 7 units/s.
  double by[2] = {20.0, 20.0};
  std::uint32_t n = 2;
  ASSERT_EQ(Mvx_SetF64Property(gp_, MVX_PROP_GP_JERK, 0.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GpMoveLinearRel(gp_, by, &n), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor([&] { return GroupVel(gp_) == 7.0; }, 10000)) << GroupVel(gp_);
}

}  // namespace

namespace {

// The path exports on an empty path buffer, over the whole road; queueing
// segments comes with Mvx_GpAddPath.
TEST_F(GroupE2E, ThePathExportsAnswerOverTheWholeRoad) {
  std::uint32_t index = 7, command = 7, remaining = 7, free_slots = 7;
  ASSERT_EQ(Mvx_GpGetPathStatus(gp_, &index, &command, &remaining, &free_slots), MVX_SUCCESS);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(free_slots, 10000u);
  EXPECT_EQ(Mvx_GpGetPathStatus(gp_, nullptr, &command, &remaining, &free_slots), MVX_ERR_INVALID_INPUT_PARAM);

  std::uint16_t kind = 0;
  std::int16_t direction = 5;
  double fh = -1.0, fl = -1.0, ends[8] = {}, centre[3] = {};
  std::uint32_t axes = 0;
  ASSERT_EQ(Mvx_GpGetPathIndexStatus(gp_, 0, &kind, &direction, &fh, &fl, ends, centre, &axes), MVX_SUCCESS);
  EXPECT_EQ(axes, 2u);
  EXPECT_EQ(direction, 1);  // a never-written slot has no direction byte 1
  EXPECT_EQ(Mvx_GpGetPathIndexStatus(gp_, 10000, &kind, &direction, &fh, &fl, ends, centre, &axes),
            MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GpGetPathIndexStatus(gp_, 0, &kind, &direction, &fh, &fl, nullptr, centre, &axes),
            MVX_ERR_INVALID_INPUT_PARAM);

  // An empty buffer: the card refuses the start.
  EXPECT_EQ(Mvx_GpMovePath(gp_, 0), MVX_ERR_GP_INVALID_PATH_COUNT);
  EXPECT_EQ(GroupState(gp_), MVX_GP_STATE_READY);
  EXPECT_EQ(Mvx_GpMovePath(gp_, 0x1234), MVX_ERR_INVALID_PATH_HANDLE);
  EXPECT_EQ(Mvx_GpMoveSelPath(gp_, 0, 5, 4, 1), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GpMoveSelPath(gp_, 0, 0, 9999, 1), MVX_ERR_INVALID_INPUT_PARAM);
  // No path has been built: its coordinates count as absolute.
  EXPECT_EQ(Mvx_GpMoveSelPath(gp_, 0, 0, 3, 1), MVX_ERR_ABSOLUTE_MODE_NOT_SUPPORTED);
  MvxHandle gp = gp_;
  EXPECT_EQ(Mvx_GpResetPath(&gp), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GpResetPath(nullptr), MVX_ERR_INVALID_INPUT_PARAM);
}

}  // namespace
