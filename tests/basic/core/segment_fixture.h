#pragma once
// A real ZEB_GLOBAL_MEM made the way the task host makes it, with the
// process attached once: every case works through that one view. Card
// records hold a pattern that no reader wrote, VR(0) and VR(9999) values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "basic/core/global_mem.h"
#include "basic/core/shared_layout.h"
#include "outside/zebhost/host_objects.h"
#include "tests/support/temp_root.h"
#include "zeb/krvzebbasic.h"

namespace zebcoretest {


namespace layout = zeb::layout;

constexpr std::uint8_t kPattern = 0x5A;

class SegmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    objects_ = zebhost::HostObjects::Create(&error);
    ASSERT_NE(objects_, nullptr) << error;
    ASSERT_EQ(zeb::AttachGlobalMem(), 0u);
    p_ = zeb::SegmentBase();
    ASSERT_NE(p_, nullptr);
    ASSERT_EQ(ZEB_Reset(), 0u);
    // Card records that no reader wrote, and values of the data area.
    std::memset(p_ + layout::kMotionCards, kPattern, layout::kCardRoom);
    layout::StoreF64(p_ + layout::Vr(0), 1.5);
    layout::StoreF64(p_ + layout::Vr(9999), -2.5);
  }
  void TearDown() override {
    if (p_ != nullptr) ZEB_Reset();
  }
  bool CardAreaIs(std::uint8_t v, std::size_t from = 0, std::size_t to = layout::kCardRoom) const {
    for (std::size_t i = from; i < to; ++i) {
      if (p_[layout::kMotionCards + i] != v) return false;
    }
    return true;
  }
  bool DataKept() const {
    return layout::LoadF64(p_ + layout::Vr(0)) == 1.5 && layout::LoadF64(p_ + layout::Vr(9999)) == -2.5;
  }
  std::int32_t Header(std::size_t field) const { return layout::LoadI32(p_ + layout::kHeader + field); }

  mvxtest::TempRoot root_;
  std::unique_ptr<zebhost::HostObjects> objects_;
  std::uint8_t* p_ = nullptr;
};

}  // namespace zebcoretest
