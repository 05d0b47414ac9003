// Example 06: a motion-BASIC task.
//
//   example_06_basic_task
//
// A task program of the motion-BASIC runtime: it runs beside a task host
// that has started the runtime on a running card. zebhost stands in for
// the host; from an installed prefix P, with the card of the README's first
// screen running:
//
//   P/bin/zebhost P/share/doc/mvx/examples/06_basic_devices.xml
//
// (P/share/doc/mvx/docs/tools.md tells zebhost's lines; in the source tree
// the same is build/bin/zebhost examples/06_basic_devices.xml). The task
// attaches to the runtime, takes axes 0 and 1 as its base axes, sets their
// profile, moves them by 5 and 10 units, waits for the end of the motion
// (ZBAS_WAIT), prints where they stand and detaches. Statements return
// nothing: a failure lands in the system's or an axis's error word, which
// the task reads after each step. With no host running, the attach's
// failure is in the system error word at once (ZEB_ERR_SHM_GET_FAILED). A
// code is printed with its name from the table below, which plain C can
// use too, and with its message from ZEB_GetBasicErrorMessage (C++ only;
// from C, Mvx_GetErrorMessage of mvx/mvx.h gives the motion API codes'
// texts). Exit 0 when no step failed.
#include <cstdio>
#include <string>

#include "zeb/krvzebbasic.h"

namespace {

constexpr std::uint16_t kBaseAxes = 0x8000;  // bit 15: the process's base axis list
constexpr std::int32_t kEndOfList = 0x7FFF;  // ends the list of ZBAS_BASEAX
constexpr std::uint16_t kMotionDone = 1;     // the event ZBAS_WAIT waits for

// The names of the runtime's codes a task meets first (zeb/krvzebbasic.h
// has them all); a motion API code keeps its hexadecimal.
struct CodeName {
  std::uint32_t code;
  const char* name;
};
constexpr CodeName kCodeNames[] = {
    {ZEB_ERR_SHM_GET_FAILED, "ZEB_ERR_SHM_GET_FAILED"},   // no host has made the segment
    {ZEB_ERR_NOT_INITIALIZED, "ZEB_ERR_NOT_INITIALIZED"}, // the host has not started the runtime
    {ZEB_ERR_DEVICE_LIST, "ZEB_ERR_DEVICE_LIST"},         // a card of the configuration did not open
    {ZEB_ERR_EVENT_CREATE, "ZEB_ERR_EVENT_CREATE"},
    {ZEB_ERR_EVENT_CHECK, "ZEB_ERR_EVENT_CHECK"},         // a wait with no host to end it
    {ZEB_ERR_AXIS_INDEX, "ZEB_ERR_AXIS_INDEX"},           // an axis the configuration has not
    {ZEB_ERR_NO_CARD, "ZEB_ERR_NO_CARD"},
    {ZEB_ERR_INVALID_PARAM, "ZEB_ERR_INVALID_PARAM"},
};

const char* NameOf(std::uint32_t code) {
  for (const CodeName& c : kCodeNames) {
    if (c.code == code) return c.name;
  }
  return "";
}

// True for 0; otherwise prints what failed, the code, its name and its
// message.
bool Ok(const std::string& what, std::uint32_t code) {
  if (code == 0) return true;
  std::string text;
  if (!ZEB_GetBasicErrorMessage(code, &text)) text = "(no message)";
  std::fprintf(stderr, "%s: 0x%08x %s %s\n", what.c_str(), static_cast<unsigned>(code), NameOf(code), text.c_str());
  return false;
}

// The error words after a step: the system's, and each axis's whose bit is
// set in ZBAS_GetErrorAxis.
bool NoErrors(const char* step) {
  bool ok = Ok(step, ZBAS_GetSystemError());
  const std::uint32_t axes = ZBAS_GetErrorAxis();
  for (std::uint16_t a = 0; a < 32; ++a) {
    if ((axes >> a) & 1u) ok = Ok(std::string(step) + ", axis " + std::to_string(a), ZBAS_GetMotionError(a)) && ok;
  }
  return ok;
}

}  // namespace

int main() {
  ZEB_Basic_InitProcess();
  bool ok = NoErrors("ZEB_Basic_InitProcess");
  if (ok) {
    ZBAS_BASEAX(0, 1, kEndOfList);
    // One value per base axis: units per second, and per second squared.
    ZBAS_SetSpeed(kBaseAxes, 20.0, 20.0);
    ZBAS_SetAcc(kBaseAxes, 200.0, 200.0);
    ZBAS_SetDec(kBaseAxes, 200.0, 200.0);
    ok = NoErrors("setting the base axes and their profile");
  }
  if (ok) {
    const double from[2] = {ZBAS_GetCmdPosition(0), ZBAS_GetCmdPosition(1)};
    ZBAS_MOVEAX(kBaseAxes, 5.0, 10.0);
    ok = NoErrors("ZBAS_MOVEAX") && Ok("ZBAS_WAIT", ZBAS_WAIT(kBaseAxes, kMotionDone)) && NoErrors("the move");
    for (std::uint16_t a = 0; ok && a < 2; ++a) {
      std::printf("axis %u moved from %.3f to %.3f\n", a, from[a], ZBAS_GetCmdPosition(a));
    }
  }
  ZEB_Basic_ExitProcess();
  return ok ? 0 : 1;
}
