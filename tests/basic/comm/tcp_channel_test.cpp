// The TCP channel against plain loopback sockets in the test.
#include "basic/comm/tcp_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <boost/asio/error.hpp>
#include <chrono>
#include <thread>

#include "tests/basic/comm/loopback_peer.h"
#include "tests/support/wait.h"

namespace {

using namespace commtest;
using Clock = std::chrono::steady_clock;
namespace aerr = boost::asio::error;

// A client channel connected to a peer socket of the test.
struct Connected {
  Listener listener;
  // The listener is declared first because the channel needs its port number while it is being
  // built.
  zeb::Tcp channel{1, listener.port(), "127.0.0.1"};
  Fd peer;
  Connected() {
    // The connect makes progress only while the channel runs its loop, so the wait comes before
    // the accept. The system completes the handshake for a listening socket by itself and keeps
    // the connection until it is accepted.
    channel.Wait(5000);
    peer = listener.Accept();
  }
};

long long MsSince(Clock::time_point t0) {
  // The cast rounds down to whole milliseconds, so a lower bound met here was truly reached.
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

TEST(TcpChannel, ClientConnectsOnlyWhileAnOperationRunsTheLoop) {
  Listener listener;
  zeb::Tcp channel(1, listener.port(), "127.0.0.1");
  EXPECT_FALSE(channel.Status()) << "nothing progresses before the loop runs";
  channel.Wait(5000);
  EXPECT_TRUE(channel.Status());
  EXPECT_FALSE(channel.timed_out());
  // A wait on a live connection neither waits nor marks it down.
  const auto t0 = Clock::now();
  channel.Wait(3000);
  EXPECT_LT(MsSince(t0), 1000);
  EXPECT_TRUE(channel.Status());
}

TEST(TcpChannel, ChannelsThatNeverConnect) {
  // A host name is no address literal; a port held by a listener cannot be bound.
  Listener holder;
  struct Case {
    const char* what;
    std::uint16_t mode;
    std::uint16_t port;
    // Resolved as a name, localhost could lead to the holder's own port and connect; the check for
    // an accepted connection at the end would then show it.
    const char* host;
  } cases[] = {{"host name", 1, holder.port(), "localhost"}, {"unbindable port", 0, holder.port(), ""}};
  for (const Case& c : cases) {
    zeb::Tcp channel(c.mode, c.port, c.host);
    const auto t0 = Clock::now();
    channel.Wait(150);
    // Even where no connection can come about, the wait uses up its full time and does not return
    // early with the failure.
    EXPECT_GE(MsSince(t0), 150) << c.what << ": the wait ends after its time";
    EXPECT_FALSE(channel.Status()) << c.what;
    EXPECT_FALSE(channel.connected()) << c.what;
  }
  EXPECT_FALSE(holder.Accept(std::chrono::milliseconds(0))) << "the channels reached nobody";
}

TEST(TcpChannel, ServerWaitReturnsAsSoonAsAClientConnects) {
  const std::uint16_t port = FreePort();
  // Mode 0 listens on the port, and the host text plays no part: this one is no address, yet the
  // client gets through.
  zeb::Tcp server(0, port, "ignored");
  Fd client;
  std::thread peer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    client = Connect(port);
  });
  const auto t0 = Clock::now();
  // The limit is twice the bound checked below, so only a return on the connection itself can
  // pass.
  server.Wait(20000);
  // The join comes before the assertion, which may leave the test: destroying a thread that is
  // still joinable ends the program. It also makes the client descriptor readable here without a
  // race.
  peer.join();
  ASSERT_TRUE(client);
  EXPECT_LT(MsSince(t0), 10000);
  EXPECT_TRUE(server.Status());
  ASSERT_TRUE(SendAll(client.get(), Text("hi")));
  std::uint8_t got[2] = {};
  EXPECT_FALSE(server.Read(got, 2, "#", 5000));
  EXPECT_EQ(got[0], 'h');
  EXPECT_EQ(got[1], 'i');
}

