// A process of the runtime for the end-to-end tests: a task, or a second
// caller of the host's functions. It runs the steps named on its command
// line in order and prints one line per step; the runtime is linked in, so
// that the process's own last message and view of the segment can be read.
// Steps that read or write words of the segment attach the process first.
//
//   attach | init <xml> | reset | initprocess | exitprocess | refresh |
//   setdevcfg <key> | terminal <line> | sys | zsys | setsys <hex> | msg |
//   report <text> | header | shared | cards | card <i> | setvr <i> <v> | vr <i> |
//   message <hex> | basicinfo | devsinfo <capacity> | create | abandon |
//   send <text> | peek <type> <offset> | poke <type> <offset> <value> |
//   wait <target> <type> | cancelwait <target> <type> | state <axis> |
//   cmdpos <axis> | event <name> | threads | timedreset | kill <pid> |
//   print <text> | require <line> | resetevent <name> | messages | nodaq <library> |
//   baseax <a,b,...> | group | closegroup <wait> | groupcfg <card> <slot> |
//   gpspeed <v> | gpline <d1> <d2> | gpstate | errword <axis> |
//   cylmove <id> <direction> | cylstatus <id> |
//   gpspeeds <start> <speed> | pathbegin <threshold> | pathline <d1> <d2> |
//   pathend | pathstatus |
//   zbas <statement> <comma-separated arguments> | until <statement> <axis> <value> |
//   pathtrace <axis a> <axis b> <output 1> <output 2>
//
// zsys prints what ZBAS_GetSystemError answers (sys reads the segment's word).
//
// zbas calls one statement with the arguments (the axis argument first, in
// decimal or 0x hexadecimal) and prints "zbas <statement> <answer>" (0 for
// statements without one); until polls a getter of the axis until it
// answers the value (within 20 s) and prints "until <statement> reached"
// (or "missed" and its last answer).
//
// require ends the probe, printing nothing, unless the last line printed
// equals its text: steps that cannot be undone wait for what they need.
//
// groupcfg's slot -1 is the current group's.
//
// peek and poke read and write one value of the data area at a byte offset
// from its start; type is f64, f32, i32, u32, u16 or u8.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basic/comm/task_messages.h"
#include "basic/terminal/terminal_executor.h"
#include "basic/core/daq_lib.h"
#include "basic/core/device_list.h"
#include "basic/core/event_watch.h"
#include "basic/core/global_mem.h"
#include "basic/core/interp_group.h"
#include "basic/core/process_state.h"
#include "basic/core/motion_device.h"
#include "mvx/states.h"
#include "platform/core/process_identity.h"
#include "platform/ipc/event.h"
#include "basic/core/report.h"
#include "basic/core/shared_layout.h"
#include "outside/zebhost/host_objects.h"
#include "mvx/exports.h"
#include "mvx/path_commands.h"
#include "zeb/krvzebbasic.h"

namespace {

namespace layout = zeb::layout;

std::string g_last_line;

void Out(const std::string& line) {
  g_last_line = line;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

std::uint32_t ParseHex(const char* text) { return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 16)); }

std::unique_ptr<zebhost::HostObjects> g_objects;

std::vector<double> ParseList(const std::string& text) {
  std::vector<double> v;
  std::size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    v.push_back(item.rfind("0x", 0) == 0 ? static_cast<double>(std::strtoul(item.c_str(), nullptr, 16))
                                         : std::strtod(item.c_str(), nullptr));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return v;
}

