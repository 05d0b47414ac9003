/*
 * Starts and changes the motion of a single axis: relative, absolute, velocity, jog, homing,
 * superimposed and simultaneous moves, plus changes to a running one. A typical export checks the
 * handle, refreshes the cached parameters, scales the caller's values to pulses, refuses what does
 * not fit, builds a speed profile from a cached profile set and sends one request; homing sends
 * two. The refresh has to come before the unit factor, limits or profile sets are read, and the
 * helpers that take a record rely on their caller for it. Distances travel as a magnitude with a
 * separate direction of 1 or -1. No state is kept here beyond the axis record.
 */
#include "simcard/driver/axis_moves.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "mvx/exports.h"
#include "mvx/properties.h"
#include "simcard/protocol/control_codes.h"

namespace tessa {
namespace {

using simcard::AxChangeVelRequest;
using simcard::AxCmdRequest;
using simcard::AxExtDriveRequest;
using simcard::AxImposeRequest;
using simcard::AxHomeExRequest;
using simcard::AxHomeRequest;
using simcard::AxMoveRequest;
using simcard::AxValueRequest;
using simcard::AxVelRequest;

// The largest signed 32-bit value, exact as a double. No lower limit stands beside it, since the
// sign of a distance travels in the direction word.
constexpr double kPulseMax = 2147483647.0;

// A distance in pulses (0 or more) inside the 32-bit range; NaN is outside.
bool DistanceFits(double p) { return p >= 0.0 && p <= kPulseMax; }

// A value against a cached limit (taken as unsigned); NaN never fits.
bool AtMost(double p, std::uint32_t limit) { return p <= static_cast<double>(limit); }

// The first four words from a profile set and the jerk words of its mode,
// without fitting: the velocity moves and the extended homing.
MoveProfile UnfittedProfile(const ProfileSet& set, std::int32_t start_vel) {
  // Used where there is no distance to fit a profile to. The caller passes the start velocity
  // because homing caps it while the velocity moves take vel_low as it is.
  MoveProfile p{};
  p.start_vel = start_vel;
  p.drive_vel = static_cast<std::int32_t>(set.vel_high);
  p.acc = static_cast<std::int32_t>(set.acc);
  p.dec = static_cast<std::int32_t>(set.dec);
  // Jerk words are worked out only for a set whose jerk mode is on, and after the rates are in
  // place, since the S-curve helper receives the profile with them.
  if (set.jerk_mode != 0) TessaSCurveWithRates(p, set.scurve_percent);
  return p;
}

// The move set that homing on the move's rates runs on: the card shapes
// every homing S-curve with the homing percentage, so the jerks are planned
// for that one (planned for the move percentage, the card's ramps would
// peak elsewhere than the rates set).
ProfileSet HomingOnTheMoveSet(const AxHandleBlock& axis) {
  // Works on a copy, so replacing the percentage does not touch the cached move set.
  ProfileSet set = TessaAxProfileSet(axis, AxProfile::kMove);
  set.scurve_percent = TessaAxProfileSet(axis, AxProfile::kHome).scurve_percent;
  return set;
}

// Sends a relative move of a distance in user units (0 or more) in the
// given direction: scaled, range-checked, rounded to pulses, profiled.
MvxErrorCode SendMove(AxHandleBlock& axis, std::uint32_t code, double distance, std::int16_t direction) {
  // The caller must have refreshed the record and split off the sign. With a factor of 1000, a
  // distance of 2.5 backward arrives as 2.5 and -1 and leaves as 2500 pulses with direction -1.
  const double p = TessaScale(distance, axis.unit_factor);
  // A NaN or negative distance is refused here, as is one too long for 32 bits, before the
  // rounding converts it to an integer.
  if (!DistanceFits(p)) return MVX_ERR_INVALID_AXIS_DISTANCE;
  const std::int32_t n = TessaRoundPulses(p);
  AxMoveRequest r{};
  // Planned over the rounded distance, the same number the request carries, so profile and
  // distance agree. A refused plan sends nothing.
  if (const MvxErrorCode rc = TessaPlanAxProfile(r.profile, axis, n); rc != MVX_SUCCESS) return rc;
  r.direction = direction;
  r.distance = n;
  return AxRequest(axis, code, r);
}

// The six profile words of a request that carries them one by one.
template <typename Request>
void SetProfileWords(Request& r, const MoveProfile& p) {
  // The profile's dec_distance is not copied: it belongs to moves of a known length, and the
  // requests filled here run without one.
  r.start_vel = p.start_vel;
  r.drive_vel = p.drive_vel;
  r.acc = p.acc;
  r.dec = p.dec;
  r.acc_jerk = p.acc_jerk;
  r.dec_jerk = p.dec_jerk;
}

MvxErrorCode SendVelocityMove(MvxHandle handle, std::uint16_t direction, std::uint32_t code, bool jog) {
  AxHandleBlock* axis = AxisOf(handle);
  if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
  // Tested before the refresh, so a bad direction costs no exchange with the card service.
  if (direction > 1) return MVX_ERR_INVALID_INPUT_PARAM;
  TessaAxRefresh(*axis);
  const ProfileSet set = TessaAxProfileSet(*axis, jog ? AxProfile::kJog : AxProfile::kMove);
  // The move has no target, so there is nothing to fit the profile to and the set's own velocities
  // are sent.
  const MoveProfile p = UnfittedProfile(set, static_cast<std::int32_t>(set.vel_low));
  AxVelRequest r{};
  // The caller's 0 means forward and 1 backward; the card gets 1 and -1.
  r.direction = direction == 0 ? 1 : -1;
  SetProfileWords(r, p);
  return AxRequest(*axis, code, r);
}

// Homing in two requests: the profile fitted over the cross distance as
// the firmware's homing parameters, then the homing command itself.
MvxErrorCode SendHome(MvxHandle handle, std::uint32_t mode, std::uint32_t direction, bool home_set) {
  AxHandleBlock* axis = AxisOf(handle);
  if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
  if (mode > 15 || direction > 1) return MVX_ERR_INVALID_INPUT_PARAM;
  TessaAxRefresh(*axis);
  // The cross distance is cached as unsigned, while the planner takes a signed distance. A value
  // above 2147483647 would turn negative in the cast below.
  if (axis->home_cross_dis > 2147483647u) return MVX_ERR_INVALID_AXIS_DISTANCE;
  const std::int32_t cross = static_cast<std::int32_t>(axis->home_cross_dis);
  const std::int32_t dir = direction == 0 ? 1 : -1;

  AxHomeRequest params{};
  // `home_set` picks the rates: the axis's homing set, or its move set with the homing S-curve
  // percentage put in. The same copy serves both requests, so they describe the same rates.
  const ProfileSet set = home_set ? TessaAxProfileSet(*axis, AxProfile::kHome) : HomingOnTheMoveSet(*axis);
  // A plan that fails ends the homing before either request has gone out.
  if (const MvxErrorCode planned = TessaPlanProfile(params.profile, set, cross); planned != MVX_SUCCESS)
    return planned;
  params.direction = dir;
  // The parameters have to be accepted first. If they are refused, the homing command is not sent,
  // so the axis does not start on an earlier profile.
  if (const MvxErrorCode rc = AxRequest(*axis, simcard::IOCTL_AX_SET_HOME_PARAMS, params); rc != MVX_SUCCESS)
    return rc;

  AxHomeRequest home{};
  // This request carries the rates unfitted, since the fitted profile went ahead with the
  // parameters. The start velocity is capped at the driving velocity: vel_low 2000 with vel_high
  // 1000 starts at 1000.
  home.profile = UnfittedProfile(set, static_cast<std::int32_t>(set.vel_low < set.vel_high ? set.vel_low : set.vel_high));
  home.profile.dec_distance = 0;
  home.cross_distance = axis->home_cross_dis;
  home.direction = dir;
  home.home_mode = mode;
  return AxRequest(*axis, simcard::IOCTL_AX_HOME, home);
}

// The axis behind a handle with an axis feature bit: null with `rc` set
// when the export stops here (the refresh, where asked, comes between the
// handle check and the feature test).
AxHandleBlock* TakeWithFeature(MvxHandle handle, bool refresh, std::uint32_t bit, MvxErrorCode& rc) {
  // `rc` is written only on a refusal, so callers begin with MVX_SUCCESS and return it when they
  // get null.
  AxHandleBlock* axis = AxisOf(handle);
  if (axis == nullptr) {
    rc = MVX_ERR_INVALID_HANDLE;
    return nullptr;
  }
  if (refresh) TessaAxRefresh(*axis);
  // A record without a feature entry is treated as lacking the feature.
  if (axis->feature == nullptr || (axis->feature->flags & bit) == 0) {
    rc = MVX_ERR_FUNCTION_NOT_SUPPORTED;
    return nullptr;
  }
  return axis;
}

// The simultaneous start or stop, sent for one axis and acting on all.
MvxErrorCode SendSimStartStop(MvxHandle handle, std::uint32_t code) {
  // No refresh, because the request carries only a command and no converted value.
  MvxErrorCode rc = MVX_SUCCESS;
  AxHandleBlock* axis = TakeWithFeature(handle, false, feature::kAxSimStart, rc);
  if (axis == nullptr) return rc;
  AxCmdRequest r{};
  return AxRequest(*axis, code, r);
}

// The superimposed move's limits: its distance in pulses and the card's
// highest driving velocity.
constexpr std::int32_t kImposeMaxPulses = 0x0FFFFFFF;
// A double, so the scaled velocity is compared before it is cast to 32 bits.
constexpr double kImposeMaxVel = 50000000.0;

// The change of velocity: by value (rates from the caller, or 0 to keep
// the axis's own) or by rate in per cent.
MvxErrorCode SendChangeVel(AxHandleBlock& axis, std::uint32_t code, std::int32_t velocity_or_rate, bool by_rate,
                           std::int32_t acc = 0, std::int32_t dec = 0) {
  // One word carries two meanings, and `by_rate` tells the card which: 5000 with by_rate 0 is a
  // velocity in pulses per second, 50 with by_rate 1 is 50 per cent.
  AxChangeVelRequest r{};
  r.velocity = velocity_or_rate;
  r.acc = acc;
  r.dec = dec;
  r.by_rate = by_rate ? 1u : 0u;
  return AxRequest(axis, code, r);
}

}  // namespace

// Plans on a copy of the move set, so the cache lock is not held during the planning. It does not
// refresh; the caller decides how fresh the cache has to be.
MvxErrorCode TessaPlanAxProfile(MoveProfile& profile, const AxHandleBlock& axis, std::int32_t distance) {
  return TessaPlanProfile(profile, TessaAxProfileSet(axis, AxProfile::kMove), distance);
}

// The same plan on the homing set, again with no refresh of its own.
MvxErrorCode TessaPlanHomeProfile(MoveProfile& profile, const AxHandleBlock& axis, std::int32_t distance) {
  return TessaPlanProfile(profile, TessaAxProfileSet(axis, AxProfile::kHome), distance);
}

}  // namespace tessa

