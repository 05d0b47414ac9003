// The motion events, the host's watch threads and the waits, in one process
// over the runtime tests' driver library, whose checks a test scripts: the
// bits a card reports, a cancel the check ignores, a cancel that fails, the
// axis states and the cylinder status. Also the refresh's last-error
// notices through a sender of this test.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "basic/core/dev_cfg.h"
#include "basic/core/device_cfg_xml.h"
#include "basic/core/device_list.h"
#include "basic/core/event_watch.h"
#include "basic/core/global_mem.h"
#include "basic/core/host_notice.h"
#include "basic/core/motion_device.h"
#include "basic/core/param_cache.h"
#include "basic/core/process_state.h"
#include "basic/core/report.h"
#include "mvx/error_codes.h"
#include "mvx/states.h"
#include "platform/ipc/event.h"
#include "tests/basic/core/segment_fixture.h"
#include "tests/basic/core/stub_devices.h"
#include "tests/basic/core/stub_library.h"
#include "tests/basic/core/zeb_stub_driver.h"
#include "tests/support/temp_root.h"
#include "tests/support/wait.h"

namespace {

namespace layout = zeb::layout;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kCard = 0xA7000000;

void* Stub() { return zebcoretest::StubLibrary(); }

// Runs f on the stub's events under its lock.
void Script(const std::function<void(ZebStubEvents*)>& f) {
  auto* fn = reinterpret_cast<ZebStubEventsFn*>(dlsym(Stub(), "ZebStub_Events"));
  ASSERT_NE(fn, nullptr);
  fn([](ZebStubEvents* e, void* arg) { (*static_cast<const std::function<void(ZebStubEvents*)>*>(arg))(e); },
     const_cast<std::function<void(ZebStubEvents*)>*>(&f));
}
ZebStubEvents Events() {
  ZebStubEvents copy{};
  Script([&](ZebStubEvents* e) { copy = *e; });
  return copy;
}
ZebStubCounts* Counts() {
  auto* fn = reinterpret_cast<ZebStubCountsFn*>(dlsym(Stub(), "ZebStub_Counts"));
  return fn ? fn() : nullptr;
}

// Notices the refresh sent, through this test's sender.
std::vector<std::string> g_notices;
bool g_notices_taken = true;
bool NoteNotice(const std::string& code, const std::string& text) {
  if (!g_notices_taken) return false;
  g_notices.push_back(code + "|" + text);
  return true;
}

// One card of the stub, board 0, device number kCard: axes 0 and 1, its
// own outputs from 200; the cylinders given.
std::string Config(const std::string& cylinders = "") {
  return "<Cards CardCount=\"1\" MotionCount=\"1\" DAQCount=\"0\">"
         "<Out CardType=\"Output\"><O DeviceType=\"VRN-9641\" BoardID=\"0\" StartAddress=\"200\" Size=\"16\"/></Out>"
         "<Motions CardType=\"Motion\"><Device DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"2\" "
         "GroupCount=\"0\"><Axis AxisID=\"0\" PhyID=\"0\"/><Axis AxisID=\"1\" PhyID=\"1\"/>" +
         cylinders + "</Device></Motions></Cards>";
}
const char kCylinder[] = "<Cyl CylID=\"9\"><InpDO Count=\"1\"><DO ID=\"200\"/></InpDO></Cyl>";

template <typename Pred>
bool Eventually(Pred&& pred) {
  return mvxtest::WaitUntil(pred, std::chrono::seconds(20));
}

class EventWatchTest : public zebcoretest::SegmentTest {
 protected:
  void SetUp() override {
    SegmentTest::SetUp();
    zebcoretest::RegisterStubDevice(kCard);
    Script([](ZebStubEvents* e) {
      *e = {};
      e->state[0] = e->state[1] = MVX_AX_STATE_READY;
    });
    zeb::Statements().base_axes.count = 0;
    zeb::Statements().cyl_base.count = 0;
    // The process keeps its first view of the segment: words of earlier cases.
    for (int axis = 0; axis < layout::kAxisRecords; ++axis) zeb::SetAxisError(axis, 0);
    zeb::MarkHost();
  }
  void TearDown() override {
    Script([](ZebStubEvents* e) { e->release = true; });
    zeb::StopEventWatchThreads();
    zeb::FreeDeviceList();
    zeb::DeleteDevCfgTable();
    zeb::ClearHostMark();
    SegmentTest::TearDown();
  }
  void Open(const std::string& xml) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    ASSERT_TRUE(zeb::ReadDeviceCfgXml(doc)) << zeb::DetailText(zeb::ErrorDetail::kXml);
    ASSERT_EQ(zeb::OpenDeviceList(), 0u) << zeb::DetailText(zeb::ErrorDetail::kDeviceList);
  }
  void Start(const std::string& xml) {
    Open(xml);
    ASSERT_EQ(zeb::StartEventWatchThreads(), 0u) << zeb::DetailText(zeb::ErrorDetail::kEventInit);
  }
  static std::unique_ptr<platform::Event> Named(const std::string& name) { return platform::Event::OpenNamed(name); }
  static bool IsSet(const std::string& name) {
    auto e = Named(name);
    return e && e->Wait(0) == platform::WaitResult::kSignaled;
  }
  static std::int32_t ErrorWord(int axis) { return zeb::LoadWord(layout::AxisErrorWord(axis)); }
};

