// The card's machine as an application meets it: homing on the encoder
// index that the card gives every axis (its spacing from the root's
// encoder-index file), and the hand wheel that mvxwheel turns. Every call
// goes through libKRVMOT.so on a KrvSimtrakSvc that the service manager
// runs in a fresh root.
//
// Home switch and limit are the test's own machine: a thread that watches
// the axis's command position and sets the simulated inputs as switches at
// fixed places would (the switch from kSwitchAt on, the positive limit from
// kLimitAt on); their places are wide apart, so that how late the thread
// sees a position never decides a run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "simcard/machine/stand_ins.h"
#include "simcard/protocol/fw_params.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/service_root.h"
#include "tests/e2e/service_support.h"
#include "tests/support/card_open.h"

namespace {

constexpr std::uint32_t kCard = 0xA7000000;
const char kService[] = "KrvTessaSvcVRN9641M(0)";

constexpr std::uint32_t kMotionDone = 0x01;
constexpr std::uint32_t kErrorStopEvent = 0x08;

constexpr double kPulsesPerUnit = 1000.0;
constexpr double kSwitchAt = 2.0;   // units
constexpr double kLimitAt = 8.0;    // units
constexpr int kIndexSpacing = 1500;  // pulses, axis 0

using e2etest::ActualPosition;
using e2etest::CmdPosition;
using e2etest::State;

// The index file, written before the card starts.
struct IndexFile {
  IndexFile() { simcard::machine::WriteIndexSpacings("# card axis counts\n0xA7000000 0 " + std::to_string(kIndexSpacing) + "\n"); }
};

// The switches of the machine around axis 0.
class Switches {
 public:
  explicit Switches(MvxHandle ax) : ax_(ax), thread_([this] { Run(); }) {}
  ~Switches() {
    stop_ = true;
    thread_.join();
    Set(simcard::FWP_AX_SPECIAL_DI_2, false, home_);
    Set(simcard::FWP_AX_SPECIAL_DI_0, false, limit_);
  }
  Switches(const Switches&) = delete;
  Switches& operator=(const Switches&) = delete;

 private:
  void Run() {
    while (!stop_) {
      const double p = CmdPosition(ax_);
      Set(simcard::FWP_AX_SPECIAL_DI_2, p >= kSwitchAt, home_);
      Set(simcard::FWP_AX_SPECIAL_DI_0, p >= kLimitAt, limit_);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Set(std::uint16_t id, bool on, bool& now) {
    if (on == now) return;
    const std::uint32_t v = on ? 1 : 0;
    if (Mvx_DevWriteMailBox(ax_, id, 0, 1, &v) == MVX_SUCCESS) now = on;
  }

  MvxHandle ax_;
  bool home_ = false;
  bool limit_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class MachineE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(card_.running());
    ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &dev_), MVX_SUCCESS);
    for (std::uint16_t a = 0; a < 2; ++a) {
      ASSERT_EQ(Mvx_AxOpen(dev_, a, &ax_[a]), MVX_SUCCESS);
      ASSERT_EQ(Mvx_SetU32Property(ax_[a], MVX_PROP_AX_PLS_PER_UNIT, 1000), MVX_SUCCESS);
    }
    std::uint32_t masks[8] = {kMotionDone | kErrorStopEvent};
    ASSERT_EQ(Mvx_EnableMotionEvent(dev_, masks, nullptr, 8, 0), MVX_SUCCESS);
  }
  void TearDown() override {
    switches_.reset();
    for (MvxHandle& a : ax_) {
      if (a == nullptr) continue;
      Mvx_AxSetExtDrive(a, 0);
      Mvx_AxStopEmg(a);
      Mvx_AxClose(&a);
    }
    if (dev_ != nullptr) Mvx_DevClose(&dev_);
  }

  // Axis-0 event bits raised within the bound (0 when none).
  std::uint32_t Events(std::uint32_t timeout_ms) {
    std::uint32_t ev[8] = {};
    if (Mvx_CheckMotionEvent(dev_, ev, nullptr, 8, 0, timeout_ms) != MVX_SUCCESS) return 0xFFFFFFFF;
    return ev[0];
  }
  // Turns the card's hand wheel with the tool, as a person would.
  svctest::RunResult Wheel(const std::string& counts, const std::string& rate) {
    return svctest::Run((mvxtest::BinDir() / "mvxwheel").string(), {"0xA7000000", counts, "--rate", rate});
  }

  svctest::ServiceRoot root_;
  IndexFile index_;
  svctest::RunningCard card_{"VRN-9641", 0, kCard, kService};
  MvxHandle dev_ = nullptr;
  MvxHandle ax_[2] = {};
  std::unique_ptr<Switches> switches_;
};

// ---- Homing ----

class HomeModeE2E : public MachineE2E, public ::testing::WithParamInterface<std::uint32_t> {};

