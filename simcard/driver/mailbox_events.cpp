#include "simcard/driver/mailbox_events.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "mvx/exports.h"
#include "mvx/types.h"
#include "platform/ipc/event.h"
#include "simcard/driver/axis_handles.h"
#include "simcard/driver/dev_open.h"
#include "simcard/driver/handles.h"
#include "simcard/driver/pipe_client.h"
#include "simcard/protocol/control_codes.h"

namespace tessa {
namespace {

std::atomic<GroupRouter> g_group_router{nullptr};

bool RouteOfGroup(const void* handle, GroupRoute* route) {
  GroupRouter router = g_group_router.load();
  return router != nullptr && IsGpHandle(handle) && router(handle, route);
}

// Where a mailbox request of a handle goes: index and pipe.
bool MailboxTarget(MvxHandle handle, std::uint8_t* index, platform::MessagePipe** pipe) {
  if (handle == nullptr) return false;
  switch (TagOfKnownHandle(handle)) {
    case HANDLE_TAG_DEVICE: {
      if (!IsDevHandle(handle)) return false;
      *index = 0;
      *pipe = &static_cast<DevHandleBlock*>(handle)->pipe;
      return true;
    }
    case HANDLE_TAG_AXIS:
    case HANDLE_TAG_GROUPED_AXIS: {
      AxHandleBlock* axis = AxisOf(handle);
      if (axis == nullptr) return false;
      *index = static_cast<std::uint8_t>(axis->axis_index & 0xFFu);
      *pipe = axis->pipe;
      return true;
    }
    case HANDLE_TAG_GROUP: {
      GroupRoute route;
      if (!RouteOfGroup(handle, &route)) return false;
      *index = route.index;
      *pipe = route.pipe;
      return true;
    }
    default:
      return false;
  }
}

MvxErrorCode Mailbox(MvxHandle handle, std::uint32_t code, std::uint16_t id, std::uint32_t sub_index,
                     std::uint32_t word_count, const std::uint32_t* in, std::uint32_t* out) {
  std::uint8_t index = 0;
  platform::MessagePipe* pipe = nullptr;
  if (!MailboxTarget(handle, &index, &pipe)) return MVX_ERR_INVALID_HANDLE;
  return TessaMailbox(pipe, code, index, id, sub_index, word_count, in, out);
}

// ---- motion events

// What this process knows of one of a device's shared events: the last set
// count that a fetch followed and the cancels a check has answered. A
// device opened again holds new event objects, whose counts this one has
// not seen. The cancels so far are the device's, for both events.
struct EventState {
  const platform::Event* event = nullptr;  // guarded by the states' lock
  std::atomic<std::uint32_t> seen{0};
  std::atomic<std::uint32_t> cancels_answered{0};
};

struct DeviceEventStates {
  std::atomic<std::uint32_t> cancels{0};
  EventState kinds[2];
};

DeviceEventStates& StatesOf(const DevHandleBlock& dev) {
  static std::mutex lock;
  static auto* states = new std::map<const DevHandleBlock*, std::unique_ptr<DeviceEventStates>>();
  std::lock_guard<std::mutex> hold(lock);
  std::unique_ptr<DeviceEventStates>& s = (*states)[&dev];
  if (!s) s = std::make_unique<DeviceEventStates>();
  const platform::Event* events[2] = {dev.motion_event.get(), dev.io_unit_event.get()};
  for (int k = 0; k < 2; ++k) {
    if (s->kinds[k].event == events[k]) continue;
    s->kinds[k].event = events[k];
    s->kinds[k].seen.store(0);
    s->kinds[k].cancels_answered.store(s->cancels.load());
  }
  return *s;
}

// The device record of a handle told apart by its tag (the event exports
// and the last error check no more than that); null otherwise.
DevHandleBlock* DeviceByTag(MvxHandle handle) {
  if (handle == nullptr || TagOfKnownHandle(handle) != HANDLE_TAG_DEVICE) return nullptr;
  return static_cast<DevHandleBlock*>(handle);
}

std::uint32_t Smaller(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }

// The connection's pending bits, mapped into the caller's arrays; true when
// the service had any bit for this connection.
bool MapEvents(const DevHandleBlock& dev, const simcard::MotionEventBlock& r, std::uint32_t* axes,
               std::uint32_t* groups, std::uint32_t axis_len, std::uint32_t group_len) {
  bool any = false;
  for (std::uint32_t w : r.axis) any = any || w != 0;
  for (std::uint32_t w : r.group) any = any || w != 0;
  if (axes != nullptr) {
    const std::uint32_t n = Smaller(Smaller(axis_len, dev.axis_count), kMaxAxes);
    for (std::uint32_t i = 0; i < n; ++i) axes[i] = r.axis[i] & kAxisEventMask;
  }
  if (groups != nullptr && group_len >= 1) {
    const std::uint32_t n = Smaller(dev.group_count, kMaxGroups);
    for (std::uint32_t g = 0; g < n; ++g) {
      const std::uint32_t mask = 1u << g;
      if (r.group[g] & 0x01u) groups[0] |= mask;
      if (group_len > 1 && (r.group[g] & 0x10u)) groups[1] |= mask;
      if (group_len > 2 && (r.group[g] & 0x20u)) groups[2] |= mask;
    }
  }
  return any;
}

void ZeroArrays(std::uint32_t* axes, std::uint32_t* groups, std::uint32_t axis_len, std::uint32_t group_len) {
  if (axes != nullptr && axis_len > 0) std::memset(axes, 0, std::size_t{axis_len} * sizeof *axes);
  if (groups != nullptr && group_len > 0) std::memset(groups, 0, std::size_t{group_len} * sizeof *groups);
}

MvxErrorCode CheckMotionEvent(DevHandleBlock& dev, std::uint32_t* axes, std::uint32_t* groups,
                              std::uint32_t axis_len, std::uint32_t group_len, std::uint32_t timeout_ms) {
  ZeroArrays(axes, groups, axis_len, group_len);
  return WaitForDeviceEvent(dev, DeviceEventKind::kMotion, timeout_ms, false, [&](bool* any) {
    simcard::MotionEventBlock r{};
    const MvxErrorCode rc = TessaRequest(&dev.pipe, simcard::IOCTL_CHECK_MOTION_EVENT, &r);
    if (rc == MVX_SUCCESS) *any = MapEvents(dev, r, axes, groups, axis_len, group_len);
    return rc;
  });
}

MvxErrorCode EnableMotionEvent(DevHandleBlock& dev, const std::uint32_t* axes, const std::uint32_t* groups,
                               std::uint32_t axis_len, std::uint32_t group_len) {
  if ((axes != nullptr && axis_len == 0) || (groups != nullptr && group_len == 0) ||
      (axes == nullptr && groups == nullptr))
    return MVX_ERR_INVALID_INPUT_PARAM;
  simcard::MotionEventBlock r{};
  if (axes != nullptr) {
    const std::uint32_t n = Smaller(Smaller(axis_len, dev.axis_count), kMaxAxes);
    for (std::uint32_t i = 0; i < n; ++i) r.axis[i] = axes[i] & kAxisEventMask;
  }
  if (groups != nullptr) {
    for (std::uint32_t g = 0; g < kMaxGroups; ++g) {
      r.group[g] = (groups[0] >> g) & 1u;
      if (group_len > 1) r.group[g] |= ((groups[1] >> g) & 1u) << 4;
      if (group_len > 2) r.group[g] |= ((groups[2] >> g) & 1u) << 5;
    }
  }
  // The service does not read the event field; this library has no handle
  // value to put there.
  r.event_handle = 0;
  return TessaRequest(&dev.pipe, simcard::IOCTL_ENABLE_MOTION_EVENT, &r);
}

MvxErrorCode CancelCheckEvent(DevHandleBlock& dev) {
  simcard::CancelEventRequest r{};
  r.device_number = dev.device_number;
  if (!TessaPipeTransact(&dev.pipe, simcard::IOCTL_CANCEL_CHECK_EVENT, &r, sizeof r, &r, sizeof r))
    return MVX_ERR_INVALID_HANDLE;
  // The waiters of this process see the cancel when the sets wake them.
  StatesOf(dev).cancels.fetch_add(1);
  if (dev.motion_event) dev.motion_event->Set();
  if (dev.io_unit_event) dev.io_unit_event->Set();
  return r.status;
}

// ---- last error

MvxErrorCode LastErrorOf(platform::MessagePipe* pipe, simcard::LastErrorRequest& r) {
  if (!TessaPipeTransact(pipe, simcard::IOCTL_GET_LAST_ERROR, &r, sizeof r, &r, sizeof r))
    return MVX_ERR_INVALID_HANDLE;
  // A refused request (an unknown group, an axis the card lacks) says
  // nothing about the firmware's word: it answers its own status.
  return r.status != MVX_SUCCESS ? r.status : r.last_error;
}

MvxErrorCode GroupLastError(const void* handle) {
  GroupRoute route;
  if (!RouteOfGroup(handle, &route)) return MVX_ERR_INVALID_HANDLE;
  if (route.token == 0) {
    const DevHandleBlock* dev = FindDevHandle(route.device_number);
    return dev != nullptr && dev->board_type == BOARD_TYPE_AE ? MVX_ERR_INVALID_ROBOT_HANDLE
                                                              : MVX_ERR_INVALID_GROUP_HANDLE;
  }
  simcard::LastErrorRequest r{};
  r.device_number = route.device_number;
  r.selector = simcard::kLastErrorOfGroup;
  r.group_token = route.token;
  return LastErrorOf(route.pipe, r);
}

MvxErrorCode GetLastError(MvxHandle handle) {
  if (handle == nullptr) return MVX_ERR_INVALID_HANDLE;
  switch (TagOfKnownHandle(handle)) {
    case HANDLE_TAG_DEVICE: {
      auto* dev = static_cast<DevHandleBlock*>(handle);
      simcard::LastErrorRequest r{};
      r.device_number = dev->device_number;
      r.selector = simcard::kLastErrorOfDevice;
      return LastErrorOf(&dev->pipe, r);
    }
    case HANDLE_TAG_AXIS:
    case HANDLE_TAG_GROUPED_AXIS: {
      auto* axis = static_cast<AxHandleBlock*>(handle);
      simcard::LastErrorRequest r{};
      r.device_number = axis->device_number;
      r.selector = simcard::kLastErrorOfAxis;
      r.axis = axis->axis_index;
      const MvxErrorCode word = LastErrorOf(axis->pipe, r);
      // An axis with nothing of its own reports its group's verdict.
      if (word == MVX_SUCCESS && axis->owning_group != nullptr) {
        GroupRoute route;
        if (RouteOfGroup(axis->owning_group, &route) && route.token != 0) return GroupLastError(axis->owning_group);
      }
      return word;
    }
    case HANDLE_TAG_GROUP:
      return GroupLastError(handle);
    default:
      return MVX_ERR_INVALID_HANDLE;
  }
}

}  // namespace

void SetGroupRouter(GroupRouter router) { g_group_router.store(router); }

MvxErrorCode WaitForDeviceEvent(DevHandleBlock& dev, DeviceEventKind kind, std::uint32_t timeout_ms,
                                bool fetch_at_end, const EventFetch& fetch) {
  platform::Event* event = kind == DeviceEventKind::kMotion ? dev.motion_event.get() : dev.io_unit_event.get();
  // A closed device has no event to wait on: that is an error, not a
  // time-out, so that a caller waiting in a loop does not spin.
  if (event == nullptr || !dev.connected) return MVX_ERR_INVALID_HANDLE;
  DeviceEventStates& states = StatesOf(dev);
  EventState& state = states.kinds[kind == DeviceEventKind::kMotion ? 0 : 1];
  const auto end = [&]() -> MvxErrorCode {
    if (!fetch_at_end) return MVX_SUCCESS;
    bool any = false;
    return fetch(&any);
  };
  const std::uint32_t cancels = states.cancels.load();
  // A cancel that came while no check of this process waited releases the
  // next one at once, as the set event it leaves behind always did: a
  // thread between two checks misses no cancel.
  if (state.cancels_answered.exchange(cancels) != cancels) return end();
  std::uint32_t seen = state.seen.load();
  const bool infinite = timeout_ms == platform::kWaitInfinite;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite ? 0 : timeout_ms);
  for (;;) {
    std::uint32_t left = platform::kWaitInfinite;
    if (!infinite) {
      const auto now = std::chrono::steady_clock::now();
      left = now >= deadline ? 0
                             : static_cast<std::uint32_t>(
                                   std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
    }
    const platform::WaitResult w = event->WaitForSetAfter(&seen, left);
    if (w == platform::WaitResult::kTimeout) return end();
    if (w != platform::WaitResult::kSignaled) return MVX_ERR_INVALID_HANDLE;
    if (const std::uint32_t now = states.cancels.load(); now != cancels) {
      state.cancels_answered.store(now);
      return end();
    }
    // Only a count that a fetch follows is remembered: whatever was pending
    // before that set is in this reply.
    state.seen.store(seen);
    bool any = false;
    const MvxErrorCode rc = fetch(&any);
    if (rc != MVX_SUCCESS || any) return rc;
  }
}

}  // namespace tessa

