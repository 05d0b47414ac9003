// The driver's circular, arc, helix and 3-D arc exports against the real
// card service and firmware in this process: the worked examples as they
// reach the card, and one table that varies one precondition at a time per
// export, each answering its code with nothing sent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "simcard/driver/group_handles.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/group_commands.h"
#include "tests/simcard/driver/opened_card.h"

namespace {

using motiontest::OpenedCardTest;
using motiontest::ServiceCard;
using motiontest::WaitUntil;
using tessa::GpHandleBlock;

constexpr std::uint32_t kCard = 0xAA000000;  // eight axes, four groups, every group feature
constexpr MvxErrorCode kOk = MVX_SUCCESS;
constexpr MvxErrorCode kParam = MVX_ERR_INVALID_INPUT_PARAM;

// Axes 5 to 7 have 1000 pulses per unit, the others 1; every axis may run
// 1,000,000 pulses/s.
std::vector<ServiceCard::Param> Params() {
  // The three scaled axes let one test give its arc in units and read it back in pulses: a centre
  // at 5 is posted as 5000.
  std::vector<ServiceCard::Param> p;
  for (std::uint8_t a = 0; a < 8; ++a) {
    p.push_back({simcard::FWP_AX_MAX_VEL, a, 1000000});
    if (a >= 5) p.push_back({simcard::FWP_AX_PLS_PER_UNIT, a, 1000});
  }
  return p;
}

// The fixture holds three groups on separate axes, so a move of one leaves the positions of the
// others alone. Tests post a move, read the record it left in shared memory, and then either wait
// for it to finish or stop it. Refusals are checked between Mark and NothingSent.
class DriverArcs : public OpenedCardTest {
 protected:
  DriverArcs() : OpenedCardTest(kCard, Params()) {}

  void SetUp() override {
    // The base opens the card first, because the groups below are built from its open axes.
    OpenedCardTest::SetUp();
    g2_ = Group({0, 1});
    g3_ = Group({2, 3, 4});
    g3k_ = Group({5, 6, 7});
  }

  MvxHandle Group(std::initializer_list<std::uint16_t> axes) {
    MvxHandle g = nullptr;
    // The handle starts null, so the first call makes the group and the later ones add to it. The
    // order of the axes is the order of the members in centre and end arrays. A failure is only
    // recorded, since a fatal assertion can't be used in a function that returns a value.
    for (std::uint16_t a : axes) EXPECT_EQ(Mvx_GpAddAxis(&g, OpenAxis(a)), kOk) << a;
    return g;
  }
  // Looks behind the opaque handle at the driver's own block, so the handle must be that of an
  // open group.
  static GpHandleBlock& Rec(MvxHandle g) { return *static_cast<GpHandleBlock*>(g); }
  simcard::fw::GroupCommandRecord Posted(MvxHandle g) {
    // A copy of the group's latest command record. Take it after the move under test and before
    // the next one on the same group, and take it again after each move, as an earlier copy
    // doesn't follow.
    return simcard::fw::SharedSnapshot(card_.shared().group_command[Rec(g).group_index]);
  }
  static float Radius(const simcard::fw::GroupCommandRecord& r) {
    float f = 0.0f;
    // The record's value word carries the radius as the bits of a float, so the bits are copied
    // and not converted.
    std::memcpy(&f, &r.value, 4);
    return f;
  }
  bool WaitGroupReady(MvxHandle g) {
    return WaitUntil([&] {
      std::uint16_t s = 0;
      // An error stop also ends the wait, so that a failed move doesn't run into the time limit.
      // The result alone therefore doesn't prove success, and tests that care check the positions
      // too.
      return Mvx_GpGetState(g, &s) == kOk && (s == MVX_GP_STATE_READY || s == MVX_GP_STATE_ERROR_STOP);
    });
  }
  // Ends a move that was posted only to be looked at.
  void Stop(MvxHandle g) {
    // The axes halt wherever the stop catches them. Later steps must read the position again or
    // work with relative moves.
    Mvx_GpStopEmg(g);
    ASSERT_TRUE(WaitGroupReady(g));
  }

  // Marks every group's speed block and remembers the handshake words: a
  // move request that reached the service would change both.
  void Mark() {
    for (unsigned i = 0; i < 4; ++i) {
      // An arbitrary pattern, chosen only so that a write by the service shows. Mark after earlier
      // moves have ended, or their traffic is taken for that of the call under test.
      card_.ctx().groups[i].speed.drive_vel = 0x5A5A;
      host_[i] = simcard::fw::AtomicLoad(card_.shared().group_handshake[i].host);
    }
  }
  // Both traces must be unchanged in the four groups, including one the fixture doesn't use. The
  // check alters nothing, so one Mark can cover several refused calls in a row.
  bool NothingSent() {
    for (unsigned i = 0; i < 4; ++i) {
      if (card_.ctx().groups[i].speed.drive_vel != 0x5A5A) return false;
      if (simcard::fw::AtomicLoad(card_.shared().group_handshake[i].host) != host_[i]) return false;
    }
    return true;
  }

