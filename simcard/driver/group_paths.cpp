// Mvx_GpAddPath: the checks in their order, the start of a path, the
// segments of a call in batches, and per segment its points, geometry,
// profile and wire record.
//
// The caller's arrays are read only, and only as far as the command needs
// them. Every value the caller gives is tested before it is used: a value
// that is not a finite number answers MVX_ERR_INVALID_INPUT_PARAM.
#include "simcard/driver/group_paths.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/states.h"
#include "platform/core/numeric.h"
#include "simcard/driver/group_handles.h"
#include "simcard/driver/group_moves.h"
#include "simcard/driver/path_plan.h"
#include "simcard/driver/pipe_client.h"
#include "simcard/protocol/control_codes.h"

namespace tessa {
namespace {

using G = PathGeometry;
using P = PathCoords;

constexpr std::uint16_t kCodeEnd = MVX_PATH_END;
constexpr std::uint16_t kCodeDwell = MVX_PATH_DELAY;
constexpr std::uint16_t kCodeOutput = MVX_PATH_DO;
constexpr std::uint16_t kLastCode = MVX_PATH_HELIX3P_8AX_D1;
constexpr std::uint8_t kRefusedEverywhere = 0x80;

static_assert(sizeof(MvxPathRow) == 152, "the row layout the header states");

// The most segments the card's path ring holds at once.
constexpr std::uint32_t kRingSegments = 10001;

constexpr PathCodeRow Row(G geometry, std::uint8_t axes, bool centre, P coords, int sign, std::uint8_t refused) {
  PathCodeRow r;
  r.geometry = geometry;
  r.axes = axes;
  r.centre = centre;
  r.coords = coords;
  r.sign = sign;
  r.refused_on = refused;
  return r;
}

// The four variants of a code block, in the order abs dir 0, rel dir 0,
// abs dir 1, rel dir 1.
constexpr void Quad(std::array<PathCodeRow, kLastCode + 2>& t, unsigned first, G geometry, std::uint8_t axes,
                    std::uint8_t refused) {
  t[first + 0] = Row(geometry, axes, true, P::kAbsolute, 1, refused);
  t[first + 1] = Row(geometry, axes, true, P::kRelative, 1, refused);
  t[first + 2] = Row(geometry, axes, true, P::kAbsolute, -1, refused);
  t[first + 3] = Row(geometry, axes, true, P::kRelative, -1, refused);
}

// Codes 0 to 116, and one refused row for every code above.
constexpr std::array<PathCodeRow, kLastCode + 2> BuildTable() {
  std::array<PathCodeRow, kLastCode + 2> t{};
  for (PathCodeRow& r : t) r = Row(G::kRefused, kAxesOfGroup, false, P::kKeep, 1, kRefusedEverywhere);
  t[0] = Row(G::kEnd, kAxesOfGroup, false, P::kKeep, 1, 0);
  t[1] = Row(G::kLine, 2, false, P::kAbsolute, 1, 0);
  t[2] = Row(G::kLine, 2, false, P::kRelative, 1, 0);
  // Arcs by centre and end: 3 abs dir 0, 4 abs dir 1, 5 rel dir 0, 6 rel dir 1.
  t[3] = Row(G::kArc, kAxesUpTo3, true, P::kAbsolute, 1, 0);
  t[4] = Row(G::kArc, kAxesUpTo3, true, P::kAbsolute, -1, 0);
  t[5] = Row(G::kArc, kAxesUpTo3, true, P::kRelative, 1, 0);
  t[6] = Row(G::kArc, kAxesUpTo3, true, P::kRelative, -1, 0);
  t[7] = Row(G::kLine, 3, false, P::kAbsolute, 1, kRefusedOnAB);
  t[8] = Row(G::kLine, 3, false, P::kRelative, 1, kRefusedOnAB);
  // 9 and 10 (four-axis lines) stay refused everywhere.
  for (unsigned c = 11; c <= 20; ++c) {
    const auto axes = static_cast<std::uint8_t>(2 + (c - 11) / 2);
    const std::uint8_t refused = c <= 12 ? 0 : (c <= 14 ? kRefusedOnAB : kRefusedOn3Models);
    t[c] = Row(G::kDirect, axes, false, c % 2 == 1 ? P::kAbsolute : P::kRelative, 1, refused);
  }
  Quad(t, 21, G::kArc3D, 3, kRefusedOn3Models);
  Quad(t, 25, G::kArc, 3, kRefusedOn3Models);
  t[29] = Row(G::kDwell, kAxesOfGroup, false, P::kKeep, 1, 0);
  for (unsigned k = 4; k <= 8; ++k) Quad(t, 30 + 4 * (k - 4), G::kArc, static_cast<std::uint8_t>(k), kRefusedOn3Models);
  Quad(t, 50, G::kArcAngle, kAxesUpTo3, 0);
  Quad(t, 54, G::kArc3DV, 3, kRefusedOn3Models);
  for (unsigned k = 3; k <= 8; ++k)
    Quad(t, 58 + 4 * (k - 3), G::kArcAngle, static_cast<std::uint8_t>(k), kRefusedOn3Models);
  t[82] = Row(G::kDirect, 7, false, P::kAbsolute, 1, kRefusedOnAB);
  t[83] = Row(G::kDirect, 7, false, P::kRelative, 1, kRefusedOnAB);
  t[84] = Row(G::kDirect, 8, false, P::kAbsolute, 1, kRefusedOnAB);
  t[85] = Row(G::kDirect, 8, false, P::kRelative, 1, kRefusedOnAB);
  Quad(t, 86, G::kArc3P, kAxesUpTo3, 0);
  t[90] = Row(G::kOutput, kAxesOfGroup, false, P::kKeep, 1, 0);
  // 91 and 92 stay refused everywhere.
  for (unsigned k = 3; k <= 8; ++k) Quad(t, 93 + 4 * (k - 3), G::kArc3P, static_cast<std::uint8_t>(k), kRefusedOn3Models);
  return t;
}

constexpr std::array<PathCodeRow, kLastCode + 2> kPathCodes = BuildTable();

bool UsesArrays(std::uint16_t command) { return command != kCodeEnd && command != kCodeDwell; }
bool IsMotion(std::uint16_t command) {
  return command != kCodeEnd && command != kCodeDwell && command != kCodeOutput;
}
bool IsPositive32(double v) { return v >= 0.0 && v <= 2147483647.0; }

// The plane members of an arc of `axes` axes: members 0 and 1 below three
// axes, the reference plane's pair from three on.
PlaneAxes PlaneOf(const GpHandleBlock& g, unsigned axes) {
  return axes >= 3 ? ReferencePlaneAxes(g.ref_plane) : kReferencePlanes[0];
}

// What one call of Mvx_GpAddPath builds every segment of.
struct AddCall {
  GpHandleBlock* g = nullptr;
  std::uint16_t command = 0;
  const PathCodeRow* row = nullptr;
  unsigned axes = 0;           // the segment's axis count
  bool absolute = false;       // the segment's coordinate mode
  std::uint8_t blend = kBlendNone;
  bool first = false;          // the first motion segment of a new path
  bool use_fl = false;
  double fh = 0.0;             // pulses/s (a dwell's or an output's value as given)
  double fl = 0.0;
  const double* end = nullptr;
  const double* centre = nullptr;
};

// A value in pulses relative to the segment's start: the scaled value must
// fit the pulse range, and so must what is left after the start is taken
// off. `exact` keeps the double, `rounded` the pulses that travel.
bool RelativePulses(double value, double factor, std::int32_t start, double& exact, std::int32_t& rounded) {
  const double p = TessaScale(value, factor);
  if (!TessaFitsPulseRange(p)) return false;
  exact = p - static_cast<double>(start);
  const std::int64_t r = static_cast<std::int64_t>(TessaRoundPulses(p)) - start;
  if (!TessaFitsPulseRange(exact) || r < -2147483648LL || r > 2147483647LL) return false;
  rounded = static_cast<std::int32_t>(r);
  return true;
}

// The segment's points, in pulses relative to its start.
MvxErrorCode ReadPoints(const AddCall& c, SegmentGeometry& geo, double end_d[8], double centre_d[8],
                        double& angle) {
  const GpHandleBlock& g = *c.g;
  const PathCodeRow& row = *c.row;
  if (row.geometry == G::kOutput) {
    for (unsigned j = 0; j < c.axes; ++j) {
      if (!IsPositive32(c.end[j])) return MVX_ERR_INVALID_INPUT_PARAM;
      geo.end[j] = TessaTrunc(c.end[j]);
    }
    return MVX_SUCCESS;
  }
  if (!UsesArrays(c.command)) return MVX_SUCCESS;
  const PlaneAxes plane = PlaneOf(g, c.axes);
  const bool angle_entries = c.command >= 50 && c.command <= 81;
  const bool plane_only = c.command >= 3 && c.command <= 6;
  for (unsigned j = 0; j < c.axes; ++j) {
    const bool in_plane = j == plane.first || j == plane.second;
    if (plane_only && !in_plane) continue;
    const double F = g.members[j].axis->unit_factor;
    const std::int32_t start = c.absolute ? g.blend.end_point[j] : 0;
    if (angle_entries && in_plane) {
      // An angle, or a component of the normal: not a position.
      if (!IsPositive32(c.end[j])) return MVX_ERR_INVALID_INPUT_PARAM;
      geo.end[j] = TessaRoundPulses(c.end[j]);
      angle = c.end[j];
    } else if (!RelativePulses(c.end[j], F, start, end_d[j], geo.end[j])) {
      return MVX_ERR_INVALID_INPUT_PARAM;
    }
    if (row.centre && j < 3) {
      std::int32_t rounded = 0;
      if (!RelativePulses(c.centre[j], F, start, centre_d[j], rounded)) return MVX_ERR_INVALID_INPUT_PARAM;
      geo.centre[j] = rounded;
    }
  }
  if (row.geometry == G::kArc3P) {
    double solved[2] = {};
    if (SolveCircleCentre2D(centre_d, end_d, g.member_count, g.ref_plane, solved) != MVX_SUCCESS)
      return MVX_ERR_INVALID_INPUT_PARAM;
    const PlaneAxes p = g.member_count > 2 ? ReferencePlaneAxes(g.ref_plane) : kReferencePlanes[0];
    if (!TessaFitsPulseRange(solved[0]) || !TessaFitsPulseRange(solved[1])) return MVX_ERR_INVALID_INPUT_PARAM;
    centre_d[p.first] = solved[0];
    centre_d[p.second] = solved[1];
    geo.centre[p.first] = TessaTrunc(solved[0]);
    geo.centre[p.second] = TessaTrunc(solved[1]);
  }
  return MVX_SUCCESS;
}

// The segment's geometry.
MvxErrorCode ComputeGeometry(const AddCall& c, SegmentGeometry& geo, double end_d[8], const double centre_d[8],
                             double angle) {
  const GpHandleBlock& g = *c.g;
  double F[kMaxAxesPerGroup];
  for (unsigned i = 0; i < kMaxAxesPerGroup; ++i)
    F[i] = i < g.member_count ? g.members[i].axis->unit_factor.load() : 1.0;
  const int sign = c.row->sign;
  switch (c.row->geometry) {
    case G::kLine:
      TessaGpVectorLength(geo, TessaGpMemberFactors(g));
      return MVX_SUCCESS;
    case G::kDirect:
      TessaGpMaxComponent(geo, TessaGpMemberFactors(g));
      return MVX_SUCCESS;
    case G::kArc:
    case G::kArc3P:
      return ComputePlanarArc(F, g.member_count, end_d, centre_d, geo, sign, g.ref_plane);
    case G::kArcAngle:
      return ComputePlanarArcByAngle(F, centre_d, geo, angle, sign, c.axes, g.ref_plane);
    case G::kArc3D:
      return CheckArc3DSegment(geo, sign, g.profile);
    case G::kArc3DV: {
      // The normal is the first three end values, the angle the fourth.
      double normal[3];
      for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(c.end[i])) return MVX_ERR_INVALID_INPUT_PARAM;
        normal[i] = c.end[i];
        geo.ratio[i] = static_cast<float>(c.end[i]);
      }
      const double sweep = c.end[3];
      if (!std::isfinite(sweep)) return MVX_ERR_INVALID_INPUT_PARAM;
      if (const std::uint32_t rc = ComputeArcByNormalAndAngle(geo, normal, sign, sweep); rc != MVX_SUCCESS) return rc;
      // Half and whole turns keep the given normal: their end lies on the
      // line through the start and the centre, which fixes no plane.
      const auto whole = static_cast<std::uint32_t>(TessaTrunc(sweep)) & 0xFFFFu;
      if (whole % 180 != 0) return ComputeArcNormal(geo, sign);
      return MVX_SUCCESS;
    }
    case G::kOutput:
      geo.length = static_cast<std::uint32_t>(TessaTrunc(c.fh));
      return MVX_SUCCESS;
    case G::kEnd:
    case G::kDwell:
      return MVX_SUCCESS;
    case G::kRefused:
      break;
  }
  return MVX_ERR_INVALID_GROUP_COMMAND;
}

