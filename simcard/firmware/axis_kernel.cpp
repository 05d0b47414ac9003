// The axis kernel's view of the firmware.
#include "simcard/firmware/axis_kernel.h"

#include "simcard/firmware/firmware.h"
#include "simcard/firmware/group_kernel.h"

namespace simcard::fw {

// Holds only a reference, so the Firmware must outlive the kernel; writes through the references
// returned below change the firmware's own records and blocks directly.
AxisKernel::AxisKernel(Firmware& fw) : fw_(fw) {}

int AxisKernel::Count() const { return fw_.AxisCount(); }
AxisRecord& AxisKernel::Axis(int axis) { return fw_.Axis(axis); }
const AxisRecord& AxisKernel::Axis(int axis) const { return fw_.Axis(axis); }
// The index is used as given, so the caller keeps axis within 0 to Count() - 1.
AxisStatusBlock& AxisKernel::Status(int axis) { return fw_.shadow_.axis_status[axis]; }
AxisParamBlock& AxisKernel::Params(int axis) { return fw_.params_.axis[axis]; }
AsicRegisterMap& AxisKernel::Regs() { return fw_.regs_; }
std::uint32_t& AxisKernel::ResultWord(int axis) { return fw_.shadow_.last_error.axis[axis]; }
AxisSet AxisKernel::Set() { return fw_.Axes(); }
void AxisKernel::Raise(int axis, std::uint32_t bits) { fw_.RaiseAxisEvent(axis, bits); }

int AxisKernel::GroupOfAxis(int axis) const {
  int g = -1;
  // g counts only when the lookup succeeds; whatever a failed lookup leaves in it is replaced by
  // -1.
  return GroupKernel(fw_).FwFindAxisGroup(axis, g) ? g : -1;
}

}  // namespace simcard::fw
