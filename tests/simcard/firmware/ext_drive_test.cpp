// External drive tick by tick: the owner of the card's external input, the
// jog state machine driven by the jog inputs and by AXCMD_JOG, the hand
// wheel on the external pulse counter, and simultaneous starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "axis_card.h"
#include "ramp_judge.h"
#include "simcard/firmware/register_model.h"

namespace axcmdtest {
namespace {

constexpr std::uint8_t kA7 = 0xA7;  // 4 axes, jog and simultaneous start
constexpr std::uint32_t kOk = MVX_SUCCESS;

// Each test gets its own card with all four axes already opened, since the tests switch drive
// modes and move on them at once. The readers below go straight to the live firmware records, so a
// call shows the state left by the last tick.
class ExtDrive : public ::testing::Test {
 protected:
  ExtDrive() : card(kA7) {
    for (int a = 0; a < 4; ++a) card.Open(a);
  }

  const ExtDriveOwner& Owner() { return card.fw().ExtDrive(); }
  std::uint16_t InputModeRegister() { return card.fw().Registers().ReadDevice(reg::kExtPulseSelect); }
  AxisRecord& Rec(int a) { return card.fw().Axis(a); }
  float Velocity(int a) { return Rec(a).velocity; }

  // Just the type of a zero-length move record is replaced; the other fields stay as MoveCmd fills
  // them. The value returned answers the mode switch, before the wheel has turned.
  std::uint32_t HandWheel(int a) {
    AxisCommandRecord c = MoveCmd(0);
    c.type = AXCMD_EXT_DRIVE_MODE2;
    return card.Command(a, c);
  }
  // Sets channel 2 (positive) and channel 3 (negative) by two commands with a tick after each, so
  // that the first is taken before the second is posted to the same axis. The change is therefore
  // not simultaneous: for one cycle the new positive level stands beside the old negative one.
  // Going from positive to negative passes through a cycle with both inputs off.
  void JogInputs(int a, bool positive, bool negative) {
    AxisCommandRecord in = Cmd(AXCMD_DI_SET_BIT);
    in.channel = 2;
    in.sub_argument = positive ? 1 : 0;
    card.Post(a, in);
    card.Tick();
    in.channel = 3;
    in.sub_argument = negative ? 1 : 0;
    card.Post(a, in);
    card.Tick();
  }

