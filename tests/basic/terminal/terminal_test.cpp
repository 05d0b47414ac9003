// The terminal's argument parsers, reply formats and keyword table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basic/terminal/terminal_args.h"
#include "basic/terminal/terminal_keywords.h"
#include "tests/basic/terminal/keyword_table.h"

namespace {

using zeb::TerminalReply;
using zeb::TerminalValue;

// Cuts at every single space and does not merge runs, so "A  B" gives three tokens with an empty
// one in the middle, and an empty string gives one empty token. The parsers under test receive the
// keyword as the first token.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    // Only the space character separates. A tab stays inside its token, and quotes have no effect,
    // so a quoted text with a space in it would be cut in two.
    if (c == ' ') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last token has no space after it to trigger the push in the loop. This push is
  // unconditional, so the result holds at least one element and a trailing space yields an empty
  // last token.
  out.push_back(cur);
  return out;
}

// Covers the optional axis prefix between the keyword and the values. AX 0 is accepted and AX 32
// refused, while CYL reaches 1023 and refuses 1024. The prefix word must be upper case, stand
// apart from its number, and directly follow the keyword: "VL 1 AX 2" fails because a value comes
// first.
TEST(TerminalArgs, PrefixCases) {
  struct Case {
    const char* line;
    bool ok;
    // Compared only for accepted lines; in refused rows it is a filler. For a bare "VL" the
    // expected 0xFFFF is the caller's own preset, which means that a line without a prefix leaves
    // the target alone.
    std::uint16_t target;
  };
  const Case cases[] = {
      {"VL", true, 0xFFFF},       {"VL AX 0 100", true, 0},   {"VL AX", false, 0xFFFF},
      {"VL AX 32", false, 0xFFFF}, {"VL CYL 32", true, 32},   {"VL CYL 1023", true, 1023},
      {"VL CYL 1024", false, 0xFFFF}, {"VL AX -1", false, 0xFFFF}, {"VL AX0", false, 0xFFFF},
      {"VL AX 1.5", false, 0xFFFF}, {"VL 1 AX 2", false, 0xFFFF}, {"VL ax 1", false, 0xFFFF},
  };
  for (const Case& c : cases) {
    // Set afresh for each case so that a target parsed from one line cannot make the next one
    // pass. 0xFFFF lies above the highest accepted prefix number, 1023, so it cannot be mistaken
    // for a parsed axis.
    std::uint16_t target = 0xFFFF;
    // The preset -7.0 occurs in none of the lines, so a slot that still holds it was not written
    // by the parser.
    std::vector<double> slots(32, -7.0);
    EXPECT_EQ(zeb::ParseDoubleArgs(Split(c.line), target, slots), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(target, c.target) << c.line;
    }
  }
  std::uint16_t target = 0xFFFF;
  std::vector<double> slots(32, -7.0);
  // Of the four tokens, "VL" is the keyword and "AX 0" the prefix, which leaves "100" as the only
  // value. It must land in slot 0, so the prefix tokens take up no slots. The assertion ends the
  // test on a refusal, before the slots are looked at.
  ASSERT_TRUE(zeb::ParseDoubleArgs(Split("VL AX 0 100"), target, slots));
  EXPECT_EQ(slots[0], 100.0);
  EXPECT_EQ(slots[1], -7.0);  // unfilled slots keep their preset
}

// Runs each token through both the 16-bit and the 32-bit parser, since the two must differ only in
// range. 32768 is refused by the first and accepted by the second; 2147483648 is refused by both.
// Out-of-range input fails the line instead of wrapping or being clamped.
TEST(TerminalArgs, IntegerConversions) {
  struct Case {
    const char* token;
    // Kept apart from ok32 because a token can fit 32 bits and not 16. No row has ok16 set with
    // ok32 clear, as each 16-bit value also fits 32 bits.
    bool ok16;
    bool ok32;
    // Shared by both parsers and read only where the matching flag is set, so the 0 in fully
    // refused rows is a filler. The row for "0" is the one where 0 is a real result.
    std::int32_t value;
  };
  const Case cases[] = {
      {"+5", true, true, 5},          {"-5", true, true, -5},        {"0", true, true, 0},
      {"32767", true, true, 32767},   {"-32768", true, true, -32768}, {"32768", false, true, 32768},
      {"-32769", false, true, -32769}, {"2147483647", false, true, 2147483647},
      {"2147483648", false, false, 0}, {"-2147483648", false, true, std::numeric_limits<std::int32_t>::min()},
      {"5.0", false, false, 0},       {"1E3", false, false, 0},      {"0x10", false, false, 0},
      {"-", false, false, 0},         {"+", false, false, 0},        {"", false, false, 0},
      {"5\t", false, false, 0},       {"\t5", false, false, 0},      {"five", false, false, 0},
  };
  for (const Case& c : cases) {
    // Built directly instead of through Split, so the token reaches the parser exactly as written,
    // including the empty one and those with a tab. "K" fills the keyword position, which the
    // argument parsers do not check against the keyword table.
    const std::vector<std::string> tokens{"K", c.token};
    std::uint16_t target = 0xFFFF;
    std::int16_t s16[32];
    std::int32_t s32[32];
    // The whole token must be a decimal integer with an optional sign. "5.0" and "1E3" are refused
    // although their values are whole, "0x10" because hex is not read, and a lone sign because it
    // has no digits. A tab on either side is not trimmed.
    EXPECT_EQ(zeb::ParseShortArgs(tokens, target, s16), c.ok16) << c.token;
    EXPECT_EQ(zeb::ParseIntArgs(tokens, target, s32), c.ok32) << c.token;
    if (c.ok16) {
      // The int16_t is widened for the comparison with the int32_t, so a negative value such as
      // -32768 keeps its sign and compares correctly.
      EXPECT_EQ(s16[0], c.value) << c.token;
    }
    if (c.ok32) {
      EXPECT_EQ(s32[0], c.value) << c.token;
    }
  }
}

