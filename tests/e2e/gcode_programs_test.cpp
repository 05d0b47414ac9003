// Whole G-code programs of the kinds that CAM posts, hand-written drilling
// cycles and plotter jobs produce, loaded from files and run on a card that
// a KrvSimtrakSvc runs in a fresh root. Each ends on its last programmed
// point with every other axis where it was, or stops in error with its code
// and row before anything moves. Only final positions and states are read:
// the shape of the moves is the firmware's business and tested there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/gcode.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/gcode_card.h"
#include "tests/e2e/service_support.h"

namespace {

using e2etest::CmdPosition;
using e2etest::State;

// A run that stands on one row in one state this long has hung; a long
// job on a busy machine goes on as long as it moves on.
constexpr auto kStallGuard = std::chrono::seconds(60);

class GcodeProgramsE2E : public e2etest::GcodeCardE2E {
 protected:
  void SetUp() override {
    e2etest::GcodeCardE2E::SetUp();
    if (HasFatalFailure()) return;
    SKIP_WITHOUT("Mvx_GpAddAxis", "Mvx_GpRemAxis", "Mvx_GpAddPath", "Mvx_GpMovePath", "Mvx_GpGetPathStatus",
                 "Mvx_GpResetPath", "Mvx_GpClose");
  }

  // The program as a job file of the test's root, loaded with Mvx_GmLoadJob.
  void LoadFile(const std::string& name, const std::string& text) {
    const std::string path = (root_.path() / name).string();
    {
      std::ofstream f(path, std::ios::binary);
      f << text;
    }
    std::int32_t row = 0;
    ASSERT_EQ(Mvx_GmLoadJob(gm_, path.c_str(), &row), MVX_SUCCESS) << "row " << row;
  }

  // Runs the loaded job until it stands ready or in error.
  std::int32_t Run() {
    EXPECT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
    EXPECT_TRUE(svctest::WaitFor([&] { return GmState() != MVX_GMS_READY; }, 10000)) << WhereTheJobStands();
    using clock = std::chrono::steady_clock;
    std::int32_t st = GmState(), row = -1;
    auto moved = clock::now();
    while (st != MVX_GMS_READY && st != MVX_GMS_ERROR) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::int32_t r = -1;
      Mvx_GmGetCurrentRow(gm_, &r);
      const std::int32_t now = GmState();
      if (r != row || now != st) moved = clock::now();
      row = r;
      st = now;
      if (clock::now() - moved > kStallGuard) {
        ADD_FAILURE() << "the run stands on row " << row << " in state " << st;
        break;
      }
    }
    return st;
  }

  // What a job that did not start reads: whether it ran already (the axes
  // on its points) or never left its state.
  std::string WhereTheJobStands() {
    std::int32_t row = -1;
    Mvx_GmGetCurrentRow(gm_, &row);
    std::string out = "job: state " + std::to_string(GmState()) + " row " + std::to_string(row) + " error 0x";
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(Error()));
    out += std::string(hex) + " error row " + std::to_string(ErrorRow());
    for (int i = 0; i < 4; ++i) {
      out += "; axis " + std::to_string(i) + " at " + std::to_string(CmdPosition(ax_[i])) + " state " +
             std::to_string(State(ax_[i]));
    }
    return out;
  }

  std::int32_t ErrorRow() {
    std::int32_t r = -1;
    Mvx_GmGetErrorRow(gm_, &r);
    return r;
  }

  // Every axis of the card stands still and ready on `at`.
  void ExpectStandingAt(const double (&at)[4]) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(CmdPosition(ax_[i]), at[i], 1e-9) << "axis " << i;
      EXPECT_EQ(State(ax_[i]), MVX_AX_STATE_READY) << "axis " << i;
    }
  }

  void RunsToItsEnd(const std::string& name, const std::string& text, const double (&end)[4]) {
    LoadFile(name, text);
    ASSERT_EQ(Run(), MVX_GMS_READY) << std::hex << "error 0x" << Error() << std::dec << " row " << ErrorRow();
    EXPECT_EQ(Error(), 0u);
    ExpectStandingAt(end);
  }
};

// Z plunges and feeds between rapid moves under G64: each one-axis section
// runs as a path of its axis and a plane axis that stays where it is; the
// last plunge shows that X stayed at 30.
TEST_F(GcodeProgramsE2E, DrillingWithZPlungesBetweenRapidsEndsOnItsLastPoint) {
  RunsToItsEnd("drill.nc",
               "G90 G17 G64 F1800 HF3000 AC360000 DC360000\n"
               "G0 Z5\n"
               "G0 X10 Y10\n"
               "G1 Z-2\n"
               "G0 Z5\n"
               "G0 X30\n"
               "G1 Z-1\n"
               "G1 Z-3.5\n"
               "G0 Z5\n"
               "G0 Y25\n"
               "G1 X32.5\n"
               "G0 Z1\n"
               "G1 Z-1.5\n",
               {32.5, 25, -1.5, 0});
}

