// The path-link and group PWM statements through the recording driver:
// their checks and texts, the values they send, what they keep in the card's
// record and where a failure lands.
#include <cstring>
#include <functional>
#include <string>

#include "basic/core/interp_group.h"
#include "mvx/error_codes.h"
#include "tests/basic/core/stub_library.h"
#include "tests/basic/statements/statement_fixture.h"

namespace {

using zebcoretest::Groups;
using zebcoretest::ScriptGroups;
using zebstmttest::Lines;
using zebstmttest::StatementTest;

// Follows a path link from set-up through begin and end to stop, with the group PWM settings
// beside it. Set-up scales values to pulses, writes them to the card's mailbox and keeps the ready
// values in the card's record. Begin makes the current group, notes the master axis on it and
// turns path mode on; end queues the path's end and starts the link on that master. The tests
// therefore watch path_mode, current_group and path_link_master as well as the call log and the
// stub's group counters.
constexpr const char* kMasterElsewhere = "The base axis and master axis are not in same device!";

class PathLinkTest : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    // 1000 pulses per unit on every axis; the card numbers the group 1.
    ScriptGroups([](ZebStubGroups* g) {
      *g = {};
      g->card_group = 1;
      for (int k = 0; k < 10; ++k) {
        g->ppu[k] = 1000;
        g->ppu_denominator[k] = 1;
      }
    });
  }
  void TearDown() override {
    // The current group belongs to the program-wide statement state and would outlive the test, so
    // the next one could start with a group already made.
    zeb::Statements().current_group = nullptr;
    StatementTest::TearDown();
  }
  // Finds the text in any call, whatever its place, for statements whose other calls the test
  // leaves open.
  static bool Has(const Lines& calls, const std::string& text) {
    for (const std::string& c : calls) {
      if (c.find(text) != std::string::npos) return true;
    }
    return false;
  }
  double Ready(int card, std::size_t offset) const {
    return zebstmttest::layout::LoadF64(p_ + zebstmttest::layout::MotionCard(card) + offset);
  }
};

TEST_F(PathLinkTest, TheChecksEndAStatementWithTheirTextsBeforeAnyCall) {
  double limits[4] = {1, 2, 3, 4};
  const double three[3] = {1, 2, 3};
  struct Row {
    std::vector<std::int16_t> base;
    std::function<void()> statement;
    const char* text;
  };
  // The texts also fix which check answers. With base axes 0 and 4 and master 2, the set-up
  // complains that the base axes are on two cards, while the process buffer complains about the
  // master's card. The null pointers given to the ready-data reader are not written, since the
  // empty base list ends it first.
  const Row rows[] = {
      {{0}, [] { ZBAS_PathLinkBegin(2); }, "Axis count is not enough!"},
      {{0}, [&] { ZBAS_PathLinkInitial(2, limits, 1, three, 0, 0); }, "Axis count is not enough!"},
      {{0}, [&] { ZBAS_PathLinkSetProcBuffer(2, three, 1); }, "The base axis count is too few!"},
      {{0, 1}, [] { ZBAS_PathLinkBegin(1); }, "The base axis is same with master axis!"},
      {{0, 1}, [] { ZBAS_PathLinkBegin(0x8002); }, "The base axis is same with master axis!"},
      {{0, 1}, [&] { ZBAS_PathLinkInitial(0, limits, 1, three, 0, 0); }, "The base axis is same with master axis!"},
      {{0, 1}, [&] { ZBAS_PathLinkSetProcBuffer(1, three, 1); }, "The base axis is same with master axis!"},
      {{0, 4}, [&] { ZBAS_PathLinkInitial(2, limits, 1, three, 0, 0); }, "The base axis is not belong to same device!"},
      {{0, 4}, [&] { ZBAS_PathLinkSetProcBuffer(2, three, 1); }, kMasterElsewhere},
      // A master of another card.
      {{0, 1}, [&] { ZBAS_PathLinkInitial(4, limits, 1, three, 0, 0); }, kMasterElsewhere},
      {{0, 1}, [] { ZBAS_PathLinkBegin(5); }, kMasterElsewhere},
      {{0, 1}, [&] { ZBAS_PathLinkSetProcBuffer(4, three, 1); }, kMasterElsewhere},
      {{}, [] { ZBAS_PathLinkStop(0x8000); }, "There is no base axis!"},
      {{}, [] { ZBAS_PathLinkGetBufState(0x8000); }, "There is no base axis!"},
      {{}, [] { ZBAS_PathLinkStatus(0x8000); }, "There is no base axis!"},
      {{}, [] { ZBAS_PathLinkResetBuffer(0x8000); }, "There is no base axis!"},
      {{}, [] { ZBAS_PathLinkGetReadyData(nullptr, nullptr, 0); }, "There is no base axis!"},
  };
  for (const Row& r : rows) {
    Base(r.base);
    // Cleared after Base, so that nothing from the previous row or from setting the list counts as
    // this row's result. Several rows in succession expect the same text, which a stale message
    // would satisfy.
    ZBAS_ClearSystemError();
    zeb::ReportMessage("Success.");
    r.statement();
    EXPECT_EQ(zeb::LastMessage(), r.text) << r.text;
    EXPECT_EQ(SystemWord(), ZEB_ERR_AXIS_INDEX) << r.text;
    EXPECT_TRUE(Calls().empty()) << r.text;
    // A refused begin must leave path mode off and no master noted on any card, or a later end
    // could start a link that was not begun.
    EXPECT_EQ(zeb::Statements().path_mode, 0) << r.text;
    for (const auto& dev : zeb::MotionDevices()) EXPECT_EQ(dev->path_link_master, -1) << r.text;
  }
  // The set-up multiplies the caller's array in place, so a refusal has to come before the
  // scaling; a second try with the same array would otherwise scale it twice.
  EXPECT_EQ(limits[0], 1.0) << "nothing scaled";
  EXPECT_EQ(Groups().mailbox_writes, 0u);
}

