// Group moves on a path channel: the line segment and its callback, the
// straight-line and direct moves, and the velocity change, pause and resume
// of a running single move.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mvx/error_codes.h"
#include "platform/core/numeric.h"
#include "simcard/firmware/axis_kernel.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/group_kernel.h"
#include "simcard/firmware/phase_kinds.h"
#include "simcard/firmware/profile_math.h"
#include "simcard/firmware/robot.h"
#include "simcard/protocol/group_commands.h"

namespace simcard::fw {
namespace {

using platform::TruncToI32;

constexpr FwResult kOk = MVX_SUCCESS;

bool Decelerating(const ProfileRecord& r) { return FwPhaseKind(r.phase).section == PhaseSection::kDecelerating; }

// A ramp down to a new driving velocity (a velocity change's, a pause's),
// not the deceleration that ends the segment: a later change, pause or
// resume takes over from the velocity it has reached.
// A lowering posted while an S-curve accelerates first takes out its
// acceleration (a lead-in); it counts as the lowering it leads into.
bool Lowering(const ProfileRecord& r) {
  return FwPhaseKind(r.phase).role == PhaseRole::kLower || r.after_lead_in == CHG_LOWER;
}

// The ramp from velocity `cur` to `d`. A lowering (a pause's, a change's)
// that passes the velocity asked for in this very cycle is still braking:
// it is raised back to it, or it would run on down (a resume would leave
// the group standing in motion at rest).
std::uint8_t ChangeRequestFor(const ProfileRecord& r, std::int32_t cur, std::int32_t d) {
  if (cur < d || (cur == d && Lowering(r))) return CHG_RAISE;
  return d < cur ? CHG_LOWER : CHG_NONE;
}

// Decelerating to the segment's end (or its stop).
bool EndingRamp(const ProfileRecord& r) { return Decelerating(r) && !Lowering(r); }

// A look-ahead queue whose final braking has fallen due is on its way to
// its end, in whichever segment that braking runs: a pause would replace
// the braking fitted to the length left by its own lowering, and stand
// short of the end with nothing left to brake onto it when resumed.
bool FinalBrakingDue(const GroupRecord& G) {
  return (G.flags & GPF_LOOKAHEAD) != 0 && (G.flags & GPF_STOP_PLANNED) != 0 &&
         (G.flags & GPF_STOP_ON_SEGMENT_END) == 0;
}

// A decelerating stop asked for, from the cycle it was posted: an S-curve's
// first takes out the acceleration (its lead-in), when the channel is not
// decelerating yet. A change or a pause planned over it would replace the
// stop with a ramp to a velocity, and the stop would not stop.
bool StopUnderWay(const GroupRecord& G) { return (G.channel[0].motion_flags & CHF_STOPPED_EARLY) != 0; }

bool ChangeAwaitingStep(const ProfileRecord& r) {
  return r.change_request == CHG_RAISE || r.change_request == CHG_LOWER || r.change_request == CHG_TO_TARGET;
}

int MoveAxisCount(const GroupCommandRecord& c) { return c.axis_count < kMaxAxes ? c.axis_count : kMaxAxes; }

// An S-curve change runs on the jerks in force, lowered where its ramps
// span more than they were planned over (a raise above the driving
// velocity), so that each ramp peaks at the group's rate as an axis's does.
// A change below the velocity the group has (a lowering, a pause, a stop)
// has no rise of its own: the acceleration word stays the jerk of the rise
// under way, whose jerk-down (or braking lead-in) takes the acceleration
// out; softened over the change's span, that rise would overrun its top and
// be cut there.
void TakeSCurveChangeJerks(const PathChannel& ch, SpeedBlock& block, std::int32_t cur, std::int32_t v) {
  if (block.profile_type == 0) return;
  if (ch.rate_acc > 0) block.acceleration = ch.rate_acc;
  if (ch.rate_dec > 0) block.deceleration = ch.rate_dec;
  block.acceleration = v < cur ? ch.speed().acceleration
                               : FwJerkOverSpan(block.acceleration, ch.acc_span, FwSpan(v, cur));
  block.deceleration = FwJerkOverSpan(block.deceleration, ch.dec_span, FwSpan(v, block.start_velocity));
}

// The room an S-curve segment's stop from `peak` on `jerk` takes: its ramp
// and a cycle's travel at each end.
std::int32_t SCurveStopRoom(const SpeedBlock& block, std::int32_t peak, std::int32_t jerk, float pct) {
  SpeedBlock stop = block;
  stop.driving_velocity = peak;
  stop.deceleration = jerk;
  return FwSegmentStopDistance(stop, pct) + TruncToI32(std::ceil(peak * 0.002));
}

// An S-curve change's stop from the peak it plans, on the jerk it plans:
// the profile's ramp runs a cycle or so longer than the planning's distance
// at the ramp's average rate gives it, and begun there the segment reaches
// its end still moving and steps to rest. The stop begins a cycle's travel
// earlier at each end, as far as the rest of the segment holds.
void RoomForSCurveStop(const SpeedBlock& block, std::int32_t peak, std::int32_t jerk, std::int32_t rest, float pct,
                       std::int32_t& ramp) {
  if (block.profile_type == 0 || peak <= block.start_velocity || jerk <= 0) return;
  ramp = std::max(ramp, std::min(SCurveStopRoom(block, peak, jerk, pct), rest));
}

// The velocity nearest `bad` (which does not fit) that still fits, found by
// halving the span from `ok` (which does) to a pulse/s.
template <class Fits>
std::int32_t BisectToFit(std::int32_t ok, std::int32_t bad, const Fits& fits) {
  while (std::abs(ok - bad) > 1) {
    const std::int32_t low = std::min(ok, bad);
    const std::int32_t mid = low + (std::max(ok, bad) - low) / 2;
    (fits(mid) ? ok : bad) = mid;
  }
  return ok;
}

// An S-curve lowering runs on a distance of its own, at the rate in force,
// and the segment's stop from the new velocity comes after it. Where the
// rest of the segment does not hold both, the segment lowers only as far
// as it does (the velocity asked for holds from the next segment on), or
// not at all: lowered all the way it would reach its end still moving and
// step to rest.
void LowerWithinRest(const PathChannel& ch, const SpeedBlock& block, std::int32_t cur, std::int32_t rest, float pct,
                     std::int32_t& d, std::int32_t& ramp, std::int32_t& dec) {
  if (block.profile_type == 0 || d >= cur || d <= block.start_velocity) return;
  // The lowering to u takes what a stop from cur down to u would: the
  // channel's rates in force, with u as the velocity it ends at.
  ProfileRecord lowering = ch;
  // The change to u as planned: its stop's ramp and jerk.
  const auto plan = [&](std::int32_t u, std::int32_t& peak, std::int32_t& stop, std::int32_t& jerk) {
    peak = u;
    FwPlanDecelSide(block, cur, u, peak, rest, stop, jerk, pct);
  };
  const auto fits = [&](std::int32_t u) {
    std::int32_t peak = u;
    std::int32_t stop = 0;
    std::int32_t jerk = 0;
    plan(u, peak, stop, jerk);
    lowering.speed().start_velocity = peak;
    const double lower = peak < cur ? FwStopDistance(lowering, cur) : 0.0;
    return lower + std::max(stop, SCurveStopRoom(block, peak, jerk, pct)) <= rest;
  };
  if (fits(d)) return;
  plan(BisectToFit(cur, d, fits), d, ramp, dec);
}

// An S-curve single move's rise (a resume, a raise) planned by the
// triangle of its peak rates leaves its stop from the peak less room than
// the whole cycles of the S ramps take on a short rest: the rise runs into
// the distance its stop needs, and the stop is squeezed onto the end in a
// cycle. The peak comes down to the highest that still rises from the
// velocity the group has and stops from it at the stop's jerk within the
// rest, with a cycle's travel to spare at each end; the stop starts where
// that ramp needs. (Where no peak above the velocity the group has fits,
// the plan stays as it is.)
void FitSCurveRiseToRest(const PathChannel& ch, const SpeedBlock& block, std::int32_t cur, std::int32_t v,
                         std::int32_t rest, float pct, std::int32_t& d, std::int32_t& ramp, std::int32_t& dec) {
  const std::int32_t lo = std::max(cur, block.start_velocity);
  if (block.profile_type == 0 || d <= lo) return;
  const auto fits = [&](std::int32_t u) {
    SpeedBlock rise = block;
    rise.start_velocity = cur;
    rise.driving_velocity = u;
    rise.deceleration = block.acceleration;
    return FwSegmentStopDistance(rise, pct) + FwStopDistance(ch, u) + u * 0.002 <= rest;
  };
  if (fits(d)) return;
  const std::int32_t ok = BisectToFit(lo, d, fits);
  if (ok <= lo) return;
  d = ok;
  FwPlanDecelSide(block, cur, v, d, rest, ramp, dec, pct);
  RoomForSCurveStop(block, d, dec, rest, pct, ramp);
}

// A trapezoid's rise from below the start velocity whose planned peak
// stays under it (the triangle's margin takes it there, on a short rest)
// would cruise below the start velocity with no rates, on whole cycles
// that step it up by more than its acceleration near the end. Where the
// rest holds a rise past the start velocity and a ramp back onto it, the
// rise goes there and brakes onto the end at its deceleration, as a move
// does; on a rest too short for that it rises on to its end as planned.
void TrapezoidRiseOverStart(const SpeedBlock& block, std::int32_t cur, std::int32_t v, std::int32_t rest,
                            std::int32_t& d, std::int32_t& ramp) {
  const double a = block.acceleration;
  const double b = block.deceleration;
  const double vs = block.start_velocity;
  const double c = cur;
  if (a <= 0.0 || b <= 0.0) return;
  // The peak u of (u² - c²) / 2a + (u² - vs²) / 2b = rest, less the
  // triangle's margin on its part above the start velocity.
  const double u = std::sqrt((2.0 * rest * a * b + c * c * b + vs * vs * a) / (a + b));
  if (!(u > vs)) return;
  d = std::min(v, TruncToI32(vs + (u - vs) * 0.875));
  if (d <= block.start_velocity) return;
  ramp = std::max(1, FwRampDistance(d, block.start_velocity, block.deceleration));
}

// The travel of a trapezoid's rise from `cur` to the peak `d` at `a`, cycle
// by cycle as the generator ramps it (each cycle moves the mean of its two
// velocities), and the cruise it then fits to whole cycles on what is left
// of `rest`: the velocity of that cruise, or -1 when the rise overruns the
// rest.
double FittedCruiseAfterRise(double cur, double a, double d, double rest) {
  double v = cur;
  double moved = 0.0;
  for (int k = 1; v < d; ++k) {
    const double next = std::min(d, std::floor(a * k * 0.001 + cur + 0.5));
    moved += (v + next) * 0.0005;
    v = next;
    if (moved >= rest) return -1.0;
  }
  const double left = rest - moved;
  const double n = std::floor(left / (d * 0.001) + 0.5);
  return n < 1.0 ? -1.0 : left / n * 1000.0;
}

// A trapezoid's rise from below the start velocity on a rest too short to
// pass it has no rates for its end: it rises to its peak and covers what
// is left in whole cycles, which on a few pulses can leave a last cycle far
// below the peak (a step down beyond the deceleration). The peak comes down
// to the highest whose whole-cycle cruise stays within a cycle of the
// rates (with a margin for the pulses' rounding) and not above the start
// velocity, from which the move may step to rest. (Where no peak fits, the
// plan stays as it is.)
void FitTrapezoidRiseToCycles(const SpeedBlock& block, std::int32_t cur, std::int32_t rest, std::int32_t& d) {
  const double a = block.acceleration;
  const double step = std::min(a, static_cast<double>(block.deceleration)) * 0.001 * 0.8;
  const double vs = block.start_velocity;
  const double c = std::max(0, cur);
  if (d <= c || a <= 0.0 || step <= 0.0) return;
  const double stride = std::max(1.0, (d - c) / 256.0);
  for (double u = d; u > c; u -= stride) {
    const double peak = std::floor(u);
    const double cruise = FittedCruiseAfterRise(c, a, peak, rest);
    if (cruise < 0.0 || cruise > vs || std::fabs(cruise - peak) > step) continue;
    d = static_cast<std::int32_t>(peak);
    return;
  }
}

// An S-curve rise from below the start velocity (a resume from a pause
// that brought the group to rest, or below it) has no ramp to plan down to
// it: its end is the start velocity, where a move ends, and the segment
// runs on at it to its end (or reaches its end on the way up, from where it
// may step to rest). The triangle's peak below the start velocity would
// leave the rise short of it, on a deceleration word from a negative span,
// and the S-curve's rates in force would then ramp it up to the start
// velocity at the end in a cycle.
void RiseFromBelowStart(const SpeedBlock& block, std::int32_t cur, std::int32_t v, std::int32_t rest,
                        std::int32_t& d, std::int32_t& ramp, std::int32_t& dec) {
  const std::int32_t vs = block.start_velocity;
  if (cur >= vs || v <= vs || d > vs) return;
  if (block.profile_type == 0) {
    TrapezoidRiseOverStart(block, cur, v, rest, d, ramp);
    if (d <= vs) FitTrapezoidRiseToCycles(block, cur, rest, d);
    return;
  }
  d = vs;
  ramp = 0;
  dec = block.deceleration;
}

}  // namespace

// ---- Line segments ----

void FwSetupLineSegment(const GroupCommandRecord& c, GroupStatusBlock& status, const SpeedBlock& speed,
                        PathChannel& ch, GroupRecord& G, int k) {
  FwSetupSegment(c, status, speed, ch, G, k, &FwPathLineStep);
}

void FwFitClippedJerkToLength(PathChannel& ch) {
  // A jerk word at its ceiling may stand for a larger jerk than it carries:
  // the segment then ramps slower than its rates, and its driving velocity
  // and braking point, fitted for those rates, may leave no room to brake.
  // It is fitted again to its length at the jerks in force, as a farther
  // target is.
  const SpeedBlock& sb = ch.speed();
  if (sb.profile_type == 0 || (sb.acceleration != INT32_MAX && sb.deceleration != INT32_MAX)) return;
  FwChangeTarget(ch, 0, ch.target_distance);
}

void FwSetupSegment(const GroupCommandRecord& c, GroupStatusBlock&, const SpeedBlock& speed, PathChannel& ch,
                    GroupRecord& G, int k, PathCallback callback) {
  const auto length = static_cast<std::int32_t>(c.path_length);
  ch.target_distance = length;
  ch.remaining = length;
  ch.decel_distance = FwAdjustDecelDistance(speed.decel_distance, speed.profile_type, speed.driving_velocity);
  ch.callback = callback;
  MemberAccumulators& acc = G.members;
  for (int i = 0; i < kMaxAxes; ++i) {
    acc.increment[k][i] = acc.offset[k][i] = acc.prev_offset[k][i] = 0;
    acc.exact_increment[k][i] = acc.exact_offset[k][i] = acc.prev_exact_offset[k][i] = 0.0;
  }
  const bool s_curve = speed.profile_type != 0;
  ch.phase = s_curve ? PH_S_JERK_UP : PH_T_ACC;
  FwResetProfile(ch);
  // An S-curve segment's rates in force, as an axis's: its stops and
  // changes plan from them (a trapezoid's segments run on their words).
  if (s_curve) {
    FwTakeMotionRates(ch);
  } else {
    ch.rate_acc = ch.rate_dec = 0;
  }
  // A deceleration still pending from the channel's last motion (a pause's
  // lowering that the segment's end overtook before its constant phase) is
  // not this segment's: it would take it at its first cruise cycle.
  ch.motion_flags &= ~(CHF_KEEP_BASES | CHF_DECEL_POINT | AXF_DECEL_POINT_SET | AXF_NEW_DEC_PENDING);
  // S-curve marks: the jerk phases end and begin at the same velocities on
  // the way up and down.
  const double p = FwJerkPercent(ch);
  const double vs = speed.start_velocity;
  const double vd = speed.driving_velocity;
  const std::int32_t m = TruncToI32(platform::ClipDiv(p, 100.0 - p) * (vd - vs) * 0.5 + vs);
  const std::int32_t high = TruncToI32(vd - m + vs);
  ch.v_jerk_up_end = m;
  ch.v_jerk_down_start = high;
  ch.v_final_jerk_down = m;
  ch.v_decel_jerk_up_end = high;
  ch.vbeg = speed.start_velocity;
  ch.prev_velocity = static_cast<float>(speed.start_velocity);
  FwTakeTrapezoidRates(ch, ch.speed(), ch.decel_distance);
  ch.state = GP_STATE_MOVING;
  for (int i = 0; i < G.member_count; ++i) G.member_axis[i]->state = AXS_GROUP_MOTION;
}

void FwTakeTrapezoidRates(PathChannel& ch, const SpeedBlock& rates, std::int32_t decel_distance) {
  // An S-curve segment took its rates in force at its set-up; they stay.
  if (rates.profile_type != 0) return;
  const bool own_end = decel_distance > 0;
  ch.rate_acc = own_end ? rates.acceleration : 0;
  ch.rate_dec = own_end ? rates.deceleration : 0;
}

bool FwSegmentLandsOnTarget(const GroupRecord& G, const PathChannel& ch) {
  return ch.phase == PH_IDLE && (G.channel[0].motion_flags & CHF_STOPPED_EARLY) == 0;
}

void FwStoreMemberOffset(MemberAccumulators& acc, int k, int i, std::int32_t offset, double exact) {
  acc.offset[k][i] = offset;
  acc.exact_offset[k][i] = exact;
  acc.increment[k][i] =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) - static_cast<std::uint32_t>(acc.prev_offset[k][i]));
  acc.exact_increment[k][i] = exact - acc.prev_exact_offset[k][i];
  acc.prev_offset[k][i] = offset;
  acc.prev_exact_offset[k][i] = exact;
}

