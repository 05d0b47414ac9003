// The SCARA robot's paths: Mvx_RbAddPath queues one segment per call in
// world coordinates (thousandths of a user unit, absolute in the segment),
// checked with the robot's inverse kinematics and planned with the group
// path's planners; the path-buffer exports reset, start (whole or a
// repeated range, after replaying a loaded path file), and report the
// running entry and any queued entry in world values.
//
// A robot path always starts at the robot's world command position; its
// running end point (thousandths) advances by every motion segment.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/states.h"
#include "platform/core/numeric.h"
#include "simcard/driver/geometry.h"
#include "simcard/driver/group_handles.h"
#include "simcard/driver/group_moves.h"
#include "simcard/driver/group_paths.h"
#include "simcard/driver/path_plan.h"
#include "simcard/driver/pipe_client.h"
#include "simcard/driver/robot.h"
#include "simcard/driver/scara.h"
#include "simcard/protocol/control_codes.h"

namespace tessa {
namespace {

namespace cc = simcard;

// Robot path commands.
constexpr std::uint16_t kRbEnd = MVX_RBPATH_END;
constexpr std::uint16_t kRbDwell = MVX_RBPATH_DELAY;
constexpr std::uint16_t kRbOutput = MVX_RBPATH_DO;
// A segment and a path file carry the code + 160.
constexpr std::uint16_t kRbWireOffset = 160;
// The path planner's codes of an end and a dwell.
constexpr std::uint16_t kPlanEnd = MVX_PATH_END;
constexpr std::uint16_t kPlanDwell = MVX_PATH_DELAY;

constexpr unsigned kRbMembers = 4;

bool IsMotion(std::uint16_t c) { return c >= MVX_RBPATH_ABSPTP && c <= MVX_RBPATH_ARC3P_D1; }
bool IsArcCode(std::uint16_t c) { return c >= MVX_RBPATH_ABSARC_D0 && c <= MVX_RBPATH_ARC3P_D1; }
bool IsThreePoint(std::uint16_t c) { return c >= MVX_RBPATH_ABSARC3P_D0 && c <= MVX_RBPATH_ARC3P_D1; }
bool UsesEnd(std::uint16_t c) { return c != kRbEnd && c != kRbDwell; }
// Arcs of sign +1: 7, 8, 11, 12; of sign -1: 9, 10, 13, 14.
int ArcSign(std::uint16_t c) { return ((c - MVX_RBPATH_ABSARC_D0) / 2) % 2 == 0 ? 1 : -1; }

unsigned MembersNeeded(std::uint16_t c) {
  if (c == kRbEnd || c == kRbDwell || c == kRbOutput) return 0;
  if (IsMotion(c)) return kRbMembers;
  return 2;  // joint moves and every refused code
}

// The segment's coordinates: odd codes 3 to 13 absolute, even ones and the
// codes not listed relative; end, dwell and output keep the path's.
bool AbsoluteCoords(std::uint16_t c, const GpHandleBlock& g) {
  if (c == kRbEnd || c == kRbDwell || c == kRbOutput) return g.path_coord_mode == kPathAbsolute;
  return IsMotion(c) && c % 2 == 1;
}

// A robot bound in pulses per second (or squared) over F, in thousandths,
// truncated; as a word it is at most the largest one (a small F must not
// turn a large bound into none).
double PerThousand(double pulses, double factor) {
  return std::trunc(platform::SafeDiv(pulses, factor, 0.0) * 1000.0);
}
std::int32_t BoundWord(double bound) { return bound >= 2147483647.0 ? 2147483647 : platform::TruncToI32(bound); }

// A scaled value in thousandths, rounded; false when it leaves the 32-bit
// range (or is no number).
bool Thousandths(double value, std::int32_t& out) {
  return TessaPositionPulses(value * 1000.0, &out);
}

bool Fits32(std::int64_t v) { return v >= -2147483648LL && v <= 2147483647LL; }

// One point of the segment: its absolute value a and its distance d from
// `prev`, both in thousandths.
bool Point(double value, bool absolute, std::int32_t prev, std::int32_t& a, std::int32_t& d) {
  std::int32_t v = 0;
  if (!Thousandths(value, v)) return false;
  const std::int64_t other = absolute ? static_cast<std::int64_t>(v) - prev : static_cast<std::int64_t>(prev) + v;
  if (!Fits32(other)) return false;
  a = absolute ? v : static_cast<std::int32_t>(other);
  d = absolute ? static_cast<std::int32_t>(other) : v;
  return true;
}

MvxErrorCode PathStatus(GpHandleBlock& g, cc::GpPathStatusRequest& r) {
  r = cc::GpPathStatusRequest{};
  return GpRequest(g, cc::IOCTL_GP_GET_PATH_STATUS, r);
}

// What one call builds its segment from.
struct RobotSegment {
  std::uint16_t code = 0;
  bool absolute = false;
  std::uint8_t blend = kBlendNone;
  bool first = false;
  double fhs = 0.0;  // thousandths per second (a dwell's value as given)
  double fls = 0.0;
};

// Builds one robot segment into `s` (zero on entry); the robot's
// blend state and running end point change only when it is built whole.
// `nothing` is set for a motion segment of no length: nothing is sent.
MvxErrorCode BuildRobotSegment(GpHandleBlock& g, const RobotSegment& seg, const double* end, const double* centre,
                               cc::PathSegment& s, bool& nothing) {
  const unsigned n = g.member_count < kMaxAxesPerGroup ? g.member_count : kMaxAxesPerGroup;
  const std::uint16_t c = seg.code;
  SegmentGeometry geo;
  geo.axis_count = static_cast<std::uint8_t>(n);
  std::int32_t abs_end[kMaxAxesPerGroup] = {};
  std::int32_t abs_centre[3] = {};
  const std::int32_t* prev = g.blend.end_point;

  // Points.
  if (c == kRbOutput) {
    for (unsigned j = 0; j < n; ++j) {
      if (!TessaFitsPulseRange(end[j])) return MVX_ERR_INVALID_INPUT_PARAM;
      abs_end[j] = TessaTrunc(end[j]);
    }
  } else if (UsesEnd(c)) {
    for (unsigned j = 0; j < n; ++j) {
      if (!Point(end[j], seg.absolute, prev[j], abs_end[j], geo.end[j])) return MVX_ERR_INVALID_INPUT_PARAM;
      if (IsArcCode(c) && j < 3 && !Point(centre[j], seg.absolute, prev[j], abs_centre[j], geo.centre[j]))
        return MVX_ERR_INVALID_INPUT_PARAM;
    }
    if (IsThreePoint(c)) {
      // The centre of the circle through the start, the middle point and
      // the end replaces the middle point in the plane.
      double middle[kMaxAxesPerGroup] = {};
      double to[kMaxAxesPerGroup] = {};
      for (unsigned j = 0; j < n; ++j) {
        to[j] = geo.end[j];
        if (j < 3) middle[j] = geo.centre[j];
      }
      double solved[2] = {};
      if (SolveCircleCentre2D(middle, to, n, g.ref_plane, solved) != MVX_SUCCESS) return MVX_ERR_INVALID_INPUT_PARAM;
      if (!TessaFitsPulseRange(solved[0]) || !TessaFitsPulseRange(solved[1])) return MVX_ERR_INVALID_INPUT_PARAM;
      const PlaneAxes p = ReferencePlaneAxes(g.ref_plane);
      geo.centre[p.first] = TessaTrunc(solved[0]);
      geo.centre[p.second] = TessaTrunc(solved[1]);
      const std::int64_t c1 = static_cast<std::int64_t>(geo.centre[p.first]) + prev[p.first];
      const std::int64_t c2 = static_cast<std::int64_t>(geo.centre[p.second]) + prev[p.second];
      if (!Fits32(c1) || !Fits32(c2)) return MVX_ERR_INVALID_INPUT_PARAM;
      abs_centre[p.first] = static_cast<std::int32_t>(c1);
      abs_centre[p.second] = static_cast<std::int32_t>(c2);
    }
  }

  // Geometry and the target check.
  if (IsMotion(c)) {
    std::uint8_t kind = kScaraLineThousandths;
    if (c <= 4) {
      ComputeDirectRatios(geo);
      kind = kScaraPointToPointThousandths;
    } else if (c <= 6) {
      ComputeLineDirection(geo);
    } else {
      const MemberFactors f = TessaGpMemberFactors(g);
      if (const std::uint32_t rc = ComputeRobotPlanarArc(f.member, geo, ArcSign(c), g.ref_plane); rc != MVX_SUCCESS)
        return rc;
      kind = kScaraArcThousandths;
    }
    double target[4];
    double world_centre[3];
    for (unsigned j = 0; j < 4; ++j) target[j] = abs_end[j];
    for (unsigned j = 0; j < 3; ++j) world_centre[j] = abs_centre[j];
    if (const MvxErrorCode rc = TessaScaraCheckTarget(g, target, IsArcCode(c) ? world_centre : nullptr, kind);
        rc != MVX_SUCCESS)
      return rc;
    if (geo.length == 0) {
      nothing = true;
      return MVX_SUCCESS;
    }
  } else if (c == kRbOutput) {
    geo.length = platform::TruncToU32(seg.fhs);
  } else if (c != kRbEnd && c != kRbDwell) {
    return MVX_ERR_INVALID_ROBOT_COMMAND;
  }

  // The profile, planned in thousandths with the S-curve at 50 %.
  MoveProfile profile{};
  PathBlendState next = g.blend;
  if (c != kRbOutput) {
    const MoveProfile world = TessaRbWorldProfile(g);
    PathPlanSettings set;
    set.profile.vel_low = static_cast<std::uint32_t>(world.start_vel);
    set.profile.vel_high = static_cast<std::uint32_t>(world.drive_vel);
    set.profile.acc = static_cast<std::uint32_t>(world.acc);
    set.profile.dec = static_cast<std::uint32_t>(world.dec);
    // The jerk mode as it is: scaled like a velocity it would vanish for
    // factors above 1000 and lose the S-curve.
    set.profile.jerk_mode = g.profile.jerk_mode;
    set.profile.scurve_percent = 50.0f;
    set.speed_forward = g.speed_forward != 0;
    set.max_acc = BoundWord(PerThousand(static_cast<double>(g.max_acc), g.unit_factor));
    set.max_vel = BoundWord(PerThousand(static_cast<double>(g.members[0].axis->max_vel), g.unit_factor));
    set.robot = true;
    PathSegmentPlan plan;
    plan.code = c == kRbEnd ? kPlanEnd : (c == kRbDwell ? kPlanDwell : c);
    plan.fh = seg.fhs;
    plan.fl = seg.fls;
    plan.length = geo.length;
    plan.blend_mode = seg.blend;
    plan.first = seg.first;
    bool use_fl = false;
    if (const std::uint32_t rc = PlanPathSegment(profile, set, plan, use_fl, next); rc != MVX_SUCCESS) return rc;
  }

  // The wire record.
  s.command = static_cast<std::uint8_t>((c + kRbWireOffset) & 0xFF);
  s.blend_mode = seg.blend;
  s.axis_count = static_cast<std::uint16_t>(n);
  s.group_token = g.token;
  TessaFillProfileWords(s, profile);
  if (c == kRbOutput) {
    for (unsigned j = 0; j < n; ++j) s.end[j] = abs_end[j];
    s.length = static_cast<std::int32_t>(geo.length);
  } else if (IsMotion(c)) {
    for (unsigned j = 0; j < n; ++j) {
      s.end[j] = abs_end[j];
      s.ratio[j] = geo.ratio[j];
    }
    if (IsArcCode(c)) {
      for (int j = 0; j < 3; ++j) s.center[j] = abs_centre[j];
      s.radius = geo.radius;
      s.inverse_radius = geo.inverse_radius;
    }
    s.length = static_cast<std::int32_t>(geo.length);
    // The running end point goes on by the distance, in both modes.
    for (unsigned j = 0; j < n; ++j)
      next.end_point[j] = static_cast<std::int32_t>(static_cast<std::uint32_t>(next.end_point[j]) +
                                                    static_cast<std::uint32_t>(geo.end[j]));
  }
  g.blend = next;
  return MVX_SUCCESS;
}

MvxErrorCode AddRobotPath(MvxHandle handle, std::uint16_t command, std::uint16_t merge, double fh, double fl,
                          const double* end, const double* centre, std::uint32_t* count) {
  // 1, 2, 3: the robot, the arrays and the count.
  MvxErrorCode rc = MVX_SUCCESS;
  GpHandleBlock* g = TessaOpenRobot(handle, &rc);
  if (g == nullptr) return rc;
  g->last_move_kind = kRbWorldMove;
  if (end == nullptr && UsesEnd(command)) return MVX_ERR_INVALID_INPUT_PARAM;
  if (IsArcCode(command) && centre == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  if (count == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  const unsigned n = g->member_count < kMaxAxesPerGroup ? g->member_count : kMaxAxesPerGroup;
  if (*count > n) {
    *count = n;
    return MVX_ERR_INVALID_INPUT_PARAM;
  }
  // The members the code needs (each with a record of this process).
  if (n < MembersNeeded(command) || n == 0) return MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP;
  for (unsigned i = 0; i < n; ++i) {
    if (g->members[i].axis == nullptr) return MVX_ERR_INVALID_HANDLE;
  }

  // 5, 6: the coordinates and the velocities.
  RobotSegment seg;
  seg.code = command;
  seg.absolute = AbsoluteCoords(command, *g);
  if (!std::isfinite(fh) || !std::isfinite(fl)) return MVX_ERR_INVALID_INPUT_PARAM;
  seg.fhs = command == kRbDwell ? fh : fh * 1000.0;
  seg.fls = (fh < fl ? fh : fl) * 1000.0;
  const double F = g->unit_factor;
  if (seg.fhs > PerThousand(static_cast<double>(g->members[0].axis->max_vel), F) || fh < 0.0)
    return MVX_ERR_INVALID_PATH_VEL_HIGH;
  if (seg.fls > PerThousand(static_cast<double>(g->max_vel), F) || fl < 0.0) return MVX_ERR_INVALID_PATH_VEL_HIGH;

  // The blend mode (no blend time on the robot).
  seg.blend = merge != 0 ? kBlendMerge : kBlendNone;
  const bool forward = g->speed_forward != 0;
  if (seg.blend == kBlendNone && g->profile.jerk_mode != 0 && forward) return MVX_ERR_JERK_NOT_SUPPORTED;
  if (seg.blend == kBlendMerge && forward) return MVX_ERR_SPEED_FORWARD_NOT_SUPPORTED_IN_MODE;

  // The path buffer and the robot's state (a running path is continued).
  cc::GpPathStatusRequest status{};
  if (const MvxErrorCode st = PathStatus(*g, status); st != MVX_SUCCESS) return st;
  std::uint16_t state = 0;
  if (const MvxErrorCode st = TessaGpGetState(*g, &state); st != MVX_SUCCESS) return st;
  if (state == MVX_GP_STATE_PATH || state == MVX_GP_STATE_BUSY) g->path_restart = 0;

  // A new path at the robot's world position, or the same
  // coordinates as the entries still waiting.
  if (command != kRbOutput) {
    if (g->path_restart != 0 && status.queued == 0) {
      for (std::int32_t& e : g->blend.end_point) e = 0;
      double p[kRbMembers] = {};
      if (const MvxErrorCode st = Mvx_RbGetCmdPosition(g, p, kRbMembers); st != MVX_SUCCESS) return st;
      for (unsigned i = 0; i < n && i < kRbMembers; ++i) g->cmd_positions[i] = TessaTrunc(p[i] * 1000.0);
      for (unsigned i = 0; i < kMaxAxesPerGroup; ++i) g->blend.end_point[i] = g->cmd_positions[i];
      ResetPathBlend(g->blend);
      seg.blend = kBlendMerge;
      seg.first = true;
    } else if (status.queued != 0 && (seg.absolute ? kPathAbsolute : kPathRelative) != g->path_coord_mode) {
      return MVX_ERR_INVALID_INPUT_PARAM;  // a path is absolute or relative as a whole
    }
    g->path_coord_mode = seg.absolute ? kPathAbsolute : kPathRelative;
  }

  // One batch of no segment or one.
  auto batch = std::make_unique<cc::PathBatch>();
  std::memset(batch.get(), 0, sizeof *batch);
  batch->device_number = g->device_number;
  batch->group_token = g->token;
  batch->count = *count / n;
  if (batch->count == 1) {
    bool nothing = false;
    if (const MvxErrorCode st = BuildRobotSegment(*g, seg, end, centre, batch->segments[0], nothing);
        st != MVX_SUCCESS)
      return st;
    if (nothing) return MVX_SUCCESS;
  }
  if (const MvxErrorCode st = TessaRequest(g->pipe, cc::IOCTL_GP_ADD_PATH, batch.get()); st != MVX_SUCCESS)
    return st;
  g->last_path_command = static_cast<std::uint16_t>(command + kRbWireOffset);
  if (command != kRbEnd && command != kRbDwell && command != kRbOutput) g->path_restart = 0;
  return MVX_SUCCESS;
}

// The robot code of a queued entry's kind: for the path status (by the
// path's coordinates and the entry's direction) and for the entry status
// (the code + 160, arcs as those of sign -1).
std::uint32_t RobotCodeOfKind(std::uint32_t kind, bool relative, bool positive) {
  switch (kind) {
    case 96: return kRbDwell;
    case 111: return kRbEnd;
    case 128: return kRbOutput;
    case 131: return relative ? 2 : 1;
    case 133: return relative ? 4 : 3;
    case 135: return relative ? 6 : 5;
    case 137: return positive ? (relative ? 8 : 7) : (relative ? 10 : 9);
    case 142: return positive ? (relative ? 12 : 11) : (relative ? 14 : 13);
    default: return kind >= kRbWireOffset ? kind - kRbWireOffset : kind;
  }
}

std::uint32_t RobotEntryCodeOfKind(std::uint32_t kind, bool relative) {
  switch (kind) {
    case 96: return 180;
    case 111: return 160;
    case 128: return 181;
    case 131: return relative ? 162 : 161;
    case 133: return relative ? 164 : 163;
    case 135: return relative ? 166 : 165;
    case 137: return relative ? 170 : 169;
    case 142: return relative ? 174 : 173;
    default: return kind;
  }
}

}  // namespace
}  // namespace tessa

using tessa::GpHandleBlock;
using tessa::TessaExport;
namespace cc = simcard;

MVX_BEGIN_C

MvxErrorCode Mvx_RbAddPath(MvxHandle robot, uint16_t command, uint16_t merge, double fh, double fl,
                           const double* end, const double* centre, uint32_t* count) {
  return TessaExport([&] { return tessa::AddRobotPath(robot, command, merge, fh, fl, end, centre, count); });
}

MvxErrorCode Mvx_RbResetPath(MvxHandle* robot) {
  return TessaExport([&]() -> MvxErrorCode {
    if (robot == nullptr) return MVX_ERR_INVALID_HANDLE;
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::TessaOpenRobot(*robot, &rc);
    if (g == nullptr) return rc;
    return tessa::TessaResetPath(*g);
  });
}

MvxErrorCode Mvx_RbMovePath(MvxHandle robot, uint64_t path) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::TessaOpenRobot(robot, &rc);
    if (g == nullptr) return rc;
    return tessa::TessaMovePath(*g, path);
  });
}

