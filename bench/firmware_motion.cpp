// Cost of the firmware cycle with all eight axes in S-curve motion, as a
// fraction of the 1 ms period ("fraction_of_1ms" counter). Every axis runs a
// continuous S-curve motion whose velocity is raised and lowered in turn, so
// that the profiles keep ramping through their jerk phases.
//
// The same model with its eight axes paired into four groups running lines,
// beside the eight axes running single moves, both posted as the card
// service posts them; and the four groups running full circles, timed in
// the same run beside the eight S-curve axes (goal: under 1 % of the
// period).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/bench_support.h"
#include "mvx/states.h"
#include "simcard/firmware/axis_commands.h"
#include "simcard/firmware/axis_record.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/profile_math.h"
#include "simcard/firmware/shared_block.h"
#include "simcard/protocol/group_commands.h"

namespace {

using namespace simcard::fw;

constexpr int kAxes = 8;
constexpr int kChangeEvery = 400;  // cycles between velocity changes
constexpr float kPercent = 50.0f;

// Start 1,000, driving 20,000 + 1,000 per axis, mean acceleration 100,000.
void ArmSCurve(AxisRecord& a, int axis) {
  SpeedBlock& sb = a.image.speed;
  sb.start_velocity = 1000;
  sb.driving_velocity = 20000 + 1000 * axis;
  const double t = FwRampTime(sb.start_velocity, sb.driving_velocity, 100000);
  sb.acceleration = FwJerkFromRamp(100000, t, kPercent);
  sb.deceleration = sb.acceleration;
  sb.decel_distance = 0;
  sb.direction = axis % 2 ? 0xFF : 1;
  sb.profile_type = 1;
  a.image.value = 0;
  FwPrepareVelocityProfile(a);
  a.state = AXS_VELOCITY;
}

// A velocity change on the fly, as the change-velocity command posts it.
void RequestVelocity(AxisRecord& a, std::int32_t v) {
  const SpeedBlock& sb = a.image.speed;
  const double t = FwRampTime(sb.start_velocity, v, 100000);
  a.change.driving_velocity = v;
  a.change.decel_distance = 0;
  a.change.deceleration = FwJerkFromRamp(100000, t, kPercent);
  a.change_request = static_cast<std::int32_t>(a.velocity) < v ? CHG_RAISE : CHG_LOWER;
}

void ChangeVelocities(AxisRecord* axes, long cycle) {
  if (cycle % kChangeEvery != 0) return;
  const bool up = (cycle / kChangeEvery) % 2 == 0;
  for (int i = 0; i < kAxes; ++i) RequestVelocity(axes[i], (up ? 40000 : 10000) + 1000 * i);
}

void Report(benchmark::State& state, std::chrono::steady_clock::time_point begin) {
  const std::chrono::duration<double> total = std::chrono::steady_clock::now() - begin;
  const double per_tick = state.iterations() ? total.count() / static_cast<double>(state.iterations()) : 0.0;
  state.counters["fraction_of_1ms"] = per_tick / 1e-3;
}

// The whole firmware tick of the 8-axis model.
void BM_FirmwareTick_8Axes_SCurve(benchmark::State& state) {
  auto shared = std::make_unique<SharedBlock>();
  auto fw = std::make_unique<Firmware>(*shared, std::uint32_t{0xAA} << 24);
  fw->Start();
  for (int i = 0; i < 4; ++i) fw->Tick();
  for (int a = 0; a < kAxes; ++a) ArmSCurve(fw->Axis(a), a);
  AxisRecord* axes = &fw->Axis(0);
  long cycle = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ChangeVelocities(axes, ++cycle);
    fw->Tick();
  }
  Report(state, begin);
  // How many axes the cycle actually moved.
  int moving = 0;
  for (int a = 0; a < kAxes; ++a) moving += fw->Axis(a).velocity != 0.0f;
  state.counters["moving_axes"] = moving;
}
BENCHMARK(BM_FirmwareTick_8Axes_SCurve);

