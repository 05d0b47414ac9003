// The block checker, the code a block executes and the axes it moves.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "api/gcode/gm_block_check.h"
#include "api/gcode/gm_code_block.h"
#include "mvx/error_codes.h"

namespace {

using namespace mvx::gcode;

// The view points at the two maps beside it in the same object, so a copied System would still
// read the maps of the one it was copied from. Both maps start empty: a jump label or a macro is
// unknown until a test adds it.
struct System {
  GMCheckView view;
  GMLineLabelMap labels;
  GMMacroStore macros;
  System() {
    view.m_labels = &labels;
    view.m_macros = &macros;
  }
};

// Parses and checks each line in turn on one view; gives the last answer
// (the lines before it must pass).
MvxErrorCode CheckLines(System& sys, const std::vector<const char*>& lines) {
  // One block serves all the lines, sized from the view so that parser and checker agree on the
  // axes. Robot mode has to be set before Parse, because it decides which axis letters are
  // accepted.
  CGMCodeBlock b(sys.view.m_axisCount);
  b.SetRobotMode(sys.view.m_robotMode);
  MvxErrorCode rc = MVX_SUCCESS;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    rc = b.Parse(lines[i]);
    EXPECT_EQ(rc, MVX_SUCCESS) << "parse of " << lines[i];
    // A line that does not parse leaves words that are no basis for a check, so the parse code
    // goes back at once.
    if (rc != MVX_SUCCESS) return rc;
    rc = CheckBlock(sys.view, b);
    // Only the lines before the last are expected to pass here; the caller judges the last. For
    // G28X0, G4P1, G29X10 the first two pass, and the third is refused because G4 came between G28
    // and G29.
    if (i + 1 < lines.size()) {
      EXPECT_EQ(rc, MVX_SUCCESS) << "check of " << lines[i];
    }
  }
  return rc;
}

// A robot row also runs on four axes instead of six, so its fourth axis is written C rather than
// A.
struct CheckCase {
  std::vector<const char*> lines;
  MvxErrorCode rc;
  bool robot = false;
};

