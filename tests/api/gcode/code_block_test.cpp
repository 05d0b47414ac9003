// The block parser: normalisation, point references, the word reader and the
// number readers, as tables of lines and the words they give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "api/gcode/gm_code_block.h"
#include "mvx/error_codes.h"
#include "tests/api/gcode/block_text.h"
#include "tests/api/gcode/point_source.h"

namespace {

using mvx::gcode::CGMCodeBlock;
using gcodetest::BlockWords;

// A row with an error code leaves words null, because the block is not compared then.
struct LineCase {
  std::uint32_t axes;
  bool robot;
  const char* line;
  MvxErrorCode rc;
  const char* words;  // the block after the parse when rc is 0
};

std::string Show(const LineCase& c) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "line \"%s\" on %u axes%s", c.line, c.axes, c.robot ? " (robot)" : "");
  return buf;
}

void RunLines(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    // Each row gets its own block, so no values carry over from the row before. It has no point
    // table, so a line in these tables must not need a point reference.
    CGMCodeBlock b(c.axes);
    b.SetRobotMode(c.robot);
    const MvxErrorCode rc = b.Parse(c.line);
    EXPECT_EQ(rc, c.rc) << Show(c) << std::hex << " answered 0x" << rc;
    // Both codes have to be 0: the expected one guards the null words pointer, and the actual one
    // keeps a half-read block out of the comparison.
    if (c.rc == MVX_SUCCESS && rc == MVX_SUCCESS) {
      EXPECT_EQ(BlockWords(b), c.words) << Show(c);
    }
  }
}

// Blanks and control characters go, letters become upper case, and a comment is cut before bytes
// are judged: \x80 is refused in the code but accepted after a semicolon or //. A slash marks the
// block as skipped only at the very start, so N10/G1X5 has a label and no skip.
TEST(GcodeParser, NormalisationAndLineStart) {
  RunLines({
      {6, false, "G 1 X 10 ; feed move", 0, "g1=10 X0=10"},
      {6, false, "g1x10 // rest G0", 0, "g1=10 X0=10"},
      {6, false, "\tG1\rX10\n", 0, "g1=10 X0=10"},
      {6, false, "G1X1\x80", MVX_ERR_GM_INVALID_CHARACTER, nullptr},
      {6, false, "G1X1;\x80\xff", 0, "g1=10 X0=1"},
      {6, false, "G1X1//\xc3\xa9", 0, "g1=10 X0=1"},
      {6, false, "/N10G1X5", 0, "skip N10 g1=10 X0=5"},
      {6, false, "N10/G1X5", 0, "N10 g1=10 X0=5"},
      {6, false, "NX1", MVX_ERR_GM_INVALID_G_CODE, nullptr},
      {6, false, "N-5X1", MVX_ERR_GM_INVALID_G_CODE, nullptr},
      {6, false, "", 0, ""},
  });
}

