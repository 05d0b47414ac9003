#include "basic/core/interp_group.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "basic/core/device_list.h"
#include "basic/core/event_watch.h"
#include "basic/core/global_mem.h"
#include "basic/core/motion_device.h"
#include "basic/core/process_state.h"
#include "basic/core/report.h"
#include "basic/core/shared_layout.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "platform/ipc/event.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

constexpr std::size_t kGroupCount = 32;   // in MotionCardInfo
constexpr std::size_t kGroupSlots0 = 84;  // GroupCfg[4]

std::vector<std::uint16_t> BaseAxes() {
  const BaseAxisList& list = Statements().base_axes;
  const int n = list.count < kBaseAxisCapacity ? list.count : kBaseAxisCapacity;
  std::vector<std::uint16_t> out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint16_t>(list.axes[i]));
  return out;
}

// The device of every base axis when they share one (lookups report a
// missing axis); none when the first is missing or they differ (*split).
MotionDevice* BaseAxesDevice(const std::vector<std::uint16_t>& axes, bool* split) {
  *split = false;
  MotionDevice* dev = GetAxisDevice(axes.front());
  if (dev == nullptr) return nullptr;
  for (std::size_t k = 1; k < axes.size(); ++k) {
    if (GetAxisDevice(axes[k]) != dev) {
      *split = true;
      return nullptr;
    }
  }
  return dev;
}

std::uint16_t MaskOf(const MotionDevice& dev, const std::vector<std::uint16_t>& axes) {
  std::uint16_t mask = 0;
  for (std::uint16_t a : axes) {
    auto it = dev.axes().find(a);
    if (it != dev.axes().end() && it->second.phy_id < 16) mask = static_cast<std::uint16_t>(mask | (1u << it->second.phy_id));
  }
  return mask;
}

// The card record of a device of this process (its position in the list).
std::uint8_t* CardRecord(const MotionDevice* dev) {
  std::uint8_t* p = SegmentBase();
  const auto& list = MotionDevices();
  for (std::size_t i = 0; p != nullptr && i < list.size() && i < static_cast<std::size_t>(layout::kMaxMotionCards); ++i) {
    if (list[i].get() == dev) return p + layout::MotionCard(static_cast<int>(i));
  }
  return nullptr;
}

// Several processes count their groups on one card record.
void AddGroupCount(std::uint8_t* record, std::int32_t n) {
  std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(record + kGroupCount)).fetch_add(n);
}

std::uint8_t* GroupSlot(std::uint8_t* record, std::uint16_t card_group) {
  return record + kGroupSlots0 + sizeof(GroupCfgRecord) * (card_group % kGroupSlots);
}

bool Moving(std::uint16_t state) {
  return state == MVX_GP_STATE_STOPPING || state == MVX_GP_STATE_MOTION || state == MVX_GP_STATE_PATH;
}

// The base list the current group was made from. The process's devices do
// not change while it holds a group, so the same list always makes the
// same group: every path command finds it unchanged without its lookups.
BaseAxisList g_made_from{};
const GroupEntry* g_made_entry = nullptr;  // its entry (map nodes stay put)

bool SameAsMadeFrom(const BaseAxisList& list) {
  if (list.count != g_made_from.count || list.count > kBaseAxisCapacity) return false;
  for (int i = 0; i < list.count; ++i) {
    if (list.axes[i] != g_made_from.axes[i]) return false;
  }
  return true;
}

// Reports a failure of a group call on the base axes; answers it.
std::uint32_t Fail(std::uint32_t code) {
  SetBaseAxesError(code);
  ReportMvxError(code);
  return code;
}

}  // namespace

// ---- the device's group table

const GroupEntry* MotionDevice::FindGroup(std::uint16_t index) const {
  auto it = groups_.find(index);
  return it == groups_.end() ? nullptr : &it->second;
}

MvxHandle MotionDevice::GroupHandle(std::uint16_t index) const {
  const GroupEntry* g = FindGroup(index);
  return g != nullptr ? g->handle : nullptr;
}

