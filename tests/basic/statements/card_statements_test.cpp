// The card-level statements: multi-trigger compare and PWM, the emergency-
// stop input and the axis mailbox write, through the recording driver.
#include <cmath>
#include <cstring>
#include <functional>

#include "basic/statements/statements.h"
#include "mvx/error_codes.h"
#include "tests/basic/statements/statement_fixture.h"

namespace {

using zebstmttest::Lines;
using zebstmttest::StatementTest;

// Issues card statements and checks where each one leaves its mark: in the text of the driver
// calls, in the error words, and in the card's record behind p_, which Field reads by byte offset.
// Calls() hands over the log and empties it, so a check covers what was sent since the previous
// one, and a call left unread would turn up in the next comparison. Scripted driver results play
// the card that refuses.
class CardStatementTest : public StatementTest {
 protected:
  template <typename T>
  T Field(int card, std::size_t offset) const {
    T v{};
    std::memcpy(&v, p_ + zebstmttest::layout::EmgCmp(card) + offset, sizeof v);
    return v;
  }
};

TEST_F(CardStatementTest, AxisEnableMaskCountsFromTheCardsFirstAxis) {
  // Axes 4 and 5 are on card 1, whose first axis is 4, so they become bits 0 and 1 and the mask is
  // 1 + 2 = 3. Their order in the base list does not matter.
  Base({5, 4});
  ZBAS_MCMP_AXEnabel(1);
  Lines calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("u32 223, i32 3, u32 4"), std::string::npos) << calls[0];
  EXPECT_EQ(Field<std::uint32_t>(1, 8), 3u);
  EXPECT_EQ(ZBAS_Get_MCMP_AXEnabel(), 1u);

  Base({1, 2, 0});
  ZBAS_MCMP_AXEnabel(1);
  calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("u32 223, i32 7, u32 4"), std::string::npos) << calls[0];
  ZBAS_MCMP_AXEnabel(0);
  calls = Calls();
  EXPECT_NE(calls.at(0).find("u32 223, i32 0, u32 4"), std::string::npos) << calls[0];
  EXPECT_EQ(ZBAS_Get_MCMP_AXEnabel(), 0u);
  EXPECT_EQ(Field<std::uint32_t>(1, 8), 3u);  // the other card keeps its mask

  // 2 is neither off nor on: it is refused before any call and noted in the base axis's word,
  // while the system word stays 0.
  ZBAS_MCMP_AXEnabel(2);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(zeb::LastMessage(), "the value of Parameter is out of Range");
  EXPECT_EQ(ErrorWord(1), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(SystemWord(), 0u);

  // A base axis of another card has no bit on this one.
  ZBAS_ClearSystemError();
  Base({0, 4});
  ZBAS_MCMP_AXEnabel(1);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(SystemWord(), ZEB_ERR_BASE_AXES_DEVICE);
}

TEST_F(CardStatementTest, PropertySettersKeepAcceptedValuesOnly) {
  // A setter and its getter, with the property number the call must carry and the byte offset
  // where the accepted value is kept.
  struct Row {
    const char* what;
    std::function<void(std::int32_t)> set;
    std::function<std::uint32_t()> get;
    std::uint32_t property;
    std::size_t offset;
  };
  const Row rows[] = {
      {"channel", ZBAS_MCMP_ChannelEN, ZBAS_Get_MCMP_ChannelEN, 224, 12},
      {"logic", ZBAS_MCMP_Logic, ZBAS_Get_MCMP_Logic, 225, 16},
      {"mode", ZBAS_MCMP_Mode, ZBAS_Get_MCMP_Mode, 266, 20},
      {"width", ZBAS_MCMP_PWidth, ZBAS_Get_MCMP_PWidth, 226, 24},
      {"auto empty", ZBAS_MCMP_AutoEmpty, ZBAS_Get_MCMP_AutoEmpty, 269, 28},
      {"frequency", ZBAS_MCMP_PWMFREQ, ZBAS_Get_MCMP_PWMFREQ, 267, 32},
  };
  Base({4, 5});
  for (const Row& r : rows) {
    r.set(41);
    Lines calls = Calls();
    ASSERT_EQ(calls.size(), 1u) << r.what;
    EXPECT_NE(calls[0].find("u32 " + std::to_string(r.property) + ", i32 41, u32 4"), std::string::npos)
        << calls[0];
    EXPECT_EQ(Field<std::uint32_t>(1, r.offset), 41u) << r.what;
    EXPECT_EQ(r.get(), 41u) << r.what;
    // The refused 99 must not replace the 41, so a setting may be stored after the card's answer
    // but not before. Result 0 then lets the next row's setter succeed.
    Result("Mvx_SetProperty", MVX_ERR_FUNCTION_NOT_SUPPORTED);
    r.set(99);
    Result("Mvx_SetProperty", 0);
    EXPECT_EQ(r.get(), 41u) << r.what;
    EXPECT_EQ(ErrorWord(4), MVX_ERR_FUNCTION_NOT_SUPPORTED) << r.what;
    EXPECT_EQ(ErrorWord(5), MVX_ERR_FUNCTION_NOT_SUPPORTED) << r.what;
    ZBAS_ClearSystemError();
    // Drains the refused call; otherwise the next row would find two calls where it asserts one.
    Calls();
  }
  ZBAS_MCMP_PWMDuty(12.5);
  EXPECT_NE(Calls().at(0).find("u32 268, f64 12.5, u32 8"), std::string::npos);
  EXPECT_EQ(ZBAS_Get_MCMP_PWMDuty(), 12.5);
}

