// Axes that follow a master, the way an application couples them: every
// call through libKRVMOT.so, which loads libKrvTessa.so, on a KrvSimtrakSvc
// that the service manager runs in a fresh root; the firmware moves master
// and slave on its 1 ms cycle. Every axis has 1000 pulses per unit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "simcard/protocol/fw_params.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/four_axis_card.h"
#include "tests/e2e/service_root.h"
#include "tests/e2e/service_support.h"
#include "tests/support/card_open.h"

namespace {

// Published axis states.

constexpr std::uint16_t kEmergency = simcard::FWP_AX_1752;

using e2etest::CmdPosition;
using e2etest::State;

class FollowingE2E : public e2etest::FourAxisCard {
 protected:
  bool WaitState(MvxHandle ax, std::uint16_t state) {
    return svctest::WaitFor([&] { return State(ax) == state; }, 30000);
  }
  // A relative move of the master, to its end.
  void MoveMaster(MvxHandle master, double distance) {
    ASSERT_EQ(Mvx_AxMoveRel(master, distance), MVX_SUCCESS);
    ASSERT_TRUE(svctest::WaitFor([&] { return State(master) != MVX_AX_STATE_READY; }, 5000)) << "the move never started";
    ASSERT_TRUE(WaitState(master, MVX_AX_STATE_READY));
  }
  // CAM table 0 of the card, written as the CAM handlers post it: y = x
  // over 0 to `length` pulses, on the master's own positions.
  void LoadIdentityTable(std::uint32_t length) {
    const std::uint32_t init[2] = {length, 1};
    ASSERT_EQ(Mvx_DevWriteMailBox(dev_, simcard::FWP_CAM_TABLE_INIT, 0, 2, init), MVX_SUCCESS);
    const std::uint32_t config[3] = {0, 1u << 24, 0};
    ASSERT_EQ(Mvx_DevWriteMailBox(dev_, simcard::FWP_CAM_CONFIG, 0, 3, config), MVX_SUCCESS);
    const double k = 1.0 / length;
    ASSERT_EQ(WritePoint({0, 0, 0, static_cast<double>(length), k, 1.0 / k, 0, 0, 0}), MVX_SUCCESS);
  }
  MvxErrorCode WritePoint(const std::vector<double>& coefficients) {
    std::uint32_t words[18] = {};
    std::memcpy(words, coefficients.data(), sizeof words);
    return Mvx_DevWriteMailBox(dev_, simcard::FWP_CAM_POINT, 0, 18, words);
  }
};

TEST_F(FollowingE2E, AGearFollowsAtItsRatioAndAStoppedSlaveGoesReady) {
  ASSERT_EQ(Mvx_AxGearInAx(ax_[1], ax_[0], 1, 2, 0, 0), MVX_SUCCESS);
  EXPECT_EQ(State(ax_[1]), MVX_AX_STATE_SYNC);
  MoveMaster(ax_[0], 10.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[0]), 10.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), 5.0);
  EXPECT_EQ(State(ax_[1]), MVX_AX_STATE_SYNC);
  // A negative ratio runs the other way.
  ASSERT_EQ(Mvx_AxGearInAx(ax_[2], ax_[0], -1, 2, 0, 0), MVX_SUCCESS);
  MoveMaster(ax_[0], 10.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), 10.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[2]), -5.0);
  // Stopped while its master stands, the slave goes ready.
  ASSERT_EQ(Mvx_AxStopDec(ax_[1]), MVX_SUCCESS);
  EXPECT_TRUE(WaitState(ax_[1], MVX_AX_STATE_READY));
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), 10.0);
  EXPECT_EQ(State(ax_[0]), MVX_AX_STATE_READY);
}

