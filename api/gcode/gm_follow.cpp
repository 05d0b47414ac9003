// Following: an axis that turns along the tangent of the group's path
// (TIN, TSTP) and axes geared to a master axis (EGSTA, EGSTP).
#include <algorithm>

#include "api/gcode/gm_system.h"
#include "mvx/properties.h"
#include "platform/core/numeric.h"

namespace mvx::gcode {

namespace {

bool Worded(const CGMCodeBlock& b, std::uint32_t i) { return i < b.m_axisWords.size() && b.m_axisWords[i].present; }

}  // namespace

MvxErrorCode CGMSystem::StopFollowers(const CGMCodeBlock& b, bool wait) {
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (!InUse(i) || !Worded(b, i)) continue;
    const double v = b.m_axisWords[i].value;
    MvxErrorCode rc = MVX_SUCCESS;
    if (v == 0.0) rc = m_api.AxStopDec(m_axes[i]);
    if (v == 1.0) rc = m_api.AxStopEmg(m_axes[i]);
    if (rc != MVX_SUCCESS) return rc;
    m_axisCoupling[i] = 0;
    if (wait && i < 32) m_movedAxes |= 1u << i;
  }
  std::fill(m_block.m_namedAxes.begin(), m_block.m_namedAxes.end(), 0);
  return MVX_SUCCESS;
}

// TIN: of the axes named since the last stop, the one with a word in this
// block follows; the others make up a new group whose path it follows.
MvxErrorCode CGMSystem::TangentFollow(const CGMCodeBlock& b) {
  if (m_execCode == code::TSTP) return StopFollowers(b, true);
  auto named = [&](std::uint32_t i) { return i < b.m_namedAxes.size() && b.m_namedAxes[i] && InUse(i); };
  std::uint32_t follower = m_axisCount;
  for (std::uint32_t i = 0; i < m_axisCount && follower == m_axisCount; ++i) {
    if (named(i) && Worded(b, i)) follower = i;
  }
  if (follower == m_axisCount) return MVX_ERR_INVALID_HANDLE;
  std::uint32_t range = m_moduleRange.load();
  MvxErrorCode rc = m_api.SetProperty(m_axes[follower], MVX_PROP_AX_MODULE_RANGE, &range, sizeof range);
  if (rc != MVX_SUCCESS) return rc;
  bool rebuilt = false;
  for (std::uint32_t i = 0; i < m_axisCount && i < 32; ++i) {
    if (i == follower || !named(i)) continue;
    if (!rebuilt) {
      std::lock_guard<std::mutex> lock(m_groupLock);
      if (m_group) rc = m_api.GpClose(&m_group);
      if (rc != MVX_SUCCESS) return rc;
      m_group = nullptr;
      m_groupAxisMask = 0;
      rebuilt = true;
    }
    {
      std::lock_guard<std::mutex> lock(m_groupLock);
      rc = m_api.GpAddAxis(&m_group, m_axes[i]);
    }
    if (rc != MVX_SUCCESS && rc != MVX_WARN_AXIS_ALREADY_IN_GROUP) return rc;
    // The cached members stay the group's real ones.
    m_groupAxisMask |= 1u << i;
    std::uint32_t param = 0, len = sizeof param;
    (void)m_api.GetProperty(m_group, MVX_PROP_GP_PARAM_806, &param, &len);
    m_api.SleepMs(2);
    std::uint16_t st = 0;
    (void)m_api.GpGetState(m_group, &st);
  }
  if (m_group) {
    const std::int16_t vector[3] = {static_cast<std::int16_t>(m_tangentVector[0]),
                                    static_cast<std::int16_t>(m_tangentVector[1]),
                                    static_cast<std::int16_t>(m_tangentVector[2])};
    const auto word = static_cast<std::uint16_t>(platform::TruncToI64(b.m_axisWords[follower].value));
    rc = m_api.AxTangentInGp(m_axes[follower], m_group, vector, m_plane, word);
    if (rc != MVX_SUCCESS) return rc;
  }
  m_tangentActive = 1;
  m_tangentAxis = static_cast<std::int32_t>(follower);
  m_axisCoupling[follower] = 6;
  m_motionKind = GMKIND_SINGLE_AXIS;
  return MVX_SUCCESS;
}

// EGSTA: each axis with a word follows the master P at the ratio of its
// word to the master's word; bits 0 and 1 of its centre word are the gear's
// two options. Axes leaving the group leave the cached members too.
MvxErrorCode CGMSystem::GearFollow(const CGMCodeBlock& b) {
  if (m_execCode == code::EGSTP) return StopFollowers(b, false);
  if (!b.m_P.present || b.m_P.value < 0) return MVX_ERR_INVALID_HANDLE;
  const std::uint32_t master = static_cast<std::uint32_t>(b.m_P.value);
  if (master >= m_axisCount || !InUse(master)) return MVX_ERR_INVALID_HANDLE;
  const std::int32_t denominator = Worded(b, master) ? platform::TruncToI32(b.m_axisWords[master].value) : 0;
  if (denominator == 0) return MVX_ERR_INVALID_PARAM;
  auto leaveGroup = [&](std::uint32_t i) {
    if (!m_group || i >= 32 || !(m_groupAxisMask & (1u << i))) return;
    if (m_api.GpRemAxis(m_group, m_axes[i]) == MVX_SUCCESS) m_groupAxisMask &= ~(1u << i);
  };
  leaveGroup(master);
  for (std::uint32_t i = 0; i < m_axisCount; ++i) {
    if (i == master || !InUse(i) || !Worded(b, i)) continue;
    leaveGroup(i);
    const std::int32_t numerator = platform::TruncToI32(b.m_axisWords[i].value);
    const bool hasF = i < b.m_centreWords.size() && b.m_centreWords[i].present;
    const std::int32_t f = hasF ? platform::TruncToI32(b.m_centreWords[i].value) : 0;
    const MvxErrorCode rc = m_api.AxGearInAx(m_axes[i], m_axes[master], numerator, denominator,
                                             static_cast<std::uint32_t>(f) & 1u, (static_cast<std::uint32_t>(f) >> 1) & 1u);
    if (rc != MVX_SUCCESS) return rc;
    m_axisCoupling[i] = 5;
  }
  m_motionKind = GMKIND_SINGLE_AXIS;
  return MVX_SUCCESS;
}

}  // namespace mvx::gcode
