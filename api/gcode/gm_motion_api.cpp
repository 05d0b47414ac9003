#include "api/gcode/gm_motion_api.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ipc/clock.h"

namespace mvx::gcode {

namespace {

void RealSleep(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const GMMotionApi kFront = {
    Mvx_GetProperty, Mvx_AxOpen,  Mvx_AxClose,          Mvx_AxGetCmdPosition, Mvx_AxGetState,
    Mvx_RbOpen,      Mvx_RbClose, Mvx_RbGetCmdPosition, Mvx_GpClose,          Mvx_GpGetCmdVel,
    Mvx_RbGetCmdVel, RealSleep,   platform::TickCount,
};

std::atomic<const GMMotionApi*> g_current{nullptr};

}  // namespace

const GMMotionApi& GMFrontMotionApi() { return kFront; }

void GMUseMotionApi(const GMMotionApi* api) { g_current.store(api); }

const GMMotionApi& GMCurrentMotionApi() {
  const GMMotionApi* api = g_current.load();
  return api ? *api : kFront;
}

}  // namespace mvx::gcode
