#include "simcard/service/axis_handlers.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <mutex>

#include "mvx/error_codes.h"
#include "simcard/firmware/axis_commands.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/group_commands.h"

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

constexpr std::uint64_t kAxisReferenceTag = 0x4D56584158000000ull;  // "MVXAX" and the index + 1

// ---- request fields shared by many codes

constexpr std::size_t kOffDirection = 6;  // low byte: 1 forward, 0xFF backward
constexpr std::size_t kOffValue = 8;      // the i32 of the 16-byte requests
constexpr std::size_t kOffPropId = 8;
constexpr std::size_t kOffPropValue = 12;
constexpr std::size_t kOffOpenReference = 16;

std::int32_t I32(const IoRequest& req, std::size_t off) { return req.Get<std::int32_t>(off); }
std::uint8_t U8(const IoRequest& req, std::size_t off) { return req.Get<std::uint8_t>(off); }

// A profile block: start and driving velocity, trapezoid pair, S-curve pair,
// deceleration distance, each at its own request offset (kNone: not taken).
constexpr std::size_t kNone = ~std::size_t{0};
struct ProfileFields {
  std::size_t direction, distance, start_vel, drive_vel, trap_acc, trap_dec, s_acc, s_dec, decel;
};

void TakeFields(const IoRequest& req, const ProfileFields& f, AxisCommandParams& p) {
  if (f.direction != kNone) p.direction = U8(req, f.direction);
  if (f.distance != kNone) p.distance = I32(req, f.distance);
  if (f.start_vel != kNone) p.start_vel = I32(req, f.start_vel);
  if (f.drive_vel != kNone) p.drive_vel = I32(req, f.drive_vel);
  if (f.trap_acc != kNone) p.trap_acc = I32(req, f.trap_acc);
  if (f.trap_dec != kNone) p.trap_dec = I32(req, f.trap_dec);
  if (f.s_acc != kNone) p.s_acc = I32(req, f.s_acc);
  if (f.s_dec != kNone) p.s_dec = I32(req, f.s_dec);
  if (f.decel != kNone) p.decel_distance = I32(req, f.decel);
}

constexpr ProfileFields kMoveFields{6, 8, 16, 20, 24, 28, 32, 36, 40};
constexpr ProfileFields kSuspendVelFields{6, kNone, 16, 20, 24, 28, 32, 36, kNone};
constexpr ProfileFields kVelFields{6, kNone, 12, 16, 20, 24, 28, 32, kNone};
constexpr ProfileFields kImposeFields{6, 8, 12, 16, 20, 24, 28, 32, 36};
constexpr ProfileFields kHomeFields{40, 8, 12, 16, 20, 24, 28, 32, 36};
constexpr ProfileFields kHomeExFields{28, kNone, 12, 16, 20, 24, 52, 56, kNone};
constexpr ProfileFields kPhaseFields{6, 8, kNone, 20, 24, 28, 32, 36, 40};
constexpr ProfileFields kGearFields{14, kNone, 16, 20, 24, 28, 32, 36, 40};
constexpr ProfileFields kGantryFields{40, kNone, 12, 16, 20, 24, 28, 32, 36};
constexpr ProfileFields kCamFields{30, kNone, 32, 36, 40, 44, 48, 52, 56};
constexpr ProfileFields kExtDriveFields{kNone, kNone, 16, 20, 24, 28, 32, 36, kNone};

bool CardReady(const DeviceContext& dev) { return dev.mailbox != nullptr && dev.shared_block != nullptr; }

std::uint16_t PublishedState(const DeviceContext& dev, unsigned axis) {
  return fw::SharedField(dev.shared_block->axis_status[axis].state);
}

bool AxisIsReady(const DeviceContext& dev, unsigned axis) {
  return PublishedState(dev, axis) == kAxisStateReady;
}

void PostProfileCommand(DeviceContext& dev, IoRequest& req, const ProfileFields& fields, std::uint8_t type) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  PostAxisCommand(dev, req, axis, type, [&](AxisCommandParams& p) { TakeFields(req, fields, p); });
}

