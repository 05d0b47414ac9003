/*
 * Drives the service manager against a real helper process: a test writes a service's
 * configuration under a fresh root, starts it, waits for a state, sends controls and reaps the
 * process. The results are checked from several sides: the manager's answers, the history of
 * reports, the helper's exit code and the file where it notes each control. Later cases spoil or
 * block the records, or race several starts, to show that the live process decides a service's
 * state. Started services are children of the test process, except where a forked starter launches
 * one, so the test has to wait for them itself.
 */
#include "platform/services/service_manager.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/services/service_dispatcher.h"
#include "tests/support/small_root.h"
#include "tests/support/spoilt_records.h"
#include "tests/support/temp_root.h"
#include "tests/support/wait.h"

namespace {

using platform::ServiceState;

std::string TestService() { return (mvxtest::BinDir() / "mvx_test_service").string(); }

// The helper takes argv[1] as its service name, so the name follows the program path; extras begin
// at argv[2], where it looks for \"fail-early\" or \"hold-start\". The start and service types
// stay at their defaults.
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
  // The pid must be a child of this process that has not been reaped yet; otherwise waitpid never
  // returns it and the whole bound passes.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  // The child was killed and reaped first, so nothing is left running. As a wait status -1 does
  // not count as a normal exit, and its exit code reads as 255, so callers that compare only the
  // code with 0 fail too.
  return -1;
}

// A file that is missing gives an empty string, so callers can poll it before it exists.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ServiceRecords, CreateReadDeleteKeepsTheArgumentList) {
  mvxtest::TempRoot root;
  // The argument with blanks must come back as one element; a record that joined the command and
  // split it again would break the comparison below.
  platform::ServiceConfig c = Config("Svc1", {"an argument with blanks", "0xa7000000"});
  ASSERT_EQ(platform::FindService("Svc1"), platform::kErrorServiceDoesNotExist);
  ASSERT_EQ(platform::CreateService(c), 0);
  EXPECT_EQ(platform::FindService("svc1"), 0);  // names ignore letter case
  EXPECT_EQ(platform::CreateService(c), platform::kErrorServiceExists);
  platform::ServiceConfig back;
  ASSERT_EQ(platform::ReadServiceConfig("Svc1", &back), 0);
  EXPECT_EQ(back.command, c.command);
  EXPECT_EQ(back.display_name, c.display_name);
  // Config sets neither type, so these are the defaults after a trip through the record.
  EXPECT_EQ(back.start_type, platform::kStartAuto);
  EXPECT_EQ(back.service_type, platform::kServiceOwnProcess);
  ASSERT_EQ(platform::DeleteService("Svc1"), 0);
  EXPECT_EQ(platform::FindService("Svc1"), platform::kErrorServiceDoesNotExist);
  EXPECT_EQ(platform::DeleteService("Svc1"), platform::kErrorServiceDoesNotExist);
}