  AxisCard card;
};

// ---- The owner ----

TEST_F(ExtDrive, OnlyAxisZeroTakesPartInTheOwnerInJogMode) {
  // The hand wheel of axis 1 claims the owner with mode 2. Axis 0 needs the owner for mode 1 and
  // is refused, while axis 2 enters mode 1 without touching it, so mode and user count stay as the
  // hand wheel left them.
  ASSERT_EQ(HandWheel(1), kOk);
  EXPECT_EQ(Owner().mode, 2);
  EXPECT_EQ(card.Command(0, AXCMD_EXT_DRIVE_MODE1), MVX_ERR_AX_INVALID_OPERATION_OF_EXTERNAL_DRIVER);
  EXPECT_EQ(card.Command(2, AXCMD_EXT_DRIVE_MODE1), kOk);
  EXPECT_EQ(card.State(2), AX_STATE_EXT_JOG);
  EXPECT_EQ(Owner().mode, 2);
  EXPECT_EQ(Owner().users, 1);
  // A hand wheel on an axis in jog mode, and on one already in it.
  EXPECT_EQ(HandWheel(2), MVX_ERR_AX_INVALID_OPERATION_OF_EXTERNAL_DRIVER);
  // Repeating the mode succeeds but must not count a second user: with a count of 2, the single
  // drive-off of this axis would never bring the owner back to 0.
  EXPECT_EQ(HandWheel(1), kOk);
  EXPECT_EQ(Owner().users, 1);
}

TEST_F(ExtDrive, TwoHandWheelsCountDownToRelease) {
  ASSERT_EQ(HandWheel(1), kOk);
  ASSERT_EQ(HandWheel(2), kOk);
  EXPECT_EQ(Owner().users, 2);
  // The register does not hold the mode number: owner mode 2 reads as 1 here, mode 1 reads as 2 in
  // the next test, and a free owner reads as 0.
  EXPECT_EQ(InputModeRegister(), 1);
  EXPECT_EQ(card.State(1), AX_STATE_EXT_MPG);
  // Blocked for other motion while driven.
  EXPECT_EQ(card.Command(1, MoveCmd(100)), MVX_ERR_AX_INVALID_STATE);
  // Axis 2 still uses the wheel, so this first release lowers the count from 2 to 1 and must leave
  // both the mode and the register alone. The second release brings the count to 0 and frees both.
  ASSERT_EQ(card.Command(1, AXCMD_EXT_DRIVE_OFF), kOk);
  EXPECT_EQ(Owner().users, 1);
  EXPECT_EQ(Owner().mode, 2);
  EXPECT_EQ(InputModeRegister(), 1);
  ASSERT_EQ(card.Command(2, AXCMD_EXT_DRIVE_OFF), kOk);
  EXPECT_EQ(Owner().users, 0);
  EXPECT_EQ(Owner().mode, 0);
  EXPECT_EQ(InputModeRegister(), 0);
  // The axis has to be back in the ready state before a move is accepted; the same kind of move
  // was refused above while the wheel drove the axis.
  ASSERT_TRUE(card.RunToReady(2));
  EXPECT_EQ(card.State(2), AX_STATE_READY);
  EXPECT_EQ(card.Command(2, MoveCmd(100)), kOk);
}

TEST_F(ExtDrive, JogModeOfAxisZeroWritesTheInputModeAndCloseReleasesIt) {
  ASSERT_EQ(card.Command(0, AXCMD_EXT_DRIVE_MODE1), kOk);
  EXPECT_EQ(Owner().mode, 1);
  EXPECT_EQ(InputModeRegister(), 2);
  EXPECT_EQ(card.Command(0, AXCMD_EXT_DRIVE_MODE1), kOk);  // already: nothing counted
  EXPECT_EQ(Owner().users, 1);
  EXPECT_EQ(HandWheel(1), MVX_ERR_AX_INVALID_OPERATION_OF_EXTERNAL_DRIVER);
  // Closing the axis without a drive-off must still give the owner back. The hand wheel on axis 1,
  // refused a moment ago, then shows that the owner is really free.
  ASSERT_EQ(card.Command(0, AXCMD_CLOSE), kOk);
  EXPECT_EQ(Owner().mode, 0);
  EXPECT_EQ(InputModeRegister(), 0);
  EXPECT_EQ(HandWheel(1), kOk);
}

TEST_F(ExtDrive, FirmwareResetClearsTheOwner) {
  ASSERT_EQ(HandWheel(1), kOk);
  // Start puts the firmware back to its reset state on the same card, and the start-up cycles are
  // then run before the owner is read. No axis has sent a drive-off, so the reset itself must
  // clear the user.
  card.fw().Start();
  card.card().StartUp();
  EXPECT_EQ(Owner().mode, 0);
  EXPECT_EQ(Owner().users, 0);
}

// ---- Hand wheel ----

TEST_F(ExtDrive, HandWheelMovesTheRatioTimesTheCounterChange) {
  // One case: the wheel turns 10 counts and the axis has to end at the ratio times 10. A ratio of
  // 3 gives 30; with the parameter left unwritten the result is 10, so the default behaves as a
  // ratio of 1.
  struct Row {
    std::int32_t ratio;  // 0: the default
    std::int32_t expected;
  };
  for (Row row : {Row{0, 10}, Row{3, 30}}) {
    // A card of its own for each row starts at position 0 and carries no ratio over from the row
    // before. The card of the fixture is not used here.
    AxisCard c(kA7);
    c.Open(1);
    if (row.ratio != 0) {
      ASSERT_EQ(c.SetParam(FWP_AX_EXT_PULSE_NUM, 1, static_cast<std::uint32_t>(row.ratio)), kOk);
    }
    AxisCommandRecord m = MoveCmd(0);
    m.type = AXCMD_EXT_DRIVE_MODE2;
    ASSERT_EQ(c.Command(1, m), kOk);
    c.fw().TurnHandWheel(10, kMaxHandWheelRate);
    ASSERT_TRUE(c.TickUntil([&] { return c.Position(1) == row.expected; }, 2000)) << c.Position(1);
    // Reaching the expected position is not enough, as the axis could be passing through it. After
    // 50 more cycles it must still stand there, and still be in hand wheel mode because no
    // drive-off was sent.
    c.Tick(50);
    EXPECT_EQ(c.Position(1), row.expected);
    EXPECT_EQ(c.State(1), AX_STATE_EXT_MPG);
  }
}

// ---- Jog by the inputs ----

TEST_F(ExtDrive, JogInputsCreepThenRunAndStopOnRelease) {
  constexpr std::uint32_t kVlTime = 3;
  ASSERT_EQ(card.SetParam(FWP_AX_JOG_VL_TIME, 0, kVlTime), kOk);
  ASSERT_EQ(card.Command(0, AXCMD_EXT_DRIVE_MODE1), kOk);
  // Phase 4 is the wait for an input. The test follows the machine from there through 2 (creep at
  // the low velocity), 3 (up to and at the high velocity), 0 (release seen) and 1 (decelerating),
  // then back to 4.
  EXPECT_EQ(Rec(0).jog_phase, 4);
  // The positive input starts the creep in the cycle that sees it.
  AxisCommandRecord in = Cmd(AXCMD_DI_SET_BIT);
  in.channel = 2;
  in.sub_argument = 1;
  card.Post(0, in);
  card.Tick();
  EXPECT_EQ(Rec(0).state, AXS_VELOCITY);
  EXPECT_EQ(Rec(0).jog_phase, 2);
  EXPECT_EQ(Rec(0).jog_direction, 1);
  EXPECT_EQ(Rec(0).speed().driving_velocity, 2000);
  // The timer must exceed the low-velocity time before the change.
  card.Tick(static_cast<int>(kVlTime) + 1);
  EXPECT_EQ(Rec(0).jog_phase, 2);
  EXPECT_FLOAT_EQ(Velocity(0), 2000.0f);
  // With a time of 3, phase 2 is seen after the tick of the press and still after the four ticks
  // that follow; the fifth one enters phase 3. A change of the timer comparison by one shows up
  // here.
  card.Tick();
  EXPECT_EQ(Rec(0).jog_phase, 3);
  ASSERT_TRUE(card.TickUntil([&] { return Velocity(0) == 8000.0f; }, 2000));
  EXPECT_EQ(card.State(0), AX_STATE_EXT_JOG);

  // Release: decelerates to a stop and waits in mode 1 for the next press.
  in.sub_argument = 0;
  card.Post(0, in);
  card.Tick();
  EXPECT_EQ(Rec(0).jog_phase, 0);
  card.Tick();
  EXPECT_EQ(Rec(0).jog_phase, 1);
  ASSERT_TRUE(card.TickUntil([&] { return Rec(0).jog_phase == 4; }, 5000));
  // The internal state is ready although the host still reads the jog state: the axis is at rest
  // but has kept its follow mode, and so reacts to the next press without a new mode command.
  EXPECT_EQ(Rec(0).state, AXS_READY);
  EXPECT_EQ(Rec(0).follow_mode, kAxisModeExtJog);
  EXPECT_EQ(card.State(0), AX_STATE_EXT_JOG);
  const std::int32_t stopped_at = card.Position(0);
  EXPECT_GT(stopped_at, 0);

  // The negative input jogs back.
  JogInputs(0, false, true);
  // The direction changes without leaving the mode. Falling 100 pulses below the resting place
  // shows real travel backwards from where the first jog ended.
  ASSERT_TRUE(card.TickUntil([&] { return card.Position(0) < stopped_at - 100; }, 2000));
  EXPECT_EQ(Rec(0).jog_direction, -1);
}

TEST_F(ExtDrive, BothInputsStop) {
  ASSERT_EQ(card.Command(0, AXCMD_EXT_DRIVE_MODE1), kOk);
  JogInputs(0, true, false);
  ASSERT_TRUE(card.TickUntil([&] { return Velocity(0) == 8000.0f; }, 2000));
  // The positive input is held already, so its command changes nothing and the stop comes from the
  // second one, which adds the negative input.
  JogInputs(0, true, true);
  ASSERT_TRUE(card.TickUntil([&] { return Rec(0).jog_phase == 4; }, 5000));
  EXPECT_EQ(Rec(0).state, AXS_READY);
  card.Tick(20);
  EXPECT_EQ(Rec(0).state, AXS_READY);  // both held: nothing starts
}

TEST_F(ExtDrive, PressingAgainWhileStoppingReturnsToHighVelocity) {
  ASSERT_EQ(card.Command(0, AXCMD_EXT_DRIVE_MODE1), kOk);
  JogInputs(0, true, false);
  ASSERT_TRUE(card.TickUntil([&] { return Velocity(0) == 8000.0f; }, 2000));
  JogInputs(0, false, false);
  // Below 6000 the axis is well into its deceleration from 8000 but still above the creep velocity
  // of 2000, so the new press falls into the middle of the stop.
  ASSERT_TRUE(card.TickUntil([&] { return Velocity(0) < 6000.0f; }, 2000));
  ASSERT_EQ(Rec(0).jog_phase, 1);
  JogInputs(0, true, false);
  // From a stop in progress the machine goes straight to phase 3. Phase 2, the creep used when
  // starting from rest, is skipped.
  EXPECT_EQ(Rec(0).jog_phase, 3);
  // The minimum is taken from the moment the press has been handled. If the machine finished the
  // stop or dropped back to the creep before accelerating, the minimum would reach 2000 or less.
  float lowest = Velocity(0);
  ASSERT_TRUE(card.TickUntil(
      [&] {
        lowest = std::min(lowest, Velocity(0));
        return Velocity(0) == 8000.0f;
      },
      2000));
  EXPECT_GT(lowest, 2000.0f);  // never stopped
  EXPECT_EQ(Rec(0).state, AXS_VELOCITY);
}

// ---- Jog by command ----

TEST_F(ExtDrive, JogCommandRunsNegativeAndLeavesTheModeAtItsEnd) {
  AxisCommandRecord jog = Cmd(AXCMD_JOG);
  // 0xFF is the byte pattern of -1, the negative direction.
  jog.speed.direction = 0xFF;
  ASSERT_EQ(card.Command(0, jog), kOk);
  EXPECT_EQ(Rec(0).mode_flags & kModeJogInputs, 0u);
  EXPECT_EQ(card.State(0), AX_STATE_EXT_JOG);
  // The velocity is a magnitude: it reads +8000 while the position runs below zero.
  ASSERT_TRUE(card.TickUntil([&] { return Velocity(0) == 8000.0f; }, 2000));
  EXPECT_LT(card.Position(0), 0);
  EXPECT_EQ(Owner().mode, 1);
  // A stop in mode 1 only asks the machine to stop.
  ASSERT_EQ(card.Command(0, AXCMD_STOP_DEC), kOk);
  // The command is answered before the axis has stopped. It leaves a request in the axis record,
  // and the deceleration follows in later cycles. At its end a commanded jog leaves the mode by
  // itself, whereas a jog by the inputs returns to waiting in it.
  EXPECT_EQ(Rec(0).jog_request, 1);
  ASSERT_TRUE(card.TickUntil([&] { return card.State(0) == AX_STATE_READY; }, 5000));
  EXPECT_EQ(Rec(0).state, AXS_READY);
  EXPECT_EQ(Rec(0).follow_mode, kAxisModeNormal);
  EXPECT_EQ(Rec(0).mode_flags & (kModeExtDriveActive | kModeExtDrive1), 0u);
  // The owner went with the mode; a move runs again.
  EXPECT_EQ(Owner().mode, 0);
  EXPECT_EQ(InputModeRegister(), 0);
  EXPECT_EQ(card.Command(0, MoveCmd(100)), kOk);
}

TEST_F(ExtDrive, JogCommandRefusedOnALimit) {
  // The limit is raised on the positive side and the jog below asks for the positive direction, so
  // the axis would drive into it.
  card.fw().Registers().SetAxisStatusBits(1, axst::kPosLimit, true);
  AxisCommandRecord jog = Cmd(AXCMD_JOG);
  jog.speed.direction = 1;
  // The mode entry's start check stops the axis in error; the jog refuses.
  EXPECT_EQ(card.Command(1, jog), MVX_ERR_AX_INVALID_STATE);
  EXPECT_EQ(card.State(1), AX_STATE_ERROR_STOP);
  // A refused jog must leave nothing behind: a remaining follow mode or request could act on the
  // axis later.
  EXPECT_EQ(Rec(1).follow_mode, kAxisModeNormal);
  EXPECT_EQ(Rec(1).jog_request, 0);
}

// ---- The jog's ramps, cycle by cycle ----

// The jog parameters of a trapezoid or an S-curve: from 2000 up to 8000
// pulses/s after 20 cycles at 2000.
struct JogProfile {
  const char* name;
  bool s_curve;
  // Jerk percentage of the S-curve, written to the axis parameter and also given to the judge. It
  // is 0 for the trapezoids, which write no jerk parameters at all.
  float pct;
  // Rates in pulses/s per second. For a trapezoid the step from 2000 to 8000 takes 6000 / 40000 =
  // 0.15 s, and at a deceleration of 10000 the way back takes 0.6 s.
  std::int32_t acc, dec;
};

// Two of the rows brake more softly than they accelerate, so that the two rates can be told apart
// in the ramps.
const JogProfile kJogProfiles[] = {
    {"trapezoid", false, 0.0f, 40000, 40000},
    {"trapezoid, softer deceleration", false, 0.0f, 40000, 10000},
    {"S-curve 50", true, 50.0f, 40000, 40000},
    {"S-curve 20, softer deceleration", true, 20.0f, 40000, 20000},
};

constexpr std::int32_t kJogLow = 2000;
constexpr std::int32_t kJogHigh = 8000;

// Axis 0 in jog mode by its inputs, every cycle judged.
class JudgedJog {
 public:
  // Writes the profile to the axis and describes the same ramps to the judge, so parameters and
  // expectations come from one source. The checks are non-fatal because gtest's fatal ones cannot
  // be used in a constructor. Cycles run in here are neither counted nor judged; counting begins
  // with the first Step.
  explicit JudgedJog(const JogProfile& jp) : profile_(jp), card_(kA7), judge_(jp.s_curve ? jp.pct : 0.0) {
    card_.Open(0);
    EXPECT_EQ(card_.SetParam(FWP_AX_JOG_VEL_LOW, 0, kJogLow), kOk);
    EXPECT_EQ(card_.SetParam(FWP_AX_JOG_VEL_HIGH, 0, kJogHigh), kOk);
    EXPECT_EQ(card_.SetParam(FWP_AX_JOG_ACC, 0, static_cast<std::uint32_t>(jp.acc)), kOk);
    EXPECT_EQ(card_.SetParam(FWP_AX_JOG_DEC, 0, static_cast<std::uint32_t>(jp.dec)), kOk);
    EXPECT_EQ(card_.SetParam(FWP_AX_JOG_VL_TIME, 0, 20), kOk);
    if (jp.s_curve) {
      EXPECT_EQ(card_.SetParam(FWP_AX_JOG_JERK, 0, 1), kOk);
      EXPECT_EQ(card_.SetParam(FWP_AX_JOG_JERK_PERCENT, 0, static_cast<std::uint32_t>(jp.pct)), kOk);
    }
    judge_.NoteRamp(jp.acc, kJogLow, kJogHigh);
    judge_.NoteRamp(jp.dec, kJogLow, kJogHigh);
    EXPECT_EQ(card_.Command(0, AXCMD_EXT_DRIVE_MODE1), kOk);
  }

