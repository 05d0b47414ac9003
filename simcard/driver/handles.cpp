/*
 * Keeps the process-wide lists of handle records and answers whether a pointer is one of them.
 * Each list is a ring through a sentinel node; appends take the list's lock, while look-ups follow
 * the atomic next pointers without it. A check first compares addresses along the list and only
 * then reads the tag at the start of the record. One static object owns the lists, and its
 * destructor frees the records through the destroy function in each link.
 */
#include "simcard/driver/handles.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>

namespace tessa {

void InitHandleHeader(HandleHeader& header, HandleTag tag) {
  std::memset(&header, 0, sizeof header);
  header.tag = static_cast<std::uint8_t>(tag);
  // The size counts the terminating NUL: 12 characters make 13 bytes, and the memset above leaves
  // the rest of the field zero.
  static_assert(sizeof(kDriverFileName) <= sizeof(header.library_name));
  std::memcpy(header.library_name, kDriverFileName, sizeof kDriverFileName);
}

std::uint8_t HandleTagOf(const HandleHeader& header) {
  // atomic_ref takes no const object; the load writes nothing.
  return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(header.tag)).load(std::memory_order_acquire);
}

void SetHandleTag(HandleHeader& header, HandleTag tag) {
  std::atomic_ref<std::uint8_t>(header.tag).store(static_cast<std::uint8_t>(tag), std::memory_order_release);
}

// ---- lists ----

HandleList::HandleList() {
  // An empty list is the sentinel linked to itself, so walks end on its address and no next
  // pointer in the ring is null.
  sentinel_.next.store(&sentinel_, std::memory_order_relaxed);
  sentinel_.prev = &sentinel_;
}

bool HandleList::IsEmpty() const {
  return sentinel_.next.load(std::memory_order_acquire) == &sentinel_;
}

void HandleList::PushBack(HandleLink* link) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  HandleLink* tail = sentinel_.prev;
  link->next.store(&sentinel_, std::memory_order_relaxed);
  link->prev = tail;
  tail->next.store(link, std::memory_order_release);  // now reachable, whole
  sentinel_.prev = link;
}

HandleLink* HandleList::PopFront() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  HandleLink* first = sentinel_.next.load(std::memory_order_relaxed);
  if (first == &sentinel_) return nullptr;
  HandleLink* after = first->next.load(std::memory_order_relaxed);
  sentinel_.next.store(after, std::memory_order_release);
  after->prev = &sentinel_;
  return first;
}

bool HandleList::Contains(const void* record) const {
  for (HandleLink* l = sentinel_.next.load(std::memory_order_acquire); l != &sentinel_;
       l = l->next.load(std::memory_order_acquire)) {
    if (l->record == record) return true;
  }
  return false;
}

namespace {

// Everything the library keeps for the process. One object, so that the
// lists are built at load in this order and the unload frees every record
// before the lists themselves go.
struct DriverState {
  HandleList dev;
  HandleList gp;
  HandleList ax;
  HandleList servo;
  HandleList cyl;
  std::recursive_mutex group_membership;

  ~DriverState() { TessaUnloadAll(); }
};

DriverState g_state;

void FreeAll(HandleList& list) {
  // The link lies inside the record that destroy deletes, so it is unlinked first and not touched
  // afterwards.
  while (HandleLink* link = list.PopFront()) {
    if (link->destroy != nullptr) link->destroy(link->record);
  }
}

// Reads through the pointer, so callers must have found it in a list first.
std::uint8_t TagOf(const void* handle) { return HandleTagOf(*static_cast<const HandleHeader*>(handle)); }

}  // namespace

HandleList& DevHandleList() { return g_state.dev; }
HandleList& AxHandleList() { return g_state.ax; }
HandleList& GpHandleList() { return g_state.gp; }
HandleList& CylHandleList() { return g_state.cyl; }
HandleList& ServoComList() { return g_state.servo; }
std::recursive_mutex& GroupMembershipLock() { return g_state.group_membership; }

// A second call finds the lists empty and does nothing, so an explicit call before the static
// object's destructor is harmless.
void TessaUnloadAll() {
  // No other thread runs by the time the library unloads; no lock is taken.
  FreeAll(g_state.dev);
  FreeAll(g_state.gp);
  FreeAll(g_state.ax);
  FreeAll(g_state.servo);
  FreeAll(g_state.cyl);
}

// ---- checks ----

bool IsDevHandle(const void* handle) {
  return handle != nullptr && g_state.dev.Contains(handle) && TagOf(handle) == HANDLE_TAG_DEVICE;
}

bool IsAxHandle(const void* handle) {
  if (handle == nullptr || !g_state.ax.Contains(handle)) return false;
  // Read once, because the tag may change between the two comparisons: a grouped axis leaving its
  // group could show 0xF4 to the first and 0xF2 to the second, and match neither.
  std::uint8_t tag = TagOf(handle);
  return tag == HANDLE_TAG_AXIS || tag == HANDLE_TAG_GROUPED_AXIS;
}

bool IsGpHandle(const void* handle) {
  return handle != nullptr && g_state.gp.Contains(handle) && TagOf(handle) == HANDLE_TAG_GROUP;
}

bool IsCylHandle(const void* handle) {
  return handle != nullptr && g_state.cyl.Contains(handle) && TagOf(handle) == HANDLE_TAG_CYLINDER;
}

MvxErrorCode CheckDevHandle(const void* handle) {
  return IsDevHandle(handle) ? MVX_SUCCESS : MVX_ERR_INVALID_HANDLE;
}
MvxErrorCode CheckAxHandle(const void* handle) {
  return IsAxHandle(handle) ? MVX_SUCCESS : MVX_ERR_INVALID_HANDLE;
}
MvxErrorCode CheckGpHandle(const void* handle) {
  return IsGpHandle(handle) ? MVX_SUCCESS : MVX_ERR_INVALID_GROUP_HANDLE;
}
MvxErrorCode CheckCylHandle(const void* handle) {
  return IsCylHandle(handle) ? MVX_SUCCESS : MVX_ERR_INVALID_HANDLE;
}

// The servo list is left out because its records are made without a handle tag.
std::uint8_t TagOfKnownHandle(const void* handle) {
  if (handle == nullptr) return 0;
  if (g_state.dev.Contains(handle) || g_state.ax.Contains(handle) || g_state.gp.Contains(handle) ||
      g_state.cyl.Contains(handle))
    return TagOf(handle);
  return 0;
}

std::filesystem::path TessaModulePath() {
  Dl_info info{};
  // The address of a function in this code makes dladdr name the binary that contains it; a failed
  // look-up gives an empty path.
  if (dladdr(reinterpret_cast<const void*>(&TessaModulePath), &info) == 0 || info.dli_fname == nullptr)
    return {};
  return std::filesystem::path(info.dli_fname);
}

}  // namespace tessa
