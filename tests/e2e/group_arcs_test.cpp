// Arcs, helices and 3-D arcs the way an application drives them: every call
// through libKRVMOT.so and libKrvTessa.so on a KrvSimtrakSvc that the
// service manager runs in a fresh root. Axes of one pulse per unit, so that
// positions read in pulses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/group_card_e2e.h"
#include "tests/e2e/service_support.h"

namespace {

using e2etest::CmdPosition;

using svctest::GroupState;
constexpr std::uint16_t kReady = MVX_GP_STATE_READY;

// A running card; groups of axes set to one pulse per unit.
using ArcE2E = svctest::GroupCardE2E;

class ArcE2E9641 : public ArcE2E {
 protected:
  ArcE2E9641() : ArcE2E("VRN-9641", 0xA7000000, "KrvTessaSvcVRN9641M(0)") {}
};

class ArcE2E9681 : public ArcE2E {
 protected:
  ArcE2E9681() : ArcE2E("VRN-9681", 0xAA000000, "KrvTessaSvcVRN9681M(0)") {}
};

TEST_F(ArcE2E9641, AHalfCircleEndsOnItsEndAfterPassingTheSideItsDirectionNames) {
  MvxHandle g = Group({0, 1});
  for (std::uint16_t direction : {0, 1}) {
    const double x0 = CmdPosition(Axis(0));
    const double centre[2] = {1000, 0};
    const double end[2] = {2000, 0};
    std::uint32_t n = 2;
    ASSERT_EQ(Mvx_GpMoveCircularRel(g, centre, end, &n, direction), MVX_SUCCESS);
    double low = 0;
    double high = 0;
    ASSERT_TRUE(svctest::WaitFor([&] {
      const double y = CmdPosition(Axis(1));
      low = std::min(low, y);
      high = std::max(high, y);
      return GroupState(g) == kReady;
    }, 30000));
    // Clockwise (direction 0) from the left of the centre goes over the top.
    if (direction == 0) {
      EXPECT_GT(high, 900);
      EXPECT_EQ(low, 0);
    } else {
      EXPECT_LT(low, -900);
      EXPECT_EQ(high, 0);
    }
    EXPECT_EQ(CmdPosition(Axis(0)), x0 + 2000);
    EXPECT_EQ(CmdPosition(Axis(1)), 0);
    EXPECT_EQ(Mvx_GetLastError(g), MVX_SUCCESS);
  }
}

TEST_F(ArcE2E9641, AngleAndThreePointFormsEndOnTheirEnds) {
  MvxHandle g = Group({0, 1});
  const double centre[2] = {500, 0};
  const std::uint32_t two = 2;
  ASSERT_EQ(Mvx_GpMoveArcRel_Angle(g, centre, 90.0, &two, 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped(g));
  EXPECT_EQ(CmdPosition(Axis(0)), 500);
  EXPECT_EQ(CmdPosition(Axis(1)), 500);
  // The circle through the start (500, 500), (1000, 1000) and (1500, 500),
  // absolute: over the top about (1000, 500).
  const double middle[2] = {1000, 1000};
  const double end[2] = {1500, 500};
  std::uint32_t n = 2;
  ASSERT_EQ(Mvx_GpMoveCircularAbs_3P(g, middle, end, &n, 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped(g));
  EXPECT_EQ(CmdPosition(Axis(0)), 1500);
  EXPECT_EQ(CmdPosition(Axis(1)), 500);
  EXPECT_EQ(Mvx_GetLastError(g), MVX_SUCCESS);
}

TEST_F(ArcE2E9641, AHelixRisesWhileItTurns) {
  MvxHandle g = Group({0, 1, 2});
  const double centre[3] = {800, 0, 0};
  const double end[3] = {1600, 0, 700};
  std::uint32_t n = 3;
  ASSERT_EQ(Mvx_GpMoveHelixRel(g, centre, end, &n, 1), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped(g));
  EXPECT_EQ(CmdPosition(Axis(0)), 1600);
  EXPECT_EQ(CmdPosition(Axis(1)), 0);
  EXPECT_EQ(CmdPosition(Axis(2)), 700);
  const double by_angle[3] = {180, 180, -700};
  ASSERT_EQ(Mvx_GpMoveHelixAbs_Angle(g, centre, by_angle, &n, 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped(g));
  EXPECT_EQ(CmdPosition(Axis(0)), 0);
  EXPECT_EQ(CmdPosition(Axis(1)), 0);
  EXPECT_EQ(CmdPosition(Axis(2)), -700);
  EXPECT_EQ(Mvx_GetLastError(g), MVX_SUCCESS);
  // This model has no 3-D arcs.
  ASSERT_EQ(Mvx_GpMove3DArcRel(g, centre, end, &n, 0), MVX_ERR_FUNCTION_NOT_SUPPORTED);
}

TEST_F(ArcE2E9681, SpatialArcsEndOnTheirEnds) {
  MvxHandle g = Group({4, 5, 6});
  std::uint32_t n = 3;
  // A quarter in the plane y-z about (0, 600, 0).
  const double centre[3] = {0, 600, 0};
  const double end[3] = {0, 600, 600};
  ASSERT_EQ(Mvx_GpMove3DArcRel(g, centre, end, &n, 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped(g));
  EXPECT_EQ(GroupState(g), kReady);
  EXPECT_EQ(CmdPosition(Axis(0)), 0);
  EXPECT_EQ(CmdPosition(Axis(1)), 600);
  EXPECT_EQ(CmdPosition(Axis(2)), 600);
  // Half a turn about +z by normal and angle, absolute centre.
  const double normal[3] = {0, 0, 1};
  const double abs_centre[3] = {500, 600, 600};
  ASSERT_EQ(Mvx_GpMove3DArcAbs_V(g, abs_centre, normal, 180.0, &n, 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped(g));
  EXPECT_EQ(CmdPosition(Axis(0)), 1000);
  EXPECT_EQ(CmdPosition(Axis(1)), 600);
  EXPECT_EQ(CmdPosition(Axis(2)), 600);
  // Through three points (a quarter about (300, 0, 0)) with one extra turn.
  const double middle[3] = {300, 300, 0};
  const double last[3] = {300, -300, 0};
  ASSERT_EQ(Mvx_GpMove3DArcRel_3P(g, middle, last, &n, 0, 1), MVX_SUCCESS);
  ASSERT_TRUE(WaitStopped(g));
  EXPECT_EQ(CmdPosition(Axis(0)), 1300);
  EXPECT_EQ(CmdPosition(Axis(1)), 300);
  EXPECT_EQ(CmdPosition(Axis(2)), 600);
  EXPECT_EQ(Mvx_GetLastError(g), MVX_SUCCESS);
}

}  // namespace
