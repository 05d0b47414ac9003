// The table, macro, callback, break-point, feed, option and query exports.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api/gcode/gm_access.h"
#include "mvx/gcode.h"

namespace mvx::gcode {

namespace {

// Implements the C exports that read and change the settings and state of one CGMSystem: radius
// and length tables, macros, callbacks, break points, feeds, options and status queries. Each
// export hands its handle to WithSystem, directly or through a helper above the extern block, and
// does its work in a lambda that receives the system. Compensation radii and break points are
// touched under m_tableLock, while single values such as feeds and options are atomics. Setters
// for tool lengths, macros, callbacks and the module range go through WhenReady as well. Lists and
// texts come back through a caller's buffer plus an in/out count or length.
constexpr std::size_t kMacroLineMax = 201;
// Both limits are inclusive: a line of 201 characters and a macro of 250 lines pass, 202
// characters or 251 lines are refused. Line-end characters don't count towards a line's length.
constexpr std::size_t kMacroLinesMax = 250;

// Lists a numbered table into out: *count 0 asks for the size.
MvxErrorCode ListTable(const std::map<std::int32_t, double>& table, GMNumberedValue* out, std::uint32_t* count) {
  // The capacity must be read before *count is overwritten with the table's size. Neither pointer
  // is checked here, so callers reject null first. With 5 entries and a *count of 3, the first 3
  // are written, *count becomes 5 and the result is MVX_ERR_GM_MEMORY_NOT_ENOUGH, which tells the
  // caller how much room to bring next time.
  const std::uint32_t room = *count;
  const std::uint32_t total = static_cast<std::uint32_t>(table.size());
  *count = total;
  if (room == 0) return MVX_ERR_GM_MEMORY_NOT_ENOUGH;
  std::uint32_t written = 0;
  // A std::map iterates by ascending key, so a short buffer receives the lowest numbers.
  for (const auto& [number, value] : table) {
    if (written == room) break;
    out[written].number = number;
    // Cleared so that no leftover bytes in the caller's array pass for data.
    out[written].padding = 0;
    out[written].value = value;
    ++written;
  }
  return written < total ? MVX_ERR_GM_MEMORY_NOT_ENOUGH : MVX_SUCCESS;
}

// Copies text and a terminating zero when *length leaves room.
MvxErrorCode CopyOut(const std::string& text, char* buffer, std::uint32_t* length) {
  // The meaning of *length depends on the result: on failure it is the room needed including the
  // terminating zero, on success the text length without it. For "G01", a *length of 3 fails and
  // becomes 4; a *length of 4 succeeds and becomes 3.
  if (*length < text.size() + 1) {
    *length = static_cast<std::uint32_t>(text.size() + 1);
    return MVX_ERR_GM_MEMORY_NOT_ENOUGH;
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  *length = static_cast<std::uint32_t>(text.size());
  return MVX_SUCCESS;
}

// Splits macro text into lines: a line ends at CR, LF or the end; runs of
// CR and LF after a line are skipped (a text that begins with one gives an
// empty first line).
MvxErrorCode SplitMacro(const char* text, std::vector<std::string>* lines) {
  const std::size_t n = std::strlen(text);
  std::size_t at = 0;
  while (at < n) {
    std::size_t end = at;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    // An early return can leave earlier lines in the vector, so the caller must discard it on any
    // error.
    if (end - at > kMacroLineMax) return MVX_ERR_GM_CODE_OVERLOADED;
    // The text "G0\r\n\r\nG1" gives the two lines "G0" and "G1": the first scan stops at the CR,
    // and the second one skips all four line-end characters, so blank lines between commands
    // vanish.
    lines->emplace_back(text + at, end - at);
    while (end < n && (text[end] == '\r' || text[end] == '\n')) ++end;
    at = end;
  }
  if (lines->size() > kMacroLinesMax) return MVX_ERR_GM_MACRO_OVERLOADED;
  return MVX_SUCCESS;
}

// Shared by the feed, spindle and jog ratio setters, which therefore all write m_feedRatio: the
// last call of the three wins.
MvxErrorCode SetRatio(MvxHandle gm, double ratio) {
  return WithSystem(gm, [&](CGMSystem* s) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // ratio <= 0.0 would let NaN through.
    if (!(ratio > 0.0)) return MVX_ERR_GM_INVALID_FEED_RATE;
    s->m_feedRatio = ratio;
    return MVX_SUCCESS;
  });
}

// The member pointer selects which feed is written, m_feed or m_fastFeed. Values are stored per
// second, so 600 per minute is kept as 10; GetFeed multiplies by 60 to undo this, and the two
// conversions must change together.
MvxErrorCode SetFeed(MvxHandle gm, double perMinute, std::atomic<double> CGMSystem::*field) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (!(perMinute > 0.0)) return MVX_ERR_GM_INVALID_FEED_RATE;
    (s->*field) = perMinute / 60.0;
    return MVX_SUCCESS;
  });
}

