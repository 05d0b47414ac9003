#pragma once
// Model of the card's pulse-generator registers: 16-bit registers at 32-bit
// addresses. Each chip serves four axes; chip c = axis / 4 has its base at
// 0x20100000 + 0x400 * c and slot s = axis % 4. A per-axis register at
// offset o is at base + o + 2s; a per-axis 32-bit value at offset o is a pair
// of registers, low half at base + o + 4s, high half 2 bytes above; a
// per-chip register at base + o usually holds one bit per slot. Device-level
// registers use chip 0.
//
// Nothing outside the firmware sees the registers. Values persist across
// firmware resets; only the firmware start rebuilds the map. Reading an
// address never written gives 0. The map allocates nothing after its
// construction.
#include <array>
#include <cstddef>
#include <cstdint>

#include "simcard/firmware/shared_block.h"

namespace simcard::fw {

// Register offsets from a chip base.
namespace reg {
inline constexpr std::uint32_t kFeedbackCounter = 0x002;    // pair
inline constexpr std::uint32_t kFeedbackPreset = 0x01A;     // pair
inline constexpr std::uint32_t kFeedbackPresetLoad = 0x03E; // per axis, strobe
inline constexpr std::uint32_t kPulseInMode = 0x04A;        // per axis, code
inline constexpr std::uint32_t kPulseInLogic = 0x056;       // per axis
inline constexpr std::uint32_t kAxisStatus = 0x062;         // per axis
inline constexpr std::uint32_t kLogicBits = 0x06E;          // per axis
inline constexpr std::uint32_t kEnableA = 0x086;            // per axis
inline constexpr std::uint32_t kEnableB = 0x092;            // per axis
inline constexpr std::uint32_t kReactionBits = 0x0AC;       // per axis
inline constexpr std::uint32_t kStopMark = 0x0B8;           // per axis
inline constexpr std::uint32_t kLatchedPosition1 = 0x0C8;   // pair
inline constexpr std::uint32_t kLatchedPosition2 = 0x0E0;   // pair
inline constexpr std::uint32_t kLatchArmed = 0x0F8;         // per chip, bit s
inline constexpr std::uint32_t kExtPulseSelect = 0x0FC;     // device, code
inline constexpr std::uint32_t kExtPulseCounter = 0x0FE;    // device pair
inline constexpr std::uint32_t kExtPulseMode = 0x10A;       // device, code
inline constexpr std::uint32_t kChipInputs = 0x10E;         // per chip, 2 bits per slot
inline constexpr std::uint32_t kIn45StopLogic = 0x110;      // per chip, bits 2s and 2s + 1
inline constexpr std::uint32_t kLatchBufSource = 0x120;     // per chip, 3 bits at 4s
inline constexpr std::uint32_t kLatchBufEdge = 0x122;       // per chip, 2 bits at 2s
inline constexpr std::uint32_t kSyncMask = 0x130;           // per axis
inline constexpr std::uint32_t kFilterTimeFirst = 0x18A;    // per chip, one register per input
inline constexpr std::uint32_t kFilterTimeLast = 0x19E;
inline constexpr std::uint32_t kCyclePulses = 0x202;        // per axis
inline constexpr std::uint32_t kOutputCounter = 0x214;      // pair
inline constexpr std::uint32_t kCommandPreset = 0x22C;      // pair
inline constexpr std::uint32_t kCommandPresetLoad = 0x250;  // per axis, strobe
inline constexpr std::uint32_t kPulseOutModeFlag = 0x25C;   // per axis
inline constexpr std::uint32_t kPulseOutMode = 0x268;       // per axis: code, bit 0x4 reverse
inline constexpr std::uint32_t kErcLogic = 0x274;           // per chip, bit 8 + s
inline constexpr std::uint32_t kErcOutput = 0x276;          // per chip, bit s
inline constexpr std::uint32_t kReg278 = 0x278;             // per chip, bit 8 + s
inline constexpr std::uint32_t kCmpPulseLogic = 0x27A;      // per chip, bit 8 + s
inline constexpr std::uint32_t kCmpSourceMethod = 0x27C;    // per chip: source bit s, method bit 8 + s
inline constexpr std::uint32_t kCompareValue = 0x27E;       // pair
inline constexpr std::uint32_t kCamDoLogic = 0x296;         // per chip, bit 8 + s
inline constexpr std::uint32_t kCamDoSource = 0x298;        // per chip, bit s
inline constexpr std::uint32_t kCamDoHighLimit = 0x29A;     // pair
inline constexpr std::uint32_t kCamDoLowLimit = 0x2B2;      // pair
inline constexpr std::uint32_t kSwPosLimit = 0x2CE;         // pair
inline constexpr std::uint32_t kSwNegLimit = 0x2E6;         // pair
inline constexpr std::uint32_t kCamDoFuncEnable = 0x2FE;    // per chip, bit s
inline constexpr std::uint32_t kCamDoOutput = 0x300;        // per chip, bit s
inline constexpr std::uint32_t kCmpFuncEnable = 0x302;      // per chip, bit s
inline constexpr std::uint32_t kCompareOutput = 0x304;      // per chip, bit s
inline constexpr std::uint32_t kErcFuncEnable = 0x306;      // per chip, bit s
inline constexpr std::uint32_t kGeneralOutput = 0x308;      // per chip, bit s
inline constexpr std::uint32_t kCmpPulseMode = 0x30A;       // per chip: bit s value, bit 8 + s set
inline constexpr std::uint32_t kLatchReset = 0x30C;         // per chip, strobe
inline constexpr std::uint32_t kDeviceStatus = 0x30E;       // device
inline constexpr std::uint32_t kCmpPulseWidth = 0x310;      // per axis; low half of the extended width
inline constexpr std::uint32_t kLatchBufReset = 0x31C;      // per chip, strobe bit s
inline constexpr std::uint32_t kPulseInMaxFreq = 0x31E;     // device, code
inline constexpr std::uint32_t kCompareReset = 0x320;       // per axis; low 7 bits: compare FIFO level
inline constexpr std::uint32_t kDeviceSwitches = 0x32E;     // device, bits 0 and 1
inline constexpr std::uint32_t kSimStartStop = 0x332;       // device
inline constexpr std::uint32_t kDeviceInputs = 0x334;       // device
inline constexpr std::uint32_t kDeviceOutputs = 0x336;      // device
inline constexpr std::uint32_t kCmpPulseWidthHigh = 0x340;  // per axis; high half of the extended width
}  // namespace reg

// Bits of the axis status register (0x062).
namespace axst {
inline constexpr std::uint16_t kBit0 = 0x1;
inline constexpr std::uint16_t kInPosition = 0x2;
inline constexpr std::uint16_t kAlarm = 0x4;
inline constexpr std::uint16_t kPosLimit = 0x8;
inline constexpr std::uint16_t kNegLimit = 0x10;
inline constexpr std::uint16_t kBit5 = 0x20;   // positive software limit flagged
inline constexpr std::uint16_t kBit6 = 0x40;   // negative software limit flagged
inline constexpr std::uint16_t kHome = 0x80;
inline constexpr std::uint16_t kIndex = 0x100;  // encoder index input
inline constexpr std::uint16_t kLatch = 0x200;
inline constexpr std::uint16_t kEmergency = 0x800;
}  // namespace axst

// Bits of the logic register (0x06E) that the register model reads itself.
namespace logicreg {
inline constexpr std::uint16_t kIndex = 0x100;  // index input active low
}  // namespace logicreg

// Bits of the motion I/O word (AxisStatusBlock bytes 44 to 47).
namespace mio {
inline constexpr std::uint32_t kBit0 = 1u << 0;
inline constexpr std::uint32_t kAlarm = 1u << 1;
inline constexpr std::uint32_t kPosLimit = 1u << 2;
inline constexpr std::uint32_t kNegLimit = 1u << 3;
inline constexpr std::uint32_t kHome = 1u << 4;
inline constexpr std::uint32_t kBackward = 1u << 5;
inline constexpr std::uint32_t kEmergency = 1u << 6;
inline constexpr std::uint32_t kErcOutput = 1u << 8;
inline constexpr std::uint32_t kIndex = 1u << 9;  // encoder index input
inline constexpr std::uint32_t kLatch = 1u << 11;
inline constexpr std::uint32_t kInPosition = 1u << 13;
inline constexpr std::uint32_t kBit14 = 1u << 14;
inline constexpr std::uint32_t kBit16 = 1u << 16;
inline constexpr std::uint32_t kBit17 = 1u << 17;
inline constexpr std::uint32_t kCompareOutput = 1u << 18;
inline constexpr std::uint32_t kCamDoOutput = 1u << 19;
}  // namespace mio

// Bits of an axis's enable word (AxisParamBlock::enable): which inputs,
// outputs and functions of the axis are switched on. The read-back tests the
// alarm, limit, latch, in-position, CAM-DO and compare bits.
namespace axenable {
inline constexpr std::uint32_t kAlarm = 1u << 0;
inline constexpr std::uint32_t kLimits = 1u << 1;
inline constexpr std::uint32_t k1668 = 1u << 2;
inline constexpr std::uint32_t kLatch = 1u << 3;
inline constexpr std::uint32_t kInPosition = 1u << 4;
inline constexpr std::uint32_t kSwPosLimit = 1u << 5;
inline constexpr std::uint32_t kSwNegLimit = 1u << 6;
inline constexpr std::uint32_t kCamDo = 1u << 8;
inline constexpr std::uint32_t kBacklash = 1u << 9;
inline constexpr std::uint32_t kBit10 = 1u << 10;
inline constexpr std::uint32_t kCompare = 1u << 11;
inline constexpr std::uint32_t kHomeReset = 1u << 12;
inline constexpr std::uint32_t kGeneralOutputs = 1u << 13;
inline constexpr std::uint32_t kIn1Stop = 1u << 14;
inline constexpr std::uint32_t kIn2Stop = 1u << 15;
inline constexpr std::uint32_t kIn4Stop = 1u << 16;
inline constexpr std::uint32_t kIn5Stop = 1u << 17;
inline constexpr std::uint32_t kLatchBuffer = 1u << 18;
}  // namespace axenable

// What the read-back needs from an axis's parameters.
struct AxisReadBackSettings {
  std::int32_t module_range = 0;   // FWP_AX_MODULE_RANGE
  std::uint32_t enable_word = 0;   // enable bits of the parameter block
  std::uint8_t special_output = 0; // 1 while the axis outputs serve compare or CAM-DO
};

// p modulo the module range (p itself when the range is 0).
std::int32_t ModuloPosition(std::int32_t p, std::int32_t range);

class AsicRegisterMap {
 public:
  static constexpr std::uint32_t kChipBase = 0x20100000;
  static constexpr std::uint32_t kChipStride = 0x400;
  static constexpr int kChips = 2;
  static constexpr std::uint32_t kAbsoluteRegister = 0x20301004;
  // Registers outside the two chips (only cylinder outputs can name them).
  static constexpr std::size_t kOtherCapacity = 256;

