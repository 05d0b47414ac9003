#pragma once
// Straight-line moves of groups, and the move preparation that every group
// and robot move shares: member distances in pulses turned into a path
// length and per-member ratios, and the velocity profile fitted to that
// length.
//
// Two ways to measure a move. The interpolated line (kind 0) runs along the
// vector length of the first three members, each brought to the first
// member's pulse scale; the direct move (any other kind) runs as long as its
// largest component, so that every member arrives at the same time. A
// member's ratio is its own distance in its own pulses per pulse of path, so
// the card moves each member by ratio x path position and ends it on its
// distance.
#include <cstdint>

#include "mvx/error_codes.h"
#include "simcard/driver/geometry.h"
#include "simcard/driver/group_handles.h"
#include "simcard/driver/units.h"

namespace tessa {

// Move kinds of the ratio computation.
inline constexpr std::uint8_t kGpMoveVector = 0;   // interpolated line
inline constexpr std::uint8_t kGpMoveLargest = 1;  // direct move

// Per-member factors of a move: the pulses per user unit of each member,
// in member-table order, and the group's (the first member's).
struct MemberFactors {
  double group = 1.0;
  double member[kMaxAxesPerGroup] = {};
};

// The members' factors from their cached records (the ones the move has
// just refreshed); a member without a record counts 1.0.
MemberFactors TessaGpMemberFactors(const GpHandleBlock& group);

// Path length and ratios from geo.end[0 .. axis_count): the vector length
// (kind 0) or the largest component (any other kind).
void TessaGpVectorLength(SegmentGeometry& geo, const MemberFactors& f);
void TessaGpMaxComponent(SegmentGeometry& geo, const MemberFactors& f);
void TessaGpMoveRatios(SegmentGeometry& geo, std::uint8_t kind, const MemberFactors& f);

// The preparation of a straight group move: the geometry's axis count
// becomes the member count, length and ratios of the kind, then the
// group's profile set fitted to the length and its S-curve shaped (jerk
// words 0 for a T-curve). 0 or the fitting's code.
MvxErrorCode TessaGpPrepareMove(GpHandleBlock& group, std::uint8_t kind, SegmentGeometry& geo,
                                MoveProfile& profile);
// The same for a robot move, whose caller has filled the first four
// profile words; the S-curve uses 50 %.
MvxErrorCode TessaRbPrepareMove(GpHandleBlock& group, std::uint8_t kind, SegmentGeometry& geo,
                                MoveProfile& profile);

// The seven profile words into a straight move's request.
void TessaFillMoveProfile(simcard::GpMoveRequest& request, const MoveProfile& profile);

// A profile's first four words from the group's profile set (VelLow,
// VelHigh, Acc, Dec); the others 0.
MoveProfile TessaGpProfileWords(const GpHandleBlock& group);

// The profile fitted over the geometry's length and, unless the group's
// jerk mode is 0, its S-curve shaped with the percentage: the common tail
// of every group and robot preparation, once the length is set.
MvxErrorCode TessaGpFitGeometry(const GpHandleBlock& group, const SegmentGeometry& geo, MoveProfile& profile,
                                float scurve_percent);

}  // namespace tessa
