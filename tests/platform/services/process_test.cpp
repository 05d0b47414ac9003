/*
 * Starts real programs through ChildProcess and checks what they inherit, how they end and what a
 * failed start leaves behind. The simulator case follows the child through its log and its /proc
 * entry, while the sleep case reads the wait status to learn which signal ended it. Terminate both
 * ends and reaps the child, so its status is the evidence in each case.
 */
#include "platform/services/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"
#include "tests/support/wait.h"

namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A log that does not exist yet reads as empty, so the wait may begin before the child creates it.
bool WaitForText(const std::filesystem::path& p, const std::string& text) {
  return mvxtest::WaitUntil([&] { return ReadFile(p).find(text) != std::string::npos; }, std::chrono::seconds(20),
                            std::chrono::milliseconds(5));
}

TEST(ChildProcess, TheRingSimulatorRunsUntilItIsEnded) {
  mvxtest::TempRoot root;
  // A descriptor without close-on-exec must not reach the child.
  int leak = ::open("/dev/null", O_RDONLY);
  // Descriptors 0 to 2 belong to the child anyway, so the leaked one must lie above them to be
  // counted below.
  ASSERT_GE(leak, 3);
  platform::ChildProcess child;
  ASSERT_EQ(child.Start(mvxtest::BinDir() / "Simbolt", {}), 0);
  ASSERT_TRUE(child.started());
  std::filesystem::path log = root.path() / "log" / "Simbolt.log";
  ASSERT_TRUE(WaitForText(log, "started " + std::to_string(child.pid())));
  int fds = 0;
  for (auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(child.pid()) + "/fd")) {
    (void)e;
    ++fds;
  }
  EXPECT_LE(fds, 3);
  EXPECT_EQ(child.Start(mvxtest::BinDir() / "Simbolt", {}), EBUSY);
  // Kept now, because the log line is checked after Terminate has ended the child.
  pid_t pid = child.pid();
  int status = child.Terminate();
  EXPECT_FALSE(child.started());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(ReadFile(log).find("stopped " + std::to_string(pid)), std::string::npos);
  ::close(leak);
}

TEST(ChildProcess, ChildStartsWithNoBlockedSignalsAndEndingTwiceIsHarmless) {
  mvxtest::TempRoot root;
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  // A blocked mask survives fork and exec. If Start did not reset it, SIGTERM would stay pending
  // in the child.
  pthread_sigmask(SIG_BLOCK, &set, &old);
  platform::ChildProcess child;
  // The argument list includes argv[0].
  ASSERT_EQ(child.Start("/bin/sleep", {"sleep", "60"}), 0);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  auto t0 = std::chrono::steady_clock::now();
  int status = child.Terminate(30000);
  // Ended by the signal itself, not by the kill after the grace period.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // 25 s lies below both the 30 s grace period and the 60 s sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(25));
  EXPECT_EQ(child.Terminate(), -1);
  platform::ChildProcess never;
  EXPECT_EQ(never.Terminate(), -1);
}

TEST(ChildProcess, AMissingProgramIsAnError) {
  platform::ChildProcess child;
  EXPECT_NE(child.Start("/nonexistent/program", {}), 0);
  EXPECT_FALSE(child.started());
  EXPECT_FALSE(platform::OwnProgramDir().empty());
}

}  // namespace
