// The SCARA robot's paths in the driver against the real card service and
// firmware in this process on a VRN-9641K, with a stand-in in front of the
// service that keeps every request (and answers a path status of its own
// where a test needs one): the checks of Mvx_RbAddPath, the segments as
// they leave the driver, the status exports, and robot path files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "simcard/driver/group_handles.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/requests.h"
#include "tests/simcard/driver/recorded_card.h"
#include "tests/support/path_file.h"

namespace {

using motiontest::ServiceCard;
using mvxtest::PathFileRecord;
using simcard::IOCTL_GP_ADD_PATH;
using simcard::PathBatch;
using simcard::PathSegment;

constexpr MvxErrorCode kOk = MVX_SUCCESS;
constexpr MvxErrorCode kParam = MVX_ERR_INVALID_INPUT_PARAM;

// J1 runs 1000 / 3 pulses per degree (the robot's factor F), the other
// joints 1000 per unit; every joint may run 1,000,000 pulses/s.
std::vector<ServiceCard::Param> Params() {
  std::vector<ServiceCard::Param> p{{simcard::FWP_AX_PLS_PER_UNIT, 0, 1000}, {simcard::FWP_AX_PPU_DENOMINATOR, 0, 3}};
  for (std::uint8_t a = 0; a < 4; ++a) p.push_back({simcard::FWP_AX_MAX_VEL, a, 1000000});
  return p;
}

class DriverRobotPaths : public motiontest::RecordedCardTest {
 protected:
  DriverRobotPaths() : RecordedCardTest(0xAE000000, Params()) {}

  void SetUp() override {
    RecordedCardTest::SetUp();
    ASSERT_EQ(Mvx_RbOpen(dev_, &robot_), kOk);
    ASSERT_EQ(Mvx_SetF64Property(robot_, MVX_PROP_RB_VEL_HIGH, 600.0), kOk);
    ASSERT_EQ(Mvx_SetF64Property(robot_, MVX_PROP_RB_ACC, 6000.0), kOk);
    ASSERT_EQ(Mvx_SetF64Property(robot_, MVX_PROP_RB_DEC, 6000.0), kOk);
    // The elbow at 90 degrees: with the tool 100 out the robot stands at
    // (250, 350, 0, 90).
    double joints[4] = {0, 90, 0, 0};
    std::uint32_t n = 4;
    ASSERT_EQ(Mvx_RbMoveRel(robot_, joints, &n), kOk);
    ASSERT_TRUE(motiontest::WaitUntil([&] {
      std::uint16_t s = 0;
      return Mvx_RbGetState(robot_, &s) == kOk && s == MVX_GP_STATE_READY;
    }));
  }
  void TearDown() override {
    if (robot_ != nullptr) {
      Mvx_RbStopEmg(robot_);
      Mvx_RbResetPath(&robot_);
      Mvx_RbClose(&robot_);
    }
    RecordedCardTest::TearDown();
  }

  static tessa::GpHandleBlock& Rec(MvxHandle g) { return *static_cast<tessa::GpHandleBlock*>(g); }

  MvxErrorCode Add(std::uint16_t code, std::vector<double> end, std::vector<double> centre = {}, double fh = 20.0,
                   std::uint32_t count = 4, std::uint16_t merge = 0) {
    Clear();
    end.resize(4, 0.0);
    return Mvx_RbAddPath(robot_, code, merge, fh, 0.0, end.data(), centre.empty() ? nullptr : centre.data(),
                         &count);
  }
  std::vector<tessatest::Request> Batches() { return Sent(IOCTL_GP_ADD_PATH); }
  PathSegment OnlySegment() { return OnlyPathSegment(); }
  // The path status the stand-in answers instead of the service's.
  void AnswerWaiting(std::uint32_t queued) {
    SetOverride([queued](std::uint32_t code, std::vector<std::uint8_t>& reply) {
      if (code != simcard::IOCTL_GP_GET_PATH_STATUS || reply.size() < sizeof(simcard::GpPathStatusRequest)) return;
      std::memcpy(reply.data() + offsetof(simcard::GpPathStatusRequest, queued), &queued, 4);
    });
  }
  std::string Write(const std::string& name, const std::vector<PathFileRecord>& records) {
    const std::string p = (root_.path() / name).string();
    EXPECT_TRUE(mvxtest::WritePathFile(p, 4, records));
    return p;
  }

