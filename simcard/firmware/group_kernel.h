#pragma once
// The group kernel: the dispatcher of the commands posted for each group,
// the member list, the moves that run a segment on a path channel, their
// stops, velocity changes, pause and resume, the group passes of the motion
// update and the group half of the state publication.
//
// Like the axis kernel it is a short-lived view of one Firmware and keeps no
// state of its own: everything lives in the group records, the shadow block
// and the axis records.
//
// Results are MvxErrorCode values. A refused command leaves the group as it
// was, except for the events and error stops that a failed move check
// raises.
#include <cstdint>

#include "simcard/firmware/axis_record.h"
#include "simcard/firmware/fw_storage.h"
#include "simcard/firmware/group_record.h"
#include "simcard/firmware/shared_block.h"

namespace simcard::fw {

class Firmware;

class GroupKernel {
 public:
  explicit GroupKernel(Firmware& fw);

  // ---- The cycle ----
  // Firmware reset of the records of the existing groups.
  void ResetRecords();
  // FwDispatchGroupCommands: the deferred command of each group, else the
  // posted one; the result into the group's result word, the code cleared.
  void DispatchCommands();
  // The group passes of the motion update.
  void Housekeeping();
  void StepMovingGroups();
  void StepStoppingGroups();
  void PublishStates();

  // ---- Members ----
  FwResult FwAddGroupMember(int group, std::uint8_t axis);
  // The record and settings of a group that gets its first member, axis
  // `first`.
  void StartAfresh(int g, std::uint8_t first);
  // `by_command`: GPCMD_REMOVE_AXIS, which also makes the axis idle (unless
  // it is in error stop); the axis close leaves its state alone.
  FwResult FwRemoveGroupMember(int group, std::uint8_t axis, bool by_command);
  // The group whose member list (over the model's maximum per group) holds
  // the axis.
  bool FwFindAxisGroup(int axis, int& group) const;
  // Whether the group's first member-count entries hold the axis.
  bool FwIsGroupMember(int axis, int group) const;

  // ---- Stops, also used by the supervision ----
  FwResult FwGroupStopDec(int group);
  FwResult FwGroupStopEmg(int group);
  static bool StandsPaused(const GroupRecord& group);
  // A resumed group still rising from below its start velocity.
  static bool RisesFromBelowStart(const GroupRecord& group);
  // Two segments of a path overlap: the one that finishes falls to its end
  // while the next rises beside it.
  static bool HandingOver(const GroupRecord& group);
  static FwResult AbortMotion(GroupRecord& group);

  // ---- Velocity ----
  FwResult FwMoveChangeVel(int group, std::int32_t velocity);
  // The running segment of a plain path hands over to an overlapping next
  // one at its end.
  bool HandsOverAtEnd(int group) const;
  void TakeHandOverChangeRates(int group, SpeedBlock& block, std::int32_t velocity);
  // A resume of a path segment that was loaded while the pause held it.
  void TakeQueuedStartVelocity(int group, std::int32_t velocity);
  void LowerAtGroupRate(int group, const SpeedBlock& block, std::int32_t current, std::int32_t& velocity,
                        std::int32_t& ramp);

  // The velocity change of a running path; `next_end_mode` is the
  // transition of the slot after the running one (an overlapping next
  // segment keeps its hand-over only while the segment still decelerates
  // to its end).
  FwResult FwPathChangeVel(int group, std::int32_t velocity, std::uint8_t next_end_mode);

  // The end of one cycle of channel k of a group (single channel).
  void FwGroupEndOfCycle(int group, std::uint16_t finished, int channel_index);
  // The end of one cycle of two overlapping segments, c the active channel:
  // the path position, pulses and velocity are those of both channels.
  void FwGroupBlendEndOfCycle(int group, int active);

