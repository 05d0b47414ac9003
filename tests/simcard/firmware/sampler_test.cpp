// The motion-data sampler tick by tick: configuration through the system
// commands, the start triggers in the per-axis step, sampling after the
// pulse output, and the read-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "axis_card.h"
#include "simcard/firmware/sampler.h"

namespace {

using namespace axcmdtest;

constexpr std::uint8_t kSamplerModel = 0xA7;  // 4 axes, sampler and CAM
constexpr std::uint8_t kNoSamplerModel = 0xAA;

struct Answer {
  std::uint32_t result = 0;
  std::vector<std::uint32_t> data;
};

// One system command as the card service sends it: `words` data words
// answered back (GET) or sent (SET).
Answer Sys(AxisCard& card, std::uint16_t id, std::uint8_t index, bool set, std::uint32_t sub = 0,
           const std::vector<std::uint32_t>& data = {}, std::optional<std::uint32_t> words = {}) {
  SharedBlock& sh = card.shared();
  SystemCommandBlock b{};
  b.id = id;
  b.index = index;
  b.set_flag = set ? 1 : 0;
  b.sub_index = sub;
  b.word_count = words ? *words : static_cast<std::uint32_t>(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) b.data[i] = data[i];
  SharedStore(&sh.system_command, &b, sizeof b);
  HostPost(sh.system_handshake, kSystemPosted);
  card.fw().ProcessSystemCommand();
  EXPECT_EQ(HandshakeState(sh.system_handshake), 0u);
  Answer a;
  a.result = SharedField(sh.system_command.result);
  SystemCommandBlock back{};
  SharedLoad(&back, &sh.system_command, sizeof back);
  a.data.assign(back.data, back.data + b.word_count);
  return a;
}

std::uint32_t ConfigWord(std::uint8_t axis, std::uint8_t trigger, std::uint8_t interval, std::uint8_t source) {
  return std::uint32_t{axis} | std::uint32_t{trigger} << 8 | std::uint32_t{interval} << 16 |
         std::uint32_t{source} << 24;
}

std::uint32_t Configure(AxisCard& card, std::uint8_t channel, std::uint32_t config, std::uint32_t limit) {
  return Sys(card, FWP_MDAQ_CONFIG, channel, true, 0, {config, limit}).result;
}
std::uint32_t Start(AxisCard& card) { return Sys(card, FWP_MDAQ_START, 0, true).result; }
std::uint32_t Stop(AxisCard& card) { return Sys(card, FWP_MDAQ_STOP, 0, true).result; }
std::uint32_t StatusWord(AxisCard& card, std::uint8_t channel) {
  Answer a = Sys(card, FWP_MDAQ_STATUS, channel, false, 0, {}, 1);
  EXPECT_EQ(a.result, MVX_SUCCESS);
  return a.data[0];
}
std::uint32_t Taken(AxisCard& card, std::uint8_t channel) { return StatusWord(card, channel) & 0xFFFF; }
std::uint32_t StateOf(AxisCard& card, std::uint8_t channel) { return (StatusWord(card, channel) >> 16) & 0xF; }
Answer Data(AxisCard& card, std::uint8_t channel, std::uint32_t first, std::uint32_t n) {
  return Sys(card, FWP_MDAQ_DATA, channel, false, first, {}, n);
}

struct Sampler : ::testing::Test {
  AxisCard card{kSamplerModel};
};

TEST_F(Sampler, FirmwareResetLeavesChannelsIdleWithLimit2000AndInterval10) {
  for (std::uint8_t ch = 0; ch < 4; ++ch) {
    Answer cfg = Sys(card, FWP_MDAQ_CONFIG, ch, false, 0, {}, 2);
    ASSERT_EQ(cfg.result, MVX_SUCCESS);
    EXPECT_EQ(cfg.data[0], ConfigWord(0, 0, 10, 0));
    EXPECT_EQ(cfg.data[1], 2000u);
    EXPECT_EQ(StatusWord(card, ch), 0u);
  }
  static_assert(sizeof(SamplerChannel) * SamplerArea::kChannels == 4 * 8012);
}

TEST_F(Sampler, ConfigurationIsCheckedAndReadBack) {
  ASSERT_EQ(Configure(card, 2, ConfigWord(3, 7, 200, 2), 1234), MVX_SUCCESS);
  Answer cfg = Sys(card, FWP_MDAQ_CONFIG, 2, false, 0, {}, 2);
  EXPECT_EQ(cfg.data[0], ConfigWord(3, 7, 200, 2));
  EXPECT_EQ(cfg.data[1], 1234u);

  struct Case {
    const char* what;
    std::uint8_t channel;
    std::uint32_t config, limit;
  } const refused[] = {
      {"channel 4", 4, ConfigWord(0, 1, 1, 0), 10},
      {"interval 0", 0, ConfigWord(0, 1, 0, 0), 10},
      {"limit 0", 0, ConfigWord(0, 1, 1, 0), 0},
      {"limit 2001", 0, ConfigWord(0, 1, 1, 0), 2001},
      // The axis byte indexes the per-axis values: an axis the card does
      // not have is refused.
      {"axis 4 of a 4-axis card", 0, ConfigWord(4, 1, 1, 0), 10},
      {"axis 255", 0, ConfigWord(255, 1, 1, 0), 10},
  };
  for (const Case& c : refused) EXPECT_EQ(Configure(card, c.channel, c.config, c.limit), MVX_ERR_DEV_INVALID_PARAM) << c.what;
  EXPECT_EQ(Configure(card, 0, ConfigWord(3, 1, 1, 0), 2000), MVX_SUCCESS);
  EXPECT_EQ(Sys(card, FWP_MDAQ_CONFIG, 4, false, 0, {}, 2).result, MVX_ERR_DEV_INVALID_PARAM);
  EXPECT_EQ(Sys(card, FWP_MDAQ_STATUS, 4, false, 0, {}, 1).result, MVX_ERR_DEV_INVALID_PARAM);
  EXPECT_EQ(Sys(card, FWP_MDAQ_RESET, 4, true).result, MVX_ERR_DEV_INVALID_PARAM);
  EXPECT_EQ(Data(card, 4, 0, 1).result, MVX_ERR_DEV_INVALID_PARAM);
}

TEST(SamplerModel, AModelWithoutTheSamplerRefusesEveryId) {
  AxisCard card{kNoSamplerModel};
  for (std::uint16_t id : {FWP_MDAQ_CONFIG, FWP_MDAQ_START, FWP_MDAQ_STOP, FWP_MDAQ_RESET})
    EXPECT_EQ(Sys(card, id, 0, true, 0, {ConfigWord(0, 1, 1, 0), 10}).result, MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
  for (std::uint16_t id : {FWP_MDAQ_CONFIG, FWP_MDAQ_STATUS, FWP_MDAQ_DATA})
    EXPECT_EQ(Sys(card, id, 0, false, 0, {}, 1).result, MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
}

TEST_F(Sampler, IntervalOneFillsTwoThousandSamplesInTwoThousandCyclesAndReadsBackIn63Requests) {
  card.Open(0);
  ASSERT_EQ(card.Command(0, MoveCmd(5000000)), MVX_SUCCESS);
  ASSERT_EQ(Configure(card, 0, ConfigWord(0, 1, 1, 0), 2000), MVX_SUCCESS);
  ASSERT_EQ(Start(card), MVX_SUCCESS);
  card.Tick();  // the start request acts in this cycle's per-axis step
  ASSERT_EQ(StateOf(card, 0), kSamplerSampling);
  ASSERT_EQ(Taken(card, 0), 0u);
  card.Tick(1999);
  EXPECT_EQ(Taken(card, 0), 1999u);
  EXPECT_EQ(StateOf(card, 0), kSamplerSampling);
  EXPECT_EQ(Data(card, 0, 0, 1).result, MVX_ERR_DEV_DATA_NOT_READY);
  card.Tick();
  EXPECT_EQ(Taken(card, 0), 2000u);
  EXPECT_EQ(StateOf(card, 0), kSamplerIdle);

  std::vector<std::uint32_t> all;
  int requests = 0;
  for (std::uint32_t s = 0; s < 2000; s += 32) {
    const std::uint32_t n = std::min<std::uint32_t>(32, 2000 - s);
    Answer a = Data(card, 0, s, n);
    ++requests;
    ASSERT_EQ(a.result, MVX_SUCCESS);
    all.insert(all.end(), a.data.begin(), a.data.end());
  }
  EXPECT_EQ(requests, 63);
  ASSERT_EQ(all.size(), 2000u);
  // The output counter of a moving axis, one sample a cycle: rising.
  EXPECT_GT(static_cast<std::int32_t>(all.back()), static_cast<std::int32_t>(all.front()));
  for (std::size_t i = 1; i < all.size(); ++i)
    EXPECT_GE(static_cast<std::int32_t>(all[i]), static_cast<std::int32_t>(all[i - 1])) << i;
  // The last sample is the counter of the cycle in which it was taken, the
  // one whose status the last tick published.
  EXPECT_EQ(static_cast<std::int32_t>(all.back()), card.Status(0).output_counter);

  // Read bounds: s + n at most 2,000, n at most 32.
  EXPECT_EQ(Data(card, 0, 1990, 11).result, MVX_ERR_DEV_INVALID_PARAM);
  Answer ten = Data(card, 0, 1990, 10);
  ASSERT_EQ(ten.result, MVX_SUCCESS);
  EXPECT_EQ(ten.data, std::vector<std::uint32_t>(all.begin() + 1990, all.end()));
  EXPECT_EQ(Data(card, 0, 2000, 1).result, MVX_ERR_DEV_INVALID_PARAM);
  EXPECT_EQ(Data(card, 0, 0xFFFFFFFFu, 1).result, MVX_ERR_DEV_INVALID_PARAM);
}

TEST_F(Sampler, EachSourceRecordsItsValue) {
  card.Open(1);
  ASSERT_EQ(card.Command(1, MoveCmd(100000)), MVX_SUCCESS);
  card.Tick(50);
  ASSERT_EQ(Configure(card, 0, ConfigWord(1, 1, 1, kSourceOutputCounter), 1), MVX_SUCCESS);
  ASSERT_EQ(Configure(card, 1, ConfigWord(1, 1, 1, kSourceActualPosition), 1), MVX_SUCCESS);
  ASSERT_EQ(Configure(card, 2, ConfigWord(1, 1, 1, kSourceFollowingError), 1), MVX_SUCCESS);
  ASSERT_EQ(Configure(card, 3, ConfigWord(1, 1, 1, 7), 1), MVX_SUCCESS);
  ASSERT_EQ(Start(card), MVX_SUCCESS);
  card.Tick();  // started
  // The next cycle samples right after its pulse output: the output counter
  // it publishes, and the feedback counter as the previous cycle left it.
  const AxisStatusBlock before = card.Status(1);
  card.Tick();
  const AxisStatusBlock after = card.Status(1);
  const std::uint32_t out = Data(card, 0, 0, 1).data[0];
  const std::uint32_t actual = Data(card, 1, 0, 1).data[0];
  EXPECT_EQ(static_cast<std::int32_t>(out), after.output_counter);
  EXPECT_EQ(static_cast<std::int32_t>(actual), before.actual_position);
  EXPECT_EQ(Data(card, 2, 0, 1).data[0], out - actual);
  // Source 7 counts and records nothing.
  EXPECT_EQ(Taken(card, 3), 1u);
  EXPECT_EQ(Data(card, 3, 0, 1).data[0], 0u);
}

// The following error of counters far apart wraps as the 32-bit counters
// do, rather than overflowing.
TEST(SamplerArea, FollowingErrorWrapsIn32Bits) {
  SamplerArea area;
  area.Clear();
  area.Reset();
  SystemCommandBlock c{};
  c.id = FWP_MDAQ_CONFIG;
  c.data[0] = ConfigWord(0, 1, 1, kSourceFollowingError);
  c.data[1] = 1;
  std::uint32_t answer = 0;
  ASSERT_EQ(area.Command(c, true, 1, answer), MVX_SUCCESS);
  c.id = FWP_MDAQ_START;
  ASSERT_EQ(area.Command(c, true, 1, answer), MVX_SUCCESS);
  const std::uint16_t states[1] = {AXS_READY};
  area.HandleRequests(states, 1);
  AxisStatusBlock st[1]{};
  st[0].output_counter = INT32_MAX;
  st[0].actual_position = -10;
  area.Sample(st, 1);
  EXPECT_EQ(area.channel(0).samples[0], INT32_MIN + 9);
  EXPECT_EQ(area.channel(0).State(), kSamplerIdle);
}

TEST_F(Sampler, CommandVelocityAndIntervalCounting) {
  card.Open(0);
  ASSERT_EQ(card.Command(0, MoveCmd(5000000)), MVX_SUCCESS);
  card.Tick(300);
  ASSERT_EQ(Configure(card, 0, ConfigWord(0, 1, 10, 3), 3), MVX_SUCCESS);
  ASSERT_EQ(Start(card), MVX_SUCCESS);
  card.Tick();
  card.Tick(9);
  EXPECT_EQ(Taken(card, 0), 0u);
  card.Tick();
  EXPECT_EQ(Taken(card, 0), 1u);
  EXPECT_EQ(Data(card, 0, 0, 1).result, MVX_ERR_DEV_DATA_NOT_READY);
  card.Tick(20);
  EXPECT_EQ(Taken(card, 0), 3u);
  EXPECT_EQ(StateOf(card, 0), kSamplerIdle);
  Answer v = Data(card, 0, 0, 3);
  ASSERT_EQ(v.result, MVX_SUCCESS);
  EXPECT_EQ(static_cast<std::int32_t>(v.data[2]), card.Status(0).command_velocity);
  EXPECT_GT(static_cast<std::int32_t>(v.data[0]), 0);
}

// Every trigger: what a start request does, and what is left pending.
TEST_F(Sampler, EveryTrigger) {
  for (std::uint8_t trigger = 0; trigger <= 11; ++trigger) {
    SCOPED_TRACE(::testing::Message() << "trigger " << int{trigger});
    AxisCard c{kSamplerModel};
    ASSERT_EQ(Configure(c, 1, ConfigWord(0, trigger, 1, 0), 5), MVX_SUCCESS);
    ASSERT_EQ(Start(c), MVX_SUCCESS);
    c.Tick();
    const bool arms = trigger >= 3 && trigger <= 10;
    if (trigger == 1) {
      EXPECT_EQ(StateOf(c, 1), kSamplerSampling);
      c.Tick(5);
      EXPECT_EQ(Taken(c, 1), 5u);
      EXPECT_EQ(StateOf(c, 1), kSamplerIdle);
      continue;
    }
    if (!arms) {
      // 0 cancels, 2 and 11 drop the request: idle, and nothing pending.
      EXPECT_EQ(StateOf(c, 1), kSamplerIdle);
      EXPECT_EQ(c.fw().Sampler().channel(1).requests, 0);
      continue;
    }
    EXPECT_EQ(StateOf(c, 1), kSamplerArmed);
    EXPECT_EQ(c.fw().Sampler().channel(1).requests, kSamplerStartRequest);
    EXPECT_EQ(Data(c, 1, 0, 1).result, MVX_ERR_DEV_DATA_NOT_READY);
    const int axis = trigger - 3;
    if (axis >= 4) {
      // An axis the 4-axis card does not have never starts the channel.
      c.Tick(50);
      EXPECT_EQ(StateOf(c, 1), kSamplerArmed);
      continue;
    }
    // Another axis moving does not start it.
    const int other = (axis + 1) % 4;
    c.Open(other);
    ASSERT_EQ(c.Command(other, MoveCmd(100000)), MVX_SUCCESS);
    c.Tick(5);
    EXPECT_EQ(StateOf(c, 1), kSamplerArmed);
    // Its own axis's move starts it in the cycle the move is taken.
    c.Open(axis);
    ASSERT_EQ(c.Command(axis, MoveCmd(100000)), MVX_SUCCESS);
    EXPECT_EQ(StateOf(c, 1), kSamplerSampling);
    EXPECT_EQ(Taken(c, 1), 0u);
    EXPECT_EQ(c.fw().Sampler().channel(1).requests, 0);
    c.Tick(5);
    EXPECT_EQ(StateOf(c, 1), kSamplerIdle);
    EXPECT_EQ(Taken(c, 1), 5u);
  }
}

TEST_F(Sampler, CancelAfterArmingAndStop) {
  ASSERT_EQ(Configure(card, 0, ConfigWord(0, 3, 1, 0), 100), MVX_SUCCESS);
  ASSERT_EQ(Configure(card, 1, ConfigWord(0, 1, 1, 0), 100), MVX_SUCCESS);
  ASSERT_EQ(Start(card), MVX_SUCCESS);
  card.Tick(10);  // started in the first, nine samples after
  EXPECT_EQ(StateOf(card, 0), kSamplerArmed);
  EXPECT_EQ(StateOf(card, 1), kSamplerSampling);
  EXPECT_EQ(Taken(card, 1), 9u);
  // A stop makes every channel idle and clears both requests in the
  // per-axis step, after that cycle's sample; the samples stay readable.
  ASSERT_EQ(Stop(card), MVX_SUCCESS);
  card.Tick();
  for (std::uint8_t ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(StateOf(card, ch), kSamplerIdle);
    EXPECT_EQ(card.fw().Sampler().channel(ch).requests, 0);
  }
  EXPECT_EQ(Taken(card, 1), 10u);
  EXPECT_EQ(Data(card, 1, 0, 10).result, MVX_SUCCESS);
  card.Open(0);
  ASSERT_EQ(card.Command(0, MoveCmd(100000)), MVX_SUCCESS);
  card.Tick(5);
  EXPECT_EQ(StateOf(card, 0), kSamplerIdle);

  // Cancel: trigger 0 with a start pending makes an armed channel idle.
  ASSERT_EQ(Configure(card, 2, ConfigWord(1, 3 + 1, 1, 0), 100), MVX_SUCCESS);
  ASSERT_EQ(Start(card), MVX_SUCCESS);
  card.Tick();
  EXPECT_EQ(StateOf(card, 2), kSamplerArmed);
  ASSERT_EQ(Configure(card, 2, ConfigWord(1, 0, 1, 0), 100), MVX_SUCCESS);
  card.Tick();
  EXPECT_EQ(StateOf(card, 2), kSamplerIdle);
  EXPECT_EQ(card.fw().Sampler().channel(2).requests, 0);
}

TEST_F(Sampler, ResetClearsSamplesAndCountAndALoweredLimitEndsTheChannel) {
  ASSERT_EQ(Configure(card, 0, ConfigWord(0, 1, 1, 3), 100), MVX_SUCCESS);
  ASSERT_EQ(Start(card), MVX_SUCCESS);
  card.Tick(21);
  ASSERT_EQ(Taken(card, 0), 20u);
  // A limit lowered below what was taken ends the channel at the next
  // sample instead of writing past it.
  ASSERT_EQ(Configure(card, 0, ConfigWord(0, 1, 1, 3), 5), MVX_SUCCESS);
  card.Tick();
  EXPECT_EQ(StateOf(card, 0), kSamplerIdle);
  EXPECT_EQ(Taken(card, 0), 20u);
  ASSERT_EQ(Sys(card, FWP_MDAQ_RESET, 0, true).result, MVX_SUCCESS);
  EXPECT_EQ(Taken(card, 0), 0u);
  Answer a = Data(card, 0, 0, 32);
  ASSERT_EQ(a.result, MVX_SUCCESS);
  EXPECT_EQ(a.data, std::vector<std::uint32_t>(32, 0));
}

}  // namespace
