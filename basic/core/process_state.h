#pragma once
// The statement state of one process: its base lists, current group, path
// mode and group speeds. Shared by the process's threads; cleared as one
// block when a task attaches. In the host, which never attaches as a task,
// it stays as the library was loaded (all zero).
#include <cstdint>

namespace zeb {

inline constexpr int kBaseAxisCapacity = 250;
inline constexpr int kCylBaseCapacity = 1024;
inline constexpr int kGroupSpeedCount = 5;
// A group speed that no statement has set.
inline constexpr double kGroupSpeedUnset = 2147483647.0;

struct BaseAxisList {
  std::uint16_t count;
  std::int16_t axes[kBaseAxisCapacity];
};

struct CylBaseList {
  std::uint16_t count;
  std::int16_t cylinders[kCylBaseCapacity];
};

class MotionDevice;

// The group speeds, in this order: start speed, speed, acceleration,
// deceleration, jerk.
enum GroupSpeed : int { kGroupStartSpeed = 0, kGroupSpeed, kGroupAcc, kGroupDec, kGroupJerk };

struct StatementState {
  BaseAxisList base_axes;
  CylBaseList cyl_base;
  // The device that holds the process's current group, or none.
  MotionDevice* current_group;
  std::int32_t path_mode;
  double group_speeds[kGroupSpeedCount];
  std::uint16_t merge_mode;
  // Commands a path buffer holds before it starts (0: started or none).
  std::uint32_t path_threshold;
};

StatementState& Statements();

// Clears the whole block (ZEB_Basic_InitProcess).
void ClearStatements();

}  // namespace zeb
