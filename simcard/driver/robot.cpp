/*
 * Opens, configures, moves and closes a four-joint robot built on a device's first four axes,
 * turning user units into requests for the card service. The exported functions run inside
 * TessaExport and share one GpHandleBlock per robot: opening stores the service's token and the
 * device's pipe there, and a token of 0 makes the moves refuse the handle. A move checks its
 * counts, builds a velocity profile from the record, works out the geometry, tests the velocity
 * limit and then sends its request. Joint moves count in pulses and world moves in thousandths of
 * a user unit. The record's last_move_kind keeps which of the two ran, so later velocity changes
 * and readings use the same scale.
 */
#include "simcard/driver/robot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "mvx/exports.h"
#include "mvx/states.h"
#include "platform/core/numeric.h"
#include "simcard/driver/config_image.h"
#include "simcard/driver/config_load.h"
#include "simcard/driver/group_moves.h"
#include "simcard/driver/path_files.h"
#include "simcard/driver/pipe_client.h"
#include "simcard/driver/scara.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"

namespace tessa {
namespace {

namespace cc = simcard;

// The moves refuse a group of any other size, so their local arrays can have this fixed length.
constexpr std::uint32_t kJoints = 4;

std::uint32_t TruncWord(double v) { return platform::TruncToU32(v); }

// The bound of a world move's driving velocity: MaxVel / F x 1000.
std::uint32_t WorldVelocityBound(const GpHandleBlock& g) {
  // With max_vel 100000 pulses per second and 500 pulses per unit, the robot may run 200 units per
  // second, so the bound is 200000 thousandths per second.
  return TruncWord(platform::SafeDiv(static_cast<double>(g.max_vel), g.unit_factor, 0.0) * 1000.0);
}

// World values go to the card as whole thousandths of a unit: 12.345 becomes 12345.
double Thousandths(double v) { return v * 1000.0; }

// The card shapes the S-curve of every robot move itself, at its own jerk
// percentage, from the rates of the move's ramps: the two S-curve words
// carry the fitted acceleration and deceleration, never jerks (a jerk read
// as a rate would ramp many times faster than the rate asked for).
void RatesInSCurveWords(const GpHandleBlock& g, MoveProfile& p) {
  // Call this after the profile has been fitted, because it copies acc and dec as they stand at
  // that moment. With a nonzero jerk mode, rates of 5000 and 8000 give the words 5000 and 8000;
  // with jerk mode 0 both words are cleared.
  const bool s_curve = g.profile.jerk_mode != 0;
  p.acc_jerk = s_curve ? p.acc : 0;
  p.dec_jerk = s_curve ? p.dec : 0;
}

// The jog axis the card's robot parameter names; 0 when it cannot be read.
std::uint16_t JogAxis(GpHandleBlock& g) {
  std::uint32_t word = 0;
  // The word is cleared again on failure because TessaMailbox copies the reply's data out before
  // it returns the status, so a refused read may already have written to it.
  if (TessaMailbox(g.pipe, cc::IOCTL_DEV_READ_MAILBOX, g.group_index, cc::FWP_GP_JOG_AXIS, 0, 1, nullptr, &word) !=
      MVX_SUCCESS)
    word = 0;
  return static_cast<std::uint16_t>(word & 0xFFFF);
}

// The members as plain axes again and the record closed.
void ReleaseRobot(GpHandleBlock& g) {
  // An axis gets its plain tag back just when this record still owns it; one that belongs to
  // another group keeps its tag and owner. The member slot is cleared in either case.
  for (std::uint32_t i = 0; i < g.member_count && i < kMaxAxesPerGroup; ++i) {
    AxHandleBlock* a = g.members[i].axis;
    if (a != nullptr && a->owning_group == &g) {
      SetHandleTag(a->header, HANDLE_TAG_AXIS);
      a->owning_group = nullptr;
    }
    g.members[i] = GpMember{};
  }
  g.member_count = 0;
  g.robot_open_count = 0;
  // Token 0 makes TessaOpenRobot refuse the handle from now on. Together with the null pipe it is
  // also the sign by which Mvx_RbOpen knows that the record has to be opened on the service again.
  g.token = 0;
  g.pipe = nullptr;
  FreeLoadedPaths(g);
}

// ---- Count checks of the moves ----

// `*count` against the member count (corrected on failure), then the
// member count of 4; `count_first` false checks them the other way round.
MvxErrorCode CheckCounts(GpHandleBlock& g, const void* values, std::uint32_t* count, bool count_first,
                         std::uint32_t mask = 0xFFFFFFFFu) {
  // On a mismatch the caller's count is replaced by the expected one, so the call can be repeated
  // with it. The arcs pass a mask of 0xFF, which compares the low byte alone: a count of 0x104
  // passes as 4.
  const auto count_check = [&]() -> MvxErrorCode {
    if (values == nullptr || count == nullptr || (*count & mask) != g.member_count) {
      if (count != nullptr) *count = g.member_count;
      return MVX_ERR_INVALID_INPUT_PARAM;
    }
    return MVX_SUCCESS;
  };
  // The order decides which error the caller sees when both tests fail. With count_first false, a
  // group without four members is reported before *count is looked at, and *count stays as it was.
  if (!count_first && g.member_count != kJoints) return MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP;
  if (const MvxErrorCode rc = count_check(); rc != MVX_SUCCESS) return rc;
  if (g.member_count != kJoints) return MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP;
  return MVX_SUCCESS;
}

// ---- Joint moves ----

MvxErrorCode JointMove(MvxHandle handle, double* values, std::uint32_t* count, bool absolute) {
  // Scales each joint by its own axis factor, lets TessaRbPrepareMove work out ratios, length and
  // a fitted profile, then sends the absolute or the relative code. The caller's values are
  // overwritten with the scaled pulses as the loop runs, so a call refused at joint 2 has already
  // changed joints 0 to 2.
  MvxErrorCode rc = MVX_SUCCESS;
  GpHandleBlock* g = TessaOpenRobot(handle, &rc);
  if (g == nullptr) return rc;
  if (const MvxErrorCode c = CheckCounts(*g, values, count, true); c != MVX_SUCCESS) return c;
  // The members are tested before anything else happens, since the loop below reads the unit
  // factor through each axis pointer.
  for (std::uint32_t m = 0; m < kJoints; ++m) {
    if (g->members[m].axis == nullptr) return MVX_ERR_INVALID_HANDLE;
  }
  MoveProfile profile = TessaRbJointProfile(*g);
  // Mvx_RbChangeVel and Mvx_RbGetCmdVel read this to tell whether a velocity is in pulses or in
  // thousandths.
  g->last_move_kind = kRbJointMove;
  // An absolute move plans on the distance from the joints' command
  // pulses; the card makes the targets relative itself.
  if (absolute) {
    if (const MvxErrorCode st = TessaGpReadCmdPositions(*g); st != MVX_SUCCESS) return st;
  }
  SegmentGeometry geo;
  std::int32_t words[kJoints] = {};
  for (std::uint32_t m = 0; m < kJoints; ++m) {
    // The factor as it is: a truncated one would move 1000 / 3 pulses per
    // unit as 333, and nothing at all below 1.
    const double x = g->members[m].axis->unit_factor * values[m];
    values[m] = x;
    if (!TessaPositionPulses(x, &words[m])) return MVX_ERR_INVALID_INPUT_PARAM;
    // With a factor of 1000, a target of 25.0 gives the word 25000. From a command position of
    // 10000 an absolute move is planned on 15000, while the request still carries 25000.
    const double d = absolute ? static_cast<double>(words[m]) - g->cmd_positions[m] : words[m];
    // The difference of two 32-bit positions may not fit in 32 bits: from -2000000000 to
    // 2000000000 is 4000000000. It is therefore formed as a double and tested before the cast.
    if (!TessaFitsPulseRange(d)) return MVX_ERR_INVALID_INPUT_PARAM;
    geo.end[m] = static_cast<std::int32_t>(d);
  }
  // A relative move of nothing is answered as done without a request. An absolute move to the
  // present position goes on to the prepare step instead.
  if (!absolute && geo.end[0] == 0 && geo.end[1] == 0 && geo.end[2] == 0 && geo.end[3] == 0) return MVX_SUCCESS;
  if (const MvxErrorCode st = TessaRbPrepareMove(*g, kGpMoveVector, geo, profile); st != MVX_SUCCESS) return st;
  // This has to follow the prepare step, which may change the profile. The velocity was an
  // unsigned word put into a signed field; cast back, 3000000000 is compared as itself and not as
  // a negative number.
  if (static_cast<std::uint32_t>(profile.drive_vel) > g->max_vel) return MVX_ERR_INVALID_AXIS_DRIVING_VEL;
  RatesInSCurveWords(*g, profile);
  cc::GpMoveRequest r{};
  for (std::uint32_t m = 0; m < kJoints; ++m) {
    r.distance[m] = words[m];
    // Just the relative request carries the planned ratios and length. For an absolute move the
    // geometry serves the fit of the profile.
    if (!absolute) r.ratio[m] = geo.ratio[m];
  }
  if (!absolute) r.length = geo.length;
  TessaFillMoveProfile(r, profile);
  r.member_count = static_cast<std::uint16_t>(kJoints);
  return GpRequest(*g, absolute ? cc::IOCTL_RB_MOVE_ABS : cc::IOCTL_RB_MOVE_REL, r);
}

// ---- World straight moves ----

enum class Straight { kDirectRel, kDirectAbs, kLinearRel, kLinearAbs };

// Runs the four world moves along one path. Every kind has its target checked against the arm;
// linear moves also have the hand and the joints' rates along the line checked. Linear moves write
// thousandths back into the caller's values. Direct moves must not, because their exported
// functions cast away the const of the caller's array to get here.
MvxErrorCode StraightMove(MvxHandle handle, double* values, std::uint32_t* count, Straight kind) {
  MvxErrorCode rc = MVX_SUCCESS;
  GpHandleBlock* g = TessaOpenRobot(handle, &rc);
  if (g == nullptr) return rc;
  const bool relative = kind == Straight::kDirectRel || kind == Straight::kLinearRel;
  const bool direct = kind == Straight::kDirectRel || kind == Straight::kDirectAbs;
  // The relative direct move tests the group's size before the caller's count; the other three
  // test the count first.
  if (const MvxErrorCode c = CheckCounts(*g, values, count, kind != Straight::kDirectRel); c != MVX_SUCCESS)
    return c;
  double p[kJoints] = {};
  double target[kJoints];
  if (relative) {
    // A relative move needs the current command position, because the arm checks take world
    // points. From 100.0, a value of 20.0 is checked as 120.0 but sent as 20000.
    if (const MvxErrorCode st = Mvx_RbGetCmdPosition(g, p, kJoints); st != MVX_SUCCESS) return st;
  }
  for (std::uint32_t m = 0; m < kJoints; ++m) target[m] = relative ? p[m] + values[m] : values[m];
  if (const MvxErrorCode st = TessaScaraCheckTarget(*g, target, nullptr, direct ? kScaraPointToPoint : kScaraLine);
      st != MVX_SUCCESS)
    return st;
  if (!direct) {
    if (const MvxErrorCode st = TessaScaraCheckHand(*g); st != MVX_SUCCESS) return st;
  }
  // Just the planning distance below needs the start here. The relative kinds have already read
  // it, and an absolute linear move plans no distance.
  if (kind == Straight::kDirectAbs) Mvx_RbGetCmdPosition(g, p, kJoints);
  MoveProfile profile = TessaRbWorldProfile(*g);
  if (!direct) {
    // The profile holds thousandths per second; the line check is given units per second, to match
    // the target's units.
    const double velocity = static_cast<double>(profile.drive_vel) / 1000.0;
    if (const MvxErrorCode st = TessaScaraCheckLineWay(*g, target, velocity); st != MVX_SUCCESS) return st;
  }
  g->last_move_kind = kRbWorldMove;
  SegmentGeometry geo;
  std::int32_t words[kJoints] = {};
  for (std::uint32_t m = 0; m < kJoints; ++m) {
    const double v = values[m];
    const double x = Thousandths(v);
    // The conversion reports a value that does not fit a position word, so a bad coordinate ends
    // the call before a request is built.
    if (!TessaPositionPulses(x, &words[m])) return MVX_ERR_INVALID_INPUT_PARAM;
    if (!direct) values[m] = x;
    double d = words[m];
    // The card gets the absolute target, but the fit needs the way to go: from 100.0 to 150.0 the
    // word is 150000 and the planned distance 50000.
    if (kind == Straight::kDirectAbs) {
      std::int32_t r = 0;
      if (!TessaPositionPulses(x - Thousandths(p[m]), &r)) return MVX_ERR_INVALID_INPUT_PARAM;
      d = r;
    }
    geo.end[m] = static_cast<std::int32_t>(d);
  }
  cc::GpMoveRequest r{};
  // Just the direct moves go through the prepare step. A linear move keeps the profile exactly as
  // TessaRbWorldProfile built it.
  if (direct) {
    // TessaRbPrepareMove changes the profile in place, so the asked velocities are saved here to
    // be put back after the fit. The fitted ramps stay.
    const MoveProfile asked = profile;
    if (const MvxErrorCode st = TessaRbPrepareMove(*g, kGpMoveLargest, geo, profile); st != MVX_SUCCESS) return st;
    // The card runs a direct move in joint space and fits its velocity to
    // the joints' way, which the world distance does not measure: a move to
    // a point close by (or to the same point in the other elbow) may turn
    // the joints far, and fitted to the world distance it would crawl.
    profile.start_vel = asked.start_vel;
    profile.drive_vel = asked.drive_vel;
    // The deceleration distance is sent just with the ratios and the length it was planned for.
    // Kinds whose request carries neither of them, the two absolute moves and the relative linear
    // one, send 0.
    if (kind == Straight::kDirectAbs) {
      profile.dec_distance = 0;
    } else {
      for (std::uint32_t m = 0; m < kJoints; ++m) r.ratio[m] = geo.ratio[m];
      r.length = geo.length;
    }
  } else {
    profile.dec_distance = 0;
  }
  RatesInSCurveWords(*g, profile);
  // Both sides are thousandths of a unit per second, so a world move must be tested against this
  // bound and not against max_vel, which is in pulses.
  if (static_cast<std::uint32_t>(profile.drive_vel) > WorldVelocityBound(*g)) return MVX_ERR_INVALID_AXIS_DRIVING_VEL;
  for (std::uint32_t m = 0; m < kJoints; ++m) r.distance[m] = words[m];
  TessaFillMoveProfile(r, profile);
  r.member_count = static_cast<std::uint16_t>(kJoints);
  // The code starts out as that of the absolute linear move, so its case in the switch has nothing
  // left to set.
  std::uint32_t code = cc::IOCTL_RB_MOVE_LINEAR_ABS;
  switch (kind) {
    case Straight::kDirectRel: code = cc::IOCTL_RB_MOVE_DIRECT_REL; break;
    case Straight::kDirectAbs: code = cc::IOCTL_RB_MOVE_DIRECT_ABS; break;
    case Straight::kLinearRel: code = cc::IOCTL_RB_MOVE_LINEAR_REL; break;
    case Straight::kLinearAbs: break;
  }
  return GpRequest(*g, code, r);
}

// ---- Arcs ----

enum class Arc { kAbs, kRel, kAbs3P, kRel3P };

// The plane coordinates (thousandths, relative to the start) placed into
// the three centre values of a world point over `p`.
void PlaceCentre(const double p[kJoints], unsigned plane, const double c[2], double out[3]) {
  // The coordinate outside the plane keeps the start's value. With plane axes 0 and 1, a start of
  // 200 on axis 0 and c[0] of 50000 put the centre at 250.
  const PlaneAxes ax = ReferencePlaneAxes(plane);
  for (int i = 0; i < 3; ++i) out[i] = p[i];
  out[ax.first] = p[ax.first] + c[0] / 1000;
  out[ax.second] = p[ax.second] + c[1] / 1000;
}

// The arc's way as the card will run it (geometry in thousandths relative
// to the start), every joint within its rate: TessaScaraCheckArcWay.
MvxErrorCode CheckArcWay(GpHandleBlock& g, const SegmentGeometry& geo, int sign, const MoveProfile& profile) {
  // The test is written so that NaN fails it as well as 0. Without a positive radius the division
  // for the sweep below would have no meaning, so the rate check is passed over.
  if (!(geo.radius > 0.0f)) return MVX_SUCCESS;
  const PlaneAxes ax = ReferencePlaneAxes(g.ref_plane);
  const double centre[2] = {geo.centre[ax.first] / 1000.0, geo.centre[ax.second] / 1000.0};
  double end[kJoints];
  for (std::uint32_t m = 0; m < kJoints; ++m) end[m] = geo.end[m] / 1000.0;
  // Arc length over radius is the angle in radians, and the sign gives the way round: a length of
  // 157080 on a radius of 100000 is about 1.5708, a quarter turn.
  const double sweep = sign * static_cast<double>(geo.length) / static_cast<double>(geo.radius);
  return TessaScaraCheckArcWay(g, centre, sweep, end, static_cast<double>(profile.drive_vel) / 1000.0);
}

// Runs all four arc forms. The parameter first is the centre for two of them and a point on the
// arc for the three-point ones. Each case of the switch checks the target against the arm and
// fills the request's points as well as the geometry relative to the start. The steps after the
// switch, which fit the profile, test the limits and send, are shared.
MvxErrorCode ArcMove(MvxHandle handle, const double* first, const double* end, std::uint32_t* count,
                     std::uint16_t direction, Arc kind) {
  MvxErrorCode rc = MVX_SUCCESS;
  GpHandleBlock* g = TessaOpenRobot(handle, &rc);
  if (g == nullptr) return rc;
  if (FindDevHandle(g->device_number) == nullptr) return MVX_ERR_FUNCTION_NOT_SUPPORTED;
  if (direction > 1 || first == nullptr || end == nullptr || count == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  const bool three_point = kind == Arc::kAbs3P || kind == Arc::kRel3P;
  // The three-point forms test the group's size before the caller's count, the centre forms the
  // other way round.
  if (const MvxErrorCode c = CheckCounts(*g, first, count, !three_point, 0xFFu); c != MVX_SUCCESS) return c;
  if (const MvxErrorCode st = TessaScaraCheckHand(*g); st != MVX_SUCCESS) return st;
  const int sign = DirectionSignOf(direction);
  for (std::uint32_t m = 0; m < kJoints; ++m) {
    // TessaRoundPulses reports no failure, so every value is tested for range before the rounding
    // below. The test on m guards the read of first, of which this function uses three coordinates
    // while end has four.
    if (!TessaFitsPulseRange(Thousandths(end[m])) || (m < 3 && !TessaFitsPulseRange(Thousandths(first[m]))))
      return MVX_ERR_INVALID_INPUT_PARAM;
  }
  MoveProfile profile = TessaRbWorldProfile(*g);
  g->last_move_kind = kRbWorldMove;

  double p[kJoints] = {};
  SegmentGeometry geo;
  geo.axis_count = kJoints;
  cc::GpArcRequest r{};
  // The relative arc and both three-point forms go out under this code, with points relative to
  // the start. Just the absolute centre form replaces it.
  std::uint32_t code = cc::IOCTL_RB_MOVE_ARC;
  // The relative value (thousandths) of a point over the start.
  const auto over = [&](double v, std::uint32_t m) { return TessaRoundPulses(Thousandths(v) - Thousandths(p[m])); };
  switch (kind) {
    case Arc::kAbs: {
      if (const MvxErrorCode st = TessaScaraCheckTarget(*g, end, first, kScaraArc); st != MVX_SUCCESS) return st;
      Mvx_RbGetCmdPosition(g, p, kJoints);
      for (std::uint32_t m = 0; m < kJoints; ++m) {
        // The request takes world values and the geometry takes distances: with a start of 100.0
        // and an end of 150.0, r.end is 150000 and geo.end 50000.
        r.end[m] = TessaRoundPulses(Thousandths(end[m]));
        geo.end[m] = over(end[m], m);
        if (m < 3) {
          r.center[m] = TessaRoundPulses(Thousandths(first[m]));
          geo.centre[m] = over(first[m], m);
        }
      }
      code = cc::IOCTL_RB_MOVE_ARC_ABS;
      break;
    }
    case Arc::kRel: {
      if (const MvxErrorCode st = Mvx_RbGetCmdPosition(g, p, kJoints); st != MVX_SUCCESS) return st;
      double t[kJoints];
      double c[3];
      // The start is added just for the arm check, which needs world points; the request and the
      // geometry keep the relative values.
      for (std::uint32_t m = 0; m < kJoints; ++m) t[m] = p[m] + end[m];
      for (std::uint32_t m = 0; m < 3; ++m) c[m] = p[m] + first[m];
      if (const MvxErrorCode st = TessaScaraCheckTarget(*g, t, c, kScaraArc); st != MVX_SUCCESS) return st;
      // A centre on the start is no circle: the arc's radius is 0.
      if (first[0] == 0.0 && first[1] == 0.0 && first[2] == 0.0) return MVX_ERR_INVALID_RADIUS_IN_ROBOT;
      for (std::uint32_t m = 0; m < kJoints; ++m) {
        r.end[m] = geo.end[m] = TessaRoundPulses(Thousandths(end[m]));
        if (m < 3) r.center[m] = geo.centre[m] = TessaRoundPulses(Thousandths(first[m]));
      }
      break;
    }
    case Arc::kAbs3P:
    case Arc::kRel3P: {
      const bool absolute = kind == Arc::kAbs3P;
      if (absolute) {
        if (const MvxErrorCode st = TessaGpReadCmdPositions(*g); st != MVX_SUCCESS) return st;
        Mvx_RbGetCmdPosition(g, p, kJoints);
      } else if (const MvxErrorCode st = Mvx_RbGetCmdPosition(g, p, kJoints); st != MVX_SUCCESS) {
        return st;
      }
      double middle[kJoints] = {};
      double to[kJoints] = {};
      for (std::uint32_t m = 0; m < kJoints; ++m) {
        // Both points are taken relative to the start in thousandths, which puts the start at the
        // origin. The absolute form is already rounded by over; the relative one still has its
        // fraction.
        to[m] = absolute ? over(end[m], m) : Thousandths(end[m]);
        if (m < 3) middle[m] = absolute ? over(first[m], m) : Thousandths(first[m]);
      }
      double c[2] = {};
      // With the start as the origin, two more points settle the circle: a middle of (50000,
      // 50000) and an end of (100000, 0) give the centre (50000, 0). Any failure of the solver is
      // answered as invalid input.
      if (SolveCircleCentre2D(middle, to, kJoints, g->ref_plane, c) != MVX_SUCCESS) return MVX_ERR_INVALID_INPUT_PARAM;
      double centre[3];
      PlaceCentre(p, g->ref_plane, c, centre);
      double t[kJoints];
      // The arm check takes world points in user units, so a relative end gets the start added,
      // and PlaceCentre has already done the same for the centre.
      for (std::uint32_t m = 0; m < kJoints; ++m) t[m] = absolute ? end[m] : p[m] + end[m];
      if (const MvxErrorCode st = TessaScaraCheckTarget(*g, t, centre, kScaraArc); st != MVX_SUCCESS) return st;
      const PlaneAxes ax = ReferencePlaneAxes(g->ref_plane);
      for (std::uint32_t m = 0; m < kJoints; ++m) {
        // For the absolute form the value is already whole, so the cast loses nothing; the
        // relative one is rounded here.
        r.end[m] = geo.end[m] = absolute ? static_cast<std::int32_t>(to[m]) : TessaRoundPulses(to[m]);
      }
      // Just the two coordinates in the reference plane are set. The third stays 0 in the request,
      // which means the level of the start.
      r.center[ax.first] = geo.centre[ax.first] = TessaTruncPulses(c[0]);
      r.center[ax.second] = geo.centre[ax.second] = TessaTruncPulses(c[1]);
      break;
    }
  }
  // The steps from here on depend on their order: this one supplies radius and arc length, which
  // CheckArcWay divides, and it may change the driving velocity, which is tested against the bound
  // only afterwards.
  if (const MvxErrorCode st = TessaRbPrepareArc(*g, geo, sign, profile); st != MVX_SUCCESS) return st;
  if (static_cast<std::uint32_t>(profile.drive_vel) > WorldVelocityBound(*g))
    return MVX_ERR_INVALID_ROBOT_DRIVING_VEL_PARAM;
  if (const MvxErrorCode st = CheckArcWay(*g, geo, sign, profile); st != MVX_SUCCESS) return st;
  RatesInSCurveWords(*g, profile);
  // The absolute centre form sends its centre and end without the planned geometry; the other
  // three send radius, length and ratios as well.
  if (kind != Arc::kAbs) {
    r.radius = geo.radius;
    r.inverse_radius = geo.inverse_radius;
    r.arc_length = geo.length;
    for (std::uint32_t m = 0; m < kJoints; ++m) r.ratio[m] = geo.ratio[m];
  }
  TessaFillProfileWords(r, profile);
  r.direction = static_cast<std::int16_t>(sign);
  r.member_count = kJoints;
  return GpRequest(*g, code, r);
}

// A request of the robot's group code with no fields, after the token
// check.
template <typename Record>
MvxErrorCode PlainCommand(MvxHandle handle, std::uint32_t code) {
  // Record must be the type that belongs to the code: the two stops use GpStopRequest, while
  // reset, pause and resume use GpCmdRequest.
  MvxErrorCode rc = MVX_SUCCESS;
  GpHandleBlock* g = TessaOpenRobot(handle, &rc);
  if (g == nullptr) return rc;
  Record r{};
  return GpRequest(*g, code, r);
}

// A state that cannot be read counts as not moving, so the velocity changes that ask this are
// refused as well.
bool MovingState(GpHandleBlock& g) {
  std::uint16_t state = 0;
  return Mvx_GpGetState(&g, &state) == MVX_SUCCESS && (state == MVX_GP_STATE_MOTION || state == MVX_GP_STATE_PATH);
}

}  // namespace

// Tells two failures apart: a handle that is no group at all, and a group record that has no token
// because the robot is not open. On success *rc is left alone, so callers set it beforehand.
GpHandleBlock* TessaOpenRobot(MvxHandle handle, MvxErrorCode* rc) {
  GpHandleBlock* g = GroupOf(handle);
  if (g == nullptr) {
    *rc = MVX_ERR_INVALID_HANDLE;
    return nullptr;
  }
  if (g->token == 0) {
    *rc = MVX_ERR_INVALID_ROBOT_HANDLE;
    return nullptr;
  }
  return g;
}

// The start velocity is held down to the driving velocity: with vel_low 5000 and vel_high 2000 a
// move starts at 2000. Fields not set here stay 0. The results are in pulses, as the record keeps
// them.
MoveProfile TessaRbJointProfile(const GpHandleBlock& g) {
  MoveProfile p{};
  const std::uint32_t low = g.profile.vel_low < g.profile.vel_high ? g.profile.vel_low : g.profile.vel_high;
  p.start_vel = static_cast<std::int32_t>(low);
  p.drive_vel = static_cast<std::int32_t>(g.profile.vel_high);
  p.acc = static_cast<std::int32_t>(g.profile.acc);
  p.dec = static_cast<std::int32_t>(g.profile.dec);
  return p;
}

// Converts the joint profile with the record's own unit factor: at 500 pulses per unit, 50000
// pulses per second are 100 units, given as 100000 thousandths.
MoveProfile TessaRbWorldProfile(const GpHandleBlock& g) {
  const MoveProfile joint = TessaRbJointProfile(g);
  // The value is read back as unsigned first, because the joint profile stored an unsigned word in
  // a signed field; a large velocity would otherwise turn negative.
  const auto world = [&](std::int32_t v) {
    return platform::TruncToI32(platform::SafeDiv(static_cast<double>(static_cast<std::uint32_t>(v)), g.unit_factor,
                                                  0.0) *
                                1000.0);
  };
  MoveProfile p{};
  p.start_vel = world(joint.start_vel);
  p.drive_vel = world(joint.drive_vel);
  p.acc = world(joint.acc);
  p.dec = world(joint.dec);
  return p;
}

// Computes the arc in the record's reference plane and then fits the profile to it. If the
// geometry is refused, the function returns before the profile is touched.
MvxErrorCode TessaRbPrepareArc(GpHandleBlock& g, SegmentGeometry& geo, int sign, MoveProfile& profile) {
  const MemberFactors f = TessaGpMemberFactors(g);
  const MvxErrorCode code = ComputeRobotPlanarArc(f.member, geo, sign, g.ref_plane);
  if (code != MVX_SUCCESS) return code;
  return TessaGpFitGeometry(g, geo, profile, 50.0f);
}

void TessaRbTakeConfig(GpHandleBlock& g, const DevHandleBlock& dev) {
  if (dev.config == nullptr) return;
  const ConfigImageHeader& h = dev.config->header;
  // The device open caches the card's words: arm lengths in thousandths,
  // velocities and accelerations in pulses. A loaded file holds user units
  // instead: lengths as they are, the profile in J1's units per second.
  const bool loaded = dev.config_loaded;
  // At 500 pulses per unit, a loaded velocity of 120 becomes 60000, the same number that the
  // card's own words would hold unscaled.
  const double profile_factor = loaded ? g.unit_factor : 1.0;
  // A cached arm of 250000 thousandths and a loaded arm of 250 units both end up as 250.
  const double length_divisor = loaded ? 1.0 : 1000.0;
  g.profile.vel_low = TruncWord(h.vel_low * profile_factor);
  g.profile.vel_high = TruncWord(h.vel_high * profile_factor);
  g.profile.acc = TruncWord(h.acc * profile_factor);
  g.profile.dec = TruncWord(h.dec * profile_factor);
  // The jerk word is not scaled like the rates, since RatesInSCurveWords asks just whether it is
  // zero. The fraction is dropped, so a value below 1 selects no S-curve.
  g.profile.jerk_mode = TruncWord(h.jerk);
  g.ref_plane = h.ref_plane;
  g.hand_mode = h.hand_mode;
  g.arm_length[0] = h.length_arm1 / length_divisor;
  g.arm_length[1] = h.length_arm2 / length_divisor;
  g.arm_length[2] = h.length_arm3 / length_divisor;
  g.rz_coupling = h.rz_coupling;
  g.rz_numerator = h.rzcf_numerator;
  g.rz_denominator = h.rzcf_denominator;
  // Values that were cached from the card need not be sent back to it.
  if (!loaded) return;
  // The card still holds its own arm: the loaded one goes to it through the
  // robot setter, so that driver and firmware solve the same arm. A refused
  // step leaves the card's value and the record's loaded copy apart; the
  // open itself stands, the robot being open on the card.
  GpHandleBlock* robot = &g;
  (void)TessaApplyRobotConfig(&robot, *dev.config);
}

// A failed transaction releases the record, as no answer can be had for its token on that
// connection. A refusal by the service is different: the record stays open with its token, so the
// close can be tried again.
MvxErrorCode TessaRbCloseOnService(GpHandleBlock& g) {
  cc::GpCmdRequest r{};
  r.device_number = g.device_number;
  r.group_token = g.token;
  if (!TessaPipeTransact(g.pipe, cc::IOCTL_RB_CLOSE, &r, sizeof r, &r, sizeof r)) {
    ReleaseRobot(g);
    return MVX_ERR_INVALID_HANDLE;
  }
  if (r.status == MVX_SUCCESS) ReleaseRobot(g);
  return r.status;
}

}  // namespace tessa

using tessa::GpHandleBlock;
using tessa::GroupOf;
using tessa::TessaExport;
namespace cc = simcard;

MVX_BEGIN_C

MvxErrorCode Mvx_RbOpen(MvxHandle device, MvxHandle* robot) {
  // Opens the device's axes, then the robot on the service, and fills the record after the service
  // has granted a token. Opening a robot that is already open just raises a count, which
  // Mvx_RbClose lowers, so each successful open needs its own close.
  return TessaExport([&]() -> MvxErrorCode {
    if (!tessa::IsDevHandle(device)) return MVX_ERR_INVALID_HANDLE;
    if (robot == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    auto& dev = *static_cast<tessa::DevHandleBlock*>(device);
    // One robot open at a time: two threads must not both find the robot
    // closed and open it twice.
    std::lock_guard<std::recursive_mutex> hold(tessa::GroupMembershipLock());
    tessa::AxHandleBlock* axes[tessa::kMaxAxes] = {};
    // All axes of the device are opened here, not just the four that become members. The first one
    // that fails ends the call before the service is asked for the robot.
    for (std::uint32_t i = 0; i < dev.axis_count && i < tessa::kMaxAxes; ++i) {
      MvxHandle ax = nullptr;
      const MvxErrorCode st = Mvx_AxOpen(device, static_cast<std::uint16_t>(i), &ax);
      if (st != MVX_SUCCESS) return st;
      axes[i] = tessa::AxisOf(ax);
      if (axes[i] == nullptr) return MVX_ERR_INVALID_HANDLE;
    }
    if (dev.axis_count < tessa::kJoints) return MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP;
    GpHandleBlock* g = nullptr;
    {
      // Find and create under one lock: two threads, one record.
      std::lock_guard<std::recursive_mutex> list(tessa::GpHandleList().lock());
      g = tessa::FindGpHandle(0, dev.device_number);
      if (g == nullptr) g = tessa::TessaNewGpHandle(dev.device_number);
    }
    if (g == nullptr) return MVX_ERR_OUT_OF_MEMORY;
    // ReleaseRobot clears both the token and the pipe, so either one still being set means that
    // the robot is open. The service is then not asked again.
    if (g->token != 0 || g->pipe != nullptr) {
      ++g->robot_open_count;
      *robot = g;
      return MVX_SUCCESS;
    }
    cc::GpCmdRequest r{};
    r.device_number = dev.device_number;
    r.group_token = 0;
    if (!tessa::TessaPipeTransact(&dev.pipe, cc::IOCTL_RB_OPEN, &r, sizeof r, &r, sizeof r))
      return MVX_ERR_INVALID_HANDLE;
    if (r.status != MVX_SUCCESS) return r.status;
    // A zero token cannot be used even with a good status, because 0 is how this code marks a
    // robot that is not open.
    if (r.group_token == 0) return MVX_ERR_INVALID_HANDLE;
    g->token = r.group_token;
    g->pipe = &dev.pipe;
    g->group_index = 0;
    g->member_count = tessa::kJoints;
    for (std::uint32_t m = 0; m < tessa::kJoints; ++m) {
      g->members[m] = tessa::GpMember{dev.device_number, static_cast<std::uint16_t>(m), axes[m]};
    }
    // The token, the pipe and the members are in the record before these two steps, because a
    // loaded configuration is scaled by the record's unit factor and sent on to the card through
    // the robot's handle.
    tessa::TessaGpTakeFirstMember(*g);
    tessa::TessaRbTakeConfig(*g, dev);
    g->speed_forward = 0;
    g->path_restart = 1;
    g->last_move_kind = tessa::kRbJointMove;
    g->robot_open_count = 1;
    tessa::SetHandleTag(g->header, HANDLE_TAG_GROUP);
    // The axes are marked as grouped after the service has accepted the robot, so a refused open
    // leaves their tags alone. The owner set here is what ReleaseRobot later compares before it
    // turns them back.
    for (std::uint32_t m = 0; m < tessa::kJoints; ++m) {
      tessa::SetHandleTag(axes[m]->header, HANDLE_TAG_GROUPED_AXIS);
      axes[m]->owning_group = g;
    }
    // The membership lock is still held during this wait, so another open or close waits too, and
    // the caller gets the handle afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    *robot = g;
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_RbClose(MvxHandle* robot) {
  return TessaExport([&]() -> MvxErrorCode {
    // The state is tested before the open count, so even a close that would just lower the count
    // is refused while the robot moves. The last close goes to the service, and its answer decides
    // whether the record is released.
    GpHandleBlock* g = robot != nullptr ? GroupOf(*robot) : nullptr;
    if (g == nullptr) return MVX_ERR_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> hold(tessa::GroupMembershipLock());
    std::uint16_t state = 0;
    if (const MvxErrorCode st = Mvx_GpGetState(g, &state); st != MVX_SUCCESS) return st;
    if (state != MVX_GP_STATE_DISABLED && state != MVX_GP_STATE_READY && state != MVX_GP_STATE_ERROR_STOP)
      return MVX_ERR_INVALID_ROBOT_STATES;
    if (g->robot_open_count > 1) {
      --g->robot_open_count;
      return MVX_SUCCESS;
    }
    return tessa::TessaRbCloseOnService(*g);
  });
}

MvxErrorCode Mvx_RbSetMode(MvxHandle robot, uint16_t mode, const int32_t* values, uint32_t count) {
  return TessaExport([&]() -> MvxErrorCode {
    GpHandleBlock* g = GroupOf(robot);
    if (g == nullptr) return MVX_ERR_INVALID_HANDLE;
    // Fewer values than members are accepted; the remaining ones go out as 0 from the cleared
    // request.
    if (mode > 2 || values == nullptr || count > g->member_count) return MVX_ERR_INVALID_PARAM;
    cc::RbModeRequest r{};
    for (std::uint32_t i = 0; i < count && i < tessa::kMaxAxesPerGroup; ++i) r.values[i] = values[i];
    r.mode = mode;
    // A robot that is not open has no pipe of its own: the device's
    // carries the request, and the service answers for the token 0.
    platform::MessagePipe* pipe = g->pipe;
    // If the device is not found either, the pipe stays null, which TessaPipeTransact refuses
    // without sending.
    if (pipe == nullptr) {
      tessa::DevHandleBlock* dev = tessa::FindDevHandle(g->device_number);
      if (dev != nullptr) pipe = &dev->pipe;
    }
    r.device_number = g->device_number;
    r.group_token = g->token;
    const MvxErrorCode st = tessa::TessaRequest(pipe, cc::IOCTL_RB_SET_MODE, &r);
    g->robot_mode = static_cast<std::uint8_t>(mode);
    return st;
  });
}

MvxErrorCode Mvx_RbResetError(MvxHandle robot) {
  return TessaExport([&] { return tessa::PlainCommand<cc::GpCmdRequest>(robot, cc::IOCTL_GP_RESET_ERROR); });
}

MvxErrorCode Mvx_RbGetState(MvxHandle robot, uint16_t* state) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::TessaOpenRobot(robot, &rc);
    if (g == nullptr) return rc;
    if (state == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    return tessa::TessaGpGetState(*g, state);
  });
}

MvxErrorCode Mvx_RbSetActPosition(MvxHandle robot, const double* joints, uint32_t count) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::TessaOpenRobot(robot, &rc);
    if (g == nullptr) return rc;
    if (joints == nullptr || count != g->member_count) return MVX_ERR_INVALID_INPUT_PARAM;
    // Every joint is converted before the first is set: a value that cannot
    // be a position leaves all of them where they were.
    tessa::AxHandleBlock* axes[tessa::kMaxAxesPerGroup] = {};
    std::int32_t counts[tessa::kMaxAxesPerGroup] = {};
    // The member count is cut to the size of the local arrays before they are filled.
    const std::uint32_t n = std::min<std::uint32_t>(g->member_count, tessa::kMaxAxesPerGroup);
    for (std::uint32_t m = 0; m < n; ++m) {
      axes[m] = tessa::AxisOf(g->members[m].axis);
      if (axes[m] == nullptr) return MVX_ERR_INVALID_HANDLE;
      if (const MvxErrorCode rc = tessa::TessaAxActualCounts(*axes[m], joints[m], &counts[m]); rc != MVX_SUCCESS)
        return rc;
    }
    // The joints are set one after another and the first refusal ends the loop: when joint 2 is
    // refused, joints 0 and 1 already have their new positions.
    for (std::uint32_t m = 0; m < n; ++m) {
      const MvxErrorCode st = tessa::TessaAxSetActualCounts(*axes[m], counts[m]);
      if (st != MVX_SUCCESS) return st;
    }
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_RbMoveRel(MvxHandle robot, double* values, uint32_t* count) {
  return TessaExport([&] { return tessa::JointMove(robot, values, count, false); });
}

MvxErrorCode Mvx_RbMoveAbs(MvxHandle robot, double* values, uint32_t* count) {
  return TessaExport([&] { return tessa::JointMove(robot, values, count, true); });
}

MvxErrorCode Mvx_RbMoveDirectRel(MvxHandle robot, const double* values, uint32_t* count) {
  return TessaExport([&] {
    // The point-to-point moves leave the caller's values as they are.
    return tessa::StraightMove(robot, const_cast<double*>(values), count, tessa::Straight::kDirectRel);
  });
}

MvxErrorCode Mvx_RbMoveDirectAbs(MvxHandle robot, const double* values, uint32_t* count) {
  return TessaExport([&] {
    return tessa::StraightMove(robot, const_cast<double*>(values), count, tessa::Straight::kDirectAbs);
  });
}

// The values are not const because StraightMove writes thousandths back: 12.5 returns as 12500. A
// caller who repeats the move has to fill the array again.
MvxErrorCode Mvx_RbMoveLinearRel(MvxHandle robot, double* values, uint32_t* count) {
  return TessaExport([&] { return tessa::StraightMove(robot, values, count, tessa::Straight::kLinearRel); });
}

MvxErrorCode Mvx_RbMoveLinearAbs(MvxHandle robot, double* values, uint32_t* count) {
  return TessaExport([&] { return tessa::StraightMove(robot, values, count, tessa::Straight::kLinearAbs); });
}

MvxErrorCode Mvx_RbMoveArcAbs(MvxHandle robot, const double* centre, const double* end, uint32_t* count,
                              uint16_t direction) {
  return TessaExport([&] { return tessa::ArcMove(robot, centre, end, count, direction, tessa::Arc::kAbs); });
}

MvxErrorCode Mvx_RbMoveArcRel(MvxHandle robot, const double* centre, const double* end, uint32_t* count,
                              uint16_t direction) {
  return TessaExport([&] { return tessa::ArcMove(robot, centre, end, count, direction, tessa::Arc::kRel); });
}

// The three points fix the circle, but the way round it comes from direction and not from the side
// on which the middle point lies.
MvxErrorCode Mvx_RbMoveArcAbs_3P(MvxHandle robot, const double* middle, const double* end, uint32_t* count,
                                 uint16_t direction) {
  return TessaExport([&] { return tessa::ArcMove(robot, middle, end, count, direction, tessa::Arc::kAbs3P); });
}

MvxErrorCode Mvx_RbMoveArcRel_3P(MvxHandle robot, const double* middle, const double* end, uint32_t* count,
                                 uint16_t direction) {
  return TessaExport([&] { return tessa::ArcMove(robot, middle, end, count, direction, tessa::Arc::kRel3P); });
}

MvxErrorCode Mvx_RbSetExtDrive(MvxHandle robot, uint16_t mode) {
  return TessaExport([&]() -> MvxErrorCode {
    GpHandleBlock* g = GroupOf(robot);
    if (g == nullptr) return MVX_ERR_INVALID_HANDLE;
    if (mode > 2) return MVX_ERR_INVALID_INPUT_PARAM;
    cc::RbExtDriveRequest r{};
    r.device_number = g->device_number;
    // The axis is read from the card first, and a failed read goes on with 0. A released robot has
    // a null pipe, so the read gives 0 and the transaction below then answers
    // MVX_ERR_INVALID_HANDLE.
    r.jog_axis = tessa::JogAxis(*g);
    r.mode = static_cast<std::int16_t>(mode);
    if (!tessa::TessaPipeTransact(g->pipe, cc::IOCTL_RB_SET_EXT_DRIVE, &r, sizeof r, &r, sizeof r))
      return MVX_ERR_INVALID_HANDLE;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return r.status;
  });
}

MvxErrorCode Mvx_RbJog(MvxHandle robot, uint16_t direction) {
  return TessaExport([&]() -> MvxErrorCode {
    GpHandleBlock* g = GroupOf(robot);
    if (g == nullptr) return MVX_ERR_INVALID_HANDLE;
    if (direction > 1) return MVX_ERR_INVALID_INPUT_PARAM;
    // No step of this card moves a robot in jog mode: a jog that answered 0
    // would say it moved a robot that stands.
    return MVX_ERR_FUNCTION_NOT_SUPPORTED;
  });
}

MvxErrorCode Mvx_RbChangeVel(MvxHandle robot, double velocity) {
  return TessaExport([&]() -> MvxErrorCode {
    GpHandleBlock* g = GroupOf(robot);
    if (g == nullptr) return MVX_ERR_INVALID_HANDLE;
    // The velocity of a running move is changed, so a robot that stands is refused before the
    // value is looked at.
    if (!tessa::MovingState(*g)) return MVX_ERR_INVALID_ROBOT_STATES;
    // NaN is no velocity: it fails the test.
    if (!(velocity >= 0.0)) return MVX_ERR_INVALID_ROBOT_DRIVING_VEL_PARAM;
    double v = 0.0;
    double pulses = 0.0;  // what VelHigh keeps: the velocity in pulses per second
    // At 500 pulses per unit, a velocity of 30 is sent as 15000 pulses for a joint move but as
    // 30000 thousandths for a world move. In both cases vel_high is to keep 15000.
    if (g->last_move_kind == tessa::kRbJointMove) {
      v = g->unit_factor * velocity;
      if (v > static_cast<double>(g->max_vel)) return MVX_ERR_INVALID_ROBOT_DRIVING_VEL_PARAM;
      pulses = v;
    } else if (g->last_move_kind == tessa::kRbWorldMove) {
      v = velocity * 1000;
      if (v > static_cast<double>(tessa::WorldVelocityBound(*g))) return MVX_ERR_INVALID_ROBOT_DRIVING_VEL_PARAM;
      pulses = velocity * g->unit_factor;
    }
    cc::GpVelRequest r{};
    r.by_rate = 0;
    r.velocity = tessa::TessaTruncPulses(v);
    const MvxErrorCode st = tessa::GpRequest(*g, cc::IOCTL_GP_CHANGE_VEL, r);
    // The profile takes the new velocity just when the request succeeded. Later moves read
    // vel_high, so they start out from the changed velocity.
    if (st == MVX_SUCCESS) g->profile.vel_high = tessa::TruncWord(pulses);
    return st;
  });
}

MvxErrorCode Mvx_RbChangeVelByRate(MvxHandle robot, uint32_t rate) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::TessaOpenRobot(robot, &rc);
    if (g == nullptr) return rc;
    if (!tessa::MovingState(*g)) return MVX_ERR_INVALID_ROBOT_STATES;
    // The rate is a percentage of vel_high: 20000 at a rate of 150 is tested as 30000. The product
    // is formed in doubles because it could overflow 32 bits. Here vel_high is not changed, so the
    // next rate is tested against the same base.
    if (static_cast<double>(g->profile.vel_high) * static_cast<double>(rate) * 0.01 > static_cast<double>(g->max_vel))
      return MVX_ERR_INVALID_ROBOT_DRIVING_VEL_PARAM;
    cc::GpVelRequest r{};
    r.by_rate = 1;
    r.velocity = static_cast<std::int32_t>(rate);
    return tessa::GpRequest(*g, cc::IOCTL_GP_CHANGE_VEL, r);
  });
}

