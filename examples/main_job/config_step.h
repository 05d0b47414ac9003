#pragma once
// The card's configuration from a file: the main job loads the INI file
// shipped beside it onto the card before anything moves and prints the
// values the card then reports.
#include "mvx/types.h"

void LoadCardConfig(MvxHandle dev);
