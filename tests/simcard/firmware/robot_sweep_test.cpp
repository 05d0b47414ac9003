// Seeded random robot motions on a VRN-9641K, tick by tick: joint, direct,
// line and arc moves, trapezoid and S-curve, elbow positive and negative,
// with none, one or two events (a decelerating or an emergency stop, a
// pause and its resume, a velocity change below or above the driving
// velocity, a change then a stop, a pause or a later change, two pauses, a
// pause then a stop) at any moment of the motion, during the acceleration
// too; the second event (and a resume) comes once the first one's ramp has
// settled or during it. Every cycle the path velocity and each joint are
// judged: the velocity changes no more than the rate in force allows (an
// S-curve's acceleration, too, rises and falls only by its jerk), each
// joint's step changes no more than the path's rate and the curve's own
// bend make it change, a stop stands within its deceleration, and a motion
// not stopped ends on its target. The speed blocks are those the driver
// library sends: rates in the words (the S-curve shaped by the card).
// MVX_SWEEP_SEED picks another run, MVX_ROBOT_SWEEP_CASES the case count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "channel_jerk.h"
#include "group_card.h"
#include "simcard/firmware/robot.h"
#include "simcard/protocol/fw_params.h"
#include "sweep.h"

namespace grouptest {
namespace {

constexpr std::uint32_t kOk = MVX_SUCCESS;

int SweepCases() {
  const char* s = std::getenv("MVX_ROBOT_SWEEP_CASES");
  const long n = s != nullptr && *s != '\0' ? std::strtol(s, nullptr, 0) : 0;
  return n > 0 ? static_cast<int>(n) : 600;
}

// The speed block of a robot move as the card service posts it from the
// driver's request: an S-curve carries the ramps' rates, which the card
// turns into jerks.
AxisCommandRecord RobotSpeed(const Profile& p, bool s_curve) {
  AxisCommandRecord r = MoveCmd(0, 1, p);
  r.speed.profile_type = s_curve ? 1 : 0;
  return r;
}

enum class Kind { kJointRel, kJointAbs, kDirectAbs, kLineAbs, kArcAbs };
enum class Event {
  kNone,
  kStopDec,
  kStopEmg,
  kPauseResume,
  kChange,
  kChangeThenStop,
  kChangeThenPause,
  kChangeThenChange,
  kPauseThenPause,
  kPauseThenStop
};

const char* KindName(Kind k) {
  static const char* const kNames[] = {"joint rel", "joint abs", "direct abs", "line abs", "arc abs"};
  return kNames[static_cast<int>(k)];
}
const char* EventName(Event e) {
  static const char* const kNames[] = {"none",         "stop dec",     "stop emg",
                                       "pause, resume", "change",       "change, stop",
                                       "change, pause, resume", "change, change",
                                       "pause, resume, pause, resume", "pause, stop"};
  return kNames[static_cast<int>(e)];
}

// The Cartesian way of a line or an arc (XY plane): the point at path
// position s (thousandths along the way).
struct Way {
  bool arc = false;
  double start[4] = {};
  double delta[4] = {};
  double length = 0.0;
  double centre[2] = {};  // relative to the start
  double radius = 0.0;
  double sweep = 0.0;  // signed, radians (negative: clockwise)
  void At(double s, double p[4]) const {
    const double f = length > 0.0 ? s / length : 0.0;
    for (int i = 0; i < 4; ++i) p[i] = start[i] + delta[i] * f;
    if (!arc) return;
    const double a0 = std::atan2(-centre[1], -centre[0]);
    const double a = a0 + sweep * f;
    p[0] = start[0] + centre[0] + radius * std::cos(a);
    p[1] = start[1] + centre[1] + radius * std::sin(a);
  }
};

class SweepRobot : public GroupCard {
 public:
  SweepRobot() : GroupCard(0xAE) {
    for (int a = 0; a < 4; ++a) Open(a);
    EXPECT_EQ(Group(0, GPCMD_RB_OPEN), kOk);
    EXPECT_EQ(SetParam(FWP_GP_LENGTH_ARM3, 0, 0), kOk);
  }
  const RobotKinematics& Kin() { return fw().Params().robot; }
  void Joints(double j[4]) {
    for (int m = 0; m < 4; ++m) j[m] = m == kRbZ ? Position(m) : Position(m) / 1000.0;
  }
  std::uint32_t Move(std::uint8_t code, const std::int32_t words[4], const std::int32_t* centre, std::uint8_t dir,
                     const Profile& p, bool s_curve) {
    GroupCommandRecord r = GroupCmd(code);
    r.axis_count = 4;
    for (int i = 0; i < 4; ++i) r.end[i] = words[i];
    for (int i = 0; centre != nullptr && i < 3; ++i) r.centre[i] = centre[i];
    r.arc_direction = dir == 0 ? 1 : 0xFF;
    return Group(0, r, RobotSpeed(p, s_curve));
  }
  // Posts a command for the next tick to take.
  void Post(std::uint8_t code) { PostGroup(0, GroupCmd(code)); }
  void PostChangeVel(std::int32_t v) {
    AxisCommandRecord speed = MoveCmd(0, 1, Profile{0, v, 1, 1});
    speed.speed.profile_type = 0;  // by value
    PostGroup(0, GroupCmd(GPCMD_CHANGE_VEL), speed);
  }
  float PathVelocity() { return Record(0).channel[0].velocity; }
  double PathPosition() { return Record(0).channel[0].exact_position; }
};

// One drawn scenario.
struct Scenario {
  Kind kind = Kind::kJointRel;
  bool s_curve = false;
  int hand = 0;
  double start[4] = {};  // joints, degrees (Z in thousandths)
  Profile profile;
  Event event = Event::kNone;
  double at = 0.5;     // share of the expected time at which the first event comes
  double later = 0.2;  // share after the first event settled at which the second comes
  double change = 1.0;  // new velocity / driving velocity
  double change2 = 1.0;  // the later change's new velocity / driving velocity
  // Cycles into the first event's ramp (a change's, or a pause's on its way
  // to rest) at which the next event comes; -1: once the ramp has settled.
  int mid_ramp = -1;
  std::string Describe() const {
    return std::string(KindName(kind)) + (s_curve ? " S-curve" : " trapezoid") + " hand " + std::to_string(hand) +
           " start (" + std::to_string(start[0]) + ", " + std::to_string(start[1]) + ", " +
           std::to_string(start[2]) + ", " + std::to_string(start[3]) + ") vs " + std::to_string(profile.vs) +
           " vd " + std::to_string(profile.vd) + " acc " + std::to_string(profile.acc) + " dec " +
           std::to_string(profile.dec) + " event " + EventName(event) + " at " + std::to_string(at) + " change " +
           std::to_string(change) + " then " + std::to_string(change2) + " mid-ramp " + std::to_string(mid_ramp);
  }
};

// A wrist radius that keeps every joint well within a degree a cycle and
// off the stretched and the folded arm.
constexpr double kInner = 150000.0;
constexpr double kOuter = 450000.0;

double Radius(const double p[4]) { return std::hypot(p[0], p[1]); }

// The joints of point p of a way, near `prev`.
bool Solve(const RobotKinematics& k, const double p[4], const double prev[4], double j[4]) {
  if (RbInverse(k, p, j, true) != kOk) return false;
  for (int m : {kRbJ1, kRbJ2}) {
    while (j[m] - prev[m] > 180.0) j[m] -= 360.0;
    while (j[m] - prev[m] < -180.0) j[m] += 360.0;
  }
  j[kRbR] = p[3] / 1000.0 - j[kRbJ1] - j[kRbJ2];
  return true;
}

class Judge {
 public:
  Judge(SweepRobot& card, const Scenario& sc, std::int32_t acc, std::int32_t dec)
      : card_(card), sc_(sc), rate_(std::max(acc, dec)) {
    // (An S-curve's ramps peak at rate / (1 - p), p its jerk share, 50 %;
    // the card re-times each ramp to whole even milliseconds.)
    const double span = std::max(1, sc.profile.vd - sc.profile.vs);
    const double ms = std::max(4.0, span / rate_ * 1000.0);
    path_step_ = (sc.s_curve ? 2.0 * rate_ * 1.25 : rate_ * 1.02) * ms / (ms - 2.0) / 1000.0 + 2.0;
    jerk_ = sc.s_curve ? 4.0 * static_cast<double>(rate_) * rate_ / std::max(1, sc.profile.vd - sc.profile.vs) : 0.0;
    for (int m = 0; m < 4; ++m) prev_pos_[m] = card.Position(m);
  }
  void SetWay(const Way* way, const double joint_ratio[4]) {
    way_ = way;
    for (int m = 0; m < 4; ++m) ratio_[m] = joint_ratio[m];
  }
  void EmergencyStopped() { emergency_ = true; }
  // The cycle that took the move has run: it is the first judged from.
  void Begin(const std::int32_t before[4]) {
    for (int m = 0; m < 4; ++m) {
      prev_pos_[m] = card_.Position(m);
      prev_d_[m] = prev_pos_[m] - before[m];
    }
    prev_v_ = card_.PathVelocity();
    const PathChannel& ch = card_.Record(0).channel[0];
    if (sc_.s_curve) turns_.Watch(std::max<double>(ch.image.speed.acceleration, ch.image.speed.deceleration));
    turns_.After(ch, prev_v_, false, cycle_);
  }
  // A ramp of Dec from v down to `to` (a stop's to the start velocity): the
  // card re-times it to whole even milliseconds, which may shorten a short
  // one by up to 2 ms and steepen its rate by as much.
  void NoteStop(double v, double to = -1.0) {
    const double low = to < 0.0 ? sc_.profile.vs : to;
    const double span = std::max(1.0, std::fabs(v - low));
    const double ms = std::max(4.0, span / std::max(1.0, static_cast<double>(sc_.profile.dec)) * 1000.0);
    path_step_ = std::max(path_step_, (sc_.s_curve ? 2.0 * sc_.profile.dec * 1.25 : sc_.profile.dec * 1.02) *
                                          ms / (ms - 2.0) / 1000.0 + 2.0);
  }
  void NoteRate(std::int32_t rate) {
    rate_ = std::max(rate_, rate);
    path_step_ = (sc_.s_curve ? 2.0 * rate_ * 1.25 : rate_ * 1.02) / 1000.0 + 2.0;
  }

