// Cutter radius compensation: the mode and radius words, the look-ahead
// geometry of the block after the one that switches it on, and the
// corrections of a block's targets in the XY plane with the extra path
// segments at its corners.
#include <cmath>

#include "api/gcode/gm_geometry.h"
#include "api/gcode/gm_system.h"

namespace mvx::gcode {

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;
constexpr double kThreeHalfPi = 4.71238898038469;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kTol = 0.0005;

bool IsArc(GMCode c) {
  return c == code::G2 || c == code::G2_1 || c == code::G3 || c == code::G3_1 || c == code::G5;
}

bool IsZero(GMVec2 v) { return v.x == 0.0 && v.y == 0.0; }

// v at length `len`; a zero vector stays zero.
GMVec2 Scaled(GMVec2 v, double len) {
  const double n = std::hypot(v.x, v.y);
  if (n == 0.0) return {0.0, 0.0};
  return {v.x * len / n, v.y * len / n};
}

// The counter-clockwise angle from u to w, in [0, 2 pi).
double TurnAngle(GMVec2 u, GMVec2 w) {
  double a = std::atan2(w.y, w.x) - std::atan2(u.y, u.x);
  if (a < 0.0) a += kTwoPi;
  return a;
}

// The tool's side of the path: 1 left, -1 right, 0 none (radius 0).
int Side(std::uint8_t mode, double radius) {
  if (radius == 0.0 || (mode != 1 && mode != 2)) return 0;
  return ((mode == 1) == (radius > 0.0)) ? 1 : -1;
}

// The corner classes by the turn angle a and the side.
bool OuterUpTo90(int side, double a) {
  return side > 0 ? (a >= kThreeHalfPi && a < kTwoPi) : (a > 0.0 && a <= kHalfPi);
}
bool OuterBeyond90(int side, double a) {
  return side > 0 ? (a > kPi && a < kThreeHalfPi) : (a > kHalfPi && a < kPi);
}
bool Inner(int side, double a) {
  return side > 0 ? (a > kTol && a < kPi - kTol) : (a > kPi + kTol && a < kTwoPi - kTol);
}

GMVec2 At(const std::vector<double>& list) { return {list[0], list[1]}; }
void Put(std::vector<double>* list, GMVec2 p) {
  (*list)[0] = p.x;
  (*list)[1] = p.y;
}

// The tool's side and radius, and the block's directions scaled to it.
struct CompFrame {
  int side = 0;
  double r = 0.0;
  GMVec2 d1, d2;
  GMVec2 Off(GMVec2 p, GMVec2 v) const { return side > 0 ? GMOffsetLeft(p, v) : GMOffsetRight(p, v); }
};

MvxErrorCode TakeFrame(const CGMSystem& s, CompFrame* f) {
  if (s.m_plane != 0 || s.m_axisCount < 2) return MVX_ERR_GM_REF_PLANE_WRONG;
  const double radius = s.m_compRadius.load();
  f->side = Side(s.m_compMode, radius);
  f->r = std::fabs(radius);
  f->d1 = Scaled(At(s.m_compWork[GMW_START_DIR]), f->r);
  f->d2 = Scaled(At(s.m_compWork[GMW_END_DIR]), f->r);
  return MVX_SUCCESS;
}

}  // namespace

MvxErrorCode CGMSystem::ApplyCutterComp(const CGMCodeBlock& b) {
  const GMCode c = b.m_slots[kSlotRadiusComp];
  if (c == kGMNoCode) return MVX_SUCCESS;
  if (c == code::G40) {
    m_compMode = 0;
  } else {
    if (m_plane != 0) return MVX_ERR_GM_REF_PLANE_WRONG;
    if (m_compMode != 0) return MVX_ERR_GM_RADIUS_COMP_ALREADY_ON;
    if (IsArc(b.m_slots[kSlotMotion])) return MVX_ERR_GM_RADIUS_COMP_WITH_G2_G3;
    m_compMode = c == code::G41 ? 1 : c == code::G42 ? 2 : 3;
  }
  double radius = 0.0;
  if (b.m_D.present) {
    const double d = std::trunc(b.m_D.value);
    bool found = false;
    if (d >= -2147483648.0 && d <= 2147483647.0) {
      std::lock_guard<std::mutex> lock(m_tableLock);
      auto it = m_radii.find(static_cast<std::int32_t>(d));
      found = it != m_radii.end();
      if (found) radius = it->second;
    }
    if (!found && d != 0.0) return MVX_ERR_GM_INVALID_D_VALUE;
  }
  m_compRadius = radius;
  return MVX_SUCCESS;
}

