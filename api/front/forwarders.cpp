// The forwarding exports: each checks its handle and pointer arguments in
// the order of the forwarding rule and calls the driver's function of the
// same name with its arguments unchanged. Generated from the export table;
// each definition is checked against its declaration in mvx/exports.h.
#include "api/front/forward.h"
#include "mvx/exports.h"

using namespace mvx::front;

// Each body names its slot, the kinds of handle it takes and three pointer lists: early, plain and
// late. The list a pointer stands in decides which error wins when several arguments are bad, so
// moving a pointer between lists changes what callers see. A pointer left out of all three reaches
// the driver as it came, null included. The slot and the MvxFn_ type in the lambda must name the
// same function, since Forward casts the driver's pointer to the type that belongs to the slot.
MVX_BEGIN_C

// ---- Devices, firmware and EEPROM

MvxErrorCode Mvx_DevLoadConfig(MvxHandle a1, const char* a2) {
  // The lambda captures by reference, which works because Forward runs it before returning. An
  // axis handle with a null a2 gives MVX_ERR_INVALID_HANDLE, since the kind is tested before the
  // plain pointers; a device handle with a null a2 gives MVX_ERR_INVALID_INPUT_PARAM, and the
  // driver list is not searched.
  return Forward<kSlot_DevLoadConfig>(a1, kD | kM, {}, {a2}, {},
      [&](MvxFn_DevLoadConfig* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DevFwDownload(MvxHandle a1, uint32_t a2, uint32_t a3) {
  // kD | kM is 1 | 2 = 3, so device and master-ring handles pass, while an axis gives 4 & 3 = 0
  // and is refused. a2 and a3 are plain numbers, and no range is tested before the driver gets
  // them.
  return Forward<kSlot_DevFwDownload>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevFwDownload* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevWriteEEPROM(MvxHandle a1, uint16_t a2, uint16_t a3) {
  return Forward<kSlot_DevWriteEEPROM>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevWriteEEPROM* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevReadEEPROM(MvxHandle a1, uint16_t a2, void* a3) {
  // The lists are empty, so a null a3 goes on to the driver and its answer is the caller's answer.
  // A test added here would change the code returned for that case.
  return Forward<kSlot_DevReadEEPROM>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevReadEEPROM* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevReOpen(MvxHandle a1) {
  // kAny is 1 | 2 | 4 | 8 = 15, so every known handle kind but a cylinder (16) may name the
  // driver. The call does not touch the open count in the driver list, which Mvx_DevOpen raises
  // and Mvx_DevClose lowers.
  return Forward<kSlot_DevReOpen>(a1, kAny, {}, {}, {},
      [&](MvxFn_DevReOpen* fn) { return fn(a1); });
}

MvxErrorCode Mvx_CheckVersion(MvxHandle a1, uint32_t a2, void* a3) {
  return Forward<kSlot_CheckVersion>(a1, kD, {}, {}, {},
      [&](MvxFn_CheckVersion* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_GetLastError(MvxHandle a1) {
  // The front stores no error of its own. A refusal by the routing, such as MVX_ERR_INVALID_HANDLE
  // when no entry matches the handle's library name, comes back through the same return value as
  // the error the driver reports.
  return Forward<kSlot_GetLastError>(a1, kAny, {}, {}, {},
      [&](MvxFn_GetLastError* fn) { return fn(a1); });
}

MvxErrorCode Mvx_DevDownLoadDSPFrmWare_STP1(MvxHandle a1) {
  // Nothing here links the three STP calls: each is routed alone and no step is remembered, so the
  // order in which they are made is between the caller and the driver.
  return Forward<kSlot_DevDownLoadDSPFrmWare_STP1>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevDownLoadDSPFrmWare_STP1* fn) { return fn(a1); });
}

MvxErrorCode Mvx_DevDownLoadDSPFrmWare_STP2(MvxHandle a1, void* a2) {
  return Forward<kSlot_DevDownLoadDSPFrmWare_STP2>(a1, kD | kM, {}, {a2}, {},
      [&](MvxFn_DevDownLoadDSPFrmWare_STP2* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DevDownLoadDSPFrmWare_STP3(MvxHandle a1) {
  return Forward<kSlot_DevDownLoadDSPFrmWare_STP3>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevDownLoadDSPFrmWare_STP3* fn) { return fn(a1); });
}

MvxErrorCode Mvx_GetDSPFrmWareDwnLoadRate(MvxHandle a1, void* a2) {
  // The front does not hold the list's lock while the driver runs, so this call can be routed from
  // another thread while a download call is still inside the driver. Whether the driver allows
  // that is its own matter.
  return Forward<kSlot_GetDSPFrmWareDwnLoadRate>(a1, kD | kM, {}, {a2}, {},
      [&](MvxFn_GetDSPFrmWareDwnLoadRate* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DownLoadCPLD_ST1(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_DownLoadCPLD_ST1>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DownLoadCPLD_ST1* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DownLoadCPLD_ST2(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_DownLoadCPLD_ST2>(a1, kD | kM, {}, {a3}, {},
      [&](MvxFn_DownLoadCPLD_ST2* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_GetCPLDDownLoadRate(MvxHandle a1, void* a2) {
  return Forward<kSlot_GetCPLDDownLoadRate>(a1, kD | kM, {}, {a2}, {},
      [&](MvxFn_GetCPLDDownLoadRate* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DownLoadMCU_ST1(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_DownLoadMCU_ST1>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DownLoadMCU_ST1* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DownLoadMCU_ST2(MvxHandle a1, uint16_t a2, void* a3) {
  // The MCU calls repeat the checks of the CPLD calls but have slots of their own. A library that
  // lacks them answers MVX_ERR_FUNCTION_NOT_SUPPORTED here and may still offer the CPLD ones.
  return Forward<kSlot_DownLoadMCU_ST2>(a1, kD | kM, {}, {a3}, {},
      [&](MvxFn_DownLoadMCU_ST2* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_GetMCUDownLoadRate(MvxHandle a1, void* a2) {
  return Forward<kSlot_GetMCUDownLoadRate>(a1, kD | kM, {}, {a2}, {},
      [&](MvxFn_GetMCUDownLoadRate* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DevWriteEEPROM_Ex(MvxHandle a1, uint16_t a2, const uint32_t* a3, uint32_t a4, const uint32_t* a5, uint32_t a6) {
  // Both pointers are required whatever a4 and a6 say: a null a5 with a6 equal to 0 is still
  // MVX_ERR_INVALID_INPUT_PARAM. The numbers themselves are not looked at.
  return Forward<kSlot_DevWriteEEPROM_Ex>(a1, kD | kM, {}, {a3, a5}, {},
      [&](MvxFn_DevWriteEEPROM_Ex* fn) { return fn(a1, a2, a3, a4, a5, a6); });
}

MvxErrorCode Mvx_DevReadEEPROM_Ex(MvxHandle a1, uint16_t a2, const uint32_t* a3, uint32_t a4, uint32_t* a5, uint32_t a6) {
  return Forward<kSlot_DevReadEEPROM_Ex>(a1, kD | kM, {}, {a3, a5}, {},
      [&](MvxFn_DevReadEEPROM_Ex* fn) { return fn(a1, a2, a3, a4, a5, a6); });
}

// ---- Properties

MvxErrorCode Mvx_GetProperty(MvxHandle a1, uint32_t a2, void* a3, uint32_t* a4) {
  // The no_entry code is given here and in no other export of this group of forwarders: a handle
  // whose library has no entry yields MVX_ERR_FUNCTION_NOT_SUPPORTED instead of
  // MVX_ERR_INVALID_HANDLE, the same code as for a library without the function. Both pointers are
  // early, so a wrong kind of handle with a null a4 reports the pointer. ListDevice looks only at
  // whether the result is MVX_SUCCESS.
  return Forward<kSlot_GetProperty>(a1, kAny, {a3, a4}, {}, {},
      [&](MvxFn_GetProperty* fn) { return fn(a1, a2, a3, a4); }, MVX_ERR_FUNCTION_NOT_SUPPORTED);
}

MvxErrorCode Mvx_SetProperty(MvxHandle a1, uint32_t a2, const void* a3, uint32_t a4) {
  // The default for a missing entry applies here, so a handle with no entry gives
  // MVX_ERR_INVALID_HANDLE. a3 must not be null even when a4 is 0.
  return Forward<kSlot_SetProperty>(a1, kAny, {a3}, {}, {},
      [&](MvxFn_SetProperty* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_SetU32Property(MvxHandle a1, uint32_t a2, uint32_t a3) {
  // The new value is passed by value, so there is nothing to test but the handle. The typed
  // setters do not go through Mvx_SetProperty: a driver has to export each of them itself for it
  // to work.
  return Forward<kSlot_SetU32Property>(a1, kAny, {}, {}, {},
      [&](MvxFn_SetU32Property* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_SetI32Property(MvxHandle a1, uint32_t a2, int32_t a3) {
  return Forward<kSlot_SetI32Property>(a1, kAny, {}, {}, {},
      [&](MvxFn_SetI32Property* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_SetF64Property(MvxHandle a1, uint32_t a2, double a3) {
  return Forward<kSlot_SetF64Property>(a1, kAny, {}, {}, {},
      [&](MvxFn_SetF64Property* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_SetStringProperty(MvxHandle a1, uint32_t a2, const char* a3) {
  // a3 is early: a cylinder handle with a null string reports MVX_ERR_INVALID_INPUT_PARAM, and
  // with a real string MVX_ERR_INVALID_HANDLE.
  return Forward<kSlot_SetStringProperty>(a1, kAny, {a3}, {}, {},
      [&](MvxFn_SetStringProperty* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_GetU32Property(MvxHandle a1, uint32_t a2, uint32_t* a3) {
  // A typed getter has no length argument, unlike Mvx_GetProperty; the pointer's type fixes the
  // size, here four bytes. When the routing refuses, *a3 is not written.
  return Forward<kSlot_GetU32Property>(a1, kAny, {a3}, {}, {},
      [&](MvxFn_GetU32Property* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_GetI32Property(MvxHandle a1, uint32_t a2, int32_t* a3) {
  return Forward<kSlot_GetI32Property>(a1, kAny, {a3}, {}, {},
      [&](MvxFn_GetI32Property* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_GetF64Property(MvxHandle a1, uint32_t a2, double* a3) {
  return Forward<kSlot_GetF64Property>(a1, kAny, {a3}, {}, {},
      [&](MvxFn_GetF64Property* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_GetStringProperty(MvxHandle a1, uint32_t a2, char* a3) {
  // No size is passed, so the front cannot bound the text the driver writes; the caller's buffer
  // has to be large enough for the property asked for.
  return Forward<kSlot_GetStringProperty>(a1, kAny, {a3}, {}, {},
      [&](MvxFn_GetStringProperty* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_GetChannelProperty(MvxHandle a1, uint32_t a2, uint32_t a3, void* a4) {
  // The answer comes back through void *, so its type depends on the driver and the compiler
  // cannot check the caller's variable against it.
  return Forward<kSlot_GetChannelProperty>(a1, kAny, {a4}, {}, {},
      [&](MvxFn_GetChannelProperty* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_GetMultiChannelProperty(MvxHandle a1, uint32_t a2, uint32_t a3, uint32_t a4, void* a5) {
  return Forward<kSlot_GetMultiChannelProperty>(a1, kAny, {a5}, {}, {},
      [&](MvxFn_GetMultiChannelProperty* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_SetChannelProperty(MvxHandle a1, uint32_t a2, uint32_t a3, double a4) {
  return Forward<kSlot_SetChannelProperty>(a1, kAny, {}, {}, {},
      [&](MvxFn_SetChannelProperty* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_SetMultiChannelProperty(MvxHandle a1, uint32_t a2, uint32_t a3, uint32_t a4, void* a5) {
  // a5 is in none of the lists, so a null one is passed on, while Mvx_GetMultiChannelProperty
  // refuses it before the handle's kind is even tested.
  return Forward<kSlot_SetMultiChannelProperty>(a1, kAny, {}, {}, {},
      [&](MvxFn_SetMultiChannelProperty* fn) { return fn(a1, a2, a3, a4, a5); });
}

// ---- Device latch and compare

MvxErrorCode Mvx_DevEnableLTC(MvxHandle a1, uint16_t a2, uint16_t a3) {
  // From here to Mvx_DevGetCmpFlag the calls take kD only: a master-ring handle gets
  // MVX_ERR_INVALID_HANDLE without a search of the driver list. No pointer is tested in this
  // section, so once a handle is routed to a driver that has the function, the driver decides
  // everything else.
  return Forward<kSlot_DevEnableLTC>(a1, kD, {}, {}, {},
      [&](MvxFn_DevEnableLTC* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevLTCSaftyDist(MvxHandle a1, uint16_t a2, double a3) {
  // The spelling Safty is shared by the export, the slot and the function type. A rename has to
  // touch all of them together, and callers bind to the exported name.
  return Forward<kSlot_DevLTCSaftyDist>(a1, kD, {}, {}, {},
      [&](MvxFn_DevLTCSaftyDist* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevEnableCmp(MvxHandle a1, uint16_t a2, uint16_t a3) {
  return Forward<kSlot_DevEnableCmp>(a1, kD, {}, {}, {},
      [&](MvxFn_DevEnableCmp* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevLtcLinkCmp(MvxHandle a1, void* a2, uint16_t a3, uint16_t a4, uint16_t a5, void* a6) {
  // a2 and a6 are both void * and stand on either side of three 16-bit numbers. The compiler
  // cannot notice if the two pointers are swapped in the lambda, so keep the order a1 to a6.
  return Forward<kSlot_DevLtcLinkCmp>(a1, kD, {}, {}, {},
      [&](MvxFn_DevLtcLinkCmp* fn) { return fn(a1, a2, a3, a4, a5, a6); });
}

MvxErrorCode Mvx_DevGetLtcLinkCmpStatus(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_DevGetLtcLinkCmpStatus>(a1, kD, {}, {}, {},
      [&](MvxFn_DevGetLtcLinkCmpStatus* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevSetCmp(MvxHandle a1, uint16_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6, uint32_t a7) {
  return Forward<kSlot_DevSetCmp>(a1, kD, {}, {}, {},
      [&](MvxFn_DevSetCmp* fn) { return fn(a1, a2, a3, a4, a5, a6, a7); });
}

MvxErrorCode Mvx_DevSetCmpDO(MvxHandle a1, uint16_t a2, uint16_t a3) {
  return Forward<kSlot_DevSetCmpDO>(a1, kD, {}, {}, {},
      [&](MvxFn_DevSetCmpDO* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevSetCmpData(MvxHandle a1, uint16_t a2, double a3) {
  return Forward<kSlot_DevSetCmpData>(a1, kD, {}, {}, {},
      [&](MvxFn_DevSetCmpData* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevGetCmpData(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_DevGetCmpData>(a1, kD, {}, {}, {},
      [&](MvxFn_DevGetCmpData* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevEnableCmpFIFO(MvxHandle a1, uint16_t a2, uint16_t a3) {
  // Enabling, counting and resetting the FIFO are separate routings. Another thread may get in
  // between them, since the list's lock is held only for each lookup.
  return Forward<kSlot_DevEnableCmpFIFO>(a1, kD, {}, {}, {},
      [&](MvxFn_DevEnableCmpFIFO* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevGetCmpFIFOCount(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_DevGetCmpFIFOCount>(a1, kD, {}, {}, {},
      [&](MvxFn_DevGetCmpFIFOCount* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevResetCmpFIFO(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_DevResetCmpFIFO>(a1, kD, {}, {}, {},
      [&](MvxFn_DevResetCmpFIFO* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DevSetLTCInPol(MvxHandle a1, uint16_t a2, uint16_t a3) {
  return Forward<kSlot_DevSetLTCInPol>(a1, kD, {}, {}, {},
      [&](MvxFn_DevSetLTCInPol* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevSetLTCInEdge(MvxHandle a1, uint16_t a2, uint16_t a3) {
  return Forward<kSlot_DevSetLTCInEdge>(a1, kD, {}, {}, {},
      [&](MvxFn_DevSetLTCInEdge* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevGetLTCData(MvxHandle a1, uint16_t a2, void* a3, void* a4) {
  return Forward<kSlot_DevGetLTCData>(a1, kD, {}, {}, {},
      [&](MvxFn_DevGetLTCData* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_DevGetLTCFlag(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_DevGetLTCFlag>(a1, kD, {}, {}, {},
      [&](MvxFn_DevGetLTCFlag* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevResetLTC(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_DevResetLTC>(a1, kD, {}, {}, {},
      [&](MvxFn_DevResetLTC* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DevResetCmpFlag(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_DevResetCmpFlag>(a1, kD, {}, {}, {},
      [&](MvxFn_DevResetCmpFlag* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DevResetCmpData(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_DevResetCmpData>(a1, kD, {}, {}, {},
      [&](MvxFn_DevResetCmpData* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DevGetCmpFlag(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_DevGetCmpFlag>(a1, kD, {}, {}, {},
      [&](MvxFn_DevGetCmpFlag* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevMultiTrigSetPWMTableOnTime(MvxHandle a1, void* a2, uint32_t a3) {
  // The kind set widens to kD | kM for this call and the three after it, so a master-ring handle
  // passes as well.
  return Forward<kSlot_DevMultiTrigSetPWMTableOnTime>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevMultiTrigSetPWMTableOnTime* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevMutiTrigSetCmpDO(MvxHandle a1, uint32_t a2) {
  return Forward<kSlot_DevMutiTrigSetCmpDO>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevMutiTrigSetCmpDO* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DevMutiTrigForceCmpOut(MvxHandle a1, uint32_t a2) {
  return Forward<kSlot_DevMutiTrigForceCmpOut>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevMutiTrigForceCmpOut* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DevDownloadScanData(MvxHandle a1, void* a2, uint32_t a3) {
  // The front does not copy the data: the driver gets the caller's own pointer, so the memory has
  // to stay unchanged at least until the call returns. a3 is not compared with it.
  return Forward<kSlot_DevDownloadScanData>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevDownloadScanData* fn) { return fn(a1, a2, a3); });
}

// ---- Events and mailbox

MvxErrorCode Mvx_DevEnableEvent(MvxHandle a1, uint32_t a2) {
  return Forward<kSlot_DevEnableEvent>(a1, kAny, {}, {}, {},
      [&](MvxFn_DevEnableEvent* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DevCheckEvent(MvxHandle a1, void* a2, uint32_t a3) {
  // If the driver waits in this function, only the calling thread waits: the lookup has already
  // released the list's lock, and other threads can open, close and forward meanwhile.
  return Forward<kSlot_DevCheckEvent>(a1, kAny, {}, {}, {},
      [&](MvxFn_DevCheckEvent* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_CheckMotionEvent(MvxHandle a1, uint32_t* a2, uint32_t* a3, uint32_t a4, uint32_t a5, uint32_t a6) {
  // Mvx_CancelCheckEvent can be routed from another thread while this call is inside the driver,
  // since it finds its function without needing anything held here. a2 and a3 are passed on
  // untested.
  return Forward<kSlot_CheckMotionEvent>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_CheckMotionEvent* fn) { return fn(a1, a2, a3, a4, a5, a6); });
}

MvxErrorCode Mvx_EnableMotionEvent(MvxHandle a1, const uint32_t* a2, const uint32_t* a3, uint32_t a4, uint32_t a5) {
  return Forward<kSlot_EnableMotionEvent>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_EnableMotionEvent* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_CancelCheckEvent(MvxHandle a1) {
  // The front keeps no record of a waiting call, so a cancel with nothing waiting is forwarded
  // like any other and its result is the driver's.
  return Forward<kSlot_CancelCheckEvent>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_CancelCheckEvent* fn) { return fn(a1); });
}

MvxErrorCode Mvx_DevEnableMotionEvent(MvxHandle a1, void* a2, void* a3, uint32_t a4, uint32_t a5) {
  return Forward<kSlot_DevEnableMotionEvent>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevEnableMotionEvent* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_DevEnableEvent_All(MvxHandle a1, void* a2, void* a3, void* a4, uint32_t a5, uint32_t a6) {
  // The _All pair takes kD only, while the motion event calls above also take a master-ring
  // handle.
  return Forward<kSlot_DevEnableEvent_All>(a1, kD, {}, {}, {},
      [&](MvxFn_DevEnableEvent_All* fn) { return fn(a1, a2, a3, a4, a5, a6); });
}

MvxErrorCode Mvx_DevCheckEvent_All(MvxHandle a1, void* a2, void* a3, void* a4, uint32_t a5, uint32_t a6, uint32_t a7) {
  return Forward<kSlot_DevCheckEvent_All>(a1, kD, {}, {}, {},
      [&](MvxFn_DevCheckEvent_All* fn) { return fn(a1, a2, a3, a4, a5, a6, a7); });
}

MvxErrorCode Mvx_EnableEventCallBack(MvxHandle a1) {
  // Enabling and registering are independent here: the front does not check that
  // Mvx_RegCallBackFunc came first.
  return Forward<kSlot_EnableEventCallBack>(a1, kD, {}, {}, {},
      [&](MvxFn_EnableEventCallBack* fn) { return fn(a1); });
}

MvxErrorCode Mvx_RegCallBackFunc(MvxHandle a1, void* a2, void* a3) {
  // kD | kA | kG is 1 | 4 | 8 = 13, a set no other export here uses: 2 & 13 is 0, so a master-ring
  // handle is refused while device, axis and group pass. The front keeps neither pointer; whatever
  // a2 and a3 point to must live as long as the driver needs it.
  return Forward<kSlot_RegCallBackFunc>(a1, kD | kA | kG, {}, {}, {},
      [&](MvxFn_RegCallBackFunc* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevWriteMailBox(MvxHandle a1, uint16_t a2, uint32_t a3, uint32_t a4, const uint32_t* a5) {
  // a5 is const in the write and writable in the read below, and neither is tested. An axis or
  // group handle will do as well as a device: for the lookup it merely names the library.
  return Forward<kSlot_DevWriteMailBox>(a1, kAny, {}, {}, {},
      [&](MvxFn_DevWriteMailBox* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_DevReadMailBox(MvxHandle a1, uint16_t a2, uint32_t a3, uint32_t a4, uint32_t* a5) {
  return Forward<kSlot_DevReadMailBox>(a1, kAny, {}, {}, {},
      [&](MvxFn_DevReadMailBox* fn) { return fn(a1, a2, a3, a4, a5); });
}

// ---- Master ring, slaves and maps

MvxErrorCode Mvx_LoadENI(MvxHandle a1, void* a2) {
  // The calls from here to Mvx_DevGetErrorTable take kAny, so an axis or group handle gets as far
  // as the driver, while the Mvx_Mas calls further down take a master-ring handle alone.
  return Forward<kSlot_LoadENI>(a1, kAny, {}, {}, {},
      [&](MvxFn_LoadENI* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DevGetMasInfo(MvxHandle a1, void* a2, void* a3, void* a4) {
  return Forward<kSlot_DevGetMasInfo>(a1, kAny, {}, {}, {},
      [&](MvxFn_DevGetMasInfo* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_DevGetSlaveDataCnt(MvxHandle a1, uint16_t a2, uint16_t a3, uint8_t a4, void* a5) {
  // a4 is only eight bits wide: a caller's 256 becomes 0 by the implicit conversion before this
  // body runs.
  return Forward<kSlot_DevGetSlaveDataCnt>(a1, kAny, {}, {}, {},
      [&](MvxFn_DevGetSlaveDataCnt* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_DevSaveMapFile(MvxHandle a1, void* a2) {
  return Forward<kSlot_DevSaveMapFile>(a1, kAny, {}, {}, {},
      [&](MvxFn_DevSaveMapFile* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DevLoadMapFile(MvxHandle a1, void* a2) {
  return Forward<kSlot_DevLoadMapFile>(a1, kAny, {}, {}, {},
      [&](MvxFn_DevLoadMapFile* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DevUpLoadMapInfo(MvxHandle a1, uint16_t a2, void* a3, void* a4) {
  // a4 is a pointer here and a number in Mvx_DevDownLoadMapInfo, so the two calls cannot share one
  // argument list.
  return Forward<kSlot_DevUpLoadMapInfo>(a1, kAny, {}, {}, {},
      [&](MvxFn_DevUpLoadMapInfo* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_DevDownLoadMapInfo(MvxHandle a1, uint16_t a2, void* a3, uint32_t a4) {
  return Forward<kSlot_DevDownLoadMapInfo>(a1, kAny, {}, {}, {},
      [&](MvxFn_DevDownLoadMapInfo* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_DevGetSlaveInfo(MvxHandle a1, uint16_t a2, uint16_t a3, void* a4) {
  return Forward<kSlot_DevGetSlaveInfo>(a1, kAny, {}, {}, {},
      [&](MvxFn_DevGetSlaveInfo* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_DevGetModuleInfo(MvxHandle a1, uint16_t a2, uint16_t a3, void* a4, void* a5) {
  return Forward<kSlot_DevGetModuleInfo>(a1, kAny, {}, {}, {},
      [&](MvxFn_DevGetModuleInfo* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_DevGetSlaveStates(MvxHandle a1, uint16_t a2, uint16_t a3, void* a4) {
  return Forward<kSlot_DevGetSlaveStates>(a1, kAny, {}, {}, {},
      [&](MvxFn_DevGetSlaveStates* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_DevGetComStatus(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_DevGetComStatus>(a1, kAny, {}, {}, {},
      [&](MvxFn_DevGetComStatus* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DevGetErrorTable(MvxHandle a1, uint16_t a2, void* a3, void* a4) {
  return Forward<kSlot_DevGetErrorTable>(a1, kAny, {}, {}, {},
      [&](MvxFn_DevGetErrorTable* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_MasStartRing(MvxHandle a1, uint16_t a2) {
  // ScanRingModules calls this for rings 0 and 1 in turn and skips a ring whose start fails. a2 is
  // not range-checked, so a ring number of 2 is passed on too.
  return Forward<kSlot_MasStartRing>(a1, kM, {}, {}, {},
      [&](MvxFn_MasStartRing* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_MasStopRing(MvxHandle a1, uint16_t a2) {
  // Stopping is not implied by anything in the front: Mvx_DevClose hands the close to the driver
  // and sends no stop of its own first.
  return Forward<kSlot_MasStopRing>(a1, kM, {}, {}, {},
      [&](MvxFn_MasStopRing* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_MasResetRing(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_MasResetRing>(a1, kM, {}, {}, {},
      [&](MvxFn_MasResetRing* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_MasTrigOut(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_MasTrigOut>(a1, kM, {}, {}, {},
      [&](MvxFn_MasTrigOut* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_MasGetComStatus(MvxHandle a1, uint16_t a2, void* a3) {
  // The device listing polls this up to 1001 times per ring, sleeping a millisecond before each
  // try, and gives a uint16_t as a3, where it takes 1 as up and 4 as failed. Each poll repeats the
  // handle checks and the lookup under the list's lock.
  return Forward<kSlot_MasGetComStatus>(a1, kM, {}, {}, {},
      [&](MvxFn_MasGetComStatus* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_MasGetRingStatus(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_MasGetRingStatus>(a1, kM, {}, {}, {},
      [&](MvxFn_MasGetRingStatus* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_MasGetErrorTable(MvxHandle a1, uint16_t a2, void* a3, void* a4) {
  return Forward<kSlot_MasGetErrorTable>(a1, kM, {}, {}, {},
      [&](MvxFn_MasGetErrorTable* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_MasGetComCyclicTime(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_MasGetComCyclicTime>(a1, kM, {}, {}, {},
      [&](MvxFn_MasGetComCyclicTime* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_MasGetActiveTable(MvxHandle a1, uint16_t a2, void* a3, void* a4) {
  // ScanRingModules passes two zeroed uint32_t words as a3 and a uint32_t holding 2 as a4, then
  // reads slave s from bit s % 32 of word s / 32: slave 37 is bit 5 of word 1. On a failure it
  // clears both words and lists no slave.
  return Forward<kSlot_MasGetActiveTable>(a1, kM, {}, {}, {},
      [&](MvxFn_MasGetActiveTable* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_MasGetSlaveInfo(MvxHandle a1, uint16_t a2, uint16_t a3, void* a4) {
  // The listing passes a uint32_t as a4 and uses it as the module type. When this call fails, the
  // slave is still listed, with 0xFFFFFFFF as its type and therefore an empty name.
  return Forward<kSlot_MasGetSlaveInfo>(a1, kM, {}, {}, {},
      [&](MvxFn_MasGetSlaveInfo* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_MasGetDataCyclicTime(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_MasGetDataCyclicTime>(a1, kM, {}, {}, {},
      [&](MvxFn_MasGetDataCyclicTime* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_MasLogComStatus(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_MasLogComStatus>(a1, kM, {}, {}, {},
      [&](MvxFn_MasLogComStatus* fn) { return fn(a1, a2); });
}

// ---- CAM tables and data sampling

MvxErrorCode Mvx_DevLoadCAMTableFile(MvxHandle a1, const char* a2, uint32_t a3, uint32_t* a4, uint32_t* a5) {
  // None of the three pointers is tested, in contrast to the text argument of Mvx_DevLoadConfig;
  // the driver's answer decides what a null one means.
  return Forward<kSlot_DevLoadCAMTableFile>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevLoadCAMTableFile* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_DevDownloadCAMTable(MvxHandle a1, uint32_t a2, const double* a3, const double* a4, const double* a5, const double* a6, uint32_t a7) {
  // All four arrays are required, even if the caller has no use for one or a7 is 0: one null
  // pointer ends the call with MVX_ERR_INVALID_INPUT_PARAM. They share one type, so their order in
  // the lambda is not guarded by the compiler.
  return Forward<kSlot_DevDownloadCAMTable>(a1, kD | kM, {}, {a3, a4, a5, a6}, {},
      [&](MvxFn_DevDownloadCAMTable* fn) { return fn(a1, a2, a3, a4, a5, a6, a7); });
}

MvxErrorCode Mvx_DevDownloadCAMTable_New(MvxHandle a1, uint32_t a2, void* a3, void* a4, void* a5, uint32_t a6) {
  // The _New form has three pointers against four and tests none of them. The front does not fall
  // back from one form to the other, and a library may lack either.
  return Forward<kSlot_DevDownloadCAMTable_New>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevDownloadCAMTable_New* fn) { return fn(a1, a2, a3, a4, a5, a6); });
}

MvxErrorCode Mvx_DevConfigCAMTable(MvxHandle a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5) {
  return Forward<kSlot_DevConfigCAMTable>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevConfigCAMTable* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_DevConfigCAMTable_New(MvxHandle a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5) {
  return Forward<kSlot_DevConfigCAMTable_New>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevConfigCAMTable_New* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_DevMDaqConfig(MvxHandle a1, uint16_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6, uint32_t a7) {
  return Forward<kSlot_DevMDaqConfig>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevMDaqConfig* fn) { return fn(a1, a2, a3, a4, a5, a6, a7); });
}

MvxErrorCode Mvx_DevMDaqGetConfig(MvxHandle a1, uint16_t a2, uint32_t* a3, uint32_t* a4, uint32_t* a5, uint32_t* a6, uint32_t* a7) {
  // The five pointers are not tested for null, while the status and data calls below do test
  // theirs. Whether a caller may leave one out is therefore up to the driver.
  return Forward<kSlot_DevMDaqGetConfig>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevMDaqGetConfig* fn) { return fn(a1, a2, a3, a4, a5, a6, a7); });
}

MvxErrorCode Mvx_DevMDaqStart(MvxHandle a1) {
  return Forward<kSlot_DevMDaqStart>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevMDaqStart* fn) { return fn(a1); });
}

MvxErrorCode Mvx_DevMDaqStop(MvxHandle a1) {
  return Forward<kSlot_DevMDaqStop>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevMDaqStop* fn) { return fn(a1); });
}

MvxErrorCode Mvx_DevMDaqReset(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_DevMDaqReset>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DevMDaqReset* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DevMDaqGetStatus(MvxHandle a1, uint16_t a2, uint16_t* a3, uint8_t* a4) {
  // Both results are required. a3 and a4 differ in width, 16 bits against 8, so a swap in the
  // lambda would not compile.
  return Forward<kSlot_DevMDaqGetStatus>(a1, kD | kM, {}, {a3, a4}, {},
      [&](MvxFn_DevMDaqGetStatus* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_DevMDaqGetData(MvxHandle a1, uint16_t a2, uint16_t a3, uint16_t a4, uint32_t* a5) {
  return Forward<kSlot_DevMDaqGetData>(a1, kD | kM, {}, {a5}, {},
      [&](MvxFn_DevMDaqGetData* fn) { return fn(a1, a2, a3, a4, a5); });
}

// ---- Axes

MvxErrorCode Mvx_AxOpen(MvxHandle a1, uint16_t a2, MvxHandle* a3) {
  // a3 is early, so a null a3 is reported even when a1 is of the wrong kind. Later axis calls look
  // the driver up by the library name in the axis handle's own record, not through a1. The open
  // count is not raised by an axis: once the last device of the library is closed its entry is
  // gone, and axis handles can no longer be routed.
  return Forward<kSlot_AxOpen>(a1, kD | kM, {a3}, {}, {},
      [&](MvxFn_AxOpen* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxClose(MvxHandle* a1) {
  // This must come before *a1 is read below. A null address gives MVX_ERR_INVALID_INPUT_PARAM, a
  // null handle behind it MVX_ERR_INVALID_HANDLE.
  if (a1 == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  // The routing works on *a1, but the driver receives the address a1, so it can change the
  // caller's handle. The tag and the name are read before the call; nothing here reads the record
  // after it.
  return Forward<kSlot_AxClose>(*a1, kA, {}, {}, {},
      [&](MvxFn_AxClose* fn) { return fn(a1); });
}

MvxErrorCode Mvx_AxSetSvOn(MvxHandle a1, uint32_t a2) {
  // kA is the kind of both tag 0xF2 and tag 0xF4, so an axis that has joined a group still passes
  // this test; whether it may be driven alone is for the driver to say.
  return Forward<kSlot_AxSetSvOn>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSetSvOn* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxResetAlm(MvxHandle a1, uint32_t a2) {
  return Forward<kSlot_AxResetAlm>(a1, kA, {}, {}, {},
      [&](MvxFn_AxResetAlm* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxSetErcOn(MvxHandle a1, uint32_t a2) {
  return Forward<kSlot_AxSetErcOn>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSetErcOn* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxMoveRel(MvxHandle a1, double a2) {
  // The distance is not tested for range, sign or NaN. The front adds no scaling, so the units are
  // those the driver uses.
  return Forward<kSlot_AxMoveRel>(a1, kA, {}, {}, {},
      [&](MvxFn_AxMoveRel* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxMoveAbs(MvxHandle a1, double a2) {
  // Relative and absolute moves take the same argument types and differ here in slot and type
  // name. Crossing both would send the wrong sort of move with no error from the routing.
  return Forward<kSlot_AxMoveAbs>(a1, kA, {}, {}, {},
      [&](MvxFn_AxMoveAbs* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxMoveRel_EC(MvxHandle a1, double a2) {
  // The _EC moves are functions of their own in the driver table. A library without them answers
  // MVX_ERR_FUNCTION_NOT_SUPPORTED; the front does not fall back on the plain move.
  return Forward<kSlot_AxMoveRel_EC>(a1, kA, {}, {}, {},
      [&](MvxFn_AxMoveRel_EC* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxMoveAbs_EC(MvxHandle a1, double a2) {
  return Forward<kSlot_AxMoveAbs_EC>(a1, kA, {}, {}, {},
      [&](MvxFn_AxMoveAbs_EC* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxPhaseAx(MvxHandle a1, double a2, double a3, double a4, double a5) {
  return Forward<kSlot_AxPhaseAx>(a1, kA, {}, {}, {},
      [&](MvxFn_AxPhaseAx* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_AxChangeVelEx(MvxHandle a1, double a2, double a3, double a4) {
  return Forward<kSlot_AxChangeVelEx>(a1, kA, {}, {}, {},
      [&](MvxFn_AxChangeVelEx* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_AxChangeVelExByRate(MvxHandle a1, uint32_t a2, double a3, double a4) {
  // a2 is an unsigned whole number, so a fraction is cut off by the conversion at the call: 12.7
  // arrives as 12.
  return Forward<kSlot_AxChangeVelExByRate>(a1, kA, {}, {}, {},
      [&](MvxFn_AxChangeVelExByRate* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_AxStopDecEx(MvxHandle a1, double a2) {
  return Forward<kSlot_AxStopDecEx>(a1, kA, {}, {}, {},
      [&](MvxFn_AxStopDecEx* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxMoveVel(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_AxMoveVel>(a1, kA, {}, {}, {},
      [&](MvxFn_AxMoveVel* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxChangeVel(MvxHandle a1, double a2) {
  return Forward<kSlot_AxChangeVel>(a1, kA, {}, {}, {},
      [&](MvxFn_AxChangeVel* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxChangeVelByRate(MvxHandle a1, uint32_t a2) {
  return Forward<kSlot_AxChangeVelByRate>(a1, kA, {}, {}, {},
      [&](MvxFn_AxChangeVelByRate* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxChangePos(MvxHandle a1, double a2) {
  return Forward<kSlot_AxChangePos>(a1, kA, {}, {}, {},
      [&](MvxFn_AxChangePos* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxStopDec(MvxHandle a1) {
  return Forward<kSlot_AxStopDec>(a1, kA, {}, {}, {},
      [&](MvxFn_AxStopDec* fn) { return fn(a1); });
}

MvxErrorCode Mvx_AxStopEmg(MvxHandle a1) {
  // This stop goes through the same checks as the other axis calls. It may wait for the list's
  // lock while another thread looks up, links or frees an entry, but not for a driver function to
  // end, because no driver function is called with that lock held.
  return Forward<kSlot_AxStopEmg>(a1, kA, {}, {}, {},
      [&](MvxFn_AxStopEmg* fn) { return fn(a1); });
}

MvxErrorCode Mvx_AxResetError(MvxHandle a1) {
  return Forward<kSlot_AxResetError>(a1, kA, {}, {}, {},
      [&](MvxFn_AxResetError* fn) { return fn(a1); });
}

MvxErrorCode Mvx_AxHomeEx(MvxHandle a1, uint32_t a2) {
  return Forward<kSlot_AxHomeEx>(a1, kA, {}, {}, {},
      [&](MvxFn_AxHomeEx* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxHome(MvxHandle a1, uint32_t a2, uint32_t a3) {
  // Mvx_AxHomeEx, this call and Mvx_AxMoveHome stand side by side. The last two have the same
  // argument types, so a body copied between them compiles even with the old slot.
  return Forward<kSlot_AxHome>(a1, kA, {}, {}, {},
      [&](MvxFn_AxHome* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxMoveHome(MvxHandle a1, uint32_t a2, uint32_t a3) {
  return Forward<kSlot_AxMoveHome>(a1, kA, {}, {}, {},
      [&](MvxFn_AxMoveHome* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxGetState(MvxHandle a1, uint16_t* a2) {
  // As in the other axis getters of this section, a null result pointer is left to the driver. The
  // handle is still tested first, so a bad handle does not lead to a driver call.
  return Forward<kSlot_AxGetState>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetState* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxGetMotionIO(MvxHandle a1, uint32_t* a2) {
  return Forward<kSlot_AxGetMotionIO>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetMotionIO* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxGetMotionStatus(MvxHandle a1, uint32_t* a2) {
  return Forward<kSlot_AxGetMotionStatus>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetMotionStatus* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxGetCmdPosition(MvxHandle a1, double* a2) {
  // The front does not keep the position, so each read goes to the driver. Two getters called in a
  // row may therefore give values that belong to different moments.
  return Forward<kSlot_AxGetCmdPosition>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetCmdPosition* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxSetCmdPosition(MvxHandle a1, double a2) {
  return Forward<kSlot_AxSetCmdPosition>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSetCmdPosition* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxGetActualPosition(MvxHandle a1, double* a2) {
  return Forward<kSlot_AxGetActualPosition>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetActualPosition* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxSetActualPosition(MvxHandle a1, double a2) {
  return Forward<kSlot_AxSetActualPosition>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSetActualPosition* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxGetMachPosition(MvxHandle a1, double* a2) {
  return Forward<kSlot_AxGetMachPosition>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetMachPosition* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxGetLagCounter(MvxHandle a1, void* a2) {
  // a2 is void *: any pointer to writable data is taken without a cast, so a wrong element type is
  // not noticed by the compiler, unlike in the double * getters.
  return Forward<kSlot_AxGetLagCounter>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetLagCounter* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxGetCmdVelocity(MvxHandle a1, double* a2) {
  return Forward<kSlot_AxGetCmdVelocity>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetCmdVelocity* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxGetActVelocity(MvxHandle a1, void* a2) {
  return Forward<kSlot_AxGetActVelocity>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetActVelocity* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxSetCmpData(MvxHandle a1, double a2) {
  return Forward<kSlot_AxSetCmpData>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSetCmpData* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxGetCmpData(MvxHandle a1, double* a2) {
  return Forward<kSlot_AxGetCmpData>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetCmpData* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxSetPWMTableOnTime(MvxHandle a1, void* a2, uint32_t a3) {
  return Forward<kSlot_AxSetPWMTableOnTime>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSetPWMTableOnTime* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxGetPWMOutState(MvxHandle a1, void* a2) {
  return Forward<kSlot_AxGetPWMOutState>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetPWMOutState* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxPWMOut(MvxHandle a1, uint32_t a2, uint32_t a3) {
  return Forward<kSlot_AxPWMOut>(a1, kA, {}, {}, {},
      [&](MvxFn_AxPWMOut* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxSetCmpTable(MvxHandle a1, const double* a2, int32_t a3) {
  // a3 is signed, unlike the last argument of Mvx_AxLoadPVTTable, and a negative value is passed
  // on as it is.
  return Forward<kSlot_AxSetCmpTable>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSetCmpTable* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxSetCmpAuto(MvxHandle a1, double a2, double a3, double a4) {
  return Forward<kSlot_AxSetCmpAuto>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSetCmpAuto* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_AxGetCmpTableStatus(MvxHandle a1, void* a2, void* a3) {
  return Forward<kSlot_AxGetCmpTableStatus>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetCmpTableStatus* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxSetExtDrive(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_AxSetExtDrive>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSetExtDrive* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxSimStartSuspendVel(MvxHandle a1, uint16_t a2) {
  // Nothing in the front remembers which axes were prepared by the three SimStartSuspend calls.
  // Mvx_AxSimStart names one axis, and what else starts with it is known to the driver alone.
  return Forward<kSlot_AxSimStartSuspendVel>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSimStartSuspendVel* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxSimStartSuspendAbs(MvxHandle a1, double a2) {
  return Forward<kSlot_AxSimStartSuspendAbs>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSimStartSuspendAbs* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxSimStartSuspendRel(MvxHandle a1, double a2) {
  return Forward<kSlot_AxSimStartSuspendRel>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSimStartSuspendRel* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxSimStart(MvxHandle a1) {
  return Forward<kSlot_AxSimStart>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSimStart* fn) { return fn(a1); });
}

MvxErrorCode Mvx_AxSimStop(MvxHandle a1) {
  return Forward<kSlot_AxSimStop>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSimStop* fn) { return fn(a1); });
}

MvxErrorCode Mvx_AxMoveImpose(MvxHandle a1, double a2, double a3) {
  return Forward<kSlot_AxMoveImpose>(a1, kA, {}, {}, {},
      [&](MvxFn_AxMoveImpose* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxGetLatchData(MvxHandle a1, uint32_t a2, double* a3) {
  return Forward<kSlot_AxGetLatchData>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetLatchData* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxGetLatchFlag(MvxHandle a1, uint8_t* a2) {
  return Forward<kSlot_AxGetLatchFlag>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetLatchFlag* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxTriggerLatch(MvxHandle a1) {
  return Forward<kSlot_AxTriggerLatch>(a1, kA, {}, {}, {},
      [&](MvxFn_AxTriggerLatch* fn) { return fn(a1); });
}

MvxErrorCode Mvx_AxResetLatch(MvxHandle a1) {
  return Forward<kSlot_AxResetLatch>(a1, kA, {}, {}, {},
      [&](MvxFn_AxResetLatch* fn) { return fn(a1); });
}

MvxErrorCode Mvx_AxSetCmdPosi_Pulse(MvxHandle a1, int32_t a2) {
  return Forward<kSlot_AxSetCmdPosi_Pulse>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSetCmdPosi_Pulse* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxSpecialDiSetBit(MvxHandle a1, uint16_t a2, uint8_t a3) {
  return Forward<kSlot_AxSpecialDiSetBit>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSpecialDiSetBit* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxCamInAx(MvxHandle a1, MvxHandle a2, double a3, double a4, double a5, double a6, uint32_t a7, uint32_t a8) {
  // Both handles are tested for null before either tag is read, because HasKind reads through its
  // pointer. Forward checks one handle only, so the two-handle exports make their own tests and
  // then use ForwardTo.
  if (a1 == nullptr || a2 == nullptr) return MVX_ERR_INVALID_HANDLE;
  // Each handle must be an axis of either tag. A group in the place of a2 gives 8 & 4 = 0 and ends
  // in MVX_ERR_INVALID_HANDLE, the same code as for a null handle, so a caller cannot tell which
  // of the two was wrong.
  if (!HasKind(a1, kA) || !HasKind(a2, kA)) return MVX_ERR_INVALID_HANDLE;
  // The library is the one named in the record of a1; the name in a2's record is not read here.
  // ForwardTo makes no handle tests of its own, so it must stay behind the two lines above.
  return ForwardTo<kSlot_AxCamInAx>(a1, {}, [&](MvxFn_AxCamInAx* fn) { return fn(a1, a2, a3, a4, a5, a6, a7, a8); });
}

MvxErrorCode Mvx_AxCamInAx_New(MvxHandle a1, MvxHandle a2, uint32_t a3, double a4, double a5, uint32_t a6, uint32_t a7, uint32_t a8, uint32_t a9, uint32_t a10) {
  // Same guard as in Mvx_AxCamInAx. It is repeated rather than shared, so a change to the rule has
  // to be made in each two-handle export.
  if (a1 == nullptr || a2 == nullptr) return MVX_ERR_INVALID_HANDLE;
  if (!HasKind(a1, kA) || !HasKind(a2, kA)) return MVX_ERR_INVALID_HANDLE;
  return ForwardTo<kSlot_AxCamInAx_New>(a1, {}, [&](MvxFn_AxCamInAx_New* fn) { return fn(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10); });
}

MvxErrorCode Mvx_AxGearInAx(MvxHandle a1, MvxHandle a2, int32_t a3, int32_t a4, uint32_t a5, uint32_t a6) {
  if (a1 == nullptr || a2 == nullptr) return MVX_ERR_INVALID_HANDLE;
  if (!HasKind(a1, kA) || !HasKind(a2, kA)) return MVX_ERR_INVALID_HANDLE;
  return ForwardTo<kSlot_AxGearInAx>(a1, {}, [&](MvxFn_AxGearInAx* fn) { return fn(a1, a2, a3, a4, a5, a6); });
}

MvxErrorCode Mvx_AxTangentInGp(MvxHandle a1, MvxHandle a2, const int16_t* a3, uint8_t a4, uint16_t a5) {
  if (a1 == nullptr || a2 == nullptr) return MVX_ERR_INVALID_HANDLE;
  // An axis is paired with a group here: a1 must have kind 4 and a2 kind 8. With the two swapped,
  // the first test gives 8 & 4 = 0 and the call ends.
  if (!HasKind(a1, kA) || !HasKind(a2, kG)) return MVX_ERR_INVALID_HANDLE;
  // a3 is a late pointer, tested after the driver's entry has been found. A null a3 with an
  // unknown library therefore gives MVX_ERR_INVALID_HANDLE, and with a known one
  // MVX_ERR_INVALID_INPUT_PARAM, even if that library lacks the function.
  return ForwardTo<kSlot_AxTangentInGp>(a1, {a3}, [&](MvxFn_AxTangentInGp* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_AxGantryInAx(MvxHandle a1, MvxHandle a2, uint16_t a3, uint16_t a4) {
  if (a1 == nullptr || a2 == nullptr) return MVX_ERR_INVALID_HANDLE;
  if (!HasKind(a1, kA) || !HasKind(a2, kA)) return MVX_ERR_INVALID_HANDLE;
  return ForwardTo<kSlot_AxGantryInAx>(a1, {}, [&](MvxFn_AxGantryInAx* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_AxReadLatchBuffer(MvxHandle a1, double* a2, uint32_t* a3) {
  // a3 is passed by address, so the driver can both read and change it. The room behind a2 has to
  // suit what the driver stores, which the front cannot check.
  return Forward<kSlot_AxReadLatchBuffer>(a1, kA, {}, {}, {},
      [&](MvxFn_AxReadLatchBuffer* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxResetLatchBuffer(MvxHandle a1) {
  return Forward<kSlot_AxResetLatchBuffer>(a1, kA, {}, {}, {},
      [&](MvxFn_AxResetLatchBuffer* fn) { return fn(a1); });
}

MvxErrorCode Mvx_AxGetINxStopStatus(MvxHandle a1, void* a2) {
  return Forward<kSlot_AxGetINxStopStatus>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetINxStopStatus* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxResetINxStopStatus(MvxHandle a1) {
  return Forward<kSlot_AxResetINxStopStatus>(a1, kA, {}, {}, {},
      [&](MvxFn_AxResetINxStopStatus* fn) { return fn(a1); });
}

MvxErrorCode Mvx_AxGetLatchBufferStatus(MvxHandle a1, uint32_t* a2, int32_t* a3) {
  return Forward<kSlot_AxGetLatchBufferStatus>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetLatchBufferStatus* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxJog(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_AxJog>(a1, kA, {}, {}, {},
      [&](MvxFn_AxJog* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxChangeCmpIndex(MvxHandle a1, uint32_t a2) {
  return Forward<kSlot_AxChangeCmpIndex>(a1, kA, {}, {}, {},
      [&](MvxFn_AxChangeCmpIndex* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxSetChannelCmpSetting(MvxHandle a1, uint16_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6) {
  // Four 32-bit numbers go in, and the next call has four untyped pointers at the same places, a3
  // to a6. A change to one argument list should be weighed against the other.
  return Forward<kSlot_AxSetChannelCmpSetting>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSetChannelCmpSetting* fn) { return fn(a1, a2, a3, a4, a5, a6); });
}

MvxErrorCode Mvx_AxGetChannelCmpSetting(MvxHandle a1, uint16_t a2, void* a3, void* a4, void* a5, void* a6) {
  return Forward<kSlot_AxGetChannelCmpSetting>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetChannelCmpSetting* fn) { return fn(a1, a2, a3, a4, a5, a6); });
}

MvxErrorCode Mvx_AxAddChannelCmpDatas(MvxHandle a1, uint16_t a2, void* a3, uint32_t a4) {
  return Forward<kSlot_AxAddChannelCmpDatas>(a1, kA, {}, {}, {},
      [&](MvxFn_AxAddChannelCmpDatas* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_AxResetChannelCmp(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_AxResetChannelCmp>(a1, kA, {}, {}, {},
      [&](MvxFn_AxResetChannelCmp* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxGetChannelCmpData(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_AxGetChannelCmpData>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetChannelCmpData* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxLoadChannelNextData(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_AxLoadChannelNextData>(a1, kA, {}, {}, {},
      [&](MvxFn_AxLoadChannelNextData* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxGetCmpbufferRemainCount(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_AxGetCmpbufferRemainCount>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetCmpbufferRemainCount* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxSetCmpDO(MvxHandle a1, uint32_t a2) {
  return Forward<kSlot_AxSetCmpDO>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSetCmpDO* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxResetMPGOffset(MvxHandle a1) {
  return Forward<kSlot_AxResetMPGOffset>(a1, kA, {}, {}, {},
      [&](MvxFn_AxResetMPGOffset* fn) { return fn(a1); });
}

MvxErrorCode Mvx_AxMovePTPBufferRel(MvxHandle a1, uint16_t a2, void* a3, void* a4, void* a5, void* a6, uint32_t a7) {
  // a3 to a6 are four void * in a row, and none is tested. The relative and the absolute form
  // share this argument list, so the slot and the type name separate the two bodies.
  return Forward<kSlot_AxMovePTPBufferRel>(a1, kA, {}, {}, {},
      [&](MvxFn_AxMovePTPBufferRel* fn) { return fn(a1, a2, a3, a4, a5, a6, a7); });
}

MvxErrorCode Mvx_AxMovePTPBufferAbs(MvxHandle a1, uint16_t a2, void* a3, void* a4, void* a5, void* a6, uint32_t a7) {
  return Forward<kSlot_AxMovePTPBufferAbs>(a1, kA, {}, {}, {},
      [&](MvxFn_AxMovePTPBufferAbs* fn) { return fn(a1, a2, a3, a4, a5, a6, a7); });
}

MvxErrorCode Mvx_AxEnableCompensation(MvxHandle a1, double a2) {
  return Forward<kSlot_AxEnableCompensation>(a1, kA, {}, {}, {},
      [&](MvxFn_AxEnableCompensation* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxGetCompensationValue(MvxHandle a1, double a2, double a3, void* a4) {
  return Forward<kSlot_AxGetCompensationValue>(a1, kA, {}, {}, {},
      [&](MvxFn_AxGetCompensationValue* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_AxSetCompenPara(MvxHandle a1, void* a2, uint32_t a3, uint32_t a4, uint32_t a5) {
  return Forward<kSlot_AxSetCompenPara>(a1, kA, {}, {}, {},
      [&](MvxFn_AxSetCompenPara* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_AxDIStartMoveAbs(MvxHandle a1, uint16_t a2, double a3) {
  // The three DIStart moves leave no mark in the front, so Mvx_AxDisableDIStart is forwarded
  // whether or not one of them is pending.
  return Forward<kSlot_AxDIStartMoveAbs>(a1, kA, {}, {}, {},
      [&](MvxFn_AxDIStartMoveAbs* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxDIStartMoveRel(MvxHandle a1, uint16_t a2, double a3) {
  return Forward<kSlot_AxDIStartMoveRel>(a1, kA, {}, {}, {},
      [&](MvxFn_AxDIStartMoveRel* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxDIStartMoveVel(MvxHandle a1, uint16_t a2, uint16_t a3) {
  return Forward<kSlot_AxDIStartMoveVel>(a1, kA, {}, {}, {},
      [&](MvxFn_AxDIStartMoveVel* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxDisableDIStart(MvxHandle a1) {
  return Forward<kSlot_AxDisableDIStart>(a1, kA, {}, {}, {},
      [&](MvxFn_AxDisableDIStart* fn) { return fn(a1); });
}

MvxErrorCode Mvx_AxMoveAbs_T(MvxHandle a1, double a2, double a3, double a4) {
  return Forward<kSlot_AxMoveAbs_T>(a1, kA, {}, {}, {},
      [&](MvxFn_AxMoveAbs_T* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_AxMoveRel_T(MvxHandle a1, double a2, double a3, double a4) {
  return Forward<kSlot_AxMoveRel_T>(a1, kA, {}, {}, {},
      [&](MvxFn_AxMoveRel_T* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_AxResetPVTTable(MvxHandle a1) {
  return Forward<kSlot_AxResetPVTTable>(a1, kA, {}, {}, {},
      [&](MvxFn_AxResetPVTTable* fn) { return fn(a1); });
}

MvxErrorCode Mvx_AxLoadPVTTable(MvxHandle a1, void* a2, void* a3, void* a4, uint32_t a5) {
  return Forward<kSlot_AxLoadPVTTable>(a1, kA, {}, {}, {},
      [&](MvxFn_AxLoadPVTTable* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_AxStartPVT(MvxHandle a1, uint8_t a2) {
  // A start does not check that a table was loaded; the front keeps no trace of
  // Mvx_AxLoadPVTTable.
  return Forward<kSlot_AxStartPVT>(a1, kA, {}, {}, {},
      [&](MvxFn_AxStartPVT* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxResetPTData(MvxHandle a1) {
  return Forward<kSlot_AxResetPTData>(a1, kA, {}, {}, {},
      [&](MvxFn_AxResetPTData* fn) { return fn(a1); });
}

MvxErrorCode Mvx_AxCheckPTBuffer(MvxHandle a1, void* a2) {
  return Forward<kSlot_AxCheckPTBuffer>(a1, kA, {}, {}, {},
      [&](MvxFn_AxCheckPTBuffer* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxAddPTData(MvxHandle a1, double a2, double a3) {
  // Each pair of doubles is a call of its own, with its own lookup. Two threads adding to one axis
  // are not put in order by the front.
  return Forward<kSlot_AxAddPTData>(a1, kA, {}, {}, {},
      [&](MvxFn_AxAddPTData* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxStartPT(MvxHandle a1, uint8_t a2) {
  return Forward<kSlot_AxStartPT>(a1, kA, {}, {}, {},
      [&](MvxFn_AxStartPT* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_AxStartAllPT(MvxHandle a1, uint8_t a2, uint32_t a3) {
  return Forward<kSlot_AxStartAllPT>(a1, kA, {}, {}, {},
      [&](MvxFn_AxStartAllPT* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxAddPVAData(MvxHandle a1, double a2, void* a3, void* a4, void* a5, uint32_t a6) {
  return Forward<kSlot_AxAddPVAData>(a1, kA, {}, {}, {},
      [&](MvxFn_AxAddPVAData* fn) { return fn(a1, a2, a3, a4, a5, a6); });
}

MvxErrorCode Mvx_PathLinkStart(MvxHandle a1, void* a2, uint32_t a3) {
  // Whatever a2 points to, its first byte is not tested as a handle tag, unlike the second handle
  // of Mvx_AxCamInAx. Only a1 is checked and picks the driver.
  return Forward<kSlot_PathLinkStart>(a1, kA, {}, {}, {},
      [&](MvxFn_PathLinkStart* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_PathLinkStop(MvxHandle a1) {
  return Forward<kSlot_PathLinkStop>(a1, kA, {}, {}, {},
      [&](MvxFn_PathLinkStop* fn) { return fn(a1); });
}

MvxErrorCode Mvx_AxDoSetBit(MvxHandle a1, uint16_t a2, uint8_t a3) {
  return Forward<kSlot_AxDoSetBit>(a1, kA, {}, {}, {},
      [&](MvxFn_AxDoSetBit* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxDiSetBit(MvxHandle a1, uint16_t a2, uint8_t a3) {
  return Forward<kSlot_AxDiSetBit>(a1, kA, {}, {}, {},
      [&](MvxFn_AxDiSetBit* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxDoSetByte(MvxHandle a1, uint16_t a2, uint8_t a3) {
  return Forward<kSlot_AxDoSetByte>(a1, kA, {}, {}, {},
      [&](MvxFn_AxDoSetByte* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxDoGetBit(MvxHandle a1, uint16_t a2, uint8_t* a3) {
  return Forward<kSlot_AxDoGetBit>(a1, kA, {}, {}, {},
      [&](MvxFn_AxDoGetBit* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxDoGetByte(MvxHandle a1, uint16_t a2, void* a3) {
  // The byte getter takes void * where the bit getter takes uint8_t *, so a mistake in the
  // caller's type is caught for bits and not for bytes.
  return Forward<kSlot_AxDoGetByte>(a1, kA, {}, {}, {},
      [&](MvxFn_AxDoGetByte* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxDiGetBit(MvxHandle a1, uint16_t a2, uint8_t* a3) {
  return Forward<kSlot_AxDiGetBit>(a1, kA, {}, {}, {},
      [&](MvxFn_AxDiGetBit* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_AxDiGetByte(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_AxDiGetByte>(a1, kA, {}, {}, {},
      [&](MvxFn_AxDiGetByte* fn) { return fn(a1, a2, a3); });
}

// ---- Groups

MvxErrorCode Mvx_GpAddAxis(MvxHandle* a1, MvxHandle a2) {
  // The axis comes first, so a bad axis is reported before the group is looked at. The null test
  // stands left of HasKind in the same condition and keeps it from reading through null.
  if (a2 == nullptr || !HasKind(a2, kA)) return MVX_ERR_INVALID_HANDLE;
  // No group yet (a null pointer or a null group): the axis names the library.
  MvxHandle route = a2;
  // a1 is tested before *a1 is read. A null address and a null group both leave the axis as the
  // route; only a group that exists takes over the routing.
  if (a1 != nullptr && *a1 != nullptr) {
    // An existing group must carry the group tag. If the caller passes the address of an axis
    // handle by mistake, 4 & 8 = 0 and the call ends here.
    if (!HasKind(*a1, kG)) return MVX_ERR_INVALID_HANDLE;
    route = *a1;
  }
  // The route serves the lookup alone. The driver gets a1 itself, still null or pointing at a null
  // handle when there is no group yet.
  return ForwardTo<kSlot_GpAddAxis>(route, {}, [&](MvxFn_GpAddAxis* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_GpRemAxis(MvxHandle a1, MvxHandle a2) {
  // The axis is tested before the group here too, yet both tests return the same code, so the
  // order does not show in the result. Each null test guards the HasKind beside it.
  if (a2 == nullptr || !HasKind(a2, kA)) return MVX_ERR_INVALID_HANDLE;
  if (a1 == nullptr || !HasKind(a1, kG)) return MVX_ERR_INVALID_HANDLE;
  // The group names the library here, as it must exist; the axis's own record is not used for the
  // lookup.
  return ForwardTo<kSlot_GpRemAxis>(a1, {}, [&](MvxFn_GpRemAxis* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_GpClose(MvxHandle* a1) {
  // Guards the read of *a1 just below. As with an axis, closing a group leaves the library's open
  // count alone.
  if (a1 == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  // kG fits tag 0xF3, which groups and robots share, so a robot handle passes this test as well;
  // telling the two apart is left to the driver.
  return Forward<kSlot_GpClose>(*a1, kG, {}, {}, {},
      [&](MvxFn_GpClose* fn) { return fn(a1); });
}

MvxErrorCode Mvx_GpGetState(MvxHandle a1, uint16_t* a2) {
  return Forward<kSlot_GpGetState>(a1, kG, {}, {}, {},
      [&](MvxFn_GpGetState* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_GpResetError(MvxHandle a1) {
  return Forward<kSlot_GpResetError>(a1, kG, {}, {}, {},
      [&](MvxFn_GpResetError* fn) { return fn(a1); });
}

MvxErrorCode Mvx_GpMoveLinearRel(MvxHandle a1, double* a2, uint32_t* a3) {
  // a3 is passed by address, so the driver can read and change the caller's variable. The front
  // does not read it and so cannot compare it with the length of a2.
  return Forward<kSlot_GpMoveLinearRel>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMoveLinearRel* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_GpMoveLinearAbs(MvxHandle a1, const double* a2, uint32_t* a3) {
  // a2 is const here, and the lambda compiles only because the driver's function type takes it as
  // const too; the relative form above has it writable.
  return Forward<kSlot_GpMoveLinearAbs>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMoveLinearAbs* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_GpMoveDirectRel(MvxHandle a1, double* a2, uint32_t* a3) {
  return Forward<kSlot_GpMoveDirectRel>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMoveDirectRel* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_GpMoveDirectAbs(MvxHandle a1, const double* a2, uint32_t* a3) {
  return Forward<kSlot_GpMoveDirectAbs>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMoveDirectAbs* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_GpMoveCircularRel(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_GpMoveCircularRel>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMoveCircularRel* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpMoveCircularAbs(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_GpMoveCircularAbs>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMoveCircularAbs* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpMove3DArcAbs(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_GpMove3DArcAbs>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMove3DArcAbs* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpMove3DArcRel(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_GpMove3DArcRel>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMove3DArcRel* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpMove3DArcAbs_V(MvxHandle a1, const double* a2, const double* a3, double a4, uint32_t* a5, uint16_t a6) {
  // The _V form puts a double after the two arrays, which shifts the later arguments by one
  // against the plain form: a4 there is a5 here.
  return Forward<kSlot_GpMove3DArcAbs_V>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMove3DArcAbs_V* fn) { return fn(a1, a2, a3, a4, a5, a6); });
}

MvxErrorCode Mvx_GpMove3DArcRel_V(MvxHandle a1, const double* a2, const double* a3, double a4, uint32_t* a5, uint16_t a6) {
  return Forward<kSlot_GpMove3DArcRel_V>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMove3DArcRel_V* fn) { return fn(a1, a2, a3, a4, a5, a6); });
}

MvxErrorCode Mvx_GpMove3DArcAbs_3P(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5, uint16_t a6) {
  return Forward<kSlot_GpMove3DArcAbs_3P>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMove3DArcAbs_3P* fn) { return fn(a1, a2, a3, a4, a5, a6); });
}

MvxErrorCode Mvx_GpMove3DArcRel_3P(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5, uint16_t a6) {
  return Forward<kSlot_GpMove3DArcRel_3P>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMove3DArcRel_3P* fn) { return fn(a1, a2, a3, a4, a5, a6); });
}

MvxErrorCode Mvx_GpMove3DArcRel_3PAngle(MvxHandle a1, void* a2, void* a3, void* a4, uint16_t a5, void* a6) {
  return Forward<kSlot_GpMove3DArcRel_3PAngle>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMove3DArcRel_3PAngle* fn) { return fn(a1, a2, a3, a4, a5, a6); });
}

MvxErrorCode Mvx_GpMove3DArcAbs_3PAngle(MvxHandle a1, void* a2, void* a3, void* a4, uint16_t a5, void* a6) {
  return Forward<kSlot_GpMove3DArcAbs_3PAngle>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMove3DArcAbs_3PAngle* fn) { return fn(a1, a2, a3, a4, a5, a6); });
}

MvxErrorCode Mvx_GpMoveCircularRel_3P(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_GpMoveCircularRel_3P>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMoveCircularRel_3P* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpMoveCircularAbs_3P(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_GpMoveCircularAbs_3P>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMoveCircularAbs_3P* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpLoadPath(MvxHandle a1, const char* a2, uint64_t* a3, uint32_t* a4) {
  // The three pointers are late: a null one is found only once the library is known, so a handle
  // without an entry gives MVX_ERR_INVALID_HANDLE first. A null pointer still comes ahead of
  // MVX_ERR_FUNCTION_NOT_SUPPORTED when the library lacks the function.
  return Forward<kSlot_GpLoadPath>(a1, kG, {}, {}, {a2, a3, a4},
      [&](MvxFn_GpLoadPath* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_GpUnloadPath(MvxHandle a1, uint64_t* a2) {
  // Takes the address of the 64-bit value, while Mvx_GpMovePath takes the value itself; so the
  // driver can change the caller's copy on unloading.
  return Forward<kSlot_GpUnloadPath>(a1, kG, {}, {}, {},
      [&](MvxFn_GpUnloadPath* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_GpMovePath(MvxHandle a1, uint64_t a2) {
  // The 64-bit value is not checked against anything loaded before: the front keeps no list of
  // paths.
  return Forward<kSlot_GpMovePath>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMovePath* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_GpResetPath(MvxHandle* a1) {
  // The handle comes by address, as in a close, although the call is named a reset; hence the same
  // null test before *a1 is read.
  if (a1 == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  return Forward<kSlot_GpResetPath>(*a1, kG, {}, {}, {},
      [&](MvxFn_GpResetPath* fn) { return fn(a1); });
}

MvxErrorCode Mvx_GpAddPath(MvxHandle a1, uint16_t a2, uint16_t a3, double a4, double a5, const double* a6, const double* a7, uint32_t* a8) {
  return Forward<kSlot_GpAddPath>(a1, kG, {}, {}, {},
      [&](MvxFn_GpAddPath* fn) { return fn(a1, a2, a3, a4, a5, a6, a7, a8); });
}

MvxErrorCode Mvx_GpGetPathStatus(MvxHandle a1, uint32_t* a2, uint32_t* a3, uint32_t* a4, uint32_t* a5) {
  return Forward<kSlot_GpGetPathStatus>(a1, kG, {}, {}, {},
      [&](MvxFn_GpGetPathStatus* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpStopDec(MvxHandle a1) {
  return Forward<kSlot_GpStopDec>(a1, kG, {}, {}, {},
      [&](MvxFn_GpStopDec* fn) { return fn(a1); });
}

MvxErrorCode Mvx_GpStopEmg(MvxHandle a1) {
  return Forward<kSlot_GpStopEmg>(a1, kG, {}, {}, {},
      [&](MvxFn_GpStopEmg* fn) { return fn(a1); });
}

MvxErrorCode Mvx_GpChangeVel(MvxHandle a1, double a2) {
  return Forward<kSlot_GpChangeVel>(a1, kG, {}, {}, {},
      [&](MvxFn_GpChangeVel* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_GpChangeVelByRate(MvxHandle a1, uint32_t a2) {
  return Forward<kSlot_GpChangeVelByRate>(a1, kG, {}, {}, {},
      [&](MvxFn_GpChangeVelByRate* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_GpGetCmdVel(MvxHandle a1, double* a2) {
  return Forward<kSlot_GpGetCmdVel>(a1, kG, {}, {}, {},
      [&](MvxFn_GpGetCmdVel* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_GpGetINxStopStatus(MvxHandle a1, void* a2) {
  return Forward<kSlot_GpGetINxStopStatus>(a1, kG, {}, {}, {},
      [&](MvxFn_GpGetINxStopStatus* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_GpResetINxStopStatus(MvxHandle a1) {
  return Forward<kSlot_GpResetINxStopStatus>(a1, kG, {}, {}, {},
      [&](MvxFn_GpResetINxStopStatus* fn) { return fn(a1); });
}

MvxErrorCode Mvx_GpMoveHelixAbs(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) {
  // The helix moves, six in all, put a2, a3 and a4 in the late list, while the circular moves
  // leave theirs untested. So a null a4 gives MVX_ERR_INVALID_INPUT_PARAM here and is passed to
  // the driver by Mvx_GpMoveCircularAbs.
  return Forward<kSlot_GpMoveHelixAbs>(a1, kG, {}, {}, {a2, a3, a4},
      [&](MvxFn_GpMoveHelixAbs* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpMoveHelixRel(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_GpMoveHelixRel>(a1, kG, {}, {}, {a2, a3, a4},
      [&](MvxFn_GpMoveHelixRel* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpMoveHelixAbs_3P(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_GpMoveHelixAbs_3P>(a1, kG, {}, {}, {a2, a3, a4},
      [&](MvxFn_GpMoveHelixAbs_3P* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpMoveHelixRel_3P(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_GpMoveHelixRel_3P>(a1, kG, {}, {}, {a2, a3, a4},
      [&](MvxFn_GpMoveHelixRel_3P* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpMoveHelixRel_Angle(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_GpMoveHelixRel_Angle>(a1, kG, {}, {}, {a2, a3, a4},
      [&](MvxFn_GpMoveHelixRel_Angle* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpMoveHelixAbs_Angle(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_GpMoveHelixAbs_Angle>(a1, kG, {}, {}, {a2, a3, a4},
      [&](MvxFn_GpMoveHelixAbs_Angle* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpMoveSelPath(MvxHandle a1, uint64_t a2, uint32_t a3, uint32_t a4, uint8_t a5) {
  return Forward<kSlot_GpMoveSelPath>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMoveSelPath* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpGetPathIndexStatus(MvxHandle a1, uint32_t a2, uint16_t* a3, int16_t* a4, double* a5, double* a6, double* a7, double* a8, uint32_t* a9) {
  // All seven result pointers are required: a caller that wants one value must still give room for
  // the rest. The test runs through them in order and stops at the first null, and the driver is
  // then not called.
  return Forward<kSlot_GpGetPathIndexStatus>(a1, kG, {}, {}, {a3, a4, a5, a6, a7, a8, a9},
      [&](MvxFn_GpGetPathIndexStatus* fn) { return fn(a1, a2, a3, a4, a5, a6, a7, a8, a9); });
}

MvxErrorCode Mvx_GpMoveCircularRel_Angle(MvxHandle a1, const double* a2, uint16_t a3, const uint32_t* a4, uint16_t a5) {
  // a4 is const uint32_t * here, where the circular moves without an angle have it writable, so
  // this form is not meant to hand a number back.
  return Forward<kSlot_GpMoveCircularRel_Angle>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMoveCircularRel_Angle* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpMoveCircularAbs_Angle(MvxHandle a1, const double* a2, uint16_t a3, const uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_GpMoveCircularAbs_Angle>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMoveCircularAbs_Angle* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpMoveArcRel_Angle(MvxHandle a1, const double* a2, double a3, const uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_GpMoveArcRel_Angle>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMoveArcRel_Angle* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpMoveArcAbs_Angle(MvxHandle a1, const double* a2, double a3, const uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_GpMoveArcAbs_Angle>(a1, kG, {}, {}, {},
      [&](MvxFn_GpMoveArcAbs_Angle* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_GpPauseMotion(MvxHandle a1) {
  // Pausing sets no state in the front: a move sent while paused is forwarded and not held back,
  // and a resume is passed on without a pause before it.
  return Forward<kSlot_GpPauseMotion>(a1, kG, {}, {}, {},
      [&](MvxFn_GpPauseMotion* fn) { return fn(a1); });
}

MvxErrorCode Mvx_GpResumeMotion(MvxHandle a1) {
  return Forward<kSlot_GpResumeMotion>(a1, kG, {}, {}, {},
      [&](MvxFn_GpResumeMotion* fn) { return fn(a1); });
}

// ---- Robots

MvxErrorCode Mvx_RbLoadPath(MvxHandle a1, const char* a2, uint64_t* a3, uint32_t* a4) {
  // Robot calls that take a robot handle check it with kG, like those of a group, so a group
  // handle passes here too. The pointers are late, as in Mvx_GpLoadPath, but the slot is the
  // robot's own.
  return Forward<kSlot_RbLoadPath>(a1, kG, {}, {}, {a2, a3, a4},
      [&](MvxFn_RbLoadPath* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_RbUnloadPath(MvxHandle a1, uint64_t* a2) {
  return Forward<kSlot_RbUnloadPath>(a1, kG, {}, {}, {},
      [&](MvxFn_RbUnloadPath* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_RbSetExtDrive(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_RbSetExtDrive>(a1, kG, {}, {}, {},
      [&](MvxFn_RbSetExtDrive* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_RbJog(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_RbJog>(a1, kG, {}, {}, {},
      [&](MvxFn_RbJog* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_RbGetCmdVel(MvxHandle a1, double* a2) {
  return Forward<kSlot_RbGetCmdVel>(a1, kG, {}, {}, {},
      [&](MvxFn_RbGetCmdVel* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_RbMoveSelPath(MvxHandle a1, uint64_t a2, uint32_t a3, uint32_t a4, uint8_t a5) {
  return Forward<kSlot_RbMoveSelPath>(a1, kG, {}, {}, {},
      [&](MvxFn_RbMoveSelPath* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_RbGetPathIndexStatus(MvxHandle a1, uint32_t a2, uint16_t* a3, int16_t* a4, double* a5, double* a6, double* a7, double* a8, uint32_t* a9) {
  return Forward<kSlot_RbGetPathIndexStatus>(a1, kG, {}, {}, {a3, a4, a5, a6, a7, a8, a9},
      [&](MvxFn_RbGetPathIndexStatus* fn) { return fn(a1, a2, a3, a4, a5, a6, a7, a8, a9); });
}

MvxErrorCode Mvx_RbGetActualPosition(MvxHandle a1, double* a2, uint32_t a3) {
  // a3 is a number passed by value, unlike in the robot moves, where it goes by address. The front
  // does not use it to bound what is written to a2.
  return Forward<kSlot_RbGetActualPosition>(a1, kG, {}, {}, {},
      [&](MvxFn_RbGetActualPosition* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_RbGetCmdPosition(MvxHandle a1, double* a2, uint32_t a3) {
  return Forward<kSlot_RbGetCmdPosition>(a1, kG, {}, {}, {},
      [&](MvxFn_RbGetCmdPosition* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_RbGetArmActualPosition(MvxHandle a1, uint16_t a2, double* a3) {
  return Forward<kSlot_RbGetArmActualPosition>(a1, kG, {}, {}, {},
      [&](MvxFn_RbGetArmActualPosition* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_RbGetArmCmdPosition(MvxHandle a1, uint16_t a2, double* a3) {
  return Forward<kSlot_RbGetArmCmdPosition>(a1, kG, {}, {}, {},
      [&](MvxFn_RbGetArmCmdPosition* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_RbGetWorldPosFromJoint(MvxHandle a1, const double* a2, double* a3) {
  // Neither pointer comes with a length. a2 is const and a3 is not, which keeps input and output
  // from being exchanged by accident.
  return Forward<kSlot_RbGetWorldPosFromJoint>(a1, kG, {}, {}, {},
      [&](MvxFn_RbGetWorldPosFromJoint* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_RbOpen(MvxHandle a1, MvxHandle* a2) {
  // This opens a robot through a device or master-ring handle, so kG is not accepted. a2 is early,
  // and a null a2 is reported before the kind of a1. Like Mvx_AxOpen, it leaves the open count
  // unchanged.
  return Forward<kSlot_RbOpen>(a1, kD | kM, {a2}, {}, {},
      [&](MvxFn_RbOpen* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_RbClose(MvxHandle* a1) {
  if (a1 == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  // The driver is given a1, the address, while *a1 serves the tests and the lookup. The name is
  // compared before the driver can do anything to the record.
  return Forward<kSlot_RbClose>(*a1, kG, {}, {}, {},
      [&](MvxFn_RbClose* fn) { return fn(a1); });
}

MvxErrorCode Mvx_RbResetError(MvxHandle a1) {
  return Forward<kSlot_RbResetError>(a1, kG, {}, {}, {},
      [&](MvxFn_RbResetError* fn) { return fn(a1); });
}

MvxErrorCode Mvx_RbGetState(MvxHandle a1, uint16_t* a2) {
  return Forward<kSlot_RbGetState>(a1, kG, {}, {}, {},
      [&](MvxFn_RbGetState* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_RbSetActPosition(MvxHandle a1, const double* a2, uint32_t a3) {
  return Forward<kSlot_RbSetActPosition>(a1, kG, {}, {}, {},
      [&](MvxFn_RbSetActPosition* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_RbMoveRel(MvxHandle a1, double* a2, uint32_t* a3) {
  // a2 is writable in this move and in Mvx_RbMoveLinearRel, but const in the direct moves.
  // Constant data should not be cast to fit, as the declaration lets the driver write.
  return Forward<kSlot_RbMoveRel>(a1, kG, {}, {}, {},
      [&](MvxFn_RbMoveRel* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_RbMoveAbs(MvxHandle a1, double* a2, uint32_t* a3) {
  return Forward<kSlot_RbMoveAbs>(a1, kG, {}, {}, {},
      [&](MvxFn_RbMoveAbs* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_RbMoveDirectRel(MvxHandle a1, const double* a2, uint32_t* a3) {
  return Forward<kSlot_RbMoveDirectRel>(a1, kG, {}, {}, {},
      [&](MvxFn_RbMoveDirectRel* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_RbMoveDirectAbs(MvxHandle a1, const double* a2, uint32_t* a3) {
  return Forward<kSlot_RbMoveDirectAbs>(a1, kG, {}, {}, {},
      [&](MvxFn_RbMoveDirectAbs* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_RbMoveLinearRel(MvxHandle a1, double* a2, uint32_t* a3) {
  return Forward<kSlot_RbMoveLinearRel>(a1, kG, {}, {}, {},
      [&](MvxFn_RbMoveLinearRel* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_RbMoveLinearAbs(MvxHandle a1, double* a2, uint32_t* a3) {
  return Forward<kSlot_RbMoveLinearAbs>(a1, kG, {}, {}, {},
      [&](MvxFn_RbMoveLinearAbs* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_RbMoveArcAbs(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_RbMoveArcAbs>(a1, kG, {}, {}, {},
      [&](MvxFn_RbMoveArcAbs* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_RbMoveArcRel(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_RbMoveArcRel>(a1, kG, {}, {}, {},
      [&](MvxFn_RbMoveArcRel* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_RbMoveArcRel_3P(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_RbMoveArcRel_3P>(a1, kG, {}, {}, {},
      [&](MvxFn_RbMoveArcRel_3P* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_RbMoveArcAbs_3P(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) {
  return Forward<kSlot_RbMoveArcAbs_3P>(a1, kG, {}, {}, {},
      [&](MvxFn_RbMoveArcAbs_3P* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_RbAddPath(MvxHandle a1, uint16_t a2, uint16_t a3, double a4, double a5, const double* a6, const double* a7, uint32_t* a8) {
  return Forward<kSlot_RbAddPath>(a1, kG, {}, {}, {},
      [&](MvxFn_RbAddPath* fn) { return fn(a1, a2, a3, a4, a5, a6, a7, a8); });
}

MvxErrorCode Mvx_RbResetPath(MvxHandle* a1) {
  if (a1 == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  return Forward<kSlot_RbResetPath>(*a1, kG, {}, {}, {},
      [&](MvxFn_RbResetPath* fn) { return fn(a1); });
}

MvxErrorCode Mvx_RbGetPathStatus(MvxHandle a1, uint32_t* a2, uint32_t* a3, uint32_t* a4, uint32_t* a5) {
  return Forward<kSlot_RbGetPathStatus>(a1, kG, {}, {}, {},
      [&](MvxFn_RbGetPathStatus* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_RbMovePath(MvxHandle a1, uint64_t a2) {
  // Nothing here tells a value from Mvx_RbLoadPath from one from Mvx_GpLoadPath; both are plain
  // uint64_t.
  return Forward<kSlot_RbMovePath>(a1, kG, {}, {}, {},
      [&](MvxFn_RbMovePath* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_RbChangeVel(MvxHandle a1, double a2) {
  return Forward<kSlot_RbChangeVel>(a1, kG, {}, {}, {},
      [&](MvxFn_RbChangeVel* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_RbChangeVelByRate(MvxHandle a1, uint32_t a2) {
  return Forward<kSlot_RbChangeVelByRate>(a1, kG, {}, {}, {},
      [&](MvxFn_RbChangeVelByRate* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_RbStopDec(MvxHandle a1) {
  // No motion state is asked for first, so a stop is forwarded even when nothing moves, and its
  // result is then the driver's.
  return Forward<kSlot_RbStopDec>(a1, kG, {}, {}, {},
      [&](MvxFn_RbStopDec* fn) { return fn(a1); });
}

MvxErrorCode Mvx_RbStopEmg(MvxHandle a1) {
  return Forward<kSlot_RbStopEmg>(a1, kG, {}, {}, {},
      [&](MvxFn_RbStopEmg* fn) { return fn(a1); });
}

MvxErrorCode Mvx_RbPauseMotion(MvxHandle a1) {
  return Forward<kSlot_RbPauseMotion>(a1, kG, {}, {}, {},
      [&](MvxFn_RbPauseMotion* fn) { return fn(a1); });
}

MvxErrorCode Mvx_RbResumeMotion(MvxHandle a1) {
  return Forward<kSlot_RbResumeMotion>(a1, kG, {}, {}, {},
      [&](MvxFn_RbResumeMotion* fn) { return fn(a1); });
}

// ---- Digital and analog I/O channels

MvxErrorCode Mvx_DaqAiGetRawData(MvxHandle a1, uint16_t a2, uint16_t* a3) {
  // The calls of this section take kD | kM; an axis handle is refused, and the axis has its own
  // Mvx_AxDo and Mvx_AxDi calls. No pointer is tested in the section.
  return Forward<kSlot_DaqAiGetRawData>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqAiGetRawData* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqAiGetVoltData(MvxHandle a1, uint16_t a2, float* a3) {
  // The result is a float, not a double: a double behind a cast pointer would have only four of
  // its eight bytes written.
  return Forward<kSlot_DaqAiGetVoltData>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqAiGetVoltData* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqAiGetCurrData(MvxHandle a1, uint16_t a2, float* a3) {
  return Forward<kSlot_DaqAiGetCurrData>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqAiGetCurrData* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqAiZeroCalibration(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_DaqAiZeroCalibration>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqAiZeroCalibration* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DaqAiSpanCalibration(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_DaqAiSpanCalibration>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqAiSpanCalibration* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DaqAiGetChannelStatus(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_DaqAiGetChannelStatus>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqAiGetChannelStatus* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqAoSetRawData(MvxHandle a1, uint16_t a2, uint16_t a3) {
  // a3 is 16 bits wide; a larger number is cut to its low 16 bits at the call, so 65536 arrives as
  // 0.
  return Forward<kSlot_DaqAoSetRawData>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqAoSetRawData* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqAoSetVoltData(MvxHandle a1, uint16_t a2, float a3) {
  return Forward<kSlot_DaqAoSetVoltData>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqAoSetVoltData* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqAoSetCurrData(MvxHandle a1, uint16_t a2, float a3) {
  return Forward<kSlot_DaqAoSetCurrData>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqAoSetCurrData* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqAoGetRawData(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_DaqAoGetRawData>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqAoGetRawData* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqAoGetVoltData(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_DaqAoGetVoltData>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqAoGetVoltData* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqAoGetCurrData(MvxHandle a1, uint16_t a2, void* a3) {
  return Forward<kSlot_DaqAoGetCurrData>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqAoGetCurrData* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqAoSetCaliType(MvxHandle a1, uint16_t a2, uint16_t a3) {
  // Type, value and done are three calls, and the front neither enforces their order nor notices a
  // missing one.
  return Forward<kSlot_DaqAoSetCaliType>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqAoSetCaliType* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqAoSetCaliValue(MvxHandle a1, uint16_t a2, uint16_t a3) {
  return Forward<kSlot_DaqAoSetCaliValue>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqAoSetCaliValue* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqAoCaliDone(MvxHandle a1, uint16_t a2) {
  return Forward<kSlot_DaqAoCaliDone>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqAoCaliDone* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_DaqDiGetByte(MvxHandle a1, uint16_t a2, uint8_t* a3) {
  return Forward<kSlot_DaqDiGetByte>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqDiGetByte* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqDiGetBit(MvxHandle a1, uint16_t a2, uint8_t* a3) {
  return Forward<kSlot_DaqDiGetBit>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqDiGetBit* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqDiSetBit(MvxHandle a1, uint16_t a2, uint8_t a3) {
  return Forward<kSlot_DaqDiSetBit>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqDiSetBit* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqDoSetByte(MvxHandle a1, uint16_t a2, uint8_t a3) {
  return Forward<kSlot_DaqDoSetByte>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqDoSetByte* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqDoSetBit(MvxHandle a1, uint16_t a2, uint8_t a3) {
  // a3 is a whole byte although one bit is set; values above 1 are not reduced here.
  return Forward<kSlot_DaqDoSetBit>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqDoSetBit* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqDoGetByte(MvxHandle a1, uint16_t a2, uint8_t* a3) {
  return Forward<kSlot_DaqDoGetByte>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqDoGetByte* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqDoGetBit(MvxHandle a1, uint16_t a2, uint8_t* a3) {
  return Forward<kSlot_DaqDoGetBit>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqDoGetBit* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_DaqDiGetBytes(MvxHandle a1, uint16_t a2, uint16_t a3, void* a4) {
  return Forward<kSlot_DaqDiGetBytes>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqDiGetBytes* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_DaqDoSetBytes(MvxHandle a1, uint16_t a2, uint16_t a3, void* a4) {
  // a4 is not const although it belongs to a set call, so a caller with a const buffer needs a
  // cast.
  return Forward<kSlot_DaqDoSetBytes>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqDoSetBytes* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_DaqDoGetBytes(MvxHandle a1, uint16_t a2, uint16_t a3, void* a4) {
  return Forward<kSlot_DaqDoGetBytes>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqDoGetBytes* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_DaqGetIOLinkStatus(MvxHandle a1, void* a2) {
  return Forward<kSlot_DaqGetIOLinkStatus>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_DaqGetIOLinkStatus* fn) { return fn(a1, a2); });
}

// ---- I/O units

MvxErrorCode Mvx_IOUnitAddDo(MvxHandle a1, uint32_t a2, void* a3, uint32_t a4) {
  // There is no handle kind for an I/O unit: the calls go through the device or master-ring
  // handle, and the numbers beside it are not tested.
  return Forward<kSlot_IOUnitAddDo>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_IOUnitAddDo* fn) { return fn(a1, a2, a3, a4); });
}

MvxErrorCode Mvx_IOUnitInpCfg(MvxHandle a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6, uint32_t a7, uint32_t a8, uint32_t a9) {
  // Eight 32-bit numbers stand in a row, a2 to a9. An exchange of two is invisible to the
  // compiler, so compare the lambda with the declaration number by number after a change.
  return Forward<kSlot_IOUnitInpCfg>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_IOUnitInpCfg* fn) { return fn(a1, a2, a3, a4, a5, a6, a7, a8, a9); });
}

MvxErrorCode Mvx_IOUnitInpEncCfg(MvxHandle a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, void* a6, void* a7) {
  return Forward<kSlot_IOUnitInpEncCfg>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_IOUnitInpEncCfg* fn) { return fn(a1, a2, a3, a4, a5, a6, a7); });
}

MvxErrorCode Mvx_IOUnitStart(MvxHandle a1, uint32_t a2, uint32_t a3) {
  return Forward<kSlot_IOUnitStart>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_IOUnitStart* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_IOUnitReset(MvxHandle a1, uint32_t a2, uint32_t a3) {
  return Forward<kSlot_IOUnitReset>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_IOUnitReset* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_IOUnitStatus(MvxHandle a1, uint32_t a2, void* a3) {
  return Forward<kSlot_IOUnitStatus>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_IOUnitStatus* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_IOUnitEnableEvent(MvxHandle a1, uint32_t a2, uint32_t a3) {
  return Forward<kSlot_IOUnitEnableEvent>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_IOUnitEnableEvent* fn) { return fn(a1, a2, a3); });
}

MvxErrorCode Mvx_IOUnitCheckEvent(MvxHandle a1, void* a2, uint32_t a3, uint32_t a4) {
  return Forward<kSlot_IOUnitCheckEvent>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_IOUnitCheckEvent* fn) { return fn(a1, a2, a3, a4); });
}

// ---- Cylinders

MvxErrorCode Mvx_CYLCreate(MvxHandle a1, uint32_t a2, const uint32_t* a3, uint32_t a4, MvxHandle* a5) {
  // Creation goes through a device or master-ring handle, because a cylinder handle does not exist
  // yet. a3 and a5 are in no list, so a null a5 is passed on, whereas Mvx_AxOpen refuses a null
  // result pointer itself.
  return Forward<kSlot_CYLCreate>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_CYLCreate* fn) { return fn(a1, a2, a3, a4, a5); });
}

MvxErrorCode Mvx_CYLFwdInpCfg(MvxHandle a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint16_t a6, double a7) {
  // kC is 16 and lies outside kAny (15), so cylinder handles pass only where kC is named, as in
  // this call. A device handle gives 1 & 16 = 0 and is refused.
  return Forward<kSlot_CYLFwdInpCfg>(a1, kC, {}, {}, {},
      [&](MvxFn_CYLFwdInpCfg* fn) { return fn(a1, a2, a3, a4, a5, a6, a7); });
}

MvxErrorCode Mvx_CYLBwdInpCfg(MvxHandle a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint16_t a6, double a7) {
  return Forward<kSlot_CYLBwdInpCfg>(a1, kC, {}, {}, {},
      [&](MvxFn_CYLBwdInpCfg* fn) { return fn(a1, a2, a3, a4, a5, a6, a7); });
}

MvxErrorCode Mvx_CYLMove(MvxHandle a1, uint32_t a2) {
  return Forward<kSlot_CYLMove>(a1, kC, {}, {}, {},
      [&](MvxFn_CYLMove* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_CYLStop(MvxHandle a1, uint32_t a2) {
  return Forward<kSlot_CYLStop>(a1, kC, {}, {}, {},
      [&](MvxFn_CYLStop* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_CYLStatus(MvxHandle a1, uint32_t* a2) {
  return Forward<kSlot_CYLStatus>(a1, kC, {}, {}, {},
      [&](MvxFn_CYLStatus* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_CYLEnableEvent(MvxHandle a1, uint32_t a2) {
  // Enabling takes the cylinder's handle, but Mvx_CYLCheckEvent takes a device's. Passing the
  // cylinder to the check gives MVX_ERR_INVALID_HANDLE.
  return Forward<kSlot_CYLEnableEvent>(a1, kC, {}, {}, {},
      [&](MvxFn_CYLEnableEvent* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_CYLCheckEvent(MvxHandle a1, uint32_t* a2, uint32_t a3, uint32_t a4) {
  // The set is kD | kM, not kC: 16 & 3 is 0, so cylinder events are fetched through a device or
  // master-ring handle. If the driver waits in here, the list's lock is free and cylinder calls
  // from other threads are still routed.
  return Forward<kSlot_CYLCheckEvent>(a1, kD | kM, {}, {}, {},
      [&](MvxFn_CYLCheckEvent* fn) { return fn(a1, a2, a3, a4); });
}

// Returns the low 32 bits of its argument; no handle, no driver.
uint32_t Mvx_GetAddress(uint64_t value) { return static_cast<uint32_t>(value); }

MVX_END_C
