/*
 * Carries out client requests on single axes: each handler resolves the axis through TakeAxis,
 * copies the request's typed record, and then acts on the mailbox, the shared status block or the
 * service's own tables. Motion requests turn the record into AxisCommandParams and post a command
 * code, while status reads take their values from the shared block without a mailbox exchange.
 * Opening an axis fills its parameter cache, which later property calls read and change. The
 * bookkeeping lock covers open counts and group lookups, the records lock covers cached parameters
 * and member tables, and where both are needed the bookkeeping lock is taken first.
 */
#include "simcard/service/axis_handlers.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <mutex>

#include "mvx/error_codes.h"
#include "mvx/states.h"
#include "simcard/firmware/axis_commands.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/group_commands.h"
#include "simcard/protocol/requests.h"
#include "simcard/service/request_record.h"

namespace simcard::service {
namespace {

using fw::AXCMD_CAM_IN;
using fw::AXCMD_CHANGE_POS;
using fw::AXCMD_CHANGE_VEL;
using fw::AXCMD_CHANGE_VEL_EX;
using fw::AXCMD_CLOSE;
using fw::AXCMD_EXT_DRIVE_MODE1;
using fw::AXCMD_EXT_DRIVE_MODE2;
using fw::AXCMD_EXT_DRIVE_OFF;
using fw::AXCMD_GANTRY_IN;
using fw::AXCMD_GEAR_IN;
using fw::AXCMD_HOME;
using fw::AXCMD_HOME_EX;
using fw::AXCMD_JOG;
using fw::AXCMD_MOVE;
using fw::AXCMD_MOVE_IMPOSE;
using fw::AXCMD_MOVE_VEL;
using fw::AXCMD_OPEN;
using fw::AXCMD_PHASE;
using fw::AXCMD_RESERVED_28;
using fw::AXCMD_RESET_ERROR;
using fw::AXCMD_SET_ACTUAL_POSITION;
using fw::AXCMD_SET_CMD_POSITION;
using fw::AXCMD_SIM_START;
using fw::AXCMD_SIM_START_SUSPEND;
using fw::AXCMD_SIM_START_SUSPEND_VEL;
using fw::AXCMD_SIM_STOP;
using fw::AXCMD_STOP_DEC;
using fw::AXCMD_STOP_DEC_EX;
using fw::AXCMD_STOP_EMG;

// The low 24 bits are zero, which leaves room for AxisReferenceOf to OR in the axis number without
// disturbing the tag.
constexpr std::uint64_t kAxisReferenceTag = 0x4D56584158000000ull;  // "MVXAX" and the index + 1

// ---- the profile words of the requests

// The low byte of a direction word: 1 forward, 0xFF backward.
std::uint8_t DirectionByte(std::int32_t word) { return static_cast<std::uint8_t>(word); }

// Start and driving velocity, the trapezoid pair and the S-curve pair.
void TakeSpeed(AxisCommandParams& p, std::int32_t start_vel, std::int32_t drive_vel, std::int32_t acc,
               std::int32_t dec, std::int32_t acc_jerk, std::int32_t dec_jerk) {
  // All six words are overwritten together, so nothing of an earlier speed setting survives a
  // call. That matters for s_dec, which TakeVelocityChange borrows for its by-rate flag: the next
  // command that takes a full speed set replaces the flag with a real value.
  p.start_vel = start_vel;
  p.drive_vel = drive_vel;
  p.trap_acc = acc;
  p.trap_dec = dec;
  p.s_acc = acc_jerk;
  p.s_dec = dec_jerk;
}

// The seven words of a profile block; `with_decel` false keeps the axis's
// deceleration distance.
void TakeProfile(AxisCommandParams& p, const MoveProfile& m, bool with_decel = true) {
  TakeSpeed(p, m.start_vel, m.drive_vel, m.acc, m.dec, m.acc_jerk, m.dec_jerk);
  if (with_decel) p.decel_distance = m.dec_distance;
}

// Both pointers are needed: commands and parameter reads go through the mailbox, and published
// status comes from the shared block. The handlers use them without testing again, relying on
// TakeAxis having asked here.
bool CardReady(const DeviceContext& dev) { return dev.mailbox != nullptr && dev.shared_block != nullptr; }

// Indexes the shared block directly, so the axis must already have passed the range check in
// TakeAxis.
std::uint16_t PublishedState(const DeviceContext& dev, unsigned axis) {
  return fw::SharedField(dev.shared_block->axis_status[axis].state);
}

// Anything but READY counts as not ready, not just a running move. The homing handlers then return
// without sending a command or setting a status.
bool AxisIsReady(const DeviceContext& dev, unsigned axis) {
  return PublishedState(dev, axis) == MVX_AX_STATE_READY;
}

// An axis command whose parameters `take` fills from the request's record.
template <typename Rec, typename Take>
void PostRecordCommand(DeviceContext& dev, IoRequest& req, std::uint8_t type, Take take) {
  unsigned axis;
  // On failure TakeAxis ends the request, so the record is not looked at and no command goes out.
  if (!TakeAxis(dev, req, &axis)) return;
  const Rec r = RequestRecord<Rec>(req);
  // The callback refers to the local copy r, so it is valid only until this function returns and
  // must not be stored for later use.
  PostAxisCommand(dev, req, axis, type, [&](AxisCommandParams& p) { take(r, p); });
}

void PostPlainCommand(DeviceContext& dev, IoRequest& req, std::uint8_t type) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  // The empty callback changes no parameter: the command goes out with whatever the axis's
  // parameters already hold.
  PostAxisCommand(dev, req, axis, type, [](AxisCommandParams&) {});
}

// After an axis stop: the same stop to every ring group that holds the axis
// (the master-ring models only); their results do not change the status.
void StopRingGroups(DeviceContext& dev, unsigned axis, std::uint8_t code) {
  // The lock is held over the whole scan, so membership is judged and the stop codes are sent
  // under one hold of the bookkeeping lock.
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  for (unsigned g = 0; g < kMaxGroups; ++g) {
    // The scan does not end at the first hit, since the stop has to reach each ring group that has
    // this axis as a member.
    if (IsRingGroupMember(&dev, g, axis)) SendGroupCode(&dev, g, code);
  }
}

// Takes a closed axis out of the first group that holds it: the members
// after it move down one place and the last slot a group can have is
// cleared.
void RemoveFromGroup(DeviceContext& dev, unsigned axis) {
  unsigned group, slot;
  // An axis that is in no group needs no change. The caller, HandleAxClose, holds the bookkeeping
  // lock from before this lookup until the table has been changed.
  if (!FindAxisInGroup(&dev, axis, &group, &slot)) return;
  // Readers such as HandleAxGetState search the member table under the read lock, so the shift,
  // the clearing and the new count have to appear to them as one change.
  RecordsWriteLock records(dev.records_lock);
  GroupContext& g = dev.groups[group];
  // The stored count is capped at the array size, so the shift below cannot run past the members
  // array.
  const unsigned n = std::min<unsigned>(g.member_count, kMaxGroupMembers);
  // The shift keeps the remaining members in order. With four members and the closed axis in slot
  // 1, slots 2 and 3 move to 1 and 2, and slot 3 is left holding a duplicate.
  for (unsigned i = slot + 1; i < n; ++i) g.members[i - 1] = g.members[i];
  const unsigned last = std::min<unsigned>(dev.max_axes_per_group, kMaxGroupMembers);
  if (last > 0) g.members[last - 1] = GroupMember{};
  // Clears the duplicate that the shift left at the old end. In the four-member example with room
  // for six axes, the line above clears slot 5, this one clears slot 3, and the count becomes 3.
  // In a full group both lines clear the same slot.
  if (n > 0 && n - 1 < last) g.members[n - 1] = GroupMember{};
  g.member_count = static_cast<std::uint16_t>(n > 0 ? n - 1 : 0);
}

// A following command: the profile from the request's record, and the
// follow block of the staging record, which `follow_of` builds from it and
// which is written under the axis's command lock right before the command.
template <typename Rec, typename FollowFn>
void PostFollowCommand(DeviceContext& dev, IoRequest& req, std::uint8_t type, FollowFn follow_of) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  const Rec r = RequestRecord<Rec>(req);
  // Starts from zero so that fields the callback does not set go out as 0 instead of keeping
  // values from an earlier follow command. A gantry request, for example, sets no ratio and no cam
  // fields.
  fw::FollowBlock follow{};
  follow_of(r, follow);
  PostAxisCommand(dev, req, axis, type, [&](AxisCommandParams& p) {
    p.direction = DirectionByte(r.direction);
    TakeProfile(p, r.profile);
    // The whole block is replaced inside the callback, so the follow data and the profile are put
    // in place in the same step of the same command.
    dev.mailbox->StagingAxisRecord(axis).follow = follow;
  });
}

