// The card service's axis I/O, compare and latch handlers on a real device
// context with its firmware: what each code posts or asks of the firmware,
// and what it reads back.
#include "simcard/service/io_handlers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "mvx/error_codes.h"
#include "simcard/firmware/axis_commands.h"
#include "simcard/firmware/firmware.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"
#include "tests/simcard/service/context_card.h"
#include "tests/support/wait.h"

namespace {

using namespace simcard;
using namespace simcard::service;
using ctxcard::Message;

// Copy of four fields of the shared system command block. It is taken per command, so a test can
// still check order, offset and length once later commands have reused the block.
struct SystemCall {
  std::uint16_t id;
  std::uint8_t index;
  std::uint32_t sub_index;
  std::uint32_t word_count;
};

// A card whose firmware ticks on its own thread; every system command the
// service runs is recorded before the firmware takes it.
class Card : public ctxcard::ContextCard {
 public:
  // The callback handed to the base is the path by which a system command reaches the firmware:
  // RunSystem records it, then passes it on.
  explicit Card(std::uint32_t number = 0xA7000000)
      : ContextCard(number, [this](DeviceContext& dev) { RunSystem(dev); }, true) {}

  // Returns a copy made under the lock, so a test can walk the list while further commands are
  // being recorded.
  std::vector<SystemCall> Calls() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.clear();
  }
  // Takes no lock of its own because Calls() already does; std::mutex is not recursive, so holding
  // lock_ here as well would deadlock.
  std::vector<std::uint16_t> Ids() {
    std::vector<std::uint16_t> ids;
    for (const SystemCall& c : Calls()) ids.push_back(c.id);
    return ids;
  }
  // Snapshot of the axis's command record in shared memory. Tests read it after the request has
  // returned, so it shows the last command posted for that axis.
  fw::AxisCommandRecord Posted(unsigned axis) { return fw::SharedSnapshot(dev().shared_block->axis_command[axis]); }
  // Unlike Posted(), this is a reference to the firmware's own live state, not a copy.
  const fw::CompareFeed& Feed(int axis) { return dev().firmware->CompareFeedOf(axis); }

  // A one-word SET as the driver's mailbox write reaches the firmware.
  std::uint32_t SetParam(std::uint16_t id, std::uint8_t axis, std::uint32_t value) {
    // Bypasses the service's request handlers but still passes through RunSystem, so a parameter
    // set this way shows up in Calls() too. The 4 is the byte length of the single word.
    return dev().mailbox->SendSystemCommand(id, axis, 0, &value, 4);
  }

