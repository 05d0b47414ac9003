// A driver library for the information exports: devices open and close,
// and text properties come back as long as the motion API allows (255
// characters and a NUL), to show that the runtime's 20-byte fields hold.
#include <cstdio>
#include <cstring>

#include <cstdint>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"

namespace {

struct Record {
  std::uint8_t tag;
  std::uint8_t reserved[3];
  char name[28];
  std::uint32_t device_number;
};

}  // namespace

MVX_BEGIN_C

MvxErrorCode Mvx_DevOpen(uint32_t number, MvxHandle* handle) {
  auto* r = new Record{};
  r->tag = HANDLE_TAG_DEVICE;
  std::snprintf(r->name, sizeof r->name, "%s", "ZebStubDriver.DLL");
  r->device_number = number;
  *handle = r;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_DevClose(MvxHandle* handle) {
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
