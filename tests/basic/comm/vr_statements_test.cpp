// The VR and TABLE statements on a real segment: the exact bounds of each
// range and text statement, overlaps, the character rule, the region's end
// for single cells, and a TABLE cell written by another process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "basic/comm/vr_region.h"
#include "basic/core/global_mem.h"
#include "basic/core/report.h"
#include "tests/basic/comm/helper_process.h"
#include "tests/basic/core/segment_fixture.h"
#include "zeb/krvzebbasic.h"

namespace {

class VrStatementsTest : public zebcoretest::SegmentTest {
 protected:
  // Only VR cells 0 to 9999 are zeroed here, not the table cells. Clear comes last so that no
  // earlier report is taken for a refusal by a test's first check.
  void SetUp() override {
    SegmentTest::SetUp();
    std::vector<double> zeros(10000, 0.0);
    ASSERT_TRUE(zeb::vr::WriteRange(0, zeros.size(), zeros.data()));
    Clear();
  }
  static void Clear() {
    zeb::SetSystemErrorWord(0);
    zeb::ReportMessage("");
  }
  // Cells 0 .. n-1 = 1, 2, 3, ...; the whole table kept for comparison.
  static std::vector<double> Numbered(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) ZBAS_WriteVR(static_cast<uint32_t>(i), static_cast<double>(i + 1));
    return Snapshot();
  }
  // Table cells, from 10000 on, are not in the snapshot, so comparing two snapshots says nothing
  // about them.
  static std::vector<double> Snapshot() {
    std::vector<double> v(10000);
    zeb::vr::ReadRange(0, v.size(), v.data());
    return v;
  }
  // The refusal's text, or "" when nothing was reported.
  static std::string Refusal() {
    // Code and text are both fetched before Clear wipes them. Each call thus uses up the report,
    // and a test calls this after each statement to tell their reports apart.
    const bool refused = static_cast<std::uint32_t>(zeb::SystemErrorWord()) == ZEB_ERR_INVALID_PARAM;
    const std::string text = zeb::LastMessage();
    Clear();
    return refused ? text : "";
  }
};

constexpr char kIndex[] = "Index of VR Out of Range";
constexpr char kParams[] = "The input params is error.";

TEST_F(VrStatementsTest, TableCellsAreVrCellsFromTenThousand) {
  ZBAS_WriteTable(5, 42.5);
  EXPECT_EQ(ZBAS_ReadVR(10005), 42.5);
  ZBAS_WriteVR(10006, -1.0);
  EXPECT_EQ(ZBAS_ReadTable(6), -1.0);
  // The last table cell is the last cell of the region: 10000 + 499999 = 509999.
  ZBAS_WriteTable(499999, 7.0);
  EXPECT_EQ(ZBAS_ReadVR(509999), 7.0);
  EXPECT_EQ(Refusal(), "");
}

TEST_F(VrStatementsTest, SingleCellsPastTheRegionAreRefused) {
  struct Case {
    bool table;
    uint32_t index;
  } cases[] = {{false, 510000}, {false, 0xFFFFFFFFu}, {true, 500000}, {true, 0xFFFFFFFFu}};
  // The largest index guards against wrapping: 10000 + 0xFFFFFFFF in 32 bits would be 9999, a
  // valid VR cell. A refused read reports just as a refused write does, and yields 0.0.
  for (const Case& c : cases) {
    if (c.table) ZBAS_WriteTable(c.index, 1.0); else ZBAS_WriteVR(c.index, 1.0);
    EXPECT_EQ(Refusal(), kIndex) << c.table << " " << c.index;
    EXPECT_EQ(c.table ? ZBAS_ReadTable(c.index) : ZBAS_ReadVR(c.index), 0.0);
    EXPECT_EQ(Refusal(), kIndex);
  }
  EXPECT_EQ(ZBAS_ReadVR(509999), 0.0) << "the last cell is untouched";
}

