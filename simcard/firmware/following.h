#pragma once
// The following kernel: an axis that follows a master instead of running a
// profile of its own. An electronic gear (slave travel = ratio x master
// travel), a gantry (the master's pulses one to one), a CAM (a cubic-spline
// function of the master position, from a CAM table), the gear following of
// a group's path, and the tangent following (a modulo axis keeps the
// direction of a group's path in one plane). The couplings that start them
// are in axis_record.h; from then on the profile step hands each following
// phase to this kernel, once per cycle, after the master's own step of the
// cycle.
//
// The kernel also runs the correction profile that gear and CAM use to take
// out a position offset (a phase shift, or the catch-up of a CAM), and the
// following supervision: a follower whose acceleration or velocity goes
// beyond its limits, or a gantry whose two axes drift apart, stops with an
// error, and so does its master.
//
// Like the axis kernel it is a short-lived view of one Firmware and keeps no
// state of its own.
#include <cstdint>

#include "simcard/firmware/axis_record.h"
#include "simcard/firmware/fw_storage.h"
#include "simcard/firmware/velocity_profile.h"

namespace simcard::fw {

class Firmware;

// The real root of u^3 + a u^2 + b u + c = 0 that the CAM evaluates, with
// the card's truncated constants: 1 with the root in roots[0] (one real
// root), or 3 with the root of the third trigonometric branch in roots[2].
std::int32_t FwSolveCubic(double a, double b, double c, double roots[3]);

// The correction profile's set-up: velocity, carry and phase 0, the rates
// (10,000 for a rate of 0), the direction, and the switch distance to the
// deceleration, lowered with the driving velocity when the remaining
// distance (set by the caller) leaves no room for full ramps.
void FwInitCorrection(std::int32_t acc, std::int32_t dec, std::int32_t vdrive, std::int8_t dir, CorrectionProfile& c);

// One cycle of the correction on top of the cycle's pulses of the record
// (correction_profile.h): the gear's, whose velocity joins the slave's in
// the master's direction, and the CAM's, in the direction of the cycle's
// CAM pulses. A held correction (its master stands) ramps down and waits.
// 1 when the correction has finished: its whole distance run, at rest.
std::uint16_t FwCorrectionStep(CorrectionProfile& c, AxisRecord& a, std::int8_t master_direction, bool hold = false);
std::uint16_t FwCamCorrectionStep(CorrectionProfile& c, AxisRecord& a, bool hold = false);

// The gear's output for a master that has travelled from `reference` to
// `master_position`: trunc(direction x ratio x travel), in f32 as the card
// computes it. A follower moves by the change of the output from one cycle
// to the next, so that rounding never accumulates.
std::int32_t FwGearOutput(float ratio, std::int8_t direction, std::int32_t master_position, std::int32_t reference);

// The segment of the table holding the coordinate x, searched from segment i
// forward (master pulses mp >= 0) or backward; never outside the table.
std::uint16_t FwCamFindSegment(std::int32_t mp, std::int32_t x, const CamTable& t, std::uint16_t i);

// A follower that moves without its master this cycle: it runs out (a
// stop, or the error stop of a failed follower), or ramps the velocity of
// its correction or catch-up down after its master has stopped. Such a
// follower is stepped, and not held at rest, while its master stands.
bool FwFollowerRunsOnItsOwn(const AxisRecord& a);

// The table's slave value (unscaled) at table coordinate x in segment i.
double FwCamTableValue(const CamTable& t, std::int32_t x, std::uint16_t i);
// Whether the table's slave value at its end is the one at its start
// (within half a pulse once scaled by `slave_scale`): only such a table can
// repeat, a periodic one whose ends differ would step at every wrap.
bool FwCamEndsMeet(const CamTable& t, float slave_scale);

class FollowKernel final : public FollowPhases {
 public:
  explicit FollowKernel(Firmware& fw);

  // FollowPhases.
  bool ApplyChange(ProfileRecord& r, std::uint8_t code) override;
  std::uint16_t Step(ProfileRecord& r, const AxisStatusBlock* master) override;
  void Supervise(ProfileRecord& r) override;

  // The body of FWP_AX_TANGENT: words are the group, the plane (0: members
  // 0 and 1, 1: members 1 and 2, else 0 and 2), the direction and the three
  // components of the reference direction.
  FwResult FwStartTangentFollow(int axis, const std::uint32_t words[6]);

  // The CAM's master coordinate of this cycle (the master pulses added to
  // the accumulator first), periodic or clamped to a single pass.
  std::int32_t FwCamMasterCoordinate(AxisRecord& a, std::int32_t master_pulses);
  std::int32_t FwCamWrapPeriodic(AxisRecord& a, std::int32_t length, std::uint16_t n);
  std::int32_t FwCamClampSingle(AxisRecord& a, std::int32_t length, std::uint16_t n);
  // The CAM's value at table coordinate x in segment i, scaled.
  std::int32_t FwCamValue(const AxisRecord& a, std::int32_t x, std::uint16_t i) const;

 private:
  // The master's values a follower reads this cycle.
  struct Master {
    std::int32_t position = 0;  // less the accumulated backlash of an axis master
    std::int32_t velocity = 0;  // command velocity
    std::int16_t pulses = 0;    // of this cycle
    std::int8_t direction = 0;
    std::int16_t backlash_cycle = 0;  // an axis master's backlash of this cycle
    std::int32_t actual_position = 0;
  };
  Master MasterOf(const AxisRecord& a, const AxisStatusBlock* status) const;
  AxisRecord* MasterAxis(const AxisRecord& a);

  // Phase handlers; 1 when the phase ended.
  std::uint16_t GearAccelerate(AxisRecord& a, const Master& m);
  std::uint16_t GearDecelerate(AxisRecord& a, const Master& m);
  std::uint16_t GearSynchronized(AxisRecord& a, const Master& m);
  std::uint16_t GearCorrect(AxisRecord& a, const Master& m);
  std::uint16_t CamEngage(AxisRecord& a, const Master& m);
  std::uint16_t CamCatchUp(AxisRecord& a, const Master& m);
  std::uint16_t CamCorrect(AxisRecord& a, const Master& m);
  std::uint16_t CamSynchronized(AxisRecord& a, const Master& m);
  std::uint16_t CamOut(AxisRecord& a);
  std::uint16_t GantryStep(AxisRecord& a, const Master& m);
  std::uint16_t TangentStep(AxisRecord& a);

  // The CAM's coordinate and segment of this cycle.
  std::int32_t CamFollow(AxisRecord& a, const Master& m);
  // The CAM's value at x becomes its output; the change of the output.
  std::int16_t CamAdvance(AxisRecord& a, std::int32_t x) const;
  // A single table's end reached this cycle at a speed the slave cannot
  // stop from in one: its run-out in error starts (true).
  bool CamEndAtSpeed(AxisRecord& a, bool was_beyond);
  // The error stop of a follower that the supervision found failing, and
  // the stop of its master.
  void FailFollower(AxisRecord& a, bool master_already_stopped);

  Firmware& fw_;
};

}  // namespace simcard::fw
