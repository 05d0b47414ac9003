// A DXF reader library for the converter's tests: its drawing is a script,
// the "DXF path" names the script file. Built several times, each build
// leaving out one entry point (MVX_DXF_WITHOUT_<name>).
//
// Script lines (blank lines and lines starting with # are ignored):
//   open <rc>              QdOpenDXF answers rc and opens nothing
//   locuscount <rc>        QdGetLocusCount answers rc
//   locus [<rc>]           a new locus; with rc, its QdGetSampleCount answers rc
//   line sx sy sz ex ey ez
//   arc c1 c2 c3 sx sy sz ex ey ez direction plane
//   point x y z
//   other <type>           a sample of another type
//   fail <type> <rc>       a sample of the type whose coordinate query answers rc
//   typefail <rc>          a sample whose QdGetType answers rc
// While a drawing is open another QdOpenDXF answers kAlreadyOpen; queries
// with no drawing open answer kNotOpen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mvx/dxf_reader.h"
#include "mvx/error_codes.h"

#define SCRIPTED_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::int32_t kAlreadyOpen = static_cast<std::int32_t>(0x800000F1u);
constexpr std::int32_t kNotOpen = static_cast<std::int32_t>(0x800000F2u);
constexpr std::int32_t kBadSample = static_cast<std::int32_t>(0x800000F3u);

struct Sample {
  std::int32_t type = GM_DXF_LINE;
  std::int32_t typeRc = 0;   // QdGetType's answer
  std::int32_t queryRc = 0;  // the coordinate query's answer
  double v[12] = {};
  std::int32_t direction = 0, plane = 0;
};

struct Locus {
  std::int32_t countRc = 0;
  std::vector<Sample> samples;
};

bool g_open = false;
std::int32_t g_locusCountRc = 0;
std::vector<Locus> g_loci;
int g_opens = 0, g_closes = 0;
double g_value = 0.0;
std::uint32_t g_a = 0, g_b = 0;

const Sample* Find(std::uint32_t locus, std::uint32_t sample) {
  if (locus < 1 || locus > g_loci.size()) return nullptr;
  const Locus& l = g_loci[locus - 1];
  if (sample < 1 || sample > l.samples.size()) return nullptr;
  return &l.samples[sample - 1];
}

[[maybe_unused]] void ReadNumbers(char* rest, double* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = std::strtod(rest, &rest);
}

[[maybe_unused]] std::int32_t Rc(const char* text) { return static_cast<std::int32_t>(std::strtoul(text, nullptr, 0)); }

}  // namespace

SCRIPTED_EXPORT void MvxDxfScript_Counts(int* opens, int* closes, int* openNow) {
  *opens = g_opens;
  *closes = g_closes;
  *openNow = g_open ? 1 : 0;
}

SCRIPTED_EXPORT void MvxDxfScript_LastOpen(double* value, std::uint32_t* a, std::uint32_t* b) {
  *value = g_value;
  *a = g_a;
  *b = g_b;
}

#ifndef MVX_DXF_WITHOUT_QdOpenDXF
SCRIPTED_EXPORT std::int32_t QdOpenDXF(const char* path, double value, std::uint32_t a, std::uint32_t b) {
  if (g_open) return kAlreadyOpen;
  g_value = value;
  g_a = a;
  g_b = b;
  std::FILE* f = std::fopen(path, "r");
  if (!f) return static_cast<std::int32_t>(MVX_ERR_FAILED_OPEN_FILE);
  g_loci.clear();
  g_locusCountRc = 0;
  std::int32_t openRc = 0;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    char word[32] = {};
    int used = 0;
    if (std::sscanf(line, "%31s %n", word, &used) != 1 || word[0] == '#') continue;
    char* rest = line + used;
    if (!std::strcmp(word, "open")) {
      openRc = Rc(rest);
    } else if (!std::strcmp(word, "locuscount")) {
      g_locusCountRc = Rc(rest);
    } else if (!std::strcmp(word, "locus")) {
      g_loci.push_back(Locus{});
      g_loci.back().countRc = Rc(rest);
    } else if (!g_loci.empty()) {
      Sample s;
      if (!std::strcmp(word, "line")) {
        s.type = GM_DXF_LINE;
        ReadNumbers(rest, s.v, 6);
      } else if (!std::strcmp(word, "arc")) {
        s.type = GM_DXF_ARC;
        double n[11];
        ReadNumbers(rest, n, 11);
        std::memcpy(s.v, n, sizeof(double) * 9);
        s.direction = static_cast<std::int32_t>(n[9]);
        s.plane = static_cast<std::int32_t>(n[10]);
      } else if (!std::strcmp(word, "point")) {
        s.type = GM_DXF_POINT;
        ReadNumbers(rest, s.v, 3);
      } else if (!std::strcmp(word, "other")) {
        s.type = static_cast<std::int32_t>(std::strtol(rest, nullptr, 0));
      } else if (!std::strcmp(word, "fail")) {
        char* end = nullptr;
        s.type = static_cast<std::int32_t>(std::strtol(rest, &end, 0));
        s.queryRc = Rc(end);
      } else if (!std::strcmp(word, "typefail")) {
        s.typeRc = Rc(rest);
      } else {
        continue;
      }
      g_loci.back().samples.push_back(s);
    }
  }
  std::fclose(f);
  if (openRc != 0) return openRc;
  g_open = true;
  ++g_opens;
  return 0;
}
#endif

