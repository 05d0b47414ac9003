// The arc geometry. The order of the floating-point operations and the
// points where values are taken in single precision are part of what the
// card receives: keep them.
#include "simcard/driver/geometry.h"

#include <cmath>
#include <utility>

#include "mvx/error_codes.h"
#include "platform/core/numeric.h"

namespace tessa {
namespace {

// Turns the end and centre of an arc, or its centre and an angle, into the radius, length,
// direction and ratios of a SegmentGeometry, then fits a move profile to that length. Apart from
// the three-point solver in space, the functions here put the arc's start at the origin, so the
// vector from centre to start is simply minus the centre. Planar arcs keep axis scale factors in
// ratio, while spatial arcs keep the unit normal in ratio[0..2]. Geometry has to come before the
// profile, which reads g.length. Fields are stored as they are computed, so after an error code g
// can be partly rewritten and must not be used.
constexpr float kMaxRadius = 2147483648.0f;
constexpr float kMaxRatio = 1000.0f;

// Rounding can push the cosine of two parallel vectors just past 1, for instance
// 1.0000000000000002, and acos would then give no number. A NaN input fails both comparisons and
// passes through unchanged.
double Clamp1(double v) { return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v); }

// The arc cosine of a quotient that may be undefined (a zero radius): the
// radius check that follows refuses such an arc.
double SweepOf(double dot, double r1, double r2) {
  return std::acos(Clamp1(platform::SafeDiv(platform::SafeDiv(dot, r1), r2)));
}

// Written so that a NaN fails the first comparison and is refused together with zero and negative
// radii.
bool RadiusOk(float r) { return r > 0.0f && r <= kMaxRadius; }
// Not above 1000; a ratio that is not a number is no ratio either.
bool RatioOk(float r) { return r <= kMaxRatio; }

// Rounded half away from zero, truncated.
std::int32_t Round(double v) { return platform::RoundHalfAwayToI32(v); }
std::int32_t Trunc(double v) { return platform::TruncToI32(v); }

// Turns the plane vector (x, y) by t: clockwise for sign +1 (direction 0),
// counter-clockwise for -1.
void TurnInPlane(double x, double y, double t, int sign, double& ox, double& oy) {
  const double c = std::cos(t);
  const double s = std::sin(t);
  // With y pointing up, (1, 0) turned by a quarter goes to (0, -1) here and to (0, 1) in the other
  // branch.
  if (sign == 1) {
    ox = x * c + y * s;
    oy = y * c - x * s;
  } else {
    ox = x * c - y * s;
    oy = x * s + y * c;
  }
}

// Ratios of the third axis and of every further member: end / length, each
// checked right after it is computed; `limit` false skips the check.
std::uint32_t FurtherRatios(SegmentGeometry& g, unsigned third, bool limit) {
  // A zero length makes the quotients infinite or NaN, and RatioOk refuses both when limit is set.
  // Negative ends give negative ratios, which pass because only the upper side is bounded.
  const double length = static_cast<double>(g.length);
  g.ratio[third] = static_cast<float>(g.end[third] / length);
  if (limit && !RatioOk(g.ratio[third])) return MVX_ERR_INVALID_INTERP_MAP_FOR_AXIS;
  // Starts at 3 because indexes 0 to 2 are the two plane axes and the third axis, whatever the
  // reference plane; 8 is the bound of the per-axis arrays.
  for (unsigned i = 3; i < g.axis_count && i < 8; ++i) {
    g.ratio[i] = static_cast<float>(g.end[i] / length);
    if (limit && !RatioOk(g.ratio[i])) return MVX_ERR_INVALID_INTERP_MAP_FOR_AXIS;
  }
  return MVX_SUCCESS;
}

// Stores a length computed as a signed value, and answers that value (an
// arc's negative length is refused by its caller).
std::int32_t SetLength(SegmentGeometry& g, double v) {
  const std::int32_t len = Trunc(v);
  // A negative value is stored as its unsigned image, a very large length, so callers test the
  // returned signed value and not g.length.
  g.length = static_cast<std::uint32_t>(len);
  return len;
}

}  // namespace

