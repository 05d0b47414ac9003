#pragma once
// The kinds of the profile generator's phases: one row per phase code.
#include <cstdint>

namespace simcard::fw {

// Which kind each phase is: the one table of the phase codes, which every
// place that asks about a phase reads (FwPhaseKind). The codes themselves
// stay the published motion words and sampler values.
enum class PhaseSection : std::uint8_t { kNone, kAccelerating, kConstant, kDecelerating };
// What the phase is for: the move's own profile, a raise or a lowering of
// its velocity, a stop, a dwell, or a following phase (gear, cam, tangent,
// gantry).
enum class PhaseRole : std::uint8_t { kNone, kMove, kRaise, kLower, kStop, kDwell, kFollow };
// The handler that steps it.
enum class PhaseStep : std::uint8_t {
  kNone,
  kTAccel,
  kTConst,
  kTDecel,
  kSJerkUp,
  kSAccel,
  kSJerkDown,
  kSConst,
  kSDecelJerkUp,
  kSDecel,
  kSDecelJerkDown,
  kDwell,
  kFollow,
};
// What a following phase follows: a gear's master, a cam table, a tangent
// or a gantry master; or the run-out of a following that has ended (gear,
// cam or a stopped gantry), which follows nothing and reads no table.
enum class FollowKind : std::uint8_t { kNone, kGear, kCam, kRunOut, kTangent, kGantry };
struct PhaseKind {
  std::uint16_t phase;
  PhaseSection section;  // as the low byte of the code says (bits 0x01, 0x02, 0x04)
  PhaseRole role;
  bool s_curve;
  PhaseStep step;
  FollowKind follow = FollowKind::kNone;  // kNone for every role but kFollow
  bool synchronised = false;              // in step with its master (a gear's or a cam's)
};
// The row of a phase code; a code outside the table gets a row of kNone.
const PhaseKind& FwPhaseKind(std::uint16_t phase);
// A deceleration that ends the motion: the end of a move or a stop (a
// lowering to a new velocity is not one).
bool FwEndsTheMotion(std::uint16_t phase);
// The final deceleration of a move (not a stop, not a lowering).
bool FwIsMoveEnd(std::uint16_t phase);

}  // namespace simcard::fw
