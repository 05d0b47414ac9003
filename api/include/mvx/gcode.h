#ifndef MVX_GCODE_H
#define MVX_GCODE_H

/*
 * The G-code interpreter's exports: a G-code system opened on a motion
 * device, its job, its taught points, its commands and its state. The
 * G-code handle is an MvxHandle that Mvx_GmOpen gives and Mvx_GmClose
 * takes back. Feeds cross this interface per minute.
 */

#include <stddef.h>
#include <stdint.h>

#include "mvx/types.h"

MVX_BEGIN_C

/* System states that Mvx_GmGetState reports. */
#define MVX_GMS_EXIT 0
#define MVX_GMS_READY 2
#define MVX_GMS_RUNNING 3
#define MVX_GMS_PAUSED 5
#define MVX_GMS_ERROR 6

/* One entry of the radius or tool-length table listings. */
typedef struct GMNumberedValue {
  int32_t number; /* offset 0: the D or H number */
  int32_t padding;
  double value; /* offset 8 */
} GMNumberedValue;

#ifdef __cplusplus
#define MVX_GCODE_STATIC_ASSERT static_assert
#else
#define MVX_GCODE_STATIC_ASSERT _Static_assert
#endif
MVX_GCODE_STATIC_ASSERT(sizeof(GMNumberedValue) == 16, "GMNumberedValue is 16 bytes");
MVX_GCODE_STATIC_ASSERT(offsetof(GMNumberedValue, value) == 8, "value at offset 8");

/* Callbacks into the application (see "Callbacks" below for when they
 * run and what they may answer). */
typedef int32_t (*GMPreMotionFunction)(int32_t code, double pathLength);
typedef int32_t (*GMCustomMFunction)(int32_t mNumber, int32_t tValue);
typedef int32_t (*GMExtDoFunction)(int32_t channel, int32_t value);
typedef int32_t (*GMExtDiFunction)(int32_t channel);

// ---- How a G-code system runs
//
// Every export but the DXF conversions takes the G-code handle first and
// answers MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE (0x81000201) for a handle that
// is not an open G-code system; a null pointer it needs answers
// MVX_ERR_INVALID_INPUT_PARAM (0x80000009); 0 is success.
//
// The system's own job thread runs the job, the macros and MDI lines, and
// makes every motion, through the motion API of this process. The state
// (Mvx_GmGetState) is that thread's:
//   MVX_GMS_READY    idle, with or without a job: the loaders, Mvx_GmResetJob,
//                    Mvx_GmRemoveAxisFromSystem, Mvx_GmSetToolLengthOffset,
//                    Mvx_GmSetMacro, the five callback setters and the module
//                    range need it, else they answer
//                    MVX_ERR_GM_SYSTEM_NOT_READY (0x81000203);
//   MVX_GMS_RUNNING  a job, a macro or an MDI line runs (also for the turn in
//                    which a stop or reset is brought to its end);
//   MVX_GMS_PAUSED   paused by "PS", M0, M1 (option pause on), a break point
//                    or a single step;
//   MVX_GMS_ERROR    a job failed: Mvx_GmGetError tells why and
//                    Mvx_GmGetErrorRow where; only "RS" leaves it;
//   MVX_GMS_EXIT     for a turn as a run starts and while M30 sets the
//                    modes back (as before the thread's first turn, which
//                    Mvx_GmOpen waits for): the run goes on.
//
// Commands (Mvx_GmCommand) act a turn later. The call puts the command into
// a slot of one command and answers at once; the job thread takes it at its
// next turn (about 1 ms while idle) and carries it out if the state allows,
// else drops it. A command posted while the slot is still full is dropped
// too, and the call answers 0 all the same; only "ST" is never dropped: it
// is carried out right after the command in the slot. "XQ" is refused
// (MVX_ERR_GM_SYSTEM_NOT_READY) unless the state is MVX_GMS_READY or
// MVX_GMS_PAUSED once the command the job thread is carrying out, if any,
// is done; one answered 0 into an empty slot runs. So after a command a caller
// waits, with Mvx_GmGetState, for the state the command leads to before it
// gives the next one: after "RS" for MVX_GMS_READY (the state reads
// MVX_GMS_ERROR, then MVX_GMS_RUNNING, then MVX_GMS_READY within a few
// turns) before it loads a job; after "XQ" for the state to leave
// MVX_GMS_READY, then for MVX_GMS_READY or MVX_GMS_ERROR at the job's end;
// after "PS" for MVX_GMS_PAUSED; after "RE" for MVX_GMS_RUNNING; after "ST"
// for MVX_GMS_READY.
//
// Modal state. The modes a job sets (G90/G91, G17 to G19, G20/G21, G54 to
// G59, G62/G64, G40 to G42, G43/G44/G49, the feeds F, HF, LF, AC, DC, JERK)
// stay after the job ends, after an error and after "RS" and a new load:
// the next job starts in them. Only M30 and a new system (Mvx_GmOpen) set
// them back to the defaults (G90 G17 G21 G54 G62 G40 G49 G1, feeds unset,
// feed ratio 1, option pause and skip off). A job sets its modes on its
// first row. The tables, macros, points, break points, callbacks, per-axis
// ratios and module range keep until changed.
//
// Events. While a job waits for the end of its motion, the job thread waits
// on the device's motion events: it arms the motion-done and error-stop
// events of the device's axes and groups for this process (in place of the
// masks set with Mvx_EnableMotionEvent) and takes the events it finds, and a
// command posted to it releases its check with Mvx_CancelCheckEvent. An
// application waits on the same device's motion events in the same process
// only while no job runs. A device without motion events is looked at every
// 10 ms instead.
//
// Callbacks run on the job thread, one at a time, while it waits for them:
// a callback that blocks holds the interpreter (its commands included), and
// it must not call the exports that wait for the job thread. An answer
// outside the allowed ones fails the run with
// MVX_ERR_GM_RUN_CUSTOM_MACRO_CODE_ERROR (0x81000229); so does a C++
// exception thrown through the call. A crash inside a callback (a fault,
// abort) ends the application's process, as it would on any of its
// threads.
//
// Units. Lengths and positions are the axes' user units (mvx/exports.h);
// feeds cross this interface per minute, dwells (G4) are seconds.

