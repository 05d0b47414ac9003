/*
 * Validates an axis handle, converts between user units and pulses, and sends one request, or one
 * per chunk, for an axis's I/O bits, compare unit or latch. Each export is a short body inside
 * TessaExport; the bit exports go through SetBit and GetBit, while most of the compare and latch
 * exports start with Take, which checks the handle, refreshes the cached parameters on demand and
 * tests the feature bit. The refresh is asked for where a position is converted, because the unit
 * factor comes from it. An output argument is usually written after the card has answered with
 * success, so a caller's variable keeps its old value on a refusal.
 */
#include "simcard/driver/axis_io.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "mvx/exports.h"
#include "simcard/driver/axis_handles.h"
#include "simcard/driver/feature_block.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"

namespace tessa {
namespace {

using simcard::AxCmdRequest;
using simcard::AxCmpAutoRequest;
using simcard::AxCmpDataRequest;
using simcard::AxCmpIndexRequest;
using simcard::AxLatchDataRequest;
using simcard::AxValueRequest;
using simcard::CmpTableRequest;

// The limits of a signed 32-bit pulse count. A double holds both exactly, so the comparisons are
// exact, and a value that passes can be truncated to 32 bits without overflow.
constexpr double kPulseMin = -2147483648.0;
constexpr double kPulseMax = 2147483647.0;

// NaN is never inside.
bool InPulseRange(double p) { return p >= kPulseMin && p <= kPulseMax; }

// A record without a feature entry counts as having neither unit, so the export answers that the
// function is not supported instead of following a null pointer.
bool HasFeature(const AxHandleBlock& axis, std::uint32_t bit) {
  return axis.feature != nullptr && (axis.feature->flags & bit) != 0;
}

// The handle check and, where asked, the refresh (its result ignored) and
// the feature bit: null with `rc` set when the export stops here.
AxHandleBlock* Take(MvxHandle handle, bool refresh, std::uint32_t feature_bit, MvxErrorCode* rc) {
  // `rc` is written only on a refusal. Callers set it to MVX_SUCCESS first and return it when the
  // result is null, so a null always comes with its reason.
  AxHandleBlock* axis = AxisOf(handle);
  if (axis == nullptr) {
    *rc = MVX_ERR_INVALID_HANDLE;
    return nullptr;
  }
  if (refresh) TessaAxRefresh(*axis);
  // The feature test comes after the refresh, and a `feature_bit` of 0 skips it.
  if (feature_bit != 0 && !HasFeature(*axis, feature_bit)) {
    *rc = MVX_ERR_FUNCTION_NOT_SUPPORTED;
    return nullptr;
  }
  return axis;
}

// Inputs and outputs share one numbering without overlap: 0 to 3 are inputs and 4 to 7 are
// outputs. A channel of the wrong kind is refused before anything is sent.
bool IsOutputChannel(std::uint16_t c) { return c >= 4 && c <= 7; }
bool IsInputChannel(std::uint16_t c) { return c <= 3; }

// The body shared by the output and input setters: `output` picks the channel range and `code` the
// request. Nothing is converted, so there is no refresh, and the value byte goes out as given, not
// reduced to 0 or 1.
MvxErrorCode SetBit(MvxHandle handle, std::uint32_t code, std::uint16_t channel, std::uint8_t value, bool output) {
  AxHandleBlock* axis = AxisOf(handle);
  if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
  if (!(output ? IsOutputChannel(channel) : IsInputChannel(channel))) return MVX_ERR_INVALID_INPUT_PARAM;
  AxValueRequest r{};
  r.word = static_cast<std::int16_t>(channel);
  r.value = value;
  return AxRequest(*axis, code, r);
}

// Mirrors SetBit with the same record: the channel goes out in `word` and the reply brings the bit
// back in `value`.
MvxErrorCode GetBit(MvxHandle handle, std::uint32_t code, std::uint16_t channel, std::uint8_t* value, bool output) {
  AxHandleBlock* axis = AxisOf(handle);
  if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
  if (!(output ? IsOutputChannel(channel) : IsInputChannel(channel))) return MVX_ERR_INVALID_INPUT_PARAM;
  if (value == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  AxValueRequest r{};
  r.word = static_cast<std::int16_t>(channel);
  const MvxErrorCode rc = AxRequest(*axis, code, r);
  // The reply overwrites the request record, so `r.value` is the card's answer here. It is cut to
  // its low byte, and a failed request leaves the caller's byte as it was.
  if (rc == MVX_SUCCESS) *value = static_cast<std::uint8_t>(r.value);
  return rc;
}

// The compare table in chunks of 32 points; every point is in range before
// the first chunk goes out, so a refused table leaves nothing half loaded.
MvxErrorCode SendCmpTable(AxHandleBlock& axis, const double* table, std::int32_t count) {
  // The count is tested before the pointer, so a count of 0 with a null table answers
  // MVX_ERR_INVALID_COMPARE_COUNT. It also guarantees that table[0] and table[count - 1] exist for
  // the direction below.
  if (count < 1 || count > kCmpTableMaxPoints) return MVX_ERR_INVALID_COMPARE_COUNT;
  if (table == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  // The factor is read once. Another thread may refresh the record meanwhile, and with a second
  // read the points could be sent with a factor other than the one they were range-checked with.
  const double factor = axis.unit_factor;
  for (std::int32_t k = 0; k < count; ++k)
    if (!InPulseRange(TessaScale(table[k], factor))) return MVX_ERR_INVALID_INPUT_PARAM;
  // 1 when the last point is below the first, or the two do not compare.
  const std::uint16_t direction = table[count - 1] >= table[0] ? 0 : 1;

  // One heap buffer serves all the chunks. If the allocation throws, TessaExport turns it into an
  // error code, and no chunk has gone out by then.
  auto chunk = std::make_unique<CmpTableRequest>();
  const auto n_total = static_cast<std::uint32_t>(count);
  // `first` tells where a chunk belongs in the whole table. A table of 70 points goes out as first
  // 0 with 32 points, first 32 with 32 points, and first 64 with 6.
  for (std::uint32_t s = 0; s < n_total; s += kCmpChunkPoints) {
    const std::uint32_t n = n_total - s < kCmpChunkPoints ? n_total - s : kCmpChunkPoints;
    // The reply is written over the head of the same buffer, so the head has to be cleared and
    // filled again for each chunk.
    std::memset(chunk.get(), 0, sizeof *chunk);
    chunk->device_number = axis.device_number;
    chunk->axis = axis.axis_index;
    chunk->direction = direction;
    chunk->count = n;
    chunk->first = s;
    for (std::uint32_t k = 0; k < n; ++k) chunk->points[k] = TessaRoundPulses(TessaScale(table[s + k], factor));
    // The request is the head plus 4 bytes for each point in use, so a last chunk of 6 points
    // sends 24 bytes of points. The reply is the head alone, which carries the status.
    if (!TessaPipeTransact(axis.pipe, simcard::IOCTL_AX_SET_CMP_TABLE, chunk.get(),
                           simcard::kCmpTableHeadSize + 4 * n, chunk.get(), simcard::kCmpTableHeadSize))
      return MVX_ERR_INVALID_HANDLE;
    // The first refused chunk ends the loop with its status. Chunks sent before it are not taken
    // back from here.
    if (chunk->status != MVX_SUCCESS) return chunk->status;
  }
  return MVX_SUCCESS;
}

// Automatic compare on firmware that runs it itself: the interval turned
// toward the end, the three values truncated. A downward interval below the
// 32-bit range is refused too: it would not fit the request's word.
MvxErrorCode SendCmpAuto(AxHandleBlock& axis, double s, double e, double i) {
  // The caller may give the interval with either sign. From 1000 down to 0 with an interval of 100
  // it becomes -100; with equal start and end it keeps its sign.
  if ((e > s && i < 0.0) || (s > e && i > 0.0)) i = -i;
  // Tested after the turn, because the turn can move a value across the edge: -2147483648 turned
  // upward is 2147483648 and no longer fits. A magnitude of at least 1 keeps the truncated
  // interval from becoming 0, and NaN fails these comparisons.
  if (!InPulseRange(i) || !(std::fabs(i) >= 1.0) || !InPulseRange(s) || !InPulseRange(e))
    return MVX_ERR_INVALID_INPUT_PARAM;
  AxCmpAutoRequest r{};
  r.start = static_cast<std::int32_t>(std::trunc(s));
  r.end = static_cast<std::int32_t>(std::trunc(e));
  r.interval = static_cast<std::int32_t>(std::trunc(i));
  return AxRequest(axis, simcard::IOCTL_AX_SET_CMP_AUTO, r);
}

// Automatic compare on older firmware: the library builds the table. Span
// and count in 64 bits: a start and end over 2^31 pulses apart would wrap
// a 32-bit span into a negative count.
MvxErrorCode BuildCmpAutoTable(AxHandleBlock& axis, double start, double end, double interval, double s, double e,
                               double i) {
  // Unlike SendCmpAuto, this takes only a positive interval, for downward runs too: the direction
  // comes from `start` and `end` alone. At least one pulse per step also keeps the divisions below
  // away from 0.
  if (!(i >= 1.0) || !(i <= kPulseMax) || !InPulseRange(s) || !InPulseRange(e)) return MVX_ERR_INVALID_INPUT_PARAM;
  const auto span = static_cast<std::int64_t>(std::trunc(std::fabs(e - s)));
  const auto step = static_cast<std::int64_t>(std::trunc(i));
  // One point for the start and, when the steps do not meet the end, one more for the end itself.
  // A span of 1000 with a step of 100 gives 10 + 1 = 11 points; with a step of 300 it gives 3.33 +
  // 2, cut to 5: 0, 300, 600, 900, 1000.
  const double n_real = static_cast<double>(span) / i + (span % step != 0 ? 2.0 : 1.0);
  // Compared while still a double, before the cast to 32 bits and before the allocation, so a huge
  // span with a tiny step neither overflows the count nor asks for a huge vector.
  if (n_real > static_cast<double>(kCmpTableMaxPoints)) return MVX_ERR_INVALID_COMPARE_COUNT;
  const auto n = static_cast<std::int32_t>(std::trunc(n_real));

  // `n` is at least 1, since a span of 0 still counts the start, so writing table[0] is valid.
  std::vector<double> table(static_cast<std::size_t>(n));
  const bool upward = end > start;
  // The table is built in user units, as SendCmpTable does the scaling. Values already in pulses
  // would be multiplied by the factor twice.
  const double d = upward ? interval : -interval;
  table[0] = start;
  for (std::int32_t k = 1; k < n; ++k) {
    const double p = table[k - 1] + d;
    // A step past the end is held at the end: in the 300-pulse example 900 + 300 would be 1200,
    // and the last point becomes 1000.
    table[k] = (upward ? p > end : p < end) ? end : p;
  }
  return SendCmpTable(axis, table.data(), n);
}

// Both results are written before the result of the read is looked at, so they mean something only
// when the return value is MVX_SUCCESS. The free count is the buffer size less the positions held:
// 5 held leave 123.
MvxErrorCode LatchBufferStatus(AxHandleBlock& axis, std::uint32_t* count, std::int32_t* free) {
  if (count == nullptr || free == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  std::uint32_t w = 0;
  const MvxErrorCode rc = Mvx_DevReadMailBox(&axis, simcard::FWP_AX_LATCH_BUF_COUNT, 0, 1, &w);
  *count = w;
  *free = static_cast<std::int32_t>(kLatchBufferSize - w);
  return rc;
}

// Shared by the reset and the trigger, which differ only in the request code. The request carries
// no position, so the refresh is left out.
MvxErrorCode LatchCommand(MvxHandle handle, std::uint32_t code) {
  MvxErrorCode rc = MVX_SUCCESS;
  AxHandleBlock* axis = Take(handle, false, feature::kAxLatch, &rc);
  if (axis == nullptr) return rc;
  AxCmdRequest r{};
  return AxRequest(*axis, code, r);
}

}  // namespace
}  // namespace tessa

using tessa::AxHandleBlock;
using tessa::TessaExport;

// TessaExport wraps each body below because the callers are C code. It matters most for the
// compare tables, where a vector or a chunk buffer may fail to allocate.
MVX_BEGIN_C

MvxErrorCode Mvx_AxDoSetBit(MvxHandle handle, uint16_t channel, uint8_t value) {
  return TessaExport([&] { return tessa::SetBit(handle, simcard::IOCTL_AX_DO_SET_BIT, channel, value, true); });
}

MvxErrorCode Mvx_AxDoGetBit(MvxHandle handle, uint16_t channel, uint8_t* value) {
  return TessaExport([&] { return tessa::GetBit(handle, simcard::IOCTL_AX_DO_GET_BIT, channel, value, true); });
}

// Writes an input channel rather than an output: the final `false` makes SetBit accept 0 to 3 and
// refuse 4 to 7.
MvxErrorCode Mvx_AxDiSetBit(MvxHandle handle, uint16_t channel, uint8_t value) {
  return TessaExport([&] { return tessa::SetBit(handle, simcard::IOCTL_AX_DI_SET_BIT, channel, value, false); });
}

MvxErrorCode Mvx_AxDiGetBit(MvxHandle handle, uint16_t channel, uint8_t* value) {
  return TessaExport([&] { return tessa::GetBit(handle, simcard::IOCTL_AX_DI_GET_BIT, channel, value, false); });
}

// Servo-on is output channel 6; only the low byte of `on` counts.
MvxErrorCode Mvx_AxSetSvOn(MvxHandle handle, uint32_t on) {
  // A value such as 0x100 has a low byte of 0 and therefore switches the servo off. Channel 6 lies
  // in the output range, so the channel check cannot refuse this call.
  return TessaExport(
      [&] { return tessa::SetBit(handle, simcard::IOCTL_AX_DO_SET_BIT, 6, static_cast<uint8_t>(on & 0xFF), true); });
}

// Special input n is firmware parameter 1748 + n; n is not bounded here
// (larger values reach the parameters that follow), and the handle check is
// the mailbox write's.
MvxErrorCode Mvx_AxSpecialDiSetBit(MvxHandle handle, uint16_t input, uint8_t value) {
  return TessaExport([&] {
    // The mailbox takes 32-bit words, so the byte is widened into a local that lives until the
    // write returns.
    const uint32_t word = value & 0xFFu;
    return Mvx_DevWriteMailBox(handle, static_cast<uint16_t>(simcard::FWP_AX_SPECIAL_DI_0 + input), 0, 1, &word);
  });
}

MvxErrorCode Mvx_AxGetCmpData(MvxHandle handle, double* position) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    AxHandleBlock* axis = tessa::Take(handle, true, tessa::feature::kAxCompare, &rc);
    if (axis == nullptr) return rc;
    if (position == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    simcard::AxCmpDataRequest r{};
    rc = tessa::AxRequest(*axis, simcard::IOCTL_AX_GET_CMP_DATA, r);
    // Converted with the factor renewed by Take, and only on success.
    if (rc == MVX_SUCCESS) *position = tessa::TessaPulsesToUnits(r.value, axis->unit_factor);
    return rc;
  });
}

MvxErrorCode Mvx_AxSetCmpData(MvxHandle handle, double position) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    AxHandleBlock* axis = tessa::Take(handle, true, tessa::feature::kAxCompare, &rc);
    if (axis == nullptr) return rc;
    simcard::AxCmpDataRequest r{};
    // The conversion writes straight into the request. When it answers false, the export returns
    // before the request is sent.
    if (!tessa::TessaPositionPulses(tessa::TessaScale(position, axis->unit_factor), &r.value))
      return MVX_ERR_INVALID_INPUT_PARAM;
    return tessa::AxRequest(*axis, simcard::IOCTL_AX_SET_CMP_DATA, r);
  });
}

