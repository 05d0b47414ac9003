// The path statements: the base axes moved together as the process's
// interpolation group in lines, point-to-point moves, arcs and helices, at
// once or as segments of a buffered path, and the small group statements
// (path begin, end, reset and dwell, merge mode, pause and resume, speed
// forward, the reference plane and the path status).
//
// Values come in base-list order; every array is put into ascending order
// of the axis numbers before use, since the group's members follow them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "basic/core/arg_lists.h"
#include "basic/core/event_watch.h"
#include "basic/core/global_mem.h"
#include "basic/core/interp_group.h"
#include "basic/core/motion_device.h"
#include "basic/core/path_cmd.h"
#include "basic/core/process_state.h"
#include "basic/core/report.h"
#include "basic/statements/axis_statement.h"
#include "basic/statements/statements.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

using Points = std::array<double, kPathPoints>;

constexpr char kOutOfRange[] = "the value of Parameter is out of Range";

// The reference plane as the helices and ZBAS_GetRefPlane pass it.
std::int32_t g_ref_plane = 0;

bool IsCircle(PathKind k) { return k >= PathKind::kCirc && k <= PathKind::kCircAbsAngle; }
bool IsHelix(PathKind k) { return k >= PathKind::kHelix; }
bool HasDirection(PathKind k) { return IsCircle(k) || IsHelix(k); }
bool ChecksRange(PathKind k) { return k >= PathKind::kHelix3P; }

std::uint16_t BaseCount() {
  const std::uint16_t n = Statements().base_axes.count;
  return n < kBaseAxisCapacity ? n : static_cast<std::uint16_t>(kBaseAxisCapacity);
}

// The error word of every base axis and a text of the statement's own.
void RefuseOnBaseAxes(std::uint32_t code, const char* text) {
  SetBaseAxesError(code);
  ReportMessage(text);
}

// The group handle and the element count of the current group's calls;
// false when the group cannot be made (reported there).
struct Group {
  MotionDevice* device = nullptr;
  MvxHandle handle = nullptr;
  std::uint32_t axis_count = 0;
};
bool MakeGroup(Group* g) {
  g->device = GetGroupDevice();
  if (g->device == nullptr) return false;
  const GroupEntry* e = g->device->FindGroup(kGroupIndex);
  if (e == nullptr) return false;
  g->handle = e->handle;
  g->axis_count = e->axis_count;
  return true;
}

std::uint32_t SetRefPlane(MvxHandle group, std::int32_t plane) {
  g_ref_plane = plane;
  return Mvx_SetProperty(group, MVX_PROP_GP_REF_PLANE, &g_ref_plane, sizeof g_ref_plane);
}

// The values of one statement in the order they were given, and how many
// it takes.
std::size_t PathValueCount(PathKind k) {
  const std::size_t n = BaseCount();
  switch (k) {
    case PathKind::kLine:
    case PathKind::kLineAbs:
    case PathKind::kPtp:
    case PathKind::kPtpAbs: return n;
    case PathKind::kCirc:
    case PathKind::kCircAbs:
    case PathKind::kCirc3P:
    case PathKind::kCircAbs3P: return 2 * std::min<std::size_t>(n, 3);
    case PathKind::kCircAngle:
    case PathKind::kCircAbsAngle: return 3;
    case PathKind::kHelix:
    case PathKind::kHelixAbs: return 5;
    case PathKind::kHelix3P:
    case PathKind::kHelixAbs3P: return 6;
    case PathKind::kHelixAngle:
    case PathKind::kHelixAbsAngle: return 4;
  }
  return 0;
}

// The command object's axis count: the base axes for lines and
// point-to-point moves, 2 for circles, 3 for helices.
std::uint16_t CommandAxes(PathKind k) {
  if (IsHelix(k)) return 3;
  if (IsCircle(k)) return 2;
  return BaseCount();
}

