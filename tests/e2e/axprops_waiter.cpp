// A client process of a simulated card for the motion-event tests: it opens
// the card and one axis through libKRVMOT.so, enables that axis's
// motion-done event, and waits for events when told to. Commands come one a
// line on standard input; each answer is one line on standard output.
//
//   open <device number, hex> <axis>  ->  "open <result>"
//   check <timeout ms>                ->  "event <result> <axis word 0..7> <elapsed ms>"
//   quit
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "tests/support/card_open.h"

int main() {
  MvxHandle dev = nullptr;
  MvxHandle ax = nullptr;
  char line[256];
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    char cmd[32] = {};
    unsigned long a = 0;
    unsigned long b = 0;
    const int n = std::sscanf(line, "%31s %lx %lu", cmd, &a, &b);
    if (n >= 1 && std::strcmp(cmd, "open") == 0 && n == 3) {
      MvxErrorCode rc = mvxtest::OpenRunningCard(static_cast<uint32_t>(a), &dev);
      if (rc == MVX_SUCCESS) rc = Mvx_AxOpen(dev, static_cast<uint16_t>(b), &ax);
      uint32_t masks[8] = {};
      masks[b % 8] = 0x01;  // motion done
      if (rc == MVX_SUCCESS) rc = Mvx_EnableMotionEvent(dev, masks, nullptr, 8, 0);
      std::printf("open %u\n", rc);
    } else if (n >= 1 && std::strcmp(cmd, "check") == 0) {
      const unsigned long timeout = std::strtoul(line + 5, nullptr, 10);
      uint32_t words[8] = {};
      const auto t0 = std::chrono::steady_clock::now();
      const MvxErrorCode rc = Mvx_CheckMotionEvent(dev, words, nullptr, 8, 0, static_cast<uint32_t>(timeout));
      const long long ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
      std::printf("event %u", rc);
      for (uint32_t w : words) std::printf(" %u", w);
      std::printf(" %lld\n", ms);
    } else if (n >= 1 && std::strcmp(cmd, "quit") == 0) {
      break;
    }
  }
  if (ax != nullptr) Mvx_AxClose(&ax);
  if (dev != nullptr) Mvx_DevClose(&dev);
  return 0;
}
