// The SCARA robot's paths the way an application runs them: every call
// through libKRVMOT.so and libKrvTessa.so on a VRN-9641K's KrvSimtrakSvc
// that the service manager runs in a fresh root. A line, an arc, a dwell
// and the end from the robot's world position, the same from a robot path
// file, and a selected range repeated.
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
  // changes, the largest distance of the tool from the circle and its
  // smallest X on it. (The four joints are read one after another while
  // the tool moves: a point read is a few milliseconds of motion wide.)
  std::vector<Seen> Follow(double* off_circle, double* least_x) {
    std::vector<Seen> seen;
    double worst = 0.0;
    double least = 1e9;
    const bool done = svctest::WaitFor([&] {
      Seen s{};
      std::uint32_t free_slots = 0;
      if (Mvx_RbGetPathStatus(rb_, &s.index, &s.command, &s.waiting, &free_slots) == kOk &&
          (seen.empty() || seen.back().index != s.index || seen.back().waiting != s.waiting))
        seen.push_back(s);
      double w[4];
      if (s.command == MVX_RBPATH_ABSARC_D1 && Mvx_RbGetCmdPosition(rb_, w, 4) == kOk) {
        worst = std::max(worst, std::fabs(std::hypot(w[0] - 200, w[1] - 250) - 50));
        least = std::min(least, w[0]);
      }
      const std::uint16_t st = State();
      return (st == kReady || st == kErrorStop) && s.waiting == 0;
    }, 60000);
    EXPECT_TRUE(done);
    EXPECT_EQ(State(), kReady);
    *off_circle = worst;
    *least_x = least;
    return seen;
  }
  // Entries 1, 2, 3 ran as a line, an arc of sign -1 (turning through
  // X = 150) and a dwell, the waiting entries falling to none, and the tool
  // ended on the arc's end.
  void ExpectTheLineArcDwellRun(const std::vector<Seen>& seen, double off_circle, double least_x) {
    std::set<std::uint32_t> codes_of[4];
    for (const Seen& s : seen)
      if (s.index >= 1 && s.index <= 3) codes_of[s.index].insert(s.command);
    EXPECT_EQ(codes_of[1], std::set<std::uint32_t>{MVX_RBPATH_ABSLINE});
    EXPECT_EQ(codes_of[2], std::set<std::uint32_t>{MVX_RBPATH_ABSARC_D1});
    EXPECT_EQ(codes_of[3], std::set<std::uint32_t>{MVX_RBPATH_DELAY});
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i].waiting, seen[i - 1].waiting);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().waiting, 0u);
    EXPECT_LT(off_circle, 5.0);
    EXPECT_NEAR(least_x, 150, 5.0);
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
  ASSERT_EQ(Mvx_RbMovePath(rb_, 0), kOk);
  double off = 0.0, least_x = 0.0;
  const std::vector<Seen> seen = Follow(&off, &least_x);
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
    ASSERT_EQ(Mvx_RbMovePath(rb_, h), kOk);
    double off = 0.0, least_x = 0.0;
    const std::vector<Seen> seen = Follow(&off, &least_x);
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
  ASSERT_EQ(Mvx_RbMoveSelPath(rb_, 0, 0, 1, 2), kOk);
  int passes = 0;
  std::uint32_t last = 0;
  ASSERT_TRUE(svctest::WaitFor([&] {
    std::uint32_t index = 0, command = 0, waiting = 0, free_slots = 0;
    if (Mvx_RbGetPathStatus(rb_, &index, &command, &waiting, &free_slots) == kOk && index != last) {
      if (index == 1) ++passes;
      last = index;
    }
    return passes > 0 && State() == kReady;
  }, 60000));
  EXPECT_EQ(passes, 3);
  const std::vector<double> w = WorldNow();
  EXPECT_NEAR(w[0], 200, 0.02);
  EXPECT_NEAR(w[1], 300, 0.02);
  EXPECT_NEAR(w[3], 90, 0.02);
}

}  // namespace
