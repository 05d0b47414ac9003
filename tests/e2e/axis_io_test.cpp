// An axis's own I/O, its compare unit and its latch the way an application
// uses them: every call through libKRVMOT.so on a KrvSimtrakSvc that the
// service manager runs in a fresh root, with 1000 pulses per unit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/card_e2e.h"
#include "tests/e2e/service_support.h"

namespace {

// Drives one axis through the exported calls and checks each effect by reading it back. The
// fixtures differ only in the card they start; both take the device and axis handles from CardE2E.
// A setter's success does not mean the new state is already readable, so the I/O, compare-run and
// latch-flag checks poll with WaitFor. CmpData turns a failed read into NaN, which equals nothing,
// so a poll on it rides over failures instead of matching by accident.
double CmpData(MvxHandle ax) {
  double v = 0.0;
  return Mvx_AxGetCmpData(ax, &v) == MVX_SUCCESS ? v : std::nan("");
}
// Compares doubles exactly, so the expected value must be one the card can return in whole pulses.
// Callers wait for the last value of a run or table, because one passed between two polls could be
// missed.
bool WaitCmpData(MvxHandle ax, double expected) {
  return svctest::WaitFor([&] { return CmpData(ax) == expected; }, 30000);
}

class AxisIoE2E : public svctest::CardE2E {
 protected:
  AxisIoE2E() : svctest::CardE2E("VRN-9641", 0xA7000000, "KrvTessaSvcVRN9641M(0)") {}
};

TEST_F(AxisIoE2E, OutputsAndInputsAreSetAndReadBack) {
  // General outputs, so that every output channel shows its own level.
  ASSERT_EQ(Mvx_SetU32Property(ax_, MVX_PROP_AX_GEN_DO_ENABLE, 1), MVX_SUCCESS);
  for (std::uint16_t channel = 4; channel <= 7; ++channel) {
    SCOPED_TRACE(channel);
    // Going high and then low shows that each channel can be both set and cleared, and leaves it
    // low.
    for (std::uint8_t level : {1, 0}) {
      ASSERT_EQ(Mvx_AxDoSetBit(ax_, channel, level), MVX_SUCCESS);
      // 0xFF is neither level, so a read that succeeds without writing v cannot pass.
      std::uint8_t v = 0xFF;
      EXPECT_TRUE(svctest::WaitFor([&] { return Mvx_AxDoGetBit(ax_, channel, &v) == MVX_SUCCESS && v == level; }, 5000));
    }
  }
  for (std::uint16_t channel = 0; channel <= 3; ++channel) {
    SCOPED_TRACE(channel);
    for (std::uint8_t level : {1, 0}) {
      ASSERT_EQ(Mvx_AxDiSetBit(ax_, channel, level), MVX_SUCCESS);
      std::uint8_t v = 0xFF;
      EXPECT_TRUE(svctest::WaitFor([&] { return Mvx_AxDiGetBit(ax_, channel, &v) == MVX_SUCCESS && v == level; }, 5000));
    }
  }
  EXPECT_EQ(Mvx_AxDoSetBit(ax_, 8, 1), MVX_ERR_INVALID_INPUT_PARAM);
}

TEST_F(AxisIoE2E, ServoOnIsOutputChannelSix) {
  ASSERT_EQ(Mvx_SetU32Property(ax_, MVX_PROP_AX_GEN_DO_ENABLE, 1), MVX_SUCCESS);
  std::uint8_t v = 0xFF;
  ASSERT_EQ(Mvx_AxSetSvOn(ax_, 1), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor([&] { return Mvx_AxDoGetBit(ax_, 6, &v) == MVX_SUCCESS && v == 1; }, 5000));
  // 256 is 0x100, whose low byte is 0, so the call succeeds and switches channel 6 off.
  ASSERT_EQ(Mvx_AxSetSvOn(ax_, 256), MVX_SUCCESS);  // only the low byte counts
  EXPECT_TRUE(svctest::WaitFor([&] { return Mvx_AxDoGetBit(ax_, 6, &v) == MVX_SUCCESS && v == 0; }, 5000));
}

TEST_F(AxisIoE2E, SpecialInputShowsInTheMotionIo) {
  // Special input 2 appears as bit 4 of the motion I/O word (mask 0x10); the channel number is not
  // the bit number.
  constexpr std::uint32_t kHomeBit = 1u << 4;
  std::uint32_t io = 0;
  ASSERT_EQ(Mvx_AxSpecialDiSetBit(ax_, 2, 1), MVX_SUCCESS);  // the home input
  EXPECT_TRUE(svctest::WaitFor([&] { return Mvx_AxGetMotionIO(ax_, &io) == MVX_SUCCESS && (io & kHomeBit); }, 5000));
  ASSERT_EQ(Mvx_AxSpecialDiSetBit(ax_, 2, 2), MVX_SUCCESS);  // any value but 1 clears
  EXPECT_TRUE(svctest::WaitFor([&] { return Mvx_AxGetMotionIO(ax_, &io) == MVX_SUCCESS && !(io & kHomeBit); }, 5000));
}

TEST_F(AxisIoE2E, CompareValueRunsAndTablesEndOnTheirLastValue) {
  ASSERT_EQ(Mvx_AxSetCmpData(ax_, 1.2345), MVX_SUCCESS);
  // At 1000 pulses per unit, 1.2345 is 1234.5 pulses; it reads back as 1235 pulses, so the half
  // pulse is rounded, not cut off.
  EXPECT_EQ(CmpData(ax_), 1.235);

  ASSERT_EQ(Mvx_AxSetCmpAuto(ax_, 0.0, 10.0, 0.5), MVX_SUCCESS);
  EXPECT_TRUE(WaitCmpData(ax_, 10.0));

  // A run the card refuses (shorter than its interval) is left stored;
  // the table loaded after it is what the card feeds.
  EXPECT_EQ(Mvx_AxSetCmpAuto(ax_, 0.0, 0.005, 0.01), MVX_ERR_DEV_INVALID_COMPARE_RANGE);
  // The 33 entries run from -1.0 down to -1.0 - 0.25 * 32 = -9.0. All are negative, so none can be
  // mistaken for a value of the earlier 0 to 10 run.
  std::vector<double> table(33);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = -1.0 - 0.25 * static_cast<double>(i);
  ASSERT_EQ(Mvx_AxSetCmpTable(ax_, table.data(), 33), MVX_SUCCESS);
  EXPECT_TRUE(WaitCmpData(ax_, -9.0));

  // The last entry is 0.001 * 99999 = 99.999, which is reached only if the end of the large table
  // arrives.
  std::vector<double> big(100000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = 0.001 * static_cast<double>(i);
  ASSERT_EQ(Mvx_AxSetCmpTable(ax_, big.data(), 100000), MVX_SUCCESS);
  EXPECT_TRUE(WaitCmpData(ax_, 99.999));

  MvxHandle ax2 = OpenAxis(2);
  ASSERT_NE(ax2, nullptr);
  // The same table was accepted on the first axis, so this refusal comes from the axis and not
  // from the data.
  EXPECT_EQ(Mvx_AxSetCmpTable(ax2, table.data(), 33), MVX_ERR_DEV_INVALID_TABLE_ID);
}

TEST_F(AxisIoE2E, LatchTakesTheCommandPositionAndWakesTheEventWaiter) {
  ASSERT_EQ(Mvx_SetU32Property(ax_, MVX_PROP_AX_LATCH_EN, 1), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetU32Property(ax_, MVX_PROP_AX_LATCH_BUF_ENABLE, 1), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxResetLatchBuffer(ax_), MVX_SUCCESS);
  // The position must be set before the trigger, since it is the value the latch is expected to
  // capture.
  ASSERT_EQ(Mvx_AxSetCmdPosition(ax_, 2.5), MVX_SUCCESS);
  std::uint32_t masks[8] = {0x04};
  ASSERT_EQ(Mvx_EnableMotionEvent(dev_, masks, nullptr, 8, 0), MVX_SUCCESS);
  std::uint32_t ev[8] = {};
  // With a zero timeout the call answers success even when no event is pending, so the return code
  // alone proves nothing and ev[0] has to be tested after the trigger.
  ASSERT_EQ(Mvx_CheckMotionEvent(dev_, ev, nullptr, 8, 0, 0), MVX_SUCCESS);  // nothing yet

  std::uint8_t flag = 0xFF;
  ASSERT_EQ(Mvx_AxGetLatchFlag(ax_, &flag), MVX_SUCCESS);
  EXPECT_EQ(flag, 0);
  ASSERT_EQ(Mvx_AxTriggerLatch(ax_), MVX_SUCCESS);
  ASSERT_EQ(Mvx_CheckMotionEvent(dev_, ev, nullptr, 8, 0, 30000), MVX_SUCCESS);
  EXPECT_EQ(ev[0] & 0x04, 0x04u);
  EXPECT_TRUE(svctest::WaitFor([&] { return Mvx_AxGetLatchFlag(ax_, &flag) == MVX_SUCCESS && flag == 1; }, 5000));
  for (std::uint32_t n : {0u, 1u}) {
    double p = 0;
    ASSERT_EQ(Mvx_AxGetLatchData(ax_, n, &p), MVX_SUCCESS);
    EXPECT_EQ(p, 2.5) << n;
  }
  std::uint32_t count = 0;
  std::int32_t free = 0;
  ASSERT_EQ(Mvx_AxGetLatchBufferStatus(ax_, &count, &free), MVX_SUCCESS);
  EXPECT_EQ(count, 1u);
  // One entry held and 127 free add up to the 128 entries that the drained buffer reports as free.
  EXPECT_EQ(free, 127);
  // The flag is published with the status of the next cycle.
  ASSERT_EQ(Mvx_AxResetLatch(ax_), MVX_SUCCESS);
  EXPECT_TRUE(svctest::WaitFor([&] { return Mvx_AxGetLatchFlag(ax_, &flag) == MVX_SUCCESS && flag == 0; }, 5000));
  Mvx_CancelCheckEvent(dev_);
}

TEST_F(AxisIoE2E, LatchBufferDrainsThirtyTwoAtATime) {
  ASSERT_EQ(Mvx_SetU32Property(ax_, MVX_PROP_AX_LATCH_EN, 1), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetU32Property(ax_, MVX_PROP_AX_LATCH_BUF_ENABLE, 1), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxResetLatchBuffer(ax_), MVX_SUCCESS);
  // Each trigger captures the position set just before it, giving 40 distinct values from 0.0 to
  // 19.5 that fit in the 128 entries without a read in between.
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(Mvx_AxSetCmdPosition(ax_, 0.5 * i), MVX_SUCCESS);
    ASSERT_EQ(Mvx_AxTriggerLatch(ax_), MVX_SUCCESS);
  }
  std::vector<double> out(64, -1.0);
  // The count goes in as the number of entries wanted and comes back as the number delivered.
  std::uint32_t count = 33;
  ASSERT_EQ(Mvx_AxReadLatchBuffer(ax_, out.data(), &count), MVX_SUCCESS);
  EXPECT_EQ(count, 33u);
  count = 64;
  ASSERT_EQ(Mvx_AxReadLatchBuffer(ax_, out.data() + 33, &count), MVX_SUCCESS);
  EXPECT_EQ(count, 7u);
  // The two reads, 33 and 7 entries, must join into one sequence, oldest first, with no gap or
  // repeat. The -1.0 fill would expose a slot that was never written.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(out[i], 0.5 * i) << i;
  // Starting at 9 makes sure the zero comes from the call; reading entries removes them from the
  // buffer.
  std::uint32_t held = 9;
  std::int32_t free = 0;
  ASSERT_EQ(Mvx_AxGetLatchBufferStatus(ax_, &held, &free), MVX_SUCCESS);
  EXPECT_EQ(held, 0u);
  EXPECT_EQ(free, 128);
}

// Runs on a model whose axes have neither compare nor latch.
class NoCompareE2E : public svctest::CardE2E {
 protected:
  NoCompareE2E() : svctest::CardE2E("VRN-9641R", 0xA9000000, "KrvTessaSvcVRN9641RM(0)") {}
};

TEST_F(NoCompareE2E, CompareAndLatchExportsAnswerNotSupported) {
  double d = 0;
  std::uint8_t flag = 0;
  std::uint32_t count = 0;
  std::int32_t free = 0;
  const double table[2] = {1, 2};
  // The pointers are all non-null, so the expected answer is about the function and not a bad
  // argument. Every call is made while the array is filled, so one wrong answer does not keep the
  // others from being checked.
  const MvxErrorCode results[] = {
      Mvx_AxGetCmpData(ax_, &d),        Mvx_AxSetCmpData(ax_, 1),       Mvx_AxSetCmpTable(ax_, table, 2),
      Mvx_AxChangeCmpIndex(ax_, 0),     Mvx_AxSetCmpAuto(ax_, 0, 10, 1), Mvx_AxGetLatchData(ax_, 0, &d),
      Mvx_AxResetLatch(ax_),            Mvx_AxGetLatchFlag(ax_, &flag), Mvx_AxTriggerLatch(ax_),
      Mvx_AxGetLatchBufferStatus(ax_, &count, &free), Mvx_AxResetLatchBuffer(ax_),
      Mvx_AxReadLatchBuffer(ax_, &d, &count),
  };
  for (MvxErrorCode rc : results) EXPECT_EQ(rc, MVX_ERR_FUNCTION_NOT_SUPPORTED);
  // The I/O bits are every card's.
  EXPECT_EQ(Mvx_AxDoSetBit(ax_, 6, 1), MVX_SUCCESS);
}

}  // namespace
