#pragma once
// The SCARA robot of the robot models: its kinematics (joints to Cartesian
// and back, the reach check, the joints' soft limits) and the robot kernel
// that runs the robot commands of group 0 and the per-cycle steps of its
// moves.
//
// Axes 0 to 3 are the robot's joints in member order: J1 and J2 (the two
// arms, degrees), Z (the vertical axis, thousandths of its unit) and R (the
// wrist, degrees); a joint value is the member's command position over its
// pulses per unit (Z times 1000). Cartesian X, Y and Z are in the unit of
// the arm lengths (thousandths of the world length unit), C, the total tool
// angle, in thousandths of a degree. Command words of robot moves are in
// the same order: J1/X, J2/Y, Z, R/C.
//
// Joint and direct moves interpolate in joint space; linear and arc moves
// interpolate the Cartesian point and solve it every cycle. A joint angle
// solved on the way is taken within 180 degrees of the previous one, and
// the wrist follows from C, so that a move never jumps by a full turn.
#include <cstdint>

#include "simcard/firmware/axis_params.h"
#include "simcard/firmware/fw_storage.h"
#include "simcard/firmware/group_record.h"
#include "simcard/firmware/param_tables.h"
#include "simcard/firmware/shared_block.h"

namespace simcard::fw {

class Firmware;

// The robot's kinematics record is the robot part of the parameter memory.
using RobotKinematics = RobotParams;

inline constexpr double kRbDegToRad = 0.017453292519943295;
inline constexpr double kRbRadToDeg = 57.29577951308232;

// Members (and joint-vector places) of the robot.
inline constexpr int kRbJ1 = 0;
inline constexpr int kRbJ2 = 1;
inline constexpr int kRbZ = 2;
inline constexpr int kRbR = 3;
inline constexpr int kRbJoints = 4;

// Cartesian places.
inline constexpr int kRbX = 0;
inline constexpr int kRbY = 1;
inline constexpr int kRbC = 3;

// Sets arm length i (0 to 2) with the squares and 1 / (2 L1 L2) that the
// inverse uses.
void RbSetArmLength(RobotKinematics& k, int i, double length);
// The reach tolerance: the reach one pulse of J1 sweeps at full stretch,
// (L1 + L2) x (pi / 180 / p); unchanged when p is 0.
void RbUpdateReachTolerance(RobotKinematics& k, double pulses_per_unit);

// Forward kinematics: four joints in, X, Y, Z, C out.
void RbForward(const RobotKinematics& k, const double joints[4], double out[4]);
// Inverse kinematics: X, Y, Z, C in, four joints out; 0 or
// MVX_ERR_RB_AREA_EXCEEDED (nothing is written then). With
// `apply_coupling` and the R-Z coupling on, Z is the joint that gives the
// Cartesian Z with the wrist's coupled offset.
FwResult RbInverse(const RobotKinematics& k, const double cartesian[4], double joints[4], bool apply_coupling);
// The joints against the enabled soft limits of their axes (`axes`: the
// parameter blocks of axes 0 to 3): 0, MVX_ERR_AX_POSITIVE_SOFT_LIMIT_EXCEEDED
// or MVX_ERR_AX_NEGATIVE_SOFT_LIMIT_EXCEEDED, `index` the member of the
// deciding check (later checks win, the positive ones last).
FwResult RbCheckSoftLimits(const double joints[4], const RobotKinematics& k, const AxisParamBlock* axes, int& index);

// What the robot's per-cycle steps follow of the running single move.
struct RobotMotion {
  std::int32_t start_pulses[kRbJoints] = {};  // the members' command positions at the start
  std::int32_t end[kRbJoints] = {};           // joint moves: the members' distances, pulses
  double start[4] = {};                       // Cartesian moves: the start point
  double delta[4] = {};                       // the target less the start
  double length = 0.0;                        // the path length the channel runs
  // Arcs: the plane members, the centre relative to the start in the
  // plane, the angle per unit of path and the turning sign (-1 clockwise).
  bool arc = false;
  std::uint8_t u = 0;
  std::uint8_t v = 1;
  double centre[2] = {};
  double angle_rate = 0.0;
  int turn = 1;
  bool on_way = false;  // a line or an arc: the tool point is interpolated
  double prev_joint[kRbJoints] = {};  // the joints solved in the previous cycle
  bool halted = false;                // a failure stopped the move: the members hold
};

// The robot kernel: a short-lived view of one firmware, like the group
// kernel; its state lives in the kinematics record and the robot motion.
class RobotKernel {
 public:
  explicit RobotKernel(Firmware& fw);

