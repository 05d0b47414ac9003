// The path ring of each group: queueing segments, running the queue or a
// selected range of it as one motion, loading each next segment into the
// free path channel, the stop of a running path and the final braking of a
// look-ahead queue, and the slot and queue status.
#include "simcard/firmware/path_ring.h"

#include <algorithm>
#include <cmath>

#include "mvx/error_codes.h"
#include "platform/core/numeric.h"
#include "simcard/firmware/axis_kernel.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/group_kernel.h"
#include "simcard/firmware/phase_kinds.h"
#include "simcard/firmware/profile_math.h"
#include "simcard/protocol/group_commands.h"

namespace simcard::fw {
namespace {

using platform::TruncToI32;

constexpr FwResult kOk = MVX_SUCCESS;
constexpr std::int32_t kRepeatForEver = 0xFFFF;
// The motion flags a path start clears on both channels.
constexpr std::uint32_t kPathStartClears = 0x20 | 0x40 | 0x80 | 0x100 | 0x10000;

bool AtRestState(std::uint16_t s) { return s == GP_STATE_READY || s == GP_STATE_ERROR_STOP; }
bool IsDwell(const GroupCommandRecord& c) { return c.segment_kind == GPCMD_DWELL; }
bool IsRobotKind(std::uint8_t k) { return k >= GPCMD_RB_MOVE_REL && k <= GPCMD_RB_MOVE_ARC_ABS; }

// Under look-ahead the motion after a dwell starts from rest as a motion of
// its own, re-planned on the length left from the start velocity: it starts
// at that velocity, as the run's first segment does. Blended on from the
// dwell's rest it would rise from 0 on a plan fitted to a rise from the
// start velocity, and its braking would fall due before it got up to speed.
bool StartsAfterDwell(const GroupRecord& G, int k, bool first) {
  return !first && (G.flags & GPF_LOOKAHEAD) != 0 && IsDwell(G.command[1 - k]);
}

// A stop that ends the path where it stands leaves no travel to carry; one
// that runs on through the segments that follow carries it as any cycle
// does (dropped, the stop's velocity dipped at every junction it crossed).
bool StoppedHere(const GroupRecord& G) {
  return (G.channel[0].motion_flags & CHF_STOPPED_EARLY) != 0 && (G.flags & GPF_STOP_ON_SEGMENT_END) == 0;
}

// A slot the loader passes over without a pause: a dwell of no time, an
// output slot, a line, direct or robot relative move that moves no member.
bool PassedOver(const PathSlot& s, int max_members) {
  const GroupCommandRecord& c = s.command;
  if (IsDwell(c)) return s.speed.driving_velocity <= 0;
  if (c.segment_kind == kPathKindOutputs) return true;
  const std::uint8_t k = c.segment_kind;
  if (k != GPCMD_MOVE_LINE && k != GPCMD_MOVE_DIRECT && k != GPCMD_RB_MOVE_REL && k != GPCMD_RB_MOVE_DIRECT_REL &&
      k != GPCMD_RB_MOVE_LINEAR_REL) {
    return false;
  }
  for (int i = 0; i < std::min(max_members, kMaxAxes); ++i) {
    if (c.end[i] != 0) return false;
  }
  return true;
}

// A ring emptied by a reset takes its first entry in slot 0. A ring that a
// run has drained is not fresh, though its counts read the same when the
// run consumed slot 0: its next entry goes behind the last one queued, the
// slot the run loads next, never over the slot it is running.
bool FreshRing(const PathRingCounters& r) { return r.queued == 0 && r.last_slot == 0 && r.first_slot == 0; }

// A look-ahead run that is still running, its last queued entry loaded or
// not: an entry appended to it goes on with its plan (its remaining length
// still holds what the running segment has left), never starts a new one.
bool LookAheadRunLive(const GroupRecord& G) {
  constexpr std::uint32_t kRunning = GPF_PATH_RUNNING | GPF_LOOKAHEAD;
  return (G.flags & kRunning) == kRunning;
}

// A look-ahead run fed while it runs, with no end entry queued yet: its
// velocity was fitted to the queue it started with (or had when last
// fitted), and an entry appended lengthens what is left. The velocity is
// fitted again from the programmed one on the longer queue, so that a run
// started early on a few entries still reaches its velocity; the segments
// loaded from now on rise to it, the running one keeps its own. Never
// while a stop, a pause or the final braking is planned.
void RefitGrowingLookAhead(GroupRecord& G) {
  if (!LookAheadRunLive(G)) return;
  if (G.flags & (GPF_STOP_PLANNED | GPF_STOP_ON_SEGMENT_END | GPF_PAUSED | GPF_SPEED_ENTRY)) return;
  LookAheadValues& la = G.lookahead;
  if (la.driving_velocity >= la.programmed_velocity) return;
  std::int32_t vd = la.programmed_velocity;
  std::int32_t decel_distance = 0;
  FwFitSpeedToLength(la.start_velocity, vd, la.acceleration, la.deceleration, std::max(0, G.remaining_path),
                     decel_distance);
  if (vd <= la.driving_velocity) return;
  la.driving_velocity = vd;
  la.decel_distance = std::max(0, decel_distance);
}

// The final braking has already brought the path down to its end velocity
// in a segment before the last (entries appended after it fell due, or its
// ramp ended short of the queue's end): carried on, it would hold this one
// and every one after it at that velocity, at rest for ever when it is 0,
// a crawl along the rest of the path otherwise (a paused run, standing
// below that velocity, is left to its pause).
bool BrakedToEndVelocity(const GroupRecord& G, const PathChannel& prev) {
  if ((G.flags & GPF_STOP_PLANNED) == 0) return false;
  const std::int32_t v = TruncToI32(prev.velocity);
  const std::int32_t end = G.lookahead.start_velocity;
  if (end <= 0) return v <= 0;
  return v <= end && (G.flags & GPF_PAUSED) == 0;
}

// An entry appended to a plain run that still runs, neither stopping nor
// ended: the segment it runs, loaded as the last one queued, is the last no
// more. Its end is a junction, not the path's end, so it neither reports
// the motion done nor ends a pause whose ramp runs on across it.
void NoteRunGoesOn(GroupRecord& G) {
  if ((G.flags & GPF_PATH_RUNNING) == 0 || (G.flags & GPF_STOP_ON_SEGMENT_END) != 0) return;
  if (G.channel[0].path_mode != 1 || (G.ring.flags & kRingRangeBit) != 0) return;
  G.flags |= GPF_MORE_SEGMENTS;
  G.ring.flags &= ~kRingLastBit;
}

int Wrapped(int first, int offset) { return (first + offset) % kPathSlots; }

// Slots from the range start to the range end, both counted.
int RangeSlotCount(const PathRingCounters& r) {
  return (r.range_end - r.range_start + kPathSlots) % kPathSlots + 1;
}

// The length the motion that runs has left: up to the next dwell of the
// run's last pass, where the members come to rest, or `left`, the queue's,
// when no dwell lies within it (or within `enough`, beyond which no braking
// is due). A braking fitted to the queue beyond the dwell would reach the
// dwell above the end velocity and stop there in one cycle.
double MotionLeft(const GroupRecord& G, double left, double enough) {
  const PathRingCounters& R = G.ring;
  const bool range = (R.flags & kRingRangeBit) != 0;
  if (range && R.repeat != 0) return left;
  // What the running segment has left (none before the run's first).
  const PathChannel& ch = G.channel[G.active];
  double to_dwell = ch.state == GP_STATE_MOVING ? std::max(0, ch.remaining) : 0.0;
  const int ahead = range ? (R.range_end - R.current_slot + kPathSlots) % kPathSlots : R.queued;
  int i = R.current_slot;
  for (int n = 0; n < ahead && to_dwell < std::min(left, enough); ++n) {
    i = FwNextPathIndex(R, i);
    const PathSlot& s = G.slots[i];
    if (IsDwell(s.command) && s.speed.driving_velocity > 0) return to_dwell;
    to_dwell += s.command.path_length;
  }
  return left;
}

// The look-ahead's final braking is due once the queue left (with the
// passes of a selected range still to come), or the way to a dwell before
// it, would be shorter than the braking distance after two more cycles'
// travel: the braking planned now runs its first cycle at the velocity
// there is, so that planned a cycle later it would have less than the
// braking distance left to ramp down in, and brake harder than the
// deceleration. A range repeated for ever never brakes, and nothing does
// at or below the end velocity: it runs on to the end and stops from
// there, where a braking would end the segment at once and put the members
// on its end in one cycle.
bool BrakingDue(const GroupRecord& G) {
  const PathRingCounters& R = G.ring;
  if (G.channel[G.active].velocity <= static_cast<float>(G.lookahead.start_velocity)) return false;
  double left = G.remaining_path;
  if (R.flags & kRingRangeBit) {
    if (R.repeat == kRepeatForEver) return false;
    left += static_cast<double>(R.repeat) * R.range_length;
  }
  const double cycle = std::max(0.0, static_cast<double>(G.channel[G.active].velocity)) * 0.001;
  left = MotionLeft(G, left, G.lookahead.decel_distance + 2.0 * cycle);
  return left - 2.0 * cycle < G.lookahead.decel_distance;
}

// A stop during a hand-over: the segment that took over rises at what the
// finishing one falls faster than the stop's rate, so that the path's
// velocity, the sum of the two, falls at that rate; never faster than it
// rose, and not at all when the finishing one falls slower than the stop.
std::int32_t HandOverStopRise(const PathChannel& finishing, const PathChannel& rising, std::int32_t stop_rate) {
  const std::int32_t fall = finishing.speed().deceleration;
  return std::clamp(fall - stop_rate, 0, std::max(0, rising.speed().acceleration));
}

// A segment queued to overlap rises on a blend ramp meant to sum with the
// fall of the one before. Without that fall beside it (no hand-over came,
// or the fall ended first, as after a hand-over below the velocity it was
// planned at) it rises alone, at the group's acceleration.
std::int32_t RiseAlone(const GroupRecord& G, const SpeedBlock& sb) {
  const std::int32_t acc = G.lookahead.acceleration;
  if (sb.profile_type != 0 || acc <= 0) return sb.acceleration;
  return std::min(sb.acceleration, acc);
}

// The segment that finished a hand-over still moved in its last cycle, and
// the group's velocity there was the sum of both: the segment that took
// over goes on from that sum. Whatever it runs next (its rise, a stop, a
// pause, a change) then counts the velocity the group has, and the finished
// segment's last step never adds to a ramp of its own. False for an
// S-curve, whose shaped ramps keep the velocity they have.
bool TakeOverLastStep(const PathChannel& finished, PathChannel& rising) {
  if (rising.speed().profile_type != 0) return false;
  if (finished.velocity > 0.0f) {
    rising.velocity += finished.velocity;
    rising.prev_velocity = rising.velocity;
  }
  return true;
}

// The segment loaded last is the run's last: its end is the path's.
bool EndsThePath(const GroupRecord& G) {
  return (G.ring.flags & kRingLastBit) != 0 && (G.flags & GPF_MORE_SEGMENTS) == 0;
}

// The segment that took over has reached its velocity, or rises to it
// within the next cycle, when the one before ends (its rise came to an end
// first): the group ran at the sum of both, above that velocity, and its
// cruise would drop the finished segment's last step in one cycle. It
// lowers from the sum to its velocity at the group's deceleration instead
// (a change waiting for it lowers from the sum itself); its own
// deceleration is in force again once it cruises.
void LowerOntoItsVelocity(const GroupRecord& G, PathChannel& rising) {
  SpeedBlock& sb = rising.speed();
  const std::int32_t dec = G.lookahead.deceleration;
  if (rising.change_request != CHG_NONE || (G.flags & GPF_VEL_CHANGE_PENDING) != 0 || dec <= 0) return;
  const bool cruises = rising.phase == PH_T_CONST && ((rising.motion_flags & AXF_CRUISE_PLANNED) == 0 ||
                                                      TruncToI32(rising.cruise_velocity) >= sb.driving_velocity);
  if ((!cruises && rising.phase != PH_T_ACC) || TruncToI32(rising.velocity) <= sb.driving_velocity) return;
  // The path's last segment, too short for the lowering and its stop
  // after it, ramps down onto its end from the sum at once: lowered first,
  // it would reach the path's end still at its velocity.
  const double v = rising.velocity;
  const double vd = sb.driving_velocity;
  if (rising.decel_distance > 0 && EndsThePath(G) &&
      (v * v - vd * vd) / (2.0 * dec) + rising.decel_distance + v * 0.001 > std::max(0, rising.remaining)) {
    rising.change_request = CHG_TO_TARGET;
    return;
  }
  rising.change_request = CHG_LOWER;
  rising.change.driving_velocity = sb.driving_velocity;
  rising.change.decel_distance = rising.decel_distance;
  rising.change.deceleration = sb.deceleration;
  sb.deceleration = dec;
}

// Whether the next cycle of a trapezoid segment would start its final
// ramp (its stop, or its fall to the next segment) from a rise or a
// cruise: the cycle tried on a copy.
bool StopFallsDue(const PathChannel& ch) {
  if (ch.speed().profile_type != 0 || ch.change_request != CHG_NONE) return false;
  if (ch.phase != PH_T_ACC && ch.phase != PH_T_CONST) return false;
  PathChannel trial = ch;
  FwProfileStep(trial, nullptr);
  return trial.phase == PH_T_DEC;
}

// The channel goes on in trapezoid `phase` from the velocity it has: the
// cycles of the phase it leaves stay in the motion's total, and its cruise
// is planned again.
void RunOnInPhase(PathChannel& ch, std::uint16_t phase) {
  ch.finished_cycles += ch.phase_cycles;
  ch.phase_cycles = 0;
  ch.phase_time = 0.0;
  ch.phase = phase;
  ch.vbeg = TruncToI32(ch.velocity);
  ch.motion_flags &= ~AXF_CRUISE_PLANNED;
}

// The segment that took over held a cruise below its velocity beside the
// fall of the one before (its final ramp fell due there): now that one
// has ended, it goes on from the group's velocity, which counts the
// finished segment's last step (held at its own, it would drop that step
// in one cycle). It holds that velocity into its final ramp, or rises on
// alone when the ramp is not due yet.
void HoldTheGroupsVelocity(const GroupRecord& G, PathChannel& rising) {
  if (rising.phase != PH_T_CONST || (rising.motion_flags & AXF_CRUISE_PLANNED) == 0) return;
  SpeedBlock& sb = rising.speed();
  if (TruncToI32(rising.cruise_velocity) >= sb.driving_velocity) return;
  rising.cruise_velocity = rising.velocity;
  if (TruncToI32(rising.velocity) >= sb.driving_velocity || StopFallsDue(rising)) return;
  RunOnInPhase(rising, PH_T_ACC);
  sb.acceleration = RiseAlone(G, sb);
}

// The segment that took over held its final ramp while the one before
// still fell (or would start it in the next cycle, from the group's
// velocity): now that one has ended, it ramps down onto its end at once,
// from the group's velocity (its own and the finished segment's last
// step). A change that waited for it finds it in that ramp, which it
// leaves as it is.
void StopOnceHandedOver(const GroupRecord& G, PathChannel& rising) {
  // The path's last segment tries its cruise at the group's velocity: a
  // lowering from there onto its own would only use up more of the
  // distance its stop needs. (One that hands over again runs on into the
  // next segment from where the lowering has brought it.)
  PathChannel at_group = rising;
  if (at_group.phase == PH_T_CONST && EndsThePath(G)) at_group.cruise_velocity = at_group.velocity;
  if (!StopFallsDue(at_group)) return;
  rising.change_request = CHG_TO_TARGET;
}

// The segment that took over, still rising when the one before has ended,
// rises on alone (from the velocity it took over, when `restart`).
void RiseOnAlone(const GroupRecord& G, PathChannel& rising, bool restart) {
  const std::int32_t acc = RiseAlone(G, rising.speed());
  if (acc >= rising.speed().acceleration && !restart) return;
  if (rising.change_request != CHG_NONE || rising.phase != PH_T_ACC) return;
  rising.change_request = CHG_NEW_ACC;
  rising.change.acceleration = acc;
  rising.change.decel_distance = rising.decel_distance;
}

// A segment queued to overlap loaded with no hand-over (a pause or a change
// took it back, or a resume near the end of the segment before left that
// one no room to fall to it): the one before ended moving, and this one
// goes on from its velocity as on a blended path, rather than from rest.
bool RunsOnWithoutHandOver(const GroupRecord& G, std::uint8_t mode, const PathChannel& prev) {
  return mode == kTransitionOverlap && TruncToI32(prev.velocity) > 0 && G.lookahead.deceleration > 0;
}

// An S-curve segment's deceleration word is the jerk of the ramp from the
// velocity it was queued with (its own, which its length may have held
// below the path's) down to its start velocity. Driven faster by a change,
// its stop spans more: the jerk is lowered in proportion, so that the stop
// peaks at the group's rate, not beyond it.
void LowerStopJerkOverSpan(SpeedBlock& sb, const SpeedBlock& queued) {
  if (sb.profile_type == 0) return;
  sb.deceleration = FwJerkOverSpan(sb.deceleration, FwSpan(queued.driving_velocity, queued.start_velocity),
                                   FwSpan(sb.driving_velocity, sb.start_velocity));
}

// An S-curve's jerk too large for its word arrives as the word's integer
// indefinite (the host's truncation of a quotient beyond the 32-bit range,
// as a merged segment's stop jerk from steep rates does): it is the largest
// jerk, as a jerk the host clipped is.
SpeedBlock JerksOfTheWord(SpeedBlock sb) {
  if (sb.profile_type == 0) return sb;
  if (sb.acceleration == INT32_MIN) sb.acceleration = INT32_MAX;
  if (sb.deceleration == INT32_MIN) sb.deceleration = INT32_MAX;
  return sb;
}

bool IsLine(std::uint8_t kind) { return kind == GPCMD_MOVE_LINE || kind == GPCMD_MOVE_DIRECT; }

// The distance of a stop from a segment's driving velocity down to its
// start velocity at its deceleration, as the host plans a move's (an
// S-curve's deceleration word is the jerk of that ramp).
std::int32_t OwnStopDistance(const SpeedBlock& sb, float pct) {
  const double vd = sb.driving_velocity;
  const double vs = sb.start_velocity;
  if (!(vd > vs) || sb.deceleration <= 0) return 0;
  const double p = pct / 100.0;
  if (sb.profile_type == 0 || !(p > 0.0 && p < 1.0)) {
    return FwRampDistance(sb.driving_velocity, sb.start_velocity, sb.deceleration);
  }
  const double t = std::sqrt((vd - vs) / (sb.deceleration * p * (1.0 - p)));
  return TruncToI32(std::ceil((vd + vs) * 0.5 * t));
}

// The distance of an S-curve segment's rise from its start velocity to its
// driving velocity on its acceleration jerk.
double OwnRiseDistance(const SpeedBlock& sb, float pct) {
  SpeedBlock rise = sb;
  rise.deceleration = sb.acceleration;
  return OwnStopDistance(rise, pct);
}

// A change drives an S-curve segment faster than it was queued with: the
// highest velocity, up to the one asked for and never below the queued one,
// from which it still rises and stops (on its stop jerk lowered for that
// span) within its length, as the host fits a short segment's peak; with a
// cycle's travel to spare at each end.
std::int32_t SCurvePeakForLength(const SpeedBlock& sb, const SpeedBlock& queued, float pct, std::int32_t length) {
  const std::int32_t lo = std::max(queued.driving_velocity, sb.start_velocity);
  if (sb.driving_velocity <= lo) return sb.driving_velocity;
  const auto fits = [&](std::int32_t v) {
    SpeedBlock t = sb;
    t.driving_velocity = v;
    LowerStopJerkOverSpan(t, queued);
    return OwnRiseDistance(t, pct) + OwnStopDistance(t, pct) + v * 0.002 <= length;
  };
  if (fits(sb.driving_velocity)) return sb.driving_velocity;
  std::int32_t ok = lo;
  std::int32_t bad = sb.driving_velocity;
  while (bad - ok > 1) {
    const std::int32_t mid = ok + (bad - ok) / 2;
    (fits(mid) ? ok : bad) = mid;
  }
  return ok;
}

}  // namespace

std::int32_t FwSegmentStopDistance(const SpeedBlock& sb, float pct) { return OwnStopDistance(sb, pct); }

std::uint16_t FwStepTakingOver(PathChannel& ch) {
  if (!StopFallsDue(ch)) return FwProfileStep(ch, nullptr);
  // A cruise at the velocity there is, its final ramp kept out of force
  // for the cycle.
  if (ch.phase == PH_T_ACC) {
    RunOnInPhase(ch, PH_T_CONST);
  }
  if ((ch.motion_flags & AXF_CRUISE_PLANNED) == 0) ch.cruise_velocity = ch.velocity;
  ch.motion_flags |= AXF_CRUISE_PLANNED;
  const std::int32_t decel_distance = ch.decel_distance;
  const std::int32_t rate = ch.rate_dec;
  ch.decel_distance = 0;
  ch.rate_dec = 0;
  const std::uint16_t r = FwProfileStep(ch, nullptr);
  ch.decel_distance = decel_distance;
  ch.rate_dec = rate;
  return r;
}

// ---- Look-ahead ----

void GroupKernel::FitLookAhead(int g) {
  // The common driving velocity that the queue's length (up to a dwell,
  // where the motion ends) holds with a ramp up and a ramp down, and the
  // braking distance of that velocity.
  GroupRecord& G = Group(g);
  LookAheadValues& la = G.lookahead;
  std::int32_t decel_distance = 0;
  const std::int32_t length = TruncToI32(MotionLeft(G, std::max(0, G.remaining_path), G.remaining_path));
  FwFitSpeedToLength(la.start_velocity, la.driving_velocity, la.acceleration, la.deceleration, length,
                     decel_distance);
  la.decel_distance = std::max(0, decel_distance);
}

void GroupKernel::FindDecelSlot(int g, int last, int count) {
  // Back from the last slot until the slots behind hold the braking
  // distance (never into the first half of the queue): the braking begins
  // within the slot reached.
  GroupRecord& G = Group(g);
  LookAheadValues& la = G.lookahead;
  const double half = std::max(0, G.remaining_path) / 2.0;
  double sum = 0.0;
  int i = last;
  for (int steps = 1; steps < count; ++steps) {
    sum += G.slots[i].command.path_length;
    if (sum >= la.decel_distance || sum >= half) break;
    i = i == 0 ? kPathLastIndex : i - 1;
  }
  la.decel_slot = i;
}

void GroupKernel::ReplanFromRest(int g) {
  // The members reach a dwell at rest (or a braking brought them to rest
  // before the run's end): what follows starts from rest as a motion of its
  // own, planned on the length left, so that its ramp up and its braking
  // fit in it. Carried on, the queue's plan would let the braking fall due
  // during the ramp up and derive it from a velocity near the start
  // velocity, the rest of the way crawled; a braking already due would
  // hold the next segment at the end velocity, 0 for ever from rest. It
  // brakes with the queue's own deceleration: the one a braking derived
  // from the segment before says nothing of it, and is 0 when that segment
  // already stood when the braking fell due.
  GroupRecord& G = Group(g);
  const PathRingCounters& R = G.ring;
  // Its velocity is fitted from the programmed one: the one fitted to the
  // motion before the dwell says nothing of this one's length.
  G.flags &= ~GPF_STOP_PLANNED;
  G.lookahead.deceleration = G.lookahead.programmed_deceleration;
  G.lookahead.driving_velocity = G.lookahead.programmed_velocity;
  FitLookAhead(g);
  if ((G.flags & GPF_SPEED_ENTRY) == 0) return;
  if (R.flags & kRingRangeBit) {
    // The slots left in the last pass, after the current one.
    const int left = (R.range_end - R.current_slot + kPathSlots) % kPathSlots;
    if (left > 0) FindDecelSlot(g, R.range_end, left);
  } else if (R.queued > 0) {
    FindDecelSlot(g, R.last_slot, R.queued);
  }
}

bool GroupKernel::BeforeDecelSlot(int g) const {
  const GroupRecord& G = Group(g);
  if ((G.flags & GPF_LOOKAHEAD) == 0 || (G.flags & GPF_SPEED_ENTRY) == 0) return false;
  const PathRingCounters& R = G.ring;
  const int decel = G.lookahead.decel_slot;
  if (R.flags & kRingRangeBit) {
    // A pass with more passes to come does not brake.
    if (R.repeat != 0) return true;
    const auto offset = [&](int i) { return (i - R.range_start + kPathSlots) % kPathSlots; };
    return offset(R.current_slot) < offset(decel);
  }
  const int ahead = (decel - R.current_slot + kPathSlots) % kPathSlots;
  return ahead > 0 && ahead <= R.queued;
}

void GroupKernel::StretchSegment(int g, int k, std::int32_t velocity, bool ends_at_rest) {
  GroupRecord& G = Group(g);
  GroupCommandRecord& c = G.command[k];
  LookAheadWork& w = G.work;
  const int n = std::min<int>(c.axis_count, kMaxAxes);
  if (c.segment_kind == GPCMD_DWELL) return;
  if (!IsLine(c.segment_kind)) {
    // Arcs and helices run as queued, from wherever the run stands.
    for (int i = 0; i < n; ++i) {
      w.queued_end[i] += c.end[i];
      w.run_end[i] += c.end[i];
    }
    return;
  }
  std::int32_t d[kMaxAxes] = {};
  for (int i = 0; i < n; ++i) {
    w.queued_end[i] += c.end[i];
    d[i] = TruncToI32(static_cast<double>(w.queued_end[i] - w.run_end[i]));
  }
  FwPathVector v;
  const bool direct = c.segment_kind == GPCMD_MOVE_DIRECT;
  if (direct) {
    FwLineByMaxComponent(v, d, n);
  } else {
    FwLineByLength(v, d, n);
  }
  // A line is scaled by its length as it is: by its path length, which is
  // cut to whole pulses, a short line would carry its members beyond the
  // whole cycles the stretch rounds to, and faster than the driving
  // velocity. A direct move's largest member move is whole already.
  const double o = direct ? static_cast<double>(v.length) : FwLineLengthUncut(d, n);
  const bool stretch =
      !ends_at_rest && G.ring.current_slot != G.lookahead.last_line_slot && o > 0.0001 && velocity > 0;
  const double h = stretch ? std::ceil(o * 1000.0 / velocity) * velocity * 0.001 : o;
  const std::int32_t length = stretch ? TruncToI32(h) : v.length;
  for (int i = 0; i < n; ++i) {
    const std::int32_t e = stretch ? TruncToI32(d[i] * h / o) : d[i];
    c.end[i] = e;
    c.ratio[i] = stretch ? static_cast<float>(e / h) : v.ratio[i];
    w.run_end[i] += e;
  }
  // The queue's remaining length follows what the run will travel.
  G.remaining_path = TruncToI32(static_cast<double>(G.remaining_path) + length - static_cast<double>(c.path_length));
  c.path_length = static_cast<std::uint32_t>(length);
}

// ---- Ring arithmetic and status ----

int FwNextPathIndex(const PathRingCounters& r, int i) {
  if ((r.flags & kRingRangeBit) && i == r.range_end) return r.range_start;
  return i < 0 ? 0 : FwRingStep(i);
}

int FwPrevPathIndex(const PathRingCounters& r, int i) {
  if ((r.flags & kRingRangeBit) && i == r.range_start) return r.range_end;
  return i - 1 < 0 ? kPathLastIndex : i - 1;
}

int FwPrevPathIndexSkipIo(const PathRingCounters& r, const PathSlot* slots, int i) {
  int p = FwPrevPathIndex(r, i);
  // A range of output slots only, the first slot outside it, would turn
  // the walk round the range for ever: it ends after the whole ring.
  for (int steps = 0; steps < kPathSlots && r.queued > 0 && p != r.first_slot &&
                      slots[p].command.segment_kind == kPathKindOutputs;
       ++steps) {
    p = FwPrevPathIndex(r, p);
  }
  return p;
}

void FwUpdatePathStatus(GroupStatusBlock& st, const PathRingCounters& r, const PathSlot* slots) {
  st.queued_segments = r.queued;
  st.path_index_plus1 = r.current_slot + 1;
  const int at = r.current_slot < 0 || r.current_slot > kPathLastIndex ? r.first_slot : r.current_slot;
  const GroupCommandRecord& c = slots[at].command;
  st.segment_code = c.segment_kind;
  st.segment_bytes[0] = c.arc_direction;
  st.segment_bytes[1] = c.axis_count;
  // A full ring holds one slot more than the free count counts.
  st.free_slots = std::max(0, kPathSlotsFree - r.queued);
}

void FwSetupDwellSegment(const GroupCommandRecord&, GroupStatusBlock&, const SpeedBlock& speed, PathChannel& ch,
                         GroupRecord& G, int k) {
  ch.dwell_cycles = static_cast<std::uint32_t>(std::max(0, speed.driving_velocity));
  ch.callback = &FwPathDwellStep;
  ch.target_distance = ch.remaining = 0;
  ch.decel_distance = 0;
  ch.phase = PH_DWELL;
  FwResetProfile(ch);
  ch.motion_flags &= ~(CHF_KEEP_BASES | CHF_DECEL_POINT | AXF_DECEL_POINT_SET);
  ch.vbeg = 0;
  ch.velocity = ch.prev_velocity = 0.0f;
  MemberAccumulators& acc = G.members;
  for (int i = 0; i < kMaxAxes; ++i) {
    acc.increment[k][i] = acc.offset[k][i] = acc.prev_offset[k][i] = 0;
    acc.exact_increment[k][i] = acc.exact_offset[k][i] = acc.prev_exact_offset[k][i] = 0.0;
  }
  ch.state = GP_STATE_MOVING;
  for (int i = 0; i < G.member_count; ++i) G.member_axis[i]->state = AXS_GROUP_MOTION;
}

void FwPathDwellStep(GroupStatusBlock&, const GroupCommandRecord&, GroupRecord& G, PathChannel&, std::uint16_t,
                     int k) {
  for (int i = 0; i < kMaxAxes; ++i) FwStoreMemberOffset(G.members, k, i, 0, 0.0);
}

void FwResetPathRing(GroupRecord& G, GroupStatusBlock& st) {
  G.ring.flags &= ~(kRingRangeBit | kRingLastBit);
  G.ring.current_slot = -1;
  G.ring.first_slot = G.ring.last_slot = 0;
  G.ring.range_start = G.ring.range_end = G.ring.queued = G.ring.repeat = 0;
  st.queued_segments = 0;
  st.path_index_plus1 = 0;
  st.segment_code = 0;
  st.free_slots = kPathSlotsFree;
}

FwResult Firmware::PathSlotStatus(int group, std::uint32_t slot, std::uint32_t out[kPathSlotStatusWords]) {
  if (slot > static_cast<std::uint32_t>(kPathLastIndex)) return MVX_ERR_GP_INVALID_PATH_RANGE;
  const PathSlot& s = paths_->ring[group][slot];
  const GroupCommandRecord& c = s.command;
  out[0] = c.segment_kind;
  out[1] = c.arc_direction;
  out[2] = static_cast<std::uint32_t>(s.speed.driving_velocity);
  out[3] = static_cast<std::uint32_t>(s.speed.start_velocity);
  for (int i = 0; i < 3; ++i) out[4 + i] = static_cast<std::uint32_t>(c.centre[i]);
  for (int i = 0; i < kMaxAxes; ++i) out[7 + i] = static_cast<std::uint32_t>(c.end[i]);
  return kOk;
}

// ---- Queueing ----

FwResult Firmware::QueuePathSegment(int group, const GroupCommandRecord& segment, const SpeedBlock& master) {
  std::lock_guard<std::mutex> guard(lock_);
  if (State() != kFwStateRunning) return MVX_ERR_FAILED_GET_AUTHORITY;
  if (group < 0 || group >= GroupCount()) return MVX_ERR_GP_INVALID_COMMAND;
  const FwResult r = GroupKernel(*this).AddPathGated(group, segment, master);
  shadow_.last_error.group[group] = r;
  SetSharedField(shared_.last_error.group[group], r);
  SharedStore(&shared_.group_status[group], &shadow_.group_status[group], sizeof(GroupStatusBlock));
  return r;
}

FwResult GroupKernel::FwAddPathSegment(int g, const GroupCommandRecord& c, const SpeedBlock& given) {
  const SpeedBlock master = JerksOfTheWord(given);
  GroupRecord& G = Group(g);
  PathRingCounters& R = G.ring;
  if (!IsDwell(c) && c.axis_count > G.member_count) return MVX_ERR_GP_INVALID_AXIS_COUNT;
  if (FreshRing(R)) R.last_slot = kPathLastIndex;
  if (R.queued >= kPathSlots) return MVX_ERR_GP_PATH_BUFFER_OVERFLOW;
  const int target = FwRingStep(R.last_slot);
  LookAheadValues& la = G.lookahead;
  const bool lookahead = fw_.Params().group[g].sf_enable != 0;
  if (R.queued == 0 && !LookAheadRunLive(G)) {
    G.remaining_path = 0;
    la.decel_distance = 0;
    la.deceleration = la.programmed_deceleration = master.deceleration;
    la.start_velocity = master.start_velocity;
    la.driving_velocity = la.programmed_velocity = master.driving_velocity;
    // The acceleration the queue runs with, whether or not look-ahead is on
    // by the time it starts.
    la.acceleration = master.acceleration;
    G.flags &= ~(GPF_SPEED_ENTRY | GPF_LOOKAHEAD_VEL_CHANGED);
  }
  if (c.segment_kind == GPCMD_SPEED_ENTRY) {
    // The end of the segment queued last; nothing is queued.
    if (R.queued > 0) {
      SegmentSpeedBlock& prev = G.slots[R.last_slot].speed;
      prev.deceleration = master.deceleration;
      prev.decel_distance = lookahead ? 0 : master.decel_distance;
    }
    if (lookahead) {
      la.deceleration = la.programmed_deceleration = master.deceleration;
      la.decel_distance = master.decel_distance;
      la.start_velocity = master.start_velocity;
      G.flags |= GPF_SPEED_ENTRY;
      if (master.driving_velocity != la.driving_velocity) {
        la.driving_velocity = la.programmed_velocity = master.driving_velocity;
        G.flags |= GPF_LOOKAHEAD_VEL_CHANGED;
      }
      FitLookAhead(g);
      if (R.queued > 0) FindDecelSlot(g, R.last_slot, R.queued);
    }
    return kOk;
  }
  // The robot's Cartesian segments are queued with their absolute targets.
  GroupCommandRecord queued = c;
  RobotKernel robot(fw_);
  const bool robot_segment =
      (IsRobotKind(c.segment_kind) || c.segment_kind == GPCMD_CMD142) && robot.IsRobotGroup(g);
  double robot_end[4] = {};
  if (robot_segment) {
    if (const FwResult r = robot.QueuePathTarget(queued, R.queued == 0, robot_end); r != kOk) return r;
  }
  PathSlot& slot = G.slots[target];
  slot.command = queued;
  slot.speed.start_velocity = master.start_velocity;
  if (G.channel[0].state != GP_STATE_STOPPING) {
    slot.speed.driving_velocity = master.driving_velocity;
    slot.speed.acceleration = master.acceleration;
    slot.speed.valid = 1;
    slot.speed.s_curve = master.profile_type;
  }
  // The deceleration that ends a segment travels with the next one; until
  // that comes, the segment ends with its own, never with what an older run
  // left in the slot.
  slot.speed.deceleration = master.deceleration;
  slot.speed.decel_distance = master.decel_distance;
  if (R.queued > 0) {
    SegmentSpeedBlock& prev = G.slots[R.last_slot].speed;
    prev.deceleration = master.deceleration;
    prev.decel_distance = master.decel_distance;
  }
  G.remaining_path = TruncToI32(static_cast<double>(G.remaining_path) + c.path_length);
  RefitGrowingLookAhead(G);
  if (IsLine(c.segment_kind)) la.last_line_slot = target;
  if (IsDwell(c)) slot.command.sub_mode = kTransitionStop;
  if (robot_segment) std::copy(robot_end, robot_end + 4, fw_.robot_queue_end_);
  R.last_slot = target;
  if (R.queued == 0) R.first_slot = target;
  ++R.queued;
  NoteRunGoesOn(G);
  FwUpdatePathStatus(Status(g), R, G.slots);
  return kOk;
}

FwResult GroupKernel::FwResetPath(int g) {
  FwResetPathRing(Group(g), Status(g));
  return kOk;
}

// ---- Starting a run ----

FwResult GroupKernel::CheckPathStart(int g) {
  GroupRecord& G = Group(g);
  if (G.channel[0].state != GP_STATE_READY || G.channel[0].ext_drive_mode == kGpExtJog ||
      G.channel[0].ext_drive_mode == kGpExtMpg) {
    return MVX_ERR_GP_INVALID_STATE;
  }
  for (int i = 0; i < G.member_count; ++i) {
    const AxisRecord& m = *G.member_axis[i];
    if (m.state != AXS_READY || (m.mode_flags & kModeExtDriveActive) != 0) return MVX_ERR_AX_INVALID_STATE;
  }
  return kOk;
}

void GroupKernel::ResetPathRun(int g, int first, int last, bool range, std::int32_t repeat) {
  GroupRecord& G = Group(g);
  PathChannel& ch0 = G.channel[0];
  ch0.path_mode = 1;
  ch0.ext_drive_mode = 9;
  G.active = 0;
  G.other = 1;
  G.blend_offset = 0;
  G.speed_ratio = G.resume_ratio = G.accel_ratio = 1.0;
  G.held_velocity = 0;
  G.flags |= GPF_PATH_RUNNING | GPF_MORE_SEGMENTS | GPF_CYCLE_DONE;
  G.flags &= ~(GPF_OVERLAP_ARMED | GPF_OVERLAP_ACTIVE | GPF_LOOKAHEAD_REPLANNED | GPF_STOP_ON_SEGMENT_END |
               GPF_PAUSED | GPF_STOP_PLANNED | GPF_NEXT_LOADED | GPF_VEL_CHANGE_PENDING | GPF_LOOKAHEAD);
  if (fw_.Params().group[g].sf_enable != 0) {
    G.flags |= GPF_LOOKAHEAD;
  } else {
    G.flags &= ~(GPF_SPEED_ENTRY | GPF_LOOKAHEAD_VEL_CHANGED);
  }
  for (PathChannel& ch : G.channel) ch.motion_flags &= ~kPathStartClears;
  ch0.motion_flags &= ~CHF_STOPPED_EARLY;
  PathRingCounters& R = G.ring;
  R.flags &= ~(kRingRangeBit | kRingLastBit);
  if (range) R.flags |= kRingRangeBit;
  R.range_start = first;
  R.range_end = last;
  R.repeat = repeat;
  R.current_slot = range ? last : FwPrevPathIndex(R, first);
  G.lookahead.time_carry = 0.0005f;
  G.work = LookAheadWork{};
}

FwResult GroupKernel::LoadFirstSegment(int g) {
  GroupRecord& G = Group(g);
  PathChannel& ch0 = G.channel[0];
  if (G.flags & GPF_LOOKAHEAD) {
    FitLookAhead(g);
    const PathRingCounters& R = G.ring;
    if (G.flags & GPF_SPEED_ENTRY) FindDecelSlot(g, R.range_end, RangeSlotCount(R));
  }
  const bool keep_bases = (ch0.motion_flags & CHF_KEEP_BASES) != 0;
  if (!FwLoadNextSegment(g, 0, true)) {
    G.flags &= ~(GPF_PATH_RUNNING | GPF_MORE_SEGMENTS);
    ch0.path_mode = 0;
    ch0.ext_drive_mode = 0;
    return MVX_ERR_GP_PATH_BUFFER_OVERFLOW;
  }
  FwUpdatePathStatus(Status(g), G.ring, G.slots);
  if (!keep_bases) ResetPositionBases(g, nullptr);
  return kOk;
}

FwResult GroupKernel::FwMovePath(int g) {
  GroupRecord& G = Group(g);
  const FwResult code = CheckPathStart(g);
  if (code != kOk) return code;
  const PathRingCounters& R = G.ring;
  if (R.queued <= 0) return MVX_ERR_GP_INVALID_PATH_COUNT;
  const int first = R.first_slot;
  const int last = Wrapped(first, std::min(R.queued - 1, kPathLastIndex));
  const PathSlot& s = G.slots[first];
  if (s.speed.s_curve != 0 && s.command.sub_mode == kTransitionOverlap) return MVX_ERR_GP_INVALID_JERK_PARAM;
  ResetPathRun(g, first, last, false, kRepeatForEver);
  return LoadFirstSegment(g);
}

FwResult GroupKernel::FwMoveSelPath(int g, const GroupCommandRecord& c) {
  GroupRecord& G = Group(g);
  const FwResult code = CheckPathStart(g);
  if (code != kOk) return code;
  G.command[0] = c;
  const int s = static_cast<std::int16_t>(c.end[0] & 0xFFFF);
  int e = static_cast<std::int16_t>(c.end[1] & 0xFFFF);
  const std::uint8_t repeat = c.segment_kind;
  const PathRingCounters& R = G.ring;
  if (R.queued <= 0) return MVX_ERR_GP_INVALID_PATH_COUNT;
  // An offset before the first slot would index before the ring.
  if (s < 0 || s >= R.queued || s > e) return MVX_ERR_GP_INVALID_PATH_RANGE;
  e = std::min(e, R.queued - 1);
  const int first = Wrapped(R.first_slot, s);
  const int last = Wrapped(R.first_slot, e);
  const PathSlot& fs = G.slots[first];
  if (fs.speed.s_curve != 0 && fs.command.sub_mode == kTransitionOverlap) return MVX_ERR_GP_INVALID_JERK_PARAM;
  ResetPathRun(g, first, last, true, repeat == 0 ? kRepeatForEver : repeat);
  double length = 0.0;
  for (int i = first;; i = FwRingStep(i)) {
    length += G.slots[i].command.path_length;
    if (i == last) break;
  }
  G.remaining_path = TruncToI32(length);
  G.ring.range_length = G.remaining_path;
  return LoadFirstSegment(g);
}

// ---- Advancing and loading ----

bool GroupKernel::FwAdvancePathRing(int g, bool first) {
  GroupRecord& G = Group(g);
  PathRingCounters& R = G.ring;
  const bool range = (R.flags & kRingRangeBit) != 0;
  if (range) {
    // The first load of a range starts its first pass; each later return
    // to the range start is one repeat.
    if (R.current_slot == R.range_end && !first) {
      if (R.repeat == 0) {
        G.flags &= ~GPF_PATH_RUNNING;
      } else {
        if (R.repeat != kRepeatForEver) --R.repeat;
        // Another pass: its length is still to go.
        G.remaining_path = TruncToI32(static_cast<double>(G.remaining_path) + R.range_length);
      }
    }
  } else if (R.queued <= 0) {
    G.flags &= ~GPF_PATH_RUNNING;
  } else if (R.queued == 1) {
    G.flags &= ~GPF_MORE_SEGMENTS;
  }
  if ((G.flags & GPF_PATH_RUNNING) == 0) return false;
  R.current_slot = FwNextPathIndex(R, R.current_slot);
  bool last = false;
  if (!range) {
    R.first_slot = FwRingStep(R.first_slot);
    --R.queued;
    last = R.queued == 0;
  } else {
    last = R.current_slot == R.range_end;
    // The last slot of the last pass: its end is the run's end.
    if (last && R.repeat == 0) G.flags &= ~GPF_MORE_SEGMENTS;
  }
  if (last) {
    R.flags |= kRingLastBit;
  } else {
    R.flags &= ~kRingLastBit;
  }
  return true;
}

bool GroupKernel::FwLoadNextSegment(int g, int k, bool first) {
  GroupRecord& G = Group(g);
  GroupStatusBlock& st = Status(g);
  PathChannel& ch = G.channel[k];
  const PathChannel& prev = G.channel[1 - k];
  // The segment before handed over to this one at its deceleration point,
  // still moving beside it (an armed hand-over whose point never came, the
  // segment before having ended first, is none).
  const bool takes_over = !first && (G.flags & GPF_OVERLAP_ARMED) != 0 && prev.state == GP_STATE_MOVING;
  G.flags &= ~GPF_OVERLAP_ARMED;
  const PathSlot* slot = nullptr;
  // A plain run consumes a slot at every step, so its walk ends with the
  // queue; a selected range comes round again. A whole pass of a range in
  // which every slot is passed over sets nothing up on any later pass
  // either: the run has nothing left to run and ends here, its passes
  // counted off, instead of walking the ring for ever within one cycle.
  const bool range = (G.ring.flags & kRingRangeBit) != 0;
  const int pass = RangeSlotCount(G.ring);
  for (int walked = 0;; ++walked) {
    if (range && walked >= pass) {
      G.ring.repeat = 0;
      G.flags &= ~(GPF_PATH_RUNNING | GPF_MORE_SEGMENTS);
      FwUpdatePathStatus(st, G.ring, G.slots);
      return false;
    }
    if (!FwAdvancePathRing(g, first)) {
      FwUpdatePathStatus(st, G.ring, G.slots);
      return false;
    }
    FwUpdatePathStatus(st, G.ring, G.slots);
    const PathSlot& s = G.slots[G.ring.current_slot];
    if (!PassedOver(s, fw_.MaxAxesPerGroup())) {
      slot = &s;
      break;
    }
    if (s.command.segment_kind == kPathKindOutputs) SetPathOutputs(g, s.command);
  }
  const GroupCommandRecord& sc = slot->command;
  const std::uint8_t kind = sc.segment_kind;
  RobotKernel robot(fw_);
  const bool robot_model = (fw_.MotionFeatures() & kMotionFeatRobot) != 0;
  const bool robot_segment = IsRobotKind(kind) || (kind == GPCMD_CMD142 && robot.IsRobotGroup(g));

  G.command[k] = sc;
  SpeedBlock& sb = ch.speed();
  sb.start_velocity = slot->speed.start_velocity;
  if (G.channel[0].state != GP_STATE_STOPPING) {
    sb.driving_velocity = slot->speed.driving_velocity;
    sb.acceleration = slot->speed.acceleration;
    sb.deceleration = slot->speed.deceleration;
    sb.decel_distance = slot->speed.decel_distance;
    sb.profile_type = slot->speed.s_curve;
    sb.direction = 1;
  }
  const bool lookahead = (G.flags & GPF_LOOKAHEAD) != 0;
  const bool braked_to_end = lookahead && !first && !IsDwell(sc) && BrakedToEndVelocity(G, prev);
  // Passes of a range with more to come never brake: they keep the plan.
  const bool last_pass = (G.ring.flags & kRingRangeBit) == 0 || G.ring.repeat == 0;
  if (lookahead && (IsDwell(sc) || braked_to_end) && last_pass && (G.flags & GPF_STOP_ON_SEGMENT_END) == 0) {
    ReplanFromRest(g);
    // The braking fell due on a shorter queue than there is now: what
    // follows is fitted to the programmed velocity again.
    if (braked_to_end) RefitGrowingLookAhead(G);
  }
  // Under look-ahead the queue is one motion: up to the slot in which the
  // braking begins no segment decelerates, so none can stop or hand over.
  const bool before_decel = BeforeDecelSlot(g);
  if (lookahead && !IsDwell(sc)) sb.driving_velocity = G.lookahead.driving_velocity;

  const bool last = (G.ring.flags & kRingLastBit) != 0;
  const PathSlot& next = G.slots[FwNextPathIndex(G.ring, G.ring.current_slot)];
  const bool before_dwell = !last && IsDwell(next.command);
  std::uint8_t mode = sc.sub_mode;
  if (takes_over) {
    mode = kTransitionOverlap;
  } else if (first || IsDwell(sc) || StartsAfterDwell(G, k, first)) {
    // A segment that a dwell follows joins the one before as queued; it is
    // its end that stops, with the deceleration the dwell brought it.
    mode = kTransitionStop;
  } else if (lookahead || RunsOnWithoutHandOver(G, mode, prev)) {
    mode = kTransitionBlend;
  }
  // An overlapping segment rises from rest: beside the one that handed
  // over, or after it, when no hand-over came (a pause took it back), since
  // that one ended at rest.
  if (mode == kTransitionOverlap) sb.start_velocity = 0;
  ch.commanded_velocity = sb.driving_velocity;
  ch.commanded_decel_distance = sb.decel_distance;
  if (!IsDwell(sc)) ApplyChangeToSegment(g, k, sc, lookahead, robot_segment);
  if (!first && !takes_over && !IsDwell(sc) && sc.sub_mode == kTransitionOverlap) sb.acceleration = RiseAlone(G, sb);
  // A segment that a dwell follows comes to rest on its queued end, where
  // the dwell holds the members: it keeps no cruise across its end.
  // A plain group's junctions carry each cycle's travel on into the next
  // segment: its segments run as queued, never stretched past their ends
  // (a segment shorter than the stretch would make the next one step back).
  if (lookahead) StretchSegment(g, k, sb.driving_velocity, last || before_dwell || !robot_segment);

  if (robot_segment) {
    if (!robot.SetupPathSegment(g, k, sb)) return false;
  } else {
    SetupPlainSegment(g, k, kind);
  }
  // A segment that the next one blends on from keeps its velocity to its
  // end: on the first load, and for every segment of a robot model.
  const bool next_blends = !last && next.command.sub_mode == kTransitionBlend && !IsDwell(next.command);
  if (next_blends && (first || robot_model)) ch.decel_distance = 0;
  // The run's last segment ends at rest within its deceleration, whether or
  // not an end segment gave it one: a segment queued to blend on into a
  // next one that never came has none.
  const bool run_ends = (last && last_pass && (G.flags & GPF_MORE_SEGMENTS) == 0) || OnlyPassedOverAhead(g);
  if (run_ends && !lookahead && !IsDwell(sc) && ch.decel_distance == 0 && !robot_segment) {
    ch.decel_distance = FwAdjustDecelDistance(OwnStopDistance(sb, FwJerkPercent(ch)), sb.profile_type,
                                              sb.driving_velocity);
  }

  if (!IsDwell(sc)) {
    // The velocity the previous segment ended with (0 after a dwell or a
    // stop): a blended segment goes on from it, never from a dwell's time.
    const std::int32_t v = first ? 0 : std::max(0, TruncToI32(prev.velocity));
    const bool braking = (G.flags & GPF_STOP_PLANNED) != 0 && !first;
    // A segment that a dwell follows keeps the deceleration that stops it:
    // under look-ahead the stop from the common velocity it runs at, not
    // from the one it was queued with (which could start a segment already
    // at its start velocity in its stop, and end it at once).
    if (before_decel && !before_dwell) ch.decel_distance = 0;
    if (lookahead && before_dwell && !robot_segment) {
      ch.decel_distance = FwAdjustDecelDistance(OwnStopDistance(sb, FwJerkPercent(ch)), sb.profile_type,
                                                sb.driving_velocity);
    }
    if (braking) {
      // A stop or the final braking of a look-ahead queue goes on through
      // the segments that follow.
      sb.start_velocity = G.lookahead.start_velocity;
      sb.deceleration = G.lookahead.deceleration;
      ch.decel_distance = 0;
      const bool to_stop = (G.flags & GPF_STOP_ON_SEGMENT_END) != 0;
      if (v > sb.start_velocity) {
        ch.phase = to_stop ? PH_T_STOP : PH_T_DEC;
      } else {
        ch.phase = PH_T_CONST;
        sb.driving_velocity = std::max(v, sb.start_velocity);
      }
      ch.vbeg = std::max(v, sb.start_velocity);
      ch.velocity = ch.prev_velocity = static_cast<float>(ch.vbeg);
    } else if (mode == kTransitionBlend && !first) {
      const std::int32_t vd = sb.driving_velocity;
      const bool s_curve = sb.profile_type != 0;
      if (v < vd) {
        ch.phase = s_curve ? PH_S_RAISE_JERK_UP : PH_T_RAISE;
      } else if (v > vd) {
        ch.phase = s_curve ? PH_S_LOWER_JERK_UP : PH_T_LOWER;
        // A pause's lowering carried on into this segment comes to rest and
        // holds there, as the pause's own lowering does: with no
        // deceleration onto the end, which would end the segment at rest
        // short of it and put the members on its end in one cycle.
        if (vd == 0 && (G.flags & GPF_PAUSED)) {
          ch.decel_distance = 0;
          // At the pause's own rate, not the hand-over's fall of a
          // segment queued to overlap.
          if (sc.sub_mode == kTransitionOverlap) sb.deceleration = G.lookahead.deceleration;
        }
      } else {
        ch.phase = s_curve ? PH_S_CONST : PH_T_CONST;
      }
      const double p = FwJerkPercent(ch);
      const std::int32_t lo = std::min(v, vd);
      const std::int32_t hi = std::max(v, vd);
      const std::int32_t m = TruncToI32(platform::ClipDiv(p, 100.0 - p) * (hi - lo) * 0.5 + lo);
      ch.v_jerk_up_end = ch.v_final_jerk_down = m;
      ch.v_jerk_down_start = ch.v_decel_jerk_up_end = TruncToI32(static_cast<double>(hi) - m + lo);
      ch.vbeg = v;
      ch.velocity = ch.prev_velocity = static_cast<float>(v);
      if (s_curve && v > vd) {
        // An S-curve lowering is shaped by the generator from the velocity
        // it starts at (its jerk and whole cycles): the segment holds v
        // and lowers at its first step, instead of entering the lowering's
        // phases unshaped, where it would never come down.
        ch.phase = PH_S_CONST;
        sb.driving_velocity = v;
        ch.change_request = CHG_LOWER;
        ch.change.driving_velocity = vd;
        ch.change.decel_distance = ch.decel_distance;
      }
    } else if (mode == kTransitionStop && !first && v > 0 && v < sb.start_velocity && sb.profile_type == 0) {
      // The segment before ended below this one's start velocity (resumed
      // with too little of it left to reach its own): this one rises on
      // from the velocity the group has at its acceleration, rather than
      // stepping up to its start velocity in a cycle.
      ch.vbeg = v;
      ch.velocity = ch.prev_velocity = static_cast<float>(v);
    }
  }
  FwTakeTrapezoidRates(ch, sb, IsDwell(sc) ? 0 : ch.decel_distance);
  if (!IsDwell(sc) && ch.decel_distance == 0) {
    // A segment that runs on into the next keeps its velocity to its end:
    // spreading its last pulses over whole cycles would make the path's
    // velocity jump at every boundary.
    ch.motion_flags |= AXF_CRUISE_PLANNED;
    const bool cruising = FwPhaseKind(ch.phase).section == PhaseSection::kConstant;
    ch.cruise_velocity = static_cast<float>(cruising ? ch.vbeg : sb.driving_velocity);
  }
  // An overlapping next segment starts as soon as this one has slowed to
  // the next one's start velocity (the hand-over velocity) within its
  // deceleration; this one then goes on down to rest while the next one
  // rises from rest, so that their sum carries the path on.
  ch.decel_point_threshold = 0;
  if (!last && !before_decel && !IsDwell(sc) && next.command.sub_mode == kTransitionOverlap &&
      !IsDwell(next.command)) {
    G.flags |= GPF_OVERLAP_ARMED;
    ch.decel_point_threshold = next.speed.start_velocity;
    sb.start_velocity = 0;
  }
  ch.position_base = st.command_position;
  ch.position = ch.prev_position = 0;
  ch.exact_position = 0.0;
  // A segment that stops at its end on a jerk word at its ceiling has its
  // deceleration distance from the host's rates, which that jerk cannot
  // meet: fitted to its length at the jerks in force, as a single move is.
  if (!IsDwell(sc) && !lookahead && !robot_segment && ch.decel_distance > 0 && ch.decel_point_threshold == 0) {
    if (ch.phase == PH_S_JERK_UP) ch.velocity = ch.prev_velocity;
    FwFitClippedJerkToLength(ch);
  }
  return true;
}

void GroupKernel::SetupPlainSegment(int g, int k, std::uint8_t kind) {
  GroupRecord& G = Group(g);
  GroupStatusBlock& st = Status(g);
  PathChannel& ch = G.channel[k];
  SpeedBlock& sb = ch.speed();
  ch.jerk_percent = ShapingPercent(g);
  switch (kind) {
    case GPCMD_DWELL:
      FwSetupDwellSegment(G.command[k], st, sb, ch, G, k);
      break;
    case GPCMD_MOVE_LINE:
    case GPCMD_MOVE_DIRECT:
      FwSetupLineSegment(G.command[k], st, sb, ch, G, k);
      break;
    case GPCMD_MOVE_ARC:
    case GPCMD_MOVE_ARC_W:
    case GPCMD_CMD142:
    case GPCMD_MOVE_3D_ARC:
    case GPCMD_MOVE_3D_ARC_V:
      FwSetPlaneMembers(G, fw_.Params().group[g].ref_plane);
      FwSetupArcSegment(G.command[k], st, sb, ch, G, k);
      break;
    case GPCMD_MOVE_HELIX:
    case GPCMD_MOVE_HELIX_Y:
      FwSetPlaneMembers(G, fw_.Params().group[g].ref_plane);
      FwSetupHelixSegment(G.command[k], st, sb, ch, G, k);
      break;
    default:
      // A kind without a set-up starts no motion: a zero-time dwell.
      G.command[k].segment_kind = GPCMD_DWELL;
      sb.driving_velocity = 0;
      FwSetupDwellSegment(G.command[k], st, sb, ch, G, k);
      break;
  }
}

void GroupKernel::SetPathOutputs(int g, const GroupCommandRecord& c) {
  GroupRecord& G = Group(g);
  AxisKernel axes(fw_);
  for (int i = 0; i < G.member_count && i < kMaxAxes; ++i) {
    const auto w = static_cast<std::uint32_t>(c.end[i]);
    if ((w >> 16) == 0) continue;
    for (int j = 4; j <= 7; ++j) {
      if ((w & (1u << (16 + j))) == 0) continue;
      axes.FwSetOutputChannel(Status(g).members[i], j - 4, (w & (1u << j)) != 0);
    }
  }
}

// ---- The cycle ----

bool GroupKernel::FwPathBlendCheck(int g, int o, std::uint16_t finished) {
  GroupRecord& G = Group(g);
  PathChannel& c = G.channel[G.active];
  PathChannel& other = G.channel[o];
  if ((G.flags & GPF_OVERLAP_ARMED) && (c.motion_flags & CHF_DECEL_POINT)) {
    // The hand-over point: the next segment starts beside this one.
    c.motion_flags &= ~CHF_DECEL_POINT;
    if (FwLoadNextSegment(g, o, false)) {
      G.flags |= GPF_OVERLAP_ACTIVE;
      G.flags &= ~GPF_CYCLE_DONE;
    }
  }
  if (finished == 0) return false;
  c.motion_flags &= ~(CHF_DECEL_POINT | AXF_DECEL_POINT_SET);
  const bool taken_over = (G.flags & GPF_OVERLAP_ACTIVE) != 0 && other.state == GP_STATE_MOVING;
  G.flags &= ~GPF_OVERLAP_ACTIVE;
  if (taken_over) {
    const bool carries_group = TakeOverLastStep(c, other);
    if ((G.flags & GPF_STOP_ON_SEGMENT_END) && carries_group) {
      // A stop during the overlap: the segment that took over comes down
      // from the group's velocity to the path's end velocity at once.
      FwPlanChannelStop(g, o, G.active);
    } else if (G.flags & GPF_STOP_ON_SEGMENT_END) {
      // An S-curve's stop is planned in the next cycle, when it runs alone.
      // In this one it still rises against the last step down of the one
      // that has finished, which would otherwise add to its own.
      G.flags &= ~GPF_STOP_PLANNED;
    } else {
      if (carries_group) {
        HoldTheGroupsVelocity(G, other);
        StopOnceHandedOver(G, other);
        LowerOntoItsVelocity(G, other);
      }
      RiseOnAlone(G, other, carries_group);
    }
  } else {
    // The segment that has just finished did not report the end while more
    // was to come. An armed overlap whose hand-over point never came (a
    // segment without deceleration) starts its next segment now.
    const bool done_owed = (G.flags & GPF_MORE_SEGMENTS) != 0;
    if (!FwLoadNextSegment(g, o, false)) {
      EndPathRun(g, done_owed);
      return false;
    }
    G.flags &= ~GPF_CYCLE_DONE;
  }
  G.other = G.active;
  G.active = static_cast<std::uint8_t>(o);
  return true;
}

std::uint8_t GroupKernel::NextEndMode(int g) const {
  const GroupRecord& G = Group(g);
  return G.slots[FwNextPathIndex(G.ring, G.ring.current_slot)].command.sub_mode;
}

void GroupKernel::EndPathRun(int g, bool done_owed) {
  GroupRecord& G = Group(g);
  // The run may end on slots passed over after the last motion: its end is
  // still reported, once.
  G.flags &= ~(GPF_PATH_RUNNING | GPF_MORE_SEGMENTS | GPF_STOP_ON_SEGMENT_END | GPF_STOP_PLANNED | GPF_PAUSED);
  G.channel[0].path_mode = 0;
  if (done_owed && G.channel[G.active].state == GP_STATE_READY) Raise(g, GP_EVENT_MOTION_DONE);
}

void GroupKernel::FwPlanChannelStop(int g, int a, int o) {
  GroupRecord& G = Group(g);
  const bool overlap = (G.flags & GPF_OVERLAP_ACTIVE) != 0;
  PathChannel& x = G.channel[overlap ? o : a];
  LookAheadValues& la = G.lookahead;
  la.time_carry = 0.0005f;
  G.flags &= ~GPF_OVERLAP_ARMED;
  G.flags |= GPF_STOP_PLANNED;
  const std::int32_t end = la.start_velocity;
  if ((G.flags & GPF_STOP_ON_SEGMENT_END) && overlap) {
    // The segment that took over rises no further than the finishing one
    // falls (never below no acceleration); its stop comes when the
    // finishing one has ended.
    x.change_request = CHG_NEW_ACC;
    x.change.decel_distance = 0;
    x.change.acceleration = HandOverStopRise(G.channel[a], x, la.deceleration);
    return;
  }
  x.change_request = CHG_STOP_DEC;
  x.speed().start_velocity = end;
  x.change.decel_distance = 0;
  if ((G.flags & GPF_STOP_ON_SEGMENT_END) == 0) {
    // The final braking ends on the queue's end, or at the dwell before it.
    const double left = MotionLeft(G, G.remaining_path, G.remaining_path);
    la.deceleration = TruncToI32(FwDecelToReach(x.velocity, static_cast<float>(end), std::max(1, TruncToI32(left))));
  }
  x.change.deceleration = la.deceleration;
}

void GroupKernel::RescaleDeceleration(int g, int k, const GroupCommandRecord& c, const SpeedBlock& queued) {
  PathChannel& ch = Group(g).channel[k];
  SpeedBlock& sb = ch.speed();
  if (sb.profile_type == 0) {
    // A trapezoid's velocity no higher than its length still stops from.
    std::int32_t dd = 0;
    FwFitSpeedToLength(sb.start_velocity, sb.driving_velocity, sb.acceleration, sb.deceleration,
                       static_cast<std::int32_t>(c.path_length), dd);
    sb.decel_distance = std::max(1, dd);
  } else {
    sb.driving_velocity = SCurvePeakForLength(sb, queued, ShapingPercent(g), static_cast<std::int32_t>(c.path_length));
    LowerStopJerkOverSpan(sb, queued);
    sb.decel_distance = std::max(sb.decel_distance, OwnStopDistance(sb, FwJerkPercent(ch)));
  }
  ch.commanded_decel_distance = sb.decel_distance;
}

void GroupKernel::ApplyChangeToSegment(int g, int k, const GroupCommandRecord& c, bool lookahead, bool robot) {
  GroupRecord& G = Group(g);
  PathChannel& ch = G.channel[k];
  SpeedBlock& sb = ch.speed();
  // After a change by value the rest of the path runs at the velocity asked
  // for, whatever each segment was queued with; a pause (ratio 0) holds it
  // at rest. Otherwise (by rate, or a pause's resume) every segment runs at
  // its own velocity times the ratio. A look-ahead queue runs at one
  // common velocity, which the ratio already turns into the one asked for.
  const bool held = G.held_velocity > 0 && !lookahead && (G.flags & GPF_PAUSED) == 0;
  if (!held && G.speed_ratio == 1.0) return;
  const SpeedBlock queued = sb;
  sb.driving_velocity =
      held ? G.held_velocity : TruncToI32(sb.driving_velocity * std::max(0.0, G.speed_ratio));
  // A change accepted for one segment never drives a later one beyond the
  // maximum velocity.
  if (ch.params != nullptr && ch.params->max_vel > 0) {
    sb.driving_velocity = std::min(sb.driving_velocity, ch.params->max_vel);
  }
  sb.start_velocity = std::min(sb.start_velocity, sb.driving_velocity);
  // A segment that ends decelerating keeps a deceleration for its new
  // velocity: the distance planned for the old one would come too late. A
  // robot segment learns its length, and is fitted to it, when it is
  // planned from where the robot stands.
  if (!robot && sb.decel_distance > 0 && sb.driving_velocity > sb.start_velocity) {
    RescaleDeceleration(g, k, c, queued);
  } else {
    LowerStopJerkOverSpan(sb, queued);
  }
}

bool GroupKernel::OnlyPassedOverAhead(int g) const {
  // A plain run whose queued slots after the running one are all passed
  // over (zero-length lines, outputs, dwells of no time) ends with it.
  const GroupRecord& G = Group(g);
  const PathRingCounters& R = G.ring;
  if ((R.flags & kRingRangeBit) != 0 || R.queued <= 0) return false;
  int i = R.current_slot;
  for (int n = 0; n < R.queued; ++n) {
    i = FwRingStep(i);
    if (!PassedOver(G.slots[i], fw_.MaxAxesPerGroup())) return false;
  }
  return true;
}

bool GroupKernel::TakesCarry(int g, int k) const {
  const GroupRecord& G = Group(g);
  const PathChannel& ch = G.channel[k];
  return ch.state == GP_STATE_MOVING && ch.total_cycles == 0 && ch.phase_cycles == 0 && ch.velocity > 0.0f &&
         ch.phase != PH_IDLE && ch.phase != PH_DWELL && ch.callback != nullptr && ch.callback != &FwPathDwellStep &&
         (G.flags & GPF_OVERLAP_ACTIVE) == 0 && !StoppedHere(G);
}

void GroupKernel::AddMemberTravel(int g, int k, double* exact_sum) {
  GroupRecord& G = Group(g);
  for (int i = 0; i < G.member_count; ++i) {
    AxisRecord& m = *G.member_axis[i];
    const std::int32_t inc = G.members.increment[k][i];
    const double exact = G.members.exact_increment[k][i];
    m.cycle_pulses = static_cast<std::int32_t>(static_cast<std::uint32_t>(m.cycle_pulses) + static_cast<std::uint32_t>(inc));
    m.position = static_cast<std::int32_t>(static_cast<std::uint32_t>(m.position) + static_cast<std::uint32_t>(inc));
    m.exact_position += exact;
    m.tangent_path[0] += exact;
    exact_sum[i] += exact;
    if (m.cycle_pulses > 0) m.speed().direction = 1;
    if (m.cycle_pulses < 0) m.speed().direction = 0xFF;
    m.velocity = static_cast<float>(std::fabs(exact_sum[i]) * 1000.0);
  }
}

void GroupKernel::CarryAcrossJunction(int g, int done) {
  GroupRecord& G = Group(g);
  GroupStatusBlock& st = Status(g);
  const PathChannel& finished = G.channel[done];
  // Only a segment that ended on its own end has travel left over.
  if (finished.phase != PH_IDLE || finished.remaining != 0) return;
  double left = finished.exact_position - static_cast<double>(finished.target_distance);
  double exact_sum[kMaxAxes] = {};
  for (int i = 0; i < G.member_count && i < kMaxAxes; ++i) exact_sum[i] = G.members.exact_increment[done][i];
  // A cycle reaches through at most as many segments as the ring holds.
  for (int guard = 0; guard < kPathSlots && left > 1e-9; ++guard) {
    const int k = G.active;
    if (!TakesCarry(g, k)) return;
    PathChannel& ch = G.channel[k];
    const double room = std::max(0, ch.remaining);
    const bool consumed = left >= room;
    ch.exact_position += consumed ? room : left;
    left -= consumed ? room : left;
    ch.position = consumed ? ch.target_distance : std::max(ch.prev_position, TruncToI32(ch.exact_position));
    const std::int32_t moved = ch.position - ch.prev_position;
    ch.prev_position = ch.position;
    ch.remaining -= moved;
    if (consumed) ch.phase = PH_IDLE;  // the callback lands its members on the segment's end
    ch.callback(st, G.command[k], G, ch, consumed ? 1 : 0, k);
    AddMemberTravel(g, k, exact_sum);
    st.command_position =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(ch.position_base) + static_cast<std::uint32_t>(ch.position));
    st.cycle_pulses = static_cast<std::int16_t>(st.cycle_pulses + moved);
    G.remaining_path -= moved;
    if (!consumed) return;
    // The whole segment lies within this cycle: it ends, and the travel
    // left goes on into the next one.
    ch.step_result = 1;
    ch.state = GP_STATE_READY;
    ch.exact_position = ch.target_distance;
    for (int i = 0; i < G.member_count; ++i) G.member_axis[i]->state = AXS_READY;
    const bool path_end = (G.flags & (GPF_MORE_SEGMENTS | GPF_STOP_ON_SEGMENT_END)) == 0;
    if (!FwPathBlendCheck(g, G.other, 1)) {
      if (path_end) Raise(g, GP_EVENT_MOTION_DONE);
      return;
    }
  }
}