  const AxisRecord& Axis() { return card_.fw().Axis(0); }
  rampjudge::Judge& judge() { return judge_; }
  int ticks() const { return ticks_; }

  // Runs one cycle and hands its velocity and position to the judge. After construction all cycles
  // have to pass through here; a direct tick of the card would be a cycle the judge does not see
  // and would put ticks_ out of step.
  void Step() {
    card_.Tick();
    ++ticks_;
    const AxisRecord& r = Axis();
    judge_.Cycle(r.velocity, card_.Position(0), "tick " + std::to_string(ticks_) + " phase " + std::to_string(r.phase));
  }
  // Ends early once the judge has found a fault, so that one broken ramp does not flood the log. A
  // count of zero or less runs nothing.
  void Run(int n) {
    for (int i = 0; i < n && !judge_.faulted(); ++i) Step();
  }
  // Runs until `until` holds; false when it did not within `bound` cycles.
  bool RunUntil(const std::function<bool()>& until, int bound = 20000) {
    // The condition is tested before each step, so one that already holds costs no cycle. The test
    // after the loop covers the last step.
    for (int i = 0; i < bound; ++i) {
      if (until()) return true;
      Step();
    }
    return until();
  }
  // Ready and waiting for the next press, so this holds only while jog mode is kept. After a
  // drive-off or an emergency the tests look at the state alone.
  bool AtRest() { return Axis().state == AXS_READY && Axis().jog_phase == 4; }

