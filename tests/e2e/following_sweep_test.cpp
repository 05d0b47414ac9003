// Followers keep their limits, tried the way an application couples axes:
// every call through libKRVMOT.so and libKrvTessa.so on a KrvSimtrakSvc
// that the service manager runs in a fresh root (every axis one pulse per
// unit), the motion of master and slave taken from the card's sampler,
// which records both axes' command positions and velocities in the same
// cycles from the master's first moving cycle on.
//
// FollowSweepE2E draws seeded scenarios: gears (relative, at ratios of
// either sign, and absolute), gantries, single and periodic CAM tables,
// engaged on a standing or a moving master (a velocity or point-to-point
// move, trapezoid or S-curve, either way), with a phase shift, a superimposed move of the master, a stop and a
// restart of the master and a stop of the slave at random moments. Every
// cycle the slave's velocity changes by no more than its master's change
// through the coupling and its own rates allow, and its position advances
// as its velocity says; each ends at rest with its command and actual
// positions agreeing, in error stop only at the end of a single table
// reached at speed (the last error naming it) and then standing; a gear or
// gantry engaged on a standing master and never stopped holds its ratio,
// with a shift answered 0 on top. FollowTangentSweepE2E moves a group on
// seeded lines with an axis following their heading. Environment:
//   MVX_SWEEP_SEED            the run's seed; a failure names it and the case
//   MVX_FOLLOW_SWEEP_CASES    scenarios per shard (default 4; 3 shards)
//   MVX_FOLLOW_SWEEP_CASE     run this one case only, in its shard
// A local run of many (a case takes about 2 s; ctest ends a test at 300 s,
// so run the binary itself, a shard at a time, for more):
//   MVX_FOLLOW_SWEEP_CASES=50 ctest -R FollowSweepE2E -j3
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/four_axis_card.h"
#include "tests/e2e/sampler_channels.h"
#include "tests/e2e/service_support.h"
#include "tests/simcard/firmware/cam_shape.h"
#include "tests/simcard/firmware/follower_steps.h"
#include "tests/simcard/firmware/sweep.h"

namespace {

using e2etest::CmdPosition;
using e2etest::State;

constexpr int kShards = 3;
constexpr std::uint16_t kSamples = 2000;
// The master is stopped this long after its start: the record of 2,000
// cycles holds it and the slave's motion around it.
constexpr double kFinalStopMs = 1700;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

std::string Code(MvxErrorCode e) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", static_cast<unsigned>(e));
  return b;
}

enum Kind { kGearRelative, kGearAbsolute, kGantry, kCamSingle, kCamPeriodic };
const char* const kKindNames[] = {"gear", "absolute gear", "gantry", "single cam", "periodic cam"};

struct Rates {
  double vd = 0, acc = 0, dec = 0;
};

struct Case {
  Kind kind = kGearRelative;
  Rates master, slave;
  bool s_curve = false;
  double distance = 0;             // a point-to-point master's, 0 a velocity move
  int dir = 1;                     // the master's
  std::int32_t num = 1, den = 1;   // gear ratio; a gantry's -1 runs it the other way
  double offset = 0;               // absolute gear: the master's start position
  double length = 0, amplitude = 0, width = 0;  // CAM: a line's slope, or the hump
  double engage_at = -1;           // ms after the master's start; -1 standing
  double shift_at = -1, shift = 0, shift_v = 0, shift_rate = 0;
  double impose_at = -1, impose = 0;
  double stop_at = -1, restart_after = -1, slave_stop_at = -1;
  double gain = 1, curvature = 0;
};

