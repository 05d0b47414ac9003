/*
 * Example 04: a G-code job.
 *
 *   example_04_gcode_job [<device number>]      default 0xa7000000
 *
 * Opens a G-code system on the card, sets axes 0 and 1 (the job's X and Y)
 * to 1000 pulses per unit, so that the job's numbers are millimetres, and
 * counts them from 0; loads a short job, runs it (the command "XQ") and
 * prints the system's state and row whenever one changes, until the job
 * has ended; then prints the job's result and where the axes stand. Feeds
 * (F) are per minute. The axes go back to one pulse per unit at the end.
 */
#include "example.h"

#include <stdlib.h>

/* A rapid move to the start, a line at 480 mm/min, a quarter circle about
 * (15, 5) (counter-clockwise: G3; its centre I, J counts like X and Y,
 * absolute under G90), a dwell of 0.3 s and a line back to the start. */
static const char kJob[] =
    "G90 G0 X5 Y0\n"
    "G1 X15 Y0 F480\n"
    "G3 X20 Y5 I15 J5\n"
    "G4 X0.3\n"
    "G1 X5 Y0\n"
    "M2\n";

static const char* StateName(int32_t state) {
  switch (state) {
    case MVX_GMS_READY: return "ready";
    case MVX_GMS_RUNNING: return "running";
    case MVX_GMS_PAUSED: return "paused";
    case MVX_GMS_ERROR: return "error";
    default: return "exit";
  }
}

/* Waits for the job that "XQ" started: the system takes the command on its
 * own thread, so the job has begun once the state leaves ready, and ended
 * when it is ready again or in error. Prints each change of state or row. */
static MvxErrorCode FollowJob(MvxHandle gm) {
  int32_t state = MVX_GMS_READY, row = 0, last_state = -1, last_row = -1;
  int started = 0;
  for (int i = 0; i < 6000; ++i) {
    MvxErrorCode rc = Mvx_GmGetState(gm, &state);
    if (rc == MVX_SUCCESS) rc = Mvx_GmGetCurrentRow(gm, &row);
    if (rc != MVX_SUCCESS) return rc;
    if (state != last_state || row != last_row) printf("%s, row %d\n", StateName(state), (int)row);
    last_state = state;
    last_row = row;
    started = started || state != MVX_GMS_READY;
    if (started && (state == MVX_GMS_READY || state == MVX_GMS_ERROR)) return MVX_SUCCESS;
    Pause();
  }
  return MVX_ERR_GM_THREAD_TIME_OUT;
}

int main(int argc, char** argv) {
  const DeviceNumber card = argc > 1 ? (DeviceNumber)strtoul(argv[1], NULL, 0) : 0xA7000000u;
  MvxHandle dev = NULL, gm = NULL, axes[2] = {NULL, NULL};
  int32_t error_row = 0, gm_error = 0, driver_error = 0;
  double x = 0.0, y = 0.0;
  int ok = Check("Mvx_DevOpen", OpenCard(card, &dev));

  for (uint16_t i = 0; ok && i < 2; ++i) {
    ok = Check("Mvx_AxOpen", Mvx_AxOpen(dev, i, &axes[i])) &&
         Check("Mvx_SetU32Property", Mvx_SetU32Property(axes[i], MVX_PROP_AX_PLS_PER_UNIT, 1000)) &&
         Check("Mvx_AxSetCmdPosition", Mvx_AxSetCmdPosition(axes[i], 0.0)) &&
         Check("Mvx_AxSetActualPosition", Mvx_AxSetActualPosition(axes[i], 0.0));
  }
  ok = ok && Check("Mvx_GmOpen", Mvx_GmOpen(dev, &gm));
  if (ok && !Check("Mvx_GmLoadJobText", Mvx_GmLoadJobText(gm, kJob, &error_row))) {
    fprintf(stderr, "at row %d of the job\n", (int)error_row);
    ok = 0;
  }
  ok = ok && Check("Mvx_GmCommand XQ", Mvx_GmCommand(gm, "XQ"));
  ok = ok && Check("following the job", FollowJob(gm));
  /* The job's own error, and the motion API's code behind it, if any. */
  ok = ok && Check("Mvx_GmGetError", Mvx_GmGetError(gm, &gm_error, &driver_error));
  ok = ok && Check("the job", (MvxErrorCode)gm_error) && Check("the job's motion", (MvxErrorCode)driver_error);
  ok = ok && Check("Mvx_AxGetCmdPosition", Mvx_AxGetCmdPosition(axes[0], &x)) &&
       Check("Mvx_AxGetCmdPosition", Mvx_AxGetCmdPosition(axes[1], &y));
  if (ok) printf("job ended: X %.3f, Y %.3f\n", x, y);

  if (gm != NULL) ok = Check("Mvx_GmClose", Mvx_GmClose(gm)) && ok;
  for (int i = 0; i < 2; ++i) {
    if (axes[i] == NULL) continue;
    ok = Check("Mvx_SetU32Property", Mvx_SetU32Property(axes[i], MVX_PROP_AX_PLS_PER_UNIT, 1)) && ok;
    ok = Check("Mvx_AxClose", Mvx_AxClose(&axes[i])) && ok;
  }
  if (dev != NULL) ok = Check("Mvx_DevClose", Mvx_DevClose(&dev)) && ok;
  return ok ? 0 : 1;
}
