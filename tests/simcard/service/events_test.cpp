// Motion events of the card service's connections: enable masks, the
// device event thread's routing of firmware bits to each connection, the
// check that takes a connection's own bits, and the cancel.
#include "simcard/service/event_handlers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "simcard/firmware/firmware.h"
#include "simcard/protocol/control_codes.h"
#include "tests/support/temp_root.h"
#include "tests/support/wait.h"

namespace {

using namespace simcard;
using namespace simcard::service;

struct Block {
  std::uint8_t bytes[64] = {};
  std::uint32_t Word(std::size_t i) const {
    std::uint32_t w;
    std::memcpy(&w, bytes + 4 * i, 4);
    return w;
  }
  void SetWord(std::size_t i, std::uint32_t w) { std::memcpy(bytes + 4 * i, &w, 4); }
  std::uint32_t Status() const { return Word(14); }  // +0x38
};

bool WaitFor(const std::function<bool()>& pred, int ms = 20000) {
  return mvxtest::WaitUntil(pred, std::chrono::milliseconds(ms));
}

// A card of four axes and two groups with its device event thread running
// (the pipe listener too, on the test's own root) and connections made as
// the pipe server makes them.
class EventCard {
 public:
  EventCard() {
    dev_ = CreateDeviceContext(kNumber);
    if (dev_ == nullptr || !InitDeviceContext(kNumber, dev_)) return;
    dev_->firmware->Start();
    for (int i = 0; i < 5; ++i) dev_->firmware->Tick();
    fw::Firmware* real = dev_->firmware.get();
    dev_->mailbox->SetSystemProcessor([this, real] {
      ++processor_calls_;
      real->ProcessSystemCommand();
    });
    started_ = StartDeviceThreads(dev_);
  }
  ~EventCard() {
    if (dev_ == nullptr) return;
    {
      std::lock_guard<std::recursive_mutex> lock(dev_->list_lock);
      while (dev_->connections != nullptr) ReleaseApContext(dev_->connections, dev_);
    }
    StopDeviceThreads(dev_);
    FreeDeviceContext(dev_);
  }
  bool ok() const { return started_; }
  DeviceContext& dev() { return *dev_; }
  int processor_calls() const { return processor_calls_.load(); }

  ApContext* Connect() {
    std::lock_guard<std::recursive_mutex> lock(dev_->list_lock);
    if (CreateApContext(nullptr, dev_) != 0) return nullptr;
    ApContext* ap = dev_->connections;
    while (ap->next != nullptr) ap = ap->next;
    return ap;
  }
  std::uint32_t Send(std::uint32_t code, Block& b, ApContext* ap, std::size_t len = 64) {
    return DispatchIoControl(*dev_, code, b.bytes, len, len, ap);
  }
  std::uint32_t Enable(ApContext* ap, std::initializer_list<std::pair<unsigned, std::uint32_t>> masks) {
    Block b;
    for (auto [word, mask] : masks) b.SetWord(word, mask);
    Send(IOCTL_ENABLE_MOTION_EVENT, b, ap);
    return b.Status();
  }
  Block Check(ApContext* ap) {
    Block b;
    for (int i = 0; i < 12; ++i) b.SetWord(i, 0xEEEEEEEE);  // every word is written
    Send(IOCTL_CHECK_MOTION_EVENT, b, ap);
    return b;
  }
  // Firmware bits, as the cycle raises them, then one cycle, which sets the
  // device event; then waits until the device event thread has routed them.
  // It has once a wake that began after the cycle has ended, which the next
  // wake shows: the thread waits again only after routing. The event is set
  // on every poll, since the thread's reset after its take swallows a set
  // that comes between the two. A wake that the last poll began has taken
  // its words once the event is reset again: only then is the thread quiet,
  // so that the next raise reaches the next cycle and not a late wake.
  void Raise(unsigned axis, std::uint32_t bits, int group = -1, std::uint32_t group_bits = 0) {
    if (bits) dev_->firmware->RaiseAxisEvent(static_cast<int>(axis), bits);
    if (group >= 0) dev_->firmware->RaiseGroupEvent(group, group_bits);
    const std::uint32_t sets = dev_->device_event->SetCount();
    dev_->firmware->Tick();
    EXPECT_NE(dev_->device_event->SetCount(), sets) << "the cycle sets the device event";
    const std::uint32_t wakes = dev_->wake_count.load();
    EXPECT_TRUE(WaitFor([&] {
      dev_->device_event->Set();
      return dev_->wake_count.load() - wakes >= 2;
    }));
    EXPECT_TRUE(WaitFor([&] { return dev_->device_event->Wait(0) == platform::WaitResult::kTimeout; }));
  }
  std::uint32_t MotionEventSets() {
    auto e = platform::Event::OpenNamed(MotionEventName(kNumber));
    return e ? e->SetCount() : 0;
  }

