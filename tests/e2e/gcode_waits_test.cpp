// How a G-code job waits, on a card that a KrvSimtrakSvc runs in a fresh
// root: rows that move nothing go on without waiting, the end of a move is
// waited for on the card's motion events, and a stop ends any wait. The
// interpreter and the front are linked into the test, so that the job
// thread's waits go through a table of the test's (the front's own calls,
// counted); nothing here is timed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "api/gcode/gm_motion_api.h"
#include "api/gcode/gm_access.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/gcode.h"
#include "mvx/states.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/gcode_card.h"
#include "tests/e2e/service_support.h"

namespace {

using e2etest::CmdPosition;
using e2etest::State;
using mvx::gcode::CGMSystem;

// The system whose waits are counted, and what its job thread did while it
// was running: timed waits (sleeps, and waits for a wake that ran out or
// were woken) and checks of the card's motion events, with those that
// brought an event.
std::atomic<CGMSystem*> g_sys{nullptr};
std::atomic<int> g_timedWaits{0}, g_checks{0}, g_eventWakes{0};

bool Running() {
  CGMSystem* s = g_sys.load();
  return s && s->m_state.load() == MVX_GMS_RUNNING;
}

void CountedSleep(std::uint32_t ms) {
  if (Running()) ++g_timedWaits;
  mvx::gcode::GMFrontMotionApi().SleepMs(ms);
}

bool CountedWaitWake(mvx::gcode::GMWake& wake, std::uint32_t ms) {
  if (Running()) ++g_timedWaits;
  return mvx::gcode::GMFrontMotionApi().WaitWake(wake, ms);
}

MvxErrorCode CountedCheck(MvxHandle dev, std::uint32_t* axes, std::uint32_t* groups, std::uint32_t axisLen,
                          std::uint32_t groupLen, std::uint32_t ms) {
  const MvxErrorCode rc = Mvx_CheckMotionEvent(dev, axes, groups, axisLen, groupLen, ms);
  ++g_checks;
  bool any = groupLen > 0 && groups[0] != 0;
  for (std::uint32_t i = 0; i < axisLen; ++i) any = any || axes[i] != 0;
  if (rc == MVX_SUCCESS && any) ++g_eventWakes;
  return rc;
}

const mvx::gcode::GMMotionApi& CountingApi() {
  static const mvx::gcode::GMMotionApi api = [] {
    mvx::gcode::GMMotionApi t = mvx::gcode::GMFrontMotionApi();
    t.SleepMs = CountedSleep;
    t.WaitWake = CountedWaitWake;
    t.CheckMotionEvent = CountedCheck;
    return t;
  }();
  return api;
}

class GcodeWaitsE2E : public e2etest::GcodeCardE2E {
 protected:
  void SetUp() override {
    mvx::gcode::GMUseMotionApi(&CountingApi());
    e2etest::GcodeCardE2E::SetUp();
    mvx::gcode::GMUseMotionApi(nullptr);
    if (HasFatalFailure()) return;
    g_sys = mvx::gcode::AsSystem(gm_);
  }
  void TearDown() override {
    e2etest::GcodeCardE2E::TearDown();
    g_sys = nullptr;
  }
  void ResetCounts() { g_timedWaits = g_checks = g_eventWakes = 0; }
  void Start() {
    ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
    ASSERT_TRUE(svctest::WaitFor([&] { return GmState() != MVX_GMS_READY; }, 10000));
  }
};

// A CAM post's rows around its moves (comments, numbered feeds, modes,
// spindle and coolant words) under exact stop: each used to wait for the
// motion it did not start, twice.
TEST_F(GcodeWaitsE2E, RowsThatMoveNothingDoNotWait) {
  constexpr int kRows = 300;
  static const char* const kKinds[] = {"; pass 2", "N100 F1200", "G90 G17 G21", "S12000 M3", "M8", "", "T1 M6"};
  std::string job = "G90 G62 F600\n";
  for (int i = 0; i < kRows; ++i) job += std::string(kKinds[i % 7]) + "\n";
  job += "G0 X1 HF600\n";
  Load(job.c_str());
  ResetCounts();
  RunToEnd();
  EXPECT_NEAR(CmdPosition(ax_[0]), 1.0, 1e-9);
  // The one move waits on the card's events; the rows before it do not
  // wait at all.
  EXPECT_LT(g_timedWaits.load(), kRows / 10);
}

// Exact-stop moves of a group and of single axes: the job thread learns of
// each end from the card's motion events, and sleeps no fixed time.
TEST_F(GcodeWaitsE2E, MovesAreWaitedForOnTheCardsMotionEvents) {
  SKIP_WITHOUT("Mvx_GpAddAxis", "Mvx_GpRemAxis", "Mvx_GpGetState", "Mvx_GpMoveLinearAbs", "Mvx_GpClose");
  Load("G90 G62 F1200\nG1 X2 Y1\nG1 X4 Y0\nG0 Z1 HF1200\nG1 X6 Y1\nG0 Z0\n");
  ResetCounts();
  RunToEnd();
  EXPECT_NEAR(CmdPosition(ax_[0]), 6.0, 1e-9);
  EXPECT_NEAR(CmdPosition(ax_[1]), 1.0, 1e-9);
  EXPECT_NEAR(CmdPosition(ax_[2]), 0.0, 1e-9);
  EXPECT_EQ(g_timedWaits.load(), 0);
  EXPECT_GT(g_checks.load(), 0);
  EXPECT_GT(g_eventWakes.load(), 0);
}

// A stop ends a dwell and a long move at once, and a later run waits on
// the card's events again (the release cleared the connection's masks).
TEST_F(GcodeWaitsE2E, AStopEndsAnyWait) {
  Load("G4 P600\n");
  Start();
  ASSERT_EQ(Mvx_GmCommand(gm_, "ST"), MVX_SUCCESS);
  ASSERT_TRUE(WaitGm(MVX_GMS_READY));
  Load("G90 G0 X500 HF60\n");
  Start();
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax_[0]) == MVX_AX_STATE_PTP; }, 10000));
  ASSERT_EQ(Mvx_GmCommand(gm_, "ST"), MVX_SUCCESS);
  ASSERT_TRUE(WaitGm(MVX_GMS_READY));
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax_[0]) == MVX_AX_STATE_READY; }, 10000));
  EXPECT_LT(CmdPosition(ax_[0]), 500.0);
  Load("G91 G0 X1 HF600\nG0 X1\n");
  ResetCounts();
  RunToEnd();
  EXPECT_EQ(g_timedWaits.load(), 0);
  EXPECT_GT(g_eventWakes.load(), 0);
}

}  // namespace
