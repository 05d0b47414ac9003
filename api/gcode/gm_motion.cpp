// Motion issue: the decisions of the job thread turned into calls of the
// motion API on the system's axes, group and robot, and the geometry of
// arcs given by radius or by three points.
#include <algorithm>
#include <cmath>
#include <vector>

#include "api/gcode/gm_geometry.h"
#include "api/gcode/gm_system.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "platform/core/numeric.h"

namespace mvx::gcode {

namespace {

bool Unsupported(MvxErrorCode rc) {
  return rc == MVX_ERR_PROPERTY_ID_NOT_SUPPORTED || rc == MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
}

}  // namespace

MvxErrorCode GMSetF64(const GMMotionApi& api, MvxHandle h, std::uint32_t id, double v) {
  return api.SetProperty(h, id, &v, sizeof v);
}

MvxErrorCode GMGetF64(const GMMotionApi& api, MvxHandle h, std::uint32_t id, double* v) {
  std::uint32_t len = sizeof *v;
  return api.GetProperty(h, id, v, &len);
}

MvxErrorCode GMSetU32IgnoringUnsupported(const GMMotionApi& api, MvxHandle h, std::uint32_t id, std::uint32_t v) {
  const MvxErrorCode rc = api.SetProperty(h, id, &v, sizeof v);
  return Unsupported(rc) ? MVX_SUCCESS : rc;
}

void CGMSystem::ComputeTargets(const CGMCodeBlock& b, std::vector<double>* targets) const {
  targets->assign(m_axisCount, 0.0);
  const bool g53 = b.m_slots[kSlotNonModal] == code::G53;
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    const bool has = i < b.m_axisWords.size() && b.m_axisWords[i].present;
    const double w = has ? b.m_axisWords[i].value : 0.0;
    const double here = m_programPos[i] + m_offsetPos[i];
    if (g53) {
      (*targets)[i] = has ? w : here;
    } else if (!m_incremental) {
      (*targets)[i] = (has ? w : m_programPos[i]) + m_offsetPos[i];
    } else {
      (*targets)[i] = has ? w + here : here;
    }
  }
}

MvxErrorCode CGMSystem::ApplyAxisMotionParams(std::uint32_t i, double high) {
  if (!InUse(i)) return MVX_SUCCESS;
  MvxHandle ax = m_axes[i];
  const double ratio = m_fastFeedRatios[i].load();
  MvxErrorCode rc = MVX_SUCCESS;
  if (high != -1.0) {
    rc = GMSetF64(m_api, ax, MVX_PROP_AX_VEL_HIGH, high * ratio);
  } else {
    double v = 0.0;
    rc = GMGetF64(m_api, ax, MVX_PROP_AX_VEL_HIGH, &v);
    if (rc == MVX_SUCCESS && ratio != 0.0) m_fastFeed = v / ratio;
  }
  if (rc == MVX_SUCCESS && m_lowFeed != -1.0) rc = GMSetF64(m_api, ax, MVX_PROP_AX_VEL_LOW, m_lowFeed * ratio);
  if (rc == MVX_SUCCESS && m_acc != -1.0) rc = GMSetF64(m_api, ax, MVX_PROP_AX_ACC, m_acc);
  if (rc == MVX_SUCCESS && m_dec != -1.0) rc = GMSetF64(m_api, ax, MVX_PROP_AX_DEC, m_dec);
  if (rc == MVX_SUCCESS && m_jerk <= 1.0) rc = GMSetF64(m_api, ax, MVX_PROP_AX_JERK, m_jerk);
  return rc;
}