  static constexpr std::uint32_t kNumber = 0xA7001000u;

 private:
  mvxtest::TempRoot root_;
  DeviceContext* dev_ = nullptr;
  bool started_ = false;
  std::atomic<int> processor_calls_{0};
};

TEST(MotionEvents, EnableSwitchesReportingOnOnlyForMasksOfTheCard) {
  EventCard card;
  ASSERT_TRUE(card.ok());
  ApContext* ap = card.Connect();
  ASSERT_NE(ap, nullptr);
  // Axis 6 and group 3 are not on a four-axis, two-group card.
  EXPECT_EQ(card.Enable(ap, {{6, 0x7F}, {8 + 3, 0x31}}), MVX_SUCCESS);
  EXPECT_EQ(card.processor_calls(), 0);
  EXPECT_EQ(card.dev().firmware->Shadow().event_enable, 0);
  EXPECT_EQ(ap->motion_enable[6].load(), 0x7Fu);  // kept as sent

  EXPECT_EQ(card.Enable(ap, {{1, 0x01}}), MVX_SUCCESS);
  EXPECT_EQ(card.processor_calls(), 1);
  EXPECT_EQ(card.dev().firmware->Shadow().event_enable, 1);
  EXPECT_EQ(ap->motion_enable[6].load(), 0u);  // each enable replaces all masks
  EXPECT_EQ(ap->motion_enable[1].load(), 0x01u);
}

TEST(MotionEvents, EachConnectionGetsItsOwnEnabledBitsOnce) {
  EventCard card;
  ASSERT_TRUE(card.ok());
  ApContext* a = card.Connect();
  ApContext* b = card.Connect();
  ApContext* quiet = card.Connect();
  ASSERT_TRUE(a && b && quiet);
  ASSERT_EQ(card.Enable(a, {{0, 0x01}, {8, 0x01}}), MVX_SUCCESS);
  ASSERT_EQ(card.Enable(b, {{0, 0x7F}, {2, 0x40}, {9, 0xFF}}), MVX_SUCCESS);

  const std::uint32_t sets = card.MotionEventSets();
  card.Raise(0, 0x03, 1, 0x33);  // motion done and compare on axis 0; group 1: 0x31 pass
  card.Raise(2, 0x44);
  EXPECT_GT(card.MotionEventSets(), sets);
  EXPECT_EQ(fw::AtomicLoad(card.dev().shared_block->axis_events[0]), 0u);  // taken whatever the masks

  Block ra = card.Check(a);
  Block rb = card.Check(b);
  Block rq = card.Check(quiet);
  EXPECT_EQ(ra.Status(), MVX_SUCCESS);
  EXPECT_EQ(ra.Word(0), 0x01u);
  EXPECT_EQ(ra.Word(2), 0u);
  EXPECT_EQ(ra.Word(8), 0u);   // a's group mask is for group 0
  EXPECT_EQ(ra.Word(9), 0u);
  EXPECT_EQ(rb.Word(0), 0x03u);
  EXPECT_EQ(rb.Word(2), 0x40u);
  EXPECT_EQ(rb.Word(9), 0x31u);  // 0x02 is no group event
  for (int i = 0; i < 12; ++i) EXPECT_EQ(rq.Word(i), 0u) << i;

  // A second check finds nothing: the first took the bits.
  Block again = card.Check(b);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(again.Word(i), 0u) << i;
  EXPECT_EQ(again.Status(), MVX_SUCCESS);
}

TEST(MotionEvents, CancelStopsDeliveryButKeepsWhatIsPending) {
  EventCard card;
  ASSERT_TRUE(card.ok());
  ApContext* a = card.Connect();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(card.Enable(a, {{3, 0x01}}), MVX_SUCCESS);
  card.Raise(3, 0x01);
  Block cancel;
  card.Send(IOCTL_CANCEL_CHECK_EVENT, cancel, a, 16);
  EXPECT_EQ(cancel.Word(2), MVX_SUCCESS);  // status at +8
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a->motion_enable[i].load(), 0u);
  card.Raise(3, 0x01);  // no longer enabled: dropped for this connection
  EXPECT_EQ(card.Check(a).Word(3), 0x01u);
  EXPECT_EQ(card.Check(a).Word(3), 0u);
}

