// A blended section on the scripted device, stopped, paused and resumed at
// seeded moments of its feed (as its first block is queued, while its
// entries are fed, as its buffer is started, while it runs), and fed the
// way a fast job needs: several blocks in one turn, the profile written
// once, the buffer started again at once when it ran dry.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "api/gcode/gm_access.h"
#include "mvx/error_codes.h"
#include "mvx/gcode.h"
#include "mvx/states.h"
#include "tests/api/gcode/trace_device.h"
#include "tests/support/wait.h"

namespace {

using mvx::gcode::CGMSystem;

constexpr int kRows = 30;

std::string Job(int rows) {
  std::string t = "G90 G64 F600\n";
  for (int i = 1; i <= rows; ++i) t += "G1 X" + std::to_string(i) + " Y0\n";
  return t;
}

int SweepCases() {
  const char* v = std::getenv("MVX_SWEEP_CASES");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 60;
}

class BlendedFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    dev().fakeClock = true;
    dev().traceReads = false;
    ASSERT_EQ(Mvx_GmOpen(dev().Device(), &gm_), MVX_SUCCESS);
  }
  void TearDown() override {
    if (gm_) {
      dev().failures.clear();
      dev().forcedGroupState = -1;
      EXPECT_EQ(Mvx_GmClose(gm_), MVX_SUCCESS);
    }
  }
  gcodetest::TraceDevice& dev() { return device_.dev; }
  CGMSystem* sys() { return mvx::gcode::AsSystem(gm_); }
  bool WaitFor(std::int32_t want) {
    return gcodetest::WaitSettled(sys(), want, std::chrono::seconds(20));
  }
  std::uint32_t Error() {
    std::int32_t e = 0, d = 0;
    Mvx_GmGetError(gm_, &e, &d);
    return static_cast<std::uint32_t>(e);
  }
  void Load(const std::string& text) {
    std::int32_t row = 0;
    ASSERT_EQ(Mvx_GmLoadJobText(gm_, text.c_str(), &row), MVX_SUCCESS);
  }
  std::vector<std::string> Calls(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : dev().Trace()) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }

  // The group as the run leaves it, just before the run's end closes it.
  void KeepGroupAtClose() {
    dev().hooks.push_back({"GpClose", 1, [this] { atClose_ = dev().gp; }});
  }

  gcodetest::ScopedTraceDevice device_;
  MvxHandle gm_ = nullptr;
  gcodetest::GroupModel atClose_;
};

// The scripted device without the call that takes several rows: the feed
// adds one entry a call, and each add may take its own time.
const mvx::gcode::GMMotionApi kOneRowACallApi = [] {
  mvx::gcode::GMMotionApi t = gcodetest::kTraceApi;
  t.GpAddPathRows = nullptr;
  return t;
}();

class BlendedFeedOneRowACall : public BlendedFeed {
 protected:
  void SetUp() override {
    mvx::gcode::GMUseMotionApi(&kOneRowACallApi);
    BlendedFeed::SetUp();
  }
};

// The moments a command meets the feed: the n-th call of the key.
struct Moment {
  const char* key;
  int nth;
};

std::string Describe(const Moment& m, int reads, std::uint32_t capacity, bool busy) {
  return std::string("at call ") + std::to_string(m.nth) + " of " + m.key + ", path reads " +
         std::to_string(reads) + ", capacity " + std::to_string(capacity) + (busy ? ", group busy" : "");
}

