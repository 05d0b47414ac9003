// The card's pipe server across processes: several clients at once, the
// end of a connection, and frames that are short, oversized or random.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mvx/error_codes.h"
#include "mvx/states.h"
#include "simcard/protocol/control_codes.h"
#include "tests/e2e/service_root.h"
#include "tests/e2e/service_support.h"

namespace {

using platform::IpcStatus;
using svctest::RunningCard;

constexpr std::uint32_t kCard = 0xA8002000u;

// Axis requests of a client, as the driver library frames them.
svctest::Reply AxisRequest(platform::MessagePipe& pipe, std::uint32_t code, std::uint32_t size, std::uint16_t axis) {
  std::vector<std::uint8_t> payload(size, 0);
  std::memcpy(payload.data(), &kCard, 4);
  std::memcpy(payload.data() + 4, &axis, 2);
  return svctest::Transact(pipe, size, code, payload);
}
std::uint32_t AxOpen(platform::MessagePipe& pipe, std::uint16_t axis) {
  svctest::Reply r = AxisRequest(pipe, simcard::IOCTL_AX_OPEN, 32, axis);
  return r.status == IpcStatus::kOk && r.data.size() == 32 ? svctest::U32(r.data, 24) : 0xFFFFFFFFu;
}
std::uint32_t AxClose(platform::MessagePipe& pipe, std::uint16_t axis) {
  svctest::Reply r = AxisRequest(pipe, simcard::IOCTL_AX_CLOSE, 12, axis);
  return r.status == IpcStatus::kOk && r.data.size() == 12 ? svctest::U32(r.data, 8) : 0xFFFFFFFFu;
}
// The published state of the axis (1 ready, 0 disabled), or -1 when the
// request failed.
int AxState(platform::MessagePipe& pipe, std::uint16_t axis) {
  svctest::Reply r = AxisRequest(pipe, simcard::IOCTL_AX_GET_STATE, 12, axis);
  if (r.status != IpcStatus::kOk || r.data.size() != 12 || svctest::U32(r.data, 8) != 0) return -1;
  std::uint16_t state = 0;
  std::memcpy(&state, r.data.data() + 6, 2);
  return state;
}

// A client in a process of its own that connects, runs `hold` on its pipe
// and then waits to be killed. Answers the child's pid once the child has
// said whether `hold` succeeded (in *held); -1 when no child could be made.
pid_t ForkHoldingClient(const std::function<bool(platform::MessagePipe&)>& hold, bool* held) {
  *held = false;
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    auto pipe = platform::MessagePipe::Connect(svctest::PipeName(kCard));
    char c = pipe && hold(*pipe) ? '1' : '0';
    ssize_t n = ::write(ready[1], &c, 1);
    (void)n;
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  if (child > 0 && ::read(ready[0], &c, 1) == 1) *held = c == '1';
  ::close(ready[0]);
  return child;
}

class PipeServer : public ::testing::Test {
 protected:
  void SetUp() override {
    card_ = std::make_unique<RunningCard>("VRN-9661", 2, kCard, "KrvTessaSvcVRN9661M(2)");
    ASSERT_TRUE(card_->running());
  }
  void TearDown() override {
    if (card_) {
      int status = card_->Stop();
      EXPECT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
  }
  // A client with the device open, as the driver library keeps one, on a
  // card whose firmware runs. The service reports running before the
  // firmware's start-up cycles have passed (a command posted before them is
  // cleared with the card memory), and until then the open answers the
  // firmware down; so does a loaded machine's missed cycle. Either is asked
  // again, as the driver library's users do.
  std::unique_ptr<platform::MessagePipe> OpenClient() {
    auto pipe = svctest::Connect(kCard);
    if (!pipe) return nullptr;
    bool up = false;
    svctest::WaitFor([&] {
      svctest::Reply r = svctest::DevOpen(*pipe, kCard);
      if (!ServedInFull(r)) return true;  // ends the wait; not up
      up = svctest::U32(r.data, 0x40) == 0;
      return up;
    });
    return up ? std::move(pipe) : nullptr;
  }
  static bool ServedInFull(const svctest::Reply& r) {
    return r.status == IpcStatus::kOk && r.data.size() == 72 && svctest::U32(r.data, 0x30) == 0xA8u;
  }
  // Served in full. The status may also say the firmware missed a cycle in
  // the 10 ms of the check, which a loaded machine can cause.
  static bool Alive(platform::MessagePipe& pipe) {
    svctest::Reply r = svctest::DevOpen(pipe, kCard);
    std::uint32_t status = svctest::U32(r.data, 0x40);
    return ServedInFull(r) && (status == 0 || status == MVX_ERR_FIRMWARE_DOWN);
  }

  svctest::ServiceRoot root_;  // before the card, which works under it
  std::unique_ptr<RunningCard> card_;
};

TEST_F(PipeServer, SeveralClientsAtOnceEachEndWithTheirLastClose) {
  constexpr int kClients = 8;
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&] {
      auto pipe = svctest::Connect(kCard);
      if (!pipe) return;
      // Two opens need two closes.
      if (!Alive(*pipe) || !Alive(*pipe)) return;
      svctest::Reply c1 = svctest::DevClose(*pipe);
      if (c1.status != IpcStatus::kOk || !c1.data.empty()) return;
      if (!Alive(*pipe)) return;  // still served after the first close
      for (int k = 0; k < 2; ++k) {
        svctest::Reply c = svctest::DevClose(*pipe);
        if (c.status != IpcStatus::kOk || !c.data.empty()) return;
      }
      // The last close ended the connection.
      if (svctest::DevOpen(*pipe, kCard).status == IpcStatus::kOk) return;
      ++ok;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), kClients);
  EXPECT_TRUE(svctest::WaitFor([] { return svctest::CountEvents("io thread end") >= kClients; }));
  EXPECT_EQ(svctest::CountEvents("ulDevOpenCnt==0"), kClients);
  EXPECT_EQ(svctest::CountEvents("pApContext is not null"), kClients);
}

