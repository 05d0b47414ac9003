// The group and path statements of a task on a running VRN-9641 with the
// task host stand-in: lines and arcs at once, a buffered path whose axis
// outputs switch between its segments, and where the card's refusals land.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/service_support.h"
#include "tests/e2e/zeb_support.h"

namespace {

using zebtest::Host;
using zebtest::Probe;
using Lines = std::vector<std::string>;

class ZebPathE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    zebtest::RemoveGlobalNames();
    ASSERT_TRUE(card_.running());
    const std::string path = (root_.path() / "card.xml").string();
    std::ofstream(path) << zebtest::FourAxisCardConfig();
    ASSERT_EQ(zebtest::StartHost(&host_, path), "ZEB_Initialize: 0x00000000");
  }
  void TearDown() override {
    if (host_) {
      host_->CloseInput();
      EXPECT_EQ(host_->Wait(), 0);
    }
    zebtest::RemoveGlobalNames();
  }
  // A task's steps with base axes a and b and a group profile, retried
  // while its first open met a firmware whose ticking thread was held off
  // (a loaded machine); the lines after the set-up's.
  static Lines Task(const std::string& base, std::vector<std::string> steps) {
    std::vector<std::string> all = {"initprocess", "sys",   "zbas", "BASEAX",          base, "zbas", "SetGroupSpeed",
                                    "0x8000,4000", "zbas", "SetGroupAcc", "0x8000,40000", "zbas", "SetGroupDec",
                                    "0x8000,40000"};
    all.insert(all.end(), steps.begin(), steps.end());
    all.push_back("exitprocess");
    Lines out = zebtest::SteadyProbe(all);
    if (out.size() >= 5) out.erase(out.begin(), out.begin() + 5);
    return out;
  }

  mvxtest::TempRoot root_;
  svctest::RunningCard card_{"VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)"};
  std::unique_ptr<Host> host_;
};

TEST_F(ZebPathE2E, ALineAndAnArcAtOnceEndOnTheirTargets) {
  // Base axes 1 and 0: the values come in that order.
  const Lines out = Task("1,0", {"zbas", "LINEABS", "300,500", "wait", "0x8000", "1", "zbas", "GetCmdPosition", "0",
                                 "zbas", "GetCmdPosition", "1",
                                 // Half a circle about (200, 300) from (500, 300) to (-100, 300).
                                 "zbas", "CIRCABS", "0,300,200,300,-100", "wait", "0x8000", "1", "zbas",
                                 "GetCmdPosition", "0", "zbas", "GetCmdPosition", "1", "zbas", "GetRefPlane", "",
                                 "zbas", "GetGroupState", "0x8000", "msg"});
  EXPECT_EQ(out, (Lines{"zbas LINEABS 0", "wait 0x00000000", "zbas GetCmdPosition 500", "zbas GetCmdPosition 300",
                        "zbas CIRCABS 0", "wait 0x00000000", "zbas GetCmdPosition -100", "zbas GetCmdPosition 300",
                        "zbas GetRefPlane 0", "zbas GetGroupState 1", "msg "}));
}

