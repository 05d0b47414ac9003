/*
 * Moves values one at a time between the cards and the shared segment. Each transfer is described
 * by a DevCfgEntry: ReadValue fills the table's working entry, ReadDevCfgEntry fetches and
 * converts the value into the segment, and ApplyDevCfgEntry later finds a kept entry by its key
 * and sends the segment's value back. InitDeviceConfig pushes settings to the cards; InitGlobalMem
 * fills the segment and registers properties and outputs; RefreshGlobalMem repeats the live reads,
 * registers inputs and posts axis error notices. The last two need the table and the segment to
 * exist first: without them they skip the device reads and still return 0.
 */
#include "basic/core/dev_cfg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "basic/core/daq_device.h"
#include "basic/core/device_list.h"
#include "basic/core/global_mem.h"
#include "basic/core/host_notice.h"
#include "basic/core/motion_device.h"
#include "mvx/exports.h"
#include "basic/core/report.h"
#include "basic/core/param_cache.h"
#include "basic/core/shared_layout.h"
#include "mvx/states.h"

namespace zeb {

namespace {

// Null until CreateDevCfgTable runs and again after DeleteDevCfgTable. The entries hold raw device
// pointers, so nothing may be applied through the table once the devices are gone.
std::unique_ptr<DevCfgTable> g_table;

// What a kind's calls are called in failure texts; an axis text starts with
// " Axis " and the axis number. Kinds 7 and 17 are bits of DAQ cards.
struct KindTexts {
  std::int32_t kind;
  bool axis_read;
  const char* read;
  bool axis_write;
  const char* write;  // nullptr: the kind has no write
};
// A kind without a row is refused before its device is touched, so a new kind needs a row here as
// well as a case in the switches below. A text that ends in ": " gets the entry's id appended.
constexpr KindTexts kKinds[] = {
    {0, false, " Get Property: ", false, nullptr},
    {1, true, " Get Property: ", false, nullptr},
    {2, false, " Get Property: ", false, " Set Property: "},
    {3, true, " Get Property: ", true, " Set Property: "},
    {5, false, " Read DO: ", false, " Write DO: "},
    {6, false, " Read DO: ", false, " Write Axis DO: "},
    {7, false, " Read DO: ", false, " Write DO: "},
    {9, false, " Read DI: ", false, " Write DI: "},
    {10, true, " Command Position", false, nullptr},
    {11, true, " Actual Position", false, nullptr},
    {12, true, " GetAxis State", false, nullptr},
    {13, true, " Get Motion Status", false, nullptr},
    {14, true, " Command Velocity", false, nullptr},
    {15, true, " Get Motion IO", false, nullptr},
    {16, false, " Read DI: ", false, " Write Axis DI: "},
    {17, false, " Read DI: ", false, nullptr},
};

bool IsDaqKind(std::int32_t kind) { return kind == 7 || kind == 17; }

// An entry's device is there for its kind.
bool HasDevice(const DevCfgEntry& e) { return IsDaqKind(e.kind) ? e.daq != nullptr : e.device != nullptr; }

// Dereferences the pointer unchecked, so HasDevice must have been true for the entry.
const std::string& DeviceName(const DevCfgEntry& e) {
  return IsDaqKind(e.kind) ? e.daq->name() : e.device->name();
}

// Returns nullptr for a number without a row, such as 4 or 8; both callers turn that into "Config
// not defined!".
const KindTexts* FindKind(std::int32_t kind) {
  for (const KindTexts& k : kKinds) {
    if (k.kind == kind) return &k;
  }
  return nullptr;
}

bool EndsWithColon(const std::string& s) { return s.size() >= 2 && s.compare(s.size() - 2, 2, ": ") == 0; }

// For kind 3, axis 2 and property 560 a failed read gives the device name, then " Axis 2 Get
// Property: 560 failed with error code " and the code. For kind 10 the text " Command Position"
// has no colon, so no id follows it.
std::string FailureText(const DevCfgEntry& e, bool axis, const char* text, std::uint32_t code) {
  std::string s = DeviceName(e);
  if (axis) s += " Axis " + std::to_string(e.index);
  s += text;
  if (EndsWithColon(text)) s += std::to_string(e.id);
  return s + " failed with error code " + HexCode(code);
}

// Device properties the simulated card answers only with a longer buffer
// than the four bytes kept: the first four are the value.
std::uint32_t DevicePropertyReadLength(std::uint32_t id, std::uint32_t length) {
  if (id == 203) return 8;
  // 256 is the whole of the buffer in ReadDevCfgEntry; neither number can change alone.
  if (id == 207 || id == 208 || id == 214) return 256;
  return length;
}

// Returns the device's status, 0 for success. The buffer must have room for 256 bytes and be
// aligned for a double, because the position and velocity calls write straight through a cast
// pointer.
std::uint32_t ReadFromDevice(const DevCfgEntry& e, std::uint8_t* buf, std::uint32_t length) {
  // The two DAQ kinds must be answered before the device reference is formed, since their entries
  // carry a null motion device.
  if (e.kind == 7) return e.daq->ReadOutputBit(e.index, static_cast<std::int32_t>(e.id), buf);
  if (e.kind == 17) return e.daq->ReadInputBit(e.index, static_cast<std::int32_t>(e.id), buf);
  const MotionDevice& d = *e.device;
  switch (e.kind) {
    case 0:
    case 2: {
      std::uint32_t n = DevicePropertyReadLength(e.id, length);
      return Mvx_GetProperty(d.handle(), e.id, buf, &n);
    }
    case 1:
    case 3: {
      std::uint32_t n = length;
      return Mvx_GetProperty(d.AxisHandle(e.index), e.id, buf, &n);
    }
    case 5: return Mvx_DaqDoGetBit(d.handle(), static_cast<std::uint16_t>(e.id), buf);
    case 6: return d.AxDoGetBit(e.index, static_cast<std::uint16_t>(e.id), buf);
    case 9: return Mvx_DaqDiGetBit(d.handle(), static_cast<std::uint16_t>(e.id), buf);
    case 10: return d.AxGetCmdPosition(e.index, reinterpret_cast<double*>(buf));
    case 11: return d.AxGetActualPosition(e.index, reinterpret_cast<double*>(buf));
    case 12: return d.AxGetState(e.index, reinterpret_cast<std::uint16_t*>(buf));
    case 13: return d.AxGetMotionStatus(e.index, reinterpret_cast<std::uint32_t*>(buf));
    case 14: return d.AxGetCmdVelocity(e.index, reinterpret_cast<double*>(buf));
    case 15: return d.AxGetMotionIO(e.index, reinterpret_cast<std::uint32_t*>(buf));
    case 16: return d.AxDiGetBit(e.index, static_cast<std::uint16_t>(e.id), buf);
    // Reports success with the buffer untouched. ReadDevCfgEntry does not get here, because each
    // kind with a row in kKinds has a case above.
    default: return 0;
  }
}

// Bit kinds send only the first byte, property kinds send length bytes. The kinds without a case
// are those whose write text is nullptr, and ApplyDevCfgEntry turns them away beforehand.
std::uint32_t WriteToDevice(const DevCfgEntry& e, const std::uint8_t* buf, std::uint32_t length) {
  if (e.kind == 7) return e.daq->WriteOutputBit(e.index, static_cast<std::int32_t>(e.id), buf[0]);
  const MotionDevice& d = *e.device;
  switch (e.kind) {
    case 2: return Mvx_SetProperty(d.handle(), e.id, buf, length);
    case 3: return d.SetAxisProperty(e.index, e.id, buf, length);
    case 5: return Mvx_DaqDoSetBit(d.handle(), static_cast<std::uint16_t>(e.id), buf[0]);
    case 6: return d.AxDoSetBit(e.index, static_cast<std::uint16_t>(e.id), buf[0]);
    case 9: return Mvx_DaqDiSetBit(d.handle(), static_cast<std::uint16_t>(e.id), buf[0]);
    case 16: return Mvx_AxDiSetBit(d.AxisHandle(e.index), static_cast<std::uint16_t>(e.id), buf[0]);
    default: return 0;
  }
}

// How often v halves before it reaches 1.
std::uint32_t Halvings(std::uint32_t v) {
  // For a single-bit mask the result is the bit's position: 256 gives 8. 0 and 1 both give 0, and
  // set bits below the highest make no difference.
  std::uint32_t m = 0;
  while (v > 1) {
    v >>= 1;
    ++m;
  }
  return m;
}

// The pulse-output mode (560) and the start source (633) are kept as their
// setting numbers; the card holds them as bit masks.
constexpr std::uint32_t kPulseOutMode = 560;
constexpr std::uint32_t kSimStartSource = 633;

// Turns the card's mask into the setting number kept in the segment. For 560 a mask of 16 gives 4;
// for 633 a mask of 2 gives 1 and a mask of 256 has 8 halvings and gives 2.
std::uint32_t DecodeMask(std::uint32_t id, std::uint32_t v) {
  if (v < 2) return 0;
  const std::uint32_t m = Halvings(v);
  if (id == kPulseOutMode) return m;
  // With 2 to 5 halvings the subtraction wraps: a mask of 4 becomes 2 - 6 = 4294967292. EncodeMask
  // adds the 6 back with the same wrap and gets 4 again.
  return m == 1 ? 1u : m - 6;  // 32-bit wrap as the card's readers expect
}

// Turns a setting number into the card's mask: 4 becomes 16 for 560, and 2 becomes 1 << 8 = 256
// for 633. The limits of 32 keep the shift defined; a number beyond them goes out unchanged.
std::uint32_t EncodeMask(std::uint32_t id, std::uint32_t v) {
  if (id == kPulseOutMode) return v < 32 ? 1u << v : v;
  if (v < 2) return v;
  return v + 6 < 32 ? 1u << (v + 6) : v;
}

// An entry's value_offset counts from this address, not from the segment's base.
std::uint8_t* DataArea() {
  std::uint8_t* p = SegmentBase();
  return p ? p + layout::kGlobalData : nullptr;
}

}  // namespace

std::uint32_t CfgTypeSize(std::uint32_t type) {
  // Indexed by CfgType, so the order must follow the enum.
  static constexpr std::uint32_t kSizes[] = {8, 4, 4, 4, 2, 1};
  return type < std::size(kSizes) ? kSizes[type] : 0;
}

void ConvertCfgValue(std::uint32_t to, std::uint32_t from, void* destination, const void* source) {
  // Both helpers go through memcpy, with the width taken from the argument's type, because values
  // in the segment need not be aligned: some device record offsets, such as 142, are not multiples
  // of four.
  auto load = [source](auto v) {
    std::memcpy(&v, source, sizeof v);
    return v;
  };
  auto store = [destination](auto v) { std::memcpy(destination, &v, sizeof v); };
  switch (to) {
    case kCfgF64:
      // An integer column that the card keeps as a double (the following
      // error limit) converts by value; copying eight bytes would read past
      // its four.
      if (from == kCfgF32) store(static_cast<double>(load(float{})));
      else if (from == kCfgI32) store(static_cast<double>(load(std::int32_t{})));
      else std::memcpy(destination, source, 8);
      break;
    case kCfgF32:
      if (from == kCfgF64) store(static_cast<float>(load(double{})));
      else std::memcpy(destination, source, 4);
      break;
    case kCfgI32:
      // Casting a double outside the 32-bit range is undefined, so the value is rounded and
      // clamped first and NaN becomes 0. For example 1e12 is stored as 2147483647.
      if (from == kCfgF64) {
        const double v = std::nearbyint(load(double{}));
        store(std::isnan(v) ? std::int32_t{0}
                            : static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)));
      } else {
        std::memcpy(destination, source, 4);
      }
      break;
    case kCfgU32:
      // Only two bytes belong to the source here; copying four would take in its neighbour's.
      if (from == kCfgU16) store(static_cast<std::uint32_t>(load(std::uint16_t{})));
      else std::memcpy(destination, source, 4);
      break;
    // On a little-endian machine a four-byte source gives its low half: 0x00012345 is stored as
    // 0x2345.
    case kCfgU16: std::memcpy(destination, source, 2); break;
    case kCfgU8: std::memcpy(destination, source, 1); break;
    default: break;
  }
}

