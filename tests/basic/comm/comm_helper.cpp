// A task program for the communication tests, run as its own process: one
// statement per run, named by its arguments; results go to standard output.
//   comm_helper write-table I V | read-vr I | start NAME VALUE | stop NAME |
//               stopall | pause N | resume N
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zeb/krvzebbasic.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string what = argv[1];
  auto arg = [&](int i) { return i < argc ? argv[i] : ""; };
  if (what == "write-table" || what == "read-vr") {
    ZEB_Basic_InitProcess();
    if (what == "write-table") {
      ZBAS_WriteTable(static_cast<uint32_t>(std::strtoul(arg(2), nullptr, 10)), std::strtod(arg(3), nullptr));
    } else {
      std::printf("%.17g\n", ZBAS_ReadVR(static_cast<uint32_t>(std::strtoul(arg(2), nullptr, 10))));
    }
    ZEB_Basic_ExitProcess();
  } else if (what == "start") {
    // The value as a 32-bit number reaches the statement's 16-bit argument.
    const auto value = static_cast<uint32_t>(std::strtoul(arg(3), nullptr, 10));
    std::printf("%08x\n", ZBAS_StartTask(arg(2), static_cast<uint16_t>(value)));
  } else if (what == "stop") {
    std::printf("%08x\n", ZBAS_StopTask(arg(2)));
  } else if (what == "stopall") {
    std::printf("%08x\n", ZBAS_StopAllTask());
  } else if (what == "pause") {
    ZBAS_PauseTask(static_cast<uint32_t>(std::strtoul(arg(2), nullptr, 10)));
    std::printf("resumed\n");
  } else if (what == "resume") {
    ZBAS_ResumeTask(static_cast<uint32_t>(std::strtoul(arg(2), nullptr, 10)));
  } else {
    return 2;
  }
  return 0;
}