using tessa::AxHandleBlock;
using tessa::AxisOf;
using tessa::TessaExport;

// The exports share one order of checks: handle first, and arguments that need no unit factor
// usually before the refresh. The result of the refresh is ignored, so a failed one lets the call
// go on with the values cached earlier.
MVX_BEGIN_C

MvxErrorCode Mvx_AxMoveRel(MvxHandle handle, double distance) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    tessa::TessaAxRefresh(*axis);
    // A distance of 0 counts as forward and still goes on to SendMove. NaN also takes the forward
    // branch and is refused there by the range check.
    const bool backward = distance < 0.0;
    return tessa::SendMove(*axis, simcard::IOCTL_AX_MOVE_REL, backward ? -distance : distance,
                           backward ? -1 : 1);
  });
}

MvxErrorCode Mvx_AxMoveAbs(MvxHandle handle, double target) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    tessa::TessaAxRefresh(*axis);
    // Checks the target itself. SendMove later checks the distance to it, which is a separate
    // limit: from -2000000000 to 2000000000 pulses both ends fit, but the 4000000000 between them
    // do not.
    if (!tessa::TessaFitsPulseRange(tessa::TessaScale(target, axis->unit_factor)))
      return MVX_ERR_INVALID_AXIS_DISTANCE;
    double current = 0.0;
    // The position is asked for after the target has passed, and a failure ends the call, since
    // without it no distance can be worked out.
    if (const MvxErrorCode rc = tessa::TessaAxMachPosition(*axis, &current); rc != MVX_SUCCESS) return rc;
    // The request carries the distance from the current position; equal
    // positions give a zero move, which is sent.
    if (current > target) return tessa::SendMove(*axis, simcard::IOCTL_AX_MOVE_ABS, current - target, -1);
    // With the axis at 2 and a target of 5 this sends 3 forward; the line above sends 3 backward
    // for the opposite case.
    return tessa::SendMove(*axis, simcard::IOCTL_AX_MOVE_ABS, target - current, 1);
  });
}

