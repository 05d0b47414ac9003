// Arcs, helices and spatial arcs in the firmware, tick by tick: members stay
// within a pulse of the ideal path, end exactly on their distances or where
// a stop left them, and start in the direction the software limits check.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "arc_geometry.h"
#include "group_card.h"
#include "platform/core/numeric.h"
#include "simcard/protocol/fw_params.h"

namespace grouptest {
namespace {

// Arc tests drive a group through posted commands and compare the members with a path computed
// independently of the firmware. Group posts a record, runs the one tick that executes it and
// returns the group's error; TickUntil then advances the card while a lambda inspects each state.
// The link between both sides is exact_position of channel 0, the fractional distance run along
// the path: the ideal point is computed from it, so the checks concern geometry and not timing.
// Members must be opened and joined with Form before a move, and a group in error stop needs
// GPCMD_RESET_ERROR before the next one.
constexpr std::uint8_t kAA = 0xAA;  // 8 axes, every group feature
constexpr std::uint8_t kA7 = 0xA7;  // arcs and helices, no spatial arcs
constexpr std::uint32_t kOk = MVX_SUCCESS;

// Moves each axis to a start position other than 0.
void Place(GroupCard& c, const std::vector<int>& axes, std::int32_t at) {
  // A failed ASSERT leaves this helper and not the test that called it, which then goes on from
  // wrong positions.
  for (int a : axes) {
    AxisCommandRecord r = Cmd(AXCMD_SET_CMD_POSITION);
    r.value = at;
    ASSERT_EQ(c.Command(a, r), kOk);
  }
}

struct ArcCase {
  const char* name;
  // The first two numbers are the centre as seen from the start, then come the angle in radians
  // and the direction. {10000, 0, kPi, 0} starts at the left of its centre and ends at (20000, 0).
  Planar geometry;
  bool s_curve;
};

class GroupArcs : public ::testing::TestWithParam<ArcCase> {};

TEST_P(GroupArcs, PlaneMembersFollowTheCircleAndEndOnTheirDistances) {
  const ArcCase& ac = GetParam();
  const Planar& p = ac.geometry;
  GroupCard c(kAA);
  c.Form(0, {1, 3});
  Place(c, {1, 3}, 500);
  const GroupCommandRecord arc = ArcCmd(GPCMD_MOVE_ARC, p, 0, 1, 2);
  ASSERT_EQ(c.Group(0, arc, GroupSpeed(ac.s_curve, {1000, 20000, 200000, 200000})), kOk);
  int ticks = 0;
  ASSERT_TRUE(c.TickUntil([&] {
    // The finished state is left out of the path comparison, because the members then stand on
    // their commanded integer distances, which may differ from the computed curve by a fraction.
    if (c.GroupState(0) == GP_PUB_READY) return true;
    ++ticks;
    double x = 0.0;
    double y = 0.0;
    // The ideal point is relative to the start of the arc, so the start position of 500 is taken
    // off before comparing. Positions are whole pulses, hence a tolerance of just under one pulse.
    IdealPlane(p, c.Record(0).channel[0].exact_position, x, y);
    EXPECT_LT(std::abs(c.Position(1) - 500 - x), 1.0) << ticks;
    EXPECT_LT(std::abs(c.Position(3) - 500 - y), 1.0) << ticks;
    return false;
  }));
  // Guards against a move that ends at once, which would leave the comparisons above with next to
  // nothing to check.
  EXPECT_GT(ticks, 5);
  EXPECT_EQ(c.Position(1), 500 + arc.end[0]);
  EXPECT_EQ(c.Position(3), 500 + arc.end[1]);
  EXPECT_EQ(c.State(1), AX_STATE_READY);
  EXPECT_EQ(c.State(3), AX_STATE_READY);
}

// The full circle has a net distance of 0 for both members, so its end position alone could not
// tell it from no motion; the per-tick comparison does. The tiny case is a path of about 5 * pi =
// 15.7 pulses, where truncation weighs most.
INSTANTIATE_TEST_SUITE_P(
    Table, GroupArcs,
    ::testing::Values(ArcCase{"half_clockwise", {10000, 0, kPi, 0}, false},
                      ArcCase{"half_counter_clockwise", {10000, 0, kPi, 1}, false},
                      ArcCase{"quarter_s_curve", {-3000, 4000, kPi / 2, 0}, true},
                      ArcCase{"full_circle", {0, -7000, 2 * kPi, 1}, false},
                      ArcCase{"ellipse_ratio_0_is_a_circle", {6000, 2500, 1.5, 0, 0.0f}, false},
                      ArcCase{"tiny", {5, 0, kPi, 0}, false}),
    [](const ::testing::TestParamInfo<ArcCase>& i) { return i.param.name; });

// Both directions end at (20000, 0), so the end position cannot tell them apart. The extremes of
// member 1 on the way can.
TEST(GroupArcMoves, AHalfCirclePassesTheSideItsDirectionNames) {
  for (int direction : {0, 1}) {
    GroupCard c(kAA);
    c.Form(0, {0, 1});
    ASSERT_EQ(c.Group(0, ArcCmd(GPCMD_MOVE_ARC_W, {10000, 0, kPi, direction}, 0, 1, 2)), kOk);
    std::int32_t lowest = 0;
    std::int32_t highest = 0;
    ASSERT_TRUE(c.TickUntil([&] {
      lowest = std::min(lowest, c.Position(1));
      highest = std::max(highest, c.Position(1));
      return c.GroupState(0) == GP_PUB_READY;
    }));
    // Clockwise from the left of the centre goes over the top.
    if (direction == 0) {
      // The top of the circle is at 10000, but a tick may fall just beside it and the fraction is
      // cut off, so 9999 is accepted. The lower side must stay at exactly 0.
      EXPECT_EQ(lowest, 0);
      EXPECT_GE(highest, 9999);
    } else {
      EXPECT_LE(lowest, -9999);
      EXPECT_EQ(highest, 0);
    }
    EXPECT_EQ(c.Position(0), 20000);
    EXPECT_EQ(c.Position(1), 0);
  }
}

TEST(GroupArcMoves, TheReferencePlaneChoosesThePlaneMembers) {
  GroupCard c(kAA);
  c.Form(1, {2, 4, 6});
  ASSERT_EQ(c.SetParam(FWP_GP_REF_PLANE, 1, 2), kOk);  // members 0 and 2
  // The centre lies at (0, 8000), so the arc starts below it, and a quarter turn counter-clockwise
  // ends to its right at (8000, 8000). The two parts belong to members 0 and 2, that is axes 2 and
  // 6.
  const Planar p{0, 8000, kPi / 2, 1};
  const GroupCommandRecord arc = ArcCmd(GPCMD_MOVE_ARC, p, 0, 2, 3);
  ASSERT_EQ(c.Group(1, arc), kOk);
  ASSERT_TRUE(c.TickUntil([&] {
    EXPECT_EQ(c.Position(4), 0);  // the third member does not move
    return c.GroupState(1) == GP_PUB_READY;
  }));
  EXPECT_EQ(c.Position(2), arc.end[0]);
  EXPECT_EQ(c.Position(6), arc.end[2]);
  EXPECT_EQ(arc.end[0], 8000);
  EXPECT_EQ(arc.end[2], 8000);

  // Plane 1 takes members 1 and 2: a command of two parts does not carry
  // the second of them.
  ASSERT_EQ(c.SetParam(FWP_GP_REF_PLANE, 1, 1), kOk);
  // The refusal for a wrong count leaves the group ready, whereas a refusal by a software limit
  // puts it in error stop.
  EXPECT_EQ(c.Group(1, ArcCmd(GPCMD_MOVE_ARC, p, 0, 1, 2)), MVX_ERR_GP_INVALID_AXIS_COUNT);
  EXPECT_EQ(c.GroupState(1), GP_PUB_READY);
}

TEST(GroupArcMoves, AStopLeavesThePlaneMembersOnTheCircle) {
  for (bool emergency : {false, true}) {
    GroupCard c(kAA);
    c.Form(0, {0, 1});
    const Planar p{20000, 0, kPi, 0};
    ASSERT_EQ(c.Group(0, ArcCmd(GPCMD_MOVE_ARC, p, 0, 1, 2)), kOk);
    // The half circle is 20000 * pi, about 62832 pulses long, and the stop has to arrive while the
    // group is still on it.
    c.Tick(300);
    ASSERT_EQ(c.Group(0, emergency ? GPCMD_STOP_EMG : GPCMD_STOP_DEC), kOk);
    ASSERT_TRUE(c.RunGroupToRest(0));
    const double s = c.Record(0).channel[0].exact_position;
    // These bounds prove that the stop came partway; at either end the positions below would say
    // nothing about the curve.
    EXPECT_GT(s, 0.0);
    EXPECT_LT(s, Radius(p) * kPi);
    double x = 0.0;
    double y = 0.0;
    IdealPlane(p, s, x, y);
    // Exact equality holds here because a stopped member keeps the truncated point of the
    // profile's distance and is not moved on to its commanded end.
    EXPECT_EQ(c.Position(0), platform::TruncToI32(x));
    EXPECT_EQ(c.Position(1), platform::TruncToI32(y));
  }
}

TEST(GroupArcMoves, TheStartingDirectionMeetsTheSoftwareLimits) {
  // Member 1 stands beyond its forward limit: an arc that starts it
  // forward is refused, one that starts it backward runs. Its distance (0
  // at the end of a half turn) does not decide: its start does.
  for (std::uint8_t code : {GPCMD_MOVE_ARC, GPCMD_MOVE_HELIX}) {
    const bool helix = code == GPCMD_MOVE_HELIX;
    const std::vector<int> axes = helix ? std::vector<int>{0, 1, 2} : std::vector<int>{0, 1};
    GroupCard c(kAA);
    c.Form(0, axes);
    ASSERT_EQ(c.SetParam(FWP_AX_SW_PEL_VALUE, 1, 50), kOk);
    ASSERT_EQ(c.SetParam(FWP_AX_SW_PEL_ENABLE, 1, 1), kOk);
    const int n = static_cast<int>(axes.size());
    // Run member 1 into its limit, then clear the error.
    std::vector<std::int32_t> into(axes.size(), 0);
    // A line that moves member 1 alone, since its other parts are 0.
    into[1] = 20000;
    ASSERT_EQ(c.Group(0, LineCmd(into)), kOk);
    ASSERT_TRUE(c.RunGroupToRest(0));
    ASSERT_EQ(c.GroupState(0), GP_PUB_ERROR_STOP);
    ASSERT_EQ(c.Group(0, GPCMD_RESET_ERROR), kOk);
    // The group needs some distance to stop, so the resting place lies at or past 50 and is read
    // back instead of assumed.
    const std::int32_t at = c.Position(1);
    ASSERT_GE(at, 50);
    EXPECT_EQ(c.Group(0, ArcCmd(code, {10000, 0, kPi, 0}, 0, 1, n)), MVX_ERR_AX_POSITIVE_SOFT_LIMIT_EXCEEDED);
    // The refused start has itself put the group in error stop, so a second reset is needed before
    // the next arc.
    EXPECT_EQ(c.GroupState(0), GP_PUB_ERROR_STOP);
    ASSERT_EQ(c.Group(0, GPCMD_RESET_ERROR), kOk);
    // Counter-clockwise from the left of the centre goes down first. A quarter turn ends at
    // (10000, -10000) from the start, so member 1 moves away from its limit all the way.
    const GroupCommandRecord quarter = ArcCmd(code, {10000, 0, kPi / 2, 1}, 0, 1, n);
    ASSERT_EQ(c.Group(0, quarter), kOk);
    ASSERT_TRUE(c.RunGroupToRest(0));
    EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
    EXPECT_EQ(c.Position(0), 10000);
    EXPECT_EQ(c.Position(1), at - 10000);
  }
}

TEST(GroupArcMoves, AMemberThatTurnsBackMeetsTheLimitOfItsNewWay) {
  // Over the top and back down: the backward limit at 5000 stops the
  // group on the way down.
  GroupCard c(kAA);
  c.Form(0, {0, 1});
  // Member 1 starts at 0, already below this backward limit. The start is still accepted, because
  // the arc first takes it forward.
  ASSERT_EQ(c.SetParam(FWP_AX_SW_MEL_VALUE, 1, 5000), kOk);
  ASSERT_EQ(c.SetParam(FWP_AX_SW_MEL_ENABLE, 1, 1), kOk);
  ASSERT_EQ(c.Group(0, ArcCmd(GPCMD_MOVE_ARC, {10000, 0, kPi, 0}, 0, 1, 2)), kOk);
  ASSERT_TRUE(c.RunGroupToRest(0));
  EXPECT_EQ(c.GroupState(0), GP_PUB_ERROR_STOP);
  EXPECT_EQ(c.LastError(1), MVX_ERR_AX_NEGATIVE_SOFT_LIMIT_EXCEEDED);
  // The stop begins once the limit is crossed, so some overshoot below 5000 is allowed, but less
  // than 1000 pulses.
  EXPECT_LE(c.Position(1), 5000);
  EXPECT_GT(c.Position(1), 4000);
  // Past the centre in x means the stop came on the second half. The circle is at height 5000
  // there near x = 18660.
  EXPECT_GT(c.Position(0), 10000);
  EXPECT_LT(c.Position(0), 20000);
}

TEST(GroupArcMoves, Rotate2DTurnsByScaleTimesRate) {
  const double start[2] = {1.0, 0.0};
  double x = 0.0;
  double y = 0.0;
  // The angle is scale times rate, 2 * pi / 4 = pi / 2, so (1, 0) turns to (0, 1); the other
  // direction gives (0, -1).
  FwRotate2D(2.0, kPi / 4, 0, start, x, y);
  EXPECT_NEAR(x, 0.0, 1e-12);
  EXPECT_NEAR(y, 1.0, 1e-12);
  FwRotate2D(2.0, kPi / 4, 1, start, x, y);
  EXPECT_NEAR(x, 0.0, 1e-12);
  EXPECT_NEAR(y, -1.0, 1e-12);
}

// ---- Helices ----

TEST(GroupHelix, PlaneMembersTurnWhileTheOthersFollowThePathLength) {
  for (bool s_curve : {false, true}) {
    GroupCard c(kAA);
    c.Form(2, {0, 1, 2, 5});
    // Three quarters of a turn clockwise from below the centre end at (6000, 6000), after about
    // 28274 pulses of path.
    const Planar p{0, 6000, 3 * kPi / 2, 0};
    GroupCommandRecord helix = ArcCmd(GPCMD_MOVE_HELIX_Y, p, 0, 1, 4);
    helix.end[2] = 15000;
    helix.end[3] = -4321;
    // The ends of members 2 and 3 were set after the record was built, so their ratios have to be
    // computed here. 15000 over about 28274 gives roughly 0.53 pulses per pulse of path.
    for (int i : {2, 3}) helix.ratio[i] = static_cast<float>(helix.end[i] / static_cast<double>(helix.path_length));
    ASSERT_EQ(c.Group(2, helix, GroupSpeed(s_curve)), kOk);
    std::int32_t last = 0;
    ASSERT_TRUE(c.TickUntil([&] {
      if (c.GroupState(2) == GP_PUB_READY) return true;
      const double s = c.Record(2).channel[0].exact_position;
      double x = 0.0;
      double y = 0.0;
      IdealPlane(p, s, x, y);
      EXPECT_LT(std::abs(c.Position(0) - x), 1.0);
      EXPECT_LT(std::abs(c.Position(1) - y), 1.0);
      // Repeats the arithmetic expected of the firmware, a float ratio widened to double and then
      // truncated, so the positions must match exactly and not just within a pulse.
      EXPECT_EQ(c.Position(2), platform::TruncToI32(static_cast<double>(helix.ratio[2]) * s));
      EXPECT_EQ(c.Position(5), platform::TruncToI32(static_cast<double>(helix.ratio[3]) * s));
      EXPECT_GE(c.Position(2), last);
      last = c.Position(2);
      return false;
    }));
    EXPECT_EQ(c.Position(0), helix.end[0]);
    EXPECT_EQ(c.Position(1), helix.end[1]);
    // A rounded float ratio times the path length could truncate to one pulse less, so the last
    // cycle must land on the commanded distance itself.
    EXPECT_EQ(c.Position(2), 15000);
    EXPECT_EQ(c.Position(5), -4321);
  }
}

// ---- Spatial arcs ----

TEST(GroupArc3D, MembersStayOnTheCircleAndInItsPlane) {
  const double s2 = std::sqrt(0.5);
  // Each row holds the centre from the start, the normal and the angle. Every normal is
  // perpendicular to its centre vector, so the start lies on the circle.
  const Spatial cases[] = {
      {{5000, 0, 0}, {0, 0, -1}, kPi / 2},
      {{5000, 0, 0}, {0, 0, 1}, 3 * kPi / 2},
      {{3000, 4000, 0}, {0, 0, 1}, kPi},
      {{0, 6000, 6000}, {s2, 0, 0}, 2.0},  // not a unit normal in f32: still within a pulse
      {{4000, -4000, 0}, {s2, s2, 0}, 4.0},
  };
  // Both codes must trace the same path.
  for (std::uint8_t code : {GPCMD_MOVE_3D_ARC, GPCMD_MOVE_3D_ARC_V}) {
    for (const Spatial& a : cases) {
      GroupCard c(kAA);
      c.Form(0, {0, 1, 2});
      const GroupCommandRecord arc = Arc3DCmd(code, a);
      ASSERT_EQ(c.Group(0, arc), kOk);
      int ticks = 0;
      ASSERT_TRUE(c.TickUntil([&] {
        if (c.GroupState(0) == GP_PUB_READY) return true;
        ++ticks;
        double ideal[3];
        IdealSpace(a, c.Record(0).channel[0].exact_position, ideal);
        for (int i = 0; i < 3; ++i) EXPECT_LT(std::abs(c.Position(i) - ideal[i]), 1.0) << ticks << " " << i;
        return false;
      }));
      EXPECT_GT(ticks, 10);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(c.Position(i), arc.end[i]) << i;
    }
  }
}

TEST(GroupArc3D, ASingleArcIsToldApartByItsCodeAPathSegmentByItsKind) {
  // One record is changed step by step, so segment_kind keeps the spatial value until it is
  // overwritten near the end.
  GroupCommandRecord c = GroupCmd(GPCMD_MOVE_ARC);
  c.segment_kind = GPCMD_MOVE_3D_ARC;  // left over from an earlier segment
  EXPECT_FALSE(FwIsArc3D(c));
  c.code = GPCMD_MOVE_3D_ARC_V;
  EXPECT_TRUE(FwIsArc3D(c));
  c.code = GPCMD_ADD_PATH;
  EXPECT_TRUE(FwIsArc3D(c));
  c.segment_kind = GPCMD_MOVE_ARC;
  EXPECT_FALSE(FwIsArc3D(c));
}

TEST(GroupArc3D, AStopLeavesTheMembersWhereTheProfileLeftThem) {
  GroupCard c(kAA);
  c.Form(0, {0, 1, 2});
  // The normal points along x, so the circle lies in the plane of members 1 and 2 and member 0
  // must stay at 0. The radius is about 8485, the path about 25456 pulses.
  const Spatial a{{0, 6000, 6000}, {1, 0, 0}, 3.0};
  ASSERT_EQ(c.Group(0, Arc3DCmd(GPCMD_MOVE_3D_ARC, a)), kOk);
  c.Tick(200);
  ASSERT_EQ(c.Group(0, GPCMD_STOP_DEC), kOk);
  ASSERT_TRUE(c.RunGroupToRest(0));
  double ideal[3];
  IdealSpace(a, c.Record(0).channel[0].exact_position, ideal);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.Position(i), platform::TruncToI32(ideal[i])) << i;
  EXPECT_EQ(c.Position(0), 0);
}

TEST(GroupArc3D, GatedByTheSpatialArcFeatureAndThreeParts) {
  GroupCard c(kA7);
  c.Form(0, {0, 1, 2});
  const GroupCommandRecord arc = Arc3DCmd(GPCMD_MOVE_3D_ARC, {{5000, 0, 0}, {0, 0, 1}, 1.0});
  EXPECT_EQ(c.Group(0, arc), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(c.Group(0, Arc3DCmd(GPCMD_MOVE_3D_ARC_V, {{5000, 0, 0}, {0, 0, 1}, 1.0})),
            MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
  // A refusal by the model's features leaves the group ready, not in error stop.
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);

  GroupCard d(kAA);
  d.Form(0, {0, 1, 2});
  GroupCommandRecord two = arc;
  // Three members are present, but the command carries two parts, and a spatial arc needs three.
  two.axis_count = 2;
  EXPECT_EQ(d.Group(0, two), MVX_ERR_GP_INVALID_AXIS_COUNT);
  // The starting direction of member 1 meets its limit.
  ASSERT_EQ(d.SetParam(FWP_AX_SW_MEL_VALUE, 1, 0xFFFFFFFFu), kOk);  // -1
  ASSERT_EQ(d.SetParam(FWP_AX_SW_MEL_ENABLE, 1, 1), kOk);
  ASSERT_EQ(d.Group(0, LineCmd({0, -20000, 0})), kOk);
  ASSERT_TRUE(d.RunGroupToRest(0));
  ASSERT_EQ(d.Group(0, GPCMD_RESET_ERROR), kOk);
  const std::int32_t at = d.Position(1);
  EXPECT_EQ(d.Group(0, arc), MVX_ERR_AX_NEGATIVE_SOFT_LIMIT_EXCEEDED);  // about +z from (-5000, 0): y falls
  ASSERT_EQ(d.Group(0, GPCMD_RESET_ERROR), kOk);
  // Turning the other way makes y rise, away from the limit. An angle of 1.0 is less than a
  // quarter turn, so y never turns back on the way.
  GroupCommandRecord other = Arc3DCmd(GPCMD_MOVE_3D_ARC, {{5000, 0, 0}, {0, 0, -1}, 1.0});
  ASSERT_EQ(d.Group(0, other), kOk);
  ASSERT_TRUE(d.RunGroupToRest(0));
  EXPECT_EQ(d.Position(1), at + other.end[1]);
}

}  // namespace
}  // namespace grouptest
