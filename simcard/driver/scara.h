#pragma once
// The SCARA robot's geometry in the driver library: forward kinematics
// (joints to world), the arm ends, inverse kinematics with its reach check,
// the joints against their cached software limits, and the target check
// that every world move runs before anything is sent. Local arithmetic on
// the robot's record and its members' records; only the position reads of
// the target check and of the position exports talk to the service.
//
// Joint vector: J1, J2, J4 in degrees, J3 in the vertical unit (the member
// axes' user units). World vector: X, Y (arm-length unit), Z (J3's unit),
// RZ (degrees).
#include <cstdint>

#include "mvx/error_codes.h"
#include "simcard/driver/group_handles.h"

namespace tessa {

inline constexpr double kScaraDegToRad = 0.017453292519943295;

// Kinds of the target check.
inline constexpr std::uint8_t kScaraLine = 0;
inline constexpr std::uint8_t kScaraPointToPoint = 1;
inline constexpr std::uint8_t kScaraArc = 2;
inline constexpr std::uint8_t kScaraLineThousandths = 3;
inline constexpr std::uint8_t kScaraPointToPointThousandths = 4;
inline constexpr std::uint8_t kScaraArcThousandths = 5;

void TessaScaraForward(double world[4], const double joints[4], const GpHandleBlock& robot);
// The end of the second arm; the third value is 0.
void TessaScaraLinkEnd(double point[3], const double joints[4], const GpHandleBlock& robot);
// 0 or MVX_ERR_RB_AREA_EXCEEDED.
MvxErrorCode TessaScaraInverse(const GpHandleBlock& robot, const double world[4], double joints[4]);
// 0, MVX_ERR_POSITIVE_SOFT_LIMIT_EXCEEDED or MVX_ERR_NEGATIVE_SOFT_LIMIT_EXCEEDED;
// the failing member (the last failing test) into `member` when given.
MvxErrorCode TessaScaraJointLimits(const GpHandleBlock& robot, const double joints[4], std::uint32_t* member);
// The target of a world move (four values, and for arcs the centre's three
// or null) against the reach, the joint limits and the coupling rule:
// 0, MVX_ERR_INVALID_ROBOT_POINT, MVX_ERR_ROBOT_ANGLE_EXCEEDED or the code
// of a failed position read.
MvxErrorCode TessaScaraCheckTarget(GpHandleBlock& robot, const double target[4], const double* centre,
                                   std::uint8_t kind);

// The arm against its hand mode: 0 when the elbow stands as the hand mode
// solves it (J2 above 0 for hand mode 0, below 0 for any other; a stretched
// arm, J2 0, suits both), else MVX_ERR_RB_CURRENT_HAND_DIRECTION_INVALID,
// or the code of a failed position read. A world line or arc solves every
// point of its way in the hand mode, so from the other elbow it would have
// to flip the arm in one cycle.
MvxErrorCode TessaScaraCheckHand(GpHandleBlock& robot);
// A world line from where the robot stands to `target` (world values) at
// `velocity` (world units, and degrees of RZ, per second): every point of
// the way reachable, and no joint turning more than 1 degree, nor faster
// than its axis's maximum velocity, in one cycle of the card. 0,
// MVX_ERR_INVALID_ROBOT_POINT, MVX_ERR_RB_SPEED_TOO_HIGH or the code of a
// failed position read.
MvxErrorCode TessaScaraCheckLineWay(GpHandleBlock& robot, const double target[4], double velocity);
// A world arc from where the robot stands, about `centre` (the reference
// plane's two values, world units relative to the start), through `sweep`
// radians (positive: clockwise, as direction 0 runs; negative the other
// way), the plane's third value and RZ going with it by `end` (world
// values relative to the start, RZ in degrees), at `velocity` along the arc
// a second: the checks and codes of TessaScaraCheckLineWay.
MvxErrorCode TessaScaraCheckArcWay(GpHandleBlock& robot, const double centre[2], double sweep, const double end[4],
                                   double velocity);

}  // namespace tessa
