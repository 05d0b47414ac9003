// The cam statements through the recording driver: the arguments a
// download refuses, the table it builds from VR registers, the entry it
// registers on the master's card, and the statements that find the table
// by its number.
#include <cstring>
#include <string>

#include "basic/comm/vr_region.h"
#include "mvx/error_codes.h"
#include "tests/basic/statements/statement_fixture.h"

namespace {

using zebstmttest::Lines;
using zebstmttest::StatementTest;
namespace layout = zeb::layout;

struct Cam {
  std::uint16_t cam, table, master, slave;
  bool operator==(const Cam&) const = default;
};

class CamTest : public StatementTest {
 protected:
  Cam At(int card, int k) const {
    Cam e;
    std::memcpy(&e, p_ + layout::MotionCard(card) + layout::kCardCamEntries + 8 * k, sizeof e);
    return e;
  }
  static void Vr(std::uint64_t first, std::initializer_list<double> values) {
    for (double v : values) zeb::vr::Write(first++, v);
  }
};

TEST_F(CamTest, ADownloadRefusesBadArgumentsAndRangesPastTheRegisters) {
  struct Row {
    const char* what;
    std::uint16_t cam, master, slave;
    std::int32_t vr_start, count;
    std::uint16_t table;
    std::int32_t third;
  };
  const Row rows[] = {
      {"cam number 8", 8, 0, 1, 0, 4, 0, 0},
      {"master is slave", 1, 2, 2, 0, 4, 0, 0},
      {"table id 2", 1, 0, 1, 0, 4, 2, 0},
      {"master bit 15", 1, 0x8000, 1, 0, 4, 0, 0},
      {"slave bit 15", 1, 0, 0x8001, 0, 4, 0, 0},
      {"negative VR start", 1, 0, 1, -1, 4, 0, 0},
      {"no points", 1, 0, 1, 0, 0, 0, 0},
      {"negative count", 1, 0, 1, 0, -5, 0, 0},
      {"past the last cell", 1, 0, 1, 509999, 1, 0, 0},
      {"third column past the last cell", 1, 0, 1, 509998, 1, 0, 1},
      {"a count no cell range holds", 1, 0, 1, 0, 0x7FFFFFFF, 0, 1},
  };
  for (const Row& r : rows) {
    ZBAS_ClearSystemError();
    ZBAS_DownLoadCamTable(r.cam, r.master, r.slave, r.vr_start, r.count, r.table, r.third);
    EXPECT_EQ(SystemWord(), ZEB_ERR_INVALID_PARAM) << r.what;
    EXPECT_EQ(zeb::LastMessage(), "The input parameter is wrong.") << r.what;
    EXPECT_TRUE(Calls().empty()) << r.what;
  }
  EXPECT_EQ(At(0, 0), (Cam{0, 0, 0, 0})) << "nothing registered";

  // The last two cells still make a table of one point.
  ZBAS_ClearSystemError();
  ZBAS_DownLoadCamTable(1, 0, 1, 509998, 1, 0, 0);
  EXPECT_EQ(SystemWord(), 0u);
  EXPECT_EQ(Calls().size(), 1u);

  // A slave of another card.
  ZBAS_DownLoadCamTable(2, 0, 4, 0, 2, 0, 0);
  EXPECT_EQ(SystemWord(), ZEB_ERR_BASE_AXES_DEVICE);
  EXPECT_EQ(zeb::LastMessage(), "The master axis and slave axis are not in same device.");
  EXPECT_TRUE(Calls().empty());
}

TEST_F(CamTest, ATableFromVrRegistersIsRegisteredAndCoupledByItsNumber) {
  // Pairs of master and slave positions from VR(100), the third column behind them.
  Vr(100, {0, 0, 10, 5, 20, 15, 0.5, 0.25, 0.125});
  ZBAS_DownLoadCamTable(3, 1, 2, 100, 3, 1, 1);
  EXPECT_EQ(Calls(), Lines({"Mvx_DevDownloadCAMTable_New(dev, u32 1, f64[] 0 10 20, f64[] 0 5 15, "
                            "f64[] 0.5 0.25 0.125, u32 3)"}));
  EXPECT_EQ(At(0, 1), (Cam{3, 1, 1, 2}));
  EXPECT_EQ(At(0, 0), (Cam{0, 0, 0, 0}));
  ZBAS_DownLoadCamTable(4, 4, 5, 100, 2, 0, 0);
  EXPECT_EQ(Calls(), Lines({"Mvx_DevDownloadCAMTable_New(dev@b1, u32 0, f64[] 0 10, f64[] 0 5, null, u32 2)"}));
  EXPECT_EQ(At(1, 0), (Cam{4, 0, 4, 5}));

  ZBAS_CamInAxis(3, 1.5, 2.5, 1, 2, 3, 4, 5);
  ZBAS_CamTableConfig(3, 10, 20, 30);
  ZBAS_CamInAxis(4, 0, 1, 0, 0, 0, 0, 9);
  EXPECT_EQ(Calls(), Lines({"Mvx_AxCamInAx_New(ax2, ax1, u32 1, f64 1.5, f64 2.5, u32 1, u32 2, u32 3, u32 4, u32 5)",
                            "Mvx_DevConfigCAMTable_New(dev, u32 1, u32 30, u32 10, u32 20)",
                            "Mvx_AxCamInAx_New(ax1@b1, ax0@b1, u32 0, f64 0, f64 1, u32 0, u32 0, u32 0, u32 0, u32 9)"}));
  EXPECT_EQ(SystemWord(), 0u);

  // A refused download keeps its registration and records the card's code.
  Result("Mvx_DevDownloadCAMTable_New", MVX_ERR_FUNCTION_NOT_SUPPORTED);
  ZBAS_DownLoadCamTable(6, 3, 0, 100, 1, 0, 0);
  EXPECT_EQ(SystemWord(), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(zeb::LastMessage(), zeb::CodeText(MVX_ERR_FUNCTION_NOT_SUPPORTED));
  EXPECT_EQ(At(0, 0), (Cam{6, 0, 3, 0}));
  Result("Mvx_AxCamInAx_New", MVX_ERR_INVALID_CAM_TABLE_ID);
  ZBAS_ClearSystemError();
  ZBAS_CamInAxis(6, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(SystemWord(), MVX_ERR_INVALID_CAM_TABLE_ID);
}

TEST_F(CamTest, ANumberNoEntryHoldsIsNotFoundAndZeroFindsTheEmptyFirstEntry) {
  ZBAS_CamTableConfig(5, 1, 2, 3);
  EXPECT_EQ(SystemWord(), ZEB_ERR_CAM_INDEX);
  EXPECT_EQ(zeb::LastMessage(), "The Cam index is not found.");
  ZBAS_CamInAxis(5, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(zeb::LastMessage(), "The Cam index is not found.");
  EXPECT_TRUE(Calls().empty());

  // Entries the configuration left at zero: number 0, master axis 0, table id 0.
  ZBAS_ClearSystemError();
  ZBAS_CamTableConfig(0, 1, 2, 3);
  EXPECT_EQ(Calls(), Lines({"Mvx_DevConfigCAMTable_New(dev, u32 0, u32 3, u32 1, u32 2)"}));
  EXPECT_EQ(SystemWord(), 0u);

  // A free entry is no table, whatever number is asked for.
  std::uint8_t* free_entry = p_ + layout::MotionCard(0) + layout::kCardCamEntries;
  const std::uint16_t none = 0xFFFF;
  std::memcpy(free_entry, &none, 2);
  ZBAS_CamTableConfig(0xFFFF, 1, 2, 3);
  EXPECT_EQ(SystemWord(), ZEB_ERR_CAM_INDEX);
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