// ---- the parameter cache

const AxisParamSource kParamSources[] = {
    {FWP_AX_PLS_PER_UNIT, &AxisParamCache::pls_per_unit, 1},
    {FWP_AX_PPU_DENOMINATOR, &AxisParamCache::pls_per_unit_denominator, 1},
    {FWP_AX_MAX_VEL, &AxisParamCache::max_vel, 5000000},
    {FWP_AX_MAX_ACC, &AxisParamCache::max_acc, 50000000},
    {FWP_AX_MAX_DEC, &AxisParamCache::max_dec, 50000000},
    {FWP_AX_MAX_JERK, &AxisParamCache::max_jerk, 1},
    {FWP_AX_KILL_DEC, &AxisParamCache::kill_dec, 10000},
    {FWP_AX_HOME_CROSS_DIS, &AxisParamCache::home_cross_distance, 10000},
    {FWP_AX_VEL_LOW, &AxisParamCache::vel_low, 2000},
    {FWP_AX_VEL_HIGH, &AxisParamCache::vel_high, 8000},
    {FWP_AX_ACC, &AxisParamCache::acc, 10000},
    {FWP_AX_DEC, &AxisParamCache::dec, 10000},
    {FWP_AX_JERK, &AxisParamCache::jerk, 0},
    {FWP_AX_JERK_PERCENT, &AxisParamCache::jerk_percent, 50},
    {FWP_AX_JOG_VEL_LOW, &AxisParamCache::jog_vel_low, 2000},
    {FWP_AX_JOG_VEL_HIGH, &AxisParamCache::jog_vel_high, 8000},
    {FWP_AX_JOG_ACC, &AxisParamCache::jog_acc, 10000},
    {FWP_AX_JOG_DEC, &AxisParamCache::jog_dec, 10000},
    {FWP_AX_JOG_JERK, &AxisParamCache::jog_jerk, 0},
    {FWP_AX_JOG_JERK_PERCENT, &AxisParamCache::jog_jerk_percent, 50},
    {FWP_AX_HOME_VEL_LOW, &AxisParamCache::home_vel_low, 2000},
    {FWP_AX_HOME_VEL_HIGH, &AxisParamCache::home_vel_high, 8000},
    {FWP_AX_HOME_ACC, &AxisParamCache::home_acc, 10000},
    {FWP_AX_HOME_DEC, &AxisParamCache::home_dec, 10000},
    {FWP_AX_HOME_JERK, &AxisParamCache::home_jerk, 0},
    {FWP_AX_HOME_JERK_PERCENT, &AxisParamCache::home_jerk_percent, 50},
};
// Adding or dropping a row stops the build until this count is changed too, which makes a change
// to the table a deliberate one.
static_assert(std::size(kParamSources) == 26);

