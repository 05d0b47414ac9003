// The encoder index and the hand wheel tick by tick: the stand-ins alone,
// then on a running card, where the index shows in the axis status register
// and the motion I/O word, stops an index search of homing, and the hand
// wheel counts in the external pulse-input counter that a hand-wheel axis
// and a gear on master 255 follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "axis_card.h"
#include "simcard/firmware/machine_inputs.h"
#include "simcard/firmware/register_model.h"

namespace axcmdtest {
namespace {

constexpr std::uint8_t kA7 = 0xA7;
constexpr std::uint32_t kOk = MVX_SUCCESS;

// ---- The stand-ins alone ----

TEST(EncoderIndexStandIn, MarksEverySpacingCountsBothWays) {
  struct Row {
    std::vector<std::int32_t> travels;
    std::vector<bool> lines;
  };
  const Row rows[] = {
      {{400, 400, 400, 400, 400}, {false, false, true, false, true}},  // 1200, 2000 pass 1000 and 2000
      {{1000, 1000}, {true, true}},                                     // landing on each mark
      {{500, -400, -100, -1, 1}, {false, false, true, false, true}},    // back onto 0, off it, onto it
      {{-1, -998, -1, -1}, {false, false, true, false}},                // leaving 0 backwards is no mark
      {{-1500}, {true}},                                                // -1000
      {{2500}, {true}},                                                 // two marks in one cycle: one line
      {{0, 0}, {false, false}},                                         // standing on mark 0
  };
  for (const Row& r : rows) {
    EncoderIndex e;
    e.SetSpacing(1000);
    std::vector<bool> got;
    for (std::int32_t t : r.travels) got.push_back(e.Turn(t));
    EXPECT_EQ(got, r.lines) << ::testing::PrintToString(r.travels);
  }
  EncoderIndex none;
  none.SetSpacing(0);
  EXPECT_FALSE(none.Turn(5000));
  none.SetSpacing(-5);
  EXPECT_EQ(none.Spacing(), 0);
}

TEST(HandWheelStandIn, TurnsItsCountsAtItsRateWithTheirSign) {
  struct Row {
    std::int64_t counts;
    std::uint32_t rate;
    std::vector<std::int32_t> steps;  // the first cycles
    int cycles;                       // until the turn is done
  };
  const Row rows[] = {
      {2000, 500, {0, 1, 0, 1}, 4000},
      {-7, 3500, {-3, -4}, 2},
      {3, 0, {0}, 3000},                        // the slowest rate is 1 a second
      {5000, 50000000, {1000, 1000}, 5},        // the fastest 1000 a cycle
      {0, 1000, {0}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.counts) + " at " + std::to_string(r.rate));
    HandWheel w;
    w.Turn(r.counts, r.rate);
    std::int64_t sum = 0;
    int cycles = 0;
    std::vector<std::int32_t> first;
    while (w.Remaining() != 0 && cycles < 10000000) {
      const std::int32_t s = w.Step();
      if (first.size() < r.steps.size()) first.push_back(s);
      sum += s;
      ++cycles;
    }
    if (r.counts != 0) {
      EXPECT_EQ(first, r.steps);
    }
    EXPECT_EQ(sum, r.counts);
    EXPECT_EQ(cycles, r.cycles);
    EXPECT_EQ(w.Step(), 0);
  }
  // Turns add up, a turn back takes from what is left.
  HandWheel w;
  w.Turn(100, 1000);
  w.Turn(-30, 1000);
  EXPECT_EQ(w.Remaining(), 70);
  w.Turn(-kMaxHandWheelTurn * 4, 1000);  // cut to the largest turn
  EXPECT_EQ(w.Remaining(), 70 - kMaxHandWheelTurn);
  w.Turn(-kMaxHandWheelTurn, 1000);
  EXPECT_EQ(w.Remaining(), -kMaxHandWheelTurn);
}

// ---- On a running card ----

class MachineCard : public ::testing::Test {
 protected:
  MachineCard() : card(kA7) {
    card.Open(0);
    card.Open(1);
  }

  bool IndexBit(int a) { return card.fw().Registers().AxisBits(a, reg::kAxisStatus, axst::kIndex); }

  // Runs n cycles of a constant-velocity move of axis 0 and keeps, per
  // cycle, the published command position and index bit of the motion I/O
  // word.
  void Run(int n) {
    for (int i = 0; i < n; ++i) {
      card.Tick();
      const AxisStatusBlock st = card.Status(0);
      positions.push_back(st.command_position);
      index.push_back((st.motion_io & mio::kIndex) != 0);
      EXPECT_EQ(IndexBit(0), index.back());
    }
  }

