#pragma once
// The state of the lyndaq stand-in, as tests and tools reach it.
//
// Installed cards: the file <platform root>/lyndaq/devices, one card a line:
//   <model> <board id> <input ports> <output ports>
// (blank lines and lines starting with '#' are skipped; at most kMaxCards
// cards, at most kMaxPorts ports a side, 8 bits a port). A card's
// description is "<model>,BID#<board id>"; model "DemoDevice" is a card like
// any other.
//
// Bits: the shared section kSectionName of the root (platform::SharedSection),
// one CardPorts per line of the file, in file order: every process of the
// root that binds a card sees the same bytes.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/root.h"

namespace lyndaq {

inline constexpr int kMaxCards = 16;
inline constexpr int kMaxPorts = 32;
inline constexpr char kSectionName[] = "lyndaq_ports";

struct CardPorts {
  std::uint8_t in[kMaxPorts];       // input bits, port by port
  std::uint8_t out[kMaxPorts];      // output bits
  std::uint8_t applied[kMaxPorts];  // the last byte applied to each input port
  std::uint32_t applies[kMaxPorts]; // how many bytes were applied to it
};
struct Ports {
  // Controls and collections made and not yet disposed, by every process.
  std::int32_t live_controls;
  std::int32_t live_collections;
  CardPorts card[kMaxCards];
};

// Results of the stand-in's calls other than 0.
inline constexpr std::int32_t kErrNoDevice = -1001;  // no installed card has the description
inline constexpr std::int32_t kErrUnbound = -1002;   // the control is bound to no card
inline constexpr std::int32_t kErrRange = -1003;     // port or bit outside the card
inline constexpr std::int32_t kErrKind = -1004;      // an input control written, or the like
inline constexpr std::int32_t kErrState = -1005;     // the shared bits cannot be mapped

inline std::filesystem::path DevicesFile() { return platform::Root() / "lyndaq" / "devices"; }

// Writes the file of installed cards (the lines as given).
inline bool WriteDevices(const std::string& lines) {
  std::error_code ec;
  std::filesystem::create_directories(DevicesFile().parent_path(), ec);
  std::ofstream f(DevicesFile(), std::ios::trunc);
  f << lines;
  return static_cast<bool>(f);
}

}  // namespace lyndaq
