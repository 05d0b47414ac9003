// The files that the layer maps shared (the object table of named events,
// the shared sections) on a root whose file system is full, and under a
// table that another process cut short: each case ends in an error that
// the caller sees, never in a signal. Every step that maps runs in a child
// process, so that a fault shows as that child's death (and a fresh process
// maps the table anew, as a new client would).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/root.h"
#include "platform/ipc/event.h"
#include "platform/ipc/shared_section.h"
#include "tests/platform/ipc/child_process.h"
#include "tests/support/small_root.h"
#include "tests/support/temp_root.h"

namespace {

using platform::Event;
using platform::EventReset;
using platform::IpcError;
using platform::IpcStatus;

constexpr std::size_t kSmallFs = 4 * 1024 * 1024;  // room for the table (1.1 MB) and the registry's start
constexpr int kDied = -1;

// The exit code of body run in a child process; kDied when a signal ended it.
int InChild(const std::function<int()>& body) {
  const std::optional<int> code = ipctest::WaitExit(ipctest::Fork(body), std::chrono::seconds(60));
  return code ? *code : kDied;
}

#define SKIP_WITHOUT_SMALL_FS(root)                                                     \
  if (!(root).unavailable().empty()) {                                                  \
    std::printf("skipped: no small file system for the root: %s\n", (root).unavailable().c_str()); \
    GTEST_SKIP() << (root).unavailable();                                               \
  }

std::string EventName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "Global\\FullDiskEvent%04d", i);
  return name;
}

// 0 when a named create fails with the error of a full disk.
int CreateFailsForWantOfSpace() {
  IpcError err;
  auto e = Event::CreateNamed(EventName(0), EventReset::kManual, false, nullptr, &err);
  if (e != nullptr) return 1;
  return err.status == IpcStatus::kFailed && err.sys_errno == ENOSPC ? 0 : 2;
}

// 0 when every slot the table has left can be made, set and waited for.
int EverySlotTakes(int from) {
  for (int i = from;; ++i) {
    IpcError err;
    auto e = Event::CreateNamed(EventName(i), EventReset::kManual, false, nullptr, &err);
    if (e == nullptr) return err.status == IpcStatus::kTableFull && i > from ? 0 : 10;
    if (!e->Set() || e->Wait(0) != platform::WaitResult::kSignaled) return 11;
  }
}

TEST(FullDisk, TheFirstNamedEventOfARootWithoutRoomFailsAndOneAfterRoomReturnsWorks) {
  mvxtest::SmallRoot root(kSmallFs);
  SKIP_WITHOUT_SMALL_FS(root);
  ASSERT_TRUE(root.Fill());
  EXPECT_EQ(InChild(CreateFailsForWantOfSpace), 0);
  // The failed first open is no half-made table: with room again, the next
  // process makes it whole.
  root.Free();
  EXPECT_EQ(InChild([] { return Event::CreateNamed(EventName(0), EventReset::kManual, false) ? 0 : 1; }), 0);
}

TEST(FullDisk, ATableMadeWithRoomTakesEveryNewSlotOnAFullDisk) {
  mvxtest::SmallRoot root(kSmallFs);
  SKIP_WITHOUT_SMALL_FS(root);
  ASSERT_EQ(InChild([] { return Event::CreateNamed(EventName(0), EventReset::kManual, false) ? 0 : 1; }), 0);
  ASSERT_TRUE(root.Fill());
  // Slots on pages nobody touched yet: their blocks were reserved with the
  // table, so a new process fills the whole table without a fault.
  EXPECT_EQ(InChild([] { return EverySlotTakes(1); }), 0);
}

TEST(FullDisk, ASparseTableLeftByAnOlderBuildFailsItsFirstOpenInsteadOfAFault) {
  mvxtest::SmallRoot root(kSmallFs);
  SKIP_WITHOUT_SMALL_FS(root);
  ASSERT_EQ(InChild([] { return Event::CreateNamed(EventName(0), EventReset::kManual, false) ? 0 : 1; }), 0);
  // As a table sized without its blocks: every page but the first a hole.
  const std::string table = (root.path() / "objects").string();
  const int fd = ::open(table.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const off_t size = static_cast<off_t>(std::filesystem::file_size(table));
  ASSERT_EQ(::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 4096, size - 4096), 0) << std::strerror(errno);
  ::close(fd);
  ASSERT_EQ(std::filesystem::file_size(table), static_cast<std::uintmax_t>(size));
  ASSERT_TRUE(root.Fill());
  EXPECT_EQ(InChild(CreateFailsForWantOfSpace), 0);
  root.Free();
  EXPECT_EQ(InChild([] { return EverySlotTakes(1); }), 0);
}

