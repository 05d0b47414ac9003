// The cylinder statements through the recording driver: the list, strokes
// and stops, the status, and the input settings with their cached copy.
#include <cstring>
#include <string>

#include "basic/statements/statements.h"
#include "mvx/error_codes.h"
#include "mvx/states.h"
#include "tests/basic/statements/statement_fixture.h"

namespace {

using zebstmttest::Lines;
using zebstmttest::StatementTest;

// Checks how cylinder statements turn a single number or the stored list into driver calls, and
// how accepted settings reach the cached copy. Tests seed and read that copy by byte offset, so a
// field can be prepared without a driver call. The stub's status answer is scripted through
// Status, while its log of input settings is read through Counts to see what the card was given.
class CylinderTest : public StatementTest {
 protected:
  std::string Config() const override { return zebstmttest::CylinderConfig(); }
  std::uint8_t* Cyl(int id) const { return p_ + zebstmttest::layout::CylCfg(id); }
  template <typename T>
  T At(int id, std::size_t offset) const {
    T v{};
    std::memcpy(&v, Cyl(id) + offset, sizeof v);
    return v;
  }
  static void Status(std::uint32_t status, std::uint32_t result) {
    // Static because the lambda captures nothing and the stub calls it after Status has returned.
    // The values stay in force until the next Status call, which is why the test using them ends
    // with zeros.
    static std::uint32_t s, r;
    s = status;
    r = result;
    zebstmttest::StubFn<ZebStubEventsFn>("ZebStub_Events")(
        [](ZebStubEvents* e, void*) {
          e->cyl_status = s;
          e->cyl_status_result = r;
        },
        nullptr);
  }
  void StoreWordAt(int id, std::size_t offset, std::uint32_t v) const { std::memcpy(Cyl(id) + offset, &v, 4); }
  static ZebStubCounts* Counts() { return zebstmttest::StubFn<ZebStubCountsFn>("ZebStub_Counts")(); }
};

TEST_F(CylinderTest, ListAcceptsAnyOrderAndRefusesRepeats) {
  ZBAS_CylBase(5, 2, 0x7FFF);
  EXPECT_EQ(zeb::Statements().cyl_base.count, 2);
  // 0x8000 addresses the list instead of one cylinder, and the values follow list order: 1 for
  // cylinder 5, then 0 for cylinder 2.
  ZBAS_CylMove(0x8000, 1, 0);
  const Lines calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].find("u32 1"), std::string::npos);
  EXPECT_NE(calls[1].find("u32 0"), std::string::npos);

  // A repeated number empties the list rather than keeping 5 and 2 from before, so the move that
  // follows has nothing to address.
  ZBAS_CylBase(2, 2, 0x7FFF);
  EXPECT_EQ(zeb::Statements().cyl_base.count, 0);
  EXPECT_EQ(SystemWord(), ZEB_ERR_CYL_ID);
  EXPECT_EQ(zeb::LastMessage(), "CYL ID is wrong in cyl_base");
  ZBAS_CylMove(0x8000, 1);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(CylinderTest, UnknownCylindersAreSkippedAndFailuresEnd) {
  ZBAS_CylMove(7, 1);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(SystemWord(), ZEB_ERR_CYL_ID);
  EXPECT_EQ(zeb::LastMessage(), "Wrong Cyl Index: 7 !");

  ZBAS_ClearSystemError();
  ZBAS_CylBase(5, 2, 0x7FFF);
  Result("Mvx_CYLStop", MVX_ERR_INVALID_INPUT_PARAM);
  ZBAS_CylStop(0x8000, 3, 3);
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_EQ(SystemWord(), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(zeb::LastMessage(), InvalidText());
}

TEST_F(CylinderTest, AlarmResetOnlyWhereTheStatusIsNine) {
  Status(MVX_CYL_STATE_MOVING_BWD, 0);
  // Value 2 is the alarm reset: outside the alarm state it is passed over without a call or an
  // error.
  ZBAS_CylStop(5, 2);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(SystemWord(), 0u);
  Status(MVX_CYL_STATE_ALARM, 0);
  ZBAS_CylStop(5, 2);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(ZBAS_CylStatus(5), std::uint32_t{MVX_CYL_STATE_ALARM});
  // When the query itself fails, its error code is returned in place of a state, and the system
  // word tells the two apart.
  Status(0, MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(ZBAS_CylStatus(5), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(SystemWord(), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  Status(0, 0);
}

TEST_F(CylinderTest, SettersChangeOneFieldAfterTheCardAccepted) {
  StoreWordAt(2, 8, 300);  // forward alarm time
  StoreWordAt(2, 36, 400);
  // The stub's counter runs on, so its value before the statement is also the index of the entry
  // the statement adds.
  const std::uint32_t before = Counts()->inp_cfgs;
  ZBAS_CylSetAlmTime(2, 1, 500);
  ASSERT_EQ(Counts()->inp_cfgs, before + 1);
  const auto& cfg = Counts()->inp_cfg[before];
  EXPECT_EQ(cfg.backward, 1u);
  EXPECT_EQ(cfg.warn, 500u);
  EXPECT_EQ(At<std::uint32_t>(2, 36), 500u);
  EXPECT_EQ(ZBAS_CylGetAlmTime(2, 1), 500u);
  EXPECT_EQ(ZBAS_CylGetAlmTime(2, 0), 300u);

  ZBAS_CylSetEncValue(2, 0, 12.5);
  EXPECT_EQ(At<double>(2, 20), 12.5);
  EXPECT_EQ(ZBAS_CylGetEncValue(2, 0), 12.5);
  ZBAS_CylSetActionTime(2, 0, 70);
  ZBAS_CylSetDoneType(2, 1, 3);
  EXPECT_EQ(ZBAS_CylGetActionTime(2, 0), 70u);
  EXPECT_EQ(ZBAS_CylGetDoneType(2, 1), 3u);
  EXPECT_EQ(At<std::uint32_t>(2, 12), 0u);

  // An input channel that is not the card's: the field stays.
  StoreWordAt(2, 4, 900);
  ZBAS_CylSetActionTime(2, 0, 90);
  EXPECT_NE(SystemWord(), 0u);
  EXPECT_EQ(ZBAS_CylGetActionTime(2, 0), 70u);
}

TEST_F(CylinderTest, NumbersPastTheCacheTouchNothing) {
  // The 0 returned for a number past the cache could also be a real setting; the system word marks
  // it as an error.
  EXPECT_EQ(ZBAS_CylGetActionTime(1024, 0), 0u);
  EXPECT_EQ(ZBAS_CylGetEncValue(0x7FFF, 1), 0.0);
  EXPECT_EQ(SystemWord(), ZEB_ERR_CYL_ID);
  // A cylinder that is not configured answers its cache field.
  ZBAS_ClearSystemError();
  StoreWordAt(9, 0, 44);
  EXPECT_EQ(ZBAS_CylGetActionTime(9, 0), 44u);
  EXPECT_EQ(SystemWord(), 0u);
}

}  // namespace
