// The group kernel's cycle: dispatcher, member list, stops, error reset,
// the end of each channel cycle, the group passes of the motion update and
// the published group states.
#include "simcard/firmware/group_kernel.h"

#include <cstring>

#include "mvx/error_codes.h"
#include "platform/core/numeric.h"
#include "simcard/firmware/axis_kernel.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/following.h"
#include "simcard/firmware/path_ring.h"
#include "simcard/firmware/phase_kinds.h"
#include "simcard/firmware/robot.h"
#include "simcard/protocol/group_commands.h"

namespace simcard::fw {
namespace {

using platform::TruncToI32;

constexpr FwResult kOk = MVX_SUCCESS;

bool AtRest(std::uint16_t s) { return s == GP_STATE_READY || s == GP_STATE_ERROR_STOP; }
bool Running(std::uint16_t s) { return s == GP_STATE_MOVING || s == GP_STATE_STOPPING; }
// The constant-velocity events of a channel's motion word since the last
// cycle.
std::uint32_t ConstVelEdge(PathChannel& ch) {
  const bool now_const = (ch.motion_word & MW_CONST) != 0;
  const bool was_const = (ch.prev_motion_word & MW_CONST) != 0;
  ch.prev_motion_word = ch.motion_word;
  if (now_const && !was_const) return GP_EVENT_CONST_VEL_ENTERED;
  if (was_const && !now_const) return GP_EVENT_CONST_VEL_LEFT;
  return 0;
}

std::int64_t AbsPulses(std::int32_t p) { return p < 0 ? -static_cast<std::int64_t>(p) : p; }

// The feature bit a posted path segment needs, by its kind and end mode.
std::uint32_t AddPathGate(const GroupCommandRecord& c) {
  std::uint32_t gate = 0;
  if (c.segment_kind == GPCMD_MOVE_ARC) gate |= kGpGateArc;
  if (c.segment_kind == GPCMD_MOVE_HELIX) gate |= kGpGateHelix;
  if (c.sub_mode == 2) gate |= kGpGateOverlap;
  return gate;
}

// A path segment that runs on into the next keeps the velocity a change or
// a resume brought it to, as it keeps its load velocity: a cruise spread
// over the whole cycles left would make the path's velocity jump for the
// rest of the segment and back at its end.
void HoldRunOnCruise(const GroupRecord& G, PathChannel& ch) {
  if ((G.flags & GPF_PATH_RUNNING) == 0 || ch.decel_distance != 0 || (ch.motion_flags & AXF_CRUISE_PLANNED) != 0) {
    return;
  }
  if (ch.state != GP_STATE_MOVING || ch.callback == nullptr || ch.callback == &FwPathDwellStep) return;
  // A segment standing in it (a pause's rest) is left to its own plan,
  // which moves it on only when it has a velocity to move at.
  if (FwPhaseKind(ch.phase).section != PhaseSection::kConstant || ch.velocity <= 0.0f) return;
  ch.motion_flags |= AXF_CRUISE_PLANNED;
  ch.cruise_velocity = ch.velocity;
}

void ResetChannelForGroup(PathChannel& ch) {
  ch.motion_flags &= ~CHF_STOPPED_EARLY;
  ch.step_result = 1;
  ch.state = GP_STATE_READY;
  ch.path_mode = 0;
  ch.ext_drive_mode = 0;
}

}  // namespace

void Firmware::ResetGroupRecords() { GroupKernel(*this).ResetRecords(); }
void Firmware::DispatchGroupCommands() { GroupKernel(*this).DispatchCommands(); }
void Firmware::GroupHousekeeping() { GroupKernel(*this).Housekeeping(); }
void Firmware::StepMovingGroups() { GroupKernel(*this).StepMovingGroups(); }
void Firmware::StepStoppingGroups() { GroupKernel(*this).StepStoppingGroups(); }
void Firmware::PublishGroupStates() { GroupKernel(*this).PublishStates(); }

int Firmware::MovingGroupOf(int axis) const {
  int g = -1;
  // The kernel only reads here; it takes a mutable firmware for its other uses.
  if (!GroupKernel(const_cast<Firmware&>(*this)).FwFindAxisGroup(axis, g)) return -1;
  const GroupRecord& G = groups_[g];
  return Running(G.channel[G.active].state) ? g : -1;
}

void Firmware::InputStopGroup(int group, bool decelerate, std::int32_t deceleration) {
  GroupKernel k(*this);
  Params().group[group].in_stop_flag = 1;
  if (!decelerate) {
    k.FwGroupStopEmg(group);
    return;
  }
  for (PathChannel& ch : groups_[group].channel) {
    ch.image.speed.profile_type = 0;
    ch.image.speed.deceleration = deceleration;
  }
  k.FwGroupStopDec(group);
}

GroupKernel::GroupKernel(Firmware& fw) : fw_(fw) {}

GroupRecord& GroupKernel::Group(int g) { return fw_.groups_[g]; }
const GroupRecord& GroupKernel::Group(int g) const { return fw_.groups_[g]; }
GroupStatusBlock& GroupKernel::Status(int g) { return fw_.shadow_.group_status[g]; }
const GroupStatusBlock& GroupKernel::Status(int g) const { return fw_.shadow_.group_status[g]; }
std::uint32_t& GroupKernel::ResultWord(int g) { return fw_.shadow_.last_error.group[g]; }
void GroupKernel::Raise(int g, std::uint32_t bits) { fw_.RaiseGroupEvent(g, bits); }
int GroupKernel::AxisCount() const { return fw_.AxisCount(); }
int GroupKernel::GroupCount() const { return fw_.GroupCount(); }

AxisCommandRecord& GroupKernel::MasterCommand(int g) {
  // A group without members has no master; its moves are refused before
  // they read a speed block, and the one read here is the first axis's.
  const std::uint8_t m = Status(g).members[0];
  return fw_.shadow_.axis_command[m < AxisCount() ? m : 0];
}

// ---- The cycle ----

void GroupKernel::ResetRecords() {
  for (int g = 0; g < GroupCount(); ++g) {
    GroupRecord& G = Group(g);
    G = GroupRecord{};
    G.index = static_cast<std::uint8_t>(g);
    G.status = &Status(g);
    G.slots = fw_.paths_->ring[g];
    G.owner = &fw_;
  }
  fw_.robot_motion_ = RobotMotion{};
}

void GroupKernel::DispatchCommands() {
  for (int g = 0; g < GroupCount(); ++g) {
    GroupCommandRecord& c = fw_.shadow_.group_command[g];
    const std::uint8_t deferred = Group(g).deferred;
    if (deferred != 0) {
      // The command parked last cycle runs first; one the host posted
      // meanwhile runs after it (its result is the one the host reads), or,
      // when the parked one had to wait again, in the next cycle.
      ResultWord(g) = DispatchOne(g, deferred, c);
      if (c.code == 0 || Group(g).deferred != 0) continue;
    }
    if (c.code == 0) continue;
    ResultWord(g) = DispatchOne(g, c.code, c);
    c.code = 0;
  }
}

FwResult GroupKernel::DispatchOne(int g, std::uint8_t code, GroupCommandRecord& c) {
  const GroupCommandRow* row = FindGroupCommand(code);
  if (row == nullptr) return MVX_ERR_GP_INVALID_COMMAND;
  return (fw_.MotionFeatures() & row->gate) != row->gate ? MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED : Run(g, code, c);
}

FwResult GroupKernel::AddPathGated(int g, const GroupCommandRecord& c, const SpeedBlock& master) {
  const std::uint32_t gate = AddPathGate(c);
  if ((fw_.MotionFeatures() & gate) != gate) return MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED;
  return FwAddPathSegment(g, c, master);
}

FwResult GroupKernel::Run(int g, std::uint8_t code, GroupCommandRecord& c) {
  switch (code) {
    case GPCMD_MOVE_LINE:
    case GPCMD_MOVE_DIRECT:
      return MoveLine(g, c);
    case GPCMD_MOVE_ARC:
    case GPCMD_MOVE_ARC_W:
      return MoveArc(g, c, 1.0, &FwSetupArcSegment);
    case GPCMD_MOVE_HELIX:
    case GPCMD_MOVE_HELIX_Y:
      return MoveArc(g, c, 100.0, &FwSetupHelixSegment);
    case GPCMD_MOVE_3D_ARC:
    case GPCMD_MOVE_3D_ARC_V:
      return MoveArc3D(g, c);
    case GPCMD_STOP_DEC:
      return FwGroupStopDec(g);
    case GPCMD_STOP_EMG:
      return FwGroupStopEmg(g);
    case GPCMD_CHANGE_VEL:
      return ChangeVel(g);
    case GPCMD_ADD_AXIS:
      return FwAddGroupMember(g, c.axis_index);
    case GPCMD_REMOVE_AXIS:
      return FwRemoveGroupMember(g, c.axis_index, true);
    case GPCMD_RESET_ERROR:
      return ResetError(g);
    case GPCMD_PAUSE:
      return Pause(g);
    case GPCMD_RESUME:
      return Resume(g);
    case GPCMD_ADD_PATH:
      return AddPathGated(g, c, MasterCommand(g).speed);
    case GPCMD_RESET_PATH:
      return FwResetPath(g);
    case GPCMD_MOVE_PATH:
      return FwMovePath(g);
    case GPCMD_MOVE_SEL_PATH:
      return FwMoveSelPath(g, c);
    default:
      // The robot's commands and the group's external drive.
      return RobotKernel(fw_).Run(g, code, c);
  }
}

// ---- Members ----

bool GroupKernel::FwFindAxisGroup(int axis, int& group) const {
  const int places = fw_.MaxAxesPerGroup() < kMaxAxes ? fw_.MaxAxesPerGroup() : kMaxAxes;
  for (int g = 0; g < GroupCount(); ++g) {
    for (int i = 0; i < places; ++i) {
      if (Status(g).members[i] == axis) {
        group = g;
        return true;
      }
    }
  }
  return false;
}

bool GroupKernel::FwIsGroupMember(int axis, int group) const {
  if (group < 0 || group >= GroupCount()) return false;
  for (int i = 0; i < Group(group).member_count && i < kMaxAxes; ++i) {
    if (Status(group).members[i] == axis) return true;
  }
  return false;
}

FwResult GroupKernel::FwAddGroupMember(int g, std::uint8_t a) {
  GroupRecord& G = Group(g);
  GroupStatusBlock& st = Status(g);
  if (a >= AxisCount() || G.member_count >= fw_.MaxAxesPerGroup() || G.member_count >= kMaxAxes) {
    return MVX_ERR_GP_AXIS_CANNOT_BE_ADDED;
  }
  int holder = -1;
  if (FwFindAxisGroup(a, holder)) {
    return holder == g ? MVX_ERR_GP_AXIS_ALREADY_IN_GROUP : MVX_ERR_GP_AXIS_IN_OTHER_GROUP;
  }
  if (G.member_count == 0) StartAfresh(g, a);
  int at = 0;
  while (at < G.member_count && st.members[at] < a) ++at;
  for (int i = G.member_count; i > at; --i) {
    st.members[i] = st.members[i - 1];
    G.member_axis[i] = G.member_axis[i - 1];
  }
  st.members[at] = a;
  G.member_axis[at] = &fw_.axes_[a];
  ++G.member_count;
  for (PathChannel& ch : G.channel) ch.params = &fw_.params_.axis[st.members[0]];

  if (G.member_count == 1) {
    for (PathChannel& ch : G.channel) ch.state = GP_STATE_DISABLED;
    RobotKernel(fw_).MemberJoined(g);
  } else if (G.member_count == 2) {
    // The group becomes usable: a fresh start for its channels and ring.
    G.flags &= ~(GPF_STOP_ON_SEGMENT_END | GPF_PAUSED);
    for (PathChannel& ch : G.channel) ResetChannelForGroup(ch);
    G.speed_ratio = 1.0;
    G.resume_ratio = 1.0;
    FwResetPathRing(G, st);
  }
  return kOk;
}

void GroupKernel::StartAfresh(int g, std::uint8_t first) {
  // A group that gets its first member is a new group: nothing a group
  // closed before it left (its plane, blend time, look-ahead, S-curve
  // percentage, its channels' last motion, its ring) carries over. Its
  // S-curve percentage starts as its first member's, as the host's copy
  // does; the robot's own parameters stay.
  GroupRecord& G = Group(g);
  GroupRecord fresh;
  fresh.index = G.index;
  fresh.status = G.status;
  fresh.slots = G.slots;
  fresh.owner = G.owner;
  G = fresh;
  GroupParamBlock& p = fw_.Params().group[g];
  p.ref_plane = 0;
  p.blend_time = 0;
  p.sf_enable = 0;
  p.jerk_percent = fw_.Params().axis[first].jerk_percent;
  FwResetPathRing(G, Status(g));
}

FwResult GroupKernel::FwRemoveGroupMember(int g, std::uint8_t a, bool by_command) {
  GroupRecord& G = Group(g);
  GroupStatusBlock& st = Status(g);
  if (a >= AxisCount()) return MVX_ERR_GP_AXIS_NOT_FOUND;
  // Membership first: removing an axis that is not a member changes
  // nothing, its state included.
  int at = -1;
  for (int i = 0; i < G.member_count && i < kMaxAxes; ++i) {
    if (st.members[i] == a) at = i;
  }
  if (at < 0) return MVX_ERR_GP_AXIS_NOT_FOUND;
  AxisRecord& ax = fw_.axes_[a];
  if (by_command && ax.state != AXS_ERROR_STOP) ax.state = AXS_READY;
  // A coupling to the member ends before the member leaves.
  if (ax.follower != nullptr && ax.follower->index < AxisCount()) AxisKernel(fw_).FwEndFollowing(ax.follower->index);

  for (int i = at + 1; i < G.member_count; ++i) {
    st.members[i - 1] = st.members[i];
    G.member_axis[i - 1] = G.member_axis[i];
  }
  --G.member_count;
  st.members[G.member_count] = kNoMember;
  G.member_axis[G.member_count] = nullptr;
  if (G.member_count > 0) {
    for (PathChannel& ch : G.channel) ch.params = &fw_.params_.axis[st.members[0]];
  }
  if (G.member_count < 2) {
    for (PathChannel& ch : G.channel) ch.state = GP_STATE_DISABLED;
  }
  return kOk;
}

// ---- Stops and error reset ----

FwResult GroupKernel::FwGroupStopDec(int g) {
  GroupRecord& G = Group(g);
  if (AtRest(G.channel[G.active].state)) return kOk;
  if (!Running(G.channel[0].state) && !Running(G.channel[1].state)) return MVX_ERR_GP_INVALID_STATE;
  if (StandsPaused(G) || RisesFromBelowStart(G)) return AbortMotion(G);
  // A stop ends a pause with the motion: nothing is left to resume, also
  // where the stop runs on through a blended path's segments.
  G.flags &= ~GPF_PAUSED;
  bool stop_now = true;
  if (G.channel[0].path_mode == 1) {
    G.flags &= ~GPF_MORE_SEGMENTS;
    const bool last = (G.ring.flags & kRingLastBit) != 0;
    const std::uint8_t next = NextEndMode(g);
    const bool blended_on = !last && (next == kTransitionBlend || next == kTransitionOverlap);
    if ((G.flags & GPF_PATH_RUNNING) && (blended_on || HandingOver(G))) {
      // A blended continuation: the motion update brings the path to a
      // stop through the segments that follow. So does a hand-over under
      // way, whatever comes after it: the segment that finishes goes on
      // falling to its end, and the one that took over is held to the
      // stop's rate against it, then stops.
      G.flags |= GPF_STOP_ON_SEGMENT_END;
      stop_now = false;
    } else {
      // Any other end (also a mode no segment has) stops at once, so that
      // a stop always ends the path.
      G.flags &= ~GPF_PATH_RUNNING;
    }
  }
  if (stop_now) {
    for (PathChannel& ch : G.channel) ch.change_request = CHG_STOP;
  }
  G.channel[0].motion_flags |= CHF_STOPPED_EARLY;
  G.channel[0].path_mode = 0;
  return kOk;
}

bool GroupKernel::HandingOver(const GroupRecord& G) {
  return (G.flags & GPF_OVERLAP_ACTIVE) != 0 && G.channel[G.other].state == GP_STATE_MOVING &&
         G.channel[G.active].state == GP_STATE_MOVING;
}

// A group whose pause has brought it to rest, or below the start velocity,
// from which a stop's ramp would first step up to it.
bool GroupKernel::StandsPaused(const GroupRecord& G) {
  const PathChannel& ch = G.channel[G.active];
  return (G.flags & GPF_PAUSED) != 0 &&
         (ch.velocity == 0.0f || ch.velocity < static_cast<float>(ch.speed().start_velocity));
}

// A resume from rest, or from below the start velocity, rises through it:
// a stop's ramp from there would first step up to the start velocity, so
// the stop ends the motion where it is, as it would while paused. (Not the
// finishing segment of a hand-over, which falls beside the one taking over.)
bool GroupKernel::RisesFromBelowStart(const GroupRecord& G) {
  const PathChannel& ch = G.channel[G.active];
  return !HandingOver(G) && ch.state == GP_STATE_MOVING && ch.velocity > 0.0f &&
         ch.velocity < static_cast<float>(ch.speed().start_velocity);
}

// Ends the group's motion at once where it is: an emergency stop, and a
// decelerating stop of a group a pause has brought to rest or below the
// start velocity, or that a resume still raises from there (a ramp from
// there would step up to it and move on).
FwResult GroupKernel::AbortMotion(GroupRecord& G) {
  G.channel[0].motion_flags |= CHF_STOPPED_EARLY;
  G.flags &= ~(GPF_PATH_RUNNING | GPF_MORE_SEGMENTS | GPF_PAUSED);
  G.channel[0].path_mode = 0;
  for (PathChannel& ch : G.channel) ch.change_request = CHG_ABORT;
  return kOk;
}

FwResult GroupKernel::FwGroupStopEmg(int g) {
  GroupRecord& G = Group(g);
  if (!Running(G.channel[0].state) && !Running(G.channel[1].state)) return MVX_ERR_GP_INVALID_STATE;
  return AbortMotion(G);
}

FwResult GroupKernel::ResetError(int g) {
  GroupRecord& G = Group(g);
  AxisKernel axes(fw_);
  for (int i = 0; i < G.member_count; ++i) axes.FwResetError(Status(g).members[i]);
  G.channel[0].motion_flags &= ~CHF_STOPPED_EARLY;
  // Only a channel in error stop becomes ready: a moving channel made ready
  // would no longer be stepped and leave its members in group motion, and a
  // group of fewer than two members stays disabled.
  for (PathChannel& ch : G.channel) {
    if (ch.state == GP_STATE_ERROR_STOP) ch.state = GP_STATE_READY;
  }
  G.channel[0].path_mode = 0;
  // A group on the hand wheel follows it again from where it stands.
  RobotKernel(fw_).ReArmHandWheel(g, true);
  return kOk;
}

// ---- End of a channel cycle ----

void GroupKernel::FwGroupEndOfCycle(int g, std::uint16_t finished, int k) {
  GroupRecord& G = Group(g);
  PathChannel& ch = G.channel[k];
  GroupStatusBlock& st = Status(g);
  if (finished != 0) {
    ch.motion_flags &= ~CHF_KEEP_BASES;
    ch.state = GP_STATE_READY;
    for (int i = 0; i < G.member_count; ++i) {
      AxisRecord& m = *G.member_axis[i];
      if (m.motion_flags & AXF_ERROR_STOP) {
        m.state = AXS_ERROR_STOP;
        ch.state = GP_STATE_ERROR_STOP;
      } else {
        m.state = AXS_READY;
      }
    }
    if (AtRest(ch.state)) {
      // A segment that ends while a stop runs on through the path is not
      // the path's end.
      if ((G.flags & (GPF_MORE_SEGMENTS | GPF_STOP_ON_SEGMENT_END)) == 0) {
        // A motion that has ended is paused no more: a pause that came
        // while it ran onto its end leaves nothing to resume.
        G.flags &= ~GPF_PAUSED;
        Raise(g, GP_EVENT_MOTION_DONE);
      }
      if (ch.state == GP_STATE_ERROR_STOP) Raise(g, GP_EVENT_ERROR);
    }
  }
  if (const std::uint32_t edge = ConstVelEdge(ch)) Raise(g, edge);

  st.command_position =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(ch.position_base) + static_cast<std::uint32_t>(ch.position));
  st.cycle_pulses = static_cast<std::int16_t>(ch.cycle_pulses);
  st.command_velocity = TruncToI32(ch.velocity);
  if (ch.cycle_pulses > 0) st.direction = 1;
  if (ch.cycle_pulses < 0) st.direction = -1;
  G.remaining_path = static_cast<std::int32_t>(G.remaining_path - AbsPulses(ch.cycle_pulses));
  MoveMembers(g, k, -1);
}

