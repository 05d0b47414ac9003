/*
 * Turns one card's packed configuration record into axis, cylinder and channel tables, then runs
 * the motion API on the handles kept in them. The constructor only copies data. Open fills the
 * card and axis handles, and CreateCyl fills the cylinder handles that CylSetInpCfg and
 * EnableCylEvents pass on. Global axis and channel numbers are turned into the card's own codes
 * before a cylinder call, measured from first_axis_ or from the start of a channel range. Close
 * releases the handles and clears them, so the object can outlive its open card.
 */
#include "basic/core/motion_device.h"

#include <cstring>
#include <vector>

#include "basic/core/daq_device.h"
#include "basic/core/device_list.h"
#include "basic/core/global_mem.h"
#include "basic/core/report.h"
#include "basic/core/shared_layout.h"
#include "mvx/exports.h"
#include "platform/ipc/event.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

// The readers copy bytes instead of casting the pointer, so a field may lie at any offset without
// alignment or aliasing trouble. None of them checks bounds: the record must reach past the last
// offset asked for.
std::uint32_t U32(const std::uint8_t* p, std::size_t off) {
  std::uint32_t v;
  std::memcpy(&v, p + off, 4);
  return v;
}
std::uint16_t U16(const std::uint8_t* p, std::size_t off) {
  std::uint16_t v;
  std::memcpy(&v, p + off, 2);
  return v;
}
double F64(const std::uint8_t* p, std::size_t off) {
  double v;
  std::memcpy(&v, p + off, 8);
  return v;
}

// A cylinder count at 5680 and records from 5688 on: cylinder 2 starts at 5688 + 2 * 80 = 5848.
constexpr std::size_t kAxes = layout::kCardAxisRecords, kAxisSize = layout::kAxisCfgSize, kCylCount = 5680, kCyls = 5688, kCylSize = 80;
constexpr std::uint32_t kMaxAxes = 10, kMaxCyls = 32;

}  // namespace

MotionDevice::MotionDevice(const std::uint8_t* r) {
  // One byte longer than the 20 copied and zeroed first, so the name ends even when the record
  // fills its whole field.
  char model[21] = {};
  std::memcpy(model, r, 20);
  name_ = model;
  device_number_ = U32(r, 20);
  axis_count_ = U32(r, 28);
  emg_logic_ = U32(r, 148);
  emg_filter_time_ = U32(r, 152);
  // Four triples of 12 bytes, at 36, 48, 60 and 72, in the order the range accessors index them:
  // own inputs, own outputs, axis inputs, axis outputs.
  for (int k = 0; k < 4; ++k) {
    ranges_[k] = {U32(r, 36 + 12 * k), U32(r, 40 + 12 * k), U32(r, 44 + 12 * k)};
  }
  // The cap limits the records read; axis_count_ itself keeps the record's number.
  const std::uint32_t n = axis_count_ < kMaxAxes ? axis_count_ : kMaxAxes;
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint8_t* a = r + kAxes + kAxisSize * k;
    AxisEntry e;
    e.axis_id = U16(a, 0);
    e.phy_id = U16(a, 2);
    e.record = static_cast<std::uint16_t>(k);
    std::memcpy(e.cfg, a + 8, sizeof e.cfg);
    // The base for card-local axis numbers is the axis of record 0, which need not be the lowest
    // id in the map.
    if (k == 0) first_axis_ = e.axis_id;
    // The map is ordered by axis id, so e.record is what still tells the position in the card's
    // record. A repeated id keeps its first entry.
    axes_.emplace(e.axis_id, e);
  }
  std::uint32_t cyls = U32(r, kCylCount);
  if (cyls > kMaxCyls) cyls = kMaxCyls;
  for (std::uint32_t k = 0; k < cyls; ++k) {
    const std::uint8_t* c = r + kCyls + kCylSize * k;
    CylinderEntry e;
    e.id = static_cast<std::uint16_t>(U32(c, 0));
    e.index = static_cast<std::uint16_t>(U32(c, 4));
    e.outputs[0] = U32(c, 8);
    e.outputs[1] = U32(c, 12);
    e.output_count = U32(c, 16);
    e.fwd_input = U32(c, 20);
    e.fwd_delay = U32(c, 24);
    e.fwd_warn = U32(c, 28);
    e.fwd_mode = U32(c, 32);
    e.fwd_axis = U32(c, 36);
    e.fwd_position = F64(c, 40);
    // The backward fields start at 52, not 48: the four bytes after the forward position are
    // skipped.
    e.bwd_input = U32(c, 52);
    e.bwd_delay = U32(c, 56);
    e.bwd_warn = U32(c, 60);
    e.bwd_mode = U32(c, 64);
    e.bwd_axis = U32(c, 68);
    e.bwd_position = F64(c, 72);
    cyls_.emplace(e.id, e);
  }
}

