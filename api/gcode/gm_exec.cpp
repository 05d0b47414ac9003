// Motion block execution: the modal words of a block, the code it executes,
// its geometry (targets, arc centre, directions), its direct motion or its
// entry of the blended path, and the program positions afterwards.
#include <bit>
#include <cmath>

#include "api/gcode/gm_geometry.h"
#include "api/gcode/gm_system.h"

namespace mvx::gcode {

namespace {

bool IsArc(GMCode c) {
  return c == code::G2 || c == code::G2_1 || c == code::G3 || c == code::G3_1 || c == code::G5;
}

}  // namespace

GMCheckView CGMSystem::CheckView() const {
  GMCheckView v;
  v.m_axisCount = m_axisCount;
  v.m_robotMode = static_cast<std::uint8_t>(m_robotMode);
  v.m_blending = m_blending;
  v.m_modalMotion = m_modalMotion;
  v.m_lastMotionWord = m_lastMotionWord;
  v.m_labels = &m_job.labels;
  v.m_macros = &m_macros;
  return v;
}

MvxErrorCode CGMSystem::CheckRunBlock(CGMCodeBlock& b) {
  GMCheckView v = CheckView();
  const MvxErrorCode rc = CheckBlock(v, b);
  m_lastMotionWord = v.m_lastMotionWord;
  return rc;
}

GMCode CGMSystem::SelectExecCode(const CGMCodeBlock& b) const { return mvx::gcode::SelectExecCode(CheckView(), b); }

std::uint32_t CGMSystem::BlockAxisMask(const CGMCodeBlock& b, GMCode c) const {
  return mvx::gcode::BlockAxisMask(CheckView(), b, c);
}

namespace {

constexpr double kInch = 25.4;

void ScaleWord(GMWord<double>* w) {
  if (w->present) w->value *= kInch;
}

}  // namespace

// Positions stay in device units whatever the unit word: under G20 the
// block's lengths (axis and centre words, R, the values of G10 and G92)
// and its feeds are converted as they are read. Axis words that are no
// lengths keep their numbers: a dwell's time, home modes, directions,
// the tangent vector, gear ratios and options, stop kinds.
void CGMSystem::ApplyUnits(CGMCodeBlock& b) {
  if (b.m_slots[kSlotUnits] == code::G20) m_metric = 0;
  if (b.m_slots[kSlotUnits] == code::G21) m_metric = 1;
  ScaleLengthWords(b);
}

void CGMSystem::ScaleLengthWords(CGMCodeBlock& b) const {
  if (m_metric) return;
  const GMCode nonModal = b.m_slots[kSlotNonModal], sim = b.m_slots[kSlotSimStart];
  const bool lengths = nonModal != code::G4 && nonModal != code::G27 && b.m_slots[kSlotTangent] == kGMNoCode &&
                       b.m_slots[kSlotGear] == kGMNoCode && (sim == kGMNoCode || sim == code::SSPND);
  if (lengths) {
    for (auto& w : b.m_axisWords) ScaleWord(&w);
    for (auto& w : b.m_centreWords) ScaleWord(&w);
  }
  for (GMWord<double>* w : {&b.m_R, &b.m_F, &b.m_HF, &b.m_LF}) ScaleWord(w);
}

void CGMSystem::TakeWorkSystem(std::uint32_t system) {
  m_workSystem = static_cast<std::int32_t>(system);
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    m_programPos[i] += m_offsetPos[i];
    m_offsetPos[i] = WorkOffset(system, i);
    m_programPos[i] -= m_offsetPos[i];
  }
}

MvxErrorCode CGMSystem::ApplyWorkOffsetWords(const CGMCodeBlock& b) {
  auto word = [&](std::uint32_t i) { return i < b.m_axisWords.size() && b.m_axisWords[i].present; };
  switch (b.m_slots[kSlotNonModal]) {
    case code::G10: {
      if (!b.m_P.present) return MVX_ERR_GM_MISSING_P_WORD;
      if (b.m_P.value < 53 || b.m_P.value > 59) return MVX_ERR_GM_INVALID_COORDINATE;
      const std::uint32_t k = static_cast<std::uint32_t>(b.m_P.value - 53);
      for (std::uint32_t i = 0; i < m_axisCount; ++i) {
        if (word(i)) WorkOffset(k, i) = b.m_axisWords[i].value;
      }
      if (k == static_cast<std::uint32_t>(m_workSystem)) TakeWorkSystem(k);
      return MVX_SUCCESS;
    }
    case code::G92:
      for (std::uint32_t i = 0; i < m_axisCount; ++i) {
        if (!word(i)) continue;
        const double w = b.m_axisWords[i].value;
        const double shift = m_programPos[i] - w;
        m_offsetPos[i] += shift;
        for (std::uint32_t k = 1; k <= 6; ++k) WorkOffset(k, i) += shift;
        m_programPos[i] = w;
      }
      return MVX_SUCCESS;
    default: return MVX_SUCCESS;
  }
}

