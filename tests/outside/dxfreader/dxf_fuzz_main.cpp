// Bounded fuzz run of the DXF reader stand-in: the drawings of
// tests/data/dxf and a few more as seeds, mutated from a fixed seed pair by
// pair (values, codes, whole pairs, entity names) and byte by byte, within
// a count and a time budget. Each input is read as the reader's open reads
// a file, chained with and without a tolerance, and its loci checked: every
// entity in exactly one locus, each sample starting within the tolerance of
// the one before, every number finite. Built with AddressSanitizer and
// UndefinedBehaviorSanitizer, so a fault stops the program.
//
//   outside_dxfreader_fuzz [--iterations N] [--seconds S] [--seed X] [--write-seeds DIR]
// (tests/support/fuzz_run.h)
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "outside/dxfreader/dxf_drawing.h"
#include "tests/support/fuzz_run.h"

namespace {

using namespace krvdxf;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "dxf fuzz: %s\n", what);
  std::abort();
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

double Distance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

void Check(const std::vector<Entity>& entities, double tolerance, bool chain) {
  const std::vector<Locus> loci = ChainLoci(entities, tolerance, chain);
  std::vector<int> seen(entities.size(), 0);
  for (const Locus& l : loci) {
    if (l.empty()) Fail("an empty locus");
    for (std::size_t k = 0; k < l.size(); ++k) {
      if (l[k].entity >= entities.size()) Fail("a sample beyond the entities");
      ++seen[l[k].entity];
      const Entity w = Walked(entities[l[k].entity], l[k].reversed);
      if (!Finite(w.start) || !Finite(w.end) || !Finite(w.centre) || !std::isfinite(w.radius)) Fail("a number that is not finite");
      if (w.kind == Kind::kArc && !(w.radius > 0.0)) Fail("an arc without a radius");
      if (k > 0) {
        if (!chain) Fail("an unchained locus of two samples");
        const Entity p = Walked(entities[l[k - 1].entity], l[k - 1].reversed);
        if (w.kind == Kind::kPoint || p.kind == Kind::kPoint) Fail("a chained point");
        if (!(Distance(p.end, w.start) <= tolerance * (1.0 + 1e-9))) Fail("a sample that does not start at the end before it");
      }
    }
  }
  for (int s : seen) {
    if (s != 1) Fail("an entity not in exactly one locus");
  }
  const Extents x = ExtentsOf(entities);
  if (!entities.empty() && (!Finite(x.min) || !Finite(x.max))) Fail("extents that are not finite");
}

void Run(const std::string& input) {
  std::vector<Entity> entities;
  const std::int32_t rc = ReadEntities(input, &entities);
  if (rc != kOk && rc != kNotParsed) Fail("an answer that no rule gives");
  if (rc != kOk && !entities.empty()) Fail("entities from a refused file");
  Check(entities, 1e-6, true);
  Check(entities, 0.5, true);
  Check(entities, 1e-6, false);
}

std::string Pairs(std::initializer_list<const char*> items) {
  std::string s;
  for (const char* i : items) s += std::string(i) + "\n";
  return s;
}

