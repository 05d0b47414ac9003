// Arcs, helices and spatial arcs on a path channel: their set-ups, their
// per-cycle callbacks and the single moves that run them.
//
// The host has done the geometry: the centre (relative to the start), the
// angle rate (the inverse radius: radians per pulse of path length), the
// ratios and the commanded distances arrive in the command. Each cycle the
// callback turns the channel's path position into the members' offsets
// from the start; one sine and one cosine per segment and cycle.
#include <cmath>

#include "mvx/error_codes.h"
#include "platform/core/numeric.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/group_kernel.h"
#include "simcard/protocol/group_commands.h"

namespace simcard::fw {
namespace {

using platform::TruncToI32;

constexpr FwResult kOk = MVX_SUCCESS;

// The angle the start has turned through at path position s: negative for
// direction byte 1 (clockwise in the plane).
double PlaneAngle(const GroupCommandRecord& c, double s) {
  const double a = s * c.angle_per_unit;
  return c.arc_direction == 1 ? -a : a;
}

// The ellipse ratio of the second plane member (0 runs as a circle).
double EllipseRatio(const GroupCommandRecord& c, int v) {
  const float r = c.ratio[v];
  return r == 0.0f ? 1.0 : static_cast<double>(r);
}

// The plane members' offsets at path position s.
void PlanePoint(const GroupCommandRecord& c, int u, int v, double s, double& x, double& y) {
  const double r = EllipseRatio(c, v);
  const double cu = c.centre[u];
  const double cv = c.centre[v];
  const double x0 = -cu;
  const double y0 = -cv / r;
  const double a = PlaneAngle(c, s);
  const double ca = std::cos(a);
  const double sa = std::sin(a);
  x = ca * x0 - sa * y0 + cu;
  y = (ca * y0 + sa * x0) * r + cv;
}

// The three members' offsets of a spatial arc at path position s.
void SpacePoint(const GroupCommandRecord& c, double s, double out[3]) {
  const double k[3] = {c.ratio[0], c.ratio[1], c.ratio[2]};
  const double start[3] = {-static_cast<double>(c.centre[0]), -static_cast<double>(c.centre[1]),
                           -static_cast<double>(c.centre[2])};
  FwRotateAboutAxis(start, k, s * c.angle_per_unit, out);
  for (int i = 0; i < 3; ++i) out[i] += c.centre[i];
}

std::uint8_t SignOf(double x) { return x > 0.0 ? 1 : (x < 0.0 ? 0xFF : 0); }

int CommandAxisCount(const GroupCommandRecord& c) { return c.axis_count < kMaxAxes ? c.axis_count : kMaxAxes; }

}  // namespace

// ---- Geometry helpers ----

void FwSetPlaneMembers(GroupRecord& G, std::uint32_t plane) {
  switch (plane) {
    case 1: G.plane_u = 1; G.plane_v = 2; break;
    case 2: G.plane_u = 0; G.plane_v = 2; break;
    default: G.plane_u = 0; G.plane_v = 1; break;
  }
}

void FwRotate2D(double scale, double rate, std::uint8_t direction, const double vector[2], double& x, double& y) {
  double a = scale * rate;
  if (direction == 1) a = -a;
  const double ca = std::cos(a);
  const double sa = std::sin(a);
  x = ca * vector[0] - sa * vector[1];
  y = sa * vector[0] + ca * vector[1];
}

void FwRotateAboutAxis(const double v[3], const double k[3], double angle, double out[3]) {
  const double ca = std::cos(angle);
  const double sa = std::sin(angle);
  const double cross[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
  const double dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
  for (int i = 0; i < 3; ++i) out[i] = v[i] * ca + cross[i] * sa + k[i] * dot * (1.0 - ca);
}

bool FwIsArc3D(const GroupCommandRecord& c) {
  // A queued segment names its kind in byte 100; a single move's byte 100
  // is whatever an earlier command left there, so its code decides.
  const std::uint8_t kind = c.code == GPCMD_ADD_PATH ? c.segment_kind : c.code;
  return kind == GPCMD_MOVE_3D_ARC || kind == GPCMD_MOVE_3D_ARC_V;
}

// ---- Set-ups ----

void FwSetupArcSegment(const GroupCommandRecord& c, GroupStatusBlock& status, const SpeedBlock& speed,
                       PathChannel& ch, GroupRecord& G, int k) {
  FwSetupSegment(c, status, speed, ch, G, k, FwIsArc3D(c) ? &FwPathArc3DStep : &FwPathArcStep);
}

void FwSetupHelixSegment(const GroupCommandRecord& c, GroupStatusBlock& status, const SpeedBlock& speed,
                         PathChannel& ch, GroupRecord& G, int k) {
  FwSetupSegment(c, status, speed, ch, G, k, &FwPathHelixStep);
}

// ---- Callbacks ----

void FwPathArcStep(GroupStatusBlock&, const GroupCommandRecord& c, GroupRecord& G, PathChannel& ch, std::uint16_t,
                   int k) {
  const int u = G.plane_u;
  const int v = G.plane_v;
  double x = 0.0;
  double y = 0.0;
  PlanePoint(c, u, v, ch.exact_position, x, y);
  const bool exact_end = FwSegmentLandsOnTarget(G, ch);
  for (int i = 0; i < kMaxAxes; ++i) {
    if (i == u || i == v) {
      const double e = i == u ? x : y;
      FwStoreMemberOffset(G.members, k, i, exact_end ? c.end[i] : TruncToI32(e), e);
    } else {
      FwStoreMemberOffset(G.members, k, i, 0, 0.0);
    }
  }
}

void FwPathHelixStep(GroupStatusBlock&, const GroupCommandRecord& c, GroupRecord& G, PathChannel& ch,
                     std::uint16_t, int k) {
  const int u = G.plane_u;
  const int v = G.plane_v;
  const double s = ch.exact_position;
  double x = 0.0;
  double y = 0.0;
  PlanePoint(c, u, v, s, x, y);
  const bool exact_end = FwSegmentLandsOnTarget(G, ch);
  const int n = CommandAxisCount(c);
  for (int i = 0; i < kMaxAxes; ++i) {
    double e = 0.0;
    if (i == u) {
      e = x;
    } else if (i == v) {
      e = y;
    } else if (i < n) {
      e = static_cast<double>(c.ratio[i]) * s;
    } else {
      FwStoreMemberOffset(G.members, k, i, 0, 0.0);
      continue;
    }
    FwStoreMemberOffset(G.members, k, i, exact_end ? c.end[i] : TruncToI32(e), e);
  }
}

void FwPathArc3DStep(GroupStatusBlock&, const GroupCommandRecord& c, GroupRecord& G, PathChannel& ch,
                     std::uint16_t, int k) {
  double p[3];
  SpacePoint(c, ch.exact_position, p);
  const bool exact_end = FwSegmentLandsOnTarget(G, ch);
  for (int i = 0; i < kMaxAxes; ++i) {
    if (i < 3) {
      FwStoreMemberOffset(G.members, k, i, exact_end ? c.end[i] : TruncToI32(p[i]), p[i]);
    } else {
      FwStoreMemberOffset(G.members, k, i, 0, 0.0);
    }
  }
}

// ---- Moves ----

FwResult GroupKernel::MoveArc(int g, const GroupCommandRecord& c, double probe, SegmentSetup setup) {
  GroupRecord plane;
  FwSetPlaneMembers(plane, fw_.Params().group[g].ref_plane);
  const int u = plane.plane_u;
  const int v = plane.plane_v;
  // A plane member the command does not carry would turn an axis that is
  // not in the move (or none at all).
  if (v >= c.axis_count) return MVX_ERR_GP_INVALID_AXIS_COUNT;
  // The plane members start in the direction the start takes when turned a
  // little along the arc; the others in the direction of their distance.
  std::uint8_t directions[kMaxAxes] = {};
  DistanceDirections(c, directions);
  const double start[2] = {-static_cast<double>(c.centre[u]), -static_cast<double>(c.centre[v])};
  double x = 0.0;
  double y = 0.0;
  FwRotate2D(probe, c.angle_per_unit, c.arc_direction, start, x, y);
  directions[u] = SignOf(x + c.centre[u]);
  directions[v] = SignOf(y + c.centre[v]);
  const FwResult code = CheckMove(g, c, directions);
  if (code != kOk) return code;
  Group(g).plane_u = static_cast<std::uint8_t>(u);
  Group(g).plane_v = static_cast<std::uint8_t>(v);
  StartSingleMove(g, c, setup, directions);
  return kOk;
}

FwResult GroupKernel::MoveArc3D(int g, const GroupCommandRecord& c) {
  if (c.axis_count < 3) return MVX_ERR_GP_INVALID_AXIS_COUNT;
  std::uint8_t directions[kMaxAxes] = {};
  DistanceDirections(c, directions);
  // The same probe as a planar arc's: the start turned by one pulse of arc.
  double p[3];
  SpacePoint(c, 1.0, p);
  for (int i = 0; i < 3; ++i) directions[i] = SignOf(p[i]);
  const FwResult code = CheckMove(g, c, directions);
  if (code != kOk) return code;
  StartSingleMove(g, c, &FwSetupArcSegment, directions);
  return kOk;
}

}  // namespace simcard::fw
