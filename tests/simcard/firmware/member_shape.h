#pragma once
// The speed words of a group S-curve move or path segment as the driver
// plans and the service writes them (the jerk words in the rate words), and
// a watch of the path's and each member's motion cycle by cycle: the
// velocity's step (the acceleration over a cycle) and the change of that
// step (the jerk over a cycle), from the path velocity and the command
// positions the card publishes after each tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "group_card.h"
#include "simcard/driver/path_plan.h"
#include "simcard/driver/units.h"

namespace grouptest {

// The group's profile as its user sets it, in pulses.
struct SCurveSet {
  float pct;
  Profile p;
};

inline tessa::ProfileSet ProfileSetOf(const SCurveSet& s) {
  tessa::ProfileSet set;
  set.vel_low = static_cast<std::uint32_t>(s.p.vs);
  set.vel_high = static_cast<std::uint32_t>(s.p.vd);
  set.acc = static_cast<std::uint32_t>(s.p.acc);
  set.dec = static_cast<std::uint32_t>(s.p.dec);
  set.jerk_mode = 1;
  set.scurve_percent = s.pct;
  return set;
}

// The speed block the service writes for a group's planned words: an
// S-curve's jerk words travel as its rates.
inline AxisCommandRecord GroupWords(const tessa::MoveProfile& w) {
  AxisCommandRecord r = GroupSpeed();
  const bool s_curve = w.acc_jerk > 0 || w.dec_jerk > 0;
  r.speed.start_velocity = w.start_vel;
  r.speed.driving_velocity = w.drive_vel;
  r.speed.acceleration = s_curve ? w.acc_jerk : w.acc;
  r.speed.deceleration = s_curve ? w.dec_jerk : w.dec;
  r.speed.decel_distance = w.dec_distance;
  r.speed.profile_type = s_curve ? 1 : 0;
  return r;
}

// A single move's words over its path length, as the driver fits them.
inline AxisCommandRecord MoveWords(const SCurveSet& s, std::uint32_t length) {
  tessa::MoveProfile w = tessa::TessaProfileWords(ProfileSetOf(s));
  EXPECT_EQ(tessa::TessaFitPathProfile(w, length, true, s.pct), MVX_SUCCESS);
  return GroupWords(w);
}

// The words of each segment of a path as the driver plans them one after
// the other, `blend` each segment's blend mode (the first always merges),
// and last the words of its end segment: false where the driver refuses
// that (its stop's jerk does not fit the word), and the path then ends
// with its last segment's own deceleration.
inline bool PathWords(const SCurveSet& s, const std::vector<std::uint32_t>& lengths, std::uint8_t blend,
                      std::vector<AxisCommandRecord>& words) {
  tessa::PathPlanSettings set;
  set.profile = ProfileSetOf(s);
  set.max_acc = INT32_MAX;
  set.max_vel = INT32_MAX;
  tessa::PathBlendState state;
  bool use_fl = false;
  words.clear();
  for (std::size_t i = 0; i <= lengths.size(); ++i) {
    tessa::PathSegmentPlan seg;
    const bool end = i == lengths.size();
    seg.code = end ? 0 : 1;
    seg.fh = s.p.vd;
    seg.fl = s.p.vs;
    seg.length = end ? 0 : lengths[i];
    seg.first = i == 0;
    seg.blend_mode = seg.first ? tessa::kBlendMerge : blend;
    tessa::MoveProfile w{};
    const std::uint32_t rc = tessa::PlanPathSegment(w, set, seg, use_fl, state);
    if (end && rc == MVX_ERR_JERK_VALUE_EXCEEDED_MAX_VALUE) return false;
    EXPECT_EQ(rc, MVX_SUCCESS) << i;
    words.push_back(GroupWords(w));
  }
  return true;
}

// The bounds a move's members keep: the S-curve's peak rate (its mean rate
// over 1 - p) and its jerk, along the path; `bend` is the path's sharpest
// curvature (1 / radius, 0 on lines), whose turn adds v² / r.
struct ShapeBounds {
  double rate;  // pulses/s²
  double jerk;  // pulses/s³
  double bend;  // 1 / pulses
};

inline ShapeBounds BoundsOf(const SCurveSet& s, std::int32_t jerk_word, double bend = 0.0) {
  const double rate = std::max(s.p.acc, s.p.dec) / (1.0 - s.pct / 100.0);
  return {rate, static_cast<double>(jerk_word), bend};
}

class MemberShapeWatch {
 public:
  MemberShapeWatch(GroupCard& c, int g, std::vector<int> axes) : c_(c), g_(g), axes_(std::move(axes)) {
    for (int a : axes_) at_.push_back({c_.Position(a), 0, 0, 0});
  }

