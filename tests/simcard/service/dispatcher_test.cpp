// The control-code dispatcher and the device handlers of the card service,
// on a real device context with its firmware, ticked by the test.
#include "simcard/service/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "simcard/firmware/firmware.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/service/dev_handlers.h"
#include "tests/simcard/service/context_card.h"

namespace {

using namespace simcard;
using namespace simcard::service;
using ctxcard::Message;

constexpr std::uint32_t Code(std::uint32_t f) { return 0x9C412400u + 4u * (f - 0x900u); }
constexpr std::uint32_t kDevOpen = Code(0x900);
constexpr std::uint32_t kDevClose = Code(0x901);
constexpr std::uint32_t kAxOpen = Code(0x902);
constexpr std::uint32_t kGetLastError = Code(0x90F);
constexpr std::uint32_t kWriteEeprom = Code(0x946);
constexpr std::uint32_t kReadEeprom = Code(0x945);
constexpr std::uint32_t kWriteMailbox = Code(0x992);
constexpr std::uint32_t kReadMailbox = Code(0x993);

// Counts the system commands the firmware runs.
class Card : public ctxcard::ContextCard {
 public:
  explicit Card(std::uint32_t number = 0xA7000000)
      : ContextCard(number, [this](DeviceContext& dev) {
          ++processor_calls_;
          dev.firmware->ProcessSystemCommand();
        }) {}
  int processor_calls() const { return processor_calls_.load(); }