TEST_F(FollowingE2E, TheGearRatioIsTakenInPulsesOfBothAxes) {
  // Slave 1000, master 500 pulses per unit, 3/2 in units: 3 pulses per pulse.
  ASSERT_EQ(Mvx_SetU32Property(ax_[0], MVX_PROP_AX_PLS_PER_UNIT, 500), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxGearInAx(ax_[1], ax_[0], 3, 2, 0, 0), MVX_SUCCESS);
  MoveMaster(ax_[0], 2.0);  // 1000 pulses
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), 3.0);

  struct Row {
    const char* name;
    MvxHandle master;
    std::int32_t denominator;
    std::uint32_t source, absolute;
    MvxErrorCode code;
  };
  MvxHandle same = nullptr;
  ASSERT_EQ(Mvx_AxOpen(dev_, 2, &same), MVX_SUCCESS);  // a second handle of axis 2
  const Row rows[] = {
      {"same axis", same, 2, 0, 0, MVX_ERR_MASTER_AXIS_SAME_AS_SLAVE_AXIS},
      {"source 2", ax_[0], 2, 2, 0, MVX_ERR_INVALID_INPUT_PARAM},
      {"absolute 2", ax_[0], 2, 0, 2, MVX_ERR_INVALID_INPUT_PARAM},
      {"denominator 0", ax_[0], 0, 0, 0, MVX_ERR_INVALID_INPUT_PARAM},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Mvx_AxGearInAx(ax_[2], r.master, 1, r.denominator, r.source, r.absolute), r.code) << r.name;
    EXPECT_EQ(State(ax_[2]), MVX_AX_STATE_READY) << r.name;
  }
  Mvx_AxClose(&same);
}

TEST_F(FollowingE2E, AGantryRepeatsItsMasterAndItsPositionsAreSetTogether) {
  ASSERT_EQ(Mvx_AxGantryInAx(ax_[1], ax_[0], 0, 0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxGantryInAx(ax_[3], ax_[2], 0, 1), MVX_SUCCESS);
  EXPECT_EQ(Mvx_AxGantryInAx(ax_[3], ax_[2], 1, 0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxGantryInAx(ax_[3], ax_[2], 0, 2), MVX_ERR_INVALID_INPUT_PARAM);
  MoveMaster(ax_[0], 4.0);
  MoveMaster(ax_[2], 3.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), 4.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[3]), -3.0);
  // On a gantry master the position is set on both.
  ASSERT_EQ(Mvx_AxSetCmdPosition(ax_[0], 1.0), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor([&] { return CmdPosition(ax_[1]) == 1.0; }, 5000));
  EXPECT_EQ(State(ax_[1]), MVX_AX_STATE_SYNC);
  MoveMaster(ax_[0], 1.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), 2.0);
}

TEST_F(FollowingE2E, AGearMastersPositionCannotBeSet) {
  ASSERT_EQ(Mvx_AxGearInAx(ax_[1], ax_[0], 1, 1, 0, 0), MVX_SUCCESS);
  // The card refuses the command in its reply.
  EXPECT_EQ(Mvx_AxSetCmdPosition(ax_[0], 1.0), MVX_ERR_AX_MASTER_POS_CANNOT_RESET);
  EXPECT_EQ(Mvx_GetLastError(ax_[0]), MVX_ERR_AX_MASTER_POS_CANNOT_RESET);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[0]), 0.0);
}