Case Draw(fwsweep::Rng& rng) {
  Case c;
  c.kind = static_cast<Kind>(rng.Int(0, 4));
  const double vd = std::round(rng.LogUniform(3000, 150000));
  c.master = {vd, std::round(vd / rng.LogUniform(0.02, 0.4)), std::round(vd / rng.LogUniform(0.02, 0.4))};
  c.s_curve = rng.Chance(0.4);
  c.dir = rng.Chance(0.7) ? 1 : -1;
  // A point-to-point master: a superimposed move on it may outlast it.
  if (rng.Chance(0.3)) c.distance = std::round(vd * rng.Uniform(0.3, 1.5));
  const double rate = std::round(rng.LogUniform(2e5, 5e6));
  c.slave = {std::round(rng.LogUniform(5000, 100000)), rate, rate};
  if (c.kind == kGearRelative) {
    c.den = static_cast<std::int32_t>(rng.Int(1, 5));
    c.num = static_cast<std::int32_t>(std::max(1.0, std::round(rng.Uniform(0.2, 3.0) * c.den)));
    if (rng.Chance(0.3)) c.num = -c.num;
  }
  if (c.kind == kGantry && rng.Chance(0.3)) c.num = -1;
  if (c.kind == kGearAbsolute) c.offset = static_cast<double>(rng.Int(-20000, 20000));
  if (c.kind == kCamSingle || c.kind == kCamPeriodic) {
    c.length = std::round(rng.LogUniform(2000, 400000));
    if (c.kind == kCamSingle) {
      c.amplitude = (rng.Chance(0.4) ? -1 : 1) * rng.Uniform(0.2, 2.0);
    } else {
      c.amplitude = std::round((rng.Chance(0.3) ? -1 : 1) * c.length * rng.Uniform(0.05, 0.6));
      c.width = std::round(rng.Uniform(0.05, 0.24) * c.length);
    }
  }
  if (c.kind != kGantry && rng.Chance(0.5)) c.engage_at = rng.Uniform(1, 800);
  if ((c.kind == kGearRelative || c.kind >= kCamSingle) && rng.Chance(0.6)) {
    c.shift_at = rng.Uniform(1, 1500);
    c.shift = std::round((rng.Chance(0.3) ? -1 : 1) * rng.LogUniform(1, 20000));
    c.shift_v = std::round(rng.LogUniform(2000, 50000));
    c.shift_rate = std::round(rng.LogUniform(1e5, 3e6));
  }
  if (rng.Chance(0.3)) {
    c.impose_at = rng.Uniform(1, 1500);
    c.impose = std::round((rng.Chance(0.3) ? -1 : 1) * rng.LogUniform(10, 20000));
  }
  if (rng.Chance(0.6)) c.stop_at = rng.Uniform(1, 1400);
  if (c.stop_at >= 0 && rng.Chance(0.5)) c.restart_after = rng.Uniform(1, 250);
  if (rng.Chance(0.25)) c.slave_stop_at = rng.Uniform(1, 1600);
  return c;
}

std::string Describe(const Case& c) {
  std::string s = kKindNames[c.kind];
  auto n = [](double v) { return std::to_string(static_cast<long long>(std::llround(v))); };
  s += " ratio " + n(c.num) + "/" + n(c.den);
  if (c.kind == kGearAbsolute) s += " from " + n(c.offset);
  if (c.kind >= kCamSingle) s += " length " + n(c.length) + " amplitude " + std::to_string(c.amplitude) + " width " + n(c.width);
  if (c.distance > 0) s += "; master Mvx_AxMoveRel(" + n(c.dir * c.distance) + ")";
  s += "; master VelHigh " + n(c.master.vd) + " Acc " + n(c.master.acc) + " Dec " + n(c.master.dec) +
       (c.s_curve ? " S-curve" : " trapezoid") + (c.dir > 0 ? " +" : " -");
  s += "; slave VelHigh " + n(c.slave.vd) + " Acc = Dec " + n(c.slave.acc);
  s += "; engage " + (c.engage_at < 0 ? std::string("standing") : "at " + n(c.engage_at) + " ms");
  if (c.shift_at >= 0)
    s += "; Mvx_AxPhaseAx(" + n(c.shift_rate) + ", " + n(c.shift_rate) + ", " + n(c.shift_v) + ", " + n(c.shift) +
         ") at " + n(c.shift_at) + " ms";
  if (c.impose_at >= 0) s += "; Mvx_AxMoveImpose(master, " + n(c.impose) + ") at " + n(c.impose_at) + " ms";
  if (c.stop_at >= 0) s += "; master stop at " + n(c.stop_at) + " ms";
  if (c.restart_after >= 0) s += ", restart " + n(c.restart_after) + " ms later";
  if (c.slave_stop_at >= 0) s += "; slave stop at " + n(c.slave_stop_at) + " ms";
  return s;
}

// One cycle of one axis from the sampler.
struct Point {
  std::int32_t position = 0;
  double velocity = 0.0;  // signed by the direction of the axis's pulses
  bool moved = false;
};