MvxErrorCode Mvx_RbGetCmdVel(MvxHandle robot, double* velocity) {
  return TessaExport([&]() -> MvxErrorCode {
    MvxErrorCode rc = MVX_SUCCESS;
    GpHandleBlock* g = tessa::TessaOpenRobot(robot, &rc);
    if (g == nullptr) return rc;
    if (velocity == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
    cc::GpCmdRequest r{};
    const MvxErrorCode st = tessa::GpRequest(*g, cc::IOCTL_GP_GET_CMD_VEL, r);
    if (st != MVX_SUCCESS) return st;
    // The reply's status word carries the velocity here, not an error code. After a joint move,
    // 15000 pulses at 500 per unit read as 30; after a world move, 30000 thousandths read as 30.
    const double v = static_cast<double>(r.status);
    *velocity = g->last_move_kind == tessa::kRbJointMove ? platform::SafeDiv(v, g->unit_factor, 0.0) : v / 1000;
    return MVX_SUCCESS;
  });
}

// Both stops need an open robot but, unlike the velocity changes, ask for no moving state first,
// so they are sent whatever the robot is doing.
MvxErrorCode Mvx_RbStopDec(MvxHandle robot) {
  return TessaExport([&] { return tessa::PlainCommand<cc::GpStopRequest>(robot, cc::IOCTL_GP_STOP_DEC); });
}

MvxErrorCode Mvx_RbStopEmg(MvxHandle robot) {
  return TessaExport([&] { return tessa::PlainCommand<cc::GpStopRequest>(robot, cc::IOCTL_GP_STOP_EMG); });
}

// Pause and resume test just the handle and its token here; whether the robot's state allows them
// is left to the answer of the service.
MvxErrorCode Mvx_RbPauseMotion(MvxHandle robot) {
  return TessaExport([&] { return tessa::PlainCommand<cc::GpCmdRequest>(robot, cc::IOCTL_GP_PAUSE_MOTION); });
}

MvxErrorCode Mvx_RbResumeMotion(MvxHandle robot) {
  return TessaExport([&] { return tessa::PlainCommand<cc::GpCmdRequest>(robot, cc::IOCTL_GP_RESUME_MOTION); });
}

MVX_END_C
