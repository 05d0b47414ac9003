// A G-code system on a scripted device: open and close with the calls they
// make, the handle check, the command mailbox, points and point files, and
// the job exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/gcode/gm_access.h"
#include "mvx/error_codes.h"
#include "mvx/gcode.h"
#include "tests/api/gcode/trace_device.h"
#include "tests/support/temp_root.h"
#include "tests/support/wait.h"

namespace {

using mvx::gcode::CGMSystem;
using mvx::gcode::GMCommand;
using Trace = std::vector<std::string>;

// The fixture under the tests in this file. Each test gets its own scripted device and temporary
// directory and works on systems made by Open, whose handles are kept so that TearDown can close
// whatever is left. Tests check the public calls by their return codes, by the device's trace, and
// by reading or setting the system's members through Sys. A test that sets the state by hand or
// takes commands itself must first park the job thread with HoldThread, and must put the ready
// state back before the end.
class GcodeSystem : public ::testing::Test {
 protected:
  void TearDown() override {
    // The held sleep is released first, because a parked job thread cannot come round and the
    // close below would then run into its time limit.
    dev().HoldSleep(false);
    for (MvxHandle h : open_) {
      if (mvx::gcode::GMHandleCheck(h)) {
        // A test may have shortened the time limit or left scripted failures behind. Both are
        // undone here, so the close in TearDown is expected to succeed whatever the test did.
        Sys(h)->m_closeTimeoutMs = 60000;
        for (auto& f : dev().failures) f.second = MVX_SUCCESS;
        EXPECT_EQ(Mvx_GmClose(h), MVX_SUCCESS);
      }
    }
  }

  gcodetest::TraceDevice& dev() { return device_.dev; }
  // Reaches the object behind the handle, for state that the public calls do not report or do not
  // let a test set.
  static CGMSystem* Sys(MvxHandle h) { return mvx::gcode::AsSystem(h); }

  // Returns null when the open fails, so callers assert on the handle before they use it. A test
  // that closes the handle itself also clears open_.
  MvxHandle Open() {
    MvxHandle h = nullptr;
    EXPECT_EQ(Mvx_GmOpen(dev().Device(), &h), MVX_SUCCESS);
    if (h) open_.push_back(h);
    return h;
  }

  // Holds the job thread in its sleep so that a posted command stays in
  // the slot for the test to take.
  void HoldThread() {
    // Asking for the hold is not enough, since the thread may still be awake and could take the
    // next command. Only when sleepsHeld rises above 0 is it known to be parked.
    dev().HoldSleep(true);
    ASSERT_TRUE(mvxtest::WaitUntil([&] { return dev().sleepsHeld.load() > 0; }, std::chrono::seconds(10)));
  }

  std::string Path(const char* name) { return (root_.path() / name).string(); }

  // Declared first and so destroyed last. TearDown has already closed the systems by the time
  // these members go, so the device outlives its users.
  gcodetest::ScopedTraceDevice device_;
  mvxtest::TempRoot root_;
  std::vector<MvxHandle> open_;
};

TEST_F(GcodeSystem, OpenReadsTheDeviceOpensAxesAndReportsReady) {
  MvxHandle h = Open();
  ASSERT_NE(h, nullptr);
  // The whole trace is compared, so an added, missing or reordered device call fails here: first
  // the three properties, then for each axis its open, its position and its state.
  EXPECT_EQ(dev().Trace(), (Trace{"GetProperty 1", "GetProperty 217", "GetProperty 0", "AxOpen 0",
                                  "AxGetCmdPosition 0", "AxGetState 0", "AxOpen 1", "AxGetCmdPosition 1",
                                  "AxGetState 1", "AxOpen 2", "AxGetCmdPosition 2", "AxGetState 2", "AxOpen 3",
                                  "AxGetCmdPosition 3", "AxGetState 3"}));
  std::int32_t state = -1;
  EXPECT_EQ(Mvx_GmGetState(h, &state), MVX_SUCCESS);
  EXPECT_EQ(state, MVX_GMS_READY);
  EXPECT_EQ(Sys(h)->m_axisCount, 4u);
  // -1 is the feed's unset mark. Mvx_GmGetFeedRate multiplies by 60, which is why an unset feed
  // reads as -60 there.
  EXPECT_EQ(Sys(h)->m_feed, -1.0);
  dev().ClearTrace();
  EXPECT_EQ(Mvx_GmClose(h), MVX_SUCCESS);
  open_.clear();
  // An ordinary close goes through the axes in rising order, unlike the undoing of a failed open,
  // which goes backwards.
  EXPECT_EQ(dev().Trace(), (Trace{"AxClose 0", "AxClose 1", "AxClose 2", "AxClose 3"}));
  EXPECT_EQ(Mvx_GmGetState(h, &state), MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE);
}

// Works out the number of axes from the device's own count and the entries of property 217, and
// checks that the system and both of its block parsers agree on it.
TEST_F(GcodeSystem, AxisCountFromTheDeviceProperties) {
  struct Case {
    std::uint32_t count;
    MvxErrorCode result217;
    std::vector<std::uint32_t> entries;
    std::uint32_t axes;
  };
  // The expected values fit one more set of axes for each entry before the first zero: 4 with {1,
  // 7} gives 4 * 3 = 12, and 2 with {1, 0, 5} gives 2 * 2 = 4, the 5 after the zero not counting.
  // An unsupported property 217 is no error and leaves the plain count.
  const Case cases[] = {
      {4, MVX_ERR_PROPERTY_ID_NOT_SUPPORTED, {}, 4},
      {4, MVX_SUCCESS, {}, 4},
      {4, MVX_SUCCESS, {1, 7}, 12},
      {2, MVX_SUCCESS, {1, 0, 5}, 4},
      {0x10003, MVX_SUCCESS, {}, 3},  // the low 16 bits
  };
  for (const Case& c : cases) {
    dev().axisCount = c.count;
    dev().result217 = c.result217;
    // Cleared in each pass, or the entries of the case before would still count in this one.
    std::fill(std::begin(dev().entries217), std::end(dev().entries217), 0u);
    std::copy(c.entries.begin(), c.entries.end(), dev().entries217);
    MvxHandle h = Open();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Sys(h)->m_axisCount, c.axes) << c.count;
    EXPECT_EQ(Sys(h)->m_block.m_axisCount, c.axes);
    EXPECT_EQ(Sys(h)->m_nextBlock.m_axisCount, c.axes);
    EXPECT_EQ(Mvx_GmClose(h), MVX_SUCCESS);
    open_.clear();
  }
}

