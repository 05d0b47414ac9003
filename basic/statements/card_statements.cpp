// Card-level statements on the card of the first base axis: the
// multi-trigger compare and PWM settings and the emergency-stop input, each
// kept in the card's emergency-stop and compare record once the device has
// accepted it; and the terminal's write of one axis mailbox item.
#include <cmath>
#include <cstring>

#include "basic/core/device_list.h"
#include "basic/core/global_mem.h"
#include "basic/core/param_cache.h"
#include "basic/core/process_state.h"
#include "basic/core/report.h"
#include "basic/statements/axis_statement.h"
#include "basic/statements/statements.h"
#include "mvx/exports.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

// Fields of the emergency-stop and compare record.
constexpr std::size_t kAxisEnable = 8, kChannel = 12, kLogic = 16, kMode = 20, kWidth = 24, kAutoEmpty = 28,
                      kPwmFreq = 32, kMaxFreq = 36, kMinFreq = 40, kPwmDuty = 44, kMaxDuty = 48, kMinDuty = 52;
constexpr std::uint32_t kMaxPwmFreq = 2500000;
constexpr const char* kOutOfRange = "the value of Parameter is out of Range";

std::uint16_t FirstBaseAxis() { return static_cast<std::uint16_t>(Statements().base_axes.axes[0]); }

// The field of the card of an axis; nullptr outside the four records or
// while the process is not attached.
std::uint8_t* CardField(std::uint16_t axis, std::size_t offset) {
  std::uint8_t* p = SegmentBase();
  const std::uint32_t card = GetAxisCardIndex(axis);
  if (p == nullptr || card >= static_cast<std::uint32_t>(layout::kEmgCmpRecords)) return nullptr;
  return p + layout::EmgCmp(static_cast<int>(card)) + offset;
}

template <typename T>
void StoreField(std::uint16_t axis, std::size_t offset, T v) {
  if (std::uint8_t* f = CardField(axis, offset)) std::memcpy(f, &v, sizeof v);
}
template <typename T>
T LoadField(std::size_t offset) {
  T v{};
  if (const std::uint8_t* f = CardField(FirstBaseAxis(), offset)) std::memcpy(&v, f, sizeof v);
  return v;
}

// The device of the first base axis; an empty list is reported here, an
// unknown axis by the lookup.
MotionDevice* McmpDevice() {
  if (Statements().base_axes.count == 0) {
    ReportError(ZEB_ERR_INVALID_PARAM, "There are no axis In base");
    return nullptr;
  }
  return GetAxisDevice(FirstBaseAxis());
}

// A property of the card, kept in the field once accepted.
template <typename T>
void SetCardProperty(std::uint32_t property, std::size_t field, T value) {
  MotionDevice* dev = McmpDevice();
  if (dev == nullptr) return;
  const std::uint32_t st = Mvx_SetProperty(dev->handle(), property, &value, sizeof value);
  if (st != 0) {
    ReportBaseAxesError(st);
    return;
  }
  StoreField(FirstBaseAxis(), field, value);
}

// A checked mailbox item of the card: the word sent, the value kept.
template <typename T>
void SetCardMailbox(std::uint16_t item, std::size_t field, bool in_range, std::uint32_t word, T kept) {
  MotionDevice* dev = McmpDevice();
  if (dev == nullptr) return;
  if (!in_range) {
    ReportBaseAxesError(MVX_ERR_INVALID_INPUT_PARAM);
    return;
  }
  const std::uint32_t st = Mvx_DevWriteMailBox(dev->handle(), item, 0, 1, &word);
  if (st != 0) {
    ReportBaseAxesError(st);
    return;
  }
  StoreField(FirstBaseAxis(), field, kept);
}

void SetFrequency(std::uint16_t item, std::size_t field, std::uint32_t frequency) {
  SetCardMailbox(item, field, frequency >= 1 && frequency <= kMaxPwmFreq, frequency, frequency);
}

// A duty in percent, sent in tenths; NaN is out of range like any value
// outside 0 to 100.
void SetDuty(std::uint16_t item, std::size_t field, double duty) {
  const bool ok = duty >= 0.0 && duty <= 100.0;
  const auto tenths = ok ? static_cast<std::uint32_t>(static_cast<std::int32_t>(duty * 10.0)) : 0u;
  SetCardMailbox(item, field, ok, tenths, static_cast<float>(duty));
}