MvxErrorCode CGMSystem::ApplyToolLengthMode(const CGMCodeBlock& b) {
  const GMCode c = b.m_slots[kSlotLengthComp];
  if (c == code::G49) {
    m_lengthMode = 0;
    m_toolLength = 0.0;
    return MVX_SUCCESS;
  }
  if (c != code::G43 && c != code::G44) return MVX_SUCCESS;
  m_lengthMode = c == code::G43 ? 1 : 2;
  double length = 0.0;
  if (b.m_H.present) {
    const double h = b.m_H.value;
    if (!(h >= 0) || h != std::trunc(h) || h > 2147483647.0) return MVX_ERR_GM_INVALID_H_VALUE;
    auto it = m_toolLengths.find(static_cast<std::int32_t>(h));
    if (it != m_toolLengths.end()) length = it->second;
  }
  m_toolLength = length;
  return MVX_SUCCESS;
}

// The signed length on the axes normal to the plane (the normal index
// within every run of six axes): added to targets, taken off positions.
double CGMSystem::ToolLengthOn(std::uint32_t axis) const {
  if (m_lengthMode == 0 || axis % 6 != static_cast<std::uint32_t>(m_normalAxis)) return 0.0;
  return m_lengthMode == 1 ? m_toolLength.load() : -m_toolLength.load();
}

void CGMSystem::ApplyToolLength(std::vector<double>* targets) const {
  for (std::uint32_t i = 0; i < m_axisCount && i < targets->size(); ++i) (*targets)[i] += ToolLengthOn(i);
}

MvxErrorCode CGMSystem::ApplyModal(const CGMCodeBlock& b) {
  if (b.m_S.present && !(b.m_S.value > 0)) return MVX_ERR_INVALID_PARAM;
  if (b.m_F.present) {
    if (!(b.m_F.value > 0)) return MVX_ERR_INVALID_PARAM;
    m_feed = b.m_F.value / 60.0;
  }
  if (b.m_LF.present) {
    if (b.m_LF.value < 0 || std::isnan(b.m_LF.value)) return MVX_ERR_INVALID_PARAM;
    m_lowFeed = b.m_LF.value / 60.0;
  }
  if (b.m_HF.present) {
    if (!(b.m_HF.value > 0)) return MVX_ERR_INVALID_PARAM;
    m_fastFeed = b.m_HF.value / 60.0;
  }
  if (b.m_AC.present) {
    if (!(b.m_AC.value > 0)) return MVX_ERR_INVALID_PARAM;
    m_acc = b.m_AC.value / 3600.0;
  }
  if (b.m_DC.present) {
    if (!(b.m_DC.value > 0)) return MVX_ERR_INVALID_PARAM;
    m_dec = b.m_DC.value / 3600.0;
  }
  if (b.m_JERK.present) {
    if (b.m_JERK.value != 0.0 && b.m_JERK.value != 1.0) return MVX_ERR_INVALID_PARAM;
    m_jerk = b.m_JERK.value;
  }
  switch (b.m_slots[kSlotPlane]) {
    case code::G17: m_plane = 0; m_normalAxis = 2; break;
    case code::G18: m_plane = 2; m_normalAxis = 1; m_compMode = 0; break;
    case code::G19: m_plane = 1; m_normalAxis = 0; m_compMode = 0; break;
    default: break;
  }
  if (b.m_slots[kSlotDistance] == code::G90) m_incremental = 0;
  if (b.m_slots[kSlotDistance] == code::G91) m_incremental = 1;
  const GMCode work = b.m_slots[kSlotWorkSystem];
  if (work != kGMNoCode) {
    const std::uint32_t d = static_cast<std::uint32_t>((work - code::G54) / 10 + 1);
    if (d != static_cast<std::uint32_t>(m_workSystem)) TakeWorkSystem(d);
  }
  if (b.m_slots[kSlotBlending] == code::G62) m_blending = 0;
  if (b.m_slots[kSlotBlending] == code::G64) m_blending = 1;
  return SetTangentVector(b);
}

