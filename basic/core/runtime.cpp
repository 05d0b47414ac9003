// The runtime functions of KrvZebBasic: the host's cycle (initialise,
// refresh, push a value, terminal, reset), a task's attach and detach, and
// what anyone may ask without a runtime.
#include <tinyxml.h>

#include <atomic>
#include <cstring>
#include <string>

#include "basic/core/dev_cfg.h"
#include "basic/core/dev_info.h"
#include "basic/core/device_cfg_xml.h"
#include "basic/core/device_list.h"
#include "basic/core/event_watch.h"
#include "basic/core/global_mem.h"
#include "basic/core/interp_group.h"
#include "basic/core/process_state.h"
#include "basic/core/report.h"
#include "basic/core/shared_layout.h"
#include "basic/core/start_hooks.h"
#include "basic/core/terminal_hook.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

// Set by ZEB_Basic_InitProcess before anything else, cleared by
// ZEB_Basic_ExitProcess.
std::atomic<bool> g_task_attached{false};

constexpr std::uint64_t kFlag = layout::kHeader + layout::kHeaderFlag;

// The flag lies in the segment, so every caller here attaches first.
bool Initialised() { return LoadWord(kFlag) != 0; }

// Exceptions never leave an export.
template <typename F>
std::uint32_t Guarded(F&& f) {
  try {
    return f();
  } catch (...) {
    return ZEB_ERR_INVALID_PARAM;
  }
}

std::uint32_t Initialize(const char* path) {
  std::uint32_t st = AttachGlobalMem();
  if (st != 0) return st;
  auto fail = [](std::uint32_t code) {
    SetSystemErrorWord(code);
    return code;
  };
  // The flag is shared, so a second process is refused as well, before any hook or table is
  // touched.
  if (Initialised()) return fail(ZEB_ERR_ALREADY_INITIALIZED);
  RunRuntimeStartHooks();
  // A null path becomes an empty name for the constructor; the test below then fails before
  // LoadFile is tried.
  TiXmlDocument doc(path != nullptr ? path : "");
  if (path == nullptr || !doc.LoadFile()) return fail(ZEB_ERR_XML_LOAD);
  if (!ReadDeviceCfgXml(doc)) return fail(ZEB_ERR_XML_PARSE);
  if (OpenDeviceList() != 0) return fail(ZEB_ERR_DEVICE_LIST);
  CreateDevCfgTable();
  CreateTerminalKeywordMap();
  if (InitDeviceConfig() != 0) return fail(ZEB_ERR_DEVICE_CONFIG);
  if (InitGlobalMem() != 0) return fail(ZEB_ERR_SHM_INIT);
  // Raised only after the segment is filled, since an attaching task takes a nonzero flag as leave
  // to open the device list.
  StoreWord(kFlag, 1);
  MarkHost();
  if (StartEventWatchThreads() != 0) return fail(ZEB_ERR_EVENT_INIT);
  return 0;
}

// Clears what the records of the counts cover, no more than the card area
// holds whatever the counts say.
void ClearCardRecords(std::int32_t motion, std::int32_t daq) {
  std::uint8_t* p = SegmentBase();
  if (p == nullptr) return;
  if (motion < 0) motion = 0;
  if (motion > layout::kMaxMotionCards) motion = layout::kMaxMotionCards;
  if (daq < 0) daq = 0;
  const std::size_t motion_bytes = layout::kMotionCardSize * static_cast<std::size_t>(motion);
  // Whole DAQ records that fit behind the motion cards: with 3 cards, 32,752 - 24,840 leaves 7,912
  // bytes, and 7,912 / 52 gives 152 records. A count of 200 is cut to 152, so the clear stops
  // before the VR table at G.
  const std::size_t daq_room = (layout::kCardRoom - motion_bytes) / layout::kDaqCardSize;
  if (static_cast<std::size_t>(daq) > daq_room) daq = static_cast<std::int32_t>(daq_room);
  std::memset(p + layout::kMotionCards, 0, motion_bytes + layout::kDaqCardSize * static_cast<std::size_t>(daq));
}

