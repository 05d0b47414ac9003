// The interpolation group of a process over the runtime tests' driver
// library: made from the base axes, kept, made again, closed (after its
// motion), its card record slot and count, path commands and the start of
// the path buffer, the member slots, path link and the waits on the group.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <tinyxml.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "basic/core/device_cfg_xml.h"
#include "basic/core/device_list.h"
#include "basic/core/event_watch.h"
#include "basic/core/global_mem.h"
#include "basic/core/interp_group.h"
#include "basic/core/motion_device.h"
#include "basic/core/process_state.h"
#include "basic/core/report.h"
#include "mvx/error_codes.h"
#include "mvx/states.h"
#include "platform/ipc/event.h"
#include "tests/basic/core/segment_fixture.h"
#include "tests/basic/core/stub_devices.h"
#include "tests/basic/core/stub_library.h"
#include "tests/basic/core/zeb_stub_driver.h"

namespace {

namespace layout = zeb::layout;
using zebcoretest::Groups;
using zebcoretest::ScriptGroups;

// The stub devices are registered under these numbers. Card A's is also part of what
// GroupEventName takes, so the tests open the same event as the code they drive.
constexpr std::uint32_t kCardA = 0xA7000000, kCardB = 0xA7001000;
constexpr double kUnset = zeb::kGroupSpeedUnset;

// Card A (board 0): axes 0, 1, 2 on PhyIDs 0, 1, 2; card B (board 1): axis 3.
const char kConfig[] =
    "<Cards CardCount=\"2\" MotionCount=\"2\" DAQCount=\"0\"><Motions CardType=\"Motion\">"
    "<A DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"3\" GroupCount=\"0\"><Axis AxisID=\"0\" PhyID=\"0\"/>"
    "<Axis AxisID=\"1\" PhyID=\"1\"/><Axis AxisID=\"2\" PhyID=\"2\"/></A>"
    "<B DeviceType=\"VRN-9641\" BoardID=\"1\" AxesCount=\"1\" GroupCount=\"0\"><Axis AxisID=\"3\" PhyID=\"0\"/></B>"
    "</Motions></Cards>";

// Looks the entry up by name at run time. The script is a plain function pointer, so a lambda
// passed here can't capture anything. A failed ASSERT_NE leaves only this helper, not the test
// that called it.
void ScriptEvents(void (*f)(ZebStubEvents*, void*)) {
  auto* fn = reinterpret_cast<ZebStubEventsFn*>(dlsym(zebcoretest::StubLibrary(), "ZebStub_Events"));
  ASSERT_NE(fn, nullptr);
  fn(f, nullptr);
}

// Every test starts with two open stub cards, no current group and an empty base list. A test
// drives the group through the process-wide statement state, then reads the result from three
// places: the stub's call record, the card record in the shared segment and the error words of the
// axes.
class GroupTest : public zebcoretest::SegmentTest {
 protected:
  // The order matters: the stub devices and their scripted answers stand before OpenDeviceList
  // runs, and the events are created last because they need the opened devices.
  void SetUp() override {
    SegmentTest::SetUp();
    zebcoretest::RegisterStubDevice(kCardA);
    zebcoretest::RegisterStubDevice(kCardB);
    ScriptGroups([](ZebStubGroups* g) {
      *g = {};
      // The group number the card reports picks the record slot, which is why the tests look at
      // slot 2 and at the event of slot 2.
      g->card_group = 2;
      g->member_mask = 0x3;
      g->stop_state = MVX_GP_STATE_PAUSED;  // an emergency stop leaves the group stopping, as the card does
      // In the order the group reads them: start speed, speed, acceleration, deceleration, jerk.
      // The values all differ, so a mix-up shows.
      const double speeds[5] = {100, 200, 300, 400, 5};
      std::memcpy(g->axis_speed, speeds, sizeof speeds);
      for (int k = 0; k < 10; ++k) g->ppu[k] = g->ppu_denominator[k] = 1;
    });
    ScriptEvents([](ZebStubEvents* e, void*) {
      *e = {};
      for (std::uint16_t& s : e->state) s = 1;
    });
    // This state belongs to the process and outlives a test, so whatever an earlier test left in
    // it would change which group is made and with which speeds.
    zeb::StatementState& s = zeb::Statements();
    s.base_axes.count = 0;
    s.current_group = nullptr;
    s.path_mode = 0;
    s.path_threshold = 0;
    s.merge_mode = 0;
    for (double& v : s.group_speeds) v = kUnset;
    // Error words are cleared so that a code found in one later comes from the running test.
    for (int axis = 0; axis < layout::kAxisRecords; ++axis) zeb::SetAxisError(axis, 0);
    zeb::SetSystemErrorWord(0);
    // Without the host mark, a wait in closing gives up with ZEB_ERR_EVENT_CHECK instead of
    // waiting for the event.
    zeb::MarkHost();
    TiXmlDocument doc;
    doc.Parse(kConfig);
    ASSERT_TRUE(zeb::ReadDeviceCfgXml(doc)) << zeb::DetailText(zeb::ErrorDetail::kXml);
    ASSERT_EQ(zeb::OpenDeviceList(), 0u) << zeb::DetailText(zeb::ErrorDetail::kDeviceList);
    for (const auto& dev : zeb::MotionDevices()) ASSERT_EQ(zeb::CreateDeviceEvents(dev.get(), 0), 0u);
  }
  // The current group is dropped before the device list is freed, so no pointer to it is left for
  // the next test.
  void TearDown() override {
    zeb::Statements().current_group = nullptr;
    zeb::FreeDeviceList();
    zeb::ClearHostMark();
    SegmentTest::TearDown();
  }
  // Writes the base list directly and makes no group; that happens at the next GetGroupDevice or
  // AddPathCommand. The order is kept, since the first axis supplies the unset group values.
  // Nothing checks the length against the array.
  static void Base(std::initializer_list<int> axes) {
    zeb::BaseAxisList& list = zeb::Statements().base_axes;
    list.count = 0;
    for (int a : axes) list.axes[list.count++] = static_cast<std::int16_t>(a);
  }
  zeb::MotionDevice* CardA() const { return zeb::MotionDevices()[0].get(); }
  // The slots are 16 bytes apart from byte 84 of the card's record, so slot 2 starts at byte 116.
  // The bytes are copied out, so the result is a snapshot: call again after each change.
  zeb::GroupCfgRecord Slot(int card, int slot) const {
    zeb::GroupCfgRecord r;
    std::memcpy(&r, p_ + layout::MotionCard(card) + 84 + 16 * slot, sizeof r);
    return r;
  }
  std::int32_t GroupCount(int card) const { return layout::LoadI32(p_ + layout::MotionCard(card) + 32); }
  static std::uint32_t ErrorWord(int axis) {
    return static_cast<std::uint32_t>(zeb::LoadWord(layout::AxisErrorWord(axis)));
  }
  // Each call opens another handle to the same named event, so setting it through one handle wakes
  // a wait made through another. The result is null if the event can't be opened.
  static std::unique_ptr<platform::Event> GroupEvent(std::uint32_t slot) {
    return platform::Event::OpenNamed(zeb::GroupEventName(kCardA, slot));
  }
};

// Follows one group through its whole life. The running totals of the stub show whether a call to
// GetGroupDevice made a new group or gave back the one kept.
TEST_F(GroupTest, TheBaseAxesMakeOneGroupThatStaysUntilTheyChange) {
  Base({0, 1});
  ASSERT_EQ(zeb::GetGroupDevice(), CardA());
  ZebStubGroups g = Groups();
  EXPECT_EQ(g.add_axis_calls, 2u);
  EXPECT_EQ(g.added_phy[0], 0);
  EXPECT_EQ(g.added_phy[1], 1);
  ASSERT_EQ(g.sets, 5u);
  // The five writes follow the order of the scripted speeds: 701 takes the first value, 100, and
  // 705 the last, 5.
  const std::uint32_t ids[5] = {701, 702, 703, 704, 705};
  const double values[5] = {100, 200, 300, 400, 5};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(g.set_id[k], ids[k]);
    EXPECT_EQ(g.set_value[k], values[k]);
  }
  const zeb::GroupCfgRecord slot = Slot(0, 2);
  EXPECT_EQ(slot.in_use, 1u);
  EXPECT_EQ(slot.index, zeb::kGroupIndex);
  EXPECT_EQ(slot.card_group, 2);
  EXPECT_EQ(slot.mask, 0x3);
  EXPECT_EQ(slot.axis_count, 2);
  EXPECT_EQ(slot.last, 0u);
  EXPECT_EQ(GroupCount(0), 1);
  zeb::CurrentGroupRef ref;
  ASSERT_TRUE(zeb::GetCurrentGroup(&ref));
  EXPECT_EQ(ref.device, CardA());
  EXPECT_EQ(ref.slot, 2u);

