/*
 * Pins down the register model's addressing, bit layouts and code tables by writing through its
 * setters and comparing the raw words that result. Every test builds its own AsicRegisterMap, so
 * nothing carries over from one test to another, but within a test the steps often build on
 * earlier ones and their order matters. Data is checked both ways: outward from a status block
 * through OutputPulses into registers, and inward from registers through ReadBackAxis and
 * ReadBackDevice into status blocks. Expected values are mostly literal numbers, so a changed
 * layout fails here even if the setters and getters still agree with each other.
 */
#include "simcard/firmware/register_model.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace simcard::fw;

TEST(RegisterModel, AddressingOfAxisFive) {
  AsicRegisterMap m;
  AxisStatusBlock st{};
  st.cycle_pulses = 3;
  st.direction = 1;
  m.OutputPulses(5, st);
  EXPECT_EQ(AsicRegisterMap::AxisAddress(5, reg::kCyclePulses), 0x20100604u);
  // The pair's low half is at 0x618 and its high half two addresses up at 0x61A, which is why the
  // reads below expect 3 and then 0.
  EXPECT_EQ(AsicRegisterMap::PairLowAddress(5, reg::kOutputCounter), 0x20100618u);
  EXPECT_EQ(m.Read(0x20100604), 3);
  EXPECT_EQ(m.Read(0x20100618), 3);
  EXPECT_EQ(m.Read(0x2010061A), 0);
  EXPECT_EQ(st.output_counter, 3);
  // Chip 0's registers of the same slot are untouched.
  EXPECT_EQ(m.Read(0x20100204), 0);
}

// The pulse register holds a magnitude, with bit 15 set for any direction that is not positive,
// while the counter moves by magnitude times direction. With -7 pulses, direction -1 and a counter
// of 100, the register gets 0x8007 and the counter goes to 93; the sign of the count itself plays
// no part.
TEST(RegisterModel, PulseOutputCases) {
  struct Case {
    std::int16_t pulses;
    std::int8_t direction;
    std::int32_t counter_before;
    std::uint16_t pulse_register;
    std::int32_t counter_after;
  };
  const Case cases[] = {
      {7, -1, 0, 0x8007, -7},               // backward
      {-7, -1, 100, 0x8007, 93},            // magnitude of a negative count
      {1, 1, 0x0000FFFF, 1, 0x00010000},    // carry into the high half
      {-1, -1, 0x00010000, 0x8001, 0xFFFF}, // borrow from the high half
      {12, 0, 50, 0x800C, 50},              // direction 0: bit 15, nothing added
      {0, 1, 9, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pulses << " dir " << int{c.direction});
    AsicRegisterMap m;
    m.SetOutputCounter(2, c.counter_before);
    AxisStatusBlock st{};
    st.cycle_pulses = c.pulses;
    st.direction = c.direction;
    m.OutputPulses(2, st);
    EXPECT_EQ(m.ReadAxis(2, reg::kCyclePulses), c.pulse_register);
    EXPECT_EQ(m.OutputCounter(2), c.counter_after);
    // The block started zeroed while the map's counter was seeded, so this passes only if the
    // block receives the map's total and not a sum of its own.
    EXPECT_EQ(st.output_counter, c.counter_after);
  }
}

TEST(RegisterModel, UnknownAddressesReadZeroAndOthersKeepTheirValue) {
  AsicRegisterMap m;
  EXPECT_EQ(m.Read(0x20100800), 0);
  EXPECT_EQ(m.Read(AsicRegisterMap::kAbsoluteRegister), 0);
  m.Write(0x21000300, 0x55);  // outside both chips (a cylinder output can name it)
  EXPECT_EQ(m.Read(0x21000300), 0x55);
  m.Write(0x20100001, 9);  // odd addresses are registers of their own
  EXPECT_EQ(m.Read(0x20100001), 9);
  // The write to the odd address just above must not show here, as it would if the two addresses
  // shared bytes of one word.
  EXPECT_EQ(m.Read(0x20100000), 0);
  m.WriteAxis(7, reg::kSyncMask, 0x80);
  // Build clears what was written before it, including the address outside both chips.
  m.Build();
  EXPECT_EQ(m.ReadAxis(7, reg::kSyncMask), 0);
  EXPECT_EQ(m.Read(0x21000300), 0);
}

