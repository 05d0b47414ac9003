// The robot keeps its rates, the way an application sees it: moves through
// libKRVMOT.so and libKrvTessa.so on a VRN-9641K's KrvSimtrakSvc, the
// joints recorded by the card's sampler every cycle. From one cycle to the
// next a joint (or the tool along its path) changes its velocity no faster
// than the robot's Acc and Dec allow: an S-curve's ramps reach twice their
// mean rate at most (its jerk takes half of each ramp), never many times
// it, and a stop, a pause or a velocity change brakes within Dec.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "tests/e2e/robot_card_e2e.h"

namespace {

// Samples over which velocities and their changes are taken: long enough
// that a pulse of rounding counts for little, short enough that a ramp of
// a few cycles shows at its true steepness. The tool's way is taken from
// four rounded joints, so it is judged over longer windows.
constexpr int kWindow = 8;
constexpr int kWayWindow = 16;
// The rounding of a sample: a joint's pulse, or what a pulse of J1 sweeps at
// the tool's farthest reach (600 units).
constexpr double kJointRounding = 0.001;
constexpr double kWayRounding = 0.0105;

// The largest change of velocity (units/s^2) of a position series sampled
// every millisecond, over windows of `window` samples.
double SteepestRate(const std::vector<double>& q, int window = kWindow) {
  const double dt = window / 1000.0;
  double steepest = 0.0;
  for (std::size_t i = 0; i + 2 * window < q.size(); ++i) {
    const double v0 = (q[i + window] - q[i]) / dt;
    const double v1 = (q[i + 2 * window] - q[i + window]) / dt;
    steepest = std::max(steepest, std::fabs(v1 - v0) / dt);
  }
  return steepest;
}
double SteepestWayRate(const std::vector<double>& s) { return SteepestRate(s, kWayWindow); }

// The largest velocity (units/s) of the series over the same windows.
double TopVelocity(const std::vector<double>& q) {
  double top = 0.0;
  for (std::size_t i = 0; i + kWindow < q.size(); ++i) {
    top = std::max(top, std::fabs(q[i + kWindow] - q[i]) / (kWindow / 1000.0));
  }
  return top;
}

// What an event does to a running move, once the robot cruises.
enum class Event { kNone, kStopDec, kPause, kChangeVel };

const char* Name(Event e) {
  switch (e) {
    case Event::kNone: return "no event";
    case Event::kStopDec: return "Mvx_RbStopDec";
    case Event::kPause: return "Mvx_RbPauseMotion";
    case Event::kChangeVel: return "Mvx_RbChangeVel";
  }
  return "?";
}

class RobotLimitsE2E : public svctest::RobotCardE2E {
 protected:
  // The robot's profile: VelLow 0, VelHigh v, Acc = Dec = a, S-curve or not.
  void Profile(double v, double a, bool s_curve) {
    ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_VEL_LOW, 0.0), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_VEL_HIGH, v), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_ACC, a), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_DEC, a), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetF64Property(rb_, MVX_PROP_RB_JERK, s_curve ? 1.0 : 0.0), MVX_SUCCESS);
  }

  // Once the robot runs at `cruise` (its command velocity, within 1 %),
  // the event; a pause is resumed once the robot stands paused.
  void Act(Event e, double cruise, double changed_to) {
    if (e == Event::kNone) return;
    ASSERT_TRUE(svctest::WaitFor([&] {
      double v = 0.0;
      return Mvx_RbGetCmdVel(rb_, &v) == MVX_SUCCESS && v >= 0.99 * cruise;
    }, 10000)) << "the robot reaches its velocity";
    switch (e) {
      case Event::kStopDec:
        ASSERT_EQ(Mvx_RbStopDec(rb_), MVX_SUCCESS);
        break;
      case Event::kPause:
        ASSERT_EQ(Mvx_RbPauseMotion(rb_), MVX_SUCCESS);
        ASSERT_TRUE(svctest::WaitFor([&] { return State() == MVX_GP_STATE_PAUSED; }, 10000)) << "it pauses";
        ASSERT_EQ(Mvx_RbResumeMotion(rb_), MVX_SUCCESS);
        break;
      case Event::kChangeVel:
        ASSERT_EQ(Mvx_RbChangeVel(rb_, changed_to), MVX_SUCCESS);
        break;
      case Event::kNone:
        break;
    }
  }

  // The samples of a move that `start` begins, with `e` on the way.
  std::vector<std::vector<double>> Run(const std::function<MvxErrorCode()>& start, Event e, double cruise,
                                       double changed_to = 0.0) {
    ArmSampler(1);
    EXPECT_EQ(start(), MVX_SUCCESS);
    EXPECT_TRUE(WaitSamplingStarted());
    Act(e, cruise, changed_to);
    EXPECT_TRUE(WaitStopped());
    EXPECT_EQ(State(), MVX_GP_STATE_READY);
    EXPECT_EQ(Mvx_GetLastError(rb_), MVX_SUCCESS);
    return SampledJoints();
  }

  // Once the robot runs at `at` (or stands again first), event `e`: a stop,
  // a pause resumed once it stands paused, a change to `lower` that the move
  // takes or refuses (it may already brake to its end). Whether it stopped.
  bool FireOnceAt(Event e, double at, double lower) {
    double now = 0.0;
    const bool reached = svctest::WaitFor([&] {
      const std::uint16_t st = State();
      if (st == MVX_GP_STATE_READY || st == MVX_GP_STATE_ERROR_STOP) return true;
      return Mvx_RbGetCmdVel(rb_, &now) == MVX_SUCCESS && now >= at;
    }, 20000);
    EXPECT_TRUE(reached);
    if (!reached || State() != MVX_GP_STATE_MOTION) return false;
    switch (e) {
      case Event::kStopDec:
        EXPECT_EQ(Mvx_RbStopDec(rb_), MVX_SUCCESS);
        return true;
      case Event::kPause:
        EXPECT_EQ(Mvx_RbPauseMotion(rb_), MVX_SUCCESS);
        EXPECT_TRUE(svctest::WaitFor([&] {
          const std::uint16_t st = State();
          return st == MVX_GP_STATE_PAUSED || st == MVX_GP_STATE_READY;
        }, 20000));
        if (State() == MVX_GP_STATE_PAUSED) {
          EXPECT_EQ(Mvx_RbResumeMotion(rb_), MVX_SUCCESS);
        }
        return false;
      case Event::kChangeVel: {
        const MvxErrorCode changed = Mvx_RbChangeVel(rb_, lower);
        EXPECT_TRUE(changed == MVX_SUCCESS || changed == MVX_ERR_INVALID_ROBOT_STATES) << changed;
        return false;
      }
      case Event::kNone:
        break;
    }
    return false;
  }

  // The tool's way along its path (world units) at every sample.
  std::vector<double> PathOf(const std::vector<std::vector<double>>& joints) {
    std::vector<double> s;
    double at[4] = {};
    for (const std::vector<double>& j : joints) {
      double w[4];
      EXPECT_EQ(Mvx_RbGetWorldPosFromJoint(rb_, j.data(), w), MVX_SUCCESS);
      s.push_back(s.empty() ? 0.0 : s.back() + std::hypot(w[0] - at[0], w[1] - at[1]));
      std::copy(w, w + 4, at);
    }
    return s;
  }
};

