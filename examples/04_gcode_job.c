/*
 * Example 04: a G-code job, its commands and its errors.
 *
 *   example_04_gcode_job [<device number>]      default 0xa7000000
 *
 * Opens a G-code system on the card, sets axes 0 and 1 (the job's X and Y)
 * to 1000 pulses per unit, so that the job's numbers are millimetres, and
 * counts them from 0. Then, printing the system's state and row whenever
 * one changes:
 *   - runs a job whose second row has an error: the run ends in the error
 *     state, with the code and the row; "RS" (reset) leaves it;
 *   - runs the real job (the command "XQ") and stops it ("ST");
 *   - runs it again, pauses it ("PS"), resumes it ("RE") and lets it end;
 * then prints the job's result and where the axes stand. Feeds (F) are per
 * minute. The axes go back to one pulse per unit at the end.
 *
 * The system takes each command on its own thread a turn later, so after
 * each command the example waits until Mvx_GmGetState reads the state the
 * command leads to before it gives the next: a load after "RS" is refused
 * (MVX_ERR_GM_SYSTEM_NOT_READY) until the state is MVX_GMS_READY again.
 */
#include "example.h"

#include <stdlib.h>

/* A rapid move to the start, a line at 480 mm/min, a quarter circle about
 * (15, 5) (counter-clockwise: G3; its centre I, J counts like X and Y,
 * absolute under G90), a dwell of 0.3 s and a line back to the start. The
 * first row sets every mode the job relies on: modes outlive a job. */
static const char kJob[] =
    "G90 G17 G62 G0 X5 Y0\n"
    "G1 X15 Y0 F480\n"
    "G3 X20 Y5 I15 J5\n"
    "G4 X0.3\n"
    "G1 X5 Y0\n"
    "M2\n";

/* Its second row names an axis without a number. */
static const char kBadJob[] =
    "G90 G1 X1 Y1 F600\n"
    "G1 X\n";

static const char* StateName(int32_t state) {
  switch (state) {
    case MVX_GMS_READY: return "ready";
    case MVX_GMS_RUNNING: return "running";
    case MVX_GMS_PAUSED: return "paused";
    case MVX_GMS_ERROR: return "error";
    default: return "exit";
  }
}

/* Reads the state every 10 ms, printing each change of state or row, until
 * it is `until` (or, when `or_else` is not -1, that one): MVX_SUCCESS then,
 * with the state in *state; MVX_ERR_GM_THREAD_TIME_OUT after 60 s. With
 * `leave` set it first waits for the state to leave MVX_GMS_READY, as a
 * run does once the system has taken "XQ". */
static MvxErrorCode WaitState(MvxHandle gm, int leave, int32_t until, int32_t or_else, int32_t* state) {
  static int32_t last_state = -1, last_row = -1;
  int32_t row = 0;
  int left = !leave;
  for (int i = 0; i < 6000; ++i) {
    MvxErrorCode rc = Mvx_GmGetState(gm, state);
    if (rc == MVX_SUCCESS) rc = Mvx_GmGetCurrentRow(gm, &row);
    if (rc != MVX_SUCCESS) return rc;
    if (*state != last_state || row != last_row) printf("%s, row %d\n", StateName(*state), (int)row);
    last_state = *state;
    last_row = row;
    left = left || *state != MVX_GMS_READY;
    if (left && (*state == until || *state == or_else)) return MVX_SUCCESS;
    Pause();
  }
  return MVX_ERR_GM_THREAD_TIME_OUT;
}

/* Gives a command and waits for the state it leads to. */
static int Command(MvxHandle gm, const char* text, int leave, int32_t until, int32_t or_else, int32_t* state) {
  char what[64];
  snprintf(what, sizeof what, "Mvx_GmCommand %s", text);
  return Check(what, Mvx_GmCommand(gm, text)) && Check(what, WaitState(gm, leave, until, or_else, state));
}

/* Loads a job; a refused load names its row. */
static int Load(MvxHandle gm, const char* job) {
  int32_t error_row = -1;
  if (Check("Mvx_GmLoadJobText", Mvx_GmLoadJobText(gm, job, &error_row))) return 1;
  fprintf(stderr, "at row %d of the job\n", (int)error_row);
  return 0;
}

/* The run that fails: the error, the row it names, then "RS" back to ready. */
static int RunFailingJob(MvxHandle gm) {
  int32_t state = 0, row = 0, gm_error = 0, driver_error = 0;
  char text[256] = "";
  int ok = Load(gm, kBadJob) && Command(gm, "XQ", 1, MVX_GMS_ERROR, MVX_GMS_READY, &state);
  ok = ok && Check("Mvx_GmGetError", Mvx_GmGetError(gm, &gm_error, &driver_error)) &&
       Check("Mvx_GmGetErrorRow", Mvx_GmGetErrorRow(gm, &row));
  if (!ok) return 0;
  if (state != MVX_GMS_ERROR) {
    fprintf(stderr, "the failing job did not fail\n");
    return 0;
  }
  Mvx_GetErrorMessage((MvxErrorCode)gm_error, text, sizeof text);
  printf("job failed at row %d: 0x%08x %s\n", (int)row, (unsigned)gm_error, text);
  return Command(gm, "RS", 1, MVX_GMS_READY, -1, &state);
}

/* The real job, stopped once it runs; then run again, paused, resumed and
 * run to its end: its error and the motion API's code behind it, if any. */
static int RunJob(MvxHandle gm) {
  int32_t state = 0, gm_error = 0, driver_error = 0;
  int ok = Load(gm, kJob) && Command(gm, "XQ", 1, MVX_GMS_RUNNING, -1, &state) &&
           Command(gm, "ST", 0, MVX_GMS_READY, -1, &state);
  ok = ok && Command(gm, "XQ", 1, MVX_GMS_RUNNING, -1, &state) && Command(gm, "PS", 0, MVX_GMS_PAUSED, MVX_GMS_ERROR, &state) &&
       Command(gm, "RE", 0, MVX_GMS_RUNNING, MVX_GMS_ERROR, &state) &&
       Check("following the job", WaitState(gm, 0, MVX_GMS_READY, MVX_GMS_ERROR, &state));
  ok = ok && Check("Mvx_GmGetError", Mvx_GmGetError(gm, &gm_error, &driver_error));
  return ok && Check("the job", (MvxErrorCode)gm_error) && Check("the job's motion", (MvxErrorCode)driver_error);
}

int main(int argc, char** argv) {
  const DeviceNumber card = argc > 1 ? (DeviceNumber)strtoul(argv[1], NULL, 0) : 0xA7000000u;
  MvxHandle dev = NULL, gm = NULL, axes[2] = {NULL, NULL};
  double x = 0.0, y = 0.0;
  int ok = Check("Mvx_DevOpen", OpenCard(card, &dev));

  for (uint16_t i = 0; ok && i < 2; ++i) {
    ok = Check("Mvx_AxOpen", Mvx_AxOpen(dev, i, &axes[i])) &&
         Check("Mvx_SetU32Property", Mvx_SetU32Property(axes[i], MVX_PROP_AX_PLS_PER_UNIT, 1000)) &&
         Check("Mvx_AxSetCmdPosition", Mvx_AxSetCmdPosition(axes[i], 0.0)) &&
         Check("Mvx_AxSetActualPosition", Mvx_AxSetActualPosition(axes[i], 0.0));
  }
  ok = ok && Check("Mvx_GmOpen", Mvx_GmOpen(dev, &gm));
  ok = ok && RunFailingJob(gm) && RunJob(gm);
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
