// DAQ cards and interpolation groups of the motion-BASIC runtime across
// processes: the lyndaq stand-in beside a running VRN-9641, a host and
// probe processes as tasks. Every case takes the lock of the machine-wide
// names.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "basic/core/shared_layout.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "outside/lyndaq/lyndaq_state.h"
#include "platform/ipc/shared_section.h"
#include "tests/e2e/service_support.h"
#include "tests/e2e/zeb_support.h"
#include "tests/support/card_open.h"

namespace {

namespace layout = zeb::layout;
using zebtest::Host;
using zebtest::Probe;
using Lines = std::vector<std::string>;

// An offset of the data area, as the probe's peek and poke take it.
std::string Data(std::size_t from_g) { return std::to_string(from_g); }

// Motion cards of board 0 (axes 0 to 3) and, when given, board 1 (axes 4
// and 5); the DAQ card's model with 32 inputs from 200 and 32 outputs from
// 300, when given.
std::string Config(const std::string& daq_model, bool second_card = false) {
  std::string axes;
  for (int k = 0; k < 4; ++k) {
    axes += "<Axis AxisID=\"" + std::to_string(k) + "\" PhyID=\"" + std::to_string(k) + "\"/>";
  }
  std::string x = "<Cards CardCount=\"3\" MotionCount=\"" + std::string(second_card ? "2" : "1") + "\" DAQCount=\"" +
                  (daq_model.empty() ? "0" : "1") + "\">";
  if (!daq_model.empty()) {
    x += "<In CardType=\"Input\"><I DeviceType=\"" + daq_model + "\" BoardID=\"0\" StartAddress=\"200\" Size=\"32\"/></In>"
         "<Out CardType=\"Output\"><O DeviceType=\"" + daq_model +
         "\" BoardID=\"0\" StartAddress=\"300\" Size=\"32\"/></Out>";
  }
  x += "<Motions CardType=\"Motion\"><Card DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"4\" GroupCount=\"0\">" +
       axes + "</Card>";
  if (second_card) {
    x += "<Card DeviceType=\"VRN-9641\" BoardID=\"1\" AxesCount=\"2\" GroupCount=\"0\"><Axis AxisID=\"4\" "
         "PhyID=\"0\"/><Axis AxisID=\"5\" PhyID=\"1\"/></Card>";
  }
  return x + "</Motions></Cards>";
}

class ZebDevicesE2E : public ::testing::Test {
 protected:
  void SetUp() override { zebtest::RemoveGlobalNames(); }
  void TearDown() override { zebtest::RemoveGlobalNames(); }
  std::string Write(const std::string& name, const std::string& xml) {
    const std::string path = (root_.path() / name).string();
    std::ofstream(path) << xml;
    return path;
  }
  mvxtest::TempRoot root_;
};

TEST_F(ZebDevicesE2E, DaqCardsBesideARunningCardAreListedOpenedRefreshedAndPushed) {
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());
  ASSERT_TRUE(lyndaq::WriteDevices("VRN-5839 0 4 4\nDemoDevice 0 1 1\n"));
  auto section = platform::SharedSection::Open(lyndaq::kSectionName, sizeof(lyndaq::Ports));
  ASSERT_NE(section, nullptr);
  lyndaq::CardPorts& bits = static_cast<lyndaq::Ports*>(section->data())->card[0];

  // Both cards are listed, the demo is not.
  Lines devs = zebtest::SteadyProbe({"devsinfo", "3"});
  ASSERT_EQ(devs.size(), 3u) << ::testing::PrintToString(devs);
  EXPECT_EQ(devs[0], "devsinfo 0x00000000 1 1");
  EXPECT_EQ(devs[1].rfind("dev 0 Tessa_VRN-9641 0 4 ", 0), 0u) << devs[1];
  EXPECT_EQ(devs[2], "dev 1 VRN-5839 0 0 |||");
  EXPECT_EQ(zebtest::SteadyProbe({"devsinfo", "2"}), (Lines{"devsinfo 0xb000000c 1 2"})) << "the demo takes room";

  // A host's cycle: channel 213 is on at the card before the start.
  bits.in[1] = 0x20;
  const std::string config = Write("daq.xml", Config("VRN-5839"));
  const std::string do301 = Data(layout::kDoImage + 301);
  EXPECT_EQ(zebtest::SteadyProbe({"create", "init", config, "peek", "i32", Data(layout::kDiTotal), "poke", "u8",
                                  do301, "1", "setdevcfg", do301, "refresh", "peek", "u8",
                                  Data(layout::kDiImage + 213), "peek", "u8", Data(layout::kDiImage + 212), "reset"}),
            (Lines{"create ok", "init 0x00000000", "peek i32 32", "setdevcfg 0x00000000", "refresh 0x00000000",
                   "peek u8 1", "peek u8 0", "reset 0x00000000"}));
  for (int port = 0; port < 4; ++port) EXPECT_EQ(bits.applied[port], 255) << port;
  EXPECT_EQ(bits.out[0], 0x02) << "DoImage[301] reached the card, seen in this process";