void FwPathLineStep(GroupStatusBlock&, const GroupCommandRecord& c, GroupRecord& G, PathChannel& ch, std::uint16_t,
                    int k) {
  // No member goes past its line's end, also where a stop's last ramp ran
  // the channel's position beyond it.
  const double s = std::min(ch.exact_position, static_cast<double>(c.path_length));
  const int n = MoveAxisCount(c);
  // The end of the profile puts every member on its commanded distance,
  // unless a stop ended the segment early.
  const bool exact_end = FwSegmentLandsOnTarget(G, ch);
  for (int i = 0; i < kMaxAxes; ++i) {
    double exact = 0.0;
    std::int32_t offset = 0;
    if (i < n) {
      exact = static_cast<double>(c.ratio[i]) * s;
      offset = exact_end ? c.end[i] : TruncToI32(exact);
    }
    FwStoreMemberOffset(G.members, k, i, offset, exact);
  }
}

// ---- Moves ----

FwResult GroupKernel::CheckMove(int g, const GroupCommandRecord& c, const std::uint8_t* directions) {
  GroupRecord& G = Group(g);
  if (c.axis_count > G.member_count) return MVX_ERR_GP_INVALID_AXIS_COUNT;
  if (G.channel[0].state == GP_STATE_ERROR_STOP) Raise(g, GP_EVENT_MOTION_DONE | GP_EVENT_ERROR);
  if (G.channel[0].state != GP_STATE_READY) return MVX_ERR_GP_INVALID_STATE;
  for (int i = 0; i < G.member_count; ++i) {
    const AxisRecord& m = *G.member_axis[i];
    if (m.state != AXS_READY || (m.mode_flags & kModeExtDriveActive) != 0) return MVX_ERR_AX_INVALID_STATE;
  }
  AxisKernel axes(fw_);
  for (int i = 0; i < MoveAxisCount(c); ++i) {
    if (directions[i] == 0) continue;
    FwResult code = kOk;
    if (!axes.FwCheckMotionStart(Status(g).members[i], directions[i], code)) continue;
    if (G.member_axis[i]->state == AXS_ERROR_STOP) G.channel[0].state = GP_STATE_ERROR_STOP;
    Raise(g, GP_EVENT_MOTION_DONE | GP_EVENT_ERROR);
    return code;
  }
  return kOk;
}

