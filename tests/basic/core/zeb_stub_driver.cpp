// A driver library for the runtime's tests: devices and axes open and
// close (on board 2 the close of the axis on PhyID 1 fails), cylinders are
// created with the channel codes they were given, and text properties come
// back as long as the motion API allows (255 characters and a NUL), to show
// that the runtime's 20-byte fields hold. ZebStub_Counts tells what it saw.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "tests/basic/core/stub_handle.h"
#include "tests/basic/core/zeb_stub_driver.h"

namespace {

using Record = zebcoretest::StubRecord;

ZebStubCounts g_counts{};

struct EventState {
  std::mutex lock;
  std::condition_variable changed;
  ZebStubEvents e{};
  std::uint32_t cancels_seen = 0;
  std::set<std::thread::id> motion_threads, cyl_threads;
};
EventState& Ev() {
  static EventState* s = new EventState;
  return *s;
}

std::uint16_t PhyOf(MvxHandle axis) { return static_cast<const Record*>(axis)->phy; }

// Waits as a check does; true when bits came (taken by fetch), false on a
// time-out or a cancel.
template <typename Pending, typename Fetch>
bool Check(std::set<std::thread::id>& threads, std::uint32_t* thread_count, std::uint32_t timeout_ms, Pending pending,
           Fetch fetch) {
  EventState& s = Ev();
  std::unique_lock<std::mutex> g(s.lock);
  if (*thread_count == 0) threads.clear();  // the test cleared the count
  threads.insert(std::this_thread::get_id());
  *thread_count = static_cast<std::uint32_t>(threads.size());
  ++s.e.checks_in_flight;
  bool got = false;
  if (s.e.ignore_cancel) {
    ++s.e.checks_ignoring;
    s.changed.wait(g, [&] { return s.e.release; });
    --s.e.checks_ignoring;
  } else {
    auto ready = [&] { return pending() || s.cancels_seen != s.e.cancels; };
    if (timeout_ms == 0xFFFFFFFFu) {
      s.changed.wait(g, ready);
    } else {
      s.changed.wait_for(g, std::chrono::milliseconds(timeout_ms), ready);
    }
    if (s.cancels_seen != s.e.cancels) {
      s.cancels_seen = s.e.cancels;
    } else if (pending()) {
      fetch();
      got = true;
    }
  }
  --s.e.checks_in_flight;
  s.changed.notify_all();
  return got;
}

}  // namespace

MVX_BEGIN_C

MVX_EXPORT ZebStubCounts* ZebStub_Counts() { return &g_counts; }

MVX_EXPORT void ZebStub_Events(void (*f)(ZebStubEvents*, void*), void* arg) {
  EventState& s = Ev();
  {
    std::lock_guard<std::mutex> g(s.lock);
    f(&s.e, arg);
    if (s.e.cancels == 0) s.cancels_seen = 0;  // the test cleared the count
  }
  s.changed.notify_all();
}

