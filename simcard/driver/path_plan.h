#pragma once
// Velocity planning of path segments: each segment's profile words are
// planned in the driver from the group's settings, the caller's velocities,
// the way the segment joins the previous one (its blend mode) and what the
// previous segment left in the group's PathBlendState.
//
// Pure functions on the ramp arithmetic of units.h; nothing here talks to
// the card. The robot path builder plans its segments with the same steps.
//
// Blend modes: 0 the segment starts on its own (no blend time, or next to a
// dwell or an output), 1 it takes the previous segment's deceleration as its
// blend (a merge asked for, and always the first motion segment of a path),
// 2 it blends over the group's blend time.
#include <cstdint>

#include "simcard/driver/units.h"

namespace tessa {

inline constexpr std::uint8_t kBlendNone = 0;
inline constexpr std::uint8_t kBlendMerge = 1;
inline constexpr std::uint8_t kBlendTimed = 2;

// What the previous segment of the path left behind.
struct PathBlendState {
  std::int32_t prev_start_vel = 0;   // pulses/s
  std::int32_t prev_drive_vel = 0;   // pulses/s; 0 after a dwell
  std::int32_t prev_dec = 0;         // the group's deceleration when it was added
  std::uint32_t prev_jerk_mode = 0;  // the group's jerk mode then
  std::int32_t end_point[8] = {};    // running end point of an absolute path, pulses
  std::uint32_t prev_length = 0;     // pulses
  double accumulated_length = 0.0;   // the path so far, pulses
};

// The start of a new path: everything of the previous segment and both
// lengths cleared; the running end point stays for the caller to set.
void ResetPathBlend(PathBlendState& state);

// The group settings a segment is planned against.
struct PathPlanSettings {
  ProfileSet profile;              // VelLow, VelHigh, Acc, Dec, jerk mode, jerk percent (pulses)
  std::uint32_t blend_time = 0;    // ms
  bool speed_forward = false;
  std::int32_t max_acc = 0;        // the group's maximum acceleration
  std::int32_t max_vel = 0;        // member 0's maximum velocity
  // The robot's path: a dwell under speed-forward is no robot command, the
  // maxima answer with the robot's codes and bound a dwell's value too.
  bool robot = false;
};

// One segment as the planner sees it.
struct PathSegmentPlan {
  std::uint16_t code = 0;          // path command (0 end, 29 dwell, others motion)
  double fh = 0.0;                 // driving velocity in pulses/s (a dwell's value unscaled)
  double fl = 0.0;                 // start velocity in pulses/s
  std::uint32_t length = 0;        // the geometry's length, pulses
  std::uint8_t blend_mode = kBlendNone;
  bool first = false;              // the first motion segment of the path
};

// AccForTime: the rate that goes from `from` to `to` in `ms` milliseconds;
// 2,147,483,647 when above that (a time of 0 included), else truncated.
std::int32_t AccForTime(std::int32_t to, std::int32_t from, std::int32_t ms);

// BlendVelocityStep: the velocity reached from the previous driving
// velocity toward the target over the blend time at `acc`, at most the
// target; the blend time is cut to 90 % of the segment's run at that
// velocity, and `acc` becomes the rate that reaches it from 0 in that time.
std::int32_t BlendVelocityStep(std::int32_t prev_drive, std::int32_t target, std::int32_t& blend_ms,
                               std::int32_t& acc, std::uint32_t length);

// The segment planners. Each fills the profile in place: 0 or the code.
std::uint32_t PlanSegmentProfile(MoveProfile& profile, const PathBlendState& state, std::uint32_t length,
                                 std::uint32_t prev_length, std::uint8_t blend_mode, std::uint32_t blend_time,
                                 bool first, bool use_fl, float jerk_percent);
std::uint32_t PlanEndSegment(MoveProfile& profile, const PathBlendState& state, float jerk_percent);
std::uint32_t PlanDelaySegment(MoveProfile& profile, const PathBlendState& state, float jerk_percent);
std::uint32_t PlanSpeedForwardSegment(MoveProfile& profile, std::uint8_t blend_mode, bool use_fl);
std::uint32_t PlanSpeedForwardEnd(MoveProfile& profile, double total_length);

// The profile step of one segment (not an output segment): loads the
// group's profile, plans it by code and settings, checks it against the
// group's limits and, on success, records it in `state`. `use_fl` is the
// call's mark: set by a timed blend with a start velocity, kept for the
// remaining segments of the call. On failure `state` is unchanged.
std::uint32_t PlanPathSegment(MoveProfile& profile, const PathPlanSettings& settings, const PathSegmentPlan& seg,
                              bool& use_fl, PathBlendState& state);

}  // namespace tessa
