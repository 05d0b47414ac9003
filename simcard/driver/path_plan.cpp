// Path segment planning. As in units.cpp, the order of every floating-point
// operation is what the card is planned with: keep it.
#include "simcard/driver/path_plan.h"

#include "mvx/error_codes.h"
#include "platform/core/numeric.h"

namespace tessa {
namespace {

// Held as a double so that a rate can be compared with the 32-bit limit before it is cast.
constexpr double kI32Max = 2147483647.0;

std::int32_t Min(std::int32_t a, std::int32_t b) { return a < b ? a : b; }

// A length handed to the peak-velocity arithmetic, which is signed.
std::int32_t SignedLength(std::uint32_t length) {
  return length > 2147483647u ? 2147483647 : static_cast<std::int32_t>(length);
}

// The jerk of the previous segment's deceleration ramp (0 without one).
double PreviousJerk(const PathBlendState& s, std::int32_t dec, float percent) {
  // `dec` is just the switch: the jerk comes from the recorded s.prev_dec whatever is passed, so a
  // caller can gate on a re-timed rate instead.
  return dec > 0 ? TessaRampJerk(s.prev_drive_vel, s.prev_start_vel, s.prev_dec, percent) : 0.0;
}

// A NaN fails both comparisons and so counts as not fitting.
bool JerkFits(double j) { return j >= 0.0 && j <= kI32Max; }

}  // namespace

// A prev_length of 0 also turns off the timed blend's check against the previous segment.
void ResetPathBlend(PathBlendState& s) {
  s.prev_start_vel = 0;
  s.prev_drive_vel = 0;
  s.prev_dec = 0;
  s.prev_jerk_mode = 0;
  s.prev_length = 0;
  s.accumulated_length = 0.0;
}

std::int32_t AccForTime(std::int32_t to, std::int32_t from, std::int32_t ms) {
  // A time of 0 makes the rate unbounded: the largest one.
  const double a = platform::ClipDiv(static_cast<double>(to) - static_cast<double>(from), static_cast<double>(ms) * 0.001);
  // Compared before the conversion, since a larger value has no 32-bit form. From 0 to 50,000 in
  // 100 ms gives 500,000.
  if (a > kI32Max) return 2147483647;
  return TessaTrunc(a);
}

std::int32_t BlendVelocityStep(std::int32_t prev_drive, std::int32_t target, std::int32_t& blend_ms,
                               std::int32_t& acc, std::uint32_t length) {
  // With prev_drive 10,000, target 50,000, acc 100,000 and 200 ms the step is 20,000, so v is
  // 30,000. Over a length of 3,000 the run is 0.1 s, the blend time is cut to 90 ms and acc
  // becomes 333,333.
  const double step = static_cast<double>(acc) * static_cast<double>(blend_ms) * 0.001;
  std::int32_t v = prev_drive;
  if (target > prev_drive) {
    v = TessaTrunc(static_cast<double>(prev_drive) + step);
    if (v > target) v = target;
  } else if (target < prev_drive) {
    v = TessaTrunc(static_cast<double>(prev_drive) - step);
    if (v < target) v = target;
  }
  // At velocity 0 the segment takes no time to run out: the blend time
  // keeps its own bound.
  const double run = platform::ClipDiv(static_cast<double>(length), static_cast<double>(v)) * 0.9;
  const double seconds = static_cast<double>(blend_ms) * 0.001;
  blend_ms = TessaTrunc((seconds < run ? seconds : run) * 1000.0);
  acc = AccForTime(v, 0, blend_ms);
  return v;
}

// Works on a profile that PlanPathSegment has just loaded. Each blend mode writes its result back
// to `p` after the ramp helpers have run, and the final check judges the planned peak rather than
// the velocity asked for.
std::uint32_t PlanSegmentProfile(MoveProfile& p, const PathBlendState& s, std::uint32_t length,
                                 std::uint32_t prev_length, std::uint8_t blend_mode, std::uint32_t blend_time,
                                 bool first, bool use_fl, float percent) {
  double jerk = 0.0;
  if (p.acc_jerk != 0) {
    if (TessaApplySCurve(p, percent) != MVX_SUCCESS) return MVX_ERR_JERK_VALUE_EXCEEDED_MAX_VALUE;
    jerk = PreviousJerk(s, s.prev_dec, percent);
  }
  const std::int32_t L = SignedLength(length);
  const std::int32_t FH = p.drive_vel;
  const std::int32_t FL = p.start_vel;
  // Working copies, because TessaRampDistance can re-time the rate it is given; `p` must take A
  // and D after those calls.
  std::int32_t A = p.acc;
  std::int32_t D = p.dec;
  if (blend_mode == kBlendNone) {
    // Without a blend the speed-up is measured from the previous driving velocity, which is 0
    // after a dwell, and the slow-down ends at this segment's own start velocity.
    const std::int32_t da = TessaRampDistance(FH, s.prev_drive_vel, A);
    const std::int32_t dd = TessaRampDistance(FH, FL, D);
    const std::int32_t V = TessaSegmentPeakVel(FH, FL, A, D, da, dd, L);
    p.acc = A;
    p.dec = D;
    p.drive_vel = V;
    p.dec_distance = 0;
    p.start_vel = Min(FL, V);
  } else if (blend_mode == kBlendMerge) {
    const std::int32_t da = TessaRampDistance(FH, FL, A);
    const std::int32_t dd = TessaRampDistance(FH, FL, D);
    const std::int32_t V = TessaSegmentPeakVel(FH, FL, A, D, da, dd, L);
    p.acc = A;
    p.drive_vel = V;
    p.start_vel = Min(FL, V);
    if (first) {
      p.dec_distance = 0;
      p.dec = D;
      p.dec_jerk = p.acc_jerk != 0 ? D : 0;
    } else {
      // The deceleration words of a merged segment describe the previous segment's ramp, not its
      // own. The copy is re-timed by the distance call, so p.dec is set after it.
      std::int32_t pd = s.prev_dec;
      p.dec_distance = TessaRampDistance(s.prev_drive_vel, s.prev_start_vel, pd);
      p.dec = pd;
      p.dec_jerk = TessaTrunc(jerk);
    }
  } else {
    std::int32_t h = static_cast<std::int32_t>(blend_time > 2147483647u ? 2147483647u : blend_time);
    const std::int32_t pvh = s.prev_drive_vel;
    // Changes h and A as well as returning the velocity, so the distance below already uses the
    // shortened blend time.
    const std::int32_t t = BlendVelocityStep(pvh, FH, h, A, length);
    const std::int32_t dist = TessaRampDistanceMs(pvh, 0, h);
    if (prev_length != 0 && dist > TessaTrunc(static_cast<double>(prev_length) * 0.45)) {
      // The blend would take more than the previous segment has left.
      h = TessaTrunc(platform::ClipDiv(static_cast<double>(prev_length), static_cast<double>(pvh)) * 0.9 * 1000.0);
      A = AccForTime(t, 0, h);
    }
    const std::int32_t da = TessaRampDistance(t, 0, A);
    const std::int32_t dd = TessaRampDistance(t, 0, D);
    const std::int32_t V = TessaSegmentPeakVel(t, 0, A, D, da, dd, L);
    // A lowered peak is reached sooner, so the blend time is taken again; the previous segment's
    // ramp below must span that same time.
    if (V != t) h = TessaTrunc(TessaRampTime(V, 0, A) * 1000.0);
    p.drive_vel = V;
    p.start_vel = use_fl ? Min(FL, V) : 0;
    p.acc = A;
    // The previous segment runs down to 0 in the time h that this one has for its blend.
    p.dec = AccForTime(pvh, 0, h);
    p.dec_distance = TessaRampDistanceMs(pvh, 0, h);
    p.acc_jerk = 0;
    p.dec_jerk = 0;
  }
  if (p.drive_vel <= 0) return MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM;
  return MVX_SUCCESS;
}

namespace {

// The ramp that ends the previous segment, carried by an end or a dwell:
// its distance, and under an S-curve its jerk, else its re-timed rate.
// `by_retimed`: whether the jerk is taken when the re-timed rate (rather
// than the recorded one) is above 0.
std::uint32_t PreviousRampDown(MoveProfile& p, const PathBlendState& s, float percent, bool s_curve,
                               bool by_retimed) {
  std::int32_t pd = s.prev_dec;
  p.dec_distance = TessaRampDistance(s.prev_drive_vel, s.prev_start_vel, pd);
  const double jerk = PreviousJerk(s, by_retimed ? pd : s.prev_dec, percent);
  // Under an S-curve p.dec keeps the rate the profile was loaded with; otherwise dec_jerk stays as
  // the caller left it.
  if (s_curve) {
    if (!JerkFits(jerk)) return MVX_ERR_JERK_VALUE_EXCEEDED_MAX_VALUE;
    p.dec_jerk = TessaTrunc(jerk);
  } else {
    p.dec = pd;
  }
  return MVX_SUCCESS;
}

}  // namespace

std::uint32_t PlanEndSegment(MoveProfile& p, const PathBlendState& s, float percent) {
  p.drive_vel = 0;
  p.acc = 0;
  // Replaces the start velocity of the end command itself: the ramp being closed belongs to the
  // previous segment.
  p.start_vel = s.prev_start_vel;
  // The acceleration-jerk word keeps the group's jerk mode.
  return PreviousRampDown(p, s, percent, p.acc_jerk > 0, true);
}

std::uint32_t PlanDelaySegment(MoveProfile& p, const PathBlendState& s, float percent) {
  // The driving velocity keeps the dwell's value.
  p.start_vel = 0;
  // Cleared here, so the choice of an S-curve has to come from the mode recorded with the previous
  // segment.
  p.acc_jerk = 0;
  return PreviousRampDown(p, s, percent, s.prev_jerk_mode > 0, false);
}

std::uint32_t PlanSpeedForwardSegment(MoveProfile& p, std::uint8_t blend_mode, bool use_fl) {
  (void)blend_mode;
  (void)use_fl;
  // Segments under speed-forward carry no ramp of their own; PlanSpeedForwardEnd plans the ramps
  // over the whole path length.
  p.acc_jerk = 0;
  p.dec_jerk = 0;
  p.dec_distance = 0;
  p.start_vel = Min(p.start_vel, p.drive_vel);
  if (p.drive_vel <= 0) return MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM;
  return MVX_SUCCESS;
}

std::uint32_t PlanSpeedForwardEnd(MoveProfile& p, double total) {
  const std::int32_t VL = p.start_vel;
  std::int32_t VH = p.drive_vel;
  std::int32_t A = p.acc;
  std::int32_t D = p.dec;
  // The smaller rate gives a peak whose two ramps fit the path: peak² = VL² + m * total. With VL
  // 0, m 100,000 and total 10,000 the root is 31,622, and 90 % of it is 28,459.
  const double m = static_cast<double>(Min(A, D));
  std::int32_t dd = TessaRampDistance(VH, VL, D);
  const std::int32_t da = TessaRampDistance(VH, VL, A);
  if (static_cast<double>(da) + static_cast<double>(dd) > total) {
    // Too short for both ramps: one profile peaking below the setting.
    const double peak = platform::SafeSqrt(m * total + static_cast<double>(VL) * static_cast<double>(VL));
    VH = TessaTrunc(static_cast<double>(TessaTrunc(peak)) * 0.9);
    // The distance must belong to the lowered velocity, so it is measured again.
    dd = TessaRampDistance(VH, VL, D);
  }
  p.drive_vel = VH;
  p.acc = A;
  p.dec = D;
  p.dec_distance = dd;
  p.acc_jerk = 0;
  p.dec_jerk = 0;
  p.start_vel = Min(VL, VH);
  if (VH < 1 || VH > 50000000) return MVX_ERR_INVALID_AXIS_DRIVING_VEL;
  return MVX_SUCCESS;
}

// Loads the profile afresh for each segment, so what passes between segments is `state` and
// `use_fl`. The state is written last, after planning and limit checks, which lets a refused
// segment leave it untouched.
std::uint32_t PlanPathSegment(MoveProfile& p, const PathPlanSettings& set, const PathSegmentPlan& seg,
                              bool& use_fl, PathBlendState& state) {
  p = TessaProfileWords(set.profile);
  // Carries the jerk mode as a flag at first; the planners test it to choose the S-curve.
  p.acc_jerk = static_cast<std::int32_t>(set.profile.jerk_mode);
  p.dec_jerk = 0;
  p.dec_distance = 0;
  if (seg.blend_mode == kBlendTimed && seg.fl > 0.0) use_fl = true;
  const float percent = set.profile.scurve_percent;
  std::uint32_t rc = MVX_SUCCESS;
  if (set.speed_forward) {
    if (seg.code == 0) {
      // The total covers the segments recorded so far, as this one's length is added further down.
      rc = PlanSpeedForwardEnd(p, state.accumulated_length);
    } else if (seg.code == 29) {
      return set.robot ? MVX_ERR_INVALID_ROBOT_COMMAND : MVX_ERR_INVALID_GROUP_COMMAND;
    } else {
      // Here the driving velocity stays the group's setting; seg.fh is not used.
      if (use_fl) p.start_vel = TessaTrunc(seg.fl);
      rc = PlanSpeedForwardSegment(p, seg.blend_mode, use_fl);
    }
  } else {
    p.drive_vel = TessaTrunc(seg.fh);
    p.start_vel = TessaTrunc(seg.fl);
    if (seg.code == 0) {
      rc = PlanEndSegment(p, state, percent);
    } else if (seg.code == 29) {
      rc = PlanDelaySegment(p, state, percent);
    } else {
      rc = PlanSegmentProfile(p, state, seg.length, state.prev_length, seg.blend_mode, set.blend_time, seg.first,
                              use_fl, percent);
    }
  }
  if (rc != MVX_SUCCESS) return rc;
  // Checked after planning because a shortened blend time can raise the rate above the group's own
  // setting.
  if (p.acc > set.max_acc) return set.robot ? MVX_ERR_INVALID_ROBOT_ACC_PARAM : MVX_ERR_INVALID_GROUP_ACC_PARAM;
  if ((seg.code != 29 || set.robot) && p.drive_vel > set.max_vel)
    return set.robot ? MVX_ERR_INVALID_ROBOT_DRIVING_VEL_PARAM : MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM;
  state.prev_drive_vel = seg.code == 29 ? 0 : p.drive_vel;
  state.prev_start_vel = p.start_vel;
  state.prev_jerk_mode = set.profile.jerk_mode;
  // Records the group's setting rather than p.dec, which after a merge or a timed blend describes
  // the ramp of the segment before.
  state.prev_dec = static_cast<std::int32_t>(set.profile.dec);
  state.prev_length = seg.length;
  state.accumulated_length += static_cast<double>(seg.length);
  return MVX_SUCCESS;
}

}  // namespace tessa
