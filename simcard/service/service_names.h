#pragma once
// The model table of the simulated cards: which model types exist, the name
// a user gives after -N, and the service, device and pipe names of a card.
#include <cstddef>
#include <cstdint>
#include <string>

namespace simcard::service {

// Bits 24 to 31 of a device number.
constexpr std::uint32_t ModelTypeOf(std::uint32_t device_number) { return device_number >> 24; }
// Bits 12 to 15: the board id that the names show.
constexpr std::uint32_t BoardIdOf(std::uint32_t device_number) { return (device_number >> 12) & 0xFu; }

// "KrvTessaSvc": the prefix of every card's service name.
inline constexpr const char kServiceNamePrefix[] = "KrvTessaSvc";
// "\\.\pipe\KrvTessa\": the prefix of every card's pipe name.
inline constexpr const char kPipeNamePrefix[] = "\\\\.\\pipe\\KrvTessa\\";
// Sizes of the buffers the names are built into.
inline constexpr std::size_t kNameBufferSize = 50;
inline constexpr std::size_t kPipeNameBufferSize = 100;

struct ModelEntry {
  std::uint32_t model_type;
  const char* user_name;    // accepted after -N
  const char* service_tag;  // inside the service name
  const char* device_name;  // device name without the board suffix
};

// The eleven models, in model-type order.
inline constexpr std::size_t kModelCount = 11;
extern const ModelEntry kModels[kModelCount];

// The entry of a model type, or nullptr for a type that is not a card.
const ModelEntry* FindModel(std::uint32_t model_type);

// Model type for one of the eleven names (any letter case), else 0.
std::uint32_t BoardTypeFromName(const char* name);

// Each fills buf (cut to size, always terminated) and answers true, or
// answers false for a number whose model type has no entry.
bool BuildServiceName(std::uint32_t device_number, char* buf, std::size_t size);
bool BuildDeviceName(std::uint32_t device_number, char* buf, std::size_t size);
bool BuildPipeName(std::uint32_t device_number, char* buf, std::size_t size);

// The same names as strings; empty for a number that is not a card.
std::string ServiceNameOf(std::uint32_t device_number);
std::string DeviceNameOf(std::uint32_t device_number);
std::string PipeNameOf(std::uint32_t device_number);

// "Dev#" followed by the number in eight lower-case hex digits.
std::string DeviceKeyNameOf(std::uint32_t device_number);

// Compares two option texts without regard to ASCII letter case.
bool EqualsNoCase(const char* a, const char* b);

}  // namespace simcard::service
