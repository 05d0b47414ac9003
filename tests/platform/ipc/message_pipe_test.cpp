// Message pipes over real sockets: names, boundaries, sizes, sharing one
// handle between threads, servers that go away, and peers without access.
#include "platform/ipc/message_pipe.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/root.h"
#include "tests/platform/ipc/child_process.h"
#include "tests/support/temp_root.h"
#include "tests/support/wait.h"

namespace {

using platform::IpcError;
using platform::IpcStatus;
using platform::MessagePipe;
using platform::PipeConnection;
using platform::PipeListener;

constexpr const char* kName = "\\\\.\\pipe\\Test\\pipe";

// A server thread that answers every message with what a reply function
// makes of it, one connection after another, until stopped.
class EchoServer {
 public:
  using ReplyFn = std::function<std::vector<char>(const std::vector<char>&)>;
  explicit EchoServer(ReplyFn reply = nullptr, std::size_t buffer = platform::kPipeMaxMessage)
      : reply_(std::move(reply)), buffer_(buffer) {
    listener_ = PipeListener::Create(kName);
    if (listener_) thread_ = std::thread([this] { Run(); });
  }
  ~EchoServer() {
    if (!listener_) return;
    {
      std::lock_guard<std::mutex> l(mutex_);
      stopping_ = true;
      if (current_) current_->Shutdown();
    }
    listener_->Shutdown();
    thread_.join();
  }
  bool ok() const { return listener_ != nullptr; }
  PipeListener& listener() { return *listener_; }
  std::vector<std::size_t> received_sizes() {
    std::lock_guard<std::mutex> l(mutex_);
    return sizes_;
  }
  std::vector<IpcStatus> receive_failures() {
    std::lock_guard<std::mutex> l(mutex_);
    return failures_;
  }

 private:
  void Run() {
    std::vector<char> buffer(buffer_);
    while (auto conn = listener_->Accept()) {
      {
        std::lock_guard<std::mutex> l(mutex_);
        if (stopping_) break;
        current_ = conn.get();
      }
      for (;;) {
        std::size_t size = 0;
        IpcStatus st = conn->Receive(buffer.data(), buffer.size(), &size);
        if (st == IpcStatus::kTooLarge) {
          std::lock_guard<std::mutex> l(mutex_);
          failures_.push_back(st);
          continue;  // the message was consumed; the connection goes on
        }
        if (st != IpcStatus::kOk) break;
        std::vector<char> message(buffer.begin(), buffer.begin() + static_cast<long>(size));
        {
          std::lock_guard<std::mutex> l(mutex_);
          sizes_.push_back(size);
        }
        std::vector<char> reply = reply_ ? reply_(message) : message;
        if (conn->Send(reply.data(), reply.size()) != IpcStatus::kOk) break;
      }
      std::lock_guard<std::mutex> l(mutex_);
      current_ = nullptr;
    }
  }

