// Group paths the way an application builds and runs them: every call
// through libKRVMOT.so and libKrvTessa.so on a KrvSimtrakSvc that the
// service manager runs in a fresh root. Axes of one pulse per unit, so that
// positions read in pulses.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <initializer_list>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/group_card_e2e.h"
#include "tests/e2e/service_support.h"

namespace {

using e2etest::CmdPosition;

using svctest::GroupState;
constexpr std::uint16_t kReady = MVX_GP_STATE_READY;
constexpr MvxErrorCode kOk = MVX_SUCCESS;

struct PathStatus {
  std::uint32_t index = 0, command = 0, remaining = 0, free_slots = 0;
};
PathStatus StatusOf(MvxHandle g) {
  PathStatus s;
  EXPECT_EQ(Mvx_GpGetPathStatus(g, &s.index, &s.command, &s.remaining, &s.free_slots), kOk);
  return s;
}

class PathE2E : public svctest::GroupCardE2E {
 protected:
  using GroupCardE2E::GroupCardE2E;

  // A group driving at 20,000 pulses/s with acceleration and deceleration
  // 500,000, T-curve, its path buffer reset.
  MvxHandle PathGroup(std::initializer_list<std::uint16_t> indices) {
    MvxHandle g = Group(indices);
    EXPECT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_VEL_LOW, 0.0), kOk);
    EXPECT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_VEL_HIGH, 20000.0), kOk);
    EXPECT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_ACC, 500000.0), kOk);
    EXPECT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_DEC, 500000.0), kOk);
    EXPECT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_JERK, 0.0), kOk);
    MvxHandle h = g;
    EXPECT_EQ(Mvx_GpResetPath(&h), kOk);
    return g;
  }
  static MvxErrorCode Add(MvxHandle g, std::uint16_t code, std::vector<double> end, std::vector<double> centre = {},
                          double fh = 20000.0) {
    std::uint32_t n = static_cast<std::uint32_t>(end.size());
    return Mvx_GpAddPath(g, code, 0, fh, 0.0, end.data(), centre.empty() ? nullptr : centre.data(), &n);
  }
  static MvxErrorCode AddEnd(MvxHandle g, std::uint32_t members) {
    std::uint32_t n = members;
    return Mvx_GpAddPath(g, MVX_PATH_END, 0, 0.0, 0.0, nullptr, nullptr, &n);
  }

  // Runs a call that a wedged card would never answer: when it has not
  // returned within the bound, the card is killed, which breaks its pipe
  // and ends the call, and false is the answer.
  template <typename F>
  bool AnswersWithinBound(F&& call, std::chrono::seconds bound = std::chrono::seconds(30)) {
    std::packaged_task<void()> task(std::forward<F>(call));
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    const bool answered = done.wait_for(bound) == std::future_status::ready;
    if (!answered) card_.Kill();
    runner.join();
    return answered;
  }

};

class PathE2E9641 : public PathE2E {
 protected:
  PathE2E9641() : PathE2E("VRN-9641", 0xA7000000, "KrvTessaSvcVRN9641M(0)") {}
};

class PathE2E9681 : public PathE2E {
 protected:
  PathE2E9681() : PathE2E("VRN-9681", 0xAA000000, "KrvTessaSvcVRN9681M(0)") {}
};