  AsicRegisterMap() { Build(); }

  // Every register zero again (the firmware start).
  void Build();

  std::uint16_t Read(std::uint32_t address) const;
  void Write(std::uint32_t address, std::uint16_t value);

  // ---- Addressing ----
  static constexpr std::uint32_t ChipBase(int axis) {
    return kChipBase + kChipStride * static_cast<std::uint32_t>(axis / 4);
  }
  static constexpr int Slot(int axis) { return axis % 4; }
  static constexpr std::uint32_t AxisAddress(int axis, std::uint32_t off) {
    return ChipBase(axis) + off + 2u * static_cast<std::uint32_t>(Slot(axis));
  }
  static constexpr std::uint32_t PairLowAddress(int axis, std::uint32_t off) {
    return ChipBase(axis) + off + 4u * static_cast<std::uint32_t>(Slot(axis));
  }
  static constexpr std::uint32_t ChipAddress(int axis, std::uint32_t off) { return ChipBase(axis) + off; }
  static constexpr std::uint32_t DeviceAddress(std::uint32_t off) { return kChipBase + off; }

  // ---- Shapes ----
  std::uint16_t ReadAxis(int axis, std::uint32_t off) const { return Read(AxisAddress(axis, off)); }
  void WriteAxis(int axis, std::uint32_t off, std::uint16_t v) { Write(AxisAddress(axis, off), v); }
  std::uint16_t ReadChip(int axis, std::uint32_t off) const { return Read(ChipAddress(axis, off)); }
  void WriteChip(int axis, std::uint32_t off, std::uint16_t v) { Write(ChipAddress(axis, off), v); }
  std::uint16_t ReadDevice(std::uint32_t off) const { return Read(DeviceAddress(off)); }
  void WriteDevice(std::uint32_t off, std::uint16_t v) { Write(DeviceAddress(off), v); }

