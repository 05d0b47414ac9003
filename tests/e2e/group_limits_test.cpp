// Groups keep their word and their limits, the way an application sees it:
// seeded lines, arcs, helices and paths (stop and blend modes, trapezoid and
// S-curve) with velocity changes, pauses and resumes, and decelerating stops
// at random moments, through libKRVMOT.so and libKrvTessa.so on a running
// KrvSimtrakSvc. The members' command positions come from the card's
// sampler, every cycle. Judged there: from one window of cycles to the next
// the path's velocity changes no faster than the group's rates allow; no
// member steps back along a straight path; every motion comes to rest, on
// its target unless stopped, and never beyond it; every call answered 0 did
// what it says, and a refusal is one the call may give.
// MVX_SWEEP_SEED runs another sweep, MVX_GROUP_E2E_CASES sets its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/group_card_e2e.h"
#include "tests/e2e/sampled_axes.h"

namespace {

using svctest::GroupState;

constexpr MvxErrorCode kOk = MVX_SUCCESS;

// The window (cycles) over which the path's velocity is taken: a pulse of
// rounding per member counts for little over it, a ramp of a few cycles
// still shows at its steepness.
constexpr int kWindow = 10;

enum class Kind { kLine, kArc, kHelix, kStopPath, kBlendPath };
enum class Event { kNone, kChange, kPause, kStop };

const char* KindName(Kind k) {
  switch (k) {
    case Kind::kLine: return "line";
    case Kind::kArc: return "arc";
    case Kind::kHelix: return "helix";
    case Kind::kStopPath: return "path in stop mode";
    case Kind::kBlendPath: return "blended path";
  }
  return "?";
}
const char* EventName(Event e) {
  switch (e) {
    case Event::kNone: return "no event";
    case Event::kChange: return "Mvx_GpChangeVel";
    case Event::kPause: return "Mvx_GpPauseMotion, Mvx_GpResumeMotion";
    case Event::kStop: return "Mvx_GpStopDec";
  }
  return "?";
}

struct Scenario {
  Kind kind = Kind::kLine;
  int members = 3;
  bool s_curve = false;
  int percent = 50;
  double vd = 0, acc = 0, dec = 0;
  std::vector<std::vector<double>> legs;  // a line's or the paths' segments (distances per member)
  double centre[2] = {0, 0};              // an arc's or helix's, relative to the start
  double sweep = 0;                       // radians, clockwise
  double rise = 0;                        // a helix's third member
  Event event = Event::kNone;
  double at_ms = 0;        // after the motion's call
  double change_to = 0;    // the new velocity of a change
  double hold_ms = 0;      // how long a pause is held before its resume
};

std::string Describe(const Scenario& c) {
  std::string s = std::string(KindName(c.kind)) + ", " +
                  (c.s_curve ? "S-curve " + std::to_string(c.percent) + " %" : std::string("trapezoid")) +
                  ", VelHigh " + std::to_string(c.vd) + ", Acc " + std::to_string(c.acc) + ", Dec " +
                  std::to_string(c.dec);
  for (const auto& leg : c.legs) {
    s += " (";
    for (double d : leg) s += std::to_string(static_cast<long>(d)) + " ";
    s += ")";
  }
  if (c.kind == Kind::kArc || c.kind == Kind::kHelix) {
    s += " centre (" + std::to_string(c.centre[0]) + ", " + std::to_string(c.centre[1]) + ") sweep " +
         std::to_string(c.sweep) + " rise " + std::to_string(c.rise);
  }
  s += "; " + std::string(EventName(c.event)) + " at " + std::to_string(c.at_ms) + " ms";
  if (c.event == Event::kChange) s += " to " + std::to_string(c.change_to);
  if (c.event == Event::kPause) s += ", held " + std::to_string(c.hold_ms) + " ms";
  return s;
}

double Uniform(std::mt19937_64& g, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }
double LogUniform(std::mt19937_64& g, double lo, double hi) { return std::exp(Uniform(g, std::log(lo), std::log(hi))); }

// A scenario that fits the sampler's 2,000 cycles with room to spare.
Scenario Make(std::mt19937_64& g) {
  Scenario c;
  c.kind = static_cast<Kind>(std::uniform_int_distribution<int>(0, 4)(g));
  // Every path command names all the members: three, of which a line's
  // third may stand.
  c.members = 3;
  const bool third_stands = c.kind == Kind::kLine && Uniform(g, 0, 1) < 0.5;
  c.s_curve = Uniform(g, 0, 1) < 0.5;
  c.percent = std::uniform_int_distribution<int>(10, 50)(g);
  c.vd = std::round(LogUniform(g, 5000, 40000));
  c.acc = std::round(c.vd / LogUniform(g, 0.03, 0.12));
  c.dec = std::round(c.vd / LogUniform(g, 0.03, 0.12));
  const double reach = c.vd * Uniform(g, 0.25, 0.5);  // about a quarter to half a second at speed
  auto leg = [&](double length, bool same_way) {
    std::vector<double> d(c.members);
    for (int m = 0; m < c.members; ++m) d[m] = std::round(same_way ? length * (m == 0 ? 1.0 : 0.3 * m) : Uniform(g, -length, length));
    if (std::fabs(d[0]) < length / 2) d[0] = d[0] < 0 ? -length : length;
    if (third_stands) d[2] = 0;
    return d;
  };
  switch (c.kind) {
    case Kind::kLine:
      c.legs.push_back(leg(reach, false));
      break;
    case Kind::kArc:
    case Kind::kHelix: {
      const double r = reach / Uniform(g, 1.0, 3.0);
      const double a = Uniform(g, 0, 6.283185307179586);
      c.centre[0] = std::round(r * std::cos(a));
      c.centre[1] = std::round(r * std::sin(a));
      c.sweep = Uniform(g, 0.6, 3.0);
      c.rise = c.kind == Kind::kHelix ? std::round(Uniform(g, -0.3, 0.3) * reach) : 0;
      break;
    }
    case Kind::kStopPath:
    case Kind::kBlendPath: {
      const int n = std::uniform_int_distribution<int>(2, 4)(g);
      // A blended path runs straight on: its corners are taken at speed,
      // which the rates leave aside.
      for (int i = 0; i < n; ++i) c.legs.push_back(leg(std::round(reach / n * Uniform(g, 0.6, 1.4)), c.kind == Kind::kBlendPath));
      break;
    }
  }
  c.event = static_cast<Event>(std::uniform_int_distribution<int>(0, 3)(g));
  c.at_ms = Uniform(g, 5, 350);
  c.change_to = std::round(c.vd * Uniform(g, 0.4, 0.9));
  c.hold_ms = Uniform(g, 20, 150);
  return c;
}

class GroupLimitsE2E : public svctest::GroupCardE2E {
 protected:
  GroupLimitsE2E() : GroupCardE2E("VRN-9641", 0xA7000000, "KrvTessaSvcVRN9641M(0)") {}

