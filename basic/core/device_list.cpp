/*
 * Keeps the process's opened motion and DAQ devices in two lists and answers number lookups by
 * walking them. OpenDeviceList takes the card counts from the segment header, builds a device on
 * each record, appends it once its open succeeds, and opens the cylinders last. The lookups hand
 * out pointers that the lists own, so none may be used after FreeDeviceList. Nothing here locks
 * the lists, so opening and freeing must not overlap with lookups.
 */
#include "basic/core/device_list.h"

#include "basic/core/daq_device.h"
#include "basic/core/global_mem.h"
#include "basic/core/motion_device.h"
#include "basic/core/report.h"
#include "basic/core/shared_layout.h"

namespace zeb {

namespace {

std::vector<std::unique_ptr<MotionDevice>> g_motion;
std::vector<std::unique_ptr<DaqDevice>> g_daq;

// Stops at the first card that fails and closes nothing: the devices are already in g_motion,
// where FreeDeviceList finds them.
std::uint32_t OpenCyls() {
  for (const auto& dev : g_motion) {
    if (dev->cyl_count() == 0) continue;
    const std::uint32_t st = dev->CreateCyl();
    if (st != 0) {
      SetDetailText(ErrorDetail::kDeviceList, dev->name() + " Open Cyls failed with error code " + HexCode(st));
      return st;
    }
  }
  return 0;
}

}  // namespace

const std::vector<std::unique_ptr<MotionDevice>>& MotionDevices() { return g_motion; }
const std::vector<std::unique_ptr<DaqDevice>>& DaqDevices() { return g_daq; }

// Appends without clearing, so FreeDeviceList has to run between two calls. After a failure the
// devices opened earlier stay in the lists until then.
std::uint32_t OpenDeviceList() {
  const std::int32_t motion = LoadWord(layout::kHeader + layout::kHeaderMotionCount);
  SetSharedMotionDevCount(motion);
  SetSharedDaqDevCount(LoadWord(layout::kHeader + layout::kHeaderDaqCount));
  std::uint8_t* p = SegmentBase();
  // Only records that the card area holds.
  const int n = p == nullptr || motion < 0 ? 0 : (motion > layout::kMaxMotionCards ? layout::kMaxMotionCards : motion);
  for (int i = 0; i < n; ++i) {
    auto dev = std::make_unique<MotionDevice>(p + layout::MotionCard(i));
    const std::uint32_t st = dev->Open();
    if (st != 0) {
      SetDetailText(ErrorDetail::kDeviceList, dev->name() + " Open Device failed with error code " + HexCode(st));
      SetSystemErrorWord(st);
      dev->Close();  // what it opened is not left behind
      return st;
    }
    g_motion.push_back(std::move(dev));
  }
  const std::int32_t daq = SharedDaqDevCount();
  const std::uint64_t records = DaqRecordsOffset();
  for (std::int32_t j = 0; p != nullptr && j < daq; ++j) {
    const std::uint64_t at = records + layout::kDaqCardSize * static_cast<std::uint64_t>(j);
    // The offset is computed in 64 bits, so a large count cannot wrap it back into the card area.
    // A record that would end even one byte past the area stops the loop.
    if (at + layout::kDaqCardSize > layout::kGlobalData) break;  // only records the card area holds
    auto dev = std::make_unique<DaqDevice>(p + at);
    const std::uint32_t st = dev->Open();
    if (st != 0) {
      SetDetailText(ErrorDetail::kDeviceList, dev->name() + " Open Device failed with error code " + HexCode(st));
      SetSystemErrorWord(st);
      return st;  // its controls go with it
    }
    g_daq.push_back(std::move(dev));
  }
  // Set before OpenCyls, so that a cylinder failure replaces this text instead of being
  // overwritten by it.
  SetDetailText(ErrorDetail::kDeviceList, "Success.");
  const std::uint32_t st = OpenCyls();
  if (st != 0) SetSystemErrorWord(st);
  return st;
}

void FreeDeviceList() {
  while (!g_motion.empty()) {
    // EndThreads sets keep_open when a watch thread outlived its join bound and may still use its
    // copy of the card's handle. StopEventWatchThreads therefore has to run before this.
    if (!g_motion.front()->keep_open) g_motion.front()->Close();
    g_motion.erase(g_motion.begin());
  }
  g_daq.clear();  // each disposes its two controls
}

// A process that reaches no runtime has no devices at all: its lookups
// fail for that reason, not for the number asked.
bool ReportIfUnattached() {
  // Attachment is asked only when both lists are empty. True means that the error is already
  // reported and the caller must not add its own.
  if (!g_motion.empty() || !g_daq.empty() || RuntimeAttached()) return false;
  ReportNotAttached();
  return true;
}

MotionDevice* GetAxisDevice(std::uint16_t axis) {
  for (const auto& dev : g_motion) {
    if (dev->HasAxis(axis)) return dev.get();
  }
  if (ReportIfUnattached()) return nullptr;
  ReportError(ZEB_ERR_AXIS_INDEX, "Wrong Axis Index: " + std::to_string(axis) + " !");
  return nullptr;
}

MotionDevice* GetIoDevice(std::int32_t channel, std::uint32_t* kind, std::uint16_t* bit, std::int16_t* axis,
                          DaqDevice** daq) {
  // Copied first because *kind is also the output. When nothing matches, *kind keeps the requested
  // value, which tells a miss from a DAQ hit, since both return nullptr.
  const std::uint32_t requested = *kind;
  for (const auto& dev : g_motion) {
    if (dev->MapIoChannel(static_cast<std::uint32_t>(channel), requested, bit, axis)) {
      *kind = 0;
      return dev.get();
    }
  }
  for (const auto& dev : g_daq) {
    // DAQ cards see only the low 16 bits of the channel, while motion cards get all 32: channel
    // 65541 is asked here as 5.
    if (dev->MapIoChannel(static_cast<std::uint16_t>(channel), requested, bit, axis)) {
      *kind = 1;
      if (daq != nullptr) *daq = dev.get();
      return nullptr;
    }
  }
  if (ReportIfUnattached()) return nullptr;
  const std::string number = std::to_string(static_cast<std::uint16_t>(channel));
  if (requested == 3) {
    ReportError(ZEB_ERR_DO_INDEX, "Wrong DO Index: " + number + " !");
  } else {
    ReportError(ZEB_ERR_DI_INDEX, "Wrong DI Index: " + number + " !");
  }
  return nullptr;
}

MotionDevice* GetCylDevice(std::uint16_t cylinder) {
  for (const auto& dev : g_motion) {
    if (dev->cylinders().count(cylinder) != 0) return dev.get();
  }
  if (ReportIfUnattached()) return nullptr;
  ReportError(ZEB_ERR_CYL_ID, "Wrong Cyl Index: " + std::to_string(cylinder) + " !");
  return nullptr;
}

std::vector<std::uint8_t*> SharedCardRecords() {
  std::vector<std::uint8_t*> records;
  std::uint8_t* p = SegmentBase();
  const std::int32_t count = SharedMotionDevCount();
  const int n = p == nullptr || count < 0 ? 0 : (count > layout::kMaxMotionCards ? layout::kMaxMotionCards : count);
  for (int i = 0; i < n; ++i) records.push_back(p + layout::MotionCard(i));
  return records;
}

// Searches the segment's records and not g_motion, so a card is found whether or not this process
// opened it.
std::uint8_t* FindCardRecord(std::uint32_t device_number) {
  for (std::uint8_t* r : SharedCardRecords()) {
    if (static_cast<std::uint32_t>(layout::LoadI32(r + layout::kCardDeviceNumber)) == device_number) return r;
  }
  return nullptr;
}

std::uint32_t GetAxisCardIndex(std::uint16_t axis) {
  if (g_motion.empty()) return 0;
  for (std::uint32_t i = 0; i < g_motion.size(); ++i) {
    const MotionDevice& d = *g_motion[i];
    // The first test keeps the difference from going below zero. With first axis 4 and 4 axes,
    // axis 7 gives 3 and matches, while axis 8 gives 4 and does not.
    if (axis >= d.first_axis() && axis - d.first_axis() < d.axis_count()) return i;
  }
  // With one to three devices, an unknown axis gives the index one past the last, unreported: 2
  // for two devices. From four devices on it is reported and gives 0.
  if (g_motion.size() < 4) return static_cast<std::uint32_t>(g_motion.size());
  ReportError(ZEB_ERR_AXIS_INDEX, "Wrong Axis Index");
  return 0;
}

}  // namespace zeb