  // The robot commands of the group dispatcher: GPCMD_RB_OPEN to
  // GPCMD_RB_MOVE_ARC_ABS, GPCMD_JOG, GPCMD_RB_SET_EXT_DRIVE and
  // GPCMD_CMD141 (hand-wheel mode).
  FwResult Run(int group, std::uint8_t code, const GroupCommandRecord& c);

  // The current joints from the members' command positions.
  void CurrentJoints(double joints[4]) const;
  // RbCurrentCartesian: the current Cartesian position, stored (rounded)
  // in the kinematics record.
  void RbCurrentCartesian(int group, double out[4]);
  // The hand of the current pose: 0 J2 > 0, 1 J2 < 0, 2 J2 = 0.
  int RbHandOfCurrentPose() const;

  // Called when a group gets its first member: the robot group takes the
  // reach tolerance of its first member's pulses per unit.
  void MemberJoined(int group);
  // Arms the hand-wheel following of the group's channel 0 from the
  // group's coordinate system and jog axis, counting from the pose the
  // robot stands in; `if_following`: only when the group is in hand-wheel
  // mode (FWP_GP_CSYS or FWP_GP_JOG_AXIS was set, or the error reset). A
  // group that is disabled or in error stop is not armed.
  void ReArmHandWheel(int group, bool if_following);

  // Whether the group is the robot: group 0 of a robot model with axes 0
  // to 3 as its members.
  bool IsRobotGroup(int group) const;

  // The robot form of GPCMD_ADD_PATH, before the segment is queued: the
  // queue's Cartesian end point (the robot's position when the queue is
  // empty) moved by the segment, relative kinds adding to it, absolute ones
  // replacing it, and checked with the inverse kinematics. A Cartesian
  // segment becomes its absolute kind with the absolute target (and
  // centre). `end` receives the new end point; the caller keeps it once the
  // segment is queued. 0 or the inverse's code.
  FwResult QueuePathTarget(GroupCommandRecord& segment, bool queue_empty, double end[4]);
  // The set-up of the robot segment in channel k's command copy, planned
  // from where the robot stands now (so that a selected range that starts
  // again runs its first slot from the range's end): false, with the code in
  // the group's result, when its target cannot be reached.
  bool SetupPathSegment(int group, int channel_index, SpeedBlock& speed);
  // A velocity `velocity` (path pulses per second) that raises the robot's
  // running motion above its `programmed` one, held to the most at which
  // every joint stays within its maximum velocity (and an angle within the
  // card's degree per cycle) along the whole motion; unchanged for other
  // groups, lowerings and motions the joints follow at any velocity.
  std::int32_t JointLimitedVelocity(int group, std::int32_t velocity, std::int32_t programmed) const;

  // The per-cycle steps (the callbacks of the robot's segments).
  void JointStep(GroupRecord& group, PathChannel& channel, int k);
  void CartesianStep(GroupRecord& group, PathChannel& channel, int k);
  // On the hand wheel: the distance followed (the channel's position) moves
  // the jog axis from the pose of the arming. Coordinate system 0: the joint
  // (J1, J2, Z, R) by that many pulses, as a joint move does; 1: the tool
  // point along X, Y, Z or C by that many thousandths, solved as a linear
  // move is, with its checks.
  void HandWheelStep(GroupRecord& group, PathChannel& channel, int k);