TEST_F(FollowingE2E, APhaseShiftMovesTheSlaveAgainstItsMaster) {
  // A shift of an axis that follows nothing is refused by the card; a shift
  // of nothing is no request at all.
  EXPECT_EQ(Mvx_AxPhaseAx(ax_[1], 100.0, 100.0, 5.0, 0.5), MVX_ERR_AX_INVALID_STATE);
  EXPECT_EQ(Mvx_GetLastError(ax_[1]), MVX_ERR_AX_INVALID_STATE);
  EXPECT_EQ(Mvx_AxPhaseAx(ax_[1], 100.0, 100.0, 5.0, 0.0), MVX_SUCCESS);
  EXPECT_EQ(Mvx_AxPhaseAx(ax_[1], -1.0, 100.0, 5.0, 0.5), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxPhaseAx(ax_[1], 100.0, 100.0, 1e9, 0.5), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxPhaseAx(ax_[1], 100.0, 100.0, 5.0, 3e6), MVX_ERR_INVALID_AXIS_DISTANCE);
  ASSERT_EQ(Mvx_AxGearInAx(ax_[1], ax_[0], 1, 1, 0, 0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxPhaseAx(ax_[1], 100.0, 100.0, 5.0, 0.5), MVX_SUCCESS);
  MoveMaster(ax_[0], 10.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), 10.5);
  // A negative shift.
  ASSERT_EQ(Mvx_AxPhaseAx(ax_[1], 100.0, 100.0, 5.0, -2.0), MVX_SUCCESS);
  MoveMaster(ax_[0], 10.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), 18.5);
}

TEST_F(FollowingE2E, ACamFollowsItsTableWhichCannotBeWrittenWhileCoupled) {
  LoadIdentityTable(20000);
  EXPECT_EQ(Mvx_AxCamInAx(ax_[1], ax_[0], 0, 0, 1, 1, 3, 0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxCamInAx(ax_[1], ax_[0], 0, 0, 0, 1, 0, 0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxCamInAx(ax_[1], ax_[0], 0, 0, 1, -1, 0, 0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxCamInAx(ax_[1], ax_[0], 3e9, 0, 1, 1, 0, 0), MVX_ERR_INVALID_INPUT_PARAM);
  // The slave offset -1.5 is sent as -2 pulses, whatever the unit factors.
  ASSERT_EQ(Mvx_AxCamInAx(ax_[1], ax_[0], 0, -1.5, 1, 1, 0, 0), MVX_SUCCESS);
  EXPECT_EQ(State(ax_[1]), MVX_AX_STATE_SYNC);
  EXPECT_EQ(WritePoint({0, 0, 0, 1, 1, 1, 0, 0, 0}), MVX_ERR_DEV_CAM_TABLE_IN_USE);
  MoveMaster(ax_[0], 10.0);
  EXPECT_NEAR(CmdPosition(ax_[1]), 10.0 - 0.002, 0.001);
  // Stopped, the slave gives the table back.
  ASSERT_EQ(Mvx_AxStopDec(ax_[1]), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(ax_[1], MVX_AX_STATE_READY));
  EXPECT_EQ(WritePoint({0, 0, 0, 20000, 1.0 / 20000, 20000, 0, 0, 0}), MVX_SUCCESS);
}

TEST_F(FollowingE2E, APeriodicTableMustEndWhereItStartsAndAGantryNeedsAStandingMaster) {
  // y = x ends 20,000 pulses above its start: repeated, it would step at
  // every wrap. The card refuses to make it periodic.
  LoadIdentityTable(20000);
  const std::uint32_t periodic[3] = {0, 1u << 16, 0};
  EXPECT_EQ(Mvx_DevWriteMailBox(dev_, simcard::FWP_CAM_CONFIG, 0, 3, periodic),
            MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE);
  // A gantry slave would take a moving master's velocity in one cycle: the
  // card refuses the coupling (in the reply, or in the last error where the
  // reply does not carry the card's verdict) and nothing is coupled.
  ASSERT_EQ(Mvx_AxMoveVel(ax_[0], 0), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdPosition(ax_[0]) > 0.5; }, 10000));
  const MvxErrorCode rc = Mvx_AxGantryInAx(ax_[1], ax_[0], 0, 0);
  EXPECT_TRUE(rc == MVX_ERR_AX_INVALID_STATE ||
              (rc == MVX_SUCCESS && Mvx_GetLastError(ax_[1]) == MVX_ERR_AX_INVALID_STATE))
      << rc;
  EXPECT_EQ(State(ax_[1]), MVX_AX_STATE_READY);
  ASSERT_EQ(Mvx_AxStopDec(ax_[0]), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(ax_[0], MVX_AX_STATE_READY));
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), 0.0);
}

