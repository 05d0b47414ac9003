// Device open and close of the driver against a stand-in card service on a
// real pipe: the requests sent, the cached blocks, the re-open, every
// failure leaving no connection behind, and the device properties through
// the exports.
#include "simcard/driver/dev_open.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>

#include "mvx/exports.h"
#include "simcard/driver/dev_props.h"
#include "simcard/protocol/fw_params.h"
#include "tests/simcard/driver/fake_card.h"
#include "tests/support/temp_root.h"
#include "tests/support/wait.h"

namespace {

using devtest::FakeCard;
using devtest::FakeCardOptions;
using tessa::DevHandleBlock;

// Every test uses its own device number: records live as long as the library.
constexpr std::uint32_t Number(unsigned board) { return 0xA7000000u | (board << 12); }

std::size_t MailboxReads(FakeCard& card) { return card.Count(simcard::IOCTL_DEV_READ_MAILBOX); }

bool WaitFor(const std::function<bool()>& pred) {
  return mvxtest::WaitUntil(pred, std::chrono::seconds(20), std::chrono::milliseconds(2));
}

TEST(DevOpen, ReadsTheConfigurationIntoTheRecord) {
  mvxtest::TempRoot root;
  const std::uint32_t number = Number(1);
  FakeCard card(number);
  ASSERT_TRUE(card.listening());
  card.SetValue(0, simcard::FWP_DEV_FW_VERSION, 0x1005);
  MvxHandle h = nullptr;
  ASSERT_EQ(Mvx_DevOpen(number, &h), MVX_SUCCESS);
  auto* dev = static_cast<DevHandleBlock*>(h);

  const auto requests = card.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().code, simcard::IOCTL_DEV_OPEN);
  // The configuration read, then the firmware version.
  EXPECT_EQ(MailboxReads(card), 66u + 28u * 4 + 1);
  EXPECT_EQ(requests.back().id, simcard::FWP_DEV_FW_VERSION);
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].sub_index, 0u);
    EXPECT_EQ(requests[i].word_count, 1u);
  }
  EXPECT_EQ(dev->firmware_version, 0x1005u);

  const HandleHeader& head = dev->header;
  EXPECT_EQ(head.tag, HANDLE_TAG_DEVICE);
  char name[16] = "KrvTessa.DLL";
  EXPECT_EQ(std::memcmp(head.library_name, name, sizeof name), 0);
  EXPECT_EQ(dev->device_number, number);
  EXPECT_EQ(dev->board_type, 0xA7u);
  EXPECT_EQ(dev->axis_count, 4u);
  EXPECT_EQ(dev->open_count, 1u);
  EXPECT_EQ(dev->features->axis_count, FakeCard::DefaultValue(0, 2));
  EXPECT_EQ(dev->features->axes[3].max_vel, FakeCard::DefaultValue(0, 1026));
  EXPECT_EQ(dev->config->axes[3].max_vel, FakeCard::DefaultValue(3, 1589));
  EXPECT_EQ(dev->config->header.vel_high, FakeCard::DefaultValue(0, 2306));
  ASSERT_TRUE(dev->motion_event && dev->io_unit_event);
  EXPECT_EQ(dev->motion_event->name(), "Global\\MVX_MOTION_DEV_VIRTUAL_CARD_EVENTa7001000");
  EXPECT_EQ(dev->io_unit_event->name(), "Global\\MVX_MOTION_DEV_VIRTUAL_CARD_IOUNIT_EVENTa7001000");
  EXPECT_EQ(Mvx_DevClose(&h), MVX_SUCCESS);
}

TEST(DevOpen, SecondOpenCountsUpAndOnlyTheLastCloseTalksToTheService) {
  mvxtest::TempRoot root;
  const std::uint32_t number = Number(2);
  FakeCard card(number);
  MvxHandle a = nullptr, b = nullptr;
  ASSERT_EQ(Mvx_DevOpen(number, &a), MVX_SUCCESS);
  ASSERT_EQ(Mvx_DevOpen(number, &b), MVX_SUCCESS);
  EXPECT_EQ(a, b);
  EXPECT_EQ(card.Count(simcard::IOCTL_DEV_OPEN), 1u);
  EXPECT_EQ(static_cast<DevHandleBlock*>(a)->open_count, 2u);
  EXPECT_EQ(Mvx_DevClose(&a), MVX_SUCCESS);
  EXPECT_EQ(card.Count(simcard::IOCTL_DEV_CLOSE), 0u);
  EXPECT_EQ(Mvx_DevClose(&b), MVX_SUCCESS);
  EXPECT_EQ(card.Count(simcard::IOCTL_DEV_CLOSE), 1u);
  EXPECT_TRUE(WaitFor([&] { return card.ended() == 1; }));
  EXPECT_EQ(b, a);  // the handle stays valid
}

