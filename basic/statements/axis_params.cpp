// The axis parameter statements, generated from the rows of the cache
// table: the four writers with their checks and value codings, the
// cache-only home mode, the getters, the unit scaling behind the factor
// setters, and the live-value statements of the same family.
#include "basic/statements/axis_params.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "basic/core/arg_lists.h"
#include "basic/core/global_mem.h"
#include "basic/core/process_state.h"
#include "basic/statements/axis_statement.h"
#include "basic/statements/statements.h"
#include "mvx/exports.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

#define ZEB_ROW_NAME_(n) #n
// The extra macro level lets an argument that is itself a macro expand before it becomes a string.
// A name that starts with an underscore stands for no statement and gives nullptr.
#define ZEB_ROW_NAME(n) (ZEB_ROW_NAME_(n)[0] == '_' ? nullptr : ZEB_ROW_NAME_(n))
constexpr AxisParamRow kRows[] = {
#define ZEB_AXIS_PARAM(offset, type, property, setter, getter, writer, reader, special, keyword, keyword2)       \
  {offset, property, layout::ColumnType::k##type, ZEB_ROW_NAME(setter), ZEB_ROW_NAME(getter), ParamWriter::k##writer, \
   ParamReader::k##reader, ParamSpecial::k##special, keyword, keyword2},
#include "basic/core/axis_params.def"
#undef ZEB_AXIS_PARAM
};
// Compares only the number of rows with the number of columns; a wrong order or type of a row
// passes unnoticed.
static_assert(sizeof kRows / sizeof kRows[0] == sizeof layout::kAxisParamColumns / sizeof layout::kAxisParamColumns[0]);

// The index of each row, named by its offset.
enum RowIndex : int {
// The second pass over the same rows, so the enumerators count from 0 in the order of kRows and
// can index it. The offset is pasted as it is spelled: 0x3CC gives kRowAt0x3CC, and two rows
// spelled alike would not compile.
#define ZEB_AXIS_PARAM(offset, type, property, setter, getter, writer, reader, special, keyword, keyword2) \
  kRowAt##offset,
#include "basic/core/axis_params.def"
#undef ZEB_AXIS_PARAM
};

constexpr std::uint16_t kMaxErrorCount = 700;  // the card takes it as a double
// Offsets of the two scaling factors: pulses are units times the first, divided by the second.
constexpr std::uint16_t kPulsesPerUnit = 0x0C8, kDenominator = 0x0CC;

// The unit-bearing fields, in the order they are converted.
constexpr std::uint16_t kRescaled[] = {0x25C, 0x260, 0x264, 0x268, 0x1A8, 0x1AC, 0x1B0, 0x1B4, 0x190, 0x19E,
                                       0x1A2, 0x000, 0x004, 0x008, 0x00C, 0x024, 0x014, 0x018, 0x01C};

// A field of an axis's record; nullptr for an axis without a record or a
// process without the segment.
std::uint8_t* Field(std::uint16_t axis, std::uint16_t offset) {
  std::uint8_t* p = SegmentBase();
  if (p == nullptr || axis >= layout::kAxisRecords) return nullptr;
  return p + layout::AxisParam(axis) + offset;
}

// Copied bytewise because fields need not be aligned: 0x190 and 0x19E both hold floats but lie 14
// bytes apart, so they cannot both be on a 4-byte boundary. A null field reads as zero.
template <typename T>
T Load(const std::uint8_t* f) {
  T v{};
  if (f != nullptr) std::memcpy(&v, f, sizeof v);
  return v;
}
// The type of v alone decides how many bytes are written, so callers cast to the column's type
// first; a wider type would run into the next field.
template <typename T>
void Store(std::uint8_t* f, T v) {
  if (f != nullptr) std::memcpy(f, &v, sizeof v);
}

double ReadField(const AxisParamRow& row, std::uint16_t axis) {
  const std::uint8_t* f = Field(axis, row.offset);
  switch (row.type) {
    case layout::ColumnType::kF32: return Load<float>(f);
    case layout::ColumnType::kI32: return Load<std::int32_t>(f);
    case layout::ColumnType::kU16: return Load<std::uint16_t>(f);
  }
  return 0.0;
}

// Shared by the writers here: no events are reset, and an axis that is not configured is skipped
// while the rest go on.
constexpr StatementRule kWriteRule{BaseRule::kEach, kResetNone};

// The value the device gets for v.
std::int32_t Encode(const AxisParamRow& row, std::int32_t v) {
  switch (row.special) {
    // Mode 3 is sent as 8. The shift relies on PreCheck having kept v within 0 to 5.
    case ParamSpecial::kPulseOutMode: return static_cast<std::int32_t>(1u << v);
    // Source 2 is sent as 1 << 8 = 256 and source 17 as 1 << 23 = 8388608.
    case ParamSpecial::kSimStartSource: return v <= 1 ? v : static_cast<std::int32_t>(1u << (v + 6));
    default: return v;
  }
}

// The checks of every value before the first write; false (recorded) at
// the first value out of range.
bool PreCheck(const AxisParamRow& row, std::uint16_t axis, std::span<const std::int32_t> values) {
  std::uint32_t limit = 0;
  const char* name = nullptr;
  switch (row.special) {
    case ParamSpecial::kPulseOutMode: limit = 5, name = "POUT_MODE"; break;
    case ParamSpecial::kSimStartSource: limit = 17, name = "STA_SRC"; break;
    case ParamSpecial::kModuleRange: limit = std::numeric_limits<std::int32_t>::max(), name = "AxModuleRange"; break;
    case ParamSpecial::kCmpPulseWidth: {
      // The whole list is checked here, including values beyond the number of addressed axes.
      const std::vector<std::int32_t> list(values.begin(), values.end());
      return CheckParamRange(list);
    }
    default: return true;
  }
  // The same rule as in kWriteRule, so value k is checked for the very axis it will be written to.
  const std::vector<std::uint16_t> axes = StatementAxes(axis, BaseRule::kEach);
  for (std::size_t k = 0; k < axes.size() && k < values.size(); ++k) {
    // The unsigned comparison refuses negatives too: -1 becomes 4294967295. With the limit of
    // kModuleRange, the largest int32, negatives are all it refuses.
    if (static_cast<std::uint32_t>(values[k]) > limit) {
      SetAxisError(axes[k], MVX_ERR_INVALID_INPUT_PARAM);
      ReportParamError(name);
      return false;
    }
  }
  return true;
}

// No device call is made, yet the axis must be configured, since the loop looks it up first. Only
// the low 16 bits count: 0x10003 is stored as 3, while -1 gives 0xFFFF and is refused.
void WriteHomeModes(std::uint16_t axis, std::span<const std::int32_t> values) {
  RunAxisStatement<std::int32_t>(
      kWriteRule, axis, values,
      [](std::int32_t v) { return (v & 0xFFFF) > 15 ? Verdict::kRefuse : Verdict::kGo; },
      [](const AxisRef& a, std::int32_t v) {
        Store(Field(a.axis, layout::kHomeModeColumn), static_cast<std::uint16_t>(v & 0xFFFF));
        return 0u;
      });
}

void WriteF32(const AxisParamRow& row, std::uint16_t axis, std::span<const double> values) {
  // NaN needs its own test below because v < 0.0 is false for it. Rows of another writer pass
  // every value on to the device.
  const bool checked = row.writer == ParamWriter::kF32;
  RunAxisStatement<double>(
      kWriteRule, axis, values,
      [checked](double v) { return checked && (v < 0.0 || std::isnan(v)) ? Verdict::kRefuse : Verdict::kGo; },
      [&row](const AxisRef& a, double v) {
        const std::uint32_t st = a.device->SetAxisProperty(a.axis, row.property, &v, sizeof v);
        // The cache follows only after the device accepted the value. A failure leaves this axis's
        // field as it was and ends the loop, but axes already written keep their new values.
        if (st == 0) Store(Field(a.axis, row.offset), static_cast<float>(v));
        return st;
      });
}

void WriteInts(const AxisParamRow& row, std::uint16_t axis, std::span<const std::int32_t> values, bool special) {
  // Checking everything up front means that one bad value leaves all axes unwritten; the check
  // inside the loop would stop only after the earlier axes were written.
  if (special && !PreCheck(row, axis, values)) return;
  // This check holds without the special one too: negatives are refused unless the row is kSigned.
  const bool checked = row.writer != ParamWriter::kSigned;
  RunAxisStatement<std::int32_t>(
      kWriteRule, axis, values, [checked](std::int32_t v) { return checked && v < 0 ? Verdict::kRefuse : Verdict::kGo; },
      [&row](const AxisRef& a, std::int32_t v) {
        const std::int32_t sent = Encode(row, v);
        std::uint32_t st;
        if (row.property == kMaxErrorCount) {
          const double d = sent;
          st = a.device->SetAxisProperty(a.axis, row.property, &d, sizeof d);
        } else {
          st = a.device->SetAxisProperty(a.axis, row.property, &sent, sizeof sent);
        }
        if (st != 0) return st;
        std::uint8_t* f = Field(a.axis, row.offset);
        if (row.type == layout::ColumnType::kU16) {
          // A coded 16-bit field keeps the caller's number, not the device's bit: source 17 is
          // stored as 17, whereas the 8388608 sent would lose all its set bits in 16.
          const bool coded = row.special == ParamSpecial::kPulseOutMode || row.special == ParamSpecial::kSimStartSource;
          Store(f, static_cast<std::uint16_t>((coded ? v : sent) & 0xFFFF));
        } else {
          Store(f, sent);
        }
        return 0u;
      });
}

// A field that cannot be reached loads as 0, so an axis without a record counts as having a zero
// factor.
bool HasZeroFactor(std::uint16_t axis) {
  return Load<std::int32_t>(Field(axis, kPulsesPerUnit)) == 0 || Load<std::int32_t>(Field(axis, kDenominator)) == 0;
}

// The unit-bearing fields of the axes of an axis argument that have a
// record, and whether a factor of theirs is 0.
struct UnitFields {
  std::uint16_t axis;
  bool had_zero;
  float values[std::size(kRescaled)];
};
std::vector<UnitFields> SaveUnitFields(std::uint16_t axis) {
  std::vector<UnitFields> saved;
  for (std::uint16_t a : StatementAxes(axis, BaseRule::kEach)) {
    if (Field(a, 0) == nullptr) continue;
    UnitFields f{a, HasZeroFactor(a), {}};
    for (std::size_t k = 0; k < std::size(kRescaled); ++k) f.values[k] = Load<float>(Field(a, kRescaled[k]));
    saved.push_back(f);
  }
  return saved;
}

// Every integer setter ends up here. The order of the tests matters: cache-only rows and rows
// without a writer must be taken out before the column type picks a device writer.
void WriteParamInts(const AxisParamRow& row, std::uint16_t axis, std::span<const std::int32_t> values, bool special) {
  if (row.writer == ParamWriter::kCacheOnly) return WriteHomeModes(axis, values);
  if (row.writer == ParamWriter::kNone) return;
  if (row.type == layout::ColumnType::kF32) {
    const std::vector<double> d(values.begin(), values.end());
    return WriteF32(row, axis, d);
  }
  if (!special || row.special != ParamSpecial::kUnitFactor) return WriteInts(row, axis, values, special);
  const std::vector<UnitFields> before = SaveUnitFields(axis);
  // Converts with the old factors, so it must come before the write; the second call then converts
  // back with the new ones. With denominator 1 and pulses per unit going from 1000 to 2000, a
  // field of 10 becomes 10000 pulses and then 5 units. If the write fails the factors are
  // unchanged and the two calls cancel out, up to float rounding.
  RescaleUnitCacheForArg(axis, true);
  WriteInts(row, axis, values, special);
  RescaleUnitCacheForArg(axis, false);
  // Where the factor was or became 0 there is no conversion: the fields
  // keep their values.
  for (const UnitFields& f : before) {
    // With a zero on one side only one of the two conversions took place. From factor 0 to 1000, a
    // field of 10 would end as 0.01; from 1000 to 0 it would stay at 10000 pulses.
    if (!f.had_zero && !HasZeroFactor(f.axis)) continue;
    for (std::size_t k = 0; k < std::size(kRescaled); ++k) Store(Field(f.axis, kRescaled[k]), f.values[k]);
  }
}

// A double for an integer field: truncated, kept within 32 bits.
std::int32_t ToInt(double v) {
  // NaN has to go first: it fails both comparisons below and would reach the cast, which is
  // undefined for it as for values out of range. Otherwise 2.9 gives 2 and -2.9 gives -2.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

template <typename V>
void SetRowValues(int row, std::uint16_t axis, V first, va_list ap) {
  // Variadic arguments carry no count, so a caller that sets bit 0x8000 must pass one value per
  // base axis.
  const std::uint32_t n = ValueCount(axis);
  if constexpr (std::is_same_v<V, double>) {
    SetAxisParam(kRows[row], axis, MakeDoubleList(first, ap, n));
  } else {
    SetAxisParam(kRows[row], axis, MakeIntList(first, ap, n));
  }
}

// For values that live in the device: nothing is cached, and AnyValue leaves the judging of each
// value to the motion API.
template <typename F>
void RunLive(std::uint16_t axis, std::span<const double> values, F&& call) {
  RunAxisStatement<double>(kWriteRule, axis, values, AnyValue, call);
}

}  // namespace

std::span<const AxisParamRow> AxisParamRows() { return kRows; }

void SetAxisParam(const AxisParamRow& row, std::uint16_t axis, std::span<const double> values) {
  // Doubles for a float column skip the integer path and keep their fraction. A row without a
  // writer falls through and is dropped in WriteParamInts.
  if (row.type == layout::ColumnType::kF32 && row.writer != ParamWriter::kNone) return WriteF32(row, axis, values);
  std::vector<std::int32_t> ints;
  for (double v : values) ints.push_back(ToInt(v));
  WriteParamInts(row, axis, ints, true);
}

void SetAxisParam(const AxisParamRow& row, std::uint16_t axis, std::span<const std::int32_t> values) {
  WriteParamInts(row, axis, values, true);
}

void SetCmpPulseWidthEx(std::uint16_t axis, std::span<const std::int32_t> values) {
  // False leaves out PreCheck only; the device call and the cache update are those of the checked
  // setter.
  WriteParamInts(kRows[kRowAt0x3CC], axis, values, false);
}

double GetAxisParam(const AxisParamRow& row, std::uint16_t axis) {
  // kFirst yields exactly one axis, so the index is valid even while the base list is empty.
  const auto a = StatementAxes(axis, BaseRule::kFirst)[0];
  if (row.reader == ParamReader::kDevice) {
    // The axis is already resolved, hence kOne, which takes it as it stands.
    return RunAxisGetter<double>(BaseRule::kOne, a, [&row](const AxisRef& r, double* out) {
      std::uint32_t size = sizeof *out;
      return Mvx_GetProperty(r.handle(), row.property, out, &size);
    });
  }
  if (row.reader == ParamReader::kNone) return 0.0;
  // A cached value also needs a configured axis. For a missing axis 9, a kCache row answers axis
  // 0's field, while kCacheOrZero and kHomeMode rows answer 0.
  if (GetAxisDevice(a) != nullptr) return ReadField(row, a);
  // Not configured: the lookup recorded it; the field of axis 0, or zero.
  return row.reader == ParamReader::kCache ? ReadField(row, 0) : 0.0;
}

void RescaleCacheCell(std::uint16_t offset, std::uint16_t axis, bool to_pulses) {
  // Stored signed but used unsigned: a factor of -1 counts as 4294967295.
  const auto ppu = static_cast<std::uint32_t>(Load<std::int32_t>(Field(axis, kPulsesPerUnit)));
  const auto den = static_cast<std::uint32_t>(Load<std::int32_t>(Field(axis, kDenominator)));
  std::uint8_t* f = Field(axis, offset);
  // A factor of 0 has no conversion: the field stays as it is.
  if (f == nullptr || ppu == 0 || den == 0) return;
  // To pulses the field is multiplied by ppu and divided by den, and back the other way round:
  // with ppu 10000 and den 2, 3 units are 15000 pulses.
  const float a = static_cast<float>(to_pulses ? ppu : den);
  const float b = static_cast<float>(to_pulses ? den : ppu);
  const float product = a * Load<float>(f);
  const float result = product / b;
  // The product can overflow a float although the field itself fits: 1e35 times 10000 is beyond
  // its range. The field then keeps its old value instead of infinity.
  if (std::isfinite(result)) Store(f, result);
}

// Neither factor is among the converted fields, so all of them are scaled by the same ratio.
void RescaleAxisUnitCache(std::uint16_t axis, bool to_pulses) {
  for (std::uint16_t offset : kRescaled) RescaleCacheCell(offset, axis, to_pulses);
}

void RescaleUnitCacheForArg(std::uint16_t axis, bool to_pulses) {
  for (std::uint16_t a : StatementAxes(axis, BaseRule::kEach)) RescaleAxisUnitCache(a, to_pulses);
}

void SetCmdPosition(std::uint16_t axis, std::span<const double> v) {
  RunLive(axis, v, [](const AxisRef& a, double p) { return Mvx_AxSetCmdPosition(a.handle(), p); });
}
void SetActualPosition(std::uint16_t axis, std::span<const double> v) {
  RunLive(axis, v, [](const AxisRef& a, double p) { return Mvx_AxSetActualPosition(a.handle(), p); });
}
// The value travels as a signed integer to share the integer lists; the cast back restores its
// bits, so 0xFFFFFFFF goes through as -1 and arrives unchanged.
void CmpSetDo(std::uint16_t axis, std::span<const std::int32_t> v) {
  RunAxisStatement<std::int32_t>(kWriteRule, axis, v, AnyInt, [](const AxisRef& a, std::int32_t value) {
    return Mvx_AxSetCmpDO(a.handle(), static_cast<std::uint32_t>(value));
  });
}

}  // namespace zeb