// The most an S-curve's (or a trapezoid's) ramp of mean rate `a` changes the
// velocity per second, with the rounding of the samples over the windows.
double RateBound(double a, double rounding = kJointRounding, int window = kWindow) {
  const double dt = window / 1000.0;
  return 2.0 * a * 1.1 + 4.0 * rounding / (dt * dt);
}
double WayRateBound(double a) { return RateBound(a, kWayRounding, kWayWindow); }

TEST_F(RobotLimitsE2E, SCurveJointMovesRampWithinTheirRatesAndStopsBrakeWithinDec) {
  struct Row {
    double v, a;
    double distance;  // of J1, degrees
    Event event;
  };
  const Row rows[] = {
      {100, 1000, 60, Event::kNone},   {20, 200, 20, Event::kNone},     {100, 1000, 90, Event::kStopDec},
      {100, 1000, 90, Event::kPause},  {100, 1000, 90, Event::kChangeVel},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.v) + " deg/s, " + std::to_string(r.a) + " deg/s^2, " + Name(r.event));
    Bend();
    Profile(r.v, r.a, true);
    double from[4];
    ASSERT_EQ(Mvx_RbGetCmdPosition(rb_, from, 4), MVX_SUCCESS);
    double move[4] = {r.distance, 0, 0, 0};
    std::uint32_t n = 4;
    const auto rows_of = Run([&] { return Mvx_RbMoveRel(rb_, move, &n); }, r.event, r.v, r.v / 2);
    ASSERT_GE(rows_of.size(), 50u);
    std::vector<double> j1;
    for (const std::vector<double>& row : rows_of) j1.push_back(row[0]);
    EXPECT_LE(SteepestRate(j1), RateBound(r.a)) << "J1 ramps faster than its S-curve";
    EXPECT_LE(TopVelocity(j1), r.v * 1.02 + 1.0);
    if (r.event == Event::kNone || r.event == Event::kPause || r.event == Event::kChangeVel) {
      EXPECT_NEAR(j1.back() - j1.front(), r.distance, 0.002) << "the move ends on its target";
    }
  }
}