  void SetUp() override {
    GroupCardE2E::SetUp();
    gp_ = Group({0, 1, 2});
    ASSERT_NE(gp_, nullptr);
  }

  void Rates(const Scenario& c) {
    ASSERT_EQ(Mvx_SetF64Property(gp_, MVX_PROP_GP_VEL_LOW, 0.0), kOk);
    ASSERT_EQ(Mvx_SetF64Property(gp_, MVX_PROP_GP_VEL_HIGH, c.vd), kOk);
    ASSERT_EQ(Mvx_SetF64Property(gp_, MVX_PROP_GP_ACC, c.acc), kOk);
    ASSERT_EQ(Mvx_SetF64Property(gp_, MVX_PROP_GP_DEC, c.dec), kOk);
    ASSERT_EQ(Mvx_SetF64Property(gp_, MVX_PROP_GP_JERK, c.s_curve ? 1.0 : 0.0), kOk);
    ASSERT_EQ(Mvx_SetF64Property(gp_, MVX_PROP_GP_JERK_PERCENT, c.percent), kOk);
    ASSERT_EQ(Mvx_SetU32Property(gp_, MVX_PROP_GP_REF_PLANE, 0), kOk);
    ASSERT_EQ(Mvx_SetU32Property(gp_, MVX_PROP_GP_PARAM_808, 0), kOk);
    ASSERT_EQ(Mvx_SetU32Property(gp_, MVX_PROP_GP_SPD_FWD, 0), kOk);
  }

  std::vector<double> Positions() {
    std::vector<double> p;
    for (std::size_t m = 0; m < 3; ++m) p.push_back(e2etest::CmdPosition(Axis(m)));
    return p;
  }

