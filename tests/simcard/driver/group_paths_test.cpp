// Mvx_GpAddPath against the real card service, with a stand-in in front of
// it that keeps the bytes of every request: the checks in their order with
// nothing sent, the segments as they leave the driver, and the batches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "simcard/driver/group_handles.h"
#include "simcard/driver/group_paths.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/requests.h"
#include "tests/simcard/driver/path_group_card.h"

namespace {

using motiontest::ServiceCard;
using simcard::IOCTL_GP_ADD_PATH;
using simcard::PathBatch;
using simcard::PathSegment;

constexpr MvxErrorCode kOk = MVX_SUCCESS;
constexpr MvxErrorCode kParam = MVX_ERR_INVALID_INPUT_PARAM;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<ServiceCard::Param> Params(unsigned axes) {
  std::vector<ServiceCard::Param> p;
  for (std::uint8_t a = 0; a < axes; ++a) p.push_back({simcard::FWP_AX_MAX_VEL, a, 1000000});
  return p;
}

class PathCard : public motiontest::PathGroupCard {
 protected:
  PathCard(std::uint32_t number, unsigned axes) : PathGroupCard(number, Params(axes)) {}

  static tessa::GpHandleBlock& Rec(MvxHandle g) { return *static_cast<tessa::GpHandleBlock*>(g); }

