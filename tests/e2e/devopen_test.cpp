// A simulated device opened the way an application opens it: through
// libKRVMOT.so, which loads libKrvTessa.so, which talks to a KrvSimtrakSvc
// that the service manager runs in a fresh root.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "mvx/devices.h"
#include "mvx/exports.h"
#include "mvx/states.h"
#include "platform/registry/event_log.h"
#include "platform/registry/version_marker.h"
#include "simcard/driver/dev_open.h"
#include "simcard/driver/dev_props.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/pipe_frame.h"
#include "tests/e2e/client_process.h"
#include "tests/e2e/service_root.h"
#include "tests/e2e/service_support.h"
#include "tests/support/card_open.h"
#include "tests/support/small_root.h"

namespace {

using tessa::DevHandleBlock;

constexpr std::uint32_t kCard = 0xA7000000;
const char kService[] = "KrvTessaSvcVRN9641M(0)";

// The texts as an application expects them (this test links no driver code:
// every call goes through libKRVMOT.so).
std::string VersionText() {
  platform::FileVersion v = platform::BuildVersion();
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u.", unsigned{v.major}, v.minor & 0xFFu,
                unsigned{v.build}, v.revision & 0xFFu);
  return text;
}
std::string NibbleText(std::uint32_t w) {
  char text[16];
  std::snprintf(text, sizeof text, "%x.%x.%x.%x.", (w >> 12) & 0xFu, (w >> 8) & 0xFu, (w >> 4) & 0xFu,
                w & 0xFu);
  return text;
}

// One firmware parameter read over a connection of the test's own.
struct Probe {
  std::unique_ptr<platform::MessagePipe> pipe;
  explicit Probe(std::uint32_t number) : pipe(svctest::Connect(number)) {
    if (pipe) svctest::DevOpen(*pipe, number);
  }
  ~Probe() {
    if (pipe) svctest::DevClose(*pipe);
  }
  std::uint32_t Read(std::uint32_t index, std::uint32_t id, std::uint32_t* status = nullptr) {
    simcard::MailboxMessage m{};
    m.id = id;
    m.index = index;
    m.word_count = 1;
    std::vector<std::uint8_t> payload(sizeof m);
    std::memcpy(payload.data(), &m, sizeof m);
    svctest::Reply r = svctest::Transact(*pipe, sizeof m, simcard::IOCTL_DEV_READ_MAILBOX, payload);
    if (r.data.size() != sizeof m) return 0xDEADBEEF;
    std::memcpy(&m, r.data.data(), sizeof m);
    if (status) *status = m.status;
    return m.data[0];
  }
};

class DevOpenE2E : public ::testing::Test {
 protected:
  svctest::ServiceRoot root_;  // before the card, which works under it
};

