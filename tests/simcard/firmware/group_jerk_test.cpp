// A group's S-curve holds its acceleration to its jerk, on the way up and
// on the way down alike, through the commands that meet it mid-ramp: every
// cycle of the motion, tick by tick, at the jerk in force (the move's, and
// what each command plans its ramps at).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "group_card.h"
#include "group_watch.h"
#include "simcard/protocol/fw_params.h"

namespace grouptest {
namespace {

// A line of two members at an S-curve of 50 % from a start velocity; the
// command comes at each cycle of [from, to) in turn, and the motion is
// watched until it stands (at rest or paused).
struct Row {
  const char* what;
  Profile p;
  std::vector<std::int32_t> line;
  int from;
  int to;
  std::function<std::uint32_t(GroupWatch&)> command;
};

void RunRow(const Row& r) {
  SCOPED_TRACE(r.what);
  for (int at = r.from; at < r.to; ++at) {
    GroupCard c(0xAA);
    c.Form(0, {0, 1});
    const AxisCommandRecord speed = SCurveMoveCmd(0, 1, r.p, 50.0f);
    GroupWatch w(c, 0, {0, 1});
    w.WatchJerk(std::max(speed.speed.acceleration, speed.speed.deceleration));
    ASSERT_EQ(w.Group(LineCmd(r.line), speed), MVX_SUCCESS);
    w.Tick(at);
    ASSERT_EQ(r.command(w), MVX_SUCCESS) << "at cycle " << at;
    ASSERT_TRUE(w.TickUntil([&] { return w.Velocity() == 0.0; }, 40000));
    EXPECT_LE(w.sharpest_turn(), 0.0) << "command at cycle " << at << ", turn at cycle " << w.turn_at() << ": "
                                      << w.turn_what();
  }
}

TEST(GroupJerk, ACommandMidRampKeepsTheAccelerationWithinTheJerk) {
  const Profile rise{5872, 34317, 384761, 357021};
  const std::vector<Row> rows = {
      // The rise ran on at its jerk softened over the pause's wider span
      // (from the velocity down to 0 rather than the start velocity's), so
      // it overran its top and was cut there: its acceleration fell from 91
      // to 19 pulses/s a cycle, 72 where a cycle of its jerk allows 46.
      {"a pause in the jerk-down of the rise from a start velocity", rise, {30000, 16000}, 40, 75,
       [](GroupWatch& w) { return w.Group(GPCMD_PAUSE); }},
  };
  for (const Row& r : rows) RunRow(r);
}

}  // namespace
}  // namespace grouptest
