#include "simcard/motion_plan/motion_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace simcard::plan {

namespace {

constexpr double kMs = kCycleSeconds;
// The longest segment planned (a day of cycles).
constexpr std::int32_t kMaxCycles = 86400000;
// Re-solves allowed while the rounded grid still breaks a limit.
constexpr int kMaxTries = 400;
// Rounding allowance of the limit checks.
constexpr double kRel = 1e-9;
constexpr double kAbs = 1e-6;

// A segment's acceleration at one of its ends: a constant plus a multiple of
// each free unknown (the peak accelerations the solve finds).
struct Affine {
  double c = 0.0;
  double m[2] = {0.0, 0.0};
  double At(const double x[2]) const { return c + m[0] * x[0] + m[1] * x[1]; }
};

Affine Constant(double c) { return Affine{c, {0.0, 0.0}}; }
Affine Unknown(int k) {
  Affine a;
  a.m[k] = 1.0;
  return a;
}

struct ShapeSegment {
  std::int32_t cycles = 0;
  Affine start;
  Affine end;
  RampLimit ramp;
  int hold = -1;  // the constant-acceleration segment of its transition, if any
};

// The segments of a plan with their lengths fixed and their accelerations
// still open; a segment may be 0 cycles long until a re-solve lengthens it.
struct Shape {
  int count = 0;
  int cruise = -1;  // the cruise segment of a target plan
  // A target plan's limits: each acceleration is then held to the rate of
  // its sign (speeding up or slowing down), whichever transition it is in.
  const PlanLimits* limits = nullptr;
  std::array<ShapeSegment, MotionPlan::kMaxSegments> seg{};
  int Add(std::int32_t cycles, const Affine& start, const Affine& end, const RampLimit& ramp, int hold = -1) {
    if (count < MotionPlan::kMaxSegments) seg[count++] = {cycles, start, end, ramp, hold};
    return count - 1;
  }
};

// Cycle counts of one transition to a new velocity: an S-curve's jerk to the
// peak, constant acceleration, jerk back to 0; a trapezoid's one ramp.
struct Counts {
  std::int32_t n[3] = {0, 0, 0};
  bool s_curve = false;
};

bool IsSCurve(const RampLimit& r) { return r.jerk > 0.0; }

std::int32_t CyclesOf(double seconds) {
  if (!(seconds > 0.0)) return 0;
  // Rounded up, so that a ramp on the grid is never steeper than its rate;
  // a time a hair above a whole cycle (less than the checks allow) is that
  // cycle.
  const double c = std::ceil(std::min(seconds / kMs, 1e12) * (1.0 - kRel / 4.0));
  return static_cast<std::int32_t>(std::clamp(c, 0.0, static_cast<double>(kMaxCycles)));
}

// The velocity the motion reaches if it takes its acceleration to 0 now.
double BrakeVelocity(const PlanState& s, const RampLimit& ramp) {
  if (!IsSCurve(ramp)) return s.velocity;
  return s.velocity + s.acceleration * std::fabs(s.acceleration) / (2.0 * ramp.jerk);
}

// The exact (time-optimal) transition from the state to velocity v1 at rest,
// rounded up to whole cycles. Mirrored so that it always runs upward: the
// jerk takes the acceleration a to the peak p, p holds, the jerk takes it to
// 0. A peak below a (an acceleration beyond the rate) is the lead-in.
Counts ExactCounts(const PlanState& s, double v1, const RampLimit& ramp) {
  Counts c;
  c.s_curve = IsSCurve(ramp);
  if (!c.s_curve) {
    c.n[0] = std::max(1, CyclesOf(std::fabs(v1 - s.velocity) / ramp.rate));
    return c;
  }
  const double jerk = ramp.jerk;
  const double rate = ramp.rate;
  const double sigma = v1 >= BrakeVelocity(s, ramp) ? 1.0 : -1.0;
  const double a = sigma * s.acceleration;
  const double dv = sigma * (v1 - s.velocity);
  double p = std::sqrt(std::max(0.0, (2.0 * jerk * dv + a * a) / 2.0));
  double hold = 0.0;
  if (p > rate) {
    p = rate;
    const double by_jerks = a <= rate ? (2.0 * rate * rate - a * a) / (2.0 * jerk) : a * a / (2.0 * jerk);
    hold = std::max(0.0, (dv - by_jerks) / rate);
  }
  c.n[0] = std::max(1, CyclesOf(std::fabs(p - a) / jerk));
  c.n[1] = CyclesOf(hold);
  c.n[2] = std::max(1, CyclesOf(p / jerk));
  return c;
}

// Adds a transition whose peak acceleration is the unknown k.
void AddTransition(Shape& sh, const Affine& from, const Counts& c, const RampLimit& ramp, int k) {
  const Affine x = Unknown(k);
  if (!c.s_curve) {
    sh.Add(c.n[0], x, x, ramp);
    return;
  }
  const int hold = sh.count + 1;
  sh.Add(c.n[0], from, x, ramp, hold);
  sh.Add(c.n[1], x, x, ramp, hold);
  sh.Add(c.n[2], x, Constant(0.0), ramp, hold);
}

// Adds a transition whose deceleration may come a little earlier or later:
// an S-curve's constant part runs from the unknown 0 to the unknown 1 (at a
// jerk of its own), a trapezoid's ramp is split into two halves at the
// unknowns 0 and 1. With the end velocity, the distance then has a free
// unknown too.
void AddShiftedTransition(Shape& sh, const Affine& from, const Counts& c, const RampLimit& ramp) {
  if (c.s_curve) {
    sh.Add(c.n[0], from, Unknown(0), ramp);
    sh.Add(std::max(c.n[1], 1), Unknown(0), Unknown(1), ramp);
    sh.Add(c.n[2], Unknown(1), Constant(0.0), ramp);
    return;
  }
  const std::int32_t n = std::max(c.n[0], 2);
  sh.Add(n / 2, Unknown(0), Unknown(0), ramp);
  sh.Add(n - n / 2, Unknown(1), Unknown(1), ramp);
}

PlanPoint Advance(const PlanPoint& p, double jerk, double t) {
  return {p.distance + p.velocity * t + p.acceleration * t * t / 2.0 + jerk * t * t * t / 6.0,
          p.velocity + p.acceleration * t + jerk * t * t / 2.0, p.acceleration + jerk * t};
}

// The plan of a shape at the unknowns x, segment for segment (0-cycle
// segments included, so that the indices stay the shape's).
MotionPlan Build(const PlanState& s0, const Shape& sh, const double x[2]) {
  MotionPlan plan;
  plan.ok = true;
  plan.start = s0;
  PlanPoint at{0.0, s0.velocity, s0.acceleration};
  for (int i = 0; i < sh.count; ++i) {
    const ShapeSegment& g = sh.seg[i];
    const double t = g.cycles * kMs;
    const double a0 = g.start.At(x);
    const double jerk = g.cycles > 0 ? (g.end.At(x) - a0) / t : 0.0;
    plan.segments[plan.count++] = {g.cycles, jerk, a0, at.velocity, at.distance};
    if (g.cycles == 0) continue;
    at.acceleration = a0;
    at = Advance(at, jerk, t);
    at.acceleration = g.end.At(x);  // exact, free of the rounding of the product
    plan.cycles += g.cycles;
  }
  plan.end = at;
  return plan;
}

// Drops the 0-cycle segments of a finished plan.
void Compact(MotionPlan& plan) {
  int n = 0;
  for (int i = 0; i < plan.count; ++i) {
    if (plan.segments[i].cycles > 0) plan.segments[n++] = plan.segments[i];
  }
  plan.count = n;
}

bool Within(double value, double limit) { return std::fabs(value) <= limit * (1.0 + kRel) + kAbs; }

enum class Breach { kNone, kRate, kJerk, kTooFast, kBackward };

struct Fault {
  int segment = -1;
  Breach breach = Breach::kNone;
};

// The velocity range a segment passes through.
void VelocityRange(const PlanSegment& s, double& vlo, double& vhi) {
  const double t = s.cycles * kMs;
  const double a1 = s.acceleration + s.jerk * t;
  const double v1 = Advance({0.0, s.velocity, s.acceleration}, s.jerk, t).velocity;
  vlo = std::min(s.velocity, v1);
  vhi = std::max(s.velocity, v1);
  if (s.acceleration * a1 < 0.0 && s.jerk != 0.0) {
    const double v = Advance({0.0, s.velocity, s.acceleration}, s.jerk, -s.acceleration / s.jerk).velocity;
    vlo = std::min(vlo, v);
    vhi = std::max(vhi, v);
  }
}

// The first segment that breaks a limit. The acceleration of the start
// state may lie beyond the rate (the lead-in brings it back); velocities
// stay >= 0 and, when vmax > 0, within vmax.
Fault FirstFault(const MotionPlan& plan, const Shape& sh, double vmax) {
  // Velocities carry the rounding of the largest in the plan.
  double top = std::max({1.0, plan.start.velocity, vmax});
  for (int i = 0; i < plan.count; ++i) top = std::max(top, std::fabs(plan.segments[i].velocity));
  const double vtol = kAbs + 10.0 * kRel * top;
  for (int i = 0; i < plan.count; ++i) {
    const PlanSegment& s = plan.segments[i];
    if (s.cycles == 0) continue;
    const RampLimit& ramp = sh.seg[i].ramp;
    const double a1 = s.acceleration + s.jerk * s.cycles * kMs;
    const auto rate_of = [&](double a) {
      return sh.limits == nullptr ? ramp.rate : (a >= 0.0 ? sh.limits->accel.rate : sh.limits->decel.rate);
    };
    const bool lead_in = i == 0 && IsSCurve(ramp) && std::fabs(s.acceleration) > rate_of(s.acceleration);
    if ((!lead_in && !Within(s.acceleration, rate_of(s.acceleration))) || !Within(a1, rate_of(a1))) {
      return {i, Breach::kRate};
    }
    if (IsSCurve(ramp) && !Within(s.jerk, ramp.jerk)) return {i, Breach::kJerk};
    double vlo = 0.0;
    double vhi = 0.0;
    VelocityRange(s, vlo, vhi);
    if (vlo < -vtol) return {i, Breach::kBackward};
    // Only a segment that speeds up can pass vmax, and a first one that
    // takes a rising acceleration down may: the motion was still speeding
    // up when it was planned.
    const bool speeds_up = i > 0 ? std::max(s.acceleration, a1) > 0.0 : a1 > 0.0 && s.acceleration <= 0.0;
    if (vmax > 0.0 && speeds_up && vhi > vmax + vtol) return {i, Breach::kTooFast};
  }
  return {};
}

// Lengthens a segment for the fault: a rate breach of an S-curve lengthens
// its transition's constant acceleration, a cruise too fast the cruise,
// anything else the segment itself. A longer segment asks for a gentler
// peak.
void Lengthen(Shape& sh, const Fault& f) {
  int i = f.segment;
  if (f.breach == Breach::kRate && sh.seg[i].hold >= 0) i = sh.seg[i].hold;
  if (f.breach == Breach::kTooFast && sh.cruise >= 0) i = sh.cruise;
  sh.seg[i].cycles = std::min(kMaxCycles, sh.seg[i].cycles + std::max(1, sh.seg[i].cycles / 32));
}

// Solves the shape's unknowns so that it ends at velocity v1 (and, with
// two unknowns, at distance d): the end is affine in the unknowns, so one
// step solves it; a second takes out the rounding of the first.
bool Solve(const PlanState& s0, const Shape& sh, int unknowns, double v1, double d, double x[2]) {
  const double zero[2] = {0.0, 0.0};
  const double e0[2] = {1.0, 0.0};
  const double e1[2] = {0.0, 1.0};
  const PlanPoint b = Build(s0, sh, zero).end;
  const PlanPoint p0 = Build(s0, sh, e0).end;
  const PlanPoint p1 = unknowns == 2 ? Build(s0, sh, e1).end : b;
  const double dv0 = p0.velocity - b.velocity;
  const double dv1 = p1.velocity - b.velocity;
  const double ds0 = p0.distance - b.distance;
  const double ds1 = p1.distance - b.distance;
  const double det = dv0 * ds1 - dv1 * ds0;
  if (unknowns == 1 ? !(std::fabs(dv0) > 1e-15) : !(std::fabs(det) > 1e-18)) return false;
  x[0] = 0.0;
  x[1] = 0.0;
  PlanPoint at = b;
  for (int step = 0; step < 2; ++step) {
    const double rv = v1 - at.velocity;
    const double rs = d - at.distance;
    if (unknowns == 1) {
      x[0] += rv / dv0;
    } else {
      x[0] += (rv * ds1 - dv1 * rs) / det;
      x[1] += (dv0 * rs - ds0 * rv) / det;
    }
    if (!std::isfinite(x[0]) || !std::isfinite(x[1])) return false;
    at = Build(s0, sh, x).end;
  }
  return true;
}

// Solves and lengthens until the shape keeps its limits.
MotionPlan Fit(const PlanState& s0, Shape sh, int unknowns, double v1, double d, double vmax) {
  for (int tries = 0; tries < kMaxTries; ++tries) {
    double x[2] = {0.0, 0.0};
    if (!Solve(s0, sh, unknowns, v1, d, x)) return MotionPlan{};
    MotionPlan plan = Build(s0, sh, x);
    const Fault f = FirstFault(plan, sh, vmax);
    if (f.breach == Breach::kNone) {
      Compact(plan);
      return plan;
    }
    // A velocity that turns back does not come right by a longer segment.
    if (f.breach == Breach::kBackward) return MotionPlan{};
    Lengthen(sh, f);
  }
  return MotionPlan{};
}

MotionPlan Empty(const PlanState& s0) {
  MotionPlan plan;
  plan.ok = true;
  plan.start = s0;
  plan.end = {0.0, s0.velocity, 0.0};
  return plan;
}

MotionPlan Transition(const PlanState& s0, const RampLimit& given, double v1) {
  if (!(given.rate > 0.0)) return MotionPlan{};
  // A deceleration the ramp's jerk can hardly take out before the velocity
  // reaches 0 (whole cycles need some room) is taken out at a jerk that
  // does, with that room: the motion never turns back.
  RampLimit ramp = given;
  if (IsSCurve(ramp) && s0.acceleration < 0.0 && BrakeVelocity(s0, ramp) < 0.05 * s0.velocity) {
    const double needed = s0.velocity > 0.0 ? s0.acceleration * s0.acceleration / (2.0 * s0.velocity) : 1e18;
    ramp.jerk = std::max(ramp.jerk, needed * 1.1);
  }
  const bool at_rest = !IsSCurve(ramp) || s0.acceleration == 0.0;
  if (at_rest && std::fabs(v1 - s0.velocity) < 1e-9) return Empty(s0);
  Shape sh;
  AddTransition(sh, Constant(s0.acceleration), ExactCounts(s0, v1, ramp), ramp, 0);
  return Fit(s0, sh, 1, v1, 0.0, 0.0);
}

const RampLimit& RampToward(const PlanState& s0, const PlanLimits& l, double v1) {
  return v1 >= s0.velocity ? l.accel : l.decel;
}

// Distance of the target plan's two transitions through the cruise velocity
// vc (without the cruise).
double TwoTransitions(const PlanState& s0, const PlanLimits& l, double vc, double v_end) {
  const MotionPlan up = Transition(s0, RampToward(s0, l, vc), vc);
  const PlanState at{vc, 0.0};
  const MotionPlan down = Transition(at, RampToward(at, l, v_end), v_end);
  if (!up.ok || !down.ok) return std::numeric_limits<double>::infinity();
  return up.end.distance + down.end.distance;
}

// Distance of one transition with its lengths fixed.
double PieceDistance(const PlanState& s0, const Counts& c, const RampLimit& ramp, double v1) {
  Shape sh;
  AddTransition(sh, Constant(s0.acceleration), c, ramp, 0);
  double x[2] = {0.0, 0.0};
  if (!Solve(s0, sh, 1, v1, 0.0, x)) return 0.0;
  return Build(s0, sh, x).end.distance;
}

}  // namespace

