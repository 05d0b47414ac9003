// The cylinder and input-event channels: their system commands and the four
// steps of each cycle.
#include "simcard/firmware/cylinders.h"

#include <cstring>

#include "mvx/error_codes.h"
#include "simcard/firmware/firmware.h"
#include "simcard/protocol/fw_params.h"

namespace simcard::fw {
namespace {

// An output specification from 0x1000000 on names a DoWord bit; below it an
// output bit of an axis in the register model (kind in the low byte, the
// axis in bits 8 to 23).
constexpr std::uint32_t kDoWordSpec = 0x1000000;
// An input specification with bits 24 to 27 set names a DiWord bit, and
// from 0x10000000 on it is active low.
constexpr std::uint32_t kDiWordSpecBits = 0x0F000000;
constexpr std::uint32_t kActiveLowSpec = 0x10000000;

// Register-model output kinds (the axis output channel).
constexpr std::uint32_t kOutCamDo = 4;
constexpr std::uint32_t kOutCompare = 5;
constexpr std::uint32_t kOutReg278 = 6;
constexpr std::uint32_t kOutGeneral = 7;

// Values of a stop command: 1 switches the main outputs on and 0 switches them off. 3 raises the
// done event, and on a two-output channel also clears both outputs. Other values leave the outputs
// alone.
constexpr std::uint32_t kStopSet = 1;
constexpr std::uint32_t kStopClear = 0;
constexpr std::uint32_t kStopDone = 3;

// Any other command value leaves the channel's state as it is.
constexpr std::uint32_t kInputCommandOn = 3;
constexpr std::uint32_t kInputCommandOff = 0;

// Byte 0 plus eight times bits 8 to 12: 0x1000203 gives 3 + 8 * 2 = bit 19. The 0x1F mask keeps
// the marker at bit 24 out of the sum. The result can exceed 31, so callers check it before
// shifting.
std::uint32_t DoWordBit(std::uint32_t spec) { return (spec & 0xFF) + 8u * ((spec >> 8) & 0x1F); }
std::uint32_t SpecAxis(std::uint32_t spec) { return (spec >> 8) & 0xFFFF; }

// Checks the bit or axis number but not the output kind: an unknown kind passes here and SetOutput
// then ignores it.
bool ValidOutput(const Firmware& fw, std::uint32_t spec) {
  if (spec >= kDoWordSpec) return DoWordBit(spec) <= 31;
  return SpecAxis(spec) < static_cast<std::uint32_t>(fw.AxisCount());
}

bool ValidInput(const Firmware& fw, std::uint32_t spec) {
  if ((spec & kDiWordSpecBits) != 0) return true;  // a DiWord bit, taken modulo 32
  return SpecAxis(spec) < static_cast<std::uint32_t>(fw.AxisCount()) && (spec & 0xFF) < 8;
}

// Writes one output. A DoWord bit changes in the firmware's copy and, by
// itself, in the SharedBlock's word, so that no bit the host sets at the
// same time is lost.
void SetOutput(Firmware& fw, std::uint32_t spec, bool on) {
  if (spec >= kDoWordSpec) {
    const std::uint32_t bit = DoWordBit(spec);
    // Shifting a 32-bit value by 32 or more is undefined, so the range is tested before the mask
    // is built.
    if (bit > 31) return;
    const std::uint32_t mask = 1u << bit;
    std::uint32_t& copy = fw.Shadow().do_word;
    copy = on ? copy | mask : copy & ~mask;
    if (on) {
      AtomicOr(fw.Shared().do_word, mask);
    } else {
      AtomicAnd(fw.Shared().do_word, ~mask);
    }
    return;
  }
  const std::uint32_t axis_u = SpecAxis(spec);
  if (axis_u >= static_cast<std::uint32_t>(fw.AxisCount())) return;
  const int axis = static_cast<int>(axis_u);
  AsicRegisterMap& r = fw.Registers();
  switch (spec & 0xFF) {
    case kOutCamDo: r.SetCamDoOutput(axis, on); break;
    case kOutCompare: r.SetCompareOutput(axis, on); break;
    case kOutReg278: r.SetReg278(axis, on); break;
    case kOutGeneral: r.SetGeneralOutput(axis, on); break;
    // An output word left at zero has kind 0 and ends here, so an output that was not configured
    // drives nothing.
    default: break;
  }
}

bool InputActive(const Firmware& fw, std::uint32_t spec) {
  bool level = false;
  if ((spec & kDiWordSpecBits) != 0) {
    // No mask is needed on the upper bits: times eight, everything from bit 10 of the
    // specification up is a multiple of 32 and drops out of the modulo. 0x1000102 gives 2 + 8 =
    // bit 10.
    const std::uint32_t bit = ((spec & 0xFF) + 8u * (spec >> 8)) % 32u;
    level = ((fw.Shadow().di_word >> bit) & 1u) != 0;
  } else {
    const std::uint32_t axis = SpecAxis(spec);
    const std::uint32_t bit = spec & 0xFF;
    // Returns before the active-low inversion, so an input that does not exist reads as inactive
    // even when its specification is active low.
    if (axis >= static_cast<std::uint32_t>(fw.AxisCount()) || bit >= 8) return false;
    level = ((fw.Shadow().axis_status[axis].input_bits >> bit) & 1u) != 0;
  }
  return spec >= kActiveLowSpec ? !level : level;
}

// n is at most 15, so the highest chip input read is bit 31 and the shifts stay within the 32-bit
// word.
bool SourceActive(const Firmware& fw, std::uint32_t source) {
  const std::uint32_t n = (source >> 8) & 0xF;
  switch (source & 0xFF) {
    case kInputSourceLatch:
      return n < static_cast<std::uint32_t>(fw.AxisCount()) &&
             (fw.Registers().AxisStatus(static_cast<int>(n)) & axst::kLatch) != 0;
    case kInputSourceStatusBit0:
      return n < static_cast<std::uint32_t>(fw.AxisCount()) &&
             (fw.Registers().AxisStatus(static_cast<int>(n)) & axst::kBit0) != 0;
    case kInputSourceChipEven:
      return ((std::uint32_t{fw.ChipInputs()} >> (2 * n)) & 1u) != 0;
    case kInputSourceChipOdd:
      return ((std::uint32_t{fw.ChipInputs()} >> (2 * n + 1)) & 1u) != 0;
    default:
      return false;
  }
}

// Kinds 1 and 2 index an axis and need one that exists. An unknown kind is accepted, and
// SourceActive reports it as inactive.
bool ValidSource(const Firmware& fw, std::uint32_t source) {
  if ((source & 0x0F000000) != 0) return false;
  const std::uint32_t kind = source & 0xFF;
  if (kind == kInputSourceLatch || kind == kInputSourceStatusBit0)
    return ((source >> 8) & 0xF) < static_cast<std::uint32_t>(fw.AxisCount());
  return true;
}

// The target itself counts as reached in both directions: with target 1000, a rising position is
// there at 1000 or more, a falling one at 1000 or less.
bool Reached(std::int32_t position, std::int32_t target, bool falling) {
  return falling ? position <= target : position >= target;
}

// Move, stop and status are refused until the channel is created and both directions have their
// input block.
constexpr std::uint32_t kMainFlags = kCylCreated | kCylForwardGiven | kCylBackwardGiven;

}  // namespace

// Zeroed flags make the channels refuse commands until they are configured again. The outputs
// themselves are not written, so they keep their last level.
void CylinderArea::Clear() {
  std::memset(static_cast<void*>(cylinders), 0, sizeof cylinders);
  std::memset(static_cast<void*>(inputs), 0, sizeof inputs);
}

void Firmware::ClearCylinderArea() { cylinders_.Clear(); }

// Commands check and store configuration or post requests; CylinderSteps later drives the outputs.
// The two reads, FWP_DEV_814 and FWP_CYL_STATUS, return one word in data[0] and set answer to 1.
FwResult Firmware::CylinderCommand(SystemCommandBlock& c, bool set, std::uint32_t& answer) {
  const std::uint32_t n = c.sub_index;
  const std::uint32_t count = c.word_count;
  if (c.id == FWP_DEV_812 || c.id == FWP_DEV_813 || c.id == FWP_DEV_814) {
    // One comparison catches both wrong directions: writing FWP_DEV_814, which can just be read,
    // and reading FWP_DEV_812 or 813, which can just be written.
    if (set == (c.id == FWP_DEV_814))
      return set ? MVX_ERR_DEV_PROPERTY_ID_READ_ONLY : MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
    if (n >= kInputEventChannels) return MVX_ERR_DEV_INVALID_SINGLE_DI_CYLINDER_ID;
    InputEventChannel& in = cylinders_.inputs[n];
    if (c.id == FWP_DEV_812) {
      if (!ValidSource(*this, c.data[0])) return MVX_ERR_DEV_INVALID_PARAM;
      in.source = c.data[0];
      // With no edge history, an input that is already active raises a rising event in the first
      // step that runs with a non-zero mode.
      in.edge = 0;
      in.created = 1;
      return MVX_SUCCESS;
    }
    if ((in.created & 1u) == 0) return MVX_ERR_DEV_INVALID_SINGLE_DI_CYLINDER_ID;
    if (c.id == FWP_DEV_813) {
      in.mode = c.data[0];
    } else {
      c.data[0] = in.state;
      answer = 1;
    }
    return MVX_SUCCESS;
  }

  if (set == (c.id == FWP_CYL_STATUS))
    return set ? MVX_ERR_DEV_PROPERTY_ID_READ_ONLY : MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
  if (n >= kCylinderChannels) return MVX_ERR_DEV_INVALID_CYLINDER_ID;
  CylinderChannel& ch = cylinders_.cylinders[n];
  switch (c.id) {
    case FWP_CYL_CREATE: {
      if (count > kCylCreateWords) return MVX_ERR_DEV_INVALID_PARAM;
      // Word 0 is the type, so the output specifications start at word 1.
      for (std::uint32_t w = 1; w < count; ++w)
        if (!ValidOutput(*this, c.data[w])) return MVX_ERR_DEV_INVALID_PARAM;
      // Starting from the channel's present words lets a short command replace just the words it
      // brings: with a count of 2, the type and output 0 change and outputs 1 and 2 stay. The copy
      // relies on the outputs lying directly behind the type.
      std::uint32_t words[kCylCreateWords];
      std::memcpy(words, &ch.type, sizeof words);
      std::memcpy(words, c.data, count * sizeof(std::uint32_t));
      ch.type = words[0];
      std::memcpy(ch.outputs, words + 1, sizeof ch.outputs);
      ch.flags |= kCylCreated;
      return MVX_SUCCESS;
    }
    case FWP_CYL_FWD_INP_CFG:
    case FWP_CYL_BWD_INP_CFG:
    case FWP_CYL_FWD_INP_EXTRA:
    case FWP_CYL_BWD_INP_EXTRA: {
      if ((ch.flags & kCylCreated) == 0) return MVX_ERR_DEV_INVALID_CYLINDER_ID;
      const bool forward = c.id == FWP_CYL_FWD_INP_CFG || c.id == FWP_CYL_FWD_INP_EXTRA;
      const bool extra = c.id == FWP_CYL_FWD_INP_EXTRA || c.id == FWP_CYL_BWD_INP_EXTRA;
      const std::size_t first = extra ? kCylExtraFirstWord : 0;
      // Also bounds the copy below: up to 10 words from word 0, or up to 4 from word 6.
      if (count > kCylInputBlockWords - first) return MVX_ERR_DEV_INVALID_PARAM;
      CylinderInputBlock& target = forward ? ch.forward : ch.backward;
      // The new words are merged into a copy and the merged block is checked, so a refusal leaves
      // the channel's block untouched, and a new done kind is tested against an input or axis
      // given earlier.
      CylinderInputBlock b = target;
      std::memcpy(reinterpret_cast<std::uint32_t*>(&b) + first, c.data, count * sizeof(std::uint32_t));
      const bool needs_input = b.done_kind >= kCylDoneInput && b.done_kind <= kCylDoneTimeThenInput;
      if (needs_input && !ValidInput(*this, b.input)) return MVX_ERR_DEV_INVALID_PARAM;
      if ((extra || b.done_kind == kCylDonePosition) && b.axis >= static_cast<std::uint32_t>(AxisCount()))
        return MVX_ERR_DEV_INVALID_PARAM;
      // The completion check reads this block directly, so a change during a stroke acts from the
      // next check. The timers were loaded by the move and keep counting from their old values.
      target = b;
      const std::uint32_t extra_flag = forward ? kCylForwardExtraGiven : kCylBackwardExtraGiven;
      if (extra) {
        ch.flags |= extra_flag;
      } else {
        ch.flags |= forward ? kCylForwardGiven : kCylBackwardGiven;
        // Leaving the position kind drops the extra words' flag: going back to it later needs the
        // extra command again before a move is accepted.
        if (b.done_kind != kCylDonePosition) ch.flags &= ~extra_flag;
      }
      return MVX_SUCCESS;
    }
    case FWP_CYL_MOVE: {
      if ((ch.flags & kMainFlags) != kMainFlags) return MVX_ERR_DEV_INVALID_CYLINDER_ID;
      const std::uint32_t t = c.data[0];
      // The target picks the block: only the two directions exist.
      if (t > 1) return MVX_ERR_DEV_INVALID_PARAM;
      const CylinderInputBlock& b = ch.Block(t);
      const std::uint32_t extra_flag = t == 1 ? kCylForwardExtraGiven : kCylBackwardExtraGiven;
      if (b.done_kind == kCylDonePosition && (ch.flags & extra_flag) == 0) return MVX_ERR_DEV_INVALID_CYLINDER_ID;
      ch.target = t;
      ch.output_request = 1;
      ch.checking = 1;
      // The later command wins: a move cancels a stop not yet handled, and a stop withdraws a move
      // whose outputs are not yet applied.
      ch.stop_request = 0;
      ch.done_timer[t] = b.done_time;
      ch.alarm_timer[t] = b.alarm_time;
      // The stroke shows from its acceptance: a status read (or a wait) in
      // the caller's thread before the next cycle's output step must not
      // see the previous stroke's end, or an idle 0, as this one done.
      ch.status = t == 1 ? kCylMovingForward : kCylMovingBackward;
      return MVX_SUCCESS;
    }
    case FWP_CYL_STOP:
      if ((ch.flags & kMainFlags) != kMainFlags) return MVX_ERR_DEV_INVALID_CYLINDER_ID;
      ch.output_request = 0;
      ch.checking = 0;
      ch.stop_request = 1;
      ch.stop_value = c.data[0];
      return MVX_SUCCESS;
    case FWP_CYL_STATUS:
      if ((ch.flags & kMainFlags) != kMainFlags) return MVX_ERR_DEV_INVALID_CYLINDER_ID;
      c.data[0] = ch.status;
      answer = 1;
      return MVX_SUCCESS;
    default:
      return MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
  }
}

// Each step runs over its channels before the next begins, and the order matters. A new move gets
// its outputs and its first completion check in the same pass, while a stop clears the checking
// flag before the checks, so the stopped stroke raises no alarm.
void Firmware::CylinderSteps() {
  // Input-event channels.
  for (std::size_t i = 0; i < kInputEventChannels; ++i) {
    InputEventChannel& in = cylinders_.inputs[i];
    if ((in.created & 1u) == 0) continue;
    if (in.mode == 0) {
      // The edge history is left alone while idle, so an input that changed in the meantime raises
      // its event once the mode is non-zero again.
      in.state = 2;
      continue;
    }
    if (in.command == kInputCommandOn) in.state = 1;
    if (in.command == kInputCommandOff) in.state = 0;
    const bool active = SourceActive(*this, in.source);
    // Bit 1 still holds the previous level, so 1 is a rising edge, 2 a falling one, and 0 or 3 no
    // change. Channel 6 rising raises 0x400 on axis 1.
    in.edge = active ? in.edge | 1u : in.edge & ~1u;
    if (in.edge == 1) RaiseAxisEvent(static_cast<int>(i / 4), InputRisingEventBit(i));
    if (in.edge == 2) RaiseAxisEvent(static_cast<int>(i / 4), InputFallingEventBit(i));
    // Sets bit 1 for the next cycle's comparison; bit 0 is overwritten there.
    in.edge = active ? 3 : 0;
  }

  // Output application.
  for (CylinderChannel& ch : cylinders_.cylinders) {
    if (ch.output_request == 0) continue;
    const bool forward = ch.target == 1;
    // The first output follows the direction and the second is its opposite. A type above
    // kCylThreeOutputs drives nothing.
    if (ch.type <= kCylThreeOutputs) SetOutput(*this, ch.outputs[0], forward);
    if (ch.type == kCylTwoOutputs || ch.type == kCylThreeOutputs) SetOutput(*this, ch.outputs[1], !forward);
    if (ch.type == kCylThreeOutputs) SetOutput(*this, ch.outputs[2], (ch.Block(ch.target).out2_levels & 2u) != 0);
    ch.output_request = 0;
    ch.status = forward ? kCylMovingForward : kCylMovingBackward;
  }

  // Stop handling.
  for (std::size_t c = 0; c < kCylinderChannels; ++c) {
    CylinderChannel& ch = cylinders_.cylinders[c];
    if (ch.stop_request == 0) continue;
    const std::uint32_t v = ch.stop_value;
    // A three-output channel skips this block: its outputs keep their levels and no event is
    // raised, but its requests and status are still reset below.
    if (ch.type == kCylOneOutput || ch.type == kCylTwoOutputs) {
      const bool both = ch.type == kCylTwoOutputs;
      if (v == kStopSet || v == kStopClear || (both && v == kStopDone)) {
        const bool on = v == kStopSet;
        SetOutput(*this, ch.outputs[0], on);
        if (both) SetOutput(*this, ch.outputs[1], on);
      }
      // Eight channels share an axis's event word: channel 10 raises 0x40000 on axis 1.
      if (v == kStopDone) RaiseAxisEvent(static_cast<int>(c / 8), CylDoneEventBit(c));
    }
    ch.output_request = 0;
    ch.checking = 0;
    ch.stop_request = 0;
    ch.status = kCylIdle;
  }

  // Completion checks, then the alarm time-out of the move.
  for (std::size_t c = 0; c < kCylinderChannels; ++c) {
    CylinderChannel& ch = cylinders_.cylinders[c];
    if (ch.checking == 0) continue;
    const std::uint32_t t = ch.target == 1 ? 1 : 0;
    const CylinderInputBlock& b = ch.Block(t);
    std::uint32_t& done_timer = ch.done_timer[t];
    bool done = false;
    switch (b.done_kind) {
      case kCylDoneTime:
        // The timer counts down before it is tested, so a done time of 3 ends in the third check,
        // and 0 and 1 both end in the first.
        if (done_timer > 0) --done_timer;
        done = done_timer == 0;
        break;
      case kCylDoneInput:
        done = InputActive(*this, b.input);
        break;
      case kCylDoneInputHeld:
        // The timer pauses while the input is inactive and is not reloaded, so active cycles add
        // up across gaps: with a done time of 3, active, inactive, active, active is done in the
        // fourth check.
        if (InputActive(*this, b.input)) {
          if (done_timer > 0) --done_timer;
          done = done_timer == 0;
        }
        break;
      case kCylDoneTimeThenInput:
        if (done_timer > 0) --done_timer;
        done = done_timer == 0 && InputActive(*this, b.input);
        break;
      case kCylDonePosition: {
        if (b.axis >= static_cast<std::uint32_t>(AxisCount())) break;
        const std::int32_t p = shadow_.axis_status[b.axis].actual_position;
        const bool falling = b.falling != 0;
        // Output 2 switches at its own position, ahead of the end of the stroke. Checking stops
        // once the done position is reached, so out2_position must be reached no later than that.
        if (ch.type == kCylThreeOutputs && Reached(p, b.out2_position, falling))
          SetOutput(*this, ch.outputs[2], (b.out2_levels & 1u) != 0);
        done = Reached(p, b.done_position, falling);
        break;
      }
      // An unknown done kind does not complete; the stroke ends by its alarm or a stop.
      default:
        break;
    }
    if (done) {
      if (ch.type == kCylThreeOutputs && b.done_kind != kCylDonePosition)
        SetOutput(*this, ch.outputs[2], (b.out2_levels & 1u) != 0);
      // Both main outputs go to the same done level. A one-output channel keeps the level its move
      // set.
      if (ch.type == kCylTwoOutputs || ch.type == kCylThreeOutputs) {
        SetOutput(*this, ch.outputs[0], b.done_level != 0);
        SetOutput(*this, ch.outputs[1], b.done_level != 0);
      }
      ch.checking = 0;
      RaiseAxisEvent(static_cast<int>(c / 8), CylDoneEventBit(c));
      if (ch.status == kCylMovingForward) ch.status = kCylAtForward;
      if (ch.status == kCylMovingBackward) ch.status = kCylAtBackward;
    }
    std::uint32_t& alarm_timer = ch.alarm_timer[t];
    // Tested before the countdown, unlike the done timer: an alarm time of 3 counts to 0 over
    // three checks and raises the alarm in the fourth.
    const bool ran_out = alarm_timer == 0;
    if (!ran_out) --alarm_timer;
    if (ran_out) {
      ch.checking = 0;
      ch.status = kCylAlarm;
      RaiseAxisEvent(static_cast<int>(c / 8), CylAlarmEventBit(c));
    }
  }
}

}  // namespace simcard::fw
