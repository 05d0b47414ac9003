/*
 * Runs a periodic timer against the real clock and thread scheduler: ticking and stopping,
 * overruns, deadlines, restart, and stopping from inside the callback or by destruction. Each test
 * starts the timer with a lambda that records into locals, polls with a bound until enough ticks
 * have been seen, then stops the timer and examines what was recorded. That order matters, because
 * Stop called from the test's thread waits for the timer's thread to end, and only then are the
 * recorded values final. What both threads touch while the timer runs is therefore atomic.
 */
#include "platform/timer/periodic_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;

// Polls a condition with a generous bound.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds bound = 10s) {
  return mvxtest::WaitUntil(pred, bound);
}

// Busy-waits on the clock that deadlines are compared with, so a callback holds the timer's thread
// for at least ns.
void SpinFor(std::int64_t ns) {
  const std::int64_t end = platform::MonotonicNanoseconds() + ns;
  while (platform::MonotonicNanoseconds() < end) {
  }
}

TEST(PeriodicTimer, TicksUntilStopAndNoneAfterwards) {
  platform::PeriodicTimer timer;
  std::atomic<std::uint64_t> calls{0};
  std::atomic<bool> stopped{false};
  std::atomic<bool> late_call{false};
  ASSERT_TRUE(timer.Start(1ms, [&] {
    // The flag is set only after Stop has returned, so a call that finds it true ran too late.
    if (stopped.load()) late_call.store(true);
    calls.fetch_add(1);
  }));
  EXPECT_TRUE(timer.Running());
  ASSERT_TRUE(WaitFor([&] { return calls.load() >= 50; }));
  timer.Stop();
  stopped.store(true);
  EXPECT_FALSE(timer.Running());
  const std::uint64_t at_stop = calls.load();
  EXPECT_EQ(timer.Ticks(), at_stop);
  // The thread has ended: the count cannot move any more.
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(calls.load(), at_stop);
  EXPECT_FALSE(late_call.load());
}

TEST(PeriodicTimer, OverrunSkipsWholePeriodsWithoutOverlap) {
  platform::PeriodicTimer timer;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::atomic<std::int64_t> last_start{0};
  std::atomic<std::int64_t> min_gap{INT64_MAX};
  ASSERT_TRUE(timer.Start(1ms, [&] {
    // fetch_add returns the count before this call, so anything but zero means another call has
    // not left yet.
    if (inside.fetch_add(1) != 0) overlapped.store(true);
    const std::int64_t now = platform::MonotonicNanoseconds();
    const std::int64_t prev = last_start.exchange(now);
    // A previous start of zero marks the first tick, which has no gap to measure.
    if (prev != 0 && now - prev < min_gap.load()) min_gap.store(now - prev);
    SpinFor(2500000);  // each tick takes 2.5 periods
    inside.fetch_sub(1);
  }));
  ASSERT_TRUE(WaitFor([&] { return timer.Ticks() >= 10; }));
  timer.Stop();
  EXPECT_FALSE(overlapped.load());
  // Every tick overran, and each overrun skipped at least two whole periods:
  // no burst of late ticks follows an overrun.
  EXPECT_GE(timer.Overruns(), timer.Ticks() - 1);
  // A tick started at 0 ms ends at 2.5 ms or later, past the deadlines at 1 and 2 ms, so the next
  // one is due at 3 ms at the earliest.
  EXPECT_GE(timer.SkippedPeriods(), 2 * timer.Overruns());
  EXPECT_GE(min_gap.load(), 2500000);
}