// Builds one segment of the call into `s` (zero on entry). The
// group's blend state and running end point change only when the whole
// segment is built.
MvxErrorCode BuildSegment(AddCall& c, simcard::PathSegment& s) {
  GpHandleBlock& g = *c.g;
  SegmentGeometry geo;
  geo.axis_count = static_cast<std::uint8_t>(c.axes);
  double end_d[8] = {};
  double centre_d[8] = {};
  double angle = 0.0;
  s.command = static_cast<std::uint8_t>(c.command & 0xFF);
  s.blend_mode = c.blend;
  s.group_token = g.token;
  if (const MvxErrorCode rc = ReadPoints(c, geo, end_d, centre_d, angle); rc != MVX_SUCCESS) return rc;
  if (const MvxErrorCode rc = ComputeGeometry(c, geo, end_d, centre_d, angle); rc != MVX_SUCCESS) return rc;

  MoveProfile profile{};
  PathBlendState next = g.blend;
  // A line or direct move of no length is queued for the card to pass
  // over. Planned as a motion its velocity would come out 0 and refuse it;
  // it is planned as a dwell of no time instead: the segment before it
  // ends on its own deceleration, and the next starts as after a dwell.
  // (Speed-forward segments run at the group's velocity and plan as they
  // are.)
  const bool no_length = (c.row->geometry == G::kLine || c.row->geometry == G::kDirect) && geo.length == 0;
  if (c.row->geometry != G::kOutput) {
    PathPlanSettings set;
    set.profile = g.profile;
    set.blend_time = g.blend_time;
    set.speed_forward = g.speed_forward != 0;
    set.max_acc = static_cast<std::int32_t>(g.max_acc);
    set.max_vel = static_cast<std::int32_t>(g.members[0].axis->max_vel);
    PathSegmentPlan plan;
    plan.code = no_length && g.speed_forward == 0 ? kCodeDwell : c.command;
    plan.fh = c.fh;
    plan.fl = c.fl;
    plan.length = geo.length;
    plan.blend_mode = c.blend;
    plan.first = c.first;
    if (const MvxErrorCode rc = PlanPathSegment(profile, set, plan, c.use_fl, next); rc != MVX_SUCCESS) return rc;
  }

  TessaFillProfileWords(s, profile);
  s.axis_count = static_cast<std::uint16_t>(c.axes);
  if (UsesArrays(c.command)) {
    for (unsigned j = 0; j < c.axes; ++j) s.end[j] = geo.end[j];
    s.length = static_cast<std::int32_t>(geo.length);
    if (c.row->geometry != G::kOutput) {
      if (c.row->centre) {
        for (int j = 0; j < 3; ++j) s.center[j] = geo.centre[j];
        s.radius = geo.radius;
        s.inverse_radius = geo.inverse_radius;
      }
      for (unsigned j = 0; j < c.axes; ++j) {
        if (!(geo.ratio[j] >= -1000.0f && geo.ratio[j] <= 1000.0f)) return MVX_ERR_INVALID_INPUT_PARAM;
        s.ratio[j] = geo.ratio[j];
      }
      if (c.absolute) {
        for (unsigned j = 0; j < c.axes; ++j)
          next.end_point[j] = static_cast<std::int32_t>(static_cast<std::uint32_t>(next.end_point[j]) +
                                                        static_cast<std::uint32_t>(geo.end[j]));
      }
    }
  }
  g.blend = next;
  return MVX_SUCCESS;
}