  // The same base, and the same axes in another order: nothing new.
  ASSERT_EQ(zeb::GetGroupDevice(), CardA());
  Base({1, 0});
  ASSERT_EQ(zeb::GetGroupDevice(), CardA());
  // Still the two calls of the first group: the base is compared as a set of axes, not as a
  // sequence.
  EXPECT_EQ(Groups().add_axis_calls, 2u);

  // Three axes: the old group is closed without waiting, a new one made.
  ScriptGroups([](ZebStubGroups* s) { s->group_state = MVX_GP_STATE_MOTION; });
  Base({0, 1, 2});
  ASSERT_EQ(zeb::GetGroupDevice(), CardA());
  g = Groups();
  EXPECT_EQ(g.closes, 1u);
  EXPECT_EQ(g.stops, 1u);
  // Two axes for the first group and three for the second.
  EXPECT_EQ(g.add_axis_calls, 5u);
  EXPECT_EQ(g.open_groups, 1u);
  EXPECT_EQ(Slot(0, 2).axis_count, 3);
  // The stub still answers 0x3 for the member mask, so the slot's mask must come from the axes
  // themselves: bits 0, 1 and 2 make 0x7.
  EXPECT_EQ(Slot(0, 2).mask, 0x7);
  EXPECT_EQ(GroupCount(0), 1);

