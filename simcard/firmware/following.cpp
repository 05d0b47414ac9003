#include "simcard/firmware/following.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "mvx/error_codes.h"
#include "platform/core/numeric.h"
#include "simcard/firmware/axis_kernel.h"
#include "simcard/firmware/correction_profile.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/group_kernel.h"
#include "simcard/firmware/phase_kinds.h"

namespace simcard::fw {
namespace {

using platform::TruncToI32;

std::int32_t Trunc(float v) { return TruncToI32(static_cast<double>(v)); }
std::int32_t Abs32(std::int32_t v) { return v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v); }
std::int32_t ClipI32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}
std::int32_t Wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
// The card's conversion of an offset: a value that does not fit gives the
// most negative i32, which the correction takes as "did not fit".
std::int32_t OffsetOf(double v) { return platform::FitsI32(v) ? static_cast<std::int32_t>(v) : INT32_MIN; }

std::int8_t Dir(const AxisRecord& a) { return static_cast<std::int8_t>(a.speed().direction); }

void Advance(AxisRecord& a) {
  ++a.phase_cycles;
  a.phase_time += 0.001;
}

void AddPulses(AxisRecord& a, std::int32_t pulses) {
  a.cycle_pulses = pulses;
  a.position = Wrap32(static_cast<std::int64_t>(a.position) + pulses);
}

void Still(AxisRecord& a) {
  a.cycle_pulses = 0;
  a.velocity = 0.0f;
}

// A follower that no longer follows runs out from the velocity it has, in
// `phase` (its own deceleration, the way it moves), without supervision.
void StartRunOut(AxisRecord& a, std::uint16_t phase) {
  a.motion_flags |= AXF_NO_FOLLOW_CHECK;
  a.motion_flags &= ~(AXF_CORRECTION | AXF_CORRECTION_READY);
  a.phase = phase;
  a.vbeg = Trunc(a.velocity);
  a.finished_cycles += a.phase_cycles;
  a.phase_cycles = 0;
  a.phase_time = 0.0;
  a.carry = 0;
  a.end_delay = 0;
}

// A single table's master coordinate beyond either end of the table.
bool CamBeyondEnd(const AxisRecord& a) {
  const CamTableInfo& info = a.cam_table->info;
  if (info.periodic) return false;
  const FollowBlock& f = a.image.follow;
  const std::int64_t m = Trunc(static_cast<float>(a.cam_accumulator) * f.cam_master_scale);
  return m > static_cast<std::int64_t>(info.length) - f.cam_master_offset || m < -static_cast<std::int64_t>(f.cam_master_offset);
}

// A correction that nothing has set up yet (a catch-up's, or the alignment
// of a gear) runs with the speed block's rates.
void PrepareCorrection(AxisRecord& a) {
  if (a.motion_flags & AXF_CORRECTION_READY) return;
  const SpeedBlock& sb = a.speed();
  FwInitCorrection(sb.acceleration, sb.deceleration, sb.driving_velocity, a.correction.direction, a.correction);
  a.motion_flags |= AXF_CORRECTION_READY;
}

constexpr double kHalfPi = 1.5707963267948966;

}  // namespace

// ---- The cubic ----

std::int32_t FwSolveCubic(double a, double b, double c, double roots[3]) {
  const double q = (a * a - b * 3.0) * 0.11111111111;
  const double r = a * 0.037037 * (a * a) - a * 0.1666666 * b + c * 0.5;
  const double q3 = q * q * q;
  const double d = q3 - r * r;
  if (d >= 0.0) {
    // A triple root (Q = R = 0) or a ratio the truncated constants push
    // past 1 would take acos of NaN: 0 and the clamp keep it defined.
    const double ratio = q3 > 0.0 ? std::clamp(r / std::sqrt(q3), -1.0, 1.0) : 0.0;
    const double theta = std::acos(ratio);
    roots[2] = std::cos((theta + 12.5663706) * 0.3333333) * (platform::SafeSqrt(q) * -2.0) - a * 0.3333333;
    return 3;
  }
  double s = std::pow(std::sqrt(-d) + std::fabs(r), 0.3333333);
  if (r > 0.0) s = -s;
  roots[0] = q / s + s - a * 0.3333333;
  return 1;
}

// ---- The correction profile ----

void FwInitCorrection(std::int32_t acc, std::int32_t dec, std::int32_t vdrive, std::int8_t dir, CorrectionProfile& c) {
  c.driving_velocity = vdrive;
  c.carry = 0;
  c.velocity = 0.0f;
  c.phase = 0;
  c.acceleration = acc == 0 ? 10000 : acc;
  c.deceleration = dec == 0 ? 10000 : dec;
  c.direction = dir;
  const auto switch_of = [&](std::int32_t v) {
    const float v2 = static_cast<float>(v) * static_cast<float>(v);
    return Trunc(v2 * (1.0f / static_cast<float>(c.deceleration))) >> 1;
  };
  c.decel_distance = switch_of(vdrive);
  const std::int64_t remaining = c.distance < 0 ? -static_cast<std::int64_t>(c.distance) : c.distance;
  const double v2 = static_cast<double>(vdrive) * vdrive;
  const std::int64_t ramps = static_cast<std::int64_t>(c.decel_distance) + (TruncToI32(v2 / c.acceleration) >> 1);
  if (remaining < ramps) {
    const double rate = static_cast<double>(std::min(c.acceleration, c.deceleration));
    c.driving_velocity = TruncToI32(platform::SafeSqrt(rate * static_cast<double>(remaining)) * 0.8);
    c.decel_distance = switch_of(c.driving_velocity);
  }
}

