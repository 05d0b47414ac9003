// The motion-BASIC runtime across processes: the task host stand-in makes
// the shared segment and the queue and runs the host's cycle; probe
// processes attach as tasks or call the host's functions. Every case takes
// the lock of the machine-wide names.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "basic/core/param_cache.h"
#include "mvx/error_codes.h"
#include "mvx/properties.h"
#include "mvx/exports.h"
#include "mvx/states.h"
#include "tests/support/card_open.h"
#include "tests/support/small_root.h"
#include "tests/e2e/service_support.h"
#include "tests/e2e/zeb_support.h"

namespace {

using zebtest::Host;
using zebtest::Probe;
using Lines = std::vector<std::string>;

class ZebE2E : public ::testing::Test {
 protected:
  void SetUp() override { zebtest::RemoveGlobalNames(); }
  void TearDown() override { zebtest::RemoveGlobalNames(); }
  std::string Config(const std::string& name, const std::string& xml) {
    const std::string path = (root_.path() / name).string();
    std::ofstream(path) << xml;
    return path;
  }
  std::string Missing() const { return (root_.path() / "missing.xml").string(); }
  std::string Empty() { return Config("empty.xml", "<Cards CardCount=\"0\" MotionCount=\"0\" DAQCount=\"0\"/>\n"); }

  mvxtest::TempRoot root_;
};

TEST_F(ZebE2E, ATaskFindsNoSegmentUntilTheHostMadeItAndNoRuntimeUntilItStarted) {
  EXPECT_EQ(Probe({"attach", "msg", "initprocess", "msg", "sys"}),
            (Lines{"attach 0xb0000000", "msg Get shared memory failed!", "msg Failed to get shared memory!",
                   "sys unattached"}));

  Host host(Missing());
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.WaitForLine("ready")) << host.Output();
  EXPECT_NE(host.Output().find("ZEB_Initialize: 0xb0000004 Failed to load  XML file!\n"), std::string::npos);
  EXPECT_EQ(Probe({"sys", "header"}), (Lines{"sys 0xb0000004", "header 0 0 0"}));

  // Attached, not initialised; the second call is not a retry.
  EXPECT_EQ(Probe({"initprocess", "sys", "msg", "setsys", "0", "report", "kept", "initprocess", "sys", "msg"}),
            (Lines{"sys 0xb0000002", "msg ZEB is not initialized!", "sys 0x00000000", "msg kept"}));
  // A detach without an attach does nothing; after a detach the process
  // finds no segment again, though it exists.
  EXPECT_EQ(Probe({"exitprocess", "attach", "exitprocess", "sys"}), (Lines{"attach 0x00000000", "sys 0x00000000"}));
  EXPECT_EQ(Probe({"initprocess", "exitprocess", "attach", "sys", "refresh"}),
            (Lines{"attach 0xb0000000", "sys unattached", "refresh 0xb0000002"}));

  host.CloseInput();
  EXPECT_EQ(host.Wait(), 0);
  EXPECT_NE(host.Output().find("ZEB_Reset: 0x00000000\nremoved\n"), std::string::npos) << host.Output();
  EXPECT_EQ(Probe({"attach"}), (Lines{"attach 0xb0000000"}));
}

