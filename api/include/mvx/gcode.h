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

/* Callbacks into the application; NULL removes one. All five are called on
 * the system's job thread, one at a time, while it waits for them: a callback
 * that blocks holds the interpreter (its commands included), and it must not
 * call the exports that wait for the job thread. An answer outside the
 * allowed ones fails the run with 0x81000229; so does a C++ exception thrown
 * through the call. A crash inside a callback (a fault, abort) ends the
 * application's process, as it would on any of its threads. */
typedef int32_t (*GMPreMotionFunction)(int32_t code, double pathLength);
typedef int32_t (*GMCustomMFunction)(int32_t mNumber, int32_t tValue);
typedef int32_t (*GMExtDoFunction)(int32_t channel, int32_t value);
typedef int32_t (*GMExtDiFunction)(int32_t channel);

/* ---- Open and close
 * While a job waits for the end of its motion, the system's job thread waits
 * on the device's motion events: it arms the motion-done and error-stop
 * events of the device's axes and groups for this process (in place of the
 * masks set with Mvx_EnableMotionEvent) and takes the events it finds, and
 * a command posted to it releases its check with Mvx_CancelCheckEvent. An
 * application waits on the same device's motion events in the same process
 * only while no job runs. A device without motion events is looked at every
 * 10 ms instead. */