MotionPlan PlanVelocity(const PlanState& state, const PlanLimits& limits, double velocity) {
  return Transition(state, RampToward(state, limits, velocity), velocity);
}

namespace {

// The highest velocity a plan passes through.
double TopVelocity(const MotionPlan& plan) {
  double top = plan.start.velocity;
  for (int i = 0; i < plan.count; ++i) {
    double vlo = 0.0;
    double vhi = 0.0;
    VelocityRange(plan.segments[i], vlo, vhi);
    top = std::max(top, vhi);
  }
  return top;
}

}  // namespace

MotionPlan PlanStop(const PlanState& state, const RampLimit& decel, double end_velocity, double vmax) {
  RampLimit ramp = decel;
  // A stop that comes while the motion still speeds up takes that
  // acceleration out first; where the ramp's jerk would carry it above vmax,
  // the stop runs at the jerk that keeps it there (whole cycles soften a
  // jerk a little, so it is raised until the plan itself stays below).
  if (vmax > 0.0 && IsSCurve(ramp) && state.acceleration > 0.0 && vmax > state.velocity) {
    const double gain = state.acceleration * state.acceleration / (2.0 * (vmax - state.velocity));
    ramp.jerk = std::max(ramp.jerk, gain);
  }
  MotionPlan plan = Transition(state, ramp, end_velocity);
  for (int tries = 0; tries < 60 && vmax > 0.0 && IsSCurve(ramp) && state.acceleration > 0.0 && plan.ok &&
                      TopVelocity(plan) > std::max(vmax, state.velocity) + 0.25;
       ++tries) {
    ramp.jerk *= 1.05;
    plan = Transition(state, ramp, end_velocity);
  }
  return plan;
}