TEST_F(PathE2E9641, LinesAnArcAndADwellRunInOrderAndEndOnTheLastTarget) {
  MvxHandle g = PathGroup({0, 1});
  ASSERT_EQ(Add(g, MVX_PATH_LINE_2AX, {2000, 0}), kOk);
  ASSERT_EQ(Add(g, MVX_PATH_CIRC_D0, {0, 2000}, {0, 1000}), kOk);
  std::uint32_t two = 2;
  ASSERT_EQ(Mvx_GpAddPath(g, MVX_PATH_DELAY, 0, 300.0, 0.0, nullptr, nullptr, &two), kOk);  // 300 ms
  ASSERT_EQ(Add(g, MVX_PATH_LINE_2AX, {-2000, 0}), kOk);
  ASSERT_EQ(AddEnd(g, 2), kOk);
  EXPECT_EQ(StatusOf(g).remaining, 4u) << "the end mark takes no entry";

  std::uint32_t masks[4] = {0x1, 0, 0, 0};
  ASSERT_EQ(Mvx_EnableMotionEvent(dev_, nullptr, masks, 0, 4), kOk);
  std::uint32_t events[4] = {};
  ASSERT_EQ(Mvx_CheckMotionEvent(dev_, nullptr, events, 0, 4, 0), kOk);
  EXPECT_EQ(events[0], 0u);

  ASSERT_EQ(Mvx_GpMovePath(g, 0), kOk);
  std::vector<std::uint32_t> indices;
  std::vector<std::uint32_t> remaining;
  double dwell_x = 0, dwell_y = 0;
  int dwell_samples = 0;
  bool dwell_moved = false;
  ASSERT_TRUE(svctest::WaitFor([&] {
    const PathStatus s = StatusOf(g);
    if (indices.empty() || indices.back() != s.index) {
      indices.push_back(s.index);
      remaining.push_back(s.remaining);
    }
    if (s.command == MVX_PATH_DELAY) {
      const double x = CmdPosition(Axis(0));
      const double y = CmdPosition(Axis(1));
      // The positions count as the dwell's only while the dwell still runs
      // once they were read: the next line may have started in between.
      const PathStatus after = StatusOf(g);
      if (after.command != MVX_PATH_DELAY || after.index != s.index) return false;
      if (dwell_samples > 0 && (x != dwell_x || y != dwell_y)) dwell_moved = true;
      dwell_x = x;
      dwell_y = y;
      ++dwell_samples;
    }
    return GroupState(g) == kReady && s.remaining == 0;
  }, 60000));
  // The index only rises, through the segments in order.
  ASSERT_FALSE(indices.empty());
  for (std::size_t i = 1; i < indices.size(); ++i) EXPECT_GT(indices[i], indices[i - 1]);
  for (std::size_t i = 1; i < remaining.size(); ++i) EXPECT_LE(remaining[i], remaining[i - 1]);
  EXPECT_EQ(indices.front(), 1u);
  EXPECT_EQ(indices.back(), 4u);  // the end mark takes no entry
  EXPECT_EQ(remaining.back(), 0u);
  EXPECT_GT(dwell_samples, 1);
  EXPECT_FALSE(dwell_moved);
  EXPECT_EQ(dwell_x, 2000);
  EXPECT_EQ(dwell_y, 2000);
  EXPECT_EQ(CmdPosition(Axis(0)), 0);
  EXPECT_EQ(CmdPosition(Axis(1)), 2000);
  EXPECT_EQ(Mvx_GetLastError(g), kOk);
  // The group's motion-done bit, once.
  ASSERT_EQ(Mvx_CheckMotionEvent(dev_, nullptr, events, 0, 4, 30000), kOk);
  EXPECT_EQ(events[0], 0x1u);
  ASSERT_EQ(Mvx_CheckMotionEvent(dev_, nullptr, events, 0, 4, 200), kOk);
  EXPECT_EQ(events[0], 0u);
}

// Runs the path queued on g and tells whether its velocity stayed above 0
// from the first motion until the last motion segment.
bool NeverStopsBetweenSegments(MvxHandle g, std::uint32_t last_index, double* top) {
  EXPECT_EQ(Mvx_GpMovePath(g, 0), kOk);
  bool started = false;
  bool dropped = false;
  *top = 0.0;
  EXPECT_TRUE(svctest::WaitFor([&] {
    const std::uint32_t before = StatusOf(g).index;
    double v = 0.0;
    Mvx_GpGetCmdVel(g, &v);
    const std::uint32_t after = StatusOf(g).index;
    if (v > *top) *top = v;
    if (v > 0.0) started = true;
    if (started && v == 0.0 && before == after && after < last_index) dropped = true;
    return GroupState(g) == kReady && StatusOf(g).remaining == 0;
  }, 60000));
  return started && !dropped;
}

// Six lines that turn by 45 degrees each, queued on g after a reset.
void QueueZigZag(MvxHandle g, double dx) {
  MvxHandle h = g;
  ASSERT_EQ(Mvx_GpResetPath(&h), kOk);
  for (int i = 0; i < 6; ++i) {
    const double end[2] = {dx, i % 2 == 0 ? 1000.0 : -1000.0};
    std::uint32_t n = 2;
    ASSERT_EQ(Mvx_GpAddPath(g, MVX_PATH_LINE_2AX, 0, 20000.0, 0.0, end, nullptr, &n), kOk);
  }
  std::uint32_t n = 2;
  ASSERT_EQ(Mvx_GpAddPath(g, MVX_PATH_END, 0, 0.0, 0.0, nullptr, nullptr, &n), kOk);
}

