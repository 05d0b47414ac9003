// The compare feeder, tick by tick: what the system commands of a compare
// table, an automatic run and a re-arm leave in the compare-value register
// of the axis, cycle after cycle.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "axis_card.h"
#include "simcard/firmware/compare_feed.h"
#include "simcard/firmware/register_model.h"

namespace {

using namespace axcmdtest;

// The tests drive a simulated axis card through its shared-memory system mailbox and watch the
// compare feed of one axis. The fixture's helpers post a table chunk, an automatic run or a
// re-arm, which the firmware handles within the call; values reach the compare register only on
// the ticks that follow. A test therefore loads, re-arms, sets the FIFO level if it wants another
// pace, and then ticks. Since several values can pass in one cycle, the expected numbers are the
// last value of each cycle, not the whole sequence.
constexpr std::uint8_t kVrn9641 = 0xA7;
// The model byte of the card that answers the compare ids with "function not supported".
constexpr std::uint8_t kVrn9641R = 0xA9;

class CompareFeedTest : public ::testing::Test {
 protected:
  // The default argument keeps the fixture default-constructible, as TEST_F needs, while a derived
  // fixture can pick another model.
  explicit CompareFeedTest(std::uint8_t model = kVrn9641) : card_(model) {}

  // A SET through the system handshake with any number of data words.
  std::uint32_t System(std::uint16_t id, std::uint8_t axis, std::uint32_t sub_index,
                       const std::vector<std::int32_t>& words = {}) {
    SharedBlock& sh = card_.shared();
    SystemCommandBlock b{};
    b.id = id;
    b.index = axis;
    b.set_flag = 1;
    b.sub_index = sub_index;
    b.word_count = static_cast<std::uint32_t>(words.size());
    // The copy stops at the 32 data words of the block, while word_count carries the full size.
    // Callers stay within 32; LoadTable cuts its chunks to that size.
    for (std::size_t i = 0; i < words.size() && i < 32; ++i) b.data[i] = static_cast<std::uint32_t>(words[i]);
    SharedStore(&sh.system_command, &b, sizeof b);
    HostPost(sh.system_handshake, kSystemPosted);
    // Runs the handler directly instead of waiting for a tick, so commands can be placed exactly
    // between two cycles.
    card_.fw().ProcessSystemCommand();
    return SharedField(sh.system_command.result);
  }
  std::uint32_t Auto(std::uint8_t axis, std::int32_t start, std::int32_t end, std::int32_t interval) {
    return System(FWP_AX_CMP_AUTO, axis, 0, {start, end, interval});
  }
  std::uint32_t Rearm(std::uint8_t axis, std::uint32_t index = 0) { return System(FWP_AX_CMP_INDEX, axis, index); }
  // A whole table as the service loads it: chunks of 32, each re-armed.
  void LoadTable(std::uint8_t axis, const std::vector<std::int32_t>& table) {
    // The chunk's offset travels as the sub-index: 300 points go out as nine chunks of 32 and a
    // last one of 12 at offset 288.
    for (std::size_t s = 0; s < table.size(); s += 32) {
      const std::size_t n = std::min<std::size_t>(32, table.size() - s);
      std::vector<std::int32_t> chunk(table.begin() + static_cast<long>(s), table.begin() + static_cast<long>(s + n));
      // A failed ASSERT leaves only this helper; the calling test goes on.
      ASSERT_EQ(System(FWP_AX_CMP_TABLE, axis, static_cast<std::uint32_t>(s), chunk), MVX_SUCCESS);
      ASSERT_EQ(Rearm(axis), MVX_SUCCESS);
    }
  }
  // The FIFO level the feeder sees: room = 127 - level.
  void SetFifoLevel(int axis, std::uint16_t level) { card_.fw().Registers().WriteAxis(axis, reg::kCompareReset, level); }
  std::int32_t Value(int axis) { return card_.fw().Registers().CompareValue(axis); }
  bool Active(int axis) { return (card_.fw().Axis(axis).mode_flags & kModeCompareTable) != 0; }

  // The value after each of `ticks` ticks.
  std::vector<std::int32_t> Feed(int axis, int ticks) {
    std::vector<std::int32_t> seen;
    for (int i = 0; i < ticks; ++i) {
      card_.Tick();
      seen.push_back(Value(axis));
    }
    return seen;
  }

