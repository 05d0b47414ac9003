#pragma once
// Followers judged cycle by cycle on a running card: every cycle's status of
// the axes a test watches is kept, with the velocity signed by the direction
// of its motion, so that a test can hold each follower to its rates (no
// velocity step beyond what its own and its master's rates allow), to rest
// in error stop, and to command and actual positions that agree at rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "follower_steps.h"
#include "group_card.h"

namespace followlimits {

using namespace grouptest;

constexpr std::uint8_t kA7 = 0xA7;  // 4 axes, 2 groups; gear, CAM, gantry, tangent
constexpr std::uint32_t kOk = MVX_SUCCESS;

// One cycle of one axis, as its status block shows it after the tick.
struct Sample {
  std::int32_t position = 0;
  std::int32_t actual = 0;
  double velocity = 0.0;  // signed by the direction of motion
  std::uint16_t state = 0;
  std::uint32_t last_error = 0;
  std::uint16_t phase = 0;  // of the profile generator, for messages
  bool moved = false;       // a pulse this cycle: the velocity's sign is known
};

using followsteps::VelocityStep;

// A card whose ticks keep every axis's samples.
class WatchedCard : public GroupCard {
 public:
  WatchedCard() : GroupCard(kA7), trace_(4) {
    for (int a = 0; a < 4; ++a) Open(a);
  }

  void Run(int cycles) {
    for (int i = 0; i < cycles; ++i) Step();
  }
  // Runs until `until` holds or `bound` cycles have passed; false then.
  template <typename F>
  bool RunUntil(F until, int bound = 50000) {
    for (int i = 0; i < bound; ++i) {
      if (until()) return true;
      Step();
    }
    return until();
  }
  // Posts a command and runs the cycle that takes it, keeping its sample.
  std::uint32_t Send(int axis, const AxisCommandRecord& r) {
    Post(axis, r);
    Step();
    return LastError(axis);
  }
  std::uint32_t Send(int axis, std::uint8_t type) { return Send(axis, Cmd(type)); }

  const std::vector<Sample>& trace(int axis) const { return trace_[static_cast<std::size_t>(axis)]; }
  std::size_t now() const { return trace_[0].size(); }

  // The largest change of the signed velocity from one cycle to the next
  // over cycles [from, to).
  double SteepestStep(int axis, std::size_t from = 0, std::size_t to = SIZE_MAX) const {
    const auto& t = trace(axis);
    double most = 0.0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, t.size()); ++i) {
      most = std::max(most, VelocityStep(t[i - 1], t[i]));
    }
    return most;
  }
  // The cycle of that largest change, for messages.
  std::string StepAt(int axis, double limit, std::size_t from = 0) const {
    const auto& t = trace(axis);
    for (std::size_t i = std::max<std::size_t>(from, 1); i < t.size(); ++i) {
      if (VelocityStep(t[i - 1], t[i]) > limit) {
        return "cycle " + std::to_string(i) + ": " + std::to_string(t[i - 1].velocity) + " -> " +
               std::to_string(t[i].velocity) + " at " + std::to_string(t[i].position);
      }
    }
    return "none";
  }

  // The position advances as the velocity says (followsteps::PulsesBeyondVelocity).
  std::string PulsesBeyondVelocity(int axis, std::size_t from = 0, double rounding = 2.0) const {
    return followsteps::PulsesBeyondVelocity(trace(axis), from, rounding);
  }

  // An axis in error stop does not move, and command and actual positions
  // agree on it. A failure names the first cycle that breaks it.
  std::string ErrorStopMotion(int axis) const {
    const auto& t = trace(axis);
    for (std::size_t i = 1; i < t.size(); ++i) {
      if (t[i].state != AX_STATE_ERROR_STOP) continue;
      if (t[i - 1].state == AX_STATE_ERROR_STOP && t[i].position != t[i - 1].position) {
        return "moved in error stop at cycle " + std::to_string(i) + ": " + std::to_string(t[i - 1].position) +
               " -> " + std::to_string(t[i].position);
      }
      if (t[i].position != t[i].actual) {
        return "command " + std::to_string(t[i].position) + " and actual " + std::to_string(t[i].actual) +
               " disagree in error stop at cycle " + std::to_string(i);
      }
    }
    return "";
  }

 private:
  void Step() {
    Tick();
    for (int a = 0; a < 4; ++a) {
      const AxisStatusBlock s = Status(a);
      Sample x;
      x.position = s.command_position;
      x.actual = s.actual_position;
      x.velocity = static_cast<double>(s.command_velocity) * (s.direction < 0 ? -1.0 : 1.0);
      x.state = s.state;
      x.last_error = LastError(a);
      x.phase = fw().Axis(a).phase;
      x.moved = s.cycle_pulses != 0;
      trace_[static_cast<std::size_t>(a)].push_back(x);
    }
  }

  std::vector<std::vector<Sample>> trace_;
};