// A task program that checks every error word, with no host to attach to:
// the attach's failure, each statement and a wait say so through the
// statements' own system error word.
TEST_F(ZebE2E, ATaskWithoutAHostReadsEveryFailureInItsSystemErrorWord) {
  const std::vector<std::string> clear = {"zbas", "ClearSystemError", ""};
  auto steps = [&](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  EXPECT_EQ(Probe(steps({{"initprocess", "zsys", "msg"}, clear,
                         {"zbas", "MOVEAX", "0,1000", "zsys", "msg"}, clear,
                         {"zbas", "GetState", "0", "zsys"}, clear,
                         {"wait", "0x8000", "1", "zsys", "msg"}, clear,
                         {"wait", "0", "1", "zsys"}, clear,
                         {"zbas", "ReadVR", "5", "zsys"}})),
            (Lines{"zsys 0xb0000000", "msg Failed to get shared memory!", "zbas ClearSystemError 0",
                   "zbas MOVEAX 0", "zsys 0xb0000002", "msg ZEB is not initialized!", "zbas ClearSystemError 0",
                   "zbas GetState 0", "zsys 0xb0000002", "zbas ClearSystemError 0",
                   "wait 0xb0000015", "zsys 0xb0000015", "msg Failed to check event.", "zbas ClearSystemError 0",
                   "wait 0xb0000015", "zsys 0xb0000015", "zbas ClearSystemError 0",
                   "zbas ReadVR 0", "zsys 0xb0000002"}));

  // A host that made the segment but whose start failed: the task attaches
  // to the segment, and its statements and waits fail in the shared word.
  Host host(Missing());
  ASSERT_TRUE(host.WaitForLine("ready")) << host.Output();
  EXPECT_EQ(Probe(steps({{"initprocess", "zsys"}, clear,
                         {"zbas", "MOVEAX", "0,1000", "zsys", "sys"}, clear,
                         {"wait", "0x8000", "1", "sys"}})),
            (Lines{"zsys 0xb0000002", "zbas ClearSystemError 0", "zbas MOVEAX 0", "zsys 0xb0000002",
                   "sys 0xb0000002", "zbas ClearSystemError 0", "wait 0xb0000015", "sys 0xb0000015"}));
  host.CloseInput();
  EXPECT_EQ(host.Wait(), 0);
}

TEST_F(ZebE2E, TheHostRunsItsCycleOnAnEmptyConfigurationAndVrValuesOutliveAReset) {
  const std::string empty = Empty();
  Host host(empty);
  ASSERT_TRUE(host.WaitForLine("ready")) << host.Output();
  EXPECT_NE(host.Output().find("ZEB_Initialize: 0x00000000\ndevices: 0 axes: 0 info: 1.0.0\n"), std::string::npos)
      << host.Output();
  EXPECT_EQ(Probe({"header", "sys", "shared"}), (Lines{"header 1 0 0", "sys 0x00000000", "shared 0 0"}));

  // A second start is refused and changes nothing else.
  EXPECT_EQ(Probe({"setvr", "5", "12.5", "init", empty, "sys", "header"}),
            (Lines{"init 0xb0000003", "sys 0xb0000003", "header 1 0 0"}));
  EXPECT_EQ(Probe({"reset", "header", "vr", "5", "init", empty, "header", "vr", "5", "message", "b0000006"}),
            (Lines{"reset 0x00000000", "header 0 0 0", "vr 5 12.5", "init 0x00000000", "header 1 0 0", "vr 5 12.5",
                   "message 1 Create device object list: Success."}));

  // A terminal line the host refuses: an assignment without its value.
  host.Send("VR(5)");
  EXPECT_TRUE(host.WaitForLine("error: 0xb000000b Incorrect terminal command!")) << host.Output();
  EXPECT_EQ(Probe({"sys"}), (Lines{"sys 0xb000000b"}));

  // The host's functions in a process that did not start the runtime
  // change nothing.
  EXPECT_EQ(Probe({"setsys", "0", "report", "kept", "refresh", "setdevcfg", "0", "terminal", "VR(5)", "sys", "msg"}),
            (Lines{"refresh 0xb0000002", "setdevcfg 0xb0000002", "terminal 0xb0000002 unchanged", "sys 0x00000000",
                   "msg kept"}));

  // Messages of the task queue reach the host.
  EXPECT_EQ(Probe({"send", "LastError|0|Success."}), (Lines{"send ok"}));
  EXPECT_TRUE(host.WaitForLine("message: LastError|0|Success.")) << host.Output();

  ASSERT_EQ(::kill(host.pid(), SIGTERM), 0);
  const int status = host.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(host.Output().find("ZEB_Reset: 0x00000000\nremoved\n"), std::string::npos) << host.Output();
  EXPECT_EQ(Probe({"attach", "send", "x"}).at(0), "attach 0xb0000000");
}

TEST_F(ZebE2E, AResetWithoutARuntimeClearsAndTooManyCardsAreRefusedBeforeAnythingIsWritten) {
  Host host(Missing());
  ASSERT_TRUE(host.WaitForLine("ready")) << host.Output();
  EXPECT_EQ(Probe({"setvr", "0", "1.5", "reset", "header", "shared", "cards", "vr", "0"}),
            (Lines{"reset 0x00000000", "header 0 0 0", "shared 0 0", "cards 0", "vr 0 1.5"}));

  const std::string four = Config("four.xml", "<Cards MotionCount=\"4\" DAQCount=\"0\"/>");
  EXPECT_EQ(Probe({"init", four, "sys", "header", "shared", "cards", "vr", "0", "message", "b0000005"}),
            (Lines{"init 0xb0000005", "sys 0xb0000005", "header 0 0 0", "shared 0 0", "cards 0", "vr 0 1.5",
                   "message 1 Parse XML file: MotionCount 4 and DAQCount 0 do not fit the shared memory (at most 3 "
                   "motion cards)! "}));
  const std::string one = Config("one.xml", "<Cards MotionCount=\"1\" DAQCount=\"0\"/>");
  EXPECT_EQ(Probe({"init", one, "header", "message", "b0000005"}),
            (Lines{"init 0xb0000005", "header 0 0 0",
                   "message 1 Parse XML file: The actual device count is not equal to device count in CFG file!"}));
  const std::string none = Config("none.xml", "<Devices/>");
  EXPECT_EQ(Probe({"init", none, "message", "b0000005"}),
            (Lines{"init 0xb0000005", "message 1 Parse XML file: Can't find key word \"Cards\"! "}));
  const std::string broken = Config("broken.xml", "<Cards MotionCount=\"0\"");
  EXPECT_EQ(Probe({"init", broken, "sys"}), (Lines{"init 0xb0000004", "sys 0xb0000004"}));
}

TEST_F(ZebE2E, TheHostRemovesADeadHostsObjectsButNotALiveOnes) {
  EXPECT_EQ(Probe({"create", "setvr", "1", "3", "abandon"}), (Lines{"create ok"}));
  EXPECT_EQ(Probe({"vr", "1"}), (Lines{"vr 1 3"})) << "the dead host's segment is still there";
  Host host(Empty());
  ASSERT_TRUE(host.WaitForLine("ready")) << host.Output();
  EXPECT_EQ(Probe({"header", "vr", "1"}), (Lines{"header 1 0 0", "vr 1 0"}));

  svctest::RunResult second = svctest::Run((mvxtest::BinDir() / "zebhost").string(), {Empty()});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_NE(second.err.find("a task host runs already (pid " + std::to_string(host.pid()) + ")"), std::string::npos)
      << second.err;
  EXPECT_EQ(Probe({"header"}), (Lines{"header 1 0 0"}));
  EXPECT_EQ(Probe({"create"}).at(0).rfind("create failed a task host runs already", 0), 0u);
}

TEST_F(ZebE2E, DevicesOfARunningCardAreReportedByAnyProcess) {
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());
  auto ask = [](const std::vector<std::string>& steps) { return zebtest::SteadyProbe(steps); };
  EXPECT_EQ(ask({"basicinfo"}), (Lines{"basicinfo 0x00000000 1 4 1.0.0|Tessa_VRN-9641 (M0)"}));
  EXPECT_EQ(ask({"devsinfo", "0"}), (Lines{"devsinfo 0xb000000c 1 0"}));
  Lines devs = ask({"devsinfo", "1"});
  ASSERT_EQ(devs.size(), 2u);
  EXPECT_EQ(devs[0], "devsinfo 0x00000000 1 0");
  EXPECT_EQ(devs[1].rfind("dev 0 Tessa_VRN-9641 0 4 ", 0), 0u) << devs[1];
}

