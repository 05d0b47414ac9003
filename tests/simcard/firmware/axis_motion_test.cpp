// Axis profiles inside the firmware cycle: armed axes move tick by tick, the
// register model receives their pulses, and the axes end ready.
#include <gtest/gtest.h>

#include "fw_test_card.h"
#include "simcard/firmware/axis_record.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/profile_math.h"
#include "simcard/firmware/register_model.h"

namespace simcard::fw {
namespace {

// Opens the axis and arms a point-to-point move on it the way the move
// command does: the command image, the profile, the state.
void ArmMove(Firmware& fw, int axis, std::int32_t distance, int dir, bool s_curve) {
  AxisRecord& a = fw.Axis(axis);
  a.state = AXS_READY;
  SpeedBlock& sb = a.image.speed;
  a.image.value = distance;
  sb.start_velocity = 1000;
  sb.driving_velocity = 30000;
  sb.direction = dir == 1 ? 1 : 0xFF;
  sb.profile_type = s_curve ? 1 : 0;
  const double t = FwRampTime(sb.start_velocity, sb.driving_velocity, 100000);
  sb.acceleration = s_curve ? FwJerkFromRamp(100000, t, FwJerkPercent(a)) : 100000;
  sb.deceleration = sb.acceleration;
  sb.decel_distance = s_curve ? static_cast<std::int32_t>((30000 + 1000) * 0.5 * t)
                              : FwRampDistance(30000, 1000, 100000);
  FwPreparePtpProfile(a);
  a.state = AXS_PTP;
}

TEST(AxisMotion, EightAxesMoveInTheCycleAndEndReady) {
  fwtest::TestCard card(0xAA);
  Firmware& fw = *card.fw;
  card.StartUp();
  fw.Tick();
  const std::int32_t distance[8] = {1, 2, 999, 10000, 54321, 100000, 3, 77777};
  for (int a = 0; a < 8; ++a) ArmMove(fw, a, distance[a], a % 3 == 1 ? -1 : 1, a % 2 == 1);
  bool seen_moving[8] = {};
  int ticks = 0;
  for (; ticks < 20000; ++ticks) {
    fw.Tick();
    bool all_ready = true;
    for (int a = 0; a < 8; ++a) {
      const std::uint16_t st = SharedField(card.shared->axis_status[a].state);
      if (st == AX_STATE_PTP) seen_moving[a] = true;
      all_ready = all_ready && st == AX_STATE_READY;
    }
    if (all_ready) break;
  }
  ASSERT_LT(ticks, 20000);
  for (int a = 0; a < 8; ++a) {
    SCOPED_TRACE(a);
    const std::int32_t expect = (a % 3 == 1 ? -1 : 1) * distance[a];
    EXPECT_TRUE(seen_moving[a]);
    EXPECT_EQ(fw.Axis(a).state, AXS_READY);
    // The register model counted every pulse, and the status shows it.
    EXPECT_EQ(fw.Registers().ReadPair(a, reg::kOutputCounter), expect);
    EXPECT_EQ(SharedField(card.shared->axis_status[a].command_position), expect);
    EXPECT_EQ(SharedField(card.shared->axis_status[a].output_counter), expect);
    EXPECT_EQ(SharedField(card.shared->axis_status[a].command_velocity), 0);
    EXPECT_EQ(SharedField(card.shared->axis_status[a].motion_status), MW_DONE);
  }
}

TEST(AxisMotion, StopsInTheCycle) {
  fwtest::TestCard card(0xA8);
  Firmware& fw = *card.fw;
  card.StartUp();
  fw.Tick();
  ArmMove(fw, 0, 1000000, 1, true);
  ArmMove(fw, 1, 1000000, -1, false);
  for (int i = 0; i < 200; ++i) fw.Tick();
  FwStopDec(fw.Axis(0));
  FwStopImmediate(fw.Axis(1));
  fw.Tick();
  // A decelerating stop publishes "stopping" until the axis stands.
  EXPECT_EQ(SharedField(card.shared->axis_status[0].state), AX_STATE_STOPPING);
  int ticks = 0;
  while (ticks < 10000 && SharedField(card.shared->axis_status[0].state) != AX_STATE_READY) {
    fw.Tick();
    ++ticks;
  }
  EXPECT_LT(ticks, 10000);
  EXPECT_EQ(SharedField(card.shared->axis_status[1].state), AX_STATE_READY);
  const std::int32_t p0 = fw.Registers().ReadPair(0, reg::kOutputCounter);
  const std::int32_t p1 = fw.Registers().ReadPair(1, reg::kOutputCounter);
  EXPECT_GT(p0, 0);
  EXPECT_LT(p0, 1000000);
  EXPECT_LT(p1, 0);
  EXPECT_GT(p1, -1000000);
  // Standing still afterwards.
  for (int i = 0; i < 10; ++i) fw.Tick();
  EXPECT_EQ(fw.Registers().ReadPair(0, reg::kOutputCounter), p0);
  EXPECT_EQ(fw.Registers().ReadPair(1, reg::kOutputCounter), p1);
}

}  // namespace
}  // namespace simcard::fw