// ---- Open and close

// Opens a G-code system on the device: opens every axis of the device for
// it (and the robot on a robot model) and starts its job thread; *gm
// receives the G-code handle, and the state reads MVX_GMS_READY when it
// returns. The device handle stays the caller's and must stay open until
// Mvx_GmClose. Codes: MVX_ERR_INVALID_HANDLE (null device),
// MVX_ERR_OUT_OF_MEMORY, MVX_ERR_GM_INVALID_AXIS_VALUE_2 (a device without
// axes), MVX_ERR_GM_INVALID_THREAD_HANDLE (the thread did not start), or the
// code of the axis open or read that failed; nothing stays open then.
typedef MvxErrorCode MvxFn_GmOpen(MvxHandle device, MvxHandle* gm);
MVX_EXPORT MvxFn_GmOpen Mvx_GmOpen;

// Ends the job thread (a running job is not stopped first: send "ST" and
// wait for MVX_GMS_READY), closes the group the system made and the axes
// it opened (not those taken out with Mvx_GmRemoveAxisFromSystem), and
// frees the system; the handle is invalid afterwards. On failure the
// system stays open and the call can be repeated: MVX_ERR_GM_THREAD_TIME_OUT
// when the thread does not end within 60 s, or the code of the group or
// axis close that failed.
typedef MvxErrorCode MvxFn_GmClose(MvxHandle gm);
MVX_EXPORT MvxFn_GmClose Mvx_GmClose;

// ---- Commands and state

// Posts one command to the job thread, which takes it a turn later (see
// "Commands" above). The text is read from its first two letters after
// blanks, control characters and a comment after ";" or "//" are removed
// and letters are made upper case:
//   "XQ"       run the loaded job from row 0 (state READY with a job
//              loaded) or go on with a paused one (PAUSED); "XQ<row>" starts
//              at that 0-based row, "XQN<label>" at the row labelled
//              N<label> (row 0 when no row has it). Answers
//              MVX_ERR_GM_SYSTEM_NOT_READY at once, posting nothing, in any
//              other state.
//   "SL"       single step: run one row, then pause (READY with a job
//              loaded: from row 0; PAUSED: the next row).
//   "PS"       pause (RUNNING): a group or robot move pauses where it is,
//              single-axis moves stop with their deceleration.
//   "RE"       resume (PAUSED): the paused move goes on, a stopped
//              single-axis row is issued again.
//   "ST"       stop (RUNNING or PAUSED): every moving axis, group or robot
//              stops at once (emergency stop, a path is cleared first); the
//              run ends in READY.
//   "RS"       reset (ERROR or READY): clears the error stop of the axes and
//              the group or robot, closes the system's group and ends in
//              READY; leaves MVX_GMS_ERROR.
//   "CV<feed>" change the running motion's velocity to feed per minute
//              (RUNNING; the feed ratio is not applied). A negative feed
//              answers MVX_ERR_INVALID_INPUT_PARAM and posts nothing; "CV"
//              without a number posts nothing.
//   anything else is one line of G-code run at once as an MDI block
//              (READY); a line that does not parse or check fails into
//              MVX_GMS_ERROR.
// A null text answers 0 and posts nothing. A command that the thread cannot
// carry out (a motion call that fails during "PS") leaves its code for
// Mvx_GmGetError without a change of state. A resume the card refuses while
// the move still reads paused leaves the card's code for Mvx_GmGetError and
// the job RUNNING with its move standing ("PS" then "RE" tries again, "ST"
// ends the run); one refused because nothing is paused any more (the path
// ended while paused at its end) is no error, and the run goes on.
typedef MvxErrorCode MvxFn_GmCommand(MvxHandle gm, const char* text);
MVX_EXPORT MvxFn_GmCommand Mvx_GmCommand;