  MvxHandle robot_ = nullptr;
};

TEST_F(DriverRobotPaths, AnElementCountOfThreeSendsAnEmptyBatch) {
  ASSERT_EQ(Add(MVX_RBPATH_ABSLINE, {200, 250, 0, 90}, {}, 20.0, 3), kOk);
  const std::vector<tessatest::Request> b = Batches();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(PathBatchOf(b[0])->count, 0u);
  EXPECT_EQ(Rec(robot_).path_restart, 0);
  EXPECT_EQ(Rec(robot_).last_path_command, 165);
  // A count above the member count is corrected and refused.
  double end[4] = {};
  std::uint32_t n = 5;
  EXPECT_EQ(Mvx_RbAddPath(robot_, MVX_RBPATH_ABSLINE, 0, 20.0, 0.0, end, nullptr, &n), kParam);
  EXPECT_EQ(n, 4u);
}

TEST_F(DriverRobotPaths, TwoAbsolutePointToPointSegmentsFollowTheRunningEndPoint) {
  ASSERT_EQ(Add(MVX_RBPATH_ABSPTP, {100, 250, 0, 90}), kOk);
  PathSegment s = OnlySegment();
  EXPECT_EQ(s.command, 163);
  EXPECT_EQ(s.blend_mode, 1);  // the first segment of its path
  EXPECT_EQ(s.axis_count, 4);
  EXPECT_EQ(s.end[0], 100000);
  EXPECT_EQ(s.end[1], 250000);
  EXPECT_EQ(s.end[3], 90000);
  EXPECT_EQ(s.length, 150000);  // the largest component, X from 250 to 100
  EXPECT_EQ(s.drive_vel, 20000);
  ASSERT_EQ(Add(MVX_RBPATH_ABSPTP, {150, 250, 0, 90}), kOk);
  s = OnlySegment();
  EXPECT_EQ(s.blend_mode, 0);
  EXPECT_EQ(s.end[0], 150000);
  EXPECT_EQ(s.length, 50000);
  EXPECT_EQ(Rec(robot_).blend.end_point[0], 150000);
  // To where the path already stands: nothing is sent.
  ASSERT_EQ(Add(MVX_RBPATH_ABSPTP, {150, 250, 0, 90}), kOk);
  EXPECT_TRUE(Batches().empty());
  EXPECT_EQ(Rec(robot_).last_path_command, 163);
}

TEST_F(DriverRobotPaths, ARelativeSegmentAfterAbsoluteOnesOnlyWhileEntriesWait) {
  ASSERT_EQ(Add(MVX_RBPATH_ABSLINE, {200, 250, 0, 90}), kOk);
  EXPECT_EQ(Add(MVX_RBPATH_LINE, {0, -20, 0, 0}), kParam);
  EXPECT_TRUE(Batches().empty());
  // The buffer empty and the restart flag clear: accepted, and the path is
  // relative from now on, going on from the running end point.
  AnswerWaiting(0);
  ASSERT_EQ(Add(MVX_RBPATH_LINE, {0, -20, 0, 0}), kOk);
  EXPECT_EQ(Rec(robot_).path_coord_mode, tessa::kPathRelative);
  const PathSegment s = OnlySegment();
  EXPECT_EQ(s.end[0], 200000);
  EXPECT_EQ(s.end[1], 230000);
  EXPECT_EQ(s.length, 20000);
}

TEST_F(DriverRobotPaths, CommandsTheRobotDoesNotQueue) {
  struct Case {
    std::uint16_t code;
    MvxErrorCode answer;
  };
  for (const Case& c : {Case{MVX_RBPATH_ABSJOINT, MVX_ERR_INVALID_ROBOT_COMMAND},
                        Case{MVX_RBPATH_JOINT, MVX_ERR_INVALID_ROBOT_COMMAND}, Case{15, MVX_ERR_INVALID_ROBOT_COMMAND},
                        Case{160, MVX_ERR_INVALID_ROBOT_COMMAND}, Case{180, MVX_ERR_INVALID_ROBOT_COMMAND}}) {
    EXPECT_EQ(Add(c.code, {200, 250, 0, 90}), c.answer) << c.code;
    EXPECT_TRUE(Batches().empty()) << c.code;
  }
  // Null arrays, negative and too high velocities.
  double end[4] = {200, 250, 0, 90};
  std::uint32_t n = 4;
  EXPECT_EQ(Mvx_RbAddPath(robot_, MVX_RBPATH_ABSLINE, 0, 20.0, 0.0, nullptr, nullptr, &n), kParam);
  EXPECT_EQ(Mvx_RbAddPath(robot_, MVX_RBPATH_ABSARC_D0, 0, 20.0, 0.0, end, nullptr, &n), kParam);
  EXPECT_EQ(Mvx_RbAddPath(robot_, MVX_RBPATH_ABSLINE, 0, 20.0, 0.0, end, nullptr, nullptr), kParam);
  EXPECT_EQ(Mvx_RbAddPath(robot_, MVX_RBPATH_ABSLINE, 0, -1.0, 0.0, end, nullptr, &n), MVX_ERR_INVALID_PATH_VEL_HIGH);
  // J1 may run 1,000,000 pulses/s: 3,000 degrees a second at F = 1000 / 3.
  EXPECT_EQ(Mvx_RbAddPath(robot_, MVX_RBPATH_ABSLINE, 0, 3001.0, 0.0, end, nullptr, &n),
            MVX_ERR_INVALID_PATH_VEL_HIGH);
  // Out of reach.
  double far[4] = {1000, 0, 0, 0};
  EXPECT_EQ(Mvx_RbAddPath(robot_, MVX_RBPATH_ABSLINE, 0, 20.0, 0.0, far, nullptr, &n), MVX_ERR_INVALID_ROBOT_POINT);
  EXPECT_EQ(SentCount() > 0, true);
  EXPECT_TRUE(Batches().empty());
}

TEST_F(DriverRobotPaths, ADwellUnderSpeedForwardIsNoRobotCommand) {
  Rec(robot_).speed_forward = 1;
  EXPECT_EQ(Add(MVX_RBPATH_DELAY, {}, {}, 100.0), MVX_ERR_INVALID_ROBOT_COMMAND);
  // And merging is not run with speed-forward.
  EXPECT_EQ(Add(MVX_RBPATH_ABSLINE, {200, 250, 0, 90}, {}, 20.0, 4, 1), MVX_ERR_SPEED_FORWARD_NOT_SUPPORTED_IN_MODE);
}

// An arc of sign -1 in an absolute path reads back as 9 from the path
// status and as 169 with direction 1 from the entry status, in world units
// whatever the joints' factors.
TEST_F(DriverRobotPaths, StatusExportsReportRobotCodesAndWorldValues) {
  ASSERT_EQ(Add(MVX_RBPATH_ABSARC_D1, {250, 150, 0, 90}, {250, 250, 0}), kOk);
  const PathSegment s = OnlySegment();
  EXPECT_EQ(s.command, 169);
  EXPECT_EQ(s.center[1], 250000);
  ASSERT_EQ(Add(MVX_RBPATH_DELAY, {}, {}, 250.0), kOk);
  ASSERT_EQ(Add(MVX_RBPATH_END, {}, {}, 0.0), kOk);

  std::uint32_t index = 9, command = 0, waiting = 0, free_slots = 0;
  ASSERT_EQ(Mvx_RbGetPathStatus(robot_, &index, &command, &waiting, &free_slots), kOk);
  EXPECT_EQ(command, 9u);
  EXPECT_EQ(waiting, 2u);  // the end changes the last entry, it is no entry of its own

  std::uint16_t code = 0;
  std::int16_t direction = 0;
  double fh = 0, fl = 0, end[4] = {}, centre[3] = {};
  std::uint32_t axes = 0;
  ASSERT_EQ(Mvx_RbGetPathIndexStatus(robot_, 0, &code, &direction, &fh, &fl, end, centre, &axes), kOk);
  EXPECT_EQ(code, 169);
  EXPECT_EQ(direction, 1);
  EXPECT_EQ(axes, 4u);
  EXPECT_DOUBLE_EQ(end[0], 250.0);
  EXPECT_DOUBLE_EQ(end[1], 150.0);
  EXPECT_DOUBLE_EQ(end[3], 90.0);
  EXPECT_DOUBLE_EQ(centre[1], 250.0);
  EXPECT_DOUBLE_EQ(fh, 20.0);
  ASSERT_EQ(Mvx_RbGetPathIndexStatus(robot_, 1, &code, &direction, &fh, &fl, end, centre, &axes), kOk);
  EXPECT_EQ(code, 180);

  // Bad outputs and indexes.
  EXPECT_EQ(Mvx_RbGetPathStatus(robot_, nullptr, &command, &waiting, &free_slots), kParam);
  EXPECT_EQ(Mvx_RbGetPathIndexStatus(robot_, 10000, &code, &direction, &fh, &fl, end, centre, &axes), kParam);
  EXPECT_EQ(Mvx_RbGetPathIndexStatus(robot_, 0, &code, &direction, &fh, &fl, nullptr, centre, &axes), kParam);
  EXPECT_EQ(Mvx_RbMoveSelPath(robot_, 0, 2, 1, 0), kParam);
  EXPECT_EQ(Mvx_RbMoveSelPath(robot_, 0, 0, 9999, 0), kParam);
  EXPECT_EQ(Mvx_RbResetPath(nullptr), MVX_ERR_INVALID_HANDLE);
  ASSERT_EQ(Mvx_RbResetPath(&robot_), kOk);
  EXPECT_EQ(Rec(robot_).path_restart, 1);
}

TEST_F(DriverRobotPaths, GroupPathCallsOnTheRobotModelAreTheRobots) {
  double end[4] = {200, 250, 0, 90};
  std::uint32_t n = 4;
  Clear();
  ASSERT_EQ(Mvx_GpAddPath(robot_, MVX_RBPATH_ABSLINE, 0, 20.0, 0.0, end, nullptr, &n), kOk);
  EXPECT_EQ(OnlySegment().command, 165);
}

// A robot path file: its first command is checked against the robot's
// codes; 160 and 180 load, but their replay is refused with nothing queued.
TEST_F(DriverRobotPaths, RobotPathFilesCheckTheirFirstCommand) {
  std::uint64_t h = 0;
  std::uint32_t count = 0;
  const PathFileRecord end{MVX_RBPATH_END, 0.0, {}};
  const PathFileRecord dwell{MVX_RBPATH_DELAY, 10.0, {}};
  const std::string joint = Write("joint.path", {{MVX_RBPATH_ABSJOINT, 20.0, {0, 0, 0, 0}}, dwell, end});
  ASSERT_EQ(Mvx_RbLoadPath(robot_, joint.c_str(), &h, &count), kOk);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(Mvx_RbUnloadPath(robot_, &h), kOk);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(Mvx_RbUnloadPath(robot_, &h), MVX_ERR_INVALID_PATH_HANDLE);

  for (std::uint8_t first : {160, 180}) {
    const std::string f = Write("wire.path", {{first, 20.0, {200, 250, 0, 90}}, dwell, end});
    ASSERT_EQ(Mvx_RbLoadPath(robot_, f.c_str(), &h, &count), kOk) << int{first};
    Clear();
    EXPECT_EQ(Mvx_RbMovePath(robot_, h), MVX_ERR_INVALID_ROBOT_COMMAND) << int{first};
    EXPECT_TRUE(Batches().empty());
    EXPECT_TRUE(Sent(simcard::IOCTL_GP_MOVE_PATH).empty());
    ASSERT_EQ(Mvx_RbUnloadPath(robot_, &h), kOk);
  }
  for (std::uint8_t refused : {15, 22, 161, 255}) {
    const std::string f = Write("bad.path", {{refused, 20.0, {200, 250, 0, 90}}, dwell, end});
    h = 77;
    EXPECT_EQ(Mvx_RbLoadPath(robot_, f.c_str(), &h, &count), MVX_ERR_INVALID_ROBOT_COMMAND) << int{refused};
    EXPECT_EQ(h, 77u);
  }
  EXPECT_EQ(Mvx_RbLoadPath(robot_, nullptr, &h, &count), kParam);
  EXPECT_EQ(Mvx_RbLoadPath(robot_, joint.c_str(), nullptr, &count), kParam);
  EXPECT_EQ(Mvx_RbUnloadPath(robot_, nullptr), kParam);

  // A file of world moves replays through the robot's builder.
  const std::string moves =
      Write("moves.path", {{MVX_RBPATH_ABSLINE, 20.0, {200, 250, 0, 90}}, {MVX_RBPATH_DELAY, 10.0, {}}, end});
  ASSERT_EQ(Mvx_RbLoadPath(robot_, moves.c_str(), &h, &count), kOk);
  Clear();
  ASSERT_EQ(Mvx_RbMovePath(robot_, h), kOk);
  const std::vector<tessatest::Request> b = Batches();
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(PathBatchOf(b[0])->segments[0].command, 165);
  EXPECT_EQ(PathBatchOf(b[1])->segments[0].command, 180);
  EXPECT_EQ(PathBatchOf(b[2])->segments[0].command, 160);
}

// The robot's close takes its loaded paths with it: a handle kept from
// before names nothing once the robot is open again.
TEST_F(DriverRobotPaths, ClosingTheRobotFreesItsLoadedPaths) {
  const std::string f = Write("moves.path", {{MVX_RBPATH_ABSLINE, 20.0, {200, 250, 0, 90}},
                                             {MVX_RBPATH_DELAY, 10.0, {}}, {MVX_RBPATH_END, 0, {}}});
  std::uint64_t h = 0;
  std::uint32_t count = 0;
  ASSERT_EQ(Mvx_RbLoadPath(robot_, f.c_str(), &h, &count), kOk);
  ASSERT_NE(Rec(robot_).loaded_paths, nullptr);
  ASSERT_EQ(Mvx_RbClose(&robot_), kOk);
  EXPECT_EQ(Rec(robot_).loaded_paths, nullptr);
  ASSERT_EQ(Mvx_RbOpen(dev_, &robot_), kOk);
  EXPECT_EQ(Mvx_RbUnloadPath(robot_, &h), MVX_ERR_INVALID_PATH_HANDLE);
  EXPECT_EQ(Mvx_RbMovePath(robot_, h), MVX_ERR_INVALID_PATH_HANDLE);
}

// The S-curve travels as the jerk mode itself: scaled like a velocity by a
// factor above 1000 it would come out 0, a T-curve.
TEST_F(DriverRobotPaths, AnSCurveSegmentKeepsItsJerkWhateverTheFactor) {
  ASSERT_EQ(Mvx_SetF64Property(robot_, MVX_PROP_RB_JERK, 1.0), kOk);
  ASSERT_NE(Rec(robot_).profile.jerk_mode, 0u);
  Rec(robot_).unit_factor = 2000.0;
  ASSERT_EQ(Add(MVX_RBPATH_ABSLINE, {200, 350, 0, 90}), kOk);
  const PathSegment s = OnlySegment();
  EXPECT_NE(s.acc_jerk, 0);
  EXPECT_NE(s.dec_jerk, 0);
}

}  // namespace
