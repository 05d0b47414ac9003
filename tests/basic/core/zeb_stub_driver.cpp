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
#include <map>
#include <set>
#include <string>
#include <vector>
#include <thread>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "tests/basic/core/stub_handle.h"
#include "tests/basic/core/zeb_stub_driver.h"
#include "tests/basic/core/zeb_stub_groups.h"

namespace {

using Record = zebcoretest::StubRecord;

// Plays a motion card's driver in memory: handles are StubRecords, and calls are answered from
// state a test sets beforehand. Three process-wide stores carry this: g_counts, plain tallies kept
// without a lock; EventState, with event bits, states and waiting checks under its own mutex; and
// CallScript, with the call log and scripted answers under another. A test scripts results,
// outputs or events, lets the runtime call the Mvx_ functions, then reads the counts and takes the
// log. Handles are read as records without a check of their origin, so only live handles given out
// here may come in.
ZebStubCounts g_counts{};

// The lock guards all the other members, and changed is notified after events, cancels or the end
// of a check. cancels_seen trails e.cancels: while they differ, a cancel is still waiting to be
// consumed. Motion and cylinder checks share this one pair, so a cancel is used up by whichever
// check sees it first.
struct EventState {
  std::mutex lock;
  std::condition_variable changed;
  ZebStubEvents e{};
  std::uint32_t cancels_seen = 0;
  std::set<std::thread::id> motion_threads, cyl_threads;
};
// Created on first use and not deleted, so a thread still waiting in a check while the process
// exits keeps a valid mutex and condition variable.
EventState& Ev() {
  static EventState* s = new EventState;
  return *s;
}

// Reads the record directly: the handle must be non-null and still open.
std::uint16_t PhyOf(MvxHandle axis) { return static_cast<const Record*>(axis)->phy; }

// Waits as a check does; true when bits came (taken by fetch), false on a
// time-out or a cancel.
template <typename Pending, typename Fetch>
bool Check(std::set<std::thread::id>& threads, std::uint32_t* thread_count, std::uint32_t timeout_ms, Pending pending,
           Fetch fetch) {
  EventState& s = Ev();
  std::unique_lock<std::mutex> g(s.lock);
  // A zero count means a fresh start. After two threads have checked, the count is 2; once the
  // test writes 0, the next check empties the set and the count becomes 1 again.
  if (*thread_count == 0) threads.clear();  // the test cleared the count
  // The set keeps each thread once, so repeated checks from one thread do not raise the count.
  threads.insert(std::this_thread::get_id());
  *thread_count = static_cast<std::uint32_t>(threads.size());
  // The waits below release the lock, so a test can read this number through ZebStub_Events while
  // checks are blocked.
  ++s.e.checks_in_flight;
  bool got = false;
  // In this mode time-out, event bits and cancels have no effect: the check blocks until the test
  // sets release, and then returns false. The flag is read once on entry, so setting it does not
  // change a check that is already waiting.
  if (s.e.ignore_cancel) {
    ++s.e.checks_ignoring;
    s.changed.wait(g, [&] { return s.e.release; });
    --s.e.checks_ignoring;
  } else {
    // Compares for difference, so a cancel made while no check was waiting still ends the next one
    // at once. It runs with the lock held.
    auto ready = [&] { return pending() || s.cancels_seen != s.e.cancels; };
    // 0xFFFFFFFF waits without limit. Any other value is a limit in milliseconds, and 0 tests the
    // condition once without blocking.
    if (timeout_ms == 0xFFFFFFFFu) {
      s.changed.wait(g, ready);
    } else {
      s.changed.wait_for(g, std::chrono::milliseconds(timeout_ms), ready);
    }
    // A cancel goes before pending bits: they are left in place for the next check.
    if (s.cancels_seen != s.e.cancels) {
      // Takes over the whole count, so three cancels made before this point end one check, not
      // three.
      s.cancels_seen = s.e.cancels;
    } else if (pending()) {
      // Still under the lock, so the bits are copied and cleared in one step and no second check
      // can take them too.
      fetch();
      got = true;
    }
  }
  --s.e.checks_in_flight;
  // Wakes threads whose condition may depend on what this check just changed.
  s.changed.notify_all();
  return got;
}


// The call log and the per-function script: every call of the axis, I/O
// and mailbox functions below is logged as one line, its name and its
// arguments with their widths ("Mvx_AxMoveRel(ax3, f64 10)"); a result
// scripted for "name@axP" (the axis on PhyID P of board 0) or for "name"
// answers it, and the outputs scripted for the name fill its output
// arguments in order (on success only).
struct CallScript {
  // Guards the log and both maps. It is not recursive, so a function that holds it must not call
  // Logged, LogLine or ScriptedResult.
  std::mutex lock;
  std::vector<std::string> log;
  std::map<std::string, std::uint32_t> results;
  // Keyed by the plain function name only; there is no per-axis form as there is for results.
  std::map<std::string, std::vector<double>> outputs;
};
// Created on first use and not deleted, like the event state, so calls made during process exit
// can still be logged.
CallScript& Calls() {
  static CallScript* s = new CallScript;
  return *s;
}

// The board number sits in bits 12 to 15 of the device number and is shown only when it is not 0:
// PhyID 1 under device number 0x2000 gives "ax1@b2", under 0 just "ax1". Cylinder records have no
// case of their own and come out as "h".
std::string HandleName(MvxHandle h) {
  if (h == nullptr) return "null";
  const auto* r = static_cast<const Record*>(h);
  const std::uint32_t board = (r->device_number >> 12) & 0xFu;
  std::string name;
  switch (r->tag) {
    case HANDLE_TAG_AXIS: name = "ax" + std::to_string(r->phy); break;
    case HANDLE_TAG_DEVICE: name = "dev"; break;
    case HANDLE_TAG_GROUP: name = "gp"; break;
    default: name = "h"; break;
  }
  return board == 0 ? name : name + "@b" + std::to_string(board);
}

// Seventeen significant digits tell any two doubles apart, at the price of long text: 10 stays
// "10", but 0.1 is logged as "0.10000000000000001". Expected log lines must be written that way.
std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Turns arguments into log text, with the overload chosen by the C++ type, so the width shown is
// that of the driver function's parameter.
struct ArgText {
  std::vector<std::string> parts;
  std::string handle_key;  // "@axP" of the first axis handle
  void Add(MvxHandle h) {
    parts.push_back(HandleName(h));
    // Axes of other boards do not set the key, and the search goes on: with an axis of board 1
    // first and axis 3 of board 0 second, the key is "@ax3".
    if (handle_key.empty() && h != nullptr && static_cast<const Record*>(h)->tag == HANDLE_TAG_AXIS &&
        ((static_cast<const Record*>(h)->device_number >> 12) & 0xFu) == 0) {
      handle_key = "@ax" + std::to_string(static_cast<const Record*>(h)->phy);
    }
  }
  void Add(double v) { parts.push_back("f64 " + Num(v)); }
  void Add(std::uint32_t v) { parts.push_back("u32 " + std::to_string(v)); }
  void Add(std::int32_t v) { parts.push_back("i32 " + std::to_string(v)); }
  void Add(std::uint16_t v) { parts.push_back("u16 " + std::to_string(v)); }
  void Add(std::int16_t v) { parts.push_back("i16 " + std::to_string(v)); }
  void Add(std::uint8_t v) { parts.push_back("u8 " + std::to_string(v)); }
  // Only the first element is read and logged, so a non-null array must hold at least one value.
  void Add(const double* v) { parts.push_back(v == nullptr ? "null" : "f64[] " + Num(v[0])); }
  void Add(const std::uint32_t* v) { parts.push_back(v == nullptr ? "null" : "u32[] " + std::to_string(v[0])); }
  void Add(const std::int16_t* v) { parts.push_back(v == nullptr ? "null" : "i16[]"); }
  // Takes the writable pointers. A plain double* matches here exactly, ahead of the const double*
  // overload, so an output is logged as "out" and its unset content is not read.
  template <typename T>
  void Add(T* out) {
    parts.push_back(out == nullptr ? "null" : "out");
  }
};

// The overloads of Fill sort the arguments: a writable pointer receives the next scripted value,
// while inputs pass through without using one up.
template <typename T>
void Fill(T* out, const std::vector<double>& values, std::size_t* k) {
  // A null output skips the write but still uses its value, so later outputs keep their places.
  // When the values run out, the remaining outputs stay untouched.
  if (out != nullptr && *k < values.size()) *out = static_cast<T>(values[*k]);
  ++*k;
}
// Pointers to const are inputs; k does not move.
template <typename T>
void Fill(const T*, const std::vector<double>&, std::size_t*) {}
// Arguments passed by value are not outputs either.
template <typename T>
void Fill(T, const std::vector<double>&, std::size_t*) {}
// A handle is a void*, which would otherwise choose the T* form, where assigning through it does
// not compile.
inline void Fill(MvxHandle, const std::vector<double>&, std::size_t*) {}

// Logs the call; its scripted result, outputs written on success.
template <typename... A>
MvxErrorCode Logged(const char* fn, A... args) {
  // Adds the arguments in order, which also finds the axis key for the lookup below.
  ArgText t;
  (t.Add(args), ...);
  std::string line = std::string(fn) + "(";
  for (std::size_t i = 0; i < t.parts.size(); ++i) line += (i ? ", " : "") + t.parts[i];
  line += ")";
  CallScript& s = Calls();
  std::lock_guard<std::mutex> g(s.lock);
  // Logged before the result is looked up, so failing calls appear in the log as well.
  s.log.push_back(line);
  MvxErrorCode result = MVX_SUCCESS;
  // The axis entry goes before the general one. Without an axis of board 0 the key is empty and
  // this is already the lookup by plain name.
  auto it = s.results.find(fn + t.handle_key);
  if (it == s.results.end()) it = s.results.find(fn);
  if (it != s.results.end()) result = it->second;
  if (result == MVX_SUCCESS) {
    auto out = s.outputs.find(fn);
    if (out != s.outputs.end()) {
      // One index runs over all arguments. For Mvx_AxReadLatchBuffer with the values 1.5 and 2,
      // the double output gets 1.5 and the uint32_t output gets 2; only the first element behind
      // each pointer is written.
      std::size_t k = 0;
      (Fill(args, out->second, &k), ...);
    }
  }
  return result;
}

// The scripted result of a function the stub answers itself, if any.
bool ScriptedResult(const std::string& fn, MvxHandle h, MvxErrorCode* result) {
  // Builds the key through ArgText so that the entries are found by the same rule as in Logged.
  ArgText t;
  t.Add(h);
  CallScript& s = Calls();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.results.find(fn + t.handle_key);
  if (it == s.results.end()) it = s.results.find(fn);
  // Nothing scripted: *result keeps the caller's value, and the caller gives its built-in answer.
  if (it == s.results.end()) return false;
  *result = it->second;
  return true;
}
// Takes the lock for this one line only, so callers may go on to ScriptedResult afterwards.
void LogLine(const std::string& line) {
  CallScript& s = Calls();
  std::lock_guard<std::mutex> g(s.lock);
  s.log.push_back(line);
}

}  // namespace