namespace {

struct ProfileIds {
  std::uint32_t high, low, acc, dec, jerk;
};
constexpr ProfileIds kGroupIds = {MVX_PROP_GP_VEL_HIGH, MVX_PROP_GP_VEL_LOW, MVX_PROP_GP_ACC, MVX_PROP_GP_DEC,
                                  MVX_PROP_GP_JERK};
constexpr ProfileIds kRobotIds = {MVX_PROP_RB_VEL_HIGH, MVX_PROP_RB_VEL_LOW, MVX_PROP_RB_ACC, MVX_PROP_RB_DEC,
                                  MVX_PROP_RB_JERK};

// What a profile write puts in each slot (F, LF, AC, DC, jerk), and
// whether it writes the slot at all: an unset feed is read back instead,
// an unset rate left as the device holds it.
struct ProfileWants {
  bool want[5];
  double value[5];
};

ProfileWants WantedProfile(const CGMSystem& s) {
  const double ratio = s.m_feedRatio.load();
  const double feed = s.m_feed.load();
  return {{feed != -1.0, s.m_lowFeed != -1.0, s.m_acc != -1.0, s.m_dec != -1.0, s.m_jerk <= 1.0},
          {feed * ratio, s.m_lowFeed * ratio, s.m_acc, s.m_dec, s.m_jerk}};
}

// Whether the device already holds `v` in the profile slot, as last written.
bool CacheHolds(const GMProfileCache& c, int slot, double v) {
  return c.valid && c.written[slot] && c.values[slot] == v;
}

// Whether a cached write would reach the device: not when every slot it
// writes holds its value already and no feed is read back.
bool ProfileChanges(const CGMSystem& s, const GMProfileCache& c) {
  if (!c.valid) return true;
  const ProfileWants w = WantedProfile(s);
  if (!w.want[0] || !w.want[1]) return true;
  for (int i = 0; i < 5; ++i) {
    if (w.want[i] && !CacheHolds(c, i, w.value[i])) return true;
  }
  return false;
}

// The group's or robot's profile from the modal words; an unset feed is
// read back from the device. With a cache, what is written is kept there,
// and unless `force` a value the device already holds is not written again.
MvxErrorCode ApplyProfile(CGMSystem& s, MvxHandle h, const ProfileIds& id, GMProfileCache* cache = nullptr,
                          bool force = true) {
  const GMMotionApi& api = s.Api();
  const double ratio = s.m_feedRatio.load();
  const ProfileWants w = WantedProfile(s);
  auto write = [&](int slot, std::uint32_t prop, double v) {
    if (cache && !force && CacheHolds(*cache, slot, v)) return MVX_SUCCESS;
    const MvxErrorCode rc = GMSetF64(api, h, prop, v);
    if (cache && rc == MVX_SUCCESS) {
      cache->written[slot] = true;
      cache->values[slot] = v;
    }
    return rc;
  };
  if (cache && !cache->valid) *cache = GMProfileCache{true, {}, {}};
  MvxErrorCode rc = MVX_SUCCESS;
  if (w.want[0]) {
    rc = write(0, id.high, w.value[0]);
  } else {
    double v = 0.0;
    rc = GMGetF64(api, h, id.high, &v);
    if (rc == MVX_SUCCESS && ratio != 0.0) s.m_feed = v / ratio;
  }
  if (rc != MVX_SUCCESS) return rc;
  if (w.want[1]) {
    rc = write(1, id.low, w.value[1]);
  } else {
    double v = 0.0;
    rc = GMGetF64(api, h, id.low, &v);
    if (rc == MVX_SUCCESS && ratio != 0.0) s.m_lowFeed = v / ratio;
  }
  const std::uint32_t rates[3] = {id.acc, id.dec, id.jerk};
  for (int i = 2; i < 5 && rc == MVX_SUCCESS; ++i) {
    if (w.want[i]) rc = write(i, rates[i - 2], w.value[i]);
  }
  // A failed write leaves the device's value unknown.
  if (cache && rc != MVX_SUCCESS) cache->valid = false;
  return rc;
}

// The card's property table answers a group's feed above its maximum with
// the robot's code; a job on a group names the group's own.
MvxErrorCode GroupCode(MvxErrorCode rc) {
  return rc == MVX_ERR_INVALID_ROBOT_DRIVING_VEL_PARAM ? MVX_ERR_INVALID_GROUP_DRIVING_VEL_PARAM : rc;
}

}  // namespace

