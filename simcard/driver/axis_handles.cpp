/*
 * Keeps one record per axis of a device and turns the axis exports into requests on the device's
 * pipe. An open finds or creates the record, counts the opens of this process and refreshes its
 * cached parameters; the last close tells the service and marks the record closed, but leaves it
 * in the list for a later open. Position and velocity calls refresh first and then convert between
 * units and pulses with the cached factor. Opens, closes and device teardown share the axis list's
 * lock, while the cached profiles have a lock of their own. Stops, error resets and device closing
 * reach an axis's group through an installed function.
 */
#include "simcard/driver/axis_handles.h"

#include <cstring>
#include <mutex>

#include "mvx/exports.h"
#include "mvx/properties.h"
#include "platform/core/numeric.h"
#include "simcard/driver/pipe_client.h"
#include "simcard/protocol/control_codes.h"

namespace tessa {
namespace {

using simcard::AxCmdRequest;
using simcard::AxMachPositionRequest;
using simcard::AxOpenRequest;
using simcard::AxParamSnapshot;
using simcard::AxValueRequest;

// The records' closed state: no pipe, no token, no opens.
void MarkClosed(AxHandleBlock& axis) {
  // The count, token and pipe are cleared together, because Mvx_AxOpen takes a record with a token
  // or a pipe for one that is still open.
  axis.open_count = 0;
  axis.axis_token = 0;
  axis.pipe = nullptr;
}

// A device whose connection broke: its axes are closed on this side only,
// the service that held them open is gone. An old handle then answers
// MVX_ERR_INVALID_HANDLE until it is opened again.
void DropDeviceAxes(DevHandleBlock& dev) {
  // Held over the whole loop, so no open can bring back one of these records halfway through. The
  // lock is recursive, so a thread that already holds it can enter.
  std::lock_guard<std::recursive_mutex> hold(AxHandleList().lock());
  for (std::uint32_t i = 0; i < kMaxAxes; ++i) {
    if (AxHandleBlock* axis = FindAxHandle(static_cast<std::uint16_t>(i), dev.device_number)) MarkClosed(*axis);
  }
}

// The device module closes a device's axes through this module.
const bool kCloserInstalled = [] {
  // Runs during static initialisation, for its side effect; the constant exists to give the two
  // registrations a place to run.
  SetDeviceAxesCloser(&TessaCloseDeviceAxes);
  AddDeviceRecordsDropper(&DropDeviceAxes);
  return true;
}();

// Constant-initialised to null, so a function stored during another module's static initialisation
// is not overwritten later.
std::atomic<GroupFollowUpFn> g_group_follow_up{nullptr};

// The group's part of an axis request, for a member axis; 0 when there is
// none.
MvxErrorCode FollowUpInGroup(AxHandleBlock& axis, GroupFollowUp what) {
  // Loaded once, so the pointer tested is the pointer called. An axis without an owning group
  // counts as success, which lets callers use this for single axes too.
  GroupFollowUpFn fn = g_group_follow_up.load();
  if (fn == nullptr || axis.owning_group == nullptr) return MVX_SUCCESS;
  return fn(*axis.owning_group, axis, what);
}

// An axis stop; a member axis stops its group too, whatever the axis's
// own answer (only a reply that never came ends it here).
template <typename Record>
MvxErrorCode StopAxis(MvxHandle handle, std::uint32_t code, GroupFollowUp what, Record r = Record{}) {
  // A missing reply and a refusal are kept apart: the first ends in MVX_ERR_INVALID_HANDLE before
  // the group is told, the second still stops the group and is then returned as the status. The
  // group's own result is dropped, so the caller learns how the axis answered.
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    if (!AxTransact(*axis, code, r)) return MVX_ERR_INVALID_HANDLE;
    if (HandleTagOf(axis->header) == HANDLE_TAG_GROUPED_AXIS) FollowUpInGroup(*axis, what);
    return r.status;
  });
}

// Takes a value already converted to whole pulses or counts; both the command and the actual
// position are set through here.
MvxErrorCode SendPosition(AxHandleBlock& axis, std::uint32_t code, std::int32_t pulses) {
  AxValueRequest r{};
  r.value = pulses;
  return AxRequest(axis, code, r);
}

}  // namespace