TEST_F(VrStatementsTest, TextBoundsOfVrToStrAndStrToVr) {
  ZBAS_StrToVR("AB", 0);
  EXPECT_EQ(ZBAS_ReadVR(0), 65.0);
  EXPECT_EQ(ZBAS_ReadVR(1), 66.0);
  EXPECT_EQ(ZBAS_ReadVR(2), 0.0);
  EXPECT_STREQ(ZBAS_VRToStr(0, 0), "AB");

  // The start must be a VR cell and start + count must lie in 0 to 9999: 9990 + 9 = 9999 passes,
  // 9990 + 10 does not. A negative count is judged by the same sum, so 100 - 50 = 50 gives an
  // empty text while 10 - 50 = -40 is refused.
  struct Case {
    int32_t start, count;
    std::size_t length;  // of the text handed out
    const char* refusal;
  } cases[] = {
      {9990, 9, 9, ""},      {9990, 10, 0, kIndex}, {100, -50, 0, ""}, {10, -50, 0, kIndex},
      {10000, 1, 0, kIndex}, {-1, 1, 0, kIndex},    {9999, 0, 1, ""},  {0, 3, 3, ""},
  };
  for (int i = 9990; i < 10000; ++i) ZBAS_WriteVR(static_cast<uint32_t>(i), 'x');
  for (const Case& c : cases) {
    std::string text(ZBAS_VRToStr(c.start, c.count), c.length);
    EXPECT_EQ(Refusal(), c.refusal) << c.start << "+" << c.count;
    if (c.start == 9990) {
      EXPECT_EQ(text, c.length ? std::string(9, 'x') : "");
    }
  }
  // Count 0 walks to a zero cell or to the end of the VR cells.
  EXPECT_EQ(std::string(ZBAS_VRToStr(9995, 0)), "xxxxx");

  ZBAS_StrToVR("", 9998);
  EXPECT_EQ(Refusal(), "");
  EXPECT_EQ(ZBAS_ReadVR(9998), 0.0);
  ZBAS_StrToVR("", 9999);
  EXPECT_EQ(Refusal(), "The length of str exceeds end of VR");
  EXPECT_EQ(ZBAS_ReadVR(9999), 'x');
  // The closing zero takes a cell as well and may go no further than 9998. One character at 9997
  // puts it at 9998; one character at 9998 would need 9999 and is refused.
  ZBAS_StrToVR("a", 9997);
  EXPECT_EQ(Refusal(), "");
  EXPECT_EQ(ZBAS_ReadVR(9998), 0.0);
  ZBAS_StrToVR("a", 9998);
  EXPECT_EQ(Refusal(), "The length of str exceeds end of VR");
  ZBAS_StrToVR("a", 10000);
  EXPECT_EQ(Refusal(), "The input param of vrStart is error.");
  ZBAS_StrToVR(nullptr, 0);
  EXPECT_EQ(Refusal(), kParams);
}

TEST_F(VrStatementsTest, CellsHoldSignedBytesAndReadBackTheirLowByte) {
  // The byte 0xE9 is 233 unsigned and 233 - 256 = -23 as a signed byte, which is what the cell
  // holds.
  ZBAS_StrToVR("\xE9z", 20);
  EXPECT_EQ(ZBAS_ReadVR(20), -23.0);
  EXPECT_EQ(std::string(ZBAS_VRToStr(20, 0)), "\xE9z");
  // Zero cells are copied with a count; a C caller sees the text up to the first.
  const double cells[] = {65.0, 66.0, 0.0, 67.0, 0.0};
  zeb::vr::WriteRange(0, 5, cells);
  const char* t = ZBAS_VRToStr(0, 5);
  EXPECT_STREQ(t, "AB");
  EXPECT_EQ(std::memcmp(t, "AB\0C\0", 5), 0);
  // Arithmetic values: truncated toward zero, low byte; a NaN does not end the walk.
  const double odd[] = {65.7, 321.0, -191.0, NAN, 1e300, 0.0};
  zeb::vr::WriteRange(0, 6, odd);
  EXPECT_EQ(std::memcmp(ZBAS_VRToStr(0, 0), "AAA\0\0", 6), 0);
}

TEST_F(VrStatementsTest, TheTextStaysWithItsThread) {
  ZBAS_StrToVR("main", 0);
  ZBAS_StrToVR("other", 10);
  const char* mine = ZBAS_VRToStr(0, 0);
  std::string theirs;
  // The join makes sure the other thread's call is over before mine is compared, so a buffer
  // shared by both threads would show. The text is copied inside the thread, so its pointer is not
  // used after the thread ends.
  std::thread([&] { theirs = ZBAS_VRToStr(10, 0); }).join();
  EXPECT_STREQ(mine, "main");
  EXPECT_EQ(theirs, "other");
}