MvxErrorCode Mvx_AxMoveVel(MvxHandle handle, uint16_t direction) {
  return TessaExport([&] { return tessa::SendVelocityMove(handle, direction, simcard::IOCTL_AX_MOVE_VEL, false); });
}

MvxErrorCode Mvx_AxJog(MvxHandle handle, uint16_t direction) {
  // The jog differs from Mvx_AxMoveVel in its request code and in running on the jog profile set.
  return TessaExport([&] { return tessa::SendVelocityMove(handle, direction, simcard::IOCTL_AX_JOG, true); });
}

MvxErrorCode Mvx_AxHomeEx(MvxHandle handle, uint32_t mode) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    // Modes 0 to 3 are accepted, a narrower range than the 0 to 15 of SendHome, and the test comes
    // before the refresh.
    if (mode > 3) return MVX_ERR_INVALID_INPUT_PARAM;
    tessa::TessaAxRefresh(*axis);
    // The rates come from the move set and the S-curve percentage from the homing set, as in
    // Mvx_AxHome. Only one request follows, with no cross distance and no fitted profile.
    const tessa::ProfileSet move = tessa::HomingOnTheMoveSet(*axis);
    const tessa::MoveProfile p = tessa::UnfittedProfile(move, static_cast<std::int32_t>(move.vel_low));
    simcard::AxHomeExRequest r{};
    r.start_vel = p.start_vel;
    r.drive_vel = p.drive_vel;
    r.acc = p.acc;
    r.dec = p.dec;
    // The extended mode travels in the word the card takes as the homing
    // direction selector.
    r.direction = static_cast<std::int32_t>(mode);
    r.acc_jerk = p.acc_jerk;
    r.dec_jerk = p.dec_jerk;
    return tessa::AxRequest(*axis, simcard::IOCTL_AX_HOME_EX, r);
  });
}

