/*
 * Maps a path kind, an axis count and a direction to the command word of that move, and builds the
 * matching command object. The words come from a table computed at compile time, which the two
 * PathKind functions read through RowOf. CreatePathCMD picks its class with a switch of its own,
 * so a kind number has to mean the same in the table and in the switch. It does not check the axis
 * count; PathKindTakesAxes answers that question.
 */
#include "basic/core/path_cmd.h"

#include <new>
#include <type_traits>

namespace zeb {

namespace {

enum class Family { kByAxes, kCircle, kHelix };

// One kind: the axis counts it takes and its command word per axis count
// (index 0 to 8) and direction; circles keep theirs at index 2.
struct PathKindRow {
  // Decides which of axis count and direction select the word, and what an unsuitable axis count
  // yields.
  Family family;
  std::uint16_t min_axes, max_axes;
  // Nine rows let the axis count be the index without an offset; rows a kind does not use stay 0.
  std::uint16_t code[9][2];
};

// Lines and point-to-point moves follow the axis count only.
constexpr PathKindRow ByAxes(std::uint16_t max, const std::uint16_t (&codes)[7]) {
  PathKindRow r{Family::kByAxes, 2, max, {}};
  // Entry 0 is for two axes: kind 2 with five axes takes codes[3], 18. A shorter list is padded
  // with zeros, which max keeps from being read. Both directions get the same word, so lookups
  // need no special case.
  for (int n = 2; n <= max; ++n) r.code[n][0] = r.code[n][1] = codes[n - 2];
  return r;
}
// Circles follow the direction only.
constexpr PathKindRow Circle(std::uint16_t d0, std::uint16_t d1) {
  PathKindRow r{Family::kCircle, 2, 2, {}};
  r.code[2][0] = d0;
  r.code[2][1] = d1;
  return r;
}
// Helices: one pair of codes per axis count from 3 to 8.
constexpr PathKindRow Helix(const std::uint16_t (&pairs)[6][2]) {
  PathKindRow r{Family::kHelix, 3, 8, {}};
  // Pair 0 is for three axes: kind 10 with four axes and direction 1 gives pairs[1][1], 33.
  for (int n = 3; n <= 8; ++n) {
    r.code[n][0] = pairs[n - 3][0];
    r.code[n][1] = pairs[n - 3][1];
  }
  return r;
}

// Index: the path kind; kind 7 has no class (an empty row).
constexpr PathKindRow kKinds[16] = {
    ByAxes(4, {2, 8, 10}),                                                      // 0 PathCMD_Line
    ByAxes(4, {1, 7, 9}),                                                       // 1 PathCMD_ABSLine
    ByAxes(8, {12, 14, 16, 18, 20, 83, 85}),                                    // 2 PathCMD_PTP
    ByAxes(8, {11, 13, 15, 17, 19, 82, 84}),                                    // 3 PathCMD_ABSPTP
    Circle(5, 6),                                                               // 4 PathCMD_CIRC
    Circle(3, 4),                                                               // 5 PathCMD_ABSCIRC
    Circle(87, 89),                                                             // 6 PathCMD_CIRC3P
    PathKindRow{Family::kByAxes, 0, 0, {}},                                     // 7 none
    Circle(51, 53),                                                             // 8 PathCMD_CIRCA
    Circle(50, 52),                                                             // 9 PathCMD_ABSCIRCA
    Helix({{26, 28}, {31, 33}, {35, 37}, {39, 41}, {43, 45}, {47, 49}}),        // 10 PathCMD_HELIX
    Helix({{25, 27}, {30, 32}, {34, 36}, {38, 40}, {42, 44}, {46, 48}}),        // 11 PathCMD_ABSHELIX
    Helix({{94, 96}, {98, 100}, {102, 104}, {106, 108}, {110, 112}, {114, 116}}),  // 12 PathCMD_HELIX3P
    Helix({{93, 95}, {97, 99}, {101, 103}, {105, 107}, {109, 111}, {113, 115}}),   // 13 PathCMD_ABSHELIX3P
    Helix({{59, 61}, {63, 65}, {67, 69}, {71, 73}, {75, 77}, {79, 81}}),        // 14 PathCMD_HELIXA
    Helix({{58, 60}, {62, 64}, {66, 68}, {70, 72}, {74, 76}, {78, 80}}),        // 15 PathCMD_ABSHELIXA
};

// The range test comes before the indexing. Row 7 exists only to keep the later kinds at their own
// index, so it is refused here.
const PathKindRow* RowOf(int kind) { return kind >= 0 && kind < 16 && kind != 7 ? &kKinds[kind] : nullptr; }

}  // namespace

bool PathKindTakesAxes(int kind, std::uint16_t axis_count) {
  const PathKindRow* r = RowOf(kind);
  return r != nullptr && axis_count >= r->min_axes && axis_count <= r->max_axes;
}

std::uint16_t PathKindCmdCode(int kind, std::uint16_t axis_count, std::int32_t direction) {
  const PathKindRow* r = RowOf(kind);
  if (r == nullptr) return 0;
  // Any non-zero direction counts as 1, negative values included.
  const int d = direction != 0 ? 1 : 0;
  switch (r->family) {
    // The axis count is ignored here: kind 4 gives 5 or 6 even for three axes.
    case Family::kCircle: return r->code[2][d];
    // An unsuitable count falls back to the three-axis word of direction 0, so kind 10 with nine
    // axes gives 26. A non-zero word therefore does not prove that the count is valid.
    case Family::kHelix: return PathKindTakesAxes(kind, axis_count) ? r->code[axis_count][d] : r->code[3][0];
    case Family::kByAxes: return PathKindTakesAxes(kind, axis_count) ? r->code[axis_count][d] : 0;
  }
  return 0;
}

std::unique_ptr<PathCMDType> CreatePathCMD(std::uint16_t axis_count, std::int32_t direction, std::int32_t kind) {
  // The argument is a null pointer that only carries the class to build; it is never dereferenced.
  auto make = [&](auto* tag) -> std::unique_ptr<PathCMDType> {
    using T = std::remove_pointer_t<decltype(tag)>;
    // A failed allocation gives an empty pointer instead of an exception, so callers see the same
    // result as for an unknown kind.
    return std::unique_ptr<PathCMDType>(new (std::nothrow) T(axis_count, direction));
  };
  switch (kind) {
    case 0: return make(static_cast<PathCMD_Line*>(nullptr));
    case 1: return make(static_cast<PathCMD_ABSLine*>(nullptr));
    case 2: return make(static_cast<PathCMD_PTP*>(nullptr));
    case 3: return make(static_cast<PathCMD_ABSPTP*>(nullptr));
    case 4: return make(static_cast<PathCMD_CIRC*>(nullptr));
    case 5: return make(static_cast<PathCMD_ABSCIRC*>(nullptr));
    case 6: return make(static_cast<PathCMD_CIRC3P*>(nullptr));
    case 8: return make(static_cast<PathCMD_CIRCA*>(nullptr));
    case 9: return make(static_cast<PathCMD_ABSCIRCA*>(nullptr));
    case 10: return make(static_cast<PathCMD_HELIX*>(nullptr));
    case 11: return make(static_cast<PathCMD_ABSHELIX*>(nullptr));
    case 12: return make(static_cast<PathCMD_HELIX3P*>(nullptr));
    case 13: return make(static_cast<PathCMD_ABSHELIX3P*>(nullptr));
    case 14: return make(static_cast<PathCMD_HELIXA*>(nullptr));
    case 15: return make(static_cast<PathCMD_ABSHELIXA*>(nullptr));
    default: return nullptr;  // 7: the absolute three-point circle has no class
  }
}

}  // namespace zeb