void GroupKernel::RefitBrakingAfterCarry(int g) {
  // A braking that fell due in this cycle was fitted to the length left
  // before the cycle's travel went on into the segments that follow; the
  // segment it now runs in starts its ramp from here, on the length that
  // is really left (fitted to more, it would reach the end above rest).
  GroupRecord& G = Group(g);
  if ((G.flags & GPF_STOP_PLANNED) == 0 || (G.flags & GPF_STOP_ON_SEGMENT_END) != 0) return;
  PathChannel& ch = G.channel[G.active];
  if (ch.phase != PH_T_DEC || ch.phase_cycles != 0) return;
  LookAheadValues& la = G.lookahead;
  const double left = MotionLeft(G, G.remaining_path, G.remaining_path);
  la.deceleration = TruncToI32(FwDecelToReach(ch.velocity, static_cast<float>(la.start_velocity),
                                              std::max(1, TruncToI32(left))));
  ch.speed().deceleration = la.deceleration;
}

void GroupKernel::PathCycle(int g) {
  GroupRecord& G = Group(g);
  const int a = G.active;
  const int o = G.other;
  if ((G.flags & GPF_NEXT_LOADED) && (G.flags & GPF_VEL_CHANGE_PENDING)) {
    // The change that waited for the segment that took over.
    G.flags &= ~GPF_VEL_CHANGE_PENDING;
    FwPathChangeVel(g, G.pending_velocity, kTransitionOverlap);
  }
  const bool braking_before = (G.flags & GPF_STOP_PLANNED) != 0;
  if ((G.flags & GPF_PATH_RUNNING) && (G.flags & GPF_STOP_PLANNED) == 0) {
    // A look-ahead queue brakes to rest at its end, whether an end segment
    // closes it or its last segment is the last one queued.
    if ((G.flags & GPF_LOOKAHEAD) && BrakingDue(G)) FwPlanChannelStop(g, a, o);
    if (G.flags & GPF_STOP_ON_SEGMENT_END) FwPlanChannelStop(g, a, o);
  }
  if ((G.flags & GPF_STOP_PLANNED) && (G.flags & GPF_STOP_ON_SEGMENT_END) &&
      Status(g).command_velocity <= G.lookahead.start_velocity) {
    G.flags &= ~(GPF_PATH_RUNNING | GPF_MORE_SEGMENTS | GPF_STOP_ON_SEGMENT_END | GPF_STOP_PLANNED);
    for (PathChannel& ch : G.channel) ch.phase = PH_IDLE;
    G.channel[0].path_mode = 0;
    // A stop that came to rest within its segment has already ended it.
    if (G.channel[a].state == GP_STATE_READY && G.channel[o].state != GP_STATE_MOVING) {
      Raise(g, GP_EVENT_MOTION_DONE);
    }
  }
  if (G.flags & GPF_PATH_RUNNING) {
    const bool overlapped = (G.flags & GPF_OVERLAP_ACTIVE) != 0;
    if (FwPathBlendCheck(g, o, G.channel[a].step_result)) {
      G.flags |= GPF_NEXT_LOADED;
      if (publish_later_ && !overlapped) {
        CarryAcrossJunction(g, a);
        if (!braking_before) RefitBrakingAfterCarry(g);
      }
    } else {
      G.flags &= ~GPF_NEXT_LOADED;
    }
  } else if (G.channel[0].path_mode == 1 && AtRestState(G.channel[a].state) && AtRestState(G.channel[o].state)) {
    // A run whose last load found nothing while a segment still ran ends
    // with that segment.
    G.channel[0].path_mode = 0;
  }
}

}  // namespace simcard::fw
