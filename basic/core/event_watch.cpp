#include "basic/core/event_watch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "basic/core/device_list.h"
#include "basic/core/global_mem.h"
#include "basic/core/interp_group.h"
#include "basic/core/motion_device.h"
#include "basic/core/process_state.h"
#include "basic/core/report.h"
#include "mvx/exports.h"
#include "mvx/states.h"
#include "platform/ipc/event.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

// Checks and waits come back at least this often, so that a stop, a dead
// host or a dead card service is seen in time.
constexpr std::uint32_t kSliceMs = 100;
constexpr auto kJoinBound = std::chrono::milliseconds(5000);

const char* const kAxisEventPrefix[kAxisEventKinds] = {"Global\\MOTIONDONE_AX", "Global\\COMPARED_AX",
                                                       "Global\\LATCHED_AX", "Global\\BUFFER_LATCHED_AX"};

// The axis event of a wait type; -1 for a type without one.
int KindOfType(std::uint16_t type) {
  switch (type) {
    case kWaitMotionDone: return kEventMotionDone;
    case kWaitCompared: return kEventCompared;
    case kWaitLatched: return kEventLatched;
    case kWaitBufferLatched: return kEventBufferLatched;
    default: return -1;
  }
}

// What one watch thread works with: copies of the card's handle and event
// handles, so that it never touches the device object, which the host's own
// thread goes on using (and may free after a thread was left running).
struct WatchContext {
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  MvxHandle device = nullptr;
  std::uint32_t count = 0;  // status words the check fetches
  // Motion thread: per card axis index, that axis's four events.
  std::vector<std::vector<EventHandle>> axis_events;
  EventHandle group_events[kGroupSlots];
  // Cylinder thread: per card cylinder index, the event of the cylinder the
  // card's index belongs to (empty: none configured there).
  std::vector<EventHandle> cyl_events;
};

struct WatchSlot {
  std::shared_ptr<WatchContext> context;
  std::thread thread;
  MotionDevice* device = nullptr;
};

// Threads' ends are told through one lock and condition; kept for the life
// of the process, since a thread left running may end after everything else.
struct Ends {
  std::mutex lock;
  std::condition_variable changed;
};
Ends& TheEnds() {
  static Ends* e = new Ends;
  return *e;
}

// The running threads; kept past the static destructors, so that a process
// that ends without ZEB_Reset is not ended by a joinable thread's destructor.
std::vector<WatchSlot>& g_motion_threads = *new std::vector<WatchSlot>;
std::vector<WatchSlot>& g_cyl_threads = *new std::vector<WatchSlot>;

void MarkDone(WatchContext& c) {
  Ends& e = TheEnds();
  {
    std::lock_guard<std::mutex> g(e.lock);
    c.done = true;
  }
  e.changed.notify_all();
}

void Set(const EventHandle& e) {
  if (e) e->Set();
}

// The loop of a watch thread: one step (a check and the events it sets)
// after the other until the stop flag, a failed check (false) or an
// exception ends it.
template <typename Step>
void WatchLoop(WatchContext& c, Step step) {
  try {
    while (!c.stop.load()) {
      if (c.device == nullptr) {
        SetSystemErrorWord(ZEB_ERR_NO_CARD);
        break;
      }
      if (!step()) break;
    }
  } catch (const std::exception&) {
    SetSystemErrorWord(ZEB_ERR_EVENT_CHECK);
  }
  MarkDone(c);
}

