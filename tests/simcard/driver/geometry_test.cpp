// The arc geometry on its own: the worked examples of planar, robot and
// spatial arcs, the corrections, and each refusal.
#include "simcard/driver/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mvx/error_codes.h"

namespace tessa {
namespace {

constexpr std::uint32_t kOk = MVX_SUCCESS;
// One pulse per unit on each member, so the expected numbers are plain pulses.
constexpr double kOnes[8] = {1, 1, 1, 1, 1, 1, 1, 1};

// The geometry as a move prepares it: ends rounded, axis count set.
SegmentGeometry Prepared(const double* end, unsigned n) {
  // Rounding goes into g.end alone. The caller's unrounded ends are passed to the arc functions
  // beside it, and entries past n keep their defaults.
  SegmentGeometry g;
  g.axis_count = static_cast<std::uint8_t>(n);
  for (unsigned i = 0; i < n; ++i) g.end[i] = static_cast<std::int32_t>(std::lround(end[i]));
  return g;
}

// ---- Planar arcs ----

TEST(PlanarArc, HalfCircleByCentreAndEnd) {
  double end[2] = {20, 0};
  const double centre[2] = {10, 0};
  SegmentGeometry g = Prepared(end, 2);
  // The start is the origin and both points are offsets from it. The radius is 10 and half the
  // circle is 31.4 pulses, rounded to 31.
  ASSERT_EQ(ComputePlanarArc(kOnes, 2, end, centre, g, 1, 0), kOk);
  EXPECT_EQ(g.radius, 10.0f);
  EXPECT_EQ(g.length, 31u);
  EXPECT_EQ(g.end[0], 20);
  EXPECT_EQ(g.end[1], 0);
  EXPECT_EQ(g.direction_sign, 1);
  EXPECT_EQ(g.inverse_radius, 0.1);
  EXPECT_EQ(g.ratio[0], 1.0f);
  EXPECT_EQ(g.ratio[1], 1.0f);
}

TEST(PlanarArc, AnEndOffTheCircleByMoreThanTwoPulsesIsMovedOntoIt) {
  struct Case {
    double end_x;
    std::int32_t sent_x;
  };
  // The radius is 1000 about x = 1000, so 2003 and 1997 lie 3 pulses off and go back to 2000,
  // while 2002 and 1998 lie 2 off and stay as given.
  for (const Case& c : {Case{2003, 2000}, Case{2002, 2002}, Case{1997, 2000}, Case{1998, 1998}}) {
    double end[2] = {c.end_x, 0};
    const double centre[2] = {1000, 0};
    SegmentGeometry g = Prepared(end, 2);
    ASSERT_EQ(ComputePlanarArc(kOnes, 2, end, centre, g, -1, 0), kOk) << c.end_x;
    EXPECT_EQ(g.end[0], c.sent_x) << c.end_x;
    EXPECT_EQ(g.end[1], 0) << c.end_x;
    // The radius is the distance from start to centre, so an end that is off the circle changes
    // neither it nor the half circle of 3141.6 pulses.
    EXPECT_EQ(g.radius, 1000.0f);
    EXPECT_EQ(g.length, 3142u);
  }
}

TEST(PlanarArc, SweepFollowsTheDirection) {
  // A quarter clockwise, three quarters counter-clockwise.
  double end[2] = {10, 10};
  const double centre[2] = {10, 0};
  SegmentGeometry g = Prepared(end, 2);
  ASSERT_EQ(ComputePlanarArc(kOnes, 2, end, centre, g, 1, 0), kOk);
  // A quarter of the circle of radius 10 is 15.7 pulses, and the other way round is 47.1.
  EXPECT_EQ(g.length, 16u);
  g = Prepared(end, 2);
  ASSERT_EQ(ComputePlanarArc(kOnes, 2, end, centre, g, -1, 0), kOk);
  EXPECT_EQ(g.length, 47u);
  // The sign -1 is held as the byte 0xFF.
  EXPECT_EQ(g.direction_sign, 0xFF);
  // An end at the start is a full circle.
  double start[2] = {0.4, -0.3};
  // Both coordinates round to 0, so the rounded end falls on the start. That counts as one whole
  // turn of 62.8 pulses, not as an empty move.
  g = Prepared(start, 2);
  ASSERT_EQ(ComputePlanarArc(kOnes, 2, start, centre, g, 1, 0), kOk);
  EXPECT_EQ(g.length, 63u);
}

TEST(PlanarArc, HelixRatiosAndUnitFactors) {
  // Plane 2: members 0 and 2; member 1 rises; unit factors 100, 50, 200.
  const double F[3] = {100, 50, 200};
  double end[3] = {2000, 3000, 0};
  const double centre[3] = {1000, 0, 0};
  SegmentGeometry g = Prepared(end, 3);
  // The first plane member sets the scale: 1000 pulses at 100 per unit are 10 units, and the other
  // plane member needs 200 / 100 = 2 pulses for each of its pulses. The rising member's ratio is
  // its travel over the rounded path length, 3000 / 3142.
  ASSERT_EQ(ComputePlanarArc(F, 3, end, centre, g, 1, 2), kOk);
  EXPECT_EQ(g.radius, 1000.0f);  // 10 units of member 0
  EXPECT_EQ(g.ratio[0], 1.0f);
  EXPECT_EQ(g.ratio[2], 2.0f);
  EXPECT_EQ(g.length, 3142u);
  EXPECT_EQ(g.ratio[1], static_cast<float>(3000 / 3142.0));
}

// Each row breaks one condition. Planes 1 and 2 use member 2, which two members don't have. The
// plane ratio is 1001 / 1. The helix rises 31500 over a path of 31, about 1016. In the last row
// the radius is 10 * 3e8 pulses, and half that circle, about 9.4e9, doesn't fit in 32 bits.
TEST(PlanarArc, Refusals) {
  const double centre[3] = {10, 0, 0};
  struct Case {
    const char* name;
    double F[3];
    unsigned members;
    unsigned plane;
    double end[3];
    unsigned axis_count;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"plane 1 on two members", {1, 1, 1}, 2, 1, {20, 0, 0}, 2, MVX_ERR_INVALID_GROUP_REFERENCE_PLANE},
      {"plane 2 on two members", {1, 1, 1}, 2, 2, {20, 0, 0}, 2, MVX_ERR_INVALID_GROUP_REFERENCE_PLANE},
      {"second plane ratio above 1000", {1, 1001, 1}, 2, 0, {20, 0, 0}, 2, MVX_ERR_INVALID_INTERP_MAP_FOR_AXIS},
      {"helix ratio above 1000", {1, 1, 1}, 3, 0, {20, 0, 31500}, 3, MVX_ERR_INVALID_INTERP_MAP_FOR_AXIS},
      {"radius 0", {1, 1, 1}, 2, 0, {20, 0, 0}, 2, MVX_ERR_INVALID_RADIUS_IN_GROUP},
      {"length above the range", {3e8, 3e8, 1}, 2, 0, {20 * 3e8, 0, 0}, 2, MVX_ERR_INVALID_INPUT_PARAM},
  };
  for (const Case& c : cases) {
    double end[3] = {c.end[0], c.end[1], c.end[2]};
    double zero[3] = {0, 0, 0};
    // The centre is scaled by the first factor, so it stays 10 units away whatever the row's
    // factors are. The radius row replaces it with the start itself.
    double scaled[3] = {centre[0] * c.F[0], 0, 0};
    SegmentGeometry g = Prepared(end, c.axis_count);
    const bool zero_radius = c.code == MVX_ERR_INVALID_RADIUS_IN_GROUP;
    EXPECT_EQ(ComputePlanarArc(c.F, c.members, end, zero_radius ? zero : scaled, g, 1, c.plane), c.code) << c.name;
  }
}

TEST(PlanarArcByAngle, EndPointsAndRefusals) {
  const double centre[2] = {10, 0};
  SegmentGeometry g;
  g.axis_count = 2;
  // On entry the plane entries carry the angle in degrees, and the call replaces them with the end
  // point. A quarter turn clockwise about (10, 0) takes the start to (10, 10), the reverse to (10,
  // -10).
  g.end[0] = g.end[1] = 90;
  ASSERT_EQ(ComputePlanarArcByAngle(kOnes, centre, g, 90.0, 1, 2, 0), kOk);
  EXPECT_EQ(g.end[0], 10);
  EXPECT_EQ(g.end[1], 10);
  EXPECT_EQ(g.length, 16u);
  EXPECT_EQ(g.direction_sign, 1);
  g = SegmentGeometry{};
  g.end[0] = g.end[1] = 90;
  ASSERT_EQ(ComputePlanarArcByAngle(kOnes, centre, g, 90.0, -1, 2, 0), kOk);
  EXPECT_EQ(g.end[0], 10);
  EXPECT_EQ(g.end[1], -10);

  g = SegmentGeometry{};
  g.end[0] = 90;
  // The two plane entries must agree, so 90 beside 91 is refused although the angle argument is
  // valid.
  g.end[1] = 91;
  EXPECT_EQ(ComputePlanarArcByAngle(kOnes, centre, g, 90.0, 1, 2, 0), MVX_ERR_INVALID_INPUT_PARAM);
  g = SegmentGeometry{};
  // An angle of 0 is not read as a full circle. Both 0 and a value that is not a number get the
  // radius code.
  EXPECT_EQ(ComputePlanarArcByAngle(kOnes, centre, g, 0.0, 1, 2, 0), MVX_ERR_INVALID_RADIUS_IN_GROUP);
  EXPECT_EQ(ComputePlanarArcByAngle(kOnes, centre, g, std::nan(""), 1, 2, 0), MVX_ERR_INVALID_RADIUS_IN_GROUP);

  // A helix by angle on plane 1: members 1 and 2 turn, member 0 rises.
  const double c3[3] = {0, 0, 1000};
  g = SegmentGeometry{};
  g.axis_count = 3;
  // The entry outside the plane is not an angle but the rise in pulses, and it goes into the ratio
  // as 500 / 3142. Half a turn about 1000 on member 2 ends at 2000.
  g.end[0] = 500;
  g.end[1] = g.end[2] = 180;
  ASSERT_EQ(ComputePlanarArcByAngle(kOnes, c3, g, 180.0, 1, 3, 1), kOk);
  EXPECT_EQ(g.end[1], 0);
  EXPECT_EQ(g.end[2], 2000);
  EXPECT_EQ(g.length, 3142u);
  EXPECT_EQ(g.ratio[0], static_cast<float>(500 / 3142.0));
  EXPECT_EQ(g.axis_count, 3);
}

TEST(CircleCentre2D, ThroughThreePoints) {
  double centre[2] = {};
  const double middle[2] = {10, 10};
  const double end[2] = {20, 0};
  // The third point is the start at the origin. (0, 0), (10, 10) and (20, 0) are each 10 away from
  // (10, 0).
  ASSERT_EQ(SolveCircleCentre2D(middle, end, 2, 0, centre), kOk);
  EXPECT_EQ(centre[0], 10.0);
  EXPECT_EQ(centre[1], 0.0);
  const double on_line[2] = {10, 0};
  // A middle point on the chord leaves no circle to solve.
  EXPECT_EQ(SolveCircleCentre2D(on_line, end, 2, 0, centre), MVX_ERR_INVALID_INPUT_PARAM);
  // Three members follow the reference plane (plane 2: members 0 and 2).
  const double m3[3] = {10, 99, 10};
  const double e3[3] = {20, 7, 0};
  // Member 1 holds 99 and 7, which must not reach the result.
  ASSERT_EQ(SolveCircleCentre2D(m3, e3, 3, 2, centre), kOk);
  EXPECT_EQ(centre[0], 10.0);
  EXPECT_EQ(centre[1], 0.0);
  // Two members always take members 0 and 1.
  ASSERT_EQ(SolveCircleCentre2D(middle, end, 2, 1, centre), kOk);
  EXPECT_EQ(centre[0], 10.0);
}

TEST(RobotArc, ToleranceAndRadiusCheck) {
  // These values fit 0.2 percent of the radius held between 2 and 200: 100 would give 0.2 and is
  // raised to 2, 50000 gives 100, and 1000000 would give 2000 and is cut to 200.
  EXPECT_EQ(ArcRadiusTolerance(100), 2.0);
  EXPECT_EQ(ArcRadiusTolerance(50000), 100.0);
  EXPECT_EQ(ArcRadiusTolerance(1000000), 200.0);

  SegmentGeometry g;
  g.axis_count = 3;
  g.end[0] = 20000;
  g.end[2] = 1;
  g.centre[0] = 10000;
  // Here the centre comes in through the geometry and is not a separate argument. The offset of 1
  // on member 2 is within the tolerance of 20, so it is carried as a ratio over the length 31416.
  ASSERT_EQ(ComputeRobotPlanarArc(kOnes, g, 1, 0), kOk);
  EXPECT_EQ(g.radius, 10000.0f);
  EXPECT_EQ(g.length, 31416u);
  EXPECT_EQ(g.ratio[2], static_cast<float>(1 / 31416.0));
  // The end 25 pulses off the circle of radius 10000 (tolerance 20).
  g.end[0] = 20025;
  // Unlike the planar arc, the robot arc refuses such an end and doesn't move it onto the circle.
  EXPECT_EQ(ComputeRobotPlanarArc(kOnes, g, 1, 0), MVX_ERR_INVALID_RADIUS_IN_ROBOT);
  // An out-of-plane offset above the tolerance.
  g.end[0] = 20000;
  g.end[2] = 21;
  EXPECT_EQ(ComputeRobotPlanarArc(kOnes, g, 1, 0), MVX_ERR_INVALID_RADIUS_IN_ROBOT);
}

// ---- Spatial arcs ----

SegmentGeometry Spatial(std::int32_t ex, std::int32_t ey, std::int32_t ez, std::int32_t cx, std::int32_t cy,
                        std::int32_t cz) {
  SegmentGeometry g;
  // End and centre are offsets from the start, which is the origin.
  g.axis_count = 3;
  g.end[0] = ex;
  g.end[1] = ey;
  g.end[2] = ez;
  g.centre[0] = cx;
  g.centre[1] = cy;
  g.centre[2] = cz;
  return g;
}

ProfileSet Set() {
  ProfileSet s;
  s.vel_low = 1000;
  s.vel_high = 20000;
  s.acc = 200000;
  s.dec = 200000;
  return s;
}

TEST(SpatialArc, QuarterAndThreeQuarters) {
  for (int sign : {1, -1}) {
    SegmentGeometry g = Spatial(5000, 5000, 0, 5000, 0, 0);
    // The normal must come first, since the plan works on the geometry it fills. For a spatial arc
    // `ratio` holds the unit normal, not speed ratios.
    ASSERT_EQ(ComputeArcNormal(g, sign), kOk);
    EXPECT_EQ(g.ratio[0], 0.0f);
    EXPECT_EQ(g.ratio[1], 0.0f);
    EXPECT_EQ(g.ratio[2], sign == 1 ? -1.0f : 1.0f);
    MoveProfile p{};
    ASSERT_EQ(PlanArc3D(p, g, sign, Set()), kOk);
    EXPECT_EQ(g.radius, 5000.0f);
    // Sign 1 takes the short way, a quarter of the circle of radius 5000 or 7854 pulses, with the
    // normal along -z. Sign -1 flips the normal and takes the remaining 23562.
    EXPECT_EQ(g.length, sign == 1 ? 7854u : 23562u);
    EXPECT_EQ(g.direction_sign, sign == 1 ? 1 : 0xFF);
    EXPECT_EQ(p.start_vel, 1000);
    EXPECT_EQ(p.acc_jerk, 0);
  }
}

TEST(SpatialArc, Refusals) {
  struct Case {
    const char* name;
    SegmentGeometry g;
    std::uint32_t normal;
    std::uint32_t sweep;
  };
  // The first code is for the normal, the second for the plan, which runs only when the normal was
  // accepted. An end at the start or opposite it lies on one line with the centre, so no single
  // plane is defined. At radius 5000 the limit for the end lies between 4 and 5 pulses.
  const Case cases[] = {
      {"end at the start", Spatial(0, 0, 0, 5000, 0, 0), MVX_ERR_INVALID_NORMAL_VECTOR_SETTING, 0},
      {"end opposite the start", Spatial(10000, 0, 0, 5000, 0, 0), MVX_ERR_INVALID_NORMAL_VECTOR_SETTING, 0},
      {"start, centre and end on one line", Spatial(0, 10, 0, 0, 5, 0), MVX_ERR_INVALID_NORMAL_VECTOR_SETTING, 0},
      {"end 4 off the circle", Spatial(5000, 5004, 0, 5000, 0, 0), kOk, kOk},
      {"end 5 off the circle", Spatial(5000, 5005, 0, 5000, 0, 0), kOk, MVX_ERR_INVALID_RADIUS_IN_GROUP},
  };
  for (const Case& c : cases) {
    SegmentGeometry g = c.g;
    EXPECT_EQ(ComputeArcNormal(g, 1), c.normal) << c.name;
    if (c.normal != kOk) continue;
    MoveProfile p{};
    EXPECT_EQ(PlanArc3D(p, g, 1, Set()), c.sweep) << c.name;
  }
  // The sweep alone refuses a flat arc.
  SegmentGeometry at_start = Spatial(0, 0, 0, 5000, 0, 0);
  // Called without a normal first, the sweep answers its own flat-arc code for the same points.
  EXPECT_EQ(ComputeArcSweep3D(at_start, 1), MVX_ERR_INVALID_3D_ARC_FLAT);
  SegmentGeometry opposite = Spatial(10000, 0, 0, 5000, 0, 0);
  EXPECT_EQ(ComputeArcSweep3D(opposite, 1), MVX_ERR_INVALID_3D_ARC_FLAT);
  // A path segment needs three axes and a centre away from the start.
  SegmentGeometry two = Spatial(5000, 5000, 0, 5000, 0, 0);
  two.axis_count = 2;
  EXPECT_EQ(CheckArc3DSegment(two, 1, Set()), MVX_ERR_INVALID_INPUT_PARAM);
  SegmentGeometry no_centre = Spatial(5000, 5000, 0, 0, 0, 0);
  EXPECT_EQ(CheckArc3DSegment(no_centre, 1, Set()), MVX_ERR_INVALID_INPUT_PARAM);
  SegmentGeometry good = Spatial(5000, 5000, 0, 5000, 0, 0);
  EXPECT_EQ(CheckArc3DSegment(good, 1, Set()), kOk);
  // The check also fills in the geometry, so an accepted segment leaves with its length.
  EXPECT_EQ(good.length, 7854u);
}

TEST(SpatialArc, ByNormalAndAngle) {
  const double normal[3] = {0, 0, 2};
  for (int sign : {1, -1}) {
    SegmentGeometry g = Spatial(0, 0, 0, 10, 0, 0);
    // The normal of length 2 comes back as a unit vector. Sign 1 turns counter-clockwise about it,
    // so the start goes to (10, -10). That is the opposite sense to sign 1 of the planar arc.
    ASSERT_EQ(ComputeArcByNormalAndAngle(g, normal, sign, 90.0), kOk);
    EXPECT_EQ(g.end[0], 10);
    EXPECT_EQ(g.end[1], sign == 1 ? -10 : 10);
    EXPECT_EQ(g.end[2], 0);
    EXPECT_EQ(g.ratio[2], sign == 1 ? 1.0f : -1.0f);
    EXPECT_EQ(g.length, 16u);
    EXPECT_EQ(g.radius, 10.0f);
  }
  SegmentGeometry off_plane = Spatial(0, 0, 0, 10, 0, 3);
  // The centre is 3 away from the start along the normal, so the start is not in the plane of the
  // circle.
  EXPECT_EQ(ComputeArcByNormalAndAngle(off_plane, normal, 1, 90.0), MVX_ERR_INVALID_INPUT_PARAM);
  SegmentGeometry no_centre = Spatial(0, 0, 0, 0, 0, 0);
  EXPECT_EQ(ComputeArcByNormalAndAngle(no_centre, normal, 1, 90.0), MVX_ERR_INVALID_INPUT_PARAM);
  const double zero[3] = {0, 0, 0};
  SegmentGeometry g = Spatial(0, 0, 0, 10, 0, 0);
  EXPECT_EQ(ComputeArcByNormalAndAngle(g, zero, 1, 90.0), MVX_ERR_INVALID_NORMAL_VECTOR_SETTING);
}

TEST(SpatialArc, CircleThroughThreePointsAndExtraTurns) {
  const double p0[3] = {0, 0, 0};
  const double p1[3] = {3000, 3000, 3000};
  const double p2[3] = {6000, 0, 6000};
  double c[3];
  // The centre is (3000, -1500, 3000), which is 4500 from each of the three points.
  ASSERT_TRUE(SolveCircleCentre3D(p0, p1, p2, c));
  const auto dist = [&](const double* p) {
    return std::sqrt((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2]));
  };
  EXPECT_NEAR(dist(p0), dist(p1), 1e-6);
  EXPECT_NEAR(dist(p0), dist(p2), 1e-6);
  // In the plane of the three points.
  EXPECT_NEAR(c[0] - c[2], 0.0, 1e-6);
  const double line[3] = {1, 2, 3};
  const double further[3] = {2, 4, 6};
  EXPECT_FALSE(SolveCircleCentre3D(p0, line, further, c));
  // Two equal points leave the circle undetermined just as collinear ones do.
  EXPECT_FALSE(SolveCircleCentre3D(p0, p0, p2, c));

