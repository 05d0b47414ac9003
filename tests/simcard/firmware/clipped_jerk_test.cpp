// S-curve arcs, helices, spatial arcs and path segments on steep rates over
// small spans at low percentages: their jerks do not fit the 32-bit word,
// and the words the driver plans carry the largest jerk instead (a merged
// segment's stop jerk, truncated out of range, the word's integer
// indefinite). Tick by tick, every member keeps within the rates and the
// jerk in force, stays on its curve, never steps back, and the motion ends
// on its target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "arc_geometry.h"
#include "member_shape.h"
#include "path_card.h"
#include "path_geometry.h"

namespace grouptest {
namespace {

constexpr std::uint32_t kOk = MVX_SUCCESS;

// The rates of the rows: a line at 1 % on the first of them rose at the
// clipped jerk for its whole length and dropped 195,400 pulses/s in a cycle.
constexpr SCurveSet kOnePercent{1.0f, {11401, 254466, 13048892, 23070450}};
constexpr SCurveSet kOnePercentFromRest{1.0f, {0, 254466, 13048892, 23070450}};
constexpr SCurveSet kTwoPercentDecelOnly{2.0f, {5000, 120000, 1500000, 20000000}};
constexpr SCurveSet kTwoPercentAccelOnly{2.0f, {5000, 120000, 20000000, 1500000}};
constexpr SCurveSet kOnePercentSteep{1.0f, {50000, 400000, 30000000, 30000000}};

std::vector<int> Members(int n) {
  std::vector<int> axes;
  for (int a = 0; a < n; ++a) axes.push_back(a);
  return axes;
}

// Forms group 0 of members 0 to n - 1 with the row's percentage.
void FormWith(GroupCard& c, int n, float pct) {
  c.Form(0, Members(n));
  ASSERT_EQ(c.SetParam(FWP_GP_JERK_PERCENT, 0, static_cast<std::uint32_t>(pct)), kOk);
}

// ---- Arcs, helices and spatial arcs moved on their own ----

struct SingleCase {
  const char* name;
  std::uint8_t code;
  SCurveSet set;
  Planar plane;       // the plane arc of a planar code
  Spatial space;      // the arc of a spatial code
  std::int32_t lift;  // a helix's third member's distance
};

bool IsSpatial(std::uint8_t code) { return code == GPCMD_MOVE_3D_ARC || code == GPCMD_MOVE_3D_ARC_V; }
bool IsHelix(std::uint8_t code) { return code == GPCMD_MOVE_HELIX || code == GPCMD_MOVE_HELIX_Y; }

GroupCommandRecord SingleArc(const SingleCase& k) {
  if (IsSpatial(k.code)) return Arc3DCmd(k.code, k.space);
  GroupCommandRecord c = ArcCmd(k.code, k.plane, 0, 1, IsHelix(k.code) ? 3 : 2);
  if (IsHelix(k.code)) {
    c.end[2] = k.lift;
    c.ratio[2] = static_cast<float>(k.lift / static_cast<double>(c.path_length));
  }
  return c;
}

// Where the members stand at path position s.
void IdealPoint(const SingleCase& k, const GroupCommandRecord& c, double s, double out[3]) {
  if (IsSpatial(k.code)) {
    IdealSpace(k.space, s, out);
    return;
  }
  IdealPlane(k.plane, s, out[0], out[1]);
  out[2] = IsHelix(k.code) ? static_cast<double>(c.ratio[2]) * s : 0.0;
}

double RadiusOf(const SingleCase& k) {
  const double* c = k.space.centre;
  return IsSpatial(k.code) ? std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) : Radius(k.plane);
}

class ClippedJerkArc : public ::testing::TestWithParam<SingleCase> {};

TEST_P(ClippedJerkArc, BrakesInTimeWithinItsRatesOnItsCurveAndEndsOnTheTarget) {
  const SingleCase& k = GetParam();
  GroupCard c(kAA);
  FormWith(c, 3, k.set.pct);
  if (HasFatalFailure()) return;
  const GroupCommandRecord arc = SingleArc(k);
  const AxisCommandRecord words = MoveWords(k.set, arc.path_length);
  ASSERT_EQ(std::max(words.speed.acceleration, words.speed.deceleration), INT32_MAX);
  MemberShapeWatch w(c, 0, Members(3));
  double off = 0.0;
  c.PostGroup(0, arc, words);
  ASSERT_TRUE(w.RunToRest(BoundsOf(k.set, INT32_MAX, 1.0 / RadiusOf(k)), [&] {
    double ideal[3];
    IdealPoint(k, arc, c.Record(0).channel[0].exact_position, ideal);
    for (int m = 0; m < 3; ++m) off = std::max(off, std::fabs(c.Position(m) - ideal[m]));
  }));
  EXPECT_EQ(c.GroupError(0), kOk);
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  for (int m = 0; m < 3; ++m) EXPECT_EQ(c.Position(m), arc.end[m]) << m;
  EXPECT_LT(off, 1.5);
  ExpectWithinBounds(w);
}

// Arcs of radius 100,000 over 10,000 to 15,000 pulses, whose members keep
// their way: both jerks clipped or one, from rest and from a start velocity.
// (On the card before, the rows of 1 % rose at the clipped jerk over the
// whole arc and dropped up to 171,400 pulses/s in a cycle at its end; the
// other rows had room and keep it.)
INSTANTIATE_TEST_SUITE_P(
    Arcs, ClippedJerkArc,
    ::testing::Values(
        SingleCase{"ByCentreOnePercent", GPCMD_MOVE_ARC, kOnePercent, {60000, 80000, 0.147, 0}, {}, 0},
        SingleCase{"ByAngleOnePercentFromRest", GPCMD_MOVE_ARC_W, kOnePercentFromRest, {-80000, 60000, 0.13, 1}, {}, 0},
        SingleCase{"ByCentreDecelOnly", GPCMD_MOVE_ARC, kTwoPercentDecelOnly, {60000, 80000, 0.1, 0}, {}, 0},
        SingleCase{"HelixOnePercentFromRest", GPCMD_MOVE_HELIX, kOnePercentFromRest, {60000, 80000, 0.15, 0}, {}, 4000},
        SingleCase{"HelixOnePercent", GPCMD_MOVE_HELIX_Y, kOnePercent, {-80000, 60000, 0.147, 1}, {}, -3000},
        SingleCase{
            "SpatialOnePercent", GPCMD_MOVE_3D_ARC, kOnePercent, {}, {{60000, 80000, 0}, {0.8, -0.6, 0}, 0.147}, 0},
        SingleCase{"SpatialAccelOnly",
                   GPCMD_MOVE_3D_ARC_V,
                   kTwoPercentAccelOnly,
                   {},
                   {{0, 60000, 80000}, {0, 0.8, -0.6}, 0.12},
                   0}),
    [](const ::testing::TestParamInfo<SingleCase>& i) { return std::string(i.param.name); });

// ---- Path segments ----

// A segment of a path: a line, or an arc (its start tangent to where the
// path goes at its start, so the path turns without a corner).
struct Piece {
  std::vector<std::int32_t> line;  // empty for an arc
  Planar arc;
};

struct PathCase {
  const char* name;
  SCurveSet set;
  std::uint8_t blend;  // the driver's blend mode of every segment after the first
  std::vector<Piece> pieces;
};

GroupCommandRecord PieceCmd(const Piece& p, std::uint8_t mode) {
  if (p.line.empty()) {
    GroupCommandRecord c = ArcCmd(GPCMD_MOVE_ARC, p.arc, 0, 1, 2);
    c.segment_kind = c.code;
    c.code = GPCMD_ADD_PATH;
    c.sub_mode = mode;
    return c;
  }
  return Seg(p.line, mode);
}

// The path as a chain of points (its arcs in steps of 100 pulses) and its end.
std::vector<Point> Chain(const std::vector<Piece>& pieces) {
  std::vector<Point> chain{Point{}};
  for (const Piece& p : pieces) {
    const Point from = chain.back();
    if (!p.line.empty()) {
      chain.push_back(Add(from, {static_cast<double>(p.line[0]), static_cast<double>(p.line[1]), 0.0}));
      continue;
    }
    const GroupCommandRecord c = PieceCmd(p, 0);
    for (double s = 100.0; s < c.path_length; s += 100.0) {
      Point at{};
      IdealPlane(p.arc, s, at[0], at[1]);
      chain.push_back(Add(from, at));
    }
    chain.push_back(Add(from, {static_cast<double>(c.end[0]), static_cast<double>(c.end[1]), 0.0}));
  }
  return chain;
}

double DistanceToChain(const Point& x, const std::vector<Point>& chain) {
  double off = 1e18;
  for (std::size_t i = 1; i < chain.size(); ++i)
    off = std::min(off, DistanceToSegment(x, chain[i - 1], Sub(chain[i], chain[i - 1])));
  return off;
}

double SharpestBend(const std::vector<Piece>& pieces) {
  double bend = 0.0;
  for (const Piece& p : pieces) {
    if (p.line.empty()) bend = std::max(bend, 1.0 / Radius(p.arc));
  }
  return bend;
}

class ClippedJerkPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ClippedJerkPath, EverySegmentWithinItsRatesOnThePathAndTheRunEndsOnTheTarget) {
  const PathCase& k = GetParam();
  PathCard c;
  FormWith(c, 2, k.set.pct);
  if (HasFatalFailure()) return;
  std::vector<GroupCommandRecord> segments;
  std::vector<std::uint32_t> lengths;
  for (std::size_t i = 0; i < k.pieces.size(); ++i) {
    segments.push_back(PieceCmd(k.pieces[i], i == 0 ? tessa::kBlendMerge : k.blend));
    lengths.push_back(segments.back().path_length);
  }
  std::vector<AxisCommandRecord> words;
  const bool ended = PathWords(k.set, lengths, k.blend, words);
  bool clipped = false;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    clipped = clipped || words[i].speed.acceleration == INT32_MAX || words[i].speed.deceleration < 0;
    c.Queue(0, segments[i], words[i]);
  }
  ASSERT_TRUE(clipped) << "a jerk word of the path is at its ceiling or beyond it";
  if (ended) c.Queue(0, Kind(GPCMD_SPEED_ENTRY), words.back());
  const std::vector<Point> chain = Chain(k.pieces);
  MemberShapeWatch w(c, 0, Members(2));
  double off = 0.0;
  c.PostGroup(0, GroupCmd(GPCMD_MOVE_PATH));
  ASSERT_TRUE(w.RunToRest(BoundsOf(k.set, INT32_MAX, SharpestBend(k.pieces)), [&] {
    off = std::max(
        off, DistanceToChain({static_cast<double>(c.Position(0)), static_cast<double>(c.Position(1)), 0.0}, chain));
  }));
  EXPECT_EQ(c.GroupError(0), kOk);
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
  EXPECT_EQ(c.Position(0), static_cast<std::int32_t>(chain.back()[0]));
  EXPECT_EQ(c.Position(1), static_cast<std::int32_t>(chain.back()[1]));
  EXPECT_LT(off, 1.5);
  ExpectWithinBounds(w);
}

