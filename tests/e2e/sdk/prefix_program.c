/*
 * A program written from an installed prefix alone (its headers, its
 * README, docs and examples): it opens a card, moves an axis and a group
 * of two other axes at once and waits for both by their motion events,
 * then runs a G-code job that it pauses, resumes and stops, waiting for
 * each state the commands lead to. It prints one line per step and exits
 * 0 when every call succeeded and every event came once its mover stood.
 *
 *   prefix_program <device number>
 */
#ifndef _POSIX_C_SOURCE
#define _POSIX_C_SOURCE 200809L
#endif

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "mvx/mvx.h"

static int Check(const char* call, MvxErrorCode rc) {
  char text[256] = "";
  if (rc == MVX_SUCCESS) return 1;
  Mvx_GetErrorMessage(rc, text, sizeof text);
  fprintf(stderr, "%s: 0x%08x %s\n", call, (unsigned)rc, text);
  return 0;
}

static void Pause(void) {
  const struct timespec t = {0, 10 * 1000 * 1000};
  nanosleep(&t, NULL);
}

static MvxErrorCode OpenCard(DeviceNumber card, MvxHandle* dev) {
  MvxErrorCode rc = Mvx_DevOpen(card, dev);
  for (int i = 0; (rc == MVX_ERR_FAILED_CREATE_FILE || rc == MVX_ERR_FIRMWARE_DOWN) && i < 2000; ++i) {
    Pause();
    rc = Mvx_DevOpen(card, dev);
  }
  return rc;
}

/* Waits by motion event for the end of axis 2's move and of the group's
 * line; each done must come with its mover ready. */
static int WaitBothByEvent(MvxHandle dev, MvxHandle axis, MvxHandle group, uint32_t group_bit) {
  int axis_done = 0, group_done = 0;
  for (int i = 0; i < 60 && !(axis_done && group_done); ++i) {
    uint32_t axes[4] = {0, 0, 0, 0}, groups[1] = {0};
    uint16_t state = 0;
    if (!Check("Mvx_CheckMotionEvent", Mvx_CheckMotionEvent(dev, axes, groups, 4, 1, 1000))) return 0;
    if (axes[2] & MVX_AX_EVENT_MOTION_DONE) {
      if (!Check("Mvx_AxGetState", Mvx_AxGetState(axis, &state))) return 0;
      if (state != MVX_AX_STATE_READY) return fprintf(stderr, "axis done while in state %u\n", state), 0;
      printf("axis 2 done\n");
      axis_done = 1;
    }
    if (groups[0] & group_bit) {
      if (!Check("Mvx_GpGetState", Mvx_GpGetState(group, &state))) return 0;
      if (state != MVX_GP_STATE_READY) return fprintf(stderr, "group done while in state %u\n", state), 0;
      printf("group done\n");
      group_done = 1;
    }
  }
  return axis_done && group_done;
}

static int MoveAxisAndGroup(MvxHandle dev) {
  MvxHandle ax[3] = {NULL, NULL, NULL}, group = NULL;
  uint32_t index = 0, size = sizeof index;
  int ok = 1;
  for (uint16_t i = 0; ok && i < 3; ++i) ok = Check("Mvx_AxOpen", Mvx_AxOpen(dev, i, &ax[i]));
  ok = ok && Check("Mvx_GpAddAxis", Mvx_GpAddAxis(&group, ax[0])) && Check("Mvx_GpAddAxis", Mvx_GpAddAxis(&group, ax[1]));
  ok = ok && Check("Mvx_GetProperty", Mvx_GetProperty(group, MVX_PROP_GP_INDEX, &index, &size));
  if (ok) {
    const uint32_t axes_on[4] = {0, 0, MVX_AX_EVENT_MOTION_DONE, 0};
    const uint32_t groups_on[1] = {1u << index};
    double by[2] = {2000.0, 1000.0};
    uint32_t n = 2;
    ok = Check("Mvx_EnableMotionEvent", Mvx_EnableMotionEvent(dev, axes_on, groups_on, 4, 1)) &&
         Check("Mvx_GpMoveLinearRel", Mvx_GpMoveLinearRel(group, by, &n)) &&
         Check("Mvx_AxMoveRel", Mvx_AxMoveRel(ax[2], 3000.0)) && WaitBothByEvent(dev, ax[2], group, 1u << index);
  }
  if (group != NULL) ok = Check("Mvx_GpClose", Mvx_GpClose(&group)) && ok;
  for (int i = 0; i < 3; ++i) {
    if (ax[i] != NULL) ok = Check("Mvx_AxClose", Mvx_AxClose(&ax[i])) && ok;
  }
  return ok;
}

/* Gives a G-code command and waits until the state is `want` (with
 * `leave`, first until it has left MVX_GMS_READY). */
static int Command(MvxHandle gm, const char* text, int leave, int32_t want) {
  int32_t state = 0;
  int left = !leave;
  if (!Check(text, Mvx_GmCommand(gm, text))) return 0;
  for (int i = 0; i < 6000; ++i) {
    if (!Check("Mvx_GmGetState", Mvx_GmGetState(gm, &state))) return 0;
    left = left || state != MVX_GMS_READY;
    if (left && state == want) {
      printf("%s: state %d\n", text, (int)state);
      return 1;
    }
    if (state == MVX_GMS_ERROR) break;
    Pause();
  }
  fprintf(stderr, "%s: state %d\n", text, (int)state);
  return 0;
}

static int RunJob(MvxHandle dev) {
  static const char job[] = "G90 G17 G21 G54 G62 G40 G49 G1 X3000 Y0 F60000\nG1 X0 Y0\nM30\n";
  MvxHandle gm = NULL;
  int32_t row = 0;
  int ok = Check("Mvx_GmOpen", Mvx_GmOpen(dev, &gm)) && Check("Mvx_GmLoadJobText", Mvx_GmLoadJobText(gm, job, &row));
  ok = ok && Command(gm, "XQ", 1, MVX_GMS_RUNNING) && Command(gm, "PS", 0, MVX_GMS_PAUSED) &&
       Command(gm, "RE", 0, MVX_GMS_RUNNING) && Command(gm, "ST", 0, MVX_GMS_READY);
  if (gm != NULL) ok = Check("Mvx_GmClose", Mvx_GmClose(gm)) && ok;
  return ok;
}

int main(int argc, char** argv) {
  const DeviceNumber card = argc > 1 ? (DeviceNumber)strtoul(argv[1], NULL, 0) : 0xA7000000u;
  MvxHandle dev = NULL;
  int ok = Check("Mvx_DevOpen", OpenCard(card, &dev)) && MoveAxisAndGroup(dev) && RunJob(dev);
  if (dev != NULL) ok = Check("Mvx_DevClose", Mvx_DevClose(&dev)) && ok;
  return ok ? 0 : 1;
}