// The system's state into *state: MVX_GMS_READY, MVX_GMS_RUNNING,
// MVX_GMS_PAUSED, MVX_GMS_ERROR (or MVX_GMS_EXIT), as the job thread
// published it at its last turn.
typedef MvxErrorCode MvxFn_GmGetState(MvxHandle gm, int32_t* state);
MVX_EXPORT MvxFn_GmGetState Mvx_GmGetState;

// ---- Job

// Loads the job from the text file at path, one row per line (0-based rows;
// a CR before each LF is dropped; a file that ends with a line break has
// one more, empty, last row); rows that begin with "N<number>" are labels
// for "XQN" and jumps. Replaces the loaded job. The rows are checked when
// they run, not here: *errRow (out) is set to -1 by every load. Needs
// MVX_GMS_READY (else MVX_ERR_GM_SYSTEM_NOT_READY). MVX_ERR_FAILED_OPEN_FILE
// when the file cannot be read; the previous job stays then.
typedef MvxErrorCode MvxFn_GmLoadJob(MvxHandle gm, const char* path, int32_t* errRow);
MVX_EXPORT MvxFn_GmLoadJob Mvx_GmLoadJob;

// Loads the job from text, split at each LF (a CR before it stays part of
// its row); otherwise as Mvx_GmLoadJob: *errRow (out) is -1, and the load
// needs MVX_GMS_READY. After "RS" wait for MVX_GMS_READY first.
typedef MvxErrorCode MvxFn_GmLoadJobText(MvxHandle gm, const char* text, int32_t* errRow);
MVX_EXPORT MvxFn_GmLoadJobText Mvx_GmLoadJobText;

// Copies the loaded job into buffer, its rows joined by CR LF, with a NUL.
// *length (in/out): the buffer's size in characters; on success the number
// written without the NUL. A buffer too small answers
// MVX_ERR_GM_MEMORY_NOT_ENOUGH with the size needed in *length. A load
// under way on another thread, or a command the job thread is carrying out,
// is waited for, as a load waits: the copy is of one whole job.
typedef MvxErrorCode MvxFn_GmUploadJob(MvxHandle gm, char* buffer, uint32_t* length);
MVX_EXPORT MvxFn_GmUploadJob Mvx_GmUploadJob;

// Empties the loaded job (no rows, no labels). Needs MVX_GMS_READY.
typedef MvxErrorCode MvxFn_GmResetJob(MvxHandle gm);
MVX_EXPORT MvxFn_GmResetJob Mvx_GmResetJob;

// Takes the axis (0-based, below the device's axis count) out of the
// system: jobs no longer move, stop, read or close it, and Mvx_GmClose
// leaves it open. Needs MVX_GMS_READY; MVX_ERR_GM_INVALID_AXIS_VALUE for an
// axis out of range.
typedef MvxErrorCode MvxFn_GmRemoveAxisFromSystem(MvxHandle gm, uint32_t axis);
MVX_EXPORT MvxFn_GmRemoveAxisFromSystem Mvx_GmRemoveAxisFromSystem;

// ---- Points: P0 to P9999, one value per axis of the system, in user units

// Sets point index to values[axis count] (one per axis of the system, in
// axis order). MVX_ERR_GM_INVALID_P_POINT_ID for an index above 9999. Any
// state, also while a job runs.
typedef MvxErrorCode MvxFn_GmSetPoint(MvxHandle gm, uint32_t index, const double* values);
MVX_EXPORT MvxFn_GmSetPoint Mvx_GmSetPoint;

// As Mvx_GmSetPoint, with an extra unsigned number kept after the values.
// Such a point is read with Mvx_GmGetPointF only.
typedef MvxErrorCode MvxFn_GmSetPointF(MvxHandle gm, uint32_t index, const double* values, uint32_t extra);
MVX_EXPORT MvxFn_GmSetPointF Mvx_GmSetPointF;

