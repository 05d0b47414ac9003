// The job exports: load from a file or text, read back, reset, and take an
// axis out of the system.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/gcode/gm_access.h"
#include <algorithm>

#include "mvx/gcode.h"

namespace mvx::gcode {

namespace {

// Replaces the job by `lines`: labels are the N numbers at the very start
// of a line; a later line with the same number wins.
void StoreJob(CGMSystem* s, std::vector<std::string> lines) {
  GMJob job;
  for (std::size_t row = 0; row < lines.size(); ++row) {
    const std::string& l = lines[row];
    if (!l.empty() && l[0] == 'N') {
      job.labels[static_cast<std::int32_t>(GMTextToInt(l.c_str() + 1) & 0xFFFFFFFFll)] = static_cast<std::uint32_t>(row);
    }
    job.characterCount += static_cast<std::uint32_t>(l.size());
  }
  job.lineCount = static_cast<std::uint32_t>(lines.size());
  job.lines = std::move(lines);
  s->m_job = std::move(job);
  s->m_repeatCounts.clear();
  s->m_block.Reset();
  std::fill(s->m_block.m_namedAxes.begin(), s->m_block.m_namedAxes.end(), 0);
  // Job lines are checked when they run.
  for (const std::string& l : s->m_job.lines) (void)CheckLine(l);
  // Both blocks read points from this system: the look-ahead block parses
  // job lines as well.
  s->m_block.SetSystem(s);
  s->m_block.SetRobotMode(s->m_robotMode);
  s->m_nextBlock.SetSystem(s);
  s->m_nextBlock.SetRobotMode(s->m_robotMode);
}

// Lines split at each line feed; with dropCr, one CR before each line feed
// goes, as a text-mode read drops it.
std::vector<std::string> SplitLines(std::string_view text, bool dropCr) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (true) {
    const std::size_t lf = text.find('\n', at);
    std::string_view l = text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    if (dropCr && lf != std::string_view::npos && !l.empty() && l.back() == '\r') l.remove_suffix(1);
    lines.emplace_back(l);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return lines;
}

template <typename Load>
MvxErrorCode LoadGated(MvxHandle gm, const void* source, std::int32_t* errRow, Load load) {
  if (!GMHandleCheck(gm)) return MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE;
  if (!source || !errRow) return MVX_ERR_INVALID_INPUT_PARAM;
  return GMGuard([&] {
    CGMSystem* s = AsSystem(gm);
    std::lock_guard<std::mutex> lock(s->m_readyLock);
    if (!s->IsReady()) return MVX_ERR_GM_SYSTEM_NOT_READY;
    *errRow = -1;
    return load(s);
  });
}

}  // namespace

}  // namespace mvx::gcode

using mvx::gcode::AsSystem;
using mvx::gcode::CGMSystem;
using mvx::gcode::GMGuard;
using mvx::gcode::GMHandleCheck;

extern "C" {

MvxErrorCode Mvx_GmLoadJob(MvxHandle gm, const char* path, int32_t* errRow) {
  return mvx::gcode::LoadGated(gm, path, errRow, [&](CGMSystem* s) {
    // Opened by the path as given, without touching the process's locale.
    std::string text;
    if (!mvx::gcode::GMReadFile(path, &text)) return MVX_ERR_FAILED_OPEN_FILE;
    mvx::gcode::StoreJob(s, mvx::gcode::SplitLines(text, true));
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_GmLoadJobText(MvxHandle gm, const char* text, int32_t* errRow) {
  return mvx::gcode::LoadGated(gm, text, errRow, [&](CGMSystem* s) {
    mvx::gcode::StoreJob(s, mvx::gcode::SplitLines(text, false));
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_GmUploadJob(MvxHandle gm, char* buffer, uint32_t* length) {
  if (!GMHandleCheck(gm)) return MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE;
  if (!buffer || !length) return MVX_ERR_INVALID_INPUT_PARAM;
  return GMGuard([&] {
    CGMSystem* s = AsSystem(gm);
    // A load replaces the job under the ready lock: the copy holds it too,
    // or it could read the rows of one job with the counts of another.
    std::lock_guard<std::mutex> lock(s->m_readyLock);
    const mvx::gcode::GMJob& job = s->m_job;
    const std::uint64_t needed = 2ull * job.lineCount + job.characterCount + 1;
    if (*length < needed) {
      *length = static_cast<std::uint32_t>(needed);
      return MVX_ERR_GM_MEMORY_NOT_ENOUGH;
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < job.lines.size(); ++i) {
      if (i) {
        buffer[at++] = '\r';
        buffer[at++] = '\n';
      }
      std::memcpy(buffer + at, job.lines[i].data(), job.lines[i].size());
      at += job.lines[i].size();
    }
    buffer[at] = '\0';
    *length = static_cast<std::uint32_t>(at);
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_GmResetJob(MvxHandle gm) {
  if (!GMHandleCheck(gm)) return MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE;
  CGMSystem* s = AsSystem(gm);
  std::lock_guard<std::mutex> lock(s->m_readyLock);
  if (!s->IsReady()) return MVX_ERR_GM_SYSTEM_NOT_READY;
  s->m_job = mvx::gcode::GMJob();
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GmRemoveAxisFromSystem(MvxHandle gm, uint32_t axis) {
  if (!GMHandleCheck(gm)) return MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE;
  CGMSystem* s = AsSystem(gm);
  std::lock_guard<std::mutex> lock(s->m_readyLock);
  if (!s->IsReady()) return MVX_ERR_GM_SYSTEM_NOT_READY;
  if (axis >= s->m_axisIndexLimit) return MVX_ERR_GM_INVALID_AXIS_VALUE;
  s->m_axes[axis] = nullptr;
  return MVX_SUCCESS;
}

}  // extern "C"