  // ---- The path ring (path_ring.cpp) ----
  FwResult FwAddPathSegment(int group, const GroupCommandRecord& c, const SpeedBlock& master);
  // GPCMD_ADD_PATH with its gate: the feature a segment needs by its kind
  // and transition.
  FwResult AddPathGated(int group, const GroupCommandRecord& c, const SpeedBlock& master);
  FwResult FwResetPath(int group);
  FwResult FwMovePath(int group);
  FwResult FwMoveSelPath(int group, const GroupCommandRecord& c);
  // Advances the current slot; false when the run has nothing left.
  bool FwAdvancePathRing(int group, bool first);
  // Loads the next runnable slot into the channel; false when the run has
  // no segment left.
  bool FwLoadNextSegment(int group, int channel_index, bool first);
  // Every cycle while the path runs: loads the next segment when the
  // active one has finished, or into the other channel as soon as an
  // armed overlap reaches its hand-over point; true when the channels
  // swapped (the loaded segment became the active one).
  bool FwPathBlendCheck(int group, int other, std::uint16_t finished);
  // Plans the deceleration that ends a running path: the stop of a blended
  // path, or the final braking of a look-ahead queue; during an overlap the
  // segment that took over is planned.
  void FwPlanChannelStop(int group, int active, int other);
  // The transition mode of the slot after the running one.
  std::uint8_t NextEndMode(int group) const;
  // The path steps of the moving-groups pass, after the channel step.
  void PathCycle(int group);

