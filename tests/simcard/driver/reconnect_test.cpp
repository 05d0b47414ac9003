// A card service that goes away under an open device and comes back: the
// driver's records leave the dead connection, old handles fail clearly, and
// a close and a new open connect the device again (the real card service
// and firmware in this process, torn down and made again).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/states.h"
#include "simcard/driver/axis_handles.h"
#include "simcard/driver/dev_open.h"
#include "simcard/driver/group_handles.h"
#include "simcard/protocol/fw_params.h"
#include "tests/simcard/driver/service_card.h"
#include "tests/support/card_open.h"
#include "tests/support/temp_root.h"

namespace {

using motiontest::ServiceCard;
using motiontest::WaitUntil;

// A number of its own: the driver's records outlive each test.
constexpr std::uint32_t kCard = 0xA7006000;

std::unique_ptr<ServiceCard> StartCard() {
  return std::make_unique<ServiceCard>(kCard, std::vector<ServiceCard::Param>{{simcard::FWP_AX_PLS_PER_UNIT, 0, 1000}});
}

constexpr char kFailed[] = "TransactNamedPipe failed.\n";

// Runs call with standard output captured; what it printed.
template <typename Call>
std::string Printed(Call call) {
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

// A running card, its device open and one axis open.
class DriverReconnect : public ::testing::Test {
 protected:
  void Open(std::uint16_t axis) {
    card = StartCard();
    ASSERT_TRUE(card->ok());
    ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &dev), MVX_SUCCESS);
    ASSERT_EQ(Mvx_AxOpen(dev, axis, &ax), MVX_SUCCESS);
    d = static_cast<tessa::DevHandleBlock*>(dev);
    a = static_cast<tessa::AxHandleBlock*>(ax);
  }
  // The service goes away with every connection and a new one takes its
  // place on the same pipe.
  void Restart() {
    card.reset();
    card = StartCard();
    ASSERT_TRUE(card->ok());
  }

  mvxtest::TempRoot root;  // before the card, which works under it
  std::unique_ptr<ServiceCard> card;
  MvxHandle dev = nullptr, ax = nullptr;
  tessa::DevHandleBlock* d = nullptr;
  tessa::AxHandleBlock* a = nullptr;
};

TEST_F(DriverReconnect, ACardWhoseServiceCameBackIsClosedAndOpenedAgain) {
  Open(0);
  MvxHandle again = nullptr;
  ASSERT_EQ(Mvx_DevOpen(kCard, &again), MVX_SUCCESS);  // two opens of the device
  ASSERT_EQ(d->open_count, 2u);

  // A thread waiting for the device's events is released by the failure
  // that finds the connection broken, not left waiting for ever.
  const std::uint32_t enable[4] = {1, 1, 1, 1};
  ASSERT_EQ(Mvx_EnableMotionEvent(dev, enable, nullptr, 4, 0), MVX_SUCCESS);
  auto waiter = std::async(std::launch::async, [device = dev] {
    std::uint32_t events[4] = {};
    return Mvx_CheckMotionEvent(device, events, nullptr, 4, 0, 60000);
  });

  Restart();

  double position = 0.0;
  EXPECT_NE(Printed([&] { EXPECT_EQ(Mvx_AxGetCmdPosition(ax, &position), MVX_ERR_INVALID_HANDLE); }).find(kFailed),
            std::string::npos);
  EXPECT_FALSE(d->pipe.is_open());
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the wait hangs";
  EXPECT_EQ(waiter.get(), MVX_ERR_INVALID_HANDLE);
  // An axis of the dead connection is not counted up as if it were open.
  MvxHandle ax2 = nullptr;
  EXPECT_EQ(Mvx_AxOpen(dev, 0, &ax2), MVX_ERR_INVALID_HANDLE);

  // The close cannot be sent: it fails and leaves the device closed, its
  // opens and its axis with it.
  EXPECT_EQ(Printed([&] { EXPECT_EQ(Mvx_DevClose(&dev), MVX_ERR_INVALID_HANDLE); }), kFailed);
  EXPECT_FALSE(d->connected);
  EXPECT_EQ(d->open_count, 0u);
  EXPECT_EQ(a->open_count, 0u);
  EXPECT_EQ(a->pipe, nullptr);
  EXPECT_EQ(a->axis_token, 0u);
  EXPECT_EQ(Printed([&] { EXPECT_EQ(Mvx_DevClose(&dev), MVX_ERR_INVALID_HANDLE); }), kFailed);
  EXPECT_EQ(d->open_count, 0u);

  // A new open connects the same record to the new service.
  ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &again), MVX_SUCCESS);
  EXPECT_EQ(again, dev);
  EXPECT_EQ(d->open_count, 1u);
  EXPECT_TRUE(d->pipe.is_open());
  // The old axis handle acts on nothing until it is opened again.
  EXPECT_NE(Printed([&] { EXPECT_EQ(Mvx_AxGetCmdPosition(ax, &position), MVX_ERR_INVALID_HANDLE); }).find(kFailed),
            std::string::npos);
  EXPECT_EQ(card->ctx().axes[0].open_count, 0);
  ASSERT_EQ(Mvx_AxOpen(dev, 0, &ax2), MVX_SUCCESS);
  EXPECT_EQ(ax2, ax);
  EXPECT_EQ(card->ctx().axes[0].open_count, 1);
  ASSERT_EQ(Mvx_AxMoveRel(ax, 2.5), MVX_SUCCESS);
  EXPECT_TRUE(WaitUntil([&] { return card->State(0) == MVX_AX_STATE_READY && card->CommandPosition(0) == 2500; }));
  ASSERT_EQ(Mvx_AxGetCmdPosition(ax, &position), MVX_SUCCESS);
  EXPECT_DOUBLE_EQ(position, 2.5);

  EXPECT_EQ(Mvx_AxClose(&ax), MVX_SUCCESS);
  EXPECT_EQ(Mvx_DevClose(&dev), MVX_SUCCESS);
  EXPECT_FALSE(d->connected);
}