  std::vector<tessatest::Request> Batches() { return Sent(IOCTL_GP_ADD_PATH); }
  // The one batch of the last call, and its first segment.
  PathSegment OnlySegment() { return OnlyPathSegment(); }
  MvxErrorCode Add(MvxHandle g, std::uint16_t code, const std::vector<double>& end,
                   const std::vector<double>& centre = {}, double fh = 1000.0, double fl = 0.0,
                   std::uint16_t merge = 0) {
    Clear();
    std::uint32_t n = static_cast<std::uint32_t>(end.size());
    return Mvx_GpAddPath(g, code, merge, fh, fl, end.data(), centre.empty() ? nullptr : centre.data(), &n);
  }
};

class PathCard9641 : public PathCard {
 protected:
  PathCard9641() : PathCard(0xA7000000, 4) {}
};
class PathCard9681R : public PathCard {
 protected:
  PathCard9681R() : PathCard(0xAB000000, 8) {}
};
class PathCard9681 : public PathCard {
 protected:
  PathCard9681() : PathCard(0xAA000000, 8) {}
};

TEST_F(PathCard9641, ThreeAxisLineNeedsThreeMembers) {
  MvxHandle g = Group({0, 1});
  EXPECT_EQ(Add(g, MVX_PATH_ABSLINE_3AX, {1, 2}), MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
  EXPECT_EQ(SentCount(), 0u);
  // Four-axis lines are refused on every model.
  EXPECT_EQ(Add(g, MVX_PATH_LINE_4AX, {1, 2}), MVX_ERR_INVALID_GROUP_COMMAND);
  EXPECT_EQ(Add(g, 91, {1, 2}), MVX_ERR_INVALID_GROUP_COMMAND);
  EXPECT_EQ(Add(g, 117, {1, 2}), MVX_ERR_INVALID_GROUP_COMMAND);
  EXPECT_EQ(SentCount(), 0u);
}

TEST_F(PathCard9681R, ThreeAxisLinesAreRefusedOnTheModelBeforeTheMembersAreCounted) {
  MvxHandle g = Group({0, 1});
  EXPECT_EQ(Add(g, MVX_PATH_ABSLINE_3AX, {1, 2}), MVX_ERR_INVALID_GROUP_COMMAND);
  EXPECT_EQ(Add(g, MVX_PATH_PTP_3AX, {1, 2}), MVX_ERR_INVALID_GROUP_COMMAND);
  EXPECT_EQ(Add(g, MVX_PATH_HELIX_3AX_D0, {1, 2}, {1, 2}), MVX_ERR_INVALID_GROUP_COMMAND);
  EXPECT_EQ(SentCount(), 0u);
  EXPECT_EQ(Add(g, MVX_PATH_LINE_2AX, {1, 2}), kOk);
}

TEST_F(PathCard9641, AnArcByCentreOnFourMembersSendsThreeAxesWithOnlyThePlaneEntries) {
  MvxHandle g = Group({0, 1, 2, 3});
  ASSERT_EQ(Add(g, MVX_PATH_ABSCIRC_D0, {200, 0, 77, 88}, {100, 0, 55, 66}), kOk);
  const PathSegment s = OnlySegment();
  EXPECT_EQ(s.command, 3);
  EXPECT_EQ(s.blend_mode, 1);  // the first motion segment of a path
  EXPECT_EQ(s.axis_count, 3);
  EXPECT_EQ(s.group_token, Rec(g).token);
  const std::int32_t end[8] = {200, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(s.end, end, sizeof end), 0);
  EXPECT_EQ(s.center[0], 100);
  EXPECT_EQ(s.center[1], 0);
  EXPECT_EQ(s.center[2], 0);
  EXPECT_EQ(s.radius, 100.0f);
  EXPECT_EQ(s.inverse_radius, 1.0 / 100.0);
  EXPECT_EQ(s.length, 314);  // half a circle of radius 100, rounded
  EXPECT_EQ(s.ratio[0], 1.0f);
  EXPECT_EQ(s.ratio[1], 1.0f);
  EXPECT_EQ(s.ratio[2], 0.0f);
  EXPECT_EQ(s.ratio[3], 0.0f);
  EXPECT_EQ(s.drive_vel, 1000);
  EXPECT_EQ(s.acc, 100000);
  EXPECT_EQ(s.dec, 100000);
  EXPECT_EQ(s.reserved_84, 0u);
}

TEST_F(PathCard9641, AbsoluteSegmentsFollowTheRunningEndAndRefuseARelativeOne) {
  MvxHandle g = Group({0, 1});
  ASSERT_EQ(Add(g, MVX_PATH_ABSLINE_2AX, {100, 50}), kOk);
  PathSegment s = OnlySegment();
  EXPECT_EQ(s.end[0], 100);
  EXPECT_EQ(s.end[1], 50);
  EXPECT_EQ(s.length, 111);  // trunc(sqrt(100^2 + 50^2))
  EXPECT_EQ(s.ratio[0], static_cast<float>(100.0 / 111.0));
  ASSERT_EQ(Add(g, MVX_PATH_ABSLINE_2AX, {300, 50}), kOk);
  s = OnlySegment();
  EXPECT_EQ(s.end[0], 200);
  EXPECT_EQ(s.end[1], 0);
  EXPECT_EQ(Add(g, MVX_PATH_LINE_2AX, {1, 1}), kParam);
  EXPECT_EQ(Batches().size(), 0u);
  // A reset starts a new path, which may be relative.
  MvxHandle h = g;
  ASSERT_EQ(Mvx_GpResetPath(&h), kOk);
  ASSERT_EQ(Add(g, MVX_PATH_LINE_2AX, {1, 1}), kOk);
  EXPECT_EQ(OnlySegment().blend_mode, 1);
}

TEST_F(PathCard9641, ALineOfNoLengthIsQueuedAsADwellOfNoTime) {
  MvxHandle g = Group({0, 1});
  ASSERT_EQ(Add(g, MVX_PATH_LINE_2AX, {100, 0}), kOk);
  ASSERT_EQ(Add(g, MVX_PATH_LINE_2AX, {0, 0}), kOk);
  PathSegment s = OnlySegment();
  EXPECT_EQ(s.command, 2);
  EXPECT_EQ(s.axis_count, 2);
  EXPECT_EQ(s.length, 0);
  EXPECT_EQ(s.start_vel, 0);
  // The ramp that ends the segment before it: 1,000 pulses/s down in 10 ms.
  EXPECT_EQ(s.dec, 100000);
  EXPECT_EQ(s.dec_distance, 5);
  EXPECT_EQ(Rec(g).blend.prev_drive_vel, 0) << "the next segment starts as after a dwell";
  ASSERT_EQ(Add(g, MVX_PATH_PTP_2AX, {0, 0}), kOk);
  EXPECT_EQ(OnlySegment().length, 0);
}

TEST_F(PathCard9641, BlendModesFollowMergeBlendTimeDwellsAndOutputs) {
  MvxHandle g = Group({0, 1});
  struct Step {
    std::uint16_t code;
    std::uint16_t merge;
    std::uint8_t blend;
  };
  auto run = [&](const std::vector<Step>& steps) {
    MvxHandle h = g;
    ASSERT_EQ(Mvx_GpResetPath(&h), kOk);
    for (const Step& st : steps) {
      const double fh = st.code == MVX_PATH_DELAY ? 10.0 : 1000.0;
      const std::vector<double> end = st.code == MVX_PATH_DO ? std::vector<double>{1, 0} : std::vector<double>{100, 0};
      ASSERT_EQ(Add(g, st.code, end, {}, fh, 0.0, st.merge), kOk) << st.code;
      EXPECT_EQ(OnlySegment().blend_mode, st.blend) << st.code;
    }
  };
  ASSERT_EQ(Mvx_SetU32Property(g, MVX_PROP_GP_PARAM_808, 0), kOk);
  run({{2, 0, 1}, {2, 0, 0}, {2, 0, 0}, {2, 1, 1}});
  ASSERT_EQ(Mvx_SetU32Property(g, MVX_PROP_GP_PARAM_808, 100), kOk);
  run({{2, 0, 1}, {2, 0, 2}, {29, 0, 0}, {2, 0, 0}, {2, 0, 2}, {90, 0, 0}, {2, 0, 0}, {2, 0, 2}, {2, 1, 1}});
  // A timed blend's deceleration words: 100 ms down from the previous
  // segment's 1,000 pulses/s would take 50 of its 100 pulses, more than 45:
  // cut to 90 ms.
  ASSERT_EQ(Add(g, MVX_PATH_LINE_2AX, {100000, 0}), kOk);
  const PathSegment s = OnlySegment();
  EXPECT_EQ(s.blend_mode, 2);
  EXPECT_EQ(s.dec, 11111);
  EXPECT_EQ(s.dec_distance, 45);  // trunc(0.09 x 1,000 x 0.5 + 0.9)
  EXPECT_EQ(s.start_vel, 0);
}

// The words of a blend-time path whose short last line ends its rise a
// cycle before the line it takes over from has fallen to rest (the
// firmware's hand-over rows run these words).
TEST_F(PathCard9641, ABlendTimePathSendsEachLineItsBlendRampsAndTheLastOneItsStop) {
  MvxHandle g = Group({0, 1, 2});
  ASSERT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_VEL_HIGH, 17954.0), kOk);
  ASSERT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_ACC, 1371324.0), kOk);
  ASSERT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_DEC, 717068.0), kOk);
  ASSERT_EQ(Mvx_SetU32Property(g, MVX_PROP_GP_PARAM_808, 90), kOk);
  MvxHandle h = g;
  ASSERT_EQ(Mvx_GpResetPath(&h), kOk);
  struct Words {
    std::vector<double> line;  // empty: the end segment
    std::uint8_t blend;
    std::int32_t drive_vel, acc, dec, dec_distance;
  };
  const std::vector<Words> sent = {{{1985, 596, 1191}, 1, 17954, 1496166, 748083, 0},
                                   {{197, 59, 118}, 2, 11983, 1795400, 2992333, 54},
                                   {{313, 94, 188}, 2, 17954, 1122125, 704882, 102},
                                   {{}, 2, 0, 0, 748083, 215}};
  for (const Words& w : sent) {
    const bool end = w.line.empty();
    ASSERT_EQ(Add(g, end ? MVX_PATH_END : MVX_PATH_LINE_3AX, end ? std::vector<double>{0, 0, 0} : w.line, {},
                  end ? 0.0 : 17954.0),
              kOk);
    const PathSegment s = OnlySegment();
    EXPECT_EQ(s.blend_mode, w.blend);
    EXPECT_EQ(s.start_vel, 0);
    EXPECT_EQ(s.drive_vel, w.drive_vel);
    EXPECT_EQ(s.acc, w.acc);
    EXPECT_EQ(s.dec, w.dec);
    EXPECT_EQ(s.dec_distance, w.dec_distance);
  }
}

