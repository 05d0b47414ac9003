#pragma once
// The one routine that every axis statement runs: which axes it acts on
// (its base-list rule), the value checks, the lookup of each axis, the reset
// of the axis's named events before a motion starts, the motion API call
// and where a failure is recorded. Each statement is a row of rules and a
// call; the loop rules are kept here once.
#include <cstdarg>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "basic/core/device_list.h"
#include "basic/core/motion_device.h"
#include "basic/core/report.h"
#include "mvx/error_codes.h"
#include "mvx/types.h"

namespace zeb {

// Bit of an axis argument that selects the process's base axis list.
inline constexpr std::uint16_t kBaseAxesBit = 0x8000;

enum class BaseRule : std::uint8_t {
  kEach,   // every base axis with bit 0x8000, else the one axis
  kFirst,  // the first base axis with bit 0x8000 (axis 0 while the list is empty)
  kOne,    // the argument is always one axis number
};

// The named events a statement resets before its call, of each axis it acts on.
enum EventReset : std::uint8_t {
  kResetNone = 0,
  kResetMotionDone = 1u << kEventMotionDone,
  kResetCompared = 1u << kEventCompared,
  kResetLatched = 1u << kEventLatched,
  kResetBufferLatched = 1u << kEventBufferLatched,
  kResetAll = 0x0F,
};

// What the check of one value answers.
enum class Verdict : std::uint8_t { kGo, kRefuse, kSkip };

struct StatementRule {
  BaseRule rule = BaseRule::kEach;
  std::uint8_t events = kResetNone;
  // An axis that is not configured ends the statement instead of being skipped.
  bool end_at_missing = false;
  // A refused value is reported as this name with the motion API's text of
  // an invalid input parameter; nullptr: as that text alone.
  const char* refusal_name = nullptr;
};

// One found axis.
struct AxisRef {
  std::uint16_t axis;
  MotionDevice* device;
  const AxisEntry* entry;
  MvxHandle handle() const { return entry->handle; }
};

// The axes of an axis argument under a rule, in list order.
std::vector<std::uint16_t> StatementAxes(std::uint16_t axis, BaseRule rule);
// How many values a looping statement takes: the base list's count with
// bit 0x8000, else one.
std::uint32_t ValueCount(std::uint16_t axis);
// The device and entry of an axis; false (reported by the lookup) when it
// is not configured.
bool FindAxis(std::uint16_t axis, AxisRef* out);
// Resets the events of the mask on the axis.
void ResetAxisEvents(const AxisRef& ref, std::uint8_t events);
// A failure of one axis: its error word (axes 0 to 31) and the code's text.
void ReportAxisFailure(std::uint16_t axis, std::uint32_t code);

// The loop: for each axis of the set with its value, the check, the
// lookup, the event reset and the call; the first refusal or failure ends
// it. Axes beyond the values given are not acted on.
template <typename V, typename Check, typename Call>
void RunAxisStatement(const StatementRule& r, std::uint16_t axis, std::span<const V> values, Check&& check,
                      Call&& call) {
  if (ReportIfUnattached()) return;
  const std::vector<std::uint16_t> axes = StatementAxes(axis, r.rule);
  for (std::size_t k = 0; k < axes.size() && k < values.size(); ++k) {
    const std::uint16_t a = axes[k];
    const V& v = values[k];
    switch (check(v)) {
      case Verdict::kGo: break;
      case Verdict::kSkip: continue;
      case Verdict::kRefuse:
        SetAxisError(a, MVX_ERR_INVALID_INPUT_PARAM);
        if (r.refusal_name != nullptr) {
          ReportParamError(r.refusal_name);
        } else {
          ReportMvxError(MVX_ERR_INVALID_INPUT_PARAM);
        }
        return;
    }
    AxisRef ref{};
    if (!FindAxis(a, &ref)) {
      if (r.end_at_missing) return;
      continue;
    }
    ResetAxisEvents(ref, r.events);
    const std::uint32_t st = call(ref, v);
    if (st != 0) {
      ReportAxisFailure(a, st);
      return;
    }
  }
}

// The same for a statement without values.
template <typename Call>
void RunAxisStatement(const StatementRule& r, std::uint16_t axis, Call&& call) {
  const std::vector<std::uint16_t> axes = StatementAxes(axis, r.rule);
  const std::vector<char> none(axes.size(), 0);
  RunAxisStatement<char>(
      r, axis, std::span<const char>(none), [](char) { return Verdict::kGo; },
      [&](const AxisRef& ref, char) { return call(ref); });
}

// A getter of one axis: its value starts at zero; a failure is recorded and
// the value returned as the call left it.
template <typename T, typename Call>
T RunAxisGetter(BaseRule rule, std::uint16_t axis, Call&& call) {
  T out{};
  if (ReportIfUnattached()) return out;
  const std::vector<std::uint16_t> axes = StatementAxes(axis, rule);
  AxisRef ref{};
  if (axes.empty() || !FindAxis(axes[0], &ref)) return out;
  const std::uint32_t st = call(ref, &out);
  if (st != 0) ReportAxisFailure(ref.axis, st);
  return out;
}

inline Verdict AnyValue(double) { return Verdict::kGo; }
inline Verdict AnyInt(std::int32_t) { return Verdict::kGo; }

// Exceptions never leave an export: a statement that cannot run (no
// memory) does nothing, a getter answers zero.
template <typename F>
auto Guarded(F&& f) -> decltype(f()) {
  using T = decltype(f());
  try {
    return f();
  } catch (...) {
    if constexpr (!std::is_void_v<T>) return T{};
  }
}

}  // namespace zeb
