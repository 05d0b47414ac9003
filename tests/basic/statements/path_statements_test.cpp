// The group and path statements over the recording driver: the arrays each
// interpolation statement passes (in axis order) and the reference plane it
// sets, its checks, the segments it adds in path mode and when the buffer
// starts, outputs queued into a path, the group speed values and the small
// group statements.
#include <cmath>
#include <functional>
#include <limits>

#include "basic/core/interp_group.h"
#include "basic/statements/statements.h"
#include "mvx/error_codes.h"
#include "mvx/path_commands.h"
#include "mvx/states.h"
#include "tests/basic/core/stub_library.h"
#include "tests/basic/statements/statement_fixture.h"

namespace {

using zebcoretest::Groups;
using zebcoretest::ScriptGroups;
using zebstmttest::Lines;

// Bit 15 of the axis argument selects the group of the base axes: with it ZBAS_GetGroupSpeed
// answers the kept value, while a plain 3 stores nothing and reads 0. ZBAS_TANGENTAX gives the bit
// no such meaning and takes 0x8000 as an axis number.
constexpr std::uint16_t B = 0x8000;
constexpr double kUnset = zeb::kGroupSpeedUnset;
// The line the driver logs when property 709 is set to plane 0. The last argument goes with the
// value's type: 4 for an i32 here, 8 for the f64 of a group speed.
const std::string kPlane0 = "Mvx_SetProperty(gp, u32 709, i32 0, u32 4)";
const std::string kOutOfRange = "the value of Parameter is out of Range";

// Board 0 with axes 0 to 5 on PhyIDs 0 to 5 (its own outputs from 200,
// axis outputs from 0: channel 4a + j is axis a's output bit 4 + j), board
// 1 with axes 6 and 7 (their outputs from 24).
std::string SixAxisConfig() {
  // On board 0 an axis has the same number and PhyID, which Members relies on for its mask. On
  // board 1 they differ: axes 6 and 7 are PhyIDs 0 and 1.
  std::string axes;
  for (int k = 0; k < 6; ++k) {
    axes += "<Axis AxisID=\"" + std::to_string(k) + "\" PhyID=\"" + std::to_string(k) + "\"/>";
  }
  return "<Cards CardCount=\"2\" MotionCount=\"2\" DAQCount=\"0\">"
         "<Out CardType=\"Output\"><O DeviceType=\"VRN-9641\" BoardID=\"0\" StartAddress=\"200\" Size=\"16\"/></Out>"
         "<Motions CardType=\"Motion\">"
         "<Card DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"6\" GroupCount=\"0\" InStartAddress=\"0\" "
         "InSize=\"24\" OutStartAddress=\"0\" OutSize=\"24\">" +
         axes +
         "</Card><Card DeviceType=\"VRN-9641\" BoardID=\"1\" AxesCount=\"2\" GroupCount=\"0\" InStartAddress=\"24\" "
         "InSize=\"8\" OutStartAddress=\"24\" OutSize=\"8\"><Axis AxisID=\"6\" "
         "PhyID=\"0\"/><Axis AxisID=\"7\" PhyID=\"1\"/></Card></Motions></Cards>";
}

// Cases set base axes with Members, run statements and compare two records: the logged driver
// calls from Calls() and the counters and last values in Groups(). Path segments, axis adds and
// tangents show up in Groups(), immediate moves and property sets in Calls().
class PathStatementTest : public zebstmttest::StatementTest {
 protected:
  std::string Config() const override { return SixAxisConfig(); }
  // The base SetUp runs first, so that nothing it clears can undo the group script and the speeds
  // set here.
  void SetUp() override {
    StatementTest::SetUp();
    ScriptGroups([](ZebStubGroups* g) {
      *g = {};
      // The assignment before leaves every ratio at 0 over 0. Setting them to 1 over 1 lets the
      // expected lines carry the very numbers a statement was given.
      for (int k = 0; k < 10; ++k) g->ppu[k] = g->ppu_denominator[k] = 1;
    });
    // The group speeds outlive a case, so a value left by one would be sent to the group of the
    // next. The loop needs the reference to write into the array itself.
    for (double& v : zeb::Statements().group_speeds) v = kUnset;
  }
  // The group was made on a device that the base TearDown frees, so it has to be closed before
  // that.
  void TearDown() override {
    zeb::CloseCurrentGroup(0);
    StatementTest::TearDown();
  }
  // The base axes; the card's member mask follows their PhyIDs (their numbers).
  static void Members(const std::vector<std::int16_t>& axes) {
    // The list keeps the caller's order, while the mask forgets it: {3, 2} and {2, 3} both give
    // bits 2 and 3, which is 12.
    Base(axes);
    std::uint32_t mask = 0;
    for (std::int16_t a : axes) mask |= 1u << a;
    ScriptGroups([&](ZebStubGroups* g) { g->member_mask = mask; });
  }
  // Taking the log here lets the next Calls() start after the group's making. A failed assertion
  // leaves this helper, not the case that called it.
  static void MakeGroup() {
    ASSERT_NE(zeb::GetGroupDevice(), nullptr) << zeb::LastMessage();
    Calls();
  }
  void ExpectBaseWords(const std::vector<std::int16_t>& axes, std::uint32_t code) {
    for (std::int16_t a : axes) EXPECT_EQ(ErrorWord(a), code) << "axis " << a;
  }
};

// The base keeps the order of the program, such as 2, 0, and calls holds the expected lines in the
// order the driver must see them, so a plane stands before its move.
struct MoveCase {
  const char* name;
  std::vector<std::int16_t> base;
  std::function<void()> run;
  Lines calls;
};

// A value belongs to the base axis at its position and moves with it when the axes are sorted.
// HELIX on 2, 0, 1 gives centre 0 to axis 2 and 10 to axis 0, and the 5 to axis 1, so the driver
// gets [10, 5, 0]; the end 0, -10 becomes [-10, 5, 0] in the same way.
TEST_F(PathStatementTest, EachInterpolationStatementPassesItsArraysInAxisOrder) {
  // Three details show up in the arrays. Four base axes with three values leave the fourth entry
  // 0. The direction 0x10001 arrives as u16 1, since its low 16 bits count. The angle helices send
  // the angle in both plane entries and the travel in the third: [90, 90, 3].
  const std::vector<MoveCase> cases = {
      {"LINE on 2, 0", {2, 0}, [] { ZBAS_LINE(5.0, 7.0); }, {"Mvx_GpMoveLinearRel(gp, f64[7, 5], u32 2)"}},
      {"LINEABS", {0, 1, 3}, [] { ZBAS_LINEABS(1.0, 2.0, 3.0); }, {"Mvx_GpMoveLinearAbs(gp, f64[1, 2, 3], u32 3)"}},
      {"PTP", {3, 1}, [] { ZBAS_PTP(1.0, 2.0); }, {"Mvx_GpMoveDirectRel(gp, f64[2, 1], u32 2)"}},
      {"PTPABS", {1}, [] { ZBAS_PTPABS(4.5); }, {"Mvx_GpMoveDirectAbs(gp, f64[4.5], u32 1)"}},
      {"CIRC", {0, 1}, [] { ZBAS_CIRC(0, 1.0, 2.0, 3.0, 4.0); },
       {kPlane0, "Mvx_GpMoveCircularRel(gp, f64[1, 2], f64[3, 4], u32 2, u16 0)"}},
      {"CIRCABS on 1, 0", {1, 0}, [] { ZBAS_CIRCABS(1, 1.0, 2.0, 3.0, 4.0); },
       {kPlane0, "Mvx_GpMoveCircularAbs(gp, f64[2, 1], f64[4, 3], u32 2, u16 1)"}},
      // Four base axes: three centre and three end values.
      {"CIRC on four axes", {0, 1, 2, 3}, [] { ZBAS_CIRC(0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0); },
       {kPlane0, "Mvx_GpMoveCircularRel(gp, f64[1, 2, 3, 0], f64[4, 5, 6, 0], u32 4, u16 0)"}},
      {"CIRC_3P", {0, 1}, [] { ZBAS_CIRC_3P(0x10001, 1.0, 1.0, 2.0, 0.0); },
       {kPlane0, "Mvx_GpMoveCircularRel_3P(gp, f64[1, 1], f64[2, 0], u32 2, u16 1)"}},
      {"CIRCABS_3P", {0, 1}, [] { ZBAS_CIRCABS_3P(0, 1.0, 1.0, 2.0, 0.0); },
       {kPlane0, "Mvx_GpMoveCircularAbs_3P(gp, f64[1, 1], f64[2, 0], u32 2, u16 0)"}},
      {"CIRC_A on 1, 0", {1, 0}, [] { ZBAS_CIRC_A(1, 1.0, 2.0, 45.0); },
       {kPlane0, "Mvx_GpMoveArcRel_Angle(gp, f64[2, 1], f64 45, u32 2, u16 1)"}},
      {"CIRCABS_A", {0, 1}, [] { ZBAS_CIRCABS_A(0, 1.0, 2.0, -90.0); },
       {kPlane0, "Mvx_GpMoveArcAbs_Angle(gp, f64[1, 2], f64 -90, u32 2, u16 0)"}},
      // Helices: the plane from the order of the first three base axes.
      {"HELIX on 0, 1, 2", {0, 1, 2}, [] { ZBAS_HELIX(1, 0.0, 10.0, 0.0, -10.0, 5.0); },
       {kPlane0, "Mvx_GpMoveHelixRel(gp, f64[0, 10, 5], f64[0, -10, 5], u32 3, u16 1)"}},
      {"HELIX on 2, 0, 1", {2, 0, 1}, [] { ZBAS_HELIX(1, 0.0, 10.0, 0.0, -10.0, 5.0); },
       {"Mvx_SetProperty(gp, u32 709, i32 2, u32 4)",
        "Mvx_GpMoveHelixRel(gp, f64[10, 5, 0], f64[-10, 5, 0], u32 3, u16 1)"}},
      {"HELIXABS on 1, 2, 0", {1, 2, 0}, [] { ZBAS_HELIXABS(0, 1.0, 2.0, 3.0, 4.0, 5.0); },
       {"Mvx_SetProperty(gp, u32 709, i32 1, u32 4)",
        "Mvx_GpMoveHelixAbs(gp, f64[5, 1, 2], f64[5, 3, 4], u32 3, u16 0)"}},
      {"HELIX_3P", {0, 1, 2}, [] { ZBAS_HELIX_3P(0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0); },
       {kPlane0, "Mvx_GpMoveHelixRel_3P(gp, f64[1, 2, 3], f64[4, 5, 6], u32 3, u16 0)"}},
      {"HELIXABS_3P", {0, 1, 2}, [] { ZBAS_HELIXABS_3P(1, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0); },
       {kPlane0, "Mvx_GpMoveHelixAbs_3P(gp, f64[1, 2, 3], f64[4, 5, 6], u32 3, u16 1)"}},
      {"HELIX_A", {0, 1, 2}, [] { ZBAS_HELIX_A(0, 1.0, 2.0, 90.0, 3.0); },
       {kPlane0, "Mvx_GpMoveHelixRel_Angle(gp, f64[1, 2, 3], f64[90, 90, 3], u32 3, u16 0)"}},
      {"HELIXABS_A", {0, 1, 2}, [] { ZBAS_HELIXABS_A(1, 1.0, 2.0, 90.0, 3.0); },
       {kPlane0, "Mvx_GpMoveHelixAbs_Angle(gp, f64[1, 2, 3], f64[90, 90, 3], u32 3, u16 1)"}},
  };
  // All cases share one fixture, so the base axes change under a group that an earlier case made.
  // Calls() empties the log, which keeps one case's lines out of the next comparison.
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Members(c.base);
    c.run();
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(zeb::LastMessage(), "Success.");
    ExpectBaseWords(c.base, 0);
  }
}