// A code is stored as ten times its number in the slot of its group: G2.1 gives g1=21. A second
// code for a filled slot is refused, even the same one as in G1G1, but with G200G201 the later
// macro replaces the first.
TEST(GcodeParser, CodesAndSlots) {
  // Blanks are gone before numbers are read, so X10 E2 is 10E2, which is 1000. M3 goes to the
  // custom list, which keeps order and duplicates, while M30 and M98 have slots of their own and
  // can share a line. In M5=30 the number after the equals sign is the code, so it gives the same
  // 3031 as M30.
  RunLines({
      {6, false, "G1X10E2", 0, "g1=10 X0=1000"},
      {6, false, "G1X10 E2", 0, "g1=10 X0=1000"},
      {6, false, "G1G0X1", MVX_ERR_GM_GCODE_ALREADY_EXIST_IN_SAME_GROUP, nullptr},
      {6, false, "G90G91", MVX_ERR_GM_GCODE_ALREADY_EXIST_IN_SAME_GROUP, nullptr},
      {6, false, "G1G1", MVX_ERR_GM_GCODE_ALREADY_EXIST_IN_SAME_GROUP, nullptr},
      {6, false, "G200G201", 0, "g18=2010"},
      {6, false, "G2.1X1Y1I1J1", 0, "g1=21 X0=1 X1=1 I0=1 I1=1"},
      {6, false, "G42.1", 0, "g7=421"},
      {6, false, "G42.10", 0, "g7=421"},
      {6, false, "G0.5", MVX_ERR_GM_INVALID_G_CODE, nullptr},
      {6, false, "G1.5", MVX_ERR_GM_INVALID_G_CODE, nullptr},
      {6, false, "G-1", MVX_ERR_GM_INVALID_G_CODE, nullptr},
      {6, false, "G", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "G.5", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "G250", 0, "g18=2500"},
      {6, false, "G250.5", 0, "g18=2505"},
      {6, false, "G73X1", 0, "g1=730 X0=1"},
      {6, false, "G81G17G91G21G41G43G55G64", 0, "g1=810 g2=170 g3=910 g6=210 g7=410 g8=430 g12=550 g13=640"},
      {6, false, "M3", 0, "M[3] mark=3101"},
      {6, false, "M3M4M3", 0, "M[3,4,3] mark=3101"},
      {6, false, "M0M1", MVX_ERR_GM_GCODE_ALREADY_EXIST_IN_SAME_GROUP, nullptr},
      {6, false, "M30M98N5", 0, "g19=3031 g20=3099 Nw=5"},
      {6, false, "M97N10L3", 0, "g20=3098 Nw=10 L=3"},
      {6, false, "M5=30", 0, "g19=3031"},
      {6, false, "M5=", MVX_ERR_GM_INVALID_M_CODE, nullptr},
      {6, false, "M-1", MVX_ERR_GM_INVALID_M_CODE, nullptr},
      {6, false, "M-1=3", MVX_ERR_GM_INVALID_M_CODE, nullptr},
      {6, false, "M", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "M2147483647", 0, "M[2147483647] mark=3101"},
      {6, false, "SSPNDX1", 0, "g14=3108 X0=1"},
      {6, false, "SSVELX1", 0, "g14=3109 X0=1"},
      {6, false, "SSTAX1", 0, "g14=3110 X0=1"},
      {6, false, "SSTPX1", 0, "g14=3111 X0=1"},
      {6, false, "SSTASSTA", MVX_ERR_GM_GCODE_ALREADY_EXIST_IN_SAME_GROUP, nullptr},
      {6, false, "TINX1", 0, "g15=3113 X0=1"},
      {6, false, "TSTPX1", 0, "g15=3114 X0=1"},
      {6, false, "TSVX1Y2Z3", 0, "g15=3112 X0=1 X1=2 X2=3"},
      {6, false, "EGSTAX1P0", 0, "g16=3115 X0=1 P=0"},
      {6, false, "EGSTP", 0, "g16=3116"},
  });
}

// A missing number has two answers: S, T, E, F and O give the invalid-code error, the other words
// here the missing-number error. Two-letter words are tried before single letters, so D2DC5 gives
// D and DC.
TEST(GcodeParser, LetterWords) {
  // A repeated word such as F1F2 keeps the last value. Characters that start no word are passed
  // over: X1.2.3 reads 1.2 and drops the rest, and L2.5 stops at the point and gives 2. F.5 is
  // refused although X-.5 is accepted.
  RunLines({
      {6, false, "S100", 0, "S=100"},
      {6, false, "SX1", MVX_ERR_GM_INVALID_CODE, nullptr},
      {6, false, "T5", 0, "T=5"},
      {6, false, "TX", MVX_ERR_GM_INVALID_CODE, nullptr},
      {6, false, "E5", 0, "E=5"},
      {6, false, "E", MVX_ERR_GM_INVALID_CODE, nullptr},
      {6, false, "D2DC5", 0, "D=2 DC=5"},
      {6, false, "DCX", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "DX", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "AC100", 0, "AC=100"},
      {6, false, "ACX", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "JERK1", 0, "JERK=1"},
      {6, false, "JERKX", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "H3HF10", 0, "H=3 HF=10"},
      {6, false, "HX", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "L2.5LF5", 0, "L=2 LF=5"},
      {6, false, "LX", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "F300", 0, "F=300"},
      {6, false, "F", MVX_ERR_GM_INVALID_CODE, nullptr},
      {6, false, "F.5", MVX_ERR_GM_INVALID_CODE, nullptr},
      {6, false, "O12", 0, "O=12"},
      {6, false, "O", MVX_ERR_GM_INVALID_CODE, nullptr},
      {6, false, "G1N", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "G4P", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "Q", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "R", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "Q1R2P3", 0, "P=3 R=2 Q=1"},
      {6, false, "F1F2", 0, "F=2"},
      {6, false, "G1X1.2.3", 0, "g1=10 X0=1.2"},
      {6, false, "X-.5", 0, "X0=-0.5"},
      {6, false, "P1E2", 0, "P=100"},
      {6, false, "G1X5Q", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "$G1%X1", 0, "g1=10 X0=1"},
  });
}

