#pragma once
// Telling one process from a later one that got the same pid: a process is
// named by its pid and its start time (clock ticks after boot), as pid
// files and the marks of shared objects record it.
#include <sys/types.h>

namespace platform {

// The start time of a live or zombie process; 0 when there is none.
unsigned long long ProcessStartTime(pid_t pid);

// True while the process exists and is not a zombie.
bool IsProcessAlive(pid_t pid);

// True while the process that had this pid and start time still runs (a
// zombie has ended).
bool IsSameProcessAlive(pid_t pid, unsigned long long start_time);

}  // namespace platform
