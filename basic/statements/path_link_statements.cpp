// Path link: a buffered path of the first two base axes that their card
// runs linked to a master axis of the same card; its set-up values, start
// and stop, and the readers of the card's link buffer. The ready values the
// set-up derives are kept in the card's record for every process.
#include <cstdint>

#include "basic/core/device_list.h"
#include "basic/core/interp_group.h"
#include "basic/core/motion_device.h"
#include "basic/core/process_state.h"
#include "basic/core/report.h"
#include "basic/core/shared_layout.h"
#include "basic/statements/axis_statement.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

constexpr std::uint16_t kBufState = 824, kBufReset = 825, kLinkStatus = 826;
// Commands a link's path buffers before the link itself starts it.
constexpr std::uint32_t kLinkThreshold = 10000;
constexpr const char* kMasterElsewhere = "The base axis and master axis are not in same device!";
constexpr const char* kNoBaseAxis = "There is no base axis!";

const BaseAxisList& Base() { return Statements().base_axes; }
std::uint16_t BaseAxis(int k) { return static_cast<std::uint16_t>(Base().axes[k]); }

void Refuse(const char* text) { ReportError(ZEB_ERR_AXIS_INDEX, text); }

// Two base axes, and a master that is neither of them.
bool CheckAxes(std::uint16_t master, const char* too_few) {
  if (Base().count < 2) {
    Refuse(too_few);
    return false;
  }
  if ((master & kBaseAxesBit) != 0 || master == BaseAxis(0) || master == BaseAxis(1)) {
    Refuse("The base axis is same with master axis!");
    return false;
  }
  return true;
}

// A null array of the caller.
bool CheckArrays(const void* a, const void* b = "") {
  if (a != nullptr && b != nullptr) return true;
  ReportError(ZEB_ERR_INVALID_PARAM, "The input parameter is wrong.");
  return false;
}

// The axis of an argument: itself, or with bit 0x8000 the first base axis.
bool LinkAxis(std::uint16_t axis, std::uint16_t* out) {
  if ((axis & kBaseAxesBit) == 0) {
    *out = axis;
    return true;
  }
  if (Base().count == 0) {
    Refuse(kNoBaseAxis);
    return false;
  }
  *out = BaseAxis(0);
  return true;
}

// One word of the card's link mailboxes: read, or 0 after a reported failure.
std::uint32_t ReadLinkWord(std::uint16_t axis, std::uint16_t item) {
  std::uint16_t a = 0;
  if (!LinkAxis(axis, &a)) return 0;
  MotionDevice* dev = GetAxisDevice(a);
  if (dev == nullptr) return 0;
  std::uint32_t word[1] = {0};
  const std::uint32_t st = Mvx_DevReadMailBox(dev->handle(), item, 0, 1, word);
  if (st != 0) {
    ReportBaseAxesError(st);
    return 0;
  }
  return word[0];
}

void Initial(std::uint16_t master, double* limits, double value, const double* ratios, double first_extra,
             double second_extra) {
  if (!CheckAxes(master, "Axis count is not enough!")) return;
  MotionDevice* dev = GetAxisDevice(BaseAxis(0));
  if (dev == nullptr) return;
  if (!dev->HasAxis(BaseAxis(1))) {
    Refuse("The base axis is not belong to same device!");
    return;
  }
  // The card scales the master's values by its factor: it must be the card's.
  if (!dev->HasAxis(master)) {
    Refuse(kMasterElsewhere);
    return;
  }
  if (!CheckArrays(limits, ratios)) return;
  const std::uint16_t a = BaseAxis(0), b = BaseAxis(1);
  const double first[3] = {0.0, 0.0, first_extra};
  const double second[3] = {0.0, 0.0, second_extra};
  std::uint32_t st = dev->PathLinkInitAxes(a, b, first, second);
  if (st == 0) st = dev->PathLinkInitRatio(a, b, ratios[0], ratios[1], ratios[2]);
  if (st == 0) st = dev->PathLinkInitLimits(master, limits, value);
  if (st != 0) {
    ReportBaseAxesError(st);
    return;
  }
  if (std::uint8_t* record = FindCardRecord(dev->device_number())) {
    layout::StoreF64(record + layout::kCardReadyValue1, ratios[0]);
    layout::StoreF64(record + layout::kCardReadyValue2, value + ratios[1] + 0.5 * limits[0]);
  }
}

void Begin(std::uint16_t master) {
  if (!CheckAxes(master, "Axis count is not enough!")) return;
  MotionDevice* dev = GetGroupDevice();
  if (dev == nullptr) return;
  // The link starts on the master's handle of the group's card.
  if (!dev->HasAxis(master)) {
    Refuse(kMasterElsewhere);
    return;
  }
  // The group's speed forward on.
  ZBAS_GpSetSpdFwd(1);
  dev = GetGroupDevice();
  if (dev == nullptr) return;
  StatementState& s = Statements();
  s.path_threshold = kLinkThreshold;
  s.path_mode = 1;
  dev->path_link_master = static_cast<std::int16_t>(master);
}

