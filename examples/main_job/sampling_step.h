#pragma once
#include "mvx/types.h"

// Records axis 0's output counter on a sampler channel armed on its motion,
// moves the axis, and prints every tenth sample.
void SampleAxisMove(MvxHandle dev);