  // Closed: the slot is free, the count back.
  ASSERT_EQ(zeb::CloseCurrentGroup(0), 0u);
  EXPECT_EQ(Slot(0, 2).in_use, 0u);
  EXPECT_EQ(Slot(0, 2).axis_count, 3) << "the other fields stay";
  EXPECT_EQ(GroupCount(0), 0);
  EXPECT_FALSE(zeb::GetCurrentGroup(&ref));
  EXPECT_EQ(zeb::CloseCurrentGroup(1), 0u) << "nothing to close";
}

// Three bases that fail before the card is asked for anything. Where the error goes depends on
// which axes there are to carry it.
TEST_F(GroupTest, BaseAxesThatMakeNoGroupAreReported) {
  // Axis 0 is on card A and axis 3 on card B, so both axes get the code.
  Base({0, 3});
  EXPECT_EQ(zeb::GetGroupDevice(), nullptr);
  EXPECT_EQ(ErrorWord(0), ZEB_ERR_BASE_AXES_DEVICE);
  EXPECT_EQ(ErrorWord(3), ZEB_ERR_BASE_AXES_DEVICE);
  EXPECT_EQ(zeb::LastMessage(), "Axises are not in the same motion card when doing Interpolation Motion!");
  Base({});
  EXPECT_EQ(zeb::GetGroupDevice(), nullptr);
  // An empty list has no axis to hold the error, so it goes to the system error word.
  EXPECT_EQ(static_cast<std::uint32_t>(zeb::SystemErrorWord()), ZEB_ERR_NO_BASE_AXIS);
  EXPECT_EQ(zeb::LastMessage(), "Axis count is less than 1  when doing Interpolation Motion!");
  // The configuration ends at axis 3. Only the unknown axis is checked for the code, although a
  // valid one follows it.
  Base({7, 0});
  EXPECT_EQ(zeb::GetGroupDevice(), nullptr);
  EXPECT_EQ(ErrorWord(7), ZEB_ERR_AXIS_INDEX);
  EXPECT_EQ(zeb::LastMessage(), "Axis is not in device!");
  EXPECT_EQ(Groups().add_axis_calls, 0u);
  EXPECT_EQ(GroupCount(0), 0);
}