MvxErrorCode Mvx_AxSetCmpTable(MvxHandle handle, const double* table, int32_t count) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    // SendCmpTable reads the cached factor without renewing it, so the refresh has to happen here.
    AxHandleBlock* axis = tessa::Take(handle, true, tessa::feature::kAxCompare, &rc);
    if (axis == nullptr) return rc;
    return tessa::SendCmpTable(*axis, table, count);
  });
}

MvxErrorCode Mvx_AxChangeCmpIndex(MvxHandle handle, uint32_t index) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    AxHandleBlock* axis = tessa::Take(handle, false, tessa::feature::kAxCompare, &rc);
    if (axis == nullptr) return rc;
    if (index > static_cast<uint32_t>(tessa::kCmpTableMaxPoints)) return MVX_ERR_INVALID_INPUT_PARAM;
    const tessa::DevHandleBlock* dev = tessa::FindDevHandle(axis->device_number);
    // A device that is not found counts as version 0, which leads to an index of 0 below.
    const uint32_t version = dev != nullptr ? dev->firmware_version : 0;
    // This request carries 0 where the others carry the device number.
    simcard::AxCmpIndexRequest r{};
    r.axis = axis->axis_index;
    // Firmware before kFwVersionCmpIndex is sent index 0 whatever the caller asked for, and the
    // return value does not show the difference.
    r.index = version >= tessa::kFwVersionCmpIndex ? index : 0;
    // Sent without AxRequest, which would fill in the device number that this request leaves at 0.
    if (!tessa::TessaPipeTransact(axis->pipe, simcard::IOCTL_AX_CHANGE_CMP_INDEX, &r, sizeof r, &r, sizeof r))
      return MVX_ERR_INVALID_HANDLE;
    return r.status;
  });
}

