// A load and an "XQ" posted from another thread at every step the job thread
// takes while a job ends, or while it carries out a command taken in the
// ready state: a run answered 0 runs, one that cannot run is refused in its
// answer. The scripted device counts the job thread's calls and sleeps as
// steps, and at the chosen step holds the thread while the other one posts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api/gcode/gm_access.h"
#include "mvx/error_codes.h"
#include "mvx/gcode.h"
#include "tests/api/gcode/trace_device.h"
#include "tests/support/wait.h"

namespace {

using mvx::gcode::CGMSystem;

// The job the poster loads: it moves Z alone, which no prelude does.
constexpr char kNextJob[] = "G90 G0 Z7\n";
constexpr char kNextMove[] = "AxMoveAbs 2 7";
// How long the held step waits for the poster to finish. A poster that the
// system keeps waiting (on its ready lock) finishes after the step goes on.
constexpr auto kPosterWait = std::chrono::milliseconds(300);

// What runs before the post: a job loaded, then a command posted while
// ready. `again` is a trace line that the job's run makes again when the
// poster's "XQ" runs it (the poster's load refused).
struct Prelude {
  const char* name;
  const char* job;
  const char* command;
  const char* again;
};

struct Outcome {
  MvxErrorCode load = 0, run = 0;
  std::size_t at = 0;  // the trace's length at the step
};

class GcodeRunPostedAtAStep : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ticks advance only with the job thread's sleeps: the steps of a
    // prelude are the same in every trial.
    dev().fakeClock = true;
    dev().fakeSleepUs = 0;
    // A move stays busy for a few state reads: a block's wait takes turns.
    dev().moveReads = 3;
    dev().groupMoveReads = 3;
    dev().pathReads = 2;
  }
  gcodetest::TraceDevice& dev() { return device_.dev; }

  // Opens a fresh system on a fresh model with `p.job` loaded, posts
  // `p.command` while the job thread is held in a sleep, and counts the
  // thread's steps from there; `onStep` runs at each.
  MvxHandle Start(const Prelude& p, std::function<void(CGMSystem*, std::uint64_t)> onStep) {
    {
      std::lock_guard<std::mutex> lock(dev().mu);
      std::fill(std::begin(dev().pos), std::end(dev().pos), 0.0);
      std::fill(std::begin(dev().busy), std::end(dev().busy), 0);
      dev().gp = gcodetest::GroupModel();
      dev().onStep = nullptr;
    }
    MvxHandle gm = nullptr;
    EXPECT_EQ(Mvx_GmOpen(dev().Device(), &gm), MVX_SUCCESS);
    gm_ = gm;
    if (!gm) return nullptr;
    CGMSystem* s = mvx::gcode::AsSystem(gm);
    std::int32_t errRow = 0;
    EXPECT_EQ(Mvx_GmLoadJobText(gm, p.job, &errRow), MVX_SUCCESS);
    dev().HoldSleep(true);
    EXPECT_TRUE(mvxtest::WaitUntil([&] { return dev().sleepsHeld.load() > 0; }, std::chrono::seconds(30)));
    dev().ClearTrace();
    {
      std::lock_guard<std::mutex> lock(dev().mu);
      dev().steps = 0;
      dev().onStep = [s, onStep](std::uint64_t n) { onStep(s, n); };
    }
    EXPECT_EQ(Mvx_GmCommand(gm, p.command), MVX_SUCCESS);
    dev().HoldSleep(false);
    return gm;
  }

  void Finish(MvxHandle gm) {
    {
      std::lock_guard<std::mutex> lock(dev().mu);
      dev().onStep = nullptr;
    }
    EXPECT_EQ(Mvx_GmClose(gm), MVX_SUCCESS);
  }

  // The step at which the prelude has ended: the state has left ready and
  // stands ready again, as the job thread also reports it.
  std::uint64_t StepsOf(const Prelude& p) {
    std::atomic<bool> left{false};
    std::atomic<std::uint64_t> readyAt{0};
    MvxHandle gm = Start(p, [&](CGMSystem* s, std::uint64_t n) {
      if (s->m_state.load() != MVX_GMS_READY) left = true;
      if (left && readyAt == 0 && s->m_state.load() == MVX_GMS_READY && s->m_reportedState.load() == MVX_GMS_READY) {
        readyAt = n;
      }
    });
    if (!gm) return 0;
    EXPECT_TRUE(mvxtest::WaitUntil([&] { return readyAt.load() != 0; }, std::chrono::seconds(30))) << p.name;
    Finish(gm);
    return readyAt.load();
  }

  // One trial: at step n of the prelude another thread loads kNextJob and
  // posts "XQ"; answers what the two calls answered.
  Outcome Trial(const Prelude& p, std::uint64_t n) {
    Outcome o;
    std::thread poster;
    std::atomic<bool> posted{false}, started{false};
    MvxHandle gm = Start(p, [&](CGMSystem* s, std::uint64_t step) {
      if (step != n) return;
      o.at = dev().Trace().size();
      (void)s;
      const MvxHandle h = gm_;
      poster = std::thread([&, h] {
        std::int32_t errRow = 0;
        o.load = Mvx_GmLoadJobText(h, kNextJob, &errRow);
        o.run = Mvx_GmCommand(h, "XQ");
        posted = true;
      });
      started = true;
      (void)mvxtest::WaitUntil([&] { return posted.load(); }, kPosterWait);
    });
    if (!gm) return o;
    EXPECT_TRUE(mvxtest::WaitUntil([&] { return started.load(); }, std::chrono::seconds(30))) << p.name << " " << n;
    if (poster.joinable()) poster.join();
    EXPECT_TRUE(gcodetest::WaitSettled(mvx::gcode::AsSystem(gm), MVX_GMS_READY, std::chrono::seconds(30)))
        << p.name << " step " << n;
    Finish(gm);
    gm_ = nullptr;
    return o;
  }

  static bool Has(const std::vector<std::string>& trace, std::size_t from, const char* line) {
    return std::find(trace.begin() + static_cast<std::ptrdiff_t>(std::min(from, trace.size())), trace.end(),
                     std::string(line)) != trace.end();
  }

  void SweepSteps(const Prelude& p) {
    SCOPED_TRACE(p.name);
    const std::uint64_t steps = StepsOf(p);
    ASSERT_GT(steps, 0u);
    int ran = 0, refused = 0;
    // Every step of the prelude, and the first turns after it has ended.
    for (std::uint64_t n = 1; n <= steps + 3; ++n) {
      const Outcome o = Trial(p, n);
      if (HasFailure()) return;
      const std::vector<std::string> trace = dev().Trace();
      if (o.load != MVX_SUCCESS) {
        EXPECT_EQ(o.load, MVX_ERR_GM_SYSTEM_NOT_READY) << "step " << n;
      }
      if (o.run != MVX_SUCCESS) {
        EXPECT_EQ(o.run, MVX_ERR_GM_SYSTEM_NOT_READY) << "step " << n;
        EXPECT_FALSE(Has(trace, o.at, kNextMove)) << "step " << n;
        ++refused;
        continue;
      }
      // Answered 0: the run ran, of the job loaded when it was posted.
      ++ran;
      const char* mark = o.load == MVX_SUCCESS ? kNextMove : p.again;
      EXPECT_TRUE(Has(trace, o.at, mark)) << "step " << n << " of " << steps << ": the run answered 0 (load "
                                          << std::hex << o.load << ") did not run";
    }
    // The sweep reached both sides: steps where the state read ready and
    // the run ran, and steps of the prelude where it was refused.
    EXPECT_GT(ran, 0);
    EXPECT_GT(refused, 0);
  }

  gcodetest::ScopedTraceDevice device_;
  MvxHandle gm_ = nullptr;
};

