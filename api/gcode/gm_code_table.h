#pragma once
// The vocabulary of the G-code language: every G word, M word and keyword
// becomes a GMCode, and each code belongs to one modal group, which is also
// the slot a parsed block keeps for it.
#include <cstdint>
#include <map>

namespace mvx::gcode {

// G word v: v times 10, truncated (G2.1 = 21); M word n: n + 3001;
// keywords 3108 to 3118; macro calls G200 to G300: 2000 to 3000. -1 = none.
using GMCode = std::int32_t;
// The modal group of a code; G groups 0 to 18 are also slots 0 to 18, the
// two M groups (0 and 1) use slots 19 and 20.
using GMGroup = std::int32_t;

inline constexpr GMCode kGMNoCode = -1;

// Slots of a parsed block.
inline constexpr int kSlotNonModal = 0;   // G4, G10, G27, G28, G29, G53, G92
inline constexpr int kSlotMotion = 1;     // G0 ... G89
inline constexpr int kSlotPlane = 2;      // G17, G18, G19
inline constexpr int kSlotDistance = 3;   // G90, G91
inline constexpr int kSlotUnits = 6;      // G20, G21
inline constexpr int kSlotRadiusComp = 7; // G40, G41, G42, G42.1
inline constexpr int kSlotLengthComp = 8; // G43, G44, G49
inline constexpr int kSlotWorkSystem = 12;  // G54 ... G59
inline constexpr int kSlotBlending = 13;  // G62, G64
inline constexpr int kSlotSimStart = 14;  // SSPND, SSVEL, SSTA, SSTP
inline constexpr int kSlotTangent = 15;   // TSV, TIN, TSTP
inline constexpr int kSlotGear = 16;      // EGSTA, EGSTP
inline constexpr int kSlotIoList = 17;    // DO, WDI
inline constexpr int kSlotMacro = 18;     // G200 ... G300
inline constexpr int kSlotM0 = 19;        // M0, M1, M2, M30
inline constexpr int kSlotM1 = 20;        // M96, M97, M98, M99
inline constexpr int kSlotCount = 21;

// Slot of a code found in the M map: its M group plus 19.
inline constexpr int kFirstMSlot = kSlotM0;

// Codes the interpreter refers to by name.
namespace code {
inline constexpr GMCode G0 = 0, G1 = 10, G2 = 20, G2_1 = 21, G3 = 30, G3_1 = 31, G4 = 40, G5 = 50;
inline constexpr GMCode G10 = 100, G17 = 170, G18 = 180, G19 = 190, G20 = 200, G21 = 210;
inline constexpr GMCode G27 = 270, G28 = 280, G29 = 290, G40 = 400, G41 = 410, G42 = 420, G42_1 = 421;
inline constexpr GMCode G43 = 430, G44 = 440, G49 = 490, G53 = 530, G54 = 540, G59 = 590;
inline constexpr GMCode G62 = 620, G64 = 640, G73 = 730, G74 = 740, G76 = 760, G80 = 800;
inline constexpr GMCode G81 = 810, G89 = 890, G90 = 900, G91 = 910, G92 = 920;
inline constexpr GMCode M0 = 3001, M1 = 3002, M2 = 3003, M30 = 3031;
inline constexpr GMCode M96 = 3097, M97 = 3098, M98 = 3099, M99 = 3100;
inline constexpr GMCode kCustomMMarker = 3101;
inline constexpr GMCode SSPND = 3108, SSVEL = 3109, SSTA = 3110, SSTP = 3111;
inline constexpr GMCode TSV = 3112, TIN = 3113, TSTP = 3114, EGSTA = 3115, EGSTP = 3116;
inline constexpr GMCode DO = 3117, WDI = 3118;
inline constexpr GMCode kFirstMacro = 2000, kLastMacro = 3000;
// What a block with a macro call executes.
inline constexpr GMCode kMacroCall = 921;
// M number n is code n + kMOffset.
inline constexpr GMCode kMOffset = 3001;
}  // namespace code

// The table of G codes with keywords (G map) and of M codes (M map), each
// mapping a code to its group. Built once; only read afterwards, by every
// thread at once without a lock.
class CGMCodeGroupMap {
 public:
  CGMCodeGroupMap();
  virtual ~CGMCodeGroupMap();
  CGMCodeGroupMap(const CGMCodeGroupMap&) = delete;
  CGMCodeGroupMap& operator=(const CGMCodeGroupMap&) = delete;

  // The group of a G code or keyword, or of an M code; false when the map
  // does not hold it (nothing is inserted).
  bool FindG(GMCode c, GMGroup* group) const;
  bool FindM(GMCode c, GMGroup* group) const;

  const std::map<std::int32_t, std::int32_t>& GMap() const { return m_gMap; }
  const std::map<std::int32_t, std::int32_t>& MMap() const { return m_mMap; }

 private:
  // Declared in this order so that the M map goes first.
  std::map<std::int32_t, std::int32_t> m_gMap;
  std::map<std::int32_t, std::int32_t> m_mMap;
};

// The one table of the process.
extern const CGMCodeGroupMap g_GMCodeGroupMap;

}  // namespace mvx::gcode
