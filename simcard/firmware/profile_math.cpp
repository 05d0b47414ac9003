/*
 * Works out the ramps of a motion profile (distances, times, accelerations, jerks and reachable
 * velocities) and the length and axis ratios of line and arc paths. An S-curve jerk is first
 * turned into a peak acceleration, planned with the same distance formulas as a trapezoid, then
 * turned back into a jerk for the velocity change that remains. Nothing is kept between calls:
 * results go out through reference parameters, and some of these, such as peak, time_carry and an
 * arc's direction, are inputs as well. Single and double precision are mixed step by step and
 * results are cut to whole numbers, so changing a type or an order of operations can change the
 * answer by a unit.
 */
#include "simcard/firmware/profile_math.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/core/numeric.h"

namespace simcard::fw {
namespace {

using platform::ClipDiv;
using platform::ClipDivF;
using platform::SafeSqrt;
using platform::TruncToI32;

constexpr double kTwoPi = 6.283185307179586;

double Percent(float pct) { return static_cast<double>(pct) / 100.0; }

// 1 / ((1 - p) * p): infinite (clipped) for p = 0.
double JerkFactor(double p) { return ClipDiv(1.0, (1.0 - p) * p); }

// The product j * dv * pct in single precision, as the S-curve peak
// accelerations take it.
float SProduct(std::int32_t j, std::int64_t dv, float pct) {
  // Each factor is rounded to f32 before the product, so integers above 2^24 lose low bits here.
  // Widening to double would shift the truncated accelerations built on it.
  return static_cast<float>(j) * static_cast<float>(dv) * pct;
}

// Peak acceleration of an S-curve ramp of velocity change dv with jerk j:
// trunc(sqrt(j * dv * pct (f32) / 100 * (1 - p))).
std::int32_t PeakAccel(std::int32_t j, std::int64_t dv, float pct) {
  // With j = 8000, dv = 500 and pct = 50 the root is of 8000 * 500 * 0.5 * 0.5 = 1000000, a peak
  // of 1000. JerkFromPeak undoes this: 4 * 1000^2 / 500 = 8000.
  const double p = Percent(pct);
  return TruncToI32(SafeSqrt(static_cast<double>(SProduct(j, dv, pct)) / 100.0 * (1.0 - p)));
}

// S-curve jerk of a ramp whose peak acceleration is m and whose velocity
// change is dv: 1 / ((1 - p) * p) * m^2 (f32) / dv.
std::int32_t JerkFromPeak(std::int32_t m, std::int64_t dv, float pct) {
  const float m2 = static_cast<float>(m) * static_cast<float>(m);
  return TruncToI32(ClipDiv(JerkFactor(Percent(pct)) * static_cast<double>(m2), static_cast<double>(dv)));
}

// 7/8 of the peak of a triangle through d pulses between x and y with ramp
// value r: sqrt((r * 2d + x^2 + y^2) * 0.5), products in f32.
std::int32_t TrianglePeak(std::int32_t r, std::int32_t d, std::int32_t x, std::int32_t y) {
  // Solves (v^2 - x^2) + (v^2 - y^2) = 2rd for v, the two ramps sharing d. With r = 1000, d = 1000
  // and both ends at 0 the peak is 1000, cut by an eighth to 875; the ramps then need about 766 of
  // the 1000 pulses.
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  const float arg = (static_cast<float>(r) * 2.0f * static_cast<float>(d) + fx * fx + fy * fy) * 0.5f;
  const std::int32_t peak = TruncToI32(SafeSqrt(static_cast<double>(arg)));
  return peak - (peak >> 3);
}

// Widened before the negation, since the lowest 32-bit value has no positive counterpart in 32
// bits.
std::int64_t Abs64(std::int32_t v) { return v < 0 ? -static_cast<std::int64_t>(v) : v; }

// Needed because Abs64 can answer 2147483648, one more than fits; that length becomes INT32_MAX.
std::int32_t ClipI32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Time t rounded down to whole milliseconds, in f32.
float WholeMsF(float t) { return static_cast<float>(TruncToI32(static_cast<double>(t * 1000.0f))) * 0.001f; }

// A path of length 0 moves no axis: its ratios are 0.
void StoreRatios(FwPathVector& out, const std::int32_t* components, int n, double length) {
  // Runs over all kMaxAxes entries, not just n, so a vector that is used again keeps no ratio from
  // an earlier path.
  for (int i = 0; i < kMaxAxes; ++i) {
    out.ratio[i] = i < n && length != 0.0 ? static_cast<float>(components[i] / length) : 0.0f;
  }
}

// Keeps loops over components within the ratio array; a negative count becomes 0 and gives a path
// of length 0.
int ClampCount(int n) { return std::clamp(n, 0, kMaxAxes); }

}  // namespace

// Distance is mean velocity times ramp time: from 3000 down to 1000 at 2000 gives 2000 / 2000 *
// 4000 / 2 = 2000. Sum and difference are taken in 64 bits because two velocity words can overflow
// 32. A ramp that does not fall from vhi to vlo has length 0.
std::int32_t FwRampDistance(std::int32_t vhi, std::int32_t vlo, std::int32_t a) {
  if (vhi <= vlo) return 0;
  const double diff = static_cast<double>(static_cast<std::int64_t>(vhi) - vlo);
  const double sum = static_cast<double>(static_cast<std::int64_t>(vhi) + vlo);
  return TruncToI32(ClipDiv(diff, a) * sum) >> 1;
}

void FwFitSpeedToLength(std::int32_t vs_word, std::int32_t& vd_word, std::int32_t acc, std::int32_t dec,
                        std::int32_t length, std::int32_t& decel_distance) {
  const double vs = vs_word;
  double vd = vd_word;
  const auto half = [&](double v, double a) {
    return static_cast<double>(TruncToI32(ClipDiv((v - vs) * (vs + v), a) / 2.0));
  };
  // Both ramps must fit in nine tenths of the length. With vs = 0, vd = 1000, acc = dec = 1000 and
  // length 500 they need 1000 against 450, so vd becomes 0.9 * 707 = 636. The gentler of the two
  // rates is used, and vd is not cut below the start velocity.
  if (0.9 * length < half(vd, acc) + half(vd, dec)) {
    const double a = std::min(acc, dec);
    const double root = static_cast<double>(TruncToI32(SafeSqrt(a * length + vs * vs)));
    vd = std::max(vs, static_cast<double>(TruncToI32(0.9 * root)));
    vd_word = TruncToI32(vd);
  }
  // Taken after the cut, so it belongs to the velocity handed back: 202 in the example above.
  decel_distance = TruncToI32(half(vd, dec));
}

double FwRampTime(std::int32_t vlo, std::int32_t vhi, std::int32_t a) {
  return ClipDiv(static_cast<double>(static_cast<std::int64_t>(vhi) - vlo), a);
}

// The divisor comes first: FwRatio(4, 1) is 0.25.
double FwRatio(std::int32_t a, std::int32_t b) { return ClipDiv(b, a); }

// Where b lies between c (0) and a (1): a = 1000, b = 600, c = 200 gives 400 / 800 = 0.5. A b
// below c is measured from 0 instead, so b = 100 gives 0.1 and not a negative fraction.
double FwFractionAbove(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (b < c) c = 0;
  return ClipDiv(static_cast<double>(static_cast<std::int64_t>(b) - c),
                 static_cast<double>(static_cast<std::int64_t>(a) - c));
}

std::int32_t FwJerkFromRamp(std::uint32_t a, double t, float pct) {
  const double af = static_cast<double>(static_cast<float>(a));
  return TruncToI32(ClipDiv(JerkFactor(Percent(pct)) * af, t));
}

// A jerk that truncates to 0 is raised to 1, so a very gentle ramp still has a jerk. The cast
// reads a as unsigned, so a must not be negative.
std::int32_t FwJerkWordFromRamp(std::int32_t a, double t, float pct) {
  const std::int32_t j = FwJerkFromRamp(static_cast<std::uint32_t>(a), t, pct);
  return j == 0 ? 1 : j;
}

// The formula of PeakAccel, but multiplied by 1 - p before the division by 100; the rounding can
// differ, so the two are not interchangeable to the last unit.
std::int32_t FwSCurveRampAcc(std::int32_t j, std::int32_t vlo, std::int32_t vhi, float pct) {
  const double p = Percent(pct);
  const float x = SProduct(j, static_cast<std::int64_t>(vhi) - vlo, pct);
  return TruncToI32(SafeSqrt((1.0 - p) * static_cast<double>(x) / 100.0));
}

// Keeps the peak acceleration of the planned ramp vlo to vhi and asks what velocity it reaches
// from v after d, by v^2 + 2dm. The jerk is then refitted to that change: with a peak of 1000, pct
// = 50, v = 0 and d = 500, vend is 1000 and the jerk 4000.
std::int32_t FwSCurveAccelOverDistance(std::int32_t j, std::int32_t vlo, std::int32_t vhi, std::int32_t v,
                                       std::int32_t d, std::int32_t& vend, float pct) {
  const std::int32_t m = PeakAccel(j, static_cast<std::int64_t>(vhi) - vlo, pct);
  const float fv = static_cast<float>(v);
  const float e2 = static_cast<float>(d) * 2.0f * static_cast<float>(m) + fv * fv;
  vend = TruncToI32(SafeSqrt(static_cast<double>(e2)));
  return JerkFromPeak(m, static_cast<std::int64_t>(vend) - v, pct);
}

std::int32_t FwSCurveDecelOverDistance(std::int32_t j, std::int32_t vlo, std::int32_t vhi, std::int32_t v,
                                       std::int32_t d, std::int32_t& vend, float pct) {
  const std::int32_t m = PeakAccel(j, static_cast<std::int64_t>(vhi) - vlo, pct);
  const float fv = static_cast<float>(v);
  const float e2 = fv * fv - static_cast<float>(d) * 2.0f * static_cast<float>(m);
  // Zero or less means the axis stops within d; the jerk is then fitted to the whole of v.
  vend = e2 <= 0.0f ? 0 : TruncToI32(SafeSqrt(static_cast<double>(e2)));
  return JerkFromPeak(m, static_cast<std::int64_t>(v) - vend, pct);
}

float FwFloatFromBits(std::int32_t w) { return std::bit_cast<float>(w); }

// The time at mean velocity is 2d / (vhi + vlo), and the velocity change over it is the answer:
// 300 to 100 over 200 pulses takes 1 and needs 200. The negated test also sends a NaN to 0.
float FwDecelToReach(float vhi, float vlo, std::int32_t d) {
  if (!(vhi > vlo)) return 0.0f;
  const float den = static_cast<float>(
      ClipDiv(static_cast<double>(d) * 2.0, static_cast<double>(vhi) + static_cast<double>(vlo)));
  return ClipDivF(vhi - vlo, den);
}

std::int32_t FwAccelOverDistance(std::int32_t vi, std::int32_t a, std::int32_t d, std::int32_t& vend) {
  const float v0 = static_cast<float>(vi);
  const float arg = v0 * v0 + static_cast<float>(a >> 1) * 4.0f * static_cast<float>(d);
  const float s = static_cast<float>(SafeSqrt(static_cast<double>(arg)));
  // Cutting the time to whole milliseconds shortens the ramp, so the next line raises the
  // acceleration until d is still covered. From 0 with a = 1000 and d = 2, 0.0632 becomes 0.063
  // and the acceleration 1007.
  const float t = WholeMsF((s - v0) * ClipDivF(1.0f, static_cast<float>(a)));
  const std::int32_t acc = TruncToI32(ClipDivF((static_cast<float>(d) - v0 * t) * 2.0f, t * t));
  vend = TruncToI32(static_cast<float>(acc) * t + v0);
  return acc;
}

namespace {

// Shared first half of the two whole-millisecond decelerations: the ramp
// time rounded down to whole milliseconds, with the fraction carried.
// Returns false when the ramp cannot cover d (the axis would stop first).
bool DecelTime(float v0, std::int32_t dec, std::int32_t d, float& time_carry, float& tq) {
  // The square of the velocity left after d. Below 0 there is none, and time_carry stays as the
  // caller gave it; otherwise the part of a millisecond cut off is handed back there, to be added
  // to the time of the next call.
  const float disc = v0 * v0 - static_cast<float>(dec >> 1) * 4.0f * static_cast<float>(d);
  if (disc < 0.0f) return false;
  const float root = static_cast<float>(SafeSqrt(static_cast<double>(disc)));
  const float t = (root - v0) * ClipDivF(1.0f, -static_cast<float>(dec)) + time_carry;
  tq = WholeMsF(t);
  time_carry = t - tq;
  return true;
}

}  // namespace

std::int32_t FwDecelOverDistance(std::int32_t vi, std::int32_t dec, std::int32_t d, float& time_carry,
                                 std::int32_t& vend) {
  const float v0 = static_cast<float>(vi);
  float tq = 0.0f;
  if (!DecelTime(v0, dec, d, time_carry, tq)) {
    vend = 0;
    return dec;
  }
  // Pulses that braking must take off the distance at constant speed, aiming one pulse past d.
  // From 1000 with dec = 1000, d = 400 and no carry, tq is 0.552, l is 151, the result 991 and
  // vend 452. If l is not positive the given dec stands.
  const float l = v0 * tq - static_cast<float>(d) - 1.0f;
  const std::int32_t result = l > 0.0f ? TruncToI32(ClipDivF(l * 2.0f, tq * tq)) : dec;
  vend = TruncToI32(v0 - static_cast<float>(result) * tq);
  return result;
}

std::int32_t FwDecelToStopAt(std::int32_t vi, std::int32_t dec, std::int32_t d, float& time_carry,
                             std::int32_t& vend) {
  const float v0 = static_cast<float>(vi);
  float tq = 0.0f;
  if (!DecelTime(v0, dec, d, time_carry, tq)) {
    vend = 0;
    if (vi <= 0) return 0;
    // v^2 / 2d, the rate that stops at d and not before it: from 1000 with dec = 2000 and d = 500
    // it is lowered to 1000.
    return TruncToI32(ClipDivF(v0, ClipDivF(static_cast<float>(d) * 2.0f, v0)));
  }
  float l = v0 * tq - static_cast<float>(d) - 1.0f;
  // Unlike FwDecelOverDistance, which falls back on dec here, one more millisecond is allowed so
  // that a rate can still be fitted to d. It is tried once, and time_carry is not changed by it.
  if (l <= 0.0f) {
    tq = tq + 0.001f;
    l = v0 * tq - static_cast<float>(d) - 1.0f;
  }
  const std::int32_t adjusted = TruncToI32(ClipDivF(l * 2.0f, tq * tq));
  vend = TruncToI32(v0 - static_cast<float>(adjusted) * tq);
  return adjusted;
}

std::uint8_t FwPlanPeakFixedRamp(const SpeedBlock& speed, std::int32_t vend, std::int32_t& peak, std::int32_t d,
                                 std::int32_t& ramp_distance, std::int32_t& ramp_time) {
  const std::int32_t vs = speed.start_velocity;
  // The time the planned deceleration takes from driving to start velocity. It is held fixed for a
  // lower peak: with vs = 0, driving 1000 and decel_distance 500 it is 1, so a peak of 800 gives a
  // distance of 400 and a ramp_time of 800, which is velocity change over e.
  const double e = ClipDiv(2.0 * speed.decel_distance,
                           static_cast<double>(vs) + static_cast<double>(speed.driving_velocity));
  const std::int32_t entry = peak;
  std::int32_t u = TruncToI32((static_cast<double>(peak) + vs) * e) >> 1;
  if (peak > vend && static_cast<std::int64_t>(d) <
                         static_cast<std::int64_t>(u) + FwRampDistance(peak, vend, speed.acceleration)) {
    // The distance is too short for both ramps. The peak can only fall here, and its distance is
    // then taken from the deceleration itself and no longer from e.
    const std::int32_t w = TrianglePeak(std::min(speed.acceleration, speed.deceleration), d, vend, vs);
    peak = std::min(peak, w);
    u = peak > vs ? FwRampDistance(peak, vs, speed.deceleration) : 0;
  }
  ramp_time = TruncToI32(ClipDiv(static_cast<double>(static_cast<std::int64_t>(peak) - vs), e));
  ramp_distance = u;
  // 1 when the caller's peak was kept, 0 when it was lowered.
  return peak >= entry ? 1 : 0;
}

namespace {

// One side of a move: the ramp `near` of this side runs between the start
// velocity and the peak, the ramp `far` between the peak and `v_other`; a
// distance too short for both lowers the peak. `as_given` is the
// trapezoidal answer (the side's own acceleration or deceleration).
std::uint8_t PlanSide(std::int32_t vs, bool s_curve, std::int32_t near, std::int32_t far, std::int32_t v_other,
                      std::int32_t& peak, std::int32_t d, std::int32_t& distance, std::int32_t& answer,
                      std::int32_t as_given, float pct) {
  const std::int32_t entry = peak;
  std::int32_t u = FwRampDistance(peak, vs, near);
  // With both velocities 0, both rates 1000, a peak of 2000 and d = 1000, the ramps need 4000; the
  // peak falls to 875, distance to 382 and the answer is 0. The sum is 64-bit as two ramp
  // distances can overflow 32.
  if (peak > v_other &&
      static_cast<std::int64_t>(d) < static_cast<std::int64_t>(u) + FwRampDistance(peak, v_other, far)) {
    peak = std::min(peak, TrianglePeak(std::min(near, far), d, v_other, vs));
    u = FwRampDistance(peak, vs, near);
  }
  distance = u;
  // For an S-curve, near is a peak acceleration, so it must go back to a jerk, and for the peak as
  // lowered above, not the one asked for.
  answer = s_curve ? JerkFromPeak(near, static_cast<std::int64_t>(peak) - vs, pct) : as_given;
  return peak >= entry ? 1 : 0;
}

}  // namespace

std::uint8_t FwPlanAccelSide(const SpeedBlock& speed, std::int32_t vend, std::int32_t acc, std::int32_t dec,
                             std::int32_t vto, std::int32_t& peak, std::int32_t d, std::int32_t& distance,
                             std::int32_t& acc_or_jerk, float pct) {
  const std::int32_t vs = speed.start_velocity;
  const bool s_curve = speed.profile_type != 0;
  // The velocity change for which the jerks are turned into peak accelerations, the same for both
  // ramps. For a trapezoid, acc and dec are used as they are and vto has no effect.
  const std::int64_t dv = static_cast<std::int64_t>(vto) - vs;
  const std::int32_t up = s_curve ? PeakAccel(acc, dv, pct) : acc;
  const std::int32_t down = s_curve ? PeakAccel(dec, dv, pct) : dec;
  return PlanSide(vs, s_curve, up, down, vend, peak, d, distance, acc_or_jerk, acc, pct);
}

// The mirror of FwPlanAccelSide: the near ramp is the fall from the peak to the start velocity,
// the far one the rise from vfrom, so the rates change places.
std::uint8_t FwPlanDecelSide(const SpeedBlock& speed, std::int32_t vfrom, std::int32_t vto, std::int32_t& peak,
                             std::int32_t d, std::int32_t& distance, std::int32_t& dec_or_jerk, float pct) {
  const std::int32_t vs = speed.start_velocity;
  const bool s_curve = speed.profile_type != 0;
  const std::int64_t dv = static_cast<std::int64_t>(vto) - vs;
  const std::int32_t up = s_curve ? PeakAccel(speed.acceleration, dv, pct) : speed.acceleration;
  const std::int32_t down = s_curve ? PeakAccel(speed.deceleration, dv, pct) : speed.deceleration;
  return PlanSide(vs, s_curve, down, up, vfrom, peak, d, distance, dec_or_jerk, speed.deceleration, pct);
}

void FwLineByMaxComponent(FwPathVector& out, const std::int32_t* components, int n) {
  n = ClampCount(n);
  std::int64_t length = 0;
  // The longest axis sets the length: 300 and -400 give 400, with ratios 0.75 and -1.
  for (int i = 0; i < n; ++i) length = std::max(length, Abs64(components[i]));
  StoreRatios(out, components, n, static_cast<double>(length));
  out.length = ClipI32(length);
}

namespace {
// The Euclidean length of components 1 to 3 of a line of n.
double LengthOfFirstThree(const std::int32_t* components, int n) {
  double sum = 0.0;
  for (int i = 0; i < std::min(n, 3); ++i) {
    const double c = components[i];
    sum += c * c;
  }
  return std::sqrt(sum);
}
}  // namespace

void FwLineByLength(FwPathVector& out, const std::int32_t* components, int n) {
  n = ClampCount(n);
  const std::int64_t fourth = n >= 4 ? Abs64(components[3]) : 0;
  // The fourth component competes with the length of the first three and is not added to it: 300,
  // 400, 0, 600 gives 600, not 781. Later components get a ratio but do not count towards the
  // length.
  const std::int64_t length = std::max<std::int64_t>(fourth, TruncToI32(LengthOfFirstThree(components, n)));
  StoreRatios(out, components, n, static_cast<double>(length));
  out.length = ClipI32(length);
}

// FwLineByLength's measure with its fraction kept: components 1 and 1 give 1.41 here and 1 there.
double FwLineLengthUncut(const std::int32_t* components, int n) {
  n = ClampCount(n);
  const double fourth = n >= 4 ? static_cast<double>(Abs64(components[3])) : 0.0;
  return std::max(fourth, LengthOfFirstThree(components, n));
}

void FwArcSetup(FwPathVector& out, const std::int32_t* components, const std::int32_t end[2],
                const std::int32_t centre[2], int n) {
  n = ClampCount(n);
  const double ex = end[0];
  const double ey = end[1];
  const double cx = centre[0];
  const double cy = centre[1];
  const double rx = ex - cx;
  const double ry = ey - cy;
  const double r = std::sqrt(rx * rx + ry * ry);
  double angle = kTwoPi;
  // An end less than 10 pulses from the start on both axes counts as a full circle.
  if (!(std::fabs(ex) < 10.0 && std::fabs(ey) < 10.0)) {
    // Rounding can push the cosine just past 1, where acos would answer NaN.
    const double cosine = std::clamp(ClipDiv(-cx * rx + -cy * ry, r * r), -1.0, 1.0);
    angle = std::acos(cosine);
    const double cross = -cx * ry - -cy * rx;
    // acos gives the short way round; the sign of the cross product tells whether direction asks
    // for the long one. With centre (1000, 0) and end (1000, 1000), direction 1 keeps a quarter
    // turn, length 1571, and -1 takes three quarters, length 4712.
    if ((cross < 0.0 && out.direction == -1) || (cross > 0.0 && out.direction == 1)) angle = kTwoPi - angle;
  }
  out.radius = static_cast<float>(r);
  out.inv_radius = r > 0.0 ? 1.0 / r : 0.0;
  const std::int32_t length = TruncToI32(angle * r + 0.5);
  StoreRatios(out, components, n, static_cast<double>(length));
  out.length = ClipI32(Abs64(length));
}

// Whole words only: a length of 10 copies 8 bytes. The ranges may overlap.
void FwCopyWords(void* dst, const void* src, std::size_t byte_length) {
  std::memmove(dst, src, byte_length / 4 * 4);
}

void FwCopyHalfWords(void* dst, const void* src, std::size_t byte_length) {
  std::memmove(dst, src, byte_length / 2 * 2);
}

// Bytes after the last whole word are left as they were, and dst needs no alignment because each
// word goes in by memcpy.
void FwFillWords(void* dst, std::int32_t value, std::size_t byte_length) {
  auto* out = static_cast<unsigned char*>(dst);
  for (std::size_t i = 0; i < byte_length / 4; ++i) std::memcpy(out + 4 * i, &value, 4);
}

void FwMoveBytes(void* dst, const void* src, std::size_t byte_length) { std::memmove(dst, src, byte_length); }

}  // namespace simcard::fw
