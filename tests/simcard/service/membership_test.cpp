// Group membership changes of some connections beside the status reads of
// others, each connection on its own thread as the pipe server runs them,
// on a real device context whose firmware ticks on a thread of its own.
// The reads walk the member lists the changes rewrite; every answer must be
// whole (a state, a member count the groups can hold), and a
// ThreadSanitizer build of this test reports nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/service/dispatcher.h"
#include "tests/simcard/service/context_card.h"

namespace {

using namespace simcard;
using namespace simcard::service;
using ctxcard::Message;

constexpr std::uint32_t kOk = MVX_SUCCESS;
constexpr std::uint32_t kCard = 0xAA000000;  // 8 axes, 4 groups of up to 8

std::uint32_t Dispatch(DeviceContext& dev, ApContext& ap, std::uint32_t code, Message& m) {
  return DispatchIoControl(dev, code, m.bytes.data(), m.bytes.size(), m.bytes.size(), &ap);
}

// IOCTL_GP_ADD_AXIS: the status and the group's id.
std::pair<std::uint32_t, std::uint64_t> Add(DeviceContext& dev, ApContext& ap, std::uint16_t axis, std::uint64_t id) {
  Message m(32);
  m.Put<std::uint32_t>(0, dev.device_number).Put<std::uint16_t>(4, axis).Put<std::uint64_t>(16, id);
  Dispatch(dev, ap, IOCTL_GP_ADD_AXIS, m);
  return {m.Get<std::uint32_t>(12), m.Get<std::uint64_t>(16)};
}

std::uint32_t Plain(DeviceContext& dev, ApContext& ap, std::uint32_t code, std::uint64_t id, std::uint16_t axis) {
  Message m(24);
  m.Put<std::uint32_t>(0, dev.device_number).Put<std::uint16_t>(4, axis).Put<std::uint64_t>(8, id);
  Dispatch(dev, ap, code, m);
  return m.Get<std::uint32_t>(16);
}

TEST(GroupMembership, StateReadsOfSomeConnectionsBesideMembershipChangesOfOthers) {
  ctxcard::ContextCard card(kCard, [](DeviceContext& dev) { dev.firmware->ProcessSystemCommand(); }, true);
  ASSERT_TRUE(card.ok());
  DeviceContext& dev = card.dev();
  for (std::uint16_t a = 0; a < 8; ++a) {
    Message m(32);
    m.Put<std::uint16_t>(4, a);
    card.Send(IOCTL_AX_OPEN, m);
    ASSERT_EQ(m.Get<std::uint32_t>(24), kOk) << "axis " << a;
  }

  // Each changer forms a group of its two axes, takes the master out (the
  // other member moves down into its place), and closes the group.
  constexpr int kChangers = 3;
  constexpr int kRounds = 40;
  constexpr int kReaders = 4;
  std::atomic<int> changing{kChangers};
  std::atomic<int> failed_changes{0}, bad_reads{0};
  std::atomic<long> reads{0};
  std::vector<ApContext> aps(kChangers + kReaders);
  std::vector<std::thread> threads;
  for (int c = 0; c < kChangers; ++c) {
    threads.emplace_back([&, c] {
      ApContext& ap = aps[c];
      const auto first = static_cast<std::uint16_t>(2 * c), second = static_cast<std::uint16_t>(2 * c + 1);
      for (int r = 0; r < kRounds; ++r) {
        const auto [s1, id] = Add(dev, ap, second, 0);
        const auto [s2, same] = Add(dev, ap, first, id);
        const std::uint32_t s3 = Plain(dev, ap, IOCTL_GP_REM_AXIS, id, first);
        const std::uint32_t s4 = Plain(dev, ap, IOCTL_GP_CLOSE, id, 0);
        if (s1 != kOk || s2 != kOk || same != id || s3 != kOk || s4 != kOk) ++failed_changes;
      }
      --changing;
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&, r] {
      ApContext& ap = aps[kChangers + r];
      while (changing.load() > 0) {
        for (std::uint16_t a = 0; a < 8; ++a) {
          Message m(12);
          m.Put<std::uint32_t>(0, kCard).Put<std::uint16_t>(4, a);
          Dispatch(dev, ap, IOCTL_AX_GET_STATE, m);
          if (m.Get<std::uint32_t>(8) != kOk || m.Get<std::uint16_t>(6) == 0) ++bad_reads;
        }
        for (unsigned g = 0; g < 4; ++g) {
          Message m(56);
          m.Put<std::uint32_t>(0, kCard).Put<std::uint64_t>(8, ServiceGroupIdOf(g));
          Dispatch(dev, ap, IOCTL_GP_GET_CMD_POSITIONS, m);
          if (m.Get<std::uint32_t>(52) != kOk || m.Get<std::uint32_t>(48) > 2) ++bad_reads;
          Message s(24);
          s.Put<std::uint32_t>(0, kCard).Put<std::uint64_t>(8, ServiceGroupIdOf(g));
          Dispatch(dev, ap, IOCTL_GP_GET_STATE, s);
          if (s.Get<std::uint32_t>(20) != kOk) ++bad_reads;
        }
        ++reads;
      }
    });
  }
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(failed_changes.load(), 0);
  EXPECT_EQ(bad_reads.load(), 0);
  EXPECT_GT(reads.load(), 0);
  for (unsigned g = 0; g < 4; ++g) {
    EXPECT_EQ(dev.groups[g].member_count, 0u) << "group " << g;
    EXPECT_EQ(dev.groups[g].free, 1u) << "group " << g;
  }
}

}  // namespace