// Bits routed while checks run are each reported once: neither lost between
// the read and the clear of a check, nor reported twice.
TEST(MotionEvents, ChecksRacingTheDeviceThreadLoseNoBit) {
  EventCard card;
  ASSERT_TRUE(card.ok());
  ApContext* a = card.Connect();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(card.Enable(a, {{0, 0x7F}, {1, 0x7F}, {2, 0x7F}, {3, 0x7F}}), MVX_SUCCESS);
  std::atomic<bool> stop{false};
  std::mutex seen_lock;
  std::vector<std::uint32_t> seen(4, 0);
  std::thread checker([&] {
    while (!stop.load()) {
      Block r = card.Check(a);
      std::lock_guard<std::mutex> l(seen_lock);
      for (int i = 0; i < 4; ++i) seen[i] |= r.Word(i);
    }
  });
  // Each round raises a fresh bit per axis, then waits until the checker has
  // reported it before the next round may raise the same bit again.
  for (int round = 0; round < 200; ++round) {
    const std::uint32_t bit = 1u << (round % 7);
    for (unsigned axis = 0; axis < 4; ++axis) card.dev().firmware->RaiseAxisEvent(static_cast<int>(axis), bit);
    card.dev().firmware->Tick();
    ASSERT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> l(seen_lock);
      for (int i = 0; i < 4; ++i)
        if ((seen[i] & bit) == 0) return false;
      for (int i = 0; i < 4; ++i) seen[i] &= ~bit;
      return true;
    })) << "round " << round;
  }
  stop = true;
  checker.join();
}

// ---- cylinder events

struct CylBlock {
  std::uint8_t bytes[152] = {};
  std::uint32_t Word(std::size_t i) const {
    std::uint32_t w;
    std::memcpy(&w, bytes + 4 + 4 * i, 4);
    return w;
  }
  std::uint32_t Status() const {
    std::uint32_t w;
    std::memcpy(&w, bytes + 0x90, 4);
    return w;
  }
};

std::uint32_t CylEnable(EventCard& card, ApContext* ap, std::uint32_t channel, std::uint32_t value) {
  CylBlock b;
  std::memcpy(b.bytes, &channel, 4);
  if (channel < 32) std::memcpy(b.bytes + 4 + 4 * channel, &value, 4);
  DispatchIoControl(card.dev(), IOCTL_CYL_ENABLE_EVENT, b.bytes, 152, 152, ap);
  return b.Status();
}

CylBlock CylCheck(EventCard& card, ApContext* ap) {
  CylBlock b;
  std::memset(b.bytes + 4, 0xEE, 128);  // every word is written
  DispatchIoControl(card.dev(), IOCTL_CYL_CHECK_EVENT, b.bytes, 152, 152, ap);
  return b;
}

