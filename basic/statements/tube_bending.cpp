// Converting a bent tube between its corner points (XYZ) and what a bending
// machine runs (YBC: feed, rotation about the tube's own axis, bend). Pure
// functions of the caller's arrays: the result code is the only report.
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "zeb/krvzebbasic.h"

namespace {

constexpr double kTol = 0.01;    // coincident points, angles taken as 0/90/180, zero feeds
constexpr double kSnap = 0.001;  // point coordinates written as 0
constexpr double kDeg = 180.0 / std::numbers::pi;

using Vec = std::array<double, 3>;
using Mat = std::array<std::array<double, 4>, 4>;

Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Norm(const Vec& a) { return std::sqrt(Dot(a, a)); }

// Distance from a corner point to the start (or end) of its bend's arc.
double Tangent(double bend, double radius) {
  if (std::fabs(bend - 180.0) < kTol) return radius * std::numbers::pi / 2.0;
  return radius * std::tan(bend * std::numbers::pi / 360.0);
}

// The angle of a cosine in degrees, a cosine just outside [-1, 1] taken as
// its bound; false when it is further out.
bool AngleOf(double c, double* deg) {
  if (c >= -1.0 && c <= 1.0) {
    *deg = std::acos(c) * kDeg;
  } else if (c > 1.0 && std::fabs(c - 1.0) < kTol) {
    *deg = 0.0;
  } else if (c < -1.0 && std::fabs(c + 1.0) < kTol) {
    *deg = 180.0;
  } else {
    return false;
  }
  return true;
}

void Clear(double* out, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) out[i] = 0.0;
}

void WriteAtMost(const std::vector<double>& values, double* out, std::uint32_t count) {
  for (std::size_t i = 0; i < values.size() && i < count; ++i) out[i] = values[i];
}

Mat Identity() {
  Mat m{};
  for (int i = 0; i < 4; ++i) m[i][i] = 1.0;
  return m;
}

Mat Mul(const Mat& a, const Mat& b) {
  Mat r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += a[i][k] * b[k][j];
      r[i][j] = s;
    }
  }
  return r;
}

Mat Along(double d) {
  Mat m = Identity();
  m[0][3] = d;
  return m;
}

Mat AboutX(double deg) {
  const double c = std::cos(deg / kDeg), s = std::sin(deg / kDeg);
  Mat m = Identity();
  m[1][1] = c;
  m[1][2] = -s;
  m[2][1] = s;
  m[2][2] = c;
  return m;
}

Mat AboutZ(double deg) {
  const double c = std::cos(deg / kDeg), s = std::sin(deg / kDeg);
  Mat m = Identity();
  m[0][0] = c;
  m[0][1] = -s;
  m[1][0] = s;
  m[1][1] = c;
  return m;
}

double Snapped(double v) { return std::fabs(v) < kSnap ? 0.0 : v; }

}  // namespace

