#pragma once
// Parameters and system commands of the firmware: the state that the
// device, axis and group parameter ids set (ParamArea, one member of the
// Firmware) and the tables that serve the system commands (ParamTables).
//
// A system command arrives in the SystemCommandBlock; its id's class picks
// the device, axis or group table and its set flag the SET or GET half.
// Every SET checks its value (and the model's feature bits) before it
// stores anything: a refused SET leaves the stored value unchanged. The
// tables also run at initialisation with the "internal" flag, which passes
// the gates marked so and the robot group's state checks.
#include <cstdint>

#include "platform/core/numeric.h"
#include "simcard/firmware/axis_params.h"
#include "simcard/firmware/fw_storage.h"
#include "simcard/firmware/shared_block.h"

namespace simcard::fw {

class Firmware;

// What the group parameter ids set, per group.
struct GroupParamBlock {
  std::uint32_t vel_low = 0, vel_high = 0, acc = 0, dec = 0;  // FWP_GP_VEL_LOW .. FWP_GP_DEC
  std::uint8_t jerk = 0;                                      // FWP_GP_JERK
  std::uint32_t ref_plane = 0;                                // FWP_GP_REF_PLANE, 0 to 2
  float jerk_percent = 0.0f;                                  // FWP_GP_JERK_PERCENT
  std::uint32_t blend_time = 0;                               // FWP_GP_2567
  std::uint8_t sf_enable = 0;                                 // FWP_GP_SF_ENABLE: the look-ahead flag
  // Set by the input-stop check of the supervision; FWP_GP_2819 reads and
  // clears it.
  std::uint32_t in_stop_flag = 0;
  std::uint32_t csys = 0;      // FWP_GP_CSYS
  std::uint32_t jog_axis = 0;  // FWP_GP_JOG_AXIS
};

struct GroupRecord;
struct RobotParams;
using RbForwardFn = void (*)(const RobotParams& k, const double joints[4], double out[4]);
using RbInverseFn = FwResult (*)(const RobotParams& k, const double cartesian[4], double joints[4],
                                 bool apply_coupling);

// The robot's values that the robot group parameters and the robot axes'
// parameters set (SCARA kinematics on group 0, axes 0 J1, 1 J2, 2 Z, 3 R),
// with what the kinematics keep beside them (robot.h).
struct RobotParams {
  double arm[3]{};             // FWP_GP_LENGTH_ARM1 .. 3, in thousandths
  double arm_square[2]{};      // squares of arm lengths 1 and 2
  double inv_two_arm12 = 0.0;  // 1 / (2 * arm1 * arm2)
  std::uint8_t hand_mode = 0;  // FWP_GP_HAND_MODE: 1 selects the mirrored elbow
  std::int32_t rz_coupling = 0;
  std::int32_t rz_numerator = 0, rz_denominator = 0;
  double rz_factor = 0.0;      // numerator * 1000 / denominator
  // Soft limits in joint units, by coordinate J1, J2, R, Z: the software
  // limit values of axes 0, 1, 3 and 2 over their pulse factors (Z in
  // thousandths).
  double limit_pos[4]{};
  double limit_neg[4]{};
  // The reach beyond L1 + L2 that a target may lie and still be solved
  // (pulled onto the reach circle).
  double reach_tolerance = 0.0;
  // X, Y, Z, C of the last refresh of the current position, two cleared
  // words.
  std::int32_t cartesian[6]{};
  // Installed at initialisation on robot models: the robot's group and its
  // kinematic operations.
  GroupRecord* group = nullptr;
  RbForwardFn forward = nullptr;
  RbInverseFn inverse = nullptr;
};

// The firmware's parameter memory. Zeroed with the work area at the
// firmware start; the EEPROM records also at every firmware reset.
struct ParamArea {
  AxisParamBlock axis[kMaxAxes];
  GroupParamBlock group[kMaxGroups];
  RobotParams robot;
  EepromStore eeprom;
  CamStore cam;
  LatchBuffer latch[kMaxAxes];
  std::uint32_t emg_word = 0;  // bit 5: emergency-input logic

  void Clear();
};

inline constexpr std::uint32_t kEmgLogicBit = 1u << 5;

// A SET of one word, as the tables' own callers (the defaults) make it.
inline SystemCommandBlock OneWordSet(std::uint16_t id, int index, std::uint32_t value) {
  SystemCommandBlock c{};
  c.id = id;
  c.index = static_cast<std::uint8_t>(index);
  c.set_flag = 1;
  c.word_count = 1;
  c.data[0] = value;
  return c;
}

// Percentages are kept as floats and read back as the whole number set.
inline std::uint32_t PercentWord(float f) { return platform::TruncToU32(f); }

// The tables. One object per command; it works on the firmware's shadow
// system block and its parameter memory.
class ParamTables {
 public:
  explicit ParamTables(Firmware& fw) : fw_(fw) {}

  // The body of FwProcessSystemCommand (the caller holds the firmware lock).
  void ProcessSystemCommand();

  // One table call on a command block: a SET reads its value from the
  // block's data, a GET writes its answer there and sets `answer_words`.
  FwResult Device(SystemCommandBlock& c, bool set, std::uint32_t& answer_words);
  FwResult Axis(int axis, SystemCommandBlock& c, bool set, bool internal, std::uint32_t& answer_words);
  FwResult Group(int group, SystemCommandBlock& c, bool set, bool internal, std::uint32_t& answer_words);

  // A SET of one word with the internal flag (the defaults).
  FwResult SetAxisInternal(int axis, std::uint16_t id, std::uint32_t value);
  FwResult SetGroupInternal(int group, std::uint16_t id, std::uint32_t value);

  void SetAxisDefaults(int axis);
  void SetGroupDefaults(int group);

  // One latch pulse of an axis: latch signal set, latch taken, signal
  // cleared; nothing while latching is not enabled.
  void LatchPulse(int axis);

 private:
  // The axis table's rows run the table's own steps below through it.
  friend struct AxisCall;

  FwResult AxisSet(int axis, SystemCommandBlock& c, bool internal);
  FwResult AxisGet(int axis, SystemCommandBlock& c, std::uint32_t& answer_words);
  FwResult GroupSet(int group, SystemCommandBlock& c, bool internal);
  FwResult RobotSet(int group, SystemCommandBlock& c, bool internal);
  FwResult GroupGet(int group, SystemCommandBlock& c, std::uint32_t& answer_words);

  void LatchTake(int axis);
  void ApplyOutputFunction(int axis, std::uint16_t id, std::uint32_t value);
  void ApplyGeneralOutputs(int axis, std::uint32_t value);
  void UpdatePulseFactor(int axis);
  void UpdateRobotLimits(int axis);
  bool RobotGroupOpen(int group) const;
  bool RobotGroupInError(int group) const;
  int CurrentHand() const;

  Firmware& fw_;
};

}  // namespace simcard::fw
