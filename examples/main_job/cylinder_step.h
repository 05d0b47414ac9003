#pragma once
#include "mvx/types.h"

// Moves a cylinder on axis 3's outputs 4 and 5 forward on a timer and back,
// printing its status and events.
void MoveCylinder(MvxHandle dev);
