#pragma once
// A card whose groups run the path ring, tick by tick: segments queued as
// the service queues them (the master's speed block with each), runs and
// ranges started, and a slot's status read through the system handshake.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "group_card.h"
#include "simcard/firmware/path_ring.h"
#include "simcard/protocol/fw_params.h"

namespace grouptest {

inline constexpr std::uint8_t kAA = 0xAA;  // 8 axes, 4 groups, every path feature

// A queued segment: the geometry of a line (or a direct move) with the
// transition mode that joins it to the segment before.
inline GroupCommandRecord Seg(const std::vector<std::int32_t>& d, std::uint8_t mode = kTransitionBlend,
                              bool direct = false) {
  GroupCommandRecord r = LineCmd(d, direct);
  r.segment_kind = r.code;
  r.code = GPCMD_ADD_PATH;
  r.sub_mode = mode;
  return r;
}

inline GroupCommandRecord Kind(std::uint8_t kind, std::uint8_t axis_count = 2) {
  GroupCommandRecord r = GroupCmd(GPCMD_ADD_PATH);
  r.segment_kind = kind;
  r.axis_count = axis_count;
  return r;
}

// The master's speed block of a segment; `dd` is the deceleration distance
// of the segment before (0 while the path blends on).
inline AxisCommandRecord Speed(std::int32_t dd = 0, Profile p = {}) {
  AxisCommandRecord r = MoveCmd(0, 1, p);
  r.speed.decel_distance = dd;
  return r;
}

// The speed entry that gives the last segment its stop.
inline AxisCommandRecord Ending(Profile p = {}) { return MoveCmd(0, 1, p); }

// A queued row's line: the row itself, or its `line` (empty for an end entry).
inline const std::vector<std::int32_t>& LineOf(const std::vector<std::int32_t>& d) { return d; }
template <class Row>
const std::vector<std::int32_t>& LineOf(const Row& row) {
  return row.line;
}

// Where a path of these rows ends: each member's travel summed over its lines.
template <class Row>
std::vector<std::int32_t> PathEnd(const std::vector<Row>& rows, std::size_t members = 3) {
  std::vector<std::int32_t> end(members, 0);
  for (const Row& row : rows) {
    const std::vector<std::int32_t>& d = LineOf(row);
    for (std::size_t m = 0; m < d.size() && m < members; ++m) end[m] += d[m];
  }
  return end;
}

class PathCard : public GroupCard {
 public:
  PathCard() : GroupCard(kAA) {}

  void Queue(int g, const GroupCommandRecord& s, const AxisCommandRecord& sp = Speed()) {
    ASSERT_EQ(Group(g, s, sp), MVX_SUCCESS);
  }
  // A blended run of lines that ends with its stop.
  void QueueBlended(int g, const std::vector<std::vector<std::int32_t>>& lines, Profile p = {}) {
    for (const auto& d : lines) Queue(g, Seg(d), Speed(0, p));
    Queue(g, Kind(GPCMD_SPEED_ENTRY), Ending(p));
  }
  // Lines joined by `mode` (each one before them decelerating to its end),
  // ending with their stop.
  void QueueJoined(int g, const std::vector<std::vector<std::int32_t>>& lines, std::uint8_t mode, Profile p = {}) {
    const std::int32_t dd = FwRampDistance(p.vd, p.vs, p.dec);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      Queue(g, Seg(lines[i], i == 0 ? kTransitionBlend : mode), Speed(i == 0 ? 0 : dd, p));
    }
    Queue(g, Kind(GPCMD_SPEED_ENTRY), Ending(p));
  }
  std::uint32_t Move(int g) { return Group(g, GroupCmd(GPCMD_MOVE_PATH)); }
  std::uint32_t MoveSel(int g, std::int32_t first, std::int32_t last, std::uint8_t repeat) {
    GroupCommandRecord r = GroupCmd(GPCMD_MOVE_SEL_PATH);
    r.end[0] = first;
    r.end[1] = last;
    r.segment_kind = repeat;
    return Group(g, r);
  }
  bool Moving(int g) const {
    const std::uint16_t s = GroupState(g);
    return s != GP_PUB_READY && s != GP_PUB_ERROR_STOP;
  }
  std::uint32_t ReadSlot(int g, std::uint32_t slot, std::uint32_t* out) {
    SharedBlock& sh = shared();
    SystemCommandBlock b{};
    b.id = FWP_GP_PATH_INDEX_STATUS;
    b.index = static_cast<std::uint8_t>(g);
    b.set_flag = 0;
    b.sub_index = slot;
    b.word_count = 32;
    SharedStore(&sh.system_command, &b, sizeof b);
    HostPost(sh.system_handshake, kSystemPosted);
    fw().ProcessSystemCommand();
    const SystemCommandBlock got = SharedSnapshot(sh.system_command);
    for (int i = 0; i < kPathSlotStatusWords; ++i) out[i] = got.data[i];
    return got.result;
  }
};

}  // namespace grouptest
