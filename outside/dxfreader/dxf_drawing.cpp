#include "outside/dxfreader/dxf_drawing.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <istream>
#include <streambuf>

#include "platform/core/numeric.h"

namespace krvdxf {

namespace {

// ---- The text as code/value pairs

struct Pair {
  int code = 0;
  std::string_view value;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A group code line: an optional sign and one to six digits.
bool ParseCode(std::string_view line, int* code) {
  std::string_view t = Trim(line);
  bool negative = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || t.size() > 6) return false;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *code = negative ? -v : v;
  return true;
}

// The pairs of a text one by one, up to the final 0/EOF pair.
class PairWalker {
 public:
  explicit PairWalker(std::string_view bytes) : bytes_(bytes) {
    static constexpr std::string_view kBinarySentinel = "AutoCAD Binary DXF";
    if (bytes.substr(0, kBinarySentinel.size()) == kBinarySentinel) done_ = true;
  }
  // The next pair; false at the final pair or at a fault, and then ok()
  // tells whether the text was an ASCII DXF.
  bool Next(Pair* p) {
    if (done_) return false;
    std::string_view codeLine, valueLine;
    if (!NextLine(&codeLine) || !ParseCode(codeLine, &p->code) || !NextLine(&valueLine)) {
      done_ = true;
      return false;
    }
    p->value = Trim(valueLine);
    if (p->code == 0 && p->value == "EOF") {
      // dxflib stops reading here: whatever follows (a mail footer, a
      // second drawing, padding) is not part of the drawing.
      done_ = true;
      ok_ = true;
      return false;
    }
    return true;
  }
  bool ok() const { return ok_; }

 private:
  bool NextLine(std::string_view* line) {
    if (at_ >= bytes_.size()) return false;
    const void* nl = std::memchr(bytes_.data() + at_, '\n', bytes_.size() - at_);
    const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - bytes_.data()) : bytes_.size();
    *line = bytes_.substr(at_, end - at_);
    at_ = nl ? end + 1 : bytes_.size();
    // A NUL byte in the drawing is no ASCII DXF.
    return std::memchr(line->data(), '\0', line->size()) == nullptr;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  bool done_ = false;
  bool ok_ = false;
};

// dxflib trusts the file: a value line longer than its line buffer makes
// its stream reader loop for ever, and counts in the file size arrays that
// it then fills (a huge or wrong LWPOLYLINE vertex count is a failed
// allocation or a write out of bounds). So it is given a reduced text
// instead: the entities that the reader converts, from the ENTITIES
// section only, with values cut to its buffer and polyline counts that
// agree with their vertices.
bool IsReadEntity(std::string_view type) {
  return type == "LINE" || type == "ARC" || type == "CIRCLE" || type == "POINT" || type == "LWPOLYLINE" ||
         type == "POLYLINE" || type == "VERTEX" || type == "SEQEND";
}

// dxflib reads a line into a buffer of DL_DXF_MAXLINE characters.
constexpr std::size_t kMaxValue = DL_DXF_MAXLINE - 2;

void Emit(std::string* out, int code, std::string_view value) {
  out->append(std::to_string(code));
  out->push_back('\n');
  out->append(value.substr(0, kMaxValue));
  out->push_back('\n');
}

// One entity's pairs (after its "0 <type>" pair) as dxflib is given them.
// An LWPOLYLINE's vertex count (90) sizes the array that dxflib fills from
// the 10, 20, 30 and 42 codes that follow it, trusting the file: the count
// is set to the number of vertices present and put before them, and vertex
// codes before the first 10 (which dxflib would store before the array)
// are dropped. Widths and extended data are not needed.
void EmitEntity(std::string* out, std::string_view type, const Pair* first, const Pair* last) {
  Emit(out, 0, type);
  auto wanted = [](int code) { return code >= 1 && code < 1000; };
  if (type != "LWPOLYLINE") {
    for (const Pair* p = first; p != last; ++p) {
      if (wanted(p->code)) Emit(out, p->code, p->value);
    }
    return;
  }
  auto isVertexCode = [](int c) { return c == 10 || c == 20 || c == 30 || c == 40 || c == 41 || c == 42 || c == 90 || c == 91; };
  std::size_t vertices = 0;
  for (const Pair* p = first; p != last; ++p) {
    if (p->code == 10) ++vertices;
    else if (wanted(p->code) && !isVertexCode(p->code)) Emit(out, p->code, p->value);
  }
  Emit(out, 90, std::to_string(vertices));
  bool seenVertex = false;
  for (const Pair* p = first; p != last; ++p) {
    if (p->code == 10) seenVertex = true;
    if (seenVertex && (p->code == 10 || p->code == 20 || p->code == 30 || p->code == 42)) Emit(out, p->code, p->value);
  }
}

// The ENTITIES section's entities that the reader converts, as a DXF text,
// made pair by pair.
class Reducer {
 public:
  void Start(std::string* out) {
    Emit(out, 0, "SECTION");
    Emit(out, 2, "ENTITIES");
  }
  void Take(const Pair& p, std::string* out) {
    if (p.code != 0) {
      if (sectionName_) inEntities_ = p.code == 2 && p.value == "ENTITIES";
      sectionName_ = false;
      if (!type_.empty()) pairs_.push_back(p);
      return;
    }
    Flush(out);
    sectionName_ = p.value == "SECTION";
    if (sectionName_ || p.value == "ENDSEC") inEntities_ = false;
    else if (inEntities_ && IsReadEntity(p.value)) type_ = p.value;
  }
  void Finish(std::string* out) {
    Flush(out);
    Emit(out, 0, "ENDSEC");
    Emit(out, 0, "EOF");
  }

