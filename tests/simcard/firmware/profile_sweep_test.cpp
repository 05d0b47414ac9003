// The velocity profile generator over thousands of random moves: T- and
// S-curves of every scale, with the velocity, the target or a decelerating
// stop changed on the fly. Whatever the case, every cycle goes toward the
// target and never past it, the velocity stays within its bounds, a
// trapezoid's ramps keep their slopes, an S-curve's acceleration changes by
// no more than its jerk, and a move left alone ends exactly on its (last)
// target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "jerk_turn.h"
#include "motion_limits.h"
#include "profile_axis.h"
#include "sweep.h"

namespace simcard::fw {
namespace {

using fwtest::Axis;
using fwtest::Move;

struct Case {
  Move m;
  int change_at = -1;   // cycle of the velocity change (-1: none)
  double factor = 1.0;  // new velocity = driving x factor
  int target_at = -1;   // cycle of the target change
  double extend = 1.0;  // new target = distance x extend
  int stop_at = -1;     // cycle of the decelerating stop
};

std::string Describe(const Case& c) {
  return "distance " + std::to_string(c.m.distance) + " vs " + std::to_string(c.m.vs) + " vd " +
         std::to_string(c.m.vd) + " acc " + std::to_string(c.m.acc) + " dec " + std::to_string(c.m.dec) +
         (c.m.s_curve ? " S " + std::to_string(c.m.pct) + " %" : " T") + " dir " + std::to_string(c.m.dir) +
         " change at " + std::to_string(c.change_at) + " x" + std::to_string(c.factor) + " target at " +
         std::to_string(c.target_at) + " x" + std::to_string(c.extend) + " stop at " + std::to_string(c.stop_at);
}

// Moves of 1 ms to 2 s at 100 pulses/s to 5,000,000 pulses/s with ramps of
// 0.2 ms to 1 s, so that a case runs at most a few thousand cycles.
Case Draw(fwsweep::Rng& rng) {
  Case c;
  Move& m = c.m;
  m.s_curve = rng.Chance(0.5);
  m.pct = m.s_curve ? static_cast<float>(rng.Int(1, 50)) : 50.0f;
  m.dir = rng.Chance(0.5) ? 1 : -1;
  m.vd = static_cast<std::int32_t>(rng.LogUniform(100, 5e6));
  m.vs = rng.Chance(0.3) ? 0 : static_cast<std::int32_t>(m.vd * rng.Uniform(0, rng.Chance(0.1) ? 1.0 : 0.5));
  const double span = std::max(1, m.vd - m.vs);
  m.acc = std::max<std::int32_t>(1000, static_cast<std::int32_t>(std::min(2e9, span / rng.LogUniform(2e-4, 1.0))));
  m.dec = std::max<std::int32_t>(1000, static_cast<std::int32_t>(std::min(2e9, span / rng.LogUniform(2e-4, 1.0))));
  m.distance = std::max<std::int32_t>(
      1, static_cast<std::int32_t>(std::min(1e9, m.vd * rng.LogUniform(1e-3, 2.0) * rng.Uniform(0.3, 1.0))));
  const int span_cycles = 200;
  if (rng.Chance(0.4)) {
    c.change_at = static_cast<int>(rng.Int(1, span_cycles * 5));
    c.factor = rng.Chance(0.5) ? rng.Uniform(0.2, 0.95) : rng.Uniform(1.05, 2.0);
  }
  if (rng.Chance(0.25)) {
    c.target_at = static_cast<int>(rng.Int(1, span_cycles * 5));
    c.extend = rng.Uniform(0.2, 2.5);
  }
  if (rng.Chance(0.25)) c.stop_at = static_cast<int>(rng.Int(0, span_cycles * 5));
  return c;
}

// The bounds a cycle is held to, and what the case ran.
struct Checked {
  bool stopped = false;         // a stop or a target behind the axis ended it early
  std::int32_t target = 0;      // the target distance in force
  std::int32_t top = 0;         // the highest driving velocity asked for
  std::int32_t travelled = 0;
  int cycles = 0;
};

TEST(ProfileSweep, RandomMovesWithChangesOnTheFlyKeepEveryBound) {
  const std::uint64_t seed = fwsweep::RunSeed();
  constexpr int kCases = 3000;
  constexpr int kBound = 100000;  // cycles: far beyond the longest case
  for (int i = 0; i < kCases; ++i) {
    fwsweep::Rng rng(seed, static_cast<std::uint64_t>(i));
    const Case c = Draw(rng);
    SCOPED_TRACE(fwsweep::Where(seed, i) + ": " + Describe(c));
    Axis ax;
    ax.Arm(c.m);
    Checked k;
    k.target = c.m.distance;
    k.top = ax.a.image.speed.driving_velocity;
    const bool s = c.m.s_curve;
    const double jerk = ax.a.image.speed.acceleration;  // an S-curve's acceleration word
    // The largest jerk in force: the move's words, a velocity change's and
    // a stop's (the deceleration word over the span it was planned for,
    // re-derived for the span the stop runs over).
    // (A ramp too steep for the 32-bit word runs at the jerk it needs.)
    const auto ramp_jerk = [&](double rate) {
      const double p = c.m.pct / 100.0;
      const double dv = std::max(1, ax.a.image.speed.driving_velocity - c.m.vs);
      return rate * rate / ((1.0 - p) * p * dv);
    };
    double jerk_limit = std::max({jerk, static_cast<double>(ax.a.image.speed.deceleration), ramp_jerk(c.m.acc),
                                  ramp_jerk(c.m.dec)});
    // A ramp whose jerk passes the 32-bit word is not the ramp asked for
    // (the driver lowers such a rate until its jerk fits; armed here as
    // asked it runs longer than its distance allows): no jerk check.
    const bool jerk_fits = std::max(ramp_jerk(c.m.acc), ramp_jerk(c.m.dec)) <= 2147483647.0;
    const double planned_span = std::max(1, ax.a.image.speed.driving_velocity - c.m.vs);
    const double dec_word = ax.a.image.speed.deceleration;
    float pprev_v = 0.0f;
    double accel_at_change = 0.0;  // the acceleration a change met
    int moving = 0;  // cycles in a row with a velocity
    double needed = 0.0;  // the hardest deceleration the distance left has needed
    const double q = c.m.pct / (100.0 - c.m.pct);
    // The velocity the S-curve's jerk-up gains, up to where its acceleration
    // peaks.
    double jerk_up_gain = static_cast<double>(ax.a.v_jerk_up_end) - ax.a.vbeg;
    bool ended = false;
    bool changed_rate = false;  // a velocity change re-planned the ramps
    bool changed_target = false;
    struct Seen {
      float v;
      std::uint16_t ran;  // the phase the cycle ran in
    };
    std::vector<Seen> velocity;
    float prev_v = static_cast<float>(std::max<std::int32_t>(c.m.vs, static_cast<std::int32_t>(ax.a.velocity)));  // a profile starts at its start velocity
    for (int cycle = 0; cycle < kBound && !ended; ++cycle) {
      if (cycle == c.change_at && (ax.a.phase & 0xFF) != 0 && ax.a.phase != PH_IDLE) {
        const std::int32_t nv = std::max<std::int32_t>(c.m.vs + 1, static_cast<std::int32_t>(c.m.vd * c.factor));
        ax.RequestVelocity(nv, c.m.acc);
        jerk_limit = std::max<double>(jerk_limit, ax.a.change.deceleration);
        k.top = std::max(k.top, nv);
        changed_rate = true;
      }
      if (cycle == c.target_at && ax.a.phase != PH_IDLE) {
        const std::int32_t n = std::max<std::int32_t>(1, static_cast<std::int32_t>(c.m.distance * c.extend));
        // A target the axis cannot reach is refused: the move goes on to
        // the one it had.
        if (fwtest::ChangeTarget(ax.a, n)) k.target = n;
        changed_target = true;
      }
      if (cycle == c.stop_at && ax.a.phase != PH_IDLE) {
        FwStopDec(ax.a);
        jerk_limit = std::max(jerk_limit, dec_word * planned_span / std::max(1.0, static_cast<double>(ax.a.velocity) - c.m.vs));
        k.stopped = true;
      }
      // An abort (a stop of an axis that does not move this cycle, a target
      // behind it) ends the motion at once, without a ramp.
      const bool abort = ax.a.change_request == CHG_ABORT;
      const bool change = ax.a.change_request != CHG_NONE;
      const std::uint16_t ran = ax.a.phase;
      const std::int32_t rem_before = ax.a.remaining;
      const std::int32_t driving_before = ax.a.image.speed.driving_velocity;
      // A raise (a new target in the final deceleration) keeps the jerk and
      // plans a jerk-up of its own: q x (vn - v) / 2 from trunc(v), so up to
      // one pulse/s more.
      if (s && ax.a.change_request == CHG_RAISE) {
        jerk_up_gain = q * (static_cast<double>(ax.a.change.driving_velocity) - ax.a.velocity) * 0.5 + 1.0;
      }
      ended = FwProfileStep(ax.a, nullptr) != 0;
      const std::int32_t pulses = ax.a.cycle_pulses;
      const float v = ax.a.velocity;
      k.travelled += pulses * c.m.dir;
      k.cycles = cycle + 1;
      // Toward the target, never past it.
      ASSERT_GE(pulses * c.m.dir, 0) << "cycle " << cycle << ": a pulse against the direction";
      ASSERT_LE(k.travelled, k.target) << "cycle " << cycle << ": past the target";
      ASSERT_TRUE(std::isfinite(v)) << "cycle " << cycle;
      ASSERT_GE(v, 0.0f) << "cycle " << cycle;
      // A change applied at the start of the step runs its new phase.
      velocity.push_back({v, change ? ax.a.phase : ran});
      // A trapezoid's ramps keep their slopes: the acceleration as asked,
      // the deceleration as asked or, at the end of a move, the one that
      // ends exactly over the distance left (never harder than stopping
      // from this velocity over it).
      // (The half pulse/s of the ramp formulas, and the f32 velocity's
      // rounding of both cycles.)
      const double rounding = 1.0 + 4e-7 * std::max(v, prev_v);
      // A change restarts the phase's formula from trunc(v): the cycle that
      // applies it drops the fraction of the velocity as well.
      const double restart = change ? prev_v - std::trunc(prev_v) : 0.0;
      if (!s && !changed_rate && !abort && ran != PH_IDLE && !ended) {
        const double dv = static_cast<double>(v) - prev_v;
        if ((ran & 0xFF) == kPhaseAccelerating) {
          ASSERT_LE(dv, c.m.acc / 1000.0 + rounding) << "cycle " << cycle << " acceleration";
        }
        if ((ran & 0xFF) == kPhaseDecelerating && rem_before > 0) {
          // The ramp's deceleration is fixed where it begins, from the
          // driving velocity: a cruise above it comes down to it at once.
          const double from = std::max<double>(prev_v, driving_before);
          needed = std::max(needed, from * from / (2.0 * rem_before));
          const double above = std::max(0.0, static_cast<double>(prev_v) - driving_before);
          ASSERT_LE(-dv, above + std::max<double>(c.m.dec, needed) / 1000.0 + rounding + restart)
              << "cycle " << cycle << " deceleration";
        }
      }
      // An S-curve's acceleration rises and falls at its jerk: it peaks
      // where the jerk-up ends, at sqrt(2 x jerk x the jerk-up's gain) (for
      // the move's own ramp the mean acceleration over 1 - pct / 100), which
      // the jerk phase may pass by the one cycle of jerk in which it ends. A
      // raise that starts below the start velocity (a deceleration whose
      // jerk was clipped at its bound lowers the start velocity) gains more
      // than the first ramp, and its peak is higher. A change that comes
      // while the axis accelerates goes on from the acceleration it has
      // (seen from the last two cycles), which it then takes down.
      if (change && moving >= 2 && (ran & 0xFF) == kPhaseAccelerating) {
        accel_at_change = std::max(accel_at_change, (static_cast<double>(prev_v) - pprev_v) * 1000.0);
      }
      if (s && !changed_rate && !abort && (ran & 0xFF) == kPhaseAccelerating && c.m.pct > 0) {
        const double dv = static_cast<double>(v) - prev_v;
        const double peak = std::max(std::sqrt(2.0 * jerk * std::max(0.0, jerk_up_gain)), accel_at_change);
        ASSERT_LE(dv, peak / 1000.0 + jerk * 1e-6 + 1.0 + rounding) << "cycle " << cycle << " S acceleration";
      }
      // An S-curve's acceleration changes by no more than its jerk, on the
      // way up and on the way down alike (a ramp's deceleration rises and
      // falls at its jerk as its acceleration does), for a move that no
      // change of velocity or target re-planned: the velocity's second
      // difference over three moving cycles within twice a cycle of the jerk
      // in force (the whole cycles a jerk phase is shaped in) and the
      // rounding of the three velocities.
      if (s && jerk_fits && !changed_rate && !changed_target && !abort && !ended && v != 0.0f && prev_v != 0.0f &&
          pprev_v != 0.0f && moving >= 2) {
        const double turn = fwjerk::Turn(v, prev_v, pprev_v);
        ASSERT_LE(turn, fwjerk::MostTurn(jerk_limit) + 2.0 * rounding)
            << "cycle " << cycle << " v " << v << " after " << prev_v << ", " << pprev_v << ": S jerk";
      }
      moving = v != 0.0f ? moving + 1 : 0;
      pprev_v = prev_v;
      prev_v = v;
    }
    ASSERT_TRUE(ended) << "no end within " << kBound << " cycles";
    // Never above the highest driving velocity asked for while
    // accelerating; a constant phase of n cycles cruises at the velocity
    // that fits its distance into whole cycles, at most (1000 + vd / 2) / n
    // above it (n >= 1); a deceleration never rises above where it began.
    const double top = std::max(k.top, c.m.vs);
    float highest = 0.0f;
    for (std::size_t j = 0; j < velocity.size(); ++j) {
      const Seen& e = velocity[j];
      if ((e.ran & 0xFF) == kPhaseAccelerating) {
        // (A raise may start from a cruise above the driving velocity.)
        ASSERT_LE(e.v, std::max<double>(top, highest) + 1.0) << "cycle " << j << " accelerating";
      } else if ((e.ran & 0xFF) == kPhaseConstant) {
        ASSERT_LE(e.v, top + 1000.0 + top / 2.0 + 1.0) << "cycle " << j << " cruising";
      } else if ((e.ran & 0xFF) == kPhaseDecelerating) {
        ASSERT_LE(e.v, highest + 1.0f) << "cycle " << j << " decelerating";
      }
      highest = std::max(highest, e.v);
    }
    EXPECT_EQ(ax.a.remaining, 0);
    EXPECT_EQ(ax.a.phase, PH_IDLE);
    // Left alone (or only re-timed), a move ends exactly on its target.
    if (!k.stopped) {
      EXPECT_EQ(k.travelled, k.target) << "after " << k.cycles << " cycles";
      EXPECT_EQ(ax.a.position, c.m.dir * k.target);
    }
    if (HasFatalFailure() || HasNonfatalFailure()) return;  // the first failing case is enough
  }
}

}  // namespace
}  // namespace simcard::fw