double CGMSystem::BlockPathLength(const CGMCodeBlock& b) const {
  const GMCode c = m_execCode;
  if (c != code::G1 && !IsArc(c)) return 0.0;
  std::uint32_t a = 0, bb = 1;
  GMPlaneAxes(m_plane, &a, &bb);
  auto word = [&](const std::vector<GMWord<double>>& w, std::uint32_t i, bool* has) {
    *has = i < w.size() && w[i].present;
    return *has ? w[i].value : 0.0;
  };
  const bool g53 = b.m_slots[kSlotNonModal] == code::G53;
  GMVec2 d, ctr;
  double* dp[2] = {&d.x, &d.y};
  double* cp[2] = {&ctr.x, &ctr.y};
  const std::uint32_t ax[2] = {a, bb};
  for (int k = 0; k < 2; ++k) {
    const std::uint32_t i = ax[k];
    if (i >= m_axisCount) continue;
    bool hw = false, hc = false;
    const double w = word(b.m_axisWords, i, &hw);
    const double cw = word(b.m_centreWords, i, &hc);
    if (c == code::G1 && g53) {
      *dp[k] = hw ? w - (m_programPos[i] + m_offsetPos[i]) : 0.0;
    } else if (!m_incremental) {
      *dp[k] = hw ? w - m_programPos[i] : 0.0;
      *cp[k] = hc ? cw - m_programPos[i] : 0.0;
    } else {
      *dp[k] = w;
      *cp[k] = cw;
    }
  }
  if (c == code::G1) return std::hypot(d.x, d.y);
  if (b.m_R.present) return GMArcLengthByRadius({0, 0}, d, b.m_R.value, c == code::G2 ? 0 : 1);
  const int dir = (c == code::G3 || c == code::G3_1) ? 1 : 0;
  return GMArcLength({0, 0}, d, ctr, dir);
}

