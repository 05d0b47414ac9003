#include "basic/terminal/terminal_executor.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "basic/core/terminal_hook.h"
#include "basic/statements/axis_params.h"
#include "basic/statements/axis_statement.h"
#include "basic/statements/statements.h"
#include "basic/terminal/terminal_args.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace {

// The keyword and at most 49 tokens after it; 32 values of each kind.
constexpr std::size_t kMaxTokens = 50;
constexpr std::size_t kSlotCount = 32;
// No prefix: the statements take the base axis (cylinder) list.
constexpr std::uint16_t kNoTarget = 0xFFFF;
constexpr std::int16_t kListEnd = 0x7FFF;
// VR(0) to VR(509999): the VR registers, then the TABLE cells.
constexpr double kVrCells = 510000.0;
constexpr std::int32_t kTableCells = 500000;

// The command numbers the dispatch names.
enum Command : std::int32_t {
  kBase = 0, kSvOn = 1, kSvOff = 2, kMove = 3, kMoveAbs = 4, kForward = 5, kReverse = 6, kHomeP = 7, kHomeN = 8,
  kStopDec = 9, kStopEmg = 10, kAddMove = 31, kPChange = 32, kVChange = 33, kVChangeRate = 34, kJogP = 35,
  kJogN = 36, kJogOn = 37, kJogOff = 38, kMpgOn = 39, kMpgOff = 40, kSetSta = 41, kSetStaAbs = 42, kSetStaVel = 43,
  kStartSta = 44, kStopSta = 45, kGear = 46, kPhase = 47, kTrigLtc = 48, kLdPos = 49, kLmPos = 50, kResetLtc = 51,
  kCPos = 52, kCmp = 53, kResetCmp = 54, kResetErr = 55, kWait = 56, kDPos = 63, kMPos = 64, kCmpWidthEx = 160,
  kDout = 178, kVr = 179, kTable = 180, kRunTask = 184, kStopTask = 185, kStopAll = 186, kCylBase = 193,
  kCylMove = 194, kCylStop = 195, kCylAlmReset = 196, kCylFwTime = 197, kCylBwEncValue = 204, kPathLinkStop = 205,
  kResetErrAll = 206, kSvOnAll = 207, kSvOffAll = 208, kClearError = 209, kGantry = 210, kEmgFilter = 211,
  kEmgLogic = 212, kDin = 213, kState = 214, kSpeed = 215, kStatus = 216, kLtcFlag = 217, kCmpFlag = 218,
  kErrorAxis = 219, kRunError = 220, kSystemError = 221, kCylStatus = 222, kDSpeed = 225, kMio = 246, kSemgSet = 247,
  kSinpSet = 252,
};

// The mailbox items of the simulated inputs, SEMG_SET to SINP_SET.
constexpr std::uint16_t kInputItems[] = {1752, 1748, 1749, 1750, 1751, 1753};

// Cylinder stop modes.
constexpr std::uint32_t kCylModeAlarmReset = 2;
constexpr std::uint32_t kCylModeStop = 3;

// One line, split, with its slots as the dispatch reads them.
struct Line {
  bool query = false;
  const TerminalWord* word = nullptr;
  std::vector<std::string> tokens;  // the keyword, then the non-empty tokens
  std::uint16_t target = kNoTarget;
  std::size_t values = 0;  // value tokens after the prefix
  std::array<std::int16_t, kSlotCount> i16;
  std::array<std::int32_t, kSlotCount> i32;
  std::array<double, kSlotCount> f64;
  std::array<std::string, kSlotCount> text;

  std::size_t n() const { return tokens.size(); }
  bool prefixed() const { return target != kNoTarget; }
  std::int32_t number() const { return word->number; }
};