// The start of a new path with this motion segment (the restart flag set),
// or its check against the path being built.
MvxErrorCode StartOrContinuePath(AddCall& c) {
  GpHandleBlock& g = *c.g;
  if (g.path_restart != 0) {
    if (c.absolute) {
      for (std::int32_t& e : g.blend.end_point) e = 0;
      for (unsigned i = 0; i < g.member_count; ++i) {
        AxHandleBlock& axis = *g.members[i].axis;
        double units = 0.0;
        if (const MvxErrorCode rc = TessaAxMachPosition(axis, &units); rc != MVX_SUCCESS) return rc;
        g.cmd_positions[i] = TessaRoundPulses(units * axis.unit_factor);
      }
      const DevHandleBlock* dev = FindDevHandle(g.device_number);
      const unsigned copied = dev != nullptr && dev->axis_count < kMaxAxesPerGroup ? dev->axis_count
                                                                                    : kMaxAxesPerGroup;
      for (unsigned i = 0; i < copied; ++i) g.blend.end_point[i] = g.cmd_positions[i];
    }
    ResetPathBlend(g.blend);
    c.blend = kBlendMerge;
    c.first = true;
  } else if ((c.absolute ? kPathAbsolute : kPathRelative) != g.path_coord_mode) {
    return MVX_ERR_INVALID_INPUT_PARAM;  // a path is absolute or relative as a whole
  }
  g.path_coord_mode = c.absolute ? kPathAbsolute : kPathRelative;
  return MVX_SUCCESS;
}