// Rows sit in pairs around a limit. G4 takes P from 1 to 9999, G10 takes P54 to P59, and the G27
// rows accept 3.1 and 15.1 but refuse 3.2 and 16. In robot mode G10, G27 and G92 may stand without
// axis words, and an arc may name X, Y, Z and C where four axes are otherwise refused.
TEST(GcodeChecker, EdgeRows) {
  const CheckCase cases[] = {
      {{"G4P0"}, MVX_ERR_GM_INVALID_P_VALUE},
      {{"G4P1"}, 0},
      {{"G4P9999"}, 0},
      {{"G4P10000"}, MVX_ERR_GM_INVALID_P_VALUE},
      {{"G4X0.0005"}, MVX_ERR_GM_INVALID_AXIS_VALUE},
      {{"G4X0.001"}, MVX_ERR_GM_INVALID_AXIS_VALUE},
      {{"G4X1"}, 0},
      {{"G4X10000"}, MVX_ERR_GM_INVALID_AXIS_VALUE},
      {{"G4"}, MVX_ERR_GM_MISSING_P_WORD},
      {{"G4Y1"}, MVX_ERR_GM_MISSING_P_WORD},
      {{"G4P1G1X5"}, MVX_ERR_GM_AXIS_WORDS_IN_TWO_GCODES},
      {{"G10P53X0"}, MVX_ERR_GM_INVALID_P_VALUE},
      {{"G10P54X0"}, 0},
      {{"G10P59X0"}, 0},
      {{"G10P60X0"}, MVX_ERR_GM_INVALID_P_VALUE},
      {{"G10X0"}, MVX_ERR_GM_MISSING_P_WORD},
      {{"G10P54"}, MVX_ERR_GM_MISSING_AXIS_WORD},
      {{"G10P54"}, 0, true},
      {{"G27X3.1"}, 0},
      {{"G27X3Y15.1Z0"}, 0},
      {{"G27X3.2"}, MVX_ERR_GM_INVALID_AXIS_HOME_MODE},
      {{"G27X16"}, MVX_ERR_GM_INVALID_AXIS_HOME_MODE},
      {{"G27X-1"}, MVX_ERR_GM_INVALID_AXIS_HOME_MODE},
      {{"G27"}, MVX_ERR_GM_MISSING_AXIS_WORD},
      {{"G27"}, 0, true},
      {{"G28X0", "G29X10"}, 0},
      {{"G28X0", "G4P1", "G29X10"}, MVX_ERR_GM_INVALID_G29},
      {{"G29X10"}, MVX_ERR_GM_INVALID_G29},
      {{"G28"}, MVX_ERR_GM_MISSING_AXIS_WORD},
      {{"SSPNDX10", "SSTAX0"}, 0},
      {{"SSVELX10", "SSTAX0"}, 0},
      {{"G1X1", "SSTAX0"}, MVX_ERR_GM_SIMULTANEOUS_MOTION_NOT_PREPARED},
      {{"SSTA"}, MVX_ERR_GM_MISSING_AXIS_WORD},
      {{"G2X1Y1R5"}, 0},
      {{"G2X1R5"}, MVX_ERR_GM_MISSING_AXIS_WORD},
      {{"G2X1Y1I1"}, MVX_ERR_GM_MISSING_I_J_K_WORD},
      {{"G3X1Y1I1J1"}, 0},
      {{"G2X1Y1Z1A1R1"}, MVX_ERR_GM_INVALID_T_VALUE_2},
      {{"G2X1Y1Z1C1R1"}, 0, true},
      {{"G0"}, MVX_ERR_GM_MISSING_AXIS_WORD},
      {{"G1F100"}, MVX_ERR_GM_MISSING_AXIS_WORD},
      {{"TINX1Y1Z1A1"}, MVX_ERR_GM_INVALID_T_VALUE_2},
      {{"TIN"}, MVX_ERR_GM_MISSING_AXIS_WORD},
      {{"EGSTA"}, MVX_ERR_GM_MISSING_AXIS_WORD},
      {{"G92"}, MVX_ERR_GM_MISSING_AXIS_WORD},
      {{"G92"}, 0, true},
      {{"G92X0G1X5"}, MVX_ERR_GM_AXIS_WORDS_IN_TWO_GCODES},
      {{"SSPNDX1TINX2"}, MVX_ERR_GM_AXIS_WORDS_IN_TWO_GCODES},
      {{"M98N100"}, MVX_ERR_GM_NEXT_SYMBOL_NOT_FOUND},
      {{"M96"}, MVX_ERR_GM_NEXT_SYMBOL_NOT_FOUND},
      {{"M96N7"}, MVX_ERR_GM_NEXT_SYMBOL_NOT_FOUND},
      {{"M99"}, 0},
      {{"G200"}, MVX_ERR_GM_CANNOT_FIND_MACRO_PROGRAM},
      // The first failing check decides: axis words before word values.
      {{"G4P0G1X5"}, MVX_ERR_GM_AXIS_WORDS_IN_TWO_GCODES},
      {{"G10P53G1X1"}, MVX_ERR_GM_AXIS_WORDS_IN_TWO_GCODES},
      {{"G4P0M98N1"}, MVX_ERR_GM_INVALID_P_VALUE},
      {{"M98N1G29X1"}, MVX_ERR_GM_INVALID_G29},
      {{"M98N1G200"}, MVX_ERR_GM_NEXT_SYMBOL_NOT_FOUND},
  };
  for (const CheckCase& c : cases) {
    // A new system for each row keeps the last motion word from leaking: G29X10 alone must fail
    // although an earlier row ran G28.
    System sys;
    sys.view.m_axisCount = c.robot ? 4 : 6;
    sys.view.m_robotMode = c.robot;
    std::string shown;
    for (const char* l : c.lines) shown += std::string(l) + " / ";
    EXPECT_EQ(CheckLines(sys, c.lines), c.rc) << shown << (c.robot ? "(robot)" : "");
  }
}

TEST(GcodeChecker, LabelsAndMacrosOfTheSystem) {
  System sys;
  EXPECT_EQ(CheckLines(sys, {"M98N100"}), MVX_ERR_GM_NEXT_SYMBOL_NOT_FOUND);
  // The view holds a pointer to this map, so the next check sees the new entry without being set
  // up again. Only 100 is added, which is why M96N101 still fails.
  sys.labels[100] = 4;
  EXPECT_EQ(CheckLines(sys, {"M98N100"}), MVX_SUCCESS);
  EXPECT_EQ(CheckLines(sys, {"M97N100L2"}), MVX_SUCCESS);
  EXPECT_EQ(CheckLines(sys, {"M96N101"}), MVX_ERR_GM_NEXT_SYMBOL_NOT_FOUND);
  EXPECT_EQ(CheckLines(sys, {"G200"}), MVX_ERR_GM_CANNOT_FIND_MACRO_PROGRAM);
  // Macros are keyed by the code, ten times the G number, so G200 looks up 2000.
  sys.macros[2000] = {"G1X1"};
  EXPECT_EQ(CheckLines(sys, {"G200"}), MVX_SUCCESS);
  // G250.5 is macro code 2505, which no macro number can have.
  sys.macros[2500] = {"G1X1"};
  // Macro 2500 exists here so that a lookup that dropped the decimal would find it and fail this
  // test.
  EXPECT_EQ(CheckLines(sys, {"G250.5"}), MVX_ERR_GM_CANNOT_FIND_MACRO_PROGRAM);
  // No job and no macros at all.
  GMCheckView bare;
  // This view was given neither map, and the checker must answer with the same codes as for a
  // missing entry.
  CGMCodeBlock b;
  ASSERT_EQ(b.Parse("M98N1"), MVX_SUCCESS);
  EXPECT_EQ(CheckBlock(bare, b), MVX_ERR_GM_NEXT_SYMBOL_NOT_FOUND);
  ASSERT_EQ(b.Parse("G200"), MVX_SUCCESS);
  EXPECT_EQ(CheckBlock(bare, b), MVX_ERR_GM_CANNOT_FIND_MACRO_PROGRAM);
}

