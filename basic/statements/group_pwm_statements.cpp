// The PWM settings of the process's interpolation group: the link of the
// PWM output to the path velocity, its monitor mode and its reference
// velocity. The card keeps them; nothing is cached here.
#include <cstdint>

#include "basic/core/interp_group.h"
#include "basic/core/report.h"
#include "basic/statements/axis_statement.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

constexpr std::uint16_t kLinkVelEnable = 2591, kMonitorMode = 2592;
constexpr std::uint32_t kPwmRefVel = 823;  // group property, a double

// The current group, made from the base axes when there is none (the
// making reports its own failure).
MvxHandle PwmGroup() {
  CurrentGroupRef g;
  if (GetCurrentGroup(&g)) return g.handle;
  if (GetGroupDevice() == nullptr || !GetCurrentGroup(&g)) return nullptr;
  return g.handle;
}

// A switch of the group, 0 or 1.
void SetSwitch(std::uint16_t item, std::uint32_t value) {
  const MvxHandle h = PwmGroup();
  if (h == nullptr) return;
  if (value > 1) {
    ReportBaseAxesError(MVX_ERR_INVALID_INPUT_PARAM);
    return;
  }
  const std::uint32_t st = Mvx_DevWriteMailBox(h, item, 0, 1, &value);
  if (st != 0) ReportBaseAxesError(st);
}

std::uint32_t GetSwitch(std::uint16_t item) {
  std::uint32_t word = 0;
  const MvxHandle h = PwmGroup();
  if (h == nullptr) return 0;
  const std::uint32_t st = Mvx_DevReadMailBox(h, item, 0, 1, &word);
  if (st != 0) {
    // A refused read may still have filled the word.
    ReportBaseAxesError(st);
    return 0;
  }
  return word;
}

void SetRefVel(double velocity) {
  const MvxHandle h = PwmGroup();
  if (h == nullptr) return;
  const std::uint32_t st = Mvx_SetProperty(h, kPwmRefVel, &velocity, sizeof velocity);
  if (st != 0) ReportBaseAxesError(st);
}

double GetRefVel() {
  double velocity = 0.0;
  const MvxHandle h = PwmGroup();
  if (h == nullptr) return 0.0;
  std::uint32_t size = sizeof velocity;
  const std::uint32_t st = Mvx_GetProperty(h, kPwmRefVel, &velocity, &size);
  if (st != 0) {
    ReportBaseAxesError(st);
    return 0.0;
  }
  return velocity;
}

}  // namespace

}  // namespace zeb

using zeb::Guarded;

extern "C" {

ZEB_EXPORT void ZBAS_SetPWMLinkVelEn(uint32_t enable) {
  Guarded([&] { zeb::SetSwitch(zeb::kLinkVelEnable, enable); });
}
ZEB_EXPORT uint32_t ZBAS_GetPWMLinkVelEn(void) {
  return Guarded([] { return zeb::GetSwitch(zeb::kLinkVelEnable); });
}
ZEB_EXPORT void ZBAS_SetPWMMonitorMode(uint32_t mode) {
  Guarded([&] { zeb::SetSwitch(zeb::kMonitorMode, mode); });
}
ZEB_EXPORT uint32_t ZBAS_GetPWMMonitorMode(void) {
  return Guarded([] { return zeb::GetSwitch(zeb::kMonitorMode); });
}
ZEB_EXPORT void ZBAS_SetPWMRefVel(double velocity) {
  Guarded([&] { zeb::SetRefVel(velocity); });
}
ZEB_EXPORT double ZBAS_GetPWMRefVel(void) {
  return Guarded([] { return zeb::GetRefVel(); });
}

}  // extern "C"
