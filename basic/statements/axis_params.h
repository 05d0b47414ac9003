#pragma once
// The axis parameter statements as rows of the one table of the
// AxisParamCache record (basic/core/axis_params.def): each row's field, its
// property, its statements, the writer and checks of its setter, how its
// getter reads, and its terminal keywords. The terminal's parameter rows
// are these rows.
#include <cstdint>
#include <span>

#include "basic/core/param_cache.h"

namespace zeb {

enum class ParamWriter : std::uint8_t { kF32, kF32Unchecked, kI32, kI16, kSigned, kCacheOnly, kNone };
enum class ParamReader : std::uint8_t { kDevice, kCache, kCacheOrZero, kHomeMode, kNone };
enum class ParamSpecial : std::uint8_t {
  kPlain,
  kPulseOutMode,    // 0 to 5, sent as 1 << v
  kSimStartSource,  // 0 to 17, sent as v for 0 and 1, else 1 << (v + 6)
  kModuleRange,     // 0 and above, checked for every value first
  kCmpPulseWidth,   // at most 85,899,000, checked for every value first
  kUnitFactor,      // the unit-bearing fields follow the new factor
};

struct AxisParamRow {
  std::uint16_t offset;  // in the axis's record
  std::uint16_t property;
  layout::ColumnType type;
  const char* setter;  // statement names without "ZBAS_"; nullptr: none
  const char* getter;
  ParamWriter writer;
  ParamReader reader;
  ParamSpecial special;
  const char* keyword;  // terminal keywords; nullptr: none
  const char* keyword2;
};

// The 122 rows, in offset order.
std::span<const AxisParamRow> AxisParamRows();

// A row's setter with one value per addressed axis (as the variadic
// statements take them); values of the other kind are converted.
void SetAxisParam(const AxisParamRow& row, std::uint16_t axis, std::span<const double> values);
void SetAxisParam(const AxisParamRow& row, std::uint16_t axis, std::span<const std::int32_t> values);
// ZBAS_SetCmpPulseWidthEx: the pulse width without its range check.
void SetCmpPulseWidthEx(std::uint16_t axis, std::span<const std::int32_t> values);
// A row's getter; the value as a double (exact for every field type).
double GetAxisParam(const AxisParamRow& row, std::uint16_t axis);

// Unit scaling of the cached fields: one field of one axis, the 19
// unit-bearing fields of one axis, those of an axis argument's axes.
void RescaleCacheCell(std::uint16_t offset, std::uint16_t axis, bool to_pulses);
void RescaleAxisUnitCache(std::uint16_t axis, bool to_pulses);
void RescaleUnitCacheForArg(std::uint16_t axis, bool to_pulses);

}  // namespace zeb
