// The two homes of event state: the shared object table of a root (a file
// mapped by every process, robust mutex plus a futex sequence word) and the
// private table of the process (mutex plus condition variable).
#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <climits>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/root.h"
#include "platform/ipc/event_domain.h"
#include "platform/ipc/reserved_file.h"

namespace platform::detail {
namespace {

// ---- the shared object table ----

constexpr std::uint64_t kTableMagic = 0x3130424F5856584DULL;  // "MXVXOB01"
constexpr std::uint32_t kTableVersion = 1;
constexpr std::uint32_t kSlotCount = 4096;
constexpr std::uint32_t kNameSize = kMaxEventName + 1;

struct TableSlot {
  char name[kNameSize];
  std::uint32_t open_count;
  std::uint8_t kind;  // 0 manual, 1 auto
  std::uint8_t signalled;
  std::uint8_t reserved[2];
  std::uint32_t set_count;  // in what were reserved bytes, zero in older tables
  std::uint8_t reserved2[4];
};
static_assert(sizeof(TableSlot) == 272);

struct TableHeader {
  std::uint64_t magic;  // written last: the table is ready when it holds kTableMagic
  std::uint32_t version;
  std::uint32_t slot_count;
  std::uint32_t name_size;
  std::uint32_t used;      // slots 0..used-1 hold events; slots are never given back
  std::uint32_t sequence;  // futex word: bumped by every set
  // Bytes from the start whose blocks are reserved: the whole table when
  // its disk had the room, else the header and the slots made so far. It
  // only grows; 0 in tables of older builds, which reserved them all.
  std::uint32_t reserved_bytes;
  pthread_mutex_t mutex;
  std::uint8_t pad[64];
};

constexpr std::size_t kTableBytes = sizeof(TableHeader) + sizeof(TableSlot) * kSlotCount;
static_assert(kTableBytes <= UINT32_MAX);

// The end of slot i: the bytes a table with i + 1 slots needs.
constexpr std::size_t SlotEnd(std::uint32_t i) { return sizeof(TableHeader) + sizeof(TableSlot) * (i + std::size_t{1}); }

std::size_t ReservedBytes(std::uint32_t recorded) { return recorded == 0 ? kTableBytes : recorded; }

// Raises the recorded reservation to bytes (never lowers it).
void NoteReserved(TableHeader* h, std::size_t bytes) {
  std::atomic_ref<std::uint32_t> word(h->reserved_bytes);
  std::uint32_t seen = word.load();
  while (seen != 0 && seen < bytes && !word.compare_exchange_weak(seen, static_cast<std::uint32_t>(bytes))) {
  }
}

long Futex(std::uint32_t* word, int op, std::uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, word, op, value, timeout, nullptr, FUTEX_BITSET_MATCH_ANY);
}

class SharedTable final : public EventDomain {
 public:
  // fd stays open with the mapping, for the size checks of Open.
  SharedTable(void* base, int fd, std::filesystem::path file)
      : header_(static_cast<TableHeader*>(base)),
        slots_(reinterpret_cast<TableSlot*>(static_cast<char*>(base) + sizeof(TableHeader))),
        fd_(fd),
        file_(std::move(file)) {}

  void Lock() override {
    int r = pthread_mutex_lock(&header_->mutex);
    // The holder died: what it guarded is a few flags, each written in one
    // store, so the table is consistent as it stands.
    if (r == EOWNERDEAD) pthread_mutex_consistent(&header_->mutex);
  }
  void Unlock() override { pthread_mutex_unlock(&header_->mutex); }

  void WaitLocked(bool infinite, std::uint64_t deadline_ns) override {
    std::uint32_t seen = std::atomic_ref<std::uint32_t>(header_->sequence).load();
    Unlock();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline_ns / 1000000000ull);
    ts.tv_nsec = static_cast<long>(deadline_ns % 1000000000ull);
    // Absolute CLOCK_MONOTONIC deadline; returns at once when a set has
    // bumped the word since it was read under the lock.
    Futex(&header_->sequence, FUTEX_WAIT_BITSET, seen, infinite ? nullptr : &ts);
    Lock();
  }
  void NoteSetLocked() override {
    std::atomic_ref<std::uint32_t>(header_->sequence).fetch_add(1);
  }
  void WakeWaiters() override { Futex(&header_->sequence, FUTEX_WAKE, INT_MAX, nullptr); }

  std::uint8_t& Signalled(std::size_t slot) override { return slots_[slot].signalled; }
  std::uint32_t& SetCount(std::size_t slot) override { return slots_[slot].set_count; }
  EventReset Kind(std::size_t slot) override {
    return slots_[slot].kind == 1 ? EventReset::kAuto : EventReset::kManual;
  }
  void Release(std::size_t slot) override {
    Lock();
    if (slots_[slot].open_count > 0) --slots_[slot].open_count;
    Unlock();
  }