#ifndef MVX_DXF_WITHOUT_QdCloseDXF
SCRIPTED_EXPORT std::int32_t QdCloseDXF(void) {
  if (g_open) ++g_closes;
  g_open = false;
  return 0;
}
#endif

#ifndef MVX_DXF_WITHOUT_QdGetLocusCount
SCRIPTED_EXPORT std::int32_t QdGetLocusCount(std::uint32_t* count) {
  if (!g_open) return kNotOpen;
  if (g_locusCountRc) return g_locusCountRc;
  *count = static_cast<std::uint32_t>(g_loci.size());
  return 0;
}
#endif

#ifndef MVX_DXF_WITHOUT_QdGetSampleCount
SCRIPTED_EXPORT std::int32_t QdGetSampleCount(std::uint32_t* count, std::uint32_t locus) {
  if (!g_open) return kNotOpen;
  if (locus < 1 || locus > g_loci.size()) return kBadSample;
  if (g_loci[locus - 1].countRc) return g_loci[locus - 1].countRc;
  *count = static_cast<std::uint32_t>(g_loci[locus - 1].samples.size());
  return 0;
}
#endif

#ifndef MVX_DXF_WITHOUT_QdGetType
SCRIPTED_EXPORT std::int32_t QdGetType(std::int32_t* type, std::int32_t drawing, std::uint32_t locus,
                                       std::uint32_t sample) {
  if (!g_open) return kNotOpen;
  const Sample* s = Find(locus, sample);
  if (!s || drawing != 0) return kBadSample;
  if (s->typeRc) return s->typeRc;
  *type = s->type;
  return 0;
}
#endif

SCRIPTED_EXPORT std::int32_t QdGetLine(double* sx, double* sy, double* sz, double* ex, double* ey, double* ez,
                                       double* extra, std::int32_t drawing, std::uint32_t locus,
                                       std::uint32_t sample) {
  if (!g_open) return kNotOpen;
  const Sample* s = Find(locus, sample);
  if (!s || drawing != 0 || s->type != GM_DXF_LINE) return kBadSample;
  if (s->queryRc) return s->queryRc;
  *sx = s->v[0], *sy = s->v[1], *sz = s->v[2], *ex = s->v[3], *ey = s->v[4], *ez = s->v[5];
  *extra = 0.0;
  return 0;
}

SCRIPTED_EXPORT std::int32_t QdGetArc(double* c1, double* c2, double* c3, double* extra1, double* sx, double* sy,
                                      double* sz, double* ex, double* ey, double* ez, std::int32_t* direction,
                                      double* extra2, double* extra3, std::int32_t* plane, std::int32_t drawing,
                                      std::uint32_t locus, std::uint32_t sample) {
  if (!g_open) return kNotOpen;
  const Sample* s = Find(locus, sample);
  if (!s || drawing != 0 || s->type != GM_DXF_ARC) return kBadSample;
  if (s->queryRc) return s->queryRc;
  *c1 = s->v[0], *c2 = s->v[1], *c3 = s->v[2];
  *sx = s->v[3], *sy = s->v[4], *sz = s->v[5], *ex = s->v[6], *ey = s->v[7], *ez = s->v[8];
  *direction = s->direction;
  *plane = s->plane;
  *extra1 = *extra2 = *extra3 = 0.0;
  return 0;
}

SCRIPTED_EXPORT std::int32_t QdGetMostValue(double*, double*, double*, double*, double*, double*) { return 0; }

SCRIPTED_EXPORT std::int32_t QdGetPoint(double* x, double* y, double* z, std::int32_t drawing, std::uint32_t locus,
                                        std::uint32_t sample) {
  if (!g_open) return kNotOpen;
  const Sample* s = Find(locus, sample);
  if (!s || drawing != 0 || s->type != GM_DXF_POINT) return kBadSample;
  if (s->queryRc) return s->queryRc;
  *x = s->v[0], *y = s->v[1], *z = s->v[2];
  return 0;
}
