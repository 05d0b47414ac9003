// Cam tables: a table built from VR registers is downloaded into the card
// of its master axis under a table id (0 or 1), and its cam table number is
// registered in that card's record, where every process finds it for the
// table's configuration and for coupling its slave to its master.
#include <cstdint>
#include <cstring>
#include <vector>

#include "basic/comm/export_guard.h"
#include "basic/comm/vr_region.h"
#include "basic/core/device_list.h"
#include "basic/core/motion_device.h"
#include "basic/core/report.h"
#include "basic/core/shared_layout.h"
#include "mvx/exports.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

constexpr std::uint16_t kAxisListBit = 0x8000;
constexpr std::uint16_t kLastCamNumber = 7;
constexpr std::uint16_t kFreeEntry = 0xFFFF;

struct CamEntry {
  std::uint16_t cam, table, master, slave;
};
static_assert(sizeof(CamEntry) == layout::kCamEntrySize);

std::uint8_t* EntryAt(std::uint8_t* record, int k) {
  return record + layout::kCardCamEntries + layout::kCamEntrySize * static_cast<std::size_t>(k);
}

void ReportFailure(std::uint32_t code) { ReportError(code, CodeText(code)); }

void DownLoad(std::uint16_t cam, std::uint16_t master, std::uint16_t slave, std::int32_t vr_start,
              std::int32_t count, std::uint16_t table_id, std::int32_t with_third) {
  // Beyond the table's own limits: at least one point, and every cell it
  // reads inside the registers.
  const std::uint64_t columns = with_third != 0 ? 3 : 2;
  const bool in_registers = vr_start >= 0 && count >= 1 &&
                            vr::RangeFits(static_cast<std::uint64_t>(vr_start), columns * static_cast<std::uint64_t>(count));
  if ((master & kAxisListBit) != 0 || (slave & kAxisListBit) != 0 || master == slave || table_id > 1 ||
      cam > kLastCamNumber || !in_registers) {
    ReportError(ZEB_ERR_INVALID_PARAM, "The input parameter is wrong.");
    return;
  }
  MotionDevice* dev = GetAxisDevice(master);
  if (dev == nullptr) return;
  if (std::uint32_t{slave} < dev->first_axis() || slave - dev->first_axis() >= dev->axis_count()) {
    ReportError(ZEB_ERR_BASE_AXES_DEVICE, "The master axis and slave axis are not in same device.");
    return;
  }
  // Registered before the download, whatever its result.
  if (std::uint8_t* record = FindCardRecord(dev->device_number())) {
    const CamEntry e{cam, table_id, master, slave};
    std::memcpy(EntryAt(record, table_id), &e, sizeof e);
  }
  const auto n = static_cast<std::size_t>(count);
  std::vector<double> cells(columns * n);
  if (!vr::ReadRange(static_cast<std::uint64_t>(vr_start), cells.size(), cells.data())) return;  // detached
  std::vector<double> masters(n), slaves(n), third;
  for (std::size_t i = 0; i < n; ++i) {
    masters[i] = cells[2 * i];
    slaves[i] = cells[2 * i + 1];
  }
  if (with_third != 0) third.assign(cells.begin() + static_cast<std::ptrdiff_t>(2 * n), cells.end());
  const std::uint32_t st = Mvx_DevDownloadCAMTable_New(dev->handle(), table_id, masters.data(), slaves.data(),
                                                       third.empty() ? nullptr : third.data(),
                                                       static_cast<std::uint32_t>(count));
  if (st != 0) ReportFailure(st);
}

// The first registered entry of the cam table number whose master's card
// this process has: the call on it, its failure recorded.
template <typename Call>
void OnCam(std::uint16_t cam, Call&& call) {
  for (std::uint8_t* record : SharedCardRecords()) {
    for (int k = 0; k < layout::kCamEntryCount; ++k) {
      CamEntry e;
      std::memcpy(&e, EntryAt(record, k), sizeof e);
      if (e.cam != cam || e.cam == kFreeEntry) continue;
      MotionDevice* dev = GetAxisDevice(e.master);
      if (dev == nullptr) break;  // the next card's record
      const std::uint32_t st = call(*dev, e);
      if (st != 0) ReportFailure(st);
      return;
    }
  }
  ReportError(ZEB_ERR_CAM_INDEX, "The Cam index is not found.");
}

}  // namespace

}  // namespace zeb

extern "C" {

ZEB_EXPORT void ZBAS_DownLoadCamTable(uint16_t cam, uint16_t master, uint16_t slave, int32_t vr_start,
                                      int32_t count, uint16_t table_id, int32_t with_third) {
  zeb::GuardExport([&] { zeb::DownLoad(cam, master, slave, vr_start, count, table_id, with_third); });
}

ZEB_EXPORT void ZBAS_CamTableConfig(uint16_t cam, uint16_t first, uint16_t second, uint16_t third) {
  zeb::GuardExport([&] {
    zeb::OnCam(cam, [&](const zeb::MotionDevice& dev, const zeb::CamEntry& e) {
      return Mvx_DevConfigCAMTable_New(dev.handle(), e.table, third, first, second);
    });
  });
}

ZEB_EXPORT void ZBAS_CamInAxis(uint16_t cam, double first, double second, uint32_t w1, uint32_t w2, uint32_t w3,
                               uint32_t w4, uint32_t w5) {
  zeb::GuardExport([&] {
    zeb::OnCam(cam, [&](const zeb::MotionDevice& dev, const zeb::CamEntry& e) {
      return dev.CamInAx(e.slave, e.master, e.table, first, second, w1, w2, w3, w4, w5);
    });
  });
}

}  // extern "C"