TEST_F(PipeServer, AClientThatLeavesOrDiesIsReleasedAndOthersGoOn) {
  auto steady = OpenClient();
  ASSERT_NE(steady, nullptr);

  // Connects and goes without a request.
  {
    auto quiet = svctest::Connect(kCard);
    ASSERT_NE(quiet, nullptr);
  }
  ASSERT_TRUE(svctest::WaitFor([] { return svctest::CountEvents("io thread end") >= 1; }));
  EXPECT_GE(svctest::CountEvents("ReadFile failed"), 1);

  // A process that holds the device open and is killed.
  bool opened = false;
  pid_t child = ForkHoldingClient(
      [](platform::MessagePipe& pipe) { return svctest::DevOpen(pipe, kCard).data.size() == 72; }, &opened);
  ASSERT_GT(child, 0);
  EXPECT_TRUE(opened);
  ::kill(child, SIGKILL);
  svctest::WaitChild(child);
  EXPECT_TRUE(svctest::WaitFor([] { return svctest::CountEvents("io thread end") >= 2; }));
  EXPECT_TRUE(Alive(*steady));
  auto later = OpenClient();
  EXPECT_NE(later, nullptr);
}

// A client process that dies holding axes open has its opens given back: an
// axis only it held is closed in the firmware, one that another client also
// holds stays open until that client closes it too.
TEST_F(PipeServer, AKilledClientsAxisOpensAreUndone) {
  auto steady = OpenClient();
  ASSERT_NE(steady, nullptr);
  ASSERT_EQ(AxOpen(*steady, 1), 0u);

  bool opened = false;
  pid_t child = ForkHoldingClient(
      [](platform::MessagePipe& pipe) {
        return svctest::DevOpen(pipe, kCard).data.size() == 72 && AxOpen(pipe, 1) == 0 && AxOpen(pipe, 2) == 0 &&
               AxOpen(pipe, 2) == 0;
      },
      &opened);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(opened);
  EXPECT_EQ(AxState(*steady, 1), MVX_AX_STATE_READY);
  EXPECT_EQ(AxState(*steady, 2), MVX_AX_STATE_READY);

  ::kill(child, SIGKILL);
  svctest::WaitChild(child);
  // Axis 2 was opened twice by the dead client alone: closed once for both.
  EXPECT_TRUE(svctest::WaitFor([&] { return AxState(*steady, 2) == MVX_AX_STATE_DISABLED; }));
  EXPECT_EQ(AxState(*steady, 1), MVX_AX_STATE_READY);
  // The steady client's own open of axis 1 is the last one now.
  EXPECT_EQ(AxClose(*steady, 1), 0u);
  EXPECT_EQ(AxState(*steady, 1), MVX_AX_STATE_DISABLED);
  EXPECT_TRUE(Alive(*steady));
}

