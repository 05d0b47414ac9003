#pragma once
// The firmware's record of each axis: its internal state and the state
// number it publishes, its mode and flag words, the profile it runs, and the
// fields of the couplings, homing, jog, backlash and input stops that other
// areas of the firmware use. The operations here arm a profile, post a stop
// to the profile generator and publish the states; the generator
// (velocity_profile.h) does the motion.
#include <cstdint>

#include "mvx/states.h"

#include "simcard/firmware/axis_params.h"
#include "simcard/firmware/fw_storage.h"
#include "simcard/firmware/shared_block.h"
#include "simcard/firmware/velocity_profile.h"

namespace simcard::fw {

// Internal axis states, one bit each.
inline constexpr std::uint16_t AXS_CLOSED = 0;
inline constexpr std::uint16_t AXS_READY = 0x1;
inline constexpr std::uint16_t AXS_PTP = 0x2;
inline constexpr std::uint16_t AXS_VELOCITY = 0x4;       // also jog
inline constexpr std::uint16_t AXS_HOME_SEARCH = 0x8;
inline constexpr std::uint16_t AXS_GROUP_MOTION = 0x20;
inline constexpr std::uint16_t AXS_HOME_MOVE = 0x40;
inline constexpr std::uint16_t AXS_FOLLOWING = 0x80;
inline constexpr std::uint16_t AXS_ERROR_STOP = 0x200;
// An axis moves while state & kAxisMovingStates; the motion update steps the
// profile of states in kAxisSteppedStates.
inline constexpr std::uint16_t kAxisMovingStates = 0xCE;
inline constexpr std::uint16_t kAxisSteppedStates = 0x4E;

// Published axis states (AxisStatusBlock state field): the numbers
// Mvx_AxGetState reports, named once in mvx/states.h.
inline constexpr std::uint16_t AX_STATE_DISABLED = MVX_AX_STATE_DISABLED;
inline constexpr std::uint16_t AX_STATE_READY = MVX_AX_STATE_READY;
inline constexpr std::uint16_t AX_STATE_STOPPING = MVX_AX_STATE_STOPPING;
inline constexpr std::uint16_t AX_STATE_ERROR_STOP = MVX_AX_STATE_ERROR_STOP;
inline constexpr std::uint16_t AX_STATE_HOMING = MVX_AX_STATE_HOMING;
inline constexpr std::uint16_t AX_STATE_PTP = MVX_AX_STATE_PTP;
inline constexpr std::uint16_t AX_STATE_CONTI = MVX_AX_STATE_CONTI;
inline constexpr std::uint16_t AX_STATE_SYNC = MVX_AX_STATE_SYNC;
inline constexpr std::uint16_t AX_STATE_EXT_JOG = MVX_AX_STATE_EXT_JOG;
inline constexpr std::uint16_t AX_STATE_EXT_MPG = MVX_AX_STATE_EXT_MPG;
inline constexpr std::uint16_t AX_STATE_UNKNOWN = MVX_AX_STATE_UNKNOWN;

// Axis modes (the axis mode byte; the profile generator calls it the
// following mode).
inline constexpr std::uint8_t kAxisModeNormal = 0;
inline constexpr std::uint8_t kAxisModeExtJog = 1;      // external drive mode 1
inline constexpr std::uint8_t kAxisModeExtMpg = 2;      // hand wheel
inline constexpr std::uint8_t kAxisModeGear = 3;
inline constexpr std::uint8_t kAxisModeGantry = 4;
inline constexpr std::uint8_t kAxisModeCam = 5;
inline constexpr std::uint8_t kAxisModeGroupDrive = 10;  // driven by its group's external drive

// Mode flags.
inline constexpr std::uint32_t kModeBacklashPending = 0x1;
inline constexpr std::uint32_t kModeBacklashRunning = 0x2;
inline constexpr std::uint32_t kModeExtDriveActive = 0x4;  // commands that move answer 0x8000510B
inline constexpr std::uint32_t kModeExtDrive1 = 0x8;
inline constexpr std::uint32_t kModeJogInputs = 0x10;
inline constexpr std::uint32_t kModeHoming = 0x20;
inline constexpr std::uint32_t kModePelIsError = 0x40;
inline constexpr std::uint32_t kModeMelIsError = 0x80;
inline constexpr std::uint32_t kModeSavedSwPel = 0x100;
inline constexpr std::uint32_t kModeSavedSwMel = 0x200;
inline constexpr std::uint32_t kModeCompareTable = 0x400;

// Motion flags of the axis kernel (the generator's are in velocity_profile.h).
inline constexpr std::uint32_t AXF_FOLLOW_BIT = 0x10;
inline constexpr std::uint32_t AXF_CAM_STARTED = 0x20;
inline constexpr std::uint32_t AXF_CORRECTION_READY = 0x40;
inline constexpr std::uint32_t AXF_ERROR_STOP = 0x400;
inline constexpr std::uint32_t AXF_HOME_ABORT = 0x800;
inline constexpr std::uint32_t AXF_NO_FOLLOW_CHECK = 0x1000;  // a stop was requested or the motion ended early
inline constexpr std::uint32_t AXF_CAM_TABLE_HELD = 0x20000;
inline constexpr std::uint32_t AXF_GANTRY_MASTER = 0x40000;
inline constexpr std::uint32_t AXF_MASTER_IS_GROUP = 0x80000;
// Cleared whenever a profile is armed.
inline constexpr std::uint32_t kArmClearedFlags = 0x1E000;

// Master index that names the card's external pulse input.
inline constexpr std::uint8_t kMasterExternalInput = 255;

struct AxisRecord : ProfileRecord {
  // Tangent following: of a group member, its exact path position and that
  // of the previous tangent step; of the follower, the plane's two member
  // indices, the base position of the current quarter turn and the
  // reference direction (indexed by member index).
  double tangent_path[2] = {};
  std::uint8_t tangent_plane[2] = {};
  std::int32_t tangent_base = 0;
  std::int32_t tangent_ref[3] = {};

