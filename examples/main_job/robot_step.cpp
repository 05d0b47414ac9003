// The main job's robot step: the SCARA robot of a VRN-9641K moves by its
// joints, then on a straight line and on a half circle in world
// coordinates, then runs a path of a line, an arc and a dwell, while its
// world position (and on the path its current entry) is printed.
#include "robot_step.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "mvx/properties.h"

namespace {

// Prints X, Y, Z, RZ every 100 ms until the robot is ready again (at most
// 30 s); true when it is.
bool Watch(MvxHandle robot, const char* what) {
  const auto start = std::chrono::steady_clock::now();
  bool moved = false;
  for (;;) {
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double w[4] = {};
    std::uint16_t state = 0;
    Mvx_RbGetCmdPosition(robot, w, 4);
    const MvxErrorCode rc = Mvx_RbGetState(robot, &state);
    std::printf("%-6s t=%4.1fs  X %8.3f  Y %8.3f  Z %7.3f  RZ %8.3f  state %u\n", what, t, w[0], w[1], w[2], w[3],
                state);
    if (rc != MVX_SUCCESS) return false;
    moved = moved || state != MVX_GP_STATE_READY;
    if (state == MVX_GP_STATE_READY && (moved || t > 0.5)) return true;
    if (state == MVX_GP_STATE_ERROR_STOP || t > 30.0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Prints the path's current entry, its command and the entries still
// waiting with X, Y, Z, RZ every 100 ms until the path has run (at most
// 30 s); true when it has.
bool WatchPath(MvxHandle robot) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double w[4] = {};
    std::uint32_t entry = 0, command = 0, waiting = 0, free_slots = 0;
    std::uint16_t state = 0;
    Mvx_RbGetCmdPosition(robot, w, 4);
    Mvx_RbGetPathStatus(robot, &entry, &command, &waiting, &free_slots);
    const MvxErrorCode rc = Mvx_RbGetState(robot, &state);
    std::printf("path   t=%4.1fs  entry %u (command %2u, %u waiting)  X %8.3f  Y %8.3f  Z %7.3f  RZ %8.3f\n", t,
                entry, command, waiting, w[0], w[1], w[2], w[3]);
    if (rc != MVX_SUCCESS) return false;
    if (state == MVX_GP_STATE_READY && waiting == 0 && t > 0.1) return true;
    if (state == MVX_GP_STATE_ERROR_STOP || t > 30.0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// A path from where the robot stands: 60 along -Y, a half circle of radius
// 30 back towards +X (sign -1), a dwell of 300 ms, the end.
void RobotPath(MvxHandle robot) {
  double p[4] = {};
  Mvx_RbGetCmdPosition(robot, p, 4);
  MvxErrorCode rc = Mvx_RbResetPath(&robot);
  std::uint32_t n = 4;
  const double line[4] = {p[0], p[1] - 60, p[2], p[3]};
  if (rc == MVX_SUCCESS) rc = Mvx_RbAddPath(robot, MVX_RBPATH_ABSLINE, 0, 40.0, 0.0, line, nullptr, &n);
  const double centre[3] = {p[0] + 30, p[1] - 60, p[2]};
  const double arc[4] = {p[0] + 60, p[1] - 60, p[2], p[3]};
  if (rc == MVX_SUCCESS) rc = Mvx_RbAddPath(robot, MVX_RBPATH_ABSARC_D1, 0, 40.0, 0.0, arc, centre, &n);
  if (rc == MVX_SUCCESS) rc = Mvx_RbAddPath(robot, MVX_RBPATH_DELAY, 0, 300.0, 0.0, nullptr, nullptr, &n);
  if (rc == MVX_SUCCESS) rc = Mvx_RbAddPath(robot, MVX_RBPATH_END, 0, 0.0, 0.0, nullptr, nullptr, &n);
  std::printf("robot path queued 0x%08x\n", rc);
  if (rc != MVX_SUCCESS) return;
  rc = Mvx_RbMovePath(robot, 0);
  std::printf("robot path start 0x%08x\n", rc);
  if (rc == MVX_SUCCESS) WatchPath(robot);
}

}  // namespace

void RobotMoves(MvxHandle dev) {
  std::printf("robot:\n");
  MvxHandle robot = nullptr;
  MvxErrorCode rc = Mvx_RbOpen(dev, &robot);
  std::printf("robot open 0x%08x\n", rc);
  if (rc != MVX_SUCCESS) return;
  // 60 degrees (or length units) a second, 200 a second squared.
  Mvx_SetF64Property(robot, MVX_PROP_RB_VEL_HIGH, 60.0);
  Mvx_SetF64Property(robot, MVX_PROP_RB_ACC, 200.0);
  Mvx_SetF64Property(robot, MVX_PROP_RB_DEC, 200.0);
  double arms[3] = {};
  Mvx_GetF64Property(robot, MVX_PROP_RB_LENGTH_ARM_1, &arms[0]);
  Mvx_GetF64Property(robot, MVX_PROP_RB_LENGTH_ARM_2, &arms[1]);
  Mvx_GetF64Property(robot, MVX_PROP_RB_LENGTH_ARM_3, &arms[2]);
  std::printf("arms %.1f, %.1f, tool %.1f\n", arms[0], arms[1], arms[2]);

  std::uint32_t count = 4;
  // Joints: the first arm to 30 degrees, the second to 90, 10 up, the hand
  // back 30 degrees.
  double joints[4] = {30, 90, 10, -30};
  rc = Mvx_RbMoveAbs(robot, joints, &count);
  std::printf("joint move 0x%08x\n", rc);
  if (rc == MVX_SUCCESS) Watch(robot, "joints");

  double here[4] = {};
  Mvx_RbGetCmdPosition(robot, here, 4);
  // A straight line 100 along -X.
  double line[4] = {here[0] - 100, here[1], here[2], here[3]};
  rc = Mvx_RbMoveLinearAbs(robot, line, &count);
  std::printf("line to X %.3f: 0x%08x\n", here[0] - 100, rc);
  if (rc == MVX_SUCCESS) Watch(robot, "line");

  // Half a circle of radius 50 clockwise, about a centre 50 along +X.
  const double centre[3] = {50, 0, 0};
  const double end[4] = {100, 0, 0, 0};
  rc = Mvx_RbMoveArcRel(robot, centre, end, &count, 0);
  std::printf("arc 0x%08x\n", rc);
  if (rc == MVX_SUCCESS) Watch(robot, "arc");
  RobotPath(robot);
  const MvxErrorCode last = Mvx_GetLastError(robot);
  std::printf("robot last error 0x%08x, close 0x%08x\n", last, Mvx_RbClose(&robot));
}