  AxisCard card_;
};

std::vector<std::int32_t> Sequence(std::int32_t from, std::int32_t step, int n) {
  std::vector<std::int32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(from + step * i);
  return v;
}

TEST_F(CompareFeedTest, AutomaticRunFeedsItsValuesThenEnds) {
  struct Case {
    std::int32_t start, end, interval;
  } cases[] = {{0, 1000, 100}, {0, -1000, -100}, {-100, -1000, -100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " to " << c.end << " by " << c.interval);
    ASSERT_EQ(Auto(0, c.start, c.end, c.interval), MVX_SUCCESS);
    ASSERT_EQ(Rearm(0), MVX_SUCCESS);
    SetFifoLevel(0, 126);  // one value per cycle
    // Both ends belong to the run: 0 to 1000 by 100 gives 11 values, -100 to -1000 by -100 gives
    // 10.
    const int n = (c.end - c.start) / c.interval + 1;
    std::vector<std::int32_t> expected = Sequence(c.start, c.interval, n);
    for (int i = 0; i < 3; ++i) expected.push_back(c.end);  // the feed has ended: the last value stays
    EXPECT_EQ(Feed(0, n + 3), expected);
    EXPECT_FALSE(Active(0));
    EXPECT_EQ(card_.fw().CompareFeedOf(0).automatic, 0);
  }
}

TEST_F(CompareFeedTest, RoomIs127LessTheFifoLevel) {
  // From 0 by 1, the register always shows the number of values fed so far less one.
  ASSERT_EQ(Auto(1, 0, 1000000, 1), MVX_SUCCESS);
  ASSERT_EQ(Rearm(1), MVX_SUCCESS);  // writes the reset register: level 1
  // Level 1 leaves room for 126 values: 0 to 125 in the first cycle, 126 to 251 in the second.
  EXPECT_EQ(Feed(1, 2), (std::vector<std::int32_t>{125, 251}));
  SetFifoLevel(1, 0x80 | 100);  // only the low 7 bits count: room 27
  // 27 more values, 252 to 278.
  EXPECT_EQ(Feed(1, 1), (std::vector<std::int32_t>{278}));
  SetFifoLevel(1, 127);  // full: nothing fed
  EXPECT_EQ(Feed(1, 2), (std::vector<std::int32_t>{278, 278}));
  EXPECT_TRUE(Active(1));
}

TEST_F(CompareFeedTest, TableIsFedOverSeveralCycles) {
  const std::vector<std::int32_t> table = Sequence(-5000, 7, 300);
  LoadTable(0, table);
  // The ten re-arms of LoadTable leave the count alone; it falls to 0 only when the feed ends.
  EXPECT_EQ(card_.fw().CompareFeedOf(0).count, 300u);
  // 300 points at 126 per cycle go as 126, 126 and 48, so the third tick ends the feed and the
  // fourth changes nothing.
  EXPECT_EQ(Feed(0, 4), (std::vector<std::int32_t>{table[125], table[251], table[299], table[299]}));
  EXPECT_FALSE(Active(0));
  EXPECT_EQ(card_.fw().CompareFeedOf(0).count, 0u);
}

TEST_F(CompareFeedTest, ChunksLoadedBetweenTicksEndOnTheLastPoint) {
  // 33 points, a tick between the two chunks: each chunk re-arms at entry 0.
  const std::vector<std::int32_t> table = Sequence(100, 10, 33);
  ASSERT_EQ(System(FWP_AX_CMP_TABLE, 0, 0, std::vector<std::int32_t>(table.begin(), table.begin() + 32)), 0u);
  ASSERT_EQ(Rearm(0), MVX_SUCCESS);
  EXPECT_EQ(Feed(0, 1), (std::vector<std::int32_t>{table[31]}));
  EXPECT_FALSE(Active(0));
  // Offset 32 appends to the first chunk, though that one has already been fed. The 33 entries fit
  // in one cycle's room, so the register ends on 100 + 10 * 32 = 420.
  ASSERT_EQ(System(FWP_AX_CMP_TABLE, 0, 32, {table[32]}), 0u);
  ASSERT_EQ(Rearm(0), MVX_SUCCESS);
  EXPECT_EQ(Feed(0, 1), (std::vector<std::int32_t>{table[32]}));
  EXPECT_FALSE(Active(0));
}

TEST_F(CompareFeedTest, StartEqualToEndFeedsEveryCycle) {
  ASSERT_EQ(Auto(0, 500, 500, 7), MVX_SUCCESS);
  // The run counts as done even before it is armed, yet the feed goes on past the end value.
  EXPECT_EQ(card_.fw().CompareFeedOf(0).done, 1);
  ASSERT_EQ(Rearm(0), MVX_SUCCESS);
  SetFifoLevel(0, 125);  // two values per cycle
  // The start value is fed first: 500 and 507, then 514 and 521, then 528 and 535.
  EXPECT_EQ(Feed(0, 3), (std::vector<std::int32_t>{507, 521, 535}));
  card_.Tick(100);
  EXPECT_TRUE(Active(0));
  EXPECT_EQ(Value(0), 535 + 100 * 14);
}

TEST_F(CompareFeedTest, RefusedShortRunKeepsItsValuesAndATableLoadedAfterItIsFed) {
  // The interval of 10 oversteps the span of 5. This refusal comes after the fields are stored,
  // unlike the interval refusals in RefusalsChangeNothing.
  EXPECT_EQ(Auto(0, 0, 5, 10), MVX_ERR_DEV_INVALID_COMPARE_RANGE);
  // A reference to the live state: the check after LoadTable sees automatic change through it.
  const CompareFeed& f = card_.fw().CompareFeedOf(0);
  EXPECT_EQ(f.start, 0);
  EXPECT_EQ(f.end, 5);
  EXPECT_EQ(f.interval, 10);
  EXPECT_EQ(f.next, 0);
  EXPECT_EQ(f.automatic, 1);
  // A table loaded now is what is fed, not the stored run.
  LoadTable(0, {11, 22, 33});
  EXPECT_EQ(f.automatic, 0);
  EXPECT_EQ(Feed(0, 1), (std::vector<std::int32_t>{33}));
  // Likewise after a run with start = end.
  ASSERT_EQ(Auto(0, 40, 40, 1), MVX_SUCCESS);
  LoadTable(0, {44, 55});
  EXPECT_EQ(Feed(0, 2), (std::vector<std::int32_t>{55, 55}));
  EXPECT_FALSE(Active(0));
}

TEST_F(CompareFeedTest, LargeIntervalsEndTheRunWithoutOverflow) {
  // 126 x 100,000,000 is beyond 32 bits: the run must still see its end.
  ASSERT_EQ(Auto(0, 0, 2000000000, 100000000), MVX_SUCCESS);
  ASSERT_EQ(Rearm(0), MVX_SUCCESS);
  // All 21 values fit in the first cycle, so the end must be noticed midway through the room of
  // 126.
  EXPECT_EQ(Feed(0, 2), (std::vector<std::int32_t>{2000000000, 2000000000}));
  EXPECT_FALSE(Active(0));
  // Here the span itself, -4294966000, exceeds 32 bits. The run has three values: 2147483000, 0
  // and -2147483000.
  ASSERT_EQ(Auto(1, 2147483000, -2147483000, -2147483000), MVX_SUCCESS);
  ASSERT_EQ(Rearm(1), MVX_SUCCESS);
  EXPECT_EQ(Feed(1, 1), (std::vector<std::int32_t>{-2147483000}));
  EXPECT_FALSE(Active(1));
}

TEST_F(CompareFeedTest, RearmRestartsAtEntryZeroWhateverTheIndex) {
  LoadTable(0, Sequence(1, 1, 200));
  EXPECT_EQ(Feed(0, 1), (std::vector<std::int32_t>{126}));
  // Had index 150 been honoured, the next tick would have fed the last 50 entries and shown 200
  // instead of 126.
  ASSERT_EQ(Rearm(0, 150), MVX_SUCCESS);
  EXPECT_EQ(card_.fw().CompareFeedOf(0).read_index, 0u);
  EXPECT_EQ(Feed(0, 1), (std::vector<std::int32_t>{126}));
  // A re-arm of an emptied table feeds nothing and ends at once.
  card_.Tick();
  ASSERT_EQ(Rearm(0), MVX_SUCCESS);
  EXPECT_EQ(Feed(0, 1), (std::vector<std::int32_t>{200}));
  EXPECT_FALSE(Active(0));
}

TEST_F(CompareFeedTest, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    std::uint16_t id;
    std::uint8_t axis;
    std::uint32_t sub_index;
    std::vector<std::int32_t> words;
    std::uint32_t code;
  } cases[] = {
      {"table on axis 2", FWP_AX_CMP_TABLE, 2, 0, {1}, MVX_ERR_DEV_INVALID_TABLE_ID},
      {"run on axis 2", FWP_AX_CMP_AUTO, 2, 0, {0, 10, 1}, MVX_ERR_DEV_INVALID_TABLE_ID},
      {"table past 100,000", FWP_AX_CMP_TABLE, 0, 99990, Sequence(0, 1, 11), MVX_ERR_DEV_DATA_INDEX_EXCEEDED_BUFFER_SIZE},
      {"offset that wraps 32 bits", FWP_AX_CMP_TABLE, 0, 0xFFFFFFF0u, Sequence(0, 1, 32),
       MVX_ERR_DEV_DATA_INDEX_EXCEEDED_BUFFER_SIZE},
      {"interval 0", FWP_AX_CMP_AUTO, 0, 0, {0, 10, 0}, MVX_ERR_DEV_INVALID_COMPARE_INTERVAL},
      {"positive interval downward", FWP_AX_CMP_AUTO, 0, 0, {10, 0, 1}, MVX_ERR_DEV_INVALID_COMPARE_INTERVAL},
      {"negative interval upward", FWP_AX_CMP_AUTO, 1, 0, {0, 10, -1}, MVX_ERR_DEV_INVALID_COMPARE_INTERVAL},
  };
  // In the wrapping case, 0xFFFFFFF0 + 32 is 16 in 32 bits, which would pass a plain check against
  // the table size.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(System(c.id, c.axis, c.sub_index, c.words), c.code);
  }
  EXPECT_EQ(System(FWP_AX_CMP_TABLE, 0, 99990, Sequence(0, 1, 10)), MVX_SUCCESS);  // ends at 100,000
  for (int a = 0; a < 2; ++a) {
    // Both fields still being 0 shows that the refused runs, with intervals 1 and -1, stored
    // nothing.
    EXPECT_EQ(card_.fw().CompareFeedOf(a).automatic, 0);
    EXPECT_EQ(card_.fw().CompareFeedOf(a).interval, 0);
  }
  EXPECT_EQ(card_.fw().CompareFeedOf(0).count, 100000u);
  EXPECT_EQ(card_.fw().CompareFeedOf(1).count, 0u);
}

