#pragma once
// A fixture for tests of axes working together: a VRN-9641 that the
// service manager runs in a fresh root, the device open and its first four
// axes open at 1000 pulses per unit. Everything is closed and the service
// stopped at the end, also when a test fails.
#include <gtest/gtest.h>

#include <cstdint>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "tests/e2e/service_root.h"
#include "tests/e2e/service_support.h"
#include "tests/support/card_open.h"

namespace e2etest {

class FourAxisCard : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kCard = 0xA7000000;
  static constexpr const char* kService = "KrvTessaSvcVRN9641M(0)";

  void SetUp() override {
    ASSERT_TRUE(card_.running());
    ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &dev_), MVX_SUCCESS);
    for (std::uint16_t a = 0; a < 4; ++a) {
      ASSERT_EQ(Mvx_AxOpen(dev_, a, &ax_[a]), MVX_SUCCESS);
      ASSERT_EQ(Mvx_SetU32Property(ax_[a], MVX_PROP_AX_PLS_PER_UNIT, 1000), MVX_SUCCESS);
    }
  }
  void TearDown() override {
    for (MvxHandle& a : ax_) {
      if (a != nullptr) {
        BeforeClose(a);
        Mvx_AxClose(&a);
      }
    }
    if (dev_ != nullptr) Mvx_DevClose(&dev_);
  }
  // What a test leaves on an axis that must be undone before it closes.
  virtual void BeforeClose(MvxHandle) {}

  svctest::ServiceRoot root_;
  svctest::RunningCard card_{"VRN-9641", 0, kCard, kService};
  MvxHandle dev_ = nullptr;
  MvxHandle ax_[4] = {};
};

}  // namespace e2etest