// Splits at comma, parentheses, "=" and blank. The first two tokens are
// kept as they are (empty or not: they decide the keyword), of the others
// only the non-empty ones. False, with the tokens so far, once there are
// more than a line can take, so that a long line costs no more.
bool Split(const std::string& s, std::vector<std::string>* out) {
  out->assign(1, std::string());
  for (char c : s) {
    if (c != ',' && c != '(' && c != ')' && c != '=' && c != ' ') {
      out->back() += c;
    } else if (out->size() < 3 || !out->back().empty()) {
      if (out->size() > kMaxTokens + 1) return false;
      out->emplace_back();
    }
  }
  if (out->size() > 2 && out->back().empty()) out->pop_back();
  return true;
}

// The line's keyword, query flag and tokens; false when it is refused.
bool ReadLine(const TerminalKeywordMap& map, const std::string& raw, Line* line) {
  std::string text = UpperAscii(raw);
  const std::size_t start = text.find_first_not_of(' ');
  text.erase(0, start == std::string::npos ? text.size() : start);
  const bool assignment = text.find('=') != std::string::npos;
  std::vector<std::string> parts;
  if (!Split(text, &parts)) return false;
  std::string keyword;
  std::size_t first_value = 1;
  if (!parts[0].empty() && parts[0][0] == '?') {
    line->query = true;
    if (parts[0].size() > 1) {
      keyword = parts[0].substr(1, parts[0].find('?', 1) - 1);
    } else {
      if (parts.size() < 2) return false;
      keyword = parts[1];
      first_value = 2;
    }
  } else {
    keyword = parts[0];
  }
  const auto it = map.find(keyword);
  if (it == map.end()) return false;
  line->word = &it->second;
  if (assignment && line->word->number >= kTerminalFirstReadOnly) return false;
  line->tokens.push_back(keyword);
  for (std::size_t k = first_value; k < parts.size(); ++k) {
    if (parts[k].empty()) continue;
    // More tokens than the list holds refuse the line.
    if (line->tokens.size() == kMaxTokens) return false;
    line->tokens.push_back(parts[k]);
  }
  return true;
}

void Preset(Line* line) {
  line->i16.fill(-1);
  line->i32.fill(-1);
  line->f64.fill(std::bit_cast<double>(~std::uint64_t{0}));
  switch (line->number()) {
    case kBase:
    case kCylBase: line->i16.fill(kListEnd); break;
    case kSvOn: line->i16.fill(1); break;
    case kSvOff: line->i16.fill(0); break;
    case kForward:
    case kReverse:
    case kHomeP:
    case kHomeN:
    case kPathLinkStop:
      if (line->n() == 1 || line->tokens[1] == "AX") line->i16.fill(0);
      break;
    case kMove:
    case kMoveAbs:
    case kSetSta:
    case kSetStaAbs: line->f64.fill(0.0); break;
    default: break;
  }
}

bool Parse(Line* line) {
  const std::span<const std::string> tokens(line->tokens);
  bool ok = true;
  switch (line->word->value) {
    case TerminalValue::kNone: return true;
    case TerminalValue::kI16: ok = ParseShortArgs(tokens, line->target, line->i16); break;
    case TerminalValue::kI32: ok = ParseIntArgs(tokens, line->target, line->i32); break;
    case TerminalValue::kF64: ok = ParseDoubleArgs(tokens, line->target, line->f64); break;
    case TerminalValue::kText: ok = ParseStringArgs(tokens, line->target, line->text); break;
  }
  if (!ok) return false;
  const std::size_t head = line->prefixed() ? 3 : 1;
  line->values = line->n() > head ? line->n() - head : 0;
  return true;
}

// How many axes a target addresses: the base list's count, or one.
std::size_t AxisCount(std::uint16_t target) { return ValueCount(target); }

// The slots for every addressed axis: false when the list is longer than
// the slots, which would leave its last axes without a value.
template <typename T, typename U = T>
bool SlotValues(const std::array<T, kSlotCount>& slots, std::size_t count, std::vector<U>* out) {
  if (count > kSlotCount) return false;
  out->assign(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(count));
  return true;
}