void MotionEventWatchThread(std::shared_ptr<WatchContext> ctx) {
  WatchContext& c = *ctx;
  std::vector<std::uint32_t> status(c.count > 0 ? c.count : 1);
  WatchLoop(c, [&] {
    std::fill(status.begin(), status.end(), 0u);
    std::uint32_t groups = 0;
    // A cancel answers 0 with nothing fetched, so the stop flag is what
    // ends the loop; the time-out makes a card that never answers harmless.
    if (Mvx_CheckMotionEvent(c.device, status.data(), &groups, c.count, 1, kSliceMs) != 0) return false;
    for (std::uint32_t k = 0; k < c.count && k < c.axis_events.size(); ++k) {
      const std::uint32_t bits = status[k];
      const std::vector<EventHandle>& ev = c.axis_events.at(k);
      if (bits == 0 || ev.empty()) continue;  // nothing, or no configured axis on that index
      if (bits & 0x01u) Set(ev.at(kEventMotionDone));
      if (bits & 0x02u) Set(ev.at(kEventCompared));
      if (bits & 0x04u) Set(ev.at(kEventLatched));
      if (bits & 0x40u) Set(ev.at(kEventBufferLatched));
    }
    for (int slot = 0; slot < kGroupSlots; ++slot) {
      if (groups & (1u << slot)) Set(c.group_events[slot]);
    }
    return true;
  });
}

void CylEventWatchThread(std::shared_ptr<WatchContext> ctx) {
  WatchContext& c = *ctx;
  std::vector<std::uint32_t> status(c.count > 0 ? c.count : 1);
  WatchLoop(c, [&] {
    std::fill(status.begin(), status.end(), 0u);
    if (Mvx_CYLCheckEvent(c.device, status.data(), c.count, kSliceMs) != 0) return false;
    for (std::uint32_t k = 0; k < c.count; ++k) {
      if ((status[k] & 0x03u) == 0) continue;
      if (k >= c.cyl_events.size() || !c.cyl_events[k]) {
        SetSystemErrorWord(ZEB_ERR_CYL_ID);  // a stroke of no configured cylinder
        return false;
      }
      c.cyl_events[k]->Set();
    }
    return true;
  });
}

std::shared_ptr<WatchContext> MotionContext(const MotionDevice& dev) {
  auto c = std::make_shared<WatchContext>();
  c->device = dev.handle();
  // The card reports its axes by their index on the card (PhyID).
  std::uint32_t count = dev.axis_count();
  for (const auto& [id, e] : dev.axes()) count = std::max<std::uint32_t>(count, e.phy_id + 1u);
  c->count = count;
  c->axis_events.resize(count);
  for (const auto& [id, e] : dev.axes()) c->axis_events[e.phy_id].assign(std::begin(e.events), std::end(e.events));
  for (int s = 0; s < kGroupSlots; ++s) c->group_events[s] = dev.group_events[s];
  return c;
}

std::shared_ptr<WatchContext> CylContext(const MotionDevice& dev) {
  auto c = std::make_shared<WatchContext>();
  c->device = dev.handle();
  std::uint32_t count = 0;
  for (const auto& [id, cyl] : dev.cylinders()) count = std::max<std::uint32_t>(count, cyl.index + 1u);
  c->count = count;
  c->cyl_events.resize(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint16_t id = 0;
    if (dev.FindCyl(static_cast<std::uint16_t>(k), &id) == 0) c->cyl_events[k] = dev.cylinders().at(id).event;
  }
  return c;
}