  // Without the library (or without its entry) the card is not found.
  for (const char* library : {"lyndaq_missing.dll", "KrvTessa.dll"}) {
    SCOPED_TRACE(library);
    // The start is refused here whatever the motion card's open met.
    const Lines out = zebtest::SteadyProbe(
        {"nodaq", library, "create", "init", config, "message", "b0000005", "devsinfo", "1", "reset"},
        [](const std::string& line) { return line != "init 0xb0000005" && zebtest::MetHeldOffFirmware(line); });
    ASSERT_EQ(out.size(), 6u) << ::testing::PrintToString(out);
    EXPECT_EQ(out[1], "init 0xb0000005");
    // The reader's code, 0xb000100d: the configured DAQ card is not installed.
    EXPECT_EQ(out[2], "message 1 Parse XML file: The actual device count is not equal to device count in CFG file!");
    EXPECT_EQ(out[3], "devsinfo 0x00000000 1 0");
  }
}

// A task of a host over the running card(s): one group at a time.
TEST_F(ZebDevicesE2E, ATasksBaseAxesMakeOneGroupAndOnlyOnOneCard) {
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  svctest::RunningCard second("VRN-9641", 1, 0xA7001000, "KrvTessaSvcVRN9641M(1)");
  ASSERT_TRUE(card.running());
  ASSERT_TRUE(second.running());
  std::unique_ptr<Host> host;
  ASSERT_EQ(zebtest::StartHost(&host, Write("two.xml", Config("", true))), "ZEB_Initialize: 0x00000000");
  EXPECT_EQ(zebtest::SteadyProbe({"initprocess", "sys", "baseax", "0,1", "group", "groupcfg", "0", "-1", "group",
                                  "baseax", "1,0", "group", "groupcfg", "0", "-1", "baseax", "0,1,2", "group",
                                  "groupcfg", "0", "-1", "closegroup", "0", "groupcfg", "0", "0", "baseax", "0,4",
                                  "group", "errword", "0", "errword", "4", "errword", "1", "exitprocess"}),
            (Lines{"sys 0x00000000", "group slot 0", "groupcfg in_use 1 card_group 0 mask 3 axes 2 count 1",
                   "group slot 0", "group slot 0", "groupcfg in_use 1 card_group 0 mask 3 axes 2 count 1",
                   "group slot 0",
                   "groupcfg in_use 1 card_group 0 mask 7 axes 3 count 1", "closegroup 0x00000000",
                   "groupcfg in_use 0 card_group 0 mask 7 axes 3 count 0",
                   "group none Axises are not in the same motion card when doing Interpolation Motion!",
                   "errword 0xb0002004", "errword 0xb0002004", "errword 0x00000000"}));
  host->CloseInput();
  EXPECT_EQ(host->Wait(), 0);
}

// The test's own handle of an axis of the running card (in pulses).
struct Axis {
  MvxHandle dev = nullptr, ax = nullptr;
  explicit Axis(std::uint16_t phy) {
    if (mvxtest::OpenRunningCard(0xA7000000, &dev) == MVX_SUCCESS) Mvx_AxOpen(dev, phy, &ax);
  }
  ~Axis() {
    if (ax != nullptr) Mvx_AxClose(&ax);
    if (dev != nullptr) Mvx_DevClose(&dev);
  }
  double Position() const {
    double p = -1;
    Mvx_AxGetCmdPosition(ax, &p);
    return p;
  }
  std::uint16_t State() const {
    std::uint16_t s = 0;
    Mvx_AxGetState(ax, &s);
    return s;
  }
};

// A host over the running card, and the test's own handles of axes 0 and 1.
class ZebGroupMotionE2E : public ZebDevicesE2E {
 protected:
  void SetUp() override {
    ZebDevicesE2E::SetUp();
    ASSERT_TRUE(card_.running());
    ASSERT_EQ(zebtest::StartHost(&host_, Write("card.xml", Config(""))), "ZEB_Initialize: 0x00000000");
    a0_ = std::make_unique<Axis>(0);
    a1_ = std::make_unique<Axis>(1);
    ASSERT_NE(a1_->ax, nullptr);
  }
  void TearDown() override {
    if (host_) {
      host_->CloseInput();
      EXPECT_EQ(host_->Wait(), 0);
    }
    ZebDevicesE2E::TearDown();
  }
  svctest::RunningCard card_{"VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)"};
  std::unique_ptr<Host> host_;
  std::unique_ptr<Axis> a0_, a1_;
};