// Real numbers may omit the digits on one side of the point, carry a sign or an exponent, or spell
// out infinity. The token must be used up completely: "1E", "5-" and "1.5.2" begin with a valid
// number and are still refused, as is hex such as "0X10".
TEST(TerminalArgs, DoubleConversions) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* token;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"1E3", true, 1000.0}, {"+7", true, 7.0},   {"-2.5", true, -2.5},   {".5", true, 0.5},
      {"5.", true, 5.0},     {"1E-2", true, 0.01}, {"INF", true, inf},    {"-INFINITY", true, -inf},
      {"1E", false, 0},      {"1E+", false, 0},    {"5-", false, 0},      {"1.5.2", false, 0},
      {"", false, 0},        {" 1", false, 0},     {"AX", false, 0},      {"0X10", false, 0},
  };
  for (const Case& c : cases) {
    // Going round Split matters for " 1": Split would cut it into an empty token and "1", and the
    // leading space would no longer be what is tested.
    const std::vector<std::string> tokens{"K", c.token};
    std::uint16_t target = 0xFFFF;
    double slots[32];
    EXPECT_EQ(zeb::ParseDoubleArgs(tokens, target, slots), c.ok) << c.token;
    if (c.ok) {
      // An exact comparison, with no tolerance: "1E-2" must give the same double as the literal
      // 0.01. It also works for the infinities, which compare equal to themselves.
      EXPECT_EQ(slots[0], c.value) << c.token;
    }
  }
  // NaN has its own loop because it is unequal to everything, itself included, so the equality
  // check above would fail even on a correct parse. The spellings show that letter case and a
  // leading minus do not matter here.
  for (const char* nan : {"NAN", "nan", "-NaN"}) {
    const std::vector<std::string> tokens{"K", nan};
    std::uint16_t target = 0xFFFF;
    double slots[32];
    // Asserted, not just expected, because slots has no preset and holds a meaningful value only
    // after a successful parse.
    ASSERT_TRUE(zeb::ParseDoubleArgs(tokens, target, slots)) << nan;
    EXPECT_TRUE(std::isnan(slots[0])) << nan;
  }
}

// Text arguments are stored as they come, and the limit of 32 values is checked on the real-number
// parser. The limit counts values, not tokens, which the last step shows by adding a prefix to a
// full line.
TEST(TerminalArgs, TextsAndTheSlotBound) {
  std::uint16_t target = 0xFFFF;
  std::string texts[32];
  ASSERT_TRUE(zeb::ParseStringArgs(Split("RUN_TASK \"TASK1\" X"), target, texts));
  // The quotes belong to the stored text; the parser does not strip them, so a consumer that wants
  // the bare name has to do it.
  EXPECT_EQ(texts[0], "\"TASK1\"");
  EXPECT_EQ(texts[1], "X");
  // "TASK1" and "X" are plain texts and no axis prefix, so the target keeps its preset, just as
  // for the numeric parsers.
  EXPECT_EQ(target, 0xFFFF);

  // 32 values fit their slots, a 33rd refuses the line.
  std::vector<std::string> tokens{"MOVE"};
  // Each value equals its slot index, so finding 31.0 in slot 31 proves both that the last slot is
  // filled and that the order is kept.
  for (int i = 0; i < 32; ++i) tokens.push_back(std::to_string(i));
  double slots[32];
  EXPECT_TRUE(zeb::ParseDoubleArgs(tokens, target, slots));
  EXPECT_EQ(slots[31], 31.0);
  // Now the keyword is followed by 33 values, one more than there are slots. The parser must
  // return false instead of dropping the surplus value.
  tokens.push_back("32");
  EXPECT_FALSE(zeb::ParseDoubleArgs(tokens, target, slots));
  // Puts the prefix right behind the keyword, the only place where it is recognised. The pop_back
  // that follows removes the "32" from the end, leaving 35 tokens: keyword, two for the prefix,
  // and 32 values. The line is accepted, so the prefix does not count towards the limit.
  tokens.insert(tokens.begin() + 1, {"AX", "0"});
  tokens.pop_back();
  EXPECT_TRUE(zeb::ParseDoubleArgs(tokens, target, slots));
}