TEST_F(PathCard9641, DwellsGoSixHundredToABatch) {
  MvxHandle g = Group({0, 1, 2});
  Clear();
  std::uint32_t n = 3;
  ASSERT_EQ(Mvx_GpAddPath(g, MVX_PATH_DELAY, 0, 500.0, 0.0, nullptr, nullptr, &n), kOk);
  PathSegment s = OnlySegment();
  EXPECT_EQ(s.command, 29);
  EXPECT_EQ(s.drive_vel, 500);
  EXPECT_EQ(s.axis_count, 3);
  EXPECT_EQ(s.length, 0);
  EXPECT_EQ(s.end[0], 0);

  // Exactly 600 segments: one full batch and no empty one after it.
  Clear();
  n = 1800;
  ASSERT_EQ(Mvx_GpAddPath(g, MVX_PATH_DELAY, 0, 500.0, 0.0, nullptr, nullptr, &n), kOk);
  ASSERT_EQ(Batches().size(), 1u);
  EXPECT_EQ(PathBatchOf(Batches()[0])->count, 600u);

  // 601 segments: a full batch, then one of the last segment.
  Clear();
  n = 1803;
  ASSERT_EQ(Mvx_GpAddPath(g, MVX_PATH_DELAY, 0, 500.0, 0.0, nullptr, nullptr, &n), kOk);
  const std::vector<tessatest::Request> b = Batches();
  ASSERT_EQ(b.size(), 2u);
  const auto first = PathBatchOf(b[0]);
  const auto second = PathBatchOf(b[1]);
  EXPECT_EQ(first->count, 600u);
  EXPECT_EQ(second->count, 1u);
  EXPECT_EQ(first->segments[599].drive_vel, 500);
  EXPECT_EQ(second->segments[0].drive_vel, 500);
  EXPECT_EQ(first->status, 0u);
  // The unused slots of a batch stay zero.
  const auto* rest = reinterpret_cast<const std::uint8_t*>(&second->segments[1]);
  for (std::size_t i = 0; i < sizeof(PathSegment) * 599; ++i) ASSERT_EQ(rest[i], 0) << i;

  // An end with no elements: one empty batch.
  Clear();
  n = 0;
  ASSERT_EQ(Mvx_GpAddPath(g, MVX_PATH_END, 0, 0.0, 0.0, nullptr, nullptr, &n), kOk);
  ASSERT_EQ(Batches().size(), 1u);
  EXPECT_EQ(PathBatchOf(Batches()[0])->count, 0u);
  EXPECT_EQ(PathBatchOf(Batches()[0])->group_token, Rec(g).token);
}

