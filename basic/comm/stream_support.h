#pragma once
// What the TCP and serial stream statements share: how a refusal is
// recorded, and VR registers as packed little-endian integers.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace zeb::stream {

// The channel of a registry entry, or none.
template <typename Map>
typename Map::mapped_type FindChannel(const Map& map, std::int16_t id) {
  auto it = map.find(id);
  return it == map.end() ? nullptr : it->second;
}

// SystemErrorWord = code and, with a text, the last message = text;
// answers the code. Neither throws.
std::uint32_t Fail(std::uint32_t code, const std::string& text);
std::uint32_t FailWithoutMessage(std::uint32_t code);
// The text of the exception being handled ("unknown exception" for one
// that is no std::exception); call inside a catch block.
std::string CaughtText();

// Whether VR(first) .. VR(first + count - 1) exist: first and count not
// negative and the run inside the register cells, counted in 64 bits.
bool VrRunFits(std::int64_t first, std::int64_t count);

// The values truncated toward zero to signed 32 bits, each as its low
// `width` bytes (1, 2 or 4), low byte first; false when the registers
// cannot be read.
bool PackVr(std::uint64_t first, std::uint64_t count, unsigned width, std::vector<std::uint8_t>* bytes);
// Each `width`-byte little-endian value of bytes, sign-extended, into
// VR(first + i); false (nothing written) when the registers cannot be
// written.
bool UnpackVr(const std::uint8_t* bytes, std::uint64_t count, unsigned width, std::uint64_t first);

}  // namespace zeb::stream
