/*
 * Turns a straight-line group move given in user units into a single request to the card. Each of
 * the four exports hands StraightMove a constant row that fixes the member range, the way of
 * measuring, absolute or relative, and the request code. StraightMove checks the group, refreshes
 * the members, converts the positions to pulse distances, has them planned and sends the result.
 * Planning goes axis count, length and ratios, then profile, because each step reads what the step
 * before left in the geometry. The path builder reuses the length functions for its line and
 * direct segments.
 */
#include "simcard/driver/group_moves.h"

#include <cmath>
#include <cstdlib>

#include "mvx/exports.h"
#include "platform/core/numeric.h"
#include "simcard/protocol/control_codes.h"

namespace tessa {
namespace {

// A quotient as the card's single-precision ratio word.
float Ratio(std::int32_t d, double over) { return static_cast<float>(static_cast<double>(d) / over); }

// Ratios of every member over a path length; 0 for a move of no length.
void SetRatios(SegmentGeometry& geo, double length) {
  for (std::uint32_t i = 0; i < geo.axis_count && i < kMaxAxesPerGroup; ++i)
    geo.ratio[i] = length == 0.0 ? 0.0f : Ratio(geo.end[i], length);
}

// A member's distance on the first member's pulse scale.
double OnGroupScale(std::int32_t d, double group, double member) {
  // With 1000 pulses per unit for the group and 500 for the member, 2000 member pulses become 1000
  // * 2000 / 500 = 4000. The 0.0 is the fallback handed to SafeDiv for a quotient it cannot form.
  return platform::SafeDiv(group * static_cast<double>(d), member, 0.0);
}

// The common planning of a straight group or robot move.
MvxErrorCode Prepare(GpHandleBlock& g, std::uint8_t kind, SegmentGeometry& geo, MoveProfile& profile,
                     float percent) {
  // Must come first: the ratio functions loop over axis_count, not over the group's members.
  geo.axis_count = g.member_count;
  TessaGpMoveRatios(geo, kind, TessaGpMemberFactors(g));
  return TessaGpFitGeometry(g, geo, profile, percent);
}

struct StraightRow {
  std::uint32_t min_members;
  std::uint32_t max_members;
  std::uint8_t kind;
  bool absolute;
  std::uint32_t code;
};
constexpr StraightRow kLinearRel{2, 3, kGpMoveVector, false, simcard::IOCTL_GP_MOVE_LINEAR_REL};
constexpr StraightRow kLinearAbs{2, 3, kGpMoveVector, true, simcard::IOCTL_GP_MOVE_LINEAR_ABS};
// Both direct rows share one request code, since an absolute target has already become a distance
// by the time the request is filled.
constexpr StraightRow kDirectRel{2, 8, kGpMoveLargest, false, simcard::IOCTL_GP_MOVE_DIRECT};
constexpr StraightRow kDirectAbs{2, 8, kGpMoveLargest, true, simcard::IOCTL_GP_MOVE_DIRECT};

// The members' positions as the absolute moves see them, in user units:
// the machine position of a member with backlash compensation, the
// command position of the others, all read in one group request.
MvxErrorCode MemberPositions(GpHandleBlock& g, double* out) {
  // Stays false when each member has backlash compensation; the group request is then saved, as
  // nothing would read its result.
  bool read_group = false;
  for (std::uint32_t i = 0; i < g.member_count; ++i) {
    // Dereferenced without a test: the caller must have ruled out members with a null axis record,
    // as StraightMove does.
    const AxHandleBlock& a = *g.members[i].axis;
    if (a.feature == nullptr || (a.feature->flags & feature::kAxBacklash) == 0) read_group = true;
  }
  if (read_group) {
    if (const MvxErrorCode rc = TessaGpReadCmdPositions(g); rc != MVX_SUCCESS) return rc;
  }
  for (std::uint32_t i = 0; i < g.member_count; ++i) {
    AxHandleBlock& a = *g.members[i].axis;
    // This test has to stay the exact opposite of the one in the first loop, or a member could be
    // given a cached command position that was not read for this move.
    if (a.feature != nullptr && (a.feature->flags & feature::kAxBacklash) != 0) {
      if (const MvxErrorCode rc = TessaAxMachPosition(a, &out[i]); rc != MVX_SUCCESS) return rc;
    } else {
      out[i] = TessaPulsesToUnits(g.cmd_positions[i], a.unit_factor);
    }
  }
  return MVX_SUCCESS;
}

MvxErrorCode StraightMove(MvxHandle handle, const double* positions, std::uint32_t* count, const StraightRow& row) {
  GpHandleBlock* g = GroupOf(handle);
  if (g == nullptr || g->token == 0) return MVX_ERR_INVALID_GROUP_HANDLE;
  if (positions == nullptr || count == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  const std::uint32_t n = g->member_count;
  // The last condition holds whatever the row says, because n indexes the fixed-size arrays below.
  if (n < row.min_members || n > row.max_members || n > kMaxAxesPerGroup) return MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP;
  if (*count != n) {
    *count = n;  // a second call with the same count then goes through
    return MVX_ERR_INVALID_INPUT_PARAM;
  }
  // A member this process never opened has no record to plan with.
  for (std::uint32_t i = 0; i < n; ++i) {
    if (g->members[i].axis == nullptr) return MVX_ERR_INVALID_HANDLE;
  }
  // Comes before any factor or limit is used, so that distances, ratios and the velocity check
  // work from refreshed records. The result of a refresh is not examined.
  for (std::uint32_t i = 0; i < n; ++i) TessaAxRefresh(*g->members[i].axis);
  double now[kMaxAxesPerGroup] = {};
  if (row.absolute) {
    if (const MvxErrorCode rc = MemberPositions(*g, now); rc != MVX_SUCCESS) return rc;
  }
  // The caller's array is read only: a retry of a refused relative move
  // must move by the same distances.
  SegmentGeometry geo;
  // At 1000 pulses per unit, an absolute target of 3.0 with the member at 1.0 gives p = 3000 and d
  // = 3000 - 1.0 * 1000 = 2000; a relative 3.0 travels the full 3000. Nothing has been sent yet,
  // so one value out of range refuses the move for all members.
  for (std::uint32_t i = 0; i < n; ++i) {
    const double factor = g->members[i].axis->unit_factor;
    const double p = TessaScale(positions[i], factor);
    if (!TessaFitsPulseRange(p)) return MVX_ERR_INVALID_INPUT_PARAM;
    // The distance is what travels: a target in range can still lie more
    // than 2^31 pulses away.
    const double d = row.absolute ? p - now[i] * factor : p;
    if (!TessaPositionPulses(d, &geo.end[i])) return MVX_ERR_INVALID_INPUT_PARAM;
  }
  MoveProfile profile{};
  if (const MvxErrorCode rc = TessaGpPrepareMove(*g, row.kind, geo, profile); rc != MVX_SUCCESS) return rc;
  // Tested after the preparation, so the velocity compared is the one that goes into the request.
  // The bound is the first member's because path velocity is counted in its pulses.
  if (static_cast<std::uint32_t>(profile.drive_vel) > g->members[0].axis->max_vel)
    return MVX_ERR_INVALID_AXIS_DRIVING_VEL;
  simcard::GpMoveRequest r{};
  for (std::uint32_t i = 0; i < n; ++i) {
    r.distance[i] = geo.end[i];
    r.ratio[i] = geo.ratio[i];
  }
  r.length = geo.length;
  TessaFillMoveProfile(r, profile);
  r.member_count = static_cast<std::uint16_t>(n);
  return GpRequest(*g, row.code, r);
}

}  // namespace

MemberFactors TessaGpMemberFactors(const GpHandleBlock& g) {
  MemberFactors f;
  for (std::uint32_t i = 0; i < g.member_count && i < kMaxAxesPerGroup; ++i)
    f.member[i] = g.members[i].axis != nullptr ? g.members[i].axis->unit_factor.load() : 1.0;
  // A group without members gets 1.0, which leaves f.member[0] unread.
  f.group = g.member_count > 0 ? f.member[0] : 1.0;
  return f;
}

void TessaGpVectorLength(SegmentGeometry& geo, const MemberFactors& f) {
  double sum = 0.0;
  // Members from the fourth on add nothing to the length, but SetRatios still gives them a ratio
  // over it.
  const std::uint32_t counted = geo.axis_count < 3 ? geo.axis_count : 3;
  for (std::uint32_t k = 0; k < counted; ++k) {
    // Take distances 3000 and 2000 with factors 1000 and 500. The second counts as 4000 on the
    // first member's scale, so the length is 5000 and the ratios are 3000 / 5000 = 0.6 and 2000 /
    // 5000 = 0.4. The first member needs no scaling, its factor being the group's.
    const double dk = k == 0 ? static_cast<double>(geo.end[0])
                             : static_cast<double>(TessaRoundPulses(OnGroupScale(geo.end[k], f.group, f.member[k])));
    sum += dk * dk;
  }
  // The fraction is dropped before the ratios are formed, so that they match the length that is
  // sent: distances 1 and 1 at equal factors give 1.41, length 1 and ratios of 1.0.
  const std::int64_t l = platform::TruncToI64(std::sqrt(sum));
  geo.length = static_cast<std::uint32_t>(std::llabs(l));
  SetRatios(geo, static_cast<double>(l));
}

// With distances 3000 and 2000 and factors 1000 and 500, the components are 3000 and 4000 on the
// common scale. The length is 4000 and the ratios are 0.75 and 0.5, which bring the members to
// 3000 and 2000 of their own pulses.
void TessaGpMaxComponent(SegmentGeometry& geo, const MemberFactors& f) {
  std::int64_t most = 0;
  for (std::uint32_t i = 0; i < geo.axis_count && i < kMaxAxesPerGroup; ++i) {
    // The magnitude is taken in 64 bits, so -2147483648 has a positive counterpart, and that still
    // fits the unsigned 32-bit length.
    const std::int64_t m = std::llabs(TessaRoundPulses(OnGroupScale(geo.end[i], f.group, f.member[i])));
    if (m > most) most = m;
  }
  geo.length = static_cast<std::uint32_t>(most);
  SetRatios(geo, static_cast<double>(most));
}

void TessaGpMoveRatios(SegmentGeometry& geo, std::uint8_t kind, const MemberFactors& f) {
  if (kind == kGpMoveVector) {
    TessaGpVectorLength(geo, f);
  } else {
    TessaGpMaxComponent(geo, f);
  }
}

MvxErrorCode TessaGpFitGeometry(const GpHandleBlock& g, const SegmentGeometry& geo, MoveProfile& profile,
                                float scurve_percent) {
  return TessaFitPathProfile(profile, geo.length, g.profile.jerk_mode != 0, scurve_percent);
}

void TessaFillMoveProfile(simcard::GpMoveRequest& r, const MoveProfile& p) { TessaFillProfileWords(r, p); }

MoveProfile TessaGpProfileWords(const GpHandleBlock& g) { return TessaProfileWords(g.profile); }

MvxErrorCode TessaGpPrepareMove(GpHandleBlock& g, std::uint8_t kind, SegmentGeometry& geo, MoveProfile& profile) {
  // Overwrites whatever the caller had in profile, unlike the robot variant, which plans with the
  // words it is given.
  profile = TessaGpProfileWords(g);
  return Prepare(g, kind, geo, profile, g.profile.scurve_percent);
}

MvxErrorCode TessaRbPrepareMove(GpHandleBlock& g, std::uint8_t kind, SegmentGeometry& geo, MoveProfile& profile) {
  return Prepare(g, kind, geo, profile, 50.0f);
}

}  // namespace tessa

MVX_BEGIN_C

MvxErrorCode Mvx_GpMoveLinearRel(MvxHandle group, double* positions, uint32_t* count) {
  return tessa::TessaExport([&] { return tessa::StraightMove(group, positions, count, tessa::kLinearRel); });
}

MvxErrorCode Mvx_GpMoveLinearAbs(MvxHandle group, const double* positions, uint32_t* count) {
  return tessa::TessaExport([&] { return tessa::StraightMove(group, positions, count, tessa::kLinearAbs); });
}

MvxErrorCode Mvx_GpMoveDirectRel(MvxHandle group, double* positions, uint32_t* count) {
  return tessa::TessaExport([&] { return tessa::StraightMove(group, positions, count, tessa::kDirectRel); });
}

MvxErrorCode Mvx_GpMoveDirectAbs(MvxHandle group, const double* positions, uint32_t* count) {
  return tessa::TessaExport([&] { return tessa::StraightMove(group, positions, count, tessa::kDirectAbs); });
}

MVX_END_C
