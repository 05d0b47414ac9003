// The axis motion statements: moves, stops, servo, on-the-fly changes,
// simultaneous start, couplings, latch and compare. Each is its rule (which
// axes, which events it resets, its checks) and its motion API call, run by
// the routine of axis_statement.h.
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "basic/core/arg_lists.h"
#include "basic/core/global_mem.h"
#include "basic/core/param_cache.h"
#include "basic/core/process_state.h"
#include "basic/statements/axis_statement.h"
#include "basic/statements/statements.h"
#include "mvx/exports.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

// Shared by the moves, homing, jogging and the suspended starts: each base axis takes its own
// value and all its events are reset.
constexpr StatementRule kMoveRule{BaseRule::kEach, kResetAll};
constexpr StatementRule kEachRule{BaseRule::kEach, kResetNone};
constexpr StatementRule kStopEmgRule{BaseRule::kEach, kResetNone, true};
constexpr StatementRule kStaVRule{BaseRule::kEach, kResetAll, false, "SETSTA_VEL"};
// For statements with one set of scalar arguments or one result: there is no value per axis, so a
// base list is represented by its first axis.
constexpr StatementRule kFirstRule{BaseRule::kFirst, kResetNone};
constexpr StatementRule kOneRule{BaseRule::kOne, kResetNone};
// Resetting the latch clears both the latched and the buffer-latched event, whereas
// kResetLatchBufRule clears the buffer event alone.
constexpr StatementRule kResetLatchRule{BaseRule::kOne, kResetLatched | kResetBufferLatched};
constexpr StatementRule kResetLatchBufRule{BaseRule::kFirst, kResetBufferLatched};
constexpr StatementRule kResetCmpRule{BaseRule::kFirst, kResetCompared};

// The compare flag and its reset go through mailbox items on the axis handle, unlike the other
// compare statements, which have API calls of their own.
constexpr std::uint16_t kCmpFlagItem = 1815;
constexpr std::uint16_t kCmpResetItem = 1816;

// A 16-bit direction with bit 15 set is refused.
Verdict NonNegative16(std::int32_t v) { return (v & 0x8000) != 0 ? Verdict::kRefuse : Verdict::kGo; }
// Drops whatever the caller left in the upper half: -1 becomes 65535 and 0x10001 becomes 1.
std::uint16_t Low16(std::int32_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }
// A 16-bit value read as signed and widened to 32 bits.
std::uint32_t SignExtend16(std::int32_t v) {
  // The cast to int16_t brings in the sign and the next one spreads it: 0xFFFF becomes 0xFFFFFFFF,
  // while 0x0001 stays 1.
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(Low16(v))));
}

// The home mode the axis's cache record holds (axes without a record: 0).
std::uint32_t CachedHomeMode(std::uint16_t axis) {
  std::uint8_t* p = SegmentBase();
  // Both tests guard the address computed below: without a segment there is no base, and an axis
  // number from kAxisRecords on would point past the records.
  if (p == nullptr || axis >= layout::kAxisRecords) return 0;
  std::uint16_t mode = 0;
  std::memcpy(&mode, p + layout::AxisParam(axis) + layout::kHomeModeColumn, sizeof mode);
  return mode;
}

// Shorthand for statements with no value rule of their own; those that restrict their values call
// RunAxisStatement directly with a check such as NonNegative16.
template <typename F>
void RunDoubles(const StatementRule& r, std::uint16_t axis, std::span<const double> values, F&& call) {
  RunAxisStatement<double>(r, axis, values, AnyValue, call);
}
template <typename F>
void RunInts(const StatementRule& r, std::uint16_t axis, std::span<const std::int32_t> values, F&& call) {
  RunAxisStatement<std::int32_t>(r, axis, values, AnyInt, call);
}

