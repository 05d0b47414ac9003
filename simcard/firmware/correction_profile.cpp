#include "simcard/firmware/correction_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace simcard::fw {

double FwCorrectionVelocityCap(double remaining, double deceleration) {
  if (remaining <= 0.0) return 0.0;
  // At v = m d (d the velocity taken off per cycle) this cycle moves
  // v / 1000 and the ramp after it (v - d) / 1000 + (v - 2 d) / 1000 + ...:
  // d m (m + 1) / 2000 pulses in all. The largest m within the distance:
  const double d = std::max(deceleration, 1.0) * 0.001;
  const double m = (std::sqrt(1.0 + 8000.0 * remaining / d) - 1.0) * 0.5;
  return m * d;
}

std::int32_t FwCorrectionPulses(CorrectionProfile& c, bool hold, bool& finished) {
  finished = false;
  if (c.distance == INT32_MIN) {
    // The offset did not fit: nothing to run.
    c.velocity = 0.0f;
    c.distance = 0;
    finished = true;
    return 0;
  }
  const std::int32_t remaining = c.distance < 0 ? -c.distance : c.distance;
  const double up = std::max(c.acceleration, 1) * 0.001;
  const double down = std::max(c.deceleration, 1) * 0.001;
  const double v0 = c.velocity;
  double v = 0.0;
  if (c.phase == kCorrectionStopping) {
    v = std::max(0.0, v0 - down);
  } else {
    // The fraction of a pulse the carry already holds counts as run.
    const double left = static_cast<double>(remaining) - c.carry * 0.001;
    const double top = hold ? 0.0 : std::max(c.driving_velocity, 0);
    const double cap = FwCorrectionVelocityCap(left, c.deceleration);
    // Never faster than the distance allows, which the run itself keeps
    // within one cycle's deceleration of the velocity before.
    v = std::max({std::min({v0 + up, top, cap}), std::min(v0 - down, cap), 0.0});
    c.phase = v > v0 ? kCorrectionAccelerating : kCorrectionRunning;
  }
  c.velocity = static_cast<float>(v);
  std::int32_t pulses = FwPulsesFromVelocity(c.carry, static_cast<std::int32_t>(c.velocity));
  pulses = std::min(pulses, remaining);
  c.distance = remaining - pulses;
  if (c.phase == kCorrectionStopping) {
    finished = c.velocity <= 0.0f;
  } else {
    // Run out: the step from this velocity to rest is one the deceleration
    // allows.
    finished = c.distance == 0 && v <= down;
  }
  if (finished) c.carry = 0;
  return pulses;
}

}  // namespace simcard::fw
