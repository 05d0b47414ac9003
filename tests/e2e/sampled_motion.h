#pragma once
// One motion of a simulated axis as an application commands it, and the
// shape the card's own sampler recorded of it, judged cycle by cycle.
//
// The card records the axis's command position and velocity every cycle
// on two channels (2,000 cycles) and every tenth cycle on the other two
// (20,000 cycles), all armed on the axis's first moving cycle. The calls
// are timed by the host; where a call took effect is found in the record
// between the positions read just before and just after it, so every bound
// below holds wherever the call landed, however slow the machine.
//
// What a motion is held to:
// - from one cycle to the next the velocity changes by no more than the
//   rate in force (the acceleration or deceleration, for an S-curve the
//   peak of that ramp, rate / (1 - percentage)); an emergency stop and the
//   start velocity's step are the only exceptions;
// - an S-curve's acceleration changes from one cycle to the next by no more
//   than the jerk in force (the jerk of the ramp it shapes: the move's, or
//   a stop's from the velocity it starts at);
// - the position advances as the velocity says, the last cycle included;
// - a decelerating stop ends at rest within a few times its shortest time
//   and no farther than its rate allows;
// - a change of target answered 0 (call and last error) ends exactly on the
//   new target; one refused leaves the motion as it was;
// - nothing crawls: every motion ends within a few times the shortest time
//   of a trapezoid at the configured rates.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "mvx/properties.h"
#include "mvx/states.h"
#include "tests/e2e/axis_reads.h"
#include "tests/e2e/sampler_channels.h"
#include "tests/e2e/service_support.h"
#include "tests/simcard/firmware/jerk_turn.h"

