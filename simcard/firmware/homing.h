#pragma once
// Homing: an axis moves until it has found its reference (home switch,
// hardware limit, encoder index, or a combination), optionally moves a
// further offset, and then has its positions set to 0.
//
// A home start installs the routine of its home mode (0 to 15). From then on
// the per-axis step calls FwHomeStep every cycle while mode flag 0x20 is
// set. Each mode routine runs up to four building blocks in turn; a block
// acts only while the axis is ready and starts its sections as ordinary
// profiles (searches in AXS_HOME_SEARCH that run until an input, a stop or
// an error ends them; crossings and the offset in AXS_HOME_MOVE). When the
// blocks are done come the final stages: the offset, a delay of 100 cycles,
// the error-counter-clear pulse around the position reset, and the restore
// of the registers and software-limit enables. The whole run raises one
// motion-done event.
//
// The searches end by the input reaction of the simulated limit, home and
// index inputs (Firmware::CheckAxisInputs), which stops a section whose stop
// bit homing has set and records the input as the stop cause.
#include <cstdint>

#include "simcard/firmware/axis_record.h"
#include "simcard/firmware/fw_storage.h"
#include "simcard/firmware/shared_block.h"

namespace simcard::fw {

class Firmware;
class AsicRegisterMap;
struct AxisParamBlock;

// Stop-cause flags of the homing fields.
inline constexpr std::uint32_t kHomeCausePosLimit = 0x4;
inline constexpr std::uint32_t kHomeCauseNegLimit = 0x8;
inline constexpr std::uint32_t kHomeCauseHome = 0x10;

// Homing step values: a block has finished; and the final phases.
inline constexpr std::uint8_t kHomeStepDone = 254;
inline constexpr std::uint8_t kHomePhaseBlocksDone = 251;
inline constexpr std::uint8_t kHomePhaseOffsetDecision = 252;
inline constexpr std::uint8_t kHomePhaseOffset = 253;
inline constexpr std::uint8_t kHomePhaseComplete = 255;

// Stop bits homing sets in the two enable registers of an axis.
inline constexpr std::uint16_t kStopBitPosLimit = 0x08;
inline constexpr std::uint16_t kStopBitNegLimit = 0x10;
inline constexpr std::uint16_t kStopBitHome = 0x80;
inline constexpr std::uint16_t kStopBitIndex = 0x100;

// Fits a speed block to a distance: a driving velocity whose two ramps need
// more than 90 % of the distance is lowered, and the deceleration distance
// follows the (possibly lowered) velocity. Computed in 64 bits.
void FwFitSpeedBlock(SpeedBlock& b, std::int32_t distance);

class HomeKernel {
 public:
  explicit HomeKernel(Firmware& fw);

  // Bodies of AXCMD_HOME and AXCMD_HOME_EX after their start checks.
  FwResult FwHomeStart(int axis, const AxisCommandRecord& c);
  FwResult FwHomeExStart(int axis, const AxisCommandRecord& c);
  // One cycle of homing; 0, or the code of a section whose start failed.
  FwResult FwHomeStep(int axis);
  // Registers and software-limit enables back as configured.
  void FwHomeRestore(int axis);

 private:
  // Steps 3 to 5 shared by both starts.
  void BeginRun(int axis, const SpeedBlock& speed);

  FwResult RunModeRoutine(int axis);
  FwResult RunBlock(int axis, std::uint8_t block, int s);

  // The building blocks.
  FwResult HomeSearchOrg(int axis, int s);
  FwResult HomeSearchEl(int axis, bool slow);
  FwResult HomeSearchEz(int axis, int s);
  FwResult HomeOrgWithReversal(int axis);
  FwResult HomeElWithReversal(int axis);
  FwResult HomeLeaveSensor(int axis, int k);
  FwResult HomeOrgSlow(int axis);
  FwResult HomeOffset(int axis);
  FwResult HomeCross(int axis, int s);
  void HomeEndOrg(int axis);

  // A section: direction recorded, start check, stop causes and the event
  // word cleared, the profile armed, the state set.
  FwResult StartSection(int axis, int direction, std::uint32_t (*arm)(AxisRecord&), std::uint16_t state);
  FwResult StartOrgSearch(int axis, int direction);
  FwResult StartLimitSearch(int axis, bool slow);

  // Whether an input reads active in the motion I/O bits.
  bool PosLimit(int axis) const;
  bool NegLimit(int axis) const;
  bool HomeInput(int axis) const;
  bool IndexInput(int axis) const;
  bool LimitInDirection(int axis, int direction) const;
  // The home direction D of the home speed block.
  int D(int axis) const;

  void LoadHomeSpeed(int axis);
  void LoadSecondSpeed(int axis);

  // Register items written back as the axis's parameters say.
  void ReapplyHomeLogic(int axis);
  void ReapplyHomeReaction(int axis);
  void ReapplyLimitLogic(int axis);
  void ReapplyLimitReaction(int axis);
  void ReapplyLimitStops(int axis);
  void ReapplyIndexLogic(int axis);
  void SetStopBits(int axis, std::uint16_t bits, bool on);
  // The limit the last section stopped at (the positive one first) is
  // neither an error nor a stop any more; with `otherwise_negative` the
  // negative limit when the positive one did not stop it.
  void ReleaseStopLimit(int axis, bool otherwise_negative);

  // The run has ended: homing flags cleared, restore, motion-done event.
  void EndRun(int axis);

  AxisRecord& Axis(int axis);
  const AxisStatusBlock& Status(int axis) const;
  AxisParamBlock& Params(int axis);
  const AxisParamBlock& Params(int axis) const;
  AsicRegisterMap& Regs();

  Firmware& fw_;
};

}  // namespace simcard::fw
