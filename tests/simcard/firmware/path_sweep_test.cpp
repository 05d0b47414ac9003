// The path ring over random queues: lines of two or three members joined by
// blends, stops and overlaps, dwells between them, T- and S-curves, runs with
// look-ahead, plain runs and repeated ranges. Cycle by cycle the members stay on the programmed lines (an
// overlap moves them within the two segments that overlap; look-ahead may
// stretch a segment's end by one cycle of travel along its own line), a
// dwell holds them on the end of the line before it, and every run ends
// exactly on the sum of its lines with one motion done. Under look-ahead the
// run's last motion is not slower than its plan allows (see below), and
// each motion comes down to the start velocity before a dwell. A run
// takes 1000 cases; MVX_SWEEP_CASES runs more, MVX_SWEEP_SEED another run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "path_card.h"
#include "path_geometry.h"
#include "simcard/firmware/profile_math.h"
#include "sweep.h"

namespace grouptest {
namespace {

struct Line {
  Point from{};
  Point d{};
  std::uint8_t mode = kTransitionBlend;  // how it joins the line before
};

TEST(PathSweep, RandomQueuesStayOnTheirLinesAndEndOnTheirSum) {
  const std::uint64_t seed = fwsweep::RunSeed();
  const int cases = fwsweep::RunCases(1000);
  for (int i = 0; i < cases; ++i) {
    fwsweep::Rng rng(seed, static_cast<std::uint64_t>(i));
    const int members = static_cast<int>(rng.Int(2, 3));
    const bool look_ahead = rng.Chance(0.25);
    const bool s_curve = !look_ahead && rng.Chance(0.3);
    Profile p;
    p.vd = static_cast<std::int32_t>(rng.LogUniform(2e4, 5e5));
    p.vs = rng.Chance(0.4) ? 0 : static_cast<std::int32_t>(p.vd * rng.Uniform(0.0, 0.3));
    p.acc = static_cast<std::int32_t>((p.vd - p.vs) / rng.LogUniform(0.005, 0.05));
    p.dec = static_cast<std::int32_t>((p.vd - p.vs) / rng.LogUniform(0.005, 0.05));
    const AxisCommandRecord base = s_curve ? SCurveMoveCmd(0, 1, p) : MoveCmd(0, 1, p);
    const int count = static_cast<int>(rng.Int(2, 6));
    std::string what = "members " + std::to_string(members) + (look_ahead ? " look-ahead" : "") +
                       (s_curve ? " S" : " T") + " vs " + std::to_string(p.vs) + " vd " + std::to_string(p.vd) +
                       " acc " + std::to_string(p.acc) + " dec " + std::to_string(p.dec) + ":";

    PathCard c;
    std::vector<int> axes;
    for (int m = 0; m < members; ++m) axes.push_back(m);
    c.Form(0, axes);
    if (look_ahead) {
      ASSERT_EQ(c.SetParam(FWP_GP_SF_ENABLE, 0, 1), MVX_SUCCESS);
    }
    std::vector<Line> lines;
    Point at{};
    std::int32_t sum[3] = {};
    // The slots queued, where each dwell holds the members, and the length
    // queued after the last dwell.
    int slots = 0;
    std::vector<std::pair<int, Point>> dwells;
    std::int64_t last_motion = 0;
    for (int k = 0; k < count; ++k) {
      std::vector<std::int32_t> d(members);
      const double reach = p.vd * rng.LogUniform(0.005, 0.05);
      do {
        for (int m = 0; m < members; ++m) d[m] = static_cast<std::int32_t>(rng.Uniform(-reach, reach));
      } while (std::all_of(d.begin(), d.end(), [](std::int32_t v) { return std::abs(v) < 2; }));
      Line l;
      l.from = at;
      for (int m = 0; m < members; ++m) {
        l.d[m] = d[m];
        at[m] += d[m];
        sum[m] += d[m];
      }
      if (k > 0 && !look_ahead) {
        const double r = rng.Unit();
        l.mode = r < 0.5 ? kTransitionBlend : (r < 0.75 ? kTransitionStop : kTransitionOverlap);
      }
      // A segment that does not blend brings the deceleration that ends the
      // one before.
      AxisCommandRecord sp = base;
      if (l.mode == kTransitionBlend) sp.speed.decel_distance = 0;
      c.Queue(0, Seg(d, l.mode), sp);
      ++slots;
      last_motion += LineCmd(d).path_length;
      what += " (";
      for (int m = 0; m < members; ++m) what += (m ? " " : "") + std::to_string(d[m]);
      what += ")" + std::to_string(l.mode);
      lines.push_back(l);
      if (k + 1 < count && l.mode != kTransitionOverlap && rng.Chance(0.15)) {
        AxisCommandRecord dwell = base;
        dwell.speed.driving_velocity = static_cast<std::int32_t>(rng.Int(1, 30));
        c.Queue(0, Kind(GPCMD_DWELL, 0), dwell);
        dwells.emplace_back(slots++, at);
        last_motion = 0;
        what += " dwell " + std::to_string(dwell.speed.driving_velocity);
      }
    }
    c.Queue(0, Kind(GPCMD_SPEED_ENTRY), base);
    // Some runs take the whole queue as a selected range, two or three
    // times: each pass runs the lines again from where the one before ended.
    const int passes = rng.Chance(0.3) ? static_cast<int>(rng.Int(2, 3)) : 1;
    const std::size_t queued_lines = lines.size();
    for (int q = 1; q < passes; ++q) {
      for (std::size_t k = 0; k < queued_lines; ++k) {
        Line l = lines[k];
        for (int m = 0; m < members; ++m) l.from[m] += q * sum[m];
        lines.push_back(l);
      }
    }
    if (passes > 1) what += " passes " + std::to_string(passes);
    SCOPED_TRACE(fwsweep::Where(seed, i) + ": " + what);
    if (passes > 1) {
      ASSERT_EQ(c.MoveSel(0, 0, count - 1 + static_cast<int>(dwells.size()), static_cast<std::uint8_t>(passes - 1)),
                MVX_SUCCESS);
    } else {
      ASSERT_EQ(c.Move(0), MVX_SUCCESS);
    }

    // One pulse per member of truncation; look-ahead's stretch of one
    // cycle's travel. During an overlap each of the two segments truncates
    // its own share of every member: up to two pulses per member.
    const double tol = std::sqrt(static_cast<double>(members)) + 0.01 + (look_ahead ? p.vd / 1000.0 + 1.0 : 0.0);
    const double overlap_tol = tol + std::sqrt(static_cast<double>(members));
    c.TakeGroupEvents(0);
    int done = 0;
    bool ended = false;
    const int last_dwell = dwells.empty() ? -1 : dwells.back().first;
    std::int32_t last_peak = 0;
    // The members' positions one and two cycles back, and the slot then.
    Point back1{};
    Point back2{};
    int slot_before = -1;
    for (int cycle = 0; cycle < 200000 && !ended; ++cycle) {
      const bool overlap_before = (c.Record(0).flags & GPF_OVERLAP_ACTIVE) != 0;
      c.Tick();
      const bool overlap = overlap_before || (c.Record(0).flags & GPF_OVERLAP_ACTIVE) != 0;
      if (c.TakeGroupEvents(0) & GP_EVENT_MOTION_DONE) ++done;
      ended = !c.Moving(0);
      const GroupStatusBlock st = c.GroupStatus(0);
      const int slot = st.path_index_plus1 - 1;
      // The pass the run is in, by the passes the card still has to run: a
      // pass whose later slots all lie within one cycle returns to its
      // first slot with no later one ever shown.
      const int pass = passes > 1 ? passes - 1 - c.Record(0).ring.repeat : 0;
      if (slot > last_dwell && pass == passes - 1) last_peak = std::max(last_peak, st.command_velocity);
      Point x{};
      for (int m = 0; m < members; ++m) x[m] = c.Position(m);
      for (const auto& [dwell, rest] : dwells) {
        if (slot != dwell) continue;
        for (int m = 0; m < members; ++m) ASSERT_EQ(x[m], rest[m] + pass * sum[m]) << "cycle " << cycle << " member " << m << " in the dwell";
      }
      const bool reaches_dwell = std::any_of(dwells.begin(), dwells.end(), [&](const auto& w) { return w.first == slot; });
      if (look_ahead && reaches_dwell && slot != slot_before && cycle >= 2 && pass == passes - 1) {
        // A look-ahead motion comes down to the start velocity before it
        // stops at a dwell: its last whole cycle within two steps of the
        // deceleration, the last (which may end within its cycle) within
        // one; a pulse of truncation per member at each end of a cycle.
        const double trunc = 2.0 * std::sqrt(static_cast<double>(members));
        EXPECT_LE(Norm(Sub(x, back1)), p.vs / 1000.0 + p.dec / 1e6 + trunc) << "cycle " << cycle << ", into the dwell";
        EXPECT_LE(Norm(Sub(back1, back2)), p.vs / 1000.0 + 2.0 * p.dec / 1e6 + trunc)
            << "cycle " << cycle - 1 << ", before the dwell";
      }
      slot_before = slot;
      back2 = back1;
      back1 = x;
      double off = 1e18;
      for (std::size_t k = 0; k < lines.size(); ++k) {
        off = std::min(off, DistanceToSegment(x, lines[k].from, lines[k].d));
        if (overlap && k + 1 < lines.size() && lines[k + 1].mode == kTransitionOverlap) {
          off = std::min(off, DistanceToOverlap(x, lines[k].from, lines[k].d, lines[k + 1].d));
        }
      }
      ASSERT_LE(off, overlap ? overlap_tol : tol) << "cycle " << cycle << (overlap ? " (overlap)" : "") << " at " << x[0] << " " << x[1]
                          << " " << x[2];
    }
    ASSERT_TRUE(ended) << "the run did not end";
    c.Tick(5);
    if (c.TakeGroupEvents(0) & GP_EVENT_MOTION_DONE) ++done;
    EXPECT_EQ(done, 1);
    for (int m = 0; m < members; ++m) EXPECT_EQ(c.Position(m), passes * sum[m]) << "member " << m;
    EXPECT_EQ(c.GroupState(0), GP_PUB_READY);
    if (look_ahead) {
      // The run's last motion, from its start or from the last pass's last
      // dwell, runs the plan the look-ahead fits to its length (a pass's):
      // a driving velocity whose ramp up and braking fit in that length,
      // the braking due once the length left is shorter than its distance.
      // So it rises from the start velocity (at the run's start and after
      // a dwell alike: it is a motion of its own) until it reaches that
      // velocity or the braking falls due, and peaks no lower, within one
      // cycle's step of its ramp.
      std::int32_t fitted = p.vd;
      std::int32_t braking = 0;
      FwFitSpeedToLength(p.vs, fitted, p.acc, p.dec, static_cast<std::int32_t>(last_motion), braking);
      const double from = p.vs;
      const double rise = static_cast<double>(std::max<std::int64_t>(0, last_motion - braking));
      const double reach = std::min<double>(fitted, std::sqrt(from * from + 2.0 * p.acc * rise));
      EXPECT_GE(last_peak, reach - p.acc / 1000.0) << "the peak velocity after the last dwell, or of the whole run";
    }
    if (HasFailure()) return;  // the first failing case is enough
  }
}

}  // namespace
}  // namespace grouptest