// Destruction does not call Close, and the motion API handles are plain values that release
// nothing themselves, so Close has to come first.
MotionDevice::~MotionDevice() = default;

std::uint32_t MotionDevice::Open() {
  std::uint32_t st = Mvx_DevOpen(device_number_, &handle_);
  if (st != 0) return st;
  // The driver is given the physical id, while the rest of the class looks the axis up by its
  // configured id, the map key.
  for (auto& [id, e] : axes_) {
    st = Mvx_AxOpen(handle_, e.phy_id, &e.handle);
    if (st != 0) return st;
  }
  return 0;
}

std::uint32_t MotionDevice::Close() {
  // Every axis and the card are closed even when one close fails, so that
  // nothing stays open behind a deleted object; the first failure is told.
  // Each handle is closed once: a later Close (the device list's free after
  // an explicit close) must not hand the driver a handle it already let go.
  std::uint32_t first = 0;
  for (auto& [id, e] : axes_) {
    if (e.handle == nullptr) continue;
    MvxHandle h = e.handle;
    e.handle = nullptr;
    const std::uint32_t st = Mvx_AxClose(&h);
    if (st != 0 && first == 0) first = st;
  }
  // Drops this object's references only; an event whose pointer was copied elsewhere lives until
  // that copy goes too.
  for (auto& [id, e] : axes_) {
    for (EventHandle& ev : e.events) ev.reset();
  }
  for (EventHandle& ev : group_events) ev.reset();
  for (auto& [id, c] : cyls_) c.event.reset();
  // The cylinders' handles belong to the card and go with its close.
  for (auto& [id, c] : cyls_) c.handle = nullptr;
  // Null when the card was never opened or is already closed; the call then returns 0 unless an
  // axis close failed.
  if (handle_ != nullptr) {
    MvxHandle h = handle_;
    handle_ = nullptr;
    const std::uint32_t st = Mvx_DevClose(&h);
    if (st != 0 && first == 0) first = st;
  }
  return first;
}

// Looks up without inserting, so an unknown id adds no entry. A known axis also gives null before
// Open and after Close.
MvxHandle MotionDevice::AxisHandle(std::uint16_t axis) const {
  auto it = axes_.find(axis);
  return it == axes_.end() ? nullptr : it->second.handle;
}

std::uint32_t MotionDevice::SetAxisProperty(std::uint16_t axis, std::uint32_t id, const void* value,
                                            std::uint32_t length) const {
  return Mvx_SetProperty(AxisHandle(axis), id, value, length);
}
std::uint32_t MotionDevice::AxGetCmdPosition(std::uint16_t axis, double* out) const {
  return Mvx_AxGetCmdPosition(AxisHandle(axis), out);
}
std::uint32_t MotionDevice::AxGetActualPosition(std::uint16_t axis, double* out) const {
  return Mvx_AxGetActualPosition(AxisHandle(axis), out);
}
std::uint32_t MotionDevice::AxGetCmdVelocity(std::uint16_t axis, double* out) const {
  return Mvx_AxGetCmdVelocity(AxisHandle(axis), out);
}
std::uint32_t MotionDevice::AxGetState(std::uint16_t axis, std::uint16_t* out) const {
  return Mvx_AxGetState(AxisHandle(axis), out);
}
std::uint32_t MotionDevice::AxGetMotionStatus(std::uint16_t axis, std::uint32_t* out) const {
  return Mvx_AxGetMotionStatus(AxisHandle(axis), out);
}
std::uint32_t MotionDevice::AxGetMotionIO(std::uint16_t axis, std::uint32_t* out) const {
  return Mvx_AxGetMotionIO(AxisHandle(axis), out);
}
std::uint32_t MotionDevice::AxDoSetBit(std::uint16_t axis, std::uint16_t bit, std::uint8_t value) const {
  return Mvx_AxDoSetBit(AxisHandle(axis), bit, value);
}
std::uint32_t MotionDevice::AxDoGetBit(std::uint16_t axis, std::uint16_t bit, std::uint8_t* out) const {
  return Mvx_AxDoGetBit(AxisHandle(axis), bit, out);
}
std::uint32_t MotionDevice::AxDiGetBit(std::uint16_t axis, std::uint16_t bit, std::uint8_t* out) const {
  return Mvx_AxDiGetBit(AxisHandle(axis), bit, out);
}
// Both axes are looked up on this card, so a coupling cannot reach an axis of another card: that
// side would pass a null handle.
std::uint32_t MotionDevice::GearInAx(std::uint16_t slave, std::uint16_t master, std::int32_t numerator,
                                     std::int32_t denominator, std::uint32_t flag1, std::uint32_t flag2) const {
  return Mvx_AxGearInAx(AxisHandle(slave), AxisHandle(master), numerator, denominator, flag1, flag2);
}
std::uint32_t MotionDevice::GantryInAx(std::uint16_t slave, std::uint16_t master, std::uint16_t value,
                                       std::uint16_t direction) const {
  return Mvx_AxGantryInAx(AxisHandle(slave), AxisHandle(master), value, direction);
}
std::uint32_t MotionDevice::CamInAx(std::uint16_t slave, std::uint16_t master, std::uint32_t table, double a, double b,
                                    std::uint32_t v1, std::uint32_t v2, std::uint32_t v3, std::uint32_t v4,
                                    std::uint32_t v5) const {
  return Mvx_AxCamInAx_New(AxisHandle(slave), AxisHandle(master), table, a, b, v1, v2, v3, v4, v5);
}

