#pragma once
// The set-up the motion-BASIC runtime's benchmarks share: one 4-axis
// simulated card served by its own service process, the runtime's shared
// objects, the card's configuration file and the runtime's start-up. Kept
// beside bench_support.h so that the other benchmarks do not see the
// runtime's headers.
#include <cstdint>
#include <memory>
#include <fstream>
#include <string>

#include "outside/zebhost/host_objects.h"
#include "tests/e2e/service_support.h"
#include "zeb/krvzebbasic.h"

namespace benchsupport {

inline constexpr std::uint32_t kZebCard = 0xA7000000;

class ZebCard {
 public:
  // `axis_rest`: what follows the ids of each <Axis> element of the
  // configuration, its closing included ("/>" for an axis of defaults).
  explicit ZebCard(const std::string& axis_rest) {
    std::string error;
    objects_ = zebhost::HostObjects::Create(&error);
    config_ = (root_.path() / "card.xml").string();
    std::string axes;
    for (int k = 0; k < 4; ++k) {
      axes += "<Axis AxisID=\"" + std::to_string(k) + "\" PhyID=\"" + std::to_string(k) + "\"" + axis_rest;
    }
    std::ofstream(config_) << "<Cards CardCount=\"1\" MotionCount=\"1\" DAQCount=\"0\"><M CardType=\"Motion\">"
                              "<Card DeviceType=\"VRN-9641\" BoardID=\"0\" AxesCount=\"4\" GroupCount=\"0\">"
                           << axes << "</Card></M></Cards>";
  }
  // The runtime, the shared objects and the card's service are taken down.
  ~ZebCard() {
    ZEB_Reset();
    objects_.reset();
    service_.Stop();
    svctest::EndLeftServices();
  }
  ZebCard(const ZebCard&) = delete;
  ZebCard& operator=(const ZebCard&) = delete;

  // The card's service runs and the shared objects exist.
  bool ready() const { return service_.running() && objects_ != nullptr; }
  const std::string& config() const { return config_; }

  // ZEB_Initialize from the configuration, tried again while the device
  // list missed a firmware tick on a loaded machine; its result.
  std::uint32_t StartRuntime() {
    std::uint32_t st = ZEB_Initialize(config_.c_str());
    for (int i = 0; i < 20 && st == ZEB_ERR_DEVICE_LIST; ++i) {
      ZEB_Reset();
      st = ZEB_Initialize(config_.c_str());
    }
    return st;
  }

 private:
  mvxtest::TempRoot root_;
  svctest::RunningCard service_{"VRN-9641", 0, kZebCard, "KrvTessaSvcVRN9641M(0)"};
  std::unique_ptr<zebhost::HostObjects> objects_;
  std::string config_;
};

}  // namespace benchsupport
