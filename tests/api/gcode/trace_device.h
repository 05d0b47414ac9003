#pragma once
// A scripted motion device for G-code systems: every call of the motion API
// table appends one trace line ("AxOpen 2", "GetProperty 217"), answers
// come from the script, and the job thread's sleep can be held to play a
// thread that does not come round.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/gcode/gm_motion_api.h"
#include "mvx/error_codes.h"
#include "mvx/properties.h"

namespace gcodetest {

struct TraceDevice {
  std::uint32_t axisCount = 4;
  MvxErrorCode axisCountResult = MVX_SUCCESS;
  MvxErrorCode result217 = MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  std::uint32_t entries217[16] = {};
  std::uint32_t features = 0;
  // Call name and argument ("AxOpen 2", "AxClose 1") -> the answer.
  std::map<std::string, MvxErrorCode> failures;

  std::mutex mu;
  std::vector<std::string> trace;
  std::condition_variable cv;
  bool holdSleep = false;
  std::atomic<int> sleepsHeld{0};

  // Handles: bytes of these arrays.
  char device = 0;
  char axes[256] = {};
  char robot = 0;
  char group = 0;

  MvxHandle Device() { return &device; }
  int AxisOf(MvxHandle h) const { return static_cast<int>(static_cast<const char*>(h) - axes); }

  MvxErrorCode Record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mu);
    trace.push_back(call);
    auto it = failures.find(call);
    return it == failures.end() ? MVX_SUCCESS : it->second;
  }
  std::vector<std::string> Trace() {
    std::lock_guard<std::mutex> lock(mu);
    return trace;
  }
  void ClearTrace() {
    std::lock_guard<std::mutex> lock(mu);
    trace.clear();
  }
  void HoldSleep(bool hold) {
    std::lock_guard<std::mutex> lock(mu);
    holdSleep = hold;
    cv.notify_all();
  }
};

inline TraceDevice*& Current() {
  static TraceDevice* d = nullptr;
  return d;
}

namespace fake {

inline MvxErrorCode GetProperty(MvxHandle, uint32_t id, void* buf, uint32_t* len) {
  TraceDevice& d = *Current();
  MvxErrorCode rc = d.Record("GetProperty " + std::to_string(id));
  if (rc != MVX_SUCCESS) return rc;
  if (id == MVX_PROP_DEV_AXIS_COUNT) {
    if (d.axisCountResult != MVX_SUCCESS) return d.axisCountResult;
    std::memcpy(buf, &d.axisCount, 4);
  } else if (id == MVX_PROP_DEV_PARAM_217) {
    if (d.result217 != MVX_SUCCESS) return d.result217;
    std::memcpy(buf, d.entries217, *len < sizeof d.entries217 ? *len : sizeof d.entries217);
  } else if (id == MVX_PROP_DEV_MOTION_FEATURE_FLAGS) {
    std::memcpy(buf, &d.features, 4);
  }
  return MVX_SUCCESS;
}
inline MvxErrorCode AxOpen(MvxHandle, uint16_t n, MvxHandle* out) {
  TraceDevice& d = *Current();
  MvxErrorCode rc = d.Record("AxOpen " + std::to_string(n));
  if (rc == MVX_SUCCESS) *out = &d.axes[n];
  return rc;
}
inline MvxErrorCode AxClose(MvxHandle* h) {
  TraceDevice& d = *Current();
  MvxErrorCode rc = d.Record("AxClose " + std::to_string(d.AxisOf(*h)));
  if (rc == MVX_SUCCESS) *h = nullptr;
  return rc;
}
inline MvxErrorCode AxGetCmdPosition(MvxHandle h, double* p) {
  *p = 0.0;
  return Current()->Record("AxGetCmdPosition " + std::to_string(Current()->AxisOf(h)));
}
inline MvxErrorCode AxGetState(MvxHandle h, uint16_t* s) {
  *s = 1;
  return Current()->Record("AxGetState " + std::to_string(Current()->AxisOf(h)));
}
inline MvxErrorCode RbOpen(MvxHandle, MvxHandle* out) {
  MvxErrorCode rc = Current()->Record("RbOpen");
  if (rc == MVX_SUCCESS) *out = &Current()->robot;
  return rc;
}
inline MvxErrorCode RbClose(MvxHandle* h) {
  MvxErrorCode rc = Current()->Record("RbClose");
  if (rc == MVX_SUCCESS) *h = nullptr;
  return rc;
}
inline MvxErrorCode RbGetCmdPosition(MvxHandle, double* p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) p[i] = 0.0;
  return Current()->Record("RbGetCmdPosition " + std::to_string(n));
}
inline MvxErrorCode GpClose(MvxHandle* h) {
  MvxErrorCode rc = Current()->Record("GpClose");
  if (rc == MVX_SUCCESS) *h = nullptr;
  return rc;
}
inline MvxErrorCode GpGetCmdVel(MvxHandle, double* v) {
  *v = 0.0;
  return Current()->Record("GpGetCmdVel");
}
inline MvxErrorCode RbGetCmdVel(MvxHandle, double* v) {
  *v = 0.0;
  return Current()->Record("RbGetCmdVel");
}
inline void SleepMs(std::uint32_t ms) {
  TraceDevice& d = *Current();
  {
    std::unique_lock<std::mutex> lock(d.mu);
    if (d.holdSleep) {
      ++d.sleepsHeld;
      d.cv.wait(lock, [&] { return !d.holdSleep; });
      --d.sleepsHeld;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
inline std::uint32_t TickMs() {
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace fake

inline const mvx::gcode::GMMotionApi kTraceApi = {
    fake::GetProperty, fake::AxOpen,  fake::AxClose,          fake::AxGetCmdPosition, fake::AxGetState,
    fake::RbOpen,      fake::RbClose, fake::RbGetCmdPosition, fake::GpClose,          fake::GpGetCmdVel,
    fake::RbGetCmdVel, fake::SleepMs, fake::TickMs,
};

// A test fixture's device: current for systems opened while it lives.
class ScopedTraceDevice {
 public:
  ScopedTraceDevice() {
    Current() = &dev;
    mvx::gcode::GMUseMotionApi(&kTraceApi);
  }
  ~ScopedTraceDevice() {
    dev.HoldSleep(false);
    mvx::gcode::GMUseMotionApi(nullptr);
    Current() = nullptr;
  }
  TraceDevice dev;
};

}  // namespace gcodetest
