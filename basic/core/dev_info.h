#pragma once
// What the runtime tells anyone about the installed devices.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zeb/krvzebbasic.h"

namespace zeb {

// The model name of a device's display name: the text before its last "("
// less the one character in front of it; a name without "(", or with "("
// as its first or second character, whole.
std::string ModelOfDisplayName(const std::string& display_name);

// Copies text into a field of `size` bytes: at most size - 1 characters and
// a NUL.
void CopyField(char* field, std::size_t size, const char* text);

std::uint32_t GetBasicInfo(std::uint32_t* device_count, char* text, std::int32_t* axis_total);
std::uint32_t GetDevsInfo(DevInfo* devs, std::uint32_t capacity, std::uint32_t* motion_count,
                          std::uint32_t* daq_count);

}  // namespace zeb