// Splits the values into the first array (centre, passing point, or the
// one array of a line) and the second (end points); the arrays' length.
std::size_t SplitPathPoints(PathKind k, std::span<const double> v, Points* first, Points* second) {
  first->fill(0.0);
  second->fill(0.0);
  auto at = [&](std::size_t i) { return i < v.size() ? v[i] : 0.0; };
  std::size_t m = 0;
  switch (k) {
    case PathKind::kLine:
    case PathKind::kLineAbs:
    case PathKind::kPtp:
    case PathKind::kPtpAbs:
      m = BaseCount();
      for (std::size_t i = 0; i < m; ++i) (*first)[i] = (*second)[i] = at(i);
      break;
    case PathKind::kCirc:
    case PathKind::kCircAbs:
    case PathKind::kCirc3P:
    case PathKind::kCircAbs3P:
      m = std::min<std::size_t>(BaseCount(), 3);
      for (std::size_t i = 0; i < m; ++i) {
        (*first)[i] = at(i);
        (*second)[i] = at(m + i);
      }
      break;
    case PathKind::kCircAngle:
    case PathKind::kCircAbsAngle:
      m = 2;
      *first = {at(0), at(1)};
      *second = {at(2), at(2)};
      break;
    case PathKind::kHelix:
    case PathKind::kHelixAbs:
      m = 3;
      *first = {at(0), at(1), at(4)};
      *second = {at(2), at(3), at(4)};
      break;
    case PathKind::kHelix3P:
    case PathKind::kHelixAbs3P:
      m = 3;
      *first = {at(0), at(1), at(2)};
      *second = {at(3), at(4), at(5)};
      break;
    case PathKind::kHelixAngle:
    case PathKind::kHelixAbsAngle:
      m = 3;
      *first = {at(0), at(1), at(3)};
      *second = {at(2), at(2), at(3)};
      break;
  }
  const std::int16_t* keys = Statements().base_axes.axes;
  SortByAxisNumber(std::span<const std::int16_t>(keys, m), std::span<double>(first->data(), m));
  SortByAxisNumber(std::span<const std::int16_t>(keys, m), std::span<double>(second->data(), m));
  return m;
}

std::uint32_t MoveNow(PathKind k, const Group& g, std::uint16_t direction, Points& first, const Points& second,
                      double angle) {
  std::uint32_t count = g.axis_count;  // the driver may write through it
  const MvxHandle h = g.handle;
  switch (k) {
    case PathKind::kLine: return Mvx_GpMoveLinearRel(h, first.data(), &count);
    case PathKind::kLineAbs: return Mvx_GpMoveLinearAbs(h, first.data(), &count);
    case PathKind::kPtp: return Mvx_GpMoveDirectRel(h, first.data(), &count);
    case PathKind::kPtpAbs: return Mvx_GpMoveDirectAbs(h, first.data(), &count);
    case PathKind::kCirc: return Mvx_GpMoveCircularRel(h, first.data(), second.data(), &count, direction);
    case PathKind::kCircAbs: return Mvx_GpMoveCircularAbs(h, first.data(), second.data(), &count, direction);
    case PathKind::kCirc3P: return Mvx_GpMoveCircularRel_3P(h, first.data(), second.data(), &count, direction);
    case PathKind::kCircAbs3P: return Mvx_GpMoveCircularAbs_3P(h, first.data(), second.data(), &count, direction);
    case PathKind::kCircAngle: return Mvx_GpMoveArcRel_Angle(h, first.data(), angle, &count, direction);
    case PathKind::kCircAbsAngle: return Mvx_GpMoveArcAbs_Angle(h, first.data(), angle, &count, direction);
    case PathKind::kHelix: return Mvx_GpMoveHelixRel(h, first.data(), second.data(), &count, direction);
    case PathKind::kHelixAbs: return Mvx_GpMoveHelixAbs(h, first.data(), second.data(), &count, direction);
    case PathKind::kHelix3P: return Mvx_GpMoveHelixRel_3P(h, first.data(), second.data(), &count, direction);
    case PathKind::kHelixAbs3P: return Mvx_GpMoveHelixAbs_3P(h, first.data(), second.data(), &count, direction);
    case PathKind::kHelixAngle: return Mvx_GpMoveHelixRel_Angle(h, first.data(), second.data(), &count, direction);
    case PathKind::kHelixAbsAngle:
      return Mvx_GpMoveHelixAbs_Angle(h, first.data(), second.data(), &count, direction);
  }
  return MVX_ERR_INVALID_INPUT_PARAM;
}

// One group statement that needs a current group and makes none: nothing
// without one; a failure goes to every base axis.
template <typename F>
void OnGroup(F&& call) {
  CurrentGroupRef g;
  if (!GetCurrentGroup(&g)) return;
  const std::uint32_t st = call(g.handle);
  if (st != 0) ReportBaseAxesError(st);
}

}  // namespace

