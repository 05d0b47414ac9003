// Task control against a test that plays the host: the exact bytes of the
// four messages on its queue, the program field for executables of every
// kind of name, refused names, no queue at all, the task table, and pause
// and resume across two processes.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/ipc/message_queue.hpp>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "basic/comm/task_control.h"
#include "basic/comm/task_messages.h"
#include "basic/core/device_list.h"
#include "basic/core/global_mem.h"
#include "basic/core/report.h"
#include "basic/core/shared_layout.h"
#include "mvx/error_codes.h"
#include "tests/basic/comm/comm_devices.h"
#include "tests/basic/comm/helper_process.h"
#include "tests/basic/core/segment_fixture.h"
#include "tests/support/wait.h"
#include "zeb/krvzebbasic.h"

namespace {

namespace bip = boost::interprocess;
namespace fs = std::filesystem;
namespace layout = zeb::layout;
using Clock = std::chrono::steady_clock;

// Resumes a pause of this process until it has returned, so that no test
// leaves a thread waiting, also when it fails.
struct ResumeUntilDone {
  std::uint32_t task;
  // A future from std::async blocks in its destructor until its thread ends. The guard must
  // therefore be declared after the future, so that it is destroyed first and can release the
  // pause.
  std::future<void>& pause;
  ~ResumeUntilDone() {
    // Tries for at most 400 x 50 ms = 20 s. One resume is not enough, because a resume sent before
    // the pause has made its queue is lost.
    for (int i = 0; i < 400 && pause.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i) {
      ZBAS_ResumeTask(task);
    }
  }
};

class TaskControlTest : public zebcoretest::SegmentTest {
 protected:
  // The base set-up comes first because the words written here live in the shared segment. An axis
  // total of 0 keeps the stop-all statement from reaching for axes unless a test sets a count.
  void SetUp() override {
    SegmentTest::SetUp();
    zeb::SetSystemErrorWord(0);
    zeb::ReportMessage("");
    zeb::StoreWord(layout::kGlobalData + layout::kAxisTotal, 0);
    for (int axis = 0; axis < layout::kAxisRecords; ++axis) zeb::SetAxisError(axis, 0);
  }
  // Named queues outlive the process that made them, so the names of all task numbers used here
  // are removed, also after a test that failed midway. Removing an absent name only returns false.
  void TearDown() override {
    zeb::FreeDeviceList();
    for (std::uint32_t task : {7u, 9u, 11u}) bip::message_queue::remove(zeb::PauseQueueName(task).c_str());
    SegmentTest::TearDown();
  }
  // The next message on the host's queue, or "(none)" within a bound.
  std::string Next() {
    // The buffer must hold the queue's largest message, or the receive throws. The received bytes
    // carry no NUL, so the string is built from the size.
    char buf[ZEB_GLOBAL_COMMAND_MSG_SIZE];
    std::size_t size = 0;
    unsigned priority = 0;
    // The receive takes an absolute deadline in universal time; local time would shift it by the
    // zone's offset.
    const auto until = boost::posix_time::microsec_clock::universal_time() + boost::posix_time::seconds(10);
    if (!objects_->queue().timed_receive(buf, sizeof buf, size, priority, until)) return "(none)";
    // A message with another priority comes back as a text that equals none of the expected ones,
    // so each comparison checks the priority too.
    return priority == 0 ? std::string(buf, size) : "(priority " + std::to_string(priority) + ")";
  }
  std::size_t Pending() { return objects_->queue().get_num_msg(); }
  static std::uint32_t Word() { return static_cast<std::uint32_t>(zeb::SystemErrorWord()); }
  // Opening without creating throws when the name is absent, and that exception is the answer
  // false. The probe's own handle is closed on return.
  static bool PauseQueueExists(std::uint32_t task) {
    try {
      bip::message_queue q(bip::open_only, zeb::PauseQueueName(task).c_str());
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
};

TEST_F(TaskControlTest, TheFourMessagesByteForByte) {
  // The link names the running executable, so the expected program field follows whatever the test
  // binary is called.
  const std::string own = fs::read_symlink("/proc/self/exe").filename().string() + ".bas";
  const std::uint32_t seventy_thousand = 70000;
  // The number is 16 bits wide: 70000 - 65536 = 4464, the value expected in the message.
  EXPECT_EQ(ZBAS_StartTask("Conveyor", static_cast<uint16_t>(seventy_thousand)), 0u);
  EXPECT_EQ(Next(), "Start|Conveyor|" + own + "|4464");
  EXPECT_EQ(ZBAS_StartTask("T", 0), 0u);
  EXPECT_EQ(Next(), "Start|T|" + own + "|0");
  EXPECT_EQ(ZBAS_StopTask("Conveyor"), 0u);
  EXPECT_EQ(Next(), "Stop|Conveyor");
  EXPECT_EQ(ZBAS_StopAllTask(), 0u);
  // The separator stays although no field follows it.
  EXPECT_EQ(Next(), "Stop_All|");
  EXPECT_TRUE(zeb::PostLastError("0000002a", "text of it"));
  EXPECT_EQ(Next(), "LastError|0000002a|text of it");
  EXPECT_EQ(Pending(), 0u);
  EXPECT_EQ(Word(), 0u);
}

TEST_F(TaskControlTest, TheProgramFieldFollowsTheExecutablesName) {
  const fs::path dir = root_.path() / "programs";
  fs::create_directories(dir);
  // An ending of .exe or .o is replaced and a bare name gets .bas added. Endings are matched by
  // case, so x.EXE keeps its full path, as does x.dll. Only the last ending counts: a.b.exe gives
  // a.b.bas.
  struct Case {
    const char* name;
    std::string program;  // "" for the full path
  } cases[] = {{"conveyor.exe", "conveyor.bas"}, {"conveyor", "conveyor.bas"}, {"x.o", "x.bas"},
               {"x.EXE", ""},                    {"x.dll", ""},                  {"a.b.exe", "a.b.bas"}};
  for (const Case& c : cases) {
    const fs::path program = dir / c.name;
    // The field comes from the name of the running file, so the helper has to run as a copy under
    // each name.
    fs::copy_file(mvxtest::BinDir() / "comm_helper", program);
    EXPECT_EQ(zebcommtest::RunHelper({"start", "Job", "65535"}, program.string()), "00000000\n") << c.name;
    EXPECT_EQ(Next(), "Start|Job|" + (c.program.empty() ? program.string() : c.program) + "|65535") << c.name;
  }
  // A path that names no file goes out unchanged.
  EXPECT_EQ(zeb::ProgramFileName("/no/such/prog.exe"), "/no/such/prog.exe");
  EXPECT_EQ(zeb::ProgramFileName(""), "");
}

TEST_F(TaskControlTest, NamesThatWouldShiftTheHostsFieldsAreRefused) {
  // A bar separates fields: "Job|other.bas|1" would supply a program and a number of its own.
  // Newline, tab and 0x7f stand for the control characters, and a null name is refused in the same
  // way.
  for (const char* name : {"a|b", "Job|other.bas|1", "a\nb", "tab\there", "\x7f", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(ZBAS_StartTask(name, 1), ZEB_ERR_TASK_START);
    EXPECT_EQ(zeb::LastMessage(), "Failed to start task for error of message queue.");
    EXPECT_EQ(ZBAS_StopTask(name), ZEB_ERR_TASK_STOP);
    EXPECT_EQ(zeb::LastMessage(), "Failed to stop task for error of message queue.");
    // The word holds the code of the later statement, the stop, which has replaced that of the
    // start.
    EXPECT_EQ(Word(), ZEB_ERR_TASK_STOP);
  }
  EXPECT_EQ(Pending(), 0u);
  EXPECT_EQ(ZBAS_StartTask("Ünïcode name", 1), 0u) << "other bytes pass";
  // A reverse search limited to position 0 finds the text only at the very front, so this tests
  // the prefix and leaves the program field open.
  EXPECT_EQ(Next().rfind("Start|Ünïcode name|", 0), 0u);
}

TEST_F(TaskControlTest, WithoutAQueueTheStatementsFailAtOnceAndStopAllStillStopsEveryAxis) {
  zebcommtest::OpenCommCard();
  zebcommtest::StubLog()->failing_phy = 1;
  zebcommtest::StubLog()->stop_result = MVX_ERR_INVALID_HANDLE;
  // Five axes counted, four configured.
  zeb::StoreWord(layout::kGlobalData + layout::kAxisTotal, 5);
  // With the name gone, the queue can no longer be opened by name, although the fixture still
  // holds its object.
  bip::message_queue::remove(zebhost::QueueName().c_str());

  const auto t0 = Clock::now();
  EXPECT_EQ(ZBAS_StartTask("Conveyor", 1), ZEB_ERR_TASK_START);
  EXPECT_EQ(zeb::LastMessage(), "Failed to start task for error of message queue.");
  EXPECT_EQ(Word(), ZEB_ERR_TASK_START);
  EXPECT_EQ(ZBAS_StopTask("Conveyor"), ZEB_ERR_TASK_STOP);
  EXPECT_EQ(ZBAS_StopAllTask(), ZEB_ERR_TASK_STOP);
  // The bound covers three statements together, so none of them may sit waiting for a queue to
  // appear.
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
  EXPECT_EQ(zeb::LastMessage(), "Failed to stop task for error of message queue.");
  // Both the queue and axis 1 failed, and the queue's code is the one left in the system word. The
  // axis's code is found only in its own error word.
  EXPECT_EQ(Word(), ZEB_ERR_TASK_STOP);

  const ZebCommStubLog* log = zebcommtest::StubLog();
  // Four stops for a count of five: the axis without a configuration is passed over, and the
  // failure at 1 does not keep 2 and 3 from being stopped.
  ASSERT_EQ(log->stops, 4u);
  for (std::uint16_t phy = 0; phy < 4; ++phy) EXPECT_EQ(log->stopped_phy[phy], phy);
  // The failed stop is in its axis's error word; the others are clean.
  EXPECT_EQ(static_cast<std::uint32_t>(zeb::LoadWord(layout::AxisErrorWord(1))), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(zeb::LoadWord(layout::AxisErrorWord(0)), 0);
  EXPECT_EQ(zeb::LoadWord(layout::AxisErrorWord(2)), 0);
}

TEST_F(TaskControlTest, AFailedEmergencyStopIsReportedAndTheMessageStillGoes) {
  zebcommtest::OpenCommCard();
  zebcommtest::StubLog()->failing_phy = 2;
  zebcommtest::StubLog()->stop_result = MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  zeb::StoreWord(layout::kGlobalData + layout::kAxisTotal, 4);
  // The statement answers for the message alone: it returns 0 once that is sent, and the failed
  // axis shows only in the error words and the last message.
  EXPECT_EQ(ZBAS_StopAllTask(), 0u);
  EXPECT_EQ(Next(), "Stop_All|");
  EXPECT_EQ(zebcommtest::StubLog()->stops, 4u);
  EXPECT_EQ(Word(), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  EXPECT_EQ(zeb::LastMessage(), zeb::CodeText(MVX_ERR_PROPERTY_ID_NOT_SUPPORTED));
  EXPECT_EQ(static_cast<std::uint32_t>(zeb::LoadWord(layout::AxisErrorWord(2))), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
}

TEST_F(TaskControlTest, TaskStatusIgnoresCaseAndReadsNamesWithinTheirSlot) {
  // Writes a slot straight into the segment: 64 bytes of name, then the status byte. The copy is
  // cut at 64 so that a long name cannot run into the status, and the clearing first ends shorter
  // names with NUL.
  auto slot = [&](int i, const std::string& name, std::uint8_t status) {
    std::uint8_t* s = p_ + layout::kGlobalData + layout::kTaskSlots + layout::kTaskSlotSize * i;
    std::memset(s, 0, layout::kTaskSlotSize);
    std::memcpy(s, name.data(), std::min<std::size_t>(name.size(), 64));
    s[64] = status;
  };
  for (int i = 0; i < layout::kTaskSlotCount; ++i) slot(i, "", 0);
  slot(3, "Conveyor", 1);
  slot(4, "Conveyor1", 0);
  slot(5, std::string(64, 'X'), 1);  // no room for the NUL
  // Empty slots lie before 3 and between 5 and 31, so a search that stopped at the first empty one
  // would miss this task.
  slot(31, "Last", 1);
  struct Case {
    const char* name;
    // Conveyor1 is found but has status 0, so it answers the same as a missing name. Convey shows
    // that a mere prefix of a running task's name does not match.
    bool running;
  } cases[] = {{"CONVEYOR", true}, {"conveyor", true}, {"Conveyor1", false}, {"Convey", false},
               {"Missing", false}, {"last", true}};
  for (const Case& c : cases) EXPECT_EQ(ZBAS_GetTaskStatus(c.name), c.running) << c.name;
  // The slot's name fills all 64 bytes and the status byte follows directly, so the comparison
  // must end at 64 and not look for a NUL.
  EXPECT_TRUE(ZBAS_GetTaskStatus(std::string(64, 'x').c_str()));
  // The first 64 characters agree with the slot, so a comparison limited to those would wrongly
  // answer true.
  EXPECT_FALSE(ZBAS_GetTaskStatus(std::string(65, 'x').c_str()));
  EXPECT_FALSE(ZBAS_GetTaskStatus(nullptr));
}

TEST_F(TaskControlTest, AResumeBeforeThePauseIsLostAndThePauseWaitsForTheNext) {
  ZBAS_ResumeTask(7);  // nobody waits
  EXPECT_FALSE(PauseQueueExists(7));
  zebcommtest::HelperProcess paused({"pause", "7"});
  ASSERT_TRUE(paused.started());
  // The queue's appearance is the sign that the other process has reached its pause; a resume
  // before that would be lost.
  ASSERT_TRUE(mvxtest::WaitUntil([] { return PauseQueueExists(7); }, std::chrono::seconds(20)));
  {
    // The block closes the test's own handle before the resume. One message of four bytes is all
    // the queue can hold.
    bip::message_queue q(bip::open_only, zeb::PauseQueueName(7).c_str());
    EXPECT_EQ(q.get_num_msg(), 0u) << "the early resume is not waiting there";
    EXPECT_EQ(q.get_max_msg(), 1u);
    EXPECT_EQ(q.get_max_msg_size(), 4u);
  }
  EXPECT_FALSE(paused.Ended());
  ZBAS_ResumeTask(7);
  EXPECT_EQ(paused.Wait(), 0);
  EXPECT_EQ(paused.output(), "resumed\n");
  EXPECT_FALSE(PauseQueueExists(7)) << "the pausing task removes its queue";
}

TEST_F(TaskControlTest, AnotherProcessResumesAPauseAndTwoResumesDeliverOne) {
  // The launch policy forces a thread of its own; a deferred call would not start until someone
  // waited for it without a time limit.
  auto pause = std::async(std::launch::async, [] { ZBAS_PauseTask(9); });
  ResumeUntilDone resume_pause{9, pause};
  ASSERT_TRUE(mvxtest::WaitUntil([] { return PauseQueueExists(9); }, std::chrono::seconds(20)));
  // A wait of zero only asks for the state: timeout means the pause has not returned.
  EXPECT_EQ(pause.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_EQ(zebcommtest::RunHelper({"resume", "9"}), "");
  EXPECT_EQ(pause.wait_for(std::chrono::seconds(20)), std::future_status::ready);

  // A queue as a pausing task makes it: the second resume finds it full.
  const std::string name = zeb::PauseQueueName(11);
  // The creation below throws if the name is already taken, so a leftover has to go first.
  bip::message_queue::remove(name.c_str());
  {
    bip::message_queue q(bip::create_only, name.c_str(), 1, 4);
    ZBAS_ResumeTask(11);
    // The queue holds one message and nobody reads it, so a resume that waited for room would hang
    // the test here.
    ZBAS_ResumeTask(11);
    EXPECT_EQ(q.get_num_msg(), 1u);
  }
  // A pause removes what an earlier one left, the message with it.
  auto again = std::async(std::launch::async, [] { ZBAS_PauseTask(11); });
  ResumeUntilDone resume_again{11, again};
  ASSERT_TRUE(mvxtest::WaitUntil(
      [&] {
        try {
          bip::message_queue q(bip::open_only, name.c_str());
          // The old queue with its message may still be there, so its existence proves nothing. An
          // empty queue while the pause still runs shows that the new one is in place and that the
          // stale message did not end the pause.
          return q.get_num_msg() == 0 && again.wait_for(std::chrono::milliseconds(0)) == std::future_status::timeout;
        } catch (const std::exception&) {
          // Between the removal of the old queue and the creation of the new one the open fails;
          // the poll simply tries again.
          return false;
        }
      },
      std::chrono::seconds(20)));
  ZBAS_ResumeTask(11);
  EXPECT_EQ(again.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  bip::message_queue::remove(name.c_str());
}

}  // namespace
