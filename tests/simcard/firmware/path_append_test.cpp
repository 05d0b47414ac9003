// Entries appended to a running look-ahead path, as a feeding host appends
// them: at every cycle of the run, its final braking included, the
// appended entries run and the path ends on the sum of every entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "path_card.h"
#include "simcard/protocol/fw_params.h"

namespace grouptest {
namespace {

constexpr std::uint32_t kOk = MVX_SUCCESS;

struct AppendCase {
  const char* name;
  Profile p;
  std::vector<std::int32_t> line;  // every entry's line
  int queued = 0;                  // entries before the start
  int appended = 0;                // entries appended at the chosen cycle
};

void PrintTo(const AppendCase& k, std::ostream* os) { *os << k.name; }

class PathAppend : public ::testing::TestWithParam<AppendCase> {};

// A card whose group 0 runs look-ahead paths of the case's lines.
class AppendCard : public PathCard {
 public:
  explicit AppendCard(const AppendCase& k) : k_(k) {
    Form(0, {0, 1});
    EXPECT_EQ(SetParam(FWP_GP_SF_ENABLE, 0, 1), kOk);
    sp_ = MoveCmd(0, 1, k.p);
    sp_.speed.decel_distance = 0;
  }
  void QueueLines(int n) {
    for (int i = 0; i < n; ++i) Queue(0, Seg(k_.line), sp_);
  }
  // Ticks until the group stands (bounded); answers the cycles run.
  int RunToRest() {
    int n = 0;
    for (; n < 100000 && Moving(0); ++n) Tick();
    return n;
  }

