// The main job: what an application does with a simulated card. It grows
// as the road from the motion API to the simulated firmware is built.
#include <cstdio>

#include "platform/core/root.h"

int main() {
  std::printf("platform root: %s\n", platform::Root().c_str());
  return 0;
}