  // 32-bit values: high half = v >> 16, low half = v & 0xFFFF, written high
  // half first; read = high << 16 | low.
  std::int32_t ReadPairAt(std::uint32_t low_address) const;
  void WritePairAt(std::uint32_t low_address, std::int32_t v);
  std::int32_t ReadPair(int axis, std::uint32_t off) const { return ReadPairAt(PairLowAddress(axis, off)); }
  void WritePair(int axis, std::uint32_t off, std::int32_t v) { WritePairAt(PairLowAddress(axis, off), v); }
  std::int32_t ReadDevicePair(std::uint32_t off) const { return ReadPairAt(DeviceAddress(off)); }
  void WriteDevicePair(std::uint32_t off, std::int32_t v) { WritePairAt(DeviceAddress(off), v); }

  // Per-axis bit from a value: set or clear mask in the axis's register.
  void SetAxisBits(int axis, std::uint32_t off, std::uint16_t mask, bool on);
  bool AxisBits(int axis, std::uint32_t off, std::uint16_t mask) const { return (ReadAxis(axis, off) & mask) != 0; }

  // Per-chip slot bit: bit (bit_base + slot) of a per-chip register.
  void SetSlotBit(int axis, std::uint32_t off, int bit_base, bool on);
  bool SlotBit(int axis, std::uint32_t off, int bit_base) const;
  // Value 0 sets (set_for_zero) or clears the slot bit, value 1 the opposite;
  // other values leave it.
  void SetSlotBitFromValue(int axis, std::uint32_t off, int bit_base, std::uint32_t value, bool set_for_zero);
  // Paired enable and select: value 0 sets the slot bit in the first register
  // and clears it in the second, value 1 the reverse; other values leave both.
  void SetPairedSlotBits(int axis, std::uint32_t first_off, std::uint32_t second_off, int bit_base,
                         std::uint32_t value);

