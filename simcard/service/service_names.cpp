/*
 * Derives the names of one card from its 32-bit device number, and a model type from a name the
 * user typed. Service and device names take their model text from the table through FindModel,
 * while pipe and key names print the whole number in hex. The builders write into the caller's
 * buffer; the string forms call them and turn a false into an empty string.
 */
#include "simcard/service/service_names.h"

#include <cstdio>

namespace simcard::service {

const ModelEntry kModels[kModelCount] = {
    {0xA7, "VRN-9641", "VRN9641", "Tessa_VRN-9641"},
    {0xA8, "VRN-9661", "VRN9661", "Tessa_VRN-9661"},
    {0xA9, "VRN-9641R", "VRN9641R", "Tessa_VRN-9641R"},
    {0xAA, "VRN-9681", "VRN9681", "Tessa_VRN-9681"},
    {0xAB, "VRN-9681R", "VRN9681R", "Tessa_VRN-9681R"},
    {0xAC, "VRN-9641T", "VRN9641T", "Tessa_VRN-9641T"},
    {0xAD, "VRN-9641D", "VRN9641D", "Tessa_VRN-9641D"},
    {0xAE, "VRN-9641K", "VRN9641K", "Tessa_VRN-9641K"},
    {0xAF, "VRN-9681T", "VRN9681T", "Tessa_VRN-9681T"},
    {0xB4, "GEW-794Y", "GEW794Y", "Tessa_GEW-794Y"},
    {0xB5, "GEW-798Y", "GEW798Y", "Tessa_GEW-798Y"},
};

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void Terminate(char* buf, std::size_t size) {
  if (size > 0) buf[size - 1] = '\0';
}

}  // namespace

bool EqualsNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  }
  // At least one text has ended here, so they match only if both have: "VRN-9641" against
  // "VRN-9641R" compares the terminator with 'R' and fails.
  return *a == *b;
}

const ModelEntry* FindModel(std::uint32_t model_type) {
  for (const ModelEntry& m : kModels) {
    if (m.model_type == model_type) return &m;
  }
  return nullptr;
}

std::uint32_t BoardTypeFromName(const char* name) {
  for (const ModelEntry& m : kModels) {
    if (EqualsNoCase(name, m.user_name)) return m.model_type;
  }
  return 0;
}

// 0xA7001000 has type 0xA7 and board 1, which gives KrvTessaSvcVRN9641M(1). Bits 0 to 11 and 16 to
// 23 do not show, so numbers that differ only there share a service name.
bool BuildServiceName(std::uint32_t device_number, char* buf, std::size_t size) {
  const ModelEntry* m = FindModel(ModelTypeOf(device_number));
  if (m == nullptr || buf == nullptr || size == 0) return false;
  std::snprintf(buf, size, "%s%sM(%u)", kServiceNamePrefix, m->service_tag, BoardIdOf(device_number));
  Terminate(buf, size);
  return true;
}

bool BuildDeviceName(std::uint32_t device_number, char* buf, std::size_t size) {
  const ModelEntry* m = FindModel(ModelTypeOf(device_number));
  if (m == nullptr || buf == nullptr || size == 0) return false;
  std::snprintf(buf, size, "%s M(%u)", m->device_name, BoardIdOf(device_number));
  Terminate(buf, size);
  return true;
}

// A model added to kModels needs its range here too, or its cards get a service name but no pipe
// name.
bool BuildPipeName(std::uint32_t device_number, char* buf, std::size_t size) {
  // By range, which is the same set as the model table.
  bool card = (device_number >= 0xA7000000u && device_number <= 0xAFFFFFFFu) ||
              (device_number >= 0xB4000000u && device_number <= 0xB5FFFFFFu);
  if (!card || buf == nullptr || size == 0) return false;
  std::snprintf(buf, size, "%s0x%08x", kPipeNamePrefix, device_number);
  Terminate(buf, size);
  return true;
}

std::string ServiceNameOf(std::uint32_t device_number) {
  char buf[kNameBufferSize];
  return BuildServiceName(device_number, buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string DeviceNameOf(std::uint32_t device_number) {
  char buf[kNameBufferSize];
  return BuildDeviceName(device_number, buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string PipeNameOf(std::uint32_t device_number) {
  char buf[kPipeNameBufferSize];
  return BuildPipeName(device_number, buf, sizeof buf) ? std::string(buf) : std::string();
}

// There is no model check, so a number that is not a card gets a key name too. The text takes 13
// bytes with its terminator.
std::string DeviceKeyNameOf(std::uint32_t device_number) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "Dev#%08x", device_number);
  return buf;
}

}  // namespace simcard::service