// A target with room for the whole ramps through the driving velocity vc:
// up to vc exactly, whole cycles of cruise on it, and the ramp down to the
// end velocity with its deceleration a little earlier or later than the
// exact ramp's (what the whole cycles of cruise leave of the distance): the
// cruise stays on the driving velocity, and the ramp still lands exactly.
// ok false where no such ramp fits.
MotionPlan TargetAtVelocity(const PlanState& state, const PlanLimits& limits, double distance, double v_end) {
  const double vc = limits.velocity;
  MotionPlan plan = Transition(state, RampToward(state, limits, vc), vc);
  if (!plan.ok || !(vc - v_end > kAbs)) return MotionPlan{};
  const PlanState top{vc, 0.0};
  const RampLimit& down = RampToward(top, limits, v_end);
  const double rest = distance - plan.end.distance;
  const double vmax = std::max({vc, state.velocity, BrakeVelocity(state, limits.accel)});
  const Counts exact = ExactCounts(top, v_end, down);
  // A ramp at its peak rate has no room to move its deceleration: each cycle
  // more of its constant part lowers the peak and leaves it more.
  for (std::int32_t more : {0, 1, 2, 4, 8, 16, 32}) {
    Counts c = exact;
    std::int32_t& held = c.s_curve ? c.n[1] : c.n[0];
    held = std::max(held, c.s_curve ? 1 : 2) + more;
    const double cruise = std::nearbyint((rest - PieceDistance(top, c, down, v_end)) / (vc * kMs));
    if (!(cruise >= 0.0)) break;
    Shape sh;
    sh.limits = &limits;
    sh.cruise = sh.Add(static_cast<std::int32_t>(std::min(cruise, static_cast<double>(kMaxCycles))), Constant(0.0),
                       Constant(0.0), down);
    AddShiftedTransition(sh, Constant(0.0), c, down);
    const MotionPlan tail = Fit(top, sh, 2, v_end, rest, vmax);
    if (PlanAppend(plan, tail)) return plan;
  }
  return MotionPlan{};
}