  // Ticks until the group is at rest (at most `bound` ticks), judging every
  // cycle of every member, and `each` after every tick; false when it never
  // came to rest.
  bool RunToRest(
      const ShapeBounds& b, const std::function<void()>& each = [] {}, int bound = 200000) {
    for (int i = 0; i < bound; ++i) {
      c_.Tick();
      ++cycles_;
      Judge(b);
      each();
      const std::uint16_t s = c_.GroupState(g_);
      if (s == GP_PUB_READY || s == GP_PUB_ERROR_STOP) return true;
    }
    return false;
  }

  // The worst cycle of each measure, over the bound that cycle had (above
  // 1: beyond it), and the cycle it came in.
  struct Worst {
    double ratio = 0.0;
    int at = 0;
  };
  const Worst& path_step() const { return path_step_; }
  const Worst& path_jolt() const { return path_jolt_; }
  const Worst& member_step() const { return member_step_; }
  const Worst& member_jolt() const { return member_jolt_; }
  // Cycles a member moved against the way it had moved before.
  int backward_steps() const { return backward_; }
  int cycles() const { return cycles_; }

 private:
  struct Member {
    std::int32_t pos;
    std::int32_t step;   // pulses of the last cycle
    std::int32_t accel;  // change of the step at the last cycle
    int way;             // sign of its last step that moved it
  };

  void Judge(const ShapeBounds& b) {
    const double v = std::fabs(c_.GroupStatus(g_).command_velocity);
    // The start from rest (or onto the start velocity) and the end onto rest
    // are the move's own steps: a cycle is judged while the group moved in
    // it and in the cycles it is measured against.
    const bool stepped = v != 0.0 && v_[0] != 0.0;
    const bool jolted = stepped && v_[1] != 0.0;
    // The path velocity's step: the peak rate (its jerk phase ends on a
    // whole cycle, a cycle of jerk past it); the change of that step: the
    // jerk (the cycle boundaries cut its phases, 5 %), with a pulse/s of
    // rounding on each velocity.
    if (stepped) Note(std::fabs(v - v_[0]) / (b.rate * 1e-3 + b.jerk * 1e-6 + 2.0), path_step_);
    if (jolted) Note(std::fabs(v - 2.0 * v_[0] + v_[1]) / (b.jerk * 1.05e-6 + 4.0), path_jolt_);
    // Each member's, in pulses a cycle per cycle: the rate and the turn's
    // (v²/r), with a pulse of rounding on each of the two steps; its change
    // over a cycle: the jerk and the turn's change (v³/r²), with the
    // rounding of four positions.
    const double step_bound = (b.rate + v * v * b.bend) * 1e-6 + b.jerk * 1e-9 + 2.0;
    const double jolt_bound = (b.jerk * 1.05 + 3.0 * v * v * v * b.bend * b.bend) * 1e-9 + 4.0;
    for (std::size_t m = 0; m < axes_.size(); ++m) {
      Member& k = at_[m];
      const std::int32_t p = c_.Position(axes_[m]);
      const std::int32_t step = p - k.pos;
      const std::int32_t accel = step - k.step;
      if (stepped) Note(std::abs(accel) / step_bound, member_step_);
      if (jolted) Note(std::abs(accel - k.accel) / jolt_bound, member_jolt_);
      const int way = step > 0 ? 1 : (step < 0 ? -1 : 0);
      if (way != 0 && k.way != 0 && way != k.way) ++backward_;
      k = {p, step, accel, way != 0 ? way : k.way};
    }
    v_[1] = v_[0];
    v_[0] = v;
  }

  void Note(double ratio, Worst& worst) const {
    if (ratio > worst.ratio) worst = {ratio, cycles_};
  }

  GroupCard& c_;
  int g_;
  std::vector<int> axes_;
  std::vector<Member> at_;
  int cycles_ = 0;
  double v_[2] = {0.0, 0.0};  // the path velocity one and two cycles ago
  Worst path_step_;
  Worst path_jolt_;
  Worst member_step_;
  Worst member_jolt_;
  int backward_ = 0;
};

// Every cycle of the watched move within its bounds, and no member's step
// against its way.
inline void ExpectWithinBounds(const MemberShapeWatch& w) {
  EXPECT_GT(w.cycles(), 20) << "the move was watched";
  EXPECT_LE(w.path_step().ratio, 1.0) << "path velocity step, cycle " << w.path_step().at;
  EXPECT_LE(w.path_jolt().ratio, 1.0) << "path acceleration change, cycle " << w.path_jolt().at;
  EXPECT_LE(w.member_step().ratio, 1.0) << "member velocity step, cycle " << w.member_step().at;
  EXPECT_LE(w.member_jolt().ratio, 1.0) << "member acceleration change, cycle " << w.member_jolt().at;
  EXPECT_EQ(w.backward_steps(), 0);
}

}  // namespace grouptest