  // A 16-byte axis request: channel at +6, value at +8; its status (+12).
  std::uint32_t Io(std::uint32_t code, std::uint16_t axis, std::int16_t channel, std::uint32_t value,
                   std::uint32_t* reply = nullptr) {
    // Request and answer share the buffer: the value sent at +8 is also where a read leaves its
    // result, so `reply` is meaningful only when the returned status is success.
    Message m(16);
    m.Put<std::uint16_t>(4, axis).Put<std::int16_t>(6, channel).Put<std::uint32_t>(8, value);
    Send(code, m);
    if (reply != nullptr) *reply = m.Get<std::uint32_t>(8);
    return m.Get<std::uint32_t>(12);
  }
  // A 12-byte latch request; its status (+8), the u16 at +6 into `reply`.
  std::uint32_t Latch(std::uint32_t code, std::uint16_t axis, std::uint16_t* reply = nullptr) {
    Message m(12);
    m.Put<std::uint16_t>(4, axis);
    Send(code, m);
    if (reply != nullptr) *reply = m.Get<std::uint16_t>(6);
    return m.Get<std::uint32_t>(8);
  }
  // By default the message fits its points exactly and announces their true number. A nonzero
  // `size` or an `announced` other than ~0u overrides one of these, which lets a test send a
  // header that contradicts its buffer.
  std::uint32_t CmpTable(std::uint16_t axis, std::uint32_t first, const std::vector<std::int32_t>& points,
                         std::size_t size = 0, std::uint32_t announced = ~0u) {
    Message m(size ? size : 24 + 4 * points.size());
    m.Put<std::uint16_t>(4, axis)
        .Put<std::uint32_t>(8, announced == ~0u ? static_cast<std::uint32_t>(points.size()) : announced)
        .Put<std::uint32_t>(16, first);
    // Writes only the points that fit whole. With ten points and a size of 48, i = 5 ends at byte
    // 48 and is written, i = 6 would end at 52, so six go in.
    for (std::size_t i = 0; i < points.size() && 24 + 4 * i + 4 <= m.bytes.size(); ++i)
      m.Put<std::int32_t>(24 + 4 * i, points[i]);
    Send(IOCTL_AX_SET_CMP_TABLE, m, 24);
    return m.Get<std::uint32_t>(20);
  }
  std::uint32_t CmpAuto(std::uint16_t axis, std::int32_t start, std::int32_t end, std::int32_t interval) {
    Message m(28);
    m.Put<std::uint16_t>(4, axis).Put(8, start).Put(12, end).Put(16, interval);
    Send(IOCTL_AX_SET_CMP_AUTO, m);
    return m.Get<std::uint32_t>(24);
  }
  // Serves both set and get: +12 carries the value in and the result out, and the status sits
  // before it at +8.
  std::uint32_t CmpData(std::uint32_t code, std::uint16_t axis, std::int32_t value, std::int32_t* reply = nullptr) {
    Message m(16);
    m.Put<std::uint16_t>(4, axis).Put<std::int32_t>(12, value);
    Send(code, m);
    if (reply != nullptr) *reply = m.Get<std::int32_t>(12);
    return m.Get<std::uint32_t>(8);
  }
  std::uint32_t LatchData(std::uint16_t axis, std::uint32_t counter, std::int32_t* position) {
    Message m(20);
    // The -1 preset at +12 lets a caller tell an untouched field from a returned position.
    m.Put<std::uint16_t>(4, axis).Put<std::uint32_t>(8, counter).Put<std::int32_t>(12, -1);
    Send(IOCTL_AX_GET_LATCH_DATA, m);
    *position = m.Get<std::int32_t>(12);
    return m.Get<std::uint32_t>(16);
  }

 private:
  // Records before processing, so commands the firmware goes on to refuse are listed as well;
  // several tests rely on that.
  void RunSystem(DeviceContext& dev) {
    const fw::SystemCommandBlock& b = dev.shared_block->system_command;
    {
      // The lock covers only the append and is released before the firmware runs, so readers of
      // the list never wait for command processing.
      std::lock_guard<std::mutex> hold(lock_);
      calls_.push_back({b.id, b.index, b.sub_index, b.word_count});
    }
    dev.firmware->ProcessSystemCommand();
  }

  std::mutex lock_;
  std::vector<SystemCall> calls_;
};

// Needed because the firmware acts on posted commands in its own thread, some time after the
// request returns. Predicates also check the request's status, so a failed read cannot pass for
// the awaited value.
bool Eventually(const std::function<bool()>& pred) {
  return mvxtest::WaitUntil(pred, std::chrono::seconds(20));
}

TEST(AxisIo, OutputBitsGoThroughTheAxisCommandAndReadBack) {
  Card card;
  ASSERT_TRUE(card.ok());
  // The outputs as general outputs, so that every channel shows its level.
  ASSERT_EQ(card.SetParam(FWP_AX_GEN_DO_ENABLE, 1, 1), MVX_SUCCESS);
  for (std::int16_t channel = 4; channel <= 7; ++channel) {
    SCOPED_TRACE(channel);
    ASSERT_EQ(card.Io(IOCTL_AX_DO_SET_BIT, 1, channel, 0x11), MVX_SUCCESS);  // bit 0 of +8 is the value
    // The service numbers these outputs 4 to 7 and the firmware 0 to 3, so channel 5 is posted as
    // 1. The sent 0x11 must arrive as 1, with its upper bits dropped.
    const fw::AxisCommandRecord posted = card.Posted(1);
    EXPECT_EQ(posted.type, fw::AXCMD_DO_SET_BIT);
    EXPECT_EQ(posted.channel, channel - 4);
    EXPECT_EQ(posted.sub_argument, 1);
    std::uint32_t bit = 0;
    EXPECT_TRUE(Eventually([&] { return card.Io(IOCTL_AX_DO_GET_BIT, 1, channel, 0, &bit) == 0 && bit == 1; }));
    std::uint32_t byte = 0;
    EXPECT_EQ(card.Io(IOCTL_AX_DO_GET_BYTE, 1, 0, 0, &byte), MVX_SUCCESS);
    // For channel 5 the firmware's bit 1 gives 2, and 2 << 4 is 0x20, or 1 << 5. Exact equality
    // also demands that the previous channel is off again, hence the switch-off and wait that end
    // each pass.
    EXPECT_EQ(byte, (1u << channel));  // shifted left by 4: channel n shows at bit n
    ASSERT_EQ(card.Io(IOCTL_AX_DO_SET_BIT, 1, channel, 2), MVX_SUCCESS);  // bit 0 clear: off
    EXPECT_TRUE(Eventually([&] { return card.Io(IOCTL_AX_DO_GET_BIT, 1, channel, 0, &bit) == 0 && bit == 0; }));
  }
}

