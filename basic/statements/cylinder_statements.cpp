// The cylinder statements: strokes, stops and status of the configured
// cylinders, the process's cylinder list, and the input configuration of
// each direction with its copy in the shared CylCfgCache, from which the
// getters answer without asking the card.
#include <cstdarg>
#include <cstring>
#include <vector>

#include "basic/core/arg_lists.h"
#include "basic/core/device_list.h"
#include "basic/core/global_mem.h"
#include "basic/core/param_cache.h"
#include "basic/core/process_state.h"
#include "basic/core/report.h"
#include "basic/statements/axis_statement.h"
#include "basic/statements/statements.h"
#include "mvx/exports.h"
#include "platform/ipc/event.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

// Both list numbers and the terminator are compared on their low 16 bits only, so 0x17FFF ends a
// list just as 0x7FFF does.
constexpr std::uint16_t kCylListEnd = 0x7FFF;
constexpr std::uint32_t kStatusAlarm = 9, kModeAlarmReset = 2;

// The fields one setter writes, forward and backward.
enum class CylField : std::uint8_t { kDelay, kWarn, kMode, kPosition };
// Maps a field to its byte offset within one direction's block; callers add kCylBackward
// themselves for the backward side.
std::size_t FieldOffset(CylField f) {
  switch (f) {
    case CylField::kDelay: return layout::kCylDelay;
    case CylField::kWarn: return layout::kCylWarn;
    case CylField::kMode: return layout::kCylMode;
    case CylField::kPosition: return layout::kCylPosition;
  }
  return 0;
}

// The record of a cylinder number; nullptr (reported) past the cache.
std::uint8_t* CylRecord(std::uint16_t id) {
  // Valid numbers run from 0 to kCylCfgCount - 1. The test comes before any address is formed, so
  // a bad number never reaches the shared segment.
  if (id >= layout::kCylCfgCount) {
    ReportError(ZEB_ERR_CYL_ID, "Wrong Cyl Index: " + std::to_string(id) + " !");
    return nullptr;
  }
  // A missing segment yields nullptr without a report, so every caller tests the result: the
  // setter passes over the cylinder and the getters answer zero.
  std::uint8_t* p = SegmentBase();
  return p == nullptr ? nullptr : p + layout::CylCfg(id);
}

// Records are raw bytes, so fields are copied out with memcpy instead of through a cast pointer,
// which would depend on alignment. T must have the stored width: double for the position, 32 bits
// for the other fields.
template <typename T>
T LoadAt(const std::uint8_t* r, std::size_t offset) {
  T v{};
  std::memcpy(&v, r + offset, sizeof v);
  return v;
}
// The width written follows from the type of v, so callers cast first; a double passed for a
// 32-bit field would overwrite the four bytes behind it.
template <typename T>
void StoreAt(std::uint8_t* r, std::size_t offset, T v) {
  std::memcpy(r + offset, &v, sizeof v);
}

// The cylinders of an argument: the list with bit 0x8000, else the one.
std::vector<std::uint16_t> CylTargets(std::uint16_t cyl) {
  // With the bit set the rest of the argument is ignored: 5 gives {5}, while 0x8000 and 0x8005
  // both give the whole list. An empty list gives no targets and the statement does nothing.
  if ((cyl & kBaseAxesBit) == 0) return {cyl};
  const CylBaseList& list = Statements().cyl_base;
  const int n = list.count <= kCylBaseCapacity ? list.count : kCylBaseCapacity;
  std::vector<std::uint16_t> out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint16_t>(list.cylinders[i]));
  return out;
}
// Status and getters return a single value, so a list argument stands for the first cylinder of
// the list.
std::uint16_t FirstCyl(std::uint16_t cyl) {
  return (cyl & kBaseAxesBit) == 0 ? cyl : static_cast<std::uint16_t>(Statements().cyl_base.cylinders[0]);
}

// The loop: each cylinder with its value; an unknown one is skipped (the
// lookup reported it), the first failure ends the statement.
template <typename V, typename Step>
void RunCylStatement(std::uint16_t cyl, std::span<const V> values, Step&& step) {
  const std::vector<std::uint16_t> cyls = CylTargets(cyl);
  // The shorter side ends the loop: three cylinders with two values run only the first two.
  for (std::size_t k = 0; k < cyls.size() && k < values.size(); ++k) {
    MotionDevice* dev = GetCylDevice(cyls[k]);
    // The index advances for cylinder and value together, so skipping keeps the pairing. For
    // cylinders 1, 2, 3 with values 10, 20, 30 and 2 unknown, cylinder 3 still gets 30.
    if (dev == nullptr) continue;
    const CylinderEntry& entry = dev->cylinders().at(cyls[k]);
    const std::uint32_t st = step(*dev, entry, values[k]);
    if (st != 0) {
      ReportError(st, CodeText(st));
      // Cylinders handled before the failure keep their new state; nothing is rolled back.
      return;
    }
  }
}