TEST(PeriodicTimer, EachTickSeesItsOwnDeadlineOnTheGridOfWholePeriods) {
  platform::PeriodicTimer timer;
  constexpr std::int64_t kPeriod = 1000000;
  struct Seen {
    std::int64_t deadline;
    std::uint64_t skipped_before;  // the periods skipped before this tick
  };
  // A plain vector that only the callback touches until Stop; the waiting thread reads its size
  // through count instead.
  std::vector<Seen> seen;
  std::atomic<bool> early{false};
  std::atomic<std::size_t> count{0};
  seen.reserve(100000);  // room for every tick until the stop
  ASSERT_TRUE(timer.Start(std::chrono::nanoseconds(kPeriod), [&] {
    const std::int64_t d = timer.TickDeadline();
    if (platform::MonotonicNanoseconds() < d) early.store(true);
    if (seen.size() < seen.capacity()) seen.push_back({d, timer.SkippedPeriods()});
    // True at sizes 3, 10, 17 and so on; spinning 1.5 periods passes one deadline, so the 40
    // entries waited for include six overruns.
    if (seen.size() % 7 == 3) SpinFor(3 * kPeriod / 2);  // now and then a tick overruns
    count.store(seen.size());
  }));
  ASSERT_TRUE(WaitFor([&] { return count.load() >= 40; }));
  timer.Stop();
  EXPECT_FALSE(early.load());  // no tick before its deadline
  // Each deadline lies whole periods after the one before; the periods in
  // between are those the overruns skipped.
  std::uint64_t skipped = 0;
  for (std::size_t i = 1; i < seen.size(); ++i) {
    const std::int64_t gap = seen[i].deadline - seen[i - 1].deadline;
    ASSERT_EQ(gap % kPeriod, 0) << i;
    ASSERT_GE(gap, kPeriod) << i;
    // A gap of 2 ms counts as one skipped period, one of 1 ms as none.
    skipped += static_cast<std::uint64_t>(gap / kPeriod - 1);
    ASSERT_EQ(skipped, seen[i].skipped_before) << i;
  }
  // Without a skip the loop above would have tested only an unbroken grid.
  EXPECT_GT(skipped, 0u);
}

TEST(PeriodicTimer, StartRulesAndRestart) {
  platform::PeriodicTimer timer;
  timer.Stop();  // never started: nothing to do
  EXPECT_FALSE(timer.Start(0ms, [] {}));
  EXPECT_FALSE(timer.Start(1ms, nullptr));
  std::atomic<int> calls{0};
  ASSERT_TRUE(timer.Start(1ms, [&] { calls.fetch_add(1); }));
  EXPECT_FALSE(timer.Start(1ms, [] {}));  // already running
  ASSERT_TRUE(WaitFor([&] { return calls.load() >= 3; }));
  timer.Stop();
  timer.Stop();
  std::atomic<int> again{0};
  ASSERT_TRUE(timer.Start(1ms, [&] { again.fetch_add(1); }));
  ASSERT_TRUE(WaitFor([&] { return again.load() >= 3; }));
  timer.Stop();
  // Equality with the second run's calls alone shows that the tick count starts again from zero on
  // a restart.
  EXPECT_EQ(timer.Ticks(), static_cast<std::uint64_t>(again.load()));
}

TEST(PeriodicTimer, StopFromInsideTheCallbackEndsTheThread) {
  std::atomic<int> calls{0};
  // Declared after calls and so destroyed before it, which keeps the counter alive for as long as
  // the callback can run.
  platform::PeriodicTimer timer;
  ASSERT_TRUE(timer.Start(1ms, [&] {
    // True on the third call only; a stop here runs on the timer's own thread, which cannot wait
    // for itself to end.
    if (calls.fetch_add(1) + 1 == 3) timer.Stop();
  }));
  ASSERT_TRUE(WaitFor([&] { return calls.load() >= 3; }));
  timer.Stop();  // waits for the thread
  EXPECT_EQ(calls.load(), 3);
  EXPECT_FALSE(timer.Running());
}

TEST(PeriodicTimer, DestructorStopsARunningTimer) {
  std::atomic<int> calls{0};
  {
    platform::PeriodicTimer timer;
    ASSERT_TRUE(timer.Start(1ms, [&] { calls.fetch_add(1); }));
    ASSERT_TRUE(WaitFor([&] { return calls.load() >= 2; }));
  }
  const int after = calls.load();
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(calls.load(), after);
}

TEST(PeriodicTimer, TickCountIsMillisecondsOfTheMonotonicClock) {
  const std::int64_t ns = platform::MonotonicNanoseconds();
  const std::uint32_t ms = platform::TickCountMs();
  EXPECT_LE(static_cast<std::uint32_t>(ns / 1000000), ms);
  // Unsigned subtraction gives the time between the two readings; up to a second is allowed for a
  // delay between them.
  EXPECT_LE(ms - static_cast<std::uint32_t>(ns / 1000000), 1000u);
}

}  // namespace
