#pragma once
// A running simulated card with its groups driven as the card service
// drives them: group commands posted with the speed block in the first
// member's axis record, taken and executed by the next tick.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "axis_card.h"
#include "simcard/firmware/group_record.h"
#include "simcard/protocol/group_commands.h"

namespace grouptest {

using namespace axcmdtest;

inline GroupCommandRecord GroupCmd(std::uint8_t code, std::uint8_t axis = 0) {
  GroupCommandRecord r{};
  r.code = code;
  r.axis_index = axis;
  return r;
}

// A line (the path length is the Euclidean length of the first three parts)
// or a direct move (the longest part), with the ratios as the host
// computes them.
inline GroupCommandRecord LineCmd(const std::vector<std::int32_t>& d, bool direct = false) {
  GroupCommandRecord r = GroupCmd(direct ? GPCMD_MOVE_DIRECT : GPCMD_MOVE_LINE);
  const int n = static_cast<int>(d.size());
  FwPathVector v;
  if (direct) {
    FwLineByMaxComponent(v, d.data(), n);
  } else {
    FwLineByLength(v, d.data(), n);
  }
  r.axis_count = static_cast<std::uint8_t>(n);
  for (int i = 0; i < n; ++i) {
    r.end[i] = d[i];
    r.ratio[i] = v.ratio[i];
  }
  r.path_length = static_cast<std::uint32_t>(v.length);
  return r;
}

// The speed block of a group move: a T-curve, or an S-curve whose words
// carry the jerks, as for an axis move.
inline AxisCommandRecord GroupSpeed(bool s_curve = false, Profile p = {}) {
  return s_curve ? SCurveMoveCmd(0, 1, p) : MoveCmd(0, 1, p);
}

class GroupCard : public AxisCard {
 public:
  explicit GroupCard(std::uint8_t board_type) : AxisCard(board_type) {}

  GroupRecord& Record(int g) { return fw().Group(g); }
  GroupStatusBlock GroupStatus(int g) const { return SharedSnapshot(shared_ref().group_status[g]); }
  std::uint16_t GroupState(int g) const { return GroupStatus(g).state; }
  std::uint32_t GroupError(int g) const { return SharedField(shared_ref().last_error.group[g]); }
  std::uint32_t TakeGroupEvents(int g) { return TakeEventWord(shared().group_events[g]); }

  void PostGroup(int g, const GroupCommandRecord& r, const AxisCommandRecord& speed = GroupSpeed()) {
    const std::uint8_t m = SharedField(shared().group_status[g].members[0]);
    card().PostGroup(g, r, m < kMaxAxes ? m : 0, speed);
  }
  // Posts, runs the tick that executes it, answers the group's result.
  std::uint32_t Group(int g, const GroupCommandRecord& r, const AxisCommandRecord& speed = GroupSpeed()) {
    PostGroup(g, r, speed);
    Tick();
    EXPECT_EQ(card().GroupState(g), kHandshakeIdle);
    return GroupError(g);
  }
  std::uint32_t Group(int g, std::uint8_t code) { return Group(g, GroupCmd(code)); }
  std::uint32_t Add(int g, int axis) { return Group(g, GroupCmd(GPCMD_ADD_AXIS, static_cast<std::uint8_t>(axis))); }
  std::uint32_t Remove(int g, int axis) {
    return Group(g, GroupCmd(GPCMD_REMOVE_AXIS, static_cast<std::uint8_t>(axis)));
  }

  // Opens the axes and makes them the group's members.
  void Form(int g, const std::vector<int>& axes) {
    for (int a : axes) {
      Open(a);
      ASSERT_EQ(Add(g, a), MVX_SUCCESS);
    }
  }

  bool RunGroupToRest(int g, int bound = 20000) {
    return TickUntil(
        [&] { return GroupState(g) == GP_PUB_READY || GroupState(g) == GP_PUB_ERROR_STOP; }, bound);
  }

 private:
  const SharedBlock& shared_ref() const { return const_cast<GroupCard*>(this)->shared(); }
};

}  // namespace grouptest
