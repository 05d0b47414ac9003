#pragma once
// One axis of a running card, moved the way a user's calls move it: every
// move planned by the driver library's own planner for a profile set, posted
// as the card service posts it, and every cycle of the motion checked
// against the limits the user set (the velocity never changes by more than
// the rate in force allows, an S-curve's acceleration by no more than its
// jerk, the position advances as the velocity says, the motion ends on its
// target, in time).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>

#include "axis_card.h"
#include "jerk_turn.h"
#include "mvx/states.h"
#include "simcard/driver/units.h"

namespace limitstest {

using namespace simcard;
using namespace simcard::fw;

// A user's profile set (pulses), as the axis properties hold it.
struct UserProfile {
  std::int32_t vs = 0;
  std::int32_t vd = 50000;
  std::int32_t acc = 200000;
  std::int32_t dec = 200000;
  bool s_curve = false;
  float pct = 50.0f;
};

inline tessa::ProfileSet SetOf(const UserProfile& u) {
  tessa::ProfileSet s;
  s.vel_low = static_cast<std::uint32_t>(u.vs);
  s.vel_high = static_cast<std::uint32_t>(u.vd);
  s.acc = static_cast<std::uint32_t>(u.acc);
  s.dec = static_cast<std::uint32_t>(u.dec);
  s.jerk_mode = u.s_curve ? 1 : 0;
  s.scurve_percent = u.pct;
  return s;
}

// The speed block the service writes from a driver profile for a move: an
// S-curve travels with its rates, from which the card derives the jerks of
// its ramps.
inline void TakeProfile(AxisCommandRecord& r, const tessa::MoveProfile& p) {
  const bool s = p.acc_jerk != 0 || p.dec_jerk != 0;
  r.speed.start_velocity = p.start_vel;
  r.speed.driving_velocity = p.drive_vel;
  r.speed.acceleration = p.acc;
  r.speed.deceleration = p.dec;
  r.speed.profile_type = s ? kProfileSCurveRates : kProfileTrapezoid;
}

// The distance a decelerating stop from v at `rate` may run: the ramp's own
// (an S-curve's mean deceleration is its rate), to 5 % for the whole cycles
// it is shaped in, the cycle that takes the command and the one that ends
// it, and `jerk_time` (s) at v: a stop in the tail of an S-curve
// deceleration lets that taper out.
inline double StopRoom(double v, double vs, double rate, double jerk_time) {
  return std::max(0.0, v * v - vs * vs) / (2.0 * rate) * 1.05 + 2.0 * v / 1000.0 + v * jerk_time + 5.0;
}

class Machine {
 public:
  explicit Machine(const UserProfile& u) : u_(u), card_(0xA7) {
    card_.Open(0);
    EXPECT_EQ(card_.SetParam(FWP_AX_JERK_PERCENT, 0, static_cast<std::uint32_t>(u.pct)), MVX_SUCCESS);
    NoteRate(std::max(u.acc, u.dec));
  }

  axcmdtest::AxisCard& card() { return card_; }
  const AxisRecord& axis() { return card_.fw().Axis(0); }

  // A rate that comes into force (a stop with its own deceleration).
  void NoteRate(std::int32_t rate) {
    const double peak = u_.s_curve ? rate / (1.0 - u_.pct / 100.0) : rate;
    rate_limit_ = std::max(rate_limit_, peak);
  }

  std::uint32_t MoveRel(std::int32_t distance) {
    tessa::MoveProfile p{};
    EXPECT_EQ(tessa::TessaPlanProfile(p, SetOf(u_), distance), MVX_SUCCESS);
    AxisCommandRecord r = axcmdtest::Cmd(AXCMD_MOVE);
    r.value = distance;
    TakeProfile(r, p);
    r.speed.decel_distance = p.dec_distance;
    r.speed.direction = 1;
    target_ = distance;
    planned_ = p;
    jerk_ = std::max(p.acc_jerk, p.dec_jerk);
    NoteJerk(std::max(jerk_, RampJerk(p, p.dec)));
    // The driver re-times the ramps to whole even milliseconds: the rates
    // it sends are the ones in force.
    NoteRate(std::max(p.acc, p.dec));
    return Command(r);
  }