MvxErrorCode GetFeed(MvxHandle gm, double* perMinute, std::atomic<double> CGMSystem::*field) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (!perMinute) return MVX_ERR_INVALID_INPUT_PARAM;
    *perMinute = (s->*field).load() * 60.0;
    return MVX_SUCCESS;
  });
}

// Callers name T explicitly because a lambda can't be matched to the function-pointer parameter
// during template deduction. For the same reason read must capture nothing, or it would not
// convert to a plain function pointer.
template <typename T>
MvxErrorCode ReadOut(MvxHandle gm, T* out, T (*read)(CGMSystem*)) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (!out) return MVX_ERR_INVALID_INPUT_PARAM;
    *out = read(s);
    return MVX_SUCCESS;
  });
}

// Both options share the word m_options, one bit each. The atomic fetch_or and fetch_and change
// one bit without losing a simultaneous change to the other: with both on the word is 3, and
// switching bit 1 off leaves 2. The caller supplies the error code so that each option reports its
// own.
MvxErrorCode SetOption(MvxHandle gm, std::uint32_t on, std::uint32_t bit, MvxErrorCode invalid) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (on > 1) return invalid;
    if (on) {
      s->m_options.fetch_or(bit);
    } else {
      s->m_options.fetch_and(~bit);
    }
    return MVX_SUCCESS;
  });
}

// One template serves all the callback types, since Fn ties the function to a field of the same
// type. The pointer is stored as given, null included.
template <typename Fn>
MvxErrorCode SetCallback(MvxHandle gm, Fn f, Fn CGMSystem::*field) {
  return WithSystem(gm, [&](CGMSystem* s) {
    return WhenReady(s, [&] {
      s->*field = f;
      return MVX_SUCCESS;
    });
  });
}

// Break-point rows are taken as unsigned, below the job's line count.
template <typename Change>
MvxErrorCode BreakPoint(MvxHandle gm, std::int32_t row, Change change) {
  return WithSystem(gm, [&](CGMSystem* s) {
    // The cast lets one comparison reject negative rows too: -1 becomes 4294967295. With 100
    // lines, rows 0 to 99 pass; with no lines, none does.
    if (static_cast<std::uint32_t>(row) >= s->m_job.lineCount) return MVX_ERR_GM_INVALID_BREAKPOINT_LINE;
    std::lock_guard<std::mutex> lock(s->m_tableLock);
    auto& list = s->m_breakPoints;
    // The search and the change run under the same lock, so the iterator still fits the list when
    // change uses it. An erase or push_back may invalidate it, so change should modify the list at
    // most once.
    change(list, std::find(list.begin(), list.end(), row));
    return MVX_SUCCESS;
  });
}

}  // namespace

}  // namespace mvx::gcode

using mvx::gcode::CGMSystem;
using mvx::gcode::WhenReady;
using mvx::gcode::WithSystem;
using BreakList = std::vector<std::int32_t>;

