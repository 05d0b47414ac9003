// The path ring in the firmware, tick by tick: queueing up to the ring's
// size, plain runs and selected ranges with their repeats, segments passed
// over, dwells and output slots in place, blended boundaries, stops on a
// path, look-ahead braking, the queue status and the slot status.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "group_card.h"
#include "path_card.h"
#include "path_geometry.h"
#include "simcard/firmware/path_ring.h"
#include "simcard/firmware/profile_math.h"
#include "simcard/protocol/fw_params.h"
#include "tests/support/hang_guard.h"

namespace grouptest {
namespace {

constexpr std::uint32_t kOk = MVX_SUCCESS;
// The largest velocity step of one cycle at the test's 100,000 pulses/s^2.
constexpr std::int32_t kRampStep = 102;

// What one run showed, cycle by cycle.
struct Trace {
  std::vector<std::int32_t> velocity;   // group command velocity
  std::vector<std::int32_t> index;      // current slot + 1
  int motion_done = 0;
  bool ended = false;
};

Trace RunPath(PathCard& c, int g, int bound = 40000) {
  Trace t;
  c.TakeGroupEvents(g);
  for (int i = 0; i < bound; ++i) {
    c.Tick();
    const GroupStatusBlock st = c.GroupStatus(g);
    t.velocity.push_back(st.command_velocity);
    t.index.push_back(st.path_index_plus1);
    if (c.TakeGroupEvents(g) & GP_EVENT_MOTION_DONE) ++t.motion_done;
    if (!c.Moving(g)) {
      t.ended = true;
      break;
    }
  }
  // A late second report would show in the cycles after the end.
  for (int i = 0; i < 5; ++i) {
    c.Tick();
    if (c.TakeGroupEvents(g) & GP_EVENT_MOTION_DONE) ++t.motion_done;
  }
  return t;
}

// The largest change of the velocity from one cycle to the next, from the
// first moving cycle to the last.
std::int32_t LargestStep(const Trace& t) {
  std::int32_t worst = 0;
  for (std::size_t i = 1; i < t.velocity.size(); ++i) {
    if (t.velocity[i] == 0 || t.velocity[i - 1] == 0) continue;
    worst = std::max(worst, std::abs(t.velocity[i] - t.velocity[i - 1]));
  }
  return worst;
}

// ---- Queueing ----

TEST(PathRing, TheRingTakesTenThousandAndOneSegmentsAndNeverCountsFreeBelowZero) {
  PathCard c;
  c.Form(0, {0, 1});
  for (int i = 0; i < kPathSlots; ++i) {
    ASSERT_EQ(c.Group(0, Seg({10, 0}), Speed()), kOk) << i;
  }
  EXPECT_EQ(c.Group(0, Seg({10, 0}), Speed()), MVX_ERR_GP_PATH_BUFFER_OVERFLOW);
  const GroupStatusBlock st = c.GroupStatus(0);
  EXPECT_EQ(st.queued_segments, kPathSlots);
  EXPECT_EQ(st.free_slots, 0);
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);  // nothing started
  EXPECT_EQ(c.Position(0), 0);

  EXPECT_EQ(c.Group(0, GPCMD_RESET_PATH), kOk);
  EXPECT_EQ(c.GroupStatus(0).queued_segments, 0);
  EXPECT_EQ(c.GroupStatus(0).free_slots, kPathSlotsFree);
  EXPECT_EQ(c.Move(0), MVX_ERR_GP_INVALID_PATH_COUNT);
}

TEST(PathRing, RefusalsLeaveTheRingAsItWas) {
  PathCard c;
  c.Form(0, {0, 1});
  EXPECT_EQ(c.Group(0, Seg({10, 10, 10}), Speed()), MVX_ERR_GP_INVALID_AXIS_COUNT);
  EXPECT_EQ(c.MoveSel(0, 0, 0, 1), MVX_ERR_GP_INVALID_PATH_COUNT);
  for (int i = 0; i < 10; ++i) c.Queue(0, Seg({100, 0}));
  struct Case {
    std::int32_t first, last;
  };
  for (const Case k : {Case{-1, 3}, Case{-5, -2}, Case{10, 12}, Case{4, 3}}) {
    EXPECT_EQ(c.MoveSel(0, k.first, k.last, 1), MVX_ERR_GP_INVALID_PATH_RANGE) << k.first << ".." << k.last;
  }
  EXPECT_EQ(c.GroupStatus(0).queued_segments, 10);

  // An S-curve first segment that overlaps the one before cannot start.
  PathCard s;
  s.Form(0, {0, 1});
  s.Queue(0, Seg({100, 0}, kTransitionOverlap), GroupSpeed(true));
  EXPECT_EQ(s.Move(0), MVX_ERR_GP_INVALID_JERK_PARAM);

  // A running group starts no second run.
  ASSERT_EQ(c.Move(0), kOk);
  EXPECT_EQ(c.Move(0), MVX_ERR_GP_INVALID_STATE);
}

// ---- Runs ----

TEST(PathRing, ABlendedRunEndsOnTheSumOfItsDistancesWithOneMotionDone) {
  PathCard c;
  c.Form(0, {0, 1, 2});
  const std::vector<std::vector<std::int32_t>> lines = {
      {3000, 0, 100}, {1500, 1500, -200}, {0, 2500, 0}, {-1200, 700, 50}, {400, -300, 900}};
  for (const auto& d : lines) c.Queue(0, Seg(d));
  // A run that ends on slots passed over still reports its end once.
  c.Queue(0, Seg({0, 0, 0}));
  c.Queue(0, Kind(kPathKindOutputs, 3));
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending());
  ASSERT_EQ(c.Move(0), kOk);
  EXPECT_EQ(c.GroupState(0), GP_PUB_PATH);
  const Trace t = RunPath(c, 0);
  ASSERT_TRUE(t.ended);
  EXPECT_EQ(t.motion_done, 1);
  std::int32_t sum[3] = {};
  for (const auto& d : lines) {
    for (int i = 0; i < 3; ++i) sum[i] += d[i];
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.Position(i), sum[i]) << "member " << i;
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  // Between the first ramp and the last the velocity never falls to rest.
  std::size_t first = 0;
  while (first < t.velocity.size() && t.velocity[first] == 0) ++first;
  for (std::size_t i = first; i + 2 < t.velocity.size(); ++i) EXPECT_GT(t.velocity[i], 0) << "cycle " << i;
  EXPECT_EQ(c.GroupStatus(0).queued_segments, 0);
}

TEST(PathRing, ABlendedBoundaryChangesVelocityNoFasterThanTheRampsAllow) {
  PathCard c;
  c.Form(0, {0, 1});
  const Profile fast{1000, 12000, 100000, 100000};
  const Profile slow{1000, 4000, 100000, 100000};
  c.Queue(0, Seg({4000, 0}), Speed(0, fast));
  c.Queue(0, Seg({0, 2000}), Speed(0, slow));
  c.Queue(0, Seg({3000, 3000}), Speed(0, fast));
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending(fast));
  ASSERT_EQ(c.Move(0), kOk);
  const Trace t = RunPath(c, 0);
  ASSERT_TRUE(t.ended);
  // 100,000 pulses/s^2 is 100 per cycle; rounding adds one, and the last
  // ramp, fitted to end exactly on the target, one more.
  EXPECT_LE(LargestStep(t), kRampStep);
  EXPECT_EQ(c.Position(0), 7000);
  EXPECT_EQ(c.Position(1), 5000);
}

TEST(PathRing, AStopTransitionRestsBetweenSegments) {
  PathCard c;
  c.Form(0, {0, 1});
  const Profile p{};
  c.QueueJoined(0, {{3000, 0}, {0, 3000}}, kTransitionStop, p);
  ASSERT_EQ(c.Move(0), kOk);
  const Trace t = RunPath(c, 0);
  ASSERT_TRUE(t.ended);
  // The first segment comes down to the start velocity before the second
  // starts from it.
  bool came_down = false;
  for (std::size_t i = 1; i + 1 < t.velocity.size(); ++i) {
    if (t.index[i - 1] == 1 && t.index[i] == 2) came_down = t.velocity[i - 1] <= p.vs + 101;
  }
  EXPECT_TRUE(came_down);
  EXPECT_LE(LargestStep(t), kRampStep);
  EXPECT_EQ(c.Position(0), 3000);
  EXPECT_EQ(c.Position(1), 3000);
}

TEST(PathRing, ARingRunPastItsLastSlotGoesOnAtSlotZero) {
  PathCard c;
  c.Form(0, {0, 1});
  for (int i = 0; i < kPathSlots; ++i) c.Queue(0, Seg({6, 0}));
  ASSERT_EQ(c.Move(0), kOk);
  // Three more while the run is on: slots 0, 1 and 2.
  ASSERT_TRUE(c.TickUntil([&] { return c.GroupStatus(0).queued_segments <= kPathSlots - 5; }));
  for (int i = 0; i < 3; ++i) c.Queue(0, Seg({0, 7}));
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending());
  const Trace t = RunPath(c, 0, 60000);
  ASSERT_TRUE(t.ended);
  EXPECT_EQ(t.motion_done, 1);
  const auto at = [&](std::int32_t index, std::size_t from) {
    for (std::size_t i = from; i < t.index.size(); ++i) {
      if (t.index[i] == index) return static_cast<long>(i);
    }
    return -1L;
  };
  const long last = at(kPathSlots, 0);
  ASSERT_GE(last, 0);
  EXPECT_GT(at(3, static_cast<std::size_t>(last)), last);  // slot 2 after slot 10,000
  EXPECT_EQ(c.Position(0), 6 * kPathSlots);
  EXPECT_EQ(c.Position(1), 21);
}

