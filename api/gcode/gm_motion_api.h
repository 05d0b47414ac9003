#pragma once
// The motion API calls a G-code system makes, as one table: by default the
// front's own exports in the same library; tests give a system a scripted
// device instead. Sleeps, waits and the tick count go through the same table.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "mvx/exports.h"

namespace mvx::gcode {

// What wakes a job thread that waits for time to pass: a command posted to
// its mailbox. A set that finds no waiter is kept for the next wait.
class GMWake {
 public:
  void Set();
  // Waits up to `ms`; true when it was set (the set is taken).
  bool Wait(std::uint32_t ms);

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_set = false;
};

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
  // What a run moves with.
  MvxFn_SetProperty* SetProperty;
  MvxFn_GetLastError* GetLastError;
  MvxFn_AxMoveAbs* AxMoveAbs;
  MvxFn_AxStopDec* AxStopDec;
  MvxFn_AxStopEmg* AxStopEmg;
  MvxFn_AxResetError* AxResetError;
  MvxFn_AxChangeVel* AxChangeVel;
  MvxFn_GpAddAxis* GpAddAxis;
  MvxFn_GpRemAxis* GpRemAxis;
  MvxFn_GpGetState* GpGetState;
  MvxFn_GpResetError* GpResetError;
  MvxFn_GpMoveLinearAbs* GpMoveLinearAbs;
  MvxFn_GpMoveDirectAbs* GpMoveDirectAbs;
  MvxFn_GpMoveCircularAbs* GpMoveCircularAbs;
  MvxFn_GpMoveCircularAbs_3P* GpMoveCircularAbs_3P;
  MvxFn_GpAddPath* GpAddPath;
  MvxFn_GpResetPath* GpResetPath;
  MvxFn_GpMovePath* GpMovePath;
  MvxFn_GpGetPathStatus* GpGetPathStatus;
  MvxFn_GpStopDec* GpStopDec;
  MvxFn_GpStopEmg* GpStopEmg;
  MvxFn_GpPauseMotion* GpPauseMotion;
  MvxFn_GpResumeMotion* GpResumeMotion;
  MvxFn_GpChangeVel* GpChangeVel;
  MvxFn_RbGetState* RbGetState;
  MvxFn_RbResetError* RbResetError;
  MvxFn_RbMoveDirectAbs* RbMoveDirectAbs;
  MvxFn_RbMoveLinearAbs* RbMoveLinearAbs;
  MvxFn_RbMoveArcAbs* RbMoveArcAbs;
  MvxFn_RbMoveArcAbs_3P* RbMoveArcAbs_3P;
  MvxFn_RbAddPath* RbAddPath;
  MvxFn_RbResetPath* RbResetPath;
  MvxFn_RbMovePath* RbMovePath;
  MvxFn_RbGetPathStatus* RbGetPathStatus;
  MvxFn_RbStopDec* RbStopDec;
  MvxFn_RbStopEmg* RbStopEmg;
  MvxFn_RbPauseMotion* RbPauseMotion;
  MvxFn_RbResumeMotion* RbResumeMotion;
  MvxFn_RbChangeVel* RbChangeVel;
  // Inputs a job waits for and outputs it sets.
  MvxFn_AxDiGetBit* AxDiGetBit;
  MvxFn_DaqDiGetBit* DaqDiGetBit;
  MvxFn_AxDoSetBit* AxDoSetBit;
  MvxFn_DaqDoSetBit* DaqDoSetBit;
  // Homing, the simultaneous start, gear and tangent following, and the
  // robot's world position of a joint position.
  MvxFn_AxHome* AxHome;
  MvxFn_AxSimStartSuspendAbs* AxSimStartSuspendAbs;
  MvxFn_AxSimStartSuspendVel* AxSimStartSuspendVel;
  MvxFn_AxSimStart* AxSimStart;
  MvxFn_AxSimStop* AxSimStop;
  MvxFn_AxGearInAx* AxGearInAx;
  MvxFn_AxTangentInGp* AxTangentInGp;
  MvxFn_RbGetWorldPosFromJoint* RbGetWorldPosFromJoint;
  // The device's motion events, which a job waits on for the end of its
  // motion, and a wait for a wake or the end of a time (dwells, input polls,
  // devices without events).
  MvxFn_EnableMotionEvent* EnableMotionEvent;
  MvxFn_CheckMotionEvent* CheckMotionEvent;
  MvxFn_CancelCheckEvent* CancelCheckEvent;
  bool (*WaitWake)(GMWake& wake, std::uint32_t ms);
  // Several path rows of a group in one call (null: one GpAddPath a row).
  MvxFn_GpAddPathRows* GpAddPathRows;
};

// The front's exports, a real sleep and the platform's tick count.
const GMMotionApi& GMFrontMotionApi();

// The table that systems opened from now on use (tests only); null restores
// the front's.
void GMUseMotionApi(const GMMotionApi* api);
const GMMotionApi& GMCurrentMotionApi();

}  // namespace mvx::gcode

namespace mvx::gcode {

// Property helpers over a table: doubles of 8 bytes, and 4-byte words whose
// "not supported" answers (0x8000000A, 0x80005002) count as done.
MvxErrorCode GMSetF64(const GMMotionApi& api, MvxHandle h, std::uint32_t id, double v);
MvxErrorCode GMGetF64(const GMMotionApi& api, MvxHandle h, std::uint32_t id, double* v);
MvxErrorCode GMSetU32IgnoringUnsupported(const GMMotionApi& api, MvxHandle h, std::uint32_t id, std::uint32_t v);

}  // namespace mvx::gcode