// One statement with up to three values after the axis; its answer.
// The group and path statements: the arguments as the statement takes
// them (a direction first where it has one; no axis argument but for the
// group speed values and reads).
bool RunPathStatement(const std::string& name, const std::vector<double>& a, double* answer) {
  auto at = [&](std::size_t k) { return k < a.size() ? a[k] : 0.0; };
  auto i = [&](std::size_t k) { return static_cast<std::int32_t>(at(k)); };
  const auto axis = static_cast<std::uint16_t>(at(0));
  using Values = void(double, ...);
  using Turning = void(int32_t, ...);
  static const std::pair<const char*, Values*> lines[] = {
      {"LINE", &ZBAS_LINE}, {"LINEABS", &ZBAS_LINEABS}, {"PTP", &ZBAS_PTP}, {"PTPABS", &ZBAS_PTPABS}};
  static const std::pair<const char*, Turning*> arcs[] = {
      {"CIRC", &ZBAS_CIRC},     {"CIRCABS", &ZBAS_CIRCABS},   {"CIRC_3P", &ZBAS_CIRC_3P},
      {"CIRC_A", &ZBAS_CIRC_A}, {"CIRCABS_A", &ZBAS_CIRCABS_A}, {"HELIX", &ZBAS_HELIX},
      {"HELIX_A", &ZBAS_HELIX_A}};
  static const std::pair<const char*, void (*)(uint16_t, double)> setters[] = {
      {"SetGroupSpeed", &ZBAS_SetGroupSpeed}, {"SetGroupAcc", &ZBAS_SetGroupAcc},
      {"SetGroupDec", &ZBAS_SetGroupDec}, {"SetGroupStartSpeed", &ZBAS_SetGroupStartSpeed},
      {"SetGroupJerk", &ZBAS_SetGroupJerk}};
  static const std::pair<const char*, double (*)(uint16_t)> getters[] = {
      {"GetGroupSpeed", &ZBAS_GetGroupSpeed}, {"GetGroupAcc", &ZBAS_GetGroupAcc},
      {"GetGroupCurrentSpeed", &ZBAS_GetGroupCurrentSpeed}};
  for (const auto& [n, f] : lines) {
    if (name == n) return f(at(0), at(1), at(2), at(3)), true;
  }
  for (const auto& [n, f] : arcs) {
    if (name == n) return f(i(0), at(1), at(2), at(3), at(4), at(5), at(6)), true;
  }
  for (const auto& [n, f] : setters) {
    if (name == n) return f(axis, at(1)), true;
  }
  for (const auto& [n, f] : getters) {
    if (name == n) return *answer = f(axis), true;
  }
  if (name == "PATHBEGIN") {
    ZBAS_PATHBEGIN(static_cast<std::uint16_t>(i(0)));
  } else if (name == "PATHEND") {
    ZBAS_PATHEND();
  } else if (name == "PATHDelay") {
    ZBAS_PATHDelay(i(0));
  } else if (name == "WriteDO") {
    ZBAS_WriteDO(static_cast<std::uint16_t>(i(0)), static_cast<std::uint8_t>(i(1)));
  } else if (name == "ReadDO") {
    *answer = ZBAS_ReadDO(static_cast<std::uint16_t>(i(0)));
  } else if (name == "GetGroupState") {
    *answer = ZBAS_GetGroupState(axis);
  } else if (name == "ClearSystemError") {
    ZBAS_ClearSystemError();
  } else if (name == "GpGetSpdFwd") {
    *answer = ZBAS_GpGetSpdFwd();
  } else if (name == "GetRefPlane") {
    *answer = ZBAS_GetRefPlane();
  } else if (name == "GpSetSpdFwd") {
    ZBAS_GpSetSpdFwd(static_cast<std::uint32_t>(i(0)));
  } else if (name == "TANGENTAX") {
    const std::int16_t start[3] = {1, 0, 0};
    ZBAS_TANGENTAX(axis, start, static_cast<std::uint16_t>(i(1)), static_cast<std::uint16_t>(i(2)));
  } else if (name == "PathStatus") {
    std::uint32_t index = 0, command = 0, remaining = 0, free_count = 0;
    ZBAS_PathStatus(&index, &command, &remaining, &free_count);
    *answer = remaining;
  } else {
    return false;
  }
  return true;
}