// False when the thread could not be started.
bool StartThread(std::vector<WatchSlot>* slots, MotionDevice* dev, std::shared_ptr<WatchContext> ctx,
                 void (*body)(std::shared_ptr<WatchContext>)) {
  try {
    WatchSlot s;
    s.context = ctx;
    s.device = dev;
    s.thread = std::thread(body, ctx);
    slots->push_back(std::move(s));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Waits up to the bound for the threads to end, joins those that did and
// leaves the others running with their cards kept open; false when any was
// left.
bool EndThreads(std::vector<WatchSlot>* slots) {
  Ends& e = TheEnds();
  {
    std::unique_lock<std::mutex> g(e.lock);
    e.changed.wait_for(g, kJoinBound, [&] {
      return std::all_of(slots->begin(), slots->end(), [](const WatchSlot& s) { return s.context->done.load(); });
    });
  }
  bool all = true;
  for (WatchSlot& s : *slots) {
    if (s.context->done.load()) {
      s.thread.join();
    } else {
      s.thread.detach();
      if (s.device != nullptr) s.device->keep_open = true;
      all = false;
    }
  }
  slots->clear();
  return all;
}

void SetDeviceEvents(const MotionDevice& dev) {
  for (const auto& [id, e] : dev.axes()) {
    for (const EventHandle& ev : e.events) Set(ev);
  }
  for (const EventHandle& ev : dev.group_events) Set(ev);
  for (const auto& [id, c] : dev.cylinders()) Set(c.event);
}

EventHandle MakeEvent(const std::string& name, std::uint16_t mode, platform::EventReset reset) {
  std::unique_ptr<platform::Event> e =
      mode == 0 ? platform::Event::CreateNamed(name, reset, false) : platform::Event::OpenNamed(name);
  if (e && mode == 0) e->Reset();
  return EventHandle(std::move(e));
}

// Waits for every event (all set at once, in groups of the most one wait
// takes), in slices, while the host lives. False on a failed wait or once
// the host is gone.
bool WaitForAll(const std::vector<platform::Event*>& events) {
  for (std::size_t from = 0; from < events.size(); from += platform::kMaxWaitEvents) {
    const std::size_t n = std::min(platform::kMaxWaitEvents, events.size() - from);
    for (std::size_t k = from; k < from + n; ++k) {
      if (events[k] == nullptr) return false;  // never opened: nothing would set it
    }
    for (;;) {
      const platform::WaitResult r = platform::WaitForEvents(events.data() + from, n, true, kSliceMs);
      if (r == platform::WaitResult::kSignaled) break;
      if (r == platform::WaitResult::kFailed || !HostAlive()) return false;
    }
  }
  return true;
}

std::uint32_t WaitForAllOrFail(const std::vector<platform::Event*>& events) {
  return WaitForAll(events) ? 0u : ZEB_ERR_EVENT_CHECK;
}

const AxisEntry* EntryOf(const MotionDevice& dev, std::uint16_t axis) {
  auto it = dev.axes().find(axis);
  return it == dev.axes().end() ? nullptr : &it->second;
}

std::vector<std::uint16_t> BaseAxes() {
  const BaseAxisList& list = Statements().base_axes;
  const int n = std::min<int>(list.count, kBaseAxisCapacity);
  std::vector<std::uint16_t> out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint16_t>(list.axes[i]));
  return out;
}

std::vector<std::uint16_t> BaseCylinders() {
  const CylBaseList& list = Statements().cyl_base;
  const int n = std::min<int>(list.count, kCylBaseCapacity);
  std::vector<std::uint16_t> out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint16_t>(list.cylinders[i]));
  return out;
}

// The event of the current group when a group exists (and, with moving_only,
// when its state read says it moves).
platform::Event* CurrentGroupEvent(bool moving_only) {
  CurrentGroupRef g;
  if (!GetCurrentGroup(&g) || g.device == nullptr || g.slot >= kGroupSlots) return nullptr;
  if (moving_only) {
    std::uint16_t state = 0;
    if (Mvx_GpGetState(g.handle, &state) != 0 || state == MVX_GP_STATE_READY || state == MVX_GP_STATE_ERROR_STOP) return nullptr;
  }
  return g.device->group_events[g.slot].get();
}

// The events of the base axes for a wait (moving_only: only axes whose state
// says the event is still to come) or a cancel.
std::vector<platform::Event*> BaseAxisEvents(std::uint16_t type, bool moving_only) {
  std::vector<platform::Event*> events;
  const int kind = KindOfType(type);
  if (kind < 0) return events;
  if (type == kWaitMotionDone) {
    if (platform::Event* g = CurrentGroupEvent(moving_only)) events.push_back(g);
  }
  for (std::uint16_t axis : BaseAxes()) {
    MotionDevice* dev = GetAxisDevice(axis);
    if (dev == nullptr) continue;
    if (moving_only) {
      std::uint16_t state = 0;
      if (dev->AxGetState(axis, &state) != 0) continue;
      const bool ended = type == kWaitMotionDone ? (state == MVX_AX_STATE_READY || state == MVX_AX_STATE_ERROR_STOP || state == MVX_AX_STATE_SYNC) : state == MVX_AX_STATE_ERROR_STOP;
      if (ended) continue;
    }
    const AxisEntry* e = EntryOf(*dev, axis);
    events.push_back(e != nullptr ? e->events[kind].get() : nullptr);
  }
  return events;
}

