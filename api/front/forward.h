#pragma once
// The forwarding rule shared by every forwarding export: check the handle
// and the pointer arguments in a fixed order, find the driver entry by the
// library name in the handle, and call the driver's function of the same
// name with the arguments unchanged, returning its result unchanged.
#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "api/front/driver_list.h"
#include "api/front/driver_table.h"
#include "mvx/error_codes.h"
#include "mvx/types.h"

namespace mvx::front {

// Handle kinds, by tag.
enum Kind : std::uint8_t {
  kD = 1,   // 0xF1 device
  kM = 2,   // 0xF5 master-ring device
  kA = 4,   // 0xF2 axis or 0xF4 grouped axis
  kG = 8,   // 0xF3 group or robot
  kC = 16,  // 0xF7 cylinder
  kAny = kD | kM | kA | kG,
};

inline std::uint8_t KindOfTag(std::uint8_t tag) {
  switch (tag) {
    case HANDLE_TAG_DEVICE: return kD;
    case HANDLE_TAG_MASTER_DEVICE: return kM;
    case HANDLE_TAG_AXIS:
    case HANDLE_TAG_GROUPED_AXIS: return kA;
    case HANDLE_TAG_GROUP: return kG;
    case HANDLE_TAG_CYLINDER: return kC;
    default: return 0;
  }
}

// Whether a non-null handle's tag is one of the kinds. The driver changes
// a tag while other threads call (an axis joins a group): read atomically.
inline bool HasKind(MvxHandle h, std::uint8_t kinds) {
  std::atomic_ref<std::uint8_t> tag_byte(*static_cast<std::uint8_t*>(h));
  const std::uint8_t tag = tag_byte.load(std::memory_order_acquire);
  return (KindOfTag(tag) & kinds) != 0;
}

using PtrList = std::initializer_list<const void*>;

inline bool AnyNull(PtrList ptrs) {
  for (const void* p : ptrs) {
    if (p == nullptr) return true;
  }
  return false;
}

// The checks of an export that takes a handle by value, in their order: a
// null handle, the early pointers, the handle's kind, the plain pointers,
// the driver's entry, the late pointers, a driver without the function (a
// pointer to the handle has been tested and read by the caller). On success
// *fn is the driver's function.
inline MvxErrorCode Route(MvxHandle h, std::uint8_t kinds, PtrList early, PtrList plain, PtrList late,
                          MvxErrorCode no_entry, Slot slot, AnyDriverFn* fn) {
  if (h == nullptr) return MVX_ERR_INVALID_HANDLE;
  if (AnyNull(early)) return MVX_ERR_INVALID_INPUT_PARAM;
  if (!HasKind(h, kinds)) return MVX_ERR_INVALID_HANDLE;
  if (AnyNull(plain)) return MVX_ERR_INVALID_INPUT_PARAM;
  if (!LookupDriverFunction(h, slot, fn)) return no_entry;
  if (AnyNull(late)) return MVX_ERR_INVALID_INPUT_PARAM;
  if (*fn == nullptr) return MVX_ERR_FUNCTION_NOT_SUPPORTED;
  return MVX_SUCCESS;
}

// Routes and calls: `call` receives the driver's function with its declared
// type and passes the arguments on.
template <Slot S, typename Call>
MvxErrorCode Forward(MvxHandle h, std::uint8_t kinds, PtrList early, PtrList plain, PtrList late, Call&& call,
                     MvxErrorCode no_entry = MVX_ERR_INVALID_HANDLE) {
  try {
    AnyDriverFn fn = nullptr;
    MvxErrorCode rc = Route(h, kinds, early, plain, late, no_entry, S, &fn);
    if (rc != MVX_SUCCESS) return rc;
    return call(reinterpret_cast<typename SlotFn<S>::type*>(fn));
  } catch (...) {
    return MVX_ERR_OUT_OF_MEMORY;
  }
}

// The driver's entry, the late pointers and the call alone, for the exports
// whose handle checks differ from Route's: the entry is found by the
// library name of `route`.
template <Slot S, typename Call>
MvxErrorCode ForwardTo(MvxHandle route, PtrList late, Call&& call) {
  try {
    AnyDriverFn fn = nullptr;
    if (!LookupDriverFunction(route, S, &fn)) return MVX_ERR_INVALID_HANDLE;
    if (AnyNull(late)) return MVX_ERR_INVALID_INPUT_PARAM;
    if (fn == nullptr) return MVX_ERR_FUNCTION_NOT_SUPPORTED;
    return call(reinterpret_cast<typename SlotFn<S>::type*>(fn));
  } catch (...) {
    return MVX_ERR_OUT_OF_MEMORY;
  }
}

}  // namespace mvx::front