// The card's verdicts through the calls an application makes: a table whose
// ends differ is not made periodic (Mvx_DevConfigCAMTable), nor followed
// when its points changed after it was (Mvx_AxCamInAx); the slave of an
// absolute gear takes no phase shift.
TEST_F(FollowingE2E, ARefusedPeriodicTableOrShiftIsAnsweredWithTheCardsCode) {
  const double master[] = {0, 10000}, rising[] = {0, 10000}, flat[] = {0, 0}, width[] = {0, 0};
  const double rising_slope[] = {1, 1}, flat_slope[] = {0, 0};
  ASSERT_EQ(Mvx_DevDownloadCAMTable(dev_, 0, master, rising, width, rising_slope, 2), MVX_SUCCESS);
  EXPECT_EQ(Mvx_DevConfigCAMTable(dev_, 0, 1, 0, 0), MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE);
  // Single, it is followed.
  ASSERT_EQ(Mvx_DevConfigCAMTable(dev_, 0, 0, 0, 0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxCamInAx(ax_[1], ax_[0], 0, 0, 1, 1, 0, 0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxStopDec(ax_[1]), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(ax_[1], MVX_AX_STATE_READY));
  // A flat table is made periodic; rising points downloaded after that keep
  // the flag, and the engage is refused.
  ASSERT_EQ(Mvx_DevDownloadCAMTable(dev_, 0, master, flat, width, flat_slope, 2), MVX_SUCCESS);
  ASSERT_EQ(Mvx_DevConfigCAMTable(dev_, 0, 1, 0, 0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_DevDownloadCAMTable(dev_, 0, master, rising, width, rising_slope, 2), MVX_SUCCESS);
  const MvxErrorCode engaged = Mvx_AxCamInAx(ax_[1], ax_[0], 0, 0, 1, 1, 0, 0);
  EXPECT_EQ(engaged, MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE);
  EXPECT_EQ(State(ax_[1]), MVX_AX_STATE_READY);
  if (engaged == MVX_SUCCESS) Mvx_AxStopDec(ax_[1]);

  ASSERT_EQ(Mvx_AxGearInAx(ax_[2], ax_[0], 1, 1, 0, 1), MVX_SUCCESS);
  EXPECT_EQ(Mvx_AxPhaseAx(ax_[2], 100.0, 100.0, 5.0, 0.5), MVX_ERR_AX_INVALID_EGEAR_MODE);
  EXPECT_EQ(Mvx_GetLastError(ax_[2]), MVX_ERR_AX_INVALID_EGEAR_MODE);
  MoveMaster(ax_[0], 1.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[2]), CmdPosition(ax_[0])) << "the absolute gear holds its relation unshifted";
}

TEST_F(FollowingE2E, AMastersErrorStopTakesItsSlaveAndResetsCoupleItAgain) {
  ASSERT_EQ(Mvx_AxGearInAx(ax_[1], ax_[0], 1, 1, 0, 0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxMoveVel(ax_[0], 0), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdPosition(ax_[0]) > 0.5; }, 10000));
  const std::uint32_t on = 1;
  ASSERT_EQ(Mvx_DevWriteMailBox(ax_[0], kEmergency, 0, 1, &on), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(ax_[0], MVX_AX_STATE_ERROR_STOP));
  ASSERT_TRUE(WaitState(ax_[1], MVX_AX_STATE_ERROR_STOP));
  const double at = CmdPosition(ax_[1]);
  EXPECT_DOUBLE_EQ(at, CmdPosition(ax_[0]));
  const std::uint32_t off = 0;
  ASSERT_EQ(Mvx_DevWriteMailBox(ax_[0], kEmergency, 0, 1, &off), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxResetError(ax_[0]), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxResetError(ax_[1]), MVX_SUCCESS);
  EXPECT_EQ(State(ax_[1]), MVX_AX_STATE_SYNC);
  MoveMaster(ax_[0], 1.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), at + 1.0);
}

