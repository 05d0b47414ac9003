// A group call keeps its word, tick by tick: a command the host posts while
// another waits parked for the next cycle runs after it, a resume of a group
// that is not paused is refused, a stop of a paused group ends its pause,
// and a group paused to rest resumes to its target from wherever the pause
// came, trapezoid or S-curve.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "group_card.h"
#include "group_watch.h"
#include "path_card.h"

namespace grouptest {
namespace {

constexpr std::uint32_t kOk = MVX_SUCCESS;

AxisCommandRecord VelocityTo(std::int32_t v) {
  AxisCommandRecord r = GroupSpeed();
  r.speed.driving_velocity = v;
  r.speed.profile_type = 0;
  return r;
}

// A blended path of two lines, run up to the cycle after its junction: a
// group command posted now waits for the new segment's first cycle.
void RunToJunction(PathCard& c) {
  const Profile p{0, 50000, 500000, 500000};
  c.Form(0, {0, 1});
  c.QueueBlended(0, {{20000, 0}, {20000, 0}}, p);
  ASSERT_EQ(c.Move(0), kOk);
  ASSERT_TRUE(c.TickUntil([&] { return c.Position(0) >= 20000; }, 5000));
  ASSERT_EQ(c.Record(0).flags & GPF_CYCLE_DONE, 0u) << "the junction's cycle";
}

TEST(GroupDispatcher, ACommandPostedWhileAnotherIsParkedRunsAfterIt) {
  PathCard c;
  RunToJunction(c);
  ASSERT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), VelocityTo(30000)), kOk);
  ASSERT_EQ(c.Record(0).deferred, GPCMD_CHANGE_VEL);
  // The stop posted in the next cycle runs after the parked change.
  ASSERT_EQ(c.Group(0, GPCMD_STOP_DEC), kOk);
  EXPECT_EQ(c.Record(0).deferred, 0);
  EXPECT_NE(c.Record(0).channel[0].motion_flags & CHF_STOPPED_EARLY, 0u) << "the stop was taken";
  ASSERT_TRUE(c.RunGroupToRest(0));
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  EXPECT_LT(c.Position(0), 30000) << "the stop ended the path";
}

TEST(GroupDispatcher, AResumePostedWhileAPauseIsParkedResumes) {
  PathCard c;
  RunToJunction(c);
  ASSERT_EQ(c.Group(0, GPCMD_PAUSE), kOk);
  ASSERT_EQ(c.Record(0).deferred, GPCMD_PAUSE);
  ASSERT_EQ(c.Group(0, GPCMD_RESUME), kOk);
  EXPECT_EQ(c.Record(0).flags & GPF_PAUSED, 0u);
  ASSERT_TRUE(c.RunGroupToRest(0));
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  EXPECT_EQ(c.Position(0), 40000);
}

TEST(GroupResume, OfAGroupThatIsNotPausedIsRefused) {
  GroupCard c(kAA);
  c.Form(0, {0, 1});
  EXPECT_EQ(c.Group(0, GPCMD_RESUME), MVX_ERR_GP_INVALID_STATE) << "at rest";
  ASSERT_EQ(c.Group(0, LineCmd({100000, 0}), MoveCmd(0, 1, Profile{0, 100000, 500000, 500000})), kOk);
  c.Tick(100);
  EXPECT_EQ(c.Group(0, GPCMD_RESUME), MVX_ERR_GP_INVALID_STATE) << "moving";
  ASSERT_TRUE(c.RunGroupToRest(0));
  EXPECT_EQ(c.Position(0), 100000);
}

// A pause held or still braking, then a stop: the stop ends the pause with
// the motion; the next move pauses and resumes as any.
TEST(GroupStopWhilePaused, EndsThePause) {
  for (const bool s_curve : {false, true}) {
    for (const int stop_after : {20, 400}) {
      SCOPED_TRACE(std::string(s_curve ? "S" : "T") + " stop after " + std::to_string(stop_after));
      GroupCard c(kAA);
      c.Form(0, {0, 1});
      const Profile p{0, 100000, 500000, 500000};
      const AxisCommandRecord speed = s_curve ? SCurveMoveCmd(0, 1, p, 50.0f) : MoveCmd(0, 1, p);
      ASSERT_EQ(c.Group(0, LineCmd({100000, 0}), speed), kOk);
      c.Tick(300);
      ASSERT_EQ(c.Group(0, GPCMD_PAUSE), kOk);
      c.Tick(stop_after);
      ASSERT_EQ(c.Group(0, GPCMD_STOP_DEC), kOk);
      ASSERT_TRUE(c.RunGroupToRest(0));
      EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
      EXPECT_EQ(c.Record(0).flags & GPF_PAUSED, 0u);
      EXPECT_EQ(c.Group(0, GPCMD_RESUME), MVX_ERR_GP_INVALID_STATE);
      const std::int32_t from = c.Position(0);
      ASSERT_EQ(c.Group(0, LineCmd({100000, 0}), speed), kOk);
      c.Tick(300);
      ASSERT_EQ(c.Group(0, GPCMD_PAUSE), kOk);
      ASSERT_TRUE(c.TickUntil([&] { return c.GroupState(0) == GP_PUB_PAUSED; }, 5000));
      ASSERT_EQ(c.Group(0, GPCMD_RESUME), kOk);
      ASSERT_TRUE(c.RunGroupToRest(0));
      EXPECT_EQ(c.Position(0), from + 100000);
    }
  }
}

