// The robot keeps its rates, the way an application sees it: moves through
// libKRVMOT.so and libKrvTessa.so on a VRN-9641K's KrvSimtrakSvc, the
// joints recorded by the card's sampler every cycle. From one cycle to the
// next a joint (or the tool along its path) changes its velocity no faster
// than the robot's Acc and Dec allow: an S-curve's ramps reach twice their
// mean rate at most (its jerk takes half of each ramp), never many times
// it, and a stop, a pause or a velocity change brakes within Dec.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "tests/e2e/robot_card_e2e.h"
#include "tests/simcard/firmware/sweep.h"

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

// What an event does to a running move.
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

  // The robot stands again, ready and without error: its samples along J1
  // (a joint move) or along the tool's way (a line).
  std::vector<double> StandsAndIsSampled(bool joint) {
    EXPECT_TRUE(WaitStopped());
    EXPECT_EQ(State(), MVX_GP_STATE_READY);
    EXPECT_EQ(Mvx_GetLastError(rb_), MVX_SUCCESS);
    const std::vector<std::vector<double>> joints = SampledJoints();
    if (!joint) return PathOf(joints);
    std::vector<double> q;
    for (const std::vector<double>& j : joints) q.push_back(j[0]);
    return q;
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

// The steepest change of velocity (units/s^2) of samples taken every
// `period` cycles along a joint or along the tool's way, and what the
// rounding of the samples adds to it over the windows.
double SteepestOf(const std::vector<double>& q, bool joint, std::uint32_t period) {
  return SteepestRate(q, joint ? kWindow : kWayWindow) / (period * period);
}
double SampleRounding(bool joint, std::uint32_t period) {
  const double dt = (joint ? kWindow : kWayWindow) * period / 1000.0;
  return 4.0 * (joint ? kJointRounding : kWayRounding) / (dt * dt);
}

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

// An S-curve at VelHigh 100 and Acc = Dec 400 from the bent pose, a joint
// move or a line: Mvx_RbStopDec while it still accelerates, or after
// Mvx_RbChangeVel(150) once it runs there. The stop first lets the
// acceleration ease off at its jerk, so the arm peaks a little above where
// it was stopped, never at the velocity it was heading for; from its peak
// it brakes within Dec to rest; no ramp is steeper than the S-curve's.
TEST_F(RobotLimitsE2E, SCurveStopsInTheRampAndAboveTheDrivingVelocityBrakeWithinDec) {
  struct Row {
    const char* name;
    bool joint;
    double raise_to;  // 0: stopped in the acceleration
  };
  const Row rows[] = {{"joint move stopped in its ramp", true, 0},
                      {"line stopped in its ramp", false, 0},
                      {"joint move raised to 150, then stopped", true, 150},
                      {"line raised to 150, then stopped", false, 150}};
  constexpr std::uint32_t kPeriod = 2;
  constexpr double kRate = 400;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bend();
    Profile(100, kRate, true);
    // J1 120 degrees, or a line of 250 units towards the base's side.
    double move[4] = {0, -250, 0, 0};
    if (row.joint) {
      move[0] = 120;
      move[1] = 0;
    }
    std::uint32_t n = 4;
    ArmSampler(kPeriod);
    ASSERT_EQ(row.joint ? Mvx_RbMoveRel(rb_, move, &n) : Mvx_RbMoveLinearRel(rb_, move, &n), MVX_SUCCESS);
    ASSERT_TRUE(WaitSamplingStarted());
    double v = 0.0;
    const double stop_at = row.raise_to == 0 ? 30.0 : row.raise_to - 1.0;
    if (row.raise_to != 0) {
      ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_RbGetCmdVel(rb_, &v) == MVX_SUCCESS && v >= 99.0; }, 20000));
      ASSERT_EQ(Mvx_RbChangeVel(rb_, row.raise_to), MVX_SUCCESS);
    }
    ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_RbGetCmdVel(rb_, &v) == MVX_SUCCESS && v >= stop_at; }, 20000));
    ASSERT_EQ(Mvx_RbStopDec(rb_), MVX_SUCCESS);
    if (row.raise_to == 0) {
      ASSERT_LT(v, 90.0) << "the stop came during the acceleration";
    }
    const std::vector<double> q = StandsAndIsSampled(row.joint);
    ASSERT_GE(q.size(), 50u);
    EXPECT_LE(SteepestOf(q, row.joint, kPeriod), 2.0 * kRate * 1.1 + SampleRounding(row.joint, kPeriod))
        << "a ramp steeper than the S-curve's";
    const int window = row.joint ? kWindow : kWayWindow;
    const double dt = window * kPeriod / 1000.0;
    // The velocity over each window, its peak and the time from it to rest.
    std::size_t peak_at = 0;
    double peak = 0.0;
    for (std::size_t i = 0; i + window < q.size(); ++i) {
      const double w = std::fabs(q[i + window] - q[i]) / dt;
      if (w > peak) {
        peak = w;
        peak_at = i + window / 2;
      }
    }
    if (row.raise_to == 0) {
      EXPECT_LT(peak, 95.0) << "the stopped arm runs on to its velocity";
    } else {
      EXPECT_LE(peak, row.raise_to * 1.01 + 1.0) << "above the velocity asked for";
      EXPECT_GE(peak, row.raise_to * 0.98) << "the raise was taken";
    }
    const double braking_ms = static_cast<double>(q.size() - peak_at) * kPeriod;
    EXPECT_LE(braking_ms, peak / kRate * 1000.0 * 1.1 + 30.0) << "the stop brakes longer than Dec allows";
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

