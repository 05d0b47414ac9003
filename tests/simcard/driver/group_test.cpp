// The driver's group exports against the real card service and firmware in
// this process, over the card's real pipe: membership and its records, the
// move request as it reached the card, the count and range rules of the
// straight moves, and the records a last device close leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "simcard/driver/group_handles.h"
#include "simcard/driver/group_moves.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/group_commands.h"
#include "tests/simcard/driver/opened_card.h"
#include "tests/support/card_open.h"

namespace {

using motiontest::OpenedCardTest;
using motiontest::ServiceCard;
using motiontest::WaitUntil;
using tessa::GpHandleBlock;

constexpr std::uint32_t kCard = 0xAA000000;  // eight axes, four groups of up to eight

// Axis 0: 1000 pulses per unit, axis 1: 500; every axis may run 10,000
// pulses/s. The move set is the firmware's: VelLow 2000, VelHigh 8000, Acc
// and Dec 10,000, T-curve.
std::vector<ServiceCard::Param> Params() {
  std::vector<ServiceCard::Param> p{{simcard::FWP_AX_PLS_PER_UNIT, 0, 1000}, {simcard::FWP_AX_PLS_PER_UNIT, 1, 500}};
  for (std::uint8_t a = 0; a < 8; ++a) p.push_back({simcard::FWP_AX_MAX_VEL, a, 10000});
  return p;
}

// Path length and ratios over members of different factors: the vector
// length brings the second and third distances to the first member's scale
// (rounded), the largest component does so for every member; each ratio is
// a member's own distance over the length.
TEST(GroupRatios, LengthsOnTheFirstMembersScaleAndOwnRatios) {
  tessa::MemberFactors f;
  f.group = 1000.0;
  f.member[0] = 1000.0;
  f.member[1] = 500.0;
  f.member[2] = 3.0;
  struct Case {
    std::uint8_t kind;
    std::uint16_t n;
    std::int32_t d[3];
    std::uint32_t length;
  };
  const Case cases[] = {
      // 3000, 4000 and 1000 on the first member's scale (1 x 1000 / 3 = 333.3 rounds to 333).
      {tessa::kGpMoveVector, 3, {3000, 2000, 1}, 5011},   // trunc(sqrt(3000^2 + 4000^2 + 333^2))
      {tessa::kGpMoveVector, 2, {3000, -2000, 0}, 5000},
      {tessa::kGpMoveLargest, 3, {3000, -2000, 1}, 4000},
      {tessa::kGpMoveLargest, 3, {-100, 0, 2}, 667},       // 2 x 1000 / 3 = 666.7 rounds to 667
      {tessa::kGpMoveVector, 2, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int{c.kind} << " first " << c.d[0]);
    tessa::SegmentGeometry geo;
    geo.axis_count = c.n;
    for (int i = 0; i < 3; ++i) geo.end[i] = c.d[i];
    tessa::TessaGpMoveRatios(geo, c.kind, f);
    EXPECT_EQ(geo.length, c.length);
    for (int i = 0; i < c.n; ++i) {
      const float want = c.length == 0 ? 0.0f : static_cast<float>(static_cast<double>(c.d[i]) / c.length);
      EXPECT_EQ(geo.ratio[i], want) << i;
    }
  }
}

class DriverGroup : public OpenedCardTest {
 protected:
  DriverGroup() : OpenedCardTest(kCard, Params()) {}