// The 16-bit slots, each XOR d (the direction words).
std::array<std::int16_t, kSlotCount> Flipped(const std::array<std::int16_t, kSlotCount>& slots, std::int16_t d) {
  std::array<std::int16_t, kSlotCount> out{};
  for (std::size_t k = 0; k < kSlotCount; ++k) out[k] = static_cast<std::int16_t>(slots[k] ^ d);
  return out;
}

// A double that must become a signed 32-bit integer (truncated toward zero).
bool ToInt32(double v, std::int32_t* out) {
  const double t = std::trunc(v);
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return false;
  *out = static_cast<std::int32_t>(t);
  return true;
}

// The list of BASE and CYL_BASE: the numbers up to the first end marker.
std::vector<std::int16_t> ListValues(const std::array<std::int16_t, kSlotCount>& slots) {
  std::vector<std::int16_t> list;
  for (std::int16_t v : slots) {
    if (v == kListEnd) break;
    list.push_back(v);
  }
  return list;
}

using PerAxisI32 = void (*)(std::uint16_t, std::span<const std::int32_t>);
using PerAxisF64 = void (*)(std::uint16_t, std::span<const double>);

bool RunI32(const Line& l, const std::array<std::int16_t, kSlotCount>& slots, PerAxisI32 f) {
  std::vector<std::int32_t> v;
  if (!SlotValues(slots, AxisCount(l.target), &v)) return false;
  f(l.target, v);
  return true;
}

bool RunF64(const Line& l, PerAxisF64 f) {
  std::vector<double> v;
  if (!SlotValues(l.f64, AxisCount(l.target), &v)) return false;
  f(l.target, v);
  return true;
}

// The reply of a parameter word's getter in the word's format.
std::string ParamReply(const TerminalWord& w, double v) {
  if (w.reply == TerminalReply::kF64) return FormatDouble(v);
  const std::int64_t i = std::isfinite(v) ? static_cast<std::int64_t>(v) : 0;
  switch (w.reply) {
    case TerminalReply::kU16: return FormatUShort(static_cast<std::uint16_t>(i));
    case TerminalReply::kI32: return FormatLong(static_cast<std::int32_t>(i));
    default: return FormatULong(static_cast<std::uint32_t>(i));
  }
}

// Parameter words: a query replies with the getter, any other line sets
// the first value on every addressed axis.
bool RunParam(const Line& l, std::string* reply) {
  const TerminalWord& w = *l.word;
  if (l.query) {
    double v = 0.0;
    if (w.number == kDPos) {
      v = ZBAS_GetCmdPosition(l.target);
    } else if (w.number == kMPos) {
      v = ZBAS_GetActualPosition(l.target);
    } else {
      v = GetAxisParam(*w.param, l.target);
    }
    *reply = ParamReply(w, v);
    return true;
  }
  // A setter without a value would store the slot's preset (-1 or a NaN).
  if (l.values == 0) return false;
  const std::size_t count = AxisCount(l.target);
  if (w.value == TerminalValue::kF64) {
    const std::vector<double> v(count, l.f64[0]);
    if (w.number == kDPos) {
      SetCmdPosition(l.target, v);
    } else if (w.number == kMPos) {
      SetActualPosition(l.target, v);
    } else {
      SetAxisParam(*w.param, l.target, v);
    }
    return true;
  }
  const std::int32_t first = w.value == TerminalValue::kI16 ? l.i16[0] : l.i32[0];
  const std::vector<std::int32_t> v(count, first);
  if (w.number == kCmpWidthEx) {
    SetCmpPulseWidthEx(l.target, v);
  } else {
    SetAxisParam(*w.param, l.target, v);
  }
  return true;
}