TEST(RegisterModel, PairsAndFields) {
  AsicRegisterMap m;
  m.WritePair(6, reg::kSwNegLimit, -10000000);
  EXPECT_EQ(m.ReadPair(6, reg::kSwNegLimit), -10000000);
  // As unsigned, -10000000 is 0xFF676980, so the low register holds 0x6980 and the high one
  // 0xFF67.
  const auto u = static_cast<std::uint32_t>(-10000000);
  EXPECT_EQ(m.Read(AsicRegisterMap::PairLowAddress(6, reg::kSwNegLimit)), u & 0xFFFF);
  EXPECT_EQ(m.Read(AsicRegisterMap::PairLowAddress(6, reg::kSwNegLimit) + 2), u >> 16);

  const std::uint32_t addr = AsicRegisterMap::ChipAddress(0, reg::kLatchBufSource);
  m.Write(addr, 0xFFFF);
  // Both bit bounds are inclusive: bits 4 to 6 of 0xFFFF are cleared to give 0xFF8F, then 5 << 4 =
  // 0x50 is put in, giving 0xFFDF. A refused write must leave the whole word as it was, which the
  // last read of this test checks.
  EXPECT_TRUE(m.WriteField(addr, 4, 6, 5));
  EXPECT_EQ(m.Read(addr), 0xFFDF);
  EXPECT_EQ(m.ReadField(addr, 4, 6), 5);
  EXPECT_FALSE(m.WriteField(addr, 4, 6, 8));   // wider than the field
  EXPECT_FALSE(m.WriteField(addr, 6, 4, 1));   // bad range
  EXPECT_FALSE(m.WriteField(addr, 14, 16, 1)); // beyond bit 15
  EXPECT_EQ(m.Read(addr), 0xFFDF);
}

TEST(RegisterModel, FilterTimeAboveThreeIsRefusedAndChangesNothing) {
  AsicRegisterMap m;
  EXPECT_TRUE(m.SetFilterTime(5, 2, 3));
  EXPECT_EQ(m.FilterTime(5, 2), 3);
  // Index 2 starts at bit 4, so a time takes two bits. A value of 4 would need a third and spill
  // into bit 6, hence the limit of 3.
  EXPECT_EQ(m.ReadChip(5, reg::kFilterTimeFirst + 4), 3u << 4);
  EXPECT_FALSE(m.SetFilterTime(5, 2, 4));
  EXPECT_EQ(m.ReadChip(5, reg::kFilterTimeFirst + 4), 3u << 4);
  EXPECT_FALSE(m.SetFilterTime(5, 11, 1));
}