// Reads the parameters one at a time in table order and replaces the axis's whole cache row by
// row. HandleAxOpen calls this for the first open only, so values that clients set later are not
// overwritten by further opens.
void ReadParamCache(DeviceContext& dev, unsigned axis) {
  AxisParamCache& cache = dev.axes[axis].params;
  for (const AxisParamSource& s : kParamSources) {
    std::uint32_t word = 0;
    const MailboxResult rc =
        dev.mailbox->ReadSystemParameter(s.id, static_cast<std::uint8_t>(axis), 0, 1, &word);
    // Taken after the mailbox read and released for each row, so readers of the cache do not wait
    // for the mailbox. A reader that comes in during a refresh can therefore see some new values
    // next to old ones.
    RecordsWriteLock records(dev.records_lock);
    // A failed read does not leave the old value in place: vel_low becomes 2000, for instance. The
    // fallback of 1 for both unit factor parts keeps a failed read from producing a zero factor.
    cache.*s.field = rc == kMailboxOk ? static_cast<std::int32_t>(word) : s.fallback;
  }
}

// ---- properties

// Ids answered from the cache, set with a bound against a cached maximum.
struct CachedProperty {
  std::uint32_t id;
  // A pointer to member, so one table serves the cache of any axis.
  std::int32_t AxisParamCache::*field;
  std::int32_t AxisParamCache::*bound;  // nullptr: no bound
  std::uint32_t over_bound;             // the status of a value above the bound
};
// Setting one of these changes the cache alone; HandleAxSetProperty sends nothing to the firmware
// for them. The two jerk rows have no bound, so any value is stored.
const CachedProperty kBoundedProperties[] = {
    {401, &AxisParamCache::vel_low, &AxisParamCache::max_vel, MVX_ERR_INVALID_AXIS_STARTING_VEL},
    {402, &AxisParamCache::vel_high, &AxisParamCache::max_vel, MVX_ERR_INVALID_AXIS_DRIVING_VEL},
    {403, &AxisParamCache::acc, &AxisParamCache::max_acc, MVX_ERR_INVALID_AXIS_ACC_SETTING},
    {404, &AxisParamCache::dec, &AxisParamCache::max_dec, MVX_ERR_INVALID_AXIS_DEC_SETTING},
    {415, &AxisParamCache::home_vel_low, &AxisParamCache::max_vel, MVX_ERR_INVALID_AXIS_HOME_LOW_VEL_PARAM},
    {416, &AxisParamCache::home_vel_high, &AxisParamCache::max_vel, MVX_ERR_INVALID_AXIS_HOME_HIGH_VEL_PARAM},
    {417, &AxisParamCache::home_acc, &AxisParamCache::max_acc, MVX_ERR_INVALID_AXIS_HOME_ACC_PARAM},
    {418, &AxisParamCache::home_dec, &AxisParamCache::max_dec, MVX_ERR_INVALID_AXIS_HOME_DEC_PARAM},
    {405, &AxisParamCache::jerk, nullptr, 0},
    {419, &AxisParamCache::home_jerk, nullptr, 0},
};

// Ids kept in the cache that are written to the firmware first and cached
// only when it takes them.
struct FirmwareCachedProperty {
  // The number the client uses for the property; fw_id below is the number the mailbox uses for
  // the same parameter.
  std::uint32_t id;
  std::uint16_t fw_id;
  std::int32_t AxisParamCache::*field;
};
// Ids 553 to 555 replace the maxima that the bounded properties are checked against, so a change
// there moves the limit for later sets. Values already in the cache are not checked again.
const FirmwareCachedProperty kFirmwareCachedProperties[] = {
    {408, FWP_AX_HOME_CROSS_DIS, &AxisParamCache::home_cross_distance},
    // The S-curve percentages are the ones the card shapes with: the
    // driver plans its jerks for them, so a value only cached here would
    // leave the firmware's S-curves shaped for another.
    {443, FWP_AX_JERK_PERCENT, &AxisParamCache::jerk_percent},
    {444, FWP_AX_HOME_JERK_PERCENT, &AxisParamCache::home_jerk_percent},
    {553, FWP_AX_MAX_VEL, &AxisParamCache::max_vel},
    {554, FWP_AX_MAX_ACC, &AxisParamCache::max_acc},
    {555, FWP_AX_MAX_DEC, &AxisParamCache::max_dec},
    {694, FWP_AX_KILL_DEC, &AxisParamCache::kill_dec},
    {695, FWP_AX_JOG_VEL_LOW, &AxisParamCache::jog_vel_low},
    {696, FWP_AX_JOG_VEL_HIGH, &AxisParamCache::jog_vel_high},
    {697, FWP_AX_JOG_ACC, &AxisParamCache::jog_acc},
    {698, FWP_AX_JOG_DEC, &AxisParamCache::jog_dec},
    {699, FWP_AX_JOG_JERK, &AxisParamCache::jog_jerk},
    {727, FWP_AX_JOG_JERK_PERCENT, &AxisParamCache::jog_jerk_percent},
};

// The cache field of an id that a get answers from the cache, or nullptr.
std::int32_t AxisParamCache::*CachedField(std::uint32_t id) {
  // The two tables drive both get and set, so a row added to either becomes readable here without
  // further change.
  for (const CachedProperty& p : kBoundedProperties)
    if (p.id == id) return p.field;
  for (const FirmwareCachedProperty& p : kFirmwareCachedProperties)
    if (p.id == id) return p.field;
  switch (id) {
    case 551: return &AxisParamCache::pls_per_unit;
    case 657: return &AxisParamCache::pls_per_unit_denominator;
    // Of the three ids in this switch, this one can be read but not set: HandleAxSetProperty
    // handles 551 and 657 itself and answers 556 as not supported.
    case 556: return &AxisParamCache::max_jerk;
    default: return nullptr;
  }
}