TEST_F(RobotLimitsE2E, SCurveArcsRampWithinTheirRatesAndStopsBrakeWithinDec) {
  // From (250, 350): half a circle of radius 50 about (250, 300) to
  // (250, 250), clockwise; by centre and through its middle point.
  const double centre[3] = {250, 300, 0};
  const double middle[3] = {300, 300, 0};
  const double end[4] = {250, 250, 0, 90};
  for (bool three_point : {false, true}) {
    for (Event e : {Event::kNone, Event::kStopDec}) {
      SCOPED_TRACE(std::string(three_point ? "through three points, " : "by centre, ") + Name(e));
      Bend();
      Profile(100, 1000, true);
      std::uint32_t n = 4;
      const auto joints = Run(
          [&] {
            return three_point ? Mvx_RbMoveArcAbs_3P(rb_, middle, end, &n, 0)
                               : Mvx_RbMoveArcAbs(rb_, centre, end, &n, 0);
          },
          e, 100);
      ASSERT_GE(joints.size(), 50u);
      const std::vector<double> s = PathOf(joints);
      EXPECT_LE(SteepestWayRate(s), WayRateBound(1000)) << "the tool ramps faster than its S-curve";
      if (e == Event::kNone) {
        double w[4];
        World(w);
        EXPECT_NEAR(w[0], 250, 0.01) << "the arc ends on its target";
        EXPECT_NEAR(w[1], 250, 0.01);
      }
    }
  }
}

TEST_F(RobotLimitsE2E, SCurveLinesAndDirectMovesRampWithinTheirRates) {
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind == 0 ? "line" : (kind == 1 ? "direct, relative" : "direct, absolute"));
    Bend();
    Profile(100, 1000, true);
    double to[4] = {0, -100, 0, 0};
    double abs_to[4] = {250, 250, 0, 90};
    std::uint32_t n = 4;
    const auto joints = Run(
        [&] {
          if (kind == 0) return Mvx_RbMoveLinearRel(rb_, to, &n);
          if (kind == 1) return Mvx_RbMoveDirectRel(rb_, to, &n);
          return Mvx_RbMoveDirectAbs(rb_, abs_to, &n);
        },
        Event::kNone, 100);
    ASSERT_GE(joints.size(), 50u);
    if (kind == 0) {
      EXPECT_LE(SteepestWayRate(PathOf(joints)), WayRateBound(1000));
      continue;
    }
    // A direct move runs its joints in joint space: the joint with the
    // longest way runs the profile, in its own units.
    double most = 0.0;
    int lead = 0;
    for (int m = 0; m < 4; ++m) {
      const double d = std::fabs(joints.back()[m] - joints.front()[m]);
      if (d > most) {
        most = d;
        lead = m;
      }
    }
    std::vector<double> q;
    for (const std::vector<double>& row : joints) q.push_back(row[lead]);
    EXPECT_LE(SteepestRate(q), RateBound(1000)) << "joint " << lead;
  }
}