TEST_F(EventWatchTest, TheCardsBitsSetTheEventsOfTheirAxesAndGroupSlots) {
  // An event left set by an earlier cycle: the host resets what it creates.
  auto stale = platform::Event::CreateNamed(zeb::AxisEventName(zeb::kEventMotionDone, 0), platform::EventReset::kManual,
                                            true);
  ASSERT_NE(stale, nullptr);
  Start(Config());
  EXPECT_FALSE(IsSet("Global\\MOTIONDONE_AX0"));
  const ZebStubEvents enabled = Events();
  EXPECT_EQ(enabled.enables, 1u);
  EXPECT_EQ(enabled.enable_axis_count, 2u);
  EXPECT_EQ(enabled.axis_masks[0], 0x47u);
  EXPECT_EQ(enabled.axis_masks[1], 0x47u);
  EXPECT_EQ(enabled.enable_group_count, 3u);
  EXPECT_EQ(enabled.group_masks[0], 0xFFFFu);
  EXPECT_EQ(enabled.group_masks[1], 0u);

  // Axis 0: motion done and buffer latched.
  Script([](ZebStubEvents* e) { e->axis_bits[0] = 0x41; });
  auto done0 = Named("Global\\MOTIONDONE_AX0");
  ASSERT_NE(done0, nullptr);
  EXPECT_EQ(done0->Wait(10000), platform::WaitResult::kSignaled);
  EXPECT_TRUE(Eventually([] { return IsSet("Global\\BUFFER_LATCHED_AX0"); }));
  EXPECT_FALSE(IsSet("Global\\COMPARED_AX0"));
  EXPECT_FALSE(IsSet("Global\\LATCHED_AX0"));
  EXPECT_FALSE(IsSet("Global\\MOTIONDONE_AX1"));
  Script([](ZebStubEvents* e) { e->axis_bits[1] = 0x06; });
  EXPECT_TRUE(Eventually([] { return IsSet("Global\\COMPARED_AX1") && IsSet("Global\\LATCHED_AX1"); }));

  // A group bit sets its slot's event, which one waiter takes.
  Script([](ZebStubEvents* e) { e->group_bits = 0x4; });
  auto slot2 = Named("Global\\MOTIONDONE_GPa7000000_2");
  ASSERT_NE(slot2, nullptr);
  EXPECT_EQ(slot2->Wait(10000), platform::WaitResult::kSignaled);
  EXPECT_EQ(slot2->Wait(0), platform::WaitResult::kTimeout) << "automatic reset";
  EXPECT_FALSE(IsSet("Global\\MOTIONDONE_GPa7000000_1"));
  EXPECT_EQ(Events().motion_threads, 1u) << "one thread per card";
  EXPECT_EQ(Events().cyl_threads, 0u);

  // The stop cancels, sets every event and ends the thread.
  ASSERT_EQ(zeb::StopEventWatchThreads(), 0u);
  EXPECT_EQ(Events().cancels, 1u);
  EXPECT_EQ(Events().checks_in_flight, 0u);
  for (const char* name : {"Global\\MOTIONDONE_AX1", "Global\\COMPARED_AX0", "Global\\LATCHED_AX0",
                           "Global\\MOTIONDONE_GPa7000000_0", "Global\\MOTIONDONE_GPa7000000_3"}) {
    EXPECT_TRUE(IsSet(name)) << name;
  }
}

