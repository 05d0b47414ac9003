#include "simcard/service/robot_handlers.h"

#include <cstring>
#include <mutex>

#include "mvx/error_codes.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/group_commands.h"
#include "simcard/protocol/requests.h"
#include "simcard/service/group_handlers.h"
#include "simcard/service/request_record.h"

namespace simcard::service {
namespace {

constexpr unsigned kRobotGroup = 0;
constexpr unsigned kRobotMembers = 4;
constexpr std::uint32_t kNotInitialised = 0x80000000u;
constexpr std::uint32_t kBadExtDriveMode = 0x800000D8u;

// The robot moves: the four values, ratios and (arcs) the three centre
// words, whatever the member count.
constexpr MoveRule kRobotLineRule{0, false, false};
constexpr MoveRule kRobotArcRule{kRobotMembers, true, false};

std::uint32_t& OpenCount(ApContext* ap) { return ap->open_counts[8 + kRobotGroup]; }

bool Ready(const DeviceContext& dev) { return dev.mailbox != nullptr && dev.shared_block != nullptr; }

// The robot group a request names: group 0 only.
GroupContext* RequestRobot(DeviceContext& dev, IoRequest& req) {
  GroupContext* g = RequestGroup(dev, req);
  if (g == nullptr) return nullptr;
  if (g != &dev.groups[kRobotGroup]) {
    req.SetStatus(MVX_ERR_INVALID_GROUP_HANDLE);
    return nullptr;
  }
  return g;
}

unsigned Members(const GroupContext& g) { return g.member_count <= kMaxGroupMembers ? g.member_count : 0; }

// Posts a drive command (jog, external drive) to group 0 of four members;
// `selector_ok` false: the external-drive mode is not one of the three.
void PostDrive(DeviceContext& dev, IoRequest& req, std::uint8_t code, std::uint8_t selector, bool selector_ok,
               std::uint8_t jog_axis, const std::uint8_t* direction) {
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  if (dev.group_count == 0 || Members(dev.groups[kRobotGroup]) != kRobotMembers) {
    req.SetStatus(MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
    return;
  }
  if (!Ready(dev)) {
    req.SetStatus(kNotInitialised);
    return;
  }
  if (!selector_ok) {
    req.SetStatus(kBadExtDriveMode);
    return;
  }
  GroupContext& g = dev.groups[kRobotGroup];
  // The jog axis travels as the template's axis index, the mode as its kind.
  fw::GroupCommandRecord tmpl{};
  tmpl.code = code;
  tmpl.segment_kind = selector;
  tmpl.axis_index = jog_axis;
  const unsigned master = g.members[0].axis;
  // The jog's direction rides in the master's staging record, written
  // under its command lock, which the group command then takes too. The
  // group's lock comes first, in the order the group command takes both.
  std::lock_guard<std::recursive_mutex> group_lock(dev.mailbox->CommandLock(8 + kRobotGroup));
  std::lock_guard<std::recursive_mutex> axis_lock(dev.mailbox->CommandLock(master));
  if (direction != nullptr) dev.mailbox->StagingAxisRecord(master).speed.direction = *direction;
  req.SetStatus(dev.mailbox->SendGroupCommand(&tmpl, kRobotGroup, master, g.speed));
}

}  // namespace

void HandleRbSetExtDrive(DeviceContext& dev, IoRequest& req) {
  const RbExtDriveRequest r = RequestRecord<RbExtDriveRequest>(req);
  PostDrive(dev, req, GPCMD_RB_SET_EXT_DRIVE, static_cast<std::uint8_t>(r.mode), r.mode >= 0 && r.mode <= 2,
            static_cast<std::uint8_t>(r.jog_axis), nullptr);
}

void HandleRbJog(DeviceContext& dev, IoRequest& req) {
  const RbJogRequest r = RequestRecord<RbJogRequest>(req);
  const auto direction = static_cast<std::uint8_t>(r.direction);
  PostDrive(dev, req, GPCMD_JOG, 0, true, static_cast<std::uint8_t>(r.jog_axis), &direction);
}

void HandleRbSetMode(DeviceContext& dev, IoRequest& req) {
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  GroupContext* g = RequestRobot(dev, req);
  if (g == nullptr) return;
  if (!Ready(dev)) {
    req.SetStatus(kNotInitialised);
    return;
  }
  // The mode, then one value per member.
  const RbModeRequest r = RequestRecord<RbModeRequest>(req);
  std::uint32_t words[1 + kRobotMembers] = {};
  words[0] = r.mode;
  for (unsigned i = 0; i < kRobotMembers; ++i) words[1 + i] = static_cast<std::uint32_t>(r.values[i]);
  req.SetStatus(dev.mailbox->SendSystemCommand(FWP_GP_RB_MODE, static_cast<std::uint8_t>(kRobotGroup), 0, words,
                                               sizeof words));
}

void HandleRbOpen(DeviceContext& dev, IoRequest& req) {
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  if (dev.group_count == 0) {
    req.SetStatus(MVX_ERR_INVALID_GROUP_HANDLE);
    return;
  }
  if (!Ready(dev)) {
    req.SetStatus(0x800000D3u);
    return;
  }
  GroupContext& g = dev.groups[kRobotGroup];
  if (g.open_count == 0) {
    // The robot is recorded only when the card opened it (a card without a
    // robot takes the command and refuses it).
    const std::uint32_t status = SendGroupCode(&dev, kRobotGroup, GPCMD_RB_OPEN);
    if (status != MVX_SUCCESS) {
      req.SetStatus(status);
      return;
    }
    const std::uint32_t device_number = RequestRecord<GpCmdRequest>(req).device_number;
    RecordsWriteLock records(dev.records_lock);
    for (unsigned a = 0; a < kRobotMembers; ++a) {
      g.members[a] = GroupMember{device_number, static_cast<std::uint16_t>(a), a};
    }
    g.member_count = kRobotMembers;
    g.kind = kGroupRobot;
    g.free = 0;
  }
  ++g.open_count;
  if (req.ap != nullptr) ++OpenCount(req.ap);
  GpCmdRequest r = RequestRecord<GpCmdRequest>(req);
  r.group_token = ServiceGroupIdOf(kRobotGroup);
  PutReply(req, r, r.group_token);
}

void HandleRbClose(DeviceContext& dev, IoRequest& req) {
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  GroupContext* g = RequestRobot(dev, req);
  if (g == nullptr) return;
  if (req.ap == nullptr || OpenCount(req.ap) == 0) return;  // not this connection's robot
  if (g->open_count > 1) {
    --g->open_count;
    --OpenCount(req.ap);
    return;
  }
  if (!Ready(dev)) {
    req.SetStatus(0x800000D3u);
    return;
  }
  const std::uint32_t status = SendGroupCode(&dev, kRobotGroup, GPCMD_RB_CLOSE);
  req.SetStatus(status);
  if (status != MVX_SUCCESS) return;
  RecordsWriteLock records(dev.records_lock);
  const std::uint8_t index = g->index;
  *g = GroupContext{};
  g->index = index;
  g->free = 1;
  OpenCount(req.ap) = 0;
}

void HandleRbMove(DeviceContext& dev, IoRequest& req) {
  std::uint8_t code = GPCMD_RB_MOVE_LINEAR_ABS;
  switch (req.code) {
    case IOCTL_RB_MOVE_REL: code = GPCMD_RB_MOVE_REL; break;
    case IOCTL_RB_MOVE_ABS: code = GPCMD_RB_MOVE_ABS; break;
    case IOCTL_RB_MOVE_DIRECT_REL: code = GPCMD_RB_MOVE_DIRECT_REL; break;
    case IOCTL_RB_MOVE_DIRECT_ABS: code = GPCMD_RB_MOVE_DIRECT_ABS; break;
    case IOCTL_RB_MOVE_LINEAR_REL: code = GPCMD_RB_MOVE_LINEAR_REL; break;
    default: break;
  }
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  if (RequestRobot(dev, req) == nullptr) return;
  PostMove<GpMoveRequest>(dev, req, kRobotLineRule, code);
}

void HandleRbMoveArc(DeviceContext& dev, IoRequest& req) {
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  if (RequestRobot(dev, req) == nullptr) return;
  PostMove<GpArcRequest>(dev, req, kRobotArcRule,
                         req.code == IOCTL_RB_MOVE_ARC_ABS ? GPCMD_RB_MOVE_ARC_ABS : GPCMD_RB_MOVE_ARC);
}

}  // namespace simcard::service