// The cylinder settings: FW words 197 to 200, BW words 201 to 204.
bool RunCylSetting(const Line& l, std::string* reply) {
  const std::int32_t k = l.number() - kCylFwTime;
  const std::uint16_t backward = k >= 4 ? 1 : 0;
  const int field = k % 4;  // action time, alarm time, done type, encoder value
  if (l.query) {
    switch (field) {
      case 0: *reply = FormatULong(ZBAS_CylGetActionTime(l.target, backward)); break;
      case 1: *reply = FormatULong(ZBAS_CylGetAlmTime(l.target, backward)); break;
      case 2: *reply = FormatULong(ZBAS_CylGetDoneType(l.target, backward)); break;
      default: *reply = FormatDouble(ZBAS_CylGetEncValue(l.target, backward)); break;
    }
    return true;
  }
  if (l.values == 0) return false;
  const std::size_t count = CylCount(l.target);
  if (field == 3) {
    CylSetEncValue(l.target, backward, std::vector<double>(count, l.f64[0]));
    return true;
  }
  const std::vector<std::uint32_t> v(count, static_cast<std::uint32_t>(l.i32[0]));
  if (field == 0) CylSetActionTime(l.target, backward, v);
  if (field == 1) CylSetAlmTime(l.target, backward, v);
  if (field == 2) CylSetDoneType(l.target, backward, v);
  return true;
}

// DOUT, DIN, VR and TABLE: the first value is the channel or index.
bool RunRegister(const Line& l, std::string* reply) {
  switch (l.number()) {
    case kDin: *reply = FormatUShort(ZBAS_ReadDI(static_cast<std::uint16_t>(l.i16[0]))); return true;
    case kDout:
      if (l.query) {
        *reply = FormatUShort(ZBAS_ReadDO(static_cast<std::uint16_t>(l.i16[0])));
        return true;
      }
      if (l.values < 2) return false;
      ZBAS_WriteDO(static_cast<std::uint16_t>(l.i16[0]), static_cast<std::uint8_t>(l.i16[1] & 0xFF));
      return true;
    case kVr: {
      // Truncated toward zero; NaN, infinities and indexes outside the
      // region are refused.
      const double t = std::trunc(l.f64[0]);
      if (!(t > -1.0 && t < kVrCells)) return false;
      const auto index = static_cast<std::uint32_t>(t);
      if (l.query) {
        *reply = FormatDouble(ZBAS_ReadVR(index));
        return true;
      }
      if (l.values < 2) return false;
      ZBAS_WriteVR(index, l.f64[1]);
      return true;
    }
    default: {  // TABLE
      const std::int32_t index = l.i16[0];
      if (index < 0 || index >= kTableCells) return false;
      if (l.query) {
        *reply = FormatDouble(ZBAS_ReadTable(static_cast<std::uint32_t>(index)));
        return true;
      }
      if (l.values < 2) return false;
      ZBAS_WriteTable(static_cast<std::uint32_t>(index), static_cast<double>(l.i16[1]));
      return true;
    }
  }
}

// Words that need a prefix and exactly `values` values.
bool Exact(const Line& l, std::size_t values) { return l.prefixed() && l.values == values; }

