// G-code jobs run the way an application runs them: every call through
// libKRVMOT.so on a card that a KrvSimtrakSvc runs in a fresh root. Single
// axes run now; group, arc and path cases skip, naming the export, while the
// driver library does not have it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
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
using e2etest::CmdVelocity;
using e2etest::State;

using GcodeRunE2E = e2etest::GcodeCardE2E;

TEST_F(GcodeRunE2E, G0OnSingleAxesReachesItsTargetsThroughPauseResumeAndVelocityChange) {
  Load("G90 G0 X20 HF600\nG0 Y5\n");
  ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax_[0]) == MVX_AX_STATE_PTP; }, 10000));
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdVelocity(ax_[0]) > 9.0; }, 10000));
  // CV 300 per minute: 5 units per second on the moving axis.
  ASSERT_EQ(Mvx_GmCommand(gm_, "CV300"), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor([&] { return std::fabs(CmdVelocity(ax_[0]) - 5.0) < 1e-9; }, 10000))
      << "velocity " << CmdVelocity(ax_[0]) << " state " << GmState() << " error " << std::hex << Error();
  ASSERT_EQ(Mvx_GmCommand(gm_, "PS"), MVX_SUCCESS);
  ASSERT_TRUE(WaitGm(MVX_GMS_PAUSED));
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax_[0]) == MVX_AX_STATE_READY; }, 10000));
  const double stoppedAt = CmdPosition(ax_[0]);
  EXPECT_GT(stoppedAt, 0.0);
  EXPECT_LT(stoppedAt, 20.0);
  // Resume issues the block's move again, from where the axis stopped.
  ASSERT_EQ(Mvx_GmCommand(gm_, "RE"), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return GmState() == MVX_GMS_RUNNING; }, 10000));
  ASSERT_TRUE(WaitGm(MVX_GMS_READY));
  EXPECT_EQ(Error(), 0u);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[0]), 20.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), 5.0);
}

TEST_F(GcodeRunE2E, StopEndsASingleAxisMoveAndMdiMovesFromWhereTheAxesStand) {
  Load("G90 G0 X30 HF600\n");
  ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax_[0]) == MVX_AX_STATE_PTP && CmdPosition(ax_[0]) > 1.0; }, 10000));
  ASSERT_EQ(Mvx_GmCommand(gm_, "ST"), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return GmState() == MVX_GMS_READY && State(ax_[0]) == MVX_AX_STATE_READY; }, 30000));
  const double stoppedAt = CmdPosition(ax_[0]);
  EXPECT_GT(stoppedAt, 1.0);
  EXPECT_LT(stoppedAt, 30.0);
  // An incremental MDI line starts from the stopped position.
  ASSERT_EQ(Mvx_GmCommand(gm_, "G91 G0 X2 HF600"), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return GmState() != MVX_GMS_READY || CmdPosition(ax_[0]) != stoppedAt; },
                               10000));
  ASSERT_TRUE(WaitGm(MVX_GMS_READY));
  EXPECT_EQ(Error(), 0u);
  EXPECT_NEAR(CmdPosition(ax_[0]), stoppedAt + 2.0, 1e-9);
}

TEST_F(GcodeRunE2E, GroupLinesEndOnTheirTargets) {
  SKIP_WITHOUT("Mvx_GpAddAxis", "Mvx_GpRemAxis", "Mvx_GpGetState", "Mvx_GpMoveLinearAbs", "Mvx_GpClose");
  Load("G90 G1 X10 Y5 F600\n");
  RunToEnd();
  EXPECT_NEAR(CmdPosition(ax_[0]), 10.0, 1e-9);
  EXPECT_NEAR(CmdPosition(ax_[1]), 5.0, 1e-9);
  // A one-axis G1 joins its axis to a group as well.
  Load("G90 G1 X3 F600\n");
  RunToEnd();
  EXPECT_NEAR(CmdPosition(ax_[0]), 3.0, 1e-9);
}

TEST_F(GcodeRunE2E, AGroupLineIsPausedResumedSlowedAndStopped) {
  SKIP_WITHOUT("Mvx_GpAddAxis", "Mvx_GpRemAxis", "Mvx_GpGetState", "Mvx_GpMoveLinearAbs", "Mvx_GpPauseMotion",
               "Mvx_GpResumeMotion", "Mvx_GpChangeVel", "Mvx_GpGetCmdVel", "Mvx_GpStopEmg", "Mvx_GpClose");
  Load("G90 G1 X20 Y10 F600\n");
  ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdPosition(ax_[0]) > 1.0; }, 10000));
  // The group's feed while it moves, per minute.
  double feed = 0;
  ASSERT_TRUE(svctest::WaitFor(
      [&] { return Mvx_GmGetCurrentFeedRate(gm_, &feed) == MVX_SUCCESS && std::fabs(feed - 600.0) < 1e-6; }, 10000))
      << feed;
  ASSERT_EQ(Mvx_GmCommand(gm_, "CV300"), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor(
      [&] { return Mvx_GmGetCurrentFeedRate(gm_, &feed) == MVX_SUCCESS && std::fabs(feed - 300.0) < 1e-6; }, 10000))
      << feed;
  ASSERT_EQ(Mvx_GmCommand(gm_, "PS"), MVX_SUCCESS);
  ASSERT_TRUE(WaitGm(MVX_GMS_PAUSED));
  ASSERT_TRUE(svctest::WaitFor(
      [&] { return Mvx_GmGetCurrentFeedRate(gm_, &feed) == MVX_SUCCESS && feed == 0.0; }, 10000));
  const double pausedAt = CmdPosition(ax_[0]);
  EXPECT_LT(pausedAt, 20.0);
  // Resume goes on with the same move.
  ASSERT_EQ(Mvx_GmCommand(gm_, "RE"), MVX_SUCCESS);
  ASSERT_TRUE(WaitGm(MVX_GMS_READY));
  EXPECT_EQ(Error(), 0u);
  EXPECT_NEAR(CmdPosition(ax_[0]), 20.0, 1e-9);
  EXPECT_NEAR(CmdPosition(ax_[1]), 10.0, 1e-9);

  Load("G90 G1 X0 Y0 F600\n");
  ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdPosition(ax_[0]) < 19.0; }, 10000));
  ASSERT_EQ(Mvx_GmCommand(gm_, "ST"), MVX_SUCCESS);
  ASSERT_TRUE(WaitGm(MVX_GMS_READY));
  EXPECT_EQ(Error(), 0u);
  EXPECT_GT(CmdPosition(ax_[0]), 0.0);
}

