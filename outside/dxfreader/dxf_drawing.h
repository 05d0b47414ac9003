#pragma once
// The DXF reader's drawing: the entities of an ASCII DXF file in world
// coordinates, and their chaining into loci (krv_dxf_reader.h says how).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace krvdxf {

struct Vec3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

enum class Kind : std::int32_t { kLine = 0, kArc = 2, kPoint = 6 };

// One entity as walked forward: lines from start to end, arcs from start to
// end about the centre (ccw: counter-clockwise seen from +Z), points at
// start (end equal).
struct Entity {
  Kind kind = Kind::kLine;
  Vec3 start, end, centre;
  double radius = 0.0;
  double startAngle = 0.0, endAngle = 0.0;  // degrees, 0 to 360
  bool ccw = true;
};

// A sample of a locus: an entity, walked reversed or not.
struct Sample {
  std::uint32_t entity = 0;
  bool reversed = false;
};

using Locus = std::vector<Sample>;

struct Extents {
  Vec3 min, max;
};

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kInvalidParam = static_cast<std::int32_t>(0x80000009u);
constexpr std::int32_t kNotReadable = static_cast<std::int32_t>(0x80000042u);  // the file does not open
constexpr std::int32_t kNotParsed = static_cast<std::int32_t>(0x81000237u);    // it is no ASCII DXF
constexpr std::int32_t kOutOfMemory = static_cast<std::int32_t>(0x80000004u);

// Whether the bytes are an ASCII DXF drawing: no binary sentinel, no NUL
// byte, complete code/value line pairs whose code lines are integers, and
// a final "0" / "EOF" pair (blanks and CR around lines allowed); what
// follows that pair is not read.
bool IsAsciiDxf(std::string_view bytes);

// Reads the entities of the ASCII DXF text with dxflib: kOk, or
// kNotParsed when IsAsciiDxf refuses the text.
std::int32_t ReadEntities(const std::string& bytes, std::vector<Entity>* entities);

// The loci of the entities: chained within the tolerance when chain is
// true, else one per entity.
std::vector<Locus> ChainLoci(const std::vector<Entity>& entities, double tolerance, bool chain);

// The bounding box of the entities (arcs with their extreme points).
Extents ExtentsOf(const std::vector<Entity>& entities);

// The sample as walked: a reversed entity's ends exchanged, an arc's
// direction and angles with them.
Entity Walked(const Entity& e, bool reversed);

}  // namespace krvdxf
