// The driver's cylinder and device I/O exports: their checks, what reaches
// the card, and the cylinder event check, against the real card service and
// firmware in this process over the card's real pipe.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "simcard/driver/cylinders.h"
#include "simcard/driver/daq_io.h"
#include "simcard/firmware/cylinders.h"
#include "tests/simcard/driver/opened_card.h"

namespace {

using motiontest::OpenedCardTest;
using motiontest::WaitUntil;

// The top byte, 0xA7, is the same value the IoPoints cases pass as board_type, so both look at one
// model.
constexpr std::uint32_t kCard = 0xA7000000;  // four axes, digital and analog I/O
// Shift binds tighter than or, so axis 3, channel 7 gives 0x307. The channel has to stay below
// 256, or it would spill into the axis bits.
constexpr std::uint32_t AxisPoint(std::uint32_t axis, std::uint32_t channel) { return axis << 8 | channel; }

// Tests drive the card through dev_ and the exports, then read the firmware's own records through
// card_, so a driver answer can be compared with what really arrived.
class CylinderCard : public OpenedCardTest {
 protected:
  CylinderCard() : OpenedCardTest(kCard, {}) {}
  // Reads the firmware's record directly and not through the driver, so it also shows that a
  // refused call changed nothing. The channel indexes the record array unchecked.
  std::uint32_t Flags(std::uint32_t channel) {
    return card_.ctx().firmware->Cylinders().cylinders[channel].flags;
  }
  // A timed two-output channel on axis 0's outputs 4 and 5.
  MvxHandle Timed(std::uint32_t channel, std::uint32_t ms) {
    const std::uint32_t outs[2] = {AxisPoint(0, 4), AxisPoint(0, 5)};
    MvxHandle cyl = nullptr;
    // EXPECT and not ASSERT, because ASSERT macros return without a value and cannot be used in a
    // function that returns a handle. Both direction blocks are then given, since the card refuses
    // a move while one is missing.
    EXPECT_EQ(Mvx_CYLCreate(dev_, channel, outs, 2, &cyl), MVX_SUCCESS);
    EXPECT_EQ(Mvx_CYLFwdInpCfg(cyl, 0, ms, 0, 100000, 0, 0.0), MVX_SUCCESS);
    EXPECT_EQ(Mvx_CYLBwdInpCfg(cyl, 0, ms, 0, 100000, 0, 0.0), MVX_SUCCESS);
    return cyl;
  }
};

TEST(IoPoints, AxisPointsBelowTheAxisCountAndRingModulesOnlyOnTheRingModels) {
  struct Case {
    std::uint32_t word, board_type;
    bool output_ok, input_ok;
  } cases[] = {
      {AxisPoint(0, 4), 0xA7, true, false},   {AxisPoint(3, 7), 0xA7, true, false},
      {AxisPoint(4, 4), 0xA7, false, false},  // axis 4 of a four-axis card
      {AxisPoint(0, 3), 0xA7, false, true},   {AxisPoint(3, 0), 0xA7, false, true},
      {AxisPoint(1, 8), 0xA7, false, false},  {0x01000100, 0xA7, false, false},
      {0x01000100, 0xB4, true, true},         {0x01000200, 0xB4, false, false},
      {0x01000307, 0xB5, true, true},         {0x01000400, 0xB5, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word << " on " << c.board_type);
    // Axis points are outputs on channels 4 to 7 and inputs on 0 to 3. Those bounds do not bind
    // ring words: 0x01000100 passes as an output on 0xB4 although its low byte is 0.
    EXPECT_EQ(tessa::IsValidIoPoint(c.word, c.board_type, 4, 4, 7), c.output_ok);
    EXPECT_EQ(tessa::IsValidIoPoint(c.word, c.board_type, 4, 0, 3), c.input_ok);
  }
}

TEST(AnalogVolts, ElevenBitTwosComplementOverTheRange) {
  // 0x0800 is -2048 in twelve-bit two's complement. Plain scaling by 10/2047 would give about
  // -10.005, which EXPECT_FLOAT_EQ rejects, so the lowest code has to land on exactly minus the
  // range.
  EXPECT_FLOAT_EQ(tessa::TessaAiVolts(0x0800, 10.0f), -10.0f);
  // 0x0FFF is -1, one step of range/2047 below zero.
  EXPECT_FLOAT_EQ(tessa::TessaAiVolts(0x0FFF, 10.0f), -10.0f / 2047.0f);
  EXPECT_FLOAT_EQ(tessa::TessaAiVolts(0x07FF, 5.0f), 5.0f);
  EXPECT_FLOAT_EQ(tessa::TessaAiVolts(0, 5.0f), 0.0f);
}

TEST_F(CylinderCard, CreateChecksEverythingBeforeItSendsAndReusesItsRecord) {
  const std::uint32_t good[2] = {AxisPoint(0, 4), AxisPoint(0, 5)};
  const std::uint32_t low3[1] = {AxisPoint(0, 3)};
  const std::uint32_t ring[1] = {0x01000100};
  MvxHandle cyl = nullptr;
  EXPECT_EQ(Mvx_CYLCreate(dev_, 32, good, 1, &cyl), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_CYLCreate(dev_, 0, good, 0, &cyl), MVX_ERR_INVALID_INPUT_PARAM);
  // The array has two entries, so this call relies on the count being refused before a third entry
  // is read.
  EXPECT_EQ(Mvx_CYLCreate(dev_, 0, good, 3, &cyl), MVX_ERR_INVALID_INPUT_PARAM);
  // Channel 3 is an input point, and the next call names a ring module on a model that has none.
  EXPECT_EQ(Mvx_CYLCreate(dev_, 0, low3, 1, &cyl), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_CYLCreate(dev_, 0, ring, 1, &cyl), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_CYLCreate(nullptr, 0, good, 1, &cyl), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(cyl, nullptr);
  EXPECT_EQ(Flags(0), 0u);  // nothing reached the card

  ASSERT_EQ(Mvx_CYLCreate(dev_, 0, good, 2, &cyl), MVX_SUCCESS);
  EXPECT_EQ(card_.ctx().firmware->Cylinders().cylinders[0].type, 1u);
  MvxHandle again = nullptr;
  ASSERT_EQ(Mvx_CYLCreate(dev_, 0, good, 1, &again), MVX_SUCCESS);
  // Creating an existing channel again gives back the same handle, so both variables name one
  // record. The card's type drops from 1 to 0 because the second call passes one output in place
  // of two.
  EXPECT_EQ(again, cyl);
  EXPECT_EQ(card_.ctx().firmware->Cylinders().cylinders[0].type, 0u);
  EXPECT_TRUE(tessa::IsCylHandle(cyl));
}

TEST_F(CylinderCard, ConfigurationsAndMovesAreCheckedAndAnsweredByTheCard) {
  const std::uint32_t outs[1] = {AxisPoint(1, 7)};
  MvxHandle cyl = nullptr;
  ASSERT_EQ(Mvx_CYLCreate(dev_, 3, outs, 1, &cyl), MVX_SUCCESS);
  EXPECT_EQ(Mvx_CYLFwdInpCfg(cyl, 5, 0, 0, 10, 0, 0.0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_CYLFwdInpCfg(cyl, 1, 0, AxisPoint(4, 0), 10, 0, 0.0), MVX_ERR_INVALID_INPUT_PARAM);
  // Kind 4 finishes on an axis position, here axis 2, which is not opened until later in this
  // test.
  EXPECT_EQ(Mvx_CYLFwdInpCfg(cyl, 4, 0, 0, 10, 2, 1.0), MVX_ERR_CYL_AXIS_NOT_OPEN);
  EXPECT_EQ(Mvx_CYLFwdInpCfg(dev_, 0, 0, 0, 10, 0, 0.0), MVX_ERR_INVALID_HANDLE);
  // The card refuses a move before both blocks are given.
  ASSERT_EQ(Mvx_CYLFwdInpCfg(cyl, 1, 0, AxisPoint(1, 2), 10, 0, 0.0), MVX_SUCCESS);
  EXPECT_EQ(Mvx_CYLMove(cyl, 1), MVX_ERR_DEV_INVALID_CYLINDER_ID);
  // A value no success would leave here: it must still be 77 after the refused status call.
  std::uint32_t status = 77;
  EXPECT_EQ(Mvx_CYLStatus(cyl, &status), MVX_ERR_DEV_INVALID_CYLINDER_ID);
  EXPECT_EQ(status, 77u);

  MvxHandle ax = OpenAxis(2);
  ASSERT_NE(ax, nullptr);
  ASSERT_EQ(Mvx_SetU32Property(ax, MVX_PROP_AX_PLS_PER_UNIT, 1000), MVX_SUCCESS);
  // 3e6 units at 1000 pulses each is 3e9, above the signed 32-bit limit of 2147483647.
  EXPECT_EQ(Mvx_CYLBwdInpCfg(cyl, 4, 0, 0, 10, 2, 3e6), MVX_ERR_INVALID_INPUT_PARAM);  // 3e9 pulses
  ASSERT_EQ(Mvx_CYLBwdInpCfg(cyl, 4, 0, 0, 10, 2, -1.2345), MVX_SUCCESS);
  const simcard::fw::CylinderInputBlock& b = card_.ctx().firmware->Cylinders().cylinders[3].backward;
  EXPECT_EQ(b.done_kind, 4u);
  EXPECT_EQ(b.axis, 2u);
  EXPECT_EQ(b.falling, 1u);
  // -1.2345 units at 1000 pulses each is -1234.5, and the half pulse is dropped toward zero.
  // Rounding down would give -1235.
  EXPECT_EQ(b.done_position, -1234);
  EXPECT_EQ(Mvx_CYLMove(cyl, 2), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_CYLStop(cyl, 4), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_CYLEnableEvent(cyl, 4), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_CYLStatus(cyl, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  // The same call failed earlier in this test; it succeeds now that the backward block has been
  // given too.
  EXPECT_EQ(Mvx_CYLStatus(cyl, &status), MVX_SUCCESS);
  EXPECT_EQ(status, 0u);
  Mvx_AxClose(&ax);
}

TEST_F(CylinderCard, ACheckFetchesAfterItsTimeOutAndACancelReleasesIt) {
  MvxHandle cyl = Timed(6, 5);
  // Events are enabled before the move, so that its completion can be reported.
  ASSERT_EQ(Mvx_CYLEnableEvent(cyl, 3), MVX_SUCCESS);
  std::uint32_t words[32] = {};
  EXPECT_EQ(Mvx_CYLCheckEvent(dev_, words, 33, 0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_CYLCheckEvent(dev_, nullptr, 4, 0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_CYLCheckEvent(cyl, words, 8, 0), MVX_ERR_INVALID_HANDLE);

  ASSERT_EQ(Mvx_CYLMove(cyl, 1), MVX_SUCCESS);
  std::uint32_t status = 0;
  // The status is compared only after a successful call, so a failed read cannot end the wait on
  // an old value.
  ASSERT_TRUE(WaitUntil([&] { return Mvx_CYLStatus(cyl, &status) == MVX_SUCCESS && status == MVX_CYL_STATE_FWD_END; }));
  // The done bit is pending by now (the event thread routes it within the
  // cycle's wake): a zero time-out still fetches it.
  ASSERT_TRUE(WaitUntil([&] {
    std::uint32_t w[8] = {};
    const MvxErrorCode rc = Mvx_CYLCheckEvent(dev_, w, 8, 0);
    if (rc == MVX_SUCCESS && w[6] != 0) words[6] = w[6];
    // An error also ends the polling, and the check below then fails at once instead of after the
    // full wait. Index 6 is the cylinder's channel.
    return rc != MVX_SUCCESS || words[6] != 0;
  }));
  EXPECT_EQ(words[6], 1u);

  std::atomic<bool> returned{false};
  // Starts as a value other than success, so the final check cannot pass unless the waiter stored
  // its answer.
  std::atomic<MvxErrorCode> answer{0xFFFFFFFFu};
  std::thread waiter([&] {
    std::uint32_t w[32] = {};
    answer = Mvx_CYLCheckEvent(dev_, w, 32, 0xFFFFFFFFu);
    // Set after the answer, so whoever sees true also sees the stored result.
    returned = true;
  });
  // The done bit was fetched above, so nothing is left to end this check early. It must still be
  // blocked when the cancel is sent.
  EXPECT_FALSE(WaitUntil([&] { return returned.load(); }, 100));
  ASSERT_EQ(Mvx_CancelCheckEvent(dev_), MVX_SUCCESS);
  EXPECT_TRUE(WaitUntil([&] { return returned.load(); }));
  waiter.join();
  // A cancelled check reports success, so the return code alone does not tell a caller that an
  // event arrived.
  EXPECT_EQ(answer.load(), MVX_SUCCESS);
}

TEST_F(CylinderCard, DeviceIoThroughTheExports) {
  ASSERT_EQ(Mvx_DaqDoSetByte(dev_, 2, 0x5C), MVX_SUCCESS);
  std::uint8_t v = 0;
  // The read-back is polled because the written byte need not be visible as soon as the set call
  // returns.
  EXPECT_TRUE(WaitUntil([&] { return Mvx_DaqDoGetByte(dev_, 2, &v) == MVX_SUCCESS && v == 0x5C; }));
  // Byte 2 fills bits 16 to 23, so 0x5C becomes 0x5C0000 and the other three bytes stay zero.
  EXPECT_EQ(simcard::fw::AtomicLoad(card_.ctx().shared_block->do_word), 0x5C0000u);
  EXPECT_EQ(Mvx_DaqDoSetByte(dev_, 4, 1), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_DaqDiGetByte(dev_, 4, &v), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_DaqDiGetByte(dev_, 0, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_DaqDiGetByte(dev_, 1, &v), MVX_SUCCESS);
  // v still held 0x5C from the output read, so zero here shows that the input call wrote it.
  EXPECT_EQ(v, 0u);
  // This model counts no input or output bits (properties 50 and 51).
  EXPECT_EQ(Mvx_DaqDoSetBit(dev_, 0, 1), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_DaqDiGetBit(dev_, 0, &v), MVX_ERR_INVALID_INPUT_PARAM);

  std::uint16_t raw = 0;
  EXPECT_EQ(Mvx_DaqAiGetRawData(dev_, 1, &raw), MVX_SUCCESS);
  EXPECT_EQ(raw, 296u);
  EXPECT_EQ(Mvx_DaqAiGetRawData(dev_, 2, &raw), MVX_ERR_INVALID_INPUT_PARAM);
  float f = 0.0f;
  // The raw read of this same channel succeeded above, so only the conversion to volts is refused.
  EXPECT_EQ(Mvx_DaqAiGetVoltData(dev_, 1, &f), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);  // no range on this card
  EXPECT_EQ(Mvx_DaqAiGetCurrData(dev_, 1, &f), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_DaqAiGetRawData(nullptr, 1, &raw), MVX_ERR_INVALID_HANDLE);
}

class NoIoCard : public OpenedCardTest {
 protected:
  NoIoCard() : OpenedCardTest(0xAA000000, {}) {}  // VRN-9681: no digital or analog I/O
};

TEST_F(NoIoCard, EveryDeviceIoExportAnswersNotSupported) {
  std::uint8_t b = 0;
  std::uint16_t raw = 0;
  float f = 0.0f;
  EXPECT_EQ(Mvx_DaqDiGetByte(dev_, 0, &b), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  // Byte 9 would be out of range as well, so this answer shows that support is checked before the
  // index.
  EXPECT_EQ(Mvx_DaqDoSetByte(dev_, 9, 0), MVX_ERR_FUNCTION_NOT_SUPPORTED);  // before the range
  EXPECT_EQ(Mvx_DaqDoGetBit(dev_, 0, &b), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_DaqDiSetBit(dev_, 0, 1), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_DaqAiGetRawData(dev_, 0, &raw), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_DaqAiGetVoltData(dev_, 0, &f), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_DaqAiGetCurrData(dev_, 0, &f), MVX_ERR_FUNCTION_NOT_SUPPORTED);
}

}  // namespace