TEST(GroupStopWhilePaused, EndsThePauseOfABlendedPath) {
  for (const std::uint8_t mode : {kTransitionBlend, kTransitionStop}) {
    for (const int stop_after : {5, 20, 400}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " stop after " + std::to_string(stop_after));
      PathCard c;
      c.Form(0, {0, 1});
      const Profile p{0, 50000, 500000, 500000};
      c.QueueJoined(0, {{8000, 0}, {8000, 2000}, {8000, 0}, {8000, -2000}}, mode, p);
      ASSERT_EQ(c.Move(0), kOk);
      c.Tick(250);
      ASSERT_EQ(c.Group(0, GPCMD_PAUSE), kOk);
      c.Tick(stop_after);
      ASSERT_EQ(c.Group(0, GPCMD_STOP_DEC), kOk);
      ASSERT_TRUE(c.RunGroupToRest(0));
      EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
      EXPECT_EQ(c.Record(0).flags & GPF_PAUSED, 0u);
      EXPECT_EQ(c.Group(0, GPCMD_RESUME), MVX_ERR_GP_INVALID_STATE);
      EXPECT_LT(c.Position(0), 32000);
    }
  }
}

// A pause so near the end that its ramp became the move's final one: the
// resume that comes while it runs is answered 0, and the move ends on its
// target.
TEST(GroupPauseAtTheEnd, AResumeWhileItBrakesOntoTheTargetIsTaken) {
  GroupCard c(kAA);
  c.Form(0, {0, 1});
  ASSERT_EQ(c.SetParam(FWP_GP_JERK_PERCENT, 0, 1), kOk);
  const Profile p{0, 170432, 4386672, 7291514};
  GroupWatch w(c, 0, {0, 1});
  ASSERT_EQ(w.Group(LineCmd({15066, -7177}), SCurveMoveCmd(0, 1, p, 1.0f)), kOk);
  // Paused a few cycles before its own final ramp would begin (it peaks
  // near 163,000 pulses/s and starts down near cycle 95).
  w.Tick(90);
  ASSERT_EQ(w.Group(GPCMD_PAUSE), kOk);
  w.Tick(18);
  ASSERT_NE(c.Record(0).flags & GPF_PAUSED, 0u);
  ASSERT_GT(w.Velocity(), 0.0);
  EXPECT_EQ(w.Group(GPCMD_RESUME), kOk);
  EXPECT_EQ(c.Record(0).flags & GPF_PAUSED, 0u);
  ASSERT_TRUE(w.RunToRest());
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  EXPECT_EQ(c.Position(0), 15066);
  EXPECT_EQ(c.Position(1), -7177);
}

// A pause anywhere along the way, held to rest, then a resume: answered 0
// and the move ends on its target within its rates.
struct RestCase {
  const char* name;
  bool s_curve;
  float pct;
  Profile p;
  std::int32_t length;
};

class GroupPausedToRest : public ::testing::TestWithParam<RestCase> {};