std::uint32_t Reset() {
  std::uint32_t st = AttachGlobalMem();
  if (st != 0) return st;
  // A cancel that failed (a card service that is gone) does not end the
  // reset, or the host could never reset or start again: its code is
  // recorded and answered at the end.
  const std::uint32_t cancel = StopEventWatchThreads();
  DeleteDevCfgTable();
  DeleteTerminalKeywordMap();
  // A failure here ends the reset with the flag still set and the device list not freed, though
  // both tables are already deleted.
  st = CloseCurrentGroup(0);
  if (st != 0) return st;
  FreeDeviceList();
  StoreWord(layout::kHeader + layout::kHeaderMotionCount, 0);
  StoreWord(layout::kHeader + layout::kHeaderDaqCount, 0);
  StoreWord(kFlag, 0);
  ClearHostMark();
  // Needs the shared counts, so it precedes the two calls that set them to 0; after them it would
  // clear nothing.
  ClearCardRecords(SharedMotionDevCount(), SharedDaqDevCount());
  SetSharedMotionDevCount(0);
  SetSharedDaqDevCount(0);
  return cancel;
}

// Served only where ZEB_Initialize created the table: elsewhere the call
// changes nothing.
std::uint32_t MemRefresh() {
  if (CurrentDevCfgTable() == nullptr) return ZEB_ERR_NOT_INITIALIZED;
  std::uint32_t st = AttachGlobalMem();
  if (st != 0) return st;
  return RefreshGlobalMem() != 0 ? ZEB_ERR_SHM_REFRESH : 0;
}

std::uint32_t MemSetDevCfg(std::int32_t key) {
  DevCfgTable* table = CurrentDevCfgTable();
  if (table == nullptr) return ZEB_ERR_NOT_INITIALIZED;
  SetDetailText(ErrorDetail::kSetDevCfg, "Success.");
  std::uint32_t st = AttachGlobalMem();
  if (st != 0) return st;
  if (!Initialised()) {
    SetSystemErrorWord(ZEB_ERR_NOT_INITIALIZED);
    return ZEB_ERR_NOT_INITIALIZED;
  }
  // A negative key wraps: -1 is passed on as 4,294,967,295.
  if (table->ApplyDevCfgEntry(static_cast<std::uint32_t>(key))) return 0;
  SetDetailText(ErrorDetail::kSetDevCfg, table->apply_failure());
  return ZEB_ERR_SET_DEV_CFG;
}

std::uint32_t Terminal(const char* line, std::string* reply) {
  if (CurrentDevCfgTable() == nullptr || !HasTerminalKeywordMap()) return ZEB_ERR_NOT_INITIALIZED;
  // A marker: the last message is compared with it at the end to see whether the command reported
  // anything.
  ReportMessage("Success.");
  std::uint32_t st = AttachGlobalMem();
  if (st != 0) return st;
  if (!Initialised()) {
    SetSystemErrorWord(ZEB_ERR_NOT_INITIALIZED);
    return ZEB_ERR_NOT_INITIALIZED;
  }
  std::string out;
  if (line == nullptr || !RunTerminalLine(line, &out)) {
    SetSystemErrorWord(ZEB_ERR_TERMINAL_COMMAND);
    return ZEB_ERR_TERMINAL_COMMAND;
  }
  const std::string last = LastMessage();
  // With the marker untouched the reply is the command's output; had the command reported "Unknown
  // error code 5", the reply would be that text and the result still 0.
  if (reply != nullptr) *reply = last == "Success." ? out : last;
  return 0;
}