// The group of a path export (the robot model's builder is the caller's):
// a group record whose device is known.
struct PathGroup {
  GpHandleBlock* g = nullptr;
  std::uint32_t board = 0;
};
PathGroup PathGroupOf(MvxHandle handle) {
  PathGroup p;
  p.g = GroupOf(handle);
  if (p.g == nullptr) return p;
  const DevHandleBlock* dev = FindDevHandle(p.g->device_number);
  p.board = dev != nullptr ? dev->board_type : 0;
  return p;
}

// Checks 3 to 9 of one call: the arrays, the count, the code on this model
// and group, the velocities, the blend mode and what speed-forward and the
// S-curve allow. Fills `c` and the call's segment count; sends nothing.
MvxErrorCode PrepareCall(GpHandleBlock* g, std::uint32_t board, std::uint16_t command, std::uint16_t merge,
                         double fh, double fl, const double* end, const double* centre, std::uint32_t* count,
                         AddCall& c, std::uint32_t& segments) {
  // 3, 4: the arrays and the count.
  const PathCodeRow& row = PathCodeOf(command);
  if (end == nullptr && UsesArrays(command)) return MVX_ERR_INVALID_INPUT_PARAM;
  if (command == 91 || command == 92) return MVX_ERR_INVALID_GROUP_COMMAND;
  if (count == nullptr || (row.centre && centre == nullptr)) return MVX_ERR_INVALID_INPUT_PARAM;
  const unsigned n = g->member_count < kMaxAxesPerGroup ? g->member_count : kMaxAxesPerGroup;
  if (UsesArrays(command) && *count != n) {
    *count = n;
    return MVX_ERR_INVALID_INPUT_PARAM;
  }

  // The code on this model and group. A spatial arc by normal and angle
  // reads its angle from the fourth end value: it needs a fourth member.
  if (row.refused_on == kRefusedEverywhere || PathRefusedOn(row, board)) return MVX_ERR_INVALID_GROUP_COMMAND;
  const unsigned axes = PathAxisCount(row, n);
  const unsigned needed = row.geometry == G::kArc3DV ? 4 : axes;
  if (n < needed || n == 0) return MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP;
  // A member this process never opened has no record to plan with.
  for (unsigned i = 0; i < n; ++i) {
    if (g->members[i].axis == nullptr) return MVX_ERR_INVALID_HANDLE;
  }
  segments = UsesArrays(command) ? 1 : *count / n;
  // More than the ring holds could never be queued (and the card stores
  // no end entry at all, so those would be sent by the million): refused
  // before anything is sent.
  if (segments > kRingSegments) return MVX_ERR_GP_PATH_BUFFER_OVERFLOW;

  c.g = g;
  c.command = command;
  c.row = &row;
  c.axes = axes;
  c.end = end;
  c.centre = centre;
  // The coordinate mode.
  c.absolute = row.coords == P::kKeep ? g->path_coord_mode == kPathAbsolute : row.coords == P::kAbsolute;

  // The velocities.
  if (!std::isfinite(fh) || !std::isfinite(fl)) return MVX_ERR_INVALID_INPUT_PARAM;
  if (command == kCodeDwell || command == kCodeOutput) {
    c.fh = fh;
    c.fl = fl;
  } else {
    const double factor = g->members[0].axis->unit_factor;
    c.fh = fh * factor;
    c.fl = fl * factor;
    if (c.fh > static_cast<double>(g->members[0].axis->max_vel) || fh < 0.0) return MVX_ERR_INVALID_INPUT_PARAM;
    if (c.fl > static_cast<double>(g->max_vel) || fl < 0.0) return MVX_ERR_INVALID_INPUT_PARAM;
  }

  // 8, 9: the blend mode, and what speed-forward and the S-curve allow.
  if (merge != 0) {
    c.blend = kBlendMerge;
  } else if (g->blend_time == 0 || command == kCodeDwell || command == kCodeOutput ||
             g->last_path_command == kCodeDwell || g->last_path_command == kCodeOutput) {
    c.blend = kBlendNone;
  } else {
    c.blend = kBlendTimed;
  }
  const bool jerk = g->profile.jerk_mode != 0;
  const bool forward = g->speed_forward != 0;
  if (c.blend == kBlendNone && jerk && forward) return MVX_ERR_JERK_NOT_SUPPORTED;
  if (c.blend == kBlendMerge && forward) return MVX_ERR_SPEED_FORWARD_NOT_SUPPORTED_IN_MODE;
  if (c.blend == kBlendTimed && jerk) return MVX_ERR_JERK_NOT_SUPPORTED;
  if (c.blend == kBlendTimed && forward) return MVX_ERR_SPEED_FORWARD_NOT_SUPPORTED_IN_MODE;
  return MVX_SUCCESS;
}

