// The parameter defaults that the initialisation sets, in their order,
// through the tables with the internal flag. A default that its table
// refuses (read-only ids, a gate the model lacks that the internal flag
// does not pass) leaves the zeroed value.
#include "mvx/error_codes.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/param_tables.h"
#include "simcard/protocol/fw_params.h"

namespace simcard::fw {

namespace {

// One table row. The value travels as a raw 32-bit word, so a signed default is cast first:
// -10000000 is stored as 4284967296.
struct Default {
  std::uint16_t id;
  std::uint32_t value;
};

// The axis defaults that the model does not change, in order, between the
// robot-dependent and the model-dependent ones below.
constexpr Default kAxisDefaultsA[] = {
    {FWP_AX_SW_PEL_REACT, 1},
    {FWP_AX_SW_MEL_REACT, 1},
    {FWP_AX_SW_PEL_VALUE, 10000000},
    {FWP_AX_SW_MEL_VALUE, static_cast<std::uint32_t>(-10000000)},
    {FWP_AX_ORG_LOGIC, 0},
    {FWP_AX_ORG_REACT, 1},
    {FWP_AX_GEN_DO_ENABLE, 1},
    {FWP_AX_ERC_LOGIC, 1},
    {FWP_AX_ERC_EN_MDE, 0},
    {FWP_AX_EZ_LOGIC, 0},
    {FWP_AX_LATCH_LOGIC, 0},
    {FWP_AX_LATCH_EN, 0},
    {FWP_AX_LATCH_BUF_ENABLE, 0},
    {FWP_AX_LATCH_BUF_MIN_DIST, 1000},
    {FWP_AX_LATCH_BUF_EVENT_NUM, 128},
    {FWP_AX_LATCH_BUF_SOURCE, 0},
};

// Kept apart from the first list because the latch buffer's axis id, which depends on the axis
// number and so cannot be a constant row, is written between the two.
constexpr Default kAxisDefaultsB[] = {
    {FWP_AX_LATCH_BUF_EDGE, 0},
    {FWP_AX_INP_LOGIC, 1},
    {FWP_AX_INP_ENABLE, 0},
};

// Applied after SetAxisDefaults has put two bits into the enable word directly; moving this list
// ahead of that step would change which write comes last.
constexpr Default kAxisDefaultsC[] = {
    {FWP_AX_CAM_DO_LOGIC, 1},
    {FWP_AX_CAM_DO_ENABLE, 0},
    {FWP_AX_CAM_DO_LO_LIMIT, 10000},
    {FWP_AX_CAM_DO_HI_LIMIT, 20000},
    {FWP_AX_1663, 0},
    {FWP_AX_CAM_DO_CMP_SRC, 0},
    {FWP_AX_1664, 1},
    {FWP_AX_CMP_SRC, 0},
    {FWP_AX_CMP_METHOD, 0},
    {FWP_AX_CMP_PULSE_WIDTH, 0},
    {FWP_AX_CMP_PULSE_LOGIC, 1},
    {FWP_AX_CMP_ENABLE, 0},
    {FWP_AX_CMP_PULSE_MODE, 0},
};

constexpr Default kAxisDefaultsD[] = {
    {FWP_AX_1668, 1},
    {FWP_AX_BACKLASH_VEL, 1000},
    {FWP_AX_BACKLASH_PULSES, 10},
    {FWP_AX_BACKLASH_ENABLE, 0},
    {FWP_AX_HOME_RESET_ENABLE, 1},
    {FWP_AX_HOME_CROSS_DIS, 10000},
    {FWP_AX_HOME_OFFSET_DISTANCE, 0},
    {FWP_AX_HOME_OFFSET_VEL, 8000},
};

constexpr Default kAxisDefaultsE[] = {
    {FWP_AX_PLS_IN_MDE, 2},
    {FWP_AX_PLS_IN_LOGIC, 0},
    {FWP_AX_PLS_IN_MAX_FREQ, 1},
    {FWP_AX_PLS_OUT_MDE, 16},
    {FWP_AX_PULSE_OUT_REVERSE, 0},
    {FWP_AX_SIM_START_SOURCE, 0},
    {FWP_AX_IN1_STOP_ENABLE, 0},
    {FWP_AX_IN2_STOP_ENABLE, 0},
    {FWP_AX_IN4_STOP_ENABLE, 0},
    {FWP_AX_IN5_STOP_ENABLE, 0},
    {FWP_AX_IN1_STOP_REACT, 1},
    {FWP_AX_IN2_STOP_REACT, 1},
    {FWP_AX_IN4_STOP_REACT, 1},
    {FWP_AX_IN5_STOP_REACT, 1},
    {FWP_AX_IN1_STOP_LOGIC, 0},
    {FWP_AX_IN2_STOP_LOGIC, 0},
    {FWP_AX_IN4_STOP_LOGIC, 0},
    {FWP_AX_IN5_STOP_LOGIC, 0},
    {FWP_AX_KILL_DEC, 100000},
    {FWP_AX_IN1_STOP_EDGE, 0},
    {FWP_AX_IN2_STOP_EDGE, 0},
    {FWP_AX_IN4_STOP_EDGE, 0},
    {FWP_AX_IN5_STOP_EDGE, 0},
    {FWP_AX_IN1_OFFSET, 0},
    {FWP_AX_IN2_OFFSET, 0},
    {FWP_AX_IN4_OFFSET, 0},
    {FWP_AX_IN5_OFFSET, 0},
    {FWP_AX_1743, 0},
    {FWP_AX_1744, 0},
    {FWP_AX_1745, 0},
    {FWP_AX_JOG_JERK_PERCENT, 0},
};

// Applied last, so the speeds and accelerations here are written after the axis maxima that
// SetAxisDefaults sets earlier.
constexpr Default kAxisDefaultsF[] = {
    {FWP_AX_1698, 0},
    {FWP_AX_FEEDBACK_RATIO, 1},  // the driver's ratio starts at 1 too
    {FWP_AX_PEL_TOLERANCE_ENABLE, 0},
    {FWP_AX_MEL_TOLERANCE_ENABLE, 0},
    {FWP_AX_SW_PEL_TOLERANCE_ENABLE, 0},
    {FWP_AX_SW_MEL_TOLERANCE_ENABLE, 0},
    {FWP_AX_PEL_TOLERANCE_VALUE, 5000},
    {FWP_AX_MEL_TOLERANCE_VALUE, 5000},
    {FWP_AX_SW_PEL_TOLERANCE_VALUE, 5000},
    {FWP_AX_SW_MEL_TOLERANCE_VALUE, 5000},
    {FWP_AX_JOG_VL_TIME, 0},
    {FWP_AX_JOG_VEL_LOW, 2000},
    {FWP_AX_JOG_VEL_HIGH, 8000},
    {FWP_AX_JOG_ACC, 10000},
    {FWP_AX_JOG_DEC, 10000},
    {FWP_AX_VEL_LOW, 2000},
    {FWP_AX_VEL_HIGH, 8000},
    {FWP_AX_ACC, 10000},
    {FWP_AX_DEC, 10000},
    {FWP_AX_JERK, 0},
    {FWP_AX_HOME_VEL_LOW, 2000},
    {FWP_AX_HOME_VEL_HIGH, 8000},
    {FWP_AX_HOME_ACC, 10000},
    {FWP_AX_HOME_DEC, 10000},
    {FWP_AX_HOME_JERK, 0},
};

// The two speed sets of the external drive, set directly.
constexpr std::int32_t kExtDriveDefaults[2][8] = {
    {1000, 10000, 100000, 100000, 1, 1000, 0, 0},
    {1000, 10000, 100000, 100000, 1, 1000, 1, 1},
};

// Shared by the acceleration and deceleration maxima. Unlike the velocity and jerk maxima, it is
// not taken from the model.
constexpr std::uint32_t kDefaultMaxAccDec = 50000000;

// The values have to pass the checks in RobotSet, which hold for internal writes too: hand mode
// and coordinate system at most 1, jog axis at most 3, arm 1, arm 2 and both ratio words not zero.
// On a zeroed block the numerator row leaves the factor at 0.0, and the denominator row then makes
// it 1 * 1000 / 1 = 1000.
constexpr Default kRobotGroupDefaults[] = {
    {FWP_GP_HAND_MODE, 0},      {FWP_GP_LENGTH_ARM1, 250000}, {FWP_GP_LENGTH_ARM2, 250000},
    {FWP_GP_LENGTH_ARM3, 100000}, {FWP_GP_CSYS, 1},           {FWP_GP_JOG_AXIS, 0},
    {FWP_GP_RZ_COUPLING, 0},    {FWP_GP_RZCF_NUMERATOR, 1},   {FWP_GP_RZCF_DENOMINATOR, 1},
};

// GroupSet compares the first five with the model's maxima. Without a model those maxima are 0, so
// 2000, 8000 and 10000 are refused and only the two jerk rows get through. The 50 percent is the
// highest value GroupSet accepts.
constexpr Default kGroupDefaults[] = {
    {FWP_GP_VEL_LOW, 2000}, {FWP_GP_VEL_HIGH, 8000}, {FWP_GP_ACC, 10000},
    {FWP_GP_DEC, 10000},    {FWP_GP_JERK, 0},        {FWP_GP_JERK_PERCENT, 50},
};

}  // namespace

// Most values go through SetAxisInternal, whose result is dropped, so a refused id does not stop
// the ones after it. A few fields of the block are written directly and pass no table check. The
// axis number indexes the block unchecked and is also used as a shift count, where axis 3 gives
// the word 8, so it must be a valid index below 32.
void ParamTables::SetAxisDefaults(int axis) {
  const bool robot = (fw_.MotionFeatures() & kMotionFeatRobot) != 0;
  // Can be null, which is why both uses below test it; the velocity and jerk maxima are then set
  // to 0.
  const ModelProfile* m = fw_.Model();
  AxisParamBlock& b = fw_.Params().axis[axis];
  const auto set = [&](std::uint16_t id, std::uint32_t v) { SetAxisInternal(axis, id, v); };
  // Takes the list by reference to its array type, which keeps the length that the range loop
  // needs; the lists differ in size.
  const auto set_all = [&](const auto& list) {
    for (const Default& d : list) set(d.id, d.value);
  };

  set(FWP_AX_PLS_PER_UNIT, robot ? 1000 : 1);
  set(FWP_AX_PPU_DENOMINATOR, 1);
  set(FWP_AX_ALM_LOGIC, 0);
  set(FWP_AX_ALM_ENABLE, 0);
  set(FWP_AX_ALM_REACT, 1);
  set(FWP_AX_EL_LOGIC, 0);
  set(FWP_AX_EL_ENABLE, 1);
  set(FWP_AX_EL_REACT, 0);
  set(FWP_AX_SW_PEL_ENABLE, robot ? 1 : 0);
  set(FWP_AX_SW_MEL_ENABLE, robot ? 1 : 0);
  set_all(kAxisDefaultsA);
  set(FWP_AX_LATCH_BUF_AXIS_ID, static_cast<std::uint32_t>(axis));
  set_all(kAxisDefaultsB);
  // ORed in, so enable bits that are already in the word stay as they are.
  b.enable |= axenable::kBit10 | axenable::kCompare;
  set_all(kAxisDefaultsC);

  // The emergency logic is a device parameter, set here with each axis.
  SystemCommandBlock emg = OneWordSet(FWP_DEV_EMG_LOGIC, 0, 0);
  std::uint32_t unused = 0;
  // Runs once per axis with the same value 0, so repeating it asks for nothing new. The result and
  // the answer word are not looked at.
  Device(emg, true, unused);

  set_all(kAxisDefaultsD);
  // The bounds must match the dimensions of kExtDriveDefaults. The two sets differ only in their
  // last two columns, 0 and 0 against 1 and 1.
  for (int s = 0; s < 2; ++s) {
    for (int i = 0; i < 8; ++i) b.ext_drive[s][i] = kExtDriveDefaults[s][i];
  }
  set(FWP_AX_EXT_PULSE_IN_MODE, 2);
  // A hand wheel at ratio 0 would never move while its entry answers
  // success: one pulse per pulse of the input until the application says.
  set(FWP_AX_EXT_PULSE_NUM, 1);
  set(FWP_AX_MODULE_RANGE, 0);
  set(FWP_AX_MAX_VEL, m ? m->axis_features[kAxFeatMaxVel] : 0);
  set(FWP_AX_MAX_ACC, kDefaultMaxAccDec);
  set(FWP_AX_MAX_DEC, kDefaultMaxAccDec);
  set(FWP_AX_MAX_JERK, m ? m->axis_features[kAxFeat1029] : 0);
  set(FWP_AX_JERK_PERCENT, 50);
  set(FWP_AX_HOME_JERK_PERCENT, 50);
  // Written straight into the block as a float, next to the two percentages that go through the
  // table as whole numbers.
  b.third_percent = 50.0f;
  set_all(kAxisDefaultsE);
  set(FWP_AX_1697, 1u << axis);
  set_all(kAxisDefaultsF);
}

// Goes through GroupSet with the internal flag. That flag lifts the checks on the robot group's
// state, but not the value ranges, the model maxima or the feature gates, and refusals are ignored
// here.
void ParamTables::SetGroupDefaults(int group) {
  SetGroupInternal(group, FWP_GP_REF_PLANE, 0);
  SetGroupInternal(group, FWP_GP_2313, 0);
  // RobotSet refuses these ids without the robot feature even for internal writes, so the test
  // only saves calls that would store nothing.
  if ((fw_.MotionFeatures() & kMotionFeatRobot) != 0) {
    // These writes do more than fill fields. The arm 1 and arm 2 rows compute the reach tolerance
    // from axis 0's pulse_factor as it stands at this moment, and the coordinate system and jog
    // axis rows call ReArmHandWheel.
    for (const Default& d : kRobotGroupDefaults) SetGroupInternal(group, d.id, d.value);
  }
  for (const Default& d : kGroupDefaults) SetGroupInternal(group, d.id, d.value);
}

}  // namespace simcard::fw