namespace {

// One cycle of the correction on top of the cycle's pulses of the record.
// Its velocity joins the axis's with the sign `sign`.
std::uint16_t CorrectionCycle(CorrectionProfile& c, AxisRecord& a, bool hold, double sign) {
  bool finished = false;
  const std::int32_t p = FwCorrectionPulses(c, hold, finished);
  if (finished) a.motion_flags &= ~AXF_CORRECTION_READY;
  a.cycle_pulses = ClipI32(static_cast<std::int64_t>(a.cycle_pulses) + static_cast<std::int64_t>(c.direction) * p);
  const double v = static_cast<double>(c.direction) * c.velocity * sign + a.velocity;
  a.velocity = static_cast<float>(Abs32(TruncToI32(v)));
  a.position = Wrap32(static_cast<std::int64_t>(a.position) + a.cycle_pulses);
  return finished ? 1 : 0;
}

}  // namespace

std::uint16_t FwCorrectionStep(CorrectionProfile& c, AxisRecord& a, std::int8_t master_direction, bool hold) {
  return CorrectionCycle(c, a, hold, static_cast<double>(master_direction) * Dir(a));
}

std::uint16_t FwCamCorrectionStep(CorrectionProfile& c, AxisRecord& a, bool hold) {
  return CorrectionCycle(c, a, hold, a.cycle_pulses < 0 ? -1.0 : 1.0);
}

// ---- The CAM table ----

std::uint16_t FwCamFindSegment(std::int32_t mp, std::int32_t x, const CamTable& t, std::uint16_t i) {
  const std::uint16_t n = std::min<std::uint16_t>(t.info.point_count, CamTable::kMaxPoints);
  if (n == 0) return 0;
  if (i >= n) i = static_cast<std::uint16_t>(n - 1);
  const auto end_of = [&](std::uint16_t k) { return t.points[k].coeff[3]; };
  if (mp >= 0) {
    while (x > end_of(i)) {
      if (i + 1 >= n) return static_cast<std::uint16_t>(n - 1);
      ++i;
    }
    return i;
  }
  while (i > 0 && end_of(static_cast<std::uint16_t>(i - 1)) > x) --i;
  return i;
}

FollowKernel::FollowKernel(Firmware& fw) : fw_(fw) {}

std::int32_t FollowKernel::FwCamMasterCoordinate(AxisRecord& a, std::int32_t master_pulses) {
  a.cam_accumulator = Wrap32(static_cast<std::int64_t>(a.cam_accumulator) + master_pulses);
  const CamTableInfo& info = a.cam_table->info;
  return info.periodic ? FwCamWrapPeriodic(a, info.length, info.point_count)
                       : FwCamClampSingle(a, info.length, info.point_count);
}

std::int32_t FollowKernel::FwCamWrapPeriodic(AxisRecord& a, std::int32_t length, std::uint16_t n) {
  const FollowBlock& f = a.image.follow;
  const auto scaled = [&] { return Trunc(static_cast<float>(a.cam_accumulator) * f.cam_master_scale); };
  // A period of no raw pulses cannot be wrapped into: the coordinate stays
  // where it is rather than the loop running forever.
  const std::int32_t period = Trunc(static_cast<float>(length) * f.cam_period_scale);
  std::int32_t m = scaled();
  // Nor can a scale under which the coordinate does not grow with the
  // master, or a table of negative length: no number of periods would
  // bring the coordinate into the table.
  if (period <= 0 || !(f.cam_master_scale > 0.0f) || length < 0) return m;
  // Periods are taken off (or added) until the coordinate lies in the
  // table. The coordinate grows with the accumulator, so the number of
  // periods is found by halving instead of one period at a time: a master
  // far beyond a short table would otherwise cost a cycle millions of steps.
  const auto shifted = [&](std::int64_t k) {
    return Trunc(static_cast<float>(static_cast<std::int64_t>(a.cam_accumulator) + k * period) * f.cam_master_scale);
  };
  const std::int64_t acc = a.cam_accumulator;
  if (m > length) {
    // At the lowest accumulator the coordinate is below 0, so inside.
    std::int64_t lo = 0, hi = (acc - std::numeric_limits<std::int32_t>::min()) / period;
    while (hi - lo > 1) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      if (shifted(-mid) > length) lo = mid; else hi = mid;
    }
    a.cam_accumulator = Wrap32(acc - hi * period);
    m = scaled();
    a.cam_segment = 0;
  }
  if (m < 0) {
    const std::int64_t now = a.cam_accumulator;
    std::int64_t lo = 0, hi = (std::numeric_limits<std::int32_t>::max() - now) / period;
    const auto at = [&](std::int64_t k) {
      return Trunc(static_cast<float>(now + k * period) * f.cam_master_scale);
    };
    if (at(hi) < 0) {
      hi = 0;  // no number of periods reaches the table: left as it is
    } else {
      while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (at(mid) < 0) lo = mid; else hi = mid;
      }
    }
    a.cam_accumulator = Wrap32(now + hi * period);
    m = scaled();
    a.cam_segment = n > 0 ? static_cast<std::uint16_t>(n - 1) : 0;
  }
  return m;
}