TEST(GcodeChecker, BlendedPathAxisCounts) {
  System sys;
  // Ten axes leave room for the nine-word lines: X1=, Y1= and Z1= are axes 6, 7 and 8.
  sys.view.m_axisCount = 10;
  sys.view.m_blending = 1;
  // The lines without a G word take their motion from this field. With blending on, a modal arc
  // passes with three axes and fails with four, and a modal G1 passes with eight and fails with
  // nine. A G1 written in the block itself gives a different code for nine axes.
  sys.view.m_modalMotion = code::G2;
  EXPECT_EQ(CheckLines(sys, {"X1Y1Z1A1"}), MVX_ERR_GM_AXIS_COUNT_IN_CONTINUOUS_ARC_WRONG);
  EXPECT_EQ(CheckLines(sys, {"X1Y1Z1"}), MVX_SUCCESS);
  EXPECT_EQ(CheckLines(sys, {"G1X1Y1Z1A1B1C1X1=1Y1=1Z1=1"}), MVX_ERR_GM_INVALID_T_VALUE_2);
  sys.view.m_modalMotion = code::G1;
  EXPECT_EQ(CheckLines(sys, {"X1Y1Z1A1B1C1X1=1Y1=1Z1=1"}), MVX_ERR_GM_AXIS_COUNT_IN_PATH_WRONG);
  EXPECT_EQ(CheckLines(sys, {"X1Y1Z1A1B1C1X1=1Y1=1"}), MVX_SUCCESS);
  sys.view.m_blending = 0;
  EXPECT_EQ(CheckLines(sys, {"X1Y1Z1A1B1C1X1=1Y1=1Z1=1"}), MVX_SUCCESS);
  sys.view.m_blending = 1;
  sys.view.m_robotMode = 1;
  // Robot mode lifts the three-axis limit of the blended arc for X, Y, Z and C.
  sys.view.m_modalMotion = code::G2;
  EXPECT_EQ(CheckLines(sys, {"X1Y1Z1C1"}), MVX_SUCCESS);
}

TEST(GcodeChecker, PortsAgainstTheSystemsAxisCount) {
  // A block parsed for more axes than the system has.
  GMCheckView view;
  view.m_axisCount = 4;
  // The parser tests against the block's eight axes and the checker against the view's four. C is
  // axis 5 outside robot mode, so it parses and is then refused.
  CGMCodeBlock b(8);
  ASSERT_EQ(b.Parse("DOCIO1=1"), MVX_SUCCESS);
  EXPECT_EQ(CheckBlock(view, b), MVX_ERR_INVALID_DO_PORT);
  ASSERT_EQ(b.Parse("WDICIO1=1"), MVX_SUCCESS);
  EXPECT_EQ(CheckBlock(view, b), MVX_ERR_INVALID_DI_PORT);
  ASSERT_EQ(b.Parse("WDIIO1=1"), MVX_SUCCESS);
  EXPECT_EQ(CheckBlock(view, b), MVX_SUCCESS);
  // DIO9 names no axis and Z is axis 2, below four, so both entries pass.
  ASSERT_EQ(b.Parse("DODIO9=1ZIO2=0"), MVX_SUCCESS);
  EXPECT_EQ(CheckBlock(view, b), MVX_SUCCESS);
}

