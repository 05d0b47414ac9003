#pragma once
// A running card (CardE2E) whose tests form groups of axes at one pulse per
// unit, so that positions read in pulses; every group is stopped and closed
// at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/card_e2e.h"
#include "tests/e2e/service_support.h"

namespace svctest {

inline std::uint16_t GroupState(MvxHandle g) {
  std::uint16_t s = 0xFFFF;
  Mvx_GpGetState(g, &s);
  return s;
}

class GroupCardE2E : public CardE2E {
 protected:
  using CardE2E::CardE2E;

  void TearDown() override {
    for (MvxHandle& g : groups_) {
      if (g == nullptr) continue;
      Mvx_GpStopEmg(g);
      WaitStopped(g);
      Mvx_GpClose(&g);
    }
    CardE2E::TearDown();
  }

  // A group of the axes (axis 0 is the fixture's), each at one pulse per
  // unit, once it reads ready.
  MvxHandle Group(std::initializer_list<std::uint16_t> indices) {
    MvxHandle g = nullptr;
    for (std::uint16_t i : indices) {
      MvxHandle a = i == 0 ? ax_ : OpenAxis(i);
      EXPECT_EQ(Mvx_SetU32Property(a, MVX_PROP_AX_PLS_PER_UNIT, 1), MVX_SUCCESS);
      members_.push_back(a);
      EXPECT_EQ(Mvx_GpAddAxis(&g, a), MVX_SUCCESS);
    }
    groups_.push_back(g);
    EXPECT_TRUE(WaitFor([&] { return GroupState(g) == MVX_GP_STATE_READY; }, 30000));
    return g;
  }
  // The k-th axis of the groups formed, in the order they joined.
  MvxHandle Axis(std::size_t k) { return members_[k]; }
  static bool WaitStopped(MvxHandle g) {
    return WaitFor([&] {
      const std::uint16_t s = GroupState(g);
      return s == MVX_GP_STATE_READY || s == MVX_GP_STATE_ERROR_STOP;
    }, 60000);
  }

  std::vector<MvxHandle> members_;
  std::vector<MvxHandle> groups_;
};

}  // namespace svctest