// Without a segment or a device it returns early and neither stores nor registers anything.
// Otherwise registration does not depend on the read: a property the card refused to report is
// still kept under its key and can be applied later.
void DevCfgTable::ReadDevCfgEntry(bool register_entry) {
  read_failure_ = "Success.";
  const DevCfgEntry& e = working_;
  std::uint8_t* g = DataArea();
  if (g == nullptr || !HasDevice(e)) return;
  const KindTexts* kind = FindKind(e.kind);
  // Starts zeroed, so bytes the device does not write count as 0 in the conversion. The size
  // covers the longest read and the alignment serves the double reads.
  alignas(8) std::uint8_t buf[256] = {};
  const std::uint32_t length = CfgTypeSize(e.device_type);
  std::string failure;
  if (kind == nullptr) {
    failure = "Config not defined!";
  } else if (const std::uint32_t st = ReadFromDevice(e, buf, length); st != 0) {
    failure = FailureText(e, kind->axis_read, kind->read, st);
  } else {
    // The mask is decoded while the value still has the card's type, before the conversion stores
    // it in the segment.
    if (e.kind == 3 && (e.id == kPulseOutMode || e.id == kSimStartSource)) {
      std::uint32_t v = 0;
      std::memcpy(&v, buf, 4);
      v = DecodeMask(e.id, v);
      std::memcpy(buf, &v, 4);
    }
    // A failed read leaves the shared value as it was.
    ConvertCfgValue(e.shared_type, e.device_type, g + e.value_offset, buf);
  }
  // Bit kinds are registered only on request; the kinds that only report a value, 0, 1 and 10 to
  // 15, are not registered at all.
  const bool registered = e.kind == 2 || e.kind == 3 ||
                          (register_entry && (e.kind == 5 || e.kind == 6 || e.kind == 7 || e.kind == 9 ||
                                              e.kind == 16 || e.kind == 17));
  // emplace leaves an existing entry alone, so asking again at each refresh changes nothing. The
  // map keeps a copy, which frees the working entry for the next read.
  if (registered) entries_.emplace(static_cast<std::uint32_t>(e.value_offset), e);
  if (!failure.empty()) read_failure_ = failure;
}

