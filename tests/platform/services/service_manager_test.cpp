#include "platform/services/service_manager.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/services/service_dispatcher.h"
#include "tests/support/temp_root.h"
#include "tests/support/wait.h"

namespace {

using platform::ServiceState;

std::string TestService() { return (mvxtest::BinDir() / "mvx_test_service").string(); }

platform::ServiceConfig Config(const std::string& name, std::vector<std::string> extra = {}) {
  platform::ServiceConfig c;
  c.name = name;
  c.display_name = "Test service " + name;
  c.command = {TestService(), name};
  for (auto& e : extra) c.command.push_back(e);
  return c;
}

// Waits for the child and answers its wait status; -1 when it does not end
// within the bound.
int WaitChild(pid_t pid, int timeout_ms = 20000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ServiceRecords, CreateReadDeleteKeepsTheArgumentList) {
  mvxtest::TempRoot root;
  platform::ServiceConfig c = Config("Svc1", {"an argument with blanks", "0xa7000000"});
  ASSERT_EQ(platform::FindService("Svc1"), platform::kErrorServiceDoesNotExist);
  ASSERT_EQ(platform::CreateService(c), 0);
  EXPECT_EQ(platform::FindService("svc1"), 0);  // names ignore letter case
  EXPECT_EQ(platform::CreateService(c), platform::kErrorServiceExists);
  platform::ServiceConfig back;
  ASSERT_EQ(platform::ReadServiceConfig("Svc1", &back), 0);
  EXPECT_EQ(back.command, c.command);
  EXPECT_EQ(back.display_name, c.display_name);
  EXPECT_EQ(back.start_type, platform::kStartAuto);
  EXPECT_EQ(back.service_type, platform::kServiceOwnProcess);
  ASSERT_EQ(platform::DeleteService("Svc1"), 0);
  EXPECT_EQ(platform::FindService("Svc1"), platform::kErrorServiceDoesNotExist);
  EXPECT_EQ(platform::DeleteService("Svc1"), platform::kErrorServiceDoesNotExist);
}

TEST(ServiceRecords, NamesThatWouldLeaveTheirDirectoryAreRefused) {
  mvxtest::TempRoot root;
  for (const char* bad : {"", "../x", "a/b", "a\\b", ".hidden"}) {
    platform::ServiceConfig c = Config(bad);
    EXPECT_EQ(platform::CreateService(c), EINVAL) << bad;
    EXPECT_NE(platform::StartService(bad), 0) << bad;
  }
}

TEST(ServiceRun, StartInterrogateStopReportsTheWholeSequence) {
  mvxtest::TempRoot root;
  ASSERT_EQ(platform::CreateService(Config("SvcRun")), 0);
  pid_t pid = 0;
  ASSERT_EQ(platform::StartService("SvcRun", &pid), 0);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(platform::WaitForServiceState("SvcRun", ServiceState::kRunning, 20000));
  EXPECT_EQ(platform::StartService("SvcRun"), platform::kErrorServiceAlreadyRunning);

  platform::ServiceStatus s;
  ASSERT_EQ(platform::QueryServiceStatus("SvcRun", &s), 0);
  EXPECT_EQ(s.state, ServiceState::kRunning);
  EXPECT_EQ(s.pid, pid);

  ASSERT_EQ(platform::ControlService("SvcRun", platform::ServiceControl::kInterrogate), 0);
  mvxtest::WaitUntil([] { return platform::ReadServiceHistory("SvcRun").size() >= 3; }, std::chrono::seconds(20),
                     std::chrono::milliseconds(5));
  ASSERT_EQ(platform::ControlService("SvcRun", platform::ServiceControl::kStop), 0);
  int status = WaitChild(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::vector<platform::ServiceStatus> h = platform::ReadServiceHistory("SvcRun");
  ASSERT_EQ(h.size(), 5u);
  const ServiceState want[] = {ServiceState::kStartPending, ServiceState::kRunning, ServiceState::kRunning,
                               ServiceState::kStopPending, ServiceState::kStopped};
  const unsigned want_cp[] = {1, 0, 0, 2, 0};
  for (std::size_t i = 0; i < h.size(); ++i) {
    EXPECT_EQ(h[i].state, want[i]) << i;
    EXPECT_EQ(h[i].check_point, want_cp[i]) << i;
    EXPECT_EQ(h[i].pid, pid) << i;
  }
  EXPECT_EQ(h[0].wait_hint_ms, 500u);
  ASSERT_EQ(platform::QueryServiceStatus("SvcRun", &s), 0);
  EXPECT_EQ(s.state, ServiceState::kStopped);
  EXPECT_EQ(platform::ControlService("SvcRun", platform::ServiceControl::kStop),
            platform::kErrorServiceNotActive);
  EXPECT_EQ(ReadFile(root.path() / "log" / "SvcRun.controls"), "4\n1\n");
}

TEST(ServiceRun, ShutdownIsDeliveredAsItsOwnControl) {
  mvxtest::TempRoot root;
  ASSERT_EQ(platform::CreateService(Config("SvcShut")), 0);
  pid_t pid = 0;
  ASSERT_EQ(platform::StartService("SvcShut", &pid), 0);
  ASSERT_TRUE(platform::WaitForServiceState("SvcShut", ServiceState::kRunning, 20000));
  ASSERT_EQ(platform::ControlService("SvcShut", platform::ServiceControl::kShutdown), 0);
  int status = WaitChild(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(root.path() / "log" / "SvcShut.controls"), "5\n");
}

TEST(ServiceRun, ADeadServiceReadsAsStoppedEvenBeforeItIsReaped) {
  mvxtest::TempRoot root;
  ASSERT_EQ(platform::CreateService(Config("SvcKill")), 0);
  pid_t pid = 0;
  ASSERT_EQ(platform::StartService("SvcKill", &pid), 0);
  ASSERT_TRUE(platform::WaitForServiceState("SvcKill", ServiceState::kRunning, 20000));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // Not reaped yet: the process is a zombie of this test.
  EXPECT_TRUE(platform::WaitForServiceState("SvcKill", ServiceState::kStopped, 20000));
  EXPECT_EQ(platform::ControlService("SvcKill", platform::ServiceControl::kStop),
            platform::kErrorServiceNotActive);
  WaitChild(pid);
  // It can be started again.
  ASSERT_EQ(platform::StartService("SvcKill", &pid), 0);
  ASSERT_TRUE(platform::WaitForServiceState("SvcKill", ServiceState::kRunning, 20000));
  ASSERT_EQ(platform::ControlService("SvcKill", platform::ServiceControl::kStop), 0);
  EXPECT_EQ(WEXITSTATUS(WaitChild(pid)), 0);
}

// A test process that ends before its teardown (a sanitizer's report, a
// time-out) still takes its services with it.
TEST(ServiceRun, AServiceStopsWhenTheProcessNamedToItEnds) {
  mvxtest::TempRoot root;
  ASSERT_EQ(platform::CreateService(Config("SvcOwned")), 0);
  const pid_t starter = ::fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    setenv(platform::kStopWithProcessVariable, std::to_string(::getpid()).c_str(), 1);
    pid_t pid = 0;
    if (platform::StartService("SvcOwned", &pid) != 0) ::_exit(2);
    if (!platform::WaitForServiceState("SvcOwned", ServiceState::kRunning, 20000)) ::_exit(3);
    ::_exit(0);  // leaves the service running
  }
  ASSERT_EQ(WEXITSTATUS(WaitChild(starter)), 0);
  EXPECT_TRUE(platform::WaitForServiceState("SvcOwned", ServiceState::kStopped, 20000));
  // It was stopped as the manager stops it, through its control handler.
  EXPECT_EQ(ReadFile(root.path() / "log" / "SvcOwned.controls"), "1\n");
  platform::ServiceStatus s;
  ASSERT_EQ(platform::QueryServiceStatus("SvcOwned", &s), 0);
  if (s.state != ServiceState::kStopped && s.pid > 0) ::kill(s.pid, SIGKILL);
}

TEST(ServiceRun, TheProgramKnowsWhetherTheManagerStartedIt) {
  mvxtest::TempRoot root;
  // Run from a console (here: this test) the dispatcher refuses.
  ::unsetenv(platform::kServiceNameVariable);
  EXPECT_EQ(platform::RunServiceDispatcher("X", [] {}), platform::kErrorNotStartedAsService);
  ::setenv(platform::kServiceNameVariable, "Other", 1);
  EXPECT_EQ(platform::RunServiceDispatcher("X", [] {}), platform::kErrorNotStartedAsService);
  ::unsetenv(platform::kServiceNameVariable);
  EXPECT_EQ(platform::RegisterServiceControlHandler("X", [](std::uint32_t) {}), nullptr);

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(TestService().c_str(), TestService().c_str(), "Console", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = WaitChild(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 10);
}

TEST(ServiceRun, AServiceThatStopsAtOnceEndsItsProcess) {
  mvxtest::TempRoot root;
  ASSERT_EQ(platform::CreateService(Config("SvcEarly", {"fail-early"})), 0);
  pid_t pid = 0;
  ASSERT_EQ(platform::StartService("SvcEarly", &pid), 0);
  int status = WaitChild(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  platform::ServiceStatus s;
  ASSERT_EQ(platform::QueryServiceStatus("SvcEarly", &s), 0);
  EXPECT_EQ(s.state, ServiceState::kStopped);
}

TEST(ServiceRun, StartOfAMissingProgramFailsAndLeavesItStopped) {
  mvxtest::TempRoot root;
  platform::ServiceConfig c = Config("SvcMissing");
  c.command = {(root.path() / "no-such-program").string()};
  ASSERT_EQ(platform::CreateService(c), 0);
  EXPECT_NE(platform::StartService("SvcMissing"), 0);
  platform::ServiceStatus s;
  ASSERT_EQ(platform::QueryServiceStatus("SvcMissing", &s), 0);
  EXPECT_EQ(s.state, ServiceState::kStopped);
  EXPECT_EQ(platform::StartService("NoSuchService"), platform::kErrorServiceDoesNotExist);
}

}  // namespace

namespace {

TEST(ServiceRun, AReusedPidIsNeverSignalled) {
  mvxtest::TempRoot root;
  ASSERT_EQ(platform::CreateService(Config("SvcStale")), 0);
  platform::ServiceStatus running;
  running.state = ServiceState::kRunning;
  running.controls_accepted = platform::kAcceptStop;
  ASSERT_EQ(platform::WriteServiceStatusFile("SvcStale", running, false), 0);
  // This test's own pid, but with a start time that is not this process's.
  std::ofstream(platform::ServicePidPath("SvcStale")) << ::getpid() << " 1\n";
  platform::ServiceStatus s;
  ASSERT_EQ(platform::QueryServiceStatus("SvcStale", &s), 0);
  EXPECT_EQ(s.state, ServiceState::kStopped);
  EXPECT_EQ(platform::ControlService("SvcStale", platform::ServiceControl::kStop),
            platform::kErrorServiceNotActive);
  // With its true start time the same pid reads as the running service.
  ASSERT_EQ(platform::WriteServicePidFile("SvcStale", ::getpid()), 0);
  ASSERT_EQ(platform::QueryServiceStatus("SvcStale", &s), 0);
  EXPECT_EQ(s.state, ServiceState::kRunning);
  EXPECT_EQ(s.pid, ::getpid());
}

}  // namespace
