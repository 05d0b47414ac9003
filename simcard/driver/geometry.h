#pragma once
// Arc geometry of group moves and path segments: planar arcs and helices
// (by centre and end, by centre and angle, through three points, the robot
// variant), spatial arcs (normal, sweep, circle through three points, arc
// by normal and angle) and the small vector helpers they are built from.
//
// Pure functions: positions are relative to the start of the segment (the
// origin of every computation); what they need of a group (its members'
// pulses-per-unit factors, its member count, its reference plane and its
// profile set) comes in as plain arguments. Each routine stops at its first
// error; what it already stored in the geometry stays there and the caller
// discards the geometry.
//
// Direction signs: +1 for direction 0 (clockwise in a plane, first plane
// axis as abscissa), -1 for direction 1; stored as the byte 1 or 0xFF. In
// space an arc always turns counter-clockwise about its unit normal;
// direction 1 reverses the normal.
#include <cstdint>

#include "simcard/driver/units.h"

namespace tessa {

inline constexpr double kGeomPi = 3.141592653589793;
inline constexpr double kGeomTwoPi = 6.283185307179586;

// The working record of one segment, zero-filled before use. A straight
// move fills the axis count, the end entries (the member distances), the
// length and the ratios; arcs add the rest.
struct SegmentGeometry {
  float radius = 0.0f;            // pulses (of the first plane axis for planar arcs)
  double inverse_radius = 0.0;
  std::uint8_t direction_sign = 0;  // 1 or 0xFF
  std::uint8_t axis_count = 0;
  std::int32_t end[8] = {};       // pulses, relative to the start, by member
  std::int32_t centre[3] = {};    // members 0 to 2 (planar) or x, y, z (spatial)
  std::uint32_t length = 0;       // arc length (or a line's path length), pulses
  float ratio[8] = {};            // planar: per-member ratios; spatial: the unit normal
};

// The direction byte of a sign (+1: 1, anything else: 0xFF) and back.
inline std::uint8_t DirectionSignByte(int sign) { return sign == 1 ? 1 : 0xFF; }
inline int DirectionSignOf(std::uint16_t direction) { return direction == 0 ? 1 : -1; }

// The reference-plane table: the members that form the plane of a planar
// arc and the third (helix) axis.
struct PlaneAxes {
  unsigned first;
  unsigned second;
  unsigned third;
};
inline constexpr PlaneAxes kReferencePlanes[3] = {{0, 1, 2}, {1, 2, 0}, {0, 2, 1}};
// A plane above 2 reads as plane 0.
PlaneAxes ReferencePlaneAxes(unsigned plane);

// ---- Vector helpers (doubles, n components) ----
double VecDot(const double* a, const double* b, unsigned n);
void VecScale(const double* a, double k, unsigned n, double* out);
void VecCross(const double a[3], const double b[3], double out[3]);
void VecAdd(const double* a, const double* b, unsigned n, double* out);
void VecCopy(double* destination, const double* source, unsigned n);
// Rodrigues' rotation of v about the unit axis k by t radians,
// counter-clockwise: v cos t + (k x v) sin t + k (k . v)(1 - cos t).
void RotateAboutAxis(const double v[3], const double k[3], double t, double out[3]);

// ---- Planar arcs ----

// Sweep of an arc in user units relative to the start: the radius of the
// end about the centre and the sweep angle (a full turn for an end at the
// start).
void ComputePlanarSweep(const double end[2], const double centre[2], int sign, double& end_radius, double& sweep);

// Arc or helix by centre and end. `end` and `centre` hold pulses relative
// to the start by member (the geometry's end holds the same end values
// rounded, and its axis count is set); an end more than 2 pulses off the
// circle of the start is moved onto it, in `end` and in the geometry.
std::uint32_t ComputePlanarArc(const double* unit_factors, unsigned member_count, double* end, const double* centre,
                               SegmentGeometry& geometry, int sign, unsigned reference_plane);

// Arc or helix by centre and sweep angle in degrees. The geometry's two
// plane-axis end entries hold the angle on entry (rounded, both the same)
// and receive the computed end point; its other end entries hold the
// rounded end values.
std::uint32_t ComputePlanarArcByAngle(const double* unit_factors, const double* centre, SegmentGeometry& geometry,
                                      double angle_degrees, int sign, unsigned axis_count,
                                      unsigned reference_plane);

// Centre of the circle through the start, `middle` and `end` (relative to
// the start, by member) in the plane: 0 or 0x80000009 (on one line).
std::uint32_t SolveCircleCentre2D(const double* middle, const double* end, unsigned member_count,
                                  unsigned reference_plane, double centre[2]);

// Radius and sweep from integer plane components, in single precision.
void ArcRadiusAndAngle2D(const std::int32_t end[2], const std::int32_t centre[2], int sign, float& radius,
                         double& sweep);
// The radius tolerance of robot arcs: radius / 500, at least 2, at most 200.
double ArcRadiusTolerance(double radius);
// Planar arc of robot world coordinates (end and centre in the geometry).
std::uint32_t ComputeRobotPlanarArc(const double* unit_factors, SegmentGeometry& geometry, int sign,
                                    unsigned reference_plane);

// The profile of an arc: the group's profile set fitted to the arc length,
// S-curve jerks for a jerk mode other than 0, else jerk words 0.
std::uint32_t PlanArcProfile(MoveProfile& profile, const ProfileSet& set, std::uint32_t length);

// Arc preparation of a group's circular or helix move: the geometry by
// centre and end, then the profile over the arc length.
std::uint32_t TessaGpPrepareArc(MoveProfile& profile, const ProfileSet& set, const double* unit_factors,
                                unsigned member_count, double* end, const double* centre, SegmentGeometry& geometry,
                                int sign, unsigned reference_plane);

// ---- Spatial arcs ----

// Unit normal from the geometry's centre and end into ratios 0 to 2:
// 0 or 0x8000007C (end at the start, or start and end opposite).
std::uint32_t ComputeArcNormal(SegmentGeometry& geometry, int sign);
// Radius |E - C| and the sweep from start to end about the normal.
void ArcRadiusAndAngle3D(const std::int32_t end[3], const std::int32_t centre[3], int sign, double& radius,
                         double& sweep);
// Radius, inverse radius, direction and length of an arc by centre and end.
std::uint32_t ComputeArcSweep3D(SegmentGeometry& geometry, int sign);
std::uint32_t ComputeArcSweep3DTurns(SegmentGeometry& geometry, int sign, unsigned turns);
// Centre of the circle through three points; false when they are on one
// line (or coincide).
bool SolveCircleCentre3D(const double p0[3], const double p1[3], const double p2[3], double centre[3]);
// Arc about the geometry's centre in the plane perpendicular to `normal`,
// sweeping `angle_degrees`; computes the end point.
std::uint32_t ComputeArcByNormalAndAngle(SegmentGeometry& geometry, const double normal[3], int sign,
                                         double angle_degrees);
// Sweep plus the planned profile over the arc length.
std::uint32_t PlanArc3D(MoveProfile& profile, SegmentGeometry& geometry, int sign, const ProfileSet& set);
std::uint32_t PlanArc3DTurns(MoveProfile& profile, SegmentGeometry& geometry, int sign, const ProfileSet& set,
                             unsigned turns);
// The profile alone, over the geometry's length (arcs by normal and angle).
std::uint32_t PlanArc3DV(MoveProfile& profile, const SegmentGeometry& geometry, const ProfileSet& set);
// Check and normal of a spatial arc path segment by centre and end.
std::uint32_t CheckArc3DSegment(SegmentGeometry& geometry, int sign, const ProfileSet& set);

}  // namespace tessa