  // The two jog inputs, one command a cycle.
  void Inputs(bool positive, bool negative) {
    // Always runs two judged cycles, the positive channel first. A reversal is therefore seen as a
    // release, followed one cycle later by the opposite press.
    for (std::uint8_t channel : {2, 3}) {
      AxisCommandRecord in = Cmd(AXCMD_DI_SET_BIT);
      in.channel = channel;
      in.sub_argument = (channel == 2 ? positive : negative) ? 1 : 0;
      card_.Post(0, in);
      Step();
    }
  }
  // A stop of the running jog is asked now, at the jog's deceleration.
  void NoteStop() {
    // Call this before the input or command that causes the stop, as the following cycles are
    // judged by it. The rate is the deceleration, but the jerk is that of the acceleration ramp
    // over 8000 - 2000 = 6000 pulses/s.
    judge_.NoteStop(profile_.dec, kJogLow, judge_.RampJerk(profile_.acc, kJogHigh - kJogLow));
  }
  // Runs no cycle, unlike Inputs: the command is taken in the next Step.
  void Post(std::uint8_t type) { card_.Post(0, Cmd(type)); }
  void Emergency() {
    EXPECT_EQ(card_.SetParam(FWP_AX_1752, 0, 1), kOk);
    // An emergency may end the motion without a ramp, so the judge has to be told that a sudden
    // drop to rest is allowed.
    judge_.AllowDropToRest();
  }