// No more segments than the ring holds go out in one call: beyond them the
// call is refused with the ring's overflow before anything is sent (ends,
// which the card never stores, would otherwise go by the million).
TEST_F(PathCard9641, MoreSegmentsThanTheRingHoldsAreRefusedBeforeAnyIsSent) {
  MvxHandle g = Group({0, 1, 2});
  // The end last: the group's record (which outlives the test) is left with
  // an end as its last path code, as the tests before leave it.
  for (const std::uint16_t code : {MVX_PATH_DELAY, MVX_PATH_END}) {
    MvxHandle h = g;
    ASSERT_EQ(Mvx_GpResetPath(&h), kOk);
    Clear();
    std::uint32_t n = 3 * 10002;
    EXPECT_EQ(Mvx_GpAddPath(g, code, 0, 500.0, 0.0, nullptr, nullptr, &n), MVX_ERR_GP_PATH_BUFFER_OVERFLOW) << code;
    n = 0xFFFFFFFFu;
    EXPECT_EQ(Mvx_GpAddPath(g, code, 0, 500.0, 0.0, nullptr, nullptr, &n), MVX_ERR_GP_PATH_BUFFER_OVERFLOW) << code;
    EXPECT_TRUE(Batches().empty()) << code;
    n = 3 * 10001;
    EXPECT_EQ(Mvx_GpAddPath(g, code, 0, 500.0, 0.0, nullptr, nullptr, &n), kOk) << code;
    EXPECT_EQ(Batches().size(), 17u) << code;  // 16 of 600 and one of 401
  }
}