  // A new group of the given axes, added in that order.
  MvxHandle Group(std::initializer_list<std::uint16_t> axes) {
    MvxHandle g = nullptr;
    for (std::uint16_t a : axes) EXPECT_EQ(Mvx_GpAddAxis(&g, OpenAxis(a)), MVX_SUCCESS) << a;
    return g;
  }
  static GpHandleBlock& Rec(MvxHandle g) { return *static_cast<GpHandleBlock*>(g); }
  std::vector<std::uint16_t> Members(MvxHandle g) {
    std::vector<std::uint16_t> out;
    for (std::uint32_t i = 0; i < Rec(g).member_count; ++i) out.push_back(Rec(g).members[i].axis_index);
    return out;
  }
  simcard::fw::GroupCommandRecord Posted(MvxHandle g) {
    return simcard::fw::SharedSnapshot(card_.shared().group_command[Rec(g).group_index]);
  }
  // Until the group is ready again (or stopped in error, after an
  // emergency stop).
  bool WaitGroupReady(MvxHandle g) {
    return WaitUntil([&] {
      std::uint16_t s = 0;
      return Mvx_GpGetState(g, &s) == MVX_SUCCESS && (s == MVX_GP_STATE_READY || s == MVX_GP_STATE_ERROR_STOP);
    });
  }
};

TEST_F(DriverGroup, MembersAreSortedAndAnAxisAddedTwiceChangesNothing) {
  MvxHandle g = Group({3, 1, 2});
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(Members(g), (std::vector<std::uint16_t>{1, 2, 3}));
  MvxHandle ax2 = OpenAxis(2);
  EXPECT_EQ(Mvx_GpAddAxis(&g, ax2), MVX_SUCCESS);
  EXPECT_EQ(Members(g), (std::vector<std::uint16_t>{1, 2, 3}));
  EXPECT_EQ(static_cast<tessa::AxHandleBlock*>(ax2)->header.tag, HANDLE_TAG_GROUPED_AXIS);
  EXPECT_EQ(static_cast<tessa::AxHandleBlock*>(ax2)->owning_group, g);
  // The member's own close is refused while it is in the group.
  EXPECT_EQ(Mvx_AxClose(&ax2), MVX_ERR_AXIS_ALREADY_IN_ROBOT);

  EXPECT_EQ(Mvx_GpRemAxis(g, ax2), MVX_SUCCESS);
  EXPECT_EQ(Members(g), (std::vector<std::uint16_t>{1, 3}));
  EXPECT_EQ(static_cast<tessa::AxHandleBlock*>(ax2)->header.tag, HANDLE_TAG_AXIS);
  EXPECT_EQ(Mvx_GpRemAxis(g, ax2), MVX_ERR_CANNOT_FIND_AXIS_IN_GROUP);

  // Null pointers the front passes through unchanged.
  EXPECT_EQ(Mvx_GpAddAxis(nullptr, ax2), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GpGetState(g, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GpGetCmdVel(g, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GpClose(&g), MVX_SUCCESS);
}

// An axis of another group: the warning, with this group's record, the
// axis and the caller's handle as they were.
TEST_F(DriverGroup, AnAxisOfAnotherGroupAnswersTheWarningAndChangesNothing) {
  MvxHandle a = Group({0, 1});
  MvxHandle b = Group({2, 3});
  ASSERT_NE(Rec(a).group_index, Rec(b).group_index);
  const std::uint8_t b_index = Rec(b).group_index;
  const simcard::GroupToken b_token = Rec(b).token;
  MvxHandle ax0 = OpenAxis(0);
  EXPECT_EQ(Mvx_GpAddAxis(&b, ax0), MVX_WARN_AXIS_ALREADY_IN_GROUP);
  EXPECT_EQ(Rec(b).group_index, b_index);
  EXPECT_EQ(Rec(b).token, b_token);
  EXPECT_EQ(Members(b), (std::vector<std::uint16_t>{2, 3}));
  EXPECT_EQ(static_cast<tessa::AxHandleBlock*>(ax0)->owning_group, a);
  // With a null handle: the warning, and still no handle.
  MvxHandle none = nullptr;
  EXPECT_EQ(Mvx_GpAddAxis(&none, ax0), MVX_WARN_AXIS_ALREADY_IN_GROUP);
  EXPECT_EQ(none, nullptr);
  // The mailbox of b still reaches b: its member mask.
  std::uint32_t mask = 0;
  EXPECT_EQ(Mvx_GetU32Property(b, 806, &mask), MVX_SUCCESS);
  EXPECT_EQ(mask, 0xCu);
  EXPECT_EQ(Mvx_GpClose(&a), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GpClose(&b), MVX_SUCCESS);
}

TEST_F(DriverGroup, AClosedRecordIsTakenAgainAndItsKeptHandleAddsNothing) {
  MvxHandle g = Group({0, 1});
  MvxHandle kept = g;
  ASSERT_EQ(Mvx_GpClose(&g), MVX_SUCCESS);
  EXPECT_EQ(Rec(kept).token, 0u);
  EXPECT_EQ(Rec(kept).member_count, 0u);
  EXPECT_EQ(static_cast<tessa::AxHandleBlock*>(OpenAxis(0))->header.tag, HANDLE_TAG_AXIS);
  EXPECT_EQ(Mvx_GpAddAxis(&kept, OpenAxis(2)), MVX_ERR_INVALID_GROUP_HANDLE);
  std::uint16_t state = 0;
  EXPECT_EQ(Mvx_GpGetState(kept, &state), MVX_ERR_INVALID_GROUP_HANDLE);

  MvxHandle again = nullptr;
  ASSERT_EQ(Mvx_GpAddAxis(&again, OpenAxis(2)), MVX_SUCCESS);
  EXPECT_EQ(again, kept);  // the device's only free record
  EXPECT_NE(Rec(again).token, 0u);
  EXPECT_EQ(Mvx_GpClose(&again), MVX_SUCCESS);
}

TEST_F(DriverGroup, AFullGroupRefusesWithoutARequest) {
  MvxHandle g = Group({0, 1, 2, 3, 4, 5, 6, 7});
  ASSERT_EQ(Rec(g).member_count, 8u);
  EXPECT_EQ(Mvx_GpAddAxis(&g, OpenAxis(0)), MVX_ERR_AXIS_CANNOT_SET_INTO_GROUP);
  // Four or more members: no line, but a direct move.
  std::vector<double> d(8, 0.001);
  std::uint32_t n = 8;
  EXPECT_EQ(Mvx_GpMoveLinearRel(g, d.data(), &n), MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
  EXPECT_EQ(Mvx_GpMoveDirectRel(g, d.data(), &n), MVX_SUCCESS);
  ASSERT_TRUE(WaitGroupReady(g));
  EXPECT_EQ(Mvx_GpClose(&g), MVX_SUCCESS);
}

// The request of a line over members of 1000 and 500 pulses per unit, as
// the card received it: the second distance is brought to the first
// member's scale for the length, each ratio is a member's own pulses per
// pulse of path.
TEST_F(DriverGroup, ALineOfMixedFactorsCarriesTheVectorLengthAndOwnRatios) {
  MvxHandle g = Group({1, 0});
  double d[2] = {2.0, 2.0};  // 2000 and 1000 pulses
  std::uint32_t n = 2;
  ASSERT_EQ(Mvx_GpMoveLinearRel(g, d, &n), MVX_SUCCESS);
  EXPECT_EQ(d[0], 2.0);  // the caller's array is left as it was
  EXPECT_EQ(d[1], 2.0);
  const auto posted = Posted(g);
  EXPECT_EQ(posted.code, simcard::GPCMD_MOVE_LINE);
  EXPECT_EQ(posted.axis_count, 2);
  EXPECT_EQ(posted.end[0], 2000);
  EXPECT_EQ(posted.end[1], 1000);
  EXPECT_EQ(posted.path_length, 2828u);  // trunc(sqrt(2000^2 + 2000^2))
  EXPECT_EQ(posted.ratio[0], static_cast<float>(2000.0 / 2828.0));
  EXPECT_EQ(posted.ratio[1], static_cast<float>(1000.0 / 2828.0));
  const auto& s = card_.ctx().groups[Rec(g).group_index].speed;
  // 2828 pulses are too short for ramps of 3000 pulses each to 8000: the
  // driving velocity becomes trunc(trunc(sqrt(10000 x 2828 + 2000^2)) x 0.9)
  // = 5112; the deceleration is re-timed to the 312 ms ramp down from it
  // (3112 / 0.312 = 9974) over trunc(7112 x 0.312 / 2) = 1109 pulses.
  EXPECT_EQ(s.start_vel, 2000);
  EXPECT_EQ(s.drive_vel, 5112);
  EXPECT_EQ(s.trap_acc, 10000);
  EXPECT_EQ(s.trap_dec, 9974);
  EXPECT_EQ(s.s_acc, 0);
  EXPECT_EQ(s.s_dec, 0);
  EXPECT_EQ(s.decel_distance, 1109);
  ASSERT_TRUE(WaitGroupReady(g));
  EXPECT_EQ(card_.CommandPosition(0), 2000);
  EXPECT_EQ(card_.CommandPosition(1), 1000);

  // The direct move back: as long as its largest component on the first
  // member's scale.
  double back[2] = {0.0, -1.0};  // 0 and -500 pulses
  ASSERT_EQ(Mvx_GpMoveDirectAbs(g, back, &n), MVX_SUCCESS);
  const auto direct = Posted(g);
  EXPECT_EQ(direct.code, simcard::GPCMD_MOVE_DIRECT);
  EXPECT_EQ(direct.end[0], -2000);
  EXPECT_EQ(direct.end[1], -1500);
  EXPECT_EQ(direct.path_length, 3000u);  // |-1500| x 1000 / 500
  EXPECT_EQ(direct.ratio[0], static_cast<float>(-2000.0 / 3000.0));
  EXPECT_EQ(direct.ratio[1], static_cast<float>(-1500.0 / 3000.0));
  ASSERT_TRUE(WaitGroupReady(g));
  EXPECT_EQ(card_.CommandPosition(0), 0);
  EXPECT_EQ(card_.CommandPosition(1), -500);
  EXPECT_EQ(Mvx_GpClose(&g), MVX_SUCCESS);
}

// The group's S-curve, from its jerk and percentage properties: each ramp
// from 2000 to 8000 pulses/s takes 600 ms, a quarter of it at each end in
// constant jerk: (1 / (0.75 x 0.25)) x 6000 / 0.6^2 = 88,888 pulses/s^3.
TEST_F(DriverGroup, TheGroupsSCurveShapesItsMoves) {
  MvxHandle g = Group({0, 1});
  ASSERT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_JERK, 1.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_JERK_PERCENT, 25.0), MVX_SUCCESS);
  double d[2] = {10.0, 0.0};
  std::uint32_t n = 2;
  ASSERT_EQ(Mvx_GpMoveLinearRel(g, d, &n), MVX_SUCCESS);
  const auto& s = card_.ctx().groups[Rec(g).group_index].speed;
  EXPECT_EQ(s.drive_vel, 8000);
  EXPECT_EQ(s.s_acc, 88888);
  EXPECT_EQ(s.s_dec, 88888);
  EXPECT_EQ(Mvx_GpStopEmg(g), MVX_SUCCESS);
  ASSERT_TRUE(WaitGroupReady(g));
  EXPECT_EQ(Mvx_GpClose(&g), MVX_SUCCESS);
}

TEST_F(DriverGroup, CountsAndRangesOfTheStraightMoves) {
  MvxHandle g = Group({2, 3, 4});
  double d[3] = {0.0, 0.0, 0.0};
  std::uint32_t n = 2;
  EXPECT_EQ(Mvx_GpMoveLinearRel(g, d, &n), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(Mvx_GpMoveLinearRel(g, nullptr, &n), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GpMoveLinearRel(g, d, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  // No distance at all: length 0, ratios 0.
  ASSERT_EQ(Mvx_GpMoveLinearRel(g, d, &n), MVX_SUCCESS);
  EXPECT_EQ(Posted(g).path_length, 0u);
  EXPECT_EQ(Posted(g).ratio[0], 0.0f);
  ASSERT_TRUE(WaitGroupReady(g));

  // Axes 2 to 4 have one pulse per unit.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case { double first; MvxErrorCode rc; };
  const Case rel[] = {{2147483648.0, MVX_ERR_INVALID_INPUT_PARAM}, {-2147483649.0, MVX_ERR_INVALID_INPUT_PARAM},
                      {nan, MVX_ERR_INVALID_INPUT_PARAM}};
  for (const Case& c : rel) {
    double p[3] = {c.first, 0.0, 0.0};
    EXPECT_EQ(Mvx_GpMoveDirectRel(g, p, &n), c.rc) << c.first;
    if (!std::isnan(c.first)) {
      EXPECT_EQ(p[0], c.first);
    }
  }
  // An absolute target in range whose distance is not: from -2e9 to +2e9.
  ASSERT_EQ(Mvx_AxSetCmdPosi_Pulse(OpenAxis(2), -2000000000), MVX_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return card_.CommandPosition(2) == -2000000000; }));
  double far[3] = {2e9, 0.0, 0.0};
  EXPECT_EQ(Mvx_GpMoveDirectAbs(g, far, &n), MVX_ERR_INVALID_INPUT_PARAM);
  // The largest distance that fits passes the range test (and is planned).
  ASSERT_EQ(Mvx_AxSetCmdPosi_Pulse(OpenAxis(2), 0), MVX_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return card_.CommandPosition(2) == 0; }));
  double most[3] = {2147483647.0, 0.0, 0.0};
  EXPECT_EQ(Mvx_GpMoveDirectRel(g, most, &n), MVX_SUCCESS);
  EXPECT_EQ(Posted(g).end[0], 2147483647);
  EXPECT_EQ(Mvx_GpStopEmg(g), MVX_SUCCESS);
  ASSERT_TRUE(WaitGroupReady(g));
  EXPECT_EQ(Mvx_GpClose(&g), MVX_SUCCESS);
}

// The first member's maximum (10,000 pulses/s, 10 units/s) is the bound of
// a velocity change by value.
TEST_F(DriverGroup, AVelocityChangeUpToTheFirstMembersMaximumPasses) {
  MvxHandle g = Group({0, 1});
  EXPECT_EQ(Mvx_GpChangeVel(g, 5.0), MVX_ERR_INVALID_GROUP_STATES);  // not moving
  double d[2] = {100.0, 100.0};
  std::uint32_t n = 2;
  ASSERT_EQ(Mvx_GpMoveLinearRel(g, d, &n), MVX_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] {
    std::uint16_t s = 0;
    return Mvx_GpGetState(g, &s) == MVX_SUCCESS && s == MVX_GP_STATE_MOTION;
  }));
  EXPECT_EQ(Mvx_GpChangeVel(g, 10.001), MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM);
  EXPECT_EQ(Mvx_GpChangeVel(g, -0.001), MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM);
  EXPECT_EQ(Mvx_GpChangeVelByRate(g, 126), MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM);  // 8000 x 1.26
  EXPECT_EQ(Mvx_GpChangeVel(g, 10.0), MVX_SUCCESS);
  EXPECT_EQ(Rec(g).profile.vel_high, 10000u);
  EXPECT_EQ(Mvx_GpStopEmg(g), MVX_SUCCESS);
  ASSERT_TRUE(WaitGroupReady(g));
  EXPECT_EQ(Mvx_GpClose(&g), MVX_SUCCESS);
}

