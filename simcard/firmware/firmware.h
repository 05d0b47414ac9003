#pragma once
// The simulated card's firmware: one object per card, so that a process (or
// a test) can run several cards. Tick() is one 1 ms cycle; tests call it
// directly, the card service drives it from the periodic timer
// (MotionThread).
//
// The cycle, as Tick() runs it:
//   1. CycleCounterWord of the shadow block + 1.
//   2. One step of the start-up state machine (FwStateWord):
//        -1 (any value outside 0..3): clear the work area, reset  -> 0
//         0: clear the SharedBlock                                -> 1
//         1: initialise axes and groups (parameter defaults)      -> 2
//         2: as 3, in the same tick                               -> 3
//         3: register exchange: encoder index, read-back, hand   -> 3
//            wheel, pulse output, sampler, index reactions
//   3. In state 3 only:
//        TakeHostCommands: posted axis and group records into the shadow
//          block, DoWord and words 417 to 421, then DispatchAxisCommands,
//          DispatchGroupCommands, AxisSteps, CylinderSteps;
//        UpdateMotion;
//        PublishStatus: status blocks, DoStateWord and words 460 to 475 into
//          the SharedBlock, then the handshakes of taken commands complete,
//          each after its verdict (the result word as this cycle left it)
//          went into its CommandResultWords word;
//        FeedCompare.
// A command posted before a running tick is taken, executed and
// acknowledged within that one tick; once the handshake is idle again its
// verdict is in the pair's CommandResultWords word, and its result in the
// axis's (group's) LastErrorWords word until a later cycle writes another.
//
// Firmware lock: Tick() holds it for the whole cycle and
// ProcessSystemCommand() for the whole command, so a system command always
// sees, and leaves, the firmware state between two ticks.
//
// Areas that plug into the cycle. The areas of the firmware (parameters,
// axis records and profiles, axis and group commands, motion update,
// compare and sampler, cylinders, robot) are member functions of this class,
// declared below under "Area hooks" and called at their fixed places; each
// area defines its members in its own source file. An area keeps its state
// as one member of this class (section "Area state"), sized for the largest
// model, declared in the area's own header.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "simcard/firmware/axis_record.h"
#include "simcard/firmware/compare_feed.h"
#include "simcard/firmware/cylinders.h"
#include "simcard/firmware/group_record.h"
#include "simcard/firmware/machine_inputs.h"
#include "simcard/firmware/model_profiles.h"
#include "simcard/firmware/param_tables.h"
#include "simcard/firmware/path_ring.h"
#include "simcard/firmware/register_model.h"
#include "simcard/firmware/robot.h"
#include "simcard/firmware/sampler.h"
#include "simcard/firmware/shared_block.h"

namespace simcard::fw {

// Start-up states of the firmware (FwStateWord).
inline constexpr std::int16_t kFwStateReset = -1;
inline constexpr std::int16_t kFwStateClear = 0;
inline constexpr std::int16_t kFwStateInit = 1;
inline constexpr std::int16_t kFwStateStarting = 2;
inline constexpr std::int16_t kFwStateRunning = 3;

class Firmware {
 public:
  // The service's device event: called at most once per cycle while an
  // event word is pending and event reporting is enabled.
  using DeviceEventFn = void (*)(void* context);

  // The SharedBlock must outlive the firmware. Nothing runs until Start().
  Firmware(SharedBlock& shared, std::uint32_t device_number);
  ~Firmware();
  Firmware(const Firmware&) = delete;
  Firmware& operator=(const Firmware&) = delete;

  // FwStart: state -1, the model profile of the device number, a fresh
  // register model. The next tick resets the firmware.
  void Start();
  // FwTick: one firmware cycle, under the firmware lock.
  void Tick();
  // FwProcessSystemCommand, under the firmware lock: called by a pipe
  // thread after it posted the SystemCommandBlock (and holding the service's
  // system-mailbox lock). Acts only while the system pair is posted.
  void ProcessSystemCommand();

  // Queues one path segment under the firmware lock, between two ticks, as
  // GPCMD_ADD_PATH does from the handshake: the segment's gate, the body
  // with `master` as the master's speed block, the result in the group's
  // last-error word (and the answer), the group's status published. A
  // service queues a batch so, one lock per segment, without a handshake
  // cycle per segment. 0x800000D3 while the firmware is not running.
  FwResult QueuePathSegment(int group, const GroupCommandRecord& segment, const SpeedBlock& master);

  // Where the device event goes; nullptr for none.
  void SetDeviceEvent(DeviceEventFn fn, void* context);

