#include "simcard/service/device_context.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "simcard/firmware/motion_thread.h"
#include "tests/support/temp_root.h"
#include "tests/support/wait.h"

namespace simcard::service {
namespace {

bool WaitFor(const std::function<bool()>& pred) { return mvxtest::WaitUntil(pred, std::chrono::seconds(20)); }

struct ContextDeleter {
  void operator()(DeviceContext* c) const {
    StopDeviceThreads(c);
    FreeDeviceContext(c);
  }
};
using ContextPtr = std::unique_ptr<DeviceContext, ContextDeleter>;

ContextPtr MakeContext(std::uint32_t number) {
  ContextPtr ctx(CreateDeviceContext(number));
  if (ctx && !InitDeviceContext(number, ctx.get())) ctx.reset();
  return ctx;
}

TEST(DeviceContext, OnlyCardModelsGetAContextWithTheirCounts) {
  mvxtest::TempRoot root;
  for (std::uint32_t type : {0x00u, 0x02u, 0xA6u, 0xB0u, 0xB3u, 0xB6u}) {
    EXPECT_EQ(CreateDeviceContext(type << 24), nullptr) << type;
  }
  struct Row {
    std::uint32_t type, axes, groups, per_group;
  } rows[] = {{0xA7, 4, 2, 4}, {0xA8, 6, 3, 6}, {0xA9, 4, 2, 2}, {0xAA, 8, 4, 8}, {0xAB, 8, 4, 2}, {0xAC, 4, 2, 2},
              {0xAD, 4, 2, 2}, {0xAE, 4, 1, 4}, {0xAF, 8, 4, 8}, {0xB4, 4, 2, 4}, {0xB5, 8, 4, 8}};
  for (const Row& r : rows) {
    std::uint32_t number = (r.type << 24) | 0x7000u;
    ContextPtr ctx = MakeContext(number);
    ASSERT_NE(ctx, nullptr) << r.type;
    EXPECT_EQ(ctx->model_type, r.type);
    EXPECT_EQ(ctx->axis_count, r.axes);
    EXPECT_EQ(ctx->group_count, r.groups);
    EXPECT_EQ(ctx->max_axes_per_group, r.per_group);
    EXPECT_EQ(ctx->board_id, 7u);
    EXPECT_EQ(ctx->device_number, number);
    for (unsigned a = 0; a < r.axes; ++a) {
      EXPECT_EQ(ctx->axes[a].index, a);
      EXPECT_EQ(ctx->axes[a].device, ctx.get());
    }
    for (unsigned g = 0; g < r.groups; ++g) {
      EXPECT_EQ(ctx->groups[g].index, g);
      EXPECT_EQ(ctx->groups[g].free, 1);
    }
  }
  DeviceContext* bad = CreateDeviceContext(0xA7000000u);
  ASSERT_NE(bad, nullptr);
  EXPECT_FALSE(InitDeviceContext(0xB0000000u, bad));
  EXPECT_EQ(bad->model_type, kInvalidModelType);
  FreeDeviceContext(bad);
}

TEST(DeviceContext, GroupLookups) {
  mvxtest::TempRoot root;
  ContextPtr ring = MakeContext(0xB4000000u);
  ContextPtr plain = MakeContext(0xA7000000u);
  ASSERT_NE(ring, nullptr);
  ASSERT_NE(plain, nullptr);
  for (DeviceContext* c : {ring.get(), plain.get()}) {
    c->groups[1].member_count = 2;
    c->groups[1].members[0].axis = 1;
    c->groups[1].members[1].axis = 3;
  }
  unsigned g = 9, slot = 9;
  EXPECT_TRUE(FindAxisInGroup(plain.get(), 3, &g, &slot));
  EXPECT_EQ(g, 1u);
  EXPECT_EQ(slot, 1u);
  EXPECT_FALSE(FindAxisInGroup(plain.get(), 2, &g, &slot));
  plain->groups[1].member_count = 5;  // above the model's maximum: skipped
  EXPECT_FALSE(FindAxisInGroup(plain.get(), 3, &g, &slot));
  EXPECT_TRUE(IsRingGroupMember(ring.get(), 1, 3));
  EXPECT_FALSE(IsRingGroupMember(ring.get(), 1, 2));
  EXPECT_FALSE(IsRingGroupMember(ring.get(), 2, 3));  // no such group
  EXPECT_FALSE(IsRingGroupMember(plain.get(), 1, 1));
}

class EventRouting : public ::testing::Test {
 protected:
  void Start(std::uint32_t number) {
    ctx_ = MakeContext(number);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_TRUE(StartDeviceThreads(ctx_.get()));
    std::lock_guard<std::recursive_mutex> lock(ctx_->list_lock);
    // Two connections; their pipes only tell them apart.
    ASSERT_EQ(CreateApContext(reinterpret_cast<platform::PipeConnection*>(&a_tag_), ctx_.get()), 0u);
    ASSERT_EQ(CreateApContext(reinterpret_cast<platform::PipeConnection*>(&b_tag_), ctx_.get()), 0u);
    a_ = FindApContext(ctx_.get(), reinterpret_cast<platform::PipeConnection*>(&a_tag_));
    b_ = FindApContext(ctx_.get(), reinterpret_cast<platform::PipeConnection*>(&b_tag_));
    ASSERT_NE(a_, nullptr);
    ASSERT_NE(b_, nullptr);
  }
  // Wakes the device event thread and waits until it has routed what the
  // wake found. The wake count rises before the thread takes the words and
  // the list lock, so the rise alone says nothing about the routing; a
  // further wake does, as the thread waits again only after routing. The
  // event is set on every poll, since the thread's reset after its take may
  // swallow a set that came before it.
  void Fire() {
    const std::uint32_t wakes = ctx_->wake_count.load();
    ASSERT_TRUE(WaitFor([&] {
      ctx_->device_event->Set();
      return ctx_->wake_count.load() - wakes >= 2;
    }));
    // A wake that the last set began has taken its words once the event is
    // reset again; the test's next writes to them are then its own.
    ASSERT_TRUE(WaitFor([&] { return ctx_->device_event->Wait(0) == platform::WaitResult::kTimeout; }));
  }
  void TearDown() override {
    if (!ctx_) return;
    std::lock_guard<std::recursive_mutex> lock(ctx_->list_lock);
    ReleaseApContext(a_, ctx_.get());
    ReleaseApContext(b_, ctx_.get());
  }

