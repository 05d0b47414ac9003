// The driver's axis exports against the real card service and firmware in
// this process, over the card's real pipe: handle life cycle, positions in
// user units, and the profile every move carries to the card, read back
// from the command record the service posted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "simcard/driver/axis_handles.h"
#include "simcard/driver/units.h"
#include "simcard/firmware/axis_commands.h"
#include "simcard/protocol/fw_params.h"
#include "tests/simcard/driver/opened_card.h"
#include "tests/support/card_open.h"

namespace {

using motiontest::OpenedCardTest;
using motiontest::ServiceCard;
using motiontest::WaitUntil;
using simcard::fw::AxisCommandRecord;

constexpr std::uint32_t kCard = 0xA7000000;

// Axis 0: 1000 pulses per unit, maximum velocity 10,000 pulses/s, the move
// set VelLow 2000, VelHigh 8000, Acc and Dec 10,000, T-curve (the
// firmware's defaults). Axis 1: the same in S-curve at 50 %.
std::vector<ServiceCard::Param> Params() {
  return {{simcard::FWP_AX_PLS_PER_UNIT, 0, 1000}, {simcard::FWP_AX_MAX_VEL, 0, 10000},
          {simcard::FWP_AX_PLS_PER_UNIT, 1, 1000}, {simcard::FWP_AX_MAX_VEL, 1, 10000},
          {simcard::FWP_AX_JERK, 1, 1}};
}

class DriverAxis : public OpenedCardTest {
 protected:
  DriverAxis() : OpenedCardTest(kCard, Params()) {}
  // Stops the axis at once and waits until the firmware publishes it ready.
  void Settle(MvxHandle ax, unsigned index) {
    ASSERT_EQ(Mvx_AxStopEmg(ax), MVX_SUCCESS);
    ASSERT_TRUE(WaitUntil([&] { return card_.State(index) == MVX_AX_STATE_READY; }));
  }
};

TEST_F(DriverAxis, OpenTwiceIsOneServiceOpenAndAReopenGivesTheSameHandle) {
  MvxHandle a = OpenAxis(2);
  MvxHandle b = OpenAxis(2);
  EXPECT_EQ(a, b);
  EXPECT_EQ(card_.ctx().axes[2].open_count, 1);
  EXPECT_EQ(Mvx_AxClose(&a), MVX_SUCCESS);
  EXPECT_EQ(card_.ctx().axes[2].open_count, 1);  // the first close sends nothing
  EXPECT_EQ(Mvx_AxClose(&b), MVX_SUCCESS);
  EXPECT_EQ(card_.ctx().axes[2].open_count, 0);
  auto* rec = static_cast<tessa::AxHandleBlock*>(a);
  EXPECT_EQ(rec->open_count, 0);
  EXPECT_EQ(rec->axis_token, 0u);
  EXPECT_EQ(rec->pipe, nullptr);

  MvxHandle c = OpenAxis(2);
  EXPECT_EQ(c, a);
  EXPECT_EQ(card_.ctx().axes[2].open_count, 1);
  EXPECT_NE(rec->axis_token, 0u);

  MvxHandle bad = nullptr;
  EXPECT_EQ(Mvx_AxOpen(dev_, 4, &bad), MVX_ERR_INVALID_INPUT_PARAM);  // a four-axis card
  EXPECT_EQ(bad, nullptr);
  EXPECT_EQ(Mvx_AxOpen(nullptr, 0, &bad), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Mvx_AxGetCmdPosition(dev_, nullptr), MVX_ERR_INVALID_HANDLE);  // a device is no axis
}

// Threads that share one axis handle open and close it at once; each keeps
// one open of its own throughout, so the axis never closes and no count is
// lost.
TEST_F(DriverAxis, ThreadsSharingAnAxisKeepItsCount) {
  constexpr int kThreads = 4, kLoops = 20;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  std::vector<MvxHandle> kept(kThreads, nullptr);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      if (Mvx_AxOpen(dev_, 1, &kept[t]) != MVX_SUCCESS) ++failures[t];
      for (int i = 0; i < kLoops; ++i) {
        MvxHandle h = nullptr;
        if (Mvx_AxOpen(dev_, 1, &h) != MVX_SUCCESS) ++failures[t];
        if (Mvx_AxClose(&h) != MVX_SUCCESS) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
  auto* rec = static_cast<tessa::AxHandleBlock*>(kept[0]);
  EXPECT_EQ(rec->open_count, kThreads);
  EXPECT_EQ(card_.ctx().axes[1].open_count, 1);
  for (auto& h : kept) EXPECT_EQ(Mvx_AxClose(&h), MVX_SUCCESS);
  EXPECT_EQ(rec->open_count, 0);
  EXPECT_EQ(card_.ctx().axes[1].open_count, 0);
}

TEST_F(DriverAxis, TheLastDeviceCloseClosesTheOpenAxes) {
  MvxHandle a = OpenAxis(0);
  OpenAxis(3);
  EXPECT_EQ(card_.ctx().axes[3].open_count, 1);
  ASSERT_EQ(Mvx_DevClose(&dev_), MVX_SUCCESS);
  EXPECT_TRUE(WaitUntil([&] { return card_.ctx().axes[0].open_count == 0 && card_.ctx().axes[3].open_count == 0; }));
  EXPECT_EQ(static_cast<tessa::AxHandleBlock*>(a)->open_count, 0);
  // Opened again with the device, the record comes back to life.
  ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &dev_), MVX_SUCCESS);
  EXPECT_EQ(OpenAxis(0), a);
  double p = 1.0;
  EXPECT_EQ(Mvx_AxGetCmdPosition(a, &p), MVX_SUCCESS);
}

