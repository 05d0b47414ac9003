#include "simcard/firmware/motion_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "fw_test_card.h"
#include "mvx/error_codes.h"
#include "tests/support/wait.h"

namespace {

using namespace simcard::fw;
using namespace std::chrono_literals;

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds bound = 10s) {
  return mvxtest::WaitUntil(pred, bound, 100us);
}

TEST(MotionThread, TimerDrivenCycleAcknowledgesAPostedCommandAndStopsCleanly) {
  fwtest::TestCard card(0xAA);
  MotionThread motion(*card.fw);
  ASSERT_TRUE(motion.Start());
  EXPECT_TRUE(motion.Running());
  EXPECT_EQ(motion.period_ms(), 1u);
  ASSERT_TRUE(WaitFor([&] { return SharedField(card.shared->fw_state) == kFwStateRunning; }));

  AxisCommandRecord r{};
  r.type = 2;  // a type the firmware does not know
  card.PostAxis(3, r);
  ASSERT_TRUE(WaitFor([&] { return card.AxisState(3) == kHandshakeIdle; }));
  EXPECT_EQ(SharedField(card.shared->last_error.axis[3]), MVX_ERR_AX_INVALID_COMMAND);

  EXPECT_TRUE(motion.Start());  // already running: nothing is touched
  EXPECT_EQ(SharedField(card.shared->last_error.axis[3]), MVX_ERR_AX_INVALID_COMMAND);

  EXPECT_TRUE(motion.Stop());
  EXPECT_FALSE(motion.Running());
  const std::uint32_t ticks = motion.TickCount();
  const std::uint32_t cycles = SharedField(card.shared->cycle_counter);
  EXPECT_GE(ticks, 4u);
  std::this_thread::sleep_for(5ms);  // no tick runs after Stop returned
  EXPECT_EQ(motion.TickCount(), ticks);
  EXPECT_EQ(SharedField(card.shared->cycle_counter), cycles);
  // Ticks are the firmware's cycles: the counter counts from the reset.
  EXPECT_EQ(cycles + 1, ticks);
  EXPECT_TRUE(motion.Stop());
}

TEST(MotionThread, StopWithoutStartAndRestartFromTheResetState) {
  fwtest::TestCard card(0xA7);
  MotionThread motion(*card.fw);
  EXPECT_TRUE(motion.Stop());
  EXPECT_EQ(card.fw->State(), kFwStateReset);  // nothing ran
  ASSERT_TRUE(motion.Start());
  ASSERT_TRUE(WaitFor([&] { return SharedField(card.shared->cycle_counter) >= 20; }));
  motion.Stop();
  ASSERT_TRUE(motion.Start());
  // The firmware started over: the counter comes back from the reset.
  ASSERT_TRUE(WaitFor([&] { return motion.TickCount() >= 6; }));
  motion.Stop();
  EXPECT_EQ(SharedField(card.shared->fw_state), kFwStateRunning);
  EXPECT_EQ(SharedField(card.shared->cycle_counter) + 1, motion.TickCount());
}

}  // namespace