TEST(TcpChannel, ReadCopiesUpToTheTerminator) {
  struct Case {
    const char* sent;
    const char* terminator;
    // With a terminator found, only the bytes before it are written. Without one the read fills
    // its whole length, so "xyz" is followed by seven zeros. An empty terminator matches at the
    // start and nothing is copied. The last two bytes lie past the length of 10 and must keep
    // 0xEE.
    Bytes expected;  // the 12-byte destination after a read of 10
  } cases[] = {
      {"AB#CD", "#", {'A', 'B', 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"xyz", "#", {'x', 'y', 'z', 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE}},
      {"xyz", "", Bytes(12, 0xEE)},
      {"a\r\nb", "\r\n", {'a', 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  // All cases share one connection, so the bytes after a terminator must be dropped: had "CD"
  // stayed behind, the second case would begin with it.
  Connected c;
  ASSERT_TRUE(c.channel.Status());
  for (const Case& k : cases) {
    ASSERT_TRUE(SendAll(c.peer.get(), Text(k.sent)));
    Bytes dest(12, 0xEE);
    EXPECT_FALSE(c.channel.Read(dest.data(), 10, k.terminator, 5000)) << k.sent;
    EXPECT_EQ(dest, k.expected) << k.sent << " / " << k.terminator;
  }
}

TEST(TcpChannel, ReadWithoutTimeOutWaitsForData) {
  Connected c;
  std::thread peer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SendAll(c.peer.get(), Text("late"));
  });
  Bytes dest(4, 0);
  // A limit of 0 means no limit, not an immediate time-out: the data comes only after 100 ms.
  const auto ec = c.channel.Read(dest.data(), 4, "#", 0);
  peer.join();
  EXPECT_FALSE(ec);
  EXPECT_EQ(dest, Text("late"));
}

TEST(TcpChannel, TimeOutLeavesStatusDownWhileWritesStillSend) {
  Connected c;
  Bytes dest(4, 0xEE);
  const auto t0 = Clock::now();
  EXPECT_EQ(c.channel.Read(dest.data(), 4, "#", 100), aerr::timed_out);
  EXPECT_GE(MsSince(t0), 100);
  EXPECT_EQ(dest, Bytes(4, 0xEE)) << "destination untouched";
  EXPECT_TRUE(c.channel.timed_out());
  EXPECT_FALSE(c.channel.Status());
  const Bytes hello = Text("hello");
  EXPECT_FALSE(c.channel.Write(hello.data(), hello.size()));
  EXPECT_EQ(Receive(c.peer.get(), 5), hello);
  // A later read still works on the open socket; the status stays down.
  ASSERT_TRUE(SendAll(c.peer.get(), Text("ok")));
  EXPECT_FALSE(c.channel.Read(dest.data(), 2, "#", 5000));
  EXPECT_EQ(dest[0], 'o');
  EXPECT_FALSE(c.channel.Status());
}

TEST(TcpChannel, FourMegabytesArriveWholeAtASlowReader) {
  Connected c;
  Bytes data(4u << 20);
  // The product alone repeats every 256 bytes; the shifted term adds one for each 4096-byte block.
  // Byte 0 is 0 and byte 4096 is 1, so a block lost or out of place is noticed.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
  Bytes got;
  // The reading needs its own thread, because the write cannot finish once the socket buffers are
  // full.
  std::thread reader([&] {
    while (got.size() < data.size()) {
      Bytes part = Receive(c.peer.get(), 65536, std::chrono::seconds(20));
      // An empty part means that nothing more came; leaving the loop lets the join below return
      // even when the transfer broke off.
      if (part.empty()) break;
      got.insert(got.end(), part.begin(), part.end());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // slower than the sender: sends are partial
    }
  });
  EXPECT_FALSE(c.channel.Write(data.data(), data.size()));
  reader.join();
  EXPECT_EQ(got.size(), data.size());
  // Comparing inside EXPECT_TRUE keeps a failure from printing both buffers.
  EXPECT_TRUE(got == data);
}

TEST(TcpChannel, APeerThatClosesMakesTheStatusDownAndEveryReadEndsAtOnce) {
  Connected c;
  ASSERT_TRUE(c.channel.Status());
  c.peer.Reset();
  Bytes dest(4, 0xEE);
  // Repeated rounds show that the end of the stream is a lasting state and not reported only once.
  for (int round = 0; round < 3; ++round) {
    // The end of the stream answers at once, long before the limit.
    const auto t0 = Clock::now();
    EXPECT_EQ(c.channel.Read(dest.data(), 4, "#", 5000), aerr::eof);
    EXPECT_LT(MsSince(t0), 2500);
    EXPECT_EQ(c.channel.Read(dest.data(), 4, "#", 0), aerr::eof) << "without a limit";
  }
  EXPECT_EQ(dest, Bytes(4, 0xEE));
  EXPECT_FALSE(c.channel.Status());
  // The closed peer and the expired limit both bring the status down; this flag tells them apart.
  EXPECT_FALSE(c.channel.timed_out());
}

TEST(TcpChannel, BytesAvailableCountsWaitingBytesAndFailsWithoutASocket) {
  Connected c;
  ASSERT_TRUE(SendAll(c.peer.get(), Text("12345")));
  // The bytes arrive some time after the send returns, so the count is polled until all five are
  // there.
  EXPECT_TRUE(mvxtest::WaitUntil([&] { return c.channel.BytesAvailable() == 5; }, std::chrono::seconds(10)));
  zeb::Tcp idle(0, FreePort(), "");
  EXPECT_THROW(idle.BytesAvailable(), boost::system::system_error) << "no connection accepted yet";
}

}  // namespace