const CylinderEntry* CylOf(std::uint16_t cylinder) {
  MotionDevice* dev = GetCylDevice(cylinder);
  if (dev == nullptr) return nullptr;
  return &dev->cylinders().at(cylinder);
}

bool CylinderDone(std::uint32_t status) {
  return status == MVX_CYL_STATE_IDLE || status == MVX_CYL_STATE_FWD_END || status == MVX_CYL_STATE_BWD_END ||
         status == MVX_CYL_STATE_ALARM;
}

}  // namespace

std::string AxisEventName(int kind, std::uint32_t axis) {
  return std::string(kAxisEventPrefix[kind]) + std::to_string(axis);
}

std::string GroupEventName(std::uint32_t device_number, std::uint32_t slot) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Global\\MOTIONDONE_GP%08x_%u", device_number, slot);
  return buf;
}

std::string CylEventName(std::uint32_t cylinder) { return "Global\\MOTIONDONE_CYL" + std::to_string(cylinder); }

std::uint32_t CreateDeviceEvents(MotionDevice* dev, std::uint16_t mode) {
  if (dev == nullptr) {
    SetSystemErrorWord(ZEB_ERR_EVENT_CREATE);
    return ZEB_ERR_EVENT_CREATE;
  }
  for (auto& [axis, entry] : dev->axes_for_events()) {
    EventHandle made[kAxisEventKinds];
    for (int k = 0; k < kAxisEventKinds; ++k) {
      made[k] = MakeEvent(AxisEventName(k, axis), mode, platform::EventReset::kManual);
      if (!made[k]) {
        SetSystemErrorWord(ZEB_ERR_EVENT_CREATE);
        return ZEB_ERR_EVENT_CREATE;
      }
    }
    for (int k = 0; k < kAxisEventKinds; ++k) entry.events[k] = made[k];
  }
  for (std::uint32_t slot = 0; slot < kGroupSlots; ++slot) {
    EventHandle e = MakeEvent(GroupEventName(dev->device_number(), slot), mode, platform::EventReset::kAuto);
    if (!e) {
      SetSystemErrorWord(ZEB_ERR_EVENT_CREATE);
      return ZEB_ERR_EVENT_CREATE;
    }
    dev->group_events[slot] = e;
  }
  for (auto& [id, cyl] : dev->cylinders_for_events()) {
    EventHandle e = MakeEvent(CylEventName(id), mode, platform::EventReset::kManual);
    if (!e) {
      SetSystemErrorWord(ZEB_ERR_CYL_EVENT_CREATE);
      return ZEB_ERR_CYL_EVENT_CREATE;
    }
    cyl.event = e;
  }
  return 0;
}

std::uint32_t OpenDeviceEvents() {
  for (const auto& dev : MotionDevices()) {
    const std::uint32_t st = CreateDeviceEvents(dev.get(), 1);
    if (st != 0) return st;
  }
  return 0;
}