// Inside the bounds the scaled coordinate is taken, as outside them: the
// table is in table units whatever the master scale.
std::int32_t FollowKernel::FwCamClampSingle(AxisRecord& a, std::int32_t length, std::uint16_t n) {
  const FollowBlock& f = a.image.follow;
  const std::int32_t m = Trunc(static_cast<float>(a.cam_accumulator) * f.cam_master_scale);
  const std::int64_t hi = static_cast<std::int64_t>(length) - f.cam_master_offset;
  const std::int64_t lo = -static_cast<std::int64_t>(f.cam_master_offset);
  const std::int32_t e = ClipI32(m > hi ? hi : (m < lo ? lo : m));
  const std::int32_t prev = a.cam_prev_coordinate;
  if ((e > length && prev <= length) || (e >= 0 && prev < 0)) a.cam_segment = 0;
  if ((e <= length && prev > length) || (e < 0 && prev >= 0))
    a.cam_segment = n > 0 ? static_cast<std::uint16_t>(n - 1) : 0;
  a.cam_prev_coordinate = e;
  const std::int32_t period = Trunc(static_cast<float>(length) * f.cam_period_scale);
  if (e > length) return Wrap32(static_cast<std::int64_t>(e) - period);
  if (e >= 0) return e;
  return Wrap32(static_cast<std::int64_t>(e) + period);
}

double FwCamTableValue(const CamTable& t, std::int32_t x, std::uint16_t i) {
  const CamPoint& p = t.points[std::min<std::size_t>(i, CamTable::kMaxPoints - 1)];
  double roots[3] = {};
  const std::int32_t count = FwSolveCubic(p.coeff[0], p.coeff[1], p.coeff[2] - x * p.coeff[4], roots);
  const double u = static_cast<float>(count == 1 ? roots[0] : roots[2]);
  return p.coeff[5] * u * u * u + p.coeff[6] * u * u + p.coeff[7] * u + p.coeff[8];
}

bool FwCamEndsMeet(const CamTable& t, float slave_scale) {
  const std::uint16_t n = std::min<std::uint16_t>(t.info.point_count, CamTable::kMaxPoints);
  if (n == 0) return true;
  const double start = FwCamTableValue(t, 0, 0);
  const double end = FwCamTableValue(t, t.info.length, static_cast<std::uint16_t>(n - 1));
  return std::fabs((end - start) * static_cast<double>(slave_scale)) < 0.5;
}

std::int32_t FollowKernel::FwCamValue(const AxisRecord& a, std::int32_t x, std::uint16_t i) const {
  return TruncToI32(FwCamTableValue(*a.cam_table, x, i) * static_cast<double>(a.image.follow.ratio));
}

std::int32_t FollowKernel::CamFollow(AxisRecord& a, const Master& m) {
  const auto mp = static_cast<std::int16_t>(m.pulses - m.backlash_cycle);
  const std::int32_t x = FwCamMasterCoordinate(a, mp);
  a.cam_segment = FwCamFindSegment(mp, x, *a.cam_table, a.cam_segment);
  return x;
}

std::int16_t FollowKernel::CamAdvance(AxisRecord& a, std::int32_t x) const {
  const std::int32_t y = FwCamValue(a, x, a.cam_segment);
  // A difference beyond 16 bits in one cycle wraps, as the card's does.
  const auto delta = static_cast<std::int16_t>(y - a.cam_output);
  a.cam_output = y;
  a.cam_last_pulses = delta;
  return delta;
}

// ---- Master values ----

AxisRecord* FollowKernel::MasterAxis(const AxisRecord& a) {
  if (a.motion_flags & AXF_MASTER_IS_GROUP) return nullptr;
  const std::uint8_t m = a.image.follow.master;
  return m < fw_.AxisCount() ? &fw_.Axis(m) : nullptr;
}

FollowKernel::Master FollowKernel::MasterOf(const AxisRecord& a, const AxisStatusBlock* status) const {
  Master m;
  const std::uint8_t index = a.image.follow.master;
  if (a.motion_flags & AXF_MASTER_IS_GROUP) {
    if (index >= fw_.GroupCount()) return m;
    const GroupStatusBlock& g = fw_.Shadow().group_status[index];
    m.position = g.command_position;
    m.velocity = g.command_velocity;
    m.pulses = g.cycle_pulses;
    m.direction = g.direction;
    return m;
  }
  const AxisStatusBlock* s = status != nullptr ? status : a.master_status;
  if (s == nullptr) return m;
  const bool actual = (a.image.follow.options & 0x1) != 0;
  m.pulses = actual ? s->actual_change : s->cycle_pulses;
  m.direction = actual ? s->feedback_direction : s->direction;
  m.velocity = s->command_velocity;
  m.actual_position = s->actual_position;
  std::int32_t position = actual ? s->actual_position : s->command_position;
  if (index < fw_.AxisCount()) {
    const AxisRecord& master = fw_.Axis(index);
    position = Wrap32(static_cast<std::int64_t>(position) - master.backlash_accumulated);
    m.backlash_cycle = master.backlash_cycle;
    // A master that has started but not yet output a pulse has no direction
    // in its status: the way its own motion runs stands for it, or what the
    // slave adds to the master's velocity (a shift) would count as nothing.
    if (m.direction == 0 && m.velocity != 0) m.direction = Dir(master) < 0 ? -1 : 1;
  }
  m.position = position;
  return m;
}

// ---- Gear ----