// Gear and gantry: the argument is the slave, the first base axis the
// master; both must be axes of one card.
template <typename F>
void Couple(std::uint16_t slave, std::uint32_t code, const char* text, F&& call) {
  // Both numbers are looked up directly, so the slave must be a plain axis number; the base-axes
  // bit is not expanded here.
  MotionDevice* sd = GetAxisDevice(slave);
  const auto master = static_cast<std::uint16_t>(Statements().base_axes.axes[0]);
  MotionDevice* md = GetAxisDevice(master);
  // One null test is enough: when only the master is unknown, md is nullptr and differs from sd.
  // Two unknown axes would compare equal, which is why sd is tested as well.
  if (sd == nullptr || sd != md) {
    SetAxisError(slave, code);
    ReportMessage(text);
    return;
  }
  // The call runs on the card both axes share, and its failure is recorded against the slave, as
  // is the mismatch above.
  const std::uint32_t st = call(*sd, master);
  if (st != 0) ReportAxisFailure(slave, st);
}

}  // namespace

void MoveAx(std::uint16_t axis, std::span<const double> v) {
  RunDoubles(kMoveRule, axis, v, [](const AxisRef& a, double d) { return Mvx_AxMoveRel(a.handle(), d); });
}
void MoveAbsAx(std::uint16_t axis, std::span<const double> v) {
  RunDoubles(kMoveRule, axis, v, [](const AxisRef& a, double p) { return Mvx_AxMoveAbs(a.handle(), p); });
}
// Only the low 16 bits count: 1 and 0x10001 both go out as direction 1, while 0x8000 and -1 are
// refused.
void MoveVAx(std::uint16_t axis, std::span<const std::int32_t> v) {
  RunAxisStatement<std::int32_t>(kMoveRule, axis, v, NonNegative16,
                                 [](const AxisRef& a, std::int32_t d) { return Mvx_AxMoveVel(a.handle(), Low16(d)); });
}
void HomeAx(std::uint16_t axis, std::span<const std::int32_t> v) {
  RunAxisStatement<std::int32_t>(kMoveRule, axis, v, NonNegative16, [](const AxisRef& a, std::int32_t d) {
    // The mode is looked up by the resolved axis, so in a base list each axis homes with the mode
    // of its own record. Axes beyond the records home with mode 0.
    return Mvx_AxMoveHome(a.handle(), CachedHomeMode(a.axis), SignExtend16(d));
  });
}
void StopAx(std::uint16_t axis, std::span<const double> v) {
  RunDoubles(kEachRule, axis, v, [](const AxisRef& a, double dec) {
    // A negative deceleration (or none at all) stops with the axis's own.
    return dec >= 0.0 ? Mvx_AxStopDecEx(a.handle(), dec) : Mvx_AxStopDec(a.handle());
  });
}
void ServoAx(std::uint16_t axis, std::span<const std::int32_t> v) {
  // A value with bit 15 set, such as -1, gives kSkip and not kRefuse as the moves do: it is no
  // error but means that this axis gets no servo command.
  RunAxisStatement<std::int32_t>(
      kEachRule, axis, v, [](std::int32_t on) { return (on & 0x8000) != 0 ? Verdict::kSkip : Verdict::kGo; },
      [](const AxisRef& a, std::int32_t on) { return Mvx_AxSetSvOn(a.handle(), SignExtend16(on)); });
}
// Unlike MoveVAx, the direction is not tested for bit 15; its low 16 bits go to the API as they
// are.
void MoveJogAx(std::uint16_t axis, std::span<const std::int32_t> v) {
  RunInts(kMoveRule, axis, v, [](const AxisRef& a, std::int32_t d) { return Mvx_AxJog(a.handle(), Low16(d)); });
}
// This and the next two use the suspended-start calls. The start itself is issued separately by
// ZBAS_STARTSTAAX, and ZBAS_STOPSTAAX issues the matching stop.
void StaAx(std::uint16_t axis, std::span<const double> v) {
  RunDoubles(kMoveRule, axis, v,
             [](const AxisRef& a, double d) { return Mvx_AxSimStartSuspendRel(a.handle(), d); });
}
void StaAbsAx(std::uint16_t axis, std::span<const double> v) {
  RunDoubles(kMoveRule, axis, v,
             [](const AxisRef& a, double p) { return Mvx_AxSimStartSuspendAbs(a.handle(), p); });
}
void StaVAx(std::uint16_t axis, std::span<const std::int32_t> v) {
  // The comparison is made after masking, so only 0 and 1 pass: 2 is refused, -1 is refused as
  // 65535, and 0x10001 passes as 1.
  RunAxisStatement<std::int32_t>(
      kStaVRule, axis, v, [](std::int32_t d) { return Low16(d) > 1 ? Verdict::kRefuse : Verdict::kGo; },
      [](const AxisRef& a, std::int32_t d) { return Mvx_AxSimStartSuspendVel(a.handle(), Low16(d)); });
}

}  // namespace zeb

