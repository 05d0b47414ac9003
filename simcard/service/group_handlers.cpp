#include "simcard/service/group_handlers.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "mvx/error_codes.h"
#include "simcard/protocol/group_commands.h"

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
constexpr std::size_t kNone = ~std::size_t{0};

// Where a move request keeps what its group command carries.
struct MoveLayout {
  unsigned min_members;
  bool up_to_maximum;        // at most the model's members per group
  std::size_t speed[7];      // VS, VD, TA, TD, SA, SD, DD
  std::size_t count;         // the byte of the axis count n
  std::size_t ends;          // n words
  std::size_t length;
  std::size_t ratios;        // n words
  std::size_t radius = kNone;  // arcs: radius, inverse radius, direction byte
  std::size_t rate = kNone;
  std::size_t direction = kNone;
  std::size_t centre = kNone;
  bool centre_by_count = false;  // min(n, 3) centre words, else always 3
};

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
void Dissolve(GroupContext& g) {
  const std::uint8_t index = g.index;
  g = GroupContext{};
  g.index = index;
  g.free = 1;
}

// A move: the member check, the speed block into the GroupContext, the
// template from the request's fields, the command to the firmware. Byte 101
// of the template is `variant` (the 3-D arc by normal and angle sets it).
void PostMove(DeviceContext& dev, IoRequest& req, const MoveLayout& L, std::uint8_t code, std::uint8_t variant = 0) {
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
  if (L.radius != kNone) {
    std::memcpy(tmpl + kTmplRadius, req.data + L.radius, 4);
    std::memcpy(tmpl + kTmplRate, req.data + L.rate, 8);
    tmpl[kTmplDirection] = req.data[L.direction];
    const unsigned centres = L.centre_by_count ? std::min(n, 3u) : 3u;
    std::memcpy(tmpl + kTmplCentre, req.data + L.centre, 4 * centres);
    tmpl[kTmplVariant] = variant;
  }
  req.SetStatus(Send(dev, *g.group, tmpl, code));
}

}  // namespace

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
  for (unsigned i = at + 1; i < n; ++i) group.members[i - 1] = group.members[i];
  const unsigned last = std::min<unsigned>(dev.max_axes_per_group, kMaxGroupMembers);
  if (last > 0) group.members[last - 1] = GroupMember{};
  group.members[n - 1] = GroupMember{};
  group.member_count = static_cast<std::uint16_t>(n - 1);
  const std::uint32_t status = SendGroupCode(&dev, GroupIndex(dev, group), GPCMD_REMOVE_AXIS,
                                             static_cast<std::uint8_t>(axis));
  req.SetStatus(status);
  // The firmware did not take it: both sides keep the member, so that they
  // agree on the master whose record carries the speed block.
  if (status != MVX_SUCCESS) group = before;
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
  Dissolve(group);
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
  group.free = 0;
  req.Put<std::uint64_t>(16, ServiceGroupIdOf(index));
}

// ---------------------------------------------------------------- status reads

void HandleGpGetState(DeviceContext& dev, IoRequest& req) {
  LockedGroup g = TakeGroup(dev, req);
  if (g.group == nullptr) return;
  const unsigned gi = GroupIndex(dev, *g.group);
  std::uint16_t state = fw::SharedField(dev.shared_block->group_status[gi].state);
  if (state == 1 && (fw::HandshakeState(dev.shared_block->group_handshake[gi]) & 2u) != 0) {
    state = kGroupStateCommandPending;
  }
  req.Put<std::uint16_t>(kOffAnswer, state);
}

void HandleGpGetCmdVel(DeviceContext& dev, IoRequest& req) {
  LockedGroup g = TakeGroup(dev, req);
  if (g.group == nullptr) return;
  if (MemberCount(*g.group) <= 1) {
    req.SetStatus(MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
    return;
  }
  const unsigned gi = GroupIndex(dev, *g.group);
  req.Put<std::int32_t>(kOffAnswer, fw::SharedField(dev.shared_block->group_status[gi].command_velocity));
}

void HandleGpGetCmdPositions(DeviceContext& dev, IoRequest& req) {
  LockedGroup g = TakeGroup(dev, req);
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

}  // namespace simcard::service