void GroupKernel::StartMove(int g, const GroupCommandRecord& c, SegmentSetup setup, const std::uint8_t* directions) {
  GroupRecord& G = Group(g);
  PathChannel& ch = G.channel[0];
  const SpeedBlock& master = MasterCommand(g).speed;
  G.command[0] = c;
  SpeedBlock& sb = ch.speed();
  sb.start_velocity = master.start_velocity;
  if (ch.state != GP_STATE_STOPPING) {
    sb.driving_velocity = master.driving_velocity;
    sb.acceleration = master.acceleration;
    sb.deceleration = master.deceleration;
    sb.decel_distance = master.decel_distance;
    sb.profile_type = master.profile_type;
    sb.direction = 1;
  }
  ch.commanded_velocity = sb.driving_velocity;
  ch.commanded_decel_distance = sb.decel_distance;
  ch.motion_flags &= ~CHF_STOPPED_EARLY;
  G.flags &= ~(GPF_PATH_RUNNING | GPF_MORE_SEGMENTS | GPF_PAUSED);
  G.speed_ratio = 1.0;
  G.resume_ratio = 1.0;
  G.active = 0;
  G.other = 1;
  G.blend_offset = 0;
  ch.path_mode = 0;
  const bool keep_bases = (ch.motion_flags & CHF_KEEP_BASES) != 0;
  ch.jerk_percent = ShapingPercent(g);
  setup(G.command[0], Status(g), sb, ch, G, 0);
  // A new segment has not been advanced yet.
  G.flags &= ~GPF_CYCLE_DONE;
  G.remaining_path = ch.remaining;
  if (keep_bases) return;
  std::uint8_t moving[kMaxAxes] = {};
  for (int i = 0; i < MoveAxisCount(c); ++i) moving[i] = directions[i];
  ResetPositionBases(g, moving);
}