// Copies point index into values[axis count]. MVX_ERR_GM_INVALID_P_POINT_ID
// (index above 9999), MVX_ERR_GM_P_POINT_NOT_SET,
// MVX_ERR_GM_P_POINT_LENGTH_NOT_AXIS_COUNT (a point set with its extra
// number).
typedef MvxErrorCode MvxFn_GmGetPoint(MvxHandle gm, uint32_t index, double* values);
MVX_EXPORT MvxFn_GmGetPoint Mvx_GmGetPoint;

// Copies point index, set with Mvx_GmSetPointF, into values[axis count] and
// its extra number into *extra. Codes as Mvx_GmGetPoint
// (MVX_ERR_GM_P_POINT_LENGTH_NOT_AXIS_COUNT for a point without the extra).
typedef MvxErrorCode MvxFn_GmGetPointF(MvxHandle gm, uint32_t index, double* values, int32_t* extra);
MVX_EXPORT MvxFn_GmGetPointF Mvx_GmGetPointF;

// Clears all 10,000 points.
typedef MvxErrorCode MvxFn_GmResetPoint(MvxHandle gm);
MVX_EXPORT MvxFn_GmResetPoint Mvx_GmResetPoint;

// Reads points from a ".csv" file (any case) written by Mvx_GmSavePoint: a
// header line (skipped), then "P<index>=,<v1>,<v2>..." per point. Points
// the file names are replaced, others stay. MVX_ERR_GM_INVALID_FILE_PATH
// (empty path), MVX_ERR_GM_INVALID_FILE_FORMAT (not ".csv"),
// MVX_ERR_FAILED_OPEN_FILE, MVX_ERR_GM_INVALID_P_POINT_ID or
// MVX_ERR_GM_P_POINT_LENGTH_NOT_AXIS_COUNT for a bad line (the lines before
// it stay loaded).
typedef MvxErrorCode MvxFn_GmLoadPoint(MvxHandle gm, const char* path);
MVX_EXPORT MvxFn_GmLoadPoint Mvx_GmLoadPoint;

// Writes every set point to a ".csv" file (created or truncated): the
// header "PointIndex,X,Y,Z,R" (4 axes) or "PointIndex,X,Y,Z,U,V,W" (6
// axes), then one line per point with six decimals. Codes as
// Mvx_GmLoadPoint.
typedef MvxErrorCode MvxFn_GmSavePoint(MvxHandle gm, const char* path);
MVX_EXPORT MvxFn_GmSavePoint Mvx_GmSavePoint;

// ---- Radius and tool-length tables (D and H numbers of a job)

// Sets the cutter radius of number d (not 0, else MVX_ERR_GM_INVALID_D_VALUE)
// in user units; a job's D<d> selects it for G41 and G42.
typedef MvxErrorCode MvxFn_GmSetCompensationRadius(MvxHandle gm, int32_t d, double radius);
MVX_EXPORT MvxFn_GmSetCompensationRadius Mvx_GmSetCompensationRadius;

// Lists the radius table in ascending D order into out[*count]. *count
// (in/out): the room in out; on return the number of entries in the table.
// MVX_ERR_GM_MEMORY_NOT_ENOUGH when *count was 0 or entries were left out.
typedef MvxErrorCode MvxFn_GmGetCompensationRadius(MvxHandle gm, GMNumberedValue* out, uint32_t* count);
MVX_EXPORT MvxFn_GmGetCompensationRadius Mvx_GmGetCompensationRadius;

// Sets the radius in force (user units, not negative, else
// MVX_ERR_GM_INVALID_D_VALUE), as a D word would.
typedef MvxErrorCode MvxFn_GmSetCurrentCompensationRadius(MvxHandle gm, double radius);
MVX_EXPORT MvxFn_GmSetCurrentCompensationRadius Mvx_GmSetCurrentCompensationRadius;

// The radius in force (user units) into *radius.
typedef MvxErrorCode MvxFn_GmGetCurrentCompensationRadius(MvxHandle gm, double* radius);
MVX_EXPORT MvxFn_GmGetCurrentCompensationRadius Mvx_GmGetCurrentCompensationRadius;

// Sets the tool length of number h (not 0, else MVX_ERR_GM_INVALID_H_VALUE)
// in user units; a job's H<h> selects it for G43 and G44. Needs
// MVX_GMS_READY.
typedef MvxErrorCode MvxFn_GmSetToolLengthOffset(MvxHandle gm, int32_t h, double length);
MVX_EXPORT MvxFn_GmSetToolLengthOffset Mvx_GmSetToolLengthOffset;