MVX_BEGIN_C

MVX_EXPORT ZebStubCounts* ZebStub_Counts() { return &g_counts; }

// Replaces an earlier entry for the same key. Since the axis entry is looked up first, a failure
// for "Mvx_AxJog" together with MVX_SUCCESS for "Mvx_AxJog@ax3" fails every axis but axis 3 of
// board 0.
MVX_EXPORT void ZebStub_SetResult(const char* key, uint32_t code) {
  CallScript& s = Calls();
  std::lock_guard<std::mutex> g(s.lock);
  s.results[key] = code;
}

// The values are copied, so the caller's array may go away after the call. They stay scripted for
// each later call until they are replaced or cleared.
MVX_EXPORT void ZebStub_SetOutputs(const char* key, const double* values, uint32_t count) {
  CallScript& s = Calls();
  std::lock_guard<std::mutex> g(s.lock);
  s.outputs[key] = std::vector<double>(values, values + count);
}

// Drops scripts and unread log lines together. Counts and event state are separate and stay as
// they are.
MVX_EXPORT void ZebStub_ClearScript() {
  CallScript& s = Calls();
  std::lock_guard<std::mutex> g(s.lock);
  s.results.clear();
  s.outputs.clear();
  s.log.clear();
}

MVX_EXPORT void ZebStub_TakeLog(void (*f)(const char* line, void* arg), void* arg) {
  std::vector<std::string> lines;
  {
    CallScript& s = Calls();
    std::lock_guard<std::mutex> g(s.lock);
    // Takes the lines out and leaves the log empty in one step, so no line is delivered twice or
    // lost to a call on another thread.
    lines.swap(s.log);
  }
  // Runs without the lock, so f may itself cause calls that are logged. The text is valid only
  // during each call of f.
  for (const std::string& l : lines) f(l.c_str(), arg);
}