// A job's end, direct and blended (the program of a G28 at the end of a
// G64 section): the end's waits, its stops of axes and the group's close,
// the write of the ready state and the turns after it.
TEST_F(GcodeRunPostedAtAStep, ARunPostedAsAJobEndsRunsOrIsRefused) {
  const Prelude preludes[] = {
      {"direct", "G90 G0 X1 Y2\n", "XQ", "AxMoveAbs 0 1"},
      {"blended", "G90 G64 F1200\nG1 X1 Y2\nG1 X3\nG28 X3 Y0\n", "XQ", "GpAddAxis 0"},
      {"m30", "G90 G0 X1\nM30\n", "XQ", "AxMoveAbs 0 1"},
  };
  for (const Prelude& p : preludes) SweepSteps(p);
}

// A command that the job thread takes while ready and that leaves ready
// (a reset, an MDI line): a run posted while it is carried out is refused,
// or it runs once the command is done; it is never taken while the
// command's own run goes on and then dropped.
TEST_F(GcodeRunPostedAtAStep, ARunPostedWhileACommandTakenWhileReadyIsCarriedOutRunsOrIsRefused) {
  const Prelude preludes[] = {
      {"reset", "G90 G0 X1\n", "RS", "AxMoveAbs 0 1"},
      {"mdi", "G90 G0 X1\n", "G0 Y3", "AxMoveAbs 0 1"},
  };
  for (const Prelude& p : preludes) SweepSteps(p);
}

}  // namespace