// The sampler's position and velocity channels of an axis as points; a
// cycle without a pulse keeps the direction last seen.
std::vector<Point> Track(const std::vector<std::uint32_t>& pos, const std::vector<std::uint32_t>& vel, int dir,
                         std::int32_t before) {
  std::vector<Point> t;
  std::int32_t last = before;
  for (std::size_t i = 0; i < std::min(pos.size(), vel.size()); ++i) {
    Point p;
    p.position = static_cast<std::int32_t>(pos[i]);
    p.moved = p.position != last;
    if (p.moved) dir = p.position > last ? 1 : -1;
    p.velocity = dir * static_cast<double>(static_cast<std::int32_t>(vel[i]));
    last = p.position;
    t.push_back(p);
  }
  return t;
}

// A call made during the run.
struct Call {
  std::string what;
  MvxErrorCode ret = 0, last = 0;
  bool Accepted() const { return ret == MVX_SUCCESS && last == MVX_SUCCESS; }
};

class FollowSweep : public e2etest::FourAxisCard {
 protected:
  void SetUp() override {
    e2etest::FourAxisCard::SetUp();
    if (HasFatalFailure()) return;
    for (MvxHandle a : ax_) {
      ASSERT_EQ(Mvx_SetU32Property(a, MVX_PROP_AX_PLS_PER_UNIT, 1), MVX_SUCCESS);
      ASSERT_EQ(Mvx_SetU32Property(a, MVX_PROP_AX_PPU_DENOMINATOR, 1), MVX_SUCCESS);
    }
    // The sweep judges the rates itself: the supervision's limits at the
    // most the model takes.
    double top_vel = 0, top_acc = 0;
    ASSERT_EQ(Mvx_GetF64Property(ax_[1], MVX_PROP_AX_FEATURE_MAX_VEL, &top_vel), MVX_SUCCESS);
    ASSERT_EQ(Mvx_GetF64Property(ax_[1], MVX_PROP_AX_FEATURE_MAX_ACC, &top_acc), MVX_SUCCESS);
    for (MvxHandle a : {ax_[0], ax_[1]}) {
      ASSERT_EQ(Mvx_SetF64Property(a, MVX_PROP_AX_MAX_VEL, top_vel), MVX_SUCCESS);
      ASSERT_EQ(Mvx_SetF64Property(a, MVX_PROP_AX_MAX_ACC, top_acc), MVX_SUCCESS);
      ASSERT_EQ(Mvx_SetF64Property(a, MVX_PROP_AX_MAX_DEC, top_acc), MVX_SUCCESS);
    }
  }
  void BeforeClose(MvxHandle a) override {
    Mvx_AxStopEmg(a);
    WaitStanding(a);
  }
  static bool Moving(MvxHandle a) {
    const std::uint16_t s = State(a);
    return s == MVX_AX_STATE_PTP || s == MVX_AX_STATE_CONTI || e2etest::CmdVelocity(a) != 0.0;
  }
  static bool WaitStanding(MvxHandle a, int ms = 30000) {
    return svctest::WaitFor([&] { return !Moving(a); }, ms);
  }

  // Both axes at rest and apart, at 0 (the master at `master_at`).
  std::string Prepare(double master_at) {
    MvxHandle m = ax_[0], s = ax_[1];
    Mvx_AxStopEmg(m);
    if (!WaitStanding(m)) return "the master does not stand";
    if (State(s) == MVX_AX_STATE_ERROR_STOP) Mvx_AxResetError(s);
    if (State(s) == MVX_AX_STATE_SYNC) Mvx_AxStopDec(s);
    if (!svctest::WaitFor([&] { return State(s) == MVX_AX_STATE_READY && !Moving(s); }, 30000))
      return "the slave does not come apart";
    if (State(m) != MVX_AX_STATE_READY) Mvx_AxResetError(m);
    // Command and actual positions alike (a slave that never moves keeps
    // the actual position it was given).
    for (const auto& [a, at] : {std::pair{m, master_at}, std::pair{s, 0.0}}) {
      if (Mvx_AxSetCmdPosition(a, at) != MVX_SUCCESS || Mvx_AxSetActualPosition(a, at) != MVX_SUCCESS)
        return "setting the positions";
      if (!svctest::WaitFor([&] { return CmdPosition(a) == at && e2etest::ActualPosition(a) == at; }, 10000))
        return "the positions are not set";
    }
    return "";
  }