using tessa::TessaExport;

MVX_BEGIN_C

MvxErrorCode Mvx_DevReadMailBox(MvxHandle handle, uint16_t id, uint32_t sub_index, uint32_t word_count,
                                uint32_t* data) {
  return TessaExport(
      [&] { return tessa::Mailbox(handle, simcard::IOCTL_DEV_READ_MAILBOX, id, sub_index, word_count, nullptr, data); });
}

MvxErrorCode Mvx_DevWriteMailBox(MvxHandle handle, uint16_t id, uint32_t sub_index, uint32_t word_count,
                                 const uint32_t* data) {
  return TessaExport(
      [&] { return tessa::Mailbox(handle, simcard::IOCTL_DEV_WRITE_MAILBOX, id, sub_index, word_count, data, nullptr); });
}

MvxErrorCode Mvx_EnableMotionEvent(MvxHandle handle, const uint32_t* axes, const uint32_t* groups,
                                   uint32_t axis_len, uint32_t group_len) {
  return TessaExport([&]() -> MvxErrorCode {
    if (!tessa::IsDevHandle(handle)) return MVX_ERR_INVALID_HANDLE;
    return tessa::EnableMotionEvent(*static_cast<tessa::DevHandleBlock*>(handle), axes, groups, axis_len,
                                    group_len);
  });
}

MvxErrorCode Mvx_CheckMotionEvent(MvxHandle handle, uint32_t* axes, uint32_t* groups, uint32_t axis_len,
                                  uint32_t group_len, uint32_t timeout_ms) {
  return TessaExport([&]() -> MvxErrorCode {
    tessa::DevHandleBlock* dev = tessa::DeviceByTag(handle);
    if (dev == nullptr) return MVX_ERR_INVALID_HANDLE;
    return tessa::CheckMotionEvent(*dev, axes, groups, axis_len, group_len, timeout_ms);
  });
}

MvxErrorCode Mvx_CancelCheckEvent(MvxHandle handle) {
  return TessaExport([&]() -> MvxErrorCode {
    tessa::DevHandleBlock* dev = tessa::DeviceByTag(handle);
    if (dev == nullptr) return MVX_ERR_INVALID_HANDLE;
    return tessa::CancelCheckEvent(*dev);
  });
}

MvxErrorCode Mvx_GetLastError(MvxHandle handle) {
  return TessaExport([&] { return tessa::GetLastError(handle); });
}

MVX_END_C
