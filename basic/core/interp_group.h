#pragma once
// The current interpolation group of a process: the axes of its base list,
// all on one card, as one motion API group. It is made on first use, made
// again when the base axes change, and closed at the end of the process
// (after its motion) or of the host's cycle. AddPathCommand adds one command
// word to the group's path buffer and starts the buffer when enough wait.
#include <cstdint>

#include "mvx/types.h"

namespace zeb {

class MotionDevice;

// The key of the process's group in its device's group table.
inline constexpr std::uint16_t kGroupIndex = 0;
// Points a path command carries at most.
inline constexpr int kPathPoints = 250;

// The device of the current group, made first when there is none or the
// base axes changed; none after a reported failure.
MotionDevice* GetGroupDevice();
// True when the current group no longer matches the base axes (asked only
// while one exists).
bool IsGroupChanged();

// Closes the process's current group, after its motion has ended when
// wait_first is non-zero; 0 when there is none. A failure is reported on
// the base axes; a refused close keeps the group, a failed wait (the host
// gone) does not, since the card closed it all the same.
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

// Adds one command word with its end and centre points (kPathPoints each;
// one array may serve as both) to the current group's path buffer and
// starts the buffer once the path start threshold's number of commands wait
// (in path mode), or at once after it. Failures are reported.
void AddPathCommand(std::uint16_t command, const double* end, const double* centre);

}  // namespace zeb
