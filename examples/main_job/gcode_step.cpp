/*
 * Runs a short G-code job on axes 0 and 1 and follows it by polling until it ends. RunGcodeJob
 * opens the G-code system, sets both axes to 1000 pulses per unit at position 0 and registers
 * PrintBlock, then loads the text and starts it with XQ. From there two threads print: the job
 * thread through PrintBlock, and the calling thread, which reads state, row and positions every 20
 * ms. A failed load skips the start and the polling, but the axes and the system are still closed.
 */
#include "gcode_step.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/gcode.h"
#include "mvx/properties.h"

namespace {

// The lines from N100 on are a sub-program that M98 calls and M99 leaves.
const char kJob[] =
    "G90 G0 X2 Y1 HF600\n"
    "M98 N100\n"
    "G0 X0\n"
    "G1 X1 Y0 F600\n"
    "G1 X0\n"
    "M2\n"
    "N100 G1 X3 Y5 F600\n"
    "G4 X0.5\n"
    "G1 X2 Y1\n"
    "M99\n";

// Called on the job thread before each block's motion.
std::int32_t PrintBlock(std::int32_t code, double pathLength) {
  std::printf("  block: code %d, path length %.3f\n", code, pathLength);
  return 0;
}

const char* GmStateName(std::int32_t s) {
  switch (s) {
    case MVX_GMS_READY: return "ready";
    case MVX_GMS_RUNNING: return "running";
    case MVX_GMS_PAUSED: return "paused";
    case MVX_GMS_ERROR: return "error";
    default: return "exit";
  }
}

}  // namespace

void RunGcodeJob(MvxHandle dev) {
  MvxHandle gm = nullptr;
  MvxErrorCode rc = Mvx_GmOpen(dev, &gm);
  std::printf("g-code system: open 0x%08x\n", rc);
  if (rc != MVX_SUCCESS) return;
  // Axes 0 and 1 at 1000 pulses per unit, counted from 0 here.
  MvxHandle ax[2] = {};
  for (std::uint16_t i = 0; i < 2; ++i) {
    (void)Mvx_AxOpen(dev, i, &ax[i]);
    (void)Mvx_SetU32Property(ax[i], MVX_PROP_AX_PLS_PER_UNIT, 1000);
    (void)Mvx_AxSetCmdPosition(ax[i], 0.0);
    (void)Mvx_AxSetActualPosition(ax[i], 0.0);
  }
  (void)Mvx_GmSetPreMotionCustomFunctionTovik(gm, PrintBlock);
  std::int32_t errRow = 0;
  rc = Mvx_GmLoadJobText(gm, kJob, &errRow);
  std::printf("g-code job: load 0x%08x\n", rc);
  if (rc == MVX_SUCCESS) rc = Mvx_GmCommand(gm, "XQ");
  std::printf("g-code job: XQ 0x%08x\n", rc);
  // A line is printed only when the state or the row changes; -1 in both makes the first poll
  // print.
  std::int32_t state = MVX_GMS_RUNNING, lastState = -1, lastRow = -1;
  bool started = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (rc == MVX_SUCCESS && std::chrono::steady_clock::now() < end) {
    std::int32_t row = 0;
    Mvx_GmGetState(gm, &state);
    Mvx_GmGetCurrentRow(gm, &row);
    double x = 0, y = 0;
    Mvx_AxGetCmdPosition(ax[0], &x);
    Mvx_AxGetCmdPosition(ax[1], &y);
    if (state != lastState || row != lastRow) {
      std::printf("  %-7s row %d  X %.3f  Y %.3f\n", GmStateName(state), row, x, y);
      lastState = state;
      lastRow = row;
    }
    // Ready is the state before the start as well as after the end, so it ends the loop only once
    // another state has been seen. An error sets the flag and ends the loop in the same pass; a
    // paused job is polled on until the 60 s are over.
    started = started || state != MVX_GMS_READY;
    if (started && (state == MVX_GMS_READY || state == MVX_GMS_ERROR)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::int32_t gmError = 0, driverError = 0;
  Mvx_GmGetError(gm, &gmError, &driverError);
  std::printf("g-code job: %s, error 0x%08x, driver error 0x%08x\n", GmStateName(state),
              static_cast<std::uint32_t>(gmError), static_cast<std::uint32_t>(driverError));
  for (MvxHandle& a : ax) {
    if (a) Mvx_AxClose(&a);
  }
  std::printf("g-code system: close 0x%08x\n", Mvx_GmClose(gm));
}