 private:
  std::atomic<int> processor_calls_{0};
};

Message Mailbox(std::uint32_t id, std::uint32_t index, std::uint32_t count) {
  Message m(536);
  m.Put<std::uint32_t>(4, id);
  m.Put<std::uint32_t>(8, index);
  m.Put<std::uint32_t>(16, count);
  return m;
}

TEST(Dispatcher, EveryCodeIsKnownOnceWithItsStatusInsideTheReply) {
  EXPECT_EQ(IoCodeTable().size(), 133u);
  for (const IoCodeEntry& e : IoCodeTable()) {
    EXPECT_EQ(FindIoCode(e.code), &e) << e.name;
    if (e.status_offset != kNoStatusWord) {
      EXPECT_LE(e.status_offset + 4, e.min_out) << e.name;
    }
  }
  EXPECT_EQ(FindIoCode(Code(0x906)), nullptr);
  EXPECT_EQ(FindIoCode(Code(0x9C6)), nullptr);
  EXPECT_EQ(FindIoCode(Code(0xB0C)), nullptr);
}

// The service's minimum of every code equals the request the driver library
// sends, its minimum reply is the reply the driver announces (the CAM point's
// alone is shorter: it reaches just past the status word), and both put the
// status word at the same offset.
TEST(Dispatcher, ServiceMinimumsEqualWhatTheDriverSends) {
  EXPECT_EQ(std::size(kControlCodes), IoCodeTable().size());
  for (const ControlCodeInfo& c : kControlCodes) {
    const IoCodeEntry* e = FindIoCode(c.code);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_STREQ(e->name, c.name);
    EXPECT_EQ(e->min_in, c.request_size) << c.name;
    EXPECT_EQ(e->min_out, c.code == IOCTL_DEV_CAM_POINT ? 16u : c.reply_size) << c.name;
    if (c.status_offset == kNoStatus) {
      EXPECT_EQ(e->status_offset, kNoStatusWord) << c.name;
    } else {
      EXPECT_EQ(e->status_offset, static_cast<std::uint32_t>(c.status_offset)) << c.name;
    }
  }
}

TEST(Dispatcher, UnknownCodeIsPrintedAndEchoed) {
  Card card;
  ASSERT_TRUE(card.ok());
  Message m(24, 0x5A);
  testing::internal::CaptureStderr();
  card.Send(Code(0x906), m);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown IoControlCode 0x9C412418\n");
  EXPECT_EQ(m.bytes, std::vector<std::uint8_t>(24, 0x5A));
}

TEST(Dispatcher, UndersizedRequestsAreRefusedWhereTheStatusFits) {
  Card card;
  ASSERT_TRUE(card.ok());
  struct Case {
    std::uint32_t code;
    std::size_t in, out;
    std::size_t status;  // 0: no status written
  };
  const Case cases[] = {
      {kGetLastError, 20, 24, 20},   // short request, reply holds the status
      {kGetLastError, 24, 20, 0},    // reply too short for the status
      {kReadMailbox, 535, 536, 532}, //
      {kReadMailbox, 536, 535, 0},   //
      {kDevOpen, 71, 72, 0x40},      // the open's request is 72 bytes too
      {Code(0x9C2), 24, 108, 104},   // parameter snapshot at the driver's size
      {Code(0x914), 52, 64, 48},     // extended homing reads up to +56
      {Code(0x9B6), 8, 32, 28},      // group open
  };
  for (const Case& c : cases) {
    Message m(std::max(c.in, c.out), 0xEE);
    const std::vector<std::uint8_t> sent = m.bytes;
    DispatchIoControl(card.dev(), c.code, m.bytes.data(), c.in, c.out, &card.ap());
    std::vector<std::uint8_t> expect = sent;
    if (c.status) {
      std::uint32_t bad = MVX_ERR_INVALID_INPUT_PARAM;
      std::memcpy(expect.data() + c.status, &bad, 4);
    }
    EXPECT_EQ(m.bytes, expect) << std::hex << c.code << " " << c.in << "/" << c.out;
  }
  EXPECT_EQ(card.ap().ulDevOpenCnt.load(), 0u);
  EXPECT_EQ(card.processor_calls(), 0);
}

TEST(DevOpen, ReportsTheModelAndCountsTheOpenWhileTheFirmwareIsStopped) {
  struct Model {
    std::uint32_t type, axes, groups, per_group;
  };
  const Model models[] = {{0xA7, 4, 2, 4}, {0xA8, 6, 3, 6}, {0xA9, 4, 2, 2}, {0xAA, 8, 4, 8},
                          {0xAB, 8, 4, 2}, {0xAC, 4, 2, 2}, {0xAD, 4, 2, 2}, {0xAE, 4, 1, 4},
                          {0xAF, 8, 4, 8}, {0xB4, 4, 2, 4}, {0xB5, 8, 4, 8}};
  for (const Model& model : models) {
    const std::uint32_t number = (model.type << 24) | 0x3000;
    Card card(number);
    ASSERT_TRUE(card.ok());
    Message m(72, 0xCC);
    m.Put<std::uint32_t>(0, number);
    const auto t0 = std::chrono::steady_clock::now();
    card.Send(kDevOpen, m);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(10));
    EXPECT_EQ(m.Get<std::uint32_t>(0x40), MVX_ERR_FIRMWARE_DOWN) << std::hex << model.type;
    EXPECT_EQ(m.Get<std::uint32_t>(0x00), number);
    EXPECT_EQ(m.Get<std::uint64_t>(0x08), 0u);
    EXPECT_EQ(m.Get<std::uint32_t>(0x10), 0u);
    EXPECT_EQ(m.Get<std::uint32_t>(0x14), 0u);
    EXPECT_EQ(m.Get<std::uint32_t>(0x18), 3u);
    EXPECT_EQ(m.Get<std::uint32_t>(0x1C), 0u);
    EXPECT_EQ(m.Get<std::uint64_t>(0x20), 0u);
    EXPECT_EQ(m.Get<std::uint64_t>(0x28), 0xCCCCCCCCCCCCCCCCull);  // not written
    EXPECT_EQ(m.Get<std::uint32_t>(0x30), model.type);
    EXPECT_EQ(m.Get<std::uint32_t>(0x34), model.axes);
    EXPECT_EQ(m.Get<std::uint32_t>(0x38), model.groups);
    EXPECT_EQ(m.Get<std::uint32_t>(0x3C), model.per_group);
    EXPECT_EQ(card.ap().ulDevOpenCnt.load(), 1u);
  }
}