 private:
  const AppendCase& k_;
  AxisCommandRecord sp_{};
};

// The cycles a run of the case's first entries takes, none appended.
int PlainRunCycles(const AppendCase& k) {
  AppendCard c(k);
  c.QueueLines(k.queued);
  EXPECT_EQ(c.Move(0), kOk);
  return c.RunToRest();
}

TEST_P(PathAppend, EntriesAppendedAtAnyCycleOfTheRunRunAndThePathEndsOnTheirSum) {
  const AppendCase& k = GetParam();
  const int cycles = PlainRunCycles(k);
  ASSERT_GT(cycles, 0);
  const int total = k.queued + k.appended;
  int braking_cases = 0;
  for (int at = 0; at <= cycles; ++at) {
    AppendCard c(k);
    c.QueueLines(k.queued);
    ASSERT_EQ(c.Move(0), kOk);
    c.Tick(at);
    const bool moving = c.Moving(0);
    if ((c.Record(0).flags & GPF_STOP_PLANNED) != 0) ++braking_cases;
    c.QueueLines(k.appended);
    c.RunToRest();
    ASSERT_FALSE(c.Moving(0)) << "appended at cycle " << at << ": the run did not end";
    if (moving) {
      // Appended while the path ran: the run takes them.
      EXPECT_EQ(c.GroupStatus(0).queued_segments, 0u) << "appended at cycle " << at;
    }
    // Whatever the run left waiting runs at the next start.
    if (c.GroupStatus(0).queued_segments != 0) {
      ASSERT_EQ(c.Move(0), kOk) << "appended at cycle " << at;
      c.RunToRest();
    }
    EXPECT_EQ(c.Position(0), total * k.line[0]) << "appended at cycle " << at;
    EXPECT_EQ(c.Position(1), total * k.line[1]) << "appended at cycle " << at;
    EXPECT_EQ(c.GroupState(0), GP_PUB_READY) << "appended at cycle " << at;
  }
  // The sweep met the final braking.
  EXPECT_GT(braking_cases, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Appends, PathAppend,
    ::testing::Values(
        // Rows of 0.25 mm at F6000 and 2,000 mm/s² on 1000 pulses per mm.
        // A run started with the first entry alone, the ring fresh: the
        // next entries go behind the one running in the ring's first slot.
        AppendCase{"FirstEntryAloneOneAppended", {2000, 100000, 2000000, 2000000}, {250, 0}, 1, 1},
        AppendCase{"FirstEntryAloneThreeAppended", {0, 100000, 2000000, 2000000}, {250, 0}, 1, 3},
        AppendCase{"ShortRowsOneAppended", {0, 100000, 2000000, 2000000}, {250, 0}, 12, 1},
        AppendCase{"ShortRowsTwoAppended", {0, 100000, 2000000, 2000000}, {250, 0}, 12, 2},
        AppendCase{"DiagonalRowsOneAppended", {0, 100000, 2000000, 2000000}, {177, 177}, 20, 1},
        AppendCase{"SlowRampThreeAppended", {1000, 8000, 100000, 100000}, {500, -120}, 6, 3}),
    [](const ::testing::TestParamInfo<AppendCase>& i) { return std::string(i.param.name); });

// A look-ahead run started on a short queue and fed one entry a cycle, as
// a host feeds it: the velocity fitted to the first entries rises to the
// programmed one as the queue grows, never faster than the acceleration
// allows, never falls before the final braking, and the run ends on the
// sum of every entry.
struct FedCase {
  const char* name;
  Profile p;
  std::vector<std::int32_t> line;
  int first = 0;  // entries before the start
  int fed = 0;    // entries appended, one a cycle
};

void PrintTo(const FedCase& k, std::ostream* os) { *os << k.name; }

class PathFedWhileRunning : public ::testing::TestWithParam<FedCase> {};

TEST_P(PathFedWhileRunning, TheVelocityRisesToTheProgrammedOneAsTheQueueGrows) {
  const FedCase& k = GetParam();
  AppendCase shape{k.name, k.p, k.line, k.first, 0};
  AppendCard c(shape);
  c.QueueLines(k.first);
  ASSERT_EQ(c.Move(0), kOk);
  std::vector<std::int32_t> v;
  // Queueing runs one cycle.
  for (int i = 0; i < k.fed; ++i) {
    c.QueueLines(1);
    v.push_back(c.GroupStatus(0).command_velocity);
  }
  for (int i = 0; i < 100000 && c.Moving(0); ++i) {
    c.Tick();
    v.push_back(c.GroupStatus(0).command_velocity);
  }
  ASSERT_FALSE(c.Moving(0));
  const std::int32_t top = *std::max_element(v.begin(), v.end());
  EXPECT_GE(top, k.p.vd * 99 / 100) << "the run stayed at the velocity of its first entries";
  EXPECT_LE(top, k.p.vd);
  // The rise: one cycle's step at most the acceleration's, plus the
  // whole-cycle rounding. No fall before the final braking, which falls due
  // while the queue still holds its braking distance and so lands on the
  // queue's end within the deceleration (a pulse/s or two of rounding).
  const std::int32_t rise = k.p.acc / 1000 + k.p.acc / 50000 + 2;
  const std::int32_t fall = k.p.dec / 1000 + 2;
  bool falling = false;
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (v[i] == 0 || v[i - 1] == 0) continue;
    if (v[i] < v[i - 1]) falling = true;
    if (falling) {
      EXPECT_LE(v[i], v[i - 1]) << "cycle " << i;
      EXPECT_LE(v[i - 1] - v[i], fall) << "cycle " << i;
    } else {
      EXPECT_LE(v[i] - v[i - 1], rise) << "cycle " << i;
    }
  }
  // The run ends from its start velocity at most, not from its cruise.
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (v[i] == 0) {
      EXPECT_LE(v[i - 1], std::max(k.p.vs, fall)) << "cycle " << i;
      break;
    }
  }
  const int total = k.first + k.fed;
  EXPECT_EQ(c.Position(0), total * k.line[0]);
  EXPECT_EQ(c.Position(1), total * k.line[1]);
  EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, PathFedWhileRunning,
    ::testing::Values(
        // Rows of 0.25 mm at F6000 and 2,000 mm/s² (1000 pulses per mm), a
        // feed of one row a cycle: four times what the motion takes.
        FedCase{"QuarterMillimetreRows", {0, 100000, 2000000, 2000000}, {250, 0}, 2, 400},
        FedCase{"FromOneEntry", {2000, 100000, 2000000, 2000000}, {177, 177}, 1, 600},
        FedCase{"SlowRamp", {1000, 8000, 100000, 100000}, {40, -30}, 3, 3000}),
    [](const ::testing::TestParamInfo<FedCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace grouptest

namespace grouptest {
namespace {

// A look-ahead run started as a G-code feed starts it: a row that moves
// nothing and one 2,000-pulse row queued, the rest appended a few at a time
// while it runs, then its end entry. A pause whose lowering runs on across
// the junctions of appended rows holds the run paused at rest, and the
// resume takes it to its end: the junctions are no end of the path, so
// they neither report the motion done nor end the pause (a run that lost
// its pause there came to rest in motion, and the resume was refused).
class FedPauseCard : public PathCard {
 public:
  static constexpr int kRows = 20;
  static constexpr std::int32_t kRow = 2000;
  FedPauseCard() {
    Form(0, {0, 1});
    EXPECT_EQ(SetParam(FWP_GP_SF_ENABLE, 0, 1), kOk);
    sp_ = MoveCmd(0, 1, kProfile);
    sp_.speed.decel_distance = 0;
    Queue(0, Seg({0, 0}), sp_);
    Queue(0, Seg({kRow, 0}), sp_);
    fed_ = 1;
  }
  // One cycle of the run: every 40th a row is appended (a queue no longer
  // than a few rows ahead), and the end entry after the last.
  void Step() {
    if (fed_ < kRows && ++since_ >= 40) {
      since_ = 0;
      ++fed_;
      Queue(0, Seg({kRow, 0}), sp_);  // queueing runs the cycle
    } else if (fed_ == kRows) {
      ++fed_;
      Queue(0, Kind(GPCMD_SPEED_ENTRY), Ending(kProfile));
    } else {
      Tick();
    }
    done_ += (TakeGroupEvents(0) & GP_EVENT_MOTION_DONE) != 0 ? 1 : 0;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  std::uint32_t Command(std::uint8_t code) {
    const std::uint32_t r = Group(0, GroupCmd(code));
    done_ += (TakeGroupEvents(0) & GP_EVENT_MOTION_DONE) != 0 ? 1 : 0;
    return r;
  }
  int done() const { return done_; }
  static constexpr Profile kProfile{0, 10000, 10000, 10000};

 private:
  AxisCommandRecord sp_{};
  int fed_ = 0;
  int since_ = 0;
  int done_ = 0;
};

TEST(PathFedPause, APauseAcrossTheJunctionsOfAppendedRowsHoldsAndResumesToTheEnd) {
  int held_at_rest = 0;
  for (int at = 60; at < 3600; at += 97) {
    for (const int hold : {40, 450, 1600}) {
      SCOPED_TRACE("pause at " + std::to_string(at) + " held " + std::to_string(hold));
      FedPauseCard c;
      ASSERT_EQ(c.Move(0), kOk);
      c.Steps(at);
      ASSERT_TRUE(c.Moving(0));
      ASSERT_EQ(c.Command(GPCMD_PAUSE), kOk);
      c.Steps(hold);
      const bool paused = (c.Record(0).flags & GPF_PAUSED) != 0;
      if (c.GroupStatus(0).command_velocity == 0 && c.Moving(0)) {
        // At rest inside the path: paused, never standing in motion.
        EXPECT_EQ(c.GroupState(0), GP_PUB_PAUSED);
        EXPECT_TRUE(paused);
        ++held_at_rest;
      }
      if (!c.Moving(0)) {
        EXPECT_FALSE(paused);
      }
      ASSERT_EQ(c.Command(GPCMD_RESUME), paused ? kOk : MVX_ERR_GP_INVALID_STATE);
      for (int i = 0; i < 20000 && c.Moving(0); ++i) c.Step();
      ASSERT_FALSE(c.Moving(0)) << "velocity " << c.GroupStatus(0).command_velocity << " state "
                                << c.GroupState(0);
      EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
      EXPECT_EQ(c.GroupError(0), kOk);
      EXPECT_EQ(c.Position(0), FedPauseCard::kRows * FedPauseCard::kRow);
      EXPECT_EQ(c.Position(1), 0);
      EXPECT_EQ(c.done(), 1);
    }
  }
  // The sweep held the run at rest inside its path.
  EXPECT_GT(held_at_rest, 10);
}

}  // namespace
}  // namespace grouptest

namespace grouptest {
namespace {

// A look-ahead run fed as the G-code feed feeds it: rows of 0.25 mm at
// F6000, 2,000 mm/s² (1000 pulses per mm) and the feed's low velocity as
// the start velocity, a first batch queued and started, the next batch
// landing at every cycle of the run (the running row's last cycle, the
// ring drained to its last row, the final braking planned, the path come
// to its end and stood), then the rest in batches a little slower than the
// motion, each queued between two cycles as the service queues a call's
// rows. A run that stands is started again, as the feed starts what waits.
// Every run ends on the sum of its rows, with the group ready; inside it
// the path never crawls at its end velocity, nor steps beyond its rates.
struct BatchCase {
  const char* name;
  Profile p;
  int first = 0;   // rows of the first batch, started
  int second = 0;  // rows of the batch that lands at the cycle swept
  bool end_entry = false;  // the last batch closes the path with its end entry
};

void PrintTo(const BatchCase& k, std::ostream* os) { *os << k.name; }

class PathFedInBatches : public ::testing::TestWithParam<BatchCase> {};

class BatchCard : public PathCard {
 public:
  static constexpr std::int32_t kRow = 250;
  explicit BatchCard(const Profile& p) : p_(p) {
    Form(0, {0, 1});
    EXPECT_EQ(SetParam(FWP_GP_SF_ENABLE, 0, 1), kOk);
    sp_ = MoveCmd(0, 1, p);
    sp_.speed.decel_distance = 0;
  }
  // A call's rows, queued between two cycles, and the path's end entry
  // after them when `closes`; a run that has stood is started on them.
  void Batch(int n, bool closes = false) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(fw().QueuePathSegment(0, Seg({kRow, 0}), sp_.speed), kOk);
    if (closes) {
      ASSERT_EQ(fw().QueuePathSegment(0, Kind(GPCMD_SPEED_ENTRY), Ending(p_).speed), kOk);
    }
    rows_ += n;
    if (!Moving(0)) {
      ASSERT_EQ(Move(0), kOk);
    }
  }
  int rows() const { return rows_; }

 private:
  Profile p_;
  AxisCommandRecord sp_{};
  int rows_ = 0;
};

// What a fed run did after its first batch: its cycles, the cycles it
// crawled at its end velocity or below while moving, its steepest steps.
struct FedRun {
  int cycles = 0;
  int crawl = 0;
  std::int32_t rise = 0;
  std::int32_t fall = 0;
};

constexpr int kFedRows = 40;
constexpr int kLaterBatch = 8;   // rows of each later batch
constexpr int kLaterGap = 25;    // cycles between them (8 rows run in 20)

FedRun RunFed(BatchCard& c, const BatchCase& k, int at) {
  FedRun r;
  const std::int32_t slow = k.p.vs + k.p.acc / 1000;
  int next = at;
  for (; r.cycles < 20000; ++r.cycles) {
    if (c.rows() < kFedRows && r.cycles == next) {
      const int n = std::min(c.rows() == k.first ? k.second : kLaterBatch, kFedRows - c.rows());
      c.Batch(n, k.end_entry && c.rows() + n == kFedRows);
      next += kLaterGap;
    }
    if (c.rows() == kFedRows && !c.Moving(0)) break;
    const std::int32_t before = c.GroupStatus(0).command_velocity;
    c.Tick();
    if (!c.Moving(0)) continue;
    const std::int32_t v = c.GroupStatus(0).command_velocity;
    if (before > 0) {
      r.rise = std::max(r.rise, v - before);
      r.fall = std::max(r.fall, before - v);
    }
    if (v <= slow) ++r.crawl;
  }
  return r;
}

TEST_P(PathFedInBatches, EveryRunEndsOnItsSumWithoutCrawlingAtItsEndVelocity) {
  const BatchCase& k = GetParam();
  int plain = 0;
  {
    BatchCard c(k.p);
    c.Batch(k.first);
    for (; plain < 20000 && c.Moving(0); ++plain) c.Tick();
  }
  ASSERT_GT(plain, 0);
  int braking_cases = 0;
  for (int at = 0; at <= plain + 3; ++at) {
    SCOPED_TRACE("second batch at cycle " + std::to_string(at));
    BatchCard c(k.p);
    c.Batch(k.first);
    const FedRun r = RunFed(c, k, at);
    if (at <= plain) ++braking_cases;
    ASSERT_FALSE(c.Moving(0)) << "velocity " << c.GroupStatus(0).command_velocity << " queued "
                              << c.GroupStatus(0).queued_segments;
    EXPECT_EQ(c.GroupStatus(0).queued_segments, 0u);
    EXPECT_EQ(c.Position(0), kFedRows * BatchCard::kRow);
    EXPECT_EQ(c.Position(1), 0);
    EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
    EXPECT_EQ(c.GroupError(0), kOk);
    // A run starts at, and ends through, its end velocity: a few cycles of
    // each ramp's foot for every start, never a crawl along the rows.
    EXPECT_LE(r.crawl, 40) << "cycles at the end velocity or below";
    EXPECT_LE(r.rise, k.p.acc / 1000 + 2);
    EXPECT_LE(r.fall, k.p.dec / 1000 + 2);
  }
  EXPECT_GT(braking_cases, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, PathFedInBatches,
    ::testing::Values(
        // The feed's low velocity, 2 mm/s, and none.
        BatchCase{"OneRowThenOne", {2000, 100000, 2000000, 2000000}, 1, 1},
        BatchCase{"OneRowThenEight", {2000, 100000, 2000000, 2000000}, 1, 8},
        BatchCase{"TwelveRowsThenOne", {2000, 100000, 2000000, 2000000}, 12, 1},
        BatchCase{"TwelveRowsThenEight", {2000, 100000, 2000000, 2000000}, 12, 8},
        BatchCase{"FromRestOneRowThenEight", {0, 100000, 2000000, 2000000}, 1, 8},
        BatchCase{"FromRestTwelveRowsThenOne", {0, 100000, 2000000, 2000000}, 12, 1},
        // A host that closes its path: the end entry comes with the last
        // batch, after the runs before it have braked or stood.
        BatchCase{"ClosedOneRowThenEight", {2000, 100000, 2000000, 2000000}, 1, 8, true},
        BatchCase{"ClosedTwelveRowsThenOne", {2000, 100000, 2000000, 2000000}, 12, 1, true}),
    [](const ::testing::TestParamInfo<BatchCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace grouptest