// A lathe-like XZ profile of lines and arcs under G18, and a YZ one under
// G19, blended: each section's group is its two plane axes.
TEST_F(GcodeProgramsE2E, BlendedArcProfilesInXzAndYzEndOnTheirLastPoints) {
  RunsToItsEnd("profile_xz.nc",
               "G90 G18 G64 F1800 AC360000 DC360000\n"
               "G1 X10 Z0\n"
               "G2 X20 Z-10 I10 K-10\n"
               "G1 X30 Z-10\n"
               "G3 X40 Z0 I40 K-10\n"
               "G1 X45\n",
               {45, 0, 0, 0});
  if (HasFailure()) return;
  RunsToItsEnd("profile_yz.nc",
               "G90 G19 G64 F1800 AC360000 DC360000\n"
               "G1 Y10 Z0\n"
               "G3 Y20 Z10 J10 K10\n"
               "G1 Y20 Z20\n"
               "G2 Y30 Z30 J30 K20\n"
               "G1 Z32\n",
               {45, 30, 32, 0});
}

// 10,000 short G1 moves on three quarters of a circle, as a plotter job
// comes: one blended section fed while it runs.
TEST_F(GcodeProgramsE2E, PlotterJobOfTenThousandShortMovesEndsOnItsLastPoint) {
  constexpr int kMoves = 10000;
  constexpr double kPi = 3.14159265358979323846;
  std::string text = "G90 G17 G64 F6000 HF3000 AC360000 DC360000\nG0 X50 Y30\n";
  char line[64];
  double x = 0.0, y = 0.0;
  for (int i = 1; i <= kMoves; ++i) {
    const double a = 1.5 * kPi * i / kMoves;
    std::snprintf(line, sizeof line, "G1 X%.3f Y%.3f\n", 30.0 + 20.0 * std::cos(a), 30.0 + 20.0 * std::sin(a));
    text += line;
  }
  std::sscanf(line, "G1 X%lf Y%lf", &x, &y);
  ASSERT_NEAR(x, 30.0, 1e-9);
  ASSERT_NEAR(y, 10.0, 1e-9);
  RunsToItsEnd("plot.nc", text, {x, y, 0, 0});
}

// An arc whose end is not on the circle through its start (I and J written
// as increments for a control that reads them so) stops the job with the
// radius code on the arc's row; nothing of its section has moved, and a
// direct arc stops after the moves before it. The blended case runs first,
// from where the card starts.
TEST_F(GcodeProgramsE2E, ArcWithAnEndOffItsCircleStopsOnItsRowBeforeItMoves) {
  struct Case {
    const char* text;
    std::int32_t row;
    double at[4];
  };
  const Case cases[] = {
      {"G90 G64 F600\nG1 X10 Y0\nG2 X20 Y0 I5 J0\nG1 X30\n", 2, {0, 0, 0, 0}},
      {"G90 G62 F600\nG1 X10 Y5\nG2 X20 Y5 I5 J0\nG1 X30\n", 2, {10, 5, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LoadFile("arc.nc", c.text);
    ASSERT_EQ(Run(), MVX_GMS_ERROR);
    EXPECT_EQ(Error(), MVX_ERR_INVALID_RADIUS_IN_GROUP) << std::hex << Error();
    EXPECT_EQ(ErrorRow(), c.row);
    ExpectStandingAt(c.at);
    ASSERT_EQ(Mvx_GmCommand(gm_, "RS"), MVX_SUCCESS);
    ASSERT_TRUE(WaitGm(MVX_GMS_READY));
  }
}

// G28 and G29 with one axis word, as a mill post opens and closes its
// programs: the axis moves alone, through the block's point (the card's
// sampler sees Z reach it), to zero or to G29's point, and the job goes on.
TEST_F(GcodeProgramsE2E, OneAxisReferenceReturnsMoveTheAxisAloneAndTheJobGoesOn) {
  RunsToItsEnd("g28z.nc", "G90 G0 Z5 HF600\nG28 Z0 F1200\nG1 X1\n", {1, 0, 0, 0});
  RunsToItsEnd("g28g91.nc", "G90 G0 Z5 HF600\nG28 G91 Z0 F1200\nG90 G1 X2\n", {2, 0, 0, 0});
  RunsToItsEnd("g28xy.nc", "G90 G0 X3 Y3 HF600\nG28 G91 X0 Y0 F1200\n", {0, 0, 0, 0});
  // Z from 5 through 6 to 0, then through 6 again to 3: channel 0 samples
  // Z's output counter (1,000 pulses a unit) in every cycle from its first
  // move on.
  RunsToItsEnd("z5.nc", "G90 G0 Z5 HF600\n", {0, 0, 5, 0});
  ASSERT_EQ(Mvx_DevMDaqConfig(dev_, 0, 1, 2, 5, 0, 2000), MVX_SUCCESS);
  ASSERT_EQ(Mvx_DevMDaqStart(dev_), MVX_SUCCESS);
  RunsToItsEnd("g28g29z.nc", "G90 G28 Z6 F1200 AC3600000 DC3600000\nG29 Z3\n", {0, 0, 3, 0});
  ASSERT_EQ(Mvx_DevMDaqStop(dev_), MVX_SUCCESS);
  std::uint16_t count = 0;
  std::uint8_t st = 0xFF;
  ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_DevMDaqGetStatus(dev_, 0, &count, &st) == MVX_SUCCESS && st == 0; },
                               10000));
  ASSERT_GT(count, 0);
  std::vector<std::uint32_t> z(count);
  ASSERT_EQ(Mvx_DevMDaqGetData(dev_, 0, 0, count, z.data()), MVX_SUCCESS);
  int peaks = 0, lowest = 0x7FFFFFFF;
  bool atPeak = false;
  for (std::uint32_t v : z) {
    const int p = static_cast<std::int32_t>(v);
    if (p >= 6000 && !atPeak) ++peaks;
    atPeak = p >= 6000;
    lowest = std::min(lowest, p);
  }
  EXPECT_EQ(peaks, 2) << "samples " << count << " last " << static_cast<std::int32_t>(z.back());
  EXPECT_EQ(lowest, 0);
}