// The card's own range is tried first and wins if the ranges overlap. Its bit counts from the
// range start: with first 64, channel 69 is bit 5. Axis channels use the global number itself,
// four per axis: channel 22 is axis 5, bit 2 as an input and bit 6 as an output. The axis is thus
// a global number. When neither range holds the channel, both results stay untouched.
bool MotionDevice::MapIoChannel(std::uint32_t channel, std::uint32_t kind, std::uint16_t* bit,
                                std::int16_t* axis) const {
  const bool output = kind == 3;
  const ChannelRange& card = output ? own_outputs() : own_inputs();
  const ChannelRange& ax = output ? axis_outputs() : axis_inputs();
  if (card.Holds(channel)) {
    *axis = -1;
    *bit = static_cast<std::uint16_t>(channel - card.first);
    return true;
  }
  if (ax.Holds(channel)) {
    *axis = static_cast<std::int16_t>(channel / 4);
    *bit = static_cast<std::uint16_t>(channel % 4 + (output ? 4 : 0));
    return true;
  }
  return false;
}

std::uint32_t MotionDevice::CheckCylDo(const std::uint32_t* channels, std::uint32_t count,
                                       std::uint32_t* codes) const {
  std::uint32_t result = 0;
  for (std::uint32_t i = 0; i < count && i < 2; ++i) {
    const std::uint16_t channel = static_cast<std::uint16_t>(channels[i]);
    std::uint16_t bit = 0;
    std::int16_t axis = 0;
    const MotionDevice* holder = nullptr;
    // All cards are searched, not just this one, so that a channel on another card gets its own
    // error code.
    for (const auto& dev : MotionDevices()) {
      if (dev->MapIoChannel(channel, 3, &bit, &axis)) {
        holder = dev.get();
        break;
      }
    }
    if (holder != nullptr) {
      if (holder != this) return ZEB_ERR_CYL_DO_CARD;
      if (axis < 0) {
        // Position 10 becomes 0x01000102: port 1, bit 2, with bit 24 setting it apart from an axis
        // code.
        codes[i] = CardChannelCode(bit);
      } else {
        // With first axis 4, channel 22 (axis 5, bit 6) gives 1 * 256 + 6 = 262. The subtraction
        // is signed so that an axis below the base shows as negative instead of wrapping.
        const int local = axis - static_cast<int>(first_axis_);
        if (local < 0) return ZEB_ERR_CYL_DO_ID;
        codes[i] = static_cast<std::uint32_t>(local) * 256 + bit;
      }
      continue;
    }
    // DAQ cards have no cylinder outputs; a channel nobody holds is reported.
    bool on_daq = false;
    for (const auto& daq : DaqDevices()) {
      std::int16_t port = 0;
      // Only whether some card holds the channel matters here; the bit and port are dropped, and
      // after the first hit no further card is asked.
      on_daq = on_daq || daq->MapIoChannel(channel, 3, &bit, &port);
    }
    if (!on_daq) {
      SetSystemErrorWord(ZEB_ERR_DO_INDEX);
      ReportMessage("Wrong DO Index: " + std::to_string(channel) + " !");
    }
    // Set for a DAQ channel too, though that one is not reported. The loop goes on, so a second
    // bad channel is also reported, and a second channel on another motion card replaces this
    // result with ZEB_ERR_CYL_DO_CARD.
    result = ZEB_ERR_CYL_DO_ID;
  }
  return result;
}

