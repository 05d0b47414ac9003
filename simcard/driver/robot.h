#pragma once
// The SCARA robot's handle in the driver library: its life cycle (open,
// close, mode), error reset, state, positions, joint moves, world moves
// (point to point, straight line, arcs by centre and by three points), jog
// and external drive, velocity, stops, pause and resume.
//
// A robot handle is a group record (group_handles.h) with four fixed
// members, axes 0 to 3 of the device (J1 to J4), and the robot geometry of
// the configuration image. Joint moves carry each joint in pulses of its
// axis; world moves are checked with the inverse kinematics (scara.h) and
// carry X, Y, Z, RZ in thousandths; the card solves and interpolates them.
// The record remembers which kind was sent last, because the velocity
// change and the command-velocity read scale by it.
#include <cstdint>

#include "mvx/error_codes.h"
#include "simcard/driver/geometry.h"
#include "simcard/driver/group_handles.h"
#include "simcard/driver/units.h"

namespace tessa {

// Last move kinds.
inline constexpr std::uint8_t kRbWorldMove = 0;
inline constexpr std::uint8_t kRbJointMove = 1;

// The robot of a handle, open on the service; null with *rc set when not
// (MVX_ERR_INVALID_HANDLE, or MVX_ERR_INVALID_ROBOT_HANDLE for a closed one).
GpHandleBlock* TessaOpenRobot(MvxHandle handle, MvxErrorCode* rc);

// The robot's values from the device's cached configuration image into the
// record: as the device open gives it (arm lengths in thousandths,
// velocities and accelerations in pulses), or after a configuration load
// in the file's user units (lengths as they are, the profile times J1's
// unit factor), whose SCARA part then also goes to the card through the
// robot setter.
void TessaRbTakeConfig(GpHandleBlock& robot, const DevHandleBlock& device);

// Closes the robot on the service whatever its open count, as the last
// matching Mvx_RbClose does: on success (or a broken pipe) the members are
// plain axes again and the record is closed (token, pipe, counts 0).
MvxErrorCode TessaRbCloseOnService(GpHandleBlock& robot);

// The arc preparation of the robot: the planar arc of world coordinates
// (thousandths) over the geometry's relative end and centre, then the
// caller's profile fitted to the arc length with the S-curve at 50 %.
MvxErrorCode TessaRbPrepareArc(GpHandleBlock& robot, SegmentGeometry& geometry, int sign, MoveProfile& profile);

// The robot's profile words: a joint move's in pulses, a world move's in
// thousandths per second (each word / F x 1000, truncated); the start
// velocity is the smaller of VelLow and VelHigh, the other three words 0.
MoveProfile TessaRbJointProfile(const GpHandleBlock& robot);
MoveProfile TessaRbWorldProfile(const GpHandleBlock& robot);

}  // namespace tessa