// The number before an equals sign picks a further group of axes. Axis and auxiliary letters count
// six to a group, so B1= is 6 + 4 = 10 and W1= is 6 + 2 = 8; centre letters count three, so I1= is
// index 3. An index at or beyond the axis count is refused.
TEST(GcodeParser, AxisCentreAndAuxiliaryWords) {
  // In robot mode C is axis 3 and A is no axis. The number is read before the axis is tested, so A
  // alone and A7 give different codes. A negative group is refused, but Y-0.5= truncates to group
  // 0 and sets axis 1.
  RunLines({
      {6, false, "X1Y2Z3A4B5C6", 0, "X0=1 X1=2 X2=3 X3=4 X4=5 X5=6"},
      {8, false, "X1=5", 0, "X6=5"},
      {6, false, "X1=5", MVX_ERR_GM_INVALID_AXIS_VALUE_2, nullptr},
      {12, false, "B1=3", 0, "X10=3"},
      {6, false, "I1=2.5", 0, "I3=2.5"},
      {2, false, "K1", MVX_ERR_GM_INVALID_AXIS_VALUE_2, nullptr},
      {6, false, "U1V2W3", 0, "U0=1 U1=2 U2=3"},
      {6, false, "W1=4", MVX_ERR_GM_INVALID_AXIS_VALUE_2, nullptr},
      {9, false, "W1=4", 0, "U8=4"},
      {4, true, "C7", 0, "X3=7"},
      {4, true, "A7", MVX_ERR_GM_INVALID_AXIS_VALUE_2, nullptr},
      {4, true, "A", MVX_ERR_GM_INVALID_CHARACTER, nullptr},
      {6, false, "X", MVX_ERR_GM_INVALID_CHARACTER, nullptr},
      {6, false, "X=5", MVX_ERR_GM_INVALID_CHARACTER, nullptr},
      {6, false, "X1=", MVX_ERR_GM_INVALID_CODE, nullptr},
      {6, false, "X-1=5", MVX_ERR_GM_INVALID_AXIS_VALUE_2, nullptr},
      {6, false, "Y-0.5=5", 0, "X1=5"},
  });
}

// Each entry packs an axis byte, a channel byte and a 16-bit value. The axis byte is ff for plain
// IO and fe for DIO: DODIO200=1 gives fe, c8, 0001. Channel 256 would not fit its byte and is
// refused, and a wait value may reach 32767, or 7fff.
TEST(GcodeParser, OutputAndWaitLists) {
  // A list takes the rest of the line, so G1 after DOIO1=1 is an error. G311.7 is code 3117, the
  // same that DO stores in slot 17, and the two clash.
  RunLines({
      {6, false, "DOIO1=1XIO0=0", 0, "g17=3117 DO[ff010001,00000000]"},
      {6, false, "WDIDIO3=1", 0, "g17=3118 WDI[fe030001]"},
      {6, false, "DOIO9=1", MVX_ERR_INVALID_DO_PORT, nullptr},
      {6, false, "WDIIO9=1", MVX_ERR_INVALID_DI_PORT, nullptr},
      {6, false, "DODIO200=1", 0, "g17=3117 DO[fec80001]"},
      {6, false, "DODIO256=1", MVX_ERR_INVALID_DO_PORT, nullptr},
      {6, false, "WDIIO1=32767", 0, "g17=3118 WDI[ff017fff]"},
      {6, false, "WDIIO1=32768", MVX_ERR_GM_INVALID_DI_VALUE, nullptr},
      {6, false, "DOIO1=2", MVX_ERR_INVALID_DO_VALUE, nullptr},
      {6, false, "DOIO1=", MVX_ERR_INVALID_DO_VALUE, nullptr},
      {6, false, "DOIO=1", MVX_ERR_INVALID_DO_PORT, nullptr},
      {6, false, "DOIO1=1G1X5", MVX_ERR_GM_INVALID_CODE, nullptr},
      {6, false, "DOXYZ", MVX_ERR_GM_INVALID_CODE, nullptr},
      {6, false, "DOQIO1=1", MVX_ERR_INVALID_DO_PORT, nullptr},
      {6, false, "DOX1IO1=1", MVX_ERR_INVALID_DO_PORT, nullptr},
      {8, false, "DOX1IO1=1", 0, "g17=3117 DO[06010001]"},
      {6, false, "DOX-1IO1=1", MVX_ERR_GM_INVALID_AXIS_VALUE_2, nullptr},
      {4, true, "DOCIO1=1", 0, "g17=3117 DO[03010001]"},
      {4, true, "DOAIO1=1", MVX_ERR_INVALID_DO_PORT, nullptr},
      {6, false, "DO", MVX_ERR_GM_MISSING_AXIS_WORD, nullptr},
      {6, false, "WDI", MVX_ERR_GM_MISSING_AXIS_WORD, nullptr},
      {6, false, "G311.7DOIO1=1", MVX_ERR_GM_GCODE_ALREADY_EXIST_IN_SAME_GROUP, nullptr},
  });
}