  // The status block bytes 44, 39 and 40 as they were at the end of the
  // previous cycle (edge detection).
  std::uint32_t prev_motion_io = 0;
  std::uint8_t prev_output_bits = 0;
  std::uint8_t prev_input_bits = 0;

  // Gear and gantry.
  std::int32_t gear_reference = 0;
  std::int32_t last_gear_output = 0;
  std::int32_t gantry_offset = 0;

  // The axis that couples to this one (or to its group), if any.
  AxisRecord* follower = nullptr;

  std::uint8_t open_count = 0;
  std::uint8_t index = 0;

  // The status block this axis follows: an axis's, a group's path channel
  // (its first 24 bytes share the layout) or the DeviceStatusBlock.
  const AxisStatusBlock* master_status = nullptr;

  // CAM coupling: steps, the table it runs on (whose use count it holds
  // while AXF_CAM_TABLE_HELD is set), its segment, its output and slave base,
  // the raw master pulses accumulated, the master coordinate of the previous
  // cycle and the catch-up acceleration.
  std::uint16_t cam_steps = 0;
  std::uint16_t cam_table_index = 0;
  CamTable* cam_table = nullptr;
  std::uint16_t cam_segment = 0;
  std::int32_t cam_output = 0;
  std::int32_t cam_slave_base = 0;
  std::int32_t cam_accumulator = 0;
  std::int32_t cam_prev_coordinate = 0;
  std::int32_t cam_catch_up_acc = 0;
  // The CAM's own pulses of the last cycle (its output's change), apart from
  // a correction on top: the speed at which a single table's end is met.
  std::int32_t cam_last_pulses = 0;

  std::uint32_t sim_start_source = 0;

  // Jog.
  std::uint32_t jog_timer = 0;        // cycles
  std::int32_t jog_request = 0;       // 0 none, 1 stop, 2 positive, 3 negative
  std::uint8_t jog_phase = 0;
  std::int8_t jog_direction = 0;

  std::uint32_t mode_flags = 0;

  // Backlash compensation.
  std::uint16_t backlash_pulses = 0;
  std::uint16_t backlash_carry = 0;
  std::int16_t backlash_remaining = 0;
  std::int16_t backlash_last_direction = 0;
  std::int16_t backlash_accumulated = 0;
  std::int16_t backlash_cycle = 0;