  // One tick, judged (`command`: it takes a command posted for it).
  void Step(bool command = false) {
    turns_.Before(card_.Record(0).channel[0]);
    card_.Tick();
    ++cycle_;
    const double v = card_.PathVelocity();
    std::int32_t pos[4];
    double d[4];
    for (int m = 0; m < 4; ++m) {
      pos[m] = card_.Position(m);
      d[m] = pos[m] - prev_pos_[m];
    }
    const std::string at = "cycle " + std::to_string(cycle_) + " v " + std::to_string(v) + " previous " +
                           std::to_string(prev_v_);
    ASSERT_TRUE(std::isfinite(v)) << at;
    const double dv = v - prev_v_;
    if (!emergency_) {
      // The steps from and to the start velocity aside.
      const bool edge = (prev_v_ == 0.0 && v <= sc_.profile.vs + path_step_ + 1.0) ||
                        (v == 0.0 && prev_v_ <= sc_.profile.vs + 2.0 * path_step_ + std::sqrt(2.0 * rate_) + 1.0);
      if (!edge) {
        ASSERT_LE(std::fabs(dv), path_step_) << at << ": the path's velocity steps beyond the rate";
        if (sc_.s_curve && have_dv_ && prev_v_ != 0.0) {
          // The jerk lets the acceleration grow a little each cycle; a ramp
          // (a stop's, a change's) over a shorter span has a steeper jerk,
          // but no S-curve takes a large share of its peak in one cycle. (A
          // cycle or two that end a phase on its mark may take less: the
          // next goes on from the acceleration before them.)
          const double before = std::max({std::fabs(prev_dv_), std::fabs(prev2_dv_), std::fabs(prev3_dv_)});
          ASSERT_LE(std::fabs(dv) - before, std::max(0.4 * path_step_, 2.0 * jerk_ * 1e-6) + 3.0)
              << at << ": the S-curve's acceleration jumps (previous step " << prev_dv_ << ")";
        }
      }
      JudgeJoints(d, at);
    } else {
      for (int m = 0; m < 4; ++m) ASSERT_LE(std::fabs(d[m]), std::fabs(prev_d_[m]) + 2.0) << at << " joint " << m;
    }
    for (int m = 0; m < 4; ++m) {
      prev_pos_[m] = pos[m];
      prev_d_[m] = d[m];
    }
    // An S-curve's acceleration, rising and falling alike, within its jerk
    // in force (an emergency stop has none; the cycle that applies a change
    // met during a ramp may take out that ramp's step, as ChannelJerk says).
    turns_.After(card_.Record(0).channel[0], v, command, cycle_);
    if (!emergency_) {
      ASSERT_LE(turns_.sharpest(), 0.0) << "cycle " << turns_.at() << ": " << turns_.what()
                                        << ": the S-curve's acceleration turns beyond its jerk";
    }
    prev3_dv_ = prev2_dv_;
    prev2_dv_ = prev_dv_;
    prev_dv_ = dv;
    have_dv_ = v != 0.0 && prev_v_ != 0.0;
    prev_v_ = static_cast<float>(v);
  }

