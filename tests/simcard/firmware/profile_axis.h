#pragma once
// One axis record run by the velocity profile generator alone, tick by
// tick: a move armed as the driver plans it and the move command arms it,
// the steps traced, and velocity and target changes posted as their
// commands post them.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "simcard/firmware/axis_record.h"
#include "simcard/firmware/profile_math.h"
#include "simcard/firmware/velocity_profile.h"

namespace fwtest {

using namespace simcard::fw;

struct Move {
  std::int32_t distance = 0;
  std::int32_t vs = 0, vd = 0, acc = 0, dec = 0;
  bool s_curve = false;
  float pct = 50.0f;
  int dir = 1;
  bool plan = true;  // lower the peak of a short move as the driver does
};

struct Trace {
  bool ended = false;
  int cycles = 0;          // steps until the one that reported the end
  long long sum = 0;       // pulses emitted
  std::vector<std::uint16_t> phases;      // after each step
  std::vector<std::uint16_t> ran_phases;  // the phase each step started in
  std::vector<float> velocity;
  std::vector<std::int32_t> pulses;
  int IndexOfFirst(std::uint16_t phase) const {
    auto it = std::find(phases.begin(), phases.end(), phase);
    return it == phases.end() ? -1 : static_cast<int>(it - phases.begin());
  }
};

class Axis {
 public:
  Axis() {
    params.jerk_percent = 50.0f;
    FwResetAxisRecord(a, 0, &status, &params);
    a.state = AXS_READY;
  }

  // Fills the command image as the driver plans a move and arms it the way
  // the move command does.
  void Arm(const Move& m, bool velocity_motion = false) {
    params.jerk_percent = m.pct;
    SpeedBlock& sb = a.image.speed;
    a.image.value = m.distance;
    sb.start_velocity = m.vs;
    sb.direction = m.dir == 1 ? 1 : 0xFF;
    sb.profile_type = m.s_curve ? 1 : 0;
    std::int32_t peak = m.vd;
    if (m.plan && !velocity_motion) {
      SpeedBlock t = sb;
      t.profile_type = 0;
      std::int32_t up = 0, acc = 0;
      FwPlanAccelSide(t, m.vs, m.acc, m.dec, m.vd, peak, m.distance, up, acc, m.pct);
      peak = std::max(peak, m.vs);
    }
    sb.driving_velocity = peak;
    if (m.s_curve) {
      const double ta = FwRampTime(m.vs, peak, m.acc);
      const double td = FwRampTime(m.vs, peak, m.dec);
      sb.acceleration = std::max(1, FwJerkFromRamp(m.acc, ta, m.pct));
      sb.deceleration = std::max(1, FwJerkFromRamp(m.dec, td, m.pct));
      sb.decel_distance = static_cast<std::int32_t>((peak + m.vs) * 0.5 * td);
    } else {
      sb.acceleration = m.acc;
      sb.deceleration = m.dec;
      sb.decel_distance = FwRampDistance(peak, m.vs, m.dec);
    }
    if (velocity_motion) {
      FwPrepareVelocityProfile(a);
      a.state = AXS_VELOCITY;
    } else {
      FwPreparePtpProfile(a);
      a.state = AXS_PTP;
    }
  }

  // Steps until the profile reports its end (at most `bound` steps);
  // `before` runs ahead of every step with the step's index.
  Trace Run(int bound, const std::function<void(int)>& before = {}) {
    Trace t;
    for (int c = 0; c < bound; ++c) {
      if (before) before(c);
      t.ran_phases.push_back(a.phase);
      const std::uint16_t res = FwProfileStep(a, nullptr);
      t.sum += a.cycle_pulses;
      t.phases.push_back(a.phase);
      t.velocity.push_back(a.velocity);
      t.pulses.push_back(a.cycle_pulses);
      if (res) {
        t.ended = true;
        t.cycles = c + 1;
        return t;
      }
    }
    t.cycles = bound;
    return t;
  }

  // A velocity change as the change-velocity command posts it.
  void RequestVelocity(std::int32_t v, std::int32_t acc_for_plan) {
    const SpeedBlock& sb = a.image.speed;
    const bool s = sb.profile_type != 0;
    a.change.driving_velocity = v;
    const double t = FwRampTime(sb.start_velocity, v, acc_for_plan);
    const std::int32_t d = s ? static_cast<std::int32_t>((v + sb.start_velocity) * 0.5 * t)
                             : FwRampDistance(v, sb.start_velocity, acc_for_plan);
    a.change.decel_distance = FwAdjustDecelDistance(d, sb.profile_type, v);
    a.change.deceleration = s ? std::max(1, FwJerkFromRamp(acc_for_plan, t, params.jerk_percent)) : acc_for_plan;
    const std::int32_t c = static_cast<std::int32_t>(a.velocity);
    a.change_request = c < v ? CHG_RAISE : (v < c ? CHG_LOWER : CHG_NONE);
  }

  AxisParamBlock params{};
  AxisStatusBlock status{};
  AxisRecord a;
};

// A new target distance as the change-position command posts it: taken
// when the axis can still reach it at its rates, else refused (false) with
// the motion going on to the target it had.
inline bool ChangeTarget(AxisRecord& a, std::int32_t n) {
  const std::int32_t travelled = a.position < 0 ? -a.position : a.position;
  return FwChangeTarget(a, travelled, n);
}

}  // namespace fwtest
