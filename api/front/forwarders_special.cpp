// The exports whose checks differ from the forwarding rule: the two that
// take a group and an axis (either may name the driver library), and the
// one that takes no handle. The other forwarders are generated.
#include "api/front/forward.h"
#include "mvx/exports.h"

using namespace mvx::front;

MVX_BEGIN_C

MvxErrorCode Mvx_GpAddAxis(MvxHandle* a1, MvxHandle a2) {
  if (a2 == nullptr || !HasKind(a2, kA)) return MVX_ERR_INVALID_HANDLE;
  // No group yet (a null pointer or a null group): the axis names the library.
  MvxHandle route = a2;
  if (a1 != nullptr && *a1 != nullptr) {
    if (!HasKind(*a1, kG)) return MVX_ERR_INVALID_HANDLE;
    route = *a1;
  }
  return ForwardTo<kSlot_GpAddAxis>(route, {}, [&](MvxFn_GpAddAxis* fn) { return fn(a1, a2); });
}

MvxErrorCode Mvx_GpRemAxis(MvxHandle a1, MvxHandle a2) {
  if (a2 == nullptr || !HasKind(a2, kA)) return MVX_ERR_INVALID_HANDLE;
  if (a1 == nullptr || !HasKind(a1, kG)) return MVX_ERR_INVALID_HANDLE;
  return ForwardTo<kSlot_GpRemAxis>(a1, {}, [&](MvxFn_GpRemAxis* fn) { return fn(a1, a2); });
}

// Returns the low 32 bits of its argument; no handle, no driver.
uint32_t Mvx_GetAddress(uint64_t value) { return static_cast<uint32_t>(value); }

MVX_END_C