// Converts without sending anything, so a position that does not fit is refused before the card
// changes. The refresh comes first because the conversion uses the unit factor.
MvxErrorCode TessaAxActualCounts(AxHandleBlock& axis, double position, std::int32_t* counts) {
  TessaAxRefresh(axis);
  const double c = TessaUnitsToCounts(position, axis.unit_factor, axis.feedback_ratio);
  return TessaPositionPulses(c, counts) ? MVX_SUCCESS : MVX_ERR_INVALID_INPUT_PARAM;
}

// The second half of setting the actual position: takes the counts worked out by
// TessaAxActualCounts and does no checks of its own.
MvxErrorCode TessaAxSetActualCounts(AxHandleBlock& axis, std::int32_t counts) {
  return SendPosition(axis, simcard::IOCTL_AX_SET_ACTUAL_POSITION, counts);
}

namespace {

// A 16-byte read of the value at +8: the transaction's failure, the reply's
// status, or 0 with *value.
MvxErrorCode ReadValue(AxHandleBlock& axis, std::uint32_t code, std::int32_t* value) {
  // On failure the output is left untouched, unlike ReadWord, which writes 0 on a refusal.
  AxValueRequest r{};
  const MvxErrorCode rc = AxRequest(axis, code, r);
  if (rc == MVX_SUCCESS) *value = r.value;
  return rc;
}

// The state and bit reads write 0 on a refusal and leave the output alone
// only when no reply came at all.
template <typename Record, typename Out, typename Field>
MvxErrorCode ReadWord(MvxHandle handle, std::uint32_t code, Out* out, Field field) {
  // The field function picks the value out of the reply, so the same checks serve both the 16-bit
  // state and the 32-bit status words.
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    if (out == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    Record r{};
    if (!AxTransact(*axis, code, r)) return MVX_ERR_INVALID_HANDLE;
    *out = r.status == MVX_SUCCESS ? static_cast<Out>(field(r)) : Out{0};
    return r.status;
  });
}

}  // namespace

// Matches closed records as well, which is how a later open reuses the record and old handles to
// it stay the same pointer. Callers that need an open axis must look at the record's state
// themselves.
AxHandleBlock* FindAxHandle(std::uint16_t index, std::uint32_t device_number) {
  return AxHandleList().Find<AxHandleBlock>([&](const AxHandleBlock& a) {
    return a.axis_index == index && a.device_number == device_number;
  });
}

// Turns an outside handle into a record, or null if it fails the handle check; exports go through
// here before they touch a field.
AxHandleBlock* AxisOf(MvxHandle handle) {
  return IsAxHandle(handle) ? static_cast<AxHandleBlock*>(handle) : nullptr;
}

// Opens the axis on the service first and allocates the record afterwards, so a refused open
// leaves nothing behind here. The record is returned unlinked: the caller adds it to the list and
// must hold the list's lock from its search until then.
MvxErrorCode TessaCreateAxis(std::uint16_t index, DevHandleBlock& dev, AxHandleBlock** out) {
  AxOpenRequest open{};
  open.device_number = 0;  // a first open; the service reads only the index
  open.axis = index;
  const MvxErrorCode rc = TessaRequest(&dev.pipe, simcard::IOCTL_AX_OPEN, &open);
  if (rc != MVX_SUCCESS) return rc;
  AxHandleBlock* axis = AllocateRecord<AxHandleBlock>(HANDLE_TAG_AXIS);
  if (axis == nullptr) {
    // Give the service's count back, so that the axis is not held open for
    // a record that does not exist.
    AxCmdRequest close{};
    close.axis = index;
    TessaRequest(&dev.pipe, simcard::IOCTL_AX_CLOSE, &close);
    return MVX_ERR_OUT_OF_MEMORY;
  }
  axis->axis_index = index;
  axis->open_count = 1;
  // Points into the device record rather than copying the pipe, so the device record has to
  // outlive the axis's open state.
  axis->pipe = &dev.pipe;
  axis->device_number = dev.device_number;
  axis->feedback_ratio = 1.0;
  // A factor of 1 makes units equal pulses until the first refresh delivers a usable one.
  axis->unit_factor = 1.0;
  axis->feature = dev.features ? &dev.features->axes[index] : nullptr;
  axis->axis_token = open.axis_token;
  *out = axis;
  return MVX_SUCCESS;
}