// f works on the live state with the lock held, so it must not call a stub function that takes the
// same lock, such as Mvx_CancelCheckEvent.
MVX_EXPORT void ZebStub_Events(void (*f)(ZebStubEvents*, void*), void* arg) {
  EventState& s = Ev();
  {
    std::lock_guard<std::mutex> g(s.lock);
    f(&s.e, arg);
    // Without this, a count cleared from 3 to 0 would differ from the 3 already seen, and the next
    // check would end as if cancelled.
    if (s.e.cancels == 0) s.cancels_seen = 0;  // the test cleared the count
  }
  // Waiting checks test their condition again, so bits, a cancel or a release set by f take effect
  // at once.
  s.changed.notify_all();
}

// Records the last masks it was given. The lengths are stored as passed, but at most 10 axis and 3
// group masks are kept, and entries beyond a shorter length keep their earlier values.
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
  // Cleared first, because a time-out or a cancel also returns MVX_SUCCESS: the caller tells it
  // from an event by finding no bit set.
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
        // Copies at most 10 axis words, fewer if the caller's array is shorter.
        for (uint32_t i = 0; i < axis_len && i < 10; ++i) axes[i] = s.e.axis_bits[i];
        if (group_len > 0) groups[0] = s.e.group_bits;
        // Clears every axis word, including those beyond axis_len that were not handed over.
        std::memset(s.e.axis_bits, 0, sizeof s.e.axis_bits);
        s.e.group_bits = 0;
      });
  return MVX_SUCCESS;
}

// The cancel is counted even when the scripted cancel_result is an error, so a waiting check ends
// in either case.
MvxErrorCode Mvx_CancelCheckEvent(MvxHandle) {
  EventState& s = Ev();
  std::uint32_t result;
  {
    std::lock_guard<std::mutex> g(s.lock);
    ++s.e.cancels;
    // Copied under the lock, because the return comes after it is released.
    result = s.e.cancel_result;
  }
  s.changed.notify_all();
  return result;
}

// Properties read by the runtime's tests: the pulse-output mode and start
// source as the card's bit masks, texts and 203 only into buffers as long
// as the simulated card's driver asks for; others are not served.
MvxErrorCode Mvx_GetProperty(MvxHandle h, uint32_t id, void* value, uint32_t* size) {
  // The group part of the stub is asked first; what it answers returns here and does not reach the
  // log line below.
  if (MvxErrorCode rc; zebstub::GroupProperty(h, id, value, *size, &rc)) return rc;
  LogLine("Mvx_GetProperty(" + HandleName(h) + ", u32 " + std::to_string(id) + ", out, u32 " +
          std::to_string(*size) + ")");
  MvxErrorCode scripted = MVX_SUCCESS;
  // The script is keyed by function, not by property id, so it answers every id read through the
  // matching handle.
  if (ScriptedResult("Mvx_GetProperty", h, &scripted)) {
    CallScript& s = Calls();
    std::lock_guard<std::mutex> g(s.lock);
    auto out = s.outputs.find("Mvx_GetProperty");
    // A scripted value is written only as an 8-byte double. For any other size the call succeeds
    // and leaves the buffer as it was.
    if (scripted == MVX_SUCCESS && out != s.outputs.end() && !out->second.empty() && *size == 8) {
      std::memcpy(value, &out->second[0], 8);
    }
    return scripted;
  }
  // Refuses a buffer under 4 bytes and writes exactly 4 into a larger one; *size is not changed.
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
      // Every byte differs, so a copy that is cut short or out of order shows in the value.
      const std::uint64_t v = 0x1122334455667788ull;
      std::memcpy(value, &v, 8);
      return MVX_SUCCESS;
    }
    case 207:
    case 208:
    case 214:
      if (*size < 256) return MVX_ERR_INVALID_INPUT_PARAM;
      // Zeroing all 256 bytes also ends the string, as only the 6 characters are copied, without a
      // NUL.
      std::memset(value, 0, 256);
      std::memcpy(value, "v1.2.3", 6);
      return MVX_SUCCESS;
    default: return MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  }
}

