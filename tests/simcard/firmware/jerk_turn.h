#pragma once
// An S-curve's acceleration judged cycle by cycle, on the way up and on the
// way down alike (a ramp's deceleration rises and falls at its jerk as its
// acceleration does): the velocity's second difference over three cycles
// in a row that move, the step from rest and the drop to rest aside, within
// twice a cycle of the jerk in force (the whole cycles a jerk phase is
// shaped in) and four pulses/s for the rounding of the three velocities.
#include <cmath>

namespace fwjerk {

// The most the velocity's step may change from one cycle to the next at
// the jerk `jerk` (pulses/s^3).
inline double MostTurn(double jerk) { return 2.0 * jerk * 1e-6 + 4.0; }

// The change of the velocity's step over the three velocities v2, v1, v
// (oldest first is v2): the acceleration's change over a cycle.
inline double Turn(double v, double v1, double v2) { return std::fabs((v - v1) - (v1 - v2)); }

// The velocities of the last three cycles, fed one a cycle. turn() is the
// velocity's second difference over them once all three move, else a
// negative value (a motion's start and end are steps, not turns).
class TurnWatch {
 public:
  void Next(double v) {
    v2_ = v1_;
    v1_ = v0_;
    v0_ = v;
    moving_ = v != 0.0 ? moving_ + 1 : 0;
  }
  // Forgets the cycles before: the next turn is judged three moving cycles on.
  void Restart() { moving_ = 0; }
  double turn() const { return moving_ >= 3 ? Turn(v0_, v1_, v2_) : -1.0; }
  double velocity() const { return v0_; }
  double step() const { return v0_ - v1_; }

 private:
  double v0_ = 0.0;
  double v1_ = 0.0;
  double v2_ = 0.0;
  int moving_ = 0;
};

}  // namespace fwjerk