  int cycle() const { return cycle_; }

 private:
  // Each joint's step changes by what the path's rate makes of it through
  // the joint's share of the way, and for a Cartesian way what the bend of
  // the curve adds at the path's velocity; a pulse or two of rounding.
  void JudgeJoints(const double d[4], const std::string& at) {
    double share[4] = {ratio_[0], ratio_[1], ratio_[2], ratio_[3]};
    double bend[4] = {};
    const double s_step = card_.PathVelocity() / 1000.0;
    // The last cycle of a way runs only what is left of it.
    if (card_.Record(0).channel[0].remaining <= 2.0 * s_step + 2.0) return;
    if (way_ != nullptr) {
      const double s = card_.PathPosition();
      const double h = std::max(50.0, s_step);
      double j0[4], jm[4], jp[4], p[4], now[4];
      card_.Joints(now);
      way_->At(s, p);
      if (!Solve(card_.Kin(), p, now, j0)) return;
      way_->At(std::max(0.0, s - h), p);
      if (!Solve(card_.Kin(), p, j0, jm)) return;
      way_->At(std::min(way_->length, s + h), p);
      if (!Solve(card_.Kin(), p, j0, jp)) return;
      for (int m = 0; m < 4; ++m) {
        const double per_unit = m == kRbZ ? 1.0 : 1000.0;  // pulses of a joint value
        share[m] = std::fabs(jp[m] - jm[m]) / (2.0 * h) * per_unit;
        bend[m] = std::fabs(jp[m] - 2.0 * j0[m] + jm[m]) / (h * h) * per_unit;
      }
    }
    for (int m = 0; m < 4; ++m) {
      const double most = std::fabs(share[m]) * path_step_ / 1000.0 * 1.1 + bend[m] * s_step * s_step * 1.5 + 3.5;
      ASSERT_LE(std::fabs(d[m] - prev_d_[m]), most)
          << at << ": joint " << m << " step " << d[m] << " after " << prev_d_[m];
    }
  }