std::uint16_t FollowKernel::GearAccelerate(AxisRecord& a, const Master& m) {
  Advance(a);
  const float r = a.image.follow.ratio;
  const std::int32_t c = m.pulses;
  if (c == 0) {
    // The master stands: a slave still on its way up ramps down at its
    // deceleration and waits; its ramp starts again from there.
    a.velocity = static_cast<float>(std::max(0.0, a.prev_velocity - a.speed().deceleration * 0.001));
    AddPulses(a, FwPulsesFromVelocity(a.carry, Trunc(a.velocity)) * Dir(a) * m.direction);
    a.vbeg = Trunc(a.velocity);
    a.phase_time = 0.0;
    return 0;
  }
  const bool actual = (a.image.follow.options & 0x1) != 0;
  const std::int32_t target =
      actual ? Trunc(static_cast<float>(Abs32(c)) * r * 1000.0f) : Trunc(static_cast<float>(m.velocity) * r);
  // The ramp ends on the gear's velocity: the cycle that reaches it moves
  // at it, not beyond.
  a.velocity = static_cast<float>(std::min(a.speed().acceleration * a.phase_time + a.vbeg, static_cast<double>(target)));
  AddPulses(a, FwPulsesFromVelocity(a.carry, Trunc(a.velocity)) * Dir(a) * m.direction);
  if (Abs32(Trunc(a.velocity)) < target) return 0;
  a.gear_reference = m.position;
  a.last_gear_output = 0;
  a.phase = PH_GEAR_SYNC;
  if (a.image.follow.options & 0x2) {
    // Aligning: the offset to slave = ratio x master is corrected first.
    const float own =
        static_cast<float>(static_cast<std::int64_t>(a.position) - a.backlash_accumulated + a.position_base);
    CorrectionProfile& k = a.correction;
    k.direction = 1;
    k.distance = OffsetOf(static_cast<double>(static_cast<float>(a.gear_reference) * r * Dir(a) - own));
    if (k.distance < 0 && k.distance != INT32_MIN) {
      k.distance = -k.distance;
      k.direction = -1;
    }
    if (k.distance != 0) a.phase = PH_GEAR_CORRECT;
  }
  a.vbeg = target;
  a.velocity = static_cast<float>(target);
  return 1;
}

std::uint16_t FollowKernel::GearDecelerate(AxisRecord& a, const Master& m) {
  Advance(a);
  a.velocity = static_cast<float>(a.vbeg - a.speed().deceleration * a.phase_time);
  // A slowing gear moves with its master; one running out moves the way it
  // was moving (a correction may have been carrying it against the gear).
  const int own = a.status != nullptr && a.status->direction < 0 ? -1 : 1;
  const int dir = a.phase == PH_GEAR_OUT ? own : Dir(a) * m.direction;
  const std::int32_t pulses = FwPulsesFromVelocity(a.carry, Trunc(a.velocity)) * dir;
  AddPulses(a, pulses);
  const float x = static_cast<float>(Abs32(m.pulses)) * a.image.follow.ratio;
  if (a.phase == PH_GEAR_DEC) {
    if (Abs32(pulses) > static_cast<std::int16_t>(Trunc(x))) return 0;
    a.gear_reference = m.position;
    a.last_gear_output = 0;
    a.vbeg = TruncToI32(static_cast<double>(x) * 1000.0);
    a.phase = PH_GEAR_SYNC;
    a.velocity = static_cast<float>(a.vbeg);
    return 1;
  }
  if (Trunc(a.velocity) > a.speed().start_velocity) return 0;
  a.phase = PH_IDLE;
  a.velocity = static_cast<float>(a.speed().start_velocity);
  a.vbeg = Trunc(a.velocity);
  return 1;
}

std::int32_t FwGearOutput(float ratio, std::int8_t direction, std::int32_t master_position, std::int32_t reference) {
  const float travel = static_cast<float>(static_cast<std::int64_t>(master_position) - reference);
  return Trunc(static_cast<float>(direction) * ratio * travel);
}

namespace {

// The gear's output of this cycle: the ratio times the master's travel
// since the reference, less what was output before.
std::int32_t GearPulses(AxisRecord& a, std::int32_t master_position) {
  const std::int32_t e = FwGearOutput(a.image.follow.ratio, Dir(a), master_position, a.gear_reference);
  const std::int32_t pulses = Wrap32(static_cast<std::int64_t>(e) - a.last_gear_output);
  a.last_gear_output = e;
  return pulses;
}

}  // namespace

std::uint16_t FollowKernel::GearSynchronized(AxisRecord& a, const Master& m) {
  AddPulses(a, GearPulses(a, m.position));
  a.velocity = static_cast<float>(m.velocity) * a.image.follow.ratio;
  a.vbeg = Trunc(a.velocity);
  return 0;
}

std::uint16_t FollowKernel::GearCorrect(AxisRecord& a, const Master& m) {
  const std::int32_t pulses = GearPulses(a, m.position);
  a.velocity = static_cast<float>(m.velocity) * a.image.follow.ratio;
  PrepareCorrection(a);
  a.cycle_pulses = pulses;
  if (FwCorrectionStep(a.correction, a, m.direction, m.pulses == 0 && m.velocity == 0) == 0) return 0;
  a.motion_flags &= ~AXF_CORRECTION;
  const float r = a.image.follow.ratio;
  if ((a.image.follow.options & 0x2) != 0 && r != 0.0f) {
    const double own =
        static_cast<double>(static_cast<std::int64_t>(a.position) - a.backlash_accumulated + a.position_base);
    a.gear_reference = TruncToI32(own * (1.0 / static_cast<double>(r)) * Dir(a));
  } else {
    // A ratio of 0 has no master position to stand for the slave's.
    a.gear_reference = m.position;
  }
  a.last_gear_output = 0;
  a.phase = PH_GEAR_SYNC;
  return 1;
}

// ---- CAM ----

