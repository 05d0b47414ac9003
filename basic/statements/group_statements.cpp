// The statements of the process's interpolation group beside its paths:
// the five group speed values with their setters and getters, the group's
// command velocity and state, tangent following of an axis, and the
// outputs a buffered path switches between its segments.
#include <array>

#include "basic/core/device_list.h"
#include "basic/core/interp_group.h"
#include "basic/core/motion_device.h"
#include "basic/core/process_state.h"
#include "basic/core/report.h"
#include "basic/statements/axis_statement.h"
#include "basic/statements/statements.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

// A group value's check: what it refuses and with which text.
enum class Bound : std::uint8_t { kPositive, kNonNegative, kFraction };

struct GroupValue {
  GroupSpeed which;
  std::uint32_t property;
  Bound bound;
};
constexpr GroupValue kStartSpeed{kGroupStartSpeed, MVX_PROP_GP_VEL_LOW, Bound::kNonNegative};
constexpr GroupValue kSpeed{kGroupSpeed, MVX_PROP_GP_VEL_HIGH, Bound::kPositive};
constexpr GroupValue kAcc{kGroupAcc, MVX_PROP_GP_ACC, Bound::kPositive};
constexpr GroupValue kDec{kGroupDec, MVX_PROP_GP_DEC, Bound::kPositive};
constexpr GroupValue kJerk{kGroupJerk, MVX_PROP_GP_JERK, Bound::kFraction};

// NaN fails every bound.
bool Accepts(Bound b, double v) {
  switch (b) {
    case Bound::kPositive: return v > 0.0;
    case Bound::kNonNegative: return v >= 0.0;
    case Bound::kFraction: return v >= 0.0 && v <= 1.0;
  }
  return false;
}

bool OnBaseAxes(std::uint16_t axis) { return (axis & kBaseAxesBit) != 0; }

void SetGroupValue(const GroupValue& g, std::uint16_t axis, double value) {
  if (!OnBaseAxes(axis)) return;
  if (!Accepts(g.bound, value)) {
    SetBaseAxesError(MVX_ERR_INVALID_INPUT_PARAM);
    if (g.bound == Bound::kFraction) {
      ReportMessage("the value of Parameter is out of Range");
    } else {
      ReportMvxError(MVX_ERR_INVALID_INPUT_PARAM);
    }
    return;
  }
  CurrentGroupRef group;
  if (GetCurrentGroup(&group)) {
    const std::uint32_t st = Mvx_SetProperty(group.handle, g.property, &value, sizeof value);
    if (st != 0) return ReportBaseAxesError(st);
  }
  // Without a group the value reaches the card when the group is made.
  Statements().group_speeds[g.which] = value;
}

double GetGroupValue(const GroupValue& g, std::uint16_t axis) {
  return OnBaseAxes(axis) ? Statements().group_speeds[g.which] : 0.0;
}

// A read of the current group (never made here), with bit 0x8000 only.
template <typename T, typename F>
T ReadGroup(std::uint16_t axis, F&& read) {
  T out{};
  CurrentGroupRef group;
  if (!OnBaseAxes(axis) || !GetCurrentGroup(&group)) return out;
  if (const std::uint32_t st = read(group.handle, &out)) ReportBaseAxesError(st);
  return out;
}

void Tangent(std::uint16_t axis, const std::int16_t* start, std::uint16_t plane, std::uint16_t direction) {
  MotionDevice* dev = GetAxisDevice(axis);
  if (dev == nullptr) return;
  if (GetGroupDevice() == nullptr) return;
  if (plane > 2) {
    SetAxisError(axis, MVX_ERR_INVALID_INPUT_PARAM);
    ReportParamError("TANGEN Plane");
    return;
  }
  const std::uint32_t st = dev->TangentInGp(axis, kGroupIndex, start, static_cast<std::uint8_t>(plane), direction);
  if (st != 0) ReportAxisFailure(axis, st);
}

