// The axis parameter statements over the one cache table: every row's
// setter sends its property with its length and writes exactly its field,
// its getter reads it back; the writers' refusals, the value codings and
// pre-checks, the home mode, and the unit scaling of the cached fields.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "basic/statements/axis_params.h"
#include "mvx/error_codes.h"
#include "tests/basic/statements/statement_fixture.h"

namespace {

using zebstmttest::Lines;
using zebstmttest::StatementTest;
using zeb::AxisParamRow;
using zeb::ParamSpecial;
using zeb::ParamWriter;
namespace layout = zeb::layout;

constexpr std::uint16_t B = 0x8000;
constexpr std::uint8_t kFill = 0xA5;

// The exports of every row, made from the table as the library makes them.
using F64Setter = void(uint16_t, double, ...);
using IntSetter = void(uint16_t, int32_t, ...);
struct Exports {
  std::uint16_t offset;
  F64Setter* set_f64;
  IntSetter* set_int;
  double (*get)(uint16_t);
};
#define ZEB_TEST_SETTER_F32(s) &ZBAS_##s, nullptr
#define ZEB_TEST_SETTER_I32(s) nullptr, &ZBAS_##s
#define ZEB_TEST_SETTER_U16(s) nullptr, &ZBAS_##s
#define ZEB_TEST_ROW(offset, type, setter, getter) \
  {offset, ZEB_TEST_SETTER_##type(setter), [](uint16_t a) { return static_cast<double>(ZBAS_##getter(a)); }},
#define ZEB_TEST_ROW_None(offset, type, setter, getter)
#define ZEB_TEST_ROW_F32 ZEB_TEST_ROW
#define ZEB_TEST_ROW_F32Unchecked ZEB_TEST_ROW
#define ZEB_TEST_ROW_I32 ZEB_TEST_ROW
#define ZEB_TEST_ROW_I16 ZEB_TEST_ROW
#define ZEB_TEST_ROW_Signed ZEB_TEST_ROW
#define ZEB_TEST_ROW_CacheOnly ZEB_TEST_ROW
const Exports kExports[] = {
#define ZEB_AXIS_PARAM(offset, type, property, setter, getter, writer, reader, special, keyword, keyword2) \
  ZEB_TEST_ROW_##writer(offset, type, setter, getter)
#include "basic/core/axis_params.def"
#undef ZEB_AXIS_PARAM
};

const Exports* ExportsOf(const AxisParamRow& row) {
  for (const Exports& e : kExports) {
    if (e.offset == row.offset) return &e;
  }
  return nullptr;
}

std::size_t Width(const AxisParamRow& row) { return row.type == zeb::layout::ColumnType::kU16 ? 2 : 4; }

class AxisParamTest : public StatementTest {
 protected:
  // Axis 1's record: a pattern, its factors 1000 / 1 and its unit-bearing
  // fields at zero (so that a factor change leaves them as they are).
  void PrepareRecord() {
    std::memset(Record(1), kFill, layout::kAxisRecordSize);
    Put<std::int32_t>(1, 0x0C8, 1000);
    Put<std::int32_t>(1, 0x0CC, 1);
    for (std::uint16_t off : {0x25C, 0x260, 0x264, 0x268, 0x1A8, 0x1AC, 0x1B0, 0x1B4, 0x190, 0x19E, 0x1A2, 0x000, 0x004,
                              0x008, 0x00C, 0x024, 0x014, 0x018, 0x01C}) {
      Put<float>(1, off, 0.0f);
    }
  }
  template <typename T>
  void Put(int axis, std::size_t offset, T v) {
    std::memcpy(Record(axis) + offset, &v, sizeof v);
  }
  template <typename T>
  T Get(int axis, std::size_t offset) const {
    T v;
    std::memcpy(&v, Record(axis) + offset, sizeof v);
    return v;
  }
  static void Set(const Exports& e, std::uint16_t axis, double v) {
    if (e.set_f64) {
      e.set_f64(axis, v);
    } else {
      e.set_int(axis, static_cast<std::int32_t>(v));
    }
  }
};

// The value each row is set to, what the device gets and what the field
// and the getter hold afterwards.
struct Case {
  double value, field;
  std::string sent;
  std::uint32_t length;
};
Case CaseOf(const AxisParamRow& row) {
  if (row.type == zeb::layout::ColumnType::kF32) return {12.5, 12.5, "f64 12.5", 8};
  switch (row.special) {
    case ParamSpecial::kPulseOutMode: return {3, 3, "i32 8", 4};
    case ParamSpecial::kSimStartSource: return {2, 2, "i32 256", 4};
    case ParamSpecial::kCmpPulseWidth: return {85899000, 85899000, "i32 85899000", 4};
    case ParamSpecial::kUnitFactor: return {2000, 2000, "i32 2000", 4};
    default: break;
  }
  if (row.property == 700) return {25, 25, "f64 25", 8};
  if (row.writer == ParamWriter::kCacheOnly) return {15, 15, "", 0};
  if (row.writer == ParamWriter::kSigned) return {-5000, -5000, "i32 -5000", 4};
  if (row.writer == ParamWriter::kI16) return {70000, 4464, "i32 70000", 4};
  return {123456, 123456, "i32 123456", 4};
}

TEST_F(AxisParamTest, EveryRowSendsItsPropertyWritesExactlyItsFieldAndReadsItBack) {
  const auto rows = zeb::AxisParamRows();
  ASSERT_EQ(rows.size(), 122u);
  // The start-up fill reads the same table.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].offset, layout::kAxisParamColumns[i].offset);
    EXPECT_EQ(rows[i].property, layout::kAxisParamColumns[i].property);
  }
  int tested = 0;
  for (const AxisParamRow& row : rows) {
    const Exports* e = ExportsOf(row);
    if (row.writer == ParamWriter::kNone) {
      EXPECT_EQ(e, nullptr);
      EXPECT_EQ(row.setter, nullptr);
      continue;
    }
    SCOPED_TRACE(row.setter);
    ASSERT_NE(e, nullptr);
    const Case c = CaseOf(row);
    PrepareRecord();
    std::vector<std::uint8_t> before(Record(1), Record(1) + layout::kAxisRecordSize);
    Result("Mvx_SetProperty", 0);  // the stub refuses 695 unless told
    Calls();
    Set(*e, 1, c.value);
    const Lines expected = c.length == 0 ? Lines{}
                                         : Lines{"Mvx_SetProperty(ax1, u32 " + std::to_string(row.property) + ", " +
                                                 c.sent + ", u32 " + std::to_string(c.length) + ")"};
    EXPECT_EQ(Calls(), expected);
    // Exactly the field's bytes changed.
    for (std::size_t k = 0; k < layout::kAxisRecordSize; ++k) {
      if (k >= row.offset && k < row.offset + Width(row)) continue;
      ASSERT_EQ(Record(1)[k], before[k]) << "byte " << k;
    }
    double field = 0;
    switch (row.type) {
      case zeb::layout::ColumnType::kF32: field = Get<float>(1, row.offset); break;
      case zeb::layout::ColumnType::kI32: field = Get<std::int32_t>(1, row.offset); break;
      case zeb::layout::ColumnType::kU16: field = Get<std::uint16_t>(1, row.offset); break;
    }
    EXPECT_EQ(field, c.field);
    if (row.reader == zeb::ParamReader::kDevice) {
      Result("Mvx_GetProperty", 0);
      Outputs("Mvx_GetProperty", {c.value});
      EXPECT_EQ(e->get(1), c.value);
      EXPECT_EQ(Calls(), (Lines{"Mvx_GetProperty(ax1, u32 " + std::to_string(row.property) + ", out, u32 8)"}));
    } else {
      EXPECT_EQ(e->get(1), c.field);
      EXPECT_EQ(Calls(), Lines{}) << "a cached getter never asks the device";
    }
    EXPECT_EQ(ErrorWord(1), 0u);
    ++tested;
  }
  EXPECT_EQ(tested, 119);
}

TEST_F(AxisParamTest, CheckedWritersRefuseNegativeValuesAndNaNAndKeepTheField) {
  for (const AxisParamRow& row : zeb::AxisParamRows()) {
    const Exports* e = ExportsOf(row);
    if (e == nullptr) continue;
    SCOPED_TRACE(row.setter);
    const bool checked = row.writer == ParamWriter::kF32 || row.writer == ParamWriter::kI32 ||
                         row.writer == ParamWriter::kI16 || row.writer == ParamWriter::kCacheOnly;
    std::vector<double> refused;
    if (checked) refused.push_back(-1.0);
    if (row.writer == ParamWriter::kF32) refused.push_back(std::numeric_limits<double>::quiet_NaN());
    for (double v : refused) {
      PrepareRecord();
      std::vector<std::uint8_t> before(Record(1), Record(1) + layout::kAxisRecordSize);
      ZBAS_ClearSystemError();
      Calls();
      Set(*e, 1, v);
      EXPECT_EQ(Calls(), Lines{});
      // The pulse width's range check records in the system error word.
      EXPECT_EQ(row.special == ParamSpecial::kCmpPulseWidth ? SystemWord() : ErrorWord(1), MVX_ERR_INVALID_INPUT_PARAM);
      EXPECT_TRUE(std::equal(before.begin(), before.end(), Record(1)));
    }
    if (!checked && row.special == ParamSpecial::kPlain) {
      // Nothing refused: -1 reaches the device.
      Result("Mvx_SetProperty", 0);
      Calls();
      Set(*e, 1, -1.0);
      EXPECT_EQ(Calls().size(), 1u);
    }
  }
  // A device that refuses keeps the last accepted value.
  ZBAS_SetMaxVel(1, 40.0);
  Result("Mvx_SetProperty", MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  ZBAS_SetMaxVel(1, 41.0);
  EXPECT_EQ(ZBAS_GetMaxVel(1), 40.0);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  EXPECT_EQ(zeb::LastMessage(), zeb::CodeText(MVX_ERR_PROPERTY_ID_NOT_SUPPORTED));
}

TEST_F(AxisParamTest, SettersLoopOverTheBaseAxesAndGettersTakeTheFirst) {
  Base({2, 5});
  ZBAS_SetMaxVel(B, 100.0, 200.0);
  EXPECT_EQ(Calls(), (Lines{"Mvx_SetProperty(ax2, u32 553, f64 100, u32 8)",
                            "Mvx_SetProperty(ax1@b1, u32 553, f64 200, u32 8)"}));
  EXPECT_EQ(ZBAS_GetMaxVel(5), 200.0);
  EXPECT_EQ(ZBAS_GetMaxVel(B), 100.0);
  ZBAS_SetMaxVel(B, 150.0, -1.0);
  EXPECT_EQ(Calls(), (Lines{"Mvx_SetProperty(ax2, u32 553, f64 150, u32 8)"}));
  EXPECT_EQ(ErrorWord(5), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(ZBAS_GetMaxVel(5), 200.0);
  // The speed setters' own refusal; the homing jerk is not checked and the
  // homing speed reads back the float nearest to the value.
  ZBAS_ClearSystemError();
  Base({0, 1});
  ZBAS_SetSpeed(B, 100.0, -5.0);
  EXPECT_EQ(Calls(), (Lines{"Mvx_SetProperty(ax0, u32 402, f64 100, u32 8)"}));
  EXPECT_EQ(Get<float>(0, 0x004), 100.0f);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_INVALID_INPUT_PARAM);
  ZBAS_SetHomeJerk(2, -1.0);
  EXPECT_EQ(Calls(), (Lines{"Mvx_SetProperty(ax2, u32 419, f64 -1, u32 8)"}));
  ZBAS_SetHomeSpeed(2, 0.1);
  EXPECT_EQ(ZBAS_GetHomeSpeed(2), static_cast<double>(0.1f));
  Calls();
  // Axes that are not configured: the field of axis 0, or zero.
  Put<float>(0, 0x014, 7.0f);
  Put<std::uint16_t>(0, layout::kHomeModeColumn, 4);
  Put<float>(0, 0x1AC, 3.0f);
  EXPECT_EQ(ZBAS_GetMaxVel(9), 7.0);
  EXPECT_EQ(ZBAS_GetHomeMode(9), 0);
  EXPECT_EQ(ZBAS_GetHomeSpeed(9), 0.0);
  EXPECT_EQ(zeb::LastMessage(), "Wrong Axis Index: 9 !");
  // Property ids of neighbouring rows.
  ZBAS_SetIN5StopEdge(1, 1);
  ZBAS_SetIN4StopEdge(1, 1);
  EXPECT_EQ(Calls(), (Lines{"Mvx_SetProperty(ax1, u32 712, i32 1, u32 4)", "Mvx_SetProperty(ax1, u32 711, i32 1, u32 4)"}));
}

TEST_F(AxisParamTest, CodedValuesAndPreChecksWriteNothingOnARefusal) {
  Base({1, 2});
  ZBAS_SetPulseOutMode(B, 2, 6);
  EXPECT_EQ(Calls(), Lines{});
  EXPECT_EQ(ErrorWord(2), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(zeb::LastMessage(), "POUT_MODE : Invalid input parameter.");
  ZBAS_SetPulseOutMode(1, 3);
  EXPECT_EQ(Calls(), (Lines{"Mvx_SetProperty(ax1, u32 560, i32 8, u32 4)"}));
  EXPECT_EQ(ZBAS_GetPulseOutMode(1), 3);

  const std::pair<std::int32_t, std::int32_t> sources[] = {{1, 1}, {2, 256}, {17, 8388608}};
  for (const auto& [v, sent] : sources) {
    ZBAS_SetSimStartSource(1, v);
    EXPECT_EQ(Calls(), (Lines{"Mvx_SetProperty(ax1, u32 633, i32 " + std::to_string(sent) + ", u32 4)"}));
    EXPECT_EQ(ZBAS_GetSimStartSource(1), v);
  }
  ZBAS_SetSimStartSource(1, 18);
  EXPECT_EQ(Calls(), Lines{});
  EXPECT_EQ(zeb::LastMessage(), "STA_SRC : Invalid input parameter.");
  EXPECT_EQ(ZBAS_GetSimStartSource(1), 17);
  ZBAS_SetModuleRange(B, 360, -1);
  EXPECT_EQ(Calls(), Lines{});
  EXPECT_EQ(zeb::LastMessage(), "AxModuleRange : Invalid input parameter.");

  // The pulse width's range check goes to the system error word; the Ex
  // form has none; one getter under two names.
  ZBAS_ClearSystemError();
  ZBAS_SetCmpPulseWidth(1, 85899000);
  EXPECT_EQ(ZBAS_GetCmpPulseWidth(1), 85899000);
  for (std::int32_t v : {85899001, -1}) {
    Calls();
    ZBAS_SetCmpPulseWidth(1, v);
    EXPECT_EQ(Calls(), Lines{});
    EXPECT_EQ(SystemWord(), MVX_ERR_INVALID_INPUT_PARAM);
    EXPECT_EQ(zeb::LastMessage(), "the value of Parameter is out of Range");
  }
  EXPECT_EQ(ErrorWord(1), 0u);
  ZBAS_SetCmpPulseWidthEx(1, 85899001);
  EXPECT_EQ(Calls(), (Lines{"Mvx_SetProperty(ax1, u32 670, i32 85899001, u32 4)"}));
  EXPECT_EQ(ZBAS_GetCmpPulseWidthEx(1), 85899001);
  EXPECT_EQ(reinterpret_cast<void*>(&ZBAS_GetCmpPulseWidthEx), reinterpret_cast<void*>(&ZBAS_GetCmpPulseWidth));

  // The home mode lives in the cache alone; ZBAS_HOMEAX takes it from there.
  ZBAS_SetHomeMode(1, 16);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_INVALID_INPUT_PARAM);
  ZBAS_SetHomeMode(1, 0x1000F);
  EXPECT_EQ(ZBAS_GetHomeMode(1), 15);
  ZBAS_HOMEAX(1, 0);
  EXPECT_EQ(Calls(), (Lines{"Mvx_AxMoveHome(ax1, u32 15, u32 0)"}));
  // The following-error limit: the card's double, the field's integer.
  ZBAS_SetMaxErrorCnt(1, 25);
  EXPECT_EQ(Calls(), (Lines{"Mvx_SetProperty(ax1, u32 700, f64 25, u32 8)"}));
  EXPECT_EQ(ZBAS_GetMaxErrorCnt(1), 25);
  ZBAS_SetSwMelValue(1, -5000);
  EXPECT_EQ(ZBAS_GetSwMelValue(1), -5000);
  ZBAS_SetAlmLogic(3, 70000);
  EXPECT_EQ(ZBAS_GetAlmLogic(3), 4464);
}

// The four roundings of one conversion, computed the same way.
float Rescaled(float x, float from_ppu, float from_den, float to_ppu, float to_den) {
  const float pulses = (from_ppu * x) / from_den;
  return (to_den * pulses) / to_ppu;
}

TEST_F(AxisParamTest, TheUnitBearingFieldsFollowANewFactor) {
  auto prepare = [&](int axis, std::int32_t ppu, std::int32_t den) {
    Put<std::int32_t>(axis, 0x0C8, ppu);
    Put<std::int32_t>(axis, 0x0CC, den);
    Put<float>(axis, 0x004, 50.0f);  // speed
    Put<float>(axis, 0x260, 10.0f);  // jog speed
    Put<float>(axis, 0x26C, 3.0f);   // jog jerk
    Put<float>(axis, 0x014, 100.0f);  // maximum speed
    Put<float>(axis, 0x5F8, 0.3f);   // input stop offset
    Put<std::int32_t>(axis, 0x0D4, 77);  // following-error limit
  };
  prepare(1, 1000, 1);
  ZBAS_SetPPU(1, 2000);
  EXPECT_EQ(Get<float>(1, 0x004), 25.0f);
  EXPECT_EQ(ZBAS_GetJogVelHigh(1), 5.0);
  EXPECT_EQ(ZBAS_GetJogJerk(1), 3.0);
  EXPECT_EQ(ZBAS_GetIN1Offset(1), static_cast<double>(0.3f));
  EXPECT_EQ(ZBAS_GetMaxErrorCnt(1), 77);
  EXPECT_EQ(ZBAS_GetPPU(1), 2000);

  prepare(1, 1000, 1);
  ZBAS_SetPPUDenominator(1, 4);
  EXPECT_EQ(ZBAS_GetMaxVel(1), 400.0);

  // A refused factor: the values come back up to the roundings.
  prepare(1, 1000, 1);
  Put<float>(1, 0x004, 0.1f);
  ZBAS_SetPPU(1, -1);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(ZBAS_GetPPU(1), 1000);
  EXPECT_EQ(Get<float>(1, 0x004), Rescaled(0.1f, 1000, 1, 1000, 1));

  // Two base axes, each with its new factor.
  prepare(1, 1000, 1);
  prepare(2, 3000, 7);
  Base({1, 2});
  ZBAS_SetPPU(B, 2000, 4000);
  EXPECT_EQ(Get<float>(1, 0x004), Rescaled(50.0f, 1000, 1, 2000, 1));
  EXPECT_EQ(Get<float>(2, 0x004), Rescaled(50.0f, 3000, 7, 4000, 7));
  EXPECT_EQ(Get<float>(2, 0x260), Rescaled(10.0f, 3000, 7, 4000, 7));

  // A factor of 0, before or after, converts nothing.
  for (const auto& [from, to] : {std::pair{0, 0}, {1000, 0}, {0, 2000}}) {
    prepare(1, from, 1);
    ZBAS_SetPPU(1, to);
    EXPECT_EQ(ZBAS_GetPPU(1), to);
    EXPECT_EQ(Get<float>(1, 0x004), 50.0f) << from << " to " << to;
    EXPECT_EQ(Get<float>(1, 0x014), 100.0f) << from << " to " << to;
  }
  prepare(1, 1000, 1);
  ZBAS_SetPPUDenominator(1, 0);
  EXPECT_EQ(Get<float>(1, 0x260), 10.0f);
}

}  // namespace
