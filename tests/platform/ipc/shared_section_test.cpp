// A shared section is one block for every process of a root: what one
// process writes another reads, a second root has its own, and bad names
// are refused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "platform/ipc/shared_section.h"
#include "tests/support/temp_root.h"

namespace {

TEST(SharedSection, ProcessesOfOneRootShareOneZeroFilledBlock) {
  mvxtest::TempRoot root;
  auto a = platform::SharedSection::Open("lib.counts", 8);
  ASSERT_NE(a, nullptr);
  auto* words = static_cast<std::int32_t*>(a->data());
  EXPECT_EQ(words[0], 0);
  EXPECT_EQ(words[1], 0);
  std::atomic_ref<std::int32_t>(words[0]).store(7);
  // The child opens the section by name itself and reports through its exit code: 2 if the open
  // failed, 3 if it did not see the 7 stored before the fork, 0 if all went well.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto b = platform::SharedSection::Open("lib.counts", 8);
    if (!b) _exit(2);
    std::atomic_ref<std::int32_t>(static_cast<std::int32_t*>(b->data())[1]).store(42);
    // _exit leaves without running the destructors of objects copied by fork, root among them, so
    // only the parent ends the test.
    _exit(static_cast<std::int32_t*>(b->data())[0] == 7 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(std::atomic_ref<std::int32_t>(words[1]).load(), 42);
  // Opened while the first handle is still held, the name must give the existing block with its
  // 42, not a newly zeroed one.
  auto again = platform::SharedSection::Open("lib.counts", 8);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(static_cast<std::int32_t*>(again->data())[1], 42);
}

TEST(SharedSection, AnotherRootHasItsOwnAndBadNamesAreRefused) {
  mvxtest::TempRoot first;
  auto a = platform::SharedSection::Open("s", 4);
  ASSERT_NE(a, nullptr);
  *static_cast<std::int32_t*>(a->data()) = 5;
  {
    mvxtest::TempRoot second;
    auto b = platform::SharedSection::Open("s", 4);
    ASSERT_NE(b, nullptr);
    // Same name and size as under the first root, so 0 instead of 5 shows that the root is part of
    // what identifies a section.
    EXPECT_EQ(*static_cast<std::int32_t*>(b->data()), 0);
  }
  for (const char* bad : {"", ".", "..", "a/b", "../x", "a b"}) {
    EXPECT_EQ(platform::SharedSection::Open(bad, 4), nullptr) << bad;
  }
  EXPECT_EQ(platform::SharedSection::Open("s", 0), nullptr);
}

}  // namespace