TEST_F(CardStatementTest, PwmLimitsAreCheckedAndDutiesSentInTenths) {
  Base({0, 1});
  ZBAS_SetMCMPMaxPWMFreq(2500000);
  EXPECT_EQ(Calls(), Lines({"Mvx_DevWriteMailBox(dev, u16 553, u32 0, u32 1, u32[] 2500000)"}));
  EXPECT_EQ(ZBAS_GetMCMPMaxPWMFreq(), 2500000u);
  // The duty is sent in tenths with the fraction dropped: 12.34 gives 123.4 and goes out as 123.
  // The value kept for the getter is unscaled but has passed through a float, so it equals 12.34f
  // widened, not the double 12.34.
  ZBAS_SetMCMPMinPWMDuty(12.34);
  EXPECT_EQ(Calls(), Lines({"Mvx_DevWriteMailBox(dev, u16 556, u32 0, u32 1, u32[] 123)"}));
  EXPECT_EQ(ZBAS_GetMCMPMinPWMDuty(), static_cast<double>(12.34f));
  ZBAS_SetMCMPMaxPWMDuty(55.55);
  EXPECT_EQ(Calls(), Lines({"Mvx_DevWriteMailBox(dev, u16 555, u32 0, u32 1, u32[] 555)"}));
  ZBAS_SetMCMPMinPWMFreq(7);
  EXPECT_EQ(ZBAS_GetMCMPMinPWMFreq(), 7u);
  Calls();

  // 2500001 is one above the frequency accepted earlier, and the duties lie below 0 or above 100.
  // NaN compares false with both bounds, so a check that asks whether the value is too small or
  // too large would let it through.
  const std::function<void()> refused[] = {
      [] { ZBAS_SetMCMPMaxPWMFreq(0); },        [] { ZBAS_SetMCMPMinPWMFreq(2500001); },
      [] { ZBAS_SetMCMPMinPWMDuty(100.5); },    [] { ZBAS_SetMCMPMaxPWMDuty(-0.1); },
      [] { ZBAS_SetMCMPMaxPWMDuty(std::nan("")); },
  };
  for (const auto& f : refused) {
    ZBAS_ClearSystemError();
    f();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(ErrorWord(0), MVX_ERR_INVALID_INPUT_PARAM);
    EXPECT_EQ(ErrorWord(1), MVX_ERR_INVALID_INPUT_PARAM);
    EXPECT_EQ(zeb::LastMessage(), InvalidText());
  }
  EXPECT_EQ(ZBAS_GetMCMPMaxPWMFreq(), 2500000u);
  EXPECT_EQ(ZBAS_GetMCMPMinPWMDuty(), static_cast<double>(12.34f));
}

TEST_F(CardStatementTest, EmptyBaseListSendsNothing) {
  const std::function<void()> setters[] = {
      [] { ZBAS_MCMP_AXEnabel(0); },  [] { ZBAS_MCMP_AXEnabel(1); },   [] { ZBAS_MCMP_ChannelEN(1); },
      [] { ZBAS_MCMP_Logic(1); },     [] { ZBAS_MCMP_PWidth(1); },     [] { ZBAS_MCMP_Mode(1); },
      [] { ZBAS_MCMP_AutoEmpty(1); }, [] { ZBAS_MCMP_PWMFREQ(1); },    [] { ZBAS_MCMP_PWMDuty(1.0); },
      [] { ZBAS_SetMCMPMaxPWMFreq(5); }, [] { ZBAS_SetMCMPMinPWMFreq(5); }, [] { ZBAS_SetMCMPMaxPWMDuty(5.0); },
      [] { ZBAS_SetMCMPMinPWMDuty(5.0); }, [] { ZBAS_MCMP_ForceOut(1); }, [] { ZBAS_MCMP_SetDo(1); },
      [] { ZBAS_MCMP_PWMTimeTable(nullptr, 0); },
  };
  for (const auto& f : setters) {
    ZBAS_ClearSystemError();
    // Message and error are reset for each setter, so neither can be left over from the one
    // before.
    zeb::ReportMessage("Success.");
    f();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(SystemWord(), ZEB_ERR_INVALID_PARAM);
    EXPECT_EQ(zeb::LastMessage(), "There are no axis In base");
  }
}