TEST_F(DevOpenE2E, OpensACardWhoseServiceRunsAndCachesTheFirmwareValues) {
  svctest::RunningCard card("VRN-9641", 0, kCard, kService);
  ASSERT_TRUE(card.running());
  MvxHandle h = nullptr;
  ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &h), MVX_SUCCESS);
  ASSERT_NE(h, nullptr);
  auto* dev = static_cast<DevHandleBlock*>(h);
  EXPECT_EQ(dev->board_type, 0xA7u);
  EXPECT_EQ(dev->axis_count, 4u);
  EXPECT_EQ(dev->group_count, 2u);
  EXPECT_EQ(dev->max_axes_per_group, 4u);

  // The caches hold what the firmware answers to the same reads.
  Probe probe(kCard);
  ASSERT_TRUE(probe.pipe);
  const tessa::FeatureBlock& fb = *dev->features;
  EXPECT_EQ(fb.motion_flags, probe.Read(0, 1));
  EXPECT_EQ(fb.io_flags, probe.Read(0, 3));
  EXPECT_EQ(fb.axis_count, probe.Read(0, 2));
  EXPECT_EQ(fb.axis_count, 4u);
  EXPECT_EQ(fb.emg_flags, probe.Read(0, 11));
  EXPECT_EQ(fb.version_11, probe.Read(0, 10) & 0xFFFFu);
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(fb.axes[n].flags, probe.Read(0, 1025)) << n;
    EXPECT_EQ(fb.axes[n].max_vel, probe.Read(0, 1026)) << n;
    EXPECT_EQ(fb.axes[n].max_acc, probe.Read(0, 1027)) << n;
    EXPECT_EQ(fb.axes[n].max_dec, probe.Read(0, 1028)) << n;
  }
  for (std::uint32_t n = 0; n < 4; ++n) {
    const tessa::ConfigImageAxis& ax = dev->config->axes[n];
    std::uint32_t st = 0;
    const std::uint32_t ppu = probe.Read(n, 1587, &st);
    EXPECT_EQ(ax.pls_per_unit, st == 0 ? ppu : 1u) << n;
    EXPECT_EQ(ax.max_vel, static_cast<double>(probe.Read(n, 1589))) << n;
    EXPECT_EQ(ax.max_acc, static_cast<double>(probe.Read(n, 1590))) << n;
    EXPECT_EQ(ax.max_dec, static_cast<double>(probe.Read(n, 1591))) << n;
    const std::uint32_t vel_high = probe.Read(n, 1282, &st);
    EXPECT_EQ(ax.vel_high, st == 0 ? static_cast<double>(vel_high) : 0.0) << n;
    EXPECT_EQ(ax.feedback_ratio, 1.0);
  }
  EXPECT_GT(dev->config->axes[0].max_vel, 0.0);

  // Device properties by id, with their length rules.
  std::uint32_t axes = 0;
  EXPECT_EQ(Mvx_GetU32Property(h, MVX_PROP_DEV_AXIS_COUNT, &axes), MVX_SUCCESS);
  EXPECT_EQ(axes, 4u);
  char text[tessa::kTypedTextLength];
  EXPECT_EQ(Mvx_GetStringProperty(h, MVX_PROP_DEV_SERVICE_VERSION, text), MVX_SUCCESS);
  EXPECT_EQ(std::string(text), VersionText());
  EXPECT_EQ(Mvx_GetStringProperty(h, MVX_PROP_DEV_DRIVER_VERSION, text), MVX_SUCCESS);
  EXPECT_EQ(std::string(text), VersionText());
  EXPECT_EQ(Mvx_GetU32Property(h, MVX_PROP_DEV_SERVICE_VERSION, &axes), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GetStringProperty(h, MVX_PROP_DEV_VERSION_219, text), MVX_SUCCESS);
  EXPECT_STREQ(text, "0.0.0.0.");
  EXPECT_EQ(Mvx_GetStringProperty(h, MVX_PROP_DEV_FIRMWARE_VERSION, text), MVX_SUCCESS);
  EXPECT_EQ(std::string(text), NibbleText(probe.Read(0, 526)));
  std::uint32_t word = 0, len = 4;
  EXPECT_EQ(Mvx_GetProperty(h, MVX_PROP_DEV_PARAM_252, &word, &len), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  len = 8;
  EXPECT_EQ(Mvx_GetProperty(h, MVX_PROP_DEV_EMG_LOGIC, &word, &len), MVX_ERR_DATA_SIZE_WRONG);
  EXPECT_EQ(len, 4u);
  // The firmware takes the EMG logic only when the card says it can be set.
  const MvxErrorCode set = Mvx_SetU32Property(h, MVX_PROP_DEV_EMG_LOGIC, 1);
  if (fb.emg_flags & 1u) {
    EXPECT_EQ(set, MVX_SUCCESS);
    EXPECT_EQ(Mvx_GetU32Property(h, MVX_PROP_DEV_EMG_LOGIC, &word), MVX_SUCCESS);
    EXPECT_EQ(word, 1u);
  } else {
    EXPECT_NE(set, MVX_SUCCESS);
  }
  EXPECT_EQ(Mvx_SetU32Property(h, MVX_PROP_DEV_BOARD_ID, 1), MVX_ERR_PROPERTY_ID_READ_ONLY);

  EXPECT_EQ(Mvx_DevClose(&h), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GetU32Property(h, MVX_PROP_DEV_FIRMWARE_VERSION, &word), MVX_ERR_INVALID_HANDLE);
}