// Every mode searches forward from 0: its switch, its limit, its index, or
// the combination the mode names, and ends referenced.
TEST_P(HomeModeE2E, EndsAtItsHomePositionReadyWithOneMotionDoneEvent) {
  const std::uint32_t mode = GetParam();
  MvxHandle ax = ax_[0];
  ASSERT_EQ(Mvx_SetF64Property(ax, MVX_PROP_AX_HOME_VEL_LOW, 1.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetF64Property(ax, MVX_PROP_AX_HOME_VEL_HIGH, 4.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetF64Property(ax, MVX_PROP_AX_HOME_ACC, 40.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetF64Property(ax, MVX_PROP_AX_HOME_DEC, 40.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetF64Property(ax, MVX_PROP_AX_HOME_CROSS_DIS, 3.0), MVX_SUCCESS);
  switches_ = std::make_unique<Switches>(ax);

  ASSERT_EQ(Mvx_AxHome(ax, mode, 0), MVX_SUCCESS);
  std::uint32_t events = 0;
  bool homing_seen = false;
  ASSERT_TRUE(svctest::WaitFor([&] {
    homing_seen = homing_seen || State(ax) == MVX_AX_STATE_HOMING;
    events |= Events(50);
    return (events & (kMotionDone | kErrorStopEvent)) != 0;
  }, 60000)) << "the run never ended";
  EXPECT_TRUE(homing_seen);
  EXPECT_EQ(events, kMotionDone);
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax) == MVX_AX_STATE_READY; }, 5000));
  EXPECT_DOUBLE_EQ(CmdPosition(ax), 0.0);
  EXPECT_DOUBLE_EQ(ActualPosition(ax), 0.0);
  EXPECT_EQ(Mvx_GetLastError(ax), MVX_SUCCESS);
  EXPECT_EQ(Events(300), 0u) << "one motion-done event per run";
}

INSTANTIATE_TEST_SUITE_P(EveryMode, HomeModeE2E, ::testing::Range<std::uint32_t>(0, 16),
                         [](const ::testing::TestParamInfo<std::uint32_t>& i) {
                           return "Mode" + std::to_string(i.param);
                         });

// An index search stops on a mark: from 0 the first mark ahead is at the
// spacing, which the search passes by less than a cycle's travel before it
// stops (the reset then makes that place 0). With the reset off the axis
// stays where the index stopped it.
TEST_F(MachineE2E, AnIndexSearchStopsOnTheNextMarkOfTheFile) {
  MvxHandle ax = ax_[0];
  ASSERT_EQ(Mvx_SetU32Property(ax, MVX_PROP_AX_HOME_RESET_ENABLE, 0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetF64Property(ax, MVX_PROP_AX_HOME_VEL_LOW, 1.0), MVX_SUCCESS);
  for (double mark : {1.5, 3.0}) {
    ASSERT_EQ(Mvx_AxHome(ax, 2, 0), MVX_SUCCESS);
    std::uint32_t events = 0;
    ASSERT_TRUE(svctest::WaitFor([&] {
      events |= Events(50);
      return events != 0;
    }, 30000));
    EXPECT_EQ(events, kMotionDone);
    ASSERT_TRUE(svctest::WaitFor([&] { return State(ax) == MVX_AX_STATE_READY; }, 5000));
    const double p = CmdPosition(ax);
    EXPECT_GE(p, mark);
    EXPECT_LT(p, mark + 0.05);
    // The next search starts from just past this mark.
  }
}

// ---- The hand wheel ----

TEST_F(MachineE2E, AHandWheelTurnMovesAnAxisInModeTwoByTheTurnTimesItsRatio) {
  MvxHandle ax = ax_[1];
  ASSERT_EQ(Mvx_SetU32Property(ax, MVX_PROP_AX_EXT_PULSE_NUM, 3), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxSetExtDrive(ax, 2), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax) == MVX_AX_STATE_EXT_MPG; }, 5000));

  svctest::RunResult r = Wheel("+2000", "4000");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("turned +2000 counts"), std::string::npos) << r.out;
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdPosition(ax) == 6.0; }, 5000)) << CmdPosition(ax);
  r = Wheel("-500", "1000");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdPosition(ax) == 4.5; }, 5000)) << CmdPosition(ax);
  EXPECT_EQ(State(ax), MVX_AX_STATE_EXT_MPG);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[0]), 0.0) << "an axis not on the wheel stands";

  // Off the wheel, the axis no longer follows it.
  ASSERT_EQ(Mvx_AxSetExtDrive(ax, 0), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return State(ax) == MVX_AX_STATE_READY; }, 5000));
  r = Wheel("+1000", "100000");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_DOUBLE_EQ(CmdPosition(ax), 4.5);
}

TEST_F(MachineE2E, TheToolRefusesBadTurnsAndACardThatDoesNotRun) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"0xA7000000"}, {"0xA7000000", "12x"}, {"0xA7000000", "+10", "--rate", "0"},
           {"0xA7000000", "+10", "--rate", "1000001"}, {"0xA7000000", "+10", "--speed", "5"},
           {"0xA7000000", "4294967296"}}) {
    svctest::RunResult r = svctest::Run((mvxtest::BinDir() / "mvxwheel").string(), args);
    EXPECT_EQ(r.exit_code, 2) << ::testing::PrintToString(args);
  }
  // No service serves card 0xA7001000.
  svctest::RunResult r = svctest::Run((mvxtest::BinDir() / "mvxwheel").string(), {"0xA7001000", "+10"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("does not take its hand wheel"), std::string::npos) << r.err;
}

}  // namespace