  mvxtest::TempRoot root_;
  ContextPtr ctx_;
  int a_tag_ = 0, b_tag_ = 0;
  ApContext* a_ = nullptr;
  ApContext* b_ = nullptr;
};

TEST_F(EventRouting, EachConnectionGetsTheBitsItEnabled) {
  Start(0xA7000000u);
  a_->motion_enable[0] = 0xFFFFFFFFu;
  a_->motion_enable[8 + 1] = 0xFFFFFFFFu;
  a_->cyl_enable[11] = 1;  // completion only
  b_->cyl_enable[11] = 2;  // alarm only
  fw::SharedBlock& sb = *ctx_->shared_block;
  sb.axis_events[0] = 0x85;                   // bit 7 is no motion event bit
  sb.axis_events[1] = 1u << (16 + 3);         // cylinder channel 11 completed
  sb.group_events[1] = 0xFF;                  // only 0x01, 0x10, 0x20 pass
  Fire();
  EXPECT_EQ(a_->motion_pending[0].load(), 0x05u);
  EXPECT_EQ(a_->motion_pending[8 + 1].load(), 0x31u);
  EXPECT_EQ(a_->cyl_pending[11].load(), 1u);
  for (unsigned i = 0; i < kEventWords; ++i) EXPECT_EQ(b_->motion_pending[i].load(), 0u) << i;
  EXPECT_EQ(b_->cyl_pending[11].load(), 0u);
  // The firmware's words are taken whatever the masks.
  EXPECT_EQ(sb.axis_events[0], 0u);
  EXPECT_EQ(sb.axis_events[1], 0u);
  EXPECT_EQ(sb.group_events[1], 0u);
  auto motion = platform::Event::OpenNamed(MotionEventName(0xA7000000u));
  auto io = platform::Event::OpenNamed(IoUnitEventName(0xA7000000u));
  ASSERT_NE(motion, nullptr);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(motion->Wait(0), platform::WaitResult::kSignaled);
  EXPECT_EQ(io->Wait(0), platform::WaitResult::kSignaled);
  // An alarm of channel 11 (bit 24 + 3) reaches only the connection that
  // enabled alarms.
  sb.axis_events[1] = 1u << (24 + 3);
  Fire();
  EXPECT_EQ(b_->cyl_pending[11].load(), 2u);
  EXPECT_EQ(a_->cyl_pending[11].load(), 1u);
}

TEST_F(EventRouting, SixAxisModelCarriesNoCylinderBitsOnAxesFourAndFive) {
  Start(0xA8000000u);
  for (unsigned c = 0; c < kCylinderChannels; ++c) a_->cyl_enable[c] = 3;
  fw::SharedBlock& sb = *ctx_->shared_block;
  sb.axis_events[3] = 1u << (16 + 7);  // channel 31
  sb.axis_events[4] = 0xFFFF0000u;
  sb.axis_events[5] = 0xFFFF0000u;
  Fire();
  for (unsigned c = 0; c < kCylinderChannels; ++c) EXPECT_EQ(a_->cyl_pending[c].load(), c == 31 ? 1u : 0u) << c;
  EXPECT_EQ(sb.axis_events[4], 0u);
  EXPECT_EQ(sb.axis_events[5], 0u);
}

// The end of a connection gives back what it held; the firmware acknowledges
// the commands on its 1 ms cycle.
class UndoConnectionOpens : public ::testing::Test {
 protected:
  void Start(std::uint32_t number) {
    ctx_ = MakeContext(number);
    ASSERT_NE(ctx_, nullptr);
    motion_ = std::make_unique<fw::MotionThread>(*ctx_->firmware);
    ASSERT_TRUE(motion_->Start());
    const fw::SharedBlock& sb = *ctx_->shared_block;
    ASSERT_TRUE(WaitFor([&] { return fw::SharedField(sb.fw_state) == fw::kFwStateRunning; }));
  }
  // A connection record; `tag` only tells it from others.
  ApContext* Connect(int* tag) {
    auto* pipe = reinterpret_cast<platform::PipeConnection*>(tag);
    if (CreateApContext(pipe, ctx_.get()) != 0) return nullptr;
    return FindApContext(ctx_.get(), pipe);
  }
  void TearDown() override {
    if (motion_) motion_->Stop();
  }

