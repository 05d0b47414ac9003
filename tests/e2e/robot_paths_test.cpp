// The SCARA robot's paths the way an application runs them: every call
// through libKRVMOT.so and libKrvTessa.so on a VRN-9641K's KrvSimtrakSvc
// that the service manager runs in a fresh root. A line, an arc, a dwell
// and the end from the robot's world position, the same from a robot path
// file, and a selected range repeated. The tool's way is taken from the
// card's sampler, which records the four joints in one cycle, so the shape
// seen does not depend on how fast this machine answers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "tests/e2e/robot_card_e2e.h"
#include "tests/support/path_file.h"

namespace {

constexpr MvxErrorCode kOk = MVX_SUCCESS;
// How far a sampled tool point may lie off the programmed way: the joints'
// pulses and the card's rounding of each cycle's point.
constexpr double kOnPath = 0.05;
// Sample period (cycles): 2,000 samples cover 8 s, more than a run takes.
constexpr std::uint32_t kPeriod = 4;

// One look at the path status while the robot ran.
struct Seen {
  std::uint32_t index;
  std::uint32_t command;
  std::uint32_t waiting;
};

class RobotPathsE2E : public svctest::RobotCardE2E {
 protected:
  std::vector<double> WorldNow() {
    std::vector<double> w(4);
    EXPECT_EQ(Mvx_RbGetCmdPosition(rb_, w.data(), 4), kOk);
    return w;
  }
  MvxErrorCode Add(std::uint16_t code, std::vector<double> end, std::vector<double> centre = {}, double fh = 100.0,
                   std::uint16_t merge = 0) {
    end.resize(4, 0.0);
    std::uint32_t n = 4;
    return Mvx_RbAddPath(rb_, code, merge, fh, 0.0, end.data(), centre.empty() ? nullptr : centre.data(), &n);
  }
  // Follows the running path to its end: the path status whenever it
  // changes; then, from the card's samples of the way, the largest distance
  // of the tool from the line and the arc and its smallest X.
  std::vector<Seen> Follow(const std::vector<double>& from, double* off_path, double* least_x) {
    std::vector<Seen> seen;
    EXPECT_TRUE(WaitSamplingStarted());
    const bool done = svctest::WaitFor([&] {
      Seen s{};
      std::uint32_t free_slots = 0;
      if (Mvx_RbGetPathStatus(rb_, &s.index, &s.command, &s.waiting, &free_slots) == kOk &&
          (seen.empty() || seen.back().index != s.index || seen.back().waiting != s.waiting))
        seen.push_back(s);
      const std::uint16_t st = State();
      return (st == kReady || st == kErrorStop) && s.waiting == 0;
    }, 60000);
    EXPECT_TRUE(done);
    EXPECT_EQ(State(), kReady);
    const std::vector<std::vector<double>> way = SampledWorld();
    // Every cycle of the way lies on the line from where the robot stood to
    // (200, 300), or on the half circle about (200, 250) through X = 150.
    double worst = 0.0;
    double least = 1e9;
    for (const std::vector<double>& w : way) {
      const double line = DistanceToSegment(w[0], w[1], from[0], from[1], 200, 300);
      const double arc = w[0] <= 200 + 1e-6 ? std::fabs(std::hypot(w[0] - 200, w[1] - 250) - 50) : 1e9;
      worst = std::max(worst, std::min(line, arc));
      least = std::min(least, w[0]);
    }
    EXPECT_GT(way.size(), 100u);
    // The samples reach the end: the last ones stand at the arc's end.
    if (!way.empty()) {
      EXPECT_NEAR(way.back()[0], 200, 0.02);
      EXPECT_NEAR(way.back()[1], 200, 0.02);
    }
    *off_path = worst;
    *least_x = least;
    return seen;
  }
  static double DistanceToSegment(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
  }
  // Entries 1, 2, 3 ran as a line, an arc of sign -1 (turning through
  // X = 150) and a dwell, the waiting entries falling to none, and the tool
  // ended on the arc's end.
  void ExpectTheLineArcDwellRun(const std::vector<Seen>& seen, double off_path, double least_x) {
    std::set<std::uint32_t> codes_of[4];
    for (const Seen& s : seen)
      if (s.index >= 1 && s.index <= 3) codes_of[s.index].insert(s.command);
    EXPECT_EQ(codes_of[1], std::set<std::uint32_t>{MVX_RBPATH_ABSLINE});
    EXPECT_EQ(codes_of[2], std::set<std::uint32_t>{MVX_RBPATH_ABSARC_D1});
    EXPECT_EQ(codes_of[3], std::set<std::uint32_t>{MVX_RBPATH_DELAY});
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i].waiting, seen[i - 1].waiting);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().waiting, 0u);
    EXPECT_LT(off_path, kOnPath);
    EXPECT_NEAR(least_x, 150, kOnPath);
    const std::vector<double> w = WorldNow();
    EXPECT_NEAR(w[0], 200, 0.02);
    EXPECT_NEAR(w[1], 200, 0.02);
    EXPECT_NEAR(w[2], 0, 0.02);
    EXPECT_NEAR(w[3], 90, 0.02);
  }

};

