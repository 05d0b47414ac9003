/*
 * Keeps the pulse generator's registers as plain memory and turns axis-level requests into reads
 * and writes of whole registers, single bits and bit fields. Accesses end in Read or Write, which
 * look first in the array covering both chips and then in a short list searched by address. The
 * map does not react to a write, so each method carries out all the effects of its request itself.
 * Once per cycle, ReadBackAxis fills an axis's status block from counters and status, and
 * OutputPulses sends that block's pulse count and direction back into the registers. Bit changes
 * read, modify and write back without a lock, so callers must not change registers concurrently.
 */
#include "simcard/firmware/register_model.h"

namespace simcard::fw {

// The remainder keeps the sign of p: -7 with range 5 gives -2, not 3.
std::int32_t ModuloPosition(std::int32_t p, std::int32_t range) {
  if (range == 0) return p;
  if (range == -1) return 0;  // INT32_MIN % -1 would trap
  return p % range;
}

void AsicRegisterMap::Build() {
  window_.fill(0);
  other_count_ = 0;
  // Entering this register first reserves its place, so later writes to it succeed even when the
  // list is full.
  other_[other_count_++] = Other{kAbsoluteRegister, 0};
}

std::uint16_t* AsicRegisterMap::WindowSlot(std::uint32_t address) {
  // Odd addresses are turned away because the division by 2 would map them onto the even register
  // below.
  if (address < kChipBase || (address & 1u) != 0) return nullptr;
  const std::uint32_t index = (address - kChipBase) / 2;
  // The array holds 1024 registers, 512 per chip. Address 0x20100402 gives index 513, the second
  // register of chip 1.
  return index < window_.size() ? &window_[index] : nullptr;
}

const std::uint16_t* AsicRegisterMap::WindowSlot(std::uint32_t address) const {
  return const_cast<AsicRegisterMap*>(this)->WindowSlot(address);
}

std::uint16_t AsicRegisterMap::Read(std::uint32_t address) const {
  if (const std::uint16_t* slot = WindowSlot(address)) return *slot;
  for (std::size_t i = 0; i < other_count_; ++i)
    if (other_[i].address == address) return other_[i].value;
  return 0;
}

void AsicRegisterMap::Write(std::uint32_t address, std::uint16_t value) {
  if (std::uint16_t* slot = WindowSlot(address)) {
    *slot = value;
    return;
  }
  // An address already listed is updated in place, so it never takes a second entry and Read can
  // stop at the first match.
  for (std::size_t i = 0; i < other_count_; ++i) {
    if (other_[i].address == address) {
      other_[i].value = value;
      return;
    }
  }
  // A full table keeps what it holds; such an address then reads as 0.
  if (other_count_ < other_.size()) other_[other_count_++] = Other{address, value};
}

std::int32_t AsicRegisterMap::ReadPairAt(std::uint32_t low_address) const {
  // Going through unsigned keeps the shift and the sign bit well defined: halves 0xFFFF and 0xFFFE
  // give -2.
  const std::uint32_t v = (static_cast<std::uint32_t>(Read(low_address + 2)) << 16) | Read(low_address);
  return static_cast<std::int32_t>(v);
}

void AsicRegisterMap::WritePairAt(std::uint32_t low_address, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  Write(low_address + 2, static_cast<std::uint16_t>(u >> 16));
  Write(low_address, static_cast<std::uint16_t>(u & 0xFFFF));
}

void AsicRegisterMap::SetAxisBits(int axis, std::uint32_t off, std::uint16_t mask, bool on) {
  const std::uint16_t v = ReadAxis(axis, off);
  WriteAxis(axis, off, static_cast<std::uint16_t>(on ? (v | mask) : (v & ~mask)));
}

void AsicRegisterMap::SetSlotBit(int axis, std::uint32_t off, int bit_base, bool on) {
  // Axis 6 with bit_base 8 is slot 2 of chip 1, so the mask is 0x400. The sum must stay within 15,
  // or the cast leaves an empty mask and nothing changes. A caller may add the slot to bit_base to
  // space its bits two apart, as SetIn4StopLogic does.
  const auto mask = static_cast<std::uint16_t>(1u << (bit_base + Slot(axis)));
  const std::uint16_t v = ReadChip(axis, off);
  WriteChip(axis, off, static_cast<std::uint16_t>(on ? (v | mask) : (v & ~mask)));
}

bool AsicRegisterMap::SlotBit(int axis, std::uint32_t off, int bit_base) const {
  return ((ReadChip(axis, off) >> (bit_base + Slot(axis))) & 1u) != 0;
}

void AsicRegisterMap::SetSlotBitFromValue(int axis, std::uint32_t off, int bit_base, std::uint32_t value,
                                          bool set_for_zero) {
  if (value > 1) return;
  // The comparison covers both polarities: with set_for_zero false, value 0 clears the bit and
  // value 1 sets it.
  SetSlotBit(axis, off, bit_base, (value == 0) == set_for_zero);
}

void AsicRegisterMap::SetPairedSlotBits(int axis, std::uint32_t first_off, std::uint32_t second_off,
                                        int bit_base, std::uint32_t value) {
  if (value > 1) return;
  SetSlotBit(axis, first_off, bit_base, value == 0);
  SetSlotBit(axis, second_off, bit_base, value != 0);
}

void AsicRegisterMap::StrobeAxis(int axis, std::uint32_t off) {
  // The whole register is overwritten and ends at 0, whereas StrobeSlot keeps the other bits of
  // its shared register.
  WriteAxis(axis, off, 1);
  WriteAxis(axis, off, 0);
}

void AsicRegisterMap::StrobeSlot(int axis, std::uint32_t off) {
  SetSlotBit(axis, off, 0, true);
  SetSlotBit(axis, off, 0, false);
}

// All checks come before the write, so a refused call leaves the register as it was. For bits 4 to
// 6 and value 5, limit is 7, mask is 0x70 and 0x50 is merged in.
bool AsicRegisterMap::WriteField(std::uint32_t address, int first_bit, int last_bit, std::uint32_t value) {
  if (first_bit < 0 || last_bit > 15 || last_bit < first_bit) return false;
  const int width = last_bit - first_bit + 1;
  const std::uint32_t limit = (1u << width) - 1;
  if (value > limit) return false;
  const std::uint32_t mask = limit << first_bit;
  const std::uint32_t v = (Read(address) & ~mask) | (value << first_bit);
  Write(address, static_cast<std::uint16_t>(v));
  return true;
}

std::uint16_t AsicRegisterMap::ReadField(std::uint32_t address, int first_bit, int last_bit) const {
  // An impossible bit range also answers 0, which a caller cannot tell from a field holding 0.
  if (first_bit < 0 || last_bit > 15 || last_bit < first_bit) return 0;
  const int width = last_bit - first_bit + 1;
  return static_cast<std::uint16_t>((Read(address) >> first_bit) & ((1u << width) - 1));
}

std::uint16_t AsicRegisterMap::PulseInModeCode(std::uint32_t mode) {
  static constexpr std::uint16_t kCodes[] = {4, 5, 6, 1};
  return mode < 4 ? kCodes[mode] : 0;
}

std::uint16_t AsicRegisterMap::ExtPulseSelectCode(std::uint32_t sel) {
  static constexpr std::uint16_t kCodes[] = {0, 2, 1};
  return sel < 3 ? kCodes[sel] : 0;
}

std::uint16_t AsicRegisterMap::PulseInMaxFreqCode(std::uint32_t v) {
  static constexpr std::uint16_t kCodes[] = {47, 22, 9, 3};
  // Values past the table get 22, the code of v = 1, rather than 0 as in the other tables.
  return v < 4 ? kCodes[v] : 22;
}

std::uint16_t AsicRegisterMap::CmpPulseWidthCode(std::uint32_t v) {
  static constexpr std::uint16_t kCodes[] = {250, 500, 1000, 2500, 5000, 10000, 25000, 50000};
  return v < 8 ? kCodes[v] : 0;
}

std::uint16_t AsicRegisterMap::PulseOutModeCode(std::uint32_t mode) {
  switch (mode) {
    case 2: return 1;
    case 4: return 3;
    case 8: return 2;
    default: return 0;
  }
}

void AsicRegisterMap::LoadFeedbackCounter(int axis, std::int32_t v) {
  WritePair(axis, reg::kFeedbackPreset, v);
  // The strobe copies nothing in this map, so without this direct write the counter would keep its
  // old value.
  WritePair(axis, reg::kFeedbackCounter, v);
  StrobeAxis(axis, reg::kFeedbackPresetLoad);
}

void AsicRegisterMap::LoadOutputCounter(int axis, std::int32_t v) {
  WritePair(axis, reg::kCommandPreset, v);
  WritePair(axis, reg::kOutputCounter, v);
  StrobeAxis(axis, reg::kCommandPresetLoad);
}

void AsicRegisterMap::SetPulseOutMode(int axis, std::uint32_t mode) {
  // Modes 16 and 32 have no code of their own in PulseOutModeCode; this flag sets them apart from
  // the other modes that yield 0.
  WriteAxis(axis, reg::kPulseOutModeFlag, (mode == 16 || mode == 32) ? 1 : 0);
  const std::uint16_t v = ReadAxis(axis, reg::kPulseOutMode);
  // Only the two code bits are replaced, so the reverse bit 0x4 set by SetPulseOutReverse survives
  // a mode change.
  WriteAxis(axis, reg::kPulseOutMode, static_cast<std::uint16_t>((v & ~0x3u) | PulseOutModeCode(mode)));
}

void AsicRegisterMap::SetEnableBits(int axis, std::uint16_t mask, bool on) {
  SetAxisBits(axis, reg::kEnableA, mask, on);
  SetAxisBits(axis, reg::kEnableB, mask, on);
}

void AsicRegisterMap::SetReactionBits(int axis, std::uint16_t mask, std::uint32_t reaction) {
  // Values above 1 leave the present reaction untouched.
  if (reaction > 1) return;
  SetAxisBits(axis, reg::kReactionBits, mask, reaction == 0);
}

void AsicRegisterMap::SetLatchedPositions(int axis, std::int32_t pos) {
  WritePair(axis, reg::kLatchedPosition1, pos);
  WritePair(axis, reg::kLatchedPosition2, pos);
}

bool AsicRegisterMap::SetLatchBufferSource(int axis, std::uint32_t src) {
  // Each slot owns four bits but uses the lower three: slot 3 has bits 12 to 14. Sources above 7
  // are refused by WriteField.
  const int b = 4 * Slot(axis);
  return WriteField(ChipAddress(axis, reg::kLatchBufSource), b, b + 2, src);
}

bool AsicRegisterMap::SetLatchBufferEdge(int axis, std::uint32_t edge) {
  const int b = 2 * Slot(axis);
  return WriteField(ChipAddress(axis, reg::kLatchBufEdge), b, b + 1, edge);
}

namespace {
// (0x19E - 0x18A) / 2 + 1 = 11 registers, hence inputs 0 to 10.
constexpr int kFilterInputs = static_cast<int>((reg::kFilterTimeLast - reg::kFilterTimeFirst) / 2 + 1);
}

bool AsicRegisterMap::SetFilterTime(int axis, int input, std::uint32_t v) {
  if (input < 0 || input >= kFilterInputs) return false;
  const int b = 4 * Slot(axis);
  // Axis 5, input 3 lands in chip 1 at 0x20100590, bits 4 and 5. The input selects the register
  // and the slot selects the bits, so times above 3 are refused.
  return WriteField(ChipAddress(axis, reg::kFilterTimeFirst + 2u * static_cast<std::uint32_t>(input)), b, b + 1, v);
}

std::uint16_t AsicRegisterMap::FilterTime(int axis, int input) const {
  if (input < 0 || input >= kFilterInputs) return 0;
  const int b = 4 * Slot(axis);
  return ReadField(ChipAddress(axis, reg::kFilterTimeFirst + 2u * static_cast<std::uint32_t>(input)), b, b + 1);
}

void AsicRegisterMap::SetCmpPulseMode(int axis, std::uint32_t v) {
  // Only the lowest bit of v counts, so 2 acts like 0. The bit at 8 + s is set on each call,
  // whatever v is.
  SetSlotBit(axis, reg::kCmpPulseMode, 0, (v & 1u) != 0);
  SetSlotBit(axis, reg::kCmpPulseMode, 8, true);
}

void AsicRegisterMap::SetCmpPulseWidthEx(int axis, std::uint32_t v) {
  WriteAxis(axis, reg::kCmpPulseWidthHigh, static_cast<std::uint16_t>(v >> 16));
  // This register is also the one SetCmpPulseWidth writes its code to, so the later of the two
  // calls decides the low half.
  WriteAxis(axis, reg::kCmpPulseWidth, static_cast<std::uint16_t>(v & 0xFFFF));
}

std::uint32_t AsicRegisterMap::CmpPulseWidthEx(int axis) const {
  return (static_cast<std::uint32_t>(ReadAxis(axis, reg::kCmpPulseWidthHigh)) << 16) |
         ReadAxis(axis, reg::kCmpPulseWidth);
}

void AsicRegisterMap::ClearOutputFunctionEnables(int axis) {
  SetSlotBit(axis, reg::kCamDoFuncEnable, 0, false);
  SetSlotBit(axis, reg::kCmpFuncEnable, 0, false);
  SetSlotBit(axis, reg::kErcFuncEnable, 0, false);
}

void AsicRegisterMap::SetDeviceSwitch(int bit, bool on) {
  if (bit < 0 || bit > 1) return;
  const std::uint16_t mask = static_cast<std::uint16_t>(1u << bit);
  const std::uint16_t v = ReadDevice(reg::kDeviceSwitches);
  WriteDevice(reg::kDeviceSwitches, static_cast<std::uint16_t>(on ? (v | mask) : (v & ~mask)));
}

// Gathers raw levels without looking at the enable word; ReadBackAxis masks the switched-off
// functions afterwards. Bits 7, 10, 12, 15 and those above 19 stay 0.
std::uint32_t AsicRegisterMap::MotionIoWord(int axis, std::int8_t direction) const {
  const std::uint32_t st = AxisStatus(axis);
  auto bit = [](std::uint32_t v, int n) { return (v >> n) & 1u; };
  std::uint32_t w = 0;
  w |= bit(st, 0) << 0;
  w |= bit(st, 2) << 1;
  w |= bit(st, 3) << 2;
  w |= bit(st, 4) << 3;
  w |= bit(st, 7) << 4;
  w |= (direction != 1 ? 1u : 0u) << 5;
  w |= bit(st, 11) << 6;
  w |= (SlotBit(axis, reg::kErcOutput, 0) ? 1u : 0u) << 8;
  w |= bit(st, 8) << 9;
  w |= bit(st, 9) << 11;
  w |= bit(st, 1) << 13;
  w |= (SlotBit(axis, reg::kReg278, 8) ? 1u : 0u) << 14;
  w |= bit(st, 5) << 16;
  w |= bit(st, 6) << 17;
  // The inequality acts as an exclusive or: a set logic bit inverts the reported level, so an
  // output that is on then reads as 0. CAM-DO below works the same way.
  const bool cmp = SlotBit(axis, reg::kCompareOutput, 0) != SlotBit(axis, reg::kCmpPulseLogic, 8);
  const bool camdo = SlotBit(axis, reg::kCamDoOutput, 0) != SlotBit(axis, reg::kCamDoLogic, 8);
  w |= (cmp ? 1u : 0u) << 18;
  w |= (camdo ? 1u : 0u) << 19;
  return w;
}

// CAM-DO and compare levels appear here only while their function is disabled; ReadBackAxis keeps
// them in the motion I/O word only while it is enabled. The levels here are not inverted by the
// logic bits.
std::uint8_t AsicRegisterMap::AxisOutputByte(int axis, const AxisReadBackSettings& s) const {
  std::uint8_t b = 0;
  if ((s.enable_word & axenable::kCamDo) == 0 && SlotBit(axis, reg::kCamDoOutput, 0)) b |= 0x1;
  if ((s.enable_word & axenable::kCompare) == 0 && SlotBit(axis, reg::kCompareOutput, 0)) b |= 0x2;
  if (SlotBit(axis, reg::kReg278, 8)) b |= 0x4;
  if (s.special_output != 1 && SlotBit(axis, reg::kGeneralOutput, 0)) b |= 0x8;
  return b;
}

std::uint16_t AsicRegisterMap::CombinedChipInputs() const {
  // Four slots of two bits fill one byte per chip: chip 0 holding 0x03 and chip 1 holding 0x81
  // give 0x8103.
  return static_cast<std::uint16_t>((ChipInputs(1) << 8) | (ChipInputs(0) & 0xFF));
}

namespace {

// Change of the low 16 bits of a counter, its direction and the previous
// value, as the status blocks keep them.
void TrackFeedback(AxisStatusBlock& st, std::int32_t now) {
  // Subtracting the low halves modulo 65536 keeps the change right across a wrap: from 65535 to 2
  // gives 3. It holds only for moves of -32768 to 32767 between two calls; +40000 would show as
  // -25536.
  const auto low_now = static_cast<std::uint16_t>(static_cast<std::uint32_t>(now) & 0xFFFF);
  const auto low_prev = static_cast<std::uint16_t>(static_cast<std::uint32_t>(st.prev_actual_position) & 0xFFFF);
  const auto change = static_cast<std::int16_t>(static_cast<std::uint16_t>(low_now - low_prev));
  st.actual_change = change;
  // A change of 0 touches neither branch, so the last direction of movement is kept while the
  // counter stands still.
  if (change > 0) st.feedback_direction = 1;
  if (change < 0) st.feedback_direction = -1;
  st.prev_actual_position = now;
}

}  // namespace

void AsicRegisterMap::ReadBackAxis(int axis, AxisStatusBlock& st, const AxisReadBackSettings& s) const {
  st.output_counter = OutputCounter(axis);
  // The counter is read once, so that the position, its change and the modulo position all
  // describe the same value.
  const std::int32_t fb = FeedbackCounter(axis);
  st.actual_position = fb;
  TrackFeedback(st, fb);
  st.actual_position_mod = ModuloPosition(fb, s.module_range);

  std::uint32_t io = MotionIoWord(axis, st.direction);
  if (st.direction != 1) io |= mio::kBackward;
  st.output_bits = AxisOutputByte(axis, s);
  // Home, index, emergency and the software limit flags have no test here and pass through
  // whatever the enable word says.
  if ((s.enable_word & axenable::kAlarm) == 0) io &= ~mio::kAlarm;
  if ((s.enable_word & axenable::kLimits) == 0) io &= ~(mio::kPosLimit | mio::kNegLimit);
  if ((s.enable_word & axenable::kInPosition) == 0) io &= ~mio::kInPosition;
  if ((s.enable_word & axenable::kLatch) == 0) io &= ~mio::kLatch;
  if ((s.enable_word & axenable::kCamDo) == 0) io &= ~mio::kCamDoOutput;
  if ((s.enable_word & axenable::kCompare) == 0) io &= ~mio::kCompareOutput;
  st.motion_io = io;
}

void AsicRegisterMap::ReadBackDevice(DeviceStatusBlock& st) const {
  const std::int32_t v = ExtPulseCounter();
  st.actual_position = v;
  TrackFeedback(st, v);
}

std::int32_t AsicRegisterMap::CycleStep(const AxisStatusBlock& st) {
  const std::int32_t pulses = st.cycle_pulses;
  // The sign of the pulse count is dropped and the direction alone decides the sign of the step:
  // -300 with direction 1 gives 300, with direction -1 gives -300.
  const std::int32_t n = pulses < 0 ? -pulses : pulses;
  const std::int32_t d = st.direction;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(d * n)));
}

void AsicRegisterMap::OutputPulses(int axis, AxisStatusBlock& st) {
  const std::int32_t pulses = st.cycle_pulses;
  const std::int32_t n = pulses < 0 ? -pulses : pulses;
  const std::int32_t d = st.direction;
  const auto n16 = static_cast<std::uint16_t>(n);
  // Bit 15 carries the direction, which leaves 15 bits for the count: 300 pulses backward are
  // written as 0x812C. The count must therefore stay below 0x8000.
  WriteAxis(axis, reg::kCyclePulses, d == 1 ? n16 : static_cast<std::uint16_t>(n16 | 0x8000));
  const std::int32_t step = CycleStep(st);
  // The sum is formed unsigned so that a counter passing 2,147,483,647 wraps to the negative end
  // instead of overflowing a signed value.
  const std::int32_t counter = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(OutputCounter(axis)) + static_cast<std::uint32_t>(static_cast<std::int32_t>(step)));
  SetOutputCounter(axis, counter);
  st.output_counter = OutputCounter(axis);
}

}  // namespace simcard::fw