MvxErrorCode Mvx_EnableMotionEvent(MvxHandle, const uint32_t* axes, const uint32_t* groups, uint32_t axis_len,
                                   uint32_t group_len) {
  EventState& s = Ev();
  std::lock_guard<std::mutex> g(s.lock);
  ++s.e.enables;
  s.e.enable_axis_count = axis_len;
  s.e.enable_group_count = group_len;
  for (uint32_t i = 0; i < axis_len && i < 10; ++i) s.e.axis_masks[i] = axes[i];
  for (uint32_t i = 0; i < group_len && i < 3; ++i) s.e.group_masks[i] = groups[i];
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_CheckMotionEvent(MvxHandle, uint32_t* axes, uint32_t* groups, uint32_t axis_len, uint32_t group_len,
                                  uint32_t timeout_ms) {
  for (uint32_t i = 0; i < axis_len; ++i) axes[i] = 0;
  for (uint32_t i = 0; i < group_len; ++i) groups[i] = 0;
  EventState& s = Ev();
  Check(
      s.motion_threads, &s.e.motion_threads, timeout_ms,
      [&] {
        bool any = s.e.group_bits != 0;
        for (std::uint32_t b : s.e.axis_bits) any = any || b != 0;
        return any;
      },
      [&] {
        for (uint32_t i = 0; i < axis_len && i < 10; ++i) axes[i] = s.e.axis_bits[i];
        if (group_len > 0) groups[0] = s.e.group_bits;
        std::memset(s.e.axis_bits, 0, sizeof s.e.axis_bits);
        s.e.group_bits = 0;
      });
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_CancelCheckEvent(MvxHandle) {
  EventState& s = Ev();
  std::uint32_t result;
  {
    std::lock_guard<std::mutex> g(s.lock);
    ++s.e.cancels;
    result = s.e.cancel_result;
  }
  s.changed.notify_all();
  return result;
}

// Properties read by the runtime's tests: the pulse-output mode and start
// source as the card's bit masks, texts and 203 only into buffers as long
// as the simulated card's driver asks for; others are not served.
MvxErrorCode Mvx_GetProperty(MvxHandle, uint32_t id, void* value, uint32_t* size) {
  auto put32 = [&](std::uint32_t v) {
    if (*size < 4) return MVX_ERR_INVALID_INPUT_PARAM;
    std::memcpy(value, &v, 4);
    return MVX_SUCCESS;
  };
  switch (id) {
    case 560: return put32(8);
    case 633: return put32(256);
    case 203: {
      if (*size < 8) return MVX_ERR_INVALID_INPUT_PARAM;
      const std::uint64_t v = 0x1122334455667788ull;
      std::memcpy(value, &v, 8);
      return MVX_SUCCESS;
    }
    case 207:
    case 208:
    case 214:
      if (*size < 256) return MVX_ERR_INVALID_INPUT_PARAM;
      std::memset(value, 0, 256);
      std::memcpy(value, "v1.2.3", 6);
      return MVX_SUCCESS;
    default: return 0x8000000Au;
  }
}

MvxErrorCode Mvx_CYLEnableEvent(MvxHandle, uint32_t) {
  EventState& s = Ev();
  std::lock_guard<std::mutex> g(s.lock);
  ++s.e.cyl_enables;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_CYLCheckEvent(MvxHandle, uint32_t* status, uint32_t count, uint32_t timeout_ms) {
  for (uint32_t i = 0; i < count; ++i) status[i] = 0;
  EventState& s = Ev();
  Check(
      s.cyl_threads, &s.e.cyl_threads, timeout_ms,
      [&] {
        bool any = false;
        for (std::uint32_t b : s.e.cyl_bits) any = any || b != 0;
        return any;
      },
      [&] {
        for (uint32_t i = 0; i < count && i < 32; ++i) status[i] = s.e.cyl_bits[i];
        std::memset(s.e.cyl_bits, 0, sizeof s.e.cyl_bits);
      });
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_CYLStatus(MvxHandle, uint32_t* status) {
  EventState& s = Ev();
  std::lock_guard<std::mutex> g(s.lock);
  *status = s.e.cyl_status;
  return s.e.cyl_status_result;
}

MvxErrorCode Mvx_AxGetState(MvxHandle axis, uint16_t* state) {
  EventState& s = Ev();
  std::lock_guard<std::mutex> g(s.lock);
  *state = s.e.state[PhyOf(axis) % 10];
  return s.e.state_result;
}

MvxErrorCode Mvx_GetLastError(MvxHandle axis) {
  EventState& s = Ev();
  std::lock_guard<std::mutex> g(s.lock);
  return s.e.last_error[PhyOf(axis) % 10];
}

MvxErrorCode Mvx_AxGetCmdPosition(MvxHandle axis, double* position) {
  EventState& s = Ev();
  std::lock_guard<std::mutex> g(s.lock);
  *position = s.e.cmd_position[PhyOf(axis) % 10];
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_AxOpen(MvxHandle dev, uint16_t phy, MvxHandle* axis) {
  auto* r = new Record{};
  r->tag = HANDLE_TAG_AXIS;
  std::snprintf(r->name, sizeof r->name, "%s", "ZebStubDriver.DLL");
  r->device_number = static_cast<const Record*>(dev)->device_number;
  r->phy = phy;
  *axis = r;
  ++g_counts.axis_opens;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_AxClose(MvxHandle* axis) {
  const auto* r = static_cast<const Record*>(*axis);
  ++g_counts.axis_closes;
  if (((r->device_number >> 12) & 0xFu) == 2 && r->phy == 1) return MVX_ERR_INVALID_HANDLE;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_SetProperty(MvxHandle, uint32_t id, const void* value, uint32_t length) {
  if (g_counts.writes < 256) {
    ZebStubCounts::Write& w = g_counts.write[g_counts.writes++];
    w.id = id;
    w.length = length;
    std::memcpy(w.value, value, length < 8 ? length : 8);
  }
  return id == 695 ? MVX_ERR_INVALID_INPUT_PARAM : MVX_SUCCESS;
}

static MvxErrorCode NoteInpCfg(uint32_t backward, uint32_t mode, uint32_t delay, uint32_t channel, uint32_t warn,
                               uint16_t axis, double position) {
  if (g_counts.inp_cfgs < 4) g_counts.inp_cfg[g_counts.inp_cfgs++] = {backward, mode, delay, channel, warn, axis, position};
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_CYLFwdInpCfg(MvxHandle, uint32_t mode, uint32_t delay, uint32_t channel, uint32_t warn, uint16_t axis,
                              double position) {
  return NoteInpCfg(0, mode, delay, channel, warn, axis, position);
}

MvxErrorCode Mvx_CYLBwdInpCfg(MvxHandle, uint32_t mode, uint32_t delay, uint32_t channel, uint32_t warn, uint16_t axis,
                              double position) {
  return NoteInpCfg(1, mode, delay, channel, warn, axis, position);
}

MvxErrorCode Mvx_CYLCreate(MvxHandle, uint32_t index, const uint32_t* codes, uint32_t count, MvxHandle* cyl) {
  g_counts.cyl_index = index;
  g_counts.cyl_count = count;
  for (uint32_t i = 0; i < count && i < 2; ++i) g_counts.cyl_codes[i] = codes[i];
  ++g_counts.cyl_creates;
  auto* r = new Record{};
  r->tag = HANDLE_TAG_CYLINDER;
  std::snprintf(r->name, sizeof r->name, "%s", "ZebStubDriver.DLL");
  *cyl = r;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_DevOpen(uint32_t number, MvxHandle* handle) {
  auto* r = new Record{};
  r->tag = HANDLE_TAG_DEVICE;
  std::snprintf(r->name, sizeof r->name, "%s", "ZebStubDriver.DLL");
  r->device_number = number;
  *handle = r;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_DevClose(MvxHandle* handle) {
  ++g_counts.device_closes;
  delete static_cast<Record*>(*handle);
  *handle = nullptr;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GetU32Property(MvxHandle handle, uint32_t id, uint32_t* value) {
  const auto* r = static_cast<const Record*>(handle);
  if (id == MVX_PROP_DEV_AXIS_COUNT) *value = 6;
  else if (id == MVX_PROP_DEV_BOARD_ID) *value = (r->device_number >> 12) & 0xFu;
  else return 0x8000000Au;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GetStringProperty(MvxHandle, uint32_t id, char* text) {
  if (id == MVX_PROP_DEV_VERSION_218) return 0x8000000Au;
  if (id == MVX_PROP_DEV_VERSION_219) {
    std::snprintf(text, 256, "v219");
    return MVX_SUCCESS;
  }
  std::memset(text, 'a' + static_cast<char>(id % 26), 255);
  text[255] = '\0';
  return MVX_SUCCESS;
}

MVX_END_C