 private:
  void Flush(std::string* out) {
    if (!type_.empty()) EmitEntity(out, type_, pairs_.data(), pairs_.data() + pairs_.size());
    type_ = {};
    pairs_.clear();
  }

  bool inEntities_ = false;
  bool sectionName_ = false;
  std::string_view type_;    // the entity being gathered, if any
  std::vector<Pair> pairs_;  // its pairs after "0 <type>"
};

// The reduced text of a drawing as a stream for dxflib, made a piece at a
// time as dxflib reads, so that it never lies in memory whole.
class ReducingBuf : public std::streambuf {
 public:
  explicit ReducingBuf(std::string_view bytes) : walker_(bytes) { chunk_.reserve(kChunk + 4096); }

 protected:
  int_type underflow() override {
    chunk_.clear();
    if (!started_) {
      reducer_.Start(&chunk_);
      started_ = true;
    }
    Pair p;
    while (chunk_.size() < kChunk && !finished_) {
      if (walker_.Next(&p)) {
        reducer_.Take(p, &chunk_);
      } else {
        reducer_.Finish(&chunk_);
        finished_ = true;
      }
    }
    if (chunk_.empty()) return traits_type::eof();
    setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  PairWalker walker_;
  Reducer reducer_;
  std::string chunk_;
  bool started_ = false;
  bool finished_ = false;
};

// ---- Geometry

double NormDeg(double a) {
  a = std::fmod(a, 360.0);
  if (a < 0.0) a += 360.0;
  if (a >= 360.0) a -= 360.0;
  return a + 0.0;
}

// Cosine and sine of an angle in degrees, exact at the quarter turns.
void CosSinDeg(double deg, double* c, double* s) {
  const double a = NormDeg(deg);
  if (a == 0.0) { *c = 1.0; *s = 0.0; return; }
  if (a == 90.0) { *c = 0.0; *s = 1.0; return; }
  if (a == 180.0) { *c = -1.0; *s = 0.0; return; }
  if (a == 270.0) { *c = 0.0; *s = -1.0; return; }
  const double r = a * (std::numbers::pi / 180.0);
  *c = std::cos(r);
  *s = std::sin(r);
}

double AngleDeg(double y, double x) { return NormDeg(std::atan2(y, x) * (180.0 / std::numbers::pi)); }

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool Finite(const Entity& e) {
  return Finite(e.start) && Finite(e.end) && Finite(e.centre) && std::isfinite(e.radius) &&
         std::isfinite(e.startAngle) && std::isfinite(e.endAngle);
}

// The plane of an arc or 2-D polyline from its extrusion direction: +1 the
// world XY plane, -1 mirrored into it, 0 any other plane.
int PlaneOf(const double* dir) {
  const double dx = dir[0], dy = dir[1], dz = dir[2];
  if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz) || dz == 0.0) return 0;
  const double off = std::max(std::fabs(dx), std::fabs(dy));
  if (off > 1e-9 * std::fabs(dz)) return 0;
  return dz > 0.0 ? 1 : -1;
}

// From the entity's own coordinates to the world's: the mirrored plane
// changes the sign of x and z (0 - v, so that 0 stays +0).
Vec3 ToWorld(const Vec3& v, int plane) {
  if (plane > 0) return {v.x + 0.0, v.y + 0.0, v.z + 0.0};
  return {0.0 - v.x, v.y + 0.0, 0.0 - v.z};
}

// An arc from its centre, start and end points and direction in the
// entity's own plane, put into the world.
Entity MakeArc(const Vec3& c, double r, const Vec3& s, const Vec3& e, double a1, double a2, bool ccw, int plane) {
  Entity a;
  a.kind = Kind::kArc;
  a.centre = ToWorld(c, plane);
  a.start = ToWorld(s, plane);
  a.end = ToWorld(e, plane);
  a.radius = r;
  a.ccw = plane > 0 ? ccw : !ccw;
  a.startAngle = plane > 0 ? NormDeg(a1) : NormDeg(180.0 - a1);
  a.endAngle = plane > 0 ? NormDeg(a2) : NormDeg(180.0 - a2);
  return a;
}

class Collector : public DL_CreationAdapter {
 public:
  explicit Collector(std::vector<Entity>* out) : out_(out) {}