TEST_F(PathLinkTest, TheSetUpScalesTheCallersLimitsAndKeepsTheReadyValuesOnTheCard) {
  Base({0, 1});
  double limits[4] = {1.5, 2, 3, 4};
  const double ratios[3] = {0.25, 0.75, 2};
  ZBAS_PathLinkInitial(2, limits, 10.0, ratios, 5, 6);
  const Lines calls = Calls();
  EXPECT_TRUE(Has(calls, "Mvx_DevWriteMailBox(dev, u16 819, u32 0, u32 6")) << calls.size();
  EXPECT_TRUE(Has(calls, "Mvx_DevWriteMailBox(dev, u16 820, u32 0, u32 3, u32[] 250)"));
  EXPECT_TRUE(Has(calls, "Mvx_DevWriteMailBox(dev, u16 821, u32 0, u32 6"));
  EXPECT_EQ(limits[0], 1500.0) << "scaled in the caller's array";
  EXPECT_EQ(limits[3], 4000.0);
  EXPECT_EQ(SystemWord(), 0u);
  double x = 0, y = 0;
  EXPECT_EQ(ZBAS_PathLinkGetReadyData(&x, &y, 4.0), 0);
  EXPECT_EQ(x, 0.25);
  // This is 756.75: the third set-up argument 10, the second ratio 0.75 and half the first limit,
  // 750, less the 4 passed to the reader. The limit counts in its scaled form, 1500 instead of
  // 1.5.
  EXPECT_EQ(y, 10.0 + 0.75 + 0.5 * 1500.0 - 4.0);
  EXPECT_EQ(Ready(0, zebstmttest::layout::kCardReadyValue1), 0.25);

  // A process whose first base axis is on another card reads that card's values.
  Base({4, 5});
  // A reader that wrote nothing would leave the -1 and fail the comparison with the card's value.
  x = y = -1;
  ZBAS_PathLinkGetReadyData(&x, &y, 0.0);
  EXPECT_EQ(x, Ready(1, zebstmttest::layout::kCardReadyValue1));
  EXPECT_NE(x, 0.25);

  // A refused set-up value: every base axis's error word, the ready values kept.
  Base({0, 1});
  Result("Mvx_DevWriteMailBox", MVX_ERR_FUNCTION_NOT_SUPPORTED);
  // An accepted set-up would make the first ready value 9. It has to stay 0.25, so the card's
  // record must not change when the mailbox refuses.
  const double other[3] = {9, 9, 9};
  ZBAS_PathLinkInitial(3, limits, 1.0, other, 0, 0);
  EXPECT_EQ(ErrorWord(0), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(zeb::LastMessage(), zeb::CodeText(MVX_ERR_FUNCTION_NOT_SUPPORTED));
  EXPECT_EQ(Ready(0, zebstmttest::layout::kCardReadyValue1), 0.25);

  Result("Mvx_DevWriteMailBox", 0);
  const double values[3] = {1, 2, 0.5};
  ZBAS_ClearSystemError();
  Calls();
  ZBAS_PathLinkSetProcBuffer(2, values, 3);
  // Four words go out, but the log prints just the first, 1 x 1000 = 1000; the last one is read
  // from the stub's own copy.
  EXPECT_EQ(Calls(), Lines({"Mvx_DevWriteMailBox(dev, u16 823, u32 0, u32 4, u32[] 1000)"}));
  EXPECT_EQ(Groups().mailbox_words[3], 3000u);
  EXPECT_EQ(ErrorWord(0), 0u);
}

TEST_F(PathLinkTest, BeginBuffersThePathAndEndStartsTheLinkOnTheMaster) {
  zeb::StatementState& s = zeb::Statements();
  Base({0, 1});
  // Master 3 is on the same card as the base axes but not among them, as the checks demand.
  ZBAS_PathLinkBegin(3);
  ASSERT_NE(s.current_group, nullptr);
  EXPECT_EQ(s.current_group->path_link_master, 3);
  EXPECT_EQ(s.path_mode, 1);
  EXPECT_EQ(s.path_threshold, 10000u);
  EXPECT_TRUE(Has(Calls(), "Mvx_SetProperty(gp, u32 809, i32 1, u32 4)")) << "the group's speed forward on";

  ZBAS_PathLinkEnd();
  ZebStubGroups g = Groups();
  EXPECT_EQ(g.path_command, 0) << "the path's end is queued";
  EXPECT_EQ(g.move_paths, 0u) << "the link starts the buffer, not the group";
  EXPECT_EQ(g.path_link_starts, 1u);
  EXPECT_EQ(g.last_axis_phy, 3);
  EXPECT_TRUE(g.had_group);
  EXPECT_EQ(s.path_mode, 0);
  EXPECT_EQ(s.current_group->path_link_master, 3) << "kept after the end";

  // A link the card does not start leaves path mode on.
  ZBAS_PathLinkBegin(2);
  // Changes one field and keeps the rest, unlike the full reset in SetUp, so the scale and the
  // group number stay as they were.
  ScriptGroups([](ZebStubGroups* sg) { sg->path_link_start_result = MVX_ERR_FUNCTION_NOT_SUPPORTED; });
  ZBAS_PathLinkEnd();
  EXPECT_EQ(s.path_mode, 1);
  // The start was asked of master 2, yet the refusal is noted for base axes 0 and 1.
  EXPECT_EQ(ErrorWord(0), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(zeb::LastMessage(), zeb::CodeText(MVX_ERR_FUNCTION_NOT_SUPPORTED));
}

TEST_F(PathLinkTest, EndWithoutAGroupOrWithoutABeginStartsNothing) {
  zeb::StatementState& s = zeb::Statements();
  Base({0, 1});
  // Path mode is set by hand, without a begin, to show that an end which starts no link does not
  // switch it off.
  s.path_mode = 1;
  ZBAS_PathLinkEnd();
  EXPECT_EQ(ErrorWord(0), ZEB_ERR_CFG_NO_GROUP);
  EXPECT_EQ(ErrorWord(1), ZEB_ERR_CFG_NO_GROUP);
  EXPECT_EQ(zeb::LastMessage(), "Success.") << "no report";
  EXPECT_EQ(s.path_mode, 1);
  EXPECT_EQ(Groups().add_paths, 0u);

  // A group, but no link begun on its card: the end is queued, no link starts.
  ASSERT_NE(zeb::GetGroupDevice(), nullptr);
  ZBAS_PathLinkEnd();
  EXPECT_EQ(Groups().add_paths, 1u);
  EXPECT_EQ(Groups().path_link_starts, 0u);
  EXPECT_EQ(s.path_mode, 1);
}

TEST_F(PathLinkTest, StopAndTheBufferReadersAddressAnAxisOrTheFirstBaseAxis) {
  Base({1, 2});
  ZBAS_PathLinkStop(0x8000);
  // A plain number addresses that axis even though 3 is not in the base list, while 0x8000 takes
  // the first base axis, here 1.
  ZBAS_PathLinkStop(3);
  EXPECT_EQ(Calls(), Lines({"Mvx_PathLinkStop(ax1)", "Mvx_PathLinkStop(ax3)"}));

  // A refused stop is not taken for done.
  Result("Mvx_PathLinkStop", MVX_ERR_FUNCTION_NOT_SUPPORTED);
  ZBAS_PathLinkStop(0x8000);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(ErrorWord(2), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(zeb::LastMessage(), zeb::CodeText(MVX_ERR_FUNCTION_NOT_SUPPORTED));
  ZBAS_ClearSystemError();
  Calls();

  // Both readers get the same scripted 7, so the call text has to tell them apart: mailbox 824 on
  // the card of axis 1, and 826 on the second card for axis 4, although the base axes are on the
  // first.
  Outputs("Mvx_DevReadMailBox", {7});
  EXPECT_EQ(ZBAS_PathLinkGetBufState(0x8000), 7u);
  EXPECT_EQ(ZBAS_PathLinkStatus(4), 7u);
  // The reset is a mailbox write of no words: its number alone carries the request.
  ZBAS_PathLinkResetBuffer(0x8000);
  EXPECT_EQ(Calls(), Lines({"Mvx_DevReadMailBox(dev, u16 824, u32 0, u32 1, out)",
                            "Mvx_DevReadMailBox(dev@b1, u16 826, u32 0, u32 1, out)",
                            "Mvx_DevWriteMailBox(dev, u16 825, u32 0, u32 0, u32[] 0)"}));
  Result("Mvx_DevReadMailBox", MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  // A failed read answers 0 instead of the scripted 7, and the error goes to base axes 1 and 2.
  // Axis 0 is on the same card but not in the list, so its word stays clear.
  EXPECT_EQ(ZBAS_PathLinkStatus(0x8000), 0u);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  EXPECT_EQ(ErrorWord(2), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  EXPECT_EQ(ErrorWord(0), 0u);

  // An axis no card has: the lookup reports it, nothing is called.
  ZBAS_ClearSystemError();
  Calls();
  EXPECT_EQ(ZBAS_PathLinkGetBufState(9), 0u);
  EXPECT_EQ(SystemWord(), ZEB_ERR_AXIS_INDEX);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(PathLinkTest, GroupPwmStatementsActOnTheCurrentGroupMadeIfNeeded) {
  Base({0, 1});
  // A refused value still makes the group first.
  ZBAS_SetPWMLinkVelEn(2);
  EXPECT_NE(zeb::Statements().current_group, nullptr);
  EXPECT_EQ(ErrorWord(0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(zeb::LastMessage(), InvalidText());
  EXPECT_TRUE(Calls().empty());
  ZBAS_SetPWMMonitorMode(7);
  EXPECT_TRUE(Calls().empty());

  ZBAS_SetPWMLinkVelEn(1);
  ZBAS_SetPWMMonitorMode(0);
  ZBAS_SetPWMRefVel(123.5);
  EXPECT_EQ(Calls(), Lines({"Mvx_DevWriteMailBox(gp, u16 2591, u32 0, u32 1, u32[] 1)",
                            "Mvx_DevWriteMailBox(gp, u16 2592, u32 0, u32 1, u32[] 0)",
                            "Mvx_SetProperty(gp, u32 823, f64 123.5, u32 8)"}));
  // One scripted output answers both mailbox reads; 2591 and 2592 in the log show which setting
  // was asked for.
  Outputs("Mvx_DevReadMailBox", {1});
  EXPECT_EQ(ZBAS_GetPWMLinkVelEn(), 1u);
  EXPECT_EQ(ZBAS_GetPWMMonitorMode(), 1u);
  Result("Mvx_GetProperty", 0);
  Outputs("Mvx_GetProperty", {42.25});
  EXPECT_EQ(ZBAS_GetPWMRefVel(), 42.25);
  EXPECT_EQ(Calls(), Lines({"Mvx_DevReadMailBox(gp, u16 2591, u32 0, u32 1, out)",
                            "Mvx_DevReadMailBox(gp, u16 2592, u32 0, u32 1, out)",
                            "Mvx_GetProperty(gp, u32 823, out, u32 8)"}));

  // The card's refusals land in every base axis's error word; getters answer 0.
  ZBAS_ClearSystemError();
  Result("Mvx_GetProperty", MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  Result("Mvx_DevReadMailBox", MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  Result("Mvx_SetProperty", MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  EXPECT_EQ(ZBAS_GetPWMRefVel(), 0.0);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  EXPECT_EQ(ZBAS_GetPWMLinkVelEn(), 0u);
  // Clears the words the getters filled, so that the check below can be met by the setter's
  // refusal alone.
  ZBAS_ClearSystemError();
  ZBAS_SetPWMRefVel(1.0);
  EXPECT_EQ(ErrorWord(0), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);

  // No group can be made without base axes: nothing is called.
  Base({});
  // The group made above could still serve the statements once the base list is empty, so it is
  // dropped to make them try for a new one.
  zeb::Statements().current_group = nullptr;
  Calls();
  EXPECT_EQ(ZBAS_GetPWMMonitorMode(), 0u);
  ZBAS_SetPWMLinkVelEn(1);
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