extern "C" {

// ---- Tables

MvxErrorCode Mvx_GmSetCompensationRadius(MvxHandle gm, int32_t d, double radius) {
  return WithSystem(gm, [&](CGMSystem* s) {
    // Number 0 can't have a table entry. Setting a number that already has one replaces its
    // radius.
    if (d == 0) return MVX_ERR_GM_INVALID_D_VALUE;
    std::lock_guard<std::mutex> lock(s->m_tableLock);
    s->m_radii[d] = radius;
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_GmGetCompensationRadius(MvxHandle gm, GMNumberedValue* out, uint32_t* count) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (!out || !count) return MVX_ERR_INVALID_INPUT_PARAM;
    // Held for the whole listing, so the reported count and the written entries describe the same
    // state of the table.
    std::lock_guard<std::mutex> lock(s->m_tableLock);
    return mvx::gcode::ListTable(s->m_radii, out, count);
  });
}

MvxErrorCode Mvx_GmSetCurrentCompensationRadius(MvxHandle gm, double radius) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (radius < 0.0) return MVX_ERR_GM_INVALID_D_VALUE;
    // This is a value of its own: writing it leaves the numbered entries in m_radii as they are.
    s->m_compRadius = radius;
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_GmGetCurrentCompensationRadius(MvxHandle gm, double* radius) {
  return mvx::gcode::ReadOut<double>(gm, radius, [](CGMSystem* s) { return s->m_compRadius.load(); });
}

MvxErrorCode Mvx_GmSetToolLengthOffset(MvxHandle gm, int32_t h, double length) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (h == 0) return MVX_ERR_GM_INVALID_H_VALUE;
    return WhenReady(s, [&] {
      s->m_toolLengths[h] = length;
      return MVX_SUCCESS;
    });
  });
}

MvxErrorCode Mvx_GmGetToolLengthOffset(MvxHandle gm, GMNumberedValue* out, uint32_t* count) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (!out || !count) return MVX_ERR_INVALID_INPUT_PARAM;
    return mvx::gcode::ListTable(s->m_toolLengths, out, count);
  });
}

MvxErrorCode Mvx_GmSetCurrentToolLengthOffset(MvxHandle gm, double length) {
  return WithSystem(gm, [&](CGMSystem* s) {
    s->m_toolLength = length;
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_GmGetCurrentToolLengthOffset(MvxHandle gm, double* length) {
  return mvx::gcode::ReadOut<double>(gm, length, [](CGMSystem* s) { return s->m_toolLength.load(); });
}

// ---- Macros

MvxErrorCode Mvx_GmSetMacro(MvxHandle gm, uint32_t number, const char* text) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (number < 200 || number > 300) return MVX_ERR_GM_INVALID_MACRO_NUMBER;
    return WhenReady(s, [&] {
      // Macros are keyed by ten times their number, so 205 is stored under 2050. The lookup in
      // Mvx_GmGetMacro and the division in Mvx_GmGetMacroArray rely on the same factor.
      const std::int32_t key = static_cast<std::int32_t>(number * 10);
      // A null or empty text deletes the macro; deleting one that doesn't exist also succeeds.
      if (!text || !*text) {
        s->m_macros.erase(key);
        return MVX_SUCCESS;
      }
      // Splitting into a local vector keeps the stored macro intact when the new text is too long.
      std::vector<std::string> lines;
      const MvxErrorCode rc = mvx::gcode::SplitMacro(text, &lines);
      if (rc != MVX_SUCCESS) return rc;
      s->m_macros[key] = std::move(lines);
      return MVX_SUCCESS;
    });
  });
}

MvxErrorCode Mvx_GmGetMacro(MvxHandle gm, uint32_t number, char* buffer, uint32_t* length) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (number < 200 || number > 300) return MVX_ERR_GM_INVALID_MACRO_NUMBER;
    if (!buffer || !length) return MVX_ERR_INVALID_INPUT_PARAM;
    if (*length == 0) return MVX_ERR_GM_MEMORY_NOT_ENOUGH;
    auto it = s->m_macros.find(static_cast<std::int32_t>(number * 10));
    if (it == s->m_macros.end()) {
      *length = 0;
      return MVX_ERR_GM_CANNOT_FIND_MACRO_PROGRAM;
    }
    std::string text;
    // Every line gets CR LF, the last one too, whatever line ends the original text used. Lines
    // "G0" and "G1" make 8 characters, so the caller needs a *length of at least 9.
    for (const std::string& l : it->second) text += l + "\r\n";
    return mvx::gcode::CopyOut(text, buffer, length);
  });
}