  // ---- The machine's inputs (machine_inputs.h), under the firmware lock ----
  // Counts between two index marks of an axis's encoder; 0 for none (the
  // index bit of its status register is then left to whoever sets it). The
  // marks start at counter 0 when the firmware starts.
  void SetIndexSpacing(int axis, std::int32_t counts);
  // Adds a turn of the hand wheel; the cycle adds its counts into the
  // external pulse-input counter at `rate` counts per second.
  void TurnHandWheel(std::int64_t counts, std::uint32_t rate);
  // What the wheel has still to turn after the last tick (no lock).
  std::int64_t HandWheelRemaining() const { return wheel_remaining_.load(std::memory_order_acquire); }

  // Event words, ORed into the SharedBlock atomically (any time in a cycle).
  void RaiseAxisEvent(int axis, std::uint32_t bits);
  void RaiseGroupEvent(int group, std::uint32_t bits);  // low 16 bits
  // Whether any event word of an existing axis or group is non-zero.
  bool EventsPending() const;
  // Sets the device event when reporting is enabled (EventEnableByte).
  void SignalEvents();
  // Switches reporting on or off. Switched on, it first drops the words
  // raised while it was off: no one heard those, and a listener that has
  // just asked for events must not take a past move's end for the next's.
  void SetEventReporting(std::uint8_t on);
  // Returns once no cycle is running: a cycle that signalled its events
  // has published its status by then.
  void AwaitCycleEnd();

  // ---- Model ----
  std::uint32_t DeviceNumber() const { return device_number_; }
  // The loaded profile, or nullptr when the board type is outside the table
  // (the firmware then runs with no axis and no group).
  const ModelProfile* Model() const { return model_; }
  int AxisCount() const { return static_cast<int>(axis_count_); }
  int GroupCount() const { return static_cast<int>(group_count_); }
  int MaxAxesPerGroup() const { return static_cast<int>(max_axes_per_group_); }
  std::uint32_t MotionFeatures() const { return model_ ? model_->motion_features() : 0; }
  std::uint32_t AxisFeatureFlags() const { return model_ ? model_->axis_feature_flags() : 0; }

  // ---- Memory ----
  std::int16_t State() const { return shadow_.fw_state; }
  FwShadowBlock& Shadow() { return shadow_; }
  const FwShadowBlock& Shadow() const { return shadow_; }
  SharedBlock& Shared() { return shared_; }
  AsicRegisterMap& Registers() { return regs_; }
  const AsicRegisterMap& Registers() const { return regs_; }
  // Combined chip inputs of the last read-back.
  std::uint16_t ChipInputs() const { return chip_inputs_; }
  // Parameter memory: what the parameter ids set (param_tables.h).
  ParamArea& Params() { return params_; }
  const ParamArea& Params() const { return params_; }
  // Axis records (axis_record.h), index 0 to kMaxAxes - 1; those of the
  // model's axes are live.
  AxisRecord& Axis(int a) { return axes_[a]; }
  const AxisRecord& Axis(int a) const { return axes_[a]; }
  AxisSet Axes() {
    return {axes_, AxisCount(), shadow_.group_status, GroupCount(), &shadow_.device_status, &params_.cam};
  }
  // Group records (group_record.h), index 0 to kMaxGroups - 1; those of the
  // model's groups are live.
  GroupRecord& Group(int g) { return groups_[g]; }
  const GroupRecord& Group(int g) const { return groups_[g]; }
  // The motion-data sampler's four channels (sampler.h).
  const SamplerArea& Sampler() const { return sampler_; }
  // The compare feed of axis 0 or 1 (compare_feed.h).
  const CompareFeed& CompareFeedOf(int axis) const { return compare_.feed[axis]; }
  // The cylinder and input-event channels (cylinders.h).
  const CylinderArea& Cylinders() const { return cylinders_; }
  // The card-wide external-drive owner (axis_record.h).
  const ExtDriveOwner& ExtDrive() const { return ext_drive_; }

 private:
  // ---- The cycle ----
  void LoadModelProfile();
  std::int16_t RunStateMachine();
  void ClearWorkArea();
  void ResetFirmware();
  void ClearSharedBlock();
  void InitialiseAxesAndGroups();
  void ExchangeRegisters();
  // The encoder index lines of this cycle into the axis status registers;
  // the axes whose index bit changed, one bit each.
  std::uint32_t SenseEncoderIndex();
  void TakeHostCommands();
  void PublishStatus();

