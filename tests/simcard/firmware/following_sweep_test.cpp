// A seeded sweep of couplings on a running card, judged cycle by cycle:
// gears (relative and absolute), gantries and CAMs (single and periodic),
// engaged on a standing or a moving master (trapezoid or S-curve), with a
// phase shift, a superimposed move of the master, a stop and a restart of
// the master and a stop of the slave at random cycles, so at every phase.
// Every cycle the slave's velocity changes by no more than its master's
// change copied through the coupling and its own rates allow, its position
// advances as its velocity says, an axis in error stop stands with its
// positions agreeing; every case ends at rest, and a coupling engaged on a
// standing master and never stopped holds its relation exactly. A run takes
// 300 cases; MVX_SWEEP_CASES runs more (thousands pass), MVX_SWEEP_SEED
// another run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cam_shape.h"
#include "following_limits.h"
#include "simcard/driver/dev_data.h"
#include "simcard/firmware/following.h"
#include "sweep.h"

namespace followlimits {
namespace {

enum Kind { kGearRelative, kGearAbsolute, kGantry, kCamSingle, kCamPeriodic };
const char* const kKindNames[] = {"gear", "absolute gear", "gantry", "single cam", "periodic cam"};

struct Case {
  Kind kind = kGearRelative;
  Profile master;
  bool s_curve = false;
  std::uint8_t master_dir = 1;
  Profile slave;
  float ratio = 1.0f;          // gear ratio (signed), or the CAM's slave scale
  std::int32_t offset = 0;     // absolute gear: the master's start position
  std::int32_t length = 0;     // CAM table length
  double amplitude = 0.0;      // CAM: slope of a line, or the hump's height
  double width = 0.0;          // the hump's point width
  int engage_at = -1;          // cycle of a moving engage, -1 standing
  int shift_at = -1, impose_at = -1, stop_at = -1, restart_after = -1, slave_stop_at = -1;
  std::int32_t shift = 0, shift_v = 0, shift_rate = 0;
  std::int32_t impose = 0;
  // The largest |slave velocity / master velocity| and, for a CAM, the
  // largest change of that slope per pulse of the master.
  double gain = 1.0, curvature = 0.0;
};

int SweepCases(int fallback) {
  const char* s = std::getenv("MVX_SWEEP_CASES");
  return s != nullptr && *s != '\0' ? std::atoi(s) : fallback;
}

Case Draw(fwsweep::Rng& rng) {
  Case c;
  c.kind = static_cast<Kind>(rng.Int(0, 4));
  const std::int32_t vd = static_cast<std::int32_t>(rng.LogUniform(3000, 150000));
  c.master = {0, vd, static_cast<std::int32_t>(vd / rng.LogUniform(0.02, 0.4)),
              static_cast<std::int32_t>(vd / rng.LogUniform(0.02, 0.4))};
  c.s_curve = rng.Chance(0.4);
  c.master_dir = rng.Chance(0.7) ? 1 : 0xFF;
  const std::int32_t rate = static_cast<std::int32_t>(rng.LogUniform(2e5, 5e6));
  c.slave = {0, static_cast<std::int32_t>(rng.LogUniform(5000, 100000)), rate, rate};
  if (c.kind == kGearRelative) c.ratio = static_cast<float>((rng.Chance(0.3) ? -1 : 1) * rng.Uniform(0.2, 3.0));
  if (c.kind == kGearAbsolute) c.offset = static_cast<std::int32_t>(rng.Int(-20000, 20000));
  if (c.kind == kCamSingle || c.kind == kCamPeriodic) {
    c.length = static_cast<std::int32_t>(rng.LogUniform(2000, 400000));
    if (c.kind == kCamSingle) {
      c.amplitude = (rng.Chance(0.4) ? -1 : 1) * rng.Uniform(0.2, 2.0);
      c.gain = std::fabs(c.amplitude);
    } else {
      // A hump of height A over the period, flat at both ends.
      c.amplitude = (rng.Chance(0.3) ? -1 : 1) * c.length * rng.Uniform(0.05, 0.6);
      c.width = rng.Uniform(0.05, 0.25) * c.length;
    }
  }
  c.gain *= std::fabs(c.ratio);
  if (c.kind != kGantry && rng.Chance(0.5)) c.engage_at = static_cast<int>(rng.Int(1, 800));
  if ((c.kind == kGearRelative || c.kind >= kCamSingle) && rng.Chance(0.6)) {
    c.shift_at = static_cast<int>(rng.Int(1, 1500));
    c.shift = static_cast<std::int32_t>((rng.Chance(0.3) ? -1 : 1) * rng.LogUniform(1, 20000));
    c.shift_v = static_cast<std::int32_t>(rng.LogUniform(2000, 50000));
    c.shift_rate = static_cast<std::int32_t>(rng.LogUniform(1e5, 3e6));
  }
  if (rng.Chance(0.3)) {
    c.impose_at = static_cast<int>(rng.Int(1, 1500));
    c.impose = static_cast<std::int32_t>(rng.LogUniform(10, 20000));
  }
  if (rng.Chance(0.6)) c.stop_at = static_cast<int>(rng.Int(1, 1500));
  if (c.stop_at >= 0 && rng.Chance(0.5)) c.restart_after = static_cast<int>(rng.Int(1, 600));
  if (rng.Chance(0.25)) c.slave_stop_at = static_cast<int>(rng.Int(1, 2000));
  return c;
}

std::string Describe(const Case& c) {
  std::string s = kKindNames[c.kind];
  if (c.kind == kGearAbsolute) s += " from " + std::to_string(c.offset);
  s += " master vd " + std::to_string(c.master.vd) + " acc " + std::to_string(c.master.acc) + " dec " +
       std::to_string(c.master.dec) + (c.s_curve ? " S" : " T") + (c.master_dir == 1 ? " +" : " -");
  s += " slave rate " + std::to_string(c.slave.acc) + " vd " + std::to_string(c.slave.vd) + " ratio " +
       std::to_string(c.ratio) + " length " + std::to_string(c.length) + " amplitude " + std::to_string(c.amplitude);
  s += " engage " + std::to_string(c.engage_at) + " shift " + std::to_string(c.shift) + " at " +
       std::to_string(c.shift_at) + " v " + std::to_string(c.shift_v) + " rate " + std::to_string(c.shift_rate);
  s += " impose " + std::to_string(c.impose) + " at " + std::to_string(c.impose_at) + " stop " +
       std::to_string(c.stop_at) + " restart " + std::to_string(c.restart_after) + " slave stop " +
       std::to_string(c.slave_stop_at);
  return s;
}

AxisCommandRecord MasterMotion(const Case& c) {
  AxisCommandRecord r = c.s_curve ? SCurveMoveCmd(0, c.master_dir, c.master) : MoveCmd(0, c.master_dir, c.master);
  r.type = AXCMD_MOVE_VEL;
  r.speed.decel_distance = 0;
  return r;
}

AxisCommandRecord CouplingOf(const Case& c) {
  switch (c.kind) {
    case kGearRelative: {
      AxisCommandRecord r = GearOf(0, std::fabs(c.ratio), c.slave);
      r.speed.direction = c.ratio < 0 ? 0xFF : 1;
      return r;
    }
    case kGearAbsolute:
      return GearOf(0, 1.0f, c.slave, true);
    case kGantry:
      return Coupling(AXCMD_GANTRY_IN, 0, c.slave);
    default:
      return CamOf(0, c.slave);
  }
}

// The periodic table's segments, as the driver turns the hump's points
// into them.
std::vector<CamPoint> Hump(const Case& c) {
  const camshape::HumpPoints h = camshape::Hump(c.length, c.amplitude, c.width);
  std::vector<CamPoint> points;
  for (const tessa::CamSegment& g : tessa::TessaCamSegments(h.master, h.slave, h.width, h.slope, 3)) {
    CamPoint p;
    std::copy(std::begin(g.c), std::end(g.c), std::begin(p.coeff));
    points.push_back(p);
  }
  return points;
}

// The table's steepest slope and its fastest change of slope per pulse of
// the master, from the card's own values.
void MeasureTable(const CamTable& t, Case& c) {
  const int n = 4000;
  const double dx = static_cast<double>(c.length) / n;
  std::uint16_t i = 0;
  std::vector<double> y;
  for (int k = 0; k <= n; ++k) {
    const auto x = static_cast<std::int32_t>(k * dx);
    i = FwCamFindSegment(1, x, t, i);
    y.push_back(FwCamTableValue(t, x, i));
  }
  double gain = 0.0, curvature = 0.0;
  for (int k = 1; k <= n; ++k) gain = std::max(gain, std::fabs(y[k] - y[k - 1]) / dx);
  for (int k = 2; k <= n; ++k) curvature = std::max(curvature, std::fabs(y[k] - 2 * y[k - 1] + y[k - 2]) / (dx * dx));
  const camshape::Shape shape = camshape::WithRoom(gain, curvature);
  c.gain = shape.gain;
  c.curvature = shape.curvature;
}

void LoadCase(WatchedCard& card, Case& c) {
  ASSERT_EQ(card.SetParam(FWP_AX_JERK_PERCENT, 0, 50), kOk);
  // The sweep judges the rates itself: the supervision's limits are put
  // beyond anything a case reaches (past what the parameter admits).
  card.fw().Params().axis[1].max_acc = 2000000000;
  card.fw().Params().axis[1].max_vel = 2000000000;
  if (c.kind == kCamSingle) LoadCam(card.fw(), 0, c.length, Line(c.length, c.amplitude), false);
  if (c.kind == kCamPeriodic) {
    LoadCam(card.fw(), 0, c.length, Hump(c), true);
    MeasureTable(card.fw().Params().cam.table(0), c);
  }
  if (c.kind == kGearAbsolute) {
    AxisCommandRecord set = Cmd(AXCMD_SET_CMD_POSITION);
    set.value = c.offset;
    ASSERT_EQ(card.Send(0, set), kOk);
  }
}

// What a run leaves to judge: whether the relation to the master holds to
// the end (engaged standing, never stopped) and the shift the card took.
struct Outcome {
  bool related = false;
  std::int32_t shift = 0;
};

Outcome RunCase(WatchedCard& card, const Case& c) {
  Outcome o;
  bool& related = o.related;
  related = c.engage_at < 0;
  if (c.engage_at < 0) {
    EXPECT_EQ(card.Send(1, CouplingOf(c)), kOk);
  }
  EXPECT_EQ(card.Send(0, MasterMotion(c)), kOk);
  const int end = 2500;
  for (int t = 0; t < end && !::testing::Test::HasFailure(); ++t) {
    if (t == c.engage_at && card.Send(1, CouplingOf(c)) != kOk) related = false;
    if (t == c.shift_at) {
      const std::uint8_t dir = c.shift < 0 ? 0xFF : 1;
      if (card.Send(1, ShiftOf(std::abs(c.shift), c.shift_v, c.shift_rate, c.shift_rate, dir)) == kOk) o.shift = c.shift;
    }
    if (t == c.impose_at) card.Send(0, ImposeOf(c.impose, std::max(1000, c.master.vd / 3), c.master.acc, c.master.dec));
    if (t == c.stop_at) card.Send(0, AXCMD_STOP_DEC);
    if (c.restart_after >= 0 && t == c.stop_at + c.restart_after) {
      if (card.State(0) == AX_STATE_READY) card.Send(0, MasterMotion(c));
    }
    if (t == c.slave_stop_at) {
      card.Send(1, AXCMD_STOP_DEC);
      related = false;
    }
    card.Run(1);
  }
  card.Send(0, AXCMD_STOP_DEC);
  EXPECT_TRUE(card.RunUntil([&] { return card.State(0) == AX_STATE_READY; }, 20000));
  // A shift left pending when the master stopped waits for it: only what
  // has run is judged.
  card.Run(3000);
  return o;
}

void Judge(const WatchedCard& card, const Case& c) {
  const auto& m = card.trace(0);
  const auto& s = card.trace(1);
  followsteps::Coupling k;
  k.gain = c.gain;
  k.curvature = c.curvature;
  k.own = std::max({c.slave.acc, c.slave.dec, c.shift_rate}) / 1000.0;
  k.cam = c.kind >= kCamSingle;
  const followsteps::Beyond b = followsteps::FirstStepBeyond(m, s, k);
  if (b.at != std::string::npos) {
    const std::size_t i = b.at;
    FAIL() << "cycle " << i << ": slave " << s[i - 1].velocity << " -> " << s[i].velocity << " (a step of " << b.step
           << ", at most " << b.bound << ") master " << m[i - 1].velocity << " -> " << m[i].velocity << " at "
           << s[i].position << " phase 0x" << std::hex << s[i - 1].phase << " -> 0x" << s[i].phase;
  }
  // (What the master moves beyond its velocity, through the coupling, and
  // the shift's rounding.)
  EXPECT_EQ(followsteps::SlavePulsesBeyondVelocity(m, s, c.gain), "");
  EXPECT_EQ(card.ErrorStopMotion(1), "");
  const Sample& last = s.back();
  EXPECT_EQ(last.velocity, 0.0);
  EXPECT_EQ(last.position, last.actual);
  // Only a single table reached at speed ends a slave in error (as its
  // last error says in the cycle it gets there; a later command writes its
  // own), and no limit of the supervision is met.
  const auto failed = std::find_if(s.begin(), s.end(), [](const Sample& x) { return x.state == AX_STATE_ERROR_STOP; });
  const auto named = std::find_if(s.begin(), s.end(), [](const Sample& x) {
    return x.last_error == MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE;
  });
  if (failed != s.end()) {
    EXPECT_EQ(c.kind, kCamSingle);
    EXPECT_TRUE(named <= failed) << "error stop without its cause";
  }
  for (const Sample& x : s) {
    ASSERT_NE(x.last_error, MVX_ERR_AX_ACC_EXCEEDED_MAX_ACC_CONFIG);
    ASSERT_NE(x.last_error, MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG);
  }
}

TEST(FollowSweep, CouplingsAtEveryPhaseHoldTheirRatesAndRelations) {
  const std::uint64_t seed = fwsweep::RunSeed();
  const int cases = SweepCases(300);
  for (int i = 0; i < cases && !::testing::Test::HasFailure(); ++i) {
    fwsweep::Rng rng(seed, static_cast<std::uint64_t>(i) + 2000000);
    Case c = Draw(rng);
    SCOPED_TRACE(fwsweep::Where(seed, i) + ": " + Describe(c));
    WatchedCard card;
    LoadCase(card, c);
    if (::testing::Test::HasFailure()) return;
    const std::int32_t m0 = card.Position(0);
    const std::int32_t s0 = card.Position(1);
    const Outcome o = RunCase(card, c);
    Judge(card, c);
    const bool shift_done = (card.fw().Axis(1).motion_flags & AXF_CORRECTION) == 0;
    if (o.related && shift_done && (c.kind == kGearRelative || c.kind == kGantry)) {
      // Gear and gantry on a standing master: the slave's travel is the
      // master's through the ratio, and the shift on top (whose end takes
      // the gear's reference afresh: the fraction of a pulse the gear had
      // not yet output is dropped then).
      const double travel = static_cast<double>(card.Position(0) - m0) * (c.kind == kGantry ? 1.0 : c.ratio);
      EXPECT_NEAR(card.Position(1) - s0, travel + o.shift, o.shift != 0 ? 2.5 : 1.5);
    }
  }
}

}  // namespace
}  // namespace followlimits