void PostPlainCommand(DeviceContext& dev, IoRequest& req, std::uint8_t type) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  PostAxisCommand(dev, req, axis, type, [](AxisCommandParams&) {});
}

// After an axis stop: the same stop to every ring group that holds the axis
// (the master-ring models only); their results do not change the status.
void StopRingGroups(DeviceContext& dev, unsigned axis, std::uint8_t code) {
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  for (unsigned g = 0; g < kMaxGroups; ++g) {
    if (IsRingGroupMember(&dev, g, axis)) SendGroupCode(&dev, g, code);
  }
}

// Takes a closed axis out of the first group that holds it: the members
// after it move down one place and the last slot a group can have is
// cleared.
void RemoveFromGroup(DeviceContext& dev, unsigned axis) {
  unsigned group, slot;
  if (!FindAxisInGroup(&dev, axis, &group, &slot)) return;
  RecordsWriteLock records(dev.records_lock);
  GroupContext& g = dev.groups[group];
  const unsigned n = std::min<unsigned>(g.member_count, kMaxGroupMembers);
  for (unsigned i = slot + 1; i < n; ++i) g.members[i - 1] = g.members[i];
  const unsigned last = std::min<unsigned>(dev.max_axes_per_group, kMaxGroupMembers);
  if (last > 0) g.members[last - 1] = GroupMember{};
  if (n > 0 && n - 1 < last) g.members[n - 1] = GroupMember{};
  g.member_count = static_cast<std::uint16_t>(n > 0 ? n - 1 : 0);
}

// The following words of the staging record (words 8 to 14), written under
// the axis's command lock right before the command.
void SetFollowWords(DeviceContext& dev, unsigned axis, const std::uint32_t words[7]) {
  fw::AxisCommandRecord& rec = dev.mailbox->StagingAxisRecord(axis);
  static_assert(sizeof(rec.follow) == 7 * 4);
  std::memcpy(&rec.follow, words, sizeof(rec.follow));
}

