// Resets from the project files of a temporary "../ZEB/ZEB_Work_Project":
// VR registers from ZebVR.xml and the outputs of ZebVarDetail.xml, which
// reach the card through the communication tests' driver library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/comm/vr_region.h"
#include "basic/core/device_list.h"
#include "basic/core/global_mem.h"
#include "basic/core/report.h"
#include "mvx/error_codes.h"
#include "tests/basic/comm/comm_devices.h"
#include "tests/basic/comm/user_tree.h"
#include "tests/basic/core/segment_fixture.h"
#include "zeb/krvzebbasic.h"

namespace {

using zebcommtest::WriteFile;

// Runs each reset against project files written below a temporary root and checks three results:
// the VR cells, the error word with its message, and the output writes logged by the stub driver.
// The tests write a file first, then call the reset, then read these back.
class ProjectResetTest : public zebcoretest::SegmentTest {
 protected:
  void SetUp() override {
    SegmentTest::SetUp();
    tree_ = std::make_unique<zebcommtest::UserTree>(root_.path() / "work");
    std::vector<double> cells(20000, -1.0);
    // Presetting -1 tells a register the reset skipped from one it set, even to 0. The fill runs
    // past 10000, so a write just beyond the resettable range shows too.
    ASSERT_TRUE(zeb::vr::WriteRange(0, cells.size(), cells.data()));
    Clear();
  }
  void TearDown() override {
    zeb::FreeDeviceList();
    // The tree lies below the base fixture's root, so it goes before the base tears down.
    tree_.reset();
    SegmentTest::TearDown();
  }
  static void Clear() {
    zeb::SetSystemErrorWord(0);
    zeb::ReportMessage("");
  }
  void Vrs(const std::string& children) {
    WriteFile(tree_->project() / "ZebVR.xml", "<?xml version=\"1.0\"?>\n<VRs>" + children + "</VRs>\n");
  }
  void Vars(const std::string& groups) {
    WriteFile(tree_->project() / "ZebVarDetail.xml", "<GlobalVariables>" + groups + "</GlobalVariables>");
  }
  // The values are pasted in unescaped, and all three attributes are present; an element lacking
  // one has to be written by hand.
  static std::string Var(const std::string& name, const std::string& address, const std::string& init) {
    return "<V Name=\"" + name + "\" LogicAddress=\"" + address + "\" Init=\"" + init + "\"/>";
  }
  // The output writes the driver saw: (PhyID or -1 for the card's own, bit, value).
  static std::vector<std::vector<int>> Writes() {
    std::vector<std::vector<int>> out;
    const ZebCommStubLog* log = zebcommtest::StubLog();
    for (std::uint32_t i = 0; i < log->writes; ++i) out.push_back({log->write[i].phy, log->write[i].bit, log->write[i].value});
    // Zeroing the count makes the next call return only later writes.
    zebcommtest::StubLog()->writes = 0;
    return out;
  }
  std::unique_ptr<zebcommtest::UserTree> tree_;
};

// Covers padded numbers, a repeated No, an unreadable No or Init, a missing Init, and numbers on
// both sides of the 0 to 9999 range.
const char kVrs[] =
    "<VR No=\"0\" Init=\"1.5\"/><VR No=\" 5 \" Init=\" -2e1 \"/><VR No=\"6\" Init=\"7\"/><VR No=\"7\" Init=\"8\"/>"
    "<VR No=\"8\" Init=\"9\"/><VR No=\"abc\" Init=\"3\"/><VR No=\"9\"/><VR No=\"9999\" Init=\"4\"/>"
    "<VR No=\"10000\" Init=\"5\"/><VR No=\"-1\" Init=\"6\"/><VR No=\"6\" Init=\"x\"/><!-- note -->"
    "<VR No=\"7\" Init=\"0.25\"/>";

TEST_F(ProjectResetTest, VrResetSetsTheNamedRegistersOfTheRange) {
  Vrs(kVrs);
  // Start 5 and count 3 cover registers 5 to 7, so 0 and 8 keep their -1. The unreadable Init "x"
  // for 6 leaves the earlier 7 in place.
  ZBAS_VRReset(5, 3);
  EXPECT_EQ(ZBAS_ReadVR(0), -1.0);
  EXPECT_EQ(ZBAS_ReadVR(5), -20.0);
  EXPECT_EQ(ZBAS_ReadVR(6), 7.0);
  EXPECT_EQ(ZBAS_ReadVR(7), 0.25) << "a later child overwrites an earlier one";
  EXPECT_EQ(ZBAS_ReadVR(8), -1.0);
  EXPECT_EQ(zeb::SystemErrorWord(), 0);

  ZBAS_VRReset(0, 10000);
  EXPECT_EQ(ZBAS_ReadVR(0), 1.5);
  EXPECT_EQ(ZBAS_ReadVR(8), 9.0);
  EXPECT_EQ(ZBAS_ReadVR(9), -1.0) << "no Init";
  EXPECT_EQ(ZBAS_ReadVR(9999), 4.0);
  EXPECT_EQ(ZBAS_ReadVR(10000), -1.0);
  EXPECT_EQ(zeb::SystemErrorWord(), 0);

  ZBAS_VRReset(0, 0);
  EXPECT_EQ(zeb::SystemErrorWord(), 0);
}

TEST_F(ProjectResetTest, VrResetRefusesRangesPastTheVrCells) {
  Vrs("<VR No=\"9995\" Init=\"1\"/><VR No=\"10005\" Init=\"2\"/><VR No=\"4294967295\" Init=\"3\"/>");
  struct Case {
    // 9990 + 11 ends at 10001, one too far, and a start of 10001 fails even with count 0. The last
    // two sums wrap to 0 in 32 bits, so a check on the wrapped sum would let them through.
    std::uint32_t start, count;
  } cases[] = {{9990, 11}, {10001, 0}, {1, 0xFFFFFFFFu}, {0xFFFFFFFFu, 1}};
  for (const Case& c : cases) {
    ZBAS_VRReset(c.start, c.count);
    EXPECT_EQ(static_cast<std::uint32_t>(zeb::SystemErrorWord()), MVX_ERR_INVALID_INPUT_PARAM) << c.start;
    EXPECT_EQ(zeb::LastMessage(), "the value of Parameter is out of Range");
    Clear();
  }
  // Register 9995 lies inside the first refused range, so a refusal writes nothing rather than
  // clipping the range.
  EXPECT_EQ(ZBAS_ReadVR(9995), -1.0);
  EXPECT_EQ(ZBAS_ReadVR(10005), -1.0);
  ZBAS_VRReset(10000, 0);
  EXPECT_EQ(zeb::SystemErrorWord(), 0);
}

TEST_F(ProjectResetTest, MissingAndBrokenFiles) {
  // The marker text shows that a missing file sets the error word but leaves the last message
  // alone.
  zeb::ReportMessage("before");
  ZBAS_VRReset(0, 10);
  EXPECT_EQ(static_cast<std::uint32_t>(zeb::SystemErrorWord()), ZEB_ERR_VR_RESET);
  EXPECT_EQ(zeb::LastMessage(), "before");
  Clear();
  zeb::ReportMessage("before");
  ZBAS_DoReset(0, 10);
  EXPECT_EQ(static_cast<std::uint32_t>(zeb::SystemErrorWord()), ZEB_ERR_VR_RESET);
  EXPECT_EQ(zeb::LastMessage(), "before");

  struct Case {
    const char* bytes;
    bool vr;
  } cases[] = {{"<VRs><VR No=\"1\" Init=\"2\"/>", true}, {"<Other/>", true}, {"", true},
               {"<GlobalVariables><G>", false},       {"<VRs/>", false}};
  for (const Case& c : cases) {
    Clear();
    WriteFile(tree_->project() / (c.vr ? "ZebVR.xml" : "ZebVarDetail.xml"), c.bytes);
    if (c.vr) ZBAS_VRReset(0, 10); else ZBAS_DoReset(0, 10);
    EXPECT_EQ(static_cast<std::uint32_t>(zeb::SystemErrorWord()), ZEB_ERR_XML_PARSE) << c.bytes;
    EXPECT_EQ(zeb::LastMessage().rfind("Read ZebVR.xml failed with error:", 0), 0u) << zeb::LastMessage();
    EXPECT_GT(zeb::LastMessage().size(), std::string("Read ZebVR.xml failed with error:").size());
  }
  // The first case holds a complete entry for register 1 before the file breaks off; none of it
  // may be applied.
  EXPECT_EQ(ZBAS_ReadVR(1), -1.0);
}

TEST_F(ProjectResetTest, DoResetSwitchesTheProjectsOutputsThroughTheCard) {
  zebcommtest::OpenCommCard();
  // Names count when they contain "OUT" in capitals. Below 200, the axis is the channel divided by
  // 4 and the bit is 4 plus the remainder: 10 gives axis 2, bit 6. 65548 cut to 16 bits would be
  // 12 and repeat DOUT1's write.
  Vars("<Group1>" + Var("DOUT1", "12", "1") + Var("DOUT2", "205", "0") + Var("Lamp", "1", "1") +
       Var("DOUT3", "2", "1") + "</Group1><Group2><V LogicAddress=\"3\" Init=\"1\"/>" + Var("XOUTY", "3", "1") +
       Var("OUT", "65548", "1") + Var("OUT", "4", "10") + Var("OUT", "5", "x") + Var("OUT", "6", "") +
       Var("OUT", "abc", "1") + Var("OUT", "300", "1") + Var("OUT", " 8 ", "0") + Var("out", "7", "1") +
       Var("OUT", "9", "1") + "</Group2><Group3>" + Var("OUT", "10", "1") + "</Group3>");
  ZBAS_DoReset(0, 65549);
  // DOUT1: axis 3's output bit 4; DOUT2: the card's own output 5; the
  // group ends at Lamp; XOUTY on axis 0, bit 7; 65548 is no 16-bit channel;
  // channel 300 has no card; " 8 " on axis 2, bit 4; the group ends at
  // "out"; the next group is read: 10 on axis 2, bit 6.
  EXPECT_EQ(Writes(), (std::vector<std::vector<int>>{{3, 4, 1}, {-1, 5, 0}, {0, 7, 1}, {2, 4, 0}, {2, 6, 1}}));
  EXPECT_EQ(static_cast<std::uint32_t>(zeb::SystemErrorWord()), ZEB_ERR_DO_INDEX);
  EXPECT_EQ(zeb::LastMessage(), "Wrong DO Index: 300 !");

  Clear();
  ZBAS_DoReset(12, 1);
  EXPECT_EQ(Writes(), (std::vector<std::vector<int>>{{3, 4, 1}}));
  // 13 + 0xFFFFFFFF wraps to 12 in 32 bits, which would leave an empty range; the write for 205
  // shows that the range stays open upwards.
  ZBAS_DoReset(13, 0xFFFFFFFFu);
  EXPECT_EQ(Writes(), (std::vector<std::vector<int>>{{-1, 5, 0}}));
  Clear();
  ZBAS_DoReset(0, 0);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(zeb::SystemErrorWord(), 0);
}

}  // namespace