std::uint16_t FollowKernel::CamEngage(AxisRecord& a, const Master& m) {
  const CamTable& t = *a.cam_table;
  const FollowBlock& f = a.image.follow;
  const std::uint16_t n = t.info.point_count;
  a.cam_accumulator = t.info.absolute_master ? Wrap32(static_cast<std::int64_t>(m.position) - f.cam_master_offset)
                                             : Wrap32(-static_cast<std::int64_t>(f.cam_master_offset));
  const std::int32_t x =
      t.info.periodic ? FwCamWrapPeriodic(a, t.info.length, n) : FwCamClampSingle(a, t.info.length, n);
  std::uint16_t i = 0;
  while (i + 1 < n && x > t.points[i].coeff[3]) ++i;
  a.cam_segment = i;
  a.cam_output = FwCamValue(a, x, i);
  a.cam_last_pulses = 0;
  a.cam_slave_base =
      t.info.absolute_slave ? Wrap32(static_cast<std::int64_t>(a.backlash_accumulated) - a.position_base) : 0;
  const std::int64_t target = static_cast<std::int64_t>(a.cam_output) + f.cam_slave_offset + a.cam_slave_base;
  const std::int64_t current =
      static_cast<std::int64_t>(a.status ? a.status->command_position : 0) - a.backlash_accumulated;
  a.phase = target == current && m.pulses == 0 && m.velocity == 0 ? PH_CAM_SYNC : PH_CAM_CATCH_UP;
  Still(a);
  return 1;
}

// The catch-up runs the slave's velocity towards the CAM's, in the CAM's
// direction, at the catch-up acceleration (a master that stops takes the
// CAM's velocity, and so the slave's, to 0); once they agree the offset to
// the CAM is corrected on top of it. The signed velocity is kept in the
// correction profile, which the correction sets up only afterwards.
std::uint16_t FollowKernel::CamCatchUp(AxisRecord& a, const Master& m) {
  const bool was_beyond = CamBeyondEnd(a);
  const std::int32_t x = CamFollow(a, m);
  if (CamEndAtSpeed(a, was_beyond)) return CamOut(a);
  const auto mp = static_cast<std::int16_t>(m.pulses - m.backlash_cycle);
  CorrectionProfile& k = a.correction;
  if (mp == 0 && k.velocity == 0.0f) {
    Still(a);
    return 0;
  }
  const std::int16_t dp = CamAdvance(a, x);
  const std::int32_t y = a.cam_output;
  const double cam_v = static_cast<double>(dp) * 1000.0;
  const bool first = (a.motion_flags & AXF_CAM_STARTED) == 0;
  if (first) {
    a.cam_catch_up_acc = a.speed().acceleration;
    a.motion_flags |= AXF_CAM_STARTED;
    k.velocity = 0.0f;
    k.carry = 0;
    Still(a);
  } else {
    const double step = std::max(a.cam_catch_up_acc, 1) * 0.001;
    const double v0 = k.velocity;
    const double v = v0 + std::clamp(cam_v - v0, -step, step);
    // (A turn of the velocity starts the carry afresh.)
    if ((v < 0.0) != (v0 < 0.0)) k.carry = 0;
    k.velocity = static_cast<float>(v);
    const std::int32_t n = FwPulsesFromVelocity(k.carry, Abs32(Trunc(k.velocity)));
    AddPulses(a, v < 0.0 ? -n : n);
    a.velocity = std::fabs(k.velocity);
  }
  // The CAM's velocity moves by whole pulses a cycle: agreement is within
  // one pulse a cycle.
  const double gap = std::fabs(cam_v - static_cast<double>(k.velocity));
  if (mp == 0 || first || gap > 1000.0) {
    return 0;
  }
  const std::int64_t target = static_cast<std::int64_t>(y) + a.image.follow.cam_slave_offset + a.cam_slave_base;
  const std::int64_t current = static_cast<std::int64_t>(a.position) - a.backlash_accumulated;
  k.direction = target > current ? 1 : -1;
  k.distance = ClipI32(target > current ? target - current : current - target);
  a.motion_flags &= ~AXF_CORRECTION_READY;
  a.phase = k.distance == 0 ? PH_CAM_SYNC : PH_CAM_CORRECT;
  a.vbeg = Trunc(a.velocity);
  return 1;
}

std::uint16_t FollowKernel::CamCorrect(AxisRecord& a, const Master& m) {
  const bool was_beyond = CamBeyondEnd(a);
  const std::int32_t x = CamFollow(a, m);
  if (CamEndAtSpeed(a, was_beyond)) return CamOut(a);
  const auto mp = static_cast<std::int16_t>(m.pulses - m.backlash_cycle);
  PrepareCorrection(a);
  const std::int16_t pulses = CamAdvance(a, x);
  a.velocity = static_cast<float>(Abs32(pulses) * 1000);
  a.cycle_pulses = pulses;
  if (FwCamCorrectionStep(a.correction, a, mp == 0 && m.velocity == 0) == 0) return 0;
  a.motion_flags &= ~AXF_CORRECTION;
  a.phase = PH_CAM_SYNC;
  return 1;
}

bool FollowKernel::CamEndAtSpeed(AxisRecord& a, bool was_beyond) {
  const double cam_speed = std::fabs(static_cast<double>(a.cam_last_pulses)) * 1000.0;
  if (was_beyond || !CamBeyondEnd(a) || cam_speed <= a.speed().deceleration * 0.001 + 1000.0) return false;
  // The table ends at a speed the slave cannot stop from in a cycle: it
  // runs out from its velocity at its own deceleration, past the end, and
  // stops in error.
  fw_.Shadow().last_error.axis[a.index] = MVX_ERR_INVALID_ECAM_DATA_IN_CAM_TABLE;
  a.motion_flags |= AXF_ERROR_STOP;
  a.velocity = a.prev_velocity;
  StartRunOut(a, PH_CAM_OUT);
  return true;
}