namespace {

void SetBlockLists(CGMSystem& s, const std::vector<double>& target, bool lineDirections) {
  auto& w = s.m_compWork;
  for (std::uint32_t i = 0; i < s.m_axisCount; ++i) {
    w[GMW_BLOCK_START][i] = s.m_programPos[i] + s.m_offsetPos[i];
    w[GMW_BLOCK_TARGET][i] = target[i];
    const double dir = lineDirections ? target[i] - w[GMW_BLOCK_START][i] : 0.0;
    w[GMW_START_DIR][i] = w[GMW_END_DIR][i] = dir;
  }
}

// Block geometry: targets, start and target lists, and the directions.
// The tool length comes after any cutter compensation: only what is sent
// moves by it, the planned block does not.
void BlockGeometry(CGMSystem& s, const CGMCodeBlock& b, bool lineDirections) {
  s.ComputeTargets(b, &s.m_targets);
  SetBlockLists(s, s.m_targets, lineDirections);
}

// Arc geometry: the centre (or middle point) on the plane's axes, the
// directions, and the direction argument of the arc calls.
MvxErrorCode ArcGeometry(CGMSystem& s, const CGMCodeBlock& b, std::uint16_t* direction) {
  std::uint32_t a = 0, bb = 1;
  GMPlaneAxes(s.m_plane, &a, &bb);
  if (bb >= s.m_axisCount) return MVX_ERR_GM_AXIS_COUNT_IN_ARC_WRONG;
  auto& w = s.m_compWork;
  const GMVec2 S = {w[GMW_BLOCK_START][a], w[GMW_BLOCK_START][bb]};
  const GMVec2 E = {w[GMW_BLOCK_TARGET][a], w[GMW_BLOCK_TARGET][bb]};
  GMVec2 centre;
  const GMCode c = s.m_execCode;
  if (b.m_R.present) {
    const bool same = s.m_robotMode ? (std::fabs(S.x - E.x) <= 0.01 && std::fabs(S.y - E.y) <= 0.01)
                                    : (S.x == E.x && S.y == E.y);
    if (same) return MVX_ERR_GM_START_POS_EQUALS_END_POS;
    const MvxErrorCode rc = GMCenterFromRadius(b.m_R.value, S.x, S.y, E.x, E.y, c, &centre.x, &centre.y);
    if (rc != MVX_SUCCESS) return rc;
  } else {
    const std::uint32_t ax[2] = {a, bb};
    double* out[2] = {&centre.x, &centre.y};
    const double start[2] = {S.x, S.y};
    for (int k = 0; k < 2; ++k) {
      const std::uint32_t i = ax[k];
      if (i < b.m_centreWords.size() && b.m_centreWords[i].present) {
        *out[k] = b.m_centreWords[i].value + (s.m_incremental ? start[k] : s.m_offsetPos[i]);
      } else {
        *out[k] = 0.0;
      }
    }
    // An end off the start's circle (I and J read as increments by a
    // program written for another control, say) would run to a point that
    // is not the programmed one; the middle point of G2.1, G3.1 and G5 has
    // no radius to check.
    if ((c == code::G2 || c == code::G3) && GMArcEndOffCircle(S, E, centre)) return MVX_ERR_INVALID_RADIUS_IN_GROUP;
  }
  s.m_centres.assign(s.m_axisCount, 0.0);
  s.m_centres[a] = centre.x;
  s.m_centres[bb] = centre.y;
  bool ccw = c == code::G3 || c == code::G3_1;
  if (c == code::G5) {
    std::int32_t d = 0;
    if (GMArcDirection3P(s.m_programPos, s.m_centres, s.m_targets, s.m_axisCount, s.m_plane, &d) == MVX_SUCCESS) {
      ccw = d == 1;
    }
  }
  const GMVec2 rs = {S.x - centre.x, S.y - centre.y}, re = {E.x - centre.x, E.y - centre.y};
  const GMVec2 ds = ccw ? GMRotateCcw90(rs) : GMRotateCw90(rs);
  const GMVec2 de = ccw ? GMRotateCcw90(re) : GMRotateCw90(re);
  for (std::uint32_t i = 0; i < s.m_axisCount; ++i) w[GMW_START_DIR][i] = w[GMW_END_DIR][i] = 0.0;
  w[GMW_START_DIR][a] = ds.x;
  w[GMW_START_DIR][bb] = ds.y;
  w[GMW_END_DIR][a] = de.x;
  w[GMW_END_DIR][bb] = de.y;
  *direction = (c == code::G3 || c == code::G3_1) ? 1 : 0;
  return MVX_SUCCESS;
}

void TakeOverPrevious(CGMSystem& s) {
  auto& w = s.m_compWork;
  w[GMW_PREV_START] = w[GMW_BLOCK_START];
  w[GMW_PREV_TARGET] = w[GMW_BLOCK_TARGET];
  w[GMW_PREV_START_DIR] = w[GMW_START_DIR];
  w[GMW_PREV_END_DIR] = w[GMW_END_DIR];
}

bool CarriesCompStart(const CGMCodeBlock& b) {
  const GMCode c = b.m_slots[kSlotRadiusComp];
  return c == code::G41 || c == code::G42;
}

bool IsCannedCycle(GMCode c) { return c == code::G74 || c == code::G76 || (c >= code::G81 && c <= code::G89); }

}  // namespace

// The targets of G27 and G28's second point: 0 on every axis, or for a
// robot the world position of its all-zero joints.
static MvxErrorCode ZeroTargets(CGMSystem& s, std::vector<double>* targets) {
  targets->assign(s.m_axisCount, 0.0);
  if (!s.m_robotMode) return MVX_SUCCESS;
  if (!s.m_robot) return MVX_ERR_INVALID_ROBOT_HANDLE;
  const std::vector<double> joints(s.m_axisCount, 0.0);
  return s.Api().RbGetWorldPosFromJoint(s.m_robot, joints.data(), targets->data());
}

