#include "config_step.h"

#include <cstdio>
#include <string>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"

// The file holds the four axes' settings as the card starts with them, so
// that the moves that follow run as they are described; the load still
// sends every one of them through the property checks.
void LoadCardConfig(MvxHandle dev) {
  const std::string path = std::string(MVX_EXAMPLES_DIR) + "/card_config.ini";
  // Every axis of the card must be open in this process for a load.
  MvxHandle axes[4] = {};
  for (std::uint16_t a = 0; a < 4; ++a) {
    const MvxErrorCode rc = Mvx_AxOpen(dev, a, &axes[a]);
    if (rc != MVX_SUCCESS) {
      std::printf("configuration: axis %u open 0x%08x\n", a, rc);
      return;
    }
  }
  const MvxErrorCode rc = Mvx_DevLoadConfig(dev, path.c_str());
  char text[256] = {};
  Mvx_GetErrorMessage(rc, text, sizeof text);
  std::printf("configuration %s: load 0x%08x %s\n", path.c_str(), rc, text);
  std::uint32_t emg = 0, len = 4;
  Mvx_GetProperty(dev, MVX_PROP_DEV_EMG_LOGIC, &emg, &len);
  std::printf("  device: EMG logic %u\n", emg);
  for (std::uint16_t a = 0; a < 4; ++a) {
    std::uint32_t ppu = 0, module_range = 0;
    double max_vel = 0, vel_high = 0, acc = 0, home_vel = 0;
    Mvx_GetU32Property(axes[a], MVX_PROP_AX_PLS_PER_UNIT, &ppu);
    Mvx_GetF64Property(axes[a], MVX_PROP_AX_MAX_VEL, &max_vel);
    Mvx_GetF64Property(axes[a], MVX_PROP_AX_VEL_HIGH, &vel_high);
    Mvx_GetF64Property(axes[a], MVX_PROP_AX_ACC, &acc);
    Mvx_GetF64Property(axes[a], MVX_PROP_AX_HOME_VEL_HIGH, &home_vel);
    Mvx_GetU32Property(axes[a], MVX_PROP_AX_MODULE_RANGE, &module_range);
    std::printf("  axis %u: %u pulses/unit, MaxVel %.0f, VelHigh %.0f, Acc %.0f, HomeVelHigh %.0f, module range %u\n",
                a, ppu, max_vel, vel_high, acc, home_vel, module_range);
  }
  for (MvxHandle& ax : axes) Mvx_AxClose(&ax);
}
