// Blend-time paths in the firmware, tick by tick: each segment after the
// first rises from rest beside the fall of the one before (the hand-over),
// on the ramps the driver plans for the blend time, which may be far
// steeper than the group's rates. A decelerating stop or a pause, at any
// cycle of the run, brakes the path no harder than the group's
// deceleration: the sum of both segments during a hand-over, one segment
// otherwise. Without an event that holds at every cycle: a segment that
// took over and has reached its velocity when the one before ends lowers
// from the group's velocity, the sum of both, to its own at that rate. With
// an event the steps beyond it are the hand-over's own: a cycle of the
// fall that the rise beside it does not make up for (at its start, or
// where the rise has reached its velocity), and the last step of a segment
// that has just handed over (what it still moved in its final cycle), which
// a stop in force, or a pause or a change starting right then, counts in
// its ramp. A pause during a hand-over pauses, and its resume ends on the
// path's end.
// A change that lowers the velocity lowers within the deceleration too;
// one posted during a hand-over lowers the segment that takes over. A rise
// that runs on alone, past the fall it was planned to sum with, rises at
// the group's acceleration.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "group_card.h"
#include "mvx/error_codes.h"
#include "path_card.h"
#include "simcard/driver/path_plan.h"
#include "simcard/firmware/path_ring.h"
#include "sweep.h"