TEST(DevOpen, RunningFirmwarePassesTheLivenessCheck) {
  Card card;
  ASSERT_TRUE(card.ok());
  card.StartTicking();
  // The check watches the cycle counter for 10 ms; a loaded machine can keep
  // the ticking thread off the processor that long, and the answer is then
  // rightly firmware-down. Such an answer is asked again, within a bound.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::uint32_t opens = 0;
  Message m(72);
  do {
    m = Message(72);
    card.Send(kDevOpen, m);
    ++opens;
  } while (m.Get<std::uint32_t>(0x40) == MVX_ERR_FIRMWARE_DOWN && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(m.Get<std::uint32_t>(0x40), MVX_SUCCESS);
  card.Send(kDevOpen, m);
  EXPECT_EQ(card.ap().ulDevOpenCnt.load(), opens + 1);  // every open counts, whatever it answers
}

// An open that comes less than the check's window after one that saw the
// counter, with the counter moved since, needs no wait: it passes with no
// cycle to come. Without a move since, the check waits its window as ever.
TEST(DevOpen, AnOpenSoonAfterASightingOfTheCycleWaitsForNone) {
  Card card;
  ASSERT_TRUE(card.ok());
  // A loaded machine can take longer than the window between the two
  // opens; the pair is then tried again, within a bound.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::uint32_t status = MVX_ERR_FIRMWARE_DOWN;
  while (status != MVX_SUCCESS && std::chrono::steady_clock::now() < deadline) {
    card.StartTicking();
    Message first(72);
    card.Send(kDevOpen, first);
    card.StopTicking();
    if (first.Get<std::uint32_t>(0x40) != MVX_SUCCESS) continue;
    card.Tick(1);  // the one move; no cycle comes after it
    Message second(72);
    card.Send(kDevOpen, second);
    status = second.Get<std::uint32_t>(0x40);
  }
  EXPECT_EQ(status, MVX_SUCCESS);
  Message still(72);
  card.Send(kDevOpen, still);
  EXPECT_EQ(still.Get<std::uint32_t>(0x40), MVX_ERR_FIRMWARE_DOWN) << "no move since the last sighting";
}

// The firmware's timer notes the counter before every cycle: an open that
// comes after such a cycle passes with no open before it and no cycle to
// come, so it never waits for the firmware's next cycle. A note with no
// cycle after it proves nothing, and the check waits its window.
TEST(DevOpen, ACycleNotedByTheTimerPassesTheCheckWithoutWaiting) {
  Card card;
  ASSERT_TRUE(card.ok());
  card.Tick(3);  // the firmware runs; no open has seen it
  NoteCycleSighting(&card.dev());
  card.Tick(1);
  Message first(72);
  card.Send(kDevOpen, first);
  EXPECT_EQ(first.Get<std::uint32_t>(0x40), MVX_SUCCESS);

  NoteCycleSighting(&card.dev());  // and no cycle after it
  Message second(72);
  card.Send(kDevOpen, second);
  EXPECT_EQ(second.Get<std::uint32_t>(0x40), MVX_ERR_FIRMWARE_DOWN);
}

TEST(DevClose, CountsDownNeverBelowZeroAndWritesNothing) {
  Card card;
  ASSERT_TRUE(card.ok());
  card.ap().ulDevOpenCnt = 2;
  Message none(0);
  EXPECT_EQ(card.Send(kDevClose, none, 0), 0u);
  EXPECT_EQ(card.ap().ulDevOpenCnt.load(), 1u);
  card.Send(kDevClose, none, 0);
  card.Send(kDevClose, none, 0);
  EXPECT_EQ(card.ap().ulDevOpenCnt.load(), 0u);
}

TEST(GetLastError, AnswersTheSelectedWord) {
  Card card;
  ASSERT_TRUE(card.ok());
  fw::SharedBlock& shared = *card.dev().shared_block;
  fw::AtomicStore(shared.last_error.device, MVX_ERR_DEV_SYSTEM_TIMED_OUT);
  fw::AtomicStore(shared.last_error.axis[3], MVX_ERR_AX_INVALID_VEL_CONFIG);
  fw::AtomicStore(shared.last_error.group[1], MVX_ERR_GP_INVALID_AXIS_COUNT);
  struct Case {
    std::uint16_t selector, axis;
    std::uint64_t group_id;
    std::uint32_t word, status;
  };
  const std::uint32_t kSent = 0x12345678;  // what the request carries at +16
  const Case cases[] = {
      {241, 0, 0, MVX_ERR_DEV_SYSTEM_TIMED_OUT, 0},
      {242, 3, 0, MVX_ERR_AX_INVALID_VEL_CONFIG, 0},
      {242, 9, 0, kSent, MVX_ERR_INVALID_PHYSICAL_AXIS},
      {242, 4, 0, kSent, MVX_ERR_INVALID_PHYSICAL_AXIS},
      {243, 0, ServiceGroupIdOf(1), MVX_ERR_GP_INVALID_AXIS_COUNT, 0},
      {243, 0, ServiceGroupIdOf(2), kSent, MVX_ERR_INVALID_GROUP_HANDLE},  // 2 groups on this model
      {243, 0, 1, kSent, MVX_ERR_INVALID_GROUP_HANDLE},
      {243, 0, 0, kSent, MVX_ERR_INVALID_GROUP_HANDLE},
      {240, 0, 0, 0, MVX_ERR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    Message m(24);
    m.Put<std::uint16_t>(4, c.selector);
    m.Put<std::uint16_t>(6, c.axis);
    m.Put<std::uint64_t>(8, c.group_id);
    m.Put<std::uint32_t>(16, kSent);
    m.Put<std::uint32_t>(20, 0xFFFFFFFF);
    card.Send(kGetLastError, m);
    EXPECT_EQ(m.Get<std::uint32_t>(16), c.word) << c.selector << " " << c.axis;
    EXPECT_EQ(m.Get<std::uint32_t>(20), c.status) << c.selector << " " << c.axis;
  }
}

TEST(Mailbox, IdsTheServiceAnswersItself) {
  Card card;
  ASSERT_TRUE(card.ok());
  GroupContext& g1 = card.dev().groups[1];
  g1.member_count = 2;
  g1.members[0].axis = 0;
  g1.members[1].axis = 2;

  Message v219 = Mailbox(FWP_DEV_VERSION_219, 0, 4);
  for (int i = 0; i < 4; ++i) v219.Put<std::uint32_t>(20 + 4 * i, 0xAAAA);
  card.Send(kReadMailbox, v219);
  EXPECT_EQ(v219.Get<std::uint32_t>(0x214), 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v219.Get<std::uint32_t>(20 + 4 * i), 0u);

  Message members = Mailbox(806, 1, 1);
  members.Put<std::uint32_t>(0x214, 0x77);
  card.Send(kReadMailbox, members);
  EXPECT_EQ(members.Get<std::uint32_t>(20), 5u);
  EXPECT_EQ(members.Get<std::uint32_t>(0x214), 0u);

  Message no_group = Mailbox(806, 2, 1);  // this model has groups 0 and 1
  card.Send(kReadMailbox, no_group);
  EXPECT_EQ(no_group.Get<std::uint32_t>(0x214), MVX_ERR_INVALID_GROUP_HANDLE);

  for (std::uint32_t id : {251u, 252u, 258u}) {
    for (std::uint32_t code : {kReadMailbox, kWriteMailbox}) {
      Message m = Mailbox(id, 0, 1);
      card.Send(code, m);
      EXPECT_EQ(m.Get<std::uint32_t>(0x214), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED) << id;
    }
  }
  EXPECT_EQ(card.processor_calls(), 0);
}

TEST(Mailbox, WordCountsBeyondTheFirmwareCommandAreRefusedUntouched) {
  Card card;
  ASSERT_TRUE(card.ok());
  for (std::uint32_t code : {kReadMailbox, kWriteMailbox}) {
    Message m = Mailbox(FWP_DEV_AXIS_COUNT, 0, 33);
    for (int i = 0; i < 128; ++i) m.Put<std::uint32_t>(20 + 4 * i, 0xBEEF);
    const std::vector<std::uint8_t> sent = m.bytes;
    card.Send(code, m);
    EXPECT_EQ(m.Get<std::uint32_t>(0x214), MVX_ERR_INVALID_INPUT_PARAM);
    EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + 0x214, m.bytes.begin()));
  }
  for (std::uint32_t code : {kReadEeprom, kWriteEeprom}) {
    Message m(160);
    m.Put<std::uint32_t>(152, 33);
    card.Send(code, m);
    EXPECT_EQ(m.Get<std::uint32_t>(156), MVX_ERR_INVALID_INPUT_PARAM);
  }
  EXPECT_EQ(card.processor_calls(), 0);
}