  void addPoint(const DL_PointData& d) override {
    Finish();
    Entity p;
    p.kind = Kind::kPoint;
    p.start = p.end = {d.x + 0.0, d.y + 0.0, d.z + 0.0};
    Add(p);
  }
  void addLine(const DL_LineData& d) override {
    Finish();
    Entity l;
    l.kind = Kind::kLine;
    l.start = {d.x1 + 0.0, d.y1 + 0.0, d.z1 + 0.0};
    l.end = {d.x2 + 0.0, d.y2 + 0.0, d.z2 + 0.0};
    Add(l);
  }
  void addArc(const DL_ArcData& d) override {
    Finish();
    AddArc(d.cx, d.cy, d.cz, d.radius, d.angle1, d.angle2);
  }
  void addCircle(const DL_CircleData& d) override {
    Finish();
    AddArc(d.cx, d.cy, d.cz, d.radius, 0.0, 0.0);
  }
  void addPolyline(const DL_PolylineData& d) override {
    Finish();
    poly_ = Poly{};
    poly_.open = true;
    poly_.flags = d.flags;
    poly_.elevation = getExtrusion()->getElevation();
    poly_.plane = PlaneOf(getExtrusion()->getDirection());
  }
  void addVertex(const DL_VertexData& d) override {
    if (poly_.open) poly_.vertices.push_back(d);
  }
  void endEntity() override { Finish(); }
  void endSequence() override { Finish(); }

