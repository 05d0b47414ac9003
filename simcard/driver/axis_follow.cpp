/*
 * Couples a slave axis to a master axis or a group's path, and shifts a following axis's phase, by
 * sending one request through the axis that follows. The exports share a path: resolve the
 * handles, look up the device's motion feature (the phase shift skips this), check the arguments,
 * fill a zeroed request and hand it to AxRequest, whose result the caller gets. Pair couplings
 * refresh both axes first, because the slave's cached move profile and the unit factors go into
 * the request. Tangential following also depends on a reader that has to be installed beforehand
 * through SetGroupAddressReader.
 */
#include "simcard/driver/axis_follow.h"

#include <atomic>
#include <cmath>

#include "mvx/exports.h"
#include "simcard/driver/axis_handles.h"
#include "simcard/protocol/control_codes.h"

namespace tessa {
namespace {

// Atomic because the reader may be installed in one thread while an export loads it in another.
std::atomic<GroupAddressFn> group_address{nullptr};

// The 32-bit range held as doubles, which represent both ends exactly, so a value can be tested
// before it is narrowed to an integer.
constexpr double kI32Max = 2147483647.0;
constexpr double kI32Min = -2147483648.0;

// The slave's move profile words of a coupling: its VelLow, VelHigh, Acc
// and Dec.
MoveProfile CouplingProfile(const AxHandleBlock& slave) {
  // A copy taken under the axis's cache lock, so the four words come from the same refresh even if
  // another thread refreshes the axis meanwhile.
  const ProfileSet move = TessaAxProfileSet(slave, AxProfile::kMove);
  MoveProfile p{};
  p.start_vel = static_cast<std::int32_t>(move.vel_low);
  p.drive_vel = static_cast<std::int32_t>(move.vel_high);
  p.acc = static_cast<std::int32_t>(move.acc);
  p.dec = static_cast<std::int32_t>(move.dec);
  return p;
}

// A device record without a feature table counts as having no motion feature, so the coupling is
// refused instead of reading through null.
bool HasMotionFeature(const DevHandleBlock& dev, std::uint32_t bit) {
  return dev.features != nullptr && (dev.features->motion_flags & bit) != 0;
}

// The two handles of a coupling, slave first, both refreshed.
MvxErrorCode TakePair(MvxHandle slave_handle, MvxHandle master_handle, AxHandleBlock*& slave,
                      AxHandleBlock*& master) {
  slave = AxisOf(slave_handle);
  if (slave == nullptr) return MVX_ERR_INVALID_HANDLE;
  master = AxisOf(master_handle);
  if (master == nullptr) return MVX_ERR_INVALID_HANDLE;
  // The results of both refreshes are dropped: if one fails, the coupling goes on with the factors
  // and profile cached before.
  TessaAxRefresh(*slave);
  TessaAxRefresh(*master);
  return MVX_SUCCESS;
}

// The slave's device record with the motion feature, or the code that
// refuses the coupling.
MvxErrorCode DeviceWith(const AxHandleBlock& slave, std::uint32_t bit) {
  const DevHandleBlock* dev = FindDevHandle(slave.device_number);
  if (dev == nullptr) return MVX_ERR_INVALID_DEVICE_NUMBER;
  return HasMotionFeature(*dev, bit) ? MVX_SUCCESS : MVX_ERR_FUNCTION_NOT_SUPPORTED;
}

// A master on another device would name an axis of the slave's card; the
// same axis on both sides is no coupling.
MvxErrorCode CheckMaster(const AxHandleBlock& slave, const AxHandleBlock& master) {
  // The device is compared first, because equal indexes on two devices are different axes: index 2
  // on device 0 and index 2 on device 1 end here, not as "same axis".
  if (master.device_number != slave.device_number) return MVX_ERR_INVALID_INPUT_PARAM;
  if (master.axis_index == slave.axis_index) return MVX_ERR_MASTER_AXIS_SAME_AS_SLAVE_AXIS;
  return MVX_SUCCESS;
}

// Compares as doubles, so a pulse value too large for an integer is still judged correctly. A
// value that is not a number gives false and is refused by the caller.
bool AtMost(double p, std::uint32_t limit) { return p <= static_cast<double>(limit); }

}  // namespace

// Replaces the reader for later calls; storing null makes tangential following answer
// MVX_ERR_INVALID_HANDLE again.
void SetGroupAddressReader(GroupAddressFn fn) { group_address.store(fn); }

}  // namespace tessa

using tessa::AxHandleBlock;
using tessa::TessaExport;

MVX_BEGIN_C