TEST_F(CardStatementTest, UncheckedCardCallsRecordNothing) {
  Base({0});
  // The three calls are scripted to fail, yet the error words and the message stay as they were:
  // these statements drop the driver's answer.
  Result("Mvx_DevMutiTrigForceCmpOut", MVX_ERR_FUNCTION_NOT_SUPPORTED);
  Result("Mvx_DevMutiTrigSetCmpDO", MVX_ERR_FUNCTION_NOT_SUPPORTED);
  Result("Mvx_DevMultiTrigSetPWMTableOnTime", MVX_ERR_FUNCTION_NOT_SUPPORTED);
  std::uint32_t table[3] = {5, 6, 7};
  ZBAS_MCMP_ForceOut(3);
  ZBAS_MCMP_SetDo(1);
  ZBAS_MCMP_PWMTimeTable(table, 3);
  EXPECT_EQ(Calls(), Lines({"Mvx_DevMutiTrigForceCmpOut(dev, u32 3)", "Mvx_DevMutiTrigSetCmpDO(dev, u32 1)",
                            "Mvx_DevMultiTrigSetPWMTableOnTime(dev, u32[] 5, u32 3)"}));
  EXPECT_EQ(ErrorWord(0), 0u);
  EXPECT_EQ(SystemWord(), 0u);
  EXPECT_EQ(zeb::LastMessage(), "Success.");
}

TEST_F(CardStatementTest, EmergencyInputIsSetOncePerRunOfOneCard) {
  // Neighbouring axes of one card share a call: 0 and 1 form one run and 4 another, so two calls
  // go out. With 0, 4, 1 below, the first card comes up in two separate runs and is set twice,
  // giving three calls.
  Base({0, 1, 4});
  ZBAS_SetEmgLogic(1);
  EXPECT_EQ(Calls(), Lines({"Mvx_SetProperty(dev, u32 220, i32 1, u32 4)", "Mvx_SetProperty(dev@b1, u32 220, i32 1, u32 4)"}));
  Base({0, 4, 1});
  ZBAS_SetEmgFilter(30);
  EXPECT_EQ(Calls(), Lines({"Mvx_SetProperty(dev, u32 222, i32 30, u32 4)", "Mvx_SetProperty(dev@b1, u32 222, i32 30, u32 4)",
                            "Mvx_SetProperty(dev, u32 222, i32 30, u32 4)"}));
  EXPECT_EQ(Field<std::uint32_t>(0, 0), 1u);
  EXPECT_EQ(Field<std::uint32_t>(1, 4), 30u);
  Base({4});
  EXPECT_EQ(ZBAS_GetEmgFilter(), 30u);
  EXPECT_EQ(ZBAS_GetEmgLogic(), 1u);
  EXPECT_TRUE(Calls().empty());  // the getters ask no card

  Base({0, 4});
  Result("Mvx_SetProperty", MVX_ERR_FUNCTION_NOT_SUPPORTED);
  ZBAS_SetEmgLogic(0);
  EXPECT_EQ(Calls().size(), 1u);  // the first refusal ends it
  // The second card was not asked, but its axis 4 gets the error as well. The refused property
  // number is kept with the device, and the cached logic stays 1.
  EXPECT_EQ(ErrorWord(0), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(ErrorWord(4), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(zeb::GetAxisDevice(0)->failed_property_id, 220u);
  EXPECT_EQ(Field<std::uint32_t>(0, 0), 1u);
}

TEST_F(CardStatementTest, AxisMailboxWriteReturnsTheCodeUnrecorded) {
  EXPECT_EQ(zeb::WriteAxisMailbox(2, 1750, 1), 0u);
  EXPECT_EQ(Calls(), Lines({"Mvx_DevWriteMailBox(ax2, u16 1750, u32 0, u32 1, u32[] 1)"}));
  Result("Mvx_DevWriteMailBox", MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(zeb::WriteAxisMailbox(2, 1748, 0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(ErrorWord(2), 0u);
  // An unknown axis returns 0 just as a successful write does; the system word is what tells them
  // apart.
  EXPECT_EQ(zeb::WriteAxisMailbox(9, 1748, 0), 0u);
  EXPECT_EQ(SystemWord(), ZEB_ERR_AXIS_INDEX);
}

}  // namespace