// ---- Selected ranges ----

struct RangeCase {
  std::uint8_t repeat;
  int passes;  // 0: until stopped
};

class PathRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(PathRanges, ARangeRunsItsSlotsAndRepeatsAsAsked) {
  const RangeCase k = GetParam();
  PathCard c;
  c.Form(0, {0, 1});
  for (int i = 0; i < 10; ++i) c.Queue(0, Seg({100 * (i + 1), 0}), Speed(0));
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending());
  ASSERT_EQ(c.MoveSel(0, 2, 99, k.repeat), kOk);
  std::set<std::int32_t> seen;
  int passes = 0;
  std::int32_t before = 0;
  int done = 0;
  c.TakeGroupEvents(0);
  const int wanted = k.passes == 0 ? 6 : k.passes;
  for (int i = 0; i < 60000 && c.Moving(0); ++i) {
    c.Tick();
    const std::int32_t idx = c.GroupStatus(0).path_index_plus1;
    seen.insert(idx);
    if (idx == 3 && before != 3) ++passes;
    before = idx;
    if (c.TakeGroupEvents(0) & GP_EVENT_MOTION_DONE) ++done;
    if (k.passes == 0 && passes > wanted) {
      ASSERT_EQ(c.Group(0, GPCMD_STOP_DEC), kOk);
      ASSERT_TRUE(c.RunGroupToRest(0));
      break;
    }
  }
  EXPECT_FALSE(c.Moving(0));
  EXPECT_EQ(*seen.begin(), 3);   // slot 2
  EXPECT_EQ(*seen.rbegin(), 10); // slot 9
  if (k.passes != 0) {
    EXPECT_EQ(passes, k.passes);
    EXPECT_EQ(done, 1);
    // Slots 2 to 9 are 300 + ... + 1,000 pulses long.
    EXPECT_EQ(c.Position(0), k.passes * 5200);
  }
  // A range run leaves the queue as it was.
  EXPECT_EQ(c.GroupStatus(0).queued_segments, 10);
}

INSTANTIATE_TEST_SUITE_P(Repeats, PathRanges,
                         ::testing::Values(RangeCase{1, 2}, RangeCase{3, 4}, RangeCase{0, 0}));

// A range in which every slot is passed over has nothing to run on any
// pass: its start is refused as a first segment that cannot be loaded,
// however often it was to repeat, and the group stays at rest and usable.
struct EmptyRangeCase {
  const char* name;
  std::vector<GroupCommandRecord> queue;
  std::int32_t first, last;
  std::uint8_t repeat;
};

GroupCommandRecord ZeroDwell() { return Kind(GPCMD_DWELL, 0); }

class PathEmptyRanges : public ::testing::TestWithParam<EmptyRangeCase> {};

TEST_P(PathEmptyRanges, AStartWithNothingToRunIsRefusedAndTheGroupStaysUsable) {
  const EmptyRangeCase& k = GetParam();
  PathCard c;
  c.Form(0, {0, 1});
  AxisCommandRecord no_time = Speed();
  no_time.speed.driving_velocity = 0;
  for (const GroupCommandRecord& s : k.queue) c.Queue(0, s, s.segment_kind == GPCMD_DWELL ? no_time : Speed());
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending());
  c.TakeGroupEvents(0);
  const std::uint32_t rc =
      mvxtest::WithinBound(std::chrono::seconds(60), "the start of a range", [&] { return c.MoveSel(0, k.first, k.last, k.repeat); });
  EXPECT_EQ(rc, MVX_ERR_GP_PATH_BUFFER_OVERFLOW);
  mvxtest::WithinBound(std::chrono::seconds(60), "the cycles after it", [&] {
    for (int i = 0; i < 20; ++i) c.Tick();
  });
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  EXPECT_EQ(c.TakeGroupEvents(0) & GP_EVENT_MOTION_DONE, 0u);
  EXPECT_EQ(c.GroupStatus(0).queued_segments, static_cast<std::int32_t>(k.queue.size()));
  EXPECT_EQ(c.Position(0), 0);

  // The same group runs a path that moves.
  ASSERT_EQ(c.Group(0, GPCMD_RESET_PATH), kOk);
  c.Queue(0, Seg({500, 0}));
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending());
  ASSERT_EQ(c.Move(0), kOk);
  const Trace t = RunPath(c, 0);
  EXPECT_TRUE(t.ended);
  EXPECT_EQ(t.motion_done, 1);
  EXPECT_EQ(c.Position(0), 500);
}

INSTANTIATE_TEST_SUITE_P(
    NothingToRun, PathEmptyRanges,
    ::testing::Values(EmptyRangeCase{"ZeroLine", {Seg({0, 0})}, 0, 0, 1},
                      EmptyRangeCase{"ZeroLineThreeMore", {Seg({0, 0})}, 0, 0, 3},
                      EmptyRangeCase{"ZeroLineMost", {Seg({0, 0})}, 0, 0, 255},
                      EmptyRangeCase{"ZeroLineForEver", {Seg({0, 0})}, 0, 0, 0},
                      EmptyRangeCase{"ZeroDwellBehindALine", {Seg({300, 0}), ZeroDwell()}, 1, 1, 1},
                      EmptyRangeCase{"ZeroDwellBehindALineForEver", {Seg({300, 0}), ZeroDwell()}, 1, 5, 0},
                      EmptyRangeCase{"OutputsAndZeroMovesForEver",
                                     {Seg({300, 0}), Kind(kPathKindOutputs), Seg({0, 0}, kTransitionBlend, true),
                                      ZeroDwell()},
                                     1, 3, 0}),
    [](const ::testing::TestParamInfo<EmptyRangeCase>& i) { return std::string(i.param.name); });

TEST(PathRing, APlainRunWithNothingToRunIsRefusedToo) {
  PathCard c;
  c.Form(0, {0, 1});
  c.Queue(0, Seg({0, 0}));
  c.Queue(0, Kind(kPathKindOutputs));
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending());
  EXPECT_EQ(mvxtest::WithinBound(std::chrono::seconds(60), "the start of a run", [&] { return c.Move(0); }),
            MVX_ERR_GP_PATH_BUFFER_OVERFLOW);
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
}

// ---- Slots in place ----

TEST(PathRing, ZeroLengthLinesAndZeroDwellsArePassedOverWithoutAPause) {
  PathCard c;
  c.Form(0, {0, 1});
  c.Queue(0, Seg({3000, 0}));
  c.Queue(0, Seg({0, 0}));
  AxisCommandRecord none = Speed();
  none.speed.driving_velocity = 0;  // a dwell of no time
  c.Queue(0, Kind(GPCMD_DWELL, 0), none);
  c.Queue(0, Seg({0, 0}, kTransitionBlend, true));
  c.Queue(0, Seg({0, 3000}));
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending());
  ASSERT_EQ(c.Move(0), kOk);
  const Trace t = RunPath(c, 0);
  ASSERT_TRUE(t.ended);
  std::size_t first = 0;
  while (first < t.velocity.size() && t.velocity[first] == 0) ++first;
  for (std::size_t i = first; i + 2 < t.velocity.size(); ++i) EXPECT_GT(t.velocity[i], 0) << "cycle " << i;
  EXPECT_LE(LargestStep(t), kRampStep);
  EXPECT_EQ(c.Position(0), 3000);
  EXPECT_EQ(c.Position(1), 3000);
  EXPECT_EQ(t.motion_done, 1);
}

TEST(PathRing, ADwellOfNHoldsTheGroupNCyclesWithoutPulses) {
  for (const std::int32_t n : {1, 7, 50}) {
    PathCard c;
    c.Form(0, {0, 1});
    const Profile p{};
    c.Queue(0, Seg({2000, 0}), Speed(0, p));
    AxisCommandRecord dwell = Speed(FwRampDistance(p.vd, p.vs, p.dec), p);
    dwell.speed.driving_velocity = n;
    c.Queue(0, Kind(GPCMD_DWELL, 0), dwell);
    // Blended onto the dwell: it starts from rest, not from the dwell's
    // time as a velocity.
    c.Queue(0, Seg({0, 2000}), Speed(0, p));
    c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending(p));
    ASSERT_EQ(c.Move(0), kOk);
    int still = 0;
    bool left_first = false;
    bool reached_second = false;
    while (c.Moving(0)) {
      c.Tick();
      if (c.Position(0) == 2000) left_first = true;
      if (c.Position(1) > 0) reached_second = true;
      if (left_first && !reached_second && c.Moving(0) && c.GroupStatus(0).command_velocity == 0) {
        ++still;
        EXPECT_EQ(c.GroupState(0), GP_PUB_PATH);
      }
    }
    EXPECT_EQ(still, n) << n;
    EXPECT_EQ(c.Position(1), 2000);
  }
}

