#pragma once
// Planning arithmetic shared by the firmware's axis and group commands: ramp
// distances and times, S-curve jerks, ramps that end on a whole millisecond,
// the lowering of the peak velocity of short moves, the vector set-ups of
// lines and arcs, and four memory helpers.
//
// Arithmetic rules: positions and distances are i32 pulses, velocities
// pulses per second, accelerations pulses/s^2, jerks pulses/s^3, times
// seconds. Conversions to integers truncate toward zero and saturate
// (platform::TruncToI32); a quotient beyond the i32 range is clipped to
// 2,147,483,647. Computations marked f32 below run in single precision,
// everything else in double. A jerk percentage pct (0 to 50) enters as
// p = pct / 100.
//
// No function here divides by zero or takes the square root of a negative
// value: a zero divisor gives the clipped bound (0 for 0 / 0), a negative
// root argument gives 0.
#include <cstddef>
#include <cstdint>

#include "simcard/firmware/shared_block.h"

namespace simcard::fw {

// Distance of a ramp between vlo and vhi at acceleration a; 0 when
// vhi <= vlo.
std::int32_t FwRampDistance(std::int32_t vhi, std::int32_t vlo, std::int32_t a);
// The fit of a speed block to a path length L: when 0.9 L cannot hold the
// ramp up and the ramp down (each half truncated), the driving velocity is
// lowered to 90 % of the peak that min(acc, dec) reaches over L, never
// below the start velocity; the deceleration distance becomes that of the
// ramp down from the (fitted) driving velocity.
void FwFitSpeedToLength(std::int32_t start_velocity, std::int32_t& driving_velocity, std::int32_t acceleration,
                        std::int32_t deceleration, std::int32_t length, std::int32_t& decel_distance);
// Time of that ramp, (vhi - vlo) / a.
double FwRampTime(std::int32_t vlo, std::int32_t vhi, std::int32_t a);
// b / a.
double FwRatio(std::int32_t a, std::int32_t b);
// (b - c) / (a - c), with c taken as 0 when b < c.
double FwFractionAbove(std::int32_t a, std::int32_t b, std::int32_t c);
// Jerk that makes an S-curve ramp of mean acceleration a last t seconds.
std::int32_t FwJerkFromRamp(std::uint32_t a, double t, float pct);
// The same as a jerk word a motion runs on: 1 where it comes out 0 (a word
// of 0 would never end the ramp).
std::int32_t FwJerkWordFromRamp(std::int32_t a, double t, float pct);
// Acceleration reached by an S-curve ramp from vlo to vhi with jerk j.
std::int32_t FwSCurveRampAcc(std::int32_t j, std::int32_t vlo, std::int32_t vhi, float pct);
// Jerk of an S-curve ramp that accelerates from v over distance d; vend is
// the velocity reached.
std::int32_t FwSCurveAccelOverDistance(std::int32_t j, std::int32_t vlo, std::int32_t vhi, std::int32_t v,
                                       std::int32_t d, std::int32_t& vend, float pct);
// Jerk of an S-curve ramp that decelerates from v over distance d; vend is
// the velocity reached (0 when it would stop before d).
std::int32_t FwSCurveDecelOverDistance(std::int32_t j, std::int32_t vlo, std::int32_t vhi, std::int32_t v,
                                       std::int32_t d, std::int32_t& vend, float pct);
// The f32 whose bits are w.
float FwFloatFromBits(std::int32_t w);
// Deceleration that brings vhi down to vlo over d pulses, (vhi^2 - vlo^2) / 2d.
float FwDecelToReach(float vhi, float vlo, std::int32_t d);
// Acceleration of a ramp from vi over d pulses, lasting a whole number of
// milliseconds; vend is the velocity reached.
std::int32_t FwAccelOverDistance(std::int32_t vi, std::int32_t a, std::int32_t d, std::int32_t& vend);
// Deceleration of a ramp from vi that covers d + 1 pulses in a whole number
// of milliseconds; the fraction of a millisecond is carried in time_carry.
std::int32_t FwDecelOverDistance(std::int32_t vi, std::int32_t dec, std::int32_t d, float& time_carry,
                                 std::int32_t& vend);
// Deceleration of a stop from vi within d pulses, in whole milliseconds. Its
// one caller stores the result as the new deceleration, so it returns the
// adjusted deceleration that its end velocity is computed with (the same
// choice as FwDecelOverDistance).
std::int32_t FwDecelToStopAt(std::int32_t vi, std::int32_t dec, std::int32_t d, float& time_carry,
                             std::int32_t& vend);

// The planners below never use the full triangle peak of a move that is too
// short: they lower the peak to 7/8 of it, so that a short constant phase
// remains.
//
// Peak planning of a T-curve move whose ramp time comes from the speed
// block's fifth word. Returns 1 when the peak was kept.
std::uint8_t FwPlanPeakFixedRamp(const SpeedBlock& speed, std::int32_t vend, std::int32_t& peak, std::int32_t d,
                                 std::int32_t& ramp_distance, std::int32_t& ramp_time);
// The part of a move from the start velocity up to the peak and down to
// vend; acc and dec are accelerations (T-curve) or jerks (S-curve). Lowers a
// peak that the distance cannot hold and answers the distance of the ramp up
// and its acceleration (or jerk). Returns 1 when the peak was kept.
std::uint8_t FwPlanAccelSide(const SpeedBlock& speed, std::int32_t vend, std::int32_t acc, std::int32_t dec,
                             std::int32_t vto, std::int32_t& peak, std::int32_t d, std::int32_t& distance,
                             std::int32_t& acc_or_jerk, float pct);
// The part of a move from vfrom up to the peak and down to the start
// velocity, with the speed block's acceleration and deceleration; answers
// the distance of the ramp down and its deceleration (or jerk). Returns 1
// when the peak was kept.
std::uint8_t FwPlanDecelSide(const SpeedBlock& speed, std::int32_t vfrom, std::int32_t vto, std::int32_t& peak,
                             std::int32_t d, std::int32_t& distance, std::int32_t& dec_or_jerk, float pct);

// Path length and per-axis ratios of a line or an arc of a group.
struct FwPathVector {
  float radius = 0.0f;             // arcs only
  double inv_radius = 0.0;         // arcs only; 0 when the radius is 0
  std::int8_t direction = 1;       // arcs: 1 or -1, read by FwArcSetup
  std::int32_t length = 0;         // path length, pulses
  float ratio[kMaxAxes] = {};      // component / path length
};
// Length = the largest |component|. A path of length 0 has ratios 0.
void FwLineByMaxComponent(FwPathVector& out, const std::int32_t* components, int n);
// Length = max(|component 4|, the Euclidean length of components 1 to 3).
void FwLineByLength(FwPathVector& out, const std::int32_t* components, int n);
// The same length before it is cut to whole pulses.
double FwLineLengthUncut(const std::int32_t* components, int n);
// Arc from the start through end (relative to the start) around centre
// (relative to the start) in out.direction; an end within 10 pulses of the
// start on both axes is a full circle.
void FwArcSetup(FwPathVector& out, const std::int32_t* components, const std::int32_t end[2],
                const std::int32_t centre[2], int n);

// Copies byte_length / 4 words (a remainder of 1 to 3 bytes is not copied).
void FwCopyWords(void* dst, const void* src, std::size_t byte_length);
// Copies byte_length / 2 half-words.
void FwCopyHalfWords(void* dst, const void* src, std::size_t byte_length);
// Stores value into byte_length / 4 words.
void FwFillWords(void* dst, std::int32_t value, std::size_t byte_length);
// Copies byte_length bytes; overlapping ranges are copied correctly.
void FwMoveBytes(void* dst, const void* src, std::size_t byte_length);

}  // namespace simcard::fw
