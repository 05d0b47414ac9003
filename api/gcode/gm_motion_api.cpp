/*
 * Binds the G-code motion table to the real exports and holds the process-wide choice of table. A
 * lookup reads one atomic pointer and falls back to the constant front table while it is null.
 * GMWake pairs a flag with a condition variable, and its waits run through the table's WaitWake
 * entry.
 */
#include "api/gcode/gm_motion_api.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ipc/clock.h"

namespace mvx::gcode {

namespace {

void RealSleep(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool RealWaitWake(GMWake& wake, std::uint32_t ms) { return wake.Wait(ms); }

// Filled by position, so the order must match the fields of GMMotionApi; two swapped entries of
// the same signature would still compile.
const GMMotionApi kFront = {
    Mvx_GetProperty, Mvx_AxOpen,  Mvx_AxClose,          Mvx_AxGetCmdPosition, Mvx_AxGetState,
    Mvx_RbOpen,      Mvx_RbClose, Mvx_RbGetCmdPosition, Mvx_GpClose,          Mvx_GpGetCmdVel,
    Mvx_RbGetCmdVel, RealSleep,   platform::TickCount,
    Mvx_SetProperty, Mvx_GetLastError, Mvx_AxMoveAbs, Mvx_AxStopDec, Mvx_AxStopEmg, Mvx_AxResetError,
    Mvx_AxChangeVel, Mvx_GpAddAxis, Mvx_GpRemAxis, Mvx_GpGetState, Mvx_GpResetError, Mvx_GpMoveLinearAbs,
    Mvx_GpMoveDirectAbs, Mvx_GpMoveCircularAbs, Mvx_GpMoveCircularAbs_3P, Mvx_GpAddPath, Mvx_GpResetPath,
    Mvx_GpMovePath, Mvx_GpGetPathStatus, Mvx_GpStopDec, Mvx_GpStopEmg, Mvx_GpPauseMotion, Mvx_GpResumeMotion,
    Mvx_GpChangeVel, Mvx_RbGetState, Mvx_RbResetError, Mvx_RbMoveDirectAbs, Mvx_RbMoveLinearAbs, Mvx_RbMoveArcAbs,
    Mvx_RbMoveArcAbs_3P, Mvx_RbAddPath, Mvx_RbResetPath, Mvx_RbMovePath, Mvx_RbGetPathStatus, Mvx_RbStopDec,
    Mvx_RbStopEmg, Mvx_RbPauseMotion, Mvx_RbResumeMotion, Mvx_RbChangeVel,
    Mvx_AxDiGetBit, Mvx_DaqDiGetBit, Mvx_AxDoSetBit, Mvx_DaqDoSetBit,
    Mvx_AxHome, Mvx_AxSimStartSuspendAbs, Mvx_AxSimStartSuspendVel, Mvx_AxSimStart, Mvx_AxSimStop,
    Mvx_AxGearInAx, Mvx_AxTangentInGp, Mvx_RbGetWorldPosFromJoint,
    Mvx_EnableMotionEvent, Mvx_CheckMotionEvent, Mvx_CancelCheckEvent, RealWaitWake, Mvx_GpAddPathRows,
};

std::atomic<const GMMotionApi*> g_current{nullptr};

}  // namespace

void GMWake::Set() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_set = true;
  }
  m_changed.notify_all();
}

bool GMWake::Wait(std::uint32_t ms) {
  std::unique_lock<std::mutex> lock(m_lock);
  // The flag is tested before sleeping, so an earlier Set returns at once, and a spurious wakeup
  // keeps waiting.
  const bool set = m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_set; });
  // Cleared under the lock: several Sets before one Wait count as a single wake.
  m_set = false;
  return set;
}

const GMMotionApi& GMFrontMotionApi() { return kFront; }

// Only the pointer is kept, so the table must outlive its use.
void GMUseMotionApi(const GMMotionApi* api) { g_current.store(api); }

const GMMotionApi& GMCurrentMotionApi() {
  // Loaded once, so a concurrent switch to null cannot fall between test and dereference.
  const GMMotionApi* api = g_current.load();
  return api ? *api : kFront;
}

}  // namespace mvx::gcode
