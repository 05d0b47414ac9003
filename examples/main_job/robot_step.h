#pragma once
#include "mvx/types.h"

// Opens the robot of a VRN-9641K card, moves it by joints, on a line and on
// an arc, runs a robot path, printing its world position (X, Y, Z, RZ)
// every 100 ms (and the path's current entry), and closes it.
void RobotMoves(MvxHandle dev);
