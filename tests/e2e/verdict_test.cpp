// A motion call's reply is the card's verdict on its command: every call
// through libKRVMOT.so and libKrvTessa.so on a KrvSimtrakSvc that the
// service manager runs in a fresh root. Each case sets its scene on a card
// of its own and posts one command; its reply must be the code the card set
// for it (what Mvx_GetLastError reads right after), and a reply of 0 must
// have done what the call says. A case whose command the card refuses today
// and may act on once the card learns to (a resume during a pause's
// deceleration) holds either way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/four_axis_card.h"
#include "tests/e2e/robot_card_e2e.h"
#include "tests/e2e/service_support.h"

namespace {

using e2etest::CmdPosition;
using e2etest::CmdVelocity;
using e2etest::State;
using svctest::WaitFor;

constexpr MvxErrorCode kOk = MVX_SUCCESS;
// A case whose command the card may refuse or act on.
constexpr MvxErrorCode kEither = 0xFFFFFFFFu;

std::uint16_t GroupState(MvxHandle g) {
  std::uint16_t s = 0xFFFF;
  Mvx_GpGetState(g, &s);
  return s;
}

// One case: `post` sets the scene, posts the command and answers its
// reply, with the handle whose last error is the card's code for it;
// `acted` says whether the command did what it says (asked for a reply of
// 0 only); `expected` is the reply when the card's answer is settled.
template <typename Card>
struct Case {
  std::string name;
  std::function<MvxErrorCode(Card&, MvxHandle*)> post;
  std::function<bool(Card&)> acted;
  MvxErrorCode expected = kEither;
};

// gtest prints a case by its name.
template <typename Card>
void PrintTo(const Case<Card>& c, std::ostream* os) {
  *os << c.name;
}

template <typename Card>
void CheckVerdict(Card& card, const Case<Card>& c) {
  MvxHandle subject = nullptr;
  const MvxErrorCode reply = c.post(card, &subject);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_NE(subject, nullptr);
  EXPECT_EQ(reply, Mvx_GetLastError(subject)) << "the reply is not the card's code";
  if (c.expected != kEither) {
    EXPECT_EQ(reply, c.expected);
  }
  if (reply == kOk) {
    EXPECT_TRUE(c.acted(card)) << "answered 0 and did not act";
  }
}

template <typename Card>
std::string CaseName(const ::testing::TestParamInfo<Case<Card>>& info) {
  return info.param.name;
}

// ---------------------------------------------------------------- axes and groups

class AxisCard : public e2etest::FourAxisCard {
 protected:
  void TearDown() override {
    if (gp_ != nullptr) {
      Mvx_GpStopEmg(gp_);
      WaitFor([&] { return GroupState(gp_) != MVX_GP_STATE_MOTION; }, 10000);
      Mvx_GpClose(&gp_);
    }
    FourAxisCard::TearDown();
  }
  void BeforeClose(MvxHandle a) override {
    Mvx_AxStopEmg(a);
    WaitFor([&] { return State(a) != MVX_AX_STATE_SYNC; }, 5000);
  }