TEST_P(GroupPausedToRest, ResumesToItsTarget) {
  const RestCase& k = GetParam();
  for (int tenth = 1; tenth <= 39; ++tenth) {
    for (int shift = 0; shift < 3; ++shift) {
      GroupCard c(kAA);
      c.Form(0, {0, 1});
      ASSERT_EQ(c.SetParam(FWP_GP_JERK_PERCENT, 0, static_cast<std::uint32_t>(k.pct)), kOk);
      const AxisCommandRecord speed = k.s_curve ? SCurveMoveCmd(0, 1, k.p, k.pct) : MoveCmd(0, 1, k.p);
      GroupWatch w(c, 0, {0, 1});
      ASSERT_EQ(w.Group(LineCmd({k.length, k.length / 3}), speed), kOk);
      ASSERT_TRUE(w.TickUntil([&] { return c.Position(0) >= k.length / 40 * tenth; }, 40000));
      w.Tick(shift);
      if (w.AtRest()) break;
      SCOPED_TRACE("pause at " + std::to_string(c.Position(0)) + " cycle " + std::to_string(w.cycles()));
      ASSERT_EQ(w.Group(GPCMD_PAUSE), kOk);
      if ((c.Record(0).flags & GPF_PAUSED) == 0) continue;  // in the final ramp: nothing to pause
      ASSERT_TRUE(w.TickUntil([&] { return c.GroupState(0) == GP_PUB_PAUSED || w.AtRest(); }, 40000));
      if (w.AtRest()) continue;
      w.Tick(20);
      ASSERT_EQ(w.Group(GPCMD_RESUME), kOk);
      w.Tick(2);
      EXPECT_EQ(c.GroupError(0), kOk);
      ASSERT_TRUE(w.RunToRest(40000));
      EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
      EXPECT_EQ(c.Position(0), k.length);
      EXPECT_EQ(c.Position(1), k.length / 3);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, GroupPausedToRest,
    ::testing::Values(RestCase{"Trapezoid", false, 0.0f, {0, 100000, 500000, 500000}, 100000},
                      RestCase{"SCurveHalf", true, 50.0f, {0, 100000, 500000, 500000}, 100000},
                      RestCase{"SCurveSlowDeceleration", true, 50.0f, {0, 7570, 76680, 15575}, 12000},
                      RestCase{"SCurveTenPercent", true, 10.0f, {0, 7570, 76680, 15575}, 12000},
                      RestCase{"SCurveStartVelocity", true, 30.0f, {1000, 30000, 200000, 60000}, 40000}),
    [](const ::testing::TestParamInfo<RestCase>& i) { return std::string(i.param.name); });

// A look-ahead path paused and resumed anywhere along its way, its pause's
// ramp run on across junctions (a segment that ended inside it), then the
// group's next motion: a direct move paused and resumed, or stopped, and a
// blended path stopped. The next motion brakes at its own deceleration,
// never at one the paused path left pending in a channel (it braked at the
// path's 340,000 pulses/s^2 there).
enum class Next { kMovePausedAndResumed, kMoveStopped, kBlendedPathStopped, kBlendedPathStoppedLater };

void RunPausedLookAhead(PathCard& c, int pause_at) {
  ASSERT_EQ(c.SetParam(FWP_GP_SF_ENABLE, 0, 1), kOk);
  const Profile p{0, 27237, 581787, 340462};
  AxisCommandRecord sp = MoveCmd(0, 1, p);
  sp.speed.decel_distance = 0;
  for (const std::vector<std::int32_t>& d :
       std::vector<std::vector<std::int32_t>>{{1500, 400, 900}, {1100, 300, 600}, {2000, 600, 1200}, {1400, 500, 900}}) {
    c.Queue(0, Seg(d), sp);
  }
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending(p));
  ASSERT_EQ(c.Move(0), kOk);
  c.Tick(pause_at);
  ASSERT_TRUE(c.Moving(0));
  ASSERT_EQ(c.Group(0, GPCMD_PAUSE), kOk);
  c.Tick(60);
  if (c.Record(0).flags & GPF_PAUSED) {
    ASSERT_EQ(c.Group(0, GPCMD_RESUME), kOk);
  }
  ASSERT_TRUE(c.RunGroupToRest(0));
  ASSERT_EQ(c.GroupState(0), GP_PUB_READY);
}

TEST(GroupFreshMotion, TheMotionAfterAPausedLookAheadPathBrakesAtItsOwnDeceleration) {
  const Profile p{0, 13285, 169982, 208127};
  const double bound = p.dec * 1.05 / 1000.0 + 2.0;
  for (const Next next :
       {Next::kMovePausedAndResumed, Next::kMoveStopped, Next::kBlendedPathStopped, Next::kBlendedPathStoppedLater}) {
    for (int pause_at = 20; pause_at < 240; pause_at += 4) {
      SCOPED_TRACE("next " + std::to_string(static_cast<int>(next)) + ", path paused at " + std::to_string(pause_at));
      PathCard c;
      c.Form(0, {0, 1, 2});
      RunPausedLookAhead(c, pause_at);
      if (::testing::Test::HasFatalFailure()) return;
      GroupWatch w(c, 0, {0, 1, 2});
      const bool path = next == Next::kBlendedPathStopped || next == Next::kBlendedPathStoppedLater;
      if (path) {
        ASSERT_EQ(c.SetParam(FWP_GP_SF_ENABLE, 0, 0), kOk);
        c.QueueBlended(0, {{1575, 473, 945}, {1505, 452, 903}}, p);
        ASSERT_EQ(w.Group(GPCMD_MOVE_PATH), kOk);
      } else {
        ASSERT_EQ(w.Group(LineCmd({-6281, 944, 1389}, true), MoveCmd(0, 1, p)), kOk);
      }
      // At its cruise; the later stop comes in the path's second segment.
      w.Tick(next == Next::kBlendedPathStoppedLater ? 230 : 150);
      if (next == Next::kMovePausedAndResumed) {
        ASSERT_EQ(w.Group(GPCMD_PAUSE), kOk);
        w.Tick(140);
        ASSERT_EQ(w.Group(GPCMD_RESUME), kOk);
      } else {
        ASSERT_EQ(w.Group(GPCMD_STOP_DEC), kOk);
      }
      ASSERT_TRUE(w.RunToRest());
      EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
      EXPECT_LE(w.steepest(), bound) << "cycle " << w.steepest_at() << " from " << w.steepest_from();
      if (next == Next::kMovePausedAndResumed) {
        EXPECT_EQ(c.Position(0), 6000 - 6281);
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace grouptest