// Moves, stops, homing, jogs, cylinders and changes of a motion under way;
// nullopt: not one of these words.
std::optional<bool> RunMotionWord(const Line& l, std::string* /*reply*/) {
  const std::uint16_t t = l.target;
  switch (l.number()) {
    case kBase:
      if (l.n() < 2) return false;
      BaseAx(ListValues(l.i16));
      return true;
    case kCylBase:
      if (l.n() < 2) return false;
      CylBase(ListValues(l.i16));
      return true;
    case kSvOn:
    case kSvOff: return RunI32(l, l.i16, &ServoAx);
    case kMove: return l.n() >= 2 && RunF64(l, &MoveAx);
    case kMoveAbs: return l.n() >= 2 && RunF64(l, &MoveAbsAx);
    case kSetSta: return l.n() >= 2 && RunF64(l, &StaAx);
    case kSetStaAbs: return l.n() >= 2 && RunF64(l, &StaAbsAx);
    case kSetStaVel: return l.n() >= 2 && RunI32(l, l.i16, &StaVAx);
    case kStopDec: return RunF64(l, &StopAx);  // an unfilled NaN: the axis's own deceleration
    case kStopEmg: ZBAS_STOPEMGAX(t); return true;
    case kResetErr: ZBAS_RESETERR(t); return true;
    case kForward: return RunI32(l, Flipped(l.i16, 0), &MoveVAx);
    case kReverse: return RunI32(l, Flipped(l.i16, 1), &MoveVAx);
    case kHomeP: return RunI32(l, Flipped(l.i16, 0), &HomeAx);
    case kHomeN: return RunI32(l, Flipped(l.i16, 1), &HomeAx);
    case kJogP:
    case kJogN: {
      const std::int16_t d = l.number() == kJogN ? 1 : 0;
      if (!l.prefixed() && l.n() == 1) {
        std::array<std::int16_t, kSlotCount> all{};
        all.fill(d);
        return RunI32(l, all, &MoveJogAx);
      }
      if (l.prefixed() && l.n() == 3) {
        MoveJogAx(t, std::vector<std::int32_t>{d});
        return true;
      }
      return RunI32(l, Flipped(l.i16, d), &MoveJogAx);
    }
    case kCylMove: {
      std::vector<std::uint32_t> v;
      if (l.n() < 2 || !SlotValues(l.i32, CylCount(t), &v)) return false;
      CylMove(t, v);
      return true;
    }
    case kCylStop:
    case kCylAlmReset: {
      CylStop(t, std::vector<std::uint32_t>(CylCount(t), l.number() == kCylStop ? kCylModeStop : kCylModeAlarmReset));
      return true;
    }
    case kAddMove:
      if (l.values != 2) return false;
      ZBAS_ADDMOVEAX(t, l.f64[0], l.f64[1]);
      return true;
    case kPChange:
      if (l.values != 1) return false;
      ZBAS_PCHANGEAX(t, l.f64[0]);
      return true;
    case kVChange:
      if (l.values == 1) {
        ZBAS_VCHANGE(t, l.f64[0]);
      } else if (l.values == 3) {
        ZBAS_VCHANGEEX(t, l.f64[0], l.f64[1], l.f64[2]);
      } else {
        return false;
      }
      return true;
    case kVChangeRate: {
      std::int32_t rate = 0;
      if ((l.values != 1 && l.values != 3) || !ToInt32(l.f64[0], &rate)) return false;
      if (l.values == 1) {
        ZBAS_VCHANGERATE(t, static_cast<std::uint32_t>(rate));
      } else {
        ZBAS_VCHANGERATEEX(t, static_cast<std::uint32_t>(rate), l.f64[1], l.f64[2]);
      }
      return true;
    }
    case kPathLinkStop: ZBAS_PathLinkStop(t); return true;
    case kWait: ZBAS_WAIT(t, static_cast<std::uint16_t>(l.i16[0])); return true;
    case kGantry:
      ZBAS_GANTRYAX(t, static_cast<std::uint16_t>(l.i16[0]), static_cast<std::uint16_t>(l.i16[1]));
      return true;
    default: return std::nullopt;
  }
}

// External drive, start-stop inputs, gear and phase.
std::optional<bool> RunDriveWord(const Line& l, std::string* /*reply*/) {
  const std::uint16_t t = l.target;
  switch (l.number()) {
    case kJogOn:
    case kJogOff:
    case kMpgOn:
    case kMpgOff:
      if (l.values != 0) return false;
      ZBAS_EXTDRIVERAX(t, 0);
      if (l.number() == kJogOn) ZBAS_EXTDRIVERAX(t, 1);
      if (l.number() == kMpgOn) ZBAS_EXTDRIVERAX(t, 2);
      return true;
    case kStartSta:
    case kStopSta:
      if (l.values != 0) return false;
      l.number() == kStartSta ? ZBAS_STARTSTAAX(t) : ZBAS_STOPSTAAX(t);
      return true;
    case kGear: {
      if (l.prefixed() && l.values != 4) return false;
      std::int32_t g[4] = {};
      for (int k = 0; k < 4; ++k) {
        if (!ToInt32(l.f64[static_cast<std::size_t>(k)], &g[k])) return false;
      }
      ZBAS_GEARAX(t, g[0], g[1], static_cast<std::uint32_t>(g[2]), static_cast<std::uint32_t>(g[3]));
      return true;
    }
    case kPhase:
      if (l.prefixed() && l.values != 4) return false;
      ZBAS_PHASEAX(t, l.f64[0], l.f64[1], l.f64[2], l.f64[3]);
      return true;
    default: return std::nullopt;
  }
}