MvxErrorCode Mvx_AxSetCmpAuto(MvxHandle handle, double start, double end, double interval) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    AxHandleBlock* axis = tessa::Take(handle, true, tessa::feature::kAxCompare, &rc);
    if (axis == nullptr) return rc;
    // The version word stays 0 when the read fails; its result is not looked at.
    uint32_t v = 0;
    // When the device is missing or the read leaves the word at 0, the run falls back to the table
    // built by the library.
    if (tessa::DevHandleBlock* dev = tessa::FindDevHandle(axis->device_number); dev != nullptr)
      Mvx_DevReadMailBox(dev, simcard::FWP_DEV_10, 0, 1, &v);
    // One copy of the factor scales all three values, so they stay consistent with each other.
    // With a factor of 1000, a run from 0 to 1 by 0.1 becomes 0 to 1000 by 100 pulses.
    const double f = axis->unit_factor;
    const double s = start * f, e = end * f, i = interval * f;
    if (v >= tessa::kFwWordCmpAuto) return tessa::SendCmpAuto(*axis, s, e, i);
    // The table builder gets both forms: the pulse values for the checks and the point count, the
    // user units for the points.
    return tessa::BuildCmpAutoTable(*axis, start, end, interval, s, e, i);
  });
}

MvxErrorCode Mvx_AxGetLatchData(MvxHandle handle, uint32_t latch, double* position) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    AxHandleBlock* axis = tessa::Take(handle, true, tessa::feature::kAxLatch, &rc);
    if (axis == nullptr) return rc;
    // The latch is number 0 or 1.
    if (latch > 1 || position == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    simcard::AxLatchDataRequest r{};
    r.latch = latch;
    rc = tessa::AxRequest(*axis, simcard::IOCTL_AX_GET_LATCH_DATA, r);
    if (rc == MVX_SUCCESS) *position = tessa::TessaPulsesToUnits(r.position, axis->unit_factor);
    return rc;
  });
}

