// The Ethernet stream statements on a real segment, with both ends of each
// connection as channels of this process or a plain loopback socket.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "basic/comm/ethernet_streams.h"
#include "basic/comm/vr_region.h"
#include "basic/core/global_mem.h"
#include "basic/core/report.h"
#include "tests/basic/comm/hang_guard.h"
#include "tests/basic/comm/loopback_peer.h"
#include "tests/basic/comm/statement_rows.h"
#include "tests/basic/core/segment_fixture.h"
#include "tests/support/wait.h"
#include "zeb/krvzebbasic.h"

namespace {

using namespace commtest;


// Channels live in a map shared by the statements, which TearDown empties so that no id stays used
// in the next test. The helpers connect either two channels of this process or channel 4 and a
// plain socket. The member Receive hides the function of that name in commtest, hence the
// qualified calls in the tests.
class EthernetStreamsTest : public zebcoretest::SegmentTest {
 protected:
  void TearDown() override {
    zeb::EthernetPortMap().clear();
    SegmentTest::TearDown();
  }
  // Server channel 1 and client channel 2 connected to each other.
  void ConnectPair() {
    const std::uint16_t port = FreePort();
    // Mode 0 makes the server and mode 1 the client, so the server comes first for the client to
    // find it listening.
    ASSERT_EQ(ZBAS_OpenEthernet(1, 0, port, nullptr), 0u);
    ASSERT_EQ(ZBAS_OpenEthernet(2, 1, port, "127.0.0.1"), 0u);
    // A wait answers 0 even when its time runs out, so the status is asserted separately
    // afterwards.
    ASSERT_EQ(ZBAS_WaitTcp(2, 5000), 0u);
    ASSERT_EQ(ZBAS_WaitTcp(1, 5000), 0u);
    ASSERT_TRUE(ZBAS_TcpStatus(1));
    ASSERT_TRUE(ZBAS_TcpStatus(2));
  }
  // Client channel 4 connected to a peer socket of the test, which the
  // listener accepted (empty when the connection failed).
  static Fd ConnectChannel4(const Listener& listener) {
    // The system completes a connection to a listening socket before it is accepted, so waiting
    // for channel 4 ahead of Accept does not block both sides.
    if (ZBAS_OpenEthernet(4, 1, listener.port(), "127.0.0.1") != 0 || ZBAS_WaitTcp(4, 5000) != 0) return Fd();
    return listener.Accept();
  }
  void Send(std::int16_t id, const Bytes& bytes) {
    ASSERT_EQ(ZBAS_WriteEthernetStream(id, bytes.data(), static_cast<std::int32_t>(bytes.size())), 0u);
  }
  Bytes Receive(std::int16_t id, std::int32_t n) {
    Bytes b(static_cast<std::size_t>(n), 0);
    EXPECT_EQ(ZBAS_ReadEthernetStream(id, b.data(), n, "#", 5000), 0u);  // no "#" in what the cases send
    return b;
  }
};

TEST_F(EthernetStreamsTest, EveryRefusalAnswersItsCodeAndMessage) {
  // Channel 5 never connects (a host name); channel 6 is a server no one reached.
  ASSERT_EQ(ZBAS_OpenEthernet(5, 1, 1, "nohost"), 0u);
  // Channel 6 has an entry but no connected socket, which separates the bad-descriptor answers
  // from the not-open ones of id 7.
  ASSERT_EQ(ZBAS_OpenEthernet(6, 0, FreePort(), ""), 0u);
  std::uint8_t buf[8] = {};
  // Mode 2 is tried on the open id 5, so getting the mode code shows that this check precedes the
  // lookup. Status and character count return no code: a lambda gives 1 for an unexpected success
  // and the error word otherwise. For the VR rows 509999 + 2 is 510001, one past the 510000 cells,
  // and 2147483647 + 1 does not fit 32 signed bits, so a check by plain addition could wrap and
  // let it through. The blanks at the end of two messages belong to the text.
  const Row rows[] = {
      {"mode 2, before the map", [] { return ZBAS_OpenEthernet(5, 2, 1, ""); }, ZEB_ERR_ETH_MODE, "EthernetMode is wrong."},
      {"open twice", [] { return ZBAS_OpenEthernet(5, 1, 1, "127.0.0.1"); }, ZEB_ERR_ETH_ALREADY_OPEN,
       "Ethernet is already Opened."},
      {"close unknown", [] { return ZBAS_CloseEthernet(7); }, ZEB_ERR_ETH_CLOSE_FAILED, "Failed to close ethernet."},
      {"wait unknown", [] { return ZBAS_WaitTcp(7, 10); }, ZEB_ERR_ETH_NOT_OPEN, "Ethernet port is not opened"},
      {"status unknown", [] { return ZBAS_TcpStatus(7) ? 1u : ErrorWord(); }, ZEB_ERR_ETH_NOT_OPEN,
       "Ethernet port is not opened"},
      {"chars unknown", [] { return ZBAS_TcpGetCharsNum(7) != 0 ? 1u : ErrorWord(); }, ZEB_ERR_ETH_NOT_OPEN,
       "Ethernet port is not opened "},
      {"chars without a socket", [] { return ZBAS_TcpGetCharsNum(6) != 0 ? 1u : ErrorWord(); }, ZEB_ERR_ETH_CHARS_NUM,
       "Ethernet Failed to Get Chars "},
      {"read length 0", [&] { return ZBAS_ReadEthernetStream(5, buf, 0, "#", 10); }, ZEB_ERR_ETH_DATA_NUM,
       "The Input DataNum is wrong."},
      {"read unknown", [&] { return ZBAS_ReadEthernetStream(7, buf, 8, "#", 10); }, ZEB_ERR_ETH_NOT_OPEN,
       "The Port is not Opened."},
      {"read without a socket", [&] { return ZBAS_ReadEthernetStream(6, buf, 8, "#", 10); }, ZEB_ERR_ETH_READ,
       "Read Ethernet error: Bad file descriptor"},
      {"reset unknown", [] { return ZBAS_ResetEthernetBuffer(7); }, ZEB_ERR_ETH_NOT_OPEN, "The Port is not Opened."},
      {"reset without a socket", [] { return ZBAS_ResetEthernetBuffer(6); }, ZEB_ERR_ETH_RESET,
       "Reset Ethernet buffer error: available: Bad file descriptor"},
      {"write length 0", [&] { return ZBAS_WriteEthernetStream(5, buf, 0); }, ZEB_ERR_ETH_DATA_NUM, kUnchanged},
      {"write unknown", [&] { return ZBAS_WriteEthernetStream(7, buf, 1); }, ZEB_ERR_ETH_NOT_OPEN,
       "The Port is not Opened."},
      {"write without a socket", [&] { return ZBAS_WriteEthernetStream(6, buf, 1); }, ZEB_ERR_ETH_WRITE,
       "Write Ethernet error: Bad file descriptor"},
      {"read VR num 0", [] { return ZBAS_ReadEthernetStreamVR(5, 0, 0, 0, 10); }, ZEB_ERR_ETH_DATA_NUM,
       "The Input param of num or vr_start is wrong."},
      {"read VR first -1", [] { return ZBAS_ReadEthernetStreamVR(5, -1, 1, 0, 10); }, ZEB_ERR_ETH_DATA_NUM,
       "The Input param of num or vr_start is wrong."},
      {"read VR past the cells", [] { return ZBAS_ReadEthernetStreamVR(5, 509999, 2, 0, 10); }, ZEB_ERR_ETH_DATA_NUM,
       "The Input param of num or vr_start is wrong."},
      {"read VR unknown", [] { return ZBAS_ReadEthernetStreamVR(7, 0, 1, 0, 10); }, ZEB_ERR_ETH_NOT_OPEN,
       "The Port is not Opened"},
      {"read VR format 3", [] { return ZBAS_ReadEthernetStreamVR(5, 0, 1, 3, 10); }, ZEB_ERR_ETH_DATA_FORMAT,
       "The input param of dataformat is wrong."},
      {"write VR num 0", [] { return ZBAS_WriteEthernetStreamVR(5, 0, 0, 0); }, ZEB_ERR_ETH_DATA_NUM,
       "the input param of num or vr_start is wrong."},
      {"write VR first -1", [] { return ZBAS_WriteEthernetStreamVR(5, -1, 1, 0); }, ZEB_ERR_ETH_DATA_NUM,
       "the input param of num or vr_start is wrong."},
      {"write VR past the cells", [] { return ZBAS_WriteEthernetStreamVR(5, 2147483647, 1, 0); }, ZEB_ERR_ETH_DATA_NUM,
       "the input param of num or vr_start is wrong."},
      {"write VR unknown", [] { return ZBAS_WriteEthernetStreamVR(7, 0, 1, 0); }, ZEB_ERR_ETH_NOT_OPEN,
       "the ethernetPort is not open."},
      {"write VR format -1", [] { return ZBAS_WriteEthernetStreamVR(5, 0, 1, -1); }, ZEB_ERR_ETH_DATA_FORMAT,
       "The input param of dataformat is wrong."},
  };
  CheckRows(rows);
  EXPECT_EQ(zeb::EthernetPortMap().size(), 2u) << "refusals opened nothing";
  // Success leaves the error word and the message alone.
  ClearReport();
  EXPECT_EQ(ZBAS_CloseEthernet(5), 0u);
  EXPECT_EQ(ErrorWord(), 0u);
  EXPECT_EQ(zeb::LastMessage(), kUnchanged);
}

TEST_F(EthernetStreamsTest, WaitOnASilentPeerReturnsZeroAfterTheTimeOutWithStatusDown) {
  ASSERT_EQ(ZBAS_OpenEthernet(3, 1, FreePort(), "::ffff:10.255.255.1"), 0u);
  const auto t0 = std::chrono::steady_clock::now();
  // Running out of time is not an error here: the caller learns it from the status alone.
  EXPECT_EQ(ZBAS_WaitTcp(3, 200), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
  EXPECT_FALSE(ZBAS_TcpStatus(3));
}

TEST_F(EthernetStreamsTest, VrValuesTravelAsPackedLittleEndianIntegers) {
  ConnectPair();
  // Written: truncated toward zero to 32 bits, low bytes first.
  ASSERT_TRUE(zeb::vr::Write(100, -2.7));
  ASSERT_TRUE(zeb::vr::Write(101, 300.9));
  ASSERT_TRUE(zeb::vr::Write(102, -1.0));
  // The value -2.7 becomes -2, which is 0xFFFFFFFE and leaves as FE FF FF FF.
  ASSERT_EQ(ZBAS_WriteEthernetStreamVR(2, 100, 1, ZEB_STREAM_INT32), 0u);
  EXPECT_EQ(Receive(1, 4), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  // Narrower formats keep the low bytes: 300.9 becomes 300, or 0x012C, which gives 2C 01 in two
  // bytes and 2C alone in one. The upper part is lost without an error.
  ASSERT_EQ(ZBAS_WriteEthernetStreamVR(2, 100, 3, ZEB_STREAM_INT16), 0u);
  EXPECT_EQ(Receive(1, 6), (Bytes{0xFE, 0xFF, 0x2C, 0x01, 0xFF, 0xFF}));
  ASSERT_EQ(ZBAS_WriteEthernetStreamVR(2, 100, 3, ZEB_STREAM_INT8), 0u);
  EXPECT_EQ(Receive(1, 3), (Bytes{0xFE, 0x2C, 0xFF}));

  // Read: sign-extended; a "#" (0x23) ends the block, it and what follows read as 0.
  Send(2, {0x01, 0x80, 0xFF, 0x7F});
  // Low byte first, 01 80 is 0x8001, or 32769 - 65536 = -32767, and FF 7F is 0x7FFF, or 32767.
  ASSERT_EQ(ZBAS_ReadEthernetStreamVR(1, 200, 2, ZEB_STREAM_INT16, 5000), 0u);
  EXPECT_EQ(zeb::vr::Read(200), -32767.0);
  EXPECT_EQ(zeb::vr::Read(201), 32767.0);
  // The cells start at 9, so the zeros expected from the "#" on have to be written by the read and
  // cannot be what was there before.
  for (int i = 0; i < 3; ++i) zeb::vr::Write(210 + i, 9.0);
  Send(2, {0x05, 0x23, 0x07});
  ASSERT_EQ(ZBAS_ReadEthernetStreamVR(1, 210, 3, ZEB_STREAM_INT8, 5000), 0u);
  EXPECT_EQ(zeb::vr::Read(210), 5.0);
  EXPECT_EQ(zeb::vr::Read(211), 0.0);
  EXPECT_EQ(zeb::vr::Read(212), 0.0);
  Send(2, {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F});
  ASSERT_EQ(ZBAS_ReadEthernetStreamVR(1, 220, 2, ZEB_STREAM_INT32, 5000), 0u);
  EXPECT_EQ(zeb::vr::Read(220), -2147483648.0);
  EXPECT_EQ(zeb::vr::Read(221), 2147483647.0);
  // The last cells of the region are reachable.
  Send(2, {0x7F});
  ASSERT_EQ(ZBAS_ReadEthernetStreamVR(1, 509999, 1, ZEB_STREAM_INT8, 5000), 0u);
  EXPECT_EQ(zeb::vr::Read(509999), 127.0);
}

TEST_F(EthernetStreamsTest, ATimedOutReadAnswersItsCodeAndLeavesTheRegistersAlone) {
  ConnectPair();
  zeb::vr::Write(300, 7.0);
  zeb::vr::Write(301, 7.0);
  // Two 16-bit values need four bytes and none are sent, so the whole 100 ms go by.
  EXPECT_EQ(ZBAS_ReadEthernetStreamVR(1, 300, 2, ZEB_STREAM_INT16, 100), ZEB_ERR_ETH_READ_VR);
  EXPECT_EQ(zeb::LastMessage(), "Read Ethernet VR error: no data within 100 ms");
  EXPECT_EQ(zeb::vr::Read(300), 7.0);
  EXPECT_EQ(zeb::vr::Read(301), 7.0);
  EXPECT_FALSE(ZBAS_TcpStatus(1)) << "a time-out marks the channel down";
  Bytes dest(4, 0xEE);
  EXPECT_EQ(ZBAS_ReadEthernetStream(2, dest.data(), 4, "#", 50), ZEB_ERR_ETH_READ);
  EXPECT_EQ(zeb::LastMessage(), "Read Ethernet error: no data within 50 ms");
  EXPECT_EQ(dest, Bytes(4, 0xEE));
  // The socket stays usable.
  Send(1, Text("still"));
  // Channel 1 was marked down by its time-out and still sends, and channel 2 still receives, so
  // down does not mean closed.
  EXPECT_EQ(Receive(2, 5), Text("still"));
}

TEST_F(EthernetStreamsTest, WaitingBytesAreCountedAndDiscarded) {
  ConnectPair();
  Send(2, Text("ab#cd"));
  // The bytes may arrive some time after the send returns, so the count is polled. It reaches 5
  // because "#" counts like the other bytes.
  EXPECT_TRUE(mvxtest::WaitUntil([] { return ZBAS_TcpGetCharsNum(1) == 5; }, std::chrono::seconds(10)));
  EXPECT_EQ(ZBAS_ResetEthernetBuffer(1), 0u);
  EXPECT_EQ(ZBAS_TcpGetCharsNum(1), 0);
  EXPECT_EQ(ZBAS_ResetEthernetBuffer(1), 0u) << "nothing waiting";
  Send(2, Text("next"));
  EXPECT_EQ(Receive(1, 4), Text("next"));
}

TEST_F(EthernetStreamsTest, APeerThatIsGoneShowsInStatusReadsAndWrites) {
  Listener listener;
  Fd peer = ConnectChannel4(listener);
  ASSERT_TRUE(peer);
  ASSERT_TRUE(ZBAS_TcpStatus(4));
  // Closing the peer gives the reader the end of the stream, so the expected reason is End of file
  // and not a time-out.
  peer.Reset();
  Bytes dest(4, 0xEE);
  EXPECT_EQ(ZBAS_ReadEthernetStream(4, dest.data(), 4, "#", 200), ZEB_ERR_ETH_READ);
  EXPECT_EQ(zeb::LastMessage(), "Read Ethernet error: End of file");
  EXPECT_FALSE(ZBAS_TcpStatus(4));
  // The peer answers the next bytes with a reset; a send after that fails.
  const Bytes data = Text("lost");
  std::uint32_t rc = 0;
  // A send succeeds once the local system has taken the bytes, so the first write can answer 0
  // although nobody reads; the loop repeats until the peer's reset has come back.
  EXPECT_TRUE(mvxtest::WaitUntil(
      [&] { return (rc = ZBAS_WriteEthernetStream(4, data.data(), 4)) != 0; }, std::chrono::seconds(10)));
  EXPECT_EQ(rc, ZEB_ERR_ETH_WRITE);
  const std::string m = zeb::LastMessage();
  // Which of the two errors appears depends on whether the reset was already reported to the
  // socket.
  EXPECT_TRUE(m == "Write Ethernet error: Broken pipe" || m == "Write Ethernet error: Connection reset by peer") << m;
}

// How a peer leaves: a close (the end of its stream) or a reset.
struct Leaving {
  const char* what;
  bool reset;
};
constexpr Leaving kLeavings[] = {{"close", false}, {"reset", true}};

// Both ways end in the same Reset, and the option set ahead of it decides whether the close sends
// an ordinary end or a reset. Either way the peer's descriptor is gone afterwards.
void Leave(Fd& peer, bool reset) {
  if (reset) {
    const linger l{1, 0};  // a close with linger 0 sends a reset
    ::setsockopt(peer.get(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  peer.Reset();
}

// Half of a read's limit: a read that ends before it did not wait for it.
constexpr std::uint32_t kLimitMs = 5000;
constexpr auto kAtOnce = std::chrono::milliseconds(kLimitMs / 2);

TEST_F(EthernetStreamsTest, EveryCallOnAPeerThatLeftAnswersItsCodeAtOnceEveryTimeAndALaterOpenWorks) {
  for (const Leaving& leaving : kLeavings) {
    SCOPED_TRACE(leaving.what);
    Listener listener;
    Fd peer = ConnectChannel4(listener);
    ASSERT_TRUE(peer);
    Leave(peer, leaving.reset);
    zeb::vr::Write(300, 7.0);
    Bytes dest(4, 0xEE);
    // A socket error is handed out by the system once and then cleared, so a second read after a
    // reset could look different; the rounds ask for the same code again.
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      auto [code, took] =
          Guarded("a read with a limit", [&] { return ZBAS_ReadEthernetStream(4, dest.data(), 4, "#", kLimitMs); });
      EXPECT_EQ(code, ZEB_ERR_ETH_READ);
      EXPECT_LT(took, kAtOnce);
      // A limit of 0 means waiting without end, so no time is checked; what counts is that the
      // call returns.
      EXPECT_EQ(Guarded("a read without a limit", [&] { return ZBAS_ReadEthernetStream(4, dest.data(), 4, "#", 0); })
                    .first,
                ZEB_ERR_ETH_READ);
      std::tie(code, took) = Guarded("a VR read", [] { return ZBAS_ReadEthernetStreamVR(4, 300, 1, 0, kLimitMs); });
      EXPECT_EQ(code, ZEB_ERR_ETH_READ_VR);
      EXPECT_LT(took, kAtOnce);
    }
    EXPECT_EQ(dest, Bytes(4, 0xEE));
    EXPECT_EQ(zeb::vr::Read(300), 7.0);
    EXPECT_FALSE(ZBAS_TcpStatus(4));
    // After a close the first bytes may still go out (the peer's system
    // answers them with a reset); from the first failure on, every write
    // fails at once.
    const Bytes data = Text("lost");
    // Two writes may still answer 0. The loop ends at the first failure; reaching 3 means that
    // none came, and the check below fails.
    int sent = 0;
    while (sent < 3 && Guarded("a write", [&] { return ZBAS_WriteEthernetStream(4, data.data(), 4); }).first == 0) {
      ++sent;
    }
    EXPECT_LT(sent, 3) << "writes to a peer that left kept answering 0";
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      // From here on a single 0 is wrong: the failure has been seen, and both kinds of write have
      // to repeat it with their own codes.
      EXPECT_EQ(Guarded("a write", [&] { return ZBAS_WriteEthernetStream(4, data.data(), 4); }).first,
                ZEB_ERR_ETH_WRITE);
      EXPECT_EQ(Guarded("a VR write", [] { return ZBAS_WriteEthernetStreamVR(4, 300, 1, 0); }).first,
                ZEB_ERR_ETH_WRITE_VR);
    }
    // The id opens again, to a peer that answers.
    ASSERT_EQ(ZBAS_CloseEthernet(4), 0u);
    Listener next;
    Fd answering = ConnectChannel4(next);
    ASSERT_TRUE(answering);
    EXPECT_TRUE(ZBAS_TcpStatus(4));
    Send(4, Text("ping"));
    EXPECT_EQ(commtest::Receive(answering.get(), 4), Text("ping"));
    ASSERT_TRUE(SendAll(answering.get(), Text("pong")));
    EXPECT_EQ(Receive(4, 4), Text("pong"));
    ASSERT_EQ(ZBAS_CloseEthernet(4), 0u);
  }
}

TEST_F(EthernetStreamsTest, AReadThatAPeerLeavesInTheMiddleAnswersItsCodeAtOnce) {
  struct Case {
    const char* what;
    std::uint32_t ms;
  };
  for (const Case& c : {Case{"without a limit", 0}, Case{"with a limit", kLimitMs}}) {
    for (const Leaving& leaving : kLeavings) {
      SCOPED_TRACE(std::string(c.what) + ", " + leaving.what);
      Listener listener;
      Fd peer = ConnectChannel4(listener);
      ASSERT_TRUE(peer);
      // The peer leaves once the read is (very likely) waiting; one that
      // starts late meets a peer that left, which must answer the same.
      std::thread leave([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Leave(peer, leaving.reset);
      });
      Bytes dest(4, 0xEE);
      // Nothing is sent to the channel, so dest has to stay at 0xEE, and the peer's leaving is
      // what ends the read early.
      const auto [code, took] =
          Guarded("a read the peer leaves", [&] { return ZBAS_ReadEthernetStream(4, dest.data(), 4, "#", c.ms); });
      // The thread holds references to peer and leaving, so it is joined before they go out of
      // scope and ahead of the checks.
      leave.join();
      EXPECT_EQ(code, ZEB_ERR_ETH_READ);
      if (c.ms != 0) {
        EXPECT_LT(took, kAtOnce);
      }
      EXPECT_EQ(dest, Bytes(4, 0xEE));
      EXPECT_FALSE(ZBAS_TcpStatus(4));
      ASSERT_EQ(ZBAS_CloseEthernet(4), 0u);
    }
  }
}

TEST_F(EthernetStreamsTest, AWriteThatAPeerLeavesInTheMiddleAnswersItsCodeAtOnce) {
  for (const Leaving& leaving : kLeavings) {
    SCOPED_TRACE(leaving.what);
    Listener listener;
    Fd peer = ConnectChannel4(listener);
    ASSERT_TRUE(peer);
    // Far more than the socket buffers hold: the write is still sending
    // when the peer, having taken its first megabyte, leaves.
    const Bytes data(64u << 20, 0x5A);
    std::thread leave([&] {
      // Taking 1048576 of the 67108864 bytes first makes sure that the write is under way when the
      // peer goes.
      commtest::Receive(peer.get(), 1u << 20);
      Leave(peer, leaving.reset);
    });
    const auto [code, took] = Guarded("a write the peer leaves", [&] {
      return ZBAS_WriteEthernetStream(4, data.data(), static_cast<std::int32_t>(data.size()));
    });
    leave.join();
    EXPECT_EQ(code, ZEB_ERR_ETH_WRITE) << "the peer left before the bytes were all taken";
    EXPECT_FALSE(ZBAS_TcpStatus(4));
    // Unlike a write after a quiet close, this one gets no second try: the failure was already
    // reported, so four bytes must fail too.
    EXPECT_EQ(Guarded("the next write", [&] { return ZBAS_WriteEthernetStream(4, data.data(), 4); }).first,
              ZEB_ERR_ETH_WRITE);
    ASSERT_EQ(ZBAS_CloseEthernet(4), 0u);
  }
}

}  // namespace
namespace {

// Opening answers 0 without a connection, so port 1 needs no listener; the test is about making
// the channel, not about reaching a peer.
TEST_F(EthernetStreamsTest, AChannelThatCannotBeMadeAnswersTheOpenFailure) {
  // A channel made and closed first: see NoFreeDescriptors.
  ASSERT_EQ(ZBAS_OpenEthernet(8, 1, 1, "127.0.0.1"), 0u);
  ASSERT_EQ(ZBAS_CloseEthernet(8), 0u);
  std::uint32_t rc = 0;
  {
    // The limit ends with the inner block, before the last open needs a descriptor.
    NoFreeDescriptors limit;
    rc = ZBAS_OpenEthernet(8, 1, 1, "127.0.0.1");
  }
  EXPECT_EQ(rc, ZEB_ERR_ETH_OPEN_FAILED);
  EXPECT_EQ(ErrorWord(), ZEB_ERR_ETH_OPEN_FAILED);
  EXPECT_EQ(zeb::LastMessage().rfind("Open Ethernet error: ", 0), 0u) << zeb::LastMessage();
  EXPECT_NE(zeb::LastMessage().find("Too many open files"), std::string::npos) << zeb::LastMessage();
  // An entry left by the failed open would make the next one answer that the channel is already
  // open.
  EXPECT_EQ(zeb::EthernetPortMap().count(8), 0u);
  EXPECT_EQ(ZBAS_OpenEthernet(8, 1, 1, "127.0.0.1"), 0u) << "the id is free";
}

}  // namespace