TEST(AxisIo, InputBitsAndBytes) {
  Card card;
  ASSERT_TRUE(card.ok());
  ASSERT_EQ(card.Io(IOCTL_AX_DI_SET_BIT, 0, 1, 1), MVX_SUCCESS);
  EXPECT_EQ(card.Posted(0).type, fw::AXCMD_DI_SET_BIT);
  EXPECT_EQ(card.Posted(0).channel, 1);  // no offset for inputs
  ASSERT_EQ(card.Io(IOCTL_AX_DI_SET_BIT, 0, 3, 1), MVX_SUCCESS);
  std::uint32_t v = 0;
  // Inputs 1 and 3 give binary 1010, or 0xA. Waiting for the whole byte makes sure both commands
  // have taken effect before the single reads below, which do not wait.
  EXPECT_TRUE(Eventually([&] { return card.Io(IOCTL_AX_DI_GET_BYTE, 0, 0, 0, &v) == 0 && v == 0xA; }));
  // For this read the channel field is a right shift: 0xA >> 1 is 5.
  EXPECT_EQ(card.Io(IOCTL_AX_DI_GET_BYTE, 0, 1, 0, &v), MVX_SUCCESS);
  EXPECT_EQ(v, 0x5u);
  EXPECT_EQ(card.Io(IOCTL_AX_DI_GET_BYTE, 0, 33, 0, &v), MVX_SUCCESS);  // shift taken modulo 32
  EXPECT_EQ(v, 0x5u);
  for (std::int16_t bit = 0; bit < 4; ++bit) {
    EXPECT_EQ(card.Io(IOCTL_AX_DI_GET_BIT, 0, bit, 0, &v), MVX_SUCCESS);
    EXPECT_EQ(v, bit == 1 || bit == 3 ? 1u : 0u) << bit;
  }
  ASSERT_EQ(card.Io(IOCTL_AX_DI_SET_BIT, 0, 3, 0), MVX_SUCCESS);
  EXPECT_TRUE(Eventually([&] { return card.Io(IOCTL_AX_DI_GET_BIT, 0, 3, 0, &v) == 0 && v == 0; }));
}

TEST(AxisIo, OutputByteWriteIsRefusedAsGiven) {
  Card card;
  ASSERT_TRUE(card.ok());
  // Axis 0 is valid, so the refusal concerns the command itself and not its addressing.
  EXPECT_EQ(card.Io(IOCTL_AX_DO_SET_BYTE, 0, 0, 0xF0), MVX_ERR_INVALID_AXIS_COMMAND);
}

TEST(AxisIo, AxisIndexIsChecked) {
  Card card;
  ASSERT_TRUE(card.ok());
  for (std::uint32_t code : {IOCTL_AX_DO_SET_BIT, IOCTL_AX_DO_GET_BIT, IOCTL_AX_DI_SET_BIT, IOCTL_AX_DI_GET_BIT,
                             IOCTL_AX_DI_GET_BYTE, IOCTL_AX_DO_GET_BYTE, IOCTL_AX_DO_SET_BYTE}) {
    EXPECT_EQ(card.Io(code, 4, 4, 1), MVX_ERR_INVALID_PHYSICAL_AXIS) << std::hex << code;
  }
  EXPECT_EQ(card.CmpAuto(4, 0, 10, 1), MVX_ERR_INVALID_PHYSICAL_AXIS);
  EXPECT_EQ(card.Latch(IOCTL_AX_TRIGGER_LATCH, 4), MVX_ERR_INVALID_PHYSICAL_AXIS);
  // The compare and latch requests would otherwise run system commands; an empty list shows the
  // axis is checked before any is sent.
  EXPECT_TRUE(card.Calls().empty());
}