// A target plan through a plateau near vc with `extra` cycles of cruise
// beyond the fewest that reach the distance (-1: one fewer, the plateau a
// little above vc). Whole cycles of cruise leave the plateau a little off
// vc, and a plateau off the velocity the motion has asks for a transition
// to it whose time adds distance: the lengths are settled together (never
// shorter than those already tried), then the solve makes the distance come
// out exact.
MotionPlan TargetThrough(const PlanState& state, const PlanLimits& limits, double distance, double v_end, double vc,
                         double extra) {
  const double vmax = std::max({limits.velocity, state.velocity, BrakeVelocity(state, limits.accel), v_end});
  double plateau = vc;
  Counts c1;
  Counts c2;
  Shape sh;
  for (int round = 0; round < 8; ++round) {
    const RampLimit& up = RampToward(state, limits, plateau);
    const PlanState at{plateau, 0.0};
    const RampLimit& down = RampToward(at, limits, v_end);
    const Counts n1 = ExactCounts(state, plateau, up);
    const Counts n2 = ExactCounts(at, v_end, down);
    bool moved = round == 0;
    for (int k = 0; k < 3; ++k) moved = moved || n1.n[k] != c1.n[k] || n2.n[k] != c2.n[k];
    if (!moved) break;
    c1 = n1;
    c2 = n2;
    const double d1 = PieceDistance(state, c1, up, plateau);
    const double d2 = PieceDistance(at, c2, down, v_end);
    const double rest = distance - d1 - d2;
    const double cruise =
        std::max(0.0, (plateau > 0.0 ? std::ceil(std::max(0.0, rest) / (plateau * kMs) - 1e-9) : 0.0) + extra);
    sh = Shape{};
    sh.limits = &limits;
    AddTransition(sh, Constant(state.acceleration), c1, up, 0);
    sh.cruise = sh.Add(static_cast<std::int32_t>(std::min(cruise, static_cast<double>(kMaxCycles))), Constant(0.0),
                       Constant(0.0), limits.decel);
    AddTransition(sh, Constant(0.0), c2, down, 1);
    double x[2] = {0.0, 0.0};
    if (!Solve(state, sh, 2, v_end, distance, x)) return MotionPlan{};
    plateau = std::max(0.0, Build(state, sh, x).segments[sh.cruise].velocity);
  }
  return Fit(state, sh, 2, v_end, distance, vmax);
}