TEST_F(DriverReconnect, ABreakFoundByTheLastCloseLeavesTheDeviceClosed) {
  Open(1);
  Restart();
  // No call noticed the break: the close's own axis close finds it.
  EXPECT_EQ(Printed([&] { EXPECT_EQ(Mvx_DevClose(&dev), MVX_ERR_INVALID_HANDLE); }), kFailed);
  EXPECT_FALSE(d->connected);
  EXPECT_EQ(d->open_count, 0u);
  EXPECT_EQ(a->open_count, 0u);
  MvxHandle again = nullptr;
  ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &again), MVX_SUCCESS);
  EXPECT_EQ(d->open_count, 1u);
  EXPECT_EQ(Mvx_DevClose(&again), MVX_SUCCESS);
}

// A cylinder created on the old card names a channel that the new card has
// never heard of: it answers an invalid handle until it is created again.
TEST_F(DriverReconnect, ACylinderOfTheDeadConnectionActsOnlyOnceCreatedAgain) {
  Open(0);
  const std::uint32_t outs[2] = {0x0004, 0x0005};
  MvxHandle cyl = nullptr;
  ASSERT_EQ(Mvx_CYLCreate(dev, 7, outs, 2, &cyl), MVX_SUCCESS);
  ASSERT_EQ(Mvx_CYLFwdInpCfg(cyl, 0, 10, 0, 1000, 0, 0.0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_CYLBwdInpCfg(cyl, 0, 10, 0, 1000, 0, 0.0), MVX_SUCCESS);
  Restart();
  Printed([&] { Mvx_DevClose(&dev); });  // finds the break
  MvxHandle again = nullptr;
  ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &again), MVX_SUCCESS);
  EXPECT_EQ(Mvx_CYLMove(cyl, 1), MVX_ERR_INVALID_HANDLE);
  std::uint32_t status = 0;
  EXPECT_EQ(Mvx_CYLStatus(cyl, &status), MVX_ERR_INVALID_HANDLE);
  MvxHandle cyl2 = nullptr;
  ASSERT_EQ(Mvx_CYLCreate(again, 7, outs, 2, &cyl2), MVX_SUCCESS);
  EXPECT_EQ(cyl2, cyl);
  // The new card has the channel but not its blocks yet.
  EXPECT_EQ(Mvx_CYLMove(cyl, 1), MVX_ERR_DEV_INVALID_CYLINDER_ID);
  EXPECT_EQ(Mvx_DevClose(&again), MVX_SUCCESS);
}

// A group of the dead connection: the service that held it is gone, so its
// record is left free and its members plain axes again; a kept handle acts
// on no group of the new service.
TEST_F(DriverReconnect, AGroupOfABrokenConnectionIsLeftFree) {
  Open(2);
  MvxHandle ax3 = nullptr, group = nullptr;
  ASSERT_EQ(Mvx_AxOpen(dev, 3, &ax3), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GpAddAxis(&group, ax), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GpAddAxis(&group, ax3), MVX_SUCCESS);
  auto* g = static_cast<tessa::GpHandleBlock*>(group);
  Restart();
  std::uint16_t state = 0;
  EXPECT_EQ(Printed([&] { EXPECT_EQ(Mvx_GpGetState(group, &state), MVX_ERR_INVALID_HANDLE); }), kFailed);
  EXPECT_EQ(Printed([&] { EXPECT_EQ(Mvx_DevClose(&dev), MVX_ERR_INVALID_HANDLE); }), kFailed);
  EXPECT_EQ(g->token, 0u);
  EXPECT_EQ(g->member_count, 0u);
  EXPECT_EQ(g->pipe, nullptr);
  EXPECT_EQ(a->header.tag, HANDLE_TAG_AXIS);
  EXPECT_EQ(a->owning_group, nullptr);

  MvxHandle again = nullptr;
  ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &again), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GpGetState(group, &state), MVX_ERR_INVALID_GROUP_HANDLE);
  EXPECT_EQ(Mvx_DevClose(&again), MVX_SUCCESS);
}

}  // namespace
