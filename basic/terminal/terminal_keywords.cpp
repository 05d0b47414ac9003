/*
 * Fills the table that maps each terminal keyword to its number, value kind, reply kind and, for
 * parameters, an axis parameter row. Words come from two constant lists: one spells out its kinds
 * in full, the other gives only number and keyword and has the rest derived from the axis
 * parameter table. BuildTerminalKeywordMap constructs the map in storage supplied by the caller,
 * enters the fixed words first and then passes each parameter word through ParamEntry. A parameter
 * word that needs a row and finds none stops the build with an exception. IsTerminalParamWord
 * tells the two groups apart by number alone, so its ranges and the parameter list must change
 * together.
 */
#include "basic/terminal/terminal_keywords.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace zeb {

namespace {

// One word whose kinds are written out by hand because no axis parameter row describes it. The
// table below fills these fields by position, so their order matters.
struct FixedWord {
  // Must stay outside the numbers that IsTerminalParamWord accepts, 57 to 177 and 192; that is why
  // the list jumps from 56 to 178 and from 186 to 193.
  std::int32_t number;
  // The map key, so it must be unique across both lists. Dotted words such as MIO.RDY are whole
  // keys of their own, separate from the plain MIO entry.
  const char* keyword;
  // Independent of the reply kind: CW has neither, MOVE has a value kind only, DSPEED has a reply
  // kind only and VR has both.
  TerminalValue value;
  // kNone marks a word with no reply kind. The kind can differ from the value kind, as with TABLE,
  // which pairs a kI16 value with a kF64 reply.
  TerminalReply reply;
};

// Every word that is not an axis parameter.
constexpr FixedWord kFixedWords[] = {
    {0, "BASE", TerminalValue::kI16, TerminalReply::kNone},
    {1, "SVON", TerminalValue::kI16, TerminalReply::kNone},
    {2, "SVOFF", TerminalValue::kI16, TerminalReply::kNone},
    {3, "MOVE", TerminalValue::kF64, TerminalReply::kNone},
    {4, "MOVEABS", TerminalValue::kF64, TerminalReply::kNone},
    {5, "FORWARD", TerminalValue::kI16, TerminalReply::kNone},
    {6, "REVERSE", TerminalValue::kI16, TerminalReply::kNone},
    {7, "HOMEP", TerminalValue::kI16, TerminalReply::kNone},
    {8, "HOMEN", TerminalValue::kI16, TerminalReply::kNone},
    {9, "STOPDEC", TerminalValue::kF64, TerminalReply::kNone},
    {10, "STOPEMG", TerminalValue::kI16, TerminalReply::kNone},
    {31, "ADDMOVE", TerminalValue::kF64, TerminalReply::kNone},
    {32, "PCHANGE", TerminalValue::kF64, TerminalReply::kNone},
    {33, "VCHANGE", TerminalValue::kF64, TerminalReply::kNone},
    {34, "VCHANGE_RATE", TerminalValue::kF64, TerminalReply::kNone},
    {35, "JOGP", TerminalValue::kI16, TerminalReply::kNone},
    {36, "JOGN", TerminalValue::kI16, TerminalReply::kNone},
    {37, "JOGON", TerminalValue::kF64, TerminalReply::kNone},
    {38, "JOGOFF", TerminalValue::kF64, TerminalReply::kNone},
    {39, "MPGON", TerminalValue::kF64, TerminalReply::kNone},
    {40, "MPGOFF", TerminalValue::kF64, TerminalReply::kNone},
    {41, "SETSTA", TerminalValue::kF64, TerminalReply::kNone},
    {42, "SETSTA_ABS", TerminalValue::kF64, TerminalReply::kNone},
    {43, "SETSTA_VEL", TerminalValue::kI16, TerminalReply::kNone},
    {44, "STARTSTA", TerminalValue::kF64, TerminalReply::kNone},
    {45, "STOPSTA", TerminalValue::kF64, TerminalReply::kNone},
    {46, "GEAR", TerminalValue::kF64, TerminalReply::kNone},
    {47, "PHASE", TerminalValue::kF64, TerminalReply::kNone},
    {48, "TRIGLTC", TerminalValue::kF64, TerminalReply::kNone},
    {49, "LDPOS", TerminalValue::kF64, TerminalReply::kF64},
    {50, "LMPOS", TerminalValue::kF64, TerminalReply::kF64},
    {51, "RESETLTC", TerminalValue::kF64, TerminalReply::kNone},
    {52, "CPOS", TerminalValue::kF64, TerminalReply::kF64},
    {53, "CMP", TerminalValue::kF64, TerminalReply::kNone},
    {54, "RESETCMP", TerminalValue::kF64, TerminalReply::kNone},
    {55, "RESETERR", TerminalValue::kI16, TerminalReply::kNone},
    {56, "WAIT", TerminalValue::kI16, TerminalReply::kNone},
    {178, "DOUT", TerminalValue::kI16, TerminalReply::kU16},
    {179, "VR", TerminalValue::kF64, TerminalReply::kF64},
    {180, "TABLE", TerminalValue::kI16, TerminalReply::kF64},
    {181, "CW", TerminalValue::kNone, TerminalReply::kNone},
    {182, "CCW", TerminalValue::kNone, TerminalReply::kNone},
    {183, "DONE", TerminalValue::kNone, TerminalReply::kNone},
    {184, "RUN_TASK", TerminalValue::kText, TerminalReply::kNone},
    {185, "STOP_TASK", TerminalValue::kText, TerminalReply::kNone},
    {186, "STOP_ALL", TerminalValue::kNone, TerminalReply::kNone},
    {193, "CYL_BASE", TerminalValue::kI16, TerminalReply::kNone},
    {194, "CYL_MOVE", TerminalValue::kI32, TerminalReply::kNone},
    {195, "CYL_STOP", TerminalValue::kI32, TerminalReply::kNone},
    {196, "CYL_ALMRESET", TerminalValue::kI32, TerminalReply::kNone},
    {197, "CYL_FWTIME", TerminalValue::kI32, TerminalReply::kU32},
    {198, "CYL_FWALMTIME", TerminalValue::kI32, TerminalReply::kU32},
    {199, "CYL_FWDONETYPE", TerminalValue::kI32, TerminalReply::kU32},
    {200, "CYL_FWENCVALUE", TerminalValue::kF64, TerminalReply::kF64},
    {201, "CYL_BWTIME", TerminalValue::kI32, TerminalReply::kU32},
    {202, "CYL_BWALMTIME", TerminalValue::kI32, TerminalReply::kU32},
    {203, "CYL_BWDONETYPE", TerminalValue::kI32, TerminalReply::kU32},
    {204, "CYL_BWENCVALUE", TerminalValue::kF64, TerminalReply::kF64},
    {205, "PATHLINKSTOP", TerminalValue::kI16, TerminalReply::kNone},
    {206, "RESETERRALL", TerminalValue::kNone, TerminalReply::kNone},
    {207, "SVONALL", TerminalValue::kNone, TerminalReply::kNone},
    {208, "SVOFFALL", TerminalValue::kNone, TerminalReply::kNone},
    {209, "CLEAR_ERROR", TerminalValue::kNone, TerminalReply::kNone},
    {210, "GANTRY", TerminalValue::kI16, TerminalReply::kNone},
    {211, "EMG_FILTER", TerminalValue::kI32, TerminalReply::kU32},
    {212, "EMG_LOGIC", TerminalValue::kI32, TerminalReply::kU32},
    {213, "DIN", TerminalValue::kI16, TerminalReply::kU16},
    {214, "STATE", TerminalValue::kI16, TerminalReply::kU16},
    {215, "SPEED", TerminalValue::kI16, TerminalReply::kF64},
    {216, "STATUS", TerminalValue::kI16, TerminalReply::kU32},
    {217, "LTC_FLAG", TerminalValue::kF64, TerminalReply::kU16},
    {218, "CMP_FLAG", TerminalValue::kF64, TerminalReply::kU16},
    {219, "ERROR_AXIS", TerminalValue::kNone, TerminalReply::kU32},
    {220, "RUN_ERROR", TerminalValue::kI16, TerminalReply::kHex},
    {221, "SYSTEM_ERROR", TerminalValue::kNone, TerminalReply::kHex},
    {222, "CYL_STATUS", TerminalValue::kI16, TerminalReply::kU32},
    {225, "DSPEED", TerminalValue::kNone, TerminalReply::kF64},
    {226, "MIO.RDY", TerminalValue::kNone, TerminalReply::kBit},
    {227, "MIO.ALM", TerminalValue::kNone, TerminalReply::kBit},
    {228, "MIO.PEL", TerminalValue::kNone, TerminalReply::kBit},
    {229, "MIO.NEL", TerminalValue::kNone, TerminalReply::kBit},
    {230, "MIO.ORG", TerminalValue::kNone, TerminalReply::kBit},
    {231, "MIO.DIR", TerminalValue::kNone, TerminalReply::kBit},
    {232, "MIO.EMG", TerminalValue::kNone, TerminalReply::kBit},
    {233, "MIO.PCS", TerminalValue::kNone, TerminalReply::kBit},
    {234, "MIO.ERC", TerminalValue::kNone, TerminalReply::kBit},
    {235, "MIO.EZ", TerminalValue::kNone, TerminalReply::kBit},
    {236, "MIO.CLR", TerminalValue::kNone, TerminalReply::kBit},
    {237, "MIO.LTC", TerminalValue::kNone, TerminalReply::kBit},
    {238, "MIO.SD", TerminalValue::kNone, TerminalReply::kBit},
    {239, "MIO.INP", TerminalValue::kNone, TerminalReply::kBit},
    {240, "MIO.SVON", TerminalValue::kNone, TerminalReply::kBit},
    {241, "MIO.ALRM", TerminalValue::kNone, TerminalReply::kBit},
    {242, "MIO.SPEL", TerminalValue::kNone, TerminalReply::kBit},
    {243, "MIO.SNEL", TerminalValue::kNone, TerminalReply::kBit},
    {244, "MIO.CMP", TerminalValue::kNone, TerminalReply::kBit},
    {245, "MIO.CAMDO", TerminalValue::kNone, TerminalReply::kBit},
    {246, "MIO", TerminalValue::kNone, TerminalReply::kU32},
    {247, "SEMG_SET", TerminalValue::kI16, TerminalReply::kNone},
    {248, "SLMTP_SET", TerminalValue::kI16, TerminalReply::kNone},
    {249, "SLMTN_SET", TerminalValue::kI16, TerminalReply::kNone},
    {250, "SORG_SET", TerminalValue::kI16, TerminalReply::kNone},
    {251, "SALM_SET", TerminalValue::kI16, TerminalReply::kNone},
    {252, "SINP_SET", TerminalValue::kI16, TerminalReply::kNone},
};

// Carries no kinds, since ParamEntry derives them from the parameter's row; a change of column
// type or writer there changes the terminal entry without an edit here.
struct ParamWord {
  // A number outside 57 to 177 and other than 192 also needs a change in IsTerminalParamWord,
  // which does not consult this list.
  std::int32_t number;
  // Has to equal one of the two keywords of an axis parameter row, except for DPOS, MPOS and
  // CMP_WIDTHEX, which ParamEntry treats specially.
  const char* keyword;
};

// The axis parameter words; their rows come from the parameter table.
constexpr ParamWord kParamWords[] = {
    {57, "VL"},
    {58, "VH"},
    {59, "ACC"},
    {60, "DEC"},
    {61, "JK"},
    {62, "HOME_MODE"},
    {63, "DPOS"},
    {64, "MPOS"},
    {65, "HOME_VL"},
    {66, "HOME_VH"},
    {67, "HOME_ACC"},
    {68, "HOME_DEC"},
    {69, "HOME_JK"},
    {70, "HOME_CROSS"},
    {71, "UNIT_NUM"},
    {72, "MAXVEL"},
    {73, "MAXACC"},
    {74, "MAXDEC"},
    {75, "PIN_MODE"},
    {76, "PIN_LOGIC"},
    {77, "POUT_MODE"},
    {78, "ALM_EN"},
    {79, "ALM_LOGIC"},
    {80, "ALM_MODE"},
    {81, "INP_EN"},
    {82, "INP_LOGIC"},
    {83, "ERC_LOGIC"},
    {84, "ERC_EN"},
    {85, "EL_EN"},
    {86, "EL_LOGIC"},
    {87, "EL_MODE"},
    {88, "SNEL_EN"},
    {89, "SNEL_MODE"},
    {90, "SNEL"},
    {91, "SPEL_EN"},
    {92, "SPEL_MODE"},
    {93, "SPEL"},
    {94, "ORG_LOGIC"},
    {95, "EZ_LOGIC"},
    {96, "BACKLASH_EN"},
    {97, "BACKLASH_PULSE"},
    {98, "LTC_LOGIC"},
    {99, "LTC_EN"},
    {100, "HOME_RESET"},
    {101, "CMP_SRC"},
    {102, "CMP_METHOD"},
    {103, "CMP_MODE"},
    {104, "CMP_LOGIC"},
    {105, "CMP_WIDTH"},
    {106, "CMP_EN"},
    {107, "DO_EN"},
    {108, "EXT_SRC"},
    {109, "EXT_EN"},
    {110, "EXT_PULSE"},
    {111, "EXT_MODE"},
    {112, "EXT_PRESET"},
    {113, "CAMDO_EN"},
    {114, "CAMDO_LPOS"},
    {115, "CAMDO_HPOS"},
    {116, "CAMDO_SRC"},
    {117, "CAMDO_LOGIC"},
    {118, "MODRAG"},
    {119, "BACKLASH_VEL"},
    {120, "PIN_MAXFREQ"},
    {121, "STA_SRC"},
    {122, "ORG_MODE"},
    {123, "IN1STOP_MODE"},
    {124, "IN1STOP_LOGIC"},
    {125, "IN1STOP_EN"},
    {126, "IN1STOP_EDGE"},
    {127, "IN1STOP_OFFSET"},
    {128, "IN2STOP_MODE"},
    {129, "IN2STOP_LOGIC"},
    {130, "IN2STOP_EN"},
    {131, "IN2STOP_EDGE"},
    {132, "IN2STOP_OFFSET"},
    {133, "IN4STOP_MODE"},
    {134, "IN4STOP_LOGIC"},
    {135, "IN4STOP_EN"},
    {136, "IN4STOP_EDGE"},
    {137, "IN4STOP_OFFSET"},
    {138, "IN5STOP_MODE"},
    {139, "IN5STOP_LOGIC"},
    {140, "IN5STOP_EN"},
    {141, "IN5STOP_EDGE"},
    {142, "IN5STOP_OFFSET"},
    {143, "LBUF_EN"},
    {144, "LBUF_DIST"},
    {145, "LBUF_EVENT"},
    {146, "LBUF_SRC"},
    {147, "LBUF_ID"},
    {148, "LTC_EDGE"},
    {149, "HOME_OFFSETDIST"},
    {150, "HOME_OFFSETVEL"},
    {151, "UNIT_DENOM"},
    {152, "PEL_TOL_EN"},
    {153, "PEL_TOL"},
    {154, "SPEL_TOL_EN"},
    {155, "SPEL_TOL"},
    {156, "NEL_TOL_EN"},
    {157, "NEL_TOL"},
    {158, "SNEL_TOL_EN"},
    {159, "SNEL_TOL"},
    {160, "CMP_WIDTHEX"},
    {161, "ALM_FILTER"},
    {162, "PEL_FILTER"},
    {163, "NEL_FILTER"},
    {164, "ORG_FILTER"},
    {165, "IN1_FILTER"},
    {166, "IN2_FILTER"},
    {167, "IN4_FILTER"},
    {168, "IN5_FILTER"},
    {169, "POUT_REVERSE"},
    {170, "INSTOP_DEC"},
    {171, "FE_LIMIT"},
    {172, "JOG_VLTIME"},
    {173, "JOG_VL"},
    {174, "JOG_VH"},
    {175, "JOG_ACC"},
    {176, "JOG_DEC"},
    {177, "JOG_JK"},
    {192, "MODULO"},
};

// Exact, case-sensitive comparison. Only the first argument may be null, which then matches
// nothing; the second must be a real string, so callers put the possibly absent keyword first.
bool Is(const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; }

// Linear search in table order, where the first matching row wins. The result points at the
// table's own row and ends up stored in the map, so the rows must outlive the map.
const AxisParamRow* RowOf(const char* keyword) {
  for (const AxisParamRow& r : AxisParamRows()) {
    // A row can be known under two keywords and either one finds it. A null keyword is simply a
    // non-match.
    if (Is(r.keyword, keyword) || Is(r.keyword2, keyword)) return &r;
  }
  // Null is an ordinary result here; ParamEntry turns it into an exception.
  return nullptr;
}

// Derives the kinds of one parameter word by testing in a fixed order: the two positions, then the
// column type, then the writer. The first case that fits decides, so reordering the tests can
// change an entry's kinds.
TerminalWord ParamEntry(const ParamWord& w) {
  // The command position and the encoder position are not cached; the
  // extended pulse width is the pulse width's field without its check.
  if (Is(w.keyword, "DPOS") || Is(w.keyword, "MPOS")) {
    // Returns before the row lookup, so these two words carry a null row and need no entry in the
    // parameter table. Code that uses the row of a parameter word has to allow for this.
    return {w.number, TerminalValue::kF64, TerminalReply::kF64, nullptr};
  }
  // CMP_WIDTHEX borrows the row of CMP_WIDTH but keeps its own number: the two entries are 160 and
  // 105 with the same row pointer, so only the number distinguishes them.
  const AxisParamRow* row = RowOf(Is(w.keyword, "CMP_WIDTHEX") ? "CMP_WIDTH" : w.keyword);
  // A parameter word without a row means the two tables disagree. Throwing here names the word and
  // ends the build, rather than letting a null row be read on the next line.
  if (row == nullptr) throw std::logic_error(std::string("terminal parameter without a row: ") + w.keyword);
  // Tested before the writer, so a kF32 column takes and replies kF64 whichever writer it has.
  if (row->type == layout::ColumnType::kF32) return {w.number, TerminalValue::kF64, TerminalReply::kF64, row};
  // From here on the column is not kF32, and the writer alone picks the kinds. This is the one
  // parameter case with 16-bit kinds, and its value kind is signed while its reply kind is
  // unsigned.
  if (row->writer == ParamWriter::kCacheOnly) return {w.number, TerminalValue::kI16, TerminalReply::kU16, row};
  // Keeps the reply signed too; falling through to the last case would give the same value kind
  // but a kU32 reply.
  if (row->writer == ParamWriter::kSigned) return {w.number, TerminalValue::kI32, TerminalReply::kI32, row};
  // The default for every remaining writer, so a newly added writer kind lands here unless it gets
  // a test of its own.
  return {w.number, TerminalValue::kI32, TerminalReply::kU32, row};
}

}  // namespace

