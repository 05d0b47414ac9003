#pragma once
// A simulated card for firmware tests: its SharedBlock, its firmware, and
// the host side of the handshakes as the card service uses them.
#include <cstdint>
#include <memory>

#include "simcard/firmware/firmware.h"
#include "simcard/firmware/shared_block.h"

namespace fwtest {

struct TestCard {
  explicit TestCard(std::uint8_t board_type, std::uint32_t board_id = 0)
      : shared(std::make_unique<simcard::fw::SharedBlock>()),
        fw(std::make_unique<simcard::fw::Firmware>(*shared, (std::uint32_t{board_type} << 24) | (board_id << 12))) {
    fw->Start();
  }

  // The three start-up ticks; the next tick is the first running one.
  void StartUp() {
    for (int i = 0; i < 3; ++i) fw->Tick();
  }

  void PostAxis(int axis, const simcard::fw::AxisCommandRecord& r) {
    simcard::fw::SharedStore(&shared->axis_command[axis], &r, sizeof r);
    simcard::fw::HostPost(shared->axis_handshake[axis], simcard::fw::kHandshakePosted);
  }

  // A group command with the speed and follow blocks (bytes 8 to 59) of its
  // first member's axis record.
  void PostGroup(int group, const simcard::fw::GroupCommandRecord& r, int first_member,
                 const simcard::fw::AxisCommandRecord& speed) {
    auto* dst = reinterpret_cast<unsigned char*>(&shared->axis_command[first_member]);
    const auto* src = reinterpret_cast<const unsigned char*>(&speed);
    simcard::fw::SharedStore(dst + 8, src + 8, 52);
    simcard::fw::SharedStore(&shared->group_command[group], &r, sizeof r);
    simcard::fw::HostPost(shared->group_handshake[group], simcard::fw::kHandshakePosted);
  }

  std::uint32_t AxisState(int axis) const { return simcard::fw::HandshakeState(shared->axis_handshake[axis]); }
  std::uint32_t GroupState(int group) const { return simcard::fw::HandshakeState(shared->group_handshake[group]); }

  std::unique_ptr<simcard::fw::SharedBlock> shared;
  std::unique_ptr<simcard::fw::Firmware> fw;
};

}  // namespace fwtest