MvxErrorCode Mvx_AxGearInAx(MvxHandle slave_handle, MvxHandle master_handle, int32_t numerator, int32_t denominator,
                            uint32_t source, uint32_t absolute) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* slave = nullptr;
    AxHandleBlock* master = nullptr;
    if (const MvxErrorCode rc = tessa::TakePair(slave_handle, master_handle, slave, master); rc != MVX_SUCCESS)
      return rc;
    const tessa::DevHandleBlock* dev = tessa::FindDevHandle(slave->device_number);
    // Unlike DeviceWith, a missing device record gets the same answer here as a missing gear
    // feature.
    if (dev == nullptr || !tessa::HasMotionFeature(*dev, tessa::feature::kGear)) return MVX_ERR_FUNCTION_NOT_SUPPORTED;
    if (source > 1 || absolute > 1) return MVX_ERR_INVALID_INPUT_PARAM;
    // A ratio over 0 is not a number the card could follow.
    if (denominator == 0) return MVX_ERR_INVALID_INPUT_PARAM;
    // The caller's ratio is in user units, the card's in pulses, so it is scaled by the two unit
    // factors. With 1000 pulses per unit on the slave, 500 on the master and a ratio of -1/4,
    // units is 2 and g is -0.5: 500 master pulses move the slave by -250.
    const float units = static_cast<float>(slave->unit_factor / master->unit_factor);
    // Both parts become float before the division; as integers, 1/4 would give 0.
    const float g = units * (static_cast<float>(numerator) / static_cast<float>(denominator));
    const std::int16_t direction = g < 0.0f ? -1 : 1;
    if (const MvxErrorCode rc = tessa::CheckMaster(*slave, *master); rc != MVX_SUCCESS) return rc;
    simcard::AxGearRequest r{};
    r.master = static_cast<std::uint8_t>(master->axis_index);
    r.absolute = static_cast<std::uint8_t>(absolute);
    // The sign travels in direction and the ratio goes out without it: g = -0.5 is sent as ratio
    // 0.5 with direction -1.
    r.ratio = static_cast<float>(direction) * g;
    r.source = static_cast<std::uint16_t>(source);
    r.direction = direction;
    r.profile = tessa::CouplingProfile(*slave);
    return tessa::AxRequest(*slave, simcard::IOCTL_AX_GEAR_IN_AX, r);
  });
}

// Sends no ratio and no unit conversion, just the master's index, the direction and the slave's
// move profile.
MvxErrorCode Mvx_AxGantryInAx(MvxHandle slave_handle, MvxHandle master_handle, uint16_t source, uint16_t direction) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* slave = nullptr;
    AxHandleBlock* master = nullptr;
    if (const MvxErrorCode rc = tessa::TakePair(slave_handle, master_handle, slave, master); rc != MVX_SUCCESS)
      return rc;
    if (const MvxErrorCode rc = tessa::DeviceWith(*slave, tessa::feature::kGantry); rc != MVX_SUCCESS) return rc;
    if (direction > 1 || source != 0) return MVX_ERR_INVALID_INPUT_PARAM;
    if (const MvxErrorCode rc = tessa::CheckMaster(*slave, *master); rc != MVX_SUCCESS) return rc;
    simcard::AxGantryRequest r{};
    r.master = master->axis_index;
    r.profile = tessa::CouplingProfile(*slave);
    // The caller's 0 and 1 become the factors 1 and -1.
    r.direction = direction == 0 ? 1 : -1;
    return tessa::AxRequest(*slave, simcard::IOCTL_AX_GANTRY_IN_AX, r);
  });
}

// The axis is not refreshed here, since the request carries neither pulses nor a profile.
MvxErrorCode Mvx_AxTangentInGp(MvxHandle axis_handle, MvxHandle group_handle, const int16_t* vector, uint8_t plane,
                               uint16_t direction) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = tessa::AxisOf(axis_handle);
    if (axis == nullptr || !tessa::IsGpHandle(group_handle)) return MVX_ERR_INVALID_HANDLE;
    if (const MvxErrorCode rc = tessa::DeviceWith(*axis, tessa::feature::kTangent); rc != MVX_SUCCESS) return rc;
    if (direction > 1 || vector == nullptr || plane > 2) return MVX_ERR_INVALID_INPUT_PARAM;
    // A vector of three zeros names no direction; one nonzero component is enough to pass.
    if (vector[0] == 0 && vector[1] == 0 && vector[2] == 0) return MVX_ERR_INVALID_PLANE_VECTOR;
    // Loaded once into a local, so the null test and the call see the same reader even if it is
    // replaced in between.
    const tessa::GroupAddressFn address = tessa::group_address.load();
    std::uint16_t index = 0;
    std::uint32_t device = 0;
    if (address == nullptr || !address(group_handle, &index, &device)) return MVX_ERR_INVALID_HANDLE;
    // The group's index has a meaning on its own device only, so a group elsewhere must not reach
    // this axis's card.
    if (device != axis->device_number) return MVX_ERR_INVALID_INPUT_PARAM;
    simcard::AxTangentRequest r{};
    r.group = index;
    r.plane = plane;
    for (int k = 0; k < 3; ++k) r.vector[k] = vector[k];
    r.direction = direction == 0 ? 1 : -1;
    return tessa::AxRequest(*axis, simcard::IOCTL_AX_TANGENT_IN_GP, r);
  });
}