TEST_F(FollowingE2E, ASlaveBeyondItsMaximumVelocityStopsWithItsMaster) {
  ASSERT_EQ(Mvx_SetF64Property(ax_[1], MVX_PROP_AX_MAX_VEL, 3.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxGearInAx(ax_[1], ax_[0], 1, 1, 0, 0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxMoveRel(ax_[0], 20.0), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(ax_[1], MVX_AX_STATE_ERROR_STOP));
  EXPECT_EQ(Mvx_GetLastError(ax_[1]), MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG);
  ASSERT_TRUE(WaitState(ax_[0], MVX_AX_STATE_READY));
  EXPECT_LT(CmdPosition(ax_[0]), 20.0);
  EXPECT_EQ(State(ax_[1]), MVX_AX_STATE_ERROR_STOP);
}

// A slave in error stop stays coupled for the error reset: a stop cannot
// end that coupling, and is refused with the error that holds the slave,
// which stays its last error (one its master's error stop passed on has no
// error of its own: the state is named). After the reset it follows again
// and a stop ends the coupling.
TEST_F(FollowingE2E, AStopOfASlaveInErrorStopIsRefusedWithTheErrorThatHoldsIt) {
  struct Stop {
    const char* name;
    MvxErrorCode (*call)(MvxHandle);
  };
  const Stop stops[] = {
      {"decelerating", [](MvxHandle a) { return Mvx_AxStopDec(a); }},
      {"emergency", [](MvxHandle a) { return Mvx_AxStopEmg(a); }},
      {"at a deceleration", [](MvxHandle a) { return Mvx_AxStopDecEx(a, 50.0); }},
  };
  const auto refused_and_kept = [&](MvxErrorCode held) {
    for (const Stop& stop : stops) {
      SCOPED_TRACE(stop.name);
      EXPECT_EQ(stop.call(ax_[1]), held);
      EXPECT_EQ(Mvx_GetLastError(ax_[1]), held);
      EXPECT_EQ(State(ax_[1]), MVX_AX_STATE_ERROR_STOP);
    }
  };
  double max_vel = 0.0;
  ASSERT_EQ(Mvx_GetF64Property(ax_[1], MVX_PROP_AX_MAX_VEL, &max_vel), MVX_SUCCESS);
  {
    SCOPED_TRACE("the slave's own error");
    ASSERT_EQ(Mvx_SetF64Property(ax_[1], MVX_PROP_AX_MAX_VEL, 3.0), MVX_SUCCESS);
    ASSERT_EQ(Mvx_AxGearInAx(ax_[1], ax_[0], 1, 1, 0, 0), MVX_SUCCESS);
    ASSERT_EQ(Mvx_AxMoveRel(ax_[0], 20.0), MVX_SUCCESS);
    ASSERT_TRUE(WaitState(ax_[1], MVX_AX_STATE_ERROR_STOP));
    ASSERT_TRUE(WaitState(ax_[0], MVX_AX_STATE_READY));
    refused_and_kept(MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG);
    ASSERT_EQ(Mvx_AxResetError(ax_[1]), MVX_SUCCESS);
    EXPECT_EQ(State(ax_[1]), MVX_AX_STATE_SYNC);
  }
  {
    SCOPED_TRACE("the master's error");
    ASSERT_EQ(Mvx_SetF64Property(ax_[1], MVX_PROP_AX_MAX_VEL, max_vel), MVX_SUCCESS);
    ASSERT_EQ(Mvx_AxMoveVel(ax_[0], 0), MVX_SUCCESS);
    ASSERT_TRUE(svctest::WaitFor([&] { return CmdPosition(ax_[0]) > 0.5; }, 10000));
    const std::uint32_t on = 1, off = 0;
    ASSERT_EQ(Mvx_DevWriteMailBox(ax_[0], kEmergency, 0, 1, &on), MVX_SUCCESS);
    ASSERT_TRUE(WaitState(ax_[1], MVX_AX_STATE_ERROR_STOP));
    ASSERT_EQ(Mvx_DevWriteMailBox(ax_[0], kEmergency, 0, 1, &off), MVX_SUCCESS);
    refused_and_kept(MVX_ERR_AX_INVALID_STATE);
    ASSERT_TRUE(WaitState(ax_[0], MVX_AX_STATE_ERROR_STOP));
    ASSERT_EQ(Mvx_AxResetError(ax_[0]), MVX_SUCCESS);
    ASSERT_EQ(Mvx_AxResetError(ax_[1]), MVX_SUCCESS);
    EXPECT_EQ(State(ax_[1]), MVX_AX_STATE_SYNC);
  }
  // Coupled again, the slave is stopped like any other: it no longer follows.
  ASSERT_EQ(Mvx_AxStopDec(ax_[1]), MVX_SUCCESS);
  ASSERT_TRUE(WaitState(ax_[1], MVX_AX_STATE_READY));
  const double at = CmdPosition(ax_[1]);
  MoveMaster(ax_[0], 1.0);
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[1]), at);
}