 public:
  MvxHandle ax(int i) { return ax_[i]; }
  void SetProfile(MvxHandle a, double vel, double acc) {
    ASSERT_EQ(Mvx_SetF64Property(a, MVX_PROP_AX_VEL_HIGH, vel), kOk);
    ASSERT_EQ(Mvx_SetF64Property(a, MVX_PROP_AX_ACC, acc), kOk);
    ASSERT_EQ(Mvx_SetF64Property(a, MVX_PROP_AX_DEC, acc), kOk);
  }
  // Axis 0 running at `vel` units/s.
  void RunMaster(double vel, double acc) {
    SetProfile(ax_[0], vel, acc);
    ASSERT_EQ(Mvx_AxMoveVel(ax_[0], 0), kOk);
    ASSERT_TRUE(WaitFor([&] { return CmdVelocity(ax_[0]) >= vel; }, 20000)) << CmdVelocity(ax_[0]);
  }
  // A group of axes 0 and 1 (and 2 when asked), ready.
  MvxHandle Group(bool three = false) {
    for (int i = 0; i < (three ? 3 : 2); ++i) EXPECT_EQ(Mvx_GpAddAxis(&gp_, ax_[i]), kOk);
    EXPECT_EQ(Mvx_SetF64Property(gp_, MVX_PROP_GP_VEL_HIGH, 20.0), kOk);
    EXPECT_EQ(Mvx_SetF64Property(gp_, MVX_PROP_GP_ACC, 40.0), kOk);
    EXPECT_EQ(Mvx_SetF64Property(gp_, MVX_PROP_GP_DEC, 40.0), kOk);
    EXPECT_TRUE(WaitFor([&] { return GroupState(gp_) == MVX_GP_STATE_READY; }, 30000));
    return gp_;
  }
  // A line of the group by (d, d), under way at its driving velocity.
  void StartLine(double d) {
    double far[2] = {d, d};
    std::uint32_t n = 2;
    ASSERT_EQ(Mvx_GpMoveLinearRel(gp_, far, &n), kOk);
    ASSERT_TRUE(WaitFor([&] {
      double v = 0;
      return Mvx_GpGetCmdVel(gp_, &v) == kOk && v >= 20.0;
    }, 20000));
  }
  bool Moves(MvxHandle a) {
    const double from = CmdPosition(a);
    return WaitFor([&] { return CmdPosition(a) != from; }, 3000);
  }

