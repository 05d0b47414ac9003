// The point table exports and point files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/gcode/gm_access.h"
#include "mvx/gcode.h"
#include "platform/core/numeric.h"

namespace mvx::gcode {

namespace {

// Keeps a table of points per system and moves it between callers and CSV files. An entry is a
// vector whose length carries meaning: empty is unset, the axis count is a plain point, and one
// more holds an extra value at the end. Setters, the file loader, the reset and the save loop take
// the same point lock, and the exports check the handle before they touch the system.
MvxErrorCode StorePoint(MvxHandle gm, std::uint32_t index, const double* values, const double* extra) {
  if (!GMHandleCheck(gm)) return MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE;
  if (index >= kGMPointCount) return MVX_ERR_GM_INVALID_P_POINT_ID;
  if (!values) return MVX_ERR_INVALID_INPUT_PARAM;
  return GMGuard([&] {
    CGMSystem* s = AsSystem(gm);
    // The caller's array must hold at least as many doubles as the system has axes. The copy is
    // built before the lock is taken, so the lock covers only the move into the table.
    std::vector<double> p(values, values + s->m_axisCount);
    if (extra) p.push_back(*extra);
    std::lock_guard<std::mutex> lock(s->m_pointLock);
    s->m_points[index] = std::move(p);
    return MVX_SUCCESS;
  });
}

MvxErrorCode CheckPath(const char* path) {
  if (!path || !*path) return MVX_ERR_GM_INVALID_FILE_PATH;
  if (!GMIsCsvPath(path)) return MVX_ERR_GM_INVALID_FILE_FORMAT;
  return MVX_SUCCESS;
}

const char* Header(std::uint32_t axes) {
  if (axes == 4) return "PointIndex,X,Y,Z,R";
  if (axes == 6) return "PointIndex,X,Y,Z,U,V,W";
  return "";
}

// The lock is taken for each point, not for the whole load, so another thread can see a partly
// loaded table. Entries the parser does not hand over keep their old values.
MvxErrorCode LoadPoints(CGMSystem* s, const std::string& text) {
  return GMParsePointFile(text, s->m_axisCount, [s](std::uint32_t index, std::vector<double> values) {
    std::lock_guard<std::mutex> lock(s->m_pointLock);
    s->m_points[index] = std::move(values);
  });
}

}  // namespace

}  // namespace mvx::gcode

using mvx::gcode::AsSystem;
using mvx::gcode::CGMSystem;
using mvx::gcode::GMGuard;
using mvx::gcode::GMHandleCheck;
using mvx::gcode::kGMPointCount;

extern "C" {

MvxErrorCode Mvx_GmSetPoint(MvxHandle gm, uint32_t index, const double* values) {
  return mvx::gcode::StorePoint(gm, index, values, nullptr);
}

MvxErrorCode Mvx_GmSetPointF(MvxHandle gm, uint32_t index, const double* values, uint32_t extra) {
  // A double represents every 32-bit integer exactly, so the extra value loses nothing in the
  // table.
  const double e = static_cast<double>(extra);
  return mvx::gcode::StorePoint(gm, index, values, &e);
}

MvxErrorCode Mvx_GmGetPoint(MvxHandle gm, uint32_t index, double* values) {
  if (!GMHandleCheck(gm)) return MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE;
  if (index >= kGMPointCount) return MVX_ERR_GM_INVALID_P_POINT_ID;
  if (!values) return MVX_ERR_INVALID_INPUT_PARAM;
  CGMSystem* s = AsSystem(gm);
  return s->GetPoint(index, values, s->m_axisCount);
}

MvxErrorCode Mvx_GmGetPointF(MvxHandle gm, uint32_t index, double* values, int32_t* extra) {
  if (!GMHandleCheck(gm)) return MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE;
  if (index >= kGMPointCount) return MVX_ERR_GM_INVALID_P_POINT_ID;
  if (!values || !extra) return MVX_ERR_INVALID_INPUT_PARAM;
  CGMSystem* s = AsSystem(gm);
  std::lock_guard<std::mutex> lock(s->m_pointLock);
  const std::vector<double>& p = s->m_points[index];
  if (p.empty()) return MVX_ERR_GM_P_POINT_NOT_SET;
  // A point stored without the extra value fails here: with 4 axes, 5 values are needed and a
  // plain point has 4.
  if (p.size() != s->m_axisCount + 1) return MVX_ERR_GM_P_POINT_LENGTH_NOT_AXIS_COUNT;
  std::copy(p.begin(), p.end() - 1, values);
  *extra = platform::TruncToI32(p.back());
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GmResetPoint(MvxHandle gm) {
  if (!GMHandleCheck(gm)) return MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE;
  CGMSystem* s = AsSystem(gm);
  std::lock_guard<std::mutex> lock(s->m_pointLock);
  // An empty vector is what the getter with the extra value reports as not set and what saving
  // skips.
  for (auto& p : s->m_points) p.clear();
  return MVX_SUCCESS;
}

MvxErrorCode Mvx_GmLoadPoint(MvxHandle gm, const char* path) {
  if (!GMHandleCheck(gm)) return MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE;
  MvxErrorCode rc = mvx::gcode::CheckPath(path);
  if (rc != MVX_SUCCESS) return rc;
  return GMGuard([&] {
    std::string text;
    if (!mvx::gcode::GMReadFile(path, &text)) return MVX_ERR_FAILED_OPEN_FILE;
    return mvx::gcode::LoadPoints(AsSystem(gm), text);
  });
}

MvxErrorCode Mvx_GmSavePoint(MvxHandle gm, const char* path) {
  if (!GMHandleCheck(gm)) return MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE;
  MvxErrorCode rc = mvx::gcode::CheckPath(path);
  if (rc != MVX_SUCCESS) return rc;
  return GMGuard([&] {
    CGMSystem* s = AsSystem(gm);
    std::string text = mvx::gcode::Header(s->m_axisCount);
    text += "\r\n";
    {
      // The lock covers only the formatting; the file is opened and written after it is released,
      // so slow disk access does not hold up other users of the table.
      std::lock_guard<std::mutex> lock(s->m_pointLock);
      for (std::uint32_t i = 0; i < kGMPointCount; ++i) {
        const std::vector<double>& p = s->m_points[i];
        if (p.empty()) continue;
        // The comma precedes each value, so point 5 starts as "P5=," followed by its first value.
        text += "P" + std::to_string(i) + "=";
        for (double v : p) {
          text += ',';
          mvx::gcode::GMAppendLf(&text, v);
        }
        text += "\r\n";  // every line ends, the last one too
      }
    }
    // Binary mode keeps the "\r\n" endings as built, with no newline translation.
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return MVX_ERR_FAILED_OPEN_FILE;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closing flushes buffered data, so a write failure may show only here. It runs even after a
    // short write, which releases the file.
    const bool closed = std::fclose(f) == 0;
    return written && closed ? MVX_SUCCESS : MVX_ERR_FAILED_OPEN_FILE;
  });
}

}  // extern "C"
