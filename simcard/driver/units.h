#pragma once
// User units against pulses, and the velocity profile that every
// point-to-point move carries to the card. Plain arithmetic on doubles and
// 32-bit integers; nothing here keeps state between calls.
//
// The numbers must match the card's expectations bit for bit, so the order
// of every floating-point operation below is deliberate: do not "simplify"
// a product or a quotient.
#include <cstdint>

#include "simcard/protocol/requests.h"

namespace tessa {

// The seven profile words of every move request, in wire order.
using MoveProfile = simcard::MoveProfile;

// The six values a profile is planned from, in pulses.
struct ProfileSet {
  std::uint32_t vel_low = 0;
  std::uint32_t vel_high = 0;
  std::uint32_t acc = 0;
  std::uint32_t dec = 0;
  std::uint32_t jerk_mode = 0;   // 0 T-curve, anything else S-curve
  float scurve_percent = 0.0f;   // share of each ramp spent in jerk, 1..50
};

// ---- Integer conversions the card's arithmetic is defined by.

// Truncation toward zero to a signed 32-bit value; a double that does not
// fit (or is not a number) gives -2,147,483,648, as the card's arithmetic
// has always seen it.
std::int32_t TessaTrunc(double v);

// ---- Unit conversion.

// Pulses per user unit: numerator over denominator, both unsigned. A zero
// denominator gives 0.0, which callers take as "no usable factor".
double TessaUnitFactorOf(std::uint32_t pls_per_unit, std::uint32_t ppu_denominator);

// Position or distance: the scaled value, before any range test.
inline double TessaScale(double value, double factor) { return value * factor; }
// Whether a scaled position lies inside the signed 32-bit pulse range.
bool TessaFitsPulseRange(double pulses);
// A scaled position or distance rounded half away from zero and truncated.
std::int32_t TessaRoundPulses(double pulses);
// The one checked way from a scaled position or distance to the pulses that
// travel: false, and *out left as it was, when the value is not a number,
// infinite or outside the signed 32-bit range; else *out is the value
// rounded half away from zero.
bool TessaPositionPulses(double pulses, std::int32_t* out);
// A scaled velocity, acceleration or deceleration: truncated, no rounding.
inline std::int32_t TessaTruncPulses(double pulses) { return TessaTrunc(pulses); }
// Values coming back from the card, divided by the factor (a factor of 0
// gives 0: nothing is ever divided by it).
double TessaPulsesToUnits(std::int32_t pulses, double factor);
double TessaVelPulsesToUnits(std::uint32_t pulses_per_s, double factor);
// Actual (feedback) positions: command pulses per feedback count is the
// feedback ratio. To counts the result is still to be range-tested and
// rounded as a position (TessaPositionPulses): a quotient that is not a
// finite number (a value that is none, a ratio of 0) stays what it is, so
// that the test refuses it rather than taking it as 0 counts.
double TessaUnitsToCounts(double value, double factor, double feedback_ratio);
double TessaCountsToUnits(std::int32_t counts, double feedback_ratio, double factor);

// ---- Profile arithmetic.

// Ramp time from lo to hi at acc, in seconds, on the firmware's time grid:
// whole milliseconds rounded up, at least 2, made even downwards.
double TessaRampTime(std::int32_t hi, std::int32_t lo, std::int32_t acc);
// Jerk of a ramp between a and b at acc with the given S-curve share.
double TessaRampJerk(std::int32_t a, std::int32_t b, std::int32_t acc, float percent);
// Distance of the ramp between a and b; acc is replaced by the rate that
// fits the re-timed ramp.
std::int32_t TessaRampDistance(std::int32_t a, std::int32_t b, std::int32_t& acc);
// 90 % of the peak velocity a move from v reaches over d with the smaller rate.
std::int32_t TessaVelAfterAccel(std::int32_t acc1, std::int32_t acc2, std::int32_t v, std::int32_t d);
std::int32_t TessaVelAfterDecel(std::int32_t acc1, std::int32_t acc2, std::int32_t v, std::int32_t d);
// Distance of a ramp of t milliseconds between a and b, rounded up from .1.
std::int32_t TessaRampDistanceMs(std::int32_t a, std::int32_t b, std::int32_t t);
// Driving velocity a path segment of the given length can reach.
std::int32_t TessaSegmentPeakVel(std::int32_t v, std::int32_t ve, std::int32_t acc, std::int32_t dec,
                                 std::int32_t dA, std::int32_t dD, std::int32_t length);
// Jerk words for an S-curve; caps a jerk beyond the 32-bit range by
// lowering the rate. Always answers 0.
std::uint32_t TessaApplySCurve(MoveProfile& profile, float percent);
// Fits the first four words to a distance and computes the deceleration
// distance: 0, 0x80000012 (driving velocity too high) or 0x8000002D
// (deceleration distance out of range). The jerk words are not touched.
std::uint32_t TessaFitProfile(MoveProfile& profile, std::int32_t distance);
// A profile's first four words from a profile set (VelLow, VelHigh, Acc,
// Dec, bit for bit); the others 0.
MoveProfile TessaProfileWords(const ProfileSet& set);
// The words fitted over a path length (a length past the signed range is
// planned as the longest one it can take), then S-curve jerks at `percent`
// when `s_curve`, else jerk words 0: 0 or the fitting's code.
std::uint32_t TessaFitPathProfile(MoveProfile& profile, std::uint32_t length, bool s_curve, float percent);
// The seven profile words into a request or segment record that carries
// them as fields of these names (each cast to the field's own type).
template <typename Record>
void TessaFillProfileWords(Record& r, const MoveProfile& p) {
  r.start_vel = static_cast<decltype(r.start_vel)>(p.start_vel);
  r.drive_vel = static_cast<decltype(r.drive_vel)>(p.drive_vel);
  r.acc = static_cast<decltype(r.acc)>(p.acc);
  r.dec = static_cast<decltype(r.dec)>(p.dec);
  r.acc_jerk = static_cast<decltype(r.acc_jerk)>(p.acc_jerk);
  r.dec_jerk = static_cast<decltype(r.dec_jerk)>(p.dec_jerk);
  r.dec_distance = static_cast<decltype(r.dec_distance)>(p.dec_distance);
}

// The whole planning of a single-axis move over one profile set and a
// distance of 0 or more: 0 or the fitting's code. An S-curve's jerk words
// are those of TessaApplySCurve, while the acceleration and deceleration
// stay the fitted rates the jerks were planned from (TessaKeepRates); its
// deceleration distance is planned at that deceleration.
std::uint32_t TessaPlanProfile(MoveProfile& profile, const ProfileSet& set, std::int32_t distance);
// The words of TessaApplySCurve with the acceleration and deceleration left
// as they were: a move whose S-curve travels with its rates, from which the
// card derives the jerk of each ramp it shapes (a jerk word clipped to the
// 32-bit range does not lower the rates that travel). Always answers 0.
std::uint32_t TessaSCurveWithRates(MoveProfile& profile, float percent);
// Puts back the acceleration and deceleration words of `rates`.
void TessaKeepRates(MoveProfile& profile, const MoveProfile& rates);

}  // namespace tessa
