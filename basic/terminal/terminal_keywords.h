#pragma once
// The terminal's keyword table: the first word of a line, upper case and
// compared whole, to its command number, how its values are parsed and how
// a query replies. The parameter words carry their row of the axis
// parameter table, so their value kind, statements and reply come from the
// same row as the cache.
#include <cstdint>
#include <map>
#include <string>

#include "basic/statements/axis_params.h"

namespace zeb {

enum class TerminalValue : std::uint8_t { kNone, kI16, kI32, kF64, kText };
enum class TerminalReply : std::uint8_t { kNone, kF64, kU16, kU32, kI32, kHex, kBit };

struct TerminalWord {
  std::int32_t number;
  TerminalValue value;
  TerminalReply reply;
  // A parameter word's row (CMP_WIDTHEX: the pulse width's row); nullptr
  // for DPOS, MPOS and every other word.
  const AxisParamRow* param;
};

using TerminalKeywordMap = std::map<std::string, TerminalWord, std::less<>>;

// Command numbers the executor dispatches on by name.
inline constexpr std::int32_t kTerminalFirstReadOnly = 213;
inline constexpr std::int32_t kTerminalFirstMioBit = 226;

// Constructs the table in the storage given (aligned and large enough for a
// TerminalKeywordMap) and fills it; the table.
TerminalKeywordMap* BuildTerminalKeywordMap(void* storage);

// A parameter word (57 to 177 and 192).
bool IsTerminalParamWord(std::int32_t number);

}  // namespace zeb
