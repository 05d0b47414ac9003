// Group lines over random cases: two or three members, T-curves and
// S-curves of 1 % to 50 %, and up to three events at random cycles (so at
// every phase): a velocity change down, or up to the driving velocity and
// beyond it, a pause, a resume, a decelerating stop. Every cycle the path
// velocity changes by no more than the rate in force allows (but for the
// steps from and to rest), S-curves with events too, an S-curve's
// acceleration rises and falls by no more than its jerk in force (but in
// the cycle that applies a change met during a ramp, which starts the
// change's own ramp from no acceleration and so may take out at once the
// step of the ramp it met, and no more), and an S-curve resumed from rest
// rises from no acceleration at its jerk; every
// motion comes to rest, a move that was not stopped ends exactly on its
// target, and a stopped one never beyond it. A run takes 300 cases; MVX_SWEEP_CASES runs
// more, MVX_SWEEP_SEED another run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "group_card.h"
#include "group_watch.h"
#include "simcard/protocol/fw_params.h"
#include "sweep.h"

namespace grouptest {
namespace {

// The cycles of a resume's rise from rest whose jerk is watched.
constexpr int kRiseCycles = 8;

int GroupSweepCases(int fallback) {
  const char* s = std::getenv("MVX_SWEEP_CASES");
  return s != nullptr && *s != '\0' ? std::atoi(s) : fallback;
}

// About how long (s) the line runs undisturbed: its ramps and its cruise.
double ShortestTime(const Profile& p, double length) {
  return (p.vd - p.vs) / static_cast<double>(p.acc) + length / p.vd + (p.vd - p.vs) / static_cast<double>(p.dec);
}

AxisCommandRecord ChangeTo(std::int32_t v) {
  AxisCommandRecord r = GroupSpeed();
  r.speed.driving_velocity = v;
  r.speed.profile_type = 0;
  return r;
}

TEST(GroupSweep, LinesWithEventsAtEveryPhaseHoldTheirRatesAndTargets) {
  const std::uint64_t seed = fwsweep::RunSeed();
  const int cases = GroupSweepCases(300);
  for (int i = 0; i < cases; ++i) {
    fwsweep::Rng rng(seed, static_cast<std::uint64_t>(i) + 2000000);
    const int members = static_cast<int>(rng.Int(2, 3));
    const bool s_curve = rng.Chance(0.5);
    const float pct = static_cast<float>(rng.Int(1, 50));
    Profile p;
    p.vd = static_cast<std::int32_t>(rng.LogUniform(2e4, 3e5));
    p.vs = rng.Chance(0.5) ? 0 : static_cast<std::int32_t>(p.vd * rng.Uniform(0.0, 0.2));
    p.acc = static_cast<std::int32_t>((p.vd - p.vs) / rng.LogUniform(0.01, 0.1));
    p.dec = static_cast<std::int32_t>((p.vd - p.vs) / rng.LogUniform(0.01, 0.1));
    std::vector<std::int32_t> d(members);
    const double reach = p.vd * rng.LogUniform(0.05, 1.0);
    for (int m = 0; m < members; ++m) d[m] = static_cast<std::int32_t>(rng.Uniform(-reach, reach));
    // Long enough for both ramps, as the host's plan would make the profile
    // fit (the speed blocks here are not fitted to the length).
    const double v2 = static_cast<double>(p.vd) * p.vd - static_cast<double>(p.vs) * p.vs;
    const auto ramps = static_cast<std::int32_t>((v2 / (2.0 * p.acc) + v2 / (2.0 * p.dec)) * 2.0) + 2000;
    d[0] = d[0] >= 0 ? d[0] + ramps : d[0] - ramps;
    std::string what = std::string(s_curve ? "S " : "T ") + std::to_string(pct) + "% vs " + std::to_string(p.vs) +
                       " vd " + std::to_string(p.vd) + " acc " + std::to_string(p.acc) + " dec " +
                       std::to_string(p.dec) + " line";
    for (int m = 0; m < members; ++m) what += " " + std::to_string(d[m]);
    SCOPED_TRACE(fwsweep::Where(seed, i) + ": " + what);

    GroupCard c(0xAA);
    std::vector<int> axes;
    for (int m = 0; m < members; ++m) axes.push_back(m);
    c.Form(0, axes);
    ASSERT_EQ(c.SetParam(FWP_GP_JERK_PERCENT, 0, static_cast<std::uint32_t>(pct)), MVX_SUCCESS);
    const AxisCommandRecord speed = s_curve ? SCurveMoveCmd(0, 1, p, pct) : MoveCmd(0, 1, p);
    GroupWatch w(c, 0, axes);
    if (s_curve) w.WatchJerk(std::max(speed.speed.acceleration, speed.speed.deceleration));
    ASSERT_EQ(w.Group(LineCmd(d), speed), MVX_SUCCESS);
    const double length = LineCmd(d).path_length;
    const double shortest = ShortestTime(p, length);
    bool stopped = false;
    bool paused = false;
    const int events = static_cast<int>(rng.Int(0, 3));
    for (int e = 0; e < events && !w.AtRest(); ++e) {
      w.Tick(static_cast<int>(rng.Uniform(0.0, 1.0) * shortest * 1000.0));
      if (w.AtRest()) break;
      const double r = rng.Unit();
      std::uint32_t rc = MVX_SUCCESS;
      if (r < 0.35) {
        const auto v = static_cast<std::int32_t>(p.vd * rng.Uniform(0.3, 1.6));
        if (v <= p.vs || paused) continue;
        what += " change " + std::to_string(v) + " at " + std::to_string(w.cycles());
        rc = w.Group(GroupCmd(GPCMD_CHANGE_VEL), ChangeTo(v));
        // A change too near the end to fit is refused in its result word.
        if (rc == MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL) rc = MVX_SUCCESS;
      } else if (r < 0.6) {
        what += " pause at " + std::to_string(w.cycles());
        rc = w.Group(GPCMD_PAUSE);
        paused = (c.Record(0).flags & GPF_PAUSED) != 0;
      } else if (r < 0.85) {
        what += " resume at " + std::to_string(w.cycles());
        // A group that is not paused has nothing to resume: refused.
        const bool held = (c.Record(0).flags & GPF_PAUSED) != 0;
        if (s_curve && w.Velocity() == 0.0) w.WatchRiseFromRest(kRiseCycles);
        rc = w.Group(GPCMD_RESUME);
        if (!held) {
          EXPECT_EQ(rc, MVX_ERR_GP_INVALID_STATE);
          rc = MVX_SUCCESS;
        }
        paused = false;
      } else {
        what += " stop at " + std::to_string(w.cycles());
        rc = w.Group(GPCMD_STOP_DEC);
        stopped = true;
        // The stop ends a pause.
        paused = false;
        EXPECT_EQ(c.Record(0).flags & GPF_PAUSED, 0u);
      }
      SCOPED_TRACE(what);
      ASSERT_EQ(rc, MVX_SUCCESS);
    }
    SCOPED_TRACE(what);
    if (paused) {
      w.Tick(static_cast<int>(rng.Int(1, 400)));
      // A pause the move's end overtook (too near it to come to rest) has
      // ended with the move: its resume is refused.
      const bool held = (c.Record(0).flags & GPF_PAUSED) != 0;
      EXPECT_TRUE(held || w.AtRest());
      if (s_curve && w.Velocity() == 0.0) w.WatchRiseFromRest(kRiseCycles);
      ASSERT_EQ(w.Group(GPCMD_RESUME), held ? MVX_SUCCESS : MVX_ERR_GP_INVALID_STATE);
    }
    ASSERT_TRUE(w.RunToRest(200000));
    EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
    const double rate = std::max(p.acc, p.dec);
    const double peak = s_curve ? rate / (1.0 - pct / 100.0) : rate;
    // (An S-curve's jerk phase ends on a whole cycle: its peak may be
    // passed by one cycle of jerk.)
    const double jerk = s_curve ? std::max(speed.speed.acceleration, speed.speed.deceleration) * 1e-6 : 0.0;
    EXPECT_LE(w.steepest(), peak * 1.15 / 1000.0 + jerk + 3.0)
        << "cycle " << w.steepest_at() << " from " << w.steepest_from();
    // (Its first cycle from rest gains half a cycle's jerk; the cycle
    // boundaries cut the jerk phase at whole pulses/s.)
    EXPECT_LE(w.rise_jolt(), speed.speed.acceleration * 1e-6 * 1.05 + 3.0) << "the rise of a resume from rest";
    EXPECT_LE(w.sharpest_turn(), 0.0) << "cycle " << w.turn_at() << ": " << w.turn_what();
    for (int m = 0; m < members; ++m) {
      if (stopped) {
        EXPECT_LE(std::abs(c.Position(m)), std::abs(d[m]) + 1) << "member " << m;
      } else {
        EXPECT_EQ(c.Position(m), d[m]) << "member " << m;
      }
    }
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace grouptest