  // Strobes: write 1 then 0 to a per-axis register, or set then clear bit s
  // of a per-chip register.
  void StrobeAxis(int axis, std::uint32_t off);
  void StrobeSlot(int axis, std::uint32_t off);

  // Bit field: bits first..last (both <= 15, last >= first) of a register.
  // A value wider than the field is refused (false) and nothing changes.
  bool WriteField(std::uint32_t address, int first_bit, int last_bit, std::uint32_t value);
  std::uint16_t ReadField(std::uint32_t address, int first_bit, int last_bit) const;

  // ---- Code tables ----
  static std::uint16_t PulseInModeCode(std::uint32_t mode);      // 4, 5, 6, 1 for 0 to 3
  static std::uint16_t ExtPulseSelectCode(std::uint32_t sel);    // 0, 2, 1 for 0 to 2
  static std::uint16_t PulseInMaxFreqCode(std::uint32_t v);      // 47, 22, 9, 3 for 0 to 3; else 22
  static std::uint16_t CmpPulseWidthCode(std::uint32_t v);       // 250 ... 50000 for 0 to 7; else 0
  static std::uint16_t PulseOutModeCode(std::uint32_t mode);     // 1, 3, 2 for 2, 4, 8; else 0

  // ---- Named registers ----
  // Counters. Loading a counter writes its preset and the counter itself and
  // strobes the preset load.
  std::int32_t FeedbackCounter(int axis) const { return ReadPair(axis, reg::kFeedbackCounter); }
  void SetFeedbackCounter(int axis, std::int32_t v) { WritePair(axis, reg::kFeedbackCounter, v); }
  void LoadFeedbackCounter(int axis, std::int32_t v);
  std::int32_t OutputCounter(int axis) const { return ReadPair(axis, reg::kOutputCounter); }
  void SetOutputCounter(int axis, std::int32_t v) { WritePair(axis, reg::kOutputCounter, v); }
  void LoadOutputCounter(int axis, std::int32_t v);
  std::int32_t ExtPulseCounter() const { return ReadDevicePair(reg::kExtPulseCounter); }
  void SetExtPulseCounter(std::int32_t v) { WriteDevicePair(reg::kExtPulseCounter, v); }