 private:
  JogProfile profile_;
  AxisCard card_;
  rampjudge::Judge judge_;
  int ticks_ = 0;
};

// The phase and velocity of every cycle recorded.
struct JogCycles {
  // Holds the phase of the ramp from the axis record, not jog_phase. Both vectors grow together,
  // so one index addresses the same cycle in each.
  std::vector<std::uint16_t> phases;
  std::vector<float> velocities;
};

// Records the cycles until `until` holds (or 20000 have passed).
JogCycles Record(JudgedJog& j, const std::function<bool()>& until) {
  JogCycles out;
  // The condition is called once before each step. Reaching the limit is not reported; the caller
  // simply gets 20000 entries.
  while (!until() && out.phases.size() < 20000) {
    j.Step();
    out.phases.push_back(j.Axis().phase);
    out.velocities.push_back(j.Axis().velocity);
  }
  return out;
}

// The cycles of a positive jog from its press until it has run at its high
// velocity for 20 cycles.
JogCycles ProbeJog(const JogProfile& jp) {
  JudgedJog j(jp);
  j.Inputs(true, false);
  int high = 0;
  // The condition counts as a side effect, once per call, and so depends on Record calling it
  // exactly once per cycle. The two cycles of Inputs have passed before recording starts.
  return Record(j, [&] { return (high += j.Axis().velocity == kJogHigh ? 1 : 0) > 20; });
}

// What the test does in the cycle chosen of a running jog.
enum class JogEvent { kRelease, kReverse, kStopCommand, kDriveOff, kEmergency };

const char* Name(JogEvent e) {
  switch (e) {
    case JogEvent::kRelease: return "release";
    case JogEvent::kReverse: return "reverse";
    case JogEvent::kStopCommand: return "stop command";
    case JogEvent::kDriveOff: return "drive off";
    case JogEvent::kEmergency: return "emergency";
  }
  return "";
}

// An undisturbed jog is recorded for each profile, and cycles are picked from its list of phases.
// For each of them and each event the jog is repeated on a fresh card and then disturbed. The
// ramps are judged inside Step, so the assertions here just make sure that the motion ends and
// that a stop was seen.
TEST(JogRamps, EveryRampKeepsItsRateAndJerkWhateverEndsOrTurnsTheJogInAnyPhase) {
  const JogEvent events[] = {JogEvent::kRelease, JogEvent::kReverse, JogEvent::kStopCommand, JogEvent::kDriveOff,
                             JogEvent::kEmergency};
  for (const JogProfile& jp : kJogProfiles) {
    const JogCycles probe = ProbeJog(jp);
    for (const std::size_t at : rampjudge::MiddlesOfRuns(probe.phases)) {
      for (const JogEvent e : events) {
        SCOPED_TRACE(std::string(jp.name) + ", " + Name(e) + " in phase " + std::to_string(probe.phases[at]) +
                     " at cycle " + std::to_string(at) + " v " + std::to_string(probe.velocities[at]));
        JudgedJog j(jp);
        j.Inputs(true, false);
        // The two cycles of Inputs are already counted in ticks(). For at = 50 this runs 51 - 2 =
        // 49 more, and the event comes after 51 cycles in all.
        j.Run(static_cast<int>(at) + 1 - j.ticks());
        switch (e) {
          case JogEvent::kRelease:
            j.NoteStop();
            j.Inputs(false, false);
            break;
          case JogEvent::kReverse:
            j.NoteStop();
            j.Inputs(false, true);
            break;
          case JogEvent::kStopCommand:
            j.NoteStop();
            j.Post(AXCMD_STOP_DEC);
            break;
          case JogEvent::kDriveOff:
            j.NoteStop();
            j.Post(AXCMD_EXT_DRIVE_OFF);
            break;
          case JogEvent::kEmergency:
            j.Emergency();
            break;
        }
        if (e == JogEvent::kReverse) {
          // Back the other way up to its high velocity, and released there.
          ASSERT_TRUE(j.RunUntil([&] { return j.Axis().velocity == kJogHigh; }));
          // The reversal includes a second stop, from the high velocity in the other direction,
          // which has to be announced to the judge as well.
          j.NoteStop();
          j.Inputs(false, false);
        }
        ASSERT_TRUE(j.RunUntil([&] { return j.Axis().state == AXS_READY || j.Axis().state == AXS_ERROR_STOP; }));
        j.Run(5);
        // The emergency announces no stop to the judge, so none is demanded. At least one is asked
        // for instead of exactly one because a reversal stops twice.
        if (e != JogEvent::kEmergency) {
          EXPECT_GE(j.judge().stops(), 1);
        }
      }
    }
  }
}

// First records one stop from the high velocity down to the creep, then repeats it on fresh cards
// and presses again at cycles picked from its phases. Each run ends with a normal release, so the
// ramp after the interrupted stop is judged as well.
TEST(JogRamps, PressingAgainInAnyPhaseOfTheStopReturnsToHighVelocityWithinTheRates) {
  for (const JogProfile& jp : kJogProfiles) {
    // The stop from the high velocity, cycle by cycle.
    JogCycles stop;
    {
      JudgedJog j(jp);
      j.Inputs(true, false);
      ASSERT_TRUE(j.RunUntil([&] { return j.Axis().velocity == kJogHigh; }));
      j.Inputs(false, false);
      stop = Record(j, [&] { return j.Axis().velocity <= kJogLow; });
    }
    for (const std::size_t at : rampjudge::MiddlesOfRuns(stop.phases)) {
      SCOPED_TRACE(std::string(jp.name) + ", pressed again in phase " + std::to_string(stop.phases[at]) +
                   " at cycle " + std::to_string(at) + " v " + std::to_string(stop.velocities[at]));
      JudgedJog j(jp);
      j.Inputs(true, false);
      ASSERT_TRUE(j.RunUntil([&] { return j.Axis().velocity == kJogHigh; }));
      j.NoteStop();
      j.Inputs(false, false);
      // Inputs has run two cycles since the release. With at = 30 this adds 29, and the new press
      // is posted 31 cycles after the release began.
      j.Run(static_cast<int>(at) - 1);
      j.Inputs(true, false);
      ASSERT_TRUE(j.RunUntil([&] { return j.Axis().velocity == kJogHigh || j.Axis().state == AXS_READY; }));
      j.Run(20);
      j.NoteStop();
      j.Inputs(false, false);
      ASSERT_TRUE(j.RunUntil([&] { return j.AtRest(); }));
      EXPECT_GE(j.judge().stops(), 1);
    }
  }
}

// ---- Simultaneous start ----

TEST_F(ExtDrive, SourceOfAxisThreeStartsInTheCycleItsMotionEnds) {
  // Shifted by 3 the source names axis 3: axis 1 is to start when the motion of axis 3 ends. Axis
  // 2 is armed too, but for the software start, and serves as the counter-check.
  ASSERT_EQ(card.SetParam(FWP_AX_SIM_START_SOURCE, 1, kSimStartOnMotionEnd << 3), kOk);
  ASSERT_EQ(card.SetParam(FWP_AX_SIM_START_SOURCE, 2, kSimStartSoftware), kOk);
  AxisCommandRecord arm = MoveCmd(2000);
  arm.type = AXCMD_SIM_START_SUSPEND;
  // Arming succeeds without any motion: the axis goes on reading ready until its source fires, and
  // the record keeps the target for that moment.
  ASSERT_EQ(card.Command(1, arm), kOk);
  arm.type = AXCMD_SIM_START_SUSPEND_VEL;
  ASSERT_EQ(card.Command(2, arm), kOk);
  ASSERT_EQ(card.Command(3, MoveCmd(1500)), kOk);
  int guard = 0;
  // Axis 1 is checked in each cycle in which axis 3 is still moving. No tick lies between the end
  // of the loop and the checks below, so axis 1 must have started in the very cycle that made axis
  // 3 ready; one cycle later would fail.
  while (card.State(3) != AX_STATE_READY && guard++ < 20000) {
    EXPECT_EQ(card.State(1), AX_STATE_READY);
    card.Tick();
  }
  ASSERT_EQ(card.State(3), AX_STATE_READY);
  EXPECT_EQ(card.State(1), AX_STATE_PTP);
  EXPECT_EQ(card.State(2), AX_STATE_READY);  // waits for the software start
  // The software start leaves the armed axis with another source alone.
  AxisCard other(kA7);
  for (int a = 0; a < 4; ++a) other.Open(a);
  ASSERT_EQ(other.SetParam(FWP_AX_SIM_START_SOURCE, 1, kSimStartOnMotionEnd << 3), kOk);
  arm.type = AXCMD_SIM_START_SUSPEND;
  ASSERT_EQ(other.Command(1, arm), kOk);
  ASSERT_EQ(other.Command(0, AXCMD_SIM_START), kOk);
  other.Tick(5);
  EXPECT_EQ(other.State(1), AX_STATE_READY);
  // The source is still stored, so the axis remains armed after a software start that did not
  // concern it. The short move of axis 3 then releases it.
  EXPECT_EQ(other.fw().Axis(1).sim_start_source, kSimStartOnMotionEnd << 3);
  ASSERT_EQ(other.Command(3, MoveCmd(100)), kOk);
  ASSERT_TRUE(other.TickUntil([&] { return other.State(1) == AX_STATE_PTP; }, 5000));
  ASSERT_TRUE(other.RunToReady(1));
  // The target is the 2000 given when arming, although two other commands were sent to the card in
  // between.
  EXPECT_EQ(other.Position(1), 2000);
}

}  // namespace
}  // namespace axcmdtest