  std::string Profiles(const Case& c) {
    const struct {
      MvxHandle a;
      std::uint32_t id;
      double v;
    } props[] = {{ax_[0], MVX_PROP_AX_VEL_LOW, 0},        {ax_[0], MVX_PROP_AX_VEL_HIGH, c.master.vd},
                 {ax_[0], MVX_PROP_AX_ACC, c.master.acc}, {ax_[0], MVX_PROP_AX_DEC, c.master.dec},
                 {ax_[0], MVX_PROP_AX_JERK, c.s_curve ? 1.0 : 0.0},
                 {ax_[0], MVX_PROP_AX_JERK_PERCENT, 50},  {ax_[1], MVX_PROP_AX_VEL_LOW, 0},
                 {ax_[1], MVX_PROP_AX_VEL_HIGH, c.slave.vd}, {ax_[1], MVX_PROP_AX_ACC, c.slave.acc},
                 {ax_[1], MVX_PROP_AX_DEC, c.slave.dec},  {ax_[1], MVX_PROP_AX_JERK, 0}};
    for (const auto& p : props)
      if (Mvx_SetF64Property(p.a, p.id, p.v) != MVX_SUCCESS) return "property " + std::to_string(p.id);
    return "";
  }

  // Table 0: a line of slope `amplitude` over `length`, or the hump.
  std::string LoadTable(Case& c) {
    if (c.kind == kCamSingle) {
      const double master[] = {0, c.length}, slave[] = {0, c.amplitude * c.length}, width[] = {0, 0},
                   slope[] = {c.amplitude, c.amplitude};
      const MvxErrorCode rc = Mvx_DevDownloadCAMTable(dev_, 0, master, slave, width, slope, 2);
      if (rc != MVX_SUCCESS) return "the line: " + Code(rc);
      c.gain = std::fabs(c.amplitude) * 1.02 + 0.01;
      return Mvx_DevConfigCAMTable(dev_, 0, 0, 0, 0) == MVX_SUCCESS ? "" : "Mvx_DevConfigCAMTable";
    }
    const camshape::HumpPoints h = camshape::Hump(c.length, c.amplitude, c.width);
    const MvxErrorCode rc = Mvx_DevDownloadCAMTable(dev_, 0, h.master, h.slave, h.width, h.slope, 3);
    if (rc != MVX_SUCCESS) return "the hump: " + Code(rc);
    const camshape::Shape shape = camshape::OfPoints(h);
    c.gain = shape.gain;
    c.curvature = shape.curvature;
    return Mvx_DevConfigCAMTable(dev_, 0, 1, 0, 0) == MVX_SUCCESS ? "" : "Mvx_DevConfigCAMTable";
  }

  MvxErrorCode Couple(const Case& c) {
    MvxHandle m = ax_[0], s = ax_[1];
    switch (c.kind) {
      case kGearRelative: return Mvx_AxGearInAx(s, m, c.num, c.den, 0, 0);
      case kGearAbsolute: return Mvx_AxGearInAx(s, m, 1, 1, 0, 1);
      case kGantry: return Mvx_AxGantryInAx(s, m, 0, c.num < 0 ? 1 : 0);
      default: return Mvx_AxCamInAx(s, m, 0, 0, 1, 1, 0, 0);
    }
  }

  // The run of a case: what a failure reports ("" none) and the record.
  struct Run {
    std::vector<Call> calls;
    std::vector<Point> master, slave;
    double m0 = 0, s0 = 0, m1 = 0, s1 = 0;  // command positions before and after
    bool coupled_standing = false, slave_stopped = false;
    double shift_taken = 0;
    bool related = false;  // the relation to the master is judged
    // The slave's last error before each call and at the end (a call
    // writes its own).
    std::vector<MvxErrorCode> slave_errors;
    bool SlaveHad(MvxErrorCode e) const {
      return std::find(slave_errors.begin(), slave_errors.end(), e) != slave_errors.end();
    }
  };
  std::string Play(Case& c, Run& r);
  std::string RunOutShift(const Case& c, Run& r);
  std::string Judge(const Case& c, const Run& r);
  std::string Try(Case c) {
    Run r;
    std::string bad = Play(c, r);
    if (bad.empty()) bad = Judge(c, r);
    if (bad.empty()) return "";
    std::string s = Describe(c) + "\n  calls:";
    for (const Call& k : r.calls) s += " " + k.what + " answered " + Code(k.ret) + ", last error " + Code(k.last) + ";";
    return s + "\n  " + bad;
  }
};