namespace grouptest {
namespace {

constexpr std::uint32_t kOk = MVX_SUCCESS;

// One segment's speed block as the driver plans a blend-time path: the
// first one on the group's rates, every later one on its blend's ramps
// (its rise, and the fall of the one before over `dd` pulses), then the
// end entry with the group's deceleration for the last one.
struct Planned {
  std::vector<std::int32_t> line;  // empty: the end entry
  std::int32_t vd, acc, dec, dd;
};

struct HandOverPath {
  const char* name;
  std::vector<Planned> plan;
};

void PrintTo(const HandOverPath& p, std::ostream* os) { *os << p.name; }

AxisCommandRecord Block(const Planned& s) {
  AxisCommandRecord r = MoveCmd(0, 1, Profile{0, s.vd, s.acc, s.dec});
  r.speed.decel_distance = s.dd;
  return r;
}

void QueuePlan(PathCard& c, const HandOverPath& p) {
  for (std::size_t i = 0; i < p.plan.size(); ++i) {
    const Planned& s = p.plan[i];
    if (s.line.empty()) {
      c.Queue(0, Kind(GPCMD_SPEED_ENTRY, 3), Block(s));
    } else {
      c.Queue(0, Seg(s.line, i == 0 ? kTransitionBlend : kTransitionOverlap), Block(s));
    }
  }
}

enum class Event { kNone, kStop, kPause, kLower };

struct Recorded {
  std::vector<std::int32_t> velocity;  // the group's command velocity, per cycle
  std::vector<std::int32_t> residual;  // velocity of a channel in its last cycle (it has just ended)
  std::vector<std::int32_t> handover;  // the fall of the segment that hands over, while both run
  std::vector<bool> braking;           // the running segment stops or lowers (an event's ramp)
  bool ended = false;
  bool handing_over_at_event = false;  // both segments ran when the event came
  bool paused = false;                 // the group read paused before the resume
  std::vector<std::int32_t> at;        // member 0's position, per cycle
  std::vector<int> segment;            // the segment loaded last (the one taking over), per cycle
  bool stepped_back = false;           // a member moved against its way (every way is positive)
  std::int32_t end[3] = {};
};

// A change by value to `v` pulses/s.
AxisCommandRecord ChangeTo(std::int32_t v) {
  AxisCommandRecord r = GroupSpeed();
  r.speed.driving_velocity = v;
  return r;
}

// Runs the path with the event posted before cycle `at` (a pause resumed
// `hold` cycles later; a lowering to `hold` pulses/s), so that it takes
// effect in that very cycle.
Recorded RunWith(const HandOverPath& p, Event e, int at, int hold) {
  PathCard c;
  c.Form(0, {0, 1, 2});
  QueuePlan(c, p);
  Recorded r;
  EXPECT_EQ(c.Move(0), kOk);
  for (int i = 0; i < 20000 && c.Moving(0); ++i) {
    if (e == Event::kStop && i == at) c.PostGroup(0, GroupCmd(GPCMD_STOP_DEC));
    if (e == Event::kPause && i == at) c.PostGroup(0, GroupCmd(GPCMD_PAUSE));
    if (e == Event::kPause && i == at + hold) c.PostGroup(0, GroupCmd(GPCMD_RESUME));
    if (e == Event::kLower && i == at) c.PostGroup(0, GroupCmd(GPCMD_CHANGE_VEL), ChangeTo(hold));
    const GroupRecord& G = c.Record(0);
    if (i == at) {
      r.handing_over_at_event = G.channel[0].state == GP_STATE_MOVING && G.channel[1].state == GP_STATE_MOVING;
    }
    c.Tick();
    if (e == Event::kPause && i > at && i < at + hold && c.GroupState(0) == GP_PUB_PAUSED) r.paused = true;
    r.velocity.push_back(c.GroupStatus(0).command_velocity);
    std::int32_t last = 0;
    for (const PathChannel& ch : G.channel) {
      if (ch.state == GP_STATE_READY) last += static_cast<std::int32_t>(ch.velocity);
    }
    r.residual.push_back(last);
    const bool both = G.channel[0].state == GP_STATE_MOVING && G.channel[1].state == GP_STATE_MOVING;
    r.handover.push_back(both ? G.channel[G.active].speed().deceleration : 0);
    const std::uint16_t phase = G.channel[G.active].phase;
    r.braking.push_back(phase == PH_T_STOP || phase == PH_T_LOWER);
    r.at.push_back(c.Position(0));
    r.segment.push_back(static_cast<int>(c.GroupStatus(0).path_index_plus1) - 1);
    for (int m = 0; m < 3; ++m) {
      r.stepped_back = r.stepped_back || c.Position(m) < r.end[m];
      r.end[m] = c.Position(m);
    }
  }
  c.Tick(5);
  r.ended = !c.Moving(0);
  for (int m = 0; m < 3; ++m) r.end[m] = c.Position(m);
  return r;
}

// The first cycle whose fall exceeds the deceleration, -1 when none.
int SteepFall(const Recorded& r, std::int32_t dec) {
  // The rates are the group's, re-timed by the driver for each ramp.
  for (std::size_t i = 1; i < r.velocity.size(); ++i) {
    const std::int32_t rate = std::max({dec, r.handover[i - 1], r.handover[i]});
    const double step = rate * 1.01 / 1000.0 + 2.0;
    const double fall = static_cast<double>(r.velocity[i - 1]) - r.velocity[i];
    if (fall > step + r.residual[i - 1]) return static_cast<int>(i);
  }
  return -1;
}

// The first cycle from `from` to `to` that falls beyond the deceleration
// (the sum of both segments' rates during a hand-over), -1 when none. It
// allows no last step of a finished segment: a stop or a pause in force
// when a hand-over ends counts that step in its own ramp.
int SteepFallInForce(const Recorded& r, std::int32_t dec, int from, int to) {
  const int end = std::min(to, static_cast<int>(r.velocity.size()));
  for (int i = std::max(1, from); i < end; ++i) {
    const std::int32_t rate = std::max({dec, r.handover[i - 1], r.handover[i]});
    if (static_cast<double>(r.velocity[i - 1]) - r.velocity[i] > rate * 1.01 / 1000.0 + 2.0) return i;
  }
  return -1;
}

// The first cycle of an event's ramp that falls beyond the deceleration
// from the velocity the group had in the cycle before, -1 when none: a
// ramp that starts in the cycle right after a hand-over ended counts the
// last step the finished segment made in it.
int SteepEventStart(const Recorded& r, std::int32_t dec) {
  for (std::size_t i = 1; i < r.velocity.size(); ++i) {
    if (!r.braking[i] || r.braking[i - 1] || r.residual[i - 1] == 0) continue;
    const int at = static_cast<int>(i);
    if (SteepFallInForce(r, dec, at, at + 1) >= 0) return at;
  }
  return -1;
}

// The first cycle of a rise that runs alone, one segment moving in it and
// in the cycle before (none ending), steeper than the acceleration; -1
// when none.
int SteepLoneRise(const Recorded& r, std::int32_t acc) {
  const double step = acc * 1.01 / 1000.0 + 2.0;
  for (std::size_t i = 1; i < r.velocity.size(); ++i) {
    if (r.handover[i - 1] != 0 || r.handover[i] != 0 || r.residual[i - 1] != 0 || r.residual[i] != 0) continue;
    if (static_cast<double>(r.velocity[i]) - r.velocity[i - 1] > step) return static_cast<int>(i);
  }
  return -1;
}

// Reports the first cycle that falls beyond the deceleration; true when one did.
bool FallsSteeper(const Recorded& r, std::int32_t dec, const std::string& what) {
  const int steep = SteepFall(r, dec);
  if (steep < 0) return false;
  ADD_FAILURE() << what << ": cycle " << steep << " falls from " << r.velocity[steep - 1] << " to " << r.velocity[steep]
                << " pulses/s, the deceleration allows " << dec / 1000 << " a cycle";
  return true;
}

class BlendTimeEvents : public ::testing::TestWithParam<HandOverPath> {};

TEST_P(BlendTimeEvents, AStopOrAPauseAtAnyCycleBrakesWithinTheGroupsDeceleration) {
  const HandOverPath& p = GetParam();
  const std::vector<std::int32_t> target = PathEnd(p.plan);
  const std::int32_t dec = p.plan.front().dec;  // the group's, as the first segment has it
  const Recorded plain = RunWith(p, Event::kNone, -1, 0);
  ASSERT_TRUE(plain.ended);
  // Without an event every cycle falls within the deceleration (the sum of
  // both segments' rates during a hand-over), the end of each hand-over too.
  const int steep = SteepFallInForce(plain, dec, 1, INT32_MAX);
  EXPECT_EQ(steep, -1) << "without an event, cycle " << steep << " falls from "
                       << (steep > 0 ? plain.velocity[steep - 1] : 0) << " to " << (steep > 0 ? plain.velocity[steep] : 0);
  const int length = static_cast<int>(plain.velocity.size());
  int failed = 0;
  for (int at = 2; at < length && failed < 3; at += 2) {
    for (const Event e : {Event::kStop, Event::kPause}) {
      const Recorded r = RunWith(p, e, at, 300);
      const std::string what = std::string(e == Event::kStop ? "stop" : "pause") + " at cycle " + std::to_string(at);
      ASSERT_TRUE(r.ended) << what;
      if (FallsSteeper(r, dec, what)) ++failed;
      // A pause during a hand-over pauses (one in the path's final ramp
      // has nothing left to pause).
      if (e == Event::kPause && r.handing_over_at_event) {
        EXPECT_TRUE(r.paused) << what;
      }
      for (int m = 0; m < 3; ++m) {
        if (e == Event::kPause) {
          EXPECT_EQ(r.end[m], target[m]) << what << ", member " << m;
        } else {
          EXPECT_LE(r.end[m], target[m]) << what << ", member " << m;  // every part of the way is positive
        }
      }
    }
  }
}

// A change that lowers the velocity (to a part of the first segment's,
// which holds for the rest of the path) lowers no harder than the group's
// deceleration either: it has no rise beside it, and the segment's fall to
// its end, which the next one's rise makes up for, stays the hand-over's.
TEST_P(BlendTimeEvents, ALoweringChangeAtAnyCycleBrakesWithinTheGroupsDeceleration) {
  const HandOverPath& p = GetParam();
  const std::vector<std::int32_t> target = PathEnd(p.plan);
  const std::int32_t dec = p.plan.front().dec;
  const int length = static_cast<int>(RunWith(p, Event::kNone, -1, 0).velocity.size());
  int failed = 0;
  // Far down, and a little (which has room more often).
  for (const std::int32_t lowered : {p.plan.front().vd / 2, p.plan.front().vd * 4 / 5}) {
    for (int at = 2; at < length && failed < 3; at += 2) {
      const Recorded r = RunWith(p, Event::kLower, at, lowered);
      const std::string what = "a lowering to " + std::to_string(lowered) + " at cycle " + std::to_string(at);
      ASSERT_TRUE(r.ended) << what;
      if (FallsSteeper(r, dec, what)) ++failed;
      for (int m = 0; m < 3; ++m) EXPECT_EQ(r.end[m], target[m]) << what << ", member " << m;
    }
  }
}

// A lowering posted while a segment hands over is for the segment that
// takes over, whatever follows that one (also the path's last segment): it
// lowers that one once the finishing one has ended, not beside its fall,
// and the rest of the path runs at the lowered velocity.
TEST_P(BlendTimeEvents, ALoweringDuringAHandOverLowersTheSegmentThatTakesOver) {
  const HandOverPath& p = GetParam();
  const std::vector<std::int32_t> target = PathEnd(p.plan);
  const std::int32_t dec = p.plan.front().dec;
  const std::int32_t lowered = p.plan.front().vd / 2;
  std::int32_t top = 0;
  std::int32_t softest = dec;
  for (const Planned& s : p.plan) {
    top = std::max(top, s.vd);
    softest = std::min(softest, s.dec);
  }
  // Cycles to come down from the highest velocity to the lowered one at
  // the softest of the rates (a segment's fall to its end softer than the
  // deceleration lowers at that fall), and a few for the ramp's ends.
  const int down = static_cast<int>((top - lowered) * 1000.0 / softest) + 3;
  const int length = static_cast<int>(RunWith(p, Event::kNone, -1, 0).velocity.size());
  int failed = 0;
  int handovers = 0;
  for (int at = 2; at < length && failed < 3; ++at) {
    const Recorded r = RunWith(p, Event::kLower, at, lowered);
    if (!r.handing_over_at_event) continue;
    ++handovers;
    const std::string what = "a lowering to " + std::to_string(lowered) + " at cycle " + std::to_string(at);
    ASSERT_TRUE(r.ended) << what;
    if (FallsSteeper(r, dec, what)) ++failed;
    for (int m = 0; m < 3; ++m) EXPECT_EQ(r.end[m], target[m]) << what << ", member " << m;
    // The hand-over under way when the lowering came ends, then the group
    // comes down to the lowered velocity and stays at or below it (the
    // sum of two segments during a later hand-over is that one's shape,
    // and the cycles right after it lower from that sum at the rate).
    std::size_t ended = static_cast<std::size_t>(at);
    while (ended < r.handover.size() && r.handover[ended] != 0) ++ended;
    bool coming_down = false;  // from the sum of a later hand-over that has just ended
    for (std::size_t i = ended + down; i < r.velocity.size(); ++i) {
      if (r.handover[i] != 0 || r.residual[i] != 0) {
        coming_down = true;
        continue;
      }
      coming_down = coming_down && r.velocity[i] < r.velocity[i - 1];
      if (!coming_down && r.velocity[i] > lowered + 2) {
        ADD_FAILURE() << what << ": cycle " << i << " runs at " << r.velocity[i] << " pulses/s";
        ++failed;
        break;
      }
    }
  }
  EXPECT_GT(handovers, 0);
}

// A segment after the first rises on the blend ramp the driver planned to
// sum with the fall of the one before. When it came below the velocity it
// was planned at (a pause resumed near a segment's end, a change), that fall
// ends first, and the rise runs on alone: at the group's acceleration, as
// the first segment rises, never at the blend ramp. A segment whose
// hand-over never came goes on from the velocity the one before ended with.
TEST_P(BlendTimeEvents, ARiseThatRunsAloneRisesAtTheGroupsAcceleration) {
  const HandOverPath& p = GetParam();
  const std::vector<std::int32_t> target = PathEnd(p.plan);
  const std::int32_t acc = p.plan.front().acc;  // the group's, as the first segment has it
  const std::int32_t dec = p.plan.front().dec;
  const Recorded plain = RunWith(p, Event::kNone, -1, 0);
  EXPECT_EQ(SteepLoneRise(plain, acc), -1) << "without an event";
  const int length = static_cast<int>(plain.velocity.size());
  int failed = 0;
  for (int at = 2; at < length && failed < 3; ++at) {
    for (const Event e : {Event::kPause, Event::kLower}) {
      const Recorded r = RunWith(p, e, at, e == Event::kPause ? 300 : p.plan.front().vd * 4 / 5);
      const std::string what = std::string(e == Event::kPause ? "pause" : "lowering") + " at cycle " + std::to_string(at);
      ASSERT_TRUE(r.ended) << what;
      if (FallsSteeper(r, dec, what)) ++failed;
      const int steep = SteepLoneRise(r, acc);
      if (steep >= 0) {
        ADD_FAILURE() << what << ": cycle " << steep << " rises alone from " << r.velocity[steep - 1] << " to "
                      << r.velocity[steep] << " pulses/s, the acceleration allows " << acc / 1000 << " a cycle";
        ++failed;
      }
      for (int m = 0; m < 3; ++m) EXPECT_EQ(r.end[m], target[m]) << what << ", member " << m;
    }
  }
}

// A decelerating stop in force when a hand-over ends (posted while both
// segments run, or right after), and a pause or a lowering change that
// starts right after it, brake at the group's deceleration from the
// velocity the group had: the finished segment's last step is counted in
// the ramp, never added to it. (A pause posted during a hand-over waits
// for the segment that takes over; the hand-over's own last step comes
// before its ramp.)
TEST_P(BlendTimeEvents, ARampThroughTheEndOfAHandOverBrakesFromTheGroupsVelocity) {
  const HandOverPath& p = GetParam();
  const std::vector<std::int32_t> target = PathEnd(p.plan);
  const std::int32_t dec = p.plan.front().dec;
  constexpr int kHold = 300;
  const Recorded plain = RunWith(p, Event::kNone, -1, 0);
  int ends = 0;
  int failed = 0;
  for (std::size_t n = 1; n + 1 < plain.residual.size() && failed < 3; ++n) {
    if (plain.residual[n] == 0 || plain.handover[n - 1] == 0) continue;
    ++ends;  // a hand-over ended in cycle n
    int begun = static_cast<int>(n) - 1;
    while (begun > 0 && plain.handover[static_cast<std::size_t>(begun) - 1] != 0) --begun;
    for (int at = begun; at <= static_cast<int>(n) + 2 && failed < 3; ++at) {
      for (const Event e : {Event::kStop, Event::kPause, Event::kLower}) {
        const Recorded r = RunWith(p, e, at, e == Event::kPause ? kHold : p.plan.front().vd / 2);
        const std::string what = std::string(e == Event::kStop ? "stop" : e == Event::kPause ? "pause" : "lowering") +
                                 " at cycle " + std::to_string(at) + ", a hand-over ended in " + std::to_string(n);
        ASSERT_TRUE(r.ended) << what;
        // A stop through the path is planned in the cycle it comes in and
        // brakes from the next one; one that ends the path, at once.
        const auto i = static_cast<std::size_t>(at);
        const int from = i < r.braking.size() && r.braking[i] ? at : at + 1;
        const int steep = e == Event::kStop    ? SteepFallInForce(r, dec, from, INT32_MAX)
                          : e == Event::kPause && at > static_cast<int>(n) ? SteepFallInForce(r, dec, at, at + kHold)
                                                                           : SteepEventStart(r, dec);
        if (steep >= 0) {
          ADD_FAILURE() << what << ": cycle " << steep << " falls from " << r.velocity[steep - 1] << " to "
                        << r.velocity[steep] << " pulses/s, the deceleration allows " << dec / 1000 << " a cycle";
          ++failed;
        }
        if (FallsSteeper(r, dec, what)) ++failed;
        for (int m = 0; m < 3; ++m) {
          if (e == Event::kStop) {
            EXPECT_LE(r.end[m], target[m]) << what << ", member " << m;
          } else {
            EXPECT_EQ(r.end[m], target[m]) << what << ", member " << m;
          }
        }
      }
    }
  }
  EXPECT_GT(ends, 0) << "no hand-over ended";
}

// The driver's plans for the blend-time paths of the end-to-end sweep that
// braked too hard (VelHigh, Acc, Dec, blend time), three members on one
// straight way.
INSTANTIATE_TEST_SUITE_P(
    Paths, BlendTimeEvents,
    ::testing::Values(
        // 19,140, 499,867, 449,793, 40 ms: the hand-over into the last
        // segment, whose fall is steeper than the deceleration.
        HandOverPath{"TwoLines",
                     {{{2592, 778, 1555}, 19140, 503684, 455714, 0},
                      {{3854, 1156, 2312}, 19140, 478500, 478500, 383},
                      {{}, 0, 0, 455714, 401}}},
        // 10,675, 125,565, 138,769, 78 ms: a stop into the last segment
        // right after the hand-over.
        HandOverPath{"TwoSlowLines",
                     {{{1960, 588, 1176}, 10675, 127083, 140460, 0},
                      {{1606, 482, 964}, 10675, 136858, 136858, 417},
                      {{}, 0, 0, 140460, 405}}},
        // 20,169, 248,656, 508,290, 92 ms: hand-overs softer than the
        // deceleration.
        HandOverPath{"ThreeLines",
                     {{{2010, 603, 1206}, 20169, 245963, 504225, 0},
                      {{1751, 525, 1051}, 20169, 219228, 219228, 928},
                      {{1211, 363, 727}, 20169, 315140, 310292, 656},
                      {{}, 0, 0, 504225, 403}}},
        // 10,561, 173,660, 153,946, 98 ms.
        HandOverPath{"FourLines",
                     {{{834, 250, 500}, 10561, 176016, 155308, 0},
                      {{555, 167, 333}, 10561, 188589, 188589, 296},
                      {{520, 156, 312}, 8874, 203096, 240022, 233},
                      {{819, 246, 491}, 10561, 170338, 140857, 280},
                      {{}, 0, 0, 155308, 359}}},
        // 32,543, 375,211, 333,680, 74 ms: falls three times the
        // deceleration, and each one's rise slower than the fall before.
        HandOverPath{"SixLines",
                     {{{1792, 538, 1075}, 24086, 378406, 332071, 0},
                      {{1222, 367, 733}, 19890, 813575, 1003583, 289},
                      {{1427, 428, 856}, 21496, 707456, 663000, 299},
                      {{1254, 376, 752}, 20146, 813575, 895666, 258},
                      {{1561, 468, 937}, 22481, 650860, 592529, 343},
                      {{1466, 440, 880}, 21788, 677979, 702531, 360},
                      {{}, 0, 0, 330121, 719}}}),
    [](const ::testing::TestParamInfo<HandOverPath>& i) { return std::string(i.param.name); });

// A short segment that takes over can reach its own final ramp (its stop,
// or its fall to the next segment) while the one it took over from still
// falls: its rise, planned to last as long as that fall, ends a cycle or
// two earlier. It holds its velocity until that one has ended and only
// then ramps down onto its end, from the group's velocity: the two never
// fall at once, and the group falls within the deceleration (the sum of
// the rates of a hand-over) at every cycle.
class ShortTakeOvers : public ::testing::TestWithParam<HandOverPath> {};

TEST_P(ShortTakeOvers, AFinalRampWaitsForTheSegmentBeforeToEnd) {
  const HandOverPath& p = GetParam();
  const std::vector<std::int32_t> target = PathEnd(p.plan);
  const Recorded r = RunWith(p, Event::kNone, -1, 0);
  ASSERT_TRUE(r.ended);
  const int steep = SteepFallInForce(r, p.plan.front().dec, 1, INT32_MAX);
  EXPECT_EQ(steep, -1) << "cycle " << steep << " falls from " << (steep > 0 ? r.velocity[steep - 1] : 0) << " to "
                       << (steep > 0 ? r.velocity[steep] : 0);
  for (int m = 0; m < 3; ++m) EXPECT_EQ(r.end[m], target[m]) << "member " << m;
}

// The driver's plans (VelHigh, Acc, Dec, blend time; three members on one
// straight way).
INSTANTIATE_TEST_SUITE_P(
    Paths, ShortTakeOvers,
    ::testing::Values(
        // 17,954, 1,371,324, 717,068, 90 ms: the last line's stop (the
        // words these calls send are checked in group_paths_test.cpp).
        HandOverPath{"ShortLastLine",
                     {{{1985, 596, 1191}, 17954, 1496166, 748083, 0},
                      {{197, 59, 118}, 11983, 1795400, 2992333, 54},
                      {{313, 94, 188}, 17954, 1122125, 704882, 102},
                      {{}, 0, 0, 748083, 215}}},
        // 78,088, 699,978, 7,194,258, 60 ms: the third line's fall to the
        // fourth.
        HandOverPath{"ShortThirdLine",
                     {{{125, 38, 75}, 9203, 697214, 7808800, 0},
                      {{547, 164, 328}, 51201, 5120100, 836636, 51},
                      {{71, 21, 43}, 23186, 39044000, 25600500, 52},
                      {{372, 112, 223}, 65184, 32592000, 7728666, 35},
                      {{}, 0, 0, 8148000, 260}}},
        // 9,093, 167,779, 729,646, 72 ms: the third line, held below its
        // velocity beside the second's fall, goes on from the group's
        // velocity once that one has ended (it dropped 1,026 pulses/s in
        // a cycle, 135 % of the deceleration).
        HandOverPath{"HeldBelowItsVelocity",
                     {{{42, 13, 25}, 2610, 168388, 757750, 0},
                      {{343, 103, 206}, 9093, 568312, 153529, 23},
                      {{83, 25, 50}, 9093, 1136625, 1010333, 41},
                      {{}, 0, 0, 757750, 54}}},
        // 13,208, 1,661,305, 1,892,418, 54 ms.
        HandOverPath{"SixShortLines",
                     {{{156, 47, 94}, 13208, 1651000, 2201333, 0},
                      {{443, 133, 266}, 13208, 1100666, 1100666, 80},
                      {{313, 94, 188}, 13208, 550333, 528320, 166},
                      {{283, 85, 170}, 13208, 600363, 574260, 152},
                      {{60, 18, 36}, 13208, 3302000, 3302000, 27},
                      {{}, 0, 0, 2201333, 39}}}),
    [](const ::testing::TestParamInfo<HandOverPath>& i) { return std::string(i.param.name); });


// Whether segment `j` of a plan is shorter than its own plan asks: its
// rise (beside the fall of the one before, which lasts 2 dd / v of that
// one, the travel of the whole hand-over when it reaches its velocity
// within it), its final ramp (its fall to the next segment over that
// one's distance, or the path's stop) and two cycles' travel. Such a
// segment cannot keep the rates: it runs as the distance asks, onto its
// end.
bool AsksForMore(const HandOverPath& p, int j) {
  if (j < 0 || static_cast<std::size_t>(j) + 1 >= p.plan.size()) return false;
  const auto at = static_cast<std::size_t>(j);
  const Planned& s = p.plan[at];
  double sum = 0.0;
  for (const std::int32_t d : s.line) sum += static_cast<double>(d) * d;
  const double v = s.vd;
  const double rise = s.acc > 0 ? v * v / (2.0 * s.acc) : 0.0;
  const double beside = at > 0 && p.plan[at - 1].vd > 0 ? 2.0 * s.dd / p.plan[at - 1].vd : 0.0;
  const double during = s.acc > 0 && v / s.acc <= beside ? v * beside - rise : rise;
  return during + p.plan[at + 1].dd + v * 0.002 > std::floor(std::sqrt(sum));
}

// A short last line entered at the sum of a hand-over that has not the
// room to lower onto its own velocity and stop after it: it ramps down
// onto the path's end from the group's velocity at once. Lowered first, it
// reached the end still at its velocity and came to rest from there in
// one cycle. (Its line is shorter than its ramps from that sum ask, so its
// stop is fitted to the distance left: the rate is not judged here.)
class ShortLastLines : public ::testing::TestWithParam<HandOverPath> {};

TEST_P(ShortLastLines, ComeToRestFromTheirLastCycle) {
  const HandOverPath& p = GetParam();
  const std::vector<std::int32_t> target = PathEnd(p.plan);
  const Recorded r = RunWith(p, Event::kNone, -1, 0);
  ASSERT_TRUE(r.ended);
  ASSERT_FALSE(r.velocity.empty());
  // The last moving cycle within a pulse a cycle, as a stop's last step.
  EXPECT_LE(r.velocity.back(), 1000) << "pulses/s in the last moving cycle";
  EXPECT_FALSE(r.stepped_back);
  for (int m = 0; m < 3; ++m) EXPECT_EQ(r.end[m], target[m]) << "member " << m;
}

// The driver's plans (VelHigh, Acc, Dec, blend time; three members on one
// straight way), each of which ended at 1,859 to 2,283 pulses/s.
INSTANTIATE_TEST_SUITE_P(
    Paths, ShortLastLines,
    ::testing::Values(
        // 10,097, 182,668, 97,030, 42 ms.
        HandOverPath{"FourLines",
                     {{{498, 149, 299}, 6862, 180303, 97086, 0},
                      {{530, 159, 318}, 7083, 240404, 228733, 103},
                      {{79, 24, 47}, 2732, 1262125, 3541500, 7},
                      {{37, 11, 22}, 1859, 5048500, 1366000, 3},
                      {{}, 0, 0, 92950, 18}}},
        // 5,012, 412,629, 169,003, 74 ms.
        HandOverPath{"FourSlowLines",
                     {{{136, 41, 82}, 5012, 417666, 167066, 0},
                      {{78, 23, 47}, 3546, 313250, 417666, 30},
                      {{210, 63, 126}, 5012, 227818, 154173, 41},
                      {{23, 7, 14}, 1910, 1253000, 2506000, 5},
                      {{}, 0, 0, 159166, 11}}},
        // 7,729, 599,607, 265,060, 86 ms.
        HandOverPath{"SixShortLines",
                     {{{20, 6, 12}, 2237, 644083, 257633, 0},
                      {{31, 9, 19}, 2778, 1932250, 1118500, 3},
                      {{20, 6, 12}, 2237, 3864500, 1389000, 3},
                      {{29, 9, 17}, 2663, 3864500, 1118500, 3},
                      {{131, 39, 79}, 7729, 772900, 242090, 15},
                      {{21, 6, 13}, 2283, 3864500, 3864500, 8},
                      {{}, 0, 0, 285375, 9}}}),
    [](const ::testing::TestParamInfo<HandOverPath>& i) { return std::string(i.param.name); });

// The group's settings of a drawn blend-time path.
struct BlendTimeSettings {
  std::int32_t vd, acc, dec, blend_ms;
};

// A blend-time path of two to six lines along one straight way, planned
// by the driver's own planner as it plans each segment it queues: the
// first one on the group's rates, every later one over the blend time,
// and the end entry.
HandOverPath PlanWithTheDriver(const BlendTimeSettings& g, const std::vector<std::vector<std::int32_t>>& lines) {
  tessa::PathPlanSettings set;
  set.profile = tessa::ProfileSet{0, static_cast<std::uint32_t>(g.vd), static_cast<std::uint32_t>(g.acc),
                                  static_cast<std::uint32_t>(g.dec), 0, 50.0f};
  set.blend_time = static_cast<std::uint32_t>(g.blend_ms);
  set.max_acc = INT32_MAX;
  set.max_vel = INT32_MAX;
  tessa::PathBlendState state;
  tessa::ResetPathBlend(state);
  bool use_fl = false;
  HandOverPath path{"drawn", {}};
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    tessa::PathSegmentPlan seg;
    seg.fh = g.vd;
    if (i < lines.size()) {
      double sum = 0.0;
      for (const std::int32_t d : lines[i]) sum += static_cast<double>(d) * d;
      seg.code = 1;
      seg.length = static_cast<std::uint32_t>(std::sqrt(sum));
      seg.blend_mode = i == 0 ? tessa::kBlendMerge : tessa::kBlendTimed;
      seg.first = i == 0;
    }
    tessa::MoveProfile p{};
    EXPECT_EQ(tessa::PlanPathSegment(p, set, seg, use_fl, state), MVX_SUCCESS) << "segment " << i;
    const std::vector<std::int32_t> line = i < lines.size() ? lines[i] : std::vector<std::int32_t>{};
    path.plan.push_back(Planned{line, p.drive_vel, p.acc, p.dec, p.dec_distance});
  }
  return path;
}

// Rates from about 10 to 100 times the velocity a second, blend times of
// 10 to 100 ms and lines from a few cycles' travel to a few hundred.
BlendTimeSettings DrawSettings(fwsweep::Rng& rng) {
  BlendTimeSettings g;
  g.vd = static_cast<std::int32_t>(std::lround(rng.LogUniform(5000, 80000)));
  g.acc = static_cast<std::int32_t>(std::lround(g.vd / rng.LogUniform(0.01, 0.12)));
  g.dec = static_cast<std::int32_t>(std::lround(g.vd / rng.LogUniform(0.01, 0.12)));
  g.blend_ms = 2 * static_cast<std::int32_t>(rng.Int(5, 50));
  return g;
}

std::vector<std::vector<std::int32_t>> DrawLines(fwsweep::Rng& rng, std::int32_t vd) {
  const int n = static_cast<int>(rng.Int(2, 6));
  const double reach = vd * rng.Uniform(0.05, 0.5);
  std::vector<std::vector<std::int32_t>> lines;
  for (int i = 0; i < n; ++i) {
    const double d = std::max(20.0, std::round(reach / n * rng.LogUniform(0.1, 2.0)));
    lines.push_back({static_cast<std::int32_t>(d), static_cast<std::int32_t>(std::lround(0.3 * d)),
                     static_cast<std::int32_t>(std::lround(0.6 * d))});
  }
  return lines;
}

std::string Describe(const BlendTimeSettings& g, const HandOverPath& p) {
  std::string s = "VelHigh " + std::to_string(g.vd) + ", Acc " + std::to_string(g.acc) + ", Dec " +
                  std::to_string(g.dec) + ", blend time " + std::to_string(g.blend_ms) + " ms; planned";
  for (const Planned& r : p.plan) {
    s += " {";
    for (const std::int32_t d : r.line) s += std::to_string(d) + " ";
    s += "| " + std::to_string(r.vd) + " " + std::to_string(r.acc) + " " + std::to_string(r.dec) + " " +
         std::to_string(r.dd) + "}";
  }
  return s;
}

// Random blend-time paths as the driver plans them, run tick by tick: at
// every cycle the group falls within its deceleration (the sum of both
// segments' rates during a hand-over, the end entry's for the path's final
// stop), no member steps back, the path comes to rest from its last cycle
// and ends on its target. MVX_SWEEP_CASES draws more of them,
// MVX_SWEEP_SEED others.
TEST(BlendTimeScan, DriverPlannedPathsFallWithinTheDecelerationAndEndOnTarget) {
  const std::uint64_t seed = fwsweep::RunSeed();
  const int cases = fwsweep::RunCases(150);
  int failed = 0;
  int beyond_the_plan = 0;
  for (int k = 0; k < cases && failed < 10; ++k) {
    fwsweep::Rng rng(seed, static_cast<std::uint64_t>(k));
    const BlendTimeSettings g = DrawSettings(rng);
    const HandOverPath p = PlanWithTheDriver(g, DrawLines(rng, g.vd));
    const std::vector<std::int32_t> target = PathEnd(p.plan);
    const Recorded r = RunWith(p, Event::kNone, -1, 0);
    // The group's deceleration as the first segment has it; the path's
    // final stop, once the last hand-over has ended, on the one the driver
    // re-timed for it (the end entry's).
    const std::int32_t dec = p.plan.front().dec;
    int alone = static_cast<int>(r.handover.size());
    while (alone > 0 && r.handover[static_cast<std::size_t>(alone) - 1] == 0) --alone;
    const std::int32_t final_dec = std::max(dec, p.plan.back().dec);
    // A fall into a hand-over may start a cycle before the segment that
    // takes over rises beside it: that cycle is judged at the hand-over's
    // rate (a step still open: the rise should start with the fall).
    const auto rate_at = [&](std::size_t i) {
      const std::int32_t next = i + 1 < r.handover.size() ? r.handover[i + 1] : 0;
      return std::max({static_cast<int>(i) < alone + 2 ? dec : final_dec, r.handover[i - 1], r.handover[i], next});
    };
    int steep = -1;
    for (std::size_t i = 1; i < r.velocity.size() && steep < 0; ++i) {
      const double v = r.velocity[i - 1];
      if (v - r.velocity[i] <= rate_at(i) * 1.01 / 1000.0 + 2.0) continue;
      if (AsksForMore(p, r.segment[i - 1]) || AsksForMore(p, r.segment[i])) {
        ++beyond_the_plan;
        break;
      }
      steep = static_cast<int>(i);
    }
    // It comes to rest from its last cycle within a few steps of the
    // stop's rate (or a pulse a cycle), never from a velocity held onto
    // the end.
    const double last = r.velocity.empty() ? 0.0 : r.velocity.back();
    const bool held_onto_end = !r.segment.empty() && last > std::max(3.0 * final_dec / 1000.0 + 2.0, 1000.0) &&
                               !AsksForMore(p, r.segment.back());
    bool off = !r.ended || r.stepped_back || held_onto_end;
    for (int m = 0; m < 3; ++m) off = off || r.end[m] != target[m];
    if (steep < 0 && !off) continue;
    ++failed;
    std::string what = fwsweep::Where(seed, k) + ": " + Describe(g, p);
    if (steep >= 0) {
      const auto i = static_cast<std::size_t>(steep);
      const std::int32_t rate = rate_at(i);
      what += "; cycle " + std::to_string(steep) + " falls from " + std::to_string(r.velocity[i - 1]) + " to " +
              std::to_string(r.velocity[i]) + " pulses/s, the rate allows " + std::to_string(rate / 1000) + " (" +
              std::to_string((r.velocity[i - 1] - r.velocity[i]) * 100 / std::max(1, rate / 1000)) + " %)";
    }
    if (held_onto_end) what += "; its last cycle runs at " + std::to_string(r.velocity.back()) + " pulses/s";
    ADD_FAILURE() << what << (r.stepped_back ? "; a member stepped back" : "") << "; ended " << r.ended << " at "
                  << r.end[0] << " " << r.end[1] << " " << r.end[2] << " for " << target[0] << " " << target[1] << " "
                  << target[2];
  }
  // Plans with a segment shorter than its own ramps ask (see AsksForMore):
  // the card brakes there as the distance left asks, still onto the path's
  // end and never back; they are counted, not judged by the rate.
  RecordProperty("plans_beyond_the_rate", beyond_the_plan);
  std::printf("%d of %d plans ask for more than the rate (sweep seed %llu)\n", beyond_the_plan, cases,
              static_cast<unsigned long long>(seed));
}

}  // namespace
}  // namespace grouptest