// Takes the segment's value as it stands at the time of the call, converts it to the card's type
// and writes it. The key must come from an entry that a read has registered. When the card
// refuses, the segment keeps the new value, so the two can differ until the next read.
bool DevCfgTable::ApplyDevCfgEntry(std::uint32_t key) {
  apply_failure_ = "Success.";
  auto it = entries_.find(key);
  std::uint8_t* g = DataArea();
  if (it == entries_.end() || g == nullptr) {
    apply_failure_ = "Can't find current config in share memory!";
    return false;
  }
  const DevCfgEntry& e = it->second;
  const KindTexts* kind = FindKind(e.kind);
  // Kind 17 can be registered but has no write text, so it ends here.
  if (kind == nullptr || kind->write == nullptr || !HasDevice(e)) {
    apply_failure_ = "Config not defined!";
    return false;
  }
  // Eight bytes hold the widest CfgType.
  alignas(8) std::uint8_t buf[8] = {};
  ConvertCfgValue(e.device_type, e.shared_type, buf, g + e.value_offset);
  // Mirrors the decoding in ReadDevCfgEntry and must follow the conversion, because it works on
  // the card's four-byte form.
  if (e.kind == 3 && (e.id == kPulseOutMode || e.id == kSimStartSource)) {
    std::uint32_t v = 0;
    std::memcpy(&v, buf, 4);
    v = EncodeMask(e.id, v);
    std::memcpy(buf, &v, 4);
  }
  const std::uint32_t st = WriteToDevice(e, buf, CfgTypeSize(e.device_type));
  if (st != 0) {
    apply_failure_ = FailureText(e, kind->axis_write, kind->write, st);
    return false;
  }
  return true;
}

