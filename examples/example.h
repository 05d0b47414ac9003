#ifndef MVX_EXAMPLE_H
#define MVX_EXAMPLE_H
/*
 * What the examples do alike: check every call's result, open a card whose
 * service may have just started, and wait until an axis or a group has
 * ended its motion. Plain C11 with POSIX's nanosleep; the C++ example reads
 * it too.
 */
#ifndef _POSIX_C_SOURCE
#define _POSIX_C_SOURCE 200809L
#endif

#include <stdio.h>
#include <time.h>

#include "mvx/mvx.h"

/* 1 when the call succeeded. Otherwise prints the call, its result code and
 * the code's message, and answers 0. */
static inline int Check(const char* call, MvxErrorCode rc) {
  char text[256] = "";
  if (rc == MVX_SUCCESS) return 1;
  Mvx_GetErrorMessage(rc, text, sizeof text);
  fprintf(stderr, "%s: 0x%08x %s\n", call, (unsigned)rc, text);
  return 0;
}

/* 10 ms between two reads of a state. */
static inline void Pause(void) {
  const struct timespec t = {0, 10 * 1000 * 1000};
  nanosleep(&t, NULL);
}

/* Opens the card. A card whose service has just started may not listen on
 * its pipe yet (MVX_ERR_FAILED_CREATE_FILE), or answer
 * MVX_ERR_FIRMWARE_DOWN until its firmware's 1 ms cycle runs, so the open is
 * asked again, for 20 s at the most. */
static inline MvxErrorCode OpenCard(DeviceNumber card, MvxHandle* dev) {
  MvxErrorCode rc = Mvx_DevOpen(card, dev);
  for (int i = 0; (rc == MVX_ERR_FAILED_CREATE_FILE || rc == MVX_ERR_FIRMWARE_DOWN) && i < 2000; ++i) {
    Pause();
    rc = Mvx_DevOpen(card, dev);
  }
  return rc;
}

/* Reads the state of an axis or a group with get_state every 10 ms until it
 * is ready, for 60 s at the most: MVX_SUCCESS then; for one that an error
 * stopped, the card's code for that error (Mvx_GetLastError), or
 * not_ready when the card has none; MVX_ERR_EVENT_TIMED_OUT for one still
 * moving. */
static inline MvxErrorCode WaitReady(MvxHandle handle, MvxFn_AxGetState* get_state, uint16_t ready,
                                     uint16_t error_stop, MvxErrorCode not_ready) {
  uint16_t state = 0;
  for (int i = 0; i < 6000; ++i) {
    const MvxErrorCode rc = get_state(handle, &state);
    if (rc != MVX_SUCCESS || state == ready) return rc;
    if (state == error_stop) {
      const MvxErrorCode why = Mvx_GetLastError(handle);
      return why != MVX_SUCCESS ? why : not_ready;
    }
    Pause();
  }
  return MVX_ERR_EVENT_TIMED_OUT;
}

/* Waits until the axis has ended its motion (Mvx_AxGetState). */
static inline MvxErrorCode WaitAxisReady(MvxHandle axis) {
  return WaitReady(axis, Mvx_AxGetState, MVX_AX_STATE_READY, MVX_AX_STATE_ERROR_STOP, MVX_ERR_INVALID_AXIS_STATES);
}

/* Waits until the group has ended its motion, a path included
 * (Mvx_GpGetState). */
static inline MvxErrorCode WaitGroupReady(MvxHandle group) {
  return WaitReady(group, Mvx_GpGetState, MVX_GP_STATE_READY, MVX_GP_STATE_ERROR_STOP, MVX_ERR_INVALID_GROUP_STATES);
}

#endif /* MVX_EXAMPLE_H */
