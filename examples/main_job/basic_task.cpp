// A task program of the motion-BASIC runtime, as the main job runs it: it
// attaches to the runtime that the task host started, waits for the end of
// axis 0's motion, then moves its base axes 0 and 1 with the statements,
// prints their positions and a parameter change, saves VR(0) to VR(9) to a
// .csv file in the user-files folder ("../ZEB/ZEB_User_Files" of its
// current directory), prints the file, reads it back into the cleared
// registers, passes VR values from a client channel to a server channel of
// its own on loopback, writes VR(0) to VR(9) to the Modbus TCP slave whose
// port it is given and reads them back into VR(10) to VR(19), runs a
// buffered path of two lines and half a circle on its base axes printing
// the group's positions as it goes, and detaches.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "mvx/states.h"
#include "zeb/krvzebbasic.h"

namespace {

constexpr char kFile[] = "vr0_9.csv";

bool SaveAndLoadRegisters() {
  for (uint32_t i = 0; i < 10; ++i) ZBAS_WriteVR(i, i * 1.25);
  ZBAS_WriteVR(9, 1234567.0);
  const bool saved = ZBAS_File_WriteVR(kFile, 0, 9);
  std::printf("task: ZBAS_File_WriteVR(%s, 0, 9) %s\n", kFile, saved ? "true" : "false");
  const int32_t n = ZBAS_GetFiles(nullptr, ".csv", 1);
  for (int32_t i = 0; i < n; ++i) std::printf("task: user file %s\n", ZBAS_GetFile(static_cast<uint32_t>(i)));
  std::ifstream in(std::string("../ZEB/ZEB_User_Files/") + kFile, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t at = 0; (at = text.find('\r', at)) != std::string::npos;) text.erase(at, 1);
  std::printf("%s", text.c_str());
  ZBAS_VRClear(0, 10);
  const bool loaded = ZBAS_File_ReadVR(kFile);
  std::printf("task: ZBAS_File_ReadVR(%s) %s:", kFile, loaded ? "true" : "false");
  for (uint32_t i = 0; i < 10; ++i) std::printf(" %.10g", ZBAS_ReadVR(i));
  std::printf("\n");
  return saved && loaded && ZBAS_ReadVR(9) == 1234570.0;
}

constexpr int16_t kServer = 1, kClient = 2;

// Server channel kServer and client channel kClient connected to each other
// on 127.0.0.1. A port someone else holds leaves the server unconnected (or
// the client talking to a stranger): the next port is tried.
bool ConnectLoopback() {
  const uint16_t base = static_cast<uint16_t>(42000 + ::getpid() % 2000);
  for (uint16_t port = base; port < base + 20; ++port) {
    ZBAS_OpenEthernet(kServer, 0, port, "");
    ZBAS_OpenEthernet(kClient, 1, port, "127.0.0.1");
    ZBAS_WaitTcp(kClient, 1000);  // the connect completes into the listener's backlog
    ZBAS_WaitTcp(kServer, 1000);  // and the server takes it
    if (ZBAS_TcpStatus(kServer) && ZBAS_TcpStatus(kClient)) {
      std::printf("task: server channel %d and client channel %d connected on port %u\n", kServer, kClient, port);
      return true;
    }
    ZBAS_CloseEthernet(kClient);
    ZBAS_CloseEthernet(kServer);
  }
  return false;
}

// The client sends VR(20) to VR(22) as 32-bit integers; the server reads
// them into VR(30) to VR(32).
bool StreamVrOverLoopback() {
  if (!ConnectLoopback()) {
    std::printf("task: no loopback connection\n");
    return false;
  }
  const double values[3] = {150.0, -42.7, 7000.0};
  for (uint32_t i = 0; i < 3; ++i) ZBAS_WriteVR(20 + i, values[i]);
  const uint32_t sent = ZBAS_WriteEthernetStreamVR(kClient, 20, 3, ZEB_STREAM_INT32);
  std::printf("task: client sends VR(20) to VR(22) = 150, -42.7, 7000: 0x%08x\n", sent);
  const uint32_t read = ZBAS_ReadEthernetStreamVR(kServer, 30, 3, ZEB_STREAM_INT32, 2000);
  std::printf("task: server reads them into VR(30) to VR(32): 0x%08x:", read);
  for (uint32_t i = 30; i < 33; ++i) std::printf(" %.10g", ZBAS_ReadVR(i));
  std::printf("\n");
  ZBAS_CloseEthernet(kClient);
  ZBAS_CloseEthernet(kServer);
  return sent == 0 && read == 0 && ZBAS_ReadVR(31) == -42.0;
}

// VR(0) to VR(9) go to holding registers 0 to 39 of the Modbus TCP slave
// on port_text as doubles and come back into VR(10) to VR(19).
bool ModbusRoundTrip(const char* port_text) {
  if (port_text == nullptr) {
    std::printf("task: no Modbus slave\n");
    return false;
  }
  const uint32_t port = static_cast<uint32_t>(std::strtoul(port_text, nullptr, 10));
  const uint32_t open = ZBAS_ModBusOpen(1, 1, "127.0.0.1", 1, port, 0, 0, 8);
  std::printf("task: ZBAS_ModBusOpen(1, TCP, 127.0.0.1:%u) 0x%08x\n", port, open);
  if (open != 0) return false;
  ZBAS_VRClear(10, 10);
  const uint32_t written = ZBAS_ModbusTransfer(1, 16, 0, nullptr, 10, 5, 0);
  const uint32_t read = ZBAS_ModbusTransfer(1, 3, 0, nullptr, 10, 5, 10);
  std::printf("task: VR(0) to VR(9) written to the slave 0x%08x:", written);
  for (uint32_t i = 0; i < 10; ++i) std::printf(" %.10g", ZBAS_ReadVR(i));
  std::printf("\ntask: read back into VR(10) to VR(19) 0x%08x:", read);
  bool same = written == 0 && read == 0;
  for (uint32_t i = 10; i < 20; ++i) {
    std::printf(" %.10g", ZBAS_ReadVR(i));
    same = same && ZBAS_ReadVR(i) == ZBAS_ReadVR(i - 10);
  }
  std::printf("\n");
  ZBAS_ModbusClose(1);
  return same;
}

// Base axes 0 and 1 as a group: a buffered path of a line along axis 0,
// a line along axis 1 and half a circle back over axis 0, started once two
// segments wait; the group's positions every 100 ms until it ends.
bool GroupPath() {
  ZBAS_SetGroupSpeed(0x8000, 20.0);
  ZBAS_SetGroupAcc(0x8000, 200.0);
  ZBAS_SetGroupDec(0x8000, 200.0);
  const double x0 = ZBAS_GetCmdPosition(0), y0 = ZBAS_GetCmdPosition(1);
  ZBAS_PATHBEGIN(2);
  ZBAS_LINE(10.0, 0.0);
  ZBAS_LINE(0.0, 10.0);
  ZBAS_CIRC(0, -5.0, 0.0, -10.0, 0.0);  // centre 5 back along axis 0, end 10 back
  ZBAS_PATHEND();
  std::printf("task: path of 2 lines and an arc from (%.3f, %.3f), errors 0x%08x\n", x0, y0, ZBAS_GetErrorAxis());
  for (int k = 0; k < 200; ++k) {
    const uint16_t state = ZBAS_GetGroupState(0x8000);
    uint32_t index = 0, command = 0, remaining = 0, free_count = 0;
    ZBAS_PathStatus(&index, &command, &remaining, &free_count);
    std::printf("task: group state %u segment %u (command %u, %u waiting): (%.3f, %.3f)\n", state, index, command,
                remaining, ZBAS_GetCmdPosition(0), ZBAS_GetCmdPosition(1));
    std::fflush(stdout);
    if (state != MVX_GP_STATE_STOPPING && state != MVX_GP_STATE_MOTION && state != MVX_GP_STATE_PATH) break;
    ::usleep(100000);
  }
  const uint32_t waited = ZBAS_WAIT(0x8000, 1);
  const double x = ZBAS_GetCmdPosition(0), y = ZBAS_GetCmdPosition(1);
  std::printf("task: path ended, ZBAS_WAIT 0x%08x, at (%.3f, %.3f)\n", waited, x, y);
  return waited == 0 && std::fabs(x - x0) < 1e-6 && std::fabs(y - (y0 + 10.0)) < 1e-6 && ZBAS_GetErrorAxis() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  ZEB_Basic_InitProcess();
  std::printf("task: waiting for the motion of axis 0 to end\n");
  std::fflush(stdout);
  uint32_t rc = ZBAS_WAIT(0, 1);
  std::printf("task: ZBAS_WAIT(0, 1) 0x%08x\n", rc);

  // Base axes 0 and 1 move by 5 and 10 units with one profile each.
  ZBAS_BASEAX(0, 1, 0x7FFF);
  ZBAS_SetAcc(0x8000, 200.0, 200.0);
  ZBAS_SetDec(0x8000, 200.0, 200.0);
  ZBAS_SetSpeed(0x8000, 20.0, 20.0);
  const double before[2] = {ZBAS_GetCmdPosition(0), ZBAS_GetCmdPosition(1)};
  ZBAS_MOVEAX(0x8000, 5.0, 10.0);
  const uint32_t moved = ZBAS_WAIT(0x8000, 1);
  std::printf("task: ZBAS_MOVEAX(base 0 and 1, 5, 10), ZBAS_WAIT 0x%08x\n", moved);
  for (uint16_t axis = 0; axis < 2; ++axis) {
    std::printf("task: axis %u from %.3f to %.3f\n", axis, before[axis], ZBAS_GetCmdPosition(axis));
  }

  // A parameter change: axis 1's speed in units as its unit factor doubles.
  const int32_t ppu = ZBAS_GetPPU(1);
  std::printf("task: axis 1 speed %.3f at %d pulses per unit, maximum %.3f\n", ZBAS_GetSpeed(1), ppu,
              ZBAS_GetMaxVel(1));
  ZBAS_SetPPU(1, 2 * ppu);
  std::printf("task: axis 1 speed %.3f at %d pulses per unit, maximum %.3f\n", ZBAS_GetSpeed(1), ZBAS_GetPPU(1),
              ZBAS_GetMaxVel(1));
  ZBAS_SetPPU(1, ppu);
  const uint32_t errors = ZBAS_GetErrorAxis();
  std::printf("task: axes with errors 0x%08x, system error 0x%08x\n", errors, ZBAS_GetSystemError());
  const bool files = SaveAndLoadRegisters();
  const bool streamed = StreamVrOverLoopback();
  const bool modbus = ModbusRoundTrip(argc > 1 ? argv[1] : nullptr);
  const bool path = GroupPath();
  std::fflush(stdout);
  ZEB_Basic_ExitProcess();
  return rc == 0 && moved == 0 && errors == 0 && files && streamed && modbus && path ? 0 : 1;
}