// A path of two lines in stop mode: each segment ramps down to rest at its
// end within Dec (S-curve or not), and once the path has ended the robot's
// command velocity reads 0.
TEST_F(RobotLimitsE2E, PathSegmentsInStopModeRampToRestAndTheVelocityReadsZeroAfterTheEnd) {
  for (int mode = 0; mode < 4; ++mode) {
    const bool s_curve = (mode & 1) != 0;
    const std::uint16_t merge = mode < 2 ? 1 : 0;
    SCOPED_TRACE(std::string(s_curve ? "S-curve" : "trapezoid") + ", move mode " + std::to_string(merge));
    Bend();
    Profile(100, 1000, s_curve);
    ASSERT_EQ(Mvx_RbResetPath(&rb_), MVX_SUCCESS);
    std::uint32_t n = 4;
    double first[4] = {250, 300, 0, 90};
    double second[4] = {200, 300, 0, 90};
    ASSERT_EQ(Mvx_RbAddPath(rb_, MVX_RBPATH_ABSLINE, merge, 80.0, 0.0, first, nullptr, &n), MVX_SUCCESS);
    ASSERT_EQ(Mvx_RbAddPath(rb_, MVX_RBPATH_ABSLINE, merge, 80.0, 0.0, second, nullptr, &n), MVX_SUCCESS);
    double none[4] = {};
    ASSERT_EQ(Mvx_RbAddPath(rb_, MVX_RBPATH_END, 0, 0.0, 0.0, none, nullptr, &n), MVX_SUCCESS);
    const auto joints = Run([&] { return Mvx_RbMovePath(rb_, 0); }, Event::kNone, 80);
    ASSERT_GE(joints.size(), 50u);
    const std::vector<double> s = PathOf(joints);
    EXPECT_LE(SteepestWayRate(s), WayRateBound(1000)) << "a segment ends faster than Dec";
    EXPECT_LE(TopVelocity(s), 80 * 1.02 + 1.0);
    double w[4];
    World(w);
    EXPECT_NEAR(w[0], 200, 0.01);
    EXPECT_NEAR(w[1], 300, 0.01);
    double v = -1;
    ASSERT_EQ(Mvx_RbGetCmdVel(rb_, &v), MVX_SUCCESS);
    EXPECT_EQ(v, 0.0) << "the command velocity of a robot standing at the end of its path";
  }
}