TEST_F(EventWatchTest, ACardWithCylindersGetsASecondThreadThatSetsTheCylindersEvent) {
  Start(Config(kCylinder));
  EXPECT_EQ(Events().cyl_enables, 1u);
  const std::uint16_t index = zeb::MotionDevices()[0]->cylinders().at(9).index;
  Script([&](ZebStubEvents* e) { e->cyl_bits[index] = 0x02; });
  auto cyl = Named("Global\\MOTIONDONE_CYL9");
  ASSERT_NE(cyl, nullptr);
  EXPECT_EQ(cyl->Wait(10000), platform::WaitResult::kSignaled);
  EXPECT_TRUE(Eventually([] {
    const ZebStubEvents e = Events();
    return e.motion_threads == 1 && e.cyl_threads == 1;
  }));
  ASSERT_EQ(zeb::StopEventWatchThreads(), 0u);
  EXPECT_EQ(Events().checks_in_flight, 0u);

  // A cylinder's wait: a failed status read answers its code; a finished
  // stroke answers at once.
  Script([](ZebStubEvents* e) { e->cyl_status_result = MVX_ERR_INVALID_HANDLE; });
  EXPECT_EQ(ZBAS_WAIT(9, 8), MVX_ERR_INVALID_HANDLE);
  Script([](ZebStubEvents* e) {
    e->cyl_status_result = 0;
    e->cyl_status = MVX_CYL_STATE_ALARM;
  });
  EXPECT_EQ(ZBAS_WAIT(9, 8), 0u);
  EXPECT_EQ(ZBAS_WAIT(8, 8), ZEB_ERR_NO_CARD);
}

TEST_F(EventWatchTest, ACheckThatIgnoresTheCancelIsLeftRunningAndItsCardStaysOpen) {
  Start(Config());
  Script([](ZebStubEvents* e) { e->ignore_cancel = true; });
  // A check that began before the script answers the cancel: wait for one
  // that ignores it.
  ASSERT_TRUE(Eventually([] { return Events().checks_ignoring == 1; }));
  zeb::SetSystemErrorWord(0);
  EXPECT_EQ(zeb::StopEventWatchThreads(), 0u);
  // The stop gave up on a thread whose check still runs.
  EXPECT_EQ(Events().checks_ignoring, 1u);
  EXPECT_EQ(static_cast<std::uint32_t>(zeb::SystemErrorWord()), ZEB_ERR_EVENT_THREAD_CLOSE);
  ZebStubCounts* counts = Counts();
  ASSERT_NE(counts, nullptr);
  const std::uint32_t closes = counts->device_closes;
  zeb::FreeDeviceList();
  EXPECT_EQ(counts->device_closes, closes) << "not closed under the running check";
  // Released, the thread sees its stop and ends.
  Script([](ZebStubEvents* e) { e->release = true; });
  EXPECT_TRUE(Eventually([] { return Events().checks_in_flight == 0; }));
}

