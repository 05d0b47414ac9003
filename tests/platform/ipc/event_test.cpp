// Events: the same semantics for unnamed and named events in one process,
// then named events across processes, including waiters and lock holders
// that are killed.
#include "platform/ipc/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/clock.h"
#include "platform/ipc/event_domain.h"
#include "tests/platform/ipc/child_process.h"
#include "tests/support/temp_root.h"
#include "tests/support/wait.h"

namespace {

using platform::Event;
using platform::EventReset;
using platform::WaitResult;
using namespace std::chrono_literals;

// ---- semantics, for both kinds of event ----

class EventSemantics : public ::testing::TestWithParam<bool> {
 protected:
  // The test parameter picks the kind: false makes an event local to the process, true a named
  // one. The counter gives each named event its own name, so two calls in one test do not end up
  // on the same event.
  std::unique_ptr<Event> Make(EventReset reset, bool initially_set = false) {
    if (!GetParam()) return Event::CreateLocal(reset, initially_set);
    std::string name = "Global\\semantics_" + std::to_string(counter_++);
    return Event::CreateNamed(name, reset, initially_set);
  }
  // A new fixture is built for each test, so names can start again from 0 under a fresh root
  // without meeting the events of an earlier test.
  mvxtest::TempRoot root_;
  int counter_ = 0;
};

TEST_P(EventSemantics, ManualStaysSetUntilReset) {
  auto e = Make(EventReset::kManual);
  ASSERT_TRUE(e);
  // A timeout of 0 only polls: it reports the current state without blocking, and on an automatic
  // event it also takes the set.
  EXPECT_EQ(e->Wait(0), WaitResult::kTimeout);
  e->Set();
  EXPECT_EQ(e->Wait(0), WaitResult::kSignaled);
  EXPECT_EQ(e->Wait(0), WaitResult::kSignaled);
  e->Reset();
  EXPECT_EQ(e->Wait(0), WaitResult::kTimeout);
  EXPECT_EQ(Make(EventReset::kManual, true)->Wait(0), WaitResult::kSignaled);
}

TEST_P(EventSemantics, AutoIsTakenByOneWait) {
  auto e = Make(EventReset::kAuto);
  e->Set();
  EXPECT_EQ(e->Wait(0), WaitResult::kSignaled);
  EXPECT_EQ(e->Wait(0), WaitResult::kTimeout);
}

TEST_P(EventSemantics, WaitAnyGivesLowestSetIndex) {
  auto a = Make(EventReset::kManual), b = Make(EventReset::kAuto), c = Make(EventReset::kManual);
  Event* list[] = {a.get(), b.get(), c.get()};
  std::size_t index = 99;
  EXPECT_EQ(platform::WaitForEvents(list, 3, false, 0, &index), WaitResult::kTimeout);
  c->Set();
  b->Set();
  EXPECT_EQ(platform::WaitForEvents(list, 3, false, 0, &index), WaitResult::kSignaled);
  EXPECT_EQ(index, 1u);  // b, taken since it is automatic
  // The wait before this one cleared b, but c is manual and still set, so the same call now
  // reports index 2 instead of 1.
  EXPECT_EQ(platform::WaitForEvents(list, 3, false, 0, &index), WaitResult::kSignaled);
  EXPECT_EQ(index, 2u);
}

TEST_P(EventSemantics, WaitAllTakesAutoEventsTogetherOrNotAtAll) {
  auto a = Make(EventReset::kAuto), b = Make(EventReset::kAuto);
  Event* list[] = {a.get(), b.get()};
  a->Set();
  EXPECT_EQ(platform::WaitForEvents(list, 2, true, 0), WaitResult::kTimeout);
  EXPECT_EQ(a->Wait(0), WaitResult::kSignaled) << "a wait for all that fails must take nothing";
  // The single wait above consumed a, so both events must be set again before the wait for all can
  // succeed.
  a->Set();
  b->Set();
  EXPECT_EQ(platform::WaitForEvents(list, 2, true, 0), WaitResult::kSignaled);
  EXPECT_EQ(a->Wait(0), WaitResult::kTimeout);
  EXPECT_EQ(b->Wait(0), WaitResult::kTimeout);
}

TEST_P(EventSemantics, TimeOutWaitsAtLeastItsTime) {
  auto e = Make(EventReset::kManual);
  std::uint64_t start = platform::PerformanceCounter();
  EXPECT_EQ(e->Wait(60), WaitResult::kTimeout);
  // The counter runs in nanoseconds, so 60 ms is 60,000,000. Only the lower bound is checked,
  // since a busy machine may wake the thread late.
  EXPECT_GE(platform::PerformanceCounter() - start, 60u * 1000000u);
}

TEST_P(EventSemantics, InfiniteWaitEndsWithSetFromAnotherThread) {
  auto e = Make(EventReset::kAuto);
  std::atomic<bool> woke{false};
  // Set may run before or after this thread begins to wait. Either order must work, because an
  // automatic event stays set until a wait takes it.
  std::thread waiter([&] { woke = e->Wait(platform::kWaitInfinite) == WaitResult::kSignaled; });
  e->Set();
  waiter.join();
  EXPECT_TRUE(woke);
}

TEST_P(EventSemantics, BadWaitArgumentsFail) {
  std::vector<std::unique_ptr<Event>> owned;
  std::vector<Event*> list;
  for (std::size_t i = 0; i < platform::kMaxWaitEvents + 1; ++i) {
    owned.push_back(Make(EventReset::kManual));
    list.push_back(owned.back().get());
  }
  // With the first event set, a list of the maximum length succeeds at once, so the failure with
  // one more event can only come from the count.
  list[0]->Set();
  EXPECT_EQ(platform::WaitForEvents(list.data(), platform::kMaxWaitEvents, false, 0),
            WaitResult::kSignaled);
  EXPECT_EQ(platform::WaitForEvents(list.data(), list.size(), false, 0), WaitResult::kFailed);
  EXPECT_EQ(platform::WaitForEvents(list.data(), 0, false, 0), WaitResult::kFailed);
}

// Runs each TEST_P above twice, once per kind, and the lambda names the runs Local and Named in
// the test output.
INSTANTIATE_TEST_SUITE_P(LocalAndNamed, EventSemantics, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Local"; });

// ---- names ----

TEST(NamedEvent, NamesAreKeptAsWrittenAndTheFirstCreateFixesTheKind) {
  mvxtest::TempRoot root;
  // Starts as the opposite of the expected answer, so the check below also proves that the create
  // wrote it.
  bool existed = true;
  auto global = Event::CreateNamed("Global\\E1", EventReset::kManual, false, &existed);
  ASSERT_TRUE(global);
  EXPECT_FALSE(existed);
  // The prefix is part of the name: these three names differ only in it and give three separate
  // events, as the last two checks show once global is set.
  auto local = Event::CreateNamed("Local\\E1", EventReset::kManual, false);
  auto bare = Event::CreateNamed("E1", EventReset::kManual, false);
  auto again = Event::CreateNamed("Global\\E1", EventReset::kAuto, true, &existed);
  ASSERT_TRUE(local && bare && again);
  EXPECT_TRUE(existed);
  EXPECT_EQ(again->reset_kind(), EventReset::kManual);
  EXPECT_EQ(again->Wait(0), WaitResult::kTimeout) << "the initial state of a second create is ignored";
  global->Set();
  EXPECT_EQ(again->Wait(0), WaitResult::kSignaled);
  EXPECT_EQ(local->Wait(0), WaitResult::kTimeout);
  EXPECT_EQ(bare->Wait(0), WaitResult::kTimeout);
}

TEST(NamedEvent, OpenAndNameChecks) {
  mvxtest::TempRoot root;
  platform::IpcError err;
  EXPECT_FALSE(Event::OpenNamed("Global\\missing", &err));
  EXPECT_EQ(err.status, platform::IpcStatus::kNotFound);
  EXPECT_FALSE(Event::CreateNamed("", EventReset::kManual, false, nullptr, &err));
  EXPECT_EQ(err.status, platform::IpcStatus::kBadName);
  // The maximum length is itself allowed; one character more is refused as a bad name.
  std::string longest(platform::kMaxEventName, 'n');
  EXPECT_TRUE(Event::CreateNamed(longest, EventReset::kManual, false));
  EXPECT_TRUE(Event::OpenNamed(longest));
  EXPECT_FALSE(Event::CreateNamed(longest + "n", EventReset::kManual, false, nullptr, &err));
  EXPECT_EQ(err.status, platform::IpcStatus::kBadName);
  // A name one character shorter is a different name, so lookup must compare whole names and not
  // settle for a partial match.
  EXPECT_FALSE(Event::OpenNamed(longest.substr(1)));
}

TEST(NamedEvent, RootsDoNotShareEvents) {
  auto first = std::make_unique<mvxtest::TempRoot>();
  auto a = Event::CreateNamed("Global\\shared_name", EventReset::kManual, true);
  // The first root still exists here, and its event is set. If the two roots shared events, b
  // would be reported as existing and would be signaled.
  mvxtest::TempRoot second;
  bool existed = true;
  auto b = Event::CreateNamed("Global\\shared_name", EventReset::kManual, false, &existed);
  EXPECT_FALSE(existed);
  EXPECT_EQ(b->Wait(0), WaitResult::kTimeout);
}

TEST(NamedEvent, LocalAndNamedDoNotMixInOneWait) {
  mvxtest::TempRoot root;
  // Both events are set, so a wait on either alone would succeed; the failure comes from mixing
  // the kinds.
  auto named = Event::CreateNamed("Global\\mix", EventReset::kManual, true);
  auto local = Event::CreateLocal(EventReset::kManual, true);
  Event* list[] = {named.get(), local.get()};
  EXPECT_EQ(platform::WaitForEvents(list, 2, false, 0), WaitResult::kFailed);
}

// ---- across processes ----

TEST(NamedEventAcrossProcesses, SetInOneProcessWakesWaitersInOthers) {
  mvxtest::TempRoot root;
  auto e = Event::CreateNamed("Global\\wake", EventReset::kManual, false);
  // Must be created before the forks, so that the children inherit the pipe.
  ipctest::ReadyLine ready;
  std::vector<pid_t> kids;
  for (int i = 0; i < 3; ++i) {
    kids.push_back(ipctest::Fork([&] {
      auto mine = Event::OpenNamed("Global\\wake");
      if (!mine) return 2;
      // Sent before the wait, so it means "opened", not "already blocked". A child that reaches
      // its wait late still succeeds, because a manual event stays set.
      ready.Signal();
      return mine->Wait(platform::kWaitInfinite) == WaitResult::kSignaled ? 0 : 1;
    }));
  }
  // Each call consumes one child's byte. A child that could not open the event sends none, and the
  // call then fails at its time bound.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ready.WaitFor());
  e->Set();
  for (pid_t kid : kids) EXPECT_EQ(ipctest::WaitExit(kid), 0);
}

TEST(NamedEventAcrossProcesses, AutoResetWakesOneWaiterPerSet) {
  mvxtest::TempRoot root;
  auto e = Event::CreateNamed("Global\\one", EventReset::kAuto, false);
  ipctest::ReadyLine ready;
  pid_t kids[2];
  for (pid_t& kid : kids) {
    kid = ipctest::Fork([&] {
      auto mine = Event::OpenNamed("Global\\one");
      ready.Signal();
      return mine->Wait(platform::kWaitInfinite) == WaitResult::kSignaled ? 0 : 1;
    });
  }
  ASSERT_TRUE(ready.WaitFor());
  ASSERT_TRUE(ready.WaitFor());
  e->Set();
  // Exactly one child takes the set; the event is clear again afterwards.
  mvxtest::WaitUntil([&] { return !ipctest::StillRunning(kids[0]) || !ipctest::StillRunning(kids[1]); }, 20s);
  // A sum of 1 means one child took the set and the other still waits; 0 would mean that a single
  // set released both.
  int running = (ipctest::StillRunning(kids[0]) ? 1 : 0) + (ipctest::StillRunning(kids[1]) ? 1 : 0);
  EXPECT_EQ(running, 1);
  EXPECT_EQ(e->Wait(0), WaitResult::kTimeout);
  // Releases whichever child is left. The order of the two WaitExit calls does not matter, since
  // the child that ended first has not been reaped yet.
  e->Set();
  EXPECT_EQ(ipctest::WaitExit(kids[0]), 0);
  EXPECT_EQ(ipctest::WaitExit(kids[1]), 0);
}

TEST(NamedEventAcrossProcesses, WaitForAllTakesTwoAutoEventsAtOnce) {
  mvxtest::TempRoot root;
  auto a = Event::CreateNamed("Global\\all_a", EventReset::kAuto, false);
  auto b = Event::CreateNamed("Global\\all_b", EventReset::kAuto, false);
  ipctest::ReadyLine ready;
  pid_t all_waiter = ipctest::Fork([&] {
    auto ma = Event::OpenNamed("Global\\all_a");
    auto mb = Event::OpenNamed("Global\\all_b");
    Event* list[] = {ma.get(), mb.get()};
    ready.Signal();
    return platform::WaitForEvents(list, 2, true, platform::kWaitInfinite) == WaitResult::kSignaled
               ? 0
               : 1;
  });
  ASSERT_TRUE(ready.WaitFor());
  // Started after the waiter for both, which may thus already be waiting when a is set and must
  // not hold on to a while b is clear.
  pid_t a_waiter = ipctest::Fork([&] {
    auto ma = Event::OpenNamed("Global\\all_a");
    ready.Signal();
    return ma->Wait(platform::kWaitInfinite) == WaitResult::kSignaled ? 0 : 1;
  });
  ASSERT_TRUE(ready.WaitFor());
  // a alone cannot satisfy the wait for all, so the waiter on a alone gets it.
  a->Set();
  EXPECT_EQ(ipctest::WaitExit(a_waiter), 0);
  EXPECT_TRUE(ipctest::StillRunning(all_waiter));
  // Between these two calls only a is set, which must not end the wait. Once b follows, both are
  // taken in one step, so both are clear afterwards.
  a->Set();
  b->Set();
  EXPECT_EQ(ipctest::WaitExit(all_waiter), 0);
  EXPECT_EQ(a->Wait(0), WaitResult::kTimeout);
  EXPECT_EQ(b->Wait(0), WaitResult::kTimeout);
}

TEST(NamedEventAcrossProcesses, TimeOutInAnotherProcess) {
  mvxtest::TempRoot root;
  auto e = Event::CreateNamed("Global\\late", EventReset::kManual, false);
  // No ready line is needed: nobody sets this event, so the 30 ms run out whenever the child gets
  // to its wait.
  pid_t kid = ipctest::Fork([] {
    auto mine = Event::OpenNamed("Global\\late");
    return mine->Wait(30) == WaitResult::kTimeout ? 0 : 1;
  });
  EXPECT_EQ(ipctest::WaitExit(kid), 0);
}

TEST(NamedEventAcrossProcesses, KilledLockHolderDoesNotBlockOthers) {
  mvxtest::TempRoot root;
  auto e = Event::CreateNamed("Global\\holder", EventReset::kManual, false);
  ipctest::ReadyLine ready;
  pid_t holder = ipctest::Fork([&] {
    // The lock is taken before the signal, so the parent's kill is certain to hit a process that
    // holds it. In the reverse order the child could die before it had the lock.
    platform::detail::LockSharedEventTableForTest();
    ready.Signal();
    pause();
    return 0;
  });
  ASSERT_TRUE(ready.WaitFor());
  ipctest::KillAndReap(holder);
  // Another process, then this one, go on using the table.
  pid_t other = ipctest::Fork([] {
    // Exercises the table both ways, through an existing entry and a new one. Exit code 1 points
    // to the old event, 2 to the new.
    auto mine = Event::OpenNamed("Global\\holder");
    if (!mine || !mine->Set()) return 1;
    auto fresh = Event::CreateNamed("Global\\after_holder", EventReset::kAuto, true);
    return fresh && fresh->Wait(0) == WaitResult::kSignaled ? 0 : 2;
  });
  EXPECT_EQ(ipctest::WaitExit(other), 0);
  // The set was made by a process that has since exited; it persists because the state belongs to
  // the shared event, not to the process that set it.
  EXPECT_EQ(e->Wait(0), WaitResult::kSignaled);
}

TEST(NamedEventAcrossProcesses, KilledWaitersCostOthersNoWakeUp) {
  mvxtest::TempRoot root;
  auto e = Event::CreateNamed("Global\\victims", EventReset::kAuto, false);
  // The same event serves all rounds, so whatever four killed waiters leave behind in one round is
  // still there to disturb the next.
  for (int round = 0; round < 3; ++round) {
    ipctest::ReadyLine ready;
    std::vector<pid_t> victims;
    for (int i = 0; i < 4; ++i) {
      victims.push_back(ipctest::Fork([&] {
        auto mine = Event::OpenNamed("Global\\victims");
        ready.Signal();
        mine->Wait(platform::kWaitInfinite);
        return 0;
      }));
    }
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(ready.WaitFor());
    for (pid_t v : victims) ipctest::KillAndReap(v);
    pid_t survivor = ipctest::Fork([&] {
      auto mine = Event::OpenNamed("Global\\victims");
      ready.Signal();
      return mine->Wait(platform::kWaitInfinite) == WaitResult::kSignaled ? 0 : 1;
    });
    ASSERT_TRUE(ready.WaitFor());
    // One set for one live waiter. Were it spent on a dead one, the survivor would block until
    // WaitExit gives up and returns no code, which does not equal 0.
    e->Set();
    EXPECT_EQ(ipctest::WaitExit(survivor), 0) << "round " << round;
  }
}

TEST(Clock, TickCountIsMillisecondsOfThePerformanceCounter) {
  std::uint64_t before = platform::PerformanceCounter();
  std::uint32_t tick = platform::TickCount();
  std::uint64_t after = platform::PerformanceCounter();
  EXPECT_LE(before, after);
  // The tick was read between the two counter readings, so it must lie between their millisecond
  // values. Division drops the fraction: 5,999,999 ns counts as 5 ms. The readings are then cut to
  // 32 bits to match the tick's width.
  EXPECT_GE(tick, static_cast<std::uint32_t>(before / 1000000));
  EXPECT_LE(tick, static_cast<std::uint32_t>(after / 1000000));
}

}  // namespace
