// The nine Qd exports over one current drawing (krv_dxf_reader.h). The
// converter holds its own lock over a whole conversion; this one keeps the
// reader's state sound when other callers use the library at the same time.
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "outside/dxfreader/dxf_drawing.h"
#include "outside/dxfreader/krv_dxf_reader.h"

namespace {

using namespace krvdxf;

// Keeps one drawing in memory and answers questions about it through C functions. An open call
// reads the file into entities, chains them into loci and puts both in g_current. The queries then
// look a sample up by number and copy its values into the caller's variables. Samples refer to
// entities by index, so the two vectors are only valid together and are replaced as one. Until an
// open succeeds, and again after a close, the queries answer kInvalidParam.
struct Current {
  bool open = false;
  std::vector<Entity> entities;
  std::vector<Locus> loci;
};

// Not recursive: Find and Get expect the caller to hold it already, and an exported function must
// not call another one while holding it.
std::mutex g_lock;
Current g_current;

// The sample (locus, sample) of the open drawing, or null.
const Sample* Find(std::int32_t drawing, std::uint32_t locus, std::uint32_t sample) {
  if (drawing != 0 || !g_current.open) return nullptr;
  if (locus < 1 || locus > g_current.loci.size()) return nullptr;
  const Locus& l = g_current.loci[locus - 1];
  // Numbers start at 1, so sample 1 is l[0]. Zero is refused before the subtraction, which would
  // wrap around to a huge unsigned index.
  if (sample < 1 || sample > l.size()) return nullptr;
  // Points into g_current, so it is valid only while the caller still holds g_lock.
  return &l[sample - 1];
}

// The sample walked, when it is of the kind asked for.
bool Get(Kind kind, std::int32_t drawing, std::uint32_t locus, std::uint32_t sample, Entity* out) {
  const Sample* s = Find(drawing, locus, sample);
  if (!s) return false;
  const Entity& e = g_current.entities[s->entity];
  // Checked before the copy, so on failure the caller's entity is left as it was.
  if (e.kind != kind) return false;
  *out = Walked(e, s->reversed);
  return true;
}

// Turns exceptions into result codes, since none may leave through the C interface. A lock taken
// inside body is released during unwinding, before the code is returned.
template <typename F>
std::int32_t Guarded(F&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kNotReadable;
  }
}

}  // namespace

extern "C" {

std::int32_t QdOpenDXF(const char* path, double value, std::uint32_t a, std::uint32_t b) {
  (void)b;
  // Refused before the current drawing is touched, so a call with bad arguments leaves it open.
  if (path == nullptr || a > 1) return kInvalidParam;
  // The isfinite test is there for infinity; NaN already fails the comparison with 0.
  const double tolerance = (std::isfinite(value) && value > 0.0) ? value : 1e-6;
  return Guarded([&] {
    std::lock_guard<std::mutex> lock(g_lock);
    // Dropped before the file is tried, so any later failure leaves no drawing open rather than
    // the previous one.
    g_current = Current{};
    std::ifstream in(path, std::ios::binary);
    if (!in) return kNotReadable;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return kNotReadable;
    // Built aside and moved into place at the end, so an error or exception midway never exposes
    // entities without their loci.
    Current next;
    const std::int32_t rc = ReadEntities(bytes, &next.entities);
    if (rc != kOk) return rc;
    next.loci = ChainLoci(next.entities, tolerance, a == 1);
    next.open = true;
    g_current = std::move(next);
    return kOk;
  });
}

std::int32_t QdCloseDXF(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  // A fresh Current also releases the vectors, and closing twice is harmless.
  g_current = Current{};
  return kOk;
}

std::int32_t QdGetLocusCount(std::uint32_t* count) {
  std::lock_guard<std::mutex> lock(g_lock);
  // An open drawing without loci succeeds with count 0; only a closed one is an error.
  if (count == nullptr || !g_current.open) return kInvalidParam;
  *count = static_cast<std::uint32_t>(g_current.loci.size());
  return kOk;
}

std::int32_t QdGetSampleCount(std::uint32_t* count, std::uint32_t locus) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (count == nullptr || !g_current.open || locus < 1 || locus > g_current.loci.size()) return kInvalidParam;
  *count = static_cast<std::uint32_t>(g_current.loci[locus - 1].size());
  return kOk;
}