// The exports of the rows: a setter with one value per addressed axis (a
// double for the f32 fields, an int for the others) and a getter answering
// the field in its type.
#define ZEB_PARAM_VALUE_F32 double
#define ZEB_PARAM_VALUE_I32 int32_t
// The last named parameter before the dots must have a type that default promotion leaves alone,
// or va_start is undefined. That rules out uint16_t and float here; the getters' result types have
// no such limit.
#define ZEB_PARAM_VALUE_U16 int32_t
#define ZEB_PARAM_RESULT_F32 double
#define ZEB_PARAM_RESULT_I32 int32_t
#define ZEB_PARAM_RESULT_U16 uint16_t
// Guarded swallows any exception inside the lambda, so va_end is reached on every path.
#define ZEB_PARAM_EXPORTS(offset, type, setter, getter)                                              \
  ZEB_EXPORT void ZBAS_##setter(uint16_t axis, ZEB_PARAM_VALUE_##type first, ...) {                \
    va_list ap;                                                                                     \
    va_start(ap, first);                                                                            \
    zeb::Guarded([&] { zeb::SetRowValues(zeb::kRowAt##offset, axis, first, ap); });                 \
    va_end(ap);                                                                                     \
  }                                                                                                 \
  ZEB_EXPORT ZEB_PARAM_RESULT_##type ZBAS_##getter(uint16_t axis) {                                 \
    return zeb::Guarded([&] {                                                                       \
      return static_cast<ZEB_PARAM_RESULT_##type>(zeb::GetAxisParam(zeb::kRows[zeb::kRowAt##offset], axis)); \
    });                                                                                             \
  }
// A row without a writer exports nothing, its getter included.
#define ZEB_PARAM_EXPORTS_None(offset, type, setter, getter)
// The writer's name picks one of these macros by pasting, so a new writer used in the table needs
// a line here to compile.
#define ZEB_PARAM_EXPORTS_F32 ZEB_PARAM_EXPORTS
#define ZEB_PARAM_EXPORTS_F32Unchecked ZEB_PARAM_EXPORTS
#define ZEB_PARAM_EXPORTS_I32 ZEB_PARAM_EXPORTS
#define ZEB_PARAM_EXPORTS_I16 ZEB_PARAM_EXPORTS
#define ZEB_PARAM_EXPORTS_Signed ZEB_PARAM_EXPORTS
#define ZEB_PARAM_EXPORTS_CacheOnly ZEB_PARAM_EXPORTS

extern "C" {

// The third pass over the rows, now emitting functions; it stands inside extern "C" so that the
// names stay unmangled.
#define ZEB_AXIS_PARAM(offset, type, property, setter, getter, writer, reader, special, keyword, keyword2) \
  ZEB_PARAM_EXPORTS_##writer(offset, type, setter, getter)
#include "basic/core/axis_params.def"
#undef ZEB_AXIS_PARAM

ZEB_EXPORT void ZBAS_SetCmpPulseWidthEx(uint16_t axis, int32_t first, ...) {
  va_list ap;
  va_start(ap, first);
  // The list is built inside the guarded call because its allocation may throw.
  zeb::Guarded([&] { zeb::SetCmpPulseWidthEx(axis, zeb::MakeIntList(first, ap, zeb::ValueCount(axis))); });
  va_end(ap);
}

// The one getter of the pulse width, exported under its second name.
int32_t ZBAS_GetCmpPulseWidthEx(uint16_t axis) __attribute__((alias("ZBAS_GetCmpPulseWidth")));

ZEB_EXPORT void ZBAS_SetCmdPosition(uint16_t axis, double first, ...) {
  va_list ap;
  va_start(ap, first);
  zeb::Guarded([&] { zeb::SetCmdPosition(axis, zeb::MakeDoubleList(first, ap, zeb::ValueCount(axis))); });
  va_end(ap);
}

ZEB_EXPORT void ZBAS_SetActualPosition(uint16_t axis, double first, ...) {
  va_list ap;
  va_start(ap, first);
  zeb::Guarded([&] { zeb::SetActualPosition(axis, zeb::MakeDoubleList(first, ap, zeb::ValueCount(axis))); });
  va_end(ap);
}

ZEB_EXPORT void ZBAS_CMP_SetDo(uint16_t axis, uint32_t first, ...) {
  va_list ap;
  va_start(ap, first);
  zeb::Guarded([&] {
    // The first value is cast to match the others, which are read as integers of the same width.
    zeb::CmpSetDo(axis, zeb::MakeIntList(static_cast<std::int32_t>(first), ap, zeb::ValueCount(axis)));
  });
  va_end(ap);
}

// Asks the device on each call. An unattached process or an axis that is not configured gets 0,
// the same as a true position of 0.
ZEB_EXPORT double ZBAS_GetCmdPosition(uint16_t axis) {
  return zeb::Guarded([&] {
    return zeb::RunAxisGetter<double>(zeb::BaseRule::kFirst, axis, [](const zeb::AxisRef& a, double* out) {
      return Mvx_AxGetCmdPosition(a.handle(), out);
    });
  });
}

ZEB_EXPORT double ZBAS_GetActualPosition(uint16_t axis) {
  return zeb::Guarded([&] {
    return zeb::RunAxisGetter<double>(zeb::BaseRule::kFirst, axis, [](const zeb::AxisRef& a, double* out) {
      return Mvx_AxGetActualPosition(a.handle(), out);
    });
  });
}

// With bit 0x8000 only the first base axis answers; the words of several axes are not combined.
ZEB_EXPORT uint32_t ZBAS_GetMotionIO(uint16_t axis) {
  return zeb::Guarded([&] {
    return zeb::RunAxisGetter<std::uint32_t>(zeb::BaseRule::kFirst, axis, [](const zeb::AxisRef& a, std::uint32_t* out) {
      return Mvx_AxGetMotionIO(a.handle(), out);
    });
  });
}

ZEB_EXPORT uint32_t ZBAS_GetMotionStatus(uint16_t axis) {
  return zeb::Guarded([&] {
    return zeb::RunAxisGetter<std::uint32_t>(zeb::BaseRule::kFirst, axis, [](const zeb::AxisRef& a, std::uint32_t* out) {
      return Mvx_AxGetMotionStatus(a.handle(), out);
    });
  });
}

}  // extern "C"