typedef MvxErrorCode MvxFn_GmOpen(MvxHandle device, MvxHandle* gm);
typedef MvxErrorCode MvxFn_GmClose(MvxHandle gm);
/* ---- Commands and state */
typedef MvxErrorCode MvxFn_GmCommand(MvxHandle gm, const char* text);
typedef MvxErrorCode MvxFn_GmGetState(MvxHandle gm, int32_t* state);
/* ---- Job */
typedef MvxErrorCode MvxFn_GmLoadJob(MvxHandle gm, const char* path, int32_t* errRow);
typedef MvxErrorCode MvxFn_GmLoadJobText(MvxHandle gm, const char* text, int32_t* errRow);
typedef MvxErrorCode MvxFn_GmUploadJob(MvxHandle gm, char* buffer, uint32_t* length);
typedef MvxErrorCode MvxFn_GmResetJob(MvxHandle gm);
typedef MvxErrorCode MvxFn_GmRemoveAxisFromSystem(MvxHandle gm, uint32_t axis);
/* ---- Points */
typedef MvxErrorCode MvxFn_GmSetPoint(MvxHandle gm, uint32_t index, const double* values);
typedef MvxErrorCode MvxFn_GmSetPointF(MvxHandle gm, uint32_t index, const double* values, uint32_t extra);
typedef MvxErrorCode MvxFn_GmGetPoint(MvxHandle gm, uint32_t index, double* values);
typedef MvxErrorCode MvxFn_GmGetPointF(MvxHandle gm, uint32_t index, double* values, int32_t* extra);
typedef MvxErrorCode MvxFn_GmResetPoint(MvxHandle gm);
typedef MvxErrorCode MvxFn_GmLoadPoint(MvxHandle gm, const char* path);
typedef MvxErrorCode MvxFn_GmSavePoint(MvxHandle gm, const char* path);
/* ---- Radius and tool-length tables */
typedef MvxErrorCode MvxFn_GmSetCompensationRadius(MvxHandle gm, int32_t d, double radius);
typedef MvxErrorCode MvxFn_GmGetCompensationRadius(MvxHandle gm, GMNumberedValue* out, uint32_t* count);
typedef MvxErrorCode MvxFn_GmSetCurrentCompensationRadius(MvxHandle gm, double radius);
typedef MvxErrorCode MvxFn_GmGetCurrentCompensationRadius(MvxHandle gm, double* radius);
typedef MvxErrorCode MvxFn_GmSetToolLengthOffset(MvxHandle gm, int32_t h, double length);
typedef MvxErrorCode MvxFn_GmGetToolLengthOffset(MvxHandle gm, GMNumberedValue* out, uint32_t* count);
typedef MvxErrorCode MvxFn_GmSetCurrentToolLengthOffset(MvxHandle gm, double length);
typedef MvxErrorCode MvxFn_GmGetCurrentToolLengthOffset(MvxHandle gm, double* length);
/* ---- Macros */
typedef MvxErrorCode MvxFn_GmSetMacro(MvxHandle gm, uint32_t number, const char* text);
typedef MvxErrorCode MvxFn_GmGetMacro(MvxHandle gm, uint32_t number, char* buffer, uint32_t* length);
typedef MvxErrorCode MvxFn_GmGetMacroArray(MvxHandle gm, int32_t* numbers, uint32_t* count);
/* ---- Callbacks */
typedef MvxErrorCode MvxFn_GmSetPreMotionCustomFunctionTovik(MvxHandle gm, GMPreMotionFunction f);
typedef MvxErrorCode MvxFn_GmSetPreCustomFunction(MvxHandle gm, GMCustomMFunction f);
typedef MvxErrorCode MvxFn_GmSetFinalCustomFunction(MvxHandle gm, GMCustomMFunction f);
typedef MvxErrorCode MvxFn_GmSetExtDoFunction(MvxHandle gm, GMExtDoFunction f);
typedef MvxErrorCode MvxFn_GmSetExtDiFunction(MvxHandle gm, GMExtDiFunction f);
/* ---- Break points (0-based rows) */
typedef MvxErrorCode MvxFn_GmSetBreakPoint(MvxHandle gm, int32_t row);
typedef MvxErrorCode MvxFn_GmAddBreakPoint(MvxHandle gm, int32_t row);
typedef MvxErrorCode MvxFn_GmRemoveBreakPoint(MvxHandle gm, int32_t row);
typedef MvxErrorCode MvxFn_GmClearBreakPoint(MvxHandle gm);
/* ---- Feeds (per minute), ratios, options, module range */
typedef MvxErrorCode MvxFn_GmSetFeedRateRatio(MvxHandle gm, double ratio);
typedef MvxErrorCode MvxFn_GmSetSpindleRatio(MvxHandle gm, double ratio);
typedef MvxErrorCode MvxFn_GmSetJogRatio(MvxHandle gm, double ratio);
typedef MvxErrorCode MvxFn_GmGetFeedRateRatio(MvxHandle gm, double* ratio);
typedef MvxErrorCode MvxFn_GmSetFastFeedRateRatio(MvxHandle gm, uint32_t axis, double ratio);
typedef MvxErrorCode MvxFn_GmGetFastFeedRateRatio(MvxHandle gm, uint32_t axis, double* ratio);
typedef MvxErrorCode MvxFn_GmSetFeedRate(MvxHandle gm, double feed);
typedef MvxErrorCode MvxFn_GmGetFeedRate(MvxHandle gm, double* feed);
typedef MvxErrorCode MvxFn_GmSetFastFeedRate(MvxHandle gm, double feed);
typedef MvxErrorCode MvxFn_GmGetFastFeedRate(MvxHandle gm, double* feed);
typedef MvxErrorCode MvxFn_GmSetOptionPause(MvxHandle gm, uint32_t on);
typedef MvxErrorCode MvxFn_GmGetOptionPause(MvxHandle gm, int32_t* on);
typedef MvxErrorCode MvxFn_GmSetOptionSkip(MvxHandle gm, uint32_t on);
typedef MvxErrorCode MvxFn_GmGetOptionSkip(MvxHandle gm, int32_t* on);
typedef MvxErrorCode MvxFn_GmSetModuleRange(MvxHandle gm, uint32_t range);
typedef MvxErrorCode MvxFn_GmGetModuleRange(MvxHandle gm, int32_t* range);
/* ---- Queries */
typedef MvxErrorCode MvxFn_GmGetCurrentRow(MvxHandle gm, int32_t* row);
typedef MvxErrorCode MvxFn_GmGetErrorRow(MvxHandle gm, int32_t* row);
typedef MvxErrorCode MvxFn_GmGetCurrentCommand(MvxHandle gm, char* buffer, uint32_t* length);
typedef MvxErrorCode MvxFn_GmGetCurrentFeedRate(MvxHandle gm, double* feed);
typedef MvxErrorCode MvxFn_GmGetError(MvxHandle gm, int32_t* gmError, int32_t* driverError);
typedef MvxErrorCode MvxFn_GmGetErrorMessage(MvxHandle gm, char* buffer, uint32_t* length);
/* pattern 1 plane, 2 metric, 4 blending, 5 incremental: one byte, *size 1;
   3 work system: an int32_t (value must hold 4 bytes), *size 4 */