template <typename WordsFn>
void PostFollowCommand(DeviceContext& dev, IoRequest& req, const ProfileFields& fields, std::uint8_t type,
                       WordsFn words_of) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  std::uint32_t words[7] = {};
  words_of(words);
  PostAxisCommand(dev, req, axis, type, [&](AxisCommandParams& p) {
    TakeFields(req, fields, p);
    SetFollowWords(dev, axis, words);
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
static_assert(std::size(kParamSources) == 26);

void ReadParamCache(DeviceContext& dev, unsigned axis) {
  AxisParamCache& cache = dev.axes[axis].params;
  for (const AxisParamSource& s : kParamSources) {
    std::uint32_t word = 0;
    const MailboxResult rc =
        dev.mailbox->ReadSystemParameter(s.id, static_cast<std::uint8_t>(axis), 0, 1, &word);
    RecordsWriteLock records(dev.records_lock);
    cache.*s.field = rc == kMailboxOk ? static_cast<std::int32_t>(word) : s.fallback;
  }
}

// ---- properties

// Ids answered from the cache, set with a bound against a cached maximum.
struct CachedProperty {
  std::uint32_t id;
  std::int32_t AxisParamCache::*field;
  std::int32_t AxisParamCache::*bound;  // nullptr: no bound
  std::uint32_t over_bound;             // the status of a value above the bound
};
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
    {443, &AxisParamCache::jerk_percent, nullptr, 0},
    {444, &AxisParamCache::home_jerk_percent, nullptr, 0},
};

// Ids kept in the cache that are written to the firmware first and cached
// only when it takes them.
struct FirmwareCachedProperty {
  std::uint32_t id;
  std::uint16_t fw_id;
  std::int32_t AxisParamCache::*field;
};
const FirmwareCachedProperty kFirmwareCachedProperties[] = {
    {408, FWP_AX_HOME_CROSS_DIS, &AxisParamCache::home_cross_distance},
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
  for (const CachedProperty& p : kBoundedProperties)
    if (p.id == id) return p.field;
  for (const FirmwareCachedProperty& p : kFirmwareCachedProperties)
    if (p.id == id) return p.field;
  switch (id) {
    case 551: return &AxisParamCache::pls_per_unit;
    case 657: return &AxisParamCache::pls_per_unit_denominator;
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
  if (InList(id, {557, 558, 560, 561, 562, 563, 564, 565, 566, 569, 574, 575, 576, 577, 578, 579, 580, 581,
                  582, 589, 591, 593, 594, 601, 602, 603, 604, 605, 606, 607, 608, 610, 611, 612, 613, 617,
                  618}))
    return static_cast<std::uint16_t>(id + 1036);
  if (InList(id, {623, 624, 627, 628}) || (id >= 631 && id <= 646)) return static_cast<std::uint16_t>(id + 1038);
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
  if (id >= 301 && id <= 322 && id != 314 && id != 315) return static_cast<std::uint16_t>(id + 724);
  if (id >= 324 && id <= 331) return static_cast<std::uint16_t>(id + 723);
  if (id >= 666 && id <= 669) return static_cast<std::uint16_t>(id + 1033);
  if (id == 670) return 1705;
  if (id >= 671 && id <= 674) return static_cast<std::uint16_t>(id + 1039);
  if (id == 406) return FWP_AX_HOME_MODE_EX;
  if (id == 407) return FWP_AX_HOME_EX_SWITCH_MODE;
  return 0;
}

}  // namespace

bool TakeAxis(const DeviceContext& dev, IoRequest& req, unsigned* axis) {
  if (!RequestAxis(dev, req, axis)) return false;
  if (*axis >= kMaxAxes || !CardReady(dev)) {
    req.SetStatus(*axis >= kMaxAxes ? MVX_ERR_INVALID_PHYSICAL_AXIS : kMailboxNoAck);
    return false;
  }
  return true;
}

std::span<const AxisParamSource> AxisParamSources() { return kParamSources; }

std::uint64_t AxisReferenceOf(unsigned axis) { return kAxisReferenceTag | (axis + 1u); }

// ---------------------------------------------------------------- open, close

void HandleAxOpen(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  AxisContext& ax = dev.axes[axis];
  std::uint32_t status = MVX_SUCCESS;
  if (ax.open_count == 0) {
    status = dev.mailbox->SendAxisCommand(axis, ax.command, AXCMD_OPEN);
    // The parameters are read whatever the firmware answered; a read that
    // fails leaves its default.
    ReadParamCache(dev, axis);
  }
  req.SetStatus(status);
  if (status != MVX_SUCCESS) return;
  if (ax.open_count < 0xFFFF) ++ax.open_count;
  if (req.ap != nullptr) ++req.ap->open_counts[axis];
  req.Put<std::uint64_t>(kOffOpenReference, AxisReferenceOf(axis));
}

void HandleAxClose(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  if (req.ap == nullptr || req.ap->open_counts[axis] == 0) return;  // not this client's axis
  AxisContext& ax = dev.axes[axis];
  if (ax.open_count <= 1) {
    const std::uint32_t status = dev.mailbox->SendAxisCommand(axis, ax.command, AXCMD_CLOSE);
    req.SetStatus(status);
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
  const std::uint32_t id = req.Get<std::uint32_t>(kOffPropId);
  const std::int32_t value = I32(req, kOffPropValue);
  std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
  AxisParamCache& cache = dev.axes[axis].params;
  const std::uint8_t index = static_cast<std::uint8_t>(axis);

  for (const CachedProperty& p : kBoundedProperties) {
    if (p.id != id) continue;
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
    if (value != 0) cache.*(id == 551 ? &AxisParamCache::pls_per_unit : &AxisParamCache::pls_per_unit_denominator) = value;
    return;
  }
  for (const FirmwareCachedProperty& p : kFirmwareCachedProperties) {
    if (p.id != id) continue;
    const MailboxResult rc = dev.mailbox->SendSystemCommand(p.fw_id, index, 0, &value, sizeof value);
    req.SetStatus(rc);
    RecordsWriteLock records(dev.records_lock);
    if (rc == kMailboxOk) cache.*p.field = value;
    return;
  }
  std::uint16_t fw_id = ForwardedId(id);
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
  const std::uint32_t id = req.Get<std::uint32_t>(kOffPropId);
  if (std::int32_t AxisParamCache::*field = CachedField(id); field != nullptr) {
    RecordsReadLock hold(dev.records_lock);
    req.Put<std::int32_t>(kOffPropValue, dev.axes[axis].params.*field);
    return;
  }
  std::uint16_t fw_id = ForwardedId(id);
  if (fw_id == 0) fw_id = ReadOnlyId(id);
  if (fw_id == 0) {
    req.SetStatus(MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
    return;
  }
  std::uint32_t word = 0;
  const MailboxResult rc = dev.mailbox->ReadSystemParameter(fw_id, static_cast<std::uint8_t>(axis), 0, 1, &word);
  req.SetStatus(rc);
  if (rc == kMailboxOk) req.Put<std::uint32_t>(kOffPropValue, word);
}

void HandleAxReadParams(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  AxisParamCache c;
  {
    RecordsReadLock hold(dev.records_lock);
    c = dev.axes[axis].params;
  }
  const std::int32_t words[] = {
      c.pls_per_unit, c.pls_per_unit_denominator, c.max_vel, c.max_acc, c.max_dec,
      c.vel_low, c.vel_high, c.acc, c.dec, c.jerk, c.jerk_percent,
      c.home_vel_low, c.home_vel_high, c.home_acc, c.home_dec, c.home_jerk, c.home_jerk_percent,
      c.home_cross_distance, c.jog_vel_low, c.jog_vel_high, c.jog_acc, c.jog_dec,
      0,   // jog jerk mode: always a T-curve here
      50,  // jog S-curve percentage
  };
  for (std::size_t i = 0; i < std::size(words); ++i) req.Put<std::int32_t>(8 + 4 * i, words[i]);
}

// ---------------------------------------------------------------- status reads

void HandleAxGetState(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  std::uint16_t state = PublishedState(dev, axis);
  if (state == kAxisStateReady) {
    // A command taken by the service but not yet completed by the firmware.
    bool pending = (fw::HandshakeState(dev.shared_block->axis_handshake[axis]) & 2u) != 0;
    unsigned group;
    RecordsReadLock records(dev.records_lock);
    if (!pending && FindAxisInGroup(&dev, axis, &group, nullptr))
      pending = (fw::HandshakeState(dev.shared_block->group_handshake[group]) & 2u) != 0;
    if (pending) state = kAxisStateCommandPending;
  }
  req.Put<std::uint16_t>(kOffDirection, state);
}

namespace {
template <typename Field>
void AnswerStatusField(DeviceContext& dev, IoRequest& req, Field field) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  req.Put(kOffValue, field(dev.shared_block->axis_status[axis]));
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
  req.Put<std::uint16_t>(kOffDirection, static_cast<std::uint8_t>(fw::SharedField(s.direction)));
  req.Put<std::uint16_t>(kOffValue, static_cast<std::uint16_t>(fw::SharedField(s.backlash)));
}

// ---------------------------------------------------------------- motion

void HandleAxMove(DeviceContext& dev, IoRequest& req) { PostProfileCommand(dev, req, kMoveFields, AXCMD_MOVE); }
void HandleAxMoveCmd28(DeviceContext& dev, IoRequest& req) {
  PostProfileCommand(dev, req, kMoveFields, AXCMD_RESERVED_28);
}
void HandleAxSimStartSuspend(DeviceContext& dev, IoRequest& req) {
  PostProfileCommand(dev, req, kMoveFields, AXCMD_SIM_START_SUSPEND);
}
void HandleAxSimStartSuspendVel(DeviceContext& dev, IoRequest& req) {
  PostProfileCommand(dev, req, kSuspendVelFields, AXCMD_SIM_START_SUSPEND_VEL);
}
void HandleAxMoveVel(DeviceContext& dev, IoRequest& req) { PostProfileCommand(dev, req, kVelFields, AXCMD_MOVE_VEL); }
void HandleAxJog(DeviceContext& dev, IoRequest& req) { PostProfileCommand(dev, req, kVelFields, AXCMD_JOG); }
void HandleAxMoveImpose(DeviceContext& dev, IoRequest& req) {
  PostProfileCommand(dev, req, kImposeFields, AXCMD_MOVE_IMPOSE);
}
void HandleAxPhase(DeviceContext& dev, IoRequest& req) { PostProfileCommand(dev, req, kPhaseFields, AXCMD_PHASE); }

void HandleAxChangeVel(DeviceContext& dev, IoRequest& req) {
  // +28 (the client's by-rate flag) travels as the S-curve deceleration
  // word, which the command turns into its by-rate byte.
  PostProfileCommand(dev, req, {kNone, kNone, kNone, 8, kNone, kNone, kNone, 28, 24}, AXCMD_CHANGE_VEL);
}

void HandleAxChangeVelEx(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  PostAxisCommand(dev, req, axis, AXCMD_CHANGE_VEL_EX, [&](AxisCommandParams& p) {
    TakeFields(req, {kNone, kNone, kNone, 8, kNone, kNone, kNone, 28, 24}, p);
    // A rate of 0 keeps the axis's own.
    if (const std::int32_t acc = I32(req, 16); acc != 0) p.trap_acc = acc;
    if (const std::int32_t dec = I32(req, 20); dec != 0) p.trap_dec = dec;
  });
}

void HandleAxChangePos(DeviceContext& dev, IoRequest& req) {
  PostProfileCommand(dev, req, {6, 8, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, AXCMD_CHANGE_POS);
}
void HandleAxSetCmdPosition(DeviceContext& dev, IoRequest& req) {
  PostProfileCommand(dev, req, {kNone, 8, kNone, kNone, kNone, kNone, kNone, kNone, kNone}, AXCMD_SET_CMD_POSITION);
}
void HandleAxSetActualPosition(DeviceContext& dev, IoRequest& req) {
  PostProfileCommand(dev, req, {kNone, 8, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
                     AXCMD_SET_ACTUAL_POSITION);
}

void HandleAxStopDec(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  PostAxisCommand(dev, req, axis, AXCMD_STOP_DEC, [](AxisCommandParams&) {});
  StopRingGroups(dev, axis, GPCMD_STOP_DEC);
}

void HandleAxStopDecEx(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  PostAxisCommand(dev, req, axis, AXCMD_STOP_DEC_EX, [&](AxisCommandParams& p) { p.trap_dec = I32(req, kOffValue); });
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
  PostAxisCommand(dev, req, axis, AXCMD_HOME, [&](AxisCommandParams& p) {
    TakeFields(req, kHomeFields, p);
    p.home_mode = req.Get<std::uint32_t>(44);
  });
}

void HandleAxHomeEx(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  if (!AxisIsReady(dev, axis)) return;
  // The mode at +32 is kept but this command type does not carry it.
  PostAxisCommand(dev, req, axis, AXCMD_HOME_EX, [&](AxisCommandParams& p) {
    TakeFields(req, kHomeExFields, p);
    p.home_mode = req.Get<std::uint32_t>(32);
  });
}

void HandleAxSetHomeParams(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  if (!AxisIsReady(dev, axis)) return;
  std::uint8_t block[24] = {};
  const auto put = [&](std::size_t off, std::int32_t v) { std::memcpy(block + off, &v, sizeof v); };
  put(0, I32(req, 12));
  put(4, I32(req, 16));
  const bool s_curve = I32(req, 28) != 0;
  put(8, I32(req, s_curve ? 28 : 20));
  put(12, I32(req, s_curve ? 32 : 24));
  put(16, I32(req, 36));
  block[20] = U8(req, 40);
  block[21] = s_curve ? 1 : 0;
  req.SetStatus(dev.mailbox->SendSystemCommand(FWP_AX_HOME_PARAMS, static_cast<std::uint8_t>(axis), 0, block,
                                               sizeof block));
}

void HandleAxGearIn(DeviceContext& dev, IoRequest& req) {
  PostFollowCommand(dev, req, kGearFields, AXCMD_GEAR_IN, [&](std::uint32_t w[7]) {
    w[0] = U8(req, 6) | (std::uint32_t{U8(req, 12) & 1u} << 8) | (std::uint32_t{U8(req, 7) & 1u} << 9);
    w[1] = req.Get<std::uint32_t>(8);  // the gear ratio, a 32-bit float
  });
}

void HandleAxGantryIn(DeviceContext& dev, IoRequest& req) {
  PostFollowCommand(dev, req, kGantryFields, AXCMD_GANTRY_IN, [&](std::uint32_t w[7]) {
    w[0] = U8(req, 6) | (std::uint32_t{U8(req, 8) & 1u} << 8);
  });
}

void HandleAxCamIn(DeviceContext& dev, IoRequest& req) {
  PostFollowCommand(dev, req, kCamFields, AXCMD_CAM_IN, [&](std::uint32_t w[7]) {
    w[0] = U8(req, 6) | (std::uint32_t{U8(req, 28) & 1u} << 8);
    w[1] = req.Get<std::uint32_t>(20);
    w[2] = req.Get<std::uint32_t>(8);
    w[3] = req.Get<std::uint32_t>(12);
    w[4] = req.Get<std::uint32_t>(16);
    w[5] = req.Get<std::uint32_t>(24);
    w[6] = U8(req, 7);
  });
}

void HandleAxTangentInGroup(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  const std::uint16_t group = req.Get<std::uint16_t>(6);
  {
    std::lock_guard<std::recursive_mutex> hold(dev.bookkeeping_lock);
    unsigned holder;
    if (FindAxisInGroup(&dev, axis, &holder, nullptr) && holder == group) {
      req.SetStatus(MVX_ERR_AXIS_CANNOT_SET_INTO_GROUP);
      return;
    }
  }
  const std::uint32_t words[6] = {group, req.Get<std::uint32_t>(8), req.Get<std::uint32_t>(24),
                                  req.Get<std::uint32_t>(12), req.Get<std::uint32_t>(16),
                                  req.Get<std::uint32_t>(20)};
  req.SetStatus(dev.mailbox->SendSystemCommand(FWP_AX_TANGENT, static_cast<std::uint8_t>(axis), 0, words,
                                               sizeof words));
}

void HandleAxSetExtDrive(DeviceContext& dev, IoRequest& req) {
  unsigned axis;
  if (!TakeAxis(dev, req, &axis)) return;
  std::lock_guard<std::recursive_mutex> hold(dev.mailbox->CommandLock(axis));
  AxisCommandParams& p = dev.axes[axis].command;
  TakeFields(req, kExtDriveFields, p);  // stored whatever the mode
  const std::int16_t mode = req.Get<std::int16_t>(6);
  std::uint8_t type;
  switch (mode) {
    case 0: type = AXCMD_EXT_DRIVE_OFF; break;
    case 1: type = AXCMD_EXT_DRIVE_MODE1; break;
    case 2: type = AXCMD_EXT_DRIVE_MODE2; break;
    default:
      req.SetStatus(MVX_ERR_INVALID_AXIS_EXTERNAL_DRIVER);
      return;
  }
  if (mode != 0) {
    if (!AxisIsReady(dev, axis)) return;  // a busy axis: nothing happens, status 0
    p.direction = 1;
  }
  req.SetStatus(dev.mailbox->SendAxisCommand(axis, p, type));
}

}  // namespace simcard::service
