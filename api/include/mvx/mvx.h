#ifndef MVX_MVX_H
#define MVX_MVX_H

/*
 * The whole public interface of the motion API in one header, for C and
 * C++ applications: result codes, handles and device numbers, the device
 * list, property ids, state names, every exported function, and the entry
 * points that the DXF conversion expects of a DXF reader library. Link
 * against KRVMOT.
 */

#include "mvx/types.h"
#include "mvx/error_codes.h"
#include "mvx/devices.h"
#include "mvx/properties.h"
#include "mvx/path_commands.h"
#include "mvx/states.h"
#include "mvx/exports.h"
#include "mvx/gcode.h"
#include "mvx/dxf_reader.h"

#endif /* MVX_MVX_H */
