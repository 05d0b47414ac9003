#pragma once
// Names of machine-wide objects that outside programs open by name (the
// BASIC runtime's shared segment and task queue). Under the machine's own
// platform root they keep the name as given; under any other root (a
// test's) they carry the root's tag, so that runs in two roots never meet.
#include <string>

namespace platform {

std::string MachineWideName(const std::string& name);

}  // namespace platform
