// Groups keep their word and their limits, the way an application sees it:
// seeded lines, direct moves, arcs (by centre, three points and angle),
// helices and paths of up to 6 segments (stop, blend, blend-time and
// look-ahead modes; trapezoid and S-curve) with velocity changes, pauses and
// resumes, decelerating and emergency stops at random moments, through
// libKRVMOT.so and libKrvTessa.so on a running KrvSimtrakSvc. The members' command positions come from the card's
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
#include "simcard/protocol/fw_params.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/gcode_card.h"
#include "tests/e2e/group_card_e2e.h"
#include "tests/e2e/sampled_axes.h"

namespace {

using svctest::GroupState;

constexpr MvxErrorCode kOk = MVX_SUCCESS;

// The window (cycles) over which the path's velocity is taken: a pulse of
// rounding per member counts for little over it, a ramp of a few cycles
// still shows at its steepness.
constexpr int kWindow = 10;

constexpr double kPi = 3.141592653589793;

enum class Kind {
  kLine, kDirect, kArc, kArc3P, kArcAngle, kHelix, kStopPath, kBlendPath, kBlendTimePath, kLookAheadPath
};
constexpr int kKinds = 10;
enum class Event { kNone, kChange, kPause, kStop, kEmgStop };
constexpr int kEvents = 5;

const char* KindName(Kind k) {
  switch (k) {
    case Kind::kLine: return "line";
    case Kind::kDirect: return "direct move";
    case Kind::kArc: return "arc by centre";
    case Kind::kArc3P: return "arc by three points";
    case Kind::kArcAngle: return "arc by angle";
    case Kind::kHelix: return "helix";
    case Kind::kStopPath: return "path in stop mode";
    case Kind::kBlendPath: return "blended path";
    case Kind::kBlendTimePath: return "path with a blend time";
    case Kind::kLookAheadPath: return "look-ahead path";
  }
  return "?";
}

bool IsArc(Kind k) { return k == Kind::kArc || k == Kind::kArc3P || k == Kind::kArcAngle || k == Kind::kHelix; }
bool IsPath(Kind k) {
  return k == Kind::kStopPath || k == Kind::kBlendPath || k == Kind::kBlendTimePath || k == Kind::kLookAheadPath;
}
// Motions along one straight way: a line, a direct move, and the paths
// whose segments run on along one direction (corners in blend, blend-time
// and look-ahead modes are taken at speed, which the rates leave aside).
bool Straight(Kind k) { return k == Kind::kLine || k == Kind::kDirect || (IsPath(k) && k != Kind::kStopPath); }
const char* EventName(Event e) {
  switch (e) {
    case Event::kNone: return "no event";
    case Event::kChange: return "Mvx_GpChangeVel";
    case Event::kPause: return "Mvx_GpPauseMotion, Mvx_GpResumeMotion";
    case Event::kStop: return "Mvx_GpStopDec";
    case Event::kEmgStop: return "Mvx_GpStopEmg";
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
  double sweep = 0;                       // radians, clockwise (whole degrees for an arc by angle)
  std::uint32_t blend_ms = 0;             // a blend-time path's blend time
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
  if (IsArc(c.kind)) {
    s += " centre (" + std::to_string(c.centre[0]) + ", " + std::to_string(c.centre[1]) + ") sweep " +
         std::to_string(c.sweep) + " rise " + std::to_string(c.rise);
  }
  if (c.kind == Kind::kBlendTimePath) s += " blend time " + std::to_string(c.blend_ms) + " ms";
  s += "; " + std::string(EventName(c.event)) + " at " + std::to_string(c.at_ms) + " ms";
  if (c.event == Event::kChange) s += " to " + std::to_string(c.change_to);
  if (c.event == Event::kPause) s += ", held " + std::to_string(c.hold_ms) + " ms";
  return s;
}

double Uniform(std::mt19937_64& g, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }
double LogUniform(std::mt19937_64& g, double lo, double hi) { return std::exp(Uniform(g, std::log(lo), std::log(hi))); }

// How long the motion takes at the most, in seconds: each part that runs
// on from rest to rest (the whole motion, or each segment of a path that
// stops at its corners) at the slowest velocity it may be given, its ramps
// at the rates (an S-curve's half as long again), the event's time and a
// pause's hold and ramps on top.
double LongestSeconds(const Scenario& c, double scale) {
  const double v = c.event == Event::kChange ? std::min(c.vd, c.change_to) : c.vd;
  const double ramps = (c.vd / (2 * c.acc) + c.vd / (2 * c.dec)) * (c.s_curve ? 1.5 : 1.0);
  double travel = 0;
  int parts = 1;
  if (IsArc(c.kind)) {
    travel = std::hypot(std::hypot(c.centre[0], c.centre[1]) * c.sweep, c.rise);
  } else {
    for (const auto& leg : c.legs) {
      double sq = 0;
      for (double d : leg) sq += d * d;
      travel += std::sqrt(sq);
    }
    if (c.kind == Kind::kStopPath) parts = static_cast<int>(c.legs.size());
  }
  const double held = c.event == Event::kPause ? c.hold_ms / 1000 + 2 * ramps : 0;
  return c.at_ms / 1000 + held + travel * scale / v + parts * ramps;
}

// Shortens a drawn motion (its legs, or its arc's sweep and rise) until it
// fits the sampler's 2,000 cycles with room to spare, so that every drawn
// motion is judged whole. A long arc slowed by a change to 0.4 of its
// velocity could take longer than the record.
void FitTheRecord(Scenario& c) {
  constexpr double kSeconds = 1.6;
  if (LongestSeconds(c, 1.0) <= kSeconds) return;
  const double fixed = LongestSeconds(c, 0.0);
  const double scale = std::clamp((kSeconds - fixed) / (LongestSeconds(c, 1.0) - fixed), 0.1, 1.0);
  if (IsArc(c.kind)) {
    c.sweep *= scale;
    if (c.kind == Kind::kArcAngle) c.sweep = std::max(1.0, std::round(c.sweep * 180.0 / kPi)) * kPi / 180.0;
    c.rise = std::round(c.rise * scale);
  } else {
    for (auto& leg : c.legs) {
      for (double& d : leg) d = std::round(d * scale);
    }
  }
}

// A scenario that fits the sampler's 2,000 cycles with room to spare.
Scenario Make(std::mt19937_64& g) {
  Scenario c;
  c.kind = static_cast<Kind>(std::uniform_int_distribution<int>(0, kKinds - 1)(g));
  // Every path command names all the members: three, of which a line's
  // third may stand.
  c.members = 3;
  const bool third_stands = (c.kind == Kind::kLine || c.kind == Kind::kDirect) && Uniform(g, 0, 1) < 0.5;
  // Blend-time and look-ahead paths run trapezoids only.
  c.s_curve = Uniform(g, 0, 1) < 0.5 && c.kind != Kind::kBlendTimePath && c.kind != Kind::kLookAheadPath;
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
    case Kind::kDirect:
      c.legs.push_back(leg(reach, false));
      break;
    case Kind::kArc:
    case Kind::kArc3P:
    case Kind::kArcAngle:
    case Kind::kHelix: {
      const double r = reach / Uniform(g, 1.0, 3.0);
      const double a = Uniform(g, 0, 6.283185307179586);
      c.centre[0] = std::round(r * std::cos(a));
      c.centre[1] = std::round(r * std::sin(a));
      c.sweep = Uniform(g, 0.6, 3.0);
      // The arc by angle sweeps whole degrees.
      if (c.kind == Kind::kArcAngle) c.sweep = std::round(c.sweep * 180.0 / kPi) * kPi / 180.0;
      c.rise = c.kind == Kind::kHelix ? std::round(Uniform(g, -0.3, 0.3) * reach) : 0;
      break;
    }
    case Kind::kStopPath:
    case Kind::kBlendPath:
    case Kind::kBlendTimePath:
    case Kind::kLookAheadPath: {
      const int n = std::uniform_int_distribution<int>(2, 6)(g);
      for (int i = 0; i < n; ++i) c.legs.push_back(leg(std::round(reach / n * Uniform(g, 0.6, 1.4)), Straight(c.kind)));
      c.blend_ms = 2 * static_cast<std::uint32_t>(std::uniform_int_distribution<int>(5, 50)(g));
      break;
    }
  }
  c.event = static_cast<Event>(std::uniform_int_distribution<int>(0, kEvents - 1)(g));
  c.at_ms = Uniform(g, 5, 350);
  c.change_to = std::round(c.vd * Uniform(g, 0.4, 0.9));
  c.hold_ms = Uniform(g, 20, 150);
  FitTheRecord(c);
  return c;
}

// The point of an arc `sweep` radians clockwise from the start about the
// centre, relative to the start, rounded to pulses.
void ArcPoint(const Scenario& c, double sweep, double& x, double& y) {
  const double a = -sweep;
  x = std::round(std::cos(a) * -c.centre[0] - std::sin(a) * -c.centre[1] + c.centre[0]);
  y = std::round(std::sin(a) * -c.centre[0] + std::cos(a) * -c.centre[1] + c.centre[1]);
}

// What the members should end on, relative to the start, as the driver
// rounds it.
std::vector<double> Target(const Scenario& c) {
  std::vector<double> t(3, 0.0);
  if (IsArc(c.kind)) {
    ArcPoint(c, c.sweep, t[0], t[1]);
    t[2] = c.rise;
    return t;
  }
  for (const auto& leg : c.legs)
    for (int m = 0; m < c.members; ++m) t[m] += leg[m];
  return t;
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
    const std::uint32_t blend_ms = c.kind == Kind::kBlendTimePath ? c.blend_ms : 0;
    ASSERT_EQ(Mvx_SetU32Property(gp_, MVX_PROP_GP_PARAM_808, blend_ms), kOk);
    ASSERT_EQ(Mvx_SetU32Property(gp_, MVX_PROP_GP_SPD_FWD, c.kind == Kind::kLookAheadPath ? 1 : 0), kOk);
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
      case Kind::kDirect:
        for (int m = 0; m < c.members; ++m) words[m] = c.legs[0][m];
        return c.kind == Kind::kLine ? Mvx_GpMoveLinearRel(gp_, words, &n) : Mvx_GpMoveDirectRel(gp_, words, &n);
      case Kind::kArc:
      case Kind::kArc3P:
      case Kind::kArcAngle:
      case Kind::kHelix: {
        // Arcs in the plane of members 0 and 1, a helix rising on member 2.
        const std::vector<double> to = Target(c);
        const double end[3] = {to[0], to[1], to[2]};
        const double centre[3] = {c.centre[0], c.centre[1], 0};
        if (c.kind == Kind::kHelix) return Mvx_GpMoveHelixRel(gp_, centre, end, &n, 0);
        if (c.kind == Kind::kArc) return Mvx_GpMoveCircularRel(gp_, centre, end, &n, 0);
        if (c.kind == Kind::kArcAngle) {
          const auto degrees = static_cast<std::uint16_t>(std::lround(c.sweep * 180.0 / kPi));
          return Mvx_GpMoveCircularRel_Angle(gp_, centre, degrees, &n, 0);
        }
        double mx = 0, my = 0;
        ArcPoint(c, c.sweep / 2, mx, my);
        const double middle[3] = {mx, my, 0};
        return Mvx_GpMoveCircularRel_3P(gp_, middle, end, &n, 0);
      }
      case Kind::kStopPath:
      case Kind::kBlendPath:
      case Kind::kBlendTimePath:
      case Kind::kLookAheadPath: {
        if (Mvx_GpResetPath(&gp_) != kOk) return MVX_ERR_INVALID_INPUT_PARAM;
        const std::uint16_t code = c.members == 2 ? MVX_PATH_LINE_2AX : MVX_PATH_LINE_3AX;
        const std::uint16_t mode = c.kind == Kind::kStopPath ? 1 : 0;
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


// The path's velocity over the window ending at sample i (pulses/s), of
// the members listed.
double WindowVelocity(const std::vector<std::vector<std::int32_t>>& rows, std::size_t i,
                      const std::vector<std::size_t>& members) {
  double sum = 0;
  for (std::size_t m : members) {
    const double d = static_cast<double>(rows[i][m]) - rows[i - kWindow][m];
    sum += d * d;
  }
  return std::sqrt(sum) * 1000.0 / kWindow;
}

// The members whose motion the profile runs on: a helix's along its arc in
// the plane (the third member follows in proportion to the arc length); a
// direct move's on its largest member (the others arrive with it).
std::vector<std::size_t> ProfileMembers(const Scenario& c) {
  if (c.kind == Kind::kHelix) return {0, 1};
  if (c.kind == Kind::kDirect) {
    std::size_t largest = 0;
    for (std::size_t m = 1; m < c.legs[0].size(); ++m) {
      if (std::fabs(c.legs[0][m]) > std::fabs(c.legs[0][largest])) largest = m;
    }
    return {largest};
  }
  std::vector<std::size_t> all;
  for (int m = 0; m < c.members; ++m) all.push_back(static_cast<std::size_t>(m));
  return all;
}

// A blend-time path's segments hand over within the blend time: the one
// before falls from its velocity to rest in it, and the next rises as fast
// (a blend the segment before cannot hold is shortened to 90 % of its
// time). The fastest of those ramps, 0 for other kinds.
double BlendRate(const Scenario& c) {
  if (c.kind != Kind::kBlendTimePath || c.blend_ms == 0) return 0.0;
  double shortest = c.blend_ms / 1000.0;
  for (const auto& leg : c.legs) {
    double length = 0;
    for (double d : leg) length += d * d;
    length = std::sqrt(length);
    if (c.vd * shortest / 2.0 > length * 0.45) shortest = std::min(shortest, length / c.vd * 0.9);
  }
  return c.vd / shortest;
}

// The last sample in which a member moved.
std::size_t LastMovingSample(const std::vector<std::vector<std::int32_t>>& rows) {
  std::size_t last = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i] != rows[i - 1]) last = i;
  }
  return last;
}