// ---- The seeded sweep ----

// Shards of the sweep, each a test of its own (ctest runs them side by
// side, each on its own service).
constexpr int kShards = 4;
// One sample every two cycles: the record holds 4 s, a motion with a pause
// and its resume, slowed by a change, included.
constexpr std::uint32_t kSweepPeriod = 2;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

// One drawn case: a joint, direct, line or arc move from the bent pose,
// trapezoid or S-curve, with none, one or two events.
struct RobotCase {
  int kind = 0;  // joint, direct, line, arc
  bool s_curve = false;
  double v = 0.0;
  double a = 0.0;
  Event first = Event::kNone;
  // After a change or a pause's resume: a stop, a pause or nothing.
  Event second = Event::kNone;
  double share = 0.5;   // of v at which the first event comes: in the ramp or cruising
  double change = 1.0;  // a change's new velocity / v (a raise above 1)
  bool resume_braking = false;  // a pause resumed while it still brakes
  int later_ms = 0;             // after the first event, the second
  double move[4] = {};
  double centre[3] = {};
  double arc_end[4] = {};
  std::uint16_t dir = 0;
  std::string Describe() const {
    return "kind " + std::to_string(kind) + (s_curve ? " S-curve" : " trapezoid") + " v " + std::to_string(v) +
           " a " + std::to_string(a) + " " + Name(first) + " at " + std::to_string(share) + " change " +
           std::to_string(change) + (resume_braking ? " resumed braking" : "") + ", then " + Name(second) +
           " after " + std::to_string(later_ms) + " ms; move (" + std::to_string(move[0]) + ", " +
           std::to_string(move[1]) + ", " + std::to_string(move[2]) + ", " + std::to_string(move[3]) + ")";
  }
};

RobotCase DrawCase(fwsweep::Rng& rng) {
  RobotCase c;
  c.kind = static_cast<int>(rng.Int(0, 3));
  c.s_curve = rng.Chance(0.5);
  c.v = rng.Uniform(20, 100);
  c.first = static_cast<Event>(rng.Int(0, 3));
  if (c.first == Event::kChangeVel || c.first == Event::kPause) {
    c.second = static_cast<Event>(rng.Int(0, 2));
    c.later_ms = static_cast<int>(rng.Int(0, 300));
  }
  c.share = rng.Uniform(0.2, 0.99);
  c.change = rng.Chance(0.3) ? rng.Uniform(1.1, 1.4) : rng.Uniform(0.5, 0.9);
  c.resume_braking = rng.Chance(0.5);
  for (int m = 0; m < 4; ++m) c.move[m] = rng.Uniform(-40, 40);
  c.move[2] = rng.Uniform(-10, 10);
  c.move[3] = rng.Uniform(c.kind == 0 ? -30 : -20, c.kind == 0 ? 30 : 20);
  const double angle = rng.Uniform(-M_PI, M_PI);
  const double radius = rng.Uniform(15, 30);
  const double turn = rng.Uniform(0.5, 2.5);
  c.dir = rng.Chance(0.5) ? 0 : 1;
  c.centre[0] = radius * std::cos(angle);
  c.centre[1] = radius * std::sin(angle);
  const double to_angle = angle + M_PI + (c.dir == 0 ? -turn : turn);
  c.arc_end[0] = c.centre[0] + radius * std::cos(to_angle);
  c.arc_end[1] = c.centre[1] + radius * std::sin(to_angle);
  // Fast enough that the record holds the whole motion, slowed by a
  // change, paused twice, or not.
  double way = radius * turn;
  if (c.kind != 3) {
    way = 0.0;
    for (int m = 0; m < 4; ++m) way = std::max(way, std::fabs(c.move[m]));
    if (c.kind != 0) way = std::max(way, std::hypot(c.move[0], c.move[1]));
  }
  c.v = std::max(c.v, way / (1.2 * std::min(1.0, c.change)));
  c.a = c.v * rng.Uniform(4, 15);
  return c;
}

