// The axis, speed, I/O and error statements: one table over every
// statement (the motion API function reached, its arguments in order with
// their widths, the events reset, the value answered), then the loop
// rules, the checks and where each failure is recorded.
#include <cmath>
#include <functional>
#include <limits>

#include "basic/statements/statements.h"
#include "mvx/error_codes.h"
#include "tests/basic/statements/statement_fixture.h"

namespace {

using zebstmttest::Lines;
using zebstmttest::StatementTest;
using zebstmttest::StubFn;

// Bit 15 marks the argument as a reference to the base axis list instead of an axis number.
// Looping statements then run through the list, as ZBAS_MOVEAX does with two calls, while
// first-axis statements such as ZBAS_PCHANGEAX use its first entry.
constexpr std::uint16_t B = 0x8000;  // the base axis list
// The three named bits make up 0x0E. The remaining bit, 0x01, has no name of its own here and is
// checked through kAll, which the statements that start a motion must reset.
constexpr std::uint8_t kAll = 0x0F, kCompared = 0x02, kLatched = 0x04, kBufferLatched = 0x08;

// One statement and what it must leave behind. `calls` is compared as a whole, so an extra call, a
// missing one or a changed order fails the row, and `outputs` holds what the stub hands back
// through the out parameters of the named function.
struct Row {
  const char* statement;
  std::function<double()> run;
  Lines calls;
  std::uint8_t events = 0;  // reset on axis 2 (and 3, 1 for the base list ones)
  double answer = 0.0;
  std::vector<std::pair<std::string, std::vector<double>>> outputs = {};
};

// Gives statements without a result the signature that Row::run needs. The fixed 0.0 equals the
// default of Row::answer, so such rows leave that field out.
double Void(const std::function<void()>& f) {
  f();
  return 0.0;
}

// Base axes 3 and 1 throughout; axis 2 is addressed directly.
const std::vector<Row>& Rows() {
  // These are static because the row lambdas capture nothing, and because Rows() hands out a
  // reference: the lambdas run after the function has returned, when ordinary locals would be
  // gone.
  static const double table[3] = {1.5, 2.5, 3.5};
  static double latched[2] = {};
  static std::uint32_t latch_count = 2, stored = 0;
  static std::int32_t free_places = 0;
  // The arguments are picked to expose narrowing and channel arithmetic. ZBAS_MOVEVAX gets 0x10001
  // and must pass u16 1. Axis input 6 arrives as ax1 bit 2, which fits 1*4+2. Axis outputs 9 and
  // 11 arrive as ax2 bits 5 and 7, which fits 2*4+1 and 2*4+3 with the bit moved up by 4. For
  // ZBAS_STOPAX a deceleration of 0 is passed on, while -1 and NaN select the call without a
  // value.
  static const std::vector<Row> rows = {
      {"ZBAS_MOVEAX", [] { return Void([] { ZBAS_MOVEAX(B, 10.0, 20.0); }); },
       {"Mvx_AxMoveRel(ax3, f64 10)", "Mvx_AxMoveRel(ax1, f64 20)"}, kAll},
      {"ZBAS_MOVEABSAX", [] { return Void([] { ZBAS_MOVEABSAX(2, -7.25); }); }, {"Mvx_AxMoveAbs(ax2, f64 -7.25)"}, kAll},
      {"ZBAS_MOVEVAX", [] { return Void([] { ZBAS_MOVEVAX(2, 0x10001); }); }, {"Mvx_AxMoveVel(ax2, u16 1)"}, kAll},
      {"ZBAS_HOMEAX", [] { return Void([] { ZBAS_SetHomeMode(2, 7); ZBAS_HOMEAX(2, 1); }); },
       {"Mvx_AxMoveHome(ax2, u32 7, u32 1)"}, kAll},
      {"ZBAS_MOVEJOGAX", [] { return Void([] { ZBAS_MOVEJOGAX(2, 1); }); }, {"Mvx_AxJog(ax2, u16 1)"}, kAll},
      {"ZBAS_STAAX", [] { return Void([] { ZBAS_STAAX(2, 4.0); }); }, {"Mvx_AxSimStartSuspendRel(ax2, f64 4)"}, kAll},
      {"ZBAS_STAABSAX", [] { return Void([] { ZBAS_STAABSAX(2, 4.0); }); }, {"Mvx_AxSimStartSuspendAbs(ax2, f64 4)"},
       kAll},
      {"ZBAS_STAVAX", [] { return Void([] { ZBAS_STAVAX(2, 1); }); }, {"Mvx_AxSimStartSuspendVel(ax2, u16 1)"}, kAll},
      {"ZBAS_STOPAX", [] { return Void([] { ZBAS_STOPAX(B, 0.0, -1.0); }); },
       {"Mvx_AxStopDecEx(ax3, f64 0)", "Mvx_AxStopDec(ax1)"}},
      {"ZBAS_STOPAX NaN", [] { return Void([] { ZBAS_STOPAX(2, std::nan("")); }); }, {"Mvx_AxStopDec(ax2)"}},
      {"ZBAS_STOPEMGAX", [] { return Void([] { ZBAS_STOPEMGAX(B); }); }, {"Mvx_AxStopEmg(ax3)", "Mvx_AxStopEmg(ax1)"}},
      {"ZBAS_SERVOAX", [] { return Void([] { ZBAS_SERVOAX(2, 0x7FFF); }); }, {"Mvx_AxSetSvOn(ax2, u32 32767)"}},
      {"ZBAS_ADDMOVEAX", [] { return Void([] { ZBAS_ADDMOVEAX(B, 3.0, 9.0); }); },
       {"Mvx_AxMoveImpose(ax3, f64 3, f64 9)"}},
      {"ZBAS_PCHANGEAX", [] { return Void([] { ZBAS_PCHANGEAX(B, 12.0); }); }, {"Mvx_AxChangePos(ax3, f64 12)"}},
      {"ZBAS_VCHANGEEX", [] { return Void([] { ZBAS_VCHANGEEX(2, 1.0, 2.0, 3.0); }); },
       {"Mvx_AxChangeVelEx(ax2, f64 1, f64 2, f64 3)"}},
      {"ZBAS_VCHANGERATEEX", [] { return Void([] { ZBAS_VCHANGERATEEX(B, 150, 2.0, 3.0); }); },
       {"Mvx_AxChangeVelExByRate(ax3, u32 150, f64 2, f64 3)"}},
      {"ZBAS_EXTDRIVERAX", [] { return Void([] { ZBAS_EXTDRIVERAX(2, 2); }); }, {"Mvx_AxSetExtDrive(ax2, u16 2)"}},
      {"ZBAS_STARTSTAAX", [] { return Void([] { ZBAS_STARTSTAAX(B); }); }, {"Mvx_AxSimStart(ax3)"}},
      {"ZBAS_STOPSTAAX", [] { return Void([] { ZBAS_STOPSTAAX(B); }); }, {"Mvx_AxSimStop(ax3)", "Mvx_AxSimStop(ax1)"}},
      {"ZBAS_GEARAX", [] { return Void([] { ZBAS_GEARAX(2, -2, 3, 1, 0); }); },
       {"Mvx_AxGearInAx(ax2, ax3, i32 -2, i32 3, u32 1, u32 0)"}},
      {"ZBAS_GANTRYAX", [] { return Void([] { ZBAS_GANTRYAX(2, 0, 1); }); },
       {"Mvx_AxGantryInAx(ax2, ax3, u16 0, u16 1)"}},
      {"ZBAS_PHASEAX", [] { return Void([] { ZBAS_PHASEAX(2, 1.0, 2.0, 3.0, 4.0); }); },
       {"Mvx_AxPhaseAx(ax2, f64 1, f64 2, f64 3, f64 4)"}},
      {"ZBAS_LPOS", [] { return ZBAS_LPOS(2, 1); }, {"Mvx_AxGetLatchData(ax2, u32 1, out)"}, 0, 6.5,
       {{"Mvx_AxGetLatchData", {6.5}}}},
      {"ZBAS_RESETLTC", [] { return Void([] { ZBAS_RESETLTC(2); }); }, {"Mvx_AxResetLatch(ax2)"},
       kLatched | kBufferLatched},
      {"ZBAS_LTC", [] { return Void([] { ZBAS_LTC(2); }); }, {"Mvx_AxTriggerLatch(ax2)"}},
      {"ZBAS_GetLatchBufferData",
       [] {
         // The count goes in as 2, the size of the array, and comes back as the number of entries.
         // The sum covers both outputs: 7.5 + 1 gives 8.5, whereas a count left at 2 would give
         // 9.5.
         ZBAS_GetLatchBufferData(B, latched, &latch_count);
         return latched[0] + latch_count;
       },
       {"Mvx_AxReadLatchBuffer(ax3, out, out)"}, 0, 8.5, {{"Mvx_AxReadLatchBuffer", {7.5, 1}}}},
      {"ZBAS_GetLatchBufferStatus",
       [] {
         ZBAS_GetLatchBufferStatus(B, &stored, &free_places);
         // Packs two outputs into one number so that a swap shows: 3 stored and 125 free give
         // 3125, the other way round 125003.
         return stored * 1000.0 + free_places;
       },
       {"Mvx_AxGetLatchBufferStatus(ax3, out, out)"}, 0, 3125.0, {{"Mvx_AxGetLatchBufferStatus", {3, 125}}}},
      {"ZBAS_RESETLTCBUF", [] { return Void([] { ZBAS_RESETLTCBUF(B); }); }, {"Mvx_AxResetLatchBuffer(ax3)"},
       kBufferLatched},
      {"ZBAS_CPOS", [] { return ZBAS_CPOS(2); }, {"Mvx_AxGetCmpData(ax2, out)"}, 0, -4.5, {{"Mvx_AxGetCmpData", {-4.5}}}},
      {"ZBAS_CMP", [] { return Void([] { ZBAS_CMP(2, 5.0); }); }, {"Mvx_AxSetCmpData(ax2, f64 5)"}},
      {"ZBAS_CMP_AUTO", [] { return Void([] { ZBAS_CMP_AUTO(2, 1.0, 9.0, 2.0); }); },
       {"Mvx_AxSetCmpAuto(ax2, f64 1, f64 9, f64 2)"}},
      {"ZBAS_CMP_TABLE", [] { return Void([] { ZBAS_CMP_TABLE(2, table, 3); }); },
       {"Mvx_AxSetCmpTable(ax2, f64[] 1.5, i32 3)"}},
      {"ZBAS_GETCMPFLAG", [] { return static_cast<double>(ZBAS_GETCMPFLAG(B)); },
       {"Mvx_DevReadMailBox(ax3, u16 1815, u32 0, u32 1, out)"}, 0, 1.0, {{"Mvx_DevReadMailBox", {0x40}}}},
      {"ZBAS_GETLTCFLAG", [] { return static_cast<double>(ZBAS_GETLTCFLAG(B)); }, {"Mvx_AxGetLatchFlag(ax3, out)"}, 0,
       1.0, {{"Mvx_AxGetLatchFlag", {1}}}},
      {"ZBAS_RESETCMP", [] { return Void([] { ZBAS_RESETCMP(B); }); },
       {"Mvx_DevWriteMailBox(ax3, u16 1816, u32 0, u32 1, u32[] 0)"}, kCompared},
      // Speed, I/O and error statements.
      {"ZBAS_VCHANGE", [] { return Void([] { ZBAS_VCHANGE(B, 5.0); }); }, {"Mvx_AxChangeVel(ax3, f64 5)"}},
      {"ZBAS_VCHANGERATE", [] { return Void([] { ZBAS_VCHANGERATE(2, 50); }); }, {"Mvx_AxChangeVelByRate(ax2, u32 50)"}},
      {"ZBAS_GetState", [] { return static_cast<double>(ZBAS_GetState(2)); }, {"Mvx_AxGetState(ax2, out)"}},
      {"ZBAS_GetCurrentSpeed", [] { return ZBAS_GetCurrentSpeed(B); }, {"Mvx_AxGetCmdVelocity(ax3, out)"}, 0, 12.0,
       {{"Mvx_AxGetCmdVelocity", {12.0}}}},
      {"ZBAS_RESETERR", [] { return Void([] { ZBAS_RESETERR(B); }); }, {"Mvx_AxResetError(ax3)", "Mvx_AxResetError(ax1)"}},
      {"ZBAS_WriteDO card", [] { return Void([] { ZBAS_WriteDO(201, 1); }); }, {"Mvx_DaqDoSetBit(dev, u16 1, u8 1)"}},
      {"ZBAS_WriteDO axis", [] { return Void([] { ZBAS_WriteDO(9, 1); }); }, {"Mvx_AxDoSetBit(ax2, u16 5, u8 1)"}},
      {"ZBAS_ReadDO card", [] { return static_cast<double>(ZBAS_ReadDO(202)); }, {"Mvx_DaqDoGetBit(dev, u16 2, out)"}, 0,
       1.0, {{"Mvx_DaqDoGetBit", {1}}}},
      {"ZBAS_ReadDO axis", [] { return static_cast<double>(ZBAS_ReadDO(11)); }, {"Mvx_AxDoGetBit(ax2, u16 7, out)"}, 0,
       1.0, {{"Mvx_AxDoGetBit", {1}}}},
      {"ZBAS_ReadDI card", [] { return static_cast<double>(ZBAS_ReadDI(103)); }, {"Mvx_DaqDiGetBit(dev, u16 3, out)"}, 0,
       1.0, {{"Mvx_DaqDiGetBit", {1}}}},
      {"ZBAS_ReadDI axis", [] { return static_cast<double>(ZBAS_ReadDI(6)); }, {"Mvx_AxDiGetBit(ax1, u16 2, out)"}, 0,
       1.0, {{"Mvx_AxDiGetBit", {1}}}},
      {"ZBAS_SetSpeed", [] { return Void([] { ZBAS_SetSpeed(B, 100.0, 0.0); }); },
       {"Mvx_SetProperty(ax3, u32 402, f64 100, u32 8)", "Mvx_SetProperty(ax1, u32 402, f64 0, u32 8)"}},
      {"ZBAS_GetSpeed", [] { return ZBAS_GetSpeed(2); }, {"Mvx_GetProperty(ax2, u32 402, out, u32 8)"}, 0, 33.0,
       {{"Mvx_GetProperty", {33.0}}}},
      // Live values of the parameter family.
      {"ZBAS_SetCmdPosition", [] { return Void([] { ZBAS_SetCmdPosition(B, 1.0, 2.0); }); },
       {"Mvx_AxSetCmdPosition(ax3, f64 1)", "Mvx_AxSetCmdPosition(ax1, f64 2)"}},
      {"ZBAS_SetActualPosition", [] { return Void([] { ZBAS_SetActualPosition(2, -1.0); }); },
       {"Mvx_AxSetActualPosition(ax2, f64 -1)"}},
      {"ZBAS_CMP_SetDo", [] { return Void([] { ZBAS_CMP_SetDo(2, 7u); }); }, {"Mvx_AxSetCmpDO(ax2, u32 7)"}},
      {"ZBAS_GetCmdPosition", [] { return ZBAS_GetCmdPosition(2); }, {"Mvx_AxGetCmdPosition(ax2, out)"}},
      {"ZBAS_GetActualPosition", [] { return ZBAS_GetActualPosition(B); }, {"Mvx_AxGetActualPosition(ax3, out)"}, 0,
       2.5, {{"Mvx_AxGetActualPosition", {2.5}}}},
      {"ZBAS_GetMotionIO", [] { return static_cast<double>(ZBAS_GetMotionIO(2)); }, {"Mvx_AxGetMotionIO(ax2, out)"}, 0,
       4096.0, {{"Mvx_AxGetMotionIO", {4096}}}},
      {"ZBAS_GetMotionStatus", [] { return static_cast<double>(ZBAS_GetMotionStatus(2)); },
       {"Mvx_AxGetMotionStatus(ax2, out)"}, 0, 5.0, {{"Mvx_AxGetMotionStatus", {5}}}},
  };
  return rows;
}

// Each row starts from the same base list, armed events and an emptied script, then checks the
// answer, the calls, the events and finally that no error was recorded. The last part matters
// because a statement could make the right call and still report a failure.
TEST_F(StatementTest, EveryStatementCallsItsFunctionWithItsArgumentsAndResetsItsEvents) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.statement);
    // The list is in descending order on purpose: calls for ax3 before ax1 prove that a loop
    // follows the list and not the axis numbers.
    Base({3, 1});
    // Events are armed on the three axes a row may touch, so that a reset on an axis the statement
    // should have left alone can be seen too.
    for (std::uint16_t a : {1, 2, 3}) SetEvents(a);
    ClearScript();
    for (const auto& [fn, values] : row.outputs) Outputs(fn, values);
    // The property read needs an explicit success result besides its outputs. Looking at the first
    // entry is enough because no row scripts more than one function.
    if (!row.outputs.empty() && row.outputs[0].first == "Mvx_GetProperty") Result("Mvx_GetProperty", 0);
    // The comparison is exact. The expected answers, such as 6.5 or 33, have exact binary forms,
    // so a new row should use values of that kind too.
    EXPECT_EQ(row.run(), row.answer);
    EXPECT_EQ(Calls(), row.calls);
    // The events of the axes acted on (2 alone, or the base axes 3 and 1).
    const bool base = row.calls.front().find("(ax3") != std::string::npos;
    // Whether a row acts on the base list is read from its first call, with the opening bracket
    // included. ZBAS_GEARAX(2, ...) logs "(ax2, ax3, ...": ax3 is there as the master, so the row
    // still counts as one for axis 2.
    EXPECT_EQ(EventsReset(2), base ? 0 : row.events);
    EXPECT_EQ(EventsReset(3), base ? row.events : 0);
    EXPECT_EQ(SystemWord(), 0u);
    EXPECT_EQ(ErrorWord(1) | ErrorWord(2) | ErrorWord(3), 0u);
    EXPECT_EQ(zeb::LastMessage(), "Success.");
  }
}

