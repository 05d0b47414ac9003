/*
 * Records motion values of axes into per-channel buffers and serves the commands that configure,
 * start, stop and read those channels. Start and stop commands only leave request flags;
 * HandleRequests later turns the flags into state changes, and Sample records for channels in the
 * sampling state. A channel goes back to idle when its limit is reached or a stop is handled, and
 * only then can its data be read. The Firmware methods at the end feed the sampler with axis
 * states and status blocks.
 */
#include "simcard/firmware/sampler.h"

#include <cstring>

#include "mvx/error_codes.h"
#include "simcard/firmware/firmware.h"
#include "simcard/firmware/model_profiles.h"
#include "simcard/protocol/fw_params.h"

namespace simcard::fw {

// All-zero means idle with trigger 0, which is kTriggerCancel, so a start request records nothing
// until a config command picks another trigger.
void SamplerArea::Clear() { std::memset(static_cast<void*>(channels_), 0, sizeof channels_); }

void SamplerArea::Reset() {
  for (SamplerChannel& ch : channels_) {
    ch.SetState(kSamplerIdle);
    ch.SetTaken(0);
    ch.requests = 0;
    ch.limit = SamplerChannel::kMaxSamples;
    // Only the interval byte changes; axis, trigger and source survive, as do the recorded
    // samples. For example 0x02050300 becomes 0x020A0300.
    ch.config = (ch.config & ~0x00FF0000u) | (std::uint32_t{kResetInterval} << 16);
    ch.cycles = 0;
  }
}

FwResult SamplerArea::Command(SystemCommandBlock& c, bool set, int axis_count, std::uint32_t& answer) {
  const std::uint32_t channel = c.index;
  switch (c.id) {
    case FWP_MDAQ_CONFIG: {
      if (channel >= kChannels) return MVX_ERR_DEV_INVALID_PARAM;
      SamplerChannel& ch = channels_[channel];
      if (!set) {
        c.data[0] = ch.config;
        c.data[1] = ch.limit;
        answer = 2;
        return MVX_SUCCESS;
      }
      // Both words are checked before either is stored, so a refused command leaves the channel as
      // it was. Example: 0x020A0100 is axis 0, trigger now, interval 10, following error.
      const std::uint32_t config = c.data[0];
      const std::uint32_t limit = c.data[1];
      // The axis byte picks the axis whose values are recorded: one the
      // card does not have is refused like the other fields.
      if (((config >> 16) & 0xFF) == 0 || limit < 1 || limit > SamplerChannel::kMaxSamples ||
          static_cast<int>(config & 0xFF) >= axis_count)
        return MVX_ERR_DEV_INVALID_PARAM;
      ch.config = config;
      ch.limit = static_cast<std::uint16_t>(limit);
      return MVX_SUCCESS;
    }
    case FWP_MDAQ_START:
    case FWP_MDAQ_STOP: {
      if (!set) return MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
      const std::uint8_t flag = c.id == FWP_MDAQ_START ? kSamplerStartRequest : kSamplerStopRequest;
      // The request goes to all channels; the command's index is not looked at.
      for (SamplerChannel& ch : channels_) ch.requests |= flag;
      return MVX_SUCCESS;
    }
    case FWP_MDAQ_RESET: {
      if (!set) return MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
      if (channel >= kChannels) return MVX_ERR_DEV_INVALID_PARAM;
      SamplerChannel& ch = channels_[channel];
      std::memset(ch.samples, 0, sizeof ch.samples);
      // The state is kept, so a channel that is sampling carries on from index 0.
      ch.SetTaken(0);
      return MVX_SUCCESS;
    }
    case FWP_MDAQ_STATUS:
      if (set) return MVX_ERR_DEV_PROPERTY_ID_READ_ONLY;
      if (channel >= kChannels) return MVX_ERR_DEV_INVALID_PARAM;
      c.data[0] = channels_[channel].status;
      answer = 1;
      return MVX_SUCCESS;
    case FWP_MDAQ_DATA: {
      if (set) return MVX_ERR_DEV_PROPERTY_ID_READ_ONLY;
      const std::uint32_t first = c.sub_index;
      const std::uint32_t n = c.word_count;
      // 32 is the size of the command's data area. Testing first before the subtraction keeps the
      // unsigned difference from wrapping: first 1990 allows n up to 10, and first 2000 only n 0.
      if (channel >= kChannels || n > 32 || first > SamplerChannel::kMaxSamples ||
          n > SamplerChannel::kMaxSamples - first)
        return MVX_ERR_DEV_INVALID_PARAM;
      const SamplerChannel& ch = channels_[channel];
      if (ch.State() == kSamplerArmed || ch.State() == kSamplerSampling) return MVX_ERR_DEV_DATA_NOT_READY;
      std::memcpy(c.data, ch.samples + first, std::size_t{n} * sizeof(std::int32_t));
      answer = n;
      return MVX_SUCCESS;
    }
    default:
      return MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED;
  }
}

void SamplerArea::HandleRequests(const std::uint16_t* axis_states, int axis_count) {
  for (SamplerChannel& ch : channels_) {
    const std::uint8_t trigger = ch.Trigger();
    if (ch.requests & kSamplerStartRequest) {
      if (trigger == kTriggerCancel) {
        ch.SetState(kSamplerIdle);
        ch.requests &= ~kSamplerStartRequest;
      } else if (trigger == kTriggerNow) {
        ch.SetState(kSamplerSampling);
        ch.SetTaken(0);
        ch.requests &= ~kSamplerStartRequest;
      } else if (trigger >= kTriggerFirstAxis && trigger <= kTriggerLastAxis) {
        // The start request stays set while armed, so this branch runs again each cycle until the
        // axis moves or a stop clears it.
        ch.SetState(kSamplerArmed);
      } else {
        ch.requests &= ~kSamplerStartRequest;
      }
    }
    if (ch.State() == kSamplerArmed && trigger >= kTriggerFirstAxis && trigger <= kTriggerLastAxis) {
      // An axis the card does not have never moves.
      const int axis = trigger - kTriggerFirstAxis;
      if (axis < axis_count && (axis_states[axis] & kSamplerStartStates) != 0) {
        ch.SetState(kSamplerSampling);
        ch.SetTaken(0);
        // Dropped only now; a request left set would arm the channel again on the next call.
        ch.requests &= ~kSamplerStartRequest;
      }
    }
    // Handled after the start, so a stop wins when both are pending, and clearing every flag also
    // drops the start an armed channel still holds.
    if (ch.requests & kSamplerStopRequest) {
      ch.SetState(kSamplerIdle);
      ch.requests = 0;
    }
  }
}

void SamplerArea::Sample(const AxisStatusBlock* status, int axis_count) {
  // The values of every axis as this cycle's pulse output left them.
  struct Values {
    std::int32_t output = 0, actual = 0, velocity = 0;
  } values[kMaxAxes];
  for (int a = 0; a < axis_count && a < static_cast<int>(kMaxAxes); ++a)
    values[a] = {status[a].output_counter, status[a].actual_position, status[a].command_velocity};

  for (SamplerChannel& ch : channels_) {
    if (ch.State() != kSamplerSampling) continue;
    ++ch.cycles;
    // With interval 10, nine cycles are skipped and the tenth records.
    if (ch.cycles < ch.Interval()) continue;
    ch.cycles = 0;
    const std::uint16_t taken = ch.Taken();
    // A limit lowered under what was already taken ends the channel here
    // rather than writing past its buffer.
    if (taken < ch.limit && taken < SamplerChannel::kMaxSamples) {
      const int axis = ch.Axis();
      if (axis < axis_count && axis < static_cast<int>(kMaxAxes)) {
        const Values& v = values[axis];
        switch (ch.Source()) {
          case kSourceOutputCounter: ch.samples[taken] = v.output; break;
          case kSourceActualPosition: ch.samples[taken] = v.actual; break;
          case kSourceFollowingError:
            // Wrapping 32-bit difference, as the card's counters wrap.
            ch.samples[taken] = static_cast<std::int32_t>(static_cast<std::uint32_t>(v.output) -
                                                          static_cast<std::uint32_t>(v.actual));
            break;
          case kSourceCommandVelocity: ch.samples[taken] = v.velocity; break;
          default: break;  // records nothing, still counts
        }
      }
      // The count advances even if no value was stored, so the channel still reaches its limit;
      // that slot keeps its old content.
      ch.SetTaken(static_cast<std::uint16_t>(taken + 1));
    }
    // Tested after recording, so the channel turns idle in the same cycle as its last sample.
    if (ch.Taken() >= ch.limit || ch.Taken() >= SamplerChannel::kMaxSamples) ch.SetState(kSamplerIdle);
  }
}

// ---- Firmware area hooks ----

// The work area: the compare tables and the sampler's buffers.
void Firmware::ClearSamplerArea() {
  compare_.Clear();
  sampler_.Clear();
}

void Firmware::ResetSamplers() { sampler_.Reset(); }

void Firmware::SampleMotionData() { sampler_.Sample(shadow_.axis_status, AxisCount()); }

FwResult Firmware::SamplerCommand(SystemCommandBlock& c, bool set, std::uint32_t& answer_words) {
  if (model_ == nullptr || (model_->io_features() & kIoFeatSampler) == 0) return MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED;
  return sampler_.Command(c, set, AxisCount(), answer_words);
}

void Firmware::SamplerTriggers() {
  // Entries beyond the card's axes stay 0, which matches no start state.
  std::uint16_t states[kMaxAxes] = {};
  for (int a = 0; a < AxisCount() && a < static_cast<int>(kMaxAxes); ++a) states[a] = axes_[a].state;
  sampler_.HandleRequests(states, AxisCount());
}

}  // namespace simcard::fw