// Lists the tool-length table in ascending H order, as
// Mvx_GmGetCompensationRadius does the radii.
typedef MvxErrorCode MvxFn_GmGetToolLengthOffset(MvxHandle gm, GMNumberedValue* out, uint32_t* count);
MVX_EXPORT MvxFn_GmGetToolLengthOffset Mvx_GmGetToolLengthOffset;

// Sets the tool length in force (user units), as an H word would.
typedef MvxErrorCode MvxFn_GmSetCurrentToolLengthOffset(MvxHandle gm, double length);
MVX_EXPORT MvxFn_GmSetCurrentToolLengthOffset Mvx_GmSetCurrentToolLengthOffset;

// The tool length in force (user units) into *length.
typedef MvxErrorCode MvxFn_GmGetCurrentToolLengthOffset(MvxHandle gm, double* length);
MVX_EXPORT MvxFn_GmGetCurrentToolLengthOffset Mvx_GmGetCurrentToolLengthOffset;

// ---- Macros: G200 to G300 in a job runs macro 200 to 300

// Stores text as macro number (200 to 300, else
// MVX_ERR_GM_INVALID_MACRO_NUMBER), split into rows at CR and LF (empty
// rows are dropped); a null or empty text deletes the macro. At most 250
// rows (MVX_ERR_GM_MACRO_OVERLOADED) of at most 201 characters
// (MVX_ERR_GM_CODE_OVERLOADED); the stored macro is unchanged then. Needs
// MVX_GMS_READY.
typedef MvxErrorCode MvxFn_GmSetMacro(MvxHandle gm, uint32_t number, const char* text);
MVX_EXPORT MvxFn_GmSetMacro Mvx_GmSetMacro;

// Copies macro number into buffer, each row followed by CR LF, with a NUL.
// *length (in/out): the buffer's size; on success the characters written
// without the NUL. MVX_ERR_GM_INVALID_MACRO_NUMBER,
// MVX_ERR_GM_CANNOT_FIND_MACRO_PROGRAM (*length 0),
// MVX_ERR_GM_MEMORY_NOT_ENOUGH (*length 0 on entry, or too small: the size
// needed in *length).
typedef MvxErrorCode MvxFn_GmGetMacro(MvxHandle gm, uint32_t number, char* buffer, uint32_t* length);
MVX_EXPORT MvxFn_GmGetMacro Mvx_GmGetMacro;

// Lists the stored macro numbers in ascending order into numbers[*count].
// *count (in/out): the room; on return the number of macros.
// MVX_ERR_GM_MEMORY_NOT_ENOUGH when *count was 0 or numbers were left out.
typedef MvxErrorCode MvxFn_GmGetMacroArray(MvxHandle gm, int32_t* numbers, uint32_t* count);
MVX_EXPORT MvxFn_GmGetMacroArray Mvx_GmGetMacroArray;

// ---- Callbacks (NULL removes one; each setter needs MVX_GMS_READY)

// Sets the callback called before each row's motion with the row's code (G
// code times 10, -1 none) and its path length in user units. It answers 0
// or 1 for the row to go on; anything else fails the run.
typedef MvxErrorCode MvxFn_GmSetPreMotionCustomFunctionTovik(MvxHandle gm, GMPreMotionFunction f);
MVX_EXPORT MvxFn_GmSetPreMotionCustomFunctionTovik Mvx_GmSetPreMotionCustomFunctionTovik;

// Sets the callback called before a row's motion for each M number the
// interpreter does not know itself (M3, M8, M100 ...; not M0, M1, M2, M30,
// M96 to M99), with the row's T word (0 without one). It answers 0 (the
// number goes on to the final callback) or 1 (handled: the final callback
// does not see it); anything else fails the run.
typedef MvxErrorCode MvxFn_GmSetPreCustomFunction(MvxHandle gm, GMCustomMFunction f);
MVX_EXPORT MvxFn_GmSetPreCustomFunction Mvx_GmSetPreCustomFunction;

// Sets the callback called after a row's motion for the M numbers the first
// one left; it answers as that one does.
typedef MvxErrorCode MvxFn_GmSetFinalCustomFunction(MvxHandle gm, GMCustomMFunction f);
MVX_EXPORT MvxFn_GmSetFinalCustomFunction Mvx_GmSetFinalCustomFunction;

