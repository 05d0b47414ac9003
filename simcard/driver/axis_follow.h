#pragma once
// Axis following of the simulated card's driver library: the exports that
// couple an axis to another axis (electronic gear, gantry, CAM) or to the
// path of a group (tangential following), and the phase shift of a
// following axis (Mvx_AxGearInAx, Mvx_AxGantryInAx, Mvx_AxCamInAx,
// Mvx_AxTangentInGp, Mvx_AxPhaseAx).
//
// Each export checks its handles and arguments, converts what the request
// carries in pulses, and sends one request; the coupling itself lives in the
// card, and the reply says only whether the card took it. The library keeps
// no coupling state.
//
// A master, and the group of a tangential following, must be on the
// slave's device: a request names the master by its index on the slave's
// card, so a master of another device would couple the wrong axis.
#include <cstdint>

namespace tessa {

// What the group records' module tells about a group handle that passed
// its check: the group's index on the service and its device number; false
// when the group is not open on the service. Until one is installed no
// group can be followed.
using GroupAddressFn = bool (*)(const void* group_handle, std::uint16_t* index, std::uint32_t* device_number);
void SetGroupAddressReader(GroupAddressFn fn);

}  // namespace tessa
