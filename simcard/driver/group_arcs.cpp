// Circular, arc, helix and 3-D arc moves of groups: each export's checks in
// its own order, the conversion of the caller's points to pulses relative
// to the start, the geometry and the profile, and the one request.
//
// The caller's arrays are read only. Every double the caller gives is
// tested before it is used: a value that is not a finite number answers
// MVX_ERR_INVALID_INPUT_PARAM and nothing is sent. Absolute forms test the
// relative value that travels as well as the scaled target.
#include <cmath>

#include "mvx/exports.h"
#include "platform/core/numeric.h"
#include "simcard/driver/dev_open.h"
#include "simcard/driver/geometry.h"
#include "simcard/driver/group_handles.h"
#include "simcard/protocol/control_codes.h"

namespace tessa {
namespace {

// Turns a caller's points, normal or angle in user units into a single arc request whose end and
// centre are pulses relative to where the group stands. An export picks a check row and a builder;
// the builder calls RunChecks first, because the code after it dereferences the group record and
// its members without testing them again. Planar moves by centre and end or through three points
// meet in FinishPlanar, circles by angle are turned into a relative move by centre and end, and
// helices by angle and spatial arcs call the geometry themselves. The geometry must come before
// the profile, which is fitted to the arc length, and GpRequest is the last step, so an earlier
// error sends nothing.
constexpr std::uint32_t kAnyMembers = kMaxAxesPerGroup;  // "up to eight"
// A marker rather than a limit: kMembers replaces it with the device's own maximum. It cannot be
// mistaken for a real limit, since the rows ask for at least two or three members.
constexpr std::uint32_t kDeviceMaximum = 0;              // the device's members per group

// ---- Checks ----

enum class Check {
  kHandle,           // not a group record: the row's handle code
  kHandleOrToken,    // not a group record or not open: 0x80000073
  kToken,            // not open: 0x80000073
  kFeature,          // device record missing or the row's feature bit clear: 0x80000054
  kNullDirection,    // an array or the count null, or a direction above 1
  kNullCentre,       // the centre or the count null
  kDirection,        // a direction above 1
  kAngle,            // an angle below 0, above 2147483647 or not a number
  kAngleNotNegative, // an angle below 0 or not a number
  kMembers,          // the member count outside the row's range: 0x80000030
  kCountEqual,       // low byte unequal: the count becomes the member count
  kCountNotAbove,    // whole value above the member count (count unchanged)
  kCountNotAboveLow, // low byte above the member count: it becomes the member count
  kCountIs3,         // whole value not 3: it becomes 3
  kPlaneEntries,     // the two plane entries of a helix by angle differ
};

// One form's checks as data. Only the first `checks` entries of `order` are run, so that number
// must match the list; the unused tail is zero, which would read as kHandle. The first check to
// fail decides the error code, so the order is part of a form's behaviour. The handle check has to
// stay first, because the later ones dereference the group.
struct Row {
  Check order[8];
  unsigned checks;
  MvxErrorCode handle_code;
  std::uint32_t feature;
  std::uint32_t min_members;
  std::uint32_t max_members;  // kDeviceMaximum: the device's
};

// The arguments of the different forms in one shape, borrowed from the caller for the duration of
// the checks. `has_second` tells a form without a second array from a caller who passed null.
// Forms that may correct the count pass the same pointer twice, as `count` and as
// `writable_count`. Forms without a separate angle pass 0.0, which their rows do not test.
struct Call {
  MvxHandle handle;
  const void* first;   // centre or middle
  const void* second;  // end, end-or-angle or normal; null where the form has none
  bool has_second;
  const std::uint32_t* count;
  std::uint32_t* writable_count;  // null for the forms whose count is not written
  std::uint16_t direction;
  double angle;
};

using C = Check;
// Serves the moves by centre and end, the relative circle through three points, and the second
// pass of circles by angle. The feature is tested before the token, so a group that is not open on
// a device without circular moves answers "not supported".
constexpr Row kCircularRow{{C::kHandle, C::kFeature, C::kToken, C::kNullDirection, C::kMembers, C::kCountEqual},
                           6, MVX_ERR_INVALID_GROUP_HANDLE, feature::kCircular, 2, 3};
// Differs from kCircularRow only in testing the token before the feature.
constexpr Row kCircularAbs3PRow{
    {C::kHandle, C::kToken, C::kFeature, C::kNullDirection, C::kMembers, C::kCountEqual},
    6, MVX_ERR_INVALID_GROUP_HANDLE, feature::kCircular, 2, 3};
// Differs from the absolute row below in testing the direction before the members and the count:
// direction 2 on a one-member group answers the parameter error here and the member count error
// there. The wide upper limit is only the first gate, as CircleByAngle goes on to CentreEnd, whose
// row allows two or three members.
constexpr Row kCircularRelAngleRow{
    {C::kHandle, C::kFeature, C::kToken, C::kNullCentre, C::kDirection, C::kMembers, C::kCountNotAbove},
    7, MVX_ERR_INVALID_GROUP_HANDLE, feature::kCircular, 2, kAnyMembers};
constexpr Row kCircularAbsAngleRow{
    {C::kHandle, C::kFeature, C::kToken, C::kNullCentre, C::kMembers, C::kCountNotAbove, C::kDirection},
    7, MVX_ERR_INVALID_GROUP_HANDLE, feature::kCircular, 2, kAnyMembers};
// The row for angles given as a double, hence the range test. It fills all eight places of
// `order`; a further check needs a larger array.
constexpr Row kArcAngleRow{{C::kHandle, C::kFeature, C::kToken, C::kNullCentre, C::kAngle, C::kDirection,
                            C::kMembers, C::kCountNotAbove},
                           8, MVX_ERR_INVALID_GROUP_HANDLE, feature::kCircular, 2, kAnyMembers};
// kHandleOrToken answers with its own code, so the handle code in this row and the next is not
// read.
constexpr Row kHelixAbsRow{{C::kHandleOrToken, C::kFeature, C::kNullDirection, C::kMembers, C::kCountEqual},
                           5, MVX_ERR_INVALID_GROUP_HANDLE, feature::kHelix, 3, kDeviceMaximum};
// Here the member count is tested before the pointers, and a count below the member count is
// accepted, unlike in the absolute row.
constexpr Row kHelixRelRow{{C::kHandleOrToken, C::kFeature, C::kMembers, C::kNullDirection, C::kCountNotAboveLow},
                           5, MVX_ERR_INVALID_GROUP_HANDLE, feature::kHelix, 3, kDeviceMaximum};
constexpr Row kHelixAbs3PRow{{C::kHandle, C::kToken, C::kFeature, C::kNullDirection, C::kMembers, C::kCountEqual},
                             6, MVX_ERR_INVALID_HANDLE, feature::kHelix, 3, kDeviceMaximum};
// Takes up to eight members whatever the device reports, where the absolute row above asks the
// device record for its maximum.
constexpr Row kHelixRel3PRow{{C::kHandle, C::kToken, C::kFeature, C::kNullDirection, C::kMembers, C::kCountEqual},
                             6, MVX_ERR_INVALID_HANDLE, feature::kHelix, 3, kAnyMembers};
// kPlaneEntries comes last because it reads through the second array and the count, which
// kNullDirection must have found to be non-null.
constexpr Row kHelixAbsAngleRow{{C::kHandle, C::kToken, C::kFeature, C::kNullDirection, C::kMembers,
                                 C::kCountNotAboveLow, C::kPlaneEntries},
                                7, MVX_ERR_INVALID_HANDLE, feature::kHelix, 3, kAnyMembers};
constexpr Row kHelixRelAngleRow{{C::kHandle, C::kToken, C::kFeature, C::kMembers, C::kNullDirection,
                                 C::kCountNotAboveLow, C::kPlaneEntries},
                                7, MVX_ERR_INVALID_HANDLE, feature::kHelix, 3, kAnyMembers};
constexpr Row kArc3DRow{{C::kHandle, C::kToken, C::kFeature, C::kNullDirection, C::kMembers, C::kCountIs3},
                        6, MVX_ERR_INVALID_HANDLE, feature::kArc3D, 3, 3};
// The angle has no upper limit in this form, only finite and not negative; it is tested after the
// pointers and before the members.
constexpr Row kArc3DVRow{
    {C::kHandle, C::kToken, C::kFeature, C::kNullDirection, C::kAngleNotNegative, C::kMembers, C::kCountIs3},
    7, MVX_ERR_INVALID_HANDLE, feature::kArc3D, 3, 3};

// The plane members of a move of `count` parts: members 0 and 1, the
// reference plane's pair from three parts on.
PlaneAxes PlaneOf(const GpHandleBlock& g, std::uint32_t count) {
  // With two parts the group's reference plane is ignored, because planes 1 and 2 both use member
  // 2, which such a move does not have. With three parts and plane 1 the pair is members 1 and 2,
  // and member 0 is the third axis.
  return count >= 3 ? ReferencePlaneAxes(g.ref_plane) : kReferencePlanes[0];
}

// The upper bound is the largest signed 32-bit value, so an accepted angle can be rounded into an
// end entry of the geometry, as HelixByAngle does.
bool AngleOk(double a) { return std::isfinite(a) && a >= 0.0 && a <= 2147483647.0; }

// Runs the row's checks; the group record on success.
MvxErrorCode RunChecks(const Row& row, const Call& c, GpHandleBlock*& out) {
  // The lookup result may be null and is judged only by the row's handle check, so that each form
  // can answer with its own code. `out` stays null until everything has passed.
  GpHandleBlock* g = GroupOf(c.handle);
  out = nullptr;
  for (unsigned k = 0; k < row.checks; ++k) {
    switch (row.order[k]) {
      case C::kHandle:
        if (g == nullptr) return row.handle_code;
        break;
      case C::kHandleOrToken:
        // Both cases share one code, so the caller cannot tell an unknown handle from a group that
        // is not open.
        if (g == nullptr || g->token == 0) return MVX_ERR_INVALID_GROUP_HANDLE;
        break;
      case C::kToken:
        if (g->token == 0) return MVX_ERR_INVALID_GROUP_HANDLE;
        break;
      case C::kFeature: {
        // The feature bits belong to the device, found through the number kept in the group. A
        // missing device record or feature table counts as not supported instead of being
        // dereferenced.
        const DevHandleBlock* dev = FindDevHandle(g->device_number);
        if (dev == nullptr || dev->features == nullptr || (dev->features->motion_flags & row.feature) == 0)
          return MVX_ERR_FUNCTION_NOT_SUPPORTED;
        break;
      }
      case C::kNullDirection:
        if (c.first == nullptr || (c.has_second && c.second == nullptr) || c.count == nullptr || c.direction > 1)
          return MVX_ERR_INVALID_INPUT_PARAM;
        break;
      case C::kNullCentre:
        if (c.first == nullptr || c.count == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
        break;
      case C::kDirection:
        if (c.direction > 1) return MVX_ERR_INVALID_INPUT_PARAM;
        break;
      case C::kAngle:
        if (!AngleOk(c.angle)) return MVX_ERR_INVALID_INPUT_PARAM;
        break;
      case C::kAngleNotNegative:
        // The finite test is needed beside the comparison: a NaN is not below 0.0 and would pass
        // it.
        if (!std::isfinite(c.angle) || c.angle < 0.0) return MVX_ERR_INVALID_INPUT_PARAM;
        break;
      case C::kMembers: {
        // For a row that defers to the device, a missing device record gives a maximum of 0, which
        // makes the check fail.
        std::uint32_t most = row.max_members;
        if (most == kDeviceMaximum) {
          const DevHandleBlock* dev = FindDevHandle(g->device_number);
          most = dev != nullptr ? dev->max_axes_per_group : 0;
        }
        // The last comparison holds even when a device reports a larger maximum, because the
        // builders keep their values in local arrays of kMaxAxesPerGroup entries.
        if (g->member_count < row.min_members || g->member_count > most || g->member_count > kMaxAxesPerGroup)
          return MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP;
        break;
      }
      case C::kCountEqual:
        // Only the low byte is compared: 0x0103 passes for a three-member group. On a mismatch the
        // right count is written back, where the form allows it, so the caller can correct the
        // next call.
        if ((*c.count & 0xFFu) != g->member_count) {
          if (c.writable_count != nullptr) *c.writable_count = g->member_count;
          return MVX_ERR_INVALID_INPUT_PARAM;
        }
        break;
      case C::kCountNotAbove:
        // The whole value counts here, so 0x0103 fails for a three-member group although its low
        // byte would fit. Smaller counts pass, and CircleByAngle then reads only that many centre
        // entries.
        if (*c.count > g->member_count) return MVX_ERR_INVALID_INPUT_PARAM;
        break;
      case C::kCountNotAboveLow:
        // Smaller low bytes pass, 0 included; only a larger one is corrected and refused.
        if ((*c.count & 0xFFu) > g->member_count) {
          if (c.writable_count != nullptr) *c.writable_count = g->member_count;
          return MVX_ERR_INVALID_INPUT_PARAM;
        }
        break;
      case C::kCountIs3:
        if (*c.count != 3) {
          if (c.writable_count != nullptr) *c.writable_count = 3;
          return MVX_ERR_INVALID_INPUT_PARAM;
        }
        break;
      case C::kPlaneEntries: {
        const PlaneAxes p = PlaneOf(*g, *c.count & 0xFFu);
        const auto* e = static_cast<const double*>(c.second);
        // A helix by angle gives its angle twice, once in each plane entry: in plane 0 with three
        // members, {90, 90, 5} is accepted and {90, 45, 5} is not. Written as a negated equality,
        // the test also refuses a NaN, which is not equal to itself.
        if (!(e[p.first] == e[p.second])) return MVX_ERR_INVALID_INPUT_PARAM;
        break;
      }
    }
  }
  // A member this process never opened has no record to plan with.
  for (std::uint32_t i = 0; i < g->member_count; ++i) {
    if (g->members[i].axis == nullptr) return MVX_ERR_INVALID_HANDLE;
  }
  // The record is handed out only here, so a caller that sees success may use the members' axis
  // pointers without testing them.
  out = g;
  return MVX_SUCCESS;
}

// ---- Conversions ----

double Factor(const GpHandleBlock& g, std::uint32_t i) { return g.members[i].axis->unit_factor; }

// Entries past the last member get the neutral factor 1.0, so the geometry routines receive eight
// defined values whatever the group's size.
void Factors(const GpHandleBlock& g, double out[kMaxAxesPerGroup]) {
  for (std::uint32_t i = 0; i < kMaxAxesPerGroup; ++i) out[i] = i < g.member_count ? Factor(g, i) : 1.0;
}

// A caller's value scaled to pulses, less the start in pulses: false when
// the scaled value or the difference leaves the pulse range (or either is
// not a number).
bool ToPulses(double value, double factor, double start_pulses, double& out) {
  // Two range tests are needed, because two values that each fit can lie too far apart: 2000000000
  // less a start of -1000000000 is 3000000000, more than a signed 32-bit end entry holds. `out` is
  // already written when the second test fails, so use it only after true.
  const double p = TessaScale(value, factor);
  if (!TessaFitsPulseRange(p)) return false;
  out = p - start_pulses;
  return TessaFitsPulseRange(out);
}

// Member i's current position in user units (the absolute forms).
MvxErrorCode PositionOf(GpHandleBlock& g, std::uint32_t i, double& units) {
  return TessaAxMachPosition(*g.members[i].axis, &units);
}

// ---- Requests ----

bool DriveTooFast(const GpHandleBlock& g, const MoveProfile& p) {
  // Only the limit of member 0 is consulted, and a velocity equal to it is allowed. The profile
  // must have been planned before the call.
  return static_cast<std::uint32_t>(p.drive_vel) > g.members[0].axis->max_vel;
}

// The planar request: GpArcRequest for circles, GpHelixRequest for helices.
MvxErrorCode SendPlanar(GpHandleBlock& g, const SegmentGeometry& geo, const std::int32_t centre[kMaxAxesPerGroup],
                        const MoveProfile& p, bool helix, std::uint32_t code) {
  const std::uint32_t n = g.member_count;
  // The geometry keeps the direction as the byte 1 or 0xFF, while the planar requests carry a
  // signed 16-bit value. Copying the byte directly would send 255 instead of -1.
  const std::int16_t sign = geo.direction_sign == 1 ? 1 : -1;
  if (helix) {
    // Value-initialised, so entries past the group's members go out as zero.
    simcard::GpHelixRequest r{};
    for (std::uint32_t i = 0; i < n; ++i) {
      r.end[i] = geo.end[i];
      r.ratio[i] = geo.ratio[i];
    }
    // A helix request takes three centre entries whatever the member count, where the circle
    // request below takes one for each member. Both use the builder's rounded array rather than
    // the geometry's centre.
    for (int i = 0; i < 3; ++i) r.center[i] = centre[i];
    TessaFillProfileWords(r, p);
    r.direction = sign;
    r.radius = geo.radius;
    r.member_count = n;
    r.inverse_radius = geo.inverse_radius;
    r.arc_length = geo.length;
    return GpRequest(g, code, r);
  }
  simcard::GpArcRequest r{};
  for (std::uint32_t i = 0; i < n; ++i) {
    r.end[i] = geo.end[i];
    r.center[i] = centre[i];
    r.ratio[i] = geo.ratio[i];
  }
  TessaFillProfileWords(r, p);
  r.direction = sign;
  r.radius = geo.radius;
  r.member_count = n;
  r.inverse_radius = geo.inverse_radius;
  r.arc_length = geo.length;
  return GpRequest(g, code, r);
}

// The rest of a planar move by centre and end: geometry, profile, ratio
// and velocity checks, the request.
MvxErrorCode FinishPlanar(GpHandleBlock& g, double end[kMaxAxesPerGroup], const double centre[kMaxAxesPerGroup],
                          const std::int32_t centre_pulses[kMaxAxesPerGroup], SegmentGeometry& geo, int sign,
                          bool helix, std::uint32_t code) {
  // The preparation may shift `end` onto the circle, and does the same in the geometry. The
  // request therefore has to be filled from the geometry afterwards and not from values kept
  // earlier; the centre is sent as it was rounded by the builder.
  double F[kMaxAxesPerGroup];
  Factors(g, F);
  MoveProfile profile{};
  const MvxErrorCode rc =
      TessaGpPrepareArc(profile, g.profile, F, g.member_count, end, centre, geo, sign, g.ref_plane);
  if (rc != MVX_SUCCESS) return rc;
  for (float r : geo.ratio) {
    // Written as a negated range so that a NaN ratio is refused too; testing for below or above
    // the limits would let it through.
    if (!(r >= -1000.0f && r <= 1000.0f)) return MVX_ERR_INVALID_INPUT_PARAM;
  }
  // Can only be tested now, since the drive velocity comes out of the profile planned above.
  if (DriveTooFast(g, profile)) return MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM;
  return SendPlanar(g, geo, centre_pulses, profile, helix, code);
}

// ---- Circular and helix moves by centre and end ----

MvxErrorCode CentreEnd(const Row& row, MvxHandle handle, const double* centre, const double* end,
                       std::uint32_t* count, std::uint16_t direction, bool absolute, bool helix,
                       std::uint32_t code) {
  GpHandleBlock* g = nullptr;
  const Call call{handle, centre, end, true, count, count, direction, 0.0};
  if (const MvxErrorCode rc = RunChecks(row, call, g); rc != MVX_SUCCESS) return rc;
  const std::uint32_t n = g->member_count;
  SegmentGeometry geo;
  // The geometry has to know the member count and the rounded ends before it is computed; both are
  // set by this function, not by FinishPlanar.
  geo.axis_count = static_cast<std::uint8_t>(n);
  double end_d[kMaxAxesPerGroup] = {};
  double centre_d[kMaxAxesPerGroup] = {};
  std::int32_t centre_p[kMaxAxesPerGroup] = {};
  for (std::uint32_t i = 0; i < n; ++i) {
    // The refresh runs on the axis record before its factor and position are read; keep that
    // order.
    TessaAxRefresh(*g->members[i].axis);
    const double F = Factor(*g, i);
    // A helix has a centre only in members 0 to 2, so its centre array is not read beyond three
    // entries however many members the group has.
    const bool with_centre = !helix || i < 3;
    // The range test comes before the position read, as for a target.
    if (!TessaFitsPulseRange(TessaScale(end[i], F)) ||
        (with_centre && !TessaFitsPulseRange(TessaScale(centre[i], F))))
      return MVX_ERR_INVALID_INPUT_PARAM;
    // Stays 0 in the relative forms, where ToPulses then returns the scaled value itself. In the
    // absolute forms the start keeps its fraction: a target of 10000 pulses from 4000.5 gives
    // 5999.5, rounded once below and not twice.
    double start = 0.0;
    if (absolute) {
      double units = 0.0;
      if (const MvxErrorCode rc = PositionOf(*g, i, units); rc != MVX_SUCCESS) return rc;
      start = units * F;
    }
    if (!ToPulses(end[i], F, start, end_d[i])) return MVX_ERR_INVALID_INPUT_PARAM;
    // Both precisions are kept: the double feeds the geometry, the rounded value is what the
    // request carries.
    geo.end[i] = TessaRoundPulses(end_d[i]);
    if (with_centre) {
      if (!ToPulses(centre[i], F, start, centre_d[i])) return MVX_ERR_INVALID_INPUT_PARAM;
      centre_p[i] = TessaRoundPulses(centre_d[i]);
    }
  }
  return FinishPlanar(*g, end_d, centre_d, centre_p, geo, DirectionSignOf(direction), helix, code);
}

// ---- Through three points ----

MvxErrorCode ThreePoint(const Row& row, MvxHandle handle, const double* middle, const double* end,
                        std::uint32_t* count, std::uint16_t direction, bool absolute, bool helix,
                        std::uint32_t code) {
  GpHandleBlock* g = nullptr;
  const Call call{handle, middle, end, true, count, count, direction, 0.0};
  if (const MvxErrorCode rc = RunChecks(row, call, g); rc != MVX_SUCCESS) return rc;
  const std::uint32_t n = g->member_count;
  // The absolute circle through three points refreshes the group's command
  // positions first.
  if (absolute && !helix) {
    if (const MvxErrorCode rc = TessaGpReadCmdPositions(*g); rc != MVX_SUCCESS) return rc;
  }
  SegmentGeometry geo;
  geo.axis_count = static_cast<std::uint8_t>(n);
  double end_d[kMaxAxesPerGroup] = {};
  double end_u[kMaxAxesPerGroup] = {};
  double middle_u[kMaxAxesPerGroup] = {};
  for (std::uint32_t i = 0; i < n; ++i) {
    TessaAxRefresh(*g->members[i].axis);
    const double F = Factor(*g, i);
    // The middle point is only range-tested in pulses. It serves to find the circle and does not
    // travel in the request.
    if (!TessaFitsPulseRange(TessaScale(end[i], F)) || !TessaFitsPulseRange(TessaScale(middle[i], F)))
      return MVX_ERR_INVALID_INPUT_PARAM;
    double units = 0.0;
    if (absolute) {
      if (const MvxErrorCode rc = PositionOf(*g, i, units); rc != MVX_SUCCESS) return rc;
    }
    // The circle is solved in user units, because members may have different factors and a circle
    // in user units would then be stretched in pulses. The end is converted to pulses separately
    // for the request. In the relative forms `units` is 0 and the values pass unchanged.
    end_u[i] = end[i] - units;
    middle_u[i] = middle[i] - units;
    if (!ToPulses(end[i], F, units * F, end_d[i])) return MVX_ERR_INVALID_INPUT_PARAM;
    geo.end[i] = TessaRoundPulses(end_d[i]);
  }
  double c[2] = {};
  // Points on one line have no circle: from the start, middle (1, 1) and end (2, 2) fail. An end
  // equal to the start fails as well, so a full circle cannot be asked for this way.
  if (SolveCircleCentre2D(middle_u, end_u, n, g->ref_plane, c) != MVX_SUCCESS) return MVX_ERR_INVALID_INPUT_PARAM;
  // Planes 1 and 2 need member 2. The test follows the solution, so for points on one line the
  // parameter error is answered first.
  if (g->ref_plane >= 1 && g->ref_plane <= 2 && n < 3) return MVX_ERR_INVALID_GROUP_REFERENCE_PLANE;
  const PlaneAxes p = PlaneOf(*g, n);
  double centre_d[kMaxAxesPerGroup] = {};
  std::int32_t centre_p[kMaxAxesPerGroup] = {};
  // The solver returns the centre in plane order, so it must be put back by member: in plane 1,
  // c[0] belongs to member 1 and c[1] to member 2. The third axis keeps a centre of 0.
  centre_d[p.first] = c[0] * Factor(*g, p.first);
  centre_d[p.second] = c[1] * Factor(*g, p.second);
  for (unsigned k : {p.first, p.second}) {
    // Points that are almost on one line give a very distant centre, so the result needs its own
    // range test although the inputs passed theirs.
    if (!TessaFitsPulseRange(centre_d[k])) return MVX_ERR_INVALID_INPUT_PARAM;
    centre_p[k] = TessaRoundPulses(centre_d[k]);
  }
  // The direction argument alone sets the way round; the middle point fixes the circle but not the
  // side from which it is run.
  return FinishPlanar(*g, end_d, centre_d, centre_p, geo, DirectionSignOf(direction), helix, code);
}

// ---- Circles and arcs by angle ----

MvxErrorCode CircleByAngle(const Row& row, MvxHandle handle, const double* centre, double angle,
                           const std::uint32_t* count, std::uint16_t direction, bool absolute) {
  GpHandleBlock* g = nullptr;
  const Call call{handle, centre, nullptr, false, count, nullptr, direction, angle};
  if (const MvxErrorCode rc = RunChecks(row, call, g); rc != MVX_SUCCESS) return rc;
  // The whole value can be used here because the rows of this function compare the whole count,
  // not its low byte.
  const std::uint32_t parts = *count;
  double c[kMaxAxesPerGroup] = {};
  for (std::uint32_t i = 0; i < parts && i < kMaxAxesPerGroup; ++i) {
    c[i] = centre[i];
    if (absolute) {
      double units = 0.0;
      if (const MvxErrorCode rc = PositionOf(*g, i, units); rc != MVX_SUCCESS) return rc;
      c[i] = centre[i] - units;
    }
    // This tests the relative centre in user units; CentreEnd tests it again after scaling to
    // pulses.
    if (!platform::FitsI32(c[i])) return MVX_ERR_INVALID_INPUT_PARAM;
  }
  const PlaneAxes p = PlaneOf(*g, parts);
  const double t = angle / 180.0 * kGeomPi;
  // The start is the origin, so the vector from the centre to the start is the negated centre. It
  // is turned by the angle and added back to the centre. With centre (10, 0) and 90 degrees it is
  // (-10, 0): direction 0 ends at (10, 10), direction 1 at (10, -10). Only this end point goes on,
  // so 450 degrees gives the same move as 90.
  const double u1 = -c[p.first];
  const double u2 = -c[p.second];
  double e[kMaxAxesPerGroup] = {};
  if (direction == 0) {
    e[p.first] = c[p.first] + (u1 * std::cos(t) + u2 * std::sin(t));
    e[p.second] = c[p.second] + (u2 * std::cos(t) - u1 * std::sin(t));
  } else {
    e[p.first] = c[p.first] + (u1 * std::cos(t) - u2 * std::sin(t));
    e[p.second] = c[p.second] + (u1 * std::sin(t) + u2 * std::cos(t));
  }
  // The caller's count is read only here; the move by centre and end may
  // correct its own copy.
  std::uint32_t n = parts;
  // The values are already relative, so the absolute forms also continue as a relative move with
  // the relative control code. The checks run a second time with the stricter row: a count below
  // the member count, accepted earlier, is refused here.
  return CentreEnd(kCircularRow, handle, c, e, &n, direction, false, false, simcard::IOCTL_GP_MOVE_CIRCULAR_REL);
}

// ---- Helices by angle ----

MvxErrorCode HelixByAngle(const Row& row, MvxHandle handle, const double* centre, const double* end_or_angle,
                          std::uint32_t* count, std::uint16_t direction, bool absolute) {
  GpHandleBlock* g = nullptr;
  const Call call{handle, centre, end_or_angle, true, count, count, direction, 0.0};
  if (const MvxErrorCode rc = RunChecks(row, call, g); rc != MVX_SUCCESS) return rc;
  const std::uint32_t n = g->member_count;
  const std::uint32_t parts = *count & 0xFFu;
  const PlaneAxes p = PlaneOf(*g, parts);
  // The checks found both plane entries equal under this same plane, so reading one of them is
  // enough.
  const double angle = end_or_angle[p.first];
  // The angle is tested before it is rounded into the geometry.
  if (!AngleOk(angle)) return MVX_ERR_INVALID_INPUT_PARAM;
  SegmentGeometry geo;
  geo.axis_count = static_cast<std::uint8_t>(n);
  double centre_d[kMaxAxesPerGroup] = {};
  std::int32_t centre_p[kMaxAxesPerGroup] = {};
  // The absolute form reads the first count members; the others stay at 0.
  const std::uint32_t read = absolute ? (parts < n ? parts : n) : n;
  for (std::uint32_t i = 0; i < read; ++i) {
    TessaAxRefresh(*g->members[i].axis);
    const double F = Factor(*g, i);
    double start = 0.0;
    if (absolute) {
      double units = 0.0;
      if (const MvxErrorCode rc = PositionOf(*g, i, units); rc != MVX_SUCCESS) return rc;
      start = units * F;
    }
    // The plane entries hold degrees, not positions, so they are neither scaled nor reduced by the
    // start: 90 is stored as 90 in both until the geometry replaces them with the computed end
    // point. Only the remaining entries are converted to pulses.
    if (i == p.first || i == p.second) {
      geo.end[i] = TessaRoundPulses(angle);
    } else {
      double d = 0.0;
      if (!ToPulses(end_or_angle[i], F, start, d)) return MVX_ERR_INVALID_INPUT_PARAM;
      geo.end[i] = TessaRoundPulses(d);
    }
    if (i < 3) {
      if (!ToPulses(centre[i], F, start, centre_d[i])) return MVX_ERR_INVALID_INPUT_PARAM;
      centre_p[i] = TessaRoundPulses(centre_d[i]);
    }
  }
  double F[kMaxAxesPerGroup];
  Factors(*g, F);
  const int sign = DirectionSignOf(direction);
  // The unrounded angle is passed beside the rounded copy in the geometry, so fractions of a
  // degree are not lost. This call also sets the length the profile needs.
  if (const MvxErrorCode rc = ComputePlanarArcByAngle(F, centre_d, geo, angle, sign, n, g->ref_plane);
      rc != MVX_SUCCESS)
    return rc;
  MoveProfile profile{};
  if (const MvxErrorCode rc = PlanArcProfile(profile, g->profile, geo.length);
      rc != MVX_SUCCESS)
    return rc;
  if (DriveTooFast(*g, profile)) return MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM;
  // Both forms use one control code, since the absolute one has been made relative above.
  return SendPlanar(*g, geo, centre_p, profile, true, simcard::IOCTL_GP_MOVE_HELIX);
}

// ---- 3-D arcs ----

enum class Arc3DForm { kCentreEnd, kNormalAngle, kThreePoint };

// Builds all six spatial moves. What `first` and `second` mean depends on the form: centre and
// end, centre and normal, or middle and end. `angle` matters only with a normal and `turns` only
// with three points; the other callers pass 0.
MvxErrorCode Arc3D(MvxHandle handle, const double* first, const double* second, double angle,
                   std::uint32_t* count, std::uint16_t direction, std::uint16_t turns, Arc3DForm form,
                   bool absolute, std::uint32_t code) {
  GpHandleBlock* g = nullptr;
  const Row& row = form == Arc3DForm::kNormalAngle ? kArc3DVRow : kArc3DRow;
  const Call call{handle, first, second, true, count, count, direction, angle};
  if (const MvxErrorCode rc = RunChecks(row, call, g); rc != MVX_SUCCESS) return rc;
  if (absolute) {
    if (const MvxErrorCode rc = TessaGpReadCmdPositions(*g); rc != MVX_SUCCESS) return rc;
  }
  SegmentGeometry geo;
  geo.axis_count = 3;
  // Pulses relative to the start: the first and second points (centre and
  // end, middle and end, or the centre alone), rounded.
  std::int32_t a[3] = {};
  std::int32_t b[3] = {};
  double normal[3] = {};
  // False only for the relative three-point form, which needs its unrounded user units to solve
  // the circle and is scaled to pulses afterwards.
  const bool convert_now = !(form == Arc3DForm::kThreePoint && !absolute);
  for (std::uint32_t i = 0; i < 3; ++i) {
    TessaAxRefresh(*g->members[i].axis);
    const double F = Factor(*g, i);
    if (form == Arc3DForm::kNormalAngle) {
      if (!std::isfinite(second[i])) return MVX_ERR_INVALID_INPUT_PARAM;
      // The normal is a direction, not a position, so it is neither scaled nor made relative to
      // the start.
      normal[i] = second[i];
    }
    if (!convert_now) {
      if (!std::isfinite(first[i]) || !std::isfinite(second[i])) return MVX_ERR_INVALID_INPUT_PARAM;
      continue;
    }
    const double pa = TessaScale(first[i], F);
    const double pb = form == Arc3DForm::kNormalAngle ? 0.0 : TessaScale(second[i], F);
    if (!TessaFitsPulseRange(pa) || !TessaFitsPulseRange(pb)) return MVX_ERR_INVALID_INPUT_PARAM;
    // 64 bits wide, because the difference of two 32-bit positions can need 33; the range is
    // tested before the result is narrowed.
    std::int64_t start = 0;
    if (absolute) {
      double units = 0.0;
      if (const MvxErrorCode rc = PositionOf(*g, i, units); rc != MVX_SUCCESS) return rc;
      // Unlike in the planar moves, the start is cut to whole pulses before it is subtracted: from
      // 4000.9, a target of 10000 travels as 6000. The same value replaces the group's stored
      // command position, and stays there even if a later step fails.
      const std::int32_t s = TessaTrunc(units * F);
      g->cmd_positions[i] = s;
      start = s;
    }
    const std::int64_t ra = TessaRoundPulses(pa) - start;
    const std::int64_t rb = form == Arc3DForm::kNormalAngle ? 0 : TessaRoundPulses(pb) - start;
    if (!TessaFitsPulseRange(static_cast<double>(ra)) || !TessaFitsPulseRange(static_cast<double>(rb)))
      return MVX_ERR_INVALID_INPUT_PARAM;
    a[i] = static_cast<std::int32_t>(ra);
    b[i] = static_cast<std::int32_t>(rb);
  }
  const int sign = DirectionSignOf(direction);
  MoveProfile profile{};
  MvxErrorCode rc = MVX_SUCCESS;
  switch (form) {
    case Arc3DForm::kCentreEnd:
      for (int i = 0; i < 3; ++i) {
        geo.centre[i] = a[i];
        geo.end[i] = b[i];
      }
      // The normal comes first because the sweep is measured about it. Centre and end must define
      // a plane: centre (5, 0, 0) with end (10, 0, 0) lies straight across from the start, fits
      // endless planes and is refused.
      rc = ComputeArcNormal(geo, sign);
      if (rc == MVX_SUCCESS) rc = PlanArc3D(profile, geo, sign, g->profile);
      break;
    case Arc3DForm::kNormalAngle:
      for (int i = 0; i < 3; ++i) geo.centre[i] = a[i];
      // Computes the end point from the angle, so no end is filled in beforehand. As the plane is
      // given by the normal, a half turn is possible here, and only the profile remains to be
      // planned.
      rc = ComputeArcByNormalAndAngle(geo, normal, sign, angle);
      if (rc == MVX_SUCCESS) rc = PlanArc3DV(profile, geo, g->profile);
      break;
    case Arc3DForm::kThreePoint: {
      const double origin[3] = {0.0, 0.0, 0.0};
      double m[3];
      double e[3];
      double c[3];
      for (int i = 0; i < 3; ++i) {
        // The absolute form takes the rounded, relative pulses from the loop above; the relative
        // form takes the caller's values, whose pulse range is tested only after the circle is
        // solved.
        m[i] = absolute ? a[i] : first[i];
        e[i] = absolute ? b[i] : second[i];
      }
      // The absolute form solves the circle in pulses, the relative one in
      // user units.
      if (!SolveCircleCentre3D(origin, m, e, c)) return MVX_ERR_3P_ARC_NO_CENTER;
      for (std::uint32_t i = 0; i < 3; ++i) {
        if (absolute) {
          // The centre is a computed value and can lie far outside the range of the points that
          // gave it, so it is tested before rounding.
          if (!TessaFitsPulseRange(c[i])) return MVX_ERR_INVALID_INPUT_PARAM;
          geo.end[i] = b[i];
          geo.centre[i] = TessaRoundPulses(c[i]);
          continue;
        }
        const double F = Factor(*g, i);
        const double pe = TessaScale(e[i], F);
        const double pc = TessaScale(c[i], F);
        if (!TessaFitsPulseRange(pe) || !TessaFitsPulseRange(pc)) return MVX_ERR_INVALID_INPUT_PARAM;
        geo.end[i] = TessaRoundPulses(pe);
        geo.centre[i] = TessaRoundPulses(pc);
      }
      // From here on the middle point plays no part: the normal follows from centre, end and
      // direction. Start and end opposite each other are therefore refused in this form too.
      rc = ComputeArcNormal(geo, sign);
      if (rc == MVX_SUCCESS) rc = PlanArc3DTurns(profile, geo, sign, g->profile, turns);
      break;
    }
  }
  if (rc != MVX_SUCCESS) return rc;
  simcard::Gp3DArcRequest r{};
  for (int i = 0; i < 3; ++i) {
    r.end[i] = geo.end[i];
    r.center[i] = geo.centre[i];
    // For spatial arcs the ratio entries hold the unit normal, not member ratios, which is why
    // FinishPlanar's ratio limit has no counterpart here.
    r.normal[i] = geo.ratio[i];
  }
  TessaFillProfileWords(r, profile);
  // This request takes the direction byte as it is, 1 or 0xFF, where the planar ones take a signed
  // value.
  r.direction = geo.direction_sign;
  r.radius = geo.radius;
  r.axis_count = 3;
  r.inverse_radius = geo.inverse_radius;
  r.arc_length = static_cast<std::int32_t>(geo.length);
  // The request is already filled but not yet sent, so a refusal here moves nothing.
  if (DriveTooFast(*g, profile)) return MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM;
  return GpRequest(*g, code, r);
}

}  // namespace
}  // namespace tessa

using tessa::Arc3DForm;
using tessa::TessaExport;
namespace cc = simcard;

// The exports hold no logic of their own. Each one fixes a row or form, the absolute and helix
// flags and, where its builder takes one, the control code, and runs the builder inside
// TessaExport. A change to the checks or the conversion belongs in the rows and builders above.
MVX_BEGIN_C

MvxErrorCode Mvx_GpMoveCircularRel(MvxHandle group, const double* centre, const double* end, uint32_t* count,
                                   uint16_t direction) {
  return TessaExport([&] {
    return tessa::CentreEnd(tessa::kCircularRow, group, centre, end, count, direction, false, false,
                            cc::IOCTL_GP_MOVE_CIRCULAR_REL);
  });
}

// Shares its row with the relative form but has its own control code. The end and centre it sends
// are nevertheless relative to the start.
MvxErrorCode Mvx_GpMoveCircularAbs(MvxHandle group, const double* centre, const double* end, uint32_t* count,
                                   uint16_t direction) {
  return TessaExport([&] {
    return tessa::CentreEnd(tessa::kCircularRow, group, centre, end, count, direction, true, false,
                            cc::IOCTL_GP_MOVE_CIRCULAR_ABS);
  });
}

// The angle is a whole number of degrees from 0 to 65535. It can be neither negative nor a NaN, so
// the row has no angle check.
MvxErrorCode Mvx_GpMoveCircularRel_Angle(MvxHandle group, const double* centre, uint16_t angle,
                                         const uint32_t* count, uint16_t direction) {
  return TessaExport([&] {
    return tessa::CircleByAngle(tessa::kCircularRelAngleRow, group, centre, angle, count, direction, false);
  });
}

MvxErrorCode Mvx_GpMoveCircularAbs_Angle(MvxHandle group, const double* centre, uint16_t angle,
                                         const uint32_t* count, uint16_t direction) {
  return TessaExport([&] {
    return tessa::CircleByAngle(tessa::kCircularAbsAngleRow, group, centre, angle, count, direction, true);
  });
}

// Takes fractions of a degree, and so uses the row with the angle check; the absolute form below
// shares that row.
MvxErrorCode Mvx_GpMoveArcRel_Angle(MvxHandle group, const double* centre, double angle, const uint32_t* count,
                                    uint16_t direction) {
  return TessaExport(
      [&] { return tessa::CircleByAngle(tessa::kArcAngleRow, group, centre, angle, count, direction, false); });
}

MvxErrorCode Mvx_GpMoveArcAbs_Angle(MvxHandle group, const double* centre, double angle, const uint32_t* count,
                                    uint16_t direction) {
  return TessaExport(
      [&] { return tessa::CircleByAngle(tessa::kArcAngleRow, group, centre, angle, count, direction, true); });
}

MvxErrorCode Mvx_GpMoveCircularRel_3P(MvxHandle group, const double* middle, const double* end, uint32_t* count,
                                      uint16_t direction) {
  return TessaExport([&] {
    return tessa::ThreePoint(tessa::kCircularRow, group, middle, end, count, direction, false, false,
                             cc::IOCTL_GP_MOVE_CIRCULAR_REL);
  });
}

// Uses the relative control code, unlike the absolute move by centre and end, and a row of its own
// that tests the token before the feature.
MvxErrorCode Mvx_GpMoveCircularAbs_3P(MvxHandle group, const double* middle, const double* end, uint32_t* count,
                                      uint16_t direction) {
  return TessaExport([&] {
    return tessa::ThreePoint(tessa::kCircularAbs3PRow, group, middle, end, count, direction, true, false,
                             cc::IOCTL_GP_MOVE_CIRCULAR_REL);
  });
}

MvxErrorCode Mvx_GpMoveHelixRel(MvxHandle group, const double* centre, const double* end, uint32_t* count,
                                uint16_t direction) {
  return TessaExport([&] {
    return tessa::CentreEnd(tessa::kHelixRelRow, group, centre, end, count, direction, false, true,
                            cc::IOCTL_GP_MOVE_HELIX);
  });
}

MvxErrorCode Mvx_GpMoveHelixAbs(MvxHandle group, const double* centre, const double* end, uint32_t* count,
                                uint16_t direction) {
  return TessaExport([&] {
    return tessa::CentreEnd(tessa::kHelixAbsRow, group, centre, end, count, direction, true, true,
                            cc::IOCTL_GP_MOVE_HELIX);
  });
}

MvxErrorCode Mvx_GpMoveHelixRel_Angle(MvxHandle group, const double* centre, const double* end_or_angle,
                                      uint32_t* count, uint16_t direction) {
  return TessaExport([&] {
    return tessa::HelixByAngle(tessa::kHelixRelAngleRow, group, centre, end_or_angle, count, direction, false);
  });
}

MvxErrorCode Mvx_GpMoveHelixAbs_Angle(MvxHandle group, const double* centre, const double* end_or_angle,
                                      uint32_t* count, uint16_t direction) {
  return TessaExport([&] {
    return tessa::HelixByAngle(tessa::kHelixAbsAngleRow, group, centre, end_or_angle, count, direction, true);
  });
}

MvxErrorCode Mvx_GpMoveHelixRel_3P(MvxHandle group, const double* middle, const double* end, uint32_t* count,
                                   uint16_t direction) {
  return TessaExport([&] {
    return tessa::ThreePoint(tessa::kHelixRel3PRow, group, middle, end, count, direction, false, true,
                             cc::IOCTL_GP_MOVE_HELIX);
  });
}

MvxErrorCode Mvx_GpMoveHelixAbs_3P(MvxHandle group, const double* middle, const double* end, uint32_t* count,
                                   uint16_t direction) {
  return TessaExport([&] {
    return tessa::ThreePoint(tessa::kHelixAbs3PRow, group, middle, end, count, direction, true, true,
                             cc::IOCTL_GP_MOVE_HELIX);
  });
}

MvxErrorCode Mvx_GpMove3DArcAbs(MvxHandle group, const double* centre, const double* end, uint32_t* count,
                                uint16_t direction) {
  return TessaExport([&] {
    return tessa::Arc3D(group, centre, end, 0.0, count, direction, 0, Arc3DForm::kCentreEnd, true,
                        cc::IOCTL_GP_MOVE_3D_ARC_ABS);
  });
}

MvxErrorCode Mvx_GpMove3DArcRel(MvxHandle group, const double* centre, const double* end, uint32_t* count,
                                uint16_t direction) {
  return TessaExport([&] {
    return tessa::Arc3D(group, centre, end, 0.0, count, direction, 0, Arc3DForm::kCentreEnd, false,
                        cc::IOCTL_GP_MOVE_3D_ARC_REL);
  });
}

MvxErrorCode Mvx_GpMove3DArcAbs_V(MvxHandle group, const double* centre, const double* normal, double angle,
                                  uint32_t* count, uint16_t direction) {
  return TessaExport([&] {
    return tessa::Arc3D(group, centre, normal, angle, count, direction, 0, Arc3DForm::kNormalAngle, true,
                        cc::IOCTL_GP_MOVE_3D_ARC_ABS_V);
  });
}

MvxErrorCode Mvx_GpMove3DArcRel_V(MvxHandle group, const double* centre, const double* normal, double angle,
                                  uint32_t* count, uint16_t direction) {
  return TessaExport([&] {
    return tessa::Arc3D(group, centre, normal, angle, count, direction, 0, Arc3DForm::kNormalAngle, false,
                        cc::IOCTL_GP_MOVE_3D_ARC_REL_V);
  });
}

// `turns` reaches the sweep computation only through the three-point forms. The control code is
// the one used by the absolute arc by centre and end, since the request has the same layout once
// the centre is known.
MvxErrorCode Mvx_GpMove3DArcAbs_3P(MvxHandle group, const double* middle, const double* end, uint32_t* count,
                                   uint16_t direction, uint16_t turns) {
  return TessaExport([&] {
    return tessa::Arc3D(group, middle, end, 0.0, count, direction, turns, Arc3DForm::kThreePoint, true,
                        cc::IOCTL_GP_MOVE_3D_ARC_ABS);
  });
}

MvxErrorCode Mvx_GpMove3DArcRel_3P(MvxHandle group, const double* middle, const double* end, uint32_t* count,
                                   uint16_t direction, uint16_t turns) {
  return TessaExport([&] {
    return tessa::Arc3D(group, middle, end, 0.0, count, direction, turns, Arc3DForm::kThreePoint, false,
                        cc::IOCTL_GP_MOVE_3D_ARC_REL);
  });
}

MVX_END_C