MvxErrorCode CGMSystem::ApplyGroupMotionParams() {
  return GroupCode(ApplyProfile(*this, m_group, kGroupIds, &m_groupProfile, true));
}

// The entries of a section are many and their profile seldom changes:
// only what changed since the last write goes to the group.
// The rows held before a change reach the group before the change does.
MvxErrorCode CGMSystem::ApplyGroupPathParams() {
  if (ProfileChanges(*this, m_groupProfile)) {
    if (const MvxErrorCode rc = FlushHeldRows(); rc != MVX_SUCCESS) return rc;
  }
  return GroupCode(ApplyProfile(*this, m_group, kGroupIds, &m_groupProfile, false));
}
MvxErrorCode CGMSystem::ApplyRobotMotionParams() { return ApplyProfile(*this, m_robot, kRobotIds); }

MvxErrorCode CGMSystem::IssueWordedAxes(const CGMCodeBlock& b,
                                        const std::function<MvxErrorCode(std::uint32_t)>& issue,
                                        std::uint32_t* moved) {
  const double high = m_fastFeed.load() != -1.0 ? m_fastFeed.load() : m_feed.load();
  *moved = 0;
  auto worded = [&](std::uint32_t i) { return InUse(i) && i < b.m_axisWords.size() && b.m_axisWords[i].present; };
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (!worded(i)) continue;
    const MvxErrorCode rc = ApplyAxisMotionParams(i, high);
    if (rc != MVX_SUCCESS) return rc;
  }
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (!worded(i)) continue;
    const MvxErrorCode rc = issue(i);
    if (rc != MVX_SUCCESS) return rc;
    if (i < 32) *moved |= 1u << i;
  }
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::MoveAxesAbs(const CGMCodeBlock& b, const std::vector<double>& targets) {
  std::uint32_t moved = 0;
  const MvxErrorCode rc =
      IssueWordedAxes(b, [&](std::uint32_t i) { return m_api.AxMoveAbs(m_axes[i], targets[i]); }, &moved);
  if (rc != MVX_SUCCESS) return rc;
  m_motionKind = GMKIND_AXES;
  m_movedAxes = moved;
  return MVX_SUCCESS;
}

// Each word is a home mode: its whole part the mode, its first decimal the
// direction (3.1: mode 3, direction 1).
MvxErrorCode CGMSystem::HomeAxes(const CGMCodeBlock& b) {
  std::uint32_t moved = 0;
  const MvxErrorCode rc = IssueWordedAxes(
      b,
      [&](std::uint32_t i) {
        const double v = b.m_axisWords[i].value;
        const std::uint32_t mode = platform::TruncToU32(v);
        const std::uint32_t direction = static_cast<std::uint32_t>(platform::TruncToI64(v * 10.0) % 10);
        return m_api.AxHome(m_axes[i], mode, direction);
      },
      &moved);
  if (rc != MVX_SUCCESS) return rc;
  m_motionKind = GMKIND_AXES;
  m_movedAxes = moved;
  return MVX_SUCCESS;
}