void GroupKernel::StartSingleMove(int g, const GroupCommandRecord& c, SegmentSetup setup,
                                  const std::uint8_t* directions) {
  StartMove(g, c, setup, directions);
  FwFitClippedJerkToLength(Group(g).channel[0]);
}

float GroupKernel::ShapingPercent(int g) {
  // The robot's moves are shaped with its first joint's percentage, as it
  // plans their jerks.
  if (RobotKernel(fw_).IsRobotGroup(g)) return 0.0f;
  return fw_.Params().group[g].jerk_percent;
}

void GroupKernel::ResetPositionBases(int g, const std::uint8_t* directions) {
  GroupRecord& G = Group(g);
  PathChannel& ch = G.channel[0];
  ch.position_base = Status(g).command_position;
  ch.position = ch.prev_position = 0;
  ch.exact_position = 0.0;
  for (int i = 0; i < G.member_count; ++i) {
    AxisRecord& m = *G.member_axis[i];
    m.position_base = fw_.shadow_.axis_status[Status(g).members[i]].command_position;
    FwClearFollowAccumulators(m);
    // The supervision reads a member's direction from its image.
    // A member that does not move has no direction to be stopped in.
    if (directions != nullptr) m.speed().direction = directions[i];
  }
}

void GroupKernel::DistanceDirections(const GroupCommandRecord& c, std::uint8_t* directions) {
  for (int i = 0; i < kMaxAxes; ++i) {
    const std::int32_t d = i < MoveAxisCount(c) ? c.end[i] : 0;
    directions[i] = d > 0 ? 1 : (d < 0 ? 0xFF : 0);
  }
}