// ZBAS_BASEAX takes a variable number of axes ended by 0x7FFF. It accepts or refuses the list as a
// whole: a repeated or unconfigured axis leaves an empty list, not the part that was read before
// it.
TEST_F(StatementTest, TheBaseAxisListTakesConfiguredAxesOnceEach) {
  ZBAS_BASEAX(3, 1, 0x7FFF);
  EXPECT_EQ(zeb::Statements().base_axes.count, 2);
  EXPECT_EQ(zeb::Statements().base_axes.axes[0], 3);
  EXPECT_EQ(zeb::Statements().base_axes.axes[1], 1);
  // The terminator alone is a valid way to empty the list, so neither the system error word nor
  // the message changes.
  ZBAS_BASEAX(0x7FFF);
  EXPECT_EQ(zeb::Statements().base_axes.count, 0);
  EXPECT_EQ(SystemWord(), 0u);
  EXPECT_EQ(zeb::LastMessage(), "Success.");

  // Holds the call in a function because the two refused lists differ in their number of
  // arguments.
  struct Bad {
    std::function<void()> run;
  };
  // The first list names axis 0 twice, the second names axis 99, which is not configured. Both
  // must end in the same state and with the same report.
  const Bad bad[] = {{[] { ZBAS_BASEAX(0, 1, 0, 0x7FFF); }}, {[] { ZBAS_BASEAX(0, 99, 0x7FFF); }}};
  for (const Bad& b : bad) {
    // A valid list goes in first, so the count of 0 below shows that the refusal emptied it. The
    // error word is cleared as well, since the case before leaves the same code there.
    ZBAS_BASEAX(2, 0x7FFF);
    zeb::SetSystemErrorWord(0);
    b.run();
    EXPECT_EQ(zeb::Statements().base_axes.count, 0);
    // The old entry, 2, must be gone along with the count. First-axis statements use entry 0 even
    // when the list is empty.
    EXPECT_EQ(zeb::Statements().base_axes.axes[0], 0);
    EXPECT_EQ(SystemWord(), ZEB_ERR_AXIS_INDEX);
    EXPECT_EQ(zeb::LastMessage(), "Axis ID is wrong in base");
  }
  // The terminator counts with its low 16 bits; a number too.
  ZBAS_BASEAX(0x10002, 0x17FFF);
  // 0x10002 is cut to axis 2, and 0x17FFF to 0x7FFF, which ends the list after one entry.
  EXPECT_EQ(zeb::Statements().base_axes.count, 1);
  EXPECT_EQ(zeb::Statements().base_axes.axes[0], 2);

  // The result is the low 16 bits with no range check: 0x18005 becomes 0x8005, so the base list
  // bit survives, and -1 becomes 0xFFFF.
  EXPECT_EQ(ZBAS_GetAXIS(0x18005), 0x8005);
  EXPECT_EQ(ZBAS_GetAXIS(-1), 0xFFFF);
  EXPECT_EQ(ZBAS_GetAXIS(7), 7);
}