// A stop ends the run at once: whatever the job had queued is cleared
// before anything more of it starts, a group still taking its start (busy)
// is stopped too, and the run ends ready without an error.
TEST_F(BlendedFeed, StopAtAnyMomentEndsTheRunAndStartsNothingQueued) {
  std::mt19937 rng(71);
  const Moment moments[] = {{"GpAddPath", 1}, {"GpAddPath", 2}, {"GpAddPath", kRows / 2}, {"GpAddPath", kRows},
                            {"GpMovePath", 1}, {"GpMovePath", 2}, {"GpResetPath", 1}};
  for (int n = 0; n < SweepCases(); ++n) {
    const Moment m = moments[rng() % std::size(moments)];
    const int reads = static_cast<int>(rng() % 4);
    const std::uint32_t capacity = rng() % 2 ? 1000u : 8u;
    const bool busy = m.key == std::string("GpMovePath") && rng() % 2;
    SCOPED_TRACE(Describe(m, reads, capacity, busy));
    dev().ClearTrace();
    dev().hooks.clear();
    dev().pathReads = reads;
    dev().pathCapacity = capacity;
    dev().forcedGroupState = -1;
    Load(Job(kRows));
    std::size_t posted = 0;
    bool fired = false;
    dev().hooks.push_back({m.key, m.nth, [&] {
                             // The card has not taken the path's start yet.
                             if (busy) dev().forcedGroupState = MVX_GP_STATE_BUSY;
                             posted = dev().Trace().size();
                             fired = Mvx_GmCommand(gm_, "ST") == MVX_SUCCESS;
                           }});
    dev().hooks.push_back({"GpStopEmg", 1, [&] { dev().forcedGroupState = -1; }});
    KeepGroupAtClose();
    ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
    ASSERT_TRUE(WaitFor(MVX_GMS_READY));
    EXPECT_EQ(Error(), 0u);
    const std::vector<std::string> t = dev().Trace();
    if (!fired) continue;  // the run ended before the moment came
    // The first of the stop's own calls, then nothing started.
    std::size_t stop = t.size();
    for (std::size_t i = posted; i < t.size() && stop == t.size(); ++i) {
      if (t[i] == "GpResetPath" || t[i] == "GpStopEmg" || t[i] == "GpClose") stop = i;
    }
    ASSERT_LT(stop, t.size());
    for (std::size_t i = stop; i < t.size(); ++i) {
      EXPECT_NE(t[i], "GpMovePath") << "started after the stop, trace line " << i;
      EXPECT_EQ(t[i].rfind("GpAddPath", 0), std::string::npos) << "fed after the stop, trace line " << i;
    }
    EXPECT_EQ(t.back(), "GpClose");
    // What was started and not run is cleared or stopped; nothing waits.
    EXPECT_NE(atClose_.state, MVX_GP_STATE_PATH);
    EXPECT_EQ(atClose_.started, atClose_.executed);
    EXPECT_EQ(atClose_.entries.size(), atClose_.started);
    if (busy) {
      EXPECT_NE(std::find(t.begin() + static_cast<long>(posted), t.end(), "GpStopEmg"), t.end());
    }
  }
}

// A pause holds the section where it is (the buffer is not started while
// paused), a resume goes on with it, and the run ends on the last row's
// point with every entry run; a stop while paused ends it.
TEST_F(BlendedFeed, PauseThenResumeOrStopAtAnyMomentEndsWhereItShould) {
  std::mt19937 rng(7171);
  const Moment moments[] = {{"GpAddPath", 1}, {"GpAddPath", 3}, {"GpAddPath", kRows / 2}, {"GpAddPath", kRows},
                            {"GpMovePath", 1}, {"GpMovePath", 2}};
  for (int n = 0; n < SweepCases(); ++n) {
    const Moment m = moments[rng() % std::size(moments)];
    const int reads = 1 + static_cast<int>(rng() % 3);
    const std::uint32_t capacity = rng() % 2 ? 1000u : 8u;
    const bool thenStop = rng() % 3 == 0;
    SCOPED_TRACE(Describe(m, reads, capacity, false) + (thenStop ? ", then ST" : ", then RE"));
    dev().ClearTrace();
    dev().hooks.clear();
    dev().pathReads = reads;
    dev().pathCapacity = capacity;
    Load(Job(kRows));
    // Set on the job thread, read here while the job runs.
    std::atomic<bool> fired{false};
    dev().hooks.push_back({m.key, m.nth, [&] { fired = Mvx_GmCommand(gm_, "PS") == MVX_SUCCESS; }});
    KeepGroupAtClose();
    ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
    // Paused at the moment, or ended before it came (the group closed).
    auto ended = [&] {
      const std::vector<std::string> t = dev().Trace();
      return std::find(t.begin(), t.end(), "GpClose") != t.end() && sys()->m_state.load() == MVX_GMS_READY;
    };
    ASSERT_TRUE(mvxtest::WaitUntil([&] { return (fired && sys()->m_state.load() == MVX_GMS_PAUSED) || ended(); },
                                   std::chrono::seconds(20)));
    if (fired && !ended()) {
      ASSERT_TRUE(WaitFor(MVX_GMS_PAUSED));
      // Paused: the path does not advance, however often it is read.
      std::uint64_t executed = 0;
      for (int i = 0; i < 20; ++i) {
        std::uint32_t k = 0, c = 0, w = 0, f = 0;
        gcodetest::fake::GetPathStatus(&dev().group, &k, &c, &w, &f);
        if (i == 0) executed = k;
        EXPECT_EQ(k, executed);
      }
      ASSERT_EQ(Mvx_GmCommand(gm_, thenStop ? "ST" : "RE"), MVX_SUCCESS);
    }
    ASSERT_TRUE(WaitFor(MVX_GMS_READY));
    EXPECT_EQ(Error(), 0u);
    if (!thenStop || !fired) {
      EXPECT_EQ(dev().pos[0], static_cast<double>(kRows));
      EXPECT_EQ(atClose_.executed, static_cast<std::uint64_t>(kRows));
    } else {
      EXPECT_EQ(atClose_.started, atClose_.executed);
      EXPECT_EQ(atClose_.entries.size(), atClose_.started);
    }
  }
}