namespace {

// Appends a cruise at the plan's end velocity.
void AddCruise(MotionPlan& plan, double cycles) {
  if (!(cycles >= 1.0) || plan.count >= MotionPlan::kMaxSegments) return;
  const auto n = static_cast<std::int32_t>(std::min(cycles, static_cast<double>(kMaxCycles)));
  plan.segments[plan.count++] = {n, 0.0, 0.0, plan.end.velocity, plan.end.distance};
  plan.end.distance += plan.end.velocity * n * kMs;
  plan.end.acceleration = 0.0;
  plan.cycles += n;
}

// Whole cycles of cruise that fit in what is left to `distance`.
double CruiseCycles(const MotionPlan& plan, double distance) {
  const double step = plan.end.velocity * kMs;
  return step > 0.0 ? std::floor((distance - plan.end.distance) / step + 1e-9) : 0.0;
}

// A target at an end velocity on whole cycles: the landing is exact only
// within a window around each cycle count, and where the ramps change the
// velocity little in one cycle against what it travels, the windows leave
// gaps no plan lands in. The motion then goes to the end velocity and
// cruises there, cruising first at its own velocity when that is faster
// and it can, and ends less than one cycle's travel short of the target: it
// passes the target in the cycle after, at the end velocity.
MotionPlan CruiseShort(const PlanState& s0, const PlanLimits& limits, double distance, double v_end) {
  const MotionPlan direct = PlanVelocity(s0, limits, v_end);
  if (!direct.ok || direct.end.distance > distance + kAbs) return MotionPlan{};
  MotionPlan plan = Empty(s0);
  if (s0.velocity > v_end && s0.velocity <= limits.velocity && s0.acceleration == 0.0) {
    AddCruise(plan, CruiseCycles(plan, distance - direct.end.distance));
  }
  for (int i = 0; i < direct.count && plan.count < MotionPlan::kMaxSegments; ++i) {
    PlanSegment g = direct.segments[i];
    g.distance += plan.end.distance;
    plan.segments[plan.count++] = g;
  }
  plan.cycles += direct.cycles;
  plan.end = {plan.end.distance + direct.end.distance, direct.end.velocity, 0.0};
  AddCruise(plan, CruiseCycles(plan, distance));
  const double short_by = distance - plan.end.distance;
  if (short_by < -kAbs || short_by >= v_end * kMs) return MotionPlan{};
  return plan;
}

}  // namespace