// What a recorded motion breaks; empty when it held every bound.
std::vector<std::string> Judge(const Scenario& c, const e2etest::AxesRecord& rec, const std::vector<double>& from,
                               const std::vector<double>& end, bool stopped) {
  std::vector<std::string> bad;
  const auto& rows = rec.rows;
  if (!rec.ok) bad.push_back("the sampler's record could not be read");
  if (rec.full) bad.push_back("the motion ran beyond the sampler's record");
  if (rows.size() < 3 * kWindow) {
    // A stop within the first windows leaves too few to judge.
    if (!stopped) bad.push_back("only " + std::to_string(rows.size()) + " samples");
    return bad;
  }
  // The rate: the larger of the two, an S-curve's peak rate / (1 - p); a
  // window sees a whole cycle's rounding of each member twice.
  const double pf = c.s_curve ? 1.0 / (1.0 - c.percent / 100.0) : 1.0;
  const double rate = std::max(std::max(c.acc, c.dec) * pf, BlendRate(c));
  const double rounding = 2.0 * std::sqrt(static_cast<double>(c.members)) * 1000.0 / kWindow / (kWindow / 1000.0);
  // An arc's chord over a window is shorter than its arc: a velocity read
  // low by up to (w v / r)^2 / 24 of itself.
  const double bound = rate * 1.1 + rounding + 1000.0;
  const std::vector<std::size_t> path_members = ProfileMembers(c);
  // An emergency stop ends the motion from its velocity in one cycle: the
  // windows up to its last moving cycle are judged.
  const std::size_t judged_to = c.event == Event::kEmgStop ? LastMovingSample(rows) + 1 : rows.size();
  double steepest = 0;
  std::size_t steepest_at = 0;
  for (std::size_t i = 2 * kWindow; i < judged_to; ++i) {
    const double v0 = WindowVelocity(rows, i - kWindow, path_members);
    const double v1 = WindowVelocity(rows, i, path_members);
    const double r = std::fabs(v1 - v0) / (kWindow / 1000.0);
    if (r > steepest) {
      steepest = r;
      steepest_at = i;
    }
  }
  if (steepest > bound) {
    // The profile members' pulses of the cycles around it, for the report.
    std::string around;
    for (std::size_t k = steepest_at - 2 * kWindow + 1; k < std::min(rows.size(), steepest_at + 5); ++k) {
      around += " (";
      for (std::size_t m : path_members) around += std::to_string(rows[k][m] - rows[k - 1][m]) + " ";
      around += ")";
    }
    bad.push_back("the path's velocity changes at " + std::to_string(steepest) + " pulses/s^2 around sample " +
                  std::to_string(steepest_at) + ", its rates allow " + std::to_string(bound) + "; pulses:" + around);
  }
  // No step back along a straight path.
  if (Straight(c.kind)) {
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
    if (stopped && Straight(c.kind) && std::fabs(went) > std::fabs(target[m]) + 1.0)
      bad.push_back("member " + std::to_string(m) + " runs past its target: " + std::to_string(went));
  }
  return bad;
}

