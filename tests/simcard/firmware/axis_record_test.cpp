// Axis records: arming, stops, state publication, and their place in the
// firmware cycle.
#include "simcard/firmware/axis_record.h"

#include <gtest/gtest.h>

#include <memory>

#include "fw_test_card.h"
#include "simcard/firmware/firmware.h"
#include "simcard/protocol/fw_params.h"

namespace simcard::fw {
namespace {

// An axis record bound to parameter and status blocks of its own lets the tests call the arming,
// stopping and publishing functions without a card. Binding comes first, because arming reads the
// jerk percentage and the command position through the record's pointers. Those pointers lead into
// the same object, so a Bound must not be copied: the copy's record would still use the blocks of
// the original. The later tests check the same records inside a whole Firmware, where start-up
// does the binding and a cycle or the system mailbox changes them.
struct Bound {
  Bound() {
    params.jerk_percent = 50.0f;
    FwResetAxisRecord(a, 3, &status, &params);
  }
  // The default deceleration distance fits a stop from 8000 to 2000 at 10000/s²: (8000² - 2000²) /
  // 20000 = 3000. It is not worked out again for other velocities; arming takes it from the image
  // as given.
  void Image(std::int32_t distance, std::int32_t vs, std::int32_t vd, std::uint8_t type, std::int32_t dd = 3000) {
    a.image.value = distance;
    a.image.speed.start_velocity = vs;
    a.image.speed.driving_velocity = vd;
    a.image.speed.acceleration = 10000;
    a.image.speed.deceleration = 10000;
    a.image.speed.decel_distance = dd;
    a.image.speed.direction = 1;
    a.image.speed.profile_type = type;
  }
  AxisParamBlock params{};
  AxisStatusBlock status{};
  AxisRecord a;
};

TEST(AxisRecord, ResetClearsAndBinds) {
  Bound b;
  b.a.velocity = 5.0f;
  // Any non-null pointer will do here; the reset must drop it.
  b.a.follower = &b.a;
  FwResetAxisRecord(b.a, 5, &b.status, &b.params);
  EXPECT_EQ(b.a.index, 5);
  EXPECT_EQ(b.a.status, &b.status);
  EXPECT_EQ(b.a.params, &b.params);
  EXPECT_EQ(b.a.state, AXS_CLOSED);
  // The mode flags do not start at 0: a reset axis treats both limit inputs as errors.
  EXPECT_EQ(b.a.mode_flags, kModePelIsError | kModeMelIsError);
  EXPECT_EQ(b.a.velocity, 0.0f);
  EXPECT_EQ(b.a.follower, nullptr);
}

TEST(AxisRecord, ArmingPointToPointSetsStartPhaseAndMarks) {
  struct Row {
    std::int32_t vs, vd;
    std::uint8_t type;
    float pct;
    std::uint16_t phase;
    // Both marks lie equally far inside the velocity range. With p the jerk share of the ramp
    // time, the offset is range × p / (2 × (1 - p)): from 2000 to 8000 at 25 per cent it is 6000 ×
    // 0.25 / 1.5 = 1000, giving 3000 and 7000. At 50 per cent it is 3000 and the marks meet at
    // 5000; at 0 they fall on the end velocities.
    std::int32_t low, high;  // S-curve marks
  } rows[] = {
      {2000, 8000, 0, 50, PH_T_ACC, 5000, 5000},
      {8000, 8000, 0, 50, PH_T_CONST, 8000, 8000},
      {2000, 8000, 1, 50, PH_S_JERK_UP, 5000, 5000},
      {2000, 8000, 1, 25, PH_S_JERK_UP, 3000, 7000},
      {3000, 3000, 1, 25, PH_S_CONST, 3000, 3000},
      {0, 8000, 1, 0, PH_S_JERK_UP, 0, 8000},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.vs << "->" << r.vd << " type " << int(r.type) << " pct " << r.pct);
    Bound b;
    b.params.jerk_percent = r.pct;
    b.status.command_position = 1234;
    b.Image(10000, r.vs, r.vd, r.type);
    // With every flag set beforehand, the comparison below shows exactly which ones arming clears
    // and that it leaves the others alone.
    b.a.motion_flags = 0xFFFFFFFFu;
    b.a.change_request = CHG_STOP;
    b.a.position = 77;
    b.a.exact_position = 77.5;
    EXPECT_EQ(FwPreparePtpProfile(b.a), 0u);
    EXPECT_EQ(b.a.phase, r.phase);
    EXPECT_EQ(b.a.v_jerk_up_end, r.low);
    EXPECT_EQ(b.a.v_jerk_down_start, r.high);
    // Deceleration uses the same two marks in reverse: it passes the high one first and the low
    // one last.
    EXPECT_EQ(b.a.v_final_jerk_down, r.low);
    EXPECT_EQ(b.a.v_decel_jerk_up_end, r.high);
    EXPECT_EQ(b.a.remaining, 10000);
    EXPECT_EQ(b.a.target_distance, 10000);
    EXPECT_EQ(b.a.vbeg, r.vs);
    EXPECT_EQ(b.a.prev_velocity, static_cast<float>(r.vs));
    EXPECT_EQ(b.a.end_delay, 2);
    // The old command position becomes the base, and the move itself counts from 0.
    EXPECT_EQ(b.a.position_base, 1234);
    EXPECT_EQ(b.a.position, 0);
    EXPECT_EQ(b.a.exact_position, 0.0);
    EXPECT_EQ(b.a.change_request, CHG_NONE);
    EXPECT_EQ(b.a.motion_flags, ~(kArmClearedFlags | AXF_NEW_DEC_PENDING));
    // S-curve deceleration distances lose half a cycle of travel.
    EXPECT_EQ(b.a.decel_distance, r.type ? 3000 - ((r.vd / 1000) >> 1) : 3000);
  }
}

TEST(AxisRecord, OtherArmings) {
  Bound b;
  b.Image(10000, 2000, 8000, 1);
  // A velocity motion has no end point to brake for, so this marker value must survive its arming.
  b.a.decel_distance = 42;
  FwPrepareVelocityProfile(b.a);
  EXPECT_EQ(b.a.phase, PH_S_JERK_UP);
  EXPECT_EQ(b.a.remaining, 0);
  EXPECT_EQ(b.a.target_distance, 0);
  EXPECT_EQ(b.a.decel_distance, 42);  // left as it was
  EXPECT_EQ(b.a.v_jerk_up_end, 5000);

  // The record is armed again without a reset, so the marks of 5000 from the S-curve are still
  // there and must be cleared.
  FwPrepareConstVelocity(b.a);
  EXPECT_EQ(b.a.phase, PH_T_CONST);
  EXPECT_EQ(b.a.remaining, 0);
  EXPECT_EQ(b.a.v_jerk_up_end, 0);
  EXPECT_EQ(b.a.v_decel_jerk_up_end, 0);
  EXPECT_EQ(b.a.vbeg, 2000);

  FwPrepareConstPtp(b.a);
  EXPECT_EQ(b.a.phase, PH_T_CONST);
  // This arming writes to the command image itself: the driving velocity is lowered to the start
  // velocity, so there is no ramp and no deceleration distance.
  EXPECT_EQ(b.a.image.speed.driving_velocity, 2000);
  EXPECT_EQ(b.a.remaining, 10000);
  EXPECT_EQ(b.a.decel_distance, 0);
}

TEST(AxisRecord, ArmingPrimesAnEngagedFollower) {
  Bound master, gear, gantry;
  master.Image(10000, 3000, 8000, 0);
  gear.a.phase = PH_GEAR_SYNC;
  gear.a.image.follow.ratio = 0.5f;
  master.a.follower = &gear.a;
  FwPreparePtpProfile(master.a);
  // A gear slave is primed with the master's start velocity times its ratio, 3000 × 0.5 = 1500; a
  // gantry slave takes it unchanged.
  EXPECT_EQ(gear.a.prev_velocity, 1500.0f);
  gantry.a.phase = PH_GANTRY;
  master.a.follower = &gantry.a;
  FwPrepareVelocityProfile(master.a);
  EXPECT_EQ(gantry.a.prev_velocity, 3000.0f);
}

TEST(AxisRecord, AdjustDecelDistance) {
  // 8000 / 1000 = 8 pulses a cycle, and half of that is 4.
  EXPECT_EQ(FwAdjustDecelDistance(3000, 1, 8000), 2996);
  // trunc(3.999) = 3, 3 >> 1 = 1.
  EXPECT_EQ(FwAdjustDecelDistance(1000, 1, 3999), 999);
  // The shift is arithmetic: trunc(-3.5) = -3, -3 >> 1 = -2.
  EXPECT_EQ(FwAdjustDecelDistance(1000, 1, -3500), 1002);
  // A distance of 0 stays 0 and does not become -4.
  EXPECT_EQ(FwAdjustDecelDistance(0, 1, 8000), 0);
  EXPECT_EQ(FwAdjustDecelDistance(3000, 0, 8000), 3000);
}

TEST(AxisRecord, DecelStopPicksRampOrAbort) {
  struct Row {
    std::int32_t pulses;
    float v;
    // The choice rests on the velocity against the start velocity of 2000, not on the pulses of
    // the last cycle: above it there is a ramp to run, at it the motion can end at once.
    std::uint8_t expect;
  } rows[] = {
      {5, 5000.0f, CHG_STOP},
      {0, 5000.0f, CHG_STOP},    // above the start velocity, though no pulse left this cycle
      {5, 2000.0f, CHG_ABORT},   // at the start velocity
      {-5, 3000.0f, CHG_STOP},
  };
  for (const auto& r : rows) {
    Bound b;
    b.Image(10000, 2000, 8000, 0);
    b.a.cycle_pulses = r.pulses;
    b.a.velocity = r.v;
    b.a.phase = PH_T_CONST;  // a motion under way
    // The flags set here must all be gone after the stop, leaving only the one that makes the axis
    // publish "stopping".
    b.a.motion_flags = AXF_FOLLOW_BIT | AXF_CAM_STARTED | AXF_CORRECTION_READY | AXF_NEW_DEC_PENDING | AXF_IMPOSE;
    FwStopDec(b.a);
    EXPECT_EQ(b.a.change_request, r.expect) << r.pulses << " " << r.v;
    // (A superimposed move ends with the stop, which takes over its velocity.)
    EXPECT_EQ(b.a.motion_flags, AXF_NO_FOLLOW_CHECK);
    EXPECT_EQ(b.a.correction.phase, 2);
  }
  Bound b;
  b.a.cycle_pulses = 5;
  b.a.velocity = 5000.0f;
  b.a.motion_flags = AXF_NEW_DEC_PENDING;
  // The immediate stop aborts even at 5000, where the decelerating stop would ramp, and it leaves
  // the pending deceleration flag and the correction phase alone.
  FwStopImmediate(b.a);
  EXPECT_EQ(b.a.change_request, CHG_ABORT);
  EXPECT_EQ(b.a.motion_flags, AXF_NEW_DEC_PENDING | AXF_NO_FOLLOW_CHECK);
  EXPECT_EQ(b.a.correction.phase, 0);
}

TEST(AxisRecord, StopsReleaseTheCamTable) {
  auto table = std::make_unique<CamTable>();
  std::uint8_t& uses = table->info.in_use;
  uses = 1;
  Bound b;
  b.a.cam_table = table.get();
  b.a.motion_flags = AXF_CAM_TABLE_HELD;
  FwStopDec(b.a);
  EXPECT_EQ(uses, 0);
  EXPECT_EQ(b.a.motion_flags & AXF_CAM_TABLE_HELD, 0u);
  // Never below 0, and only while the coupling holds the table.
  b.a.motion_flags = AXF_CAM_TABLE_HELD;
  // The use count is an unsigned byte already at 0; one more decrement would wrap it to 255 and
  // the table would look used for good.
  FwStopImmediate(b.a);
  EXPECT_EQ(uses, 0);
  // The previous stop has cleared the held flag, so this axis no longer has a use to give back.
  uses = 3;
  FwStopDec(b.a);
  EXPECT_EQ(uses, 3);
}

TEST(AxisRecord, FollowStopsUnlinkTheMaster) {
  AxisRecord axes[4];
  AxisStatusBlock status[4]{};
  AxisParamBlock params[4]{};
  for (int i = 0; i < 4; ++i) FwResetAxisRecord(axes[i], static_cast<std::uint8_t>(i), &status[i], &params[i]);
  GroupStatusBlock groups[2]{};
  // Zero is a valid axis number, so empty member places must be filled with kNoMember or they
  // would all name axis 0.
  for (auto& g : groups) std::fill(std::begin(g.members), std::end(g.members), kNoMember);
  groups[1].members[0] = 1;
  groups[1].members[1] = 2;
  const AxisSet set{axes, 4, groups, 2};

  // Following a group: every member loses its follower.
  AxisRecord& f = axes[3];
  f.state = AXS_FOLLOWING;
  // With the group flag set, this 1 means group 1, whose members are axes 1 and 2, and not axis 1.
  f.image.follow.master = 1;
  f.motion_flags = AXF_MASTER_IS_GROUP;
  // Axis 0 points at the follower too but is not in the group, so its link must stay.
  axes[1].follower = axes[2].follower = axes[0].follower = &f;
  FwStopImmediateFollow(f, set);
  EXPECT_EQ(axes[1].follower, nullptr);
  EXPECT_EQ(axes[2].follower, nullptr);
  EXPECT_EQ(axes[0].follower, &f);
  EXPECT_EQ(f.motion_flags & AXF_MASTER_IS_GROUP, AXF_MASTER_IS_GROUP);  // kept by the immediate stop
  // The kept flag still marks the master as a group, so the decelerating stop can find the members
  // again; only then does it clear the flag.
  axes[1].follower = &f;
  FwStopDecFollow(f, set);
  EXPECT_EQ(axes[1].follower, nullptr);
  EXPECT_EQ(f.motion_flags & AXF_MASTER_IS_GROUP, 0u);

  // Following an axis: the master loses its follower, except for a gear,
  // gantry or cam slave (its command unlinks those).
  f.image.follow.master = 0;
  axes[0].follower = &f;
  f.follow_mode = kAxisModeGear;
  FwStopDecFollow(f, set);
  EXPECT_EQ(axes[0].follower, &f);
  f.follow_mode = kAxisModeNormal;
  FwStopDecFollow(f, set);
  EXPECT_EQ(axes[0].follower, nullptr);

  // A master index beyond the card, or a group beyond the groups, reaches
  // nothing.
  f.image.follow.master = 200;
  FwStopDecFollow(f, set);
  f.motion_flags = AXF_MASTER_IS_GROUP;
  FwStopImmediateFollow(f, set);
  // Not following: nothing is unlinked.
  f.state = AXS_PTP;
  f.image.follow.master = 0;
  axes[0].follower = &f;
  FwStopDecFollow(f, set);
  EXPECT_EQ(axes[0].follower, &f);
}

TEST(AxisRecord, PublishedStates) {
  // A stop request shows as stopping only for states that stand for a motion; ready and homing
  // keep their own value. The state is compared as a whole, so two state bits at once publish as
  // unknown.
  struct Row {
    std::uint16_t state;
    std::uint32_t motion_flags;
    std::uint8_t mode;
    // Homing can show through this flag alone, while the state itself is still ready.
    std::uint32_t mode_flags;
    std::uint16_t published;
  } rows[] = {
      {AXS_CLOSED, 0, 0, 0, AX_STATE_DISABLED},
      {AXS_READY, 0, 0, 0, AX_STATE_READY},
      {AXS_READY, 0, 0, kModeHoming, AX_STATE_HOMING},
      {AXS_PTP, 0, 0, 0, AX_STATE_PTP},
      {AXS_VELOCITY, 0, 0, 0, AX_STATE_CONTI},
      {AXS_HOME_SEARCH, 0, 0, 0, AX_STATE_HOMING},
      {AXS_HOME_MOVE, 0, 0, 0, AX_STATE_HOMING},
      {AXS_GROUP_MOTION, 0, 0, 0, AX_STATE_SYNC},
      {AXS_FOLLOWING, 0, 0, 0, AX_STATE_SYNC},
      {0x100, 0, 0, 0, AX_STATE_SYNC},
      {0x400, 0, 0, 0, AX_STATE_SYNC},
      {AXS_ERROR_STOP, 0, 0, 0, AX_STATE_ERROR_STOP},
      {0x10, 0, 0, 0, AX_STATE_UNKNOWN},
      {AXS_PTP | AXS_VELOCITY, 0, 0, 0, AX_STATE_UNKNOWN},
      // Stop requested.
      {AXS_PTP, AXF_NO_FOLLOW_CHECK, 0, 0, AX_STATE_STOPPING},
      {AXS_VELOCITY, AXF_NO_FOLLOW_CHECK, 0, 0, AX_STATE_STOPPING},
      {AXS_FOLLOWING, AXF_NO_FOLLOW_CHECK, 0, 0, AX_STATE_STOPPING},
      {0x100, AXF_NO_FOLLOW_CHECK, 0, 0, AX_STATE_STOPPING},
      {AXS_READY, AXF_NO_FOLLOW_CHECK, 0, 0, AX_STATE_READY},
      {AXS_HOME_MOVE, AXF_NO_FOLLOW_CHECK, 0, 0, AX_STATE_HOMING},
      // External drive wins over the rest, but not over an error stop.
      {AXS_VELOCITY, AXF_NO_FOLLOW_CHECK, kAxisModeExtJog, 0, AX_STATE_EXT_JOG},
      {AXS_READY, 0, kAxisModeExtJog, 0, AX_STATE_EXT_JOG},
      {AXS_FOLLOWING, 0, kAxisModeExtMpg, 0, AX_STATE_EXT_MPG},
      {AXS_ERROR_STOP, 0, kAxisModeExtJog, 0, AX_STATE_ERROR_STOP},
      {AXS_ERROR_STOP, 0, kAxisModeExtMpg, 0, AX_STATE_ERROR_STOP},
      {AXS_FOLLOWING, 0, kAxisModeGear, 0, AX_STATE_SYNC},
  };
  for (const auto& r : rows) {
    // Only these four fields decide the published state, so the record needs no reset and no bound
    // blocks.
    AxisRecord a;
    a.state = r.state;
    a.motion_flags = r.motion_flags;
    a.follow_mode = r.mode;
    a.mode_flags = r.mode_flags;
    EXPECT_EQ(FwPublishedAxisState(a), r.published)
        << std::hex << r.state << " flags " << r.motion_flags << " mode " << int(r.mode);
  }
}

TEST(AxisRecord, PublicationWritesEveryModelAxis) {
  AxisRecord axes[2];
  AxisStatusBlock status[2]{};
  AxisParamBlock params[2]{};
  for (int i = 0; i < 2; ++i) FwResetAxisRecord(axes[i], static_cast<std::uint8_t>(i), &status[i], &params[i]);
  axes[0].state = AXS_PTP;
  axes[0].motion_word = MW_DECEL;
  axes[1].state = AXS_READY;
  axes[1].motion_word = MW_DONE;
  // Publishing reads only the axes, so the set can go without groups.
  FwPublishAxisStates({axes, 2, nullptr, 0});
  EXPECT_EQ(status[0].state, AX_STATE_PTP);
  EXPECT_EQ(status[0].motion_status, MW_DECEL);
  EXPECT_EQ(status[1].state, AX_STATE_READY);
  EXPECT_EQ(status[1].motion_status, MW_DONE);
}

TEST(AxisRecord, FirmwareOwnsAndResetsItsRecords) {
  fwtest::TestCard card(0xA7);  // four axes
  Firmware& fw = *card.fw;
  fw.Axis(2).velocity = 99.0f;
  // This card has four axes, so record 2 must be reset by the start-up while record 6 must keep
  // its value.
  fw.Axis(6).velocity = 99.0f;
  card.StartUp();
  for (int a = 0; a < fw.AxisCount(); ++a) {
    const AxisRecord& r = fw.Axis(a);
    EXPECT_EQ(r.index, a);
    // Records write to the firmware's shadow of the status, not directly into shared memory.
    EXPECT_EQ(r.status, &fw.Shadow().axis_status[a]);
    EXPECT_EQ(r.params, &fw.Params().axis[a]);
    EXPECT_EQ(r.mode_flags, kModePelIsError | kModeMelIsError);
    EXPECT_EQ(r.velocity, 0.0f);
  }
  // The records beyond the model's axes are not touched.
  EXPECT_EQ(fw.Axis(6).velocity, 99.0f);
  // The generator reads the live parameters: the default jerk percentage.
  EXPECT_EQ(FwJerkPercent(fw.Axis(0)), 50.0f);
  const AxisSet set = fw.Axes();
  EXPECT_EQ(set.count, 4);
  EXPECT_EQ(set.axes, &fw.Axis(0));
}

TEST(AxisRecord, AxisStepRemembersTheEdgeBits) {
  fwtest::TestCard card(0xAA);
  Firmware& fw = *card.fw;
  card.StartUp();
  fw.Tick();
  // What the previous cycle's read-back published is what the next cycle's
  // edge tests compare against.
  AxisStatusBlock& s = fw.Shadow().axis_status[7];
  s.input_bits = 0x5;
  s.output_bits = 0x3;
  const std::uint32_t io = s.motion_io;
  fw.Tick();
  // The input bits are compared with the literal because the read-back in the same cycle may
  // already have replaced the published value.
  EXPECT_EQ(fw.Axis(7).prev_input_bits, 0x5);
  EXPECT_EQ(fw.Axis(7).prev_output_bits, s.output_bits);
  EXPECT_EQ(fw.Axis(7).prev_motion_io, s.motion_io);
  (void)io;
}

TEST(AxisRecord, BacklashParametersReachTheCounters) {
  fwtest::TestCard card(0xAA);
  Firmware& fw = *card.fw;
  card.StartUp();
  AxisRecord& r = fw.Axis(1);
  EXPECT_EQ(r.backlash_pulses, 10);  // the default
  EXPECT_EQ(r.backlash_remaining, 10);
  // The marker 7 and the running flag show which parameter restarts the compensation: changing the
  // pulse count must keep the 7, enabling must clear both.
  r.backlash_accumulated = 7;
  r.mode_flags |= kModeBacklashRunning;
  // Through the system mailbox, as the service sets a parameter.
  auto set = [&](std::uint16_t id, std::uint32_t value) {
    SystemCommandBlock c{};
    c.id = id;
    c.index = 1;
    c.set_flag = 1;
    c.word_count = 1;
    c.data[0] = value;
    SharedStore(&card.shared->system_command, &c, sizeof c);
    // The block has to be stored before the handshake is posted, since the posted value tells the
    // firmware that the block is complete.
    HostPost(card.shared->system_handshake, kSystemPosted);
    // The command is processed directly rather than through Tick, so no axis cycle can change the
    // counters between the setting and the checks.
    fw.ProcessSystemCommand();
    return SharedField(card.shared->system_command.result);
  };
  ASSERT_EQ(set(simcard::FWP_AX_BACKLASH_PULSES, 300), 0u);
  EXPECT_EQ(r.backlash_pulses, 300);
  EXPECT_EQ(r.backlash_remaining, 300);
  EXPECT_EQ(r.backlash_accumulated, 7);
  ASSERT_EQ(set(simcard::FWP_AX_BACKLASH_ENABLE, 1), 0u);
  EXPECT_EQ(r.backlash_accumulated, 0);
  EXPECT_EQ(r.backlash_last_direction, 1);
  EXPECT_EQ(r.mode_flags & kModeBacklashRunning, 0u);
}

}  // namespace
}  // namespace simcard::fw