// Copies the service's parameters into the record. If the request fails, nothing is changed and
// the older values stay in use; many callers rely on that and ignore the result.
MvxErrorCode TessaAxRefresh(AxHandleBlock& axis) {
  AxParamSnapshot s{};
  const MvxErrorCode rc = AxRequest(axis, simcard::IOCTL_AX_READ_PARAMS, s);
  if (rc != MVX_SUCCESS) return rc;
  axis.pls_per_unit = s.pls_per_unit;
  axis.ppu_denominator = s.ppu_denominator;
  axis.max_vel = s.max_vel;
  axis.max_acc = s.max_acc;
  axis.max_dec = s.max_dec;
  axis.home_cross_dis = s.home_cross_dis;
  {
    // Taken after the reply has arrived, so readers do not wait for the service. The three sets
    // are replaced under one hold, so a reader cannot see a half-written set.
    std::lock_guard<std::mutex> hold(axis.cache_lock);
    axis.move_set = ProfileSet{s.vel_low, s.vel_high, s.acc, s.dec, s.jerk, static_cast<float>(s.jerk_percent)};
    axis.home_set = ProfileSet{s.home_vel_low, s.home_vel_high, s.home_acc, s.home_dec, s.home_jerk,
                               static_cast<float>(s.home_jerk_percent)};
    axis.jog_set = ProfileSet{s.jog_vel_low, s.jog_vel_high, s.jog_acc, s.jog_dec, s.jog_jerk,
                              static_cast<float>(s.jog_jerk_percent)};
  }
  // A zero part gives no usable factor; the previous one stays.
  const double factor = TessaUnitFactorOf(s.pls_per_unit, s.ppu_denominator);
  // If the service reports a zero part, the factor keeps its last good value, 1.0 on a new record,
  // and conversions that divide by it do not meet a zero.
  if (factor > 0.0) axis.unit_factor = factor;
  return MVX_SUCCESS;
}

// Returns a copy, so the caller can use the set after the lock is released. The move set is also
// the answer for a value outside the enumeration.
ProfileSet TessaAxProfileSet(const AxHandleBlock& axis, AxProfile which) {
  std::lock_guard<std::mutex> hold(axis.cache_lock);
  switch (which) {
    case AxProfile::kHome:
      return axis.home_set;
    case AxProfile::kJog:
      return axis.jog_set;
    case AxProfile::kMove:
      break;
  }
  return axis.move_set;
}

// Gives the command position corrected by the card's backlash, or the plain command position if
// the axis lacks the feature or the property is off. The output is written only on success.
MvxErrorCode TessaAxMachPosition(AxHandleBlock& axis, double* position) {
  std::uint32_t backlash_enable = 0;
  std::uint32_t len = sizeof backlash_enable;
  MvxErrorCode rc = Mvx_GetProperty(&axis, MVX_PROP_AX_BACKLASH_ENABLE, &backlash_enable, &len);
  if (rc != MVX_SUCCESS) return rc;
  double c = 0.0;
  // This call also refreshes the axis, so the unit factor used for the correction below is
  // current.
  rc = Mvx_AxGetCmdPosition(&axis, &c);
  if (rc != MVX_SUCCESS) return rc;
  const bool has_backlash = axis.feature != nullptr && (axis.feature->flags & feature::kAxBacklash) != 0;
  if (!has_backlash || backlash_enable == 0) {
    *position = c;
    return MVX_SUCCESS;
  }
  // Backlash is in pulses, so the correction is made in pulses and converted back: a position of
  // 10 units at 1000 pulses per unit with a backlash of 50 gives (10000 - 50) / 1000 = 9.95.
  AxMachPositionRequest r{};
  rc = AxRequest(axis, simcard::IOCTL_AX_GET_MACH_POSITION, r);
  if (rc != MVX_SUCCESS) return rc;
  *position = platform::SafeDiv(c * axis.unit_factor - static_cast<double>(r.backlash), axis.unit_factor, 0.0);
  return MVX_SUCCESS;
}

