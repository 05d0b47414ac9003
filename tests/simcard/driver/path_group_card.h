#pragma once
// A recorded card whose tests build paths on groups of one pulse per unit:
// VelLow 0, VelHigh 10,000, Acc and Dec 100,000, T-curve, no blend time.
// Every group is stopped and closed at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "tests/simcard/driver/recorded_card.h"

namespace motiontest {

class PathGroupCard : public RecordedCardTest {
 protected:
  using RecordedCardTest::RecordedCardTest;

  void TearDown() override {
    for (MvxHandle& g : groups_) {
      Mvx_GpStopEmg(g);
      Mvx_GpClose(&g);
    }
    RecordedCardTest::TearDown();
  }

  MvxHandle Group(std::initializer_list<std::uint16_t> axes) {
    MvxHandle g = nullptr;
    for (std::uint16_t a : axes) EXPECT_EQ(Mvx_GpAddAxis(&g, OpenAxis(a)), MVX_SUCCESS) << a;
    EXPECT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_VEL_LOW, 0.0), MVX_SUCCESS);
    EXPECT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_VEL_HIGH, 10000.0), MVX_SUCCESS);
    EXPECT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_ACC, 100000.0), MVX_SUCCESS);
    EXPECT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_DEC, 100000.0), MVX_SUCCESS);
    EXPECT_EQ(Mvx_SetF64Property(g, MVX_PROP_GP_JERK, 0.0), MVX_SUCCESS);
    groups_.push_back(g);
    return g;
  }

  std::vector<MvxHandle> groups_;
};

}  // namespace motiontest