// A group opened by index from the card: members this process has not
// opened have no record, and a move that needs them is refused.
TEST_F(DriverGroup, OpeningAnExistingGroupTakesItsMembers) {
  MvxHandle g = Group({4, 5});
  const std::uint8_t index = Rec(g).group_index;
  MvxHandle same = nullptr;
  EXPECT_EQ(Mvx_GpOpen(dev_, &same, index), MVX_SUCCESS);
  EXPECT_EQ(same, g);  // already open in this process
  EXPECT_EQ(Mvx_GpOpen(dev_, &same, 4), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GpOpen(nullptr, &same, 0), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Mvx_GpClose(&g), MVX_SUCCESS);

  // A group that another client formed: here the service's record of
  // group 3 is filled as that client would have left it.
  auto& ctx = card_.ctx();
  {
    std::lock_guard<std::recursive_mutex> hold(ctx.bookkeeping_lock);
    ctx.groups[3].member_count = 2;
    ctx.groups[3].members[0].axis = 6;
    ctx.groups[3].members[1].axis = 7;
    ctx.groups[3].free = 0;
  }
  MvxHandle ax6 = OpenAxis(6);
  MvxHandle other = nullptr;
  ASSERT_EQ(Mvx_GpOpen(dev_, &other, 3), MVX_SUCCESS);
  EXPECT_EQ(Members(other), (std::vector<std::uint16_t>{6, 7}));
  EXPECT_EQ(Rec(other).members[0].axis, ax6);
  EXPECT_EQ(Rec(other).members[1].axis, nullptr);  // axis 7 is not open here
  EXPECT_EQ(Rec(other).blend_time, 0u);  // the card does not answer a read of 808
  double d[2] = {1.0, 1.0};
  std::uint32_t n = 2;
  EXPECT_EQ(Mvx_GpMoveLinearRel(other, d, &n), MVX_ERR_INVALID_HANDLE);
  {
    std::lock_guard<std::recursive_mutex> hold(ctx.bookkeeping_lock);
    ctx.groups[3].member_count = 0;
    ctx.groups[3].free = 1;
  }
}