// A configuration of the VRN-9641 card of board 0 with its four axes, the
// last one on PhyID phy_last, and a card of board 3 that is not installed.
std::string CardConfig(int phy_last, int axes = 4) {
  std::string a;
  for (int k = 0; k < axes; ++k) {
    a += "<Axis AxisID=\"" + std::to_string(k) + "\" PhyID=\"" + std::to_string(k == axes - 1 ? phy_last : k) +
         "\" PPU=\"" + std::to_string(1000 + k) + "\"><Speed><MaxVel>" + std::to_string(100 + k) +
         "</MaxVel></Speed></Axis>";
  }
  return "<Cards CardCount=\"1\" MotionCount=\"1\" DAQCount=\"0\">"
         "<Motions CardType=\"Motion\"><Card DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"" +
         std::to_string(axes) + "\" GroupCount=\"0\" InStartAddress=\"0\" InSize=\"16\">" + a +
         "</Card></Motions><Boards CardType=\"Motion\"><Card DeviceType=\"VRN-9641\" BoardID=\"3\" "
         "AxesCount=\"0\" GroupCount=\"0\"/></Boards></Cards>";
}

using zebtest::StartHost;

TEST_F(ZebE2E, TheHostOpensTheInstalledCardOfItsConfigurationAndATaskOpensItAgain) {
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());
  std::unique_ptr<Host> host;
  EXPECT_EQ(StartHost(&host, Config("card.xml", CardConfig(3))), "ZEB_Initialize: 0x00000000");
  EXPECT_EQ(Probe({"header", "shared", "card", "0", "card", "1"}),
            (Lines{"header 1 1 0", "shared 1 0", "card 0 VRN-9641 0xa7000000 board 0 axes 4",
                   "card 1  0x00000000 board 0 axes 0"}))
      << "the card of board 3 is not installed: left out";
  // A task opens the card and its axes in its own process, and closes them.
  EXPECT_EQ(zebtest::SteadyProbe({"initprocess", "sys", "msg", "exitprocess", "attach"}),
            (Lines{"sys 0x00000000", "msg ", "attach 0xb0000000"}));
  // The configured values reached the card: another process reads them.
  MvxHandle dev = nullptr;
  ASSERT_EQ(mvxtest::OpenRunningCard(0xA7000000, &dev), MVX_SUCCESS);
  for (std::uint16_t k = 0; k < 4; ++k) {
    MvxHandle axis = nullptr;
    ASSERT_EQ(Mvx_AxOpen(dev, k, &axis), MVX_SUCCESS);
    std::uint32_t ppu = 0;
    EXPECT_EQ(Mvx_GetU32Property(axis, 551, &ppu), MVX_SUCCESS);
    EXPECT_EQ(ppu, 1000u + k);
    double max_vel = 0;
    EXPECT_EQ(Mvx_GetF64Property(axis, 553, &max_vel), MVX_SUCCESS);
    EXPECT_EQ(max_vel, 100.0 + k);
    Mvx_AxClose(&axis);
  }
  Mvx_DevClose(&dev);
  // A reset clears the header and the records, and a new start succeeds.
  const std::string config = (root_.path() / "card.xml").string();
  EXPECT_EQ(zebtest::SteadyProbe({"reset", "header", "cards", "init", config, "header", "card", "0", "reset"}),
            (Lines{"reset 0x00000000", "header 0 0 0", "cards 0", "init 0x00000000", "header 1 1 0",
                   "card 0 VRN-9641 0xa7000000 board 0 axes 4", "reset 0x00000000"}));
  host->CloseInput();
  EXPECT_EQ(host->Wait(), 0);
  EXPECT_NE(host->Output().find("ZEB_Reset: 0x00000000\n"), std::string::npos) << host->Output();
}

