/*
 * Turns board and ring module types into listed names and fills the caller's list.
 * GetAvailableDevs takes a name from BoardDisplayName or RingModuleName, hands it to
 * DeviceListWriter::Append and calls Finish after the last entry. The two tables are constant, so
 * looking a name up needs no lock. The writer's count is the state that changes, and it lasts for
 * one enumeration. MakeDeviceNumber stands apart and serves the exported Mvx_GetDevNum.
 */
#include "api/front/device_enum.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "mvx/exports.h"

namespace mvx::front {
namespace {

constexpr BoardModel kBoardModels[] = {
    {BOARD_TYPE_20, "VRN-9607", true},        {BOARD_TYPE_25, "VRN-9637", true},
    {BOARD_TYPE_26, "VRN-9609", true},        {BOARD_TYPE_27, "VRN-9641", true},
    {BOARD_TYPE_28, "VRN-9661", true},        {BOARD_TYPE_29, "VRN-9641R", true},
    {BOARD_TYPE_2A, "VRN-9681", true},        {BOARD_TYPE_2B, "VRN-9681R", true},
    {BOARD_TYPE_2C, "VRN-9641T", true},       {BOARD_TYPE_2D, "VRN-9641D", true},
    {BOARD_TYPE_2E, "VRN-9641K", true},       {BOARD_TYPE_2F, "VRN-9681T", true},
    {BOARD_TYPE_30, "ZOL-7981", true},        {BOARD_TYPE_31, "ZOL-7941", true},
    {BOARD_TYPE_32, "VRN-9641QF", true},      {BOARD_TYPE_33, "VRN-9641DZU", true},
    {BOARD_TYPE_36, "VRN-9641-GEW", true},    {BOARD_TYPE_37, "VRN-9681-GEW", true},
    {BOARD_TYPE_38, "VRN-9641D-GEW", true},   {BOARD_TYPE_39, "VRN-9641DZU-GEW", true},
    {BOARD_TYPE_62, "VRN-9638", true},        {BOARD_TYPE_80, "VRN-9681QJ", true},
    {BOARD_TYPE_81, "VRN-9679-57QN", true},   {BOARD_TYPE_82, "VRN-9679-59QN", true},
    {BOARD_TYPE_A7, "Tessa_VRN-9641", true},  {BOARD_TYPE_A8, "Tessa_VRN-9661", true},
    {BOARD_TYPE_A9, "Tessa_VRN-9641R", true}, {BOARD_TYPE_AA, "Tessa_VRN-9681", true},
    {BOARD_TYPE_AB, "Tessa_VRN-9681R", true}, {BOARD_TYPE_AC, "Tessa_VRN-9641T", true},
    {BOARD_TYPE_AD, "Tessa_VRN-9641D", true}, {BOARD_TYPE_AE, "Tessa_VRN-9641K", true},
    {BOARD_TYPE_AF, "Tessa_VRN-9681T", true}, {BOARD_TYPE_B4, "GEW-794Y Simulator", false},
    {BOARD_TYPE_B5, "GEW-798Y Simulator", false}, {BOARD_TYPE_D1, "HUZ-7941", true},
    {BOARD_TYPE_D2, "HUZ-7941F", true},       {BOARD_TYPE_D3, "HUZ-7941-GEW", true},
    {BOARD_TYPE_D4, "HUZ-7981-GEW", true},    {BOARD_TYPE_D5, "HUZ-7961-GEW", true},
};

struct RingModule {
  uint32_t module_type;
  const char* name;
};
constexpr RingModule kRingModules[] = {
    {0x40, "TOVQ831Y"}, {0x41, "TOVQ834Y"}, {0x43, "TOVQ6197"}, {0x45, "TOVQ6199"}, {0x46, "TOVQ6193"},
};

}  // namespace

const BoardModel* FindBoardModel(uint32_t board_type) {
  const auto* it = std::find_if(std::begin(kBoardModels), std::end(kBoardModels),
                                [board_type](const BoardModel& m) { return m.board_type == board_type; });
  // The result points into the constant table, so it stays valid and nobody frees it.
  return it == std::end(kBoardModels) ? nullptr : it;
}

bool HasOemName(uint32_t board_type) {
  return board_type == BOARD_TYPE_20 || board_type == BOARD_TYPE_27 || board_type == BOARD_TYPE_32;
}

std::string BoardDisplayName(DeviceNumber n, const char* oem_name) {
  const BoardModel* model = FindBoardModel(MvxBoardTypeOf(n));
  // ListDriverDevices does not come through here, so type 0x60 needs no row.
  if (model == nullptr) return {};
  const std::string id = " (M" + std::to_string(MvxBoardIdOf(n)) + ")";
  // An OEM string for a type outside HasOemName is ignored. With board id 3, BOARD_TYPE_27 gives
  // "VRN-9641 (M3)" without an OEM string and "Abc (M3)" with "Abc".
  if (oem_name != nullptr && HasOemName(model->board_type)) return oem_name + id;
  return model->with_board_id ? model->model + id : std::string(model->model);
}

std::string RingModuleName(uint32_t module_type, uint32_t slave_id) {
  for (const auto& m : kRingModules) {
    if (m.module_type == module_type) return std::string(m.name) + " (" + std::to_string(slave_id) + ")";
  }
  return {};
}

void DeviceListWriter::Append(DeviceNumber number, const std::string& name, uint16_t driver_value,
                              bool write_driver_value) {
  // This also covers a null list, since GetAvailableDevs accepts one only with capacity 0.
  if (count_ >= capacity_) return;
  DeviceListEntry& e = list_[count_++];
  e.device_number = number;
  // Names are built from bounded parts and always fit; cut anyway rather
  // than run past the field.
  std::memset(e.name, 0, sizeof e.name);
  // At most one byte less than the field is copied, so the last zero from memset remains.
  std::memcpy(e.name, name.data(), std::min(name.size(), sizeof e.name - 1));
  // Without the flag the caller's old driver_value stays in the entry.
  if (write_driver_value) e.driver_value = driver_value;
}

void DeviceListWriter::Finish() {
  // With capacity 4 and 3 entries the fourth is zeroed; with 4 entries no end entry is written.
  // The count does not include it.
  if (count_ < capacity_) std::memset(&list_[count_], 0, sizeof(DeviceListEntry));
}

MvxErrorCode MakeDeviceNumber(uint32_t board_type, uint32_t board_id, uint32_t* out) {
  // Board ids run from 0 to 15; on a refusal *out is left as it was.
  if (out == nullptr || board_type > 0xFF || board_id > 15) return MVX_ERR_INVALID_INPUT_PARAM;
  *out = MvxMakeDeviceNumber(board_type, board_id);
  return MVX_SUCCESS;
}

}  // namespace mvx::front

MVX_BEGIN_C

MvxErrorCode Mvx_GetDevNum(uint32_t board_type, uint32_t board_id, uint32_t* out) {
  return mvx::front::MakeDeviceNumber(board_type, board_id, out);
}

MVX_END_C
