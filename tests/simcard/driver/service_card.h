#pragma once
// The real card service in the test process: a device context with its
// firmware on the 1 ms timer, the pipe listener on the card's pipe under the
// test's platform root, and the registry entry that names the pipe. The
// driver's exports, called directly, reach it over the real pipe; the test
// reads what arrived in the shared card memory.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mvx/types.h"
#include "platform/registry/registry.h"
#include "simcard/firmware/motion_thread.h"
#include "simcard/protocol/pipe_frame.h"
#include "simcard/service/device_context.h"
#include "tests/support/wait.h"

namespace motiontest {

// Polls until pred holds or the bound passes.
template <typename Pred>
bool WaitUntil(Pred pred, int timeout_ms = 20000) {
  return mvxtest::WaitUntil(pred, std::chrono::milliseconds(timeout_ms));
}

class ServiceCard {
 public:
  struct Param {
    std::uint16_t id;
    std::uint8_t axis;
    std::uint32_t value;
  };

  // `params` are written into the firmware before any client connects, so
  // that the service's cache takes them at each axis's first open.
  explicit ServiceCard(std::uint32_t number, const std::vector<Param>& params = {}) : number_(number) {
    using namespace simcard::service;
    ctx_ = CreateDeviceContext(number);
    if (ctx_ == nullptr || !InitDeviceContext(number, ctx_)) return;
    motion_ = std::make_unique<simcard::fw::MotionThread>(*ctx_->firmware);
    if (!motion_->Start()) return;
    if (!WaitUntil([&] { return simcard::fw::SharedField(ctx_->shared_block->fw_state) == simcard::fw::kFwStateRunning; }))
      return;
    for (const Param& p : params) {
      if (ctx_->mailbox->SendSystemCommand(p.id, p.axis, 0, &p.value, 4) != 0) return;
    }
    WriteRegistryEntry();
    if (!StartDeviceThreads(ctx_)) return;
    // The listener makes the pipe on its own thread.
    ok_ = WaitUntil([&] {
      std::lock_guard<std::mutex> hold(ctx_->threads_lock);
      return ctx_->listener != nullptr;
    });
  }
  ~ServiceCard() {
    using namespace simcard::service;
    if (ctx_ == nullptr) return;
    StopDeviceThreads(ctx_);
    if (motion_) motion_->Stop();
    FreeDeviceContext(ctx_);
  }

  bool ok() const { return ok_; }
  simcard::service::DeviceContext& ctx() { return *ctx_; }
  simcard::fw::SharedBlock& shared() { return *ctx_->shared_block; }

  // The axis record the service posted last, and the axis's status block.
  simcard::fw::AxisCommandRecord Posted(unsigned axis) {
    return simcard::fw::SharedSnapshot(shared().axis_command[axis]);
  }
  std::uint32_t HostWord(unsigned axis) { return simcard::fw::AtomicLoad(shared().axis_handshake[axis].host); }
  std::uint16_t State(unsigned axis) { return simcard::fw::SharedField(shared().axis_status[axis].state); }
  std::int32_t CommandPosition(unsigned axis) {
    return simcard::fw::SharedField(shared().axis_status[axis].command_position);
  }
  std::int32_t ActualPosition(unsigned axis) {
    return simcard::fw::SharedField(shared().axis_status[axis].actual_position);
  }
  // The data words of the last system command (a parameter write).
  std::uint32_t SystemWord(unsigned i) { return simcard::fw::SharedField(shared().system_command.data[i]); }
  std::uint16_t SystemId() { return simcard::fw::SharedField(shared().system_command.id); }

 private:
  void WriteRegistryEntry() {
    platform::RegistryKey key;
    char path[160];
    std::snprintf(path, sizeof path, "%sDev#%08x", MVX_MOTION_DEVICE_KEY, number_);
    platform::RegistryKey::Create(path, &key);
    const std::string guid = simcard::CardPipeName(number_);
    std::vector<char> field(100, 0);
    std::memcpy(field.data(), guid.data(), guid.size());
    key.WriteStringBytes("GUID", field.data(), field.size());
    key.WriteString("DLL_NAME", "KrvTessa.DLL");
  }

  std::uint32_t number_;
  simcard::service::DeviceContext* ctx_ = nullptr;
  std::unique_ptr<simcard::fw::MotionThread> motion_;
  bool ok_ = false;
};

}  // namespace motiontest