// A resume the card refuses, after a pause that held the section. Where
// the group still reads paused the run cannot go on: the card's code is
// the command's error, the job reads running (a command's failing call
// does not change its state) and the path stays where the pause held it,
// until a pause and a resume that the card takes go on to the end, or a
// stop ends the run. Where nothing is paused any more (the pause never
// took and the path runs on, or the path ended while paused at its end)
// the refusal is harmless: the run goes on to its end without an error.
TEST_F(BlendedFeed, ARefusedResumeIsTheCommandsErrorOnlyWhileTheGroupStaysPaused) {
  // kRanOn: the group already reads running when the resume comes; kRunsOn:
  // it reads paused and the card then finds nothing paused.
  enum class Card { kStaysPaused, kRanOn, kRunsOn, kEnded };
  struct Case {
    const char* name;
    Card card;
    MvxErrorCode refusal;
    const char* then;  // the commands after the refusal: "PS" and "RE", or "ST"
  };
  const Case cases[] = {
      {"still paused, then PS and RE", Card::kStaysPaused, MVX_ERR_GP_INVALID_STATE, "RE"},
      {"still paused, then ST", Card::kStaysPaused, MVX_ERR_GP_INVALID_STATE, "ST"},
      {"still paused, another code", Card::kStaysPaused, MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL, "RE"},
      {"the pause never took, read running", Card::kRanOn, MVX_ERR_GP_INVALID_STATE, nullptr},
      {"the pause never took, read paused", Card::kRunsOn, MVX_ERR_GP_INVALID_STATE, nullptr},
      {"the path ended while paused at its end", Card::kEnded, MVX_ERR_GP_INVALID_STATE, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    dev().ClearTrace();
    dev().hooks.clear();
    dev().failures.clear();
    dev().pathReads = 3;
    dev().pathCapacity = 1000;
    Load(Job(kRows));
    dev().hooks.push_back({"GpMovePath", 1, [this] { (void)Mvx_GmCommand(gm_, "PS"); }});
    KeepGroupAtClose();
    ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
    ASSERT_TRUE(WaitFor(MVX_GMS_PAUSED));
    std::uint64_t held = 0;
    {
      std::lock_guard<std::mutex> lock(dev().mu);
      ASSERT_TRUE(dev().gp.paused);
      held = dev().gp.executed;
      if (k.card == Card::kRanOn) dev().gp.paused = false;
    }
    {
      // The job thread reads the answers under the device's lock.
      std::lock_guard<std::mutex> lock(dev().mu);
      dev().failures["GpResumeMotion"] = k.refusal;
    }
    dev().hooks.push_back({"GpResumeMotion", 1, [this, &k] {
                             std::lock_guard<std::mutex> lock(dev().mu);
                             gcodetest::GroupModel& g = dev().gp;
                             if (k.card == Card::kStaysPaused || k.card == Card::kRanOn) return;
                             g.paused = false;
                             if (k.card == Card::kRunsOn) return;
                             while (g.executed < g.started) dev().ExecuteEntry(g);
                             g.state = MVX_GP_STATE_READY;
                           }});
    ASSERT_EQ(Mvx_GmCommand(gm_, "RE"), MVX_SUCCESS);
    if (k.card != Card::kStaysPaused) {
      ASSERT_TRUE(WaitFor(MVX_GMS_READY));
      EXPECT_EQ(Error(), 0u);
      EXPECT_EQ(atClose_.executed, static_cast<std::uint64_t>(kRows));
      EXPECT_EQ(dev().pos[0], static_cast<double>(kRows));
      continue;
    }
    ASSERT_TRUE(WaitFor(MVX_GMS_RUNNING));
    // Many turns later the run still waits on the paused path.
    const std::uint32_t turn = sys()->m_turns.load();
    ASSERT_TRUE(mvxtest::WaitUntil([&] { return sys()->m_turns.load() - turn >= 50; }, std::chrono::seconds(20)));
    EXPECT_EQ(sys()->m_state.load(), MVX_GMS_RUNNING);
    EXPECT_EQ(Error(), static_cast<std::uint32_t>(k.refusal));
    {
      std::lock_guard<std::mutex> lock(dev().mu);
      EXPECT_TRUE(dev().gp.paused);
      EXPECT_EQ(dev().gp.executed, held);
    }
    EXPECT_TRUE(Calls("GpClose").empty());
    {
      std::lock_guard<std::mutex> lock(dev().mu);
      dev().failures.clear();
    }
    if (std::string(k.then) == "RE") {
      ASSERT_EQ(Mvx_GmCommand(gm_, "PS"), MVX_SUCCESS);
      ASSERT_TRUE(WaitFor(MVX_GMS_PAUSED));
    }
    ASSERT_EQ(Mvx_GmCommand(gm_, k.then), MVX_SUCCESS);
    ASSERT_TRUE(WaitFor(MVX_GMS_READY));
    EXPECT_EQ(Error(), 0u);
    if (std::string(k.then) == "RE") {
      EXPECT_EQ(atClose_.executed, static_cast<std::uint64_t>(kRows));
      EXPECT_EQ(dev().pos[0], static_cast<double>(kRows));
    } else {
      EXPECT_FALSE(atClose_.paused);
      EXPECT_EQ(atClose_.started, atClose_.executed);
    }
  }
}

// A section that only feeds takes many blocks in one turn: far fewer loop
// turns than blocks, each block added once, in order, and the profile of
// the section written once (its words do not change).
TEST_F(BlendedFeed, ASectionThatOnlyFeedsTakesManyBlocksATurnAndWritesItsProfileOnce) {
  constexpr int rows = 400;
  dev().pathCapacity = 100000;
  Load(Job(rows));
  // The turns from the section's first add to its last, counted on the job
  // thread: the idle loop's turns before and after the run are not the
  // feed's.
  std::atomic<std::uint32_t> firstAdd{0}, lastAdd{0};
  dev().hooks.push_back({"GpAddPath", 1, [&] { firstAdd = sys()->m_turns.load(); }});
  dev().hooks.push_back({"GpAddPath", rows, [&] { lastAdd = sys()->m_turns.load(); }});
  ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
  ASSERT_TRUE(WaitFor(MVX_GMS_READY));
  EXPECT_EQ(Error(), 0u);
  const std::vector<std::string> adds = Calls("GpAddPath");
  ASSERT_EQ(adds.size(), static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) EXPECT_EQ(adds[i], "GpAddPath 1 0 10 0 (" + std::to_string(i + 1) + ",0)");
  EXPECT_LT(lastAdd.load() - firstAdd.load(), static_cast<std::uint32_t>(rows / 4));
  EXPECT_EQ(Calls("SetProperty gp 702").size(), 1u);
  EXPECT_EQ(Calls("SetProperty gp 705").size(), 1u);
  EXPECT_EQ(dev().pos[0], static_cast<double>(rows));
}

// On a device that takes one row a call: the buffer starts once its first
// entry has waited kGMFirstStartMs (the
// rest of the section still to be fed), or once 200 entries wait when the
// feed is faster than that, and a buffer that ran dry is started again at
// once with the entries added since, not only when 200 wait again: the
// path runs every entry in order.
struct FirstStartCase {
  const char* name;
  std::uint32_t msPerAdd;  // the fake clock's advance in each add
  long addsBefore;         // entries added before the first start
};

TEST_F(BlendedFeedOneRowACall, TheBufferStartsSoonAfterItsFirstEntryOrAt200AndAgainAtOnceWhenItRanDry) {
  constexpr int rows = 260;
  const FirstStartCase cases[] = {
      // Adds of a millisecond each: the first entry has waited long
      // enough when the sixth is added.
      {"adds of 1 ms", 1, 1 + static_cast<long>(mvx::gcode::kGMFirstStartMs)},
      // Adds that take no time: 200 entries come first.
      {"adds of no time", 0, 200},
  };
  for (const FirstStartCase& k : cases) {
    SCOPED_TRACE(k.name);
    dev().ClearTrace();
    dev().hooks.clear();
    dev().pathCapacity = 100000;
    // A path that runs what it was given at once; with adds that take a
    // millisecond the feed's turns end while the section is still fed.
    dev().pathReads = 0;
    Load(Job(rows));
    for (int n = 1; n <= rows; ++n) {
      dev().hooks.push_back({"GpAddPath", n, [this, &k] { dev().now += k.msPerAdd; }});
    }
    KeepGroupAtClose();
    ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
    ASSERT_TRUE(WaitFor(MVX_GMS_READY));
    EXPECT_EQ(Error(), 0u);
    const std::vector<std::string> t = dev().Trace();
    const auto firstStart = std::find(t.begin(), t.end(), "GpMovePath");
    ASSERT_NE(firstStart, t.end());
    const long addsBefore = std::count_if(t.begin(), firstStart, [](const std::string& l) {
      return l.rfind("GpAddPath", 0) == 0;
    });
    EXPECT_EQ(addsBefore, k.addsBefore);
    const auto lastAdd = std::find(t.rbegin(), t.rend(), "GpAddPath 1 0 10 0 (" + std::to_string(rows) + ",0)");
    ASSERT_NE(lastAdd, t.rend());
    if (k.msPerAdd > 0) {
      // The feed's turns end while the section is still fed: the buffer
      // that ran dry is started again before the section's last block.
      EXPECT_NE(std::find(firstStart + 1, lastAdd.base(), "GpMovePath"), lastAdd.base());
    }
    EXPECT_EQ(atClose_.executed, static_cast<std::uint64_t>(rows));
    EXPECT_EQ(dev().pos[0], static_cast<double>(rows));
  }
}

// A block that fails inside a section stops the group whatever it is
// doing: moving, running the path, paused inside it or busy taking its
// start; a group that stands is left alone. The error and its row are the
// failing block's.
TEST_F(BlendedFeed, AFailingBlockStopsTheGroupAlsoWhenItIsPausedOrBusy) {
  struct Case {
    int state;
    bool stopped;
  };
  const Case cases[] = {{MVX_GP_STATE_MOTION, true}, {MVX_GP_STATE_PATH, true}, {MVX_GP_STATE_PAUSED, true},
                        {MVX_GP_STATE_BUSY, true}, {MVX_GP_STATE_READY, false}};
  constexpr int failing = 11;
  for (const Case& k : cases) {
    SCOPED_TRACE("group state " + std::to_string(k.state));
    dev().ClearTrace();
    dev().hooks.clear();
    dev().failures.clear();
    dev().forcedGroupState = -1;
    dev().pathCapacity = 1000;
    Load(Job(kRows));
    dev().hooks.push_back({"GpAddPath", failing - 1, [&] {
                             dev().forcedGroupState = k.state;
                             dev().failures["GpAddPath"] = MVX_ERR_INVALID_INPUT_PARAM;
                           }});
    ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
    ASSERT_TRUE(WaitFor(MVX_GMS_ERROR));
    EXPECT_EQ(Error(), static_cast<std::uint32_t>(MVX_ERR_INVALID_INPUT_PARAM));
    const std::vector<std::string> t = dev().Trace();
    const auto failed = std::find(t.begin(), t.end(), "GpAddPath 1 0 10 0 (" + std::to_string(failing) + ",0)");
    ASSERT_NE(failed, t.end());
    EXPECT_EQ(std::find(failed, t.end(), "GpStopDec") != t.end(), k.stopped);
    dev().failures.clear();
    dev().forcedGroupState = -1;
    ASSERT_EQ(Mvx_GmCommand(gm_, "RS"), MVX_SUCCESS);
    ASSERT_TRUE(WaitFor(MVX_GMS_READY));
  }
}

// The rows of the blocks fed in a turn reach the card in few calls, each of
// at most a batch, and in the order one add per block would have sent them:
// a profile change goes to the group after the rows before it and before
// the rows after it, and every row runs.
TEST_F(BlendedFeed, TheRowsOfATurnGoInFewCallsAndAProfileChangeWaitsForTheRowsBeforeIt) {
  constexpr int rows = 700, changeAt = 333;
  dev().pathCapacity = 100000;
  std::string job = "G90 G64 F600\n";
  for (int i = 1; i <= rows; ++i) {
    job += "G1 X" + std::to_string(i) + " Y0" + (i == changeAt ? " F1200" : "") + "\n";
  }
  Load(job);
  ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
  ASSERT_TRUE(WaitFor(MVX_GMS_READY));
  EXPECT_EQ(Error(), 0u);
  const std::vector<std::uint32_t> calls = dev().rowCalls;
  std::uint32_t sum = 0, most = 0;
  for (std::uint32_t n : calls) {
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, mvx::gcode::kGMHeldRowsMax);
    sum += n;
    most = std::max(most, n);
  }
  EXPECT_EQ(sum, static_cast<std::uint32_t>(rows));
  EXPECT_LT(calls.size(), static_cast<std::size_t>(rows / 20));
  EXPECT_GT(most, 100u);
  const std::vector<std::string> t = dev().Trace();
  auto at = [&](const std::string& line) { return std::find(t.begin(), t.end(), line) - t.begin(); };
  const auto change = at("SetProperty gp 702 20");
  ASSERT_LT(change, static_cast<long>(t.size()));
  EXPECT_LT(at("GpAddPath 1 0 10 0 (" + std::to_string(changeAt - 1) + ",0)"), change);
  EXPECT_GT(at("GpAddPath 1 0 20 0 (" + std::to_string(changeAt) + ",0)"), change);
  const std::vector<std::string> adds = Calls("GpAddPath");
  ASSERT_EQ(adds.size(), static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    EXPECT_EQ(adds[i], "GpAddPath 1 0 " + std::string(i + 1 < changeAt ? "10" : "20") + " 0 (" + std::to_string(i + 1) +
                           ",0)");
  }
  EXPECT_EQ(dev().pos[0], static_cast<double>(rows));
}

