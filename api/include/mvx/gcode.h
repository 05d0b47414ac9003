#ifndef MVX_GCODE_H
#define MVX_GCODE_H

/*
 * The G-code interpreter's exports: a G-code system opened on a motion
 * device, its job, its taught points, its commands and its state. The
 * G-code handle is an MvxHandle that Mvx_GmOpen gives and Mvx_GmClose
 * takes back. Feeds cross this interface per minute.
 */

#include <stdint.h>

#include "mvx/types.h"

MVX_BEGIN_C

/* System states that Mvx_GmGetState reports. */
#define MVX_GMS_EXIT 0
#define MVX_GMS_READY 2
#define MVX_GMS_RUNNING 3
#define MVX_GMS_PAUSED 5
#define MVX_GMS_ERROR 6

/* ---- Open and close */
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

MVX_END_C

#endif /* MVX_GCODE_H */