TEST_F(PathCard9641, SpeedForwardRunsOnlyWithoutBlendAndOnATCurve) {
  MvxHandle g = Group({0, 1});
  ASSERT_EQ(Mvx_SetU32Property(g, MVX_PROP_GP_SPD_FWD, 1), kOk);
  EXPECT_EQ(Add(g, MVX_PATH_LINE_2AX, {100, 0}, {}, 1000, 0, 1), MVX_ERR_SPEED_FORWARD_NOT_SUPPORTED_IN_MODE);
  ASSERT_EQ(Mvx_SetU32Property(g, MVX_PROP_GP_PARAM_808, 100), kOk);
  EXPECT_EQ(Add(g, MVX_PATH_LINE_2AX, {100, 0}), MVX_ERR_SPEED_FORWARD_NOT_SUPPORTED_IN_MODE);
  ASSERT_EQ(Mvx_SetU32Property(g, MVX_PROP_GP_PARAM_808, 0), kOk);
  ASSERT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_JERK, 1.0), kOk);
  EXPECT_EQ(Add(g, MVX_PATH_LINE_2AX, {100, 0}), MVX_ERR_JERK_NOT_SUPPORTED);
  EXPECT_EQ(Batches().size(), 0u);
  ASSERT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_JERK, 0.0), kOk);
  // On a T-curve without blending the segments run at the group's velocity.
  ASSERT_EQ(Add(g, MVX_PATH_LINE_2AX, {100, 0}, {}, 5.0), kOk);
  EXPECT_EQ(OnlySegment().drive_vel, 10000);
  std::uint32_t n = 2;
  EXPECT_EQ(Mvx_GpAddPath(g, MVX_PATH_DELAY, 0, 500.0, 0.0, nullptr, nullptr, &n), MVX_ERR_INVALID_GROUP_COMMAND);
  // The end carries one profile for the whole path.
  Clear();
  ASSERT_EQ(Mvx_GpAddPath(g, MVX_PATH_END, 0, 0.0, 0.0, nullptr, nullptr, &n), kOk);
  const PathSegment end = OnlySegment();
  EXPECT_EQ(end.command, 0);
  EXPECT_GT(end.drive_vel, 0);
  EXPECT_LT(end.drive_vel, 10000);  // 100 pulses are too short for the setting
}

TEST_F(PathCard9641, AnArcByAngleNeedsTheSameAngleInBothPlaneEntries) {
  MvxHandle g = Group({0, 1});
  EXPECT_EQ(Add(g, MVX_PATH_ABSCIRCA_D1, {90, 91}, {100, 0}), kParam);
  EXPECT_EQ(Batches().size(), 0u);
  EXPECT_EQ(Add(g, MVX_PATH_ABSCIRCA_D1, {-90, -90}, {100, 0}), kParam);
  ASSERT_EQ(Add(g, MVX_PATH_ABSCIRCA_D1, {90, 90}, {100, 0}), kOk);
  const PathSegment s = OnlySegment();
  EXPECT_EQ(s.end[0], 100);
  EXPECT_EQ(s.end[1], -100);  // a quarter turn counter-clockwise from (0, 0) about (100, 0)
  EXPECT_EQ(s.length, 157);
}