bool InList(std::uint32_t id, std::initializer_list<std::uint32_t> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The firmware id of a property passed straight to the firmware both ways,
// or 0.
std::uint16_t ForwardedId(std::uint32_t id) {
  // The list names its ids one by one because the run has gaps, such as 559 and 567, which must
  // stay unsupported. A listed id maps by a fixed offset, so 557 becomes 1593.
  if (InList(id, {557, 558, 560, 561, 562, 563, 564, 565, 566, 569, 574, 575, 576, 577, 578, 579, 580, 581,
                  582, 589, 591, 593, 594, 601, 602, 603, 604, 605, 606, 607, 608, 610, 611, 612, 613, 617,
                  618}))
    return static_cast<std::uint16_t>(id + 1036);
  // This run has a different offset: 623 becomes 1661, and 631 to 646 become 1669 to 1684.
  if (InList(id, {623, 624, 627, 628}) || (id >= 631 && id <= 646)) return static_cast<std::uint16_t>(id + 1038);
  // These three lie between the ranges above but follow neither offset, so they are mapped singly.
  switch (id) {
    case 622: return 1659;  // FWP_AX_CAM_DO_ENABLE
    case 629: return 1658;  // FWP_AX_MODULE_RANGE
    case 630: return 1667;  // FWP_AX_BACKLASH_VEL
    default: return 0;
  }
}

// The firmware id that a property get reads (besides the forwarded ones),
// or 0.
std::uint16_t ReadOnlyId(std::uint32_t id) {
  // Ids 301 and 322 become 1025 and 1046. 314 and 315 are left out and fall through to 0, which
  // the caller reports as not supported.
  if (id >= 301 && id <= 322 && id != 314 && id != 315) return static_cast<std::uint16_t>(id + 724);
  // The offset is one less than in the range before because 323 has no firmware number: 322 maps
  // to 1046 and 324 to 1047.
  if (id >= 324 && id <= 331) return static_cast<std::uint16_t>(id + 723);
  if (id >= 666 && id <= 669) return static_cast<std::uint16_t>(id + 1033);
  if (id == 670) return 1705;
  if (id >= 671 && id <= 674) return static_cast<std::uint16_t>(id + 1039);
  // 406 and 407 are not limited to reading, despite where they are listed: HandleAxSetProperty
  // maps the same two ids for writing.
  if (id == 406) return FWP_AX_HOME_MODE_EX;
  if (id == 407) return FWP_AX_HOME_EX_SWITCH_MODE;
  return 0;
}

}  // namespace

// The gate that each handler passes before it touches the axis arrays, the mailbox or the shared
// block. When it returns false the handler must return at once, leaving the request's status as it
// stands.
bool TakeAxis(const DeviceContext& dev, IoRequest& req, unsigned* axis) {
  if (!RequestAxis(dev, req, axis)) return false;
  if (*axis >= kMaxAxes || !CardReady(dev)) {
    // An index out of range is reported ahead of a card that is not ready, so the client gets the
    // axis error even when both apply.
    req.SetStatus(*axis >= kMaxAxes ? MVX_ERR_INVALID_PHYSICAL_AXIS : kMailboxNoAck);
    return false;
  }
  return true;
}

// The span looks onto a static table, so it stays valid after the call and no one has to free it.
std::span<const AxisParamSource> AxisParamSources() { return kParamSources; }

// Adding 1 keeps the low part nonzero for axis 0. Axis 3, for example, gives 0x4D56584158000004.
std::uint64_t AxisReferenceOf(unsigned axis) { return kAxisReferenceTag | (axis + 1u); }

// ---------------------------------------------------------------- open, close

void HandleAxOpen(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  // Held from the test of the count to its increment, so two clients opening at the same time
  // cannot both see 0 and both send the open command.
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  AxisContext& ax = dev.axes[axis];
  std::uint32_t status = MVX_SUCCESS;
  // The firmware is told of the first open only; later ones just raise the counts and receive the
  // same token.
  if (ax.open_count == 0) {
    status = dev.mailbox->SendAxisCommand(axis, ax.command, AXCMD_OPEN);
    // The parameters are read whatever the firmware answered; a read that
    // fails leaves its default.
    ReadParamCache(dev, axis);
  }
  req.SetStatus(status);
  // A refused open leaves both counts alone, so the next attempt sees 0 and sends the command
  // again.
  if (status != MVX_SUCCESS) return;
  // The count stops at 0xFFFF. The client's own count below is what HandleAxClose uses to decide
  // whether the caller may close the axis.
  if (ax.open_count < 0xFFFF) ++ax.open_count;
  if (req.ap != nullptr) ++req.ap->open_counts[axis];
  AxOpenRequest r = RequestRecord<AxOpenRequest>(req);
  r.axis_token = AxisReferenceOf(axis);
  PutReply(req, r, r.axis_token);
}

void HandleAxClose(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  // A client that does not hold the axis cannot lower the shared count, and so cannot close the
  // axis under another client. The request ends with its status unchanged.
  if (req.ap == nullptr || req.ap->open_counts[axis] == 0) return;  // not this client's axis
  AxisContext& ax = dev.axes[axis];
  // Only the last holder's close reaches the firmware. With two opens the first close takes the
  // count from 2 to 1 without a command, and the second sends it.
  if (ax.open_count <= 1) {
    // A close the firmware took closes, whatever its verdict (the axis may
    // already have left its group on the card).
    const std::uint32_t status =
        dev.mailbox->SendAxisCommand(axis, ax.command, AXCMD_CLOSE, CommandReply::kAcknowledgement);
    req.SetStatus(status);
    // When the firmware did not take the close, counts and group membership stay as they were, so
    // the client can try again.
    if (status != MVX_SUCCESS) return;
    ax.open_count = 0;
    req.ap->open_counts[axis] = 0;
    // The firmware's close takes the axis out of its group; no group
    // command is needed, only the service's own member table.
    RemoveFromGroup(dev, axis);
    return;
  }
  --ax.open_count;
  --req.ap->open_counts[axis];
}

// ---------------------------------------------------------------- properties