  SweepRobot& card_;
  const Scenario& sc_;
  std::int32_t rate_;
  double path_step_ = 0.0;
  double jerk_ = 0.0;
  fwjerk::ChannelJerk turns_;
  const Way* way_ = nullptr;
  double ratio_[4] = {};
  bool emergency_ = false;
  int cycle_ = 0;
  float prev_v_ = 0.0f;
  double prev_dv_ = 0.0;
  double prev2_dv_ = 0.0;
  double prev3_dv_ = 0.0;
  bool have_dv_ = false;
  std::int32_t prev_pos_[4] = {};
  double prev_d_[4] = {};
};

// Draws a start pose whose wrist lies within the annulus, in the hand.
void DrawStart(fwsweep::Rng& rng, Scenario& sc) {
  const RobotKinematics k = [] {
    RobotKinematics r{};
    RbSetArmLength(r, 0, 250000);
    RbSetArmLength(r, 1, 250000);
    return r;
  }();
  for (;;) {
    sc.start[kRbJ1] = rng.Uniform(-150, 150);
    sc.start[kRbJ2] = rng.Uniform(40, 140) * (sc.hand == 0 ? 1 : -1);
    sc.start[kRbZ] = std::round(rng.Uniform(-20000, 20000));
    sc.start[kRbR] = rng.Uniform(-90, 90);
    double p[4];
    RbForward(k, sc.start, p);
    const double r = Radius(p);
    if (r > kInner + 20000 && r < kOuter - 20000) return;
  }
}

// The way of a line or an arc from p0 that stays in the annulus.
bool DrawWay(fwsweep::Rng& rng, bool arc, const double p0[4], Way& way, std::int32_t words[4],
             std::int32_t centre[3], std::uint8_t& dir) {
  std::copy(p0, p0 + 4, way.start);
  if (!arc) {
    const double len = rng.Uniform(5000, 150000);
    const double a = rng.Uniform(-M_PI, M_PI);
    double end[4] = {p0[0] + len * std::cos(a), p0[1] + len * std::sin(a), p0[2] + rng.Uniform(-5000, 5000),
                     p0[3] + rng.Uniform(-30000, 30000)};
    for (int i = 0; i < 4; ++i) end[i] = std::round(end[i]);
    for (int i = 0; i < 4; ++i) way.delta[i] = end[i] - p0[i];
    way.length = std::max(std::fabs(way.delta[3]), std::sqrt(way.delta[0] * way.delta[0] + way.delta[1] * way.delta[1] +
                                                             way.delta[2] * way.delta[2]));
    for (int s = 0; s <= 20; ++s) {
      double p[4];
      way.At(way.length * s / 20.0, p);
      if (Radius(p) < kInner || Radius(p) > kOuter) return false;
    }
    for (int i = 0; i < 4; ++i) words[i] = static_cast<std::int32_t>(end[i]);
    return true;
  }
  way.arc = true;
  way.radius = rng.Uniform(10000, 80000);
  const double a = rng.Uniform(-M_PI, M_PI);
  way.centre[0] = way.radius * std::cos(a);
  way.centre[1] = way.radius * std::sin(a);
  dir = rng.Chance(0.5) ? 0 : 1;
  const double sweep = rng.Uniform(0.3, 3.0) * (dir == 0 ? -1.0 : 1.0);
  const double cx = p0[0] + way.centre[0];
  const double cy = p0[1] + way.centre[1];
  const double c_r = std::hypot(cx, cy);
  if (c_r - way.radius < kInner || c_r + way.radius > kOuter) return false;
  const double a0 = std::atan2(-way.centre[1], -way.centre[0]);
  double end[4] = {std::round(cx + way.radius * std::cos(a0 + sweep)), std::round(cy + way.radius * std::sin(a0 + sweep)),
                   p0[2], p0[3]};
  // The arc as the card takes it: from the rounded end's angle.
  const double a1 = std::atan2(end[1] - cy, end[0] - cx);
  double swept = a1 - a0;
  if (dir == 0) {
    while (swept >= 0) swept -= 2 * M_PI;
  } else {
    while (swept <= 0) swept += 2 * M_PI;
  }
  way.sweep = swept;
  way.length = std::fabs(swept) * way.radius;
  for (int i = 0; i < 4; ++i) words[i] = static_cast<std::int32_t>(end[i]);
  centre[0] = static_cast<std::int32_t>(std::round(cx));
  centre[1] = static_cast<std::int32_t>(std::round(cy));
  centre[2] = static_cast<std::int32_t>(p0[2]);
  return true;
}

// The events of a scenario on its running motion, every cycle judged.
struct Events {
  SweepRobot& card;
  Judge& judge;
  const Scenario& sc;
  double vd;        // the driving velocity
  double expected;  // cycles the motion takes
  int bound;        // cycles it may take at most
  bool stopped = false;
  bool emergency = false;
  std::uint32_t refused = kOk;  // the code of a change refused on the way
  double top = vd;  // the highest velocity in force so far

