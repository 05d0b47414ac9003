#include "api/front/driver_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "mvx/error_codes.h"
#include "platform/registry/dynlib.h"
#include "platform/registry/registry.h"

namespace mvx::front {

namespace {

// The process-wide list. Never destroyed, so that a call that comes in while
// the process exits still finds a working lock (and no entries).
struct DriverList {
  std::mutex lock;  // guards the links and the open counts
  DriverEntry* head = nullptr;
  DriverEntry* tail = nullptr;
  std::uint64_t next_serial = 1;
};

DriverList& List() {
  static DriverList* list = new DriverList;
  return *list;
}

// An address inside this module: driver libraries are resolved only in the
// directory of the module that holds the front.
const char kLoaderAnchor = 0;

// Exact, case-sensitive comparison of an entry's name with the name in a
// handle record, bounded so that a record without a zero is never read
// beyond byte 4 + MVX_DRIVER_NAME_MAX.
bool NameMatches(const DriverEntry& e, const char* name) {
  return std::strncmp(e.library_name, name, MVX_DRIVER_NAME_MAX) == 0;
}

// FindDriverEntry, for a caller that holds the list's lock.
DriverEntry* FindDriverEntry(const char* name) {
  for (DriverEntry* e = List().head; e != nullptr; e = e->next) {
    if (NameMatches(*e, name)) return e;
  }
  return nullptr;
}

void LinkLocked(DriverEntry* e) {
  DriverList& list = List();
  e->serial = list.next_serial++;
  e->next = nullptr;
  e->prev = list.tail;
  if (list.tail == nullptr) {
    list.head = e;
  } else {
    list.tail->next = e;
  }
  list.tail = e;
}

void UnlinkLocked(DriverEntry* e) {
  DriverList& list = List();
  if (e->prev) e->prev->next = e->next;
  else list.head = e->next;
  if (e->next) e->next->prev = e->prev;
  else list.tail = e->prev;
  e->next = e->prev = nullptr;
}

void FreeBlock(DriverEntry* e) { std::free(e->block); }

// Unlinks a linked entry and frees its block, under the list's lock; the
// library stays loaded.
void FreeDriverEntry(DriverEntry* e) {
  UnlinkLocked(e);
  FreeBlock(e);
}

// Fills the function table: Mvx_DevOpen and Mvx_DevClose are required (and
// nothing more is looked up without them); every other name may be missing.
MvxErrorCode ResolveDriverSlots(DriverEntry* e) {
  for (Slot required : {kSlot_DevOpen, kSlot_DevClose}) {
    e->table[required] = reinterpret_cast<AnyDriverFn>(platform::FindExport(e->library, kDriverFuncNames[required]));
    if (e->table[required] == nullptr) return MVX_ERR_FAILED_GET_PROCESS_ADDRESS;
  }
  for (std::size_t s = 0; s < kSlotCount; ++s) {
    if (s == kSlot_DevOpen || s == kSlot_DevClose) continue;
    e->table[s] = reinterpret_cast<AnyDriverFn>(platform::FindExport(e->library, kDriverFuncNames[s]));
  }
  return MVX_SUCCESS;
}

// A new entry for the library `name`: zero-filled block, the library loaded
// from the front's own directory, the table resolved. The caller links it
// under the list's lock.
MvxErrorCode LoadDriverEntry(const char* name, DriverEntry** out) {
  *out = nullptr;
  void* block = std::calloc(1, sizeof(DriverEntry));
  if (block == nullptr) return MVX_ERR_OUT_OF_MEMORY;
  DriverEntry* e = new (block) DriverEntry();
  platform::LoadResult lib = platform::LoadLibraryNextTo(&kLoaderAnchor, name);
  if (lib.handle == nullptr) {
    std::free(block);
    return MVX_ERR_FAILED_LOAD_DLL;
  }
  if (platform::IsModuleContaining(lib.handle, &kLoaderAnchor)) {
    // A key that names the front itself: its Mvx_DevOpen would call itself
    // without end. It is no driver library.
    std::free(block);
    return MVX_ERR_FAILED_LOAD_DLL;
  }
  e->library = lib.handle;
  MvxErrorCode rc = ResolveDriverSlots(e);
  if (rc != MVX_SUCCESS) {
    std::free(block);  // the library stays loaded
    return rc;
  }
  e->block = block;
  std::snprintf(e->library_name, sizeof e->library_name, "%s", name);
  *out = e;
  return MVX_SUCCESS;
}

}  // namespace

std::string DeviceKeyPath(DeviceNumber n) {
  if (MvxBoardTypeOf(n) == BOARD_TYPE_60) n &= 0xFF000000u;
  char sub[16];
  std::snprintf(sub, sizeof sub, "Dev#%08x", n);
  return std::string(MVX_MOTION_DEVICE_KEY) + sub;
}

bool DeviceKeyExists(DeviceNumber n) { return platform::RegistryKey::Exists(DeviceKeyPath(n)); }

MvxErrorCode ReadDriverName(DeviceNumber n, char (&name)[MVX_DRIVER_NAME_MAX]) {
  platform::RegistryKey key;
  if (platform::RegistryKey::Open(DeviceKeyPath(n), &key) != platform::RegStatus::kOk) {
    return MVX_ERR_INVALID_DEVICE_NUMBER;
  }
  char buf[MVX_DRIVER_NAME_MAX] = {};
  std::uint32_t size = sizeof buf;
  if (key.ReadValue("DLL_NAME", buf, &size) != platform::RegStatus::kOk) return MVX_ERR_DEVICE_REGISTER_DATA_LOST;
  // The name and its terminating zero must fit: a value that fills the whole
  // buffer without a zero has no room for one.
  if (std::memchr(buf, 0, sizeof buf) == nullptr) return MVX_ERR_DEVICE_REGISTER_DATA_LOST;
  std::memcpy(name, buf, sizeof buf);
  return MVX_SUCCESS;
}

bool LookupDriverFunction(const void* handle_record, Slot slot, AnyDriverFn* fn) {
  const char* name = static_cast<const char*>(handle_record) + 4;
  std::lock_guard<std::mutex> lock(List().lock);
  DriverEntry* e = FindDriverEntry(name);
  if (e == nullptr) return false;
  *fn = e->table[slot];
  return true;
}

MvxErrorCode AcquireDriverEntry(const char* name, int count_delta, Slot slot, AnyDriverFn* fn) {
  {
    std::lock_guard<std::mutex> lock(List().lock);
    if (DriverEntry* e = FindDriverEntry(name)) {
      e->open_count += count_delta;
      *fn = e->table[slot];
      return MVX_SUCCESS;
    }
  }
  DriverEntry* fresh = nullptr;
  MvxErrorCode rc = LoadDriverEntry(name, &fresh);
  if (rc != MVX_SUCCESS) return rc;
  std::lock_guard<std::mutex> lock(List().lock);
  // Another thread may have linked an entry for the same library meanwhile:
  // one entry per name, the later one is dropped.
  DriverEntry* e = FindDriverEntry(name);
  if (e != nullptr) {
    FreeBlock(fresh);
  } else {
    e = fresh;
    LinkLocked(e);
  }
  e->open_count += count_delta;
  *fn = e->table[slot];
  return MVX_SUCCESS;
}

MvxErrorCode DriverDeviceLister(DeviceNumber n, MvxFn_GetAvailableDevs** fn) {
  *fn = nullptr;
  char name[MVX_DRIVER_NAME_MAX];
  MvxErrorCode rc = ReadDriverName(n & 0xFF000000u, name);
  if (rc != MVX_SUCCESS) return rc;
  AnyDriverFn any = nullptr;
  rc = AcquireDriverEntry(name, 0, kSlot_GetAvailableDevs, &any);
  if (rc == MVX_SUCCESS) *fn = reinterpret_cast<MvxFn_GetAvailableDevs*>(any);
  return rc;
}

int DriverEntryOpenCount(const char* name) {
  std::lock_guard<std::mutex> lock(List().lock);
  DriverEntry* e = FindDriverEntry(name);
  return e ? e->open_count : -1;
}

int DriverEntryCount() {
  std::lock_guard<std::mutex> lock(List().lock);
  int n = 0;
  for (DriverEntry* e = List().head; e != nullptr; e = e->next) ++n;
  return n;
}

namespace {

MvxErrorCode DevOpen(DeviceNumber n, MvxHandle* handle) {
  if (handle == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  if (!DeviceKeyExists(n)) return MVX_ERR_INVALID_DEVICE_NUMBER;
  char name[MVX_DRIVER_NAME_MAX];
  MvxErrorCode rc = ReadDriverName(n, name);
  if (rc != MVX_SUCCESS) return rc;
  AnyDriverFn fn = nullptr;
  // The count is raised before the driver is asked and stays raised
  // whatever it answers.
  rc = AcquireDriverEntry(name, 1, kSlot_DevOpen, &fn);
  if (rc != MVX_SUCCESS) return rc;
  return reinterpret_cast<MvxFn_DevOpen*>(fn)(n, handle);
}

MvxErrorCode DevClose(MvxHandle* handle) {
  if (handle == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  const void* record = *handle;
  if (record == nullptr) return MVX_ERR_INVALID_HANDLE;
  const std::uint8_t tag = *static_cast<const std::uint8_t*>(record);
  if (tag != HANDLE_TAG_DEVICE && tag != HANDLE_TAG_MASTER_DEVICE) return MVX_ERR_INVALID_HANDLE;
  const char* name = static_cast<const char*>(record) + 4;
  AnyDriverFn fn = nullptr;
  DriverEntry* entry = nullptr;
  std::uint64_t serial = 0;
  {
    std::lock_guard<std::mutex> lock(List().lock);
    entry = FindDriverEntry(name);
    if (entry == nullptr) return MVX_ERR_INVALID_HANDLE;
    entry->open_count -= 1;
    serial = entry->serial;
    fn = entry->table[kSlot_DevClose];
  }
  const MvxErrorCode result = reinterpret_cast<MvxFn_DevClose*>(fn)(handle);
  {
    // Free the entry when its count is 0 now; another close may have freed
    // it meanwhile, so it is found again by identity first.
    std::lock_guard<std::mutex> lock(List().lock);
    for (DriverEntry* e = List().head; e != nullptr; e = e->next) {
      if (e == entry && e->serial == serial) {
        if (e->open_count == 0) FreeDriverEntry(e);
        break;
      }
    }
  }
  return result;
}

// Library detach: every entry is freed; the libraries stay loaded.
__attribute__((destructor)) void FreeAllDriverEntries() {
  DriverList& list = List();
  std::lock_guard<std::mutex> lock(list.lock);
  while (DriverEntry* e = list.head) FreeDriverEntry(e);
}

}  // namespace

}  // namespace mvx::front

MVX_BEGIN_C

MvxErrorCode Mvx_DevOpen(uint32_t device_number, MvxHandle* handle) {
  try {
    return mvx::front::DevOpen(device_number, handle);
  } catch (...) {
    return MVX_ERR_OUT_OF_MEMORY;
  }
}

MvxErrorCode Mvx_DevClose(MvxHandle* handle) {
  try {
    return mvx::front::DevClose(handle);
  } catch (...) {
    return MVX_ERR_OUT_OF_MEMORY;
  }
}

MVX_END_C
