// The rows of a blended section on a card that a KrvSimtrakSvc runs: they
// reach the card several a call, the job ends on its last row's point, and
// a row the card's driver refuses in the middle of a call is its block's
// error, with no row after it run. The interpreter and the front are linked
// in, so that the test sees the calls through the interpreter's table; the
// refused row is one the driver itself turns down (a command it does not
// take), sent through the real library, service and card.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/gcode/gm_access.h"
#include "api/gcode/gm_motion_api.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/gcode.h"
#include "mvx/states.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/gcode_card.h"
#include "tests/e2e/service_support.h"

namespace {

using e2etest::CmdPosition;

// Where in a call the row the driver refuses stands.
enum class Where { kNone, kJobFirst, kFirstOfCall, kMiddleOfCall, kLastOfCall };

// What the test's GpAddPathRows saw: each call's row count, the rows sent
// so far (1-based job rows: one row a block, after the job's first line),
// and the row it spoiled.
std::mutex g_lock;
std::vector<std::uint32_t> g_calls;
std::uint32_t g_sent = 0;
Where g_where = Where::kNone;
std::int32_t g_spoiled = 0;
// The job's group, as its first call of rows names it: what the test reads
// of the card when a job does not end.
MvxHandle g_group = nullptr;

// A call of three rows or more after the job's first call takes the
// spoiled row where the case puts it; the job's first row is spoiled in
// whatever call it comes.
std::int32_t SpoilIndex(std::uint32_t count) {
  if (g_where == Where::kJobFirst) return g_sent == 0 ? 0 : -1;
  if (g_where == Where::kNone || count < 3 || g_sent == 0) return -1;
  if (g_where == Where::kFirstOfCall) return 0;
  if (g_where == Where::kMiddleOfCall) return static_cast<std::int32_t>(count / 2);
  return static_cast<std::int32_t>(count - 1);
}

MvxErrorCode SeenAddPathRows(MvxHandle group, const MvxPathRow* rows, std::uint32_t count, std::uint32_t* added) {
  std::vector<MvxPathRow> sent(rows, rows + count);
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_group = group;
    g_calls.push_back(count);
    const std::int32_t k = SpoilIndex(count);
    if (k >= 0) {
      // A command the driver refuses in any path.
      sent[static_cast<std::size_t>(k)].command = 91;
      g_spoiled = static_cast<std::int32_t>(g_sent) + k + 1;
      g_where = Where::kNone;
    }
  }
  const MvxErrorCode rc = Mvx_GpAddPathRows(group, sent.data(), count, added);
  std::lock_guard<std::mutex> lock(g_lock);
  g_sent += *added;
  return rc;
}

const mvx::gcode::GMMotionApi& SeenApi() {
  static const mvx::gcode::GMMotionApi api = [] {
    mvx::gcode::GMMotionApi t = mvx::gcode::GMFrontMotionApi();
    t.GpAddPathRows = SeenAddPathRows;
    return t;
  }();
  return api;
}

constexpr int kRows = 400;
constexpr double kStep = 0.25;

std::string Job() {
  std::string t = "G21 G90 G64 F6000 AC7200000 DC7200000\n";
  for (int i = 1; i <= kRows; ++i) {
    char b[48];
    std::snprintf(b, sizeof b, "G1 X%.2f Y0\n", kStep * i);
    t += b;
  }
  return t;
}

class GcodePathRowsE2E : public e2etest::GcodeCardE2E {
 protected:
  void SetUp() override {
    mvx::gcode::GMUseMotionApi(&SeenApi());
    e2etest::GcodeCardE2E::SetUp();
    mvx::gcode::GMUseMotionApi(nullptr);
  }
  void Arm(Where where) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_group = nullptr;
    g_calls.clear();
    g_sent = 0;
    g_where = where;
    g_spoiled = 0;
  }
  void Home() {
    ASSERT_TRUE(svctest::WaitFor([&] { return AxesStand(); }, 10000));
    if (CmdPosition(ax_[0]) == 0.0) return;
    ASSERT_EQ(Mvx_GmCommand(gm_, "G90 G0 X0 Y0"), MVX_SUCCESS);
    ASSERT_TRUE(svctest::WaitFor(
        [&] { return CmdPosition(ax_[0]) == 0.0 && AxesStand() && GmState() == MVX_GMS_READY; }, 30000));
  }
};