  // Runs `cycles` judged cycles, or until the robot stands.
  void run(int cycles) {
    for (int i = 0; i < cycles && !::testing::Test::HasFatalFailure(); ++i) {
      if (card.GroupState(0) == GP_PUB_READY || card.GroupState(0) == GP_PUB_ERROR_STOP) return;
      judge.Step();
    }
  }
  template <typename Pred>
  void run_while(Pred pred, int most) {
    for (int i = 0; i < most && pred() && !::testing::Test::HasFatalFailure(); ++i) judge.Step();
  }
  // A command taken by a judged tick; the group's result.
  std::uint32_t command(std::uint8_t code) {
    card.Post(code);
    judge.Step(true);
    return card.GroupError(0);
  }
  std::uint32_t change_vel(std::int32_t v) {
    card.PostChangeVel(v);
    judge.Step(true);
    return card.GroupError(0);
  }
  bool Decelerating() { return (card.Record(0).channel[0].phase & kPhaseDecelerating) != 0; }

  void Fire() {
    switch (sc.event) {
      case Event::kStopDec:
        StopDec();
        break;
      case Event::kStopEmg:
        judge.EmergencyStopped();
        EXPECT_EQ(command(GPCMD_STOP_EMG), kOk);
        stopped = emergency = true;
        break;
      case Event::kPauseResume:
        PauseResume();
        break;
      case Event::kPauseThenPause:
        if (PauseResume()) {
          run(static_cast<int>(sc.later * expected));
          if (card.GroupState(0) == GP_PUB_MOVING) PauseResume();
        }
        break;
      case Event::kPauseThenStop:
        PauseThenStop();
        break;
      case Event::kChangeThenPause:
      case Event::kChange:
      case Event::kChangeThenStop:
      case Event::kChangeThenChange:
        if (ChangeSettled() && sc.event != Event::kChange) {
          if (sc.event == Event::kChangeThenStop) {
            StopDec();
          } else if (sc.event == Event::kChangeThenChange) {
            LaterChange();
          } else {
            PauseResume();
          }
        }
        break;
      case Event::kNone:
        break;
    }
    run(bound);
  }

  // A decelerating stop, which stands within its ramp's time and way, with
  // the tail of an S-curve's jerk and a few cycles of shaping. An S-curve
  // stopped while it accelerates first lets its acceleration ease off at
  // its jerk: it peaks a little above where it was stopped (never above the
  // velocity in force) and brakes from there.
  void StopDec() {
    const double v0 = card.PathVelocity();
    const double s0 = card.PathPosition();
    judge.NoteStop(v0);
    EXPECT_EQ(command(GPCMD_STOP_DEC), kOk);
    stopped = true;
    const int from = judge.cycle();
    double peak = std::max<double>(v0, card.PathVelocity());
    double s_peak = card.PathPosition();
    int peak_cycle = from;
    for (int i = 0; i < bound && !::testing::Test::HasFatalFailure(); ++i) {
      if (card.GroupState(0) == GP_PUB_READY || card.GroupState(0) == GP_PUB_ERROR_STOP) break;
      judge.Step();
      if (card.PathVelocity() > peak) {
        peak = card.PathVelocity();
        s_peak = card.PathPosition();
        peak_cycle = judge.cycle();
      }
    }
    EXPECT_LE(peak, std::max(v0, top) + 2.0) << "the stop runs above the velocity in force";
    const double dec = sc.profile.dec;
    const double jerk_time = sc.s_curve ? 0.5 * (vd - sc.profile.vs) / dec : 0.0;
    EXPECT_LE(judge.cycle() - peak_cycle, (peak / dec + jerk_time) * 1000.0 * 1.1 + 10.0)
        << "the stop takes too long";
    const double room = std::max(0.0, peak * peak - sc.profile.vs * sc.profile.vs) / (2.0 * dec) * 1.05 +
                        2.0 * peak / 1000.0 + peak * jerk_time + 5.0;
    EXPECT_LE(s_peak - s0, peak * (peak_cycle - from + 1) / 1000.0 + 5.0) << "the stop eases off too late";
    EXPECT_LE(card.PathPosition() - s_peak, room) << "the stop runs too far";
  }