// The task host on a root whose disk filled after the card had run: the
// runtime's events would take new slots of the object table, but its
// shared section (the counts and the host's mark, which tasks read) is new
// and has no room, so the host's start fails with its code, without a
// fault; once there is room, the host starts and ends.
TEST(ZebFullDisk, TheHostStartsAndEndsOnARootWhoseDiskFilled) {
  mvxtest::SmallRoot root(8 * 1024 * 1024);
  if (!root.unavailable().empty()) {
    std::printf("skipped: no small file system for the root: %s\n", root.unavailable().c_str());
    GTEST_SKIP() << root.unavailable();
  }
  zebtest::RemoveGlobalNames();
  {
    svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
    ASSERT_TRUE(card.running());
    MvxHandle dev = nullptr;
    ASSERT_EQ(mvxtest::OpenRunningCard(0xA7000000, &dev), MVX_SUCCESS);  // the object table is made
    Mvx_DevClose(&dev);
    const std::string config = (root.path() / "card.xml").string();
    std::ofstream(config) << zebtest::FourAxisCardConfig();
    ASSERT_TRUE(root.Fill());
    std::unique_ptr<Host> host;
    EXPECT_EQ(StartHost(&host, config), "ZEB_Initialize: 0xb0000000 Get shared memory failed!");
    host->CloseInput();
    int status = host->Wait();
    EXPECT_TRUE(WIFEXITED(status)) << "the host died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    root.Free();
    EXPECT_EQ(StartHost(&host, config), "ZEB_Initialize: 0x00000000");
    host->CloseInput();
    status = host->Wait();
    EXPECT_TRUE(WIFEXITED(status)) << "the host died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_NE(host->Output().find("ZEB_Reset: 0x00000000\n"), std::string::npos) << host->Output();
    const int card_status = card.Stop();
    EXPECT_TRUE(WIFEXITED(card_status) && WEXITSTATUS(card_status) == 0);
  }
  zebtest::RemoveGlobalNames();
}

// Offsets in the data area, as the probe's peek and poke take them.
std::string AxisParamAt(int axis, std::size_t column) {
  return std::to_string(zeb::layout::AxisParam(axis) + column - zeb::layout::kGlobalData);
}
std::string DataAt(std::size_t offset_from_p) { return std::to_string(offset_from_p - zeb::layout::kGlobalData); }

TEST_F(ZebE2E, TheStartUpFillsTheCachesFromTheCardAndTheHostPushesAValueItWrote) {
  namespace layout = zeb::layout;
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());
  std::string axes;
  for (int k = 0; k < 4; ++k) {
    axes += "<Axis AxisID=\"" + std::to_string(k) + "\" PhyID=\"" + std::to_string(k) + "\" PPU=\"" +
            std::to_string(1000 + k) + "\"><Speed><MaxVel>" + std::to_string(100 + k) +
            "</MaxVel></Speed><Home><HomeMode>" + std::to_string(0x10000 + k + 2) + "</HomeMode></Home></Axis>";
  }
  const std::string config = Config(
      "fill.xml",
      "<Cards CardCount=\"1\" MotionCount=\"1\" DAQCount=\"0\"><Motions CardType=\"Motion\">"
      "<Card DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"4\" GroupCount=\"0\" EmgLogic=\"1\" "
      "InStartAddress=\"0\" InSize=\"16\">" + axes + "</Card></Motions></Cards>");
  const std::string fe_limit = AxisParamAt(2, 0x0D4);
  const std::string emg_logic = DataAt(layout::EmgCmp(0) + layout::kEmgLogic);
  const Lines out = zebtest::SteadyProbe({"create", "init", config,
                                          "peek", "i32", DataAt(layout::kGlobalData + layout::kAxisTotal),
                                          "peek", "i32", DataAt(layout::kGlobalData + layout::kDiTotal),
                                          "peek", "u16", DataAt(layout::DeviceParams(0) + 140),
                                          "peek", "i32", AxisParamAt(1, 0x0C8),
                                          "peek", "f32", AxisParamAt(1, 0x014),
                                          "peek", "u16", AxisParamAt(3, layout::kHomeModeColumn),
                                          "peek", "u32", emg_logic,
                                          // Pushed values: the emergency-stop logic and the
                                          // following-error limit, which the card keeps as a double.
                                          "poke", "u32", emg_logic, "0", "setdevcfg", emg_logic,
                                          "poke", "i32", fe_limit, "25", "setdevcfg", fe_limit,
                                          "setdevcfg", "3", "message", "b000000a",
                                          "reset", "poke", "i32", fe_limit, "0", "init", config,
                                          "peek", "i32", fe_limit, "peek", "u32", emg_logic, "reset"});
  EXPECT_EQ(out, (Lines{"create ok", "init 0x00000000", "peek i32 4", "peek i32 16", "peek u16 4", "peek i32 1001",
                        "peek f32 101", "peek u16 5", "peek u32 1", "setdevcfg 0x00000000",
                        "setdevcfg 0x00000000", "setdevcfg 0xb000000a",
                        "message 1 Set device config from shared memory:Can't find current config in share memory!",
                        "reset 0x00000000", "init 0x00000000", "peek i32 25", "peek u32 1", "reset 0x00000000"}));
  // Another process reads the pushed limit from the card: in pulses, as its
  // handle never set the unit factor (1002 pulses per unit).
  MvxHandle dev = nullptr;
  ASSERT_EQ(mvxtest::OpenRunningCard(0xA7000000, &dev), MVX_SUCCESS);
  MvxHandle axis = nullptr;
  ASSERT_EQ(Mvx_AxOpen(dev, 2, &axis), MVX_SUCCESS);
  double limit = 0;
  std::uint32_t length = sizeof limit;
  EXPECT_EQ(Mvx_GetProperty(axis, 700, &limit, &length), MVX_SUCCESS);
  EXPECT_EQ(limit, 25.0 * 1002);
  Mvx_AxClose(&axis);
  Mvx_DevClose(&dev);
}