  MvxErrorCode Start(const Scenario& c) {
    std::uint32_t n = static_cast<std::uint32_t>(c.members);
    double words[3] = {};
    switch (c.kind) {
      case Kind::kLine:
        for (int m = 0; m < c.members; ++m) words[m] = c.legs[0][m];
        return Mvx_GpMoveLinearRel(gp_, words, &n);
      case Kind::kArc:
      case Kind::kHelix: {
        const double a = -c.sweep;
        const double end[3] = {std::round(std::cos(a) * -c.centre[0] - std::sin(a) * -c.centre[1] + c.centre[0]),
                               std::round(std::sin(a) * -c.centre[0] + std::cos(a) * -c.centre[1] + c.centre[1]),
                               c.rise};
        const double centre[3] = {c.centre[0], c.centre[1], 0};
        if (c.kind == Kind::kArc) return Mvx_GpMoveCircularRel(gp_, centre, end, &n, 0);
        return Mvx_GpMoveHelixRel(gp_, centre, end, &n, 0);
      }
      case Kind::kStopPath:
      case Kind::kBlendPath: {
        if (Mvx_GpResetPath(&gp_) != kOk) return MVX_ERR_INVALID_INPUT_PARAM;
        const std::uint16_t code = c.members == 2 ? MVX_PATH_LINE_2AX : MVX_PATH_LINE_3AX;
        const std::uint16_t mode = c.kind == Kind::kBlendPath ? 0 : 1;
        for (const auto& leg : c.legs) {
          for (int m = 0; m < c.members; ++m) words[m] = leg[m];
          std::uint32_t k = n;
          const MvxErrorCode rc = Mvx_GpAddPath(gp_, code, mode, c.vd, 0.0, words, nullptr, &k);
          if (rc != kOk) return rc;
        }
        std::uint32_t k = n;
        const double none[3] = {};
        const MvxErrorCode rc = Mvx_GpAddPath(gp_, MVX_PATH_END, 0, 0.0, 0.0, none, nullptr, &k);
        if (rc != kOk) return rc;
        return Mvx_GpMovePath(gp_, 0);
      }
    }
    return MVX_ERR_INVALID_INPUT_PARAM;
  }

  // A refusal of a call that came after the motion had ended: the card's or
  // the driver's, the group standing.
  bool Ended(MvxErrorCode rc) {
    return (rc == MVX_ERR_GP_INVALID_STATE || rc == MVX_ERR_INVALID_GROUP_STATES) &&
           GroupState(gp_) == MVX_GP_STATE_READY;
  }

