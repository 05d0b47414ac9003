// The motion half of the firmware cycle. The passes run in a fixed order,
// each over the axes (or groups) in ascending index order: a following axis
// must see its master's motion of this cycle, and a group member must have
// been advanced by its group before the states are published.
//   1. axis housekeeping: supervision, idle axes at rest, motion starts
//   2. group housekeeping                      (group kernel)
//   3. moving axes: profile step, end of motion, position update
//   4. moving groups                           (group kernel)
//   5. following axes
//   6. stopping and externally driven groups   (group kernel)
//   7. state publication of axes and groups
//   8. the device event while an event word is pending
#include "simcard/firmware/axis_kernel.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/following.h"
#include "simcard/firmware/register_model.h"

namespace simcard::fw {
namespace {

bool FollowingMode(std::uint8_t mode) {
  return mode == kAxisModeGear || mode == kAxisModeGantry || mode == kAxisModeCam;
}

bool AtRest(std::uint16_t state) { return state == AXS_CLOSED || state == AXS_READY || state == AXS_ERROR_STOP; }

constexpr std::uint16_t kCompareEnableRegBit = 0x400;

}  // namespace

void Firmware::DispatchAxisCommands() { AxisKernel(*this).DispatchCommands(); }
void Firmware::UpdateMotion() { AxisKernel(*this).UpdateMotion(); }

void AxisKernel::UpdateMotion() {
  const int n = Count();
  for (int a = 0; a < n; ++a) AxisHousekeeping(a);
  fw_.GroupHousekeeping();
  for (int a = 0; a < n; ++a) {
    if (Axis(a).state & kAxisSteppedStates) StepAxis(a, nullptr);
  }
  fw_.StepMovingGroups();
  for (int a = 0; a < n; ++a) {
    AxisRecord& ax = Axis(a);
    if (ax.state != AXS_FOLLOWING) continue;
    // A gear, gantry or CAM slave moves only while its master does, or on
    // its own ramps; group and tangent following run every cycle.
    if (FollowingMode(ax.follow_mode) && !MasterMoving(ax) && !FwFollowerRunsOnItsOwn(ax)) {
      // It stands from this cycle on: no pulses of its last step go out
      // again.
      AxisStatusBlock& st = Status(a);
      st.cycle_pulses = 0;
      st.command_velocity = 0;
      ax.cycle_pulses = 0;
      ax.velocity = 0.0f;
      continue;
    }
    StepAxis(a, ax.master_status);
  }
  fw_.StepStoppingGroups();
  FwPublishAxisStates(Set());
  fw_.PublishGroupStates();
  if (fw_.EventsPending()) fw_.SignalEvents();
}

void AxisKernel::AxisHousekeeping(int a) {
  AxisRecord& ax = Axis(a);
  if (ax.state != AXS_ERROR_STOP && ax.state != AXS_READY) FwCheckSoftLimits(a);

  // A following slave stands while its master stands, unless it runs on its
  // own ramps; a slave in error stop stands whatever its master does.
  std::uint16_t s = ax.state;
  if (ax.state == AXS_FOLLOWING && FollowingMode(ax.follow_mode) && ax.image.follow.master < Count() &&
      !FwFollowerRunsOnItsOwn(ax)) {
    s = Axis(ax.image.follow.master).state;
  }
  if (AtRest(s)) {
    AxisStatusBlock& st = Status(a);
    st.command_velocity = 0;
    st.cycle_pulses = 0;
    ax.backlash_cycle = 0;
    ax.velocity = 0.0f;
    ax.cycle_pulses = 0;
    st.command_position = st.output_counter;
    // Each motion may be stopped by an input once; an idle cycle re-arms.
    ax.input_stop_armed = 1;
    Regs().MarkAxisStopped(a);
  }

  if (ax.step_result != ax.prev_step_result) {
    ax.prev_step_result = ax.step_result;
    // A motion has started: its compare output is enabled again, unless the
    // compare values come from the compare table.
    if (ax.step_result == 0 && (ax.motion_flags & AXF_ERROR_STOP) == 0 && (ax.mode_flags & kModeHoming) == 0 &&
        (ax.mode_flags & kModeCompareTable) == 0 && Params(a).Enabled(axenable::kCompare)) {
      Regs().SetEnableBits(a, kCompareEnableRegBit, true);
    }
  }
}

void AxisKernel::StepAxis(int a, const AxisStatusBlock* master) {
  AxisRecord& ax = Axis(a);
  FollowKernel follow(fw_);
  const std::uint16_t r = FwProfileStep(ax, master, &follow);
  ax.step_result = static_cast<std::uint8_t>(r);
  if (r == 1) FwAxisMotionEnd(a);
  FwUpdateAxisPosition(a);
}

bool AxisKernel::MasterMoving(const AxisRecord& a) const {
  const std::uint8_t m = a.image.follow.master;
  // The external pulse input has no state: it counts as moving.
  if (m >= Count()) return true;
  return (Axis(m).state & kAxisSteppedStates) != 0;
}

}  // namespace simcard::fw