bool RunStatement(const std::string& name, const std::vector<double>& a, double* answer) {
  auto at = [&](std::size_t k) { return k < a.size() ? a[k] : 0.0; };
  const auto axis = static_cast<std::uint16_t>(at(0));
  const std::size_t values = a.empty() ? 0 : a.size() - 1;
  auto i = [&](std::size_t k) { return static_cast<std::int32_t>(at(k)); };
  *answer = 0;
  if (name == "BASEAX") {
    switch (a.size()) {
      case 0: ZBAS_BASEAX(0x7FFF); break;
      case 1: ZBAS_BASEAX(i(0), 0x7FFF); break;
      case 2: ZBAS_BASEAX(i(0), i(1), 0x7FFF); break;
      default: ZBAS_BASEAX(i(0), i(1), i(2), 0x7FFF); break;
    }
  } else if (name == "MOVEAX" || name == "SetSpeed" || name == "SetAcc" || name == "SetDec" || name == "SetMaxVel") {
    using F = void(uint16_t, double, ...);
    F* f = name == "MOVEAX" ? &ZBAS_MOVEAX : name == "SetSpeed" ? &ZBAS_SetSpeed : name == "SetAcc" ? &ZBAS_SetAcc
                                            : name == "SetDec" ? &ZBAS_SetDec : &ZBAS_SetMaxVel;
    if (values >= 2) f(axis, at(1), at(2)); else f(axis, at(1));
  } else if (name == "MOVEVAX") {
    ZBAS_MOVEVAX(axis, i(1));
  } else if (name == "SetPPU") {
    ZBAS_SetPPU(axis, i(1));
  } else if (name == "STOPAX") {
    ZBAS_STOPAX(axis, at(1));
  } else if (name == "PCHANGEAX") {
    ZBAS_PCHANGEAX(axis, at(1));
  } else if (name == "PHASEAX") {
    ZBAS_PHASEAX(axis, at(1), at(2), at(3), at(4));
  } else if (name == "VCHANGE") {
    ZBAS_VCHANGE(axis, at(1));
  } else if (name == "GetSpeed") {
    *answer = ZBAS_GetSpeed(axis);
  } else if (name == "GetMaxVel") {
    *answer = ZBAS_GetMaxVel(axis);
  } else if (name == "GetPPU") {
    *answer = ZBAS_GetPPU(axis);
  } else if (name == "GetCmdPosition") {
    *answer = ZBAS_GetCmdPosition(axis);
  } else if (name == "GetActualPosition") {
    *answer = ZBAS_GetActualPosition(axis);
  } else if (name == "SetCmdPosition") {
    ZBAS_SetCmdPosition(axis, at(1));
  } else if (name == "SetActualPosition") {
    ZBAS_SetActualPosition(axis, at(1));
  } else if (name == "GetCurrentSpeed") {
    *answer = ZBAS_GetCurrentSpeed(axis);
  } else if (name == "GetState") {
    *answer = ZBAS_GetState(axis);
  } else if (name == "GetMotionError") {
    *answer = ZBAS_GetMotionError(axis);
  } else if (name == "GetSystemError") {
    *answer = ZBAS_GetSystemError();
  } else if (name == "ReadVR" || name == "WriteVR") {
    if (name == "ReadVR") *answer = ZBAS_ReadVR(static_cast<std::uint32_t>(at(0)));
    else ZBAS_WriteVR(static_cast<std::uint32_t>(at(0)), at(1));
  } else if (name == "GETCMPFLAG") {
    *answer = ZBAS_GETCMPFLAG(axis);
  } else if (name == "RESETCMP") {
    ZBAS_RESETCMP(axis);
  } else if (name == "CylBase" || name == "CylMove" || name == "CylStatus") {
    // Cylinders: the list of one, a stroke, the status.
    if (name == "CylBase") ZBAS_CylBase(i(0), 0x7FFF);
    else if (name == "CylMove") ZBAS_CylMove(axis, static_cast<std::uint32_t>(at(1)));
    else *answer = ZBAS_CylStatus(axis);
  } else if (name.rfind("PathLink", 0) == 0) {
    // Path link: the master or axis first; the set-up's four limits, value,
    // three ratios and two extra values after it.
    double limits[4] = {at(1), at(2), at(3), at(4)};
    const double ratios[3] = {at(6), at(7), at(8)};
    if (name == "PathLinkInitial") ZBAS_PathLinkInitial(axis, limits, at(5), ratios, at(9), at(10));
    else if (name == "PathLinkBegin") ZBAS_PathLinkBegin(axis);
    else if (name == "PathLinkEnd") ZBAS_PathLinkEnd();
    else if (name == "PathLinkStop") ZBAS_PathLinkStop(axis);
    else if (name == "PathLinkGetBufState") *answer = ZBAS_PathLinkGetBufState(axis);
    else if (name == "PathLinkStatus") *answer = ZBAS_PathLinkStatus(axis);
    else return false;
  } else if (name == "DownLoadCamTable") {
    // Cam number, master, slave, VR start, count, table id, third column.
    ZBAS_DownLoadCamTable(axis, static_cast<std::uint16_t>(at(1)), static_cast<std::uint16_t>(at(2)), i(3), i(4),
                          static_cast<std::uint16_t>(at(5)), i(6));
  } else if (name == "CamInAxis") {
    ZBAS_CamInAxis(axis, at(1), at(2), 0, 0, 0, 0, 0);
  } else if (name == "SetPWMRefVel" || name == "GetPWMRefVel" || name == "SetPWMLinkVelEn" ||
             name == "GetPWMLinkVelEn") {
    // The group's PWM: the value alone (no axis).
    if (name == "SetPWMRefVel") ZBAS_SetPWMRefVel(at(0));
    else if (name == "GetPWMRefVel") *answer = ZBAS_GetPWMRefVel();
    else if (name == "SetPWMLinkVelEn") ZBAS_SetPWMLinkVelEn(static_cast<std::uint32_t>(at(0)));
    else *answer = ZBAS_GetPWMLinkVelEn();
  } else if (RunPathStatement(name, a, answer)) {
  } else {
    return false;
  }
  return true;
}