TEST_F(PathE2E9641, BlendedAndSpeedForwardPathsKeepMovingBetweenSegments) {
  MvxHandle g = PathGroup({0, 1});
  double top = 0;
  // Without a blend time the segments blend into each other.
  QueueZigZag(g, 3000);
  EXPECT_TRUE(NeverStopsBetweenSegments(g, 6, &top));
  EXPECT_EQ(top, 20000.0);
  EXPECT_EQ(CmdPosition(Axis(0)), 18000);
  EXPECT_EQ(CmdPosition(Axis(1)), 0);
  // Speed-forward: one velocity over the whole path.
  ASSERT_EQ(Mvx_SetU32Property(g, MVX_PROP_GP_SPD_FWD, 1), kOk);
  QueueZigZag(g, -3000);
  EXPECT_TRUE(NeverStopsBetweenSegments(g, 6, &top));
  EXPECT_EQ(CmdPosition(Axis(0)), 0);
  EXPECT_EQ(CmdPosition(Axis(1)), 0);
  // A blend time of 50 ms: overlapping segments, the next rising while the
  // last one falls, each on its target.
  ASSERT_EQ(Mvx_SetU32Property(g, MVX_PROP_GP_SPD_FWD, 0), kOk);
  ASSERT_EQ(Mvx_SetU32Property(g, MVX_PROP_GP_PARAM_808, 50), kOk);
  QueueZigZag(g, 3000);
  EXPECT_TRUE(NeverStopsBetweenSegments(g, 6, &top));
  EXPECT_EQ(CmdPosition(Axis(0)), 18000);
  EXPECT_EQ(CmdPosition(Axis(1)), 0);
  EXPECT_EQ(Mvx_GetLastError(g), kOk);
}

TEST_F(PathE2E9641, ASelectedRangeRepeats) {
  MvxHandle g = PathGroup({0, 1});
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Add(g, MVX_PATH_LINE_2AX, {100, 10}), kOk);
  ASSERT_EQ(AddEnd(g, 2), kOk);
  // Entries 0 to 2, then once more.
  ASSERT_EQ(Mvx_GpMoveSelPath(g, 0, 0, 2, 1), kOk);
  ASSERT_TRUE(svctest::WaitFor([&] { return GroupState(g) != kReady; }, 10000) || CmdPosition(Axis(0)) != 0);
  ASSERT_TRUE(WaitStopped(g));
  EXPECT_EQ(CmdPosition(Axis(0)), 600);
  EXPECT_EQ(CmdPosition(Axis(1)), 60);
}

