/*
 * Example 01: move one axis.
 *
 *   example_01_move_axis [<device number>]      default 0xa7000000
 *
 * Lists the installed devices, opens the card, prints the versions of its
 * driver library and its service, moves axis 0 by 1000 units and waits
 * until it is ready again. Every call's result is checked (example.h): a
 * failed call is printed with its code and message and ends the program
 * with exit code 1.
 */
#include "example.h"

#include <stdlib.h>

enum { kMaxDevices = 32, kTextSize = 256 };

/* The devices that the registry lists, with their display names. */
static int ListDevices(void) {
  DeviceListEntry list[kMaxDevices];
  uint32_t count = 0;
  if (!Check("Mvx_GetAvailableDevs", Mvx_GetAvailableDevs(list, kMaxDevices, &count))) return 0;
  for (uint32_t i = 0; i < count; ++i) printf("device 0x%08x %s\n", (unsigned)list[i].device_number, list[i].name);
  return 1;
}

/* The versions of the card's driver library and of its service program. */
static int PrintVersions(MvxHandle dev) {
  char text[kTextSize] = "";
  if (!Check("Mvx_GetStringProperty", Mvx_GetStringProperty(dev, MVX_PROP_DEV_DRIVER_VERSION, text))) return 0;
  printf("driver version %s\n", text);
  if (!Check("Mvx_GetStringProperty", Mvx_GetStringProperty(dev, MVX_PROP_DEV_SERVICE_VERSION, text))) return 0;
  printf("service version %s\n", text);
  return 1;
}

int main(int argc, char** argv) {
  const DeviceNumber card = argc > 1 ? (DeviceNumber)strtoul(argv[1], NULL, 0) : 0xA7000000u;
  MvxHandle dev = NULL, axis = NULL;
  double at = 0.0;
  int ok = ListDevices() && Check("Mvx_DevOpen", OpenCard(card, &dev)) && PrintVersions(dev);

  ok = ok && Check("Mvx_AxOpen", Mvx_AxOpen(dev, 0, &axis));
  ok = ok && Check("Mvx_AxMoveRel", Mvx_AxMoveRel(axis, 1000.0)); /* units: 1 pulse each at first */
  ok = ok && Check("waiting for axis 0", WaitAxisReady(axis));
  ok = ok && Check("Mvx_AxGetCmdPosition", Mvx_AxGetCmdPosition(axis, &at));
  if (ok) printf("axis 0 moved to %.1f\n", at);
  if (axis != NULL) ok = Check("Mvx_AxClose", Mvx_AxClose(&axis)) && ok;
  if (dev != NULL) ok = Check("Mvx_DevClose", Mvx_DevClose(&dev)) && ok;
  return ok ? 0 : 1;
}