// Sets the callback that serves the job's DO words on port 254 (the
// application's own outputs) with the channel and the level (0 or 1). It
// answers 0 (set); 1 ends the row's list of outputs with the result 1;
// anything else fails the run. Without it such outputs are skipped.
typedef MvxErrorCode MvxFn_GmSetExtDoFunction(MvxHandle gm, GMExtDoFunction f);
MVX_EXPORT MvxFn_GmSetExtDoFunction Mvx_GmSetExtDoFunction;

// Sets the callback that serves the job's WDI words on port 254: it answers
// the channel's level, whose low 8 bits are compared with the level waited
// for. Without it such a wait fails with MVX_ERR_INVALID_DI_PORT.
typedef MvxErrorCode MvxFn_GmSetExtDiFunction(MvxHandle gm, GMExtDiFunction f);
MVX_EXPORT MvxFn_GmSetExtDiFunction Mvx_GmSetExtDiFunction;

// ---- Break points: 0-based rows below the job's row count (else
// MVX_ERR_GM_INVALID_BREAKPOINT_LINE); a run pauses before the row; any
// state

// Toggles a break point on the row: set when absent, removed when present.
typedef MvxErrorCode MvxFn_GmSetBreakPoint(MvxHandle gm, int32_t row);
MVX_EXPORT MvxFn_GmSetBreakPoint Mvx_GmSetBreakPoint;

// Sets a break point on the row (no change when it has one).
typedef MvxErrorCode MvxFn_GmAddBreakPoint(MvxHandle gm, int32_t row);
MVX_EXPORT MvxFn_GmAddBreakPoint Mvx_GmAddBreakPoint;

// Removes the row's break point (no change when it has none).
typedef MvxErrorCode MvxFn_GmRemoveBreakPoint(MvxHandle gm, int32_t row);
MVX_EXPORT MvxFn_GmRemoveBreakPoint Mvx_GmRemoveBreakPoint;

// Removes every break point.
typedef MvxErrorCode MvxFn_GmClearBreakPoint(MvxHandle gm);
MVX_EXPORT MvxFn_GmClearBreakPoint Mvx_GmClearBreakPoint;

// ---- Feeds (per minute), ratios, options, module range: any state, taken
// by a running job at its next use

// Sets the ratio (above 0, else MVX_ERR_GM_INVALID_FEED_RATE) by which F and
// LF of group and robot moves are multiplied; 1 after open and M30.
typedef MvxErrorCode MvxFn_GmSetFeedRateRatio(MvxHandle gm, double ratio);
MVX_EXPORT MvxFn_GmSetFeedRateRatio Mvx_GmSetFeedRateRatio;

// Sets the same ratio as Mvx_GmSetFeedRateRatio.
typedef MvxErrorCode MvxFn_GmSetSpindleRatio(MvxHandle gm, double ratio);
MVX_EXPORT MvxFn_GmSetSpindleRatio Mvx_GmSetSpindleRatio;

// Sets the same ratio as Mvx_GmSetFeedRateRatio.
typedef MvxErrorCode MvxFn_GmSetJogRatio(MvxHandle gm, double ratio);
MVX_EXPORT MvxFn_GmSetJogRatio Mvx_GmSetJogRatio;

// The feed ratio into *ratio.
typedef MvxErrorCode MvxFn_GmGetFeedRateRatio(MvxHandle gm, double* ratio);
MVX_EXPORT MvxFn_GmGetFeedRateRatio Mvx_GmGetFeedRateRatio;

// Sets one axis's ratio (above 0) for the HF and LF of its single-axis
// moves (G0, G27, SSPND, SSVEL); 1 after open. MVX_ERR_GM_INVALID_FEED_RATE
// for a ratio not above 0 or an axis out of range.
typedef MvxErrorCode MvxFn_GmSetFastFeedRateRatio(MvxHandle gm, uint32_t axis, double ratio);
MVX_EXPORT MvxFn_GmSetFastFeedRateRatio Mvx_GmSetFastFeedRateRatio;

// One axis's single-axis ratio into *ratio; MVX_ERR_GM_INVALID_FEED_RATE for
// an axis out of range.
typedef MvxErrorCode MvxFn_GmGetFastFeedRateRatio(MvxHandle gm, uint32_t axis, double* ratio);
MVX_EXPORT MvxFn_GmGetFastFeedRateRatio Mvx_GmGetFastFeedRateRatio;

// Sets the feed F in force (user units per minute, above 0, else
// MVX_ERR_GM_INVALID_FEED_RATE).
typedef MvxErrorCode MvxFn_GmSetFeedRate(MvxHandle gm, double feed);
MVX_EXPORT MvxFn_GmSetFeedRate Mvx_GmSetFeedRate;

