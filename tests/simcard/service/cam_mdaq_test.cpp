// The card service's CAM table and sampler handlers on a real device
// context: the system command each request becomes (id, index, sub-index,
// data words as the firmware takes them), and the replies the firmware's
// answers make.
#include "simcard/service/cam_mdaq_handlers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "context_card.h"
#include "mvx/error_codes.h"
#include "simcard/firmware/sampler.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"

namespace {

using namespace simcard;
using namespace simcard::service;
using ctxcard::Message;

// The firmware ticks when the test says; every system command is kept as
// the firmware took it, then run by the real firmware.
class Card : public ctxcard::ContextCard {
 public:
  // Unlike the card in the axis handler tests, this one takes no ticking choice: time moves only
  // through Tick(), which makes the sample counts below exact.
  explicit Card(std::uint32_t number = 0xA7000000)
      : ContextCard(number, [this](DeviceContext& dev) { RunSystem(dev); }) {}
  // Refers to the one stored copy, which the next system command overwrites. Check it right after
  // the Send it belongs to.
  const fw::SystemCommandBlock& Last() const { return last_; }
  fw::Firmware& Fw() { return *dev().firmware; }

 private:
  void RunSystem(DeviceContext& dev) {
    // The copy has to be taken before the firmware runs, since the firmware answers in the same
    // block. Last() therefore shows the request as the service wrote it.
    fw::SharedLoad(&last_, &dev.shared_block->system_command, sizeof last_);
    dev.firmware->ProcessSystemCommand();
  }
  fw::SystemCommandBlock last_{};
};

TEST(CamHandlers, InitConfigAndPointReachTheTable) {
  Card card;
  ASSERT_TRUE(card.ok());
  Message head(20);
  // Table 1, a count with a bit set above its low 16 bits, and a negative length. The count
  // 0x10006 has to arrive as 6, and the length has to keep its sign.
  head.Put<std::uint32_t>(4, 1).Put<std::uint32_t>(8, 0x10006).Put<std::int32_t>(12, -250);
  EXPECT_EQ(card.Send(IOCTL_DEV_CAM_TABLE_INIT, head), MVX_SUCCESS);
  EXPECT_EQ(card.Last().id, FWP_CAM_TABLE_INIT);
  EXPECT_EQ(card.Last().index, 1);
  EXPECT_EQ(card.Last().set_flag, 1);
  EXPECT_EQ(card.Last().word_count, 3u);
  EXPECT_EQ(card.Last().data[0], static_cast<std::uint32_t>(-250));
  EXPECT_EQ(card.Last().data[1], 6u);  // the low 16 bits of the count
  EXPECT_EQ(card.Last().data[2], 0u);
  // A reference into the firmware's own table, so the checks after the later requests see their
  // effect without fetching it again.
  const fw::CamTable& t = card.Fw().Params().cam.table(1);
  EXPECT_EQ(t.info.length, -250);
  EXPECT_EQ(t.info.point_count, 6);

  Message config(16);
  // The three flags 1, 0, 1 differ from their neighbours, so a swap would show. They land in bytes
  // 6, 7 and 8 of the command data, across the border between words 1 and 2.
  config.Put<std::uint32_t>(4, 1).Put<std::uint8_t>(8, 1).Put<std::uint8_t>(9, 0).Put<std::uint8_t>(10, 1);
  EXPECT_EQ(card.Send(IOCTL_DEV_CONFIG_CAM_TABLE, config), MVX_SUCCESS);
  EXPECT_EQ(card.Last().id, FWP_CAM_CONFIG);
  EXPECT_EQ(card.Last().data[0], 0u);
  EXPECT_EQ(card.Last().data[1], 0x00010000u);  // bytes 6 and 7
  EXPECT_EQ(card.Last().data[2], 0x1u);         // byte 8
  EXPECT_EQ(t.info.periodic, 1);
  EXPECT_EQ(t.info.absolute_master, 0);
  EXPECT_EQ(t.info.absolute_slave, 1);

  Message point(88);
  double coeff[9];
  // The coefficients run from -1.0 to 1.0 in steps of 0.25, all exact in binary. Nine doubles are
  // 72 bytes, which gives the 18 data words and, after the 16-byte head, the 88-byte request.
  for (int i = 0; i < 9; ++i) coeff[i] = 0.25 * i - 1.0;
  point.Put<std::uint32_t>(4, 1).Put<std::uint32_t>(8, 5);
  std::memcpy(point.bytes.data() + 16, coeff, sizeof coeff);
  EXPECT_EQ(card.Send(IOCTL_DEV_CAM_POINT, point, 16), MVX_SUCCESS);
  EXPECT_EQ(card.Last().id, FWP_CAM_POINT);
  EXPECT_EQ(card.Last().sub_index, 5u);
  EXPECT_EQ(card.Last().word_count, 18u);
  // Compared byte for byte, as the coefficients must pass through the service and the firmware
  // unchanged.
  EXPECT_EQ(std::memcmp(t.points[5].coeff, coeff, sizeof coeff), 0);
  EXPECT_EQ(t.info.loaded, 1);  // point count - 1 written

  // The table number goes to the firmware, which checks it.
  head.Put<std::uint32_t>(4, 3);
  EXPECT_EQ(card.Send(IOCTL_DEV_CAM_TABLE_INIT, head), MVX_ERR_DEV_INVALID_TABLE_ID);
  // The firmware's error is returned by the call and also written to the status word of the reply.
  EXPECT_EQ(head.Get<std::uint32_t>(16), MVX_ERR_DEV_INVALID_TABLE_ID);
}

TEST(MDaqHandlers, ConfigIsPackedAndUnpacked) {
  Card card;
  ASSERT_TRUE(card.ok());
  Message cfg(32);
  cfg.Put<std::uint32_t>(4, 3)        // axis
      .Put<std::uint32_t>(8, 2)       // channel
      .Put<std::uint32_t>(12, 7)      // period
      .Put<std::uint32_t>(16, 0x12)   // source: 4 bits
      .Put<std::uint32_t>(20, 1500)   // sample count
      .Put<std::uint32_t>(24, 5);     // start mode
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_CONFIG, cfg), MVX_SUCCESS);
  EXPECT_EQ(card.Last().id, FWP_MDAQ_CONFIG);
  EXPECT_EQ(card.Last().index, 2);
  EXPECT_EQ(card.Last().word_count, 2u);
  // From the lowest byte up: axis 3, start mode 5, period 7, source 2. The source 0x12 was cut to
  // its low 4 bits, and the channel is not in the word because it travels as the index.
  EXPECT_EQ(card.Last().data[0], 0x02070503u);
  EXPECT_EQ(card.Last().data[1], 1500u);

  Message get(32);
  // Only the channel is filled in, so every other value checked below was unpacked from the
  // firmware's answer.
  get.Put<std::uint32_t>(8, 2);
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_GET_CONFIG, get), MVX_SUCCESS);
  EXPECT_EQ(card.Last().set_flag, 0);
  EXPECT_EQ(get.Get<std::uint32_t>(4), 3u);
  EXPECT_EQ(get.Get<std::uint32_t>(12), 7u);
  EXPECT_EQ(get.Get<std::uint32_t>(16), 2u);
  EXPECT_EQ(get.Get<std::uint32_t>(20), 1500u);
  EXPECT_EQ(get.Get<std::uint32_t>(24), 5u);

  // Channel 4 and an axis the card lacks are the firmware's to refuse.
  cfg.Put<std::uint32_t>(8, 4);
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_CONFIG, cfg), MVX_ERR_DEV_INVALID_PARAM);
  // Back to a valid channel, so that the axis number 4 is the only reason left for a refusal.
  cfg.Put<std::uint32_t>(8, 0).Put<std::uint32_t>(4, 4);
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_CONFIG, cfg), MVX_ERR_DEV_INVALID_PARAM);
  EXPECT_EQ(cfg.Get<std::uint32_t>(28), MVX_ERR_DEV_INVALID_PARAM);
}

