// The driver's mailbox, motion-event and last-error exports, and the axis
// property exports, against the real card service and firmware in this
// process over the card's real pipe.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "simcard/driver/axis_handles.h"
#include "simcard/driver/group_handles.h"
#include "simcard/driver/handles.h"
#include "simcard/driver/mailbox_events.h"
#include "simcard/firmware/firmware.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/service/dispatcher.h"
#include "tests/simcard/driver/opened_card.h"

namespace {

using motiontest::OpenedCardTest;
using motiontest::WaitUntil;

constexpr std::uint32_t kCard = 0xA7000000;  // four axes, two groups

class DriverCard : public OpenedCardTest {
 protected:
  DriverCard()
      : OpenedCardTest(kCard, {{simcard::FWP_AX_PLS_PER_UNIT, 0, 1000}, {simcard::FWP_AX_MAX_VEL, 0, 100000}}) {}
  // The enable masks the service keeps for this test's one connection.
  std::uint32_t Mask(unsigned word) {
    std::lock_guard<std::recursive_mutex> hold(card_.ctx().list_lock);
    auto* ap = card_.ctx().connections;
    return ap != nullptr ? ap->motion_enable[word].load() : 0xDEADu;
  }
};

TEST_F(DriverCard, MailboxReadsAndWritesOnDeviceAndAxisHandles) {
  std::uint32_t words[2] = {0xAAAA, 0xBBBB};
  // The service answers 219 itself: status 0 and zero words, both in place.
  EXPECT_EQ(Mvx_DevReadMailBox(dev_, simcard::FWP_DEV_VERSION_219, 0, 2, words), MVX_SUCCESS);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(Mvx_DevReadMailBox(dev_, simcard::FWP_DEV_251, 0, 1, nullptr), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  std::uint32_t axes = 0;
  EXPECT_EQ(Mvx_DevReadMailBox(dev_, simcard::FWP_DEV_AXIS_COUNT, 0, 1, &axes), MVX_SUCCESS);
  EXPECT_EQ(axes, 4u);

  // On an axis handle the index is the axis.
  MvxHandle ax = OpenAxis(2);
  const std::uint32_t one = 1;
  EXPECT_EQ(Mvx_DevWriteMailBox(ax, simcard::FWP_AX_EL_LOGIC, 0, 1, &one), MVX_SUCCESS);
  std::uint32_t logic = 0;
  EXPECT_EQ(Mvx_GetU32Property(ax, MVX_PROP_AX_EL_LOGIC, &logic), MVX_SUCCESS);
  EXPECT_EQ(logic, 1u);
  EXPECT_EQ(Mvx_DevReadMailBox(dev_, simcard::FWP_AX_EL_LOGIC, 0, 1, &logic), MVX_SUCCESS);
  EXPECT_EQ(logic, 0u);  // axis 0's

  // Refused before anything is sent: more words than the message holds, and
  // handles that are none of this library's.
  std::uint32_t big[200] = {};
  EXPECT_EQ(Mvx_DevWriteMailBox(dev_, simcard::FWP_AX_EL_LOGIC, 0, 129, big), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_DevReadMailBox(nullptr, 1, 0, 1, &logic), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Mvx_DevReadMailBox(big, 1, 0, 1, &logic), MVX_ERR_INVALID_HANDLE);
}

TEST_F(DriverCard, EnableMasksReachTheServiceAsTheyAreMapped) {
  const std::uint32_t axes[4] = {0xFF, 0x01, 0x40, 0x80};
  const std::uint32_t g5 = 0x5;
  EXPECT_EQ(Mvx_EnableMotionEvent(dev_, axes, &g5, 4, 1), MVX_SUCCESS);
  EXPECT_EQ(Mask(0), 0x7Fu);
  EXPECT_EQ(Mask(1), 0x01u);
  EXPECT_EQ(Mask(2), 0x40u);
  EXPECT_EQ(Mask(3), 0x00u);
  EXPECT_EQ(Mask(8 + 0), 0x01u);  // group 0 and group 2 take bit 0
  EXPECT_EQ(Mask(8 + 1), 0x00u);
  EXPECT_EQ(Mask(8 + 2), 0x01u);

  const std::uint32_t groups[3] = {0x1, 0x2, 0x3};
  EXPECT_EQ(Mvx_EnableMotionEvent(dev_, nullptr, groups, 0, 3), MVX_SUCCESS);
  EXPECT_EQ(Mask(0), 0u);  // each enable replaces every mask
  EXPECT_EQ(Mask(8 + 0), 0x21u);
  EXPECT_EQ(Mask(8 + 1), 0x30u);

  EXPECT_EQ(Mvx_EnableMotionEvent(dev_, nullptr, nullptr, 4, 1), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_EnableMotionEvent(dev_, axes, nullptr, 0, 0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_EnableMotionEvent(dev_, axes, groups, 4, 0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mask(8 + 1), 0x30u);  // nothing was sent
  EXPECT_EQ(Mvx_EnableMotionEvent(nullptr, axes, nullptr, 4, 0), MVX_ERR_INVALID_HANDLE);
}

TEST_F(DriverCard, AMovesEndWakesTheWaiterWithMotionDone) {
  MvxHandle ax = OpenAxis(0);
  const std::uint32_t done[1] = {tessa::kEventMotionDone};
  ASSERT_EQ(Mvx_EnableMotionEvent(dev_, done, nullptr, 1, 0), MVX_SUCCESS);

  // Nothing pending: a zero time-out answers at once, the arrays zeroed.
  std::uint32_t ev[4] = {9, 9, 9, 9};
  std::uint32_t gp[3] = {9, 9, 9};
  EXPECT_EQ(Mvx_CheckMotionEvent(dev_, ev, gp, 4, 3, 0), MVX_SUCCESS);
  for (std::uint32_t w : ev) EXPECT_EQ(w, 0u);
  for (std::uint32_t w : gp) EXPECT_EQ(w, 0u);

  ASSERT_EQ(Mvx_AxMoveRel(ax, 0.5), MVX_SUCCESS);  // 500 pulses
  const auto t0 = std::chrono::steady_clock::now();
  std::uint32_t got = 0;
  while (got == 0 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20)) {
    ASSERT_EQ(Mvx_CheckMotionEvent(dev_, ev, nullptr, 4, 0, 20000), MVX_SUCCESS);
    got = ev[0];
  }
  EXPECT_EQ(got, tessa::kEventMotionDone);
  // The cycle that ends the move raises the event before it publishes the
  // axis's status, so the state may still read moving for a moment.
  std::uint16_t state = 0;
  EXPECT_TRUE(WaitUntil([&] { return Mvx_AxGetState(ax, &state) == MVX_SUCCESS && state == MVX_AX_STATE_READY; })) << state;
  // Taken: a second check finds nothing.
  EXPECT_EQ(Mvx_CheckMotionEvent(dev_, ev, nullptr, 4, 0, 0), MVX_SUCCESS);
  EXPECT_EQ(ev[0], 0u);
}

TEST_F(DriverCard, ACancelFromAnotherThreadReleasesAnEndlessWait) {
  const std::uint32_t done[1] = {tessa::kEventMotionDone};
  ASSERT_EQ(Mvx_EnableMotionEvent(dev_, done, nullptr, 1, 0), MVX_SUCCESS);
  std::atomic<bool> returned{false};
  std::atomic<MvxErrorCode> answer{0xFFFFFFFFu};
  std::uint32_t ev[4] = {7, 7, 7, 7};
  std::thread waiter([&] {
    answer = Mvx_CheckMotionEvent(dev_, ev, nullptr, 4, 0, 0xFFFFFFFFu);
    returned = true;
  });
  // The wait goes on while nothing happens; a cancel ends it.
  EXPECT_FALSE(WaitUntil([&] { return returned.load(); }, 100));
  EXPECT_EQ(Mvx_CancelCheckEvent(dev_), MVX_SUCCESS);
  EXPECT_TRUE(WaitUntil([&] { return returned.load(); }));
  waiter.join();
  EXPECT_EQ(answer.load(), MVX_SUCCESS);
  for (std::uint32_t w : ev) EXPECT_EQ(w, 0u);
  EXPECT_EQ(Mask(0), 0u);  // the cancel cleared this connection's masks
  EXPECT_EQ(Mvx_CancelCheckEvent(nullptr), MVX_ERR_INVALID_HANDLE);
}

// Group events come back as one mask per event kind, bit g for group g:
// motion done in entry 0, the two further events in entries 1 and 2, as far
// as the caller's array reaches.
TEST_F(DriverCard, GroupEventsComeBackAsOneMaskPerEventKind) {
  const std::uint32_t enable[3] = {0x3, 0x2, 0x2};
  ASSERT_EQ(Mvx_EnableMotionEvent(dev_, nullptr, enable, 0, 3), MVX_SUCCESS);
  // Collects what the checks bring until the expected masks are in.
  const auto collect = [&](std::uint32_t* out, std::uint32_t len, const std::uint32_t* want) {
    for (std::uint32_t i = 0; i < len; ++i) out[i] = 0;
    return WaitUntil([&] {
      std::uint32_t gp[3] = {9, 9, 9};
      EXPECT_EQ(Mvx_CheckMotionEvent(dev_, nullptr, gp, 0, len, 100), MVX_SUCCESS);
      for (std::uint32_t i = len; i < 3; ++i) EXPECT_EQ(gp[i], 9u) << "beyond the caller's length";
      bool all = true;
      for (std::uint32_t i = 0; i < len; ++i) {
        out[i] |= gp[i];
        all = all && out[i] == want[i];
      }
      return all;
    });
  };
  card_.ctx().firmware->RaiseGroupEvent(0, 0x01);
  card_.ctx().firmware->RaiseGroupEvent(1, 0x31);
  std::uint32_t got[3];
  const std::uint32_t all_three[3] = {0x3, 0x2, 0x2};
  EXPECT_TRUE(collect(got, 3, all_three));
  EXPECT_EQ(got[0], 0x3u);
  EXPECT_EQ(got[1], 0x2u);
  EXPECT_EQ(got[2], 0x2u);

  card_.ctx().firmware->RaiseGroupEvent(1, 0x31);
  const std::uint32_t done_only[1] = {0x2};
  EXPECT_TRUE(collect(got, 1, done_only));
  EXPECT_EQ(got[0], 0x2u);
}

// A cancel that comes while no thread waits (a watcher between two checks)
// is not lost: it releases the next check, and only that one.
TEST_F(DriverCard, ACancelBetweenTwoChecksReleasesTheNextCheck) {
  const std::uint32_t done[1] = {tessa::kEventMotionDone};
  ASSERT_EQ(Mvx_EnableMotionEvent(dev_, done, nullptr, 1, 0), MVX_SUCCESS);
  ASSERT_EQ(Mvx_CancelCheckEvent(dev_), MVX_SUCCESS);
  std::atomic<bool> returned{false};
  std::atomic<MvxErrorCode> answer{0xFFFFFFFFu};
  std::uint32_t ev[4] = {7, 7, 7, 7};
  const auto endless_check = [&] {
    answer = Mvx_CheckMotionEvent(dev_, ev, nullptr, 4, 0, 0xFFFFFFFFu);
    returned = true;
  };
  std::thread first(endless_check);
  EXPECT_TRUE(WaitUntil([&] { return returned.load(); }));
  if (!returned) Mvx_CancelCheckEvent(dev_);  // never leave the thread waiting
  first.join();
  EXPECT_EQ(answer.load(), MVX_SUCCESS);
  for (std::uint32_t w : ev) EXPECT_EQ(w, 0u);

  returned = false;
  std::thread second(endless_check);
  EXPECT_FALSE(WaitUntil([&] { return returned.load(); }, 100));
  EXPECT_EQ(Mvx_CancelCheckEvent(dev_), MVX_SUCCESS);
  EXPECT_TRUE(WaitUntil([&] { return returned.load(); }));
  second.join();
}

TEST_F(DriverCard, ACommandTheFirmwareRefusesReportsThroughTheLastError) {
  MvxHandle ax = OpenAxis(1);
  EXPECT_EQ(Mvx_GetLastError(dev_), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GetLastError(ax), MVX_SUCCESS);
  // The positive limit input comes on (limits are enabled by default); a
  // positive move is taken by the firmware and refused there.
  const std::uint32_t on = 1;
  ASSERT_EQ(Mvx_DevWriteMailBox(ax, simcard::FWP_AX_SPECIAL_DI_0, 0, 1, &on), MVX_SUCCESS);
  // The reply is the firmware's refusal, which the last error keeps.
  EXPECT_EQ(Mvx_AxMoveRel(ax, 100.0), MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED);
  EXPECT_TRUE(WaitUntil([&] { return Mvx_GetLastError(ax) == MVX_ERR_AX_POSITIVE_HARD_LIMIT_EXCEEDED; }));
  EXPECT_EQ(Mvx_GetLastError(dev_), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GetLastError(nullptr), MVX_ERR_INVALID_HANDLE);
  int not_a_handle = 0;
  EXPECT_EQ(Mvx_GetLastError(&not_a_handle), MVX_ERR_INVALID_HANDLE);
}

TEST_F(DriverCard, AxisPropertiesThroughTheExportsWithTheServicesScaling) {
  MvxHandle ax = OpenAxis(0);
  ASSERT_EQ(Mvx_SetU32Property(ax, MVX_PROP_AX_PPU_DENOMINATOR, 3), MVX_SUCCESS);
  // 1000 / 3 pulses per unit: 6 units of start velocity are 2000 pulses.
  ASSERT_EQ(Mvx_SetF64Property(ax, MVX_PROP_AX_VEL_LOW, 6.0), MVX_SUCCESS);
  EXPECT_EQ(card_.ctx().axes[0].params.vel_low, 2000);
  double v = 0;
  EXPECT_EQ(Mvx_GetF64Property(ax, MVX_PROP_AX_VEL_LOW, &v), MVX_SUCCESS);
  EXPECT_DOUBLE_EQ(v, 2000.0 / (1000.0 / 3.0));
  EXPECT_EQ(Mvx_SetU32Property(ax, MVX_PROP_AX_VEL_LOW, 1), MVX_ERR_DATA_SIZE_WRONG);
  // The soft limits reach the firmware and the handle's copies.
  ASSERT_EQ(Mvx_SetI32Property(ax, MVX_PROP_AX_SW_PEL_VALUE, 12345), MVX_SUCCESS);
  EXPECT_EQ(static_cast<tessa::AxHandleBlock*>(ax)->soft_limit_pos, 12345);
  std::int32_t w = 0;
  EXPECT_EQ(Mvx_GetI32Property(ax, MVX_PROP_AX_SW_PEL_VALUE, &w), MVX_SUCCESS);
  EXPECT_EQ(w, 12345);
  // The feedback ratio: 1.5 is sent as 1, the handle keeps 1.5.
  ASSERT_EQ(Mvx_SetF64Property(ax, MVX_PROP_AX_FEEDBACK_RATIO, 1.5), MVX_SUCCESS);
  EXPECT_EQ(static_cast<tessa::AxHandleBlock*>(ax)->feedback_ratio, 1.5);
  EXPECT_EQ(Mvx_GetF64Property(ax, MVX_PROP_AX_FEEDBACK_RATIO, &v), MVX_SUCCESS);
  EXPECT_EQ(v, 1.0);
}

// Group handles: records of the group list, as the group records' module
// makes them (the list's walkers read every record as one), naming their
// card, group index and token.
using TestGroup = tessa::GpHandleBlock;

TestGroup* MakeGroup(tessa::DevHandleBlock* dev, std::uint8_t index, simcard::GroupToken token) {
  auto* g = tessa::AllocateRecord<TestGroup>(HANDLE_TAG_GROUP);
  g->pipe = &dev->pipe;
  g->device_number = dev->device_number;
  g->group_index = index;
  g->token = token;
  tessa::LinkRecord(tessa::GpHandleList(), g);
  return g;
}

TEST_F(DriverCard, GroupHandlesReachTheirGroupAndAnAxisFallsBackToItsGroupsError) {
  auto* dev = static_cast<tessa::DevHandleBlock*>(dev_);
  TestGroup* g0 = MakeGroup(dev, 0, simcard::service::ServiceGroupIdOf(0));
  TestGroup* g1 = MakeGroup(dev, 1, simcard::service::ServiceGroupIdOf(1));
  TestGroup* unopened = MakeGroup(dev, 1, 0);
  TestGroup* stale = MakeGroup(dev, 1, 0x1234);

  // The mailbox uses the group's index.
  const std::uint32_t vel = 1234;
  ASSERT_EQ(Mvx_DevWriteMailBox(g1, simcard::FWP_GP_VEL_LOW, 0, 1, &vel), MVX_SUCCESS);
  std::uint32_t w0 = 0;
  std::uint32_t w1 = 0;
  EXPECT_EQ(Mvx_DevReadMailBox(g1, simcard::FWP_GP_VEL_LOW, 0, 1, &w1), MVX_SUCCESS);
  EXPECT_EQ(Mvx_DevReadMailBox(g0, simcard::FWP_GP_VEL_LOW, 0, 1, &w0), MVX_SUCCESS);
  EXPECT_EQ(w1, 1234u);
  EXPECT_NE(w0, 1234u);

  // Group 1's firmware refuses a command: its word, and an axis of the group
  // with no error of its own, report it.
  EXPECT_EQ(Mvx_GetLastError(g1), MVX_SUCCESS);
  simcard::fw::GroupCommandRecord tmpl{};
  tmpl.code = 109;  // take out axis 7, which is no member
  tmpl.axis_index = 7;
  const std::uint32_t answer = card_.ctx().mailbox->SendGroupCommand(&tmpl, 1, 0, simcard::service::GroupSpeedParams{});
  EXPECT_EQ(answer, MVX_ERR_GP_AXIS_NOT_FOUND);
  ASSERT_TRUE(WaitUntil([&] { return Mvx_GetLastError(g1) != MVX_SUCCESS; }));
  const MvxErrorCode group_error = Mvx_GetLastError(g1);
  EXPECT_EQ(group_error, answer);
  MvxHandle ax = OpenAxis(3);
  EXPECT_EQ(Mvx_GetLastError(ax), MVX_SUCCESS);
  static_cast<tessa::AxHandleBlock*>(ax)->owning_group = g1;
  EXPECT_EQ(Mvx_GetLastError(ax), group_error);
  static_cast<tessa::AxHandleBlock*>(ax)->owning_group = unopened;
  EXPECT_EQ(Mvx_GetLastError(ax), MVX_SUCCESS);  // a group not open on the service has nothing to add
  static_cast<tessa::AxHandleBlock*>(ax)->owning_group = nullptr;

  // Not open on the service; a token the service does not know answers its
  // refusal, not "no error".
  EXPECT_EQ(Mvx_GetLastError(unopened), MVX_ERR_INVALID_GROUP_HANDLE);
  EXPECT_EQ(Mvx_GetLastError(stale), MVX_ERR_INVALID_GROUP_HANDLE);
  tessa::SetGroupRouter(nullptr);
  EXPECT_EQ(Mvx_DevReadMailBox(g1, simcard::FWP_GP_VEL_LOW, 0, 1, &w1), MVX_ERR_INVALID_HANDLE);
}

}  // namespace
