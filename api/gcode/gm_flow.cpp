// Program flow and the block's own I/O: jumps, loops and calls by label,
// dwell and wait-for-input, the DO list, the custom M callbacks and the
// closing M codes of a block.
#include <cstdio>

#include "api/gcode/gm_system.h"

namespace mvx::gcode {

std::int32_t CGMSystem::FindLabel(std::int32_t label) const {
  auto it = m_job.labels.find(label);
  return it == m_job.labels.end() ? -1 : static_cast<std::int32_t>(it->second);
}

// Rows compare unsigned: a missing label (-1) lies past every row.
MvxErrorCode CGMSystem::JumpOrCall(const CGMCodeBlock& b) {
  const GMCode m = b.m_slots[kSlotM1];
  auto forward = [&](std::int32_t* target) {
    *target = FindLabel(b.m_N.value);
    const std::uint32_t t = static_cast<std::uint32_t>(*target);
    if (t <= static_cast<std::uint32_t>(m_row)) return MVX_ERR_GM_NEXT_LINE_NOT_AFTER_CURRENT;
    if (t >= m_job.lineCount) return MVX_ERR_GM_INVALID_L_VALUE;
    return MVX_SUCCESS;
  };
  std::int32_t target = 0;
  switch (m) {
    case code::M96: {
      if (!b.m_N.present) return MVX_ERR_GM_MISSING_N_WORD;
      const MvxErrorCode rc = forward(&target);
      if (rc != MVX_SUCCESS) return rc;
      m_nextRow = target;
      return MVX_SUCCESS;
    }
    case code::M97: {
      if (!b.m_N.present) return MVX_ERR_GM_MISSING_N_WORD;
      const std::int32_t count = b.m_L.present ? b.m_L.value : 1;
      if (count == 0) {
        m_nextRow = m_row + 1;
        return MVX_SUCCESS;
      }
      auto it = m_repeatCounts.find(m_row);
      if (it != m_repeatCounts.end()) {
        if (--it->second <= 0) {
          m_repeatCounts.erase(it);
          m_nextRow = m_row + 1;
          return MVX_SUCCESS;
        }
      } else {
        m_repeatCounts[m_row] = count;
      }
      m_nextRow = FindLabel(b.m_N.value);
      return MVX_SUCCESS;
    }
    case code::M98: {
      if (!b.m_N.present) return MVX_ERR_GM_MISSING_N_WORD;
      // The return row is pushed only for a call that is made: a refused
      // call must not leave a row for a later M99.
      const MvxErrorCode rc = forward(&target);
      if (rc != MVX_SUCCESS) return rc;
      m_returnRows.push_back(m_row + 1);
      m_nextRow = target;
      return MVX_SUCCESS;
    }
    case code::M99:
      if (m_returnRows.empty()) return MVX_ERR_GM_NEXT_LINE_NOT_AFTER_CURRENT;
      m_nextRow = m_returnRows.back();
      m_returnRows.pop_back();
      return MVX_SUCCESS;
    default: return MVX_SUCCESS;
  }
}

void CGMSystem::SetErrorText(const char* text) {
  std::lock_guard<std::mutex> lock(m_errorTextLock);
  m_errorText = text;
}

std::string CGMSystem::ErrorText() {
  std::lock_guard<std::mutex> lock(m_errorTextLock);
  return m_errorText;
}

void CGMSystem::StartDwell(const CGMCodeBlock& b) {
  std::uint32_t end = m_api.TickMs();
  if (b.m_P.present) {
    end += static_cast<std::uint32_t>(b.m_P.value) * 1000u;
  } else if (!b.m_axisWords.empty() && b.m_axisWords[0].present) {
    end += static_cast<std::uint32_t>(b.m_axisWords[0].value * 1000.0);
  }
  m_dwellEnd = end == 0 ? 1 : end;
  m_waitFlags |= GMWAIT_DWELL;
}

void CGMSystem::StartWaitInputs() {
  const std::uint32_t now = m_api.TickMs();
  m_dwellEnd = now == 0 ? 1 : now;
  m_waitFlags |= GMWAIT_DI;
}

// One pass over the block's wait list: 0 when every item reads its level
// at this poll, GM_PENDING when one does not, or the error of an item.
MvxErrorCode CGMSystem::PollInputs(std::uint32_t tick) {
  const std::uint32_t now = m_api.TickMs();
  char text[200];
  for (const GMIoWord item : m_block.m_waitList) {
    const std::uint32_t port = item >> 24;
    const std::uint32_t channel = (item >> 16) & 0xFFu;
    const std::uint32_t timeout = (item >> 1) & 0x7FFFu;
    if (timeout != 0 && now - tick > timeout * 1000u) {
      if (port == kIoPortDevice) {
        std::snprintf(text, sizeof text, "Waiting Di timeout:Di port:Device io:%u", channel);
      } else if (port == kIoPortExternal) {
        std::snprintf(text, sizeof text, "Waiting Di timeout:Di port:Ext Io:%u", channel);
      } else {
        std::snprintf(text, sizeof text, "Waiting Di timeout:Di port:Axis io:%u:%u", port, channel);
      }
      SetErrorText(text);
      return MVX_ERR_GM_WAIT_DI_TIME_OUT;
    }
    std::uint8_t level = 0;
    if (port < m_axisCount && InUse(port)) {
      const MvxErrorCode rc = m_api.AxDiGetBit(m_axes[port], static_cast<std::uint16_t>(channel), &level);
      if (rc != MVX_SUCCESS) return rc;
    } else if (port == kIoPortDevice) {
      const MvxErrorCode rc = m_api.DaqDiGetBit(m_device, static_cast<std::uint16_t>(channel), &level);
      if (rc != MVX_SUCCESS) return rc;
    } else if (port == kIoPortExternal && m_extDi) {
      try {
        level = static_cast<std::uint8_t>(m_extDi(static_cast<std::int32_t>(channel)) & 0xFF);
      } catch (...) {
        SetErrorText("Waiting di error:invoke ext di function error");
        return MVX_ERR_GM_RUN_CUSTOM_MACRO_CODE_ERROR;
      }
    } else {
      // An input that cannot be read is refused, not compared with the
      // level of another item.
      SetErrorText("Waiting di error:InvalidDIPort");
      return MVX_ERR_INVALID_DI_PORT;
    }
    if (level != (item & 1u)) return GM_PENDING;
  }
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::RunDoList(const CGMCodeBlock& b) {
  if (b.m_slots[kSlotIoList] != code::DO) return MVX_SUCCESS;
  // The outputs follow the entries queued before them.
  if (const MvxErrorCode rc = FlushHeldRows(); rc != MVX_SUCCESS) return rc;
  for (const GMIoWord item : b.m_outputList) {
    const MvxErrorCode rc = SetDoWord(item);
    if (rc != MVX_SUCCESS) return rc;
  }
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::SetDoWord(std::uint32_t item) {
  const std::uint32_t port = item >> 24;
  const std::uint16_t channel = static_cast<std::uint16_t>((item >> 16) & 0xFFu);
  const std::uint8_t level = static_cast<std::uint8_t>(item & 1u);
  if (port < m_axisCount) return InUse(port) ? m_api.AxDoSetBit(m_axes[port], channel, level) : MVX_SUCCESS;
  if (port == kIoPortDevice) return m_api.DaqDoSetBit(m_device, channel, level);
  if (port == kIoPortExternal) {
    if (!m_extDo) return MVX_SUCCESS;
    std::int32_t r = 0;
    try {
      r = m_extDo(channel, level);
    } catch (...) {
      return MVX_ERR_GM_RUN_CUSTOM_MACRO_CODE_ERROR;
    }
    if (r == 0 || r == 1) return static_cast<MvxErrorCode>(r);
    return MVX_ERR_GM_RUN_CUSTOM_MACRO_CODE_ERROR;
  }
  return MVX_SUCCESS;
}

// Each custom M number goes to the callback in list order; an answer of 1
// consumes the number, so that a later callback does not see it.
MvxErrorCode CGMSystem::RunCustomM(GMCustomMFunction f, CGMCodeBlock& b) {
  if (!f || b.m_customMList.empty()) return MVX_SUCCESS;
  // The callback may look at the device: what the blocks before queued is there.
  if (const MvxErrorCode rc = FlushHeldRows(); rc != MVX_SUCCESS) return rc;
  const std::int32_t t = b.m_T.present ? static_cast<std::int32_t>(b.m_T.value) : 0;
  for (std::size_t i = 0; i < b.m_customMList.size();) {
    std::int32_t r = 0;
    try {
      r = f(b.m_customMList[i], t);
    } catch (...) {
      return MVX_ERR_GM_RUN_CUSTOM_MACRO_CODE_ERROR;
    }
    if (r == 0) {
      ++i;
    } else if (r == 1) {
      b.m_customMList.erase(b.m_customMList.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      return MVX_ERR_GM_RUN_CUSTOM_MACRO_CODE_ERROR;
    }
  }
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::RunPreCustomM(CGMCodeBlock& b) { return RunCustomM(m_preCustomM, b); }

MvxErrorCode CGMSystem::RunFinalCustomM(CGMCodeBlock& b) {
  MvxErrorCode rc = RunCustomM(m_finalCustomM, b);
  if (rc != MVX_SUCCESS) return rc;
  rc = JumpOrCall(b);
  switch (b.m_slots[kSlotM0]) {
    case code::M0: m_pendingRequest = GM_REQ_PAUSE; break;
    case code::M1:
      if (m_options.load() & 1u) m_pendingRequest = GM_REQ_PAUSE;
      break;
    case code::M2:
      (void)StopAllMotion();
      m_pendingRequest = GM_REQ_END;
      break;
    case code::M30:
      (void)StopAllMotion();
      (void)ResetModalState();
      m_pendingRequest = GM_REQ_END;
      break;
    default: break;
  }
  return rc;
}

}  // namespace mvx::gcode
