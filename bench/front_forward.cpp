// Cost of one forwarded call through libKRVMOT.so: the handle checks, the
// walk of the driver list under its lock, and the indirect call into a stub
// driver. Also the first open of a device (registry read, load, resolve).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_root.h"

namespace {

struct Record {
  uint8_t tag;
  uint8_t reserved[3];
  char name[28];
};

std::string DeviceKey(uint32_t n) {
  char sub[16];
  std::snprintf(sub, sizeof sub, "Dev#%08x", n);
  return std::string(MVX_MOTION_DEVICE_KEY) + sub;
}

bool Register(uint32_t n, const char* dll) {
  platform::RegistryKey key;
  return platform::RegistryKey::Create(DeviceKey(n), &key) == platform::RegStatus::kOk &&
         key.WriteString("DLL_NAME", dll) == platform::RegStatus::kOk;
}

void BM_ForwardedAxisMove(benchmark::State& state) {
  mvxtest::TempRoot root;
  // A few libraries in use, the one called last in the list.
  const char* libs[] = {"MvxStubMin.DLL", "MvxStubNineteen.DLL", "MvxStubFull.DLL"};
  MvxHandle devs[3] = {};
  for (int i = 0; i < 3; ++i) {
    uint32_t n = 0xA7001000u + 0x1000u * static_cast<uint32_t>(i);
    if (!Register(n, libs[i]) || Mvx_DevOpen(n, &devs[i]) != MVX_SUCCESS) {
      state.SkipWithError("stub drivers not built (build the tests)");
      return;
    }
  }
  Record axis{HANDLE_TAG_AXIS, {}, "MvxStubFull.DLL"};
  double target = 1.0;
  for (auto _ : state) {
    MvxErrorCode rc = Mvx_AxMoveAbs(&axis, target);
    benchmark::DoNotOptimize(rc);
    target += 1.0;
  }
  for (auto& d : devs) Mvx_DevClose(&d);
}
BENCHMARK(BM_ForwardedAxisMove);

void BM_FirstOpenAndLastClose(benchmark::State& state) {
  mvxtest::TempRoot root;
  if (!Register(0xA7001000u, "MvxStubFull.DLL")) {
    state.SkipWithError("registry not writable");
    return;
  }
  for (auto _ : state) {
    MvxHandle h = nullptr;
    if (Mvx_DevOpen(0xA7001000u, &h) != MVX_SUCCESS) {
      state.SkipWithError("stub drivers not built (build the tests)");
      return;
    }
    Mvx_DevClose(&h);
  }
}
BENCHMARK(BM_FirstOpenAndLastClose);

}  // namespace

BENCHMARK_MAIN();
