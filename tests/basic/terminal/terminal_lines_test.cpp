// Terminal lines through the recording driver: for each line, whether it
// is refused, the motion API calls its statement made with their arguments,
// and the reply; then the registers, the task messages, the cylinders and
// the error words a line leaves.
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/ipc/message_queue.hpp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "basic/comm/vr_region.h"
#include "basic/terminal/terminal_executor.h"
#include "mvx/error_codes.h"
#include "mvx/states.h"
#include "tests/basic/terminal/keyword_table.h"
#include "tests/basic/statements/statement_fixture.h"

namespace {

using zebstmttest::Lines;
using zebstmttest::StatementTest;
using zebstmttest::StubFn;

// Both texts are in brackets so that they cannot be mistaken for the numbers a query replies with.
constexpr const char* kUntouched = "(untouched)";
constexpr const char* kRefused = "(refused)";

// Sends text lines to the terminal executor on top of the statement fixture, so one test can check
// the reply of a line, the API calls it led to and the error words it left.
class TerminalLineTest : public StatementTest {
 protected:
  // The line's reply, kUntouched when it replied nothing, kRefused when
  // it was refused.
  std::string Run(const std::string& line) {
    // The reply is filled before the call. That tells a line that replied nothing from one that
    // replied with an empty text, and it shows when a refused line wrote a reply: the third text
    // below matches no expectation.
    std::string reply = kUntouched;
    if (!zeb::ExecuteTerminalCommand(*table_.map, line, &reply)) {
      return reply == kUntouched ? kRefused : "(refused, but the reply was written)";
    }
    return reply;
  }
  // The executor looks its keywords up in this map. As a member it is built and destroyed with the
  // fixture object, which googletest creates anew for each test.
  zebterminaltest::KeywordTable table_;
};

// One line with its expected reply and calls, and the values the stub gives out for it. Refused
// rows list no calls, since a refusal has to come before the API is reached.
struct Row {
  const char* line;
  std::string reply;  // kRefused, kUntouched or the text
  Lines calls;
  std::vector<std::pair<std::string, std::vector<double>>> outputs = {};
};

// Base axes 3 and 1 (PhyIDs 3 and 1 of board 0) throughout.
TEST_F(TerminalLineTest, EachLineReachesItsStatementOrIsRefused) {
  // Some rows rest on a conversion. JOGN turns the direction round, so its preset 0 is sent as 1
  // and a given 1 as 0. A rate of 50.9 is cut to 50, and an output value of 257 keeps its low
  // eight bits, 1. The I/O word 8192 has just bit 13 set, which makes MIO.INP 1 and MIO.RDY 0.
  const std::vector<Row> rows = {
      // Upper-cased; "(", ")" and "=" split like blanks.
      {"vl ax(0)=100", kUntouched, {"Mvx_SetProperty(ax0, u32 401, f64 100, u32 8)"}},
      {"VL AX 0 100", kUntouched, {"Mvx_SetProperty(ax0, u32 401, f64 100, u32 8)"}},
      {"?VL AX 0", "12.5", {"Mvx_GetProperty(ax0, u32 401, out, u32 8)"}, {{"Mvx_GetProperty", {12.5}}}},
      {"? VL AX 0", "12.5", {"Mvx_GetProperty(ax0, u32 401, out, u32 8)"}, {{"Mvx_GetProperty", {12.5}}}},
      {"  ?VH?X", "7", {"Mvx_GetProperty(ax3, u32 402, out, u32 8)"}, {{"Mvx_GetProperty", {7}}}},
      // No prefix: the first value, 0, for every base axis.
      {"VL(0)=100",
       kUntouched,
       {"Mvx_SetProperty(ax3, u32 401, f64 0, u32 8)", "Mvx_SetProperty(ax1, u32 401, f64 0, u32 8)"}},
      // A setter without its value would send the preset.
      {"VL AX 0", kRefused, {}},
      {"SPEL AX 2", kRefused, {}},
      // Moves: the filled values, then the 0.0 preset for the other axes.
      {"MOVE", kRefused, {}},
      {"MOVE 10 20", kUntouched, {"Mvx_AxMoveRel(ax3, f64 10)", "Mvx_AxMoveRel(ax1, f64 20)"}},
      {"MOVE 10", kUntouched, {"Mvx_AxMoveRel(ax3, f64 10)", "Mvx_AxMoveRel(ax1, f64 0)"}},
      {"MOVEABS AX 2 -7.25", kUntouched, {"Mvx_AxMoveAbs(ax2, f64 -7.25)"}},
      {"MOVE AX 2", kUntouched, {"Mvx_AxMoveRel(ax2, f64 0)"}},
      {"SETSTA AX 2 4", kUntouched, {"Mvx_AxSimStartSuspendRel(ax2, f64 4)"}},
      {"SETSTA_ABS 1E3", kUntouched,
       {"Mvx_AxSimStartSuspendAbs(ax3, f64 1000)", "Mvx_AxSimStartSuspendAbs(ax1, f64 0)"}},
      {"SETSTA_VEL AX 2 1", kUntouched, {"Mvx_AxSimStartSuspendVel(ax2, u16 1)"}},
      // Directions: the line's, inverted for the N and REVERSE words.
      {"FORWARD", kUntouched, {"Mvx_AxMoveVel(ax3, u16 0)", "Mvx_AxMoveVel(ax1, u16 0)"}},
      {"REVERSE AX 3", kUntouched, {"Mvx_AxMoveVel(ax3, u16 1)"}},
      {"JOGN", kUntouched, {"Mvx_AxJog(ax3, u16 1)", "Mvx_AxJog(ax1, u16 1)"}},
      {"JOGN AX 1", kUntouched, {"Mvx_AxJog(ax1, u16 1)"}},
      {"JOGN AX 1 1", kUntouched, {"Mvx_AxJog(ax1, u16 0)"}},
      {"JOGP AX 1 1", kUntouched, {"Mvx_AxJog(ax1, u16 1)"}},
      {"SVON", kUntouched, {"Mvx_AxSetSvOn(ax3, u32 1)", "Mvx_AxSetSvOn(ax1, u32 1)"}},
      {"SVOFF AX 2", kUntouched, {"Mvx_AxSetSvOn(ax2, u32 0)"}},
      // Stops: an unfilled deceleration stops with the axis's own.
      {"STOPDEC 5", kUntouched, {"Mvx_AxStopDecEx(ax3, f64 5)", "Mvx_AxStopDec(ax1)"}},
      {"STOPEMG AX 2", kUntouched, {"Mvx_AxStopEmg(ax2)"}},
      {"RESETERR", kUntouched, {"Mvx_AxResetError(ax3)", "Mvx_AxResetError(ax1)"}},
      // Exact counts.
      {"ADDMOVE 3 9", kUntouched, {"Mvx_AxMoveImpose(ax3, f64 3, f64 9)"}},
      {"ADDMOVE 3", kRefused, {}},
      {"PCHANGE AX 2 12", kUntouched, {"Mvx_AxChangePos(ax2, f64 12)"}},
      {"VCHANGE 50", kUntouched, {"Mvx_AxChangeVel(ax3, f64 50)"}},
      {"VCHANGE 50 10", kRefused, {}},
      {"VCHANGE AX 1 50 100 100", kUntouched, {"Mvx_AxChangeVelEx(ax1, f64 50, f64 100, f64 100)"}},
      {"VCHANGE_RATE AX 2 50.9", kUntouched, {"Mvx_AxChangeVelByRate(ax2, u32 50)"}},
      {"VCHANGE_RATE 150 2 3", kUntouched, {"Mvx_AxChangeVelExByRate(ax3, u32 150, f64 2, f64 3)"}},
      {"VCHANGE_RATE INF", kRefused, {}},
      {"VCHANGE_RATE NAN", kRefused, {}},
      {"JOGON AX 2", kUntouched, {"Mvx_AxSetExtDrive(ax2, u16 0)", "Mvx_AxSetExtDrive(ax2, u16 1)"}},
      {"MPGON", kUntouched, {"Mvx_AxSetExtDrive(ax3, u16 0)", "Mvx_AxSetExtDrive(ax3, u16 2)"}},
      {"MPGOFF AX 2 1", kRefused, {}},
      {"STARTSTA", kUntouched, {"Mvx_AxSimStart(ax3)"}},
      {"STOPSTA AX 2", kUntouched, {"Mvx_AxSimStop(ax2)"}},
      // GEAR: axis 1 follows the first base axis, 1 to 2.
      {"GEAR AX 1 1 2 0 0", kUntouched, {"Mvx_AxGearInAx(ax1, ax3, i32 1, i32 2, u32 0, u32 0)"}},
      {"GEAR AX 1 1 2", kRefused, {}},
      {"GEAR AX 1 -2.7 3 1 0", kUntouched, {"Mvx_AxGearInAx(ax1, ax3, i32 -2, i32 3, u32 1, u32 0)"}},
      {"GEAR AX 1 1 3E9 0 0", kRefused, {}},
      // Without a prefix any count is taken, but an unfilled slot has no integer.
      {"GEAR 1 2", kRefused, {}},
      {"PHASE AX 2 1 2 3 4", kUntouched, {"Mvx_AxPhaseAx(ax2, f64 1, f64 2, f64 3, f64 4)"}},
      {"GANTRY AX 2 0 1", kUntouched, {"Mvx_AxGantryInAx(ax2, ax3, u16 0, u16 1)"}},
      // Latch and compare words need their prefix.
      {"TRIGLTC", kRefused, {}},
      {"TRIGLTC AX 2", kUntouched, {"Mvx_AxTriggerLatch(ax2)"}},
      {"TRIGLTC AX 2 1", kRefused, {}},
      {"RESETLTC AX 2", kUntouched, {"Mvx_AxResetLatch(ax2)"}},
      {"?LMPOS AX 2", "6.5", {"Mvx_AxGetLatchData(ax2, u32 1, out)"}, {{"Mvx_AxGetLatchData", {6.5}}}},
      {"LDPOS AX 2", "6.5", {"Mvx_AxGetLatchData(ax2, u32 0, out)"}, {{"Mvx_AxGetLatchData", {6.5}}}},
      {"CPOS AX 2", "-4.5", {"Mvx_AxGetCmpData(ax2, out)"}, {{"Mvx_AxGetCmpData", {-4.5}}}},
      {"CMP AX 2 5", kUntouched, {"Mvx_AxSetCmpData(ax2, f64 5)"}},
      {"CMP AX 2 1 9 2", kUntouched, {"Mvx_AxSetCmpAuto(ax2, f64 1, f64 9, f64 2)"}},
      {"CMP 5", kRefused, {}},
      {"?LTC_FLAG AX 2", "1", {"Mvx_AxGetLatchFlag(ax2, out)"}, {{"Mvx_AxGetLatchFlag", {1}}}},
      // Queries of the target.
      {"?STATE AX 2", "3", {"Mvx_AxGetState(ax2, out)"}},
      {"?SPEED", "12", {"Mvx_AxGetCmdVelocity(ax3, out)"}, {{"Mvx_AxGetCmdVelocity", {12}}}},
      {"?STATUS AX 2", "5", {"Mvx_AxGetMotionStatus(ax2, out)"}, {{"Mvx_AxGetMotionStatus", {5}}}},
      {"?DPOS AX 2", "20", {"Mvx_AxGetCmdPosition(ax2, out)"}},
      {"MPOS AX 2 -1", kUntouched, {"Mvx_AxSetActualPosition(ax2, f64 -1)"}},
      // The motion-I/O word of the first base axis, whatever the prefix.
      {"?MIO AX 2", "8192", {"Mvx_AxGetMotionIO(ax3, out)"}, {{"Mvx_AxGetMotionIO", {8192}}}},
      {"?MIO.INP", "1", {"Mvx_AxGetMotionIO(ax3, out)"}, {{"Mvx_AxGetMotionIO", {8192}}}},
      {"?MIO.RDY", "0", {"Mvx_AxGetMotionIO(ax3, out)"}, {{"Mvx_AxGetMotionIO", {8192}}}},
      {"MIO.INP", kRefused, {}},
      {"MIO", kRefused, {}},
      {"DSPEED", kUntouched, {}},
      {"?DSPEED", "12", {"Mvx_AxGetCmdVelocity(ax3, out)"}, {{"Mvx_AxGetCmdVelocity", {12}}}},
      // Channels.
      {"?DIN(103)", "1", {"Mvx_DaqDiGetBit(dev, u16 3, out)"}, {{"Mvx_DaqDiGetBit", {1}}}},
      {"DIN 103", "1", {"Mvx_DaqDiGetBit(dev, u16 3, out)"}, {{"Mvx_DaqDiGetBit", {1}}}},
      {"?DIN(3)=1", kRefused, {}},
      {"DOUT(201)=1", kUntouched, {"Mvx_DaqDoSetBit(dev, u16 1, u8 1)"}},
      {"DOUT 201 257", kUntouched, {"Mvx_DaqDoSetBit(dev, u16 1, u8 1)"}},
      {"DOUT 201", kRefused, {}},
      {"?DOUT 202", "1", {"Mvx_DaqDoGetBit(dev, u16 2, out)"}, {{"Mvx_DaqDoGetBit", {1}}}},
      // The simulated inputs: written without "=".
      {"SEMG_SET AX 0 1", kUntouched, {"Mvx_DevWriteMailBox(ax0, u16 1752, u32 0, u32 1, u32[] 1)"}},
      {"SINP_SET AX 2 0", kUntouched, {"Mvx_DevWriteMailBox(ax2, u16 1753, u32 0, u32 1, u32[] 0)"}},
      {"SEMG_SET AX 0 = 1", kRefused, {}},
      {"SLMTP_SET AX 0", kRefused, {}},
      // Words of every axis.
      {"SVONALL", kUntouched,
       {"Mvx_AxSetSvOn(ax0, u32 1)", "Mvx_AxSetSvOn(ax1, u32 1)", "Mvx_AxSetSvOn(ax2, u32 1)",
        "Mvx_AxSetSvOn(ax3, u32 1)", "Mvx_AxSetSvOn(ax0@b1, u32 1)", "Mvx_AxSetSvOn(ax1@b1, u32 1)"}},
      // Refused outright.
      {"CW", kRefused, {}},
      {"CCW 1", kRefused, {}},
      {"DONE", kRefused, {}},
      {"", kRefused, {}},
      {"   ", kRefused, {}},
      {"?", kRefused, {}},
      {"(", kRefused, {}},
      {"\tVL AX 0 1", kRefused, {}},
      {"VLX AX 0 1", kRefused, {}},
      {"?  VL AX 0", kRefused, {}},
      {"? ", kRefused, {}},
      {"?,VL AX 0,", "12.5", {"Mvx_GetProperty(ax0, u32 401, out, u32 8)"}, {{"Mvx_GetProperty", {12.5}}}},
      {"VL AX", kRefused, {}},
      {"VL AX 32 1", kRefused, {}},
      {"VL AX -1 1", kRefused, {}},
      {"VL AX0 1", kRefused, {}},
      {"?STATE AX 2 = 1", kRefused, {}},
      // Bounds: 60 tokens, 40 values.
      {"DSPEED 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36"
       " 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 57 58 59 60",
       kRefused,
       {}},
      {"MOVE 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38"
       " 39 40",
       kRefused,
       {}},
      {"?DSPEED 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36"
       " 37 38 39 40 41 42 43 44 45 46 47 48 49",
       "12",
       {"Mvx_AxGetCmdVelocity(ax3, out)"},
       {{"Mvx_AxGetCmdVelocity", {12}}}},
      {"MOVE 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32",
       kUntouched,
       {"Mvx_AxMoveRel(ax3, f64 1)", "Mvx_AxMoveRel(ax1, f64 2)"}},
      {"PATHLINKSTOP AX 2", kUntouched, {"Mvx_PathLinkStop(ax2)"}},
      {"PATHLINKSTOP", kUntouched, {"Mvx_PathLinkStop(ax3)"}},
  };
  // Axis 2 stands in state 3 at position 20.
  StubFn<ZebStubEventsFn>("ZebStub_Events")(
      [](ZebStubEvents* e, void*) {
        // The rows for ?STATE and ?DPOS script no outputs. Their replies, 3 and 20, come from
        // these two values in the stub's own axis model.
        e->state[2] = MVX_AX_STATE_ERROR_STOP;
        e->cmd_position[2] = 20.0;
      },
      nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // The script is emptied before the row's own outputs are added, so a value scripted for one
    // line does not answer a query in a later one.
    ClearScript();
    for (const auto& [key, values] : row.outputs) {
      Outputs(key, values);
      Result(key, 0);  // the stub answers some functions itself unless scripted
    }
    Base({3, 1});
    // The line runs before Calls() is read, because reading takes the calls recorded since the
    // last read and leaves the record empty for the next row.
    EXPECT_EQ(Run(row.line), row.reply);
    EXPECT_EQ(Calls(), row.calls);
  }
}

// Lines of a million characters and more must be neither cut short nor stopped by their length
// alone: what decides is the number of real tokens and whether they can be read.
TEST_F(TerminalLineTest, ALongLineIsRefusedWhateverItHolds) {
  EXPECT_EQ(Run("DSPEED" + std::string(1 << 20, '(')), kUntouched) << "empty tokens are not counted";
  std::string many = "DSPEED";
  // A hundred thousand values are far past the bound of 60 tokens, so the refusal comes from the
  // count.
  for (int k = 0; k < 100000; ++k) many += " 1";
  EXPECT_EQ(Run(many), kRefused);
  // The stray "x" stands behind a million blanks. If the line were cut before it, "VR 7 1" would
  // be left, which is a valid write.
  EXPECT_EQ(Run("VR 7 1" + std::string(1 << 20, ' ') + "x"), kRefused);
}

TEST_F(TerminalLineTest, BaseListsAlwaysEndAndEveryBaseAxisGetsAValue) {
  // Nine numbers: all of them reach the list statement (axes 6 to 8 are
  // not configured, so the list is refused as a whole).
  EXPECT_EQ(Run("BASE 0 1 2 3 4 5 6 7 8"), kUntouched);
  // The line itself was accepted; it is the statement that refused the list. A caller sees this in
  // the empty list, the error word and the message, not in the result of the line.
  EXPECT_EQ(zeb::Statements().base_axes.count, 0);
  EXPECT_EQ(SystemWord(), ZEB_ERR_AXIS_INDEX);
  EXPECT_EQ(zeb::LastMessage(), "Axis ID is wrong in base");
  // Six configured axes: all of them move, the last four by the preset.
  EXPECT_EQ(Run("BASE 5 4 3 2 1 0"), kUntouched);
  ASSERT_EQ(zeb::Statements().base_axes.count, 6);
  EXPECT_EQ(Run("MOVE 1 2"), kUntouched);
  // Values go by position in the list: 1 to axis 5 and 2 to axis 4, which are axes 1 and 0 of
  // board 1. The other four axes still get a call, with a distance of 0.
  EXPECT_EQ(Calls(), (Lines{"Mvx_AxMoveRel(ax1@b1, f64 1)", "Mvx_AxMoveRel(ax0@b1, f64 2)",
                            "Mvx_AxMoveRel(ax3, f64 0)", "Mvx_AxMoveRel(ax2, f64 0)", "Mvx_AxMoveRel(ax1, f64 0)",
                            "Mvx_AxMoveRel(ax0, f64 0)"}));
  // One assigned value for every base axis.
  EXPECT_EQ(Run("VH 40"), kUntouched);
  // Unlike MOVE, which fills up with its preset, an assignment without a prefix applies its first
  // value to the whole list, so the one number leads to six calls.
  EXPECT_EQ(Calls().size(), 6u);
  // "BASE" alone is refused; a prefix is not part of the list.
  EXPECT_EQ(Run("BASE"), kRefused);
  EXPECT_EQ(Run("BASE AX 1 2"), kUntouched);
  // "AX 1" is taken as the prefix and dropped, which leaves 2 as the single entry.
  ASSERT_EQ(zeb::Statements().base_axes.count, 1);
  EXPECT_EQ(zeb::Statements().base_axes.axes[0], 2);
  // A list longer than the value slots: the values would not reach its
  // last axes, so the line is refused.
  Base(std::vector<std::int16_t>(33, 0));
  // The list holds axis 0 thirty-three times. The BASE keyword would refuse it for its repeats, so
  // the fixture sets it. The length alone decides here: FORWARD, which was given no value, is
  // refused as well.
  EXPECT_EQ(Run("MOVE 1"), kRefused);
  EXPECT_EQ(Run("FORWARD"), kRefused);
  EXPECT_TRUE(Calls().empty());
}

// Covers both names for the registers: VR takes the number as it is, TABLE counts from 10000.
// Numbers are cut to an integer toward zero before the range check.
TEST_F(TerminalLineTest, RegistersAreReadAndWrittenWithinTheRegion) {
  EXPECT_EQ(Run("VR(7)=2.5"), kUntouched);
  EXPECT_EQ(zeb::vr::Read(7), 2.5);
  EXPECT_EQ(Run("?VR(7)"), "2.5");
  // 509999.7 is cut to 509999, the last register, since 510000 is refused below. The read back
  // gives the short form 1e+06 and not 1000000.
  EXPECT_EQ(Run("VR 509999.7 1E6"), kUntouched);
  EXPECT_EQ(Run("?VR 509999"), "1e+06");
  zeb::vr::Write(0, 4.5);
  EXPECT_EQ(Run("?VR -0.5"), "4.5") << "truncated toward zero";
  // TABLE(5) is register 10000 + 5, so it reads the value written here.
  zeb::vr::Write(10005, -3.25);
  EXPECT_EQ(Run("?TABLE(5)"), "-3.25");
  EXPECT_EQ(Run("TABLE(5)=7"), kUntouched);
  EXPECT_EQ(zeb::vr::Read(10005), 7.0);
  // Register 0 is where a bad number could end up if it were converted carelessly, so its value is
  // kept for comparison after the refusals.
  const double before = zeb::vr::Read(0);
  // The list covers numbers past the end, below 0 and beyond 32 bits signed, NaN and infinity, and
  // a missing number or value. TABLE also refuses a value with a fraction, 1.5, although VR
  // accepts 2.5. ?TABLE(-5) would be register 9995, inside the region, and is refused all the
  // same.
  for (const char* line : {"TABLE(5)=1.5", "VR(4000000000)=1", "?VR(4000000000)", "VR(510000)=1", "?VR(-1)",
                           "?VR(NAN)", "VR(INF)=1", "?VR", "VR(7)", "VR(7)=", "?TABLE(-5)", "TABLE(-1)=1", "TABLE 5",
                           "?TABLE"}) {
    EXPECT_EQ(Run(line), kRefused) << line;
  }
  EXPECT_EQ(zeb::vr::Read(0), before);
  // Register 7 still holds its first value: "VR(7)" and "VR(7)=" give no value and must not store
  // a preset in its place.
  EXPECT_EQ(zeb::vr::Read(7), 2.5);
}

TEST_F(TerminalLineTest, ATaskNameIsPostedUpperCaseWithoutItsQuotes) {
  EXPECT_EQ(Run("RUN_TASK \"Task1\""), kUntouched);
  EXPECT_EQ(Run("stop_task task1"), kUntouched);
  EXPECT_EQ(Run("RUN_TASK"), kRefused);
  EXPECT_EQ(Run("STOP_ALL"), kUntouched);
  std::vector<std::string> got;
  char buf[ZEB_GLOBAL_COMMAND_MSG_SIZE];
  // Three messages are expected from four lines, as RUN_TASK without a name is refused. The order
  // checked below shows that it posted nothing in between.
  for (int k = 0; k < 3; ++k) {
    std::size_t size = 0;
    unsigned priority = 0;
    // timed_receive takes a point in time in UTC, not a duration. The limit makes a missing
    // message end in the size check below instead of blocking the test for good.
    const auto until = boost::posix_time::microsec_clock::universal_time() + boost::posix_time::seconds(10);
    if (!objects_->queue().timed_receive(buf, sizeof buf, size, priority, until)) break;
    got.emplace_back(buf, size);
  }
  ASSERT_EQ(got.size(), 3u);
  // A search limited to position 0 tests for a prefix. The fields between the name and the final
  // "|0" are left open.
  EXPECT_EQ(got[0].rfind("Start|TASK1|", 0), 0u) << got[0];
  EXPECT_EQ(got[0].substr(got[0].size() - 2), "|0") << got[0];
  EXPECT_EQ(got[1], "Stop|TASK1");
  EXPECT_EQ(got[2], "Stop_All|");
}

// A line is refused for what it says, not for how its statement ends. When the API call fails the
// line still counts as accepted, and the failure has to be fetched with the error queries.
TEST_F(TerminalLineTest, AFailedStatementKeepsTheLineAndTheErrorWordsTellIt) {
  Result("Mvx_AxMoveRel@ax2", MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Run("MOVE AX 2 5"), kUntouched);
  EXPECT_EQ(ErrorWord(2), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(zeb::LastMessage(), InvalidText());
  // The code is replied as hexadecimal digits without a prefix. The mask in the next query has bit
  // 2 set for axis 2, which reads 4.
  EXPECT_EQ(Run("?RUN_ERROR AX 2"), "80000009");
  EXPECT_EQ(Run("?ERROR_AXIS"), "4");
  // A failed mailbox write is the axis's failure too.
  Result("Mvx_DevWriteMailBox@ax1", MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Run("SALM_SET AX 1 1"), kUntouched);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Run("CLEAR_ERROR"), kUntouched);
  EXPECT_EQ(Run("?SYSTEM_ERROR"), "0");
}

TEST_F(TerminalLineTest, EmergencyStopWordsReadAndWriteTheCard) {
  // Axis 3 is on the first card and axis 4 on the second, so one line has to write the setting to
  // both devices.
  Base({3, 4});
  EXPECT_EQ(Run("EMG_LOGIC"), kRefused);
  EXPECT_EQ(Run("EMG_LOGIC 1"), kUntouched);
  EXPECT_EQ(Run("?EMG_LOGIC"), "1");
  // Two entries for three lines: the refused one made no call, and the query was answered without
  // adding to the record.
  EXPECT_EQ(Calls(), (Lines{"Mvx_SetProperty(dev, u32 220, i32 1, u32 4)",
                            "Mvx_SetProperty(dev@b1, u32 220, i32 1, u32 4)"}));
}

class TerminalCylinderTest : public TerminalLineTest {
 protected:
  // Replaces the configuration of the base fixture with one that defines cylinders, which the
  // tests below address as 5 and 2.
  std::string Config() const override { return zebstmttest::CylinderConfig(); }
};

TEST_F(TerminalCylinderTest, CylinderWordsTakeTheListOrOneCylinder) {
  EXPECT_EQ(Run("CYL_BASE 5 2"), kUntouched);
  EXPECT_EQ(zeb::Statements().cyl_base.count, 2);
  EXPECT_EQ(Run("CYL_MOVE 1"), kUntouched);
  // The calls are kept in a variable because reading empties the record and both entries are
  // examined below.
  Lines calls = Calls();
  ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(calls);
  EXPECT_NE(calls[0].find("u32 1"), std::string::npos) << calls[0];
  // 4294967295 is -1 seen as an unsigned 32-bit number. CYL_MOVE had one value for two cylinders,
  // so the second gets this preset, where MOVE would send 0.
  EXPECT_NE(calls[1].find("u32 4294967295"), std::string::npos) << "the preset for the second: " << calls[1];
  EXPECT_EQ(Run("CYL_MOVE"), kRefused);
  EXPECT_EQ(Run("CYL_FWTIME CYL 2 250"), kUntouched);
  EXPECT_EQ(Run("?CYL_FWTIME CYL 2"), "250");
  EXPECT_EQ(Run("CYL_BWENCVALUE 2.5"), kUntouched);
  // The value was set without a prefix, so it must be found on both cylinders of the list; the
  // time above was set for cylinder 2 by its prefix.
  EXPECT_EQ(Run("?CYL_BWENCVALUE CYL 2"), "2.5");
  EXPECT_EQ(Run("?CYL_BWENCVALUE CYL 5"), "2.5");
  EXPECT_EQ(Run("CYL_FWALMTIME CYL 2"), kRefused);
  EXPECT_EQ(Run("CYL_BASE 5 5"), kUntouched);
  // A repeated cylinder empties the list, as a repeated axis does for BASE, and again the line
  // itself counts as accepted.
  EXPECT_EQ(zeb::Statements().cyl_base.count, 0);
  EXPECT_EQ(zeb::LastMessage(), "CYL ID is wrong in cyl_base");
}

}  // namespace
