#pragma once
// The current interpolation group of a process.
#include <cstdint>

namespace zeb {

// Closes the process's current group, after its motion has ended when
// wait_first is non-zero; 0 when there is none.
std::uint32_t CloseCurrentGroup(int wait_first);

}  // namespace zeb
