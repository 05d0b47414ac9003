// A driver library for enumeration tests: devices open unless the control
// block says otherwise; ring masters answer the ring functions from it.
#include "tests/api/front/enum_stub/enum_stub.h"

#include <cstring>

#include "mvx/error_codes.h"
#include "mvx/exports.h"

#ifndef ENUM_STUB_NAME
#error "ENUM_STUB_NAME must name the library as its registry entry does"
#endif

namespace {

// The library's single state: tests set it and read it through EnumStub_Control, while the exports
// below follow its settings and raise its counters. There is no locking.
enumstub::Control g_control;

// What a handle points to. The header must stay first, so that the handle's address is also that
// of the tag and library name.
struct Record {
  HandleHeader header;
  uint32_t device_number;
};

bool IsRingMaster(uint32_t n) {
  const uint32_t type = MvxBoardTypeOf(n);
  return type == BOARD_TYPE_02 || type == BOARD_TYPE_22 || type == BOARD_TYPE_24;
}

Record* RecordOf(MvxHandle h) { return static_cast<Record*>(h); }

enumstub::Ring* RingOf(MvxHandle h, uint16_t ring) {
  // The null test has to come before the record is read, and ring is limited to 0 and 1 because
  // Control holds two rings.
  if (h == nullptr || !IsRingMaster(RecordOf(h)->device_number) || ring > 1) return nullptr;
  return &g_control.ring[ring];
}

}  // namespace

extern "C" {

enumstub::Control* EnumStub_Control() { return &g_control; }

MvxErrorCode Mvx_DevOpen(uint32_t n, MvxHandle* handle) {
  // A listed number fails before anything is allocated, so the handle is not written and neither
  // opens nor live changes.
  for (int i = 0; i < g_control.failing_count; ++i) {
    if (g_control.failing[i] == n) {
      ++g_control.failed_opens;
      return MVX_ERR_FAILED_CREATE_FILE;
    }
  }
  auto* r = new Record{};
  r->header.tag = IsRingMaster(n) ? HANDLE_TAG_MASTER_DEVICE : HANDLE_TAG_DEVICE;
  // At most size - 1 bytes are copied into a record that starts zeroed, so the name always ends in
  // a zero.
  std::strncpy(r->header.library_name, ENUM_STUB_NAME, sizeof r->header.library_name - 1);
  r->device_number = n;
  *handle = r;
  ++g_control.opens;
  ++g_control.live;
  // Only the first 64 numbers are kept, the size of the array; opens goes on counting.
  if (g_control.opened_count < 64) g_control.opened[g_control.opened_count++] = n;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_DevClose(MvxHandle* handle) {
  // The cast back to Record lets delete match the new in Mvx_DevOpen, so only handles made there
  // may be passed.
  delete RecordOf(*handle);
  *handle = nullptr;
  ++g_control.closes;
  --g_control.live;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GetProperty(MvxHandle, uint32_t id, void* buffer, uint32_t* length) {
  // Counted before the checks, so refused reads show up too.
  ++g_control.prop_reads;
  if (id != 216 || *length != 4) return MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  if (g_control.prop216_result != 0) return g_control.prop216_result;
  std::memcpy(buffer, &g_control.prop216, 4);
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_MasStartRing(MvxHandle h, uint16_t ring) {
  enumstub::Ring* r = RingOf(h, ring);
  if (r == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  // Starts count even when start_result makes them fail.
  ++r->starts;
  return r->start_result;
}

MvxErrorCode Mvx_MasGetComStatus(MvxHandle h, uint16_t ring, void* status) {
  enumstub::Ring* r = RingOf(h, ring);
  if (r == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  ++r->polls;
  if (r->status_result != 0) return r->status_result;
  // polls already includes this call: with status_after_polls at 3, polls 1 to 3 give
  // status_before and the fourth gives status_after. Polls that fail through status_result count
  // as well.
  const uint16_t s = static_cast<uint32_t>(r->polls) > r->status_after_polls ? r->status_after : r->status_before;
  std::memcpy(status, &s, sizeof s);
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_MasGetActiveTable(MvxHandle h, uint16_t ring, void* masks, void* count) {
  enumstub::Ring* r = RingOf(h, ring);
  if (r == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  std::memcpy(&r->active_count_seen, count, 4);
  // Writes the masks even when it then fails, as a driver may.
  std::memcpy(masks, r->active, sizeof r->active);
  return r->active_result;
}

MvxErrorCode Mvx_MasGetSlaveInfo(MvxHandle h, uint16_t ring, uint16_t slave, void* info) {
  enumstub::Ring* r = RingOf(h, ring);
  if (r == nullptr || slave > 63) return MVX_ERR_INVALID_INPUT_PARAM;
  if (r->module_type[slave] == enumstub::kNoModule) return MVX_ERR_ECAT_FAILED_GET_MODULE_INFO;
  // Only the first four bytes of the caller's info are written, the module type; the rest keeps
  // what the caller put there.
  std::memcpy(info, &r->module_type[slave], 4);
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GetAvailableDevs(DeviceListEntry* list, uint32_t capacity, uint32_t* count) {
  ++g_control.list_calls;
  g_control.list_capacity_seen = capacity;
  g_control.list_count_in_seen = *count;
  if (g_control.list_result != 0) return g_control.list_result;
  // Writes what it has (bounded by its own array), and reports its count
  // as set, even beyond the capacity, so the caller's bound is tested.
  const uint32_t n = g_control.list_count < capacity ? g_control.list_count : capacity;
  std::memcpy(list, g_control.list, n * sizeof(DeviceListEntry));
  *count = g_control.list_count;
  return MVX_SUCCESS;
}

}  // extern "C"
