#pragma once
// Control block of the stub driver libraries that enumeration tests install
// as device drivers. A test reaches a library's block through the exported
// EnumStub_Control after opening the same file the front loads.
#include <cstdint>

#include "mvx/devices.h"
#include "mvx/types.h"

namespace enumstub {

constexpr int kMaxDevices = 16;
constexpr uint32_t kNoModule = 0xFFFFFFFFu;  // slave-info read fails

struct Ring {
  MvxErrorCode start_result = 0;
  // The status read at each poll: polls before status_after_polls give
  // status_before, the later ones status_after.
  uint32_t status_after_polls = 3;
  uint16_t status_before = 0;
  uint16_t status_after = 1;
  MvxErrorCode status_result = 0;
  uint32_t active[2] = {0, 0};
  MvxErrorCode active_result = 0;
  uint32_t module_type[64] = {};  // kNoModule: the read fails
  // Observed.
  int starts = 0;
  int polls = 0;
  uint32_t active_count_seen = 0;
};

struct Control {
  // Device numbers whose open fails.
  uint32_t failing[kMaxDevices] = {};
  int failing_count = 0;
  // Device property 216.
  uint32_t prop216 = 0;
  MvxErrorCode prop216_result = 0;
  Ring ring[2];
  // The library's own device list (board type 0x60).
  DeviceListEntry list[120] = {};
  uint32_t list_count = 0;
  MvxErrorCode list_result = 0;
  // Observed.
  int opens = 0;
  int failed_opens = 0;
  int closes = 0;
  int live = 0;  // handles open now
  int prop_reads = 0;
  int list_calls = 0;
  uint32_t list_capacity_seen = 0;
  uint32_t list_count_in_seen = 0;
  uint32_t opened[64] = {};  // device numbers in order of successful opens
  int opened_count = 0;
};

}  // namespace enumstub

extern "C" MVX_EXPORT enumstub::Control* EnumStub_Control();