// The feed F in force (user units per minute) into *feed; -60 while unset
// (after open and M30).
typedef MvxErrorCode MvxFn_GmGetFeedRate(MvxHandle gm, double* feed);
MVX_EXPORT MvxFn_GmGetFeedRate Mvx_GmGetFeedRate;

// Sets the fast feed HF in force (user units per minute, above 0, else
// MVX_ERR_GM_INVALID_FEED_RATE) of single-axis moves such as G0. While
// neither HF nor F is set, G0 moves each axis at its own
// MVX_PROP_AX_VEL_HIGH, which then counts as the fast feed.
typedef MvxErrorCode MvxFn_GmSetFastFeedRate(MvxHandle gm, double feed);
MVX_EXPORT MvxFn_GmSetFastFeedRate Mvx_GmSetFastFeedRate;

// The fast feed HF in force (user units per minute) into *feed; -60 while
// unset.
typedef MvxErrorCode MvxFn_GmGetFastFeedRate(MvxHandle gm, double* feed);
MVX_EXPORT MvxFn_GmGetFastFeedRate Mvx_GmGetFastFeedRate;

// Option pause: on (1) M1 pauses a run, off (0) it is ignored; other values
// answer MVX_ERR_GM_INVALID_OPTION_PAUSE_PARAM. Off after open and M30.
typedef MvxErrorCode MvxFn_GmSetOptionPause(MvxHandle gm, uint32_t on);
MVX_EXPORT MvxFn_GmSetOptionPause Mvx_GmSetOptionPause;

// Option pause (0 or 1) into *on.
typedef MvxErrorCode MvxFn_GmGetOptionPause(MvxHandle gm, int32_t* on);
MVX_EXPORT MvxFn_GmGetOptionPause Mvx_GmGetOptionPause;

// Option skip: on (1) rows beginning with "/" are skipped (a syntax error in
// them still fails the run); other values answer
// MVX_ERR_GM_INVALID_OPTION_SKIP_PARAM. Off after open and M30.
typedef MvxErrorCode MvxFn_GmSetOptionSkip(MvxHandle gm, uint32_t on);
MVX_EXPORT MvxFn_GmSetOptionSkip Mvx_GmSetOptionSkip;

// Option skip (0 or 1) into *on.
typedef MvxErrorCode MvxFn_GmGetOptionSkip(MvxHandle gm, int32_t* on);
MVX_EXPORT MvxFn_GmGetOptionSkip Mvx_GmGetOptionSkip;

// Sets the module range (at most 8,000,000, else
// MVX_ERR_GM_INVALID_MODULE_RANGE; 3600 after open) given to an axis that
// follows a tangent (TIN). Needs MVX_GMS_READY.
typedef MvxErrorCode MvxFn_GmSetModuleRange(MvxHandle gm, uint32_t range);
MVX_EXPORT MvxFn_GmSetModuleRange Mvx_GmSetModuleRange;

// The module range into *range. Needs MVX_GMS_READY.
typedef MvxErrorCode MvxFn_GmGetModuleRange(MvxHandle gm, int32_t* range);
MVX_EXPORT MvxFn_GmGetModuleRange Mvx_GmGetModuleRange;

// ---- Queries: any state

// The 0-based row running (for a blended path, the row of the path entry
// being run) into *row; 0 after open.
typedef MvxErrorCode MvxFn_GmGetCurrentRow(MvxHandle gm, int32_t* row);
MVX_EXPORT MvxFn_GmGetCurrentRow Mvx_GmGetCurrentRow;

// The 0-based row of the last error into *row: the failing row, or while a
// blended path ran the row of its newest entry. It is refreshed as rows run
// too, so after a run without error it reads the last row run: it names an
// error row only while Mvx_GmGetState reads MVX_GMS_ERROR.
typedef MvxErrorCode MvxFn_GmGetErrorRow(MvxHandle gm, int32_t* row);
MVX_EXPORT MvxFn_GmGetErrorRow Mvx_GmGetErrorRow;

// Copies the text of the current row (Mvx_GmGetCurrentRow) into buffer with
// a NUL. *length (in/out): the buffer's size; on success the text's length.
// MVX_ERR_GM_MEMORY_NOT_ENOUGH (the size needed in *length) when it does not
// fit; *length 0 and nothing copied when the row is beyond the job.
typedef MvxErrorCode MvxFn_GmGetCurrentCommand(MvxHandle gm, char* buffer, uint32_t* length);
MVX_EXPORT MvxFn_GmGetCurrentCommand Mvx_GmGetCurrentCommand;

