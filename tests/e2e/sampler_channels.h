#pragma once
// The card's motion data sampler as a test drives it through the public
// API: its channels armed together on one start mode (so that they sample
// in the same cycles), and their samples read back once they have stopped.
// Each function answers what kept it from its work ("" when nothing did).
#include <cstdint>
#include <string>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "tests/e2e/service_support.h"

namespace e2etest {

// One channel: a sample of `source` (0 command pulses, 1 actual position,
// 2 their difference, 3 command velocity) of axis `axis` every `period`
// cycles.
struct ChannelSpec {
  std::uint32_t axis = 0;
  std::uint32_t source = 0;
  std::uint32_t period = 1;
};

// A channel's state (0 idle, 1 armed, 2 sampling; 0xFF unread) and its
// count of samples into *count.
inline int SamplerChannelState(MvxHandle dev, std::uint16_t ch, std::uint16_t* count = nullptr) {
  std::uint8_t state = 0xFF;
  std::uint16_t n = 0;
  if (Mvx_DevMDaqGetStatus(dev, ch, &n, &state) != MVX_SUCCESS) return 0xFF;
  if (count != nullptr) *count = n;
  return static_cast<int>(state);
}

// Until every one of the first `n` channels is in `state`, within 10 s.
inline bool WaitSamplerChannels(MvxHandle dev, std::size_t n, int state) {
  return svctest::WaitFor([&] {
    for (std::uint16_t ch = 0; ch < n; ++ch)
      if (SamplerChannelState(dev, ch) != state) return false;
    return true;
  }, 10000);
}

// Channels 0 .. specs.size() - 1 cleared, configured for `samples` samples
// on `start_mode` and started; with `wait_armed`, until each is armed.
inline std::string ArmSampler(MvxHandle dev, const std::vector<ChannelSpec>& specs, std::uint32_t start_mode,
                              std::uint16_t samples, bool wait_armed = true) {
  for (std::uint16_t ch = 0; ch < specs.size(); ++ch) {
    const ChannelSpec& s = specs[ch];
    MvxErrorCode rc = Mvx_DevMDaqReset(dev, ch);
    if (rc == MVX_SUCCESS) rc = Mvx_DevMDaqConfig(dev, ch, s.period, s.axis, start_mode, s.source, samples);
    if (rc != MVX_SUCCESS) return "sampler channel " + std::to_string(ch) + ": " + std::to_string(rc);
  }
  if (Mvx_DevMDaqStart(dev) != MVX_SUCCESS) return "Mvx_DevMDaqStart";
  if (wait_armed && !WaitSamplerChannels(dev, specs.size(), 1)) return "the sampler does not arm";
  return "";
}

// Stops the sampler and reads the samples of channels 0 .. n - 1 into
// data[channel] (each an i32 stored in a u32).
inline std::string ReadSampler(MvxHandle dev, std::size_t n, std::vector<std::vector<std::uint32_t>>& data) {
  data.assign(n, {});
  if (Mvx_DevMDaqStop(dev) != MVX_SUCCESS) return "Mvx_DevMDaqStop";
  if (!WaitSamplerChannels(dev, n, 0)) return "the sampler does not stop";
  for (std::uint16_t ch = 0; ch < n; ++ch) {
    std::uint16_t count = 0;
    SamplerChannelState(dev, ch, &count);
    data[ch].resize(count);
    if (count > 0 && Mvx_DevMDaqGetData(dev, ch, 0, count, data[ch].data()) != MVX_SUCCESS)
      return "Mvx_DevMDaqGetData";
  }
  return "";
}

}  // namespace e2etest