  SegmentGeometry once = Spatial(5000, 5000, 0, 5000, 0, 0);
  SegmentGeometry thrice = once;
  ASSERT_EQ(ComputeArcSweep3DTurns(once, 1, 0), kOk);
  ASSERT_EQ(ComputeArcSweep3DTurns(thrice, 1, 2), kOk);
  EXPECT_EQ(once.length, 7854u);
  // Two extra turns add 2 * 2 pi * 5000 = 62831.9 to the rounded 7854, and the fraction of the sum
  // is cut, which gives 70685.
  EXPECT_EQ(thrice.length, static_cast<std::uint32_t>(7854 + 5000.0 * kGeomTwoPi * 2));
}

TEST(Vectors, RotationAboutAnAxisIsCounterClockwise) {
  const double v[3] = {1, 0, 0};
  const double z[3] = {0, 0, 1};
  double out[3];
  RotateAboutAxis(v, z, kGeomPi / 2, out);
  // The cosine of a rounded pi / 2 is not exactly 0, hence the small tolerance.
  EXPECT_NEAR(out[0], 0, 1e-15);
  EXPECT_NEAR(out[1], 1, 1e-15);
  EXPECT_NEAR(out[2], 0, 1e-15);
  double cross[3];
  VecCross(v, z, cross);
  EXPECT_EQ(cross[1], -1.0);
  EXPECT_EQ(VecDot(v, z, 3), 0.0);
}

}  // namespace
}  // namespace tessa
