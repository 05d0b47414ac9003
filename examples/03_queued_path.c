/*
 * Example 03: a queued path.
 *
 *   example_03_queued_path [<device number>]      default 0xa7000000
 *
 * Forms a group of axes 0 and 1 (both counted from 0 here), queues a path
 * in its buffer — a line, half a circle, a dwell of 200 ms, a line back and
 * the end mark — and runs it as one motion, printing the segment that runs
 * and the axes' positions every 100 ms until the group is ready again. The
 * segments are given by their distances from where each one starts
 * (relative path commands, mvx/path_commands.h); the path ends where it
 * began.
 */
#include "example.h"

#include <stdlib.h>

/* One segment of the path: its command, the end and the centre (one value
 * per member), and its speed in units per second (for the dwell: its length
 * in milliseconds). */
typedef struct Segment {
  uint16_t command;
  double end[2];
  double centre[2];
  double speed;
} Segment;

static const Segment kPath[] = {
    {MVX_PATH_LINE_2AX, {1000.0, 0.0}, {0.0, 0.0}, 2000.0},   /* 1000 along axis 0 */
    {MVX_PATH_CIRC_D1, {0.0, 1000.0}, {0.0, 500.0}, 2000.0},  /* half a circle, counter-clockwise */
    {MVX_PATH_DELAY, {0.0, 0.0}, {0.0, 0.0}, 200.0},          /* stand still for 200 ms */
    {MVX_PATH_LINE_2AX, {-1000.0, -1000.0}, {0.0, 0.0}, 2000.0},
    {MVX_PATH_END, {0.0, 0.0}, {0.0, 0.0}, 0.0},
};

/* Prints the running segment and the axes' positions every 100 ms while the
 * path runs; then what WaitGroupReady answers (the group's code when an
 * error stopped it). */
static MvxErrorCode Follow(MvxHandle group, MvxHandle const axes[2]) {
  uint16_t state = MVX_GP_STATE_PATH;
  for (int i = 0; i < 600 && state != MVX_GP_STATE_READY && state != MVX_GP_STATE_ERROR_STOP; ++i) {
    uint32_t index = 0, command = 0, waiting = 0, free_slots = 0;
    double x = 0.0, y = 0.0;
    MvxErrorCode rc = Mvx_GpGetPathStatus(group, &index, &command, &waiting, &free_slots);
    if (rc == MVX_SUCCESS) rc = Mvx_AxGetCmdPosition(axes[0], &x);
    if (rc == MVX_SUCCESS) rc = Mvx_AxGetCmdPosition(axes[1], &y);
    if (rc == MVX_SUCCESS) rc = Mvx_GpGetState(group, &state);
    if (rc != MVX_SUCCESS) return rc;
    printf("segment %u (command %u, %u waiting): axis 0 at %.1f, axis 1 at %.1f\n", (unsigned)index,
           (unsigned)command, (unsigned)waiting, x, y);
    for (int k = 0; k < 10; ++k) Pause();
  }
  return WaitGroupReady(group);
}

int main(int argc, char** argv) {
  const DeviceNumber card = argc > 1 ? (DeviceNumber)strtoul(argv[1], NULL, 0) : 0xA7000000u;
  MvxHandle dev = NULL, axes[2] = {NULL, NULL}, group = NULL;
  double x = 0.0, y = 0.0;
  int ok = Check("Mvx_DevOpen", OpenCard(card, &dev));

  for (uint16_t i = 0; ok && i < 2; ++i) {
    ok = Check("Mvx_AxOpen", Mvx_AxOpen(dev, i, &axes[i])) &&
         Check("Mvx_AxSetCmdPosition", Mvx_AxSetCmdPosition(axes[i], 0.0));
  }
  ok = ok && Check("Mvx_GpAddAxis", Mvx_GpAddAxis(&group, axes[0]));
  ok = ok && Check("Mvx_GpAddAxis", Mvx_GpAddAxis(&group, axes[1]));
  ok = ok && Check("Mvx_GpResetPath", Mvx_GpResetPath(&group)); /* an empty buffer */
  for (size_t i = 0; ok && i < sizeof kPath / sizeof kPath[0]; ++i) {
    const Segment* s = &kPath[i];
    uint32_t count = 2; /* one segment: one value per member */
    ok = Check("Mvx_GpAddPath", Mvx_GpAddPath(group, s->command, 0, s->speed, 0.0, s->end, s->centre, &count));
  }
  ok = ok && Check("Mvx_GpMovePath", Mvx_GpMovePath(group, 0));
  ok = ok && Check("running the path", Follow(group, axes));
  ok = ok && Check("Mvx_AxGetCmdPosition", Mvx_AxGetCmdPosition(axes[0], &x)) &&
       Check("Mvx_AxGetCmdPosition", Mvx_AxGetCmdPosition(axes[1], &y));
  if (ok) printf("path ended: axis 0 at %.1f, axis 1 at %.1f\n", x, y);

  if (group != NULL) ok = Check("Mvx_GpClose", Mvx_GpClose(&group)) && ok;
  for (int i = 0; i < 2; ++i) {
    if (axes[i] != NULL) ok = Check("Mvx_AxClose", Mvx_AxClose(&axes[i])) && ok;
  }
  if (dev != NULL) ok = Check("Mvx_DevClose", Mvx_DevClose(&dev)) && ok;
  return ok ? 0 : 1;
}
