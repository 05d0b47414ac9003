#pragma once
// Building a group's path: Mvx_GpAddPath checks a path command, turns the
// caller's points into pulses relative to each segment's start, computes
// the segment's geometry (the line routines of the group moves, the arc
// routines of geometry.h), plans its profile (path_plan.h) and sends the
// segments to the service in batches of up to 600.
//
// A path is absolute or relative as a whole. An absolute path keeps a
// running end point in the group's PathBlendState: it starts at the
// members' positions when the first motion segment of a path is added and
// advances by each absolute segment's distances.
#include <cstdint>

#include "simcard/driver/geometry.h"

namespace tessa {

// How a path command's segment is measured.
enum class PathGeometry : std::uint8_t {
  kRefused,   // refused on every model
  kEnd,       // end of the path
  kLine,      // interpolated line (vector length)
  kDirect,    // direct move (largest component)
  kArc,       // planar arc or helix by centre and end
  kArcAngle,  // planar arc or helix by centre and sweep angle
  kArc3P,     // planar arc or helix through a middle point
  kArc3D,     // spatial arc by centre and end
  kArc3DV,    // spatial arc by normal vector and angle
  kDwell,
  kOutput,    // digital outputs
};

// Path coordinates of a command.
enum class PathCoords : std::uint8_t { kAbsolute, kRelative, kKeep };

// Models that refuse a command (bits of the refusing board types).
inline constexpr std::uint8_t kRefusedOnA9 = 1;
inline constexpr std::uint8_t kRefusedOnAB = 2;
inline constexpr std::uint8_t kRefusedOnAC = 4;
inline constexpr std::uint8_t kRefusedOn3Models = kRefusedOnA9 | kRefusedOnAB | kRefusedOnAC;

// Axis counts of a row other than a fixed number.
inline constexpr std::uint8_t kAxesOfGroup = 0;     // the member count
inline constexpr std::uint8_t kAxesUpTo3 = 0xFF;   // min(member count, 3)

struct PathCodeRow {
  PathGeometry geometry = PathGeometry::kRefused;
  std::uint8_t axes = kAxesOfGroup;
  bool centre = false;              // the centre array is read (the middle point of three-point codes)
  PathCoords coords = PathCoords::kKeep;
  int sign = 1;                     // +1 direction 0, -1 direction 1
  std::uint8_t refused_on = 0;      // kRefusedOn... bits
};

// The row of a command; every command above 116 is refused.
const PathCodeRow& PathCodeOf(std::uint16_t command);
// The segment's axis count of a row for a group of `members`.
unsigned PathAxisCount(const PathCodeRow& row, unsigned members);
// Whether the device's model refuses the row.
bool PathRefusedOn(const PathCodeRow& row, std::uint32_t board_type);

// Robot segment ratios: the length of the first two or three end values
// (a line) or the largest component (a direct move), and each end value
// over it; ratios 0 for a segment of no length.
void ComputeLineDirection(SegmentGeometry& geometry);
void ComputeDirectRatios(SegmentGeometry& geometry);

}  // namespace tessa
