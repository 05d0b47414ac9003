#pragma once
// The axis, speed, I/O and error statements as the rest of the runtime
// calls them: beside each variadic export that takes one value per axis,
// an entry point with an array of values and its count (the terminal's
// road), and the internal operations no export offers.
#include <cstdint>
#include <span>

namespace zeb {

class MotionDevice;

// The process's base axis list from the numbers given (ZBAS_BASEAX without
// the terminator).
void BaseAx(std::span<const std::int16_t> axes);

// One value per addressed axis: the value for the k-th base axis is
// values[k] (bit 0x8000), else values[0] for the one axis; axes beyond
// the values given are not acted on.
void MoveAx(std::uint16_t axis, std::span<const double> distances);
void MoveAbsAx(std::uint16_t axis, std::span<const double> positions);
void MoveVAx(std::uint16_t axis, std::span<const std::int32_t> directions);
void HomeAx(std::uint16_t axis, std::span<const std::int32_t> directions);
void StopAx(std::uint16_t axis, std::span<const double> decelerations);
void ServoAx(std::uint16_t axis, std::span<const std::int32_t> on);
void MoveJogAx(std::uint16_t axis, std::span<const std::int32_t> directions);
void StaAx(std::uint16_t axis, std::span<const double> distances);
void StaAbsAx(std::uint16_t axis, std::span<const double> positions);
void StaVAx(std::uint16_t axis, std::span<const std::int32_t> directions);
void SetCmdPosition(std::uint16_t axis, std::span<const double> positions);
void SetActualPosition(std::uint16_t axis, std::span<const double> positions);
void CmpSetDo(std::uint16_t axis, std::span<const std::int32_t> values);

// The cylinder statements: the list (without its terminator), then one
// value per addressed cylinder as for the axes.
// How many values a cylinder statement takes: the cylinder base list's
// count with bit 0x8000, else one.
std::uint32_t CylCount(std::uint16_t cyl);
void CylBase(std::span<const std::int16_t> cylinders);
void CylMove(std::uint16_t cyl, std::span<const std::uint32_t> directions);
void CylStop(std::uint16_t cyl, std::span<const std::uint32_t> modes);
std::uint32_t CylStatus(std::uint16_t cyl);
void CylSetActionTime(std::uint16_t cyl, std::uint16_t backward, std::span<const std::uint32_t> times);
void CylSetAlmTime(std::uint16_t cyl, std::uint16_t backward, std::span<const std::uint32_t> times);
void CylSetDoneType(std::uint16_t cyl, std::uint16_t backward, std::span<const std::uint32_t> types);
void CylSetEncValue(std::uint16_t cyl, std::uint16_t backward, std::span<const double> values);

// Writes one global digital output (ZBAS_WriteDO): 0, or the code that was
// recorded (the lookup's or the motion API's).
std::uint32_t WriteDo(std::uint16_t channel, std::uint8_t value);

// Writes one mailbox item of an axis (the terminal's simulated inputs):
// the motion API's code, unrecorded; 0 when the axis is not configured
// (the lookup has reported).
std::uint32_t WriteAxisMailbox(std::uint16_t axis, std::uint16_t item, std::int32_t value);

// The terminal's operations on every axis of every card: the first failure
// is recorded and ends them.
void ResetErrorAllAxes();
void ServoOnAllAxes();
void ServoOffAllAxes();

// ---- group and path statements (path_statements.cpp, group_statements.cpp)

// The sixteen interpolation statements, numbered as their path kinds.
enum class PathKind : std::int32_t {
  kLine = 0, kLineAbs, kPtp, kPtpAbs,
  kCirc, kCircAbs, kCirc3P, kCircAbs3P, kCircAngle, kCircAbsAngle,
  kHelix, kHelixAbs, kHelix3P, kHelixAbs3P, kHelixAngle, kHelixAbsAngle,
};
// One interpolation statement with its values in base-list order (values
// it takes beyond those given read 0); the direction counts for arcs and
// helices only.
void PathMove(PathKind kind, std::int32_t direction, std::span<const double> values);
// ZBAS_PATHDelay: a dwell of ms milliseconds added to the group's path.
void PathDelay(std::int32_t ms);
// Orders values by the axis numbers at the same places, ascending; equal
// numbers keep their order. Only the first min(sizes) entries take part.
void SortByAxisNumber(std::span<const std::int16_t> axes, std::span<double> values);
// A helix's reference plane from the first three base axes a, b, c.
std::int32_t HelixPlane(std::uint16_t a, std::uint16_t b, std::uint16_t c);
// Queues a motion card output into the current group's path (ZBAS_WriteDO
// in path mode): the card's own output (axis -1) or a member axis's.
// 0, or the code that was recorded.
std::uint32_t QueuePathOutput(MotionDevice* device, std::int16_t axis, std::uint16_t bit, std::uint8_t value);

}  // namespace zeb