MvxErrorCode CGMSystem::ExecuteDirect() {
  const CGMCodeBlock& b = m_block;
  const GMCode c = m_execCode;
  MvxErrorCode rc = MVX_SUCCESS;
  switch (c) {
    case kGMNoCode: return MVX_SUCCESS;
    case code::G4: StartDwell(b); return MVX_SUCCESS;
    case code::WDI: StartWaitInputs(); return MVX_SUCCESS;
    case code::G0:
      BlockGeometry(*this, b, false);
      if (m_compMode != 0 && CarriesCompStart(b)) {
        rc = LookAheadGeometry();
        if (rc == MVX_SUCCESS) rc = CompStartTarget(&m_targets);
        if (rc != MVX_SUCCESS) return rc;
      }
      ApplyToolLength(&m_targets);
      rc = m_robotMode ? MoveRobotDirect(m_targets) : MoveAxesAbs(b, m_targets);
      break;
    case code::G1:
      BlockGeometry(*this, b, true);
      ApplyToolLength(&m_targets);
      rc = m_robotMode ? MoveRobotLinear(m_targets) : MoveGroupLine(BlockAxisMask(b, c), m_targets);
      break;
    case code::G2: case code::G2_1: case code::G3: case code::G3_1: case code::G5: {
      BlockGeometry(*this, b, false);
      std::uint16_t dir = 0;
      rc = ArcGeometry(*this, b, &dir);
      if (rc != MVX_SUCCESS) return rc;
      ApplyToolLength(&m_targets);
      rc = m_robotMode ? MoveRobotArc(m_centres, m_targets, dir)
                       : MoveGroupArc(BlockAxisMask(b, c), m_centres, m_targets, dir);
      break;
    }
    case code::G27:
      rc = ZeroTargets(*this, &m_targets);
      if (rc != MVX_SUCCESS) return rc;
      SetBlockLists(*this, m_targets, false);
      ApplyToolLength(&m_targets);
      rc = m_robotMode ? MoveRobotDirect(m_targets) : HomeAxes(b);
      break;
    case code::G28:
    case code::G29: rc = ExecuteReferenceReturn(c == code::G28); break;
    case code::G73: {
      if (m_cannedCycle != 0) return MVX_SUCCESS;
      m_cannedCycle = 1;
      ComputeTargets(b, &m_targets);
      ApplyToolLength(&m_targets);
      return m_robotMode ? MoveRobotLinear(m_targets) : MoveGroupLine(BlockAxisMask(b, code::G1), m_targets);
    }
    case code::G80:
      m_modalMotion = m_lastMotionWord = code::G1;
      m_cannedCycle = 0;
      return MVX_SUCCESS;
    case code::kMacroCall: return CallMacro(b);
    case code::SSPND:
    case code::SSVEL:
      BlockGeometry(*this, b, false);
      ApplyToolLength(&m_targets);
      return SimStartSuspend(b, m_targets);
    case code::SSTA: rc = SimStart(b); break;
    case code::SSTP: return SimStop(b);
    case code::TIN:
    case code::TSTP: return TangentFollow(b);
    case code::EGSTA:
    case code::EGSTP: return GearFollow(b);
    default:
      if (IsCannedCycle(c)) {
        m_cannedCycle = 1;
        return MVX_SUCCESS;
      }
      return MVX_ERR_FUNCTION_NOT_SUPPORTED;
  }
  if (rc == MVX_SUCCESS) TakeOverPrevious(*this);
  return rc;
}

// G28: through the block's point to zero; G29: through the stored G28
// point to the block's point. Both as one path of the block's own axes; a
// path needs two, so one axis moves alone.
MvxErrorCode CGMSystem::ExecuteReferenceReturn(bool g28) {
  const CGMCodeBlock& b = m_block;
  const std::uint32_t axes = BlockAxisMask(b, m_execCode);
  BlockGeometry(*this, b, false);
  ApplyToolLength(&m_targets);
  if (!m_robotMode && std::popcount(axes) == 1) return ReferenceReturnOneAxis(g28, axes);
  auto addLine = [&](const std::vector<double>& t) { return m_robotMode ? AddRobotLinePath(t) : AddGroupLinePath(t); };
  MvxErrorCode rc = m_robotMode ? BeginBlockRobotPath() : BeginBlockGroupPath(axes);
  if (rc != MVX_SUCCESS) return rc;
  if (g28) {
    rc = addLine(m_targets);
    if (rc != MVX_SUCCESS) return rc;
    StoreLastTarget(m_targets);
    rc = ZeroTargets(*this, &m_targets);
    if (rc != MVX_SUCCESS) return rc;
    SetBlockLists(*this, m_targets, false);
    for (std::uint32_t i = 0; i < m_axisCount; ++i) m_compWork[GMW_BLOCK_START][i] = m_targets[i];
    ApplyToolLength(&m_targets);
  } else if (m_hasLastTarget) {
    rc = addLine(m_lastTarget);
    if (rc != MVX_SUCCESS) return rc;
  }
  rc = addLine(m_targets);
  if (rc == MVX_SUCCESS) rc = m_robotMode ? StartRobotPath() : StartGroupPath();
  return rc;
}