// Plays a case on master axis 0 and slave axis 1.
std::string FollowSweep::Play(Case& c, Run& r) {
  MvxHandle m = ax_[0], s = ax_[1];
  std::string trouble = Prepare(c.kind == kGearAbsolute ? c.offset : 0.0);
  if (trouble.empty()) trouble = Profiles(c);
  if (trouble.empty() && c.kind >= kCamSingle) trouble = LoadTable(c);
  if (c.kind == kGearRelative || c.kind == kGantry) c.gain = std::fabs(static_cast<double>(c.num) / c.den);
  if (trouble.empty())
    trouble = e2etest::ArmSampler(dev_, {{0, 0, 1}, {0, 3, 1}, {1, 0, 1}, {1, 3, 1}}, 3, kSamples);
  if (!trouble.empty()) return "setting up: " + trouble;
  auto call = [&](const std::string& what, const std::function<MvxErrorCode(MvxHandle)>& f, MvxHandle on) {
    // A call writes the slave's last error anew: what the card set there
    // before is kept.
    r.slave_errors.push_back(Mvx_GetLastError(s));
    Call k{what, f(on), 0};
    k.last = Mvx_GetLastError(on);
    r.calls.push_back(k);
    return k.Accepted();
  };
  r.m0 = CmdPosition(m);
  r.s0 = CmdPosition(s);
  if (c.engage_at < 0) {
    r.coupled_standing = call("engage", [&](MvxHandle) { return Couple(c); }, s);
    if (!r.coupled_standing) return "the coupling on a standing master is refused";
  }
  const std::uint16_t way = c.dir > 0 ? 0 : 1;
  const auto start = [&](MvxHandle a) {
    return c.distance > 0 ? Mvx_AxMoveRel(a, c.dir * c.distance) : Mvx_AxMoveVel(a, way);
  };
  if (!call("master start", start, m)) return "the master does not move";
  const auto t0 = std::chrono::steady_clock::now();
  struct Event {
    double at;
    std::function<void()> act;
  };
  std::vector<Event> events;
  if (c.engage_at >= 0) events.push_back({c.engage_at, [&] { call("engage", [&](MvxHandle) { return Couple(c); }, s); }});
  if (c.shift_at >= 0)
    events.push_back({c.shift_at, [&] {
                        if (call("Mvx_AxPhaseAx",
                                 [&](MvxHandle a) { return Mvx_AxPhaseAx(a, c.shift_rate, c.shift_rate, c.shift_v, c.shift); },
                                 s))
                          r.shift_taken = c.shift;
                      }});
  if (c.impose_at >= 0)
    events.push_back({c.impose_at, [&] {
                        call("Mvx_AxMoveImpose",
                             [&](MvxHandle a) { return Mvx_AxMoveImpose(a, c.impose, std::max(1000.0, std::round(c.master.vd / 3))); },
                             m);
                      }});
  if (c.stop_at >= 0) events.push_back({c.stop_at, [&] { call("master Mvx_AxStopDec", Mvx_AxStopDec, m); }});
  if (c.restart_after >= 0)
    events.push_back({c.stop_at + c.restart_after, [&] {
                        if (State(m) == MVX_AX_STATE_READY)
                          call("master restart", start, m);
                      }});
  if (c.slave_stop_at >= 0)
    events.push_back({c.slave_stop_at, [&] {
                        r.slave_stopped = true;
                        call("slave Mvx_AxStopDec", Mvx_AxStopDec, s);
                      }});
  events.push_back({kFinalStopMs, [&] {
                      if (Moving(m)) call("final master Mvx_AxStopDec", Mvx_AxStopDec, m);
                    }});
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
  for (const Event& e : events) {
    std::this_thread::sleep_until(t0 + std::chrono::microseconds(static_cast<std::int64_t>(e.at * 1000)));
    e.act();
  }
  // Until both stand (a shift pending when the master stopped waits for
  // it), and a few cycles more.
  if (!WaitStanding(m) || !WaitStanding(s)) return "the axes do not come to rest";
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  r.slave_errors.push_back(Mvx_GetLastError(s));
  std::vector<std::vector<std::uint32_t>> data;
  trouble = e2etest::ReadSampler(dev_, 4, data);
  if (!trouble.empty()) return "reading the sampler: " + trouble;
  r.master = Track(data[0], data[1], c.dir, static_cast<std::int32_t>(std::lround(r.m0)));
  r.slave = Track(data[2], data[3], 1, static_cast<std::int32_t>(std::lround(r.s0)));
  if (r.master.size() < 10) return "the sampler recorded " + std::to_string(r.master.size()) + " cycles";
  return RunOutShift(c, r);
}

