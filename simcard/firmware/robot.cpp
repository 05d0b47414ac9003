// The SCARA robot: kinematics, the robot commands of group 0 and the
// per-cycle steps of its moves.
#include "simcard/firmware/robot.h"

#include <algorithm>
#include <cmath>

#include "mvx/error_codes.h"
#include "platform/core/numeric.h"
#include "simcard/firmware/axis_kernel.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/group_kernel.h"
#include "simcard/firmware/profile_math.h"
#include "simcard/protocol/group_commands.h"

namespace simcard::fw {
namespace {

using platform::RoundHalfAwayToI32;
using platform::TruncToI32;

constexpr FwResult kOk = MVX_SUCCESS;
constexpr double kSnap = 1e-07;
// The S-curve percentage the robot's path segments are planned with.
constexpr float kPathJerkPercent = 50.0f;

// External-drive selectors of GPCMD_RB_SET_EXT_DRIVE and the group's
// external-drive modes of a robot move.
constexpr std::uint8_t kSelectOff = 0;
constexpr std::uint8_t kSelectJog = 1;
constexpr std::uint8_t kSelectHandWheel = 2;
constexpr std::uint8_t kGpExtRobotMove = 8;
// The coordinate system a hand wheel moves the robot in (FWP_GP_CSYS):
// 0 the joints, 1 the world (the tool point).
constexpr std::uint8_t kCsysJoints = 0;

// Jog requests and the idle jog phase.
constexpr std::int32_t kJogPositive = 2;
constexpr std::int32_t kJogNegative = 3;
constexpr std::uint8_t kJogIdle = 4;

bool IsAngle(int m) { return m != kRbZ; }

// An angle within 180 degrees of `near`. Whole turns are taken off at once
// when there are many: a joint far from the angle (a tiny pulse factor
// makes any position thousands of turns) must not cost a cycle a turn a
// step, and beyond the precision of a double a step of 360 changes nothing.
double Unwrap(double angle, double near) {
  if (!std::isfinite(angle) || !std::isfinite(near)) return angle;
  const double turns = std::trunc((angle - near) / 360.0);
  if (std::fabs(turns) > 1.0) angle -= turns * 360.0;
  for (int i = 0; i < 4 && angle - near > 180.0; ++i) angle -= 360.0;
  for (int i = 0; i < 4 && angle - near < -180.0; ++i) angle += 360.0;
  return angle;
}

std::uint8_t SignByte(double d) { return d > 0.0 ? 1 : (d < 0.0 ? 0xFF : 0); }

bool Cartesian(std::uint8_t code) { return code >= GPCMD_RB_MOVE_DIRECT_REL && code <= GPCMD_RB_MOVE_ARC_ABS; }
bool Relative(std::uint8_t code) {
  return code == GPCMD_RB_MOVE_REL || code == GPCMD_RB_MOVE_DIRECT_REL || code == GPCMD_RB_MOVE_LINEAR_REL ||
         code == GPCMD_RB_MOVE_ARC;
}
bool IsArc(std::uint8_t code) { return code == GPCMD_RB_MOVE_ARC || code == GPCMD_RB_MOVE_ARC_ABS; }
bool IsLinear(std::uint8_t code) {
  return code == GPCMD_RB_MOVE_LINEAR_REL || code == GPCMD_RB_MOVE_LINEAR_ABS || IsArc(code);
}

// The soft-limit code of an axis as the robot answers it.
FwResult RobotLimitCode(FwResult axis_code) {
  if (axis_code == MVX_ERR_AX_POSITIVE_SOFT_LIMIT_EXCEEDED) return MVX_ERR_RB_SOFTWARE_POSITIVE_LIMIT_EXCEEDED;
  if (axis_code == MVX_ERR_AX_NEGATIVE_SOFT_LIMIT_EXCEEDED) return MVX_ERR_RB_SOFTWARE_NEGATIVE_LIMIT_EXCEEDED;
  return axis_code;
}

// A difference of two pulse positions as a distance word; false when it
// does not fit.
bool Distance(double target, double from, std::int32_t& out) {
  const double d = std::round(target) - from;
  if (!platform::FitsI32(d)) return false;
  out = static_cast<std::int32_t>(d);
  return true;
}

// The Cartesian point of a move at path position s: along its line, or
// turned about its centre for an arc.
void PointAt(const RobotMotion& rm, double s, double p[4]) {
  const double f = rm.length > 0.0 ? s / rm.length : 0.0;
  for (int i = 0; i < 4; ++i) p[i] = rm.start[i] + rm.delta[i] * f;
  if (!rm.arc) return;
  double x = 0.0;
  double y = 0.0;
  const double from[2] = {-rm.centre[0], -rm.centre[1]};
  FwRotate2D(s, rm.angle_rate, rm.turn == -1 ? 1 : 0, from, x, y);
  p[rm.u] = rm.start[rm.u] + rm.centre[0] + x;
  p[rm.v] = rm.start[rm.v] + rm.centre[1] + y;
}

// A queued Cartesian kind as the absolute kind its slot keeps; 142, the
// robot's arc through three points (its centre already solved), runs as
// the absolute arc.
std::uint8_t AbsoluteKind(std::uint8_t kind) {
  switch (kind) {
    case GPCMD_RB_MOVE_DIRECT_REL: return GPCMD_RB_MOVE_DIRECT_ABS;
    case GPCMD_RB_MOVE_LINEAR_REL: return GPCMD_RB_MOVE_LINEAR_ABS;
    case GPCMD_RB_MOVE_ARC:
    case GPCMD_CMD142: return GPCMD_RB_MOVE_ARC_ABS;
    default: return kind;
  }
}

using Setup = void (*)(const GroupCommandRecord&, GroupStatusBlock&, const SpeedBlock&, PathChannel&, GroupRecord&,
                       int);
Setup SetupOf(std::uint8_t code) {
  if (IsArc(code)) return &RbSetupArcSegment;
  if (IsLinear(code)) return &RbSetupLinearSegment;
  return &RbSetupJointSegment;
}

}  // namespace

// ---------------------------------------------------------------- kinematics

void RbSetArmLength(RobotKinematics& k, int i, double length) {
  if (i < 0 || i > 2) return;
  k.arm[i] = length;
  if (i < 2) k.arm_square[i] = length * length;
  const double two_l1l2 = 2.0 * k.arm[0] * k.arm[1];
  k.inv_two_arm12 = two_l1l2 != 0.0 ? 1.0 / two_l1l2 : 0.0;
}

void RbUpdateReachTolerance(RobotKinematics& k, double p) {
  if (p == 0.0) return;
  k.reach_tolerance = (k.arm[0] + k.arm[1]) * (kRbDegToRad / p);
}

void RbForward(const RobotKinematics& k, const double j[4], double out[4]) {
  const double a1 = j[kRbJ1] * kRbDegToRad;
  const double a2 = (j[kRbJ1] + j[kRbJ2]) * kRbDegToRad;
  const double a3 = (j[kRbJ1] + j[kRbJ2] + j[kRbR]) * kRbDegToRad;
  out[kRbX] = k.arm[0] * std::cos(a1) + k.arm[1] * std::cos(a2) + k.arm[2] * std::cos(a3);
  out[kRbY] = k.arm[0] * std::sin(a1) + k.arm[1] * std::sin(a2) + k.arm[2] * std::sin(a3);
  out[kRbZ] = k.rz_coupling != 0 ? k.rz_factor * j[kRbR] + j[kRbZ] : j[kRbZ];
  out[kRbC] = (j[kRbJ1] + j[kRbJ2] + j[kRbR]) * 1000.0;
}

FwResult RbInverse(const RobotKinematics& k, const double p[4], double j[4], bool apply_coupling) {
  const double l1 = k.arm[0];
  const double l2 = k.arm[1];
  const double t = p[kRbC] * kRbDegToRad * 0.001;
  double x = p[kRbX];
  double y = p[kRbY];
  if (k.arm[2] != 0.0) {
    x -= k.arm[2] * std::cos(t);
    y -= k.arm[2] * std::sin(t);
  }
  double r2 = x * x + y * y;
  const double r = std::sqrt(r2);
  const double reach = l1 + l2;
  if (!(r <= reach)) {
    // NaN fails here as well: it is outside every area.
    if (!(r - reach <= k.reach_tolerance)) return MVX_ERR_RB_AREA_EXCEEDED;
    x = x * reach / r;
    y = y * reach / r;
    r2 = reach * reach;
  }
  double c2 = (r2 - (k.arm_square[0] + k.arm_square[1])) * k.inv_two_arm12;
  if (std::fabs(c2 - 1.0) < kSnap) c2 = 1.0;
  if (std::fabs(c2 + 1.0) < kSnap) c2 = -1.0;
  if (!(std::fabs(c2) <= 1.0)) return MVX_ERR_RB_AREA_EXCEEDED;
  double th2 = std::acos(c2);
  if (k.hand_mode == 1) th2 = -th2;
  const double k1 = l1 + l2 * std::cos(th2);
  const double k2 = l2 * std::sin(th2);
  const double th1 = std::atan2(k1 * y - k2 * x, k2 * y + k1 * x);
  j[kRbJ1] = th1 * kRbRadToDeg;
  j[kRbJ2] = th2 * kRbRadToDeg;
  j[kRbR] = (t - th2 - th1) * kRbRadToDeg;
  j[kRbZ] = apply_coupling && k.rz_coupling != 0 ? p[kRbZ] - j[kRbR] * k.rz_factor : p[kRbZ];
  return kOk;
}

FwResult RbCheckSoftLimits(const double j[4], const RobotKinematics& k, const AxisParamBlock* axes, int& index) {
  // Coordinates J1, J2, R, Z are the members 0, 1, 3, 2.
  static constexpr int kMemberOfCoordinate[4] = {kRbJ1, kRbJ2, kRbR, kRbZ};
  FwResult code = kOk;
  for (int c = 0; c < 4; ++c) {
    const int m = kMemberOfCoordinate[c];
    if (axes[m].Enabled(axenable::kSwNegLimit) && j[m] <= k.limit_neg[c]) {
      code = MVX_ERR_AX_NEGATIVE_SOFT_LIMIT_EXCEEDED;
      index = m;
    }
  }
  for (int c = 0; c < 4; ++c) {
    const int m = kMemberOfCoordinate[c];
    if (axes[m].Enabled(axenable::kSwPosLimit) && j[m] >= k.limit_pos[c]) {
      code = MVX_ERR_AX_POSITIVE_SOFT_LIMIT_EXCEEDED;
      index = m;
    }
  }
  return code;
}

void Firmware::InstallRobotKinematics() {
  RobotKinematics& k = params_.robot;
  k.group = &groups_[0];
  k.forward = &RbForward;
  k.inverse = &RbInverse;
}

// ---------------------------------------------------------------- the kernel

RobotKernel::RobotKernel(Firmware& fw) : fw_(fw) {}

double RobotKernel::PulseFactor(int m) const { return fw_.params_.axis[m].pulse_factor; }

double RobotKernel::JointOf(int m, double pulses) const {
  const double j = platform::SafeDiv(pulses, PulseFactor(m), 0.0);
  return m == kRbZ ? j * 1000.0 : j;
}

double RobotKernel::PulsesOf(int m, double joint) const {
  const double j = m == kRbZ ? joint / 1000.0 : joint;
  return j * PulseFactor(m);
}

void RobotKernel::CurrentJoints(double j[4]) const {
  for (int m = 0; m < kRbJoints; ++m) j[m] = JointOf(m, fw_.shadow_.axis_status[m].command_position);
}

void RobotKernel::RbCurrentCartesian(int, double out[4]) {
  double j[4];
  CurrentJoints(j);
  RbForward(fw_.params_.robot, j, out);
  for (int i = 0; i < 4; ++i) fw_.params_.robot.cartesian[i] = RoundHalfAwayToI32(out[i]);
  fw_.params_.robot.cartesian[4] = fw_.params_.robot.cartesian[5] = 0;
}

int RobotKernel::RbHandOfCurrentPose() const {
  if (fw_.AxisCount() <= kRbJ2) return 2;
  const double j2 = JointOf(kRbJ2, fw_.shadow_.axis_status[kRbJ2].command_position);
  return j2 > 0.0 ? 0 : (j2 < 0.0 ? 1 : 2);
}

void RobotKernel::MemberJoined(int g) {
  if (g != 0 || (fw_.MotionFeatures() & kMotionFeatRobot) == 0) return;
  const std::uint8_t first = fw_.shadow_.group_status[0].members[0];
  if (first < fw_.AxisCount()) RbUpdateReachTolerance(fw_.params_.robot, PulseFactor(first));
}

FwResult RobotKernel::SolveNear(const double p[4], const double previous[4], double j[4]) const {
  const RobotKinematics& k = fw_.params_.robot;
  const FwResult r = RbInverse(k, p, j, true);
  if (r != kOk) return r;
  j[kRbJ1] = Unwrap(j[kRbJ1], previous[kRbJ1]);
  j[kRbJ2] = Unwrap(j[kRbJ2], previous[kRbJ2]);
  // The wrist makes up the tool angle C, whatever turns C holds.
  j[kRbR] = p[kRbC] / 1000.0 - j[kRbJ1] - j[kRbJ2];
  if (k.rz_coupling != 0) j[kRbZ] = p[kRbZ] - j[kRbR] * k.rz_factor;
  return kOk;
}

FwResult RobotKernel::Run(int g, std::uint8_t code, const GroupCommandRecord& c) {
  switch (code) {
    case GPCMD_RB_OPEN:
      return Open(g);
    case GPCMD_RB_CLOSE:
      return Close(g);
    case GPCMD_JOG:
      return Jog(g);
    case GPCMD_RB_SET_EXT_DRIVE:
      return SetExtDrive(g, c.segment_kind);
    case GPCMD_CMD141:
      return SetExtDrive(g, kSelectHandWheel);
    default:
      return Move(g, code, c);
  }
}

FwResult RobotKernel::Open(int g) {
  if (g != 0) return MVX_ERR_RB_GROUP_ID_INVALID;
  GroupKernel groups(fw_);
  for (int a = 0; a < kRbJoints; ++a) {
    const FwResult r = groups.FwAddGroupMember(0, static_cast<std::uint8_t>(a));
    if (r != kOk) return r;
  }
  return kOk;
}

FwResult RobotKernel::Close(int g) {
  if (g != 0) return MVX_ERR_RB_GROUP_ID_INVALID;
  GroupKernel groups(fw_);
  for (int a = 0; a < kRbJoints; ++a) {
    const FwResult r = groups.FwRemoveGroupMember(0, static_cast<std::uint8_t>(a), false);
    if (r != kOk) return r;
  }
  return kOk;
}

FwResult RobotKernel::Move(int g, std::uint8_t code, const GroupCommandRecord& c) {
  if (g != 0) return MVX_ERR_RB_GROUP_ID_INVALID;
  GroupRecord& G = fw_.groups_[0];
  // Modes 8 and 9 (a robot move or a path ran) end with the next idle cycle.
  const std::uint8_t ext = G.channel[0].ext_drive_mode;
  if (G.channel[0].state != GP_STATE_READY || ext == kGpExtJog || ext == kGpExtMpg) {
    if (G.channel[0].state == GP_STATE_ERROR_STOP) fw_.RaiseGroupEvent(0, GP_EVENT_MOTION_DONE | GP_EVENT_ERROR);
    return MVX_ERR_GP_INVALID_STATE;
  }
  if (!IsRobotGroup(0)) return MVX_ERR_GP_INVALID_AXIS_COUNT;

  RobotMotion next{};
  GroupCommandRecord run{};
  std::uint8_t directions[kMaxAxes] = {};
  if (const FwResult r = PlanFromHere(code, c, next, run, directions); r != kOk) return r;

  // The speed block fitted to the path, in the master's command copy that
  // the start takes it from; a move's S-curve words are its ramps' rates.
  FitSpeed(fw_.shadow_.axis_command[0].speed, static_cast<std::int32_t>(run.path_length), false,
           ShapingPercent(G.channel[0]));

  GroupKernel groups(fw_);
  const FwResult checked = groups.CheckMove(0, run, directions);
  if (checked != kOk) return RobotLimitCode(checked);

  fw_.robot_motion_ = next;
  groups.StartMove(0, run, SetupOf(code), directions);
  G.channel[0].ext_drive_mode = kGpExtRobotMove;
  return kOk;
}

float RobotKernel::ShapingPercent(const PathChannel& ch) {
  // The robot gives its channels no percentage of their own: the
  // channel's parameter block (its first joint's) shapes its S-curves.
  return ch.params != nullptr ? ch.params->jerk_percent : 50.0f;
}

void RobotKernel::FitSpeed(SpeedBlock& sb, std::int32_t length, bool jerks, float pct) const {
  const bool s_curve = sb.profile_type != 0;
  if (s_curve && jerks) {
    // The rates those jerks shape (the planner's percentage) to fit with.
    sb.acceleration = FwSCurveRampAcc(sb.acceleration, sb.start_velocity, sb.driving_velocity, kPathJerkPercent);
    sb.deceleration = FwSCurveRampAcc(sb.deceleration, sb.start_velocity, sb.driving_velocity, kPathJerkPercent);
  }
  FwFitSpeedToLength(sb.start_velocity, sb.driving_velocity, sb.acceleration, sb.deceleration, length,
                     sb.decel_distance);
  if (!s_curve) return;
  // The jerks of the fitted ramps, and the distance of the S-curve's
  // deceleration: its mean velocity over its time.
  const double ta = FwRampTime(sb.start_velocity, sb.driving_velocity, sb.acceleration);
  const double td = FwRampTime(sb.start_velocity, sb.driving_velocity, sb.deceleration);
  const std::int32_t ja = FwJerkFromRamp(static_cast<std::uint32_t>(std::max(sb.acceleration, 0)), ta, pct);
  const std::int32_t jd = FwJerkFromRamp(static_cast<std::uint32_t>(std::max(sb.deceleration, 0)), td, pct);
  sb.decel_distance = TruncToI32((static_cast<double>(sb.driving_velocity) + sb.start_velocity) * 0.5 * td);
  sb.acceleration = ja == 0 ? 1 : ja;
  sb.deceleration = jd == 0 ? 1 : jd;
}

bool RobotKernel::IsRobotGroup(int g) const {
  if (g != 0 || (fw_.MotionFeatures() & kMotionFeatRobot) == 0) return false;
  // The robot's members are its four joints.
  if (fw_.groups_[0].member_count != kRbJoints) return false;
  const GroupStatusBlock& st = fw_.shadow_.group_status[0];
  for (int m = 0; m < kRbJoints; ++m) {
    if (st.members[m] != m) return false;
  }
  return true;
}

FwResult RobotKernel::PlanFromHere(std::uint8_t code, const GroupCommandRecord& c, RobotMotion& next,
                                   GroupCommandRecord& run, std::uint8_t* directions) {
  const RobotKinematics& k = fw_.params_.robot;
  const bool coupled = k.rz_coupling != 0;
  next = RobotMotion{};
  double now_j[4];
  CurrentJoints(now_j);
  for (int m = 0; m < kRbJoints; ++m) next.start_pulses[m] = fw_.shadow_.axis_status[m].command_position;
  double target_j[4];
  std::int32_t dist[4] = {};
  int index = 0;

  if (!Cartesian(code)) {
    for (int m = 0; m < kRbJoints; ++m) {
      const double now = next.start_pulses[m];
      const double target = Relative(code) ? now + c.end[m] : static_cast<double>(c.end[m]);
      if (!Distance(target, now, dist[m])) return MVX_ERR_RB_ANGLE_EXCEEDED;
      target_j[m] = JointOf(m, target);
    }
    if (RbCheckSoftLimits(target_j, k, fw_.params_.axis, index) != kOk) return MVX_ERR_RB_ANGLE_EXCEEDED;
    if (coupled && dist[kRbZ] != 0 && dist[kRbR] != 0) return MVX_ERR_RB_POINT_INVALID;
  } else {
    double now_c[4];
    RbCurrentCartesian(0, now_c);
    double target_c[4];
    for (int i = 0; i < 4; ++i) target_c[i] = Relative(code) ? now_c[i] + c.end[i] : static_cast<double>(c.end[i]);
    for (int i = 0; i < 4; ++i) next.delta[i] = target_c[i] - now_c[i];
    const bool z_moves = next.delta[kRbZ] != 0.0;
    const bool others_move = next.delta[kRbX] != 0.0 || next.delta[kRbY] != 0.0 || next.delta[kRbC] != 0.0;
    if (coupled && z_moves && others_move) return MVX_ERR_RB_POINT_INVALID;
    const FwResult r = SolveNear(target_c, now_j, target_j);
    if (r != kOk) return r;
    if (RbCheckSoftLimits(target_j, k, fw_.params_.axis, index) != kOk) return MVX_ERR_RB_ANGLE_EXCEEDED;
    for (int m = 0; m < kRbJoints; ++m) {
      if (!Distance(PulsesOf(m, target_j[m]), next.start_pulses[m], dist[m])) return MVX_ERR_RB_ANGLE_EXCEEDED;
    }
    // A coupled Z joint of a joint-space move is driven by the step's
    // correction from the wrist, not by a distance of its own.
    if (!IsLinear(code) && coupled && !(z_moves && !others_move)) dist[kRbZ] = 0;
    for (int i = 0; i < 4; ++i) next.start[i] = now_c[i];
  }

  // The path the channel runs: the longest joint distance in joint space,
  // the Cartesian length of a line, the arc length of an arc.
  FwPathVector path;
  if (IsArc(code)) {
    GroupRecord plane;
    FwSetPlaneMembers(plane, fw_.params_.group[0].ref_plane);
    next.arc = true;
    next.u = plane.plane_u;
    next.v = plane.plane_v;
    const bool absolute = code == GPCMD_RB_MOVE_ARC_ABS;
    const double cx = absolute ? c.centre[next.u] - next.start[next.u] : static_cast<double>(c.centre[next.u]);
    const double cy = absolute ? c.centre[next.v] - next.start[next.v] : static_cast<double>(c.centre[next.v]);
    next.centre[0] = cx;
    next.centre[1] = cy;
    path.direction = c.arc_direction == 1 ? 1 : -1;
    next.turn = c.arc_direction == 1 ? -1 : 1;
    const std::int32_t end[2] = {RoundHalfAwayToI32(next.delta[next.u]), RoundHalfAwayToI32(next.delta[next.v])};
    const std::int32_t centre[2] = {RoundHalfAwayToI32(cx), RoundHalfAwayToI32(cy)};
    std::int32_t parts[4];
    for (int i = 0; i < 4; ++i) parts[i] = RoundHalfAwayToI32(next.delta[i]);
    FwArcSetup(path, parts, end, centre, 4);
    next.angle_rate = path.inv_radius;
  } else if (IsLinear(code)) {
    std::int32_t parts[4];
    for (int i = 0; i < 4; ++i) parts[i] = RoundHalfAwayToI32(next.delta[i]);
    FwLineByLength(path, parts, 4);
  } else {
    FwLineByMaxComponent(path, dist, 4);
  }
  next.length = path.length;
  next.on_way = IsLinear(code);
  for (int m = 0; m < kRbJoints; ++m) {
    next.end[m] = dist[m];
    next.prev_joint[m] = now_j[m];
  }

  run = c;
  run.axis_count = kRbJoints;
  run.path_length = static_cast<std::uint32_t>(path.length);
  for (int i = 0; i < kMaxAxes; ++i) {
    run.end[i] = i < kRbJoints ? dist[i] : 0;
    run.ratio[i] = i < kRbJoints ? path.ratio[i] : 0.0f;
  }
  run.angle_per_unit = path.inv_radius;
  if (directions == nullptr) return kOk;

  // The starting direction of each joint: its direction a little way along
  // the path, else that of its whole distance.
  for (int m = 0; m < kRbJoints; ++m) directions[m] = SignByte(dist[m]);
  if (IsLinear(code) && path.length > 0) {
    double p[4];
    PointAt(next, std::min(1.0, static_cast<double>(path.length)), p);
    double pj[4];
    if (SolveNear(p, now_j, pj) == kOk) {
      for (int m = 0; m < kRbJoints; ++m) {
        const std::uint8_t d = SignByte(PulsesOf(m, pj[m]) - next.start_pulses[m]);
        if (d != 0) directions[m] = d;
      }
    }
  }
  return kOk;
}

// ---------------------------------------------------------------- paths

FwResult RobotKernel::QueuePathTarget(GroupCommandRecord& c, bool queue_empty, double end[4]) {
  const RobotKinematics& k = fw_.params_.robot;
  double from[4];
  if (queue_empty) {
    RbCurrentCartesian(0, from);
  } else {
    for (int i = 0; i < 4; ++i) from[i] = fw_.robot_queue_end_[i];
  }
  const std::uint8_t kind = c.segment_kind;
  if (!Cartesian(kind) && kind != GPCMD_CMD142) {
    // Joint moves are queued as they are; the queue's end follows their
    // joints.
    double j[4];
    if (kind == GPCMD_RB_MOVE_REL) {
      double now_j[4];
      CurrentJoints(now_j);
      if (const FwResult r = SolveNear(from, now_j, j); r != kOk) return r;
      for (int m = 0; m < kRbJoints; ++m) j[m] += JointOf(m, c.end[m]);
    } else {
      for (int m = 0; m < kRbJoints; ++m) j[m] = JointOf(m, c.end[m]);
    }
    RbForward(k, j, end);
    return kOk;
  }
  const bool relative = Relative(kind);
  for (int i = 0; i < 4; ++i) end[i] = relative ? from[i] + c.end[i] : static_cast<double>(c.end[i]);
  double j[4];
  if (const FwResult r = RbInverse(k, end, j, true); r != kOk) return r;
  // The slot keeps the absolute target (and an arc's absolute centre): it
  // runs from wherever the robot stands when it is loaded.
  for (int i = 0; i < 4; ++i) {
    if (!platform::FitsI32(std::round(end[i]))) return MVX_ERR_RB_AREA_EXCEEDED;
    c.end[i] = RoundHalfAwayToI32(end[i]);
  }
  if (relative && IsArc(kind)) {
    for (int i = 0; i < 3; ++i) c.centre[i] = RoundHalfAwayToI32(from[i] + c.centre[i]);
  }
  // 142 keeps its kind: the status tells an arc through three points.
  if (kind != GPCMD_CMD142) c.segment_kind = AbsoluteKind(kind);
  return kOk;
}

bool RobotKernel::SetupPathSegment(int g, int k, SpeedBlock& sb) {
  GroupRecord& G = fw_.groups_[g];
  GroupCommandRecord& c = G.command[k];
  const std::uint8_t code = AbsoluteKind(c.segment_kind);
  RobotMotion next{};
  GroupCommandRecord run{};
  const FwResult r = IsRobotGroup(g) ? PlanFromHere(code, c, next, run, nullptr) : MVX_ERR_GP_INVALID_AXIS_COUNT;
  if (r != kOk) {
    fw_.shadow_.last_error.group[g] = r;
    return false;
  }
  // A segment that stops at its end brakes within the length its channel
  // runs (joint moves run their longest joint distance); a segment's
  // S-curve words are the jerks the path planner gave its ramps.
  // A velocity change carried to this segment raises it no further than
  // its joints can follow.
  const std::int32_t programmed = G.channel[k].commanded_velocity;
  if (sb.driving_velocity > programmed) {
    const double cap = JointVelocityCap(next);
    if (cap > 0.0 && sb.driving_velocity > cap) sb.driving_velocity = std::max(programmed, TruncToI32(cap));
    sb.start_velocity = std::min(sb.start_velocity, sb.driving_velocity);
  }
  // The channel shapes the segment with the robot's percentage (not one a
  // plain group's segment left in it), the one its jerks are planned with.
  PathChannel& ch = G.channel[k];
  ch.jerk_percent = 0.0f;
  if (sb.decel_distance != 0) FitSpeed(sb, static_cast<std::int32_t>(run.path_length), true, ShapingPercent(ch));
  c = run;
  fw_.robot_motion_ = next;
  SetupOf(code)(c, fw_.shadow_.group_status[g], sb, G.channel[k], G, k);
  return true;
}

std::int32_t RobotKernel::JointLimitedVelocity(int g, std::int32_t v, std::int32_t programmed) const {
  if (v <= programmed || !IsRobotGroup(g)) return v;
  const double cap = JointVelocityCap(fw_.robot_motion_);
  if (!(cap > 0.0) || v <= cap) return v;
  return std::max(programmed, TruncToI32(cap));
}

double RobotKernel::JointRateLimit(int m) const {
  double limit = fw_.params_.axis[m].max_vel > 0 ? static_cast<double>(fw_.params_.axis[m].max_vel) : 0.0;
  // An angle the card's step sees turn more than a degree in a cycle stops
  // the robot.
  if (IsAngle(m)) {
    const double per_degree = std::fabs(PulsesOf(m, 1.0)) * 1000.0;
    limit = limit > 0.0 ? std::min(limit, per_degree) : per_degree;
  }
  return limit;
}

double RobotKernel::JointVelocityCap(const RobotMotion& rm) const {
  if (!(rm.length > 0.0)) return 0.0;
  // Pulses of each joint per pulse of path, at its steepest.
  double steepest[kRbJoints] = {};
  if (!rm.on_way) {
    for (int m = 0; m < kRbJoints; ++m) steepest[m] = std::fabs(rm.end[m]) / rm.length;
  } else {
    // The way sampled finely enough that the joints' sharpest turn (the
    // wrist passing near the base) is not stepped over, within what one
    // cycle can afford.
    constexpr int kPoints = 512;
    double prev[4];
    double p0[4];
    PointAt(rm, 0.0, p0);
    if (SolveNear(p0, rm.prev_joint, prev) != kOk) return 0.0;
    const double ds = rm.length / kPoints;
    for (int i = 1; i <= kPoints; ++i) {
      double p[4];
      double j[4];
      PointAt(rm, ds * i, p);
      if (SolveNear(p, prev, j) != kOk) break;
      for (int m = 0; m < kRbJoints; ++m) {
        steepest[m] = std::max(steepest[m], std::fabs(PulsesOf(m, j[m]) - PulsesOf(m, prev[m])) / ds);
        prev[m] = j[m];
      }
    }
  }
  // A margin for the steepness between the points.
  constexpr double kMargin = 0.9;
  double cap = 0.0;
  for (int m = 0; m < kRbJoints; ++m) {
    const double limit = JointRateLimit(m);
    if (!(steepest[m] > 0.0) || !(limit > 0.0)) continue;
    const double v = kMargin * limit / steepest[m];
    cap = cap > 0.0 ? std::min(cap, v) : v;
  }
  return cap;
}

// ---------------------------------------------------------------- external drive

void RobotKernel::SetMembersExtMode(int g, std::uint8_t mode) {
  GroupRecord& G = fw_.groups_[g];
  for (int i = 0; i < G.member_count; ++i) {
    AxisRecord& m = *G.member_axis[i];
    m.ext_drive_kind = mode;
    m.follow_mode = mode;
  }
}

FwResult RobotKernel::SetExtDrive(int g, std::uint8_t selector) {
  switch (selector) {
    case kSelectOff:
      return ExtDriveOff(g);
    case kSelectJog:
      return EnterJogMode(g);
    case kSelectHandWheel:
      return EnterHandWheel(g);
    default:
      return kOk;
  }
}

FwResult RobotKernel::ExtDriveOff(int g) {
  GroupRecord& G = fw_.groups_[g];
  PathChannel& ch = G.channel[0];
  switch (ch.ext_drive_mode) {
    case kGpExtNone:
      return kOk;
    case kGpExtJog:
      if (ch.state != GP_STATE_READY && ch.state != GP_STATE_ERROR_STOP) return MVX_ERR_GP_INVALID_STATE;
      break;
    case kGpExtMpg:
      // The following ends: the robot stands where the wheel left it.
      if ((ch.state & 0x180) != 0) {
        ch.state = GP_STATE_READY;
        ch.callback = nullptr;
        for (int i = 0; i < G.member_count; ++i) {
          AxisRecord& m = *G.member_axis[i];
          if (m.state == AXS_GROUP_MOTION) m.state = AXS_READY;
        }
      }
      break;
    default:
      return MVX_ERR_GP_INVALID_STATE;
  }
  AxisKernel(fw_).FwReleaseExtDrive();
  ch.ext_drive_mode = kGpExtNone;
  SetMembersExtMode(g, kAxisModeNormal);
  return kOk;
}

// Every take of the card-wide owner counts a user, so that the release when
// the mode ends gives back exactly what the group took; a group that
// changes from one mode to the other gives its user back first (and keeps
// it when the owner cannot change).
bool RobotKernel::SwitchOwner(int g, std::uint8_t mode) {
  const std::uint8_t was = fw_.groups_[g].channel[0].ext_drive_mode;
  AxisKernel axes(fw_);
  if (was != kGpExtNone) axes.FwReleaseExtDrive();
  if (axes.FwTakeExtDrive(mode)) return true;
  if (was != kGpExtNone) axes.FwTakeExtDrive(was);
  return false;
}

// What both modes share: nothing when already in `mode`; from no mode or
// the other one, on a ready group, the owner for `mode`, then the group and
// its members in it with channel 0 active. `entered` says whether it did.
FwResult RobotKernel::EnterDriveMode(int g, std::uint8_t mode, bool& entered) {
  GroupRecord& G = fw_.groups_[g];
  PathChannel& ch = G.channel[0];
  entered = false;
  if (ch.ext_drive_mode == mode) return kOk;
  const std::uint8_t other = mode == kGpExtJog ? kGpExtMpg : kGpExtJog;
  if ((ch.ext_drive_mode != kGpExtNone && ch.ext_drive_mode != other) || ch.state != GP_STATE_READY) {
    return MVX_ERR_GP_INVALID_STATE;
  }
  if (!SwitchOwner(g, mode == kGpExtJog ? kAxisModeExtJog : kAxisModeExtMpg)) {
    return MVX_ERR_AX_INVALID_OPERATION_OF_EXTERNAL_DRIVER;
  }
  ch.path_mode = 0;
  ch.ext_drive_mode = mode;
  G.active = 0;
  G.other = 1;
  SetMembersExtMode(g, kAxisModeGroupDrive);
  entered = true;
  return kOk;
}

FwResult RobotKernel::EnterJogMode(int g) {
  bool entered = false;
  const FwResult r = EnterDriveMode(g, kGpExtJog, entered);
  if (!entered) return r;
  PathChannel& ch = fw_.groups_[g].channel[0];
  ch.jog_phase = kJogIdle;
  ch.jog_direction = 1;
  ch.jog_request = 0;
  return kOk;
}

FwResult RobotKernel::EnterHandWheel(int g) {
  bool entered = false;
  const FwResult r = EnterDriveMode(g, kGpExtMpg, entered);
  if (!entered) return r;
  ReArmHandWheel(g, false);
  return kOk;
}

void RobotKernel::ReArmHandWheel(int g, bool if_following) {
  GroupRecord& G = fw_.groups_[g];
  PathChannel& ch = G.channel[0];
  if (if_following && ch.ext_drive_mode != kGpExtMpg) return;
  if (ch.state != GP_STATE_READY && ch.state != GP_STATE_STOPPING) return;
  const GroupParamBlock& gp = fw_.params_.group[g];
  // The coordinate system and the jog axis ride in the channel's jog
  // fields; the speed comes from axis 0's hand-wheel set.
  ch.jog_phase = static_cast<std::uint8_t>(gp.csys);
  ch.jog_direction = static_cast<std::uint8_t>(gp.jog_axis);
  const std::int32_t* set = fw_.params_.axis[0].ext_drive[1];
  SpeedBlock& sb = ch.speed();
  sb.driving_velocity = set[1];
  sb.start_velocity = std::min(set[0], set[1]);
  sb.acceleration = set[2];
  sb.deceleration = set[3];
  sb.profile_type = 0;
  sb.direction = 1;
  // A gear on the external input's count, at axis 0's hand-wheel ratio.
  FollowBlock& f = ch.image.follow;
  f.master = kMasterExternalInput;
  f.options = static_cast<std::uint8_t>((f.options | 0x1) & ~0x2);
  f.ratio = static_cast<float>(fw_.params_.axis[0].ext_pulse_num);
  ch.callback = nullptr;
  if (IsRobotGroup(g)) SetupJog(g);
  // Stopping is the state of a channel that follows an external drive.
  ch.state = GP_STATE_STOPPING;
}

// The robot's path set-up for jogging, which nothing else describes, is
// taken as the least a hand wheel needs: the distance followed counts from
// the pose of the arming, along the jog axis in the coordinate system, and
// the robot moves by it every cycle the way its moves do, with their checks.
void RobotKernel::SetupJog(int g) {
  GroupRecord& G = fw_.groups_[g];
  PathChannel& ch = G.channel[0];
  RobotMotion jog{};
  for (int m = 0; m < kRbJoints; ++m) jog.start_pulses[m] = fw_.shadow_.axis_status[m].command_position;
  CurrentJoints(jog.prev_joint);
  RbCurrentCartesian(g, jog.start);
  fw_.robot_motion_ = jog;
  FwResetProfile(ch);
  ch.phase = PH_GEAR_SYNC;
  ch.velocity = 0.0f;
  ch.motion_flags &= ~(CHF_STOPPED_EARLY | CHF_KEEP_BASES);
  ch.wheel_reference = fw_.shadow_.device_status.actual_position;
  ch.callback = &RbPathHandWheelStep;
  MemberAccumulators& acc = G.members;
  for (int i = 0; i < kMaxAxes; ++i) {
    acc.increment[0][i] = acc.offset[0][i] = acc.prev_offset[0][i] = 0;
    acc.exact_increment[0][i] = acc.exact_offset[0][i] = acc.prev_exact_offset[0][i] = 0.0;
  }
  // Nothing moves yet: no member has a direction to be stopped in.
  const std::uint8_t still[kMaxAxes] = {};
  GroupKernel(fw_).ResetPositionBases(g, still);
  for (int i = 0; i < G.member_count; ++i) G.member_axis[i]->state = AXS_GROUP_MOTION;
}

FwResult RobotKernel::Jog(int g) {
  GroupRecord& G = fw_.groups_[g];
  PathChannel& ch = G.channel[0];
  if (ch.ext_drive_mode != kGpExtJog || ch.state == GP_STATE_ERROR_STOP) return MVX_ERR_AX_INVALID_STATE;
  for (int i = 0; i < G.member_count; ++i) {
    if (G.member_axis[i]->state == AXS_ERROR_STOP) return MVX_ERR_AX_INVALID_STATE;
  }
  // Only the request is kept: no step of the card moves a robot on it.
  const std::uint8_t m = fw_.shadow_.group_status[g].members[0];
  const std::uint8_t direction = fw_.shadow_.axis_command[m < kMaxAxes ? m : 0].speed.direction;
  ch.jog_request = direction == 1 ? kJogPositive : kJogNegative;
  return kOk;
}

// ---------------------------------------------------------------- the steps

void RobotKernel::Hold(GroupRecord& G, int k) {
  MemberAccumulators& acc = G.members;
  for (int i = 0; i < kMaxAxes; ++i) FwStoreMemberOffset(acc, k, i, acc.offset[k][i], acc.exact_offset[k][i]);
}

void RobotKernel::FailStep(GroupRecord& G, int member, FwResult member_code, FwResult group_code) {
  AxisRecord& ax = *G.member_axis[member];
  ax.motion_flags |= AXF_ERROR_STOP;
  fw_.shadow_.last_error.axis[member] = member_code;
  for (PathChannel& ch : G.channel) ch.change_request = CHG_ABORT;
  G.channel[0].motion_flags |= CHF_STOPPED_EARLY;
  G.channel[0].path_mode = 0;
  // The hand wheel keeps its mode, and its use of the card's owner,
  // through the error stop: the error reset arms it again.
  if (G.channel[0].ext_drive_mode != kGpExtMpg) G.channel[0].ext_drive_mode = kGpExtNone;
  G.flags &= ~(GPF_PATH_RUNNING | GPF_MORE_SEGMENTS);
  fw_.shadow_.last_error.group[G.index] = group_code;
  fw_.robot_motion_.halted = true;
}

bool RobotKernel::StepPassesSoftLimit(GroupRecord& G, int k, const std::int32_t offsets[4]) {
  const RobotMotion& rm = fw_.robot_motion_;
  for (int m = 0; m < kRbJoints; ++m) {
    const AxisParamBlock& p = fw_.params_.axis[m];
    const std::int32_t step = offsets[m] - G.members.prev_offset[k][m];
    const std::int64_t pos = static_cast<std::int64_t>(rm.start_pulses[m]) + offsets[m];
    if (step > 0 && p.Enabled(axenable::kSwPosLimit) && pos >= p.sw_pel_value) {
      FailStep(G, m, MVX_ERR_AX_POSITIVE_SOFT_LIMIT_EXCEEDED, MVX_ERR_RB_SOFTWARE_POSITIVE_LIMIT_EXCEEDED);
      return true;
    }
    if (step < 0 && p.Enabled(axenable::kSwNegLimit) && pos <= p.sw_mel_value) {
      FailStep(G, m, MVX_ERR_AX_NEGATIVE_SOFT_LIMIT_EXCEEDED, MVX_ERR_RB_SOFTWARE_NEGATIVE_LIMIT_EXCEEDED);
      return true;
    }
  }
  return false;
}

void RobotKernel::JointStep(GroupRecord& G, PathChannel& ch, int k) {
  const RobotMotion& rm = fw_.robot_motion_;
  if (rm.halted) {
    Hold(G, k);
    return;
  }
  const double s = ch.exact_position;
  double exact[4];
  for (int m = 0; m < kRbJoints; ++m) exact[m] = rm.length > 0.0 ? rm.end[m] * (s / rm.length) : 0.0;
  MoveJoints(G, k, exact, FwSegmentLandsOnTarget(G, ch) ? rm.end : nullptr);
}

void RobotKernel::MoveJoints(GroupRecord& G, int k, double exact[4], const std::int32_t* landing) {
  const RobotKinematics& kin = fw_.params_.robot;
  std::int32_t offsets[4];
  for (int m = 0; m < kRbJoints; ++m) offsets[m] = landing != nullptr ? landing[m] : TruncToI32(exact[m]);
  if (kin.rz_coupling != 0) {
    // The wrist drags the coupled vertical axis along: Z makes up for it.
    const double r_offset = landing != nullptr ? static_cast<double>(landing[kRbR]) : exact[kRbR];
    const double correction =
        -platform::SafeDiv(kin.rz_factor * r_offset / 1000.0, PulseFactor(kRbR), 0.0) * PulseFactor(kRbZ);
    exact[kRbZ] += correction;
    offsets[kRbZ] = landing != nullptr ? landing[kRbZ] + RoundHalfAwayToI32(correction) : TruncToI32(exact[kRbZ]);
  }
  if (StepPassesSoftLimit(G, k, offsets)) {
    Hold(G, k);
    return;
  }
  StoreOffsets(G, k, offsets, exact);
}

void RobotKernel::StoreOffsets(GroupRecord& G, int k, const std::int32_t offsets[4], const double exact[4]) {
  for (int i = 0; i < kMaxAxes; ++i) {
    if (i < kRbJoints) {
      FwStoreMemberOffset(G.members, k, i, offsets[i], exact[i]);
    } else {
      FwStoreMemberOffset(G.members, k, i, 0, 0.0);
    }
  }
}

void RobotKernel::CartesianStep(GroupRecord& G, PathChannel& ch, int k) {
  RobotMotion& rm = fw_.robot_motion_;
  if (rm.halted) {
    Hold(G, k);
    return;
  }
  const double s = ch.exact_position;
  const bool exact_end = FwSegmentLandsOnTarget(G, ch);
  double p[4];
  if (exact_end) {
    for (int i = 0; i < 4; ++i) p[i] = rm.start[i] + rm.delta[i];
  } else {
    PointAt(rm, s, p);
  }
  MoveToPoint(G, k, p);
}

void RobotKernel::HandWheelStep(GroupRecord& G, PathChannel& ch, int k) {
  const RobotMotion& rm = fw_.robot_motion_;
  if (rm.halted) {
    Hold(G, k);
    return;
  }
  const int axis = ch.jog_direction < kRbJoints ? ch.jog_direction : 0;
  const double s = ch.exact_position;
  if (ch.jog_phase == kCsysJoints) {
    double exact[4] = {};
    exact[axis] = s;
    MoveJoints(G, k, exact, nullptr);
    return;
  }
  double p[4];
  for (int i = 0; i < 4; ++i) p[i] = rm.start[i];
  p[axis] += s;
  MoveToPoint(G, k, p);
}

void RobotKernel::MoveToPoint(GroupRecord& G, int k, const double p[4]) {
  RobotMotion& rm = fw_.robot_motion_;
  double j[4];
  const FwResult solved = SolveNear(p, rm.prev_joint, j);
  if (solved != kOk) {
    FailStep(G, kRbJ1, MVX_ERR_AX_AREA_EXCEEDED, solved);
    Hold(G, k);
    return;
  }
  for (int m = 0; m < kRbJoints; ++m) {
    if (IsAngle(m) && std::fabs(j[m] - rm.prev_joint[m]) > 1.0) {
      FailStep(G, m, MVX_ERR_AX_ANGLE_EXCEEDS_MAX_ROTATION_ANGLE, MVX_ERR_RB_SPEED_TOO_HIGH);
      Hold(G, k);
      return;
    }
  }
  double exact[4];
  std::int32_t offsets[4];
  for (int m = 0; m < kRbJoints; ++m) {
    const double pulses = PulsesOf(m, j[m]);
    exact[m] = pulses - rm.start_pulses[m];
    offsets[m] = RoundHalfAwayToI32(pulses) - rm.start_pulses[m];
  }
  if (StepPassesSoftLimit(G, k, offsets)) {
    Hold(G, k);
    return;
  }
  for (int m = 0; m < kRbJoints; ++m) rm.prev_joint[m] = j[m];
  StoreOffsets(G, k, offsets, exact);
}

// ---------------------------------------------------------------- set-ups and callbacks

void RbSetupJointSegment(const GroupCommandRecord& c, GroupStatusBlock& status, const SpeedBlock& speed,
                         PathChannel& ch, GroupRecord& G, int k) {
  FwSetupSegment(c, status, speed, ch, G, k, &RbPathJointStep);
}

void RbSetupLinearSegment(const GroupCommandRecord& c, GroupStatusBlock& status, const SpeedBlock& speed,
                          PathChannel& ch, GroupRecord& G, int k) {
  FwSetupSegment(c, status, speed, ch, G, k, &RbPathLinearStep);
}

void RbSetupArcSegment(const GroupCommandRecord& c, GroupStatusBlock& status, const SpeedBlock& speed,
                       PathChannel& ch, GroupRecord& G, int k) {
  FwSetupSegment(c, status, speed, ch, G, k, &RbPathArcStep);
}

void RbPathJointStep(GroupStatusBlock&, const GroupCommandRecord&, GroupRecord& G, PathChannel& ch, std::uint16_t,
                     int k) {
  if (G.owner != nullptr) RobotKernel(*G.owner).JointStep(G, ch, k);
}

void RbPathLinearStep(GroupStatusBlock&, const GroupCommandRecord&, GroupRecord& G, PathChannel& ch, std::uint16_t,
                      int k) {
  if (G.owner != nullptr) RobotKernel(*G.owner).CartesianStep(G, ch, k);
}

void RbPathArcStep(GroupStatusBlock& status, const GroupCommandRecord& c, GroupRecord& G, PathChannel& ch,
                   std::uint16_t r, int k) {
  RbPathLinearStep(status, c, G, ch, r, k);
}

void RbPathHandWheelStep(GroupStatusBlock&, const GroupCommandRecord&, GroupRecord& G, PathChannel& ch,
                         std::uint16_t, int k) {
  if (G.owner != nullptr) RobotKernel(*G.owner).HandWheelStep(G, ch, k);
}

}  // namespace simcard::fw