TEST_F(ZebE2E, AnAxisTheCardDoesNotHaveFailsTheDeviceList) {
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());
  std::unique_ptr<Host> host;
  EXPECT_EQ(StartHost(&host, Config("five.xml", CardConfig(4, 5))),
            "ZEB_Initialize: 0xb0000006 Create device object list: VRN-9641 Open Device failed with error code 80000009");
  EXPECT_EQ(Probe({"header", "sys"}), (Lines{"header 0 1 0", "sys 0xb0000006"}));
  host->CloseInput();
  EXPECT_EQ(host->Wait(), 0);
  EXPECT_NE(host->Output().find("ZEB_Reset: 0x00000000\n"), std::string::npos);
  EXPECT_EQ(Probe({"create", "header", "cards"}), (Lines{"create ok", "header 0 0 0", "cards 0"}));
}

// ---- motion events and waits across processes

// The test's own handle of axis 0 of the running card, 1000 pulses per unit,
// fast ramps, so that its moves take a bounded time.
struct TestAxis {
  MvxHandle dev = nullptr;
  MvxHandle ax = nullptr;
  bool Open(double velocity) {
    if (mvxtest::OpenRunningCard(0xA7000000, &dev) != MVX_SUCCESS) return false;
    return Mvx_AxOpen(dev, 0, &ax) == MVX_SUCCESS && Mvx_SetU32Property(ax, MVX_PROP_AX_PLS_PER_UNIT, 1000) == 0 &&
           Mvx_SetF64Property(ax, MVX_PROP_AX_ACC, 400.0) == 0 && Mvx_SetF64Property(ax, MVX_PROP_AX_DEC, 400.0) == 0 &&
           Mvx_SetF64Property(ax, MVX_PROP_AX_VEL_HIGH, velocity) == 0;
  }
  std::uint16_t State() const {
    std::uint16_t s = 0;
    Mvx_AxGetState(ax, &s);
    return s;
  }
  ~TestAxis() {
    if (ax != nullptr) {
      Mvx_AxStopEmg(ax);
      Mvx_AxClose(&ax);
    }
    if (dev != nullptr) Mvx_DevClose(&dev);
  }
};

// The data-area offset of a field of axis 0's status record.
std::string Axis0Status(std::size_t field) { return DataAt(zeb::layout::AxisStatus(0) + field); }

// A task that waits on axis 0's motion end; "waiting" before its wait.
std::unique_ptr<Host> Waiter(const std::string& target = "0", const std::string& type = "1") {
  return zebtest::StartTask({"print", "waiting", "wait", target, type, "exitprocess", "print", "exited"});
}

TEST_F(ZebE2E, ATaskWaitsForTheEndOfAMoveWhileTheHostKeepsTheSegmentCurrent) {
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());
  std::unique_ptr<Host> host;
  ASSERT_EQ(StartHost(&host, Config("card.xml", CardConfig(3))), "ZEB_Initialize: 0x00000000");
  // A ready axis: no wait, and its event was not set; an empty base list.
  EXPECT_EQ(zebtest::SteadyProbe({"initprocess", "sys", "wait", "0", "1", "event", "Global\\MOTIONDONE_AX0", "wait",
                                   "0x8000", "1"}),
            (Lines{"sys 0x00000000", "wait 0x00000000", "event unset", "wait 0x00000000"}));

  TestAxis axis;
  ASSERT_TRUE(axis.Open(25.0));
  ASSERT_EQ(Mvx_AxMoveRel(axis.ax, 50.0), MVX_SUCCESS);
  std::unique_ptr<Host> task = zebtest::StartTask(
      {"state", "0", "wait", "0", "1", "state", "0", "cmdpos", "0", "event", "Global\\MOTIONDONE_AX0"});
  EXPECT_TRUE(task->WaitForLine("wait 0x00000000", false, 30000)) << task->Output();
  EXPECT_TRUE(task->WaitForLine("state 0x00000000 1")) << task->Output();
  EXPECT_TRUE(task->WaitForLine("cmdpos 0x00000000 50")) << task->Output();
  EXPECT_TRUE(task->WaitForLine("event set")) << task->Output();
  EXPECT_EQ(axis.State(), MVX_AX_STATE_READY);
  double position = 0;
  EXPECT_EQ(Mvx_AxGetCmdPosition(axis.ax, &position), MVX_SUCCESS);
  EXPECT_EQ(position, 50.0);
  // The host's refresh brings the move's end into the segment.
  Lines seen;
  EXPECT_TRUE(svctest::WaitFor([&] {
    seen = Probe({"peek", "f32", Axis0Status(0), "peek", "u16", Axis0Status(8)});
    return seen == Lines{"peek f32 50", "peek u16 1"};
  })) << seen.at(0);
  EXPECT_EQ(Probe({"peek", "u16", DataAt(zeb::layout::DeviceParams(0) + 140)}), (Lines{"peek u16 4"}));
  host->CloseInput();
  EXPECT_EQ(host->Wait(), 0);
}

