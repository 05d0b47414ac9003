// The runtime, its host and a task on a platform root or a /dev/shm with
// no room for them: each fails at once with the runtime's code or the
// host's reason, never with a signal or a private copy of what must be
// shared, and works as soon as there is room. Every step that maps runs
// in a child process, so that a fault shows as that child's death and each
// child attaches afresh.
#include <gtest/gtest.h>

#include <boost/interprocess/ipc/message_queue.hpp>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "basic/comm/task_control.h"
#include "basic/core/report.h"
#include "outside/zebhost/host_objects.h"
#include "tests/e2e/service_support.h"
#include "tests/platform/ipc/child_process.h"
#include "tests/support/small_root.h"
#include "tests/support/temp_root.h"
#include "zeb/krvzebbasic.h"

namespace {

constexpr int kDied = -1;

int InChild(const std::function<int()>& body) {
  const std::optional<int> code = ipctest::WaitExit(ipctest::Fork(body), std::chrono::seconds(60));
  return code ? *code : kDied;
}

#define SKIP_UNLESS_MOUNTED(fs)                         \
  if (!(fs).unavailable().empty()) {                    \
    GTEST_SKIP() << "no small file system: " << (fs).unavailable(); \
  }

// The library's shared section (the device counts and the host's mark)
// lives under the platform root: a host whose root has no room for it is
// refused at its start, not left with a copy that no task reads.
TEST(NoRoom, AHostWhoseRootHasNoRoomForTheSharedSectionFailsItsStartUntilThereIsRoom) {
  mvxtest::SmallRoot root(2 * 1024 * 1024);
  SKIP_UNLESS_MOUNTED(root);
  std::string error;
  auto objects = zebhost::HostObjects::Create(&error);
  ASSERT_NE(objects, nullptr) << error;
  ASSERT_TRUE(root.Fill());
  EXPECT_EQ(InChild([&root] {
              if (ZEB_Initialize("no-such-configuration.xml") != ZEB_ERR_SHM_GET_FAILED) return 1;
              if (zeb::LastMessage() != "Get shared memory failed!") return 2;
              root.Free();
              // With room the same process attaches: the missing file is
              // what fails now.
              return ZEB_Initialize("no-such-configuration.xml") == ZEB_ERR_XML_LOAD ? 0 : 3;
            }),
            0);
}

// A pause on a full /dev/shm: its queue cannot be made, so it returns at
// once with the reason, and leaves no queue behind; with room it waits for
// its resume as ever.
TEST(NoRoom, APauseOnAFullSharedMemoryReturnsAtOnceWithTheReason) {
  mvxtest::TempRoot root;
  mvxtest::SmallShm shm(256 * 1024);
  SKIP_UNLESS_MOUNTED(shm);
  ASSERT_TRUE(shm.Fill());
  EXPECT_EQ(InChild([] {
              ZBAS_PauseTask(7);
              return zeb::LastMessage().rfind("Failed to pause task: no room in shared memory", 0) == 0 ? 0 : 1;
            }),
            0);
  EXPECT_TRUE(shm.Objects().empty());
  shm.Free();
  EXPECT_EQ(InChild([] {
              auto pause = std::async(std::launch::async, [] { ZBAS_PauseTask(7); });
              for (int i = 0; i < 1200; ++i) {
                ZBAS_ResumeTask(7);
                if (pause.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) return 0;
              }
              return 1;
            }),
            0);
}

// The task host on a /dev/shm too small for the shared segment: it ends at
// once with the reason and removes what it made; on the machine's own
// /dev/shm it starts.
TEST(NoRoom, TheHostOnASharedMemoryTooSmallForTheSegmentEndsWithTheReason) {
  mvxtest::TempRoot root;
  const std::string host = (mvxtest::BinDir() / "zebhost").string();
  {
    mvxtest::SmallShm shm(1024 * 1024);
    SKIP_UNLESS_MOUNTED(shm);
    const svctest::RunResult r = svctest::Run(host, {"no-such-configuration.xml"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("no room in shared memory (/dev/shm) for the shared segment"), std::string::npos) << r.err;
    EXPECT_TRUE(shm.Objects().empty());
  }
  const svctest::RunResult r = svctest::Run(host, {"no-such-configuration.xml"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("ready"), std::string::npos) << r.out;
}

}  // namespace