namespace limitstest {
namespace {

// The same generator on a running card, driven by the commands a user's
// calls post: moves planned by the driver library, then a change of target,
// a change of velocity, a decelerating stop or a stop with its own
// deceleration at a random cycle (so at every phase), after a change often
// a second command, T-curves and S-curves of 1 % to 50 %. Every cycle holds the rates in force and the velocity's
// own advance; every motion ends, in time, a stop runs no farther than its
// rate allows, and a move that was not stopped ends on its last target. A
// run takes 400 cases; MVX_SWEEP_CASES runs more (thousands pass).
int SweepCases(int fallback) {
  const char* s = std::getenv("MVX_SWEEP_CASES");
  return s != nullptr && *s != '\0' ? std::atoi(s) : fallback;
}

// MVX_SWEEP_PROFILES=T (or S) runs only the trapezoid (S-curve) cases; the
// cases keep their numbers.
bool ProfileWanted(bool s_curve) {
  const char* s = std::getenv("MVX_SWEEP_PROFILES");
  if (s == nullptr || *s == '\0') return true;
  return (*s == 'S') == s_curve;
}

TEST(ProfileSweep, CommandsAtEveryPhaseHoldTheRatesInForce) {
  const std::uint64_t seed = fwsweep::RunSeed();
  const int cases = SweepCases(400);
  for (int i = 0; i < cases; ++i) {
    fwsweep::Rng rng(seed, static_cast<std::uint64_t>(i) + 1000000);
    UserProfile u;
    u.s_curve = rng.Chance(0.6);
    u.pct = static_cast<float>(rng.Int(1, 50));
    u.vd = static_cast<std::int32_t>(rng.LogUniform(2000, 400000));
    u.vs = rng.Chance(0.7) ? 0 : static_cast<std::int32_t>(u.vd * rng.Uniform(0.0, 0.3));
    // Ramps of 20 ms to 0.4 s over distances that keep them at least that
    // long: a ramp of a handful of cycles cannot hold its rate to the
    // percent once the cruise is cut to whole cycles.
    const double ta = rng.LogUniform(0.02, 0.4);
    const double td = rng.LogUniform(0.02, 0.4);
    u.acc = static_cast<std::int32_t>((u.vd - u.vs) / ta);
    u.dec = static_cast<std::int32_t>((u.vd - u.vs) / td);
    const bool velocity_move = rng.Chance(0.25);
    const std::int32_t distance = static_cast<std::int32_t>(u.vd * (ta + td) * rng.Uniform(0.6, 3.0));
    const double shortest = ShortestCycles(0, velocity_move ? 0 : distance, u.vd, u.acc, u.dec);
    const int event_at = static_cast<int>(rng.Uniform(1, std::max(2.0, velocity_move ? 600.0 : shortest)));
    const int kind = static_cast<int>(rng.Int(0, 3));
    const double factor = rng.Uniform(0.2, 2.5);
    // Half the cases that change the motion change it again, or stop it,
    // some cycles later: the rates in force after one change are the ones
    // the next command runs on.
    const bool again = kind <= 1 && rng.Chance(0.5);
    const int again_after = static_cast<int>(rng.Int(1, 300));
    const int kind2 = static_cast<int>(rng.Int(0, 3));
    const double factor2 = rng.Uniform(0.2, 2.5);
    std::string what = "case " + std::to_string(i) + (u.s_curve ? " S " + std::to_string(u.pct) + " %" : " T") +
                       " vs " + std::to_string(u.vs) + " vd " + std::to_string(u.vd) + " acc " + std::to_string(u.acc) +
                       " dec " + std::to_string(u.dec) + (velocity_move ? " velocity move" : " distance " +
                       std::to_string(distance)) + " event " + std::to_string(kind) + " at " + std::to_string(event_at) +
                       " x" + std::to_string(factor);
    if (again) {
      what += ", event " + std::to_string(kind2) + " " + std::to_string(again_after) + " cycles later x" +
              std::to_string(factor2);
    }
    if (!ProfileWanted(u.s_curve)) continue;
    SCOPED_TRACE(fwsweep::Where(seed, i) + ": " + what);
    Machine m(u);
    ASSERT_EQ(velocity_move ? m.MoveVel() : m.MoveRel(distance), MVX_SUCCESS);
    double budget = 4.0 * shortest + 400.0;
    // Posts event `k` (0 a change of target, 1 of velocity, 2 a decelerating
    // stop, 3 a stop with its own rate) scaled by `f`, unless the motion has
    // ended.
    const auto post = [&](int k, double f) {
      if (m.Ready()) return;
      const float v = m.axis().velocity;
      switch (k) {
        case 0: {
          if (velocity_move) break;
          const std::int32_t n = std::max<std::int32_t>(1, static_cast<std::int32_t>(distance * f));
          const std::uint32_t rc = m.ChangePos(n);
          // Taken, or refused as a target the axis cannot reach.
          ASSERT_TRUE(rc == MVX_SUCCESS || rc == MVX_ERR_AX_INVALID_DISTANCE) << std::hex << rc;
          if (rc == MVX_SUCCESS) budget += 4.0 * ShortestCycles(v, n - m.Position(), u.vd, u.acc, u.dec);
          break;
        }
        case 1: {
          const std::int32_t nv = std::max<std::int32_t>(u.vs + 1, static_cast<std::int32_t>(u.vd * f));
          m.ChangeVel(nv);
          budget += 4.0 * ShortestCycles(0, velocity_move ? 0 : distance, nv, u.acc, u.dec);
          break;
        }
        case 2:
          ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
          break;
        default: {
          const std::int32_t dec = std::max<std::int32_t>(1000, static_cast<std::int32_t>(u.dec * f));
          ASSERT_EQ(m.StopDecEx(dec), MVX_SUCCESS);
          budget += 4.0 * (v / std::min(dec, u.dec) * 1000.0);
          break;
        }
      }
    };
    m.RunCycles(event_at);
    ASSERT_FALSE(HasFatalFailure());
    post(kind, factor);
    ASSERT_FALSE(HasFatalFailure());
    if (again) {
      m.RunCycles(again_after);
      ASSERT_FALSE(HasFatalFailure());
      post(kind2, factor2);
      ASSERT_FALSE(HasFatalFailure());
    }
    if (velocity_move && !m.stopped()) {
      m.RunCycles(static_cast<int>(rng.Int(1, 300)));
      if (!m.Ready()) {
        ASSERT_EQ(m.StopDec(), MVX_SUCCESS);
      }
    }
    ASSERT_FALSE(HasFatalFailure());
    budget += 4.0 * (m.axis().velocity / std::min(u.dec, u.acc) * 1000.0);
    ASSERT_TRUE(m.RunToEnd(static_cast<int>(budget) + m.cycles())) << "no end within " << budget << " cycles";
    if (!velocity_move && !m.stopped()) {
      EXPECT_EQ(m.Position(), m.target());
    }
    if (m.stopped()) {
      EXPECT_LE(m.stop_overrun(), 0.0) << "a stop farther than its rate";
    }
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
}

}  // namespace
}  // namespace limitstest
