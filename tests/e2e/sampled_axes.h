#pragma once
// The card's sampler on the command pulses of axes 0 to n - 1 (n up to 4),
// every channel sampling in the same cycles: armed on one axis, it begins in
// the cycle that axis starts to move (a group's members start together), so
// the shape of a moving group comes from data made inside the card's cycle,
// never from reads one after another.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/e2e/sampler_channels.h"

namespace e2etest {

inline constexpr std::uint16_t kAxisSamples = 2000;

// Arms channels 0 to n - 1 on axes 0 to n - 1, one sample every `period`
// cycles from the cycle axis `trigger` starts to move; false when the card
// refuses any of it.
inline bool ArmAxesSampler(MvxHandle dev, std::uint16_t n, std::uint32_t period, std::uint32_t trigger = 0) {
  std::vector<ChannelSpec> axes;
  for (std::uint32_t j = 0; j < n; ++j) axes.push_back({j, 0, period});
  return ArmSampler(dev, axes, 3 + trigger, kAxisSamples, false).empty();
}

// Until the sampler has begun (the trigger axis moves).
inline bool WaitAxesSamplingStarted(MvxHandle dev) {
  return svctest::WaitFor([&] {
    const int state = SamplerChannelState(dev, 0);
    return state != 0xFF && state != 1;
  }, 10000);
}

struct AxesRecord {
  std::vector<std::vector<std::int32_t>> rows;  // one per sample: the n axes' command pulses
  bool full = false;                            // a channel ran full (the motion went on beyond it)
  bool ok = true;                               // every channel stopped and was read, all alike
};

// Stops the sampler and reads what channels 0 to n - 1 recorded.
inline AxesRecord SampledAxesPulses(MvxHandle dev, std::uint16_t n) {
  AxesRecord r;
  std::vector<std::vector<std::uint32_t>> pulses;
  r.ok = ReadSampler(dev, n, pulses).empty();
  pulses.resize(n);
  if (n == 0) return r;
  std::size_t rows = pulses[0].size();
  for (const std::vector<std::uint32_t>& channel : pulses) {
    if (channel.size() >= kAxisSamples) r.full = true;
    // The channels started and sampled in the same cycles.
    if (channel.size() != pulses[0].size()) r.ok = false;
    rows = std::min(rows, channel.size());
  }
  for (std::size_t i = 0; i < rows; ++i) {
    std::vector<std::int32_t> row(n);
    for (std::uint16_t j = 0; j < n; ++j) row[j] = static_cast<std::int32_t>(pulses[j][i]);
    r.rows.push_back(row);
  }
  return r;
}

}  // namespace e2etest