// Values beyond what the words can hold: each is refused with its word's
// code, never converted out of range.
TEST(GcodeParser, OutOfRangeNumbers) {
  // The integer words clamp instead: N99999999999 gives 2147483647, and a large negative P gives
  // -2147483648. A real that overflows to infinity is refused, with the same code as a missing
  // number for words such as R, while X1E-999 underflows to an accepted 0.
  RunLines({
      {6, false, "G1E12", MVX_ERR_GM_INVALID_G_CODE, nullptr},
      {6, false, "G-1E12", MVX_ERR_GM_INVALID_G_CODE, nullptr},
      {6, false, "G1E999", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "X1E12=5", MVX_ERR_GM_INVALID_AXIS_VALUE_2, nullptr},
      {6, false, "X-1E12=5", MVX_ERR_GM_INVALID_AXIS_VALUE_2, nullptr},
      {6, false, "X1E999=5", MVX_ERR_GM_INVALID_CHARACTER, nullptr},
      {6, false, "X1=1E999", MVX_ERR_GM_INVALID_CODE, nullptr},
      {6, false, "N99999999999", 0, "N2147483647"},
      {6, false, "N-0", MVX_ERR_GM_INVALID_G_CODE, nullptr},
      {6, false, "G4P-99999999999", 0, "g0=40 P=-2147483648"},
      {6, false, "X1E999", MVX_ERR_GM_INVALID_CHARACTER, nullptr},
      {6, false, "X-1E999", MVX_ERR_GM_INVALID_CHARACTER, nullptr},
      {6, false, "X1E-999", 0, "X0=0"},
      {6, false, "F1E999", MVX_ERR_GM_INVALID_CODE, nullptr},
      {6, false, "R1E999", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "AC1E999", MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, nullptr},
      {6, false, "M1E12", 0, "M[2147483647] mark=3101"},
      {6, false, "DOIO1E99=1", MVX_ERR_INVALID_DO_PORT, nullptr},
      {6, false, "DOIO1=1E999", MVX_ERR_INVALID_DO_VALUE, nullptr},
      {6, false, "DOX99999999999IO1=1", MVX_ERR_INVALID_DO_PORT, nullptr},
      // A list that ends right after its channel has no value.
      {6, false, "DOIO1", MVX_ERR_INVALID_DO_VALUE, nullptr},
      {6, false, "WDIIO1", MVX_ERR_GM_INVALID_DI_VALUE, nullptr},
  });
}

// Point references, expanded against a small point table.
class GcodePoints : public ::testing::Test {
 protected:
  // Every test gets a fresh table. Point 1 stays unset, point 8 has eight values so that it does
  // not fit four axes, and 9998 and 9999 are the last two before the refused 10000.
  void SetUp() override {
    points.Set(2, {9, 8, 7, 6});
    points.Set(3, {1, 2, 3, 4});
    points.Set(4, {5, 6, 7, 8});
    points.Set(5, {1, 1, 1, 1});
    points.Set(6, {2, 2, 2, 2});
    points.Set(7, {10, 20, 5, 0});
    points.Set(8, {1, 2, 3, 4, 5, 6, 7, 8});
    points.Set(9998, {3, 3, 3, 3});
    points.Set(9999, {4, 4, 4, 4});
  }

