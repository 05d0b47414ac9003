/*
 * Converts between user units and pulses, and plans the velocity ramps of a move. Scaled values
 * stay doubles until TessaTrunc or the checked TessaPositionPulses narrows them to 32 bits. A
 * profile is first fitted to its distance by TessaFitProfile, and only then given jerk words,
 * because the jerks depend on the fitted velocities and rates. TessaRampDistance also rewrites the
 * rate it is given, so the order of the planning calls changes the result.
 */
#include "simcard/driver/units.h"

#include <cstdlib>
#include <limits>

#include "mvx/error_codes.h"
#include "platform/core/numeric.h"
#include "simcard/protocol/ramp_grid.h"

namespace tessa {
namespace {

constexpr double kI32Max = 2147483647.0;

// 32-bit sums and differences wrap as the card's 32-bit arithmetic does
// (a signed overflow in C++ would be undefined).
std::int32_t Wrap32Sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t Wrap32Add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Larger and smaller of a ramp's two velocities.
void Order(std::int32_t a, std::int32_t b, std::int32_t& hi, std::int32_t& lo) {
  hi = a > b ? a : b;
  lo = a > b ? b : a;
}

}  // namespace

std::int32_t TessaTrunc(double v) {
  // Exactly the values whose truncation fits; everything else (NaN too)
  // is the "integer indefinite" -2^31.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  // The bounds lie one beyond each end of the range because the fraction is dropped: 2147483647.9
  // still gives 2147483647. The test is written negated so that NaN, which fails every ordered
  // comparison, takes the early return.
  return platform::TruncToI32(v);
}

double TessaUnitFactorOf(std::uint32_t pls_per_unit, std::uint32_t ppu_denominator) {
  return platform::SafeDiv(static_cast<double>(pls_per_unit), static_cast<double>(ppu_denominator), 0.0);
}

bool TessaFitsPulseRange(double pulses) { return platform::FitsI32(pulses); }

std::int32_t TessaRoundPulses(double pulses) { return TessaTrunc(pulses >= 0.0 ? pulses + 0.5 : pulses - 0.5); }

bool TessaPositionPulses(double pulses, std::int32_t* out) {
  // The test has to come before the rounding: TessaTrunc answers -2147483648 for a value that does
  // not fit, which could not be told from a real position.
  if (!TessaFitsPulseRange(pulses)) return false;
  *out = TessaRoundPulses(pulses);
  return true;
}

double TessaPulsesToUnits(std::int32_t pulses, double factor) {
  return platform::SafeDiv(static_cast<double>(pulses), factor, 0.0);
}

double TessaVelPulsesToUnits(std::uint32_t pulses_per_s, double factor) {
  return platform::SafeDiv(static_cast<double>(pulses_per_s), factor, 0.0);
}

double TessaUnitsToCounts(double value, double factor, double feedback_ratio) {
  // No count stands for a position over a ratio of 0: the set is refused.
  if (feedback_ratio == 0.0) return std::numeric_limits<double>::quiet_NaN();
  // With 1000 pulses per unit and a ratio of 2, a value of 10 is 10000 pulses or 5000 counts;
  // TessaCountsToUnits takes 5000 back to 10.
  return value * factor / feedback_ratio;
}

double TessaCountsToUnits(std::int32_t counts, double feedback_ratio, double factor) {
  return platform::SafeDiv(static_cast<double>(counts) * feedback_ratio, factor, 0.0);
}

double TessaRampTime(std::int32_t hi, std::int32_t lo, std::int32_t acc) {
  return simcard::RampTimeOnGrid(hi, lo, acc);
}

double TessaRampJerk(std::int32_t a, std::int32_t b, std::int32_t acc, float percent) {
  return simcard::RampJerkOnGrid(a, b, acc, percent);
}

std::int32_t TessaRampDistance(std::int32_t a, std::int32_t b, std::int32_t& acc) {
  // Equal velocities leave acc untouched. Otherwise acc is both input and output: from 0 to 10000
  // at 39900 takes 250.6 ms, which the grid makes 250 ms, so acc becomes 40000 and the distance is
  // 10000 * 0.25 / 2 = 1250.
  if (a == b) return 0;
  std::int32_t hi, lo;
  Order(a, b, hi, lo);
  const double t = TessaRampTime(hi, lo, acc);
  // The product of doubles: for some ramp times one below the whole count.
  const std::int32_t ms = TessaTrunc(t * 1000.0);
  const double fitted = static_cast<double>(Wrap32Sub(hi, lo)) / (static_cast<double>(ms) * 0.001);
  // A short ramp can need more than a 32-bit rate: a change of 5000000 in 2 ms is 2500000000. It
  // is held at the maximum, since TessaTrunc alone would turn it into -2147483648.
  acc = fitted > kI32Max ? std::numeric_limits<std::int32_t>::max() : TessaTrunc(fitted);
  return TessaTrunc(static_cast<double>(Wrap32Add(a, b)) * t * 0.5);
}

std::int32_t TessaVelAfterAccel(std::int32_t acc1, std::int32_t acc2, std::int32_t v, std::int32_t d) {
  const double rate = static_cast<double>(acc1 < acc2 ? acc1 : acc2);
  // This is v squared plus twice the rate times half of d, as the other half is left for braking;
  // hence no factor 2. From 0 at rate 10000 over 10000 pulses the peak is 10000, and 9000 is
  // returned.
  const double peak = platform::SafeSqrt(rate * static_cast<double>(d) + static_cast<double>(v) * static_cast<double>(v));
  return TessaTrunc(static_cast<double>(TessaTrunc(peak)) * 0.9);
}

std::int32_t TessaVelAfterDecel(std::int32_t acc1, std::int32_t acc2, std::int32_t v, std::int32_t d) {
  const double rate = static_cast<double>(acc1 < acc2 ? acc1 : acc2);
  const double low = platform::SafeSqrt(static_cast<double>(v) * static_cast<double>(v) - rate * static_cast<double>(d));
  // The margin goes upwards here, since this is the lowest velocity reached: from 10000 at rate
  // 10000 over 3600 the root is 8000, and 8800 is returned.
  return TessaTrunc(static_cast<double>(TessaTrunc(low)) * 1.1);
}

std::int32_t TessaRampDistanceMs(std::int32_t a, std::int32_t b, std::int32_t t) {
  // Adding 0.9 before truncating rounds up: 10 ms between 0 and 1050 covers 5.25 pulses and gives
  // 6.
  return TessaTrunc(static_cast<double>(t) * 0.001 * static_cast<double>(Wrap32Add(a, b)) * 0.5 + 0.9);
}

std::int32_t TessaSegmentPeakVel(std::int32_t v, std::int32_t ve, std::int32_t acc, std::int32_t dec,
                                 std::int32_t dA, std::int32_t dD, std::int32_t length) {
  // v stands when the segment is longer than both ramps together; an exactly equal length is still
  // recomputed.
  if (v == ve || length > Wrap32Add(dA, dD)) return v;
  if (dA == 0 || dD == 0) {
    // The velocity helpers give a ramp only half of the length they receive, so doubling it lets
    // the single ramp have all of it.
    length = Wrap32Add(length, length);  // one ramp may use the whole segment
  } else if (v < ve) {
    return 0;
  }
  if (v > ve) {
    const std::int32_t r = TessaVelAfterAccel(acc, dec, ve, length);
    // The recomputed velocity may only bring v closer to ve: it is never above v here, and never
    // below v in the branch for a rising end velocity.
    return r < v ? r : v;
  }
  const std::int32_t r = TessaVelAfterDecel(acc, dec, ve, length);
  return r > v ? r : v;
}

std::uint32_t TessaApplySCurve(MoveProfile& profile, float percent) {
  const double p = static_cast<double>(percent) / 100.0;
  double ja = profile.acc > 0 ? TessaRampJerk(profile.drive_vel, profile.start_vel, profile.acc, percent) : 0.0;
  double jd = profile.dec > 0 ? TessaRampJerk(profile.drive_vel, profile.start_vel, profile.dec, percent) : 0.0;
  // Widened before subtracting, because the difference of two 32-bit velocities may not fit in 32
  // bits.
  const double span = static_cast<double>(std::llabs(static_cast<long long>(profile.drive_vel) - profile.start_vel));
  // The highest rate whose jerk still fits the 32-bit word.
  const double capped_rate = platform::SafeSqrt(span * ((1.0 - p) * p * kI32Max));
  // Each ramp is capped on its own. At 50 percent and a span of 10000 the capped rate is about
  // 2317000. The lowered rate stays in the profile, so a caller that must send the fitted one puts
  // it back with TessaKeepRates.
  if (ja > kI32Max) {
    profile.acc = TessaTrunc(capped_rate);
    ja = kI32Max;
  }
  if (jd > kI32Max) {
    profile.dec = TessaTrunc(capped_rate);
    jd = kI32Max;
  }
  profile.acc_jerk = TessaTrunc(ja);
  profile.dec_jerk = TessaTrunc(jd);
  return 0;
}

std::uint32_t TessaFitProfile(MoveProfile& profile, std::int32_t distance) {
  if (profile.start_vel > profile.drive_vel) profile.start_vel = profile.drive_vel;
  const std::int32_t dA = TessaRampDistance(profile.drive_vel, profile.start_vel, profile.acc);
  const std::int32_t dD = TessaRampDistance(profile.drive_vel, profile.start_vel, profile.dec);
  const std::int32_t limit = TessaTrunc(static_cast<double>(distance) * 0.9);
  // The ramps may fill only 90 percent of the distance. From 0 to 10000 at rates of 10000 they
  // need 5000 each; over a distance of 5000 the limit is 4500, so the velocity drops to 7071 less
  // a tenth, 6363.
  if (static_cast<double>(dD) + static_cast<double>(dA) > static_cast<double>(limit)) {
    // Too short to reach the driving velocity; the rates keep their
    // re-timing for the old velocity.
    profile.drive_vel = TessaVelAfterAccel(profile.acc, profile.dec, profile.start_vel, distance);
  }
  // The unsigned comparison also refuses a negative velocity, including the -2147483648 of a
  // failed truncation.
  if (static_cast<std::uint32_t>(profile.drive_vel) > 50000000u) return MVX_ERR_INVALID_AXIS_DRIVING_VEL;
  // The 10 percent margin can push the velocity under the start: with a start of 1000 and a
  // reachable 1050 it would be 945. Raised to 1000, the move has no ramp and a deceleration
  // distance of 0.
  if (profile.drive_vel < profile.start_vel) profile.drive_vel = profile.start_vel;
  profile.dec_distance = TessaRampDistance(profile.drive_vel, profile.start_vel, profile.dec);
  if (profile.dec_distance < 0 || profile.dec_distance > 0x0FFFFFFF) return MVX_ERR_INVALID_AXIS_DISTANCE;
  return MVX_SUCCESS;
}

MoveProfile TessaProfileWords(const ProfileSet& set) {
  // The profile words are signed; the set's unsigned values carry over bit
  // for bit.
  MoveProfile profile{};
  // A set value above 2147483647 turns negative here; as a driving velocity it is then refused by
  // TessaFitProfile.
  profile.start_vel = static_cast<std::int32_t>(set.vel_low);
  profile.drive_vel = static_cast<std::int32_t>(set.vel_high);
  profile.acc = static_cast<std::int32_t>(set.acc);
  profile.dec = static_cast<std::int32_t>(set.dec);
  return profile;
}

std::uint32_t TessaFitPathProfile(MoveProfile& profile, std::uint32_t length, bool s_curve, float percent) {
  const std::int32_t d = length > 2147483647u ? 2147483647 : static_cast<std::int32_t>(length);
  if (const std::uint32_t rc = TessaFitProfile(profile, d); rc != MVX_SUCCESS) return rc;
  if (!s_curve) {
    profile.acc_jerk = 0;
    profile.dec_jerk = 0;
    return MVX_SUCCESS;
  }
  // Unlike TessaPlanProfile, this keeps any rate that the jerk cap lowered, and leaves the
  // deceleration distance as fitted before the cap.
  return TessaApplySCurve(profile, percent);
}

std::uint32_t TessaPlanProfile(MoveProfile& profile, const ProfileSet& set, std::int32_t distance) {
  profile = TessaProfileWords(set);
  // On a refusal the profile is left partly fitted, so its words are usable only after a 0.
  if (std::uint32_t rc = TessaFitProfile(profile, distance); rc != MVX_SUCCESS) return rc;
  if (set.jerk_mode == 0) {
    profile.acc_jerk = 0;
    profile.dec_jerk = 0;
    return MVX_SUCCESS;
  }
  // Saved after the fit but before the jerk step. From here on acc and dec are working values,
  // which the cap and each ramp calculation may rewrite, until TessaKeepRates restores these at
  // the end.
  const MoveProfile rates = profile;
  TessaApplySCurve(profile, set.scurve_percent);
  // The ramp up is planned at the acceleration its clipped jerk word
  // allows; the card brakes at the deceleration itself, whatever the span.
  profile.dec = rates.dec;
  const std::int32_t dA = TessaRampDistance(profile.drive_vel, profile.start_vel, profile.acc);
  std::int32_t dD = TessaRampDistance(profile.drive_vel, profile.start_vel, profile.dec);
  // This time the limit is not truncated, and the lowered velocity is
  // neither bounded nor raised to the start velocity.
  if (static_cast<double>(dD) + static_cast<double>(dA) > static_cast<double>(distance) * 0.9) {
    profile.drive_vel = TessaVelAfterAccel(profile.acc, profile.dec, profile.start_vel, distance);
    dD = TessaRampDistance(profile.drive_vel, profile.start_vel, profile.dec);
  }
  profile.dec_distance = dD;
  TessaKeepRates(profile, rates);
  return MVX_SUCCESS;
}

std::uint32_t TessaSCurveWithRates(MoveProfile& profile, float percent) {
  const MoveProfile rates = profile;
  // Only the two jerk words end up changed; the velocities and the deceleration distance must
  // already be fitted.
  TessaApplySCurve(profile, percent);
  TessaKeepRates(profile, rates);
  return MVX_SUCCESS;
}

void TessaKeepRates(MoveProfile& profile, const MoveProfile& rates) {
  profile.acc = rates.acc;
  profile.dec = rates.dec;
}

}  // namespace tessa
