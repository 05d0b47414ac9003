#pragma once
// The real card service in the test process with a scripted stand-in in
// front of it: the device's registry entry names the stand-in's pipe, which
// keeps every request and passes it on to the service unchanged (or answers
// with what the test's override makes of the service's reply). The test
// reads the exact bytes the driver sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "platform/ipc/message_pipe.h"
#include "platform/registry/registry.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/pipe_frame.h"
#include "simcard/protocol/requests.h"
#include "tests/simcard/driver/opened_card.h"
#include "tests/simcard/driver/scripted_card.h"

namespace motiontest {

class RecordedCardTest : public OpenedCardTest {
 protected:
  RecordedCardTest(std::uint32_t number, const std::vector<ServiceCard::Param>& params)
      : OpenedCardTest(number, params),
        proxy_(simcard::CardPipeName(number) + "-recorded",
               [this](const tessatest::Request& r) { return Forward(r); }) {}

  void SetUp() override {
    ASSERT_TRUE(proxy_.ok());
    NameThePipe(proxy_.pipe_name());
    OpenedCardTest::SetUp();
  }

  // Every request of a control code since the last Clear, in order.
  std::vector<tessatest::Request> Sent(std::uint32_t code) {
    std::vector<tessatest::Request> out;
    const std::vector<tessatest::Request> all = proxy_.requests();
    for (std::size_t i = first_; i < all.size(); ++i)
      if (all[i].code() == code) out.push_back(all[i]);
    return out;
  }
  std::size_t SentCount() { return proxy_.requests().size() - first_; }
  // A path batch as it was sent.
  static std::unique_ptr<simcard::PathBatch> PathBatchOf(const tessatest::Request& r) {
    auto b = std::make_unique<simcard::PathBatch>();
    const std::vector<std::uint8_t> bytes = r.payload();
    EXPECT_EQ(bytes.size(), sizeof(simcard::PathBatch));
    const std::size_t n = bytes.size() < sizeof(simcard::PathBatch) ? bytes.size() : sizeof(simcard::PathBatch);
    std::memcpy(b.get(), bytes.data(), n);
    return b;
  }
  // The one segment of the one path batch sent since the last Clear.
  simcard::PathSegment OnlyPathSegment() {
    const std::vector<tessatest::Request> b = Sent(simcard::IOCTL_GP_ADD_PATH);
    EXPECT_EQ(b.size(), 1u);
    if (b.empty()) return simcard::PathSegment{};
    const auto batch = PathBatchOf(b.back());
    EXPECT_EQ(batch->count, 1u);
    return batch->segments[0];
  }
  void Clear() { first_ = proxy_.requests().size(); }

  // The reply the stand-in gives instead of the service's, for one code
  // (an empty function passes every reply on).
  using Override = std::function<void(std::uint32_t code, std::vector<std::uint8_t>& reply)>;
  void SetOverride(Override o) {
    std::lock_guard<std::mutex> hold(lock_);
    override_ = std::move(o);
  }

 private:
  std::vector<std::uint8_t> Forward(const tessatest::Request& r) {
    std::lock_guard<std::mutex> hold(lock_);
    // One receive buffer of the service's largest reply for every request:
    // a fresh zero-filled one each time made a long load or replay crawl
    // under a sanitizer.
    if (buffer_.empty()) buffer_.resize(simcard::kServiceRequestBuffer);
    if (!upstream_.is_open() && upstream_.Open(simcard::CardPipeName(number_)) != platform::IpcStatus::kOk)
      return {};
    std::size_t n = 0;
    if (upstream_.Transact(r.message.data(), r.message.size(), buffer_.data(), buffer_.size(), &n) !=
        platform::IpcStatus::kOk)
      return {};
    std::vector<std::uint8_t> reply(buffer_.begin(), buffer_.begin() + static_cast<long>(n));
    if (override_) override_(r.code(), reply);
    return reply;
  }

  void NameThePipe(const std::string& name) {
    platform::RegistryKey key;
    char path[160];
    std::snprintf(path, sizeof path, "%sDev#%08x", MVX_MOTION_DEVICE_KEY, number_);
    platform::RegistryKey::Create(path, &key);
    std::vector<char> field(100, 0);
    std::memcpy(field.data(), name.data(), name.size());
    key.WriteStringBytes("GUID", field.data(), field.size());
  }

  std::mutex lock_;
  platform::MessagePipe upstream_;
  std::vector<std::uint8_t> buffer_;
  Override override_;
  tessatest::ScriptedCard proxy_;  // last: its threads call Forward
  std::size_t first_ = 0;
};

}  // namespace motiontest