MvxErrorCode Mvx_AxHome(MvxHandle handle, uint32_t mode, uint32_t direction) {
  // Runs on the move set's rates; Mvx_AxMoveHome below passes true and runs on the homing set.
  // Modes, directions and the two requests are the same.
  return TessaExport([&] { return tessa::SendHome(handle, mode, direction, false); });
}

MvxErrorCode Mvx_AxMoveHome(MvxHandle handle, uint32_t mode, uint32_t direction) {
  return TessaExport([&] { return tessa::SendHome(handle, mode, direction, true); });
}

MvxErrorCode Mvx_AxChangePos(MvxHandle handle, double position) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    tessa::TessaAxRefresh(*axis);
    const bool backward = position < 0.0;
    // The magnitude is checked without its sign, so the range is symmetric: -2147483647 pulses
    // passes and -2147483648 is refused. No profile is planned or sent.
    const double p = tessa::TessaScale(std::fabs(position), axis->unit_factor);
    if (!tessa::DistanceFits(p)) return MVX_ERR_INVALID_AXIS_DISTANCE;
    simcard::AxValueRequest r{};
    r.word = backward ? -1 : 1;
    r.value = tessa::TessaRoundPulses(p);
    return tessa::AxRequest(*axis, simcard::IOCTL_AX_CHANGE_POS, r);
  });
}

