/*
 * Keeps the process's last message and its detail texts behind one mutex, and writes error codes
 * into the shared words. A code becomes text by a lookup in the runtime's own table first and a
 * question to the motion API second. Texts are built before the lock is taken: the mutex is not
 * recursive, so a function that held it while calling another one here that locks would deadlock.
 */
#include "basic/core/report.h"

#include <cstdio>
#include <mutex>

#include "basic/core/global_mem.h"
#include "basic/core/process_state.h"
#include "basic/core/shared_layout.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"

namespace zeb {

namespace {

struct Texts {
  std::mutex lock;
  std::string last_message;
  std::string details[kDetailCount];
};

Texts& TheTexts() {
  static Texts* t = new Texts;  // reporters may run while statics are destroyed
  return *t;
}

// The motion API's text of a code, fetched into a buffer of 127 characters
// that starts zeroed (nothing is written for a code it does not know).
bool MotionApiText(std::uint32_t code, std::string* text) {
  // The call is told 127, so the last byte stays zero and ends the text even when the rest is
  // filled.
  char buffer[128] = {};
  if (Mvx_GetErrorMessage(code, buffer, 127) == 0) return false;
  *text = buffer;
  return true;
}

}  // namespace

std::string HexCode(std::uint32_t code) {
  char buf[16];
  // A 32-bit code has at most eight digits, so 16 bytes suffice; 31 gives "1f".
  std::snprintf(buf, sizeof buf, "%x", code);
  return buf;
}

std::string LastMessage() {
  Texts& t = TheTexts();
  std::lock_guard<std::mutex> g(t.lock);
  return t.last_message;
}

void ReportMessage(const std::string& text) {
  Texts& t = TheTexts();
  std::lock_guard<std::mutex> g(t.lock);
  t.last_message = text;
}

void ReportError(std::uint32_t code, const std::string& text) {
  SetSystemErrorWord(code);
  ReportMessage(text);
}

std::string CodeText(std::uint32_t code) {
  std::string text;
  if (const ZebErrorText* row = FindZebErrorText(code)) {
    text = row->text;
  } else if (!MotionApiText(code, &text)) {
    text = "Unknown error code " + HexCode(code);
  }
  return text;
}

void ReportMvxError(std::uint32_t code) { ReportMessage(CodeText(code)); }

void ReportParamError(const std::string& text) {
  std::string api;
  // Without an API text the message ends after the colon.
  MotionApiText(MVX_ERR_INVALID_INPUT_PARAM, &api);
  ReportMessage(text + " : " + api);
}

void SetAxisError(int axis, std::uint32_t code) {
  // Base lists hold signed axis numbers, so -1 can arrive here; it and 32 would address memory
  // outside the 32 status records.
  if (axis < 0 || axis >= layout::kAxisRecords) return;
  StoreWord(layout::AxisErrorWord(axis), static_cast<std::int32_t>(code));
}

bool RuntimeAttached() {
  // The mapping is tested first, since the flag lies inside the segment.
  return SegmentBase() != nullptr && LoadWord(layout::kHeader + layout::kHeaderFlag) != 0;
}

void ReportNotAttached() { ReportError(ZEB_ERR_NOT_INITIALIZED, "ZEB is not initialized!"); }

std::uint32_t SetBaseAxesError(std::uint32_t code) {
  const BaseAxisList& list = Statements().base_axes;
  // A count above 250 would read past the list's array.
  const int n = list.count <= kBaseAxisCapacity ? list.count : kBaseAxisCapacity;
  for (int i = 0; i < n; ++i) SetAxisError(list.axes[i], code);
  return code;
}

void ReportBaseAxesError(std::uint32_t code) {
  SetBaseAxesError(code);
  ReportMvxError(code);
}

std::string DetailText(ErrorDetail which) {
  if (which == ErrorDetail::kNone) return {};
  Texts& t = TheTexts();
  std::lock_guard<std::mutex> g(t.lock);
  return t.details[static_cast<int>(which)];
}

void SetDetailText(ErrorDetail which, const std::string& text) {
  if (which == ErrorDetail::kNone) return;
  Texts& t = TheTexts();
  std::lock_guard<std::mutex> g(t.lock);
  t.details[static_cast<int>(which)] = text;
}

bool BasicErrorMessage(std::uint32_t code, std::string* message) {
  if (const ZebErrorText* row = FindZebErrorText(code)) {
    *message = std::string(row->text) + DetailText(row->detail);
    return true;
  }
  // Up to 255 characters here, where CodeText takes at most 127.
  char buffer[256] = {};
  if (Mvx_GetErrorMessage(code, buffer, 255) == 0) return false;
  *message = buffer;
  return true;
}

}  // namespace zeb
