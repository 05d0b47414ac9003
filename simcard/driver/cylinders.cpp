/*
 * Drives cylinders by turning each export into a firmware mailbox write, a mailbox read or an
 * event request on the cylinder's device. Create makes or revives the record of a channel and
 * hands it out as the handle. The other cylinder exports resolve that handle through CylinderOf,
 * which refuses a record whose device connection broke. DropDeviceCylinders clears the live flag
 * that CylinderOf tests, and a later Create sets it again. Configuration is sent on and not kept
 * in the record, so nothing is restored when a channel is revived. Event checking works on the
 * device handle and needs no cylinder record.
 */
#include "simcard/driver/cylinders.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "mvx/exports.h"
#include "simcard/driver/axis_handles.h"
#include "simcard/driver/dev_open.h"
#include "simcard/driver/mailbox_events.h"
#include "simcard/driver/pipe_client.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"

namespace tessa {
namespace {

constexpr std::uint32_t kMaxDoneType = 4;
constexpr std::uint32_t kDoneByPosition = 4;
constexpr std::uint32_t kMaxStopMode = 3;
constexpr std::uint32_t kMaxEventEnable = 3;
constexpr double kPulseLimit = 2147483647.0;

// A device whose connection broke: its cylinder records name channels of a
// card that is gone.
void DropDeviceCylinders(DevHandleBlock& dev) {
  // Records are marked here and neither unlinked nor freed, so a handle the caller still holds
  // leads to a record that CylinderOf can refuse. The lock keeps a Create from linking or reviving
  // a record halfway through the sweep.
  std::lock_guard<std::recursive_mutex> hold(CylHandleList().lock());
  for (std::uint32_t c = 0; c < kCylinderChannels; ++c) {
    if (CylHandleBlock* cyl = FindCylHandle(static_cast<std::uint16_t>(c), dev.device_number)) cyl->live = false;
  }
}

// The constant exists for its initializer: the registration runs during static initialization,
// with no call needed from any export.
const bool kDropperInstalled = [] {
  AddDeviceRecordsDropper(&DropDeviceCylinders);
  return true;
}();

// The record of a handle that may act, and its device; null otherwise.
CylHandleBlock* CylinderOf(MvxHandle handle, DevHandleBlock** dev) {
  // The tag test must come before the cast, because the handle is whatever the caller passed in.
  if (!IsCylHandle(handle)) return nullptr;
  auto* cyl = static_cast<CylHandleBlock*>(handle);
  if (!cyl->live) return nullptr;
  *dev = FindDevHandle(cyl->device_number);
  // The record stores the device's number and not a pointer, so the device is looked up again on
  // each call and a device that is no longer found makes the handle invalid.
  return *dev != nullptr ? cyl : nullptr;
}

// Writes bring back nothing but the error code, hence the null reply pointer. The words must stay
// readable until the call returns.
MvxErrorCode Write(DevHandleBlock& dev, std::uint16_t id, std::uint32_t channel, std::uint32_t count,
                   const std::uint32_t* words) {
  return TessaMailbox(&dev.pipe, simcard::IOCTL_DEV_WRITE_MAILBOX, 0, id, channel, count, words, nullptr);
}

// One word to the firmware for the cylinder, after the handle and the
// value's bound.
MvxErrorCode WriteWord(MvxHandle handle, std::uint16_t id, std::uint32_t value, std::uint32_t max) {
  DevHandleBlock* dev = nullptr;
  // The handle is judged before the value, so a dropped cylinder answers MVX_ERR_INVALID_HANDLE
  // even when the value is out of bounds as well.
  CylHandleBlock* cyl = CylinderOf(handle, &dev);
  if (cyl == nullptr) return MVX_ERR_INVALID_HANDLE;
  if (value > max) return MVX_ERR_INVALID_INPUT_PARAM;
  return Write(*dev, id, cyl->channel, 1, &value);
}

// Serves both directions: the flag picks the parameter ids and one word of the position block,
// while the checks are the same. Done types 1 to 3 rest on an input point, type 4 on an axis
// position, and type 0 on neither.
MvxErrorCode InputConfig(MvxHandle handle, bool forward, std::uint32_t done_type, std::uint32_t action_time,
                         std::uint32_t input, std::uint32_t alarm_time, std::uint16_t axis, double position) {
  DevHandleBlock* dev = nullptr;
  CylHandleBlock* cyl = CylinderOf(handle, &dev);
  if (cyl == nullptr) return MVX_ERR_INVALID_HANDLE;
  if (done_type > kMaxDoneType) return MVX_ERR_INVALID_INPUT_PARAM;
  // Inputs are axis channels 0 to 3, where Create takes 4 to 7 for outputs. For done types 0 and 4
  // the input word is not checked, yet it still goes out in the configuration below.
  if (done_type >= 1 && done_type <= 3 && !IsValidIoPoint(input, dev->board_type, dev->axis_count, 0, 3))
    return MVX_ERR_INVALID_INPUT_PARAM;
  if (done_type == kDoneByPosition) {
    AxHandleBlock* ax = FindAxHandle(axis, cyl->device_number);
    if (ax == nullptr) return MVX_ERR_CYL_AXIS_NOT_OPEN;
    // An open axis scales with its current factor, a closed one with the
    // factor it last had.
    if (ax->open_count != 0) TessaAxRefresh(*ax);
    const double pulses = TessaScale(position, ax->unit_factor);
    // The bound is the largest signed 32-bit value, tested before the truncation. The negated
    // comparison also refuses a NaN, which would pass a plain "greater than" test.
    if (!(std::fabs(pulses) <= kPulseLimit)) return MVX_ERR_INVALID_INPUT_PARAM;
    const std::uint32_t extra[4] = {axis, forward ? 0u : 1u, static_cast<std::uint32_t>(TessaTrunc(pulses)), 0};
    // Its answer is not looked at: the configuration below answers.
    Write(*dev, forward ? simcard::FWP_CYL_FWD_INP_EXTRA : simcard::FWP_CYL_BWD_INP_EXTRA, cyl->channel, 4, extra);
  }
  // The position block, when there is one, has already been sent, so the firmware has the target
  // before the done type that uses it. Words 2 and 4 are sent as 0.
  const std::uint32_t words[6] = {done_type, action_time, 0, input, 0, alarm_time};
  return Write(*dev, forward ? simcard::FWP_CYL_FWD_INP_CFG : simcard::FWP_CYL_BWD_INP_CFG, cyl->channel, 6, words);
}

MvxErrorCode Create(MvxHandle device, std::uint32_t channel, const std::uint32_t* outputs, std::uint32_t count,
                    MvxHandle* out) {
  if (!IsDevHandle(device)) return MVX_ERR_INVALID_HANDLE;
  auto& dev = *static_cast<DevHandleBlock*>(device);
  if (channel >= kCylinderChannels || count < 1 || count > 2 || outputs == nullptr || out == nullptr)
    return MVX_ERR_INVALID_INPUT_PARAM;
  // Every output is checked before a record is made, so a refused call leaves the list as it was.
  for (std::uint32_t i = 0; i < count; ++i)
    if (!IsValidIoPoint(outputs[i], dev.board_type, dev.axis_count, 4, 7)) return MVX_ERR_INVALID_INPUT_PARAM;
  CylHandleBlock* cyl = nullptr;
  {
    // Search and link happen under one lock. Otherwise two threads creating the same channel could
    // both find nothing and link two records for it.
    std::lock_guard<std::recursive_mutex> hold(CylHandleList().lock());
    cyl = FindCylHandle(static_cast<std::uint16_t>(channel), dev.device_number);
    if (cyl == nullptr) {
      cyl = AllocateRecord<CylHandleBlock>(HANDLE_TAG_CYLINDER);
      if (cyl == nullptr) return MVX_ERR_OUT_OF_MEMORY;
      // Channel and device number are filled in before linking, because FindCylHandle walks the
      // list without the lock and compares exactly these two fields.
      cyl->channel = static_cast<std::uint16_t>(channel);
      cyl->device_number = dev.device_number;
      LinkRecord(CylHandleList(), cyl);
    }
    // Also reached for a record found in the list, so creating a channel again after a broken
    // connection revives the old handle value.
    cyl->live = true;
  }
  // The handle is the caller's even when the firmware refuses the channel.
  *out = cyl;
  // The first word is the output count less one, and count + 1 words are sent: two outputs give
  // {1, first, second} as three words, one output gives {0, first} as two.
  std::uint32_t words[3] = {count - 1, outputs[0], count > 1 ? outputs[1] : 0};
  return Write(dev, simcard::FWP_CYL_CREATE, channel, count + 1, words);
}

MvxErrorCode CheckEvent(MvxHandle device, std::uint32_t* words, std::uint32_t count, std::uint32_t timeout_ms) {
  if (device == nullptr || TagOfKnownHandle(device) != HANDLE_TAG_DEVICE) return MVX_ERR_INVALID_HANDLE;
  // A count of 0 passes and copies nothing, but the call still waits and fetches.
  if (count > kCylinderChannels || words == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  auto& dev = *static_cast<DevHandleBlock*>(device);
  // Unlike the motion check, a time-out (or a cancel) still fetches: the
  // caller gets whatever became pending meanwhile.
  return WaitForDeviceEvent(dev, DeviceEventKind::kIoUnit, timeout_ms, true, [&](bool* any) {
    simcard::CylEventBlock r{};
    const MvxErrorCode rc = TessaRequest(&dev.pipe, simcard::IOCTL_CYL_CHECK_EVENT, &r);
    if (rc != MVX_SUCCESS) return rc;
    // Looks at all words of the block, not just at the first count that are copied to the caller.
    for (std::uint32_t w : r.words) *any = *any || w != 0;
    std::memcpy(words, r.words, std::size_t{count} * sizeof *words);
    return MVX_SUCCESS;
  });
}

}  // namespace

CylHandleBlock* FindCylHandle(std::uint16_t channel, std::uint32_t device_number) {
  return CylHandleList().Find<CylHandleBlock>(
      [&](const CylHandleBlock& c) { return c.channel == channel && c.device_number == device_number; });
}

bool IsValidIoPoint(std::uint32_t word, std::uint32_t board_type, std::uint32_t axis_count, std::uint32_t first,
                    std::uint32_t last) {
  // The low byte is the channel, the next 16 bits the axis or module, and the top byte tells the
  // two kinds apart. With the range 4 to 7, 0x00000204 is channel 4 of axis 2 and needs a device
  // with at least three axes.
  const std::uint32_t unit = (word >> 8) & 0xFFFF;
  if ((word >> 24) == 0) {
    const std::uint32_t channel = word & 0xFF;
    return unit < axis_count && channel >= first && channel <= last;
  }
  // For ring modules neither the channel byte nor first and last are looked at; the module number
  // alone decides.
  if (board_type == BOARD_TYPE_B4) return unit <= 1;
  if (board_type == BOARD_TYPE_B5) return unit <= 3;
  return false;
}

}  // namespace tessa

using tessa::TessaExport;

MVX_BEGIN_C

MvxErrorCode Mvx_CYLCreate(MvxHandle device, uint32_t channel, const uint32_t* outputs, uint32_t count,
                           MvxHandle* cylinder) {
  return TessaExport([&] { return tessa::Create(device, channel, outputs, count, cylinder); });
}

MvxErrorCode Mvx_CYLFwdInpCfg(MvxHandle cylinder, uint32_t done_type, uint32_t action_time, uint32_t input,
                              uint32_t alarm_time, uint16_t axis, double position) {
  return TessaExport([&] {
    return tessa::InputConfig(cylinder, true, done_type, action_time, input, alarm_time, axis, position);
  });
}

MvxErrorCode Mvx_CYLBwdInpCfg(MvxHandle cylinder, uint32_t done_type, uint32_t action_time, uint32_t input,
                              uint32_t alarm_time, uint16_t axis, double position) {
  return TessaExport([&] {
    return tessa::InputConfig(cylinder, false, done_type, action_time, input, alarm_time, axis, position);
  });
}

MvxErrorCode Mvx_CYLMove(MvxHandle cylinder, uint32_t position) {
  return TessaExport([&] { return tessa::WriteWord(cylinder, simcard::FWP_CYL_MOVE, position, 1); });
}

MvxErrorCode Mvx_CYLStop(MvxHandle cylinder, uint32_t mode) {
  return TessaExport([&] { return tessa::WriteWord(cylinder, simcard::FWP_CYL_STOP, mode, tessa::kMaxStopMode); });
}

MvxErrorCode Mvx_CYLStatus(MvxHandle cylinder, uint32_t* status) {
  return TessaExport([&]() -> MvxErrorCode {
    tessa::DevHandleBlock* dev = nullptr;
    tessa::CylHandleBlock* cyl = tessa::CylinderOf(cylinder, &dev);
    if (cyl == nullptr) return MVX_ERR_INVALID_HANDLE;
    if (status == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    // Read into a local first, so the caller's status keeps its old value when the read fails.
    std::uint32_t word = 0;
    const MvxErrorCode rc = tessa::TessaMailbox(&dev->pipe, simcard::IOCTL_DEV_READ_MAILBOX, 0,
                                                simcard::FWP_CYL_STATUS, cyl->channel, 1, nullptr, &word);
    if (rc == MVX_SUCCESS) *status = word;
    return rc;
  });
}

MvxErrorCode Mvx_CYLEnableEvent(MvxHandle cylinder, uint32_t enable) {
  return TessaExport([&]() -> MvxErrorCode {
    tessa::DevHandleBlock* dev = nullptr;
    tessa::CylHandleBlock* cyl = tessa::CylinderOf(cylinder, &dev);
    if (cyl == nullptr) return MVX_ERR_INVALID_HANDLE;
    if (enable > tessa::kMaxEventEnable) return MVX_ERR_INVALID_INPUT_PARAM;
    simcard::CylEventBlock r{};
    r.channel = cyl->channel;
    // The block has a word per channel, but just this cylinder's is filled. The index stays in
    // range because Create refuses channels from kCylinderChannels up.
    r.words[cyl->channel] = enable;
    // The service does not read the event field; this library has no handle
    // value to put there.
    r.event_handle = 0;
    return tessa::TessaRequest(&dev->pipe, simcard::IOCTL_CYL_ENABLE_EVENT, &r);
  });
}

MvxErrorCode Mvx_CYLCheckEvent(MvxHandle device, uint32_t* words, uint32_t count, uint32_t timeout_ms) {
  return TessaExport([&] { return tessa::CheckEvent(device, words, count, timeout_ms); });
}

MVX_END_C
