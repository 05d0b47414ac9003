// The main job: what an application does with a simulated card. It grows
// as the road from the motion API to the simulated firmware is built.
//
// Now: list the installed devices with their display names, show the message
// of a refused call, then open and close each device key's device through
// the driver library that its key names. Last, first motion: install a
// simulated card, start its service, load its configuration file and print
// what the card then reports, move its axes with different profiles
// while printing their positions, home one of them on its simulated home
// input, sample axis 0's next move and print every tenth sample, gear one
// axis 1:2 to another during a move, move a cylinder on axis 3's outputs,
// group two axes for a line and a direct move back, run a circle and a
// helix, run a short G-code job with a sub-program call and a dwell, printing each
// block's code and path length and its state, row and positions as it
// goes, then stop the service and uninstall the card; then install a SCARA
// robot card and move its robot by joints, on a line and on an arc, then
// on a path, printing its world position (and the path's current entry),
// leaving nothing running.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mvx/devices.h"
#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/gcode.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "platform/core/root.h"
#include "platform/registry/registry.h"
#include "platform/services/process.h"
#include "robot_step.h"
#include "platform/services/service_manager.h"
#include "config_step.h"
#include "cylinder_step.h"
#include "gcode_step.h"
#include "group_step.h"
#include "modbus_slave_step.h"
#include "sampling_step.h"

extern char** environ;

