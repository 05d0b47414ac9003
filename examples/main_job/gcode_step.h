#pragma once
#include "mvx/types.h"

// Runs a short G-code job on the card's axes with "XQ", printing the
// system's state, row and the axes' positions as it goes.
void RunGcodeJob(MvxHandle dev);