void HandleAxSetProperty(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  const AxPropRequest r = RequestRecord<AxPropRequest>(req);
  const std::uint32_t id = r.property;
  const std::int32_t value = r.value;
  // Held to the end, including the mailbox exchange, so that two sets made through this handler
  // cannot leave the cache and the firmware with different values.
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  AxisParamCache& cache = dev.axes[axis].params;
  const std::uint8_t index = static_cast<std::uint8_t>(axis);

  for (const CachedProperty& p : kBoundedProperties) {
    if (p.id != id) continue;
    // The comparison is unsigned, so one test rejects both too large and negative values. With a
    // maximum of 5000000, 6000000 is refused, and so is -1, which compares as 4294967295. A value
    // equal to the maximum is accepted.
    if (p.bound != nullptr && static_cast<std::uint32_t>(value) > static_cast<std::uint32_t>(cache.*p.bound)) {
      req.SetStatus(p.over_bound);
      return;
    }
    RecordsWriteLock records(dev.records_lock);
    cache.*p.field = value;
    return;
  }
  if (id == 551 || id == 657) {
    // A zero factor part would make the unit factor meaningless; it is
    // ignored.
    RecordsWriteLock records(dev.records_lock);
    // A zero is dropped without an error, so the client sees no failure and a later get returns
    // the old value.
    if (value != 0) cache.*(id == 551 ? &AxisParamCache::pls_per_unit : &AxisParamCache::pls_per_unit_denominator) = value;
    return;
  }
  for (const FirmwareCachedProperty& p : kFirmwareCachedProperties) {
    if (p.id != id) continue;
    const MailboxResult rc = dev.mailbox->SendSystemCommand(p.fw_id, index, 0, &value, sizeof value);
    req.SetStatus(rc);
    RecordsWriteLock records(dev.records_lock);
    // If the firmware refuses, its result is already the request's status and the cache keeps the
    // old value, which is what a get will go on returning.
    if (rc == kMailboxOk) cache.*p.field = value;
    return;
  }
  std::uint16_t fw_id = ForwardedId(id);
  // The lookup for forwarded ids does not know 406 and 407, so they are added here. The other ids
  // that only a get can map are still refused below.
  if (fw_id == 0 && id == 406) fw_id = FWP_AX_HOME_MODE_EX;
  if (fw_id == 0 && id == 407) fw_id = FWP_AX_HOME_EX_SWITCH_MODE;
  if (fw_id == 0) {
    req.SetStatus(MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
    return;
  }
  req.SetStatus(dev.mailbox->SendSystemCommand(fw_id, index, 0, &value, sizeof value));
}

void HandleAxGetProperty(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  AxPropRequest r = RequestRecord<AxPropRequest>(req);
  const std::uint32_t id = r.property;
  // The cache is asked first, so for these ids the answer comes without a mailbox exchange and
  // shows what was last stored, not what the firmware holds at the moment.
  if (std::int32_t AxisParamCache::*field = CachedField(id); field != nullptr) {
    RecordsReadLock hold(dev.records_lock);
    r.value = dev.axes[axis].params.*field;
    PutReply(req, r, r.value);
    return;
  }
  std::uint16_t fw_id = ForwardedId(id);
  // Reading accepts more ids than writing: those passed both ways are tried first, then those that
  // just a get may use.
  if (fw_id == 0) fw_id = ReadOnlyId(id);
  if (fw_id == 0) {
    req.SetStatus(MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
    return;
  }
  std::uint32_t word = 0;
  const MailboxResult rc = dev.mailbox->ReadSystemParameter(fw_id, static_cast<std::uint8_t>(axis), 0, 1, &word);
  req.SetStatus(rc);
  // On a failed read the value in the record is not answered, so the client has to check the
  // status before using it.
  if (rc != kMailboxOk) return;
  r.value = static_cast<std::int32_t>(word);
  PutReply(req, r, r.value);
}

void HandleAxReadParams(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  // The cache is copied as a whole and the lock released before the reply is built, so a property
  // set in progress cannot change values halfway through the conversion below.
  AxisParamCache c;
  {
    RecordsReadLock hold(dev.records_lock);
    c = dev.axes[axis].params;
  }
  AxParamSnapshot r = RequestRecord<AxParamSnapshot>(req);
  const auto word = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
  r.pls_per_unit = word(c.pls_per_unit);
  r.ppu_denominator = word(c.pls_per_unit_denominator);
  r.max_vel = word(c.max_vel);
  r.max_acc = word(c.max_acc);
  r.max_dec = word(c.max_dec);
  r.vel_low = word(c.vel_low);
  r.vel_high = word(c.vel_high);
  r.acc = word(c.acc);
  r.dec = word(c.dec);
  r.jerk = word(c.jerk);
  r.jerk_percent = word(c.jerk_percent);
  r.home_vel_low = word(c.home_vel_low);
  r.home_vel_high = word(c.home_vel_high);
  r.home_acc = word(c.home_acc);
  r.home_dec = word(c.home_dec);
  r.home_jerk = word(c.home_jerk);
  r.home_jerk_percent = word(c.home_jerk_percent);
  r.home_cross_dis = word(c.home_cross_distance);
  r.jog_vel_low = word(c.jog_vel_low);
  r.jog_vel_high = word(c.jog_vel_high);
  r.jog_acc = word(c.jog_acc);
  r.jog_dec = word(c.jog_dec);
  r.jog_jerk = 0;           // always a T-curve here
  r.jog_jerk_percent = 50;  // the jog S-curve percentage
  // The words from the unit factor to the jog S-curve percentage, in place.
  PutReply(req, r, r.pls_per_unit,
           offsetof(AxParamSnapshot, status) - offsetof(AxParamSnapshot, pls_per_unit));
}

// ---------------------------------------------------------------- status reads

void HandleAxGetState(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  // Just a READY state is looked at further; any other published state is answered as it is.
  std::uint16_t state = PublishedState(dev, axis);
  if (state == MVX_AX_STATE_READY) {
    // A command taken by the service but not yet completed by the firmware.
    bool pending = (fw::HandshakeState(dev.shared_block->axis_handshake[axis]) & 2u) != 0;
    unsigned group;
    RecordsReadLock records(dev.records_lock);
    // The group is searched only when the axis itself has nothing pending, because a command to
    // its group also keeps the axis busy. The read lock keeps the member table from shifting
    // during the search.
    if (!pending && FindAxisInGroup(&dev, axis, &group, nullptr))
      pending = (fw::HandshakeState(dev.shared_block->group_handshake[group]) & 2u) != 0;
    if (pending) state = MVX_AX_STATE_BUSY;
  }
  AxCmdRequest r = RequestRecord<AxCmdRequest>(req);
  r.value = state;
  PutReply(req, r, r.value);
}

namespace {
template <typename Field>
void AnswerStatusField(DeviceContext& dev, IoRequest& req, Field field) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  AxValueRequest r = RequestRecord<AxValueRequest>(req);
  // The callback picks the field and the cast gives it the record's signed type; an unsigned
  // 32-bit word keeps its bit pattern.
  r.value = static_cast<std::int32_t>(field(dev.shared_block->axis_status[axis]));
  PutReply(req, r, r.value);
}
}  // namespace

void HandleAxGetCmdPosition(DeviceContext& dev, IoRequest& req) {
  AnswerStatusField(dev, req, [](const fw::AxisStatusBlock& s) { return fw::SharedField(s.command_position); });
}
void HandleAxGetActualPosition(DeviceContext& dev, IoRequest& req) {
  AnswerStatusField(dev, req, [](const fw::AxisStatusBlock& s) { return fw::SharedField(s.actual_position); });
}
void HandleAxGetCmdVelocity(DeviceContext& dev, IoRequest& req) {
  AnswerStatusField(dev, req, [](const fw::AxisStatusBlock& s) { return fw::SharedField(s.command_velocity); });
}
void HandleAxGetMotionIo(DeviceContext& dev, IoRequest& req) {
  AnswerStatusField(dev, req, [](const fw::AxisStatusBlock& s) { return fw::SharedField(s.motion_io); });
}
void HandleAxGetMotionStatus(DeviceContext& dev, IoRequest& req) {
  AnswerStatusField(dev, req, [](const fw::AxisStatusBlock& s) {
    return static_cast<std::uint32_t>(fw::SharedField(s.motion_status));
  });
}

void HandleAxGetMachPosition(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  const fw::AxisStatusBlock& s = dev.shared_block->axis_status[axis];
  AxMachPositionRequest r = RequestRecord<AxMachPositionRequest>(req);
  r.last_direction = static_cast<std::uint8_t>(fw::SharedField(s.direction));
  r.backlash = fw::SharedField(s.backlash);
  // The direction and the backlash are answered by separate calls, each naming the one member it
  // returns.
  PutReply(req, r, r.last_direction);
  PutReply(req, r, r.backlash);
}

// ---------------------------------------------------------------- motion

namespace {
// The moves of AxMoveRequest: direction, distance and the whole profile.
void PostMove(DeviceContext& dev, IoRequest& req, std::uint8_t type) {
  PostRecordCommand<AxMoveRequest>(dev, req, type, [](const AxMoveRequest& r, AxisCommandParams& p) {
    p.direction = DirectionByte(r.direction);
    p.distance = r.distance;
    TakeProfile(p, r.profile);
  });
}

// The velocity moves of AxVelRequest: direction and speed.
void PostVelocity(DeviceContext& dev, IoRequest& req, std::uint8_t type) {
  PostRecordCommand<AxVelRequest>(dev, req, type, [](const AxVelRequest& r, AxisCommandParams& p) {
    p.direction = DirectionByte(r.direction);
    // Neither a distance nor a deceleration distance is taken from the request, so both parameters
    // stay as they were.
    TakeSpeed(p, r.start_vel, r.drive_vel, r.acc, r.dec, r.acc_jerk, r.dec_jerk);
  });
}

// A velocity change: the new driving velocity, the deceleration distance,
// and the client's by-rate flag, which travels as the S-curve deceleration
// word that the command turns into its by-rate byte.
void TakeVelocityChange(const AxChangeVelRequest& r, AxisCommandParams& p) {
  // Direction, start velocity and the trapezoid rates are not touched, so the change applies on
  // top of the values the axis already has.
  p.drive_vel = r.velocity;
  p.s_dec = static_cast<std::int32_t>(r.by_rate);
  p.decel_distance = r.dec_distance;
}

// A command whose only field is the value of an AxValueRequest.
void PostValue(DeviceContext& dev, IoRequest& req, std::uint8_t type) {
  PostRecordCommand<AxValueRequest>(dev, req, type,
                                    [](const AxValueRequest& r, AxisCommandParams& p) { p.distance = r.value; });
}
}  // namespace

void HandleAxMove(DeviceContext& dev, IoRequest& req) { PostMove(dev, req, AXCMD_MOVE); }
void HandleAxMoveCmd28(DeviceContext& dev, IoRequest& req) { PostMove(dev, req, AXCMD_RESERVED_28); }
void HandleAxSimStartSuspend(DeviceContext& dev, IoRequest& req) { PostMove(dev, req, AXCMD_SIM_START_SUSPEND); }
void HandleAxSimStartSuspendVel(DeviceContext& dev, IoRequest& req) {
  PostRecordCommand<AxMoveRequest>(dev, req, AXCMD_SIM_START_SUSPEND_VEL,
                                   [](const AxMoveRequest& r, AxisCommandParams& p) {
                                     p.direction = DirectionByte(r.direction);
                                     // The request's distance is not copied either: the record
                                     // type is shared with the positioned moves, but here it
                                     // supplies just direction and speed.
                                     TakeProfile(p, r.profile, false);
                                   });
}
void HandleAxMoveVel(DeviceContext& dev, IoRequest& req) { PostVelocity(dev, req, AXCMD_MOVE_VEL); }
void HandleAxJog(DeviceContext& dev, IoRequest& req) { PostVelocity(dev, req, AXCMD_JOG); }
void HandleAxMoveImpose(DeviceContext& dev, IoRequest& req) {
  PostRecordCommand<AxImposeRequest>(dev, req, AXCMD_MOVE_IMPOSE, [](const AxImposeRequest& r, AxisCommandParams& p) {
    p.direction = DirectionByte(r.direction);
    p.distance = r.distance;
    TakeSpeed(p, r.start_vel, r.drive_vel, r.acc, r.dec, r.acc_jerk, r.dec_jerk);
    p.decel_distance = r.dec_distance;
  });
}
void HandleAxPhase(DeviceContext& dev, IoRequest& req) {
  // The phase shift has no start velocity: the axis keeps its own.
  PostRecordCommand<AxPhaseRequest>(dev, req, AXCMD_PHASE, [](const AxPhaseRequest& r, AxisCommandParams& p) {
    p.direction = DirectionByte(r.direction);
    p.distance = r.distance;
    const MoveProfile& m = r.profile;
    // Passing p.start_vel back in lets the shared helper write all six words while that one keeps
    // its value, which is also why TakeProfile is not used here.
    TakeSpeed(p, p.start_vel, m.drive_vel, m.acc, m.dec, m.acc_jerk, m.dec_jerk);
    p.decel_distance = m.dec_distance;
  });
}

void HandleAxChangeVel(DeviceContext& dev, IoRequest& req) {
  PostRecordCommand<AxChangeVelRequest>(dev, req, AXCMD_CHANGE_VEL, TakeVelocityChange);
}

void HandleAxChangeVelEx(DeviceContext& dev, IoRequest& req) {
  PostRecordCommand<AxChangeVelRequest>(dev, req, AXCMD_CHANGE_VEL_EX,
                                        [](const AxChangeVelRequest& r, AxisCommandParams& p) {
                                          // The shared part leaves the trapezoid rates alone, so
                                          // the tests after it decide them separately. A request
                                          // with acc 20000 and dec 0 changes the acceleration and
                                          // keeps the deceleration.
                                          TakeVelocityChange(r, p);
                                          // A rate of 0 keeps the axis's own.
                                          if (r.acc != 0) p.trap_acc = r.acc;
                                          if (r.dec != 0) p.trap_dec = r.dec;
                                        });
}

void HandleAxChangePos(DeviceContext& dev, IoRequest& req) {
  PostRecordCommand<AxValueRequest>(dev, req, AXCMD_CHANGE_POS, [](const AxValueRequest& r, AxisCommandParams& p) {
    // The direction comes from the record's general-purpose word, and the value is the distance.
    p.direction = DirectionByte(r.word);
    p.distance = r.value;
  });
}
void HandleAxSetCmdPosition(DeviceContext& dev, IoRequest& req) { PostValue(dev, req, AXCMD_SET_CMD_POSITION); }
void HandleAxSetActualPosition(DeviceContext& dev, IoRequest& req) {
  PostValue(dev, req, AXCMD_SET_ACTUAL_POSITION);
}

void HandleAxStopDec(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  PostAxisCommand(dev, req, axis, AXCMD_STOP_DEC, [](AxisCommandParams&) {});
  // The groups are stopped whatever status the axis's own stop left, and that status stays the
  // answer to the client.
  StopRingGroups(dev, axis, GPCMD_STOP_DEC);
}

void HandleAxStopDecEx(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  const AxValueRequest r = RequestRecord<AxValueRequest>(req);
  // The requested rate goes to the axis alone; the ring groups get the ordinary decelerating stop,
  // which carries no rate from this request.
  PostAxisCommand(dev, req, axis, AXCMD_STOP_DEC_EX, [&](AxisCommandParams& p) { p.trap_dec = r.value; });
  StopRingGroups(dev, axis, GPCMD_STOP_DEC);
}

void HandleAxStopEmg(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  PostAxisCommand(dev, req, axis, AXCMD_STOP_EMG, [](AxisCommandParams&) {});
  StopRingGroups(dev, axis, GPCMD_STOP_EMG);
}

void HandleAxResetError(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  PostAxisCommand(dev, req, axis, AXCMD_RESET_ERROR, [](AxisCommandParams&) {});
  // The group's reset follows only an axis reset the firmware took, so that
  // a failed axis reset never reads as success.
  if (req.Status() != MVX_SUCCESS) return;
  // Held across the lookup and the group command. When the axis is in a group, the group's result
  // replaces the axis's success as the final status.
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  unsigned group;
  if (FindAxisInGroup(&dev, axis, &group, nullptr)) req.SetStatus(SendGroupCode(&dev, group, GPCMD_RESET_ERROR));
}

void HandleAxSimStart(DeviceContext& dev, IoRequest& req) { PostPlainCommand(dev, req, AXCMD_SIM_START); }
void HandleAxSimStop(DeviceContext& dev, IoRequest& req) { PostPlainCommand(dev, req, AXCMD_SIM_STOP); }

void HandleAxHome(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  if (!AxisIsReady(dev, axis)) return;  // a busy axis: nothing happens, status 0
  const AxHomeRequest r = RequestRecord<AxHomeRequest>(req);
  PostAxisCommand(dev, req, axis, AXCMD_HOME, [&](AxisCommandParams& p) {
    p.direction = DirectionByte(r.direction);
    // Homing has no target distance, so the cross distance travels in the distance parameter.
    p.distance = static_cast<std::int32_t>(r.cross_distance);
    TakeProfile(p, r.profile);
    p.home_mode = r.home_mode;
  });
}

void HandleAxHomeEx(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  if (!AxisIsReady(dev, axis)) return;
  // The homing mode is kept but this command type does not carry it.
  const AxHomeExRequest r = RequestRecord<AxHomeExRequest>(req);
  PostAxisCommand(dev, req, axis, AXCMD_HOME_EX, [&](AxisCommandParams& p) {
    p.direction = DirectionByte(r.direction);
    // The record has no deceleration distance or cross distance to hand over, so those parameters
    // keep their earlier values.
    TakeSpeed(p, r.start_vel, r.drive_vel, r.acc, r.dec, r.acc_jerk, r.dec_jerk);
    p.home_mode = r.home_mode;
  });
}

void HandleAxSetHomeParams(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  if (!AxisIsReady(dev, axis)) return;
  const AxHomeRequest r = RequestRecord<AxHomeRequest>(req);
  const MoveProfile& m = r.profile;
  // The S-curve pair when its acceleration is set, else the trapezoid pair.
  const bool s_curve = m.acc_jerk != 0;
  fw::SpeedBlock block{};
  block.start_velocity = m.start_vel;
  block.driving_velocity = m.drive_vel;
  block.acceleration = s_curve ? m.acc_jerk : m.acc;
  block.deceleration = s_curve ? m.dec_jerk : m.dec;
  block.decel_distance = m.dec_distance;
  block.direction = DirectionByte(r.direction);
  block.profile_type = s_curve ? 1 : 0;
  // The values go out as a system parameter, not as an axis command, so the axis's stored command
  // parameters are left alone and no motion is requested here.
  req.SetStatus(dev.mailbox->SendSystemCommand(FWP_AX_HOME_PARAMS, static_cast<std::uint8_t>(axis), 0, &block,
                                               sizeof block));
}

void HandleAxGearIn(DeviceContext& dev, IoRequest& req) {
  PostFollowCommand<AxGearRequest>(dev, req, AXCMD_GEAR_IN, [](const AxGearRequest& r, fw::FollowBlock& f) {
    f.master = r.master;
    // Bit 0 holds the source and bit 1 the absolute flag, so source 1 with absolute 1 gives 3 and
    // absolute alone gives 2. Masking keeps higher bits of either word out of the options.
    f.options = static_cast<std::uint8_t>((r.source & 1u) | (r.absolute & 1u) << 1);
    f.ratio = r.ratio;
  });
}

void HandleAxGantryIn(DeviceContext& dev, IoRequest& req) {
  PostFollowCommand<AxGantryRequest>(dev, req, AXCMD_GANTRY_IN, [](const AxGantryRequest& r, fw::FollowBlock& f) {
    f.master = static_cast<std::uint8_t>(r.master);
    f.options = r.source & 1u;
  });
}

void HandleAxCamIn(DeviceContext& dev, IoRequest& req) {
  PostFollowCommand<AxCamRequest>(dev, req, AXCMD_CAM_IN, [](const AxCamRequest& r, fw::FollowBlock& f) {
    f.master = r.master;
    f.options = r.source & 1u;
    // The slave scaling uses the ratio field that gearing also uses. The two master scalings have
    // fields of their own below, whose names differ from the record's, so check the pairing when
    // changing either side.
    f.ratio = r.slave_scaling;
    f.cam_master_offset = r.master_offset;
    f.cam_slave_offset = r.slave_offset;
    f.cam_period_scale = r.master_scaling;
    f.cam_master_scale = r.inverse_master_scaling;
    f.cam_table = r.table;
  });
}

void HandleAxTangentInGroup(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  const AxTangentRequest r = RequestRecord<AxTangentRequest>(req);
  const std::uint16_t group = r.group;
  {
    std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
    unsigned holder;
    // Only membership of the very group named in the request is refused; an axis held by a
    // different group passes on to the firmware.
    if (FindAxisInGroup(&dev, axis, &holder, nullptr) && holder == group) {
      req.SetStatus(MVX_ERR_AXIS_CANNOT_SET_INTO_GROUP);
      return;
    }
  }
  // Every item is widened to 32 bits because the command is sent as six equal words, 24 bytes in
  // all. Their order is part of the message and must not change.
  const std::uint32_t words[6] = {group,
                                  r.plane,
                                  static_cast<std::uint32_t>(r.direction),
                                  static_cast<std::uint32_t>(r.vector[0]),
                                  static_cast<std::uint32_t>(r.vector[1]),
                                  static_cast<std::uint32_t>(r.vector[2])};
  req.SetStatus(dev.mailbox->SendSystemCommand(FWP_AX_TANGENT, static_cast<std::uint8_t>(axis), 0, words,
                                               sizeof words));
}

void HandleAxSetExtDrive(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  // The stored command parameters are changed in place here, so the axis's command lock is held
  // from the first write until the command is sent, to keep another command from mixing its values
  // in.
  std::lock_guard<std::recursive_mutex> hold(dev.mailbox->CommandLock(axis));
  AxisCommandParams& p = dev.axes[axis].command;
  const AxExtDriveRequest r = RequestRecord<AxExtDriveRequest>(req);
  TakeSpeed(p, r.start_vel, r.drive_vel, r.acc, r.dec, r.acc_jerk, r.dec_jerk);  // stored whatever the mode
  const std::int16_t mode = r.mode;
  std::uint8_t type;
  switch (mode) {
    case 0: type = AXCMD_EXT_DRIVE_OFF; break;
    case 1: type = AXCMD_EXT_DRIVE_MODE1; break;
    case 2: type = AXCMD_EXT_DRIVE_MODE2; break;
    default:
      // An unknown mode sends no command, but the speed values stored above remain in the axis's
      // parameters.
      req.SetStatus(MVX_ERR_INVALID_AXIS_EXTERNAL_DRIVER);
      return;
  }
  // Switching the external drive off is allowed in any axis state; only modes 1 and 2 need a ready
  // axis. They also set the direction to forward, since the request's direction is not used.
  if (mode != 0) {
    if (!AxisIsReady(dev, axis)) return;  // a busy axis: nothing happens, status 0
    p.direction = 1;
  }
  req.SetStatus(dev.mailbox->SendAxisCommand(axis, p, type));
}

}  // namespace simcard::service
