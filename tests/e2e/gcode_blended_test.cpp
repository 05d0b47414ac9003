// Blended (G64) jobs on a running card: a stop, a pause and a resume at
// seeded moments of the feed end where they should, and a job of short
// blended rows never comes to rest inside its path (the card's sampler
// records its velocity cycle by cycle).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mvx/states.h"
#include "tests/e2e/gcode_card.h"

namespace e2etest {
namespace {

// 20 rows of 2 units along X at 10 units per second: 4 s of path.
constexpr int kRows = 20;
constexpr double kRowLength = 2.0;
constexpr double kEnd = kRows * kRowLength;

std::string LongJob() {
  std::string t = "G21 G90 G64\nG1 X0 Y0 F600\n";
  for (int i = 1; i <= kRows; ++i) t += "G1 X" + std::to_string(static_cast<int>(i * kRowLength)) + " Y0\n";
  return t + "M30\n";
}

class GcodeBlendedE2E : public GcodeCardE2E {
 protected:
  double X() {
    double p = 0;
    Mvx_AxGetCmdPosition(ax_[0], &p);
    return p;
  }
  std::int32_t Row() {
    std::int32_t r = -1;
    Mvx_GmGetCurrentRow(gm_, &r);
    return r;
  }
  // Back at the origin, ready for the next trial.
  void Home() {
    ASSERT_TRUE(WaitGm(MVX_GMS_READY));
    if (X() == 0.0 && AxesStand()) return;
    ASSERT_EQ(Mvx_GmCommand(gm_, "G90 G0 X0 Y0"), MVX_SUCCESS);
    ASSERT_TRUE(svctest::WaitFor([&] { return X() == 0.0 && AxesStand() && GmState() == MVX_GMS_READY; }, 30000));
  }
  // Posts "XQ" and waits for the trial's moment: the run under way (the
  // mailbox holds one command: a later one must find it taken), `row` rows
  // reached (0: as its first blocks are fed), then `delayMs` more.
  void StartAndAwaitMoment(std::int32_t row, int delayMs) {
    ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
    ASSERT_TRUE(svctest::WaitFor([&] { return GmState() != MVX_GMS_READY; }, 10000));
    if (row > 0) {
      ASSERT_TRUE(svctest::WaitFor([&] { return Row() >= row || GmState() == MVX_GMS_READY; }, 30000));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  }
};

// "ST" as the first block is queued, in the middle of the section and near
// its end: the job ends ready without an error, its axes stand, and the
// path did not run on to its end (the bound allows far more than a turn of
// the job thread at the path's 10 units per second).
TEST_F(GcodeBlendedE2E, StopAtSeededMomentsEndsTheJobAtOnce) {
  std::mt19937 rng(6471);
  const std::string job = LongJob();
  for (int trial = 0; trial < 10; ++trial) {
    const std::int32_t row = trial < 3 ? 0 : 2 + static_cast<std::int32_t>(rng() % 8);
    const int delay = static_cast<int>(rng() % (row == 0 ? 6 : 40));
    SCOPED_TRACE("trial " + std::to_string(trial) + ": row " + std::to_string(row) + " + " + std::to_string(delay) +
                 " ms");
    Home();
    Load(job.c_str());
    StartAndAwaitMoment(row, delay);
    const double before = X();
    ASSERT_EQ(Mvx_GmCommand(gm_, "ST"), MVX_SUCCESS);
    ASSERT_TRUE(WaitGm(MVX_GMS_READY));
    EXPECT_EQ(Error(), 0u);
    ASSERT_TRUE(svctest::WaitFor([&] { return AxesStand(); }, 10000));
    const double rest = X();
    EXPECT_GE(rest, before);
    // Row 9 at most is 18 units; a path that ran on reaches 40.
    EXPECT_LT(rest, kEnd - 8.0) << "from " << before;
    EXPECT_LT(Row(), kRows + 1);
    std::printf("stop at row %d + %d ms: X %.3f, at rest %.3f, row %d\n", row, delay, before, rest, Row());
  }
}

// "PS" at the same moments holds the job, "RE" lets it go on: it ends
// ready without an error on the last row's point. A pause as the first
// blocks are queued, before any motion, holds it as well.
TEST_F(GcodeBlendedE2E, PauseAndResumeAtSeededMomentsEndOnTheLastRow) {
  std::mt19937 rng(6472);
  const std::string job = LongJob();
  for (int trial = 0; trial < 5; ++trial) {
    const std::int32_t row = trial < 2 ? 0 : 2 + static_cast<std::int32_t>(rng() % 10);
    const int delay = static_cast<int>(rng() % (row == 0 ? 6 : 40));
    SCOPED_TRACE("trial " + std::to_string(trial) + ": row " + std::to_string(row) + " + " + std::to_string(delay) +
                 " ms");
    Home();
    Load(job.c_str());
    StartAndAwaitMoment(row, delay);
    ASSERT_EQ(Mvx_GmCommand(gm_, "PS"), MVX_SUCCESS);
    ASSERT_TRUE(WaitGm(MVX_GMS_PAUSED));
    // Held: the axes come to rest and stay short of the end.
    ASSERT_TRUE(svctest::WaitFor([&] {
      const double a = X();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return X() == a;
    }, 10000));
    EXPECT_LT(X(), kEnd);
    ASSERT_EQ(Mvx_GmCommand(gm_, "RE"), MVX_SUCCESS);
    ASSERT_TRUE(WaitGm(MVX_GMS_READY));
    EXPECT_EQ(Error(), 0u);
    ASSERT_TRUE(svctest::WaitFor([&] { return AxesStand(); }, 10000));
    EXPECT_EQ(X(), kEnd);
  }
}

// 700 rows of 0.25 mm at F6000 (2.5 ms a row), 2,000 mm/s^2: the feed keeps ahead of the
// motion, so the velocity of X that the card samples every cycle never
// falls to zero between the path's first moving cycle and its end, and the
// path ends on the last row's point.
TEST_F(GcodeBlendedE2E, ShortBlendedRowsNeverStandInsideThePath) {
  constexpr int rows = 700;
  constexpr double step = 0.25;
  std::string job = "G21 G90 G64 F6000 AC7200000 DC7200000\n";
  for (int i = 1; i <= rows; ++i) {
    char b[48];
    std::snprintf(b, sizeof b, "G1 X%.2f Y0\n", step * i);
    job += b;
  }
  Load(job.c_str());
  // Channel 0 the command velocity of X, channel 1 its command position,
  // every cycle from X's first moving cycle on.
  constexpr std::uint16_t samples = 2000;
  for (std::uint16_t ch = 0; ch < 2; ++ch) {
    ASSERT_EQ(Mvx_DevMDaqReset(dev_, ch), MVX_SUCCESS);
    ASSERT_EQ(Mvx_DevMDaqConfig(dev_, ch, 1, 0, 3, ch == 0 ? 3 : 0, samples), MVX_SUCCESS);
  }
  ASSERT_EQ(Mvx_DevMDaqStart(dev_), MVX_SUCCESS);
  RunToEnd();
  ASSERT_TRUE(svctest::WaitFor([&] { return AxesStand(); }, 10000));
  Mvx_DevMDaqStop(dev_);
  std::vector<std::uint32_t> vel, pos;
  for (std::uint16_t ch = 0; ch < 2; ++ch) {
    std::uint16_t n = 0;
    std::uint8_t state = 0;
    ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_DevMDaqGetStatus(dev_, ch, &n, &state) == MVX_SUCCESS && state == 0; },
                                 10000));
    std::vector<std::uint32_t>& v = ch == 0 ? vel : pos;
    v.resize(n);
    if (n) {
      ASSERT_EQ(Mvx_DevMDaqGetData(dev_, ch, 0, n, v.data()), MVX_SUCCESS);
    }
  }
  ASSERT_FALSE(vel.empty());
  const std::size_t n = std::min(vel.size(), pos.size());
  // The path's last moving cycle within the record.
  std::size_t last = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (static_cast<std::int32_t>(vel[i]) != 0) last = i;
  }
  for (std::size_t i = 0; i < last; ++i) {
    ASSERT_GT(static_cast<std::int32_t>(vel[i]), 0)
        << "X stands in cycle " << i << " at " << static_cast<std::int32_t>(pos[i]) << " pulses (row "
        << static_cast<std::int32_t>(pos[i]) / 250 + 1 << " of " << rows << ")";
  }
  // The record (2,000 cycles for the path's 1,800 or so at F) ends at rest
  // on the last row's point, unless a loaded machine fed it more slowly.
  if (last + 1 < n) {
    EXPECT_EQ(static_cast<std::int32_t>(pos[n - 1]), static_cast<std::int32_t>(rows * step * 1000));
  }
  EXPECT_EQ(X(), rows * step);
}

}  // namespace
}  // namespace e2etest