namespace {

std::string Message(MvxErrorCode code) {
  char text[256] = {};
  if (Mvx_GetErrorMessage(code, text, sizeof text) == 0) return "(no text)";
  return text;
}

// The installed devices as the motion API lists them, with their display
// names, and what a refused call answers.
void PrintDeviceList() {
  std::vector<DeviceListEntry> list(100);
  uint32_t count = 0;
  const MvxErrorCode rc = Mvx_GetAvailableDevs(list.data(), static_cast<uint32_t>(list.size()), &count);
  std::printf("device list: 0x%08x, %u device(s)\n", rc, count);
  for (uint32_t i = 0; i < count; ++i) std::printf("  0x%08x  %s\n", list[i].device_number, list[i].name);
  uint32_t number = 0;
  const MvxErrorCode bad = Mvx_GetDevNum(256, 0, &number);
  std::printf("Mvx_GetDevNum(256, 0): 0x%08x %s\n", bad, Message(bad).c_str());
}

// ---- DXF to G-code

// Turns the example drawing (a plate with a rounded corner and a hole) into
// G-code text, with no device, and prints it.
void DxfToGCode() {
  const std::string drawing = std::string(MVX_EXAMPLES_DIR) + "/plate.dxf";
  std::vector<char> text(4096);
  std::uint32_t length = static_cast<std::uint32_t>(text.size());
  const MvxErrorCode rc = Mvx_GmDxfToGCodeText(drawing.c_str(), 0.0, text.data(), &length);
  std::printf("DXF to G-code, %s: 0x%08x %s\n", drawing.c_str(), rc, Message(rc).c_str());
  if (rc == MVX_SUCCESS) {
    for (const char* c = text.data(); *c; ++c) {
      if (*c != '\r') std::putchar(*c);
    }
  }
}

// ---- First motion

constexpr const char kModel[] = "VRN-9641";  // the four-axis card
constexpr std::uint32_t kModelType = BOARD_TYPE_A7;
constexpr const char kRobotModel[] = "VRN-9641K";  // the SCARA robot card
constexpr std::uint32_t kRobotModelType = BOARD_TYPE_AE;

// Runs the card service program with args and waits for it; its exit code,
// or -1 when it cannot be run.
int RunCardProgram(const std::vector<std::string>& args) {
  const std::string program = (platform::OwnProgramDir() / "KrvSimtrakSvc").string();
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::fflush(stdout);  // the program writes to the same stream
  pid_t pid = 0;
  if (platform::SpawnProgram(program, argv, platform::SpawnOptions{}, &pid) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DeviceKey(std::uint32_t number) {
  char key[16];
  std::snprintf(key, sizeof key, "Dev#%08x", number);
  return std::string(MVX_MOTION_DEVICE_KEY) + key;
}

// The first board id of the model that no installed card uses.
bool FreeBoardId(unsigned* board, std::uint32_t type = kModelType) {
  for (unsigned b = 0; b < 16; ++b) {
    if (!platform::RegistryKey::Exists(DeviceKey(MvxMakeDeviceNumber(type, b)))) {
      *board = b;
      return true;
    }
  }
  return false;
}

const char* StateName(std::uint16_t s) {
  switch (s) {
    case MVX_AX_STATE_DISABLED: return "disabled";
    case MVX_AX_STATE_READY: return "ready";
    case MVX_AX_STATE_STOPPING: return "stopping";
    case MVX_AX_STATE_ERROR_STOP: return "error stop";
    case MVX_AX_STATE_HOMING: return "homing";
    case MVX_AX_STATE_PTP: return "moving";
    case MVX_AX_STATE_CONTI: return "continuous";
    case MVX_AX_STATE_EXT_MPG: return "hand wheel";
    default: return "other";
  }
}

// What each axis does, and when during the run.
struct AxisPlan {
  const char* what;
  MvxHandle axis = nullptr;
  bool done = false;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Moves the card's four axes with four profiles and prints their command
// positions every 100 ms until all of them are ready again.
void MoveAxes(MvxHandle dev) {
  AxisPlan plans[4] = {
      {"T-curve at the card's 8000 pulses/s: absolute move to 20000 pulses"},
      {"S-curve (50 % of each ramp in jerk): relative move of -12000 pulses"},
      {"velocity move at 6000 pulses/s, slowed to 3000 at 1 s, decelerating stop at 2 s"},
      {"1000 pulses per mm, 20 mm/s, ramps of 40 mm/s2: absolute move to 30 mm"}};
  for (std::uint16_t i = 0; i < 4; ++i) {
    const MvxErrorCode rc = Mvx_AxOpen(dev, i, &plans[i].axis);
    std::printf("axis %u: open 0x%08x; %s\n", i, rc, plans[i].what);
    if (rc != MVX_SUCCESS) return;
  }
  // Each axis's profile set, through its properties (user units).
  MvxErrorCode set = MVX_SUCCESS;  // the first refusal, if any
  const auto keep = [&](MvxErrorCode r) {
    if (set == MVX_SUCCESS) set = r;
  };
  keep(Mvx_SetF64Property(plans[1].axis, MVX_PROP_AX_JERK, 1.0));
  keep(Mvx_SetF64Property(plans[1].axis, MVX_PROP_AX_JERK_PERCENT, 50.0));
  keep(Mvx_SetF64Property(plans[2].axis, MVX_PROP_AX_VEL_HIGH, 6000.0));
  keep(Mvx_SetU32Property(plans[3].axis, MVX_PROP_AX_PLS_PER_UNIT, 1000));
  keep(Mvx_SetF64Property(plans[3].axis, MVX_PROP_AX_VEL_LOW, 1.0));
  keep(Mvx_SetF64Property(plans[3].axis, MVX_PROP_AX_VEL_HIGH, 20.0));
  keep(Mvx_SetF64Property(plans[3].axis, MVX_PROP_AX_ACC, 40.0));
  keep(Mvx_SetF64Property(plans[3].axis, MVX_PROP_AX_DEC, 40.0));
  std::printf("profiles set: 0x%08x %s\n", set, Message(set).c_str());
  MvxErrorCode rc[4];
  rc[0] = Mvx_AxMoveAbs(plans[0].axis, 20000.0);
  rc[1] = Mvx_AxMoveRel(plans[1].axis, -12000.0);
  rc[2] = Mvx_AxMoveVel(plans[2].axis, 0);
  rc[3] = Mvx_AxMoveAbs(plans[3].axis, 30.0);
  for (int i = 0; i < 4; ++i) std::printf("axis %d: move 0x%08x %s\n", i, rc[i], Message(rc[i]).c_str());

  const auto start = std::chrono::steady_clock::now();
  bool slowed = false, stopped = false;
  while (Seconds(start) < 20.0) {
    const double t = Seconds(start);
    if (!slowed && t >= 1.0) {
      slowed = true;
      std::printf("axis 2: change of velocity to 3000: 0x%08x\n", Mvx_AxChangeVel(plans[2].axis, 3000.0));
    }
    if (!stopped && t >= 2.0) {
      stopped = true;
      std::printf("axis 2: decelerating stop: 0x%08x\n", Mvx_AxStopDec(plans[2].axis));
    }
    std::printf("t=%4.1fs", t);
    bool all_ready = stopped;
    for (AxisPlan& p : plans) {
      double pos = 0.0, vel = 0.0;
      std::uint16_t state = 0;
      Mvx_AxGetCmdPosition(p.axis, &pos);
      Mvx_AxGetCmdVelocity(p.axis, &vel);
      Mvx_AxGetState(p.axis, &state);
      std::printf("  | %8.1f %6.0f/s %-10s", pos, vel, StateName(state));
      all_ready = all_ready && state == MVX_AX_STATE_READY;
    }
    std::printf("\n");
    if (all_ready) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (std::uint16_t i = 0; i < 4; ++i) {
    double cmd = 0.0, actual = 0.0;
    Mvx_AxGetCmdPosition(plans[i].axis, &cmd);
    Mvx_AxGetActualPosition(plans[i].axis, &actual);
    std::printf("axis %u: ends at command %.1f, actual %.1f; close 0x%08x\n", i, cmd, actual,
                Mvx_AxClose(&plans[i].axis));
  }
}

// The simulated home input of an axis, set through its mailbox.
constexpr std::uint16_t kHomeInputId = 1750;

void SetHomeInput(MvxHandle axis, bool on) {
  const std::uint32_t v = on ? 1 : 0;
  const MvxErrorCode rc = Mvx_DevWriteMailBox(axis, kHomeInputId, 0, 1, &v);
  std::printf("axis 0: home input %s: 0x%08x\n", on ? "on" : "off", rc);
}

// Homes axis 0 in mode 0 (search the home switch in the positive direction):
// the switch comes on after a second, the axis stops on it, and the homing
// sets its positions to 0.
void HomeAxis(MvxHandle dev) {
  MvxHandle axis = nullptr;
  MvxErrorCode rc = Mvx_AxOpen(dev, 0, &axis);
  std::printf("homing: axis 0 open 0x%08x\n", rc);
  if (rc != MVX_SUCCESS) return;
  rc = Mvx_AxHome(axis, 0, 0);
  std::printf("axis 0: home mode 0, positive: 0x%08x %s\n", rc, Message(rc).c_str());
  const auto start = std::chrono::steady_clock::now();
  bool switched = false;
  bool seen_homing = false;
  while (rc == MVX_SUCCESS && Seconds(start) < 20.0) {
    const double t = Seconds(start);
    if (!switched && t >= 1.0) {
      switched = true;
      SetHomeInput(axis, true);
    }
    double pos = 0.0, actual = 0.0;
    std::uint16_t state = 0;
    Mvx_AxGetCmdPosition(axis, &pos);
    Mvx_AxGetActualPosition(axis, &actual);
    Mvx_AxGetState(axis, &state);
    std::printf("t=%4.1fs  | command %8.1f actual %8.1f %s\n", t, pos, actual, StateName(state));
    seen_homing = seen_homing || state == MVX_AX_STATE_HOMING;
    if (switched && seen_homing && state == MVX_AX_STATE_READY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  SetHomeInput(axis, false);
  double cmd = 0.0, actual = 0.0;
  Mvx_AxGetCmdPosition(axis, &cmd);
  Mvx_AxGetActualPosition(axis, &actual);
  const MvxErrorCode last = Mvx_GetLastError(axis);
  std::printf("axis 0: homed at command %.1f, actual %.1f; last error 0x%08x; close 0x%08x\n", cmd, actual, last,
              Mvx_AxClose(&axis));
}

// Homes axis 0 on its encoder index (mode 2): the search runs at the home
// low velocity until the next index mark of the card's encoder (every
// 10000 counts unless <root>/simcard/encoder-index names the axis), and the
// homing sets the positions to 0 there.
void HomeOnIndex(MvxHandle dev) {
  MvxHandle axis = nullptr;
  MvxErrorCode rc = Mvx_AxOpen(dev, 0, &axis);
  if (rc != MVX_SUCCESS) return;
  rc = Mvx_AxHome(axis, 2, 0);
  std::printf("axis 0: home mode 2 (encoder index), positive: 0x%08x %s\n", rc, Message(rc).c_str());
  const auto start = std::chrono::steady_clock::now();
  bool seen_homing = false;
  double searched_to = 0.0;
  while (rc == MVX_SUCCESS && Seconds(start) < 30.0) {
    double pos = 0.0;
    std::uint16_t state = 0;
    Mvx_AxGetCmdPosition(axis, &pos);
    Mvx_AxGetState(axis, &state);
    std::printf("t=%4.1fs  | command %8.1f %s\n", Seconds(start), pos, StateName(state));
    if (state == MVX_AX_STATE_HOMING) {
      seen_homing = true;
      searched_to = pos;
    }
    if (seen_homing && state == MVX_AX_STATE_READY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  double cmd = 0.0, actual = 0.0;
  Mvx_AxGetCmdPosition(axis, &cmd);
  Mvx_AxGetActualPosition(axis, &actual);
  const MvxErrorCode last = Mvx_GetLastError(axis);
  std::printf("axis 0: searched to %.1f for the index; homed at command %.1f, actual %.1f; last error 0x%08x; ",
              searched_to, cmd, actual, last);
  std::printf("close 0x%08x\n", Mvx_AxClose(&axis));
}

// Turns the card's hand wheel with the mvxwheel tool while axis 1 follows
// it in hand-wheel mode at 2 pulses a count, printing the axis as it goes.
void TurnHandWheel(MvxHandle dev, std::uint32_t number) {
  MvxHandle axis = nullptr;
  if (Mvx_AxOpen(dev, 1, &axis) != MVX_SUCCESS) return;
  std::printf("axis 1: hand-wheel ratio 2: 0x%08x\n", Mvx_SetU32Property(axis, MVX_PROP_AX_EXT_PULSE_NUM, 2));
  MvxErrorCode rc = Mvx_AxSetExtDrive(axis, 2);
  std::uint16_t state = 0;
  Mvx_AxGetState(axis, &state);
  std::printf("axis 1: external drive mode 2: 0x%08x, %s\n", rc, StateName(state));
  char card[16];
  std::snprintf(card, sizeof card, "0x%08x", number);
  const std::string tool = (platform::OwnProgramDir() / "mvxwheel").string();
  for (const char* turn : {"+3000", "-1000"}) {
    if (rc != MVX_SUCCESS) break;
    std::printf("mvxwheel %s %s --rate 1500\n", card, turn);
    std::fflush(stdout);
    char* argv[] = {const_cast<char*>(tool.c_str()), card, const_cast<char*>(turn), const_cast<char*>("--rate"),
                    const_cast<char*>("1500"), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, environ) != 0) break;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      double pos = 0.0;
      Mvx_AxGetCmdPosition(axis, &pos);
      Mvx_AxGetState(axis, &state);
      std::printf("t=%4.1fs  | axis 1 %8.1f %s\n", Seconds(start), pos, StateName(state));
      // The tool writes its own line to the same output.
      std::fflush(stdout);
      if (done == pid) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    std::fflush(stdout);
    std::printf("mvxwheel: exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  double pos = 0.0;
  Mvx_AxGetCmdPosition(axis, &pos);
  std::printf("axis 1: at %.1f after the wheel's +3000 and -1000 counts; ", pos);
  std::printf("mode off 0x%08x; ", Mvx_AxSetExtDrive(axis, 0));
  std::printf("close 0x%08x\n", Mvx_AxClose(&axis));
}

// ---- The motion-BASIC runtime

// The host's output lines, printed as they come; the main job waits for
// some of them.
class HostLines {
 public:
  explicit HostLines(int fd) : reader_([this, fd] { Read(fd); }) {}
  ~HostLines() { reader_.join(); }  // after the host ended (its output closed)
  // True once a line starting with the text came within the bound.
  bool WaitFor(const std::string& text, int timeout_ms = 30000) {
    std::unique_lock<std::mutex> g(lock_);
    return seen_.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] {
      for (const std::string& l : lines_) {
        if (l.rfind(text, 0) == 0) return true;
      }
      return false;
    });
  }
  // True once count lines starting with either text came within the bound.
  bool WaitForCount(const std::string& a, const std::string& b, std::size_t count, int timeout_ms = 30000) {
    std::unique_lock<std::mutex> g(lock_);
    return seen_.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] {
      std::size_t n = 0;
      for (const std::string& l : lines_) n += l.rfind(a, 0) == 0 || l.rfind(b, 0) == 0;
      return n >= count;
    });
  }

 private:
  void Read(int fd) {
    std::string pending;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
      pending.append(buf, static_cast<std::size_t>(n));
      std::size_t eol;
      while ((eol = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, eol);
        pending.erase(0, eol + 1);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        std::lock_guard<std::mutex> g(lock_);
        lines_.push_back(line);
        seen_.notify_all();
      }
    }
    ::close(fd);
  }
  std::mutex lock_;
  std::condition_variable seen_;
  std::vector<std::string> lines_;
  std::thread reader_;
};

// Axis 0 moves by 20 mm while a task program waits for the end of the
// motion; the host prints the axis's state and position from the shared
// segment.
void TaskWaitsForAMove(unsigned board, HostLines& host) {
  MvxHandle dev = nullptr, ax = nullptr;
  if (Mvx_DevOpen(MvxMakeDeviceNumber(kModelType, board), &dev) != MVX_SUCCESS) return;
  if (Mvx_AxOpen(dev, 0, &ax) == MVX_SUCCESS) {
    Mvx_SetF64Property(ax, MVX_PROP_AX_ACC, 200.0);
    Mvx_SetF64Property(ax, MVX_PROP_AX_DEC, 200.0);
    Mvx_SetF64Property(ax, MVX_PROP_AX_VEL_HIGH, 20.0);
    const MvxErrorCode moved = Mvx_AxMoveRel(ax, 20.0);
    std::printf("axis 0: move by 20 0x%08x\n", moved);
    std::fflush(stdout);
    const std::string task = (platform::OwnProgramDir() / "mvx_basic_task").string();
    // The task writes VR registers to a Modbus slave and reads them back.
    ModbusSlaveStandIn slave;
    std::string slave_port = slave.port();
    char* const argv[] = {const_cast<char*>(task.c_str()), slave_port.empty() ? nullptr : slave_port.data(), nullptr};
    // The task runs in <root>/basic/run: its user-files folder is
    // <root>/basic/ZEB/ZEB_User_Files.
    const std::filesystem::path run = platform::RootSubdir("basic") / "run";
    std::error_code ec;
    std::filesystem::create_directories(run, ec);
    std::filesystem::create_directories(run.parent_path() / "ZEB" / "ZEB_User_Files", ec);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, run.c_str());
    pid_t pid = 0;
    const int spawned = moved == MVX_SUCCESS ? posix_spawn(&pid, task.c_str(), &fa, nullptr, argv, environ) : -1;
    posix_spawn_file_actions_destroy(&fa);
    if (spawned == 0) {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0) {
      }
      std::printf("task: exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      std::fflush(stdout);
      // The host's next refresh shows the end of the move.
      host.WaitFor("axis 0: state 1", 5000);
    }
    Mvx_AxClose(&ax);
  }
  Mvx_DevClose(&dev);
}

// Runs the task host stand-in on the sample configuration (for the card's
// board id), a task program beside it and a few terminal lines, and prints
// what the host prints; it resets the runtime and removes its shared
// objects when its input ends.
void BasicRuntime(unsigned board) {
  std::printf("motion-BASIC runtime:\n");
  std::ifstream in(std::string(MVX_EXAMPLES_DIR) + "/basic_devices.xml");
  std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string from = "BoardID=\"0\"";
  if (const std::size_t at = xml.find(from); at != std::string::npos) {
    xml.replace(at, from.size(), "BoardID=\"" + std::to_string(board) + "\"");
  }
  const std::filesystem::path config = platform::RootSubdir("basic") / "devices.xml";
  std::ofstream(config) << xml;
  int to_host[2], from_host[2];
  if (::pipe2(to_host, O_CLOEXEC) != 0 || ::pipe2(from_host, O_CLOEXEC) != 0) return;
  const std::string program = (platform::OwnProgramDir() / "zebhost").string();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, to_host[0], 0);
  posix_spawn_file_actions_adddup2(&fa, from_host[1], 1);
  std::vector<std::string> args = {program, config.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(to_host[0]);
  ::close(from_host[1]);
  HostLines host(from_host[0]);
  if (spawned == 0 && host.WaitFor("ready") && host.WaitFor("ZEB_Initialize: 0x00000000", 0)) {
    TaskWaitsForAMove(board, host);
  }
  if (spawned == 0) {
    // Terminal lines, one at a time, each answered by the host's "reply:"
    // or "error:" line: a parameter set and query, a move with its end
    // waited for and its position read, a register, a refused line.
    const char* const lines[] = {"BASE 1", "VH 50", "?VH", "MOVE 5", "WAIT 1", "?DPOS", "VR(7)=2.5", "?VR(7)", "CW"};
    std::size_t answered = 0;
    for (const char* line : lines) {
      std::printf("terminal: %s\n", line);
      std::fflush(stdout);
      const std::string text = std::string(line) + "\n";
      [[maybe_unused]] ssize_t n = ::write(to_host[1], text.data(), text.size());
      if (!host.WaitForCount("reply:", "error:", ++answered)) break;
    }
  }
  ::close(to_host[1]);  // end of input: the host resets and ends
  if (spawned != 0) {
    std::printf("zebhost cannot be run\n");
    return;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  std::printf("zebhost: exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

// Axis 0 in millimetres (1000 pulses per mm): servo on, an automatic compare
// every 2 mm over a move from 0 to 20 mm, and a latch every half second of
// the move, printing the compare value and the latched position.
void CompareAndLatch(MvxHandle dev) {
  MvxHandle ax = nullptr;
  MvxErrorCode rc = Mvx_AxOpen(dev, 0, &ax);
  std::printf("compare and latch: axis 0 open 0x%08x\n", rc);
  if (rc != MVX_SUCCESS) return;
  Mvx_SetU32Property(ax, MVX_PROP_AX_PLS_PER_UNIT, 1000);
  Mvx_SetU32Property(ax, MVX_PROP_AX_GEN_DO_ENABLE, 1);  // the outputs as general outputs
  rc = Mvx_AxSetSvOn(ax, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // outputs show from the next cycle on
  std::uint8_t servo = 0;
  Mvx_AxDoGetBit(ax, 6, &servo);
  std::printf("servo on: 0x%08x, output channel 6 reads %u\n", rc, servo);
  Mvx_SetU32Property(ax, MVX_PROP_AX_LATCH_EN, 1);
  Mvx_SetU32Property(ax, MVX_PROP_AX_LATCH_BUF_ENABLE, 1);
  Mvx_AxResetLatchBuffer(ax);
  Mvx_AxSetCmdPosition(ax, 0.0);
  rc = Mvx_AxSetCmpAuto(ax, 0.0, 20.0, 2.0);
  std::printf("automatic compare 0 to 20 mm every 2 mm: 0x%08x %s\n", rc, Message(rc).c_str());
  rc = Mvx_AxMoveAbs(ax, 20.0);
  std::printf("move to 20 mm: 0x%08x %s\n", rc, Message(rc).c_str());
  const auto start = std::chrono::steady_clock::now();
  std::uint16_t state = 0;
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(480));
    Mvx_AxTriggerLatch(ax);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the flag shows from the next cycle on
    double pos = 0.0, cmp = 0.0, latched = 0.0;
    std::uint8_t flag = 0;
    Mvx_AxGetCmdPosition(ax, &pos);
    Mvx_AxGetCmpData(ax, &cmp);
    Mvx_AxGetLatchFlag(ax, &flag);
    Mvx_AxGetLatchData(ax, 0, &latched);
    Mvx_AxGetState(ax, &state);
    std::printf("t=%4.1fs  position %7.3f mm  compare value %7.3f mm  latched %7.3f mm (flag %u)  %s\n",
                Seconds(start), pos, cmp, latched, flag, StateName(state));
    Mvx_AxResetLatch(ax);
  } while (state != MVX_AX_STATE_READY && Seconds(start) < 20.0);
  double buffer[128];
  std::uint32_t count = 128;
  rc = Mvx_AxReadLatchBuffer(ax, buffer, &count);
  std::printf("latch buffer: 0x%08x, %u positions:", rc, count);
  for (std::uint32_t i = 0; i < count; ++i) std::printf(" %.3f", buffer[i]);
  std::printf("\n");
  rc = Mvx_AxSetSvOn(ax, 0);
  std::printf("servo off: 0x%08x; axis 0 close 0x%08x\n", rc, Mvx_AxClose(&ax));
}

// Axis 1 geared 1:2 to axis 2 while axis 2 moves 6000 pulses: the slave
// synchronises with the running master, then follows it at half its
// travel. Both positions are printed every 100 ms.
void GearAxes(MvxHandle dev) {
  MvxHandle master = nullptr, slave = nullptr;
  const MvxErrorCode opened[2] = {Mvx_AxOpen(dev, 2, &master), Mvx_AxOpen(dev, 1, &slave)};
  std::printf("gear: axis 2 (master) open 0x%08x, axis 1 (slave) open 0x%08x\n", opened[0], opened[1]);
  if (opened[0] != MVX_SUCCESS || opened[1] != MVX_SUCCESS) return;
  MvxErrorCode rc = Mvx_AxMoveRel(master, 6000.0);
  std::printf("axis 2: relative move of 6000 pulses: 0x%08x\n", rc);
  const auto start = std::chrono::steady_clock::now();
  bool coupled = false;
  while (rc == MVX_SUCCESS && Seconds(start) < 20.0) {
    const double t = Seconds(start);
    if (!coupled && t >= 0.3) {
      coupled = true;
      const MvxErrorCode g = Mvx_AxGearInAx(slave, master, 1, 2, 0, 0);
      std::printf("axis 1: gear 1:2 to axis 2: 0x%08x %s\n", g, Message(g).c_str());
    }
    double m = 0.0, s = 0.0;
    std::uint16_t ms = 0, ss = 0;
    Mvx_AxGetCmdPosition(master, &m);
    Mvx_AxGetCmdPosition(slave, &s);
    Mvx_AxGetState(master, &ms);
    Mvx_AxGetState(slave, &ss);
    std::printf("t=%4.1fs  | master %8.1f %-10s | slave %8.1f %s\n", t, m, StateName(ms), s,
                ss == MVX_AX_STATE_SYNC ? "following" : StateName(ss));
    if (coupled && ms == MVX_AX_STATE_READY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  double m = 0.0, s = 0.0;
  Mvx_AxGetCmdPosition(master, &m);
  Mvx_AxGetCmdPosition(slave, &s);
  std::printf("gear: master ends at %.1f, slave at %.1f; slave stop 0x%08x\n", m, s, Mvx_AxStopDec(slave));
  std::printf("gear: close 0x%08x 0x%08x\n", Mvx_AxClose(&slave), Mvx_AxClose(&master));
}

// Axis 0 jogs forward for half a second and stops; then axes 2 and 3, armed
// for a software start, start together on one simultaneous start. The
// positions are printed every 100 ms.
void JogAndSimStart(MvxHandle dev) {
  MvxHandle ax[4] = {};
  for (std::uint16_t a : {0, 2, 3}) {
    const MvxErrorCode rc = Mvx_AxOpen(dev, a, &ax[a]);
    if (rc != MVX_SUCCESS) {
      std::printf("jog: axis %u open 0x%08x\n", a, rc);
      return;
    }
  }
  MvxErrorCode rc = Mvx_AxJog(ax[0], 0);
  std::printf("axis 0: jog forward 0x%08x\n", rc);
  auto start = std::chrono::steady_clock::now();
  bool stopping = false;
  while (rc == MVX_SUCCESS && Seconds(start) < 10.0) {
    double p = 0.0, v = 0.0;
    std::uint16_t st = 0;
    Mvx_AxGetCmdPosition(ax[0], &p);
    Mvx_AxGetCmdVelocity(ax[0], &v);
    Mvx_AxGetState(ax[0], &st);
    std::printf("t=%4.1fs  axis 0 %8.1f at %7.1f/s  %s\n", Seconds(start), p, v, st == MVX_AX_STATE_EXT_JOG ? "jogging" : StateName(st));
    if (stopping && st == MVX_AX_STATE_READY) break;
    if (!stopping && Seconds(start) >= 0.5) {
      stopping = true;
      std::printf("axis 0: stop 0x%08x\n", Mvx_AxStopDec(ax[0]));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const double distance[4] = {0.0, 0.0, 3000.0, 5000.0};
  for (int a : {2, 3}) {
    const MvxErrorCode s = Mvx_SetU32Property(ax[a], MVX_PROP_AX_SIM_START_SOURCE, 1);
    std::printf("axis %d: armed for %.0f pulses: 0x%08x 0x%08x\n", a, distance[a], s,
                Mvx_AxSimStartSuspendRel(ax[a], distance[a]));
  }
  rc = Mvx_AxSimStart(ax[2]);
  std::printf("simultaneous start: 0x%08x\n", rc);
  start = std::chrono::steady_clock::now();
  while (rc == MVX_SUCCESS && Seconds(start) < 20.0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double p2 = 0.0, p3 = 0.0;
    std::uint16_t s2 = 0, s3 = 0;
    Mvx_AxGetCmdPosition(ax[2], &p2);
    Mvx_AxGetCmdPosition(ax[3], &p3);
    Mvx_AxGetState(ax[2], &s2);
    Mvx_AxGetState(ax[3], &s3);
    std::printf("t=%4.1fs  axis 2 %8.1f %-8s | axis 3 %8.1f %s\n", Seconds(start), p2, StateName(s2), p3,
                StateName(s3));
    if (s2 == MVX_AX_STATE_READY && s3 == MVX_AX_STATE_READY) break;
  }
  for (int a : {0, 2, 3}) Mvx_AxClose(&ax[a]);
}

// What the job does with an opened card; it closes the device itself.
using CardSteps = void (*)(MvxHandle* dev, std::uint32_t number, unsigned board);

// The four-axis card: its configuration file, axes, homing (on the home input
// and on the index), the hand wheel, sampling, compare and latch, gear,
// jog, cylinder, groups, G-code, then the motion-BASIC runtime.
void FourAxisSteps(MvxHandle* device, std::uint32_t number, unsigned board) {
  MvxHandle dev = *device;
  LoadCardConfig(dev);
  MoveAxes(dev);
  HomeAxis(dev);
  HomeOnIndex(dev);
  TurnHandWheel(dev, number);
  SampleAxisMove(dev);
  CompareAndLatch(dev);
  GearAxes(dev);
  JogAndSimStart(dev);
  MoveCylinder(dev);
  GroupMoves(dev);
  GroupArcs(dev);
  GroupPath(dev);
  RunGcodeJob(dev);
  std::printf("device 0x%08x: close 0x%08x\n", number, Mvx_DevClose(device));
  BasicRuntime(board);
}

void RobotSteps(MvxHandle* device, std::uint32_t number, unsigned) {
  RobotMoves(*device);
  std::printf("device 0x%08x: close 0x%08x\n", number, Mvx_DevClose(device));
}

// Installs a card of the model, runs its service, runs the steps on it, and
// takes it all away.
void RunCard(const char* model, std::uint32_t type, CardSteps steps) {
  unsigned board = 0;
  if (!FreeBoardId(&board, type)) {
    std::printf("no free board id for a %s card\n", model);
    return;
  }
  const std::uint32_t number = MvxMakeDeviceNumber(type, board);
  const int installed = RunCardProgram({"-Install", "-N", model, "-B", std::to_string(board)});
  // A successful installer prints "success" with no line end; the line is
  // ended here.
  if (installed == 0) std::printf("\n");
  std::printf("install %s board %u: exit %d\n", model, board, installed);
  if (installed != 0) return;
  std::string service;
  platform::RegistryKey key;
  if (platform::RegistryKey::Open(DeviceKey(number), &key) == platform::RegStatus::kOk) key.ReadString("ServiceName", &service);
  pid_t pid = 0;
  const int started = platform::StartService(service, &pid);
  const bool running = started == 0 && platform::WaitForServiceState(service, platform::ServiceState::kRunning, 30000);
  std::printf("service %s: start %d, %s\n", service.c_str(), started, running ? "running" : "not running");
  if (running) {
    MvxHandle dev = nullptr;
    // The service may report running a moment before its pipe listens, and
    // on a loaded machine the open's 10 ms watch of the firmware cycle can
    // miss a tick: both are asked again for a while.
    MvxErrorCode rc = Mvx_DevOpen(number, &dev);
    for (int i = 0; (rc == MVX_ERR_FAILED_CREATE_FILE || rc == MVX_ERR_FIRMWARE_DOWN) && i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      rc = Mvx_DevOpen(number, &dev);
    }
    std::printf("device 0x%08x: open 0x%08x %s\n", number, rc, Message(rc).c_str());
    if (rc == MVX_SUCCESS) steps(&dev, number, board);
  }
  if (pid > 0) {
    platform::ControlService(service, platform::ServiceControl::kStop);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    std::printf("service %s: stopped, exit %d\n", service.c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  char text[16];
  std::snprintf(text, sizeof text, "%08x", number);
  const int removed = RunCardProgram({"-Uninstall", text});
  std::printf("uninstall 0x%s: exit %d; device entry %s, service record %s\n", text, removed,
              platform::RegistryKey::Exists(DeviceKey(number)) ? "left" : "gone",
              platform::FindService(service) == 0 ? "left" : "gone");
}

// The four-axis card, then the robot card.
void FirstMotion() {
  std::printf("first motion:\n");
  RunCard(kModel, kModelType, &FourAxisSteps);
  RunCard(kRobotModel, kRobotModelType, &RobotSteps);
}

}  // namespace

int main() {
  std::printf("platform root: %s\n", platform::Root().c_str());
  PrintDeviceList();
  DxfToGCode();
  platform::RegistryKey devices;
  if (platform::RegistryKey::Open(MVX_MOTION_DEVICE_KEY, &devices) != platform::RegStatus::kOk) {
    std::printf("no motion devices installed\n");
    FirstMotion();
    return 0;
  }
  std::vector<std::string> keys;
  std::string name;
  for (uint32_t i = 0; devices.EnumSubkey(i, &name) == platform::RegStatus::kOk; ++i) keys.push_back(name);
  int opened = 0;
  for (const auto& key : keys) {
    if (key.rfind("Dev#", 0) != 0) continue;
    const uint32_t number = static_cast<uint32_t>(std::strtoul(key.c_str() + 4, nullptr, 16));
    platform::RegistryKey dev;
    std::string driver = "?";
    if (platform::RegistryKey::Open(std::string(MVX_MOTION_DEVICE_KEY) + key, &dev) == platform::RegStatus::kOk) {
      dev.ReadString("DLL_NAME", &driver);
    }
    MvxHandle handle = nullptr;
    const MvxErrorCode rc = Mvx_DevOpen(number, &handle);
    std::printf("device 0x%08x (driver %s): open 0x%08x %s\n", number, driver.c_str(), rc, Message(rc).c_str());
    if (rc == MVX_SUCCESS) {
      ++opened;
      const MvxErrorCode close_rc = Mvx_DevClose(&handle);
      std::printf("device 0x%08x: close 0x%08x %s\n", number, close_rc, Message(close_rc).c_str());
    }
  }
  std::printf("%d of %zu device keys opened\n", opened, keys.size());
  FirstMotion();
  return 0;
}
