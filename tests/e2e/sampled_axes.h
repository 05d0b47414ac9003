#pragma once
// The card's sampler on the command pulses of axes 0 to n - 1 (n up to 4),
// every channel sampling in the same cycles: armed on one axis, it begins in
// the cycle that axis starts to move (a group's members start together), so
// the shape of a moving group comes from data made inside the card's cycle,
// never from reads one after another.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "mvx/error_codes.h"
#include "mvx/exports.h"
#include "tests/e2e/service_support.h"

namespace e2etest {

inline constexpr std::uint16_t kAxisSamples = 2000;

// Arms channels 0 to n - 1 on axes 0 to n - 1, one sample every `period`
// cycles from the cycle axis `trigger` starts to move; false when the card
// refuses any of it.
inline bool ArmAxesSampler(MvxHandle dev, std::uint16_t n, std::uint32_t period, std::uint32_t trigger = 0) {
  for (std::uint16_t j = 0; j < n; ++j) {
    if (Mvx_DevMDaqReset(dev, j) != MVX_SUCCESS) return false;
    if (Mvx_DevMDaqConfig(dev, j, period, j, 3 + trigger, 0, kAxisSamples) != MVX_SUCCESS) return false;
  }
  return Mvx_DevMDaqStart(dev) == MVX_SUCCESS;
}

// Until the sampler has begun (the trigger axis moves).
inline bool WaitAxesSamplingStarted(MvxHandle dev) {
  return svctest::WaitFor([&] {
    std::uint16_t count = 0;
    std::uint8_t state = 0;
    return Mvx_DevMDaqGetStatus(dev, 0, &count, &state) == MVX_SUCCESS && state != 1;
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
  if (Mvx_DevMDaqStop(dev) != MVX_SUCCESS) r.ok = false;
  const bool stopped = svctest::WaitFor([&] {
    for (std::uint16_t j = 0; j < n; ++j) {
      std::uint16_t count = 0;
      std::uint8_t state = 0xFF;
      if (Mvx_DevMDaqGetStatus(dev, j, &count, &state) != MVX_SUCCESS || state != 0) return false;
    }
    return true;
  }, 10000);
  if (!stopped) r.ok = false;
  std::vector<std::uint16_t> count(n, 0);
  std::vector<std::vector<std::uint32_t>> pulses(n);
  for (std::uint16_t j = 0; j < n; ++j) {
    std::uint8_t state = 0xFF;
    if (Mvx_DevMDaqGetStatus(dev, j, &count[j], &state) != MVX_SUCCESS) r.ok = false;
    if (count[j] >= kAxisSamples) r.full = true;
    pulses[j].resize(count[j]);
    if (count[j] > 0 && Mvx_DevMDaqGetData(dev, j, 0, count[j], pulses[j].data()) != MVX_SUCCESS) r.ok = false;
  }
  if (n == 0) return r;
  // The channels started and sampled in the same cycles.
  for (std::uint16_t j = 1; j < n; ++j) {
    if (count[j] != count[0]) r.ok = false;
  }
  const std::uint16_t rows = *std::min_element(count.begin(), count.end());
  for (std::uint16_t i = 0; i < rows; ++i) {
    std::vector<std::int32_t> row(n);
    for (std::uint16_t j = 0; j < n; ++j) row[j] = static_cast<std::int32_t>(pulses[j][i]);
    r.rows.push_back(row);
  }
  return r;
}

}  // namespace e2etest