// Until a function is stored here, or after null is stored, axis requests have no group part.
void SetGroupFollowUp(GroupFollowUpFn fn) { g_group_follow_up.store(fn); }

// Closes every open axis of the device with one service close each, whatever its open count,
// because repeated opens were counted only in this process.
MvxErrorCode TessaCloseDeviceAxes(DevHandleBlock& dev) {
  // Under the axis list's lock, as an axis open or close in another thread.
  std::lock_guard<std::recursive_mutex> hold(AxHandleList().lock());
  for (std::uint32_t i = 0; i < dev.axis_count && i < kMaxAxes; ++i) {
    AxHandleBlock* axis = FindAxHandle(static_cast<std::uint16_t>(i), dev.device_number);
    if (axis == nullptr || axis->open_count == 0) continue;
    // A member leaves its group first, while the service still holds it
    // open (its result is not used).
    if (HandleTagOf(axis->header) == HANDLE_TAG_GROUPED_AXIS) FollowUpInGroup(*axis, GroupFollowUp::kLeaveGroup);
    AxCmdRequest r{};
    const MvxErrorCode rc = AxRequest(*axis, simcard::IOCTL_AX_CLOSE, r);
    // Stops at the first failure: axes before this one are closed, this one and those after it
    // keep their state, and a second call skips the closed ones.
    if (rc != MVX_SUCCESS) return rc;
    MarkClosed(*axis);
  }
  return MVX_SUCCESS;
}

}  // namespace tessa

using tessa::AxHandleBlock;
using tessa::AxisOf;
using tessa::TessaExport;

MVX_BEGIN_C

