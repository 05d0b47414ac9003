// The main job's sampling step: a channel of the card's motion-data sampler
// armed on axis 0 records the axis's output counter every 10 ms while the
// axis makes a relative move, and the application reads the samples back.
#include "sampling_step.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "mvx/error_codes.h"
#include "mvx/exports.h"

void SampleAxisMove(MvxHandle dev) {
  constexpr std::uint16_t kChannel = 0;
  constexpr std::uint32_t kPeriod = 10, kSamples = 100, kArmOnAxis0 = 3, kOutputCounter = 0;
  std::printf("sampling: channel %u armed on axis 0, every %u cycles, %u samples of the output counter\n",
              kChannel, kPeriod, kSamples);
  MvxHandle ax = nullptr;
  MvxErrorCode rc = Mvx_AxOpen(dev, 0, &ax);
  if (rc == MVX_SUCCESS) rc = Mvx_DevMDaqConfig(dev, kChannel, kPeriod, 0, kArmOnAxis0, kOutputCounter, kSamples);
  if (rc == MVX_SUCCESS) rc = Mvx_DevMDaqStart(dev);
  std::uint16_t taken = 0;
  std::uint8_t state = 0;
  // The card takes the start request in its next cycle.
  for (int i = 0; rc == MVX_SUCCESS && i < 200; ++i) {
    rc = Mvx_DevMDaqGetStatus(dev, kChannel, &taken, &state);
    if (state == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::printf("sampling: configured and started 0x%08x, state %u (1 = armed)\n", rc, state);
  if (rc == MVX_SUCCESS) {
    rc = Mvx_AxMoveRel(ax, 2000.0);
    std::printf("axis 0: relative move of 2000 pulses 0x%08x\n", rc);
  }
  // Sampling takes 100 x 10 ms; the wait is bounded well past that.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (rc == MVX_SUCCESS && std::chrono::steady_clock::now() < until) {
    rc = Mvx_DevMDaqGetStatus(dev, kChannel, &taken, &state);
    if (rc != MVX_SUCCESS || (state == 0 && taken == kSamples)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::uint32_t samples[kSamples] = {};
  if (rc == MVX_SUCCESS) rc = Mvx_DevMDaqGetData(dev, kChannel, 0, kSamples, samples);
  std::printf("sampling: %u samples, read 0x%08x\n", taken, rc);
  if (rc == MVX_SUCCESS) {
    for (std::uint32_t i = 0; i < kSamples; i += 10)
      std::printf("  sample %3u (t=%4u ms): %d\n", i, (i + 1) * kPeriod, static_cast<std::int32_t>(samples[i]));
  }
  if (ax != nullptr) std::printf("axis 0: close 0x%08x\n", Mvx_AxClose(&ax));
}