TEST_F(ZebE2E, ACancelAResetAndTheMotionsEndReleaseWaitingTasks) {
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());
  std::unique_ptr<Host> host;
  ASSERT_EQ(StartHost(&host, Config("card.xml", CardConfig(3))), "ZEB_Initialize: 0x00000000");
  TestAxis axis;
  ASSERT_TRUE(axis.Open(5.0));
  ASSERT_EQ(Mvx_AxMoveVel(axis.ax, 0), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return axis.State() != MVX_AX_STATE_READY; }));

  // Another task's cancel releases the wait with 0.
  auto first = Waiter();
  ASSERT_TRUE(first->WaitForLine("waiting")) << first->Output();
  EXPECT_FALSE(first->WaitForLine("wait ", true, 300)) << "the axis still moves";
  EXPECT_EQ(zebtest::SteadyProbe({"initprocess", "sys", "cancelwait", "0", "1", "exitprocess"}),
            Lines{"sys 0x00000000"});
  EXPECT_TRUE(first->WaitForLine("wait 0x00000000")) << first->Output();
  EXPECT_TRUE(first->WaitForLine("exited")) << first->Output();

  // Of two waiters, one killed inside its wait: the other wakes at the end.
  EXPECT_EQ(Probe({"resetevent", "Global\\MOTIONDONE_AX0", "event", "Global\\MOTIONDONE_AX0"}), (Lines{"event unset"}));
  auto killed = Waiter();
  auto second = Waiter();
  ASSERT_TRUE(killed->WaitForLine("waiting")) << killed->Output();
  ASSERT_TRUE(second->WaitForLine("waiting")) << second->Output();
  EXPECT_FALSE(second->WaitForLine("wait ", true, 300));
  ASSERT_EQ(::kill(killed->pid(), SIGKILL), 0);
  killed->Wait();
  ASSERT_EQ(Mvx_AxStopDec(axis.ax), MVX_SUCCESS);
  EXPECT_TRUE(second->WaitForLine("wait 0x00000000")) << second->Output();

  // The host's reset releases a waiting task with 0.
  EXPECT_EQ(Probe({"resetevent", "Global\\MOTIONDONE_AX0"}), Lines{});
  ASSERT_TRUE(svctest::WaitFor([&] { return axis.State() == MVX_AX_STATE_READY; }));
  ASSERT_EQ(Mvx_AxMoveVel(axis.ax, 0), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return axis.State() != MVX_AX_STATE_READY; }));
  auto third = Waiter();
  ASSERT_TRUE(third->WaitForLine("waiting")) << third->Output();
  EXPECT_FALSE(third->WaitForLine("wait ", true, 300));
  host->CloseInput();
  EXPECT_TRUE(third->WaitForLine("wait 0x00000000")) << third->Output();
  EXPECT_TRUE(third->WaitForLine("exited")) << third->Output();
  EXPECT_EQ(host->Wait(), 0);
  EXPECT_NE(host->Output().find("ZEB_Reset: 0x00000000\n"), std::string::npos) << host->Output();
}

TEST_F(ZebE2E, AWaitGivesUpOnceTheHostIsKilled) {
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());
  std::unique_ptr<Host> host;
  ASSERT_EQ(StartHost(&host, Config("card.xml", CardConfig(3))), "ZEB_Initialize: 0x00000000");
  TestAxis axis;
  ASSERT_TRUE(axis.Open(5.0));
  ASSERT_EQ(Mvx_AxMoveVel(axis.ax, 0), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return axis.State() != MVX_AX_STATE_READY; }));
  auto task = Waiter();
  ASSERT_TRUE(task->WaitForLine("waiting")) << task->Output();
  EXPECT_FALSE(task->WaitForLine("wait ", true, 300));
  ASSERT_EQ(::kill(host->pid(), SIGKILL), 0);
  // The wait looks for the host between slices of its wait: it gives up
  // soon, within the generous bound of a loaded machine.
  EXPECT_TRUE(task->WaitForLine("wait 0xb0000015")) << task->Output();
  EXPECT_TRUE(task->WaitForLine("exited")) << task->Output();
}

TEST_F(ZebE2E, AResetWithTheCardServiceGoneEndsInTimeAndLeavesNoThread) {
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());
  const std::string config = Config("card.xml", CardConfig(3));
  // The card is killed only after a start that did not meet a held-off
  // firmware; a start that did is tried again.
  Lines out;
  for (const std::string& line :
       zebtest::SteadyProbe({"create", "threads", "init", config, "require", "init 0x00000000", "threads", "kill",
                             std::to_string(card.pid()), "timedreset", "threads", "header"})) {
    if (line != "TransactNamedPipe failed.") out.push_back(line);  // the driver's own complaint
  }
  ASSERT_EQ(out.size(), 7u) << ::testing::PrintToString(out);
  const std::string before = out[1];
  ASSERT_EQ(before.rfind("threads ", 0), 0u);
  EXPECT_EQ(out, (Lines{"create ok", before, "init 0x00000000",
                        "threads " + std::to_string(std::stoi(before.substr(8)) + 1),
                        "timedreset 0x80000005 within 5 s", before, "header 0 0 0"}))
      << "one watch thread, none left; the failed cancel is answered at the end";
}