void GroupKernel::FwGroupBlendEndOfCycle(int g, int c) {
  GroupRecord& G = Group(g);
  const int o = 1 - c;
  PathChannel& C = G.channel[c];
  PathChannel& O = G.channel[o];
  GroupStatusBlock& st = Status(g);
  bool ended = false;
  for (PathChannel* ch : {&C, &O}) {
    if (ch->step_result == 0 || !Running(ch->state)) continue;
    ch->motion_flags &= ~CHF_KEEP_BASES;
    ch->state = GP_STATE_READY;
    ended = true;
  }
  if (ended) {
    // A member stays in group motion while the other segment still moves
    // it; one in error stop stops both.
    const bool both_rest = AtRest(C.state) && AtRest(O.state);
    for (int i = 0; i < G.member_count; ++i) {
      AxisRecord& m = *G.member_axis[i];
      if (m.motion_flags & AXF_ERROR_STOP) {
        m.state = AXS_ERROR_STOP;
        C.state = O.state = GP_STATE_ERROR_STOP;
      } else if (both_rest) {
        m.state = AXS_READY;
      }
    }
    if (AtRest(C.state) && AtRest(O.state)) {
      G.flags &= ~(GPF_OVERLAP_ACTIVE | GPF_OVERLAP_ARMED);
      if ((G.flags & (GPF_MORE_SEGMENTS | GPF_STOP_ON_SEGMENT_END)) == 0) {
        G.flags &= ~GPF_PAUSED;
        Raise(g, GP_EVENT_MOTION_DONE);
      }
      if (C.state == GP_STATE_ERROR_STOP) Raise(g, GP_EVENT_ERROR);
    }
  }
  if (const std::uint32_t edge = ConstVelEdge(C)) Raise(g, edge);

  const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
  G.blend_offset = static_cast<std::int32_t>(u(C.position_base) + u(C.position) - u(O.position_base));
  st.command_position = static_cast<std::int32_t>(u(O.position) + u(G.blend_offset) + u(O.position_base));
  const std::int32_t pulses = C.cycle_pulses + O.cycle_pulses;
  st.cycle_pulses = static_cast<std::int16_t>(pulses);
  st.command_velocity = TruncToI32(C.velocity + O.velocity);
  if (pulses > 0) st.direction = 1;
  if (pulses < 0) st.direction = -1;
  G.remaining_path =
      static_cast<std::int32_t>(G.remaining_path - AbsPulses(C.cycle_pulses) - AbsPulses(O.cycle_pulses));
  // The segment that took over goes on from where the finished one ended.
  if (C.step_result != 0) O.position_base = static_cast<std::int32_t>(u(O.position_base) + u(G.blend_offset));
  MoveMembers(g, c, o);
}