 private:
  // The robot moves run the common checks and start of a group move.
  friend class RobotKernel;
  FwResult Run(int group, std::uint8_t code, GroupCommandRecord& c);
  // One command of the dispatcher: its routine's result, or the code's
  // refusal when it has none or its feature is missing.
  FwResult DispatchOne(int group, std::uint8_t code, GroupCommandRecord& c);
  using SegmentSetup = void (*)(const GroupCommandRecord&, GroupStatusBlock&, const SpeedBlock&, PathChannel&,
                                GroupRecord&, int);
  FwResult MoveLine(int group, const GroupCommandRecord& c);
  // Arcs ('c', 'w') and helices ('p', 'y'): the plane members' starting
  // directions come from turning the start by `probe` x the angle rate.
  FwResult MoveArc(int group, const GroupCommandRecord& c, double probe, SegmentSetup setup);
  // Spatial arcs ('e', 'x').
  FwResult MoveArc3D(int group, const GroupCommandRecord& c);
  // The direction of each member's distance (0: it does not move).
  static void DistanceDirections(const GroupCommandRecord& c, std::uint8_t* directions);
  // The common checks of a group move; `dir_of_member` gives the starting
  // direction of each member that moves (0: it does not move).
  FwResult CheckMove(int group, const GroupCommandRecord& c, const std::uint8_t* directions);
  // Starts the segment on channel 0 with the kind's set-up; `directions`
  // are the members' starting directions.
  void StartMove(int group, const GroupCommandRecord& c, SegmentSetup setup, const std::uint8_t* directions);
  // A line, arc, helix or spatial arc moved on its own: started, then
  // fitted to its length where a jerk word is at its ceiling.
  void StartSingleMove(int group, const GroupCommandRecord& c, SegmentSetup setup, const std::uint8_t* directions);
  FwResult ResetError(int group);
  FwResult ChangeVel(int group);
  FwResult Pause(int group);
  FwResult Resume(int group);
  // The velocity change of the active channel; `path`: of a running path,
  // where a channel already decelerating keeps its ramp and only the
  // ratios change (the segments loaded next run at them).
  FwResult ChangeVelocity(int group, std::int32_t velocity, bool path);
  // The velocity a resume goes on at: the one a change by value held the
  // path at, else the programmed velocity times the resume ratio.
  std::int32_t ResumeVelocity(int group, double programmed) const;
  // The rest of a look-ahead queue planned again as it is resumed.
  void ReplanLookAheadResume(int group);
  bool InPathMode(int group) const;
  // The checks that open a path run, the path reset of the group, the
  // first load.
  FwResult CheckPathStart(int group);
  void ResetPathRun(int group, int first, int last, bool range, std::int32_t repeat);
  FwResult LoadFirstSegment(int group);
  // The end of a run whose loader found nothing left after the active
  // segment had finished; `done_owed`: that segment's end did not report
  // motion done.
  void EndPathRun(int group, bool done_owed);
  // The look-ahead fit of the queue's common driving velocity and braking
  // distance, and the search of the slot in which the braking begins, from
  // slot `last` back over `count` slots.
  void FitLookAhead(int group);
  void FindDecelSlot(int group, int last, int count);
  // A look-ahead run whose members come to rest before its end (at a
  // dwell, or after a braking that came to rest early): what is left is
  // planned again from rest on the length left.
  void ReplanFromRest(int group);
  // Whether the running slot lies before the look-ahead's deceleration slot
  // (there the path blends on without decelerating).
  bool BeforeDecelSlot(int group) const;
  // A line or direct move under look-ahead in channel k's command copy:
  // aimed from where the run stands at the segment's queued end and, unless
  // it ends at rest (the run's last, or one a dwell follows) or is the last
  // line queued, lengthened to a whole number of cycles at `velocity` so
  // that no cycle is cut short at its end.
  void StretchSegment(int group, int channel_index, std::int32_t velocity, bool ends_at_rest);
  // The set-up of a queued segment of a plain group in channel k by its
  // kind; a kind without a set-up runs as a dwell of no time.
  void SetupPlainSegment(int group, int channel_index, std::uint8_t kind);
  // The outputs an output slot sets, as the loader reaches it.
  void SetPathOutputs(int group, const GroupCommandRecord& c);
  // The S-curve percentage a plain group's channels are shaped with: the
  // group's own (0 for the robot: its first joint's).
  float ShapingPercent(int g);
  // The start of a motion's position bases: the channel's at the group's
  // path position, each member's at its own command position (with its
  // direction of motion when known).
  void ResetPositionBases(int group, const std::uint8_t* directions);
  // One profile step of the group's active channel, its path callback and
  // the end of its cycle.
  void StepActiveChannel(int group);
  // Both channels of an overlap: each steps (the active first), then both
  // callbacks, then the two-channel end of the cycle.
  void StepOverlappingChannels(int group);
  // One cycle of a group on the hand wheel (robot only).
  void StepHandWheel(int group);
  // Moves every member by the increments of channel k0 and, when k1 is 0 or
  // 1, of channel k1 too, and publishes the members' status.
  void MoveMembers(int group, int k0, int k1);
  // A junction whose finishing segment's cycle reached past its end: the
  // rest of that cycle's travel goes on into the segment just loaded (and
  // through the ones after it that it also reaches past), so that the
  // members move the cycle's whole travel. `done`: the channel that
  // finished.
  void CarryAcrossJunction(int group, int done);
  // A look-ahead braking that fell due in a cycle whose travel went on past
  // a junction, fitted again to the length left after it.
  void RefitBrakingAfterCarry(int group);
  // Whether channel k holds a segment just loaded to go on at speed from
  // the one before, into which travel can be carried.
  bool TakesCarry(int group, int k) const;
  // The deceleration distance of a segment in channel k whose velocity a
  // velocity change rescaled from the one it was `queued` with (its
  // velocity is also held to what its length can still stop from; an
  // S-curve's stop jerk is lowered for a wider span).
  void RescaleDeceleration(int group, int k, const GroupCommandRecord& c, const SpeedBlock& queued);
  // A path segment loaded into channel k after a velocity change (or a
  // pause) takes the velocity the change asked for, or its own times the
  // speed ratio, within the maximum velocity (`robot`: a robot segment,
  // fitted to its length when it is planned).
  void ApplyChangeToSegment(int group, int k, const GroupCommandRecord& c, bool lookahead, bool robot);
  // Whether every slot queued after the running one is passed over.
  bool OnlyPassedOverAhead(int group) const;
  // Adds channel k's member increments of this cycle to the members (whose
  // exact travel of the cycle so far is `exact_sum`).
  void AddMemberTravel(int group, int k, double* exact_sum);
  // Publishes every member's status (after a cycle whose publication
  // waited for the path's junction).
  void PublishMembers(int group);
  // Velocity change, pause and resume wait for the group's first cycle.
  bool Defer(int group, std::uint8_t code);

  // Access to the firmware.
  GroupRecord& Group(int group);
  const GroupRecord& Group(int group) const;
  GroupStatusBlock& Status(int group);
  const GroupStatusBlock& Status(int group) const;
  AxisCommandRecord& MasterCommand(int group);
  std::uint32_t& ResultWord(int group);
  void Raise(int group, std::uint32_t bits);
  int AxisCount() const;
  int GroupCount() const;

  Firmware& fw_;
  // The members of the group stepped now are published after its path's
  // junction (a path of a plain group).
  bool publish_later_ = false;
};

}  // namespace simcard::fw
