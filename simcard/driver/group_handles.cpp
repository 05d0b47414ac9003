/*
 * Turns the exported group calls into requests to the motion service and keeps a record for each
 * axis group with its members, limits and path settings. A non-zero token marks a record as open
 * on the service; a closed record stays in the list and is used again. A group comes to life by
 * adding a first axis or by opening an index the device has, and its member table is kept sorted
 * by axis index. The exported calls check the handle, mostly through OpenGroup, and then send over
 * the record's pipe. Hooks installed at start-up let axis, mailbox and tangent-follow code reach
 * groups.
 */
#include "simcard/driver/group_handles.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "mvx/exports.h"
#include "mvx/states.h"
#include "simcard/driver/axis_follow.h"
#include "simcard/driver/axis_props.h"
#include "simcard/driver/mailbox_events.h"
#include "simcard/driver/path_files.h"
#include "simcard/driver/pipe_client.h"
#include "simcard/driver/robot.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"

namespace tessa {
namespace {

using simcard::GpAddAxisRequest;
using simcard::GpCmdRequest;
using simcard::GpOpenRequest;
using simcard::GpStopRequest;
using simcard::GpVelRequest;

const DevHandleBlock* DeviceOfGroup(const GpHandleBlock& g) { return FindDevHandle(g.device_number); }

// An unknown device matches neither board, so callers treat its group as one without restrictions.
bool ModelIs(const GpHandleBlock& g, std::uint32_t board_a, std::uint32_t board_b) {
  const DevHandleBlock* dev = DeviceOfGroup(g);
  return dev != nullptr && (dev->board_type == board_a || dev->board_type == board_b);
}

// A member axis back to a plain axis of no group.
void ReleaseAxis(AxHandleBlock* axis) {
  // Null is a normal case: Mvx_GpOpen lists members without a record when this process has not
  // opened the axis.
  if (axis == nullptr) return;
  SetHandleTag(axis->header, HANDLE_TAG_AXIS);
  axis->owning_group = nullptr;
}

// The record's free state: no members, no token, no pipe. The members
// still listed are released.
void MakeFree(GpHandleBlock& g) {
  // The owner is compared first, so an axis that now belongs to another group record keeps its tag
  // and owner. This loop has to come before the table is cleared, which drops the pointers it
  // needs.
  for (std::uint32_t i = 0; i < g.member_count && i < kMaxAxesPerGroup; ++i) {
    if (g.members[i].axis != nullptr && g.members[i].axis->owning_group == &g) ReleaseAxis(g.members[i].axis);
  }
  for (GpMember& m : g.members) m = GpMember{};
  g.member_count = 0;
  g.robot_open_count = 0;
  // The zero token is what TessaFindFreeGpHandle looks for. Device number and group index are
  // kept, so the record can be reused for the same device or found again by index.
  g.token = 0;
  g.pipe = nullptr;
  FreeLoadedPaths(g);
}

// The device's last close or its broken connection: the service no longer
// holds the connection's groups, so every group record of the device is
// left free.
void DropDeviceGroups(DevHandleBlock& dev) {
  // TessaNewGpHandle and TessaFindFreeGpHandle take the same lock, so no record is linked or
  // picked as free during the walk.
  std::lock_guard<std::recursive_mutex> hold(GpHandleList().lock());
  GpHandleList().ForEach<GpHandleBlock>([&](GpHandleBlock& g) {
    if (g.device_number == dev.device_number) MakeFree(g);
  });
}

// Where the mailbox, event and last-error exports send a group's requests.
bool RouteOf(const void* record, GroupRoute* route) {
  // The cast is made without a tag check: the caller must pass a group record. A closed group
  // yields a null pipe and a zero token.
  const auto* g = static_cast<const GpHandleBlock*>(record);
  route->pipe = g->pipe;
  route->device_number = g->device_number;
  route->index = g->group_index;
  route->token = g->token;
  return true;
}

// Declared ahead because FollowUp uses both before their bodies.
MvxErrorCode SimpleCommand(MvxHandle handle, std::uint32_t code, bool robot_answer);
MvxErrorCode StopCommand(MvxHandle handle, std::uint32_t code);

// What a member axis's request does to its group.
MvxErrorCode FollowUp(GpHandleBlock& g, AxHandleBlock& axis, GroupFollowUp what) {
  switch (what) {
    case GroupFollowUp::kResetError:
      // With a closed group there is nothing to reset on the service, so the axis's own reset
      // still counts as a success. The stops below instead report a closed group as an error.
      return g.token == 0 ? MVX_SUCCESS : SimpleCommand(&g, simcard::IOCTL_GP_RESET_ERROR, true);
    case GroupFollowUp::kStopDec:
      return StopCommand(&g, simcard::IOCTL_GP_STOP_DEC);
    case GroupFollowUp::kStopEmg:
      return StopCommand(&g, simcard::IOCTL_GP_STOP_EMG);
    case GroupFollowUp::kLeaveGroup:
      // A robot's members are fixed: the robot closes as a whole.
      if (g.robot_open_count > 0) return TessaRbCloseOnService(g);
      return Mvx_GpRemAxis(&g, &axis);
  }
  return MVX_SUCCESS;
}

// Where a tangent follower finds the group whose path it follows.
bool AddressOf(const void* handle, std::uint16_t* index, std::uint32_t* device_number) {
  // The const_cast only meets GroupOf's parameter type; nothing is written through the pointer. On
  // false both outputs keep their old values.
  const GpHandleBlock* g = GroupOf(const_cast<void*>(handle));
  if (g == nullptr || g->token == 0) return false;
  *index = g->group_index;
  *device_number = g->device_number;
  return true;
}

// The lambda runs during static initialisation, so the hooks need no explicit set-up call. The
// four setters must therefore work before main starts.
const bool kHooksInstalled = [] {
  SetGroupFollowUp(&FollowUp);
  SetGroupAddressReader(&AddressOf);
  SetGroupRouter(&RouteOf);
  AddDeviceRecordsDropper(&DropDeviceGroups);
  return true;
}();

// A group handle that must be open on the service: null with *rc set when
// it is not (`robot_answer`: the SCARA model answers the robot code).
GpHandleBlock* OpenGroup(MvxHandle handle, bool robot_answer, MvxErrorCode* rc) {
  // A handle of the wrong kind gets the group code whatever robot_answer says; the model matters
  // just for a genuine record whose token is zero.
  GpHandleBlock* g = GroupOf(handle);
  if (g == nullptr) {
    *rc = MVX_ERR_INVALID_GROUP_HANDLE;
    return nullptr;
  }
  if (g->token == 0) {
    *rc = robot_answer ? GroupNotOpenAnswer(*g) : MVX_ERR_INVALID_GROUP_HANDLE;
    return nullptr;
  }
  return g;
}

// Shared by commands that carry no parameters of their own. When the group is not open,
// OpenGroup's code is returned and nothing is sent.
MvxErrorCode SimpleCommand(MvxHandle handle, std::uint32_t code, bool robot_answer) {
  MvxErrorCode rc = MVX_SUCCESS;
  GpHandleBlock* g = OpenGroup(handle, robot_answer, &rc);
  if (g == nullptr) return rc;
  GpCmdRequest r{};
  return GpRequest(*g, code, r);
}

// Kept apart from SimpleCommand because the stop codes take a GpStopRequest body. A closed group
// gets the model-dependent answer.
MvxErrorCode StopCommand(MvxHandle handle, std::uint32_t code) {
  MvxErrorCode rc = MVX_SUCCESS;
  GpHandleBlock* g = OpenGroup(handle, true, &rc);
  if (g == nullptr) return rc;
  GpStopRequest r{};
  return GpRequest(*g, code, r);
}

// Sends the add of one axis and enters it in the member table (the sorted
// insertion); the record takes the service's token and index.
MvxErrorCode InsertMember(GpHandleBlock& g, AxHandleBlock& axis) {
  // For the first axis the token sent is still zero; the reply overwrites r with the token and
  // index the service assigned.
  GpAddAxisRequest r{};
  r.device_number = axis.device_number;
  r.axis = axis.axis_index;
  r.group_index = g.group_index;
  r.group_token = g.token;
  r.axis_token = axis.axis_token;
  const MvxErrorCode st = TessaRequest(g.pipe, simcard::IOCTL_GP_ADD_AXIS, &r);
  // The request goes out before this scan, so the service has the say even for a listed axis.
  // Index and device must both match, and an error other than the already-in-group warning falls
  // through to the return below.
  for (std::uint32_t i = 0; i < g.member_count; ++i) {
    if (g.members[i].axis_index == axis.axis_index && g.members[i].device_number == axis.device_number) {
      // Already a member of this record: the table stays as it is.
      if (st == MVX_SUCCESS || st == MVX_WARN_AXIS_ALREADY_IN_GROUP) return MVX_SUCCESS;
    }
  }
  // The axis belongs to another group: the reply names that group's index,
  // which this record must not take (its mailbox and properties would act
  // on that group); nothing changes.
  if (st != MVX_SUCCESS) return st;
  // A zero token would leave a record with members that looks closed, so it is rejected before the
  // record changes.
  if (r.group_token == 0) return MVX_ERR_INVALID_HANDLE;
  g.token = r.group_token;
  g.group_index = static_cast<std::uint8_t>(r.group_index);
  // Finds the slot that keeps the table sorted. With axes 0, 2, 5 listed and axis 3 coming in, at
  // stops at 2, axis 5 moves to slot 3 and axis 3 takes slot 2.
  std::uint32_t at = 0;
  while (at < g.member_count && g.members[at].axis_index <= axis.axis_index) ++at;
  // Runs from the top down so that no entry is overwritten before it is copied. Mvx_GpAddAxis has
  // already made sure there is a spare slot.
  for (std::uint32_t i = g.member_count; i > at; --i) g.members[i] = g.members[i - 1];
  g.members[at] = GpMember{axis.device_number, axis.axis_index, &axis};
  ++g.member_count;
  // The first member sets the group's limits and profile; this function does not take them again
  // for later ones. The path settings start from defaults, and the mailbox write puts the card's
  // speed-forward word at the same zero as the record.
  if (g.member_count == 1) {
    TessaGpTakeFirstMember(g);
    g.blend_time = 0;
    g.speed_forward = 0;
    g.ref_plane = 0;
    g.path_restart = 1;
    const std::uint32_t zero = 0;
    TessaMailbox(g.pipe, simcard::IOCTL_DEV_WRITE_MAILBOX, g.group_index, simcard::FWP_GP_SF_ENABLE, 0, 1,
                 &zero, nullptr);
  }
  // The card takes the new member on its next cycles.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return MVX_SUCCESS;
}

// Sends the removal of a member and takes it out of the table.
MvxErrorCode RemoveMember(GpHandleBlock& g, std::uint16_t axis_index, std::uint32_t device_number) {
  // The count doubles as the "not found" mark: with three members, at starts at 3 and the loop
  // ends as soon as it becomes a real slot.
  std::uint32_t at = g.member_count;
  for (std::uint32_t i = 0; i < g.member_count && at == g.member_count; ++i) {
    if (g.members[i].axis_index == axis_index && g.members[i].device_number == device_number) at = i;
  }
  if (at == g.member_count) return MVX_ERR_CANNOT_FIND_AXIS_IN_GROUP;
  GpCmdRequest r{};
  r.axis = axis_index;
  const MvxErrorCode st = GpRequest(g, simcard::IOCTL_GP_REM_AXIS, r);
  // The table changes after the service has agreed, so a refused removal leaves the member listed
  // and its axis still tagged as grouped.
  if (st != MVX_SUCCESS) return st;
  ReleaseAxis(g.members[at].axis);
  // Closing the gap downwards keeps the order: taking axis 2 out of 0, 2, 5 leaves 0, 5.
  for (std::uint32_t i = at + 1; i < g.member_count; ++i) g.members[i - 1] = g.members[i];
  // The token is not touched here, so a group that loses its last member still counts as open.
  // Mvx_GpClose depends on this: it empties the table first and closes afterwards.
  --g.member_count;
  g.members[g.member_count] = GpMember{};
  return MVX_SUCCESS;
}

// IOCTL_GP_CLOSE: the record is left free on success.
MvxErrorCode CloseOnService(GpHandleBlock& g) {
  GpCmdRequest r{};
  r.device_number = g.device_number;
  r.group_token = g.token;
  // A failed exchange is told apart from a refusal by the service: it returns before the status is
  // read and leaves the record as it was.
  if (!TessaPipeTransact(g.pipe, simcard::IOCTL_GP_CLOSE, &r, sizeof r, &r, sizeof r)) return MVX_ERR_INVALID_HANDLE;
  for (std::uint32_t i = 0; i < g.member_count && i < kMaxAxesPerGroup; ++i) ReleaseAxis(g.members[i].axis);
  // After a refusal the token must survive, or the close could not be repeated.
  if (r.status == MVX_SUCCESS) MakeFree(g);
  return r.status;
}

}  // namespace

// The cast rests on the tag check. A closed group's record passes as well, so a caller that needs
// an open group must also test the token or go through OpenGroup.
GpHandleBlock* GroupOf(MvxHandle handle) {
  return IsGpHandle(handle) ? static_cast<GpHandleBlock*>(handle) : nullptr;
}

// The token is not tested, so closed records match too; Mvx_GpOpen uses this to reopen the record
// an index already has.
GpHandleBlock* FindGpHandle(std::uint8_t index, std::uint32_t device_number) {
  return GpHandleList().Find<GpHandleBlock>([&](const GpHandleBlock& g) {
    return g.group_index == index && g.device_number == device_number;
  });
}

GpHandleBlock* TessaFindFreeGpHandle(std::uint32_t device_number) {
  // The lock is recursive because Mvx_GpAddAxis already holds it when it calls this function and
  // TessaNewGpHandle.
  std::lock_guard<std::recursive_mutex> hold(GpHandleList().lock());
  return GpHandleList().Find<GpHandleBlock>(
      [&](const GpHandleBlock& g) { return g.token == 0 && g.device_number == device_number; });
}

GpHandleBlock* TessaNewGpHandle(std::uint32_t device_number) {
  GpHandleBlock* g = AllocateRecord<GpHandleBlock>(HANDLE_TAG_GROUP);
  if (g == nullptr) return nullptr;
  g->device_number = device_number;
  // The device number is set before linking, so a search of the list cannot meet the record
  // without it.
  std::lock_guard<std::recursive_mutex> hold(GpHandleList().lock());
  LinkRecord(GpHandleList(), g);
  return g;
}

// An unknown device falls back to the group code.
MvxErrorCode GroupNotOpenAnswer(const GpHandleBlock& group) {
  const DevHandleBlock* dev = DeviceOfGroup(group);
  return dev != nullptr && dev->board_type == BOARD_TYPE_AE ? MVX_ERR_INVALID_ROBOT_HANDLE
                                                            : MVX_ERR_INVALID_GROUP_HANDLE;
}

void TessaGpTakeFirstMember(GpHandleBlock& g) {
  AxHandleBlock* first = g.member_count > 0 ? g.members[0].axis : nullptr;
  // With no members, or a first member this process has no record for, the group keeps the values
  // it had.
  if (first == nullptr) return;
  // Refreshed before the copies, since they are read straight from the axis record.
  TessaAxRefresh(*first);
  g.unit_factor = first->unit_factor;
  g.max_vel = first->max_vel;
  g.max_acc = first->max_acc;
  g.max_dec = first->max_dec;
  g.profile = TessaAxProfileSet(*first, AxProfile::kMove);
}

// Pulses per unit for the whole group, taken from the member in slot 0. An empty group gives 1.0,
// which leaves values in pulses, while a null group gives 0.0.
double TessaGpUnitFactor(GpHandleBlock* group) {
  if (group == nullptr) return 0.0;
  if (group->member_count == 0) return 1.0;
  return TessaUnitFactor(group->members[0].axis);
}

MvxErrorCode TessaGpReadCmdPositions(GpHandleBlock& group) {
  simcard::GpCmdPositionsRequest r{};
  const MvxErrorCode st = GpRequest(group, simcard::IOCTL_GP_GET_CMD_POSITIONS, r);
  if (st != MVX_SUCCESS) return st;
  // The whole table is copied whatever the member count; after a failed request the previous
  // positions stay.
  for (std::uint32_t i = 0; i < kMaxAxesPerGroup; ++i) group.cmd_positions[i] = r.positions[i];
  return MVX_SUCCESS;
}

MvxErrorCode TessaGpGetState(GpHandleBlock& group, std::uint16_t* state) {
  GpCmdRequest r{};
  const MvxErrorCode st = GpRequest(group, simcard::IOCTL_GP_GET_STATE, r);
  // The state number arrives in the reply's status field. On failure *state is left alone, so
  // callers must check the return code first.
  if (st == MVX_SUCCESS) *state = static_cast<std::uint16_t>(r.status);
  return st;
}

// ---- Path kinds back to path commands ----

std::uint32_t PathCommandOfKind(std::uint32_t kind, std::uint32_t count, bool relative, bool negative) {
  // abs / rel and the two directions of the codes whose four variants sit
  // in the order abs positive, abs negative, rel positive, rel negative.
  const auto four = [&](std::uint32_t abs_pos, std::uint32_t abs_neg, std::uint32_t rel_pos, std::uint32_t rel_neg) {
    return relative ? (negative ? rel_neg : rel_pos) : (negative ? abs_neg : abs_pos);
  };
  // Helix codes: abs positive, rel positive, abs negative, rel negative.
  const auto helix = [&](std::uint32_t base) { return base + (negative ? 2u : 0u) + (relative ? 1u : 0u); };
  // A kind not listed, or an axis count outside its range, comes back unchanged as the kind
  // number.
  switch (kind) {
    case 96: return 29;
    // One or two axes give codes 1 and 2, more axes give 7 and 8; the relative code is the second
    // of each pair.
    case 97: return count <= 2 ? (relative ? 2 : 1) : (relative ? 8 : 7);
    case 99: return four(3, 4, 5, 6);
    // Codes 21 to 24 alternate absolute and relative, so the middle arguments are swapped against
    // kind 99: absolute negative is 23 and relative positive 22.
    case 101: return four(21, 23, 22, 24);
    case 106:
      if (count < 2 || count > 6) return kind;
      // Each axis count owns a pair of codes: two axes give 11 and 12, and four axes relative give
      // 11 + 4 + 1 = 16.
      return 11 + 2 * (count - 2) + (relative ? 1 : 0);
    case 111: return 0;
    case 112:
      // Three axes use the block 25 to 28, which lies outside the regular run below and so needs
      // its own case.
      if (count == 3) return helix(25);
      // Four codes per axis count: four axes start at 30 and eight at 46. Five axes, absolute and
      // negative, give 34 + 2 = 36.
      if (count >= 4 && count <= 8) return helix(30 + 4 * (count - 4));
      return kind;
    case 119: return four(50, 52, 51, 53);
    case 120: return four(54, 56, 55, 57);
    case 121:
      // The same layout from 58 on: three axes use 58 to 61, six use 70 to 73.
      if (count >= 3 && count <= 6) return helix(58 + 4 * (count - 3));
      return kind;
    case 128: return 90;
    case 142: return four(86, 88, 87, 89);
    default: return kind;
  }
}

MvxErrorCode TessaResetPath(GpHandleBlock& g) {
  simcard::GpCmdRequest r{};
  const MvxErrorCode st = GpRequest(g, simcard::IOCTL_GP_RESET_PATH, r);
  // Answers other than MVX_ERR_INVALID_HANDLE set the flag, including errors from the service.
  if (st != MVX_ERR_INVALID_HANDLE) g.path_restart = 1;
  return st;
}

MvxErrorCode TessaMovePath(GpHandleBlock& g, std::uint64_t path) {
  // The loaded path has to be replayed before the move is sent; if that fails there is no move and
  // path_restart keeps its value.
  if (const MvxErrorCode rc = ReplayLoadedPath(g, path); rc != MVX_SUCCESS) return rc;
  simcard::GpCmdRequest r{};
  const MvxErrorCode st = GpRequest(g, simcard::IOCTL_GP_MOVE_PATH, r);
  if (st != MVX_ERR_INVALID_HANDLE) g.path_restart = 1;
  return st;
}

MvxErrorCode TessaMoveSelPath(GpHandleBlock& g, std::uint64_t path, std::uint32_t first, std::uint32_t last,
                              std::uint8_t runs, bool relative_only) {
  const DevHandleBlock* dev = DeviceOfGroup(g);
  // A missing device or feature table counts as a card without the function.
  if (dev == nullptr || dev->features == nullptr || (dev->features->motion_flags & feature::kSelPath) == 0)
    return MVX_ERR_FUNCTION_NOT_SUPPORTED;
  // Both ends must lie below the constant, which Mvx_GpGetPathIndexStatus accepts as an index.
  // Equal ends are valid and select a single entry.
  if (first >= kPathLastIndexQuery || last >= kPathLastIndexQuery || first > last) return MVX_ERR_INVALID_INPUT_PARAM;
  if (const MvxErrorCode rc = ReplayLoadedPath(g, path); rc != MVX_SUCCESS) return rc;
  // Tested after the replay, against the coordinate mode the record holds by then.
  if (relative_only && g.path_coord_mode != kPathRelative) return MVX_ERR_ABSOLUTE_MODE_NOT_SUPPORTED;
  simcard::GpSelPathRequest r{};
  r.first = first;
  r.last = last;
  r.runs = runs;
  // Unlike TessaMovePath and TessaResetPath, this leaves path_restart as it is.
  return GpRequest(g, simcard::IOCTL_GP_MOVE_SEL_PATH, r);
}

// Takes no direction: for kinds with two directions it gives the code PathCommandOfKind uses for
// negative, such as 4 or 6 for kind 99. Mvx_GpGetPathIndexStatus reports the direction separately.
// Kind 97 gives 1 or 2 whatever the axis count.
std::uint32_t PathIndexCommandOfKind(std::uint32_t kind, bool relative) {
  switch (kind) {
    case 96: return 29;
    case 97: return relative ? 2 : 1;
    case 99: return relative ? 6 : 4;
    case 101: return relative ? 24 : 23;
    case 111: return 0;
    case 119: return relative ? 53 : 52;
    case 120: return relative ? 57 : 56;
    case 142: return relative ? 89 : 88;
    default: return kind;
  }
}

}  // namespace tessa

