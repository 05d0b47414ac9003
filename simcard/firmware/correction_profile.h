#pragma once
// The run of a distance on top of an axis's own motion: a superimposed
// move, a phase shift, the alignment of a gear or the catch-up offset of a
// CAM. Each cycle picks the highest velocity from which the rest of the
// distance can still be run out at the deceleration, within one cycle's
// acceleration or deceleration of the velocity before, so that the run
// never changes its velocity by more than its rates and ends on the last
// pulse of its distance at rest. A run may be held (its velocity ramps down
// to 0 at the deceleration and the rest waits) and released again.
#include <cstdint>

#include "simcard/firmware/velocity_profile.h"

namespace simcard::fw {

// CorrectionProfile phases as the run sets them; kCorrectionStopping is set
// by a stop: the run ramps down and ends there, the rest of its distance
// given up.
inline constexpr std::uint8_t kCorrectionAccelerating = 0;
inline constexpr std::uint8_t kCorrectionRunning = 1;
inline constexpr std::uint8_t kCorrectionStopping = 2;

// One cycle of the run: the pulses (0 or more) that it adds in this cycle,
// taken off its remaining distance (a magnitude; the most negative i32 is
// an offset that did not fit and ends the run at once). `hold` ramps the
// velocity down instead of up. `finished` is set in the cycle that ends the
// run: its distance delivered and its velocity within one cycle's
// deceleration of 0 (or, stopping, at 0).
std::int32_t FwCorrectionPulses(CorrectionProfile& c, bool hold, bool& finished);

// The highest velocity (pulses/s) from which `remaining` pulses, this
// cycle's included, run out to rest at `deceleration` (pulses/s^2).
double FwCorrectionVelocityCap(double remaining, double deceleration);

}  // namespace simcard::fw