  MvxHandle g2_ = nullptr;
  MvxHandle g3_ = nullptr;
  MvxHandle g3k_ = nullptr;
  std::uint32_t host_[4] = {};
};

TEST_F(DriverArcs, AHalfCircleByCentreAndEnd) {
  const double centre[2] = {10, 0};
  const double end[2] = {20, 0};
  std::uint32_t n = 2;
  // Direction 0 is posted as 1 (clockwise) and direction 1 as 0xFF. The circle of radius 10 gives
  // a path of 31 and 1 / 10 as the angle per unit.
  ASSERT_EQ(Mvx_GpMoveCircularRel(g2_, centre, end, &n, 0), kOk);
  const auto r = Posted(g2_);
  EXPECT_EQ(r.code, simcard::GPCMD_MOVE_ARC);
  EXPECT_EQ(Radius(r), 10.0f);
  EXPECT_EQ(r.path_length, 31u);
  EXPECT_EQ(r.end[0], 20);
  EXPECT_EQ(r.end[1], 0);
  EXPECT_EQ(r.centre[0], 10);
  EXPECT_EQ(r.centre[1], 0);
  EXPECT_EQ(r.arc_direction, 1);
  EXPECT_EQ(r.angle_per_unit, 0.1);
  // The record shows what was sent. The positions after the wait show that the firmware also ran
  // it to the end.
  ASSERT_TRUE(WaitGroupReady(g2_));
  EXPECT_EQ(card_.CommandPosition(0), 20);
  EXPECT_EQ(card_.CommandPosition(1), 0);
  // A count of 258 passes: only its low byte is compared.
  n = 258;
  // 258 is 0x102 and its low byte is 2, the group's member count.
  ASSERT_EQ(Mvx_GpMoveCircularRel(g2_, centre, end, &n, 1), kOk);
  EXPECT_EQ(Posted(g2_).arc_direction, 0xFF);
  ASSERT_TRUE(WaitGroupReady(g2_));
  // The second half circle starts from 20, so its relative end of 20 lands on 40.
  EXPECT_EQ(card_.CommandPosition(0), 40);
}

TEST_F(DriverArcs, ByAngleTheEndIsTurnedFromTheStart) {
  const double centre[2] = {10, 0};
  const std::uint32_t n = 2;
  for (std::uint16_t direction : {0, 1}) {
    // A quarter turn about (10, 0) ends at (10, 10) clockwise and at (10, -10) the other way, with
    // a path of 15.7 rounded to 16. The Arc form below must give the same end.
    ASSERT_EQ(Mvx_GpMoveCircularRel_Angle(g2_, centre, 90, &n, direction), kOk);
    EXPECT_EQ(Posted(g2_).end[0], 10);
    EXPECT_EQ(Posted(g2_).end[1], direction == 0 ? 10 : -10);
    EXPECT_EQ(Posted(g2_).path_length, 16u);
    // The group has to be ready again before the next move is posted to it.
    Stop(g2_);
    ASSERT_EQ(Mvx_GpMoveArcRel_Angle(g2_, centre, 90.0, &n, direction), kOk);
    EXPECT_EQ(Posted(g2_).end[1], direction == 0 ? 10 : -10);
    Stop(g2_);
  }
  // The absolute form turns about the centre taken from the current position.
  const std::int32_t x = card_.CommandPosition(0);
  const std::int32_t y = card_.CommandPosition(1);
  // The stopped moves left the axes at a position not known in advance, so the absolute centre is
  // built from where they are now.
  const double abs_centre[2] = {x + 10.0, y + 0.0};
  ASSERT_EQ(Mvx_GpMoveCircularAbs_Angle(g2_, abs_centre, 180, &n, 0), kOk);
  // The record holds offsets from the start for the absolute form as well, hence 20 and not x +
  // 20.
  EXPECT_EQ(Posted(g2_).end[0], 20);
  EXPECT_EQ(Posted(g2_).end[1], 0);
  ASSERT_TRUE(WaitGroupReady(g2_));
  EXPECT_EQ(card_.CommandPosition(0), x + 20);
  EXPECT_EQ(card_.CommandPosition(1), y);
}

TEST_F(DriverArcs, AnEndThreePulsesOffTheCircleIsMovedOntoItTwoAreKept) {
  const double centre[2] = {1000, 0};
  std::uint32_t n = 2;
  const double three[2] = {2003, 0};
  // The end is 1003 from the centre while the radius is 1000, so it is posted as 2000. The end at
  // 2002 is 2 off and is posted unchanged.
  ASSERT_EQ(Mvx_GpMoveCircularRel(g2_, centre, three, &n, 1), kOk);
  EXPECT_EQ(Posted(g2_).end[0], 2000);
  Stop(g2_);
  const double two[2] = {2002, 0};
  ASSERT_EQ(Mvx_GpMoveCircularRel(g2_, centre, two, &n, 1), kOk);
  EXPECT_EQ(Posted(g2_).end[0], 2002);
  Stop(g2_);
}

TEST_F(DriverArcs, ThreePointsAndHelices) {
  std::uint32_t n = 2;
  const double middle[2] = {10, 10};
  const double end[2] = {20, 0};
  // The driver solves the centre from the start, (10, 10) and (20, 0) and posts it as if it had
  // been given.
  ASSERT_EQ(Mvx_GpMoveCircularRel_3P(g2_, middle, end, &n, 0), kOk);
  EXPECT_EQ(Posted(g2_).centre[0], 10);
  EXPECT_EQ(Posted(g2_).centre[1], 0);
  EXPECT_EQ(Posted(g2_).path_length, 31u);
  ASSERT_TRUE(WaitGroupReady(g2_));
  const double on_line[2] = {10, 0};
  // Marked once the accepted move has finished, so that its own post isn't counted.
  Mark();
  EXPECT_EQ(Mvx_GpMoveCircularRel_3P(g2_, on_line, end, &n, 0), kParam);
  EXPECT_TRUE(NothingSent());
  // Reference plane 1 on two members.
  const std::uint32_t plane = 1;
  ASSERT_EQ(Mvx_SetProperty(g2_, MVX_PROP_GP_REF_PLANE, &plane, sizeof plane), kOk);
  // The points are those accepted above, so the plane alone causes the refusal. The property stays
  // set on this group, and the rest of the test uses the other one.
  EXPECT_EQ(Mvx_GpMoveCircularRel_3P(g2_, middle, end, &n, 0), MVX_ERR_INVALID_GROUP_REFERENCE_PLANE);
  EXPECT_TRUE(NothingSent());

  // A helix: members 0 and 1 turn half a circle, member 2 rises by 500.
  std::uint32_t n3 = 3;
  const double hc[3] = {100, 0, 0};
  const double he[3] = {200, 0, 500};
  // The circle of radius 100 gives half a turn of 314 pulses. The rise of 500 is spread over that
  // rounded length, a ratio of about 1.59.
  ASSERT_EQ(Mvx_GpMoveHelixRel(g3_, hc, he, &n3, 0), kOk);
  const auto h = Posted(g3_);
  EXPECT_EQ(h.code, simcard::GPCMD_MOVE_HELIX);
  EXPECT_EQ(h.path_length, 314u);
  EXPECT_EQ(h.ratio[2], static_cast<float>(500 / 314.0));
  ASSERT_TRUE(WaitGroupReady(g3_));
  EXPECT_EQ(card_.CommandPosition(2), 200);
  EXPECT_EQ(card_.CommandPosition(3), 0);
  EXPECT_EQ(card_.CommandPosition(4), 500);
  // By angle: the plane entries carry the angle.
  const double angle_end[3] = {90, 90, -100};
  // Direction 1 turns the start about (100, 0) to (100, -100). The third entry is a travel and not
  // an angle, so member 2 goes from 500 down to 400.
  ASSERT_EQ(Mvx_GpMoveHelixRel_Angle(g3_, hc, angle_end, &n3, 1), kOk);
  EXPECT_EQ(Posted(g3_).end[0], 100);
  EXPECT_EQ(Posted(g3_).end[1], -100);
  EXPECT_EQ(Posted(g3_).end[2], -100);
  ASSERT_TRUE(WaitGroupReady(g3_));
  EXPECT_EQ(card_.CommandPosition(4), 400);
  const double differ[3] = {90, 90.5, 0};
  const double zero[3] = {0, 0, 0};
  Mark();
  // The two plane entries must hold the same angle, and a half degree of difference is enough to
  // be refused.
  EXPECT_EQ(Mvx_GpMoveHelixRel_Angle(g3_, hc, differ, &n3, 1), kParam);
  // An angle of 0 gets the radius code, not a full turn.
  EXPECT_EQ(Mvx_GpMoveHelixRel_Angle(g3_, hc, zero, &n3, 1), MVX_ERR_INVALID_RADIUS_IN_GROUP);
  EXPECT_TRUE(NothingSent());
}

TEST_F(DriverArcs, SpatialArcsByCentreAndEnd) {
  // 1000 pulses per unit: radius 5000, a quarter or three quarters.
  const double centre[3] = {5, 0, 0};
  const double end[3] = {5, 5, 0};
  std::uint32_t n = 3;
  // The end is a quarter of the circle away, 7854 pulses. For this command the ratio fields carry
  // the unit normal, here -z.
  ASSERT_EQ(Mvx_GpMove3DArcRel(g3k_, centre, end, &n, 0), kOk);
  auto r = Posted(g3k_);
  EXPECT_EQ(r.code, simcard::GPCMD_MOVE_3D_ARC);
  EXPECT_EQ(Radius(r), 5000.0f);
  EXPECT_EQ(r.path_length, 7854u);
  EXPECT_EQ(r.ratio[0], 0.0f);
  EXPECT_EQ(r.ratio[1], 0.0f);
  EXPECT_EQ(r.ratio[2], -1.0f);
  EXPECT_EQ(r.end[1], 5000);
  EXPECT_EQ(r.centre[0], 5000);
  // The move must finish, so that the positions can be checked and the next relative arc starts
  // from rest.
  ASSERT_TRUE(WaitGroupReady(g3k_));
  EXPECT_EQ(card_.CommandPosition(5), 5000);
  EXPECT_EQ(card_.CommandPosition(6), 5000);
  // The same offsets taken the other way round cover the remaining three quarters, and the normal
  // is reversed.
  ASSERT_EQ(Mvx_GpMove3DArcRel(g3k_, centre, end, &n, 1), kOk);
  r = Posted(g3k_);
  EXPECT_EQ(r.path_length, 23562u);
  EXPECT_EQ(r.ratio[2], 1.0f);
  Stop(g3k_);

  // The end off the circle: 4 pulses are accepted, 5 are not.
  const double c1[3] = {5000, 0, 0};
  const double four[3] = {5000, 5004, 0};
  const double five[3] = {5000, 5005, 0};
  // This group runs at one pulse per unit, so 5004 is 4 pulses outside the radius of 5000.
  ASSERT_EQ(Mvx_GpMove3DArcRel(g3_, c1, four, &n, 0), kOk);
  Stop(g3_);
  // Marked after the accepted arc was stopped, as both its post and the stop may touch the
  // handshake word.
  Mark();
  EXPECT_EQ(Mvx_GpMove3DArcRel(g3_, c1, five, &n, 0), MVX_ERR_INVALID_RADIUS_IN_GROUP);
  // Start, centre and end on one line; the end at the start.
  const double line_c[3] = {0, 5, 0};
  const double line_e[3] = {0, 10, 0};
  // Points on one line don't define a plane, so the normal can't be found. The code differs from
  // the one for an end off the circle.
  EXPECT_EQ(Mvx_GpMove3DArcRel(g3_, line_c, line_e, &n, 0), MVX_ERR_INVALID_NORMAL_VECTOR_SETTING);
  EXPECT_TRUE(NothingSent());
}

TEST_F(DriverArcs, SpatialArcsByNormalAndAngleAndThroughThreePoints) {
  const double normal[3] = {0, 0, 2};
  const double centre[3] = {10, 0, 0};
  std::uint32_t n = 3;
  for (std::uint16_t direction : {0, 1}) {
    // Direction 0 turns counter-clockwise about the given normal, which puts the end at (10, -10).
    // With +z as the normal this is the reverse of direction 0 of the planar arcs.
    ASSERT_EQ(Mvx_GpMove3DArcRel_V(g3_, centre, normal, 90.0, &n, direction), kOk);
    const auto r = Posted(g3_);
    EXPECT_EQ(r.code, simcard::GPCMD_MOVE_3D_ARC_V);
    EXPECT_EQ(r.axis_index, 1);
    EXPECT_EQ(r.end[0], 10);
    EXPECT_EQ(r.end[1], direction == 0 ? -10 : 10);
    EXPECT_EQ(r.end[2], 0);
    Stop(g3_);
  }
  const double off_plane[3] = {10, 0, 3};
  Mark();
  // The centre lies 3 along the normal from the start, so the start can't be on a circle in that
  // plane.
  EXPECT_EQ(Mvx_GpMove3DArcRel_V(g3_, off_plane, normal, 90.0, &n, 0), kParam);
  const double no_normal[3] = {0, 0, 0};
  EXPECT_EQ(Mvx_GpMove3DArcRel_V(g3_, centre, no_normal, 90.0, &n, 0), MVX_ERR_INVALID_NORMAL_VECTOR_SETTING);
  EXPECT_EQ(Mvx_GpMove3DArcRel_V(g3_, centre, normal, -1.0, &n, 0), kParam);
  EXPECT_TRUE(NothingSent());

  // Through three points; collinear points have no circle; turns lengthen.
  const double middle[3] = {5000, 5000, 0};
  const double end[3] = {5000, -5000, 0};
  ASSERT_EQ(Mvx_GpMove3DArcRel_3P(g3_, middle, end, &n, 0, 0), kOk);
  // Kept as the base for the comparison below, which posts the same three points with two extra
  // turns.
  const std::uint32_t once = Posted(g3_).path_length;
  EXPECT_EQ(Posted(g3_).centre[0], 5000);
  Stop(g3_);
  ASSERT_EQ(Mvx_GpMove3DArcRel_3P(g3_, middle, end, &n, 0, 2), kOk);
  // The radius is 5000, so two turns add 62831.9 pulses. They are added to the rounded length and
  // the fraction is cut.
  EXPECT_EQ(Posted(g3_).path_length, static_cast<std::uint32_t>(once + 5000.0 * 6.283185307179586 * 2));
  Stop(g3_);
  const double m_line[3] = {1, 1, 1};
  const double e_line[3] = {2, 2, 2};
  Mark();
  // The spatial form has its own code for points without a circle, while the planar form answers
  // the general parameter code.
  EXPECT_EQ(Mvx_GpMove3DArcRel_3P(g3_, m_line, e_line, &n, 0, 0), MVX_ERR_3P_ARC_NO_CENTER);
  EXPECT_TRUE(NothingSent());
}

// One precondition varied at a time, per export: the row's code, and
// nothing reaches the service.
TEST_F(DriverArcs, EachExportsChecksAnswerTheirCodesWithNothingSent) {
  const double a3[3] = {10, 0, 0};
  const double b3[3] = {20, 0, 0};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan3[3] = {nan, 0, 0};
  const double inf3[3] = {10, inf, 0};
  // At one pulse per unit 3e9 is beyond the largest signed 32-bit position, 2147483647.
  const double huge3[3] = {3e9, 0, 0};
  // A live handle of the wrong kind, so the rows test the kind of the handle and not a null check.
  MvxHandle not_group = dev_;
  std::uint32_t two = 2;
  std::uint32_t three = 3;
  std::uint32_t four = 4;
  struct Row {
    // The call is stored and run later, so the counts it points to must live until the loop over
    // the rows is done.
    const char* name;
    std::function<MvxErrorCode()> call;
    MvxErrorCode code;
  };
  // Planar families: (handle, centre-or-middle, end, count, direction).
  using Planar = MvxErrorCode (*)(MvxHandle, const double*, const double*, uint32_t*, uint16_t);
  // What differs between exports of the same signature: the code for a wrong handle, a group with
  // the right member count, and one with the wrong count. A null in the last field also marks the
  // forms that take two members.
  struct Family {
    const char* name;
    Planar fn;
    MvxErrorCode bad_handle;
    MvxHandle ok_group;
    MvxHandle wrong_members;
  };
  const Family families[] = {
      {"CircularRel", &Mvx_GpMoveCircularRel, MVX_ERR_INVALID_GROUP_HANDLE, g2_, nullptr},
      {"CircularAbs", &Mvx_GpMoveCircularAbs, MVX_ERR_INVALID_GROUP_HANDLE, g2_, nullptr},
      {"CircularRel_3P", &Mvx_GpMoveCircularRel_3P, MVX_ERR_INVALID_GROUP_HANDLE, g2_, nullptr},
      {"CircularAbs_3P", &Mvx_GpMoveCircularAbs_3P, MVX_ERR_INVALID_GROUP_HANDLE, g2_, nullptr},
      {"HelixRel", &Mvx_GpMoveHelixRel, MVX_ERR_INVALID_GROUP_HANDLE, g3_, g2_},
      {"HelixAbs", &Mvx_GpMoveHelixAbs, MVX_ERR_INVALID_GROUP_HANDLE, g3_, g2_},
      {"HelixRel_3P", &Mvx_GpMoveHelixRel_3P, MVX_ERR_INVALID_HANDLE, g3_, g2_},
      {"HelixAbs_3P", &Mvx_GpMoveHelixAbs_3P, MVX_ERR_INVALID_HANDLE, g3_, g2_},
      {"HelixRel_Angle", &Mvx_GpMoveHelixRel_Angle, MVX_ERR_INVALID_HANDLE, g3_, g2_},
      {"HelixAbs_Angle", &Mvx_GpMoveHelixAbs_Angle, MVX_ERR_INVALID_HANDLE, g3_, g2_},
      {"3DArcRel", &Mvx_GpMove3DArcRel, MVX_ERR_INVALID_HANDLE, g3_, g2_},
      {"3DArcAbs", &Mvx_GpMove3DArcAbs, MVX_ERR_INVALID_HANDLE, g3_, g2_},
  };
  std::vector<Row> rows;
  for (const Family& f : families) {
    // Also true for the two 3-D arc families, which need three members like the helices.
    const bool helix = f.wrong_members != nullptr;
    std::uint32_t* ok_count = helix ? &three : &two;
    // The captures copy the family and the pointer to the count, not the count itself, so the
    // resets in the loop below reach these calls.
    rows.push_back({"bad handle", [=] { return f.fn(not_group, a3, b3, ok_count, 0); }, f.bad_handle});
    rows.push_back({"null first", [=] { return f.fn(f.ok_group, nullptr, b3, ok_count, 0); }, kParam});
    rows.push_back({"null second", [=] { return f.fn(f.ok_group, a3, nullptr, ok_count, 0); }, kParam});
    rows.push_back({"null count", [=] { return f.fn(f.ok_group, a3, b3, nullptr, 0); }, kParam});
    rows.push_back({"direction 2", [=] { return f.fn(f.ok_group, a3, b3, ok_count, 2); }, kParam});
    // The bad value stands in both arrays, so the row holds whichever of them is looked at first.
    rows.push_back({"not a number", [=] { return f.fn(f.ok_group, nan3, nan3, ok_count, 0); }, kParam});
    rows.push_back({"infinite", [=] { return f.fn(f.ok_group, inf3, inf3, ok_count, 0); }, kParam});
    rows.push_back({"out of range", [=] { return f.fn(f.ok_group, huge3, huge3, ok_count, 0); }, kParam});
    if (helix) {
      // The count of 3 doesn't match this group either, yet the answer is the axis-count code: the
      // member check comes before the count check.
      rows.push_back({"two members", [=] { return f.fn(f.wrong_members, a3, b3, ok_count, 0); },
                      MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP});
      // The count is set inside the call because a refusal can write the right count back. It is
      // captured by reference, as a by-value capture would be constant.
      rows.push_back({"count 4", [=, &four] {
                        four = 4;
                        return f.fn(f.ok_group, a3, b3, &four, 0);
                      },
                      kParam});
    } else {
      rows.push_back({"count 3", [=, this, &three] {
                        three = 3;
                        return f.fn(f.ok_group, a3, b3, &three, 0);
                      },
                      kParam});
    }
  }
  // The by-angle circles and arcs.
  rows.push_back({"CircularRel_Angle bad handle", [&] { return Mvx_GpMoveCircularRel_Angle(not_group, a3, 90, &two, 0); },
                  MVX_ERR_INVALID_GROUP_HANDLE});
  rows.push_back({"CircularRel_Angle null centre", [&] { return Mvx_GpMoveCircularRel_Angle(g2_, nullptr, 90, &two, 0); },
                  kParam});
  rows.push_back({"CircularRel_Angle null count", [&] { return Mvx_GpMoveCircularRel_Angle(g2_, a3, 90, nullptr, 0); },
                  kParam});
  rows.push_back({"CircularRel_Angle direction 2", [&] { return Mvx_GpMoveCircularRel_Angle(g2_, a3, 90, &two, 2); },
                  kParam});
  rows.push_back({"CircularRel_Angle count above members",
                  [&] { return Mvx_GpMoveCircularRel_Angle(g2_, a3, 90, &three, 0); }, kParam});
  rows.push_back({"CircularAbs_Angle bad handle", [&] { return Mvx_GpMoveCircularAbs_Angle(not_group, a3, 90, &two, 0); },
                  MVX_ERR_INVALID_GROUP_HANDLE});
  rows.push_back({"CircularAbs_Angle direction 2", [&] { return Mvx_GpMoveCircularAbs_Angle(g2_, a3, 90, &two, 2); },
                  kParam});
  rows.push_back({"CircularAbs_Angle null count", [&] { return Mvx_GpMoveCircularAbs_Angle(g2_, a3, 90, nullptr, 0); },
                  kParam});
  // The relative and the absolute form share a signature and are expected to answer alike, so one
  // set of rows serves both.
  for (auto fn : {&Mvx_GpMoveArcRel_Angle, &Mvx_GpMoveArcAbs_Angle}) {
    rows.push_back({"Arc_Angle bad handle", [=, this, &two] { return fn(not_group, a3, 90.0, &two, 0); },
                    MVX_ERR_INVALID_GROUP_HANDLE});
    rows.push_back({"Arc_Angle negative", [=, this, &two] { return fn(g2_, a3, -1.0, &two, 0); }, kParam});
    // 2147483648 is 2 to the 31st, one more than a signed 32-bit value holds.
    rows.push_back({"Arc_Angle above the range", [=, this, &two] { return fn(g2_, a3, 2147483648.0, &two, 0); }, kParam});
    rows.push_back({"Arc_Angle not a number", [=, this, &two] { return fn(g2_, a3, nan, &two, 0); }, kParam});
    rows.push_back({"Arc_Angle direction 2", [=, this, &two] { return fn(g2_, a3, 90.0, &two, 2); }, kParam});
    rows.push_back({"Arc_Angle count above members", [=, this, &three] { return fn(g2_, a3, 90.0, &three, 0); }, kParam});
  }
  // The spatial arcs by normal and by three points.
  for (auto fn : {&Mvx_GpMove3DArcRel_V, &Mvx_GpMove3DArcAbs_V}) {
    rows.push_back({"3DArc_V bad handle", [=, this, &three] { return fn(not_group, a3, b3, 90.0, &three, 0); },
                    MVX_ERR_INVALID_HANDLE});
    rows.push_back({"3DArc_V null normal", [=, this, &three] { return fn(g3_, a3, nullptr, 90.0, &three, 0); }, kParam});
    rows.push_back({"3DArc_V negative angle", [=, this, &three] { return fn(g3_, a3, b3, -90.0, &three, 0); }, kParam});
    rows.push_back({"3DArc_V direction 2", [=, this, &three] { return fn(g3_, a3, b3, 90.0, &three, 2); }, kParam});
    rows.push_back({"3DArc_V not a number normal", [=, this, &three] { return fn(g3_, a3, nan3, 90.0, &three, 0); }, kParam});
    // The count of 2 agrees with the group, so what is refused is the group's size.
    rows.push_back({"3DArc_V two members", [=, this, &two] { return fn(g2_, a3, b3, 90.0, &two, 0); },
                    MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP});
  }
  for (auto fn : {&Mvx_GpMove3DArcRel_3P, &Mvx_GpMove3DArcAbs_3P}) {
    // The last argument is the number of extra turns, 0 throughout these rows.
    rows.push_back({"3DArc_3P bad handle", [=, this, &three] { return fn(not_group, a3, b3, &three, 0, 0); },
                    MVX_ERR_INVALID_HANDLE});
    rows.push_back({"3DArc_3P null end", [=, this, &three] { return fn(g3_, a3, nullptr, &three, 0, 0); }, kParam});
    rows.push_back({"3DArc_3P direction 2", [=, this, &three] { return fn(g3_, a3, b3, &three, 2, 0); }, kParam});
    rows.push_back({"3DArc_3P two members", [=, this, &two] { return fn(g2_, a3, b3, &two, 0, 0); },
                    MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP});
    rows.push_back({"3DArc_3P not a number", [=, this, &three] { return fn(g3_, nan3, b3, &three, 0, 0); }, kParam});
  }
  for (const Row& r : rows) {
    // An earlier row may have corrected a shared count, and the next row would then fail for a
    // reason that isn't its own.
    two = 2;
    three = 3;
    // Marked anew for each row, so one row that does send something doesn't fail those after it.
    Mark();
    const MvxErrorCode rc = r.call();
    EXPECT_EQ(rc, r.code) << r.name;
    EXPECT_TRUE(NothingSent()) << r.name;
  }
  // Counts written back: the equal forms and the 3-D arcs correct them, the
  // smaller helix count passes, the by-angle forms leave theirs alone.
  std::uint32_t n = 3;
  // The refused call still stores the group's member count, so a caller can read the right value
  // and try again.
  EXPECT_EQ(Mvx_GpMoveCircularRel(g2_, a3, b3, &n, 0), kParam);
  EXPECT_EQ(n, 2u);
  n = 4;
  EXPECT_EQ(Mvx_GpMove3DArcRel(g3_, a3, b3, &n, 0), kParam);
  EXPECT_EQ(n, 3u);
  n = 4;
  EXPECT_EQ(Mvx_GpMoveHelixRel(g3_, a3, b3, &n, 0), kParam);
  EXPECT_EQ(n, 3u);
  const std::uint32_t fixed = 3;
  // This form takes the count as a pointer to const, so the caller's 3 has to survive the refusal.
  EXPECT_EQ(Mvx_GpMoveCircularRel_Angle(g2_, a3, 90, &fixed, 0), kParam);
  EXPECT_EQ(fixed, 3u);
}

}  // namespace