// Only counts the call; the mask passed in is not kept.
MvxErrorCode Mvx_CYLEnableEvent(MvxHandle, uint32_t) {
  EventState& s = Ev();
  std::lock_guard<std::mutex> g(s.lock);
  ++s.e.cyl_enables;
  return MVX_SUCCESS;
}

// Works like Mvx_CheckMotionEvent on the cylinder bits, with its own thread set but the same
// cancel count, so a cancel may end either kind of check.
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
        // All words are cleared, including those beyond count.
        std::memset(s.e.cyl_bits, 0, sizeof s.e.cyl_bits);
      });
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_CYLStatus(MvxHandle, uint32_t* status) {
  EventState& s = Ev();
  std::lock_guard<std::mutex> g(s.lock);
  *status = s.e.cyl_status;
  // The status word has been written by now even if this result is an error.
  return s.e.cyl_status_result;
}

// States are kept in ten slots by PhyID modulo 10: PhyID 13 reads slot 3, and axes of different
// boards with the same PhyID share a slot. The state is written even when state_result is an
// error.
MvxErrorCode Mvx_AxGetState(MvxHandle axis, uint16_t* state) {
  LogLine("Mvx_AxGetState(" + HandleName(axis) + ", out)");
  EventState& s = Ev();
  std::lock_guard<std::mutex> g(s.lock);
  *state = s.e.state[PhyOf(axis) % 10];
  return s.e.state_result;
}

// Uses the same ten slots, but leaves no line in the log.
MvxErrorCode Mvx_GetLastError(MvxHandle axis) {
  EventState& s = Ev();
  std::lock_guard<std::mutex> g(s.lock);
  return s.e.last_error[PhyOf(axis) % 10];
}

MvxErrorCode Mvx_AxGetCmdPosition(MvxHandle axis, double* position) {
  LogLine("Mvx_AxGetCmdPosition(" + HandleName(axis) + ", out)");
  MvxErrorCode scripted = MVX_SUCCESS;
  // Any scripted result, MVX_SUCCESS included, returns before the position is written; outputs
  // scripted for this name are not used here.
  if (ScriptedResult("Mvx_AxGetCmdPosition", axis, &scripted)) return scripted;
  EventState& s = Ev();
  std::lock_guard<std::mutex> g(s.lock);
  *position = s.e.cmd_position[PhyOf(axis) % 10];
  return MVX_SUCCESS;
}