class RobotSweepE2E : public RobotLimitsE2E, public ::testing::WithParamInterface<int> {
 protected:
  // The case's events on the running motion; whether it was stopped. The
  // codes a change or a resume was refused with (too late to take: the move
  // ends as planned) go to `refusals`.
  bool Events(const RobotCase& c, std::vector<MvxErrorCode>& refusals) {
    if (Fire(c.first, c.share * c.v, c, refusals)) return true;
    if (c.second == Event::kNone || c.first == Event::kNone || c.first == Event::kStopDec) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(c.later_ms));
    return Fire(c.second, 0.0, c, refusals);
  }

  // Once the robot runs at `at` (or stands first), event `e`.
  bool Fire(Event e, double at, const RobotCase& c, std::vector<MvxErrorCode>& refusals) {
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
        PauseAndResume(c.resume_braking, refusals);
        return false;
      case Event::kChangeVel: {
        const MvxErrorCode changed = Mvx_RbChangeVel(rb_, c.change * c.v);
        EXPECT_TRUE(changed == MVX_SUCCESS || changed == MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL) << changed;
        refusals.push_back(changed);
        return false;
      }
      case Event::kNone:
        break;
    }
    return false;
  }

  // A pause, resumed while it still brakes or once the robot stands paused;
  // a pause in the move's final deceleration lets it end as planned.
  void PauseAndResume(bool braking, std::vector<MvxErrorCode>& refusals) {
    EXPECT_EQ(Mvx_RbPauseMotion(rb_), MVX_SUCCESS);
    if (!braking) {
      EXPECT_TRUE(svctest::WaitFor([&] {
        const std::uint16_t st = State();
        return st == MVX_GP_STATE_PAUSED || st == MVX_GP_STATE_READY;
      }, 20000));
    }
    if (State() == MVX_GP_STATE_READY) return;
    const MvxErrorCode resumed = Mvx_RbResumeMotion(rb_);
    // Refused only where there was no pause to resume: the move ended.
    if (resumed != MVX_SUCCESS) {
      EXPECT_NE(State(), MVX_GP_STATE_PAUSED) << "a paused robot refuses its resume: " << resumed;
      refusals.push_back(resumed);
    }
  }

  // The case from the bent pose, judged from the sampler.
  void RunCase(const RobotCase& c) {
    Bend();
    Profile(c.v, c.a, c.s_curve);
    double from[4];
    World(from);
    double from_j[4];
    JointPositions(from_j);
    std::uint32_t n = 4;
    double words[4];
    std::copy(c.move, c.move + 4, words);
    ArmSampler(kSweepPeriod);
    MvxErrorCode rc = MVX_SUCCESS;
    switch (c.kind) {
      case 0: rc = Mvx_RbMoveRel(rb_, words, &n); break;
      case 1: rc = Mvx_RbMoveDirectRel(rb_, words, &n); break;
      case 2: rc = Mvx_RbMoveLinearRel(rb_, words, &n); break;
      default: rc = Mvx_RbMoveArcRel(rb_, c.centre, c.arc_end, &n, c.dir); break;
    }
    ASSERT_EQ(rc, MVX_SUCCESS);
    ASSERT_TRUE(WaitSamplingStarted());
    std::vector<MvxErrorCode> refusals = {MVX_SUCCESS};
    const bool stopped = Events(c, refusals);
    if (HasFatalFailure()) return;
    const auto velocity = [&] {
      double v = -1.0;
      Mvx_RbGetCmdVel(rb_, &v);
      return v;
    };
    ASSERT_TRUE(WaitStopped()) << "state " << State() << ", velocity " << velocity()
                               << ", last error " << Mvx_GetLastError(rb_) << ", replies "
                               << ::testing::PrintToString(refusals);
    EXPECT_EQ(State(), MVX_GP_STATE_READY);
    const MvxErrorCode last = Mvx_GetLastError(rb_);
    EXPECT_NE(std::find(refusals.begin(), refusals.end(), last), refusals.end()) << "last error " << last;
    JudgeRates(c, SampledJoints());
    if (stopped) return;
    double w[4];
    World(w);
    if (c.kind == 0) {
      double at[4];
      JointPositions(at);
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(at[j], from_j[j] + c.move[j], 0.002) << "joint " << j;
    } else {
      const double* d = c.kind == 3 ? c.arc_end : c.move;
      EXPECT_NEAR(w[0], from[0] + d[0], 0.02);
      EXPECT_NEAR(w[1], from[1] + d[1], 0.02);
    }
  }

  // The tool's way (or the leading joint of a joint-space move) changes its
  // velocity within the rates: an S-curve's peak, twice the mean, and a
  // tenth more for ramps re-timed to whole even milliseconds and changes
  // planned to the room left.
  void JudgeRates(const RobotCase& c, const std::vector<std::vector<double>>& joints) {
    ASSERT_GE(joints.size(), 10u);
    const bool joint_space = c.kind == 0 || c.kind == 1;
    std::vector<double> q;
    if (joint_space) {
      int lead = 0;
      for (int m = 1; m < 4; ++m) {
        if (std::fabs(joints.back()[m] - joints.front()[m]) > std::fabs(joints.back()[lead] - joints.front()[lead]))
          lead = m;
      }
      for (const std::vector<double>& row : joints) q.push_back(row[lead]);
    } else {
      q = PathOf(joints);
    }
    EXPECT_LE(SteepestOf(q, joint_space, kSweepPeriod),
              2.0 * c.a * 1.1 * 1.1 + SampleRounding(joint_space, kSweepPeriod));
  }

  void JointPositions(double j[4]) {
    for (std::uint16_t m = 0; m < 4; ++m) {
      MvxHandle ax = nullptr;
      ASSERT_EQ(Mvx_AxOpen(dev_, m, &ax), MVX_SUCCESS);
      ASSERT_EQ(Mvx_AxGetCmdPosition(ax, &j[m]), MVX_SUCCESS);
    }
  }
};