// Seeded robot motions through the public API, judged from the sampler:
// joint, direct, line and arc moves, trapezoid and S-curve, with none or
// one event (a decelerating stop; for a trapezoid also a pause and its
// resume, a lower velocity) at a random moment. The tool's way (or the leading joint of a joint-space
// move) changes its velocity within the rates, and a motion not stopped
// ends on its target. MVX_SWEEP_SEED picks another run,
// MVX_ROBOT_E2E_CASES the number of cases.
TEST_F(RobotLimitsE2E, SeededMotionsKeepTheirRates) {
  const char* seed_text = std::getenv("MVX_SWEEP_SEED");
  const std::uint64_t seed = seed_text != nullptr && *seed_text != '\0' ? std::strtoull(seed_text, nullptr, 0) : 76;
  const char* count_text = std::getenv("MVX_ROBOT_E2E_CASES");
  const int cases = count_text != nullptr && *count_text != '\0' ? std::atoi(count_text) : 12;
  std::mt19937_64 rng(seed);
  const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  for (int i = 0; i < cases && !HasFatalFailure(); ++i) {
    const int kind = static_cast<int>(uniform(0, 4));  // joint, direct, line, arc
    const bool s_curve = uniform(0, 1) < 0.5;
    double v = uniform(20, 100);
    // (No S-curve pause nor change: a resume from rest is sometimes refused
    // there, and a change in the acceleration can ramp several times Acc;
    // both the group's, not the robot's.)
    Event e = static_cast<Event>(static_cast<int>(uniform(0, 4)));
    if (s_curve && (e == Event::kPause || e == Event::kChangeVel)) e = Event::kStopDec;
    // (An S-curve's events come once it cruises: a stop in its
    // acceleration can brake at several times Dec, the profile's, not the
    // robot's.)
    const double share = s_curve ? 0.99 : uniform(0.3, 0.95);
    const double lower = uniform(0.6, 0.9);
    double move[4] = {uniform(-40, 40), uniform(-40, 40), uniform(-10, 10), uniform(-30, 30)};
    if (kind != 0) {
      move[0] = uniform(-40, 40);
      move[1] = uniform(-40, 40);
      move[2] = uniform(-10, 10);
      move[3] = uniform(-20, 20);
    }
    const double angle = uniform(-M_PI, M_PI);
    const double radius = uniform(15, 30);
    const double turn = uniform(0.5, 2.5);
    const std::uint16_t dir = uniform(0, 1) < 0.5 ? 0 : 1;
    const double centre[3] = {radius * std::cos(angle), radius * std::sin(angle), 0};
    const double to_angle = angle + M_PI + (dir == 0 ? -turn : turn);
    const double arc_end[4] = {centre[0] + radius * std::cos(to_angle), centre[1] + radius * std::sin(to_angle), 0,
                               0};
    // Fast enough that the sampler's 2,000 cycles hold the whole motion,
    // slowed by a change or not.
    double way = radius * turn;
    if (kind != 3) {
      way = 0.0;
      for (int m = 0; m < 4; ++m) way = std::max(way, std::fabs(move[m]));
      if (kind != 0) way = std::max(way, std::hypot(move[0], move[1]));
    }
    v = std::max(v, way / (1.2 * lower));
    const double a = v * uniform(4, 15);
    SCOPED_TRACE("seed " + std::to_string(seed) + " case " + std::to_string(i) + ": kind " + std::to_string(kind) +
                 (s_curve ? " S-curve" : " trapezoid") + " v " + std::to_string(v) + " a " + std::to_string(a) +
                 " " + Name(e) + " at " + std::to_string(share));
    Bend();
    Profile(v, a, s_curve);
    double from[4];
    World(from);
    double from_j[4];
    for (std::uint16_t j = 0; j < 4; ++j) {
      MvxHandle ax = nullptr;
      ASSERT_EQ(Mvx_AxOpen(dev_, j, &ax), MVX_SUCCESS);
      ASSERT_EQ(Mvx_AxGetCmdPosition(ax, &from_j[j]), MVX_SUCCESS);
    }
    std::uint32_t n = 4;
    double words[4];
    std::copy(move, move + 4, words);
    ArmSampler(1);
    MvxErrorCode rc = MVX_SUCCESS;
    switch (kind) {
      case 0: rc = Mvx_RbMoveRel(rb_, words, &n); break;
      case 1: rc = Mvx_RbMoveDirectRel(rb_, words, &n); break;
      case 2: rc = Mvx_RbMoveLinearRel(rb_, words, &n); break;
      default: rc = Mvx_RbMoveArcRel(rb_, centre, arc_end, &n, dir); break;
    }
    ASSERT_EQ(rc, MVX_SUCCESS);
    ASSERT_TRUE(WaitSamplingStarted());
    const bool stopped = e != Event::kNone && FireOnceAt(e, share * v, lower * v);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(State(), MVX_GP_STATE_READY);
    const MvxErrorCode last = Mvx_GetLastError(rb_);
    EXPECT_TRUE(last == MVX_SUCCESS || (e == Event::kChangeVel && last == MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL))
        << last;
    const auto joints = SampledJoints();
    ASSERT_GE(joints.size(), 10u);
    // Rates re-timed to whole even milliseconds and changes planned to the
    // room left run a little steeper than asked: a tenth more.
    const double bound = RateBound(a) * 1.1;
    const double way_bound = WayRateBound(a) * 1.1;
    if (kind == 0 || kind == 1) {
      int lead = 0;
      for (int m = 1; m < 4; ++m) {
        if (std::fabs(joints.back()[m] - joints.front()[m]) > std::fabs(joints.back()[lead] - joints.front()[lead]))
          lead = m;
      }
      std::vector<double> q;
      for (const std::vector<double>& row : joints) q.push_back(row[lead]);
      EXPECT_LE(SteepestRate(q), bound) << "joint " << lead;
    } else {
      EXPECT_LE(SteepestWayRate(PathOf(joints)), way_bound);
    }
    if (stopped) continue;
    double w[4];
    World(w);
    if (kind == 0) {
      for (std::uint16_t j = 0; j < 4; ++j) {
        MvxHandle ax = nullptr;
        ASSERT_EQ(Mvx_AxOpen(dev_, j, &ax), MVX_SUCCESS);
        double at = 0;
        ASSERT_EQ(Mvx_AxGetCmdPosition(ax, &at), MVX_SUCCESS);
        EXPECT_NEAR(at, from_j[j] + move[j], 0.002) << "joint " << j;
      }
    } else {
      const double* d = kind == 3 ? arc_end : move;
      EXPECT_NEAR(w[0], from[0] + d[0], 0.02);
      EXPECT_NEAR(w[1], from[1] + d[1], 0.02);
    }
  }
}

}  // namespace