  std::uint32_t MoveVel() {
    tessa::MoveProfile p = tessa::TessaProfileWords(SetOf(u_));
    if (u_.s_curve) tessa::TessaSCurveWithRates(p, u_.pct);
    AxisCommandRecord r = axcmdtest::Cmd(AXCMD_MOVE_VEL);
    TakeProfile(r, p);
    r.speed.direction = 1;
    target_ = -1;
    planned_ = p;
    jerk_ = std::max(p.acc_jerk, p.dec_jerk);
    NoteJerk(std::max(jerk_, RampJerk(p, p.dec)));
    return Command(r);
  }

  std::uint32_t ChangePos(std::int32_t n) {
    AxisCommandRecord r = axcmdtest::Cmd(AXCMD_CHANGE_POS);
    r.value = n;
    r.speed.direction = 1;
    // The cycle that takes the change already runs toward a farther target.
    const std::int32_t old = target_;
    changed_ = true;
    target_ = std::max(old, n);
    const std::uint32_t rc = Command(r);
    target_ = rc == MVX_SUCCESS ? n : old;
    return rc;
  }

  std::uint32_t ChangeVel(std::int32_t v) {
    AxisCommandRecord r = axcmdtest::Cmd(AXCMD_CHANGE_VEL);
    changed_ = true;
    r.speed.driving_velocity = v;
    // (An S-curve's ramps over a larger span keep their peak rate.)
    return Command(r);
  }

  std::uint32_t StopDec() {
    stopped_ = true;
    // (The deceleration the driver planned: the rate itself, also where
    // its jerk word is clipped.)
    NoteStop(planned_.dec);
    return Command(axcmdtest::Cmd(AXCMD_STOP_DEC));
  }

  std::uint32_t StopDecEx(std::int32_t dec) {
    stopped_ = true;
    NoteRate(dec);
    NoteStop(dec);
    AxisCommandRecord r = axcmdtest::Cmd(AXCMD_STOP_DEC_EX);
    r.speed.deceleration = dec;
    return Command(r);
  }

  // Runs until the cycle `until` holds (after its tick) or the axis is
  // ready, checking every cycle.
  void RunUntil(const std::function<bool()>& until, int bound = 200000) {
    for (int i = 0; i < bound && !::testing::Test::HasFatalFailure(); ++i) {
      if (until && until()) return;
      if (Ready()) return;
      Step();
    }
  }
  void RunCycles(int n) {
    for (int i = 0; i < n && !::testing::Test::HasFatalFailure() && !Ready(); ++i) Step();
  }
  // Runs to the end; false when the motion has not ended within `bound`
  // cycles.
  bool RunToEnd(int bound) {
    for (int i = 0; i < bound && !::testing::Test::HasFatalFailure(); ++i) {
      if (Ready()) return true;
      Step();
    }
    return Ready();
  }

  bool Ready() { return card_.State(0) == MVX_AX_STATE_READY; }
  std::int32_t Position() { return card_.Position(0); }
  int cycles() const { return cycles_; }
  std::int32_t target() const { return target_; }
  bool stopped() const { return stopped_; }
  float peak_velocity() const { return peak_v_; }
  // The largest change of the velocity in one cycle, but for the steps from
  // and to the start velocity, and the largest rate in force (pulses/s^2,
  // an S-curve's the peak of its ramps, rate / (1 - p)).
  double steepest_step() const { return steepest_; }
  // The largest drop to rest above the start velocity: what the last cycle
  // of a motion had not yet taken off.
  double end_step() const { return end_step_; }
  double rate_in_force() const { return rate_limit_; }
  // The largest change of an S-curve's acceleration in one cycle (pulses/s
  // per cycle, per cycle), and the largest jerk in force (pulses/s^3).
  double sharpest_turn() const { return sharpest_; }
  double jerk_in_force() const { return jerk_limit_; }
  // How far the last decelerating stop has run beyond the distance its
  // rate allows (StopRoom; <= 0 within it).
  double stop_overrun() { return Position() - stop_from_ - stop_room_; }
  // The profile the driver planned for the last move.
  const tessa::MoveProfile& planned() const { return planned_; }
  // The largest fall of the velocity in one cycle since the last call to
  // ResetBraking, but for the drop to 0 at the end of a motion.
  double braking() const { return braking_; }
  void ResetBraking() { braking_ = 0.0; }

