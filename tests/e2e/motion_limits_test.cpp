// Motion that holds its limits, tried the way an application moves an axis:
// every call through libKRVMOT.so and libKrvTessa.so on a KrvSimtrakSvc
// that the service manager runs in a fresh root, the motion's shape taken
// from the card's sampler (sampled_motion.h says what each motion is held
// to).
//
// MotionLimitsE2ESweep draws seeded scenarios: trapezoid and S-curve (1 to 50
// per cent) point-to-point and velocity moves, with changes of target and
// velocity, decelerating stops with and without a rate of their own and
// emergency stops in every phase (accelerating, cruising, decelerating,
// during a lowering or a raise of the velocity). Each of its shards runs
// its own card. Environment:
//   MVX_SWEEP_SEED           the run's seed (the same one the firmware
//                            sweeps take); a failure names it and the case
//   MVX_MOTION_SWEEP_CASES   scenarios per shard (default 6; 4 shards)
//   MVX_MOTION_SWEEP_CASE    run this one case only (the number a failure
//                            names), in the shard it belongs to
//   MVX_MOTION_SWEEP_DUMP    a file that takes the record of the last
//                            scenario played (cycle, position, velocity)
// A local run of many seeds:
//   MVX_MOTION_SWEEP_CASES=100 ctest -R MotionLimitsE2ESweep -j3
//
// MotionLimitsE2ERows replays the faults found in this area, with the values
// they were found with.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "tests/e2e/sampled_motion.h"
#include "tests/e2e/service_root.h"
#include "tests/e2e/service_support.h"
#include "tests/simcard/firmware/sweep.h"
#include "tests/support/card_open.h"

namespace {

using e2etest::Act;
using e2etest::Profile;
using e2etest::Recording;
using e2etest::Scenario;
using e2etest::Step;

constexpr std::uint32_t kCard = 0xA7000000;
constexpr int kShards = 4;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

// A running card, its device open and axis 0 at one pulse per unit, so that
// every value below is in pulses.
class MotionLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(card_.running());
    ASSERT_EQ(mvxtest::OpenRunningCard(kCard, &dev_), MVX_SUCCESS);
    ASSERT_EQ(Mvx_AxOpen(dev_, 0, &ax_), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetU32Property(ax_, MVX_PROP_AX_PLS_PER_UNIT, 1), MVX_SUCCESS);
    ASSERT_EQ(Mvx_SetU32Property(ax_, MVX_PROP_AX_PPU_DENOMINATOR, 1), MVX_SUCCESS);
  }
  void TearDown() override {
    if (ax_ != nullptr) {
      Mvx_AxStopEmg(ax_);
      svctest::WaitFor([&] { return e2etest::State(ax_) != MVX_AX_STATE_PTP && e2etest::State(ax_) != MVX_AX_STATE_CONTI; },
                       10000);
      Mvx_AxClose(&ax_);
    }
    if (dev_ != nullptr) Mvx_DevClose(&dev_);
  }
  // Plays the scenario; its faults, each with the scenario's calls and the
  // samples where it shows.
  // How many calls landed in each phase of a motion, by what the sampler
  // shows around them: 0 accelerating, 1 cruising, 2 decelerating, 3 at
  // rest or at a turn.
  int landed_[4] = {};
  void CountPhases(const Scenario& c, const Recording& r) {
    for (const e2etest::Done& d : r.done) {
      if (d.appended) continue;
      std::size_t i = 0;
      while (i < r.track.size() && c.dir * (r.track[i].pos - r.start) < c.dir * (d.before - r.start)) ++i;
      if (i < 2 || i >= r.track.size()) continue;
      const std::int32_t v0 = r.track[i - 2].vel, v1 = r.track[i].vel;
      ++landed_[v1 == 0 ? 3 : v1 > v0 ? 0 : v1 == v0 ? 1 : 2];
    }
  }
  std::string Try(const Scenario& c) {
    const Recording r = e2etest::Play(dev_, ax_, 0, c);
    CountPhases(c, r);
    // MVX_MOTION_SWEEP_DUMP=<file>: the whole record of the last scenario
    // played, one point a line (cycle, position, velocity), for a report.
    if (const char* dump = std::getenv("MVX_MOTION_SWEEP_DUMP"); dump != nullptr && *dump != '\0') {
      if (std::FILE* f = std::fopen(dump, "w")) {
        for (const e2etest::Point& q : r.track) std::fprintf(f, "%d %d %d\n", q.cycle, q.pos, q.vel);
        std::fclose(f);
      }
    }
    const std::vector<std::string> bad = e2etest::Judge(c, r);
    if (bad.empty()) return "";
    std::string s = e2etest::Describe(c) + "\n  calls:";
    for (const e2etest::Done& d : r.done) {
      s += std::string(" ") + e2etest::ActName(d.step.act) + " answered " + e2etest::Code(d.ret) + ", last error " +
           e2etest::Code(d.last) + " between positions " + e2etest::Num(d.before) + " and " + e2etest::Num(d.after) +
           (d.appended ? " (the final stop)" : "") + ";";
    }
    // The samples where each call took effect.
    for (const e2etest::Done& d : r.done) {
      int from = 0;
      for (const e2etest::Point& q : r.track) {
        if (c.dir * (q.pos - r.start) >= c.dir * (d.before - r.start)) {
          from = q.cycle;
          break;
        }
      }
      s += "\n  around " + std::string(e2etest::ActName(d.step.act)) + ":" + e2etest::Around(r, from + 3, 5);
    }
    for (const std::string& b : bad) {
      s += "\n  " + b;
      const std::size_t at = b.find("cycle ");
      if (at != std::string::npos && at < 8) s += "\n   " + e2etest::Around(r, std::atoi(b.c_str() + at + 6));
    }
    return s;
  }

  svctest::ServiceRoot root_;
  svctest::RunningCard card_{"VRN-9641", 0, kCard, "KrvTessaSvcVRN9641M(0)"};
  MvxHandle dev_ = nullptr;
  MvxHandle ax_ = nullptr;
};