MvxErrorCode Mvx_GmGetMacroArray(MvxHandle gm, int32_t* numbers, uint32_t* count) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (!numbers || !count) return MVX_ERR_INVALID_INPUT_PARAM;
    const std::uint32_t room = *count;
    const std::uint32_t total = static_cast<std::uint32_t>(s->m_macros.size());
    *count = total;
    if (room == 0) return MVX_ERR_GM_MEMORY_NOT_ENOUGH;
    std::uint32_t written = 0;
    // Follows the same count protocol as ListTable, with the numbers in ascending order.
    for (const auto& entry : s->m_macros) {
      if (written == room) break;
      numbers[written++] = entry.first / 10;
    }
    return written < total ? MVX_ERR_GM_MEMORY_NOT_ENOUGH : MVX_SUCCESS;
  });
}

// ---- Callbacks

MvxErrorCode Mvx_GmSetPreMotionCustomFunctionTovik(MvxHandle gm, GMPreMotionFunction f) {
  return mvx::gcode::SetCallback(gm, f, &CGMSystem::m_preMotion);
}
MvxErrorCode Mvx_GmSetPreCustomFunction(MvxHandle gm, GMCustomMFunction f) {
  return mvx::gcode::SetCallback(gm, f, &CGMSystem::m_preCustomM);
}
MvxErrorCode Mvx_GmSetFinalCustomFunction(MvxHandle gm, GMCustomMFunction f) {
  return mvx::gcode::SetCallback(gm, f, &CGMSystem::m_finalCustomM);
}
MvxErrorCode Mvx_GmSetExtDoFunction(MvxHandle gm, GMExtDoFunction f) {
  return mvx::gcode::SetCallback(gm, f, &CGMSystem::m_extDo);
}
MvxErrorCode Mvx_GmSetExtDiFunction(MvxHandle gm, GMExtDiFunction f) {
  return mvx::gcode::SetCallback(gm, f, &CGMSystem::m_extDi);
}

// ---- Break points

MvxErrorCode Mvx_GmSetBreakPoint(MvxHandle gm, int32_t row) {
  // Toggles: a first call adds the row and a second one removes it. Use the add and remove exports
  // when the outcome must not depend on the present state.
  return mvx::gcode::BreakPoint(gm, row, [&](BreakList& l, BreakList::iterator it) {
    if (it != l.end()) {
      l.erase(it);
    } else {
      l.push_back(row);
    }
  });
}
MvxErrorCode Mvx_GmAddBreakPoint(MvxHandle gm, int32_t row) {
  return mvx::gcode::BreakPoint(gm, row, [&](BreakList& l, BreakList::iterator it) {
    // Adding a row already present changes nothing and succeeds, which keeps rows unique in the
    // list.
    if (it == l.end()) l.push_back(row);
  });
}
MvxErrorCode Mvx_GmRemoveBreakPoint(MvxHandle gm, int32_t row) {
  return mvx::gcode::BreakPoint(gm, row, [&](BreakList& l, BreakList::iterator it) {
    if (it != l.end()) l.erase(it);
  });
}
MvxErrorCode Mvx_GmClearBreakPoint(MvxHandle gm) {
  // Takes the lock itself instead of using BreakPoint, as there is no row to check; it thus works
  // with a line count of 0.
  return WithSystem(gm, [&](CGMSystem* s) {
    std::lock_guard<std::mutex> lock(s->m_tableLock);
    s->m_breakPoints.clear();
    return MVX_SUCCESS;
  });
}

// ---- Feeds, ratios, options, module range

MvxErrorCode Mvx_GmSetFeedRateRatio(MvxHandle gm, double ratio) { return mvx::gcode::SetRatio(gm, ratio); }
MvxErrorCode Mvx_GmSetSpindleRatio(MvxHandle gm, double ratio) { return mvx::gcode::SetRatio(gm, ratio); }
MvxErrorCode Mvx_GmSetJogRatio(MvxHandle gm, double ratio) { return mvx::gcode::SetRatio(gm, ratio); }
MvxErrorCode Mvx_GmGetFeedRateRatio(MvxHandle gm, double* ratio) {
  return mvx::gcode::ReadOut<double>(gm, ratio, [](CGMSystem* s) { return s->m_feedRatio.load(); });
}

