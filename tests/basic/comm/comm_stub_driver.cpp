// A driver library for the communication tests: devices and axes open and
// close, emergency stops and output writes are logged (ZebCommStub_Log),
// and the stop of one scripted axis fails.
#include <cstdint>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "tests/basic/comm/comm_stub_driver.h"
#include "tests/basic/core/stub_handle.h"

namespace {

using Record = zebcoretest::StubRecord;

// The all-ones failing_phy matches no axis, because a PhyID has 16 bits, so stops succeed until a
// test scripts a failure.
ZebCommStubLog g_log{0xFFFFFFFFu, 0, 0, {}, 0, {}};

Record* NewRecord(std::uint8_t tag, std::uint32_t device_number, std::uint16_t phy, const void* device = nullptr) {
  return zebcoretest::NewStubRecord(tag, "ZebCommStub.DLL", device_number, phy, device);
}

MvxErrorCode NoteWrite(std::int32_t phy, uint16_t bit, uint8_t value) {
  // The log keeps the first 64 writes; later ones still succeed but leave no trace, so a count of
  // 64 can mean more.
  if (g_log.writes < 64) g_log.write[g_log.writes++] = {phy, bit, value};
  return MVX_SUCCESS;
}

}  // namespace

MVX_BEGIN_C

MVX_EXPORT ZebCommStubLog* ZebCommStub_Log() { return &g_log; }

MvxErrorCode Mvx_DevOpen(uint32_t number, MvxHandle* handle) {
  *handle = NewRecord(HANDLE_TAG_DEVICE, number, 0);
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_DevClose(MvxHandle* handle) {
  zebcoretest::FreeStubDevice(*handle);
  *handle = nullptr;
  return MVX_SUCCESS;
}

// The axis record carries the number of its device, so a property read works on either kind of
// handle.
MvxErrorCode Mvx_AxOpen(MvxHandle dev, uint16_t phy, MvxHandle* axis) {
  *axis = NewRecord(HANDLE_TAG_AXIS, static_cast<const Record*>(dev)->device_number, phy, dev);
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_AxClose(MvxHandle* axis) {
  zebcoretest::FreeStubRecord(*axis);
  *axis = nullptr;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GetU32Property(MvxHandle handle, uint32_t id, uint32_t* value) {
  const auto* r = static_cast<const Record*>(handle);
  // The board number is read from bits 12 to 15 of the device number: 0xA7000000 shifted by 12 is
  // 0xA7000, whose low four bits give board 0.
  if (id == MVX_PROP_DEV_AXIS_COUNT) *value = 4;
  else if (id == MVX_PROP_DEV_BOARD_ID) *value = (r->device_number >> 12) & 0xFu;
  else return MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_AxStopEmg(MvxHandle axis) {
  const std::uint16_t phy = static_cast<const Record*>(axis)->phy;
  // The stop is noted before the result is chosen, so the axis that fails appears in the log too;
  // from the seventeenth stop on nothing is noted.
  if (g_log.stops < 16) g_log.stopped_phy[g_log.stops++] = phy;
  return phy == g_log.failing_phy ? g_log.stop_result : MVX_SUCCESS;
}

MvxErrorCode Mvx_AxDoSetBit(MvxHandle axis, uint16_t bit, uint8_t value) {
  return NoteWrite(static_cast<const Record*>(axis)->phy, bit, value);
}

// A card's own output has no axis; -1 cannot clash with a PhyID.
MvxErrorCode Mvx_DaqDoSetBit(MvxHandle, uint16_t bit, uint8_t value) { return NoteWrite(-1, bit, value); }

MVX_END_C
