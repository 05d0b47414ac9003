/*
 * Carries out the VR and TABLE statements behind the exported C functions at the end. Each
 * statement checks its arguments first, reports a refusal through Refuse and then leaves the cells
 * untouched. Accepted work goes through the vr functions, which check the bounds again and do
 * nothing while the process is detached. Text is held one character per cell, and VrCellChar is
 * the way back from cell to character.
 */
#include "basic/comm/vr_statements.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "basic/comm/export_guard.h"
#include "basic/comm/vr_region.h"
#include "basic/core/report.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

// Signed, so that an end computed from a negative count compares correctly.
constexpr std::int64_t kVrEnd = static_cast<std::int64_t>(vr::kVrCells);  // 10000

void Refuse(const char* text) { ReportError(ZEB_ERR_INVALID_PARAM, text); }

// One text per thread, so that two threads of a task never share the text
// one of them was handed.
std::string& VrTextBuffer() {
  // The pointer handed out by VrToStr stays good only until the same thread calls it again, since
  // each call clears and refills this string.
  thread_local std::string buffer;
  return buffer;
}

// A process without the segment has no VRs: its reads answer 0 and its
// writes go nowhere, which it learns from its system error word.
double ReadCell(std::uint64_t index) {
  // The index is judged before the attachment, so a bad index in a detached process reports only
  // the index.
  if (index >= vr::kCells) {
    Refuse("Index of VR Out of Range");
    return 0.0;
  }
  if (!vr::Attached()) ReportNotAttached();
  return vr::Read(index);
}

void WriteCell(std::uint64_t index, double value) {
  if (index >= vr::kCells) {
    Refuse("Index of VR Out of Range");
    return;
  }
  if (!vr::Attached()) ReportNotAttached();
  vr::Write(index, value);
}

const char* VrToStr(std::int32_t start, std::int32_t count) {
  std::string& text = VrTextBuffer();
  text.clear();
  // The cast turns a negative start into a huge number, so one comparison rejects both ends: -1
  // becomes 4294967295.
  if (static_cast<std::uint32_t>(start) >= vr::kVrCells) {
    Refuse("Index of VR Out of Range");
    return text.c_str();
  }
  if (count != 0) {
    // Added in 64 bits so the sum cannot overflow. From start 9990, count 9 ends at 9999 and
    // passes, while count 10 gives 10000 and is refused. A negative count whose end is still 0 or
    // more gives an empty text.
    const std::int64_t end = static_cast<std::int64_t>(start) + count;
    if (end < 0 || end >= kVrEnd) {
      Refuse("Index of VR Out of Range");
      return text.c_str();
    }
    for (std::int64_t i = start; i < end; ++i) text.push_back(VrCellChar(vr::Read(static_cast<std::uint64_t>(i))));
    return text.c_str();
  }
  // A count of 0 means read up to the first zero cell or the end of the VRs. The test is on the
  // double itself, so 0.5 does not stop the loop although its character is NUL.
  for (std::int64_t i = start; i < kVrEnd; ++i) {
    const double cell = vr::Read(static_cast<std::uint64_t>(i));
    if (cell == 0.0) break;
    text.push_back(VrCellChar(cell));
  }
  return text.c_str();
}

void StrToVr(const char* text, std::int32_t start) {
  if (static_cast<std::uint32_t>(start) >= vr::kVrCells) {
    Refuse("The input param of vrStart is error.");
    return;
  }
  if (text == nullptr) {
    Refuse("The input params is error.");
    return;
  }
  const std::uint64_t len = std::strlen(text);
  // The extra 1 is the terminating zero cell. From start 9990, 8 characters give 9999 and fit; 9
  // give 10000 and are refused.
  if (static_cast<std::uint64_t>(start) + len + 1 >= vr::kVrCells) {
    Refuse("The length of str exceeds end of VR");
    return;
  }
  // The last element stays 0.0 and ends the text for a later VrToStr with count 0.
  std::vector<double> cells(len + 1, 0.0);
  // Characters are stored signed: byte 0xE9 becomes -23, and VrCellChar turns -23 back into 0xE9.
  for (std::uint64_t k = 0; k < len; ++k) cells[k] = static_cast<double>(static_cast<std::int8_t>(text[k]));
  vr::WriteRange(static_cast<std::uint64_t>(start), cells.size(), cells.data());
}

