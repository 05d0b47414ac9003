// The axis table: one row per axis parameter id. A row says where the value
// is kept, which values a SET takes, which feature gates the id, what a SET
// writes to the registers and whether the id is read only; the ids whose
// rules differ name a function of their own.
#include <cstring>
#include <type_traits>

#include "mvx/error_codes.h"
#include "platform/core/numeric.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/param_tables.h"
#include "simcard/protocol/fw_params.h"

namespace simcard::fw {

namespace {

constexpr FwResult kOk = MVX_SUCCESS;
// The default answer of a closed gate, and also the answer for an id without a row and for a GET
// of an action.
constexpr FwResult kNotServed = MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;  // 0x80005002
constexpr FwResult kReadOnly = MVX_ERR_DEV_PROPERTY_ID_READ_ONLY;       // 0x80005003
constexpr FwResult kNoFeature = MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED;     // 0x80005006
// The default answer for a value outside a row's range. A failed `only` rule gives this code even
// where the row names a code of its own for the range.
constexpr FwResult kBadValue = MVX_ERR_AX_INVALID_PROPERTY_VALUE;       // 0x8000510A

// The values FWP_AX_SIM_START_SOURCE takes, and those that name an axis a
// smaller model does not have.
bool SimStartSourceAllowed(std::uint32_t v, int axis_count) {
  switch (v) {
    // The whole value must match one entry. Two sources combined, such as 0x100 and 0x200 as
    // 0x300, are refused.
    case 0: case 1: case 0x100: case 0x200: case 0x400: case 0x800: case 0x10000: case 0x20000:
    case 0x40000: case 0x80000:
      return true;
    // With the profiles' axis counts of 4, 6 and 8, this group needs a model of 6 or 8 axes and
    // the next group needs one of 8.
    case 0x1000: case 0x2000: case 0x100000: case 0x200000:
      return axis_count > 4;
    case 0x4000: case 0x8000: case 0x400000: case 0x800000:
      return axis_count > 6;
    default:
      return false;
  }
}

// A SET's upper bound taken from one of the axis's maxima or from the model.
enum class Bound { kNone, kMaxVel, kMaxAcc, kMaxDec, kMaxJerk, kModelVel, kModelAcc, kModelDec, kModelJerk };

// Gives the inclusive upper limit that AxisSet compares with, as an unsigned word. The axis's own
// maxima are read at the time of the SET, so raise a maximum before sending a speed that needs it.
// Lowering one later does not revisit the speeds already stored.
std::uint32_t BoundOf(Bound bound, const AxisParamBlock& b, const ModelProfile* m) {
  // Without a model the limit is 0, so a row bounded by the model then takes nothing but 0.
  const auto model_word = [&](std::size_t w) -> std::uint32_t { return m ? m->axis_features[w] : 0; };
  switch (bound) {
    case Bound::kMaxVel: return static_cast<std::uint32_t>(b.max_vel);
    case Bound::kMaxAcc: return static_cast<std::uint32_t>(b.max_acc);
    case Bound::kMaxDec: return static_cast<std::uint32_t>(b.max_dec);
    case Bound::kMaxJerk: return static_cast<std::uint32_t>(b.max_jerk);
    case Bound::kModelVel: return model_word(kAxFeatMaxVel);
    case Bound::kModelAcc: return model_word(kAxFeatMaxAcc);
    case Bound::kModelDec: return model_word(kAxFeatMaxDec);
    // Word 8 is 1 in each profile, so the maximum jerk can be set to 0 or 1. The profile types,
    // bounded in turn by that maximum, can go no higher.
    case Bound::kModelJerk: return model_word(kAxFeat1029);
    case Bound::kNone: break;
  }
  // The largest word, so that no value is refused when a row has no bound.
  return 0xFFFFFFFFu;
}

void SetBit(std::uint32_t& w, std::uint32_t bit, bool on) { w = on ? (w | bit) : (w & ~bit); }

// What serves an id: an axis feature bit, the latch buffer (the feature and
// a bit of the model's word 1048), bits of one of the model's axis feature
// words or a motion feature bit. `code` answers a closed gate; the
// initialisation's internal SETs pass the gates marked so.
struct Gate {
  enum Kind : std::uint8_t { kNone, kFeature, kLatchBuffer, kModelBits, kMotion } kind = kNone;
  // One matching bit is enough to open the gate; a mask of several bits does not ask for all of
  // them.
  std::uint32_t bits = 0;
  // An index into the feature block, not a parameter id: id 1041 is written as kAxFeat1040 + 1,
  // which is 17.
  std::size_t word = 0;  // kModelBits
  // Lets SetAxisInternal through a closed gate. It lifts the gate alone: the read-only check, the
  // range and the value rules still apply to an internal SET.
  bool internal_passes = false;
  FwResult code = kNotServed;
};

// By default the initialisation passes this gate. With the feature word 0x3685F7, bit 0x1000 is
// clear, so a host's SET of the compare source is answered with kNotServed, while the same SET
// through SetAxisInternal is stored and reaches the registers.
constexpr Gate Feature(std::uint32_t bit, FwResult code = kNotServed, bool internal_passes = true) {
  return {Gate::kFeature, bit, 0, internal_passes, code};
}
// The initialisation does not pass this gate, so on a model without the latch buffer even its own
// SETs of these ids are refused.
constexpr Gate LatchBufferBits(std::uint32_t bit1048, FwResult code = kNotServed) {
  return {Gate::kLatchBuffer, bit1048, 0, false, code};
}
constexpr Gate ModelBits(std::size_t word, std::uint32_t bits, bool internal_passes) {
  return {Gate::kModelBits, bits, word, internal_passes, kNotServed};
}
// Tests the device's motion features, not the axis feature word. Like the latch buffer gate it
// holds for the initialisation too.
constexpr Gate Motion(std::uint32_t bit, FwResult code) { return {Gate::kMotion, bit, 0, false, code}; }

}  // namespace

// One call of the axis table: what the rows' functions work on.
struct AxisCall {
  ParamTables& t;
  Firmware& f;
  int axis;
  // Input and output share this block: a SET reads its values from c.data and a GET writes its
  // answer over the same words.
  SystemCommandBlock& c;
  bool internal;          // a SET of the initialisation
  std::uint32_t& answer;  // a GET's answer words, where not one
  // The live parameter block of the axis, not a copy: what a row stores here is at once what the
  // other table functions read.
  AxisParamBlock& b;
  AsicRegisterMap& regs;
  // May be null. Code that reads the profile goes through ModelWord or tests the pointer first, as
  // LatchBufferCount does.
  const ModelProfile* m;
  std::uint32_t features;

  // Answers 0 without a model, which keeps the gates on model bits closed. The index is not
  // checked, so it must be below kAxisFeatureWords.
  std::uint32_t ModelWord(std::size_t w) const { return m ? m->axis_features[w] : 0; }
  bool Open(const Gate& g) const {
    bool open = true;
    switch (g.kind) {
      case Gate::kNone: break;
      case Gate::kFeature: open = (features & g.bits) != 0; break;
      case Gate::kLatchBuffer:
        // Both conditions must hold: the axis feature bit for the buffer as a whole and the bit
        // for the single id. With 0x3F in word 1048 the ids gated by 0x4 to 0x20 are served, but
        // those gated by 0x40 and 0x80 (axis id and edge) are not.
        open = (features & kAxisFeatLatchBuffer) != 0 && (ModelWord(kAxFeat1047 + 1) & g.bits) != 0;
        break;
      // A mask of all ones, as the filter time row uses, opens the gate as soon as the model's
      // word is not 0.
      case Gate::kModelBits: open = (ModelWord(g.word) & g.bits) != 0; break;
      case Gate::kMotion: open = (f.MotionFeatures() & g.bits) != 0; break;
    }
    return open || (internal && g.internal_passes);
  }

