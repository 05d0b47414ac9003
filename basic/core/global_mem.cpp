#include "basic/core/global_mem.h"

#include <atomic>
#include <cerrno>
#include <boost/interprocess/managed_shared_memory.hpp>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "basic/core/report.h"
#include "basic/core/shared_layout.h"
#include "platform/core/object_names.h"
#include "platform/core/process_identity.h"
#include "platform/ipc/shared_section.h"
#include "platform/ipc/shm_room.h"

namespace zeb {

namespace bip = boost::interprocess;

namespace {

enum class AttachState { kUnattached, kAttached, kReleased };

struct View {
  std::mutex lock;
  AttachState state = AttachState::kUnattached;
  std::unique_ptr<bip::managed_shared_memory> segment;
  std::atomic<std::uint8_t*> base{nullptr};
  std::atomic<std::uint64_t> daq_records{layout::kMotionCards};
};

View& TheView() {
  static View* v = new View;  // outlives every static destructor that may report
  return *v;
}

// The shared data section of the library: the two device counts, then the
// mark of the process that runs the host's cycle (pid and start time).
struct SharedData {
  std::int32_t counts[2];
  std::int32_t host_pid;
  std::int32_t unused;
  std::uint64_t host_start;
};

// The section is opened by the first attach that finds room for it under
// the platform root, and kept: a process without it cannot share the
// counts or the host's mark, so its attach fails (and is tried again)
// rather than go on with a private copy that no other process reads.
std::atomic<SharedData*> g_shared{nullptr};

SharedData* OpenShared() {
  static std::mutex lock;
  static std::unique_ptr<platform::SharedSection> section;
  std::lock_guard<std::mutex> g(lock);
  if (!section) section = platform::SharedSection::Open("KrvZebBasic.counts", sizeof(SharedData));
  if (section) g_shared = static_cast<SharedData*>(section->data());
  return g_shared.load();
}

// Before an attach has opened the section the words read 0 and stores go
// nowhere another process could see, as for the segment's own words.
SharedData& Shared() {
  static SharedData unattached{};
  SharedData* d = g_shared.load();
  return d != nullptr ? *d : unattached;
}

// Gives every block of the segment its storage before it is mapped: a
// segment a host sized without them would fault at the first touch of a
// page that a full /dev/shm cannot give.
bool SegmentBlocksReserved(const std::string& name) {
  const int err = platform::ReserveSharedMemoryBlocks(name);
  return err == 0 || err == ENOENT;  // a missing segment fails its open below
}

std::int32_t LoadCount(int i) { return std::atomic_ref<std::int32_t>(Shared().counts[i]).load(); }
void StoreCount(int i, std::int32_t v) { std::atomic_ref<std::int32_t>(Shared().counts[i]).store(v); }

}  // namespace

std::uint32_t AttachGlobalMem() {
  View& v = TheView();
  std::lock_guard<std::mutex> g(v.lock);
  if (v.state == AttachState::kAttached) return 0;
  if (v.state == AttachState::kUnattached) {
    const std::string name = platform::MachineWideName(ZEB_GLOBAL_MEM_NAME);
    try {
      if (OpenShared() == nullptr || !SegmentBlocksReserved(name)) throw std::runtime_error("no room");
      auto seg = std::make_unique<bip::managed_shared_memory>(bip::open_only, name.c_str());
      auto* base = static_cast<std::uint8_t*>(seg->get_address());
      auto* p = reinterpret_cast<std::uint8_t*>(seg->get_segment_manager());
      // The layout reaches ZEB_GLOBAL_MEM_MIN_SIZE bytes past P; a smaller
      // segment would be written past its end.
      if (p >= base && static_cast<std::size_t>(p - base) + layout::kSegmentEnd <= seg->get_size()) {
        v.segment = std::move(seg);
        std::int32_t motion = layout::LoadI32(p + layout::kHeader + layout::kHeaderMotionCount);
        if (motion < 0 || motion > layout::kMaxMotionCards) motion = 0;  // nothing valid lies behind them
        v.daq_records = layout::DaqCards(motion);
        v.base = p;
        v.state = AttachState::kAttached;
        return 0;
      }
    } catch (const std::exception&) {
    }
  }
  ReportMessage("Get shared memory failed!");
  return ZEB_ERR_SHM_GET_FAILED;
}

void ReleaseGlobalMem() {
  View& v = TheView();
  std::lock_guard<std::mutex> g(v.lock);
  if (v.state != AttachState::kAttached) return;
  v.base = nullptr;
  v.segment.reset();
  v.state = AttachState::kReleased;
}

std::uint8_t* SegmentBase() { return TheView().base.load(); }

std::int32_t LoadWord(std::uint64_t offset) {
  std::uint8_t* p = SegmentBase();
  return p ? layout::LoadI32(p + offset) : 0;
}

void StoreWord(std::uint64_t offset, std::int32_t value) {
  if (std::uint8_t* p = SegmentBase()) layout::StoreI32(p + offset, value);
}

// A process without a view keeps its system error word itself, so that a
// task learns why it could not attach and that its statements failed.
namespace {
std::atomic<std::int32_t> g_unattached_error{0};
}  // namespace

std::int32_t SystemErrorWord() {
  return SegmentBase() != nullptr ? LoadWord(layout::SystemErrorWord()) : g_unattached_error.load();
}
void SetSystemErrorWord(std::uint32_t code) {
  if (SegmentBase() == nullptr) {
    g_unattached_error = static_cast<std::int32_t>(code);
    return;
  }
  StoreWord(layout::SystemErrorWord(), static_cast<std::int32_t>(code));
}

std::uint64_t DaqRecordsOffset() { return TheView().daq_records.load(); }
void SetDaqRecordsOffset(std::uint64_t offset) { TheView().daq_records = offset; }

std::int32_t SharedMotionDevCount() { return LoadCount(0); }
std::int32_t SharedDaqDevCount() { return LoadCount(1); }
void SetSharedMotionDevCount(std::int32_t n) { StoreCount(0, n); }
void SetSharedDaqDevCount(std::int32_t n) { StoreCount(1, n); }

void MarkHost() {
  SharedData& d = Shared();
  const pid_t self = ::getpid();
  std::atomic_ref<std::int32_t>(d.host_pid).store(0);
  std::atomic_ref<std::uint64_t>(d.host_start).store(platform::ProcessStartTime(self));
  std::atomic_ref<std::int32_t>(d.host_pid).store(static_cast<std::int32_t>(self));
}

void ClearHostMark() {
  SharedData& d = Shared();
  if (std::atomic_ref<std::int32_t>(d.host_pid).load() == static_cast<std::int32_t>(::getpid())) {
    std::atomic_ref<std::int32_t>(d.host_pid).store(0);
  }
}

bool HostAlive() {
  SharedData& d = Shared();
  const std::int32_t pid = std::atomic_ref<std::int32_t>(d.host_pid).load();
  const std::uint64_t start = std::atomic_ref<std::uint64_t>(d.host_start).load();
  return pid > 0 && platform::IsSameProcessAlive(pid, start);
}

}  // namespace zeb