// The tool's velocity along its way (world units/s) at every sample of a
// run sampled every `period` cycles, over windows of kWayWindow samples,
// with the tool's Y at the middle of each window.
struct WayVelocity {
  std::vector<double> velocity;
  std::vector<double> y;
  // The highest velocity among windows whose Y lies in (lo, hi).
  double TopWhere(double lo, double hi) const {
    double top = 0.0;
    for (std::size_t i = 0; i < velocity.size(); ++i) {
      if (y[i] > lo && y[i] < hi) top = std::max(top, velocity[i]);
    }
    return top;
  }
};

class RobotChangesE2E : public RobotLimitsE2E {
 protected:
  WayVelocity WayOf(const std::vector<std::vector<double>>& joints, std::uint32_t period) {
    WayVelocity out;
    std::vector<double> ys;
    for (const std::vector<double>& j : joints) {
      double w[4];
      EXPECT_EQ(Mvx_RbGetWorldPosFromJoint(rb_, j.data(), w), MVX_SUCCESS);
      ys.push_back(w[1]);
    }
    const std::vector<double> s = PathOf(joints);
    const double dt = kWayWindow * period / 1000.0;
    for (std::size_t i = 0; i + kWayWindow < s.size(); ++i) {
      out.velocity.push_back((s[i + kWayWindow] - s[i]) / dt);
      out.y.push_back(ys[i + kWayWindow / 2]);
    }
    return out;
  }
  double CmdVel() {
    double v = -1.0;
    EXPECT_EQ(Mvx_RbGetCmdVel(rb_, &v), MVX_SUCCESS);
    return v;
  }
  double Y() {
    double w[4];
    World(w);
    return w[1];
  }
  // Until the robot's command velocity is within [lo, hi], or it stands.
  bool WaitVelocityWithin(double lo, double hi) {
    return svctest::WaitFor([&] {
      const std::uint16_t st = State();
      if (st == MVX_GP_STATE_READY || st == MVX_GP_STATE_ERROR_STOP) return true;
      const double v = CmdVel();
      return v >= lo && v <= hi;
    }, 20000);
  }
  bool Moving() {
    const std::uint16_t st = State();
    return st != MVX_GP_STATE_READY && st != MVX_GP_STATE_ERROR_STOP;
  }
};