// G28 and G29 inside a G64 section: the lines queued before them run to
// their end, the return moves (one axis alone, or two as a path of their
// own), and the lines after it blend on as a section of their own, also
// on the group that a one-axis move left with a single member. The job
// ends done on the points the program gives.
TEST_F(GcodeProgramsE2E, ReferenceReturnsInsideABlendedSectionRunAfterThePathAndTheJobGoesOn) {
  struct Case {
    const char* name;
    const char* text;
    double end[4];
  };
  const Case cases[] = {
      {"g28z_g64.nc", "G90 G64 HF600 F1200\nG1 X1 Y1\nG28 G91 Z0\nG90 G1 X2\nG62\n", {2, 1, 0, 0}},
      {"g28z3_g64.nc", "G90 G64 HF600 F1200\nG1 X1 Y1 Z3\nG28 G91 Z0\nG90 G1 X2 Y3\nG1 X4\nG62\n", {4, 3, 0, 0}},
      {"g28xy_g64.nc", "G90 G64 HF600 F1200\nG1 X1 Y1\nG28 G91 X0 Y0\nG90 G1 X2\nG62\n", {2, 0, 0, 0}},
      {"g28xy_last.nc", "G90 G64 F1200\nG1 X1 Y2\nG1 X3\nG28 X3 Y0\n", {0, 0, 0, 0}},
      {"g29z_g64.nc", "G90 G64 F1200\nG1 X1 Y1\nG1 Z2\nG28 Z4\nG29 Z1\nG1 X3\nG62\n", {3, 1, 1, 0}},
      {"g29xy_g64.nc", "G90 G64 F1200\nG1 X1 Y1\nG28 X4 Y4\nG29 X2 Y3\nG1 X5\n", {5, 3, 0, 0}},
      // A section opened on the group that a one-axis line left behind.
      {"g1z_g64.nc", "G90 G62 F1200\nG1 Z2\nG64 G1 X1 Y1\nG1 X3\nG62\n", {3, 1, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RunsToItsEnd(c.name, c.text, c.end);
    if (HasFailure()) return;
    // The next program starts from the origin.
    RunsToItsEnd("home.nc", "G90 G0 X0 Y0 Z0 HF600\n", {0, 0, 0, 0});
    if (HasFailure()) return;
  }
}

// The card's sampler, from the section's start on (Z is a member of the
// section's path, which starts the channels): X stands on the end of the
// path queued before the G28 when Z leaves 3, and X moves on to 2 only once
// Z is back at 0.
TEST_F(GcodeProgramsE2E, AOneAxisReturnInsideABlendedSectionMovesBetweenThePathsBeforeAndAfterIt) {
  RunsToItsEnd("z3.nc", "G90 G0 Z3 HF600\n", {0, 0, 3, 0});
  ASSERT_EQ(Mvx_DevMDaqConfig(dev_, 0, 1, 2, 5, 0, 2000), MVX_SUCCESS);
  ASSERT_EQ(Mvx_DevMDaqConfig(dev_, 1, 1, 0, 5, 0, 2000), MVX_SUCCESS);
  ASSERT_EQ(Mvx_DevMDaqStart(dev_), MVX_SUCCESS);
  RunsToItsEnd("g28z_sampled.nc",
               "G90 G64 F1200 AC3600000 DC3600000\nG1 X1 Y1\nG28 G91 Z0\nG90 G1 X2\nG62\n", {2, 1, 0, 0});
  ASSERT_EQ(Mvx_DevMDaqStop(dev_), MVX_SUCCESS);
  if (HasFailure()) return;
  std::uint16_t zn = 0, xn = 0;
  std::uint8_t st = 0xFF;
  ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_DevMDaqGetStatus(dev_, 0, &zn, &st) == MVX_SUCCESS && st == 0; },
                               10000));
  ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_DevMDaqGetStatus(dev_, 1, &xn, &st) == MVX_SUCCESS && st == 0; },
                               10000));
  const std::uint16_t n = std::min(zn, xn);
  ASSERT_GT(n, 0);
  std::vector<std::uint32_t> z(n), x(n);
  ASSERT_EQ(Mvx_DevMDaqGetData(dev_, 0, 0, n, z.data()), MVX_SUCCESS);
  ASSERT_EQ(Mvx_DevMDaqGetData(dev_, 1, 0, n, x.data()), MVX_SUCCESS);
  auto at = [](const std::vector<std::uint32_t>& v, std::size_t i) { return static_cast<std::int32_t>(v[i]); };
  std::size_t zLeaves = 0;
  while (zLeaves < n && at(z, zLeaves) == 3000) ++zLeaves;
  ASSERT_LT(zLeaves, n) << "Z did not move within the samples";
  EXPECT_EQ(at(x, zLeaves), 1000) << "X when Z leaves 3, sample " << zLeaves;
  std::size_t xMovesOn = zLeaves;
  while (xMovesOn < n && at(x, xMovesOn) <= 1000) ++xMovesOn;
  ASSERT_LT(xMovesOn, n) << "X did not move on within the samples";
  EXPECT_EQ(at(z, xMovesOn), 0) << "Z when X moves on, sample " << xMovesOn;
  EXPECT_EQ(at(x, n - 1), 2000);
}