MvxErrorCode Mvx_GmSetFastFeedRateRatio(MvxHandle gm, uint32_t axis, double ratio) {
  return WithSystem(gm, [&](CGMSystem* s) {
    // The axis check guards the index below; a bad axis and a bad ratio give the same error code.
    if (!(ratio > 0.0) || axis >= s->m_axisCount) return MVX_ERR_GM_INVALID_FEED_RATE;
    s->m_fastFeedRatios[axis] = ratio;
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_GmGetFastFeedRateRatio(MvxHandle gm, uint32_t axis, double* ratio) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (!ratio) return MVX_ERR_INVALID_INPUT_PARAM;
    if (axis >= s->m_axisCount) return MVX_ERR_GM_INVALID_FEED_RATE;
    *ratio = s->m_fastFeedRatios[axis].load();
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_GmSetFeedRate(MvxHandle gm, double feed) { return mvx::gcode::SetFeed(gm, feed, &CGMSystem::m_feed); }
MvxErrorCode Mvx_GmGetFeedRate(MvxHandle gm, double* feed) { return mvx::gcode::GetFeed(gm, feed, &CGMSystem::m_feed); }
MvxErrorCode Mvx_GmSetFastFeedRate(MvxHandle gm, double feed) {
  return mvx::gcode::SetFeed(gm, feed, &CGMSystem::m_fastFeed);
}
MvxErrorCode Mvx_GmGetFastFeedRate(MvxHandle gm, double* feed) {
  return mvx::gcode::GetFeed(gm, feed, &CGMSystem::m_fastFeed);
}

MvxErrorCode Mvx_GmSetOptionPause(MvxHandle gm, uint32_t on) {
  return mvx::gcode::SetOption(gm, on, 1u, MVX_ERR_GM_INVALID_OPTION_PAUSE_PARAM);
}
MvxErrorCode Mvx_GmGetOptionPause(MvxHandle gm, int32_t* on) {
  return mvx::gcode::ReadOut<int32_t>(gm, on, [](CGMSystem* s) { return static_cast<int32_t>(s->m_options & 1u); });
}
MvxErrorCode Mvx_GmSetOptionSkip(MvxHandle gm, uint32_t on) {
  return mvx::gcode::SetOption(gm, on, 2u, MVX_ERR_GM_INVALID_OPTION_SKIP_PARAM);
}
MvxErrorCode Mvx_GmGetOptionSkip(MvxHandle gm, int32_t* on) {
  // The shift brings bit 2 down so that the caller gets 0 or 1, not 0 or 2.
  return mvx::gcode::ReadOut<int32_t>(gm, on,
                                      [](CGMSystem* s) { return static_cast<int32_t>((s->m_options >> 1) & 1u); });
}

MvxErrorCode Mvx_GmSetModuleRange(MvxHandle gm, uint32_t range) {
  return WithSystem(gm, [&](CGMSystem* s) {
    // The limit of 8000000 itself is accepted. It also keeps values set here well inside int32_t,
    // the type in which Mvx_GmGetModuleRange returns them.
    if (range > 8000000u) return MVX_ERR_GM_INVALID_MODULE_RANGE;
    return WhenReady(s, [&] {
      s->m_moduleRange = range;
      return MVX_SUCCESS;
    });
  });
}

MvxErrorCode Mvx_GmGetModuleRange(MvxHandle gm, int32_t* range) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (!range) return MVX_ERR_INVALID_INPUT_PARAM;
    return WhenReady(s, [&] {
      *range = static_cast<int32_t>(s->m_moduleRange.load());
      return MVX_SUCCESS;
    });
  });
}

// ---- Queries

MvxErrorCode Mvx_GmGetCurrentRow(MvxHandle gm, int32_t* row) {
  return mvx::gcode::ReadOut<int32_t>(gm, row, [](CGMSystem* s) { return s->m_currentRow.load(); });
}
MvxErrorCode Mvx_GmGetErrorRow(MvxHandle gm, int32_t* row) {
  return mvx::gcode::ReadOut<int32_t>(gm, row, [](CGMSystem* s) { return s->m_errorRow.load(); });
}