TEST(FullDisk, ANewSectionIsRefusedAndOneMadeWithRoomStaysWhole) {
  mvxtest::SmallRoot root(kSmallFs);
  SKIP_WITHOUT_SMALL_FS(root);
  constexpr std::size_t kSection = 256 * 1024;
  ASSERT_EQ(InChild([] { return platform::SharedSection::Open("kept", kSection) ? 0 : 1; }), 0);
  ASSERT_TRUE(root.Fill());
  EXPECT_EQ(InChild([] { return platform::SharedSection::Open("new", kSection) == nullptr ? 0 : 1; }), 0);
  // Made with room, never touched: every page of it reads and writes.
  EXPECT_EQ(InChild([] {
              auto s = platform::SharedSection::Open("kept", kSection);
              if (!s) return 1;
              auto* bytes = static_cast<volatile std::uint8_t*>(s->data());
              for (std::size_t i = 0; i < kSection; i += 4096) {
                if (bytes[i] != 0) return 2;
                bytes[i] = 1;
              }
              return 0;
            }),
            0);
  root.Free();
  EXPECT_EQ(InChild([] { return platform::SharedSection::Open("new", kSection) ? 0 : 1; }), 0);
}

// A root with less room than the whole table: its blocks are reserved as
// slots are made, so the events that fit are made and work, one that does
// not fit is refused with the error of a full disk (never a fault), and
// the table takes more as soon as there is room again.
TEST(FullDisk, ARootSmallerThanTheTableHoldsTheEventsItHasRoomFor) {
  mvxtest::SmallRoot root(1024 * 1024);  // the whole table takes 1.1 MB
  SKIP_WITHOUT_SMALL_FS(root);
  ASSERT_EQ(InChild([] {
              for (int i = 0; i < 40; ++i) {
                auto e = Event::CreateNamed(EventName(i), EventReset::kManual, false);
                if (!e || !e->Set() || e->Wait(0) != platform::WaitResult::kSignaled) return 10 + i;
              }
              return 0;
            }),
            0);
  ASSERT_TRUE(root.Fill());
  EXPECT_EQ(InChild([] {
              // The made ones open, set and wait on the full disk.
              IpcError err;
              auto old = Event::OpenNamed(EventName(3), &err);
              if (!old) return 1;
              if (!old->Reset() || !old->Set() || old->Wait(0) != platform::WaitResult::kSignaled) return 2;
              // New ones until the reserved page is used up: then refused.
              for (int i = 40; i < 4096; ++i) {
                auto e = Event::CreateNamed(EventName(i), EventReset::kManual, false, nullptr, &err);
                if (!e) return err.status == IpcStatus::kFailed && err.sys_errno == ENOSPC ? 0 : 3;
              }
              return 4;
            }),
            0);
  root.Free();
  EXPECT_EQ(InChild([] {
              auto e = Event::CreateNamed(EventName(5000), EventReset::kManual, false);
              return e && e->Set() && e->Wait(0) == platform::WaitResult::kSignaled ? 0 : 1;
            }),
            0);
}

// Another process cuts the table short under a process that maps it: every
// later named create or open, in that process or a new one, fails before
// it touches the table. (A set or wait on an event the process holds
// already cannot be warned; see event.h.)
TEST(CutTable, EveryLaterNamedOpenFailsAndTouchesNothing) {
  mvxtest::TempRoot root;
  const std::filesystem::path table = root.path() / "objects";
  EXPECT_EQ(InChild([&] {
              auto held = Event::CreateNamed(EventName(0), EventReset::kManual, false);
              if (!held) return 1;
              if (::truncate(table.c_str(), 4096) != 0) return 2;  // the header stays, the slots go
              IpcError err;
              if (Event::CreateNamed(EventName(1), EventReset::kManual, false, nullptr, &err)) return 3;
              if (err.status != IpcStatus::kFailed || err.detail.find("shortened") == std::string::npos) return 4;
              if (Event::OpenNamed(EventName(0), &err)) return 5;
              return 0;
            }),
            0);
  // A new process refuses the cut table rather than build on what is left.
  EXPECT_EQ(InChild([] {
              IpcError err;
              if (Event::CreateNamed(EventName(2), EventReset::kManual, false, nullptr, &err)) return 1;
              return err.status == IpcStatus::kFailed && err.detail.find("shorter") != std::string::npos ? 0 : 2;
            }),
            0);
  // Cut to nothing, it is indistinguishable from a table whose maker died
  // before sizing it: the next process makes a new one.
  ASSERT_EQ(::truncate(table.c_str(), 0), 0);
  EXPECT_EQ(InChild([] { return Event::CreateNamed(EventName(3), EventReset::kManual, false) ? 0 : 1; }), 0);
}

}  // namespace