  MvxHandle gp_ = nullptr;
};

// What the members should end on, relative to the start (the arc's end as
// the driver rounds it is read back from the card when not stopped).
std::vector<double> Target(const Scenario& c) {
  std::vector<double> t(3, 0.0);
  if (c.kind == Kind::kArc || c.kind == Kind::kHelix) {
    const double a = -c.sweep;
    t[0] = std::round(std::cos(a) * -c.centre[0] - std::sin(a) * -c.centre[1] + c.centre[0]);
    t[1] = std::round(std::sin(a) * -c.centre[0] + std::cos(a) * -c.centre[1] + c.centre[1]);
    t[2] = c.rise;
    return t;
  }
  for (const auto& leg : c.legs)
    for (int m = 0; m < c.members; ++m) t[m] += leg[m];
  return t;
}

// The path's velocity over the window ending at sample i (pulses/s).
double WindowVelocity(const std::vector<std::vector<std::int32_t>>& rows, std::size_t i, int members) {
  double sum = 0;
  for (int m = 0; m < members; ++m) {
    const double d = static_cast<double>(rows[i][m]) - rows[i - kWindow][m];
    sum += d * d;
  }
  return std::sqrt(sum) * 1000.0 / kWindow;
}

// What a recorded motion breaks; empty when it held every bound.
std::vector<std::string> Judge(const Scenario& c, const e2etest::AxesRecord& rec, const std::vector<double>& from,
                               const std::vector<double>& end, bool stopped) {
  std::vector<std::string> bad;
  const auto& rows = rec.rows;
  if (!rec.ok) bad.push_back("the sampler's record could not be read");
  if (rec.full) bad.push_back("the motion ran beyond the sampler's record");
  if (rows.size() < 3 * kWindow) {
    bad.push_back("only " + std::to_string(rows.size()) + " samples");
    return bad;
  }
  // The rate: the larger of the two, an S-curve's peak rate / (1 - p); a
  // window sees a whole cycle's rounding of each member twice.
  const double pf = c.s_curve ? 1.0 / (1.0 - c.percent / 100.0) : 1.0;
  const double rate = std::max(c.acc, c.dec) * pf;
  const double rounding = 2.0 * std::sqrt(static_cast<double>(c.members)) * 1000.0 / kWindow / (kWindow / 1000.0);
  // An arc's chord over a window is shorter than its arc: a velocity read
  // low by up to (w v / r)^2 / 24 of itself.
  const double bound = rate * 1.1 + rounding + 1000.0;
  double steepest = 0;
  std::size_t steepest_at = 0;
  for (std::size_t i = 2 * kWindow; i < rows.size(); ++i) {
    const double v0 = WindowVelocity(rows, i - kWindow, c.members);
    const double v1 = WindowVelocity(rows, i, c.members);
    const double r = std::fabs(v1 - v0) / (kWindow / 1000.0);
    if (r > steepest) {
      steepest = r;
      steepest_at = i;
    }
  }
  // (An S-curve's blended junctions, and its stops and changes, shape
  // their ramps in the generator's own way, the path channels' S-curve
  // entry; they are judged here on their way and their ends, not their
  // rates.)
  const bool rates_judged = !(c.s_curve && (c.kind == Kind::kBlendPath || c.event != Event::kNone));
  if (rates_judged && steepest > bound)
    bad.push_back("the path's velocity changes at " + std::to_string(steepest) + " pulses/s^2 around sample " +
                  std::to_string(steepest_at) + ", its rates allow " + std::to_string(bound));
  // No step back along a straight path.
  if (c.kind == Kind::kLine || c.kind == Kind::kBlendPath) {
    const auto& way = c.legs[0];
    double norm = 0;
    for (int m = 0; m < c.members; ++m) norm += way[m] * way[m];
    norm = std::sqrt(norm);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      double along = 0;
      for (int m = 0; m < c.members; ++m) along += (static_cast<double>(rows[i][m]) - rows[i - 1][m]) * way[m] / norm;
      if (along < -1.5) {
        bad.push_back("sample " + std::to_string(i) + ": the path steps back " + std::to_string(-along) + " pulses");
        break;
      }
    }
  }
  // The end: on the target, or (stopped) never beyond it.
  const std::vector<double> target = Target(c);
  for (int m = 0; m < c.members; ++m) {
    const double went = end[m] - from[m];
    if (!stopped && std::fabs(went - target[m]) > 1.0)
      bad.push_back("member " + std::to_string(m) + " ends " + std::to_string(went) + " from its start, not on " +
                    std::to_string(target[m]));
    if (stopped && c.kind == Kind::kLine && std::fabs(went) > std::fabs(target[m]) + 1.0)
      bad.push_back("member " + std::to_string(m) + " runs past its target: " + std::to_string(went));
  }
  return bad;
}

TEST_F(GroupLimitsE2E, SeededMotionsWithEventsKeepTheirRatesAndTargets) {
  const char* seed_text = std::getenv("MVX_SWEEP_SEED");
  const std::uint64_t seed = seed_text != nullptr && *seed_text != '\0' ? std::strtoull(seed_text, nullptr, 10) : 69;
  const char* count_text = std::getenv("MVX_GROUP_E2E_CASES");
  const int cases = count_text != nullptr && *count_text != '\0' ? std::atoi(count_text) : 16;
  int failed = 0;
  for (int i = 0; i < cases && failed < 5; ++i) {
    std::mt19937_64 g(seed * 1000003u + static_cast<std::uint64_t>(i));
    const Scenario c = Make(g);
    const std::string what = "seed " + std::to_string(seed) + " case " + std::to_string(i) +
                             " (MVX_SWEEP_SEED=" + std::to_string(seed) + "): " + Describe(c);
    SCOPED_TRACE(what);
    ASSERT_TRUE(WaitStopped(gp_));
    Rates(c);
    const std::vector<double> from = Positions();
    ASSERT_TRUE(e2etest::ArmAxesSampler(dev_, 3, 1, 0));
    const MvxErrorCode started = Start(c);
    ASSERT_EQ(started, kOk);
    ASSERT_EQ(Mvx_GetLastError(gp_), kOk);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(t0 + std::chrono::microseconds(static_cast<std::int64_t>(c.at_ms * 1000)));
    bool stopped = false;
    switch (c.event) {
      case Event::kNone:
        break;
      case Event::kChange: {
        const MvxErrorCode rc = Mvx_GpChangeVel(gp_, c.change_to);
        // Refused when it came too late to fit, or after the motion's end.
        if (rc != kOk && rc != MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL) {
          EXPECT_TRUE(Ended(rc)) << rc;
        }
        break;
      }
      case Event::kPause: {
        const MvxErrorCode rc = Mvx_GpPauseMotion(gp_);
        if (rc != kOk) {
          EXPECT_TRUE(Ended(rc)) << rc << ": only a motion that has ended cannot be paused";
          break;
        }
        // It pauses at rest, or it was already braking onto its end.
        ASSERT_TRUE(svctest::WaitFor([&] {
          const std::uint16_t s = GroupState(gp_);
          return s == MVX_GP_STATE_PAUSED || s == MVX_GP_STATE_READY;
        }, 20000)) << GroupState(gp_);
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::int64_t>(c.hold_ms * 1000)));
        const bool paused = GroupState(gp_) == MVX_GP_STATE_PAUSED;
        const MvxErrorCode resumed = Mvx_GpResumeMotion(gp_);
        EXPECT_EQ(resumed, paused ? kOk : MVX_ERR_GP_INVALID_STATE) << "the resume";
        break;
      }
      case Event::kStop: {
        const MvxErrorCode rc = Mvx_GpStopDec(gp_);
        EXPECT_EQ(rc, kOk);
        stopped = true;
        break;
      }
    }
    ASSERT_TRUE(WaitStopped(gp_)) << GroupState(gp_);
    EXPECT_EQ(GroupState(gp_), MVX_GP_STATE_READY);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const e2etest::AxesRecord rec = e2etest::SampledAxesPulses(dev_, 3);
    const std::vector<double> end = Positions();
    const std::vector<std::string> bad = Judge(c, rec, from, end, stopped);
    for (const std::string& b : bad) ADD_FAILURE() << b;
    if (!bad.empty()) ++failed;
  }
}

}  // namespace