typedef MvxErrorCode MvxFn_GmGetPattern(MvxHandle gm, int32_t pattern, char* value, int32_t* size);
typedef MvxErrorCode MvxFn_GmGetCurrentCoordinateSystem(MvxHandle gm, void* first, void* second, int32_t* length);
/* ---- DXF drawings to G-code text (no G-code handle, no device). value, a
   and b go to the DXF reader's open; the plain forms pass a = 1, b = 100.
   Text forms: on entry *length is the buffer's size, on success the text's
   length without its NUL. File forms: *length is the number of characters
   written. */
typedef MvxErrorCode MvxFn_GmDxfToGCodeTextEx(const char* dxfPath, double value, uint32_t a, uint32_t b,
                                              char* buffer, uint32_t* length);
typedef MvxErrorCode MvxFn_GmDxfToGCodeText(const char* dxfPath, double value, char* buffer, uint32_t* length);
typedef MvxErrorCode MvxFn_GmDxfToGCodeFileEx(const char* dxfPath, double value, uint32_t a, uint32_t b,
                                              const char* outputPath, uint32_t* length);
typedef MvxErrorCode MvxFn_GmDxfToGCodeFile(const char* dxfPath, double value, const char* outputPath,
                                            uint32_t* length);

MVX_EXPORT MvxFn_GmOpen Mvx_GmOpen;
MVX_EXPORT MvxFn_GmClose Mvx_GmClose;
MVX_EXPORT MvxFn_GmCommand Mvx_GmCommand;
MVX_EXPORT MvxFn_GmGetState Mvx_GmGetState;
MVX_EXPORT MvxFn_GmLoadJob Mvx_GmLoadJob;
MVX_EXPORT MvxFn_GmLoadJobText Mvx_GmLoadJobText;
MVX_EXPORT MvxFn_GmUploadJob Mvx_GmUploadJob;
MVX_EXPORT MvxFn_GmResetJob Mvx_GmResetJob;
MVX_EXPORT MvxFn_GmRemoveAxisFromSystem Mvx_GmRemoveAxisFromSystem;
MVX_EXPORT MvxFn_GmSetPoint Mvx_GmSetPoint;
MVX_EXPORT MvxFn_GmSetPointF Mvx_GmSetPointF;
MVX_EXPORT MvxFn_GmGetPoint Mvx_GmGetPoint;
MVX_EXPORT MvxFn_GmGetPointF Mvx_GmGetPointF;
MVX_EXPORT MvxFn_GmResetPoint Mvx_GmResetPoint;
MVX_EXPORT MvxFn_GmLoadPoint Mvx_GmLoadPoint;
MVX_EXPORT MvxFn_GmSavePoint Mvx_GmSavePoint;
MVX_EXPORT MvxFn_GmSetCompensationRadius Mvx_GmSetCompensationRadius;
MVX_EXPORT MvxFn_GmGetCompensationRadius Mvx_GmGetCompensationRadius;
MVX_EXPORT MvxFn_GmSetCurrentCompensationRadius Mvx_GmSetCurrentCompensationRadius;
MVX_EXPORT MvxFn_GmGetCurrentCompensationRadius Mvx_GmGetCurrentCompensationRadius;
MVX_EXPORT MvxFn_GmSetToolLengthOffset Mvx_GmSetToolLengthOffset;
MVX_EXPORT MvxFn_GmGetToolLengthOffset Mvx_GmGetToolLengthOffset;
MVX_EXPORT MvxFn_GmSetCurrentToolLengthOffset Mvx_GmSetCurrentToolLengthOffset;
MVX_EXPORT MvxFn_GmGetCurrentToolLengthOffset Mvx_GmGetCurrentToolLengthOffset;
MVX_EXPORT MvxFn_GmSetMacro Mvx_GmSetMacro;
MVX_EXPORT MvxFn_GmGetMacro Mvx_GmGetMacro;
MVX_EXPORT MvxFn_GmGetMacroArray Mvx_GmGetMacroArray;
MVX_EXPORT MvxFn_GmSetPreMotionCustomFunctionTovik Mvx_GmSetPreMotionCustomFunctionTovik;
MVX_EXPORT MvxFn_GmSetPreCustomFunction Mvx_GmSetPreCustomFunction;
MVX_EXPORT MvxFn_GmSetFinalCustomFunction Mvx_GmSetFinalCustomFunction;
MVX_EXPORT MvxFn_GmSetExtDoFunction Mvx_GmSetExtDoFunction;
MVX_EXPORT MvxFn_GmSetExtDiFunction Mvx_GmSetExtDiFunction;
MVX_EXPORT MvxFn_GmSetBreakPoint Mvx_GmSetBreakPoint;
MVX_EXPORT MvxFn_GmAddBreakPoint Mvx_GmAddBreakPoint;
MVX_EXPORT MvxFn_GmRemoveBreakPoint Mvx_GmRemoveBreakPoint;
MVX_EXPORT MvxFn_GmClearBreakPoint Mvx_GmClearBreakPoint;
MVX_EXPORT MvxFn_GmSetFeedRateRatio Mvx_GmSetFeedRateRatio;
MVX_EXPORT MvxFn_GmSetSpindleRatio Mvx_GmSetSpindleRatio;
MVX_EXPORT MvxFn_GmSetJogRatio Mvx_GmSetJogRatio;
MVX_EXPORT MvxFn_GmGetFeedRateRatio Mvx_GmGetFeedRateRatio;
MVX_EXPORT MvxFn_GmSetFastFeedRateRatio Mvx_GmSetFastFeedRateRatio;
MVX_EXPORT MvxFn_GmGetFastFeedRateRatio Mvx_GmGetFastFeedRateRatio;
MVX_EXPORT MvxFn_GmSetFeedRate Mvx_GmSetFeedRate;
MVX_EXPORT MvxFn_GmGetFeedRate Mvx_GmGetFeedRate;
MVX_EXPORT MvxFn_GmSetFastFeedRate Mvx_GmSetFastFeedRate;
MVX_EXPORT MvxFn_GmGetFastFeedRate Mvx_GmGetFastFeedRate;
MVX_EXPORT MvxFn_GmSetOptionPause Mvx_GmSetOptionPause;
MVX_EXPORT MvxFn_GmGetOptionPause Mvx_GmGetOptionPause;
MVX_EXPORT MvxFn_GmSetOptionSkip Mvx_GmSetOptionSkip;
MVX_EXPORT MvxFn_GmGetOptionSkip Mvx_GmGetOptionSkip;
MVX_EXPORT MvxFn_GmSetModuleRange Mvx_GmSetModuleRange;
MVX_EXPORT MvxFn_GmGetModuleRange Mvx_GmGetModuleRange;
MVX_EXPORT MvxFn_GmGetCurrentRow Mvx_GmGetCurrentRow;
MVX_EXPORT MvxFn_GmGetErrorRow Mvx_GmGetErrorRow;
MVX_EXPORT MvxFn_GmGetCurrentCommand Mvx_GmGetCurrentCommand;
MVX_EXPORT MvxFn_GmGetCurrentFeedRate Mvx_GmGetCurrentFeedRate;
MVX_EXPORT MvxFn_GmGetError Mvx_GmGetError;
MVX_EXPORT MvxFn_GmGetErrorMessage Mvx_GmGetErrorMessage;
MVX_EXPORT MvxFn_GmGetPattern Mvx_GmGetPattern;
MVX_EXPORT MvxFn_GmGetCurrentCoordinateSystem Mvx_GmGetCurrentCoordinateSystem;
MVX_EXPORT MvxFn_GmDxfToGCodeTextEx Mvx_GmDxfToGCodeTextEx;
MVX_EXPORT MvxFn_GmDxfToGCodeText Mvx_GmDxfToGCodeText;
MVX_EXPORT MvxFn_GmDxfToGCodeFileEx Mvx_GmDxfToGCodeFileEx;
MVX_EXPORT MvxFn_GmDxfToGCodeFile Mvx_GmDxfToGCodeFile;

MVX_END_C

#endif /* MVX_GCODE_H */