TEST(ServiceRecords, NamesThatWouldLeaveTheirDirectoryAreRefused) {
  mvxtest::TempRoot root;
  // The empty name, a parent step, both kinds of slash and a leading dot. Creation must answer
  // EINVAL, while a start just has to fail with some code.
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
  // The history should hold start pending, running and the repeated running report before the stop
  // is sent. The result is not checked here, as a missing report shows in the size check below.
  mvxtest::WaitUntil([] { return platform::ReadServiceHistory("SvcRun").size() >= 3; }, std::chrono::seconds(20),
                     std::chrono::milliseconds(5));
  ASSERT_EQ(platform::ControlService("SvcRun", platform::ServiceControl::kStop), 0);
  int status = WaitChild(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::vector<platform::ServiceStatus> h = platform::ReadServiceHistory("SvcRun");
  ASSERT_EQ(h.size(), 5u);
  // The second kRunning is the answer to the interrogate control: the helper sends its unchanged
  // status again, and the history keeps it as an entry of its own.
  const ServiceState want[] = {ServiceState::kStartPending, ServiceState::kRunning, ServiceState::kRunning,
                               ServiceState::kStopPending, ServiceState::kStopped};
  // The helper sets check point 1 while starting and 2 while stopping, and goes back to 0 in the
  // settled states.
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
  // The helper writes one number a line in order of arrival: 4 for interrogate, then 1 for stop.
  // The refused stop above must leave no third line.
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
  // A stop would have been noted as 1. The helper ends the same way for both, so only this file
  // tells them apart.
  EXPECT_EQ(ReadFile(root.path() / "log" / "SvcShut.controls"), "5\n");
}

TEST(ServiceRun, ADeadServiceReadsAsStoppedEvenBeforeItIsReaped) {
  mvxtest::TempRoot root;
  ASSERT_EQ(platform::CreateService(Config("SvcKill")), 0);
  pid_t pid = 0;
  ASSERT_EQ(platform::StartService("SvcKill", &pid), 0);
  ASSERT_TRUE(platform::WaitForServiceState("SvcKill", ServiceState::kRunning, 20000));
  // SIGKILL gives the helper no chance to report, so its last report still says running.
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // Not reaped yet: the process is a zombie of this test.
  EXPECT_TRUE(platform::WaitForServiceState("SvcKill", ServiceState::kStopped, 20000));
  EXPECT_EQ(platform::ControlService("SvcKill", platform::ServiceControl::kStop),
            platform::kErrorServiceNotActive);
  // Reaps the first process before pid is overwritten by the second start. The status is ignored,
  // since the process ended by a signal.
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
    // Set in the forked child alone, so the variable reaches the service through its environment
    // and does not touch later tests.
    setenv(platform::kStopWithProcessVariable, std::to_string(::getpid()).c_str(), 1);
    pid_t pid = 0;
    // The codes tell which step failed. _exit keeps the child from running the destructors of
    // objects it shares in copy with the test, such as the root.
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
  // The service was a child of the starter, not of this process, so WaitChild cannot end it; a
  // failed test kills it by its reported pid.
  if (s.state != ServiceState::kStopped && s.pid > 0) ::kill(s.pid, SIGKILL);
}

TEST(ServiceRun, TheProgramKnowsWhetherTheManagerStartedIt) {
  mvxtest::TempRoot root;
  // Run from a console (here: this test) the dispatcher refuses.
  ::unsetenv(platform::kServiceNameVariable);
  EXPECT_EQ(platform::RunServiceDispatcher("X", [] {}), platform::kErrorNotStartedAsService);
  ::setenv(platform::kServiceNameVariable, "Other", 1);
  // A variable that names another service must not do: the dispatcher compares the name as well.
  EXPECT_EQ(platform::RunServiceDispatcher("X", [] {}), platform::kErrorNotStartedAsService);
  ::unsetenv(platform::kServiceNameVariable);
  // No dispatcher is running in this process, so there is nothing to attach a handler to and the
  // handle is null.
  EXPECT_EQ(platform::RegisterServiceControlHandler("X", [](std::uint32_t) {}), nullptr);

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(TestService().c_str(), TestService().c_str(), "Console", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = WaitChild(pid);
  ASSERT_TRUE(WIFEXITED(status));
  // The helper returns 10 when its dispatcher gives an error, whereas 127 would mean that exec
  // failed.
  EXPECT_EQ(WEXITSTATUS(status), 10);
}

// The helper reports stopped and returns from its main function without any control. The
// dispatcher must then return as well, with 0, or the process would hang until WaitChild kills it.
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
  // Creation succeeds with a path that leads nowhere, so the missing program comes to light at the
  // start.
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
  // The pid is alive and the status claims to accept a stop, so a manager that believed the
  // records would signal this very test.
  running.pid = ::getpid();
  ASSERT_EQ(platform::WriteServiceStatusFile("SvcStale", running, false), 0);
  // Records that name this test's own process, with a wrong and with its
  // true start time: no process holds them, so no service runs, and this
  // test is never sent a stop.
  const std::string start_times[] = {"1", std::to_string(platform::ProcessStartTime(::getpid()))};
  for (const std::string& start : start_times) {
    // The record holds the pid and the process start time. The temporary stream closes at the end
    // of the statement, so the file is complete before the query.
    std::ofstream(platform::ServicePidPath("SvcStale")) << ::getpid() << " " << start << "\n";
    platform::ServiceStatus s;
    ASSERT_EQ(platform::QueryServiceStatus("SvcStale", &s), 0);
    EXPECT_EQ(s.state, ServiceState::kStopped) << start;
    EXPECT_EQ(s.pid, 0) << start;
    EXPECT_EQ(platform::ControlService("SvcStale", platform::ServiceControl::kStop),
              platform::kErrorServiceNotActive)
        << start;
  }
}

// What a querier sees of a running service, through the manager and
// through the service tool.
struct Seen {
  ServiceState state;
  pid_t pid;
};
Seen Query(const std::string& name) {
  platform::ServiceStatus s;
  // A failed query is recorded without ending the test, and the caller then compares the default
  // status.
  EXPECT_EQ(platform::QueryServiceStatus(name, &s), 0);
  return {s.state, s.pid};
}
std::string Tool() { return (mvxtest::BinDir() / "mvxsc").string(); }
// mvxsc's exit code and standard output.
std::pair<int, std::string> RunTool(const std::string& verb, const std::string& name) {
  // The shell sees the words unquoted, so names must hold no blanks or special characters. Error
  // output is merged in, which lets a failed check print it.
  const std::string command = Tool() + " " + verb + " " + name + " 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return {-1, ""};
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  // pclose gives a wait status, so a tool that a signal ended comes out as -1.
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// However the records of a running service were spoiled, the service is
// told from its process: the tool and the manager see it running with its
// pid, a start launches no second one, and a stop reaches it.
TEST(ServiceRecords, ALiveServiceIsToldFromItsProcessWhateverItsRecordsHold) {
  for (const mvxtest::SpoiltRecord& spoil : mvxtest::SpoiltRecords()) {
    SCOPED_TRACE(spoil.what);
    // Each kind of damage gets its own root, so no record carries over to the next round.
    mvxtest::TempRoot root;
    ASSERT_EQ(platform::CreateService(Config("SvcSpoilt")), 0);
    pid_t pid = 0;
    ASSERT_EQ(platform::StartService("SvcSpoilt", &pid), 0);
    ASSERT_TRUE(platform::WaitForServiceState("SvcSpoilt", ServiceState::kRunning, 20000));
    // The records are spoiled after the running report, so later answers cannot rest on a fresh
    // write by the starting service.
    ASSERT_TRUE(mvxtest::Spoil("SvcSpoilt", spoil));

    const Seen seen = Query("SvcSpoilt");
    EXPECT_EQ(seen.state, ServiceState::kRunning);
    EXPECT_EQ(seen.pid, pid);
    const auto [query_code, query_out] = RunTool("query", "SvcSpoilt");
    EXPECT_EQ(query_code, 0);
    EXPECT_NE(query_out.find("STATE              : 4  RUNNING"), std::string::npos) << query_out;
    EXPECT_NE(query_out.find("PID                : " + std::to_string(pid)), std::string::npos) << query_out;

    const auto [start_code, start_out] = RunTool("start", "SvcSpoilt");
    // The tool hands on the manager's error as its exit code, so both ways of starting are held to
    // the same answer.
    EXPECT_EQ(start_code, platform::kErrorServiceAlreadyRunning) << start_out;
    EXPECT_EQ(platform::StartService("SvcSpoilt"), platform::kErrorServiceAlreadyRunning);
    // No second process reported anything.
    for (const platform::ServiceStatus& h : platform::ReadServiceHistory("SvcSpoilt")) EXPECT_EQ(h.pid, pid);

    const auto [stop_code, stop_out] = RunTool("stop", "SvcSpoilt");
    EXPECT_EQ(stop_code, 0) << stop_out;
    // The tool sent the stop, but the service is still this test's child and is reaped here.
    const int status = WaitChild(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Query("SvcSpoilt").state, ServiceState::kStopped);
    // A single stop, and nothing else: the queries and the refused starts sent the service no
    // control.
    EXPECT_EQ(ReadFile(root.path() / "log" / "SvcSpoilt.controls"), "1\n");
  }
}

// A report the service could not write stands all the same for whoever
// queries it, and the service's log says so.
TEST(ServiceRecords, AReportThatCannotBeWrittenIsLoggedAndStillSeen) {
  mvxtest::TempRoot root;
  ASSERT_EQ(platform::CreateService(Config("SvcUnwritten", {"hold-start"})), 0);
  pid_t pid = 0;
  ASSERT_EQ(platform::StartService("SvcUnwritten", &pid), 0);
  // The first report must be on disk before the record is removed; otherwise the helper could
  // still write it afterwards.
  ASSERT_TRUE(mvxtest::WaitForWrittenState("SvcUnwritten", ServiceState::kStartPending));
  // Nothing can be put in the place of the status record any more.
  const std::filesystem::path record = platform::ServiceStatusPath("SvcUnwritten");
  ASSERT_TRUE(std::filesystem::remove(record));
  // A directory can neither be opened for writing nor be replaced by renaming a file onto it, so
  // each later report fails, whoever the user is.
  std::filesystem::create_directory(record);
  // Releases the helper, which uses up this first interrogate and goes on to report running.
  ASSERT_EQ(platform::ControlService("SvcUnwritten", platform::ServiceControl::kInterrogate), 0);
  EXPECT_TRUE(platform::WaitForServiceState("SvcUnwritten", ServiceState::kRunning, 20000));
  EXPECT_EQ(Query("SvcUnwritten").pid, pid);
  const std::filesystem::path out = root.path() / "log" / "SvcUnwritten.out";
  EXPECT_TRUE(mvxtest::WaitUntil([&] { return ReadFile(out).find("RUNNING") != std::string::npos; },
                                 std::chrono::seconds(20)));
  EXPECT_NE(ReadFile(out).find("the report RUNNING (check point 0) could not be written"), std::string::npos)
      << ReadFile(out);
  ASSERT_EQ(platform::ControlService("SvcUnwritten", platform::ServiceControl::kStop), 0);
  EXPECT_EQ(WEXITSTATUS(WaitChild(pid)), 0);
  // The record's place is still taken by the directory, so the stopped state cannot have been read
  // from there.
  EXPECT_EQ(Query("SvcUnwritten").state, ServiceState::kStopped);
}

// The disk fills between the start-pending and the running report: the
// service runs, is seen running, and stops on its stop control.
TEST(ServiceRecords, AServiceWhoseDiskFilledWhileItStartedIsSeenRunningAndStops) {
  mvxtest::SmallRoot root(1024 * 1024);
  // An empty text means the small file system is there; otherwise it gives the reason, and the
  // test is skipped instead of failed.
  if (!root.unavailable().empty()) {
    std::printf("skipped: no small file system for the root: %s\n", root.unavailable().c_str());
    GTEST_SKIP() << root.unavailable();
  }
  ASSERT_EQ(platform::CreateService(Config("SvcFull", {"hold-start"})), 0);
  pid_t pid = 0;
  ASSERT_EQ(platform::StartService("SvcFull", &pid), 0);
  ASSERT_TRUE(mvxtest::WaitForWrittenState("SvcFull", ServiceState::kStartPending));
  // Filled while the helper is held, so the start-pending record is already stored and the running
  // report is the first to find no room.
  ASSERT_TRUE(root.Fill());
  ASSERT_EQ(platform::ControlService("SvcFull", platform::ServiceControl::kInterrogate), 0);
  EXPECT_TRUE(platform::WaitForServiceState("SvcFull", ServiceState::kRunning, 20000));
  platform::ServiceStatus written;
  // Reads the file past the manager: the record still says start pending while the manager answers
  // running, so that answer came from elsewhere.
  ASSERT_TRUE(platform::ReadServiceStatusFile("SvcFull", &written));
  EXPECT_EQ(written.state, ServiceState::kStartPending) << "the running report found no room";
  EXPECT_EQ(platform::StartService("SvcFull"), platform::kErrorServiceAlreadyRunning);
  ASSERT_EQ(platform::ControlService("SvcFull", platform::ServiceControl::kStop), 0);
  EXPECT_EQ(WEXITSTATUS(WaitChild(pid)), 0);
  EXPECT_EQ(Query("SvcFull").state, ServiceState::kStopped);
}

// A second copy of the program, started beside the running service under
// its name but not through the manager, ends at once without serving.
TEST(ServiceRecords, ASecondProcessForARunningServiceEndsAtOnce) {
  mvxtest::TempRoot root;
  ASSERT_EQ(platform::CreateService(Config("SvcTwice")), 0);
  pid_t pid = 0;
  ASSERT_EQ(platform::StartService("SvcTwice", &pid), 0);
  ASSERT_TRUE(platform::WaitForServiceState("SvcTwice", ServiceState::kRunning, 20000));
  // The child sets the name variable itself and so passes the check on the name; the refusal must
  // come from the service that already runs.
  const pid_t second = ::fork();
  ASSERT_GE(second, 0);
  if (second == 0) {
    ::setenv(platform::kServiceNameVariable, "SvcTwice", 1);
    ::execl(TestService().c_str(), TestService().c_str(), "SvcTwice", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const int status = WaitChild(second);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 10) << "its dispatcher refused";
  EXPECT_EQ(Query("SvcTwice").pid, pid);
  // Start pending and running from the first process; a report by the second would make it three
  // or more.
  EXPECT_EQ(platform::ReadServiceHistory("SvcTwice").size(), 2u) << "only the first one reported";
  ASSERT_EQ(platform::ControlService("SvcTwice", platform::ServiceControl::kStop), 0);
  EXPECT_EQ(WEXITSTATUS(WaitChild(pid)), 0);
}

// Starts of one service that race each other launch one process.
TEST(ServiceRecords, StartsThatRaceLaunchOneProcess) {
  mvxtest::TempRoot root;
  ASSERT_EQ(platform::CreateService(Config("SvcRace")), 0);
  constexpr int kStarters = 6;
  std::vector<std::thread> starters;
  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock. The -1 shows a start that never answered.
  std::vector<int> codes(kStarters, -1);
  std::vector<pid_t> pids(kStarters, 0);
  for (int i = 0; i < kStarters; ++i) {
    starters.emplace_back([&, i] { codes[i] = platform::StartService("SvcRace", &pids[i]); });
  }
  // The results may be read only after the joins.
  for (auto& t : starters) t.join();
  int started = 0;
  pid_t pid = 0;
  for (int i = 0; i < kStarters; ++i) {
    if (codes[i] == 0) {
      ++started;
      pid = pids[i];
    } else {
      EXPECT_EQ(codes[i], platform::kErrorServiceAlreadyRunning) << i;
    }
  }
  // Stops the test here, because without exactly one winner pid would be 0 or name just one of
  // several processes.
  ASSERT_EQ(started, 1);
  ASSERT_TRUE(platform::WaitForServiceState("SvcRace", ServiceState::kRunning, 20000));
  ASSERT_EQ(platform::ControlService("SvcRace", platform::ServiceControl::kStop), 0);
  // Reaps the winner; its clean exit shows that the pid handed to that thread was the real
  // service.
  EXPECT_EQ(WEXITSTATUS(WaitChild(pid)), 0);
}

}  // namespace