  IpcStatus Open(std::string_view name, bool create, EventReset reset, bool initially_set,
                 std::size_t* slot, bool* existed, IpcError* err) {
    // A table that another process shortened under the mapping would fault
    // at the first touch of a page past its new end (the lock's included):
    // it is looked at before anything of it is touched.
    struct stat st{};
    if (fstat(fd_, &st) != 0)
      return Fail(err, IpcStatus::kFailed, errno, "cannot read the object table " + file_.string());
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    if (size < sizeof(TableHeader) ||
        size < ReservedBytes(std::atomic_ref<std::uint32_t>(header_->reserved_bytes).load()))
      return Fail(err, IpcStatus::kFailed, 0,
                  "the object table " + file_.string() + " was shortened by another process");
    Lock();
    std::uint32_t used = header_->used;
    if (used > kSlotCount) used = kSlotCount;
    for (std::uint32_t i = 0; i < used; ++i) {
      TableSlot& s = slots_[i];
      if (std::string_view(s.name, strnlen(s.name, kNameSize)) == name) {
        ++s.open_count;
        Unlock();
        *slot = i;
        if (existed != nullptr) *existed = true;
        return IpcStatus::kOk;
      }
    }
    if (!create) {
      Unlock();
      return Fail(err, IpcStatus::kNotFound, 0, "no event named \"" + std::string(name) + "\"");
    }
    if (used >= kSlotCount) {
      Unlock();
      return Fail(err, IpcStatus::kTableFull, 0,
                  "the object table holds its maximum of " + std::to_string(kSlotCount) + " events");
    }
    // A slot beyond the reserved bytes gets its blocks before it is
    // touched; a disk without them refuses the event, and the table and
    // its events go on as they were.
    if (SlotEnd(used) > ReservedBytes(std::atomic_ref<std::uint32_t>(header_->reserved_bytes).load())) {
      if (int e = ReserveFileBlocks(fd_, SlotEnd(used)); e != 0) {
        Unlock();
        return Fail(err, IpcStatus::kFailed, e,
                    "no room on the disk for another event in the object table " + file_.string());
      }
      NoteReserved(header_, SlotEnd(used));
    }
    TableSlot& s = slots_[used];
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.name, name.data(), name.size());
    s.kind = reset == EventReset::kAuto ? 1 : 0;
    s.signalled = initially_set ? 1 : 0;
    s.open_count = 1;
    header_->used = used + 1;  // the slot counts only once it is whole
    Unlock();
    *slot = used;
    if (existed != nullptr) *existed = false;
    return IpcStatus::kOk;
  }

 private:
  TableHeader* header_;
  TableSlot* slots_;
  int fd_;
  std::filesystem::path file_;
};