TEST(CylinderEvents, EnableChecksTheChannelAndSwitchesReportingOnlyForAValue) {
  EventCard card;
  ASSERT_TRUE(card.ok());
  ApContext* ap = card.Connect();
  ASSERT_NE(ap, nullptr);
  EXPECT_EQ(CylEnable(card, ap, 32, 1), MVX_ERR_INVALID_INPUT_PARAM);
  ap->cyl_enable[5] = 3;
  EXPECT_EQ(CylEnable(card, ap, 5, 0), MVX_SUCCESS);
  EXPECT_EQ(ap->cyl_enable[5].load(), 0u);
  EXPECT_EQ(card.processor_calls(), 0);
  EXPECT_EQ(CylEnable(card, ap, 5, 2), MVX_SUCCESS);
  EXPECT_EQ(ap->cyl_enable[5].load(), 2u);
  EXPECT_EQ(card.processor_calls(), 1);
  EXPECT_EQ(card.dev().firmware->Shadow().event_enable, 1);
}

TEST(CylinderEvents, EachConnectionGetsItsOwnChannelsDoneAndAlarmBitsOnce) {
  EventCard card;
  ASSERT_TRUE(card.ok());
  ApContext* a = card.Connect();
  ApContext* b = card.Connect();
  ASSERT_TRUE(a && b);
  ASSERT_EQ(CylEnable(card, a, 11, 1), MVX_SUCCESS);  // done only
  ASSERT_EQ(CylEnable(card, b, 11, 3), MVX_SUCCESS);
  ASSERT_EQ(CylEnable(card, b, 2, 3), MVX_SUCCESS);
  auto io_event = platform::Event::OpenNamed(IoUnitEventName(EventCard::kNumber));
  ASSERT_NE(io_event, nullptr);
  const std::uint32_t sets = io_event->SetCount();
  // Channel 11: bits 16 + 3 and 24 + 3 of axis 1; channel 2: done of axis 0.
  card.Raise(1, 0x80000u | 0x8000000u);
  card.Raise(0, 0x40000u | 0x100u);  // and an input-event bit, which no client gets
  EXPECT_GT(io_event->SetCount(), sets);
  const CylBlock ra = CylCheck(card, a);
  const CylBlock rb = CylCheck(card, b);
  EXPECT_EQ(ra.Status(), MVX_SUCCESS);
  for (std::uint32_t c = 0; c < 32; ++c) {
    EXPECT_EQ(ra.Word(c), c == 11 ? 0x1u : 0u) << c;
    EXPECT_EQ(rb.Word(c), c == 11 ? 0x3u : c == 2 ? 0x1u : 0u) << c;
  }
  const CylBlock again = CylCheck(card, b);
  for (std::uint32_t c = 0; c < 32; ++c) EXPECT_EQ(again.Word(c), 0u) << c;
  EXPECT_EQ(card.Check(b).Word(0), 0u);  // no motion bit came of them
}

// The wait the driver uses on the card's shared motion event: it wakes for
// a set after the one it saw, whether or not the event was already set, and
// a reset between the set and the wait takes nothing from it.
TEST(SharedEventWait, WakesForEachLaterSetAndNoResetSwallowsIt) {
  mvxtest::TempRoot root;
  auto e = platform::Event::CreateNamed("Global\\shared_wait", platform::EventReset::kManual, true);
  ASSERT_NE(e, nullptr);
  std::uint32_t seen = e->SetCount();
  EXPECT_EQ(e->WaitForSetAfter(&seen, 0), platform::WaitResult::kTimeout);  // set, but seen
  e->Set();
  e->Reset();  // another client's reset
  EXPECT_EQ(e->WaitForSetAfter(&seen, 0), platform::WaitResult::kSignaled);
  EXPECT_EQ(seen, e->SetCount());
  std::thread setter([&] {
    auto other = platform::Event::OpenNamed("Global\\shared_wait");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    other->Set();
  });
  EXPECT_EQ(e->WaitForSetAfter(&seen, platform::kWaitInfinite), platform::WaitResult::kSignaled);
  setter.join();
  const std::uint32_t before = seen;
  EXPECT_EQ(e->WaitForSetAfter(&seen, 30), platform::WaitResult::kTimeout);
  EXPECT_EQ(seen, before);
}

}  // namespace