  // Parses the line on a block of `axes` with the table; gives its text.
  struct Expanded {
    MvxErrorCode rc;
    std::string text;
    std::string words;
  };
  Expanded Expand(const char* line, std::uint32_t axes = 4, bool robot = false) {
    CGMCodeBlock b(axes);
    b.SetSystem(&points);
    b.SetRobotMode(robot);
    MvxErrorCode rc = b.Parse(line);
    // Text and words are taken whatever the code is, because failing rows compare the text as
    // well.
    return {rc, b.m_lineText, BlockWords(b)};
  }

  gcodetest::TablePoints points;
};

// A point reference is replaced in the line text by axis words with six decimals, and the G
// numbers before it are rewritten the same way, while F300 stays as typed. With G53 or G40 ahead
// of G1 there is no expansion, and P5 remains an ordinary word. Any axis letter beside a reference
// is refused, and the A of AC100 counts as one.
TEST_F(GcodePoints, ExpansionTable) {
  struct Case {
    const char* line;
    std::uint32_t axes;
    bool robot;
    MvxErrorCode rc;
    const char* text;  // the line text after the parse
  };
  // An arc needs a second point or an R. In G2P3P4 the first three values of point 4 become I5 J6
  // K7 and its fourth is dropped. With G10 the first P is kept as the P word and only the second
  // is a reference. For eight axes G1P8 writes all eight values, but G2P8R1 writes only four.
  const Case cases[] = {
      {"N5G90G1P7F300", 4, false, 0, "N5G90.000000G1.000000X10.000000Y20.000000Z5.000000A0.000000F300"},
      {"G2P3P4", 4, false, 0, "G2.000000X1.000000Y2.000000Z3.000000A4.000000I5.000000J6.000000K7.000000"},
      {"G2P3R10", 4, false, 0, "G2.000000X1.000000Y2.000000Z3.000000A4.000000R10.000000"},
      {"G2P3", 4, false, MVX_ERR_GM_INVALID_G_CODE, "G2P3"},
      {"G3P3R-2.5F10", 4, false, 0, "G3.000000X1.000000Y2.000000Z3.000000A4.000000R-2.500000F10"},
      {"G10P54P2", 4, false, 0, "G10P54X9.000000Y8.000000Z7.000000A6.000000"},
      {"G10P54X0", 4, false, 0, "G10P54X0"},
      {"G1G53P5", 4, false, 0, "G1.000000G53X1.000000Y1.000000Z1.000000A1.000000"},
      {"G53G1P5", 4, false, 0, "G53G1P5"},
      {"G40G1P5", 4, false, 0, "G40G1P5"},
      {"G17G91P5", 4, false, 0, "G17G91P5"},
      {"G1X0P5", 4, false, MVX_ERR_GM_P_POINT_MIXED_WITH_AXIS_WORDS, "G1X0P5"},
      {"G1P5AC100", 4, false, MVX_ERR_GM_P_POINT_MIXED_WITH_AXIS_WORDS, "G1P5AC100"},
      {"G2P3P4X1", 4, false, MVX_ERR_GM_P_POINT_MIXED_WITH_AXIS_WORDS, "G2P3P4X1"},
      {"G10P54P2X1", 4, false, MVX_ERR_GM_P_POINT_MIXED_WITH_AXIS_WORDS, "G10P54P2X1"},
      {"EGSTAX1P0", 4, false, 0, "EGSTAX1P0"},
      {"G1P", 4, false, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, "G1P"},
      {"G2P3P", 4, false, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, "G2P3P"},
      {"G2P3R", 4, false, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, "G2P3R"},
      {"G10PX", 4, false, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, "G10PX"},
      {"G10P54P", 4, false, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, "G10P54P"},
      {"GP5", 4, false, MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER, "GP5"},
      {"G-1P5", 4, false, MVX_ERR_GM_INVALID_G_CODE, "G-1P5"},
      {"G1P1", 4, false, MVX_ERR_GM_P_POINT_NOT_SET, "G1P1"},
      {"G1P8", 4, false, MVX_ERR_GM_P_POINT_LENGTH_NOT_AXIS_COUNT, "G1P8"},
      {"G1P10000", 4, false, MVX_ERR_GM_INVALID_P_POINT_ID, "G1P10000"},
      {"G1P99999999999", 4, false, MVX_ERR_GM_INVALID_P_POINT_ID, "G1P99999999999"},
      {"G1P3", 4, true, 0, "G1.000000X1.000000Y2.000000Z3.000000C4.000000"},
      {"G1P8", 8, false, 0,
       "G1.000000X1.000000Y2.000000Z3.000000A4.000000B5.000000C6.000000X1=7.000000Y1=8.000000"},
      {"G2P8R1", 8, false, 0, "G2.000000X1.000000Y2.000000Z3.000000A4.000000R1.000000"},
  };
  for (const Case& c : cases) {
    Expanded e = Expand(c.line, c.axes, c.robot);
    EXPECT_EQ(e.rc, c.rc) << c.line << std::hex << " answered 0x" << e.rc;
    // A failed expansion must leave the line as it was, with no half-written axis words.
    EXPECT_EQ(e.text, c.text) << c.line;
  }
}