TEST(RegisterModel, CodeTables) {
  const std::uint16_t in_modes[] = {4, 5, 6, 1, 0};
  for (std::uint32_t v = 0; v < 5; ++v) EXPECT_EQ(AsicRegisterMap::PulseInModeCode(v), in_modes[v]);
  const std::uint16_t selects[] = {0, 2, 1, 0};
  for (std::uint32_t v = 0; v < 4; ++v) EXPECT_EQ(AsicRegisterMap::ExtPulseSelectCode(v), selects[v]);
  const std::uint16_t freqs[] = {47, 22, 9, 3, 22};
  for (std::uint32_t v = 0; v < 5; ++v) EXPECT_EQ(AsicRegisterMap::PulseInMaxFreqCode(v), freqs[v]);
  const std::uint16_t widths[] = {250, 500, 1000, 2500, 5000, 10000, 25000, 50000, 0};
  for (std::uint32_t v = 0; v < 9; ++v) EXPECT_EQ(AsicRegisterMap::CmpPulseWidthCode(v), widths[v]);
  // Modes 1, 16 and 32 all give code 0, so the code alone cannot tell them apart; for mode 32 the
  // separate flag register checked below is set as well.
  const std::uint32_t out_modes[][2] = {{1, 0}, {2, 1}, {4, 3}, {8, 2}, {16, 0}, {32, 0}};
  for (const auto& mc : out_modes) EXPECT_EQ(AsicRegisterMap::PulseOutModeCode(mc[0]), mc[1]);

  AsicRegisterMap m;
  m.SetPulseOutReverse(1, true);
  m.SetPulseOutMode(1, 4);
  // The reverse setting is bit 2 and the mode code sits below it. Setting a mode must keep the
  // reverse bit, so mode 32 (code 0) later leaves 0x4 and not 0.
  EXPECT_EQ(m.ReadAxis(1, reg::kPulseOutMode), 0x4 | 3);
  EXPECT_EQ(m.ReadAxis(1, reg::kPulseOutModeFlag), 0);
  m.SetPulseOutMode(1, 32);
  EXPECT_EQ(m.ReadAxis(1, reg::kPulseOutMode), 0x4);
  EXPECT_EQ(m.ReadAxis(1, reg::kPulseOutModeFlag), 1);
  m.SetPulseInLogic(1, 1);
  EXPECT_EQ(m.ReadAxis(1, reg::kPulseInLogic), 16);
}

TEST(RegisterModel, SlotBitShapes) {
  AsicRegisterMap m;
  // Logic at bit 8 + s, set for logic 0; other values leave it.
  m.SetErcLogic(6, 0);
  // Axis 6 is slot 2 of its chip (6 mod 4), which puts its logic at bit 8 + 2 = 10.
  EXPECT_EQ(m.ReadChip(6, reg::kErcLogic), 1u << 10);
  m.SetErcLogic(6, 2);
  EXPECT_EQ(m.ReadChip(6, reg::kErcLogic), 1u << 10);
  m.SetErcLogic(6, 1);
  EXPECT_EQ(m.ReadChip(6, reg::kErcLogic), 0);
  m.SetCmpMethod(3, 1);
  m.SetCmpSource(3, 0);
  // The two settings have opposite senses: method 1 sets bit 8 + 3, while source 0 sets bit 3.
  EXPECT_EQ(m.ReadChip(3, reg::kCmpSourceMethod), (1u << 11) | (1u << 3));
  // Paired enable and select.
  m.SetPairedSlotBits(1, reg::kErcOutput, reg::kErcFuncEnable, 0, 0);
  EXPECT_TRUE(m.SlotBit(1, reg::kErcOutput, 0));
  EXPECT_FALSE(m.SlotBit(1, reg::kErcFuncEnable, 0));
  // The last argument picks which register of the pair holds the bit. Switching from 0 to 1 must
  // also clear the bit the first call set.
  m.SetPairedSlotBits(1, reg::kErcOutput, reg::kErcFuncEnable, 0, 1);
  EXPECT_FALSE(m.SlotBit(1, reg::kErcOutput, 0));
  EXPECT_TRUE(m.SlotBit(1, reg::kErcFuncEnable, 0));
  // Strobes end at 0; IN4 and IN5 logic at 2s and 2s + 1.
  m.StrobeLatchReset(2);
  EXPECT_EQ(m.ReadChip(2, reg::kLatchReset), 0);
  m.SetIn4StopLogic(2, true);
  m.SetIn5StopLogic(3, true);
  // Axes 2 and 3 share a chip with axis 0, so both bits are read through it: 2 * 2 = 4 for IN4 and
  // 2 * 3 + 1 = 7 for IN5.
  EXPECT_EQ(m.ReadChip(0, reg::kIn45StopLogic), (1u << 4) | (1u << 7));
  // Both enable registers move together; reaction bit set for value 0.
  m.SetEnableBits(0, 0x400, true);
  EXPECT_EQ(m.ReadAxis(0, reg::kEnableA), 0x400);
  EXPECT_EQ(m.ReadAxis(0, reg::kEnableB), 0x400);
  m.SetReactionBits(0, 0x4, 0);
  EXPECT_EQ(m.ReadAxis(0, reg::kReactionBits), 0x4);
  m.SetReactionBits(0, 0x4, 1);
  EXPECT_EQ(m.ReadAxis(0, reg::kReactionBits), 0);
  // Counters loaded through their presets.
  m.LoadOutputCounter(4, 1234);
  EXPECT_EQ(m.OutputCounter(4), 1234);
  // The preset keeps its value after the load, while the load register is back at 0.
  EXPECT_EQ(m.ReadPair(4, reg::kCommandPreset), 1234);
  EXPECT_EQ(m.ReadAxis(4, reg::kCommandPresetLoad), 0);
  // Wider than 16 bits, so a width cut to one register would read back as 0x2345.
  m.SetCmpPulseWidthEx(4, 0x12345);
  EXPECT_EQ(m.CmpPulseWidthEx(4), 0x12345u);
}