std::uint32_t MotionDevice::CylSetInpCfg(std::uint16_t cylinder, bool backward, std::uint32_t mode,
                                         std::uint32_t delay, std::uint32_t input, std::uint32_t warn,
                                         std::uint32_t axis, double position) const {
  auto it = cyls_.find(cylinder);
  if (it == cyls_.end()) return ZEB_ERR_CYL_ID;
  // A local copy, because CheckCylDi overwrites the global channel with the card's code.
  std::uint32_t channel = input;
  const std::uint32_t st = CheckCylDi(&channel);
  if (st != 0) return st;
  const auto local = static_cast<std::uint16_t>(axis - first_axis_);
  MvxHandle h = it->second.handle;
  // Only the card receives the new settings; the cylinder's entry keeps the values read from the
  // record.
  return backward ? Mvx_CYLBwdInpCfg(h, mode, delay, channel, warn, local, position)
                  : Mvx_CYLFwdInpCfg(h, mode, delay, channel, warn, local, position);
}

// Rewrites the channel only on success; on an error the caller still has the global number.
std::uint32_t MotionDevice::CheckCylDi(std::uint32_t* channel) const {
  std::uint32_t kind = 2;
  std::uint16_t bit = 0;
  std::int16_t axis = 0;
  const MotionDevice* dev = GetIoDevice(static_cast<std::uint16_t>(*channel), &kind, &bit, &axis);
  // The kind goes in as 2 and has to come back as 0 for the channel to be accepted.
  if (dev == nullptr || kind != 0) return ZEB_ERR_CYL_DI_CFG;
  if (dev != this) return ZEB_ERR_CYL_DI_CARD;
  if (axis < 0) {
    *channel = CardChannelCode(bit);
    return 0;
  }
  // Same coding as for outputs: axis 5, bit 2 with first axis 4 gives 258.
  const int local = axis - static_cast<int>(first_axis_);
  if (local < 0) return ZEB_ERR_CYL_DI_CFG;
  *channel = static_cast<std::uint32_t>(local) * 256 + bit;
  return 0;
}

std::uint32_t MotionDevice::EnableMotionEvents() const {
  // At least one element, so that data() points at real storage even for a card without axes; the
  // count passed on is still 0 then.
  std::vector<std::uint32_t> masks(axis_count_ > 0 ? axis_count_ : 1, 0x47);
  const std::uint32_t groups[3] = {0xFFFF, 0, 0};
  return Mvx_EnableMotionEvent(handle_, masks.data(), groups, axis_count_, 3);
}

// Passes the handles made by CreateCyl, so that has to run first. Cylinders after a failing one
// are left as they were.
std::uint32_t MotionDevice::EnableCylEvents() const {
  for (const auto& [id, c] : cyls_) {
    const std::uint32_t st = Mvx_CYLEnableEvent(c.handle, 3);
    if (st != 0) return st;
  }
  return 0;
}

// A linear search, since the map is keyed by id and not by index; id is left unwritten when
// nothing matches.
int MotionDevice::FindCyl(std::uint16_t index, std::uint16_t* id) const {
  for (const auto& [cid, c] : cyls_) {
    if (c.index == index) {
      *id = cid;
      return 0;
    }
  }
  return 1;
}

// CheckCylDo finds channels through the global device list, so this object must already be in it:
// otherwise its own outputs count as held by nobody and the creation fails. Cylinders made before
// a failure keep their handles.
std::uint32_t MotionDevice::CreateCyl() {
  for (auto& [id, e] : cyls_) {
    std::uint32_t codes[2] = {0, 0};
    std::uint32_t st = CheckCylDo(e.outputs, e.output_count, codes);
    if (st != 0) return st;
    st = Mvx_CYLCreate(handle_, e.index, codes, e.output_count, &e.handle);
    if (st != 0) return st;
  }
  return 0;
}

}  // namespace zeb
