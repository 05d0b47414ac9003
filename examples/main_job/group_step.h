#pragma once
#include "mvx/types.h"

// Groups axes 0 and 1 (1000 and 500 pulses per unit), runs a line and a
// direct move back while printing both positions, the group's velocity and
// its state every 100 ms, and closes the group.
void GroupMoves(MvxHandle dev);

// Axes 0 and 1 (one pulse per unit) run a full circle, then axes 0 to 2 a
// helix, printing the members' positions every 100 ms.
void GroupArcs(MvxHandle dev);

// Axes 0 and 1 (one pulse per unit) queue a relative path of a line, a half
// circle, a dwell, a line back and a quarter circle by angle, then run it,
// printing the current segment and both positions every 100 ms.
void GroupPath(MvxHandle dev);
