#pragma once
// The handle records of the simulated card's driver library: the header that
// the motion API front reads to route a call, the process-wide lists that
// hold every record, their locks, and the checks every export makes on a
// handle before it uses it.
//
// A record is one zero-filled block that the library allocates and owns; it
// starts with its HandleHeader and holds a HandleLink. Records are appended
// to their kind's list and never unlinked or freed before the library
// unloads, so a handle stays a valid pointer for the life of the process
// and look-ups may walk a list without its lock.
//
// A handle is valid when it is a member of its kind's list and carries one
// of the kind's tags. Membership is checked before the record is read at
// all, so a pointer the library never gave out is refused without touching
// the memory it points at.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <new>

#include "mvx/error_codes.h"
#include "mvx/types.h"

namespace tessa {

// The library's own file name, as the device's registry entry names it.
inline constexpr char kDriverFileName[] = "KrvTessa.DLL";

// Tag in byte 0, bytes 1 to 3 zero, the file name NUL-padded in bytes 4 to 19.
void InitHandleHeader(HandleHeader& header, HandleTag tag);
// A record's tag changes while other threads check its handle (an axis
// joins or leaves a group): after the header is made, the tag byte is read
// and written only through these.
std::uint8_t HandleTagOf(const HandleHeader& header);
void SetHandleTag(HandleHeader& header, HandleTag tag);

struct HandleLink {
  std::atomic<HandleLink*> next{nullptr};
  HandleLink* prev = nullptr;          // touched only under the list's lock
  void* record = nullptr;              // the record this link belongs to
  void (*destroy)(void*) = nullptr;    // frees the record at unload
};

class HandleList {
 public:
  HandleList();
  ~HandleList() = default;
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;

  bool IsEmpty() const;
  // Appends at the tail. The link is fully set before it becomes reachable
  // (a release store), so walkers without the lock see whole nodes only.
  void PushBack(HandleLink* link);
  // Unlinks the first node; only the unload does this.
  HandleLink* PopFront();

  // The list's lock (re-entrant, like the critical section it stands for).
  std::recursive_mutex& lock() { return lock_; }

  // True when record is one of this list's records. Walks without the lock.
  bool Contains(const void* record) const;

  // The first record for which pred(const Record&) holds, or null. Walks
  // without the lock; the caller decides whether to hold it.
  template <class Record, class Pred>
  Record* Find(Pred pred) const {
    for (HandleLink* l = sentinel_.next.load(std::memory_order_acquire); l != &sentinel_;
         l = l->next.load(std::memory_order_acquire)) {
      Record* r = static_cast<Record*>(l->record);
      if (pred(static_cast<const Record&>(*r))) return r;
    }
    return nullptr;
  }

  // Calls fn(Record&) for every record, in list order, without the lock.
  template <class Record, class Fn>
  void ForEach(Fn fn) const {
    Find<Record>([&](const Record& r) {
      fn(const_cast<Record&>(r));
      return false;
    });
  }

 private:
  mutable HandleLink sentinel_;
  std::recursive_mutex lock_;
};

// The five lists of the process and the lock of group membership.
HandleList& DevHandleList();
HandleList& AxHandleList();
HandleList& GpHandleList();
HandleList& CylHandleList();
HandleList& ServoComList();
// Held for the whole of Mvx_GpAddAxis; the group-list lock is taken inside it.
std::recursive_mutex& GroupMembershipLock();

// A new zero-filled record of type Record (whose first member is its
// HandleHeader and which has a HandleLink named link), with its header
// filled; null when memory runs out (the caller answers
// MVX_ERR_OUT_OF_MEMORY and links nothing). Pass tag 0 for a record without
// a handle (the servo ports).
template <class Record>
Record* AllocateRecord(std::uint8_t tag) {
  Record* r = new (std::nothrow) Record();
  if (r == nullptr) return nullptr;
  if (tag != 0) InitHandleHeader(r->header, static_cast<HandleTag>(tag));
  r->link.record = r;
  r->link.destroy = [](void* p) { delete static_cast<Record*>(p); };
  return r;
}

// Makes a record reachable through its list; do this once it is filled in.
template <class Record>
void LinkRecord(HandleList& list, Record* r) {
  list.PushBack(&r->link);
}

// The checks of a handle: a member of its kind's list with a tag of the kind.
bool IsDevHandle(const void* handle);
bool IsAxHandle(const void* handle);  // 0xF2, or 0xF4 while the axis is in a group
bool IsGpHandle(const void* handle);
bool IsCylHandle(const void* handle);

// The same as export results: MVX_SUCCESS or MVX_ERR_INVALID_HANDLE (the
// group check answers MVX_ERR_INVALID_GROUP_HANDLE).
MvxErrorCode CheckDevHandle(const void* handle);
MvxErrorCode CheckAxHandle(const void* handle);
MvxErrorCode CheckGpHandle(const void* handle);
MvxErrorCode CheckCylHandle(const void* handle);

// The tag of a handle that this library gave out, of whatever kind; 0 for
// null or a pointer that is no record of the library. The safe form of a
// check on the tag alone.
std::uint8_t TagOfKnownHandle(const void* handle);

// The file of this library (as the loader found it), for its version.
std::filesystem::path TessaModulePath();

// Frees every record of every list: the library's unload. Runs on its own
// when the library is unloaded; exposed for tests of a clean unload.
void TessaUnloadAll();

}  // namespace tessa