DevCfgTable* CurrentDevCfgTable() { return g_table.get(); }
// Replaces a table that is already there and drops its entries; InitGlobalMem must then run again
// to register properties and outputs.
void CreateDevCfgTable() { g_table = std::make_unique<DevCfgTable>(); }
void DeleteDevCfgTable() { g_table.reset(); }

// Treats two failures differently: a refused axis property is noted and the start-up goes on,
// while a refused cylinder side ends it at once, leaving the remaining cylinders and cards without
// their settings.
std::uint32_t InitDeviceConfig() {
  // Refused property writes do not stop the start-up, but each axis's first
  // refusal is listed behind "SUCCESS", so that it is not lost.
  std::string refused;
  for (const auto& dev : MotionDevices()) {
    dev->ApplyEmgConfig();
    for (std::uint32_t k = 0; k < dev->axis_count(); ++k) {
      // Axis numbers continue from the card's first one: with first_axis() 4 and axis_count() 4
      // this covers axes 4 to 7.
      const auto axis = static_cast<std::uint16_t>(dev->first_axis() + k);
      std::uint32_t id = 0, code = 0;
      dev->ApplyAxisConfig(axis, &id, &code);
      if (code != 0) {
        refused += "; " + dev->name() + " Axis " + std::to_string(axis) + " Set Property: " + std::to_string(id) +
                   " failed with error code " + HexCode(code);
      }
    }
    for (const auto& [id, c] : dev->cylinders()) {
      // Brings both directions into one shape so that a single loop sends them, forward before
      // backward.
      const struct {
        bool backward;
        std::uint32_t mode, delay, input, warn, axis;
        double position;
      } sides[2] = {{false, c.fwd_mode, c.fwd_delay, c.fwd_input, c.fwd_warn, c.fwd_axis, c.fwd_position},
                    {true, c.bwd_mode, c.bwd_delay, c.bwd_input, c.bwd_warn, c.bwd_axis, c.bwd_position}};
      for (const auto& side : sides) {
        const std::uint32_t st =
            dev->CylSetInpCfg(id, side.backward, side.mode, side.delay, side.input, side.warn, side.axis, side.position);
        if (st != 0) {
          SetDetailText(ErrorDetail::kDeviceConfig,
                        dev->name() + " CylID = " + std::to_string(id) +
                            (side.backward ? " Set Backward Property failed with error code "
                                           : " Set Forward Property failed with error code ") +
                            HexCode(st));
          // The system error word gets the general cylinder code, while the caller receives the
          // card's own status.
          SetSystemErrorWord(ZEB_ERR_CYL_CONFIG);
          return st;
        }
      }
    }
  }
  // The text can be longer than "SUCCESS" although the result is 0, so a reader should test how it
  // starts rather than compare all of it.
  SetDetailText(ErrorDetail::kDeviceConfig, "SUCCESS" + refused);
  return 0;
}