// A coupling's command record with the slave's own profile set.
inline AxisCommandRecord Coupling(std::uint8_t type, std::uint8_t master, Profile slave, std::uint8_t dir = 1) {
  AxisCommandRecord r = MoveCmd(0, dir, slave);
  r.type = type;
  r.follow.master = master;
  return r;
}

inline AxisCommandRecord GearOf(std::uint8_t master, float ratio, Profile slave, bool absolute = false) {
  AxisCommandRecord r = Coupling(AXCMD_GEAR_IN, master, slave);
  r.follow.ratio = ratio;
  if (absolute) r.follow.options = 0x2;
  return r;
}

inline AxisCommandRecord CamOf(std::uint8_t master, Profile slave, std::uint8_t table = 0) {
  AxisCommandRecord r = Coupling(AXCMD_CAM_IN, master, slave);
  r.follow.ratio = 1.0f;
  r.follow.cam_period_scale = 1.0f;
  r.follow.cam_master_scale = 1.0f;
  r.follow.cam_table = table;
  return r;
}

// A distance run on top of an axis's motion: a phase shift of a follower
// (AXCMD_PHASE) or a superimposed move (AXCMD_MOVE_IMPOSE), with its own
// velocity and rates.
inline AxisCommandRecord OnTop(std::uint8_t type, std::int32_t distance, std::int32_t velocity, std::int32_t acc,
                               std::int32_t dec, std::uint8_t dir) {
  AxisCommandRecord r = Cmd(type);
  r.value = distance;
  r.speed.driving_velocity = velocity;
  r.speed.acceleration = acc;
  r.speed.deceleration = dec;
  r.speed.decel_distance = type == AXCMD_MOVE_IMPOSE ? FwRampDistance(velocity, 0, dec) : 0;
  r.speed.direction = dir;
  return r;
}
inline AxisCommandRecord ShiftOf(std::int32_t distance, std::int32_t velocity, std::int32_t acc, std::int32_t dec,
                                 std::uint8_t dir = 1) {
  return OnTop(AXCMD_PHASE, distance, velocity, acc, dec, dir);
}
inline AxisCommandRecord ImposeOf(std::int32_t distance, std::int32_t velocity, std::int32_t acc, std::int32_t dec,
                                  std::uint8_t dir = 1) {
  return OnTop(AXCMD_MOVE_IMPOSE, distance, velocity, acc, dec, dir);
}

inline CamPoint CamSegment(double a2, double a1, double a0, double end, double k, double b3, double b2, double b1,
                           double b0) {
  return CamPoint{{a2, a1, a0, end, k, b3, b2, b1, b0}};
}

// y = slope x over 0..length in one segment: u^3 = x k, slave slope u^3 / k.
inline std::vector<CamPoint> Line(std::int32_t length, double slope) {
  const double k = 1.0 / length;
  return {CamSegment(0, 0, 0, length, k, slope / k, 0, 0, 0)};
}

inline void LoadCam(Firmware& fw, std::uint32_t t, std::int32_t length, const std::vector<CamPoint>& points,
                    bool periodic) {
  CamStore& cams = fw.Params().cam;
  ASSERT_EQ(cams.Init(t, static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(points.size())), kOk);
  for (std::size_t i = 0; i < points.size(); ++i) {
    std::uint32_t data[18];
    std::memcpy(data, &points[i], sizeof data);
    ASSERT_EQ(cams.SetPoint(t, static_cast<std::uint32_t>(i), data), kOk);
  }
  CamConfigData config{};
  config.periodic = periodic ? 1 : 0;
  ASSERT_EQ(cams.SetConfig(t, config), kOk);
}

}  // namespace followlimits