// Where the block after a G41 or G42 block goes and how it starts, from
// its words read in the current distance mode.
MvxErrorCode CGMSystem::LookAheadGeometry() {
  auto& w = m_compWork;
  const std::vector<double>& target = w[GMW_BLOCK_TARGET];
  std::vector<double>& next = w[GMW_NEXT_TARGET];
  std::vector<double>& dir = w[GMW_NEXT_START_DIR];
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    next[i] = target[i];
    dir[i] = 0.0;
  }
  if (!m_nextBlockParsed) return MVX_SUCCESS;
  CGMCodeBlock& n = m_nextBlock;
  ScaleLengthWords(n);
  const bool g53 = n.m_slots[kSlotNonModal] == code::G53;
  for (std::uint32_t i = 0; i < m_axisCount && i < n.m_axisWords.size(); ++i) {
    if (!n.m_axisWords[i].present) continue;
    const double v = n.m_axisWords[i].value;
    next[i] = g53 ? v : (m_incremental ? v + target[i] : v + m_offsetPos[i]);
  }
  const GMCode c = n.m_slots[kSlotMotion];
  if (c == code::G1) {
    for (std::uint32_t i = 0; i < m_axisCount; ++i) dir[i] = next[i] - target[i];
    return MVX_SUCCESS;
  }
  if (!IsArc(c)) return MVX_SUCCESS;
  std::uint32_t a = 0, bb = 1;
  GMPlaneAxes(m_plane, &a, &bb);
  if (bb >= m_axisCount) return MVX_ERR_GM_AXIS_COUNT_IN_ARC_WRONG;
  const GMVec2 S = {target[a], target[bb]}, E = {next[a], next[bb]};
  std::vector<double> centre(m_axisCount, 0.0);
  if (n.m_R.present) {
    const bool same = m_robotMode ? (std::fabs(S.x - E.x) <= 0.01 && std::fabs(S.y - E.y) <= 0.01)
                                  : (S.x == E.x && S.y == E.y);
    if (same) return MVX_ERR_GM_START_POS_EQUALS_END_POS;
    const MvxErrorCode rc = GMCenterFromRadius(n.m_R.value, S.x, S.y, E.x, E.y, c, &centre[a], &centre[bb]);
    if (rc != MVX_SUCCESS) return rc;
  } else {
    for (std::uint32_t i : {a, bb}) {
      if (i < n.m_centreWords.size() && n.m_centreWords[i].present) {
        centre[i] = n.m_centreWords[i].value + (m_incremental ? target[i] : m_offsetPos[i]);
      }
    }
  }
  bool ccw = c == code::G3 || c == code::G3_1;
  if (c == code::G5) {
    std::int32_t d = 0;
    const MvxErrorCode rc = GMArcDirection3P(target, centre, next, m_axisCount, m_plane, &d);
    if (rc != MVX_SUCCESS) return rc;
    ccw = d == 1;
  }
  const GMVec2 r = {S.x - centre[a], S.y - centre[bb]};
  const GMVec2 t = ccw ? GMRotateCcw90(r) : GMRotateCw90(r);
  dir[a] = t.x;
  dir[bb] = t.y;
  return MVX_SUCCESS;
}

// One extra straight segment of a corner: to `point` (machine positions
// before the tool length, which it gets as the block's targets do).
MvxErrorCode CGMSystem::AddCompLine(const std::vector<double>& point) {
  std::vector<double> t = point;
  ApplyToolLength(&t);
  return m_robotMode ? AddRobotLinePath(t) : AddGroupLinePath(t);
}

