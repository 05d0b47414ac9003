/*
 * Returns the name unchanged under /var/lib/mvx, otherwise with a dot and RootTag() appended.
 */
#include "platform/core/object_names.h"

#include "platform/core/root.h"

namespace platform {

std::string MachineWideName(const std::string& name) {
  if (Root() == std::filesystem::path("/var/lib/mvx")) return name;
  return name + "." + RootTag();
}

}  // namespace platform