using tessa::AxHandleBlock;
using tessa::GpHandleBlock;
using tessa::GroupOf;
using tessa::TessaExport;

MVX_BEGIN_C

MvxErrorCode Mvx_GpAddAxis(MvxHandle* group, MvxHandle axis_handle) {
  // A null *group asks for a new group, anything else extends the one given. *group is written
  // after the axis is in, so a failed first add leaves it null and the unused record stays free
  // for the next attempt.
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = tessa::AxisOf(axis_handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    if (group == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    // Held until the member is entered. A chosen free record keeps its zero token until the
    // service replies, so without this lock a second add could pick the same record.
    std::lock_guard<std::recursive_mutex> hold(tessa::GroupMembershipLock());
    GpHandleBlock* g = nullptr;
    if (*group == nullptr) {
      // Makes the search for a free record and the creation of a new one a single step.
      std::lock_guard<std::recursive_mutex> list(tessa::GpHandleList().lock());
      g = tessa::TessaFindFreeGpHandle(axis->device_number);
      if (g == nullptr) g = tessa::TessaNewGpHandle(axis->device_number);
      if (g == nullptr) return MVX_ERR_OUT_OF_MEMORY;
      // Must be set before InsertMember, which sends over the group's pipe; a freed record has
      // none.
      g->pipe = axis->pipe;
      g->device_number = axis->device_number;
    } else {
      // The pipe comparison below also ties a group to one connection: an axis reached over
      // another pipe is refused.
      g = GroupOf(*group);
      if (g == nullptr) return MVX_ERR_INVALID_HANDLE;
      // A closed record has no pipe: a kept handle of a closed group adds
      // nothing.
      if (g->pipe == nullptr || g->pipe != axis->pipe) return MVX_ERR_INVALID_GROUP_HANDLE;
    }
    const tessa::DevHandleBlock* dev = tessa::FindDevHandle(g->device_number);
    // An unknown device allows zero axes, so the add is refused. The second limit below protects
    // the fixed-size table that InsertMember shifts within.
    const std::uint32_t most = dev != nullptr ? dev->max_axes_per_group : 0;
    if (g->member_count >= most || g->member_count >= tessa::kMaxAxesPerGroup)
      return MVX_ERR_AXIS_CANNOT_SET_INTO_GROUP;
    const MvxErrorCode st = tessa::InsertMember(*g, *axis);
    if (st != MVX_SUCCESS) return st;
    if (*group == nullptr) *group = g;
    // Tag and owner change together, after the service has accepted the axis; ReleaseAxis undoes
    // both.
    tessa::SetHandleTag(axis->header, HANDLE_TAG_GROUPED_AXIS);
    axis->owning_group = g;
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_GpRemAxis(MvxHandle group, MvxHandle axis_handle) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = tessa::AxisOf(axis_handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::OpenGroup(group, true, &rc);
    if (g == nullptr) return rc;
    // The axis supplies index and device number for the match; its pointer is not compared.
    return tessa::RemoveMember(*g, axis->axis_index, axis->device_number);
  });
}

MvxErrorCode Mvx_GpClose(MvxHandle* group) {
  return TessaExport([&]() -> MvxErrorCode {
    GpHandleBlock* g = group != nullptr ? GroupOf(*group) : nullptr;
    if (g == nullptr) return MVX_ERR_INVALID_GROUP_HANDLE;
    std::uint16_t state = 0;
    // Also serves as the open check: a closed group is answered here with the code for its model.
    const MvxErrorCode st = Mvx_GpGetState(g, &state);
    if (st != MVX_SUCCESS) return st;
    // A group that is moving or running a path has to be stopped before it can be closed.
    if (state != MVX_GP_STATE_DISABLED && state != MVX_GP_STATE_READY && state != MVX_GP_STATE_ERROR_STOP)
      return MVX_ERR_INVALID_GROUP_STATES;
    // RemoveMember shifts the live table, so walking it by index would skip members: once slot 0
    // of 0, 1, 2 is gone, slot 1 holds axis 2. The copy spells out eight slots and must grow with
    // kMaxAxesPerGroup.
    const tessa::GpMember members[tessa::kMaxAxesPerGroup] = {g->members[0], g->members[1], g->members[2],
                                                              g->members[3], g->members[4], g->members[5],
                                                              g->members[6], g->members[7]};
    const std::uint32_t n = g->member_count;
    for (std::uint32_t i = 0; i < n; ++i) {
      const MvxErrorCode rc = tessa::RemoveMember(*g, members[i].axis_index, members[i].device_number);
      // Members removed before a failure stay out; the group remains open with the rest and the
      // close can be called again.
      if (rc != MVX_SUCCESS) return rc;
    }
    return tessa::CloseOnService(*g);
  });
}

MvxErrorCode Mvx_GpOpen(MvxHandle device, MvxHandle* group, uint16_t index) {
  return TessaExport([&]() -> MvxErrorCode {
    if (!tessa::IsDevHandle(device)) return MVX_ERR_INVALID_HANDLE;
    auto& dev = *static_cast<tessa::DevHandleBlock*>(device);
    // The index must fit both the device's own group count and the fixed limit.
    if (index >= dev.group_count || index >= tessa::kMaxGroups) return MVX_ERR_INVALID_INPUT_PARAM;
    if (group == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    GpHandleBlock* g = tessa::FindGpHandle(static_cast<std::uint8_t>(index), dev.device_number);
    if (g == nullptr) {
      g = tessa::TessaNewGpHandle(dev.device_number);
      if (g == nullptr) return MVX_ERR_OUT_OF_MEMORY;
      g->group_index = static_cast<std::uint8_t>(index);
    }
    // An open group is handed out again without a request. These opens are not counted, so one
    // Mvx_GpClose ends the group for each holder of the handle.
    if (g->token != 0) {
      *group = g;
      return MVX_SUCCESS;
    }
    // Closing cleared the pipe, so a reused record needs it back before the exchange.
    g->pipe = &dev.pipe;
    simcard::GpOpenRequest r{};
    r.device_number = dev.device_number;
    r.group_index = index;
    if (!tessa::TessaPipeTransact(g->pipe, simcard::IOCTL_GP_OPEN, &r, sizeof r, &r, sizeof r))
      return MVX_ERR_INVALID_HANDLE;
    // On a refusal the caller still receives the record, with a zero token, so later calls on it
    // answer that the group is not open. A failed exchange leaves *group untouched.
    if (r.status != MVX_SUCCESS) {
      *group = g;
      return r.status;
    }
    if (r.group_token == 0) return MVX_ERR_INVALID_HANDLE;
    g->token = r.group_token;
    const std::uint32_t count = static_cast<std::uint8_t>(r.member_count);
    std::uint32_t n = 0;
    // Walking the bits upwards gives the same sorted order as InsertMember. A mask with bits 0, 2
    // and 5 and a count of 3 fills the slots with axes 0, 2 and 5.
    for (std::uint32_t bit = 0; bit < 32 && n < count && n < tessa::kMaxAxesPerGroup; ++bit) {
      if ((r.member_mask & (1u << bit)) == 0) continue;
      // Only an axis this process has open has a record to act on; the
      // others stay without one, and a move that needs them is refused.
      AxHandleBlock* axis = tessa::FindAxHandle(static_cast<std::uint16_t>(bit), dev.device_number);
      if (axis != nullptr && axis->pipe == nullptr) axis = nullptr;
      g->members[n++] = tessa::GpMember{dev.device_number, static_cast<std::uint16_t>(bit), axis};
    }
    // Counts the slots really filled, which can be fewer than the service's count if the mask has
    // fewer bits.
    g->member_count = static_cast<std::uint8_t>(n);
    if (n > 0) {
      tessa::TessaGpTakeFirstMember(*g);
      // The group already exists on the card, so its settings are read back rather than reset as
      // for a new group. A failed read leaves the record's value in place.
      std::uint32_t word = 0;
      if (tessa::TessaMailbox(g->pipe, simcard::IOCTL_DEV_READ_MAILBOX, g->group_index, simcard::FWP_GP_2567, 0,
                              1, nullptr, &word) == MVX_SUCCESS)
        g->blend_time = word;
      if (tessa::TessaMailbox(g->pipe, simcard::IOCTL_DEV_READ_MAILBOX, g->group_index, simcard::FWP_GP_SF_ENABLE,
                              0, 1, nullptr, &word) == MVX_SUCCESS)
        g->speed_forward = word;
    }
    *group = g;
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_GpResetError(MvxHandle group) {
  return TessaExport([&] { return tessa::SimpleCommand(group, simcard::IOCTL_GP_RESET_ERROR, true); });
}

MvxErrorCode Mvx_GpPauseMotion(MvxHandle group) {
  // With false, a closed group gets the plain group code on the SCARA model too, unlike reset and
  // stop.
  return TessaExport([&] { return tessa::SimpleCommand(group, simcard::IOCTL_GP_PAUSE_MOTION, false); });
}

MvxErrorCode Mvx_GpResumeMotion(MvxHandle group) {
  return TessaExport([&] { return tessa::SimpleCommand(group, simcard::IOCTL_GP_RESUME_MOTION, false); });
}

MvxErrorCode Mvx_GpStopDec(MvxHandle group) {
  return TessaExport([&] { return tessa::StopCommand(group, simcard::IOCTL_GP_STOP_DEC); });
}

MvxErrorCode Mvx_GpStopEmg(MvxHandle group) {
  return TessaExport([&] { return tessa::StopCommand(group, simcard::IOCTL_GP_STOP_EMG); });
}

MvxErrorCode Mvx_GpGetState(MvxHandle group, uint16_t* state) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::OpenGroup(group, true, &rc);
    if (g == nullptr) return rc;
    // Tested after the open check, so a closed group with a null pointer reports the handle error.
    if (state == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    return tessa::TessaGpGetState(*g, state);
  });
}

MvxErrorCode Mvx_GpGetCmdVel(MvxHandle group, double* velocity) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::OpenGroup(group, false, &rc);
    if (g == nullptr) return rc;
    if (velocity == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    simcard::GpCmdRequest r{};
    const MvxErrorCode st = tessa::GpRequest(*g, simcard::IOCTL_GP_GET_CMD_VEL, r);
    // The velocity arrives in pulses in the status field; *velocity is written on success alone.
    if (st == MVX_SUCCESS) *velocity = tessa::TessaVelPulsesToUnits(r.status, tessa::TessaGpUnitFactor(g));
    return st;
  });
}

MvxErrorCode Mvx_GpChangeVel(MvxHandle group, double velocity) {
  return TessaExport([&]() -> MvxErrorCode {
    GpHandleBlock* g = GroupOf(group);
    if (g == nullptr) return MVX_ERR_INVALID_GROUP_HANDLE;
    // The model is tested before the token, so these two boards answer "not supported" even for a
    // closed group.
    if (tessa::ModelIs(*g, BOARD_TYPE_A9, BOARD_TYPE_AB)) return MVX_ERR_FUNCTION_NOT_SUPPORTED;
    if (g->token == 0) return MVX_ERR_INVALID_GROUP_HANDLE;
    std::uint16_t state = 0;
    // A failed state read is reported as a wrong state, not with its own code.
    if (tessa::TessaGpGetState(*g, &state) != MVX_SUCCESS ||
        (state != MVX_GP_STATE_MOTION && state != MVX_GP_STATE_PATH))
      return MVX_ERR_INVALID_GROUP_STATES;
    // NaN is no velocity: it fails both tests.
    if (!(velocity >= 0.0)) return MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM;
    // Units become pulses before the limit check: a factor of 1000 and a velocity of 50 give
    // 50000, which must not exceed max_vel. The negated comparison also refuses a NaN product.
    const double p = tessa::TessaGpUnitFactor(g) * velocity;
    if (!(p <= static_cast<double>(g->max_vel))) return MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM;
    simcard::GpVelRequest r{};
    r.by_rate = 0;
    r.velocity = tessa::TessaTruncPulses(p);
    const MvxErrorCode st = tessa::GpRequest(*g, simcard::IOCTL_GP_CHANGE_VEL, r);
    // Kept as the base that Mvx_GpChangeVelByRate takes its percentage from.
    if (st == MVX_SUCCESS) g->profile.vel_high = static_cast<std::uint32_t>(r.velocity);
    return st;
  });
}

MvxErrorCode Mvx_GpChangeVelByRate(MvxHandle group, uint32_t rate) {
  return TessaExport([&]() -> MvxErrorCode {
    GpHandleBlock* g = GroupOf(group);
    if (g == nullptr) return MVX_ERR_INVALID_GROUP_HANDLE;
    // A closed group gives the handle error on these two boards and the state error on others.
    if (g->token == 0 && tessa::ModelIs(*g, BOARD_TYPE_A9, BOARD_TYPE_AB)) return MVX_ERR_INVALID_GROUP_HANDLE;
    std::uint16_t state = 0;
    if (g->token == 0 || tessa::TessaGpGetState(*g, &state) != MVX_SUCCESS ||
        (state != MVX_GP_STATE_MOTION && state != MVX_GP_STATE_PATH))
      return MVX_ERR_INVALID_GROUP_STATES;
    // The rate is a percentage of vel_high: 20000 at 150 gives 30000, refused when max_vel is
    // 25000. Doubles keep the product from wrapping at 32 bits.
    if (static_cast<double>(g->profile.vel_high) * static_cast<double>(rate) * 0.01 > static_cast<double>(g->max_vel))
      return MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM;
    simcard::GpVelRequest r{};
    // Tells the service that the velocity field holds a percentage. vel_high is not updated, so
    // the next rate is checked against the same base.
    r.by_rate = 1;
    r.velocity = static_cast<std::int32_t>(rate);
    return tessa::GpRequest(*g, simcard::IOCTL_GP_CHANGE_VEL, r);
  });
}

// ---- The path buffer ----

MvxErrorCode Mvx_GpResetPath(MvxHandle* group) {
  return TessaExport([&]() -> MvxErrorCode {
    // The handle comes by pointer but is just read; the reset leaves the group open.
    if (group == nullptr) return MVX_ERR_INVALID_GROUP_HANDLE;
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::OpenGroup(*group, false, &rc);
    if (g == nullptr) return rc;
    return tessa::TessaResetPath(*g);
  });
}

MvxErrorCode Mvx_GpMovePath(MvxHandle group, uint64_t path) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::OpenGroup(group, false, &rc);
    if (g == nullptr) return rc;
    return tessa::TessaMovePath(*g, path);
  });
}

