#pragma once
// Devices of the runtime tests' driver library (or another test driver
// named by its library name), registered in the test's platform root the
// way the card installer registers a card.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "mvx/types.h"
#include "platform/registry/registry.h"

namespace zebcoretest {

inline void RegisterStubDevice(std::uint32_t number, const char* library = "ZebStubDriver.DLL") {
  char sub[16];
  std::snprintf(sub, sizeof sub, "Dev#%08x", number);
  platform::RegistryKey key;
  ASSERT_EQ(platform::RegistryKey::Create(std::string(MVX_MOTION_DEVICE_KEY) + sub, &key), platform::RegStatus::kOk);
  const std::string dll = std::string(library) + '\0';
  ASSERT_EQ(key.WriteValue("DLL_NAME", platform::RegType::kString, dll.data(), dll.size()), platform::RegStatus::kOk);
}

}  // namespace zebcoretest