TEST_F(ZebGroupMotionE2E, ABaseListWaitAndTheProcessEndWaitForTheGroupsMotion) {
  const Axis& a0 = *a0_;
  const Axis& a1 = *a1_;

  // A bit-15 wait returns once the group's line has ended.
  auto task = zebtest::StartTask({"baseax", "0,1", "group", "gpspeed", "4000", "gpline", "3000", "2000", "wait",
                                  "0x8000", "1", "cmdpos", "0", "cmdpos", "1", "exitprocess", "print", "exited"});
  EXPECT_TRUE(task->WaitForLine("gpline 0x00000000", false, 30000)) << task->Output();
  EXPECT_TRUE(task->WaitForLine("wait 0x00000000", false, 30000)) << task->Output();
  EXPECT_TRUE(task->WaitForLine("cmdpos 0x00000000 3000")) << task->Output();
  EXPECT_TRUE(task->WaitForLine("cmdpos 0x00000000 2000")) << task->Output();
  EXPECT_TRUE(task->WaitForLine("exited")) << task->Output();

  // The end of a task during a line: its close waits for the motion, then
  // stops, closes and frees the group's slot.
  auto ending = zebtest::StartTask({"baseax", "0,1", "group", "gpspeed", "2000", "gpline", "4000", "4000", "gpstate",
                                    "exitprocess", "print", "exited"});
  EXPECT_TRUE(ending->WaitForLine("gpstate 0x00000000 4", false, 30000)) << "its line runs: " << ending->Output();
  EXPECT_TRUE(ending->WaitForLine("exited", false, 30000)) << ending->Output();
  EXPECT_EQ(a0.Position(), 7000.0) << "the line ended on its target";
  EXPECT_EQ(a1.Position(), 6000.0);
  EXPECT_EQ(a0.State(), 1);
  EXPECT_EQ(Probe({"groupcfg", "0", "0"}), (Lines{"groupcfg in_use 0 card_group 0 mask 3 axes 2 count 0"}));
}

TEST_F(ZebGroupMotionE2E, APathStartsAtItsThresholdRunsToItsEndAndTheProcessEndWaitsForIt) {
  const Axis& a0 = *a0_;
  const Axis& a1 = *a1_;
  const double x0 = a0.Position(), y0 = a1.Position();

  // Threshold 3: two lines wait, the third starts the buffer, the fourth
  // and the end only add; the base-list wait returns at the path's end.
  auto task = zebtest::StartTask({"baseax", "0,1", "gpspeeds", "0", "2000", "pathbegin", "3", "pathline", "1000",
                                  "500", "pathline", "1000", "500", "pathstatus", "pathline", "1000", "500",
                                  "gpstate", "pathline", "1000", "500", "pathend", "wait", "0x8000", "1",
                                  "pathstatus", "exitprocess", "print", "exited"});
  const std::string ok = " 0x00000000 0x00000000";
  EXPECT_TRUE(task->WaitForLine("pathline" + ok, false, 30000)) << task->Output();
  EXPECT_TRUE(task->WaitForLine("pathline" + ok)) << task->Output();
  EXPECT_TRUE(task->WaitForLine("pathstatus 0x00000000 remaining 2")) << "not started: " << task->Output();
  EXPECT_TRUE(task->WaitForLine("pathline" + ok)) << task->Output();
  EXPECT_TRUE(task->WaitForLine("gpstate 0x00000000 6")) << "its path started by the third: " << task->Output();
  EXPECT_TRUE(task->WaitForLine("pathline" + ok)) << task->Output();
  EXPECT_TRUE(task->WaitForLine("pathend" + ok)) << task->Output();
  EXPECT_TRUE(task->WaitForLine("wait 0x00000000", false, 60000)) << task->Output();
  EXPECT_TRUE(task->WaitForLine("exited")) << task->Output();
  EXPECT_EQ(a0.Position(), x0 + 4000) << "both axes at the path's end";
  EXPECT_EQ(a1.Position(), y0 + 2000);

  // A task that ends while its path runs: the close waits for the path's
  // end, then stops, closes and frees the group's slot.
  auto ending = zebtest::StartTask({"baseax", "0,1", "gpspeeds", "0", "2000", "pathbegin", "2", "pathline", "2000",
                                    "1000", "pathline", "2000", "1000", "pathend", "gpstate", "exitprocess", "print",
                                    "exited"});
  EXPECT_TRUE(ending->WaitForLine("gpstate 0x00000000 6", false, 30000)) << "its path runs: " << ending->Output();
  EXPECT_TRUE(ending->WaitForLine("exited", false, 60000)) << ending->Output();
  EXPECT_EQ(a0.Position(), x0 + 8000);
  EXPECT_EQ(a1.Position(), y0 + 4000);
  EXPECT_EQ(Probe({"groupcfg", "0", "0"}), (Lines{"groupcfg in_use 0 card_group 0 mask 3 axes 2 count 0"}));
}

