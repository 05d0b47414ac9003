// Speed changes, the axis state and speed, the global digital channels and
// the error words, and the terminal's operations on every axis. The speed
// and homing profile setters and getters are rows of the parameter table
// (axis_params.cpp).
#include <functional>

#include "basic/core/daq_device.h"
#include "basic/core/device_list.h"
#include "basic/core/global_mem.h"
#include "basic/core/interp_group.h"
#include "basic/core/process_state.h"
#include "basic/core/shared_layout.h"
#include "basic/statements/axis_statement.h"
#include "basic/statements/statements.h"
#include "mvx/exports.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

constexpr StatementRule kFirstRule{BaseRule::kFirst, kResetNone};
constexpr StatementRule kResetErrRule{BaseRule::kEach, kResetNone, true};

constexpr std::uint32_t kOutput = 3, kInput = 2;

// The form of a statement that acts on the process's current group (bit
// 0x8000 with a group): false when it does not apply; a failure goes to
// every base axis's error word.
template <typename F>
bool OnCurrentGroup(std::uint16_t axis, F&& call) {
  CurrentGroupRef group;
  if ((axis & kBaseAxesBit) == 0 || !GetCurrentGroup(&group)) return false;
  const std::uint32_t st = call(group.handle);
  if (st != 0) ReportBaseAxesError(st);
  return true;
}

// A failure of a channel: the system error word and the code's text.
std::uint32_t ChannelFailure(std::uint32_t code) {
  if (code != 0) ReportError(code, CodeText(code));
  return code;
}

// Reads one channel of a motion card: its own (axis -1) or an axis's.
std::uint8_t ReadChannel(std::uint16_t channel, std::uint32_t kind) {
  std::uint16_t bit = 0;
  std::int16_t axis = -1;
  std::uint32_t found = kind;
  DaqDevice* daq = nullptr;
  MotionDevice* dev = GetIoDevice(channel, &found, &bit, &axis, &daq);
  std::uint8_t value = 0;
  const bool output = kind == kOutput;
  if (daq != nullptr) {
    ChannelFailure(output ? daq->ReadOutputBit(axis, bit, &value) : daq->ReadInputBit(axis, bit, &value));
    return value;
  }
  if (dev == nullptr) return value;
  std::uint32_t st = 0;
  if (axis < 0) {
    st = output ? Mvx_DaqDoGetBit(dev->handle(), bit, &value) : Mvx_DaqDiGetBit(dev->handle(), bit, &value);
  } else {
    const auto a = static_cast<std::uint16_t>(axis);
    st = output ? dev->AxDoGetBit(a, bit, &value) : dev->AxDiGetBit(a, bit, &value);
  }
  ChannelFailure(st);
  return value;
}

// Every axis of every card in list order; the first failure is recorded
// in its axis's word with the code's text and ends the walk.
void ForEveryAxis(const std::function<std::uint32_t(MvxHandle)>& call) {
  for (const auto& dev : MotionDevices()) {
    for (const auto& [axis, entry] : dev->axes()) {
      const std::uint32_t st = call(entry.handle);
      if (st != 0) {
        ReportAxisFailure(axis, st);
        return;
      }
    }
  }
}

}  // namespace

std::uint32_t WriteDo(std::uint16_t channel, std::uint8_t value) {
  std::uint16_t bit = 0;
  std::int16_t axis = -1;
  std::uint32_t kind = kOutput;
  DaqDevice* daq = nullptr;
  MotionDevice* dev = GetIoDevice(channel, &kind, &bit, &axis, &daq);
  // A DAQ card's output is written at once, also inside a path.
  if (daq != nullptr) return ChannelFailure(daq->WriteOutputBit(axis, bit, value));
  if (dev == nullptr) return ZEB_ERR_DO_INDEX;  // the lookup recorded it
  // Inside a buffered path the output switches between the path's segments.
  if (Statements().path_mode != 0) return QueuePathOutput(dev, axis, bit, value);
  const std::uint32_t st = axis < 0 ? Mvx_DaqDoSetBit(dev->handle(), bit, value)
                                    : dev->AxDoSetBit(static_cast<std::uint16_t>(axis), bit, value);
  return ChannelFailure(st);
}