TEST_F(ZebE2E, TheRefreshKeepsTheRecordsAndTellsEachChangeOfAnAxisErrorOnce) {
  namespace layout = zeb::layout;
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());
  const std::string config = Config("card.xml", CardConfig(3));
  const std::string error0 = DataAt(layout::AxisErrorWord(0));
  const std::string emg_logic = DataAt(layout::EmgCmp(0) + layout::kEmgLogic);
  const Lines out = zebtest::SteadyProbe(
      {"create", "init", config, "refresh", "peek", "u16", Axis0Status(8), "peek", "u32", emg_logic,
       // An error a task left in the axis's word appears, stays and is cleared.
       "poke", "u32", error0, "2147483657", "refresh", "refresh", "poke", "u32", error0, "0", "refresh", "refresh",
       "messages", "poke", "u32", emg_logic, "1", "setdevcfg", emg_logic, "reset"});
  char text[128] = {};
  ASSERT_EQ(Mvx_GetErrorMessage(MVX_ERR_INVALID_INPUT_PARAM, text, 127), 1u);
  const std::string invalid = text;
  EXPECT_EQ(out, (Lines{"create ok", "init 0x00000000", "refresh 0x00000000", "peek u16 1", "peek u32 0",
                        "refresh 0x00000000", "refresh 0x00000000", "refresh 0x00000000", "refresh 0x00000000",
                        "message LastError|80000009|" + invalid, "message LastError|0|Success.",
                        "setdevcfg 0x00000000", "reset 0x00000000"}));
  // The pushed emergency-stop logic reached the card.
  MvxHandle dev = nullptr;
  ASSERT_EQ(mvxtest::OpenRunningCard(0xA7000000, &dev), MVX_SUCCESS);
  std::uint32_t logic = 0;
  EXPECT_EQ(Mvx_GetU32Property(dev, 220, &logic), MVX_SUCCESS);
  EXPECT_EQ(logic, 1u);
  Mvx_DevClose(&dev);
}

// ---- axis statements of a task on the running card

// A task's steps on the running card, retried while its first open met a
// firmware whose ticking thread was held off (a loaded machine).
Lines TaskSteps(std::vector<std::string> steps) {
  steps.insert(steps.begin(), {"initprocess", "sys"});
  steps.push_back("exitprocess");
  Lines out = zebtest::SteadyProbe(steps);
  if (!out.empty()) out.erase(out.begin());  // "sys 0x00000000" once attached
  return out;
}

TEST_F(ZebE2E, ATaskMovesItsBaseAxesStopsAndChangesMovesAndScalesASpeed) {
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());
  std::unique_ptr<Host> host;
  ASSERT_EQ(StartHost(&host, Config("card.xml", CardConfig(3))), "ZEB_Initialize: 0x00000000");
  const std::vector<std::string> profile = {"zbas", "SetSpeed", "0x8000,40,40", "zbas", "SetAcc", "0x8000,400,400",
                                            "zbas", "SetDec", "0x8000,400,400"};
  auto steps = [&](std::vector<std::string> s) {
    std::vector<std::string> all = {"zbas", "BASEAX", "3,1"};
    all.insert(all.end(), profile.begin(), profile.end());
    all.insert(all.end(), s.begin(), s.end());
    return TaskSteps(all);
  };
  // Base axes 3 and 1 move by 10 and 20; the wait returns at their end.
  EXPECT_EQ(steps({"zbas", "MOVEAX", "0x8000,10,20", "wait", "0x8000", "1", "zbas", "GetCmdPosition", "3", "zbas",
                   "GetCmdPosition", "1", "zbas", "GetState", "0x8000", "msg"}),
            (Lines{"zbas BASEAX 0", "zbas SetSpeed 0", "zbas SetAcc 0", "zbas SetDec 0", "zbas MOVEAX 0",
                   "wait 0x00000000", "zbas GetCmdPosition 10", "zbas GetCmdPosition 20", "zbas GetState 1", "msg "}));
  // A stop ends a velocity move; a speed change acts mid-move.
  Lines out = steps({"zbas", "MOVEVAX", "3,0", "until", "GetCurrentSpeed", "3", "40", "zbas", "VCHANGE", "3,20",
                     "until", "GetCurrentSpeed", "3", "20", "zbas", "STOPAX", "3,-1", "wait", "3", "1", "zbas",
                     "GetState", "3", "zbas", "GetCurrentSpeed", "3", "msg"});
  EXPECT_EQ(Lines(out.begin() + 4, out.end()),
            (Lines{"zbas MOVEVAX 0", "until GetCurrentSpeed reached", "zbas VCHANGE 0", "until GetCurrentSpeed reached",
                   "zbas STOPAX 0", "wait 0x00000000", "zbas GetState 1", "zbas GetCurrentSpeed 0", "msg "}));
  // A new target mid-move: axis 1 from 20 towards 120; the simulated card
  // counts the new target 35 from where the move began.
  out = steps({"zbas", "MOVEAX", "1,100", "until", "GetCurrentSpeed", "1", "40", "zbas", "PCHANGEAX", "1,35", "wait",
               "1", "1", "zbas", "GetCmdPosition", "1", "msg"});
  EXPECT_EQ(Lines(out.begin() + 4, out.end()),
            (Lines{"zbas MOVEAX 0", "until GetCurrentSpeed reached", "zbas PCHANGEAX 0", "wait 0x00000000",
                   "zbas GetCmdPosition 55", "msg "}));
  // Axis 0 at 1,000 pulses per unit: its speed reads half at 2,000, from
  // the card and from the cache.
  const std::string speed0 = AxisParamAt(0, 0x004);
  EXPECT_EQ(TaskSteps({"zbas", "SetSpeed", "0,50", "zbas", "GetSpeed", "0", "zbas", "SetPPU", "0,2000", "zbas",
                       "GetSpeed", "0", "zbas", "GetPPU", "0", "peek", "f32", speed0, "msg"}),
            (Lines{"zbas SetSpeed 0", "zbas GetSpeed 50", "zbas SetPPU 0", "zbas GetSpeed 25", "zbas GetPPU 2000",
                   "peek f32 25", "msg "}));
  // The card serves no compare-flag mailbox items: the refusal is axis 2's
  // error, the flag reads 0.
  out = TaskSteps({"zbas", "GETCMPFLAG", "2", "zbas", "GetMotionError", "2", "zbas", "RESETCMP", "2", "zbas",
                   "GetMotionError", "2"});
  ASSERT_EQ(out.size(), 4u) << ::testing::PrintToString(out);
  EXPECT_EQ(out[0], "zbas GETCMPFLAG 0");
  EXPECT_NE(out[1], "zbas GetMotionError 0");
  EXPECT_NE(out[3], "zbas GetMotionError 0");
  // A value one task set, another reads.
  EXPECT_EQ(TaskSteps({"zbas", "SetMaxVel", "2,77.5"}), (Lines{"zbas SetMaxVel 0"}));
  EXPECT_EQ(TaskSteps({"zbas", "GetMaxVel", "2"}), (Lines{"zbas GetMaxVel 77.5"}));
  host->CloseInput();
  EXPECT_EQ(host->Wait(), 0);
}