// A block that fails names its own row: in a blended section (the entries
// of the rows before it are waiting in the path buffer) and when the
// look-ahead of a compensation word cannot read the following line.
TEST_F(GcodeProgramsE2E, ABlockErrorNamesTheRowOfTheBlockThatFailed) {
  struct Case {
    const char* text;
    MvxErrorCode error;
    std::int32_t row;
  };
  const Case cases[] = {
      {"G64 F600\nG1 X1\nG1 X2\nG1X\nG62\n", MVX_ERR_GM_INVALID_CHARACTER, 3},
      {"G90\nG17 G40\nG91.1\nG0 X1\n", MVX_ERR_GM_INVALID_G_CODE, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LoadFile("faulty.nc", c.text);
    ASSERT_EQ(Run(), MVX_GMS_ERROR);
    EXPECT_EQ(Error(), c.error) << std::hex << Error();
    EXPECT_EQ(ErrorRow(), c.row);
    ExpectStandingAt({0, 0, 0, 0});
    ASSERT_EQ(Mvx_GmCommand(gm_, "RS"), MVX_SUCCESS);
    ASSERT_TRUE(WaitGm(MVX_GMS_READY));
  }
}

// A feed above what the group may drive answers the group's velocity code.
TEST_F(GcodeProgramsE2E, FeedAboveTheGroupsMaximumAnswersTheGroupsCode) {
  double maxVel = 0.0;
  ASSERT_EQ(Mvx_GetF64Property(ax_[0], MVX_PROP_AX_MAX_VEL, &maxVel), MVX_SUCCESS);
  char text[96];
  std::snprintf(text, sizeof text, "G90 G64 G1 X10 Y10 F%.0f\n", maxVel * 60.0 * 4.0);
  LoadFile("fast.nc", text);
  ASSERT_EQ(Run(), MVX_GMS_ERROR);
  EXPECT_EQ(Error(), MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM) << std::hex << Error();
  EXPECT_EQ(ErrorRow(), 0);
  ExpectStandingAt({0, 0, 0, 0});
}

}  // namespace