TEST_F(DevOpenE2E, ASecondOpenReusesTheRecordAndAReopenConnectsItAgain) {
  svctest::RunningCard card("VRN-9641", 0, kCard, kService);
  ASSERT_TRUE(card.running());
  MvxHandle a = nullptr, b = nullptr;
  ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &a), MVX_SUCCESS);
  ASSERT_EQ(Mvx_DevOpen(kCard, &b), MVX_SUCCESS);
  EXPECT_EQ(a, b);
  EXPECT_EQ(Mvx_DevClose(&a), MVX_SUCCESS);
  EXPECT_EQ(Mvx_DevClose(&b), MVX_SUCCESS);
  MvxHandle c = nullptr;
  ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &c), MVX_SUCCESS);
  EXPECT_EQ(c, a);
  std::uint32_t axes = 0;
  EXPECT_EQ(Mvx_GetU32Property(c, MVX_PROP_DEV_AXIS_COUNT, &axes), MVX_SUCCESS);
  EXPECT_EQ(axes, 4u);
  EXPECT_EQ(Mvx_DevClose(&c), MVX_SUCCESS);
}

bool HasEventStarting(const std::string& prefix) {
  for (const auto& e : platform::ReadEventLog()) {
    if (e.strings.size() >= 2 && e.strings[1].rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// A root with less room than the whole object table of named events: the
// card runs and serves, since its connections' events take only what they
// need of the table.
TEST(DevOpenSmallRoot, ACardOnARootSmallerThanTheObjectTableServesItsClients) {
  mvxtest::SmallRoot root(1024 * 1024);
  if (!root.unavailable().empty()) GTEST_SKIP() << root.unavailable();
  {
    svctest::RunningCard card("VRN-9641", 0, kCard, kService);
    ASSERT_TRUE(card.running());
    platform::ServiceStatus s;
    ASSERT_EQ(platform::QueryServiceStatus(kService, &s), 0);
    EXPECT_EQ(s.state, platform::ServiceState::kRunning);
    MvxHandle h = nullptr;
    ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &h), MVX_SUCCESS);
    std::uint32_t axes = 0;
    EXPECT_EQ(Mvx_GetU32Property(h, MVX_PROP_DEV_AXIS_COUNT, &axes), MVX_SUCCESS);
    EXPECT_EQ(axes, 4u);
    EXPECT_EQ(Mvx_DevClose(&h), MVX_SUCCESS);
    EXPECT_EQ(WEXITSTATUS(card.Stop()), 0);
  }
  EXPECT_TRUE(svctest::LiveServices().empty());
}

// A card whose connections could never have their events does not start
// and says why; it never reports running while it can serve no one.
TEST_F(DevOpenE2E, ACardWhoseObjectTableIsSpoiltRefusesToStart) {
  constexpr int kStartFailedExit = 11;
  ASSERT_EQ(svctest::RunService({"-Install", "-N", "VRN-9641", "-B", "0"}).exit_code, 0);
  {
    std::ofstream table(root_.path() / "objects", std::ios::binary | std::ios::trunc);
    table << std::string(4096, '\xFF');
  }
  pid_t pid = 0;
  ASSERT_EQ(platform::StartService(kService, &pid), 0);
  const int status = svctest::WaitChild(pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), kStartFailedExit);
  EXPECT_TRUE(HasEventStarting("Init Device Context failed failed with "));
  EXPECT_EQ(svctest::CountEvents("service runing"), 0);
  const std::string out = svctest::ReadAll(root_.path() / "log" / (std::string(kService) + ".out"));
  EXPECT_NE(out.find("cannot make the connection event"), std::string::npos) << out;
  MvxHandle h = nullptr;
  EXPECT_EQ(Mvx_DevOpen(kCard, &h), MVX_ERR_FAILED_CREATE_FILE);
}

// A running card that cannot make a new connection's context refuses the
// connection: the open answers the pipe-open failure at once, as for a card
// that cannot be reached, and the service logs the refusal as an error.
TEST_F(DevOpenE2E, AConnectionTheCardCannotServeFailsTheOpenAsAPipeThatCannotBeOpened) {
  svctest::RunningCard card("VRN-9641", 0, kCard, kService);
  ASSERT_TRUE(card.running());
  // The table cut short under the card: no connection can open its events.
  ASSERT_EQ(::truncate((root_.path() / "objects").c_str(), 4096), 0);
  MvxHandle h = nullptr;
  EXPECT_EQ(Mvx_DevOpen(kCard, &h), MVX_ERR_FAILED_CREATE_FILE);
  EXPECT_EQ(h, nullptr);
  EXPECT_TRUE(svctest::WaitFor([] { return HasEventStarting("Create app context failed failed with "); }));
  EXPECT_EQ(WEXITSTATUS(card.Stop()), 0);
}

