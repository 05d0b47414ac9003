// Runs checked by value: the arc geometry behind centres, directions and
// path lengths, the row ring of the path buffer, and the path length and
// results of the pre-motion callback on the scripted device.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "api/gcode/gm_geometry.h"
#include "api/gcode/gm_system.h"
#include "mvx/error_codes.h"
#include "mvx/gcode.h"
#include "tests/api/gcode/trace_device.h"
#include "tests/support/wait.h"

namespace {

using namespace mvx::gcode;

TEST(GcodeGeometry, CentreFromRadiusBySignSideAndChord) {
  const double d8 = 8 * std::sqrt(1 - 25.0 / 64);
  struct Case {
    double r, sx, sy, ex, ey;
    std::int32_t code;
    double cx, cy;
  } cases[] = {
      {5, 0, 0, 10, 0, 20, 5, 0},     // half circle: the centre on the chord
      {8, 10, 0, 0, 0, 20, 5, d8},    // G2, R above 0: the short way round
      {-8, 0, 0, 10, 0, 20, 5, d8},   // G2, R below 0: the centre on the other side
      {8, 10, 0, 0, 0, 30, 5, -d8},   // G3 turns the other way
      {3, 0, 0, 10, 0, 20, 5, 0},     // a chord beyond 2|R|: its middle point
  };
  for (const Case& c : cases) {
    double x = 0, y = 0;
    ASSERT_EQ(GMCenterFromRadius(c.r, c.sx, c.sy, c.ex, c.ey, c.code, &x, &y), MVX_SUCCESS);
    EXPECT_NEAR(x, c.cx, 1e-9) << c.r;
    EXPECT_NEAR(y, c.cy, 1e-9) << c.r;
  }
  double x = 0, y = 0;
  EXPECT_EQ(GMCenterFromRadius(0, 0, 0, 10, 0, 20, &x, &y), MVX_ERR_GM_INVALID_R_VALUE);
}

TEST(GcodeGeometry, ThreePointsGiveCentreAndDirection) {
  const std::vector<double> s = {0, 0}, up = {5, 5}, down = {5, -5}, e = {10, 0}, line = {5, 0};
  double cx = 0, cy = 0;
  ASSERT_EQ(GMCircleCentre3P(s, up, e, 2, 0, &cx, &cy), MVX_SUCCESS);
  EXPECT_NEAR(cx, 5, 1e-12);
  EXPECT_NEAR(cy, 0, 1e-12);
  std::int32_t dir = -1;
  ASSERT_EQ(GMArcDirection3P(s, up, e, 2, 0, &dir), MVX_SUCCESS);
  EXPECT_EQ(dir, 0);
  ASSERT_EQ(GMArcDirection3P(s, down, e, 2, 0, &dir), MVX_SUCCESS);
  EXPECT_EQ(dir, 1);
  EXPECT_EQ(GMCircleCentre3P(s, line, e, 2, 0, &cx, &cy), MVX_ERR_INVALID_INPUT_PARAM);
  // G18 uses X and Z of three-axis lists.
  const std::vector<double> s3 = {0, 7, 0}, m3 = {5, 7, 5}, e3 = {10, 7, 0};
  ASSERT_EQ(GMCircleCentre3P(s3, m3, e3, 3, 2, &cx, &cy), MVX_SUCCESS);
  EXPECT_NEAR(cx, 5, 1e-12);
  EXPECT_NEAR(cy, 0, 1e-12);
}

TEST(GcodeGeometry, ArcLengths) {
  EXPECT_NEAR(GMArcLength({0, 0}, {0, 0}, {5, 0}, 0), 2 * M_PI * 5, 1e-12);  // back to the start: a full circle
  EXPECT_NEAR(GMArcLength({0, 0}, {10, 0}, {5, 0}, 0), M_PI * 5, 1e-9);
  EXPECT_NEAR(GMArcLength({0, 0}, {5, 5}, {5, 0}, 0), M_PI * 5 / 2, 1e-9);      // clockwise, a quarter
  EXPECT_NEAR(GMArcLength({0, 0}, {5, 5}, {5, 0}, 1), 3 * M_PI * 5 / 2, 1e-9);  // the long way round
  EXPECT_NEAR(GMArcLengthByRadius({0, 0}, {10, 0}, 5, 0), M_PI * 5, 1e-9);
}

TEST(GcodePathRows, KeepTheNewestEntriesOfTheCapacityByNumber) {
  GMPathRowMap rows;
  rows.Reset(3);
  for (std::int32_t r = 10; r < 15; ++r) rows.Add(r);  // entries 1 to 5
  std::int32_t row = -1;
  EXPECT_FALSE(rows.RowOf(0, &row));
  EXPECT_FALSE(rows.RowOf(2, &row));  // overwritten
  ASSERT_TRUE(rows.RowOf(3, &row));
  EXPECT_EQ(row, 12);
  ASSERT_TRUE(rows.RowOf(5, &row));
  EXPECT_EQ(row, 14);
  EXPECT_FALSE(rows.RowOf(6, &row));
  rows.Reset(0);
  EXPECT_TRUE(rows.Empty());
}

std::vector<std::pair<std::int32_t, double>> g_calls;
std::int32_t g_answer = 0;
std::int32_t PreMotion(std::int32_t code, double length) {
  g_calls.push_back({code, length});
  return g_answer;
}

class GcodePreMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_answer = 0;
    device_.dev.fakeClock = true;
    ASSERT_EQ(Mvx_GmOpen(device_.dev.Device(), &gm_), MVX_SUCCESS);
    ASSERT_EQ(Mvx_GmSetPreMotionCustomFunctionTovik(gm_, PreMotion), MVX_SUCCESS);
  }
  void TearDown() override { EXPECT_EQ(Mvx_GmClose(gm_), MVX_SUCCESS); }
  bool Settles(std::int32_t want) {
    return gcodetest::WaitSettled(static_cast<CGMSystem*>(gm_), want, std::chrono::seconds(20));
  }
  gcodetest::ScopedTraceDevice device_;
  MvxHandle gm_ = nullptr;
};

