/*
 * Example 02: a group of two axes runs a line and an arc.
 *
 *   example_02_group_line_arc [<device number>]      default 0xa7000000
 *
 * Opens axes 0 and 1 of the card, counts both from 0 here and forms a group
 * of them (axis 0 is its first coordinate, axis 1 its second). The group
 * runs an interpolated line to (2000, 1000), then half a circle about
 * (2000, 0), counter-clockwise, to (2000, -1000), at 2000 units per second,
 * and prints where the axes stand after each move. The axes keep their
 * first unit of one pulse.
 */
#include "example.h"

#include <stdlib.h>

/* Prints the command positions of the group's two axes. */
static int PrintPositions(const char* after, MvxHandle const axes[2]) {
  double x = 0.0, y = 0.0;
  if (!Check("Mvx_AxGetCmdPosition", Mvx_AxGetCmdPosition(axes[0], &x)) ||
      !Check("Mvx_AxGetCmdPosition", Mvx_AxGetCmdPosition(axes[1], &y))) {
    return 0;
  }
  printf("after the %s: axis 0 at %.1f, axis 1 at %.1f\n", after, x, y);
  return 1;
}

int main(int argc, char** argv) {
  const DeviceNumber card = argc > 1 ? (DeviceNumber)strtoul(argv[1], NULL, 0) : 0xA7000000u;
  MvxHandle dev = NULL, axes[2] = {NULL, NULL}, group = NULL;
  const double line_end[2] = {2000.0, 1000.0};
  const double arc_centre[2] = {2000.0, 0.0}, arc_end[2] = {2000.0, -1000.0};
  const uint16_t counter_clockwise = 1; /* 0 turns clockwise */
  uint32_t count = 2;                   /* values per array: one per member */
  int ok = Check("Mvx_DevOpen", OpenCard(card, &dev));

  for (uint16_t i = 0; ok && i < 2; ++i) {
    ok = Check("Mvx_AxOpen", Mvx_AxOpen(dev, i, &axes[i])) &&
         Check("Mvx_AxSetCmdPosition", Mvx_AxSetCmdPosition(axes[i], 0.0));
  }
  /* The first Mvx_GpAddAxis makes the group (group starts NULL). */
  ok = ok && Check("Mvx_GpAddAxis", Mvx_GpAddAxis(&group, axes[0]));
  ok = ok && Check("Mvx_GpAddAxis", Mvx_GpAddAxis(&group, axes[1]));
  /* The path's speed and ramps, in units per second and per second squared. */
  ok = ok && Check("Mvx_SetF64Property", Mvx_SetF64Property(group, MVX_PROP_GP_VEL_HIGH, 2000.0));
  ok = ok && Check("Mvx_SetF64Property", Mvx_SetF64Property(group, MVX_PROP_GP_ACC, 20000.0));
  ok = ok && Check("Mvx_SetF64Property", Mvx_SetF64Property(group, MVX_PROP_GP_DEC, 20000.0));

  ok = ok && Check("Mvx_GpMoveLinearAbs", Mvx_GpMoveLinearAbs(group, line_end, &count));
  ok = ok && Check("waiting for the line", WaitGroupReady(group)) && PrintPositions("line", axes);
  ok = ok && Check("Mvx_GpMoveCircularAbs",
                   Mvx_GpMoveCircularAbs(group, arc_centre, arc_end, &count, counter_clockwise));
  ok = ok && Check("waiting for the arc", WaitGroupReady(group)) && PrintPositions("arc", axes);

  /* Closing the group leaves its axes open; they are closed on their own. */
  if (group != NULL) ok = Check("Mvx_GpClose", Mvx_GpClose(&group)) && ok;
  for (int i = 0; i < 2; ++i) {
    if (axes[i] != NULL) ok = Check("Mvx_AxClose", Mvx_AxClose(&axes[i])) && ok;
  }
  if (dev != NULL) ok = Check("Mvx_DevClose", Mvx_DevClose(&dev)) && ok;
  return ok ? 0 : 1;
}
