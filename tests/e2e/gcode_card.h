#pragma once
// The fixture of the G-code tests on a running card: a KrvSimtrakSvc in a
// fresh root, the device and its first four axes open at 1000 pulses per
// unit (the test's own handles, to read what a job does) and a G-code
// system on the device; everything is stopped and closed at the end, also
// when a test fails. Cases that need a driver export the card's library
// does not have yet skip, naming it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/gcode.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/service_root.h"
#include "tests/e2e/service_support.h"
#include "tests/support/temp_root.h"

namespace e2etest {

inline constexpr std::uint32_t kGcodeCard = 0xA7000000;
inline constexpr char kGcodeService[] = "KrvTessaSvcVRN9641M(0)";

// The first of `names` that the card's driver library does not export, or
// "" when it has them all.
inline std::string MissingDriverExport(std::initializer_list<const char*> names) {
  const std::string path = (mvxtest::BinDir() / "libKrvTessa.so").string();
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return "libKrvTessa.so";
  std::string missing;
  for (const char* n : names) {
    if (!dlsym(lib, n)) {
      missing = n;
      break;
    }
  }
  dlclose(lib);
  return missing;
}

#define SKIP_WITHOUT(...)                                                              \
  do {                                                                                 \
    const std::string missing = e2etest::MissingDriverExport({__VA_ARGS__});           \
    if (!missing.empty()) GTEST_SKIP() << "the driver library has no " << missing;     \
  } while (0)

class GcodeCardE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(card_.running());
    ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_DevOpen(kGcodeCard, &dev_) == MVX_SUCCESS; }, 10000));
    // The test's own handles of the axes, to read what the job does; 1000
    // pulses per unit.
    for (std::uint16_t i = 0; i < 4; ++i) {
      ASSERT_EQ(Mvx_AxOpen(dev_, i, &ax_[i]), MVX_SUCCESS);
      ASSERT_EQ(Mvx_SetU32Property(ax_[i], MVX_PROP_AX_PLS_PER_UNIT, 1000), MVX_SUCCESS);
    }
    ASSERT_EQ(Mvx_GmOpen(dev_, &gm_), MVX_SUCCESS);
  }
  void TearDown() override {
    if (gm_) {
      (void)Mvx_GmCommand(gm_, "ST");
      EXPECT_EQ(Mvx_GmClose(gm_), MVX_SUCCESS);
    }
    for (MvxHandle& a : ax_) {
      if (a) Mvx_AxClose(&a);
    }
    if (dev_) Mvx_DevClose(&dev_);
  }

  std::int32_t GmState() {
    std::int32_t s = -1;
    Mvx_GmGetState(gm_, &s);
    return s;
  }
  bool WaitGm(std::int32_t state) {
    return svctest::WaitFor([&] { return GmState() == state; }, 30000);
  }
  // Axes 0 and 1 (X and Y) stand ready.
  bool AxesStand() {
    for (int i = 0; i < 2; ++i) {
      std::uint16_t st = 0;
      if (Mvx_AxGetState(ax_[i], &st) != MVX_SUCCESS || st != MVX_AX_STATE_READY) return false;
    }
    return true;
  }
  std::uint32_t Error() {
    std::int32_t e = 0, d = 0;
    Mvx_GmGetError(gm_, &e, &d);
    return static_cast<std::uint32_t>(e);
  }
  void Load(const char* text) {
    std::int32_t row = 0;
    ASSERT_EQ(Mvx_GmLoadJobText(gm_, text, &row), MVX_SUCCESS);
  }
  // Runs the job to its end.
  void RunToEnd() {
    ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
    ASSERT_TRUE(svctest::WaitFor([&] { return GmState() != MVX_GMS_READY; }, 10000));
    ASSERT_TRUE(WaitGm(MVX_GMS_READY)) << "state " << GmState();
    EXPECT_EQ(Error(), 0u);
  }

  svctest::ServiceRoot root_;
  svctest::RunningCard card_{"VRN-9641", 0, kGcodeCard, kGcodeService};
  MvxHandle dev_ = nullptr;
  MvxHandle ax_[4] = {};
  MvxHandle gm_ = nullptr;
};

}  // namespace e2etest