void GroupKernel::MoveMembers(int g, int k0, int k1) {
  GroupRecord& G = Group(g);
  AxisKernel axes(fw_);
  for (int i = 0; i < G.member_count; ++i) {
    AxisRecord& m = *G.member_axis[i];
    std::int32_t inc = G.members.increment[k0][i];
    double exact = G.members.exact_increment[k0][i];
    if (k1 >= 0) {
      inc += G.members.increment[k1][i];
      exact += G.members.exact_increment[k1][i];
    }
    m.cycle_pulses = inc;
    // The supervision checks the limits of the way a member moves; on an
    // arc that way turns.
    if (inc > 0) m.speed().direction = 1;
    if (inc < 0) m.speed().direction = 0xFF;
    m.position = static_cast<std::int32_t>(static_cast<std::uint32_t>(m.position) + static_cast<std::uint32_t>(inc));
    m.exact_position += exact;
    m.tangent_path[0] += exact;
    m.velocity = static_cast<float>(exact < 0 ? -exact * 1000.0 : exact * 1000.0);
    if (!publish_later_) axes.FwUpdateAxisPosition(Status(g).members[i]);
  }
}

void GroupKernel::PublishMembers(int g) {
  AxisKernel axes(fw_);
  for (int i = 0; i < Group(g).member_count; ++i) axes.FwUpdateAxisPosition(Status(g).members[i]);
}

