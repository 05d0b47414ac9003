#pragma once
// A group of a running card watched cycle by cycle: each member's command
// position and the group's path velocity after every tick, with the largest
// change of the path velocity from one cycle to the next and the largest
// change of a member's pulses of one cycle to the next, and an S-curve's
// jerk on every cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "channel_jerk.h"
#include "group_card.h"

namespace grouptest {

class GroupWatch {
 public:
  GroupWatch(GroupCard& c, int g, std::vector<int> axes) : c_(c), g_(g), axes_(std::move(axes)) {
    for (int a : axes_) last_pos_.push_back(c_.Position(a));
    last_step_.assign(axes_.size(), 0);
    raw_step_.assign(axes_.size(), 0);
  }

  // Posts a group command and watches the tick that executes it; answers
  // the group's result word.
  std::uint32_t Group(const GroupCommandRecord& r, const AxisCommandRecord& speed = GroupSpeed()) {
    // A rise is watched up to the next command (a pause in it is not the
    // rise's).
    if (!rise_armed_) rise_left_ = 0;
    rise_armed_ = false;
    c_.PostGroup(g_, r, speed);
    Step(true);
    return c_.GroupError(g_);
  }
  std::uint32_t Group(std::uint8_t code) { return Group(GroupCmd(code)); }

  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) Step();
  }
  // Ticks until pred holds or `bound` ticks have run; false when it never
  // held.
  bool TickUntil(const std::function<bool()>& pred, int bound = 40000) {
    for (int i = 0; i < bound; ++i) {
      if (pred()) return true;
      Step();
    }
    return pred();
  }
  // Runs until the group is at rest, and one cycle more: the standstill
  // shows how the last motion ended.
  bool RunToRest(int bound = 40000) {
    if (!TickUntil([&] { return AtRest(); }, bound)) return false;
    Step();
    return true;
  }
  bool AtRest() const {
    const std::uint16_t s = c_.GroupState(g_);
    return s == GP_PUB_READY || s == GP_PUB_ERROR_STOP;
  }
  // The group's path velocity now.
  double Velocity() const { return c_.GroupStatus(g_).command_velocity; }
  // The largest change of the path velocity from one cycle to the next,
  // but for the steps from and to rest, since the last ResetSteps
  // (pulses/s per cycle), and the largest change
  // of one member's pulses from one cycle to the next (pulses).
  double steepest() const { return steepest_; }
  // Where the steepest step came: its cycle and the velocity it left.
  int steepest_at() const { return steepest_at_; }
  double steepest_from() const { return steepest_from_; }
  std::int32_t member_jolt() const { return jolt_; }
  // The largest fall of the path velocity to 0 in one cycle.
  double end_drop() const { return end_drop_; }
  // The largest velocity (pulses of its last moving cycle x 1000) from
  // which a member came to a standstill in one cycle.
  double stop_drop() const { return stop_drop_; }
  // Cycles a member moved against the way it had moved before.
  int backward_steps() const { return backward_; }
  int cycles() const { return cycles_; }
  // Watches the next rise from rest (a resume of a group at rest; armed
  // before the command is posted) over its first `cycles` rising cycles, up
  // to the next command:
  // rise_jolt() is the largest change of the velocity's step from one cycle
  // to the next (pulses/s per cycle, from no acceleration at rest), an
  // S-curve's jerk over a cycle.
  void WatchRiseFromRest(int cycles) {
    rise_left_ = cycles;
    rise_armed_ = true;
    rise_v_ = Velocity();
    rise_dv_ = 0.0;
  }
  double rise_jolt() const { return rise_jolt_; }
  // Judges an S-curve's jerk on every cycle from now on, rising and falling
  // alike, at the jerk in force (pulses/s^3) that the commands raise:
  // sharpest_turn() is the largest excess of a cycle's turn over what that
  // jerk allows (<= 0: none), turn_at() its cycle and turn_what() its
  // velocities.
  void WatchJerk(double jerk) { jerk_.Watch(jerk); }
  double sharpest_turn() const { return jerk_.sharpest(); }
  int turn_at() const { return jerk_.at(); }
  const std::string& turn_what() const { return jerk_.what(); }
  void ResetSteps() {
    steepest_ = 0.0;
    jolt_ = 0;
    end_drop_ = 0.0;
    stop_drop_ = 0.0;
  }

 private:
  void Step(bool command = false) {
    jerk_.Before(Channel());
    c_.Tick();
    ++cycles_;
    const double v = Velocity();
    if (have_v_) {
      // The step from rest and the one to rest are the motion's start and
      // end (end_drop).
      if (v != 0.0 && last_v_ != 0.0 && std::fabs(v - last_v_) > steepest_) {
        steepest_ = std::fabs(v - last_v_);
        steepest_at_ = cycles_;
        steepest_from_ = last_v_;
      }
      if (v == 0.0) end_drop_ = std::max(end_drop_, last_v_);
    }
    have_v_ = true;
    last_v_ = v;
    WatchRise(v);
    jerk_.After(Channel(), v, command, cycles_);
    for (std::size_t i = 0; i < axes_.size(); ++i) {
      const std::int32_t p = c_.Position(axes_[i]);
      const std::int32_t step = p - last_pos_[i];
      jolt_ = std::max(jolt_, std::abs(step - last_step_[i]));
      if ((step > 0 && last_step_[i] < 0) || (step < 0 && last_step_[i] > 0)) ++backward_;
      // A member that stops: the velocity it stopped from.
      if (step == 0 && raw_step_[i] != 0) stop_drop_ = std::max(stop_drop_, std::abs(raw_step_[i]) * 1000.0);
      raw_step_[i] = step;
      if (step != 0) last_step_[i] = step;
      last_pos_[i] = p;
    }
  }

  const PathChannel& Channel() const {
    const GroupRecord& g = c_.Record(g_);
    return g.channel[g.active];
  }

  void WatchRise(double v) {
    if (rise_left_ <= 0 || (v == 0.0 && rise_v_ == 0.0)) return;
    const double dv = v - rise_v_;
    // The rise is over once the velocity no longer grows.
    if (dv <= 0.0) {
      rise_left_ = 0;
      return;
    }
    rise_jolt_ = std::max(rise_jolt_, std::fabs(dv - rise_dv_));
    rise_v_ = v;
    rise_dv_ = dv;
    --rise_left_;
  }

  GroupCard& c_;
  int g_;
  std::vector<int> axes_;
  std::vector<std::int32_t> last_pos_;
  std::vector<std::int32_t> last_step_;
  std::vector<std::int32_t> raw_step_;
  double stop_drop_ = 0.0;
  bool have_v_ = false;
  double last_v_ = 0.0;
  double steepest_ = 0.0;
  int steepest_at_ = 0;
  double steepest_from_ = 0.0;
  double end_drop_ = 0.0;
  std::int32_t jolt_ = 0;
  int rise_left_ = 0;
  bool rise_armed_ = false;
  double rise_v_ = 0.0;
  double rise_dv_ = 0.0;
  double rise_jolt_ = 0.0;
  int backward_ = 0;
  int cycles_ = 0;
  fwjerk::ChannelJerk jerk_;
};

}  // namespace grouptest
