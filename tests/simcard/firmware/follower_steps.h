#pragma once
// A follower's motion held to its coupling, cycle by cycle, from samples of
// master and slave taken in the same cycles (the firmware's status after
// each tick, or the card's sampler): from one cycle to the next the slave's
// velocity changes by no more than its master's change copied through the
// coupling and its own rates allow, and its position advances as its
// velocity says. A sample type has `position` (pulses), `velocity`
// (pulses/s, signed by the direction of motion) and `moved` (a pulse in
// that cycle, so that the velocity's sign is known).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace followsteps {

// The change of the velocity from one cycle to the next. A cycle without a
// pulse does not show which way its (slow) velocity points, nor does one
// whose velocity is the difference of two motions of whole pulses (a
// correction against its gear) below `unsure` pulses/s: the smaller change
// of either sign counts.
template <typename S>
double VelocityStep(const S& before, const S& now, double unsure = 2000.0) {
  const double same = std::fabs(now.velocity - before.velocity);
  const auto known = [&](const S& x) { return x.moved && std::fabs(x.velocity) > unsure; };
  if (known(before) && known(now)) return same;
  return std::min(same, std::fabs(now.velocity + before.velocity));
}

// What a slave's velocity may change by in a cycle.
struct Coupling {
  double gain = 1.0;       // the largest |slave velocity / master velocity|
  double curvature = 0.0;  // a CAM's largest change of slope per master pulse
  double own = 0.0;        // the slave's own rates: pulses/s per cycle
  bool cam = false;        // the velocity is the cycle's pulses
};

// The first cycle from which the slave's step is beyond its bound (npos
// when none), with that bound.
struct Beyond {
  std::size_t at = std::string::npos;
  double step = 0.0, bound = 0.0;
};

template <typename S>
Beyond FirstStepBeyond(const std::vector<S>& m, const std::vector<S>& s, const Coupling& c, std::size_t from = 3) {
  // A CAM's velocity is its pulses of the cycle: the master's whole pulses
  // of the cycle through the table's slope, with a pulse of its own
  // rounding either way in each of the two cycles, and one more where a
  // correction's velocity joins it.
  const double rounding = (c.cam ? 3000.0 : 1000.0) + 2.0;
  const auto pulses = [&](std::size_t i) { return static_cast<double>(m[i].position - m[i - 1].position); };
  const std::size_t n = std::min(m.size(), s.size());
  for (std::size_t i = std::max<std::size_t>(from, 3); i < n; ++i) {
    double mstep =
        std::max(std::fabs(m[i].velocity - m[i - 1].velocity), std::fabs(m[i - 1].velocity - m[i - 2].velocity));
    if (c.cam) mstep = std::max(mstep, std::fabs(pulses(i) - pulses(i - 1)) * 1000.0);
    const double mv = std::max(std::fabs(m[i].velocity), std::fabs(m[i - 1].velocity));
    const double bound = c.gain * mstep + c.curvature * mv * mv / 1000.0 + c.own + rounding;
    const double step = VelocityStep(s[i - 1], s[i], 1000.0 * (2.0 + c.gain));
    if (step > bound) return {i, step, bound};
  }
  return {};
}

// The position advances as the velocity says: no cycle moves more than
// the larger of its own and the previous cycle's velocity and the rounding
// of that cycle, `rounding(i)` pulses. A failure names the first cycle that
// does.
template <typename S, typename Rounding>
std::string PulsesBeyondVelocityBy(const std::vector<S>& t, std::size_t from, Rounding rounding) {
  for (std::size_t i = std::max<std::size_t>(from, 1); i < t.size(); ++i) {
    const double moved = std::fabs(static_cast<double>(t[i].position) - t[i - 1].position);
    const double most = std::max(std::fabs(t[i].velocity), std::fabs(t[i - 1].velocity)) / 1000.0 + rounding(i);
    if (moved > most) {
      return "cycle " + std::to_string(i) + " moved " + std::to_string(moved) + " at " +
             std::to_string(t[i - 1].velocity) + " -> " + std::to_string(t[i].velocity);
    }
  }
  return "";
}

// The same with `rounding` pulses in every cycle (a gear's ratio enlarges
// its master's).
template <typename S>
std::string PulsesBeyondVelocity(const std::vector<S>& t, std::size_t from = 0, double rounding = 2.0) {
  return PulsesBeyondVelocityBy(t, from, [rounding](std::size_t) { return rounding; });
}

// A slave's position advances as its velocity says, and beyond it by what
// its master moved beyond its own velocity in that cycle (at least a pulse
// of rounding), through the coupling's gain, and by `own` pulses of its own
// rounding. A master that carries a superimposed move rounds its motion and
// the added move each on its own: up to two pulses beyond its velocity in
// the cycle both carry over.
template <typename S>
std::string SlavePulsesBeyondVelocity(const std::vector<S>& m, const std::vector<S>& s, double gain, double own = 3.0) {
  return PulsesBeyondVelocityBy(s, 0, [&](std::size_t i) {
    if (i >= m.size()) return own + gain;
    const double moved = std::fabs(static_cast<double>(m[i].position) - m[i - 1].position);
    const double beyond = moved - std::max(std::fabs(m[i].velocity), std::fabs(m[i - 1].velocity)) / 1000.0;
    return own + gain * std::max(1.0, beyond);
  });
}

}  // namespace followsteps
