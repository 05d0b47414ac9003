#pragma once
// What the simulated card takes from its machine besides what a client
// sets: stand-ins under the platform root, read by the card service and
// written by people, scripts and tests.
//
// Encoder index: the file <platform root>/simcard/encoder-index, one axis a
// line:
//   <device number> <axis> <counts from one index mark to the next>
// (blank lines and lines starting with '#' are skipped). The card service
// reads it when the card starts; an axis it does not name has an index
// mark every kDefaultIndexSpacing counts.
//
// Hand wheel: the shared section "handwheel.<device number in hex>" of the
// root (platform::SharedSection), one per card. A tool adds turns (counts,
// signed, and a rate); the card service hands them to the firmware before
// each cycle and publishes what the card has still to turn.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/ipc/shared_section.h"
#include "simcard/firmware/machine_inputs.h"

namespace simcard::machine {

inline constexpr int kMaxAxes = 8;
inline constexpr std::int32_t kDefaultIndexSpacing = 10000;
// The fastest turn the card takes, in counts per second.
inline constexpr std::uint32_t kMaxHandWheelRate = fw::kMaxHandWheelRate;

std::filesystem::path IndexSpacingFile();

// The index spacing of each axis of the card; each line of the file that
// cannot be read adds one line of text to `problems` (when given).
std::array<std::int32_t, kMaxAxes> ReadIndexSpacings(std::uint32_t device_number, std::string* problems = nullptr);

// Writes the file (the lines as given), for tests and scripts.
bool WriteIndexSpacings(const std::string& lines);

// The section's bytes. Every field is read and written atomically; the
// counters wrap.
struct HandWheelState {
  std::int64_t pending;    // counts turned and not yet taken by the card
  std::uint32_t rate;      // counts per second of the latest turn
  std::uint32_t requests;  // turns asked for
  std::uint32_t taken;     // the last turn the card has taken
  std::uint32_t cycles;    // cycles the card has run while serving the wheel
  std::int64_t remaining;  // what the card had still to turn when it took `taken`, or since
};
static_assert(sizeof(HandWheelState) == 32);

class HandWheelChannel {
 public:
  // The card's section, made when missing; nullptr when it cannot be mapped.
  static std::unique_ptr<HandWheelChannel> Open(std::uint32_t device_number);

  // ---- The wheel's side ----
  // Adds a turn; answers its number.
  std::uint32_t Turn(std::int64_t counts, std::uint32_t rate);
  // Whether the card has taken turn `request` (or a later one).
  bool Taken(std::uint32_t request) const;
  // What the card has still to turn.
  std::int64_t Remaining() const;

  // ---- The card's side, before each cycle ----
  struct Turns {
    std::int64_t counts;    // the sum of the new turns
    std::uint32_t rate;     // the latest rate
    std::uint32_t request;  // the last turn among them
  };
  // The turns added since the last take, if any.
  std::optional<Turns> TakeTurns();
  // What the card has still to turn with the turns up to `request` taken.
  void Publish(std::int64_t remaining, std::uint32_t request);
  // A card that starts turns nothing asked before it ran.
  void DiscardTurns();

 private:
  explicit HandWheelChannel(std::unique_ptr<platform::SharedSection> s);
  HandWheelState& State() const { return *static_cast<HandWheelState*>(section_->data()); }

  std::unique_ptr<platform::SharedSection> section_;
  std::uint32_t seen_ = 0;  // the card's side: the last request taken
};

}  // namespace simcard::machine
