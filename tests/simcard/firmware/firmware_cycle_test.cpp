/*
 * Runs the firmware tick by tick on a test card and compares what the host sees in the shared
 * block with the firmware's working copy, the shadow. Four ticks lead from reset to the running
 * state; StartUp covers the first three, which is why the tests add one Tick after it. A command
 * goes from posted through taken to idle within one running tick, and its result appears in
 * last_error. Most tests run on the smallest and the largest model, so that loops over axes and
 * groups are checked at both ends.
 */
#include "simcard/firmware/firmware.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fw_test_card.h"
#include "mvx/error_codes.h"

namespace {

using namespace simcard::fw;
using fwtest::TestCard;

// A command type that no firmware version knows.
constexpr std::uint8_t kUnknownAxisType = 2;
constexpr std::uint8_t kUnknownGroupCode = 1;

// The type is refused without any motion, so the error code alone shows that the firmware took the
// command. The value is a marker for checking how the record is copied.
AxisCommandRecord UnknownAxisCommand() {
  AxisCommandRecord r{};
  r.type = kUnknownAxisType;
  r.value = 1000;
  return r;
}

// The smallest model (4 axes, 1 group) and the largest (8 axes, 4 groups).
class FirmwareCycle : public testing::TestWithParam<std::uint8_t> {};
// The lambda turns the card type into a readable suffix for the test name. Any type added to the
// values needs its own name here, since all but 0xAE would be called "Largest".
INSTANTIATE_TEST_SUITE_P(Models, FirmwareCycle, testing::Values(0xAE, 0xAA),
                         [](const auto& info) { return info.param == 0xAE ? "Smallest" : "Largest"; });

TEST_P(FirmwareCycle, StartUpRunsThroughItsStates) {
  TestCard card(GetParam());
  // A non-zero pattern makes both directions visible: a zero later proves that the firmware
  // cleared the byte, and a remaining 0xA5 proves that it left the byte alone.
  std::memset(card.shared.get(), 0xA5, sizeof(SharedBlock));
  const ModelProfile* model = FindModelProfile(GetParam());
  EXPECT_EQ(card.fw->State(), kFwStateReset);
  EXPECT_EQ(card.fw->AxisCount(), static_cast<int>(model->axis_count));
  EXPECT_EQ(card.fw->GroupCount(), static_cast<int>(model->group_count));

  card.fw->Tick();
  EXPECT_EQ(card.fw->State(), kFwStateClear);
  EXPECT_EQ(card.shared->do_word, 0u);
  EXPECT_EQ(card.fw->Shadow().chip_id, model->chip_id);
  EXPECT_EQ(card.fw->Shadow().variant, model->variant);
  for (int g = 0; g < card.fw->GroupCount(); ++g) {
    const GroupStatusBlock& gs = card.fw->Shadow().group_status[g];
    // The shadow is prepared in the first tick, before the shared block is cleared in the second.
    // Empty groups are not all zero: they start with free path slots and with kNoMember in each
    // member entry.
    EXPECT_EQ(gs.free_slots, kPathSlotsFree);
    EXPECT_EQ(gs.queued_segments, 0);
    for (std::uint8_t m : gs.members) EXPECT_EQ(m, kNoMember);
  }

  card.fw->Tick();
  EXPECT_EQ(card.fw->State(), kFwStateInit);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(card.shared.get());
  for (std::size_t i = 0; i < kCardMemoryUsedBytes; ++i) {
    if (i == 0x77E || i == 0x77F) continue;
    ASSERT_EQ(bytes[i], 0) << "byte " << i;
  }
  EXPECT_EQ(card.shared->fw_version, kFwVersion);
  EXPECT_EQ(bytes[kCardMemoryUsedBytes], 0xA5);  // the unused rest is never touched
  EXPECT_EQ(bytes[kSharedBlockBytes - 1], 0xA5);

  card.fw->Tick();
  EXPECT_EQ(card.fw->State(), kFwStateStarting);
  // The firmware has a state of its own by now, but the host still reads 0 for state and counter;
  // both are published only from the running state on.
  EXPECT_EQ(card.shared->cycle_counter, 0u);
  EXPECT_EQ(card.shared->fw_state, 0);

  // The counter counts from the reset and reaches the SharedBlock once the
  // firmware runs.
  for (std::uint32_t expect = 3; expect < 8; ++expect) {
    // The first pass is the fourth tick since reset and shows 3, as the counter is one less than
    // the number of ticks run.
    card.fw->Tick();
    EXPECT_EQ(card.fw->State(), kFwStateRunning);
    EXPECT_EQ(card.shared->cycle_counter, expect);
  }
  EXPECT_EQ(card.shared->fw_state, kFwStateRunning);
  EXPECT_EQ(card.shared->chip_id, model->chip_id);
  EXPECT_EQ(card.shared->variant, model->variant);
  EXPECT_EQ(card.shared->fw_version, kFwVersion);
}

TEST_P(FirmwareCycle, CommandPostedBeforeTheClearingIsWiped) {
  TestCard card(GetParam());
  card.fw->Tick();  // reset
  card.PostAxis(0, UnknownAxisCommand());
  card.fw->Tick();  // clearing
  // Idle alone could also mean that the command was executed. Together with the empty error word,
  // after enough ticks to reach the running state, it shows that the command was wiped unseen.
  EXPECT_EQ(card.AxisState(0), kHandshakeIdle);
  for (int i = 0; i < 5; ++i) card.fw->Tick();
  EXPECT_EQ(card.AxisState(0), kHandshakeIdle);
  EXPECT_EQ(card.shared->last_error.axis[0], 0u);
}

TEST_P(FirmwareCycle, CommandPostedDuringStartUpWaitsForTheRunningState) {
  TestCard card(GetParam());
  card.fw->Tick();
  card.fw->Tick();  // cleared
  card.PostAxis(1, UnknownAxisCommand());
  card.fw->Tick();  // initialisation
  // The initialisation tick neither clears nor serves the command. It stays posted until the next
  // tick, the first one in the running state.
  EXPECT_EQ(card.AxisState(1), kHandshakePosted);
  card.fw->Tick();  // first running tick
  EXPECT_EQ(card.AxisState(1), kHandshakeIdle);
  EXPECT_EQ(card.shared->last_error.axis[1], MVX_ERR_AX_INVALID_COMMAND);
}

TEST_P(FirmwareCycle, EveryAxisCommandIsTakenAndAcknowledgedInOneTick) {
  TestCard card(GetParam());
  card.StartUp();
  card.fw->Tick();
  for (int a = 0; a < card.fw->AxisCount(); ++a) {
    SCOPED_TRACE(a);
    card.PostAxis(a, UnknownAxisCommand());
    EXPECT_EQ(card.AxisState(a), kHandshakePosted);
    card.fw->Tick();
    EXPECT_EQ(card.AxisState(a), kHandshakeIdle);
    EXPECT_EQ(card.shared->last_error.axis[a], MVX_ERR_AX_INVALID_COMMAND);
    EXPECT_EQ(card.fw->Shadow().axis_command[a].type, 0);  // executed and cleared
    // Only the type is reset after execution; the other fields of the shadow record keep their old
    // contents. The type is what marks a record as pending.
    EXPECT_EQ(card.fw->Shadow().axis_command[a].value, 1000);
  }
}

// Within the tick the pair reads "taken" (2) until the status is published.
struct TakenProbe {
  TestCard* card;
  int axis;
  std::vector<std::uint32_t> seen;
  // Static with an untyped pointer, as the firmware takes a plain function and a context. It is
  // called in the middle of a tick and so can read a handshake state that is gone again when Tick
  // returns.
  static void OnEvent(void* self) {
    auto* p = static_cast<TakenProbe*>(self);
    p->seen.push_back(p->card->AxisState(p->axis));
  }
};

TEST_P(FirmwareCycle, PairReadsTakenInsideTheCycle) {
  TestCard card(GetParam());
  card.StartUp();
  card.fw->Tick();
  const int axis = card.fw->AxisCount() - 1;
  TakenProbe probe{&card, axis, {}};
  card.fw->SetDeviceEvent(&TakenProbe::OnEvent, &probe);
  // The callback is used here as a window into the cycle: it is called only if reporting is
  // enabled and an event word is pending, so both are arranged before the tick.
  card.fw->Shadow().event_enable = 1;
  AtomicOr(card.shared->axis_events[axis], 0x1);
  card.PostAxis(axis, UnknownAxisCommand());
  card.fw->Tick();
  ASSERT_EQ(probe.seen.size(), 1u);
  EXPECT_EQ(probe.seen[0], kHandshakeTaken);
  EXPECT_EQ(card.AxisState(axis), kHandshakeIdle);
}

TEST_P(FirmwareCycle, GroupCommandTakesItsFirstMembersSpeedBlock) {
  TestCard card(GetParam());
  card.StartUp();
  card.fw->Tick();
  const int g = card.fw->GroupCount() - 1;
  // As if axes 1 and 2 had been added to the group.
  card.fw->Shadow().group_status[g].members[0] = 1;
  // The members are written straight into the shadow because no real group command runs here.
  // Member 0 is the one whose axis supplies the speed block, here axis 1.
  card.fw->Shadow().group_status[g].members[1] = 2;
  AxisCommandRecord speed{};
  speed.type = 0x77;   // not carried with a group command
  speed.value = 4242;  // nor this
  speed.speed = SpeedBlock{100, 2000, 30000, 40000, 555, 1, 1, {0, 0}};
  speed.follow.master = 3;
  speed.follow.ratio = 0.5f;
  std::memcpy(&card.shared->axis_command[1], &speed, 8);  // host bytes 0 to 7 left from before
  GroupCommandRecord r{};
  // The code is unknown, so the group command ends in an error. The speed block must be copied all
  // the same, which shows that the copy does not depend on the command being accepted.
  r.code = kUnknownGroupCode;
  r.axis_count = 2;
  r.end[0] = 77;
  card.PostGroup(g, r, 1, speed);
  card.fw->Tick();
  EXPECT_EQ(card.GroupState(g), kHandshakeIdle);
  // The speed data travels in the record of axis 1, but only the handshake of the group is used.
  // The axis must not take the record for a command of its own.
  EXPECT_EQ(card.AxisState(1), kHandshakeIdle);
  EXPECT_EQ(card.shared->last_error.group[g], MVX_ERR_GP_INVALID_COMMAND);
  const AxisCommandRecord& copy = card.fw->Shadow().axis_command[1];
  // Type and value are 0 in the shadow although the host memory holds 0x77 and 4242: the copy
  // leaves out the start of the record and takes the speed and follow parts.
  EXPECT_EQ(copy.type, 0);
  EXPECT_EQ(copy.value, 0);
  EXPECT_EQ(copy.speed.driving_velocity, 2000);
  EXPECT_EQ(copy.speed.decel_distance, 555);
  EXPECT_EQ(copy.speed.profile_type, 1);
  EXPECT_EQ(copy.follow.master, 3);
  EXPECT_FLOAT_EQ(copy.follow.ratio, 0.5f);
  EXPECT_EQ(card.fw->Shadow().group_command[g].end[0], 77);
  EXPECT_EQ(card.fw->Shadow().group_command[g].code, 0);
  EXPECT_EQ(card.shared->last_error.axis[1], 0u);  // no axis command ran
}

TEST_P(FirmwareCycle, PulsesReadBackAsCountersAndStatusBits) {
  TestCard card(GetParam());
  card.StartUp();
  card.fw->Tick();
  const int axes = card.fw->AxisCount();
  AsicRegisterMap& regs = card.fw->Registers();
  for (int a = 0; a < axes; ++a) {
    regs.SetFeedbackCounter(a, 1000 * (a + 1));
    regs.SetAxisStatusBits(a, axst::kHome | axst::kEmergency, true);
  }
  // What the motion update leaves for the next cycle's pulse output.
  for (int round = 1; round <= 3; ++round) {
    for (int a = 0; a < axes; ++a) {
      AxisStatusBlock& st = card.fw->Shadow().axis_status[a];
      // Planted again in each round, as if the cycle before had computed it. Axis a sends a + 1
      // pulses, forwards on even axes and backwards on odd ones, so that mixed-up axes or signs
      // are noticed.
      st.cycle_pulses = static_cast<std::int16_t>(a + 1);
      st.direction = (a % 2 == 0) ? 1 : -1;
    }
    card.fw->Tick();
    for (int a = 0; a < axes; ++a) {
      SCOPED_TRACE(testing::Message() << "axis " << a << " round " << round);
      const int sign = (a % 2 == 0) ? 1 : -1;
      // The counter adds up over the rounds: axis 1 in round 3 stands at -1 * 3 * 2 = -6.
      const std::int32_t counter = sign * round * (a + 1);
      EXPECT_EQ(regs.OutputCounter(a), counter);
      // The register holds magnitude and sign bit, not two's complement: -2 pulses on axis 1 read
      // as 0x8002.
      EXPECT_EQ(regs.ReadAxis(a, reg::kCyclePulses), (a + 1) | (sign < 0 ? 0x8000 : 0));
      const AxisStatusBlock st = SharedSnapshot(card.shared->axis_status[a]);
      EXPECT_EQ(st.output_counter, counter);
      EXPECT_EQ(st.actual_position, 1000 * (a + 1));
      // Already equal in the first round, although the feedback counter was set after the
      // preceding tick. By the time the status is published the previous position has caught up
      // with the actual one.
      EXPECT_EQ(st.prev_actual_position, 1000 * (a + 1));
      const std::uint32_t io = mio::kHome | mio::kEmergency | (sign < 0 ? mio::kBackward : 0);
      EXPECT_EQ(st.motion_io, io);
    }
  }
  // Blocks beyond the model stay zero.
  for (int a = axes; a < kMaxAxes; ++a) EXPECT_EQ(card.shared->axis_status[a].motion_io, 0u);
}

TEST_P(FirmwareCycle, OutputWordsAndExternalInputArePublished) {
  TestCard card(GetParam());
  card.StartUp();
  card.fw->Tick();
  SetSharedField(card.shared->do_word, 0x12345u);
  card.fw->Registers().SetExtPulseCounter(-40);
  card.fw->Tick();
  // The whole word is echoed to the host in the same tick, while the outputs follow one tick later
  // and take its low 16 bits: 0x12345 becomes 0x2345.
  EXPECT_EQ(card.shared->do_state_word, 0x12345u);
  EXPECT_EQ(card.shared->device_status.actual_position, -40);
  // The counter went from 0 to -40, and the sign of that change is the direction.
  EXPECT_EQ(card.shared->device_status.feedback_direction, -1);
  card.fw->Tick();  // the pulse output step drives the copy taken before
  EXPECT_EQ(card.fw->Registers().DeviceOutputs(), 0x2345);
}

TEST_P(FirmwareCycle, ModelBeyondItsCountsIsNeverLookedAt) {
  TestCard card(GetParam());
  card.StartUp();
  card.fw->Tick();
  const int axes = card.fw->AxisCount();
  const int groups = card.fw->GroupCount();
  // Commands are posted to the axes behind the model's last one and must stay posted for good. On
  // a model with the full number of axes or groups the matching loops are empty.
  for (int a = axes; a < kMaxAxes; ++a) card.PostAxis(a, UnknownAxisCommand());
  for (int g = groups; g < kMaxGroups; ++g) HostPost(card.shared->group_handshake[g], kHandshakePosted);
  for (int i = 0; i < 3; ++i) card.fw->Tick();
  for (int a = axes; a < kMaxAxes; ++a) {
    EXPECT_EQ(card.AxisState(a), kHandshakePosted);
    EXPECT_EQ(card.shared->last_error.axis[a], 0u);
    EXPECT_EQ(card.fw->Shadow().axis_command[a].type, 0);
  }
  for (int g = groups; g < kMaxGroups; ++g) {
    EXPECT_EQ(card.GroupState(g), kHandshakePosted);
    EXPECT_EQ(card.shared->group_status[g].free_slots, 0);
  }
}

struct EventCounter {
  int count = 0;
  static void OnEvent(void* self) { ++static_cast<EventCounter*>(self)->count; }
};

TEST_P(FirmwareCycle, DeviceEventIsSetEveryTickWhileAWordIsPending) {
  TestCard card(GetParam());
  EventCounter events;
  card.fw->SetDeviceEvent(&EventCounter::OnEvent, &events);
  // The callback is registered before the start-up and still works afterwards, so the start-up
  // must not drop it.
  card.StartUp();
  card.fw->Tick();
  const int last_axis = card.fw->AxisCount() - 1;
  card.fw->RaiseAxisEvent(last_axis, 0x1);
  card.fw->Tick();
  EXPECT_EQ(events.count, 0);  // reporting is off
  card.fw->Shadow().event_enable = 1;
  // The event word is not cleared by reporting it: the callback comes once per tick, three times
  // here, until the host takes the word.
  for (int i = 0; i < 3; ++i) card.fw->Tick();
  EXPECT_EQ(events.count, 3);
  // Taking the word returns its bits and empties it, so the next tick reports nothing and the
  // count stays at 3.
  EXPECT_EQ(TakeEventWord(card.shared->axis_events[last_axis]), 0x1u);
  card.fw->Tick();
  EXPECT_EQ(events.count, 3);
  card.fw->RaiseGroupEvent(card.fw->GroupCount() - 1, 0x30008);
  EXPECT_EQ(card.shared->group_events[card.fw->GroupCount() - 1], 0x8u);  // low 16 bits only
  card.fw->Tick();
  EXPECT_EQ(events.count, 4);
  // A word of an axis the model does not have never counts.
  TakeEventWord(card.shared->group_events[card.fw->GroupCount() - 1]);
  // Applies only to models with fewer axes than the maximum; otherwise the last word belongs to a
  // real axis and would rightly count.
  if (card.fw->AxisCount() < kMaxAxes) {
    AtomicOr(card.shared->axis_events[kMaxAxes - 1], 0x1);
    card.fw->Tick();
    EXPECT_EQ(events.count, 4);
  }
}

TEST_P(FirmwareCycle, StartAgainStartsTheFirmwareOver) {
  TestCard card(GetParam());
  card.StartUp();
  card.fw->Tick();
  card.fw->Registers().SetOutputCounter(0, 999);
  // Without pulses the next output step adds nothing to the counter, so exactly 999 reaches the
  // host.
  card.fw->Shadow().axis_status[0].cycle_pulses = 0;
  card.fw->Tick();
  EXPECT_EQ(card.shared->axis_status[0].output_counter, 999);
  // Restarts on the same card and the same shared memory. The registers are reset at once, but the
  // host's values disappear only with the clearing in the second tick; after four ticks the
  // counter stands at 3, as on the first start.
  card.fw->Start();
  EXPECT_EQ(card.fw->State(), kFwStateReset);
  EXPECT_EQ(card.fw->Registers().OutputCounter(0), 0);
  card.fw->Tick();
  card.fw->Tick();
  EXPECT_EQ(card.shared->cycle_counter, 0u);
  EXPECT_EQ(card.shared->axis_status[0].output_counter, 0);
  card.fw->Tick();
  card.fw->Tick();
  EXPECT_EQ(card.fw->State(), kFwStateRunning);
  EXPECT_EQ(card.shared->cycle_counter, 3u);
}

// A card type without a model still goes through all the states, but its loops over axes and
// groups are empty. The command posted before the start-up is wiped; the second one is never
// taken.
TEST(FirmwareCycleModels, TypeOutsideTheTableRunsWithNoAxisAndNoGroup) {
  TestCard card(0xB0);
  EXPECT_EQ(card.fw->Model(), nullptr);
  EXPECT_EQ(card.fw->AxisCount(), 0);
  EXPECT_EQ(card.fw->GroupCount(), 0);
  card.PostAxis(0, UnknownAxisCommand());
  card.StartUp();
  card.PostAxis(0, UnknownAxisCommand());
  for (int i = 0; i < 5; ++i) card.fw->Tick();
  EXPECT_EQ(card.fw->State(), kFwStateRunning);
  // Three ticks in StartUp and five here make eight, and the counter is one behind at 7.
  EXPECT_EQ(card.shared->cycle_counter, 7u);
  EXPECT_EQ(card.AxisState(0), kHandshakePosted);
  EXPECT_EQ(card.shared->chip_id, 0);
  // System commands are still served.
  HostPost(card.shared->system_handshake, kSystemPosted);
  // Called directly by the test, outside a tick. It needs no model: the handshake returns to idle
  // even without axes.
  card.fw->ProcessSystemCommand();
  EXPECT_EQ(HandshakeState(card.shared->system_handshake), kHandshakeIdle);
}

TEST(FirmwareCycleModels, SystemProcessorActsOnlyOnAPostedCommand) {
  TestCard card(0xA7);
  card.StartUp();
  card.fw->Tick();
  // A marker that a call without a posted command must leave in place. Once a command has been
  // posted, the result has to differ from it.
  SetSharedField(card.shared->system_command.result, 0xDEADBEEFu);
  card.fw->ProcessSystemCommand();
  EXPECT_EQ(card.shared->system_command.result, 0xDEADBEEFu);
  EXPECT_EQ(HandshakeState(card.shared->system_handshake), kHandshakeIdle);
  // The second round shows that the handshake can be used again after it has returned to idle.
  for (int round = 0; round < 2; ++round) {
    HostPost(card.shared->system_handshake, kSystemPosted);
    card.fw->ProcessSystemCommand();
    EXPECT_EQ(HandshakeState(card.shared->system_handshake), kHandshakeIdle);
    EXPECT_NE(card.shared->system_command.result, 0xDEADBEEFu);
  }
}

TEST(FirmwareCycleModels, SeveralCardsInOneProcessKeepApart) {
  TestCard small(0xA7, 1);
  TestCard large(0xB5, 2);
  small.StartUp();
  large.StartUp();
  small.fw->Tick();
  large.fw->Tick();
  // Axis 6 exists only on the large card. The cards are then ticked one after the other, so a
  // state shared between them would show as a command taken too early or as an error in the other
  // card's block.
  large.PostAxis(6, UnknownAxisCommand());
  small.PostAxis(2, UnknownAxisCommand());
  small.fw->Tick();
  EXPECT_EQ(small.AxisState(2), kHandshakeIdle);
  EXPECT_EQ(large.AxisState(6), kHandshakePosted);
  large.fw->Tick();
  EXPECT_EQ(large.AxisState(6), kHandshakeIdle);
  EXPECT_EQ(large.shared->last_error.axis[2], 0u);
  EXPECT_EQ(small.shared->last_error.axis[6], 0u);
  EXPECT_EQ(small.shared->chip_id, 0x9641);
  EXPECT_EQ(large.shared->chip_id, 0x7981);
  // Both cards have run three start-up ticks and two more, which makes 4 on each counter; a common
  // counter would have reached a higher value.
  EXPECT_EQ(small.shared->cycle_counter, 4u);
  EXPECT_EQ(large.shared->cycle_counter, 4u);
}

}  // namespace