using zeb::AxisRef;
using zeb::Guarded;
using zeb::RunAxisGetter;
using zeb::RunAxisStatement;

// Variadic exports with one value per axis: the values are read in the type
// the caller passes them (a double, or an int whose low bits count) and
// handed on as an array.
#define ZEB_PER_AXIS_F64(name, fn)                                                                    \
  ZEB_EXPORT void name(uint16_t axis, double first, ...) {                                          \
    va_list ap;                                                                                      \
    va_start(ap, first);                                                                             \
    Guarded([&] { fn(axis, zeb::MakeDoubleList(first, ap, zeb::ValueCount(axis))); });             \
    va_end(ap);                                                                                      \
  }
// Short integers are promoted to int in a variadic call, so the values are read as 32 bits and the
// statements mask or sign-extend them. ValueCount decides how many are read, and the caller must
// have passed that many.
#define ZEB_PER_AXIS_INT(name, fn)                                                                    \
  ZEB_EXPORT void name(uint16_t axis, int32_t first, ...) {                                         \
    va_list ap;                                                                                      \
    va_start(ap, first);                                                                             \
    Guarded([&] { fn(axis, zeb::MakeIntList(first, ap, zeb::ValueCount(axis))); });                \
    va_end(ap);                                                                                      \
  }

extern "C" {

// Callers of the F64 exports must pass floating-point values in every place after the first; an
// integer there is not converted and would be read wrongly.
ZEB_PER_AXIS_F64(ZBAS_MOVEAX, zeb::MoveAx)
ZEB_PER_AXIS_F64(ZBAS_MOVEABSAX, zeb::MoveAbsAx)
ZEB_PER_AXIS_INT(ZBAS_MOVEVAX, zeb::MoveVAx)
ZEB_PER_AXIS_INT(ZBAS_HOMEAX, zeb::HomeAx)
ZEB_PER_AXIS_F64(ZBAS_STOPAX, zeb::StopAx)
ZEB_PER_AXIS_INT(ZBAS_SERVOAX, zeb::ServoAx)
ZEB_PER_AXIS_INT(ZBAS_MOVEJOGAX, zeb::MoveJogAx)
ZEB_PER_AXIS_F64(ZBAS_STAAX, zeb::StaAx)
ZEB_PER_AXIS_F64(ZBAS_STAABSAX, zeb::StaAbsAx)
ZEB_PER_AXIS_INT(ZBAS_STAVAX, zeb::StaVAx)

ZEB_EXPORT void ZBAS_STOPEMGAX(uint16_t axis) {
  // This overload takes no values, so the call needs only the axis handle. It runs for each base
  // axis under a rule of its own.
  Guarded([&] { RunAxisStatement(zeb::kStopEmgRule, axis, [](const AxisRef& a) { return Mvx_AxStopEmg(a.handle()); }); });
}

ZEB_EXPORT void ZBAS_STOPSTAAX(uint16_t axis) {
  Guarded([&] { RunAxisStatement(zeb::kEachRule, axis, [](const AxisRef& a) { return Mvx_AxSimStop(a.handle()); }); });
}

// Distance and velocity are single values, so with a base list only its first axis gets the
// superimposed move.
ZEB_EXPORT void ZBAS_ADDMOVEAX(uint16_t axis, double distance, double velocity) {
  Guarded([&] {
    RunAxisStatement(zeb::kFirstRule, axis,
                     [&](const AxisRef& a) { return Mvx_AxMoveImpose(a.handle(), distance, velocity); });
  });
}

ZEB_EXPORT void ZBAS_PCHANGEAX(uint16_t axis, double position) {
  Guarded([&] {
    RunAxisStatement(zeb::kFirstRule, axis, [&](const AxisRef& a) { return Mvx_AxChangePos(a.handle(), position); });
  });
}

ZEB_EXPORT void ZBAS_VCHANGEEX(uint16_t axis, double velocity, double acceleration, double deceleration) {
  Guarded([&] {
    RunAxisStatement(zeb::kFirstRule, axis, [&](const AxisRef& a) {
      return Mvx_AxChangeVelEx(a.handle(), velocity, acceleration, deceleration);
    });
  });
}

// The rate stays an integer and goes to the API unscaled, beside accelerations given as doubles.
ZEB_EXPORT void ZBAS_VCHANGERATEEX(uint16_t axis, uint32_t rate, double acceleration, double deceleration) {
  Guarded([&] {
    RunAxisStatement(zeb::kFirstRule, axis, [&](const AxisRef& a) {
      return Mvx_AxChangeVelExByRate(a.handle(), rate, acceleration, deceleration);
    });
  });
}

ZEB_EXPORT void ZBAS_EXTDRIVERAX(uint16_t axis, uint16_t mode) {
  Guarded([&] {
    RunAxisStatement(zeb::kFirstRule, axis, [&](const AxisRef& a) { return Mvx_AxSetExtDrive(a.handle(), mode); });
  });
}

ZEB_EXPORT void ZBAS_STARTSTAAX(uint16_t axis) {
  // The start goes through the first axis only, whereas ZBAS_STOPSTAAX addresses each base axis.
  Guarded([&] { RunAxisStatement(zeb::kFirstRule, axis, [](const AxisRef& a) { return Mvx_AxSimStart(a.handle()); }); });
}

// The base list must already hold the master as its first axis; only the slave is passed here.
// Couple calls the lambda before it returns, so capturing the arguments by reference is sound.
ZEB_EXPORT void ZBAS_GEARAX(uint16_t slave, int32_t numerator, int32_t denominator, uint32_t flag1, uint32_t flag2) {
  Guarded([&] {
    zeb::Couple(slave, ZEB_ERR_GEAR_DEVICE, "GEAR: Master Axis and Slave Axis are not in the same motion card!",
                [&](const zeb::MotionDevice& d, std::uint16_t master) {
                  return d.GearInAx(slave, master, numerator, denominator, flag1, flag2);
                });
  });
}

// Takes the same path as ZBAS_GEARAX, but with its own error code and text, so a caller can tell
// which coupling was refused.
ZEB_EXPORT void ZBAS_GANTRYAX(uint16_t slave, uint16_t value, uint16_t direction) {
  Guarded([&] {
    zeb::Couple(slave, ZEB_ERR_GANTRY_DEVICE, "GANTRY: Master Axis and Slave Axis are not in the same motion card!",
                [&](const zeb::MotionDevice& d, std::uint16_t master) {
                  return d.GantryInAx(slave, master, value, direction);
                });
  });
}

ZEB_EXPORT void ZBAS_PHASEAX(uint16_t axis, double acceleration, double deceleration, double speed, double distance) {
  Guarded([&] {
    RunAxisStatement(zeb::kOneRule, axis, [&](const AxisRef& a) {
      return Mvx_AxPhaseAx(a.handle(), acceleration, deceleration, speed, distance);
    });
  });
}

// RunAxisGetter supplies the result variable; the lambda fills it and returns the status, so
// failure and value travel separately.
ZEB_EXPORT double ZBAS_LPOS(uint16_t axis, uint32_t selector) {
  return Guarded([&] {
    return RunAxisGetter<double>(zeb::BaseRule::kOne, axis, [&](const AxisRef& a, double* out) {
      return Mvx_AxGetLatchData(a.handle(), selector, out);
    });
  });
}

ZEB_EXPORT void ZBAS_RESETLTC(uint16_t axis) {
  Guarded([&] {
    RunAxisStatement(zeb::kResetLatchRule, axis, [](const AxisRef& a) { return Mvx_AxResetLatch(a.handle()); });
  });
}

ZEB_EXPORT void ZBAS_LTC(uint16_t axis) {
  Guarded([&] { RunAxisStatement(zeb::kOneRule, axis, [](const AxisRef& a) { return Mvx_AxTriggerLatch(a.handle()); }); });
}

// Both pointers are handed to the API unchanged. The caller owns the memory and must size the
// array for what the read can deliver.
ZEB_EXPORT void ZBAS_GetLatchBufferData(uint16_t axis, double* positions, uint32_t* count) {
  Guarded([&] {
    RunAxisStatement(zeb::kFirstRule, axis,
                     [&](const AxisRef& a) { return Mvx_AxReadLatchBuffer(a.handle(), positions, count); });
  });
}

ZEB_EXPORT void ZBAS_GetLatchBufferStatus(uint16_t axis, uint32_t* stored, int32_t* free_count) {
  Guarded([&] {
    RunAxisStatement(zeb::kFirstRule, axis,
                     [&](const AxisRef& a) { return Mvx_AxGetLatchBufferStatus(a.handle(), stored, free_count); });
  });
}

ZEB_EXPORT void ZBAS_RESETLTCBUF(uint16_t axis) {
  Guarded([&] {
    RunAxisStatement(zeb::kResetLatchBufRule, axis,
                     [](const AxisRef& a) { return Mvx_AxResetLatchBuffer(a.handle()); });
  });
}

ZEB_EXPORT double ZBAS_CPOS(uint16_t axis) {
  return Guarded([&] {
    return RunAxisGetter<double>(zeb::BaseRule::kOne, axis,
                                 [](const AxisRef& a, double* out) { return Mvx_AxGetCmpData(a.handle(), out); });
  });
}

// Sets one compare position; ZBAS_CMP_AUTO passes a start, an end and an interval, and
// ZBAS_CMP_TABLE an array.
ZEB_EXPORT void ZBAS_CMP(uint16_t axis, double position) {
  Guarded([&] {
    RunAxisStatement(zeb::kOneRule, axis, [&](const AxisRef& a) { return Mvx_AxSetCmpData(a.handle(), position); });
  });
}

ZEB_EXPORT void ZBAS_CMP_AUTO(uint16_t axis, double start, double end, double interval) {
  Guarded([&] {
    RunAxisStatement(zeb::kOneRule, axis,
                     [&](const AxisRef& a) { return Mvx_AxSetCmpAuto(a.handle(), start, end, interval); });
  });
}

// The array must hold at least count positions, as neither the pointer nor the count is examined
// before the call.
ZEB_EXPORT void ZBAS_CMP_TABLE(uint16_t axis, const double* positions, int32_t count) {
  Guarded([&] {
    RunAxisStatement(zeb::kOneRule, axis,
                     [&](const AxisRef& a) { return Mvx_AxSetCmpTable(a.handle(), positions, count); });
  });
}

ZEB_EXPORT uint8_t ZBAS_GETCMPFLAG(uint16_t axis) {
  return Guarded([&] {
    const std::uint32_t word = RunAxisGetter<std::uint32_t>(
        zeb::BaseRule::kFirst, axis,
        [](const AxisRef& a, std::uint32_t* out) {
          const std::uint32_t st = Mvx_DevReadMailBox(a.handle(), zeb::kCmpFlagItem, 0, 1, out);
          if (st != 0) *out = 0;  // a refused read answers no flag
          return st;
        });
    // The word is tested before it is narrowed: a plain cast to eight bits would turn 0x100 into 0
    // and lose the flag.
    return static_cast<std::uint8_t>(word != 0 ? 1 : 0);
  });
}

// The API delivers this flag as a byte already, so it is returned as read, without the reduction
// to 0 or 1 made for the compare flag.
ZEB_EXPORT uint8_t ZBAS_GETLTCFLAG(uint16_t axis) {
  return Guarded([&] {
    return RunAxisGetter<std::uint8_t>(zeb::BaseRule::kFirst, axis,
                                       [](const AxisRef& a, std::uint8_t* out) { return Mvx_AxGetLatchFlag(a.handle(), out); });
  });
}

ZEB_EXPORT void ZBAS_RESETCMP(uint16_t axis) {
  Guarded([&] {
    RunAxisStatement(zeb::kResetCmpRule, axis, [](const AxisRef& a) {
      // The mailbox call takes the address of the word to send, so the zero needs a variable. The
      // rule resets the axis's compared event as part of the same statement.
      const std::uint32_t zero = 0;
      return Mvx_DevWriteMailBox(a.handle(), zeb::kCmpResetItem, 0, 1, &zero);
    });
  });
}

}  // extern "C"
