// Homing tick by tick: a simulated machine around axis 0 (a home switch, two
// limit switches and an encoder index at fixed positions) sets the axis's
// simulated inputs from its command position after every tick, the way the
// sensors of a real axis would; every home mode then has to find its
// reference through its own sections and end at 0.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "axis_card.h"
#include "ramp_judge.h"
#include "simcard/firmware/homing.h"

namespace axcmdtest {
namespace {

constexpr std::uint8_t kA7 = 0xA7;
constexpr std::uint32_t kOk = MVX_SUCCESS;
constexpr std::int32_t kCross = 2000;

// Where the sensors are, in pulses of the command position.
struct Machine {
  std::int32_t start = 0;
  std::int32_t org_lo = 5000, org_hi = 6000;  // home switch active in [lo, hi]
  std::int32_t pel = 20000;                   // positive limit active at and above
  std::int32_t mel = -20000;                  // negative limit active at and below
  // Index active for 4 pulses from 700 in every 1000. (Not from 500: the
  // home search's stop at its rate runs exactly 500 pulses past the switch's
  // edge, so that it would end on an index, and every crossing of 2000 from
  // there on the next one.)
  static bool Index(std::int32_t p) {
    const std::int32_t m = ((p % 1000) + 1000) % 1000;
    return m >= 700 && m < 704;
  }
};

// One section of a run as it started: its state and direction.
struct Section {
  std::uint16_t state;  // AXS_HOME_SEARCH or AXS_HOME_MOVE
  int direction;
  bool operator==(const Section& o) const { return state == o.state && direction == o.direction; }
};
constexpr Section S(int d) { return {AXS_HOME_SEARCH, d}; }
constexpr Section M(int d) { return {AXS_HOME_MOVE, d}; }

std::string Describe(const std::vector<Section>& v) {
  std::string s;
  for (const Section& x : v) s += std::string(x.state == AXS_HOME_SEARCH ? "S" : "M") + (x.direction > 0 ? "+ " : "- ");
  return s;
}

class HomingCard {
 public:
  HomingCard() : card(kA7) {
    card.Open(0);
    // Crossings run with the second home speed block: 1000 to 5000 pulses/s.
    AxisCommandRecord second = MoveCmd(kCross, 1, {1000, 5000, 100000, 100000});
    SetHomeParams(second.speed);
    EXPECT_EQ(card.SetParam(FWP_AX_HOME_CROSS_DIS, 0, kCross), kOk);
  }

  void SetHomeParams(const SpeedBlock& b) {
    SharedBlock& sh = card.shared();
    SystemCommandBlock c{};
    c.id = FWP_AX_HOME_PARAMS;
    c.index = 0;
    c.set_flag = 1;
    c.word_count = 6;
    std::memcpy(c.data, &b, sizeof b);
    SharedStore(&sh.system_command, &c, sizeof c);
    HostPost(sh.system_handshake, kSystemPosted);
    card.fw().ProcessSystemCommand();
    EXPECT_EQ(SharedField(sh.system_command.result), kOk);
  }

  // Puts the axis at the machine's start position with its inputs as the
  // sensors there say.
  void Place(const Machine& m) {
    machine = m;
    AxisCommandRecord set = Cmd(AXCMD_SET_CMD_POSITION);
    set.value = m.start;
    ASSERT_EQ(card.Command(0, set), kOk);
    Sense();
    card.Tick();
  }

  static AxisCommandRecord HomeCmd(std::uint8_t mode, std::uint8_t dir = 1) {
    AxisCommandRecord r = MoveCmd(0, dir, {1000, 10000, 100000, 100000});
    r.type = AXCMD_HOME;
    r.sub_argument = mode;
    r.speed.decel_distance = 0;
    return r;
  }

  // The sensors at the axis's position into the simulated inputs; each
  // change runs the input reaction, as a change through the parameter ids
  // does. The index has no simulated input id: it goes into the register
  // model, and the reaction runs through a write of the latch input.
  void Sense() {
    const std::int32_t p = card.fw().Shadow().axis_status[0].command_position;
    SetInput(FWP_AX_SPECIAL_DI_0, p >= machine.pel, pel_);
    SetInput(FWP_AX_SPECIAL_DI_1, p <= machine.mel, mel_);
    SetInput(FWP_AX_SPECIAL_DI_2, p >= machine.org_lo && p <= machine.org_hi, org_);
    const bool ez = Machine::Index(p);
    if (ez != ez_) {
      ez_ = ez;
      card.fw().Registers().SetAxisStatusBits(0, axst::kIndex, ez);
      EXPECT_EQ(card.SetParam(FWP_AX_1754, 0, 0), kOk);
    }
  }