// "ST" while another command still fills the slot (a run just posted, a
// change of velocity during the run): the stop is carried out right after
// that command, and the job moves no further. The thread is held in a sleep
// while both are posted.
TEST(GcodeStopOnAFullSlot, IsCarriedOutAfterTheCommandInTheSlot) {
  struct Case {
    const char* name;
    bool running;       // the job runs (waiting in its first move) when the two are posted
    const char* first;  // the command that fills the slot
  };
  const Case cases[] = {
      {"run, then stop", false, "XQ"},
      {"change of velocity, then stop", true, "CV600"},
      {"pause, then stop", true, "PS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gcodetest::ScopedTraceDevice device;
    gcodetest::TraceDevice& d = device.dev;
    d.fakeClock = true;
    d.fakeSleepUs = 0;
    d.moveReads = 40;  // the first move lasts several turns
    MvxHandle gm = nullptr;
    ASSERT_EQ(Mvx_GmOpen(d.Device(), &gm), MVX_SUCCESS);
    CGMSystem* s = mvx::gcode::AsSystem(gm);
    std::int32_t errRow = 0;
    EXPECT_EQ(Mvx_GmLoadJobText(gm, "G90 G0 X5\nG0 X6\n", &errRow), MVX_SUCCESS);
    if (c.running) {
      // Held at the first sleep after the first move is issued.
      d.hooks.push_back({"AxMoveAbs 0", 1, [&d] { d.HoldSleep(true); }});
      EXPECT_EQ(Mvx_GmCommand(gm, "XQ"), MVX_SUCCESS);
    } else {
      d.HoldSleep(true);
    }
    EXPECT_TRUE(mvxtest::WaitUntil([&] { return d.sleepsHeld.load() > 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(s->m_state.load(), c.running ? MVX_GMS_RUNNING : MVX_GMS_READY);
    EXPECT_EQ(Mvx_GmCommand(gm, c.first), MVX_SUCCESS);
    EXPECT_EQ(Mvx_GmCommand(gm, "ST"), MVX_SUCCESS);
    d.HoldSleep(false);
    EXPECT_TRUE(gcodetest::WaitSettled(s, MVX_GMS_READY, std::chrono::seconds(30)));
    const std::vector<std::string> t = d.Trace();
    EXPECT_EQ(std::find(t.begin(), t.end(), "AxMoveAbs 0 6"), t.end()) << "the job went on after the stop";
    EXPECT_EQ(std::count(t.begin(), t.end(), "AxMoveAbs 0 5"), c.running ? 1 : 0);
    EXPECT_EQ(Mvx_GmClose(gm), MVX_SUCCESS);
  }
}