std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  for (const auto& f : std::filesystem::directory_iterator(MVX_DXF_DATA_DIR)) {
    std::ifstream in(f.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string head = Pairs({"0", "SECTION", "2", "ENTITIES"});
  const std::string tail = Pairs({"0", "ENDSEC", "0", "EOF"});
  // Polylines whose counts and vertex codes disagree, meshes, 3-D, open
  // and closed, bulges of every sign and size, an ellipse, a spline and a
  // hatch (skipped entities), values that are no numbers.
  seeds.push_back(head + Pairs({"0", "LWPOLYLINE", "90", "2", "70", "1", "42", "1", "10", "0", "20", "0", "42", "-3",
                                "10", "5", "20", "5", "10", "9", "20", "1", "42", "1e300"}) + tail);
  seeds.push_back(head + Pairs({"0", "LWPOLYLINE", "90", "100000", "10", "1", "20", "1"}) + tail);
  seeds.push_back(head + Pairs({"0", "LWPOLYLINE", "90", "-4", "10", "1", "42", "0.5", "20", "2", "10", "1", "20", "2"}) + tail);
  seeds.push_back(head + Pairs({"0", "POLYLINE", "66", "1", "70", "8", "0", "VERTEX", "10", "1", "20", "2", "30", "3",
                                "0", "VERTEX", "10", "4", "20", "5", "30", "6", "0", "SEQEND"}) + tail);
  seeds.push_back(head + Pairs({"0", "POLYLINE", "70", "16", "0", "VERTEX", "10", "1", "0", "SEQEND", "0", "VERTEX",
                                "10", "2", "0", "VERTEX"}) + tail);
  seeds.push_back(head + Pairs({"0", "ARC", "10", "nan", "20", "1e999", "40", "-1", "50", "inf", "51", "1",
                                "230", "-1", "0", "CIRCLE", "40", "0", "210", "1", "230", "0", "0", "POINT", "10", "x"}) + tail);
  seeds.push_back(head + Pairs({"0", "ELLIPSE", "10", "0", "11", "1", "40", "0.5", "0", "SPLINE", "70", "8", "71",
                                "3", "72", "8", "73", "4", "40", "0", "40", "1", "10", "0", "20", "0", "0", "HATCH",
                                "91", "1", "92", "1", "93", "2", "72", "1", "10", "0", "11", "1"}) + tail);
  seeds.push_back(Pairs({"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1027", "0", "ENDSEC", "0", "SECTION",
                         "2", "BLOCKS", "0", "BLOCK", "2", "B", "0", "LINE", "10", "0", "11", "1", "0", "ENDBLK", "0",
                         "ENDSEC"}) + head + Pairs({"0", "INSERT", "2", "B", "0", "LINE", "10", "1", "11", "2"}) + tail);
  return seeds;
}

const char* const kCodes[] = {"0", "2", "8", "10", "20", "30", "11", "21", "31", "38", "40", "41", "42", "50",
                              "51", "66", "70", "71", "72", "73", "90", "91", "92", "93", "210", "220", "230",
                              "999", "1001", "1040", "-1", "100", "102", "5"};
const char* const kValues[] = {"LINE", "ARC", "CIRCLE", "POINT", "LWPOLYLINE", "POLYLINE", "VERTEX", "SEQEND",
                               "SECTION", "ENDSEC", "ENTITIES", "BLOCKS", "BLOCK", "ENDBLK", "HATCH", "SPLINE",
                               "TEXT", "MTEXT", "INSERT", "DIMENSION", "LEADER", "EOF", "0", "1", "-1", "0.5",
                               "1e308", "-1e308", "1e-320", "nan", "inf", "", " ", "2147483647", "-2147483648",
                               "4294967296", "360", "-720", "1,5", "{ACAD_REACTORS", "}"};

std::string Value(std::mt19937_64& rng) {
  switch (rng() % 4) {
    case 0: return kValues[rng() % (sizeof kValues / sizeof kValues[0])];
    case 1: return std::to_string(static_cast<std::int64_t>(rng() % 2001) - 1000);
    case 2: return std::to_string(std::ldexp(static_cast<double>(rng() % 100000) - 50000.0, static_cast<int>(rng() % 40) - 20));
    default: return std::to_string(static_cast<std::int64_t>(rng()));
  }
}

// Line pairs of a seed, mutated; sometimes also a few bytes.
std::string Mutate(std::mt19937_64& rng, const std::vector<std::string>& seeds) {
  const std::string& seed = seeds[rng() % seeds.size()];
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= seed.size();) {
    const std::size_t nl = seed.find('\n', at);
    if (nl == std::string::npos) {
      if (at < seed.size()) lines.push_back(seed.substr(at));
      break;
    }
    lines.push_back(seed.substr(at, nl - at));
    at = nl + 1;
  }
  // Keep the final "0 / EOF" most of the time, so that most inputs are read.
  const bool keepEnd = rng() % 8 != 0 && lines.size() >= 2;
  std::vector<std::string> end;
  if (keepEnd) {
    end.assign(lines.end() - 2, lines.end());
    lines.resize(lines.size() - 2);
  }
  const int steps = 1 + static_cast<int>(rng() % 8);
  for (int k = 0; k < steps; ++k) {
    const std::size_t pairs = lines.size() / 2;
    const std::size_t p = pairs ? (rng() % pairs) * 2 : 0;
    switch (rng() % 7) {
      case 0:  // another value
        if (pairs) lines[p + 1] = Value(rng);
        break;
      case 1:  // another code
        if (pairs) lines[p] = kCodes[rng() % (sizeof kCodes / sizeof kCodes[0])];
        break;
      case 2:  // a pair removed
        if (pairs) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(p), lines.begin() + static_cast<std::ptrdiff_t>(p) + 2);
        break;
      case 3:  // a run of pairs repeated
        if (pairs) {
          const std::size_t n = 2 * (1 + rng() % 6);
          const std::size_t last = std::min(lines.size(), p + n);
          std::vector<std::string> run(lines.begin() + static_cast<std::ptrdiff_t>(p), lines.begin() + static_cast<std::ptrdiff_t>(last));
          lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(p), run.begin(), run.end());
        }
        break;
      case 4:  // a new pair
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(p),
                     {kCodes[rng() % (sizeof kCodes / sizeof kCodes[0])], Value(rng)});
        break;
      case 5:  // two pairs exchanged
        if (pairs > 1) {
          const std::size_t q = (rng() % pairs) * 2;
          std::swap(lines[p], lines[q]);
          std::swap(lines[p + 1], lines[q + 1]);
        }
        break;
      default:  // a very long value
        if (pairs) lines[p + 1] = std::string(500 + rng() % 3000, static_cast<char>('0' + rng() % 10));
        break;
    }
  }
  lines.insert(lines.end(), end.begin(), end.end());
  std::string s;
  for (const std::string& l : lines) s += l + (rng() % 16 == 0 ? "\r\n" : "\n");
  if (rng() % 6 == 0 && !s.empty()) {
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) s[rng() % s.size()] = static_cast<char>(rng());
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  return mvxtest::RunBoundedFuzz(argc, argv, {300000, 0x647866ull, "drawings"}, Seeds(), Mutate, Run);
}