MotionPlan PlanTarget(const PlanState& state, const PlanLimits& limits, double distance, double end_velocity) {
  const double v_end = std::max(0.0, end_velocity);
  if (TwoTransitions(state, limits, v_end, v_end) > distance + kAbs) return MotionPlan{};
  // The highest cruise velocity whose transitions fit the distance.
  double vc = std::max(limits.velocity, v_end);
  if (TwoTransitions(state, limits, vc, v_end) > distance) {
    double lo = v_end;
    double hi = vc;
    for (int i = 0; i < 60; ++i) {
      const double mid = (lo + hi) / 2.0;
      (TwoTransitions(state, limits, mid, v_end) <= distance ? lo : hi) = mid;
    }
    vc = lo;
  }
  if (vc >= limits.velocity) {
    MotionPlan p = TargetAtVelocity(state, limits, distance, v_end);
    if (p.ok) return p;
  }
  // The exact landing may not fit the grid at the first plateau: a few
  // more cycles of cruise, or a lower plateau, leave it more room.
  for (double share : {1.0, 0.97, 0.9, 0.75, 0.5, 0.25, 0.0}) {
    for (double extra : {0.0, -1.0, 1.0, 2.0, 4.0, 8.0, 16.0}) {
      const double v = v_end + (vc - v_end) * share;
      MotionPlan p = TargetThrough(state, limits, distance, v_end, v, extra);
      if (p.ok) return p;
    }
  }
  return v_end > 0.0 ? CruiseShort(state, limits, distance, v_end) : MotionPlan{};
}