MvxErrorCode Mvx_AxResetLatch(MvxHandle handle) {
  return TessaExport([&] { return tessa::LatchCommand(handle, simcard::IOCTL_AX_RESET_LATCH); });
}

MvxErrorCode Mvx_AxTriggerLatch(MvxHandle handle) {
  return TessaExport([&] { return tessa::LatchCommand(handle, simcard::IOCTL_AX_TRIGGER_LATCH); });
}

MvxErrorCode Mvx_AxGetLatchFlag(MvxHandle handle, uint8_t* flag) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    AxHandleBlock* axis = tessa::Take(handle, false, tessa::feature::kAxLatch, &rc);
    if (axis == nullptr) return rc;
    if (flag == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    simcard::AxCmdRequest r{};
    rc = tessa::AxRequest(*axis, simcard::IOCTL_AX_GET_LATCH_FLAG, r);
    // The flag is the low byte of the reply's value word, written only on success.
    if (rc == MVX_SUCCESS) *flag = static_cast<uint8_t>(r.value);
    return rc;
  });
}

MvxErrorCode Mvx_AxGetLatchBufferStatus(MvxHandle handle, uint32_t* count, int32_t* free) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    AxHandleBlock* axis = tessa::Take(handle, false, tessa::feature::kAxLatch, &rc);
    if (axis == nullptr) return rc;
    return tessa::LatchBufferStatus(*axis, count, free);
  });
}

