#pragma once
// A test with the real card service running under its own platform root and
// the device opened through the driver's exports; closed again at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "tests/simcard/driver/service_card.h"
#include "tests/support/card_open.h"
#include "tests/support/temp_root.h"

namespace motiontest {

class OpenedCardTest : public ::testing::Test {
 protected:
  OpenedCardTest(std::uint32_t number, const std::vector<ServiceCard::Param>& params)
      : number_(number), card_(number, params) {}

  void SetUp() override {
    ASSERT_TRUE(card_.ok());
    ASSERT_EQ(mvxtest::OpenRunningCard(number_, &dev_), MVX_SUCCESS);
  }
  void TearDown() override {
    if (dev_ != nullptr) Mvx_DevClose(&dev_);
  }
  MvxHandle OpenAxis(std::uint16_t index) {
    MvxHandle ax = nullptr;
    EXPECT_EQ(Mvx_AxOpen(dev_, index, &ax), MVX_SUCCESS);
    return ax;
  }

  mvxtest::TempRoot root_;  // before the card, which works under it
  std::uint32_t number_;
  ServiceCard card_;
  MvxHandle dev_ = nullptr;
};

}  // namespace motiontest