// ---- The sweep ----

// Where in the motion a call lands.
enum class Phase { kAccel, kCruise, kDecel, kLowering, kRaise };

// Scenarios of 0.1 to 1.5 s: velocities of 5,000 to 300,000 pulses/s,
// ramps of 20 to 400 ms, so that most of a motion fits the record taken
// every cycle.
Scenario Draw(fwsweep::Rng& rng) {
  Scenario c;
  Profile& p = c.p;
  p.s_curve = rng.Chance(0.5);
  p.percent = p.s_curve ? static_cast<int>(rng.Int(1, 50)) : 50;
  p.vd = std::round(rng.LogUniform(5000, 300000));
  p.vs = rng.Chance(0.75) ? 0 : std::round(p.vd * rng.Uniform(0.02, 0.3));
  const double span = p.vd - p.vs;
  p.acc = std::round(span / rng.Uniform(0.02, 0.4));
  p.dec = std::round(span / rng.Uniform(0.02, 0.4));
  c.velocity_move = rng.Chance(0.35);
  c.dir = rng.Chance(0.5) ? 1 : -1;
  const double ta = span / p.acc, td = span / p.dec;
  double tc = 0.3;  // the cruise of a velocity move before its calls
  if (!c.velocity_move) {
    c.distance = std::round(std::max(100.0, p.vd * rng.Uniform(0.05, 1.0)));
    // The trapezoid's own cruise (none when the move is too short for
    // its driving velocity: the phases below then fall where they fall).
    tc = std::max(0.0, (c.distance - (p.vd + p.vs) / 2 * (ta + td)) / p.vd);
  }
  // The ideal distance covered after t seconds of the unchanged move.
  auto travelled = [&](double t) {
    if (t < ta) return p.vs * t + (span / ta) * t * t / 2;
    return (p.vd + p.vs) / 2 * ta + p.vd * (t - ta);
  };
  const Phase phases[] = {Phase::kAccel, Phase::kCruise, Phase::kDecel, Phase::kLowering, Phase::kRaise};
  Phase ph = phases[rng.Int(0, 4)];
  if (c.velocity_move && ph == Phase::kDecel) ph = Phase::kCruise;
  double at = 0;
  switch (ph) {
    case Phase::kAccel: at = ta * rng.Uniform(0.1, 0.9); break;
    case Phase::kCruise: at = ta + tc * rng.Uniform(0.05, 0.95); break;
    case Phase::kDecel: at = ta + tc + td * rng.Uniform(0.05, 0.9); break;
    case Phase::kLowering:
    case Phase::kRaise: {
      // A change of velocity first, then the call inside its ramp.
      const double t1 = rng.Chance(0.3) ? ta * rng.Uniform(0.2, 0.9) : ta + tc * rng.Uniform(0.05, 0.6);
      const double v1 = std::min(p.vd, p.vs + span * std::min(1.0, t1 / ta));
      const double nv = std::round(ph == Phase::kLowering ? p.vd * rng.Uniform(0.2, 0.8) : p.vd * rng.Uniform(1.2, 2.0));
      c.steps.push_back({Act::kChangeVel, t1 * 1000, nv});
      const double tr = std::fabs(nv - v1) / (nv < v1 ? p.dec : p.acc);
      at = t1 + tr * rng.Uniform(0.1, 0.8);
      break;
    }
  }
  at = std::max(at, 0.005);
  // The call.
  const double u = rng.Unit();
  Step st;
  st.at_ms = at * 1000;
  if (u < 0.3) {
    st.act = Act::kChangePos;
    const double base = c.velocity_move ? travelled(at) : c.distance;
    st.value = c.dir * std::round(std::max(1.0, base * rng.Uniform(0.2, 2.5)));
  } else if (u < 0.45) {
    st.act = Act::kChangeVel;
    st.value = std::round(p.vd * (rng.Chance(0.5) ? rng.Uniform(0.2, 0.9) : rng.Uniform(1.1, 2.0)));
  } else if (u < 0.65) {
    st.act = Act::kStopDec;
  } else if (u < 0.87) {
    st.act = Act::kStopDecEx;
    st.value = std::round(std::min(4e7, p.dec * rng.LogUniform(0.25, 4.0)));  // within the axis's MaxDec
  } else {
    st.act = Act::kStopEmg;
  }
  c.steps.push_back(st);
  c.final_stop_after_ms = 1000 * (td + ta) + 150;
  return c;
}

