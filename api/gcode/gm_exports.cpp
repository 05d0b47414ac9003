// The exports of a G-code system: open and close, commands and state, the
// job. Every export checks the handle first and answers an error code for
// anything thrown inside.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "api/gcode/gm_access.h"
#include "mvx/gcode.h"

using mvx::gcode::AsSystem;
using mvx::gcode::CGMSystem;
using mvx::gcode::GMCommand;
using mvx::gcode::GMGuard;
using mvx::gcode::GMHandleCheck;

namespace {

// "XQ": the state is checked and the run posted under the ready lock, which
// the job thread holds while it takes and carries out a command. A run
// posted while the state reads ready or paused is therefore taken in that
// state (nothing else enters the slot before it, and the job thread leaves
// those states only by a command); one that cannot run is refused here.
MvxErrorCode PostRun(CGMSystem* s, const GMCommand& c) {
  std::lock_guard<std::mutex> lock(s->m_readyLock);
  const std::int32_t st = s->m_state.load();
  if (st != MVX_GMS_READY && st != MVX_GMS_PAUSED) return MVX_ERR_GM_SYSTEM_NOT_READY;
  // A full slot drops the run; the call answers 0 all the same.
  (void)s->PostCommand(c);
  return MVX_SUCCESS;
}

}  // namespace

extern "C" {

MvxErrorCode Mvx_GmOpen(MvxHandle device, MvxHandle* gm) {
  if (!device) return MVX_ERR_INVALID_HANDLE;
  if (!gm) return MVX_ERR_INVALID_INPUT_PARAM;
  return GMGuard([&] {
    CGMSystem* s = new (std::nothrow) CGMSystem(device);
    if (!s) return MVX_ERR_OUT_OF_MEMORY;
    const MvxErrorCode rc = s->Open();
    if (rc != MVX_SUCCESS) {
      // A thread that could not be stopped still uses the object.
      if (!s->m_threadAbandoned) delete s;
      return rc;
    }
    *gm = mvx::gcode::GMRegisterSystem(s);
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_GmClose(MvxHandle gm) {
  if (!GMHandleCheck(gm)) return MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE;
  return GMGuard([&] {
    CGMSystem* s = AsSystem(gm);
    const MvxErrorCode rc = s->Close();
    if (rc != MVX_SUCCESS) return rc;
    mvx::gcode::GMUnregisterSystem(gm);
    delete s;
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_GmGetState(MvxHandle gm, int32_t* state) {
  if (!GMHandleCheck(gm)) return MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE;
  if (!state) return MVX_ERR_INVALID_INPUT_PARAM;
  *state = AsSystem(gm)->m_reportedState.load();
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GmCommand(MvxHandle gm, const char* text) {
  if (!GMHandleCheck(gm)) return MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE;
  if (!text) return MVX_SUCCESS;
  return GMGuard([&] {
    CGMSystem* s = AsSystem(gm);
    GMCommand c;
    c.text = CGMSystem::NormalizeCommandText(text);
    const std::string& t = c.text;
    auto verb = [&](const char* v) { return t.size() >= 2 && t[0] == v[0] && t[1] == v[1]; };
    if (verb("ST")) {
      c.id = mvx::gcode::GMCMD_STOP;
      s->PostStop(c);
      return MVX_SUCCESS;
    } else if (verb("XQ")) {
      std::uint32_t arg = 0;
      std::size_t at = 2;
      if (t.size() > 2 && t[2] == 'N') {
        arg = 0xFFFF0000u;
        at = 3;
      }
      std::uint32_t n = 0;
      for (; at < t.size() && t[at] >= '0' && t[at] <= '9'; ++at) {
        // Saturates instead of overflowing.
        n = n > (0x7FFFFFFFu - 9u) / 10u ? 0x7FFFFFFFu : n * 10u + static_cast<std::uint32_t>(t[at] - '0');
      }
      c.id = mvx::gcode::GMCMD_RUN;
      c.argument = static_cast<std::int32_t>(arg | n);
      return PostRun(s, c);
    } else if (verb("PS")) {
      c.id = mvx::gcode::GMCMD_PAUSE;
    } else if (verb("RE")) {
      c.id = mvx::gcode::GMCMD_RESUME;
    } else if (verb("SL")) {
      c.id = mvx::gcode::GMCMD_STEP;
    } else if (verb("RS")) {
      c.id = mvx::gcode::GMCMD_RESET;
    } else if (verb("CV")) {
      if (t.size() <= 2 || !(std::isdigit(static_cast<unsigned char>(t[2])) || t[2] == '+' || t[2] == '-')) {
        return MVX_SUCCESS;
      }
      const double v = mvx::gcode::GMTextToDouble(t.c_str() + 2);
      if (v < 0.0) return MVX_ERR_INVALID_INPUT_PARAM;
      c.id = mvx::gcode::GMCMD_CHANGE_VEL;
      c.hasValue = true;
      c.value = v;
    } else {
      c.id = mvx::gcode::GMCMD_MDI;
    }
    // A full slot drops the command; the call answers 0 all the same.
    (void)s->PostCommand(c);
    return MVX_SUCCESS;
  });
}

}  // extern "C"