TEST_F(VrStatementsTest, ClearBounds) {
  struct Case {
    int32_t start, count;
    const char* refusal;
  } cases[] = {
      {9990, 9, ""},
      {9990, 10, "The length of total Num. exceeds end of Max VR Index"},
      {10001, 0, kParams},
      {10000, -1, ""},
      {5, -10, "The length of total Num. exceeds end of Max VR Index"},
      {-1, 1, kParams},
  };
  // The start may be 0 to 10000, and a start outside that gets the parameter text. After that
  // start + count must lie in 0 to 9999: 10000 - 1 = 9999 is accepted and clears nothing, while 5
  // - 10 = -5 is refused for its length.
  for (const Case& c : cases) {
    const std::vector<double> before = Numbered(10000);
    ZBAS_VRClear(c.start, c.count);
    const std::string refusal = Refusal();
    EXPECT_EQ(refusal, c.refusal) << c.start << "+" << c.count;
    std::vector<double> want = before;
    if (refusal.empty()) {
      for (int64_t i = c.start; i < int64_t{c.start} + c.count; ++i) want[static_cast<std::size_t>(i)] = 0.0;
    }
    EXPECT_EQ(Snapshot(), want) << c.start << "+" << c.count;
  }
  EXPECT_EQ(ZBAS_ReadVR(9999), 10000.0);
}

TEST_F(VrStatementsTest, CopyAndExchangeBoundsAndOverlaps) {
  struct Case {
    int32_t a, b, count;
    bool accepted;
  } bounds[] = {
      {9000, 9000, 1000, true}, {9000, 9500, 1000, false}, {10000, 0, 0, true}, {10001, 0, 0, false},
      {0, 10001, 0, false},     {0, 0, -1, false},         {-1, 0, 1, false},   {0, 9999, 2, false},
  };
  // Copy and exchange share their bounds. Each start may be up to 10000 and each range may end at
  // 10000, so 9000 + 1000 reaches the last VR cell, which a clear cannot.
  for (const Case& c : bounds) {
    for (bool copy : {true, false}) {
      const std::vector<double> before = Numbered(10000);
      if (copy) ZBAS_VRCopy(c.a, c.b, c.count); else ZBAS_VRExchange(c.a, c.b, c.count);
      EXPECT_EQ(Refusal(), c.accepted ? "" : kParams) << copy << " " << c.a << "," << c.b << "," << c.count;
      if (!c.accepted) {
        EXPECT_EQ(Snapshot(), before);
      }
    }
  }
  // a, b, c: the copy reads the source before it writes, the exchange
  // swaps cell by cell.
  auto first = [](std::size_t n) {
    const std::vector<double> all = Snapshot();
    return std::vector<double>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
  };
  Numbered(3);
  // Cells 1, 2, 3 become 1, 1, 2. Copying cell by cell from the front would read the already
  // changed cell 1 and give 1, 1, 1.
  ZBAS_VRCopy(0, 1, 2);
  EXPECT_EQ(first(3), (std::vector<double>{1, 1, 2}));
  Numbered(3);
  // The swaps run from the front: 1, 2, 3 becomes 2, 1, 3 and then 2, 3, 1. Another order would
  // give another result, because the ranges overlap.
  ZBAS_VRExchange(0, 1, 2);
  EXPECT_EQ(first(3), (std::vector<double>{2, 3, 1}));
  Numbered(4);
  ZBAS_VRExchange(0, 2, 2);
  EXPECT_EQ(first(4), (std::vector<double>{3, 4, 1, 2}));
}

TEST_F(VrStatementsTest, ARefusalLeavesItsCodeAndText) {
  ZBAS_VRClear(10001, 1);
  // The code and text are read directly here because Refusal would clear them.
  EXPECT_EQ(static_cast<std::uint32_t>(zeb::SystemErrorWord()), ZEB_ERR_INVALID_PARAM);
  EXPECT_EQ(zeb::LastMessage(), kParams);
}

TEST_F(VrStatementsTest, ATableCellWrittenInOneProcessIsAVrCellInAnother) {
  EXPECT_EQ(zebcommtest::RunHelper({"write-table", "5", "12.25"}), "");
  EXPECT_EQ(ZBAS_ReadVR(10005), 12.25);
  ZBAS_WriteTable(7, -3.5);
  EXPECT_EQ(zebcommtest::RunHelper({"read-vr", "10007"}), "-3.5\n");
}

}  // namespace