MvxErrorCode Mvx_AxChangeVel(MvxHandle handle, double velocity) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    tessa::TessaAxRefresh(*axis);
    const double p = tessa::TessaScale(velocity, axis->unit_factor);
    // The limit is compared in pulses and the sign in user units. NaN fails both tests, while a
    // velocity of 0 is allowed.
    if (!tessa::AtMost(p, axis->max_vel) || !(velocity >= 0.0)) return MVX_ERR_INVALID_INPUT_PARAM;
    // The value is truncated, not rounded, so it cannot end up above the limit it has just passed:
    // 999.9 is sent as 999.
    const MvxErrorCode rc =
        tessa::SendChangeVel(*axis, simcard::IOCTL_AX_CHANGE_VEL, tessa::TessaTruncPulses(p), false);
    if (rc != MVX_SUCCESS) return rc;
    // The new velocity becomes the axis's driving velocity; a refusal of
    // the property does not undo the change.
    Mvx_SetProperty(handle, MVX_PROP_AX_VEL_HIGH, &velocity, sizeof velocity);
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_AxChangeVelByRate(MvxHandle handle, uint32_t rate) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    // A rate in per cent needs no unit factor, so this export does not refresh. It also leaves the
    // driving velocity property as it is.
    if (rate == 0) return MVX_ERR_INVALID_INPUT_PARAM;
    return tessa::SendChangeVel(*axis, simcard::IOCTL_AX_CHANGE_VEL, static_cast<std::int32_t>(rate), true);
  });
}

MvxErrorCode Mvx_AxChangeVelEx(MvxHandle handle, double velocity, double acceleration, double deceleration) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    tessa::TessaAxRefresh(*axis);
    const double pv = tessa::TessaScale(velocity, axis->unit_factor);
    const double pa = tessa::TessaScale(acceleration, axis->unit_factor);
    const double pd = tessa::TessaScale(deceleration, axis->unit_factor);
    // Each of the three values has to lie between 0 and its own cached limit. The conditions are
    // written so that NaN makes one of them fail. A rate of 0 passes and tells the card to keep
    // the axis's own.
    if (!tessa::AtMost(pv, axis->max_vel) || !(velocity >= 0.0) || !(pa >= 0.0) ||
        !tessa::AtMost(pa, axis->max_acc) || !(pd >= 0.0) || !tessa::AtMost(pd, axis->max_dec))
      return MVX_ERR_INVALID_INPUT_PARAM;
    const MvxErrorCode rc =
        tessa::SendChangeVel(*axis, simcard::IOCTL_AX_CHANGE_VEL_EX, tessa::TessaTruncPulses(pv), false,
                             tessa::TessaTruncPulses(pa), tessa::TessaTruncPulses(pd));
    if (rc != MVX_SUCCESS) return rc;
    // Only the velocity is stored as a property; the two rates apply to this change alone.
    Mvx_SetProperty(handle, MVX_PROP_AX_VEL_HIGH, &velocity, sizeof velocity);
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_AxChangeVelExByRate(MvxHandle handle, uint32_t rate, double acceleration, double deceleration) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    tessa::TessaAxRefresh(*axis);
    const double pa = tessa::TessaScale(acceleration, axis->unit_factor);
    const double pd = tessa::TessaScale(deceleration, axis->unit_factor);
    // The velocity that the rate would give is worked out only to test it against the limit; the
    // request carries the rate. A vel_high of 8000 at 150 per cent is 12000, refused when max_vel
    // is 10000.
    const std::uint32_t new_vel = static_cast<std::uint32_t>(
        tessa::TessaTrunc(static_cast<double>(tessa::TessaAxProfileSet(*axis, tessa::AxProfile::kMove).vel_high) * static_cast<double>(rate) * 0.01));
    if (rate == 0 || !(pa >= 0.0) || !tessa::AtMost(pa, axis->max_acc) || !(pd >= 0.0) ||
        !tessa::AtMost(pd, axis->max_dec) || new_vel > axis->max_vel)
      return MVX_ERR_INVALID_INPUT_PARAM;
    return tessa::SendChangeVel(*axis, simcard::IOCTL_AX_CHANGE_VEL_EX, static_cast<std::int32_t>(rate), true,
                                tessa::TessaTruncPulses(pa), tessa::TessaTruncPulses(pd));
  });
}