  // The table's own steps that the rows' functions run.
  void OutputFunction(std::uint32_t v) { t.ApplyOutputFunction(axis, c.id, v); }
  void GeneralOutputs(std::uint32_t v) { t.ApplyGeneralOutputs(axis, v); }
  void PulseFactor() { t.UpdatePulseFactor(axis); }
  void RobotLimits() { t.UpdateRobotLimits(axis); }
  void LatchTake() { t.LatchTake(axis); }
  // And the firmware's, which the table reaches as its friend.
  void BacklashChanged(bool restart) { f.BacklashChanged(axis, restart); }
  void CheckInputs() { f.CheckAxisInputs(axis); }
  FwResult LoadCompareTable() { return f.LoadCompareTable(axis, c.sub_index, c.word_count, c.data); }
  FwResult RearmCompareTable() { return f.RearmCompareTable(axis); }
  // Takes three signed values from the first three data words; negative values arrive in two's
  // complement.
  FwResult SetCompareAuto() {
    return f.SetCompareAuto(axis, static_cast<std::int32_t>(c.data[0]), static_cast<std::int32_t>(c.data[1]),
                            static_cast<std::int32_t>(c.data[2]));
  }
  FwResult StartTangentFollow() { return f.StartTangentFollow(axis, c.data); }
};

namespace {

using Read = std::uint32_t (*)(const AxisCall&);
using Store = void (*)(AxisCall&, std::uint32_t);  // also a SET's register effect
using ValueRule = bool (*)(const AxisCall&, std::uint32_t);
using Rule = FwResult (*)(AxisCall&);

// One axis parameter id. A SET passes the gate, is refused on a read-only
// row (no store), checks the value (lo to hi or the bound, then `only`),
// stores it and runs the effect. A GET passes the gate and answers `read`;
// without it the id (an action) has nothing to read. A row with a rule of
// its own runs that instead after the gate.
struct AxisRow {
  std::uint16_t id = 0;
  Read read = nullptr;
  // A null store makes the row read only, unless it has a set_rule, which is tried first.
  Store store = nullptr;
  Gate gate{};
  // Both ends are inclusive and compared unsigned. A negative number sent to a row with an upper
  // limit looks like a very large one and is refused: -1 arrives as 0xFFFFFFFF.
  std::uint32_t lo = 0, hi = 0xFFFFFFFFu;
  // Replaces `hi` but not `lo`, which still applies.
  Bound bound = Bound::kNone;  // instead of `hi`
  FwResult code = kBadValue;   // a value outside lo to hi or the bound
  ValueRule only = nullptr;    // a further rule on the value, kBadValue otherwise
  // Runs after the store, so it may read the new value from the parameter block. The robot limits
  // and the pulse factor depend on this order.
  Store effect = nullptr;
  // A rule does its own checking: the range, `only`, store and effect of the row are not looked at
  // on that path.
  Rule set_rule = nullptr, get_rule = nullptr;