// The words come from the expanded text, so the letters have to lead back to the same axes: in
// robot mode the fourth value is written as C and read into X3. G53G1P5 was not expanded and gives
// P=5 without any axis.
TEST_F(GcodePoints, ExpandedWordsParse) {
  EXPECT_EQ(Expand("N5G90G1P7F300").words, "N5 g1=10 g3=900 X0=10 X1=20 X2=5 X3=0 F=300");
  EXPECT_EQ(Expand("G2P3P4").words, "g1=20 X0=1 X1=2 X2=3 X3=4 I0=5 I1=6 I2=7");
  EXPECT_EQ(Expand("G53G1P5").words, "g0=530 g1=10 P=5");
  EXPECT_EQ(Expand("G1P3", 4, true).words, "g1=10 X0=1 X1=2 X2=3 X3=4");
  EXPECT_EQ(Expand("G1P8", 8).words, "g1=10 X0=1 X1=2 X2=3 X3=4 X4=5 X5=6 X6=7 X7=8");
  EXPECT_EQ(Expand("G10P54P2").words, "g0=100 X0=9 X1=8 X2=7 X3=6 P=54");
}

TEST_F(GcodePoints, CountingReferencesCountPerBlock) {
  CGMCodeBlock b(4), other(4);
  b.SetSystem(&points);
  other.SetSystem(&points);
  // The block counts the uses of P5++ and adds the count to the number: 5 + 0, 5 + 1, 5 + 2. The
  // other block has its own count and starts at 5.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(b.Parse("G1P5++"), MVX_SUCCESS);
  ASSERT_EQ(other.Parse("G1P5++"), MVX_SUCCESS);
  // A reset or another line does not clear the counters; P2++ counts apart.
  ASSERT_EQ(b.Parse("G1P2++"), MVX_SUCCESS);
  // A program that is to start over needs ClearPointCounters; Reset only drops the words, so the
  // next P2++ asks for point 3.
  b.Reset();
  ASSERT_EQ(b.Parse("G1P2++"), MVX_SUCCESS);
  EXPECT_EQ(points.asked, (std::vector<std::uint32_t>{5, 6, 7, 5, 2, 3}));
  // A single "+" ends the reference.
  points.asked.clear();
  // P5++ already stands at three uses, yet P5 with one plus asks for point 5 itself. The plus
  // stays in the text, where the word reader passes over it.
  ASSERT_EQ(b.Parse("G1P5+F1"), MVX_SUCCESS);
  EXPECT_EQ(points.asked, (std::vector<std::uint32_t>{5}));
  EXPECT_EQ(b.m_lineText, "G1.000000X1.000000Y1.000000Z1.000000A1.000000+F1");
  b.ClearPointCounters();
  points.asked.clear();
  ASSERT_EQ(b.Parse("G1P5++"), MVX_SUCCESS);
  EXPECT_EQ(points.asked, (std::vector<std::uint32_t>{5}));
}

TEST_F(GcodePoints, CountingReferencesNearTheTopOfTheRange) {
  CGMCodeBlock b(4);
  b.SetSystem(&points);
  EXPECT_EQ(b.Parse("G1P9998++"), MVX_SUCCESS);
  EXPECT_EQ(b.Parse("G1P9998++"), MVX_SUCCESS);
  EXPECT_EQ(b.Parse("G1P9998++"), MVX_ERR_GM_INVALID_P_POINT_ID);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.Parse("G1P2147483647++"), MVX_ERR_GM_INVALID_P_POINT_ID);
  // The third P9998++ asks for 10000, so the table is asked even for a number that ends in an
  // error. With 2147483647 the number asked stays the same on repeated calls and does not wrap
  // around.
  EXPECT_EQ(points.asked, (std::vector<std::uint32_t>{9998, 9999, 10000, 2147483647u, 2147483647u, 2147483647u}));
}

