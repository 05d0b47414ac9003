#pragma once
// Arcs as the host sends them: the plane arc's and the spatial arc's
// command records, and the ideal point of each at a path position.
#include <cmath>
#include <cstdint>

#include "group_card.h"
#include "platform/core/numeric.h"

namespace grouptest {

inline constexpr double kPi = 3.141592653589793;

// The geometry as the host sends it: the centre relative to the start in
// the plane members (u, v), the sweep, clockwise for direction 0; the end
// on the circle, the length rounded, the angle rate 1 / radius.
struct Planar {
  double cu, cv;
  double sweep;   // radians
  int direction;  // 0 clockwise (angle byte 1), 1 counter-clockwise (0xFF)
  float ellipse = 1.0f;
};

inline double Radius(const Planar& p) { return std::hypot(p.cu, p.cv); }

// The ideal plane point at path position s, as the host's geometry means it.
inline void IdealPlane(const Planar& p, double s, double& x, double& y) {
  const double r = Radius(p);
  double a = s / r;
  if (p.direction == 0) a = -a;
  const double x0 = -p.cu;
  const double y0 = -p.cv;
  x = std::cos(a) * x0 - std::sin(a) * y0 + p.cu;
  y = std::sin(a) * x0 + std::cos(a) * y0 + p.cv;
}

inline GroupCommandRecord ArcCmd(std::uint8_t code, const Planar& p, int u, int v, int axis_count) {
  GroupCommandRecord c = GroupCmd(code);
  const double r = Radius(p);
  c.axis_count = static_cast<std::uint8_t>(axis_count);
  c.arc_direction = p.direction == 0 ? 1 : 0xFF;
  c.angle_per_unit = 1.0 / r;
  c.path_length = static_cast<std::uint32_t>(r * p.sweep + 0.5);
  c.centre[u] = static_cast<std::int32_t>(p.cu);
  c.centre[v] = static_cast<std::int32_t>(p.cv);
  double x = 0.0;
  double y = 0.0;
  IdealPlane(p, p.sweep * r, x, y);
  c.end[u] = platform::RoundHalfAwayToI32(x);
  c.end[v] = platform::RoundHalfAwayToI32(y);
  c.ratio[u] = 1.0f;
  c.ratio[v] = p.ellipse;
  return c;
}

// ---- Spatial arcs ----

struct Spatial {
  double centre[3];
  double normal[3];  // unit
  double sweep;
};

inline void IdealSpace(const Spatial& a, double s, double out[3]) {
  const double r = std::sqrt(a.centre[0] * a.centre[0] + a.centre[1] * a.centre[1] + a.centre[2] * a.centre[2]);
  const double v[3] = {-a.centre[0], -a.centre[1], -a.centre[2]};
  FwRotateAboutAxis(v, a.normal, s / r, out);
  for (int i = 0; i < 3; ++i) out[i] += a.centre[i];
}

inline GroupCommandRecord Arc3DCmd(std::uint8_t code, const Spatial& a) {
  GroupCommandRecord c = GroupCmd(code);
  const double r = std::sqrt(a.centre[0] * a.centre[0] + a.centre[1] * a.centre[1] + a.centre[2] * a.centre[2]);
  c.axis_count = 3;
  c.arc_direction = 1;
  c.angle_per_unit = 1.0 / r;
  c.path_length = static_cast<std::uint32_t>(r * a.sweep + 0.5);
  c.axis_index = code == GPCMD_MOVE_3D_ARC_V ? 1 : 0;
  double end[3];
  IdealSpace(a, r * a.sweep, end);
  for (int i = 0; i < 3; ++i) {
    c.centre[i] = static_cast<std::int32_t>(a.centre[i]);
    c.end[i] = platform::RoundHalfAwayToI32(end[i]);
    c.ratio[i] = static_cast<float>(a.normal[i]);
  }
  return c;
}

}  // namespace grouptest
