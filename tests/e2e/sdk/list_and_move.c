/*
 * An application of the motion API written in C and built against an
 * installed copy of the library:
 *
 *   list_and_move_c <device number>      for example 0xa7000000
 *
 * opens the device, lists the installed devices, prints the driver's and
 * the service's versions, moves axis 0 by 1000 units and waits until it is
 * ready at its target. Exit 0 when every call answered success and the
 * axis arrived; 1 otherwise, with the failing call and its message on
 * standard error.
 */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "mvx/mvx.h"

enum { kMaxDevices = 32, kTextSize = 256 };
static const uint16_t kAxisReady = 1; /* Mvx_AxGetState: ready for a move */
static const double kDistance = 1000.0;
static const double kBoundSeconds = 20.0;

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void Pause(void) {
  const struct timespec t = {0, 10 * 1000 * 1000};
  nanosleep(&t, NULL);
}

/* True on success; otherwise prints the call and the code's message. */
static int Ok(const char* call, MvxErrorCode rc) {
  char text[kTextSize] = "";
  if (rc == MVX_SUCCESS) return 1;
  Mvx_GetErrorMessage(rc, text, sizeof text);
  fprintf(stderr, "%s: 0x%08x %s\n", call, (unsigned)rc, text);
  return 0;
}

int main(int argc, char** argv) {
  DeviceNumber wanted;
  DeviceListEntry list[kMaxDevices];
  uint32_t count = 0, i;
  MvxHandle dev = NULL, axis = NULL;
  MvxErrorCode rc;
  char text[kTextSize];
  double deadline, from = 0.0, at = 0.0;
  uint16_t state = 0;
  int ok;

  if (argc != 2) {
    fprintf(stderr, "usage: %s <device number>\n", argv[0]);
    return 2;
  }
  wanted = (DeviceNumber)strtoul(argv[1], NULL, 0);

  /* The first open of a card waits a moment for its firmware's cycle; a
   * busy machine can miss that moment, so the open is asked again. */
  deadline = Now() + kBoundSeconds;
  while ((rc = Mvx_DevOpen(wanted, &dev)) == MVX_ERR_FIRMWARE_DOWN && Now() < deadline) Pause();
  if (!Ok("Mvx_DevOpen", rc)) return 1;

  ok = Ok("Mvx_GetAvailableDevs", Mvx_GetAvailableDevs(list, kMaxDevices, &count));
  for (i = 0; ok && i < count; ++i) printf("device 0x%08x %s\n", (unsigned)list[i].device_number, list[i].name);
  if (ok && Ok("Mvx_GetStringProperty", Mvx_GetStringProperty(dev, MVX_PROP_DEV_DRIVER_VERSION, text))) {
    printf("driver version %s\n", text);
  }
  if (ok && Ok("Mvx_GetStringProperty", Mvx_GetStringProperty(dev, MVX_PROP_DEV_SERVICE_VERSION, text))) {
    printf("service version %s\n", text);
  }

  ok = ok && Ok("Mvx_AxOpen", Mvx_AxOpen(dev, 0, &axis));
  ok = ok && Ok("Mvx_AxGetCmdPosition", Mvx_AxGetCmdPosition(axis, &from));
  ok = ok && Ok("Mvx_AxMoveRel", Mvx_AxMoveRel(axis, kDistance));
  deadline = Now() + kBoundSeconds;
  while (ok) {
    ok = Ok("Mvx_AxGetState", Mvx_AxGetState(axis, &state)) &&
         Ok("Mvx_AxGetCmdPosition", Mvx_AxGetCmdPosition(axis, &at));
    if (state == kAxisReady && at == from + kDistance) break;
    if (Now() >= deadline) {
      fprintf(stderr, "axis 0 not ready at %.1f: state %u, at %.1f\n", from + kDistance, (unsigned)state, at);
      ok = 0;
    }
    Pause();
  }
  if (ok) printf("axis 0 moved from %.1f to %.1f\n", from, at);

  if (axis != NULL && !Ok("Mvx_AxClose", Mvx_AxClose(&axis))) ok = 0;
  if (!Ok("Mvx_DevClose", Mvx_DevClose(&dev))) ok = 0;
  return ok ? 0 : 1;
}