constexpr std::uint32_t kAllEnables = axenable::kAlarm | axenable::kLimits | axenable::kLatch | axenable::kInPosition |
                                      axenable::kCamDo | axenable::kCompare;

TEST(RegisterModel, MotionIoWordFromTheStatusRegister) {
  struct Case {
    std::uint16_t status_bit;
    std::uint32_t io_bit;
  };
  const Case cases[] = {{axst::kBit0, mio::kBit0},           {axst::kAlarm, mio::kAlarm},
                        {axst::kPosLimit, mio::kPosLimit},   {axst::kNegLimit, mio::kNegLimit},
                        {axst::kHome, mio::kHome},           {axst::kEmergency, mio::kEmergency},
                        {axst::kIndex, mio::kIndex},           {axst::kLatch, mio::kLatch},
                        {axst::kInPosition, mio::kInPosition}, {axst::kBit5, mio::kBit16},
                        {axst::kBit6, mio::kBit17}};
  for (const Case& c : cases) {
    // A new map for each row keeps status bits from piling up, so the word must equal one bit
    // exactly.
    AsicRegisterMap m;
    m.SetAxisStatusBits(6, c.status_bit, true);
    EXPECT_EQ(m.MotionIoWord(6, 1), c.io_bit) << c.status_bit;
    EXPECT_EQ(m.MotionIoWord(6, -1), c.io_bit | mio::kBackward) << c.status_bit;
  }
  AsicRegisterMap m;
  m.SetErcOutput(6, true);
  m.SetReg278(6, true);
  EXPECT_EQ(m.MotionIoWord(6, 1), mio::kErcOutput | mio::kBit14);
  // Compare and CAM-DO outputs through their logic bits.
  AsicRegisterMap o;
  o.SetCompareOutput(1, true);
  EXPECT_EQ(o.MotionIoWord(1, 1), mio::kCompareOutput);
  o.SetCmpPulseLogic(1, 0);  // inverted
  EXPECT_EQ(o.MotionIoWord(1, 1), 0u);
  // The CAM-DO output was never switched on: logic true inverts it, so an idle output reads as on.
  // The compare bit stays off because its logic is still inverted.
  o.SetCamDoLogic(1, true);
  EXPECT_EQ(o.MotionIoWord(1, 1), mio::kCamDoOutput);
}