  // Pulse input and output modes.
  void SetPulseInMode(int axis, std::uint32_t mode) { WriteAxis(axis, reg::kPulseInMode, PulseInModeCode(mode)); }
  void SetPulseInLogic(int axis, std::uint32_t v) { WriteAxis(axis, reg::kPulseInLogic, v == 1 ? 16 : 0); }
  void SetPulseOutMode(int axis, std::uint32_t mode);
  void SetPulseOutReverse(int axis, bool on) { SetAxisBits(axis, reg::kPulseOutMode, 0x4, on); }
  void SetExtPulseSelect(std::uint32_t sel) { WriteDevice(reg::kExtPulseSelect, ExtPulseSelectCode(sel)); }
  void SetExtPulseMode(std::uint32_t mode) { WriteDevice(reg::kExtPulseMode, PulseInModeCode(mode)); }
  void SetPulseInMaxFreq(std::uint32_t v) { WriteDevice(reg::kPulseInMaxFreq, PulseInMaxFreqCode(v)); }

  // Axis status (simulated inputs and the axis kernel's flags).
  std::uint16_t AxisStatus(int axis) const { return ReadAxis(axis, reg::kAxisStatus); }
  void SetAxisStatusBits(int axis, std::uint16_t mask, bool on) { SetAxisBits(axis, reg::kAxisStatus, mask, on); }

  // Logic, enable and reaction bits. The two enable registers are kept in
  // step; a reaction bit is set for reaction value 0 and cleared for 1.
  void SetLogicBits(int axis, std::uint16_t mask, bool on) { SetAxisBits(axis, reg::kLogicBits, mask, on); }
  void SetEmergencyLogic(bool on) { SetAxisBits(0, reg::kLogicBits, 0x800, on); }
  void SetEnableBits(int axis, std::uint16_t mask, bool on);
  void SetReactionBits(int axis, std::uint16_t mask, std::uint32_t reaction);
  void MarkAxisStopped(int axis) { WriteAxis(axis, reg::kStopMark, 0xFFFF); }

  // Latch.
  void SetLatchedPositions(int axis, std::int32_t pos);
  std::int32_t LatchedPosition1(int axis) const { return ReadPair(axis, reg::kLatchedPosition1); }
  std::int32_t LatchedPosition2(int axis) const { return ReadPair(axis, reg::kLatchedPosition2); }
  void SetLatchArmed(int axis, bool on) { SetSlotBit(axis, reg::kLatchArmed, 0, on); }
  void StrobeLatchReset(int axis) { StrobeSlot(axis, reg::kLatchReset); }
  void StrobeLatchBufferReset(int axis) { StrobeSlot(axis, reg::kLatchBufReset); }
  bool SetLatchBufferSource(int axis, std::uint32_t src);   // 3 bits at 4s
  bool SetLatchBufferEdge(int axis, std::uint32_t edge);    // 2 bits at 2s

  // Inputs.
  std::uint16_t ChipInputs(int chip) const { return Read(kChipBase + kChipStride * static_cast<std::uint32_t>(chip) + reg::kChipInputs); }
  void SetIn4StopLogic(int axis, bool on) { SetSlotBit(axis, reg::kIn45StopLogic, Slot(axis), on); }
  void SetIn5StopLogic(int axis, bool on) { SetSlotBit(axis, reg::kIn45StopLogic, Slot(axis) + 1, on); }
  // Filter time of input 0 to 10 of an axis (2 bits at 4s); false when the
  // input or the value does not fit.
  bool SetFilterTime(int axis, int input, std::uint32_t v);
  std::uint16_t FilterTime(int axis, int input) const;

  // Synchronisation mask and simultaneous start.
  void SetSyncMask(int axis, std::uint16_t v) { WriteAxis(axis, reg::kSyncMask, v); }
  std::uint16_t SyncMask(int axis) const { return ReadAxis(axis, reg::kSyncMask); }

