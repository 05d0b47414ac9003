/*
 * Decides whether a configured card is present by comparing its model and board id with what the
 * installed libraries list. Motion cards are matched on name and device number bits, DAQ cards on
 * one description string. A failed library query and a missing card both come back as false.
 */
#include "basic/core/device_lookup.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "basic/core/daq_lib.h"
#include "mvx/devices.h"
#include "mvx/exports.h"

namespace zeb {

namespace {

// A DAQ card is installed when the library lists its description exactly.
bool FindDaqDevice(const std::string& model, std::uint32_t board_id) {
  const daq::InstalledList list;
  const std::string wanted = daq::CardDescription(model, board_id);
  for (std::int32_t i = 0; i < list.count(); ++i) {
    if (list.description(i) == wanted) return true;
  }
  return false;
}

}  // namespace

bool FindDeviceNumber(const std::string& model, std::uint32_t board_id, CardKind kind, std::uint32_t* number) {
  if (kind == CardKind::kDaq) return FindDaqDevice(model, board_id);
  if (kind != CardKind::kMotion) return false;
  constexpr std::uint32_t kCapacity = 100;
  std::vector<DeviceListEntry> list(kCapacity);
  std::uint32_t count = 0;
  if (Mvx_GetAvailableDevs(list.data(), kCapacity, &count) != 0) return false;
  // The loop below indexes the vector by count, so count must not exceed its 100 entries.
  if (count > kCapacity) count = kCapacity;
  std::string upper = model;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t dev = list[i].device_number;
    const std::uint32_t type = dev >> 24;
    // The extra zero byte ends the name even when the library fills the whole field; strstr needs
    // that end.
    char name[MVX_DEVICE_NAME_SIZE + 1] = {};
    std::memcpy(name, list[i].name, MVX_DEVICE_NAME_SIZE);
    // Only the simulator names ignore case; strstr compares the model as given. For device number
    // 0x12003000 the type is 0x12 and the board id 3. The id field has four bits, so a board id
    // above 15 cannot match here. The first matching entry wins.
    const bool match = (upper == "GEW-794Y SIMULATOR" && type == BOARD_TYPE_B4) ||
                       (upper == "GEW-798Y SIMULATOR" && type == BOARD_TYPE_B5) ||
                       (std::strstr(name, model.c_str()) != nullptr && ((dev >> 12) & 0xFu) == board_id);
    if (match) {
      *number = dev;
      return true;
    }
  }
  return false;
}

}  // namespace zeb