// The profile steps alone: one FwProfileStep of each of the eight axes.
void BM_ProfileSteps_8Axes_SCurve(benchmark::State& state) {
  AxisParamBlock params[kAxes]{};
  AxisStatusBlock status[kAxes]{};
  AxisRecord axes[kAxes];
  for (int a = 0; a < kAxes; ++a) {
    params[a].jerk_percent = kPercent;
    FwResetAxisRecord(axes[a], static_cast<std::uint8_t>(a), &status[a], &params[a]);
    ArmSCurve(axes[a], a);
  }
  long cycle = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ChangeVelocities(axes, ++cycle);
    for (auto& a : axes) benchmark::DoNotOptimize(FwProfileStep(a, nullptr));
  }
  Report(state, begin);
}
BENCHMARK(BM_ProfileSteps_8Axes_SCurve);

// ---- Single moves and group lines, posted through the handshakes ----

constexpr int kGroups = 4;
constexpr std::int32_t kLineDistance = 60000;

void PostAxis(SharedBlock& sh, int axis, const AxisCommandRecord& r) {
  SharedStore(&sh.axis_command[axis], &r, sizeof r);
  HostPost(sh.axis_handshake[axis], kHandshakePosted);
}

void PostGroup(SharedBlock& sh, int group, const GroupCommandRecord& r, int master, const SpeedBlock& speed) {
  SharedStore(&sh.axis_command[master].speed, &speed, sizeof speed);
  SharedStore(&sh.group_command[group], &r, sizeof r);
  HostPost(sh.group_handshake[group], kHandshakePosted);
}

SpeedBlock MoveSpeed() {
  SpeedBlock sb{};
  sb.start_velocity = 1000;
  sb.driving_velocity = 30000;
  sb.acceleration = 200000;
  sb.deceleration = 200000;
  sb.decel_distance = FwRampDistance(30000, 1000, 200000);
  sb.direction = 1;
  return sb;
}

struct Card {
  std::unique_ptr<SharedBlock> shared = std::make_unique<SharedBlock>();
  std::unique_ptr<Firmware> fw = std::make_unique<Firmware>(*shared, std::uint32_t{0xAA} << 24);
  Card() {
    fw->Start();
    for (int i = 0; i < 4; ++i) fw->Tick();
    AxisCommandRecord open{};
    open.type = AXCMD_OPEN;
    for (int a = 0; a < kAxes; ++a) PostAxis(*shared, a, open);
    fw->Tick();
  }
};

void BM_FirmwareTick_8Axes_SingleMoves(benchmark::State& state) {
  Card card;
  AxisCommandRecord move{};
  move.type = AXCMD_MOVE;
  move.speed = MoveSpeed();
  long cycle = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int a = 0; a < kAxes; ++a) {
      if (SharedField(card.shared->axis_status[a].state) != MVX_AX_STATE_READY || HandshakeState(card.shared->axis_handshake[a]) != 0) continue;
      const bool back = (cycle / 1000) % 2 != 0;
      move.value = kLineDistance;
      move.speed.direction = back ? 0xFF : 1;
      PostAxis(*card.shared, a, move);
    }
    ++cycle;
    card.fw->Tick();
  }
  Report(state, begin);
}
BENCHMARK(BM_FirmwareTick_8Axes_SingleMoves);

// Pairs the eight axes into four groups.
void FormGroups(Card& card) {
  for (int g = 0; g < kGroups; ++g) {
    for (int m = 0; m < 2; ++m) {
      GroupCommandRecord add{};
      add.code = simcard::GPCMD_ADD_AXIS;
      add.axis_index = static_cast<std::uint8_t>(2 * g + m);
      PostGroup(*card.shared, g, add, 2 * g, MoveSpeed());
      card.fw->Tick();
    }
  }
}

