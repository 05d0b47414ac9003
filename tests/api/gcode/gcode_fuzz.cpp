// Fuzz entry over bytes: the first byte shapes the system (axis count, robot
// mode, blending, whether a point table is set), the rest is one line. The
// line is parsed twice by the same block (so counting references count),
// then checked and its code selected; the same bytes also go through the
// command-text normaliser and, as a whole file, the point-file reader. Any
// answer outside the codes these give stops the program, as the sanitizers
// do.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "api/gcode/gm_block_check.h"
#include "api/gcode/gm_code_block.h"
#include "api/gcode/gm_text.h"
#include "mvx/error_codes.h"
#include "tests/api/gcode/point_source.h"

namespace {

bool KnownAnswer(MvxErrorCode rc) {
  switch (rc) {
    case MVX_SUCCESS:
    // the parser's
    case MVX_ERR_GM_INVALID_CHARACTER: case MVX_ERR_GM_INVALID_CODE: case MVX_ERR_GM_INVALID_G_CODE:
    case MVX_ERR_GM_INVALID_M_CODE: case MVX_ERR_GM_GCODE_ALREADY_EXIST_IN_SAME_GROUP:
    case MVX_ERR_GM_GCODE_WORD_MISSING_NUMBER: case MVX_ERR_GM_MISSING_AXIS_WORD:
    case MVX_ERR_GM_INVALID_AXIS_VALUE_2: case MVX_ERR_GM_P_POINT_MIXED_WITH_AXIS_WORDS:
    case MVX_ERR_INVALID_DI_PORT: case MVX_ERR_INVALID_DO_PORT: case MVX_ERR_GM_INVALID_DI_VALUE:
    case MVX_ERR_INVALID_DO_VALUE:
    // fetching a point
    case MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE: case MVX_ERR_GM_INVALID_P_POINT_ID:
    case MVX_ERR_GM_P_POINT_NOT_SET: case MVX_ERR_GM_P_POINT_LENGTH_NOT_AXIS_COUNT:
    // the checker's
    case MVX_ERR_GM_MISSING_I_J_K_WORD: case MVX_ERR_GM_INVALID_T_VALUE_2:
    case MVX_ERR_GM_AXIS_WORDS_IN_TWO_GCODES: case MVX_ERR_GM_INVALID_P_VALUE:
    case MVX_ERR_GM_MISSING_P_WORD: case MVX_ERR_GM_INVALID_AXIS_VALUE:
    case MVX_ERR_GM_INVALID_AXIS_HOME_MODE: case MVX_ERR_GM_INVALID_G29:
    case MVX_ERR_GM_NEXT_SYMBOL_NOT_FOUND: case MVX_ERR_GM_AXIS_COUNT_IN_PATH_WRONG:
    case MVX_ERR_GM_AXIS_COUNT_IN_CONTINUOUS_ARC_WRONG: case MVX_ERR_GM_SIMULTANEOUS_MOTION_NOT_PREPARED:
    case MVX_ERR_GM_CANNOT_FIND_MACRO_PROGRAM:
      return true;
    default:
      return false;
  }
}

void Expect(MvxErrorCode rc, const char* step) {
  if (KnownAnswer(rc)) return;
  std::fprintf(stderr, "gcode fuzz: %s answered 0x%08x, which no rule gives\n", step, rc);
  std::abort();
}

// Points 0 to 7 hold one value per axis, point 8 one too few, 9 is unset.
class FuzzPoints : public gcodetest::TablePoints {
 public:
  explicit FuzzPoints(std::uint32_t axes) {
    for (std::uint32_t i = 0; i < 8; ++i) {
      std::vector<double> v(axes);
      for (std::uint32_t a = 0; a < axes; ++a) v[a] = 1.5 * i - 2.25 * a + (i == 7 ? 1e300 : 0.0);
      Set(i, v);
    }
    Set(8, std::vector<double>(axes ? axes - 1 : 1, 3.0));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace mvx::gcode;
  const std::uint8_t shape = data[0];
  const std::uint32_t axes = 1u + shape % 9u;  // 1 to 9
  const bool robot = (shape & 0x10) != 0;
  const bool withPoints = (shape & 0x20) == 0;
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);

  FuzzPoints points(axes);
  CGMCodeBlock block(axes);
  block.SetRobotMode(robot);
  if (withPoints) block.SetSystem(&points);
  Expect(block.Parse(line), "Parse");
  const MvxErrorCode rc = block.Parse(line);
  Expect(rc, "second Parse");

  GMLineLabelMap labels{{10, 0}, {100, 3}};
  GMMacroStore macros{{2000, {"G1X1"}}};
  GMCheckView view;
  view.m_axisCount = axes;
  view.m_robotMode = robot;
  view.m_blending = (shape & 0x40) ? 1 : 0;
  view.m_modalMotion = (shape & 0x80) ? code::G2 : code::G1;
  view.m_lastMotionWord = (shape & 0x08) ? code::G28 : code::SSPND;
  view.m_labels = &labels;
  view.m_macros = &macros;
  // Also a block that a failed parse left half-filled.
  Expect(CheckBlock(view, block), "CheckBlock");
  const GMCode exec = SelectExecCode(view, block);
  volatile std::uint32_t mask = BlockAxisMask(view, block, exec);
  (void)mask;

  const std::string command(line);
  const std::string normalised = GMNormalizeCommandText(command.c_str());
  for (char c : normalised) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F || (c >= 'a' && c <= 'z')) {
      std::fprintf(stderr, "gcode fuzz: the command text keeps byte 0x%02x\n", static_cast<unsigned char>(c));
      std::abort();
    }
  }
  const MvxErrorCode prc = GMParsePointFile(line, axes, [&](std::uint32_t index, std::vector<double> values) {
    if (index > 9999 || values.size() != axes) {
      std::fprintf(stderr, "gcode fuzz: point %u stored with %zu values\n", index, values.size());
      std::abort();
    }
  });
  if (prc != MVX_SUCCESS && prc != MVX_ERR_GM_INVALID_P_POINT_ID && prc != MVX_ERR_GM_P_POINT_LENGTH_NOT_AXIS_COUNT) {
    std::fprintf(stderr, "gcode fuzz: the point-file reader answered 0x%08x\n", prc);
    std::abort();
  }
  return 0;
}
