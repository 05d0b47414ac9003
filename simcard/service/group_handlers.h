#pragma once
// The card service's handlers of the interpolation-group control codes:
// forming, opening and dissolving groups (the service's member tables in
// the GroupContext records, under the device's bookkeeping lock), the group
// status reads, and the straight-line, direct, circular, helix and 3-D arc
// moves with their stops, error reset, velocity change, pause and resume.
//
// Every change of membership is told to the firmware with a group command;
// a move copies its speed block into the GroupContext and its geometry into
// the group command, whose speed block travels in the master's (member 0's)
// axis record. The reply says whether the firmware took the command; its
// verdict arrives in the group's last-error word.
#include "simcard/service/dispatcher.h"

namespace simcard::service {

// The published state a ready group reads as while a command to it is
// posted but not yet completed.
inline constexpr std::uint16_t kGroupStateCommandPending = 8;

void HandleGpAddAxis(DeviceContext& dev, IoRequest& req);
void HandleGpRemAxis(DeviceContext& dev, IoRequest& req);
void HandleGpClose(DeviceContext& dev, IoRequest& req);
void HandleGpOpen(DeviceContext& dev, IoRequest& req);
void HandleGpGetState(DeviceContext& dev, IoRequest& req);
void HandleGpGetCmdVel(DeviceContext& dev, IoRequest& req);
void HandleGpGetCmdPositions(DeviceContext& dev, IoRequest& req);
void HandleGpMoveLine(DeviceContext& dev, IoRequest& req);    // IOCTL_GP_MOVE_LINEAR_REL, _ABS
void HandleGpMoveDirect(DeviceContext& dev, IoRequest& req);  // IOCTL_GP_MOVE_DIRECT, _ALT
void HandleGpMoveCircular(DeviceContext& dev, IoRequest& req);  // IOCTL_GP_MOVE_CIRCULAR_REL, _ABS
void HandleGpMoveHelix(DeviceContext& dev, IoRequest& req);     // IOCTL_GP_MOVE_HELIX, _ALT
void HandleGpMove3DArc(DeviceContext& dev, IoRequest& req);     // IOCTL_GP_MOVE_3D_ARC_ABS, _REL
void HandleGpMove3DArcV(DeviceContext& dev, IoRequest& req);    // IOCTL_GP_MOVE_3D_ARC_ABS_V, _REL_V
void HandleGpStopDec(DeviceContext& dev, IoRequest& req);
void HandleGpStopEmg(DeviceContext& dev, IoRequest& req);
void HandleGpResetError(DeviceContext& dev, IoRequest& req);
void HandleGpChangeVel(DeviceContext& dev, IoRequest& req);
void HandleGpPauseMotion(DeviceContext& dev, IoRequest& req);
void HandleGpResumeMotion(DeviceContext& dev, IoRequest& req);

}  // namespace simcard::service