MvxErrorCode Mvx_AxCamInAx(MvxHandle slave_handle, MvxHandle master_handle, double master_offset,
                           double slave_offset, double master_scaling, double slave_scaling, uint32_t table,
                           uint32_t source) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* slave = nullptr;
    AxHandleBlock* master = nullptr;
    if (const MvxErrorCode rc = tessa::TakePair(slave_handle, master_handle, slave, master); rc != MVX_SUCCESS)
      return rc;
    if (const MvxErrorCode rc = tessa::DeviceWith(*slave, tessa::feature::kCam); rc != MVX_SUCCESS) return rc;
    // A scaling that is not a number fails its test like one of 0.
    if (table > 2 || !(master_scaling > 0.0) || !(slave_scaling > 0.0)) return MVX_ERR_INVALID_INPUT_PARAM;
    // An upper bound test that a value that is not a number passes, since its comparison is false;
    // the negated test in the next loop catches it.
    for (double v : {master_offset, slave_offset, master_scaling, slave_scaling}) {
      if (v > tessa::kI32Max) return MVX_ERR_INVALID_INPUT_PARAM;
    }
    for (double v : {master_offset, slave_offset, master_scaling, slave_scaling}) {
      if (!(v >= tessa::kI32Min)) return MVX_ERR_INVALID_INPUT_PARAM;
    }
    if (const MvxErrorCode rc = tessa::CheckMaster(*slave, *master); rc != MVX_SUCCESS) return rc;
    simcard::AxCamRequest r{};
    r.master = static_cast<std::uint8_t>(master->axis_index);
    r.table = static_cast<std::uint8_t>(table);
    // The offsets are sent as rounded whole numbers with no unit factor applied, which is why
    // their raw values were held to the 32-bit range above.
    r.master_offset = tessa::TessaRoundPulses(master_offset);
    r.slave_offset = tessa::TessaRoundPulses(slave_offset);
    r.master_scaling = static_cast<float>(master_scaling);
    r.slave_scaling = static_cast<float>(slave_scaling);
    // Divided in double before the narrowing to float; a master scaling of 4 gives 0.25. The test
    // for a scaling above 0 keeps the divisor from being zero.
    r.inverse_master_scaling = static_cast<float>(1.0 / master_scaling);
    r.source = static_cast<std::uint16_t>(source);
    r.direction = 1;
    r.profile = tessa::CouplingProfile(*slave);
    return tessa::AxRequest(*slave, simcard::IOCTL_AX_CAM_IN_AX, r);
  });
}

MvxErrorCode Mvx_AxPhaseAx(MvxHandle handle, double acceleration, double deceleration, double velocity,
                           double shift) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = tessa::AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    // The unit factor and the three limits used below come from this refresh.
    tessa::TessaAxRefresh(*axis);
    // No shift means nothing to send, so this succeeds before the rates are looked at, even if
    // they are out of range.
    if (shift == 0.0) return MVX_SUCCESS;
    const bool negative = shift < 0.0;
    // The size and the sign are split: a shift of -2 units at 1000 pulses per unit becomes a
    // distance of 2000 with the negative direction code.
    const double p = tessa::TessaScale(negative ? -shift : shift, axis->unit_factor);
    if (!(p >= 0.0 && p <= tessa::kI32Max)) return MVX_ERR_INVALID_AXIS_DISTANCE;
    const double f = axis->unit_factor;
    const double pa = tessa::TessaScale(acceleration, f);
    const double pd = tessa::TessaScale(deceleration, f);
    const double pv = tessa::TessaScale(velocity, f);
    // Rates are tested for sign in units and for size in pulses. The negated comparisons also
    // refuse values that are not numbers; a rate of 0 passes.
    if (!(acceleration >= 0.0) || !tessa::AtMost(pa, axis->max_acc) || !(deceleration >= 0.0) ||
        !tessa::AtMost(pd, axis->max_dec) || !(velocity >= 0.0) || !tessa::AtMost(pv, axis->max_vel))
      return MVX_ERR_INVALID_INPUT_PARAM;
    simcard::AxPhaseRequest r{};
    r.direction = negative ? 255 : 1;
    r.distance = tessa::TessaRoundPulses(p);
    // The profile's start velocity is not set and goes out as 0 from the zeroed request.
    r.profile.drive_vel = tessa::TessaTruncPulses(pv);
    r.profile.acc = tessa::TessaTruncPulses(pa);
    r.profile.dec = tessa::TessaTruncPulses(pd);
    return tessa::AxRequest(*axis, simcard::IOCTL_AX_PHASE_AX, r);
  });
}

MVX_END_C