TEST(PathRing, AnOutputSlotActsWhenReachedAndTakesNoTime) {
  PathCard c;
  c.Form(0, {2, 3});
  c.Queue(0, Seg({3000, 0}));
  GroupCommandRecord out = Kind(kPathKindOutputs, 2);
  // Member 1 (axis 3): output 3 on; output 2 named but off; output 1 not
  // named.
  out.end[1] = static_cast<std::int32_t>((1u << 23) | (1u << 22) | (1u << 7) | (1u << 5));
  c.Queue(0, out);
  c.Queue(0, Seg({0, 3000}));
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending());
  c.fw().Registers().SetReg278(3, true);
  ASSERT_EQ(c.Move(0), kOk);
  using simcard::fw::reg::kGeneralOutput;
  std::vector<std::int32_t> v;
  while (c.Moving(0)) {
    const bool before = c.Position(2) == 3000;
    c.Tick();
    v.push_back(c.GroupStatus(0).command_velocity);
    const bool on = c.fw().Registers().SlotBit(3, kGeneralOutput, 0);
    if (!before && c.Position(2) < 3000) {
      EXPECT_FALSE(on);
    }
    if (c.Position(2) == 3000) {
      EXPECT_TRUE(on);
    }
  }
  EXPECT_FALSE(c.fw().Registers().SlotBit(3, simcard::fw::reg::kReg278, 8));
  // No cycle at rest between the two lines.
  std::size_t first = 0;
  while (first < v.size() && v[first] == 0) ++first;
  for (std::size_t i = first; i + 2 < v.size(); ++i) EXPECT_GT(v[i], 0);
  EXPECT_EQ(c.Position(3), 3000);
}

// ---- Stops ----

TEST(PathRing, AStopOnABlendedPathDeceleratesThroughTheContinuation) {
  PathCard c;
  c.Form(0, {0, 1});
  // Segments shorter than the stop's ramp: the stop has to go on into the
  // segments that follow.
  std::vector<std::vector<std::int32_t>> lines(40, {200, 0});
  c.QueueBlended(0, lines);
  ASSERT_EQ(c.Move(0), kOk);
  ASSERT_TRUE(c.TickUntil([&] { return c.GroupStatus(0).path_index_plus1 >= 8; }));
  const std::int32_t index_at_stop = c.GroupStatus(0).path_index_plus1;
  ASSERT_EQ(c.Group(0, GPCMD_STOP_DEC), kOk);
  const Trace t = RunPath(c, 0);
  ASSERT_TRUE(t.ended);
  EXPECT_EQ(t.motion_done, 1);
  for (std::size_t i = 1; i < t.velocity.size(); ++i) {
    if (t.velocity[i] == 0) break;
    EXPECT_LE(t.velocity[i], t.velocity[i - 1]) << "cycle " << i;
  }
  EXPECT_LE(LargestStep(t), kRampStep);
  EXPECT_GT(t.index.back(), index_at_stop);  // the continuation ran
  EXPECT_LT(c.Position(0), 40 * 200);         // and the path stopped short
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
}

TEST(PathRing, StopsWithoutDecelerationEndThePath) {
  for (const std::uint8_t mode : {kTransitionBlend, kTransitionStop}) {
    PathCard c;
    c.Form(0, {0, 1});
    Profile p{};
    p.dec = 0;
    for (int i = 0; i < 10; ++i) c.Queue(0, Seg({2000, 0}, mode), Speed(0, p));
    c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending(p));
    ASSERT_EQ(c.Move(0), kOk);
    c.Tick(300);
    ASSERT_EQ(c.Group(0, GPCMD_STOP_DEC), kOk);
    EXPECT_TRUE(c.RunGroupToRest(0, 5000)) << int(mode);
  }
}

TEST(PathRing, AnEmergencyStopEndsTheRunAtOnce) {
  PathCard c;
  c.Form(0, {0, 1});
  std::vector<std::vector<std::int32_t>> lines(10, {2000, 0});
  c.QueueBlended(0, lines);
  ASSERT_EQ(c.Move(0), kOk);
  c.Tick(300);
  ASSERT_EQ(c.Group(0, GPCMD_STOP_EMG), kOk);
  c.Tick(3);
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  const std::int32_t at = c.Position(0);
  c.Tick(100);
  EXPECT_EQ(c.Position(0), at);
}

// ---- Pause and velocity change on a path ----

TEST(PathRing, APausedPathStandsAndResumesToItsEnd) {
  PathCard c;
  c.Form(0, {0, 1});
  std::vector<std::vector<std::int32_t>> lines(6, {3000, 0});
  c.QueueBlended(0, lines);
  ASSERT_EQ(c.Move(0), kOk);
  c.Tick(400);
  ASSERT_EQ(c.Group(0, GPCMD_PAUSE), kOk);
  ASSERT_TRUE(c.TickUntil([&] { return c.GroupState(0) == GP_PUB_PAUSED; }, 2000));
  const std::int32_t at = c.Position(0);
  c.Tick(200);
  EXPECT_EQ(c.Position(0), at);
  ASSERT_EQ(c.Group(0, GPCMD_RESUME), kOk);
  ASSERT_TRUE(c.RunGroupToRest(0));
  EXPECT_EQ(c.Position(0), 18000);
}

// ---- Overlapping segments ----

// One cycle of an overlapping run as the group record shows it.
struct OverlapCycle {
  bool active = false;         // both channels run
  std::int32_t velocity = 0;   // group command velocity
  std::int32_t channel_v[2] = {};
  std::int32_t moved[2] = {};  // pulses of members 0 and 1 this cycle
};

std::vector<OverlapCycle> RunOverlap(PathCard& c, int g, int* motion_done) {
  std::vector<OverlapCycle> run;
  c.TakeGroupEvents(g);
  std::int32_t before[2] = {c.Position(0), c.Position(1)};
  for (int i = 0; i < 40000 && c.Moving(g); ++i) {
    c.Tick();
    const GroupRecord& G = c.Record(g);
    OverlapCycle k;
    k.active = (G.flags & GPF_OVERLAP_ACTIVE) != 0;
    k.velocity = c.GroupStatus(g).command_velocity;
    for (int ch = 0; ch < 2; ++ch) k.channel_v[ch] = static_cast<std::int32_t>(G.channel[ch].velocity);
    for (int m = 0; m < 2; ++m) {
      k.moved[m] = c.Position(m) - before[m];
      before[m] = c.Position(m);
    }
    run.push_back(k);
    if (c.TakeGroupEvents(g) & GP_EVENT_MOTION_DONE) ++*motion_done;
  }
  for (int i = 0; i < 5; ++i) {
    c.Tick();
    if (c.TakeGroupEvents(g) & GP_EVENT_MOTION_DONE) ++*motion_done;
  }
  return run;
}

struct HandOverCase {
  std::int32_t next_start;  // the overlapping segment's start velocity
};

class PathOverlap : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(PathOverlap, TheNextSegmentRisesFromRestWhileThePreviousFallsFromTheHandOverVelocity) {
  const HandOverCase k = GetParam();
  PathCard c;
  c.Form(0, {0, 1});
  const Profile p{};
  Profile next = p;
  next.vs = k.next_start;
  c.Queue(0, Seg({6000, 0}), Speed(0, p));
  // The first segment decelerates to its end: the deceleration travels with
  // the segment that overlaps it.
  c.Queue(0, Seg({0, 6000}, kTransitionOverlap), Speed(FwRampDistance(p.vd, p.vs, p.dec), next));
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending(next));
  ASSERT_EQ(c.Move(0), kOk);
  EXPECT_NE(c.Record(0).flags & GPF_OVERLAP_ARMED, 0u);
  int done = 0;
  const std::vector<OverlapCycle> run = RunOverlap(c, 0, &done);
  ASSERT_FALSE(c.Moving(0));

  std::size_t from = 0;
  while (from < run.size() && !run[from].active) ++from;
  ASSERT_LT(from, run.size()) << "the segments never overlapped";
  ASSERT_GT(from, 0u);
  std::size_t to = from;
  while (to < run.size() && run[to].active) ++to;
  // In the cycle of the hand-over the first segment has come down to the
  // next one's start velocity (0: the hand-over comes with its
  // deceleration's start), and in its first cycle the next one rises from
  // rest.
  ASSERT_LT(from + 1, to);
  const int first = 0;  // the channel the first segment runs on
  const std::int32_t handed = run[from].channel_v[first];
  if (k.next_start == 0) {
    EXPECT_GT(handed, p.vd - 2 * kRampStep);
  } else {
    EXPECT_LE(handed, k.next_start);
  }
  EXPECT_GT(run[from + 1].channel_v[1 - first], 0);
  EXPECT_LE(run[from + 1].channel_v[1 - first], kRampStep);
  bool both_moved = false;
  for (std::size_t i = from; i < to; ++i) {
    const OverlapCycle& o = run[i];
    // The path runs on the sum of both channels, each member on its own
    // segment's share.
    EXPECT_LE(std::abs(o.velocity - (o.channel_v[0] + o.channel_v[1])), 1) << "cycle " << i;
    if (o.moved[0] > 0 && o.moved[1] > 0) both_moved = true;
  }
  EXPECT_TRUE(both_moved);
  // The path never stands between the two segments, and its velocity
  // changes no faster than one ramp (with both ramps under way at once, the
  // two changes partly cancel).
  std::size_t start = 0;
  while (start < run.size() && run[start].velocity == 0) ++start;
  for (std::size_t i = start; i + 2 < run.size(); ++i) {
    EXPECT_GT(run[i].velocity, 0) << "cycle " << i;
    if (i > start) {
      EXPECT_LE(std::abs(run[i].velocity - run[i - 1].velocity), 2 * kRampStep) << "cycle " << i;
    }
  }
  EXPECT_EQ(c.Position(0), 6000);
  EXPECT_EQ(c.Position(1), 6000);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(c.Record(0).flags & (GPF_OVERLAP_ARMED | GPF_OVERLAP_ACTIVE), 0u);
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
}