class MotionLimitsE2ESweep : public MotionLimits, public ::testing::WithParamInterface<int> {};

TEST_P(MotionLimitsE2ESweep, SeededMotionsHoldTheirLimitsCycleByCycle) {
  const std::uint64_t seed = fwsweep::RunSeed();
  const int shard = GetParam();
  const int cases = EnvInt("MVX_MOTION_SWEEP_CASES", 6);
  const int only = EnvInt("MVX_MOTION_SWEEP_CASE", -1);
  int failed = 0;
  for (int k = 0; k < cases || only >= 0; ++k) {
    const int index = only >= 0 ? only : k * kShards + shard;
    if (only >= 0 && (only % kShards != shard || k > 0)) break;
    fwsweep::Rng rng(seed, static_cast<std::uint64_t>(index));
    const Scenario c = Draw(rng);
    const std::string bad = Try(c);
    if (!bad.empty()) {
      ADD_FAILURE() << fwsweep::Where(seed, index) << " (MVX_MOTION_SWEEP_CASE=" << index << " runs it alone):\n  "
                    << bad;
      if (++failed >= 10) break;  // enough to go on
    }
  }
  std::printf("calls landed accelerating %d, cruising %d, decelerating %d, at rest %d\n", landed_[0], landed_[1],
              landed_[2], landed_[3]);
}

INSTANTIATE_TEST_SUITE_P(Shards, MotionLimitsE2ESweep, ::testing::Range(0, kShards));

// ---- The faults found, with their own values ----

struct Row {
  const char* what;
  Scenario c;
  // Played first, not judged: what the axis ran before.
  std::vector<Scenario> before = {};
};

// A row shows as its text in the test's name and output.
void PrintTo(const Row& r, std::ostream* os) { *os << r.what; }

Profile T(double vd, double rate) { return Profile{false, 50, 0, vd, rate, rate}; }
Profile S(int percent, double vd, double rate) { return Profile{true, percent, 0, vd, rate, rate}; }

Scenario Ptp(Profile p, double distance, std::vector<Step> steps) {
  Scenario c;
  c.p = p;
  c.distance = distance;
  c.steps = std::move(steps);
  return c;
}
Scenario Vel(Profile p, std::vector<Step> steps) {
  Scenario c;
  c.p = p;
  c.velocity_move = true;
  c.steps = std::move(steps);
  c.final_stop_after_ms = 400;
  return c;
}
Scenario Home(Profile p, std::vector<Step> steps) {
  Scenario c = Vel(p, std::move(steps));
  c.homing = true;
  return c;
}

