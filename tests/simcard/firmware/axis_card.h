#pragma once
// A running simulated card driven the way the card service drives it: axis
// commands posted into the SharedBlock and taken by the next tick, system
// commands through the system handshake, status, last errors and event
// words read back from the SharedBlock.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "fw_test_card.h"
#include "mvx/error_codes.h"
#include "simcard/firmware/axis_commands.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/profile_math.h"
#include "simcard/protocol/fw_params.h"

namespace axcmdtest {

using namespace simcard;
using namespace simcard::fw;

inline AxisCommandRecord Cmd(std::uint8_t type) {
  AxisCommandRecord r{};
  r.type = type;
  return r;
}

struct Profile {
  std::int32_t vs = 1000;
  std::int32_t vd = 8000;
  std::int32_t acc = 100000;
  std::int32_t dec = 100000;
};

// A trapezoidal move as the driver plans it: the deceleration distance of
// the ramp from the driving down to the start velocity.
inline AxisCommandRecord MoveCmd(std::int32_t distance, std::uint8_t dir = 1, Profile p = {}) {
  AxisCommandRecord r = Cmd(AXCMD_MOVE);
  r.value = distance;
  r.speed.start_velocity = p.vs;
  r.speed.driving_velocity = p.vd;
  r.speed.acceleration = p.acc;
  r.speed.deceleration = p.dec;
  r.speed.decel_distance = FwRampDistance(p.vd, p.vs, p.dec);
  r.speed.direction = dir;
  return r;
}

// The same with an S-curve: the acceleration and deceleration words carry
// the jerks of ramps of the mean acceleration and deceleration, for the
// axis's jerk percentage.
inline AxisCommandRecord SCurveMoveCmd(std::int32_t distance, std::uint8_t dir = 1, Profile p = {},
                                       float jerk_percent = 50.0f) {
  AxisCommandRecord r = MoveCmd(distance, dir, p);
  const double ta = FwRampTime(p.vs, p.vd, p.acc);
  const double td = FwRampTime(p.vs, p.vd, p.dec);
  r.speed.acceleration = FwJerkFromRamp(static_cast<std::uint32_t>(p.acc), ta, jerk_percent);
  r.speed.deceleration = FwJerkFromRamp(static_cast<std::uint32_t>(p.dec), td, jerk_percent);
  r.speed.decel_distance = static_cast<std::int32_t>((p.vd + p.vs) * 0.5 * td);
  r.speed.profile_type = 1;
  return r;
}

inline AxisCommandRecord VelCmd(std::uint8_t dir = 1, Profile p = {}) {
  AxisCommandRecord r = MoveCmd(0, dir, p);
  r.type = AXCMD_MOVE_VEL;
  r.speed.decel_distance = 0;
  return r;
}

class AxisCard {
 public:
  explicit AxisCard(std::uint8_t board_type) : card_(std::make_unique<fwtest::TestCard>(board_type)) {
    card_->StartUp();
    card_->fw->SetDeviceEvent(&AxisCard::CountDeviceEvent, this);
    Tick();
  }

  fwtest::TestCard& card() { return *card_; }
  Firmware& fw() { return *card_->fw; }
  SharedBlock& shared() { return *card_->shared; }

  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) card_->fw->Tick();
  }

  void Post(int axis, const AxisCommandRecord& r) { card_->PostAxis(axis, r); }

  // Posts a command, runs the tick that takes and executes it, and answers
  // its result word once the handshake is idle again.
  std::uint32_t Command(int axis, const AxisCommandRecord& r) {
    Post(axis, r);
    Tick();
    EXPECT_EQ(card_->AxisState(axis), kHandshakeIdle);
    return LastError(axis);
  }
  std::uint32_t Command(int axis, std::uint8_t type) { return Command(axis, Cmd(type)); }

  std::uint32_t LastError(int axis) const { return SharedField(card_->shared->last_error.axis[axis]); }
  AxisStatusBlock Status(int axis) const { return SharedSnapshot(card_->shared->axis_status[axis]); }
  std::uint16_t State(int axis) const { return Status(axis).state; }
  std::int32_t Position(int axis) const { return Status(axis).command_position; }
  // Takes and clears the axis's event word as the service's device thread does.
  std::uint32_t TakeEvents(int axis) { return TakeEventWord(card_->shared->axis_events[axis]); }
  std::uint32_t PeekEvents(int axis) const { return AtomicLoad(card_->shared->axis_events[axis]); }
  int DeviceEvents() const { return device_events_; }

  // One SET of a one-word parameter through the system handshake.
  std::uint32_t SetParam(std::uint16_t id, std::uint8_t index, std::uint32_t value) {
    SharedBlock& sh = *card_->shared;
    SystemCommandBlock b{};
    b.id = id;
    b.index = index;
    b.set_flag = 1;
    b.word_count = 1;
    b.data[0] = value;
    SharedStore(&sh.system_command, &b, sizeof b);
    HostPost(sh.system_handshake, kSystemPosted);
    card_->fw->ProcessSystemCommand();
    return SharedField(sh.system_command.result);
  }

  // Ticks until pred holds, at most `bound` ticks; false when it never did.
  bool TickUntil(const std::function<bool()>& pred, int bound = 20000) {
    for (int i = 0; i < bound; ++i) {
      if (pred()) return true;
      Tick();
    }
    return pred();
  }

  void Open(int axis) { ASSERT_EQ(Command(axis, AXCMD_OPEN), MVX_SUCCESS); }

  // Runs a posted motion to its end; false when it did not end in time.
  bool RunToReady(int axis, int bound = 20000) {
    return TickUntil([&] { return State(axis) == AX_STATE_READY || State(axis) == AX_STATE_ERROR_STOP; }, bound);
  }

 private:
  static void CountDeviceEvent(void* self) { ++static_cast<AxisCard*>(self)->device_events_; }

  std::unique_ptr<fwtest::TestCard> card_;
  int device_events_ = 0;
};

}  // namespace axcmdtest