// The profile is first rebuilt from the set and then fitted to the length, so whatever it held
// before is lost. The answer is the fit's own code.
std::uint32_t PlanArcProfile(MoveProfile& profile, const ProfileSet& set, std::uint32_t length) {
  profile = TessaProfileWords(set);
  return TessaFitPathProfile(profile, length, set.jerk_mode != 0, set.scurve_percent);
}

// A plane number above 2 falls back to plane 0 instead of being refused.
PlaneAxes ReferencePlaneAxes(unsigned plane) { return kReferencePlanes[plane <= 2 ? plane : 0]; }

// ---- Vector helpers ----

double VecDot(const double* a, const double* b, unsigned n) {
  double sum = 0.0;
  for (unsigned i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

void VecScale(const double* a, double k, unsigned n, double* out) {
  for (unsigned i = 0; i < n; ++i) out[i] = a[i] * k;
}

void VecCross(const double a[3], const double b[3], double out[3]) {
  // The three components are held in locals until all are computed, so out may be the same array
  // as a or b.
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

void VecAdd(const double* a, const double* b, unsigned n, double* out) {
  for (unsigned i = 0; i < n; ++i) out[i] = a[i] + b[i];
}

void VecCopy(double* destination, const double* source, unsigned n) {
  for (unsigned i = 0; i < n; ++i) destination[i] = source[i];
}

// Rodrigues' formula: v cos t + (k x v) sin t + k (k.v)(1 - cos t). k must have length 1, or the
// result is scaled wrongly; a positive t turns by the right-hand rule about k. The parts are built
// in local arrays and out is written last, so out may be v itself.
void RotateAboutAxis(const double v[3], const double k[3], double t, double out[3]) {
  const double c = std::cos(t);
  double along[3];
  VecCopy(along, v, 3);
  VecScale(along, c, 3, along);
  double across[3];
  VecCross(k, v, across);
  VecScale(across, std::sin(t), 3, across);
  double axial[3];
  VecScale(k, VecDot(k, v, 3) * (1.0 - c), 3, axial);
  double sum[3];
  VecAdd(along, across, 3, sum);
  VecAdd(sum, axial, 3, out);
}

// ---- Planar arcs ----

void ComputePlanarSweep(const double end[2], const double centre[2], int sign, double& end_radius, double& sweep) {
  const double dx = end[0] - centre[0];
  const double dy = end[1] - centre[1];
  end_radius = std::sqrt(dx * dx + dy * dy);
  const double start_radius = std::sqrt(centre[0] * centre[0] + centre[1] * centre[1]);
  // An end exactly on the start means a full circle; the arc cosine would give 0 here. The test is
  // exact, so a caller that wants some slack has to set near-zero ends to zero first.
  if (end[0] == 0.0 && end[1] == 0.0) {
    sweep = kGeomTwoPi;
    return;
  }
  sweep = SweepOf((-centre[0]) * dx + (-centre[1]) * dy, end_radius, start_radius);
  const double cross = (-centre[0]) * dy - (-centre[1]) * dx;
  // The arc cosine only gives the short way, 0 to pi, and the sign of the cross product tells
  // which direction that is. With centre (100, 0) and end (100, 100) the cross product is -10000,
  // so the short way is clockwise: sign 1 keeps pi/2, sign -1 gets 3 pi/2.
  if ((cross < 0.0 && sign == -1) || (cross > 0.0 && sign == 1)) sweep = kGeomTwoPi - sweep;
}

// The end and centre are divided by each axis's factor so that both axes share one scale, the
// sweep is found there, and radius and length are then expressed on the scale of the first plane
// axis. The end array is in and out: it may be corrected along with g.end. The caller must already
// have set g.end for the axes outside the plane, since their ratios are taken from it.
std::uint32_t ComputePlanarArc(const double* F, unsigned member_count, double* end, const double* centre,
                               SegmentGeometry& g, int sign, unsigned plane) {
  if (plane > 0 && plane <= 2 && member_count < 3) return MVX_ERR_INVALID_GROUP_REFERENCE_PLANE;
  const PlaneAxes ax = ReferencePlaneAxes(plane);
  const unsigned a = ax.first;
  const unsigned b = ax.second;
  double e[2] = {0.0, 0.0};
  // An end less than 1 away from the start on both axes stays exactly zero, which
  // ComputePlanarSweep takes as a full circle.
  if (!(std::fabs(end[a]) < 1.0 && std::fabs(end[b]) < 1.0)) {
    e[0] = end[a] / F[a];
    e[1] = end[b] / F[b];
  }
  const double c[2] = {centre[a] / F[a], centre[b] / F[b]};
  double end_radius = 0.0;
  double sweep = 0.0;
  ComputePlanarSweep(e, c, sign, end_radius, sweep);

  g.ratio[a] = 1.0f;
  // The second axis follows the circle scaled by this factor: with F of 1000 and 2000 the radius
  // counts in the first axis's scale and the second axis gets ratio 2.
  g.ratio[b] = static_cast<float>(F[b] / F[a]);
  if (!RatioOk(g.ratio[b])) return MVX_ERR_INVALID_INTERP_MAP_FOR_AXIS;

  const double start_radius = std::sqrt(c[0] * c[0] + c[1] * c[1]);
  const auto r = static_cast<float>(start_radius * F[a]);
  // The start's radius is the one that counts; an end whose radius differs by more than 2 is
  // replaced by the start turned through the same sweep. With centre (100, 0), end (100, 110),
  // factors of 1 and sign 1, the radii are 100 and 110 and the end becomes (100, 100).
  if (std::fabs(r - static_cast<float>(end_radius * F[a])) > 2.0f) {
    // The end is moved onto the circle of the start.
    double x = 0.0;
    double y = 0.0;
    TurnInPlane(-c[0], -c[1], sweep, sign, x, y);
    end[a] = (x + c[0]) * F[a];
    end[b] = (y + c[1]) * F[b];
    g.end[a] = Trunc(end[a]);
    g.end[b] = Trunc(end[b]);
    // The corrected end can truncate onto the start, and the sweep then has to become the full
    // circle that such an end stands for.
    if (g.end[a] == 0 && g.end[b] == 0) sweep = kGeomTwoPi;
  }

  g.direction_sign = DirectionSignByte(sign);
  g.radius = r;
  g.inverse_radius = 1.0 / static_cast<double>(r);
  const double arc = static_cast<double>(r) * sweep;
  // Checked before the conversion to 32 bits, and written so that a NaN from an undefined sweep is
  // refused too.
  if (!(arc <= 2147483647.0)) return MVX_ERR_INVALID_INPUT_PARAM;
  const std::int32_t len = SetLength(g, arc + 0.5);
  if (!RadiusOk(r)) return MVX_ERR_INVALID_RADIUS_IN_GROUP;
  if (len < 0) return MVX_ERR_INVALID_INPUT_PARAM;
  if (g.axis_count >= 3) return FurtherRatios(g, ax.third, true);
  return MVX_SUCCESS;
}

// Here the angle in degrees is given and the end is derived by turning the start about the centre.
// Angles above 360 are accepted: 450 ends where 90 does, but the length counts the full 2.5 pi of
// travel. With two members the plane argument is ignored and plane 0 is used.
std::uint32_t ComputePlanarArcByAngle(const double* F, const double* centre, SegmentGeometry& g, double angle,
                                      int sign, unsigned n, unsigned plane) {
  const PlaneAxes ax = n > 2 ? ReferencePlaneAxes(plane) : kReferencePlanes[0];
  const unsigned a = ax.first;
  const unsigned b = ax.second;
  if (g.end[a] != g.end[b]) return MVX_ERR_INVALID_INPUT_PARAM;
  if (!(angle > 0.0)) return MVX_ERR_INVALID_RADIUS_IN_GROUP;
  const double c[2] = {centre[a] / F[a], centre[b] / F[b]};
  const double R = std::sqrt(c[0] * c[0] + c[1] * c[1]);
  const double t = angle / 180.0 * kGeomPi;
  double x = 0.0;
  double y = 0.0;
  TurnInPlane(-c[0], -c[1], t, sign, x, y);
  // The new end is kept in locals and stored only after the last check, so a refused arc leaves
  // g.end as it was.
  const std::int32_t ea = Round((x + c[0]) * F[a]);
  const std::int32_t eb = Round((y + c[1]) * F[b]);

  // The direction travels with the geometry as in every other arc.
  g.direction_sign = DirectionSignByte(sign);
  g.radius = static_cast<float>(F[a] * R);
  g.inverse_radius = 1.0 / (F[a] * R);
  const std::int32_t len = SetLength(g, F[a] * R * t + 0.5);
  if (!RadiusOk(g.radius)) return MVX_ERR_INVALID_RADIUS_IN_GROUP;
  if (len < 1) return MVX_ERR_INVALID_INPUT_PARAM;
  g.ratio[a] = 1.0f;
  g.ratio[b] = static_cast<float>(F[b] / F[a]);
  if (!RatioOk(g.ratio[b])) return MVX_ERR_INVALID_INTERP_MAP_FOR_AXIS;
  if (n > 2 && g.length > 0) {
    const std::uint32_t code = FurtherRatios(g, ax.third, true);
    if (code != MVX_SUCCESS) return code;
  }
  g.end[a] = ea;
  g.end[b] = eb;
  g.axis_count = static_cast<std::uint8_t>(n);
  return MVX_SUCCESS;
}

// The centre lies at equal distance from the origin, the middle and the end, which gives two
// linear equations: c.end = |end|^2 / 2 and c.middle = |middle|^2 / 2. They are solved by Cramer's
// rule. Middle (100, 100) and end (200, 0) give g = 20000, h = 10000, l = 20000 and the centre
// (100, 0).
std::uint32_t SolveCircleCentre2D(const double* middle, const double* end, unsigned member_count, unsigned plane,
                                  double centre[2]) {
  const PlaneAxes ax = member_count > 2 ? ReferencePlaneAxes(plane) : kReferencePlanes[0];
  const double mx = middle[ax.first];
  const double my = middle[ax.second];
  const double ex = end[ax.first];
  const double ey = end[ax.second];
  const double d = mx * ey - my * ex;
  // On one line (or not a number): no circle.
  if (!(d != 0.0) || !std::isfinite(d)) return MVX_ERR_INVALID_INPUT_PARAM;
  const double g = (ex * ex + ey * ey) / 2.0;
  const double h = (mx * mx + my * my) / 2.0;
  const double l = ex * my - ey * mx;
  centre[0] = (g * my - h * ey) / l;
  centre[1] = (h * ex - g * mx) / l;
  return MVX_SUCCESS;
}

void ArcRadiusAndAngle2D(const std::int32_t end[2], const std::int32_t centre[2], int sign, float& radius,
                         double& sweep) {
  // The difference of two 32-bit values can need 33 bits, hence the 64-bit step before it is taken
  // in single precision. From 2^24 on the low bits are lost: 16777217 becomes 16777216.
  const auto dx = static_cast<float>(static_cast<std::int64_t>(end[0]) - centre[0]);
  const auto dy = static_cast<float>(static_cast<std::int64_t>(end[1]) - centre[1]);
  const auto ux = static_cast<float>(-static_cast<std::int64_t>(centre[0]));
  const auto uy = static_cast<float>(-static_cast<std::int64_t>(centre[1]));
  radius = std::sqrt(dx * dx + dy * dy);
  if (end[0] == 0 && end[1] == 0) {
    sweep = kGeomTwoPi;
    return;
  }
  const std::int64_t idx = platform::TruncToI64(dx);
  const std::int64_t idy = platform::TruncToI64(dy);
  const std::int64_t iux = platform::TruncToI64(ux);
  const std::int64_t iuy = platform::TruncToI64(uy);
  const double dot = static_cast<double>(idx * iux) + static_cast<double>(idy * iuy);
  const double cross = static_cast<double>(iux * idy) - static_cast<double>(idx * iuy);
  // The end's radius stands in for the start's as well, so the angle only holds when the two
  // nearly agree; the caller has to compare them.
  sweep = SweepOf(dot, radius, radius);
  if ((cross < 0.0 && sign == -1) || (cross > 0.0 && sign == 1)) sweep = kGeomTwoPi - sweep;
}

// One five-hundredth of the radius, held between 2 and 200: a radius of 500 gives 2, 50000 gives
// 100, 1000000 gives 200. A NaN gives 2.
double ArcRadiusTolerance(double radius) {
  const double t = radius / 500.0;
  if (!(t >= 2.0)) return 2.0;
  return t > 200.0 ? 200.0 : t;
}

// Works on the whole numbers already in g.end and g.centre, without scaling them by F, which only
// enters the second axis's ratio. Unlike ComputePlanarArc it never moves the end: radii that
// differ by more than the tolerance are refused, and the stored radius is the end's.
std::uint32_t ComputeRobotPlanarArc(const double* F, SegmentGeometry& g, int sign, unsigned plane) {
  const PlaneAxes ax = ReferencePlaneAxes(plane);
  const double d = g.end[ax.third];
  const std::int32_t e[2] = {g.end[ax.first], g.end[ax.second]};
  const std::int32_t c[2] = {g.centre[ax.first], g.centre[ax.second]};
  float R = 0.0f;
  double sweep = 0.0;
  ArcRadiusAndAngle2D(e, c, sign, R, sweep);
  const double tolerance = ArcRadiusTolerance(R);
  const double cx = c[0];
  const double cy = c[1];
  const auto start_radius = static_cast<float>(std::sqrt(cx * cx + cy * cy));
  if (std::fabs(start_radius - R) > tolerance || d > tolerance) return MVX_ERR_INVALID_RADIUS_IN_ROBOT;
  g.radius = R;
  g.direction_sign = DirectionSignByte(sign);
  g.inverse_radius = 1.0 / static_cast<double>(R);
  const std::int32_t len = SetLength(g, static_cast<double>(R) * sweep + 0.5);
  if (!RadiusOk(R)) return MVX_ERR_INVALID_RADIUS_IN_ROBOT;
  if (len < 0) return MVX_ERR_INVALID_INPUT_PARAM;
  g.ratio[ax.first] = 1.0f;
  g.ratio[ax.second] = static_cast<float>(F[ax.second] / F[ax.first]);
  // With limit false this call can only answer success, so its code is dropped.
  if (g.axis_count >= 3) FurtherRatios(g, ax.third, false);
  return MVX_SUCCESS;
}

// When the geometry is refused the profile is left untouched, though the end array may already
// have been corrected.
std::uint32_t TessaGpPrepareArc(MoveProfile& profile, const ProfileSet& set, const double* unit_factors,
                                unsigned member_count, double* end, const double* centre, SegmentGeometry& g,
                                int sign, unsigned plane) {
  const std::uint32_t code = ComputePlanarArc(unit_factors, member_count, end, centre, g, sign, plane);
  if (code != MVX_SUCCESS) return code;
  return PlanArcProfile(profile, set, g.length);
}

// ---- Spatial arcs ----

std::uint32_t ComputeArcNormal(SegmentGeometry& g, int sign) {
  // The normal is the cross product of the vectors from the centre to the start and to the end, so
  // a right-handed turn about it goes the short way; sign -1 flips it for the long way. Centre
  // (100, 0, 0) and end (100, 100, 0) give (0, 0, -1) for sign 1 and (0, 0, 1) for sign -1. If
  // start, centre and end lie on one line the product is zero and no plane is defined.
  float u[3];
  float v[3];
  for (int i = 0; i < 3; ++i) {
    u[i] = static_cast<float>(-static_cast<std::int64_t>(g.centre[i]));
    v[i] = static_cast<float>(static_cast<std::int64_t>(g.end[i]) - g.centre[i]);
  }
  float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) return MVX_ERR_INVALID_NORMAL_VECTOR_SETTING;
  if (sign == -1) {
    for (float& x : n) x = -x;
  }
  // Summed in double because a component can reach about 2^64, whose square no longer fits single
  // precision.
  const double length = std::sqrt(static_cast<double>(n[0]) * n[0] + static_cast<double>(n[1]) * n[1] +
                                  static_cast<double>(n[2]) * n[2]);
  for (int i = 0; i < 3; ++i) g.ratio[i] = static_cast<float>(n[i] / length);
  return MVX_SUCCESS;
}

void ArcRadiusAndAngle3D(const std::int32_t end[3], const std::int32_t centre[3], int sign, double& radius,
                         double& sweep) {
  std::int64_t d[3];
  for (int i = 0; i < 3; ++i) d[i] = static_cast<std::int64_t>(end[i]) - centre[i];
  radius = std::sqrt(static_cast<double>(d[0]) * static_cast<double>(d[0]) +
                     static_cast<double>(d[1]) * static_cast<double>(d[1]) +
                     static_cast<double>(d[2]) * static_cast<double>(d[2]));
  // Each product fits 64 bits; their sum need not.
  double dot = 0.0;
  for (int i = 0; i < 3; ++i) dot += static_cast<double>(d[i] * -static_cast<std::int64_t>(centre[i]));
  sweep = SweepOf(dot, radius, radius);
  // No cross product is needed as in the plane: the normal from ComputeArcNormal already makes
  // sign 1 the short way, so sign -1 is always the rest of the circle.
  if (sign == -1) sweep = kGeomTwoPi - sweep;
}

namespace {

std::uint32_t Sweep3D(SegmentGeometry& g, int sign, bool with_turns, unsigned turns) {
  const bool at_start = g.end[0] == 0 && g.end[1] == 0 && g.end[2] == 0;
  // An end exactly opposite the start, such as (200, 0, 0) for centre (100, 0, 0), leaves the
  // plane open just as an end on the start does. Doubling in 64 bits keeps a large centre from
  // overflowing.
  bool opposite = true;
  for (int i = 0; i < 3; ++i) opposite = opposite && g.end[i] == 2 * static_cast<std::int64_t>(g.centre[i]);
  if (at_start || opposite) return MVX_ERR_INVALID_3D_ARC_FLAT;
  double r = 0.0;
  double sweep = 0.0;
  ArcRadiusAndAngle3D(g.end, g.centre, sign, r, sweep);
  g.direction_sign = DirectionSignByte(sign);
  g.radius = static_cast<float>(r);
  g.inverse_radius = 1.0 / r;
  // The single sweep is rounded to a whole number before the extra turns are added, and the sum is
  // truncated again. Radius 100, a quarter sweep and 2 turns give 157 + 1256.64, stored as 1413.
  const double arc = Trunc(r * sweep + 0.5);
  const std::int32_t len = SetLength(g, with_turns ? arc + r * kGeomTwoPi * turns : arc);
  if (!RadiusOk(g.radius)) return MVX_ERR_INVALID_RADIUS_IN_GROUP;
  double c2 = 0.0;
  for (int i = 0; i < 3; ++i) c2 += static_cast<double>(g.centre[i]) * static_cast<double>(g.centre[i]);
  const auto start_radius = static_cast<float>(std::sqrt(c2));
  // The stored radius is the end's; the start may differ from it by at most 4, and the end is not
  // corrected here.
  if (std::fabs(start_radius - g.radius) > 4.0f) return MVX_ERR_INVALID_RADIUS_IN_GROUP;
  if (len < 0) return MVX_ERR_INVALID_INPUT_PARAM;
  return MVX_SUCCESS;
}

}  // namespace

std::uint32_t ComputeArcSweep3D(SegmentGeometry& g, int sign) { return Sweep3D(g, sign, false, 0); }

std::uint32_t ComputeArcSweep3DTurns(SegmentGeometry& g, int sign, unsigned turns) {
  return Sweep3D(g, sign, true, turns);
}

// The centre is the point on the plane through the three points that is equally far from each of
// them. That makes three linear equations: n.c = n.p0, 2a.c = |p1|^2 - |p0|^2 and 2b.c = |p2|^2 -
// |p0|^2. For (0, 0, 0), (100, 100, 0) and (200, 0, 0) they give z = 0, x + y = 100 and x = 100,
// so the centre is (100, 0, 0).
bool SolveCircleCentre3D(const double p0[3], const double p1[3], const double p2[3], double centre[3]) {
  double a[3];
  double b[3];
  for (int i = 0; i < 3; ++i) {
    a[i] = p1[i] - p0[i];
    b[i] = p2[i] - p0[i];
  }
  double n[3];
  VecCross(a, b, n);
  double m[3][3];
  double rhs[3] = {VecDot(n, p0, 3), VecDot(p1, p1, 3) - VecDot(p0, p0, 3), VecDot(p2, p2, 3) - VecDot(p0, p0, 3)};
  for (int j = 0; j < 3; ++j) {
    m[0][j] = n[j];
    m[1][j] = 2.0 * a[j];
    m[2][j] = 2.0 * b[j];
  }
  // Gauss-Jordan elimination: each row step applied to m is repeated on inv, so when m has become
  // the identity, inv holds the inverse.
  double inv[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    // The largest remaining entry of the column is taken as pivot, which avoids dividing by a
    // small one and limits the rounding error.
    for (int row = col + 1; row < 3; ++row) {
      if (std::fabs(m[row][col]) > std::fabs(m[pivot][col])) pivot = row;
    }
    // An exact zero pivot, or one that is not a number, leaves no solution.
    if (!(m[pivot][col] != 0.0)) return false;
    if (pivot != col) {
      for (int j = 0; j < 3; ++j) {
        std::swap(m[pivot][j], m[col][j]);
        std::swap(inv[pivot][j], inv[col][j]);
      }
    }
    const double p = m[col][col];
    for (int j = 0; j < 3; ++j) {
      m[col][j] /= p;
      inv[col][j] /= p;
    }
    for (int row = 0; row < 3; ++row) {
      if (row == col) continue;
      // Copied first, because the loop below clears m[row][col] while the factor is still needed
      // for the other columns.
      const double f = m[row][col];
      for (int j = 0; j < 3; ++j) {
        m[row][j] -= f * m[col][j];
        inv[row][j] -= f * inv[col][j];
      }
    }
  }
  for (int i = 0; i < 3; ++i) centre[i] = inv[i][0] * rhs[0] + inv[i][1] * rhs[1] + inv[i][2] * rhs[2];
  // The centre is already written at this point, so after a false answer its contents must not be
  // used.
  return std::isfinite(centre[0]) && std::isfinite(centre[1]) && std::isfinite(centre[2]);
}

// Finds the end by turning the start about the given normal, which may have any length above zero.
// Centre (100, 0, 0), normal (0, 0, 5) and 90 degrees give the end (100, -100, 0) for sign 1 and
// (100, 100, 0) for sign -1, both with length 157.
std::uint32_t ComputeArcByNormalAndAngle(SegmentGeometry& g, const double normal[3], int sign, double angle) {
  const double t = angle / 180.0 * kGeomPi;
  const double n = std::sqrt(VecDot(normal, normal, 3));
  if (!(n > 0.0) || !std::isfinite(n)) return MVX_ERR_INVALID_NORMAL_VECTOR_SETTING;
  double k[3];
  VecScale(normal, 1.0 / n, 3, k);
  for (int i = 0; i < 3; ++i) g.ratio[i] = static_cast<float>(k[i]);
  const double c[3] = {static_cast<double>(g.centre[0]), static_cast<double>(g.centre[1]),
                       static_cast<double>(g.centre[2])};
  // The centre has to lie in the plane through the start that the normal defines; up to 2 out of
  // that plane is tolerated.
  if (!(std::fabs(VecDot(c, k, 3)) < 2.0)) return MVX_ERR_INVALID_INPUT_PARAM;
  if (g.centre[0] == 0 && g.centre[1] == 0 && g.centre[2] == 0) return MVX_ERR_INVALID_INPUT_PARAM;
  const double r = std::sqrt(VecDot(c, c, 3));
  g.radius = static_cast<float>(r);
  if (!RadiusOk(g.radius)) return MVX_ERR_INVALID_RADIUS_IN_GROUP;
  g.inverse_radius = 1.0 / r;
  if (SetLength(g, static_cast<double>(g.radius) * t + 0.5) < 0) return MVX_ERR_INVALID_INPUT_PARAM;
  g.direction_sign = DirectionSignByte(sign);
  if (sign == -1) {
    // The direction is put into the axis, not the angle: t stays as it is, and the stored normal
    // is flipped with k so that both describe the same right-handed turn.
    VecScale(k, -1.0, 3, k);
    for (int i = 0; i < 3; ++i) g.ratio[i] = -g.ratio[i];
  }
  double start[3];
  VecScale(c, -1.0, 3, start);
  double turned[3];
  RotateAboutAxis(start, k, t, turned);
  double e[3];
  VecAdd(c, turned, 3, e);
  for (int i = 0; i < 3; ++i) g.end[i] = Round(e[i]);
  return MVX_SUCCESS;
}

// Expects g.length to be set by one of the geometry functions already; g itself is not changed.
std::uint32_t PlanArc3DV(MoveProfile& profile, const SegmentGeometry& g, const ProfileSet& set) {
  return PlanArcProfile(profile, set, g.length);
}

// Sets radius, length and direction but not the normal in ratio[0..2], which has to come from
// ComputeArcNormal or ComputeArcByNormalAndAngle.
std::uint32_t PlanArc3D(MoveProfile& profile, SegmentGeometry& g, int sign, const ProfileSet& set) {
  const std::uint32_t code = ComputeArcSweep3D(g, sign);
  return code != MVX_SUCCESS ? code : PlanArc3DV(profile, g, set);
}

// The turns are full circles on top of the sweep to the end, so 0 turns travels the plain arc.
std::uint32_t PlanArc3DTurns(MoveProfile& profile, SegmentGeometry& g, int sign, const ProfileSet& set,
                             unsigned turns) {
  const std::uint32_t code = ComputeArcSweep3DTurns(g, sign, turns);
  return code != MVX_SUCCESS ? code : PlanArc3DV(profile, g, set);
}

// Runs the whole preparation for its code, with the profile going into a scratch that is thrown
// away. g does change: on success it holds the normal, radius, length and direction. Because the
// normal is computed first, an end on the start is refused as an invalid normal and not as a flat
// arc.
std::uint32_t CheckArc3DSegment(SegmentGeometry& g, int sign, const ProfileSet& set) {
  if (g.axis_count < 3 || (g.centre[0] == 0 && g.centre[1] == 0 && g.centre[2] == 0)) {
    return MVX_ERR_INVALID_INPUT_PARAM;
  }
  const std::uint32_t code = ComputeArcNormal(g, sign);
  if (code != MVX_SUCCESS) return code;
  MoveProfile scratch{};
  return PlanArc3D(scratch, g, sign, set);
}

}  // namespace tessa