TEST_F(DriverAxis, PositionsTravelInPulsesWithTheUnitFactor) {
  MvxHandle ax = OpenAxis(0);
  EXPECT_DOUBLE_EQ(static_cast<tessa::AxHandleBlock*>(ax)->unit_factor, 1000.0);
  struct Case { double set; std::int32_t pulses; double read; };
  const Case cases[] = {{1.2345, 1235, 1.235}, {-1.2345, -1235, -1.235}, {2147483.647, 2147483647, 2147483.647}};
  for (const Case& c : cases) {
    ASSERT_EQ(Mvx_AxSetCmdPosition(ax, c.set), MVX_SUCCESS);
    EXPECT_TRUE(WaitUntil([&] { return card_.CommandPosition(0) == c.pulses; })) << c.set;
    double read = 0.0;
    EXPECT_EQ(Mvx_AxGetCmdPosition(ax, &read), MVX_SUCCESS);
    EXPECT_DOUBLE_EQ(read, c.read);
  }
  // Beyond the 32-bit pulse range: refused, nothing sent.
  const std::uint32_t host = card_.HostWord(0);
  EXPECT_EQ(Mvx_AxSetCmdPosition(ax, 2147483.648), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxSetCmdPosition(ax, std::nan("")), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(card_.HostWord(0), host);
  // The pulse form sends its value unchanged.
  ASSERT_EQ(Mvx_AxSetCmdPosi_Pulse(ax, -2147483647 - 1), MVX_SUCCESS);
  EXPECT_TRUE(WaitUntil([&] { return card_.CommandPosition(0) == -2147483647 - 1; }));

  // Actual positions carry the feedback ratio: 2 command pulses per count.
  static_cast<tessa::AxHandleBlock*>(ax)->feedback_ratio = 2.0;
  ASSERT_EQ(Mvx_AxSetActualPosition(ax, 1.0), MVX_SUCCESS);
  EXPECT_TRUE(WaitUntil([&] { return card_.ActualPosition(0) == 500; }));
  double actual = 0.0;
  EXPECT_EQ(Mvx_AxGetActualPosition(ax, &actual), MVX_SUCCESS);
  EXPECT_DOUBLE_EQ(actual, 1.0);
}

// A value that becomes no pulse count (not a number, infinite, or beyond
// the 32-bit range once converted) is refused by both position sets alike,
// and the position stays where it was.
TEST_F(DriverAxis, PositionSetsRefuseWhatIsNoPulseCountAndKeepThePosition) {
  MvxHandle ax = OpenAxis(0);
  auto* block = static_cast<tessa::AxHandleBlock*>(ax);
  block->feedback_ratio = 2.0;
  ASSERT_EQ(Mvx_AxSetCmdPosition(ax, 1.5), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxSetActualPosition(ax, 1.0), MVX_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return card_.CommandPosition(0) == 1500 && card_.ActualPosition(0) == 500; }));
  const double inf = std::numeric_limits<double>::infinity();
  // 4294967.3 units are 4,294,967,300 command pulses: 2,147,483,650 counts.
  for (const double v : {inf, -inf, std::nan(""), 1e306, -1e306, 4294967.3, -4294967.3}) {
    const std::uint32_t host = card_.HostWord(0);
    EXPECT_EQ(Mvx_AxSetActualPosition(ax, v), MVX_ERR_INVALID_INPUT_PARAM) << v;
    EXPECT_EQ(Mvx_AxSetCmdPosition(ax, v), MVX_ERR_INVALID_INPUT_PARAM) << v;
    EXPECT_EQ(card_.HostWord(0), host) << v;  // nothing sent
  }
  // No count stands for a position over a feedback ratio of 0.
  block->feedback_ratio = 0.0;
  EXPECT_EQ(Mvx_AxSetActualPosition(ax, 0.0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(card_.CommandPosition(0), 1500);
  EXPECT_EQ(card_.ActualPosition(0), 500);
}

TEST_F(DriverAxis, StateBitsAndVelocityOfAnAxisAtRest) {
  MvxHandle ax = OpenAxis(0);
  std::uint16_t state = 99;
  EXPECT_EQ(Mvx_AxGetState(ax, &state), MVX_SUCCESS);
  EXPECT_EQ(state, MVX_AX_STATE_READY);
  std::uint32_t io = 0xFFFFFFFF, status = 0xFFFFFFFF;
  EXPECT_EQ(Mvx_AxGetMotionIO(ax, &io), MVX_SUCCESS);
  EXPECT_EQ(Mvx_AxGetMotionStatus(ax, &status), MVX_SUCCESS);
  EXPECT_EQ(io, simcard::fw::SharedField(card_.shared().axis_status[0].motion_io));
  EXPECT_EQ(status, simcard::fw::SharedField(card_.shared().axis_status[0].motion_status));
  double v = -1.0, mach = -1.0, cmd = -2.0;
  EXPECT_EQ(Mvx_AxGetCmdVelocity(ax, &v), MVX_SUCCESS);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(Mvx_AxGetMachPosition(ax, &mach), MVX_SUCCESS);
  EXPECT_EQ(Mvx_AxGetCmdPosition(ax, &cmd), MVX_SUCCESS);
  EXPECT_EQ(mach, cmd);
  EXPECT_EQ(Mvx_AxGetState(ax, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  // A stop with no deceleration is refused before anything is sent.
  const std::uint32_t host = card_.HostWord(0);
  EXPECT_EQ(Mvx_AxStopDecEx(ax, 0.0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxStopDecEx(ax, 50001.0), MVX_ERR_INVALID_INPUT_PARAM);  // above MaxDec in pulses
  EXPECT_EQ(card_.HostWord(0), host);
  EXPECT_EQ(Mvx_AxStopDecEx(ax, 20.0), MVX_SUCCESS);
  EXPECT_EQ(card_.Posted(0).type, simcard::fw::AXCMD_STOP_DEC_EX);
  EXPECT_EQ(card_.Posted(0).speed.deceleration, 20000);
  EXPECT_EQ(Mvx_AxResetError(ax), MVX_SUCCESS);
  EXPECT_EQ(card_.Posted(0).type, simcard::fw::AXCMD_RESET_ERROR);
}

struct MoveCase {
  double distance;
  std::uint8_t direction;
  std::int32_t pulses, drive, acc, dec, decel;
};

TEST_F(DriverAxis, RelativeMovesCarryTheFittedProfile) {
  MvxHandle ax = OpenAxis(0);
  const MoveCase cases[] = {
      {-50.0, 0xFF, 50000, 8000, 10000, 10000, 3000},
      {5.0, 1, 5000, 6613, 10000, 9984, 1989},
      {1.0, 1, 1000, 3366, 10000, 10044, 364},
      {0.0, 1, 0, 2000, 10000, 10000, 0},
  };
  for (const MoveCase& c : cases) {
    ASSERT_EQ(Mvx_AxMoveRel(ax, c.distance), MVX_SUCCESS) << c.distance;
    const AxisCommandRecord r = card_.Posted(0);
    EXPECT_EQ(r.type, simcard::fw::AXCMD_MOVE);
    EXPECT_EQ(r.speed.direction, c.direction) << c.distance;
    EXPECT_EQ(r.value, c.pulses) << c.distance;
    EXPECT_EQ(r.speed.start_velocity, 2000) << c.distance;
    EXPECT_EQ(r.speed.driving_velocity, c.drive) << c.distance;
    EXPECT_EQ(r.speed.acceleration, c.acc) << c.distance;
    EXPECT_EQ(r.speed.deceleration, c.dec) << c.distance;
    EXPECT_EQ(r.speed.decel_distance, c.decel) << c.distance;
    EXPECT_EQ(r.speed.profile_type, 0);
    Settle(ax, 0);
  }
  const std::uint32_t host = card_.HostWord(0);
  EXPECT_EQ(Mvx_AxMoveRel(ax, 2147484.0), MVX_ERR_INVALID_AXIS_DISTANCE);
  EXPECT_EQ(Mvx_AxMoveRel(ax, std::nan("")), MVX_ERR_INVALID_AXIS_DISTANCE);
  EXPECT_EQ(card_.HostWord(0), host);
}

TEST_F(DriverAxis, AbsoluteMovesSendTheDistanceFromTheCurrentPosition) {
  MvxHandle ax = OpenAxis(0);
  struct Case { double from, to; std::uint8_t direction; std::int32_t pulses, drive, decel; };
  const Case cases[] = {{4.0, 10.0, 1, 6000, 7200, 2392}, {10.0, 4.0, 0xFF, 6000, 7200, 2392}, {4.0, 4.0, 1, 0, 2000, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(Mvx_AxSetCmdPosition(ax, c.from), MVX_SUCCESS);
    ASSERT_TRUE(WaitUntil([&] { return card_.CommandPosition(0) == static_cast<std::int32_t>(c.from * 1000); }));
    ASSERT_EQ(Mvx_AxMoveAbs(ax, c.to), MVX_SUCCESS);
    const AxisCommandRecord r = card_.Posted(0);
    EXPECT_EQ(r.type, simcard::fw::AXCMD_MOVE);
    EXPECT_EQ(r.speed.direction, c.direction) << c.to;
    EXPECT_EQ(r.value, c.pulses) << c.to;
    EXPECT_EQ(r.speed.driving_velocity, c.drive) << c.to;
    EXPECT_EQ(r.speed.decel_distance, c.decel) << c.to;
    Settle(ax, 0);
  }
  EXPECT_EQ(Mvx_AxMoveAbs(ax, 2147483.648), MVX_ERR_INVALID_AXIS_DISTANCE);
  // A target inside the range whose distance is not.
  ASSERT_EQ(Mvx_AxSetCmdPosition(ax, -2000000.0), MVX_SUCCESS);
  ASSERT_TRUE(WaitUntil([&] { return card_.CommandPosition(0) == -2000000000; }));
  EXPECT_EQ(Mvx_AxMoveAbs(ax, 2000000.0), MVX_ERR_INVALID_AXIS_DISTANCE);
}

TEST_F(DriverAxis, VelocityMovesAndJogCarryTheUnfittedSet) {
  MvxHandle ax = OpenAxis(0);
  EXPECT_EQ(Mvx_AxMoveVel(ax, 2), MVX_ERR_INVALID_INPUT_PARAM);
  ASSERT_EQ(Mvx_AxMoveVel(ax, 1), MVX_SUCCESS);
  AxisCommandRecord r = card_.Posted(0);
  EXPECT_EQ(r.type, simcard::fw::AXCMD_MOVE_VEL);
  EXPECT_EQ(r.speed.direction, 0xFF);
  EXPECT_EQ(r.speed.start_velocity, 2000);
  EXPECT_EQ(r.speed.driving_velocity, 8000);
  EXPECT_EQ(r.speed.acceleration, 10000);
  EXPECT_EQ(r.speed.deceleration, 10000);
  Settle(ax, 0);
  ASSERT_EQ(Mvx_AxJog(ax, 0), MVX_SUCCESS);
  r = card_.Posted(0);
  EXPECT_EQ(r.type, simcard::fw::AXCMD_JOG);
  EXPECT_EQ(r.speed.direction, 1);
  EXPECT_EQ(r.speed.driving_velocity, 8000);  // the jog set's defaults

  // S-curve: the rates travel, with the profile type that says so, and the
  // card arms the motion with the jerks it derives from them (the driver's
  // own, bit for bit).
  MvxHandle s = OpenAxis(1);
  ASSERT_EQ(Mvx_AxMoveVel(s, 0), MVX_SUCCESS);
  r = card_.Posted(1);
  EXPECT_EQ(r.speed.acceleration, 10000);
  EXPECT_EQ(r.speed.deceleration, 10000);
  EXPECT_EQ(r.speed.profile_type, simcard::fw::kProfileSCurveRates);
  const simcard::fw::AxisRecord& armed = card_.ctx().firmware->Axis(1);
  EXPECT_EQ(armed.speed().profile_type, simcard::fw::kProfileSCurve);
  EXPECT_EQ(armed.speed().acceleration, 66666);
  EXPECT_EQ(armed.speed().deceleration, 66666);
}

TEST_F(DriverAxis, HomingSendsTheFittedParametersThenTheCommand) {
  MvxHandle ax = OpenAxis(0);
  EXPECT_EQ(Mvx_AxHome(ax, 16, 0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxHome(ax, 0, 2), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxHomeEx(ax, 4), MVX_ERR_INVALID_INPUT_PARAM);
  ASSERT_EQ(Mvx_AxHome(ax, 3, 1), MVX_SUCCESS);
  // The parameters: fitted over the cross distance of 10,000 pulses.
  EXPECT_EQ(card_.SystemId(), simcard::FWP_AX_HOME_PARAMS);
  EXPECT_EQ(card_.SystemWord(0), 2000u);
  EXPECT_EQ(card_.SystemWord(1), 8000u);
  EXPECT_EQ(card_.SystemWord(4), 3000u);
  EXPECT_EQ(card_.SystemWord(5) & 0xFFu, 0xFFu);  // backward
  // The command: unfitted, deceleration distance 0.
  const AxisCommandRecord r = card_.Posted(0);
  EXPECT_EQ(r.type, simcard::fw::AXCMD_HOME);
  EXPECT_EQ(r.sub_argument, 3);
  EXPECT_EQ(r.value, 10000);
  EXPECT_EQ(r.speed.start_velocity, 2000);
  EXPECT_EQ(r.speed.driving_velocity, 8000);
  EXPECT_EQ(r.speed.decel_distance, 0);
}

TEST_F(DriverAxis, ChangesOfVelocityAreBoundedAndBecomeTheDrivingVelocity) {
  MvxHandle ax = OpenAxis(0);
  const std::uint32_t host = card_.HostWord(0);
  EXPECT_EQ(Mvx_AxChangeVelByRate(ax, 0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxChangeVel(ax, 12.0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxChangeVel(ax, -1.0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxChangeVelExByRate(ax, 200, 10.0, 10.0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxChangeVelEx(ax, 9.0, -1.0, 10.0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxChangePos(ax, 2147484.0), MVX_ERR_INVALID_AXIS_DISTANCE);
  EXPECT_EQ(card_.HostWord(0), host);

  ASSERT_EQ(Mvx_AxMoveVel(ax, 0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxChangeVel(ax, 9.5), MVX_SUCCESS);
  EXPECT_EQ(card_.Posted(0).type, simcard::fw::AXCMD_CHANGE_VEL);
  EXPECT_EQ(card_.Posted(0).speed.driving_velocity, 9500);
  EXPECT_EQ(card_.ctx().axes[0].params.vel_high, 9500);
  ASSERT_EQ(Mvx_AxChangeVelByRate(ax, 50), MVX_SUCCESS);
  EXPECT_EQ(card_.Posted(0).speed.driving_velocity, 50);
  EXPECT_EQ(card_.Posted(0).speed.profile_type, 1);  // by rate
  ASSERT_EQ(Mvx_AxChangeVelEx(ax, 6.0, 20.0, 30.0), MVX_SUCCESS);
  EXPECT_EQ(card_.Posted(0).type, simcard::fw::AXCMD_CHANGE_VEL_EX);
  EXPECT_EQ(card_.Posted(0).speed.acceleration, 20000);
  EXPECT_EQ(card_.Posted(0).speed.deceleration, 30000);
  EXPECT_EQ(card_.ctx().axes[0].params.vel_high, 6000);
  Settle(ax, 0);
  ASSERT_EQ(Mvx_AxMoveRel(ax, 100.0), MVX_SUCCESS);
  // A target behind the start of a forward move: the card refuses it, and
  // the call says so (the axis goes on to its target).
  EXPECT_EQ(Mvx_AxChangePos(ax, -3.5), MVX_ERR_AX_INVALID_DISTANCE);
  EXPECT_EQ(Mvx_GetLastError(ax), MVX_ERR_AX_INVALID_DISTANCE);
  EXPECT_EQ(card_.Posted(0).type, simcard::fw::AXCMD_CHANGE_POS);
  EXPECT_EQ(card_.Posted(0).value, 3500);
  EXPECT_EQ(card_.Posted(0).speed.direction, 0xFF);
  EXPECT_EQ(card_.State(0), MVX_AX_STATE_PTP);
}

// A change of velocity the card refuses is no success: the call answers the
// card's code (as the last error does), the axis keeps its driving velocity
// and the motion goes on as it was.
TEST_F(DriverAxis, ARefusedChangeOfVelocityAnswersTheCardsCode) {
  MvxHandle ax = OpenAxis(0);
  ASSERT_EQ(Mvx_AxMoveVel(ax, 0), MVX_SUCCESS);
  // Not above the start velocity (VelLow 2000 pulses/s).
  EXPECT_EQ(Mvx_AxChangeVel(ax, 1.5), MVX_ERR_AX_NEW_VEL_NOT_ABOVE_LOW_VEL);
  EXPECT_EQ(Mvx_GetLastError(ax), MVX_ERR_AX_NEW_VEL_NOT_ABOVE_LOW_VEL);
  EXPECT_EQ(card_.Posted(0).type, simcard::fw::AXCMD_CHANGE_VEL);
  EXPECT_EQ(card_.ctx().axes[0].params.vel_high, 8000);
  EXPECT_EQ(Mvx_AxChangeVelEx(ax, 1.0, 20.0, 30.0), MVX_ERR_AX_NEW_VEL_NOT_ABOVE_LOW_VEL);
  EXPECT_EQ(card_.Posted(0).type, simcard::fw::AXCMD_CHANGE_VEL_EX);
  EXPECT_EQ(card_.ctx().axes[0].params.vel_high, 8000);
  // By rate: 20 % of 8000 is below the start velocity too.
  EXPECT_EQ(Mvx_AxChangeVelByRate(ax, 20), MVX_ERR_AX_NEW_VEL_NOT_ABOVE_LOW_VEL);
  EXPECT_EQ(card_.State(0), MVX_AX_STATE_CONTI);
  // One the card takes answers 0 and clears the last error.
  EXPECT_EQ(Mvx_AxChangeVel(ax, 9.0), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GetLastError(ax), MVX_SUCCESS);
  EXPECT_EQ(card_.ctx().axes[0].params.vel_high, 9000);
  Settle(ax, 0);
}

// Homing runs on the move set's rates but the card shapes its S-curves with
// the homing percentage: the jerks the driver plans for it are that
// percentage's, so that the ramps the card runs peak where the user set
// them, whatever the move percentage is.
TEST_F(DriverAxis, HomingPlansItsJerksWithTheHomingPercentage) {
  // Start 2000, driving 8000, rates 10,000 (unfitted), S-curve.
  const std::int32_t jerk = static_cast<std::int32_t>(tessa::TessaRampJerk(8000, 2000, 10000, 40.0f));
  ASSERT_NE(jerk, static_cast<std::int32_t>(tessa::TessaRampJerk(8000, 2000, 10000, 10.0f)));
  // Mvx_AxHome on axis 1, Mvx_AxHomeEx on axis 2 (each axis homes once: the
  // search runs until a home input that never comes).
  for (unsigned index : {1u, 2u}) {
    SCOPED_TRACE(index == 1 ? "Mvx_AxHome" : "Mvx_AxHomeEx");
    MvxHandle ax = OpenAxis(index);
    const double jerk_mode = 1.0, move_pct = 10.0, home_pct = 40.0;
    ASSERT_EQ(Mvx_SetProperty(ax, MVX_PROP_AX_JERK, &jerk_mode, sizeof jerk_mode), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetProperty(ax, MVX_PROP_AX_JERK_PERCENT, &move_pct, sizeof move_pct), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetProperty(ax, MVX_PROP_AX_HOME_JERK_PERCENT, &home_pct, sizeof home_pct), MVX_SUCCESS);
    ASSERT_EQ(index == 1 ? Mvx_AxHome(ax, 0, 0) : Mvx_AxHomeEx(ax, 0), MVX_SUCCESS);
    const AxisCommandRecord r = card_.Posted(index);
    EXPECT_EQ(r.type, index == 1 ? simcard::fw::AXCMD_HOME : simcard::fw::AXCMD_HOME_EX);
    // The rates travel; the card derives the jerks at the homing percentage.
    ASSERT_EQ(r.speed.profile_type, simcard::fw::kProfileSCurveRates);
    EXPECT_EQ(r.speed.acceleration, 10000);
    EXPECT_EQ(r.speed.deceleration, 10000);
    // The search is armed in a cycle of the homing routine's own.
    const simcard::fw::AxisRecord& armed = card_.ctx().firmware->Axis(index);
    ASSERT_TRUE(WaitUntil([&] { return armed.speed().profile_type == simcard::fw::kProfileSCurve; }));
    EXPECT_EQ(armed.speed().acceleration, jerk);
    EXPECT_EQ(armed.speed().deceleration, jerk);
    if (index == 1) {
      // The homing parameters, fitted over the cross distance (10,000
      // pulses, long enough for the whole ramps), carry the same jerks.
      const simcard::fw::AxisParamBlock& p = card_.ctx().firmware->Params().axis[index];
      EXPECT_EQ(p.home_params.profile_type, 1);
      EXPECT_EQ(p.home_params.acceleration, jerk);
      EXPECT_EQ(p.home_params.deceleration, jerk);
    }
  }
}

// The S-curve percentages set through the properties are the ones the
// firmware shapes with: a move planned by the driver for 5 % runs through
// marks of 5 %, not of the firmware's default 50 %.
TEST_F(DriverAxis, TheSCurvePercentageSetReachesTheFirmware) {
  MvxHandle ax = OpenAxis(1);
  const double five = 5.0;
  ASSERT_EQ(Mvx_SetProperty(ax, MVX_PROP_AX_JERK_PERCENT, &five, sizeof five), MVX_SUCCESS);
  const double twelve = 12.0;
  ASSERT_EQ(Mvx_SetProperty(ax, MVX_PROP_AX_HOME_JERK_PERCENT, &twelve, sizeof twelve), MVX_SUCCESS);
  const simcard::fw::AxisParamBlock& p = card_.ctx().firmware->Params().axis[1];
  EXPECT_EQ(p.jerk_percent, 5.0f);
  EXPECT_EQ(p.home_jerk_percent, 12.0f);
  double back = 0.0;
  std::uint32_t length = sizeof back;
  ASSERT_EQ(Mvx_GetProperty(ax, MVX_PROP_AX_JERK_PERCENT, &back, &length), MVX_SUCCESS);
  EXPECT_EQ(back, 5.0);
  // A value the card refuses is not taken.
  const double sixty = 60.0;
  EXPECT_NE(Mvx_SetProperty(ax, MVX_PROP_AX_JERK_PERCENT, &sixty, sizeof sixty), MVX_SUCCESS);
  EXPECT_EQ(p.jerk_percent, 5.0f);

  ASSERT_EQ(Mvx_AxMoveRel(ax, 100.0), MVX_SUCCESS);
  const AxisCommandRecord r = card_.Posted(1);
  ASSERT_EQ(r.speed.profile_type, simcard::fw::kProfileSCurveRates);
  const double dv = r.speed.driving_velocity - r.speed.start_velocity;
  // The jerk-up ends where the velocity has gained q x dv / 2, q = 5 / 95.
  const simcard::fw::AxisRecord& a = card_.ctx().firmware->Axis(1);
  EXPECT_EQ(a.v_jerk_up_end, static_cast<std::int32_t>(r.speed.start_velocity + dv * 0.5 * 5.0 / 95.0));
  Settle(ax, 1);
}

}  // namespace

namespace {

// What the group module was asked to do, by a stand-in of it.
std::vector<tessa::GroupFollowUp> g_follow_ups;
MvxErrorCode RecordFollowUp(tessa::GpHandleBlock&, tessa::AxHandleBlock&, tessa::GroupFollowUp what) {
  g_follow_ups.push_back(what);
  return what == tessa::GroupFollowUp::kResetError ? MVX_ERR_GP_INVALID_AXIS_COUNT : MVX_ERR_INVALID_HANDLE;
}

TEST_F(DriverAxis, AMemberOfAGroupTakesItsGroupAlongAndCannotBeClosed) {
  MvxHandle ax = OpenAxis(1);
  auto* rec = static_cast<tessa::AxHandleBlock*>(ax);
  tessa::SetGroupFollowUp(&RecordFollowUp);
  // Free axes never reach the group module.
  EXPECT_EQ(Mvx_AxStopEmg(ax), MVX_SUCCESS);
  EXPECT_EQ(Mvx_AxResetError(ax), MVX_SUCCESS);
  EXPECT_TRUE(g_follow_ups.empty());

  alignas(8) unsigned char group_record[64] = {};
  rec->owning_group = reinterpret_cast<tessa::GpHandleBlock*>(group_record);
  rec->header.tag = HANDLE_TAG_GROUPED_AXIS;
  // The stops answer the axis's own status whatever the group's stop says;
  // the reset answers the group's.
  EXPECT_EQ(Mvx_AxStopDec(ax), MVX_SUCCESS);
  EXPECT_EQ(Mvx_AxStopDecEx(ax, 10.0), MVX_SUCCESS);
  EXPECT_EQ(Mvx_AxStopEmg(ax), MVX_SUCCESS);
  EXPECT_EQ(Mvx_AxResetError(ax), MVX_ERR_GP_INVALID_AXIS_COUNT);
  using F = tessa::GroupFollowUp;
  EXPECT_EQ(g_follow_ups, (std::vector<F>{F::kStopDec, F::kStopDec, F::kStopEmg, F::kResetError}));
  EXPECT_EQ(card_.Posted(1).type, simcard::fw::AXCMD_RESET_ERROR);

  const std::uint32_t host = card_.HostWord(1);
  EXPECT_EQ(Mvx_AxClose(&ax), MVX_ERR_AXIS_ALREADY_IN_ROBOT);
  EXPECT_EQ(card_.HostWord(1), host);
  EXPECT_EQ(rec->open_count, 1);

  rec->header.tag = HANDLE_TAG_AXIS;
  rec->owning_group = nullptr;
  tessa::SetGroupFollowUp(nullptr);
}

}  // namespace