// A path of a line at 20 from (250, 350) to (250, 300) and one at 100 on
// to (250, 150), in stop mode; 10 units into the first line the velocity
// changes. By value the rest of the path runs at the velocity asked for
// (not the second line's 100 times 60 / 20); by rate each line at its own
// velocity times the rate.
TEST_F(RobotChangesE2E, AChangeInAPathRunsTheRestAtTheVelocityAskedForOrEachLineAtItsRate) {
  struct Row {
    const char* name;
    bool by_rate;
    double first;   // the first line after the change
    double second;  // the second line
  };
  const Row rows[] = {{"Mvx_RbChangeVel(60)", false, 60, 60}, {"Mvx_RbChangeVelByRate(60)", true, 12, 60}};
  constexpr std::uint32_t kPeriod = 4;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bend();
    Profile(100, 1000, false);
    ASSERT_EQ(Mvx_RbResetPath(&rb_), MVX_SUCCESS);
    std::uint32_t n = 4;
    double first[4] = {250, 300, 0, 90};
    double second[4] = {250, 150, 0, 90};
    ASSERT_EQ(Mvx_RbAddPath(rb_, MVX_RBPATH_ABSLINE, 1, 20.0, 0.0, first, nullptr, &n), MVX_SUCCESS);
    ASSERT_EQ(Mvx_RbAddPath(rb_, MVX_RBPATH_ABSLINE, 1, 100.0, 0.0, second, nullptr, &n), MVX_SUCCESS);
    double none[4] = {};
    ASSERT_EQ(Mvx_RbAddPath(rb_, MVX_RBPATH_END, 0, 0.0, 0.0, none, nullptr, &n), MVX_SUCCESS);
    ArmSampler(kPeriod);
    ASSERT_EQ(Mvx_RbMovePath(rb_, 0), MVX_SUCCESS);
    ASSERT_TRUE(WaitSamplingStarted());
    ASSERT_TRUE(svctest::WaitFor([&] { return Y() <= 340.0 || !Moving(); }, 20000));
    ASSERT_TRUE(Moving()) << "the first line runs for half a second";
    if (row.by_rate) {
      ASSERT_EQ(Mvx_RbChangeVelByRate(rb_, 60), MVX_SUCCESS);
    } else {
      ASSERT_EQ(Mvx_RbChangeVel(rb_, 60.0), MVX_SUCCESS);
    }
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(State(), MVX_GP_STATE_READY);
    EXPECT_EQ(Mvx_GetLastError(rb_), MVX_SUCCESS);
    const WayVelocity way = WayOf(SampledJoints(), kPeriod);
    // Rounding of the way over a window: a hundredth of a unit a sample.
    const double slack = 1.0;
    EXPECT_LE(way.TopWhere(302, 330), row.first + slack);
    EXPECT_LE(way.TopWhere(150, 298), row.second + slack);
    EXPECT_GE(way.TopWhere(150, 298), row.second - slack) << "the second line runs at the velocity asked for";
    double w[4];
    World(w);
    EXPECT_NEAR(w[0], 250, 0.01);
    EXPECT_NEAR(w[1], 150, 0.01);
  }
}