std::uint16_t FollowKernel::CamSynchronized(AxisRecord& a, const Master& m) {
  const bool was_beyond = CamBeyondEnd(a);
  const std::int32_t x = CamFollow(a, m);
  if (CamEndAtSpeed(a, was_beyond)) return CamOut(a);
  const std::int16_t pulses = CamAdvance(a, x);
  AddPulses(a, pulses);
  a.velocity = static_cast<float>(Abs32(pulses) * 1000);
  return 0;
}

std::uint16_t FollowKernel::CamOut(AxisRecord& a) {
  Advance(a);
  a.velocity = static_cast<float>(a.vbeg - a.speed().deceleration * a.phase_time);
  // The slave runs out the way it was moving: a CAM's direction is its
  // table's, not the master's.
  const int dir = a.status != nullptr && a.status->direction < 0 ? -1 : 1;
  AddPulses(a, std::max(TruncToI32(static_cast<double>(a.velocity) * 0.001), 0) * dir);
  if (Trunc(a.velocity) > a.speed().start_velocity) return 0;
  a.phase = PH_IDLE;
  a.velocity = static_cast<float>(a.speed().start_velocity);
  a.vbeg = a.speed().start_velocity;
  return 1;
}

// ---- Gantry and tangent ----

std::uint16_t FollowKernel::GantryStep(AxisRecord& a, const Master& m) {
  // The master's backlash compensation is its own, not the slave's.
  const auto pulses = static_cast<std::int16_t>(m.pulses - m.backlash_cycle);
  a.velocity = static_cast<float>(static_cast<std::int64_t>(m.velocity) - Abs32(m.backlash_cycle) * 1000);
  AddPulses(a, pulses * Dir(a));
  return 0;
}

std::uint16_t FollowKernel::TangentStep(AxisRecord& a) {
  const std::uint8_t g = a.image.follow.master;
  if (g >= fw_.GroupCount()) {
    Still(a);
    return 0;
  }
  const GroupStatusBlock& gs = fw_.Shadow().group_status[g];
  const std::uint8_t i = a.tangent_plane[0];
  const std::uint8_t j = a.tangent_plane[1];
  const std::uint8_t ai = gs.members[i];
  const std::uint8_t aj = gs.members[j];
  if (ai >= fw_.AxisCount() || aj >= fw_.AxisCount()) {
    Still(a);
    return 0;
  }
  AxisRecord& mi = fw_.Axis(ai);
  AxisRecord& mj = fw_.Axis(aj);
  const double dx = mi.tangent_path[0] - mi.tangent_path[1];
  const double dy = mj.tangent_path[0] - mj.tangent_path[1];
  mi.tangent_path[1] = mi.tangent_path[0];
  mj.tangent_path[1] = mj.tangent_path[0];
  if (dx == 0.0 && dy == 0.0) {
    Still(a);
    return 0;
  }
  std::int32_t& rx = a.tangent_ref[i];
  std::int32_t& ry = a.tangent_ref[j];
  const double fx = rx;
  const double fy = ry;
  const double den = std::sqrt(dx * dx + dy * dy) * std::sqrt(fx * fx + fy * fy);
  const double cosine = den > 0.0 ? std::clamp((dy * fy + dx * fx) / den, -1.0, 1.0) : 1.0;
  double alpha = std::acos(cosine);
  if (dy * fx - dx * fy > 0.0) alpha = -alpha;
  const std::int32_t range = fw_.Params().axis[a.index].module_range;
  const std::int8_t d = Dir(a);
  const std::int32_t q = (range >> 2) * d;
  const double turns = std::floor(alpha * 0.15915494309189535 * range + 0.5);
  a.position = Wrap32(static_cast<std::int64_t>(a.tangent_base) + static_cast<std::int64_t>(d) * TruncToI32(turns));
  a.cycle_pulses = Wrap32(static_cast<std::int64_t>(a.position) - a.prev_position);
  a.velocity = static_cast<float>(static_cast<double>(Abs32(a.cycle_pulses)) * 1000.0);
  if (alpha > kHalfPi) {
    a.tangent_base = Wrap32(static_cast<std::int64_t>(a.tangent_base) + q);
    const std::int32_t t = rx;
    rx = ry;
    ry = -t;
  } else if (alpha < -kHalfPi) {
    a.tangent_base = Wrap32(static_cast<std::int64_t>(a.tangent_base) - q);
    const std::int32_t t = rx;
    rx = -ry;
    ry = t;
  }
  return 0;
}

// ---- The profile step's hooks ----

bool FwFollowerRunsOnItsOwn(const AxisRecord& a) {
  switch (a.phase) {
    case PH_GEAR_OUT:
    case PH_CAM_OUT:
      return true;
    case PH_GEAR_ACC:
    case PH_GEAR_DEC:
      return a.velocity != 0.0f;
    case PH_GEAR_CORRECT:
    case PH_CAM_CORRECT:
      return (a.motion_flags & AXF_CORRECTION_READY) != 0 && a.correction.velocity != 0.0f;
    case PH_CAM_CATCH_UP:
      return (a.motion_flags & AXF_CAM_STARTED) != 0 && a.correction.velocity != 0.0f;
    default:
      return false;
  }
}