MvxErrorCode Mvx_GmGetCurrentCommand(MvxHandle gm, char* buffer, uint32_t* length) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (!buffer || !length) return MVX_ERR_INVALID_INPUT_PARAM;
    // A negative row turns into a huge unsigned value and so counts as having no current line.
    // That case succeeds with *length 0 and leaves the buffer unwritten, so callers must check the
    // length before reading the text.
    const std::uint32_t row = static_cast<std::uint32_t>(s->m_currentRow.load());
    if (row >= s->m_job.lineCount) {
      *length = 0;
      return MVX_SUCCESS;
    }
    return mvx::gcode::CopyOut(s->m_job.lines[row], buffer, length);
  });
}

MvxErrorCode Mvx_GmGetCurrentFeedRate(MvxHandle gm, double* feed) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (!feed) return MVX_ERR_INVALID_INPUT_PARAM;
    double v = 0.0;
    // Starting from an error makes the feed 0 when there is neither a group nor a robot. A failed
    // velocity read also gives 0, and the export still returns success in both cases.
    MvxErrorCode rc = MVX_ERR_INVALID_HANDLE;
    // The job thread closes the group at the end of a run.
    std::lock_guard<std::mutex> lock(s->m_groupLock);
    // The group takes precedence; the robot is asked only when no group is open. A velocity of 2.5
    // is reported as 150, matching the per-minute feeds of the other exports.
    if (s->m_group) {
      rc = s->Api().GpGetCmdVel(s->m_group, &v);
    } else if (s->m_robot) {
      rc = s->Api().RbGetCmdVel(s->m_robot, &v);
    }
    *feed = rc == MVX_SUCCESS ? v * 60.0 : 0.0;
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_GmGetError(MvxHandle gm, int32_t* gmError, int32_t* driverError) {
  return WithSystem(gm, [&](CGMSystem* s) {
    // Reading clears: exchange returns the code and resets it to 0 in one step, so an error set in
    // between isn't lost. A null pointer skips its code and leaves it pending.
    if (gmError) *gmError = static_cast<int32_t>(s->m_error.exchange(0));
    if (driverError) *driverError = static_cast<int32_t>(s->m_driverError.exchange(0));
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_GmGetErrorMessage(MvxHandle gm, char* buffer, uint32_t* length) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (!buffer || !length) return MVX_ERR_INVALID_INPUT_PARAM;
    // The text is fetched once, so the length and the copied characters come from the same string.
    const std::string text = s->ErrorText();
    if (*length == 0) {
      *length = static_cast<std::uint32_t>(text.size());
      return MVX_ERR_GM_MEMORY_NOT_ENOUGH;
    }
    return mvx::gcode::CopyOut(text, buffer, length);
  });
}

MvxErrorCode Mvx_GmGetPattern(MvxHandle gm, int32_t pattern, char* value, int32_t* size) {
  return WithSystem(gm, [&](CGMSystem* s) {
    if (!value || !size) return MVX_ERR_INVALID_INPUT_PARAM;
    // *size is output only and is not checked as a capacity: value must have room for 4 bytes for
    // pattern 3 and 1 byte for the others.
    switch (pattern) {
      case 1: *value = static_cast<char>(s->m_plane); break;
      case 2: *value = static_cast<char>(s->m_metric); break;
      case 4: *value = static_cast<char>(s->m_blending); break;
      case 5: *value = static_cast<char>(s->m_incremental); break;
      case 3: {
        const std::int32_t w = s->m_workSystem;
        // Copied bytewise because a char buffer need not be aligned for a 32-bit integer; the
        // bytes are in the machine's own order.
        std::memcpy(value, &w, 4);
        *size = 4;
        return MVX_SUCCESS;
      }
      default: return MVX_ERR_GM_INVALID_PATTERN_ID;
    }
    *size = 1;
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_GmGetCurrentCoordinateSystem(MvxHandle gm, void* first, void* second, int32_t* length) {
  return WithSystem(gm, [&](CGMSystem*) {
    if (!first || !second || !length || *length == 0) return MVX_ERR_INVALID_INPUT_PARAM;
    return MVX_SUCCESS;  // reports nothing yet
  });
}

}  // extern "C"
