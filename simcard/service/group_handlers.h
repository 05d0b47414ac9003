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
// axis record. The reply is the card's verdict on the command, which comes
// with its acknowledgement (and stays in the group's last-error word); the
// closes' removals of members answer the acknowledgement alone.
#include "simcard/service/dispatcher.h"

namespace simcard::service {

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

// Which groups a move goes to: at least `min_members` members, and with
// `up_to_maximum` at most the model's members per group; an arc sends as
// many centre words as it has axes (at most three) with `centre_by_count`,
// else always three.
struct MoveRule {
  unsigned min_members;
  bool up_to_maximum;
  bool centre_by_count;
};
// A move of request record `Rec` (GpMoveRequest, GpArcRequest,
// GpHelixRequest or Gp3DArcRequest): the member check, the speed block into
// the GroupContext, the template from the request's fields, the command to
// the firmware, under the bookkeeping lock. The template's axis index byte
// of an arc is `variant` (the 3-D arc by normal and angle sets it).
template <typename Rec>
void PostMove(DeviceContext& dev, IoRequest& req, const MoveRule& rule, std::uint8_t code, std::uint8_t variant = 0);

// The path buffer. A batch queues its segments one by one under the
// firmware lock, each with its own result, and stops at the first that is
// refused: the status is that refusal, or success when every segment was
// queued.
void HandleGpAddPath(DeviceContext& dev, IoRequest& req);
void HandleGpResetPath(DeviceContext& dev, IoRequest& req);
void HandleGpMovePath(DeviceContext& dev, IoRequest& req);
void HandleGpMoveSelPath(DeviceContext& dev, IoRequest& req);
void HandleGpGetPathStatus(DeviceContext& dev, IoRequest& req);
void HandleGpGetPathIndexStatus(DeviceContext& dev, IoRequest& req);

// A client's path command as a queued segment: its kind (0: refused), the
// arc direction byte and the 3-D arc variant byte.
struct PathKind {
  std::uint8_t kind = 0;
  std::uint8_t direction = 0;
  std::uint8_t variant = 0;
};
PathKind PlainPathKind(std::uint8_t command);
PathKind RobotPathKind(std::uint8_t command);

}  // namespace simcard::service