MvxErrorCode Mvx_AxSetExtDrive(MvxHandle handle, uint16_t mode) {
  return TessaExport([&]() -> MvxErrorCode {
    AxHandleBlock* axis = AxisOf(handle);
    if (axis == nullptr) return MVX_ERR_INVALID_HANDLE;
    if (mode > 2) return MVX_ERR_INVALID_INPUT_PARAM;
    tessa::TessaAxRefresh(*axis);
    const tessa::ProfileSet move = tessa::TessaAxProfileSet(*axis, tessa::AxProfile::kMove);
    const tessa::MoveProfile p = tessa::UnfittedProfile(move, static_cast<std::int32_t>(move.vel_low));
    simcard::AxExtDriveRequest r{};
    r.mode = static_cast<std::int16_t>(mode);
    tessa::SetProfileWords(r, p);
    // AxTransact rather than AxRequest, so a failed exchange returns at once and skips the wait.
    // Once the exchange has worked, the wait follows whatever the status says.
    if (!tessa::AxTransact(*axis, simcard::IOCTL_AX_SET_EXT_DRIVE, r)) return MVX_ERR_INVALID_HANDLE;
    // The card takes the mode in its next cycle.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return r.status;
  });
}

MvxErrorCode Mvx_AxMoveImpose(MvxHandle handle, double distance, double velocity) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    AxHandleBlock* axis = tessa::TakeWithFeature(handle, true, tessa::feature::kAxImpose, rc);
    if (axis == nullptr) return rc;
    double p = tessa::TessaScale(distance, axis->unit_factor);
    // Nothing to superimpose counts as success and sends nothing. This comes before the sign test,
    // so a distance of 0 succeeds even with a negative velocity.
    if (p == 0.0 || velocity == 0.0) return MVX_SUCCESS;
    if (!(velocity >= 0.0)) return MVX_ERR_INVALID_INPUT_PARAM;
    // Taken before the magnitude replaces `p`; afterwards the sign is gone.
    const std::int16_t direction = p < 0.0 ? -1 : 1;
    if (p < 0.0) p = -p;
    // NaN and anything far beyond the limit stop before the rounding.
    if (!(p <= static_cast<double>(tessa::kImposeMaxPulses) + 1.0)) return MVX_ERR_INVALID_INPUT_PARAM;
    const std::int32_t n = tessa::TessaRoundPulses(p);
    // The test above lets through up to one pulse more than the limit, so that a value just above
    // it can still round down to it. The exact limit is applied here, on the rounded count.
    if (n > tessa::kImposeMaxPulses) return MVX_ERR_INVALID_INPUT_PARAM;
    // The velocity is cut to whole units before it is scaled.
    const double drive = std::trunc(std::trunc(velocity) * axis->unit_factor);
    // With a factor of 1000, a velocity of 2.7 is cut to 2 and gives 2000 pulses per second, and
    // 0.9 is cut to 0. The upper limit is tested before the cast to 32 bits.
    if (drive > tessa::kImposeMaxVel) return MVX_ERR_INVALID_AXIS_DRIVING_VEL;
    // A cut to nothing would send a move that never runs.
    if (drive <= 0.0) return MVX_ERR_INVALID_AXIS_DRIVING_VEL;
    tessa::MoveProfile profile{};
    profile.start_vel = 0;
    profile.drive_vel = static_cast<std::int32_t>(drive);
    const tessa::ProfileSet move = tessa::TessaAxProfileSet(*axis, tessa::AxProfile::kMove);
    profile.acc = static_cast<std::int32_t>(move.acc);
    profile.dec = static_cast<std::int32_t>(move.dec);
    // Superimposed moves start from 0 and carry no jerk words, so the profile is put together here
    // and fitted directly instead of going through TessaPlanAxProfile.
    if (const std::uint32_t fit = tessa::TessaFitProfile(profile, n); fit != MVX_SUCCESS) return fit;
    // Tested after the fit, on the driving velocity that the request will actually carry.
    if (static_cast<std::uint32_t>(profile.drive_vel) > axis->max_vel) return MVX_ERR_INVALID_AXIS_DRIVING_VEL;
    simcard::AxImposeRequest r{};
    r.direction = direction;
    r.distance = n;
    r.start_vel = 0;
    r.drive_vel = profile.drive_vel;
    r.acc = profile.acc;
    r.dec = profile.dec;
    r.dec_distance = profile.dec_distance;
    return tessa::AxRequest(*axis, simcard::IOCTL_AX_MOVE_IMPOSE, r);
  });
}

