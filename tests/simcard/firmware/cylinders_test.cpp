// Cylinder and input-event channels, tick by tick: the system commands that
// configure, move and stop them, and what each cycle does with their
// outputs, inputs, timers, status and event bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "axis_card.h"
#include "simcard/firmware/cylinders.h"

namespace {

using namespace axcmdtest;

constexpr std::uint8_t kVrn9641 = 0xA7;  // four axes

// Output points of an axis: the axis in bits 8 to 23, the channel below.
constexpr std::uint32_t AxisOut(std::uint32_t axis, std::uint32_t channel) { return axis << 8 | channel; }
constexpr std::uint32_t AxisIn(std::uint32_t axis, std::uint32_t bit) { return axis << 8 | bit; }
// A DoWord or DiWord bit as the ring points name them: module and bit.
constexpr std::uint32_t RingPoint(std::uint32_t module, std::uint32_t bit) { return 0x1000000u | module << 8 | bit; }

class CylinderTest : public ::testing::Test {
 protected:
  CylinderTest() : card_(kVrn9641) {}

  std::uint32_t System(std::uint16_t id, std::uint32_t channel, const std::vector<std::uint32_t>& words,
                       bool set = true, std::uint32_t* out = nullptr) {
    SharedBlock& sh = card_.shared();
    SystemCommandBlock b{};
    b.id = id;
    b.set_flag = set ? 1 : 0;
    b.sub_index = channel;
    b.word_count = static_cast<std::uint32_t>(words.size());
    for (std::size_t i = 0; i < words.size() && i < 32; ++i) b.data[i] = words[i];
    SharedStore(&sh.system_command, &b, sizeof b);
    HostPost(sh.system_handshake, kSystemPosted);
    card_.fw().ProcessSystemCommand();
    if (out != nullptr) *out = SharedField(sh.system_command.data[0]);
    return SharedField(sh.system_command.result);
  }
  // A block as the driver sends it: done kind, time, 0, input, 0, alarm.
  std::uint32_t Config(std::uint32_t channel, bool forward, std::uint32_t kind, std::uint32_t time,
                       std::uint32_t input, std::uint32_t alarm) {
    return System(forward ? FWP_CYL_FWD_INP_CFG : FWP_CYL_BWD_INP_CFG, channel, {kind, time, 0, input, 0, alarm});
  }
  // A two-output channel on axis 0's channels 4 and 5, both blocks given.
  void TwoOutputs(std::uint32_t channel, std::uint32_t kind = 0, std::uint32_t time = 500,
                  std::uint32_t input = 0, std::uint32_t alarm = 100000) {
    ASSERT_EQ(System(FWP_CYL_CREATE, channel, {1, AxisOut(0, 4), AxisOut(0, 5)}), MVX_SUCCESS);
    ASSERT_EQ(Config(channel, true, kind, time, input, alarm), MVX_SUCCESS);
    ASSERT_EQ(Config(channel, false, kind, time, input, alarm), MVX_SUCCESS);
  }
  std::uint32_t Status(std::uint32_t channel) {
    std::uint32_t s = 0xFFFF;
    EXPECT_EQ(System(FWP_CYL_STATUS, channel, {}, false, &s), MVX_SUCCESS);
    return s;
  }
  const CylinderChannel& Channel(std::uint32_t c) { return card_.fw().Cylinders().cylinders[c]; }
  // Axis 0's output bits as the read-back publishes them (general outputs on).
  std::uint8_t Outputs(int axis = 0) { return card_.Status(axis).output_bits; }
  void SetDiWord(std::uint32_t w) { SetSharedField(card_.shared().di_word, w); }
  void SetAxisInput(int axis, std::uint16_t bit, bool on) {
    AxisCommandRecord r = Cmd(AXCMD_DI_SET_BIT);
    r.channel = bit;
    r.sub_argument = on ? 1 : 0;
    ASSERT_EQ(card_.Command(axis, r), MVX_SUCCESS);
  }
  // Ticks until one of the bits shows in the axis's event word (taken);
  // the number of ticks, or -1.
  int TicksUntilEvent(int axis, std::uint32_t bits, int bound) {
    for (int i = 1; i <= bound; ++i) {
      card_.Tick();
      if ((card_.TakeEvents(axis) & bits) != 0) return i;
    }
    return -1;
  }