// A row that fails in a call of several is its block's error, at its
// block's row, whether it is the first, a middle or the last row of the
// call, or the first of the next: the rows before it are sent, none after
// it, and the run ends in error with nothing started after it.
TEST_F(BlendedFeed, AFailingRowOfACallIsItsBlocksErrorAndNothingAfterItIsSent) {
  constexpr int rows = 500;
  dev().pathCapacity = 100000;
  dev().pathReads = 1;
  Load(Job(rows));
  ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
  ASSERT_TRUE(WaitFor(MVX_GMS_READY));
  // The first row goes alone (the group's low feed is written after it);
  // the calls after it hold many.
  ASSERT_GE(dev().rowCalls.size(), 3u);
  const int before = static_cast<int>(dev().rowCalls[0]);
  const int call = static_cast<int>(dev().rowCalls[1]);
  ASSERT_GE(call, 3);
  struct Case {
    const char* name;
    int failing;
  };
  const Case cases[] = {{"the job's first row", 1},
                        {"the first row of a call", before + 1},
                        {"a middle row of a call", before + call / 2},
                        {"the last row of a call", before + call},
                        {"the first row of the next call", before + call + 1},
                        {"the job's last row", rows}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + ", row " + std::to_string(k.failing));
    dev().ClearTrace();
    dev().hooks.clear();
    dev().failures.clear();
    Load(Job(rows));
    auto fail = [this] { dev().failures["GpAddPath"] = MVX_ERR_INVALID_GROUP_COMMAND; };
    if (k.failing == 1) {
      fail();
    } else {
      dev().hooks.push_back({"GpAddPath", k.failing - 1, fail});
    }
    ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
    ASSERT_TRUE(WaitFor(MVX_GMS_ERROR));
    EXPECT_EQ(Error(), static_cast<std::uint32_t>(MVX_ERR_INVALID_GROUP_COMMAND));
    std::int32_t errorRow = -1;
    ASSERT_EQ(Mvx_GmGetErrorRow(gm_, &errorRow), MVX_SUCCESS);
    EXPECT_EQ(errorRow, k.failing);
    const std::vector<std::string> adds = Calls("GpAddPath");
    ASSERT_EQ(adds.size(), static_cast<std::size_t>(k.failing));
    EXPECT_EQ(adds.back(), "GpAddPath 1 0 10 0 (" + std::to_string(k.failing) + ",0)");
    // Nothing is started after it, and nothing runs on.
    const std::vector<std::string> t = dev().Trace();
    const auto failed = std::find(t.begin(), t.end(), adds.back());
    EXPECT_EQ(std::find(failed, t.end(), "GpMovePath"), t.end());
    EXPECT_NE(dev().gp.state, MVX_GP_STATE_PATH);
    dev().failures.clear();
    ASSERT_EQ(Mvx_GmCommand(gm_, "RS"), MVX_SUCCESS);
    ASSERT_TRUE(WaitFor(MVX_GMS_READY));
  }
}