  MvxHandle gp_ = nullptr;
};

using AxisCase = Case<AxisCard>;

class AxisVerdicts : public AxisCard, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(AxisVerdicts, TheReplyIsTheCardsCodeAndZeroMeansItActed) { CheckVerdict<AxisCard>(*this, GetParam()); }

std::vector<AxisCase> AxisCases() {
  const auto phase = [](AxisCard& c, MvxHandle* s) {
    *s = c.ax(1);
    return Mvx_AxPhaseAx(c.ax(1), 100.0, 100.0, 10.0, 5.0);
  };
  const auto slave_moves = [](AxisCard& c) { return c.Moves(c.ax(1)); };
  return {
      // The cases.
      {"PhaseShiftOfAnAxisThatFollowsNothing", phase, slave_moves},
      {"PhaseShiftOfAnAbsoluteGearsSlave",
       [phase](AxisCard& c, MvxHandle* s) {
         EXPECT_EQ(Mvx_AxGearInAx(c.ax(1), c.ax(0), 1, 1, 0, 1), kOk);
         return phase(c, s);
       },
       slave_moves},
      {"GantryOnAMasterAbove50000PulsesPerSecond",
       [](AxisCard& c, MvxHandle* s) {
         c.RunMaster(60.0, 200.0);  // 60,000 pulses/s
         *s = c.ax(1);
         return Mvx_AxGantryInAx(c.ax(1), c.ax(0), 0, 0);
       },
       [](AxisCard& c) {
         return WaitFor([&] { return State(c.ax(1)) == MVX_AX_STATE_SYNC && CmdVelocity(c.ax(1)) > 0; }, 3000);
       }},
      {"GroupResumeWhileThePauseDecelerates",
       [](AxisCard& c, MvxHandle* s) {
         *s = c.Group();
         c.StartLine(40.0);
         EXPECT_EQ(Mvx_GpPauseMotion(c.gp_), kOk);
         return Mvx_GpResumeMotion(c.gp_);
       },
       // Resumed, the line reaches its end instead of staying paused.
       [](AxisCard& c) {
         return WaitFor([&] { return GroupState(c.gp_) == MVX_GP_STATE_READY; }, 30000) &&
                std::fabs(CmdPosition(c.ax(0)) - 40.0) < 1e-9;
       }},
      {"ArcOfANewGroupInAPlaneItsMembersCannotMake",
       [](AxisCard& c, MvxHandle* s) {
         // The card keeps a closed group's plane (members 1 and 2) for the
         // next group of its index, made of two members.
         c.Group(true);
         EXPECT_EQ(Mvx_SetU32Property(c.gp_, MVX_PROP_GP_REF_PLANE, 1), kOk);
         EXPECT_EQ(Mvx_GpClose(&c.gp_), kOk);
         c.gp_ = nullptr;
         *s = c.Group();
         const double centre[2] = {5.0, 0.0};
         const double end[2] = {10.0, 0.0};
         std::uint32_t n = 2;
         return Mvx_GpMoveCircularRel(c.gp_, centre, end, &n, 0);
       },
       [](AxisCard& c) { return c.Moves(c.ax(0)); }},
      // One of each kind of command.
      {"MoveOfAGearsSlave",
       [](AxisCard& c, MvxHandle* s) {
         EXPECT_EQ(Mvx_AxGearInAx(c.ax(1), c.ax(0), 1, 1, 0, 0), kOk);
         *s = c.ax(1);
         return Mvx_AxMoveRel(c.ax(1), 5.0);
       },
       slave_moves},
      {"VelocityChangeAtRest",
       [](AxisCard& c, MvxHandle* s) {
         *s = c.ax(1);
         return Mvx_AxChangeVel(c.ax(1), 5.0);
       },
       [](AxisCard& c) { return c.Moves(c.ax(1)); }, MVX_ERR_AX_INVALID_STATE},
      {"TargetChangeAtRest",
       [](AxisCard& c, MvxHandle* s) {
         *s = c.ax(1);
         return Mvx_AxChangePos(c.ax(1), 5.0);
       },
       [](AxisCard& c) { return c.Moves(c.ax(1)); }, MVX_ERR_AX_INVALID_STATE},
      {"SuperimposedMoveWhileAccelerating",
       [](AxisCard& c, MvxHandle* s) {
         c.SetProfile(c.ax(1), 10.0, 1.0);  // ten seconds of acceleration
         EXPECT_EQ(Mvx_AxMoveVel(c.ax(1), 0), kOk);
         EXPECT_TRUE(WaitFor([&] { return CmdVelocity(c.ax(1)) > 0; }, 5000));
         *s = c.ax(1);
         return Mvx_AxMoveImpose(c.ax(1), 1.0, 5.0);
       },
       [](AxisCard&) { return true; }, MVX_ERR_AX_COMMAND_ONLY_IN_CONTINUOUS_SECTION},
      {"MoveAccepted",
       [](AxisCard& c, MvxHandle* s) {
         *s = c.ax(1);
         return Mvx_AxMoveRel(c.ax(1), 2.0);
       },
       [](AxisCard& c) { return WaitFor([&] { return CmdPosition(c.ax(1)) == 2.0; }, 20000); }, kOk},
      {"StopAccepted",
       [](AxisCard& c, MvxHandle* s) {
         c.RunMaster(5.0, 50.0);
         *s = c.ax(0);
         return Mvx_AxStopDec(c.ax(0));
       },
       [](AxisCard& c) { return WaitFor([&] { return State(c.ax(0)) == MVX_AX_STATE_READY; }, 20000); }, kOk},
      {"GearAccepted",
       [](AxisCard& c, MvxHandle* s) {
         *s = c.ax(2);
         return Mvx_AxGearInAx(c.ax(2), c.ax(0), 1, 1, 0, 0);
       },
       [](AxisCard& c) { return State(c.ax(2)) == MVX_AX_STATE_SYNC; }, kOk},
      {"GroupPauseOfAMovingLine",
       [](AxisCard& c, MvxHandle* s) {
         *s = c.Group();
         c.StartLine(200.0);
         return Mvx_GpPauseMotion(c.gp_);
       },
       [](AxisCard& c) { return WaitFor([&] { return GroupState(c.gp_) == MVX_GP_STATE_PAUSED; }, 20000); }},
      {"GroupStopOfAMovingLine",
       [](AxisCard& c, MvxHandle* s) {
         *s = c.Group();
         c.StartLine(200.0);
         return Mvx_GpStopDec(c.gp_);
       },
       [](AxisCard& c) {
         return WaitFor([&] { return GroupState(c.gp_) == MVX_GP_STATE_READY; }, 20000) && CmdPosition(c.ax(0)) < 200.0;
       },
       kOk},
      {"GroupPathStartOfAnEmptyBuffer",
       [](AxisCard& c, MvxHandle* s) {
         *s = c.Group();
         return Mvx_GpMovePath(c.gp_, 0);
       },
       [](AxisCard&) { return true; }},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, AxisVerdicts, ::testing::ValuesIn(AxisCases()), CaseName<AxisCard>);

// ---------------------------------------------------------------- the robot

class RobotCard : public svctest::RobotCardE2E {
 public:
  MvxHandle rb() { return rb_; }
  MvxHandle* rb_handle() { return &rb_; }
  MvxHandle dev() { return dev_; }
  bool Stopped() { return WaitStopped(); }
  std::uint16_t StateNow() { return State(); }
  bool Ready() { return WaitFor([&] { return State() == kReady; }, 30000); }
  double X() {
    double w[4] = {};
    Mvx_RbGetCmdPosition(rb_, w, 4);
    return w[0];
  }
  void StartLine(double dx) {
    double line[4] = {dx, 0, 0, 0};
    std::uint32_t n = 4;
    ASSERT_EQ(Mvx_RbMoveLinearRel(rb_, line, &n), kOk);
    ASSERT_TRUE(WaitFor([&] { return Velocity() >= 60.0; }, 20000)) << Velocity();
  }
  double Velocity() {
    double v = std::nan("");
    Mvx_RbGetCmdVel(rb_, &v);
    return v;
  }
  bool Moves() {
    double from[4], now[4];
    Mvx_RbGetCmdPosition(rb_, from, 4);
    return WaitFor([&] {
      Mvx_RbGetCmdPosition(rb_, now, 4);
      return now[0] != from[0] || now[1] != from[1];
    }, 3000);
  }
  bool Reaches(double x) { return Ready() && std::fabs(X() - x) < 0.01; }
};

using RobotCase = Case<RobotCard>;

class RobotVerdicts : public RobotCard, public ::testing::WithParamInterface<RobotCase> {};

TEST_P(RobotVerdicts, TheReplyIsTheCardsCodeAndZeroMeansItActed) { CheckVerdict<RobotCard>(*this, GetParam()); }

std::vector<RobotCase> RobotCases() {
  // The line runs 150 along -X from the bent pose.
  static double end_x = 0;
  return {
      {"ResumeWhileThePauseDecelerates",
       [](RobotCard& c, MvxHandle* s) {
         *s = c.rb();
         end_x = c.X() - 150.0;
         c.StartLine(-150.0);
         EXPECT_EQ(Mvx_RbPauseMotion(c.rb()), kOk);
         return Mvx_RbResumeMotion(c.rb());
       },
       [](RobotCard& c) { return c.Reaches(end_x); }},
      {"VelocityChangeDuringAnotherChangesDeceleration",
       [](RobotCard& c, MvxHandle* s) {
         *s = c.rb();
         c.StartLine(-150.0);
         EXPECT_EQ(Mvx_RbChangeVel(c.rb(), 10.0), kOk);
         EXPECT_TRUE(WaitFor([&] { return c.Velocity() < 60.0; }, 5000));
         return Mvx_RbChangeVel(c.rb(), 40.0);
       },
       [](RobotCard& c) { return WaitFor([&] { return c.Velocity() == 40.0; }, 10000); }},
      {"VelocityChangeInAMovesFinalDeceleration",
       [](RobotCard& c, MvxHandle* s) {
         *s = c.rb();
         c.StartLine(-60.0);
         EXPECT_TRUE(WaitFor([&] { return c.Velocity() < 50.0; }, 10000));
         return Mvx_RbChangeVel(c.rb(), 30.0);
       },
       // What a change accepted this late does is not to be seen from
       // outside; the reply must still be the card's code.
       [](RobotCard& c) { return c.Ready(); }},
      {"SelectedRangeOfABufferAFinishedRunConsumed",
       [](RobotCard& c, MvxHandle* s) {
         *s = c.rb();
         EXPECT_EQ(Mvx_RbResetPath(c.rb_handle()), kOk);
         double w[4] = {};
         EXPECT_EQ(Mvx_RbGetCmdPosition(c.rb(), w, 4), kOk);
         std::uint32_t n = 4;
         double to[4] = {w[0] - 20, w[1], w[2], w[3]};
         EXPECT_EQ(Mvx_RbAddPath(c.rb(), MVX_RBPATH_ABSLINE, 0, 100.0, 0.0, to, nullptr, &n), kOk);
         double none[4] = {};
         EXPECT_EQ(Mvx_RbAddPath(c.rb(), MVX_RBPATH_END, 0, 0.0, 0.0, none, nullptr, &n), kOk);
         EXPECT_EQ(Mvx_RbMovePath(c.rb(), 0), kOk);
         EXPECT_TRUE(c.Stopped());
         return Mvx_RbMoveSelPath(c.rb(), 0, 0, 1, 1);
       },
       [](RobotCard& c) { return c.Moves(); }},
      {"JointMovePastASoftLimit",
       [](RobotCard& c, MvxHandle* s) {
         *s = c.rb();
         MvxHandle j2 = nullptr;
         EXPECT_EQ(Mvx_AxOpen(c.dev(), 1, &j2), kOk);
         EXPECT_EQ(Mvx_SetI32Property(j2, MVX_PROP_AX_SW_PEL_VALUE, 100000), kOk);  // 100 degrees
         EXPECT_EQ(Mvx_SetU32Property(j2, MVX_PROP_AX_SW_PEL_ENABLE, 1), kOk);
         double by[4] = {0, 30, 0, 0};  // from 90 to 120 degrees
         std::uint32_t n = 4;
         const MvxErrorCode reply = Mvx_RbMoveRel(c.rb(), by, &n);
         c.Stopped();
         EXPECT_EQ(Mvx_SetU32Property(j2, MVX_PROP_AX_SW_PEL_ENABLE, 0), kOk);
         return reply;
       },
       [](RobotCard&) { return false; }, MVX_ERR_RB_ANGLE_EXCEEDED},
      {"ResumeAfterAStop",
       [](RobotCard& c, MvxHandle* s) {
         *s = c.rb();
         c.StartLine(-150.0);
         EXPECT_EQ(Mvx_RbPauseMotion(c.rb()), kOk);
         EXPECT_TRUE(WaitFor([&] { return c.StateNow() == MVX_GP_STATE_PAUSED; }, 10000));
         EXPECT_EQ(Mvx_RbStopDec(c.rb()), kOk);
         EXPECT_TRUE(c.Stopped());
         return Mvx_RbResumeMotion(c.rb());
       },
       // Nothing is left to resume: the robot stands, no longer paused.
       [](RobotCard& c) { return c.Ready() && !c.Moves(); }},
      {"LineAccepted",
       [](RobotCard& c, MvxHandle* s) {
         *s = c.rb();
         end_x = c.X() - 10.0;
         double line[4] = {-10, 0, 0, 0};
         std::uint32_t n = 4;
         return Mvx_RbMoveLinearRel(c.rb(), line, &n);
       },
       [](RobotCard& c) { return c.Reaches(end_x); }, kOk},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, RobotVerdicts, ::testing::ValuesIn(RobotCases()), CaseName<RobotCard>);

}  // namespace