std::uint32_t RefuseOutput() {
  ReportError(ZEB_ERR_DO_INDEX, CodeText(ZEB_ERR_DO_INDEX));
  return ZEB_ERR_DO_INDEX;
}

}  // namespace

std::uint32_t QueuePathOutput(MotionDevice* device, std::int16_t axis, std::uint16_t bit, std::uint8_t value) {
  // Only the group's card runs the path.
  MotionDevice* group = GetGroupDevice();
  if (group == nullptr || group != device) return RefuseOutput();
  std::array<double, kPathPoints> end{}, centre{};
  const std::uint32_t shift = bit & 31u;
  if (axis < 0) {
    centre[0] = static_cast<std::int32_t>(value | (0x10000u << shift));
  } else {
    // The card switches the output of the member in the end value's slot;
    // an axis outside the group has none, and nothing is queued for it.
    std::uint32_t slot = 0;
    if (!device->GetGroupAxisSlot(kGroupIndex, static_cast<std::uint16_t>(axis), &slot) || slot >= kPathPoints) {
      return RefuseOutput();
    }
    end[slot] = static_cast<std::int32_t>((value | 0x10000u) << shift);
  }
  AddPathCommand(MVX_PATH_DO, end.data(), centre.data());
  return 0;
}

}  // namespace zeb

using zeb::Guarded;

extern "C" {

ZEB_EXPORT void ZBAS_SetGroupStartSpeed(uint16_t axis, double value) {
  Guarded([&] { zeb::SetGroupValue(zeb::kStartSpeed, axis, value); });
}
ZEB_EXPORT void ZBAS_SetGroupSpeed(uint16_t axis, double value) {
  Guarded([&] { zeb::SetGroupValue(zeb::kSpeed, axis, value); });
}
ZEB_EXPORT void ZBAS_SetGroupAcc(uint16_t axis, double value) {
  Guarded([&] { zeb::SetGroupValue(zeb::kAcc, axis, value); });
}
ZEB_EXPORT void ZBAS_SetGroupDec(uint16_t axis, double value) {
  Guarded([&] { zeb::SetGroupValue(zeb::kDec, axis, value); });
}
ZEB_EXPORT void ZBAS_SetGroupJerk(uint16_t axis, double value) {
  Guarded([&] { zeb::SetGroupValue(zeb::kJerk, axis, value); });
}

ZEB_EXPORT double ZBAS_GetGroupStartSpeed(uint16_t axis) { return zeb::GetGroupValue(zeb::kStartSpeed, axis); }
ZEB_EXPORT double ZBAS_GetGroupSpeed(uint16_t axis) { return zeb::GetGroupValue(zeb::kSpeed, axis); }
ZEB_EXPORT double ZBAS_GetGroupAcc(uint16_t axis) { return zeb::GetGroupValue(zeb::kAcc, axis); }
ZEB_EXPORT double ZBAS_GetGroupDec(uint16_t axis) { return zeb::GetGroupValue(zeb::kDec, axis); }
ZEB_EXPORT double ZBAS_GetGroupJerk(uint16_t axis) { return zeb::GetGroupValue(zeb::kJerk, axis); }

ZEB_EXPORT double ZBAS_GetGroupCurrentSpeed(uint16_t axis) {
  return Guarded([&] {
    return zeb::ReadGroup<double>(axis, [](MvxHandle h, double* v) { return Mvx_GpGetCmdVel(h, v); });
  });
}

ZEB_EXPORT uint16_t ZBAS_GetGroupState(uint16_t axis) {
  return Guarded([&] {
    return zeb::ReadGroup<std::uint16_t>(axis, [](MvxHandle h, std::uint16_t* v) { return Mvx_GpGetState(h, v); });
  });
}

ZEB_EXPORT void ZBAS_TANGENTAX(uint16_t axis, const int16_t* start, uint16_t plane, uint16_t direction) {
  Guarded([&] { zeb::Tangent(axis, start, plane, direction); });
}

}  // extern "C"
