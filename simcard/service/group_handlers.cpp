/*
 * Serves the group requests: finds the group a client names, checks its members, turns the request
 * record into a firmware group command and keeps the service's group table in step with the card.
 * Commands and membership changes hold bookkeeping_lock for the whole exchange and add the records
 * write lock just while members change, so status reads under the read lock are not held up by a
 * mailbox wait. Speeds are stored in the group first and sent from there. Path segments go to the
 * firmware's queue directly instead of through the mailbox.
 */
#include "simcard/service/group_handlers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "mvx/error_codes.h"
#include "mvx/states.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/group_commands.h"
#include "simcard/protocol/requests.h"
#include "simcard/service/request_record.h"

namespace simcard::service {
namespace {

// The bytes of `n` words from an array field of a request record on; the
// words of a shorter array run on into the fields behind it, as the record
// carries them (a 3-D arc's three end words are followed by its centre).
template <typename Rec, typename Field>
void CopyWords(void* to, const Rec& r, const Field& field, unsigned n) {
  const auto* base = reinterpret_cast<const unsigned char*>(&r);
  const auto* at = reinterpret_cast<const unsigned char*>(&field);
  // The bytes from the field to the end of the record. A count that would run past it is cut here,
  // so the field must be a reference into r itself; a copy would make the subtraction meaningless.
  const std::size_t room = sizeof(Rec) - static_cast<std::size_t>(at - base);
  std::memcpy(to, at, std::min<std::size_t>(4u * n, room));
}

// The speed block of a move request or a path segment, by the names they share.
template <typename Rec>
void TakeGroupSpeed(const Rec& r, GroupSpeedParams& s) {
  // These values stay in the group after the command. A later velocity change or selected path run
  // is posted with whatever the last move or segment left here, apart from the words it sets
  // itself.
  s.start_vel = static_cast<std::int32_t>(r.start_vel);
  s.drive_vel = static_cast<std::int32_t>(r.drive_vel);
  s.trap_acc = static_cast<std::int32_t>(r.acc);
  s.trap_dec = static_cast<std::int32_t>(r.dec);
  s.s_acc = static_cast<std::int32_t>(r.acc_jerk);
  s.s_dec = static_cast<std::int32_t>(r.dec_jerk);
  s.decel_distance = static_cast<std::int32_t>(r.dec_distance);
}

// The fields in which the move requests differ: the line's distances and
// length, the 3-D arc's axis count and normal.
const auto& EndsOf(const GpMoveRequest& r) { return r.distance; }
// A GpMoveRequest prefers the plain overload above and every other record lands here. The result
// has to stay a reference, because CopyWords measures its distance from the start of the record.
template <typename Rec>
const auto& EndsOf(const Rec& r) { return r.end; }
std::uint32_t LengthOf(const GpMoveRequest& r) { return r.length; }
template <typename Rec>
std::uint32_t LengthOf(const Rec& r) { return static_cast<std::uint32_t>(r.arc_length); }
const auto& RatiosOf(const Gp3DArcRequest& r) { return r.normal; }
// A 3-D arc thus sends its normal in the command's ratio words, where the other moves send their
// ratios.
template <typename Rec>
const auto& RatiosOf(const Rec& r) { return r.ratio; }
// The axis count is read as its low byte.
std::uint8_t CountOf(const Gp3DArcRequest& r) { return static_cast<std::uint8_t>(r.axis_count); }
// A word of 0x0102 is taken as 2, so PostMove checks the byte it will send and not the full word.
template <typename Rec>
std::uint8_t CountOf(const Rec& r) { return static_cast<std::uint8_t>(r.member_count); }

// Pointer arithmetic on the card's table: g must be an element of dev.groups. A local copy of a
// group would give a meaningless index.
unsigned GroupIndex(const DeviceContext& dev, const GroupContext& g) {
  return static_cast<unsigned>(&g - dev.groups);
}

// Capped at the size of the members array, so that loops over the members stay inside it whatever
// the record says.
unsigned MemberCount(const GroupContext& g) { return std::min<unsigned>(g.member_count, kMaxGroupMembers); }

// HandleGpAddAxis keeps members in ascending axis order, so in a group it filled the master is the
// lowest axis. An empty group answers axis 0.
unsigned MasterOf(const GroupContext& g) { return g.member_count > 0 ? g.members[0].axis : 0; }

// The group entries begin at index 8. The handlers here set an entry to 1 or 0, so a connection
// counts once in a group's open_count however often it opens the group.
std::uint32_t& OpenCount(ApContext* ap, unsigned group) { return ap->open_counts[8 + group]; }

// The group of the request, checked, with the bookkeeping lock taken for
// the rest of the handler.
struct LockedGroup {
  // Must stay the first member: braced initialisation runs in declaration order, so the lock is
  // held before RequestGroup looks at the table.
  std::unique_lock<std::recursive_mutex> lock;
  GroupContext* group = nullptr;
};
// A null group means that the status is already set and the caller just returns. An unknown id is
// reported ahead of a missing mailbox or shared block, because that test runs for a resolved group
// alone.
LockedGroup TakeGroup(DeviceContext& dev, IoRequest& req) {
  LockedGroup g{std::unique_lock<std::recursive_mutex>(dev.bookkeeping_lock), RequestGroup(dev, req)};
  if (g.group != nullptr && (dev.mailbox == nullptr || dev.shared_block == nullptr)) {
    req.SetStatus(0x800000D3u);
    g.group = nullptr;
  }
  return g;
}

// The group of a status read, checked, with the records read-locked for the
// rest of the handler: reads of other connections go on beside it.
struct ReadGroup {
  // First for the same reason as in LockedGroup: the read lock has to be held before the group is
  // looked up.
  RecordsReadLock lock;
  GroupContext* group = nullptr;
};
ReadGroup TakeGroupToRead(DeviceContext& dev, IoRequest& req) {
  ReadGroup g{RecordsReadLock(dev.records_lock), RequestGroup(dev, req)};
  // A read needs no mailbox, so a card without one can still answer from its shared block.
  if (g.group != nullptr && dev.shared_block == nullptr) {
    req.SetStatus(0x800000D3u);
    g.group = nullptr;
  }
  return g;
}

// Posts a group command built in `tmpl` through the group's master axis at
// the group's speed.
std::uint32_t Send(DeviceContext& dev, const GroupContext& g, fw::GroupCommandRecord& tmpl, std::uint8_t code) {
  // The speeds come from the group and not from tmpl, so a caller with new speeds must store them
  // in g.speed before this call.
  tmpl.code = code;
  return dev.mailbox->SendGroupCommand(&tmpl, GroupIndex(dev, g), MasterOf(g), g.speed);
}

// A command without fields, to a group of at least `min_members` members.
void SendPlain(DeviceContext& dev, IoRequest& req, std::uint8_t code, unsigned min_members) {
  LockedGroup g = TakeGroup(dev, req);
  if (g.group == nullptr) return;
  // A minimum of 0 lets even an empty group through; with a minimum of 2, a group of one member is
  // refused and nothing is sent.
  if (MemberCount(*g.group) < min_members) {
    req.SetStatus(MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
    return;
  }
  req.SetStatus(SendGroupCode(&dev, GroupIndex(dev, *g.group), code));
}

// Empties a group record: no members, no opens, free again.
void Dissolve(DeviceContext& dev, GroupContext& g) {
  RecordsWriteLock records(dev.records_lock);
  // Kept aside because the fresh record below wipes the index along with the members, speeds and
  // open count. Free is then set to 1 so that HandleGpAddAxis can hand the record out again.
  const std::uint8_t index = g.index;
  g = GroupContext{};
  g.index = index;
  g.free = 1;
}

}  // namespace

// Turns one move request into one group command. The rule is tested against the group's own member
// count, while the count in the request decides how many end and ratio words are copied. Both
// tests come before the speeds are stored, so a move refused for its count leaves the group's
// speeds as they were.
template <typename Rec>
void PostMove(DeviceContext& dev, IoRequest& req, const MoveRule& rule, std::uint8_t code, std::uint8_t variant) {
  LockedGroup g = TakeGroup(dev, req);
  if (g.group == nullptr) return;
  const Rec r = RequestRecord<Rec>(req);
  const unsigned members = MemberCount(*g.group);
  // The axis count indexes arrays of eight words on both sides.
  const unsigned n = CountOf(r);
  // With kHelixRule, a group of 2 members is refused. With kCircularRule, a group of 5 is refused
  // on a card that allows 4 per group, while kLineRule would accept it.
  if (members < rule.min_members || (rule.up_to_maximum && members > dev.max_axes_per_group) ||
      n > kMaxGroupMembers) {
    req.SetStatus(MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
    return;
  }
  TakeGroupSpeed(r, g.group->speed);
  fw::GroupCommandRecord tmpl{};
  tmpl.axis_count = static_cast<std::uint8_t>(n);
  CopyWords(tmpl.end, r, EndsOf(r), n);
  tmpl.path_length = LengthOf(r);
  CopyWords(tmpl.ratio, r, RatiosOf(r), n);
  // A line has no arc fields: they stay zero in its command, and the variant argument is not used.
  if constexpr (!std::is_same_v<Rec, GpMoveRequest>) {
    // The radius travels as its bit pattern; a numeric cast could change the value.
    tmpl.value = std::bit_cast<std::uint32_t>(r.radius);
    tmpl.angle_per_unit = r.inverse_radius;
    tmpl.arc_direction = static_cast<std::uint8_t>(r.direction);
    // A circle with a count of 2 sends two centre words and leaves the third 0, and with a count
    // of 5 it sends three. A helix sends three whatever its count.
    const unsigned centres = rule.centre_by_count ? std::min(n, 3u) : 3u;
    CopyWords(tmpl.centre, r, r.center, centres);
    tmpl.axis_index = variant;
  }
  req.SetStatus(Send(dev, *g.group, tmpl, code));
}

// The template's body is in this source file, so other units can link just the record types
// instantiated here. A new kind of move request needs its own line.
template void PostMove<GpMoveRequest>(DeviceContext&, IoRequest&, const MoveRule&, std::uint8_t, std::uint8_t);
template void PostMove<GpArcRequest>(DeviceContext&, IoRequest&, const MoveRule&, std::uint8_t, std::uint8_t);
template void PostMove<GpHelixRequest>(DeviceContext&, IoRequest&, const MoveRule&, std::uint8_t, std::uint8_t);
template void PostMove<Gp3DArcRequest>(DeviceContext&, IoRequest&, const MoveRule&, std::uint8_t, std::uint8_t);

// ---------------------------------------------------------------- membership

void HandleGpAddAxis(DeviceContext& dev, IoRequest& req) {
  // Either joins the group named by the token or, for a token of 0, takes an unused one. The
  // firmware is asked first and the table changes after it agrees, the reverse of HandleGpRemAxis.
  unsigned axis;
  if (!RequestAxis(dev, req, &axis)) return;
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  GpAddAxisRequest r = RequestRecord<GpAddAxisRequest>(req);
  unsigned holder;
  // An axis belongs to one group at a time. If it already has one, the reply carries that group's
  // index with a warning, and nothing is changed, even when the request named the same group.
  if (FindAxisInGroup(&dev, axis, &holder, nullptr)) {
    req.SetStatus(MVX_WARN_AXIS_ALREADY_IN_GROUP);
    r.group_index = holder;
    PutReply(req, r, r.group_index);
    return;
  }
  GroupContext* g = nullptr;
  const std::uint64_t id = r.group_token;
  if (id != 0) {
    g = FindGroupById(dev, id);
    if (g == nullptr) {
      req.SetStatus(MVX_ERR_INVALID_GROUP_HANDLE);
      return;
    }
  } else {
    // The first record that is both empty and free wins. A group that a client opened while it was
    // empty has free at 0 and is passed over.
    for (unsigned i = 0; i < dev.group_count && g == nullptr; ++i) {
      if (dev.groups[i].member_count == 0 && dev.groups[i].free != 0) g = &dev.groups[i];
    }
    if (g == nullptr) {
      req.SetStatus(MVX_ERR_FAILED_ALLOCATE_GROUP_ID);
      return;
    }
    // The new group counts as opened by this connection.
    if (req.ap != nullptr && OpenCount(req.ap, GroupIndex(dev, *g)) == 0) {
      OpenCount(req.ap, GroupIndex(dev, *g)) = 1;
      ++g->open_count;
    }
    // Put into the reply before the member limit and the firmware are asked, so the id is there
    // even when the add fails afterwards.
    r.group_token = ServiceGroupIdOf(GroupIndex(dev, *g));
    PutReply(req, r, r.group_token);
  }
  const unsigned gi = GroupIndex(dev, *g);
  r.group_index = gi;
  PutReply(req, r, r.group_index);
  const unsigned n = MemberCount(*g);
  if (n >= dev.max_axes_per_group) {
    req.SetStatus(MVX_ERR_AXIS_CANNOT_SET_INTO_GROUP);
    return;
  }
  if (dev.mailbox == nullptr) {
    req.SetStatus(0x800000D3u);
    return;
  }
  const std::uint32_t status = SendGroupCode(&dev, gi, GPCMD_ADD_AXIS, static_cast<std::uint8_t>(axis));
  req.SetStatus(status);
  if (status != MVX_SUCCESS) return;
  // Taken after the firmware's answer, so that status reads do not wait for the mailbox. The
  // bookkeeping lock has kept n and the members unchanged since they were read.
  RecordsWriteLock records(dev.records_lock);
  // Finds the slot that keeps the members in ascending order, then shifts from the end so that no
  // member is overwritten. With axes 0, 2 and 5 held, axis 3 gets slot 2 and axis 5 moves to slot
  // 3.
  unsigned at = 0;
  while (at < n && g->members[at].axis < axis) ++at;
  for (unsigned i = n; i > at; --i) g->members[i] = g->members[i - 1];
  g->members[at] = GroupMember{r.device_number, static_cast<std::uint16_t>(axis), r.axis_token};
  g->member_count = static_cast<std::uint16_t>(n + 1);
  g->kind = kGroupInterpolation;
  g->free = 0;
}

// Takes the member out of the table first, then tells the firmware, and restores the record if the
// command fails. The bookkeeping lock spans all three steps, but a status read in between can see
// the shorter group.
void HandleGpRemAxis(DeviceContext& dev, IoRequest& req) {
  LockedGroup g = TakeGroup(dev, req);
  if (g.group == nullptr) return;
  GroupContext& group = *g.group;
  const unsigned n = MemberCount(group);
  if (n == 0) {
    req.SetStatus(MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
    return;
  }
  const GpCmdRequest r = RequestRecord<GpCmdRequest>(req);
  const std::uint16_t axis = r.axis;
  const std::uint32_t device_number = r.device_number;
  // A value of n stands for not found. Axis and device number must both match, so a request with
  // the right axis but another device number finds nothing.
  unsigned at = n;
  for (unsigned i = 0; i < n && at == n; ++i) {
    if (group.members[i].axis == axis && group.members[i].device_number == device_number) at = i;
  }
  if (at == n) {
    req.SetStatus(MVX_ERR_CANNOT_FIND_AXIS_IN_GROUP);
    return;
  }
  // The whole record is copied, so that a rollback also brings back the order of the members.
  const GroupContext before = group;
  {
    RecordsWriteLock records(dev.records_lock);
    // Closes the gap: with axes 1, 3 and 6 held, removing 3 moves 6 to slot 1, clears slot 2 and
    // leaves a count of 2. Removing axis 1 instead would make axis 3 the master before the command
    // is sent.
    for (unsigned i = at + 1; i < n; ++i) group.members[i - 1] = group.members[i];
    const unsigned last = std::min<unsigned>(dev.max_axes_per_group, kMaxGroupMembers);
    if (last > 0) group.members[last - 1] = GroupMember{};
    group.members[n - 1] = GroupMember{};
    group.member_count = static_cast<std::uint16_t>(n - 1);
  }
  // The service's table has already let the member go: a card that no
  // longer holds it (its axis closed) agrees, so only a command the firmware
  // never took keeps the member.
  const std::uint32_t status = SendGroupCode(&dev, GroupIndex(dev, group), GPCMD_REMOVE_AXIS,
                                             static_cast<std::uint8_t>(axis), CommandReply::kAcknowledgement);
  req.SetStatus(status);
  // The firmware did not take it: both sides keep the member, so that they
  // agree on the master whose record carries the speed block.
  if (status != MVX_SUCCESS) {
    RecordsWriteLock records(dev.records_lock);
    group = before;
  }
}

// Ends this connection's hold on the group. A connection that does not have it open gets status 0
// and changes nothing, one of several openers just gives up its count, and the last one removes
// the members from the card and frees the record.
void HandleGpClose(DeviceContext& dev, IoRequest& req) {
  LockedGroup g = TakeGroup(dev, req);
  if (g.group == nullptr) return;
  GroupContext& group = *g.group;
  const unsigned gi = GroupIndex(dev, group);
  if (req.ap == nullptr || OpenCount(req.ap, gi) == 0) return;  // not this client's group
  // Other connections that opened the group keep it.
  if (group.open_count > 1) {
    --group.open_count;
    OpenCount(req.ap, gi) = 0;
    return;
  }
  const unsigned n = MemberCount(group);
  // The table is left alone until the card has let all members go. If one removal fails, the
  // members and open counts stay, so the client can close again; removals that were already taken
  // are then repeated.
  for (unsigned i = 0; i < n; ++i) {
    const std::uint32_t status =
        SendGroupCode(&dev, gi, GPCMD_REMOVE_AXIS, static_cast<std::uint8_t>(group.members[i].axis),
                      CommandReply::kAcknowledgement);
    if (status != MVX_SUCCESS) {
      req.SetStatus(status);
      return;
    }
  }
  Dissolve(dev, group);
  OpenCount(req.ap, gi) = 0;
}

// Opens by plain index, the way for a client to obtain the id that the other group requests need.
// The group may be empty.
void HandleGpOpen(DeviceContext& dev, IoRequest& req) {
  GpOpenRequest r = RequestRecord<GpOpenRequest>(req);
  const std::uint32_t index = r.group_index;
  if (index >= dev.group_count || index >= kMaxGroups) {
    req.SetStatus(MVX_ERR_INVALID_GROUP_HANDLE);
    return;
  }
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  GroupContext& group = dev.groups[index];
  // Opening again from the same connection does not raise the count, which matches HandleGpClose
  // giving up one count per connection.
  if (req.ap != nullptr && OpenCount(req.ap, index) == 0) {
    OpenCount(req.ap, index) = 1;
    ++group.open_count;
  }
  const unsigned n = MemberCount(group);
  r.member_count = n;
  PutReply(req, r, r.member_count);
  // Axes 0 and 2 set bits 0 and 2. The remainder keeps the shift below the width of the word,
  // beyond which it would be undefined.
  for (unsigned i = 0; i < n; ++i) r.member_mask |= 1u << (group.members[i].axis % 32);
  PutReply(req, r, r.member_mask);
  RecordsWriteLock records(dev.records_lock);
  // Keeps HandleGpAddAxis from giving this group to a client that asks for a new one, even while
  // it has no members.
  group.free = 0;
  r.group_token = ServiceGroupIdOf(index);
  PutReply(req, r, r.group_token);
}

// ---------------------------------------------------------------- status reads

void HandleGpGetState(DeviceContext& dev, IoRequest& req) {
  ReadGroup g = TakeGroupToRead(dev, req);
  if (g.group == nullptr) return;
  const unsigned gi = GroupIndex(dev, *g.group);
  std::uint16_t state = fw::SharedField(dev.shared_block->group_status[gi].state);
  // A ready state is answered as busy while bit 1 of the group's handshake is set. Other states
  // pass through unchanged.
  if (state == MVX_GP_STATE_READY && (fw::HandshakeState(dev.shared_block->group_handshake[gi]) & 2u) != 0) {
    state = MVX_GP_STATE_BUSY;
  }
  GpStateRequest r = RequestRecord<GpStateRequest>(req);
  r.state = state;
  PutReply(req, r, r.state);
}

void HandleGpGetCmdVel(DeviceContext& dev, IoRequest& req) {
  ReadGroup g = TakeGroupToRead(dev, req);
  if (g.group == nullptr) return;
  // An empty group or a single axis is refused here, although the position read below accepts
  // both.
  if (MemberCount(*g.group) <= 1) {
    req.SetStatus(MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
    return;
  }
  const unsigned gi = GroupIndex(dev, *g.group);
  GpCmdVelRequest r = RequestRecord<GpCmdVelRequest>(req);
  r.velocity = fw::SharedField(dev.shared_block->group_status[gi].command_velocity);
  PutReply(req, r, r.velocity);
}

void HandleGpGetCmdPositions(DeviceContext& dev, IoRequest& req) {
  ReadGroup g = TakeGroupToRead(dev, req);
  if (g.group == nullptr) return;
  GpCmdPositionsRequest r = RequestRecord<GpCmdPositionsRequest>(req);
  const unsigned n = MemberCount(*g.group);
  // Positions are packed in member order, not by axis number: with axes 1 and 4 held, positions[0]
  // is axis 1 and positions[1] is axis 4. They are read one after another, so a moving group's
  // values may come from slightly different moments.
  for (unsigned i = 0; i < n; ++i) {
    const unsigned a = g.group->members[i].axis;
    r.positions[i] = a < kMaxAxes ? fw::SharedField(dev.shared_block->axis_status[a].command_position) : 0;
    PutReply(req, r, r.positions[i]);
  }
  r.member_count = n;
  PutReply(req, r, r.member_count);
}

// ---------------------------------------------------------------- motions

namespace {
// Lines from two members; arcs up to the model's members per group, a
// circle's centre words as many as its axes, a helix always three.
constexpr MoveRule kLineRule{2, false, false};
constexpr MoveRule kCircularRule{2, true, true};
constexpr MoveRule kHelixRule{3, true, false};
constexpr MoveRule kArc3DRule{3, true, true};
}  // namespace

void HandleGpMoveLine(DeviceContext& dev, IoRequest& req) {
  PostMove<GpMoveRequest>(dev, req, kLineRule, GPCMD_MOVE_LINE);
}
void HandleGpMoveDirect(DeviceContext& dev, IoRequest& req) {
  PostMove<GpMoveRequest>(dev, req, kLineRule, GPCMD_MOVE_DIRECT);
}
void HandleGpMoveCircular(DeviceContext& dev, IoRequest& req) {
  PostMove<GpArcRequest>(dev, req, kCircularRule, GPCMD_MOVE_ARC);
}
void HandleGpMoveHelix(DeviceContext& dev, IoRequest& req) {
  PostMove<GpHelixRequest>(dev, req, kHelixRule, GPCMD_MOVE_HELIX);
}
void HandleGpMove3DArc(DeviceContext& dev, IoRequest& req) {
  // The last argument travels as axis_index: 0 here and 1 for the V form, the same variants that
  // PlainPathKind gives the two arc kinds in a path.
  PostMove<Gp3DArcRequest>(dev, req, kArc3DRule, GPCMD_MOVE_3D_ARC, 0);
}
void HandleGpMove3DArcV(DeviceContext& dev, IoRequest& req) {
  PostMove<Gp3DArcRequest>(dev, req, kArc3DRule, GPCMD_MOVE_3D_ARC_V, 1);
}
void HandleGpStopDec(DeviceContext& dev, IoRequest& req) { SendPlain(dev, req, GPCMD_STOP_DEC, 2); }
void HandleGpStopEmg(DeviceContext& dev, IoRequest& req) { SendPlain(dev, req, GPCMD_STOP_EMG, 2); }
// Unlike the two stops, which need two members, resetting, pausing and resuming accept a group of
// any size, so an empty group can still be reset.
void HandleGpResetError(DeviceContext& dev, IoRequest& req) { SendPlain(dev, req, GPCMD_RESET_ERROR, 0); }
void HandleGpPauseMotion(DeviceContext& dev, IoRequest& req) { SendPlain(dev, req, GPCMD_PAUSE, 0); }
void HandleGpResumeMotion(DeviceContext& dev, IoRequest& req) { SendPlain(dev, req, GPCMD_RESUME, 0); }

void HandleGpChangeVel(DeviceContext& dev, IoRequest& req) {
  LockedGroup g = TakeGroup(dev, req);
  if (g.group == nullptr) return;
  // Only these three words change; the by-rate flag travels as the
  // S-curve deceleration, which the mailbox turns into the firmware's rate
  // byte.
  const GpVelRequest r = RequestRecord<GpVelRequest>(req);
  // Start velocity and accelerations stay as the last move or segment set them. The flag
  // overwrites the stored S-curve deceleration too, and remains there until the next move or
  // segment stores its speeds.
  GroupSpeedParams& s = g.group->speed;
  s.drive_vel = r.velocity;
  s.decel_distance = r.dec_distance;
  s.s_dec = static_cast<std::int32_t>(r.by_rate);
  fw::GroupCommandRecord tmpl{};
  req.SetStatus(Send(dev, *g.group, tmpl, GPCMD_CHANGE_VEL));
}

// ---------------------------------------------------------------- the path buffer

namespace {

constexpr std::uint8_t kDirPositive = 1;
constexpr std::uint8_t kDirNegative = 0xFF;

// Pairs of codes from `first` on alternate between the two directions.
std::uint8_t Alternating(std::uint8_t command, std::uint8_t first) {
  // Counted from 30, commands 30 and 31 are positive, 32 and 33 negative, and 34 and 35 positive
  // again. The command must not be below first.
  return ((command - first) / 2) % 2 == 0 ? kDirPositive : kDirNegative;
}

bool In(std::uint8_t c, std::uint8_t lo, std::uint8_t hi) { return c >= lo && c <= hi; }

// A batch's segment count and one segment, each read alone: a batch is
// not copied whole.
std::uint32_t SegmentCount(const IoRequest& req) {
  std::uint32_t count;
  // Copied bytewise, so the payload needs no particular alignment.
  std::memcpy(&count, req.data + offsetof(PathBatch, count), sizeof count);
  return count;
}
PathSegment SegmentOf(const IoRequest& req, std::uint32_t i) {
  // The index is not checked here. HandleGpAddPath has compared the batch's count with
  // kPathBatchSegments before it asks for a segment.
  PathSegment seg;
  std::memcpy(&seg, req.data + offsetof(PathBatch, segments) + sizeof seg * i, sizeof seg);
  return seg;
}

// Takes the firmware kind out of a PathKind, not the command byte of a segment. The two number
// ranges overlap: command 97 becomes a helix in PlainPathKind, while the kind 97 is a line.
bool IsArcKind(std::uint8_t k) {
  switch (k) {
    case 99: case 101: case 112: case 119: case 120: case 121: case 136: case 137: case 142:
      return true;
    default:
      return false;
  }
}

bool IsLineKind(std::uint8_t k) { return k == 97 || k == 106 || In(k, 132, 135); }

}  // namespace

// Translates a segment's command byte for an ordinary group into the firmware kind, its direction
// and its variant. The ranges do not overlap, so the order of the tests does not matter. Bytes in
// the gaps, such as 9, 10 or 91, reach the empty result, which HandleGpAddPath refuses as kind 0.
PathKind PlainPathKind(std::uint8_t c) {
  if (c == 0 || c == 160) return {GPCMD_SPEED_ENTRY};
  if (c == 1 || c == 2 || c == 7 || c == 8) return {GPCMD_MOVE_LINE};
  if (c == 3 || c == 5) return {GPCMD_MOVE_ARC, kDirPositive};
  if (c == 4 || c == 6) return {GPCMD_MOVE_ARC, kDirNegative};
  if (In(c, 11, 20) || In(c, 82, 85)) return {GPCMD_MOVE_DIRECT};
  // The same pairing as Alternating: 21 and 22 are positive, 23 and 24 negative.
  if (In(c, 21, 24)) return {GPCMD_MOVE_3D_ARC, c <= 22 ? kDirPositive : kDirNegative, 0};
  if (In(c, 25, 28)) return {GPCMD_MOVE_HELIX, Alternating(c, 25)};
  if (In(c, 30, 49)) return {GPCMD_MOVE_HELIX, Alternating(c, 30)};
  if (In(c, 93, 116)) return {GPCMD_MOVE_HELIX, Alternating(c, 93)};
  if (c == 29 || c == 180) return {GPCMD_DWELL};
  if (In(c, 50, 53)) return {GPCMD_MOVE_ARC_W, Alternating(c, 50)};
  if (In(c, 54, 57)) return {GPCMD_MOVE_3D_ARC_V, Alternating(c, 54), 1};
  if (In(c, 58, 81)) return {GPCMD_MOVE_HELIX_Y, Alternating(c, 58)};
  if (In(c, 86, 89)) return {GPCMD_CMD142, Alternating(c, 86)};
  // For this kind HandleGpAddPath copies the length and end words but no centre, radius or ratio.
  if (c == 90) return {128};
  if (c == 163 || c == 164) return {GPCMD_RB_MOVE_DIRECT_REL};
  if (c == 165 || c == 166) return {GPCMD_RB_MOVE_LINEAR_REL};
  if (In(c, 167, 170)) return {GPCMD_RB_MOVE_ARC, Alternating(c, 167)};
  return {};
}

// The counterpart for a robot group. Commands 163 to 170 mean the absolute forms here, where
// PlainPathKind gives other kinds for the same bytes, so the choice of table must follow the
// group's kind.
PathKind RobotPathKind(std::uint8_t c) {
  if (c == 160) return {GPCMD_SPEED_ENTRY};
  if (c == 161 || c == 162) return {GPCMD_RB_MOVE_ABS};  // no segment of this kind: refused when built
  if (c == 163 || c == 164) return {GPCMD_RB_MOVE_DIRECT_ABS};
  if (c == 165 || c == 166) return {GPCMD_RB_MOVE_LINEAR_ABS};
  if (In(c, 167, 170)) return {GPCMD_RB_MOVE_ARC_ABS, Alternating(c, 167)};
  if (In(c, 171, 174)) return {GPCMD_CMD142, Alternating(c, 171)};
  if (c == 180) return {GPCMD_DWELL};
  if (c == 181) return {128};
  return {};
}

// Queues a batch segment by segment under one hold of the lock, so that commands from other
// connections cannot slip in between. It is not all or nothing: if the third segment is refused,
// the first two stay queued and the status tells why it stopped. An empty batch that passes the
// group checks answers 0.
void HandleGpAddPath(DeviceContext& dev, IoRequest& req) {
  LockedGroup g = TakeGroup(dev, req);
  if (g.group == nullptr) return;
  GroupContext& group = *g.group;
  const unsigned gi = GroupIndex(dev, group);
  const unsigned members = MemberCount(group);
  const std::uint32_t count = SegmentCount(req);
  // A longer batch than the request holds is refused before anything is
  // queued.
  if (count > kPathBatchSegments) {
    req.SetStatus(MVX_ERR_INVALID_INPUT_PARAM);
    return;
  }
  const bool robot = group.kind == kGroupRobot;
  // A robot group is accepted as group 0 alone, and with exactly four members.
  if (robot && gi != 0) {
    req.SetStatus(MVX_ERR_INVALID_GROUP_HANDLE);
    return;
  }
  if (robot && members != 4) {
    req.SetStatus(MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
    return;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const PathSegment seg = SegmentOf(req, i);
    fw::GroupCommandRecord tmpl{};
    tmpl.sub_mode = seg.blend_mode;
    const PathKind k = robot ? RobotPathKind(seg.command) : PlainPathKind(seg.command);
    if (k.kind == 0) {
      req.SetStatus(kMailboxBadPathSegment);
      return;
    }
    // The count indexes the segment's eight words.
    const unsigned axes = seg.axis_count;
    // A segment may name fewer axes than the group has: with three members, 2 passes and 4 is
    // refused.
    if (axes > members || axes > kMaxGroupMembers) {
      req.SetStatus(MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
      return;
    }
    GroupSpeedParams& s = group.speed;
    // Stored before the segment is built, so after a batch the group holds the speeds of the last
    // segment that got this far, even if that one was then refused.
    TakeGroupSpeed(seg, s);
    // A robot segment is sent with all four members whatever its own count says; an ordinary one
    // uses its own count.
    const unsigned n = robot ? members : axes;
    tmpl.axis_count = static_cast<std::uint8_t>(n);
    tmpl.segment_kind = k.kind;
    if (IsArcKind(k.kind)) {
      std::memcpy(tmpl.centre, seg.center, sizeof tmpl.centre);
      tmpl.value = std::bit_cast<std::uint32_t>(seg.radius);
      tmpl.angle_per_unit = seg.inverse_radius;
    }
    // Kinds that meet none of these tests leave the length and end words zero.
    if (IsArcKind(k.kind) || IsLineKind(k.kind) || k.kind == 128) {
      tmpl.path_length = static_cast<std::uint32_t>(seg.length);
      // Kind 128 keeps the segment's own count: in a robot group with a count of 2 it copies 8
      // bytes, where a line would copy 16.
      std::memcpy(tmpl.end, seg.end, 4 * (k.kind == 128 ? axes : n));
    }
    if (IsArcKind(k.kind) || IsLineKind(k.kind)) std::memcpy(tmpl.ratio, seg.ratio, 4 * n);
    tmpl.arc_direction = k.direction;
    tmpl.axis_index = k.variant;
    fw::GroupCommandRecord rec{};
    fw::SpeedBlock master{};
    // tmpl and the speeds are the input; rec and master are what gets queued. A segment that
    // cannot be built ends the batch with the same status as an unknown command.
    if (!BuildPathSegment(tmpl, s, rec, master)) {
      req.SetStatus(kMailboxBadPathSegment);
      return;
    }
    const std::uint32_t status = dev.firmware->QueuePathSegment(static_cast<int>(gi), rec, master);
    req.SetStatus(status);
    // A refused segment ends the batch: the segments after it would queue
    // behind a hole.
    if (status != MVX_SUCCESS) return;
  }
}

void HandleGpResetPath(DeviceContext& dev, IoRequest& req) { SendPlain(dev, req, GPCMD_RESET_PATH, 0); }
void HandleGpMovePath(DeviceContext& dev, IoRequest& req) { SendPlain(dev, req, GPCMD_MOVE_PATH, 0); }

void HandleGpMoveSelPath(DeviceContext& dev, IoRequest& req) {
  LockedGroup g = TakeGroup(dev, req);
  if (g.group == nullptr) return;
  const GpSelPathRequest r = RequestRecord<GpSelPathRequest>(req);
  // The range travels in the first two end words, the runs as the kind.
  fw::GroupCommandRecord tmpl{};
  tmpl.end[0] = static_cast<std::int32_t>(r.first);
  tmpl.end[1] = static_cast<std::int32_t>(r.last);
  tmpl.segment_kind = r.runs;
  // Sent with the speeds stored in the group, since this request sets none.
  req.SetStatus(Send(dev, *g.group, tmpl, GPCMD_MOVE_SEL_PATH));
}

void HandleGpGetPathStatus(DeviceContext& dev, IoRequest& req) {
  ReadGroup g = TakeGroupToRead(dev, req);
  if (g.group == nullptr) return;
  // All the reply words come from this one copy and not from separate reads of the shared block.
  const fw::GroupStatusBlock st = fw::SharedSnapshot(dev.shared_block->group_status[GroupIndex(dev, *g.group)]);
  GpPathStatusRequest r = RequestRecord<GpPathStatusRequest>(req);
  const auto word = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
  r.index = word(st.path_index_plus1);
  r.kind = st.segment_code;
  r.queued = word(st.queued_segments);
  r.free_slots = word(st.free_slots);
  // The byte is widened with its sign: 3 stays 3, but 0xFF becomes 0xFFFFFFFF.
  r.axis_count = word(static_cast<std::int8_t>(st.segment_bytes[1]));
  r.direction = st.segment_bytes[0];
  // The six reply words, from the index to the direction.
  PutReply(req, r, r.index, offsetof(GpPathStatusRequest, status) - offsetof(GpPathStatusRequest, index));
}

void HandleGpGetPathIndexStatus(DeviceContext& dev, IoRequest& req) {
  // This read asks the firmware through the mailbox, so it takes the bookkeeping lock like a
  // command instead of the read lock of the other status reads.
  LockedGroup g = TakeGroup(dev, req);
  if (g.group == nullptr) return;
  GpPathIndexStatusRequest r = RequestRecord<GpPathIndexStatusRequest>(req);
  std::uint32_t w[kSystemDataWords] = {};
  const std::uint32_t status = dev.mailbox->ReadSystemParameter(
      FWP_GP_PATH_INDEX_STATUS, static_cast<std::uint8_t>(GroupIndex(dev, *g.group)), r.index, kSystemDataWords, w);
  req.SetStatus(status);
  if (status != MVX_SUCCESS) return;
  // The answer holds the kind, the direction, the drive and start velocities, three centre words
  // from w[4] and the end words from w[7]. Kind and direction keep their low 16 bits.
  r.kind = static_cast<std::uint16_t>(w[0]);
  r.direction = static_cast<std::uint16_t>(w[1]);
  r.drive_vel = w[2];
  r.start_vel = w[3];
  // The kind, direction and the two velocities.
  PutReply(req, r, r.kind, offsetof(GpPathIndexStatusRequest, end) - offsetof(GpPathIndexStatusRequest, kind));
  for (unsigned i = 0; i < 3; ++i) {
    r.center[i] = static_cast<std::int32_t>(w[4 + i]);
    PutReply(req, r, r.center[i]);
  }
  // Eight members would reach w[14], so kSystemDataWords has to be at least 15. End words beyond
  // the group's members are not written to the reply.
  for (unsigned i = 0; i < MemberCount(*g.group); ++i) {
    r.end[i] = static_cast<std::int32_t>(w[7 + i]);
    PutReply(req, r, r.end[i]);
  }
}

}  // namespace simcard::service