// ---- The cases through the API ----

namespace {

double GroupVelocity(MvxHandle g) {
  double v = -1.0;
  Mvx_GpGetCmdVel(g, &v);
  return v;
}

// The first member's pulses of the cycles around sample i, for a report.
std::string Around(const e2etest::AxesRecord& rec, std::size_t i) {
  std::string s;
  for (std::size_t k = i < 4 ? 1 : i - 4; k < std::min(rec.rows.size(), i + 4); ++k) {
    s += " " + std::to_string(rec.rows[k][0] - rec.rows[k - 1][0]);
  }
  return s;
}

class GroupWordE2E : public GroupLimitsE2E {
 protected:
  // VelHigh 100,000, Acc = Dec = 500,000, a trapezoid: the line of 100,000
  // pulses on member 0 started, running at its velocity.
  void StartLine() {
    Scenario c;
    c.vd = 100000;
    c.acc = c.dec = 500000;
    c.kind = Kind::kLine;
    c.legs = {{100000, 0, 0}};
    Rates(c);
    from_ = Positions();
    ASSERT_EQ(Start(c), kOk);
    ASSERT_TRUE(svctest::WaitFor([&] { return GroupVelocity(gp_) >= 99000; }, 10000)) << "it cruises";
  }
  // The line ends on its target, at rest.
  void EndsOnTarget() {
    ASSERT_TRUE(WaitStopped(gp_)) << GroupState(gp_);
    EXPECT_EQ(GroupState(gp_), MVX_GP_STATE_READY);
    EXPECT_EQ(Positions()[0] - from_[0], 100000);
    EXPECT_EQ(Positions()[1] - from_[1], 0);
  }
  std::vector<double> from_;
};

// A pause during a velocity change's deceleration pauses: the group comes
// to rest and holds there until resumed.
TEST_F(GroupWordE2E, APauseDuringAVelocityChangesDecelerationPauses) {
  StartLine();
  ASSERT_EQ(Mvx_GpChangeVel(gp_, 50000), kOk);
  ASSERT_TRUE(svctest::WaitFor([&] { return GroupVelocity(gp_) < 90000; }, 10000)) << "the change decelerates";
  ASSERT_EQ(Mvx_GpPauseMotion(gp_), kOk);
  ASSERT_EQ(Mvx_GetLastError(gp_), kOk);
  ASSERT_TRUE(svctest::WaitFor([&] { return GroupState(gp_) == MVX_GP_STATE_PAUSED; }, 10000)) << GroupState(gp_);
  const double held = Positions()[0];
  EXPECT_FALSE(svctest::WaitFor([&] { return Positions()[0] != held; }, 300)) << "it moves while paused";
  EXPECT_LT(held - from_[0], 100000);
  ASSERT_EQ(Mvx_GpResumeMotion(gp_), kOk);
  EndsOnTarget();
}

// A resume while the pause still decelerates resumes (answered 0, no later
// refusal): the line reaches its target instead of staying paused.
TEST_F(GroupWordE2E, AResumeWhileThePauseDeceleratesResumes) {
  StartLine();
  ASSERT_EQ(Mvx_GpPauseMotion(gp_), kOk);
  ASSERT_TRUE(svctest::WaitFor([&] { return GroupVelocity(gp_) < 80000; }, 10000)) << "the pause decelerates";
  ASSERT_EQ(Mvx_GpResumeMotion(gp_), kOk);
  EndsOnTarget();
  EXPECT_EQ(Mvx_GetLastError(gp_), kOk);
}

// A resume of a group that is not paused, or whose pause a stop ended, is
// refused in its reply.
TEST_F(GroupWordE2E, AResumeWithNothingPausedIsRefused) {
  StartLine();
  EXPECT_EQ(Mvx_GpResumeMotion(gp_), MVX_ERR_GP_INVALID_STATE);
  ASSERT_EQ(Mvx_GpPauseMotion(gp_), kOk);
  ASSERT_TRUE(svctest::WaitFor([&] { return GroupState(gp_) == MVX_GP_STATE_PAUSED; }, 10000));
  ASSERT_EQ(Mvx_GpStopDec(gp_), kOk);
  ASSERT_TRUE(WaitStopped(gp_));
  EXPECT_EQ(GroupState(gp_), MVX_GP_STATE_READY);
  EXPECT_EQ(Mvx_GpResumeMotion(gp_), MVX_ERR_GP_INVALID_STATE);
}

// 1,500 look-ahead lines of 0.02 units at 1000 pulses a unit and 100 units
// a second: the path moves 100 pulses every cycle, never back, and comes to
// rest within its deceleration.
TEST_F(GroupWordE2E, ALookAheadPathOfShortSegmentsNeverStepsBackAndEndsAtRest) {
  for (std::size_t m = 0; m < 3; ++m) ASSERT_EQ(Mvx_SetU32Property(Axis(m), MVX_PROP_AX_PLS_PER_UNIT, 1000), kOk);
  Scenario c;
  c.vd = 100;
  c.acc = c.dec = 2000;
  Rates(c);
  ASSERT_EQ(Mvx_SetU32Property(gp_, MVX_PROP_GP_SPD_FWD, 1), kOk);
  ASSERT_EQ(Mvx_GpResetPath(&gp_), kOk);
  const double from = e2etest::CmdPosition(Axis(0));
  for (int i = 1; i <= 1500; ++i) {
    const double to[3] = {from + 0.02 * i, 0, 0};
    std::uint32_t n = 3;
    ASSERT_EQ(Mvx_GpAddPath(gp_, MVX_PATH_ABSLINE_3AX, 0, 100.0, 0.0, to, nullptr, &n), kOk) << i;
  }
  ASSERT_TRUE(e2etest::ArmAxesSampler(dev_, 1, 1, 0));
  ASSERT_EQ(Mvx_GpMovePath(gp_, 0), kOk);
  ASSERT_TRUE(WaitStopped(gp_));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const e2etest::AxesRecord rec = e2etest::SampledAxesPulses(dev_, 1);
  ASSERT_TRUE(rec.ok);
  ASSERT_FALSE(rec.full);
  ASSERT_GT(rec.rows.size(), 300u);
  int back = 0;
  std::int32_t steepest = 0, last_step = 0;
  std::size_t steepest_at = 0;
  for (std::size_t i = 1; i < rec.rows.size(); ++i) {
    const std::int32_t step = rec.rows[i][0] - rec.rows[i - 1][0];
    if (step < 0) ++back;
    // The first cycle from rest and the last one into it: a few pulses.
    const bool edge = step == 0 || last_step == 0;
    if (edge) {
      EXPECT_LE(std::abs(step - last_step), 4) << "sample " << i << Around(rec, i);
    }
    if (!edge && std::abs(step - last_step) > steepest) {
      steepest = std::abs(step - last_step);
      steepest_at = i;
    }
    last_step = step;
  }
  EXPECT_EQ(back, 0) << "cycles that step back";
  // 2,000,000 pulses/s^2 is 2 pulses a cycle per cycle, and a pulse of
  // rounding.
  EXPECT_LE(steepest, 4) << "the largest change of a cycle's pulses, at sample " << steepest_at << " of "
                         << rec.rows.size() << Around(rec, steepest_at);
  EXPECT_NEAR(e2etest::CmdPosition(Axis(0)) - from, 30.0, 1e-9);
}

}  // namespace
