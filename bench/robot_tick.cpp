// Cost of the firmware cycle with the SCARA robot of a VRN-9641K on
// Cartesian lines (every cycle an inverse solution), timed in the same run
// beside the idle tick of a second card of the same model: the robot adds
// "added_fraction_of_1ms" of the 1 ms period (goal: under 1 %).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_support.h"
#include "mvx/states.h"
#include "simcard/firmware/axis_commands.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/shared_block.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/group_commands.h"

namespace {

using namespace simcard::fw;

struct RobotCard {
  std::unique_ptr<SharedBlock> shared = std::make_unique<SharedBlock>();
  std::unique_ptr<Firmware> fw = std::make_unique<Firmware>(*shared, std::uint32_t{0xAE} << 24);
  explicit RobotCard(bool open_robot) {
    fw->Start();
    for (int i = 0; i < 4; ++i) fw->Tick();
    AxisCommandRecord open{};
    open.type = AXCMD_OPEN;
    for (int a = 0; a < 4; ++a) {
      SharedStore(&shared->axis_command[a], &open, sizeof open);
      HostPost(shared->axis_handshake[a], kHandshakePosted);
    }
    fw->Tick();
    if (!open_robot) return;
    GroupCommandRecord c{};
    c.code = simcard::GPCMD_RB_OPEN;
    Post(c, SpeedBlock{});
    fw->Tick();
    // Bent at the elbow first, so that the lines stay clear of the
    // stretched pose.
    GroupCommandRecord bend{};
    bend.code = simcard::GPCMD_RB_MOVE_REL;
    bend.axis_count = 4;
    bend.end[1] = 90000;
    Post(bend, Speed());
    for (int i = 0; i < 20000 && !Idle(); ++i) fw->Tick();
  }
  static SpeedBlock Speed() {
    SpeedBlock sb{};
    sb.start_velocity = 1000;
    sb.driving_velocity = 100000;  // thousandths a second on a line
    sb.acceleration = 1000000;
    sb.deceleration = 1000000;
    sb.direction = 1;
    return sb;
  }
  void Post(const GroupCommandRecord& c, const SpeedBlock& speed) {
    SharedStore(&shared->axis_command[0].speed, &speed, sizeof speed);
    SharedStore(&shared->group_command[0], &c, sizeof c);
    HostPost(shared->group_handshake[0], kHandshakePosted);
  }
  bool Idle() const {
    return SharedField(shared->group_status[0].state) == MVX_GP_STATE_READY && HandshakeState(shared->group_handshake[0]) == 0;
  }
};

void BM_FirmwareTick_RobotLineBesideIdle(benchmark::State& state) {
  RobotCard idle(false);
  RobotCard robot(true);
  GroupCommandRecord line{};
  line.code = simcard::GPCMD_RB_MOVE_LINEAR_REL;
  line.axis_count = 4;
  std::int32_t sign = 1;
  long lines = 0;
  const auto [idle_s, robot_s] = benchsupport::SideBySide(
      state, [&] { idle.fw->Tick(); },
      [&] {
        if (robot.Idle()) {
          // 100 units out along -X and back, turning the tool as it goes.
          line.end[0] = -sign * 100000;
          line.end[3] = sign * 30000;
          robot.Post(line, RobotCard::Speed());
          sign = -sign;
          ++lines;
        }
        robot.fw->Tick();
      });
  state.counters["idle_fraction_of_1ms"] = idle_s / 1e-3;
  state.counters["robot_fraction_of_1ms"] = robot_s / 1e-3;
  state.counters["added_fraction_of_1ms"] = (robot_s - idle_s) / 1e-3;
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["robot_error"] = SharedField(robot.shared->last_error.group[0]) != 0 ? 1 : 0;
}
BENCHMARK(BM_FirmwareTick_RobotLineBesideIdle)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