bool InitHeader(TableHeader* h, std::size_t reserved) {
  std::memset(h, 0, sizeof *h);
  h->reserved_bytes = static_cast<std::uint32_t>(reserved);
  h->version = kTableVersion;
  h->slot_count = kSlotCount;
  h->name_size = kNameSize;
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
            pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
            pthread_mutex_init(&h->mutex, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  if (!ok) return false;
  std::atomic_ref<std::uint64_t>(h->magic).store(kTableMagic);
  return true;
}

// What MapTable learns of a table before it maps it.
struct TableOnDisk {
  std::size_t size = 0;
  std::uint64_t magic = 0;      // 0: never made whole (new, or its maker died first)
  std::size_t recorded = 0;     // the bytes its makers reserved
};

bool ReadTableOnDisk(int fd, TableOnDisk* t) {
  struct stat st{};
  if (fstat(fd, &st) != 0) return false;
  t->size = static_cast<std::size_t>(st.st_size);
  TableHeader h{};
  if (t->size >= sizeof h && pread(fd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h)) {
    t->magic = h.magic;
    t->recorded = ReservedBytes(h.reserved_bytes);
  }
  return true;
}

// Reserves the whole table where the disk has the room, else what the
// table needs now: its header, and the slots that its makers reserved. The
// bytes reserved, or 0 with *e set.
std::size_t ReserveTable(int fd, const TableOnDisk& t, int* e) {
  *e = ReserveFileBlocks(fd, kTableBytes);
  if (*e == 0) return kTableBytes;
  const std::size_t need = t.magic != 0 ? t.recorded : sizeof(TableHeader);
  *e = ReserveFileBlocks(fd, need);
  return *e == 0 ? need : 0;
}

// Maps <root>/objects, making and initialising it under an exclusive file
// lock when it is new. The lock is the kernel's, so it goes with a process
// that dies halfway. The blocks of the table are reserved before it is
// mapped: all of them where the disk has the room, else what it holds now,
// and each new slot's as it is made (also in a table that an older build
// left sparse), so that a full disk fails an open rather than the touch of
// a page, and a small one holds the events it has room for.
SharedTable* MapTable(const std::filesystem::path& file, IpcError* err) {
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
  if (fd < 0) {
    Fail(err, errno == EACCES ? IpcStatus::kAccessDenied : IpcStatus::kFailed, errno,
         "cannot open the object table " + file.string());
    return nullptr;
  }
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  void* base = MAP_FAILED;
  std::string failure;
  int failure_errno = 0;
  TableOnDisk disk;
  std::size_t reserved = 0;
  if (!ReadTableOnDisk(fd, &disk)) {
    failure = "cannot read the object table " + file.string();
    failure_errno = errno;
  } else if (disk.magic != 0 && disk.size < disk.recorded) {
    // Made whole once (its header is written), then cut short: the
    // processes that still map it lose their events, so it is not taken.
    failure = "the object table " + file.string() +
              " is shorter than its layout: another process shortened it; remove it once no process uses the root";
  } else if (reserved = ReserveTable(fd, disk, &failure_errno); reserved == 0) {
    failure = "cannot reserve the blocks of the object table " + file.string();
  } else {
    base = mmap(nullptr, kTableBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
      failure = "cannot map the object table " + file.string();
      failure_errno = errno;
    }
  }
  if (base != MAP_FAILED) {
    auto* h = static_cast<TableHeader*>(base);
    const std::uint64_t magic = std::atomic_ref<std::uint64_t>(h->magic).load();
    if (magic == 0) {
      if (!InitHeader(h, reserved)) failure = "cannot initialise the object table";
    } else if (magic != kTableMagic || h->version != kTableVersion ||
               h->slot_count != kSlotCount || h->name_size != kNameSize) {
      failure = "the object table " + file.string() + " has a layout this build does not know";
    } else {
      NoteReserved(h, reserved);
    }
    if (!failure.empty()) {
      munmap(base, kTableBytes);
      base = MAP_FAILED;
    }
  }
  flock(fd, LOCK_UN);
  if (base == MAP_FAILED) {
    close(fd);
    Fail(err, IpcStatus::kFailed, failure_errno, failure);
    return nullptr;
  }
  return new SharedTable(base, fd, file);
}

std::mutex g_tables_mutex;
// One mapping per root, kept for the life of the process (handles point
// into it). Leaked on purpose: handles may outlive static destruction.
std::map<std::string, SharedTable*>& Tables() {
  static auto* tables = new std::map<std::string, SharedTable*>();
  return *tables;
}

// ---- the private table ----

class LocalTable final : public EventDomain {
 public:
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }
  void WaitLocked(bool infinite, std::uint64_t deadline_ns) override {
    std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
    if (infinite) {
      cond_.wait(lock);
    } else {
      // steady_clock is CLOCK_MONOTONIC, the clock of the deadline.
      std::chrono::steady_clock::time_point deadline{std::chrono::nanoseconds(deadline_ns)};
      cond_.wait_until(lock, deadline);
    }
    lock.release();
  }
  void NoteSetLocked() override {}
  void WakeWaiters() override { cond_.notify_all(); }
  std::uint8_t& Signalled(std::size_t slot) override { return slots_[slot].signalled; }
  std::uint32_t& SetCount(std::size_t slot) override { return slots_[slot].set_count; }
  EventReset Kind(std::size_t slot) override { return slots_[slot].kind; }
  void Release(std::size_t slot) override {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(slot);
  }

  std::size_t Add(EventReset reset, bool initially_set) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      slot = slots_.size();
      slots_.emplace_back();
    }
    slots_[slot].kind = reset;
    slots_[slot].signalled = initially_set ? 1 : 0;
    return slot;
  }

 private:
  struct Slot {
    EventReset kind = EventReset::kManual;
    std::uint8_t signalled = 0;
    std::uint32_t set_count = 0;
  };
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<Slot> slots_;  // touched only under mutex_
  std::vector<std::size_t> free_;
};

LocalTable& Local() {
  static auto* table = new LocalTable();
  return *table;
}

}  // namespace

EventDomain& LocalEventDomain() { return Local(); }

std::size_t NewLocalEvent(EventReset reset, bool initially_set) {
  return Local().Add(reset, initially_set);
}

EventDomain* SharedEventTable(IpcError* err) {
  std::error_code ec;
  std::filesystem::path root = std::filesystem::absolute(Root(), ec);
  if (ec) root = Root();
  std::string key = root.lexically_normal().string();
  std::lock_guard<std::mutex> lock(g_tables_mutex);
  auto& tables = Tables();
  auto it = tables.find(key);
  if (it != tables.end()) return it->second;
  MakePrivateDirectories(root);
  SharedTable* table = MapTable(root / "objects", err);
  if (table != nullptr) tables.emplace(key, table);
  return table;
}

IpcStatus OpenSharedEvent(EventDomain& table, std::string_view name, bool create,
                          EventReset reset, bool initially_set, std::size_t* slot, bool* existed,
                          IpcError* err) {
  return static_cast<SharedTable&>(table).Open(name, create, reset, initially_set, slot, existed,
                                               err);
}

void LockSharedEventTableForTest() {
  EventDomain* table = SharedEventTable(nullptr);
  if (table != nullptr) table->Lock();
}

}  // namespace platform::detail
