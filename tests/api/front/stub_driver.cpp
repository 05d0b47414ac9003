// A stub driver library: Mvx_DevOpen and Mvx_DevClose make and take
// handle records; with MVX_STUB_FULL every other driver function of the
// table records its call and its arguments and answers the configured
// result. Generated from the driver table; every definition is checked
// against its declaration in mvx/exports.h.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "mvx/exports.h"
#include "tests/api/front/stub_driver.h"

namespace {

// The lambda runs once, while the library's globals are initialised at load, so the record is
// filled before a test can ask for it through MvxStub_Control. Starting from c{} means that
// members without an initialiser of their own begin at zero, the counters and the configured
// result among them. The name comes from the build's MVX_STUB_NAME, so one source can be built
// into several stub libraries whose handles carry different names.
mvxstub::Control g_control = [] {
  mvxstub::Control c{};
  // snprintf cuts a name that is too long for the array and still ends it with a zero byte, so
  // handle_name can be read as a string whatever MVX_STUB_NAME holds.
  std::snprintf(c.handle_name, sizeof c.handle_name, "%s", MVX_STUB_NAME);
  // This is only the starting tag. Mvx_DevOpen reads the member at every open, so a test that
  // changes it through the control record changes the handles opened afterwards, not those it
  // already holds.
  c.handle_tag = HANDLE_TAG_DEVICE;
  return c;
}();

// Threads of a test may call the stub at once; the last call's record is
// written whole under this lock (tests read it after their calls return).
std::mutex g_note_lock;

// The one path that the stubbed functions share. It counts the call, overwrites the record of the
// last call and hands back the configured result, so a test sees the newest call only, with the
// running count as the trace of earlier ones. The array behind args lives just until the caller's
// full expression ends, which is why the entries are copied into the control record. The function
// may be unused: a build without open, close and the full table has nothing that calls it.
[[maybe_unused]] MvxErrorCode Note(const char* name, std::initializer_list<mvxstub::Arg> args) {
  mvxstub::Control& c = g_control;
  // The count is raised before the lock is taken, so it has to be atomic to keep simultaneous
  // calls from losing one. Relaxed order is enough because no other data is published through it.
  // Opens and closes pass through here too: a test that wants to prove that nothing was called
  // must sample the count after its Mvx_DevOpen and compare before its Mvx_DevClose.
  __atomic_add_fetch(&c.calls, 1, __ATOMIC_RELAXED);
  // Name, argument count and arguments must belong to the same call, so they are written under one
  // hold of the lock. When two threads call at once, the record that stays is that of the thread
  // that took the lock last, which need not be the one that raised the counter last.
  std::lock_guard<std::mutex> lock(g_note_lock);
  std::snprintf(c.last_name, sizeof c.last_name, "%s", name);
  // Without this reset the new arguments would be appended to those of the previous call. Slots
  // past the new count are not cleared: after a call with three arguments and then one with a
  // single argument, last_argc is 1 while last_args[1] and last_args[2] still hold the older
  // values. Readers must stop at last_argc.
  c.last_argc = 0;
  for (const auto& a : args) {
    // Arguments past kMaxArgs are dropped without a sign, and last_argc then stays at kMaxArgs. If
    // the limit were 8, a call with ten arguments would leave a1 to a8 and a count of 8. A
    // function added with a longer list needs the limit raised first if its tail is to be checked.
    if (c.last_argc < mvxstub::kMaxArgs) c.last_args[c.last_argc++] = a;
  }
  // The same configured result answers every function that goes through Note; there is no result
  // per name. It is read while the lock is still held, but that lock does not cover a test that
  // writes the member through the control pointer, so the result should be set before the calls
  // start.
  return c.result;
}

}  // namespace

using mvxstub::Rec;

// Three build macros decide which functions this block exports. MVX_STUB_NO_OPEN and
// MVX_STUB_NO_CLOSE each leave out one of the two handle functions, and MVX_STUB_FULL adds the
// rest of the table together with MvxStub_CallOwn. MvxStub_Control is outside all the conditions,
// so a test can reach the record of whichever variant it has loaded.
MVX_BEGIN_C

MVX_EXPORT mvxstub::Control* MvxStub_Control() { return &g_control; }

#ifndef MVX_STUB_NO_OPEN
// Makes a fresh record on each call, also when the same device number is opened twice, so two
// opens give two different handles. The record is made and stored in *a2 whatever the configured
// result is: a test that sets an error code still finds a handle in its variable. a2 is written
// without a check and must point to a handle variable.
MvxErrorCode Mvx_DevOpen(uint32_t a1, MvxHandle* a2) {
  // Opens have a counter of their own besides the general one. A single Mvx_DevOpen raises
  // dev_opens by one here and calls by one inside Note, so a test can tell opens from other
  // traffic without looking at the last name, which the next call overwrites.
  __atomic_add_fetch(&g_control.dev_opens, 1, __ATOMIC_RELAXED);
  // The call is noted before the record exists and before *a2 is assigned, so what is recorded for
  // a2 is taken from the state in which the caller passed it. The result is kept in rc at the same
  // moment, and a change of the configured result during the rest of the open does not alter this
  // call's answer.
  MvxErrorCode rc = Note("Mvx_DevOpen", {Rec(a1), Rec(a2)});
  // The braces value-initialise the record, so members that are not set below do not hold leftover
  // heap contents. Ownership goes to nobody: the pointer is handed out as the handle, and the
  // close does not free it.
  auto* r = new mvxstub::Record{};
  // Taking the tag from the control record lets a test obtain a handle of a kind other than a
  // device, for example to see how a caller that looks at the tag treats it.
  r->tag = g_control.handle_tag;
  // The copy is made at open time and bounded by the record's own array. Changing handle_name
  // later affects the next open and leaves the names of existing handles alone.
  std::snprintf(r->name, sizeof r->name, "%s", g_control.handle_name);
  // Keeps the number that was asked for in the handle itself, so that it can still be read from
  // there after later calls have replaced the last recorded arguments.
  r->device_number = a1;
  *a2 = r;
  // The answer is the result that Note returned, not a statement about the record: the handle is
  // already in *a2 at this point for success and error codes alike.
  return rc;
}
#endif

#ifndef MVX_STUB_NO_CLOSE
// Records stay allocated, so that a test may use a closed handle again.
MvxErrorCode Mvx_DevClose(MvxHandle* a1) {
  // Counted separately from the general counter, like the opens. It counts calls and not distinct
  // handles, so closing one handle twice adds two.
  __atomic_add_fetch(&g_control.dev_closes, 1, __ATOMIC_RELAXED);
  // Neither the caller's handle variable nor the record it points to is changed, so after this
  // call *a1 still holds the old pointer. If a test sees the variable cleared, the code between
  // the test and the stub did that.
  return Note("Mvx_DevClose", {Rec(a1)});
}
#endif

