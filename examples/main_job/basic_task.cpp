// A task program of the motion-BASIC runtime, as the main job runs it: it
// attaches to the runtime that the task host started, waits for the end of
// axis 0's motion, then moves its base axes 0 and 1 with the statements,
// prints their positions and a parameter change, saves VR(0) to VR(9) to a
// .csv file in the user-files folder ("../ZEB/ZEB_User_Files" of its
// current directory), prints the file, reads it back into the cleared
// registers, and detaches.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace

int main() {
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
  std::fflush(stdout);
  ZEB_Basic_ExitProcess();
  return rc == 0 && moved == 0 && errors == 0 && files ? 0 : 1;
}
