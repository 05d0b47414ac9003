// Motion-data sampling, CAM tables and EEPROM records the way an
// application uses them: every call through libKRVMOT.so and
// libKrvTessa.so to a KrvSimtrakSvc that the service manager runs in a
// fresh root.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/service_support.h"

namespace {

// Exercises the sampler, CAM tables and keyed records from the application's side, judging the
// card by return codes, channel status and the data read back. The fixture starts a fresh card for
// a test and opens the device and axis 0 on it; the last test builds its own card of another
// model. A sampling run goes in a fixed order: configure a channel, start, poll its status until
// it is idle with the full count, then read the samples.
constexpr std::uint32_t kCard = 0xA7000000;
const char kService[] = "KrvTessaSvcVRN9641M(0)";
// Idle alone doesn't prove a finished recording, so the waits below also require the full sample
// count.
constexpr std::uint8_t kIdle = 0, kArmed = 1;

// The defaults match neither a known state nor an expected count. If a status call fails without
// writing its outputs, a wait keeps polling instead of ending on a false match.
struct Status {
  MvxErrorCode result = 0;
  std::uint16_t count = 0xFFFF;
  std::uint8_t state = 0xFF;
};
Status ChannelStatus(MvxHandle dev, std::uint16_t channel) {
  Status s;
  s.result = Mvx_DevMDaqGetStatus(dev, channel, &s.count, &s.state);
  return s;
}

class SamplingE2E : public ::testing::Test {
 protected:
  // A running service may not accept an open at once, so the open is retried within a bound. A
  // failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(card_.running());
    ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_DevOpen(kCard, &dev_) == MVX_SUCCESS; }, 10000));
    ASSERT_EQ(Mvx_AxOpen(dev_, 0, &ax_), MVX_SUCCESS);
    // This scale turns the 1.0 unit move of the first test into 1000 pulses.
    ASSERT_EQ(Mvx_SetU32Property(ax_, MVX_PROP_AX_PLS_PER_UNIT, 1000), MVX_SUCCESS);
  }
  // The null checks cover a SetUp that stopped early. The axis is closed before the device it was
  // opened on.
  void TearDown() override {
    if (ax_ != nullptr) Mvx_AxClose(&ax_);
    if (dev_ != nullptr) Mvx_DevClose(&dev_);
  }

  // Must stay declared before card_: members are built in order and destroyed in reverse, so the
  // root exists before the service starts and outlives it.
  mvxtest::TempRoot root_;
  svctest::RunningCard card_{"VRN-9641", 0, kCard, kService};
  MvxHandle dev_ = nullptr;
  MvxHandle ax_ = nullptr;
};

TEST_F(SamplingE2E, AChannelArmedOnAnAxisRecordsItsMove) {
  // Channel 0: armed on axis 0 (start mode 3), every 10 cycles, 100 samples
  // of the output counter.
  ASSERT_EQ(Mvx_DevMDaqConfig(dev_, 0, 10, 0, 3, 0, 100), MVX_SUCCESS);
  // Each start value differs from the one expected, so a getter that leaves an output unwritten
  // fails the test.
  std::uint32_t period = 0, axis = 9, mode = 0, source = 9, count = 0;
  ASSERT_EQ(Mvx_DevMDaqGetConfig(dev_, 0, &period, &axis, &mode, &source, &count), MVX_SUCCESS);
  EXPECT_EQ(period, 10u);
  EXPECT_EQ(axis, 0u);
  EXPECT_EQ(mode, 3u);
  EXPECT_EQ(source, 0u);
  EXPECT_EQ(count, 100u);

  ASSERT_EQ(Mvx_DevMDaqStart(dev_), MVX_SUCCESS);
  // Starting only arms this channel. The move must wait for the armed state, or it could begin
  // before the channel is ready to catch it.
  ASSERT_TRUE(svctest::WaitFor([&] { return ChannelStatus(dev_, 0).state == kArmed; }, 10000));
  std::vector<std::uint32_t> samples(100, 0xDEAD);
  EXPECT_EQ(Mvx_DevMDaqGetData(dev_, 0, 0, 100, samples.data()), MVX_ERR_DEV_DATA_NOT_READY);
  EXPECT_EQ(samples[0], 0xDEADu);  // untouched
  // The refused read must not have disarmed the channel.
  EXPECT_EQ(ChannelStatus(dev_, 0).state, kArmed);

  ASSERT_EQ(Mvx_AxMoveRel(ax_, 1.0), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor(
      [&] {
        const Status s = ChannelStatus(dev_, 0);
        return s.state == kIdle && s.count == 100;
      },
      30000));
  ASSERT_EQ(Mvx_DevMDaqGetData(dev_, 0, 0, 100, samples.data()), MVX_SUCCESS);
  // Compared as signed, since a count just below zero would look huge unsigned. Equal neighbours
  // are allowed because the axis may stand still between samples.
  for (std::size_t i = 1; i < samples.size(); ++i)
    EXPECT_GE(static_cast<std::int32_t>(samples[i]), static_cast<std::int32_t>(samples[i - 1])) << i;
  // 1.0 unit at 1000 pulses per unit gives 1000. The move therefore has to end within the recorded
  // window of 100 samples x 10 cycles = 1000 cycles.
  EXPECT_EQ(samples.back(), 1000u);
  std::uint16_t state = 0;
  // A full channel says nothing about the axis, so its ready state is awaited separately before
  // TearDown closes it.
  ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_AxGetState(ax_, &state) == MVX_SUCCESS && state == MVX_AX_STATE_READY; }));
}