TEST(RegisterModel, ReadBackMasksByTheEnableBits) {
  AsicRegisterMap m;
  m.SetAxisStatusBits(3, axst::kAlarm | axst::kPosLimit | axst::kNegLimit | axst::kInPosition | axst::kLatch |
                             axst::kHome, true);
  m.SetCompareOutput(3, true);
  m.SetCamDoOutput(3, true);
  // Both logics are set to the non-inverted sense, so the outputs switched on above read as on
  // before masking.
  m.SetCamDoLogic(3, false);
  m.SetCmpPulseLogic(3, 1);
  const std::uint32_t masked_bits = mio::kAlarm | mio::kPosLimit | mio::kNegLimit | mio::kInPosition | mio::kLatch |
                                    mio::kCompareOutput | mio::kCamDoOutput;
  struct Case {
    std::uint32_t enables;
    std::uint32_t expect_masked;
  };
  const Case cases[] = {{0, 0},
                        {kAllEnables, masked_bits},
                        {axenable::kAlarm, mio::kAlarm},
                        {axenable::kLimits, mio::kPosLimit | mio::kNegLimit},
                        {axenable::kInPosition, mio::kInPosition},
                        {axenable::kLatch, mio::kLatch},
                        {axenable::kCamDo, mio::kCamDoOutput},
                        {axenable::kCompare, mio::kCompareOutput}};
  for (const Case& c : cases) {
    AxisStatusBlock st{};
    st.direction = 1;
    m.ReadBackAxis(3, st, AxisReadBackSettings{0, c.enables, 0});
    // Home was raised too but has no enable of its own, so it comes through in every row, even
    // with all enables off.
    EXPECT_EQ(st.motion_io, c.expect_masked | mio::kHome) << c.enables;
  }
}

TEST(RegisterModel, AxisOutputByte) {
  AsicRegisterMap m;
  m.SetCamDoOutput(0, true);
  m.SetCompareOutput(0, true);
  m.SetReg278(0, true);
  m.SetGeneralOutput(0, true);
  EXPECT_EQ(m.AxisOutputByte(0, {0, 0, 0}), 0xF);
  // Enabling works the other way round from the motion I/O word: with kCamDo enabled, bit 0 drops
  // out of this byte although the output is on. The compare enable does the same to bit 1, and a
  // nonzero third setting to bit 3.
  EXPECT_EQ(m.AxisOutputByte(0, {0, axenable::kCamDo, 0}), 0xE);
  EXPECT_EQ(m.AxisOutputByte(0, {0, axenable::kCompare, 0}), 0xD);
  EXPECT_EQ(m.AxisOutputByte(0, {0, 0, 1}), 0x7);
  EXPECT_EQ(m.AxisOutputByte(1, {0, 0, 0}), 0);
}

TEST(RegisterModel, FeedbackReadBackTracksChangeDirectionAndModulo) {
  AsicRegisterMap m;
  AxisStatusBlock st{};
  st.direction = 1;
  const AxisReadBackSettings s{1000, 0, 0};
  struct Step {
    std::int32_t counter;
    std::int16_t change;
    std::int8_t direction;
    std::int32_t modulo;
  };
  // The rows run in order on one status block, since each change is the counter minus the previous
  // row's. A change of 0 keeps the last direction. The last row moves by 65541 - (-1) = 65542,
  // which wraps to 6 in the 16-bit change, while the position stays whole. The modulo keeps the
  // sign of the position: -1 gives -1, not 999.
  const Step steps[] = {{2500, 2500, 1, 500}, {2400, -100, -1, 400}, {2400, 0, -1, 400},
                        {-1, -2401, -1, -1},  {0x10005, 6, 1, 0x10005 % 1000}};
  for (const Step& step : steps) {
    m.SetFeedbackCounter(7, step.counter);
    m.ReadBackAxis(7, st, s);
    EXPECT_EQ(st.actual_position, step.counter);
    EXPECT_EQ(st.prev_actual_position, step.counter);
    EXPECT_EQ(st.actual_change, step.change) << step.counter;
    EXPECT_EQ(st.feedback_direction, step.direction) << step.counter;
    EXPECT_EQ(st.actual_position_mod, step.modulo) << step.counter;
  }
  // A modulus of 0 returns the position unchanged instead of dividing by zero.
  EXPECT_EQ(ModuloPosition(-7, 0), -7);
  // INT32_MIN % -1 overflows in C++, so this pair needs handling of its own to give 0.
  EXPECT_EQ(ModuloPosition(INT32_MIN, -1), 0);

  DeviceStatusBlock dev{};
  m.SetExtPulseCounter(-3);
  m.ReadBackDevice(dev);
  EXPECT_EQ(dev.actual_position, -3);
  EXPECT_EQ(dev.actual_change, -3);
  EXPECT_EQ(dev.feedback_direction, -1);
}

}  // namespace