// ---- The motion update's group passes ----

void GroupKernel::Housekeeping() {
  for (int g = 0; g < GroupCount(); ++g) {
    GroupRecord& G = Group(g);
    GroupStatusBlock& st = Status(g);
    const bool c = AtRest(G.channel[0].state);
    const bool d = AtRest(G.channel[1].state);
    for (int k = 0; k < 2; ++k) {
      if (!(k == 0 ? c : d)) continue;
      G.channel[k].velocity = 0.0f;
      G.channel[k].cycle_pulses = 0;
    }
    if (c && d) {
      st.command_velocity = 0;
      st.cycle_pulses = 0;
      const std::uint8_t mode = G.channel[0].ext_drive_mode;
      if (mode == 7 || mode == 8 || mode == 9) G.channel[0].ext_drive_mode = 0;
      G.channel[0].state = G.channel[G.active].state;
    }
    if ((G.flags & GPF_OVERLAP_ACTIVE) == 0 && (c || d)) {
      st.command_velocity = 0;
      st.cycle_pulses = 0;
    }
    // The start of a segment on channel 0 is remembered (its register
    // update at a motion start is the pulse generator's, not modelled).
    G.channel[0].prev_step_result = G.channel[0].step_result;
  }
}

void GroupKernel::StepMovingGroups() {
  for (int g = 0; g < GroupCount(); ++g) {
    GroupRecord& G = Group(g);
    if (G.channel[0].state != GP_STATE_MOVING && G.channel[1].state != GP_STATE_MOVING) continue;
    publish_later_ = (G.flags & GPF_PATH_RUNNING) != 0 && !RobotKernel(fw_).IsRobotGroup(g);
    if (G.flags & GPF_OVERLAP_ACTIVE) {
      StepOverlappingChannels(g);
    } else {
      StepActiveChannel(g);
    }
    G.flags |= GPF_CYCLE_DONE;
    PathCycle(g);
    if (publish_later_) PublishMembers(g);
    publish_later_ = false;
  }
}