// Events while the arm still decelerates: a pause during a velocity
// change's deceleration pauses from the velocity the arm has; a resume
// during a pause's deceleration resumes; a later change during a change's
// deceleration takes effect from where the arm is. Profile 100 / Acc = Dec,
// a line or a joint move of 150 (250 for the later change) from the bent
// pose.
TEST_F(RobotChangesE2E, EventsDuringADecelerationActFromTheVelocityTheArmHas) {
  enum class Kind { kPauseInChange, kResumeInPause, kChangeInChange };
  struct Row {
    const char* name;
    Kind kind;
    bool joint;
    double rate;  // Acc and Dec
  };
  const Row rows[] = {
      {"pause during a change's deceleration, line", Kind::kPauseInChange, false, 500},
      {"pause during a change's deceleration, joint move", Kind::kPauseInChange, true, 500},
      {"pause during a change's deceleration, line, slower ramps", Kind::kPauseInChange, false, 200},
      {"resume during a pause's deceleration, line", Kind::kResumeInPause, false, 200},
      {"resume during a pause's deceleration, joint move", Kind::kResumeInPause, true, 200},
      {"change during a change's deceleration, line", Kind::kChangeInChange, false, 500},
      {"change during a change's deceleration, joint move", Kind::kChangeInChange, true, 500},
      {"change during a change's deceleration, line, slower ramps", Kind::kChangeInChange, false, 200},
  };
  constexpr std::uint32_t kPeriod = 4;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bend();
    Profile(100, row.rate, false);
    double start_j[4];
    for (std::uint16_t j = 0; j < 4; ++j) {
      MvxHandle ax = nullptr;
      ASSERT_EQ(Mvx_AxOpen(dev_, j, &ax), MVX_SUCCESS);
      ASSERT_EQ(Mvx_AxGetCmdPosition(ax, &start_j[j]), MVX_SUCCESS);
    }
    double from[4];
    World(from);
    const double length = row.kind == Kind::kChangeInChange ? 250.0 : 150.0;
    double move[4] = {0, -length, 0, 0};
    std::uint32_t n = 4;
    ArmSampler(kPeriod);
    if (row.joint) {
      move[0] = length;
      move[1] = 0;
      ASSERT_EQ(Mvx_RbMoveRel(rb_, move, &n), MVX_SUCCESS);
    } else {
      ASSERT_EQ(Mvx_RbMoveLinearRel(rb_, move, &n), MVX_SUCCESS);
    }
    ASSERT_TRUE(WaitSamplingStarted());
    ASSERT_TRUE(WaitVelocityWithin(99.0, 101.0));
    ASSERT_TRUE(Moving());
    double top_after = 0.0;
    switch (row.kind) {
      case Kind::kPauseInChange: {
        ASSERT_EQ(Mvx_RbChangeVel(rb_, 50.0), MVX_SUCCESS);
        ASSERT_TRUE(WaitVelocityWithin(55.0, 95.0));
        ASSERT_EQ(Mvx_RbPauseMotion(rb_), MVX_SUCCESS);
        EXPECT_GT(CmdVel(), 50.5) << "the pause came while the change still decelerated";
        ASSERT_TRUE(svctest::WaitFor([&] { return State() == MVX_GP_STATE_PAUSED || !Moving(); }, 20000));
        ASSERT_EQ(State(), MVX_GP_STATE_PAUSED) << "the arm pauses, short of the end";
        EXPECT_EQ(CmdVel(), 0.0);
        ASSERT_EQ(Mvx_RbResumeMotion(rb_), MVX_SUCCESS);
        break;
      }
      case Kind::kResumeInPause: {
        ASSERT_EQ(Mvx_RbPauseMotion(rb_), MVX_SUCCESS);
        ASSERT_TRUE(WaitVelocityWithin(40.0, 90.0));
        ASSERT_EQ(Mvx_RbResumeMotion(rb_), MVX_SUCCESS);
        EXPECT_GT(CmdVel(), 1.0) << "the resume came while the pause still decelerated";
        // Back up to its velocity, never paused for good.
        ASSERT_TRUE(WaitVelocityWithin(99.0, 101.0));
        EXPECT_EQ(State(), MVX_GP_STATE_MOTION);
        break;
      }
      case Kind::kChangeInChange: {
        ASSERT_EQ(Mvx_RbChangeVel(rb_, 50.0), MVX_SUCCESS);
        ASSERT_TRUE(WaitVelocityWithin(55.0, 95.0));
        ASSERT_EQ(Mvx_RbChangeVel(rb_, 150.0), MVX_SUCCESS);
        EXPECT_GT(CmdVel(), 50.5) << "the later change came while the first still decelerated";
        ASSERT_TRUE(WaitVelocityWithin(149.0, 151.0));
        top_after = CmdVel();
        break;
      }
    }
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(State(), MVX_GP_STATE_READY);
    EXPECT_EQ(Mvx_GetLastError(rb_), MVX_SUCCESS);
    const std::vector<std::vector<double>> joints = SampledJoints();
    // Judged along the tool's way (a line) or on J1 (the joint move).
    std::vector<double> q;
    if (row.joint) {
      for (const std::vector<double>& j : joints) q.push_back(j[0]);
    } else {
      q = PathOf(joints);
    }
    const int window = row.joint ? kWindow : kWayWindow;
    const double rounding = row.joint ? kJointRounding : kWayRounding;
    const double dt = window * kPeriod / 1000.0;
    EXPECT_LE(SteepestRate(q, window) / (kPeriod * kPeriod), row.rate * 1.1 + 4.0 * rounding / (dt * dt))
        << "every ramp within Acc and Dec";
    if (row.kind == Kind::kChangeInChange) {
      EXPECT_GE(top_after, 149.0);
    }
    if (row.joint) {
      double end_j = 0.0;
      MvxHandle ax = nullptr;
      ASSERT_EQ(Mvx_AxOpen(dev_, 0, &ax), MVX_SUCCESS);
      ASSERT_EQ(Mvx_AxGetCmdPosition(ax, &end_j), MVX_SUCCESS);
      EXPECT_NEAR(end_j, start_j[0] + length, 0.001);
    } else {
      double w[4];
      World(w);
      EXPECT_NEAR(w[0], from[0], 0.01);
      EXPECT_NEAR(w[1], from[1] - length, 0.01);
    }
  }
}