  // A change of velocity, run until it has settled (the velocity at the new
  // one, the robot still cruising), then a while longer; false when the
  // motion has ended or brakes to its end by then (or the change was
  // refused, too late to take: the move then ends as planned).
  bool ChangeSettled() {
    std::int32_t to = 0;
    if (!Change(sc.change, to)) return false;
    // The next event comes during the change's ramp, or once it settled.
    int ramp = 0;
    run_while([&] { return card.GroupState(0) == GP_PUB_MOVING && std::fabs(card.PathVelocity() - to) > 2.0 &&
                           !Decelerating() && (sc.mid_ramp < 0 || ramp++ < sc.mid_ramp); },
              bound);
    const bool mid_ramp = sc.mid_ramp >= 0 && std::fabs(card.PathVelocity() - to) > 2.0;
    // A trapezoid's change brakes at the rate its plan re-timed to the room
    // left, and its ramp to the end is the shorter one from the new
    // velocity: the rates in force from now on.
    if (!sc.s_curve) judge.NoteRate(card.Record(0).channel[0].change.deceleration);
    judge.NoteStop(std::max<double>(to, card.PathVelocity()));
    if (sc.event == Event::kChange || card.GroupState(0) != GP_PUB_MOVING || Decelerating()) return false;
    if (mid_ramp) return true;
    run(static_cast<int>(sc.later * expected));
    if (card.GroupState(0) != GP_PUB_MOVING || Decelerating()) return false;
    EXPECT_EQ(card.GroupError(0), kOk) << "the change";
    return true;
  }

  // A pause, which stands, then its resume; false when none came (a pause
  // that comes to rest a little short of the end cannot be resumed from
  // there, with no room to start again and brake: the group's resume, not
  // the robot's, and left out here; so is a pause in the final
  // deceleration).
  bool PauseResume() {
    if (!Pause()) return false;
    // The resume comes while the pause still brakes, or at rest.
    if (StillBraking()) {
      EXPECT_EQ(command(GPCMD_RESUME), kOk);
      judge.NoteStop(card.PathVelocity(), sc.profile.vd);
      return true;
    }
    if (card.GroupState(0) != GP_PUB_PAUSED) return false;
    run_while([&] { return card.PathVelocity() != 0.0f; }, bound);
    EXPECT_EQ(card.PathVelocity(), 0.0f);
    EXPECT_EQ(command(GPCMD_RESUME), kOk);
    return true;
  }

  // A pause, then a decelerating stop while it still brakes (or once it
  // stands paused): the stop ends the motion within the pause's ramp.
  void PauseThenStop() {
    if (!Pause()) return;
    StillBraking();
    if (card.GroupState(0) == GP_PUB_READY) return;
    StopDec();
  }

  // A pause where there is room to pause and resume; false when none was
  // sent.
  bool Pause() {
    const double v_now = card.PathVelocity();
    const double room = card.Record(0).channel[0].remaining;
    if (Decelerating() ||
        room < 4.0 * v_now * v_now / (2.0 * std::min(sc.profile.acc, sc.profile.dec)) + v_now / 100.0) {
      return false;
    }
    judge.NoteStop(v_now);
    EXPECT_EQ(command(GPCMD_PAUSE), kOk);
    return true;
  }

  // Runs the pause's braking for the scenario's cycles into it (or to its
  // end); whether it still brakes.
  bool StillBraking() {
    int ramp = 0;
    run_while([&] {
      return card.GroupState(0) != GP_PUB_PAUSED && card.GroupState(0) != GP_PUB_READY &&
             (sc.mid_ramp < 0 || ramp++ < sc.mid_ramp);
    }, bound);
    return sc.mid_ramp >= 0 && card.GroupState(0) == GP_PUB_MOVING && card.PathVelocity() > 0.0f;
  }

  // A later change, which the robot takes from the velocity it has (or
  // refuses, too near its end to take).
  void LaterChange() {
    std::int32_t to = 0;
    if (Change(sc.change2, to) && !sc.s_curve) judge.NoteRate(card.Record(0).channel[0].change.deceleration);
  }