// A shift answered 0 runs while its master moves, the rest waiting while it
// stands: the master moves once more, long enough for all of it.
std::string FollowSweep::RunOutShift(const Case& c, Run& r) {
  MvxHandle m = ax_[0], s = ax_[1];
  r.related = r.coupled_standing && !r.slave_stopped && (c.kind == kGearRelative || c.kind == kGantry);
  if (r.related && r.shift_taken != 0) {
    const double ms = (std::fabs(r.shift_taken) / c.shift_v + 2 * c.shift_v / c.shift_rate) * 1000 + 100;
    if (ms > 2000 || State(s) != MVX_AX_STATE_SYNC || State(m) != MVX_AX_STATE_READY) {
      r.related = false;
    } else {
      if (Mvx_AxMoveVel(m, c.dir > 0 ? 0 : 1) != MVX_SUCCESS) return "the master does not move again";
      std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::int64_t>(ms * 1000)));
      Mvx_AxStopDec(m);
      if (!WaitStanding(m) || !WaitStanding(s)) return "the axes do not come to rest again";
    }
  }
  r.m1 = CmdPosition(m);
  r.s1 = CmdPosition(s);
  return "";
}

std::string FollowSweep::Judge(const Case& c, const Run& r) {
  MvxHandle s = ax_[1];
  followsteps::Coupling k;
  k.gain = c.gain;
  k.curvature = c.curvature;
  k.own = std::max({c.slave.acc, c.slave.dec, c.shift_rate}) / 1000.0;
  k.cam = c.kind >= kCamSingle;
  const followsteps::Beyond b = followsteps::FirstStepBeyond(r.master, r.slave, k);
  if (b.at != std::string::npos) {
    std::string around;
    for (std::size_t i = b.at >= 4 ? b.at - 4 : 0; i < std::min(r.slave.size(), b.at + 4); ++i)
      around += " [" + std::to_string(i) + ": master " + std::to_string(r.master[i].position) + " @ " +
                std::to_string(r.master[i].velocity) + ", slave " + std::to_string(r.slave[i].position) + " @ " +
                std::to_string(r.slave[i].velocity) + "]";
    return "cycle " + std::to_string(b.at) + ": the slave's velocity steps " + std::to_string(b.step) +
           ", its coupling and rates allow " + std::to_string(b.bound) + "\n   " + around;
  }
  // (What the master moves beyond its velocity, through the coupling, and
  // the shift's rounding.)
  const std::string beyond = followsteps::SlavePulsesBeyondVelocity(r.master, r.slave, c.gain);
  if (!beyond.empty()) return "the slave: " + beyond;
  if (CmdPosition(s) != e2etest::ActualPosition(s))
    return "the slave stands with command " + std::to_string(CmdPosition(s)) + " and actual " +
           std::to_string(e2etest::ActualPosition(s));
  for (MvxErrorCode e : {MVX_ERR_AX_ACC_EXCEEDED_MAX_ACC_CONFIG, MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG})
    if (r.SlaveHad(e)) return "the supervision failed the slave: " + Code(e);
  if (State(s) == MVX_AX_STATE_ERROR_STOP) {
    if (c.kind != kCamSingle || !r.SlaveHad(MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE))
      return "the slave ends in error stop, last error " + Code(r.slave_errors.back());
    const double at = CmdPosition(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (CmdPosition(s) != at) return "the slave moves in error stop";
  }
  // A gear or gantry coupled on a standing master and never stopped: the
  // slave's travel is the master's through the ratio, and the shift on top
  // (whose end takes the gear's reference afresh: a fraction of a pulse
  // the gear had not yet output is dropped then).
  if (r.related) {
    const double travel = (r.m1 - r.m0) * c.num / c.den + r.shift_taken;
    if (std::fabs((r.s1 - r.s0) - travel) > (r.shift_taken != 0 ? 2.5 : 1.5))
      return "the slave travels " + std::to_string(r.s1 - r.s0) + ", its master's travel through the ratio and the "
             "shift is " + std::to_string(travel);
  }
  // A refusal is one the header names for the call: a state that does not
  // allow it, a superimposed move outside a cruise or against a move with
  // less left than it, or the error of the slave of a master that is to
  // start.
  for (const Call& k : r.calls) {
    if (k.Accepted()) continue;
    const MvxErrorCode e = k.ret != MVX_SUCCESS ? k.ret : k.last;
    const bool impose = k.what == "Mvx_AxMoveImpose";
    const bool named = e == MVX_ERR_AX_INVALID_STATE ||
                       (impose && (e == MVX_ERR_AX_COMMAND_ONLY_IN_CONTINUOUS_SECTION ||
                                   e == MVX_ERR_AX_INVALID_DISTANCE || e == MVX_ERR_AX_INVALID_HIGH_VEL_PARAM)) ||
                       (k.what == "master restart" && r.SlaveHad(e));
    if (!named) return k.what + " is refused with " + Code(e);
  }
  return "";
}

class FollowSweepE2E : public FollowSweep, public ::testing::WithParamInterface<int> {};

TEST_P(FollowSweepE2E, SeededCouplingsKeepTheirRatesAndRelations) {
  const std::uint64_t seed = fwsweep::RunSeed();
  const int shard = GetParam();
  int failed = 0;
  for (const int index : fwsweep::ShardCases(shard, kShards, EnvInt("MVX_FOLLOW_SWEEP_CASES", 4),
                                             EnvInt("MVX_FOLLOW_SWEEP_CASE", -1))) {
    fwsweep::Rng rng(seed, static_cast<std::uint64_t>(index) + 3000000);
    const std::string bad = Try(Draw(rng));
    if (!bad.empty()) {
      ADD_FAILURE() << fwsweep::Where(seed, index) << " (MVX_FOLLOW_SWEEP_CASE=" << index << " runs it alone):\n  "
                    << bad;
      if (++failed >= 5) break;  // enough to go on
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, FollowSweepE2E, ::testing::Range(0, kShards));

// ---- Tangent following ----

// A group of axes 0 and 1 and axis 3 following the heading of its path,
// one pulse a degree; the group closed at the end.
class FollowTangentSweepE2E : public FollowSweep {
 protected:
  void TearDown() override {
    if (gp_ != nullptr) {
      Mvx_GpStopEmg(gp_);
      svctest::WaitFor([&] { return GroupState() != MVX_GP_STATE_MOTION; }, 10000);
      Mvx_GpClose(&gp_);
    }
    FollowSweep::TearDown();
  }
  std::uint16_t GroupState() {
    std::uint16_t st = 0xFFFF;
    Mvx_GpGetState(gp_, &st);
    return st;
  }
  MvxHandle gp_ = nullptr;
};

// An angle in degrees within [0, 360).
double Wrapped(double degrees) {
  const double d = std::fmod(degrees, 360.0);
  return d < 0 ? d + 360.0 : d;
}
// A heading, counter-clockwise from the x axis, as the tangent counts it
// (clockwise positive).
double Turned(double heading) { return Wrapped(-heading); }
double AngleApart(double a, double b) {
  const double d = std::fabs(Wrapped(a) - Wrapped(b));
  return std::min(d, 360.0 - d);
}

// Seeded pairs of lines at velocities of 5,000 to 100,000 pulses/s: in every
// recorded cycle that the path moves along one line, the tangent axis
// stands on that line's heading (to the pulse of its rounding); between
// lines it turns to the next heading.
TEST_F(FollowTangentSweepE2E, SeededLinesAreFollowedAlongTheirHeading) {
  const std::uint64_t seed = fwsweep::RunSeed();
  const int cases = EnvInt("MVX_FOLLOW_SWEEP_CASES", 4);
  MvxHandle x = ax_[0], y = ax_[1], t = ax_[3];
  ASSERT_EQ(Mvx_GpAddAxis(&gp_, x), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GpAddAxis(&gp_, y), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetU32Property(t, MVX_PROP_AX_MODULE_RANGE, 360), MVX_SUCCESS);
  double top_vel = 0, top_acc = 0;
  ASSERT_EQ(Mvx_GetF64Property(t, MVX_PROP_AX_FEATURE_MAX_VEL, &top_vel), MVX_SUCCESS);
  ASSERT_EQ(Mvx_GetF64Property(t, MVX_PROP_AX_FEATURE_MAX_ACC, &top_acc), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetF64Property(t, MVX_PROP_AX_MAX_VEL, top_vel), MVX_SUCCESS);
  ASSERT_EQ(Mvx_SetF64Property(t, MVX_PROP_AX_MAX_ACC, top_acc), MVX_SUCCESS);
  const std::int16_t along_x[3] = {1, 0, 0};
  ASSERT_EQ(Mvx_AxTangentInGp(t, gp_, along_x, 0, 0), MVX_SUCCESS);
  for (int i = 0; i < cases && !HasFailure(); ++i) {
    fwsweep::Rng rng(seed, static_cast<std::uint64_t>(i) + 4000000);
    const double v = std::round(rng.LogUniform(5000, 100000));
    const double a = std::round(v / rng.Uniform(0.02, 0.2));
    double heading[2], d[2][2];
    for (int k = 0; k < 2; ++k) {
      // (The first line moves axis 0, on which the sampler starts.)
      heading[k] = rng.Uniform(-180, 180);
      if (k == 0 && std::fabs(std::cos(heading[k] * M_PI / 180)) < 0.1) heading[k] += 30;
      const double length = std::round(rng.LogUniform(2000, 0.6 * v));
      d[k][0] = std::round(length * std::cos(heading[k] * M_PI / 180));
      d[k][1] = std::round(length * std::sin(heading[k] * M_PI / 180));
      heading[k] = std::atan2(d[k][1], d[k][0]) * 180 / M_PI;
    }
    SCOPED_TRACE(fwsweep::Where(seed, i) + ": VelHigh " + std::to_string(v) + " Acc = Dec " + std::to_string(a) +
                 ", lines (" + std::to_string(d[0][0]) + ", " + std::to_string(d[0][1]) + ") and (" +
                 std::to_string(d[1][0]) + ", " + std::to_string(d[1][1]) + ")");
    for (const auto& [id, value] : {std::pair{MVX_PROP_GP_VEL_LOW, 0.0}, std::pair{MVX_PROP_GP_VEL_HIGH, v},
                                    std::pair{MVX_PROP_GP_ACC, a}, std::pair{MVX_PROP_GP_DEC, a}}) {
      ASSERT_EQ(Mvx_SetF64Property(gp_, id, value), MVX_SUCCESS);
    }
    const double from[2] = {CmdPosition(x), CmdPosition(y)};
    ASSERT_EQ(e2etest::ArmSampler(dev_, {{0, 0, 1}, {1, 0, 1}, {3, 0, 1}}, 3, kSamples), "");
    for (int k = 0; k < 2; ++k) {
      double line[2] = {d[k][0], d[k][1]};
      std::uint32_t n = 2;
      ASSERT_EQ(Mvx_GpMoveLinearRel(gp_, line, &n), MVX_SUCCESS);
      ASSERT_TRUE(svctest::WaitFor([&] { return GroupState() == MVX_GP_STATE_READY; }, 30000));
      EXPECT_LE(AngleApart(Turned(heading[k]), CmdPosition(t)), 1.0)
          << "after line " << k;
    }
    std::vector<std::vector<std::uint32_t>> data;
    ASSERT_EQ(e2etest::ReadSampler(dev_, 3, data), "");
    // The corner, the end of the first line: a cycle that moves from it
    // runs along the second.
    const std::int32_t corner[2] = {static_cast<std::int32_t>(std::lround(from[0] + d[0][0])),
                                    static_cast<std::int32_t>(std::lround(from[1] + d[0][1]))};
    std::size_t judged = 0;
    int k = 0;
    for (std::size_t j = 1; j < std::min({data[0].size(), data[1].size(), data[2].size()}); ++j) {
      const auto at = [&](std::size_t c, std::size_t i) { return static_cast<std::int32_t>(data[c][i]); };
      if (at(0, j - 1) == corner[0] && at(1, j - 1) == corner[1]) k = 1;
      if (at(0, j) == at(0, j - 1) && at(1, j) == at(1, j - 1)) continue;
      const double tangent = at(2, j);
      ++judged;
      ASSERT_LE(AngleApart(Turned(heading[k]), tangent), 1.0)
          << "cycle " << j << ": the path at (" << at(0, j) << ", " << at(1, j) << ") on line " << k
          << ", the tangent at " << tangent;
    }
    EXPECT_GT(judged, 10u);
  }
}

}  // namespace
