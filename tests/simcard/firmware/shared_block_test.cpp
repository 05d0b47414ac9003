#include "simcard/firmware/shared_block.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace {

using namespace simcard::fw;

TEST(SharedBlock, HandshakeStatesOfAPair) {
  HandshakePair p{};
  EXPECT_EQ(HandshakeState(p), kHandshakeIdle);
  HostPost(p, kHandshakePosted);
  EXPECT_EQ(HandshakeState(p), kHandshakePosted);
  AtomicStore(p.ack, p.ack ^ 1u);  // firmware takes it
  EXPECT_EQ(HandshakeState(p), kHandshakeTaken);
  AtomicStore(p.ack, AtomicLoad(p.host));  // firmware completes it
  EXPECT_EQ(HandshakeState(p), kHandshakeIdle);
  HostPost(p, kSystemPosted);
  EXPECT_EQ(HandshakeState(p), kSystemPosted);
}

TEST(SharedBlock, WordCopiesMoveExactlyTheRegion) {
  auto block = std::make_unique<SharedBlock>();
  AxisStatusBlock st{};
  st.command_position = -5;
  st.state = 7;
  st.direction = -1;
  st.motion_io = 0x80001;
  SharedStore(&block->axis_status[3], &st, sizeof st);
  const AxisStatusBlock back = SharedSnapshot(block->axis_status[3]);
  EXPECT_EQ(back.command_position, -5);
  EXPECT_EQ(back.state, 7);
  EXPECT_EQ(back.direction, -1);
  EXPECT_EQ(back.motion_io, 0x80001u);
  EXPECT_EQ(SharedField(block->axis_status[3].state), 7);
  EXPECT_EQ(block->axis_status[2].command_position, 0);
  EXPECT_EQ(block->axis_status[4].command_position, 0);
  SharedZero(&block->axis_status[3], sizeof st);
  EXPECT_EQ(SharedField(block->axis_status[3].motion_io), 0u);
}

// The firmware ORs event bits while the device thread takes and clears the
// word: no bit may be lost between the two.
TEST(SharedBlock, EventOrAgainstTakeAndClearLosesNoBit) {
  std::uint32_t word = 0;
  constexpr int kRounds = 200000;
  std::atomic<bool> done{false};
  std::uint64_t taken_count = 0;
  std::thread taker([&] {
    while (!done.load(std::memory_order_acquire) || AtomicLoad(word) != 0) {
      const std::uint32_t got = TakeEventWord(word);
      taken_count += static_cast<std::uint64_t>(__builtin_popcount(got));
    }
  });
  // One distinct bit per round, raised only after the previous one was
  // taken, so every raise must be seen exactly once.
  for (int i = 0; i < kRounds; ++i) {
    const std::uint32_t bit = 1u << (i % 32);
    while ((AtomicLoad(word) & bit) != 0) std::this_thread::yield();
    AtomicOr(word, bit);
  }
  done.store(true, std::memory_order_release);
  taker.join();
  EXPECT_EQ(taken_count, static_cast<std::uint64_t>(kRounds));
}

}  // namespace