// Seeded robot motions through the public API, judged from the sampler:
// joint, direct, line and arc moves, trapezoid and S-curve, with none, one
// or two events: a decelerating stop, a pause and its resume (while the
// pause brakes or once it stands), a change to a lower or a higher
// velocity, each during the acceleration or cruising, and after a change or
// a resume a stop or a pause. The tool's way (or the leading joint of a
// joint-space move) changes its velocity within the rates, and a motion not
// stopped ends on its target. Environment:
//   MVX_SWEEP_SEED        the run's seed; a failure names it and the case
//   MVX_ROBOT_E2E_CASES   scenarios per shard (default 3; 4 shards)
//   MVX_ROBOT_E2E_CASE    run this one case only, in its shard
// Thousands (a case takes about 2 s; ctest ends a test at 300 s, so run the
// binary, a shard at a time, for more):
//   MVX_ROBOT_E2E_CASES=500 bin/e2e_robot_limits_tests --gtest_filter='*RobotSweepE2E*/0'
TEST_P(RobotSweepE2E, SeededMotionsKeepTheirRates) {
  const std::uint64_t seed = fwsweep::RunSeed();
  int failed = 0;
  for (const int index : fwsweep::ShardCases(GetParam(), kShards, EnvInt("MVX_ROBOT_E2E_CASES", 3),
                                             EnvInt("MVX_ROBOT_E2E_CASE", -1))) {
    fwsweep::Rng rng(seed, static_cast<std::uint64_t>(index) + 7600000);
    const RobotCase c = DrawCase(rng);
    SCOPED_TRACE(fwsweep::Where(seed, index) + " (MVX_ROBOT_E2E_CASE=" + std::to_string(index) +
                 " runs it alone): " + c.Describe());
    const int before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    RunCase(c);
    if (HasFatalFailure()) return;
    const int after = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    if (after != before && ++failed >= 5) break;  // enough to go on
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, RobotSweepE2E, ::testing::Range(0, kShards));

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
    // Judged along the tool's way (a line) or on J1 (the joint move).
    const std::vector<double> q = StandsAndIsSampled(row.joint);
    EXPECT_LE(SteepestOf(q, row.joint, kPeriod), row.rate * 1.1 + SampleRounding(row.joint, kPeriod))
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