// 10 to 12: the group's state (a running path is continued), the path
// buffer's status, the members' parameters.
MvxErrorCode ReadBeforeAdding(GpHandleBlock& g) {
  std::uint16_t state = 0xFFFF;  // neither path nor busy when the read fails
  TessaGpGetState(g, &state);
  if (state == MVX_GP_STATE_PATH || state == MVX_GP_STATE_BUSY) g.path_restart = 0;
  simcard::GpPathStatusRequest status{};
  if (const MvxErrorCode rc = GpRequest(g, simcard::IOCTL_GP_GET_PATH_STATUS, status); rc != MVX_SUCCESS) return rc;
  const unsigned n = g.member_count < kMaxAxesPerGroup ? g.member_count : kMaxAxesPerGroup;
  for (unsigned i = 0; i < n; ++i) TessaAxRefresh(*g.members[i].axis);
  return MVX_SUCCESS;
}

MvxErrorCode AddPath(MvxHandle handle, std::uint16_t command, std::uint16_t merge, double fh, double fl,
                     const double* end, const double* centre, std::uint32_t* count) {
  // 1, 2: the group, and the robot model's own builder.
  const PathGroup pg = PathGroupOf(handle);
  GpHandleBlock* g = pg.g;
  if (g == nullptr) return MVX_ERR_INVALID_HANDLE;
  // The robot model's paths are the robot's, in world coordinates.
  if (pg.board == BOARD_TYPE_AE) return Mvx_RbAddPath(handle, command, merge, fh, fl, end, centre, count);
  if (g->token == 0) return MVX_ERR_INVALID_GROUP_HANDLE;

  AddCall c;
  std::uint32_t segments = 0;
  if (const MvxErrorCode rc = PrepareCall(g, pg.board, command, merge, fh, fl, end, centre, count, c, segments);
      rc != MVX_SUCCESS) {
    return rc;
  }
  if (const MvxErrorCode rc = ReadBeforeAdding(*g); rc != MVX_SUCCESS) return rc;

  if (IsMotion(command)) {
    if (const MvxErrorCode rc = StartOrContinuePath(c); rc != MVX_SUCCESS) return rc;
  }

  // The batches: full ones of 600 segments and the rest; a call without
  // segments still sends one, empty, and a multiple of 600 no empty one
  // after its full batches.
  const std::uint32_t batches =
      segments == 0 ? 1 : (segments + simcard::kPathBatchSegments - 1) / simcard::kPathBatchSegments;
  // Zeroed once per batch, where it is filled.
  auto batch = std::make_unique_for_overwrite<simcard::PathBatch>();
  for (std::uint32_t b = 0; b < batches; ++b) {
    std::memset(batch.get(), 0, sizeof *batch);
    const std::uint32_t in_batch =
        b + 1 < batches ? simcard::kPathBatchSegments : segments - b * simcard::kPathBatchSegments;
    batch->device_number = g->device_number;
    batch->group_token = g->token;
    batch->count = in_batch;
    for (std::uint32_t k = 0; k < in_batch; ++k) {
      if (const MvxErrorCode rc = BuildSegment(c, batch->segments[k]); rc != MVX_SUCCESS) return rc;
      c.first = false;
    }
    if (const MvxErrorCode rc = TessaRequest(g->pipe, simcard::IOCTL_GP_ADD_PATH, batch.get()); rc != MVX_SUCCESS)
      return rc;
  }
  g->last_path_command = command;
  if (IsMotion(command)) g->path_restart = 0;
  return MVX_SUCCESS;
}

