// Inputs that stop a moving axis, tick by tick: the simulated limit, home,
// alarm and emergency inputs set through their parameter ids, and the four
// stop inputs of the axis's input bits set by the input-bit command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "axis_card.h"
#include "simcard/firmware/axis_kernel.h"

namespace axcmdtest {
namespace {

constexpr std::uint8_t kA7 = 0xA7;  // 4 axes
constexpr std::uint32_t kOk = MVX_SUCCESS;

// A velocity move that has reached its driving velocity.
void Cruise(AxisCard& card, std::uint8_t dir = 1) {
  ASSERT_EQ(card.Command(0, VelCmd(dir)), kOk);
  card.Tick(200);
  ASSERT_EQ(card.State(0), AX_STATE_CONTI);
}

std::uint32_t SetInput(AxisCard& card, std::uint16_t id, bool on) { return card.SetParam(id, 0, on ? 1 : 0); }

// Posts the input-bit command for input bit n; the next tick takes it.
void InputBit(AxisCard& card, int n, bool on) {
  AxisCommandRecord in = Cmd(AXCMD_DI_SET_BIT);
  in.channel = static_cast<std::uint16_t>(n);
  in.sub_argument = on ? 1 : 0;
  card.Post(0, in);
}

class InputStops : public ::testing::Test {
 protected:
  InputStops() : card(kA7) { card.Open(0); }
  void Cruise(std::uint8_t dir = 1) { axcmdtest::Cruise(card, dir); }
  std::uint32_t SetInput(std::uint16_t id, bool on) { return axcmdtest::SetInput(card, id, on); }
  void InputBit(int n, bool on) { axcmdtest::InputBit(card, n, on); }
  AxisCard card;
};

// ---- Limits, alarm, emergency ----

TEST(InputReaction, AnInputComingOnStopsAMovingAxisInError) {
  struct Case {
    const char* what;
    std::uint16_t input;
    std::uint8_t dir;
    std::uint32_t react;         // FWP_AX_EL_REACT and FWP_AX_ALM_REACT: 0 at once, 1 decelerating
    std::uint32_t alarm_enable;  // FWP_AX_ALM_ENABLE
    std::uint32_t code;          // 0: the axis moves on
  };
  const Case cases[] = {
      {"positive limit, at once", FWP_AX_SPECIAL_DI_0, 1, 0, 0, MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED},
      {"positive limit, decelerating", FWP_AX_SPECIAL_DI_0, 1, 1, 0, MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED},
      {"negative limit", FWP_AX_SPECIAL_DI_1, 0xFF, 0, 0, MVX_ERR_AX_NEGATIVE_HARD_LIMIT_EXCEEDED},
      {"positive limit behind a negative move", FWP_AX_SPECIAL_DI_0, 0xFF, 0, 0, 0},
      {"negative limit behind a positive move", FWP_AX_SPECIAL_DI_1, 1, 0, 0, 0},
      {"enabled alarm, at once", FWP_AX_SPECIAL_DI_3, 1, 0, 1, MVX_ERR_AX_ALARM_HAPPENED},
      {"enabled alarm, decelerating", FWP_AX_SPECIAL_DI_3, 1, 1, 1, MVX_ERR_AX_ALARM_HAPPENED},
      {"alarm not enabled", FWP_AX_SPECIAL_DI_3, 1, 0, 0, 0},
      {"emergency", FWP_AX_1752, 0xFF, 0, 0, MVX_ERR_AX_EMERGENCY_HAPPENED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AxisCard card(kA7);
    card.Open(0);
    ASSERT_EQ(card.SetParam(FWP_AX_EL_REACT, 0, c.react), kOk);
    ASSERT_EQ(card.SetParam(FWP_AX_ALM_REACT, 0, c.react), kOk);
    ASSERT_EQ(card.SetParam(FWP_AX_ALM_ENABLE, 0, c.alarm_enable), kOk);
    Cruise(card, c.dir);
    card.TakeEvents(0);
    const std::int32_t at = card.Position(0);
    ASSERT_EQ(SetInput(card, c.input, true), kOk);
    if (c.code == 0) {
      card.Tick(100);
      EXPECT_EQ(card.State(0), AX_STATE_CONTI);
      continue;
    }
    ASSERT_TRUE(card.RunToReady(0));
    EXPECT_EQ(card.State(0), AX_STATE_ERROR_STOP);
    EXPECT_EQ(card.LastError(0), c.code);
    EXPECT_EQ(card.TakeEvents(0) & (kAxisEventMotionDone | kAxisEventErrorStop),
              kAxisEventMotionDone | kAxisEventErrorStop);
    const std::int32_t run_on = std::abs(card.Position(0) - at);
    if (c.react == 0) {
      EXPECT_LE(run_on, 8);  // at most the cycle in which it stopped
    } else {
      EXPECT_GT(run_on, 100);  // ramped down from 8000 pulses/s
    }
    // The input still on refuses the next start the same way.
    ASSERT_EQ(card.Command(0, AXCMD_RESET_ERROR), kOk);
    EXPECT_EQ(card.Command(0, VelCmd(c.dir)), c.code);
  }
}

TEST_F(InputStops, OnTheLimitOnlyTheMoveAwayFromItStarts) {
  Cruise();
  ASSERT_EQ(SetInput(FWP_AX_SPECIAL_DI_0, true), kOk);
  ASSERT_TRUE(card.RunToReady(0));
  ASSERT_EQ(card.State(0), AX_STATE_ERROR_STOP);
  ASSERT_EQ(card.Command(0, AXCMD_RESET_ERROR), kOk);
  ASSERT_EQ(card.State(0), AX_STATE_READY);
  EXPECT_EQ(card.Command(0, VelCmd(1)), MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED);
  EXPECT_EQ(card.State(0), AX_STATE_ERROR_STOP);
  ASSERT_EQ(card.Command(0, AXCMD_RESET_ERROR), kOk);
  EXPECT_EQ(card.Command(0, VelCmd(0xFF)), kOk);
  card.Tick(5);
  EXPECT_EQ(card.State(0), AX_STATE_CONTI);
}

TEST_F(InputStops, LimitsWithoutTheirEnableDoNotStop) {
  ASSERT_EQ(card.SetParam(FWP_AX_EL_ENABLE, 0, 0), kOk);
  Cruise();
  ASSERT_EQ(SetInput(FWP_AX_SPECIAL_DI_0, true), kOk);
  card.Tick(50);
  EXPECT_EQ(card.State(0), AX_STATE_CONTI);
}

TEST_F(InputStops, HomeInputDoesNotStopAnOrdinaryMove) {
  Cruise();
  ASSERT_EQ(SetInput(FWP_AX_SPECIAL_DI_2, true), kOk);
  card.Tick(50);
  EXPECT_EQ(card.State(0), AX_STATE_CONTI);
}

// ---- Stop inputs ----

TEST_F(InputStops, OffsetStopEndsExactlyTheOffsetAfterTheEdgeAndOnlyOnce) {
  ASSERT_EQ(card.SetParam(FWP_AX_IN2_STOP_ENABLE, 0, 1), kOk);
  ASSERT_EQ(card.SetParam(FWP_AX_IN2_OFFSET, 0, 500), kOk);
  ASSERT_EQ(card.SetParam(FWP_AX_IN4_STOP_ENABLE, 0, 1), kOk);
  Cruise();
  const std::int32_t edge = card.Position(0);
  InputBit(1, true);
  card.Tick();
  EXPECT_EQ(card.fw().Axis(0).input_stop_position[1], edge);
  EXPECT_EQ(card.State(0), AX_STATE_PTP);
  // A second stop input in the same motion does nothing.
  card.Tick(3);
  InputBit(2, true);
  ASSERT_TRUE(card.RunToReady(0));
  EXPECT_EQ(card.State(0), AX_STATE_READY);
  EXPECT_EQ(card.Position(0), edge + 500);
  EXPECT_EQ(card.fw().Params().axis[0].reset_value, 0.0f);
}

TEST_F(InputStops, ANegativeOffsetCountsAsItsLength) {
  ASSERT_EQ(card.SetParam(FWP_AX_IN2_STOP_ENABLE, 0, 1), kOk);
  ASSERT_EQ(card.SetParam(FWP_AX_IN2_OFFSET, 0, static_cast<std::uint32_t>(-500)), kOk);
  Cruise();
  const std::int32_t edge = card.Position(0);
  InputBit(1, true);
  ASSERT_TRUE(card.RunToReady(0));
  EXPECT_EQ(card.Position(0), edge + 500);
}

TEST_F(InputStops, OffsetStopOfAMoveInItsFinalDecelerationAcceleratesAgain) {
  ASSERT_EQ(card.SetParam(FWP_AX_IN2_STOP_ENABLE, 0, 1), kOk);
  ASSERT_EQ(card.SetParam(FWP_AX_IN2_OFFSET, 0, 3000), kOk);
  ASSERT_EQ(card.Command(0, MoveCmd(5000)), kOk);
  ASSERT_TRUE(card.TickUntil([&] { return card.fw().Axis(0).phase == PH_T_DEC; }, 5000));
  card.Tick(5);
  const std::int32_t edge = card.Position(0);
  InputBit(1, true);
  ASSERT_TRUE(card.RunToReady(0));
  EXPECT_EQ(card.Position(0), edge + 3000);
}

// An S-curve motion slowing down (a decelerating stop, a lowering of its
// velocity, or a move's own final deceleration) and an offset stop input that
// comes on `into` cycles into one phase of it.
enum class SlowDown { kStop, kLower, kFinal };

struct SlowDownRow {
  const char* what;
  bool move;  // a point-to-point move, else a velocity motion
  SlowDown slow;
  std::uint16_t phase;
  int into;
  float jerk_percent;
  bool past_plan;  // the stop has run past the distance it planned by then
};

struct SlowDownRun {
  std::vector<std::int32_t> positions;  // after each cycle from the slow-down on
  std::int32_t edge_position = 0;
  std::int32_t rest_at_edge = 0;        // the generator's remaining distance
  bool ended = false;
};

// Offset 0 runs the slow-down alone, with no input, to its end (a lowering
// to where it reaches its new velocity).
SlowDownRun RunSlowDown(const SlowDownRow& row, std::int32_t offset) {
  AxisCard card(kA7);
  card.Open(0);
  SlowDownRun run;
  EXPECT_EQ(card.SetParam(FWP_AX_JERK_PERCENT, 0, static_cast<std::uint32_t>(row.jerk_percent)), kOk);
  EXPECT_EQ(card.SetParam(FWP_AX_IN2_STOP_ENABLE, 0, 1), kOk);
  EXPECT_EQ(card.SetParam(FWP_AX_IN2_OFFSET, 0, static_cast<std::uint32_t>(offset)), kOk);
  AxisCommandRecord start =
      SCurveMoveCmd(row.move ? 40000 : 0, 1, Profile{2000, 20000, 40000, 40000}, row.jerk_percent);
  if (!row.move) start.type = AXCMD_MOVE_VEL;
  EXPECT_EQ(card.Command(0, start), kOk);
  // A stop or lowering starts from the cruise; a move slows down by itself.
  const std::uint16_t begins = row.slow == SlowDown::kFinal ? MW_DECEL : MW_CONST;
  if (!card.TickUntil([&] { return card.Status(0).motion_status == begins; })) return run;
  if (row.slow == SlowDown::kStop) {
    EXPECT_EQ(card.Command(0, AXCMD_STOP_DEC), kOk);
  } else if (row.slow == SlowDown::kLower) {
    AxisCommandRecord lower = Cmd(AXCMD_CHANGE_VEL);
    lower.speed.driving_velocity = 5000;
    EXPECT_EQ(card.Command(0, lower), kOk);
  }
  const AxisRecord& ax = card.fw().Axis(0);
  int in_phase = -1;
  for (int cycle = 0; cycle < 100000; ++cycle) {
    if (in_phase < 0 && ax.phase == row.phase) in_phase = 0;
    if (in_phase >= 0 && in_phase++ == row.into) {
      run.edge_position = card.Position(0);
      run.rest_at_edge = ax.remaining;
      if (offset != 0) InputBit(card, 1, true);
    }
    card.Tick();
    run.positions.push_back(card.Position(0));
    const bool over = offset == 0 && row.slow == SlowDown::kLower ? ax.phase == PH_S_CONST
                                                                   : card.State(0) == AX_STATE_READY;
    if (over && in_phase > row.into) {
      run.ended = true;
      break;
    }
  }
  return run;
}

TEST(StopInputs, OffsetStopDuringAnSCurveSlowDownKeepsWhatIsUnderWay) {
  // A stop or lowering under way keeps the distance it slows down over: an
  // offset beyond it leaves a stop cycle for cycle as it was, and a lowering
  // runs as it was before the motion ends on the offset; an offset short of
  // it ends the motion there. A move in its own final deceleration ends on
  // the offset either way.
  const SlowDownRow rows[] = {
      {"velocity motion, stop, jerk-up", false, SlowDown::kStop, PH_S_STOP_JERK_UP, 5, 20, false},
      {"velocity motion, stop, constant deceleration", false, SlowDown::kStop, PH_S_STOP_DEC, 100, 20, false},
      {"velocity motion, stop, jerk-down", false, SlowDown::kStop, PH_S_STOP_JERK_DOWN, 5, 20, false},
      // (A stop shaped in whole cycles covers the distance it plans: late in
      // a stop at 5 % it still has some of its own left to keep.)
      {"velocity motion, stop at 5 %, late in its constant deceleration", false, SlowDown::kStop, PH_S_STOP_DEC, 390,
       5, false},
      {"velocity motion, lowering, jerk-up", false, SlowDown::kLower, PH_S_LOWER_JERK_UP, 5, 20, false},
      {"velocity motion, lowering, constant deceleration", false, SlowDown::kLower, PH_S_LOWER_DEC, 100, 20, false},
      {"velocity motion, lowering, jerk-down", false, SlowDown::kLower, PH_S_LOWER_JERK_DOWN, 5, 20, false},
      {"move, stop, constant deceleration", true, SlowDown::kStop, PH_S_STOP_DEC, 100, 20, false},
      {"move, lowering, constant deceleration", true, SlowDown::kLower, PH_S_LOWER_DEC, 100, 20, false},
      {"move, final jerk-up", true, SlowDown::kFinal, PH_S_DEC_JERK_UP, 5, 20, false},
      {"move, final constant deceleration", true, SlowDown::kFinal, PH_S_DEC, 100, 20, false},
      {"move, final jerk-down", true, SlowDown::kFinal, PH_S_DEC_JERK_DOWN, 5, 20, false},
  };
  for (const SlowDownRow& row : rows) {
    SCOPED_TRACE(row.what);
    const SlowDownRun alone = RunSlowDown(row, 0);
    ASSERT_TRUE(alone.ended) << "the phase never came, or the slow-down never ended";
    ASSERT_EQ(alone.rest_at_edge < 0, row.past_plan);
    const std::int32_t beyond = 20000;
    const std::int32_t short_of = (alone.positions.back() - alone.edge_position) / 2;
    for (std::int32_t o : {beyond, short_of}) {
      SCOPED_TRACE(::testing::Message() << "offset " << o);
      const SlowDownRun run = RunSlowDown(row, o);
      if (!run.ended) {
        ADD_FAILURE() << "did not end";
        continue;
      }
      EXPECT_TRUE(std::is_sorted(run.positions.begin(), run.positions.end())) << "a pulse backward";
      const std::int32_t end = run.positions.back();
      const std::int32_t at_offset = run.edge_position + o;
      if (row.past_plan) {
        EXPECT_EQ(end, run.edge_position);  // no distance of its own left to keep
      } else if (row.slow == SlowDown::kStop && o == beyond) {
        EXPECT_EQ(end, alone.positions.back());
        EXPECT_EQ(run.positions.size(), alone.positions.size());
        EXPECT_EQ(run.positions, alone.positions);
      } else {
        if (row.slow == SlowDown::kLower && o == beyond) {
          EXPECT_TRUE(run.positions.size() > alone.positions.size() &&
                      std::equal(alone.positions.begin(), alone.positions.end(), run.positions.begin()))
              << "the lowering did not run as it was";
        }
        EXPECT_EQ(end, at_offset);
      }
    }
  }
}

// An offset stop in any part of a move's own final S-curve deceleration,
// its constant deceleration too, accelerates again to cover the offset: in
// the constant deceleration it crept on at the velocity it had (2,000
// pulses/s) over the whole 20,000 pulses.
TEST(StopInputs, OffsetStopInAnyPartOfTheFinalDecelerationDoesNotCrawl) {
  for (std::uint16_t phase : {PH_S_DEC_JERK_UP, PH_S_DEC, PH_S_DEC_JERK_DOWN}) {
    SCOPED_TRACE(::testing::Message() << "phase 0x" << std::hex << phase);
    const SlowDownRow row{"move, final deceleration", true, SlowDown::kFinal, phase, 5, 20, false};
    const SlowDownRun run = RunSlowDown(row, 20000);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.positions.back(), run.edge_position + 20000);
    // 20,000 pulses at up to 20,000 pulses/s, with ramps of half a second.
    EXPECT_LT(run.positions.size(), 3000u);
  }
}

TEST(StopInputs, PlainStopDeceleratesWithTheKillDecelerationOrStopsAtOnce) {
  struct Case {
    std::uint32_t react;
    bool decelerates;
  };
  for (const Case& c : {Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE(c.react);
    AxisCard card(kA7);
    card.Open(0);
    ASSERT_EQ(card.SetParam(FWP_AX_IN2_STOP_ENABLE, 0, 1), kOk);
    ASSERT_EQ(card.SetParam(FWP_AX_IN2_STOP_REACT, 0, c.react), kOk);
    ASSERT_EQ(card.SetParam(FWP_AX_KILL_DEC, 0, 1000000), kOk);
    Cruise(card);
    const std::int32_t edge = card.Position(0);
    InputBit(card, 1, true);
    ASSERT_TRUE(card.RunToReady(0));
    EXPECT_EQ(card.State(0), AX_STATE_READY);
    EXPECT_EQ(card.fw().Params().axis[0].reset_value, 1.0f);
    const std::int32_t run_on = card.Position(0) - edge;
    if (c.decelerates) {
      // Ramped down at 1,000,000 pulses/s^2 from 8000: about 32 pulses.
      EXPECT_GT(run_on, 16);
      EXPECT_LT(run_on, 64);
      EXPECT_EQ(card.fw().Axis(0).image.speed.deceleration, 1000000);
    } else {
      EXPECT_LE(run_on, 8);
    }
  }
}

TEST_F(InputStops, StopInputLogicAndEdges) {
  // Logic 1: the input is active while its bit is 0, so a falling bit stops.
  ASSERT_EQ(card.SetParam(FWP_AX_IN2_STOP_ENABLE, 0, 1), kOk);
  ASSERT_EQ(card.SetParam(FWP_AX_IN2_STOP_LOGIC, 0, 1), kOk);
  InputBit(1, true);
  card.Tick();
  Cruise();
  InputBit(1, true);  // no change: nothing happens
  card.Tick(20);
  EXPECT_EQ(card.State(0), AX_STATE_CONTI);
  InputBit(1, false);
  ASSERT_TRUE(card.RunToReady(0));
  EXPECT_EQ(card.State(0), AX_STATE_READY);
}

TEST_F(InputStops, StopInputOfAHomingAxisEndsTheRunWithoutTheReset) {
  ASSERT_EQ(card.SetParam(FWP_AX_IN2_STOP_ENABLE, 0, 1), kOk);
  AxisCommandRecord home = MoveCmd(0, 1, {1000, 10000, 100000, 100000});
  home.type = AXCMD_HOME;
  home.sub_argument = 1;  // limit search, no limit ever comes
  ASSERT_EQ(card.Command(0, home), kOk);
  card.Tick(300);
  InputBit(1, true);
  ASSERT_TRUE(card.TickUntil([&] { return (card.fw().Axis(0).mode_flags & kModeHoming) == 0; }, 5000));
  card.Tick();
  EXPECT_EQ(card.State(0), AX_STATE_READY);
  EXPECT_GT(card.Position(0), 0);
}

TEST_F(InputStops, StopTargetIsTheAxisOrTheMasterThatExists) {
  struct Case {
    std::uint8_t mode;
    std::uint8_t master;
    int target;
  };
  const Case cases[] = {
      {kAxisModeNormal, 2, 1},
      {kAxisModeGear, 2, 2},
      {kAxisModeCam, 3, 3},
      {kAxisModeGantry, 4, -1},  // the model has four axes
      {kAxisModeGear, kMasterExternalInput, -1},
  };
  for (const Case& c : cases) {
    AxisRecord& r = card.fw().Axis(1);
    r.follow_mode = c.mode;
    r.image.follow.master = c.master;
    bool is_group = true;
    EXPECT_EQ(AxisKernel(card.fw()).FwResolveStopTarget(1, is_group), c.target)
        << int{c.mode} << " " << int{c.master};
    EXPECT_FALSE(is_group);
  }
}

}  // namespace
}  // namespace axcmdtest