INSTANTIATE_TEST_SUITE_P(HandOver, PathOverlap, ::testing::Values(HandOverCase{1000}, HandOverCase{0}));

// A short segment overlaps the deceleration of a long one and ends before
// it: the long one finishes its own deceleration, and the path runs on
// (and reads as moving) until it has.
struct ShortOverlapCase {
  const char* name;
  std::vector<std::vector<std::int32_t>> lines;  // each after the first overlaps the one before
};

void PrintTo(const ShortOverlapCase& k, std::ostream* os) { *os << k.name; }

class ShortOverlap : public ::testing::TestWithParam<ShortOverlapCase> {};

TEST_P(ShortOverlap, TheOverlappedSegmentFinishesItsDecelerationBeforeThePathEnds) {
  const ShortOverlapCase& k = GetParam();
  PathCard c;
  c.Form(0, {0, 1});
  // Start velocity 0: the hand-over comes with the deceleration's start,
  // whose 320 pulses outlast the 100 of the short segment.
  const Profile p{0, 8000, 100000, 100000};
  c.QueueJoined(0, k.lines, kTransitionOverlap, p);
  ASSERT_EQ(c.Move(0), kOk);
  c.TakeGroupEvents(0);
  int done = 0;
  bool outlasted = false;  // the overlapped segment ran on alone after the short one ended
  int cycles = 0;
  for (; cycles < 40000; ++cycles) {
    c.Tick();
    if (c.TakeGroupEvents(0) & GP_EVENT_MOTION_DONE) ++done;
    const GroupRecord& G = c.Record(0);
    const bool running[2] = {G.channel[0].state == GP_STATE_MOVING, G.channel[1].state == GP_STATE_MOVING};
    if ((G.flags & GPF_OVERLAP_ACTIVE) && running[G.active] && !running[G.other]) outlasted = true;
    // Ready only once neither segment moves.
    if (running[0] || running[1]) {
      ASSERT_TRUE(c.Moving(0)) << "cycle " << cycles << ": reads ready while a segment still moves";
      ASSERT_EQ(done, 0) << "cycle " << cycles;
    }
    if (!c.Moving(0)) break;
  }
  ASSERT_LT(cycles, 40000) << "the run did not end";
  EXPECT_TRUE(outlasted);
  c.Tick(5);
  if (c.TakeGroupEvents(0) & GP_EVENT_MOTION_DONE) ++done;
  EXPECT_EQ(done, 1);
  std::int32_t sum[2] = {};
  for (const auto& l : k.lines) {
    sum[0] += l[0];
    sum[1] += l[1];
  }
  EXPECT_EQ(c.Position(0), sum[0]);
  EXPECT_EQ(c.Position(1), sum[1]);
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
}

INSTANTIATE_TEST_SUITE_P(
    EndsFirst, ShortOverlap,
    ::testing::Values(ShortOverlapCase{"AsTheLastSegment", {{6000, 0}, {0, 100}}},
                      ShortOverlapCase{"BeforeAnotherOverlap", {{6000, 0}, {0, 100}, {3000, 0}}}),
    [](const ::testing::TestParamInfo<ShortOverlapCase>& i) { return std::string(i.param.name); });

TEST(PathRing, OverlapsChainAndEndOnTheSumOfTheirDistances) {
  PathCard c;
  c.Form(0, {0, 1, 2});
  c.QueueJoined(0, {{2500, 0, 0}, {0, 1800, 300}, {-900, 900, 0}, {400, 0, -700}}, kTransitionOverlap);
  ASSERT_EQ(c.Move(0), kOk);
  int overlaps = 0;
  bool was = false;
  int done = 0;
  c.TakeGroupEvents(0);
  for (int i = 0; i < 40000 && c.Moving(0); ++i) {
    c.Tick();
    const bool now = (c.Record(0).flags & GPF_OVERLAP_ACTIVE) != 0;
    if (now && !was) ++overlaps;
    was = now;
    if (c.TakeGroupEvents(0) & GP_EVENT_MOTION_DONE) ++done;
  }
  c.Tick(5);
  if (c.TakeGroupEvents(0) & GP_EVENT_MOTION_DONE) ++done;
  EXPECT_EQ(overlaps, 3);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(c.Position(0), 2000);
  EXPECT_EQ(c.Position(1), 2700);
  EXPECT_EQ(c.Position(2), -400);
}

TEST(PathRing, SCurveSegmentsHandOverOnTheirDecelerationToo) {
  PathCard c;
  c.Form(0, {0, 1});
  const Profile p{};
  c.Queue(0, Seg({5000, 0}), SCurveMoveCmd(0, 1, p));
  c.Queue(0, Seg({0, 5000}, kTransitionOverlap), SCurveMoveCmd(0, 1, p));
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), SCurveMoveCmd(0, 1, p));
  ASSERT_EQ(c.Move(0), kOk);
  int done = 0;
  const std::vector<OverlapCycle> run = RunOverlap(c, 0, &done);
  bool overlapped = false;
  for (const OverlapCycle& k : run) overlapped = overlapped || k.active;
  EXPECT_TRUE(overlapped);
  EXPECT_EQ(c.Position(0), 5000);
  EXPECT_EQ(c.Position(1), 5000);
  EXPECT_EQ(done, 1);
}

// A long first segment handing over to a long second one.
void QueueLongOverlap(PathCard& c) {
  c.Form(0, {0, 1});
  c.QueueJoined(0, {{20000, 0}, {0, 30000}}, kTransitionOverlap);
  ASSERT_EQ(c.Move(0), kOk);
  // Into the first segment's deceleration, before the hand-over.
  ASSERT_TRUE(c.TickUntil([&] {
    const GroupRecord& G = c.Record(0);
    return (G.channel[G.active].phase & 0x4) != 0;
  }));
  ASSERT_EQ(c.Record(0).flags & GPF_OVERLAP_ACTIVE, 0u);
}

TEST(PathRing, AVelocityChangeDuringTheHandOverWaitsForTheSegmentThatTakesOver) {
  PathCard c;
  QueueLongOverlap(c);
  AxisCommandRecord nv = Speed(0);
  nv.speed.driving_velocity = 5000;
  ASSERT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), nv), kOk);
  EXPECT_NE(c.Record(0).flags & GPF_VEL_CHANGE_PENDING, 0u);
  // The second segment, once it runs alone, cruises at the new velocity.
  ASSERT_TRUE(c.TickUntil([&] { return c.Position(0) == 20000 && c.GroupStatus(0).command_velocity == 5000; }));
  EXPECT_EQ(c.Record(0).flags & GPF_VEL_CHANGE_PENDING, 0u);
  c.Tick(200);
  EXPECT_EQ(c.GroupStatus(0).command_velocity, 5000);
  ASSERT_TRUE(c.RunGroupToRest(0));
  EXPECT_EQ(c.Position(1), 30000);
}

TEST(PathRing, APauseDuringTheHandOverStopsTheSegmentThatTakesOverAndResumes) {
  PathCard c;
  QueueLongOverlap(c);
  ASSERT_EQ(c.Group(0, GPCMD_PAUSE), kOk);
  EXPECT_EQ(c.Record(0).flags & GPF_OVERLAP_ARMED, 0u);
  // The first segment ends; the one that takes over stands at once.
  ASSERT_TRUE(c.TickUntil([&] { return c.GroupState(0) == GP_PUB_PAUSED && c.Position(0) == 20000; }, 5000));
  EXPECT_LE(c.Position(1), 2);
  c.Tick(20);
  const std::int32_t at = c.Position(1);
  EXPECT_LT(at, 30000);
  c.Tick(100);
  EXPECT_EQ(c.Position(1), at);
  ASSERT_EQ(c.Group(0, GPCMD_RESUME), kOk);
  ASSERT_TRUE(c.RunGroupToRest(0));
  EXPECT_EQ(c.Position(0), 20000);
  EXPECT_EQ(c.Position(1), 30000);
}