void ResetErrorAllAxes() {
  ForEveryAxis([](MvxHandle h) { return Mvx_AxResetError(h); });
}
void ServoOnAllAxes() {
  ForEveryAxis([](MvxHandle h) { return Mvx_AxSetSvOn(h, 1); });
}
void ServoOffAllAxes() {
  ForEveryAxis([](MvxHandle h) { return Mvx_AxSetSvOn(h, 0); });
}

}  // namespace zeb

using zeb::AxisRef;
using zeb::Guarded;
using zeb::RunAxisGetter;
using zeb::RunAxisStatement;

extern "C" {

ZEB_EXPORT void ZBAS_WriteDO(uint16_t channel, uint8_t value) {
  Guarded([&] { zeb::WriteDo(channel, value); });
}

ZEB_EXPORT uint8_t ZBAS_ReadDO(uint16_t channel) {
  return Guarded([&] { return zeb::ReadChannel(channel, zeb::kOutput); });
}

ZEB_EXPORT uint8_t ZBAS_ReadDI(uint16_t channel) {
  return Guarded([&] { return zeb::ReadChannel(channel, zeb::kInput); });
}

ZEB_EXPORT void ZBAS_VCHANGE(uint16_t axis, double velocity) {
  Guarded([&] {
    if (zeb::OnCurrentGroup(axis, [&](MvxHandle h) { return Mvx_GpChangeVel(h, velocity); })) return;
    RunAxisStatement(zeb::kFirstRule, axis, [&](const AxisRef& a) { return Mvx_AxChangeVel(a.handle(), velocity); });
  });
}

ZEB_EXPORT void ZBAS_VCHANGERATE(uint16_t axis, uint32_t rate) {
  Guarded([&] {
    if (zeb::OnCurrentGroup(axis, [&](MvxHandle h) { return Mvx_GpChangeVelByRate(h, rate); })) return;
    RunAxisStatement(zeb::kFirstRule, axis,
                     [&](const AxisRef& a) { return Mvx_AxChangeVelByRate(a.handle(), rate); });
  });
}

ZEB_EXPORT uint16_t ZBAS_GetState(uint16_t axis) {
  return Guarded([&] {
    return RunAxisGetter<std::uint16_t>(zeb::BaseRule::kFirst, axis,
                                        [](const AxisRef& a, std::uint16_t* out) { return Mvx_AxGetState(a.handle(), out); });
  });
}

ZEB_EXPORT double ZBAS_GetCurrentSpeed(uint16_t axis) {
  return Guarded([&] {
    return RunAxisGetter<double>(zeb::BaseRule::kFirst, axis,
                                 [](const AxisRef& a, double* out) { return Mvx_AxGetCmdVelocity(a.handle(), out); });
  });
}

ZEB_EXPORT uint32_t ZBAS_GetErrorAxis(void) {
  std::uint32_t mask = 0;
  for (int axis = 0; axis < zeb::layout::kAxisRecords; ++axis) {
    if (zeb::LoadWord(zeb::layout::AxisErrorWord(axis)) != 0) mask |= 1u << axis;
  }
  return mask;
}

ZEB_EXPORT uint32_t ZBAS_GetMotionError(uint16_t axis) {
  int a = (axis & zeb::kBaseAxesBit) != 0 ? zeb::Statements().base_axes.axes[0] : axis;
  if (a > zeb::layout::kAxisRecords - 1) a = zeb::layout::kAxisRecords - 1;
  if (a < 0) a = 0;
  return static_cast<std::uint32_t>(zeb::LoadWord(zeb::layout::AxisErrorWord(a)));
}

ZEB_EXPORT uint32_t ZBAS_GetSystemError(void) { return static_cast<std::uint32_t>(zeb::SystemErrorWord()); }

ZEB_EXPORT void ZBAS_ClearSystemError(void) {
  zeb::SetSystemErrorWord(0);
  for (int axis = 0; axis < zeb::layout::kAxisRecords; ++axis) zeb::SetAxisError(axis, 0);
}

ZEB_EXPORT void ZBAS_RESETERR(uint16_t axis) {
  Guarded([&] {
    if (zeb::OnCurrentGroup(axis, [](MvxHandle h) { return Mvx_GpResetError(h); })) return;
    RunAxisStatement(zeb::kResetErrRule, axis, [](const AxisRef& a) { return Mvx_AxResetError(a.handle()); });
  });
}

}  // extern "C"