TEST_F(EventWatchTest, ACheckThatEndsLateIsWaitedForAndItsThreadJoined) {
  Start(Config());
  Script([](ZebStubEvents* e) { e->ignore_cancel = true; });
  ASSERT_TRUE(Eventually([] { return Events().checks_ignoring == 1; }));
  zeb::SetSystemErrorWord(0);
  const auto t0 = Clock::now();
  auto stop = std::async(std::launch::async, [] { return zeb::StopEventWatchThreads(); });
  // The check ends a while after the cancel, well within the stop's bound:
  // the stop, still waiting, joins the thread.
  ASSERT_TRUE(Eventually([] { return Events().cancels == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Script([](ZebStubEvents* e) { e->release = true; });
  ASSERT_EQ(stop.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(stop.get(), 0u);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(300)) << "the stop waited for the check";
  EXPECT_EQ(zeb::SystemErrorWord(), 0);
  EXPECT_EQ(Events().checks_in_flight, 0u);
  ZebStubCounts* counts = Counts();
  ASSERT_NE(counts, nullptr);
  const std::uint32_t closes = counts->device_closes;
  zeb::FreeDeviceList();
  EXPECT_EQ(counts->device_closes, closes + 1) << "nothing runs on the card: it is closed";
}

TEST_F(EventWatchTest, AFailedCancelIsAnsweredAfterTheResetWentOn) {
  Start(Config());
  Script([](ZebStubEvents* e) { e->cancel_result = MVX_ERR_INVALID_HANDLE; });
  zeb::StoreWord(layout::kHeader + layout::kHeaderFlag, 1);
  ZebStubCounts* counts = Counts();
  ASSERT_NE(counts, nullptr);
  const std::uint32_t closes = counts->device_closes;
  EXPECT_EQ(ZEB_Reset(), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(static_cast<std::uint32_t>(zeb::SystemErrorWord()), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(counts->device_closes, closes + 1) << "the devices were closed";
  EXPECT_TRUE(zeb::MotionDevices().empty());
  EXPECT_EQ(Header(layout::kHeaderFlag), 0);
  EXPECT_EQ(Events().checks_in_flight, 0u) << "the thread ended";
  EXPECT_EQ(ZEB_Reset(), 0u) << "and the next reset finds nothing left";
}

TEST_F(EventWatchTest, WaitsAnswerAtOnceWhereNothingIsToComeAndFailuresGoToTheTarget) {
  Start(Config());
  // Axis 0 ready (state 1): no wait, though its event is not set.
  EXPECT_EQ(ZBAS_WAIT(0, 1), 0u);
  // An empty base list and no group.
  EXPECT_EQ(ZBAS_WAIT(0x8000, 1), 0u);
  // A failed state read fails axis 0's word, not the base axes'.
  zeb::Statements().base_axes.count = 1;
  zeb::Statements().base_axes.axes[0] = 1;
  Script([](ZebStubEvents* e) { e->state_result = MVX_ERR_INVALID_HANDLE; });
  EXPECT_EQ(ZBAS_WAIT(0, 1), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(static_cast<std::uint32_t>(ErrorWord(0)), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(ErrorWord(1), 0);
  EXPECT_EQ(ZBAS_WAIT(0x8000, 1), 0u) << "a base axis whose state cannot be read is left out";
  // An unknown axis, waited on or cancelled, fails its own word.
  EXPECT_EQ(ZBAS_WAIT(5, 2), ZEB_ERR_NO_CARD);
  EXPECT_EQ(static_cast<std::uint32_t>(ErrorWord(5)), ZEB_ERR_NO_CARD);
  zeb::SetAxisError(5, 0);
  ZBAS_CancelWait(5, 1);
  EXPECT_EQ(static_cast<std::uint32_t>(ErrorWord(5)), ZEB_ERR_NO_CARD);
  EXPECT_EQ(ErrorWord(1), 0);
  EXPECT_EQ(zeb::LastMessage(), "Can not find any card.") << zeb::LastMessage();
  // Other types do nothing.
  EXPECT_EQ(ZBAS_WAIT(0, 3), 0u);
}

TEST_F(EventWatchTest, ACancelReleasesAWaitAndAGoneHostFailsEveryWaitType) {
  Start(Config());
  for (std::uint16_t type : {2, 4, 64}) {
    SCOPED_TRACE(type);
    auto waiter = std::async(std::launch::async, [type] { return ZBAS_WAIT(1, type); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    ZBAS_CancelWait(1, type);
    EXPECT_EQ(waiter.get(), 0u);
  }
  // Once the host that sets the events is gone, a wait answers
  // ZEB_ERR_EVENT_CHECK: the latched types too.
  zeb::ClearHostMark();
  for (std::uint16_t type : {2, 4, 64}) {
    SCOPED_TRACE(type);
    zeb::SetAxisError(0, 0);
    EXPECT_EQ(ZBAS_WAIT(0, type), ZEB_ERR_EVENT_CHECK);
    EXPECT_EQ(static_cast<std::uint32_t>(ErrorWord(0)), ZEB_ERR_EVENT_CHECK);
  }
  Script([](ZebStubEvents* e) { e->state[0] = MVX_AX_STATE_PTP; });
  EXPECT_EQ(ZBAS_WAIT(0, 1), ZEB_ERR_EVENT_CHECK);
}

TEST_F(EventWatchTest, ABaseListOfMoreThan64EventsIsWaitedForInGroups) {
  Start(Config());
  Script([](ZebStubEvents* e) { e->state[0] = MVX_AX_STATE_PTP; });  // axis 0 moves
  zeb::BaseAxisList& list = zeb::Statements().base_axes;
  list.count = 100;
  for (int i = 0; i < 100; ++i) list.axes[i] = 0;
  auto waiter = std::async(std::launch::async, [] { return ZBAS_WAIT(0x8000, 1); });
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  Script([](ZebStubEvents* e) { e->axis_bits[0] = 0x01; });
  EXPECT_EQ(waiter.get(), 0u);
  // A cancel of the base list releases the same way.
  auto done = Named("Global\\MOTIONDONE_AX0");
  ASSERT_NE(done, nullptr);
  done->Reset();
  auto again = std::async(std::launch::async, [] { return ZBAS_WAIT(0x8000, 1); });
  EXPECT_EQ(again.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  ZBAS_CancelWait(0x8000, 1);
  EXPECT_EQ(again.get(), 0u);
  // Resetting the group's events resets the base axes' four events.
  zeb::ResetGroupEvents(zeb::MotionDevices()[0].get());
  EXPECT_FALSE(IsSet("Global\\MOTIONDONE_AX0"));
}

TEST_F(EventWatchTest, ARefreshTellsTheHostOfEachChangeOfAnAxisErrorOnce) {
  Open(Config());
  zeb::CreateDevCfgTable();
  zeb::InstallLastErrorPoster(&NoteNotice);
  g_notices.clear();
  g_notices_taken = true;
  Script([](ZebStubEvents* e) {
    e->cmd_position[0] = 12.5;
    e->state[0] = MVX_AX_STATE_ERROR_STOP;
  });
  ASSERT_EQ(zeb::RefreshGlobalMem(), 0u);
  float position = 0;
  std::memcpy(&position, p_ + layout::AxisStatus(0), sizeof position);
  EXPECT_EQ(position, 12.5f);
  EXPECT_EQ(zeb::LoadWord(layout::kGlobalData + layout::kAxisAlarmFlag), 1) << "axis 0 in state 3";
  EXPECT_TRUE(g_notices.empty());

  // An error the card reports: one notice; it stays: none more.
  Script([](ZebStubEvents* e) { e->last_error[0] = MVX_ERR_INVALID_INPUT_PARAM; });
  ASSERT_EQ(zeb::RefreshGlobalMem(), 0u);
  ASSERT_EQ(zeb::RefreshGlobalMem(), 0u);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0], "80000009|" + zeb::CodeText(MVX_ERR_INVALID_INPUT_PARAM));
  EXPECT_EQ(static_cast<std::uint32_t>(ErrorWord(0)), MVX_ERR_INVALID_INPUT_PARAM);
  // Cleared at the card and in the word: a notice with the code text "0".
  Script([](ZebStubEvents* e) { e->last_error[0] = 0; });
  zeb::SetAxisError(0, 0);
  ASSERT_EQ(zeb::RefreshGlobalMem(), 0u);
  ASSERT_EQ(g_notices.size(), 2u);
  EXPECT_EQ(g_notices[1], "0|Success.");
  // A code a task wrote into the word is told as well; a notice the queue
  // did not take is sent again by the next refresh.
  g_notices_taken = false;
  zeb::SetAxisError(1, ZEB_ERR_NO_CARD);
  ASSERT_EQ(zeb::RefreshGlobalMem(), 0u);
  g_notices_taken = true;
  ASSERT_EQ(zeb::RefreshGlobalMem(), 0u);
  ASSERT_EQ(g_notices.size(), 3u);
  EXPECT_EQ(g_notices[2], "b0001000|Can not find any card.");
  ASSERT_EQ(zeb::RefreshGlobalMem(), 0u);
  EXPECT_EQ(g_notices.size(), 3u);
  zeb::InstallLastErrorPoster(nullptr);
}

}  // namespace

namespace {

class DevCfgTest : public EventWatchTest {
 protected:
  void SetUp() override {
    EventWatchTest::SetUp();
    if (ZebStubCounts* c = Counts()) *c = {};  // its list of writes is bounded
    Open(Config());
    zeb::CreateDevCfgTable();
    table_ = zeb::CurrentDevCfgTable();
  }
  // One read of the working entry into the value at offset (from P).
  void Read(std::int32_t kind, std::uint32_t id, std::size_t offset, std::uint32_t shared, std::uint32_t device) {
    zeb::DevCfgEntry& w = table_->working();
    w.kind = kind;
    w.device = zeb::MotionDevices()[0].get();
    w.index = 0;
    w.id = id;
    w.value_offset = offset - layout::kGlobalData;
    w.shared_type = shared;
    w.device_type = device;
    table_->ReadDevCfgEntry(false);
  }
  std::uint32_t U32At(std::size_t offset) const {
    std::uint32_t v = 0;
    std::memcpy(&v, p_ + offset, 4);
    return v;
  }
  std::uint16_t U16At(std::size_t offset) const {
    std::uint16_t v = 0;
    std::memcpy(&v, p_ + offset, 2);
    return v;
  }
  void PutU16(std::size_t offset, std::uint16_t v) { std::memcpy(p_ + offset, &v, 2); }
  // The value of the stub's last property write.
  static std::uint32_t LastWrite(std::uint32_t id) {
    ZebStubCounts* c = Counts();
    if (c == nullptr || c->writes == 0 || c->write[c->writes - 1].id != id) return 0xFFFFFFFF;
    std::uint32_t v = 0;
    std::memcpy(&v, c->write[c->writes - 1].value, 4);
    return v;
  }
  zeb::DevCfgTable* table_ = nullptr;
};

TEST_F(DevCfgTest, ThePulseOutputModeAndStartSourceAreKeptAsSettingsAndSentAsTheStatementsSendThem) {
  const std::size_t mode = layout::AxisParam(0) + 0x4B0, source = layout::AxisParam(0) + 0x5C8;
  Read(3, 560, mode, zeb::kCfgU16, zeb::kCfgU32);
  Read(3, 633, source, zeb::kCfgU16, zeb::kCfgU32);
  EXPECT_EQ(table_->read_failure(), "Success.");
  EXPECT_EQ(U16At(mode), 3u) << "8 is mode 3";
  EXPECT_EQ(U16At(source), 2u) << "256 is source 2";
  const auto key = [](std::size_t offset) { return static_cast<std::uint32_t>(offset - layout::kGlobalData); };
  struct Case {
    std::size_t offset;
    std::uint32_t id;
    std::uint16_t setting;
    std::uint32_t sent;
  } cases[] = {{mode, 560, 0, 1}, {mode, 560, 5, 32}, {source, 633, 0, 0}, {source, 633, 1, 1},
               {source, 633, 2, 256}, {source, 633, 17, 8388608}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.setting));
    PutU16(c.offset, c.setting);
    EXPECT_TRUE(table_->ApplyDevCfgEntry(key(c.offset))) << table_->apply_failure();
    EXPECT_EQ(LastWrite(c.id), c.sent);
  }
}

TEST_F(DevCfgTest, ReadsKeepTheSharedValueWhenTheyFailAndTakeLongPropertiesAtTheirLength) {
  const std::size_t record = layout::DeviceParams(0);
  std::memset(p_ + record, 0xEE, layout::kDeviceParamRecordSize);
  Read(0, 203, record + 166, zeb::kCfgU32, zeb::kCfgU32);
  EXPECT_EQ(U32At(record + 166), 0x55667788u) << "the first four of its eight bytes";
  for (std::uint32_t id : {207u, 208u, 214u}) {
    Read(0, id, record + 182, zeb::kCfgU32, zeb::kCfgU32);
    EXPECT_EQ(table_->read_failure(), "Success.") << id;
    EXPECT_EQ(std::memcmp(p_ + record + 182, "v1.2", 4), 0) << id;
  }
  // A property the card does not serve: the text tells, the value stays.
  Read(1, 999, record + 300, zeb::kCfgU32, zeb::kCfgU32);
  EXPECT_EQ(table_->read_failure(), "VRN-9641 Axis 0 Get Property: 999 failed with error code 8000000a");
  EXPECT_EQ(U32At(record + 300), 0xEEEEEEEEu);
  Read(10, 0, record + 300, zeb::kCfgF32, zeb::kCfgF64);
  EXPECT_EQ(table_->read_failure(), "Success.") << "the stub serves the command position";
  EXPECT_NE(U32At(record + 300), 0xEEEEEEEEu);
  EXPECT_FALSE(table_->ApplyDevCfgEntry(12345));
  EXPECT_EQ(table_->apply_failure(), "Can't find current config in share memory!");
}

}  // namespace