// Latch and compare: arm, reset and read.
std::optional<bool> RunLatchWord(const Line& l, std::string* reply) {
  const std::uint16_t t = l.target;
  switch (l.number()) {
    case kTrigLtc:
    case kResetLtc:
    case kResetCmp:
      if (!Exact(l, 0)) return false;
      if (l.number() == kTrigLtc) ZBAS_LTC(t);
      if (l.number() == kResetLtc) ZBAS_RESETLTC(t);
      if (l.number() == kResetCmp) ZBAS_RESETCMP(t);
      return true;
    case kLdPos:
    case kLmPos:
      if (!Exact(l, 0)) return false;
      *reply = FormatDouble(ZBAS_LPOS(t, l.number() == kLdPos ? 0 : 1));
      return true;
    case kCPos:
      if (!Exact(l, 0)) return false;
      *reply = FormatDouble(ZBAS_CPOS(t));
      return true;
    case kLtcFlag:
    case kCmpFlag:
      if (!Exact(l, 0)) return false;
      *reply = FormatUShort(l.number() == kLtcFlag ? ZBAS_GETLTCFLAG(t) : ZBAS_GETCMPFLAG(t));
      return true;
    case kCmp:
      if (Exact(l, 1)) {
        ZBAS_CMP(t, l.f64[0]);
      } else if (Exact(l, 3)) {
        ZBAS_CMP_AUTO(t, l.f64[0], l.f64[1], l.f64[2]);
      } else {
        return false;
      }
      return true;
    default: return std::nullopt;
  }
}

// Reads of an axis's or cylinder's state.
std::optional<bool> RunStatusWord(const Line& l, std::string* reply) {
  const std::uint16_t t = l.target;
  switch (l.number()) {
    case kState: *reply = FormatUShort(ZBAS_GetState(t)); return true;
    case kSpeed: *reply = FormatDouble(ZBAS_GetCurrentSpeed(t)); return true;
    case kStatus: *reply = FormatULong(ZBAS_GetMotionStatus(t)); return true;
    case kRunError: *reply = FormatHex(ZBAS_GetMotionError(t)); return true;
    case kCylStatus: *reply = FormatULong(ZBAS_CylStatus(t)); return true;
    default: return std::nullopt;
  }
}

// The words of the statements with a value per axis, an exact count, or
// the target alone. False: refused.
bool RunAxisWord(const Line& l, std::string* reply) {
  for (auto* run : {&RunMotionWord, &RunDriveWord, &RunLatchWord, &RunStatusWord}) {
    if (const std::optional<bool> done = run(l, reply)) return *done;
  }
  return false;
}

// The simulated inputs: the first value into the axis's mailbox item; a
// failed write is the axis's error, as any statement's.
bool RunInput(const Line& l) {
  if (l.values == 0) return false;
  const std::uint16_t item = kInputItems[l.number() - kSemgSet];
  const std::uint32_t st = WriteAxisMailbox(l.target, item, l.i16[0]);
  if (st != 0) ReportAxisFailure(l.target, st);
  return true;
}