TEST_F(PathStatementTest, AMoveResetsTheEventsOfTheBaseAxesAndAFailureGoesToTheirWords) {
  Members({1, 3});
  // The events are set beforehand, since an event that was never set would pass for one the move
  // had reset.
  SetEvents(1);
  SetEvents(3);
  ZBAS_LINE(1.0, 2.0);
  EXPECT_EQ(EventsReset(1), 0x0F);
  EXPECT_EQ(EventsReset(3), 0x0F);
  // This drops the line of the successful move and leaves the log to what follows the scripted
  // failure.
  Calls();
  Result("Mvx_GpMoveLinearRel", MVX_ERR_DEV_SYSTEM_TIMED_OUT);
  ZBAS_LINE(1.0, 2.0);
  ExpectBaseWords({1, 3}, MVX_ERR_DEV_SYSTEM_TIMED_OUT);
  EXPECT_EQ(zeb::LastMessage(), zeb::CodeText(MVX_ERR_DEV_SYSTEM_TIMED_OUT));
  // A refused reference plane ends an arc before its move.
  ZBAS_ClearSystemError();
  // The log is emptied so that the comparison below can prove the absence of the move: the plane's
  // line must stand alone.
  Calls();
  Result("Mvx_SetProperty", MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  ZBAS_CIRC(0, 1.0, 2.0, 3.0, 4.0);
  EXPECT_EQ(Calls(), (Lines{kPlane0}));
  ExpectBaseWords({1, 3}, MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
}

// A refusal must leave no trace but the message and the error words of the base axes: the system
// word stays 0, nothing is logged and no axis is added to a group.
TEST_F(PathStatementTest, BadDirectionsAndOutOfRangeValuesAreRefusedBeforeAGroupIsMade) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The values must fit a signed 32-bit integer: 3.0e9 is above 2147483647, and -2147483649 is one
  // below the lowest. NaN needs its own care, because it compares false with both bounds and would
  // pass a test for being below one or above the other.
  const std::vector<std::pair<const char*, std::function<void()>>> refused = {
      {"CIRC direction 2", [] { ZBAS_CIRC(2, 1.0, 2.0, 3.0, 4.0); }},
      {"HELIX direction 0xFFFF", [] { ZBAS_HELIX(0xFFFF, 0.0, 1.0, 0.0, -1.0, 5.0); }},
      {"HELIX_3P 3.0e9", [] { ZBAS_HELIX_3P(0, 1.0, 2.0, 3.0, 3.0e9, 5.0, 6.0); }},
      {"HELIXABS_3P -2147483649", [] { ZBAS_HELIXABS_3P(0, -2147483649.0, 2.0, 3.0, 4.0, 5.0, 6.0); }},
      {"HELIX_A NaN", [nan] { ZBAS_HELIX_A(0, 1.0, nan, 90.0, 3.0); }},
  };
  Members({0, 1, 2});
  for (const auto& [name, run] : refused) {
    SCOPED_TRACE(name);
    ZBAS_ClearSystemError();
    // The message is put back so that the text checked below can come from this run alone and not
    // from the refusal before it.
    zeb::ReportMessage("Success.");
    run();
    EXPECT_EQ(zeb::LastMessage(), kOutOfRange);
    ExpectBaseWords({0, 1, 2}, MVX_ERR_INVALID_INPUT_PARAM);
    EXPECT_EQ(SystemWord(), 0u);
    EXPECT_EQ(Calls(), Lines{});
    EXPECT_EQ(Groups().add_axis_calls, 0u) << "no group made";
  }
  // The bounds themselves are values of the card's range.
  ZBAS_ClearSystemError();
  ZBAS_HELIX_3P(0, -2147483648.0, 2147483647.0, 3.0, 4.0, 5.0, 6.0);
  // Two calls mean that both bounds were accepted: one sets the plane, one is the move.
  EXPECT_EQ(Calls().size(), 2u);
  ExpectBaseWords({0, 1, 2}, 0);
}

TEST_F(PathStatementTest, WithoutBaseAxesNothingMovesAndTheGroupsFailureIsReported) {
  // With no base axis there is no axis word to hold the error, so it goes to the system word.
  Base({});
  ZBAS_LINE(1.0);
  EXPECT_EQ(Calls(), Lines{});
  EXPECT_EQ(SystemWord(), ZEB_ERR_NO_BASE_AXIS);
  // Base axes of two cards make no group either.
  Members({0, 6});
  ZBAS_PTP(1.0, 2.0);
  EXPECT_EQ(Calls(), Lines{});
  // Axis 0 is on board 0 and axis 6 on board 1. Here base axes exist, so the error can be found in
  // an axis word.
  EXPECT_EQ(ErrorWord(0), ZEB_ERR_BASE_AXES_DEVICE);
}

TEST_F(PathStatementTest, APathStartsAtItsThresholdAndLaterSegmentsJoinTheRunningBuffer) {
  Members({0, 1});
  // With a threshold of 2 the first line is only added, the second is added and starts the buffer,
  // and the arc and the end marker join it. That makes four added segments and one start.
  ZBAS_PATHBEGIN(2);
  EXPECT_EQ(Groups().add_axis_calls, 2u) << "the group is made at the path's begin";
  ZBAS_LINE(1.0, 2.0);
  // This is a copy of the counters and does not follow later statements, so it is taken again
  // after each of them.
  ZebStubGroups g = Groups();
  EXPECT_EQ(g.add_paths, 1u);
  EXPECT_EQ(g.path_command, MVX_PATH_LINE_2AX);
  EXPECT_EQ(g.move_paths, 0u);
  ZBAS_LINEABS(3.0, 4.0);
  g = Groups();
  EXPECT_EQ(g.path_command, MVX_PATH_ABSLINE_2AX);
  EXPECT_EQ(g.path_end[0], 3.0);
  EXPECT_EQ(g.path_end[1], 4.0);
  EXPECT_EQ(g.move_paths, 1u) << "started after the second line";
  // An arc: end points first, centre second; the plane is set first.
  ZBAS_CIRC(1, 1.0, 0.0, 2.0, 0.0);
  g = Groups();
  // In a path the direction is part of the command: direction 1 selects the D1 form instead of
  // travelling as an argument.
  EXPECT_EQ(g.path_command, MVX_PATH_CIRC_D1);
  EXPECT_EQ(g.path_end[0], 2.0);
  EXPECT_EQ(g.path_centre[0], 1.0);
  ZBAS_PATHEND();
  g = Groups();
  EXPECT_EQ(g.add_paths, 4u);
  EXPECT_EQ(g.path_command, MVX_PATH_END);
  EXPECT_EQ(g.move_paths, 1u) << "the end only joins the running buffer";
  EXPECT_EQ(zeb::Statements().path_mode, 0);
  // The plane is a property set and goes out at once even in path mode, while the segments
  // themselves are not logged as moves.
  EXPECT_EQ(Calls(), (Lines{kPlane0})) << "no immediate move";

  // Threshold 0 waits for 10000 segments: the end starts the buffer.
  ZBAS_PATHBEGIN(0);
  EXPECT_EQ(zeb::Statements().path_threshold, 10000u);
  // One segment is far below 10000, so the count of starts stays at the 1 left by the first path
  // until the end raises it to 2.
  ZBAS_PTP(1.0, 1.0);
  EXPECT_EQ(Groups().move_paths, 1u);
  ZBAS_PATHEND();
  EXPECT_EQ(Groups().move_paths, 2u);
  EXPECT_EQ(zeb::Statements().path_threshold, 0u);
}

TEST_F(PathStatementTest, PathCommandsTakeTheirAxisCounts) {
  // Lines take 2 to 4 axes, point-to-point moves up to 6.
  Members({0, 1, 2, 3, 4});
  // A threshold of 100 is out of reach here, so the case is about which commands are accepted and
  // not about starting.
  ZBAS_PATHBEGIN(100);
  ZBAS_LINE(1.0, 2.0, 3.0, 4.0, 5.0);
  EXPECT_EQ(zeb::LastMessage(), "Add Path: Wrong Axis count!");
  ExpectBaseWords({0, 1, 2, 3, 4}, ZEB_ERR_PATH_AXIS_COUNT);
  EXPECT_EQ(Groups().add_paths, 0u);
  ZBAS_PTP(1.0, 2.0, 3.0, 4.0, 5.0);
  EXPECT_EQ(Groups().add_paths, 1u);
  EXPECT_EQ(Groups().path_command, MVX_PATH_PTP_5AX);
  // A circle on four base axes is a 2-axis command.
  ZBAS_ClearSystemError();
  // The base axes change while path mode stays on, and the statements below still go to the path
  // instead of moving at once.
  Members({0, 1, 2, 3});
  ZBAS_CIRC(0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0);
  EXPECT_EQ(Groups().path_command, MVX_PATH_CIRC_D0);
  ExpectBaseWords({0, 1, 2, 3}, 0);
  // No path takes an absolute three-point circle.
  const std::uint32_t added = Groups().add_paths;
  ZBAS_CIRCABS_3P(0, 1.0, 1.0, 2.0, 0.0);
  EXPECT_EQ(zeb::LastMessage(), "Add Path: Wrong Axis count!");
  EXPECT_EQ(Groups().add_paths, added);
  ExpectBaseWords({0, 1, 2, 3}, ZEB_ERR_PATH_AXIS_COUNT);
  // A helix is a 3-axis command.
  Members({0, 1, 2});
  ZBAS_HELIXABS(1, 0.0, 1.0, 0.0, -1.0, 2.0);
  EXPECT_EQ(Groups().path_command, MVX_PATH_ABSHELIX_3AX_D1);
}

TEST_F(PathStatementTest, ADwellIsCommand29WithItsTimeAsVelocityAlsoOutsidePathMode) {
  Members({0, 1});
  // A time of 0 is refused before the group is made, and the error goes to the system word, not to
  // the base axes.
  ZBAS_PATHDelay(0);
  EXPECT_EQ(SystemWord(), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(zeb::LastMessage(), "Path_Delay : : " + InvalidText());
  EXPECT_EQ(Groups().add_paths, 0u);
  EXPECT_EQ(Groups().add_axis_calls, 0u);
  // No path was begun, yet the dwell makes the group and adds a segment. The 250 is put in the
  // end, centre and velocity fields alike, and path mode is still 0 afterwards.
  ZBAS_PATHDelay(250);
  const ZebStubGroups g = Groups();
  EXPECT_EQ(g.add_paths, 1u);
  EXPECT_EQ(g.path_command, MVX_PATH_DELAY);
  EXPECT_EQ(g.path_end[0], 250.0);
  EXPECT_EQ(g.path_centre[0], 250.0);
  EXPECT_EQ(g.path_velocity, 250.0);
  EXPECT_EQ(zeb::Statements().path_mode, 0);
}

TEST_F(PathStatementTest, AnOutputInAPathIsQueuedForTheMemberItSwitches) {
  // Members on PhyIDs 2 and 3: their outputs are slots 0 and 1.
  Members({3, 2});
  // The threshold of 100 keeps the buffer from starting, so the outputs below stay queued.
  ZBAS_PATHBEGIN(100);
  Calls();
  ZBAS_WriteDO(9, 1);  // axis 2, bit 5
  ZebStubGroups g = Groups();
  EXPECT_EQ(g.add_paths, 1u);
  EXPECT_EQ(g.path_command, MVX_PATH_DO);
  // Channel 9 is 4 * 2 + 1, so axis 2 and bit 4 + 1 = 5. The high half names the bit to switch and
  // the low half gives its new state: 0x10001 << 5 is 2097184 for on. Axis 2 has the lower PhyID,
  // so it takes slot 0 though it is second in the base.
  EXPECT_EQ(g.path_end[0], static_cast<double>(0x10001 << 5));
  EXPECT_EQ(g.path_end[1], 0.0);
  EXPECT_EQ(g.path_centre[0], 0.0);
  ZBAS_WriteDO(14, 0);  // axis 3, bit 6
  g = Groups();
  EXPECT_EQ(g.path_end[0], 0.0);
  // Channel 14 is 4 * 3 + 2, so axis 3 and bit 6. Off leaves the low half empty but still names
  // the bit above it; a plain 0 would look like a slot with nothing to switch.
  EXPECT_EQ(g.path_end[1], static_cast<double>(0x10000 << 6));
  // The card's own output bit 3: in the first centre value.
  ZBAS_WriteDO(203, 1);
  g = Groups();
  // Channel 203 is bit 3 of the outputs from 200. The value is (0x10000 << 3) + 1: the high half
  // again names the bit, but the low half holds a bare 1 that is not shifted.
  EXPECT_EQ(g.path_centre[0], 524289.0);
  EXPECT_EQ(g.path_end[0], 0.0);
  EXPECT_EQ(Calls(), Lines{}) << "nothing switched at once";
  EXPECT_EQ(SystemWord(), 0u);

  // An axis outside the group, and an output of another card: refused,
  // nothing queued.
  for (std::uint16_t channel : {4, 24}) {
    SCOPED_TRACE(channel);
    ZBAS_ClearSystemError();
    ZBAS_WriteDO(channel, 1);
    EXPECT_EQ(SystemWord(), ZEB_ERR_DO_INDEX);
    EXPECT_EQ(zeb::LastMessage(), "Error of do index.");
    EXPECT_EQ(Groups().add_paths, 3u);
  }
  // After the path's end outputs switch at once again.
  ZBAS_PATHEND();
  ZBAS_WriteDO(9, 1);
  EXPECT_EQ(Calls(), (Lines{"Mvx_AxDoSetBit(ax2, u16 5, u8 1)"}));
}

TEST_F(PathStatementTest, GroupSpeedValuesNeedTheBaseBitAndTheirChecks) {
  Members({0, 1});
  // Without the base bit the set is ignored and the read answers 0, not the unset value. With the
  // bit the read shows that nothing was stored.
  ZBAS_SetGroupSpeed(3, 50.0);
  EXPECT_EQ(ZBAS_GetGroupSpeed(3), 0.0);
  EXPECT_EQ(ZBAS_GetGroupSpeed(B), kUnset);
  // Kept without a group; sent to the group when it is made.
  ZBAS_SetGroupSpeed(B, 50.0);
  ZBAS_SetGroupStartSpeed(B, 0.0);
  ZBAS_SetGroupJerk(B, 0.5);
  EXPECT_EQ(Groups().add_axis_calls, 0u);
  EXPECT_EQ(ZBAS_GetGroupSpeed(B), 50.0);
  EXPECT_EQ(ZBAS_GetGroupStartSpeed(B), 0.0);
  EXPECT_EQ(ZBAS_GetGroupJerk(B), 0.5);
  MakeGroup();
  const ZebStubGroups g = Groups();
  // This has to be an assertion, because the entries below mean nothing if fewer sets were made.
  // Start speed goes first, then speed, with jerk fifth. A start speed of 0 is a legal value and
  // is sent, whereas a speed of 0 is refused further down.
  ASSERT_GE(g.sets, 5u);
  EXPECT_EQ(g.set_id[0], 701u);
  EXPECT_EQ(g.set_value[0], 0.0);
  EXPECT_EQ(g.set_value[1], 50.0);
  EXPECT_EQ(g.set_value[4], 0.5);

  // The read is the getter that matches the refused setter, so that one loop can compare the kept
  // value before and after. The jerk has an upper limit and answers with a message of its own.
  struct Refusal {
    const char* name;
    std::function<void()> run;
    std::function<double()> read;
    std::string message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Refusal> refusals = {
      {"speed 0", [] { ZBAS_SetGroupSpeed(B, 0.0); }, [] { return ZBAS_GetGroupSpeed(B); }, InvalidText()},
      {"acc -1", [] { ZBAS_SetGroupAcc(B, -1.0); }, [] { return ZBAS_GetGroupAcc(B); }, InvalidText()},
      {"dec NaN", [nan] { ZBAS_SetGroupDec(B, nan); }, [] { return ZBAS_GetGroupDec(B); }, InvalidText()},
      {"start -0.5", [] { ZBAS_SetGroupStartSpeed(B, -0.5); }, [] { return ZBAS_GetGroupStartSpeed(B); },
       InvalidText()},
      {"jerk 1.5", [] { ZBAS_SetGroupJerk(B, 1.5); }, [] { return ZBAS_GetGroupJerk(B); }, kOutOfRange},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    ZBAS_ClearSystemError();
    const double before = r.read();
    r.run();
    // This also catches a stored NaN, since NaN is equal to nothing, itself included.
    EXPECT_EQ(r.read(), before);
    EXPECT_EQ(zeb::LastMessage(), r.message);
    ExpectBaseWords({0, 1}, MVX_ERR_INVALID_INPUT_PARAM);
    EXPECT_EQ(SystemWord(), 0u);
    EXPECT_EQ(Calls(), Lines{});
  }
  // With a group: sent first, kept only once the card took it.
  ZBAS_ClearSystemError();
  ZBAS_SetGroupAcc(B, 800.0);
  EXPECT_EQ(Calls(), (Lines{"Mvx_SetProperty(gp, u32 703, f64 800, u32 8)"}));
  EXPECT_EQ(ZBAS_GetGroupAcc(B), 800.0);
  // The card now refuses the property, so the new 900 must not be kept: the value a program reads
  // back stays one that was not refused.
  Result("Mvx_SetProperty", MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED);
  ZBAS_SetGroupDec(B, 900.0);
  EXPECT_NE(ZBAS_GetGroupDec(B), 900.0);
  ExpectBaseWords({0, 1}, MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED);
}

TEST_F(PathStatementTest, GroupReadsAndGroupFormsActOnTheCurrentGroupOnly) {
  Members({0, 1});
  // No group yet: nothing read, none made.
  EXPECT_EQ(ZBAS_GetGroupCurrentSpeed(B), 0.0);
  EXPECT_EQ(ZBAS_GetGroupState(B), 0u);
  ZBAS_GPPAUSEMOTION();
  ZBAS_GpSetSpdFwd(1);
  EXPECT_EQ(ZBAS_GpGetSpdFwd(), 0u);
  // Nonzero starting values make a write of 0 visible. Four times 7 is the 28 expected below.
  std::uint32_t index = 7, command = 7, remaining = 7, free_count = 7;
  ZBAS_PathStatus(&index, &command, &remaining, &free_count);
  EXPECT_EQ(index + command + remaining + free_count, 28u) << "untouched";
  EXPECT_EQ(Calls(), Lines{});
  EXPECT_EQ(Groups().add_axis_calls, 0u);

  MakeGroup();
  ScriptGroups([](ZebStubGroups* g) {
    g->group_state = MVX_GP_STATE_MOTION;
    g->spd_fwd = 1;
  });
  Outputs("Mvx_GpGetCmdVel", {123.5});
  EXPECT_EQ(ZBAS_GetGroupCurrentSpeed(B), 123.5);
  // The log below holds a single velocity read, so this call ends before it reaches the driver.
  EXPECT_EQ(ZBAS_GetGroupCurrentSpeed(0), 0.0) << "without the base bit";
  EXPECT_EQ(ZBAS_GetGroupState(B), MVX_GP_STATE_MOTION);
  ZBAS_GPPAUSEMOTION();
  ZBAS_GPRESUMEMOTION();
  // The 5 reaches the driver as i32 1: any nonzero argument is meant as on.
  ZBAS_GpSetSpdFwd(5);
  ZBAS_VCHANGE(B, 5.0);
  ZBAS_VCHANGERATE(B, 50);
  ZBAS_RESETERR(B);
  EXPECT_EQ(Calls(), (Lines{"Mvx_GpGetCmdVel(gp, out)", "Mvx_GpPauseMotion(gp)", "Mvx_GpResumeMotion(gp)",
                            "Mvx_SetProperty(gp, u32 809, i32 1, u32 4)", "Mvx_GpChangeVel(gp, f64 5)",
                            "Mvx_GpChangeVelByRate(gp, u32 50)", "Mvx_GpResetError(gp)"}));
  EXPECT_EQ(ZBAS_GpGetSpdFwd(), 1u);
  ZBAS_PathStatus(&index, &command, &remaining, &free_count);
  EXPECT_EQ(remaining, 0u);
  // With nothing queued, the whole buffer of 10000 segments is free.
  EXPECT_EQ(free_count, 10000u);

  // Failures go to the base axes; a failed read answers 0.
  Result("Mvx_GpPauseMotion", MVX_ERR_DEV_PROPERTY_ID_READ_ONLY);
  ZBAS_GPPAUSEMOTION();
  ExpectBaseWords({0, 1}, MVX_ERR_DEV_PROPERTY_ID_READ_ONLY);
  ZBAS_ClearSystemError();
  // This read takes its result from the group script and not from Result(), which is why the
  // failure is set in a field here.
  ScriptGroups([](ZebStubGroups* g) { g->spd_fwd_result = MVX_ERR_PROPERTY_ID_NOT_SUPPORTED; });
  EXPECT_EQ(ZBAS_GpGetSpdFwd(), 0u);
  ExpectBaseWords({0, 1}, MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  ZBAS_ClearSystemError();
  Result("Mvx_GpGetCmdVel", MVX_ERR_DEV_INVALID_PARAM);
  EXPECT_EQ(ZBAS_GetGroupCurrentSpeed(B), 0.0);
  ExpectBaseWords({0, 1}, MVX_ERR_DEV_INVALID_PARAM);
}

TEST_F(PathStatementTest, TheReferencePlaneIsReadFromTheGroupItMakes) {
  Base({});
  EXPECT_EQ(ZBAS_GetRefPlane(), 0);
  EXPECT_EQ(zeb::LastMessage(), "Axis count is less than 1  when doing Interpolation Motion!");
  Members({0, 1, 2});
  ScriptGroups([](ZebStubGroups* g) { g->ref_plane = 2; });
  EXPECT_EQ(ZBAS_GetRefPlane(), 2);
  EXPECT_EQ(Groups().add_axis_calls, 3u);
  ZBAS_ClearSystemError();
  ScriptGroups([](ZebStubGroups* g) { g->ref_plane_result = MVX_ERR_PROPERTY_ID_NOT_SUPPORTED; });
  // A failed read returns the error code itself as the plane, so a caller has to tell it from the
  // planes 0 to 2. The error goes to the system word, not to the base axes.
  EXPECT_EQ(ZBAS_GetRefPlane(), static_cast<std::int32_t>(MVX_ERR_PROPERTY_ID_NOT_SUPPORTED));
  EXPECT_EQ(SystemWord(), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  EXPECT_EQ(zeb::LastMessage(), "Get ref Plane failed!");
}

TEST_F(PathStatementTest, AResetEmptiesTheBufferAndKeepsPathModeAndTheMergeModeRidesOnEverySegment) {
  Members({0, 1});
  ZBAS_PATHBEGIN(5);
  // The low 16 bits count: 0x10003 is kept as merge mode 3, and the line that follows carries it
  // in its segment.
  ZBAS_SetMergeMod(0x10003);
  ZBAS_LINE(1.0, 1.0);
  EXPECT_EQ(Groups().path_merge, 3u);
  ZBAS_PATHRESET();
  EXPECT_EQ(Groups().reset_paths, 1u);
  // Path mode and threshold survive the reset, so statements after it go on filling the same path
  // without a new begin.
  EXPECT_EQ(zeb::Statements().path_mode, 1);
  EXPECT_EQ(zeb::Statements().path_threshold, 5u);
}

TEST_F(PathStatementTest, ATangentFollowsTheGroupInPlanes0To2) {
  // The axis that follows, 3, is not a member of the group. The checks run in a fixed order: the
  // axis must be configured, then the group is made, then the plane is checked. Errors of the
  // plane go to the word of axis 3 and not to the base axes.
  Members({0, 1});
  const std::int16_t start[3] = {1, 0, 0};
  ZBAS_TANGENTAX(3, start, 3, 0);
  EXPECT_EQ(Groups().add_axis_calls, 2u) << "the group is made before the plane's check";
  EXPECT_EQ(ErrorWord(3), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(zeb::LastMessage(), "TANGEN Plane : " + InvalidText());
  EXPECT_EQ(Groups().tangents, 0u);
  ZBAS_TANGENTAX(3, start, 2, 1);
  ZebStubGroups g = Groups();
  EXPECT_EQ(g.tangents, 1u);
  EXPECT_EQ(g.last_axis_phy, 3u);
  EXPECT_TRUE(g.had_group);
  // An axis not configured (bit 15 is not special) ends it before anything else.
  for (std::uint16_t axis : {40, 0x8000}) {
    ZBAS_TANGENTAX(axis, start, 0, 0);
    EXPECT_EQ(zeb::LastMessage(), "Wrong Axis Index: " + std::to_string(axis) + " !");
  }
  EXPECT_EQ(Groups().tangents, 1u);
}

// These are plain functions, so the test needs no fixture or devices. With axes 3, 1, 2, 0 and
// values 1, 2, 3, 4, axis 0 owns the 4 and axis 3 the 1, which gives 4, 2, 3, 1. Equal axes
// require a stable sort.
TEST(SortByAxisNumber, OrdersValuesByTheirAxesAndKeepsEqualAxesInOrder) {
  struct Case {
    std::vector<std::int16_t> axes;
    std::vector<double> values, sorted;
  };
  const std::vector<Case> cases = {
      {{2, 0}, {5, 7}, {7, 5}},
      {{3, 1, 2, 0}, {1, 2, 3, 4}, {4, 2, 3, 1}},
      {{1, 1, 0}, {1, 2, 3}, {3, 1, 2}},
      {{0}, {9}, {9}},
      {{2, 1, 0}, {1, 2}, {2, 1}},  // only as many as both have
  };
  for (const Case& c : cases) {
    // The sort works in place, and the cases are const, so it gets a copy.
    std::vector<double> v = c.values;
    zeb::SortByAxisNumber(c.axes, v);
    EXPECT_EQ(v, c.sorted);
  }
  // In these orders the plane is 0 when the third axis is the highest, 1 when it is the lowest and
  // 2 when it lies between. Three equal axes fall through to 2.
  EXPECT_EQ(zeb::HelixPlane(0, 1, 2), 0);
  EXPECT_EQ(zeb::HelixPlane(2, 0, 1), 2);
  EXPECT_EQ(zeb::HelixPlane(1, 2, 0), 1);
  EXPECT_EQ(zeb::HelixPlane(1, 1, 1), 2);
}

}  // namespace