namespace {

// One read of a value at offset from P into the segment.
void ReadValue(DevCfgTable& t, MotionDevice* dev, std::int32_t kind, std::uint16_t index, std::uint32_t id,
               std::size_t offset, std::uint32_t shared_type, std::uint32_t device_type, bool register_entry,
               DaqDevice* daq = nullptr) {
  // The one working entry serves every read, so each field is set anew; a pointer left from the
  // previous read could otherwise send this one to the wrong card.
  DevCfgEntry& w = t.working();
  w.kind = kind;
  w.device = dev;
  w.daq = daq;
  w.index = index;
  w.id = id;
  // Callers pass offsets from the segment's start. The entry counts from the data area, and this
  // difference becomes its key, so the offset must not lie below kGlobalData.
  w.value_offset = offset - layout::kGlobalData;
  w.shared_type = shared_type;
  w.device_type = device_type;
  t.ReadDevCfgEntry(register_entry);
}

// Load and store are separate steps, so a change made by another writer between them would be
// lost.
void AddWord(std::size_t offset, std::int64_t n) {
  StoreWord(offset, static_cast<std::int32_t>(LoadWord(offset) + n));
}

struct DeviceRead {
  std::uint32_t id;
  std::uint16_t offset;  // in the card's device record
  std::uint32_t shared_type;
};
// The card's side is read as 32 bits for each row. The kCfgU16 rows have two-byte slots: property
// 1 at 140 ends where property 2 begins at 142, so storing it wider would overwrite that one.
constexpr DeviceRead kDeviceReads[] = {
    {0, 136, kCfgU32},   {2, 142, kCfgU32},   {6, 146, kCfgU32},   {7, 150, kCfgU32},   {3, 158, kCfgU32},
    {201, 162, kCfgU32}, {203, 166, kCfgU32}, {204, 170, kCfgU32}, {205, 174, kCfgU32}, {206, 178, kCfgU32},
    {207, 182, kCfgU32}, {208, 186, kCfgU32}, {214, 190, kCfgU32}, {218, 194, kCfgU32}, {12, 206, kCfgU32},
    {1, 140, kCfgU16},   {8, 154, kCfgU16},   {9, 156, kCfgU16},   {50, 0, kCfgU32},    {51, 4, kCfgU32},
    {52, 8, kCfgU32},    {54, 12, kCfgU32},
};

// The axis feature read-backs: property and offset in AxisStatusRecord.
struct FeatureRead {
  std::uint32_t id;
  std::uint16_t offset;
};
// Each value takes four bytes, but the offsets cannot be computed from the ids: 332 sits between
// 320 and 321, and the slot at 424 is skipped.
constexpr FeatureRead kFeatureReads[] = {
    {301, 400}, {302, 404}, {303, 408}, {304, 412}, {305, 416}, {306, 420}, {308, 428}, {309, 432},
    {310, 436}, {311, 440}, {312, 444}, {313, 448}, {316, 452}, {317, 456}, {318, 460}, {319, 464},
    {320, 468}, {332, 472}, {321, 476}, {324, 480}, {325, 484}, {326, 488}, {327, 492}, {328, 496},
    {329, 500}, {330, 504}, {331, 508}, {333, 512}, {334, 516}, {336, 520}, {337, 524}, {338, 528},
    {339, 532},
};

constexpr std::uint32_t kMaxErrorCount = 700;

// The types of a cached column's value in the segment and at the card.
void ColumnTypes(const layout::AxisParamColumn& c, std::uint32_t* shared, std::uint32_t* device) {
  // A new column type needs its own case: without one the caller's zeros would remain, and 0 means
  // kCfgF64 on both sides.
  switch (c.type) {
    case layout::ColumnType::kF32: *shared = kCfgF32, *device = kCfgF64; return;
    case layout::ColumnType::kU16: *shared = kCfgU16, *device = kCfgU32; return;
    case layout::ColumnType::kI32:
      if (c.property == kMaxErrorCount) {
        // The card keeps the following-error limit as a double in user units.
        *shared = kCfgI32, *device = kCfgF64;
      } else if (c.property == 581 || c.property == 582 || c.property == 623 || c.property == 624) {
        *shared = kCfgI32, *device = kCfgI32;
      } else {
        *shared = kCfgU32, *device = kCfgU32;
      }
      return;
  }
}

// Columns no start-up read fills: the home mode (cache only), the compare
// deviation and the input-stop edges and offsets.
bool FilledFromCard(const layout::AxisParamColumn& c) {
  // A column left out here also gets no table entry from the start-up fill, since registration
  // happens in the read.
  return c.offset != layout::kHomeModeColumn && c.property != 687 && !(c.property >= 709 && c.property <= 716);
}

// The image bytes of a card's own and axis channels: inputs into DiImage
// (kinds 9 and 16), outputs into DoImage (kinds 5 and 6, bits 4 to 7).
void ReadImage(DevCfgTable& t, MotionDevice* dev, bool inputs, bool register_entry) {
  const ChannelRange& own = inputs ? dev->own_inputs() : dev->own_outputs();
  const ChannelRange& ax = inputs ? dev->axis_inputs() : dev->axis_outputs();
  const std::size_t image = layout::kGlobalData + (inputs ? layout::kDiImage : layout::kDoImage);
  const std::size_t size = inputs ? layout::kDiImageSize : layout::kDoImageSize;
  // Comparing the distance from first with count avoids a sum that could overflow, and the size
  // limit keeps the byte inside the image. The card counts its own channels from 0: with first at
  // 8, channel 10 is bit 2 but still uses image byte 10.
  for (std::uint32_t c = own.first; own.enabled != 0 && c - own.first < own.count && c < size; ++c) {
    ReadValue(t, dev, inputs ? 9 : 5, 0, c - own.first, image + c, kCfgU8, kCfgU8, register_entry);
  }
  for (std::uint32_t c = ax.first; ax.enabled != 0 && c - ax.first < ax.count && c < size; ++c) {
    // Four channels belong to each axis, and the axis comes from the channel number itself.
    // Channel 13 is axis 3, bit 1 as an input and bit 5 as an output.
    ReadValue(t, dev, inputs ? 16 : 6, static_cast<std::uint16_t>(c / 4), c % 4 + (inputs ? 0 : 4), image + c, kCfgU8,
              kCfgU8, register_entry);
  }
}

// The image bytes of a DAQ card's channels of one side: inputs into DiImage
// (kind 17), outputs into DoImage (kind 7), each at its port and bit.
void ReadDaqImage(DevCfgTable& t, DaqDevice* dev, bool inputs, bool register_entry) {
  const ChannelRange& range = inputs ? dev->inputs() : dev->outputs();
  const std::size_t image = layout::kGlobalData + (inputs ? layout::kDiImage : layout::kDoImage);
  const std::size_t size = inputs ? layout::kDiImageSize : layout::kDoImageSize;
  if (range.enabled == 0) return;
  for (std::uint32_t c = range.first; c - range.first < range.count && c < size; ++c) {
    std::uint16_t bit = 0;
    std::int16_t port = 0;
    // A channel without a port and bit is passed over and its image byte keeps its old value.
    if (!dev->MapIoChannel(static_cast<std::uint16_t>(c), inputs ? 2 : 3, &bit, &port)) continue;
    ReadValue(t, nullptr, inputs ? 17 : 7, static_cast<std::uint16_t>(port), bit, image + c, kCfgU8, kCfgU8,
              register_entry, dev);
  }
}

// Does nothing while there is no segment.
void StoreU32(std::size_t offset, std::uint32_t v) {
  if (std::uint8_t* p = SegmentBase()) std::memcpy(p + offset, &v, sizeof v);
}

}  // namespace