std::string Number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  // The runtime library does this when it is loaded; the probe links the
  // modules.
  zeb::InstallTaskMessages();
  zeb::InstallTerminal();
  for (int i = 1; i < argc; ++i) {
    const std::string cmd = argv[i];
    auto arg = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    // Steps that read or write the segment attach first, as any caller of
    // the runtime's functions would.
    const bool reads_segment = cmd == "sys" || cmd == "setsys" || cmd == "header" || cmd == "cards" || cmd == "card" ||
                               cmd == "setvr" || cmd == "vr" || cmd == "peek" || cmd == "poke" ||
                               cmd == "groupcfg" || cmd == "errword";
    if (reads_segment && zeb::SegmentBase() == nullptr) zeb::AttachGlobalMem();
    std::uint8_t* p = zeb::SegmentBase();
    if (cmd == "attach") {
      Out("attach " + Hex(zeb::AttachGlobalMem()));
    } else if (cmd == "init") {
      Out("init " + Hex(ZEB_Initialize(arg())));
    } else if (cmd == "reset") {
      Out("reset " + Hex(ZEB_Reset()));
    } else if (cmd == "initprocess") {
      ZEB_Basic_InitProcess();
    } else if (cmd == "exitprocess") {
      ZEB_Basic_ExitProcess();
    } else if (cmd == "refresh") {
      Out("refresh " + Hex(ZEB_Mem_Refresh()));
    } else if (cmd == "setdevcfg") {
      Out("setdevcfg " + Hex(ZEB_Mem_SetDevCfg(std::atoi(arg()))));
    } else if (cmd == "terminal") {
      std::string reply = "unchanged";
      const std::uint32_t st = ZEB_Basic_Terminal(arg(), &reply);
      Out("terminal " + Hex(st) + " " + reply);
    } else if (cmd == "zsys") {
      Out("zsys " + Hex(ZBAS_GetSystemError()));
    } else if (cmd == "sys") {
      Out(p ? "sys " + Hex(static_cast<std::uint32_t>(zeb::SystemErrorWord())) : "sys unattached");
    } else if (cmd == "setsys") {
      zeb::SetSystemErrorWord(ParseHex(arg()));
    } else if (cmd == "msg") {
      Out("msg " + zeb::LastMessage());
    } else if (cmd == "report") {
      zeb::ReportMessage(arg());
    } else if (cmd == "header") {
      Out(p ? "header " + std::to_string(zeb::LoadWord(layout::kHeader + layout::kHeaderFlag)) + " " +
                  std::to_string(zeb::LoadWord(layout::kHeader + layout::kHeaderMotionCount)) + " " +
                  std::to_string(zeb::LoadWord(layout::kHeader + layout::kHeaderDaqCount))
            : "header unattached");
    } else if (cmd == "shared") {
      Out("shared " + std::to_string(zeb::SharedMotionDevCount()) + " " + std::to_string(zeb::SharedDaqDevCount()));
    } else if (cmd == "cards") {
      std::size_t nonzero = 0;
      for (std::size_t k = layout::kMotionCards; p && k < layout::kGlobalData; ++k) nonzero += p[k] != 0;
      Out(p ? "cards " + std::to_string(nonzero) : "cards unattached");
    } else if (cmd == "card") {
      const int index = std::atoi(arg());
      std::string line = "card unattached";
      if (p && index >= 0 && index < layout::kMaxMotionCards) {
        const std::uint8_t* r = p + layout::MotionCard(index);
        char model[20] = {};
        std::memcpy(model, r, sizeof model - 1);
        line = "card " + std::to_string(index) + " " + model + " " + Hex(static_cast<std::uint32_t>(layout::LoadI32(r + 20))) +
               " board " + std::to_string(layout::LoadI32(r + 24)) + " axes " + std::to_string(layout::LoadI32(r + 28));
      }
      Out(line);
    } else if (cmd == "setvr") {
      const std::size_t index = std::strtoul(arg(), nullptr, 10);
      const double v = std::strtod(arg(), nullptr);
      if (p && index < layout::kVrCount) layout::StoreF64(p + layout::Vr(index), v);
    } else if (cmd == "vr") {
      const std::size_t index = std::strtoul(arg(), nullptr, 10);
      char buf[64] = "unattached";
      if (p && index < layout::kVrCount) std::snprintf(buf, sizeof buf, "%.17g", layout::LoadF64(p + layout::Vr(index)));
      Out("vr " + std::to_string(index) + " " + buf);
    } else if (cmd == "message") {
      std::string text = "unchanged";
      const bool known = ZEB_GetBasicErrorMessage(ParseHex(arg()), &text);
      Out(std::string("message ") + (known ? "1 " : "0 ") + text);
    } else if (cmd == "basicinfo") {
      std::uint32_t count = 0;
      std::int32_t axes = 0;
      std::vector<char> text(5006, '\0');
      const std::uint32_t st = ZEB_GetBasicInfo(&count, text.data(), &axes);
      Out("basicinfo " + Hex(st) + " " + std::to_string(count) + " " + std::to_string(axes) + " " + text.data());
    } else if (cmd == "devsinfo") {
      const std::uint32_t capacity = static_cast<std::uint32_t>(std::strtoul(arg(), nullptr, 10));
      std::vector<DevInfo> devs(capacity + 1);
      std::uint32_t motion = 0, daq = 0;
      const std::uint32_t st = ZEB_GetDevsInfo(devs.data(), capacity, &motion, &daq);
      Out("devsinfo " + Hex(st) + " " + std::to_string(motion) + " " + std::to_string(daq));
      for (std::uint32_t k = 0; st == 0 && k < motion + daq; ++k) {
        const DevInfo& d = devs[k];
        Out("dev " + std::to_string(d.kind) + " " + d.name + " " + std::to_string(d.board_id) + " " +
            std::to_string(d.axis_count) + " " + d.firmware_version + "|" + d.version + "|" + d.service_version +
            "|" + d.driver_version);
      }
    } else if (cmd == "create") {
      std::string error;
      g_objects = zebhost::HostObjects::Create(&error);
      Out(g_objects ? "create ok" : "create failed " + error);
    } else if (cmd == "abandon") {
      _exit(0);  // a host that dies: its objects stay behind
    } else if (cmd == "send") {
      const std::string text = arg();
      try {
        boost::interprocess::message_queue q(boost::interprocess::open_only, zebhost::QueueName().c_str());
        q.send(text.data(), text.size(), 0);
        Out("send ok");
      } catch (const std::exception& e) {
        Out(std::string("send failed ") + e.what());
      }
    } else if (cmd == "wait") {
      const auto target = static_cast<std::uint16_t>(std::strtoul(arg(), nullptr, 0));
      const auto type = static_cast<std::uint16_t>(std::strtoul(arg(), nullptr, 0));
      Out("wait " + Hex(ZBAS_WAIT(target, type)));
    } else if (cmd == "cancelwait") {
      const auto target = static_cast<std::uint16_t>(std::strtoul(arg(), nullptr, 0));
      const auto type = static_cast<std::uint16_t>(std::strtoul(arg(), nullptr, 0));
      ZBAS_CancelWait(target, type);
    } else if (cmd == "state" || cmd == "cmdpos") {
      const auto axis = static_cast<std::uint16_t>(std::strtoul(arg(), nullptr, 10));
      zeb::MotionDevice* dev = zeb::GetAxisDevice(axis);
      if (dev == nullptr) {
        Out(cmd + " none");
      } else if (cmd == "state") {
        std::uint16_t state = 0;
        const std::uint32_t st = dev->AxGetState(axis, &state);
        Out("state " + Hex(st) + " " + std::to_string(state));
      } else {
        double position = 0;
        const std::uint32_t st = dev->AxGetCmdPosition(axis, &position);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", position);
        Out("cmdpos " + Hex(st) + " " + buf);
      }
    } else if (cmd == "event") {
      auto e = platform::Event::OpenNamed(arg());
      Out(std::string("event ") + (!e ? "missing" : e->Wait(0) == platform::WaitResult::kSignaled ? "set" : "unset"));
    } else if (cmd == "resetevent") {
      if (auto e = platform::Event::OpenNamed(arg())) e->Reset();
    } else if (cmd == "messages") {
      // What the queue made by "create" holds, taken without waiting.
      std::vector<char> buf(ZEB_GLOBAL_COMMAND_MSG_SIZE);
      std::size_t size = 0;
      unsigned priority = 0;
      while (g_objects && g_objects->queue().try_receive(buf.data(), buf.size(), size, priority)) {
        Out("message " + std::string(buf.data(), size));
      }
    } else if (cmd == "threads") {
      // A sanitizer's runtime starts a helper thread of its own when the
      // process makes its first thread; one made and joined here first
      // lets every count hold the same helpers, so counts differ only by
      // the threads the runtime made.
      std::thread([] {}).join();
      std::size_t n = 0;
      for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
      Out("threads " + std::to_string(n));
    } else if (cmd == "timedreset") {
      const auto t0 = std::chrono::steady_clock::now();
      const std::uint32_t st = ZEB_Reset();
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
      Out("timedreset " + Hex(st) + (ms.count() < 5000 ? " within 5 s" : " late"));
    } else if (cmd == "kill") {
      // SIGKILL, then until the process has ended (a zombie has), at most 5 s.
      const auto pid = static_cast<pid_t>(std::atol(arg()));
      ::kill(pid, SIGKILL);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (platform::IsProcessAlive(pid) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    } else if (cmd == "nodaq") {
      zeb::daq::SetLibraryName(arg());  // before the library's first use
    } else if (cmd == "baseax") {
      zeb::BaseAxisList& list = zeb::Statements().base_axes;
      list.count = 0;
      for (const char* a = arg(); *a != '\0';) {
        char* end = nullptr;
        list.axes[list.count++] = static_cast<std::int16_t>(std::strtol(a, &end, 10));
        a = *end == ',' ? end + 1 : end;
      }
    } else if (cmd == "group") {
      zeb::MotionDevice* dev = zeb::GetGroupDevice();
      zeb::CurrentGroupRef g;
      Out(dev != nullptr && zeb::GetCurrentGroup(&g) ? "group slot " + std::to_string(g.slot)
                                                     : "group none " + zeb::LastMessage());
    } else if (cmd == "closegroup") {
      Out("closegroup " + Hex(zeb::CloseCurrentGroup(std::atoi(arg()))));
    } else if (cmd == "groupcfg") {
      const int card = std::atoi(arg());
      int slot = std::atoi(arg());
      zeb::CurrentGroupRef g;
      if (slot < 0) slot = zeb::GetCurrentGroup(&g) ? static_cast<int>(g.slot) : 0;  // -1: the current group's
      if (p == nullptr) {
        Out("groupcfg unattached");
        continue;
      }
      const std::uint8_t* r = p + layout::MotionCard(card);
      std::uint16_t f[4];
      std::memcpy(f, r + 84 + 16 * slot + 4, sizeof f);
      Out("groupcfg in_use " + std::to_string(layout::LoadI32(r + 84 + 16 * slot)) + " card_group " +
          std::to_string(f[1]) + " mask " + std::to_string(f[2]) + " axes " + std::to_string(f[3]) + " count " +
          std::to_string(layout::LoadI32(r + 32)));
    } else if (cmd == "gpspeed" || cmd == "gpline" || cmd == "gpstate") {
      zeb::CurrentGroupRef g;
      if (!zeb::GetCurrentGroup(&g)) {
        Out(cmd + " none");
      } else if (cmd == "gpspeed") {
        // Speed v, its ramps 10 v.
        const double v = std::strtod(arg(), nullptr);
        std::uint32_t st = Mvx_SetF64Property(g.handle, 702, v);
        if (st == 0) st = Mvx_SetF64Property(g.handle, 703, 10 * v);
        if (st == 0) st = Mvx_SetF64Property(g.handle, 704, 10 * v);
        Out("gpspeed " + Hex(st));
      } else if (cmd == "gpline") {
        double by[2];
        by[0] = std::strtod(arg(), nullptr);
        by[1] = std::strtod(arg(), nullptr);
        std::uint32_t n = 2;
        zeb::ResetGroupEvents(g.device);  // as a group move of the statements does
        Out("gpline " + Hex(Mvx_GpMoveLinearRel(g.handle, by, &n)));
      } else {
        std::uint16_t state = 0;
        const std::uint32_t st = Mvx_GpGetState(g.handle, &state);
        Out("gpstate " + Hex(st) + " " + std::to_string(state));
      }
    } else if (cmd == "cylmove" || cmd == "cylstatus") {
      const auto id = static_cast<std::uint16_t>(std::strtoul(arg(), nullptr, 10));
      zeb::MotionDevice* dev = zeb::GetCylDevice(id);
      if (dev == nullptr) {
        Out(cmd + " none");
      } else if (cmd == "cylmove") {
        // As the move statement does: its event reset, then the stroke.
        const auto direction = static_cast<std::uint32_t>(std::strtoul(arg(), nullptr, 10));
        const zeb::CylinderEntry& c = dev->cylinders().at(id);
        if (c.event) c.event->Reset();
        Out("cylmove " + Hex(Mvx_CYLMove(c.handle, direction)));
      } else {
        std::uint32_t status = 0;
        const std::uint32_t st = Mvx_CYLStatus(dev->cylinders().at(id).handle, &status);
        Out("cylstatus " + Hex(st) + " " + std::to_string(status));
      }
    } else if (cmd == "gpspeeds") {
      // The process's group start speed and speed, as the group statements set them.
      zeb::Statements().group_speeds[zeb::kGroupStartSpeed] = std::strtod(arg(), nullptr);
      zeb::Statements().group_speeds[zeb::kGroupSpeed] = std::strtod(arg(), nullptr);
    } else if (cmd == "pathbegin") {
      // As the path statements begin a path: buffered until the threshold.
      zeb::Statements().path_mode = 1;
      zeb::Statements().path_threshold = static_cast<std::uint32_t>(std::strtoul(arg(), nullptr, 10));
    } else if (cmd == "pathline" || cmd == "pathend") {
      double end[zeb::kPathPoints] = {};
      if (cmd == "pathline") {
        end[0] = std::strtod(arg(), nullptr);
        end[1] = std::strtod(arg(), nullptr);
      } else {
        zeb::Statements().path_mode = 0;
      }
      zeb::SetSystemErrorWord(0);
      zeb::AddPathCommand(cmd == "pathline" ? MVX_PATH_LINE_2AX : MVX_PATH_END, end, end);
      Out(cmd + " " + Hex(static_cast<std::uint32_t>(zeb::LoadWord(layout::AxisErrorWord(0)))) + " " +
          Hex(static_cast<std::uint32_t>(zeb::SystemErrorWord())));
    } else if (cmd == "pathstatus") {
      zeb::CurrentGroupRef g;
      std::uint32_t index = 0, current = 0, remaining = 0, free_space = 0;
      const std::uint32_t st =
          zeb::GetCurrentGroup(&g) ? Mvx_GpGetPathStatus(g.handle, &index, &current, &remaining, &free_space) : 1;
      Out("pathstatus " + Hex(st) + " remaining " + std::to_string(remaining));
    } else if (cmd == "errword") {
      Out("errword " + Hex(static_cast<std::uint32_t>(zeb::LoadWord(layout::AxisErrorWord(std::atoi(arg()))))));
    } else if (cmd == "print") {
      Out(arg());
    } else if (cmd == "require") {
      // The steps after it run only when the last line was this one.
      if (g_last_line != arg()) return 0;
    } else if (cmd == "peek" || cmd == "poke") {
      const std::string type = arg();
      const std::size_t offset = std::strtoul(arg(), nullptr, 0);
      const char* value = cmd == "poke" ? arg() : "";
      if (p == nullptr || offset + 8 > layout::kGlobalDataEnd) {
        Out(cmd + " unattached");
        continue;
      }
      std::uint8_t* at = p + layout::kGlobalData + offset;
      char buf[64] = "";
      auto access = [&](auto v, const char* format) {
        if (cmd == "poke") {
          v = static_cast<decltype(v)>(std::strtod(value, nullptr));
          std::memcpy(at, &v, sizeof v);
        } else {
          std::memcpy(&v, at, sizeof v);
          std::snprintf(buf, sizeof buf, format, v);
        }
      };
      if (type == "f64") access(double{}, "%.17g");
      else if (type == "f32") access(float{}, "%.9g");
      else if (type == "i32") access(std::int32_t{}, "%d");
      else if (type == "u32") access(std::uint32_t{}, "%u");
      else if (type == "u16") access(std::uint16_t{}, "%u");
      else if (type == "u8") access(std::uint8_t{}, "%u");
      if (cmd == "peek") Out("peek " + type + " " + buf);
    } else if (cmd == "pathtrace") {
      // While the base axes' group moves (at most 60 s): a line whenever
      // the two output channels change, with the positions of axes a and b
      // then; "trace end" once it stopped.
      const auto a = static_cast<std::uint16_t>(std::strtoul(arg(), nullptr, 10));
      const auto b = static_cast<std::uint16_t>(std::strtoul(arg(), nullptr, 10));
      const auto c1 = static_cast<std::uint16_t>(std::strtoul(arg(), nullptr, 10));
      const auto c2 = static_cast<std::uint16_t>(std::strtoul(arg(), nullptr, 10));
      int last = -1;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      auto moving = [] {
        const std::uint16_t st = ZBAS_GetGroupState(0x8000);
        return st == MVX_GP_STATE_STOPPING || st == MVX_GP_STATE_MOTION || st == MVX_GP_STATE_PATH;
      };
      auto read_outs = [&] { return ZBAS_ReadDO(c1) | ZBAS_ReadDO(c2) << 1; };
      while (moving() && std::chrono::steady_clock::now() < until) {
        // The outputs read before and after the positions: only positions
        // read while the outputs stood as they are count for them.
        const int outs = read_outs();
        const double pa = ZBAS_GetCmdPosition(a), pb = ZBAS_GetCmdPosition(b);
        if (outs != last && read_outs() == outs) {
          Out("trace " + std::to_string(outs) + " " + Number(pa) + " " + Number(pb));
          last = outs;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      Out("trace end");
    } else if (cmd == "zbas") {
      const std::string name = arg();
      double answer = 0;
      if (!RunStatement(name, ParseList(arg()), &answer)) {
        Out("unknown statement " + name);
        return 2;
      }
      Out("zbas " + name + " " + Number(answer));
    } else if (cmd == "until") {
      const std::string name = arg();
      const std::string axis = arg();
      const double want = std::strtod(arg(), nullptr);
      double answer = 0;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      auto reached = [&] { return std::fabs(answer - want) <= 1e-6 * std::fmax(1.0, std::fabs(want)); };
      while (RunStatement(name, ParseList(axis), &answer) && !reached() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      Out("until " + name + (reached() ? " reached" : " missed " + Number(answer)));
    } else {
      Out("unknown step " + cmd);
      return 2;
    }
  }
  return 0;
}