TEST(PathRing, AStopDuringAnOverlapBringsBothSegmentsToRest) {
  PathCard c;
  c.Form(0, {0, 1});
  c.QueueJoined(0, {{4000, 0}, {0, 4000}, {4000, 0}, {0, 4000}, {4000, 0}}, kTransitionOverlap);
  ASSERT_EQ(c.Move(0), kOk);
  ASSERT_TRUE(c.TickUntil([&] { return (c.Record(0).flags & GPF_OVERLAP_ACTIVE) != 0; }));
  ASSERT_EQ(c.Group(0, GPCMD_STOP_DEC), kOk);
  int done = 0;
  const std::vector<OverlapCycle> run = RunOverlap(c, 0, &done);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  EXPECT_EQ(c.Record(0).flags & (GPF_OVERLAP_ACTIVE | GPF_PATH_RUNNING), 0u);
  EXPECT_LT(c.Position(0) + c.Position(1), 12000);  // short of the path's end
  c.Tick(50);
  const std::int32_t x = c.Position(0);
  const std::int32_t y = c.Position(1);
  c.Tick(50);
  EXPECT_EQ(c.Position(0), x);
  EXPECT_EQ(c.Position(1), y);
  ASSERT_FALSE(run.empty());
  EXPECT_EQ(run.back().velocity, 0);
}

TEST(PathRing, AVelocityChangeCarriedToLaterSegmentsStaysWithinTheMaximumVelocity) {
  PathCard c;
  c.Form(0, {0, 1});
  ASSERT_EQ(c.SetParam(FWP_AX_MAX_VEL, 0, 12000), kOk);
  const Profile slow{1000, 6000, 100000, 100000};
  const Profile fast{1000, 10000, 100000, 100000};
  c.Queue(0, Seg({20000, 0}), Speed(0, slow));
  c.Queue(0, Seg({20000, 0}), Speed(0, fast));
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending(fast));
  ASSERT_EQ(c.Move(0), kOk);
  c.Tick(500);
  AxisCommandRecord nv = Speed(0);
  nv.speed.driving_velocity = 12000;  // twice the first segment's
  ASSERT_EQ(c.Group(0, GroupCmd(GPCMD_CHANGE_VEL), nv), kOk);
  std::int32_t top = 0;
  while (c.Moving(0)) {
    c.Tick();
    top = std::max(top, c.GroupStatus(0).command_velocity);
  }
  EXPECT_EQ(top, 12000);  // not the second segment's 10,000 doubled
  EXPECT_EQ(c.Position(0), 40000);
}

TEST(PathRing, AnEmergencyStopDuringAnOverlapEndsBothSegmentsAtOnce) {
  PathCard c;
  c.Form(0, {0, 1});
  // Start velocity 0: the hand-over comes with the deceleration's start.
  c.QueueJoined(0, {{4000, 0}, {0, 4000}, {4000, 0}}, kTransitionOverlap, Profile{0, 8000, 100000, 100000});
  ASSERT_EQ(c.Move(0), kOk);
  ASSERT_TRUE(c.TickUntil([&] { return (c.Record(0).flags & GPF_OVERLAP_ACTIVE) != 0; }));
  c.Tick(20);
  c.TakeGroupEvents(0);
  ASSERT_EQ(c.Group(0, GPCMD_STOP_EMG), kOk);
  c.Tick(3);
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  EXPECT_EQ(c.Record(0).flags & (GPF_OVERLAP_ACTIVE | GPF_PATH_RUNNING), 0u);
  const std::int32_t x = c.Position(0);
  const std::int32_t y = c.Position(1);
  EXPECT_LT(x, 4000);  // the first segment did not land on its end
  EXPECT_GT(y, 0);
  c.Tick(50);
  EXPECT_EQ(c.Position(0), x);
  EXPECT_EQ(c.Position(1), y);
  EXPECT_EQ(c.TakeGroupEvents(0) & GP_EVENT_MOTION_DONE, GP_EVENT_MOTION_DONE);
}

// ---- Look-ahead ----

TEST(PathRing, LookAheadRunsTheQueueAsOneMotionAndDeceleratesOnce) {
  PathCard c;
  c.Form(0, {0, 1});
  c.Form(1, {2, 3});
  for (int g : {0, 1}) ASSERT_EQ(c.SetParam(FWP_GP_SF_ENABLE, static_cast<std::uint8_t>(g), 1), kOk);
  std::vector<std::vector<std::int32_t>> a;
  std::vector<std::vector<std::int32_t>> b;
  for (int i = 0; i < 60; ++i) {
    a.push_back({37 + i % 5, 20});
    b.push_back({-15, 41 - i % 3});
  }
  c.QueueBlended(0, a);
  c.QueueBlended(1, b);
  ASSERT_EQ(c.Move(0), kOk);
  ASSERT_EQ(c.Move(1), kOk);
  std::vector<std::int32_t> v0;
  while (c.Moving(0) || c.Moving(1)) {
    c.Tick();
    v0.push_back(c.GroupStatus(0).command_velocity);
    ASSERT_LT(v0.size(), 40000u);
  }
  // Up, along and down once: no rise after the velocity has begun to fall.
  bool falling = false;
  for (std::size_t i = 1; i < v0.size(); ++i) {
    if (v0[i] == 0) break;
    if (v0[i] < v0[i - 1]) falling = true;
    if (falling) {
      EXPECT_LE(v0[i], v0[i - 1]) << "cycle " << i;
    }
  }
  std::int32_t s[4] = {};
  for (std::size_t i = 0; i < a.size(); ++i) {
    s[0] += a[i][0];
    s[1] += a[i][1];
    s[2] += b[i][0];
    s[3] += b[i][1];
  }
  for (int m = 0; m < 4; ++m) EXPECT_EQ(c.Position(m), s[m]) << "axis " << m;
}

// One cycle of a look-ahead run.
struct LookAheadCycle {
  std::int32_t velocity = 0;
  std::int32_t pulses = 0;
  std::int32_t index = 0;  // current slot + 1
  bool braking = false;    // the final braking has been planned
  std::array<std::int32_t, 3> at{};  // the first three axes' positions
  std::int32_t repeats_left = 0;     // passes of a range still to come
  std::int32_t path = 0;             // the group's path position
};

std::vector<LookAheadCycle> RunLookAhead(PathCard& c, int g, int* motion_done) {
  std::vector<LookAheadCycle> run;
  c.TakeGroupEvents(g);
  bool braking = false;
  for (int i = 0; i < 60000 && c.Moving(g); ++i) {
    c.Tick();
    const GroupStatusBlock st = c.GroupStatus(g);
    braking = braking || (c.Record(g).flags & GPF_STOP_PLANNED) != 0;
    run.push_back({st.command_velocity, st.cycle_pulses, st.path_index_plus1, braking,
                   {c.Position(0), c.Position(1), c.Position(2)}, c.Record(g).ring.repeat, st.command_position});
    if (c.TakeGroupEvents(g) & GP_EVENT_MOTION_DONE) ++*motion_done;
  }
  for (int i = 0; i < 5; ++i) {
    c.Tick();
    if (c.TakeGroupEvents(g) & GP_EVENT_MOTION_DONE) ++*motion_done;
  }
  return run;
}

// After the velocity has begun to fall it never rises again; answers the
// cycle of the first fall (the run's size when it never fell).
std::size_t ExpectFallsOnce(const std::vector<LookAheadCycle>& run) {
  std::size_t fall = run.size();
  for (std::size_t i = 1; i < run.size(); ++i) {
    if (run[i].velocity == 0) break;
    if (fall == run.size() && run[i].velocity < run[i - 1].velocity) fall = i;
    if (fall < run.size()) {
      EXPECT_LE(run[i].velocity, run[i - 1].velocity) << "cycle " << i;
    }
  }
  return fall;
}

class LookAheadCard : public PathCard {
 public:
  LookAheadCard() {
    Form(0, {0, 1});
    EXPECT_EQ(SetParam(FWP_GP_SF_ENABLE, 0, 1), kOk);
  }
};

TEST(PathRing, LookAheadStretchesSegmentsToWholeCyclesSoTheCruiseKeepsItsPulses) {
  LookAheadCard c;
  // Lengths that are no whole number of cycles at 8,000 pulses/s.
  std::vector<std::vector<std::int32_t>> lines;
  std::int32_t sum[2] = {};
  for (int i = 0; i < 80; ++i) {
    lines.push_back({203 + 7 * (i % 5), 31 * (i % 3)});
    sum[0] += lines.back()[0];
    sum[1] += lines.back()[1];
  }
  c.QueueBlended(0, lines);
  ASSERT_EQ(c.Move(0), kOk);
  ASSERT_EQ(c.Record(0).lookahead.driving_velocity, 8000);
  int done = 0;
  const std::vector<LookAheadCycle> run = RunLookAhead(c, 0, &done);
  ASSERT_FALSE(c.Moving(0));
  // From the end of the ramp up to the braking every cycle travels the
  // same 8 pulses, across every boundary but the one the ramp ends in.
  std::size_t from = 0;
  while (from < run.size() && run[from].velocity < 8000) ++from;
  int cruise = 0;
  int short_cycles = 0;
  for (std::size_t i = from; i < run.size() && !run[i].braking; ++i) {
    ++cruise;
    if (run[i].pulses != 8) ++short_cycles;
  }
  EXPECT_GT(cruise, 1000);
  EXPECT_LE(short_cycles, 1);
  ExpectFallsOnce(run);
  // The last segment aims at the queued end again: every member lands on
  // the sum of its distances.
  EXPECT_EQ(c.Position(0), sum[0]);
  EXPECT_EQ(c.Position(1), sum[1]);
  EXPECT_EQ(done, 1);
}