namespace e2etest {

// The move profile set of the axis, in pulses (the tests run one pulse per
// unit).
struct Profile {
  bool s_curve = false;
  int percent = 50;  // S-curve share of each ramp, 1 to 50
  double vs = 0, vd = 0, acc = 0, dec = 0;
};

enum class Act { kChangePos, kChangeVel, kStopDec, kStopDecEx, kStopEmg };

inline const char* ActName(Act a) {
  switch (a) {
    case Act::kChangePos: return "Mvx_AxChangePos";
    case Act::kChangeVel: return "Mvx_AxChangeVel";
    case Act::kStopDec: return "Mvx_AxStopDec";
    case Act::kStopDecEx: return "Mvx_AxStopDecEx";
    case Act::kStopEmg: return "Mvx_AxStopEmg";
  }
  return "?";
}
inline bool IsStop(Act a) { return a == Act::kStopDec || a == Act::kStopDecEx || a == Act::kStopEmg; }

// A call on the running motion, `at_ms` after the move's call returned.
struct Step {
  Act act = Act::kStopDec;
  double at_ms = 0;
  double value = 0;  // new distance from the start, new velocity, or the stop's deceleration
};

struct Scenario {
  Profile p;
  bool velocity_move = false;  // Mvx_AxMoveVel, else Mvx_AxMoveRel
  // With velocity_move: a homing search instead (Mvx_AxHome, mode 0, on the
  // move set, its S-curve at the homing percentage, here the profile's),
  // which no home input ends.
  bool homing = false;
  int dir = 1;
  double distance = 0;  // of the relative move, 0 or more
  std::vector<Step> steps;
  // A velocity move still running after the steps gets a decelerating stop
  // this long after the last of them.
  double final_stop_after_ms = 200;
};

inline std::string Num(double v) {
  char b[48];
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

inline std::string Code(MvxErrorCode e) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", static_cast<unsigned>(e));
  return b;
}

inline std::string Describe(const Scenario& c) {
  std::string s = std::string("jerk ") + (c.p.s_curve ? "1 percent " + std::to_string(c.p.percent) : "0") +
                  ", VelLow " + Num(c.p.vs) + ", VelHigh " + Num(c.p.vd) + ", Acc " + Num(c.p.acc) + ", Dec " +
                  Num(c.p.dec) + "; ";
  const std::string dir = c.dir > 0 ? "0" : "1";
  if (c.homing) {
    s += "home percent " + std::to_string(c.p.percent) + "; Mvx_AxHome(0, " + dir + ")";
  } else {
    s += c.velocity_move ? "Mvx_AxMoveVel(" + dir + ")" : "Mvx_AxMoveRel(" + Num(c.dir * c.distance) + ")";
  }
  for (const Step& st : c.steps) {
    s += "; at " + Num(st.at_ms) + " ms " + ActName(st.act) + "(" +
         (st.act == Act::kStopDec || st.act == Act::kStopEmg ? "" : Num(st.value)) + ")";
  }
  return s;
}

// A call as it was made.
struct Done {
  Step step;
  MvxErrorCode ret = 0, last = 0;
  double before = 0, after = 0;  // command positions read around the call
  bool appended = false;         // the final stop of a velocity move
  bool Accepted() const { return ret == MVX_SUCCESS && last == MVX_SUCCESS; }
};

// One recorded point of the motion: its cycle since the motion's first one.
struct Point {
  int cycle = 0;
  std::int32_t pos = 0, vel = 0;
};

struct Recording {
  double start = 0;  // command position before the move
  MvxErrorCode move_ret = 0, move_last = 0;
  std::vector<Done> done;
  std::vector<Point> track;  // every cycle, then every tenth
  int fine = 0;              // the points recorded every cycle
  bool ended = false;        // the axis was ready again within the recording
  std::string trouble;       // what kept the recording from being made
};

inline constexpr std::uint16_t kSamples = 2000;
inline constexpr std::uint32_t kCoarse = 10;

// Plays a scenario on axis `ax` (index `index` of device `dev`) and records
// it.
inline Recording Play(MvxHandle dev, MvxHandle ax, std::uint16_t index, const Scenario& c) {
  Recording r;
  auto fail = [&](const std::string& what) {
    if (r.trouble.empty() && !what.empty()) r.trouble = what;
  };
  if (!svctest::WaitFor([&] { return State(ax) == MVX_AX_STATE_READY; }, 30000)) {
    Mvx_AxResetError(ax);
    if (!svctest::WaitFor([&] { return State(ax) == MVX_AX_STATE_READY; }, 10000)) fail("the axis is not ready");
  }
  if (Mvx_AxSetCmdPosition(ax, 0.0) != MVX_SUCCESS) fail("Mvx_AxSetCmdPosition");
  svctest::WaitFor([&] { return CmdPosition(ax) == 0.0; }, 10000);
  const struct {
    std::uint32_t id;
    double v;
  } props[] = {{MVX_PROP_AX_VEL_LOW, c.p.vs},   {MVX_PROP_AX_VEL_HIGH, c.p.vd},
               {MVX_PROP_AX_ACC, c.p.acc},      {MVX_PROP_AX_DEC, c.p.dec},
               {MVX_PROP_AX_JERK, c.p.s_curve ? 1.0 : 0.0},
               {MVX_PROP_AX_JERK_PERCENT, static_cast<double>(c.p.percent)}};
  for (const auto& pr : props) {
    if (Mvx_SetF64Property(ax, pr.id, pr.v) != MVX_SUCCESS) fail("property " + std::to_string(pr.id));
  }
  if (c.homing && Mvx_SetF64Property(ax, MVX_PROP_AX_HOME_JERK_PERCENT, c.p.percent) != MVX_SUCCESS)
    fail("the homing percentage");
  // Channels 0 and 1: position and velocity every cycle; 2 and 3 the same
  // every tenth cycle. Start mode 3 + axis: armed, sampling from the
  // axis's first moving cycle.
  const std::vector<ChannelSpec> channels = {
      {index, 0, 1}, {index, 3, 1}, {index, 0, kCoarse}, {index, 3, kCoarse}};
  fail(ArmSampler(dev, channels, 3u + index, kSamples));
  if (!r.trouble.empty()) return r;

  r.start = CmdPosition(ax);
  if (c.homing) {
    r.move_ret = Mvx_AxHome(ax, 0, c.dir > 0 ? 0 : 1);
  } else {
    r.move_ret = c.velocity_move ? Mvx_AxMoveVel(ax, c.dir > 0 ? 0 : 1) : Mvx_AxMoveRel(ax, c.dir * c.distance);
  }
  const auto t0 = std::chrono::steady_clock::now();
  r.move_last = Mvx_GetLastError(ax);
  auto call = [&](const Step& st, bool appended) {
    Done d;
    d.step = st;
    d.appended = appended;
    d.before = CmdPosition(ax);
    switch (st.act) {
      case Act::kChangePos: d.ret = Mvx_AxChangePos(ax, st.value); break;
      case Act::kChangeVel: d.ret = Mvx_AxChangeVel(ax, st.value); break;
      case Act::kStopDec: d.ret = Mvx_AxStopDec(ax); break;
      case Act::kStopDecEx: d.ret = Mvx_AxStopDecEx(ax, st.value); break;
      case Act::kStopEmg: d.ret = Mvx_AxStopEmg(ax); break;
    }
    d.last = Mvx_GetLastError(ax);
    d.after = CmdPosition(ax);
    r.done.push_back(d);
  };
  double last_at = 0;
  for (const Step& st : c.steps) {
    std::this_thread::sleep_until(t0 + std::chrono::microseconds(static_cast<std::int64_t>(st.at_ms * 1000)));
    call(st, false);
    last_at = st.at_ms;
  }
  if (c.velocity_move) {
    std::this_thread::sleep_until(
        t0 + std::chrono::microseconds(static_cast<std::int64_t>((last_at + c.final_stop_after_ms) * 1000)));
    const std::uint16_t running = c.homing ? MVX_AX_STATE_HOMING : MVX_AX_STATE_CONTI;
    if (State(ax) == running) call({Act::kStopDec, last_at + c.final_stop_after_ms, 0}, true);
  }
  // Until the axis stands, or the coarse record is full.
  svctest::WaitFor(
      [&] {
        if (State(ax) == MVX_AX_STATE_READY) return true;
        std::uint16_t n = 0;
        return SamplerChannelState(dev, 2, &n) == 0 && n >= kSamples;
      },
      kSamples * kCoarse + 60000);
  r.ended = State(ax) == MVX_AX_STATE_READY;
  if (!r.ended) {
    Mvx_AxStopEmg(ax);
    svctest::WaitFor([&] { return State(ax) != MVX_AX_STATE_PTP && State(ax) != MVX_AX_STATE_CONTI; }, 10000);
    Mvx_AxResetError(ax);
  } else {
    // A few cycles at rest after the end, as the card's sampler records
    // them (a loaded host may wake before the card has run them).
    // (Channel 0 takes every cycle, channel 2 every tenth.)
    std::uint16_t fine_at_end = 0, coarse_at_end = 0;
    SamplerChannelState(dev, 0, &fine_at_end);
    SamplerChannelState(dev, 2, &coarse_at_end);
    const auto past = [&](std::uint16_t ch, std::uint16_t at_end, int more) {
      std::uint16_t n = 0;
      return SamplerChannelState(dev, ch, &n) == 0xFF || n >= kSamples || n >= at_end + more;
    };
    svctest::WaitFor([&] { return past(0, fine_at_end, 20) && past(2, coarse_at_end, 2); }, 10000);
  }
  std::vector<std::vector<std::uint32_t>> data;
  fail(ReadSampler(dev, 4, data));
  const std::size_t fine = std::min(data[0].size(), data[1].size());
  for (std::size_t i = 0; i < fine; ++i)
    r.track.push_back({static_cast<int>(i), static_cast<std::int32_t>(data[0][i]), static_cast<std::int32_t>(data[1][i])});
  r.fine = static_cast<int>(fine);
  // The coarse channels' k-th sample is taken in cycle 10 (k + 1) - 1.
  const std::size_t coarse = std::min(data[2].size(), data[3].size());
  for (std::size_t k = 0; k < coarse; ++k) {
    const int cycle = static_cast<int>(kCoarse * (k + 1) - 1);
    if (cycle < r.fine) continue;
    r.track.push_back({cycle, static_cast<std::int32_t>(data[2][k]), static_cast<std::int32_t>(data[3][k])});
  }
  if (r.track.empty()) fail("nothing recorded");
  return r;
}

// ---- The bounds ----

// The driver re-times a ramp to whole even milliseconds (at least 2), which
// may steepen it: the rate the card runs a ramp of `dv` at `rate` with.
// The time of that ramp in whole milliseconds: rounded up, at least 2,
// made even downwards.
inline double GridRampMs(double dv, double rate) {
  const double n = std::trunc(dv / rate * 1000.0 * 10.0);
  double q = std::trunc(n / 10.0);
  if (n - 10 * q > 0) q += 1;
  if (q < 2) q = 2;
  if (std::fmod(q, 2.0) != 0) q -= 1;
  return q;
}

inline double RetimedRate(double dv, double rate) {
  if (dv <= 0 || rate <= 0) return rate;
  const double q = GridRampMs(dv, rate);
  // The driver's millisecond count may come out one below.
  const double ms = q > 2 ? q - 1 : q;
  return std::max(rate, dv / (ms / 1000.0));
}

// The jerk of an S-curve ramp of `dv` at `rate` that spends the share p of
// its time (at each end) in jerk: dv / ((1 - p) p T^2), T the ramp's time
// on the millisecond grid. A narrower ramp at the same rate is shorter and
// so has the larger jerk.
inline double RampJerkOf(double dv, double rate, double p) {
  if (dv <= 0 || rate <= 0 || p <= 0) return 0.0;
  const double t = GridRampMs(dv, rate) / 1000.0;
  return dv / ((1 - p) * p * t * t);
}

// The shortest time of a trapezoid that leaves velocity v (toward the
// target when `ahead` > 0) and comes to rest `ahead` pulses further on, at
// driving velocity vd and the rates a and d.
inline double ShortestTime(double v, double ahead, double vd, double a, double d) {
  auto rest_to_rest = [&](double dist) {
    dist = std::fabs(dist);
    const double k = 1 / a + 1 / d;
    if (dist >= vd * vd / 2 * k) return dist / vd + vd / 2 * k;
    return std::sqrt(2 * dist / k) * k;
  };
  const double brake = v * v / (2 * d);
  if (ahead >= brake) {
    // As if the move had started from rest v^2 / 2a earlier.
    return std::max(0.0, rest_to_rest(ahead + v * v / (2 * a)) - v / a);
  }
  return v / d + rest_to_rest(brake - ahead);
}

// The driving velocity the driver plans a point-to-point move with: one too
// short for its ramps gets 90 % of the velocity it could reach.
inline double PlannedDriving(const Scenario& c) {
  const double span = c.p.vd - c.p.vs;
  const double a = RetimedRate(span, c.p.acc), d = RetimedRate(span, c.p.dec);
  const double ramps = (c.p.vd + c.p.vs) / 2 * (span / a + span / d);
  if (ramps <= 0.9 * c.distance) return c.p.vd;
  const double fit = 0.9 * std::sqrt(std::min(a, d) * c.distance + c.p.vs * c.p.vs);
  return std::max(c.p.vs, std::min(c.p.vd, fit));
}

// What a recording breaks; empty when the motion held every bound.
inline std::vector<std::string> Judge(const Scenario& c, const Recording& r) {
  std::vector<std::string> bad;
  auto report = [&](const std::string& s) {
    if (bad.size() < 6) bad.push_back(s);
  };
  if (!r.trouble.empty()) {
    report("recording: " + r.trouble);
    return bad;
  }
  if (r.move_ret != MVX_SUCCESS || r.move_last != MVX_SUCCESS) {
    report("the move was refused: " + Code(r.move_ret) + " / last error " + Code(r.move_last));
    return bad;
  }
  const std::vector<Point>& t = r.track;
  const int d0 = c.dir;
  const double pf = c.p.s_curve ? 1.0 / (1.0 - c.p.percent / 100.0) : 1.0;
  // The rates the card runs: a velocity move's as set, a point-to-point
  // move's as the driver re-timed them for its ramps (for the driving
  // velocity set, and again for the one a short move is lowered to).
  double A = c.p.acc, D = c.p.dec;
  if (!c.velocity_move) {
    const double vd = PlannedDriving(c);
    A = std::max(RetimedRate(c.p.vd - c.p.vs, c.p.acc), RetimedRate(vd - c.p.vs, c.p.acc));
    D = std::max(RetimedRate(c.p.vd - c.p.vs, c.p.dec), RetimedRate(vd - c.p.vs, c.p.dec));
  }
  // The time an S-curve needs to take out the acceleration it has: the
  // share of its ramp spent in jerk.
  const double p = c.p.s_curve ? c.p.percent / 100.0 : 0.0;
  const double jerk_time_a = p * (c.p.vd - c.p.vs) / c.p.acc;
  const double jerk_time_d = p * (c.p.vd - c.p.vs) / c.p.dec;
  // A jerk phase ends on the card's cycle: it may run into the cycle in
  // which it should have ended, and the acceleration pass the ramp's peak
  // by up to one cycle of jerk (the jerk of the ramp it shapes: from the
  // start velocity to the driving velocity the move runs at, for a short
  // move the one it was lowered to). That rounding is allowed up to a
  // tenth of the peak (jerk phases of some 5 ms and more); beyond, the ramp
  // no longer has the shape the percentage asks for (a 0.2 ms jerk phase
  // run as a whole cycle peaks at five times the rate).
  const double ramp_span = (c.velocity_move ? c.p.vd : PlannedDriving(c)) - c.p.vs;
  auto jerk_of = [&](double rate) { return c.p.s_curve ? RampJerkOf(ramp_span, rate, p) : 0.0; };
  const double jerk_cycle_a = std::min(jerk_of(A) * 1e-6, 0.1 * A * pf / 1000.0);
  const double jerk_cycle_d = std::min(jerk_of(D) * 1e-6, 0.1 * D * pf / 1000.0);

  // Where each call took effect: from the first cycle at the position read
  // before it to the last cycle at the position read after it.
  struct Bracket {
    int from = 0, to = 0;  // indexes into the track
  };
  auto s = [&](int i) { return static_cast<double>(d0) * (t[i].pos - r.start); };
  std::vector<Bracket> at;
  const int n = static_cast<int>(t.size());
  for (const Done& dn : r.done) {
    Bracket b;
    const double sb = d0 * (dn.before - r.start), sa = d0 * (dn.after - r.start);
    b.from = n - 1;
    for (int i = 0; i < n; ++i)
      if (s(i) >= sb) {
        b.from = std::max(0, i - 1);
        break;
      }
    b.to = n - 1;
    for (int i = b.from; i < n; ++i)
      if (s(i) > sa) {
        b.to = std::max(b.from, i - 1);
        break;
      }
    at.push_back(b);
  }

  // Rates in force from each cycle on.
  const int kNever = 1 << 30;
  int emergency_from = kNever, stop_ex_from = kNever;
  double stop_ex_rate = 0;
  for (std::size_t k = 0; k < r.done.size(); ++k) {
    const Done& dn = r.done[k];
    if (dn.step.act == Act::kStopEmg) emergency_from = std::min(emergency_from, t[at[k].from].cycle);
    if (dn.step.act == Act::kStopDecEx && dn.ret == MVX_SUCCESS) {
      stop_ex_from = std::min(stop_ex_from, t[at[k].from].cycle);
      stop_ex_rate = std::max(stop_ex_rate, dn.step.value);
    }
  }

  // The jerk in force from each cycle on: the move's ramps', then each
  // stop's, rate^2 / ((1 - p) p dv) for a ramp of dv at its rate.
  struct JerkFrom {
    int cycle = 0;
    double jerk = 0;
  };
  std::vector<JerkFrom> jerks = {{0, std::max(jerk_of(A), jerk_of(D))}};
  // The check holds for motions that no change of velocity or target
  // re-planned, and up to a stop that its rate would carry past the target
  // (it ends on the target instead, with no room to take the acceleration
  // out first).
  int jerk_until = kNever;
  for (std::size_t k = 0; k < r.done.size() && c.p.s_curve; ++k) {
    const Done& dn = r.done[k];
    if (dn.step.act == Act::kChangeVel || dn.step.act == Act::kChangePos) {
      jerk_until = std::min(jerk_until, t[at[k].from].cycle);
      continue;
    }
    if (IsStop(dn.step.act) && !c.velocity_move) {
      const double rate = dn.step.act == Act::kStopDecEx ? dn.step.value : D;
      const double v_at = t[at[k].to].vel;
      const double ahead = d0 * (r.start + d0 * c.distance - t[at[k].to].pos);
      const double transition = std::max(jerk_time_a, jerk_time_d);
      if (v_at * v_at / (2 * rate) * 1.05 + v_at * 2 * transition + v_at / 1000.0 * 2 + 5 >= ahead)
        jerk_until = std::min(jerk_until, t[at[k].from].cycle);
    }
  }
  for (std::size_t k = 0; k < r.done.size() && c.p.s_curve; ++k) {
    const Done& dn = r.done[k];
    if ((dn.step.act != Act::kStopDec && dn.step.act != Act::kStopDecEx) || dn.ret != MVX_SUCCESS) continue;
    const double rate = dn.step.act == Act::kStopDecEx ? dn.step.value : D;
    double v_at = 0;
    for (int i = at[k].from; i <= at[k].to; ++i) v_at = std::max<double>(v_at, t[i].vel);
    const double dv = std::max(1.0, std::min(v_at, c.p.vd * 2.0) - c.p.vs);
    jerks.push_back({t[at[k].from].cycle, rate * rate / ((1 - p) * p * dv)});
  }
  auto jerk_at = [&](int cycle) {
    double j = 0;
    for (const JerkFrom& f : jerks)
      if (f.cycle <= cycle) j = std::max(j, f.jerk);
    return j;
  };

  // Cycle by cycle.
  double sum_pulses = 0, sum_velocity = 0;
  int summed = 0;
  for (int i = 0; i < n; ++i) {
    const Point& q = t[i];
    const Point prev = i == 0 ? Point{-1, static_cast<std::int32_t>(r.start), 0} : t[i - 1];
    const int gap = q.cycle - prev.cycle;
    const double v0 = prev.vel, v1 = q.vel;
    const double dv = v1 - v0;
    const double rounding = 2.0 + 1e-6 * std::max(v0, v1);
    // A cruise fits its distance into whole cycles at a velocity a little
    // above the driving velocity in force: it is entered, and left where the
    // deceleration begins, with a step of a few per cent of the velocity.
    double above = 0;
    if (i >= 2 && t[i - 2].vel == prev.vel && t[i - 2].cycle + 1 == prev.cycle) above = 0.02 * v0 + 50;
    double into = 0;
    if (i + 1 < n && t[i + 1].vel == q.vel && t[i + 1].cycle == q.cycle + 1) into = 0.02 * v1 + 50;
    const double up = A * pf / 1000.0 * 1.02 * gap + rounding + jerk_cycle_a * gap + into;
    double down_rate = D;
    if (q.cycle >= stop_ex_from) down_rate = std::max(D, stop_ex_rate);
    // A deceleration that lands on its target runs a whole number of
    // cycles: the ramp still to go, n cycles at the rate, may be run in n,
    // a rate up to (n + 1) / n.
    const double step_d = down_rate * pf / 1000.0;
    const double cycles_left = std::max(1.0, std::floor((v0 - c.p.vs) / std::max(1.0, step_d)));
    const double whole = std::max(1.02, 1.0 + 1.0 / cycles_left);
    const double down = step_d * whole * gap + rounding + above + jerk_cycle_d * gap;
    // A motion starts and ends at its start velocity. Its last pulse may
    // leave the velocity with which a ramp at its rate covers the last
    // pulses: below that the pulse train has ended.
    const double last_pulses = std::sqrt(c.p.vs * c.p.vs + 4.0 * D * pf);
    const bool start_step = (v0 == 0 && v1 <= c.p.vs + up) || (v1 == 0 && v0 <= last_pulses + down);
    const std::string where = "cycle " + std::to_string(q.cycle) + ": velocity " + Num(v0) + " -> " + Num(v1);
    if (!start_step) {
      if (dv > up) report(where + " rises faster than the acceleration allows (" + Num(up) + " a step)");
      if (-dv > down && q.cycle < emergency_from)
        report(where + " falls faster than the deceleration allows (" + Num(down) + " a step)");
    }
    // The S-curve's acceleration, on the way up and on the way down alike
    // (a ramp's deceleration rises and falls at its jerk as its acceleration
    // does): the velocity's second difference over three cycles in a row
    // that move (the start velocity's step and the drop to rest aside)
    // within twice a cycle of the jerk in force (the whole cycles a jerk
    // phase is shaped in) and the truncation of the three samples to whole
    // pulses/s.
    if (c.p.s_curve && i >= 2 && gap == 1 && prev.cycle == t[i - 2].cycle + 1 && v1 != 0 && v0 != 0 &&
        t[i - 2].vel != 0 && (i < 3 || t[i - 3].vel != 0) && q.cycle < emergency_from && q.cycle < jerk_until) {
      const double turn = std::fabs(dv - (v0 - t[i - 2].vel));
      const double most_turn = fwjerk::MostTurn(jerk_at(q.cycle));
      if (turn > most_turn)
        report(where + " after " + Num(t[i - 2].vel) + ": the acceleration changes faster than the jerk allows (" +
               Num(most_turn) + " a cycle)");
    }
    if (gap == 1) {
      // The position advances by the cycle's mean velocity (the per-mille
      // carry and the velocity's truncation to whole pulses/s: a pulse).
      const double moved = std::fabs(static_cast<double>(q.pos) - prev.pos);
      // The cycle that reaches the end (or the turn) of the motion may move
      // less: what is left of the distance; or a pulse more: the rounding
      // of the last cycles, settled on the target.
      const bool reaches_end = i + 1 < n && t[i + 1].vel == 0;
      const double most = std::max(v0, v1) / 1000.0 + (reaches_end ? 2.5 : 1.5);
      if (moved > most || (moved < std::min(v0, v1) / 1000.0 - 1.5 && !reaches_end))
        report("cycle " + std::to_string(q.cycle) + ": the position moves " + Num(moved) + " pulses at velocity " +
               Num(v0) + " -> " + Num(v1));
      // Summed over the cycles that move from start to end (a start, an end
      // and an emergency stop step the velocity within a cycle: the check
      // above holds those).
      if (v0 > 0 && v1 > 0 && !reaches_end) {
        sum_pulses += moved;
        sum_velocity += (v0 + v1) / 2000.0;
        ++summed;
      }
    }
  }
  if (std::fabs(sum_pulses - sum_velocity) > 3.0 + 0.001 * summed)
    report("over the moving cycles recorded one by one the position moves " + Num(sum_pulses) + " pulses, the velocity says " +
           Num(sum_velocity));

  // The end: the last point that moves.
  const Point& last = t.back();
  int end_index = 0;
  for (int i = 0; i < n; ++i)
    if (t[i].vel != 0 || t[i].pos != last.pos) end_index = i;
  const int end_cycle = t[end_index].cycle + 1;
  const bool at_rest = last.vel == 0 && r.ended && end_index < n - 1;
  if (!at_rest)
    report("the motion does not end within the " + std::to_string(last.cycle + 1) + " cycles recorded (velocity " +
           Num(last.vel) + " at the end)");

  // What the motion should end on, and by when.
  bool stopped = false;
  double target = c.velocity_move ? NAN : r.start + d0 * c.distance;
  double vd_in_force = c.p.vd;
  double vd_highest = c.p.vd;  // the widest span a raise may have run over
  int from_index = 0;           // the bound runs from this point
  double bound_ms = ShortestTime(0, c.distance, c.p.vd, c.p.acc, c.p.dec) * 1000.0;
  for (std::size_t k = 0; k < r.done.size(); ++k) {
    const Done& dn = r.done[k];
    const Bracket& b = at[k];
    const Point& q = t[b.to];
    const std::string call = std::string(ActName(dn.step.act)) + "(" + Num(dn.step.value) + ") at cycle " +
                             std::to_string(t[b.from].cycle) + ".." + std::to_string(q.cycle);
    if (stopped) break;
    // A call that came after the motion had ended (a slow host) has no
    // motion to act on.
    if (b.from > end_index) continue;
    if (dn.step.act == Act::kChangeVel && dn.Accepted()) {
      vd_in_force = dn.step.value;
      vd_highest = std::max(vd_highest, vd_in_force);
    }
    if (dn.step.act == Act::kChangePos && dn.Accepted()) target = r.start + dn.step.value;
    if (IsStop(dn.step.act) && !dn.Accepted()) {
      // A stop is refused only when there is nothing left to stop.
      if (t[b.to].vel != 0 && b.to + 1 < n && t[b.to + 1].vel != 0)
        report(call + " is refused (" + Code(dn.ret) + ", last error " + Code(dn.last) + ") while the axis moves");
      continue;
    }
    if (IsStop(dn.step.act)) {
      stopped = true;
      from_index = b.to;
      if (dn.step.act == Act::kStopEmg) {
        bound_ms = 0;
        continue;
      }
      const double rate = dn.step.act == Act::kStopDecEx ? dn.step.value : D;
      // The S-curve takes out the acceleration first, at the jerk of the
      // ramp it is in: a raise over a wider span than the move's keeps the
      // peak rate at a jerk lowered in proportion, and gains p / 2 (1 - p)
      // of its own span.
      double vtop = 0;
      for (int i = b.from; i < n; ++i) vtop = std::max<double>(vtop, t[i].vel);
      const double span = vd_highest - c.p.vs;
      const double gain = c.p.s_curve ? p / (2 * (1 - p)) * span : 0.0;
      double v_at = 0;
      for (int i = b.from; i <= b.to; ++i) v_at = std::max<double>(v_at, t[i].vel);
      if (vtop > v_at + gain + A * pf / 1000.0 + 2)
        report(call + ": the stop speeds the axis up from " + Num(v_at) + " to " + Num(vtop));
      const double transition = std::max(jerk_time_a, jerk_time_d);
      const double allowed = vtop * vtop / (2 * rate) * 1.05 + vtop * transition + vtop / 1000.0 * 2 + 5;
      const double went = d0 * (last.pos - q.pos);
      if (went > allowed)
        report(call + ": the stop runs " + Num(went) + " pulses from velocity " + Num(vtop) + ", its rate allows " +
               Num(allowed));
      bound_ms = (vtop / rate + transition) * 1000.0;
      continue;
    }
    // A change: the rest of the motion from where it took effect.
    from_index = b.to;
    const double v = q.vel;
    if (!std::isnan(target)) {
      const double ahead = d0 * (target - q.pos);
      bound_ms = (ShortestTime(v, ahead, vd_in_force, c.p.acc, c.p.dec) + jerk_time_a + jerk_time_d) * 1000.0;
    }
    if (dn.step.act == Act::kChangePos && !dn.Accepted() && c.velocity_move) bound_ms = 1e9;  // runs on
  }
  if (!stopped) {
    if (std::isnan(target)) {
      report("a velocity move was never stopped");
    } else if (last.pos != static_cast<std::int32_t>(std::lround(target))) {
      report("the motion ends at " + Num(last.pos) + ", not on its target " + Num(target));
    }
  }
  // Nothing crawls: a few times the shortest time, and some cycles for the
  // calls' own latency.
  const double allowed_cycles = t[from_index].cycle + 3.0 * bound_ms + 30 + 3.0 * (jerk_time_a + jerk_time_d) * 1000;
  if (at_rest && end_cycle > allowed_cycles)
    report("the motion ends in cycle " + std::to_string(end_cycle) + ", its limits allow it to end by cycle " +
           Num(std::ceil(allowed_cycles)));
  return bad;
}

// The samples around a cycle, for a report.
inline std::string Around(const Recording& r, int cycle, int half = 4) {
  std::string s;
  for (const Point& q : r.track) {
    if (q.cycle < cycle - half || q.cycle > cycle + half) continue;
    s += " [" + std::to_string(q.cycle) + ": " + std::to_string(q.pos) + " @ " + std::to_string(q.vel) + "]";
  }
  return s;
}

}  // namespace e2etest
