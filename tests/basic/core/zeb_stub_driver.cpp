// A driver library for the runtime's tests: devices and axes open and
// close (on board 2 the close of the axis on PhyID 1 fails), cylinders are
// created with the channel codes they were given, and text properties come
// back as long as the motion API allows (255 characters and a NUL), to show
// that the runtime's 20-byte fields hold. ZebStub_Counts tells what it saw.
#include <cstdio>
#include <cstring>

#include <cstdint>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "tests/basic/core/zeb_stub_driver.h"

namespace {

struct Record {
  std::uint8_t tag;
  std::uint8_t reserved[3];
  char name[28];
  std::uint32_t device_number;
  std::uint16_t phy;
};

ZebStubCounts g_counts{};

}  // namespace

MVX_BEGIN_C

MVX_EXPORT ZebStubCounts* ZebStub_Counts() { return &g_counts; }

MvxErrorCode Mvx_AxOpen(MvxHandle dev, uint16_t phy, MvxHandle* axis) {
  auto* r = new Record{};
  r->tag = HANDLE_TAG_AXIS;
  std::snprintf(r->name, sizeof r->name, "%s", "ZebStubDriver.DLL");
  r->device_number = static_cast<const Record*>(dev)->device_number;
  r->phy = phy;
  *axis = r;
  ++g_counts.axis_opens;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_AxClose(MvxHandle* axis) {
  const auto* r = static_cast<const Record*>(*axis);
  ++g_counts.axis_closes;
  if (((r->device_number >> 12) & 0xFu) == 2 && r->phy == 1) return MVX_ERR_INVALID_HANDLE;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_SetProperty(MvxHandle, uint32_t id, const void* value, uint32_t length) {
  if (g_counts.writes < 256) {
    ZebStubCounts::Write& w = g_counts.write[g_counts.writes++];
    w.id = id;
    w.length = length;
    std::memcpy(w.value, value, length < 8 ? length : 8);
  }
  return id == 695 ? MVX_ERR_INVALID_INPUT_PARAM : MVX_SUCCESS;
}

static MvxErrorCode NoteInpCfg(uint32_t backward, uint32_t mode, uint32_t delay, uint32_t channel, uint32_t warn,
                               uint16_t axis, double position) {
  if (g_counts.inp_cfgs < 4) g_counts.inp_cfg[g_counts.inp_cfgs++] = {backward, mode, delay, channel, warn, axis, position};
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_CYLFwdInpCfg(MvxHandle, uint32_t mode, uint32_t delay, uint32_t channel, uint32_t warn, uint16_t axis,
                              double position) {
  return NoteInpCfg(0, mode, delay, channel, warn, axis, position);
}

MvxErrorCode Mvx_CYLBwdInpCfg(MvxHandle, uint32_t mode, uint32_t delay, uint32_t channel, uint32_t warn, uint16_t axis,
                              double position) {
  return NoteInpCfg(1, mode, delay, channel, warn, axis, position);
}

MvxErrorCode Mvx_CYLCreate(MvxHandle, uint32_t index, const uint32_t* codes, uint32_t count, MvxHandle* cyl) {
  g_counts.cyl_index = index;
  g_counts.cyl_count = count;
  for (uint32_t i = 0; i < count && i < 2; ++i) g_counts.cyl_codes[i] = codes[i];
  ++g_counts.cyl_creates;
  auto* r = new Record{};
  r->tag = HANDLE_TAG_CYLINDER;
  std::snprintf(r->name, sizeof r->name, "%s", "ZebStubDriver.DLL");
  *cyl = r;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_DevOpen(uint32_t number, MvxHandle* handle) {
  auto* r = new Record{};
  r->tag = HANDLE_TAG_DEVICE;
  std::snprintf(r->name, sizeof r->name, "%s", "ZebStubDriver.DLL");
  r->device_number = number;
  *handle = r;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_DevClose(MvxHandle* handle) {
  ++g_counts.device_closes;
  delete static_cast<Record*>(*handle);
  *handle = nullptr;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GetU32Property(MvxHandle handle, uint32_t id, uint32_t* value) {
  const auto* r = static_cast<const Record*>(handle);
  if (id == MVX_PROP_DEV_AXIS_COUNT) *value = 6;
  else if (id == MVX_PROP_DEV_BOARD_ID) *value = (r->device_number >> 12) & 0xFu;
  else return 0x8000000Au;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GetStringProperty(MvxHandle, uint32_t id, char* text) {
  if (id == MVX_PROP_DEV_VERSION_218) return 0x8000000Au;
  if (id == MVX_PROP_DEV_VERSION_219) {
    std::snprintf(text, 256, "v219");
    return MVX_SUCCESS;
  }
  std::memset(text, 'a' + static_cast<char>(id % 26), 255);
  text[255] = '\0';
  return MVX_SUCCESS;
}

MVX_END_C