TEST_F(DevOpenE2E, ACardWhoseServiceIsStoppedAnswersFailedCreateFile) {
  svctest::RunningCard card("VRN-9641", 0, kCard, kService);
  ASSERT_TRUE(card.running());
  card.Stop();
  MvxHandle h = nullptr;
  EXPECT_EQ(Mvx_DevOpen(kCard, &h), MVX_ERR_FAILED_CREATE_FILE);
  EXPECT_EQ(h, nullptr);
}

TEST_F(DevOpenE2E, TheServiceStoppingUnderAnOpenDeviceFailsTheNextCallAtOnce) {
  svctest::RunningCard card("VRN-9641", 0, kCard, kService);
  ASSERT_TRUE(card.running());
  MvxHandle h = nullptr;
  ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &h), MVX_SUCCESS);
  card.Stop();
  auto call = std::async(std::launch::async, [h] {
    char text[tessa::kTypedTextLength];
    return Mvx_GetStringProperty(h, MVX_PROP_DEV_FIRMWARE_VERSION, text);
  });
  ASSERT_EQ(call.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the call hangs";
  EXPECT_EQ(call.get(), MVX_ERR_INVALID_HANDLE);
}

// Published axis state of an axis at rest.

std::uint16_t AxisState(MvxHandle ax) {
  std::uint16_t s = 0xFFFF;
  Mvx_AxGetState(ax, &s);
  return s;
}

TEST_F(DevOpenE2E, AServiceKilledAndRestartedIsReachedAgainByACloseAndAnOpen) {
  svctest::RunningCard card("VRN-9641", 0, kCard, kService);
  ASSERT_TRUE(card.running());
  MvxHandle dev = nullptr, ax = nullptr;
  ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &dev), MVX_SUCCESS);
  ASSERT_EQ(Mvx_AxOpen(dev, 0, &ax), MVX_SUCCESS);

  const pid_t first = card.pid();
  card.Kill();
  ASSERT_TRUE(card.Restart());
  EXPECT_NE(card.pid(), first);

  // The close request cannot reach the service that counted the open.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Mvx_DevClose(&dev), MVX_ERR_INVALID_HANDLE);
  testing::internal::GetCapturedStdout();
  // The service may report running a moment before its pipe listens.
  MvxHandle again = nullptr;
  ASSERT_TRUE(svctest::WaitFor([&] { return mvxtest::OpenRunningCard(kCard, &again) == MVX_SUCCESS; }, 20000));
  EXPECT_EQ(again, dev);
  // The axis handle of the old connection acts on nothing until it is
  // opened again.
  double position = 0.0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Mvx_AxGetCmdPosition(ax, &position), MVX_ERR_INVALID_HANDLE);
  testing::internal::GetCapturedStdout();

  MvxHandle reopened = nullptr;
  ASSERT_EQ(Mvx_AxOpen(dev, 0, &reopened), MVX_SUCCESS);
  EXPECT_EQ(reopened, ax);
  ASSERT_EQ(Mvx_SetU32Property(ax, MVX_PROP_AX_PLS_PER_UNIT, 1000), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] { return AxisState(ax) == MVX_AX_STATE_READY; }));
  ASSERT_EQ(Mvx_AxMoveRel(ax, 1.5), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor([&] {
    return AxisState(ax) == MVX_AX_STATE_READY && Mvx_AxGetCmdPosition(ax, &position) == MVX_SUCCESS && position != 0.0;
  }, 30000));
  EXPECT_DOUBLE_EQ(position, 1.5);
  ASSERT_EQ(Mvx_AxGetActualPosition(ax, &position), MVX_SUCCESS);
  EXPECT_DOUBLE_EQ(position, 1.5);
  EXPECT_EQ(Mvx_AxClose(&ax), MVX_SUCCESS);
  EXPECT_EQ(Mvx_DevClose(&dev), MVX_SUCCESS);
}

