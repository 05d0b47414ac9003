#pragma once
// A scripted motion device for G-code systems: every call of the motion API
// table appends one trace line ("AxOpen 2", "GpAddPath 7 0 10 0 (1,2,3)"),
// answers come from the script and from a small model of the device (axes
// that reach their targets, one group and one robot with a path buffer),
// and the job thread's sleep can be held to play a thread that does not come
// round. By default every motion completes at once; a move can instead stay
// busy for a number of state reads, and a started path execute one entry
// per number of status reads. With the fake clock, sleeps advance a counter
// instead of the time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/gcode/gm_motion_api.h"
#include "api/gcode/gm_system.h"
#include "mvx/error_codes.h"
#include "mvx/gcode.h"
#include "mvx/properties.h"
#include "mvx/states.h"

namespace gcodetest {

inline std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

inline std::string List(const double* v, std::uint32_t n) {
  std::string s = "(";
  for (std::uint32_t i = 0; i < n; ++i) s += (i ? "," : "") + Num(v[i]);
  return s + ")";
}

// A group or the robot: members, state, a direct move in progress, and the
// path buffer (entries numbered from 1 since the last reset).
struct GroupModel {
  bool open = false;
  std::vector<int> members;
  std::uint16_t state = MVX_GP_STATE_READY;
  int busyReads = 0;  // state reads left of a direct move
  bool paused = false;
  std::vector<double> moveEnd;
  std::vector<std::vector<double>> entries;
  std::uint64_t started = 0, executed = 0;
  int readsLeft = 0;  // status reads until the next entry is done
  bool running = false;
};

struct TraceDevice {
  std::uint32_t axisCount = 4;
  MvxErrorCode axisCountResult = MVX_SUCCESS;
  MvxErrorCode result217 = MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  std::uint32_t entries217[16] = {};
  std::uint32_t features = 0;
  // Call key ("AxOpen 2", "AxClose 1", "GpMovePath") -> the answer.
  std::map<std::string, MvxErrorCode> failures;
  // Property values GetProperty answers (doubles), by id.
  std::map<std::uint32_t, double> properties;
  // State reads a single-axis move stays busy; status reads per path entry
  // once the path runs (0: at once); state reads a group move stays busy.
  int moveReads = 0;
  int pathReads = 0;
  int groupMoveReads = 0;
  std::uint32_t pathCapacity = 1000;
  // Forced axis states (an axis moved by someone else), by axis, and a
  // forced group state (-1: none).
  std::map<int, std::uint16_t> forcedStates;
  int forcedGroupState = -1;
  // Last errors by handle key ("axis 1", "group", "robot", "device").
  std::map<std::string, std::uint32_t> lastErrors;
  // Reads (states, positions, statuses, properties read) are traced too.
  bool traceReads = true;
  // Appended to every trace line (the system's reported state, say).
  std::function<std::string()> annotate;
  // When the call with this key is made for the n-th time, run the action
  // (on the calling thread, after the call is traced).
  struct Hook {
    std::string key;
    int nth;
    std::function<void()> action;
    int seen = 0;
  };
  std::vector<Hook> hooks;
  // Each traced call and each sleep is a step; onStep runs at each one with
  // its number (counted from 1 since steps was last set to 0), on the
  // calling thread, after a call is traced and before a sleep is taken.
  std::atomic<std::uint64_t> steps{0};
  std::function<void(std::uint64_t)> onStep;
  void Step() {
    std::function<void(std::uint64_t)> f;
    {
      std::lock_guard<std::mutex> lock(mu);
      f = onStep;
    }
    const std::uint64_t n = ++steps;
    if (f) f(n);
  }
  bool fakeClock = false;
  std::atomic<std::uint32_t> now{1000};
  // How long a sleep really lasts under the fake clock.
  std::uint32_t fakeSleepUs = 20;
  // Off: nothing is traced at all (benchmarks).
  bool record = true;
  // Digital inputs by key ("ax1 2", "dev 3"): levels from a tick on, in
  // rising ticks; an input reads 0 before its first entry.
  std::map<std::string, std::vector<std::pair<std::uint32_t, std::uint8_t>>> inputs;
  std::uint8_t Input(const std::string& key) {
    std::uint8_t level = 0;
    auto it = inputs.find(key);
    if (it == inputs.end()) return 0;
    for (auto [from, v] : it->second) {
      if (static_cast<std::int32_t>(now.load() - from) >= 0) level = v;
    }
    return level;
  }