// Changes one field by read, modify and write: the card call takes a direction's whole
// configuration, so the other fields are filled in from the cached record.
template <typename V>
void SetCylField(std::uint16_t cyl, std::uint16_t backward, CylField field, std::span<const V> values) {
  RunCylStatement(cyl, values, [&](MotionDevice& dev, const CylinderEntry& e, V v) -> std::uint32_t {
    std::uint8_t* r = CylRecord(e.id);
    // Returning 0 counts as success in RunCylStatement, so only this cylinder is passed over and
    // the loop goes on.
    if (r == nullptr) return 0;
    const std::size_t side = backward != 0 ? layout::kCylBackward : 0;
    // The first three slots must stay in the order of CylField (kDelay 0, kWarn 1, kMode 2),
    // because the new value is placed by the enumerator's number.
    std::uint32_t words[4] = {LoadAt<std::uint32_t>(r, side + layout::kCylDelay),
                              LoadAt<std::uint32_t>(r, side + layout::kCylWarn),
                              LoadAt<std::uint32_t>(r, side + layout::kCylMode), 0};
    double position = LoadAt<double>(r, side + layout::kCylPosition);
    if (field == CylField::kPosition) {
      position = static_cast<double>(v);
    } else {
      words[static_cast<int>(field)] = static_cast<std::uint32_t>(v);
    }
    // The argument order differs from that of words: mode, delay, input, warn, axis, position.
    // Input and axis come straight from the record, as no setter here changes them.
    const std::uint32_t st = dev.CylSetInpCfg(e.id, backward != 0, words[2], words[0],
                                              LoadAt<std::uint32_t>(r, side + layout::kCylInput), words[1],
                                              LoadAt<std::uint32_t>(r, side + layout::kCylAxis), position);
    // The record is written only after the card has accepted the values, so after a refusal the
    // getters still answer the last accepted setting.
    if (st != 0) return st;
    if (field == CylField::kPosition) {
      StoreAt(r, side + FieldOffset(field), position);
    } else {
      StoreAt(r, side + FieldOffset(field), static_cast<std::uint32_t>(v));
    }
    return 0;
  });
}

template <typename T>
T GetCylField(std::uint16_t cyl, std::uint16_t backward, CylField field) {
  const std::uint8_t* r = CylRecord(FirstCyl(cyl));
  if (r == nullptr) return T{};
  return LoadAt<T>(r, (backward != 0 ? layout::kCylBackward : 0) + FieldOffset(field));
}

// The detour through signed integers keeps all 32 bits: 0xFFFFFFFF becomes -1 and converts back to
// 4294967295.
std::vector<std::uint32_t> U32List(std::uint32_t first, va_list args, std::uint32_t count) {
  const std::vector<std::int32_t> v = MakeIntList(static_cast<std::int32_t>(first), args, count);
  return std::vector<std::uint32_t>(v.begin(), v.end());
}

}  // namespace

// Tells the variadic exports how many values to read. It must clamp as CylTargets does, so that
// values and cylinders match: 1 for a plain number, 4 for a list of four.
std::uint32_t CylCount(std::uint16_t cyl) {
  if ((cyl & kBaseAxesBit) == 0) return 1;
  const std::uint16_t n = Statements().cyl_base.count;
  return n <= kCylBaseCapacity ? n : kCylBaseCapacity;
}

// The old list is cleared before the check, so a refused list leaves the process with an empty one
// and not with its former cylinders.
void CylBase(std::span<const std::int16_t> cylinders) {
  CylBaseList& list = Statements().cyl_base;
  list = CylBaseList{};
  const std::vector<std::int16_t> v(cylinders.begin(), cylinders.end());
  if (!CheckCylList(v)) {
    ReportError(ZEB_ERR_CYL_ID, "CYL ID is wrong in cyl_base");
    return;
  }
  SetCylBaseList(v);
}

void CylMove(std::uint16_t cyl, std::span<const std::uint32_t> directions) {
  RunCylStatement(cyl, directions, [](MotionDevice&, const CylinderEntry& e, std::uint32_t d) {
    // The reset has to precede the move; afterwards it could erase the signal of a stroke that had
    // already finished.
    if (e.event) e.event->Reset();  // a following wait waits for this stroke
    return Mvx_CYLMove(e.handle, d);
  });
}

// A failed read returns the error code in place of a status and sets the system error word; an
// unknown cylinder answers 0.
std::uint32_t CylStatus(std::uint16_t cyl) {
  MotionDevice* dev = GetCylDevice(FirstCyl(cyl));
  if (dev == nullptr) return 0;
  std::uint32_t status = 0;
  const std::uint32_t st = Mvx_CYLStatus(dev->cylinders().at(FirstCyl(cyl)).handle, &status);
  if (st != 0) {
    SetSystemErrorWord(st);
    return st;
  }
  return status;
}

// With mode 2, a cylinder whose status is not 9 returns 0 without a card call, and the loop
// continues with the next one. Other modes are sent without asking for the status.
void CylStop(std::uint16_t cyl, std::span<const std::uint32_t> modes) {
  RunCylStatement(cyl, modes, [](MotionDevice&, const CylinderEntry& e, std::uint32_t mode) -> std::uint32_t {
    // An alarm reset only where an alarm stands.
    if (mode == kModeAlarmReset && CylStatus(e.id) != kStatusAlarm) return 0;
    return Mvx_CYLStop(e.handle, mode);
  });
}

