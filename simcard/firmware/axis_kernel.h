#pragma once
// The axis kernel: the dispatcher of the commands posted for each axis, the
// checks made before a motion starts and when it ends, the position update
// after each cycle's pulses, and the per-cycle motion update that steps
// every moving axis (and, through the group hooks, every group) in a fixed
// order.
//
// An AxisKernel is a short-lived view of one Firmware: the cycle builds one
// for its hooks, and the other areas of the firmware (homing, jog, the
// parameter tables) build one when they need its operations. It keeps no
// state of its own; everything lives in the axis records, the shadow block,
// the register model and the parameter blocks.
//
// Results are MvxErrorCode values; a refused command changes nothing in the
// axis record except where the command's own rule says so (the error stop
// that a failed start check causes).
#include <cstdint>

#include "simcard/firmware/axis_commands.h"
#include "simcard/firmware/axis_record.h"
#include "simcard/firmware/fw_storage.h"
#include "simcard/firmware/shared_block.h"

namespace simcard::fw {

class Firmware;
class AsicRegisterMap;
struct AxisParamBlock;

class AxisKernel {
 public:
  explicit AxisKernel(Firmware& fw);

  // ---- The cycle ----
  // FwDispatchAxisCommands: runs the posted command of every axis, stores
  // its result in the axis's result word and clears the type byte.
  void DispatchCommands();
  // FwUpdateMotion: the passes of the motion update, ending with the device
  // event while an event word is pending.
  void UpdateMotion();

  // ---- Supervision ----
  // True when the axis must not move (emergency or enabled alarm); the axis
  // then goes to error stop.
  bool FwCheckAlarmEmg(int axis, FwResult& code);
  // True when a motion in `direction` (1 positive, anything else negative)
  // may not start; code says why. Except for a slave in error, the axis goes
  // to error stop.
  bool FwCheckMotionStart(int axis, std::uint8_t direction, FwResult& code);
  // End of a motion: ready, error stop, or still waiting for in-position;
  // raises the motion-done (and error-stop) events. Returns the state.
  std::uint16_t FwAxisMotionEnd(int axis);
  // Per-cycle software-limit check of an axis that is neither ready nor in
  // error stop.
  void FwCheckSoftLimits(int axis);
  // Status positions, velocity and direction after the profile step, with
  // backlash compensation; raises the constant-velocity events.
  void FwUpdateAxisPosition(int axis);
  // Backlash compensation pulses of this cycle (signed).
  std::int16_t FwBacklashStep(int axis, std::int32_t pulses);
  // Starts every ready axis whose simultaneous-start source is value << n.
  void FwFireSimStart(int n, std::uint32_t value);
  // The four stop inputs of the axis's input bits: a plain stop stops the
  // motion (of the axis, its master or its moving group), an offset stop
  // ends it a set distance after the input became active. One stop per
  // motion.
  void FwInputStopCheck(int axis);
  // The axis or group an input stop of this axis stops (is_group tells
  // which); -1 for none (a slave of the external input).
  int FwResolveStopTarget(int axis, bool& is_group);

  // ---- Operations the commands share with other areas ----
  void FwSetCommandPosition(int axis, std::int32_t position);
  void FwSetActualPosition(int axis, std::int32_t position);
  // Velocity change of a running motion to v with the speed block `block`;
  // `ex` plans with the block's own acceleration side (AXCMD_CHANGE_VEL_EX).
  FwResult FwChangeVelocity(int axis, const SpeedBlock& block, std::int32_t v, bool ex);

  // Whether the axis is a member of a group, and of which (-1 for none).
  int GroupOfAxis(int axis) const;
  // AXCMD_RESET_ERROR of one axis (a member's reset by its group).
  FwResult FwResetError(int axis) { return ResetError(axis); }
  // Ends the following of an axis at once, as its emergency stop does (a
  // master that leaves its group takes its follower's coupling with it).
  void FwEndFollowing(int axis) { StopAndUnlink(axis, true); }

  // Output channel 0 to 3 of an axis (CAM-DO, compare, register 278,
  // general output), as the output bit command numbers them.
  void FwSetOutputChannel(int axis, int channel, bool on);