  AxisCard card_;
};

TEST_F(CylinderTest, BadChannelsAndPointsAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::uint16_t id;
    std::uint32_t channel;
    std::vector<std::uint32_t> words;
    std::uint32_t expected;
  };
  ASSERT_EQ(System(FWP_CYL_CREATE, 2, {0, AxisOut(1, 7)}), MVX_SUCCESS);
  const CylinderChannel before = Channel(2);
  const Case cases[] = {
      {"create channel 32", FWP_CYL_CREATE, 32, {0, AxisOut(0, 4)}, MVX_ERR_DEV_INVALID_CYLINDER_ID},
      {"configure channel 40", FWP_CYL_FWD_INP_CFG, 40, {0, 5, 0, 0, 0, 9}, MVX_ERR_DEV_INVALID_CYLINDER_ID},
      {"move channel 32", FWP_CYL_MOVE, 32, {1}, MVX_ERR_DEV_INVALID_CYLINDER_ID},
      {"input event 16", FWP_DEV_812, 16, {0x0102}, MVX_ERR_DEV_INVALID_SINGLE_DI_CYLINDER_ID},
      {"input event mode 16", FWP_DEV_813, 16, {1}, MVX_ERR_DEV_INVALID_SINGLE_DI_CYLINDER_ID},
      {"input event never created", FWP_DEV_813, 3, {1}, MVX_ERR_DEV_INVALID_SINGLE_DI_CYLINDER_ID},
      {"configure a channel never created", FWP_CYL_BWD_INP_CFG, 3, {0, 5, 0, 0, 0, 9},
       MVX_ERR_DEV_INVALID_CYLINDER_ID},
      {"five create words", FWP_CYL_CREATE, 2, {2, AxisOut(0, 4), AxisOut(0, 5), AxisOut(0, 6), 7},
       MVX_ERR_DEV_INVALID_PARAM},
      {"DoWord bit 32", FWP_CYL_CREATE, 2, {0, RingPoint(0, 32)}, MVX_ERR_DEV_INVALID_PARAM},
      {"DoWord module 4", FWP_CYL_CREATE, 2, {1, RingPoint(3, 0), RingPoint(4, 0)}, MVX_ERR_DEV_INVALID_PARAM},
      {"output of axis 4", FWP_CYL_CREATE, 2, {0, AxisOut(4, 4)}, MVX_ERR_DEV_INVALID_PARAM},
      {"eleven block words", FWP_CYL_FWD_INP_CFG, 2, std::vector<std::uint32_t>(11, 0), MVX_ERR_DEV_INVALID_PARAM},
      {"input of axis 4", FWP_CYL_FWD_INP_CFG, 2, {1, 5, 0, AxisIn(4, 0), 0, 9}, MVX_ERR_DEV_INVALID_PARAM},
      {"input bit 8", FWP_CYL_FWD_INP_CFG, 2, {3, 5, 0, AxisIn(0, 8), 0, 9}, MVX_ERR_DEV_INVALID_PARAM},
      {"five extra words", FWP_CYL_FWD_INP_EXTRA, 2, {1, 0, 100, 0, 0}, MVX_ERR_DEV_INVALID_PARAM},
      {"done position of axis 4", FWP_CYL_BWD_INP_EXTRA, 2, {4, 1, 100, 0}, MVX_ERR_DEV_INVALID_PARAM},
      {"input event of axis 4", FWP_DEV_812, 0, {0x0401}, MVX_ERR_DEV_INVALID_PARAM},
      {"input event bits 24 to 27", FWP_DEV_812, 0, {0x1000102}, MVX_ERR_DEV_INVALID_PARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(System(c.id, c.channel, c.words), c.expected);
  }
  const CylinderChannel& after = Channel(2);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(card_.fw().Cylinders().inputs[0].created, 0u);
  EXPECT_EQ(System(FWP_CYL_STATUS, 2, {}, true), MVX_ERR_DEV_PROPERTY_ID_READ_ONLY);
  EXPECT_EQ(System(FWP_CYL_MOVE, 2, {1}, false), MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED);
  // A point of the last ring module is one of the 32 bits.
  EXPECT_EQ(System(FWP_CYL_CREATE, 2, {1, RingPoint(3, 7), AxisOut(3, 4)}), MVX_SUCCESS);
}

TEST_F(CylinderTest, AChannelWithoutItsBackwardBlockDoesNotMove) {
  ASSERT_EQ(System(FWP_CYL_CREATE, 0, {1, AxisOut(0, 4), AxisOut(0, 5)}), MVX_SUCCESS);
  ASSERT_EQ(Config(0, true, 0, 10, 0, 100), MVX_SUCCESS);
  EXPECT_EQ(System(FWP_CYL_MOVE, 0, {1}), MVX_ERR_DEV_INVALID_CYLINDER_ID);
  EXPECT_EQ(System(FWP_CYL_STOP, 0, {0}), MVX_ERR_DEV_INVALID_CYLINDER_ID);
  EXPECT_EQ(System(FWP_CYL_STATUS, 0, {}, false), MVX_ERR_DEV_INVALID_CYLINDER_ID);
  ASSERT_EQ(Config(0, false, 0, 10, 0, 100), MVX_SUCCESS);
  EXPECT_EQ(System(FWP_CYL_MOVE, 0, {2}), MVX_ERR_DEV_INVALID_PARAM);
  EXPECT_EQ(System(FWP_CYL_MOVE, 0, {1}), MVX_SUCCESS);
  // Done kind 4 needs its extra words first.
  ASSERT_EQ(Config(0, false, 4, 0, 0, 100), MVX_SUCCESS);
  EXPECT_EQ(System(FWP_CYL_MOVE, 0, {0}), MVX_ERR_DEV_INVALID_CYLINDER_ID);
  ASSERT_EQ(System(FWP_CYL_BWD_INP_EXTRA, 0, {1, 1, 0, 0}), MVX_SUCCESS);
  EXPECT_EQ(System(FWP_CYL_MOVE, 0, {0}), MVX_SUCCESS);
}

TEST_F(CylinderTest, ATimedForwardMoveOfTwoOutputsIsDoneAfterItsTime) {
  ASSERT_EQ(card_.SetParam(FWP_AX_GEN_DO_ENABLE, 0, 1), MVX_SUCCESS);
  TwoOutputs(0, 0, 500);
  ASSERT_EQ(System(FWP_CYL_MOVE, 0, {1}), MVX_SUCCESS);
  card_.Tick();
  EXPECT_EQ(Status(0), kCylMovingForward);
  card_.Tick();  // the read-back of the next cycle shows the outputs
  EXPECT_EQ(Outputs() & 0x3, 0x1);  // forward on, backward off
  EXPECT_EQ(card_.TakeEvents(0) & CylDoneEventBit(0), 0u);
  EXPECT_EQ(TicksUntilEvent(0, CylDoneEventBit(0) | CylAlarmEventBit(0), 1000), 498);
  EXPECT_EQ(Status(0), kCylAtForward);
  card_.Tick();
  EXPECT_EQ(Outputs() & 0x3, 0x0);  // done level 0: both off

  // Back again: the backward output while moving.
  ASSERT_EQ(System(FWP_CYL_MOVE, 0, {0}), MVX_SUCCESS);
  card_.Tick(2);
  EXPECT_EQ(Status(0), kCylMovingBackward);
  EXPECT_EQ(Outputs() & 0x3, 0x2);
  EXPECT_EQ(TicksUntilEvent(0, CylDoneEventBit(0), 1000), 498);
  EXPECT_EQ(Status(0), kCylAtBackward);
}

// A wait right after the move reads the status before any cycle ran: it
// must see the stroke from the command on, whatever the channel showed
// before (never moved, at an end, alarm), and only the stroke's end after.
TEST_F(CylinderTest, AnAcceptedMoveShowsItsStrokeBeforeTheNextCycle) {
  TwoOutputs(0, 0, 5, 0, 100000);
  struct Case {
    const char* what;
    std::uint32_t target;
    std::uint32_t moving, at_end;
  } cases[] = {
      {"forward from a channel that never moved", 1, kCylMovingForward, kCylAtForward},
      {"backward from the forward end", 0, kCylMovingBackward, kCylAtBackward},
      {"backward again from the backward end", 0, kCylMovingBackward, kCylAtBackward},
      {"forward from the backward end", 1, kCylMovingForward, kCylAtForward},
  };
  ASSERT_EQ(Status(0), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(System(FWP_CYL_MOVE, 0, {c.target}), MVX_SUCCESS);
    EXPECT_EQ(Status(0), c.moving);
    // Done after its five cycles; the status shows moving until then.
    for (int i = 1; i < 5; ++i) {
      card_.Tick();
      EXPECT_EQ(Status(0), c.moving) << "tick " << i;
    }
    EXPECT_EQ(TicksUntilEvent(0, CylDoneEventBit(0), 10), 1);
    EXPECT_EQ(Status(0), c.at_end);
  }

  // From an alarm, and a stop before the next cycle still ends the stroke.
  ASSERT_EQ(Config(0, true, 0, 5, 0, 0), MVX_SUCCESS);
  ASSERT_EQ(System(FWP_CYL_MOVE, 0, {1}), MVX_SUCCESS);
  card_.Tick();
  ASSERT_EQ(Status(0), kCylAlarm);
  ASSERT_EQ(System(FWP_CYL_MOVE, 0, {0}), MVX_SUCCESS);
  EXPECT_EQ(Status(0), kCylMovingBackward);
  ASSERT_EQ(System(FWP_CYL_STOP, 0, {0}), MVX_SUCCESS);
  card_.Tick();
  EXPECT_EQ(Status(0), 0u);
  // A refused move changes nothing.
  EXPECT_EQ(System(FWP_CYL_MOVE, 0, {2}), MVX_ERR_DEV_INVALID_PARAM);
  EXPECT_EQ(Status(0), 0u);
}

TEST_F(CylinderTest, AnInputThatNeverComesEndsInAlarm) {
  TwoOutputs(0, 1, 0, AxisIn(0, 2), 1000);
  ASSERT_EQ(System(FWP_CYL_MOVE, 0, {1}), MVX_SUCCESS);
  const int ticks = TicksUntilEvent(0, CylDoneEventBit(0) | CylAlarmEventBit(0), 2000);
  EXPECT_EQ(ticks, 1001);
  EXPECT_EQ(Status(0), kCylAlarm);
  EXPECT_EQ(Channel(0).checking, 0u);

  // Alarm time 0 alarms in the first checked cycle.
  ASSERT_EQ(Config(0, false, 0, 0, 0, 0), MVX_SUCCESS);
  ASSERT_EQ(System(FWP_CYL_MOVE, 0, {0}), MVX_SUCCESS);
  card_.Tick();
  const std::uint32_t ev = card_.TakeEvents(0);
  EXPECT_NE(ev & CylAlarmEventBit(0), 0u);
  EXPECT_EQ(Status(0), kCylAlarm);
}

TEST_F(CylinderTest, InputsEndMovesByTheirDoneKind) {
  // Kind 1 on a DiWord bit, kind 2 on an axis input held for 5 cycles,
  // kind 3 on an active-low axis input after 5 cycles.
  ASSERT_EQ(System(FWP_CYL_CREATE, 1, {0, AxisOut(1, 7)}), MVX_SUCCESS);
  ASSERT_EQ(Config(1, true, 1, 0, RingPoint(2, 3), 100000), MVX_SUCCESS);
  ASSERT_EQ(Config(1, false, 2, 5, AxisIn(1, 1), 100000), MVX_SUCCESS);
  ASSERT_EQ(System(FWP_CYL_MOVE, 1, {1}), MVX_SUCCESS);
  EXPECT_EQ(TicksUntilEvent(0, CylDoneEventBit(1), 20), -1);
  SetDiWord(1u << 19);
  EXPECT_EQ(TicksUntilEvent(0, CylDoneEventBit(1), 2), 1);
  EXPECT_EQ(Status(1), kCylAtForward);

  ASSERT_EQ(System(FWP_CYL_MOVE, 1, {0}), MVX_SUCCESS);
  card_.Tick(3);
  SetAxisInput(1, 1, true);  // counts from this tick on
  EXPECT_EQ(TicksUntilEvent(0, CylDoneEventBit(1), 20), 4);
  EXPECT_EQ(Status(1), kCylAtBackward);

  ASSERT_EQ(Config(1, true, 3, 5, 0x10000000u | AxisIn(2, 0), 100000), MVX_SUCCESS);
  SetAxisInput(2, 0, true);  // active low: inactive
  ASSERT_EQ(System(FWP_CYL_MOVE, 1, {1}), MVX_SUCCESS);
  EXPECT_EQ(TicksUntilEvent(0, CylDoneEventBit(1), 20), -1);
  SetAxisInput(2, 0, false);
  EXPECT_EQ(TicksUntilEvent(0, CylDoneEventBit(1), 2), 1);  // done in the tick that cleared it
}

TEST_F(CylinderTest, ChannelsRaiseTheirEventsInTheWordOfTheirEighth) {
  TwoOutputs(9, 0, 0);
  ASSERT_EQ(System(FWP_CYL_MOVE, 9, {1}), MVX_SUCCESS);
  card_.Tick();
  EXPECT_EQ(card_.TakeEvents(1), 0x20000u);
  ASSERT_EQ(Config(9, false, 1, 0, AxisIn(0, 0), 0), MVX_SUCCESS);
  ASSERT_EQ(System(FWP_CYL_MOVE, 9, {0}), MVX_SUCCESS);
  card_.Tick();
  EXPECT_EQ(card_.TakeEvents(1), 0x2000000u);
  EXPECT_EQ(card_.TakeEvents(0), 0u);
}

TEST_F(CylinderTest, StopValuesSetClearOrFinish) {
  struct Case {
    std::uint32_t type, value;
    std::uint8_t outputs;  // axis 0's bits 0 and 1 after the stop
    bool done_event;
  } cases[] = {
      {0, 1, 0x1, false}, {0, 0, 0x0, false}, {0, 3, 0x1, true}, {0, 2, 0x1, false},
      {1, 1, 0x3, false}, {1, 0, 0x0, false}, {1, 3, 0x0, true}, {1, 2, 0x1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " value " << c.value);
    ASSERT_EQ(System(FWP_CYL_CREATE, 4, {c.type, AxisOut(0, 4), AxisOut(0, 5)}), MVX_SUCCESS);
    ASSERT_EQ(Config(4, true, 0, 1000, 0, 100000), MVX_SUCCESS);
    ASSERT_EQ(Config(4, false, 0, 1000, 0, 100000), MVX_SUCCESS);
    ASSERT_EQ(System(FWP_CYL_MOVE, 4, {1}), MVX_SUCCESS);
    card_.Tick(2);
    ASSERT_EQ(Outputs() & 0x3, 0x1);
    card_.TakeEvents(0);
    ASSERT_EQ(System(FWP_CYL_STOP, 4, {c.value}), MVX_SUCCESS);
    card_.Tick(2);
    EXPECT_EQ(Outputs() & 0x3, c.outputs);
    EXPECT_EQ((card_.TakeEvents(0) & CylDoneEventBit(4)) != 0, c.done_event);
    EXPECT_EQ(Status(4), 0u);
    EXPECT_EQ(Channel(4).stop_value, c.value);
    EXPECT_EQ(Channel(4).checking, 0u);
    // Reset the outputs for the next case.
    ASSERT_EQ(System(FWP_CYL_CREATE, 4, {1}), MVX_SUCCESS);
    ASSERT_EQ(System(FWP_CYL_STOP, 4, {0}), MVX_SUCCESS);
    card_.Tick(2);
  }
}

TEST_F(CylinderTest, ADoWordOutputChangesOnlyItsOwnBit) {
  ASSERT_EQ(System(FWP_CYL_CREATE, 0, {1, RingPoint(1, 2), RingPoint(3, 7)}), MVX_SUCCESS);
  ASSERT_EQ(Config(0, true, 0, 3, 0, 100000), MVX_SUCCESS);
  ASSERT_EQ(Config(0, false, 0, 3, 0, 100000), MVX_SUCCESS);
  SetSharedField(card_.shared().do_word, 0x00FF00F0u);
  ASSERT_EQ(System(FWP_CYL_MOVE, 0, {1}), MVX_SUCCESS);
  card_.Tick();
  EXPECT_EQ(SharedField(card_.shared().do_word), 0x00FF04F0u);
  EXPECT_EQ(SharedField(card_.shared().do_state_word), 0x00FF04F0u);
  // The host changes other bits between two ticks: the done outputs (level
  // 0) leave them as they are.
  AtomicOr(card_.shared().do_word, 0x1u);
  card_.Tick(3);
  EXPECT_EQ(Status(0), kCylAtForward);
  EXPECT_EQ(SharedField(card_.shared().do_word), 0x00FF00F1u);
  EXPECT_EQ(SharedField(card_.shared().do_state_word), 0x00FF00F1u);
  ASSERT_EQ(System(FWP_CYL_MOVE, 0, {0}), MVX_SUCCESS);
  card_.Tick();
  EXPECT_EQ(SharedField(card_.shared().do_word), 0x80FF00F1u);
}

TEST_F(CylinderTest, APositionDoneMoveEndsWhenTheAxisPassesItsPosition) {
  card_.Open(1);
  // Three outputs: output 2 on while moving, off past 600 pulses.
  ASSERT_EQ(System(FWP_CYL_CREATE, 5, {2, AxisOut(0, 4), AxisOut(0, 5), AxisOut(0, 6)}), MVX_SUCCESS);
  ASSERT_EQ(System(FWP_CYL_FWD_INP_CFG, 5, {4, 0, 1, 0, 0x2, 100000}), MVX_SUCCESS);
  ASSERT_EQ(Config(5, false, 0, 1, 0, 100000), MVX_SUCCESS);
  ASSERT_EQ(System(FWP_CYL_FWD_INP_EXTRA, 5, {1, 0, 1500, 600}), MVX_SUCCESS);
  ASSERT_EQ(System(FWP_CYL_MOVE, 5, {1}), MVX_SUCCESS);
  card_.Tick(2);
  EXPECT_EQ(Outputs() & 0x7, 0x5);
  card_.Post(1, MoveCmd(3000));
  bool out2_dropped = false;
  const bool done = card_.TickUntil([&] {
    if ((Outputs() & 0x7) == 0x1) out2_dropped = true;
    return (card_.PeekEvents(0) & CylDoneEventBit(5)) != 0;
  });
  ASSERT_TRUE(done);
  EXPECT_TRUE(out2_dropped);
  EXPECT_GE(card_.Status(1).actual_position, 1500);
  EXPECT_LT(card_.Status(1).actual_position, 3000);
  EXPECT_EQ(Status(5), kCylAtForward);
  card_.Tick();
  EXPECT_EQ(Outputs() & 0x7, 0x3);  // done level 1: both main outputs on
}

TEST_F(CylinderTest, AnInputEventChannelFiresOncePerEdge) {
  // Channel 6 on axis 1's latch signal (its input 0).
  ASSERT_EQ(System(FWP_DEV_812, 6, {0x0101}), MVX_SUCCESS);
  std::uint32_t state = 0xFF;
  ASSERT_EQ(System(FWP_DEV_814, 6, {}, false, &state), MVX_SUCCESS);
  EXPECT_EQ(state, 0u);
  card_.Tick();
  ASSERT_EQ(System(FWP_DEV_814, 6, {}, false, &state), MVX_SUCCESS);
  EXPECT_EQ(state, 2u);  // mode 0: idle
  SetAxisInput(1, 0, true);
  card_.Tick(3);
  EXPECT_EQ(card_.TakeEvents(1) & 0xFF00u, 0u);  // idle channels raise nothing
  SetAxisInput(1, 0, false);
  ASSERT_EQ(System(FWP_DEV_813, 6, {1}), MVX_SUCCESS);
  for (int round = 0; round < 2; ++round) {
    SetAxisInput(1, 0, true);
    card_.Tick(5);
    EXPECT_EQ(card_.TakeEvents(1) & 0xFF00u, InputRisingEventBit(6));
    SetAxisInput(1, 0, false);
    card_.Tick(5);
    EXPECT_EQ(card_.TakeEvents(1) & 0xFF00u, InputFallingEventBit(6));
  }
  ASSERT_EQ(System(FWP_DEV_814, 6, {}, false, &state), MVX_SUCCESS);
  EXPECT_EQ(state, 0u);
  EXPECT_EQ(System(FWP_DEV_814, 7, {}, false, &state), MVX_ERR_DEV_INVALID_SINGLE_DI_CYLINDER_ID);
}

}  // namespace