// Covers the three sources of a group value: a statement's own setting, the first base axis, and a
// fall-back when that axis can't be read. What is found is stored in the statement state, so it
// also holds for later groups.
TEST_F(GroupTest, UnsetGroupValuesComeFromTheFirstAxisOnceWithTheirFallBacks) {
  ScriptGroups([](ZebStubGroups* g) {
    g->axis_speed_result[1] = MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;  // 402
    g->axis_speed_result[2] = MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;  // 403: no fall-back
  });
  zeb::Statements().group_speeds[zeb::kGroupDec] = 42.0;  // set by a statement
  Base({1, 2});
  ASSERT_EQ(zeb::GetGroupDevice(), CardA());
  const double* v = zeb::Statements().group_speeds;
  EXPECT_EQ(v[zeb::kGroupStartSpeed], 100.0);
  // The axis read failed, so the speed falls back to 8000 rather than the scripted 200.
  EXPECT_EQ(v[zeb::kGroupSpeed], 8000.0);
  // The acceleration has no fall-back and stays unset, so a later group can still try to read it.
  EXPECT_EQ(v[zeb::kGroupAcc], kUnset);
  EXPECT_EQ(v[zeb::kGroupDec], 42.0);
  EXPECT_EQ(v[zeb::kGroupJerk], 5.0);
  EXPECT_EQ(Groups().set_value[1], 8000.0);
  // Readable now, but the process's value is set: a later group keeps 8000.
  ScriptGroups([](ZebStubGroups* g) { g->axis_speed_result[1] = 0; });
  Base({0, 1});
  ASSERT_EQ(zeb::GetGroupDevice(), CardA());
  EXPECT_EQ(zeb::Statements().group_speeds[zeb::kGroupSpeed], 8000.0);
  // Index 6 is the second write of the second group, after the five writes of the first. It would
  // be 200 if the axis had been read again.
  EXPECT_EQ(Groups().set_value[6], 8000.0);
}

// Making a group takes several steps on the card. If one fails, the steps already done must be
// undone, or the card would keep an open group that the process no longer knows.
TEST_F(GroupTest, AGroupWhoseNumberOrMembersTheCardRefusesIsClosedAndReported) {
  ScriptGroups([](ZebStubGroups* g) { g->card_group_result = MVX_ERR_PROPERTY_ID_NOT_SUPPORTED; });
  Base({0, 1});
  EXPECT_EQ(zeb::GetGroupDevice(), nullptr);
  ZebStubGroups g = Groups();
  EXPECT_EQ(g.closes, 1u);
  EXPECT_EQ(g.open_groups, 0u) << "the half-made group is closed";
  // The speeds are sent only after the card has given the group's number, so a failure there
  // leaves none written.
  EXPECT_EQ(g.sets, 0u);
  EXPECT_EQ(ErrorWord(0), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  EXPECT_EQ(CardA()->FindGroup(zeb::kGroupIndex), nullptr);
  EXPECT_EQ(GroupCount(0), 0);
  zeb::CurrentGroupRef ref;
  EXPECT_FALSE(zeb::GetCurrentGroup(&ref));

  // A member the card does not take: the first one was added, then closed.
  ScriptGroups([](ZebStubGroups* s) {
    // The number can be read again, so the next failure comes from adding a member.
    s->card_group_result = 0;
    s->add_axis_result = MVX_ERR_INVALID_HANDLE;
  });
  EXPECT_EQ(zeb::GetGroupDevice(), nullptr);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Groups().open_groups, 0u);
}

