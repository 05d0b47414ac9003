// The card service started through the service manager: its status
// reports, the firmware cycle, stop and shutdown, and the ring simulator of
// the master-ring models.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ipc/shared_section.h"
#include "platform/registry/event_log.h"
#include "platform/registry/registry.h"
#include "platform/services/service_manager.h"
#include "tests/e2e/service_root.h"
#include "tests/e2e/service_support.h"
#include "tests/support/spoilt_records.h"

namespace {

using platform::ServiceState;
using svctest::RunningCard;

bool HasEventStarting(const std::string& prefix) {
  for (const auto& e : platform::ReadEventLog()) {
    if (e.strings.size() >= 2 && e.strings[1].rfind(prefix, 0) == 0) return true;
  }
  return false;
}

TEST(ServiceRun, ReportsItsStatusSequenceRunsTheFirmwareAndStopsWithZero) {
  svctest::ServiceRoot root;
  RunningCard card("VRN-9641", 0, 0xA7000000u, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());

  // The device open watches the firmware's cycle counter for 10 ms; status
  // 0 says it advanced. The firmware's start-up cycles, or a loaded machine,
  // may hold it off past the window, so the open is asked again until then.
  auto pipe = svctest::Connect(card.number());
  ASSERT_NE(pipe, nullptr);
  svctest::Reply r;
  svctest::WaitFor([&] {
    r = svctest::DevOpen(*pipe, card.number());
    return r.status != platform::IpcStatus::kOk || svctest::U32(r.data, 0x40) == 0;
  });
  ASSERT_EQ(r.status, platform::IpcStatus::kOk);
  ASSERT_EQ(r.data.size(), 72u);
  EXPECT_EQ(svctest::U32(r.data, 0x40), 0u);
  EXPECT_EQ(svctest::U32(r.data, 0x00), card.number());  // not written: the request's
  EXPECT_EQ(svctest::U32(r.data, 0x18), 0u);
  EXPECT_EQ(svctest::U32(r.data, 0x30), 0xA7u);
  EXPECT_EQ(svctest::U32(r.data, 0x34), 4u);
  EXPECT_EQ(svctest::U32(r.data, 0x38), 2u);
  EXPECT_EQ(svctest::U32(r.data, 0x3C), 4u);

  ASSERT_EQ(platform::ControlService(card.service(), platform::ServiceControl::kInterrogate), 0);
  ASSERT_TRUE(svctest::WaitFor([&] { return platform::ReadServiceHistory(card.service()).size() >= 3; }));

  int status = card.Stop();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  auto h = platform::ReadServiceHistory(card.service());
  ASSERT_EQ(h.size(), 5u);
  struct Want {
    ServiceState state;
    unsigned check_point;
    unsigned wait_hint;
  } want[] = {{ServiceState::kStartPending, 1, 500},
              {ServiceState::kRunning, 0, 0},
              {ServiceState::kRunning, 0, 0},
              {ServiceState::kStopPending, 2, 500},
              {ServiceState::kStopped, 0, 0}};
  for (std::size_t i = 0; i < h.size(); ++i) {
    EXPECT_EQ(h[i].state, want[i].state) << i;
    EXPECT_EQ(h[i].check_point, want[i].check_point) << i;
    EXPECT_EQ(h[i].wait_hint_ms, want[i].wait_hint) << i;
    EXPECT_EQ(h[i].controls_accepted, platform::kAcceptStop | platform::kAcceptShutdown) << i;
    EXPECT_EQ(h[i].exit_code, 0u) << i;
  }
  EXPECT_EQ(svctest::CountEvents("service runing"), 1);
  EXPECT_EQ(svctest::CountEvents("sent control code:4"), 1);
  EXPECT_EQ(svctest::CountEvents("sent control code:1"), 1);
  EXPECT_TRUE(HasEventStarting("receive stop command failed with "));
  EXPECT_TRUE(HasEventStarting("Service stop failed with "));
  // Only the master-ring models start the simulator.
  EXPECT_FALSE(std::filesystem::exists(root.path() / "log" / "Simbolt.log"));
  // The service has gone: the client's next request fails.
  EXPECT_NE(svctest::DevOpen(*pipe, card.number()).status, platform::IpcStatus::kOk);
  EXPECT_NE(card.Output().find("Pipe Server: Main thread awaiting client connection on \\\\.\\pipe\\KrvTessa\\0xa7000000"),
            std::string::npos);
}

TEST(ServiceRun, ShutdownActsLikeStop) {
  svctest::ServiceRoot root;
  RunningCard card("VRN-9661", 1, 0xA8001000u, "KrvTessaSvcVRN9661M(1)");
  ASSERT_TRUE(card.running());
  int status = card.Stop(platform::ServiceControl::kShutdown);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  auto h = platform::ReadServiceHistory(card.service());
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[2].state, ServiceState::kStopPending);
  EXPECT_EQ(h[2].check_point, 2u);
  EXPECT_EQ(h[3].state, ServiceState::kStopped);
  EXPECT_EQ(svctest::CountEvents("sent control code:5"), 1);
  platform::ServiceStatus s;
  ASSERT_EQ(platform::QueryServiceStatus(card.service(), &s), 0);
  EXPECT_EQ(s.state, ServiceState::kStopped);
}

