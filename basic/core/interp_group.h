#pragma once
// The current interpolation group of a process.
#include <cstdint>

#include "mvx/types.h"

namespace zeb {

class MotionDevice;

// Closes the process's current group, after its motion has ended when
// wait_first is non-zero; 0 when there is none.
std::uint32_t CloseCurrentGroup(int wait_first);

// What the waits need of the current group: its card, its motion API handle
// and the card's number for it (its event slot, 0 to 3).
struct CurrentGroupRef {
  MotionDevice* device = nullptr;
  MvxHandle handle = nullptr;
  std::uint32_t slot = 0;
};
// False while the process has no current group.
bool GetCurrentGroup(CurrentGroupRef* out);

}  // namespace zeb
