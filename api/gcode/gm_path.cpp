// Blended path sections: which rows and axes a section spans, its entries
// in the group's or robot's path buffer, the buffer's start, and the rows
// that the buffer's progress stands for.
#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "api/gcode/gm_geometry.h"
#include "api/gcode/gm_system.h"
#include "mvx/properties.h"

namespace mvx::gcode {

namespace {

bool InSectionCodes(GMCode c) {
  switch (c) {
    case kGMNoCode: case code::G1: case code::G2: case code::G2_1: case code::G3: case code::G3_1: case code::G5:
    case code::G28: case code::G29:
      return true;
    default:
      return false;
  }
}

bool IsArc(GMCode c) {
  return c == code::G2 || c == code::G2_1 || c == code::G3 || c == code::G3_1 || c == code::G5;
}

std::uint16_t GroupLineCode(std::uint32_t n) {
  switch (n) {
    case 3: return 7;
    case 4: return 15;
    case 5: return 17;
    case 6: return 19;
    case 7: return 82;
    case 8: return 84;
    default: return 1;
  }
}

}  // namespace

// A section's start: scans from m_row on for the rows that can join one
// section and gathers the axes they use.
MvxErrorCode CGMSystem::ScanSection(std::uint32_t* axes) {
  m_sectionFirstRow = m_row;
  // The scan's blocks read points and axes as the running block does.
  CGMCodeBlock scan(m_axisCount);
  scan.SetSystem(this);
  scan.SetRobotMode(m_robotMode);
  const GMCheckView view = CheckView();
  std::uint32_t limit = 8, set = 0;
  std::uint32_t row = static_cast<std::uint32_t>(m_row);
  // Under cutter compensation every move also moves sideways in XY.
  bool comp = m_compMode != 0;
  for (; row < m_job.lineCount; ++row) {
    (void)scan.Parse(m_job.lines[row]);
    const GMCode c = mvx::gcode::SelectExecCode(view, scan);
    if (scan.m_slots[kSlotM0] != kGMNoCode || scan.m_slots[kSlotM1] != kGMNoCode ||
        scan.m_slots[kSlotBlending] == code::G62 || !scan.m_customMList.empty() || !InSectionCodes(c)) {
      break;
    }
    const GMCode radius = scan.m_slots[kSlotRadiusComp];
    if (radius != kGMNoCode) comp = radius != code::G40;
    std::uint32_t add = 0;
    for (std::uint32_t i = 0; i < m_axisCount && i < 32; ++i) {
      const bool word = scan.m_axisWords[i].present;
      if (IsArc(c) ? (word || scan.m_centreWords[i].present) : (c != kGMNoCode && word)) add |= 1u << i;
    }
    if (comp && m_axisCount >= 2 && (c == code::G1 || IsArc(c))) add |= 3u;
    if (IsArc(c)) limit = 2;
    if (static_cast<std::uint32_t>(std::popcount(set | add)) > limit) {
      // The section ends before this row; a first row that alone has too
      // many axes is a section of its own.
      if (row == static_cast<std::uint32_t>(m_row)) set |= add;
      break;
    }
    set |= add;
  }
  const std::int32_t last = row == 0 ? 0 : static_cast<std::int32_t>(row) - 1;
  m_sectionLastRow = last < m_sectionFirstRow ? m_sectionFirstRow : last;
  *axes = set;
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::ReadPathStatus(std::uint32_t* current, std::uint32_t* waiting, std::uint32_t* free) {
  std::uint32_t command = 0;
  *current = *waiting = *free = 0;
  if (const MvxErrorCode rc = FlushHeldRows(); rc != MVX_SUCCESS) return rc;
  if (m_robotMode) return m_api.RbGetPathStatus(m_robot, current, &command, waiting, free);
  return m_api.GpGetPathStatus(m_group, current, &command, waiting, free);
}

MvxErrorCode CGMSystem::BeginGroupPath() {
  std::uint32_t set = 0;
  MvxErrorCode rc = ScanSection(&set);
  if (rc != MVX_SUCCESS) return rc;
  // A lone Z plunge or X feed still runs as a path line of two members.
  return OpenGroupPath(GMWithPlanePartner(m_plane, set, m_axisCount));
}

MvxErrorCode CGMSystem::BeginBlockGroupPath(std::uint32_t axes) {
  m_sectionFirstRow = m_sectionLastRow = 0;
  return OpenGroupPath(axes);
}

// The group made of the axes of `set`, its path settings, an empty buffer.
MvxErrorCode CGMSystem::OpenGroupPath(std::uint32_t set) {
  MvxErrorCode rc = FlushHeldRows();
  if (rc != MVX_SUCCESS) return rc;
  // A new section's group writes its profile afresh.
  m_groupProfile.valid = false;
  m_feedView.known = false;
  m_sectionStarted = m_sectionFed = m_sectionMoves = false;
  m_lastEntryEnd.clear();
  std::uint32_t b = m_group ? m_groupAxisMask : 0;
  for (std::uint32_t i = 0; i < m_axisCount && i < 32; ++i) {
    if ((b & (1u << i)) && !(set & (1u << i))) {
      rc = m_api.GpRemAxis(m_group, m_axes[i]);
      if (rc != MVX_SUCCESS) {
        m_groupAxisMask = b;
        return rc;
      }
      b &= ~(1u << i);
    }
  }
  for (std::uint32_t i = 0; i < m_axisCount && i < 32; ++i) {
    if ((set & (1u << i)) && !(b & (1u << i)) && InUse(i)) {
      {
        std::lock_guard<std::mutex> lock(m_groupLock);
        rc = m_api.GpAddAxis(&m_group, m_axes[i]);
      }
      if (rc != MVX_SUCCESS && rc != MVX_WARN_AXIS_ALREADY_IN_GROUP) {
        m_groupAxisMask = b;
        return rc;
      }
      b |= 1u << i;
    }
  }
  m_groupAxisMask = b;
  if (b == 0) return MVX_ERR_INVALID_HANDLE;
  rc = GMSetU32IgnoringUnsupported(m_api, m_group, MVX_PROP_GP_SPD_FWD, 1);
  if (rc == MVX_SUCCESS) rc = GMSetU32IgnoringUnsupported(m_api, m_group, MVX_PROP_GP_PARAM_808, 0);
  if (rc == MVX_SUCCESS) {
    rc = GMSetU32IgnoringUnsupported(m_api, m_group, MVX_PROP_GP_REF_PLANE, GMGroupPlane(m_plane, b));
  }
  if (rc == MVX_SUCCESS) rc = m_api.GpResetPath(&m_group);
  if (rc != MVX_SUCCESS) return rc;
  if (m_pathCapacity == 0) {
    std::uint32_t current = 0, waiting = 0, free = 0;
    (void)ReadPathStatus(&current, &waiting, &free);
    m_pathCapacity = free;
  }
  m_pathRows.Reset(m_pathCapacity);
  m_movedAxes = m_sectionAxes = m_groupAxisMask = b;
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::BeginRobotPath() {
  std::uint32_t set = 0;
  MvxErrorCode rc = ScanSection(&set);
  if (rc != MVX_SUCCESS) return rc;
  return OpenRobotPath();
}

MvxErrorCode CGMSystem::BeginBlockRobotPath() {
  m_sectionFirstRow = m_sectionLastRow = 0;
  return OpenRobotPath();
}

MvxErrorCode CGMSystem::OpenRobotPath() {
  MvxErrorCode rc = MVX_SUCCESS;
  m_feedView.known = false;
  m_sectionStarted = m_sectionFed = m_sectionMoves = false;
  m_lastEntryEnd.clear();
  if (!m_robot) return MVX_ERR_INVALID_ROBOT_HANDLE;
  rc = GMSetU32IgnoringUnsupported(m_api, m_robot, MVX_PROP_RB_SF_ENABLE, 1);
  if (rc == MVX_SUCCESS) rc = GMSetU32IgnoringUnsupported(m_api, m_robot, MVX_PROP_RB_REF_PLANE, m_plane);
  if (rc == MVX_SUCCESS) rc = m_api.RbResetPath(&m_robot);
  if (rc != MVX_SUCCESS) return rc;
  if (m_pathCapacity == 0) {
    std::uint32_t current = 0, waiting = 0, free = 0;
    (void)ReadPathStatus(&current, &waiting, &free);
    m_pathCapacity = free;
  }
  m_pathRows.Reset(m_pathCapacity);
  // The path starts where the plan stands.
  m_robotPathEnd.assign(m_axisCount, 0.0);
  for (std::uint32_t i = 0; i < m_axisCount; ++i) m_robotPathEnd[i] = m_programPos[i] + m_offsetPos[i];
  return MVX_SUCCESS;
}

namespace {

// A robot entry whose end, in the thousandths the driver keeps, is the end
// before it has no length: the driver takes it without adding an entry.
bool SameInThousandths(const std::vector<double>& a, const std::vector<double>& b, std::uint32_t n) {
  if (a.size() < n || b.size() < n) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (std::llround(a[i] * 1000.0) != std::llround(b[i] * 1000.0)) return false;
  }
  return true;
}

}  // namespace

MvxErrorCode CGMSystem::AddGroupLinePath(const std::vector<double>& targets) {
  if (!m_group) return MVX_ERR_INVALID_GROUP_HANDLE;
  const std::uint32_t b = m_groupAxisMask;
  MvxErrorCode rc = ApplyGroupPathParams();
  if (rc != MVX_SUCCESS) return rc;
  std::vector<double> t;
  for (std::uint32_t i = 0; i < m_axisCount && i < 32; ++i) {
    if (b & (1u << i)) t.push_back(targets[i]);
  }
  const std::uint32_t n = static_cast<std::uint32_t>(t.size());
  double high = 0, low = 0;
  PathVelocities(&high, &low, false);
  rc = AddGroupEntry(GroupLineCode(n), high, low, t, nullptr);
  if (rc != MVX_SUCCESS) return rc;
  NoteEntryAdded(LeavesLastEntry(t));
  m_motionKind = GMKIND_GROUP_PATH;
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::AddRobotLinePath(const std::vector<double>& targets) {
  if (!m_robot) return MVX_ERR_INVALID_ROBOT_HANDLE;
  MvxErrorCode rc = ApplyRobotMotionParams();
  if (rc != MVX_SUCCESS) return rc;
  std::vector<double> t(targets.begin(), targets.begin() + m_axisCount);
  std::uint32_t n = m_axisCount;
  double high = 0, low = 0;
  PathVelocities(&high, &low, false);
  rc = m_api.RbAddPath(m_robot, 5, 0, high, low, t.data(), nullptr, &n);
  if (rc == MVX_WARN_MOVE_DISTANCE_ZERO) return MVX_SUCCESS;
  if (rc != MVX_SUCCESS) return rc;
  if (!SameInThousandths(t, m_robotPathEnd, m_axisCount)) NoteEntryAdded(true);
  m_robotPathEnd = t;
  m_motionKind = GMKIND_ROBOT_PATH;
  return MVX_SUCCESS;
}

// Arc entry commands: clockwise and counter-clockwise by centre, then
// through a middle point.
constexpr std::uint16_t kGroupArcCodes[4] = {3, 4, 86, 88};
constexpr std::uint16_t kRobotArcCodes[4] = {7, 9, 11, 13};

// The arc's entry command: G5 by its direction through the three points,
// G2 and G2.1 (side 0), G3 and G3.1 (side 1); any other pairing is the
// clockwise arc by centre.
MvxErrorCode CGMSystem::ArcPathCommand(const std::vector<double>& centres, const std::vector<double>& ends, int side,
                                       GMCode as, const std::uint16_t (&codes)[4], std::uint16_t* cmd) {
  *cmd = codes[0];
  if (as == code::G5) {
    std::int32_t dir = 0;
    const MvxErrorCode rc = GMArcDirection3P(m_programPos, centres, ends, m_axisCount, m_plane, &dir);
    if (rc != MVX_SUCCESS) return rc;
    *cmd = dir == 1 ? codes[3] : codes[2];
  } else if (side == 0 && as == code::G2_1) {
    *cmd = codes[2];
  } else if (side == 1 && as == code::G3) {
    *cmd = codes[1];
  } else if (side == 1 && as == code::G3_1) {
    *cmd = codes[3];
  }
  return MVX_SUCCESS;
}

// High velocity F and low velocity LF, both with the feed ratio; an arc
// that is not the section's first entry starts at F.
void CGMSystem::PathVelocities(double* high, double* low, bool arc) const {
  const double ratio = m_feedRatio.load();
  *high = m_feed.load() * ratio;
  *low = (!arc || m_pathRows.Empty()) ? m_lowFeed * ratio : *high;
}

MvxErrorCode CGMSystem::AddGroupArcPath(const std::vector<double>& centres, const std::vector<double>& ends,
                                        int side, GMCode as) {
  if (!m_group) return MVX_ERR_INVALID_GROUP_HANDLE;
  const std::uint32_t b = m_groupAxisMask;
  MvxErrorCode rc = ApplyGroupPathParams();
  if (rc != MVX_SUCCESS) return rc;
  std::vector<double> e, c;
  for (std::uint32_t i = 0; i < m_axisCount && i < 32 && e.size() < 3; ++i) {
    if (!(b & (1u << i))) continue;
    e.push_back(ends[i]);
    c.push_back(centres[i]);
  }
  std::uint16_t cmd = 0;
  rc = ArcPathCommand(centres, ends, side, as == kGMNoCode ? m_execCode : as, kGroupArcCodes, &cmd);
  if (rc != MVX_SUCCESS) return rc;
  double high = 0, low = 0;
  PathVelocities(&high, &low, true);
  rc = AddGroupEntry(cmd, high, low, e, &c);
  if (rc != MVX_SUCCESS) return rc;
  // An arc runs along its circle; the next line is measured from its end.
  m_lastEntryEnd = e;
  NoteEntryAdded(true);
  m_motionKind = GMKIND_GROUP_PATH;
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::AddRobotArcPath(const std::vector<double>& centres, const std::vector<double>& ends,
                                        int side, GMCode as) {
  if (!m_robot) return MVX_ERR_INVALID_ROBOT_HANDLE;
  MvxErrorCode rc = ApplyRobotMotionParams();
  if (rc != MVX_SUCCESS) return rc;
  std::vector<double> e(ends.begin(), ends.begin() + m_axisCount);
  std::vector<double> c(m_axisCount, 0.0);
  for (std::uint32_t i = 0; i < 3 && i < m_axisCount; ++i) c[i] = centres[i];
  std::uint16_t cmd = 0;
  rc = ArcPathCommand(centres, ends, side, as == kGMNoCode ? m_execCode : as, kRobotArcCodes, &cmd);
  if (rc != MVX_SUCCESS) return rc;
  double high = 0, low = 0;
  PathVelocities(&high, &low, true);
  std::uint32_t n = m_axisCount;
  rc = m_api.RbAddPath(m_robot, cmd, 0, high, low, e.data(), c.data(), &n);
  if (rc == MVX_WARN_MOVE_DISTANCE_ZERO) return MVX_SUCCESS;
  if (rc != MVX_SUCCESS) return rc;
  NoteEntryAdded(true);
  m_robotPathEnd = e;
  m_motionKind = GMKIND_ROBOT_PATH;
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::AddGroupEntry(std::uint16_t cmd, double high, double low, const std::vector<double>& end,
                                      const std::vector<double>* centre) {
  if (m_heldFailure != MVX_SUCCESS) return m_heldFailure;
  if (!m_api.GpAddPathRows || end.size() > std::size(MvxPathRow{}.end)) {
    std::uint32_t n = static_cast<std::uint32_t>(end.size());
    const MvxErrorCode rc =
        m_api.GpAddPath(m_group, cmd, 0, high, low, end.data(), centre ? centre->data() : nullptr, &n);
    // The driver keeps a zero-length group entry: its row is kept too.
    return rc == MVX_WARN_MOVE_DISTANCE_ZERO ? MVX_SUCCESS : rc;
  }
  MvxPathRow r{};
  r.command = cmd;
  r.high_velocity = high;
  r.low_velocity = low;
  std::copy(end.begin(), end.end(), r.end);
  if (centre) std::copy_n(centre->begin(), std::min(centre->size(), std::size(r.centre)), r.centre);
  m_heldRows.push_back(r);
  m_heldRowOf.push_back(m_row);
  if (m_heldRows.size() >= kGMHeldRowsMax) return FlushHeldRows();
  return MVX_SUCCESS;
}

// The held rows in calls of up to kGMHeldRowsMax. A row that fails keeps
// its code and its block's row (the first row of a call the card refused
// as a whole); the rows after it are dropped.
MvxErrorCode CGMSystem::FlushHeldRows() {
  std::size_t sent = 0;
  while (m_heldFailure == MVX_SUCCESS && sent < m_heldRows.size()) {
    const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::size_t>(m_heldRows.size() - sent, kGMHeldRowsMax));
    std::uint32_t added = 0;
    const MvxErrorCode rc = m_api.GpAddPathRows(m_group, &m_heldRows[sent], count, &added);
    if (rc == MVX_SUCCESS) {
      sent += count;
    } else if (rc == MVX_WARN_MOVE_DISTANCE_ZERO) {
      // A zero-length row is kept, as a single add keeps it.
      sent += std::min(added + 1, count);
    } else {
      m_heldFailure = rc;
      m_heldFailRow = m_heldRowOf[sent + std::min(added, count - 1)];
    }
  }
  m_heldRows.clear();
  m_heldRowOf.clear();
  return m_heldFailure;
}

// Whether a line entry's end lies away from the end of the group entry
// before it in the section (by more than a thousandth of a unit on some
// member): then the entry moves. The first line of a section is measured
// from nothing and does not count: the card passes over an entry of no
// length, and a buffer of such entries alone could not start.
bool CGMSystem::LeavesLastEntry(const std::vector<double>& end) {
  bool moves = m_lastEntryEnd.size() == end.size();
  if (moves) {
    moves = false;
    for (std::size_t i = 0; i < end.size(); ++i) moves = moves || std::fabs(end[i] - m_lastEntryEnd[i]) > 1e-3;
  }
  m_lastEntryEnd = end;
  return moves;
}

// The entry just queued stands for the running row. The section's first
// entry starts the clock of its buffer's early start, which waits for an
// entry that surely moves.
void CGMSystem::NoteEntryAdded(bool moves) {
  m_pathRows.Add(m_row);
  m_sectionMoves = m_sectionMoves || moves;
  if (m_sectionFed) return;
  m_sectionFed = true;
  m_sectionFirstFed = m_api.TickMs();
}

// Whatever waited runs now: the feed counts on a running path with nothing
// waiting until its next read (in the next turn, or when the count says
// the buffer is full).
void CGMSystem::NoteStarted() {
  m_sectionStarted = true;
  GMFeedView& v = m_feedView;
  if (v.known) {
    v.stateRc = MVX_SUCCESS;
    v.state = MVX_GP_STATE_PATH;
    v.waiting = 0;
  }
}

MvxErrorCode CGMSystem::StartGroupPath() {
  MvxErrorCode rc = FlushHeldRows();
  if (rc == MVX_SUCCESS) rc = ApplyGroupPathParams();
  if (rc == MVX_SUCCESS) rc = m_api.GpMovePath(m_group, 0);
  if (rc != MVX_SUCCESS) return rc;
  m_motionKind = GMKIND_GROUP_PATH;
  NoteStarted();
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::StartRobotPath() {
  MvxErrorCode rc = ApplyRobotMotionParams();
  if (rc == MVX_SUCCESS) rc = m_api.RbMovePath(m_robot, 0);
  if (rc != MVX_SUCCESS) return rc;
  m_motionKind = GMKIND_ROBOT_PATH;
  NoteStarted();
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::UpdateRunStatus() {
  if (const MvxErrorCode rc = FlushHeldRows(); rc != MVX_SUCCESS) return rc;
  std::uint16_t st = 0;
  if (m_group) {
    MvxErrorCode rc = m_api.GpGetState(m_group, &st);
    if (rc != MVX_SUCCESS) return rc;
    m_groupState = static_cast<std::int16_t>(st);
  } else if (m_robot) {
    MvxErrorCode rc = m_api.RbGetState(m_robot, &st);
    if (rc != MVX_SUCCESS) return rc;
    m_robotState = static_cast<std::int16_t>(st);
  }
  if ((m_motionKind == GMKIND_GROUP_PATH && m_group) || (m_motionKind == GMKIND_ROBOT_PATH && m_robot)) {
    std::uint32_t k = 0, w = 0, free = 0;
    MvxErrorCode rc = ReadPathStatus(&k, &w, &free);
    if (rc != MVX_SUCCESS) return rc;
    std::int32_t row = 0;
    if (k != 0 && m_pathRows.RowOf(k, &row)) m_currentRow = row;
    if (k + w != 0 && m_pathRows.RowOf(static_cast<std::uint64_t>(k) + w, &row)) m_errorRow = row;
    return MVX_SUCCESS;
  }
  m_currentRow = m_row;
  m_errorRow = m_row;
  return MVX_SUCCESS;
}

}  // namespace mvx::gcode