MvxErrorCode Mvx_AxResetLatchBuffer(MvxHandle handle) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    AxHandleBlock* axis = tessa::Take(handle, false, tessa::feature::kAxLatch, &rc);
    if (axis == nullptr) return rc;
    // Sent with a count of 0 and no data: writing the parameter is itself the command.
    return Mvx_DevWriteMailBox(axis, simcard::FWP_AX_LATCH_BUF_RESET, 0, 0, nullptr);
  });
}

// `count` works both ways: on entry it is the room in `positions`, afterwards the number of
// positions this call set out to read. An empty buffer gives 0 and MVX_SUCCESS without a data
// read.
MvxErrorCode Mvx_AxReadLatchBuffer(MvxHandle handle, double* positions, uint32_t* count) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    AxHandleBlock* axis = tessa::Take(handle, true, tessa::feature::kAxLatch, &rc);
    if (axis == nullptr) return rc;
    if (positions == nullptr || count == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    uint32_t held = 0;
    int32_t room = 0;
    if ((rc = tessa::LatchBufferStatus(*axis, &held, &room)) != MVX_SUCCESS) return rc;
    // Never more than the caller has room for, nor more than the buffer holds. Room for 50 with 40
    // held gives 40, read as 32 and then 8.
    const uint32_t n = *count < held ? *count : held;
    *count = n;
    uint32_t words[tessa::kLatchReadPositions];
    for (uint32_t k = 0; k < n; k += tessa::kLatchReadPositions) {
      const uint32_t m = n - k < tessa::kLatchReadPositions ? n - k : tessa::kLatchReadPositions;
      // Each read removes what it returns: the next starts at the next ones.
      if ((rc = Mvx_DevReadMailBox(axis, simcard::FWP_AX_LATCH_BUF_DATA, 0, m, words)) != MVX_SUCCESS) return rc;
      // The words arrive unsigned and are reinterpreted as signed before scaling, so 0xFFFFFFFF is
      // -1 pulse and not 4294967295.
      for (uint32_t j = 0; j < m; ++j)
        positions[k + j] = tessa::TessaPulsesToUnits(static_cast<int32_t>(words[j]), axis->unit_factor);
    }
    return MVX_SUCCESS;
  });
}

MVX_END_C