FwResult GroupKernel::MoveLine(int g, const GroupCommandRecord& c) {
  // Each member is checked in the direction of its own distance.
  std::uint8_t directions[kMaxAxes] = {};
  DistanceDirections(c, directions);
  const FwResult code = CheckMove(g, c, directions);
  if (code != kOk) return code;
  StartSingleMove(g, c, &FwSetupLineSegment, directions);
  return kOk;
}

// ---- Velocity change, pause, resume ----

bool GroupKernel::Defer(int g, std::uint8_t code) {
  GroupRecord& G = Group(g);
  // Only a running segment is advanced by the cycle; a group that is not
  // moving would park its code for ever, so it goes on and is refused.
  const bool moving = G.channel[0].state == GP_STATE_MOVING || G.channel[1].state == GP_STATE_MOVING;
  if ((G.flags & GPF_CYCLE_DONE) != 0 || !moving) {
    G.deferred = 0;
    return false;
  }
  G.deferred = code;
  return true;
}

FwResult GroupKernel::ChangeVel(int g) {
  GroupRecord& G = Group(g);
  const SpeedBlock& cmd = MasterCommand(g).speed;
  if (G.flags & GPF_PAUSED) return MVX_ERR_GP_INVALID_COMMAND;
  const PathChannel& ch = G.channel[G.active];
  const bool lookahead = InPathMode(g) && (G.flags & GPF_LOOKAHEAD) != 0;
  const std::int32_t start = lookahead ? G.lookahead.start_velocity : ch.speed().start_velocity;
  const std::int32_t programmed = lookahead ? G.lookahead.driving_velocity : ch.commanded_velocity;
  std::int32_t v = cmd.driving_velocity;
  if (cmd.profile_type != 0) {
    // By rate: per cent of the programmed velocity, in single precision.
    const float rate = static_cast<float>(cmd.driving_velocity) * 0.01f;
    v = TruncToI32(static_cast<double>(rate * static_cast<float>(programmed)));
  }
  if (v <= start) return MVX_ERR_AX_NEW_VEL_NOT_ABOVE_LOW_VEL;
  if (Defer(g, GPCMD_CHANGE_VEL)) return kOk;
  if (!InPathMode(g)) {
    G.flags &= ~GPF_VEL_CHANGE_PENDING;
    return FwMoveChangeVel(g, v);
  }
  const std::uint8_t next = NextEndMode(g);
  FwResult r = kOk;
  if ((next == 2 || HandingOver(G)) && EndingRamp(ch)) {
    // The segment hands over to an overlapping one: the change is for the
    // segment that takes over, right after it has been loaded; during a
    // hand-over, once the finishing one has ended (whatever follows the
    // one that took over), rather than beside its fall or not at all.
    G.pending_velocity = v;
    G.flags |= GPF_VEL_CHANGE_PENDING;
  } else {
    G.flags &= ~GPF_VEL_CHANGE_PENDING;
    r = FwPathChangeVel(g, v, next);
  }
  // A change by value holds the rest of the path at that velocity; one by
  // rate scales every segment's own.
  if (r == kOk) G.held_velocity = cmd.profile_type != 0 ? 0 : v;
  return r;
}

