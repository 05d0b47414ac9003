// A client process of the device-open tests: opens and closes one device
// through libKRVMOT.so on command, one line each, and answers with the
// result code in hexadecimal.
//   open <device number in hex>  ->  open <code>
//   close                        ->  close <code>
//   quit
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "tests/support/card_open.h"

int main() {
  MvxHandle device = nullptr;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.rfind("open ", 0) == 0) {
      const auto number = static_cast<std::uint32_t>(std::strtoul(line.c_str() + 5, nullptr, 16));
      MvxHandle h = nullptr;
      const MvxErrorCode code = mvxtest::OpenRunningCard(number, &h);
      if (code == MVX_SUCCESS) device = h;
      std::printf("open %08x\n", code);
    } else if (line == "close") {
      std::printf("close %08x\n", device != nullptr ? Mvx_DevClose(&device) : MVX_ERR_INVALID_HANDLE);
      device = nullptr;
    } else if (line == "quit") {
      break;
    }
    std::fflush(stdout);
  }
  if (device != nullptr) Mvx_DevClose(&device);
  return 0;
}