TEST(Compare, SingleValueIsPostedAndReadBack) {
  Card card;
  ASSERT_TRUE(card.ok());
  ASSERT_EQ(card.CmpData(IOCTL_AX_SET_CMP_DATA, 1, -1235), MVX_SUCCESS);
  EXPECT_EQ(card.Posted(1).type, fw::AXCMD_SET_CMP_DATA);
  EXPECT_EQ(card.Posted(1).value, -1235);
  std::int32_t v = 0;
  // Read without waiting: the new value must be visible as soon as the set has returned. A
  // negative value also shows that the sign survives the trip.
  EXPECT_EQ(card.CmpData(IOCTL_AX_GET_CMP_DATA, 1, 0, &v), MVX_SUCCESS);
  EXPECT_EQ(v, -1235);
}

TEST(Compare, TableChunkIsLoadedAtItsOffsetAndReArmed) {
  Card card;
  ASSERT_TRUE(card.ok());
  std::vector<std::int32_t> points;
  for (int i = 0; i < 32; ++i) points.push_back(1000 * i - 7);
  // An offset beyond 16 bits: the points of a long table keep their place.
  ASSERT_EQ(card.CmpTable(0, 70000, points), MVX_SUCCESS);
  // One request makes two system commands, in this order: the load, then the index command that
  // re-arms the feed.
  const std::vector<SystemCall> calls = card.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].id, FWP_AX_CMP_TABLE);
  EXPECT_EQ(calls[0].sub_index, 70000u);
  EXPECT_EQ(calls[0].word_count, 32u);
  EXPECT_EQ(calls[1].id, FWP_AX_CMP_INDEX);
  // The last of the 32 points lands at 70000 + 31. An offset cut to 16 bits would have put the
  // chunk at 4464 instead.
  EXPECT_EQ(card.Feed(0).table[70031], points[31]);
  std::int32_t v = 0;
  EXPECT_TRUE(Eventually([&] { return card.CmpData(IOCTL_AX_GET_CMP_DATA, 0, 0, &v) == 0 && v == points[31]; }));
}

TEST(Compare, ShortOrOversizedChunksAreRefusedWithNothingLoaded) {
  Card card;
  ASSERT_TRUE(card.ok());
  const std::vector<std::int32_t> ten(10, 5);
  EXPECT_EQ(card.CmpTable(0, 0, ten, 48), MVX_ERR_INVALID_INPUT_PARAM);  // 10 points announced in 48 bytes
  // This message is consistent, 24 + 4 * 33 = 156 bytes, so it is the count that is refused; 32
  // points pass in the test above.
  EXPECT_EQ(card.CmpTable(0, 0, std::vector<std::int32_t>(33, 5)), MVX_ERR_INVALID_INPUT_PARAM);
  // 4 * 0x40000002 is 0x100000008, which leaves 8 in 32 bits. The needed size would then seem to
  // be 32 bytes and fit the 64 given, so the check must not wrap.
  EXPECT_EQ(card.CmpTable(0, 0, ten, 64, 0x40000002u), MVX_ERR_INVALID_INPUT_PARAM);  // 24 + 4n wraps 32 bits
  EXPECT_TRUE(card.Calls().empty());
  EXPECT_EQ(card.Feed(0).count, 0u);
  EXPECT_EQ(card.CmpTable(2, 0, ten), MVX_ERR_DEV_INVALID_TABLE_ID);  // no feed on axis 2
  // This refusal comes after the load command was run, and no index command follows: a failed load
  // is not re-armed.
  EXPECT_EQ(card.Ids(), (std::vector<std::uint16_t>{FWP_AX_CMP_TABLE}));
}

