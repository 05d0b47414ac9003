// The axis records' part of the firmware cycle: their reset, the per-axis
// step after the command dispatchers, and the backlash counters that the
// parameter tables hand over.
#include "mvx/error_codes.h"
#include "simcard/firmware/axis_kernel.h"
#include "simcard/firmware/axis_record.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/homing.h"

namespace simcard::fw {

void Firmware::ResetAxisRecords() {
  for (int a = 0; a < AxisCount(); ++a) {
    FwResetAxisRecord(axes_[a], static_cast<std::uint8_t>(a), &shadow_.axis_status[a], &params_.axis[a]);
  }
}

// The external-drive owner goes with the firmware reset.
void Firmware::ClearSimultaneousStart() { ext_drive_ = ExtDriveOwner{}; }

// FwAxisStep. Per axis: the jog step of axis mode 1, then the homing step
// (a failed start of either goes into the result word and ends that axis's
// step), then, unless the axis is driven externally or by its group, the
// input stops. The motion-data sampler's start triggers follow the axis
// loop. Last, the edge memory of every axis.
void Firmware::AxisSteps() {
  for (int a = 0; a < AxisCount(); ++a) {
    AxisRecord& r = axes_[a];
    if (r.follow_mode == kAxisModeExtJog) {
      const FwResult res = AxisKernel(*this).FwJogStep(a);
      if (res != MVX_SUCCESS) {
        shadow_.last_error.axis[a] = res;
        continue;
      }
    }
    if (r.mode_flags & kModeHoming) {
      const FwResult res = HomeKernel(*this).FwHomeStep(a);
      if (res != MVX_SUCCESS) {
        shadow_.last_error.axis[a] = res;
        continue;
      }
    }
    if (r.follow_mode == kAxisModeExtJog || r.follow_mode == kAxisModeExtMpg ||
        r.follow_mode == kAxisModeGroupDrive) {
      continue;
    }
    AxisKernel(*this).FwInputStopCheck(a);
  }
  SamplerTriggers();
  for (int a = 0; a < AxisCount(); ++a) {
    AxisRecord& r = axes_[a];
    const AxisStatusBlock& s = shadow_.axis_status[a];
    r.prev_motion_io = s.motion_io;
    r.prev_output_bits = s.output_bits;
    r.prev_input_bits = s.input_bits;
  }
}

// The configured backlash pulses are copied into the record's counters; a
// re-apply (backlash just enabled, or disabled) also restarts the
// compensation from a forward direction with nothing accumulated.
void Firmware::BacklashChanged(int axis, bool reapply) {
  if (axis < 0 || axis >= AxisCount()) return;
  AxisRecord& r = axes_[axis];
  const std::uint16_t pulses = params_.axis[axis].backlash_pulses;
  r.backlash_pulses = pulses;
  r.backlash_remaining = static_cast<std::int16_t>(pulses);
  if (!reapply) return;
  r.mode_flags &= ~(kModeBacklashPending | kModeBacklashRunning);
  r.backlash_carry = 0;
  r.backlash_accumulated = 0;
  r.backlash_last_direction = 1;
}

}  // namespace simcard::fw
