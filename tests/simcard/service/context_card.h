#pragma once
// The card service's handlers on a real device context with its firmware,
// under the test's own platform root: the context, the firmware reset and
// running, one connection, and the byte messages the control codes carry.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "simcard/firmware/firmware.h"
#include "simcard/service/device_context.h"
#include "simcard/service/dispatcher.h"
#include "tests/support/temp_root.h"

namespace ctxcard {

// A request and its reply in one buffer, read and written at byte offsets.
struct Message {
  std::vector<std::uint8_t> bytes;
  explicit Message(std::size_t n, std::uint8_t fill = 0) : bytes(n, fill) {}
  template <typename T>
  Message& Put(std::size_t off, T v) {
    std::memcpy(bytes.data() + off, &v, sizeof v);
    return *this;
  }
  template <typename T>
  T Get(std::size_t off) const {
    T v;
    std::memcpy(&v, bytes.data() + off, sizeof v);
    return v;
  }
};

// The firmware ticks when the test ticks it, or on a thread of its own as
// the timer runs it (from the start where `ticking`). Every system command
// the service posts goes to `on_system`, which stands for the firmware
// taking it from the handshake.
class ContextCard {
 public:
  ContextCard(std::uint32_t number, std::function<void(simcard::service::DeviceContext&)> on_system,
              bool ticking = false) {
    using namespace simcard::service;
    dev_ = CreateDeviceContext(number);
    if (dev_ == nullptr || !InitDeviceContext(number, dev_)) return;
    dev_->firmware->Start();
    Tick(5);  // reset, then running
    dev_->mailbox->SetSystemProcessor([this, on_system = std::move(on_system)] { on_system(*dev_); });
    ready_ = true;
    if (ticking) StartTicking();
  }
  ~ContextCard() {
    StopTicking();
    simcard::service::FreeDeviceContext(dev_);
  }
  ContextCard(const ContextCard&) = delete;
  ContextCard& operator=(const ContextCard&) = delete;

  simcard::service::DeviceContext& dev() { return *dev_; }
  bool ok() const { return ready_ && dev_->model_type != simcard::service::kInvalidModelType; }
  simcard::service::ApContext& ap() { return ap_; }

  void Tick(int n) {
    for (int i = 0; i < n; ++i) dev_->firmware->Tick();
  }
  void StartTicking() {
    ticking_ = true;
    ticker_ = std::thread([this] {
      while (ticking_) {
        dev_->firmware->Tick();
        std::this_thread::yield();
      }
    });
  }
  void StopTicking() {
    ticking_ = false;
    if (ticker_.joinable()) ticker_.join();
  }

  std::uint32_t Send(std::uint32_t code, Message& m, std::size_t out_len) {
    return simcard::service::DispatchIoControl(*dev_, code, m.bytes.data(), m.bytes.size(), out_len, &ap_);
  }
  std::uint32_t Send(std::uint32_t code, Message& m) { return Send(code, m, m.bytes.size()); }

 private:
  mvxtest::TempRoot root_;
  simcard::service::DeviceContext* dev_ = nullptr;
  bool ready_ = false;
  simcard::service::ApContext ap_;
  std::atomic<bool> ticking_{false};
  std::thread ticker_;
};

}  // namespace ctxcard
