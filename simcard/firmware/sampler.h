#pragma once
// The motion-data sampler: four channels that record one value of an axis
// every n cycles into buffers of 2,000 samples, which clients read back
// through system commands. A start request acts in the per-axis step (start
// now, cancel, or arm on an axis's motion); the sampling itself runs right
// after the pulse output.
#include <cstddef>
#include <cstdint>

#include "simcard/firmware/fw_storage.h"
#include "simcard/firmware/shared_block.h"

namespace simcard::fw {

// One channel, laid out as the card keeps it (8,012 bytes).
struct SamplerChannel {
  static constexpr std::size_t kMaxSamples = 2000;

  std::int32_t samples[kMaxSamples];
  // Bits 0 to 7 axis, 8 to 15 trigger, 16 to 23 interval in cycles, 24 to
  // 27 source.
  std::uint32_t config;
  // Bits 0 to 15 samples taken, 16 to 19 state.
  std::uint32_t status;
  std::uint16_t limit;
  std::uint8_t requests;  // bit 0 start, bit 1 stop
  std::uint8_t cycles;    // cycles counted towards the interval

  std::uint8_t Axis() const { return static_cast<std::uint8_t>(config); }
  std::uint8_t Trigger() const { return static_cast<std::uint8_t>(config >> 8); }
  std::uint8_t Interval() const { return static_cast<std::uint8_t>(config >> 16); }
  std::uint8_t Source() const { return static_cast<std::uint8_t>((config >> 24) & 0xF); }
  std::uint16_t Taken() const { return static_cast<std::uint16_t>(status); }
  std::uint8_t State() const { return static_cast<std::uint8_t>((status >> 16) & 0xF); }
  void SetState(std::uint8_t state) { status = (status & 0xFFFFu) | (std::uint32_t{state} << 16); }
  void SetTaken(std::uint16_t n) { status = (status & ~0xFFFFu) | n; }
};
static_assert(sizeof(SamplerChannel) == 8012);
static_assert(offsetof(SamplerChannel, config) == 8000);
static_assert(offsetof(SamplerChannel, status) == 8004);
static_assert(offsetof(SamplerChannel, limit) == 8008);
static_assert(offsetof(SamplerChannel, requests) == 8010);
static_assert(offsetof(SamplerChannel, cycles) == 8011);

// Channel states.
inline constexpr std::uint8_t kSamplerIdle = 0;
inline constexpr std::uint8_t kSamplerArmed = 1;
inline constexpr std::uint8_t kSamplerSampling = 2;

// Request flags.
inline constexpr std::uint8_t kSamplerStartRequest = 0x1;
inline constexpr std::uint8_t kSamplerStopRequest = 0x2;

// Sample sources.
inline constexpr std::uint8_t kSourceOutputCounter = 0;
inline constexpr std::uint8_t kSourceActualPosition = 1;
inline constexpr std::uint8_t kSourceFollowingError = 2;  // output counter minus actual position
inline constexpr std::uint8_t kSourceCommandVelocity = 3;

// Triggers: 0 cancel, 1 start now, 2 none, 3 to 10 arm on axis trigger - 3.
inline constexpr std::uint8_t kTriggerCancel = 0;
inline constexpr std::uint8_t kTriggerNow = 1;
inline constexpr std::uint8_t kTriggerFirstAxis = 3;
inline constexpr std::uint8_t kTriggerLastAxis = 10;

// Internal axis states in which an armed channel starts (the axis moves).
inline constexpr std::uint16_t kSamplerStartStates = 0xEE;

class SamplerArea {
 public:
  static constexpr std::size_t kChannels = 4;
  static constexpr std::uint8_t kResetInterval = 10;

  // Work-area clear: everything zero.
  void Clear();
  // Firmware reset: idle, nothing taken, no requests, limit 2,000, interval
  // 10, cycle counter 0.
  void Reset();

  // The sampler's system commands (FWP_MDAQ_*): the command's data area
  // carries the arguments and takes the answer. `axis_count` bounds the
  // configured axis, which indexes the per-axis values.
  FwResult Command(SystemCommandBlock& c, bool set, int axis_count, std::uint32_t& answer_words);

  // The start triggers, once per cycle in the per-axis step: `axis_states`
  // holds the internal state of each of the card's `axis_count` axes.
  void HandleRequests(const std::uint16_t* axis_states, int axis_count);

  // One sampling step after the pulse output, on the status blocks of the
  // card's axes.
  void Sample(const AxisStatusBlock* status, int axis_count);

  SamplerChannel& channel(std::size_t i) { return channels_[i]; }
  const SamplerChannel& channel(std::size_t i) const { return channels_[i]; }

 private:
  SamplerChannel channels_[kChannels];
};

}  // namespace simcard::fw
