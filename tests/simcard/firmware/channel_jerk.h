#pragma once
// The jerk of a group's S-curve judged cycle by cycle from its path
// velocity, rising and falling alike (fwjerk::MostTurn), at the jerk in
// force: the move's own, raised by what each command (a change, a pause, a
// resume, a stop) and each change the channel applies later (the ramp after
// a braking lead-in) plans its ramps at, the jerks of the group's rates
// over the spans they run (steeper over a shorter one), read from the
// channel in the cycle that ran it.
#include <algorithm>
#include <cmath>
#include <string>

#include "jerk_turn.h"
#include "simcard/firmware/group_record.h"

namespace fwjerk {

class ChannelJerk {
 public:
  // The 32-bit word's ceiling: a ramp whose jerk reaches it runs as the
  // word holds it, not as its rate asks (as for a single axis, no jerk is
  // judged from then on).
  static constexpr double kWordCeiling = 2147483647.0;

  // Judges from the next cycle on, at the move's jerk (pulses/s^3).
  void Watch(double jerk) {
    jerk_ = jerk;
    on_ = true;
  }
  bool watching() const { return on_; }
  double jerk_in_force() const { return jerk_; }
  // Before a tick: whether the channel has a change still to apply.
  void Before(const simcard::fw::PathChannel& ch) { pending_ = ch.change_request != simcard::fw::CHG_NONE; }
  // After the tick: the path velocity it left, whether it ran a command,
  // its cycle.
  // The cycle that applies a change met during a ramp (a change of
  // velocity during the rise, a resume, a stop, a pause or a lowering
  // during a ramp down) starts the change's own ramp from no acceleration:
  // its turn may take out, on top of a cycle's jerk, the step of the ramp
  // it met, and no more.
  void After(const simcard::fw::PathChannel& ch, double v, bool command, int cycle) {
    const bool change = command || pending_;
    if (on_ && change) {
      jerk_ = std::max({jerk_, static_cast<double>(ch.image.speed.acceleration),
                        static_cast<double>(ch.image.speed.deceleration), static_cast<double>(ch.change.deceleration),
                        ch.ramp_jerk});
    }
    const double v1 = turns_.velocity();
    const double s1 = turns_.step();
    turns_.Next(v);
    if (!on_ || turns_.turn() < 0.0 || jerk_ >= kWordCeiling) return;
    const double met = change ? std::fabs(s1) : 0.0;
    const double excess = turns_.turn() - MostTurn(jerk_) - met;
    if (excess > sharpest_) {
      sharpest_ = excess;
      at_ = cycle;
      what_ = "v " + std::to_string(v) + " after " + std::to_string(v1) + ", " + std::to_string(v1 - s1) +
              " at jerk " + std::to_string(jerk_) + (change ? " in the cycle of a change" : "");
    }
  }
  // The largest excess of a cycle's turn over what the jerk in force
  // allows (<= 0: none), its cycle and its velocities.
  double sharpest() const { return sharpest_; }
  int at() const { return at_; }
  const std::string& what() const { return what_; }

 private:
  TurnWatch turns_;
  bool on_ = false;
  bool pending_ = false;
  double jerk_ = 0.0;
  double sharpest_ = -1e300;
  int at_ = 0;
  std::string what_;
};

}  // namespace fwjerk