 private:
  std::uint32_t Command(const AxisCommandRecord& r) {
    card_.Post(0, r);
    Step();
    return card_.LastError(0);
  }

  // The jerk of the move's ramp at `rate`: the card's deceleration runs at
  // it also where the word the driver sends is clipped.
  double RampJerk(const tessa::MoveProfile& p, std::int32_t rate) const {
    return u_.s_curve ? tessa::TessaRampJerk(p.drive_vel, p.start_vel, rate, u_.pct) : 0.0;
  }
  // A jerk that comes into force.
  void NoteJerk(double jerk) { jerk_limit_ = std::max(jerk_limit_, jerk); }
  // The jerk of an S-curve stop at `rate` from the velocity the axis has: a
  // ramp's jerk is the one of the ramp it shapes, rate^2 / ((1 - p) p dv).
  double StopJerk(std::int32_t rate) {
    const double p = u_.pct / 100.0;
    const double dv = std::max(1.0, static_cast<double>(axis().velocity) - u_.vs);
    return static_cast<double>(rate) * rate / ((1.0 - p) * p * dv);
  }

  void NoteStop(std::int32_t rate) {
    stop_from_ = Position();
    // (The longest jerk phase of the move's ramps.)
    const double jerk_time = u_.s_curve ? u_.pct / 100.0 * (u_.vd - u_.vs) / std::min(u_.acc, u_.dec) : 0.0;
    double v = axis().velocity;
    double lead_in = 0.0;
    if (u_.s_curve) {
      // An S-curve that accelerates first takes its acceleration a down,
      // at the larger of the stop's jerk and the jerk of the ramp it is in:
      // a^2 / 2j more velocity, over a / j seconds.
      const double stop_jerk = StopJerk(rate);
      NoteJerk(stop_jerk);
      const double j = std::max<double>(stop_jerk, axis().speed().acceleration);
      const double a = std::max(0.0, (static_cast<double>(prev_v_) - pprev_v_) * 1000.0);
      lead_in = a / j;
      v += a * a / (2.0 * j);
    }
    stop_room_ = StopRoom(v, u_.vs, rate, jerk_time) + v * lead_in;
  }