// One row of Mvx_GpAddPathRows built into its batch slot, as a call of
// Mvx_GpAddPath with one segment builds it (the reads before adding are
// the rows' call's). The group's path goes on from the row as soon as it
// is built: the next row blends on from it.
MvxErrorCode BuildRow(GpHandleBlock* g, std::uint32_t board, const MvxPathRow& row, simcard::PathSegment& s) {
  const unsigned n = g->member_count < kMaxAxesPerGroup ? g->member_count : kMaxAxesPerGroup;
  std::uint32_t count = n;
  AddCall c;
  std::uint32_t segments = 0;
  if (const MvxErrorCode rc = PrepareCall(g, board, row.command, row.move_mode, row.high_velocity,
                                          row.low_velocity, row.end, row.centre, &count, c, segments);
      rc != MVX_SUCCESS) {
    return rc;
  }
  if (IsMotion(row.command)) {
    if (const MvxErrorCode rc = StartOrContinuePath(c); rc != MVX_SUCCESS) return rc;
  }
  if (const MvxErrorCode rc = BuildSegment(c, s); rc != MVX_SUCCESS) return rc;
  g->last_path_command = row.command;
  if (IsMotion(row.command)) g->path_restart = 0;
  return MVX_SUCCESS;
}

MvxErrorCode AddPathRows(MvxHandle handle, const MvxPathRow* rows, std::uint32_t row_count, std::uint32_t* added) {
  const PathGroup pg = PathGroupOf(handle);
  GpHandleBlock* g = pg.g;
  if (g == nullptr) return MVX_ERR_INVALID_HANDLE;
  if (rows == nullptr || added == nullptr || row_count == 0 || row_count > simcard::kPathBatchSegments) {
    return MVX_ERR_INVALID_INPUT_PARAM;
  }
  *added = 0;
  if (pg.board == BOARD_TYPE_AE) {
    // The robot's rows go to its own builder, one by one.
    for (std::uint32_t k = 0; k < row_count; ++k) {
      const MvxPathRow& r = rows[k];
      std::uint32_t count = g->member_count;
      const MvxErrorCode rc =
          Mvx_RbAddPath(handle, r.command, r.move_mode, r.high_velocity, r.low_velocity, r.end, r.centre, &count);
      if (rc != MVX_SUCCESS) return rc;
      ++*added;
    }
    return MVX_SUCCESS;
  }
  if (g->token == 0) return MVX_ERR_INVALID_GROUP_HANDLE;
  if (const MvxErrorCode rc = ReadBeforeAdding(*g); rc != MVX_SUCCESS) return rc;
  auto batch = std::make_unique<simcard::PathBatch>();
  batch->device_number = g->device_number;
  batch->group_token = g->token;
  MvxErrorCode failed = MVX_SUCCESS;
  std::uint32_t built = 0;
  for (; built < row_count; ++built) {
    failed = BuildRow(g, pg.board, rows[built], batch->segments[built]);
    if (failed != MVX_SUCCESS) break;
  }
  // The rows before a failing one are queued all the same.
  if (built == 0) return failed;
  batch->count = built;
  if (const MvxErrorCode rc = TessaRequest(g->pipe, simcard::IOCTL_GP_ADD_PATH, batch.get()); rc != MVX_SUCCESS) {
    return rc;
  }
  *added = built;
  return failed;
}

}  // namespace