// The emergency-stop input of every card of the base axes, once per run of
// axes on one card.
void SetEmg(std::uint32_t property, std::size_t field, std::uint32_t value) {
  const BaseAxisList& list = Statements().base_axes;
  const int n = list.count <= kBaseAxisCapacity ? list.count : kBaseAxisCapacity;
  MotionDevice* last = nullptr;
  for (int i = 0; i < n; ++i) {
    const auto axis = static_cast<std::uint16_t>(list.axes[i]);
    MotionDevice* dev = GetAxisDevice(axis);
    if (dev == nullptr || dev == last) continue;
    last = dev;
    const std::uint32_t st = Mvx_SetProperty(dev->handle(), property, &value, 4);
    if (st != 0) {
      dev->failed_property_id = property;
      ReportBaseAxesError(st);
      return;
    }
    StoreField(axis, field, value);
  }
}

void McmpAxisEnable(std::uint32_t enable) {
  if (enable > 1) {
    SetBaseAxesError(MVX_ERR_INVALID_INPUT_PARAM);
    ReportMessage(kOutOfRange);
    return;
  }
  MotionDevice* dev = McmpDevice();
  if (dev == nullptr) return;
  const BaseAxisList& list = Statements().base_axes;
  const int n = list.count <= kBaseAxisCapacity ? list.count : kBaseAxisCapacity;
  std::uint32_t mask = 0;
  for (int i = 0; i < n; ++i) {
    const auto axis = static_cast<std::uint16_t>(list.axes[i]);
    // Bits exist only for the axes of the card; another card's axis would
    // shift outside the word.
    if (!dev->HasAxis(axis)) {
      ReportError(ZEB_ERR_BASE_AXES_DEVICE, CodeText(ZEB_ERR_BASE_AXES_DEVICE));
      return;
    }
    mask |= enable << (axis - dev->first_axis());
  }
  SetCardProperty(223, kAxisEnable, mask);
}

}  // namespace

std::uint32_t WriteAxisMailbox(std::uint16_t axis, std::uint16_t item, std::int32_t value) {
  AxisRef ref{};
  if (!FindAxis(axis, &ref)) return 0;  // the lookup has reported
  const auto word = static_cast<std::uint32_t>(value);
  return Mvx_DevWriteMailBox(ref.handle(), item, 0, 1, &word);
}

}  // namespace zeb

using zeb::Guarded;