TEST_F(RobotPathsE2E, ALineAnArcAndADwellRunFromTheWorldPosition) {
  ASSERT_EQ(Mvx_RbResetPath(&rb_), kOk);
  ASSERT_EQ(Add(MVX_RBPATH_ABSLINE, {200, 300, 0, 90}), kOk);
  // Half a circle about (200, 250), of sign -1, to (200, 200).
  ASSERT_EQ(Add(MVX_RBPATH_ABSARC_D1, {200, 200, 0, 90}, {200, 250, 0}), kOk);
  ASSERT_EQ(Add(MVX_RBPATH_DELAY, {}, {}, 200.0), kOk);
  ASSERT_EQ(Add(MVX_RBPATH_END, {}, {}, 0.0), kOk);
  const std::vector<double> from = WorldNow();
  ArmSampler(kPeriod);
  ASSERT_EQ(Mvx_RbMovePath(rb_, 0), kOk);
  double off = 0.0, least_x = 0.0;
  const std::vector<Seen> seen = Follow(from, &off, &least_x);
  ExpectTheLineArcDwellRun(seen, off, least_x);
}

TEST_F(RobotPathsE2E, TheSamePathFromARobotPathFile) {
  const std::string file = (root_.path() / "robot.path").string();
  ASSERT_TRUE(mvxtest::WritePathFile(file, 4,
                                     {{MVX_RBPATH_ABSLINE, 100.0, {200, 300, 0, 90}},
                                      {MVX_RBPATH_ABSARC_D1, 100.0, {200, 200, 0, 90}, {200, 250, 0}},
                                      {MVX_RBPATH_DELAY, 200.0, {}},
                                      {MVX_RBPATH_END, 0.0, {}}}));
  std::uint64_t h = 0;
  std::uint32_t n = 0;
  ASSERT_EQ(Mvx_RbLoadPath(rb_, file.c_str(), &h, &n), kOk);
  EXPECT_EQ(n, 3u);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(Mvx_RbResetPath(&rb_), kOk);
    const std::vector<double> from = WorldNow();
    ArmSampler(kPeriod);
    ASSERT_EQ(Mvx_RbMovePath(rb_, h), kOk);
    double off = 0.0, least_x = 0.0;
    const std::vector<Seen> seen = Follow(from, &off, &least_x);
    ExpectTheLineArcDwellRun(seen, off, least_x);
    Bend();  // away again: the next run starts from elsewhere
  }
  ASSERT_EQ(Mvx_RbUnloadPath(rb_, &h), kOk);
  EXPECT_EQ(Mvx_RbUnloadPath(rb_, &h), MVX_ERR_INVALID_PATH_HANDLE);
}

// Out and back as a range run three times: the tool ends where it began.
TEST_F(RobotPathsE2E, ASelectedRangeRepeatsAndEndsWhereItBegan) {
  double a[4] = {200, 300, 0, 90};
  std::uint32_t n = 4;
  ASSERT_EQ(Mvx_RbMoveLinearAbs(rb_, a, &n), kOk);
  ASSERT_TRUE(WaitStopped());
  ASSERT_EQ(Mvx_RbResetPath(&rb_), kOk);
  ASSERT_EQ(Add(MVX_RBPATH_ABSLINE, {260, 300, 0, 90}), kOk);
  ASSERT_EQ(Add(MVX_RBPATH_ABSLINE, {200, 300, 0, 90}), kOk);
  ASSERT_EQ(Add(MVX_RBPATH_END, {}, {}, 0.0), kOk);
  // Three passes of about 2 s each: a sample every 8 cycles covers 16 s.
  ArmSampler(8);
  ASSERT_EQ(Mvx_RbMoveSelPath(rb_, 0, 0, 1, 2), kOk);
  ASSERT_TRUE(WaitSamplingStarted());
  ASSERT_TRUE(WaitStopped());
  EXPECT_EQ(State(), kReady);
  // The passes counted from the card's samples: each reaches X = 260 once,
  // and the tool never leaves the line between the two ends.
  int passes = 0;
  bool out = false;
  const std::vector<std::vector<double>> way = SampledWorld();
  for (const std::vector<double>& p : way) {
    EXPECT_NEAR(p[1], 300, kOnPath);
    EXPECT_GE(p[0], 200 - kOnPath);
    EXPECT_LE(p[0], 260 + kOnPath);
    if (!out && p[0] > 260 - 0.5) {
      ++passes;
      out = true;
    } else if (out && p[0] < 230) {
      out = false;
    }
  }
  EXPECT_EQ(passes, 3);
  ASSERT_FALSE(way.empty());
  EXPECT_NEAR(way.back()[0], 200, 0.02);
  const std::vector<double> w = WorldNow();
  EXPECT_NEAR(w[0], 200, 0.02);
  EXPECT_NEAR(w[1], 300, 0.02);
  EXPECT_NEAR(w[3], 90, 0.02);
}

}  // namespace