// What the card and the job read now, for a job that did not end: the
// job's state, row and error; its group's state, velocity and path (the
// entry it runs, the entries waiting, the free room, the group's last
// error); each axis's state, position and velocity; the rows sent so far.
std::string CardState(MvxHandle gm, MvxHandle* ax) {
  char b[512];
  std::int32_t state = -1, row = -1, error = 0, detail = 0;
  Mvx_GmGetState(gm, &state);
  Mvx_GmGetCurrentRow(gm, &row);
  Mvx_GmGetError(gm, &error, &detail);
  std::string out;
  std::snprintf(b, sizeof b, "job: state %d row %d error 0x%x\n", state, row, static_cast<unsigned>(error));
  out += b;
  MvxHandle group = nullptr;
  std::uint32_t sent = 0, calls = 0;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    group = g_group;
    sent = g_sent;
    calls = static_cast<std::uint32_t>(g_calls.size());
  }
  if (group != nullptr) {
    std::uint16_t gs = 0xFFFF;
    double v = std::nan("");
    std::uint32_t index = 0, command = 0, waiting = 0, free = 0;
    const MvxErrorCode sr = Mvx_GpGetState(group, &gs);
    const MvxErrorCode vr = Mvx_GpGetCmdVel(group, &v);
    const MvxErrorCode pr = Mvx_GpGetPathStatus(group, &index, &command, &waiting, &free);
    std::snprintf(b, sizeof b,
                  "group: state %u (read %d) velocity %.3f (read %d) path entry %u command %u waiting %u free %u "
                  "(read %d) last error 0x%x\n",
                  gs, sr, v, vr, index, command, waiting, free, pr, static_cast<unsigned>(Mvx_GetLastError(group)));
    out += b;
  }
  for (int i = 0; i < 2; ++i) {
    std::snprintf(b, sizeof b, "axis %d: state %u position %.3f (%.3f short of the end) velocity %.3f\n", i,
                  e2etest::State(ax[i]), CmdPosition(ax[i]), i == 0 ? kRows * kStep - CmdPosition(ax[i]) : 0.0,
                  e2etest::CmdVelocity(ax[i]));
    out += b;
  }
  std::snprintf(b, sizeof b, "rows sent %u of %d in %u calls", sent, kRows, calls);
  return out + b;
}

// A clean run: every row reaches the card, most of them many a call, each
// call within a batch, and the job ends on its last row's point. A job that
// does not end says what the card reads.
TEST_F(GcodePathRowsE2E, TheRowsGoSeveralACallAndTheJobEndsOnItsLastPoint) {
  Load(Job().c_str());
  Arm(Where::kNone);
  ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return GmState() != MVX_GMS_READY; }, 10000));
  ASSERT_TRUE(WaitGm(MVX_GMS_READY)) << CardState(gm_, ax_);
  EXPECT_EQ(Error(), 0u);
  ASSERT_TRUE(svctest::WaitFor([&] { return AxesStand(); }, 10000)) << CardState(gm_, ax_);
  EXPECT_NEAR(CmdPosition(ax_[0]), kRows * kStep, 1e-9);
  std::lock_guard<std::mutex> lock(g_lock);
  EXPECT_EQ(g_sent, static_cast<std::uint32_t>(kRows));
  std::uint32_t most = 0;
  for (std::uint32_t n : g_calls) {
    EXPECT_LE(n, mvx::gcode::kGMHeldRowsMax);
    most = std::max(most, n);
  }
  EXPECT_GT(most, 1u);
  EXPECT_LT(g_calls.size(), static_cast<std::size_t>(kRows));
}

// The refused row at the job's first row, and first, in the middle and
// last in a call of several: the job ends in error with the driver's code
// at that row, the axes come to rest, and no row after it ran.
TEST_F(GcodePathRowsE2E, ARowTheDriverRefusesIsItsBlocksErrorAndNoLaterRowRuns) {
  const struct {
    const char* name;
    Where where;
  } cases[] = {{"the job's first row", Where::kJobFirst},
               {"first in a call", Where::kFirstOfCall},
               {"in the middle of a call", Where::kMiddleOfCall},
               {"last in a call", Where::kLastOfCall}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Home();
    Load(Job().c_str());
    Arm(k.where);
    ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
    ASSERT_TRUE(WaitGm(MVX_GMS_ERROR)) << "state " << GmState();
    EXPECT_EQ(Error(), static_cast<std::uint32_t>(MVX_ERR_INVALID_GROUP_COMMAND));
    std::int32_t spoiled = 0;
    {
      std::lock_guard<std::mutex> lock(g_lock);
      spoiled = g_spoiled;
    }
    ASSERT_GT(spoiled, 0) << "no call of several rows came";
    std::int32_t row = -1;
    ASSERT_EQ(Mvx_GmGetErrorRow(gm_, &row), MVX_SUCCESS);
    EXPECT_EQ(row, spoiled);
    ASSERT_TRUE(svctest::WaitFor([&] { return AxesStand(); }, 10000));
    // The rows before it may have run (a part of them); none after it did.
    EXPECT_LE(CmdPosition(ax_[0]), (spoiled - 1) * kStep + 1e-9);
    std::printf("%s: row %d refused, X at rest %.3f\n", k.name, spoiled, CmdPosition(ax_[0]));
    ASSERT_EQ(Mvx_GmCommand(gm_, "RS"), MVX_SUCCESS);
    ASSERT_TRUE(WaitGm(MVX_GMS_READY));
  }
}

}  // namespace