// Only output images are read here; the first RefreshGlobalMem reads and registers the inputs. The
// table must exist before this call, or no property or output gets an entry to be applied through.
std::uint32_t InitGlobalMem() {
  // The totals are built up with AddWord below, so they must start from 0 or a second run would
  // count each card twice.
  StoreWord(layout::kGlobalData + layout::kAxisTotal, 0);
  StoreWord(layout::kGlobalData + layout::kDoTotal, 0);
  StoreWord(layout::kGlobalData + layout::kDiTotal, 0);
  StoreWord(layout::kGlobalData + layout::kSpareWords, 0);
  StoreWord(layout::kGlobalData + layout::kSpareWords + 4, 0);
  DevCfgTable* table = CurrentDevCfgTable();
  std::uint8_t* p = SegmentBase();
  for (const auto& dev : DaqDevices()) {
    AddWord(layout::kGlobalData + layout::kDiTotal, dev->inputs().count);
    AddWord(layout::kGlobalData + layout::kDoTotal, dev->outputs().count);
    if (table != nullptr && p != nullptr) ReadDaqImage(*table, dev.get(), false, true);
  }
  int card = 0;
  for (const auto& owned : MotionDevices()) {
    if (table == nullptr || p == nullptr) break;
    DevCfgTable& t = *table;
    MotionDevice* dev = owned.get();
    AddWord(layout::kGlobalData + layout::kDiTotal, dev->own_inputs().count + dev->axis_inputs().count);
    AddWord(layout::kGlobalData + layout::kDoTotal, dev->own_outputs().count + dev->axis_outputs().count);
    AddWord(layout::kGlobalData + layout::kAxisTotal, dev->axis_count());

    // Registers the outputs now, so that RefreshGlobalMem can read them with registration off.
    ReadImage(t, dev, false, true);

    // Both DeviceParamCache arrays hold records for the card indexes the
    // card area allows.
    if (card < layout::kMaxMotionCards) {
      for (const DeviceRead& r : kDeviceReads) {
        ReadValue(t, dev, 0, 0, r.id, layout::DeviceParams(card) + r.offset, r.shared_type, kCfgU32, false);
      }
      const std::size_t emg = layout::EmgCmp(card);
      // These four are read as kind 2, not 0 like the properties above, which registers them and
      // lets the host write them back.
      ReadValue(t, dev, 2, 0, 220, emg + layout::kEmgLogic, kCfgU32, kCfgU32, true);
      ReadValue(t, dev, 2, 0, 222, emg + layout::kEmgFilterTime, kCfgU32, kCfgU32, true);
      ReadValue(t, dev, 2, 0, 251, emg + layout::kEmgParam251, kCfgU32, kCfgU32, true);
      ReadValue(t, dev, 2, 0, 252, emg + layout::kEmgParam252, kCfgU32, kCfgU32, true);
    }

    for (const auto& [axis, entry] : dev->axes()) {
      if (axis >= layout::kAxisRecords) continue;  // the segment has no records for it
      for (const FeatureRead& r : kFeatureReads) {
        // Features 302 to 305 are doubles at the card and floats in the segment; the others are
        // 32-bit integers on both sides.
        const bool real = r.id >= 302 && r.id <= 305;
        ReadValue(t, dev, 1, axis, r.id, layout::AxisStatus(axis) + r.offset, real ? kCfgF32 : kCfgU32,
                  real ? kCfgF64 : kCfgU32, false);
      }
      for (const layout::AxisParamColumn& c : layout::kAxisParamColumns) {
        if (!FilledFromCard(c)) continue;
        std::uint32_t shared = 0, device = 0;
        ColumnTypes(c, &shared, &device);
        ReadValue(t, dev, 3, axis, c.property, layout::AxisParam(axis) + c.offset, shared, device, true);
      }
      // FilledFromCard leaves this column out, so it is filled from the axis entry instead, cut to
      // the column's 16 bits.
      const auto mode = static_cast<std::uint16_t>(entry.home_mode() & 0xFFFF);
      std::memcpy(p + layout::AxisParam(axis) + layout::kHomeModeColumn, &mode, sizeof mode);
    }

    for (const auto& [id, c] : dev->cylinders()) {
      if (id >= layout::kCylCfgCount) continue;
      const std::size_t rec = layout::CylCfg(id);
      // Both sides have the same field layout, the backward one kCylBackward bytes further on, so
      // only the base differs.
      const struct {
        std::size_t base;
        std::uint32_t delay, input, warn, mode, axis;
        double position;
      } sides[2] = {{rec, c.fwd_delay, c.fwd_input, c.fwd_warn, c.fwd_mode, c.fwd_axis, c.fwd_position},
                    {rec + layout::kCylBackward, c.bwd_delay, c.bwd_input, c.bwd_warn, c.bwd_mode, c.bwd_axis,
                     c.bwd_position}};
      for (const auto& side : sides) {
        StoreU32(side.base + layout::kCylDelay, side.delay);
        StoreU32(side.base + layout::kCylInput, side.input);
        StoreU32(side.base + layout::kCylWarn, side.warn);
        StoreU32(side.base + layout::kCylMode, side.mode);
        StoreU32(side.base + layout::kCylAxis, side.axis);
        layout::StoreF64(p + side.base + layout::kCylPosition, side.position);
      }
    }
    // Cards past kMaxMotionCards go without the per-card records above, but their output images,
    // axes and cylinders are still filled.
    ++card;
  }
  SetDetailText(ErrorDetail::kSharedMemory, "Success.");
  return 0;
}