  // One tick of the card and of the machine; records section starts and
  // motion-done events.
  void Step() {
    card.Tick();
    const AxisRecord& r = card.fw().Axis(0);
    if (judge != nullptr) {
      judge->Cycle(r.velocity, card.Position(0), "tick " + std::to_string(ticks) + " phase " + std::to_string(r.phase));
    }
    const std::uint8_t asked = r.change_request;
    Sense();
    NoteInputStop(asked);
    if (r.state != prev_state_ && (r.state == AXS_HOME_SEARCH || r.state == AXS_HOME_MOVE)) {
      sections.push_back({r.state, r.image.speed.direction == 1 ? 1 : -1});
    }
    if (prev_state_ != AXS_READY && r.state == AXS_READY) last_section_end = ticks;
    prev_state_ = r.state;
    const std::uint32_t ev = card.TakeEvents(0);
    events |= ev;
    if (ev & kAxisEventMotionDone) {
      ++motion_done;
      motion_done_tick = ticks;
    }
    ++ticks;
  }

  bool Homing() { return (card.fw().Axis(0).mode_flags & kModeHoming) != 0; }

  // An input that has just stopped the section, for the judge: at the
  // section's deceleration, or at once.
  // (`asked`: the change request before the input.)
  void NoteInputStop(std::uint8_t asked) {
    const AxisRecord& r = card.fw().Axis(0);
    if (judge == nullptr || r.change_request == asked) return;
    if (r.change_request == CHG_STOP) {
      const SpeedBlock& b = r.speed();
      judge->NoteStop(stop_rate, b.start_velocity, judge->RampJerk(stop_rate, b.driving_velocity - b.start_velocity));
    }
    if (r.change_request == CHG_ABORT) judge->AllowDropToRest();
  }

  // Runs until the homing run has ended; false when it did not in time.
  bool RunHome(int bound = 60000) {
    for (int i = 0; i < bound && Homing(); ++i) Step();
    // The tick that raises the motion-done event publishes the state after it.
    Step();
    return !Homing();
  }

  std::uint32_t Start(const AxisCommandRecord& r) {
    card.Post(0, r);
    Step();
    return card.LastError(0);
  }

  AxisCard card;
  Machine machine;
  // Judges every cycle when set; the deceleration of the input stops.
  rampjudge::Judge* judge = nullptr;
  double stop_rate = 0.0;
  std::vector<Section> sections;
  int ticks = 0;
  int motion_done = 0;
  int motion_done_tick = -1;
  int last_section_end = -1;
  std::uint32_t events = 0;