// SSPND arms an absolute move to each target, SSVEL a velocity move in the
// word's direction; SSTA starts them together.
MvxErrorCode CGMSystem::SimStartSuspend(const CGMCodeBlock& b, const std::vector<double>& targets) {
  const bool byVel = m_execCode == code::SSVEL;
  std::uint32_t armed = 0;
  const MvxErrorCode rc = IssueWordedAxes(
      b,
      [&](std::uint32_t i) {
        std::uint32_t source = 1;
        MvxErrorCode r = m_api.SetProperty(m_axes[i], MVX_PROP_AX_SIM_START_SOURCE, &source, sizeof source);
        if (r != MVX_SUCCESS) return r;
        if (byVel) {
          const auto direction = static_cast<std::uint16_t>(platform::TruncToI64(b.m_axisWords[i].value));
          r = m_api.AxSimStartSuspendVel(m_axes[i], direction);
        } else {
          r = m_api.AxSimStartSuspendAbs(m_axes[i], targets[i]);
        }
        if (r != MVX_SUCCESS) return r;
        m_simStartByVel = byVel ? 1 : 0;
        m_axisCoupling[i] = 3;
        m_motionKind = GMKIND_SIM_ARMED;
        return MVX_SUCCESS;
      },
      &armed);
  if (rc != MVX_SUCCESS) return rc;
  m_movedAxes = m_simStartAxes = armed;
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::SimStart(const CGMCodeBlock& b) {
  if (m_motionKind != GMKIND_SIM_ARMED) return MVX_ERR_GM_SIMULTANEOUS_MOTION_NOT_PREPARED;
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (!InUse(i) || i >= b.m_axisWords.size() || !b.m_axisWords[i].present) continue;
    const MvxErrorCode rc = m_api.AxSimStart(m_axes[i]);
    if (rc != MVX_SUCCESS) return rc;
  }
  m_motionKind = GMKIND_AXES;
  // Armed moves are waited for; velocity moves run on.
  if (m_simStartByVel != 1) m_movedAxes = m_simStartAxes;
  m_simStartByVel = 0;
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::SimStop(const CGMCodeBlock& b) {
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (!InUse(i) || i >= b.m_axisWords.size() || !b.m_axisWords[i].present) continue;
    const MvxErrorCode rc = m_api.AxSimStop(m_axes[i]);
    if (rc != MVX_SUCCESS) return rc;
  }
  m_movedAxes = m_simStartAxes;
  m_simStartAxes = 0;
  std::fill(m_block.m_namedAxes.begin(), m_block.m_namedAxes.end(), 0);
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::SetTangentVector(const CGMCodeBlock& b) {
  if (b.m_slots[kSlotTangent] != code::TSV) return MVX_SUCCESS;
  if (m_axisCount < 3) return MVX_ERR_GM_INVALID_CODE;
  for (std::uint32_t i = 0; i < 3; ++i) {
    const bool has = i < b.m_axisWords.size() && b.m_axisWords[i].present;
    m_tangentVector[i] = has ? static_cast<std::int16_t>(platform::TruncToI64(b.m_axisWords[i].value)) : 0;
  }
  return MVX_SUCCESS;
}

// Makes the group's members the axes of `mask` (in axis order) and collects
// `values` of them, and of `second` when given.
static MvxErrorCode RebuildGroup(CGMSystem& s, std::uint32_t mask, const std::vector<double>& values,
                                 std::vector<double>* out, const std::vector<double>* second,
                                 std::vector<double>* outSecond) {
  std::uint32_t b = s.m_group ? s.m_groupAxisMask : 0;
  const GMMotionApi& api = s.Api();
  if (mask != b) {
    for (std::uint32_t i = 0; i < s.m_axisCount && b; ++i) {
      if (!(b & (1u << i))) continue;
      const MvxErrorCode rc = api.GpRemAxis(s.m_group, s.m_axes[i]);
      if (rc != MVX_SUCCESS) {
        s.m_groupAxisMask = b;
        return rc;
      }
      b &= ~(1u << i);
    }
    s.m_groupAxisMask = b;
  }
  for (std::uint32_t i = 0; i < s.m_axisCount && i < 32; ++i) {
    if (!(mask & (1u << i)) || !s.m_axes[i]) continue;
    if (!(b & (1u << i))) {
      MvxErrorCode rc;
      {
        std::lock_guard<std::mutex> lock(s.m_groupLock);
        rc = api.GpAddAxis(&s.m_group, s.m_axes[i]);
      }
      if (rc != MVX_SUCCESS && rc != MVX_WARN_AXIS_ALREADY_IN_GROUP) {
        s.m_groupAxisMask = b;
        return rc;
      }
      b |= 1u << i;
    }
    out->push_back(values[i]);
    if (second) outSecond->push_back((*second)[i]);
  }
  s.m_groupAxisMask = b;
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::MoveGroupLine(std::uint32_t mask, const std::vector<double>& targets) {
  std::vector<double> pos;
  MvxErrorCode rc = RebuildGroup(*this, mask, targets, &pos, nullptr, nullptr);
  if (rc != MVX_SUCCESS) return rc;
  const std::uint32_t b = m_groupAxisMask;
  std::uint32_t n = static_cast<std::uint32_t>(pos.size());
  if (n == 1) {
    std::uint32_t lowest = 0;
    while (!(b & (1u << lowest))) ++lowest;
    rc = ApplyAxisMotionParams(lowest, m_feed.load());
    if (rc == MVX_SUCCESS) rc = m_api.AxMoveAbs(m_axes[lowest], pos[0]);
    if (rc != MVX_SUCCESS) return rc;
    m_motionKind = GMKIND_SINGLE_AXIS;
  } else if (n >= 2) {
    rc = ApplyGroupMotionParams();
    if (rc == MVX_SUCCESS) {
      rc = n <= 3 ? m_api.GpMoveLinearAbs(m_group, pos.data(), &n) : m_api.GpMoveDirectAbs(m_group, pos.data(), &n);
    }
    if (rc != MVX_SUCCESS) return rc;
    m_motionKind = GMKIND_GROUP_DIRECT;
  }
  m_movedAxes = b;
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::MoveGroupArc(std::uint32_t mask, const std::vector<double>& centres,
                                     const std::vector<double>& ends, std::uint16_t direction) {
  std::vector<double> c, e;
  MvxErrorCode rc = RebuildGroup(*this, mask, ends, &e, &centres, &c);
  if (rc != MVX_SUCCESS) return rc;
  std::uint32_t n = static_cast<std::uint32_t>(e.size());
  if (n > 8 || n == 1) return MVX_ERR_GM_AXIS_COUNT_IN_ARC_WRONG;
  if (n == 0) return MVX_SUCCESS;
  rc = ApplyGroupMotionParams();
  if (rc == MVX_SUCCESS) {
    rc = GMSetU32IgnoringUnsupported(m_api, m_group, MVX_PROP_GP_REF_PLANE, GMGroupPlane(m_plane, m_groupAxisMask));
  }
  if (rc != MVX_SUCCESS) return rc;
  switch (m_execCode) {
    case code::G2:
    case code::G3: rc = m_api.GpMoveCircularAbs(m_group, c.data(), e.data(), &n, direction); break;
    case code::G5: {
      std::int32_t dir = 0;
      rc = GMArcDirection3P(m_programPos, centres, ends, m_axisCount, m_plane, &dir);
      if (rc == MVX_SUCCESS) {
        rc = m_api.GpMoveCircularAbs_3P(m_group, c.data(), e.data(), &n, static_cast<std::uint16_t>(dir));
      }
      break;
    }
    default: rc = m_api.GpMoveCircularAbs_3P(m_group, c.data(), e.data(), &n, direction); break;
  }
  if (rc != MVX_SUCCESS) return rc;
  // A tangent follower that cannot take the arc's turn stops in error.
  const std::uint32_t follower = static_cast<std::uint32_t>(m_tangentAxis);
  if (m_tangentActive == 1 && InUse(follower)) {
    m_api.SleepMs(2);
    std::uint16_t st = 0;
    if (m_api.AxGetState(m_axes[follower], &st) == MVX_SUCCESS && st == MVX_AX_STATE_ERROR_STOP) {
      return m_api.GetLastError(m_axes[follower]);
    }
  }
  m_motionKind = GMKIND_GROUP_DIRECT;
  m_movedAxes = m_groupAxisMask;
  return MVX_SUCCESS;
}

namespace {

std::uint32_t AllAxes(std::uint32_t n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u; }

}  // namespace

MvxErrorCode CGMSystem::MoveRobot(const std::vector<double>& targets, bool linear) {
  if (!m_robot) return MVX_ERR_INVALID_ROBOT_HANDLE;
  std::vector<double> t(targets.begin(), targets.begin() + m_axisCount);
  MvxErrorCode rc = ApplyRobotMotionParams();
  std::uint32_t n = m_axisCount;
  if (rc == MVX_SUCCESS) {
    rc = linear ? m_api.RbMoveLinearAbs(m_robot, t.data(), &n) : m_api.RbMoveDirectAbs(m_robot, t.data(), &n);
  }
  if (rc != MVX_SUCCESS) return rc;
  m_motionKind = GMKIND_ROBOT_DIRECT;
  m_movedAxes = AllAxes(m_axisCount);
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::MoveRobotDirect(const std::vector<double>& targets) { return MoveRobot(targets, false); }
MvxErrorCode CGMSystem::MoveRobotLinear(const std::vector<double>& targets) { return MoveRobot(targets, true); }

MvxErrorCode CGMSystem::MoveRobotArc(const std::vector<double>& centres, const std::vector<double>& ends,
                                     std::uint16_t direction) {
  if (!m_robot) return MVX_ERR_INVALID_ROBOT_HANDLE;
  std::vector<double> c(centres.begin(), centres.begin() + m_axisCount);
  std::vector<double> e(ends.begin(), ends.begin() + m_axisCount);
  MvxErrorCode rc = ApplyRobotMotionParams();
  if (rc == MVX_SUCCESS) {
    std::uint32_t plane = m_plane;
    rc = m_api.SetProperty(m_robot, MVX_PROP_RB_REF_PLANE, &plane, sizeof plane);
  }
  if (rc != MVX_SUCCESS) return rc;
  std::uint32_t n = m_axisCount;
  if (m_execCode == code::G2 || m_execCode == code::G3) {
    rc = m_api.RbMoveArcAbs(m_robot, c.data(), e.data(), &n, direction);
  } else {
    std::uint16_t dir = direction;
    if (m_execCode == code::G5) {
      std::int32_t d = 0;
      rc = GMArcDirection3P(m_programPos, centres, ends, m_axisCount, m_plane, &d);
      dir = static_cast<std::uint16_t>(d);
    }
    if (rc == MVX_SUCCESS) rc = m_api.RbMoveArcAbs_3P(m_robot, c.data(), e.data(), &n, dir);
  }
  if (rc != MVX_SUCCESS) return rc;
  m_motionKind = GMKIND_ROBOT_DIRECT;
  m_movedAxes = AllAxes(m_axisCount);
  return MVX_SUCCESS;
}

MvxErrorCode CGMSystem::ResetRun() {
  m_pendingRequest = GM_REQ_NONE;
  m_groupProfile.valid = false;
  m_pathCapacity = 0;
  m_waitFlags = 0;
  m_groupState = 0;
  m_sectionFirstRow = m_sectionLastRow = 0;
  m_sectionAxes = 0;
  m_macroMode = 0;
  m_pathRows.Reset(0);
  m_execCode = m_modalMotion = m_lastMotionWord = code::G1;
  m_reportedState = MVX_GMS_EXIT;
  m_error = 0;
  m_currentRow = 0;
  m_repeatCounts.clear();
  m_returnRows.clear();
  return ReadRunStartPositions();
}

// Axes in error stop are reset, and the positions a run starts from are
// read; the first failure ends the loop.
MvxErrorCode CGMSystem::ReadRunStartPositions() {
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    for (auto& list : m_compWork) list[i] = 0.0;
  }
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (!InUse(i)) continue;
    std::uint16_t st = 0;
    MvxErrorCode rc = m_api.AxGetState(m_axes[i], &st);
    if (rc == MVX_SUCCESS && st == MVX_AX_STATE_ERROR_STOP) rc = m_api.AxResetError(m_axes[i]);
    if (rc == MVX_SUCCESS && !m_robotMode) {
      rc = m_api.AxGetCmdPosition(m_axes[i], &m_machinePos[i]);
      if (rc == MVX_SUCCESS) m_programPos[i] = m_machinePos[i] - m_offsetPos[i];
    }
    if (rc != MVX_SUCCESS) return rc;
  }
  if (m_robotMode) {
    if (!m_robot) return MVX_ERR_INVALID_ROBOT_HANDLE;
    MvxErrorCode rc = m_api.RbGetCmdPosition(m_robot, m_machinePos.data(), m_axisCount);
    if (rc != MVX_SUCCESS) return rc;
    for (std::uint32_t i = 0; i < m_axisCount; ++i) m_programPos[i] = m_machinePos[i] - m_offsetPos[i];
    rc = m_api.RbResetPath(&m_robot);
    if (rc != MVX_SUCCESS) return rc;
  }
  return MVX_SUCCESS;
}

namespace {

// A group or robot that runs, stands paused inside its motion (a resume
// would go on) or has a command taken but not yet carried out (busy: a
// path's start on its way) is stopped; left alone, the last two would move
// on after the job ended.
bool GroupMayMove(std::uint16_t st) {
  return (st >= MVX_GP_STATE_MOTION && st <= MVX_GP_STATE_PAUSED) || st == MVX_GP_STATE_BUSY;
}

}  // namespace

MvxErrorCode CGMSystem::StopAllMotion() {
  // What the blocks before queued is stopped with the rest (a failure stays
  // held for its raise).
  (void)FlushHeldRows();
  m_api.SleepMs(2);
  MvxErrorCode first = MVX_SUCCESS;
  auto note = [&](MvxErrorCode rc) {
    if (first == MVX_SUCCESS && rc != MVX_SUCCESS) first = rc;
  };
  std::uint32_t current = 0, command = 0, waiting = 0, free = 0;
  if (m_group) {
    std::uint16_t st = 0;
    MvxErrorCode rc = m_api.GpGetState(m_group, &st);
    note(rc);
    MvxErrorCode ps = m_api.GpGetPathStatus(m_group, &current, &command, &waiting, &free);
    if (ps == MVX_ERR_FUNCTION_NOT_SUPPORTED) ps = MVX_SUCCESS;
    note(ps);
    if (ps == MVX_SUCCESS && waiting) {
      MvxErrorCode r = m_api.GpResetPath(&m_group);
      if (r != MVX_ERR_FUNCTION_NOT_SUPPORTED) note(r);
    }
    if (rc == MVX_SUCCESS && GroupMayMove(st)) note(m_api.GpStopDec(m_group));
  } else if (m_robot) {
    std::uint16_t st = 0;
    MvxErrorCode rc = m_api.RbGetState(m_robot, &st);
    note(rc);
    MvxErrorCode ps = m_api.RbGetPathStatus(m_robot, &current, &command, &waiting, &free);
    note(ps);
    if (ps == MVX_SUCCESS && waiting) note(m_api.RbResetPath(&m_robot));
    if (rc == MVX_SUCCESS && GroupMayMove(st)) note(m_api.RbStopDec(m_robot));
  }
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (!InUse(i)) continue;
    std::uint16_t st = 0;
    MvxErrorCode rc = m_api.AxGetState(m_axes[i], &st);
    note(rc);
    if (rc == MVX_SUCCESS && st >= MVX_AX_STATE_HOMING && st <= MVX_AX_STATE_SYNC) note(m_api.AxStopDec(m_axes[i]));
  }
  return first;
}

}  // namespace mvx::gcode