// Words that read no tokens.
bool RunPlainWord(const Line& l, std::string* reply) {
  const std::int32_t number = l.number();
  if (number >= kTerminalFirstMioBit && number <= kMio) {
    if (!l.query) return false;
    const std::uint32_t io = ZBAS_GetMotionIO(kNoTarget);
    *reply = FormatULong(number == kMio ? io : (io >> (number - kTerminalFirstMioBit)) & 1u);
    return true;
  }
  switch (number) {
    case kErrorAxis: *reply = FormatULong(ZBAS_GetErrorAxis()); return true;
    case kSystemError: *reply = FormatHex(ZBAS_GetSystemError()); return true;
    case kClearError: ZBAS_ClearSystemError(); return true;
    case kStopAll: ZBAS_StopAllTask(); return true;
    case kResetErrAll: ResetErrorAllAxes(); return true;
    case kSvOnAll: ServoOnAllAxes(); return true;
    case kSvOffAll: ServoOffAllAxes(); return true;
    case kDSpeed:
      if (l.query) *reply = FormatDouble(ZBAS_GetCurrentSpeed(kNoTarget));
      return true;
    default: return false;  // CW, CCW, DONE
  }
}

bool Dispatch(const Line& l, std::string* reply) {
  const std::int32_t number = l.number();
  if (l.word->value == TerminalValue::kNone) return RunPlainWord(l, reply);
  if (IsTerminalParamWord(number)) return RunParam(l, reply);
  switch (number) {
    case kEmgFilter:
    case kEmgLogic:
      if (l.query) {
        *reply = FormatULong(number == kEmgFilter ? ZBAS_GetEmgFilter() : ZBAS_GetEmgLogic());
        return true;
      }
      if (l.values == 0) return false;
      number == kEmgFilter ? ZBAS_SetEmgFilter(static_cast<std::uint32_t>(l.i32[0]))
                           : ZBAS_SetEmgLogic(static_cast<std::uint32_t>(l.i32[0]));
      return true;
    case kDout:
    case kDin:
    case kVr:
    case kTable: return RunRegister(l, reply);
    case kRunTask:
    case kStopTask: {
      if (l.n() < 2) return false;
      std::string name = l.text[0];
      std::erase(name, '"');
      number == kRunTask ? ZBAS_StartTask(name.c_str(), 0) : ZBAS_StopTask(name.c_str());
      return true;
    }
    default: break;
  }
  if (number >= kCylFwTime && number <= kCylBwEncValue) return RunCylSetting(l, reply);
  if (number >= kSemgSet && number <= kSinpSet) return RunInput(l);
  return RunAxisWord(l, reply);
}

void* BuildTable() {
  void* storage = ::operator new(sizeof(TerminalKeywordMap));
  try {
    return BuildTerminalKeywordMap(storage);
  } catch (...) {
    ::operator delete(storage);
    throw;
  }
}

void DestroyTable(void* table) {
  auto* map = static_cast<TerminalKeywordMap*>(table);
  map->~TerminalKeywordMap();
  ::operator delete(table);
}

bool ExecuteOnTable(const void* table, const std::string& line, std::string* out) {
  return ExecuteTerminalCommand(*static_cast<const TerminalKeywordMap*>(table), line, out);
}

constexpr TerminalProvider kProvider{&BuildTable, &DestroyTable, &ExecuteOnTable};

}  // namespace

bool ExecuteTerminalCommand(const TerminalKeywordMap& map, const std::string& line, std::string* reply) {
  try {
    Line l;
    if (!ReadLine(map, line, &l)) return false;
    Preset(&l);
    if (!Parse(&l)) return false;
    std::string out;
    if (!Dispatch(l, &out)) return false;
    if (reply != nullptr && !out.empty()) *reply = out;
    return true;
  } catch (...) {
    return false;
  }
}

void InstallTerminal() { InstallTerminalProvider(&kProvider); }

namespace {
// The runtime library links this module whole: its terminal serves from
// the start.
const bool kInstalled = (InstallTerminal(), true);
}  // namespace

}  // namespace zeb
