// A task program of the motion-BASIC runtime, as the main job runs it: it
// attaches to the runtime that the task host started, waits for the end of
// axis 0's motion, and detaches.
#include <cstdio>

#include "zeb/krvzebbasic.h"

int main() {
  ZEB_Basic_InitProcess();
  std::printf("task: waiting for the motion of axis 0 to end\n");
  std::fflush(stdout);
  const uint32_t rc = ZBAS_WAIT(0, 1);
  std::printf("task: ZBAS_WAIT(0, 1) 0x%08x\n", rc);
  ZEB_Basic_ExitProcess();
  return rc == 0 ? 0 : 1;
}
