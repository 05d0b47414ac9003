/*
 * Records the errors of the stream statements and converts between VR registers, held as doubles,
 * and packed integers. PackVr and UnpackVr go through a temporary vector sized by the caller's
 * count, so the range has to be checked with VrRunFits beforehand.
 */
#include "basic/comm/stream_support.h"

#include "basic/comm/vr_region.h"
#include "basic/core/global_mem.h"
#include "basic/core/report.h"
#include "platform/core/numeric.h"

namespace zeb::stream {

std::uint32_t Fail(std::uint32_t code, const std::string& text) {
  try {
    ReportError(code, text);
  } catch (...) {
    SetSystemErrorWord(code);  // the code is recorded even when the text cannot be
  }
  return code;
}

std::uint32_t FailWithoutMessage(std::uint32_t code) {
  SetSystemErrorWord(code);
  return code;
}

std::string CaughtText() {
  try {
    // Rethrowing with no exception in flight would end the process through std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

bool VrRunFits(std::int64_t first, std::int64_t count) {
  // The signs are tested before the casts: -1 would turn into 18446744073709551615.
  return first >= 0 && count >= 0 &&
         vr::RangeFits(static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(count));
}

bool PackVr(std::uint64_t first, std::uint64_t count, unsigned width, std::vector<std::uint8_t>* bytes) {
  std::vector<double> values(count);
  // The registers are read before bytes is cleared, so a failed read leaves the caller's vector as
  // it was.
  if (!vr::ReadRange(first, count, values.data())) return false;
  bytes->clear();
  bytes->reserve(count * width);
  for (double v : values) {
    const auto word = static_cast<std::uint32_t>(platform::TruncToI32(v));
    for (unsigned b = 0; b < width; ++b) bytes->push_back(static_cast<std::uint8_t>(word >> (8 * b)));
  }
  return true;
}

bool UnpackVr(const std::uint8_t* bytes, std::uint64_t count, unsigned width, std::uint64_t first) {
  std::vector<double> values(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint32_t word = 0;
    for (unsigned b = 0; b < width; ++b) word |= static_cast<std::uint32_t>(bytes[i * width + b]) << (8 * b);
    // Sign-extend from the value's top bit.
    const unsigned shift = 32 - 8 * width;
    // With width 2 the bytes FE FF give word 0xFFFE and shift 16; 0xFFFE0000 shifted back
    // arithmetically is -2.
    values[i] = static_cast<double>(static_cast<std::int32_t>(word << shift) >> shift);
  }
  return vr::WriteRange(first, count, values.data());
}

}  // namespace zeb::stream
