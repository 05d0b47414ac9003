#include "simcard/driver/scara.h"

#include <algorithm>
#include <cmath>

#include "mvx/exports.h"
#include "platform/core/numeric.h"
#include "simcard/driver/geometry.h"

namespace tessa {
namespace {

constexpr double k = kScaraDegToRad;

// The coupling term n * J4 / d; none when the coupling is off or its
// denominator is 0 (an unset denominator would divide by zero).
double CouplingTerm(const GpHandleBlock& g, double j4) {
  if (g.rz_coupling == 0 || g.rz_denominator == 0) return 0.0;
  return static_cast<double>(g.rz_numerator) * j4 / static_cast<double>(g.rz_denominator);
}

double MemberFactor(const GpHandleBlock& g, std::uint32_t m) {
  return m < g.member_count && g.members[m].axis != nullptr ? g.members[m].axis->unit_factor.load() : 1.0;
}

// A NaN counts as a change.
bool Changes(double d) { return d != 0.0; }

using Reader = MvxErrorCode (*)(MvxHandle, double*);

// Reads every member's position in member order, stopping at the first
// failure (the members not read count 0); the code of that read, else 0.
MvxErrorCode ReadJoints(GpHandleBlock& g, Reader read, double joints[4]) {
  for (int m = 0; m < 4; ++m) joints[m] = 0.0;
  for (std::uint32_t m = 0; m < g.member_count && m < 4; ++m) {
    const MvxErrorCode rc = read(g.members[m].axis, &joints[m]);
    if (rc != MVX_SUCCESS) return rc;
  }
  return MVX_SUCCESS;
}

MvxErrorCode WorldPosition(MvxHandle handle, double* world, std::uint32_t count, Reader read) {
  GpHandleBlock* g = GroupOf(handle);
  if (g == nullptr) return MVX_ERR_INVALID_HANDLE;
  if (count != g->member_count) return MVX_ERR_INVALID_PARAM;
  if (world == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  double joints[4];
  const MvxErrorCode rc = ReadJoints(*g, read, joints);
  TessaScaraForward(world, joints, *g);
  return rc;
}

MvxErrorCode ArmPosition(MvxHandle handle, std::uint16_t type, double* point, Reader read) {
  GpHandleBlock* g = GroupOf(handle);
  if (g == nullptr) return MVX_ERR_INVALID_HANDLE;
  if (point == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  double joints[4];
  const MvxErrorCode rc = ReadJoints(*g, read, joints);
  switch (type) {
    case 1: {
      const double a1 = joints[0] * k;
      point[0] = g->arm_length[0] * std::cos(a1);
      point[1] = g->arm_length[0] * std::sin(a1);
      point[2] = 0.0;
      break;
    }
    case 2:
      TessaScaraLinkEnd(point, joints, *g);
      break;
    case 3: {
      double world[4];
      TessaScaraForward(world, joints, *g);
      point[0] = world[0];
      point[1] = world[1];
      point[2] = 0.0;
      break;
    }
    default:
      return MVX_ERR_INVALID_PARAM;
  }
  return rc;
}

}  // namespace

void TessaScaraForward(double w[4], const double j[4], const GpHandleBlock& g) {
  const double a1 = j[0] * k;
  const double a12 = (j[0] + j[1]) * k;
  const double a124 = (j[0] + j[1] + j[3]) * k;
  const double l1 = g.arm_length[0];
  const double l2 = g.arm_length[1];
  const double l3 = g.arm_length[2];
  w[0] = l2 * std::cos(a12) + l1 * std::cos(a1) + l3 * std::cos(a124);
  w[1] = l2 * std::sin(a12) + l1 * std::sin(a1) + l3 * std::sin(a124);
  w[2] = j[2] + CouplingTerm(g, j[3]);
  w[3] = j[0] + j[1] + j[3];
}

void TessaScaraLinkEnd(double p[3], const double j[4], const GpHandleBlock& g) {
  const double a1 = j[0] * k;
  const double a12 = (j[0] + j[1]) * k;
  p[0] = g.arm_length[0] * std::cos(a1) + g.arm_length[1] * std::cos(a12);
  p[1] = g.arm_length[0] * std::sin(a1) + g.arm_length[1] * std::sin(a12);
  p[2] = 0.0;
}

MvxErrorCode TessaScaraInverse(const GpHandleBlock& g, const double w[4], double j[4]) {
  const double l1 = g.arm_length[0];
  const double l2 = g.arm_length[1];
  const double l3 = g.arm_length[2];
  const double rz = w[3] * k;
  const double reach = l2 + l1;
  double x = w[0];
  double y = w[1];
  if (l3 != 0.0) {  // a NaN length counts as one
    x = x - std::cos(rz) * l3;
    y = y - std::sin(rz) * l3;
  }
  double s = x * x + y * y;
  const double r = std::sqrt(s);
  if (r > reach) {
    // The reach that one pulse of J1 sweeps at full stretch.
    const double tolerance = platform::SafeDiv(k, MemberFactor(g, 0), 0.0) * reach;
    if (r - reach > tolerance) return MVX_ERR_RB_AREA_EXCEEDED;
    x = reach * x / r;
    y = reach * y / r;
    s = reach * reach;
  }
  const double two_l1l2 = l1 * l2 * 2;
  double c = (s - (l1 * l1 + l2 * l2)) * platform::SafeDiv(1.0, two_l1l2, 0.0);
  if (std::fabs(c - 1.0) < 1e-7) c = 1.0;
  if (std::fabs(c + 1.0) < 1e-7) c = -1.0;
  // A NaN is outside every area.
  if (!(std::fabs(c) <= 1.0)) return MVX_ERR_RB_AREA_EXCEEDED;
  double e = std::acos(c);
  if (g.hand_mode != 0) e = -e;
  const double a = l2 * std::cos(e) + l1;
  const double b = l2 * std::sin(e);
  const double t = std::atan2(a * y - b * x, a * x + b * y);
  j[0] = t / k;
  j[1] = e / k;
  j[3] = ((rz - e) - t) / k;
  j[2] = w[2] - CouplingTerm(g, j[3]);
  return MVX_SUCCESS;
}

MvxErrorCode TessaScaraJointLimits(const GpHandleBlock& g, const double j[4], std::uint32_t* member) {
  MvxErrorCode result = MVX_SUCCESS;
  const auto axis = [&](std::uint32_t m) -> const AxHandleBlock* {
    return m < g.member_count ? g.members[m].axis : nullptr;
  };
  for (std::uint32_t m = 0; m < 4; ++m) {
    const AxHandleBlock* a = axis(m);
    if (a == nullptr) continue;
    const double p = a->unit_factor * j[m];
    if (a->soft_limit_neg_enable == 1 && static_cast<double>(a->soft_limit_neg) >= p) {
      result = MVX_ERR_NEGATIVE_SOFT_LIMIT_EXCEEDED;
      if (member != nullptr) *member = m;
    }
  }
  for (std::uint32_t m = 0; m < 4; ++m) {
    const AxHandleBlock* a = axis(m);
    if (a == nullptr) continue;
    const double p = a->unit_factor * j[m];
    if (a->soft_limit_pos_enable == 1 && p >= static_cast<double>(a->soft_limit_pos)) {
      result = MVX_ERR_POSITIVE_SOFT_LIMIT_EXCEEDED;
      if (member != nullptr) *member = m;
    }
  }
  return result;
}

MvxErrorCode TessaScaraCheckTarget(GpHandleBlock& g, const double target[4], const double* centre,
                                   std::uint8_t kind) {
  const bool arc = kind == kScaraArc || kind == kScaraArcThousandths;
  const bool thousandths = kind >= kScaraLineThousandths && kind <= kScaraArcThousandths;
  double t[4];
  double c[3] = {};
  for (int i = 0; i < 4; ++i) t[i] = thousandths ? target[i] / 1000 : target[i];
  if (arc && centre != nullptr) {
    for (int i = 0; i < 3; ++i) c[i] = thousandths ? centre[i] / 1000 : centre[i];
  }
  double p[4];
  if (const MvxErrorCode rc = Mvx_RbGetCmdPosition(&g, p, 4); rc != MVX_SUCCESS) return rc;
  if (kind > kScaraArcThousandths) return MVX_SUCCESS;
  const double dz = t[2] - p[2];
  bool others = Changes(t[0] - p[0]) || Changes(t[1] - p[1]) || Changes(t[3] - p[3]);
  if (arc && centre != nullptr) others = others || Changes(c[0] - p[0]) || Changes(c[1] - p[1]) || Changes(c[2] - p[2]);
  // With the coupling on, Z moves alone or not at all.
  const bool coupling_refuses = g.rz_coupling == 1 && Changes(dz) && others;
  const bool point_to_point = kind == kScaraPointToPoint || kind == kScaraPointToPointThousandths;
  if (point_to_point && coupling_refuses) return MVX_ERR_INVALID_ROBOT_POINT;
  double joints[4];
  if (TessaScaraInverse(g, t, joints) != MVX_SUCCESS) return MVX_ERR_INVALID_ROBOT_POINT;
  if (TessaScaraJointLimits(g, joints, nullptr) != MVX_SUCCESS) return MVX_ERR_ROBOT_ANGLE_EXCEEDED;
  if (coupling_refuses) return MVX_ERR_INVALID_ROBOT_POINT;
  return MVX_SUCCESS;
}

MvxErrorCode TessaScaraCheckHand(GpHandleBlock& g) {
  double joints[4];
  if (const MvxErrorCode rc = ReadJoints(g, &Mvx_AxGetCmdPosition, joints); rc != MVX_SUCCESS) return rc;
  const bool wrong = g.hand_mode == 0 ? joints[1] < 0.0 : joints[1] > 0.0;
  return wrong ? MVX_ERR_RB_CURRENT_HAND_DIRECTION_INVALID : MVX_SUCCESS;
}

namespace {

// The most a joint may move in one cycle of the card: 1 degree for the
// angles (the card stops a joint that turns faster), and for every joint
// what its maximum velocity allows, when it has one.
double MostPerCycle(const GpHandleBlock& g, std::uint32_t m) {
  double most = m == 2 ? HUGE_VAL : 1.0;
  const AxHandleBlock* a = m < g.member_count ? g.members[m].axis : nullptr;
  if (a != nullptr && a->max_vel > 0 && a->unit_factor > 0.0) {
    most = std::min(most, static_cast<double>(a->max_vel) / a->unit_factor / 1000.0);
  }
  return most;
}

// An angle within 180 degrees of `near`, as the card takes each solved one.
double Near(double angle, double near) {
  if (!std::isfinite(angle) || !std::isfinite(near)) return angle;
  angle -= std::round((angle - near) / 360.0) * 360.0;
  return angle;
}

}  // namespace

namespace {

// The way from world point `from` (joints `from_j`) of `length` run at
// `velocity` a second, its point at share f given by `point`: sampled one
// point a cycle and solved as the card does; the codes of the way checks.
template <typename Point>
MvxErrorCode CheckWay(GpHandleBlock& g, const double from_j[4], double length, double velocity, Point point) {
  const double per_cycle = velocity / 1000.0;
  if (!(length > 0.0) || !(per_cycle > 0.0)) return MVX_SUCCESS;
  // One point a cycle, at most a million points: a longer way is sampled
  // more coarsely, each step allowed as many cycles' turn as it spans.
  constexpr double kMostPoints = 1e6;
  const double points = std::min(kMostPoints, std::ceil(length / per_cycle));
  const double cycles_per_point = length / per_cycle / points;
  double most[4];
  for (std::uint32_t m = 0; m < 4; ++m) most[m] = MostPerCycle(g, m) * cycles_per_point;
  double prev[4];
  for (int m = 0; m < 4; ++m) prev[m] = from_j[m];
  const auto n = static_cast<std::int64_t>(points);
  for (std::int64_t i = 1; i <= n; ++i) {
    double p[4];
    point(static_cast<double>(i) / points, p);
    double j[4];
    if (TessaScaraInverse(g, p, j) != MVX_SUCCESS) return MVX_ERR_INVALID_ROBOT_POINT;
    j[0] = Near(j[0], prev[0]);
    j[1] = Near(j[1], prev[1]);
    j[3] = p[3] - j[0] - j[1];
    j[2] = p[2] - CouplingTerm(g, j[3]);
    for (int m = 0; m < 4; ++m) {
      if (std::fabs(j[m] - prev[m]) > most[m]) return MVX_ERR_RB_SPEED_TOO_HIGH;
    }
    for (int m = 0; m < 4; ++m) prev[m] = j[m];
  }
  return MVX_SUCCESS;
}

}  // namespace

MvxErrorCode TessaScaraCheckLineWay(GpHandleBlock& g, const double target[4], double velocity) {
  double from_j[4];
  if (const MvxErrorCode rc = ReadJoints(g, &Mvx_AxGetCmdPosition, from_j); rc != MVX_SUCCESS) return rc;
  double from[4];
  TessaScaraForward(from, from_j, g);
  double d[4];
  for (int i = 0; i < 4; ++i) d[i] = target[i] - from[i];
  // The card runs the line's length as the larger of its way in space and
  // the turn of RZ, at `velocity` of it a second.
  const double length = std::max(std::fabs(d[3]), std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
  return CheckWay(g, from_j, length, velocity, [&](double f, double p[4]) {
    for (int c = 0; c < 4; ++c) p[c] = from[c] + d[c] * f;
  });
}

MvxErrorCode TessaScaraCheckArcWay(GpHandleBlock& g, const double centre[2], double sweep, const double end[4],
                                   double velocity) {
  double from_j[4];
  if (const MvxErrorCode rc = ReadJoints(g, &Mvx_AxGetCmdPosition, from_j); rc != MVX_SUCCESS) return rc;
  double from[4];
  TessaScaraForward(from, from_j, g);
  const PlaneAxes ax = ReferencePlaneAxes(g.ref_plane);
  const double radius = std::hypot(centre[0], centre[1]);
  const double a0 = std::atan2(-centre[1], -centre[0]);
  // Clockwise (direction 0) runs the plane's angle down.
  return CheckWay(g, from_j, radius * std::fabs(sweep), velocity, [&](double f, double p[4]) {
    for (int c = 0; c < 4; ++c) p[c] = from[c] + end[c] * f;
    const double a = a0 - sweep * f;
    p[ax.first] = from[ax.first] + centre[0] + radius * std::cos(a);
    p[ax.second] = from[ax.second] + centre[1] + radius * std::sin(a);
  });
}

}  // namespace tessa

using tessa::GroupOf;
using tessa::TessaExport;

MVX_BEGIN_C

MvxErrorCode Mvx_RbGetWorldPosFromJoint(MvxHandle robot, const double* joints, double* world) {
  return TessaExport([&]() -> MvxErrorCode {
    const tessa::GpHandleBlock* g = GroupOf(robot);
    if (g == nullptr) return MVX_ERR_INVALID_HANDLE;
    if (joints == nullptr || world == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    tessa::TessaScaraForward(world, joints, *g);
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_RbGetActualPosition(MvxHandle robot, double* world, uint32_t count) {
  return TessaExport([&] { return tessa::WorldPosition(robot, world, count, &Mvx_AxGetActualPosition); });
}

MvxErrorCode Mvx_RbGetCmdPosition(MvxHandle robot, double* world, uint32_t count) {
  return TessaExport([&] { return tessa::WorldPosition(robot, world, count, &Mvx_AxGetCmdPosition); });
}

MvxErrorCode Mvx_RbGetArmActualPosition(MvxHandle robot, uint16_t type, double* point) {
  return TessaExport([&] { return tessa::ArmPosition(robot, type, point, &Mvx_AxGetActualPosition); });
}

MvxErrorCode Mvx_RbGetArmCmdPosition(MvxHandle robot, uint16_t type, double* point) {
  return TessaExport([&] { return tessa::ArmPosition(robot, type, point, &Mvx_AxGetCmdPosition); });
}

MVX_END_C
