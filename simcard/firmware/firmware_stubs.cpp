// Stand-ins for the firmware areas that are not built yet. Each one keeps
// the cycle whole and answers as the card answers what it does not know.
// An area that defines one of these members removes its stand-in here in
// the same change; the file goes when the last one has gone.
#include "mvx/error_codes.h"
#include "simcard/firmware/firmware.h"

namespace simcard::fw {

// ---- What the parameter tables ask of the other areas ----

FwResult Firmware::PathSlotStatus(int, std::uint32_t, std::uint32_t*) {
  return MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
}

// ---- Groups and robot ----

void Firmware::InstallRobotKinematics() {}

}  // namespace simcard::fw
