// Runs checked by value: the arc geometry behind centres, directions and
// path lengths, the row ring of the path buffer, and the path length and
// results of the pre-motion callback on the scripted device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/gcode/gm_geometry.h"
#include "api/gcode/gm_access.h"
#include "mvx/error_codes.h"
#include "mvx/gcode.h"
#include "mvx/states.h"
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

// The plane a section's group is told is the plane of its own members.
TEST(GcodeGeometry, GroupPlaneIsThePlaneOfItsMembers) {
  struct Case {
    std::uint8_t plane;
    std::uint32_t members, expected;
  };
  const Case cases[] = {
      {0, 0b011, 0}, {2, 0b101, 0}, {1, 0b110, 0},     // the plane's two axes: its first two members
      {0, 0b111, 0}, {2, 0b111, 2}, {1, 0b111, 1},     // X, Y and Z: the program's plane
      {2, 0b1111, 2}, {1, 0b101, 0}, {2, 0b011, 0},    // with A; two axes that are not the plane's
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GMGroupPlane(c.plane, c.members), c.expected) << int(c.plane) << " " << c.members;
  }
}

// One axis takes the lowest-numbered other axis of the plane; other sets
// stay, and an axis the system does not have is not taken.
TEST(GcodeGeometry, OneAxisSetTakesAPlaneAxisAsPartner) {
  struct Case {
    std::uint8_t plane;
    std::uint32_t set, count, expected;
  };
  const Case cases[] = {
      {0, 0b100, 4, 0b101}, {0, 0b001, 4, 0b011}, {0, 0b010, 4, 0b011},  // G17: Z and Y take X, X takes Y
      {2, 0b100, 4, 0b101}, {2, 0b001, 4, 0b101}, {2, 0b010, 4, 0b011},  // G18: Z takes X, X takes Z
      {1, 0b100, 4, 0b110}, {1, 0b010, 4, 0b110}, {1, 0b001, 4, 0b011},  // G19: Z takes Y, Y takes Z
      {0, 0b1000, 4, 0b1001}, {0, 0b011, 4, 0b011}, {0, 0, 4, 0}, {0, 0b001, 1, 0b001},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GMWithPlanePartner(c.plane, c.set, c.count), c.expected) << int(c.plane) << " " << c.set;
  }
}

