#ifndef MVX_STATES_H
#define MVX_STATES_H

/*
 * The state numbers that the state exports report, for C and C++ alike:
 * Mvx_AxGetState (axes), Mvx_GpGetState and Mvx_RbGetState (groups and
 * robots), Mvx_CYLStatus (cylinders). The G-code system's states are in
 * mvx/gcode.h (MVX_GMS_...). Plain integer literals, so that they compare
 * with the uint16_t and uint32_t the exports write and serve as switch
 * labels.
 */

/* ---- Axis states (Mvx_AxGetState) */
#define MVX_AX_STATE_DISABLED   0   /* not enabled */
#define MVX_AX_STATE_READY      1   /* idle, ready for a motion */
#define MVX_AX_STATE_STOPPING   2   /* a stop was asked for; still decelerating */
#define MVX_AX_STATE_ERROR_STOP 3   /* stopped by an error; Mvx_AxResetError leaves it */
#define MVX_AX_STATE_HOMING     4   /* homing (Mvx_AxHome, Mvx_AxHomeEx, Mvx_AxMoveHome) */
#define MVX_AX_STATE_PTP        5   /* point-to-point motion (relative or absolute move) */
#define MVX_AX_STATE_CONTI      6   /* continuous velocity motion or jog (Mvx_AxMoveVel) */
#define MVX_AX_STATE_SYNC       7   /* coupled to a master (gear, gantry, cam, tangent) or moved by its group */
#define MVX_AX_STATE_EXT_JOG    8   /* external drive: jog mode (Mvx_AxSetExtDrive 1) */
#define MVX_AX_STATE_EXT_MPG    9   /* external drive: hand-wheel mode (Mvx_AxSetExtDrive 2) */
/* A ready axis of a simulated card reads 11 while a command to it or to its
 * group is taken by the card but not yet carried out. */
#define MVX_AX_STATE_BUSY       11
/* The card could not name the axis's state. */
#define MVX_AX_STATE_UNKNOWN    255

/* ---- Group and robot states (Mvx_GpGetState, Mvx_RbGetState); 5 is not used */
#define MVX_GP_STATE_DISABLED       0   /* fewer than two members */
#define MVX_GP_STATE_READY          1   /* idle, ready for a move */
#define MVX_GP_STATE_STOPPING       2   /* a stop was asked for; still decelerating */
#define MVX_GP_STATE_ERROR_STOP     3   /* a member failed; Mvx_GpResetError / Mvx_RbResetError leaves it */
#define MVX_GP_STATE_MOTION         4   /* a direct, line, arc or helix move runs */
#define MVX_GP_STATE_PATH           6   /* the path buffer runs (Mvx_GpMovePath, Mvx_RbMovePath) */
#define MVX_GP_STATE_PAUSED         7   /* paused (Mvx_GpPauseMotion), or a segment ending without a stop request */
/* A ready group of a simulated card reads 8 while a command to it is taken
 * by the card but not yet carried out. */
#define MVX_GP_STATE_BUSY           8
#define MVX_GP_STATE_EXT_JOG        9   /* external drive: jog mode, standing */
#define MVX_GP_STATE_EXT_MPG        10  /* external drive: hand-wheel mode (Mvx_RbSetExtDrive 2) */
#define MVX_GP_STATE_EXT_JOG_MOVING 11  /* external drive: jog mode, jogging */
/* The card could not name the group's state. */
#define MVX_GP_STATE_UNKNOWN        255

/* ---- Cylinder states (Mvx_CYLStatus) */
#define MVX_CYL_STATE_IDLE       0   /* created, not moved since its last stop */
#define MVX_CYL_STATE_FWD_END    1   /* forward move done */
#define MVX_CYL_STATE_BWD_END    2   /* backward move done */
#define MVX_CYL_STATE_MOVING_FWD 3   /* moving forward */
#define MVX_CYL_STATE_MOVING_BWD 4   /* moving backward */
#define MVX_CYL_STATE_ALARM      9   /* a move was not done within its alarm time */

/* ---- Motion event bits (Mvx_EnableMotionEvent, Mvx_CheckMotionEvent)
 * One word per axis (axis_enable[a], axis_events[a]); bits 0x08 to 0x20 are
 * further axis events that no simulated card raises. For groups, word k of
 * the group arrays holds one bit per group: bit g (1u << g, g read from
 * MVX_PROP_GP_INDEX of the group handle) in word 0 is group g's motion
 * done, words 1 and 2 its two further events. */
#define MVX_AX_EVENT_MOTION_DONE  0x01u  /* the axis's motion ended (ready or error stop) */
#define MVX_AX_EVENT_COMPARE      0x02u  /* a compare position was passed */
#define MVX_AX_EVENT_LATCH        0x04u  /* a position was latched */
#define MVX_AX_EVENT_LATCH_BUFFER 0x40u  /* a position went into the latch buffer */

#endif /* MVX_STATES_H */