// Path link, cam tables and the group's PWM on the simulated card, whose
// driver has no path-link start or stop, no cam table of these forms and no
// group PWM: each statement lands the card's answer where failures of its
// family go (a refused read answers 0, whatever the driver left in the
// word), and the path buffered for the link stays unstarted.
TEST_F(ZebGroupMotionE2E, PathLinkCamAndGroupPwmStatementsLandTheCardsAnswers) {
  const Axis& a0 = *a0_;
  const double x0 = a0.Position();
  const Lines out = zebtest::SteadyProbe({"initprocess", "sys", "baseax", "0,1", "zbas", "PathLinkBegin", "2",
                           "pathline", "1000", "500",
                           "zbas", "PathLinkEnd", "", "errword", "0", "errword", "1", "msg", "pathstatus",
                           "zbas", "GetPWMLinkVelEn", "", "errword", "1", "msg",
                           "zbas", "SetPWMRefVel", "5", "errword", "1", "msg",
                           "setvr", "100", "0", "setvr", "101", "0", "setvr", "102", "10", "setvr", "103", "20",
                           "zbas", "DownLoadCamTable", "1,0,1,100,2,0,0", "sys", "msg",
                           "setsys", "0", "zbas", "CamInAxis", "1,1,1", "sys",
                           "setsys", "0", "zbas", "CamInAxis", "5,1,1", "sys", "msg",
                           "zbas", "PathLinkInitial", "2,1,2,3,4,10,0.5,0.5,1,0,0", "errword", "0", "errword", "1",
                           "msg", "zbas", "PathLinkStop", "0x8000", "errword", "1", "exitprocess"});
  const std::string missing = "0x80000054", missing_text = "msg Function does not supported.";
  const std::string refused = "0x80005002", refused_text = "msg PropertyId is not supported.";
  EXPECT_EQ(out, (Lines{"sys 0x00000000", "zbas PathLinkBegin 0", "pathline 0x00000000 0x00000000",
                        "zbas PathLinkEnd 0", "errword " + missing, "errword " + missing, missing_text,
                        "pathstatus 0x00000000 remaining 1",  // the line waits; the card counts no end
                        "zbas GetPWMLinkVelEn 0", "errword " + refused, refused_text,
                        "zbas SetPWMRefVel 0", "errword 0x8000000a", "msg PropertyID is not supported.",
                        "zbas DownLoadCamTable 0", "sys " + missing, missing_text, "zbas CamInAxis 0",
                        "sys " + missing, "zbas CamInAxis 0", "sys 0xb000200c", "msg The Cam index is not found.",
                        "zbas PathLinkInitial 0", "errword " + refused, "errword " + refused, refused_text,
                        "zbas PathLinkStop 0", "errword " + missing}));
  EXPECT_EQ(a0.Position(), x0) << "the linked path never started";
}

// Axis channels of axis 0: inputs 0 to 3, outputs 0 to 3 (its bits 4 to 7);
// cylinder 9 on outputs 1 and 2, forward and back each done 300 ms after
// the start of its stroke.
std::string CylinderConfig() {
  std::string axes;
  for (int k = 0; k < 4; ++k) {
    axes += "<Axis AxisID=\"" + std::to_string(k) + "\" PhyID=\"" + std::to_string(k) + "\"/>";
  }
  const std::string by_time = "WarnTime=\"30000\"><InpMode Mode=\"0\" InpDI=\"0\" DelayTime=\"300\"/></ActionMode>";
  return "<Cards CardCount=\"1\" MotionCount=\"1\" DAQCount=\"0\"><Motions CardType=\"Motion\">"
         "<Card DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"4\" GroupCount=\"0\" InStartAddress=\"0\" "
         "InSize=\"16\" OutStartAddress=\"0\" OutSize=\"16\">" +
         axes + "<Cyl CylID=\"9\"><InpDO Count=\"2\"><DO ID=\"1\"/><DO ID=\"2\"/></InpDO><ActionMode Mode=\"0\" " +
         by_time + "<ActionMode Mode=\"1\" " + by_time + "</Cyl></Card></Motions></Cards>";
}