class MotionLimitsE2ERows : public MotionLimits, public ::testing::WithParamInterface<Row> {};

TEST_P(MotionLimitsE2ERows, TheMotionHoldsItsLimits) {
  for (const Scenario& b : GetParam().before) e2etest::Play(dev_, ax_, 0, b);
  const std::string bad = Try(GetParam().c);
  EXPECT_TRUE(bad.empty()) << GetParam().what << ":\n  " << bad;
}

// Driving 50,000 pulses/s at 200,000 pulses/s2 the deceleration of a move
// of 40,000 pulses begins at 800 ms (the ramps take 250 ms each).
const Row kRows[] = {
    // The percentage set through the axis property is the one the card
    // shapes with: at 5 % the ramps peak at 500,000 / 0.95 pulses/s2.
    {"S-curve at 5 per cent", Ptp(S(5, 100000, 500000), 100000, {})},
    {"S-curve at 1 per cent", Ptp(S(1, 100000, 500000), 100000, {})},
    // A farther target set in the deceleration of an S-curve at 5 %.
    {"S-curve change of target in the deceleration",
     Ptp(S(5, 50000, 200000), 40000, {{Act::kChangePos, 925, 140000}})},
    // A stop of a velocity move at 5 %.
    {"S-curve stop of a velocity move", Vel(S(5, 50000, 200000), {{Act::kStopDec, 500, 0}})},
    // A target behind the axis: at 600 ms it is at about 23,800.
    {"target behind the axis", Ptp(T(50000, 200000), 100000, {{Act::kChangePos, 600, 20000}})},
    {"S-curve target behind the axis", Ptp(S(20, 50000, 200000), 100000, {{Act::kChangePos, 600, 20000}})},
    // A nearer target 20 ms into the deceleration.
    {"nearer target in the deceleration", Ptp(T(50000, 200000), 40000, {{Act::kChangePos, 820, 39000}})},
    {"S-curve nearer target in the deceleration", Ptp(S(5, 50000, 200000), 40000, {{Act::kChangePos, 820, 39000}})},
    // A farther target there.
    {"S-curve farther target in the deceleration",
     Ptp(S(5, 50000, 200000), 40000, {{Act::kChangePos, 820, 45000}})},
    // A stop with a rate of its own inside the deceleration: driving
    // 100,000 at 200,000 a move of 100,000 decelerates from 1,000 ms, and
    // 125 ms later runs at 75,000.
    {"higher stop rate in the deceleration", Ptp(T(100000, 200000), 100000, {{Act::kStopDecEx, 1125, 800000}})},
    {"lower stop rate in the deceleration", Ptp(T(100000, 200000), 100000, {{Act::kStopDecEx, 1050, 100000}})},
    {"softer stop near the target", Ptp(T(100000, 200000), 100000, {{Act::kStopDecEx, 1300, 50000}})},
    // A stop during a lowering of the velocity.
    {"stop during a lowering of a velocity move",
     Vel(T(50000, 200000), {{Act::kChangeVel, 500, 20000}, {Act::kStopDec, 520, 0}})},
    {"stop during a lowering of a move",
     Ptp(T(50000, 200000), 100000, {{Act::kChangeVel, 500, 20000}, {Act::kStopDec, 520, 0}})},
    // An S-curve's jerk phase of 1.5 ms, and a ramp of 20 ms at 1 %: the
    // ramp's peak is its rate / (1 - percentage) all the same, and its end
    // is no cut.
    {"S-curve jerk phase of a part of a cycle", Ptp(S(3, 100000, 2000000), 50000, {})},
    {"S-curve at 1 per cent on a short ramp", Ptp(S(1, 100000, 5000000), 50000, {})},
    // An emergency stop during a lowering leaves nothing behind for the
    // next motion's stop.
    {"stop after an emergency stop in a lowering", Vel(T(100000, 500000), {{Act::kStopDec, 400, 0}}),
     {Vel(Profile{false, 50, 0, 5393, 88584, 15113}, {{Act::kChangeVel, 31, 2468}, {Act::kStopEmg, 45, 0}})}},
    {"stop after an emergency stop in an S-curve lowering", Vel(T(100000, 500000), {{Act::kStopDec, 400, 0}}),
     {Vel(Profile{true, 23, 0, 5393, 88584, 15113}, {{Act::kChangeVel, 31, 2468}, {Act::kStopEmg, 45, 0}})}},
    // S-curve stops at small percentages from below the velocity the
    // move's ramps span: at the rate, not at the move's jerk (which over a
    // smaller span is a softer rate), and a steep rate whose jerk does not
    // fit the card's word.
    {"S-curve stop in a lowering at 4 per cent",
     Vel(Profile{true, 4, 0, 143405, 463328, 392103}, {{Act::kChangeVel, 407, 35816}, {Act::kStopDec, 595, 0}})},
    {"S-curve stop in the acceleration at 8 per cent",
     Ptp(Profile{true, 8, 0, 30189, 584728, 77413}, 11775, {{Act::kStopDec, 19, 0}})},
    {"S-curve stop with a steep rate at 1 per cent",
     Ptp(Profile{true, 1, 0, 139237, 684663, 764668}, 74601, {{Act::kStopDecEx, 659, 1939357}})},
    // A stop during an S-curve's acceleration (its ramp takes 500 ms) takes
    // the acceleration out at its jerk before it decelerates: it dropped
    // from +159,000 to -10,000 pulses/s2 in one cycle.
    {"S-curve stop early in the acceleration", Ptp(S(50, 100000, 200000), 2000000, {{Act::kStopDec, 40, 0}})},
    {"S-curve stop during the acceleration", Ptp(S(50, 100000, 200000), 2000000, {{Act::kStopDec, 100, 0}})},
    {"S-curve stop late in the acceleration", Ptp(S(50, 100000, 200000), 2000000, {{Act::kStopDec, 150, 0}})},
    // An S-curve's constant acceleration runs into its jerk-down without a
    // one-cycle dip (571 -> 3 -> 566 pulses/s a cycle at 30 per cent).
    {"S-curve acceleration with a constant part at 30 per cent", Vel(S(30, 80000, 400000), {{Act::kStopDec, 500, 0}})},
    {"S-curve acceleration with a constant part at 40 per cent", Vel(S(40, 80000, 400000), {{Act::kStopDec, 500, 0}})},
    // An S-curve stop at 1 % whose deceleration's jerk over the move's ramps
    // does not fit the card's word brakes at that deceleration: in the
    // cruise at 103,624 pulses/s it ran on to the target, 3,606 pulses
    // where its rate stops it in 2,456; a velocity move at 6,000,000
    // pulses/s2 ran 7,513 pulses where its rate allows 3,160.
    {"S-curve stop at a rate whose jerk overflows the word",
     Ptp(Profile{true, 1, 0, 170743, 1108411, 2187161}, 12658, {{Act::kStopDec, 133, 0}})},
    {"S-curve stop of a velocity move at a rate whose jerk overflows the word",
     Vel(Profile{true, 1, 0, 170743, 1108411, 6000000}, {{Act::kStopDec, 300, 0}})},
    // The same for a homing search: it braked at the rate its clipped jerk
    // word stands for over the search's ramp.
    {"S-curve stop of a homing search at a rate whose jerk overflows the word",
     Home(Profile{true, 1, 0, 170743, 1108411, 6000000}, {{Act::kStopDec, 300, 0}})},
    // Two changes of velocity a quarter of a millisecond apart while an
    // S-curve move accelerates: the raise came during the lowering's
    // lead-in and jumped 10,163 -> 10,765 pulses/s in one cycle.
    {"S-curve raise during the lead-in of a lowering",
     Ptp(Profile{true, 26, 1241, 11977, 139776, 377902}, 9939,
         {{Act::kChangeVel, 45.857, 7536}, {Act::kChangeVel, 46.098, 10765}})},
    // A stop with its own rate during a raise made while the move
    // accelerated: it takes out the raise's acceleration at the raise's
    // jerk, which over the raise's wider span is lower than the move's.
    {"S-curve stop during a raise from the acceleration",
     Vel(Profile{true, 48, 0, 15852, 47909, 109750}, {{Act::kChangeVel, 155.615, 23530}, {Act::kStopDecEx, 230.375, 39366}})},
};

INSTANTIATE_TEST_SUITE_P(Faults, MotionLimitsE2ERows, ::testing::ValuesIn(kRows), [](const auto& info) {
  std::string n;
  bool up = true;
  for (const char* p = info.param.what; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      n += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
      up = false;
    } else {
      up = true;
    }
  }
  return n;
});

}  // namespace
