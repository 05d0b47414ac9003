// A task program of the motion-BASIC runtime, as the main job runs it: it
// attaches to the runtime that the task host started, waits for the end of
// axis 0's motion, passes VR values from a client channel to a server
// channel of its own on loopback, and detaches.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "zeb/krvzebbasic.h"

namespace {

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

// The client sends three 16-bit values, the server reads them into VR(10)
// to VR(12); the server sends VR(10) to VR(12) back as 32-bit values and
// the client prints what arrives.
bool StreamVrOverLoopback() {
  if (!ConnectLoopback()) {
    std::printf("task: no loopback connection\n");
    return false;
  }
  const int16_t values[3] = {150, -42, 7000};
  uint8_t packed[6];
  for (int i = 0; i < 3; ++i) {
    const auto v = static_cast<uint16_t>(values[i]);
    packed[2 * i] = static_cast<uint8_t>(v & 0xFF);
    packed[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  uint32_t rc = ZBAS_WriteEthernetStream(kClient, packed, sizeof packed);
  std::printf("task: client sends 150, -42, 7000 as 16-bit values: 0x%08x\n", rc);
  rc = ZBAS_ReadEthernetStreamVR(kServer, 10, 3, ZEB_STREAM_INT16, 2000);
  std::printf("task: server reads them into VR(10) to VR(12): 0x%08x\n", rc);
  bool ok = rc == 0;
  rc = ZBAS_WriteEthernetStreamVR(kServer, 10, 3, ZEB_STREAM_INT32);
  uint8_t back[12] = {};
  const uint32_t read = ZBAS_ReadEthernetStream(kClient, back, sizeof back, "#", 2000);
  ok = ok && rc == 0 && read == 0;
  std::printf("task: VR(10) to VR(12) as the server sends them back:");
  for (int i = 0; i < 3; ++i) {
    uint32_t word = 0;
    for (int b = 0; b < 4; ++b) word |= static_cast<uint32_t>(back[4 * i + b]) << (8 * b);
    int32_t v;
    std::memcpy(&v, &word, sizeof v);
    std::printf(" %d", v);
  }
  std::printf(" (0x%08x, 0x%08x)\n", rc, read);
  ZBAS_CloseEthernet(kClient);
  ZBAS_CloseEthernet(kServer);
  return ok;
}

}  // namespace

int main() {
  ZEB_Basic_InitProcess();
  std::printf("task: waiting for the motion of axis 0 to end\n");
  std::fflush(stdout);
  const uint32_t rc = ZBAS_WAIT(0, 1);
  std::printf("task: ZBAS_WAIT(0, 1) 0x%08x\n", rc);
  const bool streamed = StreamVrOverLoopback();
  std::fflush(stdout);
  ZEB_Basic_ExitProcess();
  return rc == 0 && streamed ? 0 : 1;
}
