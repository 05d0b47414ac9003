#pragma once
// Axis handles of the simulated card's driver library: the record behind an
// axis handle, its open and close, the cache of the axis's parameters that
// is refreshed from the card service before most operations, and the axis
// operations that start no move (error reset, stops, state and status bits,
// positions and velocities in user units).
//
// An axis record is made by the first open of its index on its device and
// kept for the life of the library; a close leaves it closed (open count 0,
// no pipe, token 0) and the next open of the same index and device opens
// the same record again, so the application gets the same handle back.
//
// Units: positions and velocities cross this interface in user units and
// travel to the card in pulses, with the unit factor of the record's last
// refresh. A record starts with a factor of 1.0, and a refresh whose
// numerator or denominator is 0 keeps the factor it had, so a conversion
// never multiplies by or divides by 0.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "mvx/error_codes.h"
#include "mvx/types.h"
#include "platform/ipc/message_pipe.h"
#include "simcard/driver/dev_open.h"
#include "simcard/driver/feature_block.h"
#include "simcard/driver/handles.h"
#include "simcard/driver/pipe_client.h"
#include "simcard/driver/units.h"
#include "simcard/protocol/requests.h"

namespace tessa {

struct GpHandleBlock;  // the group records

struct AxHandleBlock {
  HandleHeader header;            // 0xF2, or 0xF4 while a member of a group or robot
  std::uint16_t axis_index = 0;   // 0 to the device's axis count - 1
  std::uint16_t open_count = 0;   // opens of this process not yet closed; 0 = closed
  // The cache: refreshed by whichever thread calls on the handle while
  // others read it, so its values are atomics and its profile sets are
  // kept under `cache_lock` (read them with TessaAxProfileSet), a lock
  // never held across a pipe request.
  std::atomic<double> unit_factor{1.0};  // pulses per user unit, of the last refresh
  std::atomic<std::uint32_t> ppu_denominator{0};
  std::atomic<std::uint32_t> pls_per_unit{0};
  std::atomic<std::uint32_t> max_vel{0};  // pulses/s
  std::atomic<std::uint32_t> max_acc{0};  // pulses/s^2
  std::atomic<std::uint32_t> max_dec{0};  // pulses/s^2
  ProfileSet move_set;                    // VelLow, VelHigh, Acc, Dec, Jerk, S-curve percentage
  std::atomic<std::uint32_t> home_cross_dis{0};
  ProfileSet home_set;
  ProfileSet jog_set;
  mutable std::mutex cache_lock;
  // Software limits, kept by the axis property setter for the workspace
  // check of the robot: enables and values in pulses.
  std::uint32_t soft_limit_neg_enable = 0;
  std::uint32_t soft_limit_pos_enable = 0;
  std::int32_t soft_limit_neg = 0;
  std::int32_t soft_limit_pos = 0;
  const AxisFeatureEntry* feature = nullptr;  // the axis's entry in the device's feature block
  platform::MessagePipe* pipe = nullptr;      // the device's pipe; null while closed
  std::uint32_t device_number = 0;
  simcard::AxisToken axis_token = 0;          // 0 while closed
  GpHandleBlock* owning_group = nullptr;      // the group or robot the axis belongs to
  HandleLink link;
  double feedback_ratio = 1.0;                // command pulses per feedback count
};

// The record of (axis index, device number), or null. Walks the list
// without its lock.
AxHandleBlock* FindAxHandle(std::uint16_t index, std::uint32_t device_number);

// The first open of an axis index: IOCTL_AX_OPEN on the device's pipe, then
// the new record (not yet linked).
MvxErrorCode TessaCreateAxis(std::uint16_t index, DevHandleBlock& dev, AxHandleBlock** out);

// Renews the record's cache from the service's parameter snapshot. Callers
// go on with whatever the cache holds when it fails.
MvxErrorCode TessaAxRefresh(AxHandleBlock& axis);
// A copy of one of the cached profile sets.
enum class AxProfile { kMove, kHome, kJog };
ProfileSet TessaAxProfileSet(const AxHandleBlock& axis, AxProfile which);

// The command position as the absolute moves see it, in user units, with
// the backlash compensation taken out.
MvxErrorCode TessaAxMachPosition(AxHandleBlock& axis, double* position);

// The counts that a set of the actual position to `position` (user units)
// sends, after a refresh: 0x80000009, with *counts untouched, when the
// converted value is not a number or lies outside the 32-bit range.
MvxErrorCode TessaAxActualCounts(AxHandleBlock& axis, double position, std::int32_t* counts);
// Sets the axis's actual position to a number of counts.
MvxErrorCode TessaAxSetActualCounts(AxHandleBlock& axis, std::int32_t counts);

// What the group records' module does for an axis that is a member of a
// group or robot: the group's error reset (answering 0 when the group is not
// open on the service), decelerating stop or emergency stop, and taking the
// axis out of its group at its device's last close. Until one is installed
// an axis request is the axis's alone.
enum class GroupFollowUp { kResetError, kStopDec, kStopEmg, kLeaveGroup };
using GroupFollowUpFn = MvxErrorCode (*)(GpHandleBlock& group, AxHandleBlock& axis, GroupFollowUp what);
void SetGroupFollowUp(GroupFollowUpFn fn);

// The last close of a device: closes the device's open axes on the service
// side and leaves their records closed. Installed as the device module's
// axes closer.
MvxErrorCode TessaCloseDeviceAxes(DevHandleBlock& dev);

// The record behind an axis handle, or null when the handle fails the axis
// check (null, not an axis record of this library, wrong tag).
AxHandleBlock* AxisOf(MvxHandle handle);

// One request on the axis's pipe, its record both ways, with the device
// number at +0 and the axis index at +4 filled in: false when the
// transaction failed (no pipe, a broken pipe, a reply of another size).
template <typename Record>
bool AxTransact(AxHandleBlock& axis, std::uint32_t code, Record& record) {
  record.device_number = axis.device_number;
  record.axis = static_cast<decltype(record.axis)>(axis.axis_index);
  return TessaPipeTransact(axis.pipe, code, &record, sizeof record, &record, sizeof record);
}

// The same as a result: MVX_ERR_INVALID_HANDLE when the transaction failed,
// else the reply's status.
template <typename Record>
MvxErrorCode AxRequest(AxHandleBlock& axis, std::uint32_t code, Record& record) {
  return AxTransact(axis, code, record) ? record.status : MVX_ERR_INVALID_HANDLE;
}

// Runs an export's body; an exception never leaves the library.
template <typename Body>
MvxErrorCode TessaExport(Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return MVX_ERR_OUT_OF_MEMORY;
  }
}

}  // namespace tessa