TEST(GcodeChecker, LastMotionWordOnlyAfterAPassingBlock) {
  GMCheckView view;
  CGMCodeBlock b;
  ASSERT_EQ(b.Parse("G28X0"), MVX_SUCCESS);
  ASSERT_EQ(CheckBlock(view, b), MVX_SUCCESS);
  EXPECT_EQ(view.m_lastMotionWord, code::G28);
  // A failing block leaves it, a block that executes nothing too.
  ASSERT_EQ(b.Parse("G4P0"), MVX_SUCCESS);
  EXPECT_EQ(CheckBlock(view, b), MVX_ERR_GM_INVALID_P_VALUE);
  EXPECT_EQ(view.m_lastMotionWord, code::G28);
  ASSERT_EQ(b.Parse("F100"), MVX_SUCCESS);
  EXPECT_EQ(CheckBlock(view, b), MVX_SUCCESS);
  EXPECT_EQ(view.m_lastMotionWord, code::G28);
  // This passes only because the failed G4P0 and the F100 line left G28 as the last motion word.
  ASSERT_EQ(b.Parse("G29X1"), MVX_SUCCESS);
  EXPECT_EQ(CheckBlock(view, b), MVX_SUCCESS);
  EXPECT_EQ(view.m_lastMotionWord, code::G29);
  EXPECT_EQ(CheckLine("anything at all \x80"), MVX_SUCCESS);
}

TEST(GcodeChecker, SelectedCodeAndMovedAxes) {
  struct Case {
    const char* line;
    bool robot;
    // Codes are ten times the G number and -1 means nothing to execute. Zero cannot mean that,
    // since it is G0.
    GMCode exec;
    // Bit i stands for axis i, so X and Z give 0b101.
    std::uint32_t mask;
  };
  // Naming an axis does not always move it: the X of G4X1, G200X1 and SSTAX1 leaves the mask at 0,
  // while SSPNDX1 sets bit 0.
  const Case cases[] = {
      {"G1X1Z1", false, 10, 0b101},
      {"X1", false, 20, 0b1},  // the modal motion (G2 below)
      {"G2X1I1K1", false, 20, 0b101},
      {"G5X1J1", false, 50, 0b11},
      {"G0", false, 0, 0},
      {"G4", false, 40, 0},
      {"G4X1", false, 40, 0},
      {"WDIIO1=1", false, 3118, 0},
      {"DOIO1=1", false, -1, 0},
      {"G200", false, 921, 0},
      {"G200X1", false, 921, 0},
      {"G27", false, -1, 0},
      {"G27", true, 270, 0},
      {"G27X1", false, 270, 0b1},
      {"G28X0Y0", false, 280, 0b11},
      {"G29Z1", false, 290, 0b100},
      {"SSPNDX1", false, 3108, 0b1},
      {"SSVELY1", false, 3109, 0b10},
      {"SSTAX1", false, 3110, 0},
      {"SSTPX1", false, 3111, 0},
      {"TINX1", false, 3113, 0},
      {"TSTPX1", false, 3114, 0},
      {"TSVX1", false, -1, 0},
      {"EGSTAX1P0", false, 3115, 0},
      {"EGSTPX1", false, 3116, 0},
      {"G10P54X1", false, -1, 0},
      {"G92X1", false, -1, 0},
      {"HF100X1", false, -1, 0},
      {"F100", false, -1, 0},
      {"G53X1", false, 20, 0b1},
      {"G80", false, 800, 0},
  };
  for (const Case& c : cases) {
    GMCheckView view;
    view.m_robotMode = c.robot;
    // With G2 as the modal motion, a result of 20 for X1 or G53X1 shows the fallback, and G1X1Z1
    // must still give 10.
    view.m_modalMotion = code::G2;
    CGMCodeBlock b;
    b.SetRobotMode(c.robot);
    ASSERT_EQ(b.Parse(c.line), MVX_SUCCESS) << c.line;
    const GMCode exec = SelectExecCode(view, b);
    EXPECT_EQ(exec, c.exec) << c.line;
    EXPECT_EQ(BlockAxisMask(view, b, exec), c.mask) << c.line;
  }
}

TEST(GcodeChecker, BlendingCodeOfABlock) {
  CGMCodeBlock b;
  // Starting at -1 makes a written 0 distinguishable from an output that was not touched.
  std::int32_t blending = -1, second = -1;
  ASSERT_EQ(b.Parse("G64"), MVX_SUCCESS);
  EXPECT_EQ(BlendingCode(b, &blending, &second), MVX_SUCCESS);
  EXPECT_EQ(blending, 1);
  EXPECT_EQ(second, 0);
  ASSERT_EQ(b.Parse("G62"), MVX_SUCCESS);
  EXPECT_EQ(BlendingCode(b, &blending, &second), MVX_SUCCESS);
  EXPECT_EQ(blending, 0);
  EXPECT_EQ(BlendingCode(b, nullptr, &second), MVX_ERR_INVALID_INPUT_PARAM);
}

}  // namespace