  mvxtest::TempRoot root_;
  ContextPtr ctx_;
  std::unique_ptr<fw::MotionThread> motion_;
};

TEST_F(UndoConnectionOpens, ClosesOnlyWhatNoOtherConnectionHolds) {
  Start(0xA7000000u);
  DeviceContext* ctx = ctx_.get();
  fw::SharedBlock& sb = *ctx->shared_block;
  std::lock_guard<std::recursive_mutex> lock(ctx->list_lock);
  int tag = 0;
  ApContext* ap = Connect(&tag);
  ASSERT_NE(ap, nullptr);
  // Axis 2 opened twice by this connection only; axis 1 also held by another.
  ap->open_counts[2] = 2;
  ctx->axes[2].open_count = 2;
  ap->open_counts[1] = 2;
  ctx->axes[1].open_count = 3;
  // Group 0 opened by this connection, with members 0 and 3.
  GroupContext& g0 = ctx->groups[0];
  g0.kind = kGroupInterpolation;
  g0.free = 0;
  g0.member_count = 2;
  g0.members[0].axis = 0;
  g0.members[1].axis = 3;
  ap->open_counts[8] = 1;
  // Group 1 belongs to another connection and holds axis 2.
  GroupContext& g1 = ctx->groups[1];
  g1.kind = kGroupInterpolation;
  g1.free = 0;
  g1.member_count = 2;
  g1.members[0].axis = 1;
  g1.members[1].axis = 2;

  ReleaseApContext(ap, ctx);
  EXPECT_EQ(ctx->connections, nullptr);
  EXPECT_EQ(ctx->axes[2].open_count, 0u);
  EXPECT_EQ(fw::SharedField(sb.axis_command[2].type), 13);  // AXCMD_CLOSE was posted
  EXPECT_EQ(ctx->axes[1].open_count, 1u);
  EXPECT_EQ(fw::SharedField(sb.axis_command[1].type), 0);  // still held elsewhere: nothing sent
  EXPECT_EQ(g0.member_count, 0u);
  EXPECT_EQ(g0.free, 1);
  EXPECT_EQ(g0.kind, kGroupNone);
  EXPECT_EQ(g0.index, 0u);
  EXPECT_EQ(fw::SharedField(sb.group_command[0].code), 109);  // GPCMD_REMOVE_AXIS, the last for axis 3
  EXPECT_EQ(fw::SharedField(sb.group_command[0].axis_index), 3);
  // The closed axis left the other connection's group too.
  ASSERT_EQ(g1.member_count, 1u);
  EXPECT_EQ(g1.members[0].axis, 1u);
}

TEST_F(UndoConnectionOpens, RobotGroupClosesWithItsLastOpen) {
  Start(0xAE000000u);
  DeviceContext* ctx = ctx_.get();
  fw::SharedBlock& sb = *ctx->shared_block;
  std::lock_guard<std::recursive_mutex> lock(ctx->list_lock);
  int tag_a = 0, tag_b = 0;
  ApContext* a = Connect(&tag_a);
  ApContext* b = Connect(&tag_b);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  GroupContext& robot = ctx->groups[0];
  robot.kind = kGroupRobot;
  robot.free = 0;
  robot.member_count = 4;
  for (unsigned i = 0; i < 4; ++i) robot.members[i].axis = static_cast<std::uint16_t>(i);
  robot.open_count = 2;
  a->open_counts[8] = 1;
  b->open_counts[8] = 1;
  ReleaseApContext(a, ctx);
  EXPECT_EQ(robot.open_count, 1u);
  EXPECT_EQ(robot.kind, kGroupRobot);
  EXPECT_EQ(fw::SharedField(sb.group_command[0].code), 0);
  ReleaseApContext(b, ctx);
  EXPECT_EQ(robot.open_count, 0u);
  EXPECT_EQ(robot.member_count, 0u);
  EXPECT_EQ(robot.kind, kGroupNone);
  EXPECT_EQ(robot.free, 1);
  EXPECT_EQ(fw::SharedField(sb.group_command[0].code), 129);  // GPCMD_RB_CLOSE
}

}  // namespace
}  // namespace simcard::service