  ReplyFn reply_;
  std::size_t buffer_;
  std::unique_ptr<PipeListener> listener_;
  std::thread thread_;
  std::mutex mutex_;
  PipeConnection* current_ = nullptr;
  bool stopping_ = false;
  std::vector<std::size_t> sizes_;
  std::vector<IpcStatus> failures_;
};

std::vector<char> Pattern(std::size_t size, unsigned seed) {
  std::vector<char> v(size);
  for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<char>((i * 131 + seed) & 0xFF);
  return v;
}

TEST(PipeName, MapsToSocketUnderRootAndRefusesEscapes) {
  mvxtest::TempRoot root;
  auto pipes = platform::Root() / "pipes";
  struct Case {
    const char* name;
    const char* path;  // nullptr: refused
  } cases[] = {
      {"\\\\.\\pipe\\KrvTessa\\0xa7000000", "KrvTessa/0xa7000000"},
      {"\\\\.\\PIPE\\one", "one"},
      {"A\\B", "A/B"},
      {"\\\\.\\pipe\\", nullptr},
      {"\\\\.\\pipe\\..\\etc", nullptr},
      {"\\\\.\\pipe\\a\\.\\b", nullptr},
      {"\\\\.\\pipe\\a\\\\b", nullptr},
      {"\\\\.\\pipe\\a/b", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    IpcError err;
    auto path = platform::PipeSocketPath(c.name, &err);
    if (c.path == nullptr) {
      EXPECT_FALSE(path) << c.name;
      EXPECT_EQ(err.status, IpcStatus::kBadName) << c.name;
    } else {
      ASSERT_TRUE(path) << c.name;
      EXPECT_EQ(*path, pipes / c.path) << c.name;
    }
  }
}

TEST(MessagePipe, ConnectWithoutServerFailsAtOnce) {
  mvxtest::TempRoot root;
  IpcError err;
  EXPECT_FALSE(MessagePipe::Connect(kName, &err));
  EXPECT_EQ(err.status, IpcStatus::kNoServer);
}

TEST(MessagePipe, SocketAndDirectoriesAreGroupOnly) {
  mvxtest::TempRoot root;
  auto listener = PipeListener::Create(kName);
  ASSERT_TRUE(listener);
  struct stat st{};
  ASSERT_EQ(stat(listener->socket_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  ASSERT_EQ(stat(listener->socket_path().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0770u);
  ASSERT_EQ(stat((platform::Root() / "pipes").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0770u);
}

TEST(MessagePipe, MessageBoundariesAreKeptBothWays) {
  mvxtest::TempRoot root;
  // The reply to a message of n bytes has n + 1 bytes.
  EchoServer server([](const std::vector<char>& m) {
    std::vector<char> r(m);
    r.push_back('!');
    return r;
  });
  ASSERT_TRUE(server.ok());
  // An empty first message meets a connection with no storage yet.
  const std::vector<std::size_t> sizes = {0, 1, 7, 8, 0, 4096, 65536, 3};
  pid_t client = ipctest::Fork([&] {
    auto pipe = MessagePipe::Connect(kName);
    if (!pipe) return 2;
    std::vector<char> reply(70000);
    for (std::size_t size : sizes) {
      std::vector<char> request = Pattern(size, static_cast<unsigned>(size));
      std::size_t got = 0;
      if (pipe->Transact(request.data(), request.size(), reply.data(), reply.size(), &got) !=
          IpcStatus::kOk)
        return 3;
      // An empty request has no data pointer, which memcmp must not be given.
      if (got != size + 1 || (size != 0 && std::memcmp(reply.data(), request.data(), size) != 0)) return 4;
    }
    return 0;
  });
  EXPECT_EQ(ipctest::WaitExit(client), 0);
  EXPECT_EQ(server.received_sizes(), sizes);
}

TEST(MessagePipe, EmptyReplyIsAReplyAndServerEndIsNot) {
  mvxtest::TempRoot root;
  auto listener = PipeListener::Create(kName);
  ASSERT_TRUE(listener);
  std::thread serve([&] {
    auto conn = listener->Accept();
    char buf[64];
    std::size_t n;
    if (conn && conn->Receive(buf, sizeof buf, &n) == IpcStatus::kOk) conn->Send(buf, 0);
  });
  auto pipe = MessagePipe::Connect(kName);
  ASSERT_TRUE(pipe);
  char request[8] = {0};
  char reply[8];
  std::size_t got = 99;
  // No reply storage at all, as a caller expecting an empty reply passes.
  EXPECT_EQ(pipe->Transact(request, sizeof request, nullptr, 0, &got), IpcStatus::kOk);
  EXPECT_EQ(got, 0u);
  serve.join();  // the server has closed its end
  IpcError err;
  EXPECT_EQ(pipe->Transact(request, sizeof request, reply, sizeof reply, &got, &err),
            IpcStatus::kClosed);
}

TEST(MessagePipe, LargestMessageArrivesWholeBothWays) {
  mvxtest::TempRoot root;
  // The reply carries the same bytes back, reversed.
  EchoServer server([](const std::vector<char>& m) { return std::vector<char>(m.rbegin(), m.rend()); });
  ASSERT_TRUE(server.ok());
  auto pipe = MessagePipe::Connect(kName);
  ASSERT_TRUE(pipe);
  std::vector<char> request = Pattern(platform::kPipeMaxMessage, 5);
  std::vector<char> reply(platform::kPipeMaxMessage);
  std::size_t got = 0;
  IpcError err;
  IpcStatus st = pipe->Transact(request.data(), request.size(), reply.data(), reply.size(), &got, &err);
  if (st == IpcStatus::kTooLarge && err.sys_errno == EMSGSIZE)
    GTEST_SKIP() << "this system's socket buffer limit is too low: " << err.message();
  ASSERT_EQ(st, IpcStatus::kOk) << err.message();
  ASSERT_EQ(got, request.size());
  EXPECT_TRUE(std::equal(request.begin(), request.end(), reply.rbegin()));
}

TEST(MessagePipe, OversizeMessagesFailClearlyAndLeaveThePipeUsable) {
  mvxtest::TempRoot root;
  // The server's buffer holds 100 bytes; it answers "big" messages with 200.
  EchoServer server(
      [](const std::vector<char>& m) {
        return m.size() == 3 && std::memcmp(m.data(), "big", 3) == 0 ? std::vector<char>(200, 'x') : m;
      },
      100);
  ASSERT_TRUE(server.ok());
  auto pipe = MessagePipe::Connect(kName);
  ASSERT_TRUE(pipe);
  std::vector<char> reply(150);
  std::size_t got = 0;
  IpcError err;

  // Above the pipe maximum: refused before anything is sent.
  std::vector<char> huge(platform::kPipeMaxMessage + 1, 'h');
  EXPECT_EQ(pipe->Transact(huge.data(), huge.size(), reply.data(), reply.size(), &got, &err),
            IpcStatus::kTooLarge);
  EXPECT_NE(err.detail.find("1223376"), std::string::npos) << err.detail;

  // A reply longer than the client's buffer is a failure, never cut short...
  EXPECT_EQ(pipe->Transact("big", 3, reply.data(), reply.size(), &got, &err), IpcStatus::kTooLarge);
  EXPECT_NE(err.detail.find("200 bytes"), std::string::npos) << err.detail;
  // ...and the next transaction gets its own reply.
  EXPECT_EQ(pipe->Transact("next", 4, reply.data(), reply.size(), &got), IpcStatus::kOk);
  EXPECT_EQ(std::string(reply.data(), got), "next");

  // A message longer than the server's buffer fails the server's read only.
  std::vector<char> over(101, 'o');
  std::thread sender([&] {
    // No reply comes for the refused message; the one after it is answered.
    pipe->Transact(over.data(), over.size(), reply.data(), reply.size(), &got);
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server.receive_failures().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(server.receive_failures().size(), 1u);
  pipe->Close();
  sender.join();
}

TEST(MessagePipe, EightThreadsOnOneHandleEachGetTheirOwnReplies) {
  mvxtest::TempRoot root;
  EchoServer server;
  ASSERT_TRUE(server.ok());
  auto pipe = MessagePipe::Connect(kName);
  ASSERT_TRUE(pipe);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::vector<char> reply(4096);
      for (unsigned i = 0; i < 400; ++i) {
        std::vector<char> request = Pattern(16 + (i * 37 + t * 11) % 3000, t * 1000 + i);
        std::memcpy(request.data(), &t, sizeof t);
        std::memcpy(request.data() + 4, &i, sizeof i);
        std::size_t got = 0;
        if (pipe->Transact(request.data(), request.size(), reply.data(), reply.size(), &got) !=
                IpcStatus::kOk ||
            got != request.size() || std::memcmp(reply.data(), request.data(), got) != 0)
          ++mismatches;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(MessagePipe, ServerThatGoesAwayFailsTheNextTransactionAtOnce) {
  mvxtest::TempRoot root;
  ipctest::ReadyLine ready;
  pid_t server = ipctest::Fork([&] {
    auto listener = PipeListener::Create(kName);
    if (!listener) return 2;
    ready.Signal();
    auto conn = listener->Accept();
    char buf[256];
    std::size_t n;
    while (conn && conn->Receive(buf, sizeof buf, &n) == IpcStatus::kOk) conn->Send(buf, n);
    return 0;
  });
  ASSERT_TRUE(ready.WaitFor());
  auto pipe = MessagePipe::Connect(kName);
  ASSERT_TRUE(pipe);
  char reply[16];
  std::size_t got = 0;
  ASSERT_EQ(pipe->Transact("ping", 4, reply, sizeof reply, &got), IpcStatus::kOk);
  ipctest::KillAndReap(server);
  EXPECT_TRUE(pipe->is_open());  // nothing has noticed yet
  IpcError err;
  EXPECT_EQ(pipe->Transact("ping", 4, reply, sizeof reply, &got, &err), IpcStatus::kClosed);
  // The broken connection is ended by the failure that found it.
  EXPECT_FALSE(pipe->is_open());
  EXPECT_EQ(pipe->Transact("ping", 4, reply, sizeof reply, &got), IpcStatus::kClosed);
  // Its socket file is left behind; connecting still fails at once, and a
  // new server replaces the stale file.
  EXPECT_FALSE(MessagePipe::Connect(kName, &err));
  EXPECT_EQ(err.status, IpcStatus::kNoServer);
  EchoServer replacement;
  EXPECT_TRUE(replacement.ok());
  EXPECT_TRUE(MessagePipe::Connect(kName));
  // The same handle opened again talks to the new server.
  ASSERT_EQ(pipe->Open(kName), IpcStatus::kOk);
  ASSERT_EQ(pipe->Transact("pong", 4, reply, sizeof reply, &got), IpcStatus::kOk);
  EXPECT_EQ(std::string(reply, got), "pong");
}

TEST(MessagePipe, SecondServerOnTheSameNameIsRefused) {
  mvxtest::TempRoot root;
  EchoServer first;
  ASSERT_TRUE(first.ok());
  IpcError err;
  EXPECT_FALSE(PipeListener::Create(kName, &err));
  EXPECT_EQ(err.status, IpcStatus::kExists);
}

TEST(MessagePipe, CloseWakesABlockedTransaction) {
  mvxtest::TempRoot root;
  auto listener = PipeListener::Create(kName);
  ASSERT_TRUE(listener);
  std::unique_ptr<PipeConnection> held;
  std::thread accept([&] { held = listener->Accept(); });  // accepts, never answers
  auto pipe = MessagePipe::Connect(kName);
  ASSERT_TRUE(pipe);
  accept.join();
  std::atomic<int> result{-1};
  std::thread blocked([&] {
    char reply[8];
    std::size_t got;
    result = static_cast<int>(pipe->Transact("x", 1, reply, sizeof reply, &got));
  });
  // Wait until the request has reached the server, so the thread is in its receive.
  char buf[8];
  std::size_t n = 0;
  ASSERT_EQ(held->Receive(buf, sizeof buf, &n), IpcStatus::kOk);
  pipe->Close();
  blocked.join();
  EXPECT_EQ(result.load(), static_cast<int>(IpcStatus::kClosed));
}

// A server holds at most 255 connections at once: the next client is let go
// at once, and a connection that ends makes room for a new one (the count
// goes down again, so a server that lives long never locks clients out).
TEST(PipeListener, HoldsAtMostItsMaximumOfConnectionsAtOnce) {
  mvxtest::TempRoot root;
  auto listener = PipeListener::Create(kName);
  ASSERT_TRUE(listener);
  std::mutex mutex;
  std::vector<std::unique_ptr<PipeConnection>> held;
  std::thread acceptor([&] {
    while (auto conn = listener->Accept()) {
      std::lock_guard<std::mutex> l(mutex);
      held.push_back(std::move(conn));
    }
  });
  auto held_count = [&] {
    std::lock_guard<std::mutex> l(mutex);
    return held.size();
  };
  auto wait_until = [](const std::function<bool()>& done) { return mvxtest::WaitUntil(done, std::chrono::seconds(20)); };

  std::vector<std::unique_ptr<MessagePipe>> clients;
  for (std::size_t i = 0; i < platform::kPipeMaxInstances; ++i) {
    clients.push_back(MessagePipe::Connect(kName));
    ASSERT_TRUE(clients.back()) << i;
  }
  ASSERT_TRUE(wait_until([&] { return held_count() == platform::kPipeMaxInstances; }));
  EXPECT_EQ(listener->live_connections(), platform::kPipeMaxInstances);

  // One more: refused at its connect, which fails at once.
  IpcError err;
  EXPECT_FALSE(MessagePipe::Connect(kName, &err));
  EXPECT_EQ(err.status, IpcStatus::kBusy) << err.message();
  EXPECT_EQ(listener->refused_busy(), 1u);
  EXPECT_EQ(held_count(), platform::kPipeMaxInstances);
  char reply[8];
  std::size_t got = 0;

  // A connection that ends makes room: the next client is accepted and served.
  {
    std::lock_guard<std::mutex> l(mutex);
    held.erase(held.begin());
  }
  EXPECT_EQ(listener->live_connections(), platform::kPipeMaxInstances - 1);
  auto next = MessagePipe::Connect(kName);
  ASSERT_TRUE(next);
  ASSERT_TRUE(wait_until([&] { return held_count() == platform::kPipeMaxInstances; }));
  std::thread serve([&] {
    PipeConnection* newest;
    {
      std::lock_guard<std::mutex> l(mutex);
      newest = held.back().get();
    }
    char buf[8];
    std::size_t n = 0;
    if (newest->Receive(buf, sizeof buf, &n) == IpcStatus::kOk) newest->Send(buf, n);
  });
  EXPECT_EQ(next->Transact("y", 1, reply, sizeof reply, &got), IpcStatus::kOk);
  EXPECT_EQ(got, 1u);
  serve.join();

  listener->Shutdown();
  acceptor.join();
}

TEST(PipeListener, ShutdownWakesABlockedAccept) {
  mvxtest::TempRoot root;
  auto listener = PipeListener::Create(kName);
  ASSERT_TRUE(listener);
  IpcError err;
  std::thread waiter([&] { EXPECT_FALSE(listener->Accept(&err)); });
  listener->Shutdown();
  waiter.join();
  EXPECT_EQ(err.status, IpcStatus::kClosed);
}

// A server that takes a connect and only then finds it cannot serve it
// refuses it: the client's connect fails at once (kBusy), as when there is
// no room, and a connection taken afterwards works as ever.
TEST(PipeListener, AConnectionTheServerCannotServeFailsTheConnectAndATakenOneWorks) {
  mvxtest::TempRoot root;
  auto listener = PipeListener::Create(kName);
  ASSERT_TRUE(listener);
  std::thread server([&] {
    auto refused = listener->AcceptUntaken();
    ASSERT_TRUE(refused);
    refused->Refuse();
    auto taken = listener->AcceptUntaken();
    ASSERT_TRUE(taken);
    ASSERT_TRUE(taken->Take());
    char buf[16];
    std::size_t n = 0;
    ASSERT_EQ(taken->Receive(buf, sizeof buf, &n), IpcStatus::kOk);
    EXPECT_EQ(taken->Send(buf, n), IpcStatus::kOk);
  });
  IpcError err;
  EXPECT_FALSE(MessagePipe::Connect(kName, &err));
  EXPECT_EQ(err.status, IpcStatus::kBusy);
  EXPECT_NE(err.detail.find("cannot serve"), std::string::npos) << err.detail;
  auto pipe = MessagePipe::Connect(kName, &err);
  ASSERT_TRUE(pipe) << err.detail;
  char reply[16] = {};
  std::size_t got = 0;
  EXPECT_EQ(pipe->Transact("ping", 4, reply, sizeof reply, &got), IpcStatus::kOk);
  EXPECT_EQ(std::string(reply, got), "ping");
  server.join();
}

// Runs body as user and group 65534 (nobody) in a child process.
std::optional<int> AsNobody(const std::function<int()>& body) {
  pid_t kid = ipctest::Fork([&] {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 80;
    return body();
  });
  return ipctest::WaitExit(kid);
}

TEST(PipeAccess, PeerWithoutAccessIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  mvxtest::TempRoot root;
  chmod(root.path().c_str(), 0755);  // the temporary root itself is 0700
  EchoServer server;
  ASSERT_TRUE(server.ok());
  // The modes refuse another user at connect.
  EXPECT_EQ(AsNobody([] {
              IpcError err;
              return !MessagePipe::Connect(kName, &err) && err.status == IpcStatus::kAccessDenied
                         ? 0
                         : 1;
            }),
            0);
  // With the modes opened up, the server's own credential check still refuses.
  chmod((platform::Root() / "pipes").c_str(), 0777);
  chmod((platform::Root() / "pipes" / "Test").c_str(), 0777);
  chmod(server.listener().socket_path().c_str(), 0666);
  EXPECT_EQ(AsNobody([] {
              IpcError err;
              return !MessagePipe::Connect(kName, &err) && err.status == IpcStatus::kAccessDenied ? 0 : 1;
            }),
            0);
  EXPECT_EQ(server.listener().refused_peers(), 1u);
  // The owner (root) is still served.
  auto pipe = MessagePipe::Connect(kName);
  ASSERT_TRUE(pipe);
  char reply[8];
  std::size_t got;
  EXPECT_EQ(pipe->Transact("hello", 5, reply, sizeof reply, &got), IpcStatus::kOk);
}

}  // namespace

namespace {

TEST(MessagePipe, ClosedObjectFailsAtOnceAndOpensAgain) {
  mvxtest::TempRoot root;
  EchoServer server;
  ASSERT_TRUE(server.ok());
  MessagePipe pipe;
  EXPECT_FALSE(pipe.is_open());
  char reply[8];
  std::size_t got = 0;
  EXPECT_EQ(pipe.Transact("a", 1, reply, sizeof reply, &got), IpcStatus::kClosed);
  ASSERT_EQ(pipe.Open(kName), IpcStatus::kOk);
  EXPECT_EQ(pipe.Transact("b", 1, reply, sizeof reply, &got), IpcStatus::kOk);
  pipe.Close();
  EXPECT_EQ(pipe.Transact("c", 1, reply, sizeof reply, &got), IpcStatus::kClosed);
  ASSERT_EQ(pipe.Open(kName), IpcStatus::kOk);
  EXPECT_EQ(pipe.Transact("d", 1, reply, sizeof reply, &got), IpcStatus::kOk);
  EXPECT_EQ(reply[0], 'd');
  EXPECT_EQ(MessagePipe().Open("\\\\.\\pipe\\Test\\none"), IpcStatus::kNoServer);
}

// Messages travel without their trailing zero bytes and arrive whole: every
// byte and the exact length, zero tails restored over whatever the
// receiving buffer held before. A growing receive buffer grows to the
// largest message it has seen and no further.
TEST(MessagePipe, ZeroTailsArriveRestoredAndAGrowingBufferFollowsTheLargestMessage) {
  mvxtest::TempRoot root;
  auto listener = PipeListener::Create(kName);
  ASSERT_TRUE(listener);
  struct Case {
    std::size_t size;
    std::size_t pattern;  // leading bytes that are not zero; the rest is 0
  };
  const Case cases[] = {
      {0, 0},      {8, 0},     {24, 3},     {536, 20},         {81632, 160}, {81632, 81632},
      {20000, 20000}, {30000, 9000}, {81632, 0}, {platform::kPipeInlineBytes, platform::kPipeInlineBytes},
      {64, 64},
  };
  std::vector<std::size_t> capacities;
  std::thread serve([&] {
    auto conn = listener->Accept();
    if (!conn) return;
    std::vector<std::uint8_t> buffer;
    std::size_t n = 0;
    while (conn->Receive(buffer, &n) == IpcStatus::kOk) {
      capacities.push_back(buffer.size());
      // The reply is the message as received; then the whole buffer is
      // dirtied, for the next receive to restore its zeros over.
      if (conn->Send(buffer.data(), n) != IpcStatus::kOk) break;
      std::fill(buffer.begin(), buffer.end(), std::uint8_t{0xEE});
    }
  });
  auto pipe = MessagePipe::Connect(kName);
  ASSERT_TRUE(pipe);
  std::vector<char> reply(100000, 'r');
  std::size_t largest = 0;
  for (const Case& c : cases) {
    std::vector<char> request(c.size, 0);
    for (std::size_t i = 0; i < c.pattern; ++i) request[i] = static_cast<char>(1 + (i * 131) % 255);
    std::fill(reply.begin(), reply.end(), 'r');
    std::size_t got = 99;
    ASSERT_EQ(pipe->Transact(request.data(), request.size(), reply.data(), reply.size(), &got), IpcStatus::kOk)
        << c.size << " bytes";
    ASSERT_EQ(got, c.size);
    EXPECT_TRUE(std::equal(request.begin(), request.end(), reply.begin())) << c.size << " bytes, " << c.pattern;
    EXPECT_EQ(reply[c.size], 'r') << "nothing is written past the message";
    largest = std::max(largest, c.size);
  }
  pipe.reset();
  serve.join();
  ASSERT_EQ(capacities.size(), std::size(cases));
  EXPECT_EQ(capacities.front(), platform::kPipeInlineBytes);
  EXPECT_EQ(capacities.back(), largest);
  EXPECT_TRUE(std::is_sorted(capacities.begin(), capacities.end()));
}

// A reply received over its own request (one buffer both ways, behind a
// head of its own, as the driver sends its records) arrives as the server
// wrote it, whatever of the request's bytes it keeps, clears or adds to:
// the request's zero tail is trusted only where the reply leaves it zero.
TEST(MessagePipe, AReplyOverItsOwnRequestArrivesExactly) {
  mvxtest::TempRoot root;
  struct Case {
    std::size_t size;             // of the record; the message has a head of 8 more
    std::size_t request_pattern;  // leading non-zero bytes of the request
    std::size_t reply_pattern;    // leading non-zero bytes of the reply
    bool last_word;               // the reply also ends in a non-zero word
  };
  const Case cases[] = {
      {81632, 160, 160, false}, {81632, 160, 8, false}, {81632, 160, 4000, false}, {81632, 160, 160, true},
      {108, 104, 20, false},    {108, 0, 108, false},   {24, 24, 0, false},        {9000, 16, 9000, false},
  };
  const auto reply_of = [](const Case& c) {
    std::vector<char> reply(c.size, 0);
    for (std::size_t i = 0; i < c.reply_pattern; ++i) reply[i] = static_cast<char>(0x40 + i % 61);
    if (c.last_word) std::memset(reply.data() + reply.size() - 4, 0x5A, 4);
    return reply;
  };
  std::atomic<std::size_t> now{0};
  EchoServer server([&](const std::vector<char>&) { return reply_of(cases[now.load()]); });
  ASSERT_TRUE(server.ok());
  auto pipe = MessagePipe::Connect(kName);
  ASSERT_TRUE(pipe);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    now = k;
    const Case& c = cases[k];
    std::vector<char> buffer(c.size, 0);
    for (std::size_t i = 0; i < c.request_pattern; ++i) buffer[i] = static_cast<char>(1 + (i * 131) % 255);
    const char head[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const platform::ConstBuffer parts[2] = {{head, sizeof head}, {buffer.data(), buffer.size()}};
    std::size_t got = 0;
    ASSERT_EQ(pipe->Transact(parts, 2, buffer.data(), buffer.size(), &got), IpcStatus::kOk) << k;
    EXPECT_EQ(got, c.size) << k;
    EXPECT_TRUE(buffer == reply_of(c)) << "case " << k;
  }
}

}  // namespace

namespace {

// The zero tail is cut wherever the message's last non-zero byte lies: at
// every place in and around the blocks that the search tests whole, and in
// a message of a path batch's length. Each message arrives exactly, and
// so does its echo, over a buffer that still holds the one before.
TEST(MessagePipe, AZeroTailIsFoundWhereverTheLastNonZeroByteLies) {
  mvxtest::TempRoot root;
  EchoServer server;
  ASSERT_TRUE(server.ok());
  auto pipe = MessagePipe::Connect(kName);
  ASSERT_TRUE(pipe);
  std::vector<std::pair<std::size_t, std::size_t>> cases;  // size, index of the last non-zero byte
  for (std::size_t last = 0; last < 300; ++last) cases.emplace_back(300, last);
  for (std::size_t last : {0u, 127u, 128u, 129u, 40000u, 81503u, 81504u, 81505u, 81623u, 81631u})
    cases.emplace_back(81632, last);
  std::vector<char> reply(81632);
  for (const auto& [size, last] : cases) {
    // The one non-zero byte: nothing else in its block gives it away.
    std::vector<char> request(size, 0);
    request[last] = 0x7F;
    std::fill(reply.begin(), reply.end(), 'r');
    std::size_t got = 0;
    ASSERT_EQ(pipe->Transact(request.data(), size, reply.data(), reply.size(), &got), IpcStatus::kOk);
    ASSERT_EQ(got, size);
    ASSERT_TRUE(std::equal(request.begin(), request.end(), reply.begin()))
        << size << " bytes, the last non-zero at " << last;
  }
}

// A server that replies in place and tells its next receive which bytes
// the reply left zero (as the card's service does) reads every request
// exactly, whatever the request writes over that tail, keeps of it, or
// needs beyond it; stale bytes past the last reply are never trusted.
TEST(MessagePipe, ARequestOverTheLastReplysZeroTailArrivesExactly) {
  mvxtest::TempRoot root;
  struct Case {
    std::size_t size;             // of the request, and of its reply
    std::size_t request_pattern;  // leading non-zero bytes of the request
    std::size_t reply_pattern;    // leading non-zero bytes of the reply
  };
  const Case cases[] = {
      {81632, 81632, 81632}, {81632, 160, 160}, {81632, 160, 160}, {81632, 4000, 8},  {81632, 8, 8},
      {24, 24, 0},             {81632, 160, 24},  {108, 108, 20},    {9000, 16, 9000}, {81632, 0, 0},
      {81632, 81632, 100},     {64, 64, 64},      {81632, 100, 100},
  };
  const auto bytes_of = [](std::size_t size, std::size_t pattern, unsigned seed) {
    std::vector<std::uint8_t> v(size, 0);
    for (std::size_t i = 0; i < pattern; ++i) v[i] = static_cast<std::uint8_t>(1 + (i * 131 + seed) % 255);
    return v;
  };
  auto listener = PipeListener::Create(kName);
  ASSERT_TRUE(listener);
  std::vector<std::vector<std::uint8_t>> seen;
  std::thread serve([&] {
    auto conn = listener->Accept();
    if (!conn) return;
    std::vector<std::uint8_t> buffer;
    platform::KnownZeros zeros;
    std::size_t n = 0;
    while (seen.size() < std::size(cases) && conn->Receive(buffer, &n, nullptr, zeros) == IpcStatus::kOk) {
      seen.emplace_back(buffer.begin(), buffer.begin() + static_cast<long>(n));
      const Case& c = cases[seen.size() - 1];
      const std::vector<std::uint8_t> reply = bytes_of(c.size, c.reply_pattern, 7);
      std::copy(reply.begin(), reply.end(), buffer.begin());
      std::size_t kept = 0;
      if (conn->Send(buffer.data(), reply.size(), nullptr, &kept) != IpcStatus::kOk) break;
      zeros = {kept, reply.size()};
      std::fill(buffer.begin() + static_cast<long>(reply.size()), buffer.end(), std::uint8_t{0xEE});
    }
  });
  auto pipe = MessagePipe::Connect(kName);
  [&] {
    ASSERT_TRUE(pipe);
    std::vector<std::uint8_t> reply(81632);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
      const Case& c = cases[k];
      const std::vector<std::uint8_t> request = bytes_of(c.size, c.request_pattern, 3);
      std::size_t got = 0;
      ASSERT_EQ(pipe->Transact(request.data(), request.size(), reply.data(), reply.size(), &got), IpcStatus::kOk);
      ASSERT_EQ(got, c.size);
      EXPECT_TRUE(std::equal(reply.begin(), reply.begin() + static_cast<long>(got),
                             bytes_of(c.size, c.reply_pattern, 7).begin()))
          << "reply " << k;
    }
  }();
  // The server sees the end of the connection, or of the listener.
  pipe.reset();
  listener->Shutdown();
  serve.join();
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k)
    EXPECT_TRUE(seen[k] == bytes_of(cases[k].size, cases[k].request_pattern, 3)) << "request " << k;
}

// A server out of descriptors refuses each waiting client at once (its
// connect fails as busy) instead of leaving it queued, and takes clients
// again as soon as a descriptor comes back. (The server starts and ends
// no thread while it is short of descriptors: a sanitizer's runtime needs
// some of its own to check a thread's state.)
TEST(PipeListener, AServerOutOfDescriptorsRefusesAtOnceAndServesAgainWhenOneReturns) {
  mvxtest::TempRoot root;
  ipctest::ReadyLine ready;
  ipctest::ReadyLine released;
  int control[2];
  ASSERT_EQ(::pipe(control), 0);
  pid_t server = ipctest::Fork([&] {
    ::close(control[1]);
    auto listener = PipeListener::Create(kName);
    if (!listener) return 2;
    // Room for a handful of descriptors beyond those open now (the gaps
    // below the highest one filled first).
    int highest = 0;
    for (int fd = 0; fd < 4096; ++fd)
      if (fcntl(fd, F_GETFD) != -1) highest = fd;
    for (;;) {
      const int fill = ::open("/dev/null", O_RDONLY);
      if (fill < 0) return 4;
      if (fill > highest) {
        ::close(fill);
        break;
      }
    }
    const rlimit limit{static_cast<rlim_t>(highest + 6), static_cast<rlim_t>(highest + 6)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 3;
    std::mutex mutex;
    std::deque<std::unique_ptr<PipeConnection>> held;
    std::thread acceptor([&] {
      while (auto conn = listener->Accept()) {
        std::lock_guard<std::mutex> l(mutex);
        held.push_back(std::move(conn));
      }
    });
    ready.Signal();
    // 'r': let the oldest connection go; anything else: stop.
    char c;
    while (::read(control[0], &c, 1) == 1 && c == 'r') {
      {
        std::lock_guard<std::mutex> l(mutex);
        if (!held.empty()) held.pop_front();
      }
      released.Signal();
    }
    {
      std::lock_guard<std::mutex> l(mutex);
      held.clear();
    }
    listener->Shutdown();
    acceptor.join();
    return 0;
  });
  ::close(control[0]);
  ASSERT_TRUE(ready.WaitFor());
  std::vector<std::unique_ptr<MessagePipe>> served;
  IpcError err;
  for (;;) {
    auto pipe = MessagePipe::Connect(kName, &err);
    if (!pipe) break;
    served.push_back(std::move(pipe));
    ASSERT_LT(served.size(), 64u) << "the server never ran out";
  }
  EXPECT_EQ(err.status, IpcStatus::kBusy) << err.message();
  EXPECT_GE(served.size(), 2u);
  // Every further client is refused too, each at its own connect.
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(MessagePipe::Connect(kName, &err));
    EXPECT_EQ(err.status, IpcStatus::kBusy) << i;
  }
  // A connection that ends gives its descriptor back: the next client is
  // taken.
  ASSERT_EQ(::write(control[1], "r", 1), 1);
  ASSERT_TRUE(released.WaitFor());
  auto next = MessagePipe::Connect(kName, &err);
  EXPECT_TRUE(next) << err.message();
  next.reset();
  served.clear();
  ::close(control[1]);
  EXPECT_EQ(ipctest::WaitExit(server), 0);
}

}  // namespace