void VrClear(std::int32_t start, std::int32_t count) {
  if (static_cast<std::uint32_t>(start) > vr::kVrCells) {
    Refuse("The input params is error.");
    return;
  }
  const std::int64_t end = static_cast<std::int64_t>(start) + count;
  if (end < 0 || end >= kVrEnd) {
    Refuse("The length of total Num. exceeds end of Max VR Index");
    return;
  }
  for (std::int64_t i = start; i < end; ++i) vr::Write(static_cast<std::uint64_t>(i), 0.0);
}

// The common check of the exchange and the copy: both starts at most
// 10000 (unsigned), count not negative, both ends at most 10000.
bool TwoRangesFit(std::int32_t a, std::int32_t b, std::int32_t count) {
  // Negative starts become large unsigned values and fail the first tests. The sums are 64-bit, so
  // they cannot wrap; start 9990 with count 10 reaches exactly 10000 and fits.
  const std::uint64_t ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
  if (ua > vr::kVrCells || ub > vr::kVrCells || count < 0 || ua + static_cast<std::uint64_t>(count) > vr::kVrCells ||
      ub + static_cast<std::uint64_t>(count) > vr::kVrCells) {
    Refuse("The input params is error.");
    return false;
  }
  return true;
}

void VrExchange(std::int32_t a, std::int32_t b, std::int32_t count) {
  if (!TwoRangesFit(a, b, count)) return;
  // Pairs are swapped in ascending order, so overlapping ranges see earlier swaps: a = 0, b = 1,
  // count = 2 turns cells 1, 2, 3 into 2, 3, 1.
  for (std::int32_t k = 0; k < count; ++k) {
    const std::uint64_t x = static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(k);
    const std::uint64_t y = static_cast<std::uint64_t>(b) + static_cast<std::uint64_t>(k);
    const double vx = vr::Read(x), vy = vr::Read(y);
    vr::Write(x, vy);
    vr::Write(y, vx);
  }
}

void VrCopy(std::int32_t source, std::int32_t destination, std::int32_t count) {
  if (!TwoRangesFit(source, destination, count)) return;
  // The whole source is read before anything is written, so overlapping ranges copy correctly.
  std::vector<double> cells(static_cast<std::size_t>(count));
  if (!vr::ReadRange(static_cast<std::uint32_t>(source), cells.size(), cells.data())) return;
  vr::WriteRange(static_cast<std::uint32_t>(destination), cells.size(), cells.data());
}

}  // namespace

char VrCellChar(double cell) {
  // Truncating before the range test lets 2147483647.5 still convert; the test itself is needed
  // because casting a double that does not fit is undefined. As an example, 321.9 becomes 321, or
  // 0x141, whose low byte is 'A'.
  const double t = std::trunc(cell);
  // What a 32-bit truncating conversion gives for a value it cannot hold.
  const std::int32_t v = (std::isnan(t) || t < -2147483648.0 || t > 2147483647.0)
                             ? static_cast<std::int32_t>(0x80000000u)
                             : static_cast<std::int32_t>(t);
  return static_cast<char>(static_cast<std::uint32_t>(v) & 0xFFu);
}

}  // namespace zeb

extern "C" {

ZEB_EXPORT void ZBAS_WriteVR(uint32_t index, double value) { zeb::WriteCell(index, value); }

ZEB_EXPORT double ZBAS_ReadVR(uint32_t index) { return zeb::ReadCell(index); }

ZEB_EXPORT void ZBAS_WriteTable(uint32_t index, double value) {
  // kTableBase is 64 bits wide, so the sum cannot wrap into the VR cells: TABLE(500000) becomes
  // 510000 and is refused.
  zeb::WriteCell(zeb::vr::kTableBase + index, value);
}

ZEB_EXPORT double ZBAS_ReadTable(uint32_t index) { return zeb::ReadCell(zeb::vr::kTableBase + index); }

ZEB_EXPORT const char* ZBAS_VRToStr(int32_t start, int32_t count) {
  // The statements that build a string or vector run inside GuardExport, because their allocation
  // can throw and the caller is on the C side.
  return zeb::GuardExport([&] { return zeb::VrToStr(start, count); }, "");
}

ZEB_EXPORT void ZBAS_StrToVR(const char* text, int32_t start) {
  zeb::GuardExport([&] { zeb::StrToVr(text, start); });
}

ZEB_EXPORT void ZBAS_VRClear(int32_t start, int32_t count) { zeb::VrClear(start, count); }

ZEB_EXPORT void ZBAS_VRExchange(int32_t a, int32_t b, int32_t count) { zeb::VrExchange(a, b, count); }

ZEB_EXPORT void ZBAS_VRCopy(int32_t source, int32_t destination, int32_t count) {
  zeb::GuardExport([&] { zeb::VrCopy(source, destination, count); });
}

}  // extern "C"