  // Ends a polyline still open at the end of the file.
  void Finish() {
    if (!poly_.open) return;
    poly_.open = false;
    if (poly_.flags & (16 | 64)) return;  // meshes
    const bool is3d = (poly_.flags & 8) != 0;
    if (!is3d && poly_.plane == 0) return;
    const std::vector<DL_VertexData>& v = poly_.vertices;
    const std::size_t n = v.size();
    const std::size_t segments = (poly_.flags & 1) && n >= 2 ? n : (n ? n - 1 : 0);
    for (std::size_t i = 0; i < segments; ++i) {
      const DL_VertexData& a = v[i];
      const DL_VertexData& b = v[(i + 1) % n];
      if (is3d) {
        Entity l;
        l.kind = Kind::kLine;
        l.start = {a.x + 0.0, a.y + 0.0, a.z + 0.0};
        l.end = {b.x + 0.0, b.y + 0.0, b.z + 0.0};
        if (l.start.x == l.end.x && l.start.y == l.end.y && l.start.z == l.end.z) continue;
        Add(l);
        continue;
      }
      const Vec3 p1{a.x, a.y, poly_.elevation}, p2{b.x, b.y, poly_.elevation};
      if (p1.x == p2.x && p1.y == p2.y) continue;
      if (a.bulge == 0.0 || !std::isfinite(a.bulge)) {
        Entity l;
        l.kind = Kind::kLine;
        l.start = ToWorld(p1, poly_.plane);
        l.end = ToWorld(p2, poly_.plane);
        Add(l);
        continue;
      }
      // The centre lies on the chord's perpendicular through its middle,
      // (1 - b^2) / (4 b) chord lengths to its left.
      const double bulge = a.bulge;
      const double vx = p2.x - p1.x, vy = p2.y - p1.y;
      const double k = (1.0 - bulge * bulge) / (4.0 * bulge);
      const Vec3 c{(p1.x + p2.x) / 2.0 - k * vy, (p1.y + p2.y) / 2.0 + k * vx, poly_.elevation};
      const double r = std::hypot(p1.x - c.x, p1.y - c.y);
      Add(MakeArc(c, r, p1, p2, AngleDeg(p1.y - c.y, p1.x - c.x), AngleDeg(p2.y - c.y, p2.x - c.x), bulge > 0.0,
                  poly_.plane));
    }
  }

 private:
  struct Poly {
    bool open = false;
    int flags = 0;
    int plane = 1;
    double elevation = 0.0;
    std::vector<DL_VertexData> vertices;
  };

  void AddArc(double cx, double cy, double cz, double r, double a1, double a2) {
    const int plane = PlaneOf(getExtrusion()->getDirection());
    if (plane == 0 || !(r > 0.0) || !std::isfinite(a1) || !std::isfinite(a2)) return;
    double c1, s1, c2, s2;
    CosSinDeg(a1, &c1, &s1);
    CosSinDeg(a2, &c2, &s2);
    const Vec3 c{cx, cy, cz};
    const Vec3 s{cx + r * c1, cy + r * s1, cz}, e{cx + r * c2, cy + r * s2, cz};
    Add(MakeArc(c, r, s, e, a1, a2, true, plane));
  }

  // An arc also needs its whole circle in range, since its extents reach
  // the centre plus or minus the radius.
  void Add(const Entity& e) {
    if (!Finite(e)) return;
    if (e.kind == Kind::kArc && !(e.radius > 0.0 && Finite(Vec3{e.centre.x + e.radius, e.centre.y + e.radius, 0.0}) &&
                                  Finite(Vec3{e.centre.x - e.radius, e.centre.y - e.radius, 0.0}))) {
      return;
    }
    out_->push_back(e);
  }