bool GroupIdle(const Card& card, int g) {
  return SharedField(card.shared->group_status[g].state) == MVX_GP_STATE_READY && HandshakeState(card.shared->group_handshake[g]) == 0;
}

void BM_FirmwareTick_4Groups_Lines(benchmark::State& state) {
  Card card;
  FormGroups(card);
  const SpeedBlock speed = MoveSpeed();
  std::int32_t sign[kGroups] = {1, 1, 1, 1};
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int g = 0; g < kGroups; ++g) {
      if (!GroupIdle(card, g)) continue;
      const std::int32_t d[2] = {sign[g] * kLineDistance, -sign[g] * (kLineDistance / 3)};
      FwPathVector v;
      FwLineByLength(v, d, 2);
      GroupCommandRecord line{};
      line.code = simcard::GPCMD_MOVE_LINE;
      line.axis_count = 2;
      line.end[0] = d[0];
      line.end[1] = d[1];
      line.ratio[0] = v.ratio[0];
      line.ratio[1] = v.ratio[1];
      line.path_length = static_cast<std::uint32_t>(v.length);
      PostGroup(*card.shared, g, line, 2 * g, speed);
      sign[g] = -sign[g];
    }
    card.fw->Tick();
  }
  Report(state, begin);
  int moving = 0;
  for (int g = 0; g < kGroups; ++g) moving += card.fw->Group(g).channel[0].velocity != 0.0f;
  state.counters["moving_groups"] = moving;
}
BENCHMARK(BM_FirmwareTick_4Groups_Lines);

// Four groups on full circles of radius 20,000 pulses (a new one posted to
// each group that is ready again, turning the other way), and in the same
// iteration a second card whose eight axes run the S-curve motion above;
// each tick timed on its own.
void BM_FirmwareTick_4Groups_CirclesBesideSCurve(benchmark::State& state) {
  Card circles;
  FormGroups(circles);
  constexpr double kRadius = 20000.0;
  GroupCommandRecord arc{};
  arc.code = simcard::GPCMD_MOVE_ARC;
  arc.axis_count = 2;
  arc.angle_per_unit = 1.0 / kRadius;
  arc.path_length = static_cast<std::uint32_t>(kRadius * 6.283185307179586 + 0.5);
  arc.centre[0] = static_cast<std::int32_t>(kRadius);
  arc.ratio[0] = 1.0f;
  arc.ratio[1] = 1.0f;
  const SpeedBlock speed = MoveSpeed();
  std::uint8_t direction[kGroups] = {1, 0xFF, 1, 0xFF};

  Card scurve;
  for (int a = 0; a < kAxes; ++a) ArmSCurve(scurve.fw->Axis(a), a);
  AxisRecord* axes = &scurve.fw->Axis(0);
  long cycle = 0;

  const auto [scurve_s, circles_s] = benchsupport::SideBySide(
      state,
      [&] {
        ChangeVelocities(axes, ++cycle);
        scurve.fw->Tick();
      },
      [&] {
        for (int g = 0; g < kGroups; ++g) {
          if (!GroupIdle(circles, g)) continue;
          arc.arc_direction = direction[g];
          direction[g] = direction[g] == 1 ? 0xFF : 1;
          PostGroup(*circles.shared, g, arc, 2 * g, speed);
        }
        circles.fw->Tick();
      });
  state.counters["fraction_of_1ms"] = circles_s / 1e-3;
  state.counters["scurve_fraction_of_1ms"] = scurve_s / 1e-3;
  state.counters["ratio_to_scurve"] = scurve_s > 0.0 ? circles_s / scurve_s : 0.0;
  int moving = 0;
  for (int g = 0; g < kGroups; ++g) moving += circles.fw->Group(g).channel[0].velocity != 0.0f;
  state.counters["moving_groups"] = moving;
}
BENCHMARK(BM_FirmwareTick_4Groups_CirclesBesideSCurve)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