MvxErrorCode CGMSystem::CompStartTarget(std::vector<double>* targets) {
  CompFrame f;
  const MvxErrorCode taken = TakeFrame(*this, &f);
  if (taken != MVX_SUCCESS || f.side == 0) return taken;
  const int side = f.side;
  const auto& w = m_compWork;
  const GMVec2 d1 = f.d1, d2 = f.d2;
  const GMVec2 n = Scaled(At(w[GMW_NEXT_START_DIR]), f.r);
  const GMVec2 p1 = f.Off(At(w[GMW_BLOCK_START]), d1), p2 = f.Off(At(w[GMW_BLOCK_TARGET]), d2);
  const GMVec2 p3 = f.Off(At(w[GMW_BLOCK_TARGET]), n);
  if (IsZero(d2)) {
    // No motion in the plane: straight to the compensated start of the
    // next block, if it moves.
    if (!IsZero(n)) Put(targets, p3);
    return MVX_SUCCESS;
  }
  if (IsZero(n)) {
    Put(targets, p2);
    return MVX_SUCCESS;
  }
  const double a = TurnAngle(d1, n);
  if (OuterUpTo90(side, a) || OuterBeyond90(side, a)) {
    Put(targets, p2);
  } else if (Inner(side, a)) {
    // An inner corner: where the offset lines of both blocks meet.
    GMVec2 meet;
    if (GMLineIntersect(p2, d2, p3, n, &meet) != 0) return MVX_ERR_GM_LINE_PARALLEL;
    Put(targets, meet);
  } else if (a < kTol || std::fabs(a - kPi) < kTol) {
    // Straight on or reversing: first sideways to the offset start. The
    // other axes stay where the block starts.
    std::vector<double> point = w[GMW_BLOCK_START];
    Put(&point, p1);
    const MvxErrorCode rc = AddCompLine(point);
    if (rc != MVX_SUCCESS) return rc;
    Put(targets, p2);
  }
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::CompCornerTarget(std::vector<double>* targets) {
  CompFrame f;
  const MvxErrorCode taken = TakeFrame(*this, &f);
  if (taken != MVX_SUCCESS || f.side == 0) return taken;
  const int side = f.side;
  const auto& w = m_compWork;
  const GMVec2 d1 = f.d1;
  const GMVec2 pd = Scaled(At(w[GMW_PREV_END_DIR]), f.r);
  const GMVec2 prev = At(w[GMW_PREV_TARGET]), start = At(w[GMW_BLOCK_START]);
  const GMVec2 q0 = f.Off(prev, pd), q1 = f.Off(start, d1), q2 = f.Off(At(w[GMW_BLOCK_TARGET]), f.d2);
  const double a = TurnAngle(pd, d1);
  // The extra segments keep the other axes where the previous block ended.
  std::vector<double> point = w[GMW_PREV_TARGET];
  auto add = [&](GMVec2 p) {
    Put(&point, p);
    return AddCompLine(point);
  };
  MvxErrorCode rc = MVX_SUCCESS;
  GMVec2 meet;
  if (OuterUpTo90(side, a)) {
    // The offset lines extended to their meeting point.
    if (GMLineIntersect(q0, pd, q1, d1, &meet) == 0) rc = add(meet);
    if (rc == MVX_SUCCESS) rc = add(q1);
  } else if (OuterBeyond90(side, a)) {
    // The corner cut off where each offset line crosses the other block's
    // programmed line; a crossing that does not exist is left out.
    if (GMLineIntersect(q0, pd, start, d1, &meet) == 0) rc = add(meet);
    if (rc == MVX_SUCCESS && GMLineIntersect(prev, pd, q1, d1, &meet) == 0) rc = add(meet);
    if (rc == MVX_SUCCESS) rc = add(q1);
  } else if (Inner(side, a)) {
    if (!IsZero(pd)) return MVX_ERR_GM_MODEL_WILL_OVERCUT;
  } else if (std::fabs(a) < kTol || std::fabs(a - kTwoPi) < kTol || std::fabs(a - kPi) < kTol) {
    rc = add(q1);
  } else {
    return MVX_SUCCESS;
  }
  if (rc != MVX_SUCCESS) return rc;
  Put(targets, q2);
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::CompG421Target(std::vector<double>* targets) {
  CompFrame f;
  const MvxErrorCode taken = TakeFrame(*this, &f);
  const double r = f.r;
  if (taken != MVX_SUCCESS || r == 0.0) return taken;
  const auto& w = m_compWork;
  GMVec2 pd = At(w[GMW_PREV_END_DIR]);
  if (IsZero(pd)) pd = {0.0, r};
  pd = Scaled(pd, r);
  const GMVec2 d1 = f.d1, d2 = f.d2;
  const double a = TurnAngle(pd, d1);
  const GMVec2 prev = At(w[GMW_PREV_TARGET]), corner = At(w[GMW_BLOCK_START]);
  std::vector<double> point = w[GMW_PREV_TARGET];
  Put(&point, {prev.x + pd.x, prev.y + pd.y});
  MvxErrorCode rc = AddCompLine(point);
  if (rc != MVX_SUCCESS) return rc;
  // Swung around the corner point, the short way; straight on there is no
  // corner to swing round (the arc would start where it ends).
  if (a < kTol || kTwoPi - a < kTol) {
    const GMVec2 t = At(w[GMW_BLOCK_TARGET]);
    Put(targets, {t.x + d2.x, t.y + d2.y});
    return MVX_SUCCESS;
  }
  std::vector<double> centre(m_axisCount, 0.0);
  Put(&centre, corner);
  Put(&point, {corner.x + d1.x, corner.y + d1.y});
  ApplyToolLength(&point);
  const int dir = a < kPi ? 1 : 0;
  const GMCode as = dir ? code::G3 : code::G2;
  rc = m_robotMode ? AddRobotArcPath(centre, point, dir, as) : AddGroupArcPath(centre, point, dir, as);
  if (rc != MVX_SUCCESS) return rc;
  const GMVec2 t = At(w[GMW_BLOCK_TARGET]);
  Put(targets, {t.x + d2.x, t.y + d2.y});
  return MVX_SUCCESS;
}

// A tool inside an arc whose radius it cannot fit in.
MvxErrorCode CGMSystem::CheckArcOvercut(const CGMCodeBlock& b) {
  const int side = Side(m_compMode, m_compRadius.load());
  if (side == 0) return MVX_SUCCESS;
  const GMCode c = m_execCode;
  const bool ccw = c == code::G3 || c == code::G3_1;
  if (!((ccw && side > 0) || (!ccw && side < 0))) return MVX_SUCCESS;
  std::uint32_t a = 0, bb = 1;
  GMPlaneAxes(m_plane, &a, &bb);
  const auto& w = m_compWork;
  double arcRadius = 0.0;
  if (b.m_R.present) {
    arcRadius = std::fabs(b.m_R.value);
  } else {
    double cx = m_centres[a], cy = m_centres[bb];
    if (c == code::G2_1 || c == code::G3_1 || c == code::G5) {
      // The centre list holds the middle point of a three-point arc.
      const MvxErrorCode rc =
          GMCircleCentre3P(w[GMW_BLOCK_START], m_centres, w[GMW_BLOCK_TARGET], m_axisCount, m_plane, &cx, &cy);
      if (rc != MVX_SUCCESS) return rc;
    }
    arcRadius = std::hypot(w[GMW_BLOCK_TARGET][a] - cx, w[GMW_BLOCK_TARGET][bb] - cy);
  }
  return std::fabs(m_compRadius.load()) >= arcRadius ? MVX_ERR_GM_MODEL_WILL_OVERCUT : MVX_SUCCESS;
}

}  // namespace mvx::gcode