const PathCodeRow& PathCodeOf(std::uint16_t command) {
  return kPathCodes[command <= kLastCode ? command : kLastCode + 1];
}

unsigned PathAxisCount(const PathCodeRow& row, unsigned members) {
  if (row.axes == kAxesOfGroup) return members;
  if (row.axes == kAxesUpTo3) return members < 3 ? members : 3;
  return row.axes;
}

bool PathRefusedOn(const PathCodeRow& row, std::uint32_t board) {
  if (row.refused_on == kRefusedEverywhere) return true;
  return ((row.refused_on & kRefusedOnA9) != 0 && board == BOARD_TYPE_A9) ||
         ((row.refused_on & kRefusedOnAB) != 0 && board == BOARD_TYPE_AB) ||
         ((row.refused_on & kRefusedOnAC) != 0 && board == BOARD_TYPE_AC);
}

namespace {

void RatiosOver(SegmentGeometry& geo, double length) {
  for (unsigned i = 0; i < geo.axis_count && i < 8; ++i)
    geo.ratio[i] = length == 0.0 ? 0.0f : static_cast<float>(static_cast<double>(geo.end[i]) / length);
}

}  // namespace

void ComputeLineDirection(SegmentGeometry& geo) {
  const double e0 = geo.end[0];
  const double e1 = geo.end[1];
  double sum = e0 * e0 + e1 * e1;
  if (geo.axis_count >= 3) sum += static_cast<double>(geo.end[2]) * static_cast<double>(geo.end[2]);
  const double length = std::trunc(std::sqrt(sum));
  RatiosOver(geo, length);
  geo.length = platform::TruncToU32(length);
}

void ComputeDirectRatios(SegmentGeometry& geo) {
  std::int64_t most = 0;
  for (unsigned i = 0; i < geo.axis_count && i < 8; ++i) {
    const std::int64_t m = std::llabs(static_cast<std::int64_t>(geo.end[i]));
    if (m > most) most = m;
  }
  RatiosOver(geo, static_cast<double>(most));
  geo.length = static_cast<std::uint32_t>(most);
}

}  // namespace tessa

MVX_BEGIN_C

MvxErrorCode Mvx_GpAddPath(MvxHandle group, uint16_t command, uint16_t merge, double fh, double fl,
                           const double* end, const double* centre, uint32_t* count) {
  return tessa::TessaExport([&] { return tessa::AddPath(group, command, merge, fh, fl, end, centre, count); });
}

MvxErrorCode Mvx_GpAddPathRows(MvxHandle group, const MvxPathRow* rows, uint32_t row_count, uint32_t* added) {
  return tessa::TessaExport([&] { return tessa::AddPathRows(group, rows, row_count, added); });
}

MVX_END_C