void SortByAxisNumber(std::span<const std::int16_t> axes, std::span<double> values) {
  const std::size_t m = std::min(axes.size(), values.size());
  if (m < 2) return;
  std::vector<std::int16_t> keys(axes.begin(), axes.begin() + static_cast<std::ptrdiff_t>(m));
  for (std::size_t i = 0; i + 1 < m; ++i) {
    bool swapped = false;
    for (std::size_t j = m - 1; j > i; --j) {
      if (keys[j - 1] > keys[j]) {
        std::swap(keys[j - 1], keys[j]);
        std::swap(values[j - 1], values[j]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

std::int32_t HelixPlane(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
  if (c < a && c < b) return 1;
  if (c > a && c > b) return 0;
  return 2;
}

void PathMove(PathKind k, std::int32_t direction, std::span<const double> values) {
  // Arcs and helices turn one way or the other.
  const auto dir = static_cast<std::uint16_t>(direction & 0xFFFF);
  if (HasDirection(k) && dir > 1) return RefuseOnBaseAxes(MVX_ERR_INVALID_INPUT_PARAM, kOutOfRange);
  // 2, 3. The values, within the card's 32-bit range where the kind asks.
  std::vector<double> v(PathValueCount(k), 0.0);
  std::copy_n(values.begin(), std::min(values.size(), v.size()), v.begin());
  if (ChecksRange(k)) {
    for (double x : v) {
      if (!(x >= -2147483648.0 && x <= 2147483647.0)) return RefuseOnBaseAxes(MVX_ERR_INVALID_INPUT_PARAM, kOutOfRange);
    }
  }
  // The arrays, in axis order.
  Points first, second;
  SplitPathPoints(k, v, &first, &second);
  // The group.
  Group g;
  if (!MakeGroup(&g)) return;
  // Circles lie in the plane of the first two members; a helix's plane
  // follows the order of the first three base axes.
  if (IsCircle(k)) {
    if (const std::uint32_t st = SetRefPlane(g.handle, 0)) return ReportBaseAxesError(st);
    ResetGroupEvents(g.device);
  } else if (IsHelix(k)) {
    ResetGroupEvents(g.device);
    const std::int16_t* b = Statements().base_axes.axes;
    const std::int32_t plane = HelixPlane(static_cast<std::uint16_t>(b[0]), static_cast<std::uint16_t>(b[1]),
                                          static_cast<std::uint16_t>(b[2]));
    if (const std::uint32_t st = SetRefPlane(g.handle, plane)) return ReportBaseAxesError(st);
  } else {
    ResetGroupEvents(g.device);
  }
  // At once.
  const double angle = v.size() > 2 ? v[2] : 0.0;
  if (Statements().path_mode == 0) {
    if (const std::uint32_t st = MoveNow(k, g, dir, first, second, angle)) ReportBaseAxesError(st);
    return;
  }
  // As a segment of the path buffer.
  const std::int32_t cmd_direction = HasDirection(k) ? dir : 0;
  const std::unique_ptr<PathCMDType> cmd = CreatePathCMD(CommandAxes(k), cmd_direction, static_cast<std::int32_t>(k));
  if (cmd == nullptr || !cmd->IsAxisCountValid()) {
    return RefuseOnBaseAxes(ZEB_ERR_PATH_AXIS_COUNT, "Add Path: Wrong Axis count!");
  }
  AddPathCommand(cmd->GetCmdCode(), second.data(), first.data());
}

void PathDelay(std::int32_t ms) {
  if (ms <= 0) {
    SetSystemErrorWord(MVX_ERR_INVALID_INPUT_PARAM);
    ReportParamError("Path_Delay :");
    return;
  }
  if (GetGroupDevice() == nullptr) return;
  Points dwell{};
  dwell[0] = static_cast<double>(ms);
  AddPathCommand(MVX_PATH_DELAY, dwell.data(), dwell.data());
}

}  // namespace zeb

using zeb::Guarded;
using zeb::PathKind;

namespace {

void Interpolate(PathKind k, std::int32_t direction, va_list ap) {
  Guarded([&] {
    const auto n = static_cast<std::uint32_t>(zeb::PathValueCount(k));
    const double first = n > 0 ? va_arg(ap, double) : 0.0;
    zeb::PathMove(k, direction, zeb::MakeDoubleList(first, ap, n));
  });
}
void InterpolateFrom(PathKind k, double first, va_list ap) {
  Guarded([&] {
    zeb::PathMove(k, 0, zeb::MakeDoubleList(first, ap, static_cast<std::uint32_t>(zeb::PathValueCount(k))));
  });
}

}  // namespace

#define ZEB_VALUES_STATEMENT(name, kind)      \
  ZEB_EXPORT void name(double first, ...) {   \
    va_list ap;                               \
    va_start(ap, first);                      \
    InterpolateFrom(kind, first, ap);         \
    va_end(ap);                               \
  }
#define ZEB_DIRECTION_STATEMENT(name, kind)        \
  ZEB_EXPORT void name(int32_t direction, ...) {   \
    va_list ap;                                    \
    va_start(ap, direction);                       \
    Interpolate(kind, direction, ap);              \
    va_end(ap);                                    \
  }

extern "C" {

ZEB_VALUES_STATEMENT(ZBAS_LINE, PathKind::kLine)
ZEB_VALUES_STATEMENT(ZBAS_LINEABS, PathKind::kLineAbs)
ZEB_VALUES_STATEMENT(ZBAS_PTP, PathKind::kPtp)
ZEB_VALUES_STATEMENT(ZBAS_PTPABS, PathKind::kPtpAbs)
ZEB_DIRECTION_STATEMENT(ZBAS_CIRC, PathKind::kCirc)
ZEB_DIRECTION_STATEMENT(ZBAS_CIRCABS, PathKind::kCircAbs)
ZEB_DIRECTION_STATEMENT(ZBAS_CIRC_3P, PathKind::kCirc3P)
ZEB_DIRECTION_STATEMENT(ZBAS_CIRCABS_3P, PathKind::kCircAbs3P)
ZEB_DIRECTION_STATEMENT(ZBAS_CIRC_A, PathKind::kCircAngle)
ZEB_DIRECTION_STATEMENT(ZBAS_CIRCABS_A, PathKind::kCircAbsAngle)
ZEB_DIRECTION_STATEMENT(ZBAS_HELIX, PathKind::kHelix)
ZEB_DIRECTION_STATEMENT(ZBAS_HELIXABS, PathKind::kHelixAbs)
ZEB_DIRECTION_STATEMENT(ZBAS_HELIX_3P, PathKind::kHelix3P)
ZEB_DIRECTION_STATEMENT(ZBAS_HELIXABS_3P, PathKind::kHelixAbs3P)
ZEB_DIRECTION_STATEMENT(ZBAS_HELIX_A, PathKind::kHelixAngle)
ZEB_DIRECTION_STATEMENT(ZBAS_HELIXABS_A, PathKind::kHelixAbsAngle)

ZEB_EXPORT void ZBAS_PATHBEGIN(uint16_t threshold) {
  Guarded([&] {
    zeb::GetGroupDevice();  // made now, so that the first segment finds it
    zeb::StatementState& s = zeb::Statements();
    s.path_mode = 1;
    s.path_threshold = threshold == 0 ? 10000 : threshold;
  });
}

ZEB_EXPORT void ZBAS_PATHEND(void) {
  Guarded([] {
    zeb::GetGroupDevice();
    zeb::Statements().path_mode = 0;
    const zeb::Points none{};
    zeb::AddPathCommand(MVX_PATH_END, none.data(), none.data());
  });
}

ZEB_EXPORT void ZBAS_PATHRESET(void) {
  Guarded([] {
    zeb::MotionDevice* dev = zeb::GetGroupDevice();
    if (dev == nullptr) return;
    if (const std::uint32_t st = dev->ResetPath(zeb::kGroupIndex)) zeb::ReportBaseAxesError(st);
  });
}

ZEB_EXPORT void ZBAS_PATHDelay(int32_t ms) {
  Guarded([&] { zeb::PathDelay(ms); });
}

ZEB_EXPORT void ZBAS_SetMergeMod(int32_t mode) { zeb::Statements().merge_mode = static_cast<uint16_t>(mode & 0xFFFF); }

ZEB_EXPORT void ZBAS_GPPAUSEMOTION(void) {
  Guarded([] { zeb::OnGroup([](MvxHandle h) { return Mvx_GpPauseMotion(h); }); });
}

ZEB_EXPORT void ZBAS_GPRESUMEMOTION(void) {
  Guarded([] { zeb::OnGroup([](MvxHandle h) { return Mvx_GpResumeMotion(h); }); });
}

ZEB_EXPORT void ZBAS_GpSetSpdFwd(uint32_t value) {
  Guarded([&] {
    const std::uint32_t on = value > 1 ? 1 : value;
    zeb::OnGroup([&](MvxHandle h) { return Mvx_SetProperty(h, MVX_PROP_GP_SPD_FWD, &on, sizeof on); });
  });
}

ZEB_EXPORT uint32_t ZBAS_GpGetSpdFwd(void) {
  return Guarded([] {
    std::uint32_t on = 0;
    zeb::OnGroup([&](MvxHandle h) {
      std::uint32_t size = sizeof on;
      const std::uint32_t st = Mvx_GetProperty(h, MVX_PROP_GP_SPD_FWD, &on, &size);
      if (st != 0) on = 0;
      return st;
    });
    return on;
  });
}

ZEB_EXPORT int32_t ZBAS_GetRefPlane(void) {
  return Guarded([]() -> std::int32_t {
    zeb::Group g;
    if (!zeb::MakeGroup(&g)) return 0;
    std::uint32_t size = sizeof zeb::g_ref_plane;
    const std::uint32_t st = Mvx_GetProperty(g.handle, MVX_PROP_GP_REF_PLANE, &zeb::g_ref_plane, &size);
    if (st != 0) {
      zeb::ReportError(st, "Get ref Plane failed!");
      return static_cast<std::int32_t>(st);
    }
    return zeb::g_ref_plane;
  });
}

ZEB_EXPORT void ZBAS_PathStatus(uint32_t* index, uint32_t* command, uint32_t* remaining, uint32_t* free_count) {
  Guarded([&] {
    zeb::OnGroup([&](MvxHandle h) { return Mvx_GpGetPathStatus(h, index, command, remaining, free_count); });
  });
}

}  // extern "C"