std::int32_t QdGetType(std::int32_t* type, std::int32_t drawing, std::uint32_t locus, std::uint32_t sample) {
  std::lock_guard<std::mutex> lock(g_lock);
  // The kind doesn't depend on the walking direction, so the stored entity is read without Walked.
  const Sample* s = Find(drawing, locus, sample);
  if (type == nullptr || s == nullptr) return kInvalidParam;
  *type = static_cast<std::int32_t>(g_current.entities[s->entity].kind);
  return kOk;
}

std::int32_t QdGetLine(double* sx, double* sy, double* sz, double* ex, double* ey, double* ez, double* extra,
                       std::int32_t drawing, std::uint32_t locus, std::uint32_t sample) {
  std::lock_guard<std::mutex> lock(g_lock);
  Entity e;
  // The null tests come first and Get last, so outputs are written only when everything holds,
  // never in part.
  if (!sx || !sy || !sz || !ex || !ey || !ez || !extra || !Get(Kind::kLine, drawing, locus, sample, &e)) {
    return kInvalidParam;
  }
  *sx = e.start.x;
  *sy = e.start.y;
  *sz = e.start.z;
  *ex = e.end.x;
  *ey = e.end.y;
  *ez = e.end.z;
  *extra = std::hypot(e.end.x - e.start.x, e.end.y - e.start.y, e.end.z - e.start.z);
  return kOk;
}

std::int32_t QdGetArc(double* c1, double* c2, double* c3, double* extra1, double* sx, double* sy, double* sz,
                      double* ex, double* ey, double* ez, std::int32_t* direction, double* extra2, double* extra3,
                      std::int32_t* plane, std::int32_t drawing, std::uint32_t locus, std::uint32_t sample) {
  std::lock_guard<std::mutex> lock(g_lock);
  Entity e;
  // Values are as walked: a counter-clockwise arc from 0 to 90 degrees that was joined by its end
  // reports angles 90 and 0 with direction 0.
  if (!c1 || !c2 || !c3 || !extra1 || !sx || !sy || !sz || !ex || !ey || !ez || !direction || !extra2 || !extra3 ||
      !plane || !Get(Kind::kArc, drawing, locus, sample, &e)) {
    return kInvalidParam;
  }
  *c1 = e.centre.x;
  *c2 = e.centre.y;
  *c3 = e.centre.z;
  *extra1 = e.radius;
  *sx = e.start.x;
  *sy = e.start.y;
  *sz = e.start.z;
  *ex = e.end.x;
  *ey = e.end.y;
  *ez = e.end.z;
  *direction = e.ccw ? 1 : 0;
  *extra2 = e.startAngle;
  *extra3 = e.endAngle;
  *plane = 0;
  return kOk;
}

std::int32_t QdGetMostValue(double* minX, double* minY, double* minZ, double* maxX, double* maxY, double* maxZ) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!minX || !minY || !minZ || !maxX || !maxY || !maxZ || !g_current.open) return kInvalidParam;
  // Computed afresh at each call from the stored entities, so the cost grows with the drawing.
  const Extents x = ExtentsOf(g_current.entities);
  *minX = x.min.x;
  *minY = x.min.y;
  *minZ = x.min.z;
  *maxX = x.max.x;
  *maxY = x.max.y;
  *maxZ = x.max.z;
  return kOk;
}

std::int32_t QdGetPoint(double* x, double* y, double* z, std::int32_t drawing, std::uint32_t locus,
                        std::uint32_t sample) {
  std::lock_guard<std::mutex> lock(g_lock);
  Entity e;
  if (!x || !y || !z || !Get(Kind::kPoint, drawing, locus, sample, &e)) return kInvalidParam;
  *x = e.start.x;
  *y = e.start.y;
  *z = e.start.z;
  return kOk;
}

}  // extern "C"