// Fixes the exact text of replies, since whoever reads them parses characters and not numbers. A
// change in digits, exponent form or letter case would show here.
TEST(TerminalArgs, ReplyFormats) {
  const std::pair<double, const char*> doubles[] = {
      {100.0, "100"}, {0.5, "0.5"},     {1e6, "1e+06"},       {123456.0, "123456"}, {1234567.0, "1.23457e+06"},
      {0.0001, "0.0001"}, {0.00001, "1e-05"}, {-2.25, "-2.25"}, {1.0 / 3.0, "0.333333"}, {1e100, "1e+100"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  // Six significant digits with trailing zeros dropped, as printf's %g does. 123456 still prints
  // in full, while 1234567 needs a seventh digit and becomes 1.23457e+06. Small values switch to
  // an exponent between 0.0001 and 0.00001. Digits beyond the sixth are lost, so a reply need not
  // read back as the same double.
  for (const auto& [v, text] : doubles) EXPECT_EQ(zeb::FormatDouble(v), text) << v;
  EXPECT_EQ(zeb::FormatUShort(65535), "65535");
  // -1 converted to uint32_t wraps to 4294967295, the top of the range. The reply must show that
  // unsigned value and no minus sign.
  EXPECT_EQ(zeb::FormatULong(static_cast<std::uint32_t>(-1)), "4294967295");
  EXPECT_EQ(zeb::FormatULong(1), "1");
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the literal with a
  // minus in front would not have type int.
  EXPECT_EQ(zeb::FormatLong(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(zeb::FormatLong(12345678), "12345678");
  EXPECT_EQ(zeb::FormatHex(0), "0");
  EXPECT_EQ(zeb::FormatHex(255), "ff");
  // Hex replies are lower case, with no 0x prefix and no zero padding, as 0 giving "0" also shows.
  // This value has its top bit set and must not be treated as negative.
  EXPECT_EQ(zeb::FormatHex(0xB000000Bu), "b000000b");
  // Only the letters a to z change. Digits and punctuation stay, and so does the byte 0xE9, which
  // lies outside ASCII and must not be altered by a locale.
  EXPECT_EQ(zeb::UpperAscii("vl ax(0)=100 \xe9"), "VL AX(0)=100 \xe9");
}


// Proves that the keyword table covers its number range without gaps or repeats. 0 to 252 are 253
// numbers; the excluded ones are 20 (11 to 30), 5 (187 to 191) and 2 (223 and 224), together 27.
// That leaves 226, so 226 distinct numbers inside the range and outside the exclusions must be all
// of them. Adding a word means changing these figures together.
TEST(TerminalKeywords, TableHoldsItsNumbers) {
  zebterminaltest::KeywordTable k;
  const zeb::TerminalKeywordMap& m = *k.map;
  EXPECT_EQ(m.size(), 226u);
  std::set<std::int32_t> numbers;
  for (const auto& [keyword, word] : m) {
    // insert reports false in second when the number is already in the set, so two keywords
    // sharing a number fail here with the name of the later one.
    EXPECT_TRUE(numbers.insert(word.number).second) << keyword;
    EXPECT_GE(word.number, 0);
    EXPECT_LE(word.number, 252);
    const bool excluded = (word.number >= 11 && word.number <= 30) || (word.number >= 187 && word.number <= 191) ||
                          word.number == 223 || word.number == 224;
    EXPECT_FALSE(excluded) << keyword << " " << word.number;
  }
  EXPECT_EQ(numbers.size(), 226u);
  // The range checks would still pass if two keywords swapped numbers. These pairs tie names to
  // numbers, many of them right beside a gap, such as 10 and 31, 186 and 192, or 222 and 225.
  const std::pair<const char*, std::int32_t> spots[] = {
      {"BASE", 0},    {"STOPEMG", 10},    {"ADDMOVE", 31}, {"WAIT", 56},     {"DOUT", 178},      {"CW", 181},
      {"DONE", 183},  {"STOP_ALL", 186},  {"MODULO", 192}, {"CYL_BASE", 193}, {"PATHLINKSTOP", 205},
      {"GANTRY", 210}, {"EMG_LOGIC", 212}, {"DIN", 213},   {"CYL_STATUS", 222}, {"DSPEED", 225},
      {"MIO.RDY", 226}, {"MIO.INP", 239}, {"MIO.CAMDO", 245}, {"MIO", 246}, {"SEMG_SET", 247}, {"SINP_SET", 252},
  };
  for (const auto& [keyword, number] : spots) {
    const auto it = m.find(keyword);
    // Ends the test if the keyword is absent, because the next line dereferences the iterator.
    ASSERT_NE(it, m.end()) << keyword;
    EXPECT_EQ(it->second.number, number) << keyword;
  }
  // Lookup is exact: no case folding, no prefix match, and no removal of a leading question mark.
  // "MIO." is absent although "MIO" and "MIO.RDY" are both keywords, so a caller must normalise
  // its text before searching.
  for (const char* missing : {"vl", "V", "VLX", "MIO.", "?VL", "", "MIO RDY"}) EXPECT_EQ(m.count(missing), 0u) << missing;
  EXPECT_EQ(m.at("RUN_TASK").value, TerminalValue::kText);
  EXPECT_EQ(m.at("RUN_ERROR").reply, TerminalReply::kHex);
  EXPECT_EQ(m.at("MIO.EMG").reply, TerminalReply::kBit);
  EXPECT_EQ(m.at("TABLE").value, TerminalValue::kI16);
}

// The parameter words against the axis parameter table: number, value kind,
// reply and the row's statements.
TEST(TerminalKeywords, ParameterWordsFollowTheCacheTable) {
  // One row per parameter word. The value kind describes what is parsed when setting and the reply
  // how it is printed, and the two can differ: most integer words take kI32 but answer kU32. SNEL,
  // SPEL, CAMDO_LPOS and CAMDO_HPOS answer kI32, so their negative values stay readable.
  struct Expected {
    std::int32_t number;
    const char* keyword;
    TerminalValue value;
    TerminalReply reply;
    // The getter and setter names are compared for rows that own their table entry. For DPOS, MPOS
    // and CMP_WIDTHEX the loop moves on before reaching them, so an edit to those names goes
    // unnoticed by this test.
    const char* getter;
    const char* setter;
  };
  const Expected expected[] = {
    {57, "VL", TerminalValue::kF64, TerminalReply::kF64, "GetStartSpeed", "SetStartSpeed"},
    {58, "VH", TerminalValue::kF64, TerminalReply::kF64, "GetSpeed", "SetSpeed"},
    {59, "ACC", TerminalValue::kF64, TerminalReply::kF64, "GetAcc", "SetAcc"},
    {60, "DEC", TerminalValue::kF64, TerminalReply::kF64, "GetDec", "SetDec"},
    {61, "JK", TerminalValue::kF64, TerminalReply::kF64, "GetJerk", "SetJerk"},
    {62, "HOME_MODE", TerminalValue::kI16, TerminalReply::kU16, "GetHomeMode", "SetHomeMode"},
    {63, "DPOS", TerminalValue::kF64, TerminalReply::kF64, "GetCmdPosition", "SetCmdPosition"},
    {64, "MPOS", TerminalValue::kF64, TerminalReply::kF64, "GetActualPosition", "SetActualPosition"},
    {65, "HOME_VL", TerminalValue::kF64, TerminalReply::kF64, "GetHomeStartSpeed", "SetHomeStartSpeed"},
    {66, "HOME_VH", TerminalValue::kF64, TerminalReply::kF64, "GetHomeSpeed", "SetHomeSpeed"},
    {67, "HOME_ACC", TerminalValue::kF64, TerminalReply::kF64, "GetHomeAcc", "SetHomeAcc"},
    {68, "HOME_DEC", TerminalValue::kF64, TerminalReply::kF64, "GetHomeDec", "SetHomeDec"},
    {69, "HOME_JK", TerminalValue::kF64, TerminalReply::kF64, "GetHomeJerk", "SetHomeJerk"},
    {70, "HOME_CROSS", TerminalValue::kF64, TerminalReply::kF64, "GetHomeCrossDistance", "SetHomeCrossDistance"},
    {71, "UNIT_NUM", TerminalValue::kI32, TerminalReply::kU32, "GetPPU", "SetPPU"},
    {72, "MAXVEL", TerminalValue::kF64, TerminalReply::kF64, "GetMaxVel", "SetMaxVel"},
    {73, "MAXACC", TerminalValue::kF64, TerminalReply::kF64, "GetMaxAcc", "SetMaxAcc"},
    {74, "MAXDEC", TerminalValue::kF64, TerminalReply::kF64, "GetMaxDec", "SetMaxDec"},
    {75, "PIN_MODE", TerminalValue::kI32, TerminalReply::kU32, "GetPulseInMode", "SetPulseInMode"},
    {76, "PIN_LOGIC", TerminalValue::kI32, TerminalReply::kU32, "GetPulseInLogic", "SetPulseInLogic"},
    {77, "POUT_MODE", TerminalValue::kI32, TerminalReply::kU32, "GetPulseOutMode", "SetPulseOutMode"},
    {78, "ALM_EN", TerminalValue::kI32, TerminalReply::kU32, "GetAlmEnable", "SetAlmEnable"},
    {79, "ALM_LOGIC", TerminalValue::kI32, TerminalReply::kU32, "GetAlmLogic", "SetAlmLogic"},
    {80, "ALM_MODE", TerminalValue::kI32, TerminalReply::kU32, "GetAlmReact", "SetAlmReact"},
    {81, "INP_EN", TerminalValue::kI32, TerminalReply::kU32, "GetInpEnable", "SetInpEnable"},
    {82, "INP_LOGIC", TerminalValue::kI32, TerminalReply::kU32, "GetInpLogic", "SetInpLogic"},
    {83, "ERC_LOGIC", TerminalValue::kI32, TerminalReply::kU32, "GetErcLogic", "SetErcLogic"},
    {84, "ERC_EN", TerminalValue::kI32, TerminalReply::kU32, "GetErcEnableMode", "SetErcEnableMode"},
    {85, "EL_EN", TerminalValue::kI32, TerminalReply::kU32, "GetElEnable", "SetElEnable"},
    {86, "EL_LOGIC", TerminalValue::kI32, TerminalReply::kU32, "GetElLogic", "SetElLogic"},
    {87, "EL_MODE", TerminalValue::kI32, TerminalReply::kU32, "GetElReact", "SetElReact"},
    {88, "SNEL_EN", TerminalValue::kI32, TerminalReply::kU32, "GetSwMelEnable", "SetSwMelEnable"},
    {89, "SNEL_MODE", TerminalValue::kI32, TerminalReply::kU32, "GetSwMelReact", "SetSwMelReact"},
    {90, "SNEL", TerminalValue::kI32, TerminalReply::kI32, "GetSwMelValue", "SetSwMelValue"},
    {91, "SPEL_EN", TerminalValue::kI32, TerminalReply::kU32, "GetSwPelEnable", "SetSwPelEnable"},
    {92, "SPEL_MODE", TerminalValue::kI32, TerminalReply::kU32, "GetSwPelReact", "SetSwPelReact"},
    {93, "SPEL", TerminalValue::kI32, TerminalReply::kI32, "GetSwPelValue", "SetSwPelValue"},
    {94, "ORG_LOGIC", TerminalValue::kI32, TerminalReply::kU32, "GetOrgLogic", "SetOrgLogic"},
    {95, "EZ_LOGIC", TerminalValue::kI32, TerminalReply::kU32, "GetEzLogic", "SetEzLogic"},
    {96, "BACKLASH_EN", TerminalValue::kI32, TerminalReply::kU32, "GetBacklashEnable", "SetBacklashEnable"},
    {97, "BACKLASH_PULSE", TerminalValue::kI32, TerminalReply::kU32, "GetBacklashPulses", "SetBacklashPulses"},
    {98, "LTC_LOGIC", TerminalValue::kI32, TerminalReply::kU32, "GetLatchLogic", "SetLatchLogic"},
    {99, "LTC_EN", TerminalValue::kI32, TerminalReply::kU32, "GetLatchEnable", "SetLatchEnable"},
    {100, "HOME_RESET", TerminalValue::kI32, TerminalReply::kU32, "GetHomeResetEnable", "SetHomeResetEnable"},
    {101, "CMP_SRC", TerminalValue::kI32, TerminalReply::kU32, "GetCmpSrc", "SetCmpSrc"},
    {102, "CMP_METHOD", TerminalValue::kI32, TerminalReply::kU32, "GetCmpMethod", "SetCmpMethod"},
    {103, "CMP_MODE", TerminalValue::kI32, TerminalReply::kU32, "GetCmpPulseMode", "SetCmpPulseMode"},
    {104, "CMP_LOGIC", TerminalValue::kI32, TerminalReply::kU32, "GetCmpPulseLogic", "SetCmpPulseLogic"},
    {105, "CMP_WIDTH", TerminalValue::kI32, TerminalReply::kU32, "GetCmpPulseWidth", "SetCmpPulseWidth"},
    {106, "CMP_EN", TerminalValue::kI32, TerminalReply::kU32, "GetCmpEnable", "SetCmpEnable"},
    {107, "DO_EN", TerminalValue::kI32, TerminalReply::kU32, "GetGenDoEnable", "SetGenDoEnable"},
    {108, "EXT_SRC", TerminalValue::kI32, TerminalReply::kU32, "GetExtMasterSrc", "SetExtMasterSrc"},
    {109, "EXT_EN", TerminalValue::kI32, TerminalReply::kU32, "GetExtSelEnable", "SetExtSelEnable"},
    {110, "EXT_PULSE", TerminalValue::kI32, TerminalReply::kU32, "GetExtPulseNum", "SetExtPulseNum"},
    {111, "EXT_MODE", TerminalValue::kI32, TerminalReply::kU32, "GetExtPulseInMode", "SetExtPulseInMode"},
    {112, "EXT_PRESET", TerminalValue::kI32, TerminalReply::kU32, "GetExtPresetNum", "SetExtPresetNum"},
    {113, "CAMDO_EN", TerminalValue::kI32, TerminalReply::kU32, "GetCamDOEnable", "SetCamDOEnable"},
    {114, "CAMDO_LPOS", TerminalValue::kI32, TerminalReply::kI32, "GetCamDOLoLimit", "SetCamDOLoLimit"},
    {115, "CAMDO_HPOS", TerminalValue::kI32, TerminalReply::kI32, "GetCamDOHiLimit", "SetCamDOHiLimit"},
    {116, "CAMDO_SRC", TerminalValue::kI32, TerminalReply::kU32, "GetCamDOCmpSrc", "SetCamDOCmpSrc"},
    {117, "CAMDO_LOGIC", TerminalValue::kI32, TerminalReply::kU32, "GetCamDOLogic", "SetCamDOLogic"},
    {118, "MODRAG", TerminalValue::kI32, TerminalReply::kU32, "GetModuleRange", "SetModuleRange"},
    {119, "BACKLASH_VEL", TerminalValue::kI32, TerminalReply::kU32, "GetBacklashVel", "SetBacklashVel"},
    {120, "PIN_MAXFREQ", TerminalValue::kI32, TerminalReply::kU32, "GetPulseInMaxFreq", "SetPulseInMaxFreq"},
    {121, "STA_SRC", TerminalValue::kI32, TerminalReply::kU32, "GetSimStartSource", "SetSimStartSource"},
    {122, "ORG_MODE", TerminalValue::kI32, TerminalReply::kU32, "GetOrgReact", "SetOrgReact"},
    {123, "IN1STOP_MODE", TerminalValue::kI32, TerminalReply::kU32, "GetIN1StopReact", "SetIN1StopReact"},
    {124, "IN1STOP_LOGIC", TerminalValue::kI32, TerminalReply::kU32, "GetIN1StopLogic", "SetIN1StopLogic"},
    {125, "IN1STOP_EN", TerminalValue::kI32, TerminalReply::kU32, "GetIN1StopEnable", "SetIN1StopEnable"},
    {126, "IN1STOP_EDGE", TerminalValue::kI32, TerminalReply::kU32, "GetIN1StopEdge", "SetIN1StopEdge"},
    {127, "IN1STOP_OFFSET", TerminalValue::kF64, TerminalReply::kF64, "GetIN1Offset", "SetIN1Offset"},
    {128, "IN2STOP_MODE", TerminalValue::kI32, TerminalReply::kU32, "GetIN2StopReact", "SetIN2StopReact"},
    {129, "IN2STOP_LOGIC", TerminalValue::kI32, TerminalReply::kU32, "GetIN2StopLogic", "SetIN2StopLogic"},
    {130, "IN2STOP_EN", TerminalValue::kI32, TerminalReply::kU32, "GetIN2StopEnable", "SetIN2StopEnable"},
    {131, "IN2STOP_EDGE", TerminalValue::kI32, TerminalReply::kU32, "GetIN2StopEdge", "SetIN2StopEdge"},
    {132, "IN2STOP_OFFSET", TerminalValue::kF64, TerminalReply::kF64, "GetIN2Offset", "SetIN2Offset"},
    {133, "IN4STOP_MODE", TerminalValue::kI32, TerminalReply::kU32, "GetIN4StopReact", "SetIN4StopReact"},
    {134, "IN4STOP_LOGIC", TerminalValue::kI32, TerminalReply::kU32, "GetIN4StopLogic", "SetIN4StopLogic"},
    {135, "IN4STOP_EN", TerminalValue::kI32, TerminalReply::kU32, "GetIN4StopEnable", "SetIN4StopEnable"},
    {136, "IN4STOP_EDGE", TerminalValue::kI32, TerminalReply::kU32, "GetIN4StopEdge", "SetIN4StopEdge"},
    {137, "IN4STOP_OFFSET", TerminalValue::kF64, TerminalReply::kF64, "GetIN4Offset", "SetIN4Offset"},
    {138, "IN5STOP_MODE", TerminalValue::kI32, TerminalReply::kU32, "GetIN5StopReact", "SetIN5StopReact"},
    {139, "IN5STOP_LOGIC", TerminalValue::kI32, TerminalReply::kU32, "GetIN5StopLogic", "SetIN5StopLogic"},
    {140, "IN5STOP_EN", TerminalValue::kI32, TerminalReply::kU32, "GetIN5StopEnable", "SetIN5StopEnable"},
    {141, "IN5STOP_EDGE", TerminalValue::kI32, TerminalReply::kU32, "GetIN5StopEdge", "SetIN5StopEdge"},
    {142, "IN5STOP_OFFSET", TerminalValue::kF64, TerminalReply::kF64, "GetIN5Offset", "SetIN5Offset"},
    {143, "LBUF_EN", TerminalValue::kI32, TerminalReply::kU32, "GetLatchBufEnable", "SetLatchBufEnable"},
    {144, "LBUF_DIST", TerminalValue::kI32, TerminalReply::kU32, "GetLatchBufMinDist", "SetLatchBufMinDist"},
    {145, "LBUF_EVENT", TerminalValue::kI32, TerminalReply::kU32, "GetLatchBufEventNum", "SetLatchBufEventNum"},
    {146, "LBUF_SRC", TerminalValue::kI32, TerminalReply::kU32, "GetLatchBufSource", "SetLatchBufSource"},
    {147, "LBUF_ID", TerminalValue::kI32, TerminalReply::kU32, "GetLatchBufAxisID", "SetLatchBufAxisID"},
    {148, "LTC_EDGE", TerminalValue::kI32, TerminalReply::kU32, "GetLatchBufEdge", "SetLatchBufEdge"},
    {149, "HOME_OFFSETDIST", TerminalValue::kF64, TerminalReply::kF64, "GetHomeOffsetDistance", "SetHomeOffsetDistance"},
    {150, "HOME_OFFSETVEL", TerminalValue::kF64, TerminalReply::kF64, "GetHomeOffsetVel", "SetHomeOffsetVel"},
    {151, "UNIT_DENOM", TerminalValue::kI32, TerminalReply::kU32, "GetPPUDenominator", "SetPPUDenominator"},
    {152, "PEL_TOL_EN", TerminalValue::kI32, TerminalReply::kU32, "GetPelToleranceEnable", "SetPelToleranceEnable"},
    {153, "PEL_TOL", TerminalValue::kI32, TerminalReply::kU32, "GetPelToleranceValue", "SetPelToleranceValue"},
    {154, "SPEL_TOL_EN", TerminalValue::kI32, TerminalReply::kU32, "GetSwPelToleranceEnable", "SetSwPelToleranceEnable"},
    {155, "SPEL_TOL", TerminalValue::kI32, TerminalReply::kU32, "GetSwPelToleranceValue", "SetSwPelToleranceValue"},
    {156, "NEL_TOL_EN", TerminalValue::kI32, TerminalReply::kU32, "GetMelToleranceEnable", "SetMelToleranceEnable"},
    {157, "NEL_TOL", TerminalValue::kI32, TerminalReply::kU32, "GetMelToleranceValue", "SetMelToleranceValue"},
    {158, "SNEL_TOL_EN", TerminalValue::kI32, TerminalReply::kU32, "GetSwMelToleranceEnable", "SetSwMelToleranceEnable"},
    {159, "SNEL_TOL", TerminalValue::kI32, TerminalReply::kU32, "GetSwMelToleranceValue", "SetSwMelToleranceValue"},
    {160, "CMP_WIDTHEX", TerminalValue::kI32, TerminalReply::kU32, "GetCmpPulseWidthEx", "SetCmpPulseWidthEx"},
    {161, "ALM_FILTER", TerminalValue::kI32, TerminalReply::kU32, "GetALMFilterTime", "SetALMFilterTime"},
    {162, "PEL_FILTER", TerminalValue::kI32, TerminalReply::kU32, "GetLMTPFilterTime", "SetLMTPFilterTime"},
    {163, "NEL_FILTER", TerminalValue::kI32, TerminalReply::kU32, "GetLMTNFilterTime", "SetLMTNFilterTime"},
    {164, "ORG_FILTER", TerminalValue::kI32, TerminalReply::kU32, "GetORGFilterTime", "SetORGFilterTime"},
    {165, "IN1_FILTER", TerminalValue::kI32, TerminalReply::kU32, "GetIN1FilterTime", "SetIN1FilterTime"},
    {166, "IN2_FILTER", TerminalValue::kI32, TerminalReply::kU32, "GetIN2FilterTime", "SetIN2FilterTime"},
    {167, "IN4_FILTER", TerminalValue::kI32, TerminalReply::kU32, "GetIN4FilterTime", "SetIN4FilterTime"},
    {168, "IN5_FILTER", TerminalValue::kI32, TerminalReply::kU32, "GetIN5FilterTime", "SetIN5FilterTime"},
    {169, "POUT_REVERSE", TerminalValue::kI32, TerminalReply::kU32, "GetPulseOutReverse", "SetPulseOutReverse"},
    {170, "INSTOP_DEC", TerminalValue::kF64, TerminalReply::kF64, "GetKillDec", "SetKillDec"},
    {171, "FE_LIMIT", TerminalValue::kI32, TerminalReply::kU32, "GetMaxErrorCnt", "SetMaxErrorCnt"},
    {172, "JOG_VLTIME", TerminalValue::kI32, TerminalReply::kU32, "GetJogVLTime", "SetJogVLTime"},
    {173, "JOG_VL", TerminalValue::kF64, TerminalReply::kF64, "GetJogVelLow", "SetJogVelLow"},
    {174, "JOG_VH", TerminalValue::kF64, TerminalReply::kF64, "GetJogVelHigh", "SetJogVelHigh"},
    {175, "JOG_ACC", TerminalValue::kF64, TerminalReply::kF64, "GetJogAcc", "SetJogAcc"},
    {176, "JOG_DEC", TerminalValue::kF64, TerminalReply::kF64, "GetJogDec", "SetJogDec"},
    {177, "JOG_JK", TerminalValue::kF64, TerminalReply::kF64, "GetJogJerk", "SetJogJerk"},
    {192, "MODULO", TerminalValue::kI32, TerminalReply::kU32, "GetModuleRange", "SetModuleRange"},
  };
  zebterminaltest::KeywordTable k;
  // 57 to 177 gives 121 rows and MODULO at 192 adds one. The check catches a row dropped from the
  // list above, which the loop over that list could not notice.
  ASSERT_EQ(std::size(expected), 122u);
  int params = 0;
  // Counts from the table's side. The loop below shows that the 122 listed words qualify as
  // parameters; this total shows that no other word does.
  for (const auto& [keyword, word] : *k.map) params += zeb::IsTerminalParamWord(word.number) ? 1 : 0;
  EXPECT_EQ(params, 122);
  for (const Expected& e : expected) {
    const auto it = k.map->find(e.keyword);
    ASSERT_NE(it, k.map->end()) << e.keyword;
    const zeb::TerminalWord& w = it->second;
    EXPECT_EQ(w.number, e.number) << e.keyword;
    EXPECT_TRUE(zeb::IsTerminalParamWord(w.number)) << e.keyword;
    EXPECT_EQ(w.value, e.value) << e.keyword;
    EXPECT_EQ(w.reply, e.reply) << e.keyword;
    const std::string kw = e.keyword;
    // These two are parameter words by number but have no row in the parameter table, so the
    // pointer must be null. Code that follows param has to test for that first.
    if (kw == "DPOS" || kw == "MPOS") {
      EXPECT_EQ(w.param, nullptr);
      continue;
    }
    ASSERT_NE(w.param, nullptr) << e.keyword;
    // CMP_WIDTHEX points to the row of CMP_WIDTH, so neither its own keyword nor its own getter
    // and setter names would match there.
    if (kw == "CMP_WIDTHEX") {
      EXPECT_STREQ(w.param->keyword, "CMP_WIDTH");
      continue;
    }
    // A row may carry a second keyword, and either may match. MODRAG and MODULO, for example, have
    // different numbers but expect the same getter and setter. keyword2 can be null, so it is
    // tested before strcmp reads it.
    EXPECT_TRUE(std::strcmp(w.param->keyword, e.keyword) == 0 ||
                (w.param->keyword2 != nullptr && std::strcmp(w.param->keyword2, e.keyword) == 0))
        << e.keyword;
    // STREQ compares the characters; a plain EXPECT_EQ on two const char pointers would compare
    // addresses.
    EXPECT_STREQ(w.param->getter, e.getter) << e.keyword;
    EXPECT_STREQ(w.param->setter, e.setter) << e.keyword;
  }
}

}  // namespace
