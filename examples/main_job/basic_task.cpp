// A task program of the motion-BASIC runtime, as the main job runs it: it
// attaches to the runtime that the task host started, waits for the end of
// axis 0's motion, saves VR(0) to VR(9) to a .csv file in the user-files
// folder ("../ZEB/ZEB_User_Files" of its current directory), prints the
// file, reads it back into the cleared registers, and detaches.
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
  const uint32_t rc = ZBAS_WAIT(0, 1);
  std::printf("task: ZBAS_WAIT(0, 1) 0x%08x\n", rc);
  const bool files = SaveAndLoadRegisters();
  std::fflush(stdout);
  ZEB_Basic_ExitProcess();
  return rc == 0 && files ? 0 : 1;
}
