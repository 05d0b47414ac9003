#pragma once
// Where a path's members stand against its programmed lines: points of up
// to three members and their distance from a line segment, from a chain
// of lines, and from the area two overlapping segments may together put
// them in.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace grouptest {

using Point = std::array<double, 3>;

inline double Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Point Add(const Point& a, const Point& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Point Sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double Norm(const Point& a) { return std::sqrt(Dot(a, a)); }

// Distance of x from the segment from `from` along d.
inline double DistanceToSegment(const Point& x, const Point& from, const Point& d) {
  const double len2 = Dot(d, d);
  const double t = len2 > 0 ? std::clamp(Dot(Sub(x, from), d) / len2, 0.0, 1.0) : 0.0;
  return Norm(Sub(x, {from[0] + t * d[0], from[1] + t * d[1], from[2] + t * d[2]}));
}

// Distance of x from the parallelogram from + a d + b e, a and b in [0, 1]:
// where two overlapping segments together may put the members. Its nearest
// point is the projection when that falls inside, else on an edge.
inline double DistanceToOverlap(const Point& x, const Point& from, const Point& d, const Point& e) {
  const Point w = Sub(x, from);
  const double dd = Dot(d, d), de = Dot(d, e), ee = Dot(e, e);
  const double det = dd * ee - de * de;
  if (det > 1e-9 * dd * ee) {
    const double a = (ee * Dot(d, w) - de * Dot(e, w)) / det;
    const double b = (dd * Dot(e, w) - de * Dot(d, w)) / det;
    if (a >= 0.0 && a <= 1.0 && b >= 0.0 && b <= 1.0) {
      return Norm(Sub(w, {a * d[0] + b * e[0], a * d[1] + b * e[1], a * d[2] + b * e[2]}));
    }
  }
  // Outside, or parallel segments (whose sum runs along one line).
  return std::min({DistanceToSegment(x, from, d), DistanceToSegment(x, from, e),
                   DistanceToSegment(x, Add(from, d), e), DistanceToSegment(x, Add(from, e), d)});
}

// Distance of x from the chain of relative lines that starts at the origin.
inline double DistanceToLines(const Point& x, const std::vector<std::vector<std::int32_t>>& lines) {
  double off = 1e18;
  Point from{};
  for (const auto& l : lines) {
    Point d{};
    for (std::size_t m = 0; m < l.size() && m < d.size(); ++m) d[m] = l[m];
    off = std::min(off, DistanceToSegment(x, from, d));
    from = Add(from, d);
  }
  return off;
}

}  // namespace grouptest
