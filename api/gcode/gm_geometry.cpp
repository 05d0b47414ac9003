/*
 * Two axis indexes picked from the plane number reduce each arc to two dimensions. The radius
 * routines step from the chord's middle along its perpendicular to reach the centre. The
 * three-point routines solve for the centre, and the direction routine builds on that solution.
 * Lengths come from the angle between the two radii. Nothing is kept between calls, and failures
 * return before the output arguments are written.
 */
#include "api/gcode/gm_geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace mvx::gcode {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.283185307179586;

// The pair of list indexes that the three-point routines use: the plane's
// axes when the lists hold them, else X and Y.
void PointAxes(std::uint32_t count, std::uint8_t plane, std::uint32_t* a, std::uint32_t* b) {
  GMPlaneAxes(plane, a, b);
  // The second index is the larger in each plane, so testing it alone covers both. The lists must
  // still hold two entries for the fallback.
  if (count <= 2 || *b >= count) {
    *a = 0;
    *b = 1;
  }
}

}  // namespace

void GMPlaneAxes(std::uint8_t plane, std::uint32_t* a, std::uint32_t* b) {
  switch (plane) {
    case 1: *a = 1; *b = 2; break;
    case 2: *a = 0; *b = 2; break;
    default: *a = 0; *b = 1; break;
  }
}

std::uint32_t GMGroupPlane(std::uint8_t plane, std::uint32_t members) {
  std::uint32_t a = 0, b = 1;
  GMPlaneAxes(plane, &a, &b);
  // With plane 2, members 0b101 give 0 and members 0b111 give 2.
  if (members == ((1u << a) | (1u << b))) return 0;
  return (members & 7u) == 7u ? plane : 0;
}

std::uint32_t GMWithPlanePartner(std::uint8_t plane, std::uint32_t set, std::uint32_t count) {
  if (std::popcount(set) != 1) return set;
  std::uint32_t a = 0, b = 1;
  GMPlaneAxes(plane, &a, &b);
  // With plane 2, set 0b001 becomes 0b101. An axis outside the plane, such as 0b1000, gets the
  // first plane axis: 0b1001.
  const std::uint32_t partner = set == (1u << a) ? b : a;
  return partner < count ? set | (1u << partner) : set;
}

bool GMArcEndOffCircle(GMVec2 start, GMVec2 end, GMVec2 centre) {
  const double rs = std::hypot(start.x - centre.x, start.y - centre.y);
  const double re = std::hypot(end.x - centre.x, end.y - centre.y);
  // A start radius of 10 allows a difference of 0.002 + 0.01 = 0.012.
  return std::fabs(re - rs) > kGMArcRadiusTolerance.absolute + kGMArcRadiusTolerance.relative * rs;
}

MvxErrorCode GMCenterFromRadius(double r, double sx, double sy, double ex, double ey, std::int32_t code, double* cx,
                                double* cy) {
  if (r == 0.0 || !std::isfinite(r)) return MVX_ERR_GM_INVALID_R_VALUE;
  const double mx = (sx + ex) / 2.0, my = (sy + ey) / 2.0;
  const double ar = std::fabs(r);
  double h = std::hypot(ex - mx, ey - my);
  // A ratio above 1 would make asin return NaN. Setting h to the radius brings d to practically
  // zero, and also absorbs rounding on half circles.
  if (h / ar > 0.999999999999) h = ar;
  const double a = std::atan2(ey - sy, ex - sx);
  // From (0,0) to (10,0) with code 20 and r = 10, t is -90 degrees and the centre is (5,-8.66),
  // giving the shorter arc. With r = -10 it is (5,8.66), giving the longer one.
  const double t = ((code == 20 && r > 0) || (code == 30 && r < 0)) ? a - kPi / 2 : a + kPi / 2;
  const double d = ar * std::cos(std::asin(h / ar));
  *cx = mx + d * std::cos(t);
  *cy = my + d * std::sin(t);
  return MVX_SUCCESS;
}

MvxErrorCode GMCircleCentre3P(const std::vector<double>& start, const std::vector<double>& middle,
                              const std::vector<double>& end, std::uint32_t count, std::uint8_t plane, double* cx,
                              double* cy) {
  std::uint32_t ia = 0, ib = 1;
  PointAxes(count, plane, &ia, &ib);
  const double c = start[ia], d = start[ib], e = middle[ia], f = middle[ib], g = end[ia], h = end[ib];
  // This is the cross product of two chords, so coincident points are refused too. Only an exact
  // zero is caught; nearly straight points yield a very distant centre.
  if ((h - f) * (e - c) - (g - e) * (f - d) == 0.0) return MVX_ERR_INVALID_INPUT_PARAM;
  // m and o are the right-hand sides of the perpendicular bisectors of start-end and start-middle,
  // and r is their determinant. Points (0,0), (1,1), (2,0) give m = 2, o = 1, r = 2 and centre
  // (1,0).
  const double m = (h * h - d * d - c * c + g * g) / 2.0;
  const double o = (f * f - d * d - c * c + e * e) / 2.0;
  const double r = (h - d) * (c - e) - (f - d) * (c - g);
  *cx = ((f - d) * m - o * (h - d)) / r;
  *cy = ((c - e) * m - o * (c - g)) / r;
  return MVX_SUCCESS;
}

