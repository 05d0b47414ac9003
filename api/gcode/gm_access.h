#pragma once
// How an export reaches its system: the handle check first, then the body
// under the exception guard; ready-gated bodies hold the system's ready
// lock across the state check and their change.
#include "api/gcode/gm_system.h"
#include "api/gcode/gm_text.h"

namespace mvx::gcode {

// The system of a handle that passed GMHandleCheck.
inline CGMSystem* AsSystem(MvxHandle h) { return static_cast<GMHandleRecord*>(h)->system; }

template <typename F>
MvxErrorCode WithSystem(MvxHandle gm, F&& body) {
  if (!GMHandleCheck(gm)) return MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE;
  return GMGuard([&] { return body(AsSystem(gm)); });
}

template <typename F>
MvxErrorCode WhenReady(CGMSystem* s, F&& change) {
  std::lock_guard<std::mutex> lock(s->m_readyLock);
  if (!s->IsReady()) return MVX_ERR_GM_SYSTEM_NOT_READY;
  return change();
}

}  // namespace mvx::gcode