bool GroupKernel::InPathMode(int g) const { return Group(g).channel[0].path_mode == 1; }

FwResult GroupKernel::FwMoveChangeVel(int g, std::int32_t v) { return ChangeVelocity(g, v, false); }
FwResult GroupKernel::FwPathChangeVel(int g, std::int32_t v, std::uint8_t next_end_mode) {
  const FwResult r = ChangeVelocity(g, v, true);
  GroupRecord& G = Group(g);
  const PathChannel& ch = G.channel[G.active];
  // The next segment takes over at this one's deceleration point; a change
  // that leaves the segment nothing to decelerate with (a standstill, or no
  // deceleration distance) has no such point, and the next segment then
  // starts when this one has ended.
  if (r == kOk && next_end_mode == 2 && (v == 0 || ch.commanded_decel_distance == 0)) G.flags &= ~GPF_OVERLAP_ARMED;
  // A resume gives the segment its hand-over back, which the pause took:
  // its fall to the end then has the next segment's rise beside it.
  if (r == kOk && next_end_mode == 2 && v > 0 && ch.commanded_decel_distance != 0 && HandsOverAtEnd(g)) {
    G.flags |= GPF_OVERLAP_ARMED;
  }
  return r;
}

bool GroupKernel::HandsOverAtEnd(int g) const {
  const GroupRecord& G = Group(g);
  return (G.flags & GPF_LOOKAHEAD) == 0 && (G.ring.flags & kRingLastBit) == 0 &&
         NextEndMode(g) == kTransitionOverlap && G.lookahead.deceleration > 0;
}

// A segment of a blend-time path has the hand-over's ramps as its rates:
// it rises beside the fall of the segment before and falls to its end
// beside the rise of the next. A change (a pause, a resume) has nothing
// beside it: it runs at the group's rates, as a stop does, and one to a
// velocity gives the segment its fall to the end back.
void GroupKernel::TakeHandOverChangeRates(int g, SpeedBlock& block, std::int32_t v) {
  GroupRecord& G = Group(g);
  PathChannel& ch = G.channel[G.active];
  const LookAheadValues& la = G.lookahead;
  if (block.profile_type != 0 || (G.flags & GPF_LOOKAHEAD) != 0) return;
  if (G.command[G.active].sub_mode == kTransitionOverlap && la.acceleration > 0) {
    block.acceleration = la.acceleration;
    ch.speed().acceleration = block.acceleration;
  }
  if (HandsOverAtEnd(g)) {
    if (v == 0) block.deceleration = la.deceleration;
    ch.speed().deceleration = block.deceleration;
  }
}

// A segment loaded while a pause held the path was loaded at the pause's
// velocity, 0, and its start velocity came down with it. Resumed, it takes
// its queued start velocity back and ends its ramp there, as the unpaused
// segment does: the next segment starts from it. (A segment that rises
// beside a hand-over, or falls beside the next one's rise, starts and ends
// at rest as loaded; a look-ahead queue plans its own.)
void GroupKernel::TakeQueuedStartVelocity(int g, std::int32_t v) {
  GroupRecord& G = Group(g);
  PathChannel& ch = G.channel[G.active];
  const int slot = G.ring.current_slot;
  if (v <= 0 || slot < 0 || slot >= kPathSlots || (G.flags & GPF_LOOKAHEAD) != 0) return;
  if (G.command[G.active].sub_mode == kTransitionOverlap || NextEndMode(g) == kTransitionOverlap) return;
  const std::int32_t queued = G.slots[slot].speed.start_velocity;
  SpeedBlock& sb = ch.speed();
  if (sb.start_velocity < queued) sb.start_velocity = std::min(queued, v);
}

// A lowering on a segment that hands over at its end runs at the group's
// deceleration, not at the segment's fall to the end (the hand-over's,
// which the next segment's rise is timed against and which the end ramp
// keeps). Where the rest of the segment has no room to lower that far and
// still fall to its end, it lowers as far as it can: the velocity asked
// for holds from the next segment on.
void GroupKernel::LowerAtGroupRate(int g, const SpeedBlock& block, std::int32_t cur, std::int32_t& d,
                                   std::int32_t& ramp) {
  GroupRecord& G = Group(g);
  PathChannel& ch = G.channel[G.active];
  const double dec = G.lookahead.deceleration;
  const double fall = block.deceleration;
  if (block.profile_type != 0 || (G.flags & GPF_LOOKAHEAD) != 0 || d <= 0 || d >= cur || dec >= fall ||
      !HandsOverAtEnd(g)) {
    return;
  }
  const double vs = block.start_velocity;
  const double c = cur;
  // A cycle's travel at the velocity the segment has, for the ramps' rounding.
  const double room = static_cast<double>(FwDistanceToTarget(ch)) - c * 0.002 - 2.0;
  // The lowest velocity u with (c² - u²) / 2dec + (u² - vs²) / 2fall <= room.
  const double lowest = (c * c / (2.0 * dec) - vs * vs / (2.0 * fall) - room) / (1.0 / (2.0 * dec) - 1.0 / (2.0 * fall));
  if (lowest > static_cast<double>(d) * d) {
    d = std::min(cur, static_cast<std::int32_t>(std::ceil(std::sqrt(lowest))));
    ramp = FwRampDistance(d, block.start_velocity, block.deceleration);
  }
  if (d < cur) ch.speed().deceleration = G.lookahead.deceleration;
}