MotionPlan PlanStopWithin(const PlanState& state, const RampLimit& decel, double room, double end_velocity) {
  MotionPlan stop = PlanStop(state, decel, end_velocity);
  if (stop.ok && stop.end.distance <= room + kAbs) return stop;
  // The least scale of the ramp whose stop fits the room.
  const auto scaled = [&](double k) { return RampLimit{decel.rate * k, decel.jerk * k}; };
  const auto fits = [&](double k) {
    const MotionPlan p = PlanStop(state, scaled(k), end_velocity);
    return p.ok && p.end.distance <= room;
  };
  double lo = 1.0;
  double hi = 2.0;
  while (hi < 1e9 && !fits(hi)) hi *= 2.0;
  if (hi >= 1e9) return MotionPlan{};
  for (int i = 0; i < 50; ++i) {
    const double mid = (lo + hi) / 2.0;
    (fits(mid) ? hi : lo) = mid;
  }
  // Its lengths, with the deceleration free to come a little earlier or
  // later, so that it lands exactly on the room (within a little more than
  // that ramp).
  for (double k = hi; k < 1e9; k *= 1.1) {
    const RampLimit ramp = scaled(k);
    Shape sh;
    AddShiftedTransition(sh, Constant(state.acceleration), ExactCounts(state, end_velocity, ramp), ramp);
    for (int i = 0; i < sh.count; ++i) sh.seg[i].ramp = scaled(k * 1.25);
    MotionPlan p = Fit(state, sh, 2, end_velocity, room, 0.0);
    if (p.ok) return p;
  }
  return MotionPlan{};
}

bool PlanAppend(MotionPlan& head, const MotionPlan& tail) {
  if (!head.ok || !tail.ok || head.count + tail.count > MotionPlan::kMaxSegments) return false;
  for (int i = 0; i < tail.count; ++i) {
    PlanSegment g = tail.segments[i];
    g.distance += head.end.distance;
    head.segments[head.count++] = g;
  }
  head.end = {head.end.distance + tail.end.distance, tail.end.velocity, tail.end.acceleration};
  head.cycles += tail.cycles;
  return true;
}

PlanPoint PlanSample(const MotionPlan& plan, std::int64_t cycle) {
  std::int64_t left = std::max<std::int64_t>(cycle, 0);
  for (int i = 0; i < plan.count; ++i) {
    const PlanSegment& s = plan.segments[i];
    if (left <= s.cycles) {
      return Advance({s.distance, s.velocity, s.acceleration}, s.jerk, static_cast<double>(left) * kMs);
    }
    left -= s.cycles;
  }
  const PlanPoint& e = plan.end;
  return {e.distance + e.velocity * static_cast<double>(left) * kMs, e.velocity, 0.0};
}

}  // namespace simcard::plan