extern "C" {

ZEB_EXPORT void ZBAS_MCMP_AXEnabel(uint32_t enable) {
  Guarded([&] { zeb::McmpAxisEnable(enable); });
}
ZEB_EXPORT void ZBAS_MCMP_ChannelEN(int32_t value) {
  Guarded([&] { zeb::SetCardProperty(224, zeb::kChannel, value); });
}
ZEB_EXPORT void ZBAS_MCMP_Logic(int32_t value) {
  Guarded([&] { zeb::SetCardProperty(225, zeb::kLogic, value); });
}
ZEB_EXPORT void ZBAS_MCMP_PWidth(int32_t value) {
  Guarded([&] { zeb::SetCardProperty(226, zeb::kWidth, value); });
}
ZEB_EXPORT void ZBAS_MCMP_Mode(int32_t value) {
  Guarded([&] { zeb::SetCardProperty(266, zeb::kMode, value); });
}
ZEB_EXPORT void ZBAS_MCMP_AutoEmpty(int32_t value) {
  Guarded([&] { zeb::SetCardProperty(269, zeb::kAutoEmpty, value); });
}
ZEB_EXPORT void ZBAS_MCMP_PWMFREQ(int32_t value) {
  Guarded([&] { zeb::SetCardProperty(267, zeb::kPwmFreq, value); });
}
// The card takes the duty as a double; the record keeps it as a float.
ZEB_EXPORT void ZBAS_MCMP_PWMDuty(double duty) {
  Guarded([&] {
    zeb::MotionDevice* dev = zeb::McmpDevice();
    if (dev == nullptr) return;
    const std::uint32_t st = Mvx_SetProperty(dev->handle(), 268, &duty, 8);
    if (st != 0) {
      zeb::ReportBaseAxesError(st);
      return;
    }
    zeb::StoreField(zeb::FirstBaseAxis(), zeb::kPwmDuty, static_cast<float>(duty));
  });
}
ZEB_EXPORT void ZBAS_SetMCMPMaxPWMFreq(uint32_t frequency) {
  Guarded([&] { zeb::SetFrequency(553, zeb::kMaxFreq, frequency); });
}
ZEB_EXPORT void ZBAS_SetMCMPMinPWMFreq(uint32_t frequency) {
  Guarded([&] { zeb::SetFrequency(554, zeb::kMinFreq, frequency); });
}
ZEB_EXPORT void ZBAS_SetMCMPMaxPWMDuty(double duty) {
  Guarded([&] { zeb::SetDuty(555, zeb::kMaxDuty, duty); });
}
ZEB_EXPORT void ZBAS_SetMCMPMinPWMDuty(double duty) {
  Guarded([&] { zeb::SetDuty(556, zeb::kMinDuty, duty); });
}

// These three record no result.
ZEB_EXPORT void ZBAS_MCMP_PWMTimeTable(void* table, uint32_t count) {
  Guarded([&] {
    if (zeb::MotionDevice* dev = zeb::McmpDevice()) (void)Mvx_DevMultiTrigSetPWMTableOnTime(dev->handle(), table, count);
  });
}
ZEB_EXPORT void ZBAS_MCMP_ForceOut(uint32_t value) {
  Guarded([&] {
    if (zeb::MotionDevice* dev = zeb::McmpDevice()) (void)Mvx_DevMutiTrigForceCmpOut(dev->handle(), value);
  });
}
ZEB_EXPORT void ZBAS_MCMP_SetDo(uint32_t value) {
  Guarded([&] {
    if (zeb::MotionDevice* dev = zeb::McmpDevice()) (void)Mvx_DevMutiTrigSetCmpDO(dev->handle(), value);
  });
}

ZEB_EXPORT uint32_t ZBAS_Get_MCMP_AXEnabel(void) {
  return Guarded([] { return zeb::LoadField<std::uint32_t>(zeb::kAxisEnable) != 0 ? 1u : 0u; });
}
ZEB_EXPORT uint32_t ZBAS_Get_MCMP_ChannelEN(void) {
  return Guarded([] { return zeb::LoadField<std::uint32_t>(zeb::kChannel); });
}
ZEB_EXPORT uint32_t ZBAS_Get_MCMP_Logic(void) {
  return Guarded([] { return zeb::LoadField<std::uint32_t>(zeb::kLogic); });
}
ZEB_EXPORT uint32_t ZBAS_Get_MCMP_PWidth(void) {
  return Guarded([] { return zeb::LoadField<std::uint32_t>(zeb::kWidth); });
}
ZEB_EXPORT uint32_t ZBAS_Get_MCMP_Mode(void) {
  return Guarded([] { return zeb::LoadField<std::uint32_t>(zeb::kMode); });
}
ZEB_EXPORT uint32_t ZBAS_Get_MCMP_AutoEmpty(void) {
  return Guarded([] { return zeb::LoadField<std::uint32_t>(zeb::kAutoEmpty); });
}
ZEB_EXPORT uint32_t ZBAS_Get_MCMP_PWMFREQ(void) {
  return Guarded([] { return zeb::LoadField<std::uint32_t>(zeb::kPwmFreq); });
}
ZEB_EXPORT uint32_t ZBAS_GetMCMPMaxPWMFreq(void) {
  return Guarded([] { return zeb::LoadField<std::uint32_t>(zeb::kMaxFreq); });
}
ZEB_EXPORT uint32_t ZBAS_GetMCMPMinPWMFreq(void) {
  return Guarded([] { return zeb::LoadField<std::uint32_t>(zeb::kMinFreq); });
}
ZEB_EXPORT double ZBAS_Get_MCMP_PWMDuty(void) {
  return Guarded([] { return static_cast<double>(zeb::LoadField<float>(zeb::kPwmDuty)); });
}
ZEB_EXPORT double ZBAS_GetMCMPMaxPWMDuty(void) {
  return Guarded([] { return static_cast<double>(zeb::LoadField<float>(zeb::kMaxDuty)); });
}
ZEB_EXPORT double ZBAS_GetMCMPMinPWMDuty(void) {
  return Guarded([] { return static_cast<double>(zeb::LoadField<float>(zeb::kMinDuty)); });
}

ZEB_EXPORT void ZBAS_SetEmgLogic(uint32_t value) {
  Guarded([&] { zeb::SetEmg(220, zeb::layout::kEmgLogic, value); });
}
ZEB_EXPORT void ZBAS_SetEmgFilter(uint32_t value) {
  Guarded([&] { zeb::SetEmg(222, zeb::layout::kEmgFilterTime, value); });
}
ZEB_EXPORT uint32_t ZBAS_GetEmgLogic(void) {
  return Guarded([] { return zeb::LoadField<std::uint32_t>(zeb::layout::kEmgLogic); });
}
ZEB_EXPORT uint32_t ZBAS_GetEmgFilter(void) {
  return Guarded([] { return zeb::LoadField<std::uint32_t>(zeb::layout::kEmgFilterTime); });
}

}  // extern "C"
