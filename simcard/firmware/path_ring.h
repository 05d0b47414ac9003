#pragma once
// The path buffer of each group: a ring of queued segments, each a speed
// block and a copy of the group command that queued it, with the ring
// arithmetic the segment loader walks it by. The ring's bookkeeping lives
// in the group record (PathRingCounters).
#include <cstdint>

#include "simcard/firmware/group_record.h"
#include "simcard/firmware/shared_block.h"

namespace simcard::fw {

// Slots per group ring; the highest index is kPathLastIndex.
inline constexpr int kPathSlots = 10001;
inline constexpr int kPathLastIndex = kPathSlots - 1;

// Words of a slot's status answer: kind, direction, driving and start
// velocity, the centre, and one end per member from word 7.
inline constexpr int kPathSlotStatusWords = 15;

// Segment kinds that only the loader handles.
inline constexpr std::uint8_t kPathKindOutputs = 128;

// Transition modes (byte 19 of a queued segment): how a segment joins the
// one before it.
inline constexpr std::uint8_t kTransitionBlend = 0;
inline constexpr std::uint8_t kTransitionStop = 1;
inline constexpr std::uint8_t kTransitionOverlap = 2;

struct SegmentSpeedBlock {
  std::int32_t start_velocity = 0;
  std::int32_t driving_velocity = 0;  // a dwell's length in cycles
  std::int32_t acceleration = 0;
  std::int32_t deceleration = 0;
  std::int32_t decel_distance = 0;
  std::uint8_t valid = 0;
  std::uint8_t s_curve = 0;
};

struct PathSlot {
  SegmentSpeedBlock speed;
  GroupCommandRecord command{};
};

// One ring per group, allocated with the firmware (about 1.3 MB each).
struct PathArea {
  PathSlot ring[kMaxGroups][kPathSlots];
};

// Ring arithmetic with the range wrap of a selected range.
int FwNextPathIndex(const PathRingCounters& ring, int i);
int FwPrevPathIndex(const PathRingCounters& ring, int i);
// Steps back over output slots while the queue is not empty, never past
// the first slot. Nothing steps back over outputs yet; it completes the
// ring's arithmetic beside FwNextPathIndex and FwPrevPathIndex.
int FwPrevPathIndexSkipIo(const PathRingCounters& ring, const PathSlot* slots, int i);
// i + 1, wrapping after the last index.
inline int FwRingStep(int i) { return i >= kPathLastIndex ? 0 : i + 1; }

// Dwell segments: the channel runs the dwell's cycles with no motion.
void FwSetupDwellSegment(const GroupCommandRecord& command, GroupStatusBlock& status, const SpeedBlock& speed,
                         PathChannel& channel, GroupRecord& group, int channel_index);
void FwPathDwellStep(GroupStatusBlock& status, const GroupCommandRecord& command, GroupRecord& group,
                     PathChannel& channel, std::uint16_t step_result, int channel_index);

// Empties the ring (GPCMD_RESET_PATH and a group that becomes usable).
void FwResetPathRing(GroupRecord& group, GroupStatusBlock& status);

// The queue part of the status block: queued count, current slot + 1, the
// current slot's kind, arc-direction byte and axis count, and the free
// count (never below 0).
void FwUpdatePathStatus(GroupStatusBlock& status, const PathRingCounters& ring, const PathSlot* slots);

// One cycle of the segment that took over while the one before still
// runs beside it: a trapezoid whose own stop (or fall to the next
// segment) would start now holds the velocity it has for the cycle
// instead, so that the two never fall at once. Answers the step's result.
std::uint16_t FwStepTakingOver(PathChannel& channel);

}  // namespace simcard::fw