MvxErrorCode Mvx_AxSimStartSuspendRel(MvxHandle handle, double distance) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    AxHandleBlock* axis = tessa::TakeWithFeature(handle, true, tessa::feature::kAxSimStart, rc);
    if (axis == nullptr) return rc;
    // A distance of 0 answers success and sends no request, unlike Mvx_AxMoveRel, which passes a 0
    // on to SendMove.
    if (distance == 0.0) return MVX_SUCCESS;
    const bool backward = distance < 0.0;
    return tessa::SendMove(*axis, simcard::IOCTL_AX_SIM_START_SUSPEND_REL, backward ? -distance : distance,
                           backward ? -1 : 1);
  });
}

MvxErrorCode Mvx_AxSimStartSuspendAbs(MvxHandle handle, double target) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    AxHandleBlock* axis = tessa::TakeWithFeature(handle, true, tessa::feature::kAxSimStart, rc);
    if (axis == nullptr) return rc;
    double current = 0.0;
    if (rc = tessa::TessaAxMachPosition(*axis, &current); rc != MVX_SUCCESS) return rc;
    // Already at the target: success with no request, where Mvx_AxMoveAbs would go on with a zero
    // move. A NaN target fails this comparison and the next, and is refused by the range check in
    // SendMove.
    if (target == current) return MVX_SUCCESS;
    if (current > target) return tessa::SendMove(*axis, simcard::IOCTL_AX_SIM_START_SUSPEND_ABS, current - target, -1);
    return tessa::SendMove(*axis, simcard::IOCTL_AX_SIM_START_SUSPEND_ABS, target - current, 1);
  });
}

MvxErrorCode Mvx_AxSimStartSuspendVel(MvxHandle handle, uint16_t direction) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    AxHandleBlock* axis = tessa::TakeWithFeature(handle, true, tessa::feature::kAxSimStart, rc);
    if (axis == nullptr) return rc;
    if (direction > 1) return MVX_ERR_INVALID_INPUT_PARAM;
    simcard::AxMoveRequest r{};
    r.direction = direction == 0 ? 1 : -1;
    // The request type is shared with the distance moves. The distance and the profile's
    // dec_distance are set to 0 because a velocity move has no end point.
    r.distance = 0;
    const tessa::ProfileSet move = tessa::TessaAxProfileSet(*axis, tessa::AxProfile::kMove);
    r.profile = tessa::UnfittedProfile(move, static_cast<std::int32_t>(move.vel_low));
    r.profile.dec_distance = 0;
    return tessa::AxRequest(*axis, simcard::IOCTL_AX_SIM_START_SUSPEND_VEL, r);
  });
}

MvxErrorCode Mvx_AxSimStart(MvxHandle handle) {
  // Carries no move data, only the command; the distance, direction and profile travel with the
  // suspend requests above.
  return TessaExport([&] { return tessa::SendSimStartStop(handle, simcard::IOCTL_AX_SIM_START); });
}

MvxErrorCode Mvx_AxSimStop(MvxHandle handle) {
  return TessaExport([&] { return tessa::SendSimStartStop(handle, simcard::IOCTL_AX_SIM_STOP); });
}

MVX_END_C