// 0.002 units plus 0.1 % of the start radius, on either side of it.
TEST(GcodeGeometry, ArcEndsOffTheirCircleBeyondTheTolerance) {
  struct Case {
    double r, endRadius;
    bool off;
  };
  const Case cases[] = {
      {5, 5, false},      {5, 5.0069, false}, {5, 4.9931, false}, {5, 5.0071, true},  {5, 4.9929, true},
      {1000, 1000.9, false}, {1000, 1001.1, true}, {0.5, 0.5024, false}, {0.5, 0.5026, true}, {5, 15, true},
  };
  for (const Case& c : cases) {
    // The end on a ray at 30 degrees from the centre (3, 4).
    const GMVec2 centre = {3, 4}, start = {3 + c.r, 4};
    const GMVec2 end = {3 + c.endRadius * std::cos(M_PI / 6), 4 + c.endRadius * std::sin(M_PI / 6)};
    EXPECT_EQ(GMArcEndOffCircle(start, end, centre), c.off) << c.r << " " << c.endRadius;
  }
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
    return gcodetest::WaitSettled(mvx::gcode::AsSystem(gm_), want, std::chrono::seconds(20));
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
  auto* s = mvx::gcode::AsSystem(gm);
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

// Dwells, input waits, outputs and custom M callbacks on the scripted
// device with the fake clock.
std::vector<std::string> g_log;
std::int32_t g_preAnswer8 = 1, g_finalAnswer = 0, g_extDoAnswer = 0, g_extDiLevel = 0;
bool g_extDiThrows = false;
CGMSystem* g_sys = nullptr;
std::int32_t PreM(std::int32_t m, std::int32_t t) {
  g_log.push_back("pre " + std::to_string(m) + " T" + std::to_string(t));
  return m == 8 ? g_preAnswer8 : 0;
}
std::int32_t FinalM(std::int32_t m, std::int32_t t) {
  g_log.push_back("final " + std::to_string(m) + " T" + std::to_string(t) + " G9" +
                  std::to_string(g_sys->m_incremental));
  return g_finalAnswer;
}
std::int32_t ExtDo(std::int32_t ch, std::int32_t level) {
  g_log.push_back("do " + std::to_string(ch) + "=" + std::to_string(level));
  return g_extDoAnswer;
}
std::int32_t ExtDi(std::int32_t ch) {
  if (g_extDiThrows) throw std::runtime_error("no input");
  g_log.push_back("di " + std::to_string(ch));
  return g_extDiLevel;
}

// Ten times the longest wait of a job here (an input that comes after 30 s).
constexpr std::uint32_t kRunClockMs = 300000;

class GcodeFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_preAnswer8 = 1;
    g_finalAnswer = g_extDoAnswer = g_extDiLevel = 0;
    g_extDiThrows = false;
    dev().fakeClock = true;
    dev().fakeSleepUs = 0;  // long waits pass quickly
    ASSERT_EQ(Mvx_GmOpen(dev().Device(), &gm_), MVX_SUCCESS);
    g_sys = mvx::gcode::AsSystem(gm_);
    // Ticks of the moves of axis 0.
    for (int n = 1; n <= 4; ++n) {
      dev().hooks.push_back({"AxMoveAbs 0", n, [this] { moveTicks_.push_back(dev().now.load()); }});
    }
  }
  void TearDown() override {
    g_sys = nullptr;
    EXPECT_EQ(Mvx_GmClose(gm_), MVX_SUCCESS);
  }
  gcodetest::TraceDevice& dev() { return device_.dev; }
  // Loads and runs `job` until the system stands in `want`; answers the
  // job error and fills the error text.
  std::uint32_t Run(const char* job, std::int32_t want) {
    std::int32_t errRow = 0;
    EXPECT_EQ(Mvx_GmLoadJobText(gm_, job, &errRow), MVX_SUCCESS) << job;
    start_ = dev().now.load();
    EXPECT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
    // On the device's clock: a wait the job times itself (an input wait's
    // time-out, a dwell) ends on that clock, however slowly a loaded
    // machine runs the job thread that advances it.
    EXPECT_TRUE(gcodetest::WaitSettledOnClock(g_sys, want, dev(), kRunClockMs))
        << job << ": the device clock ran " << dev().now.load() - start_ << " ms";
    std::int32_t e = 0, d = 0;
    EXPECT_EQ(Mvx_GmGetError(gm_, &e, &d), MVX_SUCCESS);
    char buf[256] = {};
    std::uint32_t len = sizeof buf;
    text_ = Mvx_GmGetErrorMessage(gm_, buf, &len) == MVX_SUCCESS ? std::string(buf) : "?";
    return static_cast<std::uint32_t>(e);
  }
  std::uint32_t Gap() const { return moveTicks_.size() >= 2 ? moveTicks_[1] - moveTicks_[0] : 0; }
  gcodetest::ScopedTraceDevice device_;
  MvxHandle gm_ = nullptr;
  std::vector<std::uint32_t> moveTicks_;
  std::uint32_t start_ = 0;
  std::string text_;
};