MvxErrorCode Mvx_GpMoveSelPath(MvxHandle group, uint64_t path, uint32_t first, uint32_t last, uint8_t runs) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::OpenGroup(group, false, &rc);
    if (g == nullptr) return rc;
    // The last argument makes this call refuse paths in absolute coordinates.
    return tessa::TessaMoveSelPath(*g, path, first, last, runs, true);
  });
}

MvxErrorCode Mvx_GpGetPathStatus(MvxHandle group, uint32_t* index, uint32_t* command, uint32_t* remaining,
                                 uint32_t* free_slots) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::OpenGroup(group, false, &rc);
    if (g == nullptr) return rc;
    if (index == nullptr || command == nullptr || remaining == nullptr || free_slots == nullptr)
      return MVX_ERR_INVALID_INPUT_PARAM;
    // The reply's kind, axis count and direction are turned back into a path command. A low
    // direction byte of 1 means positive, other values negative; absolute or relative comes from
    // the record, not from the reply.
    simcard::GpPathStatusRequest r{};
    const MvxErrorCode st = tessa::GpRequest(*g, simcard::IOCTL_GP_GET_PATH_STATUS, r);
    if (st != MVX_SUCCESS) return st;
    *index = r.index;
    *remaining = r.queued;
    *free_slots = r.free_slots;
    *command = tessa::PathCommandOfKind(r.kind, r.axis_count, g->path_coord_mode == tessa::kPathRelative,
                                        (r.direction & 0xFF) != 1);
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_GpGetPathIndexStatus(MvxHandle group, uint32_t index, uint16_t* command, int16_t* direction,
                                      double* fh, double* fl, double* end_points, double* centre,
                                      uint32_t* axis_count) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::OpenGroup(group, false, &rc);
    if (g == nullptr) return rc;
    // The constant itself is accepted here, while TessaMoveSelPath refuses it as an end of a
    // range.
    if (index > tessa::kPathLastIndexQuery) return MVX_ERR_INVALID_INPUT_PARAM;
    if (command == nullptr || direction == nullptr || fh == nullptr || fl == nullptr || end_points == nullptr ||
        centre == nullptr || axis_count == nullptr)
      return MVX_ERR_INVALID_INPUT_PARAM;
    simcard::GpPathIndexStatusRequest r{};
    r.index = index;
    const MvxErrorCode st = tessa::GpRequest(*g, simcard::IOCTL_GP_GET_PATH_INDEX_STATUS, r);
    if (st != MVX_SUCCESS) return st;
    // The caller's end_points array needs room for this many values, and centre for up to three.
    const std::uint32_t n = g->member_count < tessa::kMaxAxesPerGroup ? g->member_count : tessa::kMaxAxesPerGroup;
    *axis_count = n;
    for (std::uint32_t i = 0; i < n; ++i) {
      AxHandleBlock* axis = g->members[i].axis;
      // A member without a record keeps factor 1.0, so its points stay in pulses.
      double factor = 1.0;
      if (axis != nullptr) {
        // Positions use each member's own factor, refreshed before it is read.
        tessa::TessaAxRefresh(*axis);
        factor = axis->unit_factor;
      }
      end_points[i] = tessa::TessaPulsesToUnits(r.end[i], factor);
      if (i < 3) centre[i] = tessa::TessaPulsesToUnits(r.center[i], factor);
    }
    // Velocities use the group's factor, not a member's own. A reply direction of 1 is reported as
    // 0, other values as 1.
    const double gf = tessa::TessaGpUnitFactor(g);
    *fh = tessa::TessaVelPulsesToUnits(r.drive_vel, gf);
    *fl = tessa::TessaVelPulsesToUnits(r.start_vel, gf);
    *direction = r.direction != 1 ? 1 : 0;
    *command = static_cast<std::uint16_t>(
        tessa::PathIndexCommandOfKind(r.kind, g->path_coord_mode == tessa::kPathRelative));
    return MVX_SUCCESS;
  });
}

MVX_END_C
