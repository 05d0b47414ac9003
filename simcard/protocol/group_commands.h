#pragma once
// The group command codes (GPCMD_*), byte 17 of a GroupCommandRecord, with
// the motion feature bit that gates each one. The card service sends them
// and the firmware runs them; both read this one table.
#include <cstddef>
#include <cstdint>

namespace simcard {

inline constexpr std::uint8_t GPCMD_NONE = 0;
inline constexpr std::uint8_t GPCMD_JOG = 85;               // 'U'
inline constexpr std::uint8_t GPCMD_DWELL = 96;             // '`' (path segment kind)
inline constexpr std::uint8_t GPCMD_MOVE_LINE = 97;         // 'a'
inline constexpr std::uint8_t GPCMD_RESERVED_98 = 98;       // 'b'
inline constexpr std::uint8_t GPCMD_MOVE_ARC = 99;          // 'c'
inline constexpr std::uint8_t GPCMD_RESERVED_100 = 100;     // 'd'
inline constexpr std::uint8_t GPCMD_MOVE_3D_ARC = 101;      // 'e'
inline constexpr std::uint8_t GPCMD_STOP_DEC = 103;         // 'g'
inline constexpr std::uint8_t GPCMD_STOP_EMG = 104;         // 'h'
inline constexpr std::uint8_t GPCMD_CHANGE_VEL = 105;       // 'i'
inline constexpr std::uint8_t GPCMD_MOVE_DIRECT = 106;      // 'j'
inline constexpr std::uint8_t GPCMD_RESERVED_107 = 107;     // 'k'
inline constexpr std::uint8_t GPCMD_ADD_AXIS = 108;         // 'l'
inline constexpr std::uint8_t GPCMD_REMOVE_AXIS = 109;      // 'm'
inline constexpr std::uint8_t GPCMD_RESET_ERROR = 110;      // 'n'
inline constexpr std::uint8_t GPCMD_SPEED_ENTRY = 111;      // 'o' (path segment kind)
inline constexpr std::uint8_t GPCMD_MOVE_HELIX = 112;       // 'p'
inline constexpr std::uint8_t GPCMD_RESET_PATH = 113;       // 'q'
inline constexpr std::uint8_t GPCMD_MOVE_PATH = 114;        // 'r'
inline constexpr std::uint8_t GPCMD_ADD_PATH = 115;         // 's'
inline constexpr std::uint8_t GPCMD_MOVE_SEL_PATH = 116;    // 't'
inline constexpr std::uint8_t GPCMD_PAUSE = 117;            // 'u'
inline constexpr std::uint8_t GPCMD_RESUME = 118;           // 'v'
inline constexpr std::uint8_t GPCMD_MOVE_ARC_W = 119;       // 'w'
inline constexpr std::uint8_t GPCMD_MOVE_3D_ARC_V = 120;    // 'x'
inline constexpr std::uint8_t GPCMD_MOVE_HELIX_Y = 121;     // 'y'
inline constexpr std::uint8_t GPCMD_RB_OPEN = 128;
inline constexpr std::uint8_t GPCMD_RB_CLOSE = 129;
inline constexpr std::uint8_t GPCMD_RB_MOVE_REL = 130;
inline constexpr std::uint8_t GPCMD_RB_MOVE_ABS = 131;
inline constexpr std::uint8_t GPCMD_RB_MOVE_DIRECT_REL = 132;
inline constexpr std::uint8_t GPCMD_RB_MOVE_DIRECT_ABS = 133;
inline constexpr std::uint8_t GPCMD_RB_MOVE_LINEAR_REL = 134;
inline constexpr std::uint8_t GPCMD_RB_MOVE_LINEAR_ABS = 135;
inline constexpr std::uint8_t GPCMD_RB_MOVE_ARC = 136;
inline constexpr std::uint8_t GPCMD_RB_MOVE_ARC_ABS = 137;
inline constexpr std::uint8_t GPCMD_RB_SET_EXT_DRIVE = 140;
inline constexpr std::uint8_t GPCMD_CMD141 = 141;           // robot: external drive by the hand wheel
inline constexpr std::uint8_t GPCMD_CMD142 = 142;           // path segment kind only: an arc queued as absolute

// Motion feature bits (FWP_DEV_MOTION_FEATURE_FLAGS) that gate group codes.
inline constexpr std::uint32_t kGpGateNone = 0;
inline constexpr std::uint32_t kGpGateLine = 0x1;
inline constexpr std::uint32_t kGpGateArc = 0x100;
inline constexpr std::uint32_t kGpGate3DArc = 0x200;
inline constexpr std::uint32_t kGpGateHelix = 0x400;
inline constexpr std::uint32_t kGpGateOverlap = 0x800;      // path segments of end mode 2
inline constexpr std::uint32_t kGpGateSelPath = 0x1000000;
inline constexpr std::uint32_t kGpGateRobot = 0x2000000;

// One code the firmware runs and the feature bit it needs (kGpGateNone:
// ungated; GPCMD_ADD_PATH is gated by the segment it queues).
struct GroupCommandRow {
  std::uint8_t code;
  std::uint32_t gate;
};

inline constexpr GroupCommandRow kGroupCommandTable[] = {
    {GPCMD_JOG, kGpGateNone},
    {GPCMD_MOVE_LINE, kGpGateLine},
    {GPCMD_MOVE_ARC, kGpGateArc},
    // Spatial arcs run as single moves and as path segments alike.
    {GPCMD_MOVE_3D_ARC, kGpGate3DArc},
    {GPCMD_STOP_DEC, kGpGateNone},
    {GPCMD_STOP_EMG, kGpGateNone},
    {GPCMD_CHANGE_VEL, kGpGateNone},
    {GPCMD_MOVE_DIRECT, kGpGateLine},
    {GPCMD_ADD_AXIS, kGpGateNone},
    {GPCMD_REMOVE_AXIS, kGpGateNone},
    {GPCMD_RESET_ERROR, kGpGateNone},
    {GPCMD_MOVE_HELIX, kGpGateHelix},
    {GPCMD_RESET_PATH, kGpGateNone},
    {GPCMD_MOVE_PATH, kGpGateNone},
    {GPCMD_ADD_PATH, kGpGateNone},
    {GPCMD_MOVE_SEL_PATH, kGpGateSelPath},
    {GPCMD_PAUSE, kGpGateNone},
    {GPCMD_RESUME, kGpGateNone},
    {GPCMD_MOVE_ARC_W, kGpGateArc},
    {GPCMD_MOVE_3D_ARC_V, kGpGate3DArc},
    {GPCMD_MOVE_HELIX_Y, kGpGateHelix},
    {GPCMD_RB_OPEN, kGpGateRobot},
    {GPCMD_RB_CLOSE, kGpGateRobot},
    {GPCMD_RB_MOVE_REL, kGpGateRobot},
    {GPCMD_RB_MOVE_ABS, kGpGateRobot},
    {GPCMD_RB_MOVE_DIRECT_REL, kGpGateRobot},
    {GPCMD_RB_MOVE_DIRECT_ABS, kGpGateRobot},
    {GPCMD_RB_MOVE_LINEAR_REL, kGpGateRobot},
    {GPCMD_RB_MOVE_LINEAR_ABS, kGpGateRobot},
    {GPCMD_RB_MOVE_ARC, kGpGateRobot},
    {GPCMD_RB_MOVE_ARC_ABS, kGpGateRobot},
    {GPCMD_RB_SET_EXT_DRIVE, kGpGateNone},
    {GPCMD_CMD141, kGpGateNone},
};

// The row of a code, or nullptr for a code the firmware does not run.
constexpr const GroupCommandRow* FindGroupCommand(std::uint8_t code) {
  for (const GroupCommandRow& row : kGroupCommandTable) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

}  // namespace simcard