// Runs through the path buffer: commands gather until the threshold is reached, one start follows,
// and later commands only add to the running buffer.
TEST_F(GroupTest, PathCommandsGoToTheGroupAndTheBufferStartsAtItsThreshold) {
  Base({0, 1});
  zeb::StatementState& s = zeb::Statements();
  // Set before the group exists, so the axis values of 200 and 100 are not taken. The speed
  // becomes a command's velocity and the start speed its end velocity.
  s.group_speeds[zeb::kGroupSpeed] = 50.0;
  s.group_speeds[zeb::kGroupStartSpeed] = 5.0;
  s.merge_mode = 1;
  s.path_mode = 1;
  s.path_threshold = 3;
  // The stub overwrites the count it is handed. If the caller kept that value, the second command
  // would not go out with a count of 2.
  ScriptGroups([](ZebStubGroups* g) { g->count_rewrite = 99; });
  double end[zeb::kPathPoints] = {10, 20}, centre[zeb::kPathPoints] = {};
  // No GetGroupDevice comes first: adding a path command makes the group from the base axes by
  // itself.
  zeb::AddPathCommand(2, end, centre);
  zeb::AddPathCommand(2, end, centre);
  ZebStubGroups g = Groups();
  EXPECT_EQ(g.add_paths, 2u);
  EXPECT_EQ(g.path_count, 2u) << "the group's count, not what the driver wrote back";
  EXPECT_EQ(g.path_command, 2);
  EXPECT_EQ(g.path_merge, 1);
  EXPECT_EQ(g.path_velocity, 50.0);
  EXPECT_EQ(g.path_end_velocity, 5.0);
  EXPECT_EQ(g.path_end[1], 20.0);
  EXPECT_EQ(g.move_paths, 0u);
  zeb::AddPathCommand(2, end, centre);
  EXPECT_EQ(Groups().move_paths, 1u) << "three commands wait";
  // Zero marks the start as done, which is why the fourth command does not start the buffer again.
  EXPECT_EQ(s.path_threshold, 0u);
  zeb::AddPathCommand(2, end, centre);
  EXPECT_EQ(Groups().add_paths, 4u);
  EXPECT_EQ(Groups().move_paths, 1u) << "the fourth only adds";

  // A dwell travels its time as the velocity.
  double dwell[zeb::kPathPoints] = {250}, on[zeb::kPathPoints] = {1};
  zeb::AddPathCommand(29, dwell, on);
  EXPECT_EQ(Groups().path_velocity, 250.0);

  // After path mode ended, a buffer that did not start starts with the next
  // command.
  s.path_mode = 0;
  s.path_threshold = 5;
  zeb::AddPathCommand(0, end, end);
  EXPECT_EQ(Groups().move_paths, 2u);

  // Failures go to the base axes; a failed start keeps the threshold.
  s.path_threshold = 1;
  ScriptGroups([](ZebStubGroups* x) { x->move_path_result = MVX_ERR_INTERP_OF_DEVICE_NOT_FINISHED; });
  zeb::AddPathCommand(2, end, centre);
  EXPECT_EQ(ErrorWord(0), MVX_ERR_INTERP_OF_DEVICE_NOT_FINISHED);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_INTERP_OF_DEVICE_NOT_FINISHED);
  // The threshold is cleared only by a start that succeeded, so the buffer still counts as not
  // started.
  EXPECT_EQ(s.path_threshold, 1u);
  ScriptGroups([](ZebStubGroups* x) { x->add_path_result = MVX_ERR_INVALID_INPUT_PARAM; });
  zeb::AddPathCommand(2, end, centre);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_INVALID_INPUT_PARAM);
  // The total counts attempts: two starts that worked and the one that failed. The refused command
  // adds none.
  EXPECT_EQ(Groups().move_paths, 3u) << "no start after a refused command";
}

// The slot is the number of members below the axis in the card's mask. With mask 0x6, bits 1 and 2
// are set, so axis 2 has one member below it and gets slot 1. An axis whose bit is clear has no
// slot.
TEST_F(GroupTest, AMembersSlotIsItsRankAmongTheMembers) {
  Base({0, 1});
  ASSERT_NE(zeb::GetGroupDevice(), nullptr);
  struct Case {
    std::uint32_t mask;
    std::uint16_t axis;
    bool found;
    std::uint32_t slot;
  } cases[] = {{0x3, 1, true, 1}, {0x3, 0, true, 0}, {0x2, 1, true, 0}, {0x6, 1, true, 0},
               {0x6, 2, true, 1}, {0x6, 0, false, 0}, {0x3, 2, false, 0}, {0x7, 2, false, 0} /* past the count */};
  // With mask 0x7, axis 2 would rank 2, but the group was made with two axes, so only slots 0 and
  // 1 exist and the lookup fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mask) + " axis " + std::to_string(c.axis));
    // Changing the script between calls is enough, with the group left as it is, because the mask
    // is read from the card at each lookup.
    ScriptGroups([&](ZebStubGroups* g) { g->member_mask = c.mask; });
    std::uint32_t slot = 99;
    EXPECT_EQ(CardA()->GetGroupAxisSlot(zeb::kGroupIndex, c.axis, &slot), c.found);
    if (c.found) {
      EXPECT_EQ(slot, c.slot);
    }
  }
  ScriptGroups([](ZebStubGroups* g) { g->member_mask_result = MVX_ERR_PROPERTY_ID_NOT_SUPPORTED; });
  std::uint32_t slot = 0;
  EXPECT_FALSE(CardA()->GetGroupAxisSlot(zeb::kGroupIndex, 0, &slot));
  EXPECT_FALSE(CardA()->GetGroupAxisSlot(1, 0, &slot)) << "no group of that index";
  // The path buffer of a group index the table holds.
  EXPECT_EQ(CardA()->ResetPath(1), 0u);
  EXPECT_EQ(Groups().reset_paths, 0u);
  EXPECT_EQ(CardA()->ResetPath(zeb::kGroupIndex), 0u);
  EXPECT_EQ(Groups().reset_paths, 1u);
}