std::uint32_t StartEventWatchThreads() {
  SetDetailText(ErrorDetail::kEventInit, "Success.");
  for (const auto& dev : MotionDevices()) {
    const std::uint32_t st = CreateDeviceEvents(dev.get(), 0);
    if (st != 0) {
      SetDetailText(ErrorDetail::kEventInit, "Created event fail, errCode = " + HexCode(st));
      return st;
    }
  }
  for (const auto& owned : MotionDevices()) {
    MotionDevice* dev = owned.get();
    std::uint32_t st = dev->EnableMotionEvents();
    if (st != 0) {
      SetDetailText(ErrorDetail::kEventInit, dev->name() + " ax event, errCode = " + HexCode(st));
      SetSystemErrorWord(st);
      return st;
    }
    if (!StartThread(&g_motion_threads, dev, MotionContext(*dev), &MotionEventWatchThread)) {
      SetDetailText(ErrorDetail::kEventInit, dev->name() + "created EThread Failed");
      SetSystemErrorWord(ZEB_ERR_EVENT_THREAD_CREATE);
      return ZEB_ERR_EVENT_THREAD_CREATE;
    }
    if (dev->cyl_count() == 0) continue;
    st = dev->EnableCylEvents();
    if (st != 0) {
      SetDetailText(ErrorDetail::kEventInit, dev->name() + " cyl event, errCode = " + HexCode(st));
      SetSystemErrorWord(st);
      return st;
    }
    if (!StartThread(&g_cyl_threads, dev, CylContext(*dev), &CylEventWatchThread)) {
      SetDetailText(ErrorDetail::kEventInit, dev->name() + "created CylEThread Failed!");
      SetSystemErrorWord(ZEB_ERR_CYL_EVENT_THREAD);
      return ZEB_ERR_CYL_EVENT_THREAD;
    }
  }
  return 0;
}

std::uint32_t StopEventWatchThreads() {
  for (WatchSlot& s : g_motion_threads) s.context->stop = true;
  for (WatchSlot& s : g_cyl_threads) s.context->stop = true;
  // A failed cancel (a card service that is gone) is recorded and answered
  // at the end: the threads end by their time-outs all the same, and the
  // reset must go on, or the host could never reset or start again.
  std::uint32_t failed = 0;
  for (const auto& dev : MotionDevices()) {
    const std::uint32_t st = Mvx_CancelCheckEvent(dev->handle());
    if (st != 0) {
      SetSystemErrorWord(st);
      if (failed == 0) failed = st;
    }
    SetDeviceEvents(*dev);
  }
  if (!g_motion_threads.empty() && !EndThreads(&g_motion_threads)) SetSystemErrorWord(ZEB_ERR_EVENT_THREAD_CLOSE);
  if (!g_cyl_threads.empty() && !EndThreads(&g_cyl_threads)) SetSystemErrorWord(ZEB_ERR_CYL_EVENT_THREAD_CLOSE);
  return failed;
}

std::uint32_t WaitMotionEvent(std::uint16_t axis, std::uint16_t type) {
  if ((axis & kBaseListBit) == 0) {
    MotionDevice* dev = GetAxisDevice(axis);
    if (dev == nullptr) return ZEB_ERR_NO_CARD;
    const int kind = KindOfType(type);
    if (kind < 0) return 0;
    if (type == kWaitMotionDone) {
      std::uint16_t state = 0;
      const std::uint32_t st = dev->AxGetState(axis, &state);
      if (st != 0) {
        SetAxisError(axis, st);
        ReportMvxError(st);
        return st;
      }
      if (state == MVX_AX_STATE_READY || state == MVX_AX_STATE_ERROR_STOP) return 0;
    }
    const AxisEntry* e = EntryOf(*dev, axis);
    return WaitForAllOrFail({e != nullptr ? e->events[kind].get() : nullptr});
  }
  const std::vector<platform::Event*> events = BaseAxisEvents(type, true);
  if (events.empty()) return 0;
  return WaitForAllOrFail(events);
}

std::uint32_t WaitForEvent(const EventHandle& event) { return WaitForAllOrFail({event.get()}); }