// The storage must be large enough and suitably aligned for a TerminalKeywordMap. The caller keeps
// ownership of the memory, so the returned map must not be passed to plain delete; ending its life
// takes an explicit destructor call. A std::logic_error from ParamEntry passes through to the
// caller.
TerminalKeywordMap* BuildTerminalKeywordMap(void* storage) {
  // Placement new constructs the map inside the given storage and allocates nothing for the map
  // object itself.
  auto* map = new (storage) TerminalKeywordMap();
  // Fixed words get a null row, as DPOS and MPOS do, so a null row alone does not identify a fixed
  // word.
  for (const FixedWord& w : kFixedWords) (*map)[w.keyword] = {w.number, w.value, w.reply, nullptr};
  // Runs second, so a keyword present in both lists would silently end up with its parameter
  // entry, because assignment through the index replaces the earlier one.
  for (const ParamWord& w : kParamWords) (*map)[w.keyword] = ParamEntry(w);
  return map;
}

// Mirrors the numbers in kParamWords: 57 (VL) and 177 (JOG_JK) are inside, 178 (DOUT) is not, 192
// (MODULO) stands alone and 193 (CYL_BASE) is out again. True does not promise a row, since 63
// (DPOS) and 64 (MPOS) have none.
bool IsTerminalParamWord(std::int32_t number) { return (number >= 57 && number <= 177) || number == 192; }

}  // namespace zeb