// The new record copies the device number, from which the board is later read, and points to its
// device, so that closing the device can free it.
MvxErrorCode Mvx_AxOpen(MvxHandle dev, uint16_t phy, MvxHandle* axis) {
  *axis = zebcoretest::NewStubRecord(HANDLE_TAG_AXIS, "ZebStubDriver.DLL",
                                     static_cast<const Record*>(dev)->device_number, phy, dev);
  ++g_counts.axis_opens;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_AxClose(MvxHandle* axis) {
  const auto* r = static_cast<const Record*>(*axis);
  // Counts attempts, so the close that fails below is included.
  ++g_counts.axis_closes;
  // The record and the caller's handle both stay valid here; FreeStubDevice frees the record when
  // the card closes.
  if (((r->device_number >> 12) & 0xFu) == 2 && r->phy == 1) return MVX_ERR_INVALID_HANDLE;  // kept until its card closes
  zebcoretest::FreeStubRecord(*axis);
  *axis = nullptr;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_SetProperty(MvxHandle h, uint32_t id, const void* value, uint32_t length) {
  std::string text = "?";
  // The type is told by length alone: 8 bytes are logged as a double, 4 as a signed integer,
  // anything else as "?". memcpy is used because value may not be aligned.
  if (length == 8) {
    double d;
    std::memcpy(&d, value, 8);
    text = "f64 " + Num(d);
  } else if (length == 4) {
    std::int32_t v;
    std::memcpy(&v, value, 4);
    text = "i32 " + std::to_string(v);
  }
  LogLine("Mvx_SetProperty(" + HandleName(h) + ", u32 " + std::to_string(id) + ", " + text + ", u32 " +
          std::to_string(length) + ")");
  // Only the first 256 writes are kept here; later ones still appear in the log.
  if (g_counts.writes < 256) {
    ZebStubCounts::Write& w = g_counts.write[g_counts.writes++];
    w.id = id;
    w.length = length;
    // Copies 8 bytes at most, while w.length keeps the full length passed in.
    std::memcpy(w.value, value, length < 8 ? length : 8);
  }
  MvxErrorCode scripted = MVX_SUCCESS;
  // A scripted result comes before the built-in refusal of id 695, so a test can also make that id
  // succeed.
  if (ScriptedResult("Mvx_SetProperty", h, &scripted)) return scripted;
  return id == 695 ? MVX_ERR_INVALID_INPUT_PARAM : MVX_SUCCESS;
}

// Shared by both directions, with backward as 0 or 1 telling them apart. The first four calls are
// kept; later ones succeed without being recorded.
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

// Index, count and codes hold the latest call only. The count is stored as passed, but no more
// than two codes are copied. The record gets device number 0 and its device as parent, so it is
// freed with the card.
MvxErrorCode Mvx_CYLCreate(MvxHandle dev, uint32_t index, const uint32_t* codes, uint32_t count, MvxHandle* cyl) {
  g_counts.cyl_index = index;
  g_counts.cyl_count = count;
  for (uint32_t i = 0; i < count && i < 2; ++i) g_counts.cyl_codes[i] = codes[i];
  ++g_counts.cyl_creates;
  *cyl = zebcoretest::NewStubRecord(HANDLE_TAG_CYLINDER, "ZebStubDriver.DLL", 0, 0, dev);
  return MVX_SUCCESS;
}

// Accepts any number and makes a new record each time, so opening one number twice gives two
// separate handles.
MvxErrorCode Mvx_DevOpen(uint32_t number, MvxHandle* handle) {
  *handle = zebcoretest::NewStubRecord(HANDLE_TAG_DEVICE, "ZebStubDriver.DLL", number, 0);
  return MVX_SUCCESS;
}

// Also frees the axis and cylinder records still open under the device, so those handles must not
// be used afterwards.
MvxErrorCode Mvx_DevClose(MvxHandle* handle) {
  ++g_counts.device_closes;
  zebcoretest::FreeStubDevice(*handle);
  *handle = nullptr;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GetU32Property(MvxHandle handle, uint32_t id, uint32_t* value) {
  if (MvxErrorCode rc; zebstub::GroupProperty(handle, id, value, sizeof *value, &rc)) return rc;
  const auto* r = static_cast<const Record*>(handle);
  // Every device reports 6 axes; the board comes from the number it was opened with, so 0x3000
  // gives board 3.
  if (id == MVX_PROP_DEV_AXIS_COUNT) *value = 6;
  else if (id == MVX_PROP_DEV_BOARD_ID) *value = (r->device_number >> 12) & 0xFu;
  else return MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GetStringProperty(MvxHandle, uint32_t id, char* text) {
  if (id == MVX_PROP_DEV_VERSION_218) return MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  if (id == MVX_PROP_DEV_VERSION_219) {
    std::snprintf(text, 256, "v219");
    return MVX_SUCCESS;
  }
  // Fills 255 characters with a letter chosen by the id, so texts of different properties can be
  // told apart: id 27 gives 27 % 26 = 1, a row of "b". The buffer must have room for 256 bytes.
  std::memset(text, 'a' + static_cast<char>(id % 26), 255);
  text[255] = '\0';
  return MVX_SUCCESS;
}

// The axis, I/O and mailbox functions of the statements, logged and scripted.
MvxErrorCode Mvx_AxMoveRel(MvxHandle a0, double a1) { return Logged("Mvx_AxMoveRel", a0, a1); }
MvxErrorCode Mvx_AxMoveAbs(MvxHandle a0, double a1) { return Logged("Mvx_AxMoveAbs", a0, a1); }
MvxErrorCode Mvx_AxMoveVel(MvxHandle a0, uint16_t a1) { return Logged("Mvx_AxMoveVel", a0, a1); }
MvxErrorCode Mvx_AxMoveHome(MvxHandle a0, uint32_t a1, uint32_t a2) { return Logged("Mvx_AxMoveHome", a0, a1, a2); }
MvxErrorCode Mvx_AxStopDecEx(MvxHandle a0, double a1) { return Logged("Mvx_AxStopDecEx", a0, a1); }
MvxErrorCode Mvx_AxStopDec(MvxHandle a0) { return Logged("Mvx_AxStopDec", a0); }
MvxErrorCode Mvx_AxStopEmg(MvxHandle a0) { return Logged("Mvx_AxStopEmg", a0); }
MvxErrorCode Mvx_AxSetSvOn(MvxHandle a0, uint32_t a1) { return Logged("Mvx_AxSetSvOn", a0, a1); }
MvxErrorCode Mvx_AxMoveImpose(MvxHandle a0, double a1, double a2) { return Logged("Mvx_AxMoveImpose", a0, a1, a2); }
MvxErrorCode Mvx_AxChangePos(MvxHandle a0, double a1) { return Logged("Mvx_AxChangePos", a0, a1); }
MvxErrorCode Mvx_AxChangeVelEx(MvxHandle a0, double a1, double a2, double a3) { return Logged("Mvx_AxChangeVelEx", a0, a1, a2, a3); }
MvxErrorCode Mvx_AxChangeVelExByRate(MvxHandle a0, uint32_t a1, double a2, double a3) { return Logged("Mvx_AxChangeVelExByRate", a0, a1, a2, a3); }
MvxErrorCode Mvx_AxSetExtDrive(MvxHandle a0, uint16_t a1) { return Logged("Mvx_AxSetExtDrive", a0, a1); }
MvxErrorCode Mvx_AxJog(MvxHandle a0, uint16_t a1) { return Logged("Mvx_AxJog", a0, a1); }
MvxErrorCode Mvx_AxSimStartSuspendRel(MvxHandle a0, double a1) { return Logged("Mvx_AxSimStartSuspendRel", a0, a1); }
MvxErrorCode Mvx_AxSimStartSuspendAbs(MvxHandle a0, double a1) { return Logged("Mvx_AxSimStartSuspendAbs", a0, a1); }
MvxErrorCode Mvx_AxSimStartSuspendVel(MvxHandle a0, uint16_t a1) { return Logged("Mvx_AxSimStartSuspendVel", a0, a1); }
MvxErrorCode Mvx_AxSimStart(MvxHandle a0) { return Logged("Mvx_AxSimStart", a0); }
MvxErrorCode Mvx_AxSimStop(MvxHandle a0) { return Logged("Mvx_AxSimStop", a0); }
// With two axis handles the script key comes from the first one on board 0, which may be the
// second argument.
MvxErrorCode Mvx_AxGearInAx(MvxHandle a0, MvxHandle a1, int32_t a2, int32_t a3, uint32_t a4, uint32_t a5) { return Logged("Mvx_AxGearInAx", a0, a1, a2, a3, a4, a5); }
MvxErrorCode Mvx_AxPhaseAx(MvxHandle a0, double a1, double a2, double a3, double a4) { return Logged("Mvx_AxPhaseAx", a0, a1, a2, a3, a4); }
MvxErrorCode Mvx_AxGantryInAx(MvxHandle a0, MvxHandle a1, uint16_t a2, uint16_t a3) { return Logged("Mvx_AxGantryInAx", a0, a1, a2, a3); }
MvxErrorCode Mvx_AxGetLatchData(MvxHandle a0, uint32_t a1, double* a2) { return Logged("Mvx_AxGetLatchData", a0, a1, a2); }
MvxErrorCode Mvx_AxResetLatch(MvxHandle a0) { return Logged("Mvx_AxResetLatch", a0); }
MvxErrorCode Mvx_AxTriggerLatch(MvxHandle a0) { return Logged("Mvx_AxTriggerLatch", a0); }
MvxErrorCode Mvx_AxReadLatchBuffer(MvxHandle a0, double* a1, uint32_t* a2) { return Logged("Mvx_AxReadLatchBuffer", a0, a1, a2); }
MvxErrorCode Mvx_AxGetLatchBufferStatus(MvxHandle a0, uint32_t* a1, int32_t* a2) { return Logged("Mvx_AxGetLatchBufferStatus", a0, a1, a2); }
MvxErrorCode Mvx_AxResetLatchBuffer(MvxHandle a0) { return Logged("Mvx_AxResetLatchBuffer", a0); }
MvxErrorCode Mvx_AxGetCmpData(MvxHandle a0, double* a1) { return Logged("Mvx_AxGetCmpData", a0, a1); }
MvxErrorCode Mvx_AxSetCmpData(MvxHandle a0, double a1) { return Logged("Mvx_AxSetCmpData", a0, a1); }
MvxErrorCode Mvx_AxSetCmpAuto(MvxHandle a0, double a1, double a2, double a3) { return Logged("Mvx_AxSetCmpAuto", a0, a1, a2, a3); }
// The log shows the first table value and the count: 10, 20, 30 is logged as "f64[] 10, i32 3".
// The table must not be empty unless it is null.
MvxErrorCode Mvx_AxSetCmpTable(MvxHandle a0, const double* a1, int32_t a2) { return Logged("Mvx_AxSetCmpTable", a0, a1, a2); }
// A scripted output fills only the first word of a4; the rest of the buffer stays as the caller
// left it.
MvxErrorCode Mvx_DevReadMailBox(MvxHandle a0, uint16_t a1, uint32_t a2, uint32_t a3, uint32_t* a4) { return Logged("Mvx_DevReadMailBox", a0, a1, a2, a3, a4); }
MvxErrorCode Mvx_AxGetLatchFlag(MvxHandle a0, uint8_t* a1) { return Logged("Mvx_AxGetLatchFlag", a0, a1); }
MvxErrorCode Mvx_DevWriteMailBox(MvxHandle a0, uint16_t a1, uint32_t a2, uint32_t a3, const uint32_t* a4) {
  // Handed over separately, because the log line shows only the first word of the data. This
  // happens even if the call is scripted to fail.
  zebstub::RecordMailboxWrite(a1, a3, a4);
  return Logged("Mvx_DevWriteMailBox", a0, a1, a2, a3, a4);
}
// The table is data, not a handle: logged as the words it holds.
MvxErrorCode Mvx_DevMultiTrigSetPWMTableOnTime(MvxHandle a0, void* a1, uint32_t a2) {
  // Without the cast the void* would count as a handle, and the table's bytes would be read as a
  // StubRecord.
  return Logged("Mvx_DevMultiTrigSetPWMTableOnTime", a0, static_cast<const std::uint32_t*>(a1), a2);
}
MvxErrorCode Mvx_DevMutiTrigForceCmpOut(MvxHandle a0, uint32_t a1) { return Logged("Mvx_DevMutiTrigForceCmpOut", a0, a1); }
MvxErrorCode Mvx_DevMutiTrigSetCmpDO(MvxHandle a0, uint32_t a1) { return Logged("Mvx_DevMutiTrigSetCmpDO", a0, a1); }
// A cylinder handle gives no axis key, so results for it can be scripted by plain name only.
MvxErrorCode Mvx_CYLMove(MvxHandle a0, uint32_t a1) { return Logged("Mvx_CYLMove", a0, a1); }
MvxErrorCode Mvx_CYLStop(MvxHandle a0, uint32_t a1) { return Logged("Mvx_CYLStop", a0, a1); }
MvxErrorCode Mvx_AxChangeVel(MvxHandle a0, double a1) { return Logged("Mvx_AxChangeVel", a0, a1); }
MvxErrorCode Mvx_AxChangeVelByRate(MvxHandle a0, uint32_t a1) { return Logged("Mvx_AxChangeVelByRate", a0, a1); }
// The same holds for groups: only the plain name finds a result.
MvxErrorCode Mvx_GpChangeVel(MvxHandle a0, double a1) { return Logged("Mvx_GpChangeVel", a0, a1); }
MvxErrorCode Mvx_GpChangeVelByRate(MvxHandle a0, uint32_t a1) { return Logged("Mvx_GpChangeVelByRate", a0, a1); }
MvxErrorCode Mvx_AxGetCmdVelocity(MvxHandle a0, double* a1) { return Logged("Mvx_AxGetCmdVelocity", a0, a1); }
MvxErrorCode Mvx_AxResetError(MvxHandle a0) { return Logged("Mvx_AxResetError", a0); }
MvxErrorCode Mvx_GpResetError(MvxHandle a0) { return Logged("Mvx_GpResetError", a0); }
MvxErrorCode Mvx_DaqDoSetBit(MvxHandle a0, uint16_t a1, uint8_t a2) { return Logged("Mvx_DaqDoSetBit", a0, a1, a2); }
MvxErrorCode Mvx_DaqDoGetBit(MvxHandle a0, uint16_t a1, uint8_t* a2) { return Logged("Mvx_DaqDoGetBit", a0, a1, a2); }
MvxErrorCode Mvx_DaqDiGetBit(MvxHandle a0, uint16_t a1, uint8_t* a2) { return Logged("Mvx_DaqDiGetBit", a0, a1, a2); }
MvxErrorCode Mvx_AxDoSetBit(MvxHandle a0, uint16_t a1, uint8_t a2) { return Logged("Mvx_AxDoSetBit", a0, a1, a2); }
MvxErrorCode Mvx_AxDoGetBit(MvxHandle a0, uint16_t a1, uint8_t* a2) { return Logged("Mvx_AxDoGetBit", a0, a1, a2); }
MvxErrorCode Mvx_AxDiGetBit(MvxHandle a0, uint16_t a1, uint8_t* a2) { return Logged("Mvx_AxDiGetBit", a0, a1, a2); }
MvxErrorCode Mvx_AxSetCmdPosition(MvxHandle a0, double a1) { return Logged("Mvx_AxSetCmdPosition", a0, a1); }
MvxErrorCode Mvx_AxSetActualPosition(MvxHandle a0, double a1) { return Logged("Mvx_AxSetActualPosition", a0, a1); }
MvxErrorCode Mvx_AxSetCmpDO(MvxHandle a0, uint32_t a1) { return Logged("Mvx_AxSetCmpDO", a0, a1); }
MvxErrorCode Mvx_AxGetActualPosition(MvxHandle a0, double* a1) { return Logged("Mvx_AxGetActualPosition", a0, a1); }
MvxErrorCode Mvx_AxGetMotionIO(MvxHandle a0, uint32_t* a1) { return Logged("Mvx_AxGetMotionIO", a0, a1); }
MvxErrorCode Mvx_AxGetMotionStatus(MvxHandle a0, uint32_t* a1) { return Logged("Mvx_AxGetMotionStatus", a0, a1); }
// Path-link stop and cam tables; a table's columns are logged value by value.
MvxErrorCode Mvx_PathLinkStop(MvxHandle a0) { return Logged("Mvx_PathLinkStop", a0); }
MvxErrorCode Mvx_DevConfigCAMTable_New(MvxHandle a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4) { return Logged("Mvx_DevConfigCAMTable_New", a0, a1, a2, a3, a4); }
MvxErrorCode Mvx_AxCamInAx_New(MvxHandle a0, MvxHandle a1, uint32_t a2, double a3, double a4, uint32_t a5, uint32_t a6, uint32_t a7, uint32_t a8, uint32_t a9) { return Logged("Mvx_AxCamInAx_New", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9); }
// Does its own logging because Logged would take the void* columns for handles. Each non-null
// column must hold count doubles.
MvxErrorCode Mvx_DevDownloadCAMTable_New(MvxHandle dev, uint32_t table, void* master, void* slave, void* third, uint32_t count) {
  auto column = [&](const void* v) {
    if (v == nullptr) return std::string("null");
    std::string t = "f64[]";
    for (uint32_t i = 0; i < count; ++i) t += " " + Num(static_cast<const double*>(v)[i]);
    return t;
  };
  LogLine("Mvx_DevDownloadCAMTable_New(" + HandleName(dev) + ", u32 " + std::to_string(table) + ", " + column(master) +
          ", " + column(slave) + ", " + column(third) + ", u32 " + std::to_string(count) + ")");
  MvxErrorCode scripted = MVX_SUCCESS;
  // Only the result can be scripted here; no outputs are written.
  return ScriptedResult("Mvx_DevDownloadCAMTable_New", dev, &scripted) ? scripted : MVX_SUCCESS;
}


// The group moves of the path statements: logged with their arrays of
// *count values each ("Mvx_GpMoveLinearRel(gp, f64[7, 5], u32 2)").
namespace {
// At most 250 values are written out; the count logged after them still shows the full number.
std::string Values(const double* v, std::uint32_t n) {
  if (v == nullptr) return "null";
  std::string t = "f64[";
  for (std::uint32_t i = 0; i < n && i < 250; ++i) t += (i ? ", " : "") + Num(v[i]);
  return t + "]";
}
// Both arrays must hold *count values. A null count is taken as 0 and logs "f64[]", and a null b
// is left out of the line altogether. tail goes behind the count, before_count ahead of it, and
// both bring their own leading comma.
MvxErrorCode GroupMove(const char* fn, MvxHandle h, const double* a, const double* b, const uint32_t* count,
                       const std::string& tail, const std::string& before_count = "") {
  const std::uint32_t n = count != nullptr ? *count : 0;
  std::string line = std::string(fn) + "(" + HandleName(h) + ", " + Values(a, n);
  if (b != nullptr) line += ", " + Values(b, n);
  line += before_count + ", u32 " + std::to_string(n) + tail + ")";
  LogLine(line);
  MvxErrorCode scripted = MVX_SUCCESS;
  // The return value can be ignored: with nothing scripted, the result stays MVX_SUCCESS.
  ScriptedResult(fn, h, &scripted);
  return scripted;
}
std::string Dir(uint16_t d) { return ", u16 " + std::to_string(d); }
}  // namespace
MvxErrorCode Mvx_GpMoveLinearRel(MvxHandle h, double* a, uint32_t* n) { return GroupMove("Mvx_GpMoveLinearRel", h, a, nullptr, n, ""); }
MvxErrorCode Mvx_GpMoveLinearAbs(MvxHandle h, const double* a, uint32_t* n) { return GroupMove("Mvx_GpMoveLinearAbs", h, a, nullptr, n, ""); }
MvxErrorCode Mvx_GpMoveDirectRel(MvxHandle h, double* a, uint32_t* n) { return GroupMove("Mvx_GpMoveDirectRel", h, a, nullptr, n, ""); }
MvxErrorCode Mvx_GpMoveDirectAbs(MvxHandle h, const double* a, uint32_t* n) { return GroupMove("Mvx_GpMoveDirectAbs", h, a, nullptr, n, ""); }
MvxErrorCode Mvx_GpMoveCircularRel(MvxHandle h, const double* a, const double* b, uint32_t* n, uint16_t d) { return GroupMove("Mvx_GpMoveCircularRel", h, a, b, n, Dir(d)); }
MvxErrorCode Mvx_GpMoveCircularAbs(MvxHandle h, const double* a, const double* b, uint32_t* n, uint16_t d) { return GroupMove("Mvx_GpMoveCircularAbs", h, a, b, n, Dir(d)); }
MvxErrorCode Mvx_GpMoveCircularRel_3P(MvxHandle h, const double* a, const double* b, uint32_t* n, uint16_t d) { return GroupMove("Mvx_GpMoveCircularRel_3P", h, a, b, n, Dir(d)); }
MvxErrorCode Mvx_GpMoveCircularAbs_3P(MvxHandle h, const double* a, const double* b, uint32_t* n, uint16_t d) { return GroupMove("Mvx_GpMoveCircularAbs_3P", h, a, b, n, Dir(d)); }
// The angle is a single number, so it goes in as before_count: "Mvx_GpMoveArcRel_Angle(gp, f64[1,
// 2], f64 90, u32 2, u16 0)".
MvxErrorCode Mvx_GpMoveArcRel_Angle(MvxHandle h, const double* a, double angle, const uint32_t* n, uint16_t d) { return GroupMove("Mvx_GpMoveArcRel_Angle", h, a, nullptr, n, Dir(d), ", f64 " + Num(angle)); }
MvxErrorCode Mvx_GpMoveArcAbs_Angle(MvxHandle h, const double* a, double angle, const uint32_t* n, uint16_t d) { return GroupMove("Mvx_GpMoveArcAbs_Angle", h, a, nullptr, n, Dir(d), ", f64 " + Num(angle)); }
MvxErrorCode Mvx_GpMoveHelixRel(MvxHandle h, const double* a, const double* b, uint32_t* n, uint16_t d) { return GroupMove("Mvx_GpMoveHelixRel", h, a, b, n, Dir(d)); }
MvxErrorCode Mvx_GpMoveHelixAbs(MvxHandle h, const double* a, const double* b, uint32_t* n, uint16_t d) { return GroupMove("Mvx_GpMoveHelixAbs", h, a, b, n, Dir(d)); }
MvxErrorCode Mvx_GpMoveHelixRel_3P(MvxHandle h, const double* a, const double* b, uint32_t* n, uint16_t d) { return GroupMove("Mvx_GpMoveHelixRel_3P", h, a, b, n, Dir(d)); }
MvxErrorCode Mvx_GpMoveHelixAbs_3P(MvxHandle h, const double* a, const double* b, uint32_t* n, uint16_t d) { return GroupMove("Mvx_GpMoveHelixAbs_3P", h, a, b, n, Dir(d)); }
// Unlike the arc calls, the helix calls with an angle take a second array, which is logged like
// any other b.
MvxErrorCode Mvx_GpMoveHelixRel_Angle(MvxHandle h, const double* a, const double* b, uint32_t* n, uint16_t d) { return GroupMove("Mvx_GpMoveHelixRel_Angle", h, a, b, n, Dir(d)); }
MvxErrorCode Mvx_GpMoveHelixAbs_Angle(MvxHandle h, const double* a, const double* b, uint32_t* n, uint16_t d) { return GroupMove("Mvx_GpMoveHelixAbs_Angle", h, a, b, n, Dir(d)); }
MvxErrorCode Mvx_GpPauseMotion(MvxHandle a0) { return Logged("Mvx_GpPauseMotion", a0); }
MvxErrorCode Mvx_GpResumeMotion(MvxHandle a0) { return Logged("Mvx_GpResumeMotion", a0); }
// Without scripted outputs the call succeeds and leaves *a1 as the caller set it.
MvxErrorCode Mvx_GpGetCmdVel(MvxHandle a0, double* a1) { return Logged("Mvx_GpGetCmdVel", a0, a1); }

MVX_END_C