TEST_F(GroupLimitsE2E, SeededMotionsWithEventsKeepTheirRatesAndTargets) {
  const char* seed_text = std::getenv("MVX_SWEEP_SEED");
  const std::uint64_t seed = seed_text != nullptr && *seed_text != '\0' ? std::strtoull(seed_text, nullptr, 10) : 69;
  const char* count_text = std::getenv("MVX_GROUP_E2E_CASES");
  const int cases = count_text != nullptr && *count_text != '\0' ? std::atoi(count_text) : 16;
  // MVX_GROUP_E2E_FROM runs the sweep from that case on (one case again).
  const char* from_text = std::getenv("MVX_GROUP_E2E_FROM");
  const int first = from_text != nullptr && *from_text != '\0' ? std::atoi(from_text) : 0;
  int failed = 0;
  for (int i = first; i < first + cases && failed < 5; ++i) {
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
        EXPECT_EQ(Mvx_GpStopDec(gp_), kOk);
        stopped = true;
        break;
      }
      case Event::kEmgStop: {
        // Refused once the motion has ended: nothing moves to stop.
        const MvxErrorCode rc = Mvx_GpStopEmg(gp_);
        if (rc != kOk) {
          EXPECT_TRUE(Ended(rc)) << rc;
        }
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
  // The members at 1000 pulses a unit; the group's VelHigh vd and Acc =
  // Dec = rate in units, a trapezoid.
  void InThousandths(double vd, double rate) {
    for (std::size_t m = 0; m < 3; ++m) ASSERT_EQ(Mvx_SetU32Property(Axis(m), MVX_PROP_AX_PLS_PER_UNIT, 1000), kOk);
    Scenario c;
    c.vd = vd;
    c.acc = c.dec = rate;
    Rates(c);
  }
  // Once the sampler has begun, waits `after_ms`, changes the velocity to
  // v (a change too late to fit, or after the end, may be refused), and
  // reads the n axes' record of the motion, which ends at rest.
  e2etest::AxesRecord ChangeAndRecord(int after_ms, double v, std::uint16_t n) {
    e2etest::AxesRecord rec;
    rec.ok = false;
    if (!e2etest::WaitAxesSamplingStarted(dev_)) return rec;
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    const MvxErrorCode changed = Mvx_GpChangeVel(gp_, v);
    EXPECT_TRUE(changed == kOk || changed == MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL || Ended(changed)) << changed;
    if (!WaitStopped(gp_)) return rec;
    EXPECT_EQ(GroupState(gp_), MVX_GP_STATE_READY);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rec = e2etest::SampledAxesPulses(dev_, n);
    EXPECT_FALSE(rec.full);
    EXPECT_GT(rec.rows.size(), 3u * kWindow);
    if (rec.full || rec.rows.size() <= 3u * kWindow) rec.ok = false;
    return rec;
  }
  std::vector<double> from_;
};

// The pulses of member m's last moving cycle.
std::int32_t LastMovingStep(const e2etest::AxesRecord& rec, std::size_t m) {
  std::int32_t last = 0;
  for (std::size_t i = 1; i < rec.rows.size(); ++i) {
    const std::int32_t step = std::abs(rec.rows[i][m] - rec.rows[i - 1][m]);
    if (step != 0) last = step;
  }
  return last;
}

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
  InThousandths(100, 2000);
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


// ---- The repros of plane, short segments and returns ----

// The largest window velocity, and the largest change of it from one window
// to the next (pulses/s^2), of the listed members.
struct Shape {
  double top = 0;
  double steepest = 0;
  std::size_t steepest_at = 0;
};
Shape ShapeOf(const e2etest::AxesRecord& rec, const std::vector<std::size_t>& members) {
  Shape s;
  for (std::size_t i = kWindow; i < rec.rows.size(); ++i) {
    s.top = std::max(s.top, WindowVelocity(rec.rows, i, members));
    if (i < 2 * kWindow) continue;
    const double r = std::fabs(WindowVelocity(rec.rows, i, members) - WindowVelocity(rec.rows, i - kWindow, members)) / (kWindow / 1000.0);
    if (r > s.steepest) {
      s.steepest = r;
      s.steepest_at = i;
    }
  }
  return s;
}

// A window's rounding of a pulse per member, twice, as a rate.
constexpr double kWindowRounding = 2.0 * 2.0 * 1000.0 / kWindow / (kWindow / 1000.0);

// A new group reads and runs on its own plane, whatever a closed group of
// the same record had set (a plane and a blend time): its arc in the plane
// of its two members answers 0 and ends on its end.
TEST_F(GroupWordE2E, ANewGroupTakesNoPlaneOfAClosedOne) {
  ASSERT_EQ(Mvx_SetU32Property(gp_, MVX_PROP_GP_REF_PLANE, 1), kOk);
  ASSERT_EQ(Mvx_SetU32Property(gp_, MVX_PROP_GP_PARAM_808, 40), kOk);
  ASSERT_EQ(Mvx_GpClose(&gp_), kOk);
  groups_.front() = nullptr;
  gp_ = Group({0, 1});
  ASSERT_NE(gp_, nullptr);
  std::uint32_t plane = 7;
  ASSERT_EQ(Mvx_GetU32Property(gp_, MVX_PROP_GP_REF_PLANE, &plane), kOk);
  EXPECT_EQ(plane, 0u);
  // The card's own copy, not only the handle's. (The card's blend time
  // has no read; its fresh start is the firmware's row.)
  std::uint32_t card_plane = 7;
  ASSERT_EQ(Mvx_DevReadMailBox(gp_, simcard::FWP_GP_REF_PLANE, 0, 1, &card_plane), kOk);
  EXPECT_EQ(card_plane, 0u);
  Scenario c;
  c.vd = 20000;
  c.acc = c.dec = 200000;
  ASSERT_EQ(Mvx_SetF64Property(gp_, MVX_PROP_GP_VEL_HIGH, c.vd), kOk);
  ASSERT_EQ(Mvx_SetF64Property(gp_, MVX_PROP_GP_ACC, c.acc), kOk);
  ASSERT_EQ(Mvx_SetF64Property(gp_, MVX_PROP_GP_DEC, c.dec), kOk);
  const double x0 = e2etest::CmdPosition(Axis(0));
  const double y0 = e2etest::CmdPosition(Axis(1));
  const double centre[2] = {1000, 0};
  const double end[2] = {2000, 0};
  std::uint32_t n = 2;
  ASSERT_EQ(Mvx_GpMoveCircularRel(gp_, centre, end, &n, 0), kOk);
  ASSERT_TRUE(WaitStopped(gp_));
  EXPECT_EQ(Mvx_GetLastError(gp_), kOk);
  EXPECT_EQ(GroupState(gp_), MVX_GP_STATE_READY);
  EXPECT_EQ(e2etest::CmdPosition(Axis(0)) - x0, 2000);
  EXPECT_EQ(e2etest::CmdPosition(Axis(1)) - y0, 0);
}

// After a three-member S-curve group (10 %, a line with a velocity change
// and a stop), the next group's trapezoid arc with a velocity change brakes
// onto its end within its deceleration, as it does on a fresh card.
TEST_F(GroupWordE2E, ATrapezoidArcAfterAnSCurveGroupBrakesWithinItsDeceleration) {
  ASSERT_EQ(Mvx_GpClose(&gp_), kOk);
  groups_.front() = nullptr;
  // Axes 0, 1 and 3 (members_ 3, 4, 5 after the fixture's 0, 1, 2).
  gp_ = Group({0, 1, 3});
  ASSERT_NE(gp_, nullptr);
  Scenario first;
  first.s_curve = true;
  first.percent = 10;
  first.vd = 60000;
  first.acc = first.dec = 300000;
  Rates(first);
  double line[3] = {90000, -40000, 20000};
  std::uint32_t n = 3;
  ASSERT_EQ(Mvx_GpMoveLinearRel(gp_, line, &n), kOk);
  ASSERT_TRUE(svctest::WaitFor([&] { return GroupVelocity(gp_) >= 59000; }, 10000));
  ASSERT_EQ(Mvx_GpChangeVel(gp_, 30000), kOk);
  ASSERT_TRUE(svctest::WaitFor([&] { return GroupVelocity(gp_) <= 31000; }, 10000));
  ASSERT_EQ(Mvx_GpStopDec(gp_), kOk);
  ASSERT_TRUE(WaitStopped(gp_));
  ASSERT_EQ(Mvx_GpClose(&gp_), kOk);
  groups_.back() = nullptr;

  gp_ = Group({1, 3});
  ASSERT_NE(gp_, nullptr);
  Scenario arc;
  arc.vd = 120910;
  arc.acc = 885621;
  arc.dec = 1104647;
  Rates(arc);
  // Axes 0 to 3 sampled, from the cycle axis 1 starts.
  ASSERT_TRUE(e2etest::ArmAxesSampler(dev_, 4, 1, 1));
  const double a = 42.7 * 3.141592653589793 / 180.0;
  const double centre[2] = {60000, 25000};
  const double end[2] = {std::round(std::cos(-a) * -60000 - std::sin(-a) * -25000 + 60000),
                         std::round(std::sin(-a) * -60000 + std::cos(-a) * -25000 + 25000)};
  n = 2;
  ASSERT_EQ(Mvx_GpMoveCircularRel(gp_, centre, end, &n, 0), kOk);
  const e2etest::AxesRecord rec = ChangeAndRecord(192, 201994, 4);
  ASSERT_TRUE(rec.ok);
  const Shape s = ShapeOf(rec, {1, 3});
  EXPECT_LE(s.steepest, arc.dec * 1.1 + kWindowRounding + 1000.0) << "around sample " << s.steepest_at;
  // The last moving cycle of member 1 comes down to a few cycles of the
  // deceleration.
  EXPECT_LE(LastMovingStep(rec, 1), 3 * 1104647 / 1000000 + 3) << "pulses of the last moving cycle";
  EXPECT_EQ(rec.rows.back()[1] - rec.rows.front()[1], end[0]);
  EXPECT_EQ(rec.rows.back()[3] - rec.rows.front()[3], end[1]);
}

// A velocity change during a short first segment: the later segment runs
// at the new velocity, never above it, and ends within its deceleration;
// in stop mode, in blend mode and with a blend time of 100 ms.
TEST_F(GroupWordE2E, AChangeDuringAShortFirstSegmentKeepsTheNextWithinItsRates) {
  struct Mode {
    const char* name;
    std::uint16_t move_mode;
    std::uint32_t blend_time;
  };
  for (const Mode& mode : {Mode{"stop", 1, 0}, Mode{"blend", 0, 0}, Mode{"blend time", 0, 100}}) {
    SCOPED_TRACE(mode.name);
    ASSERT_TRUE(WaitStopped(gp_));
    Scenario c;
    c.vd = 100000;
    c.acc = 500000;
    c.dec = 1000000;
    Rates(c);
    ASSERT_EQ(Mvx_SetU32Property(gp_, MVX_PROP_GP_PARAM_808, mode.blend_time), kOk);
    const std::vector<double> from = Positions();
    ASSERT_EQ(Mvx_GpResetPath(&gp_), kOk);
    double legs[2][3] = {{5000, 5000, 0}, {-30000, 0, 0}};
    for (auto& leg : legs) {
      std::uint32_t n = 3;
      ASSERT_EQ(Mvx_GpAddPath(gp_, MVX_PATH_LINE_3AX, mode.move_mode, c.vd, 0.0, leg, nullptr, &n), kOk);
    }
    std::uint32_t n = 3;
    const double none[3] = {};
    ASSERT_EQ(Mvx_GpAddPath(gp_, MVX_PATH_END, 0, 0.0, 0.0, none, nullptr, &n), kOk);
    ASSERT_TRUE(e2etest::ArmAxesSampler(dev_, 3, 1, 0));
    ASSERT_EQ(Mvx_GpMovePath(gp_, 0), kOk);
    const e2etest::AxesRecord rec = ChangeAndRecord(50, 150000, 3);
    ASSERT_TRUE(rec.ok);
    // The second line runs along member 0 alone: its velocity and its
    // braking are member 0's once member 1 has stopped moving.
    std::size_t second = 1;
    while (second + 1 < rec.rows.size() && rec.rows[second][1] != rec.rows.back()[1]) ++second;
    e2etest::AxesRecord tail;
    tail.rows.assign(rec.rows.begin() + static_cast<std::ptrdiff_t>(second), rec.rows.end());
    ASSERT_GT(tail.rows.size(), 3u * kWindow);
    const Shape s = ShapeOf(tail, {0});
    EXPECT_LE(s.top, 150000 * 1.01 + 200.0);
    EXPECT_LE(s.steepest, c.dec * 1.1 + kWindowRounding) << "around sample " << s.steepest_at + second;
    EXPECT_LE(LastMovingStep(rec, 0), 3 * 1000 + 3) << "pulses of the last moving cycle";
    const std::vector<double> end = Positions();
    EXPECT_EQ(end[0] - from[0], -25000);
    EXPECT_EQ(end[1] - from[1], 5000);
  }
  ASSERT_EQ(Mvx_SetU32Property(gp_, MVX_PROP_GP_PARAM_808, 0), kOk);
}

// A path whose last segment has no length (a reference return whose second
// leg is already there) ends on its programmed end, never past it: at 1000
// pulses a unit, VelHigh 2000 units/s, Acc = Dec = 50,000 units/s^2, a
// blended line 50 units back to 0 and a line of no length.
TEST_F(GroupWordE2E, APathEndingOnALineOfNoLengthEndsOnItsEnd) {
  InThousandths(2000, 50000);
  const double y0 = e2etest::CmdPosition(Axis(1));
  const double z0 = e2etest::CmdPosition(Axis(2));
  for (const bool absolute : {false, true}) {
    SCOPED_TRACE(absolute ? "absolute" : "relative");
    ASSERT_TRUE(WaitStopped(gp_));
    const double start = e2etest::CmdPosition(Axis(0));
    const double far = start - 50.0;
    ASSERT_EQ(Mvx_GpResetPath(&gp_), kOk);
    const std::uint16_t code = absolute ? MVX_PATH_ABSLINE_3AX : MVX_PATH_LINE_3AX;
    double first[3] = {absolute ? far : -50.0, absolute ? y0 : 0.0, absolute ? z0 : 0.0};
    double second[3] = {absolute ? far : 0.0, absolute ? y0 : 0.0, absolute ? z0 : 0.0};
    for (double* to : {first, second}) {
      std::uint32_t n = 3;
      ASSERT_EQ(Mvx_GpAddPath(gp_, code, 0, 2000.0, 0.0, to, nullptr, &n), kOk);
    }
    std::uint32_t n = 3;
    const double none[3] = {};
    ASSERT_EQ(Mvx_GpAddPath(gp_, MVX_PATH_END, 0, 0.0, 0.0, none, nullptr, &n), kOk);
    ASSERT_TRUE(e2etest::ArmAxesSampler(dev_, 1, 1, 0));
    ASSERT_EQ(Mvx_GpMovePath(gp_, 0), kOk);
    ASSERT_TRUE(WaitStopped(gp_));
    EXPECT_EQ(GroupState(gp_), MVX_GP_STATE_READY);
    EXPECT_EQ(Mvx_GetLastError(gp_), kOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const e2etest::AxesRecord rec = e2etest::SampledAxesPulses(dev_, 1);
    ASSERT_TRUE(rec.ok);
    ASSERT_FALSE(rec.full);
    std::int32_t lowest = rec.rows.empty() ? 0 : rec.rows.front()[0];
    for (const auto& row : rec.rows) lowest = std::min(lowest, row[0]);
    EXPECT_GE(lowest, static_cast<std::int32_t>(std::lround(far * 1000.0))) << "pulses: it ran past the end";
    EXPECT_NEAR(e2etest::CmdPosition(Axis(0)), far, 1e-9);
    EXPECT_NEAR(e2etest::CmdPosition(Axis(1)), y0, 1e-9);
  }
}

// A decelerating stop while a look-ahead or blended path cruises runs on
// through the lines that follow, and every cycle's travel goes on across
// each junction it crosses: no member's pulses dip for a cycle (they
// dipped from 19 to 8 and back to 17), so from one cycle to the next they
// change by what the deceleration allows and a pulse of rounding either
// side. The stop comes about half its ramp before the end of the second
// line (each line just long enough to reach the velocity), and it stops
// short of the path's end.
TEST_F(GroupWordE2E, AStopThroughAPathCarriesEachCycleAcrossItsJunctions) {
  constexpr double kLine = 1600;  // member 0's share of each line
  for (const Kind kind : {Kind::kLookAheadPath, Kind::kBlendPath}) {
    SCOPED_TRACE(KindName(kind));
    Scenario c;
    c.kind = kind;
    c.vd = 28922;
    c.acc = 432530;
    c.dec = 468255;
    c.legs.assign(6, {kLine, 480, 960});
    // Each stop is judged; the stop comes late enough to cross no junction
    // only when the reply takes most of its ramp, so a few tries cross one.
    int crossed = 0;
    for (int attempt = 0; attempt < 4 && crossed == 0; ++attempt) {
      ASSERT_TRUE(WaitStopped(gp_));
      Rates(c);
      const std::vector<double> from = Positions();
      ASSERT_TRUE(e2etest::ArmAxesSampler(dev_, 3, 1, 0));
      ASSERT_EQ(Start(c), kOk);
      ASSERT_TRUE(svctest::WaitFor([&] { return e2etest::CmdPosition(Axis(0)) - from[0] >= 2 * kLine - 370; }, 10000));
      ASSERT_EQ(Mvx_GpStopDec(gp_), kOk);
      ASSERT_TRUE(WaitStopped(gp_));
      EXPECT_EQ(GroupState(gp_), MVX_GP_STATE_READY);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const e2etest::AxesRecord rec = e2etest::SampledAxesPulses(dev_, 3);
      ASSERT_TRUE(rec.ok);
      ASSERT_FALSE(rec.full);
      ASSERT_GT(rec.rows.size(), 3u * kWindow);
      for (std::size_t m = 0; m < 3; ++m) {
        std::int32_t jolt = 0, last_step = 0;
        std::size_t jolt_at = 0;
        for (std::size_t i = 1; i < rec.rows.size(); ++i) {
          const std::int32_t step = rec.rows[i][m] - rec.rows[i - 1][m];
          if (std::abs(step - last_step) > jolt) {
            jolt = std::abs(step - last_step);
            jolt_at = i;
          }
          last_step = step;
        }
        EXPECT_LE(jolt, 3) << "member " << m << ", sample " << jolt_at << Around(rec, jolt_at);
        EXPECT_LT(Positions()[m] - from[m], 6.0 * c.legs[0][m]) << "member " << m << " stops short of the end";
      }
      // Where the stop began: the last sample at the cruise's pulses.
      std::int32_t cruise = 0;
      for (std::size_t i = 1; i < rec.rows.size(); ++i) cruise = std::max(cruise, rec.rows[i][0] - rec.rows[i - 1][0]);
      double began = 0;
      for (std::size_t i = 1; i < rec.rows.size(); ++i) {
        if (rec.rows[i][0] - rec.rows[i - 1][0] >= cruise - 1) began = rec.rows[i][0] - rec.rows.front()[0];
      }
      const double ended = rec.rows.back()[0] - rec.rows.front()[0];
      if (std::floor(began / kLine) != std::floor(ended / kLine)) ++crossed;
    }
    EXPECT_GT(crossed, 0) << "no stop crossed a junction";
  }
}

}  // namespace

// ---- A reference return through the G-code system ----

namespace {

class ReturnE2E : public e2etest::GcodeCardE2E {};

// G0 X50 then G28 X0 Y0: the return's second leg has no length, and the
// axes end on machine zero, the job without an error; the same from
// (81.5, 169). At 1000 pulses a unit, 2000 units/s, 50,000 units/s^2.
TEST_F(ReturnE2E, AReturnWhoseSecondLegHasNoLengthEndsOnZero) {
  SKIP_WITHOUT("Mvx_GpAddPath", "Mvx_GpMovePath", "Mvx_GpResetPath", "Mvx_GpGetPathStatus");
  for (const char* job : {"G90 G0 X50 HF240000\nG28 X0 Y0 F120000 AC180000000 DC180000000\n",
                          "G90 G0 X81.5 Y169 HF240000\nG28 X0 Y0 F120000 AC180000000 DC180000000\n"}) {
    SCOPED_TRACE(job);
    Load(job);
    RunToEnd();
    EXPECT_NEAR(e2etest::CmdPosition(ax_[0]), 0.0, 1e-9);
    EXPECT_NEAR(e2etest::CmdPosition(ax_[1]), 0.0, 1e-9);
  }
}

}  // namespace