// A short line stretched to whole cycles: it goes on along its own
// direction by less than one cycle's travel at the driving velocity, and
// the next line aims at the queued end again.
struct StretchCase {
  const char* name;
  Profile p;
  std::vector<std::vector<std::int32_t>> lines;
};

void PrintTo(const StretchCase& k, std::ostream* os) { *os << k.name; }

class LookAheadStretch : public ::testing::TestWithParam<StretchCase> {};

TEST_P(LookAheadStretch, AStretchedLineKeepsTheMembersWithinOneCycleOfTheirLines) {
  const StretchCase& k = GetParam();
  const int n = static_cast<int>(k.lines[0].size());
  PathCard c;
  std::vector<int> axes;
  for (int m = 0; m < n; ++m) axes.push_back(m);
  c.Form(0, axes);
  ASSERT_EQ(c.SetParam(FWP_GP_SF_ENABLE, 0, 1), kOk);
  c.QueueBlended(0, k.lines, k.p);
  ASSERT_EQ(c.Move(0), kOk);
  // One cycle's travel, and a pulse of truncation per member.
  const double tol = k.p.vd / 1000.0 + std::sqrt(static_cast<double>(n));
  c.TakeGroupEvents(0);
  int done = 0;
  for (int cycle = 0; cycle < 20000 && c.Moving(0); ++cycle) {
    c.Tick();
    if (c.TakeGroupEvents(0) & GP_EVENT_MOTION_DONE) ++done;
    Point x{};
    for (int m = 0; m < n; ++m) x[m] = c.Position(m);
    ASSERT_LE(DistanceToLines(x, k.lines), tol) << "cycle " << cycle << " at " << x[0] << " " << x[1] << " " << x[2];
  }
  ASSERT_FALSE(c.Moving(0)) << "the run did not end";
  c.Tick(5);
  if (c.TakeGroupEvents(0) & GP_EVENT_MOTION_DONE) ++done;
  for (int m = 0; m < n; ++m) {
    std::int32_t sum = 0;
    for (const auto& l : k.lines) sum += l[m];
    EXPECT_EQ(c.Position(m), sum) << "member " << m;
  }
  EXPECT_EQ(done, 1);
}

INSTANTIATE_TEST_SUITE_P(
    ShortLines, LookAheadStretch,
    ::testing::Values(
        // 5.83 pulses long, of path length 5, stretched to one cycle of
        // 131.9 pulses.
        StretchCase{"FivePulsesToOneCycle", {3507, 131900, 7048843, 7599084}, {{3, -5}, {-2785, 3185}}},
        // 1.73 pulses long, of path length 1, stretched to one cycle of 8.
        StretchCase{"OnePulseInThreeMembers", {1000, 8000, 100000, 100000}, {{1, 1, 1}, {4000, -3000, 2000}}}),
    [](const ::testing::TestParamInfo<StretchCase>& i) { return std::string(i.param.name); });

TEST(PathRing, LookAheadBrakesOnceFromTheDecelerationSlotToTheEnd) {
  LookAheadCard c;
  // Each segment asks for a deceleration of its own: before the slot the
  // braking begins in, none of them slows the path.
  const Profile p{};
  const std::int32_t dd = FwRampDistance(p.vd, p.vs, p.dec);  // 315
  for (int i = 0; i < 60; ++i) c.Queue(0, Seg({100, 0}), Speed(dd, p));
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending(p));
  const LookAheadValues& la = c.Record(0).lookahead;
  EXPECT_EQ(la.decel_distance, dd);
  // Slots 56 to 59 hold the 315 pulses of braking, slots 57 to 59 do not.
  EXPECT_EQ(la.decel_slot, 56);
  ASSERT_EQ(c.Move(0), kOk);
  int done = 0;
  const std::vector<LookAheadCycle> run = RunLookAhead(c, 0, &done);
  const std::size_t fall = ExpectFallsOnce(run);
  ASSERT_LT(fall, run.size());
  EXPECT_GE(run[fall].index, 57);
  std::size_t braking = 0;
  while (braking < run.size() && !run[braking].braking) ++braking;
  ASSERT_LT(braking, run.size());
  EXPECT_EQ(run[braking].index, 57);
  // The braking ends on the target at the path's end velocity.
  std::size_t end = run.size();
  while (end > 0 && run[end - 1].velocity == 0) --end;
  ASSERT_GT(end, 0u);
  EXPECT_LE(run[end - 1].velocity, p.vs + kRampStep);
  EXPECT_EQ(c.Position(0), 6000);
  EXPECT_EQ(c.Position(1), 0);
  EXPECT_EQ(done, 1);
}

TEST(PathRing, ADwellInALookAheadQueueIsReachedAtRestAndHeld) {
  LookAheadCard c;
  const Profile p{};
  for (int i = 0; i < 20; ++i) c.Queue(0, Seg({150, 0}));
  AxisCommandRecord dwell = Speed(FwRampDistance(p.vd, p.vs, p.dec), p);
  dwell.speed.driving_velocity = 30;
  c.Queue(0, Kind(GPCMD_DWELL, 0), dwell);
  for (int i = 0; i < 20; ++i) c.Queue(0, Seg({0, 150}));
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending(p));
  ASSERT_EQ(c.Move(0), kOk);
  int done = 0;
  const std::vector<LookAheadCycle> run = RunLookAhead(c, 0, &done);
  // The velocity comes down to the start velocity before the dwell, and the
  // path stands for the dwell's 30 cycles.
  std::size_t at = 0;
  while (at < run.size() && run[at].index != 21) ++at;
  ASSERT_LT(at, run.size());
  ASSERT_GT(at, 0u);
  // (Within two ramp steps: every junction cycle of the braking carries its
  // whole travel on into the next segment, which shifts where the braking's
  // last cycle falls by a fraction of a cycle.)
  EXPECT_LE(run[at - 1].velocity, p.vs + 2 * kRampStep);
  // The segment before the dwell goes on from the cruise (it does not start
  // again from the start velocity) and brakes within itself.
  std::size_t before = 0;
  while (before < run.size() && run[before].index != 20) ++before;
  ASSERT_LT(before, at);
  EXPECT_GT(run[before].velocity, p.vd / 2);
  int still = 0;
  for (std::size_t i = at + 1; i < run.size() && run[i].velocity == 0; ++i) ++still;
  EXPECT_EQ(still, 30);
  EXPECT_EQ(c.Position(0), 3000);
  EXPECT_EQ(c.Position(1), 3000);
  EXPECT_EQ(done, 1);
}

// A line, a dwell and a last line under look-ahead, run once or as a
// repeated range: the last line starts from rest after the dwell and must
// still travel its length, as a motion of its own whose length holds its
// ramp up and its braking.
struct DwellBrakingCase {
  const char* name;
  Profile p;
  std::vector<std::int32_t> first;
  std::int32_t dwell;  // cycles
  std::vector<std::int32_t> last;
  int passes = 1;  // more than 1: the three slots as a range, repeated
};

void PrintTo(const DwellBrakingCase& k, std::ostream* os) { *os << k.name; }

class LookAheadDwell : public ::testing::TestWithParam<DwellBrakingCase> {};