  // ---- Area hooks (each defined in its area's source file) ----
  // Parameters and system commands.
  void RunSystemCommand();          // body of FwProcessSystemCommand
  void ClearParamArea();            // work area: parameter blocks, CAM tables, EEPROM
  void ResetEepromRecords();        // firmware reset
  void SetAxisDefaults(int axis);   // initialisation, internal flag
  void SetGroupDefaults(int group); // initialisation, internal flag
  AxisReadBackSettings ReadBackSettings(int axis) const;  // module range, enables, special output
  // What the parameter tables ask of the other areas.
  void BacklashChanged(int axis, bool reapply);  // axis records: counters from the parameter block
  void CheckAxisInputs(int axis);                // supervision: reaction to a changed simulated input
  FwResult LoadCompareTable(int axis, std::uint32_t offset, std::uint32_t count, const std::uint32_t* values);
  FwResult SetCompareAuto(int axis, std::int32_t start, std::int32_t end, std::int32_t interval);
  FwResult RearmCompareTable(int axis);
  FwResult StartTangentFollow(int axis, const std::uint32_t words[6]);  // group, plane, direction, vector
  FwResult PathSlotStatus(int group, std::uint32_t slot, std::uint32_t out[kPathSlotStatusWords]);
  // Sampler and cylinder ids (FWP_MDAQ_*, FWP_CYL_*, FWP_DEV_812 to 814):
  // the command in the shadow block, the answer in its data area.
  FwResult SamplerCommand(SystemCommandBlock& c, bool set, std::uint32_t& answer_words);
  FwResult CylinderCommand(SystemCommandBlock& c, bool set, std::uint32_t& answer_words);
  // Axis records and the per-axis step.
  void ResetAxisRecords();          // firmware reset: records of the existing axes
  void ClearSimultaneousStart();    // firmware reset
  void AxisSteps();                 // FwAxisStep of every axis, after the dispatchers
  // Axis commands and the motion update.
  void DispatchAxisCommands();      // FwDispatchAxisCommands
  void UpdateMotion();              // FwUpdateMotion; ends with SignalEvents when pending
  // Groups and robot.
  void ResetGroupRecords();         // firmware reset: records of the existing groups
  void DispatchGroupCommands();     // FwDispatchGroupCommands
  // The group passes of the motion update, in their places among the axis
  // passes: housekeeping, moving groups, stopping and externally driven
  // groups, and the group half of the state publication.
  void GroupHousekeeping();
  void StepMovingGroups();
  void StepStoppingGroups();
  void PublishGroupStates();
  // What an input stop asks of the group kernel: the group whose active
  // path channel moves or stops with the axis among its members (-1 for
  // none), and the stop of that group (its input-stop flag; a decelerating
  // stop with the deceleration given in both path channels, or an
  // immediate one).
  int MovingGroupOf(int axis) const;
  void InputStopGroup(int group, bool decelerate, std::int32_t deceleration);
  void InstallRobotKinematics();    // initialisation, robot models
  // Compare feeder and motion-data sampler.
  void ClearSamplerArea();          // work area: compare tables, sampler buffers
  void ResetSamplers();             // firmware reset
  void SampleMotionData();          // after the pulse output
  void SamplerTriggers();           // start and stop requests, in the per-axis step
  void FeedCompare();               // last step of a running tick
  // Cylinder and input-event channels.
  void ClearCylinderArea();         // work area
  void CylinderSteps();             // the four cylinder steps, after AxisSteps

  SharedBlock& shared_;
  const std::uint32_t device_number_;
  std::mutex lock_;  // the firmware lock

  const ModelProfile* model_ = nullptr;
  std::uint32_t axis_count_ = 0;
  std::uint32_t group_count_ = 0;
  std::uint32_t max_axes_per_group_ = 0;

  FwShadowBlock shadow_{};
  AsicRegisterMap regs_;
  std::uint16_t chip_inputs_ = 0;
  EncoderIndex index_[kMaxAxes];
  HandWheel wheel_;
  std::atomic<std::int64_t> wheel_remaining_{0};

  DeviceEventFn device_event_ = nullptr;
  void* device_event_context_ = nullptr;

  // ---- Area state ----
  friend class ParamTables;
  friend struct AxisCall;  // the axis parameter table's rows
  friend class AxisKernel;
  friend class GroupKernel;
  friend class RobotKernel;
  ParamArea params_;
  AxisRecord axes_[kMaxAxes];
  GroupRecord groups_[kMaxGroups];
  SamplerArea sampler_;
  CompareArea compare_;
  CylinderArea cylinders_;
  std::unique_ptr<PathArea> paths_;
  ExtDriveOwner ext_drive_{};
  RobotMotion robot_motion_{};
  double robot_queue_end_[4] = {};  // the Cartesian end of the robot's path queue
};

}  // namespace simcard::fw