TEST_F(GcodePreMotion, GetsTheCodeAndThePlaneLengthAndOnlyZeroOrOneGoOn) {
  std::int32_t errRow = 0;
  ASSERT_EQ(Mvx_GmLoadJobText(gm_, "G90 G0 X0\nG1 X3 Y4 Z12 F600\nG2 X13 Y4 I8 J4", &errRow), MVX_SUCCESS);
  g_answer = 1;
  ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
  ASSERT_TRUE(Settles(MVX_GMS_READY));
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0], (std::pair<std::int32_t, double>{0, 0.0}));
  EXPECT_EQ(g_calls[1].first, 10);
  EXPECT_DOUBLE_EQ(g_calls[1].second, 5.0);  // only X and Y of G17 count
  EXPECT_EQ(g_calls[2].first, 20);
  EXPECT_NEAR(g_calls[2].second, 5 * M_PI, 1e-9);  // from (3, 4) round (8, 4) to (13, 4)

  g_answer = 2;
  ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
  ASSERT_TRUE(Settles(MVX_GMS_ERROR));
  std::int32_t e = 0, d = 0;
  ASSERT_EQ(Mvx_GmGetError(gm_, &e, &d), MVX_SUCCESS);
  EXPECT_EQ(static_cast<std::uint32_t>(e), MVX_ERR_GM_RUN_CUSTOM_MACRO_CODE_ERROR);
}

TEST(GcodeFeedRate, IsReadWhileTheJobThreadCreatesAndClosesItsGroup) {
  gcodetest::ScopedTraceDevice device;
  device.dev.fakeClock = true;
  device.dev.record = false;
  MvxHandle gm = nullptr;
  ASSERT_EQ(Mvx_GmOpen(device.dev.Device(), &gm), MVX_SUCCESS);
  std::int32_t errRow = 0;
  ASSERT_EQ(Mvx_GmLoadJobText(gm, "G90 G1 X1 Y1 F600\nG1 X2 Y0\n", &errRow), MVX_SUCCESS);
  auto* s = static_cast<CGMSystem*>(gm);
  for (int run = 0; run < 50; ++run) {
    ASSERT_EQ(Mvx_GmCommand(gm, "XQ"), MVX_SUCCESS);
    const std::uint32_t turn = s->m_turns.load();
    while (s->m_turns.load() - turn < 50) {
      double feed = -1;
      ASSERT_EQ(Mvx_GmGetCurrentFeedRate(gm, &feed), MVX_SUCCESS);
      EXPECT_EQ(feed, 0.0);
    }
    ASSERT_TRUE(gcodetest::WaitSettled(s, MVX_GMS_READY, std::chrono::seconds(20)));
  }
  EXPECT_EQ(Mvx_GmClose(gm), MVX_SUCCESS);
}

}  // namespace