  // A change to `share` of the driving velocity (`to`, never at or below
  // the start velocity); false when refused, too late to take (the move
  // then ends as planned).
  bool Change(double share, std::int32_t& to) {
    to = std::max<std::int32_t>(sc.profile.vs + 100, static_cast<std::int32_t>(share * sc.profile.vd));
    top = std::max<double>(top, to);
    judge.NoteStop(card.PathVelocity(), to);
    judge.NoteStop(to);
    const std::uint32_t rc = change_vel(to);
    if (rc == kOk) return true;
    EXPECT_EQ(rc, MVX_ERR_AX_NOT_ENOUGH_FOR_CHANGING_VEL);
    refused = rc;
    return false;
  }
};

// The move of a scenario from where the robot stands (joints j0, point
// p0): its command and words, its way and the joints' shares of it; false
// when the drawn move does not fit (the scenario is drawn again).
struct Planned {
  std::uint8_t code = GPCMD_RB_MOVE_REL;
  std::int32_t words[4] = {};
  std::int32_t centre[3] = {};
  std::uint8_t dir = 0;
  Way way;
  double ratio[4] = {};
  double length = 0.0;  // of the channel's path, its units
};

bool PlanMove(fwsweep::Rng& rng, SweepRobot& card, Scenario& sc, const double j0[4], const double p0[4],
              Planned& planned) {
  std::int32_t(&words)[4] = planned.words;
  std::int32_t(&centre)[3] = planned.centre;
  std::uint8_t& dir = planned.dir;
  Way& way = planned.way;
  double(&ratio)[4] = planned.ratio;
  double& length = planned.length;
  std::uint8_t& code = planned.code;
  switch (sc.kind) {
    case Kind::kJointRel:
    case Kind::kJointAbs: {
      std::int32_t dist[4];
      for (int m = 0; m < 4; ++m) dist[m] = static_cast<std::int32_t>(std::round(rng.Uniform(-60000, 60000)));
      if (rng.Chance(0.3)) dist[rng.Int(0, 3)] = 0;
      // The elbow keeps its side.
      if (std::fabs(j0[kRbJ2] * 1000 + dist[kRbJ2]) < 20000) dist[kRbJ2] = -dist[kRbJ2];
      double most = 0;
      for (int m = 0; m < 4; ++m) most = std::max(most, std::fabs(static_cast<double>(dist[m])));
      if (most < 100) return false;
      for (int m = 0; m < 4; ++m) ratio[m] = dist[m] / most;
      length = most;
      code = sc.kind == Kind::kJointRel ? GPCMD_RB_MOVE_REL : GPCMD_RB_MOVE_ABS;
      for (int m = 0; m < 4; ++m) words[m] = sc.kind == Kind::kJointRel ? dist[m] : card.Position(m) + dist[m];
      break;
    }
    case Kind::kDirectAbs: {
      Scenario other = sc;
      DrawStart(rng, other);
      double p[4];
      RbForward(card.Kin(), other.start, p);
      for (int i = 0; i < 4; ++i) words[i] = static_cast<std::int32_t>(std::round(i == 3 ? p[i] : p[i]));
      double tj[4];
      double pw[4] = {static_cast<double>(words[0]), static_cast<double>(words[1]), static_cast<double>(words[2]),
                      static_cast<double>(words[3])};
      if (!Solve(card.Kin(), pw, j0, tj)) return false;
      double most = 0;
      double dist[4];
      for (int m = 0; m < 4; ++m) {
        dist[m] = std::round(m == kRbZ ? tj[m] : tj[m] * 1000) - card.Position(m);
        most = std::max(most, std::fabs(dist[m]));
      }
      if (most < 100) return false;
      for (int m = 0; m < 4; ++m) ratio[m] = dist[m] / most;
      length = most;
      code = GPCMD_RB_MOVE_DIRECT_ABS;
      break;
    }
    case Kind::kLineAbs:
    case Kind::kArcAbs: {
      const bool arc = sc.kind == Kind::kArcAbs;
      if (!DrawWay(rng, arc, p0, way, words, centre, dir)) return false;
      length = way.length;
      code = arc ? GPCMD_RB_MOVE_ARC_ABS : GPCMD_RB_MOVE_LINEAR_ABS;
      // A velocity at which no joint turns near a degree a cycle.
      double worst = 0;
      double prev[4];
      std::copy(j0, j0 + 4, prev);
      for (int s = 1; s <= 400; ++s) {
        double p[4], j[4];
        way.At(way.length * s / 400.0, p);
        if (!Solve(card.Kin(), p, prev, j)) return false;
        for (int m : {kRbJ1, kRbJ2, kRbR}) worst = std::max(worst, std::fabs(j[m] - prev[m]) / (way.length / 400.0));
        std::copy(j, j + 4, prev);
      }
      // worst: degrees per path unit; at most 0.4 degree a cycle at the
      // highest velocity (a change may raise it by half).
      const double cap = 0.4 / std::max(worst, 1e-12) * 1000.0 / 1.5;
      sc.profile.vd = static_cast<std::int32_t>(std::min<double>(sc.profile.vd, cap));
      sc.profile.vs = std::min(sc.profile.vs, sc.profile.vd / 4);
      if (sc.profile.vd < 2000) return false;
      sc.profile.acc = std::max(sc.profile.acc, sc.profile.vd);
      sc.profile.dec = std::max(sc.profile.dec, sc.profile.vd);
      break;
    }
  }
  return length >= 100;
}

// Runs one scenario; false when it could not be set up (drawn again).
bool RunScenario(fwsweep::Rng& rng, Scenario& sc) {
  SweepRobot card;
  // To the start pose, then the hand.
  std::int32_t pose[4];
  for (int m = 0; m < 4; ++m) pose[m] = static_cast<std::int32_t>(std::round(m == kRbZ ? sc.start[m] : sc.start[m] * 1000));
  const Profile fast{0, 400000, 4000000, 4000000};
  EXPECT_EQ(card.Move(GPCMD_RB_MOVE_ABS, pose, nullptr, 0, fast, false), kOk);
  EXPECT_TRUE(card.RunGroupToRest(0));
  EXPECT_EQ(card.SetParam(FWP_GP_HAND_MODE, 0, static_cast<std::uint32_t>(sc.hand)), kOk);
  double j0[4];
  card.Joints(j0);
  double p0[4];
  RbForward(card.Kin(), j0, p0);

  Planned planned;
  if (!PlanMove(rng, card, sc, j0, p0, planned)) return false;
  const std::int32_t* words = planned.words;
  const std::int32_t* centre = planned.centre;
  const std::uint8_t dir = planned.dir;
  const Way& way = planned.way;
  const double* ratio = planned.ratio;
  const double length = planned.length;
  const std::uint8_t code = planned.code;

  SCOPED_TRACE(sc.Describe());
  Judge judge(card, sc, sc.profile.acc, sc.profile.dec);
  judge.SetWay(sc.kind == Kind::kLineAbs || sc.kind == Kind::kArcAbs ? &way : nullptr, ratio);
  std::int32_t before[4];
  for (int m = 0; m < 4; ++m) before[m] = card.Position(m);
  const std::uint32_t started = card.Move(code, words, centre, dir, sc.profile, sc.s_curve);
  judge.Begin(before);
  EXPECT_EQ(started, kOk);
  if (started != kOk) return true;
  // The expected time of the motion, cycles.
  const double vd = sc.profile.vd;
  const double expected = (length / vd + vd / sc.profile.acc + vd / sc.profile.dec) * 1000.0 + 10.0;
  Events ev{card, judge, sc, vd, expected, static_cast<int>(expected * 6 + 20000)};
  ev.run(static_cast<int>(sc.at * expected));
  if (card.GroupState(0) == GP_PUB_MOVING && sc.event != Event::kNone) ev.Fire();
  const int bound = ev.bound;
  const bool stopped = ev.stopped;
  const bool emergency = ev.emergency;
  const std::uint32_t refused = ev.refused;
  ev.run(bound);
  if (::testing::Test::HasFatalFailure()) return true;
  EXPECT_EQ(card.GroupState(0), GP_PUB_READY) << "the robot stands ready";
  EXPECT_EQ(card.GroupError(0), refused);
  if (stopped || emergency) return true;
  // Not stopped: on its target.
  double j[4];
  card.Joints(j);
  if (sc.kind == Kind::kJointRel || sc.kind == Kind::kJointAbs) {
    for (int m = 0; m < 4; ++m) {
      const std::int32_t target = sc.kind == Kind::kJointRel ? pose[m] + words[m] : words[m];
      EXPECT_EQ(card.Position(m), target) << "joint " << m;
    }
  } else {
    double w[4];
    RbForward(card.Kin(), j, w);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i], words[i], i < 2 ? 20.0 : 3.0) << "place " << i;  // a pulse of J1 sweeps 9 at full stretch
  }
  return true;
}