std::uint32_t WaitCylEvent(std::uint16_t cylinder) {
  if ((cylinder & kBaseListBit) == 0) {
    const CylinderEntry* c = CylOf(cylinder);
    if (c == nullptr) return ZEB_ERR_NO_CARD;
    std::uint32_t status = 0;
    const std::uint32_t st = Mvx_CYLStatus(c->handle, &status);
    if (st != 0) return st;
    if (CylinderDone(status)) return 0;
    return WaitForAllOrFail({c->event.get()});
  }
  std::vector<platform::Event*> events;
  for (std::uint16_t id : BaseCylinders()) {
    const CylinderEntry* c = CylOf(id);
    if (c == nullptr) continue;
    std::uint32_t status = 0;
    if (Mvx_CYLStatus(c->handle, &status) != 0 || CylinderDone(status)) continue;
    events.push_back(c->event.get());
  }
  if (events.empty()) return 0;
  return WaitForAllOrFail(events);
}

std::uint32_t Wait(std::uint16_t target, std::uint16_t type) {
  // Only the host's watch threads set the events: with no host (gone,
  // never there, or its runtime reset), or in a process without the
  // segment, nothing would end a wait, and a wait that answered 0 would say
  // that motions ended which never began.
  const bool attached = SegmentBase() != nullptr;
  const bool served = attached && HostAlive();
  std::uint32_t st = ZEB_ERR_EVENT_CHECK;
  if (served) {
    if (type == kWaitCylinder) return WaitCylEvent(target);
    st = WaitMotionEvent(target, type);
  }
  if (st == 0) return 0;
  // A wait on one axis fails that axis, not the base list; a wait that no
  // host serves fails the system error word too, the one word a process
  // without the segment has.
  if (!served) SetSystemErrorWord(st);
  if (attached && type != kWaitCylinder) {
    if (target & kBaseListBit) {
      SetBaseAxesError(st);
    } else {
      SetAxisError(target, st);
    }
  }
  ReportMvxError(st);
  return st;
}

void CancelCylWait(std::uint16_t cylinder) {
  if ((cylinder & kBaseListBit) == 0) {
    if (const CylinderEntry* c = CylOf(cylinder)) Set(c->event);
    return;
  }
  for (std::uint16_t id : BaseCylinders()) {
    if (const CylinderEntry* c = CylOf(id)) Set(c->event);
  }
}

void CancelWait(std::uint16_t target, std::uint16_t type) {
  if (type == kWaitCylinder) {
    CancelCylWait(target);
    return;
  }
  if ((target & kBaseListBit) == 0) {
    MotionDevice* dev = GetAxisDevice(target);
    if (dev == nullptr) {
      SetAxisError(target, ZEB_ERR_NO_CARD);
      ReportMvxError(ZEB_ERR_NO_CARD);
      return;
    }
    const int kind = KindOfType(type);
    const AxisEntry* e = EntryOf(*dev, target);
    if (kind >= 0 && e != nullptr) Set(e->events[kind]);
    return;
  }
  for (platform::Event* e : BaseAxisEvents(type, false)) {
    if (e != nullptr) e->Set();
  }
}

void ResetGroupEvents(MotionDevice* dev) {
  if (dev == nullptr) return;
  for (std::uint16_t axis : BaseAxes()) {
    const AxisEntry* e = EntryOf(*dev, axis);
    if (e == nullptr) continue;
    for (const EventHandle& ev : e->events) {
      if (ev) ev->Reset();
    }
  }
  CurrentGroupRef g;
  if (GetCurrentGroup(&g) && g.slot < kGroupSlots && dev->group_events[g.slot]) dev->group_events[g.slot]->Reset();
}

}  // namespace zeb

extern "C" {

ZEB_EXPORT uint32_t ZBAS_WAIT(uint16_t target, uint16_t type) {
  try {
    return zeb::Wait(target, type);
  } catch (...) {
    return ZEB_ERR_EVENT_CHECK;
  }
}

ZEB_EXPORT void ZBAS_CancelWait(uint16_t target, uint16_t type) {
  try {
    zeb::CancelWait(target, type);
  } catch (...) {
  }
}

}  // extern "C"
