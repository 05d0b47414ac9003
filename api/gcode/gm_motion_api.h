#pragma once
// The motion API calls a G-code system makes, as one table: by default the
// front's own exports in the same library; tests give a system a scripted
// device instead. Sleeps and the tick count go through the same table.
#include <cstdint>

#include "mvx/exports.h"

namespace mvx::gcode {

struct GMMotionApi {
  MvxFn_GetProperty* GetProperty;
  MvxFn_AxOpen* AxOpen;
  MvxFn_AxClose* AxClose;
  MvxFn_AxGetCmdPosition* AxGetCmdPosition;
  MvxFn_AxGetState* AxGetState;
  MvxFn_RbOpen* RbOpen;
  MvxFn_RbClose* RbClose;
  MvxFn_RbGetCmdPosition* RbGetCmdPosition;
  MvxFn_GpClose* GpClose;
  MvxFn_GpGetCmdVel* GpGetCmdVel;
  MvxFn_RbGetCmdVel* RbGetCmdVel;
  void (*SleepMs)(std::uint32_t ms);
  std::uint32_t (*TickMs)();
};

// The front's exports, a real sleep and the platform's tick count.
const GMMotionApi& GMFrontMotionApi();

// The table that systems opened from now on use (tests only); null restores
// the front's.
void GMUseMotionApi(const GMMotionApi* api);
const GMMotionApi& GMCurrentMotionApi();

}  // namespace mvx::gcode
