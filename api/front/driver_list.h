#pragma once
// Driver records: one DriverEntry per driver library in use, with its open
// count and its table of entry points, kept in the process-wide DriverList
// under one lock. An entry is created at the first open of a device whose
// registry key names a library not yet in use and freed when the last device
// of that library is closed; the library itself is never unloaded.
#include <cstdint>
#include <string>

#include "api/front/driver_table.h"
#include "mvx/exports.h"
#include "mvx/types.h"

namespace mvx::front {

struct DriverEntry {
  char library_name[24];  // the DLL_NAME under which the library was loaded
  void* library = nullptr;
  void* block = nullptr;  // the allocation that holds this record
  std::int32_t open_count = 0;
  AnyDriverFn table[kSlotCount];  // null where the library lacks the name
  DriverEntry* next = nullptr;
  DriverEntry* prev = nullptr;
  std::uint64_t serial = 0;  // tells a freed entry from a new one at the same address
};

// The device's registry key, below HKEY_LOCAL_MACHINE: MotionDeviceKey,
// "Dev#" and the number in "%08x" (board type 0x60 with its low 24 bits
// cleared).
std::string DeviceKeyPath(DeviceNumber n);

// True when the device's key opens for reading.
bool DeviceKeyExists(DeviceNumber n);

// DLL_NAME of the device's key, read as bytes whatever its type, into name
// (NUL-terminated). 0x80000000 when the key does not open; 0x80000001 when
// the value is missing or does not fit in MVX_DRIVER_NAME_MAX bytes with a
// terminating zero.
MvxErrorCode ReadDriverName(DeviceNumber n, char (&name)[MVX_DRIVER_NAME_MAX]);

// The driver function in `slot` of the entry whose library name equals the
// handle record's (exact, case-sensitive, at most MVX_DRIVER_NAME_MAX bytes
// from byte 4). False when no entry has that name; *fn may be null when the
// library lacks the function. The pointer stays valid after the entry is
// freed, since libraries are never unloaded.
bool LookupDriverFunction(const void* handle_record, Slot slot, AnyDriverFn* fn);

// The entry for `name`, found or else loaded, with its open count raised by `count_delta` in the same hold of
// the lock that finds or links it; gives the function in `slot`.
// 0x80000004, 0x80000002 or 0x80000003 when a new entry cannot be made.
MvxErrorCode AcquireDriverEntry(const char* name, int count_delta, Slot slot, AnyDriverFn* fn);

// The driver's own Mvx_GetAvailableDevs for the library that device n's key
// names, its entry found or loaded with the open count unchanged (board type
// 0x60 listing). *fn is null when the library lacks it.
MvxErrorCode DriverDeviceLister(DeviceNumber n, MvxFn_GetAvailableDevs** fn);

// For tests: the open count of the entry of that name, or -1 with no entry,
// and the number of entries.
int DriverEntryOpenCount(const char* name);
int DriverEntryCount();

}  // namespace mvx::front
