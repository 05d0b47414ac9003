// The card service's robot handlers on a real device context with its
// firmware: open and close counted per connection and recorded only on the
// firmware's success, the mode request at the size the driver sends, the
// drive codes' checks, and a robot move as the driver sends it.
#include "simcard/service/robot_handlers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "mvx/error_codes.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/group_commands.h"
#include "simcard/protocol/requests.h"
#include "tests/simcard/service/context_card.h"
#include "tests/support/wait.h"

namespace {

using namespace simcard;
using namespace simcard::service;
using ctxcard::Message;

constexpr std::uint32_t kOk = MVX_SUCCESS;
// The longest a test waits for the firmware's thread to publish a state or position.
constexpr std::chrono::seconds kBound{60};

// The default number is a card that can open the robot; 0xA7000000 is used for one that refuses
// it.
class Card : public ctxcard::ContextCard {
 public:
  explicit Card(std::uint32_t number = 0xAE000000)
      : ContextCard(number, [](DeviceContext& dev) { dev.firmware->ProcessSystemCommand(); }, true) {}

  // Opens axes 0 to 3, which the robot takes as its four members. The replies are not checked
  // here.
  void OpenAxes() {
    for (std::uint16_t a = 0; a < 4; ++a) {
      Message m(32);
      m.Put<std::uint16_t>(4, a);
      Send(IOCTL_AX_OPEN, m);
    }
  }
  // IOCTL_RB_OPEN or _CLOSE: the status, and the token into *token.
  std::uint32_t Robot(std::uint32_t code, std::uint64_t* token, ApContext* ap = nullptr) {
    Message m(24);
    m.Put<std::uint32_t>(0, dev().device_number).Put<std::uint64_t>(8, *token);
    DispatchIoControl(dev(), code, m.bytes.data(), 24, 24, ap != nullptr ? ap : &this->ap());
    *token = m.Get<std::uint64_t>(8);
    return m.Get<std::uint32_t>(16);
  }
  // The two codes differ in layout: a jog is 44 bytes with its status at offset 36, the external
  // drive request 40 bytes with its status at 8.
  std::uint32_t Drive(std::uint32_t code, std::int16_t value) {
    Message m(code == IOCTL_RB_JOG ? 44 : 40);
    m.Put<std::uint16_t>(4, 0).Put<std::int16_t>(6, value);
    Send(code, m);
    return m.Get<std::uint32_t>(code == IOCTL_RB_JOG ? 36 : 8);
  }
  GroupContext& Group0() { return dev().groups[0]; }
};

// Three connections share one robot. The open count goes 1, 2, stays 2 when the stranger closes,
// then falls to 1 and 0, and the group's members go only with the last step.
TEST(RobotHandlers, OpenAndCloseCountPerConnectionAndOnTheCard) {
  Card card;
  ASSERT_TRUE(card.ok());
  card.OpenAxes();
  std::uint64_t token = 0;
  ASSERT_EQ(card.Robot(IOCTL_RB_OPEN, &token), kOk);
  ASSERT_NE(token, 0u);
  EXPECT_EQ(card.Group0().member_count, 4);
  EXPECT_EQ(card.Group0().kind, kGroupRobot);
  ApContext other;
  std::uint64_t t2 = 0;
  ASSERT_EQ(card.Robot(IOCTL_RB_OPEN, &t2, &other), kOk);
  EXPECT_EQ(t2, token);
  EXPECT_EQ(card.Group0().open_count, 2);
  // A connection that has not opened it closes nothing.
  ApContext stranger;
  std::uint64_t t3 = token;
  // The stranger is told OK although nothing was closed, so the status alone does not show that a
  // count went down.
  EXPECT_EQ(card.Robot(IOCTL_RB_CLOSE, &t3, &stranger), kOk);
  EXPECT_EQ(card.Group0().open_count, 2);
  EXPECT_EQ(card.Robot(IOCTL_RB_CLOSE, &t3), kOk);
  EXPECT_EQ(card.Group0().open_count, 1);
  EXPECT_EQ(card.Group0().member_count, 4);
  // The last one: the firmware closes the robot, the record is free.
  EXPECT_EQ(card.Robot(IOCTL_RB_CLOSE, &t3, &other), kOk);
  EXPECT_EQ(card.Group0().open_count, 0);
  EXPECT_EQ(card.Group0().member_count, 0);
  EXPECT_EQ(card.Group0().free, 1);
  // The status block is the firmware's side of the same close: its first member slot must be empty
  // too, not just the service's record.
  const fw::GroupStatusBlock st = fw::SharedSnapshot(card.dev().shared_block->group_status[0]);
  EXPECT_EQ(st.members[0], fw::kNoMember);
}

TEST(RobotHandlers, ACardWithoutTheRobotRecordsNothing) {
  Card card(0xA7000000);
  ASSERT_TRUE(card.ok());
  card.OpenAxes();
  std::uint64_t token = 0;
  EXPECT_EQ(card.Robot(IOCTL_RB_OPEN, &token), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(token, 0u);
  EXPECT_EQ(card.Group0().open_count, 0);
  EXPECT_EQ(card.Group0().member_count, 0);
  // The connection's own count must stay 0 as well, or a later close would count down an open that
  // did not succeed.
  EXPECT_EQ(card.ap().open_counts[8], 0u);
}

TEST(RobotHandlers, ModeAtTheDriversSizeReachesTheFirmware) {
  Card card;
  ASSERT_TRUE(card.ok());
  card.OpenAxes();
  Message m(56);
  // The mode sits at offset 48 and stays in the message for the second send, which adds only the
  // token and the value 5.
  m.Put<std::uint64_t>(8, 0).Put<std::uint16_t>(48, 1);
  card.Send(IOCTL_RB_SET_MODE, m);
  EXPECT_EQ(m.Get<std::uint32_t>(52), MVX_ERR_INVALID_GROUP_HANDLE);  // token 0
  std::uint64_t token = 0;
  ASSERT_EQ(card.Robot(IOCTL_RB_OPEN, &token), kOk);
  m.Put<std::uint64_t>(8, token).Put<std::int32_t>(16, 5);
  card.Send(IOCTL_RB_SET_MODE, m);
  // The card has no robot mode parameter: its own answer comes back.
  EXPECT_EQ(m.Get<std::uint32_t>(52), MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED);
  // The command block still holds the last request, so it shows what was sent even though the card
  // refused it: mode 1 in the first word, the value 5 in the second.
  EXPECT_EQ(fw::SharedField(card.dev().shared_block->system_command.id), FWP_GP_RB_MODE);
  EXPECT_EQ(fw::SharedField(card.dev().shared_block->system_command.data[0]), 1u);
  EXPECT_EQ(fw::SharedField(card.dev().shared_block->system_command.data[1]), 5u);
}

TEST(RobotHandlers, DriveCodesCheckTheRobotAndTheirMode) {
  Card card;
  ASSERT_TRUE(card.ok());
  // Before the robot is opened group 0 has no members, so even a valid mode is refused for its
  // axis count.
  EXPECT_EQ(card.Drive(IOCTL_RB_SET_EXT_DRIVE, 1), MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
  EXPECT_EQ(card.Drive(IOCTL_RB_JOG, 1), MVX_ERR_INVALID_AXIS_COUNT_IN_GROUP);
  card.OpenAxes();
  std::uint64_t token = 0;
  ASSERT_EQ(card.Robot(IOCTL_RB_OPEN, &token), kOk);
  EXPECT_EQ(card.Drive(IOCTL_RB_SET_EXT_DRIVE, 3), MVX_ERR_INVALID_AXIS_EXTERNAL_DRIVER);
  EXPECT_EQ(card.Drive(IOCTL_RB_SET_EXT_DRIVE, 1), kOk);
  EXPECT_EQ(fw::SharedField(card.dev().shared_block->last_error.group[0]), kOk);
  // The reply can come before the new state is published, so the test waits for it instead of
  // reading it once.
  EXPECT_TRUE(mvxtest::WaitUntil(
      [&] { return fw::SharedField(card.dev().shared_block->group_status[0].state) == fw::GP_PUB_EXT_JOG; },
      kBound));
  EXPECT_EQ(card.Drive(IOCTL_RB_JOG, -1), kOk);
  // A jog value of -1 reaches the first channel as request 3.
  EXPECT_EQ(card.dev().firmware->Group(0).channel[0].jog_request, 3);
  EXPECT_EQ(card.Drive(IOCTL_RB_SET_EXT_DRIVE, 0), kOk);
  EXPECT_TRUE(mvxtest::WaitUntil(
      [&] { return fw::SharedField(card.dev().shared_block->group_status[0].state) == fw::GP_PUB_READY; },
      kBound));
}

TEST(RobotHandlers, MovesNameGroupZeroAndRunAsSent) {
  Card card;
  ASSERT_TRUE(card.ok());
  card.OpenAxes();
  std::uint64_t token = 0;
  ASSERT_EQ(card.Robot(IOCTL_RB_OPEN, &token), kOk);
  GpMoveRequest r{};
  r.group_token = token;
  r.distance[0] = 1000;
  r.distance[1] = 2000;
  r.start_vel = 1000;
  r.drive_vel = 20000;
  r.acc = r.dec = 200000;
  r.member_count = 4;
  Message m(sizeof r);
  std::memcpy(m.bytes.data(), &r, sizeof r);
  card.Send(IOCTL_RB_MOVE_REL, m);
  ASSERT_EQ(m.Get<std::uint32_t>(152), kOk);
  // Both conditions are needed: the group may still read ready before the move begins, and axis 1
  // may reach 2000 before the group is ready again.
  EXPECT_TRUE(mvxtest::WaitUntil([&] {
    return fw::SharedField(card.dev().shared_block->axis_status[1].command_position) == 2000 &&
           fw::SharedField(card.dev().shared_block->group_status[0].state) == fw::GP_PUB_READY;
  }, kBound));
  EXPECT_EQ(fw::SharedField(card.dev().shared_block->axis_status[0].command_position), 1000);
  // An arc of a robot that is not group 0's token: refused.
  Message arc(208);
  arc.Put<std::uint64_t>(8, token + 1);
  card.Send(IOCTL_RB_MOVE_ARC, arc);
  EXPECT_EQ(arc.Get<std::uint32_t>(144), MVX_ERR_INVALID_GROUP_HANDLE);
}

// A robot path batch: group 0 with its four members, the robot table's
// kinds, and the joint move (161) refused after the segments before it
// were queued.
TEST(RobotHandlers, PathBatchesQueueTheRobotsKinds) {
  Card card;
  ASSERT_TRUE(card.ok());
  card.OpenAxes();
  std::uint64_t token = 0;
  ASSERT_EQ(card.Robot(IOCTL_RB_OPEN, &token), kOk);
  // Built on the heap because of its size: the status alone lies at offset 81624.
  auto batch = std::make_unique<PathBatch>();
  std::memset(batch.get(), 0, sizeof(PathBatch));
  batch->group_token = token;
  // Returns a reference into the batch's own array, so a caller can fill in more fields, as the
  // arc does with its centre, before the batch is copied into the message.
  const auto add = [&](std::uint8_t command, std::int32_t x, std::int32_t y) -> PathSegment& {
    PathSegment& s = batch->segments[batch->count++];
    s.command = command;
    s.blend_mode = 1;
    s.axis_count = 4;
    s.start_vel = 1000;
    s.drive_vel = 20000;
    s.acc = s.dec = 200000;
    s.end[0] = x;
    s.end[1] = y;
    s.length = 1000;
    return s;
  };
  add(165, 400000, 100000);
  // From (400000, 100000) to (400000, -100000) about the centre (400000, 0): a half circle of
  // radius 100000. The centre's second coordinate stays 0 from the memset.
  PathSegment& arc = add(173, 400000, -100000);
  arc.center[0] = 400000;
  add(161, 0, 0);
  add(165, 450000, 0);
  Message m(sizeof(PathBatch));
  std::memcpy(m.bytes.data(), batch.get(), sizeof(PathBatch));
  card.Send(IOCTL_GP_ADD_PATH, m);
  EXPECT_EQ(m.Get<std::uint32_t>(81624), kMailboxBadPathSegment);
  const fw::GroupRecord& G = card.dev().firmware->Group(0);
  // Four segments were sent and two are queued: the refusal of the third keeps the two before it
  // and stops the batch, so the valid line after it is not added.
  EXPECT_EQ(G.ring.queued, 2);
  EXPECT_EQ(G.slots[0].command.segment_kind, GPCMD_RB_MOVE_LINEAR_ABS);
  EXPECT_EQ(G.slots[0].command.end[1], 100000);
  // Command 173 is stored under another kind, with its turning direction in a field of its own,
  // 0xFF here.
  EXPECT_EQ(G.slots[1].command.segment_kind, GPCMD_CMD142);
  EXPECT_EQ(G.slots[1].command.arc_direction, 0xFF);
  EXPECT_EQ(G.slots[1].command.centre[0], 400000);
  EXPECT_EQ(G.slots[1].command.axis_count, 4);
}

}  // namespace
