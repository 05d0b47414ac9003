#pragma once
// The firmware's record of each interpolation group: two path channels that
// the profile generator runs (one segment each), the command each channel
// runs, the per-member offsets that the path callbacks derive from a
// channel's path position, and the group's flags, ratios and deferred
// command. The member list itself lives in the group's status block
// (ascending axis indices, 0xFF where none; member 0 is the master, whose
// axis command record carries every group move's speed block).
#include <cstdint>

#include "mvx/states.h"
#include "simcard/firmware/axis_record.h"
#include "simcard/firmware/shared_block.h"
#include "simcard/firmware/velocity_profile.h"

namespace simcard::fw {

// Group (channel) states.
inline constexpr std::uint16_t GP_STATE_DISABLED = 0;       // fewer than two members
inline constexpr std::uint16_t GP_STATE_READY = 0x10;
inline constexpr std::uint16_t GP_STATE_MOVING = 0x20;
inline constexpr std::uint16_t GP_STATE_STOPPING = 0x100;   // stopping, or following an external drive
inline constexpr std::uint16_t GP_STATE_ERROR_STOP = 0x200;

// Published group states (GroupStatusBlock state field): the numbers
// Mvx_GpGetState reports, named once in mvx/states.h.
inline constexpr std::uint16_t GP_PUB_DISABLED = MVX_GP_STATE_DISABLED;
inline constexpr std::uint16_t GP_PUB_READY = MVX_GP_STATE_READY;
inline constexpr std::uint16_t GP_PUB_STOPPING = MVX_GP_STATE_STOPPING;
inline constexpr std::uint16_t GP_PUB_ERROR_STOP = MVX_GP_STATE_ERROR_STOP;
inline constexpr std::uint16_t GP_PUB_MOVING = MVX_GP_STATE_MOTION;
inline constexpr std::uint16_t GP_PUB_PATH = MVX_GP_STATE_PATH;
inline constexpr std::uint16_t GP_PUB_PAUSED = MVX_GP_STATE_PAUSED;  // also a channel in GP_STATE_STOPPING
inline constexpr std::uint16_t GP_PUB_EXT_JOG = MVX_GP_STATE_EXT_JOG;
inline constexpr std::uint16_t GP_PUB_EXT_MPG = MVX_GP_STATE_EXT_MPG;
inline constexpr std::uint16_t GP_PUB_EXT_JOG_MOVING = MVX_GP_STATE_EXT_JOG_MOVING;
inline constexpr std::uint16_t GP_PUB_UNKNOWN = MVX_GP_STATE_UNKNOWN;

// Group flags (GroupRecord::flags).
inline constexpr std::uint32_t GPF_PATH_RUNNING = 0x1;
inline constexpr std::uint32_t GPF_MORE_SEGMENTS = 0x2;
inline constexpr std::uint32_t GPF_OVERLAP_ARMED = 0x4;
inline constexpr std::uint32_t GPF_OVERLAP_ACTIVE = 0x8;
inline constexpr std::uint32_t GPF_SPEED_ENTRY = 0x10;
inline constexpr std::uint32_t GPF_LOOKAHEAD = 0x20;
inline constexpr std::uint32_t GPF_LOOKAHEAD_REPLANNED = 0x40;
inline constexpr std::uint32_t GPF_LOOKAHEAD_VEL_CHANGED = 0x80;
inline constexpr std::uint32_t GPF_STOP_ON_SEGMENT_END = 0x100;
inline constexpr std::uint32_t GPF_STOP_PLANNED = 0x200;
inline constexpr std::uint32_t GPF_CYCLE_DONE = 0x400;
inline constexpr std::uint32_t GPF_PAUSED = 0x800;
inline constexpr std::uint32_t GPF_VEL_CHANGE_PENDING = 0x1000;
inline constexpr std::uint32_t GPF_NEXT_LOADED = 0x2000;

// Group events (GroupEventWords).
inline constexpr std::uint32_t GP_EVENT_MOTION_DONE = 0x1;
inline constexpr std::uint32_t GP_EVENT_ERROR = 0x8;
inline constexpr std::uint32_t GP_EVENT_CONST_VEL_ENTERED = 0x10;
inline constexpr std::uint32_t GP_EVENT_CONST_VEL_LEFT = 0x20;

// Channel flags, in the motion flag word the generator shares.
inline constexpr std::uint32_t CHF_KEEP_BASES = 0x10;       // keep the position bases at the next start
inline constexpr std::uint32_t CHF_DECEL_POINT = AXF_DECEL_POINT;
inline constexpr std::uint32_t CHF_STOPPED_EARLY = 0x1000;  // the segment was stopped before its end

// The group's external-drive modes (channel 0).
inline constexpr std::uint8_t kGpExtNone = 0;
inline constexpr std::uint8_t kGpExtJog = 1;
inline constexpr std::uint8_t kGpExtMpg = 2;

struct GroupRecord;
struct PathChannel;

// The per-cycle step of a segment kind: turns the channel's path position
// into member offsets. Arguments: the group's status block, the channel's
// command, the group, the channel, the channel's step result, its index.
using PathCallback = void (*)(GroupStatusBlock& status, const GroupCommandRecord& command, GroupRecord& group,
                              PathChannel& channel, std::uint16_t step_result, int channel_index);

// A path channel: the generator's record (its position is the distance
// travelled along the segment) and what only a channel has.
struct PathChannel : ProfileRecord {
  PathChannel() { plans_stops = false; }
  std::uint8_t path_mode = 0;       // channel 0: 1 while the path ring runs
  std::uint8_t ext_drive_mode = 0;  // channel 0: the group's external-drive mode
  std::int32_t jog_request = 0;     // 0 none, 1 stop, 2 positive, 3 negative
  std::uint8_t jog_phase = 0;
  std::uint8_t jog_direction = 0;
  // Hand wheel: the external input's position when the following was
  // armed; the channel's position is the distance followed since.
  std::int32_t wheel_reference = 0;
  PathCallback callback = nullptr;
};

// Per channel and member: what the path callback derived this cycle.
struct MemberAccumulators {
  std::int32_t increment[2][kMaxAxes] = {};
  std::int32_t offset[2][kMaxAxes] = {};
  std::int32_t prev_offset[2][kMaxAxes] = {};
  double exact_increment[2][kMaxAxes] = {};
  double exact_offset[2][kMaxAxes] = {};
  double prev_exact_offset[2][kMaxAxes] = {};
};

// The bookkeeping of the path ring that a group reset clears; the ring's
// slots themselves belong to the path buffer.
struct PathRingCounters {
  std::uint32_t flags = 0;          // range and last bits among them
  std::int32_t current_slot = -1;
  std::int32_t first_slot = 0;
  std::int32_t last_slot = 0;
  std::int32_t range_start = 0;
  std::int32_t range_end = 0;
  std::int32_t queued = 0;
  std::int32_t repeat = 0;
  std::int32_t range_length = 0;    // path length of one pass of a selected range
};
inline constexpr std::uint32_t kRingRangeBit = 0x1;
inline constexpr std::uint32_t kRingLastBit = 0x2;

struct PathSlot;

// The look-ahead values of a queue run as one motion: one driving
// velocity, one final deceleration over the queue's remaining length.
struct LookAheadValues {
  std::int32_t start_velocity = 0;
  std::int32_t driving_velocity = 0;
  std::int32_t acceleration = 0;
  std::int32_t deceleration = 0;
  std::int32_t programmed_velocity = 0;
  std::int32_t programmed_deceleration = 0;  // as queued; the final braking replaces `deceleration`
  std::int32_t decel_distance = 0;  // the braking distance of the whole queue
  std::int32_t decel_slot = 0;      // the slot in which the braking begins
  std::int32_t last_line_slot = -1; // the line or direct move queued last
  float time_carry = 0.0005f;
};

class Firmware;

// The look-ahead's work area of a run: where the segments loaded so far end
// as queued and as run (a stretched segment ends a little further along its
// line; the next one aims at the queued end again), per member, from the
// run's start.
struct LookAheadWork {
  std::int64_t queued_end[kMaxAxes] = {};
  std::int64_t run_end[kMaxAxes] = {};
};

struct GroupRecord {
  PathChannel channel[2];
  GroupCommandRecord command[2]{};   // the segment each channel runs
  MemberAccumulators members;
  std::uint8_t active = 0;           // active channel
  std::uint8_t other = 1;            // the other channel
  std::uint8_t deferred = 0;         // a GPCMD_* code parked for the next cycle
  std::uint8_t member_count = 0;
  std::uint8_t index = 0;
  // The plane members of arcs and helices, by the group's reference plane
  // (FwSetPlaneMembers).
  std::uint8_t plane_u = 0;
  std::uint8_t plane_v = 1;
  std::int32_t blend_offset = 0;
  std::int32_t remaining_path = 0;   // of the queued segments, less what was travelled
  double speed_ratio = 1.0;
  double accel_ratio = 1.0;
  double resume_ratio = 1.0;
  std::uint32_t flags = 0;
  PathRingCounters ring;
  LookAheadValues lookahead;
  LookAheadWork work;
  std::int32_t pending_velocity = 0;  // a velocity change waiting for the next segment
  // The velocity a path's change by value asked for: the rest of the path
  // runs at it (0: each segment at its own velocity times the speed ratio).
  std::int32_t held_velocity = 0;
  PathSlot* slots = nullptr;          // the group's ring (path_ring.h)
  GroupStatusBlock* status = nullptr;
  // The members' axis records, in the order of the member list.
  AxisRecord* member_axis[kMaxAxes] = {};
  // The firmware the group belongs to, for the robot's path callbacks.
  Firmware* owner = nullptr;
};

// Line segments: the set-up of a segment on channel k of a group and its
// per-cycle callback. Each member i moves ratio_i x the channel's exact
// position; when the profile has ended (and was not stopped early) every
// member lands exactly on its commanded distance.
void FwSetupLineSegment(const GroupCommandRecord& command, GroupStatusBlock& status, const SpeedBlock& speed,
                        PathChannel& channel, GroupRecord& group, int channel_index);
// A single move (or a segment braking onto its end) of an S-curve whose
// jerk word is at its ceiling: fitted again to its length at the jerks in
// force.
void FwFitClippedJerkToLength(PathChannel& channel);
void FwPathLineStep(GroupStatusBlock& status, const GroupCommandRecord& command, GroupRecord& group,
                    PathChannel& channel, std::uint16_t step_result, int channel_index);

// A trapezoid that decelerates to its own end (decel_distance > 0) takes
// the acceleration and deceleration of `rates` as the rates in force: its final ramp then starts no later
// than the last cycle from which the deceleration still reaches the end
// (a cruise fitted to whole cycles would shorten that ramp by up to half a
// cycle's travel and brake above the rate). A segment that runs on into the
// next one at speed keeps none; an S-curve keeps the rates its set-up took.
void FwTakeTrapezoidRates(PathChannel& channel, const SpeedBlock& rates, std::int32_t decel_distance);

// The distance of a stop from the block's driving velocity down to its
// start velocity at its deceleration, as the host plans a move's (an
// S-curve's deceleration word is the jerk of that ramp, `pct` its jerk
// percentage).
std::int32_t FwSegmentStopDistance(const SpeedBlock& speed, float pct);

// Whether the channel's segment has ended so that its members land exactly
// on their commanded distances: its profile has finished and no stop ended
// it early.
bool FwSegmentLandsOnTarget(const GroupRecord& group, const PathChannel& channel);
// Stores member i's offsets of this cycle on channel k and forms its
// increments from the previous ones.
void FwStoreMemberOffset(MemberAccumulators& acc, int k, int i, std::int32_t offset, double exact);

// The set-up every segment kind shares, with the kind's callback.
void FwSetupSegment(const GroupCommandRecord& command, GroupStatusBlock& status, const SpeedBlock& speed,
                    PathChannel& channel, GroupRecord& group, int channel_index, PathCallback callback);

// The plane members of a reference plane: 0 members 0 and 1, 1 members 1
// and 2, 2 members 0 and 2 (anything else: plane 0).
void FwSetPlaneMembers(GroupRecord& group, std::uint32_t reference_plane);

// Arc segments (kinds 'c', 'w', 142; the 3-D kinds 'e' and 'x' run the
// spatial callback): the plane members turn about the centre by the path
// position times the angle rate; an ellipse ratio of 0 runs as a circle.
// Other members do not move. At the end of the profile (not stopped early)
// the plane members land on their commanded distances.
void FwSetupArcSegment(const GroupCommandRecord& command, GroupStatusBlock& status, const SpeedBlock& speed,
                       PathChannel& channel, GroupRecord& group, int channel_index);
void FwPathArcStep(GroupStatusBlock& status, const GroupCommandRecord& command, GroupRecord& group,
                   PathChannel& channel, std::uint16_t step_result, int channel_index);
// Helix segments (kinds 'p', 'y'): the plane members as an arc, every other
// member ratio_i x the path position; all land on their distances.
void FwSetupHelixSegment(const GroupCommandRecord& command, GroupStatusBlock& status, const SpeedBlock& speed,
                         PathChannel& channel, GroupRecord& group, int channel_index);
void FwPathHelixStep(GroupStatusBlock& status, const GroupCommandRecord& command, GroupRecord& group,
                     PathChannel& channel, std::uint16_t step_result, int channel_index);
// Spatial arcs (kinds 'e', 'x'): members 0 to 2 take C + the rotation of -C
// counter-clockwise about the unit normal of ratios 0 to 2 by the path
// position times the angle rate (the host has already reversed the normal
// for direction 1), and land on their distances.
void FwPathArc3DStep(GroupStatusBlock& status, const GroupCommandRecord& command, GroupRecord& group,
                     PathChannel& channel, std::uint16_t step_result, int channel_index);
// Whether a command (by its code) or a queued path segment (code
// GPCMD_ADD_PATH, by its kind) is a spatial arc.
bool FwIsArc3D(const GroupCommandRecord& command);

// Rotates (vector[0], vector[1]) by scale x rate radians, negated when
// direction is 1.
void FwRotate2D(double scale, double rate, std::uint8_t direction, const double vector[2], double& x, double& y);
// Rotates v about the unit axis k by `angle` radians, counter-clockwise
// (Rodrigues).
void FwRotateAboutAxis(const double v[3], const double k[3], double angle, double out[3]);

// The state number a group publishes.
std::uint16_t FwPublishedGroupState(const GroupRecord& group);

}  // namespace simcard::fw