TEST(ServiceRun, RingModelStartsTheSimulatorAndEndsItAtStop) {
  svctest::ServiceRoot root;
  RunningCard card("GEW-794Y", 1, 0xB4001000u, "KrvTessaSvcGEW794YM(1)");
  ASSERT_TRUE(card.running());
  std::filesystem::path log = root.path() / "log" / "Simbolt.log";
  std::string started_suffix = " " + std::to_string(card.pid()) + "\n";
  ASSERT_TRUE(svctest::WaitFor([&] {
    std::string text = svctest::ReadAll(log);
    return text.rfind("started ", 0) == 0 && text.find(started_suffix) != std::string::npos;
  }));
  int status = card.Stop();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string text = svctest::ReadAll(log);
  long sim_pid = 0, parent = 0;
  ASSERT_EQ(std::sscanf(text.c_str(), "started %ld %ld", &sim_pid, &parent), 2);
  EXPECT_EQ(parent, static_cast<long>(card.pid()));
  EXPECT_NE(text.find("stopped " + std::to_string(sim_pid)), std::string::npos);
  EXPECT_FALSE(platform::IsProcessAlive(static_cast<pid_t>(sim_pid)));
}

// A platform root so long that the card's pipe socket does not fit a socket
// address: the card cannot make its pipe, so it refuses to start. It never
// reports running, says why in its output and its event log, and ends with
// its own exit code, in its last status as in its process's exit.
TEST(ServiceRun, ACardThatCannotMakeItsPipeRefusesToStart) {
  constexpr int kStartFailedExit = 11;  // the program's code of a refused start
  svctest::ServiceRoot root;
  const std::filesystem::path long_root = root.path() / std::string(120, 'r');
  ASSERT_TRUE(std::filesystem::create_directories(long_root));
  ::setenv("MVX_ROOT", long_root.c_str(), 1);  // the temporary root restores it
  const std::string name = "KrvTessaSvcVRN9641M(0)";
  ASSERT_EQ(svctest::RunService({"-Install", "-N", "VRN-9641", "-B", "0"}).exit_code, 0);
  pid_t pid = 0;
  ASSERT_EQ(platform::StartService(name, &pid), 0);
  const int status = svctest::WaitChild(pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), kStartFailedExit);

  const auto h = platform::ReadServiceHistory(name);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].state, ServiceState::kStartPending);
  EXPECT_EQ(h[1].state, ServiceState::kStopped);
  EXPECT_EQ(h[1].exit_code, platform::kExitServiceSpecific);
  EXPECT_EQ(h[1].specific_exit_code, static_cast<std::uint32_t>(kStartFailedExit));
  platform::ServiceStatus s;
  ASSERT_EQ(platform::QueryServiceStatus(name, &s), 0);
  EXPECT_EQ(s.state, ServiceState::kStopped);

  EXPECT_EQ(svctest::CountEvents("CreateNamedPipe failed with " + std::to_string(ENAMETOOLONG)), 1);
  EXPECT_TRUE(HasEventStarting("Start Device thread failed failed with "));
  EXPECT_TRUE(HasEventStarting("Service stop failed with "));
  EXPECT_EQ(svctest::CountEvents("service runing"), 0);
  const std::string out = svctest::ReadAll(long_root / "log" / (name + ".out"));
  EXPECT_NE(out.find("cannot create the pipe: socket path "), std::string::npos) << out;
  EXPECT_EQ(out.find("awaiting client connection"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(long_root / "pipes" / "KrvTessa" / "0xa7000000"));
}