MvxErrorCode Mvx_AxOpen(MvxHandle device, uint16_t index, MvxHandle* out) {
  return TessaExport([&]() -> MvxErrorCode {
    if (!tessa::IsDevHandle(device)) return MVX_ERR_INVALID_HANDLE;
    auto& dev = *static_cast<tessa::DevHandleBlock*>(device);
    // Both bounds matter: the index is later used to reach into the device's per-axis feature
    // table.
    if (index >= dev.axis_count || index >= tessa::kMaxAxes) return MVX_ERR_INVALID_INPUT_PARAM;
    if (out == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    // Held from the search until the record is linked and refreshed, so two threads opening the
    // same axis cannot create two records for it.
    std::lock_guard<std::recursive_mutex> hold(tessa::AxHandleList().lock());
    AxHandleBlock* axis = tessa::FindAxHandle(index, dev.device_number);
    if (axis == nullptr) {
      const MvxErrorCode rc = tessa::TessaCreateAxis(index, dev, &axis);
      if (rc != MVX_SUCCESS) return rc;
      tessa::LinkRecord(tessa::AxHandleList(), axis);
    } else if (axis->axis_token != 0 || axis->pipe != nullptr) {
      // Open in this process already: only counted, unless the device's
      // connection broke under it (the next device open or close takes the
      // record off the dead connection).
      if (tessa::DeviceConnectionBroken(dev)) return MVX_ERR_INVALID_HANDLE;
      // Refused before the increment, so the count cannot go beyond 65535 and wrap.
      if (axis->open_count == 0xFFFF) return MVX_ERR_OUT_OF_MEMORY;
      ++axis->open_count;
    } else {
      simcard::AxOpenRequest open{};
      open.device_number = dev.device_number;  // a closed record opened again
      open.axis = index;
      const MvxErrorCode rc = tessa::TessaRequest(&dev.pipe, simcard::IOCTL_AX_OPEN, &open);
      // On a refusal the record is still closed and unchanged, so the open can be tried again.
      if (rc != MVX_SUCCESS) return rc;
      // A closed record has a count of 0, so this makes it 1. Setting the pipe and token sends the
      // next open down the counting branch above.
      ++axis->open_count;
      axis->pipe = &dev.pipe;
      axis->axis_token = open.axis_token;
      axis->feature = dev.features ? &dev.features->axes[index] : nullptr;
    }
    tessa::TessaAxRefresh(*axis);  // a failed refresh is not reported
    *out = axis;
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_AxClose(MvxHandle* handle) {
  return TessaExport([&]() -> MvxErrorCode {
    if (handle == nullptr) return MVX_ERR_INVALID_HANDLE;
    AxHandleBlock* axis = AxisOf(*handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    // A member of a group or robot has to leave it first.
    if (tessa::HandleTagOf(axis->header) == HANDLE_TAG_GROUPED_AXIS) return MVX_ERR_AXIS_ALREADY_IN_ROBOT;
    // Under the list's lock, as the open: threads that share the handle
    // count it down and open it again at once.
    std::lock_guard<std::recursive_mutex> hold(tessa::AxHandleList().lock());
    // Only the last close goes to the service: after three opens, two closes take the count from 3
    // to 1 and the third sends the request.
    if (axis->open_count > 1) {
      --axis->open_count;
      return MVX_SUCCESS;
    }
    simcard::AxCmdRequest r{};
    r.device_number = 0;  // the service reads only the index
    r.axis = axis->axis_index;
    const MvxErrorCode rc = tessa::TessaRequest(axis->pipe, simcard::IOCTL_AX_CLOSE, &r);
    // If the service refuses, the count, pipe and token stay, so the handle remains open and can
    // be closed again.
    if (rc != MVX_SUCCESS) return rc;
    tessa::MarkClosed(*axis);
    return MVX_SUCCESS;
  });
}

// The group is reset only after the axis itself succeeded, and its result is returned, whereas a
// stop drops the group's result.
MvxErrorCode Mvx_AxResetError(MvxHandle handle) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    simcard::AxCmdRequest r{};
    const MvxErrorCode rc = tessa::AxRequest(*axis, simcard::IOCTL_AX_RESET_ERROR, r);
    if (rc != MVX_SUCCESS) return rc;
    return tessa::FollowUpInGroup(*axis, tessa::GroupFollowUp::kResetError);
  });
}

MvxErrorCode Mvx_AxStopDec(MvxHandle handle) {
  return tessa::StopAxis<simcard::AxValueRequest>(handle, simcard::IOCTL_AX_STOP_DEC, tessa::GroupFollowUp::kStopDec);
}

// Checks the deceleration against the card's current limit, then stops like Mvx_AxStopDec but with
// the value in the request.
MvxErrorCode Mvx_AxStopDecEx(MvxHandle handle, double deceleration) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    tessa::TessaAxRefresh(*axis);
    const double p = deceleration * axis->unit_factor;
    // The comparison is in pulses: with a factor of 1000 and a limit of 50000, 50 units pass and
    // 51 are refused. The negated test also refuses a value that is not a number.
    if (!(p > 0.0) || p > static_cast<double>(axis->max_dec)) return MVX_ERR_INVALID_INPUT_PARAM;
    simcard::AxValueRequest r{};
    r.value = tessa::TessaTruncPulses(p);
    // StopAxis looks the handle up again and tells the group, so a refused deceleration above
    // stops neither the axis nor its group.
    return tessa::StopAxis(handle, simcard::IOCTL_AX_STOP_DEC_EX, tessa::GroupFollowUp::kStopDec, r);
  });
}

MvxErrorCode Mvx_AxStopEmg(MvxHandle handle) {
  return tessa::StopAxis<simcard::AxCmdRequest>(handle, simcard::IOCTL_AX_STOP_EMG, tessa::GroupFollowUp::kStopEmg);
}

MvxErrorCode Mvx_AxGetState(MvxHandle handle, uint16_t* state) {
  return tessa::ReadWord<simcard::AxCmdRequest>(handle, simcard::IOCTL_AX_GET_STATE, state,
                                                [](const simcard::AxCmdRequest& r) { return r.value; });
}