MvxErrorCode GMArcDirection3P(const std::vector<double>& start, const std::vector<double>& middle,
                              const std::vector<double>& end, std::uint32_t count, std::uint8_t plane,
                              std::int32_t* direction) {
  double cx = 0, cy = 0;
  MvxErrorCode rc = GMCircleCentre3P(start, middle, end, count, plane, &cx, &cy);
  if (rc != MVX_SUCCESS) return rc;
  std::uint32_t ia = 0, ib = 1;
  PointAxes(count, plane, &ia, &ib);
  const std::vector<double>* pts[3] = {&start, &middle, &end};
  double angle[3];
  bool lower[3];
  for (int k = 0; k < 3; ++k) {
    const double x = (*pts[k])[ia] - cx, y = (*pts[k])[ib] - cy;
    lower[k] = false;
    if (y > 0) {
      angle[k] = std::atan2(y, x) * 180.0 / kPi;
    } else if (y < 0) {
      // atan2 is negative here; the full turn brings the angle between 180 and 360 degrees.
      angle[k] = (std::atan2(y, x) + 2 * kPi) * 180.0 / kPi;
      lower[k] = true;
    } else if (x > 0) {
      angle[k] = 0.0;
    } else if (x < 0) {
      angle[k] = 180.0;
    } else {
      return MVX_ERR_INVALID_PARAM;
    }
  }
  const double aS = angle[0], aP = angle[1], aE = angle[2];
  const bool fS = lower[0], fP = lower[1], fE = lower[2];
  if (aS == aP || aP == aE || aS == aE) return MVX_ERR_INVALID_PARAM;
  if (aP > aS) {
    if (fS == fP) *direction = 1;
    else if (fP == fE && aE > aP) *direction = 1;
    else if (!fS && fS == fE && aS > aE) *direction = 1;
    else *direction = 0;
  } else {
    if (fS == fP) *direction = 0;
    else if (fP == fE && aP > aE) *direction = 0;
    else if (fS && fS == fE && aE > aS) *direction = 0;
    else *direction = 1;
  }
  return MVX_SUCCESS;
}

GMVec2 GMCenterFromRadius2D(GMVec2 start, GMVec2 end, double r, int direction) {
  const GMVec2 m = {(start.x + end.x) / 2.0, (start.y + end.y) / 2.0};
  const double ar = std::fabs(r);
  // Unlike GMCenterFromRadius, a zero radius gives the chord's middle instead of an error.
  if (ar == 0.0) return m;
  double h = std::hypot(end.x - m.x, end.y - m.y);
  if (h / ar > 0.999999999999) h = ar;
  const double a = std::atan2(end.y - start.y, end.x - start.x);
  const double t = ((direction == 0 && r > 0) || (direction == 1 && r < 0)) ? a - kPi / 2 : a + kPi / 2;
  const double d = ar * std::cos(std::asin(h / ar));
  return {m.x + d * std::cos(t), m.y + d * std::sin(t)};
}

double GMArcLength(GMVec2 start, GMVec2 end, GMVec2 centre, int direction) {
  const GMVec2 s = {start.x - centre.x, start.y - centre.y};
  const GMVec2 e = {end.x - centre.x, end.y - centre.y};
  const double r = std::hypot(e.x, e.y);
  if (r == 0.0) return 0.0;
  // Identical endpoints mean a full circle; acos would give a zero angle.
  if (end.x == start.x && end.y == start.y) return kTwoPi * r;
  // Dividing by the end radius squared presumes equal radii. The clamp keeps small differences
  // from pushing acos out of its domain.
  const double cosine = std::clamp((e.x * s.x + e.y * s.y) / (r * r), -1.0, 1.0);
  double angle = std::acos(cosine);
  const double cross = s.x * e.y - s.y * e.x;
  // acos gives only the shorter angle. From (1,0) to (0,1) about the origin, cross is 1: direction
  // 1 keeps 90 degrees, direction 0 takes 270.
  if ((cross < 0 && direction == 1) || (cross > 0 && direction == 0)) angle = kTwoPi - angle;
  return angle * r;
}

double GMArcLengthByRadius(GMVec2 start, GMVec2 end, double r, int direction) {
  // Without this exit, the centre would fall on the chord's middle and a half circle would be
  // measured.
  if (r == 0.0) return 0.0;
  return GMArcLength(start, end, GMCenterFromRadius2D(start, end, r, direction), direction);
}

std::int32_t GMLineIntersect(GMVec2 p, GMVec2 q, GMVec2 r, GMVec2 s, GMVec2* out) {
  const double den = q.y * s.x - q.x * s.y;
  // The negated test also catches NaN. den scales with the lengths of q and s, so very short
  // directions can count as parallel.
  if (!(std::fabs(den) >= 1e-12)) return -2;
  // p + t q = r + u s, solved for t.
  const double t = ((r.y - p.y) * s.x - (r.x - p.x) * s.y) / den;
  *out = {p.x + t * q.x, p.y + t * q.y};
  return 0;
}

}  // namespace mvx::gcode