  // Homing.
  std::uint8_t home_step = 0;
  std::uint8_t home_phase = 0;
  std::uint8_t home_delay = 0;
  std::int8_t home_direction = 0;
  std::uint32_t home_stop_cause = 0;
  std::uint8_t erc_on_delay = 0;
  std::uint8_t erc_off_delay = 0;
  std::uint8_t reset_delay = 0;
  std::uint8_t home_routine = 0;      // which of the mode routines runs

  // Generator marks: position at the start of the constant phase, remaining
  // distance at the start of the deceleration.
  std::int32_t mark_const_position = 0;
  std::int32_t mark_decel_remaining = 0;

  // Input stops: the command position latched by each of the four stop
  // inputs, and whether an input may stop the current motion.
  std::int32_t input_stop_position[4] = {};
  std::uint8_t input_stop_armed = 0;

  // The simulated inputs of the status register as the input reaction last
  // saw them (it acts on those that became active).
  std::uint16_t reacted_inputs = 0;
};

// The card-wide external-drive owner, shared by the axes and the groups:
// mode 0 none, 1 jog, 2 hand wheel, and how many hold it.
struct ExtDriveOwner {
  std::uint8_t mode = 0;
  std::int8_t users = 0;
};

// The card's axis records and group member lists, for the operations that
// reach other axes.
struct AxisSet {
  AxisRecord* axes = nullptr;
  int count = 0;                             // axis count of the model
  const GroupStatusBlock* groups = nullptr;  // member lists
  int group_count = 0;
  // What the couplings follow besides the axes: the external pulse input's
  // status block and the CAM tables.
  const AxisStatusBlock* device_status = nullptr;
  CamStore* cams = nullptr;
};

// Firmware reset of one record: everything cleared, then the index, the
// status and parameter blocks, state AXS_CLOSED, mode flags 0x40 and 0x80.
void FwResetAxisRecord(AxisRecord& a, std::uint8_t index, AxisStatusBlock* status, const AxisParamBlock* params);

// Arming. Each resets the generator's working state and sets the start
// phase from the command image; all answer 0.
std::uint32_t FwPreparePtpProfile(AxisRecord& a);
std::uint32_t FwPrepareVelocityProfile(AxisRecord& a);
std::uint32_t FwPrepareConstVelocity(AxisRecord& a);  // no ramp, no distance (homing searches)
std::uint32_t FwPrepareConstPtp(AxisRecord& a);       // the image's distance at the start velocity

// Stops, posted to the generator through the change request; answer 0.
std::uint32_t FwStopDec(AxisRecord& a);
std::uint32_t FwStopImmediate(AxisRecord& a);
// The same, ending a group or tangent following of the axis as well.
std::uint32_t FwStopDecFollow(AxisRecord& a, const AxisSet& set);
std::uint32_t FwStopImmediateFollow(AxisRecord& a, const AxisSet& set);

// A deceleration distance taken into an S-curve profile:
// distance - (trunc(vd * 0.001) >> 1) when the profile is S-curve and the
// distance is not 0, else the distance.
std::int32_t FwAdjustDecelDistance(std::int32_t distance, std::uint8_t profile_type, std::int32_t driving_velocity);

// The state number an axis publishes.
std::uint16_t FwPublishedAxisState(const AxisRecord& a);
// The axis half of the state publication: motion word and state number into
// each axis's status block.
void FwPublishAxisStates(const AxisSet& set);

// Relative, previous integer and exact position and previous velocity 0.
void FwClearFollowAccumulators(ProfileRecord& r);

// Couplings: each resets the generator as an arming does and puts the axis
// on its master (image byte 32; the CAM table of byte 56). The gear engages
// at once on a master that stands (and, when aligning, stands at the same
// modulo position), else it synchronises first. The gantry and the CAM
// master must be an axis of the card, the CAM table loaded; the caller has
// checked both.
void FwCoupleGear(AxisRecord& a, const AxisSet& set);
void FwCoupleGantry(AxisRecord& a, std::uint8_t master, const AxisSet& set);
void FwCoupleCam(AxisRecord& a, const AxisSet& set);
// Following of the path of the group at image byte 32 (an index the caller
// has checked), starting in `phase`: every member gets the axis as its
// follower.
void FwCoupleGroup(AxisRecord& a, std::uint16_t phase, const AxisSet& set);
// Gives back the use of the CAM table the axis holds, if any.
void FwReleaseCamTable(AxisRecord& a);

}  // namespace simcard::fw