void InitProcess() {
  // The first caller alone goes on. The mark stays set when a later step fails, so another call
  // does nothing until ExitProcess clears it.
  if (g_task_attached.exchange(true)) return;
  ClearStatements();
  // With no segment there is no shared word: the process keeps the code.
  if (AttachGlobalMem() != 0) {
    ReportError(ZEB_ERR_SHM_GET_FAILED, "Failed to get shared memory!");
    return;
  }
  if (!Initialised()) {
    SetSystemErrorWord(ZEB_ERR_NOT_INITIALIZED);
    ReportMessage("ZEB is not initialized!");
    return;
  }
  if (OpenDeviceList() != 0) {
    SetSystemErrorWord(ZEB_ERR_DEVICE_LIST);
    ReportMessage("Failed to create device object list! " + DetailText(ErrorDetail::kDeviceList));
    return;
  }
  if (OpenDeviceEvents() != 0) {
    SetSystemErrorWord(ZEB_ERR_EVENT_CREATE);
    ReportMessage("Failed to Create Event");
    return;
  }
  // The clear left 0, which would read as a speed that was set. The returns above skip this loop,
  // so the speeds stay 0 when the attach fails.
  for (double& v : Statements().group_speeds) v = kGroupSpeedUnset;
}

void ExitProcess() {
  // Without a preceding InitProcess nothing is released, so a host that calls this keeps its
  // device list and mapping.
  if (!g_task_attached.exchange(false)) return;
  DeleteTerminalKeywordMap();
  DeleteDevCfgTable();
  // The result is ignored so that the detach runs to its end, unlike in Reset. The group goes
  // before the device list, as the statement state points at a device.
  CloseCurrentGroup(1);
  FreeDeviceList();
  // Later calls of this process answer ZEB_ERR_SHM_GET_FAILED instead of
  // using the unmapped view.
  ReleaseGlobalMem();
}

}  // namespace

}  // namespace zeb

extern "C" {

ZEB_EXPORT uint32_t ZEB_Initialize(const char* path) {
  return zeb::Guarded([&] { return zeb::Initialize(path); });
}

ZEB_EXPORT uint32_t ZEB_Reset(void) {
  return zeb::Guarded([] { return zeb::Reset(); });
}

ZEB_EXPORT uint32_t ZEB_Mem_Refresh(void) {
  return zeb::Guarded([] { return zeb::MemRefresh(); });
}

ZEB_EXPORT uint32_t ZEB_Mem_SetDevCfg(int32_t key) {
  return zeb::Guarded([&] { return zeb::MemSetDevCfg(key); });
}

ZEB_EXPORT uint32_t ZEB_Basic_Terminal(const char* line, ZebString* reply) {
  return zeb::Guarded([&] { return zeb::Terminal(line, reply); });
}

// The caller gets no code: a failure shows in the last message and, where a segment is attached,
// in the system error word. The 0 only satisfies Guarded's return type.
ZEB_EXPORT void ZEB_Basic_InitProcess(void) {
  zeb::Guarded([] {
    zeb::InitProcess();
    return 0u;
  });
}

ZEB_EXPORT void ZEB_Basic_ExitProcess(void) {
  zeb::Guarded([] {
    zeb::ExitProcess();
    return 0u;
  });
}

ZEB_EXPORT uint32_t ZEB_GetBasicInfo(uint32_t* device_count, char* text, int32_t* axis_total) {
  return zeb::Guarded([&] { return zeb::GetBasicInfo(device_count, text, axis_total); });
}

ZEB_EXPORT uint32_t ZEB_GetDevsInfo(DevInfo* devs, uint32_t capacity, uint32_t* motion_count, uint32_t* daq_count) {
  return zeb::Guarded([&] { return zeb::GetDevsInfo(devs, capacity, motion_count, daq_count); });
}

// Guarded answers a code, so this export catches for itself; for an unknown code *text is left as
// it was.
ZEB_EXPORT bool ZEB_GetBasicErrorMessage(uint32_t code, ZebString* text) {
  try {
    std::string message;
    if (text == nullptr || !zeb::BasicErrorMessage(code, &message)) return false;
    *text = message;
    return true;
  } catch (...) {
    return false;
  }
}

}  // extern "C"

CKrvZebBasic::CKrvZebBasic() = default;

// Copies nothing, so the target keeps whatever it held.
CKrvZebBasic& CKrvZebBasic::operator=(const CKrvZebBasic&) { return *this; }