void CylSetActionTime(std::uint16_t cyl, std::uint16_t backward, std::span<const std::uint32_t> times) {
  SetCylField(cyl, backward, CylField::kDelay, times);
}
void CylSetAlmTime(std::uint16_t cyl, std::uint16_t backward, std::span<const std::uint32_t> times) {
  SetCylField(cyl, backward, CylField::kWarn, times);
}
void CylSetDoneType(std::uint16_t cyl, std::uint16_t backward, std::span<const std::uint32_t> types) {
  SetCylField(cyl, backward, CylField::kMode, types);
}
void CylSetEncValue(std::uint16_t cyl, std::uint16_t backward, std::span<const double> values) {
  SetCylField(cyl, backward, CylField::kPosition, values);
}

}  // namespace zeb

using zeb::Guarded;

extern "C" {

ZEB_EXPORT void ZBAS_CylBase(int32_t first, ...) {
  va_list args;
  va_start(args, first);
  Guarded([&] {
    std::vector<std::int16_t> cyls;
    // The next argument is fetched before the size is tested, so a list of exactly
    // kCylBaseCapacity numbers still has its terminator read. Longer lists are cut at the
    // capacity.
    for (std::int32_t v = first; (v & 0xFFFF) != zeb::kCylListEnd && cyls.size() < zeb::kCylBaseCapacity;
         v = va_arg(args, std::int32_t)) {
      cyls.push_back(static_cast<std::int16_t>(v));
    }
    zeb::CylBase(cyls);
  });
  va_end(args);
}

// The caller must pass one direction for each cylinder of the list, since CylCount alone decides
// how many are read.
ZEB_EXPORT void ZBAS_CylMove(uint16_t cyl, uint32_t direction, ...) {
  va_list args;
  va_start(args, direction);
  Guarded([&] { zeb::CylMove(cyl, zeb::U32List(direction, args, zeb::CylCount(cyl))); });
  va_end(args);
}

ZEB_EXPORT void ZBAS_CylStop(uint16_t cyl, uint32_t mode, ...) {
  va_list args;
  va_start(args, mode);
  Guarded([&] { zeb::CylStop(cyl, zeb::U32List(mode, args, zeb::CylCount(cyl))); });
  va_end(args);
}

ZEB_EXPORT uint32_t ZBAS_CylStatus(uint16_t cyl) {
  return Guarded([&] { return zeb::CylStatus(cyl); });
}

// va_start has to stand in the variadic function itself, so each export owns its va_list and the
// lambda only refers to it.
#define ZEB_CYL_U32_SETTER(name, fn)                                                         \
  ZEB_EXPORT void name(uint16_t cyl, uint16_t backward, uint32_t value, ...) {               \
    va_list args;                                                                            \
    va_start(args, value);                                                                   \
    Guarded([&] { zeb::fn(cyl, backward, zeb::U32List(value, args, zeb::CylCount(cyl))); }); \
    va_end(args);                                                                            \
  }
ZEB_CYL_U32_SETTER(ZBAS_CylSetActionTime, CylSetActionTime)
ZEB_CYL_U32_SETTER(ZBAS_CylSetAlmTime, CylSetAlmTime)
ZEB_CYL_U32_SETTER(ZBAS_CylSetDoneType, CylSetDoneType)
#undef ZEB_CYL_U32_SETTER

ZEB_EXPORT void ZBAS_CylSetEncValue(uint16_t cyl, uint16_t backward, double value, ...) {
  va_list args;
  va_start(args, value);
  // Variadic arguments are not converted to double, so each further value must already be passed
  // as a floating-point number.
  Guarded([&] { zeb::CylSetEncValue(cyl, backward, zeb::MakeDoubleList(value, args, zeb::CylCount(cyl))); });
  va_end(args);
}

ZEB_EXPORT uint32_t ZBAS_CylGetActionTime(uint16_t cyl, uint16_t backward) {
  return Guarded([&] { return zeb::GetCylField<std::uint32_t>(cyl, backward, zeb::CylField::kDelay); });
}
ZEB_EXPORT uint32_t ZBAS_CylGetAlmTime(uint16_t cyl, uint16_t backward) {
  return Guarded([&] { return zeb::GetCylField<std::uint32_t>(cyl, backward, zeb::CylField::kWarn); });
}
ZEB_EXPORT uint32_t ZBAS_CylGetDoneType(uint16_t cyl, uint16_t backward) {
  return Guarded([&] { return zeb::GetCylField<std::uint32_t>(cyl, backward, zeb::CylField::kMode); });
}
// The position is the one field stored as a double, hence the different template argument from the
// getters above.
ZEB_EXPORT double ZBAS_CylGetEncValue(uint16_t cyl, uint16_t backward) {
  return Guarded([&] { return zeb::GetCylField<double>(cyl, backward, zeb::CylField::kPosition); });
}

}  // extern "C"