 private:
  void SetInput(std::uint16_t id, bool on, bool& seen) {
    if (on == seen) return;
    seen = on;
    EXPECT_EQ(card.SetParam(id, 0, on ? 1 : 0), kOk);
  }
  bool pel_ = false, mel_ = false, org_ = false, ez_ = false;
  std::uint16_t prev_state_ = AXS_READY;
};

Machine SwitchBehind() {
  Machine m;
  m.org_lo = -6000;
  m.org_hi = -5000;
  return m;
}
Machine OnPositiveLimit() {
  Machine m;
  m.start = 20000;
  return m;
}

// ---- Every mode ----

struct ModeCase {
  std::uint8_t mode;
  Machine machine;
  std::vector<Section> sections;
};

TEST(HomeModes, EveryModeFindsItsReferenceThroughItsSectionsAndEndsAtZero) {
  const Machine ahead;  // the switch between the start and the positive limit
  const ModeCase cases[] = {
      {0, ahead, {S(1)}},                                   // switch
      {1, ahead, {S(1)}},                                   // limit
      {2, ahead, {S(1)}},                                   // index
      {3, ahead, {S(1), S(1)}},                             // switch, index ahead
      {4, ahead, {S(1), S(-1)}},                            // switch, index behind
      {5, ahead, {S(1), S(-1)}},                            // limit, index behind
      {6, ahead, {S(1)}},                                   // switch found at once
      {6, SwitchBehind(), {S(1), S(-1), M(-1), S(1)}},      // reversal at the limit
      {7, ahead, {S(1)}},                                   // limit
      {7, OnPositiveLimit(), {M(-1), S(1)}},                // started on it: off and back
      {8, ahead, {S(1), S(1)}},
      {9, ahead, {S(1), S(-1)}},
      {9, SwitchBehind(), {S(1), S(-1), M(-1), S(1), S(-1)}},
      {10, ahead, {S(1), S(-1)}},
      {11, ahead, {S(1), M(-1), S(1)}},                     // switch, leave it, slowly again
      {12, ahead, {S(1), M(-1), S(1)}},                     // limit, leave it, slowly again
      {13, ahead, {S(1), M(-1), S(1), S(1)}},
      {14, ahead, {S(1), M(-1), S(1), S(-1)}},
      {15, ahead, {S(1), M(-1), S(1), S(-1)}},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " from " + std::to_string(c.machine.start));
    HomingCard h;
    h.Place(c.machine);
    ASSERT_EQ(h.Start(HomingCard::HomeCmd(c.mode)), kOk);
    ASSERT_TRUE(h.RunHome());
    EXPECT_EQ(h.sections, c.sections) << Describe(h.sections);
    const AxisStatusBlock st = h.card.Status(0);
    EXPECT_EQ(h.card.fw().Axis(0).state, AXS_READY);
    EXPECT_EQ(st.state, AX_STATE_READY);
    EXPECT_EQ(st.command_position, 0);
    EXPECT_EQ(st.actual_position, 0);
    EXPECT_EQ(h.motion_done, 1);
    EXPECT_EQ(h.events & kAxisEventErrorStop, 0u);
    EXPECT_EQ(h.card.LastError(0), kOk);
  }
}

TEST(HomeModes, PublishedStateIsHomingThroughoutTheRun) {
  HomingCard h;
  h.Place(Machine{});
  ASSERT_EQ(h.Start(HomingCard::HomeCmd(11)), kOk);
  bool ready_between_sections = false;
  while (h.Homing()) {
    if (h.card.fw().Axis(0).state == AXS_READY) ready_between_sections = true;
    EXPECT_EQ(h.card.State(0), AX_STATE_HOMING);
    h.Step();
    ASSERT_LT(h.ticks, 60000);
  }
  EXPECT_TRUE(ready_between_sections);
}

// ---- Starts ----

TEST(HomeStart, ModeSixteenIsRefusedAndChangesNothing) {
  HomingCard h;
  h.card.fw().Params().axis[0].home_mode = 3;
  EXPECT_EQ(h.Start(HomingCard::HomeCmd(16)), MVX_ERR_AX_INVALID_HOME_MODE);
  EXPECT_EQ(h.card.fw().Params().axis[0].home_mode, 3);
  EXPECT_FALSE(h.Homing());
  EXPECT_EQ(h.card.State(0), AX_STATE_READY);
  h.Place(Machine{});
  ASSERT_EQ(h.Start(HomingCard::HomeCmd(0)), kOk);
  EXPECT_TRUE(h.Homing());
  EXPECT_EQ(h.card.fw().Params().axis[0].home_mode, 0);
  EXPECT_TRUE(h.RunHome());
}

TEST(HomeStart, ABusyAxisIsRefused) {
  HomingCard h;
  ASSERT_EQ(h.card.Command(0, VelCmd()), kOk);
  EXPECT_EQ(h.Start(HomingCard::HomeCmd(1)), MVX_ERR_AX_INVALID_STATE);
  EXPECT_FALSE(h.Homing());
  EXPECT_EQ(h.card.State(0), AX_STATE_CONTI);
}

TEST(HomeStart, ExtendedSelectorAndModeChoice) {
  struct Case {
    std::uint8_t selector;
    std::uint8_t mode_ex;
    std::uint32_t result;
    std::uint8_t mode;  // installed
    int direction;      // of the home speed block
  };
  const Case cases[] = {
      {0, 0, kOk, 0, 1},  {1, 0, kOk, 0, -1}, {2, 0, kOk, 6, 1},
      {0, 1, kOk, 1, 1},  {1, 1, kOk, 1, -1}, {2, 1, kOk, 7, 1},
      {1, 2, kOk, 2, -1}, {2, 2, kOk, 2, 1},
      // Anything above 2 is refused, the bytes that read negative too.
      {3, 0, MVX_ERR_AX_INVALID_HOME_DIR_MODE, 9, 0},
      {0x80, 0, MVX_ERR_AX_INVALID_HOME_DIR_MODE, 9, 0},
      {0xFF, 0, MVX_ERR_AX_INVALID_HOME_DIR_MODE, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("selector " + std::to_string(c.selector) + " mode " + std::to_string(c.mode_ex));
    HomingCard h;
    ASSERT_EQ(h.card.SetParam(FWP_AX_HOME_MODE_EX, 0, c.mode_ex), kOk);
    h.card.fw().Params().axis[0].home_mode = 9;
    AxisCommandRecord ex = HomingCard::HomeCmd(0);
    ex.type = AXCMD_HOME_EX;
    ex.speed.direction = c.selector;
    EXPECT_EQ(h.Start(ex), c.result);
    EXPECT_EQ(h.card.fw().Params().axis[0].home_mode, c.mode);
    EXPECT_EQ(h.Homing(), c.result == kOk);
    if (c.result != kOk) {
      EXPECT_EQ(h.card.State(0), AX_STATE_READY);
      continue;
    }
    const SpeedBlock& hs = h.card.fw().Params().axis[0].home_speed;
    EXPECT_EQ(hs.direction == 1 ? 1 : -1, c.direction);
  }
}

TEST(HomeStart, ExtendedSelectorOneSearchesNegative) {
  HomingCard h;
  Machine m;
  m.org_lo = -6000;
  m.org_hi = -5000;
  h.Place(m);
  AxisCommandRecord ex = HomingCard::HomeCmd(0);
  ex.type = AXCMD_HOME_EX;
  ex.speed.direction = 1;
  ASSERT_EQ(h.Start(ex), kOk);
  ASSERT_TRUE(h.RunHome());
  EXPECT_EQ(h.sections, (std::vector<Section>{S(-1)}));
  EXPECT_EQ(h.card.Position(0), 0);
}

// ---- Edge cases of a run ----

TEST(HomeRun, StartedOnTheSwitchModeZeroCrossesFirst) {
  HomingCard h;
  Machine m;
  m.start = 5500;  // inside the switch
  h.Place(m);
  ASSERT_EQ(h.Start(HomingCard::HomeCmd(0)), kOk);
  while (h.sections.size() < 2) {
    h.Step();
    ASSERT_LT(h.ticks, 20000);
  }
  EXPECT_EQ(h.sections[0], M(1));
  EXPECT_EQ(h.sections[1], S(1));
  // The crossing was C pulses with the second home speed block.
  const AxisRecord& r = h.card.fw().Axis(0);
  EXPECT_EQ(r.image.speed.driving_velocity, 10000);  // the search has the home speed block again
  EXPECT_EQ(h.card.Position(0) >= 5500 + kCross, true);
}

TEST(HomeRun, CrossingRunsWithTheSecondSpeedBlockForTheCrossDistance) {
  HomingCard h;
  Machine m;
  m.start = 5500;
  h.Place(m);
  ASSERT_EQ(h.Start(HomingCard::HomeCmd(0)), kOk);
  h.Step();  // the block's first step sets the limit stops, the next one moves
  const AxisRecord& r = h.card.fw().Axis(0);
  ASSERT_EQ(r.state, AXS_HOME_MOVE);
  EXPECT_EQ(r.image.value, kCross);
  EXPECT_EQ(r.image.speed.driving_velocity, 5000);
  while (h.card.fw().Axis(0).state == AXS_HOME_MOVE) h.Step();
  EXPECT_EQ(h.card.Position(0), 5500 + kCross);
}

TEST(HomeRun, ModeSixReversesAtTheLimitWithoutAnError) {
  HomingCard h;
  h.Place(SwitchBehind());
  ASSERT_EQ(h.Start(HomingCard::HomeCmd(6)), kOk);
  bool reached_limit = false;
  while (h.Homing()) {
    h.Step();
    if (h.card.Position(0) >= 20000) reached_limit = true;
    EXPECT_EQ(h.card.fw().Axis(0).motion_flags & AXF_ERROR_STOP, 0u);
    ASSERT_LT(h.ticks, 60000);
  }
  h.Step();
  EXPECT_TRUE(reached_limit);
  EXPECT_EQ(h.sections, (std::vector<Section>{S(1), S(-1), M(-1), S(1)}));
  EXPECT_EQ(h.card.State(0), AX_STATE_READY);
}

TEST(HomeRun, OneMotionDoneAboutAHundredCyclesAfterTheLastSection) {
  HomingCard h;
  h.Place(Machine{});
  ASSERT_EQ(h.Start(HomingCard::HomeCmd(0)), kOk);
  ASSERT_TRUE(h.RunHome());
  ASSERT_EQ(h.motion_done, 1);
  const int after = h.motion_done_tick - h.last_section_end;
  EXPECT_GE(after, 100);
  EXPECT_LE(after, 105);
}

TEST(HomeRun, ErcOutputIsOnAroundThePositionReset) {
  HomingCard h;
  ASSERT_EQ(h.card.SetParam(FWP_AX_ERC_EN_MDE, 0, 1), kOk);
  h.Place(Machine{});
  ASSERT_EQ(h.Start(HomingCard::HomeCmd(0)), kOk);
  AsicRegisterMap& regs = h.card.fw().Registers();
  int on = 0, first_on = -1, reset_at = -1, done_at = -1;
  while (h.Homing()) {
    h.Step();
    if (regs.SlotBit(0, reg::kErcOutput, 0)) {
      if (first_on < 0) first_on = h.ticks;
      ++on;
    }
    if (first_on >= 0 && reset_at < 0 && h.card.fw().Shadow().axis_status[0].command_position == 0) {
      reset_at = h.ticks;
    }
    ASSERT_LT(h.ticks, 60000);
  }
  done_at = h.ticks;
  // Five cycles on before the reset, the reset and its one-cycle wait, five
  // cycles after; it goes off in the cycle that ends the run.
  EXPECT_EQ(on, 11);
  EXPECT_EQ(reset_at - first_on, 5);
  EXPECT_EQ(done_at - first_on, 11);
  EXPECT_FALSE(regs.SlotBit(0, reg::kErcOutput, 0));
  EXPECT_EQ(h.motion_done, 1);
}

TEST(HomeRun, ResetDisabledKeepsThePositions) {
  HomingCard h;
  ASSERT_EQ(h.card.SetParam(FWP_AX_HOME_RESET_ENABLE, 0, 0), kOk);
  h.Place(Machine{});
  ASSERT_EQ(h.Start(HomingCard::HomeCmd(0)), kOk);
  ASSERT_TRUE(h.RunHome());
  EXPECT_GT(h.card.Position(0), 5000);
  EXPECT_EQ(h.motion_done, 1);
}

TEST(HomeRun, OffsetSectionAndItsSkips) {
  struct Case {
    const char* what;
    std::uint8_t mode;
    std::int32_t offset;
    std::vector<Section> sections;
  };
  const Case cases[] = {
      {"no offset", 0, 0, {S(1)}},
      {"positive offset", 0, 1000, {S(1), M(1)}},
      {"negative offset", 0, -1000, {S(1), M(-1)}},
      // Ended on the positive limit: a positive offset does not move.
      {"positive offset on the limit", 1, 1000, {S(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HomingCard h;
    ASSERT_EQ(h.card.SetParam(FWP_AX_HOME_OFFSET_DISTANCE, 0, static_cast<std::uint32_t>(c.offset)), kOk);
    h.Place(Machine{});
    ASSERT_EQ(h.Start(HomingCard::HomeCmd(c.mode)), kOk);
    ASSERT_TRUE(h.RunHome());
    EXPECT_EQ(h.sections, c.sections) << Describe(h.sections);
    EXPECT_EQ(h.card.State(0), AX_STATE_READY);
    EXPECT_EQ(h.card.Position(0), 0);
    EXPECT_EQ(h.card.LastError(0), kOk);
    EXPECT_EQ(h.events & kAxisEventErrorStop, 0u);
    EXPECT_EQ(h.motion_done, 1);
    // The limit is an error again after the skipped offset.
    EXPECT_NE(h.card.fw().Axis(0).mode_flags & kModePelIsError, 0u);
  }
}

TEST(HomeRun, OffsetSectionRunsWithItsFittedSpeed) {
  HomingCard h;
  AxisCommandRecord second = MoveCmd(0, 1, {2000, 9000, 10000, 10000});
  h.SetHomeParams(second.speed);
  ASSERT_EQ(h.card.SetParam(FWP_AX_HOME_OFFSET_DISTANCE, 0, 1000), kOk);
  ASSERT_EQ(h.card.SetParam(FWP_AX_HOME_OFFSET_VEL, 0, 8000), kOk);
  h.Place(Machine{});
  ASSERT_EQ(h.Start(HomingCard::HomeCmd(0)), kOk);
  const AxisRecord& r = h.card.fw().Axis(0);
  std::int32_t from = 0;
  while (r.state != AXS_HOME_MOVE) {
    from = h.card.Position(0);
    h.Step();
    ASSERT_LT(h.ticks, 60000);
  }
  // 1000 pulses at up to 8000 pulses/s from 2000 with rates of 10000: the
  // ramps would need 8400 pulses, so the velocity comes down to fit.
  EXPECT_EQ(r.image.value, 1000);
  EXPECT_EQ(r.image.speed.start_velocity, 2000);
  EXPECT_EQ(r.image.speed.driving_velocity, 3366);
  EXPECT_EQ(r.image.speed.decel_distance, 366);
  while (r.state == AXS_HOME_MOVE) h.Step();
  EXPECT_NEAR(h.card.Position(0) - from, 1000, 4);
  ASSERT_TRUE(h.RunHome());
  EXPECT_EQ(h.card.Position(0), 0);
}

TEST(HomeRun, AnAlarmDuringASearchRampsDownBeforeTheRunEndsInError) {
  HomingCard h;
  ASSERT_EQ(h.card.SetParam(FWP_AX_ALM_ENABLE, 0, 1), kOk);
  ASSERT_EQ(h.card.SetParam(FWP_AX_ALM_REACT, 0, 1), kOk);
  h.Place(Machine{});
  AxisCommandRecord home = HomingCard::HomeCmd(0);
  home.speed.deceleration = 20000;  // a ramp from 10000 pulses/s of about 450 cycles
  ASSERT_EQ(h.Start(home), kOk);
  ASSERT_TRUE(h.card.TickUntil([&] { return h.card.Status(0).command_velocity >= 10000; }, 5000));
  const std::int32_t at = h.card.Position(0);
  ASSERT_EQ(h.card.SetParam(FWP_AX_SPECIAL_DI_3, 0, 1), kOk);
  ASSERT_TRUE(h.RunHome());
  EXPECT_EQ(h.card.State(0), AX_STATE_ERROR_STOP);
  EXPECT_EQ(h.card.LastError(0), MVX_ERR_AX_ALARM_HAPPENED);
  // The whole ramp: (10000^2 - 1000^2) / (2 x 20000) pulses.
  EXPECT_NEAR(h.card.Position(0) - at, 2475, 30);
  EXPECT_EQ(h.motion_done, 1);
  EXPECT_NE(h.events & kAxisEventErrorStop, 0u);
}

TEST(HomeRun, SoftwareLimitsAreOffDuringTheRunAndBackAfterAnyEnd) {
  enum class End { kComplete, kAbort, kError };
  for (End end : {End::kComplete, End::kAbort, End::kError}) {
    SCOPED_TRACE(static_cast<int>(end));
    HomingCard h;
    ASSERT_EQ(h.card.SetParam(FWP_AX_SW_PEL_ENABLE, 0, 1), kOk);
    ASSERT_EQ(h.card.SetParam(FWP_AX_SW_MEL_VALUE, 0, static_cast<std::uint32_t>(-30000)), kOk);
    ASSERT_EQ(h.card.SetParam(FWP_AX_SW_PEL_VALUE, 0, 30000), kOk);
    Machine m;
    if (end == End::kError) m.org_lo = m.org_hi = 40000;  // never found before the limit
    h.Place(m);
    ASSERT_EQ(h.Start(HomingCard::HomeCmd(0)), kOk);
    const AxisParamBlock& p = h.card.fw().Params().axis[0];
    EXPECT_FALSE(p.Enabled(axenable::kSwPosLimit));
    EXPECT_FALSE(p.Enabled(axenable::kSwNegLimit));
    if (end == End::kAbort) {
      for (int i = 0; i < 100; ++i) h.Step();
      ASSERT_EQ(h.card.Command(0, AXCMD_STOP_DEC), kOk);
    }
    ASSERT_TRUE(h.RunHome());
    EXPECT_TRUE(p.Enabled(axenable::kSwPosLimit));
    EXPECT_FALSE(p.Enabled(axenable::kSwNegLimit));
    EXPECT_EQ(h.motion_done, 1);
    switch (end) {
      case End::kComplete:
        EXPECT_EQ(h.card.State(0), AX_STATE_READY);
        EXPECT_EQ(h.card.Position(0), 0);
        break;
      case End::kAbort:
        // Stopped mid-search: ready where it stopped, positions not reset.
        EXPECT_EQ(h.card.State(0), AX_STATE_READY);
        EXPECT_GT(h.card.Position(0), 0);
        break;
      case End::kError:
        EXPECT_EQ(h.card.State(0), AX_STATE_ERROR_STOP);
        EXPECT_EQ(h.card.LastError(0), MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED);
        EXPECT_NE(h.events & kAxisEventErrorStop, 0u);
        break;
    }
    // The stop bits homing set are clear again.
    const std::uint16_t en = h.card.fw().Registers().ReadAxis(0, reg::kEnableA);
    EXPECT_EQ(en & (kStopBitHome | kStopBitIndex), 0);
    EXPECT_EQ(en & (kStopBitPosLimit | kStopBitNegLimit), kStopBitPosLimit | kStopBitNegLimit);
  }
}

// ---- The ramps of a run, cycle by cycle ----

// The home speed (from 1000 to 10000 pulses/s) and the crossings' second
// speed (from 1000 to 5000) of a trapezoid or an S-curve at one rate; the
// home speed travels with its rates, as the service posts it, the second
// block with the jerks the driver derives.
struct RampProfile {
  const char* name;
  bool s_curve;
  float pct;
  std::int32_t rate;
};

const RampProfile kRampProfiles[] = {
    {"trapezoid", false, 0.0f, 40000},
    {"trapezoid slow", false, 0.0f, 8000},
    {"S-curve 50", true, 50.0f, 40000},
    {"S-curve 20", true, 20.0f, 40000},
    {"S-curve 50 slow", true, 50.0f, 8000},
};

// A homing card whose every cycle is judged.
struct JudgedHoming {
  explicit JudgedHoming(const RampProfile& rp) : profile(rp), judge(rp.s_curve ? rp.pct : 0.0) {
    const Profile cross{1000, 5000, rp.rate, rp.rate};
    h.SetHomeParams(rp.s_curve ? SCurveMoveCmd(kCross, 1, cross, rp.pct).speed : MoveCmd(kCross, 1, cross).speed);
    if (rp.s_curve) {
      EXPECT_EQ(h.card.SetParam(FWP_AX_HOME_JERK_PERCENT, 0, static_cast<std::uint32_t>(rp.pct)), kOk);
    }
    judge.NoteRamp(rp.rate, 1000, 10000);
    judge.NoteRamp(rp.rate, 1000, 5000);
    h.judge = &judge;
    h.stop_rate = rp.rate;
  }

  AxisCommandRecord Home(std::uint8_t mode) const {
    AxisCommandRecord r = HomingCard::HomeCmd(mode);
    r.speed.acceleration = profile.rate;
    r.speed.deceleration = profile.rate;
    r.speed.profile_type = profile.s_curve ? kProfileSCurveRates : kProfileTrapezoid;
    return r;
  }

  RampProfile profile;
  HomingCard h;
  rampjudge::Judge judge;
};

// The first search of mode 0 toward a switch out of reach, until it has
// cruised a while: the position and phase of each cycle of its ramp.
struct SearchProbe {
  std::vector<std::int32_t> positions;
  std::vector<std::uint16_t> phases;
};

SearchProbe ProbeSearch(const RampProfile& rp) {
  JudgedHoming j(rp);
  Machine far;
  far.org_lo = far.org_hi = 1000000;
  far.pel = 1000000;
  j.h.Place(far);
  EXPECT_EQ(j.h.Start(j.Home(0)), kOk);
  SearchProbe out;
  int cruise = 0;
  while (cruise < 20 && out.phases.size() < 20000) {
    j.h.Step();
    const AxisRecord& r = j.h.card.fw().Axis(0);
    out.positions.push_back(j.h.card.Position(0));
    out.phases.push_back(r.phase);
    if ((r.phase & 0xFF) == kPhaseConstant) ++cruise;
  }
  EXPECT_EQ(j.h.card.Command(0, AXCMD_STOP_EMG), kOk);
  return out;
}

// What ends the first search, in the cycle chosen.
enum class SearchEnd {
  kSwitch,    // the home switch, found (mode 0)
  kIndex,     // the home switch, and then the index beyond it (mode 3)
  kStop,      // a stop command
  kLimit,     // the limit a mode 6 search reverses at, the switch behind
  kAlarm,     // an alarm that ramps down in error
  kEmergency  // the emergency input: at once
};

const char* Name(SearchEnd e) {
  switch (e) {
    case SearchEnd::kSwitch: return "switch";
    case SearchEnd::kIndex: return "switch and index";
    case SearchEnd::kStop: return "stop";
    case SearchEnd::kLimit: return "limit";
    case SearchEnd::kAlarm: return "alarm";
    case SearchEnd::kEmergency: return "emergency";
  }
  return "";
}

TEST(HomeRamps, EveryRampOfARunKeepsItsRateAndJerkWhateverEndsTheSearchInAnyPhase) {
  const SearchEnd ends[] = {SearchEnd::kSwitch, SearchEnd::kIndex, SearchEnd::kStop, SearchEnd::kLimit,
                            SearchEnd::kAlarm, SearchEnd::kEmergency};
  for (const RampProfile& rp : kRampProfiles) {
    const SearchProbe probe = ProbeSearch(rp);
    for (const std::size_t at : rampjudge::MiddlesOfRuns(probe.phases)) {
      for (const SearchEnd end : ends) {
        SCOPED_TRACE(std::string(rp.name) + ", " + Name(end) + " in phase " + std::to_string(probe.phases[at]) +
                     " at cycle " + std::to_string(at));
        JudgedHoming j(rp);
        HomingCard& h = j.h;
        Machine m;
        m.org_lo = m.org_hi = 1000000;
        std::uint8_t mode = 0;
        if (end == SearchEnd::kSwitch || end == SearchEnd::kIndex) {
          m.org_lo = probe.positions[at] + 1;
          m.org_hi = m.org_lo + 30000;
          m.pel = m.org_hi + 10000;
          if (end == SearchEnd::kIndex) mode = 3;
        } else if (end == SearchEnd::kLimit) {
          m = SwitchBehind();
          m.pel = probe.positions[at] + 1;
          mode = 6;
        } else if (end == SearchEnd::kAlarm) {
          ASSERT_EQ(h.card.SetParam(FWP_AX_ALM_ENABLE, 0, 1), kOk);
          ASSERT_EQ(h.card.SetParam(FWP_AX_ALM_REACT, 0, 1), kOk);
        }
        h.Place(m);
        ASSERT_EQ(h.Start(j.Home(mode)), kOk);
        while (h.ticks < static_cast<int>(at) + 1) h.Step();
        if (end == SearchEnd::kStop) {
          j.judge.NoteStop(rp.rate, 1000, j.judge.RampJerk(rp.rate, 9000));
          h.card.Post(0, Cmd(AXCMD_STOP_DEC));
        } else if (end == SearchEnd::kAlarm) {
          const std::uint8_t asked = h.card.fw().Axis(0).change_request;
          ASSERT_EQ(h.card.SetParam(FWP_AX_SPECIAL_DI_3, 0, 1), kOk);
          h.NoteInputStop(asked);
        } else if (end == SearchEnd::kEmergency) {
          const std::uint8_t asked = h.card.fw().Axis(0).change_request;
          ASSERT_EQ(h.card.SetParam(FWP_AX_1752, 0, 1), kOk);
          h.NoteInputStop(asked);
        }
        ASSERT_TRUE(h.RunHome());
        if (HasFatalFailure()) return;
        if (end != SearchEnd::kEmergency) {
          EXPECT_GE(j.judge.stops(), 1);
        }
        const bool error = end == SearchEnd::kAlarm || end == SearchEnd::kEmergency;
        EXPECT_EQ(h.card.State(0), error ? AX_STATE_ERROR_STOP : AX_STATE_READY);
        if (end == SearchEnd::kSwitch || end == SearchEnd::kIndex || end == SearchEnd::kLimit) {
          EXPECT_EQ(h.card.Position(0), 0);
        }
      }
    }
  }
}

// A run of mode 6 from beside its switch: the search to the limit, back to
// the switch, the crossing off it and the search onto it again, and an
// offset beyond it.
struct ReversalRun {
  explicit ReversalRun(const RampProfile& rp) : j(rp) {
    EXPECT_EQ(j.h.card.SetParam(FWP_AX_HOME_OFFSET_DISTANCE, 0, 3000), kOk);
    EXPECT_EQ(j.h.card.SetParam(FWP_AX_HOME_OFFSET_VEL, 0, 5000), kOk);
    j.h.Place(SwitchBehind());
    EXPECT_EQ(j.h.Start(j.Home(6)), kOk);
  }
  JudgedHoming j;
};

TEST(HomeRamps, TheCrossingAndTheOffsetKeepTheirRatesAndAStopInAnyPhaseOfThemStopsWithinItsRate) {
  for (const RampProfile& rp : kRampProfiles) {
    // The whole run, judged, and where its moves are: the state and phase
    // of every cycle.
    std::vector<std::uint32_t> run;
    {
      SCOPED_TRACE(std::string(rp.name) + ", the whole run");
      ReversalRun r(rp);
      while (r.j.h.Homing() && r.j.h.ticks < 60000) {
        r.j.h.Step();
        const AxisRecord& ax = r.j.h.card.fw().Axis(0);
        run.push_back(static_cast<std::uint32_t>(ax.state) << 16 | ax.phase);
      }
      ASSERT_TRUE(r.j.h.RunHome());
      EXPECT_EQ(r.j.h.sections, (std::vector<Section>{S(1), S(-1), M(-1), S(1), M(1)})) << Describe(r.j.h.sections);
      EXPECT_EQ(r.j.h.card.Position(0), 0);
    }
    std::vector<std::size_t> moves;
    for (const std::size_t at : rampjudge::MiddlesOfRuns(run)) {
      if (run[at] >> 16 == AXS_HOME_MOVE) moves.push_back(at);
    }
    for (const std::size_t at : moves) {
      for (const bool emergency : {false, true}) {
        SCOPED_TRACE(std::string(rp.name) + (emergency ? ", emergency" : ", stop") + " in phase " +
                     std::to_string(run[at] & 0xFFFF) + " at cycle " + std::to_string(at));
        ReversalRun r(rp);
        HomingCard& h = r.j.h;
        while (h.ticks < static_cast<int>(at) + 1) h.Step();
        ASSERT_EQ(h.card.fw().Axis(0).state, AXS_HOME_MOVE);
        if (emergency) {
          const std::uint8_t asked = h.card.fw().Axis(0).change_request;
          ASSERT_EQ(h.card.SetParam(FWP_AX_1752, 0, 1), kOk);
          h.NoteInputStop(asked);
        } else {
          const SpeedBlock& b = h.card.fw().Axis(0).speed();
          r.j.judge.NoteStop(rp.rate, b.start_velocity,
                             r.j.judge.RampJerk(rp.rate, b.driving_velocity - b.start_velocity));
          h.card.Post(0, Cmd(AXCMD_STOP_DEC));
        }
        ASSERT_TRUE(h.RunHome());
        EXPECT_EQ(h.card.State(0), emergency ? AX_STATE_ERROR_STOP : AX_STATE_READY);
        if (!emergency) {
          EXPECT_GE(r.j.judge.stops(), 1);
        }
      }
    }
  }
}

// ---- The speed fit ----

TEST(HomeSpeedFit, LowersTheVelocityOfAShortDistanceWithoutOverflow) {
  struct Case {
    SpeedBlock in;
    std::int32_t distance;
    std::int32_t velocity, decel_distance;
  };
  const Case cases[] = {
      {{2000, 8000, 10000, 10000, 0, 1, 0, {}}, 1000, 3366, 366},
      // Ramps that fit: the velocity stays.
      {{2000, 8000, 10000, 10000, 0, 1, 0, {}}, 100000, 8000, 3000},
      // Products beyond 32 bits.
      {{0, 2000000, 50000000, 50000000, 0, 1, 0, {}}, 100, 63639, 40},
      // Never below the start velocity.
      {{5000, 8000, 1, 1, 0, 1, 0, {}}, 10, 5000, 0},
  };
  for (const Case& c : cases) {
    SpeedBlock b = c.in;
    FwFitSpeedBlock(b, c.distance);
    EXPECT_EQ(b.driving_velocity, c.velocity) << c.distance;
    EXPECT_EQ(b.decel_distance, c.decel_distance) << c.distance;
  }
}

}  // namespace
}  // namespace axcmdtest