  // The cycles whose published index was on; the index of a cycle is read
  // back from the travel of the cycle before, i.e. between the positions
  // published two cycles and one cycle earlier.
  void ExpectIndexAtMarks(std::int32_t spacing, std::int32_t offset) {
    auto mark_between = [&](std::int32_t from, std::int32_t to) {
      auto below = [&](std::int64_t p) {  // marks at or below p
        const std::int64_t q = p - offset;
        return q >= 0 ? q / spacing : -((-q + spacing - 1) / spacing);
      };
      return to > from ? below(to) > below(from) : below(to - 1) < below(from - 1);
    };
    int marks = 0;
    for (std::size_t i = 2; i < positions.size(); ++i) {
      const bool expected = positions[i - 1] != positions[i - 2] && mark_between(positions[i - 2], positions[i - 1]);
      EXPECT_EQ(index[i], expected) << "cycle " << i << " from " << positions[i - 2] << " to " << positions[i - 1];
      if (expected) {
        ++marks;
        EXPECT_FALSE(index[i - 1]) << "one cycle wide";
      }
    }
    EXPECT_GT(marks, 2);
  }

  AxisCard card;
  std::vector<std::int32_t> positions;
  std::vector<bool> index;
};

TEST_F(MachineCard, TheIndexIsOnForOneCycleAtEveryMarkEitherWay) {
  card.fw().SetIndexSpacing(0, 1000);
  const Profile constant{7000, 7000, 100000, 100000};
  ASSERT_EQ(card.Command(0, VelCmd(1, constant)), kOk);
  Run(600);  // 4200 pulses
  ExpectIndexAtMarks(1000, 0);
  ASSERT_EQ(card.Command(0, AXCMD_STOP_EMG), kOk);
  card.Tick(5);
  positions.clear();
  index.clear();
  ASSERT_EQ(card.Command(0, VelCmd(0xFF, constant)), kOk);
  Run(1200);  // back past 0
  ExpectIndexAtMarks(1000, 0);
  EXPECT_LT(positions.back(), -3000);
  // An axis without an index spacing never shows one.
  EXPECT_FALSE(IndexBit(1));
}

TEST_F(MachineCard, APositionPresetMovesNoMark) {
  card.fw().SetIndexSpacing(0, 1000);
  ASSERT_EQ(card.Command(0, MoveCmd(300)), kOk);
  ASSERT_TRUE(card.RunToReady(0));
  // The counters say 5000 and 5000; the shaft stays 300 past mark 0.
  AxisCommandRecord set = Cmd(AXCMD_SET_CMD_POSITION);
  set.value = 5000;
  ASSERT_EQ(card.Command(0, set), kOk);
  set.type = AXCMD_SET_ACTUAL_POSITION;
  ASSERT_EQ(card.Command(0, set), kOk);
  card.Tick(3);
  EXPECT_FALSE(IndexBit(0));
  ASSERT_EQ(card.Command(0, VelCmd(1, {7000, 7000, 100000, 100000})), kOk);
  Run(600);
  ExpectIndexAtMarks(1000, 5000 - 300);
}

TEST_F(MachineCard, TheIndexLogicInvertsTheLine) {
  card.fw().SetIndexSpacing(0, 1000);
  ASSERT_EQ(card.SetParam(FWP_AX_EZ_LOGIC, 0, 1), kOk);
  card.Tick(2);
  EXPECT_TRUE(IndexBit(0)) << "an active-low index reads active while its line is low";
  ASSERT_EQ(card.Command(0, VelCmd(1, {7000, 7000, 100000, 100000})), kOk);
  int off = 0;
  for (int i = 0; i < 600; ++i) {
    card.Tick();
    if (!IndexBit(0)) ++off;
  }
  EXPECT_EQ(off, 4);  // the marks at 1000, 2000, 3000 and 4000
  ASSERT_EQ(card.SetParam(FWP_AX_EZ_LOGIC, 0, 0), kOk);
  card.Tick(2);
  EXPECT_FALSE(IndexBit(0));
}

// Homing on the card's own index: the index searches stop on the first mark
// in their direction, and the run ends at 0 with one motion-done event.
TEST_F(MachineCard, IndexSearchesStopOnTheNextMarkInTheirDirection) {
  struct Row {
    std::uint8_t mode;
    std::uint8_t direction;
    std::int32_t start;
    std::int32_t mark;  // where the search stops, at or just past
  };
  const Row rows[] = {
      {2, 1, 0, 1000},
      {2, 1, 1500, 2000},
      {2, 0xFF, 1500, 1000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("mode " + std::to_string(r.mode) + " from " + std::to_string(r.start));
    AxisCard c(kA7);
    c.Open(0);
    c.fw().SetIndexSpacing(0, 1000);
    if (r.start != 0) {
      ASSERT_EQ(c.Command(0, MoveCmd(r.start)), kOk);
      ASSERT_TRUE(c.RunToReady(0));
    }
    AxisCommandRecord home = MoveCmd(0, r.direction, {1000, 10000, 100000, 100000});
    home.type = AXCMD_HOME;
    home.sub_argument = r.mode;
    home.speed.decel_distance = 0;
    ASSERT_EQ(c.Command(0, home), kOk);
    c.TakeEvents(0);
    std::int32_t stopped = r.start;
    int motion_done = 0;
    ASSERT_TRUE(c.TickUntil([&] {
      const AxisRecord& ax = c.fw().Axis(0);
      if (ax.state == AXS_HOME_SEARCH) stopped = c.Position(0);
      if (c.TakeEvents(0) & kAxisEventMotionDone) ++motion_done;
      return (ax.mode_flags & kModeHoming) == 0;
    }));
    c.Tick(2);
    if (c.TakeEvents(0) & kAxisEventMotionDone) ++motion_done;
    const std::int32_t past = r.direction == 1 ? stopped - r.mark : r.mark - stopped;
    EXPECT_GE(past, 0) << stopped;
    EXPECT_LT(past, 10) << stopped;
    EXPECT_EQ(c.State(0), AX_STATE_READY);
    EXPECT_EQ(c.Position(0), 0);
    EXPECT_EQ(c.Status(0).actual_position, 0);
    EXPECT_EQ(motion_done, 1);
    EXPECT_EQ(c.LastError(0), kOk);
  }
}

// ---- The hand wheel ----

TEST_F(MachineCard, TheWheelCountsInTheExternalPulseCounterWithItsDirection) {
  card.fw().TurnHandWheel(1500, 1000);
  EXPECT_EQ(card.fw().HandWheelRemaining(), 1500);
  for (int i = 1; i <= 1500; ++i) {
    card.Tick();
    const AxisStatusBlock dev = SharedSnapshot(card.shared().device_status);
    ASSERT_EQ(dev.actual_position, i);
    ASSERT_EQ(dev.actual_change, 1);
    ASSERT_EQ(dev.feedback_direction, 1);
  }
  EXPECT_EQ(card.fw().Registers().ExtPulseCounter(), 1500);
  EXPECT_EQ(card.fw().HandWheelRemaining(), 0);
  card.Tick(10);
  AxisStatusBlock dev = SharedSnapshot(card.shared().device_status);
  EXPECT_EQ(dev.actual_position, 1500);
  EXPECT_EQ(dev.actual_change, 0);
  EXPECT_EQ(dev.feedback_direction, 1);  // the last direction stays

  card.fw().TurnHandWheel(-2000, 4000);
  card.Tick();
  dev = SharedSnapshot(card.shared().device_status);
  EXPECT_EQ(dev.actual_change, -4);
  EXPECT_EQ(dev.feedback_direction, -1);
  card.Tick(600);
  EXPECT_EQ(SharedSnapshot(card.shared().device_status).actual_position, -500);
  EXPECT_EQ(card.fw().Registers().ExtPulseCounter(), -500);
}

TEST_F(MachineCard, AHandWheelAxisMovesTheTurnTimesItsRatio) {
  ASSERT_EQ(card.SetParam(FWP_AX_EXT_PULSE_NUM, 1, 3), kOk);
  AxisCommandRecord m = MoveCmd(0);
  m.type = AXCMD_EXT_DRIVE_MODE2;
  ASSERT_EQ(card.Command(1, m), kOk);
  card.fw().TurnHandWheel(1000, 2000);
  ASSERT_TRUE(card.TickUntil([&] { return card.fw().HandWheelRemaining() == 0; }));
  card.Tick(5);
  EXPECT_EQ(card.Position(1), 3000);
  EXPECT_EQ(card.State(1), AX_STATE_EXT_MPG);
  card.fw().TurnHandWheel(-400, 2000);
  ASSERT_TRUE(card.TickUntil([&] { return card.fw().HandWheelRemaining() == 0; }));
  card.Tick(5);
  EXPECT_EQ(card.Position(1), 1800);
  EXPECT_EQ(card.Position(0), 0) << "the other axis stands";
}

TEST_F(MachineCard, AGearOnMasterTwoFiftyFiveFollowsTheWheel) {
  AxisCommandRecord gear = MoveCmd(0);
  gear.type = AXCMD_GEAR_IN;
  gear.follow.master = kMasterExternalInput;
  gear.follow.options = 0x1;  // the input's counter, as its actual position
  gear.follow.ratio = 0.5f;
  ASSERT_EQ(card.Command(1, gear), kOk);
  EXPECT_EQ(card.State(1), AX_STATE_SYNC);
  card.fw().TurnHandWheel(1001, 3000);
  ASSERT_TRUE(card.TickUntil([&] { return card.fw().HandWheelRemaining() == 0; }));
  card.Tick(5);
  EXPECT_EQ(card.Position(1), 500);  // trunc(0.5 x 1001)
  card.fw().TurnHandWheel(-3001, 3000);
  ASSERT_TRUE(card.TickUntil([&] { return card.fw().HandWheelRemaining() == 0; }));
  card.Tick(5);
  EXPECT_EQ(card.Position(1), -1000);
}

}  // namespace
}  // namespace axcmdtest
