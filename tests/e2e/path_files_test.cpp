// A path file written by the test, loaded into a two-axis group of a
// running VRN-9641 and run with Mvx_GpMovePath through libKRVMOT.so and
// libKrvTessa.so: it ends on its last target, and again after the axes were
// moved away.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/group_card_e2e.h"
#include "tests/e2e/service_support.h"
#include "tests/support/path_file.h"

namespace {

using e2etest::CmdPosition;
using svctest::GroupState;
constexpr MvxErrorCode kOk = MVX_SUCCESS;

class PathFileE2E9641 : public svctest::GroupCardE2E {
 protected:
  PathFileE2E9641() : GroupCardE2E("VRN-9641", 0xA7000000, "KrvTessaSvcVRN9641M(0)") {}

  // True once the group is ready and no path entry remains; false after 60 s. Both are needed, as
  // either alone can hold while the other does not.
  bool RanToTheEnd(MvxHandle g) {
    return svctest::WaitFor([&] {
      // remaining starts at 1 so that a status call that writes nothing cannot pass for a finished
      // path.
      std::uint32_t index = 0, command = 0, remaining = 1, free_slots = 0;
      Mvx_GpGetPathStatus(g, &index, &command, &remaining, &free_slots);
      return GroupState(g) == MVX_GP_STATE_READY && remaining == 0;
    }, 60000);
  }
};

TEST_F(PathFileE2E9641, ALoadedFileRunsToItsLastTargetEveryTime) {
  MvxHandle g = Group({0, 1});
  // From 0 to 20000 at 500000 takes 40 ms and 400 units, so the 2000-unit first line reaches full
  // velocity.
  ASSERT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_VEL_LOW, 0.0), kOk);
  ASSERT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_VEL_HIGH, 20000.0), kOk);
  ASSERT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_ACC, 500000.0), kOk);
  ASSERT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_DEC, 500000.0), kOk);
  ASSERT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_JERK, 0.0), kOk);

  const std::string file = (root_.path() / "square.path").string();
  // The arc's start (2000, 0) and end (3000, 1000) both lie 1000 from its centre (2000, 1000).
  ASSERT_TRUE(mvxtest::WritePathFile(file, 4,
                                     {{MVX_PATH_ABSLINE_2AX, 20000.0, {2000, 0}},
                                      {MVX_PATH_ABSCIRC_D0, 20000.0, {3000, 1000}, {2000, 1000}},
                                      {MVX_PATH_DELAY, 50.0, {}},
                                      {MVX_PATH_ABSLINE_2AX, 20000.0, {1500, 2500}},
                                      {MVX_PATH_END, 0.0, {}}}));
  std::uint64_t h = 0;
  std::uint32_t n = 0;
  ASSERT_EQ(Mvx_GpLoadPath(g, file.c_str(), &h, &n), kOk);
  // Five commands are written but four counted: the end mark is left out.
  EXPECT_EQ(n, 4u);

  // The reset takes the handle's address, so it gets a copy and g stays as it is.
  MvxHandle hold = g;
  ASSERT_EQ(Mvx_GpResetPath(&hold), kOk);
  ASSERT_EQ(Mvx_GpMovePath(g, h), kOk);
  ASSERT_TRUE(RanToTheEnd(g));
  EXPECT_EQ(CmdPosition(Axis(0)), 1500);
  EXPECT_EQ(CmdPosition(Axis(1)), 2500);

  const double away[2] = {-700, 400};
  std::uint32_t two = 2;
  ASSERT_EQ(Mvx_GpMoveLinearAbs(g, away, &two), kOk);
  ASSERT_TRUE(svctest::WaitFor([&] { return GroupState(g) == MVX_GP_STATE_READY; }, 30000));
  // Proves the axis left the path's end; otherwise the checks after the second run could pass
  // without any motion.
  ASSERT_EQ(CmdPosition(Axis(0)), -700);

  // The same loaded path runs again from (-700, 400). Its targets are absolute, so it ends at
  // (1500, 2500); relative ones would end at (800, 2900).
  ASSERT_EQ(Mvx_GpMovePath(g, h), kOk);
  ASSERT_TRUE(RanToTheEnd(g));
  EXPECT_EQ(CmdPosition(Axis(0)), 1500);
  EXPECT_EQ(CmdPosition(Axis(1)), 2500);
  EXPECT_EQ(Mvx_GetLastError(g), kOk);

  // Unloading takes the path handle's address and sets it to 0.
  ASSERT_EQ(Mvx_GpUnloadPath(g, &h), kOk);
  EXPECT_EQ(h, 0u);
}

}  // namespace