void GroupKernel::StepStoppingGroups() {
  // Records beyond the model's groups stay in their reset state (disabled).
  for (int g = 0; g < GroupCount(); ++g) {
    GroupRecord& G = Group(g);
    if (G.channel[0].state != GP_STATE_STOPPING && G.channel[1].state != GP_STATE_STOPPING) continue;
    if (G.channel[0].ext_drive_mode == kGpExtMpg) {
      // Only the robot has a way to move on the wheel; another group holds.
      if (RobotKernel(fw_).IsRobotGroup(g)) StepHandWheel(g);
      continue;
    }
    StepActiveChannel(g);
  }
}

// Channel 0 of a group on the hand wheel follows the card's external pulse
// input as a gear at its ratio, in step from the cycle it was armed (the
// input has no velocity to catch up with), and its path callback moves the
// robot by the distance followed so far. A stop ends the following at once
// where the robot stands: the wheel gives the only motion there is.
void GroupKernel::StepHandWheel(int g) {
  GroupRecord& G = Group(g);
  PathChannel& ch = G.channel[0];
  const std::uint8_t request = ch.change_request;
  ch.change_request = CHG_NONE;
  ch.prev_position = ch.position;
  std::uint16_t finished = 0;
  if (request == CHG_STOP || request == CHG_ABORT || request == CHG_STOP_DEC) {
    ch.cycle_pulses = 0;
    ch.velocity = 0.0f;
    ch.phase = PH_IDLE;
    finished = 1;
  } else {
    const std::int32_t e = FwGearOutput(ch.image.follow.ratio, static_cast<std::int8_t>(ch.speed().direction),
                                        fw_.shadow_.device_status.actual_position, ch.wheel_reference);
    ch.cycle_pulses =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(e) - static_cast<std::uint32_t>(ch.position));
    ch.position = e;
    ch.exact_position = e;
    ch.velocity = static_cast<float>(AbsPulses(ch.cycle_pulses)) * 1000.0f;
  }
  ch.step_result = static_cast<std::uint8_t>(finished);
  if (ch.callback != nullptr) ch.callback(Status(g), G.command[0], G, ch, finished, 0);
  FwGroupEndOfCycle(g, finished, 0);
}