  // Each of these returns a changed copy, so they can be chained in a constant expression. When
  // two calls in a chain set the same member the later one wins: Then(nullptr) on the in-position
  // input takes away the input check that its row maker had put there.
  constexpr AxisRow Gated(Gate g) const { AxisRow r = *this; r.gate = g; return r; }
  // Sets the answer code along with the limit, so a Max after a Bounded would also replace the
  // code given there.
  constexpr AxisRow Max(std::uint32_t max, FwResult refused = kBadValue) const {
    AxisRow r = *this; r.hi = max; r.code = refused; return r;
  }
  constexpr AxisRow Range(std::uint32_t min, std::uint32_t max) const {
    AxisRow r = *this; r.lo = min; r.hi = max; return r;
  }
  constexpr AxisRow Bounded(Bound by, FwResult refused) const {
    AxisRow r = *this; r.bound = by; r.code = refused; return r;
  }
  constexpr AxisRow Only(ValueRule rule) const { AxisRow r = *this; r.only = rule; return r; }
  constexpr AxisRow Then(Store e) const { AxisRow r = *this; r.effect = e; return r; }
};

using B = AxisParamBlock;

// A member of the parameter block; percentages (floats) read back as the
// whole number set.
template <auto M>
std::uint32_t ReadField(const AxisCall& a) {
  // The member's type picks the conversion. A signed integer comes back in two's complement, so a
  // stored -5 is answered as 0xFFFFFFFB.
  const auto& v = a.b.*M;
  if constexpr (std::is_floating_point_v<std::remove_cvref_t<decltype(v)>>) {
    return PercentWord(v);
  } else {
    return static_cast<std::uint32_t>(v);
  }
}
template <auto M>
void StoreField(AxisCall& a, std::uint32_t v) {
  // Converts to the member's own type. An integer member narrower than 32 bits keeps just the low
  // bits, so the row's range must not admit more than the member can hold.
  a.b.*M = static_cast<std::remove_cvref_t<decltype(a.b.*M)>>(v);
}
// One bit of a flag word, set by the value 1.
template <auto W, std::uint32_t Bit>
std::uint32_t ReadBit(const AxisCall& a) { return (a.b.*W & Bit) ? 1 : 0; }
// Any value but 1 clears the bit. The rows made by Flag let through nothing but 0 and 1.
template <auto W, std::uint32_t Bit>
void StoreBit(AxisCall& a, std::uint32_t v) { SetBit(a.b.*W, Bit, v == 1); }
// A simulated special input: the status-register bit it drives.
template <std::uint16_t Bit>
std::uint32_t ReadInput(const AxisCall& a) { return (a.regs.AxisStatus(a.axis) & Bit) ? 1 : 0; }
// The state lives in the status register, not in the parameter block, so a GET sees the input as
// it stands now, whoever drove it last. The rows made by Input set no upper limit, and any value
// but 1 releases the input.
template <std::uint16_t Bit>
void StoreInput(AxisCall& a, std::uint32_t v) { a.regs.SetAxisStatusBits(a.axis, Bit, v == 1); }
// The input offsets IN1, IN2, IN4, IN5.
template <int I>
std::uint32_t ReadInOffset(const AxisCall& a) { return static_cast<std::uint32_t>(a.b.in_offset[I]); }
template <int I>
void StoreInOffset(AxisCall& a, std::uint32_t v) { a.b.in_offset[I] = static_cast<std::int32_t>(v); }
template <std::uint32_t V>
std::uint32_t Const(const AxisCall&) { return V; }

// Use this only in rows whose id AxisFeatureWordOf knows: its -1 would turn into a huge index
// here. That is why ids without a word, such as 1037 and 1046, answer through Const instead.
std::uint32_t FeatureWord(const AxisCall& a) {
  return a.ModelWord(static_cast<std::size_t>(AxisFeatureWordOf(a.c.id)));
}
std::uint32_t AxisNumber(const AxisCall& a) { return static_cast<std::uint32_t>(a.axis); }
// This and the next three read the registers, because the value is kept there and not in the
// parameter block.
std::uint32_t CompareValue(const AxisCall& a) { return static_cast<std::uint32_t>(a.regs.CompareValue(a.axis)); }
std::uint32_t CmpPulseWidthEx(const AxisCall& a) { return a.regs.CmpPulseWidthEx(a.axis); }
std::uint32_t LatchedPosition1(const AxisCall& a) { return static_cast<std::uint32_t>(a.regs.LatchedPosition1(a.axis)); }
std::uint32_t LatchedPosition2(const AxisCall& a) { return static_cast<std::uint32_t>(a.regs.LatchedPosition2(a.axis)); }

// Taken and not kept.
void Accept(AxisCall&, std::uint32_t) {}
// The word sent is dropped: a SET of any value brings the member back to 0.
void ClearResetValue(AxisCall& a, std::uint32_t) { a.b.reset_value = 0.0f; }
void StoreCmpPulseWidthEx(AxisCall& a, std::uint32_t v) { a.regs.SetCmpPulseWidthEx(a.axis, v); }
void OutputFunction(AxisCall& a, std::uint32_t v) { a.OutputFunction(v); }
void GeneralOutputs(AxisCall& a, std::uint32_t v) { a.GeneralOutputs(v); }
void BacklashEnable(AxisCall& a, std::uint32_t v) {
  // Must be read before the bit changes, since the restart depends on the old state. Switching on
  // from off restarts, switching off restarts, and a repeated 1 while already on passes false.
  const bool was_on = a.b.Enabled(axenable::kBacklash);
  SetBit(a.b.enable, axenable::kBacklash, v == 1);
  a.BacklashChanged(!was_on || v == 0);
}

// The register effects.
template <std::uint16_t Mask>
void LogicBits(AxisCall& a, std::uint32_t v) { a.regs.SetLogicBits(a.axis, Mask, v == 1); }
template <std::uint16_t Mask>
void EnableBits(AxisCall& a, std::uint32_t v) { a.regs.SetEnableBits(a.axis, Mask, v == 1); }
template <std::uint16_t Mask>
void ReactionBits(AxisCall& a, std::uint32_t v) { a.regs.SetReactionBits(a.axis, Mask, v); }
void ErcLogic(AxisCall& a, std::uint32_t v) { a.regs.SetErcLogic(a.axis, v); }
// The argument is inverted: value 0 passes true to the register. CamDoSource does the same.
void CamDoLogic(AxisCall& a, std::uint32_t v) { a.regs.SetCamDoLogic(a.axis, v == 0); }
void CmpPulseLogic(AxisCall& a, std::uint32_t v) { a.regs.SetCmpPulseLogic(a.axis, v); }
void In4Logic(AxisCall& a, std::uint32_t v) { a.regs.SetIn4StopLogic(a.axis, v == 1); }
void In5Logic(AxisCall& a, std::uint32_t v) { a.regs.SetIn5StopLogic(a.axis, v == 1); }
// The enable bit and the armed state move together, so switching the latch off also disarms it.
void LatchEnable(AxisCall& a, std::uint32_t v) {
  a.regs.SetEnableBits(a.axis, 0x200, v == 1);
  a.regs.SetLatchArmed(a.axis, v == 1);
}
void CheckInputs(AxisCall& a, std::uint32_t) { a.CheckInputs(); }
// The store has already driven the input bit. Each SET of 1 takes a latch while the latch is
// enabled, even if the input was 1 before, as no earlier level is compared. The inputs are then
// checked because this same input is also watched for a stop.
void LatchInput(AxisCall& a, std::uint32_t v) {
  if (v == 1 && a.b.Enabled(axenable::kLatch)) a.LatchTake();
  a.CheckInputs();
}
// The factor must come first: the robot limits are divided by it and would otherwise be scaled
// with the old one.
void PulseFactor(AxisCall& a, std::uint32_t) {
  a.PulseFactor();
  a.RobotLimits();
}
// The new limit is already in the parameter block, from which RobotLimits takes it. The register
// gets the same word read as a signed position.
void SwPosLimit(AxisCall& a, std::uint32_t v) {
  a.regs.SetSwPosLimit(a.axis, static_cast<std::int32_t>(v));
  a.RobotLimits();
}
void SwNegLimit(AxisCall& a, std::uint32_t v) {
  a.regs.SetSwNegLimit(a.axis, static_cast<std::int32_t>(v));
  a.RobotLimits();
}
void PulseInMode(AxisCall& a, std::uint32_t v) { a.regs.SetPulseInMode(a.axis, v); }
void PulseInLogic(AxisCall& a, std::uint32_t v) { a.regs.SetPulseInLogic(a.axis, v); }
// No axis is passed on, here or in ExtPulseMode: a SET on any axis writes one common setting,
// while the parameter block keeps the value per axis. A GET therefore tells what was last set on
// that axis, which need not be what the register holds.
void PulseInMaxFreq(AxisCall& a, std::uint32_t v) { a.regs.SetPulseInMaxFreq(v); }
void PulseOutMode(AxisCall& a, std::uint32_t v) { a.regs.SetPulseOutMode(a.axis, v); }
// Just the low byte decides: 0x100 is stored as sent but counts as not reversed.
void PulseOutReverse(AxisCall& a, std::uint32_t v) { a.regs.SetPulseOutReverse(a.axis, (v & 0xFF) != 0); }
// Passes false, as a new pulse count alone does not ask for a restart of the compensation.
void BacklashRefresh(AxisCall& a, std::uint32_t) { a.BacklashChanged(false); }
void CmpSource(AxisCall& a, std::uint32_t v) { a.regs.SetCmpSource(a.axis, v); }
void CmpMethod(AxisCall& a, std::uint32_t v) { a.regs.SetCmpMethod(a.axis, v); }
void CmpPulseMode(AxisCall& a, std::uint32_t v) { a.regs.SetCmpPulseMode(a.axis, v); }
void CmpPulseWidth(AxisCall& a, std::uint32_t v) { a.regs.SetCmpPulseWidth(a.axis, v); }
void ExtPulseMode(AxisCall& a, std::uint32_t v) { a.regs.SetExtPulseMode(v); }
void CamDoLow(AxisCall& a, std::uint32_t v) { a.regs.SetCamDoLowLimit(a.axis, static_cast<std::int32_t>(v)); }
void CamDoHigh(AxisCall& a, std::uint32_t v) { a.regs.SetCamDoHighLimit(a.axis, static_cast<std::int32_t>(v)); }
void CamDoSource(AxisCall& a, std::uint32_t v) { a.regs.SetCamDoSource(a.axis, v == 0); }
// Runs for both values of the latch buffer enable: switching the buffer off also arms the latch
// again, provided the latch itself is enabled.
void ArmIfLatching(AxisCall& a, std::uint32_t) {
  if (a.b.Enabled(axenable::kLatch)) a.regs.SetLatchArmed(a.axis, true);
}
void ClearLatchBuffer(AxisCall& a, std::uint32_t) { a.f.Params().latch[a.axis].Clear(); }
// Positions already collected came from the axis chosen before, so they are dropped and the buffer
// does not mix two sources.
void LatchBufferSource(AxisCall& a, std::uint32_t v) {
  a.regs.SetLatchBufferSource(a.axis, v);
  a.f.Params().latch[a.axis].Clear();
}
void LatchBufferEdge(AxisCall& a, std::uint32_t v) { a.regs.SetLatchBufferEdge(a.axis, v); }
void SyncMask(AxisCall& a, std::uint32_t v) { a.regs.SetSyncMask(a.axis, static_cast<std::uint16_t>(v)); }

// The value rules beyond a range.
bool MultipleOfFour(const AxisCall&, std::uint32_t v) { return v % 4 == 0; }
// Exactly one of the six lowest bits must be set, so neither 0 nor a combination such as 3 is a
// mode.
bool OnePulseOutMode(const AxisCall&, std::uint32_t v) {
  return v == 1 || v == 2 || v == 4 || v == 8 || v == 16 || v == 32;
}
bool SimStartSource(const AxisCall& a, std::uint32_t v) { return SimStartSourceAllowed(v, a.f.AxisCount()); }
// The latch buffer's source must be an axis of the card.
bool AxisOfCard(const AxisCall& a, std::uint32_t v) { return v < static_cast<std::uint32_t>(a.f.AxisCount()); }

// The ids handled whole by a function.
FwResult HomeParamsSet(AxisCall& a) {
  std::memcpy(&a.b.home_params, a.c.data, sizeof(a.b.home_params));
  return kOk;
}
FwResult HomeParamsGet(AxisCall& a) {
  std::memcpy(a.c.data, &a.b.home_params, sizeof(a.b.home_params));
  // The answer is counted in 32-bit words, hence the division of the byte size by 4.
  a.answer = sizeof(a.b.home_params) / 4;
  return kOk;
}
// The filter time of input 1 to 10, chosen by the sub-index.
FwResult FilterTimeSet(AxisCall& a) {
  // Inputs are numbered from 1, so sub-index 0 is refused rather than read as the first input. The
  // register map may still refuse the time itself, which gives the same code.
  if (a.c.sub_index == 0 || a.c.sub_index > 10) return kBadValue;
  return a.regs.SetFilterTime(a.axis, static_cast<int>(a.c.sub_index), a.c.data[0]) ? kOk : kBadValue;
}
FwResult FilterTimeGet(AxisCall& a) {
  if (a.c.sub_index == 0 || a.c.sub_index > 10) return kBadValue;
  a.c.data[0] = a.regs.FilterTime(a.axis, static_cast<int>(a.c.sub_index));
  return kOk;
}
// The latch buffer's count and free room.
FwResult LatchBufferCount(AxisCall& a) {
  const std::uint32_t n = static_cast<std::uint32_t>(a.f.Params().latch[a.axis].count());
  const std::uint32_t cap = a.m ? a.m->device_info[kDevInfoLatchBufCapacity] : 0;
  a.c.data[0] = n;
  // Clamped so that the unsigned difference cannot wrap. With a capacity of 128 and 5 entries the
  // answer is 5 and 123; a model with capacity 0 reports no room.
  a.c.data[1] = cap > n ? cap - n : 0;
  a.answer = 2;
  return kOk;
}
// Up to 32 latched positions from the sub-index on.
FwResult LatchBufferData(AxisCall& a) {
  LatchBuffer& lb = a.f.Params().latch[a.axis];
  const std::uint32_t n = a.c.word_count;
  // The index must lie below the present count, so an empty buffer refuses every request, index 0
  // included. Read the count first and ask for no position beyond it.
  if (n == 0 || n > 32 || a.c.sub_index >= lb.count()) return MVX_ERR_DEV_INVALID_PARAM;
  // Reports how many words Take returned, not how many were asked for.
  a.answer = static_cast<std::uint32_t>(lb.Take(a.c.sub_index, n, a.c.data));
  return kOk;
}
FwResult LatchBufferReset(AxisCall& a) {
  // The buffer exists twice, as the firmware's list and behind the register strobe; both are reset
  // so that they agree.
  a.f.Params().latch[a.axis].Clear();
  a.regs.StrobeLatchBufferReset(a.axis);
  return kOk;
}
FwResult LatchReset(AxisCall& a) {
  // Ends one latch and prepares the next: the strobe resets the register side, the flag set by
  // LatchTake is cleared, and the latch is armed again if it is enabled. A disabled latch is left
  // disarmed.
  a.regs.StrobeLatchReset(a.axis);
  a.f.Shadow().axis_status[a.axis].latch_flag = 0;
  a.regs.SetLatchArmed(a.axis, a.b.Enabled(axenable::kLatch));
  return kOk;
}
// Answers success even when the latch is disabled; LatchPulse then does nothing.
FwResult LatchTrigger(AxisCall& a) {
  a.t.LatchPulse(a.axis);
  return kOk;
}
FwResult CompareTable(AxisCall& a) { return a.LoadCompareTable(); }
FwResult CompareRearm(AxisCall& a) { return a.RearmCompareTable(); }
FwResult CompareAuto(AxisCall& a) { return a.SetCompareAuto(); }
FwResult TangentStart(AxisCall& a) { return a.StartTangentFollow(); }

// The row makers.
template <auto M>
constexpr AxisRow Stored(std::uint16_t id) { return {id, ReadField<M>, StoreField<M>}; }
// A value of 2 or more is refused with kBadValue. Two rows may share one bit: the latch logic and
// the IN1 stop logic both use kLatchIn1Stop, so a SET of either is read back through both, and
// just the gate differs.
template <auto W, std::uint32_t Bit>
constexpr AxisRow Flag(std::uint16_t id) { return AxisRow{id, ReadBit<W, Bit>, StoreBit<W, Bit>}.Max(1); }
// Driving an input has the inputs checked at once, within the SET, instead of waiting for the next
// cycle.
template <std::uint16_t Bit>
constexpr AxisRow Input(std::uint16_t id) { return AxisRow{id, ReadInput<Bit>, StoreInput<Bit>}.Then(CheckInputs); }
template <int I>
constexpr AxisRow InOffset(std::uint16_t id) { return {id, ReadInOffset<I>, StoreInOffset<I>}; }
// For ids whose reader and writer do not form a simple pair on one member, such as the output
// enables, where the reader looks at one bit but the writer changes several.
constexpr AxisRow Kept(std::uint16_t id, Read read, Store store) { return {id, read, store}; }
// Leaves the store empty, which AxisSet answers with kReadOnly. If the row is gated and the gate
// is closed, the gate's code comes first.
constexpr AxisRow ReadOnly(std::uint16_t id, Read read) { return {id, read}; }
// With neither a reader nor a get rule, a GET is answered with kNotServed, before the gate is
// looked at.
constexpr AxisRow Action(std::uint16_t id, Rule set) {
  AxisRow r{id};
  r.set_rule = set;
  return r;
}
// A null set rule makes the id read only, because the row has no store either. The latch buffer's
// count and data rows rely on this.
constexpr AxisRow Rules(std::uint16_t id, Rule set, Rule get) {
  AxisRow r{id};
  r.set_rule = set;
  r.get_rule = get;
  return r;
}

// The limit tolerances are served where bit 3 of the model's word 1041 (the
// hardware limits'), 1043 (the software positive limit's) or 1042 (the
// software negative limit's) is set.
constexpr Gate kHwTolerance = ModelBits(kAxFeat1040 + 1, 0x8, true);
// The word order is not the order of the names: the positive limit's tolerance is gated by word 19
// (id 1043) and the negative one's by word 18 (id 1042).
constexpr Gate kSwPelTolerance = ModelBits(kAxFeat1040 + 3, 0x8, true);
constexpr Gate kSwMelTolerance = ModelBits(kAxFeat1040 + 2, 0x8, true);
// Gates shared by many rows. They answer kNotServed when closed; the compare actions build a gate
// of their own on the same bit, because they answer kNoFeature.
constexpr Gate kCompare = Feature(kAxisFeatCompare);
constexpr Gate kCamDo = Feature(kAxisFeatParams4000);
constexpr Gate kBacklash = Feature(kAxisFeatParams100);
constexpr Gate kLatch = Feature(kAxisFeatLatchBuffer);

// Every axis parameter id; a new id is one more row.
constexpr AxisRow kAxisRows[] = {
    // The flag words: value 0 or 1, one bit each.
    Flag<&B::logic, axlogic::kIn2Stop>(FWP_AX_IN2_STOP_LOGIC).Then(LogicBits<0x1>),
    Flag<&B::logic, axlogic::kAlarm>(FWP_AX_ALM_LOGIC).Then(LogicBits<0x4>),
    Flag<&B::logic, axlogic::kLimits>(FWP_AX_EL_LOGIC).Then(LogicBits<0x8 | 0x10>),
    Flag<&B::logic, axlogic::kHome>(FWP_AX_ORG_LOGIC).Then(LogicBits<0x80>),
    Flag<&B::logic, axlogic::kErc>(FWP_AX_ERC_LOGIC).Then(ErcLogic),
    Flag<&B::logic, axlogic::kIndex>(FWP_AX_EZ_LOGIC).Then(LogicBits<0x100>),
    Flag<&B::logic, axlogic::kLatchIn1Stop>(FWP_AX_LATCH_LOGIC).Gated(kLatch).Then(LogicBits<0x200>),
    Flag<&B::logic, axlogic::kLatchIn1Stop>(FWP_AX_IN1_STOP_LOGIC).Then(LogicBits<0x200>),
    Flag<&B::logic, axlogic::kInPosition>(FWP_AX_INP_LOGIC).Then(LogicBits<0x2>),
    Flag<&B::logic, axlogic::kCamDo>(FWP_AX_CAM_DO_LOGIC).Gated(kCamDo).Then(CamDoLogic),
    Flag<&B::logic, axlogic::kCmpPulse>(FWP_AX_CMP_PULSE_LOGIC).Gated(kCompare).Then(CmpPulseLogic),
    Flag<&B::logic, axlogic::kIn4Stop>(FWP_AX_IN4_STOP_LOGIC).Then(In4Logic),
    Flag<&B::logic, axlogic::kIn5Stop>(FWP_AX_IN5_STOP_LOGIC).Then(In5Logic),

    Flag<&B::enable, axenable::kAlarm>(FWP_AX_ALM_ENABLE).Then(EnableBits<0x4>),
    Flag<&B::enable, axenable::kLimits>(FWP_AX_EL_ENABLE).Then(EnableBits<0x8 | 0x10>),
    Flag<&B::enable, axenable::k1668>(FWP_AX_1668),
    Flag<&B::enable, axenable::kLatch>(FWP_AX_LATCH_EN).Gated(kLatch).Then(LatchEnable),
    Flag<&B::enable, axenable::kInPosition>(FWP_AX_INP_ENABLE).Then(EnableBits<0x2>),
    Flag<&B::enable, axenable::kSwPosLimit>(FWP_AX_SW_PEL_ENABLE).Then(EnableBits<0x20>),
    Flag<&B::enable, axenable::kSwNegLimit>(FWP_AX_SW_MEL_ENABLE).Then(EnableBits<0x40>),
    Flag<&B::enable, axenable::kHomeReset>(FWP_AX_HOME_RESET_ENABLE),
    Flag<&B::enable, axenable::kIn1Stop>(FWP_AX_IN1_STOP_ENABLE),
    Flag<&B::enable, axenable::kIn2Stop>(FWP_AX_IN2_STOP_ENABLE),
    Flag<&B::enable, axenable::kIn4Stop>(FWP_AX_IN4_STOP_ENABLE),
    Flag<&B::enable, axenable::kIn5Stop>(FWP_AX_IN5_STOP_ENABLE),

    Flag<&B::reaction, axreact::kAlarm>(FWP_AX_ALM_REACT).Then(ReactionBits<0x4>),
    Flag<&B::reaction, axreact::kLimits>(FWP_AX_EL_REACT).Then(ReactionBits<0x8 | 0x10>),
    Flag<&B::reaction, axreact::kSwPosLimit>(FWP_AX_SW_PEL_REACT).Then(ReactionBits<0x20>),
    Flag<&B::reaction, axreact::kSwNegLimit>(FWP_AX_SW_MEL_REACT).Then(ReactionBits<0x40>),
    Flag<&B::reaction, axreact::kHome>(FWP_AX_ORG_REACT).Then(ReactionBits<0x80>),
    Flag<&B::reaction, axreact::kIn1Stop>(FWP_AX_IN1_STOP_REACT),
    Flag<&B::reaction, axreact::kIn2Stop>(FWP_AX_IN2_STOP_REACT),
    Flag<&B::reaction, axreact::kIn4Stop>(FWP_AX_IN4_STOP_REACT),
    Flag<&B::reaction, axreact::kIn5Stop>(FWP_AX_IN5_STOP_REACT),

    Flag<&B::edge, axedge::kIn1Stop>(FWP_AX_IN1_STOP_EDGE),
    Flag<&B::edge, axedge::kIn2Stop>(FWP_AX_IN2_STOP_EDGE),
    Flag<&B::edge, axedge::kIn4Stop>(FWP_AX_IN4_STOP_EDGE),
    Flag<&B::edge, axedge::kIn5Stop>(FWP_AX_IN5_STOP_EDGE),

    // The simulated special inputs; the in-position input drives no stop.
    Input<axst::kPosLimit>(FWP_AX_SPECIAL_DI_0),
    Input<axst::kNegLimit>(FWP_AX_SPECIAL_DI_1),
    Input<axst::kHome>(FWP_AX_SPECIAL_DI_2),
    Input<axst::kAlarm>(FWP_AX_SPECIAL_DI_3),
    Input<axst::kEmergency>(FWP_AX_1752),
    Input<axst::kInPosition>(FWP_AX_1753).Then(nullptr),
    Input<axst::kLatch>(FWP_AX_1754).Then(LatchInput),

    // The speed sets, bounded by the axis's maxima, and the maxima, bounded
    // by the model.
    Stored<&B::vel_low>(FWP_AX_VEL_LOW).Bounded(Bound::kMaxVel, MVX_ERR_AX_INVALID_LOW_VEL_PARAM),
    Stored<&B::vel_high>(FWP_AX_VEL_HIGH).Bounded(Bound::kMaxVel, MVX_ERR_AX_INVALID_HIGH_VEL_PARAM),
    Stored<&B::acc>(FWP_AX_ACC).Bounded(Bound::kMaxAcc, MVX_ERR_AX_INVALID_ACC_PARAM),
    Stored<&B::dec>(FWP_AX_DEC).Bounded(Bound::kMaxDec, MVX_ERR_AX_INVALID_DEC_PARAM),
    Stored<&B::home_vel_low>(FWP_AX_HOME_VEL_LOW).Bounded(Bound::kMaxVel, MVX_ERR_AX_INVALID_HOME_LOW_VEL),
    Stored<&B::home_vel_high>(FWP_AX_HOME_VEL_HIGH).Bounded(Bound::kMaxVel, MVX_ERR_AX_INVALID_HOME_HIGH_VEL),
    Stored<&B::home_acc>(FWP_AX_HOME_ACC).Bounded(Bound::kMaxAcc, MVX_ERR_AX_INVALID_HOME_ACC),
    Stored<&B::home_dec>(FWP_AX_HOME_DEC).Bounded(Bound::kMaxDec, MVX_ERR_AX_INVALID_HOME_DEC),
    Stored<&B::jog_vel_low>(FWP_AX_JOG_VEL_LOW).Bounded(Bound::kMaxVel, MVX_ERR_AX_INVALID_JOG_LOW_VEL),
    Stored<&B::jog_vel_high>(FWP_AX_JOG_VEL_HIGH).Bounded(Bound::kMaxVel, MVX_ERR_AX_INVALID_JOG_HIGH_VEL),
    Stored<&B::jog_acc>(FWP_AX_JOG_ACC).Bounded(Bound::kMaxAcc, MVX_ERR_AX_INVALID_ACC),
    Stored<&B::jog_dec>(FWP_AX_JOG_DEC).Bounded(Bound::kMaxDec, MVX_ERR_AX_INVALID_DEC),
    Stored<&B::kill_dec>(FWP_AX_KILL_DEC).Bounded(Bound::kMaxDec, MVX_ERR_AX_INVALID_KILL_DEC),
    Stored<&B::max_vel>(FWP_AX_MAX_VEL).Bounded(Bound::kModelVel, MVX_ERR_AX_INVALID_VEL_CONFIG),
    Stored<&B::max_acc>(FWP_AX_MAX_ACC).Bounded(Bound::kModelAcc, MVX_ERR_AX_INVALID_ACC_CONFIG),
    Stored<&B::max_dec>(FWP_AX_MAX_DEC).Bounded(Bound::kModelDec, MVX_ERR_AX_INVALID_DEC_CONFIG),
    Stored<&B::max_jerk>(FWP_AX_MAX_JERK).Bounded(Bound::kModelJerk, MVX_ERR_AX_INVALID_JERK_CONFIG),

    // Profile types, bounded by the maximum jerk, and S-curve percentages;
    // the jog's are kept for the driver library's jog properties.
    Stored<&B::profile_type>(FWP_AX_JERK).Bounded(Bound::kMaxJerk, MVX_ERR_AX_INVALID_JERK_PARAM),
    Stored<&B::home_profile_type>(FWP_AX_HOME_JERK).Bounded(Bound::kMaxJerk, MVX_ERR_AX_INVALID_HOME_JERK),
    Stored<&B::jerk_percent>(FWP_AX_JERK_PERCENT).Max(50, MVX_ERR_AX_INVALID_JERK_PARAM),
    Stored<&B::home_jerk_percent>(FWP_AX_HOME_JERK_PERCENT).Max(50, MVX_ERR_AX_INVALID_HOME_JERK),
    Stored<&B::jog_profile_type>(FWP_AX_JOG_JERK).Bounded(Bound::kMaxJerk, MVX_ERR_AX_INVALID_JERK_PARAM),
    Stored<&B::third_percent>(FWP_AX_JOG_JERK_PERCENT).Range(1, 50),
    Stored<&B::jog_vl_time>(FWP_AX_JOG_VL_TIME),

    // Homing.
    Stored<&B::home_mode_ex>(FWP_AX_HOME_MODE_EX).Max(2),
    Kept(FWP_AX_HOME_EX_SWITCH_MODE, Const<2>, Accept),
    Stored<&B::home_cross_dis>(FWP_AX_HOME_CROSS_DIS),
    Stored<&B::home_offset_distance>(FWP_AX_HOME_OFFSET_DISTANCE),
    Stored<&B::home_offset_vel>(FWP_AX_HOME_OFFSET_VEL),
    Rules(FWP_AX_HOME_PARAMS, HomeParamsSet, HomeParamsGet),

    // Kept for the driver library, which reads them back.
    Stored<&B::feedback_ratio>(FWP_AX_FEEDBACK_RATIO),
    Stored<&B::param_1707>(FWP_AX_1707),
    Stored<&B::param_1708>(FWP_AX_1708),
    Stored<&B::param_1709>(FWP_AX_1709),
    Stored<&B::multi_cmp_deviation>(FWP_AX_MULTI_CMP_DEVIATION),
    Stored<&B::max_error_count>(FWP_AX_1728),
    Stored<&B::pel_logic>(FWP_AX_PEL_LOGIC).Max(1),
    Stored<&B::mel_logic>(FWP_AX_MEL_LOGIC).Max(1),
    Kept(FWP_AX_1717, ReadField<&B::reset_value>, ClearResetValue),

    // Units, ranges and limits.
    Stored<&B::pls_per_unit>(FWP_AX_PLS_PER_UNIT).Range(1, 0xFFFFFFFFu).Then(PulseFactor),
    Stored<&B::ppu_denominator>(FWP_AX_PPU_DENOMINATOR).Range(1, 0xFFFFFFFFu).Then(PulseFactor),
    Stored<&B::module_range>(FWP_AX_MODULE_RANGE).Max(8000000).Only(MultipleOfFour),
    Stored<&B::sw_pel_value>(FWP_AX_SW_PEL_VALUE).Then(SwPosLimit),
    Stored<&B::sw_mel_value>(FWP_AX_SW_MEL_VALUE).Then(SwNegLimit),
    Flag<&B::tolerance_enables, axtolerance::kPelEnable>(FWP_AX_PEL_TOLERANCE_ENABLE).Gated(kHwTolerance),
    Flag<&B::tolerance_enables, axtolerance::kMelEnable>(FWP_AX_MEL_TOLERANCE_ENABLE).Gated(kHwTolerance),
    Flag<&B::tolerance_enables, axtolerance::kSwPelEnable>(FWP_AX_SW_PEL_TOLERANCE_ENABLE).Gated(kSwPelTolerance),
    Flag<&B::tolerance_enables, axtolerance::kSwMelEnable>(FWP_AX_SW_MEL_TOLERANCE_ENABLE).Gated(kSwMelTolerance),
    Stored<&B::pel_tolerance>(FWP_AX_PEL_TOLERANCE_VALUE).Gated(kHwTolerance),
    Stored<&B::mel_tolerance>(FWP_AX_MEL_TOLERANCE_VALUE).Gated(kHwTolerance),
    Stored<&B::sw_pel_tolerance>(FWP_AX_SW_PEL_TOLERANCE_VALUE).Gated(kSwPelTolerance),
    Stored<&B::sw_mel_tolerance>(FWP_AX_SW_MEL_TOLERANCE_VALUE).Gated(kSwMelTolerance),
    InOffset<0>(FWP_AX_IN1_OFFSET),
    InOffset<1>(FWP_AX_IN2_OFFSET),
    InOffset<2>(FWP_AX_IN4_OFFSET),
    InOffset<3>(FWP_AX_IN5_OFFSET),
    Rules(FWP_AX_FILTER_TIME, FilterTimeSet, FilterTimeGet).Gated(ModelBits(kAxFeat1060, 0xFFFFFFFFu, true)),

    // Pulse input and output.
    Stored<&B::pls_in_mode>(FWP_AX_PLS_IN_MDE).Max(3).Then(PulseInMode),
    Stored<&B::pls_in_logic>(FWP_AX_PLS_IN_LOGIC).Max(1).Then(PulseInLogic),
    Stored<&B::pls_in_max_freq>(FWP_AX_PLS_IN_MAX_FREQ).Max(3).Then(PulseInMaxFreq),
    Stored<&B::pls_out_mode>(FWP_AX_PLS_OUT_MDE).Only(OnePulseOutMode).Then(PulseOutMode),
    // Served where bit 1 of the model's word 1032 is set.
    Stored<&B::pulse_out_reverse>(FWP_AX_PULSE_OUT_REVERSE)
        .Gated(ModelBits(kAxFeat1029 + 3, 0x2, false))
        .Then(PulseOutReverse),
    Kept(FWP_AX_EXT_MASTER_SRC, Const<0>, Accept).Max(0),
    Kept(FWP_AX_EXT_SEL_ENABLE, Const<0>, Accept).Max(0),
    Stored<&B::ext_pulse_num>(FWP_AX_EXT_PULSE_NUM).Range(1, 1000),
    Stored<&B::ext_preset_num>(FWP_AX_EXT_PRESET_NUM).Range(1, 1000),
    Stored<&B::ext_pulse_in_mode>(FWP_AX_EXT_PULSE_IN_MODE).Max(3).Then(ExtPulseMode),

    // The output functions (ERC, compare, CAM-DO) and the general outputs.
    Kept(FWP_AX_ERC_EN_MDE, ReadField<&B::special_output>, OutputFunction).Max(1),
    Kept(FWP_AX_CMP_ENABLE, ReadBit<&B::enable, axenable::kCompare>, OutputFunction).Gated(kCompare).Max(1),
    Kept(FWP_AX_CAM_DO_ENABLE, ReadBit<&B::enable, axenable::kCamDo>, OutputFunction).Gated(kCamDo).Max(1),
    Kept(FWP_AX_GEN_DO_ENABLE, ReadBit<&B::enable, axenable::kGeneralOutputs>, GeneralOutputs).Max(1),

    // Backlash.
    Kept(FWP_AX_BACKLASH_ENABLE, ReadBit<&B::enable, axenable::kBacklash>, BacklashEnable).Gated(kBacklash).Max(1),
    Stored<&B::backlash_pulses>(FWP_AX_BACKLASH_PULSES).Gated(kBacklash).Max(4095).Then(BacklashRefresh),
    Stored<&B::backlash_vel>(FWP_AX_BACKLASH_VEL).Gated(kBacklash).Bounded(Bound::kModelVel, kBadValue),

    // Compare.
    Stored<&B::cmp_src>(FWP_AX_CMP_SRC).Gated(kCompare).Max(1).Then(CmpSource),
    Stored<&B::cmp_method>(FWP_AX_CMP_METHOD).Gated(kCompare).Max(1).Then(CmpMethod),
    Stored<&B::cmp_pulse_mode>(FWP_AX_CMP_PULSE_MODE).Gated(kCompare).Max(1).Then(CmpPulseMode),
    Stored<&B::cmp_pulse_width>(FWP_AX_CMP_PULSE_WIDTH).Gated(kCompare).Max(7).Then(CmpPulseWidth),
    Kept(FWP_AX_CMP_PULSE_WIDTH_EX, CmpPulseWidthEx, StoreCmpPulseWidthEx).Gated(kCompare),
    Action(FWP_AX_CMP_TABLE, CompareTable).Gated(Feature(kAxisFeatCompare, kNoFeature)),
    Action(FWP_AX_CMP_INDEX, CompareRearm).Gated(Feature(kAxisFeatCompare, kNoFeature)),
    Action(FWP_AX_CMP_AUTO, CompareAuto).Gated(Feature(kAxisFeatCompare, kNoFeature)),

    // CAM-DO.
    Stored<&B::cam_do_lo_limit>(FWP_AX_CAM_DO_LO_LIMIT).Gated(kCamDo).Then(CamDoLow),
    Stored<&B::cam_do_hi_limit>(FWP_AX_CAM_DO_HI_LIMIT).Gated(kCamDo).Then(CamDoHigh),
    Stored<&B::cam_do_1663>(FWP_AX_1663).Gated(kCamDo).Max(1),
    Stored<&B::cam_do_cmp_src>(FWP_AX_CAM_DO_CMP_SRC).Gated(kCamDo).Max(1).Then(CamDoSource),

    Stored<&B::sim_start_source>(FWP_AX_SIM_START_SOURCE).Gated(Feature(kAxisFeatSimStart)).Only(SimStartSource),
    Stored<&B::sync_mask>(FWP_AX_1697).Range(1, 255).Then(SyncMask),
    Stored<&B::gantry_value>(FWP_AX_1698).Gated(Motion(kMotionFeatGantry, kNotServed)),
    Action(FWP_AX_TANGENT, TangentStart).Gated(Motion(kMotionFeatAxisParam, kNoFeature)),

    // Latch and latch buffer.
    Action(FWP_AX_LATCH_RESET, LatchReset).Gated(kLatch),
    Action(FWP_AX_LATCH_TRIGGER, LatchTrigger).Gated(kLatch),
    Kept(FWP_AX_LATCH_BUF_ENABLE, ReadBit<&B::enable, axenable::kLatchBuffer>, StoreBit<&B::enable, axenable::kLatchBuffer>)
        .Gated(LatchBufferBits(0x4))
        .Max(1)
        .Then(ArmIfLatching),
    Stored<&B::latch_buf_min_dist>(FWP_AX_LATCH_BUF_MIN_DIST).Gated(LatchBufferBits(0x8)),
    Stored<&B::latch_buf_event_num>(FWP_AX_LATCH_BUF_EVENT_NUM).Gated(LatchBufferBits(0x10)).Max(128),
    Stored<&B::latch_buf_source>(FWP_AX_LATCH_BUF_SOURCE).Gated(LatchBufferBits(0x20)).Max(1).Then(ClearLatchBuffer),
    Stored<&B::latch_buf_axis_id>(FWP_AX_LATCH_BUF_AXIS_ID).Gated(LatchBufferBits(0x40)).Only(AxisOfCard).Then(LatchBufferSource),
    Stored<&B::latch_buf_edge>(FWP_AX_LATCH_BUF_EDGE).Gated(LatchBufferBits(0x80)).Max(2).Then(LatchBufferEdge),
    Action(FWP_AX_LATCH_BUF_RESET, LatchBufferReset).Gated(LatchBufferBits(0x4, kNoFeature)),
    Rules(FWP_AX_LATCH_BUF_COUNT, nullptr, LatchBufferCount).Gated(LatchBufferBits(0x4, kNoFeature)),
    Rules(FWP_AX_LATCH_BUF_DATA, nullptr, LatchBufferData).Gated(LatchBufferBits(0x4, kNoFeature)),
    ReadOnly(FWP_AX_1793, LatchedPosition2).Gated(Feature(kAxisFeatLatchBuffer, kNoFeature, false)),
    ReadOnly(FWP_AX_1794, LatchedPosition1).Gated(Feature(kAxisFeatLatchBuffer, kNoFeature, false)),

    // Read only: the model's feature words and the values nothing sets.
    ReadOnly(FWP_AX_FEATURE_FLAGS, FeatureWord),
    ReadOnly(FWP_AX_FEATURE_MAX_VEL, FeatureWord),
    ReadOnly(FWP_AX_FEATURE_MAX_ACC, FeatureWord),
    ReadOnly(FWP_AX_FEATURE_MAX_DEC, FeatureWord),
    ReadOnly(FWP_AX_1029, FeatureWord),
    ReadOnly(FWP_AX_1030, FeatureWord),
    ReadOnly(FWP_AX_1031, FeatureWord),
    ReadOnly(FWP_AX_1032, FeatureWord),
    ReadOnly(FWP_AX_1033, FeatureWord),
    ReadOnly(FWP_AX_1034, FeatureWord),
    ReadOnly(FWP_AX_1035, FeatureWord),
    ReadOnly(FWP_AX_1036, FeatureWord),
    ReadOnly(FWP_AX_1037, Const<1>),
    ReadOnly(FWP_AX_1040, FeatureWord),
    ReadOnly(FWP_AX_1041, FeatureWord),
    ReadOnly(FWP_AX_1042, FeatureWord),
    ReadOnly(FWP_AX_1043, FeatureWord),
    ReadOnly(FWP_AX_1044, FeatureWord),
    ReadOnly(FWP_AX_1045, FeatureWord),
    ReadOnly(FWP_AX_1046, Const<0>),
    ReadOnly(FWP_AX_1047, FeatureWord),
    ReadOnly(FWP_AX_1048, FeatureWord),
    ReadOnly(FWP_AX_1049, FeatureWord),
    ReadOnly(FWP_AX_1050, FeatureWord),
    ReadOnly(FWP_AX_1051, FeatureWord),
    ReadOnly(FWP_AX_1052, FeatureWord),
    ReadOnly(FWP_AX_1053, FeatureWord),
    ReadOnly(FWP_AX_1054, FeatureWord),
    ReadOnly(FWP_AX_1055, FeatureWord),
    ReadOnly(FWP_AX_1056, Const<7>),
    ReadOnly(FWP_AX_1057, Const<7>),
    ReadOnly(FWP_AX_1058, Const<7>),
    ReadOnly(FWP_AX_1059, Const<7>),
    ReadOnly(FWP_AX_1060, FeatureWord),
    ReadOnly(FWP_AX_1061, FeatureWord),
    ReadOnly(FWP_AX_1588, AxisNumber),
    ReadOnly(FWP_AX_1743, Const<0>),
    ReadOnly(FWP_AX_1744, Const<0>),
    ReadOnly(FWP_AX_1745, Const<0>),
    ReadOnly(FWP_AX_1731, ReadField<&B::param_1731>),
    ReadOnly(FWP_AX_1664, ReadField<&B::cam_do_1664>),
    ReadOnly(FWP_AX_CMP_DATA, CompareValue),
};

// Evaluated by the compiler, so comparing each pair of rows costs nothing at run time.
constexpr bool RowIdsUnique() {
  for (std::size_t i = 0; i < std::size(kAxisRows); ++i) {
    for (std::size_t j = i + 1; j < std::size(kAxisRows); ++j) {
      if (kAxisRows[i].id == kAxisRows[j].id) return false;
    }
  }
  return true;
}
// FindRow returns the first match, so a second row with the same id would never be reached. This
// stops the build instead.
static_assert(RowIdsUnique(), "an axis parameter id has two rows");

// Rows may stand in any order, as the search is linear. The pointer refers to constant static data
// and stays valid.
const AxisRow* FindRow(std::uint16_t id) {
  for (const auto& r : kAxisRows) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

}  // namespace

// The internal flag matters just for a SET; a GET has no way past a closed gate.
FwResult ParamTables::Axis(int axis, SystemCommandBlock& c, bool set, bool internal, std::uint32_t& answer) {
  return set ? AxisSet(axis, c, internal) : AxisGet(axis, c, answer);
}

// Builds a one-word command and sends it down the same path as a host's SET, so register effects
// run as well. Only one value fits: ids that need a sub-index or several data words cannot be set
// this way.
FwResult ParamTables::SetAxisInternal(int axis, std::uint16_t id, std::uint32_t value) {
  SystemCommandBlock c = OneWordSet(id, axis, value);
  return AxisSet(axis, c, true);
}

void ParamTables::UpdatePulseFactor(int axis) {
  AxisParamBlock& b = fw_.Params().axis[axis];
  // The rows refuse a denominator of 0; the guard covers a block that still holds 0, where the
  // division would give no finite factor. With 10 pulses per unit and a denominator of 4 the
  // factor is 2.5.
  const std::int32_t den = b.ppu_denominator == 0 ? 1 : b.ppu_denominator;
  b.pulse_factor = static_cast<double>(b.pls_per_unit) / static_cast<double>(den);
}

void ParamTables::UpdateRobotLimits(int axis) {
  // The robot's joints are axes 0 to 3: J1, J2, Z and R, kept by coordinate
  // J1, J2, R, Z.
  if ((fw_.MotionFeatures() & kMotionFeatRobot) == 0 || axis > 3) return;
  // Swaps the last two places: axis 2 (Z) is kept at coordinate 3 and axis 3 (R) at coordinate 2.
  static constexpr int kCoordinateOfAxis[4] = {0, 1, 3, 2};
  const AxisParamBlock& b = fw_.Params().axis[axis];
  // Keeps the limits as they were until a factor is known, since the scale below divides by it.
  if (b.pulse_factor == 0.0) return;
  // Z alone is multiplied by 1000. With a factor of 100 its scale is 10, so a software limit of
  // 50000 becomes 500000, whereas for J1 the scale is 0.01 and the same limit becomes 500.
  const double scale = (axis == 2 ? 1000.0 : 1.0) / b.pulse_factor;
  RobotParams& r = fw_.Params().robot;
  r.limit_pos[kCoordinateOfAxis[axis]] = b.sw_pel_value * scale;
  r.limit_neg[kCoordinateOfAxis[axis]] = b.sw_mel_value * scale;
}

// Does not test whether the latch is enabled; LatchInput and LatchPulse do that before they call.
// The position taken is the command position, and the registers and the buffer get the same one.
void ParamTables::LatchTake(int axis) {
  Firmware& f = fw_;
  AxisStatusBlock& st = f.Shadow().axis_status[axis];
  f.Registers().SetLatchedPositions(axis, st.command_position);
  // Set ahead of the event, so that the flag is already there when the event is raised. It is
  // cleared again by LatchReset.
  st.latch_flag = 1;
  const AxisParamBlock& b = f.Params().axis[axis];
  if (b.Enabled(axenable::kLatchBuffer)) f.Params().latch[axis].Push(st.command_position);
  f.RaiseAxisEvent(axis, 0x04);
}

// Plays a short pulse on the latch input: the bit is high while the position is taken and is low
// afterwards, even if it was high before. The stop check on the inputs is not run here, unlike
// with a SET of the simulated input.
void ParamTables::LatchPulse(int axis) {
  if (!fw_.Params().axis[axis].Enabled(axenable::kLatch)) return;
  AsicRegisterMap& regs = fw_.Registers();
  regs.SetAxisStatusBits(axis, axst::kLatch, true);
  LatchTake(axis);
  regs.SetAxisStatusBits(axis, axst::kLatch, false);
}

// ERC_EN_MDE, CMP_ENABLE and CAM_DO_ENABLE: the three output functions of
// an axis's outputs. While one serves, the outputs are not general outputs.
void ParamTables::ApplyOutputFunction(int axis, std::uint16_t id, std::uint32_t value) {
  AxisParamBlock& b = fw_.Params().axis[axis];
  AsicRegisterMap& regs = fw_.Registers();
  // ERC, compare and CAM-DO are independent of each other: switching one on leaves the other two
  // as they are.
  const bool on = value == 1;
  switch (id) {
    case FWP_AX_ERC_EN_MDE:
      b.special_output = static_cast<std::uint8_t>(value);
      regs.SetSlotBit(axis, reg::kErcFuncEnable, 0, on);
      // Switching a function off also drops its output, which would otherwise keep the level it
      // last had. The two cases below do the same.
      if (!on) regs.SetErcOutput(axis, false);
      break;
    case FWP_AX_CMP_ENABLE:
      SetBit(b.enable, axenable::kCompare, on);
      regs.SetSlotBit(axis, reg::kCmpFuncEnable, 0, on);
      if (!on) regs.SetCompareOutput(axis, false);
      break;
    // Every other id lands here, so a new row that uses OutputFunction needs its own case above.
    default:  // FWP_AX_CAM_DO_ENABLE
      SetBit(b.enable, axenable::kCamDo, on);
      regs.SetSlotBit(axis, reg::kCamDoFuncEnable, 0, on);
      if (!on) regs.SetCamDoOutput(axis, false);
      break;
  }
  if (on) {
    b.enable &= ~axenable::kGeneralOutputs;
  } else if (b.special_output == 0 && !b.Enabled(axenable::kCompare) && !b.Enabled(axenable::kCamDo)) {
    b.enable |= axenable::kGeneralOutputs;
  }
}

// The counterpart of ApplyOutputFunction, which keeps the same exclusion from the other side:
// general outputs on means no output function on. Both must be changed together.
void ParamTables::ApplyGeneralOutputs(int axis, std::uint32_t value) {
  AxisParamBlock& b = fw_.Params().axis[axis];
  AsicRegisterMap& regs = fw_.Registers();
  const std::uint32_t features = fw_.AxisFeatureFlags();
  SetBit(b.enable, axenable::kGeneralOutputs, value == 1);
  if (value == 1) {
    // All three functions go off in the block and in the registers, so that a GET of their enables
    // agrees with what the outputs do.
    b.enable &= ~(axenable::kCompare | axenable::kCamDo);
    b.special_output = 0;
    regs.ClearOutputFunctionEnables(axis);
  } else {
    // Turning general outputs off hands the outputs to the functions, but just those the model
    // has. With the feature word 0x3685F7 both bits are clear, so neither compare nor CAM-DO is
    // switched on.
    if (features & kAxisFeatCompare) b.enable |= axenable::kCompare;
    if (features & kAxisFeatParams4000) b.enable |= axenable::kCamDo;
    b.special_output = 1;
    regs.SetSlotBit(axis, reg::kCmpFuncEnable, 0, b.Enabled(axenable::kCompare));
    regs.SetSlotBit(axis, reg::kCamDoFuncEnable, 0, b.Enabled(axenable::kCamDo));
  }
}

// The order of the checks decides which code a bad SET gets: unknown id, closed gate, read only,
// range, then the further rule. Everything is checked before the store, so on the table's own path
// a refused SET leaves the block and the registers untouched.
FwResult ParamTables::AxisSet(int axis, SystemCommandBlock& c, bool internal) {
  const AxisRow* row = FindRow(c.id);
  if (row == nullptr) return kNotServed;
  // Only a GET reports answer words; this local gives the reference in AxisCall something to bind
  // to.
  std::uint32_t no_answer = 0;
  AxisCall a{*this, fw_, axis, c, internal, no_answer, fw_.Params().axis[axis], fw_.Registers(), fw_.Model(),
             fw_.AxisFeatureFlags()};
  if (!a.Open(row->gate)) return row->gate.code;
  if (row->set_rule != nullptr) return row->set_rule(a);
  if (row->store == nullptr) return kReadOnly;
  // The general path looks at the first data word alone; ids with more data need a set_rule.
  const std::uint32_t v = c.data[0];
  const std::uint32_t hi = row->bound == Bound::kNone ? row->hi : BoundOf(row->bound, a.b, a.m);
  // On a model whose velocity word is 5000000, a maximum velocity of 5000000 is stored, while
  // 5000001 is refused with the row's own code.
  if (v < row->lo || v > hi) return row->code;
  if (row->only != nullptr && !row->only(a, v)) return kBadValue;
  row->store(a, v);
  // What the effect does has no influence on the result: once the value is stored the SET
  // succeeds.
  if (row->effect != nullptr) row->effect(a, v);
  return kOk;
}

// Writes `answer` just through a get rule that has more or fewer words than one to report. For the
// other ids it is left as passed in, so the caller must set it beforehand.
FwResult ParamTables::AxisGet(int axis, SystemCommandBlock& c, std::uint32_t& answer) {
  const AxisRow* row = FindRow(c.id);
  // Actions have nothing to read.
  if (row == nullptr || (row->read == nullptr && row->get_rule == nullptr)) return kNotServed;
  // Passes false for the internal flag, so a GET sees each gate as the model has it, even for a
  // value the initialisation has stored behind a closed one.
  AxisCall a{*this, fw_, axis, c, false, answer, fw_.Params().axis[axis], fw_.Registers(), fw_.Model(),
             fw_.AxisFeatureFlags()};
  if (!a.Open(row->gate)) return row->gate.code;
  if (row->get_rule != nullptr) return row->get_rule(a);
  // The single answer word takes the place of the request's first data word.
  c.data[0] = row->read(a);
  return kOk;
}

}  // namespace simcard::fw