TEST(Mailbox, ReadsAndWritesGoThroughTheFirmware) {
  Card card;
  ASSERT_TRUE(card.ok());
  Message axes = Mailbox(FWP_DEV_AXIS_COUNT, 0, 1);
  card.Send(kReadMailbox, axes);
  EXPECT_EQ(axes.Get<std::uint32_t>(0x214), 0u);
  EXPECT_EQ(axes.Get<std::uint32_t>(20), 4u);

  Message set = Mailbox(FWP_AX_VEL_LOW, 2, 1);
  set.Put<std::uint32_t>(20, 1234);
  card.Send(kWriteMailbox, set);
  EXPECT_EQ(set.Get<std::uint32_t>(0x214), 0u);
  Message get = Mailbox(FWP_AX_VEL_LOW, 2, 1);
  card.Send(kReadMailbox, get);
  EXPECT_EQ(get.Get<std::uint32_t>(0x214), 0u);
  EXPECT_EQ(get.Get<std::uint32_t>(20), 1234u);
  EXPECT_GE(card.processor_calls(), 3);
}

TEST(Eeprom, RecordRoundTripThroughTheFirmware) {
  Card card;
  ASSERT_TRUE(card.ok());
  Message w(160);
  w.Put<std::uint8_t>(0, 3);
  w.Put<std::uint32_t>(4, 0x11111111);
  w.Put<std::uint32_t>(8, 0x22222222);
  w.Put<std::uint32_t>(24, 0xA1);
  w.Put<std::uint32_t>(28, 0xA2);
  w.Put<std::uint32_t>(152, 32);  // more than fit behind the keys: the first 30 go
  card.Send(kWriteEeprom, w);
  EXPECT_EQ(w.Get<std::uint32_t>(156), 0u);

  Message r(160);
  r.Put<std::uint8_t>(0, 3);
  r.Put<std::uint32_t>(4, 0x11111111);
  r.Put<std::uint32_t>(8, 0x22222222);
  r.Put<std::uint32_t>(152, 2);
  card.Send(kReadEeprom, r);
  EXPECT_EQ(r.Get<std::uint32_t>(156), 0u);
  EXPECT_EQ(r.Get<std::uint32_t>(24), 0xA1u);
  EXPECT_EQ(r.Get<std::uint32_t>(28), 0xA2u);

  Message wrong = r;
  wrong.Put<std::uint32_t>(8, 0x33333333);
  card.Send(kReadEeprom, wrong);
  EXPECT_EQ(wrong.Get<std::uint32_t>(156), MVX_ERR_DEV_INVALID_PARAM);
}

}  // namespace