bool FollowKernel::ApplyChange(ProfileRecord& r, std::uint8_t code) {
  auto& a = static_cast<AxisRecord&>(r);
  switch (a.phase) {
    case PH_GEAR_ACC:
    case PH_GEAR_CORRECT:
      if (code != CHG_STOP) return false;
      a.phase = PH_GEAR_OUT;
      return true;
    case PH_GEAR_SYNC:
      switch (code) {
        case CHG_STOP:
          a.phase = PH_GEAR_OUT;
          return true;
        case CHG_RATIO_UP:
        case CHG_RATIO_DOWN:
          a.image.follow.ratio = std::bit_cast<float>(a.change.ratio_bits);
          a.phase = code == CHG_RATIO_UP ? PH_GEAR_ACC : PH_GEAR_DEC;
          return true;
        case CHG_PHASE:
          a.phase = PH_GEAR_CORRECT;
          return true;
        default:
          return false;
      }
    case PH_CAM_CATCH_UP:
    case PH_CAM_CORRECT:
      if (code != CHG_STOP) return false;
      a.phase = PH_CAM_OUT;
      return true;
    case PH_CAM_SYNC:
      if (code == CHG_STOP) {
        a.phase = PH_CAM_OUT;
        return true;
      }
      if (code != CHG_PHASE) return false;
      a.phase = PH_CAM_CORRECT;
      return true;
    case PH_GANTRY:
      // A gantry slave stopped on its own runs out at its deceleration, as
      // a stopped CAM does (the run-out reads no table).
      if (code != CHG_STOP) return false;
      a.phase = PH_CAM_OUT;
      return true;
    case PH_TANGENT:
      if (code != CHG_STOP) return false;
      a.phase = PH_IDLE;
      a.remaining = 0;
      return true;
    default:
      return false;
  }
}

std::uint16_t FollowKernel::Step(ProfileRecord& r, const AxisStatusBlock* master) {
  auto& a = static_cast<AxisRecord&>(r);
  // (The run-out reads no table: it also ends a failed gantry.)
  const bool cam = FwPhaseKind(a.phase).follow == FollowKind::kCam;
  if (cam && (a.cam_table == nullptr || a.cam_table->info.point_count == 0)) {
    // No table to follow (the coupling refuses one): the profile ends.
    a.phase = PH_IDLE;
    Still(a);
    return 1;
  }
  if (a.phase == PH_TANGENT) {
    a.motion_word = MW_CONST;
    return TangentStep(a);
  }
  const Master m = MasterOf(a, master);
  switch (a.phase) {
    case PH_GEAR_ACC:
      a.motion_word = MW_ACCEL;
      return GearAccelerate(a, m);
    case PH_GEAR_DEC:
    case PH_GEAR_OUT:
      a.motion_word = MW_DECEL;
      return GearDecelerate(a, m);
    case PH_GEAR_SYNC:
      a.motion_word = MW_CONST;
      return GearSynchronized(a, m);
    case PH_GEAR_CORRECT:
      return GearCorrect(a, m);
    case PH_CAM_ENGAGE:
      return CamEngage(a, m);
    case PH_CAM_CATCH_UP:
      a.motion_word = MW_ACCEL;
      return CamCatchUp(a, m);
    case PH_CAM_CORRECT:
      return CamCorrect(a, m);
    case PH_CAM_SYNC:
      a.motion_word = MW_CONST;
      return CamSynchronized(a, m);
    case PH_CAM_OUT:
      a.motion_word = MW_DECEL;
      return CamOut(a);
    case PH_GANTRY:
      a.motion_word = MW_CONST;
      return GantryStep(a, m);
    default:
      // A code of the following range that names no phase ends the profile.
      a.change_request = CHG_NONE;
      a.vbeg = 0;
      a.remaining = 0;
      a.phase = PH_IDLE;
      Still(a);
      return 1;
  }
}

void FollowKernel::Supervise(ProfileRecord& r) {
  auto& a = static_cast<AxisRecord&>(r);
  const AxisParamBlock& p = fw_.Params().axis[a.index];
  std::uint32_t& result = fw_.Shadow().last_error.axis[a.index];
  // Velocities are judged with the direction of their motion: a CAM slave
  // that turns at speed changes its velocity by twice its magnitude. (The
  // status still holds the direction of the previous cycle.)
  const int before = a.status != nullptr && a.status->direction < 0 ? -1 : 1;
  const int now = a.cycle_pulses < 0 ? -1 : (a.cycle_pulses > 0 ? 1 : before);
  const double v_before = before * static_cast<double>(a.prev_velocity);
  double v = now * static_cast<double>(a.velocity);
  a.accel_seen = static_cast<float>(std::fabs(v - v_before) * 1000.0);
  // The follower is held to the limit from the velocity it had, in the
  // direction the velocity was going.
  const auto limit_to = [&](double limited, std::uint32_t code) {
    result = code;
    a.motion_flags |= AXF_ERROR_STOP;
    v = limited;
    a.velocity = static_cast<float>(std::fabs(limited));
    a.vbeg = Trunc(a.velocity);
    const int sign = limited < 0.0 ? -1 : 1;
    a.cycle_pulses = static_cast<std::int16_t>(TruncToI32(static_cast<double>(a.velocity) * 0.001)) * sign;
    a.position = Wrap32(static_cast<std::int64_t>(a.prev_position) + a.cycle_pulses);
  };
  if (a.accel_seen > static_cast<float>(p.max_acc)) {
    const double step = p.max_acc * 0.001;
    limit_to(v > v_before ? v_before + step : v_before - step, MVX_ERR_AX_ACC_EXCEEDED_MAX_ACC_CONFIG);
  }
  if (Trunc(a.velocity) > p.max_vel) {
    limit_to(v < 0.0 ? -static_cast<double>(p.max_vel) : p.max_vel, MVX_ERR_AX_VEL_EXCEEDED_MAX_VEL_CONFIG);
  }
  bool master_stopped = false;
  if (a.phase == PH_GANTRY && p.gantry_value != 0) {
    AxisRecord* master = MasterAxis(a);
    if (master != nullptr && master->status != nullptr && a.status != nullptr) {
      const std::int64_t diff = std::llabs(static_cast<std::int64_t>(master->status->actual_position)) -
                                std::llabs(static_cast<std::int64_t>(a.status->actual_position));
      if (static_cast<std::uint64_t>(std::llabs(diff)) > static_cast<std::uint32_t>(p.gantry_value)) {
        FwStopDecFollow(*master, fw_.Axes());
        master_stopped = true;
        master->motion_flags |= AXF_ERROR_STOP;
        a.motion_flags |= AXF_ERROR_STOP;
        result = MVX_ERR_AX_GANTRY_FEEDBACK_DIFFERENCE_TOO_LARGE;
        fw_.Shadow().last_error.axis[master->index] = MVX_ERR_AX_GANTRY_FEEDBACK_DIFFERENCE_TOO_LARGE;
      }
    }
  }
  if (a.motion_flags & AXF_ERROR_STOP) FailFollower(a, master_stopped);
}

