#include "basic/core/interp_group.h"

#include "basic/core/process_state.h"

namespace zeb {

std::uint32_t CloseCurrentGroup(int /*wait_first*/) {
  // Groups are formed by the path and group statements; until one exists the
  // process has nothing to close.
  Statements().current_group = nullptr;
  return 0;
}

// The path and group statements make the current group; until they exist a
// process never has one.
bool GetCurrentGroup(CurrentGroupRef* /*out*/) { return false; }

}  // namespace zeb