TEST_F(PipeServer, ARequestBeforeTheDeviceOpenIsAnsweredThenTheConnectionEnds) {
  auto pipe = svctest::Connect(kCard);
  ASSERT_NE(pipe, nullptr);
  std::vector<std::uint8_t> payload(16);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(0xA0 + i);
  svctest::Reply r = svctest::Transact(*pipe, 16, svctest::kIoctlUnknown, payload);
  ASSERT_EQ(r.status, IpcStatus::kOk);
  EXPECT_EQ(r.data, payload);  // an unknown code is echoed
  EXPECT_NE(svctest::DevOpen(*pipe, kCard).status, IpcStatus::kOk);
  EXPECT_TRUE(svctest::WaitFor([&] { return card_->Output().find("Unknown IoControlCode 0x9C412418\n") != std::string::npos; }));
}

// A request reaches its handler exactly as sent, zero tail and all, over
// whatever the connection's last reply left in the buffer: requests whose
// non-zero bytes end before, at and after the last reply's, each echoed
// back whole (an unknown code's reply is its request).
TEST_F(PipeServer, EachRequestReachesItsHandlerExactlyOverTheLastReply) {
  auto pipe = OpenClient();
  ASSERT_NE(pipe, nullptr);
  const std::size_t prefixes[] = {2000, 100, 50, 50, 1999, 0, 8, 1500, 7, 2000, 1};
  for (std::size_t k = 0; k < std::size(prefixes); ++k) {
    std::vector<std::uint8_t> payload(2000, 0);
    for (std::size_t i = 0; i < prefixes[k]; ++i) payload[i] = static_cast<std::uint8_t>(0x80 | (i + k));
    svctest::Reply r = svctest::Transact(*pipe, 2000, svctest::kIoctlUnknown, payload);
    ASSERT_EQ(r.status, IpcStatus::kOk) << k;
    EXPECT_TRUE(r.data == payload) << "request " << k << ", " << prefixes[k] << " non-zero bytes";
  }
  EXPECT_TRUE(Alive(*pipe));
}