std::uint32_t MotionDevice::CreateGroup(GroupCfgRecord* cfg) {
  MvxHandle group = nullptr;
  for (std::uint32_t i = 0; i < axis_count_ && i < 16; ++i) {
    if ((cfg->mask & (1u << i)) == 0) continue;
    const std::uint32_t st = Mvx_GpAddAxis(&group, AxisHandle(static_cast<std::uint16_t>(first_axis_ + i)));
    if (st != 0) {
      if (group != nullptr) Mvx_GpClose(&group);  // nothing half made stays open
      return st;
    }
  }
  std::uint32_t card_group = 0;
  const std::uint32_t st = Mvx_GetU32Property(group, MVX_PROP_GP_INDEX, &card_group);
  if (st != 0) {
    // Without the card's number the group has no event or record slot.
    Mvx_GpClose(&group);
    return st;
  }
  GroupEntry e;
  e.index = cfg->index;
  e.mask = cfg->mask;
  e.axis_count = cfg->axis_count;
  e.card_group = static_cast<std::uint16_t>(card_group);
  e.handle = group;
  groups_.insert_or_assign(cfg->index, e);
  cfg->in_use = 1;
  cfg->card_group = e.card_group;

  // Unset group values come from the card's first axis, once per process.
  double* v = Statements().group_speeds;
  const MvxHandle first = AxisHandle(static_cast<std::uint16_t>(first_axis_));
  struct Fill {
    int which;
    std::uint32_t property;
    bool has_fallback;
    double fallback;
  } const fills[] = {{kGroupStartSpeed, MVX_PROP_AX_VEL_LOW, true, 1000.0},
                     {kGroupSpeed, 402, true, 8000.0},
                     {kGroupAcc, 403, false, 0.0},
                     {kGroupDec, 404, true, 10000.0},
                     {kGroupJerk, 405, true, 1.0}};
  for (const Fill& f : fills) {
    if (v[f.which] != kGroupSpeedUnset) continue;
    double read = v[f.which];
    if (Mvx_GetF64Property(first, f.property, &read) == 0) v[f.which] = read;
    else if (f.has_fallback) v[f.which] = f.fallback;
  }
  const std::uint32_t ids[kGroupSpeedCount] = {MVX_PROP_GP_VEL_LOW, MVX_PROP_GP_VEL_HIGH, MVX_PROP_GP_ACC,
                                               MVX_PROP_GP_DEC, MVX_PROP_GP_JERK};
  for (int k = 0; k < kGroupSpeedCount; ++k) {
    const std::uint32_t r = Mvx_SetF64Property(group, ids[k], v[k]);
    if (r != 0) return r;
  }
  return 0;
}

std::uint32_t MotionDevice::CloseGroup(std::uint16_t index, std::uint16_t wait_first) {
  auto it = groups_.find(index);
  if (it == groups_.end()) return MVX_ERR_CANNOT_FIND_GROUP_IN_DEVICE;
  GroupEntry& g = it->second;
  const EventHandle event = g.card_group < kGroupSlots ? group_events[g.card_group] : EventHandle();
  bool failed = false;
  // A moving group is waited for: its end sets the card group's event.
  auto wait_if_moving = [&] {
    std::uint16_t state = 0;
    if (Mvx_GpGetState(g.handle, &state) != 0 || !Moving(state)) return;
    if (WaitForEvent(event) != 0) failed = true;
  };
  if (wait_first == 1) {
    std::uint16_t state = 0;
    if (Mvx_GpGetState(g.handle, &state) == 0 && state == MVX_GP_STATE_BUSY) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    wait_if_moving();
  }
  Mvx_GpStopEmg(g.handle);
  wait_if_moving();
  MvxHandle h = g.handle;
  const std::uint32_t closed = Mvx_GpClose(&h);
  if (event) event->Reset();
  // A group the card closed leaves the table even after a failed wait: its
  // handle is gone, and a later close of it could only fail.
  if (closed == 0) groups_.erase(it);
  if (failed) return ZEB_ERR_EVENT_CHECK;
  return closed;
}

std::uint32_t MotionDevice::ResetPath(std::uint16_t index) {
  if (index >= groups_.size()) return 0;
  auto it = groups_.find(index);
  if (it == groups_.end()) return 0;
  return Mvx_GpResetPath(&it->second.handle);
}

bool MotionDevice::GetGroupAxisSlot(std::uint16_t index, std::uint16_t axis, std::uint32_t* slot) const {
  auto a = axes_.find(axis);
  const GroupEntry* g = FindGroup(index);
  if (a == axes_.end() || g == nullptr) return false;
  std::uint32_t mask = 0;
  std::uint32_t length = sizeof mask;
  if (Mvx_GetProperty(g->handle, MVX_PROP_GP_PARAM_806, &mask, &length) != 0) return false;
  const std::uint32_t phy = a->second.phy_id;
  if (phy >= 32 || (mask & (1u << phy)) == 0) return false;
  // The member arrays follow the members in PhyID order: the slot is the
  // number of members below this one.
  const std::uint32_t below = static_cast<std::uint32_t>(__builtin_popcount(mask & ((1u << phy) - 1u)));
  if (below >= g->axis_count) return false;
  *slot = below;
  return true;
}

std::uint32_t MotionDevice::TangentInGp(std::uint16_t axis, std::uint16_t index, const std::int16_t* start,
                                        std::uint8_t plane, std::uint16_t direction) const {
  return Mvx_AxTangentInGp(AxisHandle(axis), GroupHandle(index), start, plane, direction);
}

// ---- the process's current group