  // Error-counter clear, compare and CAM-DO. Logic bits at 8 + s are set for
  // logic 0.
  void SetErcLogic(int axis, std::uint32_t v) { SetSlotBitFromValue(axis, reg::kErcLogic, 8, v, true); }
  void SetCmpPulseLogic(int axis, std::uint32_t v) { SetSlotBitFromValue(axis, reg::kCmpPulseLogic, 8, v, true); }
  void SetCmpSource(int axis, std::uint32_t v) { SetSlotBitFromValue(axis, reg::kCmpSourceMethod, 0, v, true); }
  void SetCmpMethod(int axis, std::uint32_t v) { SetSlotBitFromValue(axis, reg::kCmpSourceMethod, 8, v, false); }
  void SetCmpPulseMode(int axis, std::uint32_t v);
  void SetCmpPulseWidth(int axis, std::uint32_t v) { WriteAxis(axis, reg::kCmpPulseWidth, CmpPulseWidthCode(v)); }
  void SetCmpPulseWidthEx(int axis, std::uint32_t v);
  std::uint32_t CmpPulseWidthEx(int axis) const;
  void SetCompareValue(int axis, std::int32_t v) { WritePair(axis, reg::kCompareValue, v); }
  std::int32_t CompareValue(int axis) const { return ReadPair(axis, reg::kCompareValue); }
  void ResetCompare(int axis) { WriteAxis(axis, reg::kCompareReset, 1); }
  int CompareFifoLevel(int axis) const { return ReadAxis(axis, reg::kCompareReset) & 0x7F; }
  void SetCamDoLogic(int axis, bool on) { SetSlotBit(axis, reg::kCamDoLogic, 8, on); }
  void SetCamDoSource(int axis, bool on) { SetSlotBit(axis, reg::kCamDoSource, 0, on); }
  void SetCamDoHighLimit(int axis, std::int32_t v) { WritePair(axis, reg::kCamDoHighLimit, v); }
  void SetCamDoLowLimit(int axis, std::int32_t v) { WritePair(axis, reg::kCamDoLowLimit, v); }
  void SetSwPosLimit(int axis, std::int32_t v) { WritePair(axis, reg::kSwPosLimit, v); }
  void SetSwNegLimit(int axis, std::int32_t v) { WritePair(axis, reg::kSwNegLimit, v); }
  // The three output-function enables (CAM-DO, compare, error-counter clear).
  void ClearOutputFunctionEnables(int axis);

  // Output levels.
  void SetCamDoOutput(int axis, bool on) { SetSlotBit(axis, reg::kCamDoOutput, 0, on); }
  void SetCompareOutput(int axis, bool on) { SetSlotBit(axis, reg::kCompareOutput, 0, on); }
  void SetGeneralOutput(int axis, bool on) { SetSlotBit(axis, reg::kGeneralOutput, 0, on); }
  void SetErcOutput(int axis, bool on) { SetSlotBit(axis, reg::kErcOutput, 0, on); }
  void SetReg278(int axis, bool on) { SetSlotBit(axis, reg::kReg278, 8, on); }

  // Device words.
  std::uint16_t DeviceStatus() const { return ReadDevice(reg::kDeviceStatus); }
  void SetDeviceSwitch(int bit, bool on);
  std::uint16_t SimStartStop() const { return ReadDevice(reg::kSimStartStop); }
  void SetSimStartStop(std::uint16_t v) { WriteDevice(reg::kSimStartStop, v); }
  std::uint16_t DeviceInputs() const { return ReadDevice(reg::kDeviceInputs); }
  std::uint16_t DeviceOutputs() const { return ReadDevice(reg::kDeviceOutputs); }

  // ---- Per-cycle exchange ----
  // Motion I/O word of an axis from its status and output registers.
  std::uint32_t MotionIoWord(int axis, std::int8_t direction) const;
  // Axis output byte (AxisStatusBlock byte 39).
  std::uint8_t AxisOutputByte(int axis, const AxisReadBackSettings& s) const;
  // Combined chip inputs: chip 1's register << 8 | chip 0's low byte.
  std::uint16_t CombinedChipInputs() const;
  // Read-back into one axis's status block.
  void ReadBackAxis(int axis, AxisStatusBlock& st, const AxisReadBackSettings& s) const;
  // Read-back of the external pulse input into the device status block.
  void ReadBackDevice(DeviceStatusBlock& st) const;
  // One cycle's pulses of an axis out of its status block into the pulse
  // register and output counter; the counter is read back into the block.
  void OutputPulses(int axis, AxisStatusBlock& st);
  // What OutputPulses adds to the output counter: direction byte times the
  // pulse count, as a signed 16-bit value.
  static std::int32_t CycleStep(const AxisStatusBlock& st);

 private:
  static constexpr std::size_t kWindowRegisters = kChips * kChipStride / 2;
  struct Other {
    std::uint32_t address;
    std::uint16_t value;
  };
  std::uint16_t* WindowSlot(std::uint32_t address);
  const std::uint16_t* WindowSlot(std::uint32_t address) const;

  std::array<std::uint16_t, kWindowRegisters> window_{};
  std::array<Other, kOtherCapacity> other_{};
  std::size_t other_count_ = 0;
};

}  // namespace simcard::fw
