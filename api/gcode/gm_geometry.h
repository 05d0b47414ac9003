#pragma once
// Plane geometry of the interpreter's arcs: centres from a radius or from
// three points, the turning direction through three points, arc lengths.
#include <cstdint>
#include <vector>

#include "mvx/error_codes.h"

namespace mvx::gcode {

struct GMVec2 {
  double x = 0.0, y = 0.0;
};

inline GMVec2 GMRotateCw90(GMVec2 v) { return {v.y, -v.x}; }
inline GMVec2 GMRotateCcw90(GMVec2 v) { return {-v.y, v.x}; }

// The plane's two axes: G17 (0) X and Y, G18 (2) X and Z, G19 (1) Y and Z.
void GMPlaneAxes(std::uint8_t plane, std::uint32_t* a, std::uint32_t* b);

// The reference plane a group of the axes `members` reads as the program's
// plane: the group names planes by its own members (plane 0 its first two),
// so the plane's two axes alone are plane 0, and X, Y and Z as the first
// three members keep the program's number; any other group gets plane 0.
std::uint32_t GMGroupPlane(std::uint8_t plane, std::uint32_t members);

// A path line needs two members: a set of one axis takes the lowest-numbered
// other axis of the plane as well (below `count`), which does not move.
std::uint32_t GMWithPlanePartner(std::uint8_t plane, std::uint32_t set, std::uint32_t count);

// How far the end of an arc by centre may lie off the circle through its
// start: the radii may differ by `absolute` units plus `relative` times the
// start radius.
struct GMArcRadiusTolerance {
  double absolute, relative;
};
inline constexpr GMArcRadiusTolerance kGMArcRadiusTolerance = {0.002, 0.001};
// True when the end radius differs too far from the start radius.
bool GMArcEndOffCircle(GMVec2 start, GMVec2 end, GMVec2 centre);

// The centre of an arc of radius r from start to end for motion code `code`
// (G2 = 20, G3 = 30); the sign of r picks the centre. A chord longer than
// 2|r| puts the centre on the chord's middle. r = 0 answers 0x8100011C.
MvxErrorCode GMCenterFromRadius(double r, double sx, double sy, double ex, double ey, std::int32_t code, double* cx,
                                double* cy);

// The centre of the circle through start (the program position), middle
// and end, on the plane's axes (XY for two axes); three points on a line
// answer 0x80000009.
MvxErrorCode GMCircleCentre3P(const std::vector<double>& start, const std::vector<double>& middle,
                              const std::vector<double>& end, std::uint32_t count, std::uint8_t plane, double* cx,
                              double* cy);
// 0 clockwise, 1 counter-clockwise, from start through middle to end.
MvxErrorCode GMArcDirection3P(const std::vector<double>& start, const std::vector<double>& middle,
                              const std::vector<double>& end, std::uint32_t count, std::uint8_t plane,
                              std::int32_t* direction);

// Cutter compensation: the point p moved by v turned counter-clockwise
// (left of the travel) or clockwise (right of it).
inline GMVec2 GMOffsetLeft(GMVec2 p, GMVec2 v) { return {p.x - v.y, p.y + v.x}; }
inline GMVec2 GMOffsetRight(GMVec2 p, GMVec2 v) { return {p.x + v.y, p.y - v.x}; }
// 0 and the meeting point of the line through p along q with the line
// through r along s; -2 and no point when they are parallel (or a direction
// is zero).
std::int32_t GMLineIntersect(GMVec2 p, GMVec2 q, GMVec2 r, GMVec2 s, GMVec2* out);

// Direction 0 clockwise, 1 counter-clockwise.
GMVec2 GMCenterFromRadius2D(GMVec2 start, GMVec2 end, double r, int direction);
double GMArcLength(GMVec2 start, GMVec2 end, GMVec2 centre, int direction);
double GMArcLengthByRadius(GMVec2 start, GMVec2 end, double r, int direction);

}  // namespace mvx::gcode
