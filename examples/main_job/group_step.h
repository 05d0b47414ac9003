#pragma once
#include "mvx/types.h"

// Groups axes 0 and 1 (1000 and 500 pulses per unit), runs a line and a
// direct move back while printing both positions, the group's velocity and
// its state every 100 ms, and closes the group.
void GroupMoves(MvxHandle dev);

// Axes 0 and 1 (one pulse per unit) run a full circle, then axes 0 to 2 a
// helix, printing the members' positions every 100 ms.
void GroupArcs(MvxHandle dev);
