#pragma once
// Pneumatic-cylinder channels and input-event channels of the simulated
// firmware.
//
// A cylinder channel drives one to three outputs (bits of the general
// outputs, DoWord, or output bits of an axis in the register model), moves
// forward or backward on command and decides that a move is done from an
// input, a time, both, or an axis position, with an alarm time-out. Done and
// alarm raise bits 16 to 31 of the event words of axes 0 to 3. An
// input-event channel watches one input and raises bits 8 to 15 there on its
// edges. Both are configured by system commands (FWP_CYL_*, FWP_DEV_812 to
// 814) and advance in four steps at the end of the host-command pass:
// input events, output application, stop handling, completion checks.
//
// Every channel number, output and input named by a command is checked
// before anything is written; a refused command changes nothing.
#include <cstddef>
#include <cstdint>

#include "mvx/states.h"

namespace simcard::fw {

inline constexpr std::size_t kCylinderChannels = 32;
inline constexpr std::size_t kInputEventChannels = 16;

// Channel types (word 0).
inline constexpr std::uint32_t kCylOneOutput = 0;
inline constexpr std::uint32_t kCylTwoOutputs = 1;
inline constexpr std::uint32_t kCylThreeOutputs = 2;  // forward, backward, and one held while moving

// Done kinds of an input block.
inline constexpr std::uint32_t kCylDoneTime = 0;
inline constexpr std::uint32_t kCylDoneInput = 1;
inline constexpr std::uint32_t kCylDoneInputHeld = 2;   // input active for the done time
inline constexpr std::uint32_t kCylDoneTimeThenInput = 3;
inline constexpr std::uint32_t kCylDonePosition = 4;    // an axis's feedback position

// Status (FWP_CYL_STATUS): the numbers Mvx_CYLStatus reports.
inline constexpr std::uint32_t kCylIdle = MVX_CYL_STATE_IDLE;
inline constexpr std::uint32_t kCylAtForward = MVX_CYL_STATE_FWD_END;
inline constexpr std::uint32_t kCylAtBackward = MVX_CYL_STATE_BWD_END;
inline constexpr std::uint32_t kCylMovingForward = MVX_CYL_STATE_MOVING_FWD;
inline constexpr std::uint32_t kCylMovingBackward = MVX_CYL_STATE_MOVING_BWD;
inline constexpr std::uint32_t kCylAlarm = MVX_CYL_STATE_ALARM;

// Configuration flags (word 30).
inline constexpr std::uint32_t kCylCreated = 0x1;
inline constexpr std::uint32_t kCylForwardGiven = 0x2;
inline constexpr std::uint32_t kCylBackwardGiven = 0x4;
inline constexpr std::uint32_t kCylForwardExtraGiven = 0x8;
inline constexpr std::uint32_t kCylBackwardExtraGiven = 0x10;

// Event bits of channel c in the event word of axis c / 8, and of
// input-event channel i in the word of axis i / 4.
constexpr std::uint32_t CylDoneEventBit(std::size_t c) { return 0x10000u << (c % 8); }
constexpr std::uint32_t CylAlarmEventBit(std::size_t c) { return 0x1000000u << (c % 8); }
constexpr std::uint32_t InputRisingEventBit(std::size_t i) { return 0x100u << (i % 4); }
constexpr std::uint32_t InputFallingEventBit(std::size_t i) { return 0x1000u << (i % 4); }

// One direction's input block, ten words.
struct CylinderInputBlock {
  std::uint32_t done_kind;
  std::uint32_t done_time;      // cycles
  std::uint32_t done_level;     // both main outputs when done: non-zero on
  std::uint32_t input;          // input specification
  std::uint32_t out2_levels;    // bit 1 while moving, bit 0 when done (or past the output-2 position)
  std::uint32_t alarm_time;     // cycles
  // The extra words of done kind 4.
  std::uint32_t axis;
  std::uint32_t falling;        // non-zero: the position falls towards the done position
  std::int32_t done_position;
  std::int32_t out2_position;
};
static_assert(sizeof(CylinderInputBlock) == 40);
inline constexpr std::size_t kCylInputBlockWords = 10;
inline constexpr std::size_t kCylExtraFirstWord = 6;
inline constexpr std::size_t kCylExtraWords = 4;

// One cylinder channel, 35 words as the card keeps it. The direction
// arrays are indexed by the target: 0 backward, 1 forward.
struct CylinderChannel {
  std::uint32_t type;
  std::uint32_t outputs[3];          // output specifications
  CylinderInputBlock backward;       // word 4
  CylinderInputBlock forward;        // word 14
  std::uint32_t target;              // 1 forward, 0 backward
  std::uint32_t stop_value;
  std::uint32_t output_request;      // apply the outputs in the next cycle
  std::uint32_t checking;            // completion check running
  std::uint32_t stop_request;
  std::uint32_t status;
  std::uint32_t flags;
  std::uint32_t done_timer[2];
  std::uint32_t alarm_timer[2];

  CylinderInputBlock& Block(std::uint32_t t) { return t == 1 ? forward : backward; }
  const CylinderInputBlock& Block(std::uint32_t t) const { return t == 1 ? forward : backward; }
};
static_assert(sizeof(CylinderChannel) == 35 * 4);
static_assert(offsetof(CylinderChannel, backward) == 4 * 4);
static_assert(offsetof(CylinderChannel, forward) == 14 * 4);
static_assert(offsetof(CylinderChannel, target) == 24 * 4);
static_assert(offsetof(CylinderChannel, status) == 29 * 4);
static_assert(offsetof(CylinderChannel, done_timer) == 31 * 4);
static_assert(offsetof(CylinderChannel, alarm_timer) == 33 * 4);
inline constexpr std::size_t kCylCreateWords = 4;  // type and three outputs

// Input-event source kinds (byte 0 of the source word; bits 8 to 11 hold
// the axis, or n for the chip inputs).
inline constexpr std::uint32_t kInputSourceLatch = 1;     // an axis's latch signal
inline constexpr std::uint32_t kInputSourceStatusBit0 = 2;  // bit 0 of an axis's status register
inline constexpr std::uint32_t kInputSourceChipEven = 4;  // bit 2n of the chip inputs
inline constexpr std::uint32_t kInputSourceChipOdd = 5;   // bit 2n + 1

// One input-event channel, 24 bytes.
struct InputEventChannel {
  std::uint32_t source;   // FWP_DEV_812
  std::uint32_t mode;     // FWP_DEV_813; 0 idle
  std::uint32_t state;    // FWP_DEV_814
  std::uint32_t command;  // 3 sets the state to 1, 0 clears it
  std::uint32_t created;  // bit 0
  std::uint32_t edge;     // bit 0 active now, bit 1 active in the previous cycle
};
static_assert(sizeof(InputEventChannel) == 24);

// The firmware's cylinder state.
struct CylinderArea {
  CylinderChannel cylinders[kCylinderChannels];
  InputEventChannel inputs[kInputEventChannels];

  // Work-area clear: everything zero.
  void Clear();
};

}  // namespace simcard::fw
