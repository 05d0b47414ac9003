// The main job's group steps: two axes of different pulses per unit move
// together, first on an interpolated line, then on a direct move back where
// each runs at its own rate and both arrive at once; then two axes run a
// full circle and three a helix; last two axes run a path.
#include "group_step.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"

namespace {

const char* GroupStateName(std::uint16_t s) {
  switch (s) {
    case MVX_GP_STATE_DISABLED: return "disabled";
    case MVX_GP_STATE_READY: return "ready";
    case MVX_GP_STATE_STOPPING: return "stopping";
    case MVX_GP_STATE_ERROR_STOP: return "error stop";
    case MVX_GP_STATE_MOTION: return "moving";
    case MVX_GP_STATE_PATH: return "on a path";
    case MVX_GP_STATE_PAUSED: return "paused";
    default: return "other";
  }
}

// Prints the members' positions, the group's velocity and state every
// 100 ms until the group is ready again (at most 30 s); true when it is.
bool Watch(MvxHandle group, MvxHandle ax0, MvxHandle ax1) {
  const auto start = std::chrono::steady_clock::now();
  bool moved = false;
  for (;;) {
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double p0 = 0.0, p1 = 0.0, v = 0.0;
    std::uint16_t state = 0;
    Mvx_AxGetCmdPosition(ax0, &p0);
    Mvx_AxGetCmdPosition(ax1, &p1);
    Mvx_GpGetCmdVel(group, &v);
    const MvxErrorCode rc = Mvx_GpGetState(group, &state);
    std::printf("t=%4.1fs  axis 0 %8.3f  axis 1 %8.3f  group %6.3f/s %s\n", t, p0, p1, v, GroupStateName(state));
    if (rc != MVX_SUCCESS) return false;
    // Stays true once any poll has seen another state. Readings of ready, moving, ready at 0.0,
    // 0.1 and 0.2 s thus end the watch at the third, without the half-second wait.
    moved = moved || state != MVX_GP_STATE_READY;
    // A move posted a moment ago may still read ready: wait for it to start
    // (or for half a second, for a move of no length).
    if (state == MVX_GP_STATE_READY && (moved || t > 0.5)) return true;
    // Tested after ready, so a group that becomes ready on the last poll still counts as done.
    // Error stop and paused do not end the loop early; they run into this limit.
    if (t > 30.0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Prints the members' positions every 100 ms until the group is ready
// again (at most 30 s); true when it is.
bool WatchMembers(MvxHandle group, MvxHandle const* axes, int n) {
  // Ends by the same rule as Watch, but takes the axes as an array, so that it serves the circle's
  // two and the helix's three.
  const auto start = std::chrono::steady_clock::now();
  bool moved = false;
  for (;;) {
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::uint16_t state = 0;
    const MvxErrorCode rc = Mvx_GpGetState(group, &state);
    std::printf("t=%4.1fs ", t);
    for (int i = 0; i < n; ++i) {
      double p = 0.0;
      Mvx_AxGetCmdPosition(axes[i], &p);
      std::printf(" axis %d %8.1f", i, p);
    }
    std::printf("  %s\n", GroupStateName(state));
    if (rc != MVX_SUCCESS) return false;
    moved = moved || state != MVX_GP_STATE_READY;
    if (state == MVX_GP_STATE_READY && (moved || t > 0.5)) return true;
    if (t > 30.0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

// The circle and the helix share one result code: each step runs only if those before it
// succeeded, and a circle that could not be posted also leaves out the helix.
void GroupArcs(MvxHandle dev) {
  MvxHandle axes[3] = {};
  MvxErrorCode rc = MVX_SUCCESS;
  // Stops at the first axis that fails; the handles after it stay null, which the closing loop at
  // the end relies on.
  for (std::uint16_t i = 0; i < 3 && rc == MVX_SUCCESS; ++i) {
    rc = Mvx_AxOpen(dev, i, &axes[i]);
    if (rc == MVX_SUCCESS) rc = Mvx_AxSetCmdPosition(axes[i], 0.0);
  }
  MvxHandle circle = nullptr;
  // The group handle starts as null and is filled in through the pointer; the second call passes
  // it again, so that axis 1 joins the same group.
  if (rc == MVX_SUCCESS) rc = Mvx_GpAddAxis(&circle, axes[0]);
  if (rc == MVX_SUCCESS) rc = Mvx_GpAddAxis(&circle, axes[1]);
  std::printf("circle: axes 0 and 1 formed 0x%08x\n", rc);
  if (rc == MVX_SUCCESS) {
    // A full circle about (1000, 0), counter-clockwise: the end is the start.
    const double centre[2] = {1000.0, 0.0};
    const double end[2] = {0.0, 0.0};
    std::uint32_t n = 2;
    // Centre and end are offsets from the start. With a radius of 1000 from (0, 0), axis 0 runs
    // out to 2000 and back while axis 1 swings between -1000 and 1000.
    rc = Mvx_GpMoveCircularRel(circle, centre, end, &n, 1);
    std::printf("circle: about (1000, 0), counter-clockwise: 0x%08x\n", rc);
    if (rc == MVX_SUCCESS) WatchMembers(circle, axes, 2);
    // Closed whether or not the move was accepted, and before the helix group takes the same axes.
    std::printf("circle: close 0x%08x\n", Mvx_GpClose(&circle));
  }
  MvxHandle helix = nullptr;
  for (int i = 0; i < 3 && rc == MVX_SUCCESS; ++i) rc = Mvx_GpAddAxis(&helix, axes[i]);
  std::printf("helix: axes 0, 1 and 2 formed 0x%08x\n", rc);
  if (rc == MVX_SUCCESS) {
    // Half a turn about (500, 0) while axis 2 rises by 600.
    const double centre[3] = {500.0, 0.0, 0.0};
    // The end lies 1000 from the start, twice the radius of 500, so it is the opposite point of
    // the circle: half a turn. The third value is axis 2's rise.
    const double end[3] = {1000.0, 0.0, 600.0};
    std::uint32_t n = 3;
    rc = Mvx_GpMoveHelixRel(helix, centre, end, &n, 0);
    std::printf("helix: half a turn about (500, 0), rising 600: 0x%08x\n", rc);
    if (rc == MVX_SUCCESS) WatchMembers(helix, axes, 3);
    std::printf("helix: close 0x%08x\n", Mvx_GpClose(&helix));
  }
  for (MvxHandle& a : axes) {
    if (a != nullptr) Mvx_AxClose(&a);
  }
}

// Forms a group of two axes with different pulses per unit, moves it out on a line and back on a
// direct move, then restores the axes' unit factors.
void GroupMoves(MvxHandle dev) {
  std::printf("group: axes 0 (1000 pulses/unit) and 1 (500 pulses/unit)\n");
  MvxHandle ax0 = nullptr, ax1 = nullptr, group = nullptr;
  MvxErrorCode rc = Mvx_AxOpen(dev, 0, &ax0);
  if (rc == MVX_SUCCESS) rc = Mvx_AxOpen(dev, 1, &ax1);
  if (rc == MVX_SUCCESS) rc = Mvx_SetU32Property(ax0, MVX_PROP_AX_PLS_PER_UNIT, 1000);
  if (rc == MVX_SUCCESS) rc = Mvx_SetU32Property(ax1, MVX_PROP_AX_PLS_PER_UNIT, 500);
  if (rc == MVX_SUCCESS) rc = Mvx_AxSetCmdPosition(ax0, 0.0);
  if (rc == MVX_SUCCESS) rc = Mvx_AxSetCmdPosition(ax1, 0.0);
  if (rc == MVX_SUCCESS) rc = Mvx_GpAddAxis(&group, ax0);
  if (rc == MVX_SUCCESS) rc = Mvx_GpAddAxis(&group, ax1);
  std::printf("group: formed 0x%08x\n", rc);
  if (rc == MVX_SUCCESS) {
    // In pulses this is 12 * 1000 = 12000 for axis 0 and 8 * 500 = 4000 for axis 1; in units the
    // line is about 14.4 long.
    double line[2] = {12.0, 8.0};
    std::uint32_t n = 2;
    rc = Mvx_GpMoveLinearAbs(group, line, &n);
    std::printf("group: line to (%.1f, %.1f): 0x%08x\n", line[0], line[1], rc);
    // The way back is posted only after the group was seen ready again; a line that timed out or
    // could not be read leaves it out.
    if (rc == MVX_SUCCESS && Watch(group, ax0, ax1)) {
      double home[2] = {0.0, 0.0};
      rc = Mvx_GpMoveDirectAbs(group, home, &n);
      std::printf("group: direct move back to (0, 0): 0x%08x\n", rc);
      if (rc == MVX_SUCCESS) Watch(group, ax0, ax1);
    }
    double p0 = 0.0, p1 = 0.0;
    Mvx_AxGetCmdPosition(ax0, &p0);
    Mvx_AxGetCmdPosition(ax1, &p1);
    // The positions were read by the calls above, so they show where the axes stood before the
    // close in this argument list.
    std::printf("group: ends at (%.3f, %.3f); close 0x%08x\n", p0, p1, Mvx_GpClose(&group));
  }
  // The axes go back to one pulse per unit, as the card started.
  if (ax0 != nullptr) Mvx_SetU32Property(ax0, MVX_PROP_AX_PLS_PER_UNIT, 1);
  if (ax1 != nullptr) Mvx_SetU32Property(ax1, MVX_PROP_AX_PLS_PER_UNIT, 1);
  // The handles are closed last, since restoring the unit factors above still needs them.
  if (ax0 != nullptr) Mvx_AxClose(&ax0);
  if (ax1 != nullptr) Mvx_AxClose(&ax1);
}

// Fills the group's path buffer segment by segment, runs it and prints its progress. The buffer is
// reset first, and the run starts only when every segment was accepted.
void GroupPath(MvxHandle dev) {
  MvxHandle axes[2] = {};
  MvxErrorCode rc = MVX_SUCCESS;
  for (std::uint16_t i = 0; i < 2 && rc == MVX_SUCCESS; ++i) {
    rc = Mvx_AxOpen(dev, i, &axes[i]);
    if (rc == MVX_SUCCESS) rc = Mvx_AxSetCmdPosition(axes[i], 0.0);
  }
  MvxHandle group = nullptr;
  if (rc == MVX_SUCCESS) rc = Mvx_GpAddAxis(&group, axes[0]);
  if (rc == MVX_SUCCESS) rc = Mvx_GpAddAxis(&group, axes[1]);
  if (rc == MVX_SUCCESS) rc = Mvx_GpResetPath(&group);
  std::printf("path: axes 0 and 1 formed, buffer reset 0x%08x\n", rc);
  if (rc == MVX_SUCCESS) {
    // One call of Mvx_GpAddPath. The meaning of fh and end depends on the command: fh is the
    // dwell's time in milliseconds, and end holds angles for the quarter circle.
    struct Segment {
      std::uint16_t command;
      double end[2];
      double centre[2];
      double fh;
      const char* what;
    };
    // Ends and centres count from where the segment before stopped: (0, 0) to (1000, 0), round to
    // (1000, 1000), a dwell there, then back to (0, 1000). The last arc's centre is then (0, 500),
    // and a quarter turn at radius 500 leaves axis 1 at 500.
    const Segment segments[] = {
        {MVX_PATH_LINE_2AX, {1000, 0}, {0, 0}, 2000, "line by (1000, 0)"},
        {MVX_PATH_CIRC_D0, {0, 1000}, {0, 500}, 2000, "half circle about (0, 500)"},
        {MVX_PATH_DELAY, {0, 0}, {0, 0}, 300, "dwell 300 ms"},
        {MVX_PATH_LINE_2AX, {-1000, 0}, {0, 0}, 2000, "line by (-1000, 0)"},
        {MVX_PATH_CIRCA_D1, {90, 90}, {0, -500}, 2000, "quarter circle about (0, -500)"},
        {MVX_PATH_END, {0, 0}, {0, 0}, 0, "end"},
    };
    for (const Segment& s : segments) {
      // Set anew for each segment, because the call gets it by pointer.
      std::uint32_t n = 2;
      rc = Mvx_GpAddPath(group, s.command, 0, s.fh, 0.0, s.end, s.centre, &n);
      std::printf("path: add %s: 0x%08x\n", s.what, rc);
      // The failed code stays in rc, so the path is not run with segments left out.
      if (rc != MVX_SUCCESS) break;
    }
  }
  if (rc == MVX_SUCCESS) rc = Mvx_GpMovePath(group, 0);
  std::printf("path: run 0x%08x\n", rc);
  if (rc == MVX_SUCCESS) {
    const auto start = std::chrono::steady_clock::now();
    bool moved = false;
    for (;;) {
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::uint32_t index = 0, command = 0, remaining = 0, free_slots = 0;
      std::uint16_t state = 0;
      double p0 = 0.0, p1 = 0.0;
      Mvx_GpGetPathStatus(group, &index, &command, &remaining, &free_slots);
      Mvx_AxGetCmdPosition(axes[0], &p0);
      Mvx_AxGetCmdPosition(axes[1], &p1);
      const MvxErrorCode st = Mvx_GpGetState(group, &state);
      std::printf("t=%4.1fs  segment %u (command %u, %u waiting)  axis 0 %8.1f  axis 1 %8.1f  %s\n", t, index,
                  command, remaining, p0, p1, GroupStateName(state));
      if (st != MVX_SUCCESS || t > 30.0) break;
      moved = moved || state != MVX_GP_STATE_READY;
      // Ready alone is not the end: no segment may be waiting either, and the group must have been
      // seen in another state or half a second must have passed.
      if (state == MVX_GP_STATE_READY && remaining == 0 && (moved || t > 0.5)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // Tests the handle and not rc, so a group whose reset, segment or run failed is closed too,
  // before its axes are.
  if (group != nullptr) std::printf("path: close 0x%08x\n", Mvx_GpClose(&group));
  for (MvxHandle& a : axes) {
    if (a != nullptr) Mvx_AxClose(&a);
  }
}