// Makes the open fail at different stages and checks that it hands back the device's own error
// code, closes just what it had opened, and leaves the caller's handle variable alone.
TEST_F(GcodeSystem, FailedOpensLeaveNoObjectAndNoHandle) {
  struct Case {
    std::uint32_t count;
    std::uint32_t features;
    const char* failing;
    MvxErrorCode rc;
    // The close calls expected, in order. They are the opens undone backwards.
    Trace closes;
  };
  // The second case closes the robot because it is opened before the axis count is found to be 0.
  // When "AxOpen 2" fails, only axes 1 and 0 are closed; when "AxGetState 1" fails, axis 1 is
  // already open and is closed too. A failed "RbOpen" leaves nothing to close.
  const Case cases[] = {
      {0, 0, "", MVX_ERR_GM_INVALID_AXIS_VALUE_2, {}},
      {0, 0x2000000, "", MVX_ERR_GM_INVALID_AXIS_VALUE_2, {"RbClose"}},
      {4, 0, "GetProperty 1", 0x80000123u, {}},
      {4, 0, "GetProperty 0", 0x80000124u, {}},
      {4, 0x4000000, "RbOpen", 0x80000125u, {}},
      {4, 0, "AxOpen 2", 0x80000126u, {"AxClose 1", "AxClose 0"}},
      {4, 0, "AxGetState 1", 0x80000127u, {"AxClose 1", "AxClose 0"}},
      {4, 0x2000000, "RbGetCmdPosition 4", 0x80000128u, {"AxClose 0", "RbClose"}},
  };
  for (const Case& c : cases) {
    dev().axisCount = c.count;
    dev().features = c.features;
    dev().failures.clear();
    if (*c.failing) dev().failures[c.failing] = c.rc;
    dev().ClearTrace();
    // A made-up value that is never used as a handle. It shows that a failed open does not write
    // to the output, not even null.
    MvxHandle h = reinterpret_cast<MvxHandle>(0x1234);
    EXPECT_EQ(Mvx_GmOpen(dev().Device(), &h), c.rc) << c.failing;
    EXPECT_EQ(h, reinterpret_cast<MvxHandle>(0x1234));
    Trace closes;
    // Only the closes are compared, since the reads and opens before the failure differ from case
    // to case.
    for (const std::string& t : dev().Trace()) {
      if (t.rfind("AxClose", 0) == 0 || t == "RbClose") closes.push_back(t);
    }
    EXPECT_EQ(closes, c.closes) << c.failing;
  }
  MvxHandle h = nullptr;
  EXPECT_EQ(Mvx_GmOpen(nullptr, &h), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(Mvx_GmOpen(dev().Device(), nullptr), MVX_ERR_INVALID_INPUT_PARAM);
}

// In robot mode one call reads the positions of all 4 axes, so no axis is asked for its own. The
// axes are still opened one by one and closed after the robot.
TEST_F(GcodeSystem, RobotDeviceOpensItsRobotAndReadsItOnce) {
  dev().features = 0x2000000;
  dev().axisCount = 4;
  MvxHandle h = Open();
  ASSERT_NE(h, nullptr);
  Trace t = dev().Trace();
  EXPECT_EQ(std::count(t.begin(), t.end(), "RbOpen"), 1);
  EXPECT_EQ(std::count(t.begin(), t.end(), "RbGetCmdPosition 4"), 1);
  EXPECT_EQ(std::count(t.begin(), t.end(), "AxGetCmdPosition 0"), 0);
  EXPECT_EQ(Sys(h)->m_robotMode, 1);
  dev().ClearTrace();
  EXPECT_EQ(Mvx_GmClose(h), MVX_SUCCESS);
  open_.clear();
  EXPECT_EQ(dev().Trace(), (Trace{"RbClose", "AxClose 0", "AxClose 1", "AxClose 2", "AxClose 3"}));
}

TEST_F(GcodeSystem, AFailedCloseKeepsTheSystemAndASecondCloseGoesOn) {
  MvxHandle h = Open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Mvx_GmRemoveAxisFromSystem(h, 1), MVX_SUCCESS);
  // The four axes are numbered 0 to 3, so 4 is the first number refused.
  EXPECT_EQ(Mvx_GmRemoveAxisFromSystem(h, 4), MVX_ERR_GM_INVALID_AXIS_VALUE);
  dev().failures["AxClose 2"] = 0x80000130u;
  dev().ClearTrace();
  EXPECT_EQ(Mvx_GmClose(h), 0x80000130u);
  // After a failed close the handle must stay valid, or the caller could not try again and the
  // remaining axes would stay open.
  EXPECT_TRUE(mvx::gcode::GMHandleCheck(h));
  dev().failures.clear();
  // The trace was last cleared before the first close, so the list below covers both: 0 closed, 2
  // refused, then 2 again and 3. The second close goes on at the axis that failed.
  EXPECT_EQ(Mvx_GmClose(h), MVX_SUCCESS);
  open_.clear();
  // Axis 1 left the system and stays open; axis 0 is closed once.
  EXPECT_EQ(dev().Trace(), (Trace{"AxClose 0", "AxClose 2", "AxClose 2", "AxClose 3"}));
}

TEST_F(GcodeSystem, CloseOfAThreadThatDoesNotComeRoundTimesOut) {
  MvxHandle h = Open();
  ASSERT_NE(h, nullptr);
  // With the thread parked in its sleep it cannot answer the request to end, which forces the
  // time-out.
  HoldThread();
  Sys(h)->m_closeTimeoutMs = 300;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Mvx_GmClose(h), MVX_ERR_GM_THREAD_TIME_OUT);
  // Far above the 300 ms limit on purpose. It catches a close that hangs without failing on a slow
  // machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(mvx::gcode::GMHandleCheck(h));
  // The last call traced is still a read made by the open, so the close gave up before it touched
  // an axis.
  EXPECT_TRUE(dev().Trace().back().rfind("AxGetState", 0) == 0);  // nothing closed
  // The thread has to run again before the second close, which would otherwise wait out the full
  // 60 seconds and fail as well.
  dev().HoldSleep(false);
  Sys(h)->m_closeTimeoutMs = 60000;
  EXPECT_EQ(Mvx_GmClose(h), MVX_SUCCESS);
  open_.clear();
}

