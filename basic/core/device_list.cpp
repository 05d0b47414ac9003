#include "basic/core/device_list.h"

#include "basic/core/global_mem.h"
#include "basic/core/report.h"
#include "basic/core/shared_layout.h"

namespace zeb {

std::uint32_t OpenDeviceList() {
  SetSharedMotionDevCount(LoadWord(layout::kHeader + layout::kHeaderMotionCount));
  SetSharedDaqDevCount(LoadWord(layout::kHeader + layout::kHeaderDaqCount));
  // The configuration reader admits no card yet, so there is no record to
  // open a motion or DAQ device object for.
  SetDetailText(ErrorDetail::kDeviceList, "Success.");
  return 0;
}

void FreeDeviceList() {}

}  // namespace zeb
