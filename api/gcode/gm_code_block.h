#pragma once
// One line of G-code after parsing: its modal codes filed by group, its axis,
// centre and auxiliary words, its other letter words, its custom M numbers and
// its output and wait-for-input lists.
//
// A line is parsed in three steps: SetLine normalises the text (comments cut,
// blanks removed, letters upper-cased), ExpandPoints rewrites references to
// stored points into explicit words, ParseStoredLine reads the result word by
// word. No input, however malformed, makes a step read outside the line.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "api/gcode/gm_code_table.h"
#include "mvx/error_codes.h"

namespace mvx::gcode {

// One item of a DO or WDI list: port in bits 24 to 31 (an axis index, 255 =
// the device's I/O, 254 = external I/O served by the application), channel
// in bits 16 to 23, value in bits 0 to 15.
using GMIoWord = std::uint32_t;

inline constexpr std::uint32_t kIoPortDevice = 255;
inline constexpr std::uint32_t kIoPortExternal = 254;

// Where point references are fetched from: the system's point table. Answers
// as Mvx_GmGetPoint does: 0x81000235 for an index above 9999, 0x81000238 for
// a point that is not set, 0x81000239 when the point does not hold exactly
// `count` values; else copies `count` values and answers 0.
class GMPointSource {
 public:
  virtual ~GMPointSource() = default;
  virtual MvxErrorCode GetPoint(std::uint32_t index, double* values, std::uint32_t count) = 0;
};

// A letter word: the present flag says whether the line gave it; a reset
// clears the flag and keeps the old value.
template <typename T>
struct GMWord {
  std::uint8_t present = 0;
  T value = T();
};

// Number readers: they read one literal number at text[*cursor] and leave
// the cursor on the first character that cannot continue it. GMReadReal:
// optional sign, digits, optional point and digits, optional exponent; the
// value is the literal's correctly rounded double (+-infinity beyond the
// double range, which the word readers refuse). GMReadInt: the same without
// a point, the value truncated to 32 bits with saturation. They answer 1 for
// a missing value and 2 for a missing cursor, else 0.
int GMReadReal(std::string_view text, double* value, std::size_t* cursor);
int GMReadInt(std::string_view text, std::int32_t* value, std::size_t* cursor);

class CGMCodeBlock {
 public:
  CGMCodeBlock();
  explicit CGMCodeBlock(std::uint32_t axisCount);
  // Six axes, then Parse of the line; the result is not kept.
  explicit CGMCodeBlock(std::string_view line);
  virtual ~CGMCodeBlock();

  CGMCodeBlock(const CGMCodeBlock&) = default;
  CGMCodeBlock& operator=(const CGMCodeBlock&) = default;

  // Resizes every per-axis list to n entries, then Reset.
  void SetAxisCount(std::uint32_t n);
  // Clears words, flags, lists and slots; keeps the line text, the values,
  // the named axes, the point counters, the system, robot mode and axis count.
  void Reset();

  MvxErrorCode SetSystem(GMPointSource* system) {
    m_system = system;
    return MVX_SUCCESS;
  }
  MvxErrorCode SetRobotMode(int robot) {
    m_robotMode = robot ? 1 : 0;
    return MVX_SUCCESS;
  }

  // SetLine, ExpandPoints, ParseStoredLine; the first failure is answered.
  MvxErrorCode Parse(std::string_view line);
  MvxErrorCode SetLine(std::string_view line);
  MvxErrorCode ExpandPoints();
  MvxErrorCode ParseStoredLine();
  // Resets the block, then reads the words of the text.
  MvxErrorCode ParseWords(std::string_view text);
  MvxErrorCode ParseAxisWord(std::string_view text, std::size_t* cursor);
  MvxErrorCode ParseIoList(std::string_view text, std::size_t* cursor);

  // True when the line text holds any of X, Y, Z, A, B, C, also inside
  // other words (AC, DC, SSTA, EGSTA).
  bool HasAxisWord() const;
  // Reads a point reference (digits, then "++" for a counting one) at the
  // cursor; 1 when no digit is there, else 0.
  int ReadPointIndex(std::string_view text, std::int32_t* point, std::size_t* cursor);

  // Members kept for completeness of the block's interface: empty the point
  // counters; normalise the stored line text again; set the custom M marker
  // to `code` when it is unset (0), else answer GM_PENDING (0x10000000).
  void ClearPointCounters() { m_pointCounters.clear(); }
  MvxErrorCode NormalizeStoredLine();
  MvxErrorCode SetCustomMMarker(GMCode c);

  // Counts over the first `n` axes (at most the block's axis count).
  std::uint32_t AxisWordCount(std::uint32_t n) const;
  std::uint32_t CentreWordCount(std::uint32_t n) const;

  // ---- fields ----
  std::uint32_t m_axisCount = 6;
  std::uint8_t m_blockSkip = 0;
  std::int32_t m_lineLabel = -1;
  std::int32_t m_customMMarker = -1;
  GMPointSource* m_system = nullptr;
  std::uint8_t m_robotMode = 0;
  std::map<std::int32_t, std::int32_t> m_pointCounters;
  std::string m_lineText;
  GMCode m_slots[kSlotCount];
  std::vector<std::int32_t> m_customMList;
  // Bit i for axis i below 32.
  std::uint32_t m_axisMask = 0;
  std::vector<GMWord<double>> m_axisWords;
  std::vector<GMWord<double>> m_auxWords;
  std::vector<std::uint8_t> m_namedAxes;
  std::vector<GMWord<double>> m_centreWords;
  GMWord<std::int32_t> m_O, m_N, m_L, m_P;
  GMWord<double> m_F, m_S, m_R, m_Q, m_E, m_T, m_H, m_D;
  GMWord<double> m_AC, m_DC, m_HF, m_LF, m_JERK;
  std::vector<GMIoWord> m_waitList;
  std::vector<GMIoWord> m_outputList;

 private:
  MvxErrorCode FetchReference(std::string_view t, std::size_t p, std::size_t* after,
                              std::vector<double>* values);
  void AppendAxisWords(std::string* out, const std::vector<double>& values, std::uint32_t limit) const;
  bool IsGWord(std::string_view t, std::size_t i) const;
  std::size_t NextGWord(std::string_view t, std::size_t from) const;
  MvxErrorCode FileGCode(double number);
  MvxErrorCode ReadMWord(std::string_view t, std::size_t* c);

  std::vector<double> m_pointScratch;
  std::string m_textScratch;
};

}  // namespace mvx::gcode