namespace {

// The code of a last-error notice: eight hexadecimal digits, or "0" for a
// cleared error.
std::string NoticeCode(std::uint32_t code) {
  if (code == 0) return "0";
  char buf[16];
  // Pads with zeros in lower case: 0x1F gives "0000001f".
  std::snprintf(buf, sizeof buf, "%08x", code);
  return buf;
}

// Tells the host when an axis's error changed since the last notice. The
// remembered code changes only once the notice was sent, so that a notice
// the queue did not take is sent again at the next refresh.
void ReportAxisError(int card, const AxisEntry& entry) {
  const std::size_t remembered = layout::ReportedAxisError(card, entry.record);
  const auto r = static_cast<std::uint32_t>(LoadWord(remembered));
  const auto w = static_cast<std::uint32_t>(LoadWord(layout::AxisErrorWord(entry.axis_id)));
  const std::uint32_t e = Mvx_GetLastError(entry.handle);
  // Three codes are compared: r was last reported, e is the card's own and w is the axis's word in
  // the segment. A new card error wins and is also written to the word; with no card error, a word
  // that differs from r is reported.
  std::uint32_t now = r;
  if (e != 0 && e != r) {
    SetAxisError(entry.axis_id, e);
    now = e;
  } else if (e == 0 && w != 0 && w != r) {
    now = w;
  } else if (e == 0 && w == 0 && r != 0) {
    // Cleared only when card and word are both 0: while the word still holds the reported code, no
    // notice is sent.
    now = 0;
  }
  if (now == r) return;
  if (PostLastErrorNotice(NoticeCode(now), CodeText(now))) StoreWord(remembered, static_cast<std::int32_t>(now));
}

}  // namespace

