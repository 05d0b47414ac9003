// A look-ahead path on a card that a KrvSimtrakSvc runs, fed as the G-code
// feed feeds a blended section (speed forward, no blend time, the feed's
// low velocity as the start velocity): a run started on its first row
// alone, and the next rows sent while its final braking runs. The run goes
// on through them at its feed, as the card's sampler shows, and ends on
// their sum; it does not crawl along them at the start velocity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <cstdio>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/gcode_card.h"
#include "tests/e2e/sampled_axes.h"
#include "tests/e2e/service_support.h"

namespace {

using e2etest::CmdPosition;

constexpr double kFeed = 100.0;   // mm/s: F6000
constexpr double kLow = 2.0;      // mm/s: the start velocity
constexpr double kFirst = 10.0;   // mm: the row the run starts on
constexpr double kRow = 0.25;     // mm: each row sent while it brakes
constexpr int kRows = 40;

class GcodeFeedBrakingE2E : public e2etest::GcodeCardE2E {
 protected:
  void TearDown() override {
    if (group_ != nullptr) {
      Mvx_GpStopEmg(group_);
      svctest::WaitFor([&] { return GroupState() == MVX_GP_STATE_READY; }, 30000);
      Mvx_GpClose(&group_);
    }
    e2etest::GcodeCardE2E::TearDown();
  }
  std::uint16_t GroupState() {
    std::uint16_t s = 0xFFFF;
    Mvx_GpGetState(group_, &s);
    return s;
  }
  double GroupVelocity() {
    double v = -1.0;
    return Mvx_GpGetCmdVel(group_, &v) == MVX_SUCCESS ? v : -1.0;
  }
  void FormGroup() {
    ASSERT_EQ(Mvx_GpAddAxis(&group_, ax_[0]), MVX_SUCCESS);
    ASSERT_EQ(Mvx_GpAddAxis(&group_, ax_[1]), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetU32Property(group_, MVX_PROP_GP_SPD_FWD, 1), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetU32Property(group_, MVX_PROP_GP_PARAM_808, 0), MVX_SUCCESS);
    // The group's profile, as the feed writes it before the section's rows.
    ASSERT_EQ(Mvx_SetF64Property(group_, MVX_PROP_GP_VEL_HIGH, kFeed), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetF64Property(group_, MVX_PROP_GP_VEL_LOW, kLow), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetF64Property(group_, MVX_PROP_GP_ACC, 2000.0), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetF64Property(group_, MVX_PROP_GP_DEC, 2000.0), MVX_SUCCESS);
  }
  static MvxPathRow Row(double dx) {
    MvxPathRow r{};
    r.command = MVX_PATH_LINE_2AX;
    r.high_velocity = kFeed;
    r.low_velocity = kLow;
    r.end[0] = dx;
    return r;
  }
  // One trial: the first row started alone, the rows sent once the run
  // brakes. Answers whether they came while it still ran.
  bool FeedWhileBraking() {
    MvxHandle h = group_;
    EXPECT_EQ(Mvx_GpResetPath(&h), MVX_SUCCESS);
    const MvxPathRow first = Row(kFirst);
    std::uint32_t added = 0;
    EXPECT_EQ(Mvx_GpAddPathRows(group_, &first, 1, &added), MVX_SUCCESS);
    EXPECT_TRUE(e2etest::ArmAxesSampler(dev_, 1, 1));
    EXPECT_TRUE(e2etest::WaitSamplerChannels(dev_, 1, 1)) << "the sampler does not arm";
    EXPECT_EQ(Mvx_GpMovePath(group_, 0), MVX_SUCCESS);
    // The braking: the velocity falls from its top.
    double top = 0.0;
    EXPECT_TRUE(svctest::WaitFor([&] {
      const double v = GroupVelocity();
      top = std::max(top, v);
      return (top > kLow && v < top) || GroupState() == MVX_GP_STATE_READY;
    }, 10000));
    const std::vector<MvxPathRow> rows(kRows, Row(kRow));
    EXPECT_EQ(Mvx_GpAddPathRows(group_, rows.data(), kRows, &added), MVX_SUCCESS);
    std::uint32_t index = 0, command = 0, waiting = 0, free = 0;
    EXPECT_EQ(Mvx_GpGetPathStatus(group_, &index, &command, &waiting, &free), MVX_SUCCESS);
    // Rows that came after the run had stood wait for a start of their own.
    const bool landed = !(waiting > 0 && GroupState() == MVX_GP_STATE_READY);
    if (!landed) {
      EXPECT_EQ(Mvx_GpMovePath(group_, 0), MVX_SUCCESS);
    }
    return landed;
  }

  MvxHandle group_ = nullptr;
};

TEST_F(GcodeFeedBrakingE2E, RowsSentWhileTheFinalBrakingRunsRunAtTheFeed) {
  FormGroup();
  int landed = 0;
  const double travel = kFirst + kRows * kRow;
  for (int trial = 0; trial < 5 && landed < 2; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const double from = CmdPosition(ax_[0]);
    const bool in_run = FeedWhileBraking();
    // Generous: the crawl took 5 s of cycles, the run at its feed 0.3 s.
    ASSERT_TRUE(svctest::WaitFor([&] { return GroupState() == MVX_GP_STATE_READY; }, 60000))
        << "velocity " << GroupVelocity();
    EXPECT_NEAR(CmdPosition(ax_[0]) - from, travel, 1e-9);
    EXPECT_EQ(Mvx_GetLastError(group_), MVX_SUCCESS);
    const e2etest::AxesRecord rec = e2etest::SampledAxesPulses(dev_, 1);
    ASSERT_TRUE(rec.ok);
    if (!in_run) continue;
    ++landed;
    // From the cycle the run started: the samples of 2 pulses a cycle (the
    // start velocity) or less before the end, and whether the run outlasted
    // the sampler's 2 s.
    const auto end = static_cast<std::int32_t>(std::llround((from + travel) * 1000.0));
    int slow = 0;
    for (std::size_t i = 1; i < rec.rows.size(); ++i) {
      if (rec.rows[i][0] < end && rec.rows[i][0] - rec.rows[i - 1][0] <= 2) ++slow;
    }
    std::printf("trial %d: %zu samples, %d at the start velocity or below\n", trial, rec.rows.size(), slow);
    EXPECT_FALSE(rec.full) << "the run outlasted the sampler";
    EXPECT_LE(slow, 20);
  }
  EXPECT_GT(landed, 0) << "no rows came while the run still braked";
}

}  // namespace