  // ---- External drive and jog (ext_drive.cpp) ----
  // One user fewer of the card-wide external-drive owner; at 0 the owner is
  // free and the input-mode register says so.
  void FwReleaseExtDrive();
  // One user more of the owner in `mode` (1 jog, 2 hand wheel), as a group's
  // external drive takes it; false, changing nothing, while the owner is in
  // the other mode.
  bool FwTakeExtDrive(std::uint8_t mode);
  // Mode-1 entry of AXCMD_JOG: no jog inputs, the start check in `direction`.
  FwResult FwEnterJogMode(int axis, std::uint8_t direction) { return EnterJogMode(axis, direction, false); }
  // Velocity motion from the image's speed block.
  FwResult FwStartJogMove(int axis);
  // One cycle of the jog state machine of an axis in mode 1.
  FwResult FwJogStep(int axis);

 private:
  FwResult RunCommand(int axis, AxisCommandRecord& c);

  // Command bodies.
  FwResult Move(int axis, const AxisCommandRecord& c);
  FwResult MoveVel(int axis, const AxisCommandRecord& c);
  FwResult StopDec(int axis);
  FwResult StopEmg(int axis);
  FwResult StopDecEx(int axis, const AxisCommandRecord& c);
  FwResult MoveImpose(int axis, const AxisCommandRecord& c);
  FwResult ResetError(int axis);
  FwResult Open(int axis);
  FwResult Close(int axis);
  FwResult ChangePos(int axis, const AxisCommandRecord& c);
  FwResult ChangeVel(int axis, const AxisCommandRecord& c, bool ex);
  FwResult DoSetBit(int axis, const AxisCommandRecord& c);
  FwResult DiSetBit(int axis, const AxisCommandRecord& c);
  FwResult SetPosition(int axis, const AxisCommandRecord& c, bool actual);
  FwResult SetCompareData(int axis, const AxisCommandRecord& c);
  FwResult SimStartArm(int axis, const AxisCommandRecord& c, bool velocity);
  FwResult SimStartStop(bool start);
  FwResult Home(int axis, const AxisCommandRecord& c);
  FwResult HomeEx(int axis, const AxisCommandRecord& c);
  FwResult GearIn(int axis, const AxisCommandRecord& c);
  FwResult GroupFollow(int axis, const AxisCommandRecord& c);
  FwResult CamIn(int axis, const AxisCommandRecord& c);
  FwResult Phase(int axis, const AxisCommandRecord& c);
  FwResult GantryIn(int axis, const AxisCommandRecord& c);
  FwResult ExtDriveMode(int axis, const AxisCommandRecord& c, std::uint8_t mode);
  FwResult ExtDriveOff(int axis);
  FwResult Jog(int axis, const AxisCommandRecord& c);
  FwResult EnterJogMode(int axis, std::uint8_t direction, bool inputs);
  FwResult EnterHandWheel(int axis, const AxisCommandRecord& c);
  // Whether the axis counts as a user of the card-wide owner: every
  // hand wheel, and the jog mode of axis 0 only.
  bool HoldsExtDriveOwner(int axis) const;
  void SetExtDriveOwner(std::uint8_t mode);
  // The jog speed set as a speed block.
  SpeedBlock JogSpeed(int axis);
  FwResult JogToHigh(int axis);
  // Leaves mode 1 entered by AXCMD_JOG: at the jog's end or its error reset.
  void EndCommandJog(int axis);

  // Shared steps of the bodies.
  // Steps of the decelerating stop from the homing abort on (the caller has
  // made the jog, phase and blocked tests).
  void StopAndUnlink(int axis, bool immediate);
  // Motion start check whose failure, for the commands that start a motion,
  // runs the end-of-motion rule again so the error-stop events are raised.
  bool StartRefused(int axis, std::uint8_t direction, FwResult& code, bool rerun_end_rule);
  // The test of a start from rest: an axis left in error stop runs the
  // end-of-motion rule first; the axis must then be ready and free of the
  // external drive and, where `check_start`, pass the start check above.
  bool StartFromRestRefused(int axis, std::uint8_t direction, bool check_start, FwResult& code);

  // Motion update passes.
  void AxisHousekeeping(int axis);
  void StepAxis(int axis, const AxisStatusBlock* master);
  bool MasterMoving(const AxisRecord& a) const;

  // Access to the firmware.
  int Count() const;
  AxisRecord& Axis(int axis);
  const AxisRecord& Axis(int axis) const;
  AxisStatusBlock& Status(int axis);
  AxisParamBlock& Params(int axis);
  AsicRegisterMap& Regs();
  std::uint32_t& ResultWord(int axis);
  AxisSet Set();
  void Raise(int axis, std::uint32_t bits);

  Firmware& fw_;
};

}  // namespace simcard::fw