// Lines along one way and a tangent arc of radius 100,000, merged (each
// segment stops at its end) or blended, with the words the driver plans:
// where the stop's jerk of a merged segment does not fit, its word is the
// integer indefinite; where it does not fit for the path's end, the driver
// refuses the end segment and the last segment stops on its own. (On the
// card before, the merged rows braked up to 2.5 times their peak rate with
// the deceleration jumping in a cycle, and a short segment rose at the
// clipped jerk to its end and dropped 30,800 pulses/s in a cycle onto the
// next; the blended rows kept their rates.)
const std::vector<std::int32_t> kLineA{12000, 9000};
const std::vector<std::int32_t> kLineB{8000, 6000};
const std::vector<std::int32_t> kLineC{16000, 12000};
const std::vector<std::int32_t> kShortLine{1600, 1200};
const std::vector<std::int32_t> kShorterLine{800, 600};
const std::vector<std::int32_t> kLongLine{24000, 18000};
const Planar kTangentArc{60000, -80000, 0.12, 0};

INSTANTIATE_TEST_SUITE_P(
    Paths, ClippedJerkPath,
    ::testing::Values(
        PathCase{"MergedLinesOnePercent", kOnePercent, tessa::kBlendMerge, {{kLineA, {}}, {kLineB, {}}, {kLineC, {}}}},
        PathCase{"MergedLinesDecelOnly",
                 kTwoPercentDecelOnly,
                 tessa::kBlendMerge,
                 {{kLineA, {}}, {kLineB, {}}, {kLineC, {}}}},
        PathCase{"MergedLineAndArcOnePercent", kOnePercent, tessa::kBlendMerge, {{kLineA, {}}, {{}, kTangentArc}}},
        PathCase{"MergedLinesAndArcAccelOnly",
                 kTwoPercentAccelOnly,
                 tessa::kBlendMerge,
                 {{kLineB, {}}, {kLineC, {}}, {{}, kTangentArc}}},
        PathCase{"MergedShortAndLongLinesOnePercent",
                 kOnePercent,
                 tessa::kBlendMerge,
                 {{kShortLine, {}}, {kLineC, {}}, {kShorterLine, {}}, {kLongLine, {}}}},
        PathCase{"MergedLinesSteepFromAStartVelocity",
                 kOnePercentSteep,
                 tessa::kBlendMerge,
                 {{kLineA, {}}, {kLineB, {}}, {kLineC, {}}}},
        PathCase{"BlendedLinesOnePercent", kOnePercent, tessa::kBlendNone, {{kLineA, {}}, {kLineB, {}}, {kLineC, {}}}},
        PathCase{"BlendedLineAndArcAccelOnly",
                 kTwoPercentAccelOnly,
                 tessa::kBlendNone,
                 {{kLineA, {}}, {kLineC, {}}, {{}, kTangentArc}}}),
    [](const ::testing::TestParamInfo<PathCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace grouptest