// A selected range in which every entry is passed over (a line of no
// length, a dwell of no time) has nothing to run: the card refuses its
// start with the code of a first segment that cannot be loaded, and goes
// on answering this client and new ones, and stops when told to.
TEST_F(PathE2E9641, ARangeWithNothingToRunIsRefusedAndTheCardServesOn) {
  MvxHandle g = PathGroup({0, 1});
  ASSERT_EQ(Add(g, MVX_PATH_LINE_2AX, {0, 0}), kOk);
  ASSERT_EQ(Add(g, MVX_PATH_LINE_2AX, {300, 0}), kOk);
  std::uint32_t two = 2;
  ASSERT_EQ(Mvx_GpAddPath(g, MVX_PATH_DELAY, 0, 0.0, 0.0, nullptr, nullptr, &two), kOk);
  ASSERT_EQ(AddEnd(g, 2), kOk);
  struct Case {
    std::uint32_t first, last;
    std::uint8_t repeat;
  };
  // The zero line alone, once and repeated; the zero dwell behind the line.
  for (const Case k : {Case{0, 0, 1}, Case{0, 0, 3}, Case{0, 0, 255}, Case{0, 0, 0}, Case{2, 2, 1}, Case{2, 2, 0}}) {
    SCOPED_TRACE(testing::Message() << "entries " << k.first << ".." << k.last << ", repeat " << int(k.repeat));
    MvxErrorCode rc = 0, card = 0;
    ASSERT_TRUE(AnswersWithinBound([&] {
      rc = Mvx_GpMoveSelPath(g, 0, k.first, k.last, k.repeat);
      card = Mvx_GetLastError(g);
    }));
    EXPECT_EQ(rc, MVX_ERR_GP_PATH_BUFFER_OVERFLOW);  // the card's refusal, kept in the group's last error
    EXPECT_EQ(card, MVX_ERR_GP_PATH_BUFFER_OVERFLOW);
    std::uint16_t state = 0;
    MvxErrorCode read = 0;
    ASSERT_TRUE(AnswersWithinBound([&] { read = Mvx_GpGetState(g, &state); }));
    EXPECT_EQ(read, kOk);
    EXPECT_EQ(state, kReady);
    EXPECT_EQ(CmdPosition(Axis(0)), 0);
  }
  // A new client's connection opens the card.
  bool opened = false;
  ASSERT_TRUE(AnswersWithinBound([&] { opened = svctest::NewClientOpens(number_); }, std::chrono::seconds(60)));
  EXPECT_TRUE(opened);
  // The range that moves still runs: entries 0 and 1, then once more.
  ASSERT_EQ(Mvx_GpMoveSelPath(g, 0, 0, 1, 1), kOk);
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdPosition(Axis(0)) == 600; }, 30000));
  ASSERT_TRUE(WaitStopped(g));
  // The service stops on its stop control.
  ASSERT_EQ(Mvx_GpClose(&groups_.back()), kOk);
  groups_.back() = nullptr;
  const int status = card_.Stop();
  EXPECT_TRUE(status != -1 && WIFEXITED(status)) << "wait status " << status;
}

TEST_F(PathE2E9681, AHelixAndSpatialArcsEndOnTheirTarget) {
  MvxHandle g = PathGroup({0, 1, 2, 3});
  // Half a turn about (1000, 0) rising 500; a quarter about (0, 1000, 0)
  // in the x-y plane; a quarter about the z axis by normal and angle.
  ASSERT_EQ(Add(g, MVX_PATH_HELIX_3AX_D0, {2000, 0, 500, 0}, {1000, 0, 0, 0}), kOk);
  ASSERT_EQ(Add(g, MVX_PATH_3DARC_D0, {1000, 1000, 0, 0}, {0, 1000, 0, 0}), kOk);
  ASSERT_EQ(Add(g, MVX_PATH_3DARCV_D0, {0, 0, 1, 90}, {100, 0, 0, 0}), kOk);
  ASSERT_EQ(AddEnd(g, 4), kOk);
  ASSERT_EQ(Mvx_GpMovePath(g, 0), kOk);
  ASSERT_TRUE(svctest::WaitFor([&] { return GroupState(g) == kReady && StatusOf(g).remaining == 0; }, 60000));
  EXPECT_EQ(CmdPosition(Axis(0)), 3100);
  EXPECT_EQ(CmdPosition(Axis(1)), 900);
  EXPECT_EQ(CmdPosition(Axis(2)), 500);
  EXPECT_EQ(CmdPosition(Axis(3)), 0);
  EXPECT_EQ(Mvx_GetLastError(g), kOk);
}

TEST_F(PathE2E9641, TheRingTakesTenThousandAndOneSegmentsAndRefusesTheNext) {
  MvxHandle g = PathGroup({0, 1});
  std::uint32_t n = 2 * 10001;
  ASSERT_EQ(Mvx_GpAddPath(g, MVX_PATH_DELAY, 0, 0.0, 0.0, nullptr, nullptr, &n), kOk);
  n = 2;
  EXPECT_EQ(Mvx_GpAddPath(g, MVX_PATH_DELAY, 0, 0.0, 0.0, nullptr, nullptr, &n), MVX_ERR_GP_PATH_BUFFER_OVERFLOW);
  MvxHandle h = g;
  ASSERT_EQ(Mvx_GpResetPath(&h), kOk);
  EXPECT_EQ(Mvx_GpAddPath(g, MVX_PATH_DELAY, 0, 0.0, 0.0, nullptr, nullptr, &n), kOk);
}

}  // namespace