TEST_F(ZebDevicesE2E, AnAxisOutputPushedFromTheImageAndACylinderStrokeATaskWaitsFor) {
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());
  const std::string config = Write("cyl.xml", CylinderConfig());
  const std::string do3 = Data(layout::kDoImage + 3);
  EXPECT_EQ(zebtest::SteadyProbe({"create", "init", config, "poke", "u8", do3, "1", "setdevcfg", do3, "reset"}),
            (Lines{"create ok", "init 0x00000000", "setdevcfg 0x00000000", "reset 0x00000000"}));
  Axis a0(0);
  ASSERT_NE(a0.ax, nullptr);
  std::uint8_t bit = 0;
  EXPECT_EQ(Mvx_AxDoGetBit(a0.ax, 7, &bit), MVX_SUCCESS);
  EXPECT_EQ(bit, 1) << "DoImage[3] is output bit 7 of axis 0";

  // The host creates and configures the cylinder and watches its strokes.
  std::unique_ptr<Host> host;
  ASSERT_EQ(zebtest::StartHost(&host, config), "ZEB_Initialize: 0x00000000");
  // The wait follows the move at once: the stroke shows from the move's
  // acceptance, so the wait ends with it, not on the idle status before it.
  auto task = zebtest::StartTask({"cylstatus", "9", "cylmove", "9", "1", "wait", "9", "8", "cylstatus", "9",
                                  "exitprocess"});
  EXPECT_NE(task->Output().find("sys 0x00000000\n"), std::string::npos) << task->Output();
  EXPECT_TRUE(task->WaitForLine("cylstatus 0x00000000 0")) << task->Output();
  EXPECT_TRUE(task->WaitForLine("cylmove 0x00000000")) << task->Output();
  EXPECT_TRUE(task->WaitForLine("wait 0x00000000", false, 30000)) << task->Output();
  EXPECT_TRUE(task->WaitForLine("cylstatus 0x00000000 1")) << "at its forward end: " << task->Output();
  EXPECT_EQ(task->Wait(), 0);
  host->CloseInput();
  EXPECT_EQ(host->Wait(), 0);
}

TEST_F(ZebDevicesE2E, EachCylinderStrokeOfTheStatementsEndsAWaitOnTheCylinderOnlyAtItsEnd) {
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());
  std::unique_ptr<Host> host;
  ASSERT_EQ(zebtest::StartHost(&host, Write("cyl.xml", CylinderConfig())), "ZEB_Initialize: 0x00000000");
  // Strokes forth and back, each move followed at once by the wait, on the
  // cylinder itself and on the base list. A wait that returned before its
  // stroke's end would leave the status moving, or at the other end.
  struct Stroke {
    const char* target;
    int direction;
    int end;
  } strokes[] = {{"0x8000", 1, 1}, {"0x8000", 0, 2}, {"9", 1, 1}, {"9", 0, 2}, {"0x8000", 1, 1}, {"9", 0, 2}};
  std::vector<std::string> args = {"zbas", "CylBase", "9"};
  for (const Stroke& s : strokes) {
    const std::string target = s.target;
    for (const std::string& a : {std::string("zbas"), std::string("CylMove"), target + "," + std::to_string(s.direction),
                                 std::string("wait"), target, std::string("8"), std::string("zbas"),
                                 std::string("CylStatus"), std::string("9")})
      args.push_back(a);
  }
  args.insert(args.end(), {"sys", "exitprocess"});
  auto task = zebtest::StartTask(args);
  for (const Stroke& s : strokes) {
    SCOPED_TRACE(testing::Message() << "stroke to " << s.direction << " waited on " << s.target);
    EXPECT_TRUE(task->WaitForLine("zbas CylMove 0")) << task->Output();
    EXPECT_TRUE(task->WaitForLine("wait 0x00000000", false, 30000)) << task->Output();
    EXPECT_TRUE(task->WaitForLine("zbas CylStatus " + std::to_string(s.end))) << "at its end: " << task->Output();
  }
  EXPECT_TRUE(task->WaitForLine("sys 0x00000000")) << task->Output();
  EXPECT_EQ(task->Wait(), 0);
  host->CloseInput();
  EXPECT_EQ(host->Wait(), 0);
}

}  // namespace