MvxErrorCode Mvx_AxGetMotionIO(MvxHandle handle, uint32_t* bits) {
  return tessa::ReadWord<simcard::AxValueRequest>(handle, simcard::IOCTL_AX_GET_MOTION_IO, bits,
                                                  [](const simcard::AxValueRequest& r) { return r.value; });
}

MvxErrorCode Mvx_AxGetMotionStatus(MvxHandle handle, uint32_t* bits) {
  return tessa::ReadWord<simcard::AxValueRequest>(handle, simcard::IOCTL_AX_GET_MOTION_STATUS, bits,
                                                  [](const simcard::AxValueRequest& r) { return r.value; });
}

MvxErrorCode Mvx_AxGetCmdPosition(MvxHandle handle, double* position) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    if (position == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    // Refreshed before the read, so the pulses are converted with the factor the card uses now; a
    // failed refresh is ignored and the cached factor serves.
    tessa::TessaAxRefresh(*axis);
    std::int32_t pulses = 0;
    const MvxErrorCode rc = tessa::ReadValue(*axis, simcard::IOCTL_AX_GET_CMD_POSITION, &pulses);
    if (rc == MVX_SUCCESS) *position = tessa::TessaPulsesToUnits(pulses, axis->unit_factor);
    return rc;
  });
}

MvxErrorCode Mvx_AxSetCmdPosition(MvxHandle handle, double position) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    tessa::TessaAxRefresh(*axis);
    std::int32_t pulses;
    // The pulses are set by this call when the scaled position fits; otherwise the request is
    // refused before anything is sent.
    if (!tessa::TessaPositionPulses(tessa::TessaScale(position, axis->unit_factor), &pulses))
      return MVX_ERR_INVALID_INPUT_PARAM;
    return tessa::SendPosition(*axis, simcard::IOCTL_AX_SET_CMD_POSITION, pulses);
  });
}

// The value is already in pulses, so neither a refresh nor a range check is needed.
MvxErrorCode Mvx_AxSetCmdPosi_Pulse(MvxHandle handle, int32_t pulses) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    return tessa::SendPosition(*axis, simcard::IOCTL_AX_SET_CMD_POSITION, pulses);
  });
}

MvxErrorCode Mvx_AxGetActualPosition(MvxHandle handle, double* position) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    if (position == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    tessa::TessaAxRefresh(*axis);
    std::int32_t counts = 0;
    const MvxErrorCode rc = tessa::ReadValue(*axis, simcard::IOCTL_AX_GET_ACTUAL_POSITION, &counts);
    // Actual positions come back as feedback counts, so the feedback ratio takes part in the
    // conversion besides the unit factor.
    if (rc == MVX_SUCCESS) *position = tessa::TessaCountsToUnits(counts, axis->feedback_ratio, axis->unit_factor);
    return rc;
  });
}

MvxErrorCode Mvx_AxSetActualPosition(MvxHandle handle, double position) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    std::int32_t counts = 0;
    // Conversion and sending are two steps, and a position that cannot be expressed in counts ends
    // here with the card unchanged.
    if (const MvxErrorCode rc = tessa::TessaAxActualCounts(*axis, position, &counts); rc != MVX_SUCCESS) return rc;
    return tessa::TessaAxSetActualCounts(*axis, counts);
  });
}

MvxErrorCode Mvx_AxGetMachPosition(MvxHandle handle, double* position) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    if (position == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    return tessa::TessaAxMachPosition(*axis, position);
  });
}

MvxErrorCode Mvx_AxGetCmdVelocity(MvxHandle handle, double* velocity) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    if (velocity == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    tessa::TessaAxRefresh(*axis);
    std::int32_t v = 0;
    const MvxErrorCode rc = tessa::ReadValue(*axis, simcard::IOCTL_AX_GET_CMD_VELOCITY, &v);
    // The reply's word is signed, the conversion takes it unsigned; the cast keeps the bits, so a
    // velocity above 2147483647 is not read as negative.
    if (rc == MVX_SUCCESS) *velocity = tessa::TessaVelPulsesToUnits(static_cast<std::uint32_t>(v), axis->unit_factor);
    return rc;
  });
}

MVX_END_C