TEST_F(GcodeRunE2E, AGroupArcEndsOnItsTarget) {
  SKIP_WITHOUT("Mvx_GpAddAxis", "Mvx_GpRemAxis", "Mvx_GpGetState", "Mvx_GpMoveLinearAbs", "Mvx_GpMoveCircularAbs",
               "Mvx_GpClose");
  Load("G90 G1 X0 Y0 F600\nG2 X10 Y0 I5 J0\n");
  RunToEnd();
  EXPECT_NEAR(CmdPosition(ax_[0]), 10.0, 1e-6);
  EXPECT_NEAR(CmdPosition(ax_[1]), 0.0, 1e-6);
}

TEST_F(GcodeRunE2E, ABlendedJobRunsAsOnePathFollowedPausedResumedAndStopped) {
  std::string job = "G90 G64 F600\n";
  for (int i = 1; i <= 20; ++i) job += "G1 X" + std::to_string(i) + " Y" + std::to_string(i % 2) + "\n";
  Load(job.c_str());
  ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
  std::int32_t row = 0, seen = 0;
  ASSERT_TRUE(svctest::WaitFor(
      [&] {
        Mvx_GmGetCurrentRow(gm_, &row);
        return row > 3;
      },
      30000));
  seen = row;
  ASSERT_EQ(Mvx_GmCommand(gm_, "PS"), MVX_SUCCESS);
  ASSERT_TRUE(WaitGm(MVX_GMS_PAUSED));
  ASSERT_EQ(Mvx_GmCommand(gm_, "RE"), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor(
      [&] {
        Mvx_GmGetCurrentRow(gm_, &row);
        return row > seen + 3;
      },
      30000));
  ASSERT_EQ(Mvx_GmCommand(gm_, "ST"), MVX_SUCCESS);
  ASSERT_TRUE(WaitGm(MVX_GMS_READY));
  EXPECT_EQ(Error(), 0u);
  EXPECT_LT(CmdPosition(ax_[0]), 20.0);
}

// What the application's callbacks saw, in order.
std::vector<std::string> g_seen;
std::int32_t SeePre(std::int32_t m, std::int32_t t) {
  g_seen.push_back("pre M" + std::to_string(m) + " T" + std::to_string(t));
  return 0;
}
std::int32_t SeeFinal(std::int32_t m, std::int32_t) {
  g_seen.push_back("final M" + std::to_string(m));
  return 0;
}
std::int32_t SeeDo(std::int32_t ch, std::int32_t level) {
  g_seen.push_back("do " + std::to_string(ch) + "=" + std::to_string(level));
  return 0;
}
std::int32_t SeeDi(std::int32_t ch) {
  g_seen.push_back("di " + std::to_string(ch));
  return 1;
}

TEST_F(GcodeRunE2E, CallsLoopsDwellsAndOffsetsMoveSingleAxes) {
  // A call, its return, a dwell in the sub-program and the end at M2.
  Load("G90 G0 X1 HF600\nM98 N100\nG0 Y2\nM2\nG0 Y9\nN100 G0 X3\nG4 X0.2\nM99\n");
  RunToEnd();
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[0]), 3.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), 2.0);
  // Row 1 runs three times: once, then two repeats.
  Load("G90 G0 Z0 HF600\nN10 G91 G0 Z1\nM97 N10 L2\n");
  RunToEnd();
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[2]), 3.0);
  // G54 at X 10; G92 shifts every system; G53 moves in machine terms.
  Load("G10 P54 X10 Y0\nG90 G0 X2 HF600\nG92 X0\nG0 X1\nG53 G0 Y4\n");
  RunToEnd();
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[0]), 13.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), 4.0);
  // Tool length 5 on Z in G17: the tool tip goes to the programmed Z.
  ASSERT_EQ(Mvx_GmSetToolLengthOffset(gm_, 1, 5.0), MVX_SUCCESS);
  Load("G90 G43 H1 G0 Z2 HF600\nG91 G0 Z1\n");
  RunToEnd();
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[2]), 8.0);
}

TEST_F(GcodeRunE2E, ExternalInputsOutputsAndCustomMCodesReachTheApplication) {
  g_seen.clear();
  ASSERT_EQ(Mvx_GmSetPreCustomFunction(gm_, SeePre), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmSetFinalCustomFunction(gm_, SeeFinal), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmSetExtDoFunction(gm_, SeeDo), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmSetExtDiFunction(gm_, SeeDi), MVX_SUCCESS);
  Load("DODIO3=1\nWDIDIO4=1\nG90 G0 X5 HF600 M8 T2\n");
  RunToEnd();
  EXPECT_EQ(g_seen, (std::vector<std::string>{"do 3=1", "di 4", "pre M8 T2", "final M8"}));
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[0]), 5.0);
}

}  // namespace