TEST(DevOpen, ReopenUsesTheSameRecordAndBlocksAndReadsAgain) {
  mvxtest::TempRoot root;
  const std::uint32_t number = Number(3);
  FakeCard card(number);
  MvxHandle h = nullptr;
  ASSERT_EQ(Mvx_DevOpen(number, &h), MVX_SUCCESS);
  auto* dev = static_cast<DevHandleBlock*>(h);
  const tessa::FeatureBlock* features = dev->features.get();
  const tessa::ConfigImage* config = dev->config.get();
  dev->config->axes[0].alm_enable = 7;  // as a loaded configuration would
  ASSERT_EQ(Mvx_DevClose(&h), MVX_SUCCESS);
  EXPECT_FALSE(dev->connected);
  EXPECT_EQ(dev->open_count, 0u);

  card.SetValue(2, 1589, 4242);
  MvxHandle again = nullptr;
  ASSERT_EQ(Mvx_DevOpen(number, &again), MVX_SUCCESS);
  EXPECT_EQ(again, h);
  EXPECT_EQ(card.accepted(), 2);  // a new pipe
  EXPECT_EQ(MailboxReads(card), 2 * (66u + 28u * 4 + 1));
  EXPECT_EQ(dev->features.get(), features);  // refilled in place
  EXPECT_EQ(dev->config.get(), config);
  EXPECT_EQ(dev->config->axes[2].max_vel, 4242.0);
  EXPECT_EQ(dev->config->axes[0].alm_enable, 0u);  // a loaded image does not survive a full close
  EXPECT_EQ(Mvx_DevClose(&again), MVX_SUCCESS);
}

TEST(DevOpen, FailedFirstOpensLeaveNoRecordAndNoConnection) {
  struct Case {
    const char* what;
    FakeCardOptions options;
    bool refuse_max_vel;
    MvxErrorCode answer;
  };
  FakeCardOptions no_guid;
  no_guid.write_guid = false;
  FakeCardOptions down;
  down.open_status = MVX_ERR_FIRMWARE_DOWN;
  FakeCardOptions other_model;
  other_model.board_type = 0xA8;
  FakeCardOptions nine_axes;
  nine_axes.axis_count = 9;
  FakeCardOptions five_groups;
  five_groups.group_count = 5;
  FakeCardOptions nine_per_group;
  nine_per_group.max_axes_per_group = 9;
  const Case cases[] = {
      {"no GUID value", no_guid, false, MVX_ERR_FAILED_CREATE_FILE},
      {"firmware down", down, false, MVX_ERR_FIRMWARE_DOWN},
      {"another model", other_model, false, MVX_ERR_INVALID_HANDLE},
      {"nine axes", nine_axes, false, MVX_ERR_INVALID_HANDLE},
      {"five groups", five_groups, false, MVX_ERR_INVALID_HANDLE},
      {"nine per group", nine_per_group, false, MVX_ERR_INVALID_HANDLE},
      {"maximum velocity refused", {}, true, MVX_ERR_AX_INVALID_ACC_CONFIG},
  };
  unsigned board = 4;
  for (const Case& c : cases) {
    mvxtest::TempRoot root;
    const std::uint32_t number = Number(board++);
    FakeCard card(number, c.options);
    if (c.refuse_max_vel) card.Refuse(1, 1589, 0x80005102u);
    MvxHandle h = reinterpret_cast<MvxHandle>(0x1);
    EXPECT_EQ(Mvx_DevOpen(number, &h), c.answer) << c.what;
    EXPECT_EQ(h, reinterpret_cast<MvxHandle>(0x1)) << c.what;  // not written
    EXPECT_EQ(tessa::FindDevHandle(number), nullptr) << c.what;
    EXPECT_TRUE(WaitFor([&] { return card.live() == 0; })) << c.what << ": connection left open";
    if (c.answer == MVX_ERR_INVALID_HANDLE || c.refuse_max_vel) {
      EXPECT_EQ(card.Count(simcard::IOCTL_DEV_CLOSE), 1u) << c.what;
    }
  }
  mvxtest::TempRoot root;
  MvxHandle h = nullptr;
  EXPECT_EQ(Mvx_DevOpen(Number(15), &h), MVX_ERR_FAILED_CREATE_FILE);  // no key, no service
}