TEST_F(GcodeSystem, HandleCheck) {
  EXPECT_EQ(Mvx_GmClose(nullptr), MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE);
  // Memory that is no system, with enough room behind the pointer for the check to read a record
  // from it.
  std::uint32_t notASystem[64] = {0x5555};
  EXPECT_EQ(Mvx_GmClose(notASystem), MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE);
  MvxHandle h = Open();
  ASSERT_NE(h, nullptr);
  auto* record = static_cast<mvx::gcode::GMHandleRecord*>(h);
  // Spoils the tag of a live system: the calls must refuse it before using anything behind it. The
  // right tag is put back below, because TearDown skips a handle that fails the check and the
  // system would stay open.
  record->tag = 0x5556;
  std::int32_t state = 0;
  EXPECT_EQ(Mvx_GmGetState(h, &state), MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE);
  EXPECT_EQ(Mvx_GmClose(h), MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE);
  record->tag = mvx::gcode::GM_HANDLE_TAG;
  // With a valid handle a null output has its own error code, so the two mistakes can be told
  // apart.
  EXPECT_EQ(Mvx_GmGetState(h, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
}

// Runs command texts through the public call and takes the result out of the slot itself, in place
// of the parked job thread.
TEST_F(GcodeSystem, CommandTextsAndWhatTheyPost) {
  MvxHandle h = Open();
  ASSERT_NE(h, nullptr);
  HoldThread();
  struct Case {
    const char* text;
    MvxErrorCode rc;
    std::int32_t id;  // 0: nothing posted
    std::uint32_t argument;
    double value;
    const char* mdi;
  };
  // Texts are stripped of blanks, comments and non-ASCII bytes and put in upper case before they
  // are matched. "XQN12" sets the high half of the argument to 0xFFFF and puts 12 in the low half,
  // giving 0xFFFF000C, while a plain row such as 70000 fills the whole argument. A number too
  // large stops at 0x7FFFFFFF. "CV" without a number succeeds but posts nothing, and a line of
  // blanks is posted as an empty MDI line.
  const Case cases[] = {
      {"x q n 1 2 ;c", 0, 2, 0xFFFF000Cu, 0, "XQN12"},
      {"XQ70000", 0, 2, 70000, 0, "XQ70000"},
      {"XQN", 0, 2, 0xFFFF0000u, 0, "XQN"},
      {"XQ", 0, 2, 0, 0, "XQ"},
      {"XQ99999999999999", 0, 2, 0x7FFFFFFFu, 0, "XQ99999999999999"},
      {"\xc3\xa9xq5", 0, 2, 5, 0, "XQ5"},
      {"ST", 0, 3, 0, 0, "ST"},
      {"sl", 0, 4, 0, 0, "SL"},
      {"PS", 0, 5, 0, 0, "PS"},
      {"RE", 0, 6, 0, 0, "RE"},
      {"RS // reset", 0, 7, 0, 0, "RS"},
      {"CV600", 0, 8, 0, 600, "CV600"},
      {"CV+1.5e2", 0, 8, 0, 150, "CV+1.5E2"},
      {"CV-5", MVX_ERR_INVALID_INPUT_PARAM, 0, 0, 0, nullptr},
      {"CV", 0, 0, 0, 0, nullptr},
      {"CVX", 0, 0, 0, 0, nullptr},
      {"   ", 0, 1, 0, 0, ""},
      {"g1 x10", 0, 1, 0, 0, "G1X10"},
  };
  CGMSystem* s = Sys(h);
  for (const Case& c : cases) {
    EXPECT_EQ(Mvx_GmCommand(h, c.text), c.rc) << c.text;
    GMCommand got;
    // TakeCommand returns 0 when it took a command and -1 when the slot was empty. It also empties
    // the slot, which the next case relies on.
    const bool posted = s->TakeCommand(&got) == 0;
    EXPECT_EQ(posted, c.id != 0) << c.text;
    if (!posted || c.id == 0) continue;
    EXPECT_EQ(got.id, c.id) << c.text;
    // The argument is stored signed, so 0xFFFF000C would compare as a negative number without the
    // cast.
    EXPECT_EQ(static_cast<std::uint32_t>(got.argument), c.argument) << c.text;
    EXPECT_EQ(got.hasValue, c.id == 8) << c.text;
    if (got.hasValue) {
      EXPECT_EQ(got.value, c.value) << c.text;
    }
    EXPECT_EQ(got.text, c.mdi) << c.text;
  }
  // A null text is accepted and does nothing, but the handle is still checked.
  EXPECT_EQ(Mvx_GmCommand(h, nullptr), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmCommand(nullptr, "ST"), MVX_ERR_GM_INVALID_GM_SYSTEM_HANDLE);

  // A full slot drops the next command; an MDI command keeps its own text.
  EXPECT_EQ(Mvx_GmCommand(h, "G1X10"), MVX_SUCCESS);
  // The caller gets success although the slot is taken. That "PS" was dropped shows only in the
  // second take below, which finds nothing.
  EXPECT_EQ(Mvx_GmCommand(h, "PS"), MVX_SUCCESS);
  GMCommand got;
  ASSERT_EQ(s->TakeCommand(&got), 0);
  EXPECT_EQ(got.id, mvx::gcode::GMCMD_MDI);
  EXPECT_EQ(got.text, "G1X10");
  EXPECT_EQ(s->TakeCommand(&got), -1);

  // Runs start only from the ready and paused states.
  s->m_state = MVX_GMS_RUNNING;
  // The state is checked when the command is posted, so a refused run never reaches the slot.
  EXPECT_EQ(Mvx_GmCommand(h, "XQ"), MVX_ERR_GM_SYSTEM_NOT_READY);
  EXPECT_EQ(s->TakeCommand(&got), -1);
  s->m_state = MVX_GMS_PAUSED;
  EXPECT_EQ(Mvx_GmCommand(h, "XQ"), MVX_SUCCESS);
  EXPECT_EQ(s->TakeCommand(&got), 0);
  s->m_state = MVX_GMS_READY;
}

// One taker and several posters: every command is taken once, whole.
TEST_F(GcodeSystem, PostersAndTakerShareTheSlot) {
  MvxHandle h = Open();
  ASSERT_NE(h, nullptr);
  HoldThread();
  CGMSystem* s = Sys(h);
  std::atomic<bool> stop{false};
  std::atomic<long> posted{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < 4; ++p) {
    // p is captured by value, since the loop changes it while the threads start.
    posters.emplace_back([&, p] {
      GMCommand c;
      c.id = mvx::gcode::GMCMD_RUN;
      c.argument = p;
      // 40 equal letters that go with the argument: poster 2 sends only 'c'. A command mixed from
      // two posters would show as a text that does not match its argument.
      c.text = std::string(40, static_cast<char>('a' + p));
      while (!stop) {
        // Only accepted posts are counted. With four posters on one slot many are refused because
        // it is full, and those must not be expected on the taking side.
        if (s->PostCommand(c) == 0) ++posted;
      }
    });
  }
  long taken = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < end) {
    GMCommand c;
    if (s->TakeCommand(&c) != 0) continue;
    ++taken;
    ASSERT_GE(c.argument, 0);
    ASSERT_LT(c.argument, 4);
    ASSERT_EQ(c.text, std::string(40, static_cast<char>('a' + c.argument)));
  }
  stop = true;
  for (auto& t : posters) t.join();
  GMCommand c;
  // The last command may have been posted after the loop's final take. Without this the count
  // could be one short of the posts.
  if (s->TakeCommand(&c) == 0) ++taken;
  EXPECT_EQ(taken, posted.load());
  EXPECT_GT(taken, 0);
}

TEST_F(GcodeSystem, Points) {
  MvxHandle h = Open();
  ASSERT_NE(h, nullptr);
  const double v[5] = {1, 2, 3, 4, 99};
  double out[5] = {};
  std::int32_t extra = 0;
  // Point numbers end at 9999, which is accepted on the next line.
  EXPECT_EQ(Mvx_GmSetPoint(h, 10000, v), MVX_ERR_GM_INVALID_P_POINT_ID);
  EXPECT_EQ(Mvx_GmSetPoint(h, 9999, v), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmSetPoint(h, 1, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GmGetPoint(h, 9999, out), MVX_SUCCESS);
  EXPECT_EQ(out[3], 4.0);
  // A point remembers whether it was stored with the extra value. Each getter refuses the other's
  // kind, here and in the reverse case for point 5, instead of returning a value that was never
  // set.
  EXPECT_EQ(Mvx_GmGetPointF(h, 9999, out, &extra), MVX_ERR_GM_P_POINT_LENGTH_NOT_AXIS_COUNT);
  EXPECT_EQ(Mvx_GmSetPointF(h, 5, v, 7), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmGetPoint(h, 5, out), MVX_ERR_GM_P_POINT_LENGTH_NOT_AXIS_COUNT);
  EXPECT_EQ(Mvx_GmGetPointF(h, 5, out, &extra), MVX_SUCCESS);
  EXPECT_EQ(extra, 7);
  EXPECT_EQ(Mvx_GmGetPoint(h, 6, out), MVX_ERR_GM_P_POINT_NOT_SET);
  EXPECT_EQ(Mvx_GmGetPoint(h, 10000, out), MVX_ERR_GM_INVALID_P_POINT_ID);
  EXPECT_EQ(Mvx_GmGetPoint(h, 5, nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GmResetPoint(h), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmGetPoint(h, 9999, out), MVX_ERR_GM_P_POINT_NOT_SET);
  // The block parser fetches from the same table from the open on (MDI
  // lines too), and after a load.
  std::int32_t errRow = 0;
  ASSERT_EQ(Mvx_GmSetPoint(h, 7, v), MVX_SUCCESS);
  CGMSystem* s = Sys(h);
  // The parser is called directly. It can resolve P7 only if it was given the system's point table
  // at the open, before any job was loaded.
  EXPECT_EQ(s->m_block.Parse("G1P7"), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmLoadJobText(h, "G1X1", &errRow), MVX_SUCCESS);
  EXPECT_EQ(s->m_block.Parse("G1P7"), MVX_SUCCESS);
  // v[3] is 4, so the axis words really came from point 7 and were not left at some default.
  EXPECT_EQ(s->m_block.m_axisWords[3].value, 4.0);
  EXPECT_EQ(s->m_nextBlock.Parse("G1P7"), MVX_SUCCESS);
}

// Opened as binary so that the CR LF pairs compared below come through unchanged. A file that
// cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Binary keeps the line breaks exactly as the test wrote them. The stream closes on return, so the
// text is on disk before the call that loads it.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

TEST_F(GcodeSystem, PointFiles) {
  MvxHandle h = Open();
  ASSERT_NE(h, nullptr);
  const double p3[4] = {1, -2.5, 1e-7, 123456.1234567};
  const double p7[4] = {0, 0, 0, 1};
  ASSERT_EQ(Mvx_GmSetPoint(h, 3, p3), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmSetPoint(h, 7, p7), MVX_SUCCESS);
  const std::string file = Path("points.csv");
  ASSERT_EQ(Mvx_GmSavePoint(h, file.c_str()), MVX_SUCCESS);
  // Values are written with six decimals: 1e-7 becomes 0.000000 and 123456.1234567 is rounded to
  // 123456.123457. Lines go in order of the point number and end with CR LF.
  EXPECT_EQ(ReadFile(file),
            "PointIndex,X,Y,Z,R\r\n"
            "P3=,1.000000,-2.500000,0.000000,123456.123457\r\n"
            "P7=,0.000000,0.000000,0.000000,1.000000\r\n");

  // Loading merges: points the file names are replaced, others stay.
  const double p5[4] = {5, 5, 5, 5}, other[4] = {9, 9, 9, 9};
  ASSERT_EQ(Mvx_GmResetPoint(h), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmSetPoint(h, 3, other), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmSetPoint(h, 5, p5), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmLoadPoint(h, file.c_str()), MVX_SUCCESS);
  double out[4] = {};
  ASSERT_EQ(Mvx_GmGetPoint(h, 3, out), MVX_SUCCESS);
  EXPECT_EQ(out[1], -2.5);
  // The rounded value is expected, not the one first set: digits past the sixth decimal are lost
  // in the file.
  EXPECT_EQ(out[3], 123456.123457);
  // Point 5 is not in the file, so the load must leave it in place.
  ASSERT_EQ(Mvx_GmGetPoint(h, 5, out), MVX_SUCCESS);
  EXPECT_EQ(out[0], 5.0);
  ASSERT_EQ(Mvx_GmGetPoint(h, 7, out), MVX_SUCCESS);
  EXPECT_EQ(out[3], 1.0);

  // Point 9999 survives a round trip; a last line without a break loads.
  ASSERT_EQ(Mvx_GmSetPoint(h, 9999, p3), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmSavePoint(h, file.c_str()), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmResetPoint(h), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmLoadPoint(h, file.c_str()), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmGetPoint(h, 9999, out), MVX_SUCCESS);
  WriteFile(file, "header\nP1=,1,2,3,4");
  ASSERT_EQ(Mvx_GmLoadPoint(h, file.c_str()), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmGetPoint(h, 1, out), MVX_SUCCESS);

  struct FileCase {
    const char* text;
    MvxErrorCode rc;
    std::uint32_t index;
    double x;  // its X after the load; NAN: not set
  };
  // The first line is dropped as the header whatever it holds. For the two numbers out of range,
  // point 0 is checked to make sure that a refused line was not stored there instead. Blanks and
  // exponents in a number are read, so " 1e2 " gives 100.
  const FileCase files[] = {
      // quoted fields, two quotes inside one
      {"h\r\n\"P2=\",\"1.5\",\"2\"\"x\",3,4\r\n", 0, 2, 1.5},
      // no header: the first point line is lost
      {"P2=,6,2,3,4\r\n", 0, 2, NAN},
      // blank lines are skipped, fields past the axes ignored
      {"h\r\n\r\nP2=,7,2,3,4,8,9\r\n", 0, 2, 7},
      // a short line is refused and the entry left as it was
      {"h\r\nP2=,7,2,3\r\n", MVX_ERR_GM_P_POINT_LENGTH_NOT_AXIS_COUNT, 2, NAN},
      {"h\r\nP10000=,1,2,3,4\r\n", MVX_ERR_GM_INVALID_P_POINT_ID, 0, NAN},
      {"h\r\nP-1=,1,2,3,4\r\n", MVX_ERR_GM_INVALID_P_POINT_ID, 0, NAN},
      {"h\r\nP4=, 1e2 ,2,3,4\r\n", 0, 4, 100},
  };
  for (const FileCase& c : files) {
    // Emptied for each case, so a point left by the case before cannot pass for one that was
    // loaded.
    ASSERT_EQ(Mvx_GmResetPoint(h), MVX_SUCCESS);
    WriteFile(file, c.text);
    EXPECT_EQ(Mvx_GmLoadPoint(h, file.c_str()), c.rc) << c.text;
    const MvxErrorCode got = Mvx_GmGetPoint(h, c.index, out);
    // NAN is not equal to itself, so the mark has to be tested with isnan.
    if (std::isnan(c.x)) {
      EXPECT_EQ(got, MVX_ERR_GM_P_POINT_NOT_SET) << c.text;
    } else {
      EXPECT_EQ(got, MVX_SUCCESS) << c.text;
      EXPECT_EQ(out[0], c.x) << c.text;
    }
  }

  // Path rules.
  const std::string upper = Path("P.CSV");
  // The extension is matched without regard to case, but it must be the whole of it: ".csvx" is
  // refused below.
  EXPECT_EQ(Mvx_GmSavePoint(h, upper.c_str()), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmLoadPoint(h, upper.c_str()), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmSavePoint(h, Path("p.txt").c_str()), MVX_ERR_GM_INVALID_FILE_FORMAT);
  EXPECT_EQ(Mvx_GmSavePoint(h, Path("p.csvx").c_str()), MVX_ERR_GM_INVALID_FILE_FORMAT);
  EXPECT_EQ(Mvx_GmLoadPoint(h, "a.c"), MVX_ERR_GM_INVALID_FILE_FORMAT);
  // An empty or null path is reported as a bad path, not as a wrong file format.
  EXPECT_EQ(Mvx_GmLoadPoint(h, ""), MVX_ERR_GM_INVALID_FILE_PATH);
  EXPECT_EQ(Mvx_GmLoadPoint(h, nullptr), MVX_ERR_GM_INVALID_FILE_PATH);
  EXPECT_EQ(Mvx_GmLoadPoint(h, Path("missing.csv").c_str()), MVX_ERR_FAILED_OPEN_FILE);
  // Saving does not create missing directories.
  EXPECT_EQ(Mvx_GmSavePoint(h, Path("no/such/dir.csv").c_str()), MVX_ERR_FAILED_OPEN_FILE);
}

TEST_F(GcodeSystem, JobLoadingLabelsAndUpload) {
  MvxHandle h = Open();
  ASSERT_NE(h, nullptr);
  CGMSystem* s = Sys(h);
  std::int32_t errRow = 0;
  // Text is split at LF only, so the lone CR stays inside its row. -1 in errRow means that no row
  // is at fault.
  ASSERT_EQ(Mvx_GmLoadJobText(h, "N10G1X1\nG0\rX2\nN10 G4\n N5\nN\nN2147483648X", &errRow), MVX_SUCCESS);
  EXPECT_EQ(errRow, -1);
  EXPECT_EQ(s->m_job.lines, (std::vector<std::string>{"N10G1X1", "G0\rX2", "N10 G4", " N5", "N", "N2147483648X"}));
  // N10 stands in rows 0 and 2 and the later row wins. " N5" gives no label because N must be the
  // row's first character, an N without digits counts as 0, and 2147483648 is held at 2147483647.
  EXPECT_EQ(s->m_job.labels, (mvx::gcode::GMLineLabelMap{{10, 2}, {0, 4}, {2147483647, 5}}));
  EXPECT_EQ(s->m_job.lineCount, 6u);
  // Line breaks are not counted, so the six rows add up to 34 characters.
  EXPECT_EQ(s->m_job.characterCount, 7u + 5 + 6 + 3 + 1 + 12);

  // A file: one CR before each LF goes; a final line break gives an empty row.
  const std::string file = Path("job.nc");
  WriteFile(file, "G1X1\r\nN3G0\r\n");
  ASSERT_EQ(Mvx_GmLoadJob(h, file.c_str(), &errRow), MVX_SUCCESS);
  EXPECT_EQ(s->m_job.lines, (std::vector<std::string>{"G1X1", "N3G0", ""}));
  EXPECT_EQ(s->m_job.labels, (mvx::gcode::GMLineLabelMap{{3, 1}}));
  std::uint32_t len = 0;
  char buf[64];
  EXPECT_EQ(Mvx_GmUploadJob(h, buf, &len), MVX_ERR_GM_MEMORY_NOT_ENOUGH);
  // The room asked for is two characters per row, the text and the terminator: 2 * 3 + 8 + 1 = 15.
  // The last row gets no break, so the length returned below is only 12, without the terminator.
  EXPECT_EQ(len, 2u * 3 + 8 + 1);
  len = 14;
  EXPECT_EQ(Mvx_GmUploadJob(h, buf, &len), MVX_ERR_GM_MEMORY_NOT_ENOUGH);
  len = 15;
  ASSERT_EQ(Mvx_GmUploadJob(h, buf, &len), MVX_SUCCESS);
  EXPECT_EQ(std::string(buf), "G1X1\r\nN3G0\r\n");
  EXPECT_EQ(len, 12u);

  // A missing file keeps the job; an empty file is one empty line.
  EXPECT_EQ(Mvx_GmLoadJob(h, Path("none.nc").c_str(), &errRow), MVX_ERR_FAILED_OPEN_FILE);
  EXPECT_EQ(s->m_job.lineCount, 3u);
  WriteFile(file, "");
  ASSERT_EQ(Mvx_GmLoadJob(h, file.c_str(), &errRow), MVX_SUCCESS);
  EXPECT_EQ(s->m_job.lines, (std::vector<std::string>{""}));
  ASSERT_EQ(Mvx_GmResetJob(h), MVX_SUCCESS);
  EXPECT_EQ(s->m_job.lineCount, 0u);
  // With no rows the same sum leaves just the terminator, 2 * 0 + 0 + 1 = 1.
  len = 1;
  ASSERT_EQ(Mvx_GmUploadJob(h, buf, &len), MVX_SUCCESS);
  EXPECT_EQ(len, 0u);

  EXPECT_EQ(Mvx_GmLoadJobText(h, nullptr, &errRow), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GmLoadJobText(h, "G1", nullptr), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(Mvx_GmUploadJob(h, nullptr, &len), MVX_ERR_INVALID_INPUT_PARAM);
  // Loading needs the ready state.
  HoldThread();
  // The state is set by hand, which works only while the thread is parked.
  s->m_state = MVX_GMS_RUNNING;
  EXPECT_EQ(Mvx_GmLoadJobText(h, "G1", &errRow), MVX_ERR_GM_SYSTEM_NOT_READY);
  EXPECT_EQ(Mvx_GmResetJob(h), MVX_ERR_GM_SYSTEM_NOT_READY);
  EXPECT_EQ(Mvx_GmRemoveAxisFromSystem(h, 0), MVX_ERR_GM_SYSTEM_NOT_READY);
  s->m_state = MVX_GMS_READY;
}

// An upload from another thread while a load replaces the job: the test
// holds the ready lock as the load does, with the job half replaced (the
// new job's counts, the old job's rows). The upload waits for the load and
// copies the whole new job, never the mixture.
TEST_F(GcodeSystem, AnUploadWaitsForALoadUnderWay) {
  MvxHandle h = Open();
  ASSERT_NE(h, nullptr);
  CGMSystem* s = Sys(h);
  std::int32_t errRow = 0;
  ASSERT_EQ(Mvx_GmLoadJobText(h, "G0 X1\nG0 X2\nG0 X3", &errRow), MVX_SUCCESS);
  const std::vector<std::string> next{"G1 X10 Y20 F600", "G4 P1"};
  // Taken by the test in the role of the load. Whatever reads or replaces the job has to hold this
  // lock.
  std::unique_lock<std::mutex> load(s->m_readyLock);
  s->m_job.lineCount = static_cast<std::uint32_t>(next.size());
  s->m_job.characterCount = static_cast<std::uint32_t>(next[0].size() + next[1].size());
  std::atomic<bool> done{false};
  MvxErrorCode rc = MVX_SUCCESS;
  char buf[256] = {};
  std::uint32_t len = sizeof buf;
  std::thread upload([&] {
    // rc and len are plain variables. The test reads them only after the join.
    rc = Mvx_GmUploadJob(h, buf, &len);
    done = true;
  });
  // Time for an upload that does not wait to run into the mixture; one
  // that waits is still waiting whatever the machine's speed.
  (void)mvxtest::WaitUntil([&] { return done.load(); }, std::chrono::milliseconds(200));
  EXPECT_FALSE(done.load()) << "the upload ran while a load held the job";
  // The rows are completed while the lock is still held, so the upload finds counts and rows that
  // belong together.
  s->m_job.lines = next;
  load.unlock();
  upload.join();
  ASSERT_EQ(rc, MVX_SUCCESS);
  EXPECT_EQ(std::string(buf), "G1 X10 Y20 F600\r\nG4 P1");
  // 15 and 5 characters with one CR LF between them make 22.
  EXPECT_EQ(len, 22u);
}

TEST_F(GcodeSystem, RadiusAndToolLengthTables) {
  MvxHandle h = Open();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Mvx_GmSetCompensationRadius(h, 0, 1.0), MVX_ERR_GM_INVALID_D_VALUE);
  // Entered out of order on purpose, as the table is returned in rising order of the number: -2,
  // 1, 3, 5.
  for (int d : {5, 1, 3}) ASSERT_EQ(Mvx_GmSetCompensationRadius(h, d, d * 0.5), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmSetCompensationRadius(h, -2, -4.0), MVX_SUCCESS);  // any number but 0, any sign
  GMNumberedValue out[8] = {};
  std::uint32_t count = 0;
  EXPECT_EQ(Mvx_GmGetCompensationRadius(h, out, &count), MVX_ERR_GM_MEMORY_NOT_ENOUGH);
  EXPECT_EQ(count, 4u);
  count = 1;
  // With too little room the entries that fit are written and the count is set to the number there
  // are, so the caller can repeat the call with a large enough array.
  EXPECT_EQ(Mvx_GmGetCompensationRadius(h, out, &count), MVX_ERR_GM_MEMORY_NOT_ENOUGH);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(out[0].number, -2);
  EXPECT_EQ(out[1].number, 0);  // untouched
  count = 8;
  EXPECT_EQ(Mvx_GmGetCompensationRadius(h, out, &count), MVX_SUCCESS);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(out[3].number, 5);
  EXPECT_EQ(out[3].value, 2.5);
  EXPECT_EQ(Mvx_GmGetCompensationRadius(h, nullptr, &count), MVX_ERR_INVALID_INPUT_PARAM);
  // The radius in use may not be negative, although an entry of the table may, as the -4.0 above
  // shows.
  EXPECT_EQ(Mvx_GmSetCurrentCompensationRadius(h, -0.1), MVX_ERR_GM_INVALID_D_VALUE);
  EXPECT_EQ(Mvx_GmSetCurrentCompensationRadius(h, 2.0), MVX_SUCCESS);
  double v = 0;
  EXPECT_EQ(Mvx_GmGetCurrentCompensationRadius(h, &v), MVX_SUCCESS);
  EXPECT_EQ(v, 2.0);

  EXPECT_EQ(Mvx_GmSetToolLengthOffset(h, 0, 1.0), MVX_ERR_GM_INVALID_H_VALUE);
  EXPECT_EQ(Mvx_GmSetToolLengthOffset(h, 2, 10.0), MVX_SUCCESS);
  count = 4;
  EXPECT_EQ(Mvx_GmGetToolLengthOffset(h, out, &count), MVX_SUCCESS);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(out[0].value, 10.0);
  // Unlike the radius, the tool length in use may be negative.
  EXPECT_EQ(Mvx_GmSetCurrentToolLengthOffset(h, -3.0), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmGetCurrentToolLengthOffset(h, &v), MVX_SUCCESS);
  EXPECT_EQ(v, -3.0);
  HoldThread();
  Sys(h)->m_state = MVX_GMS_RUNNING;
  // Tool lengths can be changed only in the ready state, while the radius table takes changes
  // during a run.
  EXPECT_EQ(Mvx_GmSetToolLengthOffset(h, 2, 11.0), MVX_ERR_GM_SYSTEM_NOT_READY);
  EXPECT_EQ(Mvx_GmSetCompensationRadius(h, 1, 9.0), MVX_SUCCESS);  // no state needed
  Sys(h)->m_state = MVX_GMS_READY;
}

TEST_F(GcodeSystem, Macros) {
  MvxHandle h = Open();
  ASSERT_NE(h, nullptr);
  // Builds a macro text of n rows of the given width. The final CR LF adds no empty row, so
  // lines(250, 4) is exactly 250 rows.
  auto lines = [](int n, std::size_t width) {
    std::string t;
    for (int i = 0; i < n; ++i) t += std::string(width, 'X') + "\r\n";
    return t;
  };
  // Macro numbers go from 200 to 300, and both ends are used below.
  EXPECT_EQ(Mvx_GmSetMacro(h, 199, "G1X1"), MVX_ERR_GM_INVALID_MACRO_NUMBER);
  EXPECT_EQ(Mvx_GmSetMacro(h, 301, "G1X1"), MVX_ERR_GM_INVALID_MACRO_NUMBER);
  EXPECT_EQ(Mvx_GmSetMacro(h, 200, lines(250, 4).c_str()), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmSetMacro(h, 200, lines(251, 4).c_str()), MVX_ERR_GM_MACRO_OVERLOADED);
  EXPECT_EQ(Mvx_GmSetMacro(h, 201, lines(1, 201).c_str()), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmSetMacro(h, 201, lines(1, 202).c_str()), MVX_ERR_GM_CODE_OVERLOADED);
  // The map's key is the macro number times ten: 200 is kept under 2000 and 201 under 2010.
  EXPECT_EQ(Sys(h)->m_macros.at(2000).size(), 250u);  // unchanged by the refused texts
  EXPECT_EQ(Sys(h)->m_macros.at(2010)[0].size(), 201u);
  ASSERT_EQ(Mvx_GmSetMacro(h, 300, "ABCD\r\n\r\nEFGH"), MVX_SUCCESS);
  char buf[32];
  std::uint32_t len = 12;
  EXPECT_EQ(Mvx_GmGetMacro(h, 300, buf, &len), MVX_ERR_GM_MEMORY_NOT_ENOUGH);
  // The blank row is not returned and each other row gets a CR LF: 4 + 2 + 4 + 2 = 12, and one
  // more for the terminator. On success the length leaves the terminator out.
  EXPECT_EQ(len, 13u);
  len = 13;
  EXPECT_EQ(Mvx_GmGetMacro(h, 300, buf, &len), MVX_SUCCESS);
  EXPECT_EQ(len, 12u);
  EXPECT_STREQ(buf, "ABCD\r\nEFGH\r\n");
  ASSERT_EQ(Mvx_GmSetMacro(h, 250, "\nG4P1"), MVX_SUCCESS);
  EXPECT_EQ(Sys(h)->m_macros.at(2500), (std::vector<std::string>{"", "G4P1"}));
  len = 0;
  EXPECT_EQ(Mvx_GmGetMacro(h, 300, buf, &len), MVX_ERR_GM_MEMORY_NOT_ENOUGH);
  len = 5;
  EXPECT_EQ(Mvx_GmGetMacro(h, 222, buf, &len), MVX_ERR_GM_CANNOT_FIND_MACRO_PROGRAM);
  // For an unknown macro the length is set to 0, so the 5 passed in does not stay behind looking
  // like a result.
  EXPECT_EQ(len, 0u);
  std::int32_t numbers[8] = {};
  std::uint32_t count = 0;
  EXPECT_EQ(Mvx_GmGetMacroArray(h, numbers, &count), MVX_ERR_GM_MEMORY_NOT_ENOUGH);
  // 200, 201, 250 and 300 are stored at this point. The refused texts added nothing.
  EXPECT_EQ(count, 4u);
  count = 2;
  EXPECT_EQ(Mvx_GmGetMacroArray(h, numbers, &count), MVX_ERR_GM_MEMORY_NOT_ENOUGH);
  EXPECT_EQ(numbers[0], 200);
  EXPECT_EQ(numbers[1], 201);
  // A null text deletes as well, as the next call shows.
  EXPECT_EQ(Mvx_GmSetMacro(h, 250, ""), MVX_SUCCESS);  // deletes
  EXPECT_EQ(Mvx_GmSetMacro(h, 201, nullptr), MVX_SUCCESS);
  count = 8;
  EXPECT_EQ(Mvx_GmGetMacroArray(h, numbers, &count), MVX_SUCCESS);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(numbers[1], 300);
}

// Only its address is compared, so the body has nothing to do.
std::int32_t Callback(std::int32_t, std::int32_t) { return 0; }

TEST_F(GcodeSystem, CallbacksBreakPointsFeedsAndOptions) {
  MvxHandle h = Open();
  ASSERT_NE(h, nullptr);
  CGMSystem* s = Sys(h);
  EXPECT_EQ(Mvx_GmSetPreCustomFunction(h, Callback), MVX_SUCCESS);
  EXPECT_EQ(s->m_preCustomM, Callback);
  EXPECT_EQ(Mvx_GmSetPreCustomFunction(h, nullptr), MVX_SUCCESS);
  EXPECT_EQ(s->m_preCustomM, nullptr);

  std::int32_t errRow = 0;
  ASSERT_EQ(Mvx_GmLoadJobText(h, "G1X1\nG1X2\nG1X3", &errRow), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmSetBreakPoint(h, -1), MVX_ERR_GM_INVALID_BREAKPOINT_LINE);
  EXPECT_EQ(Mvx_GmAddBreakPoint(h, 3), MVX_ERR_GM_INVALID_BREAKPOINT_LINE);
  // Mvx_GmSetBreakPoint toggles: the second call for row 2 takes it away again.
  // Mvx_GmAddBreakPoint only adds, and adding row 0 twice leaves it in the list once. The list
  // keeps the order of entry.
  EXPECT_EQ(Mvx_GmSetBreakPoint(h, 2), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmAddBreakPoint(h, 0), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmAddBreakPoint(h, 0), MVX_SUCCESS);
  EXPECT_EQ(s->m_breakPoints, (std::vector<std::int32_t>{2, 0}));
  EXPECT_EQ(Mvx_GmSetBreakPoint(h, 2), MVX_SUCCESS);
  EXPECT_EQ(s->m_breakPoints, (std::vector<std::int32_t>{0}));
  // Removing a break point that is not there is no error.
  EXPECT_EQ(Mvx_GmRemoveBreakPoint(h, 1), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmRemoveBreakPoint(h, 0), MVX_SUCCESS);
  EXPECT_TRUE(s->m_breakPoints.empty());
  EXPECT_EQ(Mvx_GmAddBreakPoint(h, 1), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmClearBreakPoint(h), MVX_SUCCESS);
  EXPECT_TRUE(s->m_breakPoints.empty());

  double v = 0;
  EXPECT_EQ(Mvx_GmGetFeedRate(h, &v), MVX_SUCCESS);
  EXPECT_EQ(v, -60.0);  // unset after an open
  EXPECT_EQ(Mvx_GmSetFeedRate(h, 0.0), MVX_ERR_GM_INVALID_FEED_RATE);
  EXPECT_EQ(Mvx_GmSetFeedRate(h, 120.0), MVX_SUCCESS);
  // Feeds are given per minute and kept per second: 120 / 60 = 2.
  EXPECT_EQ(s->m_feed.load(), 2.0);
  EXPECT_EQ(Mvx_GmGetFeedRate(h, &v), MVX_SUCCESS);
  EXPECT_EQ(v, 120.0);
  EXPECT_EQ(Mvx_GmSetFastFeedRate(h, -1.0), MVX_ERR_GM_INVALID_FEED_RATE);
  EXPECT_EQ(Mvx_GmSetFastFeedRate(h, 600.0), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmGetFastFeedRate(h, &v), MVX_SUCCESS);
  EXPECT_EQ(v, 600.0);
  // The spindle ratio and the feed ratio share one value, so setting the first is seen through the
  // second.
  EXPECT_EQ(Mvx_GmSetSpindleRatio(h, 2.0), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmGetFeedRateRatio(h, &v), MVX_SUCCESS);
  EXPECT_EQ(v, 2.0);
  EXPECT_EQ(Mvx_GmSetJogRatio(h, 0.0), MVX_ERR_GM_INVALID_FEED_RATE);
  EXPECT_EQ(Mvx_GmSetFeedRateRatio(h, 0.5), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmGetFeedRateRatio(h, &v), MVX_SUCCESS);
  EXPECT_EQ(v, 0.5);
  // This ratio is kept for each axis and starts at 1. Axis 4 is past the four axes and is refused
  // with the feed rate error.
  EXPECT_EQ(Mvx_GmGetFastFeedRateRatio(h, 3, &v), MVX_SUCCESS);
  EXPECT_EQ(v, 1.0);
  EXPECT_EQ(Mvx_GmSetFastFeedRateRatio(h, 4, 2.0), MVX_ERR_GM_INVALID_FEED_RATE);
  EXPECT_EQ(Mvx_GmSetFastFeedRateRatio(h, 3, 0.0), MVX_ERR_GM_INVALID_FEED_RATE);
  EXPECT_EQ(Mvx_GmSetFastFeedRateRatio(h, 3, 2.0), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmGetFastFeedRateRatio(h, 3, &v), MVX_SUCCESS);
  EXPECT_EQ(v, 2.0);
  EXPECT_EQ(Mvx_GmGetFastFeedRateRatio(h, 4, &v), MVX_ERR_GM_INVALID_FEED_RATE);

  std::int32_t on = -1;
  EXPECT_EQ(Mvx_GmSetOptionPause(h, 2), MVX_ERR_GM_INVALID_OPTION_PAUSE_PARAM);
  EXPECT_EQ(Mvx_GmSetOptionSkip(h, 2), MVX_ERR_GM_INVALID_OPTION_SKIP_PARAM);
  EXPECT_EQ(Mvx_GmSetOptionSkip(h, 1), MVX_SUCCESS);
  EXPECT_EQ(Mvx_GmGetOptionSkip(h, &on), MVX_SUCCESS);
  EXPECT_EQ(on, 1);
  // Both options live in m_options, so setting one must not disturb the other.
  EXPECT_EQ(Mvx_GmGetOptionPause(h, &on), MVX_SUCCESS);
  EXPECT_EQ(on, 0);
  // A reset of the modal state clears both options and the feeds.
  EXPECT_EQ(Mvx_GmSetOptionPause(h, 1), MVX_SUCCESS);
  s->ResetModalState();
  EXPECT_EQ(s->m_options.load(), 0u);
  EXPECT_EQ(Mvx_GmGetFeedRate(h, &v), MVX_SUCCESS);
  EXPECT_EQ(v, -60.0);

  // The limit itself, 8000000, is still accepted.
  EXPECT_EQ(Mvx_GmSetModuleRange(h, 8000001), MVX_ERR_GM_INVALID_MODULE_RANGE);
  EXPECT_EQ(Mvx_GmSetModuleRange(h, 8000000), MVX_SUCCESS);
  std::int32_t range = 0;
  EXPECT_EQ(Mvx_GmGetModuleRange(h, &range), MVX_SUCCESS);
  EXPECT_EQ(range, 8000000);
  HoldThread();
  s->m_state = MVX_GMS_RUNNING;
  // Here even reading the value needs the ready state, unlike the feeds.
  EXPECT_EQ(Mvx_GmGetModuleRange(h, &range), MVX_ERR_GM_SYSTEM_NOT_READY);
  EXPECT_EQ(Mvx_GmSetExtDiFunction(h, nullptr), MVX_ERR_GM_SYSTEM_NOT_READY);
  EXPECT_EQ(Mvx_GmSetFeedRate(h, 60.0), MVX_SUCCESS);  // settings go on in every state
  s->m_state = MVX_GMS_READY;
}

TEST_F(GcodeSystem, Queries) {
  MvxHandle h = Open();
  ASSERT_NE(h, nullptr);
  CGMSystem* s = Sys(h);
  std::int32_t errRow = 0;
  ASSERT_EQ(Mvx_GmLoadJobText(h, "G1X10\nG0", &errRow), MVX_SUCCESS);
  std::int32_t row = -1;
  EXPECT_EQ(Mvx_GmGetCurrentRow(h, &row), MVX_SUCCESS);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(Mvx_GmGetErrorRow(h, &row), MVX_SUCCESS);
  char buf[16] = {};
  std::uint32_t len = 5;
  EXPECT_EQ(Mvx_GmGetCurrentCommand(h, buf, &len), MVX_ERR_GM_MEMORY_NOT_ENOUGH);
  // "G1X10" needs 5 characters and the terminator. The call writes 6 into len, so the same call
  // can simply be repeated.
  EXPECT_EQ(len, 6u);
  EXPECT_EQ(Mvx_GmGetCurrentCommand(h, buf, &len), MVX_SUCCESS);
  EXPECT_STREQ(buf, "G1X10");
  EXPECT_EQ(len, 5u);
  // The job has rows 0 and 1. A current row past the end, as after a finished run, gives an empty
  // text and no error.
  s->m_currentRow = 2;
  len = 16;
  EXPECT_EQ(Mvx_GmGetCurrentCommand(h, buf, &len), MVX_SUCCESS);
  EXPECT_EQ(len, 0u);
  s->m_currentRow = 0;

  s->m_error = MVX_ERR_GM_NEXT_SYMBOL_NOT_FOUND;
  s->m_driverError = 7;
  std::int32_t gmError = 0, driverError = 0;
  // Reading the error also clears it, so the second read gives 0. The driver's error was not asked
  // for here and is still there for that second read.
  EXPECT_EQ(Mvx_GmGetError(h, &gmError, nullptr), MVX_SUCCESS);
  EXPECT_EQ(static_cast<std::uint32_t>(gmError), MVX_ERR_GM_NEXT_SYMBOL_NOT_FOUND);
  EXPECT_EQ(Mvx_GmGetError(h, &gmError, &driverError), MVX_SUCCESS);
  EXPECT_EQ(gmError, 0);
  EXPECT_EQ(driverError, 7);

  s->m_errorText = "wait";
  len = 0;
  EXPECT_EQ(Mvx_GmGetErrorMessage(h, buf, &len), MVX_ERR_GM_MEMORY_NOT_ENOUGH);
  // A length of 0 is answered with the 4 characters of the text alone, and a length of 4 with 5,
  // which includes the terminator. Growing the buffer step by step therefore takes two refusals.
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(Mvx_GmGetErrorMessage(h, buf, &len), MVX_ERR_GM_MEMORY_NOT_ENOUGH);
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(Mvx_GmGetErrorMessage(h, buf, &len), MVX_SUCCESS);
  EXPECT_STREQ(buf, "wait");

  struct Pattern {
    std::int32_t id;
    MvxErrorCode rc;
    std::int32_t size;
    std::int32_t value;
  };
  // size is set to the bytes written, 4 for pattern 3 and 1 for the others. The numbers 0 and 6
  // lie just outside the range and must leave both outputs as they were.
  for (const Pattern& p : {Pattern{1, 0, 1, 0}, Pattern{2, 0, 1, 1}, Pattern{3, 0, 4, 1}, Pattern{4, 0, 1, 0},
                           Pattern{5, 0, 1, 0}, Pattern{0, MVX_ERR_GM_INVALID_PATTERN_ID, -1, 0},
                           Pattern{6, MVX_ERR_GM_INVALID_PATTERN_ID, -1, 0}}) {
    // Starts at 0 because most patterns write a single byte, and the comparison reads all four.
    std::int32_t value = 0, size = -1;
    EXPECT_EQ(Mvx_GmGetPattern(h, p.id, reinterpret_cast<char*>(&value), &size), p.rc) << p.id;
    EXPECT_EQ(size, p.size) << p.id;
    EXPECT_EQ(value, p.value) << p.id;
  }
  double feed = -1;
  EXPECT_EQ(Mvx_GmGetCurrentFeedRate(h, &feed), MVX_SUCCESS);
  EXPECT_EQ(feed, 0.0);
  int a = 0, b = 0;
  // Must be at least 1 for the call to answer; 0 is refused below.
  std::int32_t length = 1;
  EXPECT_EQ(Mvx_GmGetCurrentCoordinateSystem(h, &a, &b, &length), MVX_SUCCESS);
  length = 0;
  EXPECT_EQ(Mvx_GmGetCurrentCoordinateSystem(h, &a, &b, &length), MVX_ERR_INVALID_INPUT_PARAM);
}

}  // namespace