// The points as the path of several axes has them, each an axis move of
// its own (as a line of one position is): the first now, the second from
// the block's wait once the first is reached.
MvxErrorCode CGMSystem::ReferenceReturnOneAxis(bool g28, std::uint32_t axis) {
  std::vector<double> first = m_targets;
  if (g28) {
    StoreLastTarget(m_targets);
    m_targets.assign(m_axisCount, 0.0);
    SetBlockLists(*this, m_targets, false);
    for (std::uint32_t i = 0; i < m_axisCount; ++i) m_compWork[GMW_BLOCK_START][i] = m_targets[i];
    ApplyToolLength(&m_targets);
    m_nextLeg = m_targets;
    m_hasNextLeg = true;
  } else if (m_hasLastTarget) {
    first = m_lastTarget;
    m_nextLeg = m_targets;
    m_hasNextLeg = true;
  }
  m_nextLegAxes = axis;
  const MvxErrorCode rc = MoveGroupLine(axis, first);
  if (rc != MVX_SUCCESS) m_hasNextLeg = false;
  return rc;
}

MvxErrorCode CGMSystem::CallMacro(const CGMCodeBlock& b) {
  if (m_macroMode) return MVX_ERR_GM_CANNOT_INVOKE_MACRO_IN_MACRO;
  auto it = m_macros.find(b.m_slots[kSlotMacro]);
  if (it != m_macros.end()) {
    m_macroLines = it->second;
    m_macroMode = 1;
  }
  m_macroRow = m_nextMacroRow = 0;
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::AddBlendedEntry() {
  const CGMCodeBlock& b = m_block;
  const GMCode c = m_execCode;
  const bool arc = IsArc(c);
  if (c != code::G1 && !arc) return MVX_SUCCESS;
  BlockGeometry(*this, b, c == code::G1);
  std::uint16_t dir = 0;
  MvxErrorCode rc = arc ? ArcGeometry(*this, b, &dir) : MVX_SUCCESS;
  if (rc == MVX_SUCCESS && m_compMode != 0) {
    if (c == code::G1 && CarriesCompStart(b)) {
      rc = LookAheadGeometry();
      if (rc == MVX_SUCCESS) rc = CompStartTarget(&m_targets);
    } else {
      if (arc) rc = CheckArcOvercut(b);
      if (rc == MVX_SUCCESS) rc = m_compMode == 3 ? CompG421Target(&m_targets) : CompCornerTarget(&m_targets);
    }
  }
  if (rc != MVX_SUCCESS) return rc;
  ApplyToolLength(&m_targets);
  if (arc) {
    rc = m_robotMode ? AddRobotArcPath(m_centres, m_targets, dir) : AddGroupArcPath(m_centres, m_targets, dir);
  } else {
    rc = m_robotMode ? AddRobotLinePath(m_targets) : AddGroupLinePath(m_targets);
  }
  if (rc == MVX_SUCCESS) TakeOverPrevious(*this);
  return rc;
}

namespace {

// A block whose program positions are all taken back from the machine: a
// stop of following or of a simultaneous start, and any block of a robot.
bool TakesBackEveryAxis(const CGMSystem& s) {
  const GMCode c = s.m_execCode;
  return s.m_robotMode || c == code::SSTP || c == code::TSTP || c == code::EGSTP;
}

bool Worded(const CGMCodeBlock& b, std::uint32_t i) { return i < b.m_axisWords.size() && b.m_axisWords[i].present; }

}  // namespace

std::uint32_t CGMSystem::AxesTakenBack() const {
  // Axes past the 32 of a mask are read whatever it says.
  if (TakesBackEveryAxis(*this) || m_axisCount > 32) return 0xFFFFFFFFu;
  std::uint32_t axes = 0;
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (Worded(m_block, i)) axes |= 1u << i;
  }
  return axes;
}

// Axes the block named, or all of them (TakesBackEveryAxis); under cutter
// compensation the plane's axes read as the programmed end, not the
// tool's offset one.
void CGMSystem::TakeProgramPositionsFromMachine() {
  const bool all = TakesBackEveryAxis(*this);
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (!Worded(m_block, i) && !all) continue;
    if (m_compMode != 0 && i < 2 && m_plane == 0) {
      m_programPos[i] = m_compWork[GMW_BLOCK_TARGET][i] - m_offsetPos[i];
    } else {
      m_programPos[i] = m_machinePos[i] - m_offsetPos[i] - ToolLengthOn(i);
    }
  }
}

void CGMSystem::TakeProgramPositionsFromPlan() {
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (i < m_block.m_axisWords.size() && m_block.m_axisWords[i].present) {
      m_programPos[i] = m_compWork[GMW_BLOCK_TARGET][i] - m_offsetPos[i];
    }
  }
}

}  // namespace mvx::gcode