// Everything the platform makes under a root is its owner's and its group's
// only, even where the umask would let the world in: directories 0770, the
// registry with its WAL and index files 0660, the other files without a bit
// for others. A running card with a client makes them all, as does a shared
// section, the serial links directory and the event log.
TEST(ServiceRun, EverythingUnderTheRootIsOwnerAndGroupOnly) {
  struct Umask {
    mode_t previous = ::umask(0);
    ~Umask() { ::umask(previous); }
  } open_umask;
  svctest::ServiceRoot root;
  {
    RunningCard card("VRN-9641", 0, 0xA7000000u, "KrvTessaSvcVRN9641M(0)");
    ASSERT_TRUE(card.running());
    auto pipe = svctest::Connect(card.number());
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(svctest::DevOpen(*pipe, card.number()).status, platform::IpcStatus::kOk);
    ASSERT_NE(platform::SharedSection::Open("ModesTest", 64), nullptr);
    platform::RootSubdir("dev");
    // The registry's WAL and index files exist while a connection is open.
    ASSERT_EQ(platform::RegistryKey::Create("Modes", nullptr), platform::RegStatus::kOk);
    struct Want {
      const char* file;
      mode_t mode;
    } exact[] = {{"registry.db", 0660}, {"registry.db-wal", 0660}, {"registry.db-shm", 0660},
                 {"services", 0770},    {"log", 0770},             {"pipes", 0770},
                 {"pipes/KrvTessa", 0770}, {"pipes/KrvTessa/0xa7000000", 0660}, {"dev", 0770},
                 {"sections", 0770}};
    for (const Want& w : exact) {
      struct stat st {};
      ASSERT_EQ(::lstat((root.path() / w.file).c_str(), &st), 0) << w.file;
      EXPECT_EQ(st.st_mode & 07777, w.mode) << w.file;
    }
    EXPECT_EQ(card.Stop(), 0);
  }
  std::vector<std::string> seen;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root.path())) {
    struct stat st {};
    ASSERT_EQ(::lstat(e.path().c_str(), &st), 0) << e.path();
    if (S_ISLNK(st.st_mode)) continue;
    seen.push_back(e.path().lexically_relative(root.path()).string());
    EXPECT_EQ(st.st_mode & S_IRWXO, 0u) << seen.back() << " has mode " << std::oct << (st.st_mode & 07777);
  }
  // The files of every kind were there to be checked.
  for (const char* f : {"objects", "log/events.log", "log/KrvTessaSvcVRN9641M(0).out",
                        "services/KrvTessaSvcVRN9641M(0).status", "services/KrvTessaSvcVRN9641M(0).pid",
                        "services/KrvTessaSvcVRN9641M(0).history", "sections/ModesTest"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), f), seen.end()) << f << " in " << ::testing::PrintToString(seen);
}

