#pragma once
// The card service's handlers of the robot's control codes: the robot is
// group 0 of a robot model, with axes 0 to 3 as its fixed members. Open and
// close count per connection and on the card under the bookkeeping lock and
// record the robot only when the card's verdict on its open or close is 0;
// the moves post the robot commands through group 0 like the group moves,
// and each reply is the card's verdict on its command. The jog and
// external-drive codes name no group: they act on group 0.
#include "simcard/service/dispatcher.h"

namespace simcard::service {

void HandleRbSetExtDrive(DeviceContext& dev, IoRequest& req);
void HandleRbJog(DeviceContext& dev, IoRequest& req);
void HandleRbSetMode(DeviceContext& dev, IoRequest& req);
void HandleRbOpen(DeviceContext& dev, IoRequest& req);
void HandleRbClose(DeviceContext& dev, IoRequest& req);
void HandleRbMove(DeviceContext& dev, IoRequest& req);  // the six joint, direct and linear codes
void HandleRbMoveArc(DeviceContext& dev, IoRequest& req);  // IOCTL_RB_MOVE_ARC and _ARC_ABS

}  // namespace simcard::service