// A position statement's value that becomes no pulse count (not a number,
// infinite, beyond the 32-bit range) is the axis's error, with the motion
// API's invalid-parameter code, and the position stays as it was; a move of
// such a distance is refused the same way.
TEST_F(ZebE2E, APositionThatIsNoPulseCountIsTheAxisErrorAndMovesNothing) {
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());
  std::unique_ptr<Host> host;
  ASSERT_EQ(StartHost(&host, Config("card.xml", CardConfig(3))), "ZEB_Initialize: 0x00000000");
  EXPECT_EQ(TaskSteps({"zbas", "SetActualPosition", "1,10", "zbas", "SetCmdPosition", "1,7", "zbas",
                       "GetMotionError", "1"}),
            (Lines{"zbas SetActualPosition 0", "zbas SetCmdPosition 0", "zbas GetMotionError 0"}));
  // The probe prints answers as %.9g.
  char code[40];
  std::snprintf(code, sizeof code, "%.9g", static_cast<double>(MVX_ERR_INVALID_INPUT_PARAM));
  const std::string refused = std::string("zbas GetMotionError ") + code;
  for (const char* statement : {"SetActualPosition", "SetCmdPosition", "MOVEAX"}) {
    for (const char* value : {"nan", "inf", "-inf", "1e306", "-1e306", "3e9"}) {
      SCOPED_TRACE(std::string(statement) + " " + value);
      const Lines out = TaskSteps({"zbas", "ClearSystemError", "", "zbas", statement, std::string("1,") + value,
                                   "zbas", "GetMotionError", "1", "zbas", "GetActualPosition", "1", "zbas",
                                   "GetCmdPosition", "1"});
      ASSERT_EQ(out.size(), 5u) << ::testing::PrintToString(out);
      if (std::string(statement) == "MOVEAX") {
        EXPECT_NE(out[2], "zbas GetMotionError 0");
      } else {
        EXPECT_EQ(out[2], refused);
      }
      EXPECT_EQ(out[3], "zbas GetActualPosition 10");
      EXPECT_EQ(out[4], "zbas GetCmdPosition 7");
    }
  }
  host->CloseInput();
  EXPECT_EQ(host->Wait(), 0);
}

// A statement whose command the card refuses has the card's code as its
// axis's error, from the reply: a phase shift of an axis that follows
// nothing, a new target for an axis at rest.
TEST_F(ZebE2E, AStatementTheCardRefusesLeavesTheCardsCodeAsTheAxisError) {
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());
  std::unique_ptr<Host> host;
  ASSERT_EQ(StartHost(&host, Config("card.xml", CardConfig(3))), "ZEB_Initialize: 0x00000000");
  char code[40];
  std::snprintf(code, sizeof code, "%.9g", static_cast<double>(MVX_ERR_AX_INVALID_STATE));
  const std::string refused = std::string("zbas GetMotionError ") + code;
  EXPECT_EQ(TaskSteps({"zbas", "ClearSystemError", "", "zbas", "PHASEAX", "1,100,100,10,5", "zbas", "GetMotionError",
                       "1", "zbas", "GetCmdPosition", "1", "zbas", "PCHANGEAX", "2,5", "zbas", "GetMotionError", "2"}),
            (Lines{"zbas ClearSystemError 0", "zbas PHASEAX 0", refused, "zbas GetCmdPosition 0", "zbas PCHANGEAX 0",
                   refused}));
  host->CloseInput();
  EXPECT_EQ(host->Wait(), 0);
}

}  // namespace
