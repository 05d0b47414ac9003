// The axis table: one case per axis parameter id. A SET checks the value,
// stores it in the axis's parameter block (or runs an action) and writes the
// matching register bits; a GET answers the stored value.
#include <cstring>

#include "mvx/error_codes.h"
#include "platform/core/numeric.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/param_tables.h"
#include "simcard/protocol/fw_params.h"

namespace simcard::fw {

namespace {

constexpr FwResult kOk = MVX_SUCCESS;
constexpr FwResult kNotServed = MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;  // 0x80005002
constexpr FwResult kReadOnly = MVX_ERR_DEV_PROPERTY_ID_READ_ONLY;       // 0x80005003
constexpr FwResult kNoFeature = MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED;     // 0x80005006
constexpr FwResult kBadValue = MVX_ERR_AX_INVALID_PROPERTY_VALUE;       // 0x8000510A

// Which flag word a flag id lives in.
enum class Word { kLogic, kEnable, kReaction, kEdge, kTolerance };

// A plain flag: value 0 or 1, one bit of a word, an optional gate (an axis
// feature bit, passed by the internal flag) and the register bits it drives.
struct FlagSpec {
  std::uint16_t id;
  Word word;
  std::uint32_t bit;
  std::uint32_t gate;  // axis feature bit, 0 for none
  enum class Reg {
    kNone,
    kLogic,     // axis logic register bits `mask`
    kEnable,    // both enable registers, bits `mask`
    kReaction,  // reaction register bits `mask` (set for reaction 0)
    kErcLogic,
    kCamDoLogic,
    kCmpPulseLogic,
    kIn4Logic,
    kIn5Logic,
    kLatchEnable,
  } reg;
  std::uint16_t mask;
};

using R = FlagSpec::Reg;

constexpr FlagSpec kFlags[] = {
    {FWP_AX_IN2_STOP_LOGIC, Word::kLogic, axlogic::kIn2Stop, 0, R::kLogic, 0x1},
    {FWP_AX_ALM_LOGIC, Word::kLogic, axlogic::kAlarm, 0, R::kLogic, 0x4},
    {FWP_AX_EL_LOGIC, Word::kLogic, axlogic::kLimits, 0, R::kLogic, 0x8 | 0x10},
    {FWP_AX_ORG_LOGIC, Word::kLogic, axlogic::kHome, 0, R::kLogic, 0x80},
    {FWP_AX_ERC_LOGIC, Word::kLogic, axlogic::kErc, 0, R::kErcLogic, 0},
    {FWP_AX_EZ_LOGIC, Word::kLogic, axlogic::kIndex, 0, R::kLogic, 0x100},
    {FWP_AX_LATCH_LOGIC, Word::kLogic, axlogic::kLatchIn1Stop, kAxisFeatLatchBuffer, R::kLogic, 0x200},
    {FWP_AX_IN1_STOP_LOGIC, Word::kLogic, axlogic::kLatchIn1Stop, 0, R::kLogic, 0x200},
    {FWP_AX_INP_LOGIC, Word::kLogic, axlogic::kInPosition, 0, R::kLogic, 0x2},
    {FWP_AX_CAM_DO_LOGIC, Word::kLogic, axlogic::kCamDo, kAxisFeatParams4000, R::kCamDoLogic, 0},
    {FWP_AX_CMP_PULSE_LOGIC, Word::kLogic, axlogic::kCmpPulse, kAxisFeatCompare, R::kCmpPulseLogic, 0},
    {FWP_AX_IN4_STOP_LOGIC, Word::kLogic, axlogic::kIn4Stop, 0, R::kIn4Logic, 0},
    {FWP_AX_IN5_STOP_LOGIC, Word::kLogic, axlogic::kIn5Stop, 0, R::kIn5Logic, 0},

    {FWP_AX_ALM_ENABLE, Word::kEnable, axenable::kAlarm, 0, R::kEnable, 0x4},
    {FWP_AX_EL_ENABLE, Word::kEnable, axenable::kLimits, 0, R::kEnable, 0x8 | 0x10},
    {FWP_AX_1668, Word::kEnable, axenable::k1668, 0, R::kNone, 0},
    {FWP_AX_LATCH_EN, Word::kEnable, axenable::kLatch, kAxisFeatLatchBuffer, R::kLatchEnable, 0x200},
    {FWP_AX_INP_ENABLE, Word::kEnable, axenable::kInPosition, 0, R::kEnable, 0x2},
    {FWP_AX_SW_PEL_ENABLE, Word::kEnable, axenable::kSwPosLimit, 0, R::kEnable, 0x20},
    {FWP_AX_SW_MEL_ENABLE, Word::kEnable, axenable::kSwNegLimit, 0, R::kEnable, 0x40},
    {FWP_AX_HOME_RESET_ENABLE, Word::kEnable, axenable::kHomeReset, 0, R::kNone, 0},
    {FWP_AX_IN1_STOP_ENABLE, Word::kEnable, axenable::kIn1Stop, 0, R::kNone, 0},
    {FWP_AX_IN2_STOP_ENABLE, Word::kEnable, axenable::kIn2Stop, 0, R::kNone, 0},
    {FWP_AX_IN4_STOP_ENABLE, Word::kEnable, axenable::kIn4Stop, 0, R::kNone, 0},
    {FWP_AX_IN5_STOP_ENABLE, Word::kEnable, axenable::kIn5Stop, 0, R::kNone, 0},

    {FWP_AX_ALM_REACT, Word::kReaction, axreact::kAlarm, 0, R::kReaction, 0x4},
    {FWP_AX_EL_REACT, Word::kReaction, axreact::kLimits, 0, R::kReaction, 0x8 | 0x10},
    {FWP_AX_SW_PEL_REACT, Word::kReaction, axreact::kSwPosLimit, 0, R::kReaction, 0x20},
    {FWP_AX_SW_MEL_REACT, Word::kReaction, axreact::kSwNegLimit, 0, R::kReaction, 0x40},
    {FWP_AX_ORG_REACT, Word::kReaction, axreact::kHome, 0, R::kReaction, 0x80},
    {FWP_AX_IN1_STOP_REACT, Word::kReaction, axreact::kIn1Stop, 0, R::kNone, 0},
    {FWP_AX_IN2_STOP_REACT, Word::kReaction, axreact::kIn2Stop, 0, R::kNone, 0},
    {FWP_AX_IN4_STOP_REACT, Word::kReaction, axreact::kIn4Stop, 0, R::kNone, 0},
    {FWP_AX_IN5_STOP_REACT, Word::kReaction, axreact::kIn5Stop, 0, R::kNone, 0},

    {FWP_AX_IN1_STOP_EDGE, Word::kEdge, axedge::kIn1Stop, 0, R::kNone, 0},
    {FWP_AX_IN2_STOP_EDGE, Word::kEdge, axedge::kIn2Stop, 0, R::kNone, 0},
    {FWP_AX_IN4_STOP_EDGE, Word::kEdge, axedge::kIn4Stop, 0, R::kNone, 0},
    {FWP_AX_IN5_STOP_EDGE, Word::kEdge, axedge::kIn5Stop, 0, R::kNone, 0},
};

const FlagSpec* FindFlag(std::uint16_t id) {
  for (const auto& f : kFlags) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

// The simulated special inputs: the status-register bit each one drives.
struct SpecialInput {
  std::uint16_t id;
  std::uint16_t bit;
};
constexpr SpecialInput kSpecialInputs[] = {
    {FWP_AX_SPECIAL_DI_0, axst::kPosLimit}, {FWP_AX_SPECIAL_DI_1, axst::kNegLimit},
    {FWP_AX_SPECIAL_DI_2, axst::kHome},     {FWP_AX_SPECIAL_DI_3, axst::kAlarm},
    {FWP_AX_1752, axst::kEmergency},        {FWP_AX_1753, axst::kInPosition},
    {FWP_AX_1754, axst::kLatch},
};

const SpecialInput* FindSpecialInput(std::uint16_t id) {
  for (const auto& s : kSpecialInputs) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

// The values FWP_AX_SIM_START_SOURCE takes, and those that name an axis a
// smaller model does not have.
bool SimStartSourceAllowed(std::uint32_t v, int axis_count) {
  switch (v) {
    case 0: case 1: case 0x100: case 0x200: case 0x400: case 0x800: case 0x10000: case 0x20000:
    case 0x40000: case 0x80000:
      return true;
    case 0x1000: case 0x2000: case 0x100000: case 0x200000:
      return axis_count > 4;
    case 0x4000: case 0x8000: case 0x400000: case 0x800000:
      return axis_count > 6;
    default:
      return false;
  }
}

// A 32-bit value stored as it comes, optionally bounded (unsigned) by one of
// the axis's maxima or by the model.
enum class Bound { kNone, kMaxVel, kMaxAcc, kMaxDec, kModelVel, kModelAcc, kModelDec, kModelJerk };

struct ValueSpec {
  std::uint16_t id;
  std::int32_t AxisParamBlock::*field;
  Bound bound;
  FwResult code;  // above the bound
};

constexpr ValueSpec kValues[] = {
    {FWP_AX_VEL_LOW, &AxisParamBlock::vel_low, Bound::kMaxVel, MVX_ERR_AX_INVALID_LOW_VEL_PARAM},
    {FWP_AX_VEL_HIGH, &AxisParamBlock::vel_high, Bound::kMaxVel, MVX_ERR_AX_INVALID_HIGH_VEL_PARAM},
    {FWP_AX_ACC, &AxisParamBlock::acc, Bound::kMaxAcc, MVX_ERR_AX_INVALID_ACC_PARAM},
    {FWP_AX_DEC, &AxisParamBlock::dec, Bound::kMaxDec, MVX_ERR_AX_INVALID_DEC_PARAM},
    {FWP_AX_HOME_VEL_LOW, &AxisParamBlock::home_vel_low, Bound::kMaxVel, MVX_ERR_AX_INVALID_HOME_LOW_VEL},
    {FWP_AX_HOME_VEL_HIGH, &AxisParamBlock::home_vel_high, Bound::kMaxVel, MVX_ERR_AX_INVALID_HOME_HIGH_VEL},
    {FWP_AX_HOME_ACC, &AxisParamBlock::home_acc, Bound::kMaxAcc, MVX_ERR_AX_INVALID_HOME_ACC},
    {FWP_AX_HOME_DEC, &AxisParamBlock::home_dec, Bound::kMaxDec, MVX_ERR_AX_INVALID_HOME_DEC},
    {FWP_AX_JOG_VEL_LOW, &AxisParamBlock::jog_vel_low, Bound::kMaxVel, MVX_ERR_AX_INVALID_JOG_LOW_VEL},
    {FWP_AX_JOG_VEL_HIGH, &AxisParamBlock::jog_vel_high, Bound::kMaxVel, MVX_ERR_AX_INVALID_JOG_HIGH_VEL},
    {FWP_AX_JOG_ACC, &AxisParamBlock::jog_acc, Bound::kMaxAcc, MVX_ERR_AX_INVALID_ACC},
    {FWP_AX_JOG_DEC, &AxisParamBlock::jog_dec, Bound::kMaxDec, MVX_ERR_AX_INVALID_DEC},
    {FWP_AX_KILL_DEC, &AxisParamBlock::kill_dec, Bound::kMaxDec, MVX_ERR_AX_INVALID_KILL_DEC},
    {FWP_AX_MAX_VEL, &AxisParamBlock::max_vel, Bound::kModelVel, MVX_ERR_AX_INVALID_VEL_CONFIG},
    {FWP_AX_MAX_ACC, &AxisParamBlock::max_acc, Bound::kModelAcc, MVX_ERR_AX_INVALID_ACC_CONFIG},
    {FWP_AX_MAX_DEC, &AxisParamBlock::max_dec, Bound::kModelDec, MVX_ERR_AX_INVALID_DEC_CONFIG},
    {FWP_AX_MAX_JERK, &AxisParamBlock::max_jerk, Bound::kModelJerk, MVX_ERR_AX_INVALID_JERK_CONFIG},
    {FWP_AX_HOME_CROSS_DIS, &AxisParamBlock::home_cross_dis, Bound::kNone, 0},
    {FWP_AX_HOME_OFFSET_DISTANCE, &AxisParamBlock::home_offset_distance, Bound::kNone, 0},
    {FWP_AX_HOME_OFFSET_VEL, &AxisParamBlock::home_offset_vel, Bound::kNone, 0},
    {FWP_AX_EXT_PULSE_NUM, &AxisParamBlock::ext_pulse_num, Bound::kNone, 0},
    {FWP_AX_EXT_PRESET_NUM, &AxisParamBlock::ext_preset_num, Bound::kNone, 0},
    {FWP_AX_MODULE_RANGE, &AxisParamBlock::module_range, Bound::kNone, 0},
    {FWP_AX_SW_PEL_VALUE, &AxisParamBlock::sw_pel_value, Bound::kNone, 0},
    {FWP_AX_SW_MEL_VALUE, &AxisParamBlock::sw_mel_value, Bound::kNone, 0},
    {FWP_AX_PLS_PER_UNIT, &AxisParamBlock::pls_per_unit, Bound::kNone, 0},
    {FWP_AX_PPU_DENOMINATOR, &AxisParamBlock::ppu_denominator, Bound::kNone, 0},
    {FWP_AX_FEEDBACK_RATIO, &AxisParamBlock::feedback_ratio, Bound::kNone, 0},
    {FWP_AX_1707, &AxisParamBlock::param_1707, Bound::kNone, 0},
    {FWP_AX_1708, &AxisParamBlock::param_1708, Bound::kNone, 0},
    {FWP_AX_1709, &AxisParamBlock::param_1709, Bound::kNone, 0},
    {FWP_AX_MULTI_CMP_DEVIATION, &AxisParamBlock::multi_cmp_deviation, Bound::kNone, 0},
    {FWP_AX_1728, &AxisParamBlock::max_error_count, Bound::kNone, 0},
    {FWP_AX_1731, &AxisParamBlock::param_1731, Bound::kNone, 0},
    {FWP_AX_PEL_LOGIC, &AxisParamBlock::pel_logic, Bound::kNone, 0},
    {FWP_AX_MEL_LOGIC, &AxisParamBlock::mel_logic, Bound::kNone, 0},
};

const ValueSpec* FindValue(std::uint16_t id) {
  for (const auto& v : kValues) {
    if (v.id == id) return &v;
  }
  return nullptr;
}

std::uint32_t BoundOf(Bound bound, const AxisParamBlock& b, const ModelProfile* m) {
  const auto model_word = [&](std::size_t w) -> std::uint32_t { return m ? m->axis_features[w] : 0; };
  switch (bound) {
    case Bound::kMaxVel: return static_cast<std::uint32_t>(b.max_vel);
    case Bound::kMaxAcc: return static_cast<std::uint32_t>(b.max_acc);
    case Bound::kMaxDec: return static_cast<std::uint32_t>(b.max_dec);
    case Bound::kModelVel: return model_word(kAxFeatMaxVel);
    case Bound::kModelAcc: return model_word(kAxFeatMaxAcc);
    case Bound::kModelDec: return model_word(kAxFeatMaxDec);
    case Bound::kModelJerk: return model_word(kAxFeat1029);
    case Bound::kNone: break;
  }
  return 0xFFFFFFFFu;
}

std::uint32_t* WordOf(AxisParamBlock& b, Word w) {
  switch (w) {
    case Word::kLogic: return &b.logic;
    case Word::kEnable: return &b.enable;
    case Word::kReaction: return &b.reaction;
    case Word::kEdge: return &b.edge;
    case Word::kTolerance: return &b.tolerance_enables;
  }
  return &b.logic;
}

void SetBit(std::uint32_t& w, std::uint32_t bit, bool on) { w = on ? (w | bit) : (w & ~bit); }

// The limit tolerances: the model word whose bit 3 gates a tolerance id (the
// hardware limits', the software positive or negative limit's), and the bit
// of an enable id in the tolerance enables.
std::size_t ToleranceGateWord(std::uint16_t id) {
  switch (id) {
    case FWP_AX_PEL_TOLERANCE_ENABLE: case FWP_AX_MEL_TOLERANCE_ENABLE:
    case FWP_AX_PEL_TOLERANCE_VALUE: case FWP_AX_MEL_TOLERANCE_VALUE:
      return kAxFeat1040 + 1;
    case FWP_AX_SW_PEL_TOLERANCE_ENABLE: case FWP_AX_SW_PEL_TOLERANCE_VALUE:
      return kAxFeat1040 + 3;
    default:
      return kAxFeat1040 + 2;
  }
}

std::uint32_t ToleranceEnableBit(std::uint16_t id) {
  switch (id) {
    case FWP_AX_PEL_TOLERANCE_ENABLE: return axtolerance::kPelEnable;
    case FWP_AX_MEL_TOLERANCE_ENABLE: return axtolerance::kMelEnable;
    case FWP_AX_SW_PEL_TOLERANCE_ENABLE: return axtolerance::kSwPelEnable;
    default: return axtolerance::kSwMelEnable;
  }
}

}  // namespace

FwResult ParamTables::Axis(int axis, SystemCommandBlock& c, bool set, bool internal, std::uint32_t& answer) {
  return set ? AxisSet(axis, c, internal) : AxisGet(axis, c, answer);
}

FwResult ParamTables::SetAxisInternal(int axis, std::uint16_t id, std::uint32_t value) {
  SystemCommandBlock c = OneWordSet(id, axis, value);
  return AxisSet(axis, c, true);
}

void ParamTables::UpdatePulseFactor(int axis) {
  AxisParamBlock& b = fw_.Params().axis[axis];
  const std::int32_t den = b.ppu_denominator == 0 ? 1 : b.ppu_denominator;
  b.pulse_factor = static_cast<double>(b.pls_per_unit) / static_cast<double>(den);
}

void ParamTables::UpdateRobotLimits(int axis) {
  // The robot's joints are axes 0 to 3: J1, J2, Z and R, kept by coordinate
  // J1, J2, R, Z.
  if ((fw_.MotionFeatures() & kMotionFeatRobot) == 0 || axis > 3) return;
  static constexpr int kCoordinateOfAxis[4] = {0, 1, 3, 2};
  const AxisParamBlock& b = fw_.Params().axis[axis];
  if (b.pulse_factor == 0.0) return;
  const double scale = (axis == 2 ? 1000.0 : 1.0) / b.pulse_factor;
  RobotParams& r = fw_.Params().robot;
  r.limit_pos[kCoordinateOfAxis[axis]] = b.sw_pel_value * scale;
  r.limit_neg[kCoordinateOfAxis[axis]] = b.sw_mel_value * scale;
}

void ParamTables::LatchTake(int axis) {
  Firmware& f = fw_;
  AxisStatusBlock& st = f.Shadow().axis_status[axis];
  f.Registers().SetLatchedPositions(axis, st.command_position);
  st.latch_flag = 1;
  const AxisParamBlock& b = f.Params().axis[axis];
  if (b.Enabled(axenable::kLatchBuffer)) f.Params().latch[axis].Push(st.command_position);
  f.RaiseAxisEvent(axis, 0x04);
}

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
  const bool on = value == 1;
  switch (id) {
    case FWP_AX_ERC_EN_MDE:
      b.special_output = static_cast<std::uint8_t>(value);
      regs.SetSlotBit(axis, reg::kErcFuncEnable, 0, on);
      if (!on) regs.SetErcOutput(axis, false);
      break;
    case FWP_AX_CMP_ENABLE:
      SetBit(b.enable, axenable::kCompare, on);
      regs.SetSlotBit(axis, reg::kCmpFuncEnable, 0, on);
      if (!on) regs.SetCompareOutput(axis, false);
      break;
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

void ParamTables::ApplyGeneralOutputs(int axis, std::uint32_t value) {
  AxisParamBlock& b = fw_.Params().axis[axis];
  AsicRegisterMap& regs = fw_.Registers();
  const std::uint32_t features = fw_.AxisFeatureFlags();
  SetBit(b.enable, axenable::kGeneralOutputs, value == 1);
  if (value == 1) {
    b.enable &= ~(axenable::kCompare | axenable::kCamDo);
    b.special_output = 0;
    regs.ClearOutputFunctionEnables(axis);
  } else {
    if (features & kAxisFeatCompare) b.enable |= axenable::kCompare;
    if (features & kAxisFeatParams4000) b.enable |= axenable::kCamDo;
    b.special_output = 1;
    regs.SetSlotBit(axis, reg::kCmpFuncEnable, 0, b.Enabled(axenable::kCompare));
    regs.SetSlotBit(axis, reg::kCamDoFuncEnable, 0, b.Enabled(axenable::kCamDo));
  }
}

FwResult ParamTables::AxisSet(int axis, SystemCommandBlock& c, bool internal) {
  Firmware& f = fw_;
  AxisParamBlock& b = f.Params().axis[axis];
  AsicRegisterMap& regs = f.Registers();
  const ModelProfile* m = f.Model();
  const std::uint32_t features = f.AxisFeatureFlags();
  const auto model_word = [&](std::size_t w) -> std::uint32_t { return m ? m->axis_features[w] : 0; };
  const std::uint32_t v = c.data[0];
  const auto sv = static_cast<std::int32_t>(v);
  // A gate that the initialisation passes when `internal_passes`.
  const auto gated = [&](std::uint32_t bit, bool internal_passes = true) {
    return (features & bit) == 0 && !(internal && internal_passes);
  };
  const auto latch_buffer_gated = [&](std::uint32_t bit1048) {
    return (features & kAxisFeatLatchBuffer) == 0 || (model_word(kAxFeat1047 + 1) & bit1048) == 0;
  };

  if (const FlagSpec* fl = FindFlag(c.id)) {
    if (fl->gate != 0 && gated(fl->gate)) return kNotServed;
    if (v > 1) return kBadValue;
    SetBit(*WordOf(b, fl->word), fl->bit, v == 1);
    switch (fl->reg) {
      case R::kNone: break;
      case R::kLogic: regs.SetLogicBits(axis, fl->mask, v == 1); break;
      case R::kEnable: regs.SetEnableBits(axis, fl->mask, v == 1); break;
      case R::kReaction: regs.SetReactionBits(axis, fl->mask, v); break;
      case R::kErcLogic: regs.SetErcLogic(axis, v); break;
      case R::kCamDoLogic: regs.SetCamDoLogic(axis, v == 0); break;
      case R::kCmpPulseLogic: regs.SetCmpPulseLogic(axis, v); break;
      case R::kIn4Logic: regs.SetIn4StopLogic(axis, v == 1); break;
      case R::kIn5Logic: regs.SetIn5StopLogic(axis, v == 1); break;
      case R::kLatchEnable:
        regs.SetEnableBits(axis, fl->mask, v == 1);
        regs.SetLatchArmed(axis, v == 1);
        break;
    }
    return kOk;
  }

  if (const SpecialInput* si = FindSpecialInput(c.id)) {
    regs.SetAxisStatusBits(axis, si->bit, v == 1);
    if (c.id == FWP_AX_1754 && v == 1 && b.Enabled(axenable::kLatch)) LatchTake(axis);
    if (c.id != FWP_AX_1753) f.CheckAxisInputs(axis);
    return kOk;
  }

  // The bounded speed sets and maxima, and the values stored as they come.
  if (const ValueSpec* vs = FindValue(c.id); vs != nullptr && vs->bound != Bound::kNone) {
    if (v > BoundOf(vs->bound, b, m)) return vs->code;
    b.*vs->field = sv;
    return kOk;
  }
  switch (c.id) {
    // Read-only: the model's feature words and the values nothing sets.
    case FWP_AX_FEATURE_FLAGS: case FWP_AX_FEATURE_MAX_VEL: case FWP_AX_FEATURE_MAX_ACC:
    case FWP_AX_FEATURE_MAX_DEC: case FWP_AX_1029: case FWP_AX_1030: case FWP_AX_1031: case FWP_AX_1032:
    case FWP_AX_1033: case FWP_AX_1034: case FWP_AX_1035: case FWP_AX_1036: case FWP_AX_1037:
    case FWP_AX_1040: case FWP_AX_1041: case FWP_AX_1042: case FWP_AX_1043: case FWP_AX_1044:
    case FWP_AX_1045: case FWP_AX_1046: case FWP_AX_1047: case FWP_AX_1048: case FWP_AX_1049:
    case FWP_AX_1050: case FWP_AX_1051: case FWP_AX_1052: case FWP_AX_1053: case FWP_AX_1054:
    case FWP_AX_1055: case FWP_AX_1060: case FWP_AX_1061: case FWP_AX_1743: case FWP_AX_1744:
    case FWP_AX_1745: case FWP_AX_1731: case FWP_AX_CMP_DATA: case FWP_AX_1664:
      return kReadOnly;
    case FWP_AX_1056: case FWP_AX_1057: case FWP_AX_1058: case FWP_AX_1059: case FWP_AX_1588:
      return kReadOnly;

    // Profile types, bounded by the maximum jerk.
    case FWP_AX_JERK:
    case FWP_AX_HOME_JERK:
      if (v > static_cast<std::uint32_t>(b.max_jerk)) {
        return c.id == FWP_AX_JERK ? MVX_ERR_AX_INVALID_JERK_PARAM : MVX_ERR_AX_INVALID_HOME_JERK;
      }
      (c.id == FWP_AX_JERK ? b.profile_type : b.home_profile_type) = static_cast<std::uint8_t>(v);
      return kOk;
    case FWP_AX_JERK_PERCENT:
      if (v > 50) return MVX_ERR_AX_INVALID_JERK_PARAM;
      b.jerk_percent = static_cast<float>(v);
      return kOk;
    case FWP_AX_HOME_JERK_PERCENT:
      if (v > 50) return MVX_ERR_AX_INVALID_HOME_JERK;
      b.home_jerk_percent = static_cast<float>(v);
      return kOk;
    // The jog's profile type and S-curve percentage, kept for the driver
    // library's jog properties.
    case FWP_AX_JOG_JERK:
      if (v > static_cast<std::uint32_t>(b.max_jerk)) return MVX_ERR_AX_INVALID_JERK_PARAM;
      b.jog_profile_type = static_cast<std::uint8_t>(v);
      return kOk;
    case FWP_AX_JOG_JERK_PERCENT:
      if (v < 1 || v > 50) return kBadValue;
      b.third_percent = static_cast<float>(v);
      return kOk;

    // Kept for the driver library, which reads them back.
    case FWP_AX_FEEDBACK_RATIO: case FWP_AX_1707: case FWP_AX_1708: case FWP_AX_1709:
    case FWP_AX_MULTI_CMP_DEVIATION: case FWP_AX_1728:
      b.*FindValue(c.id)->field = sv;
      return kOk;
    case FWP_AX_PEL_LOGIC: case FWP_AX_MEL_LOGIC:
      if (v > 1) return kBadValue;
      b.*FindValue(c.id)->field = sv;
      return kOk;

    case FWP_AX_PLS_PER_UNIT:
    case FWP_AX_PPU_DENOMINATOR:
      if (v == 0) return kBadValue;
      b.*FindValue(c.id)->field = sv;
      UpdatePulseFactor(axis);
      UpdateRobotLimits(axis);
      return kOk;

    case FWP_AX_HOME_MODE_EX:
      if (v > 2) return kBadValue;
      b.home_mode_ex = static_cast<std::uint8_t>(v);
      return kOk;
    case FWP_AX_HOME_EX_SWITCH_MODE:
      return kOk;
    case FWP_AX_HOME_CROSS_DIS: case FWP_AX_HOME_OFFSET_DISTANCE: case FWP_AX_HOME_OFFSET_VEL:
      b.*FindValue(c.id)->field = sv;
      return kOk;
    case FWP_AX_HOME_PARAMS:
      std::memcpy(&b.home_params, c.data, sizeof(b.home_params));
      return kOk;

    case FWP_AX_PLS_IN_MDE:
      if (v > 3) return kBadValue;
      b.pls_in_mode = static_cast<std::uint8_t>(v);
      regs.SetPulseInMode(axis, v);
      return kOk;
    case FWP_AX_PLS_IN_LOGIC:
      if (v > 1) return kBadValue;
      b.pls_in_logic = static_cast<std::uint8_t>(v);
      regs.SetPulseInLogic(axis, v);
      return kOk;
    case FWP_AX_PLS_IN_MAX_FREQ:
      if (v > 3) return kBadValue;
      b.pls_in_max_freq = static_cast<std::uint8_t>(v);
      regs.SetPulseInMaxFreq(v);
      return kOk;
    case FWP_AX_PLS_OUT_MDE:
      if (v != 1 && v != 2 && v != 4 && v != 8 && v != 16 && v != 32) return kBadValue;
      b.pls_out_mode = static_cast<std::uint8_t>(v);
      regs.SetPulseOutMode(axis, v);
      return kOk;
    case FWP_AX_PULSE_OUT_REVERSE:
      if ((model_word(kAxFeat1029 + 3) & 0x2) == 0) return kNotServed;  // FWP_AX_1032 bit 1
      b.pulse_out_reverse = static_cast<std::uint8_t>(v);
      regs.SetPulseOutReverse(axis, (v & 0xFF) != 0);
      return kOk;

    case FWP_AX_ERC_EN_MDE:
      if (v > 1) return kBadValue;
      ApplyOutputFunction(axis, c.id, v);
      return kOk;
    case FWP_AX_CMP_ENABLE:
      if (gated(kAxisFeatCompare)) return kNotServed;
      if (v > 1) return kBadValue;
      ApplyOutputFunction(axis, c.id, v);
      return kOk;
    case FWP_AX_CAM_DO_ENABLE:
      if (gated(kAxisFeatParams4000)) return kNotServed;
      if (v > 1) return kBadValue;
      ApplyOutputFunction(axis, c.id, v);
      return kOk;
    case FWP_AX_GEN_DO_ENABLE:
      if (v > 1) return kBadValue;
      ApplyGeneralOutputs(axis, v);
      return kOk;

    case FWP_AX_SW_PEL_VALUE:
    case FWP_AX_SW_MEL_VALUE:
      b.*FindValue(c.id)->field = sv;
      if (c.id == FWP_AX_SW_PEL_VALUE) {
        regs.SetSwPosLimit(axis, sv);
      } else {
        regs.SetSwNegLimit(axis, sv);
      }
      UpdateRobotLimits(axis);
      return kOk;

    case FWP_AX_BACKLASH_ENABLE: {
      if (gated(kAxisFeatParams100)) return kNotServed;
      if (v > 1) return kBadValue;
      const bool was_on = b.Enabled(axenable::kBacklash);
      SetBit(b.enable, axenable::kBacklash, v == 1);
      f.BacklashChanged(axis, !was_on || v == 0);
      return kOk;
    }
    case FWP_AX_BACKLASH_PULSES:
      if (gated(kAxisFeatParams100)) return kNotServed;
      if (v > 4095) return kBadValue;
      b.backlash_pulses = static_cast<std::uint16_t>(v);
      f.BacklashChanged(axis, false);
      return kOk;
    case FWP_AX_BACKLASH_VEL:
      if (gated(kAxisFeatParams100)) return kNotServed;
      if (v > model_word(kAxFeatMaxVel)) return kBadValue;
      b.backlash_vel = sv;
      return kOk;

    case FWP_AX_CMP_SRC: case FWP_AX_CMP_METHOD: case FWP_AX_CMP_PULSE_MODE:
      if (gated(kAxisFeatCompare)) return kNotServed;
      if (v > 1) return kBadValue;
      if (c.id == FWP_AX_CMP_SRC) {
        b.cmp_src = static_cast<std::uint8_t>(v);
        regs.SetCmpSource(axis, v);
      } else if (c.id == FWP_AX_CMP_METHOD) {
        b.cmp_method = static_cast<std::uint8_t>(v);
        regs.SetCmpMethod(axis, v);
      } else {
        b.cmp_pulse_mode = static_cast<std::uint8_t>(v);
        regs.SetCmpPulseMode(axis, v);
      }
      return kOk;
    case FWP_AX_CMP_PULSE_WIDTH:
      if (gated(kAxisFeatCompare)) return kNotServed;
      if (v > 7) return kBadValue;
      b.cmp_pulse_width = static_cast<std::uint8_t>(v);
      regs.SetCmpPulseWidth(axis, v);
      return kOk;
    case FWP_AX_CMP_PULSE_WIDTH_EX:
      if (gated(kAxisFeatCompare)) return kNotServed;
      regs.SetCmpPulseWidthEx(axis, v);
      return kOk;

    case FWP_AX_EXT_MASTER_SRC: case FWP_AX_EXT_SEL_ENABLE:
      return v == 0 ? kOk : kBadValue;
    case FWP_AX_EXT_PULSE_NUM: case FWP_AX_EXT_PRESET_NUM:
      if (v < 1 || v > 1000) return kBadValue;
      b.*FindValue(c.id)->field = sv;
      return kOk;
    case FWP_AX_EXT_PULSE_IN_MODE:
      if (v > 3) return kBadValue;
      b.ext_pulse_in_mode = static_cast<std::uint8_t>(v);
      regs.SetExtPulseMode(v);
      return kOk;
    case FWP_AX_MODULE_RANGE:
      if (v > 8000000 || v % 4 != 0) return kBadValue;
      b.*FindValue(c.id)->field = sv;
      return kOk;

    case FWP_AX_CAM_DO_LO_LIMIT:
      if (gated(kAxisFeatParams4000)) return kNotServed;
      b.cam_do_lo_limit = sv;
      regs.SetCamDoLowLimit(axis, sv);
      return kOk;
    case FWP_AX_CAM_DO_HI_LIMIT:
      if (gated(kAxisFeatParams4000)) return kNotServed;
      b.cam_do_hi_limit = sv;
      regs.SetCamDoHighLimit(axis, sv);
      return kOk;
    case FWP_AX_1663:
      if (gated(kAxisFeatParams4000)) return kNotServed;
      if (v > 1) return kBadValue;
      b.cam_do_1663 = static_cast<std::uint8_t>(v);
      return kOk;
    case FWP_AX_CAM_DO_CMP_SRC:
      if (gated(kAxisFeatParams4000)) return kNotServed;
      if (v > 1) return kBadValue;
      b.cam_do_cmp_src = static_cast<std::uint8_t>(v);
      regs.SetCamDoSource(axis, v == 0);
      return kOk;

    case FWP_AX_SIM_START_SOURCE:
      if (gated(kAxisFeatSimStart)) return kNotServed;
      if (!SimStartSourceAllowed(v, f.AxisCount())) return kBadValue;
      b.sim_start_source = v;
      return kOk;

    case FWP_AX_LATCH_BUF_ENABLE:
      if (latch_buffer_gated(0x4)) return kNotServed;
      if (v > 1) return kBadValue;
      SetBit(b.enable, axenable::kLatchBuffer, v == 1);
      if (b.Enabled(axenable::kLatch)) regs.SetLatchArmed(axis, true);
      return kOk;
    case FWP_AX_LATCH_BUF_MIN_DIST:
      if (latch_buffer_gated(0x8)) return kNotServed;
      b.latch_buf_min_dist = sv;
      return kOk;
    case FWP_AX_LATCH_BUF_EVENT_NUM:
      if (latch_buffer_gated(0x10)) return kNotServed;
      if (v > 128) return kBadValue;
      b.latch_buf_event_num = static_cast<std::uint8_t>(v);
      return kOk;
    case FWP_AX_LATCH_BUF_SOURCE:
      if (latch_buffer_gated(0x20)) return kNotServed;
      if (v > 1) return kBadValue;
      b.latch_buf_source = static_cast<std::uint8_t>(v);
      f.Params().latch[axis].Clear();
      return kOk;
    case FWP_AX_LATCH_BUF_AXIS_ID:
      if (latch_buffer_gated(0x40)) return kNotServed;
      // The source must be an axis of the card.
      if (v >= static_cast<std::uint32_t>(f.AxisCount())) return kBadValue;
      b.latch_buf_axis_id = static_cast<std::uint8_t>(v);
      regs.SetLatchBufferSource(axis, v);
      f.Params().latch[axis].Clear();
      return kOk;
    case FWP_AX_LATCH_BUF_EDGE:
      if (latch_buffer_gated(0x80)) return kNotServed;
      if (v > 2) return kBadValue;
      b.latch_buf_edge = static_cast<std::uint8_t>(v);
      regs.SetLatchBufferEdge(axis, v);
      return kOk;
    case FWP_AX_LATCH_BUF_RESET:
      if (latch_buffer_gated(0x4)) return kNoFeature;
      f.Params().latch[axis].Clear();
      regs.StrobeLatchBufferReset(axis);
      return kOk;
    case FWP_AX_LATCH_BUF_DATA: case FWP_AX_LATCH_BUF_COUNT:
      return latch_buffer_gated(0x4) ? kNoFeature : kReadOnly;
    case FWP_AX_1793: case FWP_AX_1794:
      return (features & kAxisFeatLatchBuffer) ? kReadOnly : kNoFeature;

    case FWP_AX_1697:
      if (v < 1 || v > 255) return kBadValue;
      b.sync_mask = static_cast<std::uint8_t>(v);
      regs.SetSyncMask(axis, static_cast<std::uint16_t>(v));
      return kOk;
    case FWP_AX_1698:
      if ((f.MotionFeatures() & kMotionFeatGantry) == 0) return kNotServed;
      b.gantry_value = sv;
      return kOk;

    case FWP_AX_PEL_TOLERANCE_ENABLE: case FWP_AX_MEL_TOLERANCE_ENABLE:
    case FWP_AX_SW_PEL_TOLERANCE_ENABLE: case FWP_AX_SW_MEL_TOLERANCE_ENABLE:
    case FWP_AX_PEL_TOLERANCE_VALUE: case FWP_AX_MEL_TOLERANCE_VALUE:
    case FWP_AX_SW_PEL_TOLERANCE_VALUE: case FWP_AX_SW_MEL_TOLERANCE_VALUE:
      if ((model_word(ToleranceGateWord(c.id)) & 0x8) == 0 && !internal) return kNotServed;
      switch (c.id) {
        case FWP_AX_PEL_TOLERANCE_VALUE: b.pel_tolerance = sv; return kOk;
        case FWP_AX_MEL_TOLERANCE_VALUE: b.mel_tolerance = sv; return kOk;
        case FWP_AX_SW_PEL_TOLERANCE_VALUE: b.sw_pel_tolerance = sv; return kOk;
        case FWP_AX_SW_MEL_TOLERANCE_VALUE: b.sw_mel_tolerance = sv; return kOk;
        default: break;
      }
      if (v > 1) return kBadValue;
      SetBit(b.tolerance_enables, ToleranceEnableBit(c.id), v == 1);
      return kOk;

    case FWP_AX_FILTER_TIME:
      if (model_word(kAxFeat1060) == 0 && !internal) return kNotServed;
      if (c.sub_index == 0 || c.sub_index > 10) return kBadValue;
      return regs.SetFilterTime(axis, static_cast<int>(c.sub_index), v) ? kOk : kBadValue;
    case FWP_AX_JOG_VL_TIME:
      b.jog_vl_time = v;
      return kOk;
    case FWP_AX_1717:
      b.reset_value = 0.0f;
      return kOk;
    case FWP_AX_IN1_OFFSET: case FWP_AX_IN2_OFFSET: case FWP_AX_IN4_OFFSET: case FWP_AX_IN5_OFFSET:
      b.in_offset[c.id == FWP_AX_IN1_OFFSET ? 0 : c.id == FWP_AX_IN2_OFFSET ? 1 : c.id == FWP_AX_IN4_OFFSET ? 2 : 3] = sv;
      return kOk;

    case FWP_AX_LATCH_RESET:
      if (gated(kAxisFeatLatchBuffer)) return kNotServed;
      regs.StrobeLatchReset(axis);
      f.Shadow().axis_status[axis].latch_flag = 0;
      regs.SetLatchArmed(axis, b.Enabled(axenable::kLatch));
      return kOk;
    case FWP_AX_LATCH_TRIGGER:
      if (gated(kAxisFeatLatchBuffer)) return kNotServed;
      LatchPulse(axis);
      return kOk;

    case FWP_AX_CMP_TABLE:
      if (gated(kAxisFeatCompare)) return kNoFeature;
      return f.LoadCompareTable(axis, c.sub_index, c.word_count, c.data);
    case FWP_AX_CMP_INDEX:
      if (gated(kAxisFeatCompare)) return kNoFeature;
      return f.RearmCompareTable(axis);
    case FWP_AX_CMP_AUTO:
      if (gated(kAxisFeatCompare)) return kNoFeature;
      return f.SetCompareAuto(axis, static_cast<std::int32_t>(c.data[0]), static_cast<std::int32_t>(c.data[1]),
                              static_cast<std::int32_t>(c.data[2]));
    case FWP_AX_TANGENT:
      if ((f.MotionFeatures() & kMotionFeatAxisParam) == 0) return kNoFeature;
      return f.StartTangentFollow(axis, c.data);

    default:
      return kNotServed;
  }
}

FwResult ParamTables::AxisGet(int axis, SystemCommandBlock& c, std::uint32_t& answer) {
  Firmware& f = fw_;
  const AxisParamBlock& b = f.Params().axis[axis];
  const AsicRegisterMap& regs = f.Registers();
  const ModelProfile* m = f.Model();
  const std::uint32_t features = f.AxisFeatureFlags();
  const auto model_word = [&](std::size_t w) -> std::uint32_t { return m ? m->axis_features[w] : 0; };
  const auto latch_buffer_gated = [&](std::uint32_t bit1048) {
    return (features & kAxisFeatLatchBuffer) == 0 || (model_word(kAxFeat1047 + 1) & bit1048) == 0;
  };
  std::uint32_t& out = c.data[0];
  const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };

  if (const FlagSpec* fl = FindFlag(c.id)) {
    if (fl->gate != 0 && (features & fl->gate) == 0) return kNotServed;
    out = (*WordOf(const_cast<AxisParamBlock&>(b), fl->word) & fl->bit) ? 1 : 0;
    return kOk;
  }
  if (const SpecialInput* si = FindSpecialInput(c.id)) {
    out = (regs.AxisStatus(axis) & si->bit) ? 1 : 0;
    return kOk;
  }

  if (const ValueSpec* vs = FindValue(c.id)) {
    out = u(b.*vs->field);
    return kOk;
  }

  const int feature_word = AxisFeatureWordOf(c.id);
  if (feature_word >= 0) {
    out = model_word(static_cast<std::size_t>(feature_word));
    return kOk;
  }

  switch (c.id) {
    case FWP_AX_1037: out = 1; return kOk;
    case FWP_AX_1046: case FWP_AX_EXT_MASTER_SRC: case FWP_AX_EXT_SEL_ENABLE: out = 0; return kOk;
    case FWP_AX_1056: case FWP_AX_1057: case FWP_AX_1058: case FWP_AX_1059: out = 7; return kOk;
    case FWP_AX_1588: out = static_cast<std::uint32_t>(axis); return kOk;
    case FWP_AX_1743: case FWP_AX_1744: case FWP_AX_1745: out = 0; return kOk;
    case FWP_AX_JOG_JERK: out = b.jog_profile_type; return kOk;
    case FWP_AX_JOG_JERK_PERCENT: out = PercentWord(b.third_percent); return kOk;

    case FWP_AX_JERK: out = b.profile_type; return kOk;
    case FWP_AX_HOME_JERK: out = b.home_profile_type; return kOk;
    case FWP_AX_JERK_PERCENT: out = PercentWord(b.jerk_percent); return kOk;
    case FWP_AX_HOME_JERK_PERCENT: out = PercentWord(b.home_jerk_percent); return kOk;
    case FWP_AX_HOME_MODE_EX: out = b.home_mode_ex; return kOk;
    case FWP_AX_HOME_EX_SWITCH_MODE: out = 2; return kOk;
    case FWP_AX_HOME_PARAMS:
      std::memcpy(c.data, &b.home_params, sizeof(b.home_params));
      answer = sizeof(b.home_params) / 4;
      return kOk;
    case FWP_AX_PLS_IN_MDE: out = b.pls_in_mode; return kOk;
    case FWP_AX_PLS_IN_LOGIC: out = b.pls_in_logic; return kOk;
    case FWP_AX_PLS_IN_MAX_FREQ: out = b.pls_in_max_freq; return kOk;
    case FWP_AX_PLS_OUT_MDE: out = b.pls_out_mode; return kOk;
    case FWP_AX_PULSE_OUT_REVERSE:
      if ((model_word(kAxFeat1029 + 3) & 0x2) == 0) return kNotServed;
      out = b.pulse_out_reverse;
      return kOk;
    case FWP_AX_ERC_EN_MDE: out = b.special_output; return kOk;
    case FWP_AX_CMP_ENABLE:
      if ((features & kAxisFeatCompare) == 0) return kNotServed;
      out = b.Enabled(axenable::kCompare) ? 1 : 0;
      return kOk;
    case FWP_AX_CAM_DO_ENABLE:
      if ((features & kAxisFeatParams4000) == 0) return kNotServed;
      out = b.Enabled(axenable::kCamDo) ? 1 : 0;
      return kOk;
    case FWP_AX_GEN_DO_ENABLE: out = b.Enabled(axenable::kGeneralOutputs) ? 1 : 0; return kOk;
    case FWP_AX_BACKLASH_ENABLE: case FWP_AX_BACKLASH_PULSES: case FWP_AX_BACKLASH_VEL:
      if ((features & kAxisFeatParams100) == 0) return kNotServed;
      out = c.id == FWP_AX_BACKLASH_ENABLE   ? (b.Enabled(axenable::kBacklash) ? 1u : 0u)
            : c.id == FWP_AX_BACKLASH_PULSES ? b.backlash_pulses
                                             : u(b.backlash_vel);
      return kOk;
    case FWP_AX_CMP_SRC: case FWP_AX_CMP_METHOD: case FWP_AX_CMP_PULSE_MODE: case FWP_AX_CMP_PULSE_WIDTH:
    case FWP_AX_CMP_PULSE_WIDTH_EX:
      if ((features & kAxisFeatCompare) == 0) return kNotServed;
      out = c.id == FWP_AX_CMP_SRC          ? b.cmp_src
            : c.id == FWP_AX_CMP_METHOD     ? b.cmp_method
            : c.id == FWP_AX_CMP_PULSE_MODE ? b.cmp_pulse_mode
            : c.id == FWP_AX_CMP_PULSE_WIDTH ? b.cmp_pulse_width
                                             : regs.CmpPulseWidthEx(axis);
      return kOk;
    case FWP_AX_CMP_DATA: out = u(regs.CompareValue(axis)); return kOk;
    case FWP_AX_EXT_PULSE_IN_MODE: out = b.ext_pulse_in_mode; return kOk;
    case FWP_AX_CAM_DO_LO_LIMIT: case FWP_AX_CAM_DO_HI_LIMIT: case FWP_AX_1663: case FWP_AX_CAM_DO_CMP_SRC:
      if ((features & kAxisFeatParams4000) == 0) return kNotServed;
      out = c.id == FWP_AX_CAM_DO_LO_LIMIT   ? u(b.cam_do_lo_limit)
            : c.id == FWP_AX_CAM_DO_HI_LIMIT ? u(b.cam_do_hi_limit)
            : c.id == FWP_AX_1663            ? b.cam_do_1663
                                             : b.cam_do_cmp_src;
      return kOk;
    case FWP_AX_1664: out = b.cam_do_1664; return kOk;
    case FWP_AX_SIM_START_SOURCE:
      if ((features & kAxisFeatSimStart) == 0) return kNotServed;
      out = b.sim_start_source;
      return kOk;
    case FWP_AX_LATCH_BUF_ENABLE:
      if (latch_buffer_gated(0x4)) return kNotServed;
      out = b.Enabled(axenable::kLatchBuffer) ? 1 : 0;
      return kOk;
    case FWP_AX_LATCH_BUF_MIN_DIST:
      if (latch_buffer_gated(0x8)) return kNotServed;
      out = u(b.latch_buf_min_dist);
      return kOk;
    case FWP_AX_LATCH_BUF_EVENT_NUM:
      if (latch_buffer_gated(0x10)) return kNotServed;
      out = b.latch_buf_event_num;
      return kOk;
    case FWP_AX_LATCH_BUF_SOURCE:
      if (latch_buffer_gated(0x20)) return kNotServed;
      out = b.latch_buf_source;
      return kOk;
    case FWP_AX_LATCH_BUF_AXIS_ID:
      if (latch_buffer_gated(0x40)) return kNotServed;
      out = b.latch_buf_axis_id;
      return kOk;
    case FWP_AX_LATCH_BUF_EDGE:
      if (latch_buffer_gated(0x80)) return kNotServed;
      out = b.latch_buf_edge;
      return kOk;
    case FWP_AX_LATCH_BUF_COUNT: {
      if (latch_buffer_gated(0x4)) return kNoFeature;
      const std::uint32_t n = static_cast<std::uint32_t>(f.Params().latch[axis].count());
      const std::uint32_t cap = m ? m->device_info[kDevInfoLatchBufCapacity] : 0;
      c.data[0] = n;
      c.data[1] = cap > n ? cap - n : 0;
      answer = 2;
      return kOk;
    }
    case FWP_AX_LATCH_BUF_DATA: {
      if (latch_buffer_gated(0x4)) return kNoFeature;
      LatchBuffer& lb = f.Params().latch[axis];
      const std::uint32_t n = c.word_count;
      if (n == 0 || n > 32 || c.sub_index >= lb.count()) return MVX_ERR_DEV_INVALID_PARAM;
      answer = static_cast<std::uint32_t>(lb.Take(c.sub_index, n, c.data));
      return kOk;
    }
    case FWP_AX_1793: case FWP_AX_1794:
      if ((features & kAxisFeatLatchBuffer) == 0) return kNoFeature;
      out = u(c.id == FWP_AX_1794 ? regs.LatchedPosition1(axis) : regs.LatchedPosition2(axis));
      return kOk;
    case FWP_AX_1697: out = b.sync_mask; return kOk;
    case FWP_AX_1698:
      if ((f.MotionFeatures() & kMotionFeatGantry) == 0) return kNotServed;
      out = u(b.gantry_value);
      return kOk;
    case FWP_AX_PEL_TOLERANCE_ENABLE: case FWP_AX_MEL_TOLERANCE_ENABLE:
    case FWP_AX_SW_PEL_TOLERANCE_ENABLE: case FWP_AX_SW_MEL_TOLERANCE_ENABLE:
    case FWP_AX_PEL_TOLERANCE_VALUE: case FWP_AX_MEL_TOLERANCE_VALUE:
    case FWP_AX_SW_PEL_TOLERANCE_VALUE: case FWP_AX_SW_MEL_TOLERANCE_VALUE:
      if ((model_word(ToleranceGateWord(c.id)) & 0x8) == 0) return kNotServed;
      switch (c.id) {
        case FWP_AX_PEL_TOLERANCE_VALUE: out = u(b.pel_tolerance); break;
        case FWP_AX_MEL_TOLERANCE_VALUE: out = u(b.mel_tolerance); break;
        case FWP_AX_SW_PEL_TOLERANCE_VALUE: out = u(b.sw_pel_tolerance); break;
        case FWP_AX_SW_MEL_TOLERANCE_VALUE: out = u(b.sw_mel_tolerance); break;
        default: out = (b.tolerance_enables & ToleranceEnableBit(c.id)) ? 1 : 0; break;
      }
      return kOk;
    case FWP_AX_FILTER_TIME:
      if (model_word(kAxFeat1060) == 0) return kNotServed;
      if (c.sub_index == 0 || c.sub_index > 10) return kBadValue;
      out = regs.FilterTime(axis, static_cast<int>(c.sub_index));
      return kOk;
    case FWP_AX_JOG_VL_TIME: out = b.jog_vl_time; return kOk;
    case FWP_AX_1717: out = PercentWord(b.reset_value); return kOk;
    case FWP_AX_IN1_OFFSET: out = u(b.in_offset[0]); return kOk;
    case FWP_AX_IN2_OFFSET: out = u(b.in_offset[1]); return kOk;
    case FWP_AX_IN4_OFFSET: out = u(b.in_offset[2]); return kOk;
    case FWP_AX_IN5_OFFSET: out = u(b.in_offset[3]); return kOk;
    default:
      // Actions (latch reset and trigger, compare table, index and run,
      // tangent start, latch-buffer reset) have nothing to read.
      return kNotServed;
  }
}

}  // namespace simcard::fw
