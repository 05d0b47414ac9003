#pragma once
// Whether a parsed block may run: which words each code needs or forbids,
// how many axis words a move may have, the ranges of the non-modal codes'
// values, jump targets and macros, and codes that must follow one another.
// The checker reads a small view of its G-code system and writes back only
// the code the block executes (m_lastMotionWord).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "api/gcode/gm_code_block.h"
#include "api/gcode/gm_code_table.h"
#include "mvx/error_codes.h"

namespace mvx::gcode {

// N number at the start of a job line -> its 0-based row.
using GMLineLabelMap = std::map<std::int32_t, std::uint32_t>;
// Macro key (macro number times 10, the code of the G200 ... G300 word that
// calls it) -> its lines.
using GMMacroStore = std::map<std::int32_t, std::vector<std::string>>;

// What the checker and the code selection read of the system.
struct GMCheckView {
  std::uint32_t m_axisCount = 6;
  std::uint8_t m_robotMode = 0;
  std::int32_t m_blending = 0;  // 1 under G64
  GMCode m_modalMotion = code::G1;
  // The code the block before this one executes; CheckAxisCounts stores the
  // code of every block that passes it and executes one.
  GMCode m_lastMotionWord = kGMNoCode;
  const GMLineLabelMap* m_labels = nullptr;  // none: no job loaded
  const GMMacroStore* m_macros = nullptr;
};

// The six checks in order; the first failure is answered.
MvxErrorCode CheckBlock(GMCheckView& sys, const CGMCodeBlock& block);
MvxErrorCode CheckAxisWords(const GMCheckView& sys, const CGMCodeBlock& block);
MvxErrorCode CheckIoPorts(const GMCheckView& sys, const CGMCodeBlock& block);
MvxErrorCode CheckWordValues(const GMCheckView& sys, const CGMCodeBlock& block);
MvxErrorCode CheckJumpLabels(const GMCheckView& sys, const CGMCodeBlock& block);
MvxErrorCode CheckAxisCounts(GMCheckView& sys, const CGMCodeBlock& block);
MvxErrorCode CheckMacroExists(const GMCheckView& sys, const CGMCodeBlock& block);

// The load-time check: job lines are not checked until they run.
MvxErrorCode CheckLine(std::string_view line);

// The one code the block executes, -1 for none.
GMCode SelectExecCode(const GMCheckView& sys, const CGMCodeBlock& block);
// The axes the block moves when it executes `c`.
std::uint32_t BlockAxisMask(const GMCheckView& sys, const CGMCodeBlock& block, GMCode c);
// The block's blending code: 1 under G64, else 0 (G62); *second is always 0.
MvxErrorCode BlendingCode(const CGMCodeBlock& block, std::int32_t* blending, std::int32_t* second);

}  // namespace mvx::gcode