FwResult GroupKernel::ChangeVelocity(int g, std::int32_t v, bool path) {
  GroupRecord& G = Group(g);
  PathChannel& ch = G.channel[G.active];
  if (ch.state != GP_STATE_MOVING) return MVX_ERR_GP_INVALID_STATE;
  // A stop ends the motion as a move's final ramp does: nothing changes it.
  if (StopUnderWay(G)) return MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL;
  if (ch.params != nullptr && v > ch.params->max_vel) return MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG;
  // A robot raised beyond what its joints can follow on its way runs at the
  // most they can.
  v = RobotKernel(fw_).JointLimitedVelocity(g, v, ch.commanded_velocity);
  const std::int32_t cur = TruncToI32(ch.velocity);
  // A change to the velocity the group has is nothing to do, unless a
  // change posted in this cycle (a pause run from the deferred byte) is
  // still to start: then it is withdrawn by planning this one.
  if (v == cur && !ChangeAwaitingStep(ch) && !Lowering(ch)) return kOk;
  if (path) TakeQueuedStartVelocity(g, v);
  const std::int32_t start = ch.speed().start_velocity;
  const std::int32_t programmed = ch.commanded_velocity;
  // A single move that already decelerates to its end keeps that ramp; on a
  // path the segments that follow take the new ratios.
  if (EndingRamp(ch)) {
    if (!path) return MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL;
    G.speed_ratio = FwRatio(programmed, v);
    G.accel_ratio = FwFractionAbove(programmed, v, start);
    if ((G.flags & GPF_PAUSED) == 0) G.resume_ratio = G.speed_ratio;
    return kOk;
  }

  // The rest of the segment runs from the current velocity up (or down) to
  // the new one and down to the start velocity within the remaining
  // distance, planned as an axis's velocity change is. Without a
  // deceleration distance, or to a standstill, the change needs no stop.
  SpeedBlock block = ch.speed();
  if (path && G.ring.current_slot >= 0 && G.ring.current_slot < kPathSlots) {
    // The rates the segment was queued with: a ramp the generator shaped
    // (a lowering) rewrites the words in the channel.
    const SegmentSpeedBlock& queued = G.slots[G.ring.current_slot].speed;
    if (queued.acceleration > 0) block.acceleration = queued.acceleration;
    if (queued.deceleration > 0) block.deceleration = queued.deceleration;
    TakeHandOverChangeRates(g, block, v);
  }
  TakeSCurveChangeJerks(ch, block, cur, v);
  std::int32_t d = v;
  std::int32_t ramp = 0;
  std::int32_t dec = block.deceleration;
  // An S-curve lowering runs on a distance of its own and keeps the rest of
  // the segment aside: the change is planned over the whole rest, which the
  // segment then runs on.
  const std::int32_t rest = TruncToI32(static_cast<double>(FwDistanceToTarget(ch)));
  if (ch.commanded_decel_distance != 0 && v != 0) {
    FwPlanDecelSide(block, cur, v, d, rest, ramp, dec, FwJerkPercent(ch));
    if (path) {
      LowerAtGroupRate(g, block, cur, d, ramp);
      if ((G.flags & GPF_LOOKAHEAD) == 0) LowerWithinRest(ch, block, cur, rest, FwJerkPercent(ch), d, ramp, dec);
      RoomForSCurveStop(block, d, dec, rest, FwJerkPercent(ch), ramp);
    }
    if (!path) FitSCurveRiseToRest(ch, block, cur, v, rest, FwJerkPercent(ch), d, ramp, dec);
    RiseFromBelowStart(block, cur, v, rest, d, ramp, dec);
    if (cur >= d && cur < v) {
      if (!Lowering(ch)) return MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL;
      // A ramp down (a pause's) too near the end to rise again: the
      // segment goes on from the velocity it has straight to its end,
      // rather than coming to rest short of it.
      ch.remaining = rest;
      ch.change.kept_aside = 0;
      ch.after_lead_in = CHG_NONE;
      ch.change_request = CHG_TO_TARGET;
      G.speed_ratio = FwRatio(programmed, v);
      G.accel_ratio = FwFractionAbove(programmed, v, start);
      if ((G.flags & GPF_PAUSED) == 0) G.resume_ratio = G.speed_ratio;
      return kOk;
    }
  }
  if (Lowering(ch)) {
    ch.remaining = rest;
    ch.change.kept_aside = 0;
    ch.after_lead_in = CHG_NONE;
  }
  G.speed_ratio = FwRatio(programmed, v);
  G.accel_ratio = FwFractionAbove(programmed, v, start);
  ch.change_request = ChangeRequestFor(ch, cur, d);
  // A path segment's cruise was fixed at its load; the new velocity plans
  // its own.
  if (path) ch.motion_flags &= ~AXF_CRUISE_PLANNED;
  ch.change.driving_velocity = d;
  ch.change.deceleration = dec;
  ch.change.decel_distance = FwAdjustDecelDistance(ramp, block.profile_type, d);
  ch.speed().decel_distance = ch.change.decel_distance;
  if (block.profile_type != 0) {
    ch.speed().acceleration = block.acceleration;
    ch.speed().deceleration = block.deceleration;
  }
  // The change's ramps run on the rates in force, not on the planned
  // deceleration (which the generator may raise onto the end).
  FwTakeTrapezoidRates(ch, block, ch.change.decel_distance);
  if ((G.flags & GPF_PAUSED) == 0) G.resume_ratio = G.speed_ratio;
  if (G.flags & GPF_LOOKAHEAD) G.flags |= GPF_LOOKAHEAD_REPLANNED;
  return kOk;
}