// Meant to run repeatedly after InitGlobalMem. A failed read leaves that one value as it was and
// does not stop the others.
std::uint32_t RefreshGlobalMem() {
  DevCfgTable* table = CurrentDevCfgTable();
  std::uint8_t* p = SegmentBase();
  bool alarm = false;
  for (const auto& dev : DaqDevices()) {
    if (table == nullptr || p == nullptr) break;
    // Inputs ask for registration because InitGlobalMem does not read them; the outputs already
    // have their entries.
    ReadDaqImage(*table, dev.get(), true, true);
    ReadDaqImage(*table, dev.get(), false, false);
  }
  int card = 0;
  for (const auto& owned : MotionDevices()) {
    // Stops at the card limit, unlike the start-up fill, as ReportAxisError looks up its
    // remembered codes by card index.
    if (table == nullptr || p == nullptr || card >= layout::kMaxMotionCards) break;
    DevCfgTable& t = *table;
    MotionDevice* dev = owned.get();
    ReadImage(t, dev, true, true);
    ReadImage(t, dev, false, false);
    for (const auto& [axis, entry] : dev->axes()) {
      if (axis >= layout::kAxisRecords) continue;  // the segment has no records for it
      const std::size_t rec = layout::AxisStatus(axis);
      // Positions and velocity shrink to four-byte floats to fit the packed record: the six values
      // start at 0, 4, 8, 10, 14 and 18, with only the state at 8 taking two bytes.
      ReadValue(t, dev, 10, axis, 0, rec + 0, kCfgF32, kCfgF64, false);
      ReadValue(t, dev, 11, axis, 0, rec + 4, kCfgF32, kCfgF64, false);
      ReadValue(t, dev, 14, axis, 0, rec + 14, kCfgF32, kCfgF64, false);
      ReadValue(t, dev, 12, axis, 0, rec + 8, kCfgU16, kCfgU16, false);
      ReadValue(t, dev, 13, axis, 0, rec + 10, kCfgU32, kCfgU32, false);
      ReadValue(t, dev, 15, axis, 0, rec + 18, kCfgU32, kCfgU32, false);
      ReportAxisError(card, entry);
      std::uint16_t state = 0;
      // Takes the state from the segment, so it must follow the kind 12 read; if that read failed,
      // the previous state decides.
      std::memcpy(&state, p + rec + 8, sizeof state);
      alarm = alarm || state == MVX_AX_STATE_DISABLED || state == MVX_AX_STATE_ERROR_STOP;
    }
    // The flag gathers over the cards and is not reset between them, so an alarm on the first card
    // survives the store made after the second.
    StoreWord(layout::kGlobalData + layout::kAxisAlarmFlag, alarm ? 1 : 0);
    ++card;
  }
  SetDetailText(ErrorDetail::kRefresh, "Success.");
  return 0;
}

}  // namespace zeb