TEST_F(GcodeFlow, DwellsCountOnTheClockAlsoAcrossItsWrap) {
  struct Case {
    const char* job;
    std::uint32_t clock;  // 0: as it stands
    std::uint32_t ms;
  } cases[] = {
      {"G90 G0 X1\nG4 P2\nG0 X2", 0, 2000},
      {"G90 G0 X1\nG4 X0.5\nG0 X2", 0, 500},
      {"G90 G0 X1\nG4 P2\nG0 X2", 0xFFFFFFFFu - 700u, 2000},
      {"G90 G0 X1\nG0 X2", 0, 0},
  };
  for (const Case& c : cases) {
    moveTicks_.clear();
    for (auto& h : dev().hooks) h.seen = 0;
    if (c.clock) dev().now = c.clock;
    ASSERT_EQ(Run(c.job, MVX_GMS_READY), 0u) << c.job;
    ASSERT_EQ(moveTicks_.size(), 2u) << c.job;
    // The polls between the moves add a few tens of milliseconds.
    EXPECT_GE(Gap(), c.ms) << c.job;
    EXPECT_LE(Gap(), c.ms + 80) << c.job;
  }
}

TEST_F(GcodeFlow, InputWaitsTimeOutWithTheirPortInTheText) {
  ASSERT_EQ(Mvx_GmSetExtDiFunction(gm_, ExtDi), MVX_SUCCESS);
  struct Case {
    const char* job;
    std::uint32_t error;
    const char* text;
  } cases[] = {
      {"WDIIO3=11", MVX_ERR_GM_WAIT_DI_TIME_OUT, "Waiting Di timeout:Di port:Device io:3"},
      {"WDIYIO2=3", MVX_ERR_GM_WAIT_DI_TIME_OUT, "Waiting Di timeout:Di port:Axis io:1:2"},
      {"WDIDIO7=3", MVX_ERR_GM_WAIT_DI_TIME_OUT, "Waiting Di timeout:Di port:Ext Io:7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.job, MVX_GMS_ERROR), c.error) << c.job;
    EXPECT_EQ(text_, c.text);
    EXPECT_EQ(Mvx_GmCommand(gm_, "RS"), MVX_SUCCESS);
    ASSERT_TRUE(gcodetest::WaitSettled(g_sys, MVX_GMS_READY, std::chrono::seconds(20)));
  }
  // An input that arrives within the time-out ends the wait; so does one
  // that arrives late when there is no time-out. Each input is scheduled
  // from the wait's first poll, on the job thread's own clock (the idle job
  // thread advances the clock too, so a time taken before the run would be
  // early by however many idle turns this machine ran in between).
  std::uint32_t polled = 0;
  auto arriveAfter = [&](const char* channel, std::uint32_t ms) {
    std::lock_guard<std::mutex> lock(dev().mu);
    dev().hooks.push_back({std::string("DaqDiGetBit dev ") + channel, 1, [this, &polled, channel, ms] {
                             std::lock_guard<std::mutex> hold(dev().mu);
                             polled = dev().now.load();
                             dev().inputs[std::string("dev ") + channel] = {{polled + ms, 1}};
                           }});
  };
  arriveAfter("3", 4900);
  EXPECT_EQ(Run("WDIIO3=11\nG0 X1", MVX_GMS_READY), 0u);
  EXPECT_GE(moveTicks_.at(0) - polled, 4900u);
  arriveAfter("4", 30000);
  EXPECT_EQ(Run("WDIIO4=1", MVX_GMS_READY), 0u);
  EXPECT_GE(dev().now.load() - polled, 30000u);
}

TEST_F(GcodeFlow, UnreadableInputsAreRefused) {
  EXPECT_EQ(Run("WDIDIO7=1", MVX_GMS_ERROR), MVX_ERR_INVALID_DI_PORT);
  EXPECT_EQ(text_, "Waiting di error:InvalidDIPort");
  ASSERT_EQ(Mvx_GmCommand(gm_, "RS"), MVX_SUCCESS);
  ASSERT_TRUE(gcodetest::WaitSettled(g_sys, MVX_GMS_READY, std::chrono::seconds(20)));
  ASSERT_EQ(Mvx_GmSetExtDiFunction(gm_, ExtDi), MVX_SUCCESS);
  g_extDiThrows = true;
  EXPECT_EQ(Run("WDIDIO7=1", MVX_GMS_ERROR), MVX_ERR_GM_RUN_CUSTOM_MACRO_CODE_ERROR);
  EXPECT_EQ(text_, "Waiting di error:invoke ext di function error");
}

TEST_F(GcodeFlow, TwoInputsMustMatchAtOnePoll) {
  const std::uint32_t t = dev().now.load();
  dev().inputs["dev 1"] = {{t + 100, 1}, {t + 300, 0}, {t + 600, 1}};
  dev().inputs["ax2 5"] = {{t + 400, 1}};
  ASSERT_EQ(Mvx_GmSetExtDiFunction(gm_, ExtDi), MVX_SUCCESS);
  g_extDiLevel = 0x301;  // only the low 8 bits count
  EXPECT_EQ(Run("WDIIO1=1 ZIO5=1 DIO9=1\nG0 X1", MVX_GMS_READY), 0u);
  ASSERT_EQ(moveTicks_.size(), 1u);
  EXPECT_GE(moveTicks_[0] - t, 600u);
  EXPECT_LE(moveTicks_[0] - t, 700u);
}

TEST_F(GcodeFlow, OutputsGoToAxesDeviceAndApplication) {
  EXPECT_EQ(Run("DOYIO2=1 IO3=0 DIO5=1\nG0 X1", MVX_GMS_READY), 0u);  // no callback: nothing
  ASSERT_EQ(Mvx_GmSetExtDoFunction(gm_, ExtDo), MVX_SUCCESS);
  const auto tr = dev().Trace();
  EXPECT_NE(std::find(tr.begin(), tr.end(), "AxDoSetBit ax1 2 1"), tr.end());
  EXPECT_NE(std::find(tr.begin(), tr.end(), "DaqDoSetBit dev 3 0"), tr.end());
  EXPECT_TRUE(g_log.empty());
  struct Case {
    std::int32_t answer;
    std::uint32_t error;
  } cases[] = {{0, 0}, {1, 1}, {3, MVX_ERR_GM_RUN_CUSTOM_MACRO_CODE_ERROR}};
  for (const Case& c : cases) {
    g_log.clear();
    g_extDoAnswer = c.answer;
    EXPECT_EQ(Run("DODIO5=1 DIO6=0", c.error ? MVX_GMS_ERROR : MVX_GMS_READY), c.error) << c.answer;
    // 1 and failures end the list.
    EXPECT_EQ(g_log.size(), c.answer == 0 ? 2u : 1u);
    EXPECT_EQ(g_log.at(0), "do 5=1");
    if (c.error) {
      ASSERT_EQ(Mvx_GmCommand(gm_, "RS"), MVX_SUCCESS);
      ASSERT_TRUE(gcodetest::WaitSettled(g_sys, MVX_GMS_READY, std::chrono::seconds(20)));
    }
  }
}

TEST_F(GcodeFlow, CustomMCallbacksConsumeKeepOrFail) {
  ASSERT_EQ(Mvx_GmSetPreCustomFunction(gm_, PreM), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmSetFinalCustomFunction(gm_, FinalM), MVX_SUCCESS);
  // Pre answers 1 for M8: the final callback sees only M9. M30 comes after
  // the final callback: the modal state is reset only then.
  EXPECT_EQ(Run("G91 G0 X1 M8 M9 T3.7 M30\nG0 X5", MVX_GMS_READY), 0u);
  EXPECT_EQ(g_log, (std::vector<std::string>{"pre 8 T3", "pre 9 T3", "final 9 T3 G91"}));
  EXPECT_EQ(g_sys->m_incremental, 0);
  EXPECT_EQ(dev().pos[0], 1.0);  // the run ended at M30
  g_preAnswer8 = 2;
  EXPECT_EQ(Run("G0 X1 M8", MVX_GMS_ERROR), MVX_ERR_GM_RUN_CUSTOM_MACRO_CODE_ERROR);
  ASSERT_EQ(Mvx_GmCommand(gm_, "RS"), MVX_SUCCESS);
  ASSERT_TRUE(gcodetest::WaitSettled(g_sys, MVX_GMS_READY, std::chrono::seconds(20)));
  g_preAnswer8 = 0;
  g_finalAnswer = 2;
  g_log.clear();
  EXPECT_EQ(Run("G0 X1 M8 M2", MVX_GMS_ERROR), MVX_ERR_GM_RUN_CUSTOM_MACRO_CODE_ERROR);
  EXPECT_EQ(g_log, (std::vector<std::string>{"pre 8 T0", "final 8 T0 G90"}));
}

TEST_F(GcodeFlow, JumpOrCallAnswersItsFaults) {
  std::int32_t errRow = 0;
  ASSERT_EQ(Mvx_GmLoadJobText(gm_, "N1 G0 X1\nN2 G0 X2\nN3 G0 X3", &errRow), MVX_SUCCESS);
  struct Case {
    const char* block;
    std::int32_t row;
    std::uint32_t error;
    std::int32_t next;
  } cases[] = {
      {"M96", 0, MVX_ERR_GM_MISSING_N_WORD, -7},
      {"M96 N1", 1, MVX_ERR_GM_NEXT_LINE_NOT_AFTER_CURRENT, -7},
      {"M96 N1", 0, MVX_ERR_GM_NEXT_LINE_NOT_AFTER_CURRENT, -7},
      {"M96 N9", 0, MVX_ERR_GM_INVALID_L_VALUE, -7},
      {"M96 N3", 0, 0, 2},
      {"M97 N1 L0", 1, 0, 2},
      {"M97", 1, MVX_ERR_GM_MISSING_N_WORD, -7},
      {"M97 N9", 1, 0, -1},  // past the end: the run ends at the next fetch
      {"M98 N1", 1, MVX_ERR_GM_NEXT_LINE_NOT_AFTER_CURRENT, -7},
      {"M99", 1, MVX_ERR_GM_NEXT_LINE_NOT_AFTER_CURRENT, -7},
      {"G0 X1", 1, 0, -7},
  };
  for (const Case& c : cases) {
    CGMCodeBlock b(c.block);
    g_sys->m_row = c.row;
    g_sys->m_nextRow = -7;
    g_sys->m_repeatCounts.clear();
    EXPECT_EQ(g_sys->JumpOrCall(b), c.error) << c.block;
    EXPECT_EQ(g_sys->m_nextRow, c.next) << c.block;
    EXPECT_TRUE(g_sys->m_returnRows.empty()) << c.block;  // a refused call pushes nothing
  }
}

// A system open on a scripted device of its own with the fake clock,
// closed at the end.
class OpenSystem {
 public:
  explicit OpenSystem(std::uint32_t axes = 4) {
    device_.dev.fakeClock = true;
    device_.dev.axisCount = axes;
    EXPECT_EQ(Mvx_GmOpen(device_.dev.Device(), &gm), MVX_SUCCESS);
    s = mvx::gcode::AsSystem(gm);
  }
  ~OpenSystem() {
    if (gm) {
      EXPECT_EQ(Mvx_GmClose(gm), MVX_SUCCESS);
    }
  }
  gcodetest::TraceDevice& dev() { return device_.dev; }
  MvxHandle gm = nullptr;
  CGMSystem* s = nullptr;

 private:
  gcodetest::ScopedTraceDevice device_;
};

TEST(GcodeToolLength, GoesOnTheNormalAxisOfEveryRunOfSixAxes) {
  OpenSystem sys(8);
  CGMSystem* s = sys.s;
  ASSERT_EQ(s->m_axisCount, 8u);
  struct Case {
    const char* block;
    std::int32_t normal;
    std::uint32_t error;
    std::vector<double> targets;
  } cases[] = {
      {"G43 H1", 2, 0, {0, 0, 10, 0, 0, 0, 0, 0}},
      {"G44 H1", 2, 0, {0, 0, -10, 0, 0, 0, 0, 0}},
      {"G43 H1", 0, 0, {10, 0, 0, 0, 0, 0, 10, 0}},  // G19
      {"G43 H7", 2, 0, {0, 0, 0, 0, 0, 0, 0, 0}},    // not in the table: 0
      {"G43", 2, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"G49", 2, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"G43 H1.5", 2, MVX_ERR_GM_INVALID_H_VALUE, {}},
  };
  s->m_toolLengths[1] = 10.0;
  for (const Case& c : cases) {
    CGMCodeBlock b(c.block);
    s->m_normalAxis = c.normal;
    s->m_lengthMode = 0;
    ASSERT_EQ(s->ApplyToolLengthMode(b), c.error) << c.block;
    if (c.error) continue;
    std::vector<double> t(8, 0.0);
    s->ApplyToolLength(&t);
    EXPECT_EQ(t, c.targets) << c.block;
  }
}

TEST(GcodeCutterComp, ModeWordsAndRadiiAnswerTheirFaults) {
  OpenSystem sys;
  CGMSystem* s = sys.s;
  ASSERT_EQ(Mvx_GmSetCompensationRadius(sys.gm, 1, 5.0), MVX_SUCCESS);
  struct Case {
    std::uint8_t plane, mode;  // before the block
    const char* block;
    std::uint32_t error;
    std::uint8_t modeAfter;
    double radius;
  } cases[] = {
      {0, 0, "G41 D1 G1 X1", 0, 1, 5.0},
      {0, 0, "G42 D1", 0, 2, 5.0},
      {0, 0, "G42.1 D1", 0, 3, 5.0},
      {0, 0, "G41 D0", 0, 1, 0.0},          // D0: no radius, no correction
      {0, 0, "G41", 0, 1, 0.0},
      {0, 0, "G41 D1.9", 0, 1, 5.0},        // truncated
      {0, 0, "G41 D3", MVX_ERR_GM_INVALID_D_VALUE, 1, 0.0},
      {0, 0, "G41 D1 G2 X1 Y1 I1 J0", MVX_ERR_GM_RADIUS_COMP_WITH_G2_G3, 0, 0.0},
      {2, 0, "G41 D1", MVX_ERR_GM_REF_PLANE_WRONG, 0, 0.0},
      {0, 1, "G41 D1", MVX_ERR_GM_RADIUS_COMP_ALREADY_ON, 1, 0.0},
      {0, 2, "G40", 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    CGMCodeBlock b(c.block);
    s->m_plane = c.plane;
    s->m_compMode = c.mode;
    s->m_compRadius = 0.0;
    ASSERT_EQ(s->ApplyCutterComp(b), c.error) << c.block;
    EXPECT_EQ(s->m_compMode, c.modeAfter) << c.block;
    if (!c.error) {
      EXPECT_EQ(s->m_compRadius.load(), c.radius) << c.block;
    }
  }
  // G18 and G19 switch compensation off, G17 keeps it.
  s->m_compMode = 1;
  ASSERT_EQ(s->ApplyModal(CGMCodeBlock("G17")), MVX_SUCCESS);
  EXPECT_EQ(s->m_compMode, 1);
  ASSERT_EQ(s->ApplyModal(CGMCodeBlock("G18")), MVX_SUCCESS);
  EXPECT_EQ(s->m_compMode, 0);
}

TEST(GcodeCutterComp, LineIntersectionAndParallelLines) {
  GMVec2 p;
  ASSERT_EQ(GMLineIntersect({0, 5}, {1, 0}, {5, 0}, {0, 1}, &p), 0);
  EXPECT_NEAR(p.x, 5, 1e-12);
  EXPECT_NEAR(p.y, 5, 1e-12);
  EXPECT_EQ(GMLineIntersect({0, 0}, {1, 0}, {0, 1}, {2, 0}, &p), -2);
  EXPECT_EQ(GMLineIntersect({0, 0}, {0, 0}, {0, 1}, {1, 0}, &p), -2);
  const GMVec2 l = GMOffsetLeft({1, 1}, {0, 2}), r = GMOffsetRight({1, 1}, {0, 2});
  EXPECT_EQ(l.x, -1);
  EXPECT_EQ(l.y, 1);
  EXPECT_EQ(r.x, 3);
  EXPECT_EQ(r.y, 1);
}

TEST_F(GcodeFlow, FollowingAndStartCodesAnswerTheirFaults) {
  struct Case {
    const char* job;
    std::uint32_t error;
  } cases[] = {
      {"EGSTA X2 Y1 P7", MVX_ERR_INVALID_HANDLE},  // no such master
      {"EGSTA X2 Y1", MVX_ERR_INVALID_HANDLE},     // no P
      {"EGSTA X2 P1", MVX_ERR_INVALID_PARAM},      // the master has no word
      {"EGSTA X2 Y0 P1", MVX_ERR_INVALID_PARAM},   // a denominator of 0
      {"SSTA X1", MVX_ERR_GM_SIMULTANEOUS_MOTION_NOT_PREPARED},
      {"G1 X1 F600\nG4 P1\nSSTA X1", MVX_ERR_GM_SIMULTANEOUS_MOTION_NOT_PREPARED},
      {"G90 G64 F600\nG41 D0 G1 X10\nG1 X20", 0},  // radius 0: nothing to correct
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.job, c.error ? MVX_GMS_ERROR : MVX_GMS_READY), c.error) << c.job;
    // An EGSTA refused for its words makes no call.
    if (std::string(c.job).rfind("EGSTA", 0) == 0) {
      for (const std::string& l : dev().Trace()) EXPECT_EQ(l.rfind("AxGearInAx", 0), std::string::npos) << l;
    }
    ASSERT_EQ(Mvx_GmCommand(gm_, "RS"), MVX_SUCCESS);
    ASSERT_TRUE(gcodetest::WaitSettled(g_sys, MVX_GMS_READY, std::chrono::seconds(30)));
  }
}