void GroupKernel::StepActiveChannel(int g) {
  GroupRecord& G = Group(g);
  const int a = G.active;
  PathChannel& ch = G.channel[a];
  const std::uint16_t r = FwProfileStep(ch, nullptr);
  ch.step_result = static_cast<std::uint8_t>(r);
  HoldRunOnCruise(G, ch);
  if (ch.callback != nullptr) ch.callback(Status(g), G.command[a], G, ch, r, a);
  FwGroupEndOfCycle(g, r, a);
}

void GroupKernel::StepOverlappingChannels(int g) {
  GroupRecord& G = Group(g);
  const int a = G.active;
  std::uint16_t r[2] = {0, 0};
  for (const int k : {a, 1 - a}) {
    PathChannel& ch = G.channel[k];
    if (!Running(ch.state)) {
      // A segment that has already ended moves nothing more.
      ch.step_result = 0;
      ch.cycle_pulses = 0;
      ch.velocity = 0.0f;
      for (int i = 0; i < kMaxAxes; ++i) {
        G.members.increment[k][i] = 0;
        G.members.exact_increment[k][i] = 0.0;
      }
      continue;
    }
    // The segment that took over runs its final ramp only once the one
    // before has ended.
    const bool beside = k != a && Running(G.channel[a].state);
    r[k] = beside ? FwStepTakingOver(ch) : FwProfileStep(ch, nullptr);
    ch.step_result = static_cast<std::uint8_t>(r[k]);
  }
  for (int k = 0; k < 2; ++k) {
    PathChannel& ch = G.channel[k];
    if (Running(ch.state) && ch.callback != nullptr) ch.callback(Status(g), G.command[k], G, ch, r[k], k);
  }
  FwGroupBlendEndOfCycle(g, a);
}