#ifdef MVX_STUB_FULL
// From here on each function does nothing but pass its own name and its parameters to Note. A
// braced list is evaluated from left to right, so a1 lands in last_args[0], a2 in last_args[1] and
// so on. No body writes through a pointer parameter: here a1 and a3 come back as the caller left
// them, so a test should give its output variables known values beforehand. The name literal is
// not tied to the function by the compiler and must be kept equal to it by hand.
MvxErrorCode Mvx_GetAvailableDevs(DeviceListEntry* a1, uint32_t a2, uint32_t* a3) { return Note("Mvx_GetAvailableDevs", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DevLoadConfig(MvxHandle a1, const char* a2) { return Note("Mvx_DevLoadConfig", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DevFwDownload(MvxHandle a1, uint32_t a2, uint32_t a3) { return Note("Mvx_DevFwDownload", {Rec(a1), Rec(a2), Rec(a3)}); }
// Write and read take the same first two parameters and differ in the third, a 16-bit value here
// and a pointer in Mvx_DevReadEEPROM. A value written through the stub is not stored anywhere but
// in the last call's record, so a read that follows does not return it.
MvxErrorCode Mvx_DevWriteEEPROM(MvxHandle a1, uint16_t a2, uint16_t a3) { return Note("Mvx_DevWriteEEPROM", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DevReadEEPROM(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_DevReadEEPROM", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DevEnableLTC(MvxHandle a1, uint16_t a2, uint16_t a3) { return Note("Mvx_DevEnableLTC", {Rec(a1), Rec(a2), Rec(a3)}); }
// The spelling of this name is part of the interface. The function and the literal have to follow
// the declaration in mvx/exports.h letter by letter, since a corrected spelling would define
// another symbol and record a name that tests do not look for.
MvxErrorCode Mvx_DevLTCSaftyDist(MvxHandle a1, uint16_t a2, double a3) { return Note("Mvx_DevLTCSaftyDist", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DevEnableCmp(MvxHandle a1, uint16_t a2, uint16_t a3) { return Note("Mvx_DevEnableCmp", {Rec(a1), Rec(a2), Rec(a3)}); }
// Pointers whose target type the table does not give are declared void*. Two of the six parameters
// here are such pointers, and they sit between 16-bit values, so the position in the list is what
// tells a test which of them it is looking at.
MvxErrorCode Mvx_DevLtcLinkCmp(MvxHandle a1, void* a2, uint16_t a3, uint16_t a4, uint16_t a5, void* a6) { return Note("Mvx_DevLtcLinkCmp", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6)}); }
// Five 32-bit values follow each other here, and the compiler would accept any two of them swapped
// in the list. Only the order a3 to a7 ties a recorded slot to its parameter, so a test of
// forwarding should pass five different numbers.
MvxErrorCode Mvx_DevSetCmp(MvxHandle a1, uint16_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6, uint32_t a7) { return Note("Mvx_DevSetCmp", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7)}); }
MvxErrorCode Mvx_DevSetCmpDO(MvxHandle a1, uint16_t a2, uint16_t a3) { return Note("Mvx_DevSetCmpDO", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DevSetCmpData(MvxHandle a1, uint16_t a2, double a3) { return Note("Mvx_DevSetCmpData", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DevGetCmpData(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_DevGetCmpData", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DevEnableCmpFIFO(MvxHandle a1, uint16_t a2, uint16_t a3) { return Note("Mvx_DevEnableCmpFIFO", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DevGetCmpFIFOCount(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_DevGetCmpFIFOCount", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DevResetCmpFIFO(MvxHandle a1, uint16_t a2) { return Note("Mvx_DevResetCmpFIFO", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DevSetLTCInPol(MvxHandle a1, uint16_t a2, uint16_t a3) { return Note("Mvx_DevSetLTCInPol", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DevGetLTCData(MvxHandle a1, uint16_t a2, void* a3, void* a4) { return Note("Mvx_DevGetLTCData", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_DevGetLTCFlag(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_DevGetLTCFlag", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DevResetLTC(MvxHandle a1, uint16_t a2) { return Note("Mvx_DevResetLTC", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DevGetCmpFlag(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_DevGetCmpFlag", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DevSetLTCInEdge(MvxHandle a1, uint16_t a2, uint16_t a3) { return Note("Mvx_DevSetLTCInEdge", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DevResetCmpFlag(MvxHandle a1, uint16_t a2) { return Note("Mvx_DevResetCmpFlag", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DevGetLtcLinkCmpStatus(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_DevGetLtcLinkCmpStatus", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DevResetCmpData(MvxHandle a1, uint16_t a2) { return Note("Mvx_DevResetCmpData", {Rec(a1), Rec(a2)}); }
// The enabling call has six parameters and Mvx_DevCheckEvent_All has seven, one more 32-bit value
// at the end. After an enable followed by a check, last_argc goes from 6 to 7, as long as kMaxArgs
// allows it.
MvxErrorCode Mvx_DevEnableEvent_All(MvxHandle a1, void* a2, void* a3, void* a4, uint32_t a5, uint32_t a6) { return Note("Mvx_DevEnableEvent_All", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6)}); }
// A check of events returns at once with the configured result. The stub neither waits nor fills
// the arrays behind a2 to a4, so code that loops until an event arrives needs its end from
// somewhere else, for example from a result the test has set.
MvxErrorCode Mvx_DevCheckEvent_All(MvxHandle a1, void* a2, void* a3, void* a4, uint32_t a5, uint32_t a6, uint32_t a7) { return Note("Mvx_DevCheckEvent_All", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7)}); }
MvxErrorCode Mvx_EnableEventCallBack(MvxHandle a1) { return Note("Mvx_EnableEventCallBack", {Rec(a1)}); }
// Both pointers go into the record and nowhere else. The stub keeps no list of callbacks and never
// calls one, so a test must not wait for a notification after registering.
MvxErrorCode Mvx_RegCallBackFunc(MvxHandle a1, void* a2, void* a3) { return Note("Mvx_RegCallBackFunc", {Rec(a1), Rec(a2), Rec(a3)}); }
// Unlike Mvx_DevOpen, this one makes no handle: *a3 stays as it was even when the configured
// result is success. A test that needs an axis handle from the stub has to build it in another
// way, or start from a variable it has set itself.
MvxErrorCode Mvx_AxOpen(MvxHandle a1, uint16_t a2, MvxHandle* a3) { return Note("Mvx_AxOpen", {Rec(a1), Rec(a2), Rec(a3)}); }
// The parameter is the address of the handle variable and not the handle. What is recorded
// therefore differs from what Mvx_AxResetError or another call with a plain handle records for the
// same axis.
MvxErrorCode Mvx_AxClose(MvxHandle* a1) { return Note("Mvx_AxClose", {Rec(a1)}); }
// The setter takes a pointer to constant data and a 32-bit value, while Mvx_GetProperty takes a
// writable pointer and the address of a 32-bit variable. The fourth slot thus holds a number for
// one and a pointer for the other, and a test has to compare it accordingly.
MvxErrorCode Mvx_SetProperty(MvxHandle a1, uint32_t a2, const void* a3, uint32_t a4) { return Note("Mvx_SetProperty", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_GetProperty(MvxHandle a1, uint32_t a2, void* a3, uint32_t* a4) { return Note("Mvx_GetProperty", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
// The two arrays are constant here and writable in Mvx_CheckMotionEvent, which also has one more
// 32-bit value at its end. The device-level variant, Mvx_DevEnableMotionEvent, has the same five
// positions but takes the arrays as void*.
MvxErrorCode Mvx_EnableMotionEvent(MvxHandle a1, const uint32_t* a2, const uint32_t* a3, uint32_t a4, uint32_t a5) { return Note("Mvx_EnableMotionEvent", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_CancelCheckEvent(MvxHandle a1) { return Note("Mvx_CancelCheckEvent", {Rec(a1)}); }
MvxErrorCode Mvx_DevEnableMotionEvent(MvxHandle a1, void* a2, void* a3, uint32_t a4, uint32_t a5) { return Note("Mvx_DevEnableMotionEvent", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_CheckMotionEvent(MvxHandle a1, uint32_t* a2, uint32_t* a3, uint32_t a4, uint32_t a5, uint32_t a6) { return Note("Mvx_CheckMotionEvent", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6)}); }
// Seven parameters, four of them arrays of double. The variant with the suffix _New is no drop-in
// replacement: it has three untyped pointers and six parameters in all, so its last 32-bit value
// is a6 and not a7.
MvxErrorCode Mvx_DevDownloadCAMTable(MvxHandle a1, uint32_t a2, const double* a3, const double* a4, const double* a5, const double* a6, uint32_t a7) { return Note("Mvx_DevDownloadCAMTable", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7)}); }
MvxErrorCode Mvx_DevDownloadCAMTable_New(MvxHandle a1, uint32_t a2, void* a3, void* a4, void* a5, uint32_t a6) { return Note("Mvx_DevDownloadCAMTable_New", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6)}); }
// This function and Mvx_DevConfigCAMTable_New have the same parameter list, so a caller that
// picked the wrong one would leave the same arguments behind. The recorded name is the only thing
// that tells them apart.
MvxErrorCode Mvx_DevConfigCAMTable(MvxHandle a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5) { return Note("Mvx_DevConfigCAMTable", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_DevConfigCAMTable_New(MvxHandle a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5) { return Note("Mvx_DevConfigCAMTable_New", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_DevLoadCAMTableFile(MvxHandle a1, const char* a2, uint32_t a3, uint32_t* a4, uint32_t* a5) { return Note("Mvx_DevLoadCAMTableFile", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
// The typed getters and setters that follow differ in the type of a3 only. Rec receives each
// parameter in its declared type, so a setter given -1 as int32_t hands over -1 and not
// 4294967295. The getters leave the caller's variable untouched, which lets a test see whether a
// value was filled in on the way by something other than the stub.
MvxErrorCode Mvx_GetU32Property(MvxHandle a1, uint32_t a2, uint32_t* a3) { return Note("Mvx_GetU32Property", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_GetI32Property(MvxHandle a1, uint32_t a2, int32_t* a3) { return Note("Mvx_GetI32Property", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_GetF64Property(MvxHandle a1, uint32_t a2, double* a3) { return Note("Mvx_GetF64Property", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_GetStringProperty(MvxHandle a1, uint32_t a2, char* a3) { return Note("Mvx_GetStringProperty", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_SetU32Property(MvxHandle a1, uint32_t a2, uint32_t a3) { return Note("Mvx_SetU32Property", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_SetI32Property(MvxHandle a1, uint32_t a2, int32_t a3) { return Note("Mvx_SetI32Property", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_SetF64Property(MvxHandle a1, uint32_t a2, double a3) { return Note("Mvx_SetF64Property", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_SetStringProperty(MvxHandle a1, uint32_t a2, const char* a3) { return Note("Mvx_SetStringProperty", {Rec(a1), Rec(a2), Rec(a3)}); }
// Reading and writing are not mirror images: the getter takes an untyped pointer as a4, while
// Mvx_SetChannelProperty takes a double by value. In the multi-channel pair below, both directions
// take a pointer as a5.
MvxErrorCode Mvx_GetChannelProperty(MvxHandle a1, uint32_t a2, uint32_t a3, void* a4) { return Note("Mvx_GetChannelProperty", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_SetChannelProperty(MvxHandle a1, uint32_t a2, uint32_t a3, double a4) { return Note("Mvx_SetChannelProperty", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_GetMultiChannelProperty(MvxHandle a1, uint32_t a2, uint32_t a3, uint32_t a4, void* a5) { return Note("Mvx_GetMultiChannelProperty", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_SetMultiChannelProperty(MvxHandle a1, uint32_t a2, uint32_t a3, uint32_t a4, void* a5) { return Note("Mvx_SetMultiChannelProperty", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
// Mvx_MasGetSlaveInfo further down has the same parameter list. A forwarder bound to the wrong one
// of the two would pass a check of arguments, so tests of such pairs have to compare last_name as
// well.
MvxErrorCode Mvx_DevGetSlaveInfo(MvxHandle a1, uint16_t a2, uint16_t a3, void* a4) { return Note("Mvx_DevGetSlaveInfo", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_DevGetModuleInfo(MvxHandle a1, uint16_t a2, uint16_t a3, void* a4, void* a5) { return Note("Mvx_DevGetModuleInfo", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_DevGetSlaveStates(MvxHandle a1, uint16_t a2, uint16_t a3, void* a4) { return Note("Mvx_DevGetSlaveStates", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_DevGetComStatus(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_DevGetComStatus", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DevGetErrorTable(MvxHandle a1, uint16_t a2, void* a3, void* a4) { return Note("Mvx_DevGetErrorTable", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_DevEnableEvent(MvxHandle a1, uint32_t a2) { return Note("Mvx_DevEnableEvent", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DevCheckEvent(MvxHandle a1, void* a2, uint32_t a3) { return Note("Mvx_DevCheckEvent", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqAiZeroCalibration(MvxHandle a1, uint16_t a2) { return Note("Mvx_DaqAiZeroCalibration", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DaqAiSpanCalibration(MvxHandle a1, uint16_t a2) { return Note("Mvx_DaqAiSpanCalibration", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DaqAiGetChannelStatus(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_DaqAiGetChannelStatus", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqAoSetRawData(MvxHandle a1, uint16_t a2, uint16_t a3) { return Note("Mvx_DaqAoSetRawData", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqAoGetRawData(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_DaqAoGetRawData", {Rec(a1), Rec(a2), Rec(a3)}); }
// The value is a float, not a double. The stub is called through a function type that must agree
// with this one exactly, because the two types are passed differently, and a caller that assumed
// double would leave a wrong number in the record without any error. The setter for current has
// the same type.
MvxErrorCode Mvx_DaqAoSetVoltData(MvxHandle a1, uint16_t a2, float a3) { return Note("Mvx_DaqAoSetVoltData", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqAoGetVoltData(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_DaqAoGetVoltData", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqAoSetCurrData(MvxHandle a1, uint16_t a2, float a3) { return Note("Mvx_DaqAoSetCurrData", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqAoGetCurrData(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_DaqAoGetCurrData", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqAoSetCaliType(MvxHandle a1, uint16_t a2, uint16_t a3) { return Note("Mvx_DaqAoSetCaliType", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_LoadENI(MvxHandle a1, void* a2) { return Note("Mvx_LoadENI", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DevReOpen(MvxHandle a1) { return Note("Mvx_DevReOpen", {Rec(a1)}); }
MvxErrorCode Mvx_DevGetMasInfo(MvxHandle a1, void* a2, void* a3, void* a4) { return Note("Mvx_DevGetMasInfo", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
// Three integer widths meet in one list: two 16-bit values, then an 8-bit one. A test should pass
// a value that fits a4, at most 255, since a larger one is reduced to its low 8 bits before the
// stub sees it; 0x101 would arrive as 1.
MvxErrorCode Mvx_DevGetSlaveDataCnt(MvxHandle a1, uint16_t a2, uint16_t a3, uint8_t a4, void* a5) { return Note("Mvx_DevGetSlaveDataCnt", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_DaqAoSetCaliValue(MvxHandle a1, uint16_t a2, uint16_t a3) { return Note("Mvx_DaqAoSetCaliValue", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqAoCaliDone(MvxHandle a1, uint16_t a2) { return Note("Mvx_DaqAoCaliDone", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DevSaveMapFile(MvxHandle a1, void* a2) { return Note("Mvx_DevSaveMapFile", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DevLoadMapFile(MvxHandle a1, void* a2) { return Note("Mvx_DevLoadMapFile", {Rec(a1), Rec(a2)}); }
// The upload ends in a pointer and the download below ends in a 32-bit value passed directly. Both
// have four parameters, so last_argc does not show which of the two was called.
MvxErrorCode Mvx_DevUpLoadMapInfo(MvxHandle a1, uint16_t a2, void* a3, void* a4) { return Note("Mvx_DevUpLoadMapInfo", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_DevDownLoadMapInfo(MvxHandle a1, uint16_t a2, void* a3, uint32_t a4) { return Note("Mvx_DevDownLoadMapInfo", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_AxResetError(MvxHandle a1) { return Note("Mvx_AxResetError", {Rec(a1)}); }
MvxErrorCode Mvx_AxSetSvOn(MvxHandle a1, uint32_t a2) { return Note("Mvx_AxSetSvOn", {Rec(a1), Rec(a2)}); }
// The relative and absolute moves, with and without the suffix _EC, share one signature. No motion
// is simulated behind them: a position read after a move leaves the caller's variable unchanged
// and returns the configured result.
MvxErrorCode Mvx_AxMoveRel(MvxHandle a1, double a2) { return Note("Mvx_AxMoveRel", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxMoveAbs(MvxHandle a1, double a2) { return Note("Mvx_AxMoveAbs", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxMoveRel_EC(MvxHandle a1, double a2) { return Note("Mvx_AxMoveRel_EC", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxMoveAbs_EC(MvxHandle a1, double a2) { return Note("Mvx_AxMoveAbs_EC", {Rec(a1), Rec(a2)}); }
// The velocity move takes a 16-bit value where the neighbouring moves take a double. The same
// difference returns in the simultaneous-start functions, where the Abs and Rel forms take a
// double and the Vel form takes uint16_t.
MvxErrorCode Mvx_AxMoveVel(MvxHandle a1, uint16_t a2) { return Note("Mvx_AxMoveVel", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxStopDec(MvxHandle a1) { return Note("Mvx_AxStopDec", {Rec(a1)}); }
MvxErrorCode Mvx_AxStopEmg(MvxHandle a1) { return Note("Mvx_AxStopEmg", {Rec(a1)}); }
MvxErrorCode Mvx_AxHome(MvxHandle a1, uint32_t a2, uint32_t a3) { return Note("Mvx_AxHome", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxHomeEx(MvxHandle a1, uint32_t a2) { return Note("Mvx_AxHomeEx", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxMoveHome(MvxHandle a1, uint32_t a2, uint32_t a3) { return Note("Mvx_AxMoveHome", {Rec(a1), Rec(a2), Rec(a3)}); }
// The width of the variable behind the pointer changes from one status function to the next, 16
// bits here and 32 bits in the two that follow. Nothing is written here, but the pointer types
// still have to match, since a real driver behind the same table would write that many bytes.
MvxErrorCode Mvx_AxGetState(MvxHandle a1, uint16_t* a2) { return Note("Mvx_AxGetState", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxGetMotionIO(MvxHandle a1, uint32_t* a2) { return Note("Mvx_AxGetMotionIO", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxGetMotionStatus(MvxHandle a1, uint32_t* a2) { return Note("Mvx_AxGetMotionStatus", {Rec(a1), Rec(a2)}); }
// This does not report the failure of an earlier call. It answers the same configured result as
// the rest, and it is itself a noted call: last_name becomes this name, so a test has to look at
// the record of the function it is interested in before anything asks for the last error.
MvxErrorCode Mvx_GetLastError(MvxHandle a1) { return Note("Mvx_GetLastError", {Rec(a1)}); }
MvxErrorCode Mvx_AxGetCmdPosition(MvxHandle a1, double* a2) { return Note("Mvx_AxGetCmdPosition", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxSetCmdPosition(MvxHandle a1, double a2) { return Note("Mvx_AxSetCmdPosition", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxGetActualPosition(MvxHandle a1, double* a2) { return Note("Mvx_AxGetActualPosition", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxSetActualPosition(MvxHandle a1, double a2) { return Note("Mvx_AxSetActualPosition", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxGetMachPosition(MvxHandle a1, double* a2) { return Note("Mvx_AxGetMachPosition", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxGetLagCounter(MvxHandle a1, void* a2) { return Note("Mvx_AxGetLagCounter", {Rec(a1), Rec(a2)}); }
// The commanded velocity is read into a double, while the actual one in the next function goes
// through an untyped pointer. For that second function the compiler does not catch a caller that
// passes the address of another type.
MvxErrorCode Mvx_AxGetCmdVelocity(MvxHandle a1, double* a2) { return Note("Mvx_AxGetCmdVelocity", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxGetActVelocity(MvxHandle a1, void* a2) { return Note("Mvx_AxGetActVelocity", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxChangeVel(MvxHandle a1, double a2) { return Note("Mvx_AxChangeVel", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxChangePos(MvxHandle a1, double a2) { return Note("Mvx_AxChangePos", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxResetAlm(MvxHandle a1, uint32_t a2) { return Note("Mvx_AxResetAlm", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxSetErcOn(MvxHandle a1, uint32_t a2) { return Note("Mvx_AxSetErcOn", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxSetCmpData(MvxHandle a1, double a2) { return Note("Mvx_AxSetCmpData", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxGetCmpData(MvxHandle a1, double* a2) { return Note("Mvx_AxGetCmpData", {Rec(a1), Rec(a2)}); }
// The last parameter is signed, so a negative number reaches the record as a negative one. The
// similar last parameter of Mvx_AxSetPWMTableOnTime is unsigned.
MvxErrorCode Mvx_AxSetCmpTable(MvxHandle a1, const double* a2, int32_t a3) { return Note("Mvx_AxSetCmpTable", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxSetPWMTableOnTime(MvxHandle a1, void* a2, uint32_t a3) { return Note("Mvx_AxSetPWMTableOnTime", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxPWMOut(MvxHandle a1, uint32_t a2, uint32_t a3) { return Note("Mvx_AxPWMOut", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxGetPWMOutState(MvxHandle a1, void* a2) { return Note("Mvx_AxGetPWMOutState", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxSetCmpAuto(MvxHandle a1, double a2, double a3, double a4) { return Note("Mvx_AxSetCmpAuto", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_AxGetCmpTableStatus(MvxHandle a1, void* a2, void* a3) { return Note("Mvx_AxGetCmpTableStatus", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxSetExtDrive(MvxHandle a1, uint16_t a2) { return Note("Mvx_AxSetExtDrive", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxSimStartSuspendAbs(MvxHandle a1, double a2) { return Note("Mvx_AxSimStartSuspendAbs", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxSimStartSuspendRel(MvxHandle a1, double a2) { return Note("Mvx_AxSimStartSuspendRel", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxSimStartSuspendVel(MvxHandle a1, uint16_t a2) { return Note("Mvx_AxSimStartSuspendVel", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxSimStart(MvxHandle a1) { return Note("Mvx_AxSimStart", {Rec(a1)}); }
MvxErrorCode Mvx_AxSimStop(MvxHandle a1) { return Note("Mvx_AxSimStop", {Rec(a1)}); }
MvxErrorCode Mvx_AxMoveImpose(MvxHandle a1, double a2, double a3) { return Note("Mvx_AxMoveImpose", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxGetLatchData(MvxHandle a1, uint32_t a2, double* a3) { return Note("Mvx_AxGetLatchData", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxGetLatchFlag(MvxHandle a1, uint8_t* a2) { return Note("Mvx_AxGetLatchFlag", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxTriggerLatch(MvxHandle a1) { return Note("Mvx_AxTriggerLatch", {Rec(a1)}); }
MvxErrorCode Mvx_AxResetLatch(MvxHandle a1) { return Note("Mvx_AxResetLatch", {Rec(a1)}); }
// Two handles come first, followed by four doubles and two 32-bit values. A test that uses two
// different handles can tell from slots 0 and 1 whether they were passed on in the right order.
MvxErrorCode Mvx_AxCamInAx(MvxHandle a1, MvxHandle a2, double a3, double a4, double a5, double a6, uint32_t a7, uint32_t a8) { return Note("Mvx_AxCamInAx", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7), Rec(a8)}); }
// With ten parameters this is the longest list in the table, so it sets the lower bound for
// kMaxArgs: below 10, the last arguments of this call would be missing from the record. Its third
// parameter is a 32-bit value where the older form has a double, so the slots of the two do not
// correspond from there on.
MvxErrorCode Mvx_AxCamInAx_New(MvxHandle a1, MvxHandle a2, uint32_t a3, double a4, double a5, uint32_t a6, uint32_t a7, uint32_t a8, uint32_t a9, uint32_t a10) { return Note("Mvx_AxCamInAx_New", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7), Rec(a8), Rec(a9), Rec(a10)}); }
// a3 and a4 are signed 32-bit values, so a negative ratio can be passed and is handed to Rec with
// its sign. The two parameters after them are unsigned.
MvxErrorCode Mvx_AxGearInAx(MvxHandle a1, MvxHandle a2, int32_t a3, int32_t a4, uint32_t a5, uint32_t a6) { return Note("Mvx_AxGearInAx", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6)}); }
MvxErrorCode Mvx_AxTangentInGp(MvxHandle a1, MvxHandle a2, const int16_t* a3, uint8_t a4, uint16_t a5) { return Note("Mvx_AxTangentInGp", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_AxGantryInAx(MvxHandle a1, MvxHandle a2, uint16_t a3, uint16_t a4) { return Note("Mvx_AxGantryInAx", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
// A change by rate takes a 32-bit integer, whereas Mvx_AxChangeVel takes a double. The extended
// pair below follows the same rule in a2 and adds two doubles to both forms.
MvxErrorCode Mvx_AxChangeVelByRate(MvxHandle a1, uint32_t a2) { return Note("Mvx_AxChangeVelByRate", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxPhaseAx(MvxHandle a1, double a2, double a3, double a4, double a5) { return Note("Mvx_AxPhaseAx", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_AxStopDecEx(MvxHandle a1, double a2) { return Note("Mvx_AxStopDecEx", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxChangeVelEx(MvxHandle a1, double a2, double a3, double a4) { return Note("Mvx_AxChangeVelEx", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_AxChangeVelExByRate(MvxHandle a1, uint32_t a2, double a3, double a4) { return Note("Mvx_AxChangeVelExByRate", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_AxReadLatchBuffer(MvxHandle a1, double* a2, uint32_t* a3) { return Note("Mvx_AxReadLatchBuffer", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxResetLatchBuffer(MvxHandle a1) { return Note("Mvx_AxResetLatchBuffer", {Rec(a1)}); }
MvxErrorCode Mvx_AxGetLatchBufferStatus(MvxHandle a1, uint32_t* a2, int32_t* a3) { return Note("Mvx_AxGetLatchBufferStatus", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxGetINxStopStatus(MvxHandle a1, void* a2) { return Note("Mvx_AxGetINxStopStatus", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxResetINxStopStatus(MvxHandle a1) { return Note("Mvx_AxResetINxStopStatus", {Rec(a1)}); }
// The setter and the getter below line up position by position: a3 to a6 are values here and
// pointers there. Both record six arguments, so the name has to be checked along with the count.
MvxErrorCode Mvx_AxSetChannelCmpSetting(MvxHandle a1, uint16_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6) { return Note("Mvx_AxSetChannelCmpSetting", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6)}); }
MvxErrorCode Mvx_AxGetChannelCmpSetting(MvxHandle a1, uint16_t a2, void* a3, void* a4, void* a5, void* a6) { return Note("Mvx_AxGetChannelCmpSetting", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6)}); }
MvxErrorCode Mvx_AxAddChannelCmpDatas(MvxHandle a1, uint16_t a2, void* a3, uint32_t a4) { return Note("Mvx_AxAddChannelCmpDatas", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_AxResetChannelCmp(MvxHandle a1, uint16_t a2) { return Note("Mvx_AxResetChannelCmp", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxGetChannelCmpData(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_AxGetChannelCmpData", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxLoadChannelNextData(MvxHandle a1, uint16_t a2) { return Note("Mvx_AxLoadChannelNextData", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxGetCmpbufferRemainCount(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_AxGetCmpbufferRemainCount", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_GpGetINxStopStatus(MvxHandle a1, void* a2) { return Note("Mvx_GpGetINxStopStatus", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_GpResetINxStopStatus(MvxHandle a1) { return Note("Mvx_GpResetINxStopStatus", {Rec(a1)}); }
// This one takes the address of the group handle, whereas Mvx_GpRemAxis takes the handle itself.
// The stub does not create a group when the variable behind a1 is empty: it stays as the caller
// set it, and a test has to supply a group handle of its own for the calls that follow.
MvxErrorCode Mvx_GpAddAxis(MvxHandle* a1, MvxHandle a2) { return Note("Mvx_GpAddAxis", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_GpRemAxis(MvxHandle a1, MvxHandle a2) { return Note("Mvx_GpRemAxis", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_GpClose(MvxHandle* a1) { return Note("Mvx_GpClose", {Rec(a1)}); }
MvxErrorCode Mvx_GpGetState(MvxHandle a1, uint16_t* a2) { return Note("Mvx_GpGetState", {Rec(a1), Rec(a2)}); }
// The distances of the relative move are writable, those of the absolute move below are constant,
// and the direct moves repeat this difference. The constness belongs to the declared types, so it
// cannot be made uniform here alone without departing from mvx/exports.h.
MvxErrorCode Mvx_GpMoveLinearRel(MvxHandle a1, double* a2, uint32_t* a3) { return Note("Mvx_GpMoveLinearRel", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_GpMoveLinearAbs(MvxHandle a1, const double* a2, uint32_t* a3) { return Note("Mvx_GpMoveLinearAbs", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_GpMoveDirectRel(MvxHandle a1, double* a2, uint32_t* a3) { return Note("Mvx_GpMoveDirectRel", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_GpMoveDirectAbs(MvxHandle a1, const double* a2, uint32_t* a3) { return Note("Mvx_GpMoveDirectAbs", {Rec(a1), Rec(a2), Rec(a3)}); }
// The path identifier is 64 bits wide. Loading and unloading take the address of such a variable
// and Mvx_GpMovePath takes the value, so a test that uses a number above 0xFFFFFFFF shows whether
// the upper half survives the way to the driver. No file is opened and no identifier is produced
// here.
MvxErrorCode Mvx_GpLoadPath(MvxHandle a1, const char* a2, uint64_t* a3, uint32_t* a4) { return Note("Mvx_GpLoadPath", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_GpUnloadPath(MvxHandle a1, uint64_t* a2) { return Note("Mvx_GpUnloadPath", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_GpMovePath(MvxHandle a1, uint64_t a2) { return Note("Mvx_GpMovePath", {Rec(a1), Rec(a2)}); }
// The parameter is the address of the group handle, although the calls around it that work on a
// path take the handle directly. The robot counterpart, Mvx_RbResetPath, is declared the same way.
MvxErrorCode Mvx_GpResetPath(MvxHandle* a1) { return Note("Mvx_GpResetPath", {Rec(a1)}); }
MvxErrorCode Mvx_GpAddPath(MvxHandle a1, uint16_t a2, uint16_t a3, double a4, double a5, const double* a6, const double* a7, uint32_t* a8) { return Note("Mvx_GpAddPath", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7), Rec(a8)}); }
// The rows are passed as one pointer and are not walked here. What a test can check is the pointer
// and the number in a3; the contents of the rows remain the caller's and can be inspected there.
MvxErrorCode Mvx_GpAddPathRows(MvxHandle a1, const MvxPathRow* a2, uint32_t a3, uint32_t* a4) { return Note("Mvx_GpAddPathRows", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_GpGetPathStatus(MvxHandle a1, uint32_t* a2, uint32_t* a3, uint32_t* a4, uint32_t* a5) { return Note("Mvx_GpGetPathStatus", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_GpMoveCircularRel(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) { return Note("Mvx_GpMoveCircularRel", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_GpMoveCircularAbs(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) { return Note("Mvx_GpMoveCircularAbs", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_GpMoveCircularRel_3P(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) { return Note("Mvx_GpMoveCircularRel_3P", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_GpMoveCircularAbs_3P(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) { return Note("Mvx_GpMoveCircularAbs_3P", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
// In the angle forms the third parameter is a 16-bit value and the fourth a pointer to constant
// data, where the other circular moves have a second coordinate array and a writable pointer.
// Mvx_GpMoveArcRel_Angle and Mvx_GpMoveArcAbs_Angle near the end of the table take a double in the
// same third position.
MvxErrorCode Mvx_GpMoveCircularRel_Angle(MvxHandle a1, const double* a2, uint16_t a3, const uint32_t* a4, uint16_t a5) { return Note("Mvx_GpMoveCircularRel_Angle", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_GpMoveCircularAbs_Angle(MvxHandle a1, const double* a2, uint16_t a3, const uint32_t* a4, uint16_t a5) { return Note("Mvx_GpMoveCircularAbs_Angle", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_GpMove3DArcAbs(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) { return Note("Mvx_GpMove3DArcAbs", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_GpMove3DArcRel(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) { return Note("Mvx_GpMove3DArcRel", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
// The suffix _V adds a double in fourth place, which moves the pointer and the 16-bit value one
// slot further than in Mvx_GpMove3DArcAbs. The _3P forms below also have six parameters, but their
// extra one is a 16-bit value at the end.
MvxErrorCode Mvx_GpMove3DArcAbs_V(MvxHandle a1, const double* a2, const double* a3, double a4, uint32_t* a5, uint16_t a6) { return Note("Mvx_GpMove3DArcAbs_V", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6)}); }
MvxErrorCode Mvx_GpMove3DArcRel_V(MvxHandle a1, const double* a2, const double* a3, double a4, uint32_t* a5, uint16_t a6) { return Note("Mvx_GpMove3DArcRel_V", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6)}); }
MvxErrorCode Mvx_GpMove3DArcAbs_3P(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5, uint16_t a6) { return Note("Mvx_GpMove3DArcAbs_3P", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6)}); }
MvxErrorCode Mvx_GpMove3DArcRel_3P(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5, uint16_t a6) { return Note("Mvx_GpMove3DArcRel_3P", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6)}); }
MvxErrorCode Mvx_GpMove3DArcAbs_3PAngle(MvxHandle a1, void* a2, void* a3, void* a4, uint16_t a5, void* a6) { return Note("Mvx_GpMove3DArcAbs_3PAngle", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6)}); }
MvxErrorCode Mvx_GpMove3DArcRel_3PAngle(MvxHandle a1, void* a2, void* a3, void* a4, uint16_t a5, void* a6) { return Note("Mvx_GpMove3DArcRel_3PAngle", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6)}); }
MvxErrorCode Mvx_GpStopDec(MvxHandle a1) { return Note("Mvx_GpStopDec", {Rec(a1)}); }
MvxErrorCode Mvx_GpStopEmg(MvxHandle a1) { return Note("Mvx_GpStopEmg", {Rec(a1)}); }
MvxErrorCode Mvx_GpResetError(MvxHandle a1) { return Note("Mvx_GpResetError", {Rec(a1)}); }
MvxErrorCode Mvx_GpChangeVel(MvxHandle a1, double a2) { return Note("Mvx_GpChangeVel", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_GpGetCmdVel(MvxHandle a1, double* a2) { return Note("Mvx_GpGetCmdVel", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_GpMoveSelPath(MvxHandle a1, uint64_t a2, uint32_t a3, uint32_t a4, uint8_t a5) { return Note("Mvx_GpMoveSelPath", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
// Nine parameters, seven of them pointers of four different types. The robot function of the same
// purpose further down has an identical list. Since nothing is stored behind the pointers, a test
// that configures success still finds its own starting values in all seven variables.
MvxErrorCode Mvx_GpGetPathIndexStatus(MvxHandle a1, uint32_t a2, uint16_t* a3, int16_t* a4, double* a5, double* a6, double* a7, double* a8, uint32_t* a9) { return Note("Mvx_GpGetPathIndexStatus", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7), Rec(a8), Rec(a9)}); }
// The six helix functions from here on have the same parameter list and differ only in the literal
// they record. A line copied for a new variant compiles with the old literal in place, so the name
// in the string is the part to check when one is added.
MvxErrorCode Mvx_GpMoveHelixAbs(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) { return Note("Mvx_GpMoveHelixAbs", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_GpMoveHelixRel(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) { return Note("Mvx_GpMoveHelixRel", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_GpMoveHelixAbs_Angle(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) { return Note("Mvx_GpMoveHelixAbs_Angle", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_GpMoveHelixRel_Angle(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) { return Note("Mvx_GpMoveHelixRel_Angle", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_GpMoveHelixAbs_3P(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) { return Note("Mvx_GpMoveHelixAbs_3P", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_GpMoveHelixRel_3P(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) { return Note("Mvx_GpMoveHelixRel_3P", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_GpPauseMotion(MvxHandle a1) { return Note("Mvx_GpPauseMotion", {Rec(a1)}); }
MvxErrorCode Mvx_GpResumeMotion(MvxHandle a1) { return Note("Mvx_GpResumeMotion", {Rec(a1)}); }
MvxErrorCode Mvx_GpChangeVelByRate(MvxHandle a1, uint32_t a2) { return Note("Mvx_GpChangeVelByRate", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_MasStartRing(MvxHandle a1, uint16_t a2) { return Note("Mvx_MasStartRing", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_MasStopRing(MvxHandle a1, uint16_t a2) { return Note("Mvx_MasStopRing", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_MasResetRing(MvxHandle a1, uint16_t a2) { return Note("Mvx_MasResetRing", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_MasTrigOut(MvxHandle a1, uint16_t a2) { return Note("Mvx_MasTrigOut", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_MasGetComStatus(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_MasGetComStatus", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_MasGetRingStatus(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_MasGetRingStatus", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_MasGetErrorTable(MvxHandle a1, uint16_t a2, void* a3, void* a4) { return Note("Mvx_MasGetErrorTable", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_MasGetComCyclicTime(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_MasGetComCyclicTime", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_MasGetActiveTable(MvxHandle a1, uint16_t a2, void* a3, void* a4) { return Note("Mvx_MasGetActiveTable", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_MasGetSlaveInfo(MvxHandle a1, uint16_t a2, uint16_t a3, void* a4) { return Note("Mvx_MasGetSlaveInfo", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_MasGetDataCyclicTime(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_MasGetDataCyclicTime", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_MasLogComStatus(MvxHandle a1, uint16_t a2) { return Note("Mvx_MasLogComStatus", {Rec(a1), Rec(a2)}); }
// Digital reads take the address of an 8-bit variable and writes take the 8-bit value. Because the
// stub keeps no port image, a byte set through Mvx_DaqDoSetByte does not appear in a later
// Mvx_DaqDoGetByte.
MvxErrorCode Mvx_DaqDiGetByte(MvxHandle a1, uint16_t a2, uint8_t* a3) { return Note("Mvx_DaqDiGetByte", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqDiGetBit(MvxHandle a1, uint16_t a2, uint8_t* a3) { return Note("Mvx_DaqDiGetBit", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqDoSetByte(MvxHandle a1, uint16_t a2, uint8_t a3) { return Note("Mvx_DaqDoSetByte", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqDoSetBit(MvxHandle a1, uint16_t a2, uint8_t a3) { return Note("Mvx_DaqDoSetBit", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqDiSetBit(MvxHandle a1, uint16_t a2, uint8_t a3) { return Note("Mvx_DaqDiSetBit", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqDoGetByte(MvxHandle a1, uint16_t a2, uint8_t* a3) { return Note("Mvx_DaqDoGetByte", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqDoGetBit(MvxHandle a1, uint16_t a2, uint8_t* a3) { return Note("Mvx_DaqDoGetBit", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxDoSetBit(MvxHandle a1, uint16_t a2, uint8_t a3) { return Note("Mvx_AxDoSetBit", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxDiSetBit(MvxHandle a1, uint16_t a2, uint8_t a3) { return Note("Mvx_AxDiSetBit", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxDoGetBit(MvxHandle a1, uint16_t a2, uint8_t* a3) { return Note("Mvx_AxDoGetBit", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxDiGetBit(MvxHandle a1, uint16_t a2, uint8_t* a3) { return Note("Mvx_AxDiGetBit", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxDoSetByte(MvxHandle a1, uint16_t a2, uint8_t a3) { return Note("Mvx_AxDoSetByte", {Rec(a1), Rec(a2), Rec(a3)}); }
// The byte getters of an axis take an untyped pointer, while its bit getters above take uint8_t*.
// Callers get no type check from the compiler for a3 here.
MvxErrorCode Mvx_AxDoGetByte(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_AxDoGetByte", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxDiGetByte(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_AxDiGetByte", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqAiGetRawData(MvxHandle a1, uint16_t a2, uint16_t* a3) { return Note("Mvx_DaqAiGetRawData", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqAiGetVoltData(MvxHandle a1, uint16_t a2, float* a3) { return Note("Mvx_DaqAiGetVoltData", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqAiGetCurrData(MvxHandle a1, uint16_t a2, float* a3) { return Note("Mvx_DaqAiGetCurrData", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DaqDoSetBytes(MvxHandle a1, uint16_t a2, uint16_t a3, void* a4) { return Note("Mvx_DaqDoSetBytes", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_DaqDiGetBytes(MvxHandle a1, uint16_t a2, uint16_t a3, void* a4) { return Note("Mvx_DaqDiGetBytes", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_DaqDoGetBytes(MvxHandle a1, uint16_t a2, uint16_t a3, void* a4) { return Note("Mvx_DaqDoGetBytes", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_DaqGetIOLinkStatus(MvxHandle a1, void* a2) { return Note("Mvx_DaqGetIOLinkStatus", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_GetDSPFrmWareDwnLoadRate(MvxHandle a1, void* a2) { return Note("Mvx_GetDSPFrmWareDwnLoadRate", {Rec(a1), Rec(a2)}); }
// The steps carry their order in their names only. The stub keeps no state between them and
// answers each one alike, in any sequence, so a test of the order has to look at the record after
// every single step.
MvxErrorCode Mvx_DevDownLoadDSPFrmWare_STP1(MvxHandle a1) { return Note("Mvx_DevDownLoadDSPFrmWare_STP1", {Rec(a1)}); }
MvxErrorCode Mvx_DevDownLoadDSPFrmWare_STP2(MvxHandle a1, void* a2) { return Note("Mvx_DevDownLoadDSPFrmWare_STP2", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DevDownLoadDSPFrmWare_STP3(MvxHandle a1) { return Note("Mvx_DevDownLoadDSPFrmWare_STP3", {Rec(a1)}); }
MvxErrorCode Mvx_DownLoadCPLD_ST1(MvxHandle a1, uint16_t a2) { return Note("Mvx_DownLoadCPLD_ST1", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DownLoadCPLD_ST2(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_DownLoadCPLD_ST2", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_GetCPLDDownLoadRate(MvxHandle a1, void* a2) { return Note("Mvx_GetCPLDDownLoadRate", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DownLoadMCU_ST1(MvxHandle a1, uint16_t a2) { return Note("Mvx_DownLoadMCU_ST1", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DownLoadMCU_ST2(MvxHandle a1, uint16_t a2, void* a3) { return Note("Mvx_DownLoadMCU_ST2", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_GetMCUDownLoadRate(MvxHandle a1, void* a2) { return Note("Mvx_GetMCUDownLoadRate", {Rec(a1), Rec(a2)}); }
// Seven parameters here and seven in Mvx_DevMDaqGetConfig below: a3 to a7 are values in the first
// and the addresses of 32-bit variables in the second. A configuration set here is not remembered
// for the getter.
MvxErrorCode Mvx_DevMDaqConfig(MvxHandle a1, uint16_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6, uint32_t a7) { return Note("Mvx_DevMDaqConfig", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7)}); }
MvxErrorCode Mvx_DevMDaqGetConfig(MvxHandle a1, uint16_t a2, uint32_t* a3, uint32_t* a4, uint32_t* a5, uint32_t* a6, uint32_t* a7) { return Note("Mvx_DevMDaqGetConfig", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7)}); }
MvxErrorCode Mvx_DevMDaqStart(MvxHandle a1) { return Note("Mvx_DevMDaqStart", {Rec(a1)}); }
MvxErrorCode Mvx_DevMDaqStop(MvxHandle a1) { return Note("Mvx_DevMDaqStop", {Rec(a1)}); }
MvxErrorCode Mvx_DevMDaqReset(MvxHandle a1, uint16_t a2) { return Note("Mvx_DevMDaqReset", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DevMDaqGetStatus(MvxHandle a1, uint16_t a2, uint16_t* a3, uint8_t* a4) { return Note("Mvx_DevMDaqGetStatus", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_DevMDaqGetData(MvxHandle a1, uint16_t a2, uint16_t a3, uint16_t a4, uint32_t* a5) { return Note("Mvx_DevMDaqGetData", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
// Both extended forms take two arrays, each followed by a 32-bit value. The first array is
// constant in both directions; the second is constant when writing and writable when reading, and
// that is the only difference between the two lists.
MvxErrorCode Mvx_DevWriteEEPROM_Ex(MvxHandle a1, uint16_t a2, const uint32_t* a3, uint32_t a4, const uint32_t* a5, uint32_t a6) { return Note("Mvx_DevWriteEEPROM_Ex", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6)}); }
MvxErrorCode Mvx_DevReadEEPROM_Ex(MvxHandle a1, uint16_t a2, const uint32_t* a3, uint32_t a4, uint32_t* a5, uint32_t a6) { return Note("Mvx_DevReadEEPROM_Ex", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6)}); }
MvxErrorCode Mvx_DevWriteMailBox(MvxHandle a1, uint16_t a2, uint32_t a3, uint32_t a4, const uint32_t* a5) { return Note("Mvx_DevWriteMailBox", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_DevReadMailBox(MvxHandle a1, uint16_t a2, uint32_t a3, uint32_t a4, uint32_t* a5) { return Note("Mvx_DevReadMailBox", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
// The arm positions take a 16-bit value before the pointer to double, while the robot positions
// between them take the pointer first and a 32-bit value after it. All of them record three
// arguments, so slot 1 holds a number in one kind and a pointer in the other.
MvxErrorCode Mvx_RbGetArmActualPosition(MvxHandle a1, uint16_t a2, double* a3) { return Note("Mvx_RbGetArmActualPosition", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_RbGetCmdPosition(MvxHandle a1, double* a2, uint32_t a3) { return Note("Mvx_RbGetCmdPosition", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_RbGetActualPosition(MvxHandle a1, double* a2, uint32_t a3) { return Note("Mvx_RbGetActualPosition", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_RbGetArmCmdPosition(MvxHandle a1, uint16_t a2, double* a3) { return Note("Mvx_RbGetArmCmdPosition", {Rec(a1), Rec(a2), Rec(a3)}); }
// As with the axis open, *a2 is not written. The matching close takes the address of the handle
// variable and leaves it unchanged too.
MvxErrorCode Mvx_RbOpen(MvxHandle a1, MvxHandle* a2) { return Note("Mvx_RbOpen", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_RbClose(MvxHandle* a1) { return Note("Mvx_RbClose", {Rec(a1)}); }
MvxErrorCode Mvx_RbResetError(MvxHandle a1) { return Note("Mvx_RbResetError", {Rec(a1)}); }
MvxErrorCode Mvx_RbGetState(MvxHandle a1, uint16_t* a2) { return Note("Mvx_RbGetState", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_RbSetActPosition(MvxHandle a1, const double* a2, uint32_t a3) { return Note("Mvx_RbSetActPosition", {Rec(a1), Rec(a2), Rec(a3)}); }
// Here both the relative and the absolute form take a writable array, and so do the linear moves,
// unlike the group functions, where the absolute form has a constant one. The direct moves of the
// robot take constant data in both forms.
MvxErrorCode Mvx_RbMoveRel(MvxHandle a1, double* a2, uint32_t* a3) { return Note("Mvx_RbMoveRel", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_RbMoveAbs(MvxHandle a1, double* a2, uint32_t* a3) { return Note("Mvx_RbMoveAbs", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_RbMoveDirectRel(MvxHandle a1, const double* a2, uint32_t* a3) { return Note("Mvx_RbMoveDirectRel", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_RbMoveDirectAbs(MvxHandle a1, const double* a2, uint32_t* a3) { return Note("Mvx_RbMoveDirectAbs", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_RbMoveLinearRel(MvxHandle a1, double* a2, uint32_t* a3) { return Note("Mvx_RbMoveLinearRel", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_RbMoveLinearAbs(MvxHandle a1, double* a2, uint32_t* a3) { return Note("Mvx_RbMoveLinearAbs", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_RbMoveArcAbs(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) { return Note("Mvx_RbMoveArcAbs", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_RbMoveArcRel(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) { return Note("Mvx_RbMoveArcRel", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_RbMoveArcAbs_3P(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) { return Note("Mvx_RbMoveArcAbs_3P", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_RbMoveArcRel_3P(MvxHandle a1, const double* a2, const double* a3, uint32_t* a4, uint16_t a5) { return Note("Mvx_RbMoveArcRel_3P", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_RbAddPath(MvxHandle a1, uint16_t a2, uint16_t a3, double a4, double a5, const double* a6, const double* a7, uint32_t* a8) { return Note("Mvx_RbAddPath", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7), Rec(a8)}); }
MvxErrorCode Mvx_RbResetPath(MvxHandle* a1) { return Note("Mvx_RbResetPath", {Rec(a1)}); }
MvxErrorCode Mvx_RbGetPathStatus(MvxHandle a1, uint32_t* a2, uint32_t* a3, uint32_t* a4, uint32_t* a5) { return Note("Mvx_RbGetPathStatus", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_RbMovePath(MvxHandle a1, uint64_t a2) { return Note("Mvx_RbMovePath", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_RbChangeVel(MvxHandle a1, double a2) { return Note("Mvx_RbChangeVel", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_RbChangeVelByRate(MvxHandle a1, uint32_t a2) { return Note("Mvx_RbChangeVelByRate", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_RbGetCmdVel(MvxHandle a1, double* a2) { return Note("Mvx_RbGetCmdVel", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_RbStopDec(MvxHandle a1) { return Note("Mvx_RbStopDec", {Rec(a1)}); }
MvxErrorCode Mvx_RbStopEmg(MvxHandle a1) { return Note("Mvx_RbStopEmg", {Rec(a1)}); }
MvxErrorCode Mvx_RbPauseMotion(MvxHandle a1) { return Note("Mvx_RbPauseMotion", {Rec(a1)}); }
MvxErrorCode Mvx_RbResumeMotion(MvxHandle a1) { return Note("Mvx_RbResumeMotion", {Rec(a1)}); }
MvxErrorCode Mvx_RbLoadPath(MvxHandle a1, const char* a2, uint64_t* a3, uint32_t* a4) { return Note("Mvx_RbLoadPath", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_RbUnloadPath(MvxHandle a1, uint64_t* a2) { return Note("Mvx_RbUnloadPath", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_RbMoveSelPath(MvxHandle a1, uint64_t a2, uint32_t a3, uint32_t a4, uint8_t a5) { return Note("Mvx_RbMoveSelPath", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_RbGetPathIndexStatus(MvxHandle a1, uint32_t a2, uint16_t* a3, int16_t* a4, double* a5, double* a6, double* a7, double* a8, uint32_t* a9) { return Note("Mvx_RbGetPathIndexStatus", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7), Rec(a8), Rec(a9)}); }
MvxErrorCode Mvx_RbSetExtDrive(MvxHandle a1, uint16_t a2) { return Note("Mvx_RbSetExtDrive", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_RbJog(MvxHandle a1, uint16_t a2) { return Note("Mvx_RbJog", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxJog(MvxHandle a1, uint16_t a2) { return Note("Mvx_AxJog", {Rec(a1), Rec(a2)}); }
// The first parameter is a signed port number and not a handle. Together with the next function
// this exists so that a wrong forwarding becomes visible: the front answers both names itself, and
// its test opens a device of a stub that exports them and then checks that the call count does not
// move.
MvxErrorCode Mvx_ServoSetCom(int32_t a1, uint32_t a2, uint32_t a3) { return Note("Mvx_ServoSetCom", {Rec(a1), Rec(a2), Rec(a3)}); }
// If the front passed such a read on, the count would rise by one and the record would hold seven
// arguments, the direction in slot 5 and the output pointer in slot 6. The stub does not touch the
// double behind a7, so a position that appears there was not made by this library.
MvxErrorCode Mvx_ServoGetAbsPosition(int32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, int32_t a6, double* a7) { return Note("Mvx_ServoGetAbsPosition", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7)}); }
// The position is a signed 32-bit integer here and a double in Mvx_AxSetCmdPosition, so a fraction
// is lost before this function is entered: 2.75 passed by a caller arrives as 2.
MvxErrorCode Mvx_AxSetCmdPosi_Pulse(MvxHandle a1, int32_t a2) { return Note("Mvx_AxSetCmdPosi_Pulse", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxSpecialDiSetBit(MvxHandle a1, uint16_t a2, uint8_t a3) { return Note("Mvx_AxSpecialDiSetBit", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_RbGetWorldPosFromJoint(MvxHandle a1, const double* a2, double* a3) { return Note("Mvx_RbGetWorldPosFromJoint", {Rec(a1), Rec(a2), Rec(a3)}); }
// Like Mvx_GetAvailableDevs this one takes no handle, so it can be called while no device is open.
// The variable behind a3 keeps the caller's value, which a test must not mistake for a device
// number found by the driver.
MvxErrorCode Mvx_GetDevNum(uint32_t a1, uint32_t a2, uint32_t* a3) { return Note("Mvx_GetDevNum", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_GpMoveArcRel_Angle(MvxHandle a1, const double* a2, double a3, const uint32_t* a4, uint16_t a5) { return Note("Mvx_GpMoveArcRel_Angle", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_GpMoveArcAbs_Angle(MvxHandle a1, const double* a2, double a3, const uint32_t* a4, uint16_t a5) { return Note("Mvx_GpMoveArcAbs_Angle", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_AxChangeCmpIndex(MvxHandle a1, uint32_t a2) { return Note("Mvx_AxChangeCmpIndex", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DevMultiTrigSetPWMTableOnTime(MvxHandle a1, void* a2, uint32_t a3) { return Note("Mvx_DevMultiTrigSetPWMTableOnTime", {Rec(a1), Rec(a2), Rec(a3)}); }
// This name and the next are spelled differently from Mvx_DevMultiTrigSetPWMTableOnTime above. The
// spelling has to stay the same in the function, in the literal and in the table's declaration,
// for a search by name compares every letter.
MvxErrorCode Mvx_DevMutiTrigSetCmpDO(MvxHandle a1, uint32_t a2) { return Note("Mvx_DevMutiTrigSetCmpDO", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_DevMutiTrigForceCmpOut(MvxHandle a1, uint32_t a2) { return Note("Mvx_DevMutiTrigForceCmpOut", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxSetCmpDO(MvxHandle a1, uint32_t a2) { return Note("Mvx_AxSetCmpDO", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxResetMPGOffset(MvxHandle a1) { return Note("Mvx_AxResetMPGOffset", {Rec(a1)}); }
// Four untyped pointers stand side by side in a3 to a6, so two of them exchanged by a forwarder
// would still compile. Four different addresses in the test make such a swap show in the recorded
// slots. The absolute form has the same list.
MvxErrorCode Mvx_AxMovePTPBufferRel(MvxHandle a1, uint16_t a2, void* a3, void* a4, void* a5, void* a6, uint32_t a7) { return Note("Mvx_AxMovePTPBufferRel", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7)}); }
MvxErrorCode Mvx_AxMovePTPBufferAbs(MvxHandle a1, uint16_t a2, void* a3, void* a4, void* a5, void* a6, uint32_t a7) { return Note("Mvx_AxMovePTPBufferAbs", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7)}); }
MvxErrorCode Mvx_CheckVersion(MvxHandle a1, uint32_t a2, void* a3) { return Note("Mvx_CheckVersion", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_DevDownloadScanData(MvxHandle a1, void* a2, uint32_t a3) { return Note("Mvx_DevDownloadScanData", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxEnableCompensation(MvxHandle a1, double a2) { return Note("Mvx_AxEnableCompensation", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxGetCompensationValue(MvxHandle a1, double a2, double a3, void* a4) { return Note("Mvx_AxGetCompensationValue", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_AxSetCompenPara(MvxHandle a1, void* a2, uint32_t a3, uint32_t a4, uint32_t a5) { return Note("Mvx_AxSetCompenPara", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
// The absolute and relative forms take a double in third place and the velocity form takes a
// 16-bit value, as with the plain moves. Nothing is armed by any of them, and Mvx_AxDisableDIStart
// has no state to undo.
MvxErrorCode Mvx_AxDIStartMoveAbs(MvxHandle a1, uint16_t a2, double a3) { return Note("Mvx_AxDIStartMoveAbs", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxDIStartMoveRel(MvxHandle a1, uint16_t a2, double a3) { return Note("Mvx_AxDIStartMoveRel", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxDIStartMoveVel(MvxHandle a1, uint16_t a2, uint16_t a3) { return Note("Mvx_AxDIStartMoveVel", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxDisableDIStart(MvxHandle a1) { return Note("Mvx_AxDisableDIStart", {Rec(a1)}); }
MvxErrorCode Mvx_IOUnitAddDo(MvxHandle a1, uint32_t a2, void* a3, uint32_t a4) { return Note("Mvx_IOUnitAddDo", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
// The handle is followed by eight 32-bit values, nine arguments in all and the longest run of
// equal types in the table. Passing eight different numbers is the only way for a test to show
// that each one arrived in its own slot.
MvxErrorCode Mvx_IOUnitInpCfg(MvxHandle a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6, uint32_t a7, uint32_t a8, uint32_t a9) { return Note("Mvx_IOUnitInpCfg", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7), Rec(a8), Rec(a9)}); }
MvxErrorCode Mvx_IOUnitInpEncCfg(MvxHandle a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, void* a6, void* a7) { return Note("Mvx_IOUnitInpEncCfg", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7)}); }
MvxErrorCode Mvx_IOUnitStart(MvxHandle a1, uint32_t a2, uint32_t a3) { return Note("Mvx_IOUnitStart", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_IOUnitReset(MvxHandle a1, uint32_t a2, uint32_t a3) { return Note("Mvx_IOUnitReset", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_IOUnitStatus(MvxHandle a1, uint32_t a2, void* a3) { return Note("Mvx_IOUnitStatus", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_IOUnitEnableEvent(MvxHandle a1, uint32_t a2, uint32_t a3) { return Note("Mvx_IOUnitEnableEvent", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_IOUnitCheckEvent(MvxHandle a1, void* a2, uint32_t a3, uint32_t a4) { return Note("Mvx_IOUnitCheckEvent", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
// The last parameter is the address of a handle variable, which stays as it was: no cylinder
// handle is made, whatever result is configured. The functions below can still be called with any
// handle, because the stub records it without following it.
MvxErrorCode Mvx_CYLCreate(MvxHandle a1, uint32_t a2, const uint32_t* a3, uint32_t a4, MvxHandle* a5) { return Note("Mvx_CYLCreate", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
// The forward and backward settings have the same seven parameters, including the 16-bit value in
// sixth place and the double in seventh. Only last_name shows which direction was configured, and
// the second call overwrites the record of the first, so each has to be checked before the next is
// made.
MvxErrorCode Mvx_CYLFwdInpCfg(MvxHandle a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint16_t a6, double a7) { return Note("Mvx_CYLFwdInpCfg", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7)}); }
MvxErrorCode Mvx_CYLBwdInpCfg(MvxHandle a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint16_t a6, double a7) { return Note("Mvx_CYLBwdInpCfg", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6), Rec(a7)}); }
MvxErrorCode Mvx_CYLMove(MvxHandle a1, uint32_t a2) { return Note("Mvx_CYLMove", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_CYLStop(MvxHandle a1, uint32_t a2) { return Note("Mvx_CYLStop", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_CYLStatus(MvxHandle a1, uint32_t* a2) { return Note("Mvx_CYLStatus", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_CYLEnableEvent(MvxHandle a1, uint32_t a2) { return Note("Mvx_CYLEnableEvent", {Rec(a1), Rec(a2)}); }
// A check that is configured to succeed returns immediately and leaves the array behind a2 alone.
// The two 32-bit values after it are recorded and have no effect, so no time passes here even if
// one of them is meant as a waiting time.
MvxErrorCode Mvx_CYLCheckEvent(MvxHandle a1, uint32_t* a2, uint32_t a3, uint32_t a4) { return Note("Mvx_CYLCheckEvent", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_AxMoveAbs_T(MvxHandle a1, double a2, double a3, double a4) { return Note("Mvx_AxMoveAbs_T", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_AxMoveRel_T(MvxHandle a1, double a2, double a3, double a4) { return Note("Mvx_AxMoveRel_T", {Rec(a1), Rec(a2), Rec(a3), Rec(a4)}); }
MvxErrorCode Mvx_AxResetPVTTable(MvxHandle a1) { return Note("Mvx_AxResetPVTTable", {Rec(a1)}); }
MvxErrorCode Mvx_AxLoadPVTTable(MvxHandle a1, void* a2, void* a3, void* a4, uint32_t a5) { return Note("Mvx_AxLoadPVTTable", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5)}); }
MvxErrorCode Mvx_AxStartPVT(MvxHandle a1, uint8_t a2) { return Note("Mvx_AxStartPVT", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxResetPTData(MvxHandle a1) { return Note("Mvx_AxResetPTData", {Rec(a1)}); }
MvxErrorCode Mvx_AxCheckPTBuffer(MvxHandle a1, void* a2) { return Note("Mvx_AxCheckPTBuffer", {Rec(a1), Rec(a2)}); }
// Points are not collected: after several of these calls only the last pair of doubles is in the
// record, and Mvx_AxCheckPTBuffer does not report a fill level. To follow a sequence of points a
// test has to read the record after each one.
MvxErrorCode Mvx_AxAddPTData(MvxHandle a1, double a2, double a3) { return Note("Mvx_AxAddPTData", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_AxStartPT(MvxHandle a1, uint8_t a2) { return Note("Mvx_AxStartPT", {Rec(a1), Rec(a2)}); }
MvxErrorCode Mvx_AxStartAllPT(MvxHandle a1, uint8_t a2, uint32_t a3) { return Note("Mvx_AxStartAllPT", {Rec(a1), Rec(a2), Rec(a3)}); }
// The first value is a double passed directly and the following three are untyped pointers,
// whereas Mvx_AxLoadPVTTable has three pointers straight after the handle. The pointers are thus
// in slots 2 to 4 here and in slots 1 to 3 there.
MvxErrorCode Mvx_AxAddPVAData(MvxHandle a1, double a2, void* a3, void* a4, void* a5, uint32_t a6) { return Note("Mvx_AxAddPVAData", {Rec(a1), Rec(a2), Rec(a3), Rec(a4), Rec(a5), Rec(a6)}); }
MvxErrorCode Mvx_PathLinkStart(MvxHandle a1, void* a2, uint32_t a3) { return Note("Mvx_PathLinkStart", {Rec(a1), Rec(a2), Rec(a3)}); }
MvxErrorCode Mvx_PathLinkStop(MvxHandle a1) { return Note("Mvx_PathLinkStop", {Rec(a1)}); }

// A call of the stub to one of its own exports, as a driver makes them (its
// close closes its axes): with a null handle the front's forwarder of that
// name would refuse it, while the stub's own function answers its result.
MVX_EXPORT MvxErrorCode MvxStub_CallOwn() { return Mvx_AxResetError(nullptr); }
#endif

MVX_END_C