  std::mutex mu;
  std::vector<std::string> trace;
  // The row count of each GpAddPathRows call.
  std::vector<std::uint32_t> rowCalls;
  std::condition_variable cv;
  bool holdSleep = false;
  std::atomic<int> sleepsHeld{0};

  // Handles: bytes of these arrays.
  char device = 0;
  char axes[256] = {};
  char robot = 0;
  char group = 0;

  // The model.
  double pos[256] = {};
  double target[256] = {};
  int busy[256] = {};
  std::map<int, double> armed;  // armed absolute simultaneous-start targets
  GroupModel gp, rb;

  MvxHandle Device() { return &device; }
  int AxisOf(MvxHandle h) const { return static_cast<int>(static_cast<const char*>(h) - axes); }
  bool IsRobot(MvxHandle h) const { return h == &robot; }
  GroupModel& Model(MvxHandle h) { return IsRobot(h) ? rb : gp; }
  std::string GroupName(MvxHandle h) const { return IsRobot(h) ? "Rb" : "Gp"; }

  MvxErrorCode Record(const std::string& key, const std::string& detail = "", bool read = false) {
    std::vector<std::function<void()>> run;
    MvxErrorCode rc = MVX_SUCCESS;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (record && (!read || traceReads)) {
        std::string line = detail.empty() ? key : key + " " + detail;
        if (annotate) line += annotate();
        trace.push_back(line);
      }
      auto it = failures.find(key);
      rc = it == failures.end() ? MVX_SUCCESS : it->second;
      for (Hook& h : hooks) {
        if (h.key == key && ++h.seen == h.nth) run.push_back(h.action);
      }
    }
    for (auto& f : run) f();
    Step();
    return rc;
  }
  std::vector<std::string> Trace() {
    std::lock_guard<std::mutex> lock(mu);
    return trace;
  }
  void ClearTrace() {
    std::lock_guard<std::mutex> lock(mu);
    trace.clear();
    rowCalls.clear();
  }
  void HoldSleep(bool hold) {
    std::lock_guard<std::mutex> lock(mu);
    holdSleep = hold;
    cv.notify_all();
  }

  // ---- the model's steps ----
  bool InGroupMotion(int axis) {
    for (GroupModel* g : {&gp, &rb}) {
      if (g->state == MVX_GP_STATE_READY || g->state == MVX_GP_STATE_DISABLED) continue;
      for (int m : g->members) {
        if (m == axis) return true;
      }
    }
    return false;
  }
  std::uint16_t AxisState(int a) {
    auto f = forcedStates.find(a);
    if (f != forcedStates.end()) return f->second;
    if (InGroupMotion(a)) return 7;
    if (busy[a] > 0) {
      if (--busy[a] == 0) pos[a] = target[a];
      return busy[a] > 0 ? 5 : 1;
    }
    return 1;
  }
  void FinishMove(GroupModel& g) {
    for (std::size_t i = 0; i < g.members.size() && i < g.moveEnd.size(); ++i) pos[g.members[i]] = g.moveEnd[i];
    g.state = MVX_GP_STATE_READY;
  }
  std::uint16_t GroupState(GroupModel& g) {
    if (&g == &gp && forcedGroupState >= 0) return static_cast<std::uint16_t>(forcedGroupState);
    if (g.state == MVX_GP_STATE_MOTION && !g.paused && g.busyReads > 0 && --g.busyReads == 0) FinishMove(g);
    if (g.paused) return 7;
    return g.state;
  }
  void ExecuteEntry(GroupModel& g) {
    const std::vector<double>& e = g.entries[g.executed];
    for (std::size_t i = 0; i < g.members.size() && i < e.size(); ++i) pos[g.members[i]] = e[i];
    ++g.executed;
  }
  void StartPath(GroupModel& g) {
    g.started = g.entries.size();
    if (pathReads == 0) {
      while (g.executed < g.started) ExecuteEntry(g);
      g.state = MVX_GP_STATE_READY;
      return;
    }
    if (g.executed < g.started) {
      g.state = MVX_GP_STATE_PATH;
      g.readsLeft = pathReads;
    }
  }
  void StepPath(GroupModel& g) {
    if (g.state != MVX_GP_STATE_PATH || g.paused) return;
    if (--g.readsLeft > 0) return;
    ExecuteEntry(g);
    g.readsLeft = pathReads;
    if (g.executed >= g.started) g.state = MVX_GP_STATE_READY;
  }
  void ResetPath(GroupModel& g) {
    g.entries.clear();
    g.started = g.executed = 0;
    if (g.state == MVX_GP_STATE_PATH) g.state = MVX_GP_STATE_READY;
  }
};