 private:
  FwResult Open(int group);
  FwResult Close(int group);
  FwResult Move(int group, std::uint8_t code, const GroupCommandRecord& c);
  // The geometry of a robot move (or path segment) from the current
  // position: the motion its steps follow, the command its channel runs
  // (path length, joint distances, ratios) and, unless null, each joint's
  // starting direction. 0 or the code that refuses the target.
  FwResult PlanFromHere(std::uint8_t code, const GroupCommandRecord& c, RobotMotion& next, GroupCommandRecord& run,
                        std::uint8_t* directions);
  // The speed block of a robot move or path segment fitted to the length
  // its channel runs: the driving velocity lowered where the length is too
  // short, and for an S-curve the jerks of the fitted ramps (at `percent`,
  // the one the channel shapes them with) with the distance of its
  // deceleration. `jerks`: the block's S-curve words are jerks (a path
  // segment's), else the ramps' rates.
  void FitSpeed(SpeedBlock& speed, std::int32_t length, bool jerks, float percent) const;
  // The S-curve percentage a robot channel shapes its ramps with.
  static float ShapingPercent(const PathChannel& channel);
  // The highest path velocity (pulses per second) at which every joint of
  // motion `rm` stays within its limits: the joints solved at points along
  // a line or an arc, the joints' shares of a joint-space move; 0 when no
  // joint limits it.
  double JointVelocityCap(const RobotMotion& rm) const;
  // A joint's velocity limit in its pulses per second.
  double JointRateLimit(int member) const;
  FwResult SetExtDrive(int group, std::uint8_t selector);
  FwResult Jog(int group);
  FwResult EnterJogMode(int group);
  FwResult EnterHandWheel(int group);
  FwResult ExtDriveOff(int group);
  bool SwitchOwner(int group, std::uint8_t mode);
  FwResult EnterDriveMode(int group, std::uint8_t mode, bool& entered);
  void SetMembersExtMode(int group, std::uint8_t mode);

  double PulseFactor(int member) const;
  double JointOf(int member, double pulses) const;
  double PulsesOf(int member, double joint) const;
  // RbInverse with the angles taken within 180 degrees of `previous` and
  // the wrist (and a coupled Z) following from C.
  FwResult SolveNear(const double cartesian[4], const double previous[4], double joints[4]) const;
  // What the hand wheel's following counts from: the pose the robot stands
  // in, channel 0 and the members' bases there, the members moved by the
  // group.
  void SetupJog(int group);
  // The joints at `exact` pulses from the start (`landing`: the exact end of
  // a joint move), with the coupled Z's correction and the soft limits.
  void MoveJoints(GroupRecord& group, int k, double exact[4], const std::int32_t* landing);
  // The tool point p solved near the previous joints, with the checks of a
  // Cartesian step.
  void MoveToPoint(GroupRecord& group, int k, const double p[4]);
  static void StoreOffsets(GroupRecord& group, int k, const std::int32_t offsets[4], const double exact[4]);
  // Stops the robot at once after a failure in a step: member `member`
  // into error stop with `member_code`, the group answering `group_code`.
  void FailStep(GroupRecord& group, int member, FwResult member_code, FwResult group_code);
  // A step that would take a member to or past an enabled soft limit fails
  // the step; true when it did.
  bool StepPassesSoftLimit(GroupRecord& group, int k, const std::int32_t offsets[4]);
  // Every member keeps its offset of the previous cycle.
  static void Hold(GroupRecord& group, int k);

  Firmware& fw_;
};

// The robot's segment set-ups, with their callbacks.
void RbSetupJointSegment(const GroupCommandRecord& command, GroupStatusBlock& status, const SpeedBlock& speed,
                         PathChannel& channel, GroupRecord& group, int channel_index);
void RbSetupLinearSegment(const GroupCommandRecord& command, GroupStatusBlock& status, const SpeedBlock& speed,
                          PathChannel& channel, GroupRecord& group, int channel_index);
void RbSetupArcSegment(const GroupCommandRecord& command, GroupStatusBlock& status, const SpeedBlock& speed,
                       PathChannel& channel, GroupRecord& group, int channel_index);
void RbPathJointStep(GroupStatusBlock& status, const GroupCommandRecord& command, GroupRecord& group,
                     PathChannel& channel, std::uint16_t step_result, int channel_index);
void RbPathLinearStep(GroupStatusBlock& status, const GroupCommandRecord& command, GroupRecord& group,
                      PathChannel& channel, std::uint16_t step_result, int channel_index);
void RbPathArcStep(GroupStatusBlock& status, const GroupCommandRecord& command, GroupRecord& group,
                   PathChannel& channel, std::uint16_t step_result, int channel_index);
void RbPathHandWheelStep(GroupStatusBlock& status, const GroupCommandRecord& command, GroupRecord& group,
                         PathChannel& channel, std::uint16_t step_result, int channel_index);

}  // namespace simcard::fw
