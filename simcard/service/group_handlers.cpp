#include "simcard/service/group_handlers.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "mvx/error_codes.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/group_commands.h"
#include "simcard/protocol/requests.h"

namespace simcard::service {
namespace {

// Group request fields.
constexpr std::size_t kOffAxis = 4;           // u16: membership codes
constexpr std::size_t kOffAddIndex = 8;       // IOCTL_GP_ADD_AXIS reply: the group index
constexpr std::size_t kOffAddId = 16;         // IOCTL_GP_ADD_AXIS: ServiceGroupId or 0
constexpr std::size_t kOffAddReference = 24;  // IOCTL_GP_ADD_AXIS: the client's axis reference
constexpr std::size_t kOffAnswer = 16;        // the status reads

// Template bytes.
constexpr std::size_t kTmplCode = 17;
constexpr std::size_t kTmplCount = 18;
constexpr std::size_t kTmplEnds = 20;
constexpr std::size_t kTmplLength = 64;
constexpr std::size_t kTmplRatios = 68;
constexpr std::size_t kTmplRadius = 0;
constexpr std::size_t kTmplRate = 8;
constexpr std::size_t kTmplDirection = 16;
constexpr std::size_t kTmplCentre = 52;
constexpr std::size_t kTmplVariant = 101;

// GpMoveRequest.
constexpr MoveLayout kLineLayout{2, false, {120, 124, 128, 132, 136, 140, 148}, 146, 52, 116, 84};
// GpArcRequest.
constexpr MoveLayout kCircularLayout{2,   true, {116, 120, 124, 128, 132, 136, 204}, 152, 52, 168, 172,
                                     148, 160, 140,
                                     84,  true};
// GpHelixRequest.
constexpr MoveLayout kHelixLayout{3,   true, {84, 88, 92, 96, 100, 104, 172}, 120, 20, 136, 140,
                                  116, 128, 108,
                                  52,  false};
// Gp3DArcRequest.
constexpr MoveLayout kArc3DLayout{3,   true, {76, 80, 84, 88, 92, 96, 164}, 112, 52, 128, 132,
                                  108, 120, 100,
                                  64,  true};

unsigned GroupIndex(const DeviceContext& dev, const GroupContext& g) {
  return static_cast<unsigned>(&g - dev.groups);
}

unsigned MemberCount(const GroupContext& g) { return std::min<unsigned>(g.member_count, kMaxGroupMembers); }

unsigned MasterOf(const GroupContext& g) { return g.member_count > 0 ? g.members[0].axis : 0; }

std::uint32_t& OpenCount(ApContext* ap, unsigned group) { return ap->open_counts[8 + group]; }

// The group of the request, checked, with the bookkeeping lock taken for
// the rest of the handler.
struct LockedGroup {
  std::unique_lock<std::recursive_mutex> lock;
  GroupContext* group = nullptr;
};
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
  RecordsReadLock lock;
  GroupContext* group = nullptr;
};
ReadGroup TakeGroupToRead(DeviceContext& dev, IoRequest& req) {
  ReadGroup g{RecordsReadLock(dev.records_lock), RequestGroup(dev, req)};
  if (g.group != nullptr && dev.shared_block == nullptr) {
    req.SetStatus(0x800000D3u);
    g.group = nullptr;
  }
  return g;
}

// Posts a group command built in `tmpl` through the group's master axis at
// the group's speed.
std::uint32_t Send(DeviceContext& dev, const GroupContext& g, std::uint8_t* tmpl, std::uint8_t code) {
  tmpl[kTmplCode] = code;
  return dev.mailbox->SendGroupCommand(tmpl, GroupIndex(dev, g), MasterOf(g), g.speed);
}

// A command without fields, to a group of at least `min_members` members.
void SendPlain(DeviceContext& dev, IoRequest& req, std::uint8_t code, unsigned min_members) {
  LockedGroup g = TakeGroup(dev, req);
  if (g.group == nullptr) return;
  if (MemberCount(*g.group) < min_members) {
    req.SetStatus(MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
    return;
  }
  req.SetStatus(SendGroupCode(&dev, GroupIndex(dev, *g.group), code));
}

// Empties a group record: no members, no opens, free again.
void Dissolve(DeviceContext& dev, GroupContext& g) {
  RecordsWriteLock records(dev.records_lock);
  const std::uint8_t index = g.index;
  g = GroupContext{};
  g.index = index;
  g.free = 1;
}

}  // namespace

void PostMove(DeviceContext& dev, IoRequest& req, const MoveLayout& L, std::uint8_t code, std::uint8_t variant) {
  LockedGroup g = TakeGroup(dev, req);
  if (g.group == nullptr) return;
  const unsigned members = MemberCount(*g.group);
  // The axis count indexes arrays of eight words on both sides.
  const unsigned n = req.Get<std::uint8_t>(L.count);
  if (members < L.min_members || (L.up_to_maximum && members > dev.max_axes_per_group) || n > kMaxGroupMembers) {
    req.SetStatus(MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
    return;
  }
  GroupSpeedParams& s = g.group->speed;
  s.start_vel = req.Get<std::int32_t>(L.speed[0]);
  s.drive_vel = req.Get<std::int32_t>(L.speed[1]);
  s.trap_acc = req.Get<std::int32_t>(L.speed[2]);
  s.trap_dec = req.Get<std::int32_t>(L.speed[3]);
  s.s_acc = req.Get<std::int32_t>(L.speed[4]);
  s.s_dec = req.Get<std::int32_t>(L.speed[5]);
  s.decel_distance = req.Get<std::int32_t>(L.speed[6]);
  std::uint8_t tmpl[kGroupTemplateBytes] = {};
  tmpl[kTmplCount] = static_cast<std::uint8_t>(n);
  std::memcpy(tmpl + kTmplEnds, req.data + L.ends, 4 * n);
  std::memcpy(tmpl + kTmplLength, req.data + L.length, 4);
  std::memcpy(tmpl + kTmplRatios, req.data + L.ratios, 4 * n);
  if (L.radius != kNoField) {
    std::memcpy(tmpl + kTmplRadius, req.data + L.radius, 4);
    std::memcpy(tmpl + kTmplRate, req.data + L.rate, 8);
    tmpl[kTmplDirection] = req.data[L.direction];
    const unsigned centres = L.centre_by_count ? std::min(n, 3u) : 3u;
    std::memcpy(tmpl + kTmplCentre, req.data + L.centre, 4 * centres);
    tmpl[kTmplVariant] = variant;
  }
  req.SetStatus(Send(dev, *g.group, tmpl, code));
}

// ---------------------------------------------------------------- membership

void HandleGpAddAxis(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!RequestAxis(dev, req, &axis)) return;
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  unsigned holder;
  if (FindAxisInGroup(&dev, axis, &holder, nullptr)) {
    req.SetStatus(MVX_WARN_AXIS_ALREADY_IN_GROUP);
    req.Put<std::uint32_t>(kOffAddIndex, holder);
    return;
  }
  GroupContext* g = nullptr;
  const std::uint64_t id = req.Get<std::uint64_t>(kOffAddId);
  if (id != 0) {
    g = FindGroupById(dev, id);
    if (g == nullptr) {
      req.SetStatus(MVX_ERR_INVALID_GROUP_HANDLE);
      return;
    }
  } else {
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
    req.Put<std::uint64_t>(kOffAddId, ServiceGroupIdOf(GroupIndex(dev, *g)));
  }
  const unsigned gi = GroupIndex(dev, *g);
  req.Put<std::uint32_t>(kOffAddIndex, gi);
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
  RecordsWriteLock records(dev.records_lock);
  unsigned at = 0;
  while (at < n && g->members[at].axis < axis) ++at;
  for (unsigned i = n; i > at; --i) g->members[i] = g->members[i - 1];
  g->members[at] = GroupMember{req.Get<std::uint32_t>(0), static_cast<std::uint16_t>(axis),
                               req.Get<std::uint64_t>(kOffAddReference)};
  g->member_count = static_cast<std::uint16_t>(n + 1);
  g->kind = kGroupInterpolation;
  g->free = 0;
}

void HandleGpRemAxis(DeviceContext& dev, IoRequest& req) {
  LockedGroup g = TakeGroup(dev, req);
  if (g.group == nullptr) return;
  GroupContext& group = *g.group;
  const unsigned n = MemberCount(group);
  if (n == 0) {
    req.SetStatus(MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
    return;
  }
  const std::uint16_t axis = req.Get<std::uint16_t>(kOffAxis);
  const std::uint32_t device_number = req.Get<std::uint32_t>(0);
  unsigned at = n;
  for (unsigned i = 0; i < n && at == n; ++i) {
    if (group.members[i].axis == axis && group.members[i].device_number == device_number) at = i;
  }
  if (at == n) {
    req.SetStatus(MVX_ERR_CANNOT_FIND_AXIS_IN_GROUP);
    return;
  }
  const GroupContext before = group;
  {
    RecordsWriteLock records(dev.records_lock);
    for (unsigned i = at + 1; i < n; ++i) group.members[i - 1] = group.members[i];
    const unsigned last = std::min<unsigned>(dev.max_axes_per_group, kMaxGroupMembers);
    if (last > 0) group.members[last - 1] = GroupMember{};
    group.members[n - 1] = GroupMember{};
    group.member_count = static_cast<std::uint16_t>(n - 1);
  }
  const std::uint32_t status = SendGroupCode(&dev, GroupIndex(dev, group), GPCMD_REMOVE_AXIS,
                                             static_cast<std::uint8_t>(axis));
  req.SetStatus(status);
  // The firmware did not take it: both sides keep the member, so that they
  // agree on the master whose record carries the speed block.
  if (status != MVX_SUCCESS) {
    RecordsWriteLock records(dev.records_lock);
    group = before;
  }
}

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
  for (unsigned i = 0; i < n; ++i) {
    const std::uint32_t status =
        SendGroupCode(&dev, gi, GPCMD_REMOVE_AXIS, static_cast<std::uint8_t>(group.members[i].axis));
    if (status != MVX_SUCCESS) {
      req.SetStatus(status);
      return;
    }
  }
  Dissolve(dev, group);
  OpenCount(req.ap, gi) = 0;
}

void HandleGpOpen(DeviceContext& dev, IoRequest& req) {
  const std::uint32_t index = req.Get<std::uint32_t>(4);
  if (index >= dev.group_count || index >= kMaxGroups) {
    req.SetStatus(MVX_ERR_INVALID_GROUP_HANDLE);
    return;
  }
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  GroupContext& group = dev.groups[index];
  if (req.ap != nullptr && OpenCount(req.ap, index) == 0) {
    OpenCount(req.ap, index) = 1;
    ++group.open_count;
  }
  const unsigned n = MemberCount(group);
  req.Put<std::uint32_t>(24, n);
  std::uint32_t mask = req.Get<std::uint32_t>(8);
  for (unsigned i = 0; i < n; ++i) mask |= 1u << (group.members[i].axis % 32);
  req.Put<std::uint32_t>(8, mask);
  RecordsWriteLock records(dev.records_lock);
  group.free = 0;
  req.Put<std::uint64_t>(16, ServiceGroupIdOf(index));
}

// ---------------------------------------------------------------- status reads

void HandleGpGetState(DeviceContext& dev, IoRequest& req) {
  ReadGroup g = TakeGroupToRead(dev, req);
  if (g.group == nullptr) return;
  const unsigned gi = GroupIndex(dev, *g.group);
  std::uint16_t state = fw::SharedField(dev.shared_block->group_status[gi].state);
  if (state == 1 && (fw::HandshakeState(dev.shared_block->group_handshake[gi]) & 2u) != 0) {
    state = kGroupStateCommandPending;
  }
  req.Put<std::uint16_t>(kOffAnswer, state);
}

void HandleGpGetCmdVel(DeviceContext& dev, IoRequest& req) {
  ReadGroup g = TakeGroupToRead(dev, req);
  if (g.group == nullptr) return;
  if (MemberCount(*g.group) <= 1) {
    req.SetStatus(MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
    return;
  }
  const unsigned gi = GroupIndex(dev, *g.group);
  req.Put<std::int32_t>(kOffAnswer, fw::SharedField(dev.shared_block->group_status[gi].command_velocity));
}

void HandleGpGetCmdPositions(DeviceContext& dev, IoRequest& req) {
  ReadGroup g = TakeGroupToRead(dev, req);
  if (g.group == nullptr) return;
  const unsigned n = MemberCount(*g.group);
  for (unsigned i = 0; i < n; ++i) {
    const unsigned a = g.group->members[i].axis;
    const std::int32_t p = a < kMaxAxes ? fw::SharedField(dev.shared_block->axis_status[a].command_position) : 0;
    req.Put<std::int32_t>(16 + 4 * i, p);
  }
  req.Put<std::uint32_t>(48, n);
}

// ---------------------------------------------------------------- motions

void HandleGpMoveLine(DeviceContext& dev, IoRequest& req) { PostMove(dev, req, kLineLayout, GPCMD_MOVE_LINE); }
void HandleGpMoveDirect(DeviceContext& dev, IoRequest& req) { PostMove(dev, req, kLineLayout, GPCMD_MOVE_DIRECT); }
void HandleGpMoveCircular(DeviceContext& dev, IoRequest& req) {
  PostMove(dev, req, kCircularLayout, GPCMD_MOVE_ARC);
}
void HandleGpMoveHelix(DeviceContext& dev, IoRequest& req) { PostMove(dev, req, kHelixLayout, GPCMD_MOVE_HELIX); }
void HandleGpMove3DArc(DeviceContext& dev, IoRequest& req) {
  PostMove(dev, req, kArc3DLayout, GPCMD_MOVE_3D_ARC, 0);
}
void HandleGpMove3DArcV(DeviceContext& dev, IoRequest& req) {
  PostMove(dev, req, kArc3DLayout, GPCMD_MOVE_3D_ARC_V, 1);
}
void HandleGpStopDec(DeviceContext& dev, IoRequest& req) { SendPlain(dev, req, GPCMD_STOP_DEC, 2); }
void HandleGpStopEmg(DeviceContext& dev, IoRequest& req) { SendPlain(dev, req, GPCMD_STOP_EMG, 2); }
void HandleGpResetError(DeviceContext& dev, IoRequest& req) { SendPlain(dev, req, GPCMD_RESET_ERROR, 0); }
void HandleGpPauseMotion(DeviceContext& dev, IoRequest& req) { SendPlain(dev, req, GPCMD_PAUSE, 0); }
void HandleGpResumeMotion(DeviceContext& dev, IoRequest& req) { SendPlain(dev, req, GPCMD_RESUME, 0); }

void HandleGpChangeVel(DeviceContext& dev, IoRequest& req) {
  LockedGroup g = TakeGroup(dev, req);
  if (g.group == nullptr) return;
  // Only these three words change; the word at +56, the S-curve
  // deceleration here, is what the driver sends as its by-rate flag, and
  // the mailbox turns it into the firmware's rate byte.
  GroupSpeedParams& s = g.group->speed;
  s.drive_vel = req.Get<std::int32_t>(60);
  s.decel_distance = req.Get<std::int32_t>(52);
  s.s_dec = req.Get<std::int32_t>(56);
  std::uint8_t tmpl[kGroupTemplateBytes] = {};
  req.SetStatus(Send(dev, *g.group, tmpl, GPCMD_CHANGE_VEL));
}

// ---------------------------------------------------------------- the path buffer

namespace {

constexpr std::uint8_t kDirPositive = 1;
constexpr std::uint8_t kDirNegative = 0xFF;

// Pairs of codes from `first` on alternate between the two directions.
std::uint8_t Alternating(std::uint8_t command, std::uint8_t first) {
  return ((command - first) / 2) % 2 == 0 ? kDirPositive : kDirNegative;
}

bool In(std::uint8_t c, std::uint8_t lo, std::uint8_t hi) { return c >= lo && c <= hi; }

// Batch and segment fields.
constexpr std::size_t kOffBatchCount = 16;
constexpr std::size_t kOffSegments = 24;
constexpr std::size_t kSegmentBytes = sizeof(PathSegment);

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

PathKind PlainPathKind(std::uint8_t c) {
  if (c == 0 || c == 160) return {GPCMD_SPEED_ENTRY};
  if (c == 1 || c == 2 || c == 7 || c == 8) return {GPCMD_MOVE_LINE};
  if (c == 3 || c == 5) return {GPCMD_MOVE_ARC, kDirPositive};
  if (c == 4 || c == 6) return {GPCMD_MOVE_ARC, kDirNegative};
  if (In(c, 11, 20) || In(c, 82, 85)) return {GPCMD_MOVE_DIRECT};
  if (In(c, 21, 24)) return {GPCMD_MOVE_3D_ARC, c <= 22 ? kDirPositive : kDirNegative, 0};
  if (In(c, 25, 28)) return {GPCMD_MOVE_HELIX, Alternating(c, 25)};
  if (In(c, 30, 49)) return {GPCMD_MOVE_HELIX, Alternating(c, 30)};
  if (In(c, 93, 116)) return {GPCMD_MOVE_HELIX, Alternating(c, 93)};
  if (c == 29 || c == 180) return {GPCMD_DWELL};
  if (In(c, 50, 53)) return {GPCMD_MOVE_ARC_W, Alternating(c, 50)};
  if (In(c, 54, 57)) return {GPCMD_MOVE_3D_ARC_V, Alternating(c, 54), 1};
  if (In(c, 58, 81)) return {GPCMD_MOVE_HELIX_Y, Alternating(c, 58)};
  if (In(c, 86, 89)) return {GPCMD_CMD142, Alternating(c, 86)};
  if (c == 90) return {128};
  if (c == 163 || c == 164) return {GPCMD_RB_MOVE_DIRECT_REL};
  if (c == 165 || c == 166) return {GPCMD_RB_MOVE_LINEAR_REL};
  if (In(c, 167, 170)) return {GPCMD_RB_MOVE_ARC, Alternating(c, 167)};
  return {};
}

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

void HandleGpAddPath(DeviceContext& dev, IoRequest& req) {
  LockedGroup g = TakeGroup(dev, req);
  if (g.group == nullptr) return;
  GroupContext& group = *g.group;
  const unsigned gi = GroupIndex(dev, group);
  const unsigned members = MemberCount(group);
  const std::uint32_t count = req.Get<std::uint32_t>(kOffBatchCount);
  // A longer batch than the request holds is refused before anything is
  // queued.
  if (count > kPathBatchSegments) {
    req.SetStatus(MVX_ERR_INVALID_INPUT_PARAM);
    return;
  }
  const bool robot = group.kind == kGroupRobot;
  if (robot && gi != 0) {
    req.SetStatus(MVX_ERR_INVALID_GROUP_HANDLE);
    return;
  }
  if (robot && members != 4) {
    req.SetStatus(MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
    return;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = kOffSegments + kSegmentBytes * i;
    const std::uint8_t* seg = req.data + at;
    std::uint8_t tmpl[kGroupTemplateBytes] = {};
    tmpl[19] = seg[1];
    const PathKind k = robot ? RobotPathKind(seg[0]) : PlainPathKind(seg[0]);
    if (k.kind == 0) {
      req.SetStatus(kMailboxBadPathSegment);
      return;
    }
    // The count indexes the segment's eight words.
    const unsigned axes = req.Get<std::uint16_t>(at + 2);
    if (axes > members || axes > kMaxGroupMembers) {
      req.SetStatus(MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
      return;
    }
    GroupSpeedParams& s = group.speed;
    s.start_vel = req.Get<std::int32_t>(at + 4);
    s.drive_vel = req.Get<std::int32_t>(at + 8);
    s.trap_acc = req.Get<std::int32_t>(at + 64);
    s.trap_dec = req.Get<std::int32_t>(at + 68);
    s.s_acc = req.Get<std::int32_t>(at + 72);
    s.s_dec = req.Get<std::int32_t>(at + 76);
    s.decel_distance = req.Get<std::int32_t>(at + 80);
    const unsigned n = robot ? members : axes;
    tmpl[kTmplCount] = static_cast<std::uint8_t>(n);
    tmpl[100] = k.kind;
    if (IsArcKind(k.kind)) {
      std::memcpy(tmpl + kTmplCentre, seg + 12, 12);
      std::memcpy(tmpl + kTmplRadius, seg + 84, 4);
      std::memcpy(tmpl + kTmplRate, seg + 88, 8);
    }
    if (IsArcKind(k.kind) || IsLineKind(k.kind) || k.kind == 128) {
      std::memcpy(tmpl + kTmplLength, seg + 96, 4);
      std::memcpy(tmpl + kTmplEnds, seg + 24, 4 * (k.kind == 128 ? axes : n));
    }
    if (IsArcKind(k.kind) || IsLineKind(k.kind)) std::memcpy(tmpl + kTmplRatios, seg + 100, 4 * n);
    tmpl[kTmplDirection] = k.direction;
    tmpl[kTmplVariant] = k.variant;
    fw::GroupCommandRecord rec{};
    fw::SpeedBlock master{};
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
  std::uint8_t tmpl[kGroupTemplateBytes] = {};
  std::memcpy(tmpl + 20, req.data + 16, 4);
  std::memcpy(tmpl + 24, req.data + 20, 4);
  tmpl[100] = req.data[24];
  req.SetStatus(Send(dev, *g.group, tmpl, GPCMD_MOVE_SEL_PATH));
}

void HandleGpGetPathStatus(DeviceContext& dev, IoRequest& req) {
  ReadGroup g = TakeGroupToRead(dev, req);
  if (g.group == nullptr) return;
  const fw::GroupStatusBlock st = fw::SharedSnapshot(dev.shared_block->group_status[GroupIndex(dev, *g.group)]);
  req.Put<std::int32_t>(16, st.path_index_plus1);
  req.Put<std::uint32_t>(20, st.segment_code);
  req.Put<std::int32_t>(24, st.queued_segments);
  req.Put<std::int32_t>(28, st.free_slots);
  req.Put<std::int32_t>(32, static_cast<std::int8_t>(st.segment_bytes[1]));
  req.Put<std::uint32_t>(36, st.segment_bytes[0]);
}

void HandleGpGetPathIndexStatus(DeviceContext& dev, IoRequest& req) {
  LockedGroup g = TakeGroup(dev, req);
  if (g.group == nullptr) return;
  std::uint32_t w[kSystemDataWords] = {};
  const std::uint32_t status = dev.mailbox->ReadSystemParameter(
      FWP_GP_PATH_INDEX_STATUS, static_cast<std::uint8_t>(GroupIndex(dev, *g.group)), req.Get<std::uint32_t>(16),
      kSystemDataWords, w);
  req.SetStatus(status);
  if (status != MVX_SUCCESS) return;
  req.Put<std::uint16_t>(20, static_cast<std::uint16_t>(w[0]));
  req.Put<std::uint16_t>(22, static_cast<std::uint16_t>(w[1]));
  req.Put<std::uint32_t>(24, w[2]);
  req.Put<std::uint32_t>(28, w[3]);
  for (unsigned i = 0; i < 3; ++i) req.Put<std::uint32_t>(64 + 4 * i, w[4 + i]);
  for (unsigned i = 0; i < MemberCount(*g.group); ++i) req.Put<std::uint32_t>(32 + 4 * i, w[7 + i]);
}

}  // namespace simcard::service