  void Step() {
    const std::int32_t before = card_.Position(0);
    card_.Tick();
    ++cycles_;
    const AxisRecord& ax = card_.fw().Axis(0);
    const float v = ax.velocity;
    const std::int32_t moved = card_.Position(0) - before;
    const std::string at = "cycle " + std::to_string(cycles_) + " phase 0x" + ToHex(ax.phase) + " v " +
                           std::to_string(v) + " previous " + std::to_string(prev_v_) + " moved " +
                           std::to_string(moved) + " at " + std::to_string(card_.Position(0));
    ASSERT_TRUE(std::isfinite(v)) << at;
    ASSERT_GE(moved, 0) << at << ": a pulse against the direction";
    if (target_ >= 0) {
      ASSERT_LE(card_.Position(0), target_) << at << ": past the target";
    }
    // The velocity changes by at most the rate in force, but for the step
    // from and to the start velocity.
    const double step = std::fabs(static_cast<double>(v) - prev_v_);
    // (A trapezoid's ramps hold their rates to the percent.)
    const double per_cycle = rate_limit_ * (u_.s_curve ? 1.15 : 1.02) / 1000.0 + jerk_ * 1e-6 + 2.0;
    // The end of a motion drops what is left to 0: the start velocity and
    // what the last cycle of its ramp had not yet taken off (the ramp ends
    // on its target within a cycle or two, or, slower than a pulse a cycle,
    // on its last whole pulse: the velocity of a ramp one pulse from its
    // end).
    const bool start_step = (prev_v_ == 0.0f && v <= u_.vs + per_cycle + 1.0f) ||
                            (v == 0.0f && prev_v_ <= u_.vs + 2.0 * per_cycle + std::sqrt(2.0 * rate_limit_) + 1.0f);
    if (!start_step) {
      // (An S-curve's jerk phase ends on a whole cycle: its peak may be
      // passed by one cycle of jerk.)
      ASSERT_LE(step, per_cycle) << at << ": a velocity step beyond the rate";
      steepest_ = std::max(steepest_, step);
    }
    if (v == 0.0f && prev_v_ > 0.0f) end_step_ = std::max(end_step_, static_cast<double>(prev_v_) - u_.vs);
    // The position advances as the velocity says: within the mean of the
    // cycle's two velocities and a pulse of rounding.
    const double most = std::max<double>(v, prev_v_) / 1000.0 + 2.0;
    ASSERT_LE(moved, most) << at << ": a position step beyond the velocity";
    // An S-curve's acceleration changes by no more than its jerk, on the
    // way up and on the way down alike, for a motion that no change of
    // velocity or target re-planned: the velocity's second difference over
    // three moving cycles (but for the start velocity's step and the drop to
    // rest) within a cycle of the jerk in force, twice over for the whole
    // cycles a jerk phase is shaped in, and the rounding of the three
    // velocities to the ramp's half pulse/s.
    // (A stop that its rate would carry past the target ends on the target
    // instead, from where the axis is: with no room to take the
    // acceleration out first.)
    const bool target_bound = stopped_ && target_ >= 0 && stop_from_ + stop_room_ >= target_;
    if (u_.s_curve && !changed_ && !target_bound && v != 0.0f && prev_v_ != 0.0f && pprev_v_ != 0.0f &&
        moving_cycles_ >= 2) {
      const double turn = fwjerk::Turn(v, prev_v_, pprev_v_);
      ASSERT_LE(turn, fwjerk::MostTurn(jerk_limit_)) << at << " before " << pprev_v_ << ": an acceleration step beyond the jerk";
      sharpest_ = std::max(sharpest_, turn);
    }
    moving_cycles_ = v != 0.0f ? moving_cycles_ + 1 : 0;
    pprev_v_ = prev_v_;
    peak_v_ = std::max(peak_v_, v);
    if (v != 0.0f) braking_ = std::max(braking_, static_cast<double>(prev_v_) - v);
    prev_v_ = v;
  }

  static std::string ToHex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "%04X", v);
    return b;
  }

  UserProfile u_;
  axcmdtest::AxisCard card_;
  double rate_limit_ = 0.0;  // the largest rate in force, pulses/s^2
  std::int32_t target_ = -1;
  bool stopped_ = false;
  bool changed_ = false;  // a change of velocity or target re-planned the motion
  double jerk_ = 0.0;
  double jerk_limit_ = 0.0;  // the largest S-curve jerk in force, pulses/s^3
  double sharpest_ = 0.0;
  int moving_cycles_ = 0;  // cycles in a row with a velocity
  int cycles_ = 0;
  float prev_v_ = 0.0f;
  float pprev_v_ = 0.0f;
  float peak_v_ = 0.0f;
  double steepest_ = 0.0;
  double end_step_ = 0.0;
  double braking_ = 0.0;
  std::int32_t stop_from_ = 0;
  double stop_room_ = 0.0;
  tessa::MoveProfile planned_{};
};

// The shortest time (cycles) of a trapezoid from v over d to a stop at the
// rates a and dec, with top velocity vd: what "in time" is measured against.
inline double ShortestCycles(double v, double d, double vd, double a, double dec) {
  if (d <= 0) return v / dec * 1000.0;
  // Up to vd (or the peak that the distance allows), then down.
  const double up = std::max(0.0, (vd * vd - v * v) / (2 * a));
  const double down = vd * vd / (2 * dec);
  if (up + down <= d) return ((vd - v) / a + (d - up - down) / vd + vd / dec) * 1000.0;
  const double peak = std::sqrt((2 * d * a * dec + v * v * dec) / (a + dec));
  return ((peak - v) / a + peak / dec) * 1000.0;
}

}  // namespace limitstest