MvxErrorCode Mvx_RbMoveSelPath(MvxHandle robot, uint64_t path, uint32_t first, uint32_t last, uint8_t runs) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::TessaOpenRobot(robot, &rc);
    if (g == nullptr) return rc;
    // Unlike a group's, a robot's range may be of an absolute path.
    return tessa::TessaMoveSelPath(*g, path, first, last, runs, false);
  });
}

MvxErrorCode Mvx_RbGetPathStatus(MvxHandle robot, uint32_t* index, uint32_t* command, uint32_t* remaining,
                                 uint32_t* free_slots) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::TessaOpenRobot(robot, &rc);
    if (g == nullptr) return rc;
    if (index == nullptr || command == nullptr || remaining == nullptr || free_slots == nullptr)
      return MVX_ERR_INVALID_INPUT_PARAM;
    cc::GpPathStatusRequest r{};
    if (const MvxErrorCode st = tessa::PathStatus(*g, r); st != MVX_SUCCESS) return st;
    *index = r.index;
    *remaining = r.queued;
    *free_slots = r.free_slots;
    *command = tessa::RobotCodeOfKind(r.kind, g->path_coord_mode == tessa::kPathRelative, (r.direction & 0xFF) == 1);
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_RbGetPathIndexStatus(MvxHandle robot, uint32_t index, uint16_t* command, int16_t* direction,
                                      double* fh, double* fl, double* end_points, double* centre,
                                      uint32_t* axis_count) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::TessaOpenRobot(robot, &rc);
    if (g == nullptr) return rc;
    if (index > tessa::kPathLastIndexQuery) return MVX_ERR_INVALID_INPUT_PARAM;
    if (command == nullptr || direction == nullptr || fh == nullptr || fl == nullptr || end_points == nullptr ||
        centre == nullptr || axis_count == nullptr)
      return MVX_ERR_INVALID_INPUT_PARAM;
    cc::GpPathIndexStatusRequest r{};
    r.index = index;
    const MvxErrorCode st = tessa::GpRequest(*g, cc::IOCTL_GP_GET_PATH_INDEX_STATUS, r);
    if (st != MVX_SUCCESS) return st;
    // A robot entry holds world values in thousandths (velocities in
    // thousandths per second); an output entry its output words and a
    // dwell its time as they were given.
    const bool outputs = r.kind == 128;
    const bool dwell = r.kind == 96;
    const std::uint32_t n = g->member_count < tessa::kMaxAxesPerGroup ? g->member_count : tessa::kMaxAxesPerGroup;
    *axis_count = n;
    for (std::uint32_t i = 0; i < n; ++i) {
      end_points[i] = outputs ? static_cast<double>(r.end[i]) : r.end[i] / 1000.0;
      if (i < 3) centre[i] = r.center[i] / 1000.0;
    }
    *fh = dwell ? static_cast<double>(r.drive_vel) : r.drive_vel / 1000.0;
    *fl = r.start_vel / 1000.0;
    *direction = r.direction != 1 ? 1 : 0;
    *command = static_cast<std::uint16_t>(
        tessa::RobotEntryCodeOfKind(r.kind, g->path_coord_mode == tessa::kPathRelative));
    return MVX_SUCCESS;
  });
}

MVX_END_C