TEST_F(PipeServer, MalformedFramesEndOnlyTheirOwnConnection) {
  auto steady = OpenClient();
  ASSERT_NE(steady, nullptr);

  // Frames shorter than their header.
  for (std::size_t len = 0; len < 8; ++len) {
    auto pipe = svctest::Connect(kCard);
    ASSERT_NE(pipe, nullptr);
    std::vector<std::uint8_t> frame(len, 0x11);
    std::vector<std::uint8_t> reply(64);
    std::size_t got = 0;
    EXPECT_NE(pipe->Transact(frame.data(), frame.size(), reply.data(), reply.size(), &got), IpcStatus::kOk) << len;
  }
  // Replies larger than the service's buffer.
  for (std::uint32_t out : {0xFFFFFFFFu, 1223369u, 0x80000000u}) {
    auto pipe = OpenClient();
    ASSERT_NE(pipe, nullptr);
    EXPECT_NE(svctest::Transact(*pipe, out, svctest::kIoctlDevOpen, std::vector<std::uint8_t>(72)).status,
              IpcStatus::kOk)
        << out;
  }
  // The largest reply the buffer holds is written in full.
  {
    auto pipe = OpenClient();
    ASSERT_NE(pipe, nullptr);
    svctest::Reply r = svctest::Transact(*pipe, 1223368u, svctest::kIoctlUnknown, {1, 2, 3, 4}, 1223376u);
    ASSERT_EQ(r.status, IpcStatus::kOk);
    ASSERT_EQ(r.data.size(), 1223368u);
    EXPECT_EQ(r.data[0], 1);
    EXPECT_EQ(r.data[3], 4);
    EXPECT_TRUE(Alive(*pipe));
  }
  // A device open whose reply is too small for its record: the status says
  // so where the reply holds it, and nothing is opened.
  {
    auto pipe = svctest::Connect(kCard);
    ASSERT_NE(pipe, nullptr);
    svctest::Reply r = svctest::Transact(*pipe, 68, svctest::kIoctlDevOpen, std::vector<std::uint8_t>(72, 0));
    ASSERT_EQ(r.status, IpcStatus::kOk);
    ASSERT_EQ(r.data.size(), 68u);
    EXPECT_EQ(svctest::U32(r.data, 0x40), MVX_ERR_INVALID_INPUT_PARAM);
    EXPECT_EQ(svctest::U32(r.data, 0x30), 0u);
    EXPECT_NE(svctest::DevOpen(*pipe, kCard).status, IpcStatus::kOk);  // the open was not counted
  }
  EXPECT_TRUE(Alive(*steady));
}

// Random frames, bounded in count and time, from several connections while
// a well-behaved client keeps working. Every reply that comes has exactly
// the announced size; the service never stops serving.
TEST_F(PipeServer, FuzzWithRandomFrames) {
  auto steady = OpenClient();
  ASSERT_NE(steady, nullptr);
  std::atomic<bool> done{false};
  std::atomic<int> steady_failures{0};
  std::thread watcher([&] {
    while (!done) {
      if (!Alive(*steady)) ++steady_failures;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  std::mt19937 rng(20261215u);
  const std::uint32_t codes[] = {svctest::kIoctlDevOpen, svctest::kIoctlDevClose, svctest::kIoctlUnknown,
                                 0x9C412404u + 4u, 0x9C412800u, 0u, 0xFFFFFFFFu};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  int frames = 0, size_mismatches = 0, connections = 0;
  std::unique_ptr<platform::MessagePipe> pipe;
  while (frames < 600 && std::chrono::steady_clock::now() < deadline) {
    if (!pipe) {
      pipe = svctest::Connect(kCard);
      ASSERT_NE(pipe, nullptr);
      ++connections;
    }
    std::size_t len = rng() % 4 == 0 ? rng() % 8 : 8 + rng() % 600;
    std::vector<std::uint8_t> frame(len);
    for (auto& b : frame) b = static_cast<std::uint8_t>(rng());
    std::uint32_t out = 0;
    if (len >= 8) {
      std::uint32_t pick = rng() % 10;
      out = pick < 7 ? rng() % 700 : (pick < 9 ? 72 : rng());
      std::uint32_t code = rng() % 3 == 0 ? static_cast<std::uint32_t>(rng()) : codes[rng() % std::size(codes)];
      std::memcpy(frame.data(), &out, 4);
      std::memcpy(frame.data() + 4, &code, 4);
    }
    std::vector<std::uint8_t> reply(4096);
    std::size_t got = 0;
    IpcStatus s = pipe->Transact(frame.data(), frame.size(), reply.data(), reply.size(), &got);
    ++frames;
    if (s == IpcStatus::kOk && got != out) ++size_mismatches;
    if (s != IpcStatus::kOk) pipe.reset();  // the service ended this connection
  }
  done = true;
  watcher.join();
  EXPECT_GT(frames, 100);
  EXPECT_GT(connections, 1);
  EXPECT_EQ(size_mismatches, 0);
  EXPECT_EQ(steady_failures.load(), 0);
  EXPECT_TRUE(Alive(*steady));
  platform::ServiceStatus st;
  ASSERT_EQ(platform::QueryServiceStatus(card_->service(), &st), 0);
  EXPECT_EQ(st.state, platform::ServiceState::kRunning);
}

}  // namespace
