#pragma once
// A judge of one axis's velocity, cycle by cycle, for motions that the card
// starts and changes on its own (homing's sections, the jog machine): fed
// the velocity and command position the card has after every tick, it
// checks that
//   - the velocity changes per cycle by no more than the rate in force (an
//     S-curve's peak, rate / (1 - p)), but for the step from rest to the
//     start velocity, the drop from it to rest, and a stop the test marks as
//     one that ends at once;
//   - an S-curve's acceleration changes per cycle by no more than the jerk
//     in force, on the way up and down alike;
//   - a decelerating stop is at rest within the distance and the time its
//     rate (and an S-curve's jerk) allow from where it was asked.
// The rates and jerks in force are the test's own figures of the ramps it
// configured (NoteRamp) and of the stops it asked (NoteStop).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace rampjudge {

class Judge {
 public:
  // An S-curve judge for the percentage `pct` (0: trapezoids).
  explicit Judge(double pct = 0.0) : p_(pct / 100.0) {}

  bool s_curve() const { return p_ > 0.0; }

  // A ramp that may run: its mean rate over the span from vs to vd (an
  // S-curve's jerk is the one of that ramp, rate^2 / ((1 - p) p (vd - vs))).
  void NoteRamp(double rate, double vs, double vd) {
    rate_ = std::max(rate_, rate);
    vs_ = std::max(vs_, vs);
    if (s_curve()) ramp_jerk_ = std::max(ramp_jerk_, RampJerk(rate, vd - vs));
  }

  // A decelerating stop at `rate` toward `vs`, asked now: from the velocity
  // the last cycles had. An S-curve stop's jerk is the one of a ramp over
  // the span it stops in; an acceleration is taken out first at least at
  // the jerk of the ramp it interrupts, `ramp_jerk`: a^2 / 2j more
  // velocity, over a / j.
  // The room and time allowed: the ramp's own to 5 %, and the cycles that
  // pass before the card takes the stop (a jog input, a command) and the one
  // that ends it.
  void NoteStop(double rate, double vs, double ramp_jerk) {
    rate_ = std::max(rate_, rate);
    stop_asked_ = true;
    stop_from_ = position_;
    stop_cycle_ = cycles_;
    stop_rate_ = rate;
    double v = v_;
    double lead_in = 0.0;
    if (s_curve()) {
      stop_jerk_ = RampJerk(rate, v - vs);
      const double a = std::max(0.0, (v_ - v1_) * 1000.0);
      const double j = std::max(stop_jerk_, ramp_jerk);
      lead_in = a / j;
      v += a * a / (2.0 * j);
    }
    const double ramp = std::max(0.0, v - vs) / rate;
    stop_room_ = std::max(0.0, v * v - vs * vs) / (2.0 * rate) * 1.05 + v * lead_in + 4.0 * v / 1000.0 + 5.0;
    stop_cycles_ = (ramp * 1.05 + lead_in) * 1000.0 + 6.0;
  }

  // A stop that ends the motion at once (an emergency, a reaction without
  // deceleration): from now the velocity may drop to rest in one cycle.
  void AllowDropToRest() { drop_allowed_ = true; }

  // One cycle: the velocity and command position after it. The first
  // fault is reported (the cycles after it would only repeat it).
  void Cycle(float velocity, std::int32_t position, const std::string& where) {
    ++cycles_;
    const double v = velocity;
    const std::string at = where + " cycle " + std::to_string(cycles_) + " v " + std::to_string(v) + " previous " +
                           std::to_string(v_) + " before " + std::to_string(v1_);
    // (An S-curve stop's jerk is in force while it runs.)
    const double jerk = std::max(ramp_jerk_, stop_asked_ ? stop_jerk_ : 0.0);
    const double peak = s_curve() ? rate_ / (1.0 - p_) : rate_;
    const double per_cycle = peak * (s_curve() ? 1.02 : 1.01) / 1000.0 + jerk * 1e-6 + 2.0;
    const bool from_rest = v_ == 0.0 && v <= vs_ + per_cycle + 1.0;
    const bool to_rest = v == 0.0 && (drop_allowed_ || v_ <= vs_ + 2.0 * per_cycle + std::sqrt(2.0 * peak) + 1.0);
    if (!std::isfinite(v)) Fault(at + ": no velocity");
    if (!from_rest && !to_rest && std::fabs(v - v_) > per_cycle) {
      Fault(at + ": a velocity step beyond the rate " + std::to_string(peak));
    }
    if (s_curve() && v != 0.0 && v_ != 0.0 && v1_ != 0.0 && moving_ >= 2 &&
        std::fabs((v - v_) - (v_ - v1_)) > 2.0 * jerk * 1e-6 + 4.0) {
      Fault(at + ": an acceleration step beyond the jerk " + std::to_string(jerk));
    }
    moving_ = v != 0.0 ? moving_ + 1 : 0;
    v1_ = v_;
    v_ = v;
    position_ = position;
    if (stop_asked_ && v == 0.0) {
      stop_asked_ = false;
      ++stops_;
      const double ran = std::fabs(static_cast<double>(position) - stop_from_);
      if (ran > stop_room_) {
        Fault(at + ": the stop at " + std::to_string(stop_rate_) + " ran " + std::to_string(ran) + ", beyond the " +
              std::to_string(stop_room_) + " its rate allows");
      }
      if (cycles_ - stop_cycle_ > stop_cycles_) {
        Fault(at + ": the stop at " + std::to_string(stop_rate_) + " took " + std::to_string(cycles_ - stop_cycle_) +
              " cycles, beyond the " + std::to_string(stop_cycles_) + " its rate allows");
      }
    }
  }

  // Whether a fault was seen.
  bool faulted() const { return faulted_; }

  // Decelerating stops that came to rest since the judge began.
  int stops() const { return stops_; }

  // The jerk of an S-curve ramp at the mean `rate` over dv.
  double RampJerk(double rate, double dv) const {
    return s_curve() ? rate * rate / ((1.0 - p_) * p_ * std::max(1.0, dv)) : 0.0;
  }

 private:
  void Fault(const std::string& what) {
    if (faulted_) return;
    faulted_ = true;
    ADD_FAILURE() << what;
  }

  double p_;
  double rate_ = 0.0;
  double ramp_jerk_ = 0.0;  // the highest of the ramps'
  double stop_jerk_ = 0.0;  // the running stop's
  double vs_ = 0.0;
  bool drop_allowed_ = false;
  int cycles_ = 0;
  int moving_ = 0;
  double v_ = 0.0, v1_ = 0.0;
  std::int32_t position_ = 0;
  bool stop_asked_ = false;
  double stop_from_ = 0.0;
  int stop_cycle_ = 0;
  double stop_rate_ = 0.0;
  double stop_room_ = 0.0, stop_cycles_ = 0.0;
  int stops_ = 0;
  bool faulted_ = false;
};

// The middle index of every run of equal values, in order: the cycle in the
// middle of each phase a recorded motion ran through.
template <class T>
std::vector<std::size_t> MiddlesOfRuns(const std::vector<T>& values) {
  std::vector<std::size_t> mids;
  std::size_t from = 0;
  for (std::size_t i = 1; i <= values.size(); ++i) {
    if (i == values.size() || !(values[i] == values[from])) {
      mids.push_back((from + i - 1) / 2);
      from = i;
    }
  }
  return mids;
}

}  // namespace rampjudge