TEST(RobotSweep, EveryMotionKeepsItsRatesCycleByCycleOnEveryJoint) {
  const std::uint64_t seed = fwsweep::RunSeed();
  const int cases = SweepCases();
  int run = 0;
  // MVX_ROBOT_SWEEP_CASE=n runs case n alone.
  const char* only = std::getenv("MVX_ROBOT_SWEEP_CASE");
  const int first = only != nullptr && *only != '\0' ? static_cast<int>(std::strtol(only, nullptr, 0)) : 0;
  const int last = only != nullptr && *only != '\0' ? first + 1 : cases;
  for (int i = first; i < last && !::testing::Test::HasFatalFailure(); ++i) {
    fwsweep::Rng rng(seed, static_cast<std::uint64_t>(i));
    Scenario sc;
    sc.kind = static_cast<Kind>(rng.Int(0, 4));
    sc.s_curve = rng.Chance(0.5);
    sc.hand = rng.Chance(0.5) ? 1 : 0;
    DrawStart(rng, sc);
    sc.profile.vd = static_cast<std::int32_t>(rng.LogUniform(5000, 150000));
    sc.profile.vs = rng.Chance(0.5) ? 0 : static_cast<std::int32_t>(rng.Uniform(0, 0.2) * sc.profile.vd);
    sc.profile.acc = static_cast<std::int32_t>(sc.profile.vd * rng.LogUniform(2, 20));
    sc.profile.dec = static_cast<std::int32_t>(sc.profile.vd * rng.LogUniform(2, 20));
    sc.event = static_cast<Event>(rng.Int(0, 9));
    sc.at = rng.Uniform(0.0, 1.0);
    sc.later = rng.Uniform(0.0, 0.5);
    sc.change = rng.Uniform(0.3, 1.5);
    sc.change2 = rng.Uniform(0.3, 1.5);
    // Half the two-event cases (and pauses) fire the next event during the
    // first one's ramp.
    sc.mid_ramp = rng.Chance(0.5) ? static_cast<int>(rng.Int(1, 200)) : -1;
    SCOPED_TRACE(fwsweep::Where(seed, i));
    if (RunScenario(rng, sc)) ++run;
  }
  EXPECT_GE(run, (last - first) / 2) << "most drawn scenarios could be set up";
}

}  // namespace
}  // namespace grouptest
