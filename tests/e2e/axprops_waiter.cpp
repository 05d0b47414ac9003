// A client process of a simulated card for the motion-event tests: it opens
// the card and one axis through libKRVMOT.so, enables that axis's
// motion-done event, and waits for events when told to. Commands come one a
// line on standard input; each answer is one line on standard output.
//
//   open <device number, hex> <axis>  ->  "open <result>"
//   check <timeout ms>                ->  "event <result> <axis word 0..7> <elapsed ms>"
// and for the cylinder and device I/O tests:
//   opendev <device number, hex>      ->  "opendev <result>"
//   cyl <channel> <output 0, hex> <output 1, hex>
//                                     ->  "cyl <result>" (created, done and alarm events enabled)
//   cylcheck <timeout ms>             ->  "cylevent <result> <word 0..31> <elapsed ms>"
//   dobit <bit> <count>               ->  "dobit <lost>": the output bit set and cleared
//                                         count times, each level read back within 5 s
//   quit
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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
    } else if (n >= 1 && std::strcmp(cmd, "opendev") == 0 && n >= 2) {
      std::printf("opendev %u\n", mvxtest::OpenRunningCard(static_cast<uint32_t>(a), &dev));
    } else if (n >= 1 && std::strcmp(cmd, "cyl") == 0) {
      unsigned channel = 0;
      unsigned long outs[2] = {};
      MvxHandle cyl = nullptr;
      MvxErrorCode rc = MVX_ERR_INVALID_INPUT_PARAM;
      if (std::sscanf(line, "%*s %u %lx %lx", &channel, &outs[0], &outs[1]) == 3) {
        const uint32_t words[2] = {static_cast<uint32_t>(outs[0]), static_cast<uint32_t>(outs[1])};
        rc = Mvx_CYLCreate(dev, channel, words, 2, &cyl);
        if (rc == MVX_SUCCESS) rc = Mvx_CYLEnableEvent(cyl, 3);
      }
      std::printf("cyl %u\n", rc);
    } else if (n >= 1 && std::strcmp(cmd, "cylcheck") == 0) {
      const unsigned long timeout = std::strtoul(line + 8, nullptr, 10);
      uint32_t words[32] = {};
      const auto t0 = std::chrono::steady_clock::now();
      const MvxErrorCode rc = Mvx_CYLCheckEvent(dev, words, 32, static_cast<uint32_t>(timeout));
      const long long ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
      std::printf("cylevent %u", rc);
      for (uint32_t w : words) std::printf(" %u", w);
      std::printf(" %lld\n", ms);
    } else if (n >= 1 && std::strcmp(cmd, "dobit") == 0) {
      unsigned bit = 0;
      unsigned count = 0;
      unsigned lost = 0;
      if (std::sscanf(line, "%*s %u %u", &bit, &count) == 2) {
        for (unsigned i = 0; i < 2 * count; ++i) {
          const uint8_t level = static_cast<uint8_t>(1 - i % 2);
          Mvx_DaqDoSetBit(dev, static_cast<uint16_t>(bit), level);
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          uint8_t v = 0xFF;
          while ((Mvx_DaqDoGetBit(dev, static_cast<uint16_t>(bit), &v) != MVX_SUCCESS || v != level) &&
                 std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
          if (v != level) ++lost;
        }
      }
      std::printf("dobit %u\n", lost);
    } else if (n >= 1 && std::strcmp(cmd, "quit") == 0) {
      break;
    }
  }
  if (ax != nullptr) Mvx_AxClose(&ax);
  if (dev != nullptr) Mvx_DevClose(&dev);
  return 0;
}
