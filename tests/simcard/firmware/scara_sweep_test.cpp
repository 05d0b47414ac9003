// The SCARA kinematics over thousands of random robots and poses: arms of
// every proportion, with and without a tool offset and the R-Z coupling,
// either elbow. The inverse of the forward kinematics gives the joints
// back, the forward of the inverse gives the point back, and a point just
// beyond the reach is pulled onto it while one farther out is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "mvx/error_codes.h"
#include "simcard/firmware/robot.h"
#include "sweep.h"

namespace simcard::fw {
namespace {

std::string Joints(const double j[4]) {
  return "J1 " + std::to_string(j[0]) + " J2 " + std::to_string(j[1]) + " Z " + std::to_string(j[2]) + " R " +
         std::to_string(j[3]);
}

TEST(ScaraSweep, InverseOfForwardGivesTheJointsBackAndTheReachHolds) {
  const std::uint64_t seed = fwsweep::RunSeed();
  constexpr int kCases = 20000;
  for (int i = 0; i < kCases; ++i) {
    fwsweep::Rng rng(seed, static_cast<std::uint64_t>(i));
    RobotKinematics k{};
    const double l1 = rng.LogUniform(1e3, 1e6);
    const double l2 = l1 * rng.LogUniform(0.2, 5.0);
    const double l3 = rng.Chance(0.5) ? 0.0 : l2 * rng.Uniform(0.0, 1.0);
    RbSetArmLength(k, 0, l1);
    RbSetArmLength(k, 1, l2);
    RbSetArmLength(k, 2, l3);
    const double ppu = rng.LogUniform(10, 1e5);
    RbUpdateReachTolerance(k, ppu);
    if (rng.Chance(0.3)) {
      k.rz_coupling = 1;
      k.rz_numerator = static_cast<std::int32_t>(rng.Int(1, 50));
      k.rz_denominator = static_cast<std::int32_t>(rng.Int(1, 50));
      k.rz_factor = k.rz_numerator * 1000.0 / k.rz_denominator;
    }
    // J1 inside (-180, 180), so that the solved angle needs no turn added;
    // the elbow away from stretched and folded, where the two hands meet.
    double joints[4];
    joints[kRbJ1] = rng.Uniform(-179.9, 179.9);
    joints[kRbJ2] = rng.Uniform(0.5, 179.5) * (rng.Chance(0.5) ? 1 : -1);
    joints[kRbZ] = rng.Uniform(-1e6, 1e6);
    joints[kRbR] = rng.Uniform(-360, 360);
    k.hand_mode = joints[kRbJ2] < 0 ? 1 : 0;
    SCOPED_TRACE(fwsweep::Where(seed, i) + ": arms " + std::to_string(l1) + " " + std::to_string(l2) + " " +
                 std::to_string(l3) + " coupling " + std::to_string(k.rz_factor) + " hand " +
                 std::to_string(k.hand_mode) + " " + Joints(joints));
    const double scale = l1 + l2 + l3;

    double p[4];
    RbForward(k, joints, p);
    double back[4] = {};
    ASSERT_EQ(RbInverse(k, p, back, true), MVX_SUCCESS);
    // Angles to a millionth of a degree; Z through the coupling as well.
    EXPECT_NEAR(back[kRbJ1], joints[kRbJ1], 1e-6);
    EXPECT_NEAR(back[kRbJ2], joints[kRbJ2], 1e-6);
    EXPECT_NEAR(back[kRbR], joints[kRbR], 1e-6);
    EXPECT_NEAR(back[kRbZ], joints[kRbZ], 1e-6 * (1.0 + k.rz_factor) * 360);
    // The other elbow reaches the same point with the mirrored J2.
    RobotKinematics other = k;
    other.hand_mode = k.hand_mode == 0 ? 1 : 0;
    double mirrored[4] = {};
    ASSERT_EQ(RbInverse(other, p, mirrored, true), MVX_SUCCESS);
    EXPECT_NEAR(mirrored[kRbJ2], -joints[kRbJ2], 1e-6);
    double again[4];
    RbForward(other, mirrored, again);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(again[c], p[c], 1e-9 * scale + 1e-6 * std::fabs(p[c])) << "place " << c;

    // A wrist point beyond the reach: within the tolerance it is solved on
    // the reach circle in the same direction, beyond it refused.
    const double reach = l1 + l2;
    const double beyond = rng.Uniform(0, 2 * k.reach_tolerance);
    const double dir = rng.Uniform(-M_PI, M_PI);
    const double c_deg = rng.Uniform(-180, 180);
    const double t = c_deg * kRbDegToRad;
    const double wx = (reach + beyond) * std::cos(dir), wy = (reach + beyond) * std::sin(dir);
    const double far[4] = {wx + l3 * std::cos(t), wy + l3 * std::sin(t), 0, c_deg * 1000};
    double j[4] = {};
    const FwResult r = RbInverse(k, far, j, false);
    if (beyond > k.reach_tolerance * (1 + 1e-9)) {
      EXPECT_EQ(r, MVX_ERR_RB_AREA_EXCEEDED) << beyond << " beyond, tolerance " << k.reach_tolerance;
    } else if (beyond < k.reach_tolerance * (1 - 1e-9)) {
      ASSERT_EQ(r, MVX_SUCCESS) << beyond << " beyond, tolerance " << k.reach_tolerance;
      RobotKinematics plain = k;
      plain.rz_coupling = 0;
      double on[4];
      RbForward(plain, j, on);
      const double ox = on[0] - l3 * std::cos(t), oy = on[1] - l3 * std::sin(t);
      EXPECT_NEAR(std::hypot(ox, oy), reach, 1e-6 * reach);
      EXPECT_NEAR(std::remainder(std::atan2(oy, ox) - dir, 2 * M_PI), 0.0, 1e-6);
      EXPECT_NEAR(on[kRbC], far[kRbC], 1e-6);
    }
    if (HasFailure()) return;  // the first failing case is enough
  }
}

}  // namespace
}  // namespace simcard::fw