FwResult GroupKernel::Pause(int g) {
  GroupRecord& G = Group(g);
  if (G.flags & GPF_PAUSED) return kOk;
  if (Defer(g, GPCMD_PAUSE)) return kOk;
  G.flags |= GPF_PAUSED;
  if (InPathMode(g)) {
    const std::uint8_t next = NextEndMode(g);
    // Also during a hand-over into the path's last segment, which has the
    // path still before it.
    if (next == 2 || HandingOver(G)) {
      G.flags &= ~GPF_OVERLAP_ARMED;
      if (EndingRamp(G.channel[G.active])) {
        // The pause stops the segment that takes over.
        G.pending_velocity = 0;
        G.flags |= GPF_VEL_CHANGE_PENDING;
        return kOk;
      }
    }
    if (((G.flags & GPF_MORE_SEGMENTS) == 0 && EndingRamp(G.channel[G.active])) || FinalBrakingDue(G)) {
      // The path's last segment already on its way to the end: nothing to
      // pause, as for a single move.
      G.flags &= ~GPF_PAUSED;
      return kOk;
    }
    const FwResult r = FwPathChangeVel(g, 0, next);
    if (r != kOk) G.flags &= ~GPF_PAUSED;
    return r;
  }
  if (EndingRamp(G.channel[G.active]) || StopUnderWay(G)) {
    // Already on its way to the end or to rest: nothing to pause.
    G.flags &= ~GPF_PAUSED;
    return kOk;
  }
  const FwResult r = FwMoveChangeVel(g, 0);
  if (r != kOk) G.flags &= ~GPF_PAUSED;
  return r;
}

FwResult GroupKernel::Resume(int g) {
  GroupRecord& G = Group(g);
  // Nothing paused, nothing to resume: the caller is told so.
  if ((G.flags & GPF_PAUSED) == 0) return MVX_ERR_GP_INVALID_STATE;
  if (Defer(g, GPCMD_RESUME)) return kOk;
  // A pause still waiting for the segment that takes over is withdrawn.
  G.flags &= ~(GPF_PAUSED | GPF_VEL_CHANGE_PENDING);
  const bool lookahead = InPathMode(g) && (G.flags & GPF_LOOKAHEAD) != 0;
  if (lookahead) ReplanLookAheadResume(g);
  const double programmed = lookahead ? G.lookahead.driving_velocity : G.channel[G.active].commanded_velocity;
  const std::int32_t v = ResumeVelocity(g, programmed);
  // A pause too near the end to come to rest short of it has become the
  // move's own final ramp: the move ends on its target, as resumed.
  if (!InPathMode(g) && EndingRamp(G.channel[G.active])) return kOk;
  const FwResult r = InPathMode(g) ? FwPathChangeVel(g, v, NextEndMode(g)) : FwMoveChangeVel(g, v);
  if (r != kOk) G.flags |= GPF_PAUSED;
  return r;
}

// A look-ahead queue resumed. At rest (or below the end velocity) what is
// left is a motion of its own from rest, its rise and its braking fitted to
// that length: carried on, the queue's plan would let the braking fall due
// as soon as the group passes the end velocity, derived from a velocity near
// it, and the rest of the way crawled. Still above the end velocity after a
// final braking that fell due while the pause braked, the group goes on from
// the velocity it has and the braking is planned again on the length left,
// as it falls due: the resume's rise would replace it and run on to the end
// unbraked.
void GroupKernel::ReplanLookAheadResume(int g) {
  GroupRecord& G = Group(g);
  if (G.channel[G.active].velocity <= static_cast<float>(G.lookahead.start_velocity)) {
    ReplanFromRest(g);
  } else if (FinalBrakingDue(G)) {
    G.flags &= ~GPF_STOP_PLANNED;
  }
}

std::int32_t GroupKernel::ResumeVelocity(int g, double programmed) const {
  const GroupRecord& G = Group(g);
  // A path that a change by value held at its velocity goes on at it.
  const bool held = InPathMode(g) && (G.flags & GPF_LOOKAHEAD) == 0 && G.held_velocity > 0;
  return held ? G.held_velocity : TruncToI32(programmed * G.resume_ratio);
}

}  // namespace simcard::fw