TEST_P(LookAheadDwell, TheLineAfterADwellEndsTheRunOnItsSum) {
  const DwellBrakingCase& k = GetParam();
  const int n = static_cast<int>(k.first.size());
  PathCard c;
  std::vector<int> axes;
  for (int m = 0; m < n; ++m) axes.push_back(m);
  c.Form(0, axes);
  ASSERT_EQ(c.SetParam(FWP_GP_SF_ENABLE, 0, 1), kOk);
  AxisCommandRecord sp = MoveCmd(0, 1, k.p);
  sp.speed.decel_distance = 0;
  c.Queue(0, Seg(k.first), sp);
  AxisCommandRecord dwell = MoveCmd(0, 1, k.p);
  dwell.speed.driving_velocity = k.dwell;
  c.Queue(0, Kind(GPCMD_DWELL, 0), dwell);
  c.Queue(0, Seg(k.last), sp);
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), MoveCmd(0, 1, k.p));
  if (k.passes > 1) {
    ASSERT_EQ(c.MoveSel(0, 0, 2, static_cast<std::uint8_t>(k.passes - 1)), kOk);
  } else {
    ASSERT_EQ(c.Move(0), kOk);
  }
  int done = 0;
  const std::vector<LookAheadCycle> run = RunLookAhead(c, 0, &done);
  ASSERT_FALSE(c.Moving(0)) << "the run did not end";
  // The members stand for the dwell's cycles between the lines, on the
  // first line's queued end.
  std::size_t at = 0;
  while (at < run.size() && run[at].index != 2) ++at;
  ASSERT_LT(at, run.size());
  int still = 0;
  for (std::size_t i = at + 1; i < run.size() && run[i].velocity == 0; ++i) ++still;
  EXPECT_EQ(still, k.dwell);
  for (int m = 0; m < n; ++m) EXPECT_EQ(run[at].at[m], k.first[m]) << "member " << m << " at the dwell";
  // After the last dwell the line reaches the driving velocity that the
  // look-ahead's fit gives its length, within a cycle's step of the ramp.
  std::size_t after = run.size();
  while (after > 0 && run[after - 1].index != 2) --after;
  std::int32_t peak = 0;
  for (std::size_t i = after; i < run.size(); ++i) peak = std::max(peak, run[i].velocity);
  std::int32_t fitted = k.p.vd;
  std::int32_t braking = 0;
  FwFitSpeedToLength(k.p.vs, fitted, k.p.acc, k.p.dec, static_cast<std::int32_t>(LineCmd(k.last).path_length),
                     braking);
  EXPECT_GE(peak, fitted - k.p.acc / 1000);
  for (int m = 0; m < n; ++m) EXPECT_EQ(c.Position(m), k.passes * (k.first[m] + k.last[m])) << "member " << m;
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  EXPECT_EQ(done, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Braking, LookAheadDwell,
    ::testing::Values(
        // The braking falls due while the first line still moves.
        DwellBrakingCase{"WhileTheLineBeforeMoves", {0, 72932, 2870299, 3311534}, {1521, -1857, 1296}, 30,
                         {-765, 158, 130}},
        // The last line is one pulse shorter than the queue's braking
        // distance (320 pulses from 8,000 at 100,000): the braking falls due
        // in the very cycle the first line comes to rest, when it has no
        // velocity left to derive a deceleration from.
        DwellBrakingCase{"AsTheLineBeforeComesToRest", {0, 8000, 100000, 100000}, {3000, 0}, 5, {319, 0}},
        DwellBrakingCase{"AsTheLineBeforeComesToRestForOneCycle", {0, 8000, 100000, 100000}, {3000, 0}, 1, {319, 0}},
        // The last line is as long as the braking distance: the braking
        // falls due in its first cycle from rest.
        DwellBrakingCase{"InTheFirstCycleAfterTheDwell", {0, 8000, 100000, 100000}, {3000, 0}, 5, {320, 0}},
        DwellBrakingCase{"InTheFirstCycleAfterTheDwellFromAStartVelocity", {1000, 8000, 100000, 100000}, {3000, 0}, 5,
                         {400, 0}},
        // A long line whose length is no whole number of cycles before the
        // dwell, a short one after it: the dwell holds the members on the
        // long line's end, and the short line is planned on its own length.
        DwellBrakingCase{"AfterALongLineOfNoWholeCycles", {16061, 376678, 22773295, 27918218}, {11345, -11045}, 6,
                         {410, -148}},
        // The same in a range run three times: only its last pass brakes.
        DwellBrakingCase{"AsTheLineBeforeComesToRestInARange", {0, 8000, 100000, 100000}, {3000, 0}, 5, {319, 0}, 3},
        DwellBrakingCase{"InTheFirstCycleAfterTheDwellInARange", {0, 8000, 100000, 100000}, {3000, 0}, 5, {320, 0}, 3}),
    [](const ::testing::TestParamInfo<DwellBrakingCase>& i) { return std::string(i.param.name); });

// The speed a look-ahead queue's line is queued with: it blends on, so the
// line before it has no deceleration of its own.
AxisCommandRecord RunOnSpeed(const Profile& p) {
  AxisCommandRecord sp = MoveCmd(0, 1, p);
  sp.speed.decel_distance = 0;
  return sp;
}

// Starts the queue's first `slots` slots once, or as a range run `passes`
// times.
std::uint32_t StartPasses(PathCard& c, int slots, int passes) {
  return passes > 1 ? c.MoveSel(0, 0, slots - 1, static_cast<std::uint8_t>(passes - 1)) : c.Move(0);
}

// A two-member run has ended on the sum of its passes, ready, with one
// motion done.
void ExpectEndedOnItsSum(const PathCard& c, const std::int32_t (&sum)[2], int passes, int done) {
  EXPECT_FALSE(c.Moving(0)) << "the run did not end";
  for (int m = 0; m < 2; ++m) EXPECT_EQ(c.Position(m), passes * sum[m]) << "member " << m;
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  EXPECT_EQ(done, 1);
}

// Look-ahead runs under a start velocity: lines, a dwell, lines, once or as
// a repeated range. The motion after the dwell (of the whole last pass
// without one) is a motion of its own: it starts at the start velocity, as
// the run does, rises at the acceleration until it reaches the velocity the
// look-ahead fits to its length or its braking falls due, and comes down
// to its end within its deceleration.
struct StartVelocityCase {
  const char* name;
  Profile p;
  std::vector<std::vector<std::int32_t>> before;  // the lines before the dwell
  std::int32_t dwell;                             // cycles; 0: no dwell
  std::vector<std::vector<std::int32_t>> after;
  int passes = 1;  // more than 1: the whole queue as a range, repeated
};

void PrintTo(const StartVelocityCase& k, std::ostream* os) { *os << k.name; }

// Every motion of a two-member run, judged by the path's travel of each
// cycle: it starts from rest at most at the start velocity and a step of
// the ramp, changes by no more than a step of the ramps (and the truncation
// of whole pulses) from one cycle to the next, and comes down to the start
// velocity before it stops: its last whole cycle within two steps of it,
// its last (which may end within its cycle) no faster. The members go no
// farther in a cycle than the path does (a straight move between two
// points is never longer than the way along the lines): none is put on its
// end ahead of the path.
void ExpectMotionsWithinTheirRates(const std::vector<LookAheadCycle>& run, const Profile& p) {
  const double step = std::max(p.acc, p.dec) / 1e6 + 2.0;
  const double vs = p.vs / 1000.0;
  // From the run's first cycle on (the path position before it is not
  // published).
  std::vector<double> travel(run.size());
  for (std::size_t i = 1; i < run.size(); ++i) travel[i] = run[i].path - run[i - 1].path;
  for (std::size_t i = 2; i < run.size(); ++i) {
    if (travel[i] == 0.0) continue;
    const bool first = travel[i - 1] == 0.0;
    const bool last = i + 1 == run.size() || travel[i + 1] == 0.0;
    if (first) {
      EXPECT_LE(travel[i], vs + step) << "cycle " << i;
    } else {
      EXPECT_LE(travel[i] - travel[i - 1], step) << "cycle " << i;
      if (!last) {
        EXPECT_GE(travel[i] - travel[i - 1], -step) << "cycle " << i;
      }
    }
    if (last && !first) {
      EXPECT_LE(travel[i - 1], vs + 2.0 * step) << "cycle " << i - 1 << ", before a stop";
    }
    double sq = 0.0;
    for (int m = 0; m < 2; ++m) sq += std::pow(static_cast<double>(run[i].at[m] - run[i - 1].at[m]), 2);
    EXPECT_LE(std::sqrt(sq), travel[i] + 3.0) << "cycle " << i;
  }
}

class LookAheadStartVelocity : public ::testing::TestWithParam<StartVelocityCase> {};