  std::vector<Entity>* out_;
  Poly poly_;
};

// ---- Chaining

struct Cell {
  std::int64_t x, y;
  bool operator==(const Cell&) const = default;
};

// The cell's two numbers mixed so that every bit counts (splitmix64's
// finaliser): cells of a drawing lie on regular grids.
std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t HashOf(const Cell& c) {
  return Mix(static_cast<std::uint64_t>(c.x) ^ Mix(static_cast<std::uint64_t>(c.y) + 0x9E3779B97F4A7C15ull));
}

double Distance(const Vec3& a, const Vec3& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Ends of the entities (end id = 2 * entity + 1 for its end, + 0 for its
// start) by the grid cell they lie in: an open-addressing table of cells,
// each holding a run of the ids array; ends of used entities leave their
// run when met. Cells are twice the tolerance wide, so that every end
// within the tolerance of a point lies in the two by two cells around the
// cell corner nearest to it: four look-ups a step.
class EndHash {
 public:
  EndHash(const std::vector<Entity>& entities, double tolerance)
      : entities_(entities), tolerance_(tolerance), cell_(2.0 * tolerance) {
    const std::size_t ends = entities.size() * 2;
    std::size_t capacity = 16;
    while (capacity < ends) capacity *= 2;
    mask_ = capacity - 1;
    slots_.assign(capacity, Slot{});
    std::vector<std::uint32_t> slotOf(ends, kNone);
    for (std::uint32_t id = 0; id < ends; ++id) {
      const Entity& e = entities[id / 2];
      if (e.kind == Kind::kPoint) continue;
      const std::uint32_t s = FindOrAdd(CellOf((id & 1) ? e.end : e.start));
      slotOf[id] = s;
      ++slots_[s].end;
    }
    std::uint32_t next = 0;
    for (Slot& s : slots_) {
      if (s.begin == kNone) continue;
      s.begin = next;
      next += s.end;
      s.end = s.begin;
    }
    ids_.resize(next);
    for (std::uint32_t id = 0; id < ends; ++id) {
      if (slotOf[id] != kNone) ids_[slots_[slotOf[id]].end++] = id;
    }
  }

  // The best unused end within the tolerance of p: nearest, then first
  // entity, then start before end; false when there is none.
  bool Nearest(const Vec3& p, const std::vector<bool>& used, std::uint32_t* end) {
    const Cell c = CellOf(p);
    // The neighbours on the side of the nearer cell edge.
    const std::int64_t sx = p.x - Low(c.x) < cell_ / 2.0 ? -1 : 1;
    const std::int64_t sy = p.y - Low(c.y) < cell_ / 2.0 ? -1 : 1;
    bool found = false;
    double best = 0.0;
    for (std::int64_t dx : {std::int64_t{0}, sx}) {
      for (std::int64_t dy : {std::int64_t{0}, sy}) {
        const Cell n{Step(c.x, dx), Step(c.y, dy)};
        if ((dx != 0 && n.x == c.x) || (dy != 0 && n.y == c.y)) continue;  // saturated: already searched
        const std::uint32_t si = Find(n);
        if (si == kNone) continue;
        Slot& s = slots_[si];
        for (std::uint32_t k = s.begin; k < s.end;) {
          const std::uint32_t id = ids_[k];
          if (used[id / 2]) {
            ids_[k] = ids_[--s.end];
            continue;
          }
          ++k;
          const Entity& e = entities_[id / 2];
          const double d = Distance(p, (id & 1) ? e.end : e.start);
          if (!(d <= tolerance_)) continue;
          if (!found || d < best || (d == best && id < *end)) {
            found = true;
            best = d;
            *end = id;
          }
        }
      }
    }
    return found;
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct Slot {
    Cell cell{0, 0};
    std::uint32_t begin = kNone;  // kNone: a free slot
    std::uint32_t end = 0;        // counts the cell's ends while building
  };

  static std::int64_t Step(std::int64_t v, std::int64_t d) {
    if (d > 0 && v == std::numeric_limits<std::int64_t>::max()) return v;
    if (d < 0 && v == std::numeric_limits<std::int64_t>::min()) return v;
    return v + d;
  }
  Cell CellOf(const Vec3& p) const {
    return {platform::TruncToI64(std::floor(p.x / cell_)), platform::TruncToI64(std::floor(p.y / cell_))};
  }
  // The low edge of cell column or row i.
  double Low(std::int64_t i) const { return static_cast<double>(i) * cell_; }
  std::uint32_t Find(const Cell& c) const {
    for (std::size_t i = HashOf(c) & mask_;; i = (i + 1) & mask_) {
      if (slots_[i].begin == kNone) return kNone;
      if (slots_[i].cell == c) return static_cast<std::uint32_t>(i);
    }
  }
  std::uint32_t FindOrAdd(const Cell& c) {
    for (std::size_t i = HashOf(c) & mask_;; i = (i + 1) & mask_) {
      if (slots_[i].begin == kNone) {
        slots_[i].begin = 0;
        slots_[i].cell = c;
        return static_cast<std::uint32_t>(i);
      }
      if (slots_[i].cell == c) return static_cast<std::uint32_t>(i);
    }
  }

  const std::vector<Entity>& entities_;
  double tolerance_;
  double cell_;
  std::size_t mask_ = 0;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> ids_;
};

// Whether angle a lies on the counter-clockwise sweep from s to e (a full
// turn when they are equal).
bool OnSweep(double a, double s, double e) {
  const double sweep = NormDeg(e - s);
  return sweep == 0.0 || NormDeg(a - s) <= sweep;
}

void Grow(Extents* x, const Vec3& p, bool* first) {
  if (*first) {
    x->min = x->max = p;
    *first = false;
    return;
  }
  x->min = {std::min(x->min.x, p.x), std::min(x->min.y, p.y), std::min(x->min.z, p.z)};
  x->max = {std::max(x->max.x, p.x), std::max(x->max.y, p.y), std::max(x->max.z, p.z)};
}

}  // namespace

bool IsAsciiDxf(std::string_view bytes) {
  PairWalker w(bytes);
  Pair p;
  while (w.Next(&p)) {
  }
  return w.ok();
}

std::int32_t ReadEntities(const std::string& bytes, std::vector<Entity>* entities) {
  if (!IsAsciiDxf(bytes)) return kNotParsed;
  // An entity takes a hundred bytes and more of the file.
  entities->reserve(bytes.size() / 100);
  ReducingBuf buf(bytes);
  std::istream in(&buf);
  DL_Dxf dxf;
  Collector collector(entities);
  dxf.in(in, &collector);
  collector.Finish();
  return kOk;
}

Entity Walked(const Entity& e, bool reversed) {
  if (!reversed) return e;
  Entity w = e;
  std::swap(w.start, w.end);
  std::swap(w.startAngle, w.endAngle);
  w.ccw = !e.ccw;
  return w;
}

std::vector<Locus> ChainLoci(const std::vector<Entity>& entities, double tolerance, bool chain) {
  std::vector<Locus> loci;
  if (!chain) {
    loci.reserve(entities.size());
    for (std::uint32_t i = 0; i < entities.size(); ++i) loci.push_back({Sample{i, false}});
    return loci;
  }
  EndHash ends(entities, tolerance);
  std::vector<bool> used(entities.size(), false);
  for (std::uint32_t i = 0; i < entities.size(); ++i) {
    if (used[i]) continue;
    used[i] = true;
    Locus locus{Sample{i, false}};
    if (entities[i].kind != Kind::kPoint) {
      Vec3 at = entities[i].end;
      std::uint32_t id = 0;
      while (ends.Nearest(at, used, &id)) {
        const std::uint32_t e = id / 2;
        const bool reversed = (id & 1) != 0;
        used[e] = true;
        locus.push_back(Sample{e, reversed});
        at = reversed ? entities[e].start : entities[e].end;
      }
    }
    loci.push_back(std::move(locus));
  }
  return loci;
}

Extents ExtentsOf(const std::vector<Entity>& entities) {
  Extents x;
  bool first = true;
  for (const Entity& e : entities) {
    Grow(&x, e.start, &first);
    Grow(&x, e.end, &first);
    if (e.kind != Kind::kArc) continue;
    // The quarter points on the arc's sweep (counter-clockwise from start
    // to end, or from end to start for a clockwise arc).
    const double s = e.ccw ? e.startAngle : e.endAngle;
    const double t = e.ccw ? e.endAngle : e.startAngle;
    for (int q = 0; q < 4; ++q) {
      if (!OnSweep(90.0 * q, s, t)) continue;
      double c, sn;
      CosSinDeg(90.0 * q, &c, &sn);
      Grow(&x, {e.centre.x + e.radius * c, e.centre.y + e.radius * sn, e.centre.z}, &first);
    }
  }
  return x;
}

}  // namespace krvdxf