TEST_F(FollowingE2E, TangentFollowingOfAGroupsPath) {
  const std::int16_t zero[3] = {0, 0, 0};
  const std::int16_t z_only[3] = {0, 0, -1};
  MvxHandle gp = nullptr;
  const MvxErrorCode added = Mvx_GpAddAxis(&gp, ax_[0]);
  if (added == MVX_ERR_FUNCTION_NOT_SUPPORTED) {
    GTEST_SKIP() << "needs the driver's group handles: libKrvTessa.so has no Mvx_GpAddAxis (nor Mvx_GpOpen) yet";
  }
  ASSERT_EQ(added, MVX_SUCCESS);
  ASSERT_EQ(Mvx_GpAddAxis(&gp, ax_[1]), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetU32Property(ax_[3], MVX_PROP_AX_MODULE_RANGE, 3600), MVX_SUCCESS);
  // The tangent turns to the path's direction in one cycle: 450 pulses from
  // rest, which the axis's maximum acceleration must allow.
  ASSERT_EQ(Mvx_SetF64Property(ax_[3], MVX_PROP_AX_MAX_ACC, 490000.0), MVX_SUCCESS);
  EXPECT_EQ(Mvx_AxTangentInGp(ax_[3], gp, zero, 0, 0), MVX_ERR_INVALID_PLANE_VECTOR);
  EXPECT_EQ(Mvx_AxTangentInGp(ax_[3], gp, zero + 0, 3, 0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxTangentInGp(ax_[3], gp, nullptr, 0, 0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_AxTangentInGp(ax_[3], gp, z_only, 0, 2), MVX_ERR_INVALID_INPUT_PARAM);
  // (0, 0, -1) is sent as it is; in plane 0 it has no direction to keep.
  EXPECT_EQ(Mvx_AxTangentInGp(ax_[3], gp, z_only, 0, 0), MVX_ERR_INVALID_PLANE_VECTOR);
  const std::int16_t x_axis[3] = {1, 0, 0};
  ASSERT_EQ(Mvx_AxTangentInGp(ax_[3], gp, x_axis, 0, 0), MVX_SUCCESS);
  double d[2] = {2.0, 2.0};
  std::uint32_t n = 2;
  ASSERT_EQ(Mvx_GpMoveLinearRel(gp, d, &n), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return CmdPosition(ax_[0]) == 2.0 && CmdPosition(ax_[1]) == 2.0; }, 30000));
  // Counter-clockwise of the reference counts negative: an eighth of a turn.
  EXPECT_DOUBLE_EQ(CmdPosition(ax_[3]), -0.45);
  Mvx_GpClose(&gp);
}

}  // namespace