TEST(DevOpen, FailedReopenLeavesTheDeviceClosedWithoutWrappingItsCount) {
  mvxtest::TempRoot root;
  const std::uint32_t number = Number(11);
  FakeCard card(number);
  MvxHandle h = nullptr;
  ASSERT_EQ(Mvx_DevOpen(number, &h), MVX_SUCCESS);
  ASSERT_EQ(Mvx_DevClose(&h), MVX_SUCCESS);
  auto* dev = static_cast<DevHandleBlock*>(h);

  card.Refuse(0, 1590, 0x80005103u);
  MvxHandle again = nullptr;
  EXPECT_EQ(Mvx_DevOpen(number, &again), MVX_ERR_AX_INVALID_DEC_CONFIG);
  EXPECT_EQ(again, nullptr);
  EXPECT_FALSE(dev->connected);
  EXPECT_EQ(dev->open_count, 0u);
  EXPECT_TRUE(WaitFor([&] { return card.live() == 0; }));
  // Still closed: a close is refused and the count stays at 0.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Mvx_DevClose(&h), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "TransactNamedPipe failed.\n");
  EXPECT_EQ(dev->open_count, 0u);

  card.Refuse(0, 1590, 0);
  ASSERT_EQ(Mvx_DevOpen(number, &again), MVX_SUCCESS);
  EXPECT_EQ(again, h);
  EXPECT_EQ(dev->open_count, 1u);
  EXPECT_EQ(Mvx_DevClose(&again), MVX_SUCCESS);
}

TEST(DevOpen, ServiceGoneMakesTheNextCallFailAtOnce) {
  mvxtest::TempRoot root;
  const std::uint32_t number = Number(12);
  FakeCard card(number);
  MvxHandle h = nullptr;
  ASSERT_EQ(Mvx_DevOpen(number, &h), MVX_SUCCESS);
  card.Stop();
  auto call = std::async(std::launch::async, [h] {
    char text[tessa::kTypedTextLength];
    return Mvx_GetStringProperty(h, MVX_PROP_DEV_FIRMWARE_VERSION, text);
  });
  ASSERT_EQ(call.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(call.get(), MVX_ERR_INVALID_HANDLE);
}

TEST(DevProperties, ThroughTheExports) {
  mvxtest::TempRoot root;
  const std::uint32_t number = Number(13);
  FakeCard card(number);
  card.SetValue(0, simcard::FWP_DEV_FW_VERSION, 0x1005);
  MvxHandle h = nullptr;
  ASSERT_EQ(Mvx_DevOpen(number, &h), MVX_SUCCESS);

  std::uint32_t axes = 0;
  EXPECT_EQ(Mvx_GetU32Property(h, MVX_PROP_DEV_AXIS_COUNT, &axes), MVX_SUCCESS);
  EXPECT_EQ(axes, FakeCard::DefaultValue(0, 2));
  std::int32_t board = -1;
  EXPECT_EQ(Mvx_GetI32Property(h, MVX_PROP_DEV_BOARD_ID, &board), MVX_SUCCESS);
  EXPECT_EQ(board, 0xD);
  char text[tessa::kTypedTextLength];
  EXPECT_EQ(Mvx_GetStringProperty(h, MVX_PROP_DEV_FIRMWARE_VERSION, text), MVX_SUCCESS);
  EXPECT_STREQ(text, "1.0.0.5.");
  EXPECT_EQ(Mvx_GetStringProperty(h, MVX_PROP_DEV_DRIVER_VERSION, text), MVX_SUCCESS);
  EXPECT_EQ(std::string(text), tessa::FileVersionText(platform::BuildVersion()));
  std::uint32_t small = 0;
  EXPECT_EQ(Mvx_GetU32Property(h, MVX_PROP_DEV_DRIVER_VERSION, &small), MVX_ERR_INVALID_INPUT_PARAM);
  std::uint32_t len = 8;
  EXPECT_EQ(Mvx_GetProperty(h, MVX_PROP_DEV_EMG_LOGIC, &small, &len), MVX_ERR_DATA_SIZE_WRONG);
  EXPECT_EQ(len, 4u);

  card.ClearRequests();
  EXPECT_EQ(Mvx_SetU32Property(h, MVX_PROP_DEV_EMG_LOGIC, 1), MVX_SUCCESS);
  EXPECT_EQ(Mvx_SetF64Property(h, MVX_PROP_DEV_EMG_LOGIC, 1.0), MVX_ERR_DATA_SIZE_WRONG);
  EXPECT_EQ(Mvx_SetStringProperty(h, MVX_PROP_DEV_EMG_FILTER_TIME, "5"), MVX_ERR_DATA_SIZE_WRONG);
  EXPECT_EQ(Mvx_SetI32Property(h, MVX_PROP_DEV_BOARD_ID, 1), MVX_ERR_PROPERTY_ID_READ_ONLY);
  EXPECT_EQ(card.Count(simcard::IOCTL_DEV_WRITE_MAILBOX), 1u);

  EXPECT_EQ(Mvx_GetU32Property(nullptr, 1, &axes), MVX_ERR_INVALID_HANDLE);
  int not_a_handle[8] = {0xF1};
  EXPECT_EQ(Mvx_GetU32Property(not_a_handle, 1, &axes), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Mvx_DevClose(&h), MVX_SUCCESS);
}

}  // namespace
