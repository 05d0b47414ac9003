// Machine-wide names keep their given form only under the machine's own
// platform root.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/object_names.h"
#include "platform/core/root.h"
#include "tests/support/temp_root.h"

namespace {

TEST(MachineWideName, IsTaggedWithAnyRootButTheMachinesOwn) {
  std::string a, b;
  {
    mvxtest::TempRoot root;
    a = platform::MachineWideName("ZEB_GLOBAL_MEM");
    // The tag has to be read inside this block, while the root that produced the name is still the
    // current one.
    EXPECT_EQ(a, "ZEB_GLOBAL_MEM." + platform::RootTag());
  }
  {
    mvxtest::TempRoot other;
    b = platform::MachineWideName("ZEB_GLOBAL_MEM");
  }
  EXPECT_NE(a, b);
  const char* saved = std::getenv("MVX_ROOT");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string keep = saved ? saved : "";
  ::setenv("MVX_ROOT", "/var/lib/mvx", 1);
  EXPECT_EQ(platform::MachineWideName("ZEB_GLOBAL_MEM"), "ZEB_GLOBAL_MEM");
  // Restores the caller's setting for later tests in this process, keeping an unset variable apart
  // from an empty one.
  if (saved) {
    ::setenv("MVX_ROOT", keep.c_str(), 1);
  } else {
    ::unsetenv("MVX_ROOT");
  }
}

}  // namespace
