#pragma once
// A test on a running card of one model: the service manager runs its
// service in a fresh root, the application opens the device through
// libKRVMOT.so and axis 0 with 1000 pulses per unit; everything opened is
// closed at the end and the service stopped.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "tests/e2e/service_support.h"

namespace svctest {

// A running card of `model` and the application's device open; axis 0
// with 1000 pulses per unit.
class CardE2E : public ::testing::Test {
 protected:
  CardE2E(const char* model, std::uint32_t number, const char* service)
      : number_(number), card_(model, 0, number, service) {}

  void SetUp() override {
    ASSERT_TRUE(card_.running());
    ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_DevOpen(number_, &dev_) == MVX_SUCCESS; }, 10000));
    ax_ = OpenAxis(0);
    ASSERT_NE(ax_, nullptr);
  }
  void TearDown() override {
    for (MvxHandle& h : axes_) Mvx_AxClose(&h);
    if (dev_ != nullptr) Mvx_DevClose(&dev_);
  }
  MvxHandle OpenAxis(std::uint16_t index) {
    MvxHandle h = nullptr;
    if (Mvx_AxOpen(dev_, index, &h) != MVX_SUCCESS) return nullptr;
    axes_.push_back(h);
    EXPECT_EQ(Mvx_SetU32Property(h, MVX_PROP_AX_PLS_PER_UNIT, 1000), MVX_SUCCESS);
    return h;
  }

  mvxtest::TempRoot root_;  // before the card, which works under it
  std::uint32_t number_;
  svctest::RunningCard card_;
  MvxHandle dev_ = nullptr;
  MvxHandle ax_ = nullptr;
  std::vector<MvxHandle> axes_;
};

}  // namespace svctest
