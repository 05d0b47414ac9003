// The VR region through the bounded accessor, on a real segment.
#include "basic/comm/vr_region.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/basic/core/segment_fixture.h"

namespace {

using zeb::vr::kCells;

class VrRegionTest : public zebcoretest::SegmentTest {};

// A range fits when it ends no later than kCells, and an empty one may start at kCells but not
// beyond. A plain 64-bit sum would let bad rows through: UINT64_MAX + 2 wraps to 1, and 1 +
// UINT64_MAX wraps to 0.
TEST(VrRegion, RangeFitsCountsWithoutWrapping) {
  struct Case {
    std::uint64_t first, count;
    bool fits;
  } cases[] = {
      {0, 0, true},          {0, kCells, true},           {kCells, 0, true},
      {kCells - 1, 1, true}, {kCells - 1, 2, false},      {kCells + 1, 0, false},
      {1, UINT64_MAX, false}, {UINT64_MAX, 2, false},     {509990, 10, true},
  };
  for (const Case& c : cases) EXPECT_EQ(zeb::vr::RangeFits(c.first, c.count), c.fits) << c.first << "+" << c.count;
}

TEST_F(VrRegionTest, TableCellsFollowTheVrCells) {
  EXPECT_EQ(zeb::vr::Read(0), 1.5);
  EXPECT_EQ(zeb::vr::Read(9999), -2.5);
  ASSERT_TRUE(zeb::vr::Write(10005, 7.0));
  // VR cell 10005 is table cell 5, so it starts 5 * 8 = 40 bytes into the table. Loading it
  // straight from the segment checks the mapping without the accessor under test.
  EXPECT_EQ(zebcoretest::layout::LoadF64(p_ + zebcoretest::layout::kGlobalData + zebcoretest::layout::kTableCells + 5 * 8),
            7.0);
  ASSERT_TRUE(zeb::vr::Write(kCells - 1, 3.25));
  EXPECT_EQ(zeb::vr::Read(kCells - 1), 3.25);
}

TEST_F(VrRegionTest, NothingPastTheRegionIsReached) {
  double v = 9.0;
  EXPECT_FALSE(zeb::vr::Write(kCells, 1.0));
  EXPECT_FALSE(zeb::vr::Read(kCells, &v));
  EXPECT_EQ(v, 9.0);
  EXPECT_EQ(zeb::vr::Read(kCells), 0.0);

  std::vector<double> in{1, 2, 3}, out(3, -1.0);
  // Of these three cells only the last lies past the region, yet the first two must stay unwritten
  // too.
  EXPECT_FALSE(zeb::vr::WriteRange(kCells - 2, 3, in.data()));
  EXPECT_EQ(zeb::vr::Read(kCells - 2), 0.0) << "a refused run writes nothing";
  ASSERT_TRUE(zeb::vr::WriteRange(kCells - 3, 3, in.data()));
  ASSERT_TRUE(zeb::vr::ReadRange(kCells - 3, 3, out.data()));
  EXPECT_EQ(out, in);
  EXPECT_FALSE(zeb::vr::ReadRange(kCells - 3, 4, out.data()));
}

}  // namespace
