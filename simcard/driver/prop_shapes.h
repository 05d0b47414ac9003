#pragma once
// What the property tables of this library say of each id they serve: the
// value's width and kind, whether a get and a set are served, and whether
// the value is in user units. The public header mvx/properties.h states the
// same of every id; a test holds the two together.
#include <cstdint>
#include <vector>

namespace tessa {

enum class PropKind : std::uint8_t {
  kWord,  // 4 bytes, u32 or i32
  kF64,   // an 8-byte double
  kU64,   // 8 bytes taken as they are
  kText,  // a zero-terminated text
};

struct PropShape {
  std::uint32_t id;
  PropKind kind;
  bool readable;    // a get is served
  bool settable;    // a set is served
  bool user_units;  // scaled by a unit factor (or kept in the robot's length unit)
};

// The device, axis, and group and robot tables (the robot names of 701 to
// 705 and 709 included).
std::vector<PropShape> DevPropShapes();
std::vector<PropShape> AxPropShapes();
std::vector<PropShape> GpPropShapes();

}  // namespace tessa
