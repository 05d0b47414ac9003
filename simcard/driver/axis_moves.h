#pragma once
// Single-axis moves of the simulated card's driver library: relative and
// absolute point-to-point moves, velocity moves and jogging, the homing
// requests, and changes of target position and velocity while the axis
// moves (the exports Mvx_AxMoveRel to Mvx_AxChangeVelExByRate).
//
// Each export refreshes the axis's cache, converts its user-unit arguments
// to pulses with the axis's unit factor, plans the move profile and sends
// one request (homing: two). A reply says only whether the card took the
// command; the firmware's own verdict is the axis's last error, and the
// move's progress is read with the state and position exports.
#include <cstdint>

#include "mvx/error_codes.h"
#include "simcard/driver/axis_handles.h"
#include "simcard/driver/units.h"

namespace tessa {

// The whole planning of a single-axis move over the axis's move profile set
// (TessaPlanAxProfile) or its homing set (TessaPlanHomeProfile), for a
// distance of 0 or more pulses: 0 or the fitting's code.
MvxErrorCode TessaPlanAxProfile(MoveProfile& profile, const AxHandleBlock& axis, std::int32_t distance);
MvxErrorCode TessaPlanHomeProfile(MoveProfile& profile, const AxHandleBlock& axis, std::int32_t distance);

}  // namespace tessa
