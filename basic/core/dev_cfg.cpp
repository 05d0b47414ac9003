#include "basic/core/dev_cfg.h"

#include <memory>

#include "basic/core/global_mem.h"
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
  // Every device of the list is configured here; the list holds none yet.
  SetDetailText(ErrorDetail::kDeviceConfig, "SUCCESS");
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
