// The host's one-line terminal across processes: lines typed at the task
// host stand-in on a running VRN-9641 move its axes, read them back, set a
// simulated input, write a register a task reads, ask for a task, and come
// back refused or with a statement's failure as the reply. The case takes
// the lock of the machine-wide names.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/service_support.h"
#include "tests/e2e/zeb_support.h"

namespace {

using zebtest::Host;
using zebtest::Probe;
using Lines = std::vector<std::string>;

class ZebTerminalE2E : public ::testing::Test {
 protected:
  void SetUp() override { zebtest::RemoveGlobalNames(); }
  void TearDown() override { zebtest::RemoveGlobalNames(); }
  // Types the line at the host; its answer line ("reply: ..." or "error: ...").
  std::string Type(const std::string& line) {
    host_->Send(line);
    return host_->NextLineOf({"reply: ", "error: "});
  }

  // Types the line until its answer is `want`, within a generous bound.
  bool TypeUntil(const std::string& line, const std::string& want) {
    std::string got;
    const bool ok = svctest::WaitFor([&] { return (got = Type(line)) == want; }, 20000);
    EXPECT_EQ(got, want) << line;
    return ok;
  }

  mvxtest::TempRoot root_;
  std::unique_ptr<Host> host_;
};

TEST_F(ZebTerminalE2E, LinesTypedAtTheHostMoveReadSetAndReport) {
  svctest::RunningCard card("VRN-9641", 0, 0xA7000000, "KrvTessaSvcVRN9641M(0)");
  ASSERT_TRUE(card.running());
  const std::string config = (root_.path() / "card.xml").string();
  std::ofstream(config) << zebtest::FourAxisCardConfig();
  ASSERT_EQ(zebtest::StartHost(&host_, config), "ZEB_Initialize: 0x00000000");

  // Two base axes move to 10 and 20; the wait returns at their end.
  for (const char* line : {"BASE 0 1", "vh 40", "ACC 400", "DEC 400", "?VH AX 1"}) {
    EXPECT_EQ(Type(line), std::string(line) == "?VH AX 1" ? "reply: 40" : "reply: ") << line;
  }
  EXPECT_EQ(Type("MOVEABS 10 20"), "reply: ");
  EXPECT_EQ(Type("WAIT 1"), "reply: ");
  EXPECT_EQ(Type("?DPOS AX 1"), "reply: 20");
  EXPECT_EQ(Type("?DPOS"), "reply: 10");
  EXPECT_EQ(Type("?STATE AX 1"), "reply: 1");

  // The simulated emergency input of axis 0, read back through the
  // motion-I/O word of the first base axis. The card takes a set input in
  // its next cycle: the word is read until it shows it.
  EXPECT_EQ(Type("?MIO.EMG"), "reply: 0");
  EXPECT_EQ(Type("SEMG_SET AX 0 1"), "reply: ");
  EXPECT_TRUE(TypeUntil("?MIO.EMG", "reply: 1"));
  EXPECT_EQ(Type("SEMG_SET AX 0 0"), "reply: ");
  EXPECT_TRUE(TypeUntil("?MIO.EMG", "reply: 0"));

  // A register the host writes, a task reads.
  EXPECT_EQ(Type("VR(7)=2.5"), "reply: ");
  EXPECT_EQ(Probe({"vr", "7"}), (Lines{"vr 7 2.5"}));
  EXPECT_EQ(Type("?VR(7)"), "reply: 2.5");

  // A task started from the terminal: its name upper case, without quotes,
  // reaches the host's queue.
  EXPECT_EQ(Type("RUN_TASK \"Task1\""), "reply: ");
  // (The host prints the queue's message from its own thread, before or
  // after the reply.)
  EXPECT_TRUE(svctest::WaitFor([&] { return host_->Output().find("\nmessage: Start|TASK1|") != std::string::npos; }))
      << host_->Output();

  // A refused line is the system error; a statement's failure is the reply.
  EXPECT_EQ(Type("CW"), "error: 0xb000000b Incorrect terminal command!");
  EXPECT_EQ(Type("?SYSTEM_ERROR"), "reply: b000000b");
  EXPECT_EQ(Type("BASE 0 9"), "reply: Axis ID is wrong in base");
  EXPECT_EQ(Type("CLEAR_ERROR"), "reply: ");
  EXPECT_EQ(Type("?SYSTEM_ERROR"), "reply: 0");

  host_->CloseInput();
  EXPECT_EQ(host_->Wait(), 0);
  EXPECT_NE(host_->Output().find("ZEB_Reset: 0x00000000\n"), std::string::npos) << host_->Output();
}

}  // namespace