void FollowKernel::FailFollower(AxisRecord& a, bool master_already_stopped) {
  const bool coupled =
      a.follow_mode == kAxisModeGear || a.follow_mode == kAxisModeGantry || a.follow_mode == kAxisModeCam;
  if (coupled) {
    // The follower no longer follows: it runs out from the velocity the
    // limit left it, at its own deceleration and the way it was moving, and
    // the end of that motion takes it to error stop with its events; an
    // error reset couples it again.
    StartRunOut(a, a.follow_mode == kAxisModeGear ? PH_GEAR_OUT : PH_CAM_OUT);
  } else {
    // The immediate stop that ends a following: the cam table given back,
    // no more supervision, the group's members unlinked.
    FwStopImmediateFollow(a, fw_.Axes());
  }
  if (master_already_stopped) return;
  if (a.motion_flags & AXF_MASTER_IS_GROUP) {
    if (a.image.follow.master < fw_.GroupCount()) GroupKernel(fw_).FwGroupStopDec(a.image.follow.master);
  } else if (AxisRecord* master = MasterAxis(a); master != nullptr) {
    FwStopDecFollow(*master, fw_.Axes());
  }
}

// ---- Tangent following: the start ----

FwResult FollowKernel::FwStartTangentFollow(int axis, const std::uint32_t words[6]) {
  AxisRecord& a = fw_.Axis(axis);
  const std::uint32_t group = words[0];
  const std::uint32_t plane = words[1];
  a.image.follow.master = static_cast<std::uint8_t>(group);
  a.image.speed.direction = static_cast<std::uint8_t>(words[2]);
  for (int k = 0; k < 3; ++k) a.tangent_ref[k] = static_cast<std::int32_t>(words[3 + k]);
  a.tangent_plane[0] = plane == 1 ? 1 : 0;
  a.tangent_plane[1] = plane == 0 ? 1 : 2;
  if (a.mode_flags & kModeExtDriveActive) return MVX_ERR_AX_INVALID_STATE;
  if (fw_.Params().axis[axis].module_range == 0) return MVX_ERR_AX_MUST_BE_MODULO;
  AxisKernel axes(fw_);
  FwResult code = MVX_SUCCESS;
  if (axes.FwCheckMotionStart(axis, a.image.speed.direction, code)) return code;
  if (group >= static_cast<std::uint32_t>(fw_.GroupCount())) return MVX_ERR_INVALID_INPUT_PARAM;
  if (GroupKernel(fw_).FwIsGroupMember(axis, static_cast<int>(group))) return MVX_ERR_GP_AXIS_ALREADY_IN_GROUP;
  // The step divides by the length of the reference in the plane and reads
  // both plane members: a plane the group does not span, or a reference
  // with nothing in it, cannot be followed.
  const GroupStatusBlock& gs = fw_.Shadow().group_status[group];
  const std::uint8_t ai = gs.members[a.tangent_plane[0]];
  const std::uint8_t aj = gs.members[a.tangent_plane[1]];
  if (ai >= fw_.AxisCount() || aj >= fw_.AxisCount()) return MVX_ERR_INVALID_INPUT_PARAM;
  if (a.tangent_ref[a.tangent_plane[0]] == 0 && a.tangent_ref[a.tangent_plane[1]] == 0) {
    return MVX_ERR_INVALID_PLANE_VECTOR;
  }
  FwCoupleGroup(a, PH_TANGENT, fw_.Axes());
  a.tangent_base = 0;
  for (std::uint8_t m : gs.members) {
    if (m >= fw_.AxisCount()) continue;
    fw_.Axis(m).tangent_path[0] = 0.0;
    fw_.Axis(m).tangent_path[1] = 0.0;
  }
  return MVX_SUCCESS;
}

FwResult Firmware::StartTangentFollow(int axis, const std::uint32_t words[6]) {
  return FollowKernel(*this).FwStartTangentFollow(axis, words);
}

}  // namespace simcard::fw