TEST(MDaqHandlers, StartStatusDataResetAndStop) {
  Card card;
  ASSERT_TRUE(card.ok());
  Message cfg(32);
  cfg.Put<std::uint32_t>(12, 1).Put<std::uint32_t>(20, 40).Put<std::uint32_t>(24, 1);  // start now, 40 samples
  ASSERT_EQ(card.Send(IOCTL_DEV_MDAQ_CONFIG, cfg), MVX_SUCCESS);
  Message start(12);
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_START, start), MVX_SUCCESS);
  EXPECT_EQ(card.Last().id, FWP_MDAQ_START);
  // Eleven ticks at period 1 give ten samples, so one tick after the start passes without a
  // sample.
  card.Tick(11);

  Message status(20);
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_GET_STATUS, status), MVX_SUCCESS);
  EXPECT_EQ(status.Get<std::uint32_t>(8), 10u);
  EXPECT_EQ(status.Get<std::uint32_t>(12), fw::kSamplerSampling);

  // Filled with 0xEE so that bytes the reply does not touch can be told from returned zeros.
  Message data(532, 0xEE);
  // Five samples from index 0 are asked for while ten exist. The answer is still "not ready",
  // because the sampler has not finished its run.
  data.Put<std::uint32_t>(4, 0).Put<std::uint32_t>(8, 0).Put<std::uint32_t>(12, 5).Put<std::uint32_t>(16, 0);
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_GET_DATA, data), MVX_ERR_DEV_DATA_NOT_READY);
  // Thirty more ticks bring the count from 10 to the configured 40, and the sampler goes idle by
  // itself.
  card.Tick(30);
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_GET_STATUS, status), MVX_SUCCESS);
  EXPECT_EQ(status.Get<std::uint32_t>(8), 40u);
  EXPECT_EQ(status.Get<std::uint32_t>(12), fw::kSamplerIdle);

  // Index 8 plus 32 samples ends exactly at the last of the 40.
  data.Put<std::uint32_t>(8, 8).Put<std::uint32_t>(12, 32);
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_GET_DATA, data), MVX_SUCCESS);
  EXPECT_EQ(card.Last().sub_index, 8u);
  EXPECT_EQ(card.Last().word_count, 32u);
  const fw::SamplerChannel& ch = card.Fw().Sampler().channel(0);
  // Samples start at offset 20 of the reply, so 32 of them end at 20 + 4 * 32 = 148, the first
  // byte that must still be 0xEE.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(data.Get<std::int32_t>(20 + 4 * i), ch.samples[8 + i]) << i;
  // The whole 32-word block goes back, after it only what came.
  EXPECT_EQ(data.Get<std::uint8_t>(148), 0xEE);
  // A count beyond the 32-word block never reaches the firmware.
  data.Put<std::uint32_t>(12, 33);
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_GET_DATA, data), MVX_ERR_INVALID_INPUT_PARAM);

  Message reset(12);
  // The reset takes its channel at offset 4, unlike the sampler configuration, which has it at
  // offset 8. Channel 4 is again the first one refused.
  reset.Put<std::uint32_t>(4, 0);
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_RESET, reset), MVX_SUCCESS);
  EXPECT_EQ(card.Last().index, 0);
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_GET_STATUS, status), MVX_SUCCESS);
  EXPECT_EQ(status.Get<std::uint32_t>(8), 0u);
  reset.Put<std::uint32_t>(4, 4);
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_RESET, reset), MVX_ERR_DEV_INVALID_PARAM);

  // The other words of the first configuration are kept. Nothing in this test moves axis 0, so
  // after a tick the sampler is armed and not sampling.
  cfg.Put<std::uint32_t>(24, 3);  // armed on axis 0
  ASSERT_EQ(card.Send(IOCTL_DEV_MDAQ_CONFIG, cfg), MVX_SUCCESS);
  ASSERT_EQ(card.Send(IOCTL_DEV_MDAQ_START, start), MVX_SUCCESS);
  card.Tick(1);
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_GET_STATUS, status), MVX_SUCCESS);
  EXPECT_EQ(status.Get<std::uint32_t>(12), fw::kSamplerArmed);
  Message stop(12);
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_STOP, stop), MVX_SUCCESS);
  EXPECT_EQ(card.Last().id, FWP_MDAQ_STOP);
  // As after the start, a tick passes before the state is read.
  card.Tick(1);
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_GET_STATUS, status), MVX_SUCCESS);
  EXPECT_EQ(status.Get<std::uint32_t>(12), fw::kSamplerIdle);
}

TEST(MDaqHandlers, AModelWithoutTheSamplerAnswersFunctionNotSupported) {
  Card card(0xAA000000);
  ASSERT_TRUE(card.ok());
  Message start(12);
  EXPECT_EQ(card.Send(IOCTL_DEV_MDAQ_START, start), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
  Message head(20);
  // The cam request is answered with the same code as the sampler start, so this model refuses
  // both groups of functions.
  head.Put<std::uint32_t>(8, 3);
  EXPECT_EQ(card.Send(IOCTL_DEV_CAM_TABLE_INIT, head), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
}

}  // namespace