TEST_P(LookAheadStartVelocity, TheLastMotionStartsAtItAndReachesItsFit) {
  const StartVelocityCase& k = GetParam();
  LookAheadCard c;
  const AxisCommandRecord sp = RunOnSpeed(k.p);
  std::int32_t sum[2] = {};
  std::int64_t last_motion = 0;  // the length after the dwell (a pass's without one)
  int slots = 0;
  const auto queue = [&](const std::vector<std::int32_t>& d) {
    c.Queue(0, Seg(d), sp);
    ++slots;
    sum[0] += d[0];
    sum[1] += d[1];
    last_motion += LineCmd(d).path_length;
  };
  for (const auto& d : k.before) queue(d);
  int dwell_slot = -1;
  if (k.dwell > 0) {
    AxisCommandRecord dwell = MoveCmd(0, 1, k.p);
    dwell.speed.driving_velocity = k.dwell;
    c.Queue(0, Kind(GPCMD_DWELL, 0), dwell);
    dwell_slot = slots++;
    last_motion = 0;
  }
  for (const auto& d : k.after) queue(d);
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), MoveCmd(0, 1, k.p));
  ASSERT_EQ(StartPasses(c, slots, k.passes), kOk);
  int done = 0;
  const std::vector<LookAheadCycle> run = RunLookAhead(c, 0, &done);
  ExpectEndedOnItsSum(c, sum, k.passes, done);

  // The cycles of the last motion: in the last pass, after the dwell.
  std::size_t from = run.size();
  for (std::size_t i = 0; i < run.size(); ++i) {
    const bool last_pass = k.passes == 1 || run[i].repeats_left == 0;
    if (last_pass && run[i].index - 1 > dwell_slot) {
      from = i;
      break;
    }
  }
  ASSERT_LT(from, run.size());
  std::int32_t peak = 0;
  for (std::size_t i = from; i < run.size(); ++i) peak = std::max(peak, run[i].velocity);
  std::int32_t fitted = k.p.vd;
  std::int32_t braking = 0;
  FwFitSpeedToLength(k.p.vs, fitted, k.p.acc, k.p.dec, static_cast<std::int32_t>(last_motion), braking);
  const double rise = static_cast<double>(std::max<std::int64_t>(0, last_motion - braking));
  const double vs = k.p.vs;
  const double reach = std::min<double>(fitted, std::sqrt(vs * vs + 2.0 * k.p.acc * rise));
  EXPECT_GE(peak, reach - k.p.acc / 1000.0);
  if (dwell_slot < 0) return;
  // The motion before the dwell is one of its own too: it peaks as its own
  // length allows (braking for the dwell, not for the queue's end).
  std::int64_t first_motion = 0;
  for (const auto& d : k.before) first_motion += LineCmd(d).path_length;
  std::int32_t first_peak = 0;
  for (std::size_t i = 0; i < run.size() && run[i].index - 1 < dwell_slot; ++i) {
    first_peak = std::max(first_peak, run[i].velocity);
  }
  std::int32_t first_fit = k.p.vd;
  std::int32_t first_braking = 0;
  FwFitSpeedToLength(k.p.vs, first_fit, k.p.acc, k.p.dec, static_cast<std::int32_t>(first_motion), first_braking);
  const double first_rise = static_cast<double>(std::max<std::int64_t>(0, first_motion - first_braking));
  EXPECT_GE(first_peak, std::min<double>(first_fit, std::sqrt(vs * vs + 2.0 * k.p.acc * first_rise)) - k.p.acc / 1000.0)
      << "the peak before the dwell";
  // After the dwell's standstill the motion starts at the start velocity.
  std::size_t start = from;
  while (start < run.size() && run[start].path == run[start - 1].path) ++start;
  ASSERT_LT(start, run.size());
  EXPECT_GE(run[start].velocity, k.p.vs);
  ExpectMotionsWithinTheirRates(run, k.p);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LookAheadStartVelocity,
    ::testing::Values(
        // Two lines after the dwell, too short for the queue's velocity
        // (sweep seed 20526 case 926).
        StartVelocityCase{"TwoLinesAfterADwell",
                          {17656, 63543, 1053889, 1287920},
                          {{1329, 391}},
                          2,
                          {{131, 160}, {-104, -77}}},
        // One short line after the dwell, whose braking would fall due
        // below the start velocity (sweep seed 8721 case 359).
        StartVelocityCase{"OneShortLineAfterADwell",
                          {6257, 24301, 656118, 676928},
                          {{157, 1}, {-10, -151}},
                          27,
                          {{-24, 46}}},
        // Lines shorter than the queue's braking before a dwell: the
        // braking falls due on the way to the dwell, fitted to the length
        // up to it (sweep seed 20526 cases 241 and 765, 8721 case 390).
        StartVelocityCase{"ALineBeforeADwell", {0, 53935, 9013134, 3689291}, {{518, -191}}, 29, {{-198, -55}}},
        StartVelocityCase{"TwoLinesBeforeADwell",
                          {0, 111410, 10438211, 4206657},
                          {{271, 1285}, {-363, -116}},
                          28,
                          {{294, 24}, {245, 354}}},
        StartVelocityCase{"ALineBeforeADwellFromAStartVelocity", {2380, 69191, 11604674, 1496004}, {{826, -2856}}, 21,
                          {{155, 551}}},
        // A line too short to rise above the start velocity before a
        // dwell: it runs at that velocity to its end and stops from there
        // (sweep seed 20407 case 1306).
        StartVelocityCase{"ALineAtTheStartVelocityBeforeADwell", {136668, 466128, 26913062, 7349229}, {{-397, -297}}, 20,
                          {{-4132, 51}}},
        // A short line before a dwell in a longer queue: braking for the
        // dwell, it is fitted to its own length, or it would brake from
        // the start of its rise and crawl to the dwell (sweep seed 20407
        // case 287, plain).
        StartVelocityCase{"AShortLineBeforeADwellInALongerQueue", {0, 35807, 2132391, 783301}, {{308, -248}}, 4,
                          {{550, 8}, {-300, -202}}},
        // A range run three times whose short second line is crossed within
        // one cycle (sweep seed 30659 case 998).
        StartVelocityCase{"TheLastOfThreePasses", {3382, 57417, 5231887, 4792380}, {}, 0, {{447, -287}, {-26, 4}}, 3}),
    [](const ::testing::TestParamInfo<StartVelocityCase>& i) { return std::string(i.param.name); });

// Stretched to whole cycles, the lines leave the queue's remaining length
// short of what the members still travel, until the next line takes the
// stretch back: a braking planned on it can come to rest (end velocity 0)
// before the run's last segment, which must then still run to its end.
struct EarlyRestCase {
  const char* name;
  Profile p;
  std::vector<std::vector<std::int32_t>> lines;
  int passes = 1;  // more than 1: the lines as a range, repeated
};

void PrintTo(const EarlyRestCase& k, std::ostream* os) { *os << k.name; }

class LookAheadEarlyRest : public ::testing::TestWithParam<EarlyRestCase> {};

TEST_P(LookAheadEarlyRest, ABrakingThatComesToRestBeforeTheLastSegmentLeavesThatSegmentToRunToItsEnd) {
  const EarlyRestCase& k = GetParam();
  LookAheadCard c;
  const AxisCommandRecord sp = RunOnSpeed(k.p);
  std::int32_t sum[2] = {};
  for (const auto& l : k.lines) {
    c.Queue(0, Seg(l), sp);
    sum[0] += l[0];
    sum[1] += l[1];
  }
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), MoveCmd(0, 1, k.p));
  ASSERT_EQ(StartPasses(c, static_cast<int>(k.lines.size()), k.passes), kOk);
  int done = 0;
  RunLookAhead(c, 0, &done);
  ExpectEndedOnItsSum(c, sum, k.passes, done);
}

INSTANTIATE_TEST_SUITE_P(
    Braking, LookAheadEarlyRest,
    ::testing::Values(
        // Cycles of 225 pulses: the braking comes to rest at the end of the
        // third line.
        EarlyRestCase{"InAPlainRun", {0, 225023, 8377197, 8079023}, {{283, -422}, {5382, -4120}, {-607, 1396}, {-196, -395}}},
        // In the last of two passes of a range (sweep seed 52 case 869).
        EarlyRestCase{"InARangesLastPass",
                      {0, 37256, 5467694, 903523},
                      {{412, -1273}, {-19, -10}, {-103, 25}, {-327, -178}, {90, -230}, {37, 20}},
                      2}),
    [](const ::testing::TestParamInfo<EarlyRestCase>& i) { return std::string(i.param.name); });

TEST(PathRing, ARepeatedRangeUnderLookAheadBrakesOnItsLastPassOnly) {
  LookAheadCard c;
  for (int i = 0; i < 10; ++i) c.Queue(0, Seg({500, 0}));
  c.Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending());
  ASSERT_EQ(c.MoveSel(0, 0, 9, 2), kOk);
  int done = 0;
  const std::vector<LookAheadCycle> run = RunLookAhead(c, 0, &done);
  int passes = 0;
  std::int32_t before = 0;
  for (const LookAheadCycle& k : run) {
    if (k.index == 1 && before != 1) ++passes;
    before = k.index;
    if (k.braking) {
      EXPECT_EQ(passes, 3);
      break;
    }
  }
  ExpectFallsOnce(run);
  EXPECT_EQ(c.Position(0), 15000);
  EXPECT_EQ(done, 1);
}

// ---- Status ----

TEST(PathRing, StatusShowsTheQueueAndEachSlot) {
  PathCard c;
  c.Form(0, {0, 1, 2});
  c.Queue(0, Seg({500, -600, 700}), Speed(0, Profile{1200, 9000, 100000, 100000}));
  GroupCommandRecord arc = Kind(GPCMD_MOVE_ARC, 2);
  arc.arc_direction = 0xFF;
  arc.centre[0] = 100;
  arc.centre[1] = -200;
  arc.end[0] = 11;
  arc.end[1] = 22;
  arc.path_length = 30;
  c.Queue(0, arc);
  const GroupStatusBlock st = c.GroupStatus(0);
  EXPECT_EQ(st.queued_segments, 2);
  EXPECT_EQ(st.free_slots, kPathSlotsFree - 2);
  EXPECT_EQ(st.path_index_plus1, 0);
  EXPECT_EQ(st.segment_code, GPCMD_MOVE_LINE);  // the first slot until one runs
  EXPECT_EQ(st.segment_bytes[1], 3);

  std::uint32_t w[kPathSlotStatusWords] = {};
  ASSERT_EQ(c.ReadSlot(0, 0, w), kOk);
  EXPECT_EQ(w[0], GPCMD_MOVE_LINE);
  EXPECT_EQ(w[2], 9000u);
  EXPECT_EQ(w[3], 1200u);
  EXPECT_EQ(static_cast<std::int32_t>(w[7]), 500);
  EXPECT_EQ(static_cast<std::int32_t>(w[8]), -600);
  EXPECT_EQ(static_cast<std::int32_t>(w[9]), 700);
  ASSERT_EQ(c.ReadSlot(0, 1, w), kOk);
  EXPECT_EQ(w[0], GPCMD_MOVE_ARC);
  EXPECT_EQ(w[1], 0xFFu);
  EXPECT_EQ(static_cast<std::int32_t>(w[4]), 100);
  EXPECT_EQ(static_cast<std::int32_t>(w[5]), -200);
  EXPECT_EQ(static_cast<std::int32_t>(w[8]), 22);
  EXPECT_EQ(c.ReadSlot(0, kPathSlots, w), MVX_ERR_GP_INVALID_PATH_RANGE);
}

}  // namespace
}  // namespace grouptest