bool IsGroupChanged() {
  MotionDevice* current = Statements().current_group;
  if (current != nullptr && SameAsMadeFrom(Statements().base_axes)) return false;
  const std::vector<std::uint16_t> axes = BaseAxes();
  if (axes.empty() || current == nullptr) return true;
  bool split = false;
  MotionDevice* dev = BaseAxesDevice(axes, &split);
  if (dev == nullptr || dev != current) return true;
  const GroupEntry* g = dev->FindGroup(kGroupIndex);
  return g == nullptr || g->axis_count != axes.size() || g->mask != MaskOf(*dev, axes);
}

MotionDevice* GetGroupDevice() {
  StatementState& s = Statements();
  if (s.current_group != nullptr) {
    if (!IsGroupChanged()) return s.current_group;
    CloseCurrentGroup(0);
  }
  const std::vector<std::uint16_t> axes = BaseAxes();
  if (axes.empty()) {
    SetSystemErrorWord(ZEB_ERR_NO_BASE_AXIS);
    ReportMessage("Axis count is less than 1  when doing Interpolation Motion!");
    return nullptr;
  }
  bool split = false;
  MotionDevice* dev = BaseAxesDevice(axes, &split);
  if (dev == nullptr && !split) {
    SetAxisError(axes.front(), ZEB_ERR_AXIS_INDEX);
    ReportMessage("Axis is not in device!");
    return nullptr;
  }
  if (dev == nullptr) {
    SetBaseAxesError(ZEB_ERR_BASE_AXES_DEVICE);
    ReportMessage("Axises are not in the same motion card when doing Interpolation Motion!");
    return nullptr;
  }
  GroupCfgRecord cfg;
  cfg.index = kGroupIndex;
  cfg.mask = MaskOf(*dev, axes);
  cfg.axis_count = static_cast<std::uint16_t>(axes.size());
  const std::uint32_t st = dev->CreateGroup(&cfg);
  if (st != 0) {
    Fail(st);
    return nullptr;
  }
  if (std::uint8_t* record = CardRecord(dev)) {
    std::memcpy(GroupSlot(record, cfg.card_group), &cfg, sizeof cfg);
    AddGroupCount(record, 1);
  }
  s.current_group = dev;
  g_made_from = s.base_axes;
  g_made_entry = dev->FindGroup(kGroupIndex);
  return dev;
}

std::uint32_t CloseCurrentGroup(int wait_first) {
  StatementState& s = Statements();
  MotionDevice* dev = s.current_group;
  if (dev == nullptr) return 0;
  const GroupEntry* g = dev->FindGroup(kGroupIndex);
  const std::uint16_t card_group = g != nullptr ? g->card_group : 0;
  const std::uint32_t st = dev->CloseGroup(kGroupIndex, static_cast<std::uint16_t>(wait_first));
  if (dev->FindGroup(kGroupIndex) == nullptr) {
    // Closed at the card (also after a failed wait): its slot is free.
    if (std::uint8_t* record = CardRecord(dev)) {
      layout::StoreI32(GroupSlot(record, card_group), 0);
      AddGroupCount(record, -1);
    }
    s.current_group = nullptr;
    g_made_from.count = 0;
    g_made_entry = nullptr;
  }
  return st != 0 ? Fail(st) : 0;
}

bool GetCurrentGroup(CurrentGroupRef* out) {
  MotionDevice* dev = Statements().current_group;
  const GroupEntry* g = dev != nullptr ? dev->FindGroup(kGroupIndex) : nullptr;
  if (g == nullptr) return false;
  out->device = dev;
  out->handle = g->handle;
  out->slot = g->card_group;
  return true;
}

void AddPathCommand(std::uint16_t command, const double* end, const double* centre) {
  StatementState& s = Statements();
  const GroupEntry* g = nullptr;
  if (s.current_group != nullptr && g_made_entry != nullptr && SameAsMadeFrom(s.base_axes)) {
    g = g_made_entry;  // the group of these base axes, as GetGroupDevice would find it
  } else {
    MotionDevice* dev = GetGroupDevice();
    if (dev == nullptr) return;
    g = dev->FindGroup(kGroupIndex);
    if (g == nullptr) return;
  }
  double velocity = s.group_speeds[kGroupSpeed];
  if ((command == 29 || command == 90) && centre[0] > 0.0) velocity = end[0];
  // The driver may write the count through its pointer: the entry keeps its own.
  std::uint32_t count = g->axis_count;
  std::uint32_t st = Mvx_GpAddPath(g->handle, command, s.merge_mode, velocity, s.group_speeds[kGroupStartSpeed], end,
                                   centre, &count);
  if (st != 0) {
    Fail(st);
    return;
  }
  if (s.path_threshold == 0) return;
  std::uint32_t index = 0, current = 0, remaining = 0, free_space = 0;
  st = Mvx_GpGetPathStatus(g->handle, &index, &current, &remaining, &free_space);
  if (st != 0) {
    Fail(st);
    return;
  }
  if (remaining < s.path_threshold && s.path_mode != 0) return;
  st = Mvx_GpMovePath(g->handle, 0);
  if (st != 0) {
    Fail(st);
    return;
  }
  s.path_threshold = 0;
}

}  // namespace zeb