inline TraceDevice*& Current() {
  static TraceDevice* d = nullptr;
  return d;
}

namespace fake {

inline TraceDevice& D() { return *Current(); }
inline std::string AxKey(const char* name, MvxHandle h) { return std::string(name) + " " + std::to_string(D().AxisOf(h)); }

inline MvxErrorCode GetProperty(MvxHandle h, uint32_t id, void* buf, uint32_t* len) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record("GetProperty " + std::to_string(id), "", h != &d.device);
  if (rc != MVX_SUCCESS) return rc;
  if (id == MVX_PROP_DEV_AXIS_COUNT && h == &d.device) {
    if (d.axisCountResult != MVX_SUCCESS) return d.axisCountResult;
    std::memcpy(buf, &d.axisCount, 4);
  } else if (id == MVX_PROP_DEV_PARAM_217) {
    if (d.result217 != MVX_SUCCESS) return d.result217;
    std::memcpy(buf, d.entries217, *len < sizeof d.entries217 ? *len : sizeof d.entries217);
  } else if (id == MVX_PROP_DEV_MOTION_FEATURE_FLAGS && h == &d.device) {
    std::memcpy(buf, &d.features, 4);
  } else if (*len == 8) {
    auto it = d.properties.find(id);
    const double v = it == d.properties.end() ? 0.0 : it->second;
    std::memcpy(buf, &v, 8);
  }
  return MVX_SUCCESS;
}
inline std::string HandleName(MvxHandle h) {
  TraceDevice& d = D();
  if (h == &d.device) return "dev";
  if (h == &d.group) return "gp";
  if (h == &d.robot) return "rb";
  return "ax" + std::to_string(d.AxisOf(h));
}
inline MvxErrorCode SetProperty(MvxHandle h, uint32_t id, const void* buf, uint32_t len) {
  std::string v;
  if (len == 8) {
    double x;
    std::memcpy(&x, buf, 8);
    v = Num(x);
  } else {
    std::uint32_t x = 0;
    std::memcpy(&x, buf, len < 4 ? len : 4);
    v = std::to_string(x);
  }
  return D().Record("SetProperty " + HandleName(h) + " " + std::to_string(id), v);
}
inline MvxErrorCode GetLastError(MvxHandle h) {
  TraceDevice& d = D();
  const std::string key = HandleName(h);
  (void)d.Record("GetLastError " + key, "", true);
  auto it = d.lastErrors.find(key);
  return it == d.lastErrors.end() ? 0u : it->second;
}
inline MvxErrorCode AxOpen(MvxHandle, uint16_t n, MvxHandle* out) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record("AxOpen " + std::to_string(n));
  if (rc == MVX_SUCCESS) *out = &d.axes[n];
  return rc;
}
inline MvxErrorCode AxClose(MvxHandle* h) {
  MvxErrorCode rc = D().Record(AxKey("AxClose", *h));
  if (rc == MVX_SUCCESS) *h = nullptr;
  return rc;
}
inline MvxErrorCode AxGetCmdPosition(MvxHandle h, double* p) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record(AxKey("AxGetCmdPosition", h), "", true);
  std::lock_guard<std::mutex> lock(d.mu);
  *p = d.pos[d.AxisOf(h)];
  return rc;
}
inline MvxErrorCode AxGetState(MvxHandle h, uint16_t* s) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record(AxKey("AxGetState", h), "", true);
  std::lock_guard<std::mutex> lock(d.mu);
  *s = d.AxisState(d.AxisOf(h));
  return rc;
}
inline MvxErrorCode AxMoveAbs(MvxHandle h, double p) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record(AxKey("AxMoveAbs", h), Num(p));
  if (rc != MVX_SUCCESS) return rc;
  std::lock_guard<std::mutex> lock(d.mu);
  const int a = d.AxisOf(h);
  d.target[a] = p;
  d.busy[a] = d.moveReads;
  if (d.moveReads == 0) d.pos[a] = p;
  return rc;
}
// A stop leaves the axis halfway to its target.
inline MvxErrorCode AxStop(const char* name, MvxHandle h) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record(AxKey(name, h));
  std::lock_guard<std::mutex> lock(d.mu);
  const int a = d.AxisOf(h);
  if (d.busy[a] > 0) d.pos[a] = (d.pos[a] + d.target[a]) / 2;
  d.busy[a] = 0;
  return rc;
}
inline MvxErrorCode AxStopDec(MvxHandle h) { return AxStop("AxStopDec", h); }
inline MvxErrorCode AxStopEmg(MvxHandle h) { return AxStop("AxStopEmg", h); }
inline MvxErrorCode AxResetError(MvxHandle h) { return D().Record(AxKey("AxResetError", h)); }
inline MvxErrorCode AxChangeVel(MvxHandle h, double v) { return D().Record(AxKey("AxChangeVel", h), Num(v)); }
inline MvxErrorCode RbOpen(MvxHandle, MvxHandle* out) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record("RbOpen");
  if (rc == MVX_SUCCESS) {
    *out = &d.robot;
    d.rb.open = true;
    d.rb.members = {0, 1, 2, 3};
  }
  return rc;
}
inline MvxErrorCode RbClose(MvxHandle* h) {
  MvxErrorCode rc = D().Record("RbClose");
  if (rc == MVX_SUCCESS) *h = nullptr;
  return rc;
}
inline MvxErrorCode RbGetCmdPosition(MvxHandle, double* p, uint32_t n) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record("RbGetCmdPosition " + std::to_string(n), "", true);
  std::lock_guard<std::mutex> lock(d.mu);
  for (uint32_t i = 0; i < n; ++i) p[i] = d.pos[i];
  return rc;
}
inline MvxErrorCode GpAddAxis(MvxHandle* g, MvxHandle ax) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record(AxKey("GpAddAxis", ax), *g ? "" : "new");
  if (rc != MVX_SUCCESS) return rc;
  std::lock_guard<std::mutex> lock(d.mu);
  *g = &d.group;
  d.gp.open = true;
  // As on the card, members stand in axis order, whatever order they came in.
  auto& m = d.gp.members;
  m.insert(std::upper_bound(m.begin(), m.end(), d.AxisOf(ax)), d.AxisOf(ax));
  return rc;
}
inline MvxErrorCode GpRemAxis(MvxHandle, MvxHandle ax) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record(AxKey("GpRemAxis", ax));
  if (rc != MVX_SUCCESS) return rc;
  std::lock_guard<std::mutex> lock(d.mu);
  auto& m = d.gp.members;
  for (auto it = m.begin(); it != m.end(); ++it) {
    if (*it == d.AxisOf(ax)) {
      m.erase(it);
      break;
    }
  }
  return rc;
}
inline MvxErrorCode GpClose(MvxHandle* h) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record("GpClose");
  if (rc == MVX_SUCCESS) {
    *h = nullptr;
    std::lock_guard<std::mutex> lock(d.mu);
    d.gp = GroupModel();
  }
  return rc;
}
inline MvxErrorCode GetGroupState(MvxHandle h, uint16_t* s) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record(d.GroupName(h) + "GetState", "", true);
  std::lock_guard<std::mutex> lock(d.mu);
  *s = d.GroupState(d.Model(h));
  return rc;
}
inline MvxErrorCode GroupCall(const char* name, MvxHandle h, const std::string& detail = "") {
  return D().Record(D().GroupName(h) + name, detail);
}
inline MvxErrorCode GroupMove(const char* name, MvxHandle h, const double* centre, const double* end, uint32_t* n,
                              int direction) {
  TraceDevice& d = D();
  std::string detail = (centre ? List(centre, *n) + " " : "") + List(end, *n);
  if (direction >= 0) detail += " " + std::to_string(direction);
  MvxErrorCode rc = d.Record(d.GroupName(h) + name, detail);
  if (rc != MVX_SUCCESS) return rc;
  std::lock_guard<std::mutex> lock(d.mu);
  GroupModel& g = d.Model(h);
  g.moveEnd.assign(end, end + *n);
  g.busyReads = d.groupMoveReads;
  g.state = MVX_GP_STATE_MOTION;
  if (d.groupMoveReads == 0) d.FinishMove(g);
  return rc;
}
inline MvxErrorCode GpMoveLinearAbs(MvxHandle h, const double* p, uint32_t* n) {
  return GroupMove("MoveLinearAbs", h, nullptr, p, n, -1);
}
inline MvxErrorCode GpMoveDirectAbs(MvxHandle h, const double* p, uint32_t* n) {
  return GroupMove("MoveDirectAbs", h, nullptr, p, n, -1);
}
inline MvxErrorCode GpMoveCircularAbs(MvxHandle h, const double* c, const double* e, uint32_t* n, uint16_t dir) {
  return GroupMove("MoveCircularAbs", h, c, e, n, dir);
}
inline MvxErrorCode GpMoveCircularAbs_3P(MvxHandle h, const double* c, const double* e, uint32_t* n, uint16_t dir) {
  return GroupMove("MoveCircularAbs_3P", h, c, e, n, dir);
}
inline MvxErrorCode RbMoveDirectAbs(MvxHandle h, const double* p, uint32_t* n) {
  return GroupMove("MoveDirectAbs", h, nullptr, p, n, -1);
}
inline MvxErrorCode RbMoveLinearAbs(MvxHandle h, double* p, uint32_t* n) {
  return GroupMove("MoveLinearAbs", h, nullptr, p, n, -1);
}
inline MvxErrorCode RbMoveArcAbs(MvxHandle h, const double* c, const double* e, uint32_t* n, uint16_t dir) {
  return GroupMove("MoveArcAbs", h, c, e, n, dir);
}
inline MvxErrorCode RbMoveArcAbs_3P(MvxHandle h, const double* c, const double* e, uint32_t* n, uint16_t dir) {
  return GroupMove("MoveArcAbs_3P", h, c, e, n, dir);
}
inline MvxErrorCode AddPath(MvxHandle h, uint16_t cmd, uint16_t mode, double fh, double fl, const double* e,
                            const double* c, uint32_t* n) {
  TraceDevice& d = D();
  std::string detail = std::to_string(cmd) + " " + std::to_string(mode) + " " + Num(fh) + " " + Num(fl) + " " +
                       List(e, *n) + (c ? " " + List(c, *n) : "");
  MvxErrorCode rc = d.Record(d.GroupName(h) + "AddPath", detail);
  if (rc != MVX_SUCCESS) return rc;
  std::lock_guard<std::mutex> lock(d.mu);
  d.Model(h).entries.emplace_back(e, e + *n);
  return rc;
}
// Each row is traced and answered as the add of one entry ("GpAddPath
// ..."), with as many values as the call of one row passes: the members, or
// three at most for an arc. The call's row count is kept in rowCalls.
inline MvxErrorCode AddPathRows(MvxHandle h, const MvxPathRow* rows, uint32_t count, uint32_t* added) {
  TraceDevice& d = D();
  *added = 0;
  std::uint32_t members = 0;
  {
    std::lock_guard<std::mutex> lock(d.mu);
    d.rowCalls.push_back(count);
    members = static_cast<std::uint32_t>(d.Model(h).members.size());
  }
  for (std::uint32_t k = 0; k < count; ++k) {
    const MvxPathRow& r = rows[k];
    const bool arc = r.command == 3 || r.command == 4 || r.command == 86 || r.command == 88;
    std::uint32_t n = arc ? std::min(members, 3u) : members;
    const MvxErrorCode rc =
        AddPath(h, r.command, r.move_mode, r.high_velocity, r.low_velocity, r.end, arc ? r.centre : nullptr, &n);
    if (rc != MVX_SUCCESS) return rc;
    ++*added;
  }
  return MVX_SUCCESS;
}
inline MvxErrorCode ResetPath(MvxHandle* h) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record(d.GroupName(*h) + "ResetPath");
  if (rc != MVX_SUCCESS) return rc;
  std::lock_guard<std::mutex> lock(d.mu);
  d.ResetPath(d.Model(*h));
  return rc;
}
inline MvxErrorCode MovePath(MvxHandle h, uint64_t) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record(d.GroupName(h) + "MovePath");
  if (rc != MVX_SUCCESS) return rc;
  std::lock_guard<std::mutex> lock(d.mu);
  d.StartPath(d.Model(h));
  return rc;
}
inline MvxErrorCode GetPathStatus(MvxHandle h, uint32_t* current, uint32_t* command, uint32_t* waiting,
                                  uint32_t* free) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record(d.GroupName(h) + "GetPathStatus", "", true);
  if (rc != MVX_SUCCESS) return rc;
  std::lock_guard<std::mutex> lock(d.mu);
  GroupModel& g = d.Model(h);
  d.StepPath(g);
  const std::uint64_t added = g.entries.size();
  *current = static_cast<uint32_t>(g.state == MVX_GP_STATE_PATH ? g.executed + 1 : g.executed);
  *command = 0;
  *waiting = static_cast<uint32_t>(added - g.started);
  const std::uint64_t held = added - g.executed;
  *free = held >= d.pathCapacity ? 0 : static_cast<uint32_t>(d.pathCapacity - held);
  return rc;
}
inline MvxErrorCode Stop(const char* name, MvxHandle h) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record(d.GroupName(h) + name);
  std::lock_guard<std::mutex> lock(d.mu);
  GroupModel& g = d.Model(h);
  g.state = MVX_GP_STATE_READY;
  g.paused = false;
  g.busyReads = 0;
  g.started = g.executed = g.entries.size();
  return rc;
}
inline MvxErrorCode GpStopDec(MvxHandle h) { return Stop("StopDec", h); }
inline MvxErrorCode GpStopEmg(MvxHandle h) { return Stop("StopEmg", h); }
inline MvxErrorCode Pause(MvxHandle h) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record(d.GroupName(h) + "PauseMotion");
  std::lock_guard<std::mutex> lock(d.mu);
  d.Model(h).paused = true;
  return rc;
}
inline MvxErrorCode Resume(MvxHandle h) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record(d.GroupName(h) + "ResumeMotion");
  std::lock_guard<std::mutex> lock(d.mu);
  // A refused resume moves nothing.
  if (rc == MVX_SUCCESS) d.Model(h).paused = false;
  return rc;
}
inline MvxErrorCode ChangeVel(MvxHandle h, double v) { return GroupCall("ChangeVel", h, Num(v)); }
inline MvxErrorCode ResetError(MvxHandle h) {
  TraceDevice& d = D();
  MvxErrorCode rc = GroupCall("ResetError", h);
  std::lock_guard<std::mutex> lock(d.mu);
  if (h == &d.group && d.forcedGroupState == MVX_GP_STATE_ERROR_STOP) d.forcedGroupState = -1;
  return rc;
}
inline MvxErrorCode GpGetCmdVel(MvxHandle, double* v) {
  *v = 0.0;
  return D().Record("GpGetCmdVel", "", true);
}
inline MvxErrorCode RbGetCmdVel(MvxHandle, double* v) {
  *v = 0.0;
  return D().Record("RbGetCmdVel", "", true);
}
inline MvxErrorCode AxDiGetBit(MvxHandle h, uint16_t ch, uint8_t* v) {
  TraceDevice& d = D();
  const std::string key = HandleName(h) + " " + std::to_string(ch);
  MvxErrorCode rc = d.Record((h == &d.device ? "DaqDiGetBit " : "AxDiGetBit ") + key, "", true);
  std::lock_guard<std::mutex> lock(d.mu);
  *v = d.Input(key);
  return rc;
}
inline MvxErrorCode DaqDiGetBit(MvxHandle h, uint16_t ch, uint8_t* v) { return AxDiGetBit(h, ch, v); }
inline MvxErrorCode DoSetBit(MvxHandle h, uint16_t ch, uint8_t v) {
  return D().Record(std::string(h == &D().device ? "DaqDoSetBit " : "AxDoSetBit ") + HandleName(h),
                    std::to_string(ch) + " " + std::to_string(v));
}
// Homing ends at 0.
inline MvxErrorCode AxHome(MvxHandle h, uint32_t mode, uint32_t direction) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record(AxKey("AxHome", h), std::to_string(mode) + " " + std::to_string(direction));
  if (rc != MVX_SUCCESS) return rc;
  std::lock_guard<std::mutex> lock(d.mu);
  const int a = d.AxisOf(h);
  d.target[a] = 0.0;
  d.busy[a] = d.moveReads;
  if (d.moveReads == 0) d.pos[a] = 0.0;
  return rc;
}
// An armed axis stands still until its start; an armed absolute move then
// runs as a move does.
inline MvxErrorCode AxSimStartSuspendAbs(MvxHandle h, double p) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record(AxKey("AxSimStartSuspendAbs", h), Num(p));
  std::lock_guard<std::mutex> lock(d.mu);
  d.armed[d.AxisOf(h)] = p;
  return rc;
}
inline MvxErrorCode AxSimStartSuspendVel(MvxHandle h, uint16_t direction) {
  return D().Record(AxKey("AxSimStartSuspendVel", h), std::to_string(direction));
}
inline MvxErrorCode AxSimStart(MvxHandle h) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record(AxKey("AxSimStart", h));
  if (rc != MVX_SUCCESS) return rc;
  std::lock_guard<std::mutex> lock(d.mu);
  const int a = d.AxisOf(h);
  auto it = d.armed.find(a);
  if (it != d.armed.end()) {
    d.target[a] = it->second;
    d.busy[a] = d.moveReads;
    if (d.moveReads == 0) d.pos[a] = it->second;
    d.armed.erase(it);
  }
  return rc;
}
inline MvxErrorCode AxSimStop(MvxHandle h) { return D().Record(AxKey("AxSimStop", h)); }
inline MvxErrorCode AxGearInAx(MvxHandle slave, MvxHandle master, int32_t num, int32_t den, uint32_t a, uint32_t b) {
  return D().Record(AxKey("AxGearInAx", slave), std::to_string(D().AxisOf(master)) + " " + std::to_string(num) + "/" +
                                                    std::to_string(den) + " " + std::to_string(a) + " " +
                                                    std::to_string(b));
}
inline MvxErrorCode AxTangentInGp(MvxHandle ax, MvxHandle, const int16_t* v, uint8_t plane, uint16_t dir) {
  return D().Record(AxKey("AxTangentInGp", ax), "(" + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," +
                                                    std::to_string(v[2]) + ") " + std::to_string(plane) + " " +
                                                    std::to_string(dir));
}
// World positions of a joint position: the joints shifted by 100.
inline MvxErrorCode RbGetWorldPosFromJoint(MvxHandle, const double* joints, double* world) {
  TraceDevice& d = D();
  MvxErrorCode rc = d.Record("RbGetWorldPosFromJoint", List(joints, d.axisCount));
  if (rc != MVX_SUCCESS) return rc;
  for (std::uint32_t i = 0; i < d.axisCount; ++i) world[i] = joints[i] + 100.0;
  return rc;
}
inline void SleepMs(std::uint32_t ms) {
  TraceDevice& d = D();
  d.Step();
  {
    std::unique_lock<std::mutex> lock(d.mu);
    if (d.holdSleep) {
      ++d.sleepsHeld;
      d.cv.wait(lock, [&] { return !d.holdSleep; });
      --d.sleepsHeld;
    }
  }
  if (d.fakeClock) {
    d.now += ms;
    if (d.fakeSleepUs) {
      std::this_thread::sleep_for(std::chrono::microseconds(d.fakeSleepUs));
    } else {
      std::this_thread::yield();
    }
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
// The scripted device has no motion events: a job waits for its motion by
// looking again after the time passed, as on a device without them.
inline MvxErrorCode EnableMotionEvent(MvxHandle, const uint32_t*, const uint32_t*, uint32_t, uint32_t) {
  return MVX_ERR_FUNCTION_NOT_SUPPORTED;
}
inline MvxErrorCode CheckMotionEvent(MvxHandle, uint32_t*, uint32_t*, uint32_t, uint32_t, uint32_t) {
  return MVX_ERR_FUNCTION_NOT_SUPPORTED;
}
inline MvxErrorCode CancelCheckEvent(MvxHandle) { return MVX_ERR_FUNCTION_NOT_SUPPORTED; }
// A wait for a command is a sleep here, on the fake clock when it runs.
inline bool WaitWake(mvx::gcode::GMWake&, std::uint32_t ms) {
  SleepMs(ms);
  return false;
}
inline std::uint32_t TickMs() {
  if (D().fakeClock) return D().now.load();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace fake

inline const mvx::gcode::GMMotionApi kTraceApi = {
    fake::GetProperty,     fake::AxOpen,          fake::AxClose,   fake::AxGetCmdPosition, fake::AxGetState,
    fake::RbOpen,          fake::RbClose,         fake::RbGetCmdPosition, fake::GpClose,   fake::GpGetCmdVel,
    fake::RbGetCmdVel,     fake::SleepMs,         fake::TickMs,    fake::SetProperty,      fake::GetLastError,
    fake::AxMoveAbs,       fake::AxStopDec,       fake::AxStopEmg, fake::AxResetError,     fake::AxChangeVel,
    fake::GpAddAxis,       fake::GpRemAxis,       fake::GetGroupState, fake::ResetError,   fake::GpMoveLinearAbs,
    fake::GpMoveDirectAbs, fake::GpMoveCircularAbs, fake::GpMoveCircularAbs_3P, fake::AddPath, fake::ResetPath,
    fake::MovePath,        fake::GetPathStatus,   fake::GpStopDec, fake::GpStopEmg,        fake::Pause,
    fake::Resume,          fake::ChangeVel,       fake::GetGroupState, fake::ResetError,   fake::RbMoveDirectAbs,
    fake::RbMoveLinearAbs, fake::RbMoveArcAbs,    fake::RbMoveArcAbs_3P, fake::AddPath,    fake::ResetPath,
    fake::MovePath,        fake::GetPathStatus,   fake::GpStopDec, fake::GpStopEmg,        fake::Pause,
    fake::Resume,          fake::ChangeVel,       fake::AxDiGetBit, fake::DaqDiGetBit,     fake::DoSetBit,
    fake::DoSetBit,        fake::AxHome,          fake::AxSimStartSuspendAbs, fake::AxSimStartSuspendVel,
    fake::AxSimStart,      fake::AxSimStop,       fake::AxGearInAx, fake::AxTangentInGp,  fake::RbGetWorldPosFromJoint,
    fake::EnableMotionEvent, fake::CheckMotionEvent, fake::CancelCheckEvent, fake::WaitWake, fake::AddPathRows,
};

// Waits until the command last posted to `s` has been handled and the
// system stands in `want` (its reported state too), as long as `goOn()`
// holds.
template <typename GoOn>
bool WaitSettledWhile(mvx::gcode::CGMSystem* s, std::int32_t want, GoOn goOn) {
  auto taken = [&] { return (s->m_mailbox.posted.load() & 1u) == (s->m_mailbox.taken.load() & 1u); };
  while (!taken()) {
    if (!goOn()) return false;
    std::this_thread::yield();
  }
  // The turn that took it ends after handling it.
  const std::uint32_t turn = s->m_turns.load();
  while (s->m_turns.load() - turn < 2 || s->m_state.load() != want || s->m_reportedState.load() != want) {
    if (!goOn()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

// The same within `bound` of wall time.
inline bool WaitSettled(mvx::gcode::CGMSystem* s, std::int32_t want, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  return WaitSettledWhile(s, want, [&] { return std::chrono::steady_clock::now() <= end; });
}

// WaitSettled bounded on the device's fake clock, which only the job
// thread's own sleeps advance: it gives up once that clock has run
// `clock_ms` on, however long a loaded machine takes for it, or when neither
// the clock nor the job thread's turns have moved for `stall` (a thread
// that hangs).
inline bool WaitSettledOnClock(mvx::gcode::CGMSystem* s, std::int32_t want, const TraceDevice& d,
                               std::uint32_t clock_ms,
                               std::chrono::milliseconds stall = std::chrono::seconds(30)) {
  const std::uint32_t from = d.now.load();
  std::uint32_t seen = from;
  std::uint32_t turns = s->m_turns.load();
  auto moved = std::chrono::steady_clock::now();
  return WaitSettledWhile(s, want, [&] {
    const std::uint32_t now = d.now.load();
    const std::uint32_t t = s->m_turns.load();
    const auto wall = std::chrono::steady_clock::now();
    if (now != seen || t != turns) {
      seen = now;
      turns = t;
      moved = wall;
    }
    return now - from <= clock_ms && wall - moved <= stall;
  });
}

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