TEST_F(GcodePoints, WithoutSystemAReferenceIsRefused) {
  CGMCodeBlock b(4);
  // A reference without a table is an error, not a plain P word. In G10P54X1 the P54 is the value
  // of G10, so no table is needed.
  EXPECT_EQ(b.Parse("G1P5"), MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE);
  EXPECT_EQ(b.Parse("G10P54P2"), MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE);
  // Only a reference needs the table.
  EXPECT_EQ(b.Parse("G10P54X1"), MVX_SUCCESS);
}

// Normalising and expanding come before the old words are cleared. After a failure there, the text
// is the new line while the words still belong to the old one, so a caller must look at the
// returned code before using them.
TEST_F(GcodePoints, FailureBeforeTheWordsKeepsThePreviousWords) {
  CGMCodeBlock b(4);
  b.SetSystem(&points);
  ASSERT_EQ(b.Parse("G1X5"), MVX_SUCCESS);
  EXPECT_EQ(b.Parse("G1P1"), MVX_ERR_GM_P_POINT_NOT_SET);
  EXPECT_EQ(b.m_lineText, "G1P1");
  EXPECT_EQ(BlockWords(b), "g1=10 X0=5");
  EXPECT_EQ(b.Parse("G0X1\x90"), MVX_ERR_GM_INVALID_CHARACTER);
  EXPECT_EQ(BlockWords(b), "g1=10 X0=5");
  // A failing word keeps the words read before it.
  EXPECT_EQ(b.Parse("G0Y2Q"), MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER);
  EXPECT_EQ(BlockWords(b), "g1=0 X1=2");
}