TEST_F(ZebPathE2E, ABufferedPathRunsInOrderAndSwitchesMemberOutputsBetweenItsSegments) {
  // Physical axes 2 and 3; output 0 of axis 2 (channel 8) after the first
  // line, of axis 3 (channel 12) after the second, then a dwell.
  const Lines out = Task("2,3", {"zbas", "PATHBEGIN", "3", "zbas", "LINE", "8000,0", "zbas", "WriteDO", "8,1",
                                 "zbas", "LINE", "0,8000", "zbas", "GetGroupState", "0x8000", "zbas", "WriteDO", "12,1",
                                 "zbas", "LINE", "-8000,0", "zbas", "PATHDelay", "250", "zbas", "PATHEND", "",
                                 "pathtrace", "2", "3", "8", "12", "wait", "0x8000", "1", "zbas", "GetCmdPosition",
                                 "2", "zbas", "GetCmdPosition", "3", "zbas", "ReadDO", "8", "zbas", "ReadDO", "12",
                                 "msg"});
  ASSERT_EQ(out.size(), 19u) << ::testing::PrintToString(out);
  EXPECT_EQ(Lines(out.begin(), out.begin() + 4),
            (Lines{"zbas PATHBEGIN 0", "zbas LINE 0", "zbas WriteDO 0", "zbas LINE 0"}));
  EXPECT_EQ(out[4], "zbas GetGroupState 6") << "started by its third command";
  // The trace: outputs (bit 0 axis 2's, bit 1 axis 3's) with the positions
  // where each change was seen.
  std::vector<std::vector<double>> changes;
  for (std::size_t k = 9; k < 13 && out[k] != "trace end"; ++k) {
    std::istringstream in(out[k].substr(6));
    double o = -1, x = 0, y = 0;
    in >> o >> x >> y;
    changes.push_back({o, x, y});
  }
  ASSERT_EQ(changes.size(), 3u) << ::testing::PrintToString(out);
  // Each line takes about 2 s: the trace starts during the first.
  EXPECT_EQ(changes[0][0], 0) << "both off during the first line";
  EXPECT_EQ(changes[1][0], 1) << "axis 2's on once the first line ended";
  EXPECT_GE(changes[1][1], 7999);
  EXPECT_LT(changes[1][2], 8000) << "before the second ended";
  EXPECT_EQ(changes[2][0], 3) << "axis 3's on once the second line ended";
  EXPECT_GE(changes[2][2], 7999);
  EXPECT_GT(changes[2][1], 0) << "before the third ended";
  EXPECT_EQ(Lines(out.begin() + 12, out.end()),
            (Lines{"trace end", "wait 0x00000000", "zbas GetCmdPosition 0", "zbas GetCmdPosition 8000",
                   "zbas ReadDO 1", "zbas ReadDO 1", "msg "}));
}

TEST_F(ZebPathE2E, RefusalsLandInTheWordsOfTheAxesTheyBelongTo) {
  // A new process's group values are unset.
  EXPECT_EQ(Probe({"initprocess", "zbas", "GetGroupAcc", "0x8000", "exitprocess"}),
            (Lines{"zbas GetGroupAcc 2.14748365e+09"}));
  const Lines out =
      Task("0,1", {// The card refuses a helix of two axes: both base axes' words.
                   "zbas", "HELIX", "0,0,10,0,-10,5", "zbas", "GetMotionError", "0", "zbas", "GetMotionError", "1",
                   "zbas", "GetMotionError", "3", "sys", "msg",
                   // A tangent on an axis that is no modulo axis: that axis's word only.
                   "zbas", "ClearSystemError", "", "zbas", "TANGENTAX", "3,0,0", "zbas", "GetMotionError", "3",
                   "zbas", "GetMotionError", "0", "msg",
                   // The statement's own check: no call.
                   "zbas", "ClearSystemError", "", "zbas", "CIRC", "2,1,0,2,0", "zbas", "GetMotionError", "1",
                   "msg",
                   // An output of an axis outside the group in a path: nothing queued.
                   "zbas", "ClearSystemError", "", "zbas", "PATHBEGIN", "0", "zbas", "WriteDO", "12,1", "sys",
                   "msg", "zbas", "PathStatus", "", "zbas", "ReadDO", "12"});
  ASSERT_EQ(out.size(), 22u) << ::testing::PrintToString(out);
  EXPECT_NE(out[1], "zbas GetMotionError 0");
  EXPECT_EQ(out[2], out[1]);
  EXPECT_EQ(out[3], "zbas GetMotionError 0");
  EXPECT_EQ(out[4], "sys 0x00000000");
  EXPECT_EQ(out[5], "msg Invalid axis count in group.");
  EXPECT_NE(out[8], "zbas GetMotionError 0");
  EXPECT_EQ(out[9], "zbas GetMotionError 0");
  EXPECT_EQ(out[10], "msg Axis must be modulo axis.");
  EXPECT_EQ(out[13], "zbas GetMotionError 2.14748366e+09") << "0x80000009";
  EXPECT_EQ(out[14], "msg the value of Parameter is out of Range");
  EXPECT_EQ(Lines(out.begin() + 18, out.end()),
            (Lines{"sys 0xb0002001", "msg Error of do index.", "zbas PathStatus 0", "zbas ReadDO 0"}));
}

}  // namespace