void End() {
  CurrentGroupRef g;
  if (!GetCurrentGroup(&g)) {
    SetBaseAxesError(ZEB_ERR_CFG_NO_GROUP);
    return;
  }
  const double zeros[kPathPoints] = {};
  AddPathCommand(MVX_PATH_END, zeros, zeros);
  MotionDevice* dev = Statements().current_group;
  if (dev == nullptr || dev->path_link_master < 0) return;
  const std::uint32_t st = dev->PathLinkStart(static_cast<std::uint16_t>(dev->path_link_master), kGroupIndex);
  if (st != 0) {
    ReportBaseAxesError(st);
    return;
  }
  Statements().path_mode = 0;
}

// A stop the card refused must not read as done: it is reported.
void Stop(std::uint16_t axis) {
  std::uint16_t a = 0;
  if (!LinkAxis(axis, &a)) return;
  MotionDevice* dev = GetAxisDevice(a);
  if (dev == nullptr) return;
  const std::uint32_t st = Mvx_PathLinkStop(dev->AxisHandle(a));
  if (st != 0) ReportBaseAxesError(st);
}

void SetProcBuffer(std::uint16_t master, const double* values, double speed) {
  if (!CheckAxes(master, "The base axis count is too few!")) return;
  MotionDevice* dev = GetAxisDevice(BaseAxis(0));
  if (dev == nullptr) return;
  if (!dev->HasAxis(BaseAxis(1)) || !dev->HasAxis(master)) {
    Refuse(kMasterElsewhere);
    return;
  }
  if (!CheckArrays(values)) return;
  const std::uint32_t st = dev->PathLinkSetProcBuffer(master, BaseAxis(0), BaseAxis(1), values, speed);
  if (st != 0) ReportBaseAxesError(st);
}

void ResetBuffer(std::uint16_t axis) {
  std::uint16_t a = 0;
  if (!LinkAxis(axis, &a)) return;
  MotionDevice* dev = GetAxisDevice(a);
  if (dev == nullptr) return;
  const std::uint32_t none[1] = {0};
  const std::uint32_t st = Mvx_DevWriteMailBox(dev->handle(), kBufReset, 0, 0, none);
  if (st != 0) ReportBaseAxesError(st);
}

void ReadyData(double* first, double* second, double offset) {
  if (Base().count == 0) {
    Refuse(kNoBaseAxis);
    return;
  }
  MotionDevice* dev = GetAxisDevice(BaseAxis(0));
  if (dev == nullptr) return;
  const std::uint8_t* record = FindCardRecord(dev->device_number());
  if (record == nullptr) return;
  if (first != nullptr) *first = layout::LoadF64(record + layout::kCardReadyValue1);
  if (second != nullptr) *second = layout::LoadF64(record + layout::kCardReadyValue2) - offset;
}

}  // namespace

}  // namespace zeb

using zeb::Guarded;

extern "C" {

ZEB_EXPORT void ZBAS_PathLinkInitial(uint16_t master, double* limits, double value, const double* ratios,
                                     double first_extra, double second_extra) {
  Guarded([&] { zeb::Initial(master, limits, value, ratios, first_extra, second_extra); });
}
ZEB_EXPORT void ZBAS_PathLinkBegin(uint16_t master) {
  Guarded([&] { zeb::Begin(master); });
}
ZEB_EXPORT void ZBAS_PathLinkEnd(void) {
  Guarded([] { zeb::End(); });
}
ZEB_EXPORT void ZBAS_PathLinkStop(uint16_t axis) {
  Guarded([&] { zeb::Stop(axis); });
}
ZEB_EXPORT void ZBAS_PathLinkSetProcBuffer(uint16_t master, const double* values, double speed) {
  Guarded([&] { zeb::SetProcBuffer(master, values, speed); });
}
ZEB_EXPORT uint32_t ZBAS_PathLinkGetBufState(uint16_t axis) {
  return Guarded([&] { return zeb::ReadLinkWord(axis, zeb::kBufState); });
}
ZEB_EXPORT uint32_t ZBAS_PathLinkStatus(uint16_t axis) {
  return Guarded([&] { return zeb::ReadLinkWord(axis, zeb::kLinkStatus); });
}
ZEB_EXPORT void ZBAS_PathLinkResetBuffer(uint16_t axis) {
  Guarded([&] { zeb::ResetBuffer(axis); });
}
ZEB_EXPORT int32_t ZBAS_PathLinkGetReadyData(double* first, double* second, double offset) {
  Guarded([&] { zeb::ReadyData(first, second, offset); });
  return 0;
}

}  // extern "C"