// After the last close the service names no group of this connection; a
// kept handle must not reach whatever group later holds its index.
TEST_F(DriverGroup, TheLastDeviceCloseLeavesNoStaleGroup) {
  MvxHandle g = Group({0, 1});
  MvxHandle ax0 = Rec(g).members[0].axis;
  ASSERT_EQ(Mvx_DevClose(&dev_), MVX_SUCCESS);
  EXPECT_EQ(Rec(g).token, 0u);
  EXPECT_EQ(Rec(g).member_count, 0u);
  EXPECT_EQ(Rec(g).pipe, nullptr);
  EXPECT_EQ(static_cast<tessa::AxHandleBlock*>(ax0)->header.tag, HANDLE_TAG_AXIS);
  EXPECT_EQ(static_cast<tessa::AxHandleBlock*>(ax0)->owning_group, nullptr);

  ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &dev_), MVX_SUCCESS);
  std::uint16_t state = 0;
  EXPECT_EQ(Mvx_GpGetState(g, &state), MVX_ERR_INVALID_GROUP_HANDLE);
  double d[2] = {1.0, 1.0};
  std::uint32_t n = 2;
  EXPECT_EQ(Mvx_GpMoveLinearRel(g, d, &n), MVX_ERR_INVALID_GROUP_HANDLE);
  MvxHandle fresh = nullptr;
  MvxHandle ax2 = OpenAxis(2);
  MvxHandle ax3 = OpenAxis(3);
  ASSERT_EQ(Mvx_GpAddAxis(&fresh, ax2), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GpAddAxis(&fresh, ax3), MVX_SUCCESS);
  EXPECT_EQ(fresh, g);  // the free record, taken again by the new group
  EXPECT_EQ(Mvx_GpClose(&fresh), MVX_SUCCESS);
}

}  // namespace
