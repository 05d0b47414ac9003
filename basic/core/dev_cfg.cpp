#include "basic/core/dev_cfg.h"

#include <memory>

#include "basic/core/device_list.h"
#include "basic/core/global_mem.h"
#include "basic/core/motion_device.h"
#include "mvx/exports.h"
#include "basic/core/report.h"
#include "basic/core/shared_layout.h"

namespace zeb {

namespace {
std::unique_ptr<DevCfgTable> g_table;
}  // namespace

bool DevCfgTable::ApplyDevCfgEntry(std::uint32_t key) {
  apply_failure_ = "Success.";
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    apply_failure_ = "Can't find current config in share memory!";
    return false;
  }
  // Entries are registered by the reads of the start-up fill, which come
  // with the device objects; none exists before.
  apply_failure_ = "Config not defined!";
  return false;
}

DevCfgTable* CurrentDevCfgTable() { return g_table.get(); }
void CreateDevCfgTable() { g_table = std::make_unique<DevCfgTable>(); }
void DeleteDevCfgTable() { g_table.reset(); }

std::uint32_t InitDeviceConfig() {
  // Refused property writes do not stop the start-up, but each axis's first
  // refusal is listed behind "SUCCESS", so that it is not lost.
  std::string refused;
  for (const auto& dev : MotionDevices()) {
    dev->ApplyEmgConfig();
    for (std::uint32_t k = 0; k < dev->axis_count(); ++k) {
      const auto axis = static_cast<std::uint16_t>(dev->first_axis() + k);
      std::uint32_t id = 0, code = 0;
      dev->ApplyAxisConfig(axis, &id, &code);
      if (code != 0) {
        refused += "; " + dev->name() + " Axis " + std::to_string(axis) + " Set Property: " + std::to_string(id) +
                   " failed with error code " + HexCode(code);
      }
    }
    for (const auto& [id, c] : dev->cylinders()) {
      const struct {
        bool backward;
        std::uint32_t mode, delay, input, warn, axis;
        double position;
      } sides[2] = {{false, c.fwd_mode, c.fwd_delay, c.fwd_input, c.fwd_warn, c.fwd_axis, c.fwd_position},
                    {true, c.bwd_mode, c.bwd_delay, c.bwd_input, c.bwd_warn, c.bwd_axis, c.bwd_position}};
      for (const auto& side : sides) {
        std::uint32_t input = side.input;
        std::uint32_t st = dev->CheckCylDi(&input);
        if (st == 0) {
          const auto local = static_cast<std::uint16_t>(side.axis - dev->first_axis());
          st = side.backward ? Mvx_CYLBwdInpCfg(c.handle, side.mode, side.delay, input, side.warn, local, side.position)
                             : Mvx_CYLFwdInpCfg(c.handle, side.mode, side.delay, input, side.warn, local, side.position);
        }
        if (st != 0) {
          SetDetailText(ErrorDetail::kDeviceConfig,
                        dev->name() + " CylID = " + std::to_string(id) +
                            (side.backward ? " Set Backward Property failed with error code "
                                           : " Set Forward Property failed with error code ") +
                            HexCode(st));
          SetSystemErrorWord(ZEB_ERR_CYL_CONFIG);
          return st;
        }
      }
    }
  }
  SetDetailText(ErrorDetail::kDeviceConfig, "SUCCESS" + refused);
  return 0;
}

std::uint32_t InitGlobalMem() {
  StoreWord(layout::kGlobalData + layout::kAxisTotal, 0);
  StoreWord(layout::kGlobalData + layout::kDoTotal, 0);
  StoreWord(layout::kGlobalData + layout::kDiTotal, 0);
  StoreWord(layout::kGlobalData + layout::kSpareWords, 0);
  StoreWord(layout::kGlobalData + layout::kSpareWords + 4, 0);
  SetDetailText(ErrorDetail::kSharedMemory, "Success.");
  return 0;
}

std::uint32_t RefreshGlobalMem() {
  SetDetailText(ErrorDetail::kRefresh, "Success.");
  return 0;
}

}  // namespace zeb