// A service out of descriptors: 40 client processes open and hold the
// device while the service may have 32 descriptors. Those it cannot take
// answer the failed pipe open at once, while the others still hold theirs,
// and once a holder lets go the service takes a client again.
TEST_F(DevOpenE2E, ClientsAServiceOutOfDescriptorsCannotTakeAreRefusedAtOnce) {
#if defined(__SANITIZE_ADDRESS__)
  // In the address and undefined-behaviour build the service's checker
  // opens descriptors of its own (it tests memory through a pipe before it
  // trusts a type, when a thread starts or ends), so a service at its
  // limit reports faults that are not there. tests/platform/ipc covers the
  // same refusals in that build; the thread-checker build runs this case.
  std::printf("skipped: a service built with the address and undefined-behaviour checkers cannot be starved of descriptors\n");
  GTEST_SKIP() << "a service built with the address and undefined-behaviour checkers cannot be starved of descriptors";
#endif
  svctest::RunningCard card("VRN-9641", 0, kCard, kService);
  ASSERT_TRUE(card.running());
  const rlimit limit{32, 32};
  ASSERT_EQ(::prlimit(card.pid(), RLIMIT_NOFILE, &limit, nullptr), 0) << std::strerror(errno);
  constexpr int kClients = 40;
  std::vector<std::unique_ptr<svctest::ClientProcess>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<svctest::ClientProcess>("e2e_devopen_holder"));
    ASSERT_TRUE(clients.back()->ok());
  }
  char open_line[32];
  std::snprintf(open_line, sizeof open_line, "open %08x", kCard);
  const std::string taken = "open 00000000";
  char refused_text[32];
  std::snprintf(refused_text, sizeof refused_text, "open %08x", MVX_ERR_FAILED_CREATE_FILE);
  const std::string refused = refused_text;
  std::vector<int> held, turned_away;
  for (int i = 0; i < kClients; ++i) {
    clients[i]->Send(open_line);
    // Nobody lets go meanwhile: an answer that does not come is a client
    // left waiting for a descriptor.
    const std::string answer = clients[i]->Line();
    ASSERT_TRUE(answer == taken || answer == refused) << "client " << i << " answered \"" << answer << "\"";
    (answer == taken ? held : turned_away).push_back(i);
  }
  ASSERT_FALSE(held.empty());
  ASSERT_FALSE(turned_away.empty()) << "the service never ran out of descriptors";
  EXPECT_LT(held.size(), 32u);
  // Every answer came while every holder still held its device. Now one
  // lets go.
  const int letting_go = held.front();
  clients[letting_go]->Send("close");
  EXPECT_EQ(clients[letting_go]->Line(), "close 00000000");
  const int retry = turned_away.front();
  EXPECT_TRUE(svctest::WaitFor([&] {
    clients[retry]->Send(open_line);
    return clients[retry]->Line() == taken;
  }, 30000)) << "the service takes no client again\n" << card.Output();
  clients.clear();  // each closes its device and ends
  const int status = card.Stop();
  ASSERT_TRUE(WIFEXITED(status)) << card.Output();
  EXPECT_EQ(WEXITSTATUS(status), 0) << card.Output();
}

TEST_F(DevOpenE2E, AvailableDevicesListTheRunningCard) {
  svctest::RunningCard card("VRN-9641", 0, kCard, kService);
  ASSERT_TRUE(card.running());
  DeviceListEntry list[8];
  std::uint32_t count = 0;
  MvxErrorCode listed = MVX_SUCCESS;
  // The listing leaves out a device whose open fails, and a first open can
  // answer firmware-down on a loaded machine (see OpenRunningCard): the
  // listing is asked again until it shows the card.
  svctest::WaitFor([&] {
    std::memset(list, 0xFF, sizeof list);
    count = 0;
    listed = Mvx_GetAvailableDevs(list, 8, &count);
    return listed != MVX_SUCCESS || count != 0;
  });
  EXPECT_EQ(listed, MVX_SUCCESS);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(list[0].device_number, kCard);
  EXPECT_STREQ(list[0].name, "Tessa_VRN-9641 (M0)");
  EXPECT_EQ(list[1].device_number, 0u);  // the end entry
}

}  // namespace