// A break point inside a section: the rows before it reach the card and
// run before the run pauses, none of its row or after it is sent, and a
// resume goes on to the job's end.
TEST_F(BlendedFeed, ABreakPointInsideASectionRunsTheRowsBeforeItThenPauses) {
  constexpr int rows = 400, breakAt = 250;
  dev().pathCapacity = 100000;
  dev().pathReads = 1;
  Load(Job(rows));
  ASSERT_EQ(Mvx_GmAddBreakPoint(gm_, breakAt), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GmCommand(gm_, "XQ"), MVX_SUCCESS);
  ASSERT_TRUE(mvxtest::WaitUntil([&] { return sys()->m_state.load() == MVX_GMS_PAUSED; }, std::chrono::seconds(20)));
  {
    const std::vector<std::string> adds = Calls("GpAddPath");
    ASSERT_EQ(adds.size(), static_cast<std::size_t>(breakAt - 1));
    EXPECT_EQ(adds.back(), "GpAddPath 1 0 10 0 (" + std::to_string(breakAt - 1) + ",0)");
    std::int32_t row = -1;
    ASSERT_EQ(Mvx_GmGetCurrentRow(gm_, &row), MVX_SUCCESS);
    EXPECT_EQ(row, breakAt - 1);
  }
  ASSERT_EQ(Mvx_GmCommand(gm_, "RE"), MVX_SUCCESS);
  ASSERT_TRUE(mvxtest::WaitUntil([&] { return sys()->m_state.load() == MVX_GMS_READY; }, std::chrono::seconds(20)));
  EXPECT_EQ(Error(), 0u);
  EXPECT_EQ(Calls("GpAddPath").size(), static_cast<std::size_t>(rows));
  EXPECT_EQ(dev().pos[0], static_cast<double>(rows));
}

}  // namespace