TEST_F(StatementTest, LoopsEndAtTheFirstFailureAndSkipAnAxisThatIsNotConfigured) {
  // The first failure ends the statement; the axis before keeps moving.
  Base({3, 1});
  // The "@ax3" suffix limits the scripted failure to that axis. Without it, as in the coupling
  // test, the result goes with the function name alone.
  Result("Mvx_AxMoveRel@ax3", MVX_ERR_INVALID_HANDLE);
  ZBAS_MOVEAX(B, 10.0, 20.0);
  EXPECT_EQ(Calls(), (Lines{"Mvx_AxMoveRel(ax3, f64 10)"}));
  EXPECT_EQ(ErrorWord(3), MVX_ERR_INVALID_HANDLE);
  // Axis 1 was not reached, so its word stays 0; the code belongs to the axis whose call failed.
  EXPECT_EQ(ErrorWord(1), 0u);
  EXPECT_EQ(zeb::LastMessage(), zeb::CodeText(MVX_ERR_INVALID_HANDLE));

  // An empty list: looping statements do nothing, a first-axis statement
  // acts on axis 0.
  ClearScript();
  ZBAS_ClearSystemError();
  // A marker text, so that the check further down can tell that no statement wrote a message. That
  // includes the ZBAS_PCHANGEAX call which succeeds: success leaves the message as it was.
  zeb::ReportMessage("kept");
  Base({});
  ZBAS_MOVEAX(B, 1.0);
  ZBAS_STOPEMGAX(B);
  ZBAS_SetMaxVel(B, 1.0);
  EXPECT_EQ(Calls(), Lines{});
  ZBAS_PCHANGEAX(B, 4.0);
  EXPECT_EQ(Calls(), (Lines{"Mvx_AxChangePos(ax0, f64 4)"}));
  EXPECT_EQ(zeb::LastMessage(), "kept");

  // An axis that is not configured is skipped with its value, except by
  // the emergency stop and the error reset, which end there.
  Base({3, 9, 1});
  // Values belong to positions in the list. Axis 9 uses up the 2.0 although it is skipped, so axis
  // 1 gets 3.0.
  ZBAS_MOVEAX(B, 1.0, 2.0, 3.0);
  EXPECT_EQ(Calls(), (Lines{"Mvx_AxMoveRel(ax3, f64 1)", "Mvx_AxMoveRel(ax1, f64 3)"}));
  EXPECT_EQ(SystemWord(), ZEB_ERR_AXIS_INDEX);
  EXPECT_EQ(zeb::LastMessage(), "Wrong Axis Index: 9 !");
  ZBAS_STOPEMGAX(B);
  EXPECT_EQ(Calls(), (Lines{"Mvx_AxStopEmg(ax3)"}));
  ZBAS_RESETERR(B);
  EXPECT_EQ(Calls(), (Lines{"Mvx_AxResetError(ax3)"}));
  // Clears the code left by the list above, so that the one checked next must come from addressing
  // axis 9 directly.
  ZBAS_ClearSystemError();
  ZBAS_STOPEMGAX(9);
  EXPECT_EQ(Calls(), Lines{});
  EXPECT_EQ(SystemWord(), ZEB_ERR_AXIS_INDEX);
  EXPECT_EQ(zeb::LastMessage(), "Wrong Axis Index: 9 !");
  EXPECT_EQ(ZBAS_GetErrorAxis(), 0u) << "an axis without a record has no error word";

  // Refused values end the loop before that axis's call.
  Base({0, 1});
  // Axis 0 accepts direction 0 and has been started by the time 0xFFFF is refused for axis 1. The
  // refusal does not undo that first call.
  ZBAS_MOVEVAX(B, 0, 0xFFFF);
  EXPECT_EQ(Calls(), (Lines{"Mvx_AxMoveVel(ax0, u16 0)"}));
  EXPECT_EQ(ErrorWord(1), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(zeb::LastMessage(), InvalidText());
  // Here the first value is the bad one. The loop ends at axis 0, and axis 1 gets no call although
  // its value 0 is valid.
  ZBAS_HOMEAX(B, 0x8000, 0);
  EXPECT_EQ(Calls(), Lines{});
  EXPECT_EQ(ErrorWord(0), MVX_ERR_INVALID_INPUT_PARAM);
  // A servo value with bit 15 skips its axis silently.
  ZBAS_ClearSystemError();
  zeb::ReportMessage("kept");
  // The limit lies at bit 15: the table above passes 0x7FFF through as 32767, while 0x8000 leaves
  // axis 1 without a call, a message or an error word.
  ZBAS_SERVOAX(B, 1, 0x8000);
  EXPECT_EQ(Calls(), (Lines{"Mvx_AxSetSvOn(ax0, u32 1)"}));
  EXPECT_EQ(zeb::LastMessage(), "kept");
  EXPECT_EQ(ZBAS_GetErrorAxis(), 0u);
  // A simultaneous-start direction above 1 is reported by its keyword.
  ZBAS_STAVAX(2, 2);
  // The direction is checked before the API is reached, so nothing is recorded, and the text names
  // the keyword where other refusals use the general one.
  EXPECT_EQ(Calls(), Lines{});
  EXPECT_EQ(ErrorWord(2), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(zeb::LastMessage(), "SETSTA_VEL : Invalid input parameter.");
}

// The first base axis is the master and the axis argument the slave. Axes 4 and 5 sit on the
// second card, so with axis 0 as master both couplings are refused before a call is made, and the
// code goes to the slave's error word.
TEST_F(StatementTest, CouplingsNeedBothAxesOnOneCard) {
  Base({0});
  ZBAS_GEARAX(5, 1, 1, 0, 0);
  ZBAS_GANTRYAX(4, 0, 0);
  EXPECT_EQ(Calls(), Lines{});
  EXPECT_EQ(ErrorWord(5), ZEB_ERR_GEAR_DEVICE);
  EXPECT_EQ(ErrorWord(4), ZEB_ERR_GANTRY_DEVICE);
  EXPECT_EQ(zeb::LastMessage(), "GANTRY: Master Axis and Slave Axis are not in the same motion card!");
  // A slave that is not configured: both reports.
  ZBAS_GEARAX(9, 1, 1, 0, 0);
  // The failed axis lookup sets the system error word, and the card check then writes its text
  // last. That is why the code and the message come from different reports.
  EXPECT_EQ(SystemWord(), ZEB_ERR_AXIS_INDEX);
  EXPECT_EQ(zeb::LastMessage(), "GEAR: Master Axis and Slave Axis are not in the same motion card!");
  // A refused coupling is the slave's failure.
  Base({4});
  Result("Mvx_AxGearInAx", MVX_ERR_INVALID_INPUT_PARAM);
  ZBAS_GEARAX(5, 1, 1, 2, 0);
  // Axis numbers run on from card to card: the first holds 0 to 3, so 5 is axis 1 and 4 is axis 0
  // of board 1.
  EXPECT_EQ(Calls(), (Lines{"Mvx_AxGearInAx(ax1@b1, ax0@b1, i32 1, i32 1, u32 2, u32 0)"}));
  EXPECT_EQ(ErrorWord(5), MVX_ERR_INVALID_INPUT_PARAM);
}

TEST_F(StatementTest, FailedReadsAnswerZeroAndEventsStayResetWhenTheCallFails) {
  Result("Mvx_DevReadMailBox", MVX_ERR_INVALID_INPUT_PARAM);
  // A value is scripted next to the failure. The statement has to answer 0 on the strength of the
  // result code, whatever the stub delivered.
  Outputs("Mvx_DevReadMailBox", {1});
  EXPECT_EQ(ZBAS_GETCMPFLAG(2), 0);
  EXPECT_EQ(ErrorWord(2), MVX_ERR_INVALID_INPUT_PARAM);
  Result("Mvx_AxResetLatch", MVX_ERR_INVALID_HANDLE);
  SetEvents(2);
  ZBAS_RESETLTC(2);
  // The reset of the two latch events does not depend on the call succeeding. 0x04 and 0x08 are
  // both gone although Mvx_AxResetLatch failed.
  EXPECT_EQ(EventsReset(2), kLatched | kBufferLatched);
  EXPECT_EQ(ErrorWord(2), MVX_ERR_INVALID_HANDLE);
  Result("Mvx_GetProperty", MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  EXPECT_EQ(ZBAS_GetAcc(1), 0.0);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  // A channel nobody holds: the lookup's code and text, nothing read.
  Calls();
  // The recorded calls were dropped just before this. The list checked at the end of the test
  // therefore also proves that the two unknown channels, 999 and 998, reached no API function.
  EXPECT_EQ(ZBAS_ReadDI(999), 0);
  EXPECT_EQ(SystemWord(), ZEB_ERR_DI_INDEX);
  EXPECT_EQ(zeb::LastMessage(), "Wrong DI Index: 999 !");
  EXPECT_EQ(zeb::WriteDo(998, 1), ZEB_ERR_DO_INDEX);
  EXPECT_EQ(zeb::LastMessage(), "Wrong DO Index: 998 !");
  // A failed output goes to the system error word.
  Result("Mvx_DaqDoSetBit", MVX_ERR_INVALID_HANDLE);
  // Card channel 200 is bit 0 of the device and has no axis to charge, so the failure is returned
  // and also kept in the system error word.
  EXPECT_EQ(zeb::WriteDo(200, 1), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(SystemWord(), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Calls(), (Lines{"Mvx_DaqDoSetBit(dev, u16 0, u8 1)"}));
}

TEST_F(StatementTest, TheErrorWordsAreReadAndClearedTogether) {
  Result("Mvx_AxResetError@ax2", MVX_ERR_INVALID_HANDLE);
  zeb::ResetErrorAllAxes();
  // The reset runs in ascending axis order and stops at the first failure: axis 3 and the second
  // card are not reached.
  EXPECT_EQ(Calls(), (Lines{"Mvx_AxResetError(ax0)", "Mvx_AxResetError(ax1)", "Mvx_AxResetError(ax2)"}));
  // The answer is a mask with one bit for each axis in error, here 4 for axis 2.
  EXPECT_EQ(ZBAS_GetErrorAxis(), 1u << 2);
  zeb::SetAxisError(31, 7);
  // An axis number beyond the table reads the last word: 40 is limited to 31, where the 7 was just
  // stored.
  EXPECT_EQ(ZBAS_GetMotionError(40), 7u);
  EXPECT_EQ(ZBAS_GetMotionError(2), MVX_ERR_INVALID_HANDLE);
  Base({2});
  // With the base list as argument the first entry is read, which is axis 2 here.
  EXPECT_EQ(ZBAS_GetMotionError(B), MVX_ERR_INVALID_HANDLE);
  zeb::SetSystemErrorWord(ZEB_ERR_DO_INDEX);
  EXPECT_EQ(ZBAS_GetSystemError(), ZEB_ERR_DO_INDEX);
  ZBAS_ClearSystemError();
  // One call clears both kinds of word: the bits of axes 2 and 31 are gone as well as the system
  // code.
  EXPECT_EQ(ZBAS_GetErrorAxis(), 0u);
  EXPECT_EQ(ZBAS_GetSystemError(), 0u);
  EXPECT_EQ(zeb::LastMessage(), zeb::CodeText(MVX_ERR_INVALID_HANDLE)) << "the message is not touched";
  zeb::ServoOnAllAxes();
  EXPECT_EQ(Calls().size(), 6u) << "every axis of both cards";
  zeb::ServoOffAllAxes();
  // Four axes on the first card and two on the second make six calls. The last one is axis 1 of
  // board 1, now with 0 for off.
  EXPECT_EQ(Calls().back(), "Mvx_AxSetSvOn(ax1@b1, u32 0)");
}

}  // namespace