TEST_F(GroupTest, ClosingAtTheEndOfAProcessWaitsForAMovingGroupAndStopsAStoppingOne) {
  Base({0, 1});
  ASSERT_NE(zeb::GetGroupDevice(), nullptr);
  ScriptGroups([](ZebStubGroups* g) { g->group_state = MVX_GP_STATE_MOTION; });  // moving
  // The close blocks, so it runs on a second thread while this one plays the part of the card.
  auto closing = std::async(std::launch::async, [] { return zeb::CloseCurrentGroup(1); });
  EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(Groups().stops, 0u) << "the motion ends before the stop";
  ASSERT_NE(GroupEvent(2), nullptr);
  // The scripted state still says the group is moving, so it is the event that ends the wait, not
  // a changed state.
  GroupEvent(2)->Set();
  EXPECT_EQ(closing.get(), 0u);
  ZebStubGroups g = Groups();
  EXPECT_EQ(g.stops, 1u);
  EXPECT_EQ(g.closes, 1u);
  EXPECT_EQ(Slot(0, 2).in_use, 0u);
  // A signal left behind would let the next wait on this slot return before its motion had ended.
  EXPECT_EQ(GroupEvent(2)->Wait(0), platform::WaitResult::kTimeout) << "the event is left reset";

  // A stopping group is stopped at once.
  ASSERT_NE(zeb::GetGroupDevice(), nullptr);
  ScriptGroups([](ZebStubGroups* s) { s->group_state = MVX_GP_STATE_PAUSED; });
  EXPECT_EQ(zeb::CloseCurrentGroup(1), 0u);
  EXPECT_EQ(Groups().closes, 2u);

  // The host's reset does not wait.
  ASSERT_NE(zeb::GetGroupDevice(), nullptr);
  ScriptGroups([](ZebStubGroups* s) { s->group_state = MVX_GP_STATE_MOTION; });
  auto reset = std::async(std::launch::async, [] { return zeb::CloseCurrentGroup(0); });
  // Nothing sets the event here, so a close that waited would still be waiting after ten seconds.
  ASSERT_EQ(reset.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(reset.get(), 0u);
  EXPECT_EQ(Groups().closes, 3u);
}

// Separates two failures. A wait that breaks off is reported but the group is closed anyway; a
// close the card refuses leaves slot, count and current group in place so that it can be tried
// again.
TEST_F(GroupTest, AWaitInClosingGivesUpWhenTheHostIsGoneAndOnlyARefusedCloseKeepsTheGroup) {
  Base({0, 1});
  ASSERT_NE(zeb::GetGroupDevice(), nullptr);
  ScriptGroups([](ZebStubGroups* g) { g->group_state = MVX_GP_STATE_MOTION; });
  // The group is moving and nobody sets its event, so the lost host mark is what ends the wait.
  zeb::ClearHostMark();
  EXPECT_EQ(zeb::CloseCurrentGroup(1), ZEB_ERR_EVENT_CHECK);
  EXPECT_EQ(ErrorWord(0), ZEB_ERR_EVENT_CHECK);
  EXPECT_EQ(ErrorWord(1), ZEB_ERR_EVENT_CHECK);
  EXPECT_EQ(Groups().closes, 1u) << "stopped and closed all the same";
  zeb::CurrentGroupRef ref;
  EXPECT_FALSE(zeb::GetCurrentGroup(&ref)) << "the card closed it: nothing is left to close";
  EXPECT_EQ(Slot(0, 2).in_use, 0u);
  EXPECT_EQ(GroupCount(0), 0);
  // A refused close keeps the group.
  zeb::MarkHost();
  ASSERT_NE(zeb::GetGroupDevice(), nullptr);
  ScriptGroups([](ZebStubGroups* g) {
    g->group_state = MVX_GP_STATE_READY;
    g->close_result = MVX_ERR_INVALID_HANDLE;
  });
  EXPECT_EQ(zeb::CloseCurrentGroup(0), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(ErrorWord(1), MVX_ERR_INVALID_HANDLE);
  EXPECT_TRUE(zeb::GetCurrentGroup(&ref));
  EXPECT_EQ(Slot(0, 2).in_use, 1u);
  EXPECT_EQ(GroupCount(0), 1);
  // The refusal is lifted so that the kept group can be closed within the test.
  ScriptGroups([](ZebStubGroups* g) { g->close_result = 0; });
  EXPECT_EQ(zeb::CloseCurrentGroup(0), 0u);
}

TEST_F(GroupTest, TheBaseListsWaitAndCancelFindTheCurrentGroupsEvent) {
  Base({0, 1});
  ASSERT_NE(zeb::GetGroupDevice(), nullptr);
  ScriptGroups([](ZebStubGroups* g) { g->group_state = MVX_GP_STATE_MOTION; });
  auto event = GroupEvent(2);
  ASSERT_NE(event, nullptr);
  // Stands for a signal left over from an earlier motion. Without the reset, the wait below would
  // return at once.
  event->Set();
  zeb::ResetGroupEvents(CardA());
  EXPECT_EQ(event->Wait(0), platform::WaitResult::kTimeout) << "reset before a group move";
  auto waiting = std::async(std::launch::async, [] { return ZBAS_WAIT(0x8000, 1); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  event->Set();
  EXPECT_EQ(waiting.get(), 0u);
  // The first wait used up its signal, so a second one blocks again.
  auto again = std::async(std::launch::async, [] { return ZBAS_WAIT(0x8000, 1); });
  EXPECT_EQ(again.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  ZBAS_CancelWait(0x8000, 1);
  // A cancelled wait returns 0, just like one that saw the motion end, so the caller can't tell
  // them apart by the result.
  EXPECT_EQ(again.get(), 0u);
  // A ready group is not waited for.
  ScriptGroups([](ZebStubGroups* g) { g->group_state = MVX_GP_STATE_READY; });
  // Called on the test's own thread with no event set, so the test would hang here if the state
  // were not looked at first.
  EXPECT_EQ(ZBAS_WAIT(0x8000, 1), 0u);
}

TEST_F(GroupTest, PathLinkSendsItsValuesInPulsesOfTheirAxes) {
  ScriptGroups([](ZebStubGroups* g) {
    g->ppu[0] = 1000;
    g->ppu[1] = 1;
    g->ppu_denominator[1] = 2;  // half a pulse per unit
    g->ppu[2] = 10;
  });
  // The words of the latest mailbox write, so each check must come before the next send.
  auto words = [] {
    const ZebStubGroups g = Groups();
    return std::vector<std::int32_t>(g.mailbox_words, g.mailbox_words + g.mailbox_count);
  };
  // Some values travel unscaled as floats. This gives the bit pattern of the float as a word, not
  // its rounded number.
  auto single = [](float f) {
    std::int32_t w;
    std::memcpy(&w, &f, 4);
    return w;
  };
  zeb::MotionDevice& dev = *CardA();
  double limits[4] = {1.25, -1.25, 0, 3};
  ASSERT_EQ(dev.PathLinkInitLimits(0, limits, 0.0015), 0u);
  EXPECT_EQ(Groups().mailbox, 821);
  // 1.25 times 1000 gives 1250. The last value, 0.0015, gives 1.5 pulses and is rounded to 2.
  EXPECT_EQ(words(), (std::vector<std::int32_t>{0, 1250, -1250, 0, 3000, 2}));
  EXPECT_EQ(limits[0], 1250.0) << "the scaled values are left in the caller's array";
  EXPECT_EQ(limits[1], -1250.0);
  double half[4] = {-1, 1, 0, 0};
  ASSERT_EQ(dev.PathLinkInitLimits(1, half, -1), 0u);
  // Half a pulse rounds away from zero on both sides: -0.5 becomes -1 and 0.5 becomes 1.
  EXPECT_EQ(words(), (std::vector<std::int32_t>{0, -1, 1, 0, 0, -1}));

  const double p[3] = {1.5, 2.0, 0.25}, q[3] = {-1.0, 4.0, 7.5};
  ASSERT_EQ(dev.PathLinkInitAxes(0, 1, p, q), 0u);
  EXPECT_EQ(Groups().mailbox, 819);
  // In each point the first value is scaled by axis 0 and the second by axis 1, so 2.0 becomes 1
  // pulse; the third goes out as a float.
  EXPECT_EQ(words(), (std::vector<std::int32_t>{1500, 1, single(0.25f), -1000, 2, single(7.5f)}));
  ASSERT_EQ(dev.PathLinkInitRatio(1, 0, 2.0, 0.5, 1.5), 0u);
  EXPECT_EQ(Groups().mailbox, 820);
  // Each distance uses its own axis: 2.0 on axis 1 is 1 pulse, 0.5 on axis 0 is 500.
  EXPECT_EQ(words(), (std::vector<std::int32_t>{1, 500, single(1.5f)}));
  const double v[3] = {1, 1, 3.5};
  ASSERT_EQ(dev.PathLinkSetProcBuffer(2, 0, 1, v, 9.99), 0u);
  EXPECT_EQ(Groups().mailbox, 823);
  // The points are rounded, so 0.5 pulses become 1, but the last value is cut off: 9.99 times 10
  // is 99.9.
  EXPECT_EQ(words(), (std::vector<std::int32_t>{1000, 1, single(3.5f), 99})) << "99.9 pulses are sent as 99";

  // An axis without a denominator, and pulses no 32-bit word holds, send nothing.
  const std::uint32_t writes = Groups().mailbox_writes;
  ScriptGroups([](ZebStubGroups* g) { g->ppu_denominator[2] = 0; });
  EXPECT_EQ(dev.PathLinkSetProcBuffer(2, 0, 1, v, 1.0), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(dev.PathLinkInitRatio(0, 2, 1, 1, 1), MVX_ERR_INVALID_INPUT_PARAM);
  // 3e6 times 1000 is 3e9 pulses, above the largest signed 32-bit value of 2147483647.
  const double far[3] = {3e6, 0, 0};
  EXPECT_EQ(dev.PathLinkInitAxes(0, 1, far, q), MVX_ERR_INVALID_INPUT_PARAM);
  double nan_limits[4] = {std::nan(""), 0, 0, 0};
  EXPECT_EQ(dev.PathLinkInitLimits(0, nan_limits, 0), MVX_ERR_INVALID_INPUT_PARAM);
  // The count is unchanged, so each bad value was found before the write and no partial message
  // went out.
  EXPECT_EQ(Groups().mailbox_writes, writes);

  // The start and the tangent follow need the process's group.
  EXPECT_EQ(dev.PathLinkStart(0, zeb::kGroupIndex), MVX_ERR_CANNOT_FIND_GROUP_IN_DEVICE);
  EXPECT_EQ(Groups().path_link_starts, 0u);
  Base({0, 1});
  ASSERT_NE(zeb::GetGroupDevice(), nullptr);
  EXPECT_EQ(dev.PathLinkStart(1, zeb::kGroupIndex), 0u);
  EXPECT_EQ(Groups().path_link_starts, 1u);
  EXPECT_EQ(Groups().last_axis_phy, 1);
  EXPECT_TRUE(Groups().had_group);
  const std::int16_t start[3] = {1, 0, 0};
  EXPECT_EQ(dev.TangentInGp(2, zeb::kGroupIndex, start, 0, 1), 0u);
  EXPECT_EQ(Groups().tangents, 1u);
  EXPECT_EQ(Groups().last_axis_phy, 2);
  EXPECT_TRUE(Groups().had_group);
}

// The group count is one word of the card's record shared by all processes. Each round adds one
// and takes one away, so an update lost between two processes would leave the count off at the
// end.
TEST_F(GroupTest, ProcessesCountingTheirGroupsOnOneCardLoseNoCount) {
  constexpr int kProcesses = 4, kRounds = 3000;
  const std::int32_t before = GroupCount(0);
  std::vector<pid_t> children;
  for (int k = 0; k < kProcesses; ++k) {
    // A child leaves through _exit, so it runs neither the fixture's teardown nor the rest of the
    // test program. Its exit status is the only thing it reports.
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Each process holds and frees its own group on the shared record.
      Base({0, 1});
      int bad = 0;
      for (int r = 0; r < kRounds; ++r) {
        if (zeb::GetGroupDevice() == nullptr || zeb::CloseCurrentGroup(0) != 0) ++bad;
      }
      ::_exit(bad == 0 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // The count is read only after every child has ended, since a running one may hold a group at
    // that moment.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(GroupCount(0), before);
}

}  // namespace