TEST(ServiceRun, StopWhileClientsHoldTheDeviceOpen) {
  svctest::ServiceRoot root;
  RunningCard card("VRN-9681", 2, 0xAA002000u, "KrvTessaSvcVRN9681M(2)");
  ASSERT_TRUE(card.running());
  std::vector<std::unique_ptr<platform::MessagePipe>> clients;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(svctest::Connect(card.number()));
    ASSERT_NE(clients.back(), nullptr);
    ASSERT_EQ(svctest::DevOpen(*clients.back(), card.number()).data.size(), 72u);
  }
  int status = card.Stop();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (auto& c : clients) EXPECT_NE(svctest::DevOpen(*c, card.number()).status, platform::IpcStatus::kOk);
  EXPECT_EQ(svctest::CountEvents("io thread end"), 4);
}

}  // namespace

namespace {

TEST(ServiceRun, TheCommandLineToolStartsQueriesAndStopsACard) {
  svctest::ServiceRoot root;
  const std::string tool = (mvxtest::BinDir() / "mvxsc").string();
  const std::string name = "KrvTessaSvcVRN9641TM(5)";
  ASSERT_EQ(svctest::RunService({"-Install", "-N", "VRN-9641T", "-B", "5"}).exit_code, 0);
  auto q = svctest::Run(tool, {"query", name});
  EXPECT_EQ(q.exit_code, 0);
  EXPECT_NE(q.out.find("STATE              : 1  STOPPED"), std::string::npos) << q.out;
  ASSERT_EQ(svctest::Run(tool, {"start", name}).exit_code, 0);
  ASSERT_TRUE(platform::WaitForServiceState(name, platform::ServiceState::kRunning, 30000));
  q = svctest::Run(tool, {"query", name});
  EXPECT_NE(q.out.find("STATE              : 4  RUNNING"), std::string::npos) << q.out;
  EXPECT_NE(svctest::Run(tool, {"start", name}).exit_code, 0);  // already running
  ASSERT_EQ(svctest::Run(tool, {"stop", name}).exit_code, 0);
  // The tool has ended, so the service is no child of this test: its end
  // shows in its status.
  EXPECT_TRUE(platform::WaitForServiceState(name, platform::ServiceState::kStopped, 30000));
  auto h = platform::ReadServiceHistory(name);
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h.back().state, platform::ServiceState::kStopped);
  EXPECT_NE(svctest::Run(tool, {"stop", name}).exit_code, 0);   // not active
  EXPECT_NE(svctest::Run(tool, {"query", "NoSuchCard"}).exit_code, 0);
  EXPECT_NE(svctest::Run(tool, {"bogus"}).exit_code, 0);
}

// However a running card's records were spoiled (or never written), the
// service tool sees the card running under its own pid, starts no second
// service, and stops it.
TEST(ServiceRun, TheCommandLineToolReachesARunningCardWhateverItsRecordsHold) {
  const std::string tool = (mvxtest::BinDir() / "mvxsc").string();
  for (const mvxtest::SpoiltRecord& spoil : mvxtest::SpoiltRecords()) {
    SCOPED_TRACE(spoil.what);
    svctest::ServiceRoot root;
    RunningCard card("VRN-9641", 0, 0xA7000000u, "KrvTessaSvcVRN9641M(0)");
    ASSERT_TRUE(card.running());
    const std::string& name = card.service();
    ASSERT_TRUE(mvxtest::Spoil(name, spoil));
    const auto q = svctest::Run(tool, {"query", name});
    EXPECT_EQ(q.exit_code, 0);
    EXPECT_NE(q.out.find("STATE              : 4  RUNNING"), std::string::npos) << q.out;
    EXPECT_NE(q.out.find("PID                : " + std::to_string(card.pid())), std::string::npos) << q.out;
    const auto start = svctest::Run(tool, {"start", name});
    EXPECT_EQ(start.exit_code, platform::kErrorServiceAlreadyRunning) << start.err;
    EXPECT_EQ(svctest::LiveServices(), std::vector<pid_t>{card.pid()});
    const auto stop = svctest::Run(tool, {"stop", name});
    EXPECT_EQ(stop.exit_code, 0) << stop.err;
    const int status = card.Stop();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(svctest::Run(tool, {"query", name}).out.find("STOPPED"), std::string::npos);
  }
}

}  // namespace