TEST_F(PathCard9641, MissingOrUnusableInputsAnswerBeforeAnythingIsRead) {
  MvxHandle g3 = Group({0, 1, 2});
  // A spatial arc by normal and angle reads its angle from a fourth end
  // value: a three-member group has none.
  const double three[3] = {0, 0, 1};
  const double centre[3] = {100, 0, 0};
  std::uint32_t n = 3;
  Clear();
  EXPECT_EQ(Mvx_GpAddPath(g3, MVX_PATH_3DARCV_D0, 0, 1000, 0, three, centre, &n), MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
  EXPECT_EQ(Mvx_GpAddPath(g3, MVX_PATH_LINE_3AX, 0, 1000, 0, three, nullptr, nullptr), kParam);
  EXPECT_EQ(Mvx_GpAddPath(g3, MVX_PATH_CIRC_D0, 0, 1000, 0, three, nullptr, &n), kParam);
  EXPECT_EQ(Mvx_GpAddPath(g3, MVX_PATH_LINE_3AX, 0, 1000, 0, nullptr, nullptr, &n), kParam);
  n = 2;
  EXPECT_EQ(Mvx_GpAddPath(g3, MVX_PATH_LINE_3AX, 0, 1000, 0, three, nullptr, &n), kParam);
  EXPECT_EQ(n, 3u) << "the member count is written back";
  EXPECT_EQ(SentCount(), 0u);
  struct Case {
    double fh, fl, x;
  };
  const Case bad[] = {{kNaN, 0, 1}, {kInf, 0, 1}, {1000, kNaN, 1}, {1000, -kInf, 1}, {-1, 0, 1},
                      {1000, -1, 1}, {2e6, 0, 1}, {1000, 0, kNaN}, {1000, 0, kInf}, {1000, 0, 3e9}};
  for (const Case& c : bad) {
    const double end[3] = {c.x, 0, 0};
    n = 3;
    Clear();
    EXPECT_EQ(Mvx_GpAddPath(g3, MVX_PATH_LINE_3AX, 0, c.fh, c.fl, end, nullptr, &n), kParam)
        << c.fh << " " << c.fl << " " << c.x;
    EXPECT_EQ(Batches().size(), 0u);
  }
  // A dwell's value is no velocity, but it must be a number.
  n = 3;
  EXPECT_EQ(Mvx_GpAddPath(g3, MVX_PATH_DELAY, 0, kNaN, 0, nullptr, nullptr, &n), kParam);
}

TEST_F(PathCard9641, AFailedStateReadDoesNotContinueAPath) {
  MvxHandle g = Group({0, 1});
  ASSERT_EQ(Add(g, MVX_PATH_LINE_2AX, {100, 0}), kOk);
  MvxHandle h = g;
  ASSERT_EQ(Mvx_GpResetPath(&h), kOk);
  // The state read fails with the path state in its answer word.
  SetOverride([](std::uint32_t code, std::vector<std::uint8_t>& reply) {
    if (code != simcard::IOCTL_GP_GET_STATE) return;
    const std::uint32_t state = 6, status = MVX_ERR_INVALID_GROUP_HANDLE;
    std::memcpy(reply.data() + 16, &state, 4);
    std::memcpy(reply.data() + 20, &status, 4);
  });
  ASSERT_EQ(Add(g, MVX_PATH_LINE_2AX, {100, 0}), kOk);
  SetOverride({});
  EXPECT_EQ(OnlySegment().blend_mode, 1) << "still the first segment of a new path";
}

TEST_F(PathCard9641, OutputSegmentsCarryTheValuesAndNoProfile) {
  MvxHandle g = Group({0, 1});
  ASSERT_EQ(Add(g, MVX_PATH_DO, {5.9, 1}, {}, 7.5), kOk);
  const PathSegment s = OnlySegment();
  EXPECT_EQ(s.command, 90);
  EXPECT_EQ(s.end[0], 5);
  EXPECT_EQ(s.end[1], 1);
  EXPECT_EQ(s.length, 7);
  EXPECT_EQ(s.drive_vel, 0);
  EXPECT_EQ(s.acc, 0);
  EXPECT_EQ(s.ratio[0], 0.0f);
  EXPECT_EQ(Add(g, MVX_PATH_DO, {-1, 1}), kParam);
}

TEST_F(PathCard9681, SpatialArcsByNormalTakeTheAngleFromTheFourthValue) {
  MvxHandle g = Group({0, 1, 2, 3});
  // About the z axis by 90 degrees from the start, centre 100 along x.
  ASSERT_EQ(Add(g, MVX_PATH_3DARCV_D0, {0, 0, 1, 90}, {100, 0, 0, 0}), kOk);
  const PathSegment s = OnlySegment();
  EXPECT_EQ(s.command, 55);
  EXPECT_EQ(s.axis_count, 3);
  EXPECT_EQ(s.end[0], 100);
  EXPECT_EQ(s.end[1], -100);
  EXPECT_EQ(s.end[2], 0);
  EXPECT_EQ(s.end[3], 0);
  EXPECT_EQ(s.length, 157);
  EXPECT_NEAR(s.ratio[2], 1.0f, 1e-6);
}

class PathCardScara : public PathCard {
 protected:
  PathCardScara() : PathCard(0xAE000000, 4) {}
};

// On the robot model every path is the robot's: code 3 is its
// point-to-point move, which needs four members.
TEST_F(PathCardScara, TheRobotModelHasItsOwnPathBuilder) {
  MvxHandle g = nullptr;
  ASSERT_EQ(Mvx_GpAddAxis(&g, OpenAxis(0)), kOk);
  ASSERT_EQ(Mvx_GpAddAxis(&g, OpenAxis(1)), kOk);
  groups_.push_back(g);
  EXPECT_EQ(Add(g, MVX_PATH_ABSCIRC_D0, {1, 2}, {0, 1}), MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
  EXPECT_EQ(SentCount(), 0u);
}

TEST(PathCodeTable, RowsOfTheCodeBlocks) {
  using tessa::PathAxisCount;
  using tessa::PathCodeOf;
  EXPECT_EQ(PathAxisCount(PathCodeOf(3), 4), 3u);
  EXPECT_EQ(PathAxisCount(PathCodeOf(3), 2), 2u);
  EXPECT_EQ(PathAxisCount(PathCodeOf(19), 8), 6u);
  EXPECT_EQ(PathAxisCount(PathCodeOf(MVX_PATH_ABSHELIX_8AX_D1), 8), 8u);
  EXPECT_EQ(PathAxisCount(PathCodeOf(MVX_PATH_HELIXA_3AX_D1), 8), 3u);
  EXPECT_EQ(PathAxisCount(PathCodeOf(MVX_PATH_PTP_7AX), 8), 7u);
  EXPECT_EQ(PathAxisCount(PathCodeOf(MVX_PATH_HELIX3P_8AX_D1), 8), 8u);
  EXPECT_EQ(PathCodeOf(MVX_PATH_CIRC_D1).sign, -1);
  EXPECT_EQ(PathCodeOf(MVX_PATH_3DARC_D0).coords, tessa::PathCoords::kRelative);
  EXPECT_EQ(PathCodeOf(MVX_PATH_ABS3DARC_D1).sign, -1);
  EXPECT_EQ(PathCodeOf(MVX_PATH_PTP_8AX).coords, tessa::PathCoords::kRelative);
  EXPECT_TRUE(tessa::PathRefusedOn(PathCodeOf(15), BOARD_TYPE_AC));
  EXPECT_FALSE(tessa::PathRefusedOn(PathCodeOf(14), BOARD_TYPE_A9));
  EXPECT_TRUE(tessa::PathRefusedOn(PathCodeOf(14), BOARD_TYPE_AB));
  for (std::uint16_t c : {9, 10, 91, 92, 117, 300}) EXPECT_TRUE(tessa::PathRefusedOn(PathCodeOf(c), 0)) << c;
}

TEST(PathRobotRatios, LineDirectionAndDirectRatios) {
  tessa::SegmentGeometry g;
  g.axis_count = 4;
  g.end[0] = 300;
  g.end[1] = 400;
  g.end[2] = 0;
  g.end[3] = 50;
  tessa::ComputeLineDirection(g);
  EXPECT_EQ(g.length, 500u);
  EXPECT_EQ(g.ratio[0], 0.6f);
  EXPECT_EQ(g.ratio[3], 0.1f);
  tessa::ComputeDirectRatios(g);
  EXPECT_EQ(g.length, 400u);
  EXPECT_EQ(g.ratio[1], 1.0f);
  tessa::SegmentGeometry zero;
  zero.axis_count = 2;
  zero.ratio[0] = 5.0f;
  tessa::ComputeLineDirection(zero);
  EXPECT_EQ(zero.ratio[0], 0.0f);
  EXPECT_EQ(zero.length, 0u);
}

}  // namespace