TEST_F(SamplingE2E, AFullChannelReadsBackWhole) {
  // No move is commanded here: start mode 1 fills the channel on a standing axis. 2000 is the
  // largest count accepted; 2001 is refused in the argument test.
  ASSERT_EQ(Mvx_DevMDaqConfig(dev_, 1, 1, 0, 1, 3, 2000), MVX_SUCCESS);
  ASSERT_EQ(Mvx_DevMDaqStart(dev_), MVX_SUCCESS);
  ASSERT_TRUE(svctest::WaitFor(
      [&] {
        const Status s = ChannelStatus(dev_, 1);
        return s.state == kIdle && s.count == 2000;
      },
      30000));
  // The non-zero fill proves that the zeros expected below came from the read.
  std::vector<std::uint32_t> samples(2000, 0xDEAD);
  ASSERT_EQ(Mvx_DevMDaqGetData(dev_, 1, 0, 2000, samples.data()), MVX_SUCCESS);
  EXPECT_EQ(samples, std::vector<std::uint32_t>(2000, 0));  // velocity of a standing axis
  ASSERT_EQ(Mvx_DevMDaqReset(dev_, 1), MVX_SUCCESS);
  EXPECT_EQ(ChannelStatus(dev_, 1).count, 0);
}

// The error code shows who refused a call: channel 5 stops in the driver with
// MVX_ERR_INVALID_INPUT_PARAM, while channel 4 reaches the card and returns
// MVX_ERR_DEV_INVALID_PARAM. For reads, offset plus count matters: 1990 + 11 = 2001 is one past
// 2000.
TEST_F(SamplingE2E, ArgumentChecksOfTheDriverAndTheCard) {
  std::uint32_t s[16] = {};
  // The calls run in list order while the array is being initialised; the loop afterwards only
  // compares results.
  struct Case {
    const char* what;
    MvxErrorCode got, want;
  } const cases[] = {
      {"count 0 sends nothing", Mvx_DevMDaqGetData(dev_, 0, 0, 0, s), MVX_SUCCESS},
      {"1,990 + 11", Mvx_DevMDaqGetData(dev_, 0, 1990, 11, s), MVX_ERR_INVALID_INPUT_PARAM},
      {"no array", Mvx_DevMDaqGetData(dev_, 0, 0, 1, nullptr), MVX_ERR_INVALID_INPUT_PARAM},
      {"channel 5", Mvx_DevMDaqGetData(dev_, 5, 0, 1, s), MVX_ERR_INVALID_INPUT_PARAM},
      {"period 0", Mvx_DevMDaqConfig(dev_, 0, 0, 0, 1, 0, 10), MVX_ERR_INVALID_INPUT_PARAM},
      {"period 256", Mvx_DevMDaqConfig(dev_, 0, 256, 0, 1, 0, 10), MVX_ERR_INVALID_INPUT_PARAM},
      {"source 4", Mvx_DevMDaqConfig(dev_, 0, 1, 0, 1, 4, 10), MVX_ERR_INVALID_INPUT_PARAM},
      {"start mode 11", Mvx_DevMDaqConfig(dev_, 0, 1, 0, 11, 0, 10), MVX_ERR_INVALID_INPUT_PARAM},
      {"axis 4 of four", Mvx_DevMDaqConfig(dev_, 0, 1, 4, 1, 0, 10), MVX_ERR_INVALID_PHYSICAL_AXIS},
      // Channel 4 passes the driver; the card has four channels.
      {"channel 4", Mvx_DevMDaqConfig(dev_, 4, 1, 0, 1, 0, 10), MVX_ERR_DEV_INVALID_PARAM},
      {"2,001 samples", Mvx_DevMDaqConfig(dev_, 0, 1, 0, 1, 0, 2001), MVX_ERR_DEV_INVALID_PARAM},
      {"reset channel 4", Mvx_DevMDaqReset(dev_, 4), MVX_ERR_DEV_INVALID_PARAM},
      {"reset channel 5", Mvx_DevMDaqReset(dev_, 5), MVX_ERR_INVALID_INPUT_PARAM},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(SamplingE2E, CamTablesDownloadAndConfigure) {
  // Has to come before the download, while table 1 is still empty.
  EXPECT_EQ(Mvx_DevConfigCAMTable(dev_, 1, 1, 0, 0), MVX_ERR_CAM_TABLE_EMPTY);
  // Parallel arrays: index i in all four describes one point of the table.
  const double master[3] = {0, 100, 200}, slave[3] = {0, 50, 0}, width[3] = {10, 10, 10},
               slope[3] = {0.5, 0, -0.5};
  ASSERT_EQ(Mvx_DevDownloadCAMTable(dev_, 1, master, slave, width, slope, 3), MVX_SUCCESS);
  EXPECT_EQ(Mvx_DevConfigCAMTable(dev_, 1, 1, 0, 1), MVX_SUCCESS);
  // Table 3 is out of range for both calls, but each reports it with its own code.
  EXPECT_EQ(Mvx_DevConfigCAMTable(dev_, 3, 1, 0, 1), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_DevDownloadCAMTable(dev_, 3, master, slave, width, slope, 3), MVX_ERR_INVALID_CAM_TABLE_ID);
  // One point: no segments, and the card refuses an empty table.
  EXPECT_EQ(Mvx_DevDownloadCAMTable(dev_, 2, master, slave, width, slope, 1), MVX_ERR_DEV_INVALID_TABLE_SIZE);
}

TEST_F(SamplingE2E, EepromRecordsAreKeptUnderTheirKey) {
  // The wrong key differs only in its second word, so a comparison of the first word alone would
  // be caught.
  const std::uint32_t key[2] = {0x1234, 0x5678}, wrong[2] = {0x1234, 0x5679};
  const std::uint32_t data[2] = {111, 222};
  ASSERT_EQ(Mvx_DevWriteEEPROM_Ex(dev_, 3, key, 2, data, 2), MVX_SUCCESS);
  std::uint32_t back[2] = {};
  ASSERT_EQ(Mvx_DevReadEEPROM_Ex(dev_, 3, key, 2, back, 2), MVX_SUCCESS);
  EXPECT_EQ(back[0], 111u);
  EXPECT_EQ(back[1], 222u);
  // Three wrong keys are each answered as a bad parameter; the fourth attempt meets the read
  // limit. The count carries over from call to call, so the order of these lines matters.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Mvx_DevReadEEPROM_Ex(dev_, 3, wrong, 2, back, 2), MVX_ERR_DEV_INVALID_PARAM);
  EXPECT_EQ(Mvx_DevReadEEPROM_Ex(dev_, 3, wrong, 2, back, 2), MVX_ERR_DEV_PRIVATE_DATA_READ_LIMIT);
  // Another caller without the key cannot replace the record.
  const std::uint32_t other[2] = {7, 8};
  EXPECT_EQ(Mvx_DevWriteEEPROM_Ex(dev_, 3, wrong, 2, other, 2), MVX_ERR_DEV_PRIVATE_DATA_READ_LIMIT);
  // The right key still works after the limit was reached, and the first word is still 111, not
  // the 7 of the refused write.
  ASSERT_EQ(Mvx_DevReadEEPROM_Ex(dev_, 3, key, 2, back, 2), MVX_SUCCESS);
  EXPECT_EQ(back[0], 111u);
  // Record 8 passes the driver; the card has records 0 to 7.
  EXPECT_EQ(Mvx_DevWriteEEPROM_Ex(dev_, 8, key, 2, data, 2), MVX_ERR_DEV_INVALID_PRIVATE_ID);
  EXPECT_EQ(Mvx_DevReadEEPROM_Ex(dev_, 8, key, 2, back, 2), MVX_ERR_DEV_INVALID_PRIVATE_ID);
  // Record 9 is stopped by the driver, hence the different code from record 8.
  EXPECT_EQ(Mvx_DevReadEEPROM_Ex(dev_, 9, key, 2, back, 2), MVX_ERR_INVALID_INPUT_PARAM);
}

TEST(SamplingE2EModels, ACardWithoutSamplerAndCamAnswersNotSupported) {
  mvxtest::TempRoot root;
  svctest::RunningCard card{"VRN-9681", 0, 0xAA000000, "KrvTessaSvcVRN9681M(0)"};
  ASSERT_TRUE(card.running());
  MvxHandle dev = nullptr;
  // The open must succeed, so that the refusals below concern the single functions and not the
  // card as a whole.
  ASSERT_TRUE(svctest::WaitFor([&] { return Mvx_DevOpen(0xAA000000, &dev) == MVX_SUCCESS; }, 10000));
  std::uint32_t w = 0, s[4] = {};
  std::uint16_t n = 0;
  std::uint8_t st = 0;
  const double p[2] = {0, 100};
  EXPECT_EQ(Mvx_DevMDaqConfig(dev, 0, 1, 0, 1, 0, 10), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_DevMDaqGetConfig(dev, 0, &w, &w, &w, &w, &w), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_DevMDaqStart(dev), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_DevMDaqStop(dev), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_DevMDaqReset(dev, 0), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_DevMDaqGetStatus(dev, 0, &n, &st), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_DevMDaqGetData(dev, 0, 0, 4, s), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_DevDownloadCAMTable(dev, 0, p, p, p, p, 2), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_DevConfigCAMTable(dev, 0, 0, 0, 0), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  // The path doesn't exist, yet the answer is still "not supported" rather than a file error.
  EXPECT_EQ(Mvx_DevLoadCAMTableFile(dev, "/nonexistent", 0, &w, &w), MVX_ERR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(Mvx_DevClose(&dev), MVX_SUCCESS);
}

}  // namespace