extern "C" {

ZEB_EXPORT int32_t ZBAS_XYZToYBC(const double* x, const double* y, const double* z, const double* radius,
                                 uint32_t n, double* feed, double* rotation, double* bend, double* bend_radius,
                                 uint32_t count) {
  if (n < 3 || count == n) return 4;
  if (!x || !y || !z || !radius || !feed || !rotation || !bend || !bend_radius) return 4;
  try {
    Clear(feed, count);
    Clear(rotation, count);
    Clear(bend, count);
    std::vector<Vec> p(n);
    for (std::uint32_t i = 0; i < n; ++i) p[i] = {x[i], y[i], z[i]};
    const std::size_t segs = n - 1, bends = n - 2;
    std::vector<double> len(segs);
    std::vector<Vec> dir(segs);
    for (std::size_t i = 0; i < segs; ++i) {
      const Vec d = Sub(p[i + 1], p[i]);
      len[i] = Norm(d);
      if (len[i] <= kTol) return 1;
      dir[i] = {d[0] / len[i], d[1] / len[i], d[2] / len[i]};
    }
    std::vector<double> c(bends);
    for (std::size_t k = 0; k < bends; ++k) {
      if (!AngleOf(Dot(dir[k], dir[k + 1]), &c[k])) return 6;
    }
    for (double v : c) {
      if (v < 0.0) return 2;
    }
    std::vector<double> f(segs);
    f[0] = len[0] - Tangent(c[0], radius[1]);
    for (std::size_t i = 1; i + 1 < segs; ++i) {
      f[i] = len[i] - Tangent(c[i - 1], radius[i]) - Tangent(c[i], radius[i + 1]);
    }
    f[segs - 1] = len[segs - 1] - Tangent(c[bends - 1], radius[segs - 1]);
    for (double v : f) {
      if (v < 0.0) return 3;
    }
    // Normal of the plane of each bend; none at the two ends.
    std::vector<Vec> normal(n, Vec{0.0, 0.0, 0.0});
    for (std::size_t k = 0; k < bends; ++k) normal[k + 1] = Cross(Sub(p[k + 1], p[k]), Sub(p[k + 2], p[k]));
    std::vector<double> b(bends);
    for (std::size_t j = 0; j < bends; ++j) {
      const double norms = Norm(normal[j]) * Norm(normal[j + 1]);
      if (norms == 0.0) {
        b[j] = 0.0;
        continue;
      }
      const double cs = Dot(normal[j], normal[j + 1]) / norms;
      if (cs >= -1.0 && cs <= 1.0) {
        b[j] = std::acos(cs) * kDeg;
        const Vec o = p[j - 1];  // j >= 1: normal[0] is zero
        if (Dot(Sub(p[j], o), Cross(Sub(p[j + 1], o), Sub(p[j + 2], o))) < 0.0) b[j] = -b[j];
      } else if (!AngleOf(cs, &b[j])) {
        return 5;
      }
    }
    std::vector<double> r(radius + 1, radius + n);
    WriteAtMost(r, bend_radius, count);
    // Two 90-degree bends with no feed and no rotation between them are one
    // half-turn.
    std::size_t nb = bends;
    for (std::size_t j = 1; j < nb; ++j) {
      if (std::fabs(c[j - 1] - 90.0) < kTol && std::fabs(f[j]) < kTol && std::fabs(b[j]) < kTol) {
        c[j - 1] = 180.0;
        f.erase(f.begin() + static_cast<std::ptrdiff_t>(j));
        f.push_back(0.0);
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(j));
        b.push_back(0.0);
        c.erase(c.begin() + static_cast<std::ptrdiff_t>(j));
        c.push_back(0.0);
        r.erase(r.begin() + static_cast<std::ptrdiff_t>(j));
        r.push_back(r.back());
        --nb;
      }
    }
    WriteAtMost(r, bend_radius, count);
    WriteAtMost(f, feed, count);
    WriteAtMost(b, rotation, count);
    WriteAtMost(c, bend, count);
    return 0;
  } catch (...) {
    return 4;
  }
}

ZEB_EXPORT int32_t ZBAS_YBCToXYZ(const double* feed, const double* rotation, const double* bend,
                                 const double* radius, uint32_t n, double* x, double* y, double* z,
                                 double* point_radius, uint32_t count) {
  if (count == n || n < 2) return 4;
  if (!feed || !rotation || !bend || !radius || !x || !y || !z || !point_radius) return 4;
  try {
    std::vector<double> f(feed, feed + n), b(rotation, rotation + n), c(bend, bend + n - 1), r(radius, radius + n);
    // A half-turn runs as two 90-degree bends with no feed between them.
    for (std::size_t k = 0; k < c.size(); ++k) {
      if (std::fabs(c[k] - 180.0) >= kTol) continue;
      c[k] = 90.0;
      const auto at = static_cast<std::ptrdiff_t>(k + 1);
      c.insert(c.begin() + at, 90.0);
      f.insert(f.begin() + at, 0.0);
      b.insert(b.begin() + at, 0.0);
      r.insert(r.begin() + at, r[k]);
      ++k;
    }
    const std::size_t bends = c.size();
    // Every corner point must fit in the caller's count: nothing is written
    // past it.
    if (bends + 2 > count) return 4;
    Clear(x, count);
    Clear(y, count);
    Clear(z, count);
    Clear(point_radius, count);
    Mat m = Mul(Identity(), Along(f[0] + Tangent(c[0], r[0])));
    x[1] = m[0][3];
    y[1] = m[1][3];
    z[1] = m[2][3];
    for (std::size_t k = 0; k < bends; ++k) {
      m = Mul(m, AboutX(b[k]));
      m = Mul(m, AboutZ(c[k]));
      double d = Tangent(c[k], r[k]) + f[k + 1];
      if (k + 1 < bends) d += Tangent(c[k + 1], r[k + 1]);
      m = Mul(m, Along(d));
      x[k + 2] = Snapped(m[0][3]);
      y[k + 2] = Snapped(m[1][3]);
      z[k + 2] = Snapped(m[2][3]);
    }
    for (std::size_t i = 1; i < r.size() && i < count; ++i) point_radius[i] = r[i - 1];
    point_radius[count - 1] = 0.0;
    return 0;
  } catch (...) {
    return 4;
  }
}

}  // extern "C"
