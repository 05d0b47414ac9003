// Runs on the scripted device checked by value: the arc geometry, and the
// exports read while the job thread works.
#include <gtest/gtest.h>

#include <cmath>

#include "api/gcode/gm_geometry.h"
#include "api/gcode/gm_system.h"
#include "mvx/error_codes.h"

namespace {

using namespace mvx::gcode;

}  // namespace