// Presence is cleared for each line but values stay, so a value means something only while its
// flag is set. The named axes add up over lines, X from the first and Y from the second, while the
// mask covers the last line only: 2 is the bit of Y.
TEST(GcodeBlock, ResetKeepsValuesNamedAxesAndText) {
  CGMCodeBlock b;
  EXPECT_EQ(b.m_axisCount, 6u);
  ASSERT_EQ(b.Parse("G1X5F100"), MVX_SUCCESS);
  ASSERT_EQ(b.Parse("Y1"), MVX_SUCCESS);
  EXPECT_FALSE(b.m_axisWords[0].present);
  EXPECT_EQ(b.m_axisWords[0].value, 5.0);
  EXPECT_FALSE(b.m_F.present);
  EXPECT_EQ(b.m_F.value, 100.0);
  EXPECT_EQ(b.m_namedAxes, (std::vector<std::uint8_t>{1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(b.m_axisMask, 2u);
  b.Reset();
  EXPECT_EQ(b.m_lineText, "Y1");
  EXPECT_EQ(BlockWords(b), "");
  // The four per-axis lists must grow together, since they share the axis index.
  b.SetAxisCount(9);
  EXPECT_EQ(b.m_axisWords.size(), 9u);
  EXPECT_EQ(b.m_centreWords.size(), 9u);
  EXPECT_EQ(b.m_auxWords.size(), 9u);
  EXPECT_EQ(b.m_namedAxes.size(), 9u);
}

TEST(GcodeBlock, SmallerMembers) {
  // The constructor with a text parses it straight away and returns no code.
  CGMCodeBlock parsed("g1 x2");
  EXPECT_EQ(BlockWords(parsed), "g1=10 X0=2");
  EXPECT_TRUE(parsed.HasAxisWord());
  CGMCodeBlock b;
  b.m_lineText = "g1 x1";
  // This works on the stored text in place and reads no words from it.
  EXPECT_EQ(b.NormalizeStoredLine(), MVX_SUCCESS);
  EXPECT_EQ(b.m_lineText, "G1X1");
  ASSERT_EQ(b.Parse("SSTA"), MVX_SUCCESS);
  EXPECT_TRUE(b.HasAxisWord());  // the A of SSTA counts
  ASSERT_EQ(b.Parse("G4P1"), MVX_SUCCESS);
  EXPECT_FALSE(b.HasAxisWord());
  EXPECT_EQ(b.SetCustomMMarker(3101), MVX_SUCCESS);
  // The refused marker leaves the earlier one standing.
  EXPECT_EQ(b.SetCustomMMarker(5), 0x10000000u);
  EXPECT_EQ(b.m_customMMarker, 3101);
}

TEST(GcodeNumbers, Reals) {
  using mvx::gcode::GMReadReal;
  struct Case {
    const char* text;
    double value;
    // Where reading stopped. Success is also returned for text without digits, so the value alone
    // does not show whether a number was there.
    std::size_t end;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Only a capital E starts an exponent: 1e stops after the 1, while 1E+ is consumed whole
  // although no exponent digits follow. Too large a number becomes infinity and too small a one 0.
  // The last two rows lie just past a rounding midpoint: one rounds up to the smallest double, the
  // other to infinity.
  const Case cases[] = {
      {"-.5", -0.5, 3},       {"1E2", 100, 3},        {"10E5", 1e6, 4},   {"1e", 1, 1},
      {"1E+", 1, 3},          {"1E-2X", 0.01, 4},     {"1.5.5", 1.5, 3},  {"0.1", 0.1, 3},
      {"+5", 5, 2},           {"-", 0, 1},            {"5.", 5, 2},       {"1.E5", 1e5, 4},
      {"1E999", inf, 5},      {"-1E999", -inf, 6},    {"1E-999", 0, 6},   {"0E99999999999999", 0, 16},
      {"0.000001E6", 1, 10},  {"123456789012345678901234567890", 1.2345678901234568e29, 30},
      {"2.4703282292062328e-324", 4.9406564584124654e-324, 23},
      {"1.7976931348623159e308", inf, 22},
  };
  for (const Case& c : cases) {
    double v = -7;
    std::size_t cur = 0;
    EXPECT_EQ(GMReadReal(c.text, &v, &cur), 0);
    // The comparison is exact, so a result off by one unit in the last place fails.
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(cur, c.end) << c.text;
  }
  // A long literal is read whole and correctly rounded.
  std::string longer = "0." + std::string(5000, '0') + "1E5001";
  double v = 0;
  std::size_t cur = 0;
  GMReadReal(longer, &v, &cur);
  // The 1 stands at decimal place 5001, and E5001 brings it back to exactly 1. Cutting the digits
  // at a fixed length would give 0.
  EXPECT_EQ(v, 1.0);
  EXPECT_EQ(cur, longer.size());
  // The cursor is input as well as output: starting at 1 skips the X.
  std::size_t start = 1;
  EXPECT_EQ(GMReadReal("X7", &v, &start), 0);
  EXPECT_EQ(v, 7.0);
  // The answer tells which pointer was null, 1 for the value and 2 for the cursor.
  EXPECT_EQ(GMReadReal("1", nullptr, &cur), 1);
  EXPECT_EQ(GMReadReal("1", &v, nullptr), 2);
}

TEST(GcodeNumbers, Integers) {
  using mvx::gcode::GMReadInt;
  struct Case {
    const char* text;
    std::int32_t value;
    std::size_t end;
  };
  // A decimal point ends an integer, but an exponent is applied and the result cut toward zero:
  // 15E-1 is 1.5 and gives 1. Clamping has to wait for the exponent, since
  // 29999999999999999999E-19 is 2.99 and gives 2, although its digits alone exceed the range.
  const Case cases[] = {
      {"15E-1", 1, 5},
      {"-15E-1", -1, 6},
      {"1.5", 1, 1},
      {"1E9", 1000000000, 3},
      {"3E9", 2147483647, 3},
      {"99999999999", 2147483647, 11},
      {"-99999999999", -2147483647 - 1, 12},
      {"2147483647", 2147483647, 10},
      {"2147483648", 2147483647, 10},
      {"-2147483648", -2147483647 - 1, 11},
      {"0E99999", 0, 7},
      {"000000000000000000042", 42, 21},
      {"29999999999999999999E-19", 2, 24},
      {"5E-99999999999999999999", 0, 23},
      {"+7", 7, 2},
      {"-", 0, 1},
      {"12e", 12, 2},
  };
  for (const Case& c : cases) {
    std::int32_t v = -7;
    std::size_t cur = 0;
    // Clamped input also returns 0, so the code does not tell a caller that 3E9 became 2147483647.
    EXPECT_EQ(GMReadInt(c.text, &v, &cur), 0);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(cur, c.end) << c.text;
  }
}

}  // namespace