TEST_F(CompareFeedTest, OtherAxesTakeTheRearmButAreNotFed) {
  // A re-arm is accepted on axis 2, although a table or a run is refused there. The flag then
  // stays set, as no feed ever ends it.
  ASSERT_EQ(Rearm(2), MVX_SUCCESS);
  card_.Tick(3);
  EXPECT_TRUE(Active(2));
  EXPECT_EQ(Value(2), 0);
}

TEST_F(CompareFeedTest, SingleCompareValueStopsTheFeed) {
  // A run this long is still far from its end after one tick, so only the single value can have
  // cleared the flag.
  ASSERT_EQ(Auto(0, 0, 1000000, 1), MVX_SUCCESS);
  ASSERT_EQ(Rearm(0), MVX_SUCCESS);
  card_.Tick();
  AxisCommandRecord r = Cmd(AXCMD_SET_CMP_DATA);
  r.value = -42;
  ASSERT_EQ(card_.Command(0, r), MVX_SUCCESS);
  EXPECT_FALSE(Active(0));
  EXPECT_EQ(Feed(0, 2), (std::vector<std::int32_t>{-42, -42}));
}

TEST_F(CompareFeedTest, FeedingRaisesNoCompareEvent) {
  // Discards earlier events, so the final check sees only those raised while feeding.
  card_.TakeEvents(0);
  LoadTable(0, Sequence(0, 1, 100));
  // The 100 points fit in the first cycle; the other two ticks cover the time after the feed has
  // ended.
  card_.Tick(3);
  EXPECT_EQ(card_.TakeEvents(0) & kAxisEventCompare, 0u);
}

class CompareFeedWithoutFeature : public CompareFeedTest {
 protected:
  CompareFeedWithoutFeature() : CompareFeedTest(kVrn9641R) {}
};

TEST_F(CompareFeedWithoutFeature, CompareIdsAnswerFeatureMissing) {
  EXPECT_EQ(System(FWP_AX_CMP_TABLE, 0, 0, {1}), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Auto(0, 0, 10, 1), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Rearm(0), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
  // The refused re-arm must not set the mode flag either.
  EXPECT_FALSE(Active(0));
}

}  // namespace
