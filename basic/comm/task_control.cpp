#include "basic/comm/task_control.h"

#include <unistd.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/ipc/message_queue.hpp>
#include <cstring>
#include <locale>
#include <system_error>
#include <filesystem>

#include "basic/comm/export_guard.h"
#include "basic/comm/task_messages.h"
#include "basic/core/device_list.h"
#include "basic/core/global_mem.h"
#include "basic/core/motion_device.h"
#include "basic/core/report.h"
#include "basic/core/shared_layout.h"
#include "mvx/exports.h"
#include "platform/core/object_names.h"
#include "platform/ipc/shm_room.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace bip = boost::interprocess;

namespace {

constexpr int kSliceMs = 100;
constexpr std::size_t kPauseMessage = 4;
// More than the pause queue of one 4-byte message takes on /dev/shm.
constexpr std::size_t kPauseQueueRoom = 8192;

// The full path of this process's executable.
std::string OwnExecutable() {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string Upper(const std::string& s) {
  const std::locale loc;
  std::string out = s;
  for (char& c : out) c = std::toupper(c, loc);
  return out;
}

std::uint32_t StartTask(const char* name, std::uint16_t value) {
  if (!TaskNameFits(name) || !PostStartTask(name, value)) {
    SetSystemErrorWord(ZEB_ERR_TASK_START);
    ReportMessage("Failed to start task for error of message queue.");
    return ZEB_ERR_TASK_START;
  }
  return 0;
}

std::uint32_t FailStop() {
  SetSystemErrorWord(ZEB_ERR_TASK_STOP);
  ReportMessage("Failed to stop task for error of message queue.");
  return ZEB_ERR_TASK_STOP;
}

std::uint32_t StopTask(const char* name) {
  if (!TaskNameFits(name) || !PostStopTask(name)) return FailStop();
  return 0;
}

// Every axis below the axis total (read again for each number) is
// emergency-stopped; a stop that fails is recorded in the axis's error
// word and reported, and the other axes still stop.
std::uint32_t StopAllTask() {
  const std::uint64_t total_at = layout::kGlobalData + layout::kAxisTotal;
  for (std::uint32_t n = 0; n <= 0xFFFFu && n < static_cast<std::uint32_t>(LoadWord(total_at)); ++n) {
    const auto axis = static_cast<std::uint16_t>(n);
    MotionDevice* dev = GetAxisDevice(axis);
    if (dev == nullptr) continue;
    const std::uint32_t st = Mvx_AxStopEmg(dev->AxisHandle(axis));
    if (st != 0) {
      SetAxisError(axis, st);
      SetSystemErrorWord(st);
      ReportMvxError(st);
    }
  }
  return PostStopAll() ? 0 : FailStop();
}

bool GetTaskStatus(const char* name) {
  std::uint8_t* p = SegmentBase();
  if (p == nullptr || name == nullptr) return false;
  const std::string wanted = Upper(name);
  for (int slot = 0; slot < layout::kTaskSlotCount; ++slot) {
    const std::uint8_t* s = p + layout::kGlobalData + layout::kTaskSlots + layout::kTaskSlotSize * slot;
    // The host may fill all 64 bytes: the name is read within them.
    const char* text = reinterpret_cast<const char*>(s);
    if (Upper(std::string(text, strnlen(text, 64))) == wanted) return s[64] == 1;
  }
  return false;
}

// Waits in bounded receives until a resume comes; a queue that cannot be
// made returns at once, with the reason in the last message.
void PauseTask(std::uint32_t task) {
  const std::string name = PauseQueueName(task);
  bip::message_queue::remove(name.c_str());
  // The queue's pages are touched as it is made: without room for them on
  // /dev/shm that touch would kill the task, so the room is asked for
  // first and the queue's blocks are reserved before it is waited on.
  if (const int err = platform::CheckSharedMemoryRoom(kPauseQueueRoom); err != 0) {
    ReportError(ZEB_ERR_SHM_GET_FAILED,
                "Failed to pause task: no room in shared memory for its queue: " + std::generic_category().message(err));
    return;
  }
  try {
    bip::message_queue queue(bip::open_or_create, name.c_str(), 1, kPauseMessage);
    if (const int err = platform::ReserveSharedMemoryBlocks(name); err != 0) {
      bip::message_queue::remove(name.c_str());
      ReportError(ZEB_ERR_SHM_GET_FAILED,
                  "Failed to pause task: no room in shared memory for its queue: " + std::generic_category().message(err));
      return;
    }
    char buf[kPauseMessage];
    std::size_t size = 0;
    unsigned priority = 0;
    for (;;) {
      const auto until =
          boost::posix_time::microsec_clock::universal_time() + boost::posix_time::milliseconds(kSliceMs);
      if (queue.timed_receive(buf, sizeof buf, size, priority, until)) break;
    }
  } catch (const std::exception& e) {
    ReportMessage(std::string("Failed to pause task: ") + e.what());
  }
  bip::message_queue::remove(name.c_str());
}

void ResumeTask(std::uint32_t task) {
  try {
    bip::message_queue queue(bip::open_only, PauseQueueName(task).c_str());
    const char zeros[kPauseMessage] = {};
    queue.try_send(zeros, sizeof zeros, 0);
  } catch (const std::exception&) {
    // Nobody waits: the resume is lost.
  }
}

}  // namespace

std::string ProgramFileName(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p(path);
  if (path.empty() || !std::filesystem::exists(p, ec) || ec) return path;
  const std::string leaf = p.filename().string();
  const std::size_t dot = leaf.rfind('.');
  if (leaf == "." || leaf == ".." || dot == std::string::npos) return leaf + ".bas";
  const std::string ext = leaf.substr(dot);
  if (ext == ".exe" || ext == ".o") return leaf.substr(0, dot) + ".bas";
  return path;
}

bool TaskNameFits(const char* name) {
  if (name == nullptr) return false;
  for (const char* c = name; *c != '\0'; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    if (u == '|' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

bool PostStartTask(const std::string& name, std::uint16_t value) {
  return PostBasicCommand("Start|" + name + "|" + ProgramFileName(OwnExecutable()) + "|" + std::to_string(value));
}

bool PostStopTask(const std::string& name) { return PostBasicCommand("Stop|" + name); }

bool PostStopAll() { return PostBasicCommand("Stop_All|"); }

std::string PauseQueueName(std::uint32_t task) {
  return platform::MachineWideName("ZEB_TASK_PAUSE_RESUME_LOCK" + std::to_string(task));
}

}  // namespace zeb

extern "C" {

ZEB_EXPORT uint32_t ZBAS_StartTask(const char* name, uint16_t value) {
  return zeb::GuardExport([&] { return zeb::StartTask(name, value); }, ZEB_ERR_TASK_START);
}

ZEB_EXPORT uint32_t ZBAS_StopTask(const char* name) {
  return zeb::GuardExport([&] { return zeb::StopTask(name); }, ZEB_ERR_TASK_STOP);
}

ZEB_EXPORT uint32_t ZBAS_StopAllTask(void) {
  return zeb::GuardExport([] { return zeb::StopAllTask(); }, ZEB_ERR_TASK_STOP);
}

ZEB_EXPORT bool ZBAS_GetTaskStatus(const char* name) {
  return zeb::GuardExport([&] { return zeb::GetTaskStatus(name); }, false);
}

ZEB_EXPORT void ZBAS_PauseTask(uint32_t task) {
  zeb::GuardExport([&] { zeb::PauseTask(task); });
}

ZEB_EXPORT void ZBAS_ResumeTask(uint32_t task) {
  zeb::GuardExport([&] { zeb::ResumeTask(task); });
}

}  // extern "C"