TEST(Compare, AutomaticRunIsReArmedOnlyWhenTaken) {
  Card card;
  ASSERT_TRUE(card.ok());
  // An interval of 10 does not fit between 0 and 5. The command is still recorded, so the list is
  // cleared before the accepted run.
  EXPECT_EQ(card.CmpAuto(0, 0, 5, 10), MVX_ERR_DEV_INVALID_COMPARE_RANGE);
  EXPECT_EQ(card.Ids(), (std::vector<std::uint16_t>{FWP_AX_CMP_AUTO}));
  card.ClearCalls();
  ASSERT_EQ(card.CmpAuto(1, 0, 1000, 100), MVX_SUCCESS);
  EXPECT_EQ(card.Ids(), (std::vector<std::uint16_t>{FWP_AX_CMP_AUTO, FWP_AX_CMP_INDEX}));
  // Three words, matching the start, end and interval of the request.
  EXPECT_EQ(card.Calls()[0].word_count, 3u);
  std::int32_t v = 0;
  EXPECT_TRUE(Eventually([&] { return card.CmpData(IOCTL_AX_GET_CMP_DATA, 1, 0, &v) == 0 && v == 1000; }));
}

TEST(Compare, IndexChangeCarriesItsIndex) {
  Card card;
  ASSERT_TRUE(card.ok());
  Message m(24);
  m.Put<std::uint16_t>(4, 1).Put<std::uint32_t>(16, 77);
  card.Send(IOCTL_AX_CHANGE_CMP_INDEX, m);
  EXPECT_EQ(m.Get<std::uint32_t>(20), MVX_SUCCESS);
  const std::vector<SystemCall> calls = card.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].id, FWP_AX_CMP_INDEX);
  EXPECT_EQ(calls[0].index, 1);
  EXPECT_EQ(calls[0].sub_index, 77u);
  EXPECT_EQ(card.Feed(1).read_index, 0u);  // the firmware restarts at entry 0
}

TEST(Latch, TriggerSetsTheFlagAndBothCountersResetClearsTheFlag) {
  Card card;
  ASSERT_TRUE(card.ok());
  std::int32_t p = 0;
  // Counters 0 and 1 are accepted, 2 is not, and a refused request leaves the -1 preset in place.
  EXPECT_EQ(card.LatchData(0, 2, &p), MVX_ERR_INVALID_COUNTER_NUMBER);
  EXPECT_EQ(p, -1);
  Message pos(16);
  pos.Put<std::uint16_t>(4, 0).Put<std::int32_t>(8, 4321);
  card.Send(IOCTL_AX_SET_CMD_POSITION, pos);
  ASSERT_EQ(pos.Get<std::uint32_t>(12), MVX_SUCCESS);
  ASSERT_EQ(card.SetParam(FWP_AX_LATCH_EN, 0, 1), MVX_SUCCESS);
  // The trigger must wait until the axis status shows the new position; otherwise the latch could
  // capture an earlier one and the 4321 checks below would fail.
  ASSERT_TRUE(Eventually([&] { return fw::SharedField(card.dev().shared_block->axis_status[0].command_position) == 4321; }));
  ASSERT_EQ(card.Latch(IOCTL_AX_TRIGGER_LATCH, 0), MVX_SUCCESS);
  std::uint16_t flag = 0;
  // Latched data is read only once the flag is up, since the trigger too takes effect after its
  // request has returned.
  EXPECT_TRUE(Eventually([&] { return card.Latch(IOCTL_AX_GET_LATCH_FLAG, 0, &flag) == 0 && flag == 1; }));
  for (std::uint32_t counter : {0u, 1u}) {
    EXPECT_EQ(card.LatchData(0, counter, &p), MVX_SUCCESS);
    EXPECT_EQ(p, 4321) << counter;
  }
  ASSERT_EQ(card.Latch(IOCTL_AX_RESET_LATCH, 0), MVX_SUCCESS);
  EXPECT_TRUE(Eventually([&] { return card.Latch(IOCTL_AX_GET_LATCH_FLAG, 0, &flag) == 0 && flag == 0; }));
  // The list is exact, so neither the position write, the refused counter nor the repeated flag
  // polls may add a system command. Each accepted counter read adds one, in the order the loop
  // asks.
  EXPECT_EQ(card.Ids(), (std::vector<std::uint16_t>{FWP_AX_LATCH_EN, FWP_AX_LATCH_TRIGGER, FWP_AX_1793,
                                                    FWP_AX_1794, FWP_AX_LATCH_RESET}));
}

}  // namespace