// The command velocity of the system's group (or robot) in user units per
// minute into *feed; 0 without a group or when it cannot be read.
typedef MvxErrorCode MvxFn_GmGetCurrentFeedRate(MvxHandle gm, double* feed);
MVX_EXPORT MvxFn_GmGetCurrentFeedRate Mvx_GmGetCurrentFeedRate;

// Reads and clears the last error: *gmError (or NULL) the code that failed
// the job or a command (an MVX_ERR_GM_... code of the interpreter, or the
// motion API's code of the call that failed), *driverError (or NULL) the
// card's own last error behind it (Mvx_GetLastError of the device, then the
// axes, then the group or robot), 0 when there is none. Both read 0 again
// until the next error.
typedef MvxErrorCode MvxFn_GmGetError(MvxHandle gm, int32_t* gmError, int32_t* driverError);
MVX_EXPORT MvxFn_GmGetError Mvx_GmGetError;

// Copies the text the last failed wait for inputs (WDI) left, such as
// "Waiting Di timeout:Di port:Axis io:0:3", into buffer with a NUL; empty
// when there was none (the text of a code is Mvx_GetErrorMessage's).
// *length (in/out): the buffer's size; on success the text's length
// without the NUL. MVX_ERR_GM_MEMORY_NOT_ENOUGH when *length is 0 (the
// text's length in *length) or too small (the size needed, NUL included).
typedef MvxErrorCode MvxFn_GmGetErrorMessage(MvxHandle gm, char* buffer, uint32_t* length);
MVX_EXPORT MvxFn_GmGetErrorMessage Mvx_GmGetErrorMessage;

// One modal state into value, its size into *size: pattern 1 plane (0 G17,
// 2 G18, 1 G19), 2 metric (1 G21, 0 G20), 4 blending (1 G64, 0 G62), 5
// incremental (1 G91, 0 G90): one byte, *size 1; 3 work system (1 to 6 for
// G54 to G59): an int32_t (value must hold 4 bytes), *size 4. Other
// patterns answer MVX_ERR_GM_INVALID_PATTERN_ID.
typedef MvxErrorCode MvxFn_GmGetPattern(MvxHandle gm, int32_t pattern, char* value, int32_t* size);
MVX_EXPORT MvxFn_GmGetPattern Mvx_GmGetPattern;

// Checks its arguments (first, second and length not null, *length not 0,
// else MVX_ERR_INVALID_INPUT_PARAM) and answers 0; it reports nothing yet.
typedef MvxErrorCode MvxFn_GmGetCurrentCoordinateSystem(MvxHandle gm, void* first, void* second, int32_t* length);
MVX_EXPORT MvxFn_GmGetCurrentCoordinateSystem Mvx_GmGetCurrentCoordinateSystem;

// ---- DXF drawings to G-code text (no G-code handle, no device)
//
// The drawing at dxfPath is read by the DXF reader (libKrvDXFReader.so,
// beside libKRVMOT.so) and written as G-code rows. value, a and b go to the
// reader's open; the plain forms pass a = 1, b = 100.

// Converts the drawing into buffer with a NUL. *length (in/out): the
// buffer's size; on success the text's length without its NUL.
typedef MvxErrorCode MvxFn_GmDxfToGCodeTextEx(const char* dxfPath, double value, uint32_t a, uint32_t b,
                                              char* buffer, uint32_t* length);
MVX_EXPORT MvxFn_GmDxfToGCodeTextEx Mvx_GmDxfToGCodeTextEx;

// Mvx_GmDxfToGCodeTextEx with a = 1, b = 100.
typedef MvxErrorCode MvxFn_GmDxfToGCodeText(const char* dxfPath, double value, char* buffer, uint32_t* length);
MVX_EXPORT MvxFn_GmDxfToGCodeText Mvx_GmDxfToGCodeText;

// Converts the drawing into the file at outputPath; *length (out): the
// number of characters written.
typedef MvxErrorCode MvxFn_GmDxfToGCodeFileEx(const char* dxfPath, double value, uint32_t a, uint32_t b,
                                              const char* outputPath, uint32_t* length);
MVX_EXPORT MvxFn_GmDxfToGCodeFileEx Mvx_GmDxfToGCodeFileEx;

// Mvx_GmDxfToGCodeFileEx with a = 1, b = 100.
typedef MvxErrorCode MvxFn_GmDxfToGCodeFile(const char* dxfPath, double value, const char* outputPath,
                                            uint32_t* length);
MVX_EXPORT MvxFn_GmDxfToGCodeFile Mvx_GmDxfToGCodeFile;

MVX_END_C

#endif /* MVX_GCODE_H */