TEST(GcodeTangent, VectorNeedsThreeAxes) {
  {
    OpenSystem sys(2);
    EXPECT_EQ(sys.s->ApplyModal(CGMCodeBlock("TSV X1 Y2")), MVX_ERR_GM_INVALID_CODE);
  }
  OpenSystem sys;
  CGMSystem* s = sys.s;
  ASSERT_EQ(s->ApplyModal(CGMCodeBlock("TSV X1.9 Z-40000")), MVX_SUCCESS);
  EXPECT_EQ(s->m_tangentVector[0], 1);
  EXPECT_EQ(s->m_tangentVector[1], 0);
  EXPECT_EQ(s->m_tangentVector[2], static_cast<std::int16_t>(-40000));
}

TEST(GcodeTangent, AnArcEndsInTheFollowersErrorWhenItStoppedInError) {
  OpenSystem sys;
  CGMSystem* s = sys.s;
  s->m_execCode = code::G2;
  const std::vector<double> centre = {5, 0, 0, 0}, end = {10, 0, 0, 0};
  ASSERT_EQ(s->MoveGroupArc(3u, centre, end, 0), MVX_SUCCESS);  // nobody follows
  s->m_tangentActive = 1;
  s->m_tangentAxis = 3;
  ASSERT_EQ(s->MoveGroupArc(3u, centre, end, 0), MVX_SUCCESS);  // the follower is ready
  sys.dev().forcedStates[3] = MVX_AX_STATE_ERROR_STOP;
  sys.dev().lastErrors["ax3"] = MVX_ERR_DEV_SYSTEM_TIMED_OUT;
  EXPECT_EQ(s->MoveGroupArc(3u, centre, end, 0), MVX_ERR_DEV_SYSTEM_TIMED_OUT);
  s->m_tangentActive = 0;
  sys.dev().forcedStates.clear();
}

}  // namespace
