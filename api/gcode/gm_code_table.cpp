/*
 * Builds the lookup from a G-code, keyword or M code to its modal group. Two constant lists feed
 * the maps of one global object when its constructor runs, and the two finders then only search
 * them. G and M codes keep separate maps because their group numbers overlap: M98 is code 98 +
 * 3001 = 3099 in M group 1, while G group 1 is motion.
 */
#include "api/gcode/gm_code_table.h"

namespace mvx::gcode {

namespace {

struct Entry {
  GMCode code;
  GMGroup group;
};

constexpr Entry kGEntries[] = {
    // 0: non-modal
    {40, 0}, {100, 0}, {270, 0}, {280, 0}, {290, 0}, {530, 0}, {920, 0},
    // 1: motion
    {0, 1}, {10, 1}, {20, 1}, {21, 1}, {30, 1}, {31, 1}, {50, 1}, {730, 1}, {740, 1}, {760, 1},
    {800, 1}, {810, 1}, {820, 1}, {830, 1}, {840, 1}, {850, 1}, {860, 1}, {870, 1}, {880, 1},
    {890, 1},
    // 2: plane
    {170, 2}, {180, 2}, {190, 2},
    // 3: distance mode
    {900, 3}, {910, 3},
    // 6: units
    {200, 6}, {210, 6},
    // 7: cutter radius compensation
    {400, 7}, {410, 7}, {420, 7}, {421, 7},
    // 8: tool length compensation
    {430, 8}, {440, 8}, {490, 8},
    // 12: work coordinate system
    {540, 12}, {550, 12}, {560, 12}, {570, 12}, {580, 12}, {590, 12},
    // 13: blending
    {620, 13}, {640, 13},
    // 14: simultaneous start of single axes
    {code::SSPND, 14}, {code::SSVEL, 14}, {code::SSTA, 14}, {code::SSTP, 14},
    // 15: tangent following
    {code::TSV, 15}, {code::TIN, 15}, {code::TSTP, 15},
    // 16: electronic gear
    {code::EGSTA, 16}, {code::EGSTP, 16},
    // 17: output and wait-for-input lists
    {code::DO, 17}, {code::WDI, 17},
};

constexpr Entry kMEntries[] = {
    {code::M0, 0}, {code::M1, 0}, {code::M2, 0}, {code::M30, 0},
    {code::M96, 1}, {code::M97, 1}, {code::M98, 1}, {code::M99, 1},
};

// The counts are fixed on purpose: adding or removing an entry fails the build until the number is
// changed too.
static_assert(sizeof kGEntries / sizeof kGEntries[0] == 60);
static_assert(sizeof kMEntries / sizeof kMEntries[0] == 8);

}  // namespace

CGMCodeGroupMap::CGMCodeGroupMap() {
  // emplace keeps the first entry of a code, so a duplicate with another group would be ignored
  // without notice.
  for (const Entry& e : kGEntries) m_gMap.emplace(e.code, e.group);
  for (const Entry& e : kMEntries) m_mMap.emplace(e.code, e.group);
}

CGMCodeGroupMap::~CGMCodeGroupMap() = default;

// On a miss *group stays as it was, so callers must test the answer first. Macro codes 2000 to
// 3000 are not in the map and miss here.
bool CGMCodeGroupMap::FindG(GMCode c, GMGroup* group) const {
  auto it = m_gMap.find(c);
  if (it == m_gMap.end()) return false;
  *group = it->second;
  return true;
}

bool CGMCodeGroupMap::FindM(GMCode c, GMGroup* group) const {
  auto it = m_mMap.find(c);
  if (it == m_mMap.end()) return false;
  *group = it->second;
  return true;
}

// Filled during static initialisation, so static constructors in other source files must not count
// on it being ready.
const CGMCodeGroupMap g_GMCodeGroupMap;

}  // namespace mvx::gcode