namespace {

// A model with lines only: every form answers its feature code, and the
// rows that test the token before the feature answer the group code for a
// closed group.
class DriverArcsLinesOnly : public OpenedCardTest {
 protected:
  // The other card number selects the model; no axis parameters are changed because no move is
  // expected to start.
  DriverArcsLinesOnly() : OpenedCardTest(0xAD000000, {}) {}
};

// The rows run twice on one group. While it is open they must all answer the feature code. Once it
// is closed the answer tells which check an export makes first, the feature or the group token.
TEST_F(DriverArcsLinesOnly, TheFeatureAndTokenChecksComeInEachRowsOrder) {
  MvxHandle g = nullptr;
  ASSERT_EQ(Mvx_GpAddAxis(&g, OpenAxis(0)), kOk);
  ASSERT_EQ(Mvx_GpAddAxis(&g, OpenAxis(1)), kOk);
  const double a[3] = {10, 0, 0};
  const double b[3] = {20, 0, 0};
  using Planar = MvxErrorCode (*)(MvxHandle, const double*, const double*, uint32_t*, uint16_t);
  // The handle is a parameter here, so the same row can be called for the open and for the closed
  // group.
  struct Row {
    const char* name;
    std::function<MvxErrorCode(MvxHandle)> call;
    MvxErrorCode closed;  // the answer for the group once closed
  };
  constexpr MvxErrorCode kNotSupported = MVX_ERR_FUNCTION_NOT_SUPPORTED;
  constexpr MvxErrorCode kGroupCode = MVX_ERR_INVALID_GROUP_HANDLE;
  // Wraps an export of the common signature with fixed points. The count is a fresh local in each
  // call, because an export may write to it.
  const auto planar = [&](Planar fn) {
    return [=](MvxHandle h) {
      std::uint32_t n = 2;
      return fn(h, a, b, &n, 0);
    };
  };
  // The circle and by-angle arc rows test the feature first, except CircularAbs_3P, while the
  // helix and spatial rows test the token first. The group has two members, yet the three-member
  // forms also answer the feature code while it is open, so that check precedes the member count.
  const Row rows[] = {
      {"CircularRel", planar(&Mvx_GpMoveCircularRel), kNotSupported},
      {"CircularAbs", planar(&Mvx_GpMoveCircularAbs), kNotSupported},
      {"CircularRel_3P", planar(&Mvx_GpMoveCircularRel_3P), kNotSupported},
      {"CircularAbs_3P", planar(&Mvx_GpMoveCircularAbs_3P), kGroupCode},
      {"CircularRel_Angle", [&](MvxHandle h) { const std::uint32_t n = 2; return Mvx_GpMoveCircularRel_Angle(h, a, 90, &n, 0); },
       kNotSupported},
      {"CircularAbs_Angle", [&](MvxHandle h) { const std::uint32_t n = 2; return Mvx_GpMoveCircularAbs_Angle(h, a, 90, &n, 0); },
       kNotSupported},
      {"ArcRel_Angle", [&](MvxHandle h) { const std::uint32_t n = 2; return Mvx_GpMoveArcRel_Angle(h, a, 90.0, &n, 0); },
       kNotSupported},
      {"ArcAbs_Angle", [&](MvxHandle h) { const std::uint32_t n = 2; return Mvx_GpMoveArcAbs_Angle(h, a, 90.0, &n, 0); },
       kNotSupported},
      {"HelixRel", planar(&Mvx_GpMoveHelixRel), kGroupCode},
      {"HelixAbs", planar(&Mvx_GpMoveHelixAbs), kGroupCode},
      {"HelixRel_3P", planar(&Mvx_GpMoveHelixRel_3P), kGroupCode},
      {"HelixAbs_3P", planar(&Mvx_GpMoveHelixAbs_3P), kGroupCode},
      {"HelixRel_Angle", planar(&Mvx_GpMoveHelixRel_Angle), kGroupCode},
      {"HelixAbs_Angle", planar(&Mvx_GpMoveHelixAbs_Angle), kGroupCode},
      {"3DArcRel", planar(&Mvx_GpMove3DArcRel), kGroupCode},
      {"3DArcAbs", planar(&Mvx_GpMove3DArcAbs), kGroupCode},
      {"3DArcRel_V", [&](MvxHandle h) { std::uint32_t n = 3; return Mvx_GpMove3DArcRel_V(h, a, b, 90.0, &n, 0); },
       kGroupCode},
      {"3DArcAbs_V", [&](MvxHandle h) { std::uint32_t n = 3; return Mvx_GpMove3DArcAbs_V(h, a, b, 90.0, &n, 0); },
       kGroupCode},
      {"3DArcRel_3P", [&](MvxHandle h) { std::uint32_t n = 3; return Mvx_GpMove3DArcRel_3P(h, a, b, &n, 0, 0); },
       kGroupCode},
      {"3DArcAbs_3P", [&](MvxHandle h) { std::uint32_t n = 3; return Mvx_GpMove3DArcAbs_3P(h, a, b, &n, 0, 0); },
       kGroupCode},
  };
  // The test makes a single group, so one handshake word is enough to watch.
  const auto host = [&] { return simcard::fw::AtomicLoad(card_.shared().group_handshake[0].host); };
  const std::uint32_t before = host();
  for (const Row& r : rows) EXPECT_EQ(r.call(g), kNotSupported) << r.name;
  EXPECT_EQ(host(), before);  // nothing posted
  // Closing takes the address of the handle, so a copy keeps the old token for the second pass.
  MvxHandle kept = g;
  ASSERT_EQ(Mvx_GpClose(&g), kOk);
  // Read again after the close, because closing may itself have posted to the card.
  const std::uint32_t closed = host();
  // A closed group gets the group code even from exports that answer a device handle with the
  // general handle code, so the two cases are told apart.
  for (const Row& r : rows) EXPECT_EQ(r.call(kept), r.closed) << r.name;
  EXPECT_EQ(host(), closed);
}

}  // namespace