std::uint16_t FwPublishedGroupState(const GroupRecord& G) {
  const PathChannel& ch0 = G.channel[0];
  // During an overlap the group shows the segment that took over while it
  // runs; one that ends first leaves the segment it overlapped still in
  // its deceleration, and the group moving until that has ended too.
  const PathChannel& taking_over = G.channel[G.other];
  const bool overlap = (G.flags & GPF_OVERLAP_ACTIVE) != 0 && Running(taking_over.state);
  const PathChannel& act = overlap ? taking_over : G.channel[G.active];
  const std::uint16_t s = act.state;
  std::uint16_t n;
  switch (s) {
    case GP_STATE_DISABLED: n = GP_PUB_DISABLED; break;
    case GP_STATE_READY: n = GP_PUB_READY; break;
    case GP_STATE_MOVING:
    case 0x400: n = GP_PUB_MOVING; break;
    case GP_STATE_STOPPING: n = GP_PUB_PAUSED; break;
    case GP_STATE_ERROR_STOP: n = GP_PUB_ERROR_STOP; break;
    default: n = GP_PUB_UNKNOWN; break;
  }
  if ((ch0.motion_flags & CHF_STOPPED_EARLY) && (s == GP_STATE_MOVING || s == GP_STATE_STOPPING)) n = GP_PUB_STOPPING;
  if (ch0.path_mode == 1 && s != GP_STATE_DISABLED && s != GP_STATE_READY && s != GP_STATE_ERROR_STOP) {
    n = GP_PUB_PATH;
  }
  if (ch0.ext_drive_mode == kGpExtJog && ch0.state != GP_STATE_ERROR_STOP) {
    n = ch0.state == GP_STATE_MOVING ? GP_PUB_EXT_JOG_MOVING : GP_PUB_EXT_JOG;
  }
  if (ch0.ext_drive_mode == kGpExtMpg && ch0.state != GP_STATE_ERROR_STOP) n = GP_PUB_EXT_MPG;
  if ((G.flags & GPF_PAUSED) && (n == GP_PUB_MOVING || n == GP_PUB_PATH) && act.velocity == 0.0f) n = GP_PUB_PAUSED;
  return n;
}

void GroupKernel::PublishStates() {
  for (int g = 0; g < GroupCount(); ++g) Status(g).state = FwPublishedGroupState(Group(g));
}

}  // namespace simcard::fw
