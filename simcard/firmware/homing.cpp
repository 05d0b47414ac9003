// The homing kernel: the two home starts, the building blocks, the table of
// the sixteen mode routines, the final stages and the restore.
#include "simcard/firmware/homing.h"

#include <algorithm>
#include <cstdint>

#include "mvx/error_codes.h"
#include "platform/core/numeric.h"
#include "simcard/firmware/axis_kernel.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/register_model.h"

namespace simcard::fw {
namespace {

// Runs an axis home run as a state machine that advances a little on every FwHomeStep call. A
// start routine refuses or accepts the command, stores the speed block and picks a row of the mode
// table; RunModeRoutine then works through that row's blocks, whose progress lives in the axis
// record as home_phase (which block) and home_step (where inside it). Blocks act only while the
// axis is ready: they launch one motion section through StartSection, return, and look at the
// inputs or the stop cause once the section is over. After the last block come an optional offset
// move, a settling delay, an optional position reset, and EndRun, which restores the stop settings
// changed for homing and raises the motion-done event.
constexpr FwResult kOk = MVX_SUCCESS;

// The blocks a mode routine is made of.
enum Block : std::uint8_t {
  // Zero on purpose: phases left out of a table row are value-initialised to this block, which is
  // how RunModeRoutine finds the end of a row.
  kNone = 0,
  kSearchOrg,
  kSearchEl,
  kSearchElSlow,
  kSearchEz,
  kOrgWithReversal,
  kElWithReversal,
  kLeaveSensor,
  kOrgSlow,
};

struct BlockCall {
  Block block;
  std::int8_t arg;  // s of the block (1 or -1), or k of HomeLeaveSensor
};

struct ModeRoutine {
  BlockCall phases[4];
};

// One row per home mode; a row ends at its first empty phase.
constexpr ModeRoutine kModeRoutines[16] = {
    /* 0 */ {{{kSearchOrg, 1}}},
    /* 1 */ {{{kSearchEl, 0}}},
    /* 2 */ {{{kSearchEz, 1}}},
    /* 3 */ {{{kSearchOrg, 1}, {kSearchEz, 1}}},
    /* 4 */ {{{kSearchOrg, 1}, {kSearchEz, -1}}},
    /* 5 */ {{{kSearchEl, 0}, {kSearchEz, -1}}},
    /* 6 */ {{{kOrgWithReversal, 0}}},
    /* 7 */ {{{kElWithReversal, 0}}},
    /* 8 */ {{{kOrgWithReversal, 0}, {kSearchEz, 1}}},
    /* 9 */ {{{kOrgWithReversal, 0}, {kSearchEz, -1}}},
    /* 10 */ {{{kElWithReversal, 0}, {kSearchEz, -1}}},
    /* 11 */ {{{kOrgWithReversal, 0}, {kLeaveSensor, 0}, {kOrgSlow, 0}}},
    /* 12 */ {{{kElWithReversal, 0}, {kLeaveSensor, 1}, {kSearchElSlow, 0}}},
    /* 13 */ {{{kOrgWithReversal, 0}, {kLeaveSensor, 0}, {kOrgSlow, 0}, {kSearchEz, 1}}},
    /* 14 */ {{{kOrgWithReversal, 0}, {kLeaveSensor, 0}, {kOrgSlow, 0}, {kSearchEz, -1}}},
    /* 15 */ {{{kElWithReversal, 0}, {kLeaveSensor, 1}, {kSearchElSlow, 0}, {kSearchEz, -1}}},
};

constexpr std::uint8_t kMaxHomeMode = 15;
// The selector of AXCMD_HOME_EX: 0 positive, 1 negative, 2 positive with
// reversal.
constexpr std::uint8_t kMaxHomeSelector = 2;
// Installed routine: the home mode + 1; 0 for none.
constexpr std::uint8_t kNoRoutine = 0;

// These delays count FwHomeStep calls, not time units. A delay of n makes n calls return early,
// and the call after them goes on.
constexpr std::uint8_t kRunDelay = 100;
constexpr std::uint8_t kResetDelay = 1;
constexpr std::uint8_t kErcDelay = 5;

// Register bits of the home start.
constexpr std::uint16_t kRegAlarmBit = 0x4;
constexpr std::uint16_t kChipBit800 = 0x800;
// Bit of the reaction register that an index search sets.
constexpr std::uint16_t kIndexSearchBit = 0x100;
constexpr std::uint16_t kLimitBits = kStopBitPosLimit | kStopBitNegLimit;

// Turns a signed direction into the byte form of the speed block: 1 stays 1, anything else becomes
// 0xFF. D() reads the byte back the same way.
std::uint8_t DirByte(int direction) { return direction == 1 ? 1 : 0xFF; }

// Trunc(num / den) with the division by zero of the planning maths.
std::int64_t Quotient(std::int64_t num, std::int32_t den) {
  // A zero rate counts as an endless ramp, so the quotient saturates with the sign of the
  // numerator, while 0 / 0 gives 0: no speed change needs no distance.
  if (den == 0) return num > 0 ? INT32_MAX : (num < 0 ? -INT32_MAX : 0);
  return num / den;
}

// Saturates instead of wrapping, so an oversized velocity or distance keeps its sign when stored
// in 32 bits.
std::int32_t ClipI32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Lowers the driving velocity when the two ramps would take more than 90 % of the distance, then
// derives the braking distance from the velocity kept. With start 0, driving 10000, both rates
// 100000 and distance 500, the ramps need 500 + 500, above 450; the root is 7071, the velocity
// becomes 6363 and decel_distance 202. The distance must be given unsigned.
void FwFitSpeedBlock(SpeedBlock& b, std::int32_t distance) {
  const std::int64_t s = b.start_velocity;
  std::int64_t v = b.driving_velocity;
  const std::int32_t a = b.acceleration;
  const std::int32_t d = b.deceleration;
  // v² - s² in factored form; divided by twice a rate it is the length of that ramp. The halving
  // is done by the shifts below.
  const std::int64_t span = (v - s) * (v + s);
  const std::int64_t ramps = (Quotient(span, a) >> 1) + (Quotient(span, d) >> 1);
  if (static_cast<double>(ramps) > 0.9 * distance) {
    // The smaller rate is used for both ramps, so with unequal rates the velocity errs on the low
    // side.
    const double root = platform::SafeSqrt(static_cast<double>(std::min(a, d)) * distance + static_cast<double>(s * s));
    const std::int64_t lowered = platform::TruncToI64(0.9 * static_cast<double>(platform::TruncToI64(root)));
    // The driving velocity is not lowered below the start velocity; at that floor both ramps have
    // length 0.
    v = std::max(s, lowered);
    b.driving_velocity = ClipI32(v);
  }
  b.decel_distance = ClipI32(Quotient((v - s) * (s + v), d) >> 1);
}

HomeKernel::HomeKernel(Firmware& fw) : fw_(fw) {}

AxisRecord& HomeKernel::Axis(int a) { return fw_.Axis(a); }
const AxisStatusBlock& HomeKernel::Status(int a) const { return fw_.Shadow().axis_status[a]; }
AxisParamBlock& HomeKernel::Params(int a) { return fw_.Params().axis[a]; }
const AxisParamBlock& HomeKernel::Params(int a) const { return fw_.Params().axis[a]; }
AsicRegisterMap& HomeKernel::Regs() { return fw_.Registers(); }

// ---- Starts ----

void HomeKernel::BeginRun(int a, const SpeedBlock& speed) {
  // Prepares what both starts share. The block is kept twice: image.speed is what the next section
  // runs with and gets overwritten by the second speed, while home_speed stays as the source for
  // LoadHomeSpeed and for the run's direction in D().
  AxisRecord& ax = Axis(a);
  AxisParamBlock& p = Params(a);
  p.home_speed = speed;
  // Both saved bits are cleared before they are set again, otherwise a bit left from an earlier
  // run would make FwHomeRestore enable a software limit that was off at this start.
  ax.image.speed = speed;
  // No software limits while homing; the enables come back at the end.
  ax.mode_flags &= ~(kModeSavedSwPel | kModeSavedSwMel);
  if (p.Enabled(axenable::kSwPosLimit)) ax.mode_flags |= kModeSavedSwPel;
  if (p.Enabled(axenable::kSwNegLimit)) ax.mode_flags |= kModeSavedSwMel;
  p.enable &= ~(axenable::kSwPosLimit | axenable::kSwNegLimit);
  ax.mode_flags |= kModeHoming;
  ax.home_step = 0;
  ax.home_phase = 0;
  ax.home_delay = kRunDelay;
  ax.reset_delay = kResetDelay;
  ax.erc_on_delay = kErcDelay;
  ax.erc_off_delay = kErcDelay;
}

// Starts a run with the mode given in the command. State and mode are checked before BeginRun, so
// a refused command leaves parameters and record untouched.
FwResult HomeKernel::FwHomeStart(int a, const AxisCommandRecord& c) {
  AxisRecord& ax = Axis(a);
  if (ax.state != AXS_READY) return MVX_ERR_AX_INVALID_STATE;
  const std::uint8_t mode = c.sub_argument;
  if (mode > kMaxHomeMode) return MVX_ERR_AX_INVALID_HOME_MODE;
  BeginRun(a, c.speed);
  AxisParamBlock& p = Params(a);
  p.home_mode = mode;
  // Inputs active at the start count as the stop causes of a section that
  // ended on them.
  const std::uint16_t st = Regs().AxisStatus(a);
  // These causes matter when the first block finds its limit already active and starts no search:
  // HomeOrgWithReversal then reads the limit from here and reverses, and HomeSearchEz uses it to
  // release that limit.
  ax.home_stop_cause = 0;
  if (st & axst::kPosLimit) ax.home_stop_cause |= kHomeCausePosLimit;
  if (st & axst::kNegLimit) ax.home_stop_cause |= kHomeCauseNegLimit;
  if (st & axst::kHome) ax.home_stop_cause |= kHomeCauseHome;
  AsicRegisterMap& r = Regs();
  if (p.Enabled(axenable::kAlarm)) r.SetAxisBits(a, reg::kEnableB, kRegAlarmBit, true);
  if (p.Enabled(axenable::k1668)) {
    const std::uint32_t addr = AsicRegisterMap::DeviceAddress(reg::kEnableB);
    // Read, add the bit, write back, so that the register's other bits keep their values.
    r.Write(addr, static_cast<std::uint16_t>(r.Read(addr) | kChipBit800));
  }
  // Stored one higher than the mode because 0 means no routine: mode 13 is stored as 14 and
  // RunModeRoutine reads row 13 again.
  ax.home_routine = static_cast<std::uint8_t>(mode + 1);
  return kOk;
}

// Starts a run whose direction comes from the selector and whose mode comes from the stored
// home_mode_ex. With home_mode_ex 1, selector 1 gives mode 1 in the negative direction and
// selector 2 gives mode 7 in the positive one. The selector arrives in the direction byte of the
// speed block, so that byte must be replaced by a real direction afterwards.
FwResult HomeKernel::FwHomeExStart(int a, const AxisCommandRecord& c) {
  AxisRecord& ax = Axis(a);
  if (ax.state != AXS_READY) return MVX_ERR_AX_INVALID_STATE;
  // The selector is a plain byte: 0x80 to 0xFF are refused like 3.
  const std::uint8_t selector = c.speed.direction;
  if (selector > kMaxHomeSelector) return MVX_ERR_AX_INVALID_HOME_DIR_MODE;
  BeginRun(a, c.speed);
  AxisParamBlock& p = Params(a);
  const std::uint8_t dir = DirByte(selector == 1 ? -1 : 1);
  p.home_speed.direction = dir;
  ax.image.speed.direction = dir;
  switch (p.home_mode_ex) {
    // The chosen mode overwrites the stored home_mode, so it remains in the parameters after the
    // run.
    case 0: p.home_mode = selector == 2 ? 6 : 0; break;
    case 1: p.home_mode = selector == 2 ? 7 : 1; break;
    case 2: p.home_mode = 2; break;
    default: break;  // the stored mode stays
  }
  ax.home_routine = p.home_mode <= kMaxHomeMode ? static_cast<std::uint8_t>(p.home_mode + 1) : kNoRoutine;
  return kOk;
}

// ---- Inputs and register items ----

bool HomeKernel::PosLimit(int a) const { return (Status(a).motion_io & mio::kPosLimit) != 0; }
bool HomeKernel::NegLimit(int a) const { return (Status(a).motion_io & mio::kNegLimit) != 0; }
bool HomeKernel::HomeInput(int a) const { return (Status(a).motion_io & mio::kHome) != 0; }
bool HomeKernel::IndexInput(int a) const { return (Status(a).motion_io & mio::kIndex) != 0; }
// Any direction other than 1 asks for the negative limit.
bool HomeKernel::LimitInDirection(int a, int direction) const {
  return direction == 1 ? PosLimit(a) : NegLimit(a);
}
// The direction of the run as 1 or -1, taken from the stored home speed. It stays the same through
// all sections, whereas home_direction follows the section being run.
int HomeKernel::D(int a) const { return Params(a).home_speed.direction == 1 ? 1 : -1; }

void HomeKernel::LoadHomeSpeed(int a) { Axis(a).image.speed = Params(a).home_speed; }
// Replaces the speed in the image for crossings and the offset move. Searches at the home speed
// need LoadHomeSpeed again first.
void HomeKernel::LoadSecondSpeed(int a) { Axis(a).image.speed = Params(a).home_params; }

void HomeKernel::ReapplyHomeLogic(int a) {
  Regs().SetLogicBits(a, kStopBitHome, (Params(a).logic & axlogic::kHome) != 0);
}
void HomeKernel::ReapplyHomeReaction(int a) {
  Regs().SetReactionBits(a, kStopBitHome, (Params(a).reaction & axreact::kHome) != 0 ? 1 : 0);
}
void HomeKernel::ReapplyLimitLogic(int a) {
  Regs().SetLogicBits(a, kLimitBits, (Params(a).logic & axlogic::kLimits) != 0);
}
void HomeKernel::ReapplyLimitReaction(int a) {
  Regs().SetReactionBits(a, kLimitBits, (Params(a).reaction & axreact::kLimits) != 0 ? 1 : 0);
}
void HomeKernel::ReapplyLimitStops(int a) { Regs().SetEnableBits(a, kLimitBits, Params(a).Enabled(axenable::kLimits)); }
void HomeKernel::ReapplyIndexLogic(int a) {
  Regs().SetLogicBits(a, kStopBitIndex, (Params(a).logic & axlogic::kIndex) != 0);
}
void HomeKernel::SetStopBits(int a, std::uint16_t bits, bool on) { Regs().SetEnableBits(a, bits, on); }

// Lets the axis move away from the limit it stopped on: that limit is no longer an error and its
// stop is disabled. The positive limit wins if both causes are set; with otherwise_negative the
// negative limit is released even when no cause was recorded. ReapplyLimitStops or
// StartLimitSearch called later sets the stop bits again.
void HomeKernel::ReleaseStopLimit(int a, bool otherwise_negative) {
  AxisRecord& ax = Axis(a);
  if (ax.home_stop_cause & kHomeCausePosLimit) {
    ax.mode_flags &= ~kModePelIsError;
    SetStopBits(a, kStopBitPosLimit, false);
  } else if (otherwise_negative || (ax.home_stop_cause & kHomeCauseNegLimit)) {
    ax.mode_flags &= ~kModeMelIsError;
    SetStopBits(a, kStopBitNegLimit, false);
  }
}

// ---- Sections ----

FwResult HomeKernel::StartSection(int a, int direction, std::uint32_t (*arm)(AxisRecord&), std::uint16_t state) {
  // Launches one motion of the run. The caller must have loaded image.speed, and image.value for a
  // move over a distance, because `arm` builds the profile from the axis record. Direction and
  // jerk percentage are therefore set before `arm`, and the state changes after it.
  AxisRecord& ax = Axis(a);
  ax.home_direction = static_cast<std::int8_t>(direction);
  FwResult code = kOk;
  // On a refusal the section is not armed and the stop cause of the previous section is still
  // there; the code goes back through the block to the caller of FwHomeStep.
  if (AxisKernel(fw_).FwCheckMotionStart(a, DirByte(direction), code)) return code;
  // Cleared here so that a cause found after the section belongs to this section. A block that
  // needs the earlier cause must read it before starting the next motion.
  ax.home_stop_cause = 0;
  Regs().MarkAxisStopped(a);
  ax.image.speed.direction = DirByte(direction);
  // Homing's S-curves are shaped with the homing percentage.
  ax.jerk_percent = Params(a).home_jerk_percent;
  arm(ax);
  ax.motion_flags &= ~AXF_NO_FOLLOW_CHECK;
  ax.state = state;
  // A crossing's or the offset's speed block is not fitted to its distance
  // as a driver's move is: an S-curve one runs as one plan from rest onto
  // its target, whose ramps fit whatever the distance.
  if (state == AXS_HOME_MOVE) FwPlanMoveFromRest(ax);
  return kOk;
}

FwResult HomeKernel::StartOrgSearch(int a, int direction) {
  LoadHomeSpeed(a);
  SetStopBits(a, kStopBitHome, true);
  return StartSection(a, direction, FwPrepareVelocityProfile, AXS_HOME_SEARCH);
}

// Runs at whatever speed is in the image, unlike StartOrgSearch, so callers coming from a crossing
// load the home speed first. The slow variant runs at constant velocity without the ramped
// profile.
FwResult HomeKernel::StartLimitSearch(int a, bool slow) {
  SetStopBits(a, kLimitBits, true);
  ReapplyLimitLogic(a);
  return StartSection(a, D(a), slow ? FwPrepareConstVelocity : FwPrepareVelocityProfile, AXS_HOME_SEARCH);
}

// Moves home_cross_dis at the second speed to get off an active input, with the home stop disabled
// so that the switch cannot end the move. The sign s is relative to the run's direction: s = -1 in
// a negative run moves positive. It does not touch home_step, so the calling block decides whether
// the input is checked again.
FwResult HomeKernel::HomeCross(int a, int s) {
  ReapplyHomeLogic(a);
  SetStopBits(a, kStopBitHome, false);
  LoadSecondSpeed(a);
  Axis(a).image.value = Params(a).home_cross_dis;
  return StartSection(a, s * D(a), FwPreparePtpProfile, AXS_HOME_MOVE);
}

// Common end of the home switch blocks. The stop is disabled so that the switch does not halt
// later motions, and home_direction returns to the run's direction, since the last section may
// have gone the other way.
void HomeKernel::HomeEndOrg(int a) {
  ReapplyHomeLogic(a);
  ReapplyHomeReaction(a);
  SetStopBits(a, kStopBitHome, false);
  Axis(a).home_direction = static_cast<std::int8_t>(D(a));
}

// ---- Building blocks (each called only while the axis is ready) ----

FwResult HomeKernel::HomeSearchOrg(int a, int s) {
  AxisRecord& ax = Axis(a);
  switch (ax.home_step) {
    case 0:
      ReapplyLimitStops(a);
      ax.home_step = 1;
      return kOk;
    case 1:
      // Started on the switch: leave it first, then search it.
      if (HomeInput(a)) return HomeCross(a, s);
      ax.home_step = 2;
      return StartOrgSearch(a, D(a));
    default:
      HomeEndOrg(a);
      ax.home_step = kHomeStepDone;
      return kOk;
  }
}

// Searches the limit in the run's direction in two steps: start the search, then report done when
// the axis is ready again.
FwResult HomeKernel::HomeSearchEl(int a, bool slow) {
  AxisRecord& ax = Axis(a);
  if (ax.home_step != 0) {
    ax.home_step = kHomeStepDone;
    return kOk;
  }
  // The limit is the reference here, not an error.
  ax.mode_flags &= ~(kModePelIsError | kModeMelIsError);
  ax.home_step = 1;
  // Already on the limit: no motion is started, and the next call ends the block through the
  // branch above.
  if (LimitInDirection(a, D(a))) return kOk;
  return StartLimitSearch(a, slow);
}

// Searches the index at constant velocity, forward for s = 1 and against the run's direction for s
// = -1.
FwResult HomeKernel::HomeSearchEz(int a, int s) {
  AxisRecord& ax = Axis(a);
  if (ax.home_step != 0) {
    ReapplyIndexLogic(a);
    SetStopBits(a, kStopBitIndex, false);
    ax.home_direction = static_cast<std::int8_t>(D(a));
    ax.home_step = kHomeStepDone;
    return kOk;
  }
  Regs().SetAxisBits(a, reg::kReactionBits, kIndexSearchBit, true);
  ReapplyLimitStops(a);
  // Limits are errors again during the index search. ReleaseStopLimit has to come after this line
  // and after ReapplyLimitStops, as both would undo its exception.
  ax.mode_flags |= kModePelIsError | kModeMelIsError;
  if (s == -1) {
    // Searching back from the limit the run stopped at: that limit is no
    // error and does not stop the search.
    ReleaseStopLimit(a, false);
  }
  if (IndexInput(a)) {
    // Started on the index: its stop is turned off and the input crossed. The step stays 0, so
    // this whole branch runs again after the move and the search begins only once the input is
    // off.
    SetStopBits(a, kStopBitIndex, false);
    return HomeCross(a, s);
  }
  LoadHomeSpeed(a);
  SetStopBits(a, kStopBitIndex, true);
  ReapplyIndexLogic(a);
  ax.home_step = 1;
  return StartSection(a, s * D(a), FwPrepareConstVelocity, AXS_HOME_SEARCH);
}

// Finds the home switch so that the last approach is always in the run's direction. Example for a
// positive run with the switch behind the start: search up to the positive limit (step 1), search
// back down to the switch (step 2), cross below it (step 3), then search up onto it (step 4). A
// start on the switch enters at step 2.
FwResult HomeKernel::HomeOrgWithReversal(int a) {
  AxisRecord& ax = Axis(a);
  const int d = D(a);
  switch (ax.home_step) {
    case 0:
      // Only the limit ahead loses its error meaning, since it is the turning point; the one
      // behind is not expected before the reversal.
      ax.mode_flags &= ~(d == 1 ? kModePelIsError : kModeMelIsError);
      ReapplyLimitStops(a);
      if (HomeInput(a)) {
        ax.home_step = 2;
        return kOk;
      }
      ax.home_step = 1;
      // Nothing to search on this side. Step 1 then finds the limit in the stop cause recorded at
      // the start and reverses.
      if (LimitInDirection(a, d)) return kOk;
      return StartOrgSearch(a, d);
    case 1:
      // No limit in the cause means the search ended without reaching one, already moving in the
      // run's direction, so no second approach is needed.
      if ((ax.home_stop_cause & (kHomeCausePosLimit | kHomeCauseNegLimit)) == 0) {
        ax.home_step = 4;
        return kOk;
      }
      // Reversed at the limit: search the switch on the other side.
      ReapplyLimitStops(a);
      ax.mode_flags |= kModePelIsError | kModeMelIsError;
      ax.home_step = 2;
      return StartOrgSearch(a, -d);
    case 2:
      ax.home_step = 3;
      return HomeCross(a, -1);
    case 3:
      LoadHomeSpeed(a);
      if (HomeInput(a)) {
        // The crossing was too short to leave the switch; go back for another one.
        ax.home_step = 2;
        return kOk;
      }
      ax.home_step = 4;
      return StartOrgSearch(a, d);
    default:
      HomeEndOrg(a);
      ax.home_step = kHomeStepDone;
      return kOk;
  }
}

// Approaches the limit in the run's direction. If the axis starts on it, steps 1 and 2 repeat
// crossings away from it until both limits are off, and step 3 follows the fresh search.
FwResult HomeKernel::HomeElWithReversal(int a) {
  AxisRecord& ax = Axis(a);
  const int d = D(a);
  switch (ax.home_step) {
    case 0:
      ax.mode_flags &= ~(d == 1 ? kModePelIsError : kModeMelIsError);
      if (LimitInDirection(a, d)) {
        ax.home_step = 1;
        return kOk;
      }
      ax.home_step = 3;
      return StartLimitSearch(a, false);
    case 1:
      // Without this the active limit would still be enabled as a stop for the move away from it.
      ReleaseStopLimit(a, true);
      ax.home_step = 2;
      return HomeCross(a, -1);
    case 2:
      LoadHomeSpeed(a);
      if (PosLimit(a) || NegLimit(a)) {
        ax.home_step = 1;
        return kOk;
      }
      ax.home_step = 3;
      return StartLimitSearch(a, false);
    default:
      ax.home_step = kHomeStepDone;
      return kOk;
  }
}

// Backs off the home switch (k = 0) or the limits (k = 1) against the run's direction, repeating
// the crossing while the input is still on. It prepares the slow second approach of modes 11 to
// 15.
FwResult HomeKernel::HomeLeaveSensor(int a, int k) {
  AxisRecord& ax = Axis(a);
  if (ax.home_step != 0) {
    const bool on = k == 0 ? HomeInput(a) : (PosLimit(a) || NegLimit(a));
    if (on) {
      ax.home_step = 0;  // another crossing
      return kOk;
    }
    // HomeOrgSlow and the slow limit search do not load a speed themselves; without this line they
    // would run at the crossing speed.
    LoadHomeSpeed(a);
    ax.home_step = kHomeStepDone;
    return kOk;
  }
  ReleaseStopLimit(a, false);
  ReapplyHomeLogic(a);
  SetStopBits(a, kStopBitHome, false);
  ax.mode_flags &= ~(kModePelIsError | kModeMelIsError);
  LoadSecondSpeed(a);
  ax.image.value = Params(a).home_cross_dis;
  ax.home_step = 1;
  return StartSection(a, -D(a), FwPrepareConstPtp, AXS_HOME_MOVE);
}

// Second approach to the switch at constant velocity, in the run's direction, using the speed
// HomeLeaveSensor left in the image.
FwResult HomeKernel::HomeOrgSlow(int a) {
  AxisRecord& ax = Axis(a);
  if (ax.home_step != 0) {
    HomeEndOrg(a);
    ax.home_step = kHomeStepDone;
    return kOk;
  }
  ReapplyLimitStops(a);
  SetStopBits(a, kStopBitHome, true);
  ax.home_step = 1;
  return StartSection(a, D(a), FwPrepareConstVelocity, AXS_HOME_SEARCH);
}

// Moves from the found reference by home_offset_distance. The sign of the offset is absolute and
// does not depend on the run's direction: -500 moves 500 in the negative direction in either kind
// of run.
FwResult HomeKernel::HomeOffset(int a) {
  AxisRecord& ax = Axis(a);
  if (ax.home_step != 0) {
    LoadHomeSpeed(a);
    ax.home_step = kHomeStepDone;
    return kOk;
  }
  ax.home_step = 1;
  const AxisParamBlock& p = Params(a);
  const std::int32_t offset = p.home_offset_distance;
  const bool limits = p.Enabled(axenable::kLimits);
  // Already on the limit the offset points to: no move, and that limit is
  // an error again.
  if (offset > 0 && PosLimit(a)) {
    ax.mode_flags |= kModePelIsError;
    SetStopBits(a, kStopBitPosLimit, limits);
    return kOk;
  }
  if (offset <= 0 && NegLimit(a)) {
    ax.mode_flags |= kModeMelIsError;
    SetStopBits(a, kStopBitNegLimit, limits);
    return kOk;
  }
  ReapplyHomeLogic(a);
  SetStopBits(a, kStopBitHome, false);
  LoadSecondSpeed(a);
  SpeedBlock& b = ax.image.speed;
  b.driving_velocity = p.home_offset_vel;
  // The start velocity comes from the second speed and may exceed the offset velocity; it is
  // lowered so that the profile never has to start above its driving velocity.
  if (b.start_velocity > b.driving_velocity) b.start_velocity = b.driving_velocity;
  // Widened before negating because -INT32_MIN does not fit in 32 bits; that offset is clipped to
  // 2147483647.
  const std::int32_t distance = ClipI32(offset < 0 ? -static_cast<std::int64_t>(offset) : offset);
  ax.image.value = distance;
  FwFitSpeedBlock(b, distance);
  return StartSection(a, offset > 0 ? 1 : -1, FwPreparePtpProfile, AXS_HOME_MOVE);
}

// ---- Mode routines and the cycle ----

FwResult HomeKernel::RunBlock(int a, std::uint8_t block, int s) {
  switch (block) {
    case kSearchOrg: return HomeSearchOrg(a, s);
    case kSearchEl: return HomeSearchEl(a, false);
    case kSearchElSlow: return HomeSearchEl(a, true);
    case kSearchEz: return HomeSearchEz(a, s);
    case kOrgWithReversal: return HomeOrgWithReversal(a);
    case kElWithReversal: return HomeElWithReversal(a);
    case kLeaveSensor: return HomeLeaveSensor(a, s);
    case kOrgSlow: return HomeOrgSlow(a);
    default: return kOk;
  }
}

// Runs one step of the current block and moves on when the block reports done. Mode 3 goes from
// phase 0 to phase 1 and then, as phase 2 is empty, to the final stages; mode 13 fills all four
// phases and ends on next = 4.
FwResult HomeKernel::RunModeRoutine(int a) {
  AxisRecord& ax = Axis(a);
  if (ax.home_routine == kNoRoutine || ax.home_routine > 16 || ax.home_phase > 3) return kOk;
  // Blocks act only between sections.
  if (ax.state != AXS_READY) return kOk;
  const ModeRoutine& m = kModeRoutines[ax.home_routine - 1];
  const BlockCall& call = m.phases[ax.home_phase];
  const FwResult r = RunBlock(a, call.block, call.arg);
  if (r != kOk) return r;
  if (ax.home_step == kHomeStepDone) {
    const int next = ax.home_phase + 1;
    if (next < 4 && m.phases[next].block != kNone) {
      ax.home_phase = static_cast<std::uint8_t>(next);
      ax.home_step = 0;
    } else {
      // home_step is left at done on purpose: when no offset move follows, the completion test in
      // FwHomeStep still needs it.
      ax.home_phase = kHomePhaseBlocksDone;
    }
  }
  return kOk;
}

// Ends a completed, aborted or error-stopped run alike, so the event marks the end of the run, not
// its success. It is raised last, after the settings are back.
void HomeKernel::EndRun(int a) {
  AxisRecord& ax = Axis(a);
  ax.mode_flags &= ~kModeHoming;
  ax.motion_flags &= ~AXF_HOME_ABORT;
  FwHomeRestore(a);
  fw_.RaiseAxisEvent(a, kAxisEventMotionDone);
}

// One cycle of the run: first advance the phases, then check for an error stop, an abort or
// completion, in that order. A phase change takes effect on a later call, and an error from a
// block is returned at once.
FwResult HomeKernel::FwHomeStep(int a) {
  AxisRecord& ax = Axis(a);
  if ((ax.motion_flags & AXF_HOME_ABORT) == 0) {
    if (ax.home_phase <= 250) {
      const FwResult r = RunModeRoutine(a);
      if (r != kOk) return r;
    } else if (ax.home_phase == kHomePhaseBlocksDone) {
      if (ax.state == AXS_READY) ax.home_phase = kHomePhaseOffsetDecision;
    } else if (ax.home_phase == kHomePhaseOffsetDecision) {
      if (Params(a).home_offset_distance != 0) {
        ax.home_step = 0;
        ax.home_phase = kHomePhaseOffset;
      } else {
        ax.home_phase = kHomePhaseComplete;
      }
    } else if (ax.home_phase == kHomePhaseOffset) {
      if (ax.state == AXS_READY) {
        const FwResult r = HomeOffset(a);
        if (r != kOk) return r;
      }
      if (ax.home_step == kHomeStepDone) ax.home_phase = kHomePhaseComplete;
    }
  }

  if (ax.motion_flags & AXF_ERROR_STOP) {
    // A decelerating error stop ramps down to the end before the run ends.
    if (ax.state & kAxisMovingStates) return kOk;
    if (ax.home_delay != 0) {
      --ax.home_delay;
      return kOk;
    }
    // The state is set before EndRun so that the axis is already in error stop when the event is
    // raised.
    ax.state = AXS_ERROR_STOP;
    EndRun(a);
    return kOk;
  }
  if (ax.motion_flags & AXF_HOME_ABORT) {
    // An aborted run ends only after the axis has come back to ready and the run delay has been
    // counted down.
    if (ax.state != AXS_READY) return kOk;
    if (ax.home_delay != 0) {
      --ax.home_delay;
      return kOk;
    }
    EndRun(a);
    return kOk;
  }
  if (ax.home_step != kHomeStepDone || ax.home_phase != kHomePhaseComplete || ax.state != AXS_READY) return kOk;
  if (ax.home_delay != 0) {
    --ax.home_delay;
    return kOk;
  }
  const AxisParamBlock& p = Params(a);
  // The stages below run again from the top on each call until their delays are used up, so the
  // output is set and the positions are zeroed repeatedly. With the ERC output this takes 12
  // calls: 5 waiting with the output on, 1 for the reset delay, 5 before switching off and the
  // last one. Without it, 2 calls suffice.
  if (p.Enabled(axenable::kHomeReset)) {
    // special_output holds FWP_AX_ERC_EN_MDE.
    const bool erc = p.special_output == 1;
    AsicRegisterMap& r = Regs();
    if (erc) {
      r.SetErcOutput(a, true);
      if (ax.erc_on_delay != 0) {
        --ax.erc_on_delay;
        return kOk;
      }
    }
    AxisKernel k(fw_);
    k.FwSetCommandPosition(a, 0);
    k.FwSetActualPosition(a, 0);
    if (ax.reset_delay != 0) {
      --ax.reset_delay;
      return kOk;
    }
    if (erc) {
      if (ax.erc_off_delay != 0) {
        --ax.erc_off_delay;
        return kOk;
      }
      r.SetErcOutput(a, false);
    }
  }
  EndRun(a);
  return kOk;
}

// Puts inputs, stops and reactions back to what the parameters say and makes both limits errors
// again, whichever block changed them. It relies on the saved bits from BeginRun, so those must
// survive until here.
void HomeKernel::FwHomeRestore(int a) {
  AxisRecord& ax = Axis(a);
  AxisParamBlock& p = Params(a);
  ReapplyHomeLogic(a);
  SetStopBits(a, kStopBitHome, false);
  ReapplyHomeReaction(a);
  ax.mode_flags |= kModePelIsError | kModeMelIsError;
  ReapplyLimitLogic(a);
  ReapplyLimitStops(a);
  ReapplyLimitReaction(a);
  ReapplyIndexLogic(a);
  SetStopBits(a, kStopBitIndex, false);
  const int d = D(a);
  ax.home_direction = static_cast<std::int8_t>(d);
  // Enables are only added: BeginRun cleared both, and a limit that was off at the start stays
  // off.
  if (ax.mode_flags & kModeSavedSwPel) p.enable |= axenable::kSwPosLimit;
  if (ax.mode_flags & kModeSavedSwMel) p.enable |= axenable::kSwNegLimit;
  ax.backlash_last_direction = static_cast<std::int16_t>(d);
}

}  // namespace simcard::fw
