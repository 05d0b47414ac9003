#pragma once
// A periodic CAM table that a test downloads: a hump of height `amplitude`
// over one period, flat at both ends, given as three user points; and the
// steepest slope and fastest change of slope of the curve the card makes
// of user points (each point (m, s, w, k) gives the control points
// (m - w, s - k w), (m, s), (m + w, s + k w), and every four consecutive
// control points one uniform cubic B-spline piece), with room for rounding.
#include <algorithm>
#include <cmath>

namespace camshape {

// The user points of the hump: master, slave, width and slope of each.
struct HumpPoints {
  double master[3], slave[3], width[3], slope[3];
};

inline HumpPoints Hump(double length, double amplitude, double width) {
  return {{0.0, length / 2, length}, {0.0, amplitude, 0.0}, {width, width, width}, {0.0, 0.0, 0.0}};
}

// What a follower of the table may do per pulse of its master.
struct Shape {
  double gain = 0.0;       // |slave / master| slope, at most
  double curvature = 0.0;  // change of that slope per master pulse, at most
};

// The margins a measured shape is given for the card's rounding.
inline Shape WithRoom(double gain, double curvature) { return {gain * 1.5 + 0.01, curvature * 1.5 + 1e-6}; }

inline Shape OfPoints(const HumpPoints& h) {
  double x[9], y[9];
  for (int p = 0; p < 3; ++p) {
    const double a = h.slave[p] - h.slope[p] * h.width[p];
    x[3 * p] = h.master[p] - h.width[p];
    y[3 * p] = a;
    x[3 * p + 1] = h.master[p];
    y[3 * p + 1] = h.slave[p];
    x[3 * p + 2] = h.master[p] + h.width[p];
    y[3 * p + 2] = 2 * h.slave[p] - a;
  }
  double gain = 0.0, curvature = 0.0;
  for (int w = 0; w + 3 < 9; ++w) {
    for (int k = 0; k <= 400; ++k) {
      const double t = k / 400.0, u = 1 - t;
      // The piece's first and second derivatives by its parameter.
      const double d1[4] = {-3 * u * u, 9 * t * t - 12 * t, -9 * t * t + 6 * t + 3, 3 * t * t};
      const double d2[4] = {6 * u, 18 * t - 12, -18 * t + 6, 6 * t};
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      for (int j = 0; j < 4; ++j) {
        x1 += d1[j] * x[w + j] / 6;
        y1 += d1[j] * y[w + j] / 6;
        x2 += d2[j] * x[w + j] / 6;
        y2 += d2[j] * y[w + j] / 6;
      }
      if (std::fabs(x1) < 1e-9) continue;
      gain = std::max(gain, std::fabs(y1 / x1));
      curvature = std::max(curvature, std::fabs((x1 * y2 - y1 * x2) / (x1 * x1 * x1)));
    }
  }
  return WithRoom(gain, curvature);
}

}  // namespace camshape
